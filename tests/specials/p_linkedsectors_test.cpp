// Linked sectors: links made, updated and removed by tag and by Static_Init lines, planes that
// follow their control plane (the same way or mirrored), a blocked linked plane failing the step,
// the interpolations of linked planes, and links made by a map's lines moving with a real mover.

#include <gtest/gtest.h>
#include <memory>

#include "d_main.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "p_linkedsectors.h"
#include "p_lnspec.h"
#include "p_tags.h"
#include "p_tick.h"
#include "r_defs.h"
#include "r_interpolate.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

// Room 0 is the control; rooms 1 and 2 carry tag 5, room 3 tag 6.
MapSector Tagged(int i)
{
	MapSector s;
	if (i == 1 || i == 2) s.tag = 5;
	if (i == 3) s.tag = 6;
	return s;
}

class LinkedSectors : public ::testing::Test
{
protected:
	void SetUp() override
	{
		room = std::make_unique<MoverLevel>(ResourcesPath(), 4, 1, 128, Tagged);
		ASSERT_TRUE(room->ok) << room->error;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
	}
	static TArray<FLinkedSector> &Floors(int sector)
	{
		return sectors[sector].e->Linked.Floor.Sectors;
	}
	static TArray<FLinkedSector> &Ceilings(int sector)
	{
		return sectors[sector].e->Linked.Ceiling.Sectors;
	}
	std::unique_ptr<MoverLevel> room;
};

}

TEST_F(LinkedSectors, LinksAreAddedUpdatedAndRemovedByTag)
{
	sector_t *control = &sectors[0];
	EXPECT_TRUE(P_AddSectorLinks(control, 5, 0, 1));
	ASSERT_EQ(Floors(0).Size(), 2u);
	EXPECT_EQ(Floors(0)[0].Sector, &sectors[1]);
	EXPECT_EQ(Floors(0)[1].Type, 1);
	EXPECT_TRUE(Ceilings(0).Size() == 0);
	EXPECT_TRUE(control->IsLinked(&sectors[1], false));
	EXPECT_FALSE(control->IsLinked(&sectors[1], true));

	// Floor follows, then ceiling mirrored: 1 + (8 + 2) gives 11.
	EXPECT_TRUE(P_AddSectorLinks(control, 5, 0, 8 + 2));
	EXPECT_EQ(Floors(0)[0].Type, 11);
	// A new floor type replaces the floor bits only.
	EXPECT_TRUE(P_AddSectorLinks(control, 5, 0, 4 + 1));
	EXPECT_EQ(Floors(0)[0].Type, 15);

	// A mirror bit without its plane is not a type: nothing is removed.
	EXPECT_FALSE(P_AddSectorLinks(control, 5, 0, 4));
	EXPECT_FALSE(P_AddSectorLinks(control, 5, 0, 8));
	EXPECT_EQ(Floors(0).Size(), 2u);
	// Only the low four bits count.
	EXPECT_TRUE(P_AddSectorLinks(control, 6, 0, 16 + 2));
	ASSERT_EQ(Floors(0).Size(), 3u);
	EXPECT_EQ(Floors(0)[2].Type, 2);

	// Type 0 removes every linked sector with the tag; the control sector never links itself.
	EXPECT_TRUE(P_AddSectorLinks(control, 5, 0, 0));
	ASSERT_EQ(Floors(0).Size(), 1u);
	EXPECT_EQ(Floors(0)[0].Sector, &sectors[3]);
	EXPECT_TRUE(P_AddSectorLinks(&sectors[1], 5, 1, 3));
	ASSERT_EQ(Ceilings(1).Size(), 1u);
	EXPECT_EQ(Ceilings(1)[0].Sector, &sectors[2]);

	// A moving control plane takes no links.
	sectors[0].planes[sector_t::floor].Flags |= PLANEF_BLOCKED;
	EXPECT_FALSE(P_AddSectorLinks(control, 5, 0, 1));
	EXPECT_EQ(Floors(0).Size(), 1u);
	EXPECT_TRUE(P_AddSectorLinks(control, 5, 1, 1)) << "the ceiling is not moving";
	sectors[0].planes[sector_t::floor].Flags &= ~PLANEF_BLOCKED;
}

// Each valid type moves the planes its table names when the control floor moves by +8 and by -8.
TEST_F(LinkedSectors, EveryTypeMovesItsPlanes)
{
	struct Case { int type; int floorUp, ceilingUp; };
	static const Case cases[] = {
		{ 1, 8, 0 }, { 2, 0, 8 }, { 3, 8, 8 }, { 5, -8, 0 }, { 7, -8, 8 },
		{ 10, 0, -8 }, { 11, 8, -8 }, { 15, -8, -8 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.type);
		Floors(0).Clear();
		SetFlatHeights(1, 0, 128);
		SetFlatHeights(2, 0, 128);
		sectors[1].SetPlaneTexZ(sector_t::floor, 0);
		sectors[1].SetPlaneTexZ(sector_t::ceiling, 128 * FRACUNIT);
		ASSERT_TRUE(P_AddSectorLinks(&sectors[0], 5, 0, c.type));
		EXPECT_TRUE(P_MoveLinkedSectors(&sectors[0], -1, 8 * FRACUNIT, false));
		EXPECT_EQ(MoverLevel::Floor(1), c.floorUp);
		EXPECT_EQ(MoverLevel::Ceiling(1), 128 + c.ceilingUp);
		EXPECT_EQ(sectors[1].GetPlaneTexZ(sector_t::floor), c.floorUp * FRACUNIT);
		EXPECT_EQ(MoverLevel::Floor(2), c.floorUp) << "every tagged sector follows";
		EXPECT_TRUE(P_MoveLinkedSectors(&sectors[0], -1, -8 * FRACUNIT, false));
		EXPECT_EQ(MoverLevel::Floor(1), 0);
		EXPECT_EQ(MoverLevel::Ceiling(1), 128);
	}
	// Links of the ceiling list do not move with the floor.
	Floors(0).Clear();
	ASSERT_TRUE(P_AddSectorLinks(&sectors[0], 6, 1, 1));
	EXPECT_TRUE(P_MoveLinkedSectors(&sectors[0], -1, 8 * FRACUNIT, false));
	EXPECT_EQ(MoverLevel::Floor(3), 0);
	EXPECT_TRUE(P_MoveLinkedSectors(&sectors[0], -1, 8 * FRACUNIT, true));
	EXPECT_EQ(MoverLevel::Floor(3), 8);
}

// A linked ceiling that would pass below its level floor fails the step; the mover then moves
// back by calling again with the negated amount, and every plane is where it was.
TEST_F(LinkedSectors, ALinkedCeilingUnderItsFloorFailsTheStep)
{
	SetFlatHeights(3, 0, 4);
	sectors[3].SetPlaneTexZ(sector_t::ceiling, 4 * FRACUNIT);
	ASSERT_TRUE(P_AddSectorLinks(&sectors[0], 6, 0, 2));
	EXPECT_FALSE(P_MoveLinkedSectors(&sectors[0], -1, -8 * FRACUNIT, false));
	EXPECT_EQ(MoverLevel::Ceiling(3), -4);
	EXPECT_TRUE(P_MoveLinkedSectors(&sectors[0], -1, 8 * FRACUNIT, false));
	EXPECT_EQ(MoverLevel::Ceiling(3), 4);

}

// Static_Init sector-link lines: the front sector of each line of the id is linked by the line's
// fourth argument; the control sector's own line links only its other plane.
TEST(LinkedSectorLines, StaticInitLinesByID)
{
	MapBuilder map = RoomGrid(4, 1, 128, Tagged);
	map.Extended = true;
	// Line 0 is room 0's west wall, line 3 the opening from room 0 into room 1 (front in room 1).
	for (int l : { 0, 3 })
	{
		map.Lines[l].special = Static_Init;
		map.Lines[l].args[0] = 9;
		map.Lines[l].args[1] = 3;
		map.Lines[l].args[3] = 3;
	}
	MoverLevel room(ResourcesPath(), map);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_EQ(lines[0].frontsector, &sectors[0]);
	ASSERT_EQ(lines[3].frontsector, &sectors[1]);
	TArray<FLinkedSector> &ceilings = sectors[0].e->Linked.Ceiling.Sectors;
	P_AddSectorLinksByID(&sectors[0], 9, 1);
	ASSERT_EQ(ceilings.Size(), 2u);
	EXPECT_EQ(ceilings[0].Sector, &sectors[0]);
	EXPECT_EQ(ceilings[0].Type, 1) << "its own floor follows its ceiling";
	EXPECT_EQ(ceilings[1].Sector, &sectors[1]);
	EXPECT_EQ(ceilings[1].Type, 3);
	// Another kind of Static_Init line links nothing.
	lines[3].args[1] = 0;
	P_AddSectorLinksByID(&sectors[0], 9, 0);
	TArray<FLinkedSector> &floors = sectors[0].e->Linked.Floor.Sectors;
	ASSERT_EQ(floors.Size(), 1u);
	EXPECT_EQ(floors[0].Type, 2);
	DThinker::DestroyAllThinkers();
}

// The plane interpolation of a control plane attaches the interpolations of the linked planes,
// and lets go of them when it goes.
TEST_F(LinkedSectors, LinkedPlanesAreInterpolatedWithTheControl)
{
	ASSERT_TRUE(P_AddSectorLinks(&sectors[0], 5, 0, 1));
	ASSERT_TRUE(P_AddSectorLinks(&sectors[0], 6, 0, 2));
	TArray<DInterpolation *> list;
	P_StartLinkedSectorInterpolations(list, &sectors[0], false);
	ASSERT_EQ(list.Size(), 3u);
	EXPECT_EQ(list[0], sectors[1].interpolations[sector_t::FloorMove]);
	EXPECT_EQ(list[2], sectors[3].interpolations[sector_t::CeilingMove]);
	for (DInterpolation *i : list) i->DelRef();

	DInterpolation *control = sectors[0].SetInterpolation(sector_t::FloorMove, true);
	ASSERT_NE(control, nullptr);
	EXPECT_NE(sectors[2].interpolations[sector_t::FloorMove], nullptr);
	control->DelRef(true);
}

// A map whose Sector_SetLink line links room 1's floor to room 0's: a floor mover raising room 0
// carries room 1 along at every tic, and a mirrored link lowers room 2 as room 0 rises.
TEST(LoadedLinkedSectors, LinkedFloorsMoveTogether)
{
	GameLevel game(ResourcesPath(),
		"actor LinkPlayer : PlayerPawn { Player.DisplayName \"Link\" Height 56 Radius 16 }\n", "LinkPlayer");
	ASSERT_TRUE(game.ok) << game.error;
	MapBuilder map = RoomGrid(3, 1, 128, [](int i) {
		MapSector s;
		s.ceiling = 256;
		s.tag = i == 0 ? 4 : i == 1 ? 5 : 6;
		return s;
	});
	map.Extended = true;
	// Two walls of room 0 carry the links: floors of tag 5 follow, floors of tag 6 mirror.
	map.Lines[0].special = Sector_SetLink;
	map.Lines[0].args[1] = 5;
	map.Lines[0].args[3] = 1;
	map.Lines[1].special = Sector_SetLink;
	map.Lines[1].args[1] = 6;
	map.Lines[1].args[3] = 5;
	map.Things[0].x = 320;
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	gamestate = GS_LEVEL;
	wipegamestate = GS_LEVEL;
	paused = 0;
	netgame = demoplayback = false;
	ASSERT_EQ(sectors[0].e->Linked.Floor.Sectors.Size(), 2u);

	EXPECT_NE(P_ExecuteSpecial(Floor_RaiseByValue, nullptr, nullptr, false, 4, 8, 32, 0, 0), 0);
	for (int t = 0; t < 40; t++)
	{
		P_Ticker();
		EXPECT_EQ(MoverLevel::Floor(1), MoverLevel::Floor(0)) << "tic " << t;
		EXPECT_EQ(MoverLevel::Floor(2), -MoverLevel::Floor(0)) << "tic " << t;
	}
	EXPECT_EQ(MoverLevel::Floor(0), 32);
	EXPECT_EQ(MoverLevel::Floor(1), 32);
	EXPECT_EQ(MoverLevel::Floor(2), -32);
	DThinker::DestroyAllThinkers();
}

// The links travel in savegames with the sector's extended record; a record naming a sector the
// level does not have is refused instead of linking to memory outside the sectors.
TEST_F(LinkedSectors, LinksAreSavedAndTheirSectorsChecked)
{
	ASSERT_TRUE(P_AddSectorLinks(&sectors[0], 5, 0, 7));
	ASSERT_TRUE(P_AddSectorLinks(&sectors[0], 6, 1, 10));
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		sectors[0].e->Serialize(arc);
	}
	Floors(0).Clear();
	Ceilings(0).Clear();
	ASSERT_TRUE(file.Reopen());
	{
		FArchive arc(file);
		sectors[0].e->Serialize(arc);
	}
	ASSERT_EQ(Floors(0).Size(), 2u);
	EXPECT_EQ(Floors(0)[1].Sector, &sectors[2]);
	EXPECT_EQ(Floors(0)[1].Type, 7);
	ASSERT_EQ(Ceilings(0).Size(), 1u);
	EXPECT_EQ(Ceilings(0)[0].Sector, &sectors[3]);
	EXPECT_EQ(Ceilings(0)[0].Type, 10);

	// The record read into a level of three sectors: the link to the fourth is refused.
	FCompressedMemFile again;
	again.Open();
	{
		FArchive arc(again);
		sectors[0].e->Serialize(arc);
	}
	ASSERT_TRUE(again.Reopen());
	std::string error;
	const int realcount = numsectors;
	numsectors = 3;
	try
	{
		FArchive arc(again);
		sectors[1].e->Serialize(arc);
	}
	catch (CRecoverableError &err)
	{
		error = err.GetMessage() != nullptr ? err.GetMessage() : "";
	}
	numsectors = realcount;
	EXPECT_NE(error.find("outside its level array"), std::string::npos) << error;
	EXPECT_TRUE(P_MoveLinkedSectors(&sectors[1], -1, 8 * FRACUNIT, false)) << "nothing half-read moves";
}

// The special links the first sector of the control tag while playing; a control tag of 0, a
// tag no sector has, or a mirror without its plane is refused.
TEST_F(LinkedSectors, TheSpecialLinksWhilePlaying)
{
	struct Case { int args[4]; int result; unsigned links; };
	static const Case cases[] = {
		{ { 6, 5, 0, 1 }, 1, 2 },
		{ { 0, 5, 0, 1 }, 0, 0 },
		{ { 9, 5, 0, 1 }, 0, 0 },
		{ { 6, 5, 0, 4 }, 0, 0 },
	};
	for (const Case &c : cases)
	{
		Floors(3).Clear();
		EXPECT_EQ(P_ExecuteSpecial(Sector_SetLink, nullptr, nullptr, false, c.args[0], c.args[1], c.args[2], c.args[3], 0),
			c.result) << c.args[0] << " " << c.args[3];
		EXPECT_EQ(Floors(3).Size(), c.links);
	}
}
