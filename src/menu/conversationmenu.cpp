// Conversations: starting one when a player uses a talking character, the dialogue menu that
// shows the page, and carrying out the chosen reply on every node through a net command.

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "conversationmenu.h"
#include "a_pickups.h"
#include "actor.h"
#include "c_console.h"
#include "c_cvars.h"
#include "d_event.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "hudmessages.h"
#include "i_music.h"
#include "m_random.h"
#include "m_swap.h"
#include "p_enemy.h"
#include "p_lnspec.h"
#include "s_sound.h"
#include "sbar.h"
#include "v_font.h"
#include "v_text.h"
#include "templates.h"
#include "v_video.h"
#include "dobjtype.h"
#include "info.h"
#include "name.h"
#include "printing.h"
#include "stringtable.h"
#include "textures.h"
#include "tflags.h"

// Carries a conversation from its start to its end. P_StartConversation links player and partner,
// picks the page through ShownPage and, for the console player, opens the menu. The menu does not
// carry out the reply itself: it writes a net command and closes, and P_ConversationCommand then
// calls HandleReply or EndConversation. The player's links must stay set until the end, because
// replies, drawing and P_ResumeConversation read the partner from them. The menu and ListedReply
// must count the listed replies alike, since just an index is sent.
IMPLEMENT_CLASS(DConversationMenu)

int DConversationMenu::mSelection;
// Last tic on which Drawer leaves a single player menu in MENU_OnNoPause; P_StartConversation sets
// it 20 tics ahead.
int ConversationPauseTic;
// Kept after the menu is gone, so that TerminalResponse can place its message by where the reply
// list was.
int ConversationMenuY;

static FRandom pr_randomspeech("RandomSpeech");

// Pointer selectors ask who a player is talking to.
static AActor *ConversationPartner(player_t *player)
{
	return player != nullptr ? static_cast<AActor *>(player->ConversationNPC) : nullptr;
}

static struct FConversationPartnerInstaller
{
	FConversationPartnerInstaller()
	{
		AAPTR_ConversationPartner = ConversationPartner;
	}
} ConversationPartnerInstaller;

// The replies that fit the one-byte reply index of the net command, with the goodbye line after them.
enum { MAX_LISTED_REPLIES = 254 };

CUSTOM_CVAR(Float, dlg_musicvolume, 1.0f, CVF_ARCHIVE)
{
	if (self < 0.f)
	{
		self = 0.f;
	}
	else if (self > 1.f)
	{
		self = 1.f;
	}
}

static const char *Localized(const char *text)
{
	if (text != nullptr && *text == '$')
	{
		return GStrings(text + 1);
	}
	return text;
}

static int ScreenWidth()
{
	return screen != nullptr ? screen->GetWidth() : 320;
}

static int ScreenHeight()
{
	return screen != nullptr ? screen->GetHeight() : 200;
}

static int XFac()
{
	// Callers divide by this, so zero must not get through.
	return CleanXfac > 0 ? CleanXfac : 1;
}

static int YFac()
{
	return CleanYfac > 0 ? CleanYfac : 1;
}

// The reply that the n-th listed entry of the page's menu stands for: replies without text are
// not listed, so they are not counted. Null for the goodbye line and anything past it.
static FKestelDialogueReply *ListedReply(FKestelDialogueNode *node, int index)
{
	if (node == nullptr || index < 0 || index >= MAX_LISTED_REPLIES)
	{
		return nullptr;
	}
	for (FKestelDialogueReply *reply = node->Replies; reply != nullptr; reply = reply->Next)
	{
		// The index drops only on replies with text: given a reply with text, one without and
		// another with text, index 1 gives the third.
		if (reply->Text != nullptr && index-- == 0)
		{
			return reply;
		}
	}
	return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The menu

DConversationMenu::DConversationMenu(FKestelDialogueNode *CurNode)
	: mDialogueLines(nullptr), mShowGold(false), mCurNode(CurNode), mYpos(0)
{
	if (CurNode == nullptr || SmallFont == nullptr)
	{
		return;
	}
	// The page text.
	const char *toSay = CurNode->Text;
	FString randomLine;
	if (toSay != nullptr && strncmp(toSay, "RANDOM_", 7) == 0)
	{
		FString key;
		// A page text of RANDOM_GUARD picks one of the keys TXT_RANDOM_GUARD_01 to
		// TXT_RANDOM_GUARD_10.
		key.Format("TXT_%s_%02d", toSay, int(pr_randomspeech() % 10) + 1);
		toSay = GStrings[key];
		if (toSay == nullptr)
		{
			toSay = GStrings("TXT_GOAWAY");
		}
	}
	else
	{
		toSay = Localized(toSay);
	}
	if (toSay == nullptr)
	{
		toSay = ".";
	}
	mDialogueLines = V_BreakLines(SmallFont, ScreenWidth() / XFac() - 48, toSay);

	// The replies, then the goodbye line.
	int listed = 0;
	for (FKestelDialogueReply *reply = CurNode->Replies; reply != nullptr; reply = reply->Next)
	{
		if (reply->Text == nullptr || listed == MAX_LISTED_REPLIES)
		{
			continue;
		}
		++listed;
		mShowGold |= reply->NeedsGold;
		// The reply text is data: it is appended, never used as a format.
		FString text = Localized(reply->Text);
		// Only the first cost is named in the text; HandleReply checks them all.
		if (reply->NeedsGold && reply->Costs.Size() > 0)
		{
			text.AppendFormat(" for %u", unsigned(reply->Costs[0].Amount));
		}
		FBrokenLines *lines = V_BreakLines(SmallFont, 260, text);
		// Each entry records the index of its first line. If the first reply breaks into two lines
		// and the second into one, mResponses becomes 0, 2, 3, the last being the goodbye line.
		// MouseEvent and Drawer depend on this rising order.
		mResponses.Push(mResponseLines.Size());
		for (int i = 0; lines[i].Width >= 0; ++i)
		{
			mResponseLines.Push(lines[i].Text);
		}
		if (lines[0].Width < 0)
		{
			// A text of only white space breaks into no lines; it keeps one, or the entries after
			// it would start on its line and lose their numbers.
			mResponseLines.Push(FString());
		}
		V_FreeBrokenLines(lines);
	}
	FString goodbyeKey;
	goodbyeKey.Format("TXT_RANDOMGOODBYE_%d", int(pr_randomspeech() % 3) + 1);
	const char *goodbye = GStrings[goodbyeKey];
	// The goodbye entry follows the listed replies, so ListedReply answers its index with null,
	// and HandleReply takes that as the end.
	mResponses.Push(mResponseLines.Size());
	mResponseLines.Push(goodbye != nullptr ? goodbye : "Bye.");

	// The reply list sits low, but never over the page text.
	int L = OptionSettings.lineSpacing;
	int n = 0;
	while (mDialogueLines[n].Width >= 0)
	{
		++n;
	}
	// mYpos counts in a 200 unit high area centred on the screen, so mYpos - 100 is the distance
	// from the middle. With spacing 10, ten reply lines give 92; six page lines on a screen 200
	// units high give top 104 and half 100, so mYpos is moved down to 104.
	mYpos = MIN<int>(140, 192 - int(mResponseLines.Size()) * L);
	int top = 10 * n + 44;
	int half = ScreenHeight() / YFac() / 2;
	if (mYpos - 100 < top - half)
	{
		mYpos = top - half + 100;
	}
	ConversationMenuY = mYpos;
}

void DConversationMenu::Destroy()
{
	if (mDialogueLines != nullptr)
	{
		V_FreeBrokenLines(mDialogueLines);
		mDialogueLines = nullptr;
	}
	I_SetMusicVolume(1.f);
	Super::Destroy();
}

bool DConversationMenu::DimAllowed()
{
	return false;
}

bool DConversationMenu::Responder(event_t *ev)
{
	if (demoplayback)
	{
		return false;
	}
	if (ev->type == EV_GUI_Event && ev->subtype == EV_GUI_Char && ev->data1 >= '0' && ev->data1 <= '9')
	{
		// 1 to 9 pick the first nine entries, 0 the tenth.
		mSelection = ev->data1 == '0' ? 9 : ev->data1 - '1';
		// A digit past the last entry is passed on as well; MenuEvent then finds no such entry and
		// ends the conversation without a reply.
		return MenuEvent(MenuKeyEnter, false);
	}
	return Super::Responder(ev);
}

bool DConversationMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if (demoplayback)
	{
		// A recorded game chooses its replies itself; the viewer may only close the menu.
		if (mkey == MenuKeyBack)
		{
			Close();
			return true;
		}
		return false;
	}
	int count = int(mResponses.Size());
	switch (mkey)
	{
	case MenuKeyUp:
		if (--mSelection < 0)
		{
			mSelection = count - 1;
		}
		return true;

	case MenuKeyDown:
		if (++mSelection >= count)
		{
			mSelection = 0;
		}
		return true;

	case MenuKeyBack:
		// Closing the menu alone would leave the player linked to the partner; the command is what
		// ends the conversation.
		Net_WriteByte(DEM_CONVNULL);
		Close();
		return true;

	case MenuKeyEnter:
		// The unsigned cast also rejects -1, which MouseEvent stores when the pointer is off the
		// list.
		if (unsigned(mSelection) < mResponses.Size() && mCurNode != nullptr)
		{
			assert(unsigned(mCurNode->ThisNodeNum) < KestelDialogues.Size() &&
				KestelDialogues[mCurNode->ThisNodeNum] == mCurNode);
			// P_ConversationCommand reads the word and the byte back in this order and these
			// sizes. One byte is enough because the goodbye index is at most 254.
			Net_WriteByte(DEM_CONVREPLY);
			Net_WriteWord(int16_t(mCurNode->ThisNodeNum));
			Net_WriteByte(uint8_t(mSelection));
		}
		else
		{
			Net_WriteByte(DEM_CONVCLOSE);
		}
		Close();
		return true;

	default:
		return Super::MenuEvent(mkey, fromcontroller);
	}
}

bool DConversationMenu::MouseEvent(int type, int x, int y)
{
	int L = OptionSettings.lineSpacing;
	// Screen pixels become 320x200 units about the centre: on a 640 wide screen at factor 2, x 400
	// gives 200. The limits 24 and 296 are the edges of the 272 unit box that Drawer puts behind
	// the replies.
	int mx = (x - ScreenWidth() / 2) / XFac() + 160;
	int my = (y - ScreenHeight() / 2) / YFac() + 100;
	int lines = int(mResponseLines.Size());
	if (L > 0 && mx >= 24 && mx <= 296 && my >= mYpos && my < mYpos + L * lines)
	{
		int line = (my - mYpos) / L;
		int sel = -1;
		for (unsigned i = 0; i < mResponses.Size(); ++i)
		{
			if (int(mResponses[i]) <= line)
			{
				sel = int(i);
			}
		}
		mSelection = sel;
	}
	else
	{
		mSelection = -1;
	}
	if (type == MouseRelease)
	{
		return MenuEvent(MenuKeyEnter, true);
	}
	return true;
}

void DConversationMenu::Drawer()
{
	if (mCurNode == nullptr || screen == nullptr || SmallFont == nullptr || mDialogueLines == nullptr)
	{
		return;
	}
	// P_StartConversation opens the menu in MENU_OnNoPause; once its 20 tics are over, single
	// player goes to MENU_On unless the level flag prevents it.
	if (ConversationPauseTic < gametic && !multiplayer && !(level.flags2 & LEVEL2_CONV_SINGLE_UNFREEZE))
	{
		menuactive = MENU_On;
	}
	int W = screen->GetWidth(), H = screen->GetHeight();
	int cx = XFac(), cy = YFac();
	int linesize = 10 * cy;
	int L = OptionSettings.lineSpacing;

	if (mCurNode->Backdrop.isValid())
	{
		screen->DrawTexture(TexMan[mCurNode->Backdrop], 0, 0, DrawTag_Virtual320x200, true, DrawTag_End);
	}

	const char *speakerName = Localized(mCurNode->SpeakerName);
	if (speakerName == nullptr)
	{
		player_t *cp = &players[consoleplayer];
		speakerName = cp->ConversationNPC != nullptr ? cp->ConversationNPC->GetTag("Person") : "Person";
	}
	int pageLines = 0;
	while (mDialogueLines[pageLines].Width >= 0)
	{
		++pageLines;
	}
	if (!mCurNode->Backdrop.isValid())
	{
		int boxH = linesize * pageLines + 6 * cy + (speakerName != nullptr ? linesize * 3 / 2 : 0);
		screen->Dim(0, 0.45f, W * 14 / 320, H * 13 / 200, W * 308 / 320 - W * 14 / 320, boxH);
	}
	int lines = int(mResponseLines.Size());
	// The box starts two units above the first reply, and its height is held to 200 - mYpos so
	// that it ends within the 200 unit area. Three lines of 10 from 140 take 34 units, below the
	// limit of 60.
	screen->Dim(0, 0.45f, W / 2 - 136 * cx, H / 2 + (mYpos - 102) * cy, 272 * cx,
		MIN(lines * L + 4, 200 - mYpos) * cy);

	int x = W * 16 / 320;
	int y = H * 16 / 200;
	if (speakerName != nullptr)
	{
		screen->DrawText(SmallFont, CR_WHITE, x, y, speakerName, DrawTag_CleanSize, true, DrawTag_End);
		y += linesize * 3 / 2;
	}
	x = W * 24 / 320;
	for (int i = 0; i < pageLines; ++i)
	{
		screen->DrawText(SmallFont, CR_UNTRANSLATED, x, y, mDialogueLines[i].Text, DrawTag_CleanSize, true,
			DrawTag_End);
		y += linesize;
	}

	if (mShowGold)
	{
		int gold = 0;
		FTextureID icon;
		const PClass *coin = PClass::FindClass("Coin");
		player_t *cp = &players[consoleplayer];
		if (coin != nullptr && cp->mo != nullptr)
		{
			AInventory *held = cp->mo->FindInventory(coin);
			if (held != nullptr)
			{
				gold = held->Amount;
			}
			const AActor *def = GetDefaultByType(coin);
			if (def != nullptr && coin->IsDescendantOf(RUNTIME_CLASS(AInventory)))
			{
				icon = static_cast<const AInventory *>(def)->Icon;
			}
		}
		FString count;
		count.Format("%d", gold);
		screen->DrawText(SmallFont, CR_BLACK, 21, 191, count, DrawTag_Virtual320x200, true,
			DrawTag_FillColor, 0, DrawTag_Alpha, 0x6800, DrawTag_End);
		if (icon.isValid())
		{
			screen->DrawTexture(TexMan[icon], 3, 190, DrawTag_Virtual320x200, true, DrawTag_FillColor, 0,
				DrawTag_Alpha, 0x6800, DrawTag_End);
		}
		screen->DrawText(SmallFont, CR_GRAY, 20, 190, count, DrawTag_Virtual320x200, true, DrawTag_End);
		if (icon.isValid())
		{
			screen->DrawTexture(TexMan[icon], 2, 189, DrawTag_Virtual320x200, true, DrawTag_End);
		}
	}

	y = mYpos;
	int response = 0;
	for (int i = 0; i < lines; ++i, y += L)
	{
		screen->DrawText(SmallFont, CR_GREEN, 64, y, mResponseLines[i], DrawTag_Clean, true, DrawTag_End);
		if (unsigned(response) < mResponses.Size() && int(mResponses[response]) == i)
		{
			++response;
			FString number;
			number.Format("%d.", response);
			screen->DrawText(SmallFont, CR_GRAY, 50 - SmallFont->StringWidth(number), y, number, DrawTag_Clean,
				true, DrawTag_End);
			if (response == mSelection + 1 && ConFont != nullptr)
			{
				// Blinks four tics red and four grey while this is the current menu; behind
				// another menu it stays red.
				int color = ((DMenu::MenuTime % 8) < 4) || DMenu::CurrentMenu != this ? CR_RED : CR_GRAY;
				screen->DrawText(ConFont, color, W / 2 - 107 * cx, H / 2 + (y + L / 2 - 105) * cy, "\xd",
					DrawTag_CellWidth, 8 * cx, DrawTag_CellHeight, 8 * cy, DrawTag_End);
			}
		}
	}
}

void P_CloseConversationMenu()
{
	if (DMenu::CurrentMenu != nullptr && DMenu::CurrentMenu->IsKindOf(RUNTIME_CLASS(DConversationMenu)))
	{
		DMenu::CurrentMenu->Close();
	}
}

// ---------------------------------------------------------------------------------------------
// Starting a conversation

// The page the partner shows the player: its current page, or the page that the player's items
// unlock from there. Pages that jump to each other would never stop, so no more jumps are taken
// than there are pages.
static FKestelDialogueNode *ShownPage(player_t *player, AActor *npc)
{
	FKestelDialogueNode *CurNode = npc->Conversation;
	for (unsigned jumps = 0; CurNode != nullptr && jumps < KestelDialogues.Size(); ++jumps)
	{
		if (CurNode->ItemChecks.Size() == 0 || CurNode->ItemChecks[0].Item == nullptr || CurNode->ItemCheckJump < 1)
		{
			break;
		}
		bool jump = true;
		for (const FKestelDialogueItemCheck &check : CurNode->ItemChecks)
		{
			if (!CheckKestelItem(player, check.Item, check.Amount))
			{
				jump = false;
				break;
			}
		}
		if (!jump)
		{
			break;
		}
		// Jumps count from 1 at the partner's root: root 10 and jump 3 give page 12. The 64-bit
		// sum cannot overflow before the range test.
		int64_t next = int64_t(npc->DialogueRootIndex) + CurNode->ItemCheckJump - 1;
		if (npc->DialogueRootIndex < 0 || next >= int64_t(KestelDialogues.Size()))
		{
			break;
		}
		CurNode = KestelDialogues[unsigned(next)];
	}
	return CurNode;
}

// Turns the partner back and ends its part of the conversation.
static void ReleasePartner(player_t *player)
{
	AActor *npc = player->ConversationNPC;
	if (npc != nullptr)
	{
		npc->angle = player->ConversationNPCAngle;
		npc->flags5 &= ~MF5_INDIALOGUE;
	}
}

// Runs for any player's conversation, but the sounds, the volume change and the menu are kept to
// the console player. saveangle is false when one page follows another or a conversation is
// resumed, so the angle from before the first page survives.
void P_StartConversation(AActor *npc, AActor *pc, bool facetalker, bool saveangle)
{
	if (npc == nullptr || pc == nullptr || pc->player == nullptr || npc->Conversation == nullptr)
	{
		return;
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		// A partner talks to one player at a time. The player's own link does not count, since
		// HandleReply starts the next page with the same partner.
		if (playeringame[i] && players[i].ConversationNPC == npc && &players[i] != pc->player)
		{
			return;
		}
	}
	player_t *player = pc->player;
	if (player->ConversationNPC != nullptr && player->ConversationNPC != npc)
	{
		// A script started this one over another: the first partner would otherwise keep
		// resting in its conversation for good.
		ReleasePartner(player);
	}
	pc->velx = pc->vely = 0;
	player->bobVelX = player->bobVelY = 0;
	static_cast<APlayerPawn *>(pc)->PlayIdle();

	player->ConversationPC = pc;
	player->ConversationNPC = npc;
	npc->flags5 |= MF5_INDIALOGUE;

	if (pc->player == &players[consoleplayer] && gameinfo.ChatSound.IsNotEmpty())
	{
		S_Sound(nullptr, CHAN_VOICE | CHAN_INTERFACE, gameinfo.ChatSound.GetChars(), 1, ATTN_NONE);
	}

	npc->reactiontime = 2;
	player->ConversationFaceTalker = facetalker;
	// Has to come before A_FaceTarget turns the partner, or the turned angle would be restored at
	// the end.
	if (saveangle)
	{
		player->ConversationNPCAngle = npc->angle;
	}
	AActor *oldtarget = npc->target;
	// A_FaceTarget turns an actor toward its target, so the player is made the target first;
	// friendly partners and those with MF4_HATEIGNOREPLAYERS get their old one back below.
	npc->target = pc;
	if (facetalker)
	{
		A_FaceTarget(npc);
		pc->angle = pc->AngleTo(npc);
	}
	if ((npc->flags & MF_FRIENDLY) || (npc->flags4 & MF4_HATEIGNOREPLAYERS))
	{
		npc->target = oldtarget;
	}

	FKestelDialogueNode *CurNode = ShownPage(player, npc);

	if (pc->player == &players[consoleplayer])
	{
		if (CurNode->Voice != 0)
		{
			I_SetMusicVolume(dlg_musicvolume);
			S_Sound(npc, CHAN_VOICE | CHAN_IGNORE_PAUSE, FSoundID(CurNode->Voice), 1, ATTN_NORM);
		}
		P_CloseConversationMenu();
		DConversationMenu *menu = new DConversationMenu(CurNode);
		// Coming back to the same page keeps the highlighted entry; a different page starts at the
		// top.
		if (CurNode != PrevNode)
		{
			DConversationMenu::mSelection = 0;
			PrevNode = CurNode;
		}
		M_StartControlPanel(false);
		M_ActivateMenu(menu);
		ConversationPauseTic = gametic + 20;
		menuactive = MENU_OnNoPause;
	}
}

void P_ResumeConversation()
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		player_t *p = &players[i];
		if (p->ConversationPC != nullptr && p->ConversationNPC != nullptr)
		{
			P_StartConversation(p->ConversationNPC, p->ConversationPC, p->ConversationFaceTalker, false);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Carrying out a reply

void TerminalResponse(const char *str)
{
	str = Localized(str);
	if (str == nullptr)
	{
		return;
	}
	if (StatusBar != nullptr)
	{
		AddToConsole(-1, str);
		AddToConsole(-1, "\n");
		if (SmallFont != nullptr)
		{
			DHUDMessage *msg = new DHUDMessageFadeOut(SmallFont, str, float(CleanWidth / 2) + 0.4f,
				float(ConversationMenuY - 110 + CleanHeight / 2), CleanWidth, -CleanHeight, CR_UNTRANSLATED, 3.f, 1.f);
			StatusBar->AttachMessage(msg, MAKE_ID('T', 'A', 'L', 'K'), 0);
		}
	}
	else
	{
		Printf("%s\n", str);
	}
}

static void ClearConversation(player_t *player)
{
	player->ConversationFaceTalker = false;
	player->ConversationNPC = nullptr;
	player->ConversationPC = nullptr;
	player->ConversationNPCAngle = 0;
}

// Ends the player's conversation. The player forgets the partner as well: a partner still
// remembered would stay busy for every other player, and the end of a slideshow would reopen
// the finished conversation.
static void EndConversation(player_t *player)
{
	// ReleasePartner reads the partner and its angle from the player, so it must go before
	// ClearConversation wipes both.
	ReleasePartner(player);
	ClearConversation(player);
}

// The steps run in a fixed order: check page and reply, test the costs, give the item, run the
// special, take the costs, set the log, then turn the page or end the conversation.
void HandleReply(player_t *player, bool isconsole, int pageIndex, int replyIndex)
{
	AActor *npc = player->ConversationNPC;
	// Page and reply come from the network: an index that names nothing is ignored.
	if (npc == nullptr || player->mo == nullptr || pageIndex < 0 || unsigned(pageIndex) >= KestelDialogues.Size())
	{
		return;
	}
	FKestelDialogueNode *node = KestelDialogues[pageIndex];
	// A reply answers the page the partner shows this player: its current page, or the one the
	// player's items unlock from there (the items may have changed since the menu opened). A
	// command naming another page (another speaker's, or one the items do not unlock) is not
	// carried out.
	if (node != npc->Conversation && node != ShownPage(player, npc))
	{
		EndConversation(player);
		if (isconsole)
		{
			Printf("The reply names a page the partner does not show\n");
			I_SetMusicVolume(1.f);
		}
		return;
	}
	FKestelDialogueReply *reply = ListedReply(node, replyIndex);
	if (reply == nullptr)
	{
		// The goodbye line.
		EndConversation(player);
		return;
	}

	// All costs are tested before anything is given or taken, so a player who can pay just part of
	// them loses nothing.
	for (const FKestelDialogueItemCheck &cost : reply->Costs)
	{
		if (!CheckKestelItem(player, cost.Item, cost.Amount))
		{
			if (isconsole)
			{
				TerminalResponse(reply->NoMessage);
			}
			npc->ConversationAnimation(2);
			EndConversation(player);
			return;
		}
	}

	npc->ConversationAnimation(1);
	// Tells whether the costs are taken. It starts true, so a reply that gives nothing still
	// charges; an item that is not handed over clears it.
	bool takestuff = true;
	if (reply->GiveClass != nullptr)
	{
		if (reply->GiveClass->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		{
			if (reply->GiveClass->IsDescendantOf(RUNTIME_CLASS(AWeapon)) &&
				player->mo->FindInventory(reply->GiveClass) != nullptr)
			{
				takestuff = false;
			}
			else
			{
				AInventory *item = static_cast<AInventory *>(Spawn(reply->GiveClass, 0, 0, 0, NO_REPLACE));
				item->ClearCounters();
				if (item->GetClass()->TypeName == NAME_FlameThrower && item->IsKindOf(RUNTIME_CLASS(AWeapon)))
				{
					static_cast<AWeapon *>(item)->AmmoGive1 = 40;
				}
				item->flags |= MF_DROPPED;
				// A refused item would stay in the map at the origin where it was spawned, so it
				// is destroyed, and on its own account nothing is charged.
				if (!item->CallTryPickup(player->mo))
				{
					item->Destroy();
					takestuff = false;
				}
			}
			const PClass *slideshow = PClass::FindClass("SlideshowStarter");
			if (slideshow != nullptr && reply->GiveClass->IsDescendantOf(slideshow))
			{
				gameaction = ga_slideshow;
			}
		}
		else
		{
			takestuff = false;
			if (isconsole)
			{
				Printf("Attempting to give non-inventory item %s\n", reply->GiveClass->TypeName.GetChars());
			}
		}
	}

	if (reply->Special != 0)
	{
		// With |= the special runs whatever takestuff holds; success makes the costs due even when
		// the item was refused, and failure does not cancel them.
		takestuff |= P_ExecuteSpecial(reply->Special, nullptr, player->mo, false, reply->SpecialArgs[0],
			reply->SpecialArgs[1], reply->SpecialArgs[2], reply->SpecialArgs[3], reply->SpecialArgs[4]) != 0;
	}

	const char *message;
	if (takestuff)
	{
		for (const FKestelDialogueItemCheck &cost : reply->Costs)
		{
			TakeKestelItem(player, cost.Item, cost.Amount);
		}
		message = reply->YesMessage;
	}
	else
	{
		message = "$txt_haveenough";
	}

	if (reply->LogText != nullptr)
	{
		player->SetLogText(Localized(reply->LogText));
	}
	else if (reply->LogNumber != 0)
	{
		player->SetLogNumber(reply->LogNumber);
	}

	if (isconsole && message != nullptr)
	{
		TerminalResponse(message);
	}

	// NextPage counts from 1 at the partner's root, and its sign says when: with root 10, -3 opens
	// page 12 at once, while 3 leaves page 12 for the next conversation. Widening before llabs
	// keeps the lowest int from overflowing.
	if (reply->NextPage != 0)
	{
		int64_t next = int64_t(npc->DialogueRootIndex) + llabs(int64_t(reply->NextPage)) - 1;
		if (npc->DialogueRootIndex >= 0 && next >= 0 && next < int64_t(KestelDialogues.Size()))
		{
			npc->Conversation = KestelDialogues[unsigned(next)];
			if (reply->NextPage < 0)
			{
				if (gameaction != ga_slideshow)
				{
					// The conversation goes on, so the partner is neither turned back nor released
					// here, and the angle saved at the start is kept.
					P_StartConversation(npc, player->mo, player->ConversationFaceTalker, false);
					return;
				}
				S_StopSound(npc, CHAN_VOICE);
			}
		}
		else
		{
			Printf("Next node %u is invalid, no such dialog page\n", unsigned(next));
		}
	}

	npc->angle = player->ConversationNPCAngle;
	// When a slideshow is due the links and the flag stay, since P_ResumeConversation needs the
	// links to pick the conversation up again.
	if (gameaction != ga_slideshow)
	{
		npc->flags5 &= ~MF5_INDIALOGUE;
		ClearConversation(player);
	}
	if (isconsole)
	{
		I_SetMusicVolume(1.f);
	}
}

void P_ConversationCommand(int netcode, int pnum, FByteReader &stream)
{
	if (demoplayback)
	{
		// In playback the recorded command is what ends the page, because the viewer's menu cannot
		// send a reply.
		P_CloseConversationMenu();
	}
	if (pnum < 0 || pnum >= MAXPLAYERS)
	{
		return;
	}
	player_t *player = &players[pnum];
	if (netcode == DEM_CONVREPLY)
	{
		// Both values are read before HandleReply judges them, so an ignored reply still consumes
		// its bytes and the stream stays in step.
		int page = ReadWord(stream);
		int reply = ReadByte(stream);
		HandleReply(player, pnum == consoleplayer, page, reply);
		return;
	}
	// The other two end the conversation without a reply.
	EndConversation(player);
}
