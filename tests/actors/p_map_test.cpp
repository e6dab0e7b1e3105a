// Position checks and moves on small maps: steps up and down, walls and actors that block, lines
// crossed and pushed, missiles and friction.

#include <gtest/gtest.h>
#include <functional>
#include <math.h>
#include <memory>
#include <string.h>
#include <vector>

#include "actor.h"
#include "p_3dfloors.h"
#include "p_3dmidtex.h"
#include "p_blockmap.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "basictypes.h"
#include "name.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "p_hitscan.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "compatibility.h"
#include "gamedef.h"
#include "p_water.h"
#include "p_terrain.h"
#include "s_sound.h"
#include "p_acs.h"
#include "p_conversation.h"
#include "p_setup.h"
#include "p_maputl.h"
#include "po_man.h"
#include "r_main.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/specialrecorder.h"
#include "support/texturefixture.h"
#include "support/xfloors.h"
#include "a_sectoraction.h"
#include "dthinker.h"
#include "g_level.h"
#include "textures.h"

using namespace testsupport;

namespace
{

enum { MiddleLine = 3, WestWall = 0 };

class Moving : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor Walker { Radius 20 Height 56 MaxStepHeight 24 MaxDropOffHeight 24 +SOLID +SHOOTABLE Health 100 }\n"
			"actor Gunner { Radius 20 Height 56 +SOLID }\n"
			"actor Rocket { Radius 11 Height 8 +MISSILE +NOGRAVITY +DROPOFF Damage 20 }\n"
			"actor Crawler : Walker { Height 32 }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		// The maps' textures, and a short one for the walkable middle textures.
		TexMan.Init();
		for (const char *flat : { "FLOOR0", "CEIL0" })
		{
			TexMan.AddTexture(NewSolidTexture(flat, TEXUSE_Flat, 64, 64));
		}
		TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		TexMan.AddTexture(NewSolidTexture("BRIDGE", TEXUSE_Wall, 64, 16));
	}
	void TearDown() override
	{
		LineSpecials[SpecialUnderTest] = nullptr;
		Activations.clear();
		level.maptime = 0;
	}

	// A special of our own that records who set it off, from which side, with which line.
	static const int SpecialUnderTest = 250;
	struct Activation
	{
		line_t *line;
		AActor *activator;
		bool backSide;
	};
	static std::vector<Activation> Activations;
	static int Record(line_t *line, AActor *activator, bool backSide, int, int, int, int, int)
	{
		Activations.push_back({ line, activator, backSide });
		return 1;
	}
	static void GiveSpecial(line_t *ld, int activation)
	{
		LineSpecials[SpecialUnderTest] = Record;
		ld->special = SpecialUnderTest;
		ld->activation = activation;
		ld->flags |= ML_REPEAT_SPECIAL;
	}
	// A bumper whose special runs when a monster meets it, as it does once the level has begun.
	static void ArmBumper(AActor *bumper, lnSpecFunc special)
	{
		LineSpecials[SpecialUnderTest] = special;
		level.maptime = 10;
		bumper->special = SpecialUnderTest;
		bumper->activationFlags = THINGSPEC_MonsterTrigger;
	}
};
std::vector<Moving::Activation> Moving::Activations;

TEST_F(Moving, StepUpLimit)
{
	struct Case
	{
		int eastfloor;
		bool fits;
	} cases[] = {
		{ 8, true }, { 24, true }, { 25, false }, { 40, false }, { 72, false },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(c.eastfloor));
		ASSERT_TRUE(level.ok);
		AActor *a = level.Place("Walker", 200, 128);
		bool moved = P_TryMove(a, Units(300), Units(128), 0);
		EXPECT_EQ(moved, c.fits) << "step " << c.eastfloor;
		EXPECT_EQ(ToUnits(a->X()), c.fits ? 300 : 200) << "step " << c.eastfloor;
		if (moved)
		{
			EXPECT_EQ(a->floorz, Units(c.eastfloor));
			EXPECT_EQ(a->Sector, &sectors[1]);
		}
		EXPECT_FALSE(a->flags6 & MF6_MOVEINPROGRESS) << "step " << c.eastfloor;
		a->Destroy();
	}
}

TEST_F(Moving, DropOffLimit)
{
	struct Case
	{
		int eastfloor;
		bool dropoffflag;
		int dropoffarg;
		bool moves;
	} cases[] = {
		{ -16, false, 0, true },
		{ -24, false, 0, true },
		{ -25, false, 0, false },
		{ -100, false, 0, false },
		{ -100, true, 0, true },	// DROPOFF walks off anything
		{ -100, false, 1, true },	// so does a move that allows it
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(c.eastfloor));
		ASSERT_TRUE(level.ok);
		AActor *a = level.Place("Walker", 200, 128);
		if (c.dropoffflag) a->flags |= MF_DROPOFF;
		// Straddling the ledge: the floor is the high side, the drop-off the low one.
		bool moved = P_TryMove(a, Units(260), Units(128), c.dropoffarg);
		EXPECT_EQ(moved, c.moves) << c.eastfloor << " " << c.dropoffflag << " " << c.dropoffarg;
		if (moved)
		{
			EXPECT_EQ(a->floorz, 0);
			EXPECT_EQ(a->dropoffFloorZ, Units(c.eastfloor));
		}
		a->Destroy();
	}
}

TEST_F(Moving, WallsAndActorsBlock)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Walker", 40, 128);
	// Into the west wall.
	EXPECT_FALSE(P_TryMove(a, Units(10), Units(128), 0));
	EXPECT_EQ(a->BlockedByLine, &lines[WestWall]);
	EXPECT_EQ(ToUnits(a->X()), 40);
	// Against another solid actor.
	AActor *b = level.Place("Walker", 100, 128);
	EXPECT_FALSE(P_TryMove(a, Units(70), Units(128), 0));
	EXPECT_EQ(a->BlockedByActor, b);
	EXPECT_TRUE(P_TryMove(a, Units(59), Units(128), 0));	// 41 apart: the boxes just miss
	// Overlapping actors of a monster move may always move apart, never closer.
	b->SetOrigin(Units(80), Units(128), 0);
	FCheckPosition tm;
	tm.byMonsterMove = true;
	EXPECT_TRUE(P_CheckPosition(a, Units(50), Units(128), tm));
	FCheckPosition tm2;
	tm2.byMonsterMove = true;
	EXPECT_FALSE(P_CheckPosition(a, Units(65), Units(128), tm2));
	// A non-solid actor is walked through.
	b->flags &= ~MF_SOLID;
	EXPECT_TRUE(P_TryMove(a, Units(80), Units(128), 0));
	a->Destroy();
	b->Destroy();
}

// A walker meets an actor in reach in one short test unless either has a flag that takes a
// special turn: each case changes one flag of the two and shows what the meeting gives.
TEST_F(Moving, WhatAWalkerMeetingAnActorGives)
{
	struct Case
	{
		const char *what;
		ActorFlags moverFlags;
		ActorFlags2 moverFlags2;
		ActorFlags metFlags;
		ActorFlags2 metFlags2;
		int metHeight;		// 0: as defined
		bool moves;
		bool blockedByMet;	// the met actor is left as the blocker
		bool pushed;
	} cases[] = {
		{ "a solid actor blocks", 0, 0, 0, 0, 0, false, true, false },
		{ "one that is not solid is walked through", 0, 0, MF_SOLID, 0, 0, true, false, false },
		{ "one that clips through everything is walked through", 0, 0, MF_NOCLIP, 0, 0, true, false, false },
		{ "one low enough to step onto is left as the blocker", 0, 0, 0, 0, 16, false, true, false },
		{ "a pushable one is pushed and blocks", 0, 0, 0, MF2_PUSHABLE, 0, false, true, true },
		{ "a mover going through actors passes", 0, MF2_THRUACTORS, 0, 0, 0, true, false, false },
		{ "a mover that is not solid passes", MF_SOLID, 0, 0, 0, 0, true, false, false },
		{ "a mover that can pass over actors, below one, is blocked", 0, MF2_CANPASS, 0, 0, 0, false, true, false },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		AActor *a = level.Place("Walker", 40, 128);
		AActor *b = level.Place("Walker", 100, 128);
		// Flags in moverFlags and metFlags are toggled, so one list serves to set and to clear.
		a->flags ^= c.moverFlags;
		a->flags2 |= c.moverFlags2;
		b->flags ^= c.metFlags;
		b->flags2 |= c.metFlags2;
		if (c.metHeight != 0)
		{
			b->height = Units(c.metHeight);
		}
		b->pushfactor = FRACUNIT / 4;
		b->pushStamp = 1;	// last pushed at another time than this move's
		a->velx = Units(30);
		EXPECT_EQ(P_TryMove(a, Units(70), Units(128), 0), c.moves) << c.what;
		EXPECT_EQ(ToUnits(a->X()), c.moves ? 70 : 40) << c.what;
		EXPECT_EQ(a->BlockedByActor == b, c.blockedByMet) << c.what;
		EXPECT_EQ(b->velx != 0, c.pushed) << c.what;
		a->Destroy();
		b->Destroy();
	}
}

// Which line flags stop which actors at a two-sided line between two rooms of equal floors.
TEST_F(Moving, BlockingLineFlagsStopTheirActors)
{
	struct Case
	{
		DWORD lineflags;
		const char *cls;
		ActorFlags flags;		// given to the actor besides its own
		ActorFlags3 flags3;
		int compat;
		bool fits;				// the position check passes
		int floorz;				// then, in whole units
	} cases[] = {
		{ 0, "Walker", 0, 0, 0, true, 0 },
		{ ML_BLOCKING, "Walker", 0, 0, 0, false, 0 },
		{ ML_BLOCKING, "Rocket", 0, 0, 0, true, 0 },				// missiles fly over plain blocking lines
		{ ML_BLOCKEVERYTHING, "Rocket", 0, 0, 0, false, 0 },
		{ ML_BLOCKMONSTERS, "Walker", 0, 0, 0, false, 0 },
		{ ML_BLOCKMONSTERS, "Walker", 0, MF3_NOBLOCKMONST, 0, true, 0 },
		{ ML_BLOCKMONSTERS, "Walker", MF_FRIENDLY, 0, 0, false, 0 },
		{ ML_BLOCKMONSTERS, "Walker", MF_FRIENDLY, 0, COMPATF_NOBLOCKFRIENDS, true, 0 },
		{ ML_BLOCKMONSTERS, "Rocket", 0, 0, 0, true, 0 },
		{ ML_BLOCKPROJECTILE, "Rocket", 0, 0, 0, false, 0 },
		{ ML_BLOCKPROJECTILE, "Walker", 0, 0, 0, true, 0 },
		{ ML_BLOCK_FLOATERS, "Walker", 0, 0, 0, true, 0 },
		{ ML_BLOCK_FLOATERS, "Walker", MF_FLOAT, 0, 0, false, 0 },
		{ ML_BLOCK_PLAYERS, "Walker", 0, 0, 0, true, 0 },			// not a player's body
		{ ML_RAILING, "Walker", 0, 0, 0, true, 32 },				// a railing raises the floor instead
		{ ML_RAILING, "Rocket", 0, 0, 0, true, 0 },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		lines[MiddleLine].flags |= c.lineflags;
		i_compatflags = c.compat;
		AActor *a = level.Place(c.cls, 200, 128, 16);
		a->flags |= c.flags;
		a->flags3 |= c.flags3;
		FCheckPosition tm;
		bool fits = P_CheckPosition(a, Units(250), Units(128), tm);
		i_compatflags = 0;
		EXPECT_EQ(fits, c.fits) << c.cls << " line flags " << c.lineflags;
		if (fits)
		{
			EXPECT_EQ(tm.floorz, Units(c.floorz)) << c.cls << " line flags " << c.lineflags;
		}
		else
		{
			EXPECT_EQ(a->BlockedByLine, &lines[MiddleLine]) << c.cls << " line flags " << c.lineflags;
		}
		a->Destroy();
	}
}

// The position vector's form tests at its x and y, whatever its z, as the two-number form does.
TEST_F(Moving, APositionVectorIsCheckedAtItsXAndY)
{
	PlayLevel map(TwoRooms(0));
	ASSERT_TRUE(map.ok);
	AActor *a = map.Place("Walker", 128, 128);
	struct Case
	{
		double x, y, z;
		bool fits;
	} cases[] = {
		{ 100, 128, 0, true }, { 100, 128, 500, true }, { 10, 128, 0, false }, { 10, 128, -500, false },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(P_CheckPosition(a, fixedvec3{ Units(c.x), Units(c.y), Units(c.z) }), c.fits)
			<< c.x << ", " << c.y << ", " << c.z;
		EXPECT_EQ(P_CheckPosition(a, Units(c.x), Units(c.y)), c.fits) << c.x << ", " << c.y;
		EXPECT_EQ(a->BlockedByLine, c.fits ? nullptr : &lines[WestWall]) << c.x << ", " << c.y << ", " << c.z;
	}
	a->Destroy();
}

// A railing beside a sloped floor: the railing restriction weighs the opening's bottom against the
// actor's own floor where the opening is taken, on the line, not where the actor's centre would be.
TEST_F(Moving, TheRailingRestrictionWeighsTheFloorAtTheOpening)
{
	struct Case
	{
		int eastfloor;
		bool restricted;
		int floorz;				// in whole units
	} cases[] = {
		{ 0, false, 32 }, { 0, true, 32 }, { 8, false, 40 }, { 8, true, 8 },
	};
	for (const Case &c : cases)
	{
		PlayLevel map(TwoRooms(c.eastfloor));
		ASSERT_TRUE(map.ok);
		// z = (x - 256) / 8: 0 on the middle line, below it in the west room.
		sectors[0].floorplane.set(-FRACUNIT / 8, 0, FRACUNIT, 32 * FRACUNIT);
		ASSERT_EQ(sectors[0].floorplane.ZatPoint(Units(256), Units(128)), 0);
		lines[MiddleLine].flags |= ML_RAILING;
		AActor *a = map.Place("Walker", 240, 128, -2);
		const DWORD flags2 = level.flags2;
		if (c.restricted)
		{
			level.flags2 |= LEVEL2_RAILINGHACK;
		}
		FCheckPosition tm;
		bool fits = P_CheckPosition(a, Units(245), Units(128), tm);
		level.flags2 = flags2;
		EXPECT_TRUE(fits) << "east floor " << c.eastfloor << (c.restricted ? ", restricted" : "");
		EXPECT_EQ(tm.floorz, Units(c.floorz)) << "east floor " << c.eastfloor << (c.restricted ? ", restricted" : "");
		a->Destroy();
	}
}

TEST_F(Moving, CrossingALineRunsItsSpecial)
{
	struct Case
	{
		int activation;
		bool mcross;	// the actor has ACTIVATEMCROSS
		bool runs;
	} cases[] = {
		{ SPAC_AnyCross, false, true },
		{ SPAC_MCross, true, true },
		{ SPAC_MCross, false, false },	// an ordinary actor crosses as "any"
		{ SPAC_Cross, false, false },	// players only
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		GiveSpecial(&lines[MiddleLine], c.activation);
		AActor *a = level.Place("Walker", 240, 128);
		if (c.mcross) a->flags2 |= MF2_ACTIVATEMCROSS;
		// Pushed east across the line in one move short enough for the box to touch it.
		ASSERT_TRUE(P_TryMove(a, Units(270), Units(128), 0));
		ASSERT_EQ(Activations.size(), c.runs ? 1u : 0u) << c.activation << " " << c.mcross;
		if (c.runs)
		{
			EXPECT_EQ(Activations[0].line, &lines[MiddleLine]);
			EXPECT_EQ(Activations[0].activator, a);
			EXPECT_FALSE(Activations[0].backSide);	// crossed from the front (west) side
		}
		// A move that touches the line without crossing it runs nothing.
		Activations.clear();
		ASSERT_TRUE(P_TryMove(a, Units(272), Units(128), 0));
		EXPECT_TRUE(Activations.empty());
		a->Destroy();
		TearDown();
	}
}

TEST_F(Moving, PushingAWallRunsItsPushSpecial)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	GiveSpecial(&lines[WestWall], SPAC_Push);
	lines[WestWall].flags |= ML_MONSTERSCANACTIVATE;	// the walker is no player
	AActor *a = level.Place("Walker", 40, 128);
	EXPECT_FALSE(P_TryMove(a, Units(10), Units(128), 0));
	EXPECT_TRUE(Activations.empty());	// only actors that push walls
	a->flags2 |= MF2_CANPUSHWALLS;
	EXPECT_FALSE(P_TryMove(a, Units(10), Units(128), 0));
	ASSERT_EQ(Activations.size(), 1u);
	EXPECT_EQ(Activations[0].activator, a);
	a->Destroy();
}

TEST_F(Moving, MissilesDoNotClimbAndHitWhatTheyMeet)
{
	PlayLevel level(TwoRooms(8));
	ASSERT_TRUE(level.ok);
	AActor *shooter = level.Place("Gunner", 60, 60);	// another species: no infighting rule spares the victim
	AActor *rocket = level.Place("Rocket", 240, 128);
	rocket->target = shooter;
	// An 8-unit step stops a missile that a walker would climb.
	EXPECT_FALSE(P_TryMove(rocket, Units(270), Units(128), 0));
	// Its own shooter never stops it.
	EXPECT_TRUE(P_TryMove(rocket, Units(60), Units(80), 0));
	// Another shootable actor in the way does, and takes the damage.
	AActor *victim = level.Place("Walker", 60, 140);
	int health = victim->health;
	EXPECT_FALSE(P_TryMove(rocket, Units(60), Units(110), 0));
	EXPECT_EQ(rocket->BlockedByActor, victim);
	EXPECT_LT(victim->health, health);
	// Over the victim's head it passes.
	rocket->SetZ(Units(60));
	EXPECT_TRUE(P_TryMove(rocket, Units(60), Units(110), 0));
	rocket->Destroy();
	victim->Destroy();
	shooter->Destroy();
}

// Six actors, every second one of the odd class, wander the level for 200 tics on a fixed pattern
// of moves; land puts each on its floor after a move. Their final places and heights.
std::vector<fixed_t> Wander(PlayLevel &level, const char *odd, int firstx, bool land)
{
	std::vector<fixed_t> out;
	std::vector<AActor *> actors;
	for (int i = 0; i < 6; i++)
	{
		actors.push_back(level.Place(i & 1 ? odd : "Walker", firstx + i * 30, 40 + (i % 3) * 60));
	}
	for (int tic = 0; tic < 200; tic++)
	{
		for (size_t i = 0; i < actors.size(); i++)
		{
			AActor *a = actors[i];
			fixed_t dx = ((tic * 7 + int(i) * 13) % 11 - 5) * FRACUNIT * 3 / 2;
			fixed_t dy = ((tic * 5 + int(i) * 3) % 9 - 4) * FRACUNIT * 5 / 3;
			if (P_TryMove(a, a->X() + dx, a->Y() + dy, int(i & 1)) && land)
			{
				a->SetZ(a->floorz);
			}
		}
	}
	for (AActor *a : actors)
	{
		out.push_back(a->X());
		out.push_back(a->Y());
		out.push_back(a->floorz);
		out.push_back(a->ceilingz);
		a->Destroy();
	}
	return out;
}

TEST_F(Moving, SameMovesGiveTheSamePositions)
{
	auto run = [&]() {
		PlayLevel level(TwoRooms(16));
		return Wander(level, "Walker", 40, false);
	};
	std::vector<fixed_t> first = run();
	std::vector<fixed_t> second = run();
	EXPECT_EQ(first, second);
}

// What a move leaves the actor linked into is what a fresh link at its new place gives: the
// sector, the sectors its box touches (in their order), its blockmap cells and the render tree's
// leaf under it. A ghost wanders over room grids with steps, a slope, a 3D floor and a
// polyobject wall; its twin is unlinked and linked again by hand wherever the ghost arrives, so
// both carry the same history of lists.
TEST_F(Moving, AMoveLinksTheActorAsAFreshLinkWould)
{
	LoadedDefinitions loaded = LoadDefinitions("actor Ghost { Radius 20 Height 40 MaxStepHeight 24 }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;

	// A polyobject wall, listed in every cell, across the middle of the grid's bottom row.
	vertex_t pv1 = { 150 * FRACUNIT, 40 * FRACUNIT }, pv2 = { 230 * FRACUNIT, 100 * FRACUNIT };
	line_t pwall = {};
	FPolyObj po;
	std::vector<polyblock_t> polylinks;
	std::vector<polyblock_t *> polycells;
	auto addpolyobject = [&]() {
		pwall.v1 = &pv1;
		pwall.v2 = &pv2;
		pwall.dx = pv2.x - pv1.x;
		pwall.dy = pv2.y - pv1.y;
		pwall.bbox[BOXLEFT] = pv1.x;
		pwall.bbox[BOXRIGHT] = pv2.x;
		pwall.bbox[BOXBOTTOM] = pv1.y;
		pwall.bbox[BOXTOP] = pv2.y;
		pwall.frontsector = &sectors[1];
		po.Lines.Push(&pwall);
		polylinks.assign(size_t(bmapwidth) * bmapheight, polyblock_t{ &po, nullptr, nullptr });
		for (polyblock_t &link : polylinks) polycells.push_back(&link);
		PolyBlockMap = polycells.data();
	};
	std::unique_ptr<SolidLayer> layer;
	struct Case
	{
		const char *what;
		std::function<void()> shape;
	} cases[] = {
		{ "steps", [] {} },
		{ "a slope", [] {
			// Room 4 rises from 0 at x = 128 to 16 at x = 256.
			double n = sqrt(1 + 1.0 / 64);
			fixed_t a = fixed_t(lround(-65536 / 8.0 / n)), c = fixed_t(lround(65536 / n));
			sectors[4].floorplane.set(a, 0, c, -a * 128);
		} },
		{ "a 3D floor", [&] { layer = std::make_unique<SolidLayer>(&sectors[2], &sectors[0], -8, 12); } },
		{ "a polyobject wall", addpolyobject },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(RoomGrid(3, 3, 128, [](int sec) {
			MapSector s;
			s.floor = (sec * 8) % 24;
			s.ceiling = 128;
			return s;
		}));
		ASSERT_TRUE(level.ok);
		c.shape();
		AActor *ghost = level.Place("Ghost", 64, 64);
		AActor *twin = level.Place("Ghost", 64, 64);
		auto links = [](AActor *a) {
			std::vector<int> out{ int(a->Sector - sectors) };
			for (msecnode_t *n = a->touchingSectors; n != nullptr; n = n->m_tnext) out.push_back(int(n->m_sector - sectors));
			out.push_back(-1);
			for (FBlockNode *b = a->blockNodes; b != nullptr; b = b->chainNext) out.push_back(b->cellIndex);
			return out;
		};
		int moved = 0, crossing = 0;
		for (int step = 0; step < 300; step++)
		{
			fixed_t dx = ((step * 7) % 11 - 5) * FRACUNIT * 9 / 4 + FRACUNIT / 3;
			fixed_t dy = ((step * 5) % 9 - 4) * FRACUNIT * 8 / 3 + FRACUNIT / 5;
			if (!P_TryMove(ghost, ghost->X() + dx, ghost->Y() + dy, 1))
			{
				continue;
			}
			moved++;
			twin->UnlinkFromWorld();
			twin->SetXY(ghost->X(), ghost->Y());
			twin->LinkToWorld(false);
			ASSERT_EQ(links(ghost), links(twin)) << c.what << ", step " << step;
			ASSERT_EQ(ghost->Sector, P_PointInSector(ghost->X(), ghost->Y())) << c.what << ", step " << step;
			ASSERT_EQ(P_ActorRenderSubsector(ghost), R_PointInSubsector(ghost->X(), ghost->Y())) << c.what;
			crossing += ghost->touchingSectors != nullptr && ghost->touchingSectors->m_tnext != nullptr;
		}
		EXPECT_GT(moved, 150) << c.what;
		EXPECT_GT(crossing, 20) << c.what;
		ghost->Destroy();
		twin->Destroy();
		layer.reset();
		PolyBlockMap = nullptr;
	}
}

// The same where a move keeps the actor in its cells only by the map's edges, leaves the map or
// comes back, and after the actor's size changed while it was linked: every node it has stands
// at the head of its cell, in the cells a fresh link gives.
TEST_F(Moving, AMoveOverTheMapsEdgesLinksTheActorAsAFreshLinkWould)
{
	LoadedDefinitions loaded = LoadDefinitions("actor Wisp { Radius 20 Height 40 +NOCLIP +NOGRAVITY }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	PlayLevel level(RoomGrid(2, 2, 128));
	ASSERT_TRUE(level.ok);
	AActor *wisp = level.Place("Wisp", 64, 64);
	AActor *twin = level.Place("Wisp", 64, 64);
	AActor *other = level.Place("Wisp", 64, 64);
	struct Step
	{
		const char *what;
		int x, y, radius;
	} path[] = {
		{ "within its cells", 70, 60, 20 },
		{ "over a cell edge", 120, 60, 20 },
		{ "back", 100, 60, 20 },
		{ "past the map's left edge", 6, 60, 20 },
		{ "further past it, in the same cells", 2, 64, 20 },
		{ "past the bottom left corner", 4, 6, 20 },
		{ "grown where it stands", 4, 6, 100 },
		{ "grown, a step on", 8, 10, 100 },
		{ "grown, further past the left edge, in the same cells", -40, 10, 100 },
		{ "grown, a step back", -36, 12, 100 },
		{ "off the map", -400, 10, 20 },
		{ "back on", 30, 30, 20 },
		{ "shrunk where it stands", 30, 30, 8 },
		{ "shrunk, a step on", 34, 30, 8 },
		{ "past the top right corner", 250, 252, 8 },
		{ "along the top edge", 200, 254, 8 },
	};
	auto cells = [](AActor *a) {
		std::vector<int> out;
		for (FBlockNode *b = a->blockNodes; b != nullptr; b = b->chainNext) out.push_back(b->cellIndex);
		return out;
	};
	for (const Step &step : path)
	{
		// Another actor linked since keeps the wisp's nodes off the heads of some cells.
		other->UnlinkFromWorld();
		other->SetXY(wisp->X(), wisp->Y());
		other->LinkToWorld(false);
		wisp->radius = twin->radius = step.radius * FRACUNIT;
		ASSERT_TRUE(P_TryMove(wisp, step.x * FRACUNIT, step.y * FRACUNIT, 0)) << step.what;
		for (FBlockNode *b = wisp->blockNodes; b != nullptr; b = b->chainNext)
		{
			EXPECT_EQ(blocklinks[b->cellIndex], b) << step.what << ", cell " << b->cellIndex;
		}
		twin->UnlinkFromWorld();
		twin->SetXY(wisp->X(), wisp->Y());
		twin->LinkToWorld(false);
		EXPECT_EQ(cells(wisp), cells(twin)) << step.what;
	}
	wisp->Destroy();
	twin->Destroy();
	other->Destroy();
}

// A box that reaches past the largest coordinate is clamped to it, not wrapped round to the
// smallest: the walls on the map's far edges still block an actor whose box reaches them.
TEST_F(Moving, TheFarEdgesWallsBlockABoxReachingPastThem)
{
	MapBuilder map;
	const int x0 = 32511, y0 = 32511, x1 = 32767, y1 = 32767;
	map.Sector(MapSector());
	map.Wall(x0, y0, x0, y1, 0);
	map.Wall(x1, y0, x0, y0, 0);
	map.Wall(x0, y1, x1, y1, 0);
	map.Wall(x1, y1, x1, y0, 0);
	map.Thing(MapThing{ 0, x0 + 64, y0 + 64, 0, 0, 1, 7 });
	PlayLevel level(map);
	ASSERT_TRUE(level.ok);
	AActor *walker = level.Place("Walker", x0 + 128, y0 + 128);
	struct Case
	{
		const char *what;
		fixed_t x, y;
		bool fits;
	} cases[] = {
		{ "in the room", (x0 + 128) * FRACUNIT, (y0 + 128) * FRACUNIT, true },
		{ "short of the right wall", (x1 - 21) * FRACUNIT, (y0 + 128) * FRACUNIT, true },
		{ "its box over the right wall and the range's end", (x1 - 10) * FRACUNIT, (y0 + 128) * FRACUNIT, false },
		{ "its box over the top wall and the range's end", (x0 + 128) * FRACUNIT, (y1 - 10) * FRACUNIT, false },
		{ "its centre at the range's end", INT32_MAX, (y0 + 128) * FRACUNIT, false },
	};
	for (const Case &c : cases)
	{
		FCheckPosition tm;
		EXPECT_EQ(P_CheckPosition(walker, c.x, c.y, tm), c.fits) << c.what;
		EXPECT_EQ(walker->BlockedByLine != nullptr, !c.fits) << c.what;
	}
	walker->Destroy();
}

// An actor is in reach while both distances are under the two radii summed, to the last
// fraction, on either side of either axis.
TEST_F(Moving, ActorsBlockWhileBothDistancesAreUnderTheRadiiSummed)
{
	MapBuilder map;
	map.Sector(MapSector());
	map.Wall(-40, -40, -40, 40, 0);
	map.Wall(-40, 40, 40, 40, 0);
	map.Wall(40, 40, 40, -40, 0);
	map.Wall(40, -40, -40, -40, 0);
	map.Thing(MapThing{ 0, 0, 0, 0, 0, 1, 7 });
	PlayLevel level(map);
	ASSERT_TRUE(level.ok);
	AActor *other = level.Place("Gunner", 0, 20);
	AActor *walker = level.Place("Walker", 0, -20);
	const fixed_t reach = 40 * FRACUNIT, ox = 0, oy = 20 * FRACUNIT;
	struct Case
	{
		const char *what;
		fixed_t x, y;
		bool blocked;
	} cases[] = {
		{ "a fraction short on the right", ox + reach - 1, oy, true },
		{ "just touching on the right", ox + reach, oy, false },
		{ "a fraction short on the left", ox - reach + 1, oy, true },
		{ "just touching on the left", ox - reach, oy, false },
		{ "a fraction short above", ox, oy + reach - 1, true },
		{ "just touching above", ox, oy + reach, false },
		{ "a fraction short below, at its own place", ox, oy - reach + 1, true },
		{ "a fraction short on both axes", ox + reach - 1, oy - reach + 1, true },
		{ "near on one axis, touching on the other", ox + 5, oy + reach, false },
	};
	for (const Case &c : cases)
	{
		FCheckPosition tm;
		P_CheckPosition(walker, c.x, c.y, tm, true);
		EXPECT_EQ(walker->BlockedByActor, c.blocked ? other : nullptr) << c.what;
	}
	walker->Destroy();
	other->Destroy();
}

// A box near sloped walls meets exactly the walls whose boxes overlap it and whose lines cross
// it, at every fraction of a unit: the check settles most walls from their cell entries, which
// must agree with the full side test of each.
TEST_F(Moving, SlopedWallsBlockExactlyTheBoxesTheirLinesCross)
{
	MapBuilder map;
	map.Sector(MapSector());
	map.Wall(0, 0, 37, 256, 0);
	map.Wall(37, 256, 300, 219, 0);
	map.Wall(300, 219, 256, 0, 0);
	map.Wall(256, 0, 0, 0, 0);
	map.Thing(MapThing{ 0, 128, 128, 0, 0, 1, 7 });
	PlayLevel level(map);
	ASSERT_TRUE(level.ok);
	AActor *walker = level.Place("Walker", 128, 128);
	unsigned state = 11;
	auto next = [&](unsigned n) { state = state * 1103515245u + 12345u; return (state >> 4) % n; };
	int blocked = 0;
	for (int i = 0; i < 4000; i++)
	{
		// Around the three sloped walls, up to a radius beyond them, at any fraction; or with a
		// corner of the box a few steps off a point on one of them, where its side is the
		// nearest thing to a tie.
		const line_t &wall = lines[next(3)];
		const bool nearCorner = next(2) == 0;
		const int64_t along = nearCorner ? int64_t(next(257)) << 8 : int64_t(next(1u << 16));
		fixed_t x = fixed_t(wall.v1->x + (int64_t(wall.dx) * along >> 16));
		fixed_t y = fixed_t(wall.v1->y + (int64_t(wall.dy) * along >> 16));
		if (nearCorner)
		{
			x += (next(2) ? walker->radius : -walker->radius) + fixed_t(next(7)) - 3;
			y += (next(2) ? walker->radius : -walker->radius) + fixed_t(next(7)) - 3;
		}
		else
		{
			x += fixed_t(next(100 << 16)) - (50 << 16);
			y += fixed_t(next(100 << 16)) - (50 << 16);
		}
		const FBoundingBox box(x, y, walker->radius);
		bool crossed = false;
		for (int l = 0; l < numlines; l++)
		{
			const line_t *ld = &lines[l];
			crossed |= box.Right() > ld->bbox[BOXLEFT] && box.Left() < ld->bbox[BOXRIGHT]
				&& box.Top() > ld->bbox[BOXBOTTOM] && box.Bottom() < ld->bbox[BOXTOP] && box.BoxOnLineSide(ld) == -1;
		}
		FCheckPosition tm;
		ASSERT_EQ(P_CheckPosition(walker, x, y, tm), !crossed) << x << ", " << y;
		blocked += crossed;
	}
	// Both ways are well taken.
	EXPECT_GT(blocked, 1000) << "of 4000";
	EXPECT_LT(blocked, 3000) << "of 4000";
	walker->Destroy();
}

// A step up is tested where the actor stands, at the new floor's height: a solid actor hovering
// above it there blocks the step, whether it stands among the actors the position check met at
// the new place (a short step) or beyond them (a long jump from another blockmap cell), and
// whether it lies ahead of the climber in the cells' lists (linked later) or behind it.
TEST_F(Moving, AnActorAboveTheOldPlaceBlocksTheStepUp)
{
	LoadedDefinitions loaded = LoadDefinitions(
		"actor Climber { Radius 20 Height 56 MaxStepHeight 24 +SOLID +CANPASS }\n"
		"actor Floater { Radius 20 Height 16 +SOLID +NOGRAVITY }\n"
		"actor Marker { Radius 8 Height 8 }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	struct Case
	{
		const char *what;
		int fromx;
		int floaterz;		// 0: none
		bool moves;
		int crowd;			// actors nothing can touch, met before the floater
		bool floaterFirst;	// the floater linked before the climber, so behind it in every cell
	} cases[] = {
		{ "a short step, nothing above", 230, 0, true, 0 },
		{ "a short step, an actor in the way", 230, 60, false, 0 },
		{ "a short step, an actor high enough", 230, 84, true, 0 },
		{ "a long jump, nothing above", 140, 0, true, 0 },
		{ "a long jump, an actor in the way", 140, 60, false, 0 },
		{ "a long jump, an actor high enough", 140, 84, true, 0 },
		{ "a short step, an actor in the way behind a crowd", 230, 60, false, 600 },
		{ "a long jump, an actor high enough behind a crowd", 140, 84, true, 600 },
		{ "a short step, an actor in the way linked first", 230, 60, false, 0, true },
		{ "a long jump, an actor in the way linked first", 140, 60, false, 0, true },
		{ "a short step, an actor high enough linked first", 230, 84, true, 0, true },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(24));
		ASSERT_TRUE(level.ok);
		AActor *floater = c.floaterFirst ? level.Place("Floater", c.fromx, 128, c.floaterz) : nullptr;
		AActor *a = level.Place("Climber", c.fromx, 128);
		if (!c.floaterFirst && c.floaterz > 0)
		{
			floater = level.Place("Floater", c.fromx, 128, c.floaterz);
		}
		// Each linked later, so ahead of the floater in every cell.
		std::vector<AActor *> crowd;
		for (int i = 0; i < c.crowd; i++)
		{
			crowd.push_back(level.Place("Marker", 200 + i % 48, 112 + i % 32));
		}
		EXPECT_EQ(P_CheckMove(a, Units(240), Units(128)), c.moves) << c.what;
		EXPECT_EQ(P_TryMove(a, Units(240), Units(128), 0), c.moves) << c.what;
		EXPECT_EQ(ToUnits(a->X()), c.moves ? 240 : c.fromx) << c.what;
		EXPECT_EQ(a->floorz, c.moves ? Units(24) : 0) << c.what;
		a->Destroy();
		if (floater != nullptr) floater->Destroy();
		for (AActor *marker : crowd) marker->Destroy();
	}
}

// The step-up test's overlap is strict on both axes: an actor at the sum of the radii on either
// axis is beside the climber, one a fraction closer on both is in its way, and no quicker first
// look at the climber's cells may pass it over.
TEST_F(Moving, TheStepUpMeetsAnActorOnlyCloserThanTheRadiiOnBothAxes)
{
	LoadedDefinitions loaded = LoadDefinitions(
		"actor Climber { Radius 20 Height 56 MaxStepHeight 24 +SOLID +CANPASS }\n"
		"actor Floater { Radius 20 Height 16 +SOLID +NOGRAVITY }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	const double in = 40 - 1.0 / 65536;
	struct Case
	{
		double dx, dy;		// the floater from the climber's old place
		bool moves;
	} cases[] = {
		{ 40, 0, true }, { in, 0, false }, { -40, 0, true }, { -in, 0, false },
		{ 0, 40, true }, { 0, -in, false }, { in, 40, true }, { -40, -in, true },
		{ in, in, false }, { -in, in, false }, { 0, 0, false },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(24));
		ASSERT_TRUE(level.ok);
		// A long jump, so that the floater is out of reach of the new place.
		AActor *a = level.Place("Climber", 140, 128);
		AActor *floater = level.Place("Floater", 140 + c.dx, 128 + c.dy, 60);
		EXPECT_EQ(P_TryMove(a, Units(240), Units(128), 0), c.moves) << c.dx << ", " << c.dy;
		a->Destroy();
		floater->Destroy();
	}
}

// The step-up test finds an actor in the way by the cells the climber is linked into only while
// they are those of its box: a climber grown since its link is tested over its box's cells, and
// an actor above them, in a cell the link does not reach, blocks the step.
TEST_F(Moving, AStepUpIsTestedOverTheBoxOfAClimberGrownSinceItsLink)
{
	LoadedDefinitions loaded = LoadDefinitions(
		"actor Climber { Radius 20 Height 56 MaxStepHeight 24 +SOLID +CANPASS }\n"
		"actor Floater { Radius 20 Height 16 +SOLID +NOGRAVITY }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	for (int floaterz : { 60, 84 })
	{
		PlayLevel level(TwoRooms(24));
		ASSERT_TRUE(level.ok);
		AActor *a = level.Place("Climber", 200, 128);
		AActor *floater = level.Place("Floater", 300, 128, floaterz);
		for (const FBlockNode *mine = a->blockNodes; mine != nullptr; mine = mine->chainNext)
		{
			for (const FBlockNode *its = floater->blockNodes; its != nullptr; its = its->chainNext)
			{
				ASSERT_NE(mine->cellIndex, its->cellIndex);
			}
		}
		a->radius = Units(100);
		const bool moves = floaterz == 84;
		EXPECT_EQ(P_TryMove(a, Units(240), Units(128), 0), moves) << floaterz;
		EXPECT_EQ(ToUnits(a->X()), moves ? 240 : 200) << floaterz;
		a->Destroy();
		floater->Destroy();
	}
}

// A ripping missile hurts each actor it passes through once per record: checks that share a
// record (the steps of one tic) skip the actors it has ripped, a new record hurts them again.
TEST_F(Moving, ARipperHurtsEachActorOncePerRecord)
{
	LoadedDefinitions loaded = LoadDefinitions(
		"actor Victim { Radius 20 Height 56 +SOLID +SHOOTABLE Health 1000 }\n"
		"actor Blade { Radius 8 Height 8 Speed 10 Damage 5 +MISSILE +NOGRAVITY +RIPPER +DROPOFF }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	AActor *victim = level.Place("Victim", 128, 128);
	AActor *other = level.Place("Victim", 128, 200);
	AActor *blade = level.Place("Blade", 60, 128, 20);
	FCheckPosition first(true);
	EXPECT_TRUE(P_CheckPosition(blade, Units(120), Units(128), first));
	int afterFirst = victim->health;
	EXPECT_LT(afterFirst, 1000);
	EXPECT_TRUE(P_CheckPosition(blade, Units(130), Units(128), first));
	EXPECT_EQ(victim->health, afterFirst);
	// Another actor met with the same record is hurt once too.
	EXPECT_TRUE(P_CheckPosition(blade, Units(128), Units(190), first));
	int otherAfter = other->health;
	EXPECT_LT(otherAfter, 1000);
	EXPECT_TRUE(P_CheckPosition(blade, Units(128), Units(195), first));
	EXPECT_EQ(other->health, otherAfter);
	EXPECT_EQ(victim->health, afterFirst);
	FCheckPosition second(true);
	EXPECT_TRUE(P_CheckPosition(blade, Units(125), Units(128), second));
	EXPECT_LT(victim->health, afterFirst);
	blade->Destroy();
	victim->Destroy();
	other->Destroy();
}

TEST(Friction, MoveFactorsOfFrictionValues)
{
	struct Case
	{
		int friction;
		int movefactor;
	} cases[] = {
		{ 0xE800, 2048 }, { 0xF000, 1566 }, { 0xE000, 95 }, { 0x7400, 32 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(FrictionToMoveFactor(c.friction), c.movefactor) << std::hex << c.friction;
	}
}

TEST_F(Moving, ActorFrictionScalesTheFloors)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Walker", 100, 100);
	int movefactor;
	EXPECT_EQ(P_GetFriction(a, &movefactor), ORIG_FRICTION);
	EXPECT_EQ(movefactor, ORIG_FRICTION_FACTOR);
	a->friction = FRACUNIT / 2;
	EXPECT_EQ(P_GetFriction(a, &movefactor), 0x7400);
	EXPECT_EQ(movefactor, 32);
	// A sector with its own friction counts for an actor standing on its floor.
	a->friction = FRACUNIT;
	sectors[0].Flags |= 0x10;
	sectors[0].friction = 0xF000;
	sectors[0].movefactor = 1566;
	EXPECT_EQ(P_GetFriction(a, &movefactor), 0xF000);
	EXPECT_EQ(movefactor, 1566);
	a->Destroy();
}

// A floor terrain with a friction of its own, and what keeps an actor from feeling it.
TEST_F(Moving, FloorTerrainFriction)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	P_ClearTerrainTypes(1);
	FTerrainDef ice = Terrains[0];
	ice.Name = "Ice";
	ice.friction = 0xF000;
	ice.moveFactor = 1566;
	Terrains.Push(ice);
	struct Case
	{
		const char *what;
		int terrain;			// the floor override of the actor's sector
		int textureterrain;		// the terrain of its floor texture
		DWORD flags;
		DWORD flags2;
		fixed_t above;			// height above the floor
		int waterlevel;
		fixed_t friction;
		int movefactor;
	} cases[] = {
		{ "no terrain", -1, -1, 0, 0, 0, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR },
		{ "ice", 1, -1, 0, 0, 0, 0, 0xF000, 1566 },
		{ "terrain index out of the table", 7, -1, 0, 0, 0, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR },
		{ "above the ice", 1, -1, 0, 0, 8 * FRACUNIT, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR },
		{ "without gravity", 1, -1, MF_NOGRAVITY, 0, 0, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR },
		{ "no clipping", 1, -1, MF_NOCLIP, 0, 0, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR },
		{ "flying", 1, -1, MF_NOGRAVITY, MF2_FLYING, 0, 0, FRICTION_FLY, ORIG_FRICTION_FACTOR },
		{ "wading on ice", 1, -1, 0, 0, 0, 1, 0xF000, 1566 },
		{ "swimming over ice", 1, -1, 0, 0, 0, 2, 0xF000, 1566 / 2 },
		{ "ice by the floor texture", -1, 1, 0, 0, 0, 0, 0xF000, 1566 },
		{ "the override before the texture", 0, 1, 0, 0, 0, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR },
	};
	for (const Case &c : cases)
	{
		AActor *a = level.Place("Walker", 100, 100);
		ASSERT_NE(a->touchingSectors, nullptr) << c.what;
		a->Sector->terrainnum[sector_t::floor] = c.terrain;
		TerrainTypes.Clear();
		if (c.textureterrain >= 0)
		{
			TerrainTypes.Set(a->Sector->GetTexture(sector_t::floor).GetIndex(), c.textureterrain);
		}
		a->flags |= ActorFlags::FromInt(c.flags);
		a->flags2 |= ActorFlags2::FromInt(c.flags2);
		a->SetZ(a->floorz + c.above);
		a->waterlevel = c.waterlevel;
		int movefactor = 0;
		EXPECT_EQ(P_GetFriction(a, &movefactor), c.friction) << c.what;
		EXPECT_EQ(movefactor, c.movefactor) << c.what;
		EXPECT_EQ(P_GetFriction(a, nullptr), c.friction) << c.what;
		a->Sector->terrainnum[sector_t::floor] = -1;
		a->Destroy();
	}
	P_ClearTerrainTypes(1);
}

}

namespace
{

TEST_F(Moving, AThreeDFloorTopTakenFromACeilingIsNoSteepSlope)
{
	// The east room holds a solid 3D floor from -8 to 0 whose top is its control sector's ceiling,
	// a plane facing down. Stepping onto it is stepping onto a flat floor.
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	ASSERT_NE(sectors[1].e, nullptr);
	secplane_t top, bottom;
	top.set(0, 0, -FRACUNIT, 0);
	bottom.set(0, 0, FRACUNIT, 8 * FRACUNIT);
	F3DFloor ff = {};
	ff.flags = FF_EXISTS | FF_SOLID;
	ff.top.plane = &top;
	ff.bottom.plane = &bottom;
	sectors[1].e->XFloor.ffloors.Push(&ff);
	AActor *a = level.Place("Walker", 200, 128);
	EXPECT_TRUE(P_TryMove(a, Units(300), Units(128), 0));
	EXPECT_EQ(ToUnits(a->X()), 300);
	sectors[1].e->XFloor.ffloors.Clear();
	a->Destroy();
}

}

namespace
{

// A 16-unit tall middle texture made walkable on the middle line, hung from the floor so its
// bottom is bottom units up.
FTextureID Bridge(int bottom, DWORD extraflags = 0)
{
	FTextureID tex = TexMan.CheckForTexture("BRIDGE", TEXUSE_Wall);
	line_t *ld = &lines[MiddleLine];
	ld->sidedef[0]->SetTexture(side_t::mid, tex);
	ld->sidedef[0]->SetTextureYOffset(side_t::mid, Units(bottom));
	ld->flags |= ML_3DMIDTEX | ML_DONTPEGBOTTOM | extraflags;
	return tex;
}

TEST_F(Moving, WalkableMiddleTextures)
{
	// The walker (height 56, middle 28, step 24) and the crawler (height 32) walk from the west
	// room onto the middle line, where a bridge hangs; then along the line on top of it.
	struct Case
	{
		const char *what;
		const char *cls;
		int bridge;			// bottom of the bridge; its top is 16 higher
		double z, fromx, fromy, tox, toy;
		DWORD flags;
		bool moves;
		int floorz, ceilingz, dropoff;
	} cases[] = {
		{ "steps onto a top within the step height", "Walker", 8, 0, 200, 128, 256, 128, 0, true, 24, 128, 24 },
		{ "a top above the step height blocks", "Walker", 16, 0, 200, 128, 256, 128, 0, false, 0, 0, 0 },
		{ "a bridge above the middle is a ceiling", "Walker", 40, 0, 200, 128, 256, 128, 0, false, 0, 0, 0 },
		{ "a shorter actor passes under it", "Crawler", 40, 0, 200, 128, 256, 128, 0, true, 0, 40, 0 },
		{ "walking along the top keeps it as the drop-off", "Walker", 24, 40, 256, 100, 256, 160, 0, true, 40, 128, 40 },
		{ "a missile level with it hits it", "Rocket", 24, 28, 200, 128, 256, 128, 0, false, 0, 0, 0 },
		{ "unless the line lets missiles through", "Rocket", 24, 28, 200, 128, 256, 128, ML_3DMIDTEX_IMPASS, true, 0, 128, 0 },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		FTextureID tex = Bridge(c.bridge, c.flags);
		AActor *a = level.Place(c.cls, c.fromx, c.fromy, c.z);
		bool moved = P_TryMove(a, Units(c.tox), Units(c.toy), 0);
		EXPECT_EQ(moved, c.moves) << c.what;
		EXPECT_EQ(ToUnits(a->X()), moved ? c.tox : c.fromx) << c.what;
		if (moved && c.moves)
		{
			EXPECT_EQ(a->floorz, Units(c.floorz)) << c.what;
			EXPECT_EQ(a->ceilingz, Units(c.ceilingz)) << c.what;
			EXPECT_EQ(a->dropoffFloorZ, Units(c.dropoff)) << c.what;
			if (c.floorz > 0)
			{
				EXPECT_EQ(FTextureID(a->floorTex).GetIndex(), tex.GetIndex()) << c.what;
			}
		}
		a->Destroy();
	}
}

TEST_F(Moving, MiddleTextureOpeningForActorsAtItsMiddle)
{
	// An actor whose middle is exactly at the texture's middle counts as above it; one unit lower
	// it is under it. Only a line with the flag has a walkable middle texture at all.
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	Bridge(24);		// 24 to 40, middle 32
	AActor *a = level.Place("Walker", 256, 128, 4);	// middle 32
	FLineOpening open;
	P_LineOpening(open, a, &lines[MiddleLine], Units(256), Units(128), Units(256), Units(128));
	EXPECT_TRUE(open.aboveMidTexture);
	EXPECT_FALSE(open.touchesMidTexture);		// its top is 36 above the feet, past the step height
	a->SetZ(Units(16));
	P_LineOpening(open, a, &lines[MiddleLine], Units(256), Units(128), Units(256), Units(128));
	EXPECT_TRUE(open.touchesMidTexture);
	EXPECT_EQ(open.bottom, Units(40));
	a->SetZ(Units(3));
	P_LineOpening(open, a, &lines[MiddleLine], Units(256), Units(128), Units(256), Units(128));
	EXPECT_FALSE(open.aboveMidTexture);
	EXPECT_EQ(open.top, Units(24));
	EXPECT_EQ(open.bottom, 0);
	lines[MiddleLine].flags &= ~ML_3DMIDTEX;
	P_LineOpening(open, a, &lines[MiddleLine], Units(256), Units(128), Units(256), Units(128));
	EXPECT_EQ(open.top, Units(128));
	EXPECT_FALSE(open.touchesMidTexture);
	a->Destroy();
}

TEST_F(Moving, ALineWithABackSectorButNoBackSideIsAClosedWall)
{
	// A broken map can give a line a back sector without a back side. Its opening is closed at the
	// front floor, every field set, and an actor cannot cross it.
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	line_t &ld = lines[MiddleLine];
	ASSERT_NE(ld.backsector, nullptr);
	ld.sidedef[1] = nullptr;
	AActor *a = level.Place("Walker", 256 - 30, 128, 0);
	FLineOpening open;
	memset(&open, 0x5a, sizeof(open));
	P_LineOpening(open, a, &ld, Units(256), Units(128), Units(256), Units(128));
	EXPECT_EQ(open.range, 0);
	EXPECT_EQ(open.top, 0);
	EXPECT_EQ(open.bottom, 0);
	EXPECT_EQ(open.lowestFloor, 0);
	EXPECT_EQ(open.topSector, ld.frontsector);
	EXPECT_EQ(open.bottomSector, ld.frontsector);
	EXPECT_EQ(open.floorTexture, ld.frontsector->GetTexture(sector_t::floor));
	EXPECT_EQ(open.ceilingTexture, ld.frontsector->GetTexture(sector_t::ceiling));
	EXPECT_EQ(open.floorTerrain, ld.frontsector->GetTerrain(sector_t::floor));
	EXPECT_FALSE(open.touchesMidTexture);
	EXPECT_FALSE(open.aboveMidTexture);
	EXPECT_FALSE(P_TryMove(a, Units(256 + 10), Units(128), 0));
	EXPECT_EQ(a->X(), Units(256 - 30));
	a->Destroy();
}

TEST_F(Moving, ThreeDFloorsAcrossALine)
{
	// The actor moves to x = 250 in the west room, its box reaching over the middle line into the
	// east room, where one solid 3D floor stands.
	struct Case
	{
		const char *what;
		const char *cls;
		int eastfloor, layerbottom, layertop;
		bool moves;
		int floorz, ceilingz, dropoff;
	} cases[] = {
		{ "its top is a floor to step on", "Walker", 0, -8, 16, true, 16, 128, 0 },
		{ "a top above the step height blocks", "Walker", 0, -8, 32, false, 0, 0, 0 },
		{ "a layer above the middle is a ceiling", "Walker", 0, 40, 60, false, 0, 0, 0 },
		{ "that a shorter actor fits under", "Crawler", 0, 40, 60, true, 0, 40, 0 },
		{ "a layer level with the floor fills a drop-off", "Walker", -64, -8, 0, true, 0, 128, 0 },
		{ "without it the drop-off is refused", "Walker", -64, -80, -70, false, 0, 0, 0 },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(c.eastfloor));
		ASSERT_TRUE(level.ok);
		ASSERT_NE(sectors[1].e, nullptr);
		SolidLayer layer(&sectors[1], &sectors[0], c.layerbottom, c.layertop);
		AActor *a = level.Place(c.cls, 200, 128);
		bool moved = P_TryMove(a, Units(250), Units(128), 0);
		EXPECT_EQ(moved, c.moves) << c.what;
		if (moved && c.moves)
		{
			EXPECT_EQ(a->floorz, Units(c.floorz)) << c.what;
			EXPECT_EQ(a->ceilingz, Units(c.ceilingz)) << c.what;
			EXPECT_EQ(a->dropoffFloorZ, Units(c.dropoff)) << c.what;
		}
		a->Destroy();
	}
}

TEST_F(Moving, BridgesAndLayersKeepMovesRepeatable)
{
	auto run = [&]() {
		PlayLevel level(TwoRooms(-16));
		Bridge(0);
		SolidLayer layer(&sectors[1], &sectors[0], -24, -8);
		return Wander(level, "Crawler", 180, true);
	};
	std::vector<fixed_t> first = run();
	std::vector<fixed_t> second = run();
	EXPECT_EQ(first, second);
}

// Eyes crossing a fake floor: rooms 0 and 1 are walked, rooms 2 and 3 are the height-transfer
// sectors of room 0 and room 1.
class EyesCrossing : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Swimmer { Radius 16 Height 56 MaxStepHeight 24 +ACTIVATEMCROSS }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
	}
	SpecialRecorder recorder;
};

TEST_F(EyesCrossing, AMoveFiresTheNewSectorsEyeActions)
{
	// The swimmer's eyes are 28 units above its feet. Each action records its trigger bit.
	struct Case
	{
		const char *what;
		int westfake, eastfake;		// fake floor heights
		int westfakeceil, eastfakeceil;
		int eastfloor;
		bool flooronly;
		std::vector<int> fired;
	} cases[] = {
		{ "into deeper water the eyes dive", 20, 40, 200, 200, 0, false, { SECSPAC_EyesDive } },
		{ "into shallower water they surface", 40, 20, 200, 200, 0, false, { SECSPAC_EyesSurface } },
		{ "following the floor up lifts them out", 40, 40, 200, 200, 16, false, { SECSPAC_EyesSurface } },
		{ "at the surface exactly they are under", 20, 28, 200, 200, 0, false, { SECSPAC_EyesDive } },
		{ "the same depth fires nothing", 20, 20, 200, 200, 0, false, {} },
		{ "under a lower fake ceiling they go above it", 0, 0, 40, 20, 0, false, { SECSPAC_EyesAboveC } },
		{ "and back below a higher one", 0, 0, 20, 40, 0, false, { SECSPAC_EyesBelowC } },
		{ "a fake floor only has no ceiling", 0, 0, 40, 20, 0, true, {} },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(RoomGrid(4, 1, 256));
		ASSERT_TRUE(level.ok);
		SetFlatHeights(1, c.eastfloor, 128);
		SetFlatHeights(2, c.westfake, c.westfakeceil);
		SetFlatHeights(3, c.eastfake, c.eastfakeceil);
		sectors[0].heightsec = &sectors[2];
		sectors[1].heightsec = &sectors[3];
		if (c.flooronly)
		{
			sectors[3].MoreFlags |= SECF_FAKEFLOORONLY;
		}
		const int kinds[] = { SECSPAC_EyesDive, SECSPAC_EyesSurface, SECSPAC_EyesBelowC, SECSPAC_EyesAboveC };
		const char *classes[] = { "SecActEyesDive", "SecActEyesSurface", "SecActEyesBelowC", "SecActEyesAboveC" };
		for (int i = 0; i < 4; i++)
		{
			AActor *action = AActor::StaticSpawn(Class(classes[i]), Units(300), Units(128), 0, NO_REPLACE);
			action->special = SpecialRecorder::Special;
			action->args[0] = kinds[i];
			action->args[1] = 1;
			action->flags |= MF_AMBUSH;		// monsters that cross lines set it off
		}
		SpecialRecorder::Names().clear();
		AActor *a = level.Place("Swimmer", 200, 128);
		if (c.eastfloor > 0)
		{
			a->flags3 |= MF3_FLOORHUGGER;		// follows the floor up at once
		}
		ASSERT_TRUE(P_TryMove(a, Units(300), Units(128), 0)) << c.what;
		EXPECT_EQ(SpecialRecorder::Names(), c.fired) << c.what;
		sectors[0].heightsec = sectors[1].heightsec = nullptr;
		DThinker::DestroyAllThinkers();
	}
}

}

namespace
{

// The actor special of the thing special tests: records its activator and succeeds as its
// second argument says.
AActor *ThingSpecialActivator;
int ThingSpecialRuns;
int RecordThingSpecial(line_t *, AActor *activator, bool, int, int succeeds, int, int, int)
{
	ThingSpecialActivator = activator;
	ThingSpecialRuns++;
	return succeeds;
}

TEST_F(Moving, ThingSpecialsByTheirActivationFlags)
{
	struct Case
	{
		const char *what;
		int activation;
		bool death, ownDeathSpecials, succeeds;
		bool result, thingActs, specialKept;
		bool thingTargetsTrigger, triggerTargetsThing;
	} cases[] = {
		{ "the trigger runs it", THINGSPEC_Default, false, false, true, true, false, true, false, false },
		{ "a failing special answers false", THINGSPEC_Default, false, false, false, false, false, true, false, false },
		{ "the thing runs its own", THINGSPEC_ThingActs, false, false, true, true, true, true, false, false },
		{ "a death uses the special up", THINGSPEC_Default, true, false, false, false, false, false, false, false },
		{ "and the level may make the dead run it", THINGSPEC_Default, true, true, true, true, true, false, false, false },
		{ "unless the trigger is to", THINGSPEC_TriggerActs, true, true, true, true, false, false, false, false },
		{ "cleared after a success", THINGSPEC_ClearSpecial, false, false, true, true, false, false, false, false },
		{ "kept after a failure", THINGSPEC_ClearSpecial, false, false, false, false, false, true, false, false },
		{ "the thing targets the trigger", THINGSPEC_ThingTargets, false, false, true, true, false, true, true, false },
		{ "the trigger targets the thing", THINGSPEC_TriggerTargets, false, false, true, true, false, true, false, true },
	};
	LineSpecials[SpecialUnderTest] = RecordThingSpecial;
	for (const Case &c : cases)
	{
		PlayLevel map(TwoRooms(0));
		ASSERT_TRUE(map.ok);
		AActor *thing = map.Place("Gunner", 100, 100);
		AActor *trigger = map.Place("Walker", 200, 100);
		thing->special = SpecialUnderTest;
		thing->args[1] = c.succeeds;
		thing->activationFlags = c.activation;
		if (c.ownDeathSpecials) level.flags |= LEVEL_ACTOWNSPECIAL;
		ThingSpecialActivator = nullptr;
		ThingSpecialRuns = 0;
		EXPECT_EQ(P_ActivateThingSpecial(thing, trigger, c.death), c.result) << c.what;
		EXPECT_EQ(ThingSpecialRuns, 1) << c.what;
		EXPECT_EQ(ThingSpecialActivator, c.thingActs ? thing : trigger) << c.what;
		EXPECT_EQ(thing->special != 0, c.specialKept) << c.what;
		EXPECT_EQ(thing->target == trigger, c.thingTargetsTrigger) << c.what;
		EXPECT_EQ(trigger->target == thing, c.triggerTargetsThing) << c.what;
		level.flags &= ~LEVEL_ACTOWNSPECIAL;
		thing->Destroy();
		trigger->Destroy();
	}
}

TEST_F(Moving, ASwitchingThingTurnsOnAndOffInTurn)
{
	LoadedDefinitions loaded = LoadDefinitions("actor Sleeper { Health 10 +ISMONSTER }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	AActor *thing = level.Place("Sleeper", 100, 100);
	thing->flags2 |= MF2_DORMANT;
	thing->activationFlags = THINGSPEC_Switch;
	const bool dormantAfter[] = { false, true, false, true };
	for (bool dormant : dormantAfter)
	{
		EXPECT_TRUE(P_ActivateThingSpecial(thing, nullptr));
		EXPECT_EQ((thing->flags2 & MF2_DORMANT) != 0, dormant);
	}
	// A death does not switch it.
	EXPECT_FALSE(P_ActivateThingSpecial(thing, nullptr, true));
	EXPECT_TRUE(thing->flags2 & MF2_DORMANT);
	thing->Destroy();
}

}

// An actor met in reach whose meeting runs a special may change the links while the check walks
// the cells: the walk goes on over the links as the special left them. Meetings that can run
// nothing (a plain solid actor) block as ever.
namespace
{
// A monster that bumps, a bumper whose special runs when it does, and a solid post.
const char *const MeetingActors =
	"actor Marcher { Radius 20 Height 56 MaxStepHeight 24 +SOLID +ISMONSTER }\n"
	"actor Bumper { Radius 8 Height 56 +SHOOTABLE +BUMPSPECIAL }\n"
	"actor Post { Radius 20 Height 56 +SOLID }\n";
AActor *BumpBlocker;
fixed_t BumpBlockerToX;
int MoveBumpBlocker(line_t *, AActor *, bool, int, int, int, int, int)
{
	ThingSpecialRuns++;
	if (BumpBlocker != nullptr)
	{
		BumpBlocker->SetOrigin(BumpBlockerToX, BumpBlocker->Y(), BumpBlocker->Z());
	}
	return 1;
}
}

TEST_F(Moving, ASpecialRunByAMeetingChangesWhatTheCheckMeetsAfter)
{
	LoadedDefinitions loaded = LoadDefinitions(MeetingActors);
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	struct Case
	{
		const char *what;
		bool bumper;		// a bumper stands in the way, met before the blocker
		int blockerTo;		// where its special moves the blocker (0: it stays)
		bool moves;
		int runs;
	} cases[] = {
		{ "a plain blocker blocks", false, 0, false, 0 },
		{ "a bumper that moves nothing: the blocker blocks", true, 0, false, 1 },
		{ "a bumper that moves the blocker away lets the move through", true, 40, true, 1 },
	};
	for (const Case &c : cases)
	{
		PlayLevel map(TwoRooms(0));
		ASSERT_TRUE(map.ok);
		AActor *mover = map.Place("Marcher", 60, 100);
		// Linked later, so met first in the cell they share.
		AActor *blocker = map.Place("Post", 100, 100);
		ASSERT_NE(blocker, nullptr);
		AActor *bumper = c.bumper ? map.Place("Bumper", 100, 100) : nullptr;
		if (bumper != nullptr)
		{
			ArmBumper(bumper, MoveBumpBlocker);
		}
		BumpBlocker = c.blockerTo != 0 ? blocker : nullptr;
		BumpBlockerToX = Units(c.blockerTo);
		ThingSpecialRuns = 0;
		EXPECT_EQ(P_TryMove(mover, Units(100), Units(100), 0), c.moves) << c.what;
		EXPECT_EQ(ToUnits(mover->X()), c.moves ? 100 : 60) << c.what;
		EXPECT_EQ(ThingSpecialRuns, c.runs) << c.what;
		EXPECT_EQ(mover->BlockedByActor, c.moves ? nullptr : blocker) << c.what;
		BumpBlocker = nullptr;
		mover->Destroy();
		blocker->Destroy();
		if (bumper != nullptr) bumper->Destroy();
	}
}

// A special run by a meeting that moves an actor the check met earlier (out of reach, in a cell
// walked before) into a cell still ahead: the check, as the things iterator, does not meet it
// again there, while an actor it had not met that is moved there blocks.
namespace
{
AActor *PostToMoveUp;
int MovePostUp(line_t *, AActor *, bool, int, int, int, int, int)
{
	ThingSpecialRuns++;
	PostToMoveUp->SetOrigin(Units(128), Units(150), PostToMoveUp->Z());
	return 1;
}
}

TEST_F(Moving, AnActorMetBeforeASpecialMovedItIsNotMetAgain)
{
	LoadedDefinitions loaded = LoadDefinitions(MeetingActors);
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	struct Case
	{
		const char *what;
		double postX, postY;	// where the post stands before the special moves it
		bool moves;
	} cases[] = {
		// Across the border of the two lower cells that the check walks first, out of reach.
		{ "a post met before it was moved is not met again", 128, 40, true },
		// In the other room, out of the cells the check walks.
		{ "a post not met before it was moved blocks", 384, 40, false },
	};
	for (const Case &c : cases)
	{
		PlayLevel map(TwoRooms(0));
		ASSERT_TRUE(map.ok);
		AActor *mover = map.Place("Marcher", 100, 110);
		AActor *post = map.Place("Post", c.postX, c.postY);
		AActor *bumper = map.Place("Bumper", 150, 110);
		ASSERT_NE(post, nullptr);
		ASSERT_NE(bumper, nullptr);
		// The box of the move spans two columns and two rows of cells, the post lies in two
		// cells of the lower row, and the special moves it into the upper row, in reach.
		const int col = GetSafeBlockX(Units(140 - 20) - bmaporgx), row = GetSafeBlockY(Units(120 - 20) - bmaporgy);
		ASSERT_EQ(GetSafeBlockX(Units(140 + 20) - bmaporgx), col + 1);
		ASSERT_EQ(GetSafeBlockY(Units(120 + 20) - bmaporgy), row + 1);
		ASSERT_EQ(GetSafeBlockY(Units(150 - 20) - bmaporgy), row + 1);
		ASSERT_NE(post->blockNodes->chainNext, nullptr) << c.what;
		ArmBumper(bumper, MovePostUp);
		PostToMoveUp = post;
		ThingSpecialRuns = 0;
		EXPECT_EQ(P_TryMove(mover, Units(140), Units(120), 0), c.moves) << c.what;
		EXPECT_EQ(ThingSpecialRuns, 1) << c.what;
		EXPECT_EQ(ToUnits(post->Y()), 150) << c.what;
		EXPECT_EQ(mover->BlockedByActor, c.moves ? nullptr : post) << c.what;
		PostToMoveUp = nullptr;
		mover->Destroy();
		post->Destroy();
		bumper->Destroy();
	}
}
