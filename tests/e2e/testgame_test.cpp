// The test game itself: what the end-to-end tests and later specials tests rely on being there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resourcefile.h"
#include "support/testgame.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

std::set<int> LineSpecials(const MapBuilder &map)
{
	std::set<int> specials;
	for (const MapLine &line : map.Lines)
	{
		if (line.special != 0) specials.insert(line.special);
	}
	return specials;
}

// Every line has a front side in a sector; a two-sided line's sides lie in different sectors.
void ExpectClosedSectors(const MapBuilder &map, const char *title)
{
	for (size_t i = 0; i < map.Lines.size(); ++i)
	{
		const MapLine &line = map.Lines[i];
		ASSERT_GE(line.front, 0) << title << " line " << i;
		if (line.back >= 0)
		{
			EXPECT_NE(map.Sides[size_t(line.front)].sector, map.Sides[size_t(line.back)].sector) << title << " line " << i;
			EXPECT_EQ(line.flags & 4, 4) << title << " line " << i;
		}
		else
		{
			EXPECT_NE(map.Sides[size_t(line.front)].mid, "-") << title << " line " << i;
		}
	}
}

}

TEST(TestGame, TheHallHasItsStairWindowAndDoor)
{
	MapBuilder hall = TestGameHall();
	ExpectClosedSectors(hall, "hall");
	EXPECT_EQ(LineSpecials(hall), (std::set<int>{ 1 }));
	int doorfaces = 0;
	for (const MapLine &line : hall.Lines)
	{
		if (line.special == 1)
		{
			++doorfaces;
			// The door sector is behind its faces, closed.
			const MapSector &door = hall.Sectors[size_t(hall.Sides[size_t(line.back)].sector)];
			EXPECT_EQ(door.floor, door.ceiling);
		}
	}
	EXPECT_EQ(doorfaces, 4) << "two cells of door, from both rooms";
	std::set<int> floors;
	for (const MapSector &sec : hall.Sectors) floors.insert(sec.floor);
	EXPECT_EQ(floors, (std::set<int>{ 0, 16, 32, 48, 64 })) << "the stair's steps, the window's sill and the gallery";
	ASSERT_EQ(hall.Things.size(), 2u);
	EXPECT_EQ(hall.Things[0].type, 1);
}

TEST(TestGame, TheSpecialsMapHasEveryCommonSpecial)
{
	MapBuilder map = TestGameSpecials();
	ExpectClosedSectors(map, "specials");
	EXPECT_EQ(LineSpecials(map), (std::set<int>{ 1, 7, 11, 13, 18, 31, 35, 41, 46, 48, 51, 52, 62, 88, 97, 103 }));
	// Every tagged special has a sector with its tag.
	std::set<int> tags;
	for (const MapSector &sec : map.Sectors) if (sec.tag != 0) tags.insert(sec.tag);
	for (const MapLine &line : map.Lines)
	{
		if (line.tag != 0) EXPECT_EQ(tags.count(line.tag), 1u) << "tag " << line.tag;
	}
	std::set<int> sectorSpecials;
	for (const MapSector &sec : map.Sectors) if (sec.special != 0) sectorSpecials.insert(sec.special);
	EXPECT_EQ(sectorSpecials, (std::set<int>{ 1, 7, 8, 9 }));
}

TEST(TestGame, TheImageIsAnIWadOfTheFirstGamesShareware)
{
	std::string image = BuildTestGame();
	ASSERT_GE(image.size(), 12u);
	EXPECT_EQ(image.substr(0, 4), "IWAD");
	FResourceFile *wad = OpenImage(image, "testgame.wad");
	ASSERT_NE(wad, nullptr);
	std::set<std::string> names;
	for (unsigned i = 0; i < wad->LumpCount(); ++i) names.insert(wad->GetLump(i)->Name);
	for (const char *lump : { "E1M1", "E1M2", "E1M3", "TITLEPIC", "PLAYPAL", "COLORMAP", "TEXTURE1", "PNAMES",
		"MAPINFO", "DECORATE", "PLAYA0", "TMONA0", "F_SKY1" })
	{
		EXPECT_EQ(names.count(lump), 1u) << lump;
	}
	delete wad;
}
