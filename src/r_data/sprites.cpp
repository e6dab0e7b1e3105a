// Sprite definitions.
#include <string.h>
#include <vector>

#include "sprites.h"
#include "voxels.h"
#include "skins.h"
#include "gi.h"
#include "w_wad.h"
#include "farchive.h"
#include "templates.h"
#include "v_text.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"

TArray<spriteframe_t> SpriteFrames;
int NumStdSprites;

namespace
{

struct spriteframewithrotate : public spriteframe_t
{
	int rotate;		// -1: no picture yet, 0: one picture for every direction, 1: one per rotation
};

spriteframewithrotate sprtemp[MAX_SPRITE_FRAMES];
int maxframe;

}

void R_ResetSpriteTemp()
{
	for (spriteframewithrotate &f : sprtemp)
	{
		for (FTextureID &t : f.Texture) t.SetInvalid();
		f.Flip = 0;
		f.Voxel = nullptr;
		f.rotate = -1;
	}
	maxframe = -1;
}

int R_SpriteTempMaxFrame()
{
	return maxframe;
}

namespace
{

inline DWORD FourBytes(const char *name)
{
	DWORD v;
	memcpy(&v, name, 4);
	return v;
}

}

bool R_InstallSpriteLump(FTextureID lump, int frame, char rot, bool flipped)
{
	unsigned rotation;
	if (rot >= '0' && rot <= '9') rotation = unsigned(rot - '0');
	else if (rot < 'A') rotation = 17;
	else rotation = unsigned(rot - 'A' + 10);

	// A name character below 'A' gives a negative frame, which is as bad as one past ']'.
	if (frame < 0 || frame >= MAX_SPRITE_FRAMES || rotation > 16)
	{
		Printf(TEXTCOLOR_RED "R_InstallSpriteLump: Bad frame characters in lump %s\n", TexMan[lump]->Name.GetChars());
		return false;
	}
	maxframe = MAX(maxframe, frame);
	spriteframewithrotate &f = sprtemp[frame];

	if (rotation == 0)
	{
		for (int r = 14; r >= 0; r -= 2)
		{
			if (!f.Texture[r].isValid())
			{
				f.Texture[r] = lump;
				if (flipped) f.Flip |= 1 << r;
				else f.Flip &= ~(1 << r);
			}
		}
		f.rotate = 0;
		return true;
	}

	int slot = rotation <= 8 ? int(rotation - 1) * 2 : int(rotation) * 2 - 17;
	if (!f.Texture[slot].isValid())
	{
		f.Texture[slot] = lump;
		if (flipped) f.Flip |= 1 << slot;
		f.rotate = 1;
	}
	return true;
}

// The sprites index their frames with 16 bits, and pictures use 0xFFFF for "no rotations": a block
// that would reach past that is refused with a message rather than wrapping onto other sprites.
static bool SpriteFramesFit(const spritedef_t &spr, unsigned count)
{
	if (SpriteFrames.Size() + count < 0xFFFF) return true;
	Printf("Too many sprite frames: sprite %.4s gets no frames beyond its first %d\n", spr.name, int(spr.numframes));
	return false;
}

void R_InstallSprite(int num)
{
	spritedef_t &spr = sprites[num];
	if (maxframe == -1)
	{
		spr.numframes = 0;
		return;
	}
	maxframe++;

	for (int frame = 0; frame < maxframe; ++frame)
	{
		spriteframewithrotate &f = sprtemp[frame];
		switch (f.rotate)
		{
		case -1:
			// A gap below the last frame is an empty frame, not an error.
			for (FTextureID &t : f.Texture) t.SetNull();
			f.Flip = 0;
			f.rotate = 0;
			break;

		case 0:
			for (int r = 1; r < 16; ++r) f.Texture[r] = f.Texture[0];
			f.Flip = (f.Flip & 1) ? 0xFFFF : 0;
			break;

		case 1:
			for (int r = 0; r < 16; r += 2)
			{
				if (!f.Texture[r + 1].isValid())
				{
					f.Texture[r + 1] = f.Texture[r];
					if (f.Flip & (1 << r)) f.Flip |= 1 << (r + 1);
				}
				if (!f.Texture[r].isValid())
				{
					f.Texture[r] = f.Texture[r + 1];
					if (f.Flip & (1 << (r + 1))) f.Flip |= 1 << r;
				}
			}
			for (int r = 0; r < 16; ++r)
			{
				if (!f.Texture[r].isValid())
				{
					I_FatalError("R_InstallSprite: Sprite %s frame %c is missing rotations", spr.name, frame + 'A');
				}
			}
			break;
		}
	}

	if (!SpriteFramesFit(spr, unsigned(maxframe)))
	{
		spr.numframes = 0;
		return;
	}
	spr.numframes = BYTE(maxframe);
	spr.spriteframes = WORD(SpriteFrames.Reserve(unsigned(maxframe)));
	for (int frame = 0; frame < maxframe; ++frame)
	{
		spriteframe_t &dest = SpriteFrames[spr.spriteframes + frame];
		const spriteframewithrotate &f = sprtemp[frame];
		memcpy(dest.Texture, f.Texture, sizeof(dest.Texture));
		dest.Flip = f.Flip;
		dest.Voxel = f.Voxel;
		if (f.rotate == 1)
		{
			// The pictures know their frame, so the texture code can copy rotations between them.
			for (FTextureID t : f.Texture)
			{
				if (FTexture *tex = TexMan[t]) tex->Rotations = WORD(spr.spriteframes + frame);
			}
		}
	}
}

void R_InitSpriteDefs()
{
	int numtextures = TexMan.NumTextures();
	DWORD buckets = DWORD(MAX(numtextures, 1));

	// Chains of sprite pictures by the first four characters of their names; later pictures
	// come first, so that they win slot by slot.
	std::vector<int> head(buckets, -1), next(size_t(numtextures), -1);
	for (int i = 0; i < numtextures; ++i)
	{
		FTexture *tex = TexMan.ByIndex(i);
		if (tex != nullptr && tex->UseType == TEXUSE_Sprite && tex->Name.Len() > 5)
		{
			size_t bucket = FourBytes(tex->Name.GetChars()) % buckets;
			next[size_t(i)] = head[bucket];
			head[bucket] = i;
		}
	}

	// Voxel lumps named after a sprite: four name characters, an optional frame letter (or a
	// space for every frame), then an optional '-' and digits giving half the spin.
	struct VoxelLump
	{
		int lump;
		char frame;
		int spin;
	};
	std::vector<VoxelLump> voxellumps;
	for (int lump = 0; lump < Wads.GetNumLumps(); ++lump)
	{
		if (Wads.GetLumpNamespace(lump) != ns_voxels) continue;
		char name[9];
		Wads.GetLumpName(name, lump);
		name[8] = 0;
		size_t len = strlen(name);
		if (len < 4) continue;
		char frame = name[4];
		if (frame != 0 && frame != ' ' && (frame < 'A' || frame > ']')) continue;
		int spin = 0, sign = 1;
		bool bad = false;
		size_t pos = 5;
		if (len > 5 && name[5] == '-')
		{
			sign = -1;
			pos = 6;
		}
		for (; pos < len; ++pos)
		{
			if (name[pos] < '0' || name[pos] > '9')
			{
				bad = true;
				break;
			}
			spin = spin * 10 + (name[pos] - '0');
		}
		if (!bad) voxellumps.push_back({ lump, frame, spin * 2 * sign });
	}

	for (unsigned i = 0; i < sprites.Size(); ++i)
	{
		R_ResetSpriteTemp();
		DWORD intname = FourBytes(sprites[i].name);
		for (int h = head[intname % buckets]; h >= 0; h = next[size_t(h)])
		{
			FTexture *tex = TexMan.ByIndex(h);
			const char *name = tex->Name.GetChars();
			if (FourBytes(name) != intname) continue;
			FTextureID id = FSetTextureID(h);
			if (R_InstallSpriteLump(id, name[4] - 'A', name[5], false) && tex->Name.Len() >= 7)
			{
				R_InstallSpriteLump(id, name[6] - 'A', name[7], true);
			}
		}
		for (const VoxelLump &v : voxellumps)
		{
			char name[9];
			Wads.GetLumpName(name, v.lump);
			if (FourBytes(name) != intname) continue;
			FVoxelDef *voxdef = R_LoadVoxelDef(v.lump, v.spin);
			if (voxdef == nullptr) continue;
			if (v.frame == ' ' || v.frame == 0)
			{
				for (spriteframewithrotate &f : sprtemp)
				{
					if (f.Voxel == nullptr) f.Voxel = voxdef;
				}
				maxframe = MAX_SPRITE_FRAMES - 1;
			}
			else
			{
				int frame = v.frame - 'A';
				sprtemp[frame].Voxel = voxdef;
				maxframe = MAX(maxframe, frame);
			}
		}
		R_InstallSprite(int(i));
	}
}

void R_ExtendSpriteFrames(spritedef_t &spr, int frame)
{
	if (frame < 0 || frame >= MAX_SPRITE_FRAMES) return;
	unsigned needed = unsigned(frame) + 1;
	if (spr.numframes >= needed) return;
	bool last = spr.numframes != 0 && unsigned(spr.spriteframes) + spr.numframes == SpriteFrames.Size();
	if (!SpriteFramesFit(spr, last ? needed - spr.numframes : needed)) return;

	if (spr.numframes != 0 && unsigned(spr.spriteframes) + spr.numframes != SpriteFrames.Size())
	{
		// Not the last block: move the frames to a new block at the end.
		unsigned newstart = SpriteFrames.Reserve(needed);
		for (unsigned i = 0; i < spr.numframes; ++i)
		{
			SpriteFrames[newstart + i] = SpriteFrames[spr.spriteframes + i];
		}
		for (unsigned i = spr.numframes; i < needed; ++i)
		{
			memset(&SpriteFrames[newstart + i], 0, sizeof(spriteframe_t));
		}
		spr.spriteframes = WORD(newstart);
	}
	else
	{
		unsigned start = SpriteFrames.Reserve(needed - spr.numframes);
		if (spr.numframes == 0) spr.spriteframes = WORD(start);
		for (unsigned i = start; i < SpriteFrames.Size(); ++i)
		{
			memset(&SpriteFrames[i], 0, sizeof(spriteframe_t));
		}
	}
	spr.numframes = BYTE(needed);
}

void VOX_AddVoxel(int sprnum, int frame, FVoxelDef *def)
{
	if (sprnum < 0 || unsigned(sprnum) >= sprites.Size() || frame < 0 || frame >= MAX_SPRITE_FRAMES) return;
	spritedef_t &spr = sprites[sprnum];
	R_ExtendSpriteFrames(spr, frame);
	if (frame >= spr.numframes) return;
	SpriteFrames[spr.spriteframes + frame].Voxel = def;
}

void R_InitSprites()
{
	R_CreateSkinTranslation((gameinfo.gametype & GAME_TolmPlim) ? "SPALUMBR" : "SPALTOLM");
	R_AllocateSkins();
	// The texture manager emptied SpriteFrames and Build tiles may have added frames since.
	R_InitSpriteDefs();
	R_InitVoxels();
	NumStdSprites = int(sprites.Size());
	R_InitSkins();
	R_InitBaseSkins();
}

void R_DeinitSpriteData()
{
	SpriteFrames.Clear();
	// The skins' sprites follow the standard ones; they go with the skins.
	if (NumStdSprites > 0 && unsigned(NumStdSprites) < sprites.Size())
	{
		sprites.Resize(unsigned(NumStdSprites));
	}
	R_DeinitSkins();
}

// The archive writes sprites by name and maps them back to this table's numbers; skins'
// sprites come after NumStdSprites and are not matched by name.
static unsigned int ArchiveNumSprites()
{
	return sprites.Size();
}

static unsigned int ArchiveNumStdSprites()
{
	return unsigned(NumStdSprites);
}

static const char *ArchiveSpriteName(unsigned int spritenum)
{
	return sprites[spritenum].name;
}

static struct FSpriteArchiveInstaller
{
	FSpriteArchiveInstaller()
	{
		ArchiveSpriteOps.NumSprites = ArchiveNumSprites;
		ArchiveSpriteOps.NumStdSprites = ArchiveNumStdSprites;
		ArchiveSpriteOps.SpriteName = ArchiveSpriteName;
	}
} SpriteArchiveInstaller;
