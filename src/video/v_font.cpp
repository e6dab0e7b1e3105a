// Bitmap fonts: the base class, the font of separate glyph pictures, the character lookup and the
// translations shared by every kind of font.

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "colormatcher.h"
#include "gi.h"
#include "v_font.h"
#include "v_video.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "qstring.h"
#include "v_palette.h"

// Turns numbered glyph pictures into fonts and answers which glyph, advance and colour table a
// character code gets. The constructor collects the pictures, MakeGlyphs wraps them and FixXMoves
// fills in missing advances; LoadTranslations then reads the raw pixels, numbers the colours by
// luminance in ColorRemap and has BuildTranslations make a table per text colour. Glyph pixels
// seen afterwards are colour numbers, not palette indices. The glyphs keep a pointer to the font's
// ColorRemap, so they must not outlive the font. Linked fonts form the list headed here, newest
// first.
FFont *FFont::FirstFont;
FFont *SmallFont, *SmallFont2, *BigFont, *ConFont, *IntermissionFont;

// Marks an advance still to be worked out; FixXMoves looks for this value, so a real advance must
// not equal it.
static const int ADVANCE_UNSET = INT_MIN;

//==========================================================================
//
// Glyph textures over other textures
//
//==========================================================================

FFontChar1::FFontChar1(FTexture *sourcelump)
	: BaseTexture(sourcelump), SourceRemap(nullptr), Pixels(nullptr)
{
	if (BaseTexture == nullptr)
	{
		I_FatalError("BaseTexture != NULL");
	}
	UseType = TEXUSE_FontChar;
	Width = BaseTexture->GetWidth();
	Height = BaseTexture->GetHeight();
	LeftOffset = BaseTexture->LeftOffset;
	TopOffset = BaseTexture->TopOffset;
	ScaleX = BaseTexture->ScaleX;
	ScaleY = BaseTexture->ScaleY;
	CalcBitSize();
}

FFontChar1::~FFontChar1()
{
	Unload();
}

// The cached pixels were mapped through the old table, so they are dropped and made again at the
// next GetPixels. The table itself is not copied: after changing its contents, call this again or
// the cache stays stale.
void FFontChar1::SetSourceRemap(const BYTE *sourceremap)
{
	Unload();
	SourceRemap = sourceremap;
}

const BYTE *FFontChar1::GetPixels()
{
	if (Pixels == nullptr)
	{
		size_t size = size_t(Width) * Height;
		Pixels = new BYTE[size > 0 ? size : 1];
		const BYTE *source = BaseTexture->GetPixels();
		if (source == nullptr)
		{
			memset(Pixels, 0, size);
		}
		else if (SourceRemap != nullptr)
		{
			for (size_t i = 0; i < size; ++i)
			{
				Pixels[i] = SourceRemap[source[i]];
			}
		}
		else
		{
			memcpy(Pixels, source, size);
		}
	}
	return Pixels;
}

const BYTE *FFontChar1::GetColumn(unsigned int column, const Span **spans_out)
{
	GetPixels();
	if (Width == 0)
	{
		if (spans_out != nullptr)
		{
			BaseTexture->GetColumn(0, spans_out);
		}
		return Pixels;
	}
	column = WrapColumn(column);
	// The spans come from the base texture, so which pixels count as opaque does not depend on the
	// remap.
	BaseTexture->GetColumn(column, spans_out);
	return Pixels + size_t(column) * Height;
}

void FFontChar1::Unload()
{
	delete[] Pixels;
	Pixels = nullptr;
}

//==========================================================================
//
// The font list and construction
//
//==========================================================================

FFont::FFont(int lump)
	: FirstChar(0), LastChar(-1), SpaceWidth(0), Height(0), DefaultKerning(0), Cursor('_'),
	  UsedColors(0), ColorRemap(nullptr), Lump(lump), Name(nullptr), Next(nullptr)
{
}

// Copies the template character by character and expands its one conversion with snprintf:
// "STCFN%.3d" and 65 give "STCFN065". A name too long for out is cut; on false, out is left
// untouched.
bool V_FormatGlyphName(char *out, size_t outsize, const char *nametemplate, int number)
{
	// The template comes from add-ons: it is read here instead of handed to printf, and only one
	// integer conversion is allowed in it.
	FString result;
	bool converted = false;
	for (const char *p = nametemplate; *p != 0; ++p)
	{
		if (*p != '%')
		{
			result += *p;
			continue;
		}
		if (p[1] == '%')
		{
			result += '%';
			++p;
			continue;
		}
		const char *spec = p++;
		while (*p != 0 && strchr("-+ 0#", *p) != nullptr) ++p;
		while (*p >= '0' && *p <= '9') ++p;
		if (*p == '.')
		{
			++p;
			while (*p >= '0' && *p <= '9') ++p;
		}
		// The test for 0 comes first because strchr also finds the terminating zero. The length
		// limit keeps the conversion to nine characters, which fit format together with their
		// terminator.
		if (*p == 0 || strchr("diuxX", *p) == nullptr || converted || p - spec > 8)
		{
			return false;
		}
		char format[16];
		memcpy(format, spec, size_t(p - spec) + 1);
		format[p - spec + 1] = 0;
		char number_text[64];
		snprintf(number_text, sizeof(number_text), format, number);
		result += number_text;
		converted = true;
	}
	if (outsize == 0)
	{
		return false;
	}
	size_t len = result.Len() < outsize - 1 ? result.Len() : outsize - 1;
	memcpy(out, result.GetChars(), len);
	out[len] = 0;
	return true;
}

static char *CopyName(const char *name)
{
	if (name == nullptr)
	{
		return nullptr;
	}
	size_t len = strlen(name);
	char *copy = new char[len + 1];
	memcpy(copy, name, len + 1);
	return copy;
}

// FFont(lump) has completed before this body runs, so an exception thrown in here still runs
// ~FFont, which unlinks the font and frees what it holds. Keep the members valid for it at each
// step.
FFont::FFont(const char *name, const char *nametemplate, int first, int count, int start, int lump, int spacewidth)
	: FFont(lump)
{
	if (count < 0) count = 0;
	FirstChar = first;
	// Both ends are inclusive: first 33 and count 95 give 127, and a count of 0 puts LastChar one
	// below FirstChar.
	LastChar = first + count - 1;
	Name = CopyName(name);
	Link();
	ColorRemap = new BYTE[256];
	memset(ColorRemap, 0, 256);

	TArray<FTexture *> textures;
	textures.Resize(count);
	for (int i = 0; i < count; ++i)
	{
		textures[i] = nullptr;
	}
	bool stcfn121 = false;
	for (int i = 0; i < count; ++i)
	{
		char buffer[12];
		if (!V_FormatGlyphName(buffer, sizeof(buffer), nametemplate, i + start))
		{
			break;
		}
		FTextureID id = TexMan.CheckForTexture(buffer, TEXUSE_Graphic, TEXFIND_AnyType);
		FTexture *pic = id.isValid() ? TexMan[id] : nullptr;

		// Some game data misnames the glyph of '|' as STCFN121, the number of 'y'.
		if (pic != nullptr && (gameinfo.gametype & GAME_TolmPlim) && strncmp(nametemplate, "STCFN", 5) == 0 &&
			i + start == 121 &&
			(!TexMan.CheckForTexture("STCFN120", TEXUSE_Graphic, TEXFIND_AnyType).isValid() ||
			 !TexMan.CheckForTexture("STCFN122", TEXUSE_Graphic, TEXFIND_AnyType).isValid()))
		{
			// Index i stands for number i + start, so '|' sits at 124 - start, for example 91 when
			// start is 33. Number 121 was reached with i at least 0, so the index is positive and
			// only the upper end needs a test.
			if (124 - start < count)
			{
				textures[124 - start] = pic;
				stcfn121 = true;
			}
			continue;
		}
		if (stcfn121 && i + start == 124)
		{
			// Keeps the picture moved to this slot from being overwritten by the lookup of number
			// 124.
			continue;
		}
		textures[i] = pic;
	}

	MakeGlyphs(count > 0 ? &textures[0] : nullptr, count, spacewidth);
	LoadTranslations();
}

void FFont::MakeGlyphs(FTexture **pics, int count, int spacewidth)
{
	Glyphs.Resize(count);
	for (int i = 0; i < count; ++i)
	{
		FTexture *pic = pics[i];
		if (pic != nullptr)
		{
			// A top offset in either direction adds to the height: a picture 8 high with offset -2
			// counts as 10.
			int height = pic->GetScaledHeight() + abs(pic->GetScaledTopOffset());
			if (height > Height) Height = height;
			Glyphs[i].Texture = new FFontChar1(pic);
			Glyphs[i].Advance = pic->GetScaledWidth();
		}
		else
		{
			Glyphs[i].Texture = nullptr;
			Glyphs[i].Advance = ADVANCE_UNSET;
		}
	}

	int n = 'N' - FirstChar;
	if (spacewidth != -1)
	{
		SpaceWidth = spacewidth;
	}
	else if (n >= 0 && n < count && Glyphs[n].Texture != nullptr)
	{
		SpaceWidth = (Glyphs[n].Advance + 1) / 2;
	}
	else
	{
		SpaceWidth = 4;
	}
	// Must come after SpaceWidth is set, which is the last resort for a missing advance.
	FixXMoves();
}

FFont::~FFont()
{
	// prev points at the link that leads to a font, so the head and an inner entry are unhooked
	// alike. A font that was never linked matches nothing and leaves the list as it is.
	for (FFont **prev = &FirstFont; *prev != nullptr; prev = &(*prev)->Next)
	{
		if (*prev == this)
		{
			*prev = Next;
			break;
		}
	}
	// Glyphs the font made itself have no name; textures of the manager are the manager's.
	for (unsigned i = 0; i < Glyphs.Size(); ++i)
	{
		if (Glyphs[i].Texture != nullptr && Glyphs[i].Texture->Name.IsEmpty())
		{
			delete Glyphs[i].Texture;
		}
	}
	delete[] ColorRemap;
	delete[] Name;
}

void FFont::Link()
{
	// Call it once per font: linking the head again would make it its own successor. Newest first
	// also means that FindFont picks the latest of several fonts with one name.
	Next = FirstFont;
	FirstFont = this;
}

FFont *FFont::FindFont(const char *name)
{
	if (name == nullptr)
	{
		return nullptr;
	}
	for (FFont *font = FirstFont; font != nullptr; font = font->Next)
	{
		if (font->Name != nullptr && strcasecmp(font->Name, name) == 0)
		{
			return font;
		}
	}
	return nullptr;
}

//==========================================================================
//
// Character lookup
//
//==========================================================================

int stripaccent(int code)
{
	if (code < 0x8a)
	{
		return code;
	}
	switch (code)
	{
	case 0x8a: return 'S';
	case 0x8e: return 'Z';
	case 0x9a: return 's';
	case 0x9e: return 'z';
	case 0x9f: return 'Y';
	case 0xff: return 'y';
	}
	if (code < 0xc0 || code == 0xd7 || code == 0xf7 || code == 0xdf)
	{
		return code;
	}
	// Upper case 192-222, lower case 224-254: the letter keeps its case.
	int lower = code >= 0xe0 ? 0x20 : 0;
	// 0xe9 gives lower 0x20 and upper 0xc9, which maps to 'E'; adding lower back makes 'e'. The
	// ligatures 0xc6 and 0xe6 match no branch and return unchanged.
	int upper = code - lower;
	int letter;
	if (upper >= 0xc0 && upper <= 0xc5) letter = 'A';
	else if (upper == 0xc7) letter = 'C';
	else if (upper >= 0xc8 && upper <= 0xcb) letter = 'E';
	else if (upper >= 0xcc && upper <= 0xcf) letter = 'I';
	else if (upper == 0xd0) letter = 'D';
	else if (upper == 0xd1) letter = 'N';
	else if ((upper >= 0xd2 && upper <= 0xd6) || upper == 0xd8) letter = 'O';
	else if (upper >= 0xd9 && upper <= 0xdc) letter = 'U';
	else if (upper == 0xdd) letter = 'Y';
	else if (upper == 0xde) letter = 'P';
	else return code;
	return letter + lower;
}

// True where the capital is exactly 32 lower. 0xf7 is the division sign, and 0xff is left out
// because its capital is 0x9f.
static bool IsLowerLetter(int code)
{
	return (code >= 'a' && code <= 'z') || (code >= 0xe0 && code <= 0xfe && code != 0xf7);
}

int FFont::GetCharCode(int code, bool needpic) const
{
	if (code < 0 && code >= -128)
	{
		// A character read through a signed char arrives negative: -23 stands for 233.
		code += 256;
	}
	auto usable = [&](int c)
	{
		return c >= FirstChar && c <= LastChar && unsigned(c - FirstChar) < Glyphs.Size() &&
			(!needpic || Glyphs[c - FirstChar].Texture != nullptr);
	};
	if (usable(code))
	{
		return code;
	}
	if (IsLowerLetter(code))
	{
		// code stays the capital from here on, so the accent step starts from it: 0xe9 becomes
		// 0xc9 and then 'E'.
		code -= 32;
		if (usable(code))
		{
			return code;
		}
	}
	int plain = stripaccent(code);
	if (plain != code && usable(plain))
	{
		return plain;
	}
	return -1;
}

FTexture *FFont::GetChar(int code, int *const width) const
{
	code = GetCharCode(code, false);
	if (code < 0)
	{
		*width = SpaceWidth;
		return nullptr;
	}
	const CharData &ch = Glyphs[code - FirstChar];
	*width = ch.Advance;
	if (ch.Texture != nullptr)
	{
		return ch.Texture;
	}
	// The first lookup accepted a character without a picture; this one wants a substitute that
	// has one. When 'a' has none and 'A' is 8 wide, 'A' is returned with advance 8, so the width
	// fits what is drawn.
	int withpic = GetCharCode(code, true);
	if (withpic >= 0)
	{
		*width = Glyphs[withpic - FirstChar].Advance;
		return Glyphs[withpic - FirstChar].Texture;
	}
	return nullptr;
}

int FFont::GetCharWidth(int code) const
{
	code = GetCharCode(code, false);
	return code < 0 ? SpaceWidth : Glyphs[code - FirstChar].Advance;
}

void FFont::FixXMoves()
{
	// Ascending order matters: the entries copied from lie at lower indices and are already
	// settled.
	for (int i = 0; i <= LastChar - FirstChar && unsigned(i) < Glyphs.Size(); ++i)
	{
		if (Glyphs[i].Advance != ADVANCE_UNSET)
		{
			continue;
		}
		int code = i + FirstChar;
		// i >= 32 keeps the capital's index inside the array when the font starts late, for
		// example at 'a'.
		if (IsLowerLetter(code) && i >= 32)
		{
			Glyphs[i].Advance = Glyphs[i - 32].Advance;
			continue;
		}
		int plain = stripaccent(code);
		if (plain != code && plain >= FirstChar)
		{
			Glyphs[i].Advance = Glyphs[plain - FirstChar].Advance;
		}
		else
		{
			Glyphs[i].Advance = SpaceWidth;
		}
	}
}

void FFont::Preload() const
{
	if (FirstChar == LastChar)
	{
		return;
	}
	int last = LastChar < 126 ? LastChar : 126;
	for (int code = FirstChar > 33 ? FirstChar : 33; code < last; ++code)
	{
		int width;
		FTexture *pic = GetChar(code, &width);
		if (pic != nullptr)
		{
			pic->GetNative(false);
		}
	}
}

void FFont::StaticPreloadFonts()
{
	for (FFont *font = FirstFont; font != nullptr; font = font->Next)
	{
		font->Preload();
	}
}

FRemapTable *FFont::GetColorTranslation(EColorRange range) const
{
	if (UsedColors == 0 || Translations.Size() == 0)
	{
		return nullptr;
	}
	// The tables hold indices of the palette they were made for: a new palette remakes them.
	if (TranslationsPalette != PaletteGeneration)
	{
		// A virtual call, so a derived font rebuilds in its own way. BuildTranslations empties the
		// array, so table pointers handed out earlier are no longer valid.
		const_cast<FFont *>(this)->LoadTranslations();
		if (Translations.Size() == 0)
		{
			return nullptr;
		}
	}
	if (range < 0 || range >= NumTextColors || unsigned(range) >= Translations.Size())
	{
		range = CR_UNTRANSLATED;
	}
	if (unsigned(range) >= Translations.Size())
	{
		return nullptr;
	}
	return const_cast<FRemapTable *>(&Translations[range]);
}

//==========================================================================
//
// Translations
//
//==========================================================================

void FFont::RecordTextureColors(FTexture *pic, BYTE usedcolors[256])
{
	if (pic->GetWidth() == 0 || pic->GetHeight() == 0)
	{
		return;
	}
	// Pixels are read through the texture, so a glyph's remap must be removed first, or colour
	// numbers would be recorded instead of palette indices.
	for (int x = pic->GetWidth() - 1; x >= 0; --x)
	{
		const FTexture::Span *spans;
		const BYTE *column = pic->GetColumn(x, &spans);
		if (column == nullptr || spans == nullptr)
		{
			continue;
		}
		for (; spans->Length != 0; ++spans)
		{
			for (int y = spans->TopOffset; y < spans->TopOffset + spans->Length && y < pic->GetHeight(); ++y)
			{
				// A flag, not a count: a count of 256 would wrap to "unused".
				usedcolors[column[y]] = 1;
			}
		}
	}
}

static int Luminance(const PalEntry &c)
{
	return c.GetRed() * 299 + c.GetGreen() * 587 + c.GetBlue() * 114;
}

int FFont::SimpleTranslation(BYTE *usedcolors, BYTE *translation, BYTE *reverse, double **luminosity)
{
	// Index 0 is transparent and not listed, so 255 entries are enough and the numbers run from 1
	// to at most 255.
	int list[255];
	int count = 0;
	for (int i = 1; i < 256; ++i)
	{
		if (usedcolors[i])
		{
			list[count++] = i;
		}
	}
	// A stable sort, so colours of equal luminance keep the order of their indices.
	std::stable_sort(list, list + count, [](int a, int b)
	{
		return Luminance(GPalette.Entries[a]) < Luminance(GPalette.Entries[b]);
	});

	memset(translation, 0, 256);
	reverse[0] = 0;
	for (int i = 0; i < count; ++i)
	{
		// If 10 and 20 are the used indices and 20 is the darker, 20 becomes number 1 and 10
		// number 2; reverse leads back.
		translation[list[i]] = BYTE(i + 1);
		reverse[i + 1] = BYTE(list[i]);
	}

	// Handed to the caller, which must release it with delete[].
	double *lum = new double[count + 1];
	lum[0] = 0;
	double minlum = 100000000.0, maxlum = 0.0;
	for (int i = 1; i <= count; ++i)
	{
		const PalEntry &c = GPalette.Entries[reverse[i]];
		lum[i] = c.GetRed() * 0.299 + c.GetGreen() * 0.587 + c.GetBlue() * 0.114;
		if (lum[i] > maxlum) maxlum = lum[i];
		if (lum[i] < minlum) minlum = lum[i];
	}
	// A font of one brightness has nothing to stretch: every colour takes the middle of the ramp.
	double diver = maxlum > minlum ? 1.0 / (maxlum - minlum) : 0.0;
	for (int i = 1; i <= count; ++i)
	{
		// Luminances 50, 100 and 150 become 0, 0.5 and 1.
		lum[i] = diver != 0.0 ? (lum[i] - minlum) * diver : 0.5;
	}
	*luminosity = lum;
	return count;
}

void FFont::BuildTranslations(const double *luminosity, const BYTE *identity, const TranslationParm *ranges,
	int total_colors, const PalEntry *palette)
{
	Translations.Clear();
	TranslationsPalette = PaletteGeneration;
	if (ranges == nullptr)
	{
		return;
	}
	for (int i = 0; i < NumTextColors; ++i)
	{
		FRemapTable remap(total_colors);
		if (i == CR_UNTRANSLATED)
		{
			if (identity != nullptr)
			{
				memcpy(remap.Remap, identity, size_t(total_colors));
				if (palette != nullptr)
				{
					memcpy(remap.Colors, palette, size_t(total_colors) * sizeof(PalEntry));
				}
				else
				{
					PalEntry c0 = GPalette.Entries[identity[0]];
					remap.Colors[0] = PalEntry(0, c0.GetRed(), c0.GetGreen(), c0.GetBlue());
					for (int j = 1; j < total_colors; ++j)
					{
						PalEntry c = GPalette.Entries[identity[j]];
						remap.Colors[j] = PalEntry(255, c.GetRed(), c.GetGreen(), c.GetBlue());
					}
				}
			}
			else if (Translations.Size() > 0)
			{
				remap = Translations[0];
			}
			else
			{
				memset(remap.Remap, 0, size_t(total_colors));
				memset((void *)remap.Colors, 0, size_t(total_colors) * sizeof(PalEntry));
			}
			Translations.Push(remap);
			// ranges is not advanced here, so the list must hold no ranges for CR_UNTRANSLATED.
			continue;
		}

		// A list shorter than the colours leaves the rest like the last one made.
		if (ranges->RangeStart < 0)
		{
			if (Translations.Size() > 0)
			{
				remap = Translations[Translations.Size() - 1];
			}
			else
			{
				memset(remap.Remap, 0, size_t(total_colors));
				memset((void *)remap.Colors, 0, size_t(total_colors) * sizeof(PalEntry));
			}
			Translations.Push(remap);
			continue;
		}

		remap.Remap[0] = 0;
		remap.Colors[0] = 0;
		for (int j = 1; j < total_colors; ++j)
		{
			int v = int(luminosity[j] * 256.0);
			const TranslationParm *parm = ranges;
			// The range holding v, or the colour's last range.
			while (!(parm->RangeStart <= v && v <= parm->RangeEnd) && parm[1].RangeStart > parm->RangeEnd)
			{
				++parm;
			}
			int rangev = parm->RangeEnd - parm->RangeStart;
			// t is the position inside the range in 256ths; a range of no length takes its start
			// colour. With range 0 to 256, v 128 and a component going from 40 to 240, t is 128
			// and the value is (40 * 256 + 128 * 200) >> 8 = 140.
			int t = rangev != 0 ? ((v - parm->RangeStart) * 256) / rangev : 0;
			int rgb[3];
			for (int k = 0; k < 3; ++k)
			{
				int value = (parm->Start[k] * 256 + t * (parm->End[k] - parm->Start[k])) >> 8;
				// v can lie outside the range the search ended on, which extrapolates past the end
				// colours; hence the clamp.
				rgb[k] = value < 0 ? 0 : value > 255 ? 255 : value;
			}
			remap.Remap[j] = ColorMatcher.Pick(rgb[0], rgb[1], rgb[2]);
			remap.Colors[j] = PalEntry(255, BYTE(rgb[0]), BYTE(rgb[1]), BYTE(rgb[2]));
		}
		Translations.Push(remap);

		// Past the last range of this colour: the next colour's first range starts again lower.
		do
		{
			// With ranges 0-100 and 101-256 followed by 0-256, the loop stops at the third, where
			// the next colour begins.
			++ranges;
		} while (ranges->RangeStart > ranges[-1].RangeEnd);
	}
}

void FFont::LoadTranslations()
{
	unsigned count = unsigned(LastChar - FirstChar + 1);
	BYTE usedcolors[256];
	BYTE identity[256];
	double *luminosity;

	memset(usedcolors, 0, sizeof(usedcolors));
	for (unsigned i = 0; i < count && i < Glyphs.Size(); ++i)
	{
		if (Glyphs[i].Texture != nullptr)
		{
			FFontChar1 *pic = static_cast<FFontChar1 *>(Glyphs[i].Texture);
			// Pixels must be read raw here; on a rebuild the glyph still maps through the previous
			// numbering.
			pic->SetSourceRemap(nullptr);
			RecordTextureColors(pic, usedcolors);
		}
	}
	if (ColorRemap == nullptr)
	{
		ColorRemap = new BYTE[256];
	}
	int used = SimpleTranslation(usedcolors, ColorRemap, identity, &luminosity);
	UsedColors = used + 1;
	for (unsigned i = 0; i < count && i < Glyphs.Size(); ++i)
	{
		if (Glyphs[i].Texture != nullptr)
		{
			// Done once ColorRemap is filled; it also discards the raw pixels cached by the pass
			// above.
			static_cast<FFontChar1 *>(Glyphs[i].Texture)->SetSourceRemap(ColorRemap);
		}
	}
	BuildTranslations(luminosity, identity, TranslationParms[0].Size() > 0 ? &TranslationParms[0][0] : nullptr,
		UsedColors, nullptr);
	delete[] luminosity;
}
