// Level geometry held in memory, as the map loader leaves it, for the node builder's tests and
// benchmark: vertices, sectors, sides and lines that point at each other. Maps are described by
// indices and made real by Finish, which allocates the arrays once so pointers into them stay valid.
// The generated maps are grids of octagonal rooms (the corners of every square cell cut off by
// diagonal walls), some of them split in two by a diagonal line, so partitions of every slope
// appear. Header-only, so the benchmark can use it without the test libraries.
#ifndef TESTS_SUPPORT_MAPGEN_H
#define TESTS_SUPPORT_MAPGEN_H

#include <algorithm>
#include <map>
#include <memory>
#include <string.h>
#include <utility>
#include <vector>

#include "nodebuild.h"
#include "r_defs.h"
#include "r_state.h"

namespace testsupport
{

class FTestLevel
{
public:
	struct LineDef
	{
		int v1, v2;
		int front, back;		// sector of each side, -1 for no side
		int special = 0;
		int arg0 = 0;
	};

	std::vector<std::pair<int, int>> VertexList;	// map units
	int NumSectors = 0;
	std::vector<LineDef> LineList;

	std::unique_ptr<vertex_t[]> Vertices;
	std::unique_ptr<sector_t[]> Sectors;
	std::unique_ptr<side_t[]> Sides;
	std::unique_ptr<line_t[]> Lines;
	int NumSides = 0;

	// The vertex at (x, y) in map units, shared by every line that ends there.
	int Vertex(int x, int y)
	{
		auto it = VertexAt.find(std::make_pair(x, y));
		if (it != VertexAt.end())
		{
			return it->second;
		}
		int index = int(VertexList.size());
		VertexList.push_back(std::make_pair(x, y));
		VertexAt[std::make_pair(x, y)] = index;
		return index;
	}

	// A vertex that no lookup shares: a second vertex number at a position already used.
	int SeparateVertex(int x, int y)
	{
		VertexList.push_back(std::make_pair(x, y));
		return int(VertexList.size()) - 1;
	}

	int Sector()
	{
		return NumSectors++;
	}

	// A line from (x1, y1) to (x2, y2); its front (right-hand) side faces front, its back side
	// back (-1: one-sided).
	int Line(int x1, int y1, int x2, int y2, int front, int back = -1)
	{
		return LineByVertex(Vertex(x1, y1), Vertex(x2, y2), front, back);
	}

	int LineByVertex(int v1, int v2, int front, int back = -1)
	{
		LineDef def = { v1, v2, front, back };
		LineList.push_back(def);
		return int(LineList.size()) - 1;
	}

	// Walls around a new sector through the points, clockwise.
	int Room(const std::vector<std::pair<int, int>> &points)
	{
		int sec = Sector();
		for (size_t i = 0; i < points.size(); ++i)
		{
			const auto &a = points[i], &b = points[(i + 1) % points.size()];
			Line(a.first, a.second, b.first, b.second, sec);
		}
		return sec;
	}

	// Points the level's sector, side and line globals at these arrays (the vertexes are left to
	// the caller, which may want a copy of its own).
	void SetLevelGlobals()
	{
		sectors = Sectors.get();
		numsectors = NumSectors;
		sides = Sides.get();
		numsides = NumSides;
		lines = Lines.get();
		numlines = int(LineList.size());
	}

	// Allocates the level arrays and links them.
	void Finish()
	{
		int numverts = int(VertexList.size());
		Vertices.reset(new vertex_t[numverts > 0 ? numverts : 1]());
		for (int i = 0; i < numverts; ++i)
		{
			Vertices[i].x = VertexList[i].first << 16;
			Vertices[i].y = VertexList[i].second << 16;
		}

		Sectors.reset(new sector_t[NumSectors > 0 ? NumSectors : 1]());
		for (int i = 0; i < NumSectors; ++i)
		{
			Sectors[i].sectornum = i;
		}

		NumSides = 0;
		for (const LineDef &def : LineList)
		{
			NumSides += (def.front >= 0) + (def.back >= 0);
		}
		Sides.reset(new side_t[NumSides > 0 ? NumSides : 1]());
		Lines.reset(new line_t[LineList.size() > 0 ? LineList.size() : 1]());

		int side = 0;
		for (size_t i = 0; i < LineList.size(); ++i)
		{
			const LineDef &def = LineList[i];
			line_t &line = Lines[i];
			line.v1 = &Vertices[def.v1];
			line.v2 = &Vertices[def.v2];
			line.dx = line.v2->x - line.v1->x;
			line.dy = line.v2->y - line.v1->y;
			// The box the position checks test first, as the loader gives it.
			line.bbox[BOXLEFT] = std::min(line.v1->x, line.v2->x);
			line.bbox[BOXRIGHT] = std::max(line.v1->x, line.v2->x);
			line.bbox[BOXBOTTOM] = std::min(line.v1->y, line.v2->y);
			line.bbox[BOXTOP] = std::max(line.v1->y, line.v2->y);
			line.special = def.special;
			line.args[0] = def.arg0;
			line.Alpha = 65536;
			const int sectorOf[2] = { def.front, def.back };
			for (int s = 0; s < 2; ++s)
			{
				if (sectorOf[s] >= 0)
				{
					side_t &sd = Sides[side];
					sd.sector = &Sectors[sectorOf[s]];
					sd.linedef = &line;
					sd.Index = side;
					line.sidedef[s] = &sd;
					side++;
				}
			}
			line.frontsector = def.front >= 0 ? &Sectors[def.front] : nullptr;
			line.backsector = def.back >= 0 ? &Sectors[def.back] : nullptr;
			if (def.front >= 0 && def.back >= 0)
			{
				line.flags |= ML_TWOSIDED;
			}
		}
	}

	FNodeBuilder::FLevel Level()
	{
		FNodeBuilder::FLevel level;
		level.Vertices = Vertices.get();
		level.NumVertices = int(VertexList.size());
		level.Sides = Sides.get();
		level.NumSides = NumSides;
		level.Lines = Lines.get();
		level.NumLines = int(LineList.size());
		level.MinX = level.MinY = level.MaxX = level.MaxY = 0;
		level.FindMapBounds();
		return level;
	}

private:
	std::map<std::pair<int, int>, int> VertexAt;
};

// The room grid. Each cell of cellSize units holds an octagonal room whose corners are cut by
// chamfer units; neighbouring rooms share a two-sided line, the corners between four rooms are
// void. Every third cell is split by a two-sided diagonal into a second sector. Cell (i, j)'s main
// sector is RoomSector(i, j); points inside a room are listed by RoomPoints for location tests.
struct FRoomGrid
{
	int Columns, Rows, CellSize, Chamfer;
	std::vector<int> MainSector, SplitSector;	// per cell; SplitSector equals MainSector when unsplit

	int Cell(int i, int j) const { return j * Columns + i; }
	bool IsSplit(int i, int j) const { return (i + 2 * j) % 3 == 0; }

	// A point well inside the main part of the room and, for split rooms, one inside the split
	// part, with the sector each lies in.
	void RoomPoints(int i, int j, std::vector<std::pair<std::pair<int, int>, int>> &out) const
	{
		int x0 = i * CellSize, y0 = j * CellSize;
		out.push_back(std::make_pair(std::make_pair(x0 + CellSize / 4, y0 + CellSize * 3 / 4), MainSector[Cell(i, j)]));
		if (IsSplit(i, j))
		{
			out.push_back(std::make_pair(std::make_pair(x0 + CellSize * 3 / 4, y0 + CellSize / 4), SplitSector[Cell(i, j)]));
		}
	}
};

// Fills level with a grid of columns × rows rooms: about 6 lines per room, plus one in every third.
inline FRoomGrid MakeRoomGrid(FTestLevel &level, int columns, int rows, int cellSize = 256, int chamfer = 48)
{
	FRoomGrid grid;
	grid.Columns = columns;
	grid.Rows = rows;
	grid.CellSize = cellSize;
	grid.Chamfer = chamfer;
	grid.MainSector.resize(columns * rows);
	grid.SplitSector.resize(columns * rows);

	for (int j = 0; j < rows; ++j)
	{
		for (int i = 0; i < columns; ++i)
		{
			int main = level.Sector();
			grid.MainSector[grid.Cell(i, j)] = main;
			grid.SplitSector[grid.Cell(i, j)] = grid.IsSplit(i, j) ? level.Sector() : main;
		}
	}

	const int c = chamfer;
	for (int j = 0; j < rows; ++j)
	{
		for (int i = 0; i < columns; ++i)
		{
			int x0 = i * cellSize, y0 = j * cellSize, x1 = x0 + cellSize, y1 = y0 + cellSize;
			int a = grid.MainSector[grid.Cell(i, j)], b = grid.SplitSector[grid.Cell(i, j)];

			// The bottom edge belongs to the split part, the left edge to the main part; the
			// top and right edges are the neighbours' bottom and left edges, or outer walls.
			int below = j > 0 ? grid.MainSector[grid.Cell(i, j - 1)] : -1;
			int left = i > 0 ? grid.SplitSector[grid.Cell(i - 1, j)] : -1;
			level.Line(x1 - c, y0, x0 + c, y0, b, below);
			level.Line(x0, y0 + c, x0, y1 - c, a, left);
			if (j == rows - 1)
			{
				level.Line(x0 + c, y1, x1 - c, y1, a);
			}
			if (i == columns - 1)
			{
				level.Line(x1, y1 - c, x1, y0 + c, b);
			}

			// Chamfers, clockwise around the room.
			level.Line(x1, y0 + c, x1 - c, y0, b);
			level.Line(x1 - c, y1, x1, y1 - c, a);
			level.Line(x0, y1 - c, x0 + c, y1, a);
			level.Line(x0 + c, y0, x0, y0 + c, a);

			if (grid.IsSplit(i, j))
			{
				// From the bottom-left chamfer's end to the top-right chamfer's start; the split
				// part lies to its right.
				level.Line(x0 + c, y0, x1, y1 - c, b, a);
			}
		}
	}
	return grid;
}

// Moves every vertex of a level not yet finished by up to warp units, the same way wherever it is
// shared, so that walls take uneven slopes and the node builder's splits fall between whole
// units. Keep it below a third of the chamfer of a room grid.
inline void WarpVertices(FTestLevel &level, int warp)
{
	if (warp <= 0)
	{
		return;
	}
	for (std::pair<int, int> &v : level.VertexList)
	{
		unsigned hx = unsigned(v.first) * 2654435761u ^ unsigned(v.second) * 40503u;
		unsigned hy = unsigned(v.second) * 2246822519u ^ unsigned(v.first) * 3266489917u;
		v.first += int((hx >> 7) % unsigned(2 * warp + 1)) - warp;
		v.second += int((hy >> 7) % unsigned(2 * warp + 1)) - warp;
	}
}

}

#endif
