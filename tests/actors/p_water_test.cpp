// Splashes of things meeting liquid floors, and feet sunk into them, with the terrain
// definitions of a small TERRAIN text.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/texturefixture.h"

#include "actor.h"
#include "d_player.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_3dfloors.h"
#include "p_terrain.h"
#include "p_water.h"
#include "r_defs.h"
#include "r_state.h"
#include "sc_man.h"

using namespace testsupport;

class Water : public ::testing::Test
{
protected:
	// The rooms of a row, 128 units each, with these floor flats.
	void Load(const std::vector<std::string> &floors, const char *terrain = nullptr)
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Walker { +ISMONSTER +SOLID radius 16 height 56 mass 100 }\n"
			"actor Wader : Walker { +FLOORCLIP }\n"
			"actor Pebble { radius 4 height 4 mass 5 }\n"
			"actor Barrel { radius 10 height 32 mass 10 }\n"
			"actor Ghost : Barrel { +DONTSPLASH }\n"
			"actor Bomb : Barrel { damage 32 states {\n Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A 1 A_Detonate\n  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		TexMan.Init();
		for (const char *flat : { "FLOOR0", "CEIL0", "FWATER1", "SLIME01" })
		{
			TexMan.AddTexture(NewSolidTexture(flat, TEXUSE_Flat, 64, 64));
		}
		TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
		std::string text = terrain != nullptr ? terrain :
			"splash Water { smallclass WaterSplashBase smallclip 12 baseclass WaterSplashBase chunkclass WaterSplash\n"
			"  chunkxvelshift 8 chunkyvelshift 8 chunkzvelshift 8 chunkbasezvel 2 }\n"
			"terrain Water { splash Water footclip 10 liquid }\n"
			"terrain Slime { footclip 4 liquid }\n"
			"floor FWATER1 Water\nfloor SLIME01 Slime\n";
		FScanner sc;
		sc.OpenString("TERRAIN", text.c_str());
		P_ParseTerrain(sc);
		room = std::make_unique<PlayLevel>(RoomGrid(int(floors.size()), 1, 128, [&](int sec) {
			MapSector s;
			s.floorpic = floors[sec];
			return s;
		}));
		ASSERT_TRUE(room->ok);
	}
	void TearDown() override
	{
		players[0].mo = nullptr;
		DThinker::DestroyAllThinkers();
		room.reset();
		P_ClearTerrainTypes(1);
		TexMan.DeleteAll();
	}
	// The actors of a class in the level.
	int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		for (AActor *a; (a = it.Next()) != nullptr;)
		{
			n += a->GetClass() == Class(cls);
		}
		return n;
	}
	AActor *First(const char *cls)
	{
		TThinkerIterator<AActor> it;
		for (AActor *a; (a = it.Next()) != nullptr;)
		{
			if (a->GetClass() == Class(cls)) return a;
		}
		return nullptr;
	}

	std::unique_ptr<PlayLevel> room;
};

TEST_F(Water, WhoSplashesWhenLandingInWater)
{
	Load({ "FWATER1" });
	enum Who { Thing, Player, Doll };
	struct Case { const char *cls; Who who; double velz; int chunks, bases; bool liquid; };
	const Case cases[] = {
		{ "Walker", Thing, -5, 0, 0, true },		// a monster walking in does not splash
		{ "Walker", Thing, -7, 1, 1, true },
		{ "PlayerPawn", Player, -5, 0, 0, true },
		{ "PlayerPawn", Player, -7, 1, 1, true },	// a player stepping off a ledge does
		{ "PlayerPawn", Doll, -1, 1, 1, true },		// a voodoo doll is no walker of its own
		{ "Barrel", Thing, -1, 1, 1, true },		// a thrown thing splashes at any speed
		{ "Pebble", Thing, -1, 0, 1, true },		// the small splash: the base only
		{ "Ghost", Thing, -9, 0, 0, false },
	};
	for (const Case &c : cases)
	{
		AActor *thing = room->Place(c.cls, 64, 64);
		thing->velz = Units(c.velz);
		if (c.who == Player)
		{
			thing->player = &players[0];
			players[0].mo = static_cast<APlayerPawn *>(thing);
		}
		else if (c.who == Doll)
		{
			thing->player = &players[0];
		}
		int chunks = Count("WaterSplash"), bases = Count("WaterSplashBase");
		EXPECT_EQ(P_HitWater(thing, thing->Sector), c.liquid) << c.cls << " " << c.velz;
		EXPECT_EQ(Count("WaterSplash") - chunks, c.chunks) << c.cls << " " << c.velz;
		EXPECT_EQ(Count("WaterSplashBase") - bases, c.bases) << c.cls << " " << c.velz;
		players[0].mo = nullptr;
		thing->player = nullptr;
		thing->Destroy();
	}
}

// A detonation splashes the liquid floor when it goes off within its damage in units above it.
TEST_F(Water, ADetonationSplashesTheFloorWithinItsReach)
{
	Load({ "FWATER1" });
	struct Case { double z; int splashes; };
	const Case cases[] = { { 0, 1 }, { 20, 1 }, { 32, 1 }, { 40, 0 } };
	for (const Case &c : cases)
	{
		AActor *bomb = room->Place("Bomb", 64, 64);
		bomb->SetZ(Units(c.z));
		int before = Count("WaterSplash");
		bomb->SetState(bomb->FindState(NAME_Death));
		EXPECT_EQ(Count("WaterSplash") - before, c.splashes) << c.z;
	}
}

TEST_F(Water, SplashPiecesAndSmallClip)
{
	Load({ "FWATER1" });
	AActor *barrel = room->Place("Barrel", 64, 64);
	EXPECT_TRUE(P_HitWater(barrel, barrel->Sector));
	AActor *chunk = First("WaterSplash");
	ASSERT_NE(chunk, nullptr);
	EXPECT_EQ(chunk->target, barrel);
	EXPECT_LE(abs(chunk->velx), 255 << 8);
	EXPECT_GE(chunk->velz, 2 * FRACUNIT);
	EXPECT_LT(chunk->velz, 2 * FRACUNIT + (256 << 8));
	EXPECT_EQ(First("WaterSplashBase")->floorclip, 0);

	DThinker::DestroyAllThinkers();
	AActor *pebble = room->Place("Pebble", 64, 64);
	EXPECT_TRUE(P_HitWater(pebble, pebble->Sector));
	AActor *base = First("WaterSplashBase");
	ASSERT_NE(base, nullptr);
	EXPECT_EQ(base->floorclip, 12 * FRACUNIT);
}

TEST_F(Water, ChunkShiftsAreClamped)
{
	// A shift of 40 would shift a 32-bit value past its width; the speed stays a fixed-point value
	// of at most 255 << 23.
	Load({ "FWATER1" },
		"splash Far { chunkclass WaterSplash chunkxvelshift 40 chunkyvelshift 255 chunkzvelshift 200 chunkbasezvel 0 }\n"
		"terrain Water { splash Far liquid }\nfloor FWATER1 Water\n");
	for (int i = 0; i < 20; i++)
	{
		AActor *barrel = room->Place("Barrel", 64, 64);
		P_HitWater(barrel, barrel->Sector);
	}
	TThinkerIterator<AActor> it;
	int chunks = 0;
	for (AActor *a; (a = it.Next()) != nullptr;)
	{
		if (a->GetClass() != Class("WaterSplash")) continue;
		chunks++;
		EXPECT_EQ(a->velx % (1 << 23), 0);
		EXPECT_EQ(a->vely, 0);
		EXPECT_GE(a->velz, 0);
		EXPECT_EQ(a->velz % (1 << 23), 0);
	}
	EXPECT_EQ(chunks, 20);
}

// A shift of 255 takes the random part out of a chunk's speed on each axis, the rise too.
TEST_F(Water, AChunkShiftOf255LeavesNoRandomSpeed)
{
	Load({ "FWATER1" },
		"splash Flat { chunkclass WaterSplash chunkxvelshift 255 chunkyvelshift 255 chunkzvelshift 255 chunkbasezvel 3 }\n"
		"terrain Water { splash Flat liquid }\nfloor FWATER1 Water\n");
	for (int i = 0; i < 8; i++)
	{
		AActor *barrel = room->Place("Barrel", 64, 64);
		P_HitWater(barrel, barrel->Sector);
		barrel->Destroy();
	}
	TThinkerIterator<AActor> it;
	int chunks = 0;
	for (AActor *a; (a = it.Next()) != nullptr;)
	{
		if (a->GetClass() != Class("WaterSplash")) continue;
		chunks++;
		EXPECT_EQ(a->velx, 0);
		EXPECT_EQ(a->vely, 0);
		EXPECT_EQ(a->velz, 3 * FRACUNIT);
	}
	EXPECT_EQ(chunks, 8);
}

TEST_F(Water, FakeWaterAndPlainFloors)
{
	Load({ "FWATER1", "FLOOR0" });
	// A plain floor: no splash and no liquid.
	AActor *dry = room->Place("Barrel", 192, 64);
	EXPECT_FALSE(P_HitWater(dry, dry->Sector));
	EXPECT_EQ(Count("WaterSplash"), 0);

	// Water under a height transfer: it splashes, but the caller still lands as on a floor.
	sectors[0].heightsec = &sectors[1];
	AActor *wet = room->Place("Barrel", 64, 64);
	EXPECT_FALSE(P_HitWater(wet, wet->Sector));
	EXPECT_EQ(Count("WaterSplash"), 1);
	// An explosion does not splash fake water.
	AActor *boom = room->Place("Barrel", 64, 64);
	P_CheckSplash(boom, 32);
	EXPECT_EQ(Count("WaterSplash"), 1);
	sectors[0].heightsec = nullptr;
	sectors[0].MoreFlags &= ~SECF_CLIPFAKEPLANES;

	// An explosion near the water's floor splashes it; one high above does not.
	boom->SetZ(20 * FRACUNIT);
	P_CheckSplash(boom, 32);
	EXPECT_EQ(Count("WaterSplash"), 2);
	boom->SetZ(40 * FRACUNIT);
	P_CheckSplash(boom, 32);
	EXPECT_EQ(Count("WaterSplash"), 2);
	// With the surface above the thing's middle nothing splashes.
	AActor *deep = room->Place("Barrel", 64, 64);
	EXPECT_FALSE(P_HitWater(deep, deep->Sector, HITWATER_OWN, HITWATER_OWN, 17 * FRACUNIT, true));
}

TEST_F(Water, FloorClipFollowsTheTerrain)
{
	Load({ "FWATER1", "SLIME01", "FLOOR0" });
	struct Case { double x; double clip; };
	const Case cases[] = {
		{ 64, 10 },			// water
		{ 192, 4 },			// slime
		{ 128, 4 },			// across water and slime: the shallower
		{ 256, 0 },			// across slime and a solid floor
		{ 320, 0 },
	};
	for (const Case &c : cases)
	{
		AActor *walker = room->Place("Walker", c.x, 64);
		walker->AdjustFloorClip();
		EXPECT_EQ(walker->floorclip, Units(c.clip)) << c.x;
		EXPECT_EQ(P_GetThingFloorType(walker), walker->floorterrain >= 0 ? walker->floorterrain :
			walker->Sector->GetTerrain(sector_t::floor)) << c.x;
		walker->Destroy();
	}
	// A player's view height follows the change of the clip, and back on dry ground.
	APlayerPawn *body = static_cast<APlayerPawn *>(room->Place("PlayerPawn", 64, 64));
	body->player = &players[0];
	players[0].mo = body;
	players[0].viewHeight = 41 * FRACUNIT;
	body->AdjustFloorClip();
	EXPECT_EQ(players[0].viewHeight, 51 * FRACUNIT);
	// And the view starts back towards the body's own eye height.
	EXPECT_EQ(players[0].viewHeightDelta, (body->ViewHeight - 51 * FRACUNIT) >> 3);
	body->SetOrigin(320 * FRACUNIT, 64 * FRACUNIT, 0);
	body->AdjustFloorClip();
	EXPECT_EQ(players[0].viewHeight, 41 * FRACUNIT);
	players[0].viewHeight = players[0].viewHeightDelta = 0;
	body->player = nullptr;

	// Actors that manage their own clip keep it.
	AActor *own = room->Place("Walker", 64, 64);
	own->flags3 |= MF3_SPECIALFLOORCLIP;
	own->floorclip = 3 * FRACUNIT;
	own->AdjustFloorClip();
	EXPECT_EQ(own->floorclip, 3 * FRACUNIT);
}

// A sector whose floor changes texture or moves re-adjusts the feet of those touching it that
// sink into liquids, not only of those who move afterwards.
TEST_F(Water, AFloorTurnedToLiquidSinksTheFeetOfThoseOnIt)
{
	Load({ "FLOOR0", "FLOOR0" });
	AActor *inside = room->Place("Wader", 64, 64);
	AActor *across = room->Place("Wader", 128, 64);	// touches both rooms
	AActor *next = room->Place("Wader", 192, 64);
	AActor *dryShod = room->Place("Walker", 32, 32);	// no floor clip of its own
	FTextureID water = TexMan.CheckForTexture("FWATER1", TEXUSE_Flat);
	sectors[0].SetTexture(sector_t::floor, water, true);
	EXPECT_EQ(inside->floorclip, Units(10));
	EXPECT_EQ(across->floorclip, 0);		// the dry room holds
	EXPECT_EQ(next->floorclip, 0);
	EXPECT_EQ(dryShod->floorclip, 0);
	sectors[1].SetTexture(sector_t::floor, water, true);
	EXPECT_EQ(across->floorclip, Units(10));
	EXPECT_EQ(next->floorclip, Units(10));
	// Without the clip adjustment asked for, nobody's feet change.
	FTextureID dry = TexMan.CheckForTexture("FLOOR0", TEXUSE_Flat);
	sectors[0].SetTexture(sector_t::floor, dry, false);
	EXPECT_EQ(inside->floorclip, Units(10));
	sectors[0].AdjustFloorClip();
	EXPECT_EQ(inside->floorclip, 0);
}

TEST_F(Water, WaterLevelUnderHeightTransfersAndSwimmable3DFloors)
{
	// Room 1's floor at 40 is the water surface for room 0.
	Load({ "FWATER1", "FLOOR0" });
	sectors[1].floorplane = sectors[0].floorplane;
	sectors[1].floorplane.ChangeHeight(40 * FRACUNIT);
	ASSERT_EQ(sectors[1].floorplane.ZatPoint(0, 0), 40 * FRACUNIT);
	sectors[0].heightsec = &sectors[1];
	sectors[1].MoreFlags |= SECF_UNDERWATER;

	struct Case { const char *cls; double z; int viewheight; int level; };
	const Case cases[] = {
		{ "Walker", 0, 0, 2 },			// waist deep
		{ "Walker", -16, 0, 3 },		// the top exactly at the surface
		{ "Walker", 20, 0, 1 },
		{ "Walker", 40, 0, 0 },
		{ "PlayerPawn", 0, 41, 2 },
		{ "PlayerPawn", -1, 41, 3 },	// the eyes exactly at the surface
	};
	for (const Case &c : cases)
	{
		AActor *a = room->Place(c.cls, 64, 64);
		if (c.viewheight != 0)
		{
			a->player = &players[0];
			players[0].viewHeight = c.viewheight * FRACUNIT;
		}
		a->SetZ(Units(c.z));
		a->UpdateWaterLevel(a->z, false);
		EXPECT_EQ(a->waterlevel, c.level) << c.cls << " " << c.z;
		a->player = nullptr;
		a->Destroy();
	}
	players[0].viewHeight = 0;

	// A plain height transfer is no water: the level stays, but the first dip still splashes.
	sectors[1].MoreFlags &= ~SECF_UNDERWATER;
	AActor *barrel = room->Place("Barrel", 64, 64);
	barrel->SetZ(30 * FRACUNIT);
	barrel->UpdateWaterLevel(barrel->z, true);
	EXPECT_EQ(barrel->waterlevel, 0);
	EXPECT_EQ(Count("WaterSplash"), 1);
	barrel->UpdateWaterLevel(barrel->z, true);
	EXPECT_EQ(Count("WaterSplash"), 1);

	// A swimmable 3D floor from 0 to 40 in room 0.
	sectors[0].heightsec = nullptr;
	ASSERT_NE(sectors[0].e, nullptr);
	F3DFloor *pool = new F3DFloor();
	pool->top.plane = &sectors[1].floorplane;
	pool->top.model = &sectors[1];
	pool->top.isceiling = 0;
	pool->bottom.plane = &sectors[0].floorplane;
	pool->bottom.model = &sectors[0];
	pool->model = &sectors[1];
	pool->target = &sectors[0];
	pool->flags = FF_EXISTS | FF_SWIMMABLE;
	sectors[0].e->XFloor.ffloors.Push(pool);
	AActor *swimmer = room->Place("Walker", 64, 64);
	swimmer->UpdateWaterLevel(swimmer->z, false);
	EXPECT_EQ(swimmer->waterlevel, 2);
	pool->flags |= FF_SOLID;			// a solid 3D floor holds no water
	swimmer->UpdateWaterLevel(swimmer->z, false);
	EXPECT_EQ(swimmer->waterlevel, 0);
}
