// Switches and buttons: the texture flip on a successful use, the animation and return of buttons,
// their sounds, exit switches, the shootable dummy switch, breaking glass, the reach test and the
// savegame record.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/soundlevel.h"
#include "support/texturefixture.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_spec.h"
#include "p_switch.h"
#include "p_setup.h"
#include "p_tags.h"
#include "p_use.h"
#include "r_defs.h"
#include "r_state.h"
#include "textures.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

// The wall pictures of the switches: SWOFF turns into SWON and back; SWANIM shows SWA1 then SWA2;
// SWEXIT turns into SWEXON; SWZERO shows SWZ1 then SWZ2, each for no time.
std::vector<ArchiveEntry> SwitchLumps()
{
	std::vector<ArchiveEntry> lumps;
	lumps.push_back({ "P1", BuildPatch(2, 2, 0, 0, { { { 0, "ab" } }, { { 0, "cd" } } }) });
	lumps.push_back({ "PNAMES", BuildPNames({ "P1" }) });
	std::vector<TextureRecord> records = { { "NOTEX", 2, 2, { { 0, 0, 0 } } } };
	for (const char *name : { "WALL0", "SWOFF", "SWON", "SWANIM", "SWA1", "SWA2", "SWEXIT", "SWEXON", "SWZERO",
		"SWZ1", "SWZ2" })
	{
		records.push_back({ name, 2, 2, { { 0, 0, 0 } } });
	}
	lumps.push_back({ "TEXTURE1", BuildTextureLump(records) });
	lumps.push_back({ "ANIMDEFS",
		"switch SWOFF on pic SWON tics 0 off pic SWOFF tics 0\n"
		"switch SWANIM on pic SWA1 tics 5 pic SWA2 tics 5 off pic SWANIM tics 0\n"
		"switch SWEXIT on pic SWEXON tics 0 off pic SWEXIT tics 0\n"
		"switch SWZERO on pic SWZ1 tics 0 pic SWZ2 tics 0 off pic SWZERO tics 0\n" });
	return lumps;
}

// A special that succeeds as its first argument says.
int TestSpecial(line_t *, AActor *, bool, int succeeds, int, int, int, int)
{
	return succeeds;
}

class SwitchTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			std::string("actor Walker { radius 16 height 56 health 100 +SOLID +SHOOTABLE }\n") + ExtraDefinitions() });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
		SetTestPalette();
		// The map's lumps are closed before the pictures' archive replaces the lump directory.
		delete room->level->map;
		room->level->map = nullptr;
		MountWads(dir, { BuildWad(SwitchLumps()) });
		TexMan.Init();
		ASSERT_NE(TexMan.FindSwitch(Id("SWOFF")), nullptr);
		savedSpecial = LineSpecials[250];
		LineSpecials[250] = TestSpecial;
		// The west room's west wall is the switch.
		wall = &lines[0];
		ASSERT_EQ(wall->backsector, nullptr);
		wall->sidedef[0]->SetTexture(side_t::mid, Id("SWOFF"));
		wall->activation = SPAC_Use;
		wall->special = 250;
		wall->args[0] = 1;
		user = room->Place("Walker", 60, 128);
		user->player = &players[0];
		level.flags2 = 0;
	}
	void TearDown() override
	{
		LineSpecials[250] = savedSpecial;
		user->player = nullptr;
		level.flags2 = 0;
		DThinker::DestroyAllThinkers();
		room.reset();
		TexMan.DeleteAll();
	}
	// More actors for a test's own fixture.
	virtual const char *ExtraDefinitions() const { return ""; }
	FTextureID Id(const char *name) { return TexMan.CheckForTexture(name, TEXUSE_Wall, 0); }
	FTextureID Mid() { return wall->sidedef[0]->GetTexture(side_t::mid); }
	static int Buttons()
	{
		int n = 0;
		TThinkerIterator<DActiveButton> it;
		while (it.Next() != nullptr) n++;
		return n;
	}
	static void Tics(int n)
	{
		for (int i = 0; i < n; ++i) DThinker::RunThinkers();
	}

	TempDir dir;
	std::unique_ptr<PlayLevel> room;
	lnSpecFunc savedSpecial = nullptr;
	line_t *wall = nullptr;
	AActor *user = nullptr;
};

TEST_F(SwitchTest, AOnceOnlySwitchFlipsAndStays)
{
	EXPECT_TRUE(P_ActivateLine(wall, user, 0, SPAC_Use));
	EXPECT_EQ(Mid(), Id("SWON"));
	EXPECT_EQ(wall->special, 0);
	EXPECT_EQ(Buttons(), 0);	// one frame, not to come back: nothing to animate
	Tics(100);
	EXPECT_EQ(Mid(), Id("SWON"));
}

TEST_F(SwitchTest, ARepeatableButtonComesBackAfterItsWait)
{
	wall->flags |= ML_REPEAT_SPECIAL;
	EXPECT_TRUE(P_ActivateLine(wall, user, 0, SPAC_Use));
	EXPECT_EQ(Mid(), Id("SWON"));
	EXPECT_EQ(wall->special, 250);
	EXPECT_EQ(Buttons(), 1);
	Tics(34);
	EXPECT_EQ(Mid(), Id("SWON"));
	Tics(1);
	EXPECT_EQ(Mid(), Id("SWOFF"));
	EXPECT_EQ(Buttons(), 0);
}

TEST_F(SwitchTest, PressingARunningButtonAdvancesItInsteadOfStartingAnother)
{
	wall->flags |= ML_REPEAT_SPECIAL;
	EXPECT_TRUE(P_ChangeSwitchTexture(wall->sidedef[0], 1, 250));
	Tics(3);
	// The wall now shows SWON, which is no switch; the running button is found by its side.
	wall->sidedef[0]->SetTexture(side_t::mid, Id("SWOFF"));
	EXPECT_TRUE(P_ChangeSwitchTexture(wall->sidedef[0], 1, 250));
	EXPECT_EQ(Buttons(), 1);
	Tics(1);
	EXPECT_EQ(Mid(), Id("SWOFF"));
	EXPECT_EQ(Buttons(), 0);
}

TEST_F(SwitchTest, AnAnimatedSwitchShowsItsFramesInTurn)
{
	wall->sidedef[0]->SetTexture(side_t::mid, Id("SWANIM"));
	EXPECT_TRUE(P_ActivateLine(wall, user, 0, SPAC_Use));
	EXPECT_EQ(Mid(), Id("SWA1"));
	EXPECT_EQ(Buttons(), 1);
	Tics(4);
	EXPECT_EQ(Mid(), Id("SWA1"));
	Tics(1);
	EXPECT_EQ(Mid(), Id("SWA2"));
	EXPECT_EQ(Buttons(), 0);
}

// Frames of no time each last one tic, on a once-only switch and on a repeatable one, which then
// waits on its last frame and comes back.
TEST_F(SwitchTest, FramesOfNoTimeMoveOnAtTheNextTic)
{
	struct Step { int tics; const char *shown; int buttons; };
	struct Case { const char *what; bool repeatable; std::vector<Step> steps; };
	const Case cases[] = {
		{ "once only", false, { { 0, "SWZ1", 1 }, { 1, "SWZ2", 0 }, { 100, "SWZ2", 0 } } },
		{ "repeatable", true, { { 0, "SWZ1", 1 }, { 1, "SWZ2", 1 }, { 34, "SWZ2", 1 }, { 1, "SWZERO", 0 } } },
	};
	for (const Case &c : cases)
	{
		wall->sidedef[0]->SetTexture(side_t::mid, Id("SWZERO"));
		wall->special = 250;
		if (c.repeatable) wall->flags |= ML_REPEAT_SPECIAL;
		else wall->flags &= ~ML_REPEAT_SPECIAL;
		EXPECT_TRUE(P_ActivateLine(wall, user, 0, SPAC_Use)) << c.what;
		int tic = 0;
		for (const Step &step : c.steps)
		{
			Tics(step.tics);
			tic += step.tics;
			EXPECT_EQ(Mid(), Id(step.shown)) << c.what << " at tic " << tic;
			EXPECT_EQ(Buttons(), step.buttons) << c.what << " at tic " << tic;
		}
	}
}

TEST_F(SwitchTest, AReturningButtonWithoutAPairStaysPressed)
{
	FSwitchDef *lone = FSwitchDef::Make(1);
	lone->FrameCount = 1;
	lone->Pair = nullptr;
	lone->Frames[0].Picture = Id("SWON");
	side_t *side = wall->sidedef[0];
	EXPECT_TRUE(P_StartButton(side, side_t::mid, lone, 0, 0, true));
	side->SetTexture(side_t::mid, Id("SWON"));
	EXPECT_FALSE(P_StartButton(side, side_t::mid, lone, 0, 0, true));	// already running
	Tics(35);
	EXPECT_EQ(Buttons(), 0);
	EXPECT_EQ(Mid(), Id("SWON"));
	FSwitchDef::Free(lone);
}

TEST_F(SwitchTest, BrokenGlassFlipsItselfAndReportsNothing)
{
	wall->special = GlassBreak;
	wall->args[0] = 0;		// with pieces
	wall->activation = SPAC_Impact;
	wall->flags |= ML_BLOCKING;
	EXPECT_TRUE(P_ActivateLine(wall, user, 0, SPAC_Impact));
	EXPECT_EQ(Mid(), Id("SWON"));
	EXPECT_EQ(wall->special, 0);
	EXPECT_FALSE(wall->flags & ML_BLOCKING);
	// Seven pieces fly out, each one of the three shapes, and fade away where they land.
	auto pieces = []()
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		for (AActor *mo; (mo = it.Next()) != nullptr;)
		{
			if (mo->GetClass()->TypeName == FName("GlassJunk")) found.push_back(mo);
		}
		return found;
	};
	ASSERT_EQ(pieces().size(), 7u);
	for (AActor *piece : pieces())
	{
		FState *first = piece->SpawnState;
		EXPECT_TRUE(piece->state == first || piece->state == first + 1 || piece->state == first + 2);
	}
	Tics(35 * 12);
	EXPECT_EQ(pieces().size(), 0u) << "gone once faded";
}

// An add-on's glass piece with more health than states after its spawn state: a shape past its
// class's states leaves the piece in its spawn state.
class HeavyGlassTest : public SwitchTest
{
protected:
	const char *ExtraDefinitions() const override
	{
		return "actor HeavyGlass : GlassJunk replaces GlassJunk\n"
			"{ Health 2 States { Spawn: SHAR A 128\n Loop\n } }\n";
	}
};

TEST_F(HeavyGlassTest, PiecesStartInTheirOwnClassesStates)
{
	wall->special = GlassBreak;
	wall->args[0] = 0;
	wall->activation = SPAC_Impact;
	EXPECT_TRUE(P_ActivateLine(wall, user, 0, SPAC_Impact));
	EXPECT_EQ(Mid(), Id("SWON"));
	int pieces = 0;
	TThinkerIterator<AActor> it;
	for (AActor *mo; (mo = it.Next()) != nullptr;)
	{
		if (mo->GetClass()->TypeName != FName("HeavyGlass")) continue;
		pieces++;
		EXPECT_EQ(mo->state, mo->SpawnState) << "piece " << pieces;
	}
	EXPECT_EQ(pieces, 7);
}

TEST_F(SwitchTest, ContactsThatFlipTheSwitch)
{
	struct Case { const char *what; DWORD activation; int kind; int succeeds; bool flips; };
	const Case cases[] = {
		{ "a use that works", SPAC_Use, SPAC_Use, 1, true },
		{ "a use that does nothing", SPAC_Use, SPAC_Use, 0, false },
		{ "a shot", SPAC_Impact, SPAC_Impact, 1, true },
		{ "a push", SPAC_Push, SPAC_Push, 1, true },
		{ "a crossing never does", SPAC_Cross, SPAC_Cross, 1, false },
	};
	for (const Case &c : cases)
	{
		wall->sidedef[0]->SetTexture(side_t::mid, Id("SWOFF"));
		wall->activation = c.activation;
		wall->special = 250;
		wall->args[0] = c.succeeds;
		P_ActivateLine(wall, user, 0, c.kind);
		EXPECT_EQ(Mid() == Id("SWON"), c.flips) << c.what;
	}
}

TEST_F(SwitchTest, AnExitSwitchFlipsWhenTheExitIsTaken)
{
	wall->sidedef[0]->SetTexture(side_t::mid, Id("SWEXIT"));
	wall->special = Exit_Normal;
	wall->args[0] = 0;
	EXPECT_TRUE(P_ActivateLine(wall, user, 0, SPAC_Use));
	EXPECT_EQ(Mid(), Id("SWEXON"));
	EXPECT_EQ(wall->special, 0);
}

TEST_F(SwitchTest, AShotDummySwitchFlipsWithoutASector)
{
	tagManager.Clear();
	tagManager.AddLineID(0, 7);
	tagManager.HashTags();
	struct Case { const char *what; DWORD levelflags; int arg; bool flips; };
	const Case cases[] = {
		{ "a dummy switch on a level that has them", LEVEL2_DUMMYSWITCHES, 7, true },
		{ "not on other levels", 0, 7, false },
		{ "not when its tag is not its own id", LEVEL2_DUMMYSWITCHES, 8, false },
	};
	for (const Case &c : cases)
	{
		level.flags2 = c.levelflags;
		wall->sidedef[0]->SetTexture(side_t::mid, Id("SWOFF"));
		wall->activation = SPAC_Impact;
		wall->special = 250;
		wall->args[0] = c.arg;
		// The special finds nothing to do.
		LineSpecials[250] = [](line_t *, AActor *, bool, int, int, int, int, int) { return 0; };
		P_ActivateLine(wall, user, 0, SPAC_Impact);
		EXPECT_EQ(Mid() == Id("SWON"), c.flips) << c.what;
		EXPECT_EQ(wall->special == 0, c.flips) << c.what;
	}
	tagManager.Clear();
}

TEST_F(SwitchTest, TheReachOfASwitch)
{
	// Without a range flag every use reaches.
	EXPECT_TRUE(P_CheckSwitchRange(user, wall, 0));
	wall->flags |= ML_CHECKSWITCHRANGE;
	EXPECT_TRUE(P_CheckSwitchRange(user, wall, 0));
	// Standing on something entirely above the ceiling, the switch is out of reach.
	user->z = 200 * FRACUNIT;
	EXPECT_FALSE(P_CheckSwitchRange(user, wall, 0));
	user->z = 0;

	// A two-sided line with the switch on its upper part: reached only from above the opening.
	line_t *middle = GridLineBetween(0, 1);
	ASSERT_NE(middle, nullptr);
	SetFlatHeights(1, 0, 64);
	middle->flags |= ML_CHECKSWITCHRANGE;
	side_t *side = middle->sidedef[1];		// the side facing the west room
	side->SetTexture(side_t::top, Id("SWOFF"));
	AActor *near = room->Place("Walker", 200, 128);
	near->angle = 0;	// facing east, at the line
	// 56 units tall in a 64-unit opening: its top stays below the upper part.
	EXPECT_FALSE(P_CheckSwitchRange(near, middle, 1));
	near->z = 16 * FRACUNIT;
	EXPECT_TRUE(P_CheckSwitchRange(near, middle, 1));
	near->height = 8 * FRACUNIT;
	near->z = 0;
	EXPECT_FALSE(P_CheckSwitchRange(near, middle, 1));
}

TEST_F(SwitchTest, AButtonRecordRoundTripsAndBadIndicesAreRefused)
{
	wall->flags |= ML_REPEAT_SPECIAL;
	ASSERT_TRUE(P_ChangeSwitchTexture(wall->sidedef[0], 1, 250));
	DActiveButton *button = TThinkerIterator<DActiveButton>().Next();
	ASSERT_NE(button, nullptr);
	Tics(5);
	Bytes bytes = Store([&](FArchive &arc) { button->Serialize(arc); });
	DActiveButton *copy = new DActiveButton();
	Load(bytes, [&](FArchive &arc) { copy->Serialize(arc); });
	EXPECT_EQ(copy->Side, button->Side);
	EXPECT_EQ(copy->Tier, button->Tier);
	EXPECT_EQ(copy->Definition, button->Definition);
	EXPECT_EQ(copy->Timer, button->Timer);
	EXPECT_EQ(copy->Flippable, button->Flippable);
	EXPECT_EQ(copy->SoundX, button->SoundX);

	struct Case { const char *what; int part; int frame; const char *message; };
	const Case cases[] = {
		{ "a tier beyond the three", 3, 0, "texture tier 3" },
		{ "a negative tier", -2, 0, "texture tier -2" },
		{ "a frame the switch does not have", 1, 4, "frame 4 of 1" },
	};
	for (const Case &c : cases)
	{
		button->Tier = SBYTE(c.part);
		button->Frame = c.frame;
		Bytes bad = Store([&](FArchive &arc) { button->Serialize(arc); });
		DActiveButton *target = new DActiveButton();
		std::string error = LoadError(bad, [&](FArchive &arc) { target->Serialize(arc); });
		EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
		target->Destroy();
	}
	button->Tier = side_t::mid;
	button->Frame = 0;
	copy->Destroy();
}

}

namespace
{

// The whole road for a player: pressing use in front of a switch runs its special through the use
// trace and line activation, and the wall flips.
TEST(SwitchUse, APlayerPressingUseFlipsTheSwitchInFront)
{
	MapBuilder map = RoomGrid(1, 1, 512);
	PlayerRoom room(ResourcesPath(), &map);
	ASSERT_TRUE(room.ok) << room.error;
	TempDir dir;
	SetTestPalette();
	delete room.level->level->map;
	room.level->level->map = nullptr;
	MountWads(dir, { BuildWad(SwitchLumps()) });
	TexMan.Init();
	for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = i == 0;
	// The room's east wall runs from (512, 512) down to (512, 0).
	line_t *wall = nullptr;
	for (int i = 0; i < numlines; ++i)
	{
		if (lines[i].v1->x == 512 * FRACUNIT && lines[i].v2->x == 512 * FRACUNIT) wall = &lines[i];
	}
	ASSERT_NE(wall, nullptr);
	FTextureID off = TexMan.CheckForTexture("SWOFF", TEXUSE_Wall, 0);
	wall->sidedef[0]->SetTexture(side_t::mid, off);
	wall->activation = SPAC_Use;
	wall->special = 250;
	wall->args[0] = 1;
	lnSpecFunc saved = LineSpecials[250];
	LineSpecials[250] = TestSpecial;

	room.Body(0, 480, 256, 0);		// 32 units from the wall, facing it
	P_UseLines(&players[0]);
	EXPECT_EQ(wall->sidedef[0]->GetTexture(side_t::mid), TexMan.CheckForTexture("SWON", TEXUSE_Wall, 0));
	EXPECT_EQ(wall->special, 0);

	LineSpecials[250] = saved;
	playeringame[0] = false;
	TexMan.DeleteAll();
}

}

namespace
{

// The sounds of switches: the exit specials' press sound is the exit button's, any other special's
// the normal button's, unless the definition names its own; 35 tics after the last press frame a
// repeatable switch returns with its pair's sound, or the normal button's when the pair has none.
TEST(SwitchSounds, PressAndReturn)
{
	std::vector<ArchiveEntry> lumps = SwitchLumps();
	// The fixture's pictures with switches of this test's own.
	lumps.back() = { "ANIMDEFS",
		"switch SWOFF on pic SWON tics 0 off pic SWOFF tics 0\n"
		"switch SWEXIT on sound switches/own pic SWEXON tics 0 off sound switches/back pic SWEXIT tics 0\n" };
	SoundLevel snd(ResourcesPath(), { "DSNORM", "DSEXIT", "DSOWN", "DSBACK" },
		"switches/normbutn dsnorm\nswitches/exitbutn dsexit\nswitches/own dsown\nswitches/back dsback\n", "", 2, 1,
		lumps);
	ASSERT_TRUE(snd.ok) << snd.error;
	SetTestPalette();
	TexMan.Init();
	AActor *listener = snd.level->PlaceBody(0);
	snd.SetCamera(listener);
	side_t *side = lines[0].sidedef[0];

	struct Case { const char *texture; int special; const char *pressed; const char *returned; };
	const Case cases[] = {
		{ "SWOFF", Exit_Normal, "DSEXIT", "DSNORM" }, { "SWOFF", Exit_Secret, "DSEXIT", "DSNORM" },
		{ "SWOFF", Teleport_NewMap, "DSEXIT", "DSNORM" }, { "SWOFF", Teleport_EndGame, "DSEXIT", "DSNORM" },
		{ "SWOFF", Door_Open, "DSNORM", "DSNORM" }, { "SWEXIT", Exit_Normal, "DSOWN", "DSBACK" },
	};
	for (const Case &c : cases)
	{
		side->SetTexture(side_t::mid, TexMan.CheckForTexture(c.texture, TEXUSE_Wall, 0));
		snd.out->calls.clear();
		ASSERT_TRUE(P_ChangeSwitchTexture(side, 1, BYTE(c.special)));
		snd.Update();
		EXPECT_EQ(snd.Started(), std::vector<std::string>{ c.pressed }) << c.texture << " with " << c.special;
		snd.Tic(34);
		EXPECT_EQ(snd.Started().size(), 1u) << c.texture << " with " << c.special;
		snd.Tic(1);
		EXPECT_EQ(snd.Started(), (std::vector<std::string>{ c.pressed, c.returned })) << c.texture << " with " << c.special;
		EXPECT_EQ(side->GetTexture(side_t::mid), TexMan.CheckForTexture(c.texture, TEXUSE_Wall, 0));
	}

	// A once-only switch of one frame sounds without a button; a button pressed again while it runs
	// stays silent and returns at the next tic.
	FTextureID off = TexMan.CheckForTexture("SWOFF", TEXUSE_Wall, 0);
	side->SetTexture(side_t::mid, off);
	snd.out->calls.clear();
	ASSERT_TRUE(P_ChangeSwitchTexture(side, 0, BYTE(Door_Open)));
	snd.Tic(40);
	EXPECT_EQ(snd.Started(), std::vector<std::string>{ "DSNORM" });
	EXPECT_EQ(TThinkerIterator<DActiveButton>().Next(), nullptr);
	side->SetTexture(side_t::mid, off);
	snd.out->calls.clear();
	ASSERT_TRUE(P_ChangeSwitchTexture(side, 1, BYTE(Door_Open)));
	snd.Tic(3);
	side->SetTexture(side_t::mid, off);
	ASSERT_TRUE(P_ChangeSwitchTexture(side, 1, BYTE(Door_Open)));
	snd.Update();
	EXPECT_EQ(snd.Started(), std::vector<std::string>{ "DSNORM" });
	snd.Tic(1);
	EXPECT_EQ(snd.Started(), (std::vector<std::string>{ "DSNORM", "DSNORM" }));
	EXPECT_EQ(TThinkerIterator<DActiveButton>().Next(), nullptr);
	listener->Destroy();
	TexMan.DeleteAll();
}

}
