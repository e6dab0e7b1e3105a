// The sound table: the name hash and its chains, lookups, redefinitions, random picks, lengths and
// equivalence (also over cycles), sound ids and the two listings.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/sounddefs.h"
#include "support/startedconsole.h"

#include "c_dispatch.h"
#include "engineerrors.h"
#include "gi.h"
#include "m_random.h"
#include "s_playersound.h"
#include "s_sndinfo.h"
#include "w_wad.h"

using namespace testsupport;

// Loads short SNDINFO texts into the global sound table and checks what lookups, random picks,
// lengths, archives and listings make of them. Load builds an archive of three small lumps plus
// the test's text, and the loader fills S_sfx and S_rnd, which the tests read and sometimes alter
// by hand. A test calls Load first, or UnloadSoundDefs for an empty table. TearDown clears the
// length callback and unloads the table, so nothing carries over.
class SoundTable : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
	}
	void TearDown() override
	{
		S_SampleLength = nullptr;
		UnloadSoundDefs();
		gameinfo.gametype = savedgame;
	}
	void Load(const std::string &text)
	{
		SoundDefsResult r = LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "DSSHORT", "s" }, { "DSLONG", "l" },
			{ "DSEMPTY", "" }, { "SNDINFO", text } });
		// A failure here returns from Load only; the calling test carries on with whatever table
		// there is.
		ASSERT_EQ(r.error, "") << text;
	}

	TempDir dir;
	uint32_t savedgame = 0;
};

TEST_F(SoundTable, LookupsOnAnEmptyTableGiveNoSound)
{
	UnloadSoundDefs();
	EXPECT_EQ(S_FindSound("anything"), 0);
	EXPECT_EQ(S_FindSound(nullptr), 0);
	EXPECT_EQ(S_FindSoundNoHash("anything"), 0);
	EXPECT_EQ(S_FindSoundByLump(3), 0);
	EXPECT_EQ(int(FSoundID("anything")), 0);
}

TEST_F(SoundTable, NamesInOneBucketAreAllFoundLaterFirst)
{
	// Find two names that share a bucket of a table of this size.
	std::string text = "a dsshort\n";
	// A bucket is the key modulo the table size, here 66, so a different entry count would move
	// the names to other buckets. The size is therefore asserted after loading.
	const unsigned size = 2 + 64;	// entry 0, "a" and 64 more
	std::map<unsigned, std::string> buckets;
	std::string first, second;
	for (int i = 0; i < 64; ++i)
	{
		std::string name = "snd/" + std::to_string(i);
		text += name + " dslong\n";
		unsigned b = MakeKey(name.c_str()) % size;
		// Taken once, at the first collision; the loop still runs on, because all 64 names are
		// needed to reach the size assumed above.
		if (second.empty() && buckets.count(b) != 0)
		{
			first = buckets[b];
			second = name;
		}
		buckets[b] = name;
	}
	// 64 names in 66 buckets need not collide, so this has to be checked.
	ASSERT_FALSE(second.empty());
	Load(text);
	ASSERT_EQ(S_sfx.Size(), size);
	int f = S_FindSound(first.c_str()), s = S_FindSound(second.c_str());
	EXPECT_EQ(S_sfx[f].Name.GetChars(), first);
	EXPECT_EQ(S_sfx[s].Name.GetChars(), second);
	// The later one heads the chain.
	unsigned b = MakeKey(first.c_str()) % size;
	// HashHead of entry b belongs to bucket b, not to the sound stored at b. HashNext leads on
	// from there and 0 ends the chain.
	unsigned i = S_sfx[b].HashHead;
	while (i != 0 && int(i) != f && int(i) != s) i = S_sfx[i].HashNext;
	EXPECT_EQ(int(i), s);
	FString upper = second.c_str();
	upper.ToUpper();
	EXPECT_EQ(S_FindSound(upper.GetChars()), s);
	// All 64 names use DSLONG, and the lookup by lump answers with the first of them in the table.
	EXPECT_EQ(S_FindSoundByLump(Wads.CheckNumForName("DSLONG")), S_FindSound("snd/0"));
	EXPECT_EQ(S_FindSoundByLump(-1), 0);
}

TEST_F(SoundTable, SoundIdsConvertAndMark)
{
	Load("a dsshort\n");
	FSoundID none;
	EXPECT_EQ(int(none), 0);
	EXPECT_EQ(static_cast<const char *>(none), nullptr);
	FSoundID a("A");
	// The id was made from "A", yet the name read back is the table's own spelling.
	EXPECT_STREQ(static_cast<const char *>(a), "a");
	FSoundID b;
	b = FString("a");
	EXPECT_EQ(a, b);
	a.MarkUsed();
	EXPECT_TRUE(S_sfx[int(a)].IsUsed);
	FSoundIDNoInit c;
	c = "a";
	EXPECT_EQ(int(c), int(a));
	EXPECT_EQ(static_cast<const char *>(FSoundID(100000)), nullptr);
}

// In an archive a sound id is its name in the archive's name table (no name for sound 0), read
// back by looking the name up, so ids survive a changed table.
TEST_F(SoundTable, SoundIdsTravelInArchivesAsNames)
{
	Load("a dsshort\nb dslong\n");
	Bytes ids = Store([](FArchive &arc) {
		FSoundID a("a"), none, again("A"), b("b");
		arc << a << none << again << b;
	});
	Bytes names = Store([](FArchive &arc) {
		arc.WriteName("a");
		arc.WriteName(nullptr);
		arc.WriteName("a");
		arc.WriteName("b");
	});
	// "A" and "a" are the same entry, so both are written as "a" and the two archives match byte
	// for byte.
	EXPECT_EQ(ids, names);

	Bytes stored = Store([](FArchive &arc) {
		arc.WriteName("B");
		arc.WriteName("gone");
		arc.WriteName(nullptr);
		arc.WriteName("B");
	});
	// Qualified because the fixture's own Load hides the archive helper inside a test body.
	testsupport::Load(stored, [](FArchive &arc) {
		// Two ids start out as "a" to show that reading really sets them to 0 and does not just
		// leave them alone.
		FSoundID b, gone("a"), none("a"), again;
		arc << b << gone << none << again;
		EXPECT_EQ(int(b), S_FindSound("b"));
		EXPECT_NE(int(b), 0);
		EXPECT_EQ(int(gone), 0) << "a name the table no longer holds";
		EXPECT_EQ(int(none), 0);
		EXPECT_EQ(int(again), int(b));
	});
}

TEST_F(SoundTable, RandomPicksStayInTheList)
{
	Load("a dsshort\nb dslong\n$random r { a b }\n");
	// Resets the generators, so the picks do not depend on how many numbers earlier tests drew.
	FRandom::StaticClearRandom();
	int r = S_FindSound("r");
	bool seen[2] = {};
	for (int i = 0; i < 64; ++i)
	{
		int pick = S_PickReplacement(r);
		ASSERT_TRUE(pick == S_FindSound("a") || pick == S_FindSound("b"));
		// The comparison serves as the index: 0 for "a", 1 for "b".
		seen[pick == S_FindSound("b")] = true;
	}
	EXPECT_TRUE(seen[0] && seen[1]);
	EXPECT_EQ(S_PickReplacement(S_FindSound("a")), S_FindSound("a"));
	// A redefined head picks itself; its list is empty.
	ASSERT_EQ(AddSoundDefsText("r dsshort\n").error, "");
	EXPECT_EQ(S_PickReplacement(r), r);
}

// Stands in for the sound output's length query and goes by lump, so names sharing a lump share a
// length.
static unsigned FakeLength(sfxinfo_t *sfx)
{
	if (sfx->LumpNum == Wads.CheckNumForName("DSSHORT")) return 500;
	if (sfx->LumpNum == Wads.CheckNumForName("DSLONG")) return 1200;
	return 0;
}

TEST_F(SoundTable, LengthsFollowLinksAndTakeTheLongestMember)
{
	Load("a dsshort\nb dslong\n$random r { a b }\n$alias al b\n$playersound player male *pain dsshort\n");
	S_SampleLength = FakeLength;
	// The list holds 500 and 1200, and the longest counts, not a random pick.
	EXPECT_EQ(S_GetMSLength(FSoundID(S_FindSound("r"))), 1200u);
	EXPECT_EQ(S_GetMSLength(FSoundID(S_FindSound("al"))), 1200u);
	EXPECT_EQ(S_GetMSLength(FSoundID(S_FindSound("a"))), 500u);
	EXPECT_EQ(S_GetMSLength(FSoundID(S_FindSound("*pain"))), 500u);
	EXPECT_EQ(S_GetMSLength(FSoundID(-1)), 0u);
	// Size() is one past the last entry, the first id out of range at the upper end.
	EXPECT_EQ(S_GetMSLength(FSoundID(int(S_sfx.Size()))), 0u);
	S_SampleLength = nullptr;
	EXPECT_EQ(S_GetMSLength(FSoundID(S_FindSound("a"))), 0u);
}

TEST_F(SoundTable, LengthAndEquivalenceEndOnCycles)
{
	// Definitions refuse cycles; a table changed by hand still must not hang these queries.
	Load("a dsshort\nb dslong\n$random r { a b }\n$random q { a b }\n$alias x a\n$alias y x\n");
	S_SampleLength = FakeLength;
	int r = S_FindSound("r"), q = S_FindSound("q"), x = S_FindSound("x"), y = S_FindSound("y");
	EXPECT_TRUE(S_AreSoundsEquivalent(nullptr, x, S_FindSound("a")));
	EXPECT_TRUE(S_AreSoundsEquivalent(nullptr, "y", "a"));
	// Both lists hold the same members, but two random sounds are not equivalent for that.
	EXPECT_FALSE(S_AreSoundsEquivalent(nullptr, r, q));
	EXPECT_FALSE(S_AreSoundsEquivalent(nullptr, x, 0));
	EXPECT_TRUE(S_AreSoundsEquivalent(nullptr, 0, 0));

	// For a random sound Link is an index into S_rnd. The lists become r = { q, b } and q = { r, b
	// }, so the length of r still finds 1200 through b.
	S_rnd[S_sfx[r].Link].Sounds[0] = WORD(q);
	S_rnd[S_sfx[q].Link].Sounds[0] = WORD(r);
	// For an alias Link is an index into S_sfx, and x and y now point at each other.
	S_sfx[x].Link = unsigned(y);
	S_sfx[y].Link = unsigned(x);
	EXPECT_EQ(S_GetMSLength(FSoundID(r)), 1200u);
	// The answer is left open on purpose; the call only has to return.
	S_AreSoundsEquivalent(nullptr, x, S_FindSound("a"));
	EXPECT_FALSE(S_AreSoundsEquivalent(nullptr, r, q));
}

TEST_F(SoundTable, ReservedPlayerSoundsCannotBeRedefinedOutsideAScript)
{
	Load("$playersound player male *pain dsshort\n");
	try
	{
		S_AddSound("*pain", "DSLONG");
		FAIL() << "no error";
	}
	catch (CRecoverableError &e)
	{
		EXPECT_STREQ(e.GetMessage(), "Sounds that are reserved for players cannot be reassigned");
	}
}

TEST_F(SoundTable, ListingsShowEveryKindOfEntry)
{
	Load("a dsshort\nb dslong\n$random r { a b }\n$alias al b\n$playersound player male *pain dsshort\nmissing nolump\n");
	ScopedStartedConsole console;
	std::string list = RunConsole("soundlist");
	// Numbers follow the order of definition after entry 0. The $playersound line makes two
	// entries, 5 for the reserved name and 6 for the player's own sound, which puts "missing" at
	// 7.
	EXPECT_EQ(list,
		"  0. { no sound } (DSEMPTY)\n"
		"  1. a (DSSHORT)\n"
		"  2. b (DSLONG)\n"
		"  3. r -> #0 { a  b }\n"
		"  4. al -> b\n"
		"  5. *pain <<player sound 0>>\n"
		"  6. player\"0\"*pain (DSSHORT)\n"
		"  7. missing **not present**\n");
	// Only the alias is listed; the random sound and the player sound are not.
	EXPECT_EQ(RunConsole("soundlinks"), "al -> b\n");
}

TEST_F(SoundTable, NamesListedOutsideAPassAreFound)
{
	UnloadSoundDefs();
	int id = S_AddSoundName("world/splash");
	// Entry 0 is kept for no sound, so the first name added gets 1.
	EXPECT_EQ(id, 1);
	EXPECT_EQ(S_AddSoundName("WORLD/SPLASH"), 1);
	EXPECT_EQ(S_FindSound("world/splash"), 1);
	EXPECT_EQ(S_AddSoundName(""), 0);
}
