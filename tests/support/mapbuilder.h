// Builds small binary maps for tests: vertices, sectors, sides, lines and things written as the
// map lumps of the classic or the extended format, a WAD image holding them, and a few ready-made
// maps (a square room, two rooms joined by a door, a room with a polyobject). Tests change the
// records or the lump bytes afterwards to make damaged maps.
//
// Coordinates are whole map units. A room's points go clockwise (x to the right, y up), so the
// front (right-hand) side of each wall faces into the room.
#ifndef TESTS_SUPPORT_MAPBUILDER_H
#define TESTS_SUPPORT_MAPBUILDER_H

#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

#include "wadbuilder.h"

namespace testsupport
{

class TempDir;

struct MapVertex
{
	int x, y;
};

struct MapSector
{
	int floor = 0;
	int ceiling = 128;
	std::string floorpic = "FLOOR0";
	std::string ceilingpic = "CEIL0";
	int light = 160;
	int special = 0;
	int tag = 0;
};

struct MapSide
{
	int xoff = 0;
	int yoff = 0;
	std::string top = "-";
	std::string bottom = "-";
	std::string mid = "-";
	int sector = 0;
};

// One line. Classic maps store special and tag; extended maps special, args and the activation
// kind (bits 10 to 12 of the flags, see Activation). A side index of -1 is none (0xFFFF).
struct MapLine
{
	int v1 = 0, v2 = 0;
	int flags = 1;				// blocking
	int special = 0;
	int tag = 0;				// classic only
	int args[5] = { 0, 0, 0, 0, 0 };	// extended only
	int front = -1, back = -1;

	// Extended format: sets the activation kind bits of the flags.
	MapLine &Activation(int spac)
	{
		flags = (flags & ~0x1C00) | ((spac & 7) << 10);
		return *this;
	}
};

// One thing. Classic maps store x, y, angle, type and flags (options); extended maps all fields.
struct MapThing
{
	int tid = 0;
	int x = 0, y = 0, z = 0;
	int angle = 0;
	int type = 1;
	int flags = 7;				// every skill
	int special = 0;
	int args[5] = { 0, 0, 0, 0, 0 };
};

class MapBuilder
{
public:
	// extended: the extended format (lines with arguments, things with ids), marked by a BEHAVIOR
	// lump holding an empty script module.
	explicit MapBuilder(bool extended = false) : Extended(extended) {}

	bool Extended;
	std::vector<MapVertex> Vertices;
	std::vector<MapSector> Sectors;
	std::vector<MapSide> Sides;
	std::vector<MapLine> Lines;
	std::vector<MapThing> Things;

	// Each adds one record and returns its index.
	int Vertex(int x, int y);
	int Sector(const MapSector &sec = MapSector());
	int Side(const MapSide &side);
	int Line(const MapLine &line);
	int Thing(const MapThing &thing);

	// A one-sided wall from (x1, y1) to (x2, y2) facing sector (front side), with a middle texture.
	// Vertices at the same point are shared. Returns the line's index.
	int Wall(int x1, int y1, int x2, int y2, int sector, const std::string &mid = "WALL0");
	// A two-sided line from (x1, y1) to (x2, y2): front side in frontsec, back side in backsec,
	// upper and lower textures set. Returns the line's index.
	int TwoSided(int x1, int y1, int x2, int y2, int frontsec, int backsec, const std::string &tex = "WALL0");
	// Walls around a new sector through the points (clockwise). Returns the sector's index.
	int Room(const std::vector<std::pair<int, int>> &points, const MapSector &sec = MapSector(),
		const std::string &mid = "WALL0");
	// The index of the vertex at (x, y), added when there is none.
	int VertexAt(int x, int y);

	// The lumps' bytes in their stored layouts.
	std::string VertexesLump() const;
	std::string SectorsLump() const;
	std::string SidedefsLump() const;
	std::string LinedefsLump() const;
	std::string ThingsLump() const;
	// A 32-byte empty script module ("ACS", 0, directory at 8, no scripts, no strings, padding).
	static std::string EmptyBehavior();

	// The label and the map lumps in order: THINGS LINEDEFS SIDEDEFS VERTEXES, then (with
	// nodelumps) empty SEGS SSECTORS NODES, SECTORS, then (with nodelumps) empty REJECT and
	// BLOCKMAP, then BEHAVIOR for the extended format.
	std::vector<ArchiveEntry> Lumps(const std::string &label, bool nodelumps = true) const;
	// A PWAD holding only this map.
	std::string Wad(const std::string &label, bool nodelumps = true) const;
};

// A square room of the given size with one wall texture ("STONE1"), the player's start at (x, y)
// facing east and one thing of the type given facing it from dx units further east.
MapBuilder RoomWithStartAndThing(int size, int x, int y, int type, int dx);

// A square room of 256 units, from (0, 0) to (256, 256): four one-sided walls, sector 0 (floor 0,
// ceiling 128), one player start in the middle.
MapBuilder SquareRoom(bool extended = false);

// Two rooms joined by a door: room A (sector 0) from (0, 0) to (256, 256), a closed door sector
// (sector 1, floor and ceiling 0, tag 5) from (256, 96) to (288, 160), room B (sector 2) from
// (288, 0) to (544, 256). The two door lines face the rooms with their front sides and carry the
// door special: classic special 1 (tag 0), or in the extended format Door_Raise (12) with args
// (0, 16, 150), used by the player (activation 1, repeatable flag 0x200). A player start in A.
// Lines DoorLineA and DoorLineB are the two door faces.
enum { DoorLineA = 4, DoorLineB = 5 };
MapBuilder TwoRoomsWithDoor(bool extended = false);

// An extended map: a room (sector 0) from (0, 0) to (512, 512) and, outside it, a polyobject
// square of four one-sided lines from (1024, 1024) to (1088, 1088) facing outward into sector 0,
// whose first line carries Polyobj_StartLine (1) with args (1, 0, 0, 0). Things: a player start,
// a polyobject anchor (type 9300, angle 1) at (1056, 1056) and a start spot (type 9301, angle 1)
// at (256, 256).
MapBuilder PolyobjectMap();

// Writes the images as WAD files (zip images, starting with "PK", as pk3 files) into dir and rebuilds the global lump directory from them, in
// order (the first one takes the place of the engine's resource file, number 0).
void MountWads(TempDir &dir, const std::vector<std::string> &images);

}

#endif
