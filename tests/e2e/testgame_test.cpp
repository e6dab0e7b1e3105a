// The test game itself: what the end-to-end tests and later specials tests rely on being there.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string.h>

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
		if (line.tag != 0)
		{
			EXPECT_EQ(tags.count(line.tag), 1u) << "tag " << line.tag;
		}
	}
	std::set<int> sectorSpecials;
	for (const MapSector &sec : map.Sectors) if (sec.special != 0) sectorSpecials.insert(sec.special);
	EXPECT_EQ(sectorSpecials, (std::set<int>{ 1, 7, 8, 9 }));
}

// The movers' map: each special the end-to-end tests set off, its tagged sector, a player start
// facing east and the teleport destination facing east in the teleporter's sector.
TEST(TestGame, TheMoversMapHasEachMoverItsSectorAndTheStartsFacingEast)
{
	MapBuilder map = TestGameMovers();
	ExpectClosedSectors(map, "movers");
	// Floor lower, lift, teleporter, crusher, switch door.
	EXPECT_EQ(LineSpecials(map), (std::set<int>{ 25, 38, 62, 97, 111 }));
	std::map<int, const MapSector *> tagged;
	for (const MapSector &sec : map.Sectors)
	{
		if (sec.tag != 0)
		{
			EXPECT_EQ(tagged.count(sec.tag), 0u) << "tag " << sec.tag << " twice";
			tagged[sec.tag] = &sec;
		}
	}
	std::map<int, int> tagOf;
	for (const MapLine &line : map.Lines)
	{
		if (line.special == 0) continue;
		ASSERT_EQ(tagged.count(line.tag), 1u) << "special " << line.special << " tag " << line.tag;
		if (tagOf.count(line.special))
		{
			EXPECT_EQ(tagOf[line.special], line.tag) << "special " << line.special;
		}
		tagOf[line.special] = line.tag;
	}
	// What each mover finds: a floor to lower, a raised lift, a crusher above the player's head
	// that must come down to reach him, a closed door.
	EXPECT_GT(tagged[tagOf[38]]->floor, 24) << "the pedestals stop the player before they lower";
	EXPECT_GT(tagged[tagOf[62]]->floor, 24) << "the lift stops the player until it is down";
	EXPECT_GE(tagged[tagOf[25]]->ceiling - tagged[tagOf[25]]->floor, 56) << "the player fits under the crusher";
	EXPECT_EQ(tagged[tagOf[111]]->floor, tagged[tagOf[111]]->ceiling) << "the door starts closed";
	// The switch is a step riser with the switch texture on its lower part, one cell wide.
	int switches = 0;
	for (const MapLine &line : map.Lines)
	{
		if (line.special != 111) continue;
		++switches;
		ASSERT_GE(line.back, 0);
		EXPECT_EQ(map.Sides[size_t(line.front)].bottom, "SW1STEP");
	}
	EXPECT_EQ(switches, 1);

	ASSERT_EQ(map.Things.size(), 2u);
	EXPECT_EQ(map.Things[0].type, 1);
	EXPECT_EQ(map.Things[0].angle, 0);
	EXPECT_EQ(map.Things[1].type, 14);
	EXPECT_EQ(map.Things[1].angle, 0);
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
	for (const char *lump : { "E1M1", "E1M2", "E1M3", "E1M4", "SW1STEP", "SW2STEP", "TITLEPIC", "PLAYPAL", "COLORMAP", "TEXTURE1", "PNAMES",
		"MAPINFO", "DECORATE", "PLAYA0", "TMONA0", "F_SKY1" })
	{
		EXPECT_EQ(names.count(lump), 1u) << lump;
	}
	delete wad;
}

// The frame of a smaller view and of the save slots is drawn from the first game's eight border
// pieces, each 8x8.
TEST(TestGame, TheViewBorderHasItsEightPieces)
{
	FResourceFile *wad = OpenImage(BuildTestGame(), "testgame.wad");
	ASSERT_NE(wad, nullptr);
	for (const char *piece : { "BRDR_TL", "BRDR_T", "BRDR_TR", "BRDR_L", "BRDR_R", "BRDR_BL", "BRDR_B", "BRDR_BR" })
	{
		FResourceLump *lump = nullptr;
		for (unsigned i = 0; i < wad->LumpCount(); ++i)
		{
			if (strcmp(wad->GetLump(i)->Name, piece) == 0) lump = wad->GetLump(i);
		}
		ASSERT_NE(lump, nullptr) << piece;
		ASSERT_GE(lump->LumpSize, 8) << piece;
		const char *bytes = (const char *)lump->CacheLump();
		std::string data(bytes, size_t(lump->LumpSize));
		lump->ReleaseCache();
		EXPECT_EQ(uint8_t(data[0]) | uint8_t(data[1]) << 8, 8) << piece << " width";
		EXPECT_EQ(uint8_t(data[2]) | uint8_t(data[3]) << 8, 8) << piece << " height";
	}
	delete wad;
}
