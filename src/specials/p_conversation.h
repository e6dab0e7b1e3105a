// Dialogues: the pages and replies that talking characters show, the tables from conversation ids
// and class names to each conversation's first page, and the loading of a map's dialogue lumps
// (the two binary page layouts here, the text format in p_txdf.cpp). Pages live in one level-wide
// list; a page's index there (ThisNodeNum) is what savegames and net commands carry, so the order
// of loading is part of the savegame format.
#ifndef __P_CONVERSATION_H__
#define __P_CONVERSATION_H__

#include <stdint.h>

#include "name.h"
#include "tarray.h"
#include "textures.h"
#include "tmap.h"

class AActor;
class FArchive;
class FileReader;
class FByteReader;
struct MapData;
struct PClass;
struct player_t;

// One item condition: a null item or an amount of 0 always holds; otherwise the player's body must
// carry exactly that class, and with a positive amount at least that many.
struct FKestelDialogueItemCheck
{
	const PClass *Item = nullptr;
	int Amount = -1;
};

struct FKestelDialogueReply;

// One page of a conversation. The page owns its texts and its replies.
struct FKestelDialogueNode
{
	~FKestelDialogueNode();

	const PClass *DropClass = nullptr;
	TArray<FKestelDialogueItemCheck> ItemChecks;
	int ThisNodeNum = 0;
	int ItemCheckJump = 0;			// page number within the conversation, from 1; below 1 no jump
	const PClass *SpeakerClass = nullptr;
	char *SpeakerName = nullptr;	// "$key": a string-table key
	int Voice = 0;					// sound id, 0 none
	FTextureID Backdrop;
	char *Text = nullptr;			// "$key" a string-table key; "RANDOM_..." a random line
	FKestelDialogueReply *Replies = nullptr;
};

// One reply of a page. The reply owns its texts.
struct FKestelDialogueReply
{
	~FKestelDialogueReply();

	FKestelDialogueReply *Next = nullptr;
	const PClass *GiveClass = nullptr;
	int Special = 0;
	int SpecialArgs[5] = {};
	TArray<FKestelDialogueItemCheck> Costs;
	char *Text = nullptr;			// null: not listed in the menu
	char *YesMessage = nullptr;
	int NextPage = 0;				// 0 stay; n: next conversation starts at page n; -n: go on at n now
	int LogNumber = 0;
	char *LogText = nullptr;
	char *NoMessage = nullptr;
	bool NeedsGold = false;
};

extern TArray<FKestelDialogueNode *> KestelDialogues;
extern TMap<int, int> DialogueRoots;
extern TMap<FName, int> ClassRoots;
extern FKestelDialogueNode *PrevNode;

// A copy of text made with new[], or null when text is null or empty.
char *P_CopyDialogueText(const char *text);

void SetKestelType(int id, const PClass *cls);
const PClass *GetKestelType(int id);
// id -1 and a null class register nothing.
void SetConversation(int id, const PClass *cls, int page);
// The first page index of a conversation id or class, -1 when none.
int GetConversation(int dlgid);
int GetConversation(FName classname);
// The page of an index, null when the list has none there.
FKestelDialogueNode *GetConversationPage(int index);

bool CheckKestelItem(player_t *player, const PClass *item, int amount);
// Quest items, keys and the sigil are never taken.
void TakeKestelItem(player_t *player, const PClass *item, int amount);

void P_LoadKestelConversations(MapData *map, const char *mapname);
// format: 0 either kind, 1 binary only, 2 text only. True when the lump was loaded.
bool LoadScriptFile(const char *name, bool include, int format);
bool LoadScriptFile(int lumpnum, FileReader *lump, int length, bool include, int format);
void P_FreeKestelConversations();

FArchive &operator<<(FArchive &arc, FKestelDialogueNode *&node);

// The text dialogue format (p_txdf.cpp): appends the lump's pages. False when the lump failed;
// the pages read before the failure stay.
// text must be followed by a zero byte; name is used in messages.
bool P_ParseTXDF(const char *name, const char *text, int length);

// The running conversation, carried out by the dialogue menu's module.
void P_StartConversation(AActor *npc, AActor *pc, bool facetalker, bool saveangle);
void P_ResumeConversation();
// One of the three dialogue net commands of a player, its payload in stream.
void P_ConversationCommand(int netcode, int player, FByteReader &stream);
// Closes the dialogue menu when it is the current menu.
void P_CloseConversationMenu();

#endif
