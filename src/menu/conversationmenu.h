// The dialogue menu: a character's page of text over the view and its numbered replies below,
// with a goodbye line last. The menu only chooses; the choice travels as a net command, so every
// node carries it out in the same tic (P_ConversationCommand).
#ifndef __CONVERSATIONMENU_H__
#define __CONVERSATIONMENU_H__

#include "menu.h"
#include "p_conversation.h"

struct FBrokenLines;

class DConversationMenu : public DMenu
{
	DECLARE_CLASS(DConversationMenu, DMenu)
public:
	FBrokenLines *mDialogueLines;
	TArray<FString> mResponseLines;
	TArray<unsigned int> mResponses;	// where each listed reply, and last the goodbye line, begins
	bool mShowGold;
	FKestelDialogueNode *mCurNode;
	int mYpos;

	// The highlighted entry, shared by every dialogue menu and kept while the same page reopens.
	static int mSelection;

	DConversationMenu(FKestelDialogueNode *CurNode = nullptr);
	void Destroy() override;
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	void Drawer() override;
	bool DimAllowed() override;
	bool MouseEvent(int type, int x, int y) override;
};

// The game tic after which a single-player game pauses under the menu, and the last menu's reply
// list top, where reply messages are placed.
extern int ConversationPauseTic;
extern int ConversationMenuY;

// Shows a reply's message to the local player: as a fading HUD line and in the console.
void TerminalResponse(const char *str);
// Carries out reply replyIndex (counted among the replies the menu lists) of page pageIndex.
void HandleReply(player_t *player, bool isconsole, int pageIndex, int replyIndex);

#endif
