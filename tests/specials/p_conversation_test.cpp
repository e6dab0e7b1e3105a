// Dialogue data: the binary page layouts, the text format and the order in which a map's dialogue
// lumps load, over lumps built by the tests next to a few talking classes.

#include <limits.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/sounddefs.h"

#include "c_cvars.h"
#include "dobjtype.h"
#include "gi.h"
#include "info.h"
#include "p_conversation.h"
#include "s_sndinfo.h"
#include "s_sound.h"
#include "version.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

// Builds dialogue lumps in memory, loads them and checks the resulting pages in the global
// KestelDialogues list and the start pages that GetConversation finds by number or class name.
// Binary pages come from plain structs written into fixed-size records, text lumps are spelled out
// in the tests. A test calls LoadLumps first, because speakers and items resolve only through the
// conversation ids it registers from the classes below. It then loads by map name, by lump name or
// straight from a string. The page list, the game flags and the developer switch outlive a test,
// so the fixture resets them afterwards.
const char *const TalkerDefinitions =
	"actor Speaker5 { conversationid 5 }\n"
	"actor Speaker7 { conversationid 7 }\n"
	"actor Speaker12 { conversationid 12 }\n"
	"actor Gem : Inventory { conversationid 20 inventory.maxamount 100 }\n"
	"actor Medal : Inventory { conversationid 21 }\n";

// Little-endian records of fixed size.
struct Record
{
	std::string bytes;
	explicit Record(size_t size) : bytes(size, '\0') {}
	Record &Int(size_t ofs, int32_t v)
	{
		// The cast to unsigned makes a negative number shift as its two's complement bits: -2 is
		// written as FE FF FF FF.
		for (int i = 0; i < 4; ++i) bytes[ofs + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
		return *this;
	}
	// Overwrites in place and writes no terminator; the zeros from the constructor end a shorter
	// string. Text longer than its field spills into the next one, and text past the end of the
	// record lengthens it, which breaks the page size the loader counts on.
	Record &Str(size_t ofs, const std::string &s)
	{
		bytes.replace(ofs, s.size(), s);
		return *this;
	}
};

// One reply slot. Left at its defaults it has neither text nor jump, which is what the loader
// takes for an unused slot. Items are conversation ids, not class names.
struct ReplyRec
{
	int give = 0;
	int items[3] = {};
	int amounts[3] = {};
	std::string text, yes, no;
	int next = 0;
	int log = 0;
};

// One description serves both layouts: RetailPage ignores voiceNumber, while TeaserPage ignores
// checks, jump, voice and backdrop.
struct PageRec
{
	int speaker = 0, drop = 0;
	int checks[3] = {};
	int jump = 0;
	unsigned voiceNumber = 0;		// the demo layout's voice
	std::string name, voice, backdrop, text;
	std::vector<ReplyRec> replies;
};

// Fills the reply slots from ofs on, 228 bytes each. Slots without a reply keep their zeros.
void PutReplies(Record &r, size_t ofs, const std::vector<ReplyRec> &replies)
{
	// A page has room for five replies; a sixth would run past the record, since 376 + 5 * 228 =
	// 1516 is the full retail size.
	for (size_t i = 0; i < replies.size() && i < 5; ++i)
	{
		const ReplyRec &q = replies[i];
		size_t o = ofs + 228 * i;
		r.Int(o, q.give);
		// The three items lie together at 4, 8 and 12, followed by their amounts at 16, 20 and 24,
		// not in pairs.
		for (int j = 0; j < 3; ++j) r.Int(o + 4 + 4 * j, q.items[j]).Int(o + 16 + 4 * j, q.amounts[j]);
		// Field widths follow from the offsets: 32 bytes of text (28 to 60), 80 for the yes
		// message (60 to 140) and 80 for the no message (148 to 228).
		r.Str(o + 28, q.text).Str(o + 60, q.yes).Int(o + 140, q.next).Int(o + 144, q.log).Str(o + 148, q.no);
	}
}

// Field widths again follow from the offsets: name 16 bytes, voice 8, backdrop 8 and text 320,
// with the replies at 376.
std::string RetailPage(const PageRec &p)
{
	Record r(1516);
	r.Int(0, p.speaker).Int(4, p.drop).Int(8, p.checks[0]).Int(12, p.checks[1]).Int(16, p.checks[2]).Int(20, p.jump);
	r.Str(24, p.name).Str(40, p.voice).Str(48, p.backdrop).Str(56, p.text);
	PutReplies(r, 376, p.replies);
	return r.bytes;
}

// The demo layout is 28 bytes shorter: no item checks or jump (16), a 4-byte voice number in place
// of an 8-byte name (4) and no backdrop (8).
std::string TeaserPage(const PageRec &p)
{
	Record r(1488);
	r.Int(0, p.speaker).Int(4, p.drop).Int(8, int(p.voiceNumber)).Str(12, p.name).Str(28, p.text);
	PutReplies(r, 348, p.replies);
	return r.bytes;
}

std::string Page(int speaker, const std::string &text)
{
	PageRec p;
	p.speaker = speaker;
	p.text = text;
	return RetailPage(p);
}

// Lists the loaded pages in list order. The "(null)" marker keeps a page without text apart from
// an empty one, and a std::string may not be built from a null pointer.
std::vector<std::string> PageTexts()
{
	std::vector<std::string> texts;
	for (FKestelDialogueNode *node : KestelDialogues)
	{
		texts.push_back(node->Text != nullptr ? node->Text : "(null)");
	}
	return texts;
}

int CountReplies(FKestelDialogueNode *node)
{
	int n = 0;
	for (FKestelDialogueReply *r = node->Replies; r != nullptr; r = r->Next) ++n;
	return n;
}

// Walks the linked list and returns null when index is past the end. The tests use the result
// directly, so the count or the input must vouch for the index.
FKestelDialogueReply *Reply(FKestelDialogueNode *node, int index)
{
	FKestelDialogueReply *r = node->Replies;
	while (r != nullptr && index-- > 0) r = r->Next;
	return r;
}

std::string Str(const char *s)
{
	return s != nullptr ? s : "(null)";
}

}

class DialogueData : public ::testing::Test
{
protected:
	void LoadLumps(const std::vector<ArchiveEntry> &lumps)
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ TalkerDefinitions }, "", lumps);
		// A failed ASSERT leaves only this helper, not the test that called it; the test would run
		// on without registered ids.
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		// The classes' conversation ids, as start-up registers them.
		ClearKestelTypes();
		for (const PClass *cls : PClass::m_RuntimeActors)
		{
			// Classes without a positive id are left out, so a page whose speaker is 0 or -1
			// resolves to no class.
			if (cls->ActorInfo != nullptr && cls->ActorInfo->ConversationID > 0)
			{
				SetKestelType(cls->ActorInfo->ConversationID, cls);
			}
		}
	}
	// Parses one text lump and returns what it printed.
	std::string ParseText(const std::string &text, bool *result = nullptr)
	{
		// The parser's verdict goes out through result, since the return value is taken by the
		// printed text.
		bool ok = false;
		std::string printed = CaptureConsole([&] { ok = P_ParseTXDF("DIALOG01", text.c_str(), int(text.size())); });
		if (result != nullptr) *result = ok;
		return printed;
	}
	// Undoes what a test may have switched on, also after a failed ASSERT. Sound data is not reset
	// here; the test that defines sounds clears it itself.
	void TearDown() override
	{
		P_FreeKestelConversations();
		gameinfo.flags &= ~GI_SHAREWARE;
		developer = false;
	}
};

TEST_F(DialogueData, AMapLoadsItsOwnLumpOrTheBinaryOnesAfterTheSharedSet)
{
	const std::string text = "namespace = \"kestel\"; conversation { actor = 5; page { dialog = \"text07\"; } }";
	// Map 07 has both a text and a binary lump, which shows that the text one wins and that the
	// shared set then stays out. Map 08 has only a binary lump of two pages, map 09 has none.
	LoadLumps({ { "DIALOG07", text }, { "SCRIPT07", Page(7, "bin07") }, { "SCRIPT00", Page(5, "shared") },
		{ "SCRIPT08", Page(7, "bin08a") + Page(7, "bin08b") } });

	struct Case
	{
		const char *map;
		std::vector<std::string> pages;
	};
	const Case cases[] = {
		{ "MAP07", { "text07" } },
		{ "map08", { "shared", "bin08a", "bin08b" } },
		// No lump of its own: the shared set comes in twice, the roots at the second copy.
		{ "MAP09", { "shared", "shared" } },
		{ "E1M1", {} },
	};
	// The cases run without freeing in between, so each load must also drop the pages of the map
	// before.
	for (const Case &c : cases)
	{
		P_LoadKestelConversations(nullptr, c.map);
		EXPECT_EQ(PageTexts(), c.pages) << c.map;
	}
	// E1M1 came last and loaded nothing, so the start pages of the earlier maps must be gone as
	// well.
	EXPECT_EQ(GetConversation(5), -1);
	P_LoadKestelConversations(nullptr, "MAP09");
	EXPECT_EQ(GetConversation(5), 1);
	EXPECT_EQ(GetConversation(FName("Speaker5")), 1);
	P_LoadKestelConversations(nullptr, "MAP08");
	// The shared page takes index 0, so the first of the map's own two pages for speaker 7 is at
	// 1.
	EXPECT_EQ(GetConversation(7), 1);
}

TEST_F(DialogueData, BinaryLumpsOfWholePagesOnly)
{
	std::string two = Page(5, "a") + Page(5, "b");
	ASSERT_EQ(two.size(), 3032u);
	// SHORT is cut to 3000 bytes, which is not a multiple of the 1516-byte page.
	LoadLumps({ { "SCRIPT00", "" }, { "TWOPAGES", two }, { "SHORT", two.substr(0, 3000) },
		{ "TEXTLUMP", "namespace = \"kestel\";" } });
	// The last argument is the format asked for: 1 takes only binary pages, 2 only text, 0 either
	// one.
	EXPECT_TRUE(LoadScriptFile("TWOPAGES", true, 1));
	EXPECT_EQ(KestelDialogues.Size(), 2u);
	// The same lump through a reader of its own.
	int lump = Wads.CheckNumForName("TWOPAGES");
	FWadLump reader = Wads.OpenLumpNum(lump);
	EXPECT_TRUE(LoadScriptFile(lump, &reader, Wads.LumpLength(lump), true, 0));
	// Loading again appends, so the two pages become four.
	EXPECT_EQ(KestelDialogues.Size(), 4u);
	P_FreeKestelConversations();
	EXPECT_TRUE(LoadScriptFile("TWOPAGES", true, 1));
	developer = true;
	std::string printed = CaptureConsole([] {
		EXPECT_FALSE(LoadScriptFile("SHORT", true, 0));
		EXPECT_FALSE(LoadScriptFile("TEXTLUMP", true, 1));
		EXPECT_FALSE(LoadScriptFile("TWOPAGES", true, 2));
		EXPECT_FALSE(LoadScriptFile("MISSING", true, 0));
	});
	EXPECT_NE(printed.find("Incorrect data format for SHORT."), std::string::npos) << printed;
	EXPECT_NE(printed.find("Incorrect data format for TEXTLUMP."), std::string::npos) << printed;
	EXPECT_NE(printed.find("Incorrect data format for TWOPAGES."), std::string::npos) << printed;
	// The refused lumps added nothing and left the two pages from before in place.
	EXPECT_EQ(KestelDialogues.Size(), 2u);
	for (unsigned i = 0; i < KestelDialogues.Size(); ++i)
	{
		// A page's own number must equal its index in the list.
		EXPECT_EQ(KestelDialogues[i]->ThisNodeNum, int(i));
	}
}

TEST_F(DialogueData, ConsecutivePagesOfASpeakerAreOneConversation)
{
	LoadLumps({ { "SCRIPT00", "" }, { "SCRIPT01", Page(0, "nobody") + Page(5, "a") + Page(5, "b") + Page(5, "c") +
		Page(7, "d") + Page(-1, "e") } });
	ASSERT_TRUE(LoadScriptFile("SCRIPT01", false, 0));
	EXPECT_EQ(GetConversation(0), -1);
	// The pages lie at 0 to 5 in the order written. Speaker 5 has 1, 2 and 3, and only the first
	// of the run becomes the start of the conversation; speaker 7 follows at 4.
	EXPECT_EQ(GetConversation(5), 1);
	EXPECT_EQ(GetConversation(7), 4);
	EXPECT_EQ(GetConversation(FName("Speaker5")), 1);
	EXPECT_EQ(GetConversation(FName("Speaker7")), 4);
	EXPECT_EQ(KestelDialogues[2]->SpeakerClass, PClass::FindClass("Speaker5"));
	EXPECT_EQ(KestelDialogues[5]->SpeakerClass, nullptr);
}

TEST_F(DialogueData, RetailPageFields)
{
	PageRec p;
	p.speaker = 12;
	p.drop = 20;
	p.checks[0] = 21;
	p.checks[1] = 99;		// names no class
	p.jump = 3;
	p.name = std::string(16, 'N');		// fills its field: no zero byte ends it
	p.voice = std::string(8, 'V');
	p.backdrop = "";
	p.text = std::string(320, 'T');
	ReplyRec give;
	give.give = 20;
	give.items[0] = 21;
	give.amounts[0] = 10;
	give.items[1] = 20;
	give.amounts[1] = -1;
	give.text = std::string(32, 'R');
	// A yes message of a lone underscore stands for none and is read as null.
	give.yes = "_";
	give.no = std::string(80, 'O');
	give.next = -2;
	give.log = 7;
	ReplyRec noItem;
	noItem.text = "Plain";
	noItem.yes = "Fine";
	noItem.no = "Never shown";
	ReplyRec empty;			// no text and no jump: left out
	ReplyRec jumpOnly;		// no text but a jump: kept, with an empty text
	jumpOnly.next = 4;
	// Four slots are written but three replies come out, so the jumpOnly reply ends up at index 2.
	p.replies = { give, noItem, empty, jumpOnly };
	LoadLumps({ { "SCRIPT00", "" }, { "SCRIPT02", RetailPage(p) } });
	ASSERT_TRUE(LoadScriptFile("SCRIPT02", false, 1));
	ASSERT_EQ(KestelDialogues.Size(), 1u);
	FKestelDialogueNode *node = KestelDialogues[0];

	EXPECT_EQ(node->SpeakerClass, PClass::FindClass("Speaker12"));
	EXPECT_EQ(node->DropClass, PClass::FindClass("Gem"));
	// The binary layout yields three checks even where an id is zero or unknown; such entries have
	// a null Item.
	ASSERT_EQ(node->ItemChecks.Size(), 3u);
	EXPECT_EQ(node->ItemChecks[0].Item, PClass::FindClass("Medal"));
	EXPECT_EQ(node->ItemChecks[1].Item, nullptr);
	// The binary page stores no count for a check, so the amount reads as -1.
	EXPECT_EQ(node->ItemChecks[0].Amount, -1);
	EXPECT_EQ(node->ItemCheckJump, 3);
	EXPECT_EQ(Str(node->SpeakerName), std::string(16, 'N'));
	EXPECT_EQ(Str(node->Text), std::string(320, 'T'));
	EXPECT_FALSE(node->Backdrop.isValid());

	ASSERT_EQ(CountReplies(node), 3);
	FKestelDialogueReply *r = Reply(node, 0);
	EXPECT_EQ(r->GiveClass, PClass::FindClass("Gem"));
	ASSERT_EQ(r->Costs.Size(), 3u);
	EXPECT_EQ(r->Costs[0].Item, PClass::FindClass("Medal"));
	EXPECT_EQ(r->Costs[0].Amount, 10);
	EXPECT_EQ(r->Costs[1].Amount, -1);
	EXPECT_EQ(Str(r->Text), std::string(32, 'R'));
	EXPECT_EQ(r->YesMessage, nullptr);
	EXPECT_EQ(Str(r->NoMessage), std::string(80, 'O'));
	EXPECT_EQ(r->NextPage, -2);
	EXPECT_EQ(r->LogNumber, 7);
	// The first cost asks for 10, so the reply shows its price; the plain reply below has no
	// amount and does not.
	EXPECT_TRUE(r->NeedsGold);
	EXPECT_EQ(r->Special, 0);
	EXPECT_EQ(r->LogText, nullptr);

	r = Reply(node, 1);
	EXPECT_EQ(Str(r->Text), "Plain");
	EXPECT_EQ(Str(r->YesMessage), "Fine");
	EXPECT_EQ(r->NoMessage, nullptr);		// the first cost names no item
	EXPECT_FALSE(r->NeedsGold);

	r = Reply(node, 2);
	ASSERT_NE(r->Text, nullptr);
	EXPECT_EQ(Str(r->Text), "");
	EXPECT_EQ(r->NextPage, 4);
}

TEST_F(DialogueData, DemoEditionPages)
{
	PageRec p;
	p.speaker = 5;
	p.drop = 21;
	// The number becomes part of a sound name: 12 looks up "kvox/voc12".
	p.voiceNumber = 12;
	p.name = "Guard";
	p.text = "Halt";
	ReplyRec q;
	q.text = "Hello";
	p.replies = { q };
	LoadLumps({ { "SCRIPT00", "" }, { "SCRIPT03", TeaserPage(p) + TeaserPage(PageRec()) }, { "DSEMPTY", std::string(16, 0x80) } });
	// Sound 0 is no sound: the voice is the second one defined.
	S_ClearSoundData();
	S_AddSound("other", "DSEMPTY");
	S_AddSound("kvox/voc12", "DSEMPTY");
	S_HashSounds();
	// This flag alone switches the loader to pages of 1488 bytes; the lump is the same before and
	// after.
	gameinfo.flags |= GI_SHAREWARE;
	ASSERT_TRUE(LoadScriptFile("SCRIPT03", false, 1));
	ASSERT_EQ(KestelDialogues.Size(), 2u);
	FKestelDialogueNode *node = KestelDialogues[0];
	EXPECT_EQ(node->SpeakerClass, PClass::FindClass("Speaker5"));
	EXPECT_EQ(node->DropClass, PClass::FindClass("Medal"));
	EXPECT_EQ(node->Voice, S_FindSound("kvox/voc12"));
	EXPECT_NE(node->Voice, 0);
	EXPECT_EQ(Str(node->SpeakerName), "Guard");
	EXPECT_EQ(Str(node->Text), "Halt");
	// The demo layout has no jump or checks, yet the page still gets a jump of 0 and three empty
	// checks, as a retail page with zeros would.
	EXPECT_EQ(node->ItemCheckJump, 0);
	ASSERT_EQ(node->ItemChecks.Size(), 3u);
	EXPECT_EQ(node->ItemChecks[2].Item, nullptr);
	EXPECT_EQ(node->ItemChecks[2].Amount, -1);
	EXPECT_EQ(CountReplies(node), 1);
	EXPECT_EQ(KestelDialogues[1]->Voice, 0);
	// Empty page text is stored as null, unlike the empty text of a kept reply.
	EXPECT_EQ(KestelDialogues[1]->Text, nullptr);
	// Outside the demo edition the same lump is no whole number of pages.
	gameinfo.flags &= ~GI_SHAREWARE;
	// Two demo pages make 2976 bytes, which 1516 does not divide.
	EXPECT_FALSE(LoadScriptFile("SCRIPT03", true, 1));
	EXPECT_EQ(KestelDialogues.Size(), 2u);
	S_ClearSoundData();
}

TEST_F(DialogueData, TextFormatKestelNamespace)
{
	LoadLumps({});
	bool ok = false;
	// The input also covers leniency: the namespace matches in any case, unknown keys and nested
	// blocks are skipped, and a key given twice keeps its last value.
	std::string printed = ParseText(
		"// a comment\n"
		"namespace = \"Kestel\";\n"
		"unknownkey = 1;\n"
		"unknownblock { a = 1; b { c = 2; } }\n"
		"conversation\n"
		"{\n"
		"  actor = 12;\n"
		"  id = 99;\n"		// only the other namespace reads it
		"  page\n"
		"  {\n"
		"    name = \"First\";\n"
		"    name = \"Guard\";\n"
		"    dialog = \"Who goes there?\";\n"
		"    drop = 20;\n"
		"    link = 2;\n"
		"    ifitem { item = 21; count = 3; }\n"
		"    ifitem { item = 20; }\n"
		"    choice\n"
		"    {\n"
		"      text = \"Buy a gem\";\n"
		"      displaycost = true;\n"
		"      yesmessage = \"Here you go\";\n"
		"      nomessage = \"No money\";\n"
		"      log = \"log12\";\n"
		"      giveitem = 20;\n"
		"      special = 80;\n"
		"      arg0 = 1; arg1 = -2; arg2 = 3; arg3 = 4; arg4 = +5;\n"
		"      nextpage = 2;\n"
		"      cost { item = 21; amount = 10; }\n"
		"      cost { item = 20; }\n"
		"      extra { x = 1; }\n"
		"    }\n"
		"    choice { text = \"Bad log\"; log = \"12\"; special = 300; nextpage = 3; closedialog = true; }\n"
		"    choice { text = \"Free\"; displaycost = true; cost { item = 21; amount = 0; } nomessage = \"kept\"; }\n"
		"    choice { yesmessage = \"unlisted\"; }\n"
		"  }\n"
		"  page { dialog = \"\"; }\n"
		"}\n", &ok);
	EXPECT_TRUE(ok) << printed;
	// The log "12" lacks its LOG prefix. That costs the reply its log entry but fails neither the
	// reply nor the lump.
	EXPECT_NE(printed.find("Log must be in the format of LOG# to compile, ignoring."), std::string::npos) << printed;

	ASSERT_EQ(KestelDialogues.Size(), 2u);
	EXPECT_EQ(GetConversation(12), 0);
	EXPECT_EQ(GetConversation(99), -1);
	EXPECT_EQ(GetConversation(FName("Speaker12")), 0);
	FKestelDialogueNode *node = KestelDialogues[0];
	EXPECT_EQ(node->SpeakerClass, PClass::FindClass("Speaker12"));
	EXPECT_EQ(KestelDialogues[1]->SpeakerClass, PClass::FindClass("Speaker12"));
	EXPECT_EQ(Str(node->SpeakerName), "Guard");
	EXPECT_EQ(Str(node->Text), "Who goes there?");
	EXPECT_EQ(node->DropClass, PClass::FindClass("Gem"));
	EXPECT_EQ(node->ItemCheckJump, 2);
	ASSERT_EQ(node->ItemChecks.Size(), 2u);
	EXPECT_EQ(node->ItemChecks[0].Item, PClass::FindClass("Medal"));
	EXPECT_EQ(node->ItemChecks[0].Amount, 3);
	EXPECT_EQ(node->ItemChecks[1].Amount, -1);
	// Without a link the jump is -1 here, where a binary page without one has 0.
	EXPECT_EQ(KestelDialogues[1]->ItemCheckJump, -1);
	EXPECT_EQ(KestelDialogues[1]->Text, nullptr);

	// A choice without text or jump is kept in the text format, while the binary loader drops such
	// a slot.
	ASSERT_EQ(CountReplies(node), 4);
	FKestelDialogueReply *r = Reply(node, 0);
	EXPECT_EQ(Str(r->Text), "Buy a gem");
	EXPECT_TRUE(r->NeedsGold);
	EXPECT_EQ(Str(r->YesMessage), "Here you go");
	EXPECT_EQ(Str(r->NoMessage), "No money");
	EXPECT_EQ(r->LogNumber, 12);
	EXPECT_EQ(r->LogText, nullptr);
	EXPECT_EQ(r->GiveClass, PClass::FindClass("Gem"));
	EXPECT_EQ(r->Special, 80);
	const int args[5] = { 1, -2, 3, 4, 5 };
	for (int i = 0; i < 5; ++i) EXPECT_EQ(r->SpecialArgs[i], args[i]) << i;
	// The page number is stored negated unless closedialog is set: nextpage 2 becomes -2, while
	// the next choice sets it and keeps 3.
	EXPECT_EQ(r->NextPage, -2);		// goes on at once
	ASSERT_EQ(r->Costs.Size(), 2u);
	EXPECT_EQ(r->Costs[0].Amount, 10);
	EXPECT_EQ(r->Costs[1].Item, PClass::FindClass("Gem"));
	EXPECT_EQ(r->Costs[1].Amount, -1);

	r = Reply(node, 1);
	EXPECT_EQ(r->LogNumber, 0);
	// The special 300 is turned into 0, while 80 in the first choice was kept.
	EXPECT_EQ(r->Special, 0);
	EXPECT_EQ(r->NextPage, 3);		// only where the next conversation starts
	EXPECT_EQ(r->NoMessage, nullptr);

	r = Reply(node, 2);
	EXPECT_FALSE(r->NeedsGold);		// a cost of 0 shows no gold
	EXPECT_EQ(Str(r->NoMessage), "kept");

	r = Reply(node, 3);
	EXPECT_EQ(r->Text, nullptr);
	EXPECT_EQ(Str(r->YesMessage), "unlisted");
}

// In this namespace classes are given by name instead of by number, and an id of its own can
// register the conversation besides the actor.
TEST_F(DialogueData, TextFormatMirskNamespace)
{
	LoadLumps({});
	bool ok = false;
	std::string printed = ParseText(
		"namespace = \"mirsk\";\n"
		"conversation { actor = \"Speaker5\"; id = 12;\n"
		"  page { drop = \"Gem\"; ifitem { item = \"NoSuchThing\"; } ifitem { item = \"Inventory\"; }\n"
		"    choice { text = \"Log\"; log = \"You met a guard\"; giveitem = \"DoomedObject\"; nextpage = 1; }\n"
		"  }\n"
		"}\n"
		"conversation { page { dialog = \"nobody's\"; } }\n", &ok);
	// An unknown class name is reported and leaves a null item, but the lump still loads.
	EXPECT_TRUE(ok) << printed;
	EXPECT_NE(printed.find("Unknown actor class 'NoSuchThing'"), std::string::npos) << printed;
	EXPECT_EQ(GetConversation(12), 0);
	EXPECT_EQ(GetConversation(FName("Speaker5")), 0);
	ASSERT_EQ(KestelDialogues.Size(), 2u);
	FKestelDialogueNode *node = KestelDialogues[0];
	EXPECT_EQ(node->DropClass, PClass::FindClass("Gem"));
	ASSERT_EQ(node->ItemChecks.Size(), 2u);
	EXPECT_EQ(node->ItemChecks[0].Item, nullptr);
	EXPECT_EQ(node->ItemChecks[1].Item, PClass::FindClass("Inventory"));
	FKestelDialogueReply *r = Reply(node, 0);
	// Here log is free text and goes to LogText; the other namespace reads a LOG number into
	// LogNumber.
	EXPECT_EQ(Str(r->LogText), "You met a guard");
	EXPECT_EQ(r->LogNumber, 0);
	EXPECT_EQ(r->NextPage, -1);
	// A conversation with neither key passes but registers nothing.
	EXPECT_EQ(KestelDialogues[1]->SpeakerClass, nullptr);
}

// A page number whose negation does not fit saturates instead of keeping its sign; a log number
// past the range saturates instead of wrapping.
TEST_F(DialogueData, TextFormatNumbersAtTheEndOfTheRange)
{
	LoadLumps({});
	bool ok = false;
	std::string printed = ParseText(
		"namespace = \"kestel\";\n"
		"conversation { actor = 5; page {\n"
		"  choice { text = \"Far\"; nextpage = 2147483648; log = \"LOG99999999999\"; }\n"
		"  choice { text = \"Low\"; log = \"log-99999999999\"; }\n"
		"} }\n", &ok);
	EXPECT_TRUE(ok) << printed;
	ASSERT_EQ(KestelDialogues.Size(), 1u);
	// 2147483648 is one past INT_MAX. Wrapped to 32 bits it would be INT_MIN, whose negation does
	// not fit, so the result is held at INT_MAX.
	EXPECT_EQ(Reply(KestelDialogues[0], 0)->NextPage, INT_MAX);
	EXPECT_EQ(Reply(KestelDialogues[0], 0)->LogNumber, INT_MAX);
	// The prefix also matches in lower case, and a negative number stops at INT_MIN.
	EXPECT_EQ(Reply(KestelDialogues[0], 1)->LogNumber, INT_MIN);
}

TEST_F(DialogueData, TextFormatErrors)
{
	LoadLumps({});
	struct Case
	{
		const char *text;
		bool ok;
		const char *message;
		// Pages left in the list afterwards. A page read before the error stays: the third case
		// fails on its actor only after its page and leaves 1, while the missing semicolon stops
		// the fourth before any page.
		unsigned pages;
	};
	const Case cases[] = {
		{ "conversation { actor = 5; }", false, "Map does not define a namespace.", 0 },
		{ "namespace = \"other\";", false, "Unknown namespace other. Ignoring dialogue lump.", 0 },
		{ "namespace = \"kestel\"; conversation { page { } actor = 0; }", false,
			"No valid actor type defined in conversation.", 1 },
		{ "namespace = \"kestel\"; conversation { actor = 5 page { } }", false, "", 0 },
		{ "namespace = \"kestel\"; conversation { actor = 5; page { ifitem { nested { } } } }", false, "", 1 },
		{ "namespace = \"kestel\"; conversation { actor = 5; page { ", false, "", 1 },
		{ "namespace = \"mirsk\"; conversation { actor = \"Speaker5\"; page { choice { giveitem = 3; text = 4; } } }",
			true, "String value expected for key 'giveitem'", 1 },
	};
	for (const Case &c : cases)
	{
		P_FreeKestelConversations();
		// Starts as the opposite of the expected value, so a result that is not written cannot
		// pass by chance.
		bool ok = !c.ok;
		std::string printed = ParseText(c.text, &ok);
		EXPECT_EQ(ok, c.ok) << c.text << "\n" << printed;
		// An empty message is found in any output, so those rows check only the result and the
		// page count.
		EXPECT_NE(printed.find(c.message), std::string::npos) << c.text << "\n" << printed;
		EXPECT_EQ(KestelDialogues.Size(), c.pages) << c.text;
	}
}

TEST_F(DialogueData, IncludesLoadInPlaceAndCyclesAreRefused)
{
	LoadLumps({ { "SCRIPT00", Page(7, "shared") },
		{ "DIALOG01", "namespace = \"kestel\"; conversation { actor = 5; page { dialog = \"one\"; } }\n"
			"include = \"PARTB\"; include = \"SCRIPT00\";\n"
			"conversation { actor = 12; page { dialog = \"four\"; } }" },
		{ "PARTB", "namespace = \"kestel\"; conversation { actor = 7; page { dialog = \"two\"; } }\n"
			"include = \"DIALOG01\";" },
		{ "SELF", "namespace = \"kestel\"; include = \"SELF\"; conversation { actor = 5; page { } }" } });
	std::string printed = CaptureConsole([] { P_LoadKestelConversations(nullptr, "MAP01"); });
	// An include is loaded at the point where it stands: PARTB gives "two", its include of
	// DIALOG01 is refused, then SCRIPT00 gives "shared", and only then does the outer lump go on
	// to "four".
	EXPECT_EQ(PageTexts(), (std::vector<std::string>{ "one", "two", "shared", "four" }));
	EXPECT_NE(printed.find("Dialogue lump DIALOG01 includes itself"), std::string::npos) << printed;
	// Speaker 7 was first registered at 1 by PARTB; the later conversation at 2 replaces it.
	EXPECT_EQ(GetConversation(7), 2);		// the included binary page's root
	EXPECT_EQ(GetConversation(12), 3);

	P_FreeKestelConversations();
	printed = CaptureConsole([] { EXPECT_TRUE(LoadScriptFile("SELF", false, 0)); });
	EXPECT_NE(printed.find("Dialogue lump SELF includes itself"), std::string::npos) << printed;
	// Only the include is refused; the rest of the lump is read and its page loads.
	EXPECT_EQ(KestelDialogues.Size(), 1u);
}

// Includes that fan out stop once they have loaded enough: a chain of lumps that each include the
// next one twice, and a lump that includes a large binary lump again and again.
TEST_F(DialogueData, IncludesThatFanOutStopAtABudget)
{
	std::vector<ArchiveEntry> lumps = { { "SCRIPT00", "" } };
	// Each lump loads the next one twice, so 12 levels make 2^12 - 1 = 4095 loads.
	const int chain = 12;		// 4095 loads without a budget
	for (int i = 0; i < chain; ++i)
	{
		std::string text = "namespace = \"kestel\"; conversation { actor = 5; page { } }\n";
		if (i + 1 < chain)
		{
			std::string next = "FAN" + std::to_string(i + 1);
			text += "include = \"" + next + "\"; include = \"" + next + "\";\n";
		}
		lumps.push_back({ "FAN" + std::to_string(i), text });
	}
	std::string big;
	for (int i = 0; i < 700; ++i) big += Page(7, "big");		// about 1 MB
	lumps.push_back({ "BIGPAGES", big });
	std::string repeat = "namespace = \"kestel\";\n";
	// A hundred includes of 1061200 bytes come to about 106 MB, well past the 64 MB that may be
	// loaded.
	for (int i = 0; i < 100; ++i) repeat += "include = \"BIGPAGES\";\n";
	lumps.push_back({ "REPEAT", repeat });
	LoadLumps(lumps);

	std::string printed = CaptureConsole([] { EXPECT_TRUE(LoadScriptFile("FAN0", false, 0)); });
	EXPECT_NE(printed.find("Dialogue includes load too much at FAN"), std::string::npos) << printed;
	// FAN0 itself plus 1024 included lumps, with one page each.
	EXPECT_EQ(KestelDialogues.Size(), 1025u);

	P_FreeKestelConversations();
	printed = CaptureConsole([] { EXPECT_TRUE(LoadScriptFile("REPEAT", false, 0)); });
	EXPECT_NE(printed.find("Dialogue includes load too much at BIGPAGES"), std::string::npos) << printed;
	// 64 MB is 67108864 bytes, which holds 63 whole copies of 1061200, so 44100 pages load and the
	// 64th copy is refused.
	EXPECT_EQ(KestelDialogues.Size(), 700u * ((64u << 20) / big.size()));

	// A budget spent by one lump does not hold back the next one.
	P_FreeKestelConversations();
	// FAN11 ends the chain, so FAN10 loads itself and FAN11 twice, three pages in all.
	EXPECT_TRUE(LoadScriptFile("FAN10", false, 0));
	EXPECT_EQ(KestelDialogues.Size(), 3u);
}

TEST_F(DialogueData, PagePointersInArchives)
{
	LoadLumps({ { "SCRIPT00", "" }, { "SCRIPT01", Page(5, "a") + Page(5, "b") } });
	ASSERT_TRUE(LoadScriptFile("SCRIPT01", false, 1));
	FKestelDialogueNode *second = KestelDialogues[1];
	FKestelDialogueNode *none = nullptr;
	Bytes bytes = Store([&](FArchive &arc) { arc << second << none; });
	// b starts at a real page, so reading null must overwrite it and cannot pass by leaving it
	// alone.
	FKestelDialogueNode *a = nullptr, *b = KestelDialogues[0];
	testsupport::Load(bytes, [&](FArchive &arc) { arc << a << b; });
	// What comes back is the very page in the list, not a copy, so an archive is only good while
	// the same pages are loaded.
	EXPECT_EQ(a, KestelDialogues[1]);
	EXPECT_EQ(b, nullptr);

	// An index the list does not hold reads as no page.
	P_FreeKestelConversations();
	// The archive still names page 1, but the list is now empty; a must become null instead of
	// keeping its pointer to the freed page.
	testsupport::Load(bytes, [&](FArchive &arc) { arc << a << b; });
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(b, nullptr);
}
