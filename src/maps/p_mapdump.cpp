// The dumpmap command: writes the running level back as a WAD file holding one map in the
// extended binary format, without nodes, blockmap and reject (a loader builds them again) and with
// an empty script module that marks the format.
#include <stdio.h>
#include <string.h>
#include <ctype.h>

#include "c_dispatch.h"
#include "actor.h"
#include "d_player.h"
#include "mapdata.h"
#include "gamestat.h"
#include "gi.h"
#include "m_swap.h"
#include "m_misc.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_state.h"
#include "textures.h"
#include "basictypes.h"
#include "printing.h"
#include "qstring.h"
#include "r_defs.h"

namespace
{

// Collects the bytes of the file and notes whether every write succeeded.
class FDumpWriter
{
public:
	explicit FDumpWriter(FILE *file) : File(file), Good(true) {}

	void Write(const void *data, size_t len)
	{
		if (len > 0 && fwrite(data, 1, len, File) != len)
		{
			Good = false;
		}
	}
	void Short(int v)
	{
		SWORD s = LittleShort(short(v));
		Write(&s, 2);
	}
	void Long(int v)
	{
		int l = LittleLong(v);
		Write(&l, 4);
	}
	void Byte(int v)
	{
		BYTE b = BYTE(v);
		Write(&b, 1);
	}
	void Name(const char *name)
	{
		char buf[8];
		memset(buf, 0, 8);
		for (int i = 0; i < 8 && name[i] != 0; i++)
		{
			buf[i] = char(toupper((unsigned char)name[i]));
		}
		Write(buf, 8);
	}
	long Tell() { return ftell(File); }

	FILE *File;
	bool Good;
};

// The texture's name, or "-" when the id names no texture.
const char *GetTextureName(FTextureID texnum)
{
	FTexture *tex = texnum.isValid() ? TexMan[texnum] : nullptr;
	return tex != nullptr ? tex->Name.GetChars() : "-";
}

void WriteThings(FDumpWriter &out)
{
	// The start is where the console player's body stands, facing its way; without a body (a level
	// shown but not entered) it is the origin, facing east.
	fixed_t x = 0, y = 0;
	angle_t angle = 0;
	if (unsigned(consoleplayer) < unsigned(MAXPLAYERS) && players[consoleplayer].mo != nullptr)
	{
		const AActor *mo = players[consoleplayer].mo;
		x = mo->X();
		y = mo->Y();
		angle = mo->angle;
	}
	out.Short(0);							// thing id
	out.Short(x >> FRACBITS);
	out.Short(y >> FRACBITS);
	out.Short(0);							// height
	out.Short(int((uint64_t(angle) * 360) >> 32));
	out.Short(1);							// player 1 start
	out.Short(0x1E7);						// every skill and class, single player
	out.Byte(0);							// special
	for (int i = 0; i < 5; i++) out.Byte(0);
}

void WriteLines(FDumpWriter &out)
{
	for (int i = 0; i < numlines; i++)
	{
		const line_t &ld = lines[i];
		out.Short(int(ld.v1 - vertexes));
		out.Short(int(ld.v2 - vertexes));
		// Bits 10 to 12 hold the activation type in the extended format, and a loaded line keeps
		// other meanings there (0x400 is additive translucency), so they are written clear.
		out.Short(int(ld.flags & 0xFFFF & ~0x1C00));
		out.Byte(ld.special);
		for (int j = 0; j < 5; j++) out.Byte(ld.args[j]);
		out.Short(ld.sidedef[0] != nullptr ? int(ld.sidedef[0] - sides) : NO_SIDE);
		out.Short(ld.sidedef[1] != nullptr ? int(ld.sidedef[1] - sides) : NO_SIDE);
	}
}

void WriteSides(FDumpWriter &out)
{
	for (int i = 0; i < numsides; i++)
	{
		const side_t &sd = sides[i];
		out.Short(sd.GetTextureXOffset(side_t::mid) >> FRACBITS);
		out.Short(sd.GetTextureYOffset(side_t::mid) >> FRACBITS);
		out.Name(GetTextureName(sd.GetTexture(side_t::top)));
		out.Name(GetTextureName(sd.GetTexture(side_t::bottom)));
		out.Name(GetTextureName(sd.GetTexture(side_t::mid)));
		out.Short(sd.sector != nullptr ? int(sd.sector - sectors) : -1);
	}
}

void WriteVertexes(FDumpWriter &out)
{
	for (int i = 0; i < numvertexes; i++)
	{
		out.Short(vertexes[i].x >> FRACBITS);
		out.Short(vertexes[i].y >> FRACBITS);
	}
}

void WriteSectors(FDumpWriter &out)
{
	for (int i = 0; i < numsectors; i++)
	{
		const sector_t &sec = sectors[i];
		out.Short(sec.GetPlaneTexZ(sector_t::floor) >> FRACBITS);
		out.Short(sec.GetPlaneTexZ(sector_t::ceiling) >> FRACBITS);
		out.Name(GetTextureName(sec.GetTexture(sector_t::floor)));
		out.Name(GetTextureName(sec.GetTexture(sector_t::ceiling)));
		out.Short(sec.lightlevel);
		out.Short(sec.special);
		out.Short(tagManager.GetFirstSectorTag(&sec));		// 0 when the sector has none
	}
}

void WriteBehavior(FDumpWriter &out)
{
	// An empty module: "ACS", the directory at 8 with no scripts and no strings. It is padded with
	// zeros to 32 bytes, the least the script loader takes for a module, so that loading the dump
	// finds the module instead of refusing it.
	static const BYTE module[32] = { 'A', 'C', 'S', 0, 8 };
	out.Write(module, sizeof(module));
}

// What of the level the records cannot number, or null when everything fits: a line names its
// vertexes and sides in 16 bits (0xFFFF is no side), a side its sector in 15.
const char *DumpOverflow()
{
	if (numsides > 0xFFFF)
	{
		return "sides";
	}
	if (numsectors > 0x8000)
	{
		return "sectors";
	}
	// The vertexes the node builder added are written too but no line names them.
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].v1 - vertexes > 0xFFFF || lines[i].v2 - vertexes > 0xFFFF)
		{
			return "vertexes";
		}
	}
	return nullptr;
}

}

// Writes the level as a one-map WAD under the map name mapname. False when a write failed.
bool P_WriteMapDump(FILE *file, const char *mapname)
{
	static const char *const names[12] = {
		nullptr, "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES",
		"SECTORS", "REJECT", "BLOCKMAP", "BEHAVIOR"
	};
	static void (*const writers[12])(FDumpWriter &) = {
		nullptr, WriteThings, WriteLines, WriteSides, WriteVertexes, nullptr, nullptr, nullptr,
		WriteSectors, nullptr, nullptr, WriteBehavior
	};

	FDumpWriter out(file);
	long pos[12], size[12];
	if (fseek(file, 12, SEEK_SET) != 0)
	{
		return false;
	}
	for (int i = 0; i < 12; i++)
	{
		pos[i] = out.Tell();
		if (writers[i] != nullptr)
		{
			writers[i](out);
		}
		size[i] = out.Tell() - pos[i];
	}

	long dirpos = out.Tell();
	for (int i = 0; i < 12; i++)
	{
		out.Long(int(pos[i]));
		out.Long(int(size[i]));
		out.Name(i == 0 ? mapname : names[i]);
	}
	if (fseek(file, 0, SEEK_SET) != 0)
	{
		return false;
	}
	out.Write("PWAD", 4);
	out.Long(12);
	out.Long(int(dirpos));
	if (fflush(file) != 0 || ferror(file))
	{
		out.Good = false;
	}
	return out.Good;
}

UNSAFE_CCMD(dumpmap)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: dumpmap <wadname> [mapname]\n");
		return;
	}
	if (gamestate != GS_LEVEL)
	{
		Printf("You can only dump a map when inside a level.\n");
		return;
	}
	const char *mapname = argv.argc() < 3 ? ((gameinfo.flags & GI_MAPxx) ? "MAP01" : "E1M1") : argv[2];
	// A number cut to 16 bits would name another record: the dump would load as a different map.
	if (const char *what = DumpOverflow())
	{
		Printf("Cannot write %s: the level has more %s than a binary map can hold\n", argv[1], what);
		return;
	}

	// Written aside and renamed when whole: a dump that fails keeps the file that had the name.
	FReplacementFile file;
	if (!file.Open(argv[1]))
	{
		Printf("Cannot write %s\n", argv[1]);
		return;
	}
	bool good = P_WriteMapDump(file.GetFile(), mapname);
	if (!file.Finish(good))
	{
		// Say so now: a cut-off file would only fail later, when someone loads it.
		Printf("Cannot write %s\n", argv[1]);
	}
}
