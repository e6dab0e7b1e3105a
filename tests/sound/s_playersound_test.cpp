// Player sounds: definitions by class and gender, the fall-backs of a lookup, compatibility names,
// duplicates and aliases, the sounds skins define across rebuilds, marking and the listing.

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/skintable.h"
#include "support/sounddefs.h"
#include "support/startedconsole.h"

#include "d_player.h"
#include "gi.h"
#include "s_playersound.h"
#include "s_sndinfo.h"
#include "skins.h"
#include "w_wad.h"

using namespace testsupport;

class PlayerSounds : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
	}
	void TearDown() override
	{
		UnloadSoundDefs();
		gameinfo.gametype = savedgame;
	}
	std::string Load(const std::string &text)
	{
		SoundDefsResult r = LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "DSPLPAIN", "m" }, { "DSFPAIN", "f" },
			{ "DSCPAIN", "c" }, { "DSEMPTY", "" }, { "DSOOF", "o" }, { "SNDINFO", text } });
		EXPECT_EQ(r.error, "") << text;
		return r.printed;
	}
	// The lump name of the sound a lookup gives, "" for none, "-" for a sound without a lump.
	static std::string Lookup(const char *pclass, int gender, const char *ref)
	{
		int id = S_LookupPlayerSound(pclass, gender, ref);
		if (id <= 0) return "";
		if (S_sfx[id].LumpNum < 0) return "-";
		char name[9];
		Wads.GetLumpName(name, S_sfx[id].LumpNum);
		name[8] = 0;
		return name;
	}

	TempDir dir;
	uint32_t savedgame = 0;
};

TEST_F(PlayerSounds, ReferenceNamesGetReserveNumbersAndHiddenEntries)
{
	Load("$playersound player male *pain dsplpain\n$playersound player female *pain dsfpain\n$playersound player male *grunt dsoof\n");
	EXPECT_EQ(NumPlayerReserves, 2);
	int pain = S_FindSound("*pain");
	ASSERT_NE(pain, 0);
	EXPECT_TRUE(S_sfx[pain].IsPlayerReserved);
	EXPECT_EQ(S_sfx[pain].Link, 0u);
	EXPECT_EQ(S_sfx[S_FindSound("*grunt")].Link, 1u);
	// The hidden entry: class, gender digit and reference name between double quotes.
	int hidden = S_FindSound("player\"1\"*pain");
	ASSERT_NE(hidden, 0);
	EXPECT_EQ(S_sfx[hidden].LumpNum, Wads.CheckNumForName("DSFPAIN"));
	EXPECT_EQ(S_LookupPlayerSound("player", 1, "*pain"), hidden);
	// A sound that is no reference comes back unchanged.
	EXPECT_EQ(S_LookupPlayerSound("player", 1, FSoundID(hidden)), hidden);
}

// Each row: SNDINFO text, then a class, a gender, a reference and the lump the lookup must give.
struct FallbackCase { const char *text; const char *pclass; int gender; const char *ref; const char *lump; };
static const FallbackCase fallbackCases[] = {
	// Defined only for the default class and male: every class and gender gets it.
	{ "$playersound player male *pain dsplpain\n", "player", 2, "*pain", "DSPLPAIN" },
	{ "$playersound player male *pain dsplpain\n", "cleric", 1, "*pain", "DSPLPAIN" },
	// A class with only a female list uses it for a male request...
	{ "$playersound player male *pain dsplpain\n$playersound cleric female *pain dscpain\n", "cleric", 0, "*pain", "DSCPAIN" },
	// ...and when the sound there is unavailable goes to the default class with the female gender.
	{ "$playersound player female *pain dsfpain\n$playersound player male *pain dsplpain\n"
		"$playersound cleric female *grunt dscpain\n$playersound cleric female *pain nolump\n", "cleric", 0, "*pain", "DSFPAIN" },
	// A female request that is unavailable is tried as male in the same class first.
	{ "$playersound player male *pain dsplpain\n$playersound cleric male *pain dscpain\n"
		"$playersound cleric female *pain nolump\n", "cleric", 1, "*pain", "DSCPAIN" },
	// A class name that differs only in case is the same class.
	{ "$playersound player male *pain dsplpain\n$playersound Cleric male *pain dscpain\n", "CLERIC", 0, "*pain", "DSCPAIN" },
	// An unknown class is the default class.
	{ "$playersound player male *pain dsplpain\n$playersound cleric male *pain dscpain\n", "nobody", 0, "*pain", "DSPLPAIN" },
	// dsempty stays silent for the class rather than falling back.
	{ "$playersound player male *pain dsplpain\n$playersound cleric male *pain dsempty\n", "cleric", 0, "*pain", "DSEMPTY" },
	// Absent in the default class too: the default class's entry, which has no lump.
	{ "$playersound player male *pain dsplpain\n$playersound player male *grunt nolump\n", "cleric", 0, "*grunt", "-" },
	// Not mapped anywhere: nothing.
	{ "$playersound player male *pain dsplpain\n$playersound cleric male *grunt dscpain\n", "player", 0, "*grunt", "" },
};

TEST_F(PlayerSounds, LookupsFallBackByGenderThenClass)
{
	for (const FallbackCase &c : fallbackCases)
	{
		Load(c.text);
		EXPECT_EQ(Lookup(c.pclass, c.gender, c.ref), c.lump) << c.text << c.pclass << " " << c.gender;
		UnloadSoundDefs();
	}
}

TEST_F(PlayerSounds, DefaultClassIsTheFirstDefinedAndSurvivesSorting)
{
	Load("$playersound zorro male *pain dsplpain\n$playersound alpha male *pain dscpain\n");
	ASSERT_TRUE(PlayerClassesIsSorted);
	EXPECT_STREQ(PlayerClassLookups[DefPlayerClass].Name.GetChars(), "zorro");
	EXPECT_STREQ(PlayerClassLookups[0].Name.GetChars(), "alpha");
	EXPECT_EQ(Lookup("nobody", 0, "*pain"), "DSPLPAIN");
}

TEST_F(PlayerSounds, ClassLookupBeforeAndAfterSorting)
{
	Load("$playersound x male *pain dsplpain\n");
	int pain = S_FindSound("*pain");
	S_ClearPlayerSoundData();
	const char *names[] = { "mage", "Fighter", "cleric", "player" };
	for (const char *n : names)
	{
		S_AddPlayerSoundExisting(n, 0, pain, 0);
	}
	ASSERT_FALSE(PlayerClassesIsSorted);
	std::string before[4];
	for (int i = 0; i < 4; ++i)
	{
		int c = S_FindPlayerClass(names[i]);
		ASSERT_GE(c, 0);
		before[i] = PlayerClassLookups[c].Name.GetChars();
	}
	S_ShrinkPlayerSoundLists();
	ASSERT_TRUE(PlayerClassesIsSorted);
	for (int i = 0; i < 4; ++i)
	{
		int c = S_FindPlayerClass(names[i]);
		ASSERT_GE(c, 0);
		EXPECT_EQ(before[i], PlayerClassLookups[c].Name.GetChars());
		FString upper = names[i];
		upper.ToUpper();
		EXPECT_GE(S_FindPlayerClass(upper.GetChars()), 0);
	}
	EXPECT_EQ(S_FindPlayerClass("nobody"), -1);
	EXPECT_STREQ(PlayerClassLookups[DefPlayerClass].Name.GetChars(), "mage");
}

// The lists are numbered in 16 bits; once they are used up a new class and gender is left out
// rather than given a wrapped number, which would write into the first class's list.
TEST_F(PlayerSounds, UsedUpListNumbersLeaveNewListsOut)
{
	Load("$playersound player male *pain dsplpain\n$playersound cleric male *pain dscpain\n");
	int pain = S_FindSound("*pain");
	int cleric = S_FindSound("cleric\"0\"*pain");
	while (::PlayerSounds.Size() < 0xffff)
	{
		::PlayerSounds.Push(FPlayerSoundHashTable());
	}
	const unsigned reserve = S_sfx[pain].Link;
	std::vector<int> before;
	for (unsigned i = 0; i < ::PlayerSounds.Size(); ++i)
	{
		before.push_back(::PlayerSounds[i].LookupSound(reserve));
	}
	std::string out = CaptureConsole([&] {
		S_AddPlayerSoundExisting("mage", 0, pain, cleric);
		S_AddPlayerSoundExisting("mage", 1, pain, cleric);
		S_AddPlayerSoundExisting("mage", 1, pain, cleric);
	});
	EXPECT_NE(out.find("Too many player sound lists"), std::string::npos) << out;
	EXPECT_EQ(::PlayerSounds.Size(), 0xffffu);
	for (unsigned i = 0; i < before.size(); ++i)
	{
		ASSERT_EQ(::PlayerSounds[i].LookupSound(reserve), before[i]) << "list " << i;
	}
	S_ShrinkPlayerSoundLists();
	EXPECT_EQ(Lookup("player", 0, "*pain"), "DSPLPAIN");
	EXPECT_EQ(Lookup("mage", 1, "*pain"), "DSPLPAIN");
}

TEST_F(PlayerSounds, DuplicatesCompatibilityNamesAndAliases)
{
	Load("$playercompat player male *pain early/pain\n"
		"$playersound player male *pain dsplpain\n"
		"$playersounddup player male *death *pain\n"
		"$playercompat player male *pain late/pain\n"
		"plain dsoof\n"
		"$playeralias player male *grunt plain\n"
		"$playeralias player male *land later/defined\n"
		"later/defined dscpain\n");
	// A compatibility name keeps what the reference gave when it was defined.
	EXPECT_EQ(S_sfx[S_FindSound("early/pain")].Link, 0u);
	EXPECT_TRUE(S_sfx[S_FindSound("early/pain")].IsPlayerCompat);
	EXPECT_EQ(S_sfx[S_FindSound("late/pain")].Link, unsigned(S_FindSound("player\"0\"*pain")));
	EXPECT_EQ(Lookup("player", 0, "*death"), "DSPLPAIN");
	EXPECT_EQ(S_LookupPlayerSound("player", 0, "*grunt"), S_FindSound("plain"));
	EXPECT_EQ(Lookup("player", 0, "*land"), "DSCPAIN");
}

TEST_F(PlayerSounds, SkinSoundsSurviveARedefinePassOnly)
{
	Load("$playersound player male *pain dsplpain\n$playersound player male *grunt dsoof\n");
	int pain = S_FindSoundNoHash("*pain");
	int grunt = S_FindSoundNoHash("*grunt");
	int skinsound = S_AddPlayerSound("myskin", 1, pain, Wads.CheckNumForName("DSCPAIN"), true);
	S_AddPlayerSoundExisting("myskin", 1, grunt, skinsound, true);
	S_HashSounds();
	S_ShrinkPlayerSoundLists();
	EXPECT_EQ(Lookup("myskin", 1, "*pain"), "DSCPAIN");
	ASSERT_EQ(SavedPlayerSounds.Size(), 2u);

	ASSERT_EQ(ReloadSoundDefs(true).error, "");
	EXPECT_EQ(Lookup("myskin", 1, "*pain"), "DSCPAIN");
	EXPECT_EQ(Lookup("myskin", 1, "*grunt"), "DSCPAIN");
	EXPECT_EQ(SavedPlayerSounds.Size(), 2u);

	ASSERT_EQ(ReloadSoundDefs(false).error, "");
	EXPECT_EQ(SavedPlayerSounds.Size(), 0u);
	EXPECT_EQ(Lookup("myskin", 1, "*pain"), "DSPLPAIN");
}

TEST_F(PlayerSounds, SkinnedSoundWithoutAnActorUsesTheGamesBaseClass)
{
	Load("$playersound player male *pain dsplpain\n$playersound fighter male *pain dscpain\n"
		"$playersound player male *death-fire dsoof\n$playersound player male *death dsfpain\n");
	int pain = S_FindSound("*pain");
	EXPECT_EQ(S_FindSkinnedSound(nullptr, FSoundID(pain)), S_FindSound("player\"0\"*pain"));
	EXPECT_EQ(S_FindSkinnedSound(nullptr, FName("*pain")), S_FindSound("player\"0\"*pain"));
	gameinfo.gametype = GAME_Sorvu;
	EXPECT_EQ(S_FindSkinnedSound(nullptr, FSoundID(pain)), S_FindSound("fighter\"0\"*pain"));
	gameinfo.gametype = GAME_Tolm;
	EXPECT_EQ(S_FindSkinnedSoundEx(nullptr, "*death", "fire"), S_FindSound("player\"0\"*death-fire"));
	EXPECT_EQ(S_FindSkinnedSoundEx(nullptr, "*death", "ice"), S_FindSound("player\"0\"*death"));
}

TEST_F(PlayerSounds, MarkingUsesTheDefaultClassForUnknownNames)
{
	Load("$playersound player male *pain dsplpain\n$playersound player female *pain dsfpain\n"
		"$playersound cleric male *pain dscpain\n");
	S_MarkPlayerSounds("nobody");
	EXPECT_TRUE(S_sfx[S_FindSound("player\"0\"*pain")].IsUsed);
	EXPECT_TRUE(S_sfx[S_FindSound("player\"1\"*pain")].IsUsed);
	EXPECT_FALSE(S_sfx[S_FindSound("cleric\"0\"*pain")].IsUsed);
}

TEST_F(PlayerSounds, ListingShowsEveryClassAndGender)
{
	Load("$playersound player male *pain dsplpain\n$playersound player other *grunt dsoof\n");
	ScopedStartedConsole console;
	std::string text = RunConsole("playersounds");
	EXPECT_EQ(text,
		"\nplayer, male:\n"
		" *pain           player\"0\"*pain\n"
		" *grunt          { no sound }\n"
		"\nplayer, other:\n"
		" *pain           { no sound }\n"
		" *grunt          player\"2\"*grunt\n");
}

// A player body plays its sound class's sounds for its player's gender; a body without a player
// counts as male.
TEST(PlayerSoundsOfBodies, FollowTheSoundClassAndThePlayersGender)
{
	PlayerRoom room(ResourcesPath());
	ASSERT_TRUE(room.ok) << room.error;
	APlayerPawn *body = room.Body(0, 0, 0);
	ASSERT_NE(body, nullptr);
	ASSERT_EQ(body->GetSoundClass(), FName("player"));

	S_ClearSoundData();
	S_AddSoundLump("{ no sound }", -1);
	SoundDefsResult r = AddSoundDefsText("$playersound player male *pain dsmale\n$playersound player female *pain dsfemale\n"
		"$playersound cleric male *pain dscleric\n");
	ASSERT_EQ(r.error, "");
	// No lump of these names is loaded; give the entries one so that none falls back.
	for (unsigned i = 1; i < S_sfx.Size(); ++i) S_sfx[i].LumpNum = 0;

	int pain = S_FindSound("*pain");
	int savedgender = body->player->userinfo.Gender;
	body->player->userinfo.Gender = 1;
	EXPECT_EQ(S_FindSkinnedSound(body, FSoundID(pain)), S_FindSound("player\"1\"*pain"));
	body->player->userinfo.Gender = 0;
	EXPECT_EQ(S_FindSkinnedSound(body, FSoundID(pain)), S_FindSound("player\"0\"*pain"));
	body->player->userinfo.Gender = savedgender;
	EXPECT_TRUE(S_AreSoundsEquivalent(body, pain, S_FindSound("player\"0\"*pain")));
	EXPECT_FALSE(S_AreSoundsEquivalent(body, pain, S_FindSound("cleric\"0\"*pain")));

	// Precaching the level marks the sounds of the body's class, in every gender.
	body->MarkPrecacheSounds();
	EXPECT_TRUE(S_sfx[S_FindSound("player\"0\"*pain")].IsUsed);
	EXPECT_TRUE(S_sfx[S_FindSound("player\"1\"*pain")].IsUsed);
	EXPECT_FALSE(S_sfx[S_FindSound("cleric\"0\"*pain")].IsUsed);
	S_ClearSoundData();
}

// A skin of its own (past the classes' skins) gives a body, to play and to precache, the sounds the
// skin loader filed under the skin's name; the class's own skin, a number past the table and a body
// that refuses skins keep the class's sounds.
TEST(PlayerSoundsOfBodies, ASkinOfItsOwnBringsItsSounds)
{
	PlayerRoom room(ResourcesPath());
	ASSERT_TRUE(room.ok) << room.error;
	APlayerPawn *body = room.Body(0, 0, 0);
	ASSERT_NE(body, nullptr);
	// One class, so skin 0 is the class's own and skin 1 a skin of its own.
	ASSERT_EQ(PlayerClasses.Size(), 0u);
	FPlayerClass pclass;
	pclass.Type = body->GetClass();
	PlayerClasses.Push(pclass);
	MakeSkinTable(0, 0);

	S_ClearSoundData();
	S_AddSoundLump("{ no sound }", -1);
	SoundDefsResult r = AddSoundDefsText("$playersound player male *pain dsmale\n$playersound other male *pain dsother\n");
	ASSERT_EQ(r.error, "");
	for (unsigned i = 1; i < S_sfx.Size(); ++i) S_sfx[i].LumpNum = 0;
	int pain = S_FindSound("*pain");

	struct SkinCase { int skin; bool noskin; const char *soundclass; const char *heard; };
	const SkinCase cases[] = {
		{ 1, false, "Other", "other\"0\"*pain" },
		{ 0, false, "player", "player\"0\"*pain" },
		{ 2, false, "player", "player\"0\"*pain" },
		{ 1, true, "player", "player\"0\"*pain" },
	};
	int savedskin = body->player->userinfo.GetSkin();
	for (const SkinCase &c : cases)
	{
		body->player->userinfo.SkinNumChanged(c.skin);
		body->flags4 = c.noskin ? (body->flags4 | MF4_NOSKIN) : (body->flags4 & ~MF4_NOSKIN);
		EXPECT_STREQ(body->GetSoundClass().GetChars(), c.soundclass) << c.skin << " " << c.noskin;
		EXPECT_EQ(S_FindSkinnedSound(body, FSoundID(pain)), S_FindSound(c.heard)) << c.skin << " " << c.noskin;
		// Precaching the level loads what the body will play.
		for (unsigned i = 0; i < S_sfx.Size(); ++i) S_sfx[i].IsUsed = false;
		body->MarkPrecacheSounds();
		EXPECT_TRUE(S_sfx[S_FindSound(c.heard)].IsUsed) << c.skin << " " << c.noskin;
	}
	body->flags4 &= ~MF4_NOSKIN;
	body->player->userinfo.SkinNumChanged(savedskin);
	ClearSkinTable();
	PlayerClasses.Clear();
	S_ClearSoundData();
}
