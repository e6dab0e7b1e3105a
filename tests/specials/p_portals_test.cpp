// Sky boxes and stacked-sector portals set up by the real level set-up from a map's
// Sector_SetPortal lines, stack points and compatibility sky cameras: which viewpoint each plane
// gets, its translucency and flat, and the cases where a stacked sector keeps its plane.

#include <gtest/gtest.h>
#include <memory>

#include "a_skies.h"
#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_lnspec.h"
#include "p_portals.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/playmaps.h"

using namespace testsupport;

namespace
{

enum { UpperEd = 9077, LowerEd = 9078, SkyCamEd = 9083 };

class Portals : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(),
			"actor PortalPlayer : PlayerPawn { Player.DisplayName \"Portal\" Height 56 Radius 16 }\n", "PortalPlayer");
		ASSERT_TRUE(game->ok) << game->error;
		// The engine's definitions give the viewpoints their editor numbers.
		const std::pair<int, const char *> classes[] = {
			{ UpperEd, "UpperStackLookOnly" }, { LowerEd, "LowerStackLookOnly" }, { SkyCamEd, "SkyCamCompat" },
			{ 9080, "SkyViewpoint" },
		};
		for (const auto &c : classes)
		{
			const FTolmEdEntry *entry = TolmEdMap.CheckKey(c.first);
			ASSERT_NE(entry, nullptr) << c.second;
			EXPECT_EQ(entry->Type, PClass::FindClass(c.second)) << c.second;
		}
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		game.reset();
	}
	void Setup(const MapBuilder &map)
	{
		ASSERT_EQ(game->Setup({ map.Wad("MAP01") }), "") << game->output;
	}
	static void SetLine(MapBuilder &map, int line, int a0, int a1, int a2, int a3, int a4)
	{
		map.Lines[line].special = Sector_SetPortal;
		const int args[5] = { a0, a1, a2, a3, a4 };
		for (int i = 0; i < 5; i++) map.Lines[line].args[i] = args[i];
	}
	static int Thing(MapBuilder &map, int type, int x, int y, int tid, int arg0 = 0)
	{
		MapThing t;
		t.tid = tid;
		t.x = x;
		t.y = y;
		t.type = type;
		t.args[0] = arg0;
		t.flags = 7 | 0xE0 | 0x700;		// every skill, class and game mode
		return map.Thing(t);
	}
	std::unique_ptr<GameLevel> game;
};

// Three rooms of 128 in a row, sectors 0 to 2, in the extended format. Room 0 has tag 1; line 1
// is room 0's south wall, line 4 room 1's, line 7 room 2's.
MapBuilder Rooms(int tag0 = 1, int tag1 = 0)
{
	MapBuilder map = RoomGrid(3, 1, 128, [=](int i) {
		MapSector s;
		s.tag = i == 0 ? tag0 : i == 1 ? tag1 : 0;
		return s;
	});
	map.Extended = true;
	return map;
}

}

// An anchor line and its reference line make a pair of stack points at their midpoints; the
// reference point becomes the ceiling portal of the tagged sectors and of the sectors a copy
// line names, with the reference line's alpha.
TEST_F(Portals, PortalLinesMakeAPairOfStackPoints)
{
	struct Case { int alpha; fixed_t expected; };
	static const Case cases[] = { { 128, 0x8080 }, { 255, 0x10000 }, { 0, 0 } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.alpha);
		MapBuilder map = Rooms();
		SetLine(map, 1, 1, 0, 1, 0, 0);			// anchor: tag 1, plain portal, ceiling
		SetLine(map, 7, 1, 0, 1, 1, c.alpha);	// its reference line
		SetLine(map, 4, 0, 1, 3, 1, 0);			// copy onto its own front sector, any plane
		Setup(map);
		ASkyViewpoint *portal = sectors[0].SkyBoxes[sector_t::ceiling];
		ASSERT_NE(portal, nullptr);
		EXPECT_TRUE(portal->IsKindOf(RUNTIME_CLASS(AStackPoint)));
		EXPECT_TRUE(portal->bAlways);
		EXPECT_EQ(portal->x, 320 << FRACBITS);
		EXPECT_EQ(portal->y, 0);
		ASkyViewpoint *anchor = portal->Mate;
		ASSERT_NE(anchor, nullptr);
		EXPECT_EQ(anchor->x, 64 << FRACBITS);
		EXPECT_EQ(anchor->Mate, portal);
		EXPECT_TRUE(portal->flags & MF_JUSTATTACKED);
		EXPECT_TRUE(anchor->flags & MF_JUSTATTACKED);
		EXPECT_EQ(sectors[0].GetAlpha(sector_t::ceiling), c.expected);
		EXPECT_EQ(sectors[1].SkyBoxes[sector_t::ceiling], portal) << "the copy line's sector";
		EXPECT_EQ(sectors[1].GetAlpha(sector_t::ceiling), c.expected);
		EXPECT_EQ(sectors[2].SkyBoxes[sector_t::ceiling], nullptr);
		EXPECT_EQ(sectors[0].SkyBoxes[sector_t::floor], nullptr);
		EXPECT_NE(sectors[0].GetTexture(sector_t::ceiling), skyflatnum) << "a portal keeps its flat";
		EXPECT_EQ(level.DefaultSkybox, nullptr) << "the points of a portal line are no default sky box";
	}
}

// An anchor without a reference line makes nothing and says nothing.
TEST_F(Portals, AnAnchorWithoutReferenceMakesNothing)
{
	MapBuilder map = Rooms();
	SetLine(map, 1, 1, 0, 0, 0, 0);
	SetLine(map, 7, 1, 0, 1, 1, 255);		// a reference for the ceiling, not the floor
	Setup(map);
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::floor], nullptr);
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::ceiling], nullptr);
	TThinkerIterator<AStackPoint> it;
	EXPECT_EQ(it.Next(), nullptr);
	EXPECT_EQ(game->output.find("portal"), std::string::npos) << game->output;
}

// Map-placed stack points of one id pair up: the upper point's sector looks down through its
// floor onto the lower point's, and the other way round; the first argument gives the alpha.
// A partner that is not a portal is still stored, without mate or alpha.
TEST_F(Portals, StackPointsPairUpByID)
{
	MapBuilder map = Rooms(0);
	Thing(map, UpperEd, 64, 64, 3, 128);
	Thing(map, LowerEd, 320, 64, 3, 64);
	Setup(map);
	ASkyViewpoint *upper = sectors[0].SkyBoxes[sector_t::ceiling] == nullptr ?
		sectors[2].SkyBoxes[sector_t::ceiling] : nullptr;
	ASSERT_NE(upper, nullptr);
	ASkyViewpoint *lower = sectors[0].SkyBoxes[sector_t::floor];
	ASSERT_NE(lower, nullptr);
	EXPECT_EQ(lower->GetClass()->TypeName, FName("LowerStackLookOnly"));
	EXPECT_EQ(upper->GetClass()->TypeName, FName("UpperStackLookOnly"));
	EXPECT_EQ(lower->Mate, upper);
	EXPECT_EQ(upper->Mate, lower);
	EXPECT_EQ(sectors[0].GetAlpha(sector_t::floor), 0x8080);
	EXPECT_EQ(sectors[2].GetAlpha(sector_t::ceiling), fixed_t(int64_t(64) * FRACUNIT / 255));
	EXPECT_EQ(upper->special1, 0);

	// Again with a partner that does not open always.
	upper->Mate = lower->Mate = nullptr;
	lower->bAlways = false;
	sectors[0].SetAlpha(sector_t::floor, FRACUNIT);
	P_SetupPortals();
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::floor], lower);
	EXPECT_EQ(lower->Mate, nullptr);
	EXPECT_EQ(sectors[0].GetAlpha(sector_t::floor), FRACUNIT);
	EXPECT_EQ(upper->Mate, lower) << "the upper point itself is a portal";

	// A point without a partner leaves its sector without one.
	MapBuilder lonely = Rooms(0);
	Thing(lonely, UpperEd, 64, 64, 4, 128);
	Setup(lonely);
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::floor], nullptr);
}

// A compatibility sky camera gives its view to the sectors its sector's first type-2 line names:
// both planes become sky with a clear alpha, except that a plane already opening onto a stacked
// sector keeps that view; its floor still takes the alpha and the sky flat, its ceiling keeps all.
TEST_F(Portals, CompatibleSkyCameraGivesItsView)
{
	MapBuilder map = Rooms(1);
	SetLine(map, 7, 1, 2, 2, 0, 0);		// room 2's wall: tag 1, sky box, both planes
	SetLine(map, 8, 1, 2, 0, 0, 0);		// a second one is not looked at
	Thing(map, SkyCamEd, 320, 64, 0);
	Setup(map);
	ASkyViewpoint *cam = sectors[0].SkyBoxes[sector_t::ceiling];
	ASSERT_NE(cam, nullptr);
	EXPECT_TRUE(cam->IsKindOf(RUNTIME_CLASS(ASkyCamCompat)));
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::floor], cam);
	EXPECT_EQ(sectors[0].GetTexture(sector_t::ceiling), skyflatnum);
	EXPECT_EQ(sectors[0].GetTexture(sector_t::floor), skyflatnum);
	EXPECT_EQ(sectors[0].GetAlpha(sector_t::ceiling), 0);
	EXPECT_EQ(sectors[0].GetAlpha(sector_t::floor), 0);
	EXPECT_EQ(level.DefaultSkybox, nullptr) << "a compatibility camera is never the default sky box";

	MapBuilder stacked = Rooms(1);
	SetLine(stacked, 7, 1, 2, 2, 0, 0);
	Thing(stacked, SkyCamEd, 320, 64, 0);
	// Room 0 looks down onto room 1 and up into room 2 through opaque stack points.
	Thing(stacked, UpperEd, 64, 64, 5, 255);
	Thing(stacked, LowerEd, 192, 64, 5, 255);
	Thing(stacked, LowerEd, 64, 96, 6, 255);
	Thing(stacked, UpperEd, 320, 96, 6, 255);
	Setup(stacked);
	ASkyViewpoint *down = sectors[0].SkyBoxes[sector_t::floor];
	ASkyViewpoint *up = sectors[0].SkyBoxes[sector_t::ceiling];
	ASSERT_NE(down, nullptr);
	ASSERT_NE(up, nullptr);
	EXPECT_TRUE(down->bAlways);
	EXPECT_TRUE(up->bAlways);
	EXPECT_EQ(sectors[0].GetAlpha(sector_t::floor), 0) << "the floor's alpha still changes";
	EXPECT_EQ(sectors[0].GetTexture(sector_t::floor), skyflatnum);
	EXPECT_EQ(sectors[0].GetAlpha(sector_t::ceiling), FRACUNIT) << "the ceiling keeps everything";
	EXPECT_NE(sectors[0].GetTexture(sector_t::ceiling), skyflatnum);
}

// A camera that has lost its sector finds it again, with a message.
TEST_F(Portals, ASkyCameraWithoutSectorFindsIt)
{
	MapBuilder map = Rooms(1);
	SetLine(map, 7, 1, 2, 1, 0, 0);
	Setup(map);
	ASkyViewpoint *cam = static_cast<ASkyViewpoint *>(Spawn("SkyCamCompat", 320 << FRACBITS, 64 << FRACBITS, 0, NO_REPLACE));
	ASSERT_NE(cam, nullptr);
	cam->Sector = nullptr;
	std::string out = CaptureConsole([&] { P_SpawnSkybox(cam); });
	EXPECT_EQ(out, "Sector not initialized for SkyCamCompat\n");
	EXPECT_EQ(cam->Sector, &sectors[2]);
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::ceiling], cam);
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::floor], nullptr);
}

namespace
{

// An add-on that defines a plain thing under a stack point's class name.
class AddonPortals : public Portals
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(),
			"actor PortalPlayer : PlayerPawn { Player.DisplayName \"Portal\" Height 56 Radius 16 }\n"
			"actor LowerStackLookOnly 32000 { }\n", "PortalPlayer");
		ASSERT_TRUE(game->ok) << game->error;
	}
};

}

// A thing that only carries a stack point's class name is no viewpoint: the upper point's
// sector gets no partner instead of a thing that has no viewpoint's fields.
TEST_F(AddonPortals, AThingNamedLikeAStackPointIsNoPartner)
{
	MapBuilder map = Rooms(0);
	Thing(map, UpperEd, 64, 64, 3, 128);
	Thing(map, 32000, 320, 64, 3, 64);
	Setup(map);
	const PClass *impostor = PClass::FindClass("LowerStackLookOnly");
	ASSERT_NE(impostor, nullptr);
	ASSERT_FALSE(impostor->IsDescendantOf(RUNTIME_CLASS(ASkyViewpoint))) << "the add-on's class is found";
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::floor], nullptr);
	EXPECT_EQ(sectors[0].GetAlpha(sector_t::floor), FRACUNIT);
}

// A copy line for any plane takes a floor portal as a floor portal; a copy line for the ceiling
// takes nothing of it.
TEST_F(Portals, CopyLinesTakeThePlaneTheyName)
{
	MapBuilder map = Rooms(1, 2);
	SetLine(map, 1, 1, 0, 0, 0, 0);			// anchor: tag 1, plain portal, floor
	SetLine(map, 7, 1, 0, 0, 1, 255);		// its reference line
	SetLine(map, 4, 2, 1, 3, 1, 0);			// copy onto tag 2 (room 1), any plane
	SetLine(map, 8, 0, 1, 1, 1, 0);			// copy onto its own front sector, ceiling only
	Setup(map);
	ASSERT_NE(lines[8].frontsector, &sectors[1]);
	ASkyViewpoint *portal = sectors[0].SkyBoxes[sector_t::floor];
	ASSERT_NE(portal, nullptr);
	EXPECT_TRUE(portal->IsKindOf(RUNTIME_CLASS(AStackPoint)));
	EXPECT_EQ(sectors[0].SkyBoxes[sector_t::ceiling], nullptr);
	EXPECT_EQ(sectors[1].SkyBoxes[sector_t::floor], portal);
	EXPECT_EQ(sectors[1].SkyBoxes[sector_t::ceiling], nullptr);
	EXPECT_EQ(sectors[1].GetAlpha(sector_t::floor), FRACUNIT);
	sector_t *other = lines[8].frontsector;
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(other->SkyBoxes[sector_t::floor], nullptr);
	EXPECT_EQ(other->SkyBoxes[sector_t::ceiling], nullptr);
}
