// Composite textures: the class, and its two readers, the TEXTURE1/TEXTURE2/PNAMES records and
// the TEXTURES/HIRESTEX language.
#include "multipatchtexture.h"

#include <math.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "cmdlib.h"
#include "colormatcher.h"
#include "gi.h"
#include "m_clampint.h"
#include "colormaps.h"
#include "r_translate.h"
#include "sc_man.h"
#include "st_start.h"
#include "bitmap.h"
#include "imagetextures.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "xs_Float.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "resourcefile.h"
#include "tarray.h"

// Builds a texture out of other textures placed on one rectangle. Either reader fills Parts with
// the textures, positions, turns and blending, then settles Redirect: a composite that is just one
// part at its own size hands its calls on to that part. Otherwise the 8-bit image is made at first
// use, by copies through remap tables, or from a true-colour drawing when a part has a blend
// operation. Parts point at textures of the manager; TEXTURE1 and TEXTURE2 records drop patches it
// does not know yet. Complex marks composites that need true colour.
static int PaletteGray(int i)
{
	PalEntry c = GPalette.Entries[i];
	return (c.GetRed() * 77 + c.GetGreen() * 143 + c.GetBlue() * 37) >> 8;
}

//==========================================================================
// FMultiPatchTexture
//==========================================================================

// The largest composite made at its size: 8192 x 8192 pixels, 64 MB as 8 bits and four times that
// in true colour. A definition beyond it would have the engine allocate gigabytes on its word.
static const uint64_t MAX_COMPOSITE_PIXELS = uint64_t(8192) * 8192;

// Turns an oversized composite into a 1 x 1 null texture and returns false. 8192 x 8192 just
// passes; 16384 x 8192 does not. Redirect is cleared because a part of the full size must not
// stand in for the 1 x 1 texture, and the bit sizes are worked out again from the new size.
bool FMultiPatchTexture::CheckSize()
{
	if (uint64_t(Width) * Height <= MAX_COMPOSITE_PIXELS) return true;
	Printf("Texture %s is too large (%d, %d)\n", Name.GetChars(), Width, Height);
	UseType = TEXUSE_Null;
	Width = Height = 1;
	Redirect = false;
	CalcBitSize();
	return false;
}

// Frees the translation tables, which belong to the parts, but not the part textures, which are
// the manager's and may be used by other composites.
FMultiPatchTexture::~FMultiPatchTexture()
{
	Unload();
	if (Parts != nullptr)
	{
		for (int i = 0; i < NumParts; i++) delete Parts[i].Translation;
		delete[] Parts;
	}
	if (ColumnSpans != nullptr) FreeSpans(ColumnSpans);
}

// The null pointer makes the next use draw the image again and a second Unload harmless.
// ColumnSpans stays until the destructor.
void FMultiPatchTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
}

// A redirected composite returns before MakeTexture, here and in GetColumn, so it holds no pixels
// of its own.
const BYTE *FMultiPatchTexture::GetPixels()
{
	if (Redirect) return Parts[0].Texture->GetPixels();
	if (ColumnPixels == nullptr) MakeTexture();
	return ColumnPixels;
}

const BYTE *FMultiPatchTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (Redirect) return Parts[0].Texture->GetColumn(column, spans_out);
	if (ColumnPixels == nullptr) MakeTexture();
	return PixelColumn(ColumnPixels, ColumnSpans, column, spans_out);
}

// Turns a part's Blend into a table of 256 palette indices. With alpha 0 the value is a code: 1 is
// ice, 2 to 32 a desaturation, 33 and up a special colormap. Alpha 255 multiplies by the colour,
// and alphas between mix it in. The result is either a shared table or the caller's blendwork, so
// it must not be freed and lasts only as long as that buffer. Null means no table applies.
BYTE *FMultiPatchTexture::GetBlendMap(PalEntry blend, BYTE *blendwork)
{
	uint32_t v = blend.d;
	int a = blend.GetAlpha();

	if (a == 0 && v == 1)
	{
		// Ice: the palette's brightness through the ice ramp.
		for (int i = 0; i < 256; i++)
		{
			// The weights in PaletteGray add up to 257, so white gives 255 * 257 >> 8 = 255 and
			// the shift by 4 stays within 0 to 15. A brightness of 200 picks step 12.
			const BYTE *ice = IcePalette[PaletteGray(i) >> 4];
			blendwork[i] = ColorMatcher.Pick(ice[0], ice[1], ice[2]);
		}
		// Index 0 is the transparent pixel and must stay 0, whatever colour the loop matched for
		// it. The tables below start at 1 for the same reason.
		blendwork[0] = 0;
		return blendwork;
	}
	if (v >= 33 && v < 33 + SpecialColormaps.Size())
	{
		return SpecialColormaps[v - 33].Colormap;
	}
	if (v >= 2 && v <= 32)
	{
		return DesaturateColormap[v - 2];
	}

	blendwork[0] = 0;
	int r = blend.GetRed(), g = blend.GetGreen(), b = blend.GetBlue();
	if (a == 255)
	{
		for (int i = 1; i < 256; i++)
		{
			PalEntry c = GPalette.Entries[i];
			// Multiplies the two colours: a blend red of 128 over a palette red of 200 gives 128 *
			// 200 / 255 = 100.
			blendwork[i] = ColorMatcher.Pick(r * c.GetRed() / 255, g * c.GetGreen() / 255, b * c.GetBlue() / 255);
		}
		return blendwork;
	}
	if (a != 0)
	{
		for (int i = 1; i < 256; i++)
		{
			PalEntry c = GPalette.Entries[i];
			// Mixes by alpha: with a = 51, a blend red of 255 over a palette red of 100 gives (255
			// * 51 + 100 * 204) / 255 = 131.
			blendwork[i] = ColorMatcher.Pick((r * a + c.GetRed() * (255 - a)) / 255,
				(g * a + c.GetGreen() * (255 - a)) / 255, (b * a + c.GetBlue() * (255 - a)) / 255);
		}
		return blendwork;
	}
	return nullptr;
}

// Draws the parts in list order, so later ones cover earlier ones. What no part covers stays 0,
// transparent.
void FMultiPatchTexture::MakeTexture()
{
	// A composite with no columns or rows still gets one column of pixels to hand out.
	size_t numpix = size_t(std::max<int>(Width, 1)) * Height + (size_t(1) << HeightBits) - Height;
	// The last column has 1 << HeightBits bytes from its start, not just Height. At 64 x 200 with
	// HeightBits 8 that makes 64 * 200 + 256 - 200 = 12856 bytes.
	ColumnPixels = new BYTE[numpix];
	memset(ColumnPixels, 0, numpix);

	bool hasop = false;
	for (int i = 0; i < NumParts; i++)
	{
		// CopyToBlock is given no operation, so a single part with one sends the whole composite
		// through the true-colour path.
		if (Parts[i].Op != BLEND_COPY) hasop = true;
	}

	if (!hasop)
	{
		BYTE blendwork[256];
		for (int i = 0; i < NumParts; i++)
		{
			const TexPart &part = Parts[i];
			// CopyTrueColorPixels leaves out canvas parts as well, which keeps the 8-bit and
			// true-colour images alike.
			if (part.Texture->HasCanvas) continue;
			const BYTE *remap = part.Translation != nullptr ? part.Translation->Remap : nullptr;
			// A blend takes the place of a translation, since only one table can be passed.
			// blendwork is refilled for each part that needs it, so the table must be used before
			// the next turn of the loop.
			if (part.Blend != 0) remap = GetBlendMap(part.Blend, blendwork);
			part.Texture->CopyToBlock(ColumnPixels, Width, Height, part.OriginX, part.OriginY, part.Rotate, remap);
		}
		return;
	}

	// Blended parts: draw in true colour, then match each visible pixel to the palette.
	size_t numbytes = size_t(Width) * Height * 4;
	BYTE *buffer = new BYTE[numbytes > 0 ? numbytes : 1];
	// Zeroed pixels have alpha 0, which is how the loop below tells places that nothing was drawn
	// on.
	memset(buffer, 0, numbytes);
	FillBuffer(buffer, Width * 4, Height, TEXFMT_BGRA);
	for (int y = 0; y < Height; y++)
	{
		const BYTE *in = buffer + size_t(y) * Width * 4;
		for (int x = 0; x < Width; x++, in += 4)
		{
			if (in[3] != 0)
			{
				// The bytes are in blue, green, red, alpha order, hence the index 2 for red. Each
				// is cut to 5 bits for the lookup: 255 becomes 31. The source is in rows and the
				// target in columns.
				ColumnPixels[size_t(x) * Height + y] = RGB32k.RGB[in[2] >> 3][in[1] >> 3][in[0] >> 3];
			}
		}
	}
	delete[] buffer;
}

// Draws the composite into bmp with its top left corner at x, y. The result is the highest value
// that the drawn parts return, or -1 when nothing was drawn.
int FMultiPatchTexture::CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf)
{
	if (Redirect) return Parts[0].Texture->CopyTrueColorPixels(bmp, x, y, rotate, inf);

	int retv = -1;
	// Turning, blending or recolouring must act on the finished picture: done part by part,
	// overlapping parts would each mix with the target. So the composite is first drawn into a
	// bitmap of its own and then copied as one. The inner call has no rotation and no inf, so it
	// cannot come back here.
	if (rotate != 0 || (inf != nullptr && ((inf->Op != BLEND_COPY && inf->Op != BLEND_OVERWRITE) || inf->BlendMode != 0)))
	{
		FBitmap bmp1;
		if (!bmp1.Create(Width, Height)) return -1;
		retv = std::max(retv, CopyTrueColorPixels(&bmp1, 0, 0, 0, nullptr));
		bmp->CopyPixelDataRGB(x, y, bmp1.GetPixels(), Width, Height, 4, bmp1.GetPitch(), rotate, CF_BGRA, inf);
		return retv;
	}

	FClipRect saved = bmp->GetClipRect();
	// Parts may reach beyond the composite's edges; the clip rectangle keeps them from drawing on
	// the surroundings. The caller's rectangle is put back at the end.
	bmp->IntersectClipRect(x, y, Width, Height);
	if (inf != nullptr && inf->Op == BLEND_OVERWRITE) bmp->Zero();

	for (int i = 0; i < NumParts; i++)
	{
		const TexPart &part = Parts[i];
		if (part.Texture->HasCanvas) continue;

		FCopyInfo info;
		memset(&info, 0, sizeof(info));
		info.Op = part.Op;
		info.Alpha = part.Alpha;
		// Both weights are 16.16 fixed point and add up to FRACUNIT, which holds because
		// ParsePatch limits Alpha to 0 through 1.
		info.InvAlpha = FRACUNIT - part.Alpha;
		uint32_t v = part.Blend.d;
		int a = part.Blend.GetAlpha();
		// The same three cases as in GetBlendMap. A code with alpha 0 is passed on as the mode
		// itself, while the two colour cases use the negative modes -1 and -2, which no code can
		// collide with.
		if (a == 0 && v != 0)
		{
			info.BlendMode = int(v);
		}
		else if (a == 255)
		{
			info.BlendColor[0] = part.Blend.GetRed() * FRACUNIT / 255;
			info.BlendColor[1] = part.Blend.GetGreen() * FRACUNIT / 255;
			info.BlendColor[2] = part.Blend.GetBlue() * FRACUNIT / 255;
			info.BlendMode = -1;
		}
		else if (a != 0)
		{
			// The colour is multiplied by its alpha here, and BlendColor[3] keeps the share left
			// for the picture. For a = 128, f is 32896 and the rest 32640, together FRACUNIT.
			int f = a * FRACUNIT / 255;
			info.BlendColor[0] = part.Blend.GetRed() * f;
			info.BlendColor[1] = part.Blend.GetGreen() * f;
			info.BlendColor[2] = part.Blend.GetBlue() * f;
			info.BlendColor[3] = FRACUNIT - f;
			info.BlendMode = -2;
		}

		int ret;
		if (part.Translation != nullptr)
		{
			ret = part.Texture->CopyTrueColorTranslated(bmp, x + part.OriginX, y + part.OriginY, part.Rotate,
				part.Translation, &info);
		}
		else
		{
			ret = part.Texture->CopyTrueColorPixels(bmp, x + part.OriginX, y + part.OriginY, part.Rotate, &info);
		}
		retv = std::max(retv, ret);
	}
	bmp->SetClipRect(saved);
	return retv;
}

// A lone part passes its own format on, which may be neither of the two chosen below. Several
// parts are palette indices only if every one of them uses the base palette.
FTextureFormat FMultiPatchTexture::GetFormat()
{
	if (Complex) return TEXFMT_BGRA;
	if (NumParts == 1) return Parts[0].Texture->GetFormat();
	return UseBasePalette() ? TEXFMT_Index8 : TEXFMT_BGRA;
}

// One part with colours of its own is enough to make the whole composite true colour.
bool FMultiPatchTexture::UseBasePalette()
{
	if (Complex) return false;
	for (int i = 0; i < NumParts; i++)
	{
		if (!Parts[i].Texture->UseBasePalette()) return false;
	}
	return true;
}

FTexture *FMultiPatchTexture::GetRedirect(bool)
{
	return Redirect ? Parts[0].Texture : this;
}

// Unlike GetRedirect, this returns a lone part even if it is offset, turned or of another size
// than the composite.
FTexture *FMultiPatchTexture::GetRawTexture()
{
	return NumParts == 1 ? Parts[0].Texture : this;
}

// Parts are shared, so the setting also reaches other composites that draw the same textures.
void FMultiPatchTexture::SetFrontSkyLayer()
{
	for (int i = 0; i < NumParts; i++)
	{
		Parts[i].Texture->SetFrontSkyLayer();
	}
	FrontSkyLayer = true;
}

//==========================================================================
// TEXTURE1, TEXTURE2 and PNAMES
//==========================================================================

// An 8-byte name field: eight characters need no terminating zero.
static FString ReadName8(const BYTE *p)
{
	// The ninth byte ends names that fill the field; shorter names end at their own zero.
	char name[9];
	memcpy(name, p, 8);
	name[8] = 0;
	return FString(name);
}

// Sizes of the two record forms: the texture header, then one patch record.
static const int LONG_HEADER = 22, LONG_PATCH = 10;
// The short form lacks four bytes before the patch count, which moves from offset 20 to 16, and
// four at the end of each patch record.
static const int SHORT_HEADER = 18, SHORT_PATCH = 6;

// Reads one record of a texture directory. The caller must have checked that the header and all
// patch records lie inside the lump, as nothing here knows where it ends. A negative patch count
// or a patch number outside PNAMES is fatal, while a patch that is named but not found is only
// dropped.
FMultiPatchTexture::FMultiPatchTexture(const BYTE *record, FPatchLookup *patchlookup, int maxpatchnum,
	bool shortform, int deflumpnum)
	: FTexture(nullptr, -1)
{
	int numpatches = ReadLumpShort(record + (shortform ? 16 : 20));
	if (numpatches < 0)
	{
		I_FatalError("Bad texture directory");
	}

	UseType = TEXUSE_Wall;
	NumParts = numpatches;
	Parts = numpatches > 0 ? new TexPart[numpatches] : nullptr;
	Width = WORD(ReadLumpShort(record + 12));
	Height = WORD(ReadLumpShort(record + 14));
	Name = ReadName8(record);
	CalcBitSize();

	// Scales are in eighths: 8 is 1.0, 16 is 2.0 and 4 is 0.5. A 0 means unscaled.
	ScaleX = record[10] != 0 ? record[10] * (FRACUNIT / 8) : FRACUNIT;
	ScaleY = record[11] != 0 ? record[11] * (FRACUNIT / 8) : FRACUNIT;
	if (ReadLumpShort(record + 8) & 0x8000) WorldPanning = true;

	const BYTE *mpatch = record + (shortform ? SHORT_HEADER : LONG_HEADER);
	int step = shortform ? SHORT_PATCH : LONG_PATCH;
	TexPart *part = Parts;
	for (int i = 0; i < numpatches; i++, mpatch += step)
	{
		int index = ReadLumpShort(mpatch + 4);
		// The unsigned comparison refuses negative numbers too, as -1 becomes 4294967295. It must
		// come before patchlookup is indexed.
		if (unsigned(index) >= unsigned(maxpatchnum))
		{
			I_FatalError("Bad PNAMES and/or texture directory:\n\nPNAMES has %d entries, but\n%s wants to use entry %d.",
				maxpatchnum, Name.GetChars(), index + 1);
		}
		part->OriginX = SWORD(ReadLumpShort(mpatch));
		part->OriginY = SWORD(ReadLumpShort(mpatch + 2));
		part->Texture = patchlookup[index].Texture;
		if (part->Texture == nullptr)
		{
			Printf("\034G" "Unknown patch %s in texture %s\n", patchlookup[index].Name.GetChars(), Name.GetChars());
			// part is not moved on, so the next patch fills the same slot and the first NumParts
			// entries of Parts stay without gaps.
			NumParts--;
		}
		else
		{
			part->Texture->UsedAsPatch = true;
			part++;
		}
	}
	if (NumParts == 0)
	{
		Printf("Texture %s is left without any patches\n", Name.GetChars());
	}

	// Must run before the tests below: it can change Height and the offset of a part, and both
	// decide whether the composite may redirect.
	CheckForHacks();
	if (!CheckSize())
	{
		DefinitionLump = deflumpnum;
		return;
	}

	if (NumParts == 1 && Parts[0].OriginX == 0 && Parts[0].OriginY == 0 &&
		Parts[0].Texture->GetWidth() == Width && Parts[0].Texture->GetHeight() == Height)
	{
		Redirect = true;
	}
	DefinitionLump = deflumpnum;
}

// Adjusts certain textures by game, name and layout. The name alone is never enough: the height
// must match as well, so other definitions under the same name mostly keep their own layout.
void FMultiPatchTexture::CheckForHacks()
{
	if (NumParts <= 0) return;

	const char *name = Name.GetChars();
	if (gameinfo.gametype == GAME_Umbrane && Height == 128 && Name.Len() == 4 && strncmp(name, "SKY", 3) == 0 &&
		name[3] >= '1' && name[3] <= '3')
	{
		// CalcBitSize has already run, so both fields must be changed together: 200 rows need 8
		// bits, as 2^7 is only 128.
		Height = 200;
		HeightBits = 8;
		return;
	}

	bool mapxx = (gameinfo.flags & GI_MAPxx) != 0;
	if (gameinfo.gametype == GAME_Tolm && !mapxx && NumParts == 1 && Height == 128 && Parts[0].OriginY == -8 &&
		strcmp(name, "SKY1") == 0)
	{
		Parts[0].OriginY = 0;
		return;
	}
	if (gameinfo.gametype == GAME_Tolm && !mapxx && NumParts == 2 && Height == 128 && Parts[0].OriginY == -4 &&
		Parts[1].OriginY == -4 && strncmp(name, "BIGDOOR7", 8) == 0)
	{
		Parts[0].OriginY = 0;
		Parts[1].OriginY = 0;
		return;
	}

	if (Height == 256)
	{
		for (int i = 0; i < NumParts; i++)
		{
			// All parts are looked at before the first HackHack call, because that call acts on
			// the shared patch texture and could not be undone if a later part failed the test.
			if (Parts[i].OriginY != 0) return;
		}
		for (int i = 0; i < NumParts; i++)
		{
			Parts[i].Texture->HackHack(256);
		}
	}
}

void FTextureManager::AddTexturesLumps(int lump1, int lump2, int patcheslump)
{
	// Both lumps share the count taken before either is read. A name defined in lump1 therefore
	// hides the same name in lump2, while textures from earlier lumps can still be defined anew.
	int firstdup = int(Textures.Size());
	if (lump1 >= 0)
	{
		FMemLump texdir = Wads.ReadLump(lump1);
		AddTexturesLump(texdir.GetMem(), Wads.LumpLength(lump1), lump1, patcheslump, firstdup, true);
	}
	if (lump2 >= 0)
	{
		FMemLump texdir = Wads.ReadLump(lump2);
		AddTexturesLump(texdir.GetMem(), Wads.LumpLength(lump2), lump2, patcheslump, firstdup, false);
	}
}

// Checks the patch names, then the directory, then each record before a composite is made from it.
// Composites added before a bad record is met stay in the manager.
void FTextureManager::AddTexturesLump(const void *lumpdata, int lumpsize, int deflumpnum, int patcheslump,
	int firstdup, bool texture1)
{
	if (firstdup == 0) firstdup = int(Textures.Size());
	if (lumpsize < 0) lumpsize = 0;

	FMemLump pnameslump = Wads.ReadLump(patcheslump);
	const BYTE *pnames = (const BYTE *)pnameslump.GetMem();
	int pnameslen = Wads.LumpLength(patcheslump);
	// A PNAMES too short for its count holds no names.
	int numpatches = pnameslen >= 4 ? int(ReadLumpLong(pnames)) : 0;
	if (numpatches < 0)
	{
		Printf("Corrupt PNAMES lump found (negative amount of entries reported)");
		return;
	}
	// Names take 8 bytes each after the 4-byte count, so a lump of 84 bytes has room for 10. The
	// lowered number also becomes the constructor's limit, which makes a patch number beyond it
	// fatal.
	int room = pnameslen >= 4 ? (pnameslen - 4) / 8 : 0;
	if (numpatches > room)
	{
		Printf("PNAMES lump is shorter than required (%u entries reported but only %d bytes (%d entries) long\n",
			unsigned(numpatches), pnameslen, room);
		numpatches = room;
	}

	TArray<FPatchLookup> patchlookup;
	patchlookup.Resize(numpatches);
	for (int i = 0; i < numpatches; i++)
	{
		patchlookup[i].Name = ReadName8(pnames + 4 + 8 * i);
		FTextureID j = CheckForTexture(patchlookup[i].Name, TEXUSE_Patch, TEXFIND_AnyType);
		// A name without a texture stays in the table with a null pointer. It matters only if a
		// record uses it, and the constructor reports it then.
		patchlookup[i].Texture = j.isValid() ? Textures[j.GetIndex()].Texture : nullptr;
	}

	const BYTE *data = (const BYTE *)lumpdata;
	// The -2 stands for a lump too short to hold a count and fails the test below. A count of 0
	// passes and adds nothing.
	int64_t count = lumpsize >= 4 ? int32_t(ReadLumpLong(data)) : -2;
	// Counted in 64 bits, so a huge count cannot wrap around into a small directory.
	if (count < -1 || int64_t(lumpsize) < 4 * (count + 1))
	{
		Printf("Texture directory is too short");
		return;
	}
	const BYTE *directory = data + 4;

	// A record's header must lie wholly inside the lump, not only its first byte.
	auto recordFits = [&](uint32_t offset, int headersize) {
		// Added in 64 bits: in 32, an offset of 4294967295 plus 22 would wrap to 21 and seem to
		// fit.
		return uint64_t(offset) + headersize <= uint64_t(lumpsize);
	};

	bool shortform = false;
	for (int64_t i = 0; i < count; i++)
	{
		uint32_t offset = ReadLumpLong(directory + 4 * i);
		if (!recordFits(offset, SHORT_HEADER))
		{
			Printf("Bad texture directory");
			return;
		}
		// A record too short for the long form's header can only be of the short form; bytes 18
		// to 21 are read only once they are known to lie inside the lump.
		const BYTE *tex = data + offset;
		// In the long form bytes 18 and 19 are expected to be 0, and 20 holds the patch count,
		// never negative. In the short form these bytes are the first patch's position, so an x of
		// 5 gives it away. A first patch at 0, 0 does not, so the search goes on until some record
		// shows the form, and that one settles it for the whole lump.
		if (!recordFits(offset, LONG_HEADER) || tex[18] != 0 || tex[19] != 0 || ReadLumpShort(tex + 20) < 0)
		{
			shortform = true;
			break;
		}
	}
	int headersize = shortform ? SHORT_HEADER : LONG_HEADER;
	int patchsize = shortform ? SHORT_PATCH : LONG_PATCH;

	for (int64_t i = 0; i < count; i++)
	{
		uint32_t offset = ReadLumpLong(directory + 4 * i);
		if (!recordFits(offset, headersize))
		{
			Printf("Bad texture directory");
			return;
		}
		const BYTE *tex = data + offset;
		if (i == 0 && texture1)
		{
			// The placeholder in slot 0 takes the size of the first texture of TEXTURE1.
			FDummyTexture *dummy = dynamic_cast<FDummyTexture *>(Textures.Size() > 0 ? Textures[0].Texture : nullptr);
			if (dummy != nullptr)
			{
				dummy->SetSize(ReadLumpShort(tex + 12), ReadLumpShort(tex + 14));
			}
		}
		// The count is the last field of either header: 18 - 2 = 16 or 22 - 2 = 20. A negative one
		// passes here and is stopped by the constructor.
		int numparts = ReadLumpShort(tex + headersize - 2);
		if (numparts > 0 && !recordFits(offset, headersize + numparts * patchsize))
		{
			Printf("Bad texture directory");
			return;
		}

		int j;
		for (j = int(Textures.Size()) - 1; j >= firstdup; j--)
		{
			// At most 8 characters are compared, because the name in the record may lack a
			// terminating zero. The first definition wins; a later one of the same name is
			// skipped.
			if (strncasecmp(Textures[j].Texture->Name, (const char *)tex, 8) == 0) break;
		}
		if (j >= firstdup) continue;

		// An empty table has no first element to point at. The null is never followed, since with
		// 0 entries the constructor refuses every patch number.
		FMultiPatchTexture *composite = new FMultiPatchTexture(tex, patchlookup.Size() > 0 ? &patchlookup[0] : nullptr,
			numpatches, shortform, deflumpnum);
		if (i == 0 && texture1) composite->UseType = TEXUSE_FirstDefined;
		AddTexture(composite);
		if (StartScreen != nullptr) StartScreen->Progress();
	}
}

//==========================================================================
// TEXTURES and HIRESTEX
//==========================================================================

// Looks a lump up by full path, then as a short name among patches and graphics.
static int FindDefinitionLump(const char *name)
{
	int lump = Wads.CheckNumForFullName(name, true, ns_patches);
	if (lump < 0 && strlen(name) <= 8 && strpbrk(name, "./") == nullptr)
	{
		lump = Wads.CheckNumForName(name, ns_graphics);
	}
	return lump;
}

// Replaces the texture at id with the picture of lumpnum at the old texture's size and offsets
// in world units.
static void ReplaceScaled(FTextureManager &manager, FTextureID id, int lumpnum)
{
	FTexture *oldtex = manager[id];
	FTexture *newtex = FTexture::CreateTexture(lumpnum, TEXUSE_Any);
	if (newtex == nullptr) return;
	newtex->WorldPanning = true;
	if (!newtex->SetScaledSize(oldtex->GetScaledWidth(), oldtex->GetScaledHeight()))
	{
		// The old size in world units is 0: keep the picture's own scale.
		newtex->ScaleX = newtex->ScaleY = FRACUNIT;
	}
	// Offsets turn from world units into the new picture's pixels, so the scales must be set
	// first. At a scale of 4.0 an old offset of 32 units becomes 128 pixels. The product is taken
	// in 64 bits as it can exceed an int before the shift.
	newtex->LeftOffset = SWORD((int64_t(oldtex->GetScaledLeftOffset()) * newtex->ScaleX) >> 16);
	newtex->TopOffset = SWORD((int64_t(oldtex->GetScaledTopOffset()) * newtex->ScaleY) >> 16);
	manager.ReplaceTexture(id, newtex, true);
}

// Reads the definitions of one file only: lumps of that name in other files are passed over.
// Entries take effect in order, so a later one can work on the result of an earlier one.
void FTextureManager::LoadTextureDefs(int wadnum, const char *lumpname)
{
	int lump, lastlump = 0;
	while ((lump = Wads.FindLump(lumpname, &lastlump)) != -1)
	{
		if (Wads.GetLumpFile(lump) != wadnum) continue;

		FScanner sc(lump);
		while (sc.GetString())
		{
			if (sc.Compare("remap"))
			{
				int usetype = TEXUSE_Any;
				const char *types[] = { "wall", "flat", "sprite", nullptr };
				sc.MustGetString();
				int type = sc.MatchString(types);
				switch (type)
				{
				case 0: usetype = TEXUSE_Wall; break;
				case 1: usetype = TEXUSE_Flat; break;
				case 2: usetype = TEXUSE_Sprite; break;
				}
				// Without a type word the current token is already the texture's name, and reading
				// another would lose it.
				if (type != -1) sc.MustGetString();

				FString src = FString(sc.TokenText).Left(8);
				TArray<FTextureID> list;
				ListTextures(src, list);
				sc.MustGetString();
				FString lumpref = sc.TokenText;
				int lumpnum = FindDefinitionLump(lumpref);

				if (list.Size() == 0)
				{
					Printf("Attempting to remap non-existent texture %s to %s\n", src.GetChars(), lumpref.GetChars());
				}
				else if (lumpnum == -1)
				{
					Printf("Attempting to remap texture %s to non-existent lump %s\n", src.GetChars(), lumpref.GetChars());
				}
				else
				{
					for (unsigned i = 0; i < list.Size(); i++)
					{
						FTexture *oldtex = (*this)[list[i]];
						// Besides its own type, a wall or flat remap also takes textures that an
						// earlier definition turned into overrides, and a sprite remap takes
						// graphics whose lump lies among the sprites.
						bool take = oldtex->UseType == usetype || usetype == TEXUSE_Any ||
							((type == 0 || type == 1) && oldtex->UseType == TEXUSE_Override) ||
							(type == 2 && oldtex->UseType == TEXUSE_Graphic &&
								Wads.GetLumpNamespace(oldtex->SourceLump) == ns_sprites);
						if (take) ReplaceScaled(*this, list[i], lumpnum);
					}
				}
			}
			else if (sc.Compare("define"))
			{
				if (!sc.GetString()) break;
				FString base = ExtractFileBase(sc.TokenText, false);
				if (base.IsEmpty()) continue;
				FString src = base.Left(8);
				int lumpnum = FindDefinitionLump(sc.TokenText);

				sc.GetString();
				// The word is accepted but has no effect; any other token is put back, to be read
				// as the width.
				if (!sc.Compare("force32bit")) sc.UnGet();
				sc.MustGetNumber();
				int width = sc.IntValue;
				sc.MustGetNumber();
				int height = sc.IntValue;

				// Tested only after both numbers are read, so that the next entry starts at the
				// right token.
				if (lumpnum < 0) continue;
				FTexture *newtex = FTexture::CreateTexture(lumpnum, TEXUSE_Override);
				if (newtex == nullptr) continue;
				newtex->WorldPanning = true;
				if (!newtex->SetScaledSize(width, height))
				{
					sc.ScriptMessage("Texture %s has an invalid size (%d, %d)", src.GetChars(), width, height);
				}
				newtex->Name = src;
				newtex->Name.ToUpper();

				FTextureID oldtex = CheckForTexture(src, TEXUSE_Graphic, TEXFIND_AnyType);
				if (oldtex.isValid())
				{
					ReplaceTexture(oldtex, newtex, true);
					// Set after the call, so that the texture ends up as an override whatever type
					// the replacement gives it.
					newtex->UseType = TEXUSE_Override;
				}
				else
				{
					AddTexture(newtex);
				}
			}
			else if (sc.Compare("texture"))
			{
				ParseXTexture(sc, TEXUSE_Override);
			}
			else if (sc.Compare("sprite"))
			{
				ParseXTexture(sc, TEXUSE_Sprite);
			}
			else if (sc.Compare("walltexture"))
			{
				ParseXTexture(sc, TEXUSE_Wall);
			}
			else if (sc.Compare("flat"))
			{
				ParseXTexture(sc, TEXUSE_Flat);
			}
			else if (sc.Compare("graphic"))
			{
				ParseXTexture(sc, TEXUSE_Graphic);
			}
			else
			{
				sc.ScriptError("Texture definition expected, found '%s'", sc.TokenText);
			}
		}
	}
}

void FTextureManager::ParseXTexture(FScanner &sc, int usetype)
{
	AddTexture(new FMultiPatchTexture(sc, usetype));
}

// Reads one patch: name, position and an optional block of properties. A patch that is not found
// leaves Texture null but is still read to its end, and the constructor then drops it. With silent
// set, no message is printed.
void FMultiPatchTexture::ParsePatch(FScanner &sc, TexPart &part, bool silent, int usetype)
{
	FString patchname;
	sc.MustGetString();

	FTextureID texno = TexMan.CheckForTexture(sc.TokenText, usetype, TEXFIND_AnyType);
	if (texno.isValid())
	{
		part.Texture = TexMan[texno];
		// A part that itself needs true colour makes the whole composite need it.
		if (part.Texture->Complex) Complex = true;
	}
	if (part.Texture == nullptr && strlen(sc.TokenText) <= 8 && strpbrk(sc.TokenText, "./") == nullptr)
	{
		int lumpnum = Wads.CheckNumForName(sc.TokenText, usetype == TEXUSE_Graphic ? ns_graphics : ns_patches);
		if (lumpnum >= 0)
		{
			part.Texture = FTexture::CreateTexture(lumpnum, usetype);
			TexMan.AddTexture(part.Texture);
		}
	}
	if (part.Texture == nullptr && !silent)
	{
		Printf("\034G" "Unknown patch '%s' in texture '%s'\n", sc.TokenText, Name.GetChars());
	}
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	part.OriginX = SWORD(sc.IntValue);
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	part.OriginY = SWORD(sc.IntValue);

	bool flipx = false, flipy = false;
	if (sc.CheckString("{"))
	{
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.Compare("flipx"))
			{
				flipx = true;
			}
			else if (sc.Compare("flipy"))
			{
				flipy = true;
			}
			else if (sc.Compare("rotate"))
			{
				sc.MustGetNumber();
				int angle = sc.IntValue;
				if (angle % 90 != 0)
				{
					sc.ScriptError("Rotation must be a multiple of 90 degrees.");
				}
				// Brings any multiple of 90 into -90 to 180 before it is counted in quarter turns:
				// 450 becomes 90, then 1, while 270 becomes -90, then 3 after the mask.
				angle = ((angle + 90) % 360 + 360) % 360 - 90;
				part.Rotate = BYTE((angle / 90) & 3);
			}
			else if (sc.Compare("Translation"))
			{
				static const char *maps[] = { "inverse", "gold", "red", "green", "blue", nullptr };
				Complex = true;
				delete part.Translation;
				// Cleared before anything more is read: on a script error the constructor's guard
				// deletes this pointer, and the old table is already gone.
				part.Translation = nullptr;
				part.Blend = 0;
				sc.MustGetString();
				int match = sc.MatchString(maps);
				if (match >= 0)
				{
					// The codes start at 33, as in GetBlendMap, so the words must stand in the
					// order of the first special colormaps.
					part.Blend = uint32_t(33 + match);
				}
				else if (sc.Compare("ICE"))
				{
					part.Blend = 1;
				}
				else if (sc.Compare("DESATURATE"))
				{
					sc.MustGetStringName(",");
					sc.MustGetNumber();
					// Clamped before the subtraction, which would wrap at the lowest int.
					part.Blend = uint32_t(1 + std::min(std::max(sc.IntValue, 1), 31));
				}
				else
				{
					// The token is the first range of a translation, which the loop below reads
					// again.
					sc.UnGet();
					part.Translation = new FRemapTable(256);
					part.Translation->MakeIdentity();
					do
					{
						sc.MustGetString();
						part.Translation->AddToTranslation(sc.TokenText);
					} while (sc.CheckString(","));
				}
			}
			else if (sc.Compare("Colormap"))
			{
				float v[6] = { 0, 0, 0, 0, 0, 0 };
				for (int i = 0; i < 3; i++)
				{
					if (i > 0) sc.MustGetStringName(",");
					sc.MustGetFloat();
					v[i] = float(sc.FloatValue);
				}
				if (sc.CheckString(","))
				{
					for (int i = 3; i < 6; i++)
					{
						if (i > 3) sc.MustGetStringName(",");
						sc.MustGetFloat();
						v[i] = float(sc.FloatValue);
					}
					part.Blend = uint32_t(33 + AddSpecialColormap(v[0], v[1], v[2], v[3], v[4], v[5]));
				}
				else
				{
					part.Blend = uint32_t(33 + AddSpecialColormap(0, 0, 0, v[0], v[1], v[2]));
				}
			}
			else if (sc.Compare("Blend"))
			{
				Complex = true;
				delete part.Translation;
				part.Translation = nullptr;
				part.Blend = 0;

				uint32_t color;
				if (sc.CheckNumber())
				{
					int r = sc.IntValue;
					sc.MustGetStringName(",");
					sc.MustGetNumber();
					int g = sc.IntValue;
					sc.MustGetStringName(",");
					sc.MustGetNumber();
					int b = sc.IntValue;
					// Limits each component to one byte, so that a value such as 300 cannot spill
					// into the neighbouring colour.
					auto component = [](int v) { return uint32_t(std::min(std::max(v, 0), 255)); };
					color = (component(r) << 16) | (component(g) << 8) | component(b);
				}
				else
				{
					sc.MustGetString();
					// A colour name, or colour text.
					FString byname = V_GetColorStringByName(sc.TokenText);
					color = V_GetColorFromString(nullptr, byname.IsNotEmpty() ? byname.GetChars() : sc.TokenText) & 0xffffff;
				}
				if (sc.CheckString(","))
				{
					sc.MustGetFloat();
					if (sc.FloatValue > 0)
					{
						// Kept within 1 to 254 because the ends have other meanings: 0 would turn
						// the colour into a code and 255 would multiply instead of mix. A strength
						// of 1.0 thus becomes 254.
						int a = ClampToInt(sc.FloatValue * 255, 1, 254);
						part.Blend = color | (uint32_t(a) << 24);
					}
					else
					{
						part.Blend = 0;
					}
				}
				else
				{
					part.Blend = color | 0xff000000;
				}
			}
			else if (sc.Compare("alpha"))
			{
				sc.MustGetFloat();
				double a = std::min(std::max(sc.FloatValue, 0.0), 1.0);
				part.Alpha = xs_Fix<16>::ToFix(a);
			}
			else if (sc.Compare("style"))
			{
				static const char *styles[] = { "copy", "translucent", "add", "subtract", "reversesubtract",
					"modulate", "copyalpha", "copynewalpha", "overlay", nullptr };
				sc.MustGetString();
				// The position in the list is stored as the operation, so the order of the words
				// must follow the values of the blend operations.
				part.Op = BYTE(sc.MustMatchString(styles));
				if (part.Op != BLEND_COPY) Complex = true;
			}
			else if (sc.Compare("useoffsets"))
			{
				if (part.Texture != nullptr)
				{
					// Moves the patch so that its own origin lands on the given position: x = 40
					// with a left offset of 16 starts at 24.
					part.OriginX -= part.Texture->LeftOffset;
					part.OriginY -= part.Texture->TopOffset;
				}
			}
		}
	}
	if (flipy)
	{
		// A vertical flip is a half turn plus a horizontal flip. The low two bits count quarter
		// turns and bit 4 mirrors, so flipy alone gives 2 | 4 = 6, and both flips together give a
		// plain half turn, 2.
		part.Rotate = BYTE(((part.Rotate + 2) & 3) | (part.Rotate & 4));
		flipx = !flipx;
	}
	if (flipx)
	{
		part.Rotate |= 4;
	}
}

// Reads one definition: name, size and an optional block of properties and patches. Parts are
// gathered in a list first, as their number is known only at the closing brace.
FMultiPatchTexture::FMultiPatchTexture(FScanner &sc, int usetype)
	: FTexture(nullptr, -1)
{
	TArray<TexPart> parts;
	bool optional = false;

	// A script error ends the definition anywhere: the translation tables read until then must
	// not be lost with it.
	TexPart pending;
	struct PartsGuard
	{
		TArray<TexPart> &list;
		TexPart &pending;
		bool kept = false;
		~PartsGuard()
		{
			// pending owns its table until it is pushed. After that the list does, and once kept
			// is set, Parts does.
			delete pending.Translation;
			if (kept) return;
			for (unsigned i = 0; i < list.Size(); i++) delete list[i].Translation;
		}
	} guard{ parts, pending };

	sc.SetCMode(true);
	sc.MustGetString();
	Name = sc.TokenText;
	if (sc.Compare("optional"))
	{
		sc.MustGetString();
		if (sc.Compare(","))
		{
			// "optional" was the name.
			sc.UnGet();
		}
		else
		{
			optional = true;
			Name = sc.TokenText;
		}
	}
	Name.ToUpper();
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	// Sizes are cut to 16 bits, so 65536 becomes 0 and is refused below.
	Width = WORD(sc.IntValue);
	sc.MustGetStringName(",");
	sc.MustGetNumber();
	Height = WORD(sc.IntValue);
	UseType = BYTE(usetype);

	if (sc.CheckString("{"))
	{
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.Compare("XScale") || sc.Compare("YScale"))
			{
				// Looked at before the number is read, which replaces the current token.
				bool x = sc.Compare("XScale");
				sc.MustGetFloat();
				// A 16.16 number cannot hold 32768 or more; such a scale becomes 0 and is refused
				// with the null ones.
				fixed_t scale = fabs(sc.FloatValue) < 32768 ? xs_Fix<16>::ToFix(sc.FloatValue) : 0;
				// A scale that rounds to 0 would divide every scaled size by zero.
				if (scale == 0)
				{
					sc.ScriptError(x ? "Texture %s is defined with null x-scale\n" : "Texture %s is defined with null y-scale\n",
						Name.GetChars());
				}
				(x ? ScaleX : ScaleY) = scale;
			}
			else if (sc.Compare("WorldPanning"))
			{
				WorldPanning = true;
			}
			else if (sc.Compare("NullTexture"))
			{
				UseType = TEXUSE_Null;
			}
			else if (sc.Compare("NoDecals"))
			{
				NoDecals = true;
			}
			else if (sc.Compare("Patch") || sc.Compare("Graphic"))
			{
				int patchuse = sc.Compare("Patch") ? TEXUSE_Patch : TEXUSE_Graphic;
				pending = TexPart();
				ParsePatch(sc, pending, optional, patchuse);
				if (pending.Texture != nullptr)
				{
					// The composite draws this texture from now on: replacing it must not free it.
					pending.Texture->UsedAsPatch = true;
					parts.Push(pending);
					// The copy in the list owns the table now; a pointer left here would have the
					// guard delete it twice.
					pending.Translation = nullptr;
				}
				else
				{
					// Dropped with the patch it was made for.
					delete pending.Translation;
					pending.Translation = nullptr;
				}
			}
			else if (sc.Compare("Offset"))
			{
				sc.MustGetNumber();
				LeftOffset = SWORD(sc.IntValue);
				sc.MustGetStringName(",");
				sc.MustGetNumber();
				TopOffset = SWORD(sc.IntValue);
			}
			else
			{
				sc.ScriptError("Unknown texture property '%s'", sc.TokenText);
			}
		}

		NumParts = int(parts.Size());
		if (NumParts > 0)
		{
			Parts = new TexPart[NumParts];
			for (int i = 0; i < NumParts; i++) Parts[i] = parts[i];
		}
		guard.kept = true;
		// Beyond the place and size that the binary reader tests, a script part must be neither
		// turned nor part of a Complex composite.
		if (NumParts == 1 && Parts[0].OriginX == 0 && Parts[0].OriginY == 0 && Parts[0].Rotate == 0 && !Complex &&
			Parts[0].Texture->GetWidth() == Width && Parts[0].Texture->GetHeight() == Height)
		{
			Redirect = true;
		}
	}

	if (Width == 0 || Height == 0)
	{
		UseType = TEXUSE_Null;
		Printf("Texture %s has invalid dimensions (%d, %d)\n", Name.GetChars(), Width, Height);
		Width = Height = 1;
		// A 1x1 texture cannot be the part it once redirected to.
		Redirect = false;
	}
	CalcBitSize();
	// Needs Width and Height in their final form, and works out the bit sizes again itself if it
	// shrinks the texture.
	CheckSize();
	sc.SetCMode(false);
}
