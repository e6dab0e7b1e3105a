// Maps for the play tests and benchmark: a grid of square rooms joined by open two-sided lines,
// each room its own sector with heights chosen by the caller. Header-only, on top of the map
// builder.
#ifndef TESTS_SUPPORT_PLAYMAPS_H
#define TESTS_SUPPORT_PLAYMAPS_H

#include <functional>

#include "mapbuilder.h"

#include "r_defs.h"
#include "r_state.h"

namespace testsupport
{

// columns x rows rooms of size units, the first at (0, 0); room (c, r) is sector r * columns + c.
// heights(sector) gives its floor and ceiling; by default 0 and 128.
inline MapBuilder RoomGrid(int columns, int rows, int size,
	const std::function<MapSector(int)> &heights = nullptr)
{
	MapBuilder map;
	for (int i = 0; i < columns * rows; i++)
	{
		map.Sector(heights ? heights(i) : MapSector());
	}
	for (int r = 0; r < rows; r++)
	{
		for (int c = 0; c < columns; c++)
		{
			int sec = r * columns + c;
			int x0 = c * size, y0 = r * size, x1 = x0 + size, y1 = y0 + size;
			// The left and bottom edges are shared with the neighbour; the grid's outer edges are walls.
			if (c == 0) map.Wall(x0, y0, x0, y1, sec);
			else map.TwoSided(x0, y0, x0, y1, sec, sec - 1);
			if (r == 0) map.Wall(x1, y0, x0, y0, sec);
			else map.TwoSided(x1, y0, x0, y0, sec, sec - columns);
			if (r == rows - 1) map.Wall(x0, y1, x1, y1, sec);
			if (c == columns - 1) map.Wall(x1, y1, x1, y0, sec);
		}
	}
	map.Thing(MapThing{ 0, size / 2, size / 2, 0, 0, 1, 7 });
	return map;
}

// Gives a sector of the current level flat planes at these heights (whole units).
inline void SetFlatHeights(int sector, int floor, int ceiling)
{
	sectors[sector].floorplane.set(0, 0, FRACUNIT, -floor * FRACUNIT);
	sectors[sector].ceilingplane.set(0, 0, -FRACUNIT, ceiling * FRACUNIT);
}

// The line of a loaded room grid from sector a into sector b (its back side in a, front side in
// b), or null when they do not share one.
inline line_t *GridLineBetween(int a, int b)
{
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].backsector == &sectors[a] && lines[i].frontsector == &sectors[b])
		{
			return &lines[i];
		}
	}
	return nullptr;
}

// Makes the grid's line from sector a into sector b remove whatever crosses it in the given way
// (Thing_Remove of the activator, repeatable, with the extra flags); null when there is none.
inline line_t *GridRemoverLine(int a, int b, uint32_t activation, uint32_t flags = 0)
{
	line_t *line = GridLineBetween(a, b);
	if (line != nullptr)
	{
		line->special = 132;
		line->args[0] = 0;
		line->activation = activation;
		line->flags |= ML_REPEAT_SPECIAL | flags;
	}
	return line;
}

}

#endif
