// Small binary maps for tests.
#include "mapbuilder.h"

#include <string.h>

#include "tempfile.h"
#include "w_wad.h"

namespace testsupport
{

namespace
{

// Low byte first; negative numbers come out in two's complement, so -64 becomes C0 FF.
void Put16(std::string &out, int v)
{
	out.push_back(char(v & 255));
	out.push_back(char((v >> 8) & 255));
}

void Put8(std::string &out, int v)
{
	out.push_back(char(v & 255));
}

// Pads with zeros to the fixed eight bytes. Longer names are cut, and a name of eight letters has
// no terminator.
void PutName(std::string &out, const std::string &name)
{
	char buf[8];
	memset(buf, 0, 8);
	memcpy(buf, name.data(), name.size() < 8 ? name.size() : 8);
	out.append(buf, 8);
}

}

// Adds a vertex even where one already stands; the returned index is its place in the lump, which
// lines refer to. VertexAt is the one that shares.
int MapBuilder::Vertex(int x, int y)
{
	Vertices.push_back({ x, y });
	return int(Vertices.size()) - 1;
}

// Reuses the first vertex at this point, so walls that meet there are joined in the map and not
// merely touching.
int MapBuilder::VertexAt(int x, int y)
{
	for (size_t i = 0; i < Vertices.size(); i++)
	{
		if (Vertices[i].x == x && Vertices[i].y == y) return int(i);
	}
	return Vertex(x, y);
}

int MapBuilder::Sector(const MapSector &sec)
{
	Sectors.push_back(sec);
	return int(Sectors.size()) - 1;
}

int MapBuilder::Side(const MapSide &side)
{
	Sides.push_back(side);
	return int(Sides.size()) - 1;
}

int MapBuilder::Line(const MapLine &line)
{
	Lines.push_back(line);
	return int(Lines.size()) - 1;
}

int MapBuilder::Thing(const MapThing &thing)
{
	Things.push_back(thing);
	return int(Things.size()) - 1;
}

// The sector lies on the right-hand side when looking from the first point to the second, as that
// is a line's front. Each wall gets a side of its own.
int MapBuilder::Wall(int x1, int y1, int x2, int y2, int sector, const std::string &mid)
{
	MapSide side;
	side.mid = mid;
	side.sector = sector;
	MapLine line;
	line.v1 = VertexAt(x1, y1);
	line.v2 = VertexAt(x2, y2);
	line.front = Side(side);
	return Line(line);
}

// frontsec is on the right when looking from the first point to the second, backsec on the left.
// The texture goes on the upper and lower parts only, so the opening between them stays clear.
int MapBuilder::TwoSided(int x1, int y1, int x2, int y2, int frontsec, int backsec, const std::string &tex)
{
	MapSide front, back;
	front.top = front.bottom = tex;
	front.sector = frontsec;
	back.top = back.bottom = tex;
	back.sector = backsec;
	MapLine line;
	line.v1 = VertexAt(x1, y1);
	line.v2 = VertexAt(x2, y2);
	line.flags = 4;		// two-sided
	line.front = Side(front);
	line.back = Side(back);
	return Line(line);
}

// Give the points clockwise, so that the walls' fronts face into the room. The list closes itself:
// with four points the last wall runs from point 3 back to point 0.
int MapBuilder::Room(const std::vector<std::pair<int, int>> &points, const MapSector &sec, const std::string &mid)
{
	int sector = Sector(sec);
	for (size_t i = 0; i < points.size(); i++)
	{
		const auto &a = points[i];
		const auto &b = points[(i + 1) % points.size()];
		Wall(a.first, a.second, b.first, b.second, sector, mid);
	}
	return sector;
}

std::string MapBuilder::VertexesLump() const
{
	std::string out;
	for (const MapVertex &v : Vertices)
	{
		Put16(out, v.x);
		Put16(out, v.y);
	}
	return out;
}

// Each record takes 26 bytes: five numbers of two bytes and two names of eight. The order of the
// fields is the format's.
std::string MapBuilder::SectorsLump() const
{
	std::string out;
	for (const MapSector &s : Sectors)
	{
		Put16(out, s.floor);
		Put16(out, s.ceiling);
		PutName(out, s.floorpic);
		PutName(out, s.ceilingpic);
		Put16(out, s.light);
		Put16(out, s.special);
		Put16(out, s.tag);
	}
	return out;
}

std::string MapBuilder::SidedefsLump() const
{
	std::string out;
	for (const MapSide &s : Sides)
	{
		Put16(out, s.xoff);
		Put16(out, s.yoff);
		PutName(out, s.top);
		PutName(out, s.bottom);
		PutName(out, s.mid);
		Put16(out, s.sector);
	}
	return out;
}

std::string MapBuilder::LinedefsLump() const
{
	std::string out;
	for (const MapLine &l : Lines)
	{
		Put16(out, l.v1);
		Put16(out, l.v2);
		Put16(out, l.flags);
		// The extended form has a one-byte special followed by its arguments where the plain form
		// has a two-byte special and a tag, so a reader must know which form the map is in.
		if (Extended)
		{
			Put8(out, l.special);
			for (int a : l.args) Put8(out, a);
		}
		else
		{
			Put16(out, l.special);
			Put16(out, l.tag);
		}
		// A negative index means no side, which the format writes as 0xFFFF.
		Put16(out, l.front < 0 ? 0xFFFF : l.front);
		Put16(out, l.back < 0 ? 0xFFFF : l.back);
	}
	return out;
}

// A plain record is 10 bytes. The extended one adds the tid, the height, the special and its
// arguments, and starts with the tid.
std::string MapBuilder::ThingsLump() const
{
	std::string out;
	for (const MapThing &t : Things)
	{
		if (Extended)
		{
			Put16(out, t.tid);
			Put16(out, t.x);
			Put16(out, t.y);
			Put16(out, t.z);
			Put16(out, t.angle);
			Put16(out, t.type);
			Put16(out, t.flags);
			Put8(out, t.special);
			for (int a : t.args) Put8(out, a);
		}
		else
		{
			Put16(out, t.x);
			Put16(out, t.y);
			Put16(out, t.angle);
			Put16(out, t.type);
			Put16(out, t.flags);
		}
	}
	return out;
}

std::string MapBuilder::EmptyBehavior()
{
	// Modules are at least 32 bytes; the rest after the empty tables is padding.
	std::string module(32, '\0');
	// The signature ends in a zero byte, and the 8 points just past this eight-byte header, where
	// the script and string counts are read as zero.
	module[0] = 'A', module[1] = 'C', module[2] = 'S', module[4] = 8;
	return module;
}

// The order matters, because binary maps are read by the lumps' places after the label. With
// nodelumps the five built lumps are present but empty, each in its usual place; BEHAVIOR comes
// last and marks the extended form.
std::vector<ArchiveEntry> MapBuilder::Lumps(const std::string &label, bool nodelumps) const
{
	std::vector<ArchiveEntry> lumps;
	lumps.push_back({ label, "" });
	lumps.push_back({ "THINGS", ThingsLump() });
	lumps.push_back({ "LINEDEFS", LinedefsLump() });
	lumps.push_back({ "SIDEDEFS", SidedefsLump() });
	lumps.push_back({ "VERTEXES", VertexesLump() });
	if (nodelumps)
	{
		lumps.push_back({ "SEGS", "" });
		lumps.push_back({ "SSECTORS", "" });
		lumps.push_back({ "NODES", "" });
	}
	lumps.push_back({ "SECTORS", SectorsLump() });
	if (nodelumps)
	{
		lumps.push_back({ "REJECT", "" });
		lumps.push_back({ "BLOCKMAP", "" });
	}
	if (Extended)
	{
		lumps.push_back({ "BEHAVIOR", EmptyBehavior() });
	}
	return lumps;
}

std::string MapBuilder::Wad(const std::string &label, bool nodelumps) const
{
	return BuildWad(Lumps(label, nodelumps));
}

// A room of 256 units with one thing in its middle, at 128, 128. The corners run clockwise, so the
// walls face inward.
MapBuilder SquareRoom(bool extended)
{
	MapBuilder map(extended);
	map.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	MapThing start;
	start.x = start.y = 128;
	start.angle = 90;
	start.flags = extended ? 0x7E7 : 7;
	map.Thing(start);
	return map;
}

// Two rooms joined by a door sector between x 256 and 288. The order of the calls fixes the line
// numbers noted beside them, and the door lines are later looked up by index, so a new wall
// belongs after them.
MapBuilder TwoRoomsWithDoor(bool extended)
{
	MapBuilder map(extended);
	MapSector room;
	MapSector door;
	door.ceiling = 0;
	door.tag = 5;
	int a = map.Sector(room);
	int d = map.Sector(door);
	int b = map.Sector(room);

	// Room A, clockwise from the south-west corner; its east wall has the door gap.
	map.Wall(0, 0, 0, 256, a);						// 0
	map.Wall(0, 256, 256, 256, a);					// 1
	map.Wall(256, 256, 256, 160, a);				// 2
	map.Wall(256, 96, 256, 0, a);					// 3
	// Runs south, so its right-hand side is room A; the next line runs north and has room B there.
	// The door sector is thus behind both faces.
	map.TwoSided(256, 160, 256, 96, a, d, "DOOR0");	// 4: door face of A
	map.TwoSided(288, 96, 288, 160, b, d, "DOOR0");	// 5: door face of B
	map.Wall(256, 0, 0, 0, a);						// 6
	// Door frame.
	map.Wall(256, 160, 288, 160, d, "FRAME0");		// 7
	map.Wall(288, 96, 256, 96, d, "FRAME0");		// 8
	// Room B.
	map.Wall(288, 0, 288, 96, b);					// 9
	map.Wall(288, 160, 288, 256, b);				// 10
	map.Wall(288, 256, 544, 256, b);				// 11
	map.Wall(544, 256, 544, 0, b);					// 12
	map.Wall(544, 0, 288, 0, b);					// 13

	// Both faces get the special, so the door can be used from either room.
	for (int i : { int(DoorLineA), int(DoorLineB) })
	{
		MapLine &line = map.Lines[i];
		if (extended)
		{
			line.special = 12;
			line.args[1] = 16;
			line.args[2] = 150;
			line.flags |= 0x200;
			line.Activation(1);
		}
		else
		{
			line.special = 1;
		}
	}

	MapThing start;
	start.x = start.y = 128;
	start.flags = extended ? 0x7E7 : 7;
	map.Thing(start);
	return map;
}

// The polyobject is drawn outside the room and moved so that its anchor lands on the spot. The
// anchor at 1056 and the spot at 256 give a shift of -800 on both axes, which puts the square from
// 224 to 288.
MapBuilder PolyobjectMap()
{
	MapBuilder map(true);
	map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } });
	// The polyobject faces outward: counter-clockwise, so the right-hand sides look out.
	int first = map.Wall(1024, 1024, 1088, 1024, 0, "POLY0");
	map.Wall(1088, 1024, 1088, 1088, 0, "POLY0");
	map.Wall(1088, 1088, 1024, 1088, 0, "POLY0");
	map.Wall(1024, 1088, 1024, 1024, 0, "POLY0");
	// Number 1 ties the parts together: it is this line's first argument and the angle of both the
	// anchor and the spot, where the angle field holds the polyobject's number.
	map.Lines[first].special = 1;
	map.Lines[first].args[0] = 1;

	MapThing start;
	start.x = start.y = 64;
	start.flags = 0x7E7;
	map.Thing(start);
	MapThing anchor;
	anchor.type = 9300;
	anchor.x = anchor.y = 1056;
	anchor.angle = 1;
	anchor.flags = 0x7E7;
	map.Thing(anchor);
	MapThing spot;
	spot.type = 9301;
	spot.x = spot.y = 256;
	spot.angle = 1;
	spot.flags = 0x7E7;
	map.Thing(spot);
	return map;
}

void MountWads(TempDir &dir, const std::vector<std::string> &images)
{
	TArray<FString> files;
	for (size_t i = 0; i < images.size(); i++)
	{
		// ZIP archives begin with PK, and the matching extension is chosen from that. The index
		// keeps the names apart, and the files are mounted in the order given.
		bool zip = images[i].compare(0, 2, "PK") == 0;
		std::string path = dir.AddFile("map" + std::to_string(i) + (zip ? ".pk3" : ".wad"), images[i]);
		files.Push(path.c_str());
	}
	Wads.InitMultipleFiles(files);
}

// The thing stands dx units east of the start on the same y: x 64 and dx 128 put it at 192. With a
// positive dx the two face each other, at angles 0 and 180.
MapBuilder RoomWithStartAndThing(int size, int x, int y, int type, int dx)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, size }, { size, size }, { size, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = x;
	start.y = y;
	start.angle = 0;
	start.type = 1;
	map.Thing(start);
	MapThing other;
	other.x = x + dx;
	other.y = y;
	other.angle = 180;
	other.type = type;
	map.Thing(other);
	return map;
}

}
