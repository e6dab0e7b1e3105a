// Dialogue data: the level's page list and conversation roots, item checks, and the loading of a
// map's dialogue lumps in the two binary page layouts (the text format is p_txdf.cpp).

#include <string.h>
#include <strings.h>
#include <stdio.h>

#include <vector>

#include "p_conversation.h"
#include "a_keys.h"
#include "a_pickups.h"
#include "v_text.h"
#include "d_player.h"
#include "mapdata.h"
#include "farchive.h"
#include "gi.h"
#include "p_setup.h"
#include "p_things.h"
#include "s_sound.h"
#include "textures.h"
#include "w_wad.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "files.h"
#include "printing.h"
#include "qstring.h"

TArray<FKestelDialogueNode *> KestelDialogues;
TMap<int, int> DialogueRoots;
TMap<FName, int> ClassRoots;
FKestelDialogueNode *PrevNode;

// Sizes of the binary records.
enum
{
	RETAIL_PAGE_SIZE = 1516,
	TEASER_PAGE_SIZE = 1488,
	REPLY_RECORD_SIZE = 228,
	NUM_REPLY_RECORDS = 5,
	MAX_INCLUDE_DEPTH = 32,
	MAX_INCLUDED_LUMPS = 1024,
};
static const size_t MAX_INCLUDED_BYTES = size_t(64) << 20;

// The lumps being loaded, innermost last: an include of one of them would never end.
static TArray<FString> LoadingLumps;
// What the includes under the outermost lump have loaded so far. Includes fan out: lumps that
// each include the next one twice would load an exponential number of times, and one lump that
// includes a large lump many times would multiply it in memory.
static unsigned IncludedLumps;
static size_t IncludedBytes;

FKestelDialogueNode::~FKestelDialogueNode()
{
	delete[] SpeakerName;
	delete[] Text;
	FKestelDialogueReply *reply = Replies;
	while (reply != nullptr)
	{
		FKestelDialogueReply *next = reply->Next;
		delete reply;
		reply = next;
	}
}

FKestelDialogueReply::~FKestelDialogueReply()
{
	delete[] Text;
	delete[] YesMessage;
	delete[] NoMessage;
	delete[] LogText;
}

char *P_CopyDialogueText(const char *text)
{
	if (text == nullptr || *text == 0)
	{
		return nullptr;
	}
	size_t len = strlen(text);
	char *copy = new char[len + 1];
	memcpy(copy, text, len + 1);
	return copy;
}

// A text field of a binary record: at most size bytes, ending early at a zero byte. Records may
// fill a field completely, so the field's end bounds the text as well.
static FString FieldText(const uint8_t *field, size_t size)
{
	size_t len = 0;
	while (len < size && field[len] != 0)
	{
		++len;
	}
	return FString((const char *)field, len);
}

static int FieldInt(const uint8_t *field)
{
	return int(uint32_t(field[0]) | (uint32_t(field[1]) << 8) | (uint32_t(field[2]) << 16) |
		(uint32_t(field[3]) << 24));
}

void SetKestelType(int id, const PClass *cls)
{
	KestelTypes[id] = cls;
}

const PClass *GetKestelType(int id)
{
	const PClass **cls = KestelTypes.CheckKey(id);
	return cls != nullptr ? *cls : nullptr;
}

void SetConversation(int id, const PClass *cls, int page)
{
	if (id != -1)
	{
		DialogueRoots[id] = page;
	}
	if (cls != nullptr)
	{
		ClassRoots[cls->TypeName] = page;
	}
}

int GetConversation(int dlgid)
{
	int *page = DialogueRoots.CheckKey(dlgid);
	return page != nullptr ? *page : -1;
}

int GetConversation(FName classname)
{
	int *page = ClassRoots.CheckKey(classname);
	return page != nullptr ? *page : -1;
}

FKestelDialogueNode *GetConversationPage(int index)
{
	if (index < 0 || unsigned(index) >= KestelDialogues.Size())
	{
		return nullptr;
	}
	return KestelDialogues[index];
}

bool CheckKestelItem(player_t *player, const PClass *item, int amount)
{
	if (item == nullptr || amount == 0)
	{
		return true;
	}
	if (player == nullptr || player->mo == nullptr)
	{
		return false;
	}
	AInventory *held = player->mo->FindInventory(item);
	if (held == nullptr)
	{
		return false;
	}
	return amount < 0 || held->Amount >= amount;
}

void TakeKestelItem(player_t *player, const PClass *item, int amount)
{
	// A negative amount only asks for the item; taking it would give one instead.
	if (item == nullptr || amount <= 0 || player == nullptr || player->mo == nullptr)
	{
		return;
	}
	const PClass *quest = PClass::FindClass(NAME_QuestItem);
	if ((quest != nullptr && item->IsDescendantOf(quest)) || item->IsDescendantOf(RUNTIME_CLASS(AKey)))
	{
		return;
	}
	if (item == PClass::FindClass("Sigil"))
	{
		return;
	}
	player->mo->TakeInventory(item, amount, false, false);
}

// ---------------------------------------------------------------------------------------------
// Binary lumps

static const PClass *ItemOfId(int id)
{
	return GetKestelType(id);
}

// The five reply records of a page, in record order; empty records without a jump are left out.
static void ParseReplies(FKestelDialogueNode *node, const uint8_t *records)
{
	FKestelDialogueReply **tail = &node->Replies;
	for (int i = 0; i < NUM_REPLY_RECORDS; ++i)
	{
		const uint8_t *rec = records + i * REPLY_RECORD_SIZE;
		FString text = FieldText(rec + 28, 32);
		int nextPage = FieldInt(rec + 140);
		if (text.IsEmpty() && nextPage == 0)
		{
			continue;
		}
		FKestelDialogueReply *reply = new FKestelDialogueReply;
		*tail = reply;
		tail = &reply->Next;

		reply->GiveClass = ItemOfId(FieldInt(rec + 0));
		for (int j = 0; j < 3; ++j)
		{
			FKestelDialogueItemCheck check;
			check.Item = ItemOfId(FieldInt(rec + 4 + 4 * j));
			check.Amount = FieldInt(rec + 16 + 4 * j);
			reply->Costs.Push(check);
		}
		// An empty reply text stays an empty string: the reply is listed, only its text is blank.
		reply->Text = new char[text.Len() + 1];
		memcpy(reply->Text, text.GetChars(), text.Len() + 1);
		FString yes = FieldText(rec + 60, 80);
		if (yes.Compare("_") != 0)
		{
			reply->YesMessage = P_CopyDialogueText(yes);
		}
		reply->NextPage = nextPage;
		reply->LogNumber = FieldInt(rec + 144);
		if (reply->Costs[0].Item != nullptr)
		{
			reply->NoMessage = P_CopyDialogueText(FieldText(rec + 148, 80));
		}
		reply->NeedsGold = reply->Costs[0].Amount > 0;
	}
}

// The conversation root of a binary page: a page whose speaker differs from the page before it
// starts that speaker's conversation.
static void NoteSpeaker(int speaker, int &prevSpeaker)
{
	if (speaker >= 0 && speaker != prevSpeaker)
	{
		const PClass *cls = GetKestelType(speaker);
		int index = int(KestelDialogues.Size());
		if (cls != nullptr)
		{
			ClassRoots[cls->TypeName] = index;
		}
		DialogueRoots[speaker] = index;
		prevSpeaker = speaker;
	}
}

static FKestelDialogueNode *ReadRetailNode(const uint8_t *page, int &prevSpeaker)
{
	FKestelDialogueNode *node = new FKestelDialogueNode;
	int speaker = FieldInt(page + 0);
	NoteSpeaker(speaker, prevSpeaker);
	node->SpeakerClass = GetKestelType(speaker);
	node->DropClass = GetKestelType(FieldInt(page + 4));
	for (int j = 0; j < 3; ++j)
	{
		FKestelDialogueItemCheck check;
		check.Item = GetKestelType(FieldInt(page + 8 + 4 * j));
		check.Amount = -1;
		node->ItemChecks.Push(check);
	}
	node->ItemCheckJump = FieldInt(page + 20);
	node->SpeakerName = P_CopyDialogueText(FieldText(page + 24, 16));
	FString voice = FieldText(page + 40, 8);
	if (voice.IsNotEmpty())
	{
		FString sound = "kvox/";
		sound += voice;
		node->Voice = S_FindSound(sound);
	}
	FString backdrop = FieldText(page + 48, 8);
	if (backdrop.IsNotEmpty())
	{
		node->Backdrop = TexMan.CheckForTexture(backdrop, TEXUSE_Graphic, TEXFIND_AnyType);
	}
	node->Text = P_CopyDialogueText(FieldText(page + 56, 320));
	ParseReplies(node, page + 376);
	return node;
}

static FKestelDialogueNode *ReadTeaserNode(const uint8_t *page, int &prevSpeaker)
{
	FKestelDialogueNode *node = new FKestelDialogueNode;
	int speaker = FieldInt(page + 0);
	NoteSpeaker(speaker, prevSpeaker);
	node->SpeakerClass = GetKestelType(speaker);
	node->DropClass = GetKestelType(FieldInt(page + 4));
	unsigned voice = unsigned(FieldInt(page + 8));
	if (voice != 0)
	{
		char sound[32];
		snprintf(sound, sizeof(sound), "kvox/voc%u", voice);
		node->Voice = S_FindSound(sound);
	}
	node->SpeakerName = P_CopyDialogueText(FieldText(page + 12, 16));
	node->Text = P_CopyDialogueText(FieldText(page + 28, 320));
	node->ItemChecks.Resize(3);		// null items, amount -1
	node->ItemCheckJump = 0;
	ParseReplies(node, page + 348);
	return node;
}

static bool LoadDialogueData(const char *name, const uint8_t *data, size_t length, bool include, int format);

// A dialogue lump by name from the lump directory.
bool LoadScriptFile(const char *name, bool include, int format)
{
	int lump = Wads.CheckNumForFullName(name, true);
	if (lump < 0)
	{
		return false;
	}
	FMemLump mem = Wads.ReadLump(lump);
	// The memory copy carries one zero byte after the lump.
	size_t length = size_t(Wads.LumpLength(lump));
	return LoadDialogueData(Wads.GetLumpFullName(lump), (const uint8_t *)mem.GetMem(), length, include, format);
}

bool LoadScriptFile(int lumpnum, FileReader *lump, int length, bool include, int format)
{
	if (lump == nullptr || length < 0)
	{
		return false;
	}
	std::vector<uint8_t> buffer(size_t(length) + 1);
	long got = length > 0 ? lump->Read(buffer.data(), length) : 0;
	if (got < 0)
	{
		got = 0;
	}
	buffer[size_t(got)] = 0;
	const char *name = lumpnum >= 0 ? Wads.GetLumpFullName(lumpnum) : nullptr;
	return LoadDialogueData(name != nullptr ? name : "DIALOGUE", buffer.data(), size_t(got), include, format);
}

// data must be followed by one zero byte (the text parser reads it as a string).
static bool LoadDialogueData(const char *name, const uint8_t *data, size_t length, bool include, int format)
{
	for (const FString &loading : LoadingLumps)
	{
		if (loading.CompareNoCase(name) == 0)
		{
			Printf(TEXTCOLOR_RED "Dialogue lump %s includes itself\n", name);
			return false;
		}
	}
	if (LoadingLumps.Size() >= MAX_INCLUDE_DEPTH)
	{
		Printf(TEXTCOLOR_RED "Dialogue includes nest too deep at %s\n", name);
		return false;
	}
	if (LoadingLumps.Size() == 0)
	{
		IncludedLumps = 0;
		IncludedBytes = 0;
	}
	else
	{
		if (IncludedLumps >= MAX_INCLUDED_LUMPS || length > MAX_INCLUDED_BYTES - IncludedBytes)
		{
			Printf(TEXTCOLOR_RED "Dialogue includes load too much at %s\n", name);
			return false;
		}
		++IncludedLumps;
		IncludedBytes += length;
	}

	bool binary = false;
	for (size_t i = 0; i < 4; ++i)
	{
		if (i >= length || data[i] == 0)
		{
			binary = true;
			break;
		}
	}
	if ((format == 1 && !binary) || (format == 2 && binary))
	{
		DPrintf("Incorrect data format for %s.\n", name);
		return false;
	}

	bool result;
	if (!binary)
	{
		// Only text lumps include others.
		LoadingLumps.Push(name);
		P_ParseTXDF(name, (const char *)data, int(length));
		LoadingLumps.Pop();
		result = true;
	}
	else
	{
		if (!include)
		{
			LoadScriptFile("SCRIPT00", true, 1);
		}
		size_t pageSize = (gameinfo.flags & GI_SHAREWARE) ? TEASER_PAGE_SIZE : RETAIL_PAGE_SIZE;
		if (length % pageSize != 0)
		{
			DPrintf("Incorrect data format for %s.\n", name);
			result = false;
		}
		else
		{
			int prevSpeaker = 0;
			for (size_t ofs = 0; ofs < length; ofs += pageSize)
			{
				FKestelDialogueNode *node = pageSize == RETAIL_PAGE_SIZE ? ReadRetailNode(data + ofs, prevSpeaker)
					: ReadTeaserNode(data + ofs, prevSpeaker);
				node->ThisNodeNum = int(KestelDialogues.Push(node));
			}
			result = true;
		}
	}
	return result;
}

void P_LoadKestelConversations(MapData *map, const char *mapname)
{
	P_FreeKestelConversations();
	if (map != nullptr && map->Size(ML_CONVERSATION) > 0)
	{
		DWORD size = map->Size(ML_CONVERSATION);
		std::vector<uint8_t> buffer(size_t(size) + 1, 0);
		map->Read(ML_CONVERSATION, buffer.data(), int(size));
		LoadDialogueData("DIALOGUE", buffer.data(), size, false, 0);
		return;
	}
	if (mapname == nullptr || strncasecmp(mapname, "MAP", 3) != 0)
	{
		return;
	}
	char lumpname[16];
	snprintf(lumpname, sizeof(lumpname), "DIALOG%.2s", mapname + 3);
	if (LoadScriptFile(lumpname, false, 2))
	{
		return;
	}
	snprintf(lumpname, sizeof(lumpname), "SCRIPT%.2s", mapname + 3);
	if (LoadScriptFile(lumpname, false, 1))
	{
		return;
	}
	LoadScriptFile("SCRIPT00", false, 1);
}

void P_FreeKestelConversations()
{
	for (unsigned i = KestelDialogues.Size(); i-- > 0;)
	{
		delete KestelDialogues[i];
	}
	KestelDialogues.Clear();
	DialogueRoots.Clear();
	ClassRoots.Clear();
	PrevNode = nullptr;
	P_CloseConversationMenu();
}

FArchive &operator<<(FArchive &arc, FKestelDialogueNode *&node)
{
	if (arc.IsStoring())
	{
		arc.WriteCount(node != nullptr ? DWORD(node->ThisNodeNum) : 0xFFFFFFFFu);
	}
	else
	{
		DWORD index = arc.ReadCount();
		node = index < KestelDialogues.Size() ? KestelDialogues[index] : nullptr;
	}
	return arc;
}
