// The mover and light specials run through the special table: argument conversions and the kinds
// they choose.

#include <gtest/gtest.h>
#include <algorithm>

#include "d_main.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "p_lights.h"
#include "p_lnspec.h"
#include "p_movers.h"
#include "p_tick.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

// Room 0 (0 to 128), sector 1 (0 to 128, tag 5), room 2 (floor -32, ceiling 200).
MapSector ThreeRooms(int i)
{
	MapSector s;
	if (i == 1) s.tag = 5;
	if (i == 2)
	{
		// Room 2 is both the deepest and the tallest room, so a mover in sector 1 that seeks its
		// lowest neighbour floor ends at -32 and one that seeks its highest neighbour ceiling ends
		// at 200.
		s.floor = -32;
		s.ceiling = 200;
	}
	return s;
}

// Fixture with three rooms in a row, rebuilt for each test. Tests start movers in sector 1 through
// Run, advance them with RunTics and read the resulting heights or the mover object held by the
// sector.
class MoverSpecials : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Several tests switch the global game type. It is saved before the first assertion, so
		// TearDown has the right value to put back even if the set-up fails.
		savedGame = gameinfo.gametype;
		room = std::make_unique<MoverLevel>(ResourcesPath(), 3, 1, 128, ThreeRooms);
		ASSERT_TRUE(room->ok) << room->error;
		// Sector 1 lies behind this line, so specials that act on the line's back sector instead
		// of a tag reach the same room as tag 5.
		line = GridLineBetween(1, 2);
		ASSERT_NE(line, nullptr);
	}
	void TearDown() override
	{
		gameinfo.gametype = savedGame;
	}
	// Runs a special from the front side of the shared line with no activating actor, and returns
	// the special's own result: 0 when it did nothing.
	int Run(int special, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
	{
		return P_ExecuteSpecial(special, line, nullptr, false, a0, a1, a2, a3, a4);
	}
	std::unique_ptr<MoverLevel> room;
	line_t *line = nullptr;
	uint32_t savedGame = 0;
};

TEST_F(MoverSpecials, EveryMoverSpecialHasItsSlot)
{
	for (int special : { Door_Close, Door_Open, Door_Raise, Door_LockedRaise, Door_Animated, Door_CloseWaitOpen,
		Generic_Door, Floor_LowerByValue, Floor_RaiseAndCrush, Floor_Donut, Floor_Waggle, Ceiling_Waggle,
		Stairs_BuildUp, Generic_Stairs, Elevator_MoveToFloor, Ceiling_CrushAndRaise, Ceiling_CrushStop,
		Generic_Crusher2, Plat_DownWaitUpStay, Plat_Stop, Generic_Lift, Pillar_Build, Pillar_Open, Light_Glow,
		Light_Stop, Light_StrobeTolm, Light_ForceLightning })
	{
		EXPECT_NE(LineSpecials[special], nullptr) << special;
	}
}

TEST_F(MoverSpecials, GenericDoorKindsAndTheLightBit)
{
	// Tries kinds 4, 17, 30, 43 and 56: all lie above the last valid kind, 3, and below the flag
	// bits 64 and 128, so each must be refused without creating a mover.
	for (int kind = 4; kind < 64; kind += 13)
	{
		EXPECT_EQ(Run(Generic_Door, 5, 16, kind, 0, 0), 0) << kind;
	}
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
	// Bit 128: the door behind the line (sector 1), the tag for the light.
	EXPECT_NE(Run(Generic_Door, 77, 16, 128 | 3, 0, 0), 0);
	DDoor *door = EffectAs<DDoor>(sectors[1].ceilingdata);
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(door->m_Type, DDoor::CloseDoor);
	EXPECT_EQ(door->m_LightFollowTag, 77);
	// Speeds are given in eighths of a unit a tic: 16 / 8 = 2.
	EXPECT_EQ(door->m_Speed, 2 * FRACUNIT);
}

TEST_F(MoverSpecials, LockedRaiseWithoutDelayStaysOpen)
{
	SetFlatHeights(1, 0, 0);
	// The lowest neighbour ceiling is 128 and a door stops 4 below it, at 124. A delay of 0 means
	// no closing phase, so after 200 tics the door is still open and its mover is gone.
	EXPECT_NE(Run(Door_LockedRaise, 5, 64, 0, 0, 0), 0);
	room->RunTics(200);
	EXPECT_EQ(MoverLevel::Ceiling(1), 124);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

TEST_F(MoverSpecials, DoorRaiseOpensWaitsAndCloses)
{
	SetFlatHeights(1, 0, 0);
	// Tag 0 picks the sector behind the line. At 2 units a tic the 124 units take 62 tics; the
	// second run covers the 20 tics of waiting and 62 more to close.
	EXPECT_NE(Run(Door_Raise, 0, 16, 20, 0), 0);
	room->RunTics(62);
	EXPECT_EQ(MoverLevel::Ceiling(1), 124);
	room->RunTics(20 + 62);
	EXPECT_EQ(MoverLevel::Ceiling(1), 0);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

TEST_F(MoverSpecials, LowerToHighestWithItsAdjustment)
{
	SetFlatHeights(1, 64, 128);
	// 128 means no adjustment; forced by 1 it lands exactly on the highest neighbour floor (0).
	EXPECT_NE(Run(Floor_LowerToHighest, 5, 64, 128, 1), 0);
	room->RunTics(10);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
	// Standing on it already, an unforced adjustment is not added; from above it is.
	EXPECT_NE(Run(Floor_LowerToHighest, 5, 64, 136, 0), 0);
	room->RunTics(10);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
	SetFlatHeights(1, 64, 128);
	// The third argument is offset by 128, so 136 adds 8 to the highest neighbour floor: 0 + 8 =
	// 8, reached from 64 in 7 tics.
	EXPECT_NE(Run(Floor_LowerToHighest, 5, 64, 136, 0), 0);
	room->RunTics(10);
	EXPECT_EQ(MoverLevel::Floor(1), 8);
}

TEST_F(MoverSpecials, LowerRaiseEmulationMovesOnlyTheCeiling)
{
	// The value 1998 in the last argument selects the emulation: the ceiling rises to 200 and the
	// floor stays. The second call, with 0 there, does lower the floor, to -32.
	EXPECT_NE(Run(FloorAndCeiling_LowerRaise, 5, 64, 64, 1998), 0);
	room->RunTics(20);
	EXPECT_EQ(MoverLevel::Ceiling(1), 200);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
	EXPECT_NE(Run(FloorAndCeiling_LowerRaise, 5, 64, 64, 0), 0);
	room->RunTics(20);
	EXPECT_EQ(MoverLevel::Floor(1), -32);
}

TEST_F(MoverSpecials, CrusherSpeedsAndCrushModeByGame)
{
	// Speed 8 is one unit a tic down and half a unit up.
	EXPECT_NE(Run(Ceiling_CrushAndRaise, 5, 8, 10, 0), 0);
	DCeiling *crusher = EffectAs<DCeiling>(sectors[1].ceilingdata);
	ASSERT_NE(crusher, nullptr);
	EXPECT_EQ(crusher->m_DownSpeed, FRACUNIT);
	EXPECT_EQ(crusher->m_UpSpeed, FRACUNIT / 2);
	// Each row: the game, the crush mode, and the crush style that results.
	struct Case { uint32_t game; int mode; bool stops; } cases[] = {
		{ GAME_Tolm, 0, false }, { GAME_Sorvu, 0, true }, { GAME_Sorvu, 1, false }, { GAME_Tolm, 2, true },
	};
	for (const Case &c : cases)
	{
		// Frees the ceiling before the next crusher is made. The pointer is stale from here until
		// it is read again from the sector, which also gives the next round its crusher to
		// destroy.
		crusher->Destroy();
		// Mode 0 leaves the crush style to the game, so the game must be set before the special
		// runs. Modes 1 and 2 choose the style whatever the game.
		gameinfo.gametype = c.game;
		EXPECT_NE(Run(Ceiling_CrushAndRaiseA, 5, 8, 8, 10, c.mode), 0);
		crusher = EffectAs<DCeiling>(sectors[1].ceilingdata);
		ASSERT_NE(crusher, nullptr);
		EXPECT_EQ(crusher->m_CrushStops, c.stops) << c.game << " " << c.mode;
	}
}

// The crush-and-raise crushers without a distance stop 8 units above the floor (0 here) and go
// back up; the one with a distance stops at that distance.
TEST_F(MoverSpecials, CrushAndRaiseCrushersStopAboveTheFloor)
{
	struct Case { const char *name; int special; int args[5]; double lowest; } cases[] = {
		{ "Ceiling_CrushAndRaise", Ceiling_CrushAndRaise, { 5, 16, 10, 0, 0 }, 8 },
		{ "Ceiling_CrushAndRaiseA", Ceiling_CrushAndRaiseA, { 5, 16, 16, 10, 0 }, 8 },
		{ "Ceiling_CrushAndRaiseSilentA", Ceiling_CrushAndRaiseSilentA, { 5, 16, 16, 10, 0 }, 8 },
		{ "Generic_Crusher", Generic_Crusher, { 5, 16, 16, 0, 10 }, 8 },
		{ "Generic_Crusher2", Generic_Crusher2, { 5, 16, 16, 0, 10 }, 8 },
		{ "Ceiling_CrushAndRaiseDist", Ceiling_CrushAndRaiseDist, { 5, 24, 16, 10, 0 }, 24 },
	};
	for (const Case &c : cases)
	{
		SetFlatHeights(1, 0, 128);
		ASSERT_NE(Run(c.special, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), 0) << c.name;
		double lowest = MoverLevel::Ceiling(1);
		// At 2 units a tic the longest descent, 128 to 8, takes 60 tics, which leaves time to see
		// the ceiling rise again. Stepping singly records the turning point, which a check at the
		// end would miss.
		for (int tic = 0; tic < 140; ++tic)
		{
			room->RunTics(1);
			lowest = std::min(lowest, MoverLevel::Ceiling(1));
		}
		EXPECT_EQ(lowest, c.lowest) << c.name;
		EXPECT_GT(MoverLevel::Ceiling(1), c.lowest) << c.name << " goes back up";
		EXPECT_NE(Run(Ceiling_CrushStop, 5), 0) << c.name;
		// A stopped crusher may still be attached to the sector, so it is removed to let the next
		// row start with a free ceiling.
		if (DCeiling *crusher = EffectAs<DCeiling>(sectors[1].ceilingdata)) crusher->Destroy();
	}
}

TEST_F(MoverSpecials, RaiseAndStayLocksInTheSecondGame)
{
	for (uint32_t game : { (uint32_t)GAME_Tolm, (uint32_t)GAME_Umbrane })
	{
		gameinfo.gametype = game;
		// At -64 the floor lies below both neighbours (0 and -32), so there is a next higher floor
		// to rise to.
		SetFlatHeights(1, -64, 128);
		// The flag marks a plane as moving. It is cleared so the second game starts on a free
		// floor, since each plat is destroyed before it has run a tic.
		sectors[1].planes[sector_t::floor].Flags &= ~PLANEF_BLOCKED;
		EXPECT_NE(Run(Plat_RaiseAndStayTx0, 5, 64, 0), 0);
		DPlat *plat = EffectAs<DPlat>(sectors[1].floordata);
		ASSERT_NE(plat, nullptr);
		EXPECT_EQ(plat->m_Type, game == GAME_Umbrane ? DPlat::PlatUpNextLock : DPlat::PlatUpNext);
		plat->Destroy();
	}
}

TEST_F(MoverSpecials, GenericStairsOnARepeatableLineTurnAround)
{
	line->special = Generic_Stairs;
	line->flags |= ML_REPEAT_SPECIAL;
	line->args[3] = 1;
	// The direction is read from the line before the call, so this run builds upwards with 1,
	// while the special flips the stored argument to 0 for the next use. The second call therefore
	// goes down and flips it back.
	EXPECT_NE(P_ExecuteSpecial(Generic_Stairs, line, nullptr, false, 5, 16, 16, line->args[3], 0), 0);
	EXPECT_EQ(line->args[3], 0);
	room->RunTics(20);
	EXPECT_EQ(MoverLevel::Floor(1), 16);
	EXPECT_NE(P_ExecuteSpecial(Generic_Stairs, line, nullptr, false, 5, 16, 16, line->args[3], 0), 0);
	EXPECT_EQ(line->args[3], 1);
	room->RunTics(20);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
}

TEST_F(MoverSpecials, LightSpecialsWithTagZeroChangeTheUntaggedSectors)
{
	for (int i = 0; i < 3; i++) sectors[i].lightlevel = 100;
	// Only sector 1 has a tag, so tag 0 means sectors 0 and 2: they go from 100 to 120 and sector
	// 1 keeps 100.
	EXPECT_EQ(Run(Light_RaiseByValue, 0, 20), 1);
	EXPECT_EQ(sectors[0].lightlevel, 120);
	EXPECT_EQ(sectors[1].lightlevel, 100);
	EXPECT_EQ(sectors[2].lightlevel, 120);
	EXPECT_EQ(Run(Light_LowerByValue, 5, 30), 1);
	EXPECT_EQ(sectors[1].lightlevel, 70);
	EXPECT_EQ(Run(Light_ChangeToValue, 5, 222), 1);
	EXPECT_EQ(sectors[1].lightlevel, 222);
	EXPECT_EQ(Run(Light_Strobe, 5, 200, 10, 3, 3), 1);
	room->RunTics(1);
	EXPECT_EQ(sectors[1].lightlevel, 10);
	EXPECT_EQ(Run(Light_Stop, 5), 1);
	// The iterator covers every light effect in the level, so this shows the strobe was removed
	// and not merely paused.
	EXPECT_EQ(TThinkerIterator<DLighting>().Next(), nullptr);
}

}

// A map loaded through the real level set-up and played by the play ticker: a door opens, waits
// and closes, a lift goes down and comes back up, and a crusher hurts the player standing under it.
TEST(LoadedMapMovers, DoorLiftAndCrusherPlay)
{
	GameLevel game(ResourcesPath(),
		"actor MoverPlayer : PlayerPawn { Player.DisplayName \"Mover\" Height 56 Radius 16 }\n", "MoverPlayer");
	ASSERT_TRUE(game.ok) << game.error;
	// Room 0, a shut door (1, tag 5), a lift up at 64 (2, tag 6) and the crusher room (3, tag 7)
	// where the player starts.
	MapBuilder map = RoomGrid(4, 1, 128, [](int i) {
		MapSector s;
		if (i == 1) { s.ceiling = 0; s.tag = 5; }
		if (i == 2) { s.floor = 64; s.tag = 6; }
		if (i == 3) s.tag = 7;
		return s;
	});
	// The rooms are 128 wide, so room 3 spans 384 to 512 and 448 is its middle.
	map.Things[0].x = 448;
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	ASSERT_NE(players[0].mo, nullptr);
	// These globals outlive a single test, so they are set to a running, unpaused, single-player
	// level before the play ticker is used.
	gamestate = GS_LEVEL;
	wipegamestate = GS_LEVEL;
	paused = 0;
	netgame = demoplayback = false;
	level.gravity = 800.f;
	AllSkills.Clear();
	AllSkills.Push(FSkillInfo());
	// Health is held by both the player and its actor; both start at 100 so that any drop seen
	// below comes from the crusher.
	players[0].health = players[0].mo->health = 100;

	AActor *player = players[0].mo;
	EXPECT_NE(P_ExecuteSpecial(Door_Raise, nullptr, player, false, 5, 16, 35, 0, 0), 0);
	EXPECT_NE(P_ExecuteSpecial(Plat_DownWaitUpStay, nullptr, player, false, 6, 16, 35, 0, 0), 0);
	EXPECT_NE(P_ExecuteSpecial(Ceiling_CrushAndRaise, nullptr, player, false, 7, 8, 10, 0, 0), 0);

	double doorTop = 0, liftBottom = 64;
	int health = 100;
	// 200 tics cover the door's 62 + 35 + 62 = 159 and the lift's 28 + 35 + 28 = 91. The crusher,
	// at 1 unit a tic, needs 72 to come down from 128 to the player's height of 56.
	for (int t = 0; t < 200; t++)
	{
		P_Ticker();
		doorTop = std::max(doorTop, MoverLevel::Ceiling(1));
		liftBottom = std::min(liftBottom, MoverLevel::Floor(2));
		health = std::min(health, players[0].health);
	}
	EXPECT_EQ(doorTop, 124);
	EXPECT_EQ(MoverLevel::Ceiling(1), 0);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
	// The lift stops 8 above its lowest neighbour floor, which is 0.
	EXPECT_EQ(liftBottom, 8);
	EXPECT_EQ(MoverLevel::Floor(2), 64);
	EXPECT_EQ(sectors[2].floordata, nullptr);
	EXPECT_LT(health, 100);
	// Unlike the door and the lift, the crusher keeps cycling, so its mover is still there. With
	// no fixture to tear down, the test destroys the remaining thinkers itself while the level
	// still exists.
	EXPECT_NE(sectors[3].ceilingdata, nullptr);
	DThinker::DestroyAllThinkers();
}
