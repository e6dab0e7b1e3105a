// Using lines and actors, puzzle items, talking and the chase camera, on small maps of rooms in a row.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "c_dispatch.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_use.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

namespace
{

// The lines the recording special ran for, with the side they were used from.
struct Activation
{
	int line;
	bool back;
	bool operator==(const Activation &o) const { return line == o.line && back == o.back; }
};
std::vector<Activation> activations;

int RecordSpecial(line_t *line, AActor *, bool backSide, int, int, int, int, int)
{
	activations.push_back({ line != nullptr ? int(line - lines) : -1, backSide });
	return 1;
}

// The two-sided line of the grid at x (running north from y = 0).
int GridLineAt(int x)
{
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].backsector != nullptr && lines[i].v1->x == x * FRACUNIT && lines[i].v2->x == x * FRACUNIT)
		{
			return i;
		}
	}
	return -1;
}

}

// Three rooms in a row, each 128 units, joined by the open lines at x = 128 and x = 256. Each line's
// front side faces east (the room with the higher number). closed: the middle room's floor and
// ceiling meet, so both of its lines close.
class UseLines : public ::testing::Test
{
protected:
	void Load(bool closed = false, int middlefloor = 0)
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "actor Crate { +SOLID radius 16 height 32 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(3, 1, 128, [=](int sec) {
			MapSector s;
			if (sec == 1)
			{
				s.floor = closed ? 0 : middlefloor;
				s.ceiling = closed ? 0 : 128;
			}
			return s;
		}));
		ASSERT_TRUE(room->ok);
		west = GridLineAt(128);
		east = GridLineAt(256);
		ASSERT_GE(west, 0);
		ASSERT_GE(east, 0);
		saved = LineSpecials[Door_Raise];
		LineSpecials[Door_Raise] = RecordSpecial;
		activations.clear();
	}
	void TearDown() override
	{
		if (room != nullptr)
		{
			LineSpecials[Door_Raise] = saved;
		}
		i_compatflags &= ~COMPATF_USEBLOCKING;
		players[0].mo = nullptr;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// The player's body at (x, 64) facing the angle, with the use range in units.
	APlayerPawn *Body(int x, angle_t angle, int range = 64)
	{
		APlayerPawn *body = static_cast<APlayerPawn *>(room->Place("PlayerPawn", x, 64));
		body->angle = angle;
		body->UseRange = range * FRACUNIT;
		body->player = &players[0];
		players[0].mo = body;
		return body;
	}
	void Special(int line, DWORD activation)
	{
		lines[line].special = Door_Raise;
		lines[line].activation = activation;
		lines[line].flags |= ML_REPEAT_SPECIAL;
	}

	std::unique_ptr<PlayLevel> room;
	int west = -1, east = -1;
	lnSpecFunc saved = nullptr;
};

TEST_F(UseLines, ActivationBitsDecideWhatIsUsedAndWhetherTheUseGoesOn)
{
	// The user stands in the east room looking west: both lines are seen from their front sides.
	struct Case
	{
		DWORD eastbits, westbits;	// 0: no special on that line
		bool useblocking;
		std::vector<Activation> used;
		bool taken;
	};
	const Case cases[] = {
		{ SPAC_Use, SPAC_Use, false, { { 1, false } }, true },
		{ SPAC_UseThrough, SPAC_Use, false, { { 1, false }, { 0, false } }, true },
		{ SPAC_Use | SPAC_UseThrough, SPAC_Use, false, { { 1, false } }, true },
		{ SPAC_UseBack, SPAC_Use, false, { { 0, false } }, true },		// only usable from behind: plain
		{ SPAC_Cross, SPAC_Use, false, { { 0, false } }, true },			// a special not for use: plain
		{ 0, 0, false, {}, false },
		// With the old blocking rule a used line ends the use unless it lets it through, and a
		// special line met as a plain line is a wall.
		{ SPAC_Use | SPAC_UseThrough, SPAC_Use, true, { { 1, false }, { 0, false } }, true },
		{ SPAC_Use, SPAC_Use, true, { { 1, false } }, true },
		{ SPAC_Cross, SPAC_Use, true, {}, true },
	};
	Load();
	for (const Case &c : cases)
	{
		for (int i = 0; i < numlines; i++)
		{
			lines[i].special = 0;
			lines[i].activation = 0;
		}
		if (c.eastbits != 0) Special(east, c.eastbits);
		if (c.westbits != 0) Special(west, c.westbits);
		if (c.useblocking) i_compatflags |= COMPATF_USEBLOCKING;
		else i_compatflags &= ~COMPATF_USEBLOCKING;
		APlayerPawn *body = Body(320, ANGLE_180, 256);
		activations.clear();
		bool foundline = false;
		fixedvec2 end = body->Vec2Angle(body->UseRange, body->angle);
		EXPECT_EQ(P_UseTraverse(body, end.x, end.y, foundline), c.taken) << c.eastbits << " " << c.westbits << " " << c.useblocking;
		std::vector<Activation> expect;
		for (const Activation &a : c.used)
		{
			expect.push_back({ a.line == 1 ? east : west, a.back });
		}
		EXPECT_EQ(activations, expect) << c.eastbits << " " << c.westbits << " " << c.useblocking;
		body->Destroy();
	}
}

TEST_F(UseLines, BackSideNeedsItsOwnBit)
{
	Load();
	struct Case { DWORD bits; std::vector<Activation> used; bool taken; bool foundline; };
	const Case cases[] = {
		{ SPAC_Use, {}, false, true },							// a plain open line: the use goes on
		{ SPAC_Use | SPAC_UseBack, { { 0, true } }, true, false },
	};
	for (const Case &c : cases)
	{
		Special(west, c.bits);
		APlayerPawn *body = Body(64, 0, 100);	// west room, looking east at the line's back
		activations.clear();
		bool foundline = false;
		fixedvec2 end = body->Vec2Angle(body->UseRange, body->angle);
		EXPECT_EQ(P_UseTraverse(body, end.x, end.y, foundline), c.taken) << c.bits;
		std::vector<Activation> expect;
		for (const Activation &a : c.used) expect.push_back({ west, a.back });
		EXPECT_EQ(activations, expect) << c.bits;
		EXPECT_EQ(foundline, c.foundline) << c.bits;
		body->Destroy();
	}
}

TEST_F(UseLines, PlayerUsesTheDoorInFrontWithinReachOnly)
{
	// The middle room is shut, so the line at x = 128 lies behind the wall that the line at x = 256
	// makes for someone in the east room.
	Load(true);
	struct Case { int x; angle_t angle; int range; int doorline; bool used; };
	const Case cases[] = {
		{ 300, ANGLE_180, 64, 1, true },	// 44 units in front: within the default reach
		{ 330, ANGLE_180, 64, 1, false },	// 74 units: out of reach
		{ 300, 0, 64, 1, false },			// facing away
		{ 320, ANGLE_180, 250, 0, false },	// the door behind the closed line
	};
	for (const Case &c : cases)
	{
		for (int i = 0; i < numlines; i++) lines[i].special = 0;
		int door = c.doorline == 1 ? east : west;
		Special(door, SPAC_Use);
		APlayerPawn *body = Body(c.x, c.angle, c.range);
		activations.clear();
		P_UseLines(&players[0]);
		EXPECT_EQ(!activations.empty(), c.used) << c.x << " " << c.angle;
		if (c.used)
		{
			EXPECT_EQ(activations[0].line, door);
			EXPECT_FALSE(activations[0].back);
		}
		body->Destroy();
	}
}

TEST_F(UseLines, NoWayTraverseFindsWallsAndSteps)
{
	struct Case { bool closed; int middlefloor; bool special; bool noway; };
	const Case cases[] = {
		{ false, 0, false, false },		// open all the way to the west room's wall (beyond reach)
		{ true, 0, false, true },		// closed opening
		{ true, 0, true, false },		// a special line is passed
		{ false, 32, false, true },		// a step higher than 24 units
		{ false, 16, false, false },	// a step the body climbs
	};
	for (const Case &c : cases)
	{
		Load(c.closed, c.middlefloor);
		if (c.special) Special(east, SPAC_Use);
		APlayerPawn *body = Body(320, ANGLE_180);
		fixedvec2 end = body->Vec2Angle(100 * FRACUNIT, body->angle);
		EXPECT_EQ(P_NoWayTraverse(body, end.x, end.y), c.noway) << c.closed << " " << c.middlefloor << " " << c.special;
		TearDown();
	}
}

TEST_F(UseLines, PuzzleItemStartsItsScriptOnce)
{
	Load();
	lines[east].special = UsePuzzleItem;
	lines[east].args[0] = 5;
	lines[east].args[1] = 17;
	APlayerPawn *body = Body(300, ANGLE_180);
	EXPECT_FALSE(P_UsePuzzleItem(body, 6));		// the wrong item
	EXPECT_EQ(lines[east].special, UsePuzzleItem);
	EXPECT_TRUE(P_UsePuzzleItem(body, 5));
	EXPECT_EQ(lines[east].special, 0);
	EXPECT_FALSE(P_UsePuzzleItem(body, 5));		// used up

	// From the back side the line does not take it.
	lines[west].special = UsePuzzleItem;
	lines[west].args[0] = 5;
	APlayerPawn *behind = Body(100, 0);
	EXPECT_FALSE(P_UsePuzzleItem(behind, 5));
	EXPECT_EQ(lines[west].special, UsePuzzleItem);

	// An actor waiting for the item; a non-player reaches 64 units.
	AActor *crate = room->Place("Crate", 330, 200);
	crate->special = UsePuzzleItem;
	crate->args[0] = 2;
	AActor *user = room->Place("Crate", 280, 200);
	user->angle = 0;
	EXPECT_TRUE(P_UsePuzzleItem(user, 2));
	EXPECT_EQ(crate->special, 0);
}

TEST_F(UseLines, ChaseCameraSettingsAreClampedAndReachableFromTheConsole)
{
	Load();
	AActor *crate = room->Place("Crate", 200, 64);
	crate->angle = 0;
	crate->height = 56 * FRACUNIT;
	struct Case { const char *command; double behind; double above; };
	const Case cases[] = {
		{ "chase_dist 90; chase_height -8", 90, 48 },
		{ "chase_dist 40; chase_height 2000", 40, 1056 },
		{ "chase_dist -5; chase_height -8", 0, 48 },
	};
	for (const Case &c : cases)
	{
		AddCommandString(c.command);
		fixed_t cx, cy, cz;
		sector_t *csec = nullptr;
		P_AimCamera(crate, cx, cy, cz, csec);
		EXPECT_NEAR(ToUnits(cx), 200 - c.behind, 0.01) << c.command;
		EXPECT_NEAR(ToUnits(cy), 64, 0.01) << c.command;
		EXPECT_NEAR(ToUnits(cz), c.above, 0.01) << c.command;
		EXPECT_EQ(csec, P_PointInSector(cx, cy)) << c.command;	// the sector the camera ends in
	}
	AddCommandString("chase_dist 90; chase_height -8");
}

TEST_F(UseLines, NobodyToTalkTo)
{
	Load();
	APlayerPawn *body = Body(300, ANGLE_180);
	EXPECT_FALSE(P_TalkFacing(body));
}
