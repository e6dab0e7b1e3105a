// Voxel models.
#include <math.h>
#include <string.h>
#include <vector>

#include "voxels.h"
#include <ctype.h>

#include "engineerrors.h"
#include "info.h"
#include "m_clampint.h"
#include "sprites.h"
#include "sc_man.h"
#include "v_palette.h"
#include "w_wad.h"
#include "colormatcher.h"
#include "printing.h"
#include "resourcefile.h"

// Little-endian numbers of the file, read byte by byte (no alignment needed).
static inline uint32_t GetInt(const BYTE *p)
{
	// Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 would not
	// fit a signed int.
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

static inline uint16_t GetShort(const BYTE *p)
{
	return uint16_t(p[0] | (p[1] << 8));
}

// The model pointers in VoxelDefs refer to entries here. Deleting a definition does not delete its
// model, so several definitions can share one.
TDeletingArray<FVoxel *> Voxels;
TDeletingArray<FVoxelDef *> VoxelDefs;

FVoxelMipLevel::FVoxelMipLevel()
	: SizeX(0), SizeY(0), SizeZ(0), PivotX(0), PivotY(0), PivotZ(0), OffsetX(nullptr), OffsetXY(nullptr),
	  SlabData(nullptr), SlabBytes(0), Block(nullptr)
{
}

FVoxelMipLevel::~FVoxelMipLevel()
{
	// OffsetX, OffsetXY and SlabData point into Block and are not freed on their own.
	delete[] Block;
}

// LumpNum stays -1 until R_LoadKVX sets it; VOX_GetVoxel finds loaded models by that number.
FVoxel::FVoxel() : LumpNum(-1), NumMips(0), Palette(nullptr)
{
}

FVoxel::~FVoxel()
{
	RemovePalette();
}

// Can be called repeatedly. Once the palette is gone, Remap leaves the slab colours as they are,
// taking them for game palette indexes.
void FVoxel::RemovePalette()
{
	delete[] Palette;
	Palette = nullptr;
}

// Rewrites the slab colours in place through a 256-entry table. A second pass would translate
// indexes that are already translated, so the palette is dropped at the end and its absence makes
// later calls return at once.
void FVoxel::Remap()
{
	if (Palette == nullptr) return;
	static BYTE lastpal[768];
	static PalEntry lastgame[256];	// the game palette may change at a restart
	static BYTE remap[256];
	static bool made;
	// The table is kept between calls, so a run of models with the same palette computes the 256
	// matches once. A change of either palette rebuilds it.
	if (!made || memcmp(lastpal, Palette, 768) != 0 || memcmp(lastgame, GPalette.Entries, sizeof(lastgame)) != 0)
	{
		for (int i = 0; i < 256; ++i)
		{
			// Widens 6 bits to 8 by repeating the top bits at the bottom: 63 becomes 252 | 3 = 255
			// and 32 becomes 128 | 2 = 130, so full brightness stays full.
			auto c8 = [](BYTE c) { return (c << 2) | (c >> 4); };
			remap[i] = BYTE(BestColor((uint32_t *)GPalette.Entries, c8(Palette[i * 3]), c8(Palette[i * 3 + 1]),
				c8(Palette[i * 3 + 2])));
		}
		memcpy(lastpal, Palette, 768);
		memcpy(lastgame, GPalette.Entries, sizeof(lastgame));
		made = true;
	}
	for (int m = 0; m < NumMips; ++m)
	{
		FVoxelMipLevel &mip = Mips[m];
		// The chain was checked when the model was read.
		size_t pos = 0;
		while (pos + 2 < mip.SlabBytes)
		{
			kvxslab_t *slab = (kvxslab_t *)(mip.SlabData + pos);
			for (int j = 0; j < slab->zleft; ++j) slab->col[j] = remap[slab->col[j]];
			pos += 3 + slab->zleft;
		}
	}
	RemovePalette();
}

// Sizes beyond these are not voxel models: slab heights are bytes, and the drawer keeps
// per-column arrays of this many entries.
static const int MAXVOXELSIZE = 256;

// Works in two passes. The first reads each level's header and offset tables into levels and
// checks them against the bytes left; the second allocates the model, copies the data and checks
// the slab chain. Nothing is allocated with new until the first pass succeeds. The file is a run
// of levels, each a 4-byte size and that many bytes, followed by a 768-byte palette. The caller
// owns the result, which keeps no pointer into rawvoxel.
FVoxel *R_LoadKVXData(const BYTE *rawvoxel, int length)
{
	struct Level
	{
		const BYTE *slabs;
		int slabbytes;
		int sizex, sizey, sizez;
		fixed_t pivotx, pivoty, pivotz;
		std::vector<int> xoffs;
		std::vector<short> xyoffs;
	};
	Level levels[MAXVOXMIPS];
	if (rawvoxel == nullptr || length < 768 + 4) return nullptr;

	// Bytes the next level may use after its own size field. When the levels end exactly at the
	// palette, this finishes at -4.
	int64_t budget = int64_t(length) - 768 - 4;
	const BYTE *rawmip = rawvoxel;
	int mip = 0;
	for (; mip < MAXVOXMIPS; ++mip)
	{
		if (budget < 4) break;
		int64_t n = int32_t(GetInt(rawmip));
		// The size is read as signed, so a negative one also fails here. At least 24 bytes are
		// needed for the three sizes and three pivots read below.
		if (n > budget || n < 24) break;
		Level &l = levels[mip];
		l.sizex = int32_t(GetInt(rawmip + 4));
		l.sizey = int32_t(GetInt(rawmip + 8));
		l.sizez = int32_t(GetInt(rawmip + 12));
		l.pivotx = int32_t(GetInt(rawmip + 16));
		l.pivoty = int32_t(GetInt(rawmip + 20));
		l.pivotz = int32_t(GetInt(rawmip + 24));
		if (l.sizex <= 0 || l.sizey <= 0 || l.sizez <= 0 || l.sizex > MAXVOXELSIZE || l.sizey > MAXVOXELSIZE
			|| l.sizez > MAXVOXELSIZE - 1)
		{
			break;
		}
		// Bytes of the two offset tables: for sizes 2 x 3 that is 3 * 4 + 2 * 4 * 2 = 28. The sum
		// is done in 64 bits and taken off the level size to leave the slab bytes.
		int64_t offsetsize = int64_t(l.sizex + 1) * 4 + int64_t(l.sizex) * (l.sizey + 1) * 2;
		int64_t slabbytes = n - 24 - offsetsize;
		if (slabbytes < 0) break;
		l.slabbytes = int(slabbytes);
		l.slabs = nullptr;
		if (slabbytes > 0)
		{
			const BYTE *xo = rawmip + 28;
			l.xoffs.resize(size_t(l.sizex) + 1);
			for (int i = 0; i <= l.sizex; ++i)
			{
				// Offsets in the file count from the start of the tables; here they count from the
				// first slab byte. With 28 bytes of tables, a stored 28 becomes 0.
				l.xoffs[size_t(i)] = int(int64_t(int32_t(GetInt(xo + i * 4))) - offsetsize);
			}
			// The first column must start at the first slab byte and the end entry must be the
			// slab size. Together with the rising order checked below, this keeps each column
			// start within the slabs.
			if (l.xoffs[0] != 0 || l.xoffs[size_t(l.sizex)] != l.slabbytes) break;
			const BYTE *xyo = xo + (l.sizex + 1) * 4;
			l.xyoffs.resize(size_t(l.sizex) * (l.sizey + 1));
			for (size_t i = 0; i < l.xyoffs.size(); ++i)
			{
				l.xyoffs[i] = short(GetShort(xyo + i * 2));
			}
			// Every column the drawer walks, from its start to the next one's, lies in the slabs.
			for (int x = 0; x < l.sizex; ++x)
			{
				if (l.xoffs[size_t(x)] < 0 || l.xoffs[size_t(x)] > l.xoffs[size_t(x) + 1]) return nullptr;
				for (int y = 0; y <= l.sizey; ++y)
				{
					// The table is kept as short but its values are unsigned: an offset of 40000
					// is stored as -25536, and the cast to WORD brings 40000 back.
					int xy = (WORD)l.xyoffs[size_t(x) * (l.sizey + 1) + y];
					if (int64_t(l.xoffs[size_t(x)]) + xy > l.slabbytes) return nullptr;
					if (y > 0 && xy < (WORD)l.xyoffs[size_t(x) * (l.sizey + 1) + y - 1]) return nullptr;
				}
			}
			l.slabs = xyo + size_t(l.sizex) * (l.sizey + 1) * 2;
		}
		rawmip += n + 4;
		budget -= n + 4;
	}
	// A break on a bad level leaves rawmip short of the palette, so the whole file is refused
	// here. So is one with data left after the fifth level.
	if (mip == 0 || rawmip != rawvoxel + length - 768) return nullptr;

	// Levels without slabs at the end are dropped.
	while (mip > 0 && levels[mip - 1].slabbytes == 0) --mip;
	if (mip == 0) return nullptr;
	for (int i = 0; i < mip; ++i)
	{
		// A level without slabs was accepted above without reading its tables, so one that lies
		// before a filled level makes the model invalid.
		if (levels[i].slabbytes == 0) return nullptr;
	}

	FVoxel *voxel = new FVoxel;
	voxel->NumMips = mip;
	for (int i = 0; i < mip; ++i)
	{
		Level &l = levels[i];
		FVoxelMipLevel &m = voxel->Mips[i];
		m.SizeX = l.sizex;
		m.SizeY = l.sizey;
		m.SizeZ = l.sizez;
		// Smaller levels take their pivot from the first level, halved per step, and ignore their
		// own: a first pivot of 4096 gives 1024 at level 2.
		m.PivotX = i == 0 ? l.pivotx : levels[0].pivotx >> i;
		m.PivotY = i == 0 ? l.pivoty : levels[0].pivoty >> i;
		m.PivotZ = i == 0 ? l.pivotz : levels[0].pivotz >> i;
		size_t xbytes = (size_t(l.sizex) + 1) * sizeof(int);
		size_t xybytes = l.xyoffs.size() * sizeof(short);
		// The ints come first, then the shorts, then the bytes, so each table is aligned for its
		// type without padding.
		m.Block = new BYTE[xbytes + xybytes + size_t(l.slabbytes)];
		m.OffsetX = (int *)m.Block;
		m.OffsetXY = (short *)(m.Block + xbytes);
		m.SlabData = m.Block + xbytes + xybytes;
		m.SlabBytes = size_t(l.slabbytes);
		memcpy(m.OffsetX, l.xoffs.data(), xbytes);
		memcpy(m.OffsetXY, l.xyoffs.data(), xybytes);
		memcpy(m.SlabData, l.slabs, size_t(l.slabbytes));

		// Every slab fits in the data and in the model's height; one or two bytes left over are
		// ignored.
		size_t pos = 0;
		while (pos + 2 < m.SlabBytes)
		{
			const kvxslab_t *slab = (const kvxslab_t *)(m.SlabData + pos);
			// A slab takes 3 header bytes and one per voxel, so zleft 5 moves on by 8. Remap walks
			// the same chain without these tests and relies on them.
			if (pos + 3 + slab->zleft > m.SlabBytes || slab->ztop + slab->zleft > m.SizeZ)
			{
				// The destructors free the blocks of the levels copied so far; Palette is still
				// null here.
				delete voxel;
				return nullptr;
			}
			pos += 3 + slab->zleft;
		}
	}
	voxel->Palette = new BYTE[768];
	memcpy(voxel->Palette, rawvoxel + length - 768, 768);
	return voxel;
}

FVoxel *R_LoadKVX(int lumpnum)
{
	int length = Wads.LumpLength(lumpnum);
	if (length < 0) return nullptr;
	// The extra byte keeps the buffer from being empty when the lump has no data; the loader still
	// gets the true length and refuses it.
	std::vector<BYTE> data(size_t(length) + 1);
	Wads.ReadLump(lumpnum, data.data());
	FVoxel *voxel = R_LoadKVXData(data.data(), length);
	if (voxel != nullptr) voxel->LumpNum = lumpnum;
	return voxel;
}

// Loads a new model on each call, without looking for one already loaded from the lump as
// VOX_GetVoxel does. Both the model and its definition go into the global arrays, so the caller
// must not delete them.
FVoxelDef *R_LoadVoxelDef(int lumpnum, int spin)
{
	FVoxel *vox = R_LoadKVX(lumpnum);
	if (vox == nullptr)
	{
		Printf("%s is not a valid voxel file\n", Wads.GetLumpFullName(lumpnum));
		return nullptr;
	}
	FVoxelDef *voxdef = new FVoxelDef;
	voxdef->Voxel = vox;
	voxdef->Scale = FRACUNIT;
	voxdef->DroppedSpin = voxdef->PlacedSpin = spin;
	voxdef->AngleOffset = 0x40000000;
	Voxels.Push(vox);
	VoxelDefs.Push(voxdef);
	return voxdef;
}

// Returns the same model for repeated requests of a lump, so changes to it show in each definition
// that uses it. A lump that fails to load is not remembered and is read again next time.
FVoxel *VOX_GetVoxel(int lumpnum)
{
	for (unsigned i = 0; i < Voxels.Size(); ++i)
	{
		if (Voxels[i]->LumpNum == lumpnum) return Voxels[i];
	}
	FVoxel *vox = R_LoadKVX(lumpnum);
	if (vox != nullptr) Voxels.Push(vox);
	return vox;
}

//==========================================================================
//
// VOXELDEF
//
//==========================================================================

namespace
{

struct VoxelOptions
{
	int DroppedSpin = 0;
	int PlacedSpin = 0;
	fixed_t Scale = FRACUNIT;
	angle_t AngleOffset = 0x40000000;
	bool OverridePalette = false;
};

}

// Reads the sprite names before '='; each entry is frame << 24 | sprite, frame 255 for all.
static bool VOX_ReadSpriteNames(FScanner &sc, TArray<DWORD> &vsprites)
{
	// Bad names are reported and skipped, and unknown sprites are skipped silently. An '=' returns
	// true even with an empty list, so that the caller still reads past the rest of that
	// definition; end of file returns false and ends its loop.
	vsprites.Clear();
	while (sc.GetString())
	{
		if (sc.TokenText[0] == '=')
		{
			if (vsprites.Size() == 0) sc.ScriptMessage("No sprites specified for voxel.\n");
			return true;
		}
		if (sc.TokenLength != 4 && sc.TokenLength != 5)
		{
			sc.ScriptMessage("Sprite name \"%s\" is wrong size.\n", sc.TokenText);
			continue;
		}
		int frame = 255;
		if (sc.TokenLength == 5)
		{
			char f = char(toupper((unsigned char)sc.TokenText[4]));
			if (f < 'A' || f > ']')
			{
				sc.ScriptMessage("Sprite frame %c is invalid.\n", f);
				continue;
			}
			// 'A' is 0 and ']' is 28, so a real frame cannot be mistaken for the 255 that means
			// all. "TROOC" gives frame 2 of sprite TROO.
			frame = f - 'A';
		}
		char name[5];
		memcpy(name, sc.TokenText, 4);
		name[4] = 0;
		int spritenum = GetSpriteIndex(name, false);
		if (spritenum >= 0) vsprites.Push(DWORD(frame << 24) | DWORD(spritenum));
	}
	if (vsprites.Size() != 0) sc.ScriptMessage("Unexpected end of file\n");
	return false;
}

// Starts after the opening brace and consumes the closing one. Options not named keep the defaults
// of VoxelOptions.
static void VOX_ReadOptions(FScanner &sc, VoxelOptions &opts)
{
	while (sc.GetToken())
	{
		if (sc.TokenType == '}') return;
		sc.TokenMustBe(TK_Identifier);
		if (sc.Compare("scale"))
		{
			sc.MustGetToken('=');
			sc.MustGetToken(TK_FloatConst);
			// Saturates: a scale past the fixed-point range is as large (or small) as it can be.
			opts.Scale = ClampToFixed(sc.FloatValue);
		}
		else if (sc.Compare("spin"))
		{
			sc.MustGetToken('=');
			if (!sc.MustGetValue(false)) sc.ScriptError(nullptr);
			// Sets both spins, so a placedspin or droppedspin has to come after it to differ.
			opts.DroppedSpin = opts.PlacedSpin = sc.IntValue;
		}
		else if (sc.Compare("placedspin"))
		{
			sc.MustGetToken('=');
			if (!sc.MustGetValue(false)) sc.ScriptError(nullptr);
			opts.PlacedSpin = sc.IntValue;
		}
		else if (sc.Compare("droppedspin"))
		{
			sc.MustGetToken('=');
			if (!sc.MustGetValue(false)) sc.ScriptError(nullptr);
			opts.DroppedSpin = sc.IntValue;
		}
		else if (sc.Compare("angleoffset"))
		{
			sc.MustGetToken('=');
			if (!sc.MustGetValue(true)) sc.ScriptError(nullptr);
			double value = sc.TokenType == TK_IntConst ? double(sc.IntValue) : sc.FloatValue;
			// Whole turns first, so a huge angle wraps as angles do; what is left lies within half a
			// turn either way and so fits the conversion (an infinity gives a NaN there, and 0).
			value = fmod(value, 360.0);
			// 180 itself becomes -180, because half a turn is 2147483648 and would not fit a
			// signed int while its negative does.
			if (value >= 180.0) value -= 360.0;
			else if (value < -180.0) value += 360.0;
			// The quarter turn of the default is added to the given angle, wrapping: 90 gives
			// 0x40000000 + 0x40000000 = 0x80000000, and 270, now -90, gives 0.
			opts.AngleOffset = angle_t(ClampToInt(value * 2147483648.0 / 180.0)) + 0x40000000;
		}
		else if (sc.Compare("overridepalette"))
		{
			opts.OverridePalette = true;
		}
		else
		{
			sc.ScriptMessage("Unknown voxel option '%s'\n", sc.TokenText);
			if (sc.CheckToken('='))
			{
				// A signed number is one value, not a sign and then a stray number.
				if (!sc.CheckValue(true)) sc.MustGetAnyToken();
			}
		}
	}
	sc.ScriptMessage("Unterminated voxel option block\n");
}

static void R_ParseVoxelDef(int lump)
{
	FScanner sc(lump);
	TArray<DWORD> vsprites;
	while (VOX_ReadSpriteNames(sc, vsprites))
	{
		FVoxel *voxeldata = nullptr;
		VoxelOptions opts;
		// C mode is on for the file name and the option block, and goes off again before the next
		// list of sprite names.
		sc.SetCMode(true);
		sc.MustGetToken(TK_StringConst);
		int voxelfile = Wads.CheckNumForFullName(sc.TokenText, true, ns_voxels);
		if (voxelfile < 0)
		{
			sc.ScriptMessage("Voxel \"%s\" not found.\n", sc.TokenText);
		}
		else
		{
			voxeldata = VOX_GetVoxel(voxelfile);
			if (voxeldata == nullptr) sc.ScriptMessage("\"%s\" is not a valid voxel file.\n", sc.TokenText);
		}
		if (sc.CheckToken('{'))
		{
			// The block is read even when the model is missing or invalid, so the scanner ends up
			// at the next definition.
			VOX_ReadOptions(sc, opts);
		}
		sc.SetCMode(false);
		if (voxeldata != nullptr && vsprites.Size() != 0)
		{
			if (opts.OverridePalette) voxeldata->RemovePalette();
			// One definition serves all sprites and frames of the entry.
			FVoxelDef *def = new FVoxelDef;
			def->Voxel = voxeldata;
			def->Scale = opts.Scale;
			def->DroppedSpin = opts.DroppedSpin;
			def->PlacedSpin = opts.PlacedSpin;
			def->AngleOffset = opts.AngleOffset;
			VoxelDefs.Push(def);
			for (unsigned i = 0; i < vsprites.Size(); ++i)
			{
				int sprnum = int(vsprites[i] & 0xFFFFFF);
				int frame = int(vsprites[i] >> 24);
				if (frame == 255)
				{
					// Going down from the highest frame, the first call already extends the sprite
					// to its full number of frames.
					for (int j = MAX_SPRITE_FRAMES - 1; j >= 0; --j) VOX_AddVoxel(sprnum, j, def);
				}
				else
				{
					VOX_AddVoxel(sprnum, frame, def);
				}
			}
		}
	}
}

void R_InitVoxels()
{
	int lump, lastlump = 0;
	// lastlump keeps the search position, so each VOXELDEF lump is parsed in turn, and a later
	// definition replaces the model an earlier one set for the same frame.
	while ((lump = Wads.FindLump("VOXELDEF", &lastlump)) != -1)
	{
		try
		{
			R_ParseVoxelDef(lump);
		}
		catch (CRecoverableError &err)
		{
			// A script error ends this lump; the definitions read before it stay.
			Printf("%s\n", err.GetMessage());
		}
	}
}
