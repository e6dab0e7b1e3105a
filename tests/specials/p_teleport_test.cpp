// Teleporters: destinations and their choice, arrival angle, fog, zoom and freeze, the silent and
// the line-to-line forms, telefragging, monsters-only teleport lines and missiles.

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_spec.h"
#include "p_tags.h"
#include "p_teleport.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

namespace
{

const char *const TestActors =
	"actor Walker { radius 16 height 56 health 100 +SOLID +SHOOTABLE }\n"
	"actor Shot { radius 4 height 8 +MISSILE +NOGRAVITY }\n"
	"actor Stomper : Walker { +TELESTOMP }\n";

angle_t Degrees(double d)
{
	return angle_t(int64_t(d / 360.0 * 4294967296.0));
}

// Four rooms in a row, 256 units each: sectors 0 to 3 from x = 0 to 1024.
class TeleportTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FRandom::StaticClearRandom();
		MapBuilder map = RoomGrid(4, 1, 256);
		room = std::make_unique<PlayerRoom>(ResourcesPath(), &map, TestActors);
		ASSERT_TRUE(room->ok) << room->error;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			playeringame[i] = i == 0;
			// The other slots' bodies are not in the game; they stand out of the way.
			if (i != 0) players[i].mo->SetOrigin(Units(900), Units(40 + 20 * i), 0);
		}
		consoleplayer = 0;
		level.flags = level.flags2 = 0;
		body = room->Body(0, 128, 128);
		ASSERT_NE(body, nullptr);
		player = &players[0];
		player->desiredFov = player->fov = 90.f;
		tagManager.Clear();
	}
	void TearDown() override
	{
		playeringame[0] = false;
		tagManager.Clear();
		room.reset();
	}
	AActor *Make(const char *cls, double x, double y, int tid = 0, double angle = 0)
	{
		AActor *a = room->level->Place(cls, x, y);
		a->angle = Degrees(angle);
		if (tid != 0)
		{
			a->tid = tid;
			a->AddToHash();
		}
		return a;
	}
	// Whether a removed actor is still in some sector's list of touching actors.
	static bool ARemovedActorIsLinked()
	{
		for (int i = 0; i < numsectors; ++i)
		{
			for (msecnode_t *node = sectors[i].touching_thinglist; node != nullptr; node = node->m_snext)
			{
				if (node->m_thing->ObjectFlags & OF_EuthanizeMe) return true;
			}
		}
		return false;
	}
	static int Fogs()
	{
		int n = 0;
		TThinkerIterator<AActor> it(PClass::FindClass("TeleportFog"));
		while (it.Next() != nullptr) n++;
		return n;
	}

	std::unique_ptr<PlayerRoom> room;
	AActor *body = nullptr;
	player_t *player = nullptr;
};

TEST_F(TeleportTest, TheTeleportSpecialMovesThePlayerWithFogZoomAndFreeze)
{
	Make("TeleportDest", 640, 192, 5, 90);
	body->velx = 5 * FRACUNIT;
	body->angle = 0;
	EXPECT_EQ(P_ExecuteSpecial(Teleport, nullptr, body, false, 5, 0, 0, 0, 0), 1);
	EXPECT_EQ(body->x, Units(640));
	EXPECT_EQ(body->y, Units(192));
	EXPECT_EQ(body->z, 0);
	EXPECT_EQ(body->angle, Degrees(90));
	EXPECT_EQ(body->velx, 0);
	EXPECT_EQ(Fogs(), 2);		// where it left and where it arrived
	EXPECT_EQ(body->reactiontime, 18);
	EXPECT_FLOAT_EQ(player->fov, 135.f);
	player->desiredFov = 150.f;
	body->SetOrigin(Units(128), Units(128), 0);
	EXPECT_EQ(P_ExecuteSpecial(Teleport, nullptr, body, false, 5, 0, 1, 0, 0), 1);
	EXPECT_FLOAT_EQ(player->fov, 175.f);		// the zoom is capped
	EXPECT_EQ(Fogs(), 3);		// no fog left behind this time
}

// Each row: the player's flags and height before a teleport onto the floor spot, and the height it
// arrives at (the rooms are 128 high, the body 56).
TEST_F(TeleportTest, APlayerArrivesOnTheFloorUnlessItFlies)
{
	struct Case { const char *what; bool flies; fixed_t z; fixed_t arrives; };
	const Case cases[] = {
		{ "a walker above its floor lands", false, Units(32), 0 },
		{ "a flier keeps its height above the floor", true, Units(32), Units(32) },
		{ "a flier is kept below the ceiling", true, Units(100), Units(128 - 56) },
		{ "a flier sunk below its floor lands on it", true, -Units(8), 0 },
	};
	for (const Case &c : cases)
	{
		body->SetOrigin(Units(128), Units(128), c.z);
		body->flags = c.flies ? (body->flags | MF_NOGRAVITY) : (body->flags & ~MF_NOGRAVITY);
		EXPECT_TRUE(P_Teleport(body, Units(640), Units(192), TELEPORT_ONFLOOR, 0, 0)) << c.what;
		EXPECT_EQ(body->z, c.arrives) << c.what;
	}
	body->flags &= ~MF_NOGRAVITY;
}

// Keeping the velocity keeps the player running: no zoom, no freeze.
TEST_F(TeleportTest, KeepingTheVelocityNeitherZoomsNorFreezes)
{
	Make("TeleportDest", 640, 192, 5, 90);
	body->velx = 5 * FRACUNIT;
	body->reactiontime = 0;
	EXPECT_EQ(P_ExecuteSpecial(Teleport_NoStop, nullptr, body, false, 5, 0, 0, 0, 0), 1);
	EXPECT_EQ(body->x, Units(640));
	EXPECT_EQ(body->angle, Degrees(90));
	EXPECT_EQ(body->velx, 5 * FRACUNIT);
	EXPECT_EQ(body->reactiontime, 0);
	EXPECT_FLOAT_EQ(player->fov, 90.f);
	EXPECT_EQ(Fogs(), 2);
}

TEST_F(TeleportTest, TheSilentFormsKeepOrientationAndHeight)
{
	Make("TeleportDest", 640, 192, 5, 90);
	// The body starts 32 units above the floor.
	struct Case { const char *what; int useangle, keepheight; angle_t angle; bool frozen; fixed_t z; };
	const Case cases[] = {
		{ "keeps its own angle and is not frozen", 0, 0, Degrees(45), false, 0 },
		{ "takes the spot's angle and is frozen", 1, 0, Degrees(90), true, 0 },
		{ "keeps its angle and its height", 0, 1, Degrees(45), false, Units(32) },
	};
	for (const Case &c : cases)
	{
		body->SetOrigin(Units(128), Units(128), Units(32));
		body->angle = Degrees(45);
		body->reactiontime = 0;
		EXPECT_EQ(P_ExecuteSpecial(Teleport_NoFog, nullptr, body, false, 5, c.useangle, 0, c.keepheight, 0), 1);
		EXPECT_EQ(body->x, Units(640)) << c.what;
		EXPECT_EQ(body->angle, c.angle) << c.what;
		EXPECT_EQ(body->z, c.z) << c.what;
		EXPECT_EQ(body->reactiontime != 0, c.frozen) << c.what;
		EXPECT_EQ(Fogs(), 0) << c.what;
	}
}

TEST_F(TeleportTest, TeleportsThatFailMoveNothing)
{
	Make("TeleportDest", 640, 192, 5, 90);
	struct Case { const char *what; int tid; int tag; bool back; };
	const Case cases[] = {
		{ "from the back side of the line", 5, 0, true },
		{ "to a thing id without destination", 6, 0, false },
		{ "to a tag no destination stands in", 5, 3, false },
		{ "without any destination at all", 0, 0, false },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(P_ExecuteSpecial(Teleport, nullptr, body, c.back, c.tid, c.tag, 0, 0, 0), 0) << c.what;
		EXPECT_EQ(body->x, Units(128)) << c.what;
		EXPECT_EQ(Fogs(), 0) << c.what;
	}
	// Nothing to move.
	EXPECT_FALSE(EV_Teleport(5, 0, nullptr, 0, nullptr, TELEPORT_DestFog));
	body->flags2 |= MF2_NOTELEPORT;
	EXPECT_FALSE(EV_Teleport(5, 0, nullptr, 0, body, TELEPORT_DestFog));
	body->flags2 &= ~MF2_NOTELEPORT;
}

TEST_F(TeleportTest, ChoosingADestination)
{
	AActor *first = Make("TeleportDest", 640, 64, 5);
	AActor *second = Make("TeleportDest", 640, 192, 5);
	// Without randomness, the last in thing-id order; with it, either.
	AActor *last = nullptr;
	FActorIterator it(5);
	for (AActor *a; (a = it.Next()) != nullptr;) last = a;
	EXPECT_EQ(SelectTeleDest(5, 0, true), last);
	bool sawFirst = false, sawSecond = false;
	for (int i = 0; i < 64; ++i)
	{
		AActor *d = SelectTeleDest(5, 0, false);
		sawFirst |= d == first;
		sawSecond |= d == second;
	}
	EXPECT_TRUE(sawFirst && sawSecond);

	// A map spot serves when no destination has the thing id, but not for a tag.
	AActor *spot = Make("MapSpot", 900, 192, 6);
	EXPECT_EQ(SelectTeleDest(6, 0, false), spot);
	EXPECT_EQ(SelectTeleDest(6, 2, false), nullptr);

	// By tag alone: the destination standing in the tagged sector.
	tagManager.AddSectorTag(3, 4);
	tagManager.HashTags();
	AActor *tagged = Make("TeleportDest", 850, 128);
	EXPECT_EQ(SelectTeleDest(0, 4, false), tagged);
	// A thing id and a tag: only the id's destinations in tagged sectors count.
	EXPECT_EQ(SelectTeleDest(5, 4, true), nullptr);
	tagged->tid = 5;
	tagged->AddToHash();
	EXPECT_EQ(SelectTeleDest(5, 4, false), tagged);
}

// By tag alone, the sectors of the tag are taken in tag order, and in the first that has
// destinations the first of them; a destination placed earlier in a later sector loses.
TEST_F(TeleportTest, ByTagTheFirstTaggedSectorWithADestinationWins)
{
	tagManager.AddSectorTag(1, 4);
	tagManager.AddSectorTag(2, 4);
	tagManager.AddSectorTag(3, 4);
	tagManager.HashTags();
	FSectorTagIterator order(4);
	int first = order.Next(), second = order.Next(), third = order.Next();
	ASSERT_GE(third, 0);
	auto middle = [](int sec) { return 256 * sec + 128; };
	EXPECT_EQ(SelectTeleDest(0, 4, false), nullptr);
	AActor *inThird = Make("TeleportDest", middle(third), 128);
	EXPECT_EQ(SelectTeleDest(0, 4, false), inThird);
	Make("TeleportDest", middle(second), 64);
	AActor *firstInFirst = Make("TeleportDest", middle(first), 64);
	Make("TeleportDest", middle(first), 192);
	EXPECT_EQ(SelectTeleDest(0, 4, false), firstInFirst);
	EXPECT_EQ(SelectTeleDest(0, 5, false), nullptr);
}

TEST_F(TeleportTest, APlayerTelefragsAMonsterButAMonsterDoesNotTelefragAPlayer)
{
	Make("TeleportDest", 640, 192, 5);
	AActor *monster = Make("Walker", 640, 192);
	EXPECT_EQ(P_ExecuteSpecial(Teleport, nullptr, body, false, 5, 0, 0, 0, 0), 1);
	EXPECT_LE(monster->health, 0);
	EXPECT_EQ(body->x, Units(640));

	AActor *other = Make("Walker", 128, 200);
	EXPECT_EQ(P_ExecuteSpecial(Teleport, nullptr, other, false, 5, 0, 0, 0, 0), 0);
	EXPECT_EQ(other->x, Units(128));
	EXPECT_GT(body->health, 0);
}

TEST_F(TeleportTest, AMonstersOnlyTeleportLine)
{
	Make("TeleportDest", 640, 192, 5);
	line_t *line = GridLineBetween(0, 1);
	ASSERT_NE(line, nullptr);
	line->special = Teleport;
	line->args[0] = 5;
	line->activation = SPAC_MCross;
	line->flags |= ML_REPEAT_SPECIAL;
	AActor *monster = Make("Walker", 240, 64);
	// The player crossing the line runs nothing; the monster is teleported.
	EXPECT_FALSE(P_ActivateLine(line, body, 0, SPAC_Cross));
	EXPECT_EQ(body->x, Units(128));
	EXPECT_TRUE(P_ActivateLine(line, monster, 0, SPAC_MCross));
	EXPECT_EQ(monster->x, Units(640));
	EXPECT_EQ(line->special, Teleport);
}

TEST_F(TeleportTest, AMissileKeepsItsSpeedAlongTheNewAngle)
{
	Make("TeleportDest", 640, 192, 5, 90);
	AActor *shot = Make("Shot", 128, 200);
	shot->z = 32 * FRACUNIT;
	shot->velx = 3 * FRACUNIT;
	shot->vely = 4 * FRACUNIT;
	shot->velz = FRACUNIT;
	EXPECT_TRUE(EV_Teleport(5, 0, nullptr, 0, shot, TELEPORT_DestFog | TELEPORT_SourceFog));
	EXPECT_EQ(shot->x, Units(640));
	EXPECT_EQ(shot->z, 32 * FRACUNIT);		// its height above the floor stays
	EXPECT_NEAR(ToUnits(shot->velx), 0, 0.01);
	EXPECT_NEAR(ToUnits(shot->vely), 5, 0.01);
	EXPECT_EQ(shot->velz, FRACUNIT);
}

// The line-to-line teleport: from the line between rooms 0 and 1 (x = 256, northward, its front
// facing east) to the lines with id 9.
class LineTeleportTest : public TeleportTest
{
protected:
	void SetUp() override
	{
		TeleportTest::SetUp();
		if (HasFatalFailure()) return;
		source = GridLineBetween(0, 1);
		exitLine = GridLineBetween(1, 2);
		ASSERT_NE(source, nullptr);
		ASSERT_NE(exitLine, nullptr);
		tagManager.AddLineID(int(exitLine - lines), 9);
		tagManager.HashTags();
	}
	line_t *source = nullptr;
	line_t *exitLine = nullptr;
};

TEST_F(LineTeleportTest, ThePlaceAlongTheLineIsKept)
{
	struct Case { const char *what; bool reverse; double x, y; angle_t turn; };
	const Case cases[] = {
		// Kept direction along the line, the same side offset.
		{ "reversed", true, 516, 100, 0 },
		// Mirrored along the line and turned around.
		{ "plain", false, 508, 156, ANGLE_180 },
	};
	for (const Case &c : cases)
	{
		AActor *walker = Make("Walker", 260, 100, 0, 10);
		walker->velx = 2 * FRACUNIT;
		EXPECT_TRUE(EV_SilentLineTeleport(source, 0, walker, 9, c.reverse)) << c.what;
		EXPECT_NEAR(ToUnits(walker->x), c.x, 0.01) << c.what;
		EXPECT_NEAR(ToUnits(walker->y), c.y, 0.01) << c.what;
		EXPECT_EQ(walker->angle, Degrees(10) + c.turn) << c.what;
		EXPECT_NEAR(ToUnits(walker->velx), c.reverse ? 2 : -2, 0.01) << c.what;
		EXPECT_EQ(Fogs(), 0) << c.what;
		walker->Destroy();
	}
	// From the back side, or without an exit line, nothing moves.
	AActor *walker = Make("Walker", 260, 100);
	EXPECT_FALSE(EV_SilentLineTeleport(source, 1, walker, 9, true));
	EXPECT_FALSE(EV_SilentLineTeleport(source, 0, walker, 8, true));
	EXPECT_EQ(walker->x, Units(260));
}

TEST_F(LineTeleportTest, ALineOfNoLengthDividesByNothing)
{
	fixed_t dx = source->dx, dy = source->dy;
	source->dx = source->dy = 0;
	AActor *walker = Make("Walker", 260, 100);
	EXPECT_TRUE(EV_SilentLineTeleport(source, 0, walker, 9, true));
	// The place is the exit line's start, without offset.
	EXPECT_NEAR(ToUnits(walker->x), 512, 0.01);
	EXPECT_NEAR(ToUnits(walker->y), 0, 0.01);
	source->dx = dx;
	source->dy = dy;

	// A very short source line still measures the place along it.
	AActor *other = Make("Walker", 300, 200);
	line_t shortLine = *source;
	shortLine.dx = 1;
	shortLine.dy = 1;
	EXPECT_TRUE(EV_SilentLineTeleport(&shortLine, 0, other, 9, true));
}

TEST_F(LineTeleportTest, ABlockedExitFailsEvenWithAnotherFreeLine)
{
	line_t *second = GridLineBetween(2, 3);
	ASSERT_NE(second, nullptr);
	tagManager.Clear();
	tagManager.AddLineID(int(exitLine - lines), 9);
	tagManager.AddLineID(int(second - lines), 9);
	tagManager.HashTags();
	// The first exit line the search meets is blocked where the walker would arrive.
	line_t *first = &lines[FLineIdIterator(9).Next()];
	fixed_t bx = first->v1->x + 4 * FRACUNIT, by = first->v1->y + 100 * FRACUNIT;
	AActor *blocker = Make("Walker", ToUnits(bx), ToUnits(by));
	AActor *walker = Make("Walker", 260, 100);
	EXPECT_FALSE(EV_SilentLineTeleport(source, 0, walker, 9, true));
	EXPECT_EQ(walker->x, Units(260));
	blocker->Destroy();
	EXPECT_TRUE(EV_SilentLineTeleport(source, 0, walker, 9, true));
}

TEST_F(TeleportTest, TeleportOtherMovesEveryThingOfTheId)
{
	Make("TeleportDest", 640, 192, 5, 180);
	AActor *a = Make("Walker", 100, 200, 7);
	EXPECT_FALSE(EV_TeleportOther(0, 5, true));
	EXPECT_FALSE(EV_TeleportOther(7, 0, true));
	EXPECT_TRUE(P_ExecuteSpecial(TeleportOther, nullptr, nullptr, false, 7, 5, 1, 0, 0));
	EXPECT_EQ(a->x, Units(640));
	EXPECT_EQ(a->angle, Degrees(180));
	EXPECT_EQ(Fogs(), 2);
}

TEST_F(TeleportTest, AGroupMovesAsItsSourceSpotWould)
{
	Make("MapSpot", 100, 100, 3, 0);
	Make("TeleportDest", 600, 100, 4, 90);
	AActor *a = Make("Walker", 140, 100, 8, 0);
	EXPECT_TRUE(EV_TeleportGroup(8, nullptr, 3, 4, false, false));
	// 40 units east of the source, turned a quarter: 40 units north of the destination.
	EXPECT_NEAR(ToUnits(a->x), 600, 0.01);
	EXPECT_NEAR(ToUnits(a->y), 140, 0.01);
	EXPECT_EQ(a->angle, Degrees(90));
}

}

namespace
{

// The whole road: the player's move crosses a teleport line, the movement code activates it and
// the teleporter moves the body.
TEST_F(TeleportTest, WalkingOverATeleportLineMovesThePlayer)
{
	Make("TeleportDest", 640, 192, 5, 180);
	line_t *line = GridLineBetween(0, 1);
	ASSERT_NE(line, nullptr);
	// The line runs north at x = 256 with its front facing east: the body comes from the east.
	line->special = Teleport;
	line->args[0] = 5;
	line->activation = SPAC_Cross;
	// One move short enough for the body's box to still touch the line.
	body->SetOrigin(Units(262), Units(128), 0);
	EXPECT_TRUE(P_TryMove(body, Units(250), Units(128), 0));
	EXPECT_EQ(body->x, Units(640));
	EXPECT_EQ(body->y, Units(192));
	EXPECT_EQ(body->angle, Degrees(180));
	EXPECT_EQ(line->special, 0);	// used up

	// Crossing it again, back from its back side, does nothing now.
	body->SetOrigin(Units(250), Units(128), 0);
	EXPECT_TRUE(P_TryMove(body, Units(262), Units(128), 0));
	EXPECT_EQ(body->x, Units(262));
}

TEST_F(TeleportTest, ASectorTeleportMovesWhatTouchesTheSectorAsAGroup)
{
	tagManager.AddSectorTag(1, 6);
	tagManager.HashTags();
	Make("MapSpot", 384, 128, 3, 0);
	Make("TeleportDest", 640, 128, 4, 0);
	AActor *inside = Make("Walker", 384, 200, 9);
	AActor *other = Make("Walker", 300, 60);
	AActor *outside = Make("Walker", 100, 200, 9);
	// Only the group's thing id, and only in the tagged sector.
	EXPECT_TRUE(EV_TeleportSector(6, 3, 4, false, 9));
	EXPECT_NEAR(ToUnits(inside->x), 640, 0.01);
	EXPECT_NEAR(ToUnits(inside->y), 200, 0.01);
	EXPECT_EQ(other->x, Units(300));
	EXPECT_EQ(outside->x, Units(100));
	// Without its source spot or destination, nothing moves.
	EXPECT_FALSE(EV_TeleportSector(6, 30, 4, false, 0));
	EXPECT_FALSE(EV_TeleportSector(6, 3, 40, false, 0));
	EXPECT_EQ(other->x, Units(300));
}

// The stomper, placed last and so first in the sector's list, telefrags the walker after it there;
// the walker has no death state and is removed at once. The walk must go on to the player's body
// without moving the removed walker, and no removed actor may be left linked into the map.
TEST_F(TeleportTest, ASectorTeleportThatTelefragsMovesOnlyWhatIsLeft)
{
	tagManager.AddSectorTag(0, 6);
	tagManager.HashTags();
	Make("MapSpot", 300, 128, 3, 0);
	Make("TeleportDest", 400, 128, 4, 0);
	AActor *victim = Make("Walker", 228, 60);
	AActor *stomper = Make("Stomper", 128, 60);
	ASSERT_EQ(sectors[0].touching_thinglist->m_thing, stomper);
	EXPECT_TRUE(EV_TeleportSector(6, 3, 4, false, 0));
	EXPECT_EQ(stomper->x, Units(228));
	EXPECT_EQ(stomper->y, Units(60));
	EXPECT_EQ(body->x, Units(228));
	EXPECT_EQ(body->y, Units(128));
	EXPECT_TRUE(victim->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(victim->x, Units(228));
	EXPECT_FALSE(ARemovedActorIsLinked());
}

// In a group the stomper comes first (the last given the thing id), the walker it telefrags and
// removes next, and the third member last: the third still moves, the removed walker does not.
TEST_F(TeleportTest, AGroupTeleportThatTelefragsMovesTheRestOfTheGroup)
{
	Make("MapSpot", 300, 128, 3, 0);
	Make("TeleportDest", 400, 128, 4, 0);
	AActor *third = Make("Walker", 128, 200, 9);
	AActor *victim = Make("Walker", 228, 60, 9);
	AActor *stomper = Make("Stomper", 128, 60, 9);
	ASSERT_EQ(FActorIterator(9).Next(), stomper);
	EXPECT_TRUE(EV_TeleportGroup(9, nullptr, 3, 4, false, false));
	EXPECT_EQ(stomper->x, Units(228));
	EXPECT_TRUE(victim->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(victim->x, Units(228));
	EXPECT_EQ(third->x, Units(228));
	EXPECT_EQ(third->y, Units(200));
	EXPECT_FALSE(ARemovedActorIsLinked());
}

// The source spot is a walker standing where the stomper arrives: removed by the telefrag, it is
// not moved after the group.
TEST_F(TeleportTest, ASourceSpotRemovedByTheGroupStaysRemoved)
{
	AActor *source = Make("Walker", 300, 128, 3, 0);
	Make("TeleportDest", 400, 128, 4, 0);
	AActor *stomper = Make("Stomper", 200, 128, 9);
	EXPECT_TRUE(EV_TeleportGroup(9, nullptr, 3, 4, true, false));
	EXPECT_EQ(stomper->x, Units(300));
	EXPECT_TRUE(source->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(source->x, Units(300));
	EXPECT_FALSE(ARemovedActorIsLinked());
}

TEST_F(TeleportTest, TheZombieChangerTeleportsAndHurts)
{
	Make("TeleportDest", 640, 192, 5);
	AActor *a = Make("Walker", 100, 200);
	EXPECT_EQ(P_ExecuteSpecial(Teleport_ZombieChanger, nullptr, a, false, 5, 0, 0, 0, 0), 1);
	EXPECT_EQ(a->x, Units(640));
	// The walker has no pain state: setting a missing state removes it.
	EXPECT_TRUE(a->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(P_ExecuteSpecial(Teleport_ZombieChanger, nullptr, nullptr, false, 5, 0, 0, 0, 0), 0);
}

// A player's body without a pain state is teleported but stays: the game cannot go on without it.
TEST_F(TeleportTest, TheZombieChangerKeepsAPlayersBody)
{
	Make("TeleportDest", 640, 192, 5);
	FState *before = body->state;
	ASSERT_EQ(body->FindState(NAME_Pain), nullptr);
	EXPECT_EQ(P_ExecuteSpecial(Teleport_ZombieChanger, nullptr, body, false, 5, 0, 0, 0, 0), 1);
	EXPECT_EQ(body->x, Units(640));
	EXPECT_FALSE(body->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(body->state, before);
	EXPECT_EQ(players[0].mo, body);
}

}
