// The test game: a small IWAD made entirely by our own code, identified as the first game's
// shareware release (it holds E1M1 and TITLEPIC). It has a palette and colormap, a title picture,
// procedurally drawn wall textures, flats and a sky, sprites for a player and one monster, the
// definitions of both, status bar graphics, the view border's pieces, and four maps:
// - E1M1, a hall with a stair up to a gallery, a window onto a courtyard open to the sky and a
//   door into a second room where the monster stands;
// - E1M2, a room of rooms, each holding one of the common line specials of the first game
//   (doors, lifts, floors, ceilings, stairs, lights, a teleporter, switches and exits);
// - E1M3, a plain room to exit to;
// - E1M4, the movers, laid out so that a player who never turns reaches each part by walking
//   into a wall: behind the start a niche whose entry line lowers two pedestals ahead, ahead a
//   lift, to the left a teleporter pad, to the right a crusher alcove; the teleporter leads to a
//   brick room facing a dais whose riser is a switch that opens a door onto a yard, which waits
//   and closes again.
// The end-to-end tests run the program on it; README.md says how to play it.
#ifndef TESTS_SUPPORT_TESTGAME_H
#define TESTS_SUPPORT_TESTGAME_H

#include <string>
#include <vector>

#include "mapbuilder.h"

namespace testsupport
{

// Builds maps on a grid of square cells: each cell belongs to a sector or to nothing (solid).
// The lines are the borders between cells of different sectors, merged into straight runs; a
// border with nothing behind it is a one-sided wall facing its sector. A two-sided line's front
// side lies in the sector with the lower index, so a door or lift sector made after the rooms
// around it is always on the back side, as the first game's manual specials want.
class GridMap
{
public:
	// How a sector looks: its record, the texture of its one-sided walls, and the texture of its
	// faces where it rises above or hangs below a neighbour.
	struct SectorLook
	{
		MapSector sector;
		std::string wall = "STONE1";
		std::string face = "STONE1";
	};

	GridMap(int width, int height, int cellsize);

	// Adds a sector and returns its index.
	int Sector(const SectorLook &look);
	// Gives the cells from (x1, y1) to (x2, y2), both inclusive, to the sector.
	void Fill(int x1, int y1, int x2, int y2, int sector);

	// Builds the lines and sides into the map builder (which gets the sectors too). Call once.
	void Build(MapBuilder &map);

	// The lines between the two sectors (back -1: the one-sided walls of front), after Build.
	std::vector<int> LinesBetween(int front, int back) const;

	// The map coordinate of the centre of cell (x, y).
	int CellX(int x) const { return x * CellSize + CellSize / 2; }
	int CellY(int y) const { return y * CellSize + CellSize / 2; }

private:
	int Width, Height, CellSize;
	std::vector<int> Cells;
	std::vector<SectorLook> Looks;
	struct Built
	{
		int front, back, line;
	};
	std::vector<Built> Lines;

	int At(int x, int y) const;
};

// The palette of the test game: 256 colours in sixteen ramps of sixteen shades, dark to bright.
std::string TestGamePalette();

// The whole IWAD image.
std::string BuildTestGame();

// Its maps alone, for tests that load them directly.
MapBuilder TestGameHall();
MapBuilder TestGameSpecials();
MapBuilder TestGameMovers();

// The test game as the first game's second release: its lumps without its MAPINFO (so the
// release's own map definitions apply), its maps E1M1 to E1M4 named MAP01 to MAP04, and the
// release's help screen HELP.
std::string BuildSecondReleaseTestGame();

// The test game as the fifth game's IWAD: its lumps without its MAPINFO (so the fifth game's own
// maps, player, weapons and bar apply), with the lumps that identify the fifth game (a map E1M5,
// the patch W94_1 and the sprite POSSH0M0), the map lumps given as E1M5 (a plain room when there
// are none) and the sprites given, except those the test game draws itself.
std::string BuildPlimTestGame(const std::vector<ArchiveEntry> &e1m5 = {}, const std::vector<ArchiveEntry> &sprites = {});

}

#endif
