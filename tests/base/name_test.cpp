// Names: the predefined indices are an interface other code compiles against, and lookups are
// case-insensitive while keeping the text as first written.

#include <gtest/gtest.h>

#include <string>
#include <stdlib.h>
#include <string.h>

#include "support/cputime.h"

#include "name.h"
#include "qstring.h"
#include "c_dispatch.h"

namespace
{

// Opens the name table to the tests.
struct NameTable : public FName
{
	using FName::NameManager;
	using FName::NameTextBlock;
	using FName::NameData;

	// Each test may run alone, so the first use by text, which builds the table, may still be
	// ahead of it.
	static void Build() { FName("None"); }
	static int Count() { Build(); return NameData.EntryCount; }
};

// A text that no other test of this file uses, so its lookup is sure to add a name.
std::string FreshText(const char *tag)
{
	static int serial;
	return std::string("name_test ") + tag + ' ' + std::to_string(serial++);
}

int CountBlocks(const NameTable::NameManager &table)
{
	int blocks = 0;
	for (const NameTable::NameTextBlock *b = table.BlockChain; b != nullptr; b = b->Link) blocks++;
	return blocks;
}

}

// Spot indices that other code relies on; each row is one name and its fixed index.
struct NamedIndex { ENamedName name; int index; const char *text; };
static const NamedIndex namedIndices[] = {
	{ NAME_None, 0, "None" }, { NAME_Actor, 4, "Actor" }, { NAME_Oxbel, 10, "Oxbel" },
	{ NAME_Auto, 36, "Auto" }, { NAME_SoundSlot7, 43, "SoundSlot7" }, { NAME_KestelPuff, 63, "KestelPuff" },
	{ NAME_Spawn, 127, "Spawn" }, { NAME_Args, 207, "Args" }, { NAME_Sector, 255, "Sector" },
	{ NAME_Heightfloor, 256, "Heightfloor" }, { NAME_Floatbobphase, 313, "Floatbobphase" },
	{ NAME_offsetx_top, 381, "offsetx_top" }, { NAME_Renderstyle, 403, "Renderstyle" },
	{ NAME_Count, 431, "Count" }, { NAME_res_0, 487, "res_0" }, { NAME_res_9, 496, "res_9" },
	{ NAME_PlayerClass, 511, "PlayerClass" }, { NAME_Wi_NoAutostartMap, 512, "Wi_NoAutostartMap" },
};

TEST(FName, PredefinedNamesHaveTheirFixedIndices)
{
	EXPECT_EQ(NUM_PREDEFINED_NAMES, 513);
	for (const NamedIndex &c : namedIndices)
	{
		EXPECT_EQ(int(c.name), c.index) << c.text;
		EXPECT_EQ(FName(c.text).GetIndex(), c.index) << c.text;
		EXPECT_STREQ(FName(c.name).GetChars(), c.text) << c.text;
	}
	// The sound channels are a run of consecutive indices.
	EXPECT_EQ(NAME_SoundSlot7 - NAME_Auto, 7);
}

TEST(FName, EveryPredefinedTextRoundTrips)
{
	static const char *const texts[] = {
#define xx(n) #n,
#define xy(n, s) s,
#include "namedef.h"
#undef xx
#undef xy
	};
	ASSERT_EQ(sizeof(texts) / sizeof(texts[0]), 513u);
	for (int i = 0; i < 513; i++)
	{
		EXPECT_EQ(FName(texts[i], true).GetIndex(), i) << texts[i];
		EXPECT_STREQ(FName(ENamedName(i)).GetChars(), texts[i]) << "index " << i;
	}
}

TEST(FName, BuildingMakesThePredefinedNamesFirst)
{
	NameTable::NameManager table = {};
	table.InitBuckets();
	EXPECT_EQ(table.EntryCount, 513);
	EXPECT_EQ(table.EntryCapacity, 769);
	EXPECT_EQ(CountBlocks(table), 2);

	size_t textBytes = 0;
	for (const NameTable::NameTextBlock *b = table.BlockChain; b != nullptr; b = b->Link)
	{
		textBytes += b->Fill - sizeof(NameTable::NameTextBlock);
	}
	EXPECT_EQ(textBytes, 5110u);

	EXPECT_EQ(table.FindName("Spawn", false), 127);
	EXPECT_EQ(table.FindName("a first new name", false), 513);
	EXPECT_EQ(table.FindName("a second new name", false), 514);
	EXPECT_EQ(table.FindName("A FIRST NEW NAME", false), 513);
}

TEST(FName, EntryArrayGrowsIn256Steps)
{
	NameTable::NameManager table = {};
	table.InitBuckets();
	for (int i = 513; i < 769; i++)
	{
		ASSERT_EQ(table.FindName(("grow " + std::to_string(i)).c_str(), false), i);
	}
	EXPECT_EQ(table.EntryCapacity, 769);
	// The 770th entry is the first that does not fit.
	EXPECT_EQ(table.FindName("grow 769", false), 769);
	EXPECT_EQ(table.EntryCapacity, 1025);
	// Texts already handed out stay where they were.
	EXPECT_STREQ(table.Entries[600].Chars, "grow 600");
	EXPECT_EQ(table.Entries[600].KeyHash, MakeKey("grow 600"));
}

TEST(FName, LookupIgnoresCaseAndKeepsTheFirstText)
{
	for (const char *text : { "None", "NONE", "none" })
	{
		EXPECT_EQ(FName(text).GetIndex(), 0) << text;
	}
	for (const char *text : { "Spawn", "SPAWN", "spawn" })
	{
		EXPECT_EQ(FName(text), NAME_Spawn) << text;
		EXPECT_STREQ(FName(text).GetChars(), "Spawn") << text;
	}
	for (const char *text : { "KestelPuff", "KESTELPUFF", "kestelpuff" })
	{
		EXPECT_EQ(FName(text).GetIndex(), 63) << text;
		EXPECT_STREQ(FName(text).GetChars(), "KestelPuff") << text;
	}

	const std::string mixed = FreshText("MiXeD");
	std::string upper = mixed;
	for (char &c : upper) c = char(toupper((unsigned char)c));
	FName first(mixed.c_str());
	FName again(upper.c_str());
	EXPECT_EQ(first, again);
	EXPECT_STREQ(again.GetChars(), mixed.c_str());
}

TEST(FName, NewNamesTakeTheNextIndex)
{
	const int next = NameTable::Count();
	ASSERT_GE(next, 513);
	EXPECT_EQ(FName(FreshText("first").c_str()).GetIndex(), next);
	EXPECT_EQ(FName(FreshText("second").c_str()).GetIndex(), next + 1);
	// Order follows first use, whatever the texts.
	FName zebra(FreshText("zebra").c_str());
	FName apple(FreshText("apple").c_str());
	EXPECT_TRUE(zebra < apple);
	EXPECT_TRUE(zebra <= apple);
	EXPECT_FALSE(apple < zebra);
}

TEST(FName, NoCreateFindsWithoutAdding)
{
	const int count = NameTable::Count();
	const std::string text = FreshText("absent");
	EXPECT_EQ(FName(text.c_str(), true), NAME_None);
	EXPECT_EQ(FName(text.c_str(), text.size(), true), NAME_None);
	EXPECT_EQ(FName(FString(text.c_str()), true), NAME_None);
	EXPECT_EQ(NameTable::Count(), count);
	EXPECT_EQ(FName("ACTOR", true), NAME_Actor);
}

TEST(FName, NullTextIsNone)
{
	const int count = NameTable::Count();
	const char *none = nullptr;
	EXPECT_EQ(FName(none), NAME_None);
	EXPECT_EQ(FName(none, false), NAME_None);
	EXPECT_EQ(FName(none, 4, false), NAME_None);
	FName assigned = NAME_Spawn;
	assigned = none;
	EXPECT_EQ(assigned, NAME_None);
	EXPECT_EQ(NameTable::Count(), count);
}

TEST(FName, EmptyTextIsANameOfItsOwn)
{
	FName empty("");
	EXPECT_NE(empty, NAME_None);
	EXPECT_STREQ(empty.GetChars(), "");
	EXPECT_EQ(FName(""), empty);
	EXPECT_EQ(FName(FString()), empty);
	EXPECT_EQ(FName("x", size_t(0), false), empty);
}

TEST(FName, LengthFormTakesThePartBeforeASeparator)
{
	// Either form may come first; the stored text is the part alone.
	const std::string part1 = FreshText("state");
	const std::string whole1 = part1 + "::Label";
	FName byLength(whole1.c_str(), part1.size(), false);
	EXPECT_STREQ(byLength.GetChars(), part1.c_str());
	EXPECT_EQ(FName(part1.c_str()), byLength);

	const std::string part2 = FreshText("key");
	FName byText(part2.c_str());
	const std::string whole2 = part2 + "\\value";
	EXPECT_EQ(FName(whole2.c_str(), part2.size(), false), byText);
	// A longer stored name whose first characters match is not the part.
	EXPECT_NE(FName(whole1.c_str()), byLength);
	EXPECT_NE(FName(whole1.c_str(), part1.size() - 1, false), byLength);
}

TEST(FName, StringFormsLookUpTheWholeString)
{
	FString spawn("SPAWN");
	EXPECT_EQ(FName(spawn), NAME_Spawn);
	FName assigned;
	assigned = FString("heal");
	EXPECT_EQ(assigned, NAME_Heal);

	FString out("State ");
	out += FName(NAME_Spawn);
	EXPECT_STREQ(out.GetChars(), "State Spawn");
	// Streaming a name appends its text, not a character of its index.
	out << '.' << FName("heal") << FName(NAME_None);
	EXPECT_STREQ(out.GetChars(), "State Spawn.HealNone");
}

TEST(FName, LongTextGetsABlockOfItsOwn)
{
	NameTable::NameManager table = {};
	table.InitBuckets();
	const std::string longText(5000, 'q');
	const int index = table.FindName(longText.c_str(), false);
	EXPECT_EQ(CountBlocks(table), 3);
	EXPECT_EQ(table.BlockChain->Fill, sizeof(NameTable::NameTextBlock) + 5001);
	EXPECT_EQ(strlen(table.Entries[index].Chars), 5000u);

	table.FindName("short after long", false);
	EXPECT_EQ(CountBlocks(table), 4);
	EXPECT_EQ(table.BlockChain->Fill, sizeof(NameTable::NameTextBlock) + 17);
	EXPECT_EQ(table.FindName(std::string(5000, 'Q').c_str(), true), index);
}

TEST(FName, TeardownEmptiesTheTable)
{
	NameTable::NameManager table = {};
	table.InitBuckets();
	table.FindName(std::string(5000, 'z').c_str(), false);
	table.Teardown();
	EXPECT_EQ(table.BlockChain, nullptr);
	EXPECT_EQ(table.Entries, nullptr);
	EXPECT_EQ(table.EntryCount, 0);
	EXPECT_EQ(table.EntryCapacity, 0);
	for (int head : table.BucketHeads)
	{
		ASSERT_EQ(head, -1);
	}
}

// An add-on may make hundreds of thousands of names (labels, user variables). Each lookup still
// finds its one entry in a few steps, in either form and either case, instead of walking a chain
// a thousandth of the table long.
TEST(FName, ManyNamesAreFoundQuickly)
{
	NameTable::NameManager table = {};
	table.InitBuckets();
	const int count = 300000;
	const double start = testsupport::ThreadCpuSeconds();
	for (int i = 0; i < count; ++i)
	{
		ASSERT_EQ(table.FindName(("many" + std::to_string(i)).c_str(), false), NUM_PREDEFINED_NAMES + i);
	}
	for (int pass = 0; pass < 3; ++pass)
	{
		for (int i = 0; i < count; ++i)
		{
			const std::string text = "MANY" + std::to_string(i) + "+";
			ASSERT_EQ(table.FindName(text.c_str(), text.size() - 1, true), NUM_PREDEFINED_NAMES + i);
		}
	}
	const double seconds = testsupport::ThreadCpuSeconds() - start;
	// Walking the chains took several seconds here.
	EXPECT_LT(seconds, testsupport::CpuBudget(1.5));
	EXPECT_EQ(table.FindName("Spawn", true), int(NAME_Spawn));
	EXPECT_EQ(table.FindName("many300000", true), 0);
	EXPECT_EQ(table.FindName("many30000x", 9, true), 30000 + NUM_PREDEFINED_NAMES);
	EXPECT_EQ(table.EntryCount, NUM_PREDEFINED_NAMES + count);
	EXPECT_EQ(table.FindName("more", false), NUM_PREDEFINED_NAMES + count);
	EXPECT_EQ(table.FindName("MORE", true), NUM_PREDEFINED_NAMES + count);
	table.Teardown();
	EXPECT_EQ(table.WideSlots, nullptr);
	EXPECT_EQ(table.WideMask, 0u);
}

TEST(FName, ValidityAndComparisons)
{
	NameTable::Build();
	EXPECT_TRUE(FName(NAME_None).IsValidName());
	EXPECT_TRUE(FName(NAME_Wi_NoAutostartMap).IsValidName());
	EXPECT_FALSE(FName(ENamedName(-1)).IsValidName());
	EXPECT_FALSE(FName(ENamedName(NameTable::Count())).IsValidName());

	FName spawn = NAME_Spawn;
	EXPECT_TRUE(spawn == NAME_Spawn);
	EXPECT_TRUE(spawn != NAME_See);
	EXPECT_TRUE(spawn < NAME_See);
	EXPECT_TRUE(spawn <= NAME_Spawn);
	EXPECT_TRUE(spawn > NAME_Chicken);
	EXPECT_EQ(int(spawn), 127);
	EXPECT_STREQ((const char *)spawn, "Spawn");

	switch (spawn)
	{
	case NAME_Spawn:
		break;
	default:
		ADD_FAILURE() << "switch on a name missed its constant";
	}
}

TEST(FNameNoInit, DefaultConstructionLeavesTheStorage)
{
	// As an actor is made: its storage first holds a copy of the class's default object, then
	// the constructor runs over it.
	const FName defaults = NAME_Pain;
	void *storage = malloc(sizeof(FNameNoInit));
	memcpy(storage, &defaults, sizeof(defaults));
	// The barriers keep the optimiser from treating the storage as dead when the constructor
	// starts (what -fno-lifetime-dse does for a whole build).
	asm volatile("" : : "r"(storage) : "memory");
	FNameNoInit *kept = ::new(storage) FNameNoInit;
	asm volatile("" : : "r"(kept) : "memory");
	EXPECT_EQ(*kept, NAME_Pain);

	FNameNoInit other(*kept);
	EXPECT_EQ(other, NAME_Pain);
	other = NAME_Melee;
	EXPECT_EQ(other, NAME_Melee);
	other = FName("missile");
	EXPECT_EQ(other, NAME_Missile);
	other = "DEATH";
	EXPECT_EQ(other, NAME_Death);
	other = *kept;
	EXPECT_EQ(other, NAME_Pain);
	free(storage);
}
