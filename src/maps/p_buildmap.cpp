// Importing maps of the Build engine: a version 7 map file, and the Blood variant of it, converted
// into the level's sectors, sides, lines and vertices, with its sprites as map things. Every
// offset and count is checked against the lump: a short or inconsistent file is refused.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "p_buildmap.h"
#include "actor.h"
#include "mapdata.h"
#include "g_level.h"
#include "info.h"
#include "p_setup.h"
#include "colormaps.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "tables.h"
#include "textures.h"
#include "dobject.h"
#include "name.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "renderstyle.h"
#include "tarray.h"
#include "tmap.h"

namespace
{

const uint32_t BloodSignature = 0x1A4D4C42;	// "BLM" and 0x1A
// The Blood format's own scrambling constants: the marker a plain header carries ("Matt", stored
// in either byte order), which is also the header's key and part of the wall and sprite keys.
const uint32_t BloodMarker = 0x7474614D;
const uint32_t BloodMarkerSwapped = 0x4D617474;
const uint32_t BloodKey = BloodMarker;
const size_t BloodHeaderSize = 37;

// Bounded little-endian reads of the lump; a read past its end fails the whole import.
class BuildBytes
{
public:
	BuildBytes(const BYTE *data, size_t size) : Data(data), Size(size) {}

	bool Has(size_t pos, size_t len) const { return pos <= Size && len <= Size - pos; }
	int32_t I32(size_t pos) const { return int32_t(uint32_t(Data[pos]) | uint32_t(Data[pos + 1]) << 8 | uint32_t(Data[pos + 2]) << 16 | uint32_t(Data[pos + 3]) << 24); }
	int16_t I16(size_t pos) const { return int16_t(uint16_t(Data[pos] | Data[pos + 1] << 8)); }
	uint16_t U16(size_t pos) const { return uint16_t(Data[pos] | Data[pos + 1] << 8); }
	BYTE U8(size_t pos) const { return Data[pos]; }
	const BYTE *At(size_t pos) const { return Data + pos; }

private:
	const BYTE *Data;
	size_t Size;
};

struct BuildSector
{
	int16_t wallptr, wallnum;
	int32_t ceilingz, floorz;
	int16_t ceilingstat, floorstat;
	int16_t ceilingpicnum, ceilingheinum;
	int8_t ceilingshade;
	BYTE ceilingxpanning, ceilingypanning;
	int16_t floorpicnum, floorheinum;
	int8_t floorshade;
	BYTE floorxpanning, floorypanning;
	int16_t extra;
};

struct BuildWall
{
	int32_t x, y;
	int16_t point2, nextwall, nextsector, cstat, picnum, overpicnum;
	int8_t shade;
	BYTE xrepeat, yrepeat, xpanning, ypanning;
	int16_t extra;
};

struct BuildSprite
{
	int32_t x, y, z;
	int16_t cstat, picnum;
	BYTE xrepeat, yrepeat;
	int16_t sectnum, ang, lotag, extra;
};

// The fields of an extended Blood sprite record that things use.
struct BuildXSprite
{
	uint16_t data1, data2, data3;
	uint32_t data4;
};

BuildSector ReadSector(const BYTE *p)
{
	BuildBytes b(p, 40);
	BuildSector s;
	s.wallptr = b.I16(0);
	s.wallnum = b.I16(2);
	s.ceilingz = b.I32(4);
	s.floorz = b.I32(8);
	s.ceilingstat = b.I16(12);
	s.floorstat = b.I16(14);
	s.ceilingpicnum = b.I16(16);
	s.ceilingheinum = b.I16(18);
	s.ceilingshade = int8_t(b.U8(20));
	s.ceilingxpanning = b.U8(22);
	s.ceilingypanning = b.U8(23);
	s.floorpicnum = b.I16(24);
	s.floorheinum = b.I16(26);
	s.floorshade = int8_t(b.U8(28));
	s.floorxpanning = b.U8(30);
	s.floorypanning = b.U8(31);
	s.extra = b.I16(38);
	return s;
}

BuildWall ReadWall(const BYTE *p)
{
	BuildBytes b(p, 32);
	BuildWall w;
	w.x = b.I32(0);
	w.y = b.I32(4);
	w.point2 = b.I16(8);
	w.nextwall = b.I16(10);
	w.nextsector = b.I16(12);
	w.cstat = b.I16(14);
	w.picnum = b.I16(16);
	w.overpicnum = b.I16(18);
	w.shade = int8_t(b.U8(20));
	w.xrepeat = b.U8(22);
	w.yrepeat = b.U8(23);
	w.xpanning = b.U8(24);
	w.ypanning = b.U8(25);
	w.extra = b.I16(30);
	return w;
}

BuildSprite ReadSprite(const BYTE *p)
{
	BuildBytes b(p, 44);
	BuildSprite s;
	s.x = b.I32(0);
	s.y = b.I32(4);
	s.z = b.I32(8);
	s.cstat = b.I16(12);
	s.picnum = b.I16(14);
	s.xrepeat = b.U8(20);
	s.yrepeat = b.U8(21);
	s.sectnum = b.I16(24);
	s.ang = b.I16(28);
	s.lotag = b.I16(38);
	s.extra = b.I16(42);
	return s;
}

BuildXSprite ReadXSprite(const BYTE *p)
{
	BuildBytes b(p, 56);
	BuildXSprite x;
	x.data1 = b.U16(16);
	x.data2 = b.U16(18);
	x.data3 = b.U16(20);
	x.data4 = (uint32_t(b.I32(24)) >> 2) & 0xFFFF;
	return x;
}

// Blood's scrambling: each byte is XORed with the low byte of a key that grows by one per byte.
void Decrypt(BYTE *out, const BYTE *in, size_t len, uint32_t key)
{
	for (size_t i = 0; i < len; i++)
	{
		out[i] = BYTE(in[i] ^ BYTE(key + uint32_t(i)));
	}
}

// Build units to map units, wrapping like the 32-bit values they become.
fixed_t BuildX(int32_t x) { return fixed_t(uint32_t(int64_t(x) * 4096)); }
fixed_t BuildY(int32_t y) { return fixed_t(uint32_t(-(int64_t(y) * 4096))); }
fixed_t BuildZ(int32_t z) { return fixed_t(uint32_t(int64_t(z) * -256)); }
short BuildAngle(int angle) { return short(((-angle) & 2047) * 360 / 2048); }

FTextureID TileTexture(int tile)
{
	FString name;
	name.Format("BTIL%04d", tile);
	return TexMan.GetTexture(name, TEXUSE_BuildTile);
}

// Light of a plane or side from a Build shade: brighter for lower shades.
int ShadeLight(int shade)
{
	return 255 - 2 * shade;
}

void LoadSectors(const TArray<BuildSector> &bsec)
{
	numsectors = int(bsec.Size());
	sectors = new sector_t[numsectors];
	memset((void *)sectors, 0, sizeof(sector_t) * numsectors);
	extsector_t *ext = new extsector_t[numsectors];
	FDynamicColormap *map = GetSpecialLights(PalEntry(255, 255, 255), level.fadeto, 0);

	for (int i = 0; i < numsectors; i++)
	{
		const BuildSector &bs = bsec[i];
		sector_t &sec = sectors[i];
		sec.e = &ext[i];

		sec.SetPlaneTexZ(sector_t::floor, BuildZ(bs.floorz));
		sec.floorplane.a = sec.floorplane.b = 0;
		sec.floorplane.c = sec.floorplane.ic = FRACUNIT;
		sec.floorplane.d = -sec.GetPlaneTexZ(sector_t::floor);
		sec.SetTexture(sector_t::floor, TileTexture(bs.floorpicnum));
		fixed_t scale = (bs.floorstat & 8) ? FRACUNIT * 2 : FRACUNIT;
		sec.SetXScale(sector_t::floor, scale);
		sec.SetYScale(sector_t::floor, scale);
		sec.SetXOffset(sector_t::floor, (bs.floorxpanning + 32) << FRACBITS);
		sec.SetYOffset(sector_t::floor, bs.floorypanning << FRACBITS);
		sec.SetPlaneLight(sector_t::floor, ShadeLight(bs.floorshade));
		sec.ChangeFlags(sector_t::floor, 0, PLANEF_ABSLIGHTING);

		sec.SetPlaneTexZ(sector_t::ceiling, BuildZ(bs.ceilingz));
		sec.ceilingplane.a = sec.ceilingplane.b = 0;
		sec.ceilingplane.c = sec.ceilingplane.ic = -FRACUNIT;
		sec.ceilingplane.d = sec.GetPlaneTexZ(sector_t::ceiling);
		FTextureID ceiling = TileTexture(bs.ceilingpicnum);
		if (bs.ceilingstat & 1)
		{
			sky1texture = sky2texture = ceiling;
			sec.SetTexture(sector_t::ceiling, skyflatnum);
		}
		else
		{
			sec.SetTexture(sector_t::ceiling, ceiling);
		}
		scale = (bs.ceilingstat & 8) ? FRACUNIT * 2 : FRACUNIT;
		sec.SetXScale(sector_t::ceiling, scale);
		sec.SetYScale(sector_t::ceiling, scale);
		sec.SetXOffset(sector_t::ceiling, (bs.ceilingxpanning + 32) << FRACBITS);
		sec.SetYOffset(sector_t::ceiling, bs.ceilingypanning << FRACBITS);
		sec.SetPlaneLight(sector_t::ceiling, ShadeLight(bs.ceilingshade));
		sec.ChangeFlags(sector_t::ceiling, 0, PLANEF_ABSLIGHTING);

		sec.lightlevel = short((sec.GetPlaneLight(sector_t::floor) + sec.GetPlaneLight(sector_t::ceiling)) / 2);
		sec.seqType = -1;
		sec.SeqName = NAME_None;
		sec.nextsec = -1;
		sec.prevsec = -1;
		sec.gravity = 1.f;
		sec.friction = ORIG_FRICTION;
		sec.movefactor = ORIG_FRICTION_FACTOR;
		sec.ColorMap = map;
		sec.ZoneNumber = 0xFFFF;
		sec.terrainnum[sector_t::floor] = sec.terrainnum[sector_t::ceiling] = -1;
		sec.sectornum = i;

		if (bs.floorstat & 4)
		{
			sec.SetAngle(sector_t::floor, ANGLE_90);
			sec.SetXScale(sector_t::floor, -sec.GetXScale(sector_t::floor));
		}
		if (bs.floorstat & 16) sec.SetXScale(sector_t::floor, -sec.GetXScale(sector_t::floor));
		if (bs.floorstat & 32) sec.SetYScale(sector_t::floor, -sec.GetYScale(sector_t::floor));
		if (bs.ceilingstat & 4)
		{
			sec.SetAngle(sector_t::ceiling, ANGLE_90);
			sec.SetYScale(sector_t::ceiling, -sec.GetYScale(sector_t::ceiling));
		}
		if (bs.ceilingstat & 16) sec.SetXScale(sector_t::ceiling, -sec.GetXScale(sector_t::ceiling));
		if (bs.ceilingstat & 32) sec.SetYScale(sector_t::ceiling, -sec.GetYScale(sector_t::ceiling));
	}
}

vertex_t *FindVertex(int32_t xx, int32_t yy)
{
	fixed_t x = BuildX(xx), y = BuildY(yy);
	for (int i = 0; i < numvertexes; i++)
	{
		if (vertexes[i].x == x && vertexes[i].y == y)
		{
			return &vertexes[i];
		}
	}
	vertexes[numvertexes].x = x;
	vertexes[numvertexes].y = y;
	return &vertexes[numvertexes++];
}

struct SlopeWork
{
	const BuildWall *wal, *wal2;
	int64_t dx, dy, i, x[3], y[3], z[3], heinum;
};

// A sloped plane through the sector's first wall, rising by the slope value across it.
void CalcPlane(SlopeWork &slope, secplane_t &plane)
{
	slope.x[0] = slope.wal->x;
	slope.y[0] = slope.wal->y;
	slope.x[1] = slope.wal2->x;
	slope.y[1] = slope.wal2->y;
	if (slope.dx == 0)
	{
		slope.x[2] = slope.x[0] + 64;
		slope.y[2] = slope.y[0];
	}
	else
	{
		slope.x[2] = slope.x[0];
		slope.y[2] = slope.y[0] + 64;
	}
	int32_t j = int32_t((slope.dx * (slope.y[2] - slope.y[0]) - slope.dy * (slope.x[2] - slope.x[0])) >> 3);
	slope.z[2] += slope.heinum * j / slope.i;

	float ux = float(slope.dx), uy = float(-slope.dy), uz = 0;
	float vx = float(slope.x[2] - slope.x[0]), vy = float(slope.y[0] - slope.y[2]), vz = float((slope.z[2] - slope.z[0]) / 16);
	float nx = uy * vz - uz * vy;
	float ny = uz * vx - ux * vz;
	float nz = ux * vy - uy * vx;
	float len = sqrtf(nx * nx + ny * ny + nz * nz);
	if (!(len > 0))
	{
		return;
	}
	nx /= len;
	ny /= len;
	nz /= len;
	if ((nz < 0 && plane.c > 0) || (nz > 0 && plane.c < 0))
	{
		nx = -nx;
		ny = -ny;
		nz = -nz;
	}
	int a = int(nx * 65536.f), b = int(ny * 65536.f), c = int(nz * 65536.f);
	if (c == 0)
	{
		// A vertical plane has no height to give; the sector keeps its flat plane.
		return;
	}
	plane.a = a;
	plane.b = b;
	plane.c = c;
	plane.ic = int(65536.f / nz);
	plane.d = fixed_t(-((int64_t(a) * (slope.x[0] * 16) + int64_t(b) * (-slope.y[0] * 16) + int64_t(c) * slope.z[0]) >> 8));
}

// Sides, lines and vertices from the walls. False when a wall's links do not hold together.
bool LoadWalls(const TArray<BuildWall> &walls, const TArray<BuildSector> &bsec)
{
	int numwalls = int(walls.Size());
	for (int i = 0; i < numwalls; i++)
	{
		const BuildWall &w = walls[i];
		// A wall that faces itself would take a line it has not made yet.
		if (w.point2 < 0 || w.point2 >= numwalls || w.nextwall >= numwalls || w.nextwall == i ||
			w.nextsector >= numsectors)
		{
			Printf("Wall %d of the Build map links to a wall or sector that does not exist\n", i);
			return false;
		}
	}

	numsides = numwalls;
	sides = new side_t[numsides > 0 ? numsides : 1];
	memset((void *)sides, 0, sizeof(side_t) * numsides);
	numvertexes = 0;
	vertexes = new vertex_t[numwalls > 0 ? numwalls : 1];
	numlines = 0;

	for (int i = 0; i < numsectors; i++)
	{
		const BuildSector &bs = bsec[i];
		if (bs.wallptr < 0)
		{
			continue;
		}
		for (int j = 0; j < bs.wallnum; j++)
		{
			int w = bs.wallptr + j;
			if (w >= numwalls)
			{
				Printf("Sector %d of the Build map has walls that do not exist\n", i);
				return false;
			}
			sides[w].sector = &sectors[i];
		}
	}

	for (int i = 0; i < numwalls; i++)
	{
		if (sides[i].sector == nullptr)
		{
			Printf("Wall %d of the Build map lies in no sector\n", i);
			return false;
		}
	}

	// The wall each wall faces, or -1. Two walls face each other only when each names the other
	// and the other's sector; any other link makes a one-sided wall. So a line is two-sided exactly
	// when it has both sides, its sectors are its sides' own and each side lies on one line, as the
	// rest of the engine assumes, whatever the file says.
	TArray<int> otherwall;
	otherwall.Resize(numwalls);
	int mismatched = 0, firstmismatched = -1;
	for (int i = 0; i < numwalls; i++)
	{
		const BuildWall &w = walls[i];
		int n = w.nextwall;
		bool faces = n >= 0 && w.nextsector >= 0 && walls[n].nextwall == i && walls[n].nextsector >= 0 &&
			sides[n].sector == &sectors[w.nextsector] && sides[i].sector == &sectors[walls[n].nextsector];
		otherwall[i] = faces ? n : -1;
		if (!faces && (w.nextwall >= 0 || w.nextsector >= 0))
		{
			if (mismatched++ == 0) firstmismatched = i;
		}
	}
	if (mismatched > 0)
	{
		Printf("Walls of the Build map that do not match the walls they face were made one-sided: %d, "
			"the first wall %d\n", mismatched, firstmismatched);
	}

	TArray<int> lineofwall;
	lineofwall.Resize(numwalls);
	for (int i = 0; i < numwalls; i++)
	{
		const BuildWall &w = walls[i];
		side_t &sd = sides[i];
		int other = otherwall[i];
		FTextureID tex = TileTexture(w.picnum);
		FTextureID over = TileTexture(w.overpicnum);
		for (int part = 0; part < 3; part++)
		{
			sd.SetTextureXOffset(part, w.xpanning << FRACBITS);
			sd.SetTextureYOffset(part, w.ypanning << FRACBITS);
			sd.SetTextureXScale(part, FRACUNIT);
			sd.SetTextureYScale(part, w.yrepeat * 8192);
		}
		sd.SetTexture(side_t::top, tex);
		sd.SetTexture(side_t::bottom, tex);
		if (other < 0 || (w.cstat & 32))
		{
			sd.SetTexture(side_t::mid, tex);
		}
		else if (w.cstat & 16)
		{
			sd.SetTexture(side_t::mid, over);
		}
		else
		{
			sd.SetTexture(side_t::mid, FNullTextureID());
		}
		sd.TexelLength = WORD(w.xrepeat * 8);
		sd.SetLight(SWORD(ShadeLight(w.shade)));
		sd.Flags = WALLF_ABSLIGHTING;
		sd.RightSide = DWORD(w.point2);
		sides[w.point2].LeftSide = DWORD(i);
		sd.Index = i;

		if (other < 0 || other > i)
		{
			lineofwall[i] = numlines++;
		}
		else
		{
			lineofwall[i] = lineofwall[other];
		}
	}

	lines = new line_t[numlines > 0 ? numlines : 1];
	memset((void *)lines, 0, sizeof(line_t) * numlines);
	for (int i = 0; i < numwalls; i++)
	{
		const BuildWall &w = walls[i];
		int other = otherwall[i];
		if (!(other < 0 || other > i))
		{
			continue;
		}
		line_t &ld = lines[lineofwall[i]];
		ld.sidedef[0] = &sides[i];
		ld.sidedef[1] = other >= 0 ? &sides[other] : nullptr;
		ld.v1 = FindVertex(w.x, w.y);
		ld.v2 = FindVertex(walls[w.point2].x, walls[w.point2].y);
		ld.frontsector = sides[i].sector;
		ld.flags = ML_WRAP_MIDTEX;
		ld.Alpha = FRACUNIT;
		if (other < 0)
		{
			ld.backsector = nullptr;
		}
		else
		{
			ld.backsector = &sectors[w.nextsector];
			ld.flags |= ML_TWOSIDED;
		}
		P_AdjustLine(&ld);
		if (w.cstat & 128)
		{
			ld.Alpha = (w.cstat & 512) ? 0x5555 : 0xAAAA;
		}
		if (w.cstat & 1) ld.flags |= ML_BLOCKING;
		if (other >= 0)
		{
			ld.flags |= (w.cstat & 4) ? ML_DONTPEGTOP : ML_DONTPEGBOTTOM;
		}
		else if (w.cstat & 4)
		{
			ld.flags |= ML_DONTPEGBOTTOM;
		}
		if (w.cstat & 64) ld.flags |= ML_BLOCKEVERYTHING;
		ld.sidedef[0]->linedef = &ld;
		if (ld.sidedef[1] != nullptr) ld.sidedef[1]->linedef = &ld;
	}

	for (int i = 0; i < numsectors; i++)
	{
		const BuildSector &bs = bsec[i];
		if (bs.wallptr < 0 || bs.wallnum <= 0)
		{
			continue;
		}
		SlopeWork slope;
		slope.wal = &walls[bs.wallptr];
		slope.wal2 = &walls[slope.wal->point2];
		slope.dx = int64_t(slope.wal2->x) - slope.wal->x;
		slope.dy = int64_t(slope.wal2->y) - slope.wal->y;
		slope.i = int64_t(sqrt(double(slope.dx) * double(slope.dx) + double(slope.dy) * double(slope.dy))) << 5;
		if (slope.i == 0)
		{
			continue;
		}
		if ((bs.floorstat & 2) && bs.floorheinum != 0)
		{
			slope.heinum = -bs.floorheinum;
			slope.z[0] = slope.z[1] = slope.z[2] = -int64_t(bs.floorz);
			CalcPlane(slope, sectors[i].floorplane);
		}
		if ((bs.ceilingstat & 2) && bs.ceilingheinum != 0)
		{
			slope.heinum = -bs.ceilingheinum;
			slope.z[0] = slope.z[1] = slope.z[2] = -int64_t(bs.ceilingz);
			CalcPlane(slope, sectors[i].ceilingplane);
		}
		int linenum = lineofwall[bs.wallptr];
		int side = lines[linenum].sidedef[1] == &sides[bs.wallptr] ? 1 : 0;
		if (bs.floorstat & 64) P_AlignFlat(linenum, side, sector_t::floor);
		if (bs.ceilingstat & 64) P_AlignFlat(linenum, side, sector_t::ceiling);
	}
	return true;
}

void CreateStartSpot(int32_t x, int32_t y, int angle, FMapThing *start)
{
	memset((void *)start, 0, sizeof(*start));
	start->x = BuildX(x);
	start->y = BuildY(y);
	start->angle = BuildAngle(angle);
	start->EdNum = 1;
	start->info = TolmEdMap.CheckKey(1);
	start->flags = 0x1E7;
}

// Things from the sprites; extended records give Blood sprites their meaning. Returns how many
// things were made.
int LoadSprites(const TArray<BuildSprite> &sprites, const TArray<BuildXSprite> *xsprites,
	const TArray<BuildSector> &bsec, FMapThing *things)
{
	int count = 0;
	for (unsigned i = 0; i < sprites.Size(); i++)
	{
		const BuildSprite &sp = sprites[i];
		FMapThing &th = things[count];
		memset((void *)&th, 0, sizeof(th));
		if (sp.sectnum < 0 || sp.sectnum >= int(bsec.Size()))
		{
			// No floor to stand on: such a sprite cannot be placed.
			continue;
		}
		th.x = BuildX(sp.x);
		th.y = BuildY(sp.y);
		th.z = fixed_t(uint32_t((int64_t(bsec[sp.sectnum].floorz) - sp.z) * 256));
		th.angle = short(((-sp.ang) & 2047) * 360 >> 11);
		th.SkillFilter = 0xFFFF;
		th.ClassFilter = 0xFFFF;
		th.flags = MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH;
		th.gravity = FRACUNIT;
		th.RenderStyle = 14;
		th.alpha = -1;
		th.health = -1;
		th.FloatbobPhase = -1;
		if (xsprites != nullptr && sp.lotag == 710)
		{
			const BuildXSprite &x = (*xsprites)[i];
			th.EdNum = 14065;
			th.args[0] = x.data3;
			th.args[1] = int(x.data4);
			th.args[2] = x.data1;
			th.args[3] = x.data2;
		}
		else if (xsprites != nullptr && sp.lotag == 1)
		{
			const BuildXSprite &x = (*xsprites)[i];
			th.EdNum = short(x.data1 < 4 ? x.data1 + 1 : x.data1 + 4001);
		}
		else if (xsprites != nullptr && sp.lotag == 2)
		{
			th.EdNum = 11;
		}
		else
		{
			if ((sp.cstat & 0x8000) || sp.xrepeat == 0 || sp.yrepeat == 0)
			{
				continue;
			}
			th.EdNum = 9988;
			th.args[0] = uint16_t(sp.picnum);
			th.args[2] = sp.xrepeat;
			th.args[3] = sp.yrepeat;
			th.args[4] = sp.cstat;
		}
		th.info = TolmEdMap.CheckKey(th.EdNum);
		count++;
	}
	return count;
}

// The Build tests: sizes of the counted parts, the version and a start angle that is an angle.
bool IsBuildData(const BuildBytes &b, size_t size)
{
	if (size < 26)
	{
		return false;
	}
	size_t numsec = b.U16(20);
	size_t wallcountat = 22 + 40 * numsec;
	if (!b.Has(wallcountat, 2))
	{
		return false;
	}
	size_t numwalls = b.U16(wallcountat);
	return b.Has(wallcountat + 2, 32 * numwalls + 2) && b.I32(0) == 7 && b.U16(16) < 2048;
}

// A record of the lump as stored, or descrambled with key into buf (which holds len bytes).
const BYTE *BloodRecord(const BuildBytes &b, size_t pos, size_t len, bool scrambled, uint32_t key, BYTE *buf)
{
	if (!scrambled)
	{
		return b.At(pos);
	}
	Decrypt(buf, b.At(pos), len, key);
	return buf;
}

// Version 6 stores its records plain; version 7 scrambles every sector, wall and sprite record
// (never the extended records) with keys made from the map's revision number.
bool LoadBloodMap(const BuildBytes &b, size_t size, FMapThing **things, int *numthings)
{
	if (!b.Has(0, 6 + BloodHeaderSize))
	{
		return false;
	}
	int major = b.U8(5);
	if (major != 6 && major != 7)
	{
		Printf("Blood map version %d is not supported\n", major);
		return false;
	}
	BYTE header[BloodHeaderSize];
	uint32_t marker = uint32_t(b.I32(6 + 22));
	if (marker != 0 && marker != BloodMarker && marker != BloodMarkerSwapped)
	{
		Decrypt(header, b.At(6), BloodHeaderSize, BloodKey);
	}
	else
	{
		memcpy(header, b.At(6), BloodHeaderSize);
	}
	BuildBytes h(header, BloodHeaderSize);
	Printf("Visibility: %d\n", h.I32(18));
	int skybits = h.U16(16) & 31;
	int numsec = h.U16(31), numwalls = h.U16(33), numsprites = h.U16(35);
	const bool scrambled = major == 7;
	const uint32_t revision = uint32_t(h.I32(27));
	const uint32_t sectorkey = revision * 40;
	const uint32_t wallkey = sectorkey | BloodKey;
	const uint32_t spritekey = (revision * 44) | BloodKey;
	// Version 7 has a further 128-byte header that nothing here uses.
	size_t pos = (major == 7 ? 171 : 43) + (size_t(2) << skybits);

	BYTE buf[44];
	TArray<BuildSector> bsec;
	TArray<BuildWall> walls;
	TArray<BuildSprite> sprites;
	TArray<BuildXSprite> xsprites;
	for (int i = 0; i < numsec; i++)
	{
		if (!b.Has(pos, 40)) return false;
		BuildSector s = ReadSector(BloodRecord(b, pos, 40, scrambled, sectorkey, buf));
		pos += 40 + (s.extra > 0 ? 60 : 0);
		bsec.Push(s);
	}
	for (int i = 0; i < numwalls; i++)
	{
		if (!b.Has(pos, 32)) return false;
		BuildWall w = ReadWall(BloodRecord(b, pos, 32, scrambled, wallkey, buf));
		pos += 32 + (w.extra > 0 ? 24 : 0);
		walls.Push(w);
	}
	for (int i = 0; i < numsprites; i++)
	{
		if (!b.Has(pos, 44)) return false;
		BuildSprite s = ReadSprite(BloodRecord(b, pos, 44, scrambled, spritekey, buf));
		pos += 44;
		BuildXSprite x = {};
		if (s.extra > 0)
		{
			if (!b.Has(pos, 56)) return false;
			x = ReadXSprite(b.At(pos));
			pos += 56;
		}
		sprites.Push(s);
		xsprites.Push(x);
	}
	if (!b.Has(0, pos) || pos > size)
	{
		return false;
	}

	if (bsec.Size() == 0)
	{
		return false;
	}
	LoadSectors(bsec);
	if (!LoadWalls(walls, bsec))
	{
		return false;
	}
	*things = new FMapThing[numsprites > 0 ? numsprites : 1];
	*numthings = LoadSprites(sprites, &xsprites, bsec, *things);
	return true;
}

}

// A Build sprite that is no special thing: a picture of its own tile, sized by its repeats, drawn
// as the sprite's flags say. The map thing carries the tile in argument 0, the repeats in 2 and 3
// and the sprite flags in 4.
class ACustomSprite : public AActor
{
	DECLARE_CLASS(ACustomSprite, AActor)
public:
	void BeginPlay() override;
};

IMPLEMENT_CLASS(ACustomSprite)

void ACustomSprite::BeginPlay()
{
	Super::BeginPlay();
	overrideTexture = TileTexture(args[0] & 0xFFFF);
	// A repeat of 64 is the picture's own size.
	scaleX = args[2] << 10;
	scaleY = args[3] << 10;
	const int cstat = args[4];
	if (cstat & 0x2)
	{
		RenderStyle = STYLE_Translucent;
		alpha = (cstat & 0x200) ? 0xAAAA : 0x5555;
	}
	if (cstat & 0x4) renderflags |= ActorRenderFlag(0x1);		// mirrored in x
	if (cstat & 0x8) renderflags |= ActorRenderFlag(0x2);		// mirrored in y
	// Wall and floor sprites: the orientation becomes the drawn sprite's type.
	renderflags |= ActorRenderFlag(((cstat >> 4) & 3) << 12);
}

bool P_IsBuildMap(MapData *map)
{
	DWORD len = map->Size(0);
	if (len < 4)
	{
		return false;
	}
	TArray<BYTE> data;
	data.Resize(len);
	map->Read(0, &data[0], int(len));
	BuildBytes b(&data[0], len);
	if (uint32_t(b.I32(0)) == BloodSignature)
	{
		return true;
	}
	return IsBuildData(b, len);
}

bool P_LoadBuildMap(BYTE *data, size_t len, FMapThing **things, int *numthings)
{
	*things = nullptr;
	*numthings = 0;
	if (len < 4)
	{
		return false;
	}
	BuildBytes b(data, len);
	if (uint32_t(b.I32(0)) == BloodSignature)
	{
		return LoadBloodMap(b, len, things, numthings);
	}
	if (len <= 25 || !IsBuildData(b, len))
	{
		return false;
	}

	int numsec = b.U16(20);
	if (numsec == 0)
	{
		// Every wall must lie in a sector; a map without any cannot be played.
		return false;
	}
	size_t wallcountat = 22 + 40 * size_t(numsec);
	int numwalls = b.U16(wallcountat);
	size_t spritecountat = wallcountat + 2 + 32 * size_t(numwalls);
	int numsprites = b.U16(spritecountat);
	if (!b.Has(spritecountat + 2, 44 * size_t(numsprites)))
	{
		Printf("The Build map is cut short in its sprites\n");
		return false;
	}

	TArray<BuildSector> bsec;
	for (int i = 0; i < numsec; i++) bsec.Push(ReadSector(b.At(22 + 40 * size_t(i))));
	TArray<BuildWall> walls;
	for (int i = 0; i < numwalls; i++) walls.Push(ReadWall(b.At(wallcountat + 2 + 32 * size_t(i))));
	TArray<BuildSprite> sprites;
	for (int i = 0; i < numsprites; i++) sprites.Push(ReadSprite(b.At(spritecountat + 2 + 44 * size_t(i))));

	LoadSectors(bsec);
	if (!LoadWalls(walls, bsec))
	{
		return false;
	}
	*things = new FMapThing[numsprites + 1];
	CreateStartSpot(b.I32(4), b.I32(8), b.U16(16), &(*things)[0]);
	*numthings = 1 + LoadSprites(sprites, nullptr, bsec, *things + 1);
	return true;
}
