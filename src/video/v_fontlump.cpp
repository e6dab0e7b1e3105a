// Fonts that do not come from separate glyph pictures: the three one-lump formats (FON1, FON2 and
// BMF), the one-picture font and the font of a FONTDEFS texture list.
//
// Font lumps come from add-ons, so every header field, width, count and run is checked against
// the lump before it is used. A glyph never reads beyond its lump: data that ends early raises an
// error when the font loads, and the glyph decoder stops at the lump's end in any case.

#include <algorithm>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "colormatcher.h"
#include "v_font.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "errorexits.h"
#include "palentry.h"
#include "qstring.h"
#include "r_translate.h"
#include "tarray.h"
#include "textures.h"
#include "v_palette.h"

// Builds fonts from a single font lump, one texture or a list of textures. For a lump, the first
// four bytes choose the loader, which checks the data and creates FFontChar2 glyphs that note the
// lump and an offset; these decode their pixels later, when first asked for. LoadTranslations
// numbers the colours, hands ColorRemap to the glyphs and passes the luminosities to
// BuildTranslations. Loader and decoder read the same bytes separately, so a change to a format
// has to be made in both. The marker below must equal the one FixXMoves looks for.
static const int ADVANCE_UNSET = INT_MIN;
static const BYTE BMF_MAGIC[4] = { 0xE1, 0xE6, 0xD5, 0x1A };

namespace
{
// A reader of the lump's bytes that never passes its end.
struct LumpCursor
{
	const BYTE *Data;
	size_t Size;
	size_t Pos;

	// Pos is compared with Size first, so the subtraction cannot wrap; testing Pos + n instead
	// could overflow for a large n.
	bool Has(size_t n) const { return Pos <= Size && Size - Pos >= n; }
	// Past the end it yields 0 but still advances, so a later Has reports the shortage.
	BYTE Byte() { return Pos < Size ? Data[Pos++] : (Pos++, 0); }
	int Word()
	{
		// The low byte is read in a statement of its own because C++ does not fix the order in
		// which the operands of | are evaluated.
		int lo = Byte();
		return lo | (Byte() << 8);
	}
};

// Counts the pixels of one run-length compressed glyph of count pixels from pos on; the position
// after it, or SIZE_MAX when the data ends first. overflow is set when the runs give more pixels
// than the glyph has.
size_t SkipCompressed(const BYTE *data, size_t size, size_t pos, size_t count, bool &overflow, BYTE *used)
{
	overflow = false;
	size_t got = 0;
	while (got < count)
	{
		if (pos >= size)
		{
			return SIZE_MAX;
		}
		// The signed value selects the run: 0 to 127 means that many plus one literal bytes, -1 to
		// -127 means the next byte repeated 1 - code times, and -128 does nothing. A 2 is followed
		// by three literal pixels; 0xFE, read as -2, repeats the next byte three times.
		int code = (signed char)data[pos++];
		if (code >= 0)
		{
			size_t n = size_t(code) + 1;
			if (size - pos < n)
			{
				return SIZE_MAX;
			}
			if (used != nullptr)
			{
				for (size_t i = 0; i < n; ++i) used[data[pos + i]] = 1;
			}
			pos += n;
			got += n;
		}
		else if (code != -128)
		{
			if (pos >= size)
			{
				return SIZE_MAX;
			}
			if (used != nullptr) used[data[pos]] = 1;
			pos++;
			got += size_t(1 - code);
		}
	}
	// With count 10, 8 pixels read and a repeat run of 4, got ends at 12: overflow is set and pos
	// lies after the whole run.
	overflow = got > count;
	return pos;
}
}

//==========================================================================
//
// Glyphs decoded from a font lump
//
//==========================================================================

FFontChar2::FFontChar2(int sourcelump, int sourcepos, int width, int height, int leftofs, int topofs)
	: Lump(sourcelump), Offset(sourcepos), Pixels(nullptr), Spans(nullptr), SourceRemap(nullptr)
{
	UseType = TEXUSE_FontChar;
	Masked = true;
	Width = WORD(width);
	Height = WORD(height);
	LeftOffset = SWORD(leftofs);
	TopOffset = SWORD(topofs);
	CalcBitSize();
}

FFontChar2::~FFontChar2()
{
	Unload();
	if (Spans != nullptr)
	{
		// Unload leaves the spans alone; they are made once from the pixels and released here.
		FreeSpans(Spans);
		Spans = nullptr;
	}
}

void FFontChar2::Unload()
{
	delete[] Pixels;
	Pixels = nullptr;
}

void FFontChar2::SetSourceRemap(const BYTE *sourceremap)
{
	Unload();
	SourceRemap = sourceremap;
}

const BYTE *FFontChar2::GetPixels()
{
	if (Pixels == nullptr)
	{
		MakeTexture();
	}
	return Pixels;
}

const BYTE *FFontChar2::GetColumn(unsigned int column, const Span **spans_out)
{
	if (Pixels == nullptr)
	{
		MakeTexture();
	}
	if (column >= Width)
	{
		column = WidthMask;
		if (column >= Width) column = Width > 0 ? Width - 1 : 0;
	}
	if (spans_out != nullptr)
	{
		if (Spans == nullptr)
		{
			Spans = CreateSpans(Pixels);
		}
		*spans_out = Spans[column];
	}
	return Pixels + size_t(column) * Height;
}

void FFontChar2::MakeTexture()
{
	size_t count = size_t(Width) * Height;
	Pixels = new BYTE[count > 0 ? count : 1];
	// Pixels that the data does not reach keep 0, the transparent number; the early return below
	// relies on this too.
	memset(Pixels, 0, count > 0 ? count : 1);

	FMemLump lump = Wads.ReadLump(Lump);
	const BYTE *data = static_cast<const BYTE *>(lump.GetMem());
	size_t size = lump.GetSize();
	if (data == nullptr || size < 4)
	{
		return;
	}
	int maxcolor = 255;
	bool rle = true;
	if (memcmp(data, "FON2", 4) == 0)
	{
		// The same header byte that LoadFON2 reads as its highest colour. store limits pixel
		// values to it, because the translation tables have no entries beyond UsedColors - 1.
		maxcolor = size > 10 ? data[10] : 0;
	}
	else if (memcmp(data, BMF_MAGIC, 4) == 0)
	{
		maxcolor = size > 16 ? data[16] : 0;
		rle = false;
	}

	size_t pos = size_t(Offset);
	auto store = [&](size_t i, BYTE value)
	{
		if (value > maxcolor) value = BYTE(maxcolor);
		if (SourceRemap != nullptr) value = SourceRemap[value];
		// Rows in the lump, columns in the texture.
		size_t x = i % Width, y = i / Width;
		// In a glyph 8 wide and 10 high, lump pixel 19 has x 3 and y 2 and goes to byte 3 * 10 + 2
		// = 32.
		Pixels[x * Height + y] = value;
	};
	size_t i = 0;
	if (!rle)
	{
		for (; i < count && pos < size; ++i)
		{
			store(i, data[pos++]);
		}
		return;
	}
	// Follows the same run rules as SkipCompressed, but cuts a run at the glyph's last pixel and
	// stops quietly when the data ends.
	while (i < count && pos < size)
	{
		int code = (signed char)data[pos++];
		if (code >= 0)
		{
			for (int n = 0; n <= code && i < count && pos < size; ++n)
			{
				store(i++, data[pos++]);
			}
		}
		else if (code != -128)
		{
			if (pos >= size) break;
			BYTE value = data[pos++];
			for (int n = 0; n < 1 - code && i < count; ++n)
			{
				store(i++, value);
			}
		}
	}
}

//==========================================================================
//
// One-lump fonts
//
//==========================================================================

FSingleLumpFont::FSingleLumpFont(const char *name, int lump)
	: FFont(lump), LumpFormat(FONT1), StretchLuminance(false)
{
	memset(LumpPalette, 0, sizeof(LumpPalette));
	// Name is set before loading because the loaders put it in their error messages.
	size_t len = strlen(name);
	Name = new char[len + 1];
	memcpy(Name, name, len + 1);

	FMemLump data = Wads.ReadLump(lump);
	const BYTE *bytes = static_cast<const BYTE *>(data.GetMem());
	size_t size = data.GetSize();

	if (bytes != nullptr && size >= 4 && memcmp(bytes, BMF_MAGIC, 4) == 0)
	{
		LoadBMF(lump, bytes, size);
	}
	else if (bytes != nullptr && size >= 4 && memcmp(bytes, "FON1", 4) == 0)
	{
		LoadFON1(lump, bytes, size);
	}
	else if (bytes != nullptr && size >= 4 && memcmp(bytes, "FON2", 4) == 0)
	{
		LoadFON2(lump, bytes, size);
	}
	else
	{
		I_Error("%s is not a recognizable font", name);
	}
	// Linked last, so a font whose loading throws does not enter the list; ~FFont still runs and
	// frees the name, glyphs and remap made so far.
	Link();
}

void FSingleLumpFont::LoadFON1(int, const BYTE *data, size_t size)
{
	if (size < 8)
	{
		I_Error("%s: the font header is cut short", Name);
	}
	int w = data[4] | (data[5] << 8);
	int h = data[6] | (data[7] << 8);
	LumpFormat = FONT1;
	Height = h;
	SpaceWidth = w;
	FirstChar = 0;
	LastChar = 255;
	DefaultKerning = 0;
	Glyphs.Resize(256);
	for (int i = 0; i < 256; ++i)
	{
		Glyphs[i].Texture = nullptr;
		Glyphs[i].Advance = ADVANCE_UNSET;
	}
	ColorRemap = new BYTE[256];
	memset(ColorRemap, 0, 256);
	// CheckFON1Chars makes the glyphs during this call, so the 256 slots and ColorRemap must exist
	// before it.
	LoadTranslations();
}

void FSingleLumpFont::CheckFON1Chars(int lump, const BYTE *data, size_t size, double *luminosity)
{
	int w = data[4] | (data[5] << 8);
	int h = data[6] | (data[7] << 8);
	size_t count = size_t(w) * h;
	BYTE used[256];
	memset(used, 0, sizeof(used));

	// The character data follows the eight header bytes, whose presence LoadFON1 has checked.
	// There is no table of offsets: a character's start is known only by walking over those before
	// it.
	size_t pos = 8;
	for (int i = 0; i < 256; ++i)
	{
		// A header of no width or no height has characters of no pixels, as empty as those of
		// width 0 in the other formats: they get no picture, only their advance. A picture of
		// the header's width would cost a column table of thousands of columns per character,
		// for a lump of nothing but the header.
		if (count == 0)
		{
			Glyphs[i].Advance = w;
		}
		else if (Glyphs[i].Texture == nullptr)
		{
			// Made on the first pass only. When a new palette brings the font here again, the
			// existing glyph objects stay and just their remap is set anew.
			Glyphs[i].Texture = new FFontChar2(lump, int(pos), w, h);
			Glyphs[i].Advance = w;
		}
		// A run past the character's size is cut when the glyph is decoded; the next character
		// starts after the whole run.
		bool overflow;
		size_t next = SkipCompressed(data, size, pos, count, overflow, used);
		if (next == SIZE_MAX)
		{
			I_Error("%s: the data of char %d ends outside the font", Name, i);
		}
		pos = next;
	}

	memset(ColorRemap, 0, 256);
	int n = 1;
	luminosity[0] = 0;
	for (int v = 1; v < 256; ++v)
	{
		if (used[v])
		{
			ColorRemap[v] = BYTE(n);
			// The pixel value itself is the brightness, as this format has no palette. Used values
			// 1, 128 and 255 become numbers 1, 2 and 3 with luminosities 0, 0.5 and 1.
			luminosity[n] = (v - 1) / 254.0;
			++n;
		}
	}
	UsedColors = n;
}

void FSingleLumpFont::LoadFON2(int lump, const BYTE *data, size_t size)
{
	LumpCursor cur = { data, size, 4 };
	if (!cur.Has(8))
	{
		I_Error("%s: the font header is cut short", Name);
	}
	LumpFormat = FONT2;
	Height = cur.Word();
	FirstChar = cur.Byte();
	LastChar = cur.Byte();
	bool samewidth = cur.Byte() != 0;
	StretchLuminance = cur.Byte() == 0;
	int maxcolor = cur.Byte();
	int flags = cur.Byte();
	// Also guarantees a count of at least 1 for the division by count below.
	if (FirstChar > LastChar)
	{
		I_Error("%s: the first character %d is above the last %d", Name, FirstChar, LastChar);
	}
	UsedColors = maxcolor + 1;
	DefaultKerning = 0;
	if (flags & 1)
	{
		if (!cur.Has(2)) I_Error("%s: the font header is cut short", Name);
		// The cast restores the sign: 0xFFFF is a kerning of -1.
		DefaultKerning = (short)cur.Word();
	}

	int count = LastChar - FirstChar + 1;
	TArray<int> widths;
	widths.Resize(count);
	int totalwidth = 0;
	if (samewidth)
	{
		if (!cur.Has(2)) I_Error("%s: the font header is cut short", Name);
		int w = cur.Word();
		for (int i = 0; i < count; ++i) widths[i] = w;
		totalwidth = w * count;
	}
	else
	{
		if (!cur.Has(size_t(count) * 2)) I_Error("%s: the font header is cut short", Name);
		for (int i = 0; i < count; ++i)
		{
			widths[i] = cur.Word();
			totalwidth += widths[i];
		}
	}

	if (FirstChar <= ' ' && LastChar >= ' ')
	{
		SpaceWidth = widths[' ' - FirstChar];
	}
	else if (FirstChar <= 'N' && LastChar >= 'N')
	{
		SpaceWidth = (widths['N' - FirstChar] + 1) / 2;
	}
	else
	{
		// Two thirds of the average width: 30 characters totalling 240 give 480 / 90 = 5.
		SpaceWidth = totalwidth * 2 / (3 * count);
	}

	if (!cur.Has(size_t(UsedColors) * 3))
	{
		I_Error("%s: the font palette is cut short", Name);
	}
	// At most 256 colours of three bytes, which is exactly the 768 bytes of LumpPalette.
	memcpy(LumpPalette, data + cur.Pos, size_t(UsedColors) * 3);
	cur.Pos += size_t(UsedColors) * 3;

	Glyphs.Resize(count);
	for (int i = 0; i < count; ++i)
	{
		Glyphs[i].Texture = nullptr;
		Glyphs[i].Advance = widths[i];
	}
	for (int i = 0; i < count; ++i)
	{
		size_t pixels = size_t(widths[i]) * Height;
		// A character without pixels has no data in the lump, so the cursor must not move for it.
		if (pixels == 0)
		{
			continue;
		}
		// Stored before its data is checked, so that ~FFont frees it if one of the errors below is
		// thrown.
		Glyphs[i].Texture = new FFontChar2(lump, int(cur.Pos), widths[i], Height);
		bool overflow;
		size_t next = SkipCompressed(data, size, cur.Pos, pixels, overflow, nullptr);
		if (next == SIZE_MAX)
		{
			I_Error("%s: the data of char %d ends outside the font", Name, i + FirstChar);
		}
		if (overflow)
		{
			I_Error("Overflow decompressing char %d (%c) of %s", i + FirstChar, i + FirstChar, Name);
		}
		cur.Pos = next;
	}
	// ColorRemap is still null here: the pixel values of this format already are colour numbers
	// and need no mapping.
	LoadTranslations();
}

void FSingleLumpFont::LoadBMF(int lump, const BYTE *data, size_t size)
{
	if (size < 17)
	{
		I_Error("%s: the font header is cut short", Name);
	}
	LumpFormat = BMFFONT;
	Height = data[5];
	DefaultKerning = (signed char)data[8];
	StretchLuminance = true;
	int numcolors = data[16];
	size_t pos = 17 + size_t(numcolors) * 3;
	if (pos + 1 > size)
	{
		I_Error("%s: the font palette is cut short", Name);
	}
	// Skips the length byte and the text. With 10 colours and a text of 5 bytes, pos goes from 47
	// to 53, where the character count stands, and the records start at 55.
	pos += 1 + data[pos];	// the information text
	if (pos + 2 > size)
	{
		I_Error("%s: the font header is cut short", Name);
	}
	int numchars = data[pos] | (data[pos + 1] << 8);
	size_t chardata = pos + 2;

	// First pass: the code range of the records with a size or an advance.
	FirstChar = INT_MAX;
	LastChar = INT_MIN;
	int totalwidth = 0;
	pos = chardata;
	for (int i = 0; i < numchars; ++i)
	{
		if (size - pos < 6)
		{
			I_Error("%s: character record %d lies outside the font", Name, i);
		}
		// A record is six bytes (code, width, height, two offsets, advance) followed by width *
		// height uncompressed pixels.
		int code = data[pos], w = data[pos + 1], h = data[pos + 2], advance = data[pos + 5];
		size_t length = 6 + size_t(w) * h;
		if (size - pos < length)
		{
			I_Error("%s: character record %d lies outside the font", Name, i);
		}
		if ((w != 0 && h != 0) || advance != 0)
		{
			if (code < FirstChar) FirstChar = code;
			if (code > LastChar) LastChar = code;
			totalwidth += w;
		}
		pos += length;
	}
	if (LastChar < FirstChar)
	{
		I_Error("BMF font defines no characters");
	}

	int count = LastChar - FirstChar + 1;
	Glyphs.Resize(count);
	for (int i = 0; i < count; ++i)
	{
		Glyphs[i].Texture = nullptr;
		Glyphs[i].Advance = ADVANCE_UNSET;
	}

	// Colour numbers by luminance; LumpPalette takes the colours in number order.
	PalEntry colors[256];
	int sorted[256];
	for (int i = 1; i <= numcolors; ++i)
	{
		const BYTE *c = data + 17 + (i - 1) * 3;
		// Spreads a 6-bit component over 8 bits by repeating its top bits at the bottom: 63
		// becomes 255 and 32 becomes 130.
		auto widen = [](BYTE v) { v &= 63; return BYTE((v << 2) | (v >> 4)); };
		colors[i] = PalEntry(widen(c[0]), widen(c[1]), widen(c[2]));
		sorted[i - 1] = i;
	}
	std::stable_sort(sorted, sorted + numcolors, [&](int a, int b)
	{
		auto lum = [](PalEntry e) { return e.GetRed() * 299 + e.GetGreen() * 587 + e.GetBlue() * 114; };
		return lum(colors[a]) < lum(colors[b]);
	});
	ColorRemap = new BYTE[256];
	memset(ColorRemap, 0, 256);
	memset(LumpPalette, 0, 3);
	for (int p = 1; p <= numcolors; ++p)
	{
		int index = sorted[p - 1];
		// ColorRemap leads from the lump's colour index to the number, and LumpPalette is indexed
		// by that number. Glyph pixels and palette stay in step only if both are filled from the
		// same sorted order.
		ColorRemap[index] = BYTE(p);
		LumpPalette[p * 3] = colors[index].GetRed();
		LumpPalette[p * 3 + 1] = colors[index].GetGreen();
		LumpPalette[p * 3 + 2] = colors[index].GetBlue();
	}
	UsedColors = numcolors + 1;

	// Second pass: advances and glyphs.
	int spacewidth = -1, nwidth = -1;
	// The first pass has checked these records, so this one reads without tests and must step over
	// them in the same way.
	pos = chardata;
	for (int i = 0; i < numchars; ++i)
	{
		int code = data[pos], w = data[pos + 1], h = data[pos + 2], advance = data[pos + 5];
		int xofs = (signed char)data[pos + 3], yofs = (signed char)data[pos + 4];
		// A record that does not count for the range may lie outside it: it has no slot.
		if (code >= FirstChar && code <= LastChar)
		{
			Glyphs[code - FirstChar].Advance = advance;
			if (w != 0 && h != 0)
			{
				// A code may occur twice: the later record replaces the earlier glyph, which would
				// leak without this.
				delete Glyphs[code - FirstChar].Texture;
				Glyphs[code - FirstChar].Texture = new FFontChar2(lump, int(pos + 6), w, h, -xofs, -yofs);
			}
		}
		if (code == ' ') spacewidth = advance;
		if (code == 'N') nwidth = advance;
		pos += 6 + size_t(w) * h;
	}
	if (spacewidth != -1)
	{
		SpaceWidth = spacewidth;
	}
	else if (nwidth != -1)
	{
		SpaceWidth = nwidth;
	}
	else
	{
		SpaceWidth = totalwidth * 2 / (3 * count);
	}
	// Codes inside the range that had no record still carry the marker; SpaceWidth must be known
	// by now.
	FixXMoves();
	LoadTranslations();
}

void FSingleLumpFont::FixupPalette(BYTE *identity, double *luminosity, const BYTE *palette, bool rescale,
	PalEntry *out_palette)
{
	double maxlum = 0.0, minlum = 100000000.0;
	identity[0] = 0;
	out_palette[0] = 0;
	palette += 3;
	for (int i = 1; i < UsedColors; ++i, palette += 3)
	{
		int r = palette[0], g = palette[1], b = palette[2];
		double lum = r * 0.299 + g * 0.587 + b * 0.114;
		identity[i] = ColorMatcher.Pick(r, g, b);
		luminosity[i] = lum;
		out_palette[i] = PalEntry(255, BYTE(r), BYTE(g), BYTE(b));
		if (lum > maxlum) maxlum = lum;
		if (lum < minlum) minlum = lum;
	}
	luminosity[0] = 0;
	double diver;
	if (rescale)
	{
		diver = maxlum > minlum ? 1.0 / (maxlum - minlum) : 0.0;
	}
	else
	{
		diver = 1.0 / 255.0;
	}
	for (int i = 1; i < UsedColors; ++i)
	{
		// The darkest colour becomes 0 in both modes; they differ in the top. Luminances 55 and
		// 157 give 0 and 1 when rescaled, but 0 and 102 / 255 = 0.4 when not.
		luminosity[i] = diver != 0.0 ? (luminosity[i] - minlum) * diver : 0.5;
	}
}

void FSingleLumpFont::LoadTranslations()
{
	double luminosity[256];
	BYTE identity[256];
	PalEntry local_palette[256];
	bool useidentity = true, usepalette = false;
	const TranslationParm *ranges = nullptr;
	int parmset = 0;

	switch (LumpFormat)
	{
	case FONT1:
	{
		FMemLump data = Wads.ReadLump(Lump);
		// Reads the lump again, since the data used at construction is gone. It fills luminosity,
		// ColorRemap and UsedColors, which the steps after the switch need.
		CheckFON1Chars(Lump, static_cast<const BYTE *>(data.GetMem()), data.GetSize(), luminosity);
		useidentity = false;
		parmset = 1;
		break;
	}
	case BMFFONT:
	case FONT2:
		FixupPalette(identity, luminosity, LumpPalette, StretchLuminance, local_palette);
		// Lets the untranslated colour show the lump's exact colours instead of the nearest ones
		// in the game palette.
		usepalette = true;
		break;
	}

	for (unsigned i = 0; i < Glyphs.Size(); ++i)
	{
		if (Glyphs[i].Texture != nullptr)
		{
			// Set after the switch because CheckFON1Chars may just have renumbered ColorRemap; the
			// call also drops pixels decoded with the old numbers.
			static_cast<FFontChar2 *>(Glyphs[i].Texture)->SetSourceRemap(ColorRemap);
		}
	}
	if (TranslationParms[parmset].Size() > 0)
	{
		ranges = &TranslationParms[parmset][0];
	}
	BuildTranslations(luminosity, useidentity ? identity : nullptr, ranges, UsedColors,
		usepalette ? local_palette : nullptr);
}

void FSingleLumpFont::CreateFontFromPic(FTextureID picnum)
{
	FTexture *pic = TexMan[picnum];
	for (unsigned i = 0; i < Glyphs.Size(); ++i)
	{
		if (Glyphs[i].Texture != nullptr && Glyphs[i].Texture->Name.IsEmpty())
		{
			// The same ownership test as in ~FFont: glyphs without a name are the font's own and
			// must go before the slots are reused.
			delete Glyphs[i].Texture;
		}
	}
	Height = pic != nullptr ? pic->GetHeight() : 0;
	SpaceWidth = pic != nullptr ? pic->GetWidth() : 0;
	FirstChar = LastChar = 'A';
	Glyphs.Resize(1);
	Glyphs[0].Texture = pic;
	Glyphs[0].Advance = SpaceWidth;
	DefaultKerning = 0;
	// With 0 here GetColorTranslation returns null, so the picture has no text colour tables.
	UsedColors = 0;
	Translations.Clear();
}

//==========================================================================
//
// The one-picture font
//
//==========================================================================

FSinglePicFont::FSinglePicFont(const char *picname)
	: FFont(-1)
{
	FTextureID picnum = TexMan.CheckForTexture(picname, TEXUSE_Any);
	if (!picnum.isValid())
	{
		I_Error("%s is not a font or texture", picname);
	}
	FTexture *pic = TexMan[picnum];
	size_t len = strlen(picname);
	Name = new char[len + 1];
	memcpy(Name, picname, len + 1);
	Height = pic->GetScaledHeight();
	SpaceWidth = pic->GetScaledWidth();
	// Glyphs stays empty although the range holds one code; GetChar and GetCharWidth are
	// overridden and do not look there.
	FirstChar = LastChar = 'A';
	DefaultKerning = 0;
	Picture = picnum;
	Link();
}

FTexture *FSinglePicFont::GetChar(int code, int *const width) const
{
	*width = SpaceWidth;
	if (code == 'a' || code == 'A')
	{
		return TexMan(Picture);
	}
	return nullptr;
}

int FSinglePicFont::GetCharWidth(int) const
{
	return SpaceWidth;
}

//==========================================================================
//
// The font of a FONTDEFS texture list
//
//==========================================================================

FSpecialFont::FSpecialFont(const char *name, int first, int count, FTexture **lumplist, const bool *notrans, int lump)
	: FFont(lump)
{
	memcpy(KeepColors, notrans, sizeof(KeepColors));
	size_t len = strlen(name);
	Name = new char[len + 1];
	memcpy(Name, name, len + 1);
	if (count < 0) count = 0;
	FirstChar = first;
	LastChar = first + count - 1;
	Height = 0;
	DefaultKerning = 0;
	Link();
	ColorRemap = new BYTE[256];
	memset(ColorRemap, 0, 256);

	// Reads FirstChar and, through FixXMoves, LastChar, so both must be set before this call.
	MakeGlyphs(lumplist, count, -1);
	LoadTranslations();
}

void FSpecialFont::LoadTranslations()
{
	int count = LastChar - FirstChar + 1;
	BYTE usedcolors[256], identity[256];
	double *luminosity;

	memset(usedcolors, 0, sizeof(usedcolors));
	for (int i = 0; i < count; ++i)
	{
		if (Glyphs[i].Texture != nullptr)
		{
			FFontChar1 *pic = static_cast<FFontChar1 *>(Glyphs[i].Texture);
			pic->SetSourceRemap(nullptr);
			RecordTextureColors(pic, usedcolors);
		}
	}
	// The kept colours are numbered after the translated ones. Index 0 is the transparent colour,
	// never one to keep: numbered too, it would give 257 numbers to glyphs that use every colour.
	for (int i = 0; i < 256; ++i)
	{
		// Takes the kept colours out of the luminance order, so they neither get a number there
		// nor stretch its range.
		if (KeepColors[i]) usedcolors[i] = 0;
	}
	int total = SimpleTranslation(usedcolors, ColorRemap, identity, &luminosity);
	int translated = total + 1;
	for (int i = 1; i < 256; ++i)
	{
		if (KeepColors[i])
		{
			// Continues after the translated numbers, whether or not a glyph uses the colour. With
			// three translated colours and indices 7 and 9 kept, those become 4 and 5 and
			// UsedColors is 6. The two groups share no index, so the numbers stay within 255.
			ColorRemap[i] = BYTE(total + 1);
			identity[total + 1] = BYTE(i);
			++total;
		}
	}
	UsedColors = total + 1;

	for (int i = 0; i < count; ++i)
	{
		if (Glyphs[i].Texture != nullptr)
		{
			static_cast<FFontChar1 *>(Glyphs[i].Texture)->SetSourceRemap(ColorRemap);
		}
	}

	// Tables sized for all numbers; the kept ones map to themselves in every colour.
	double *lum = new double[UsedColors];
	for (int i = 0; i < UsedColors; ++i)
	{
		// SimpleTranslation's array ends at the translated colours, so the kept ones get a filler
		// to give BuildTranslations a value for them.
		lum[i] = i < translated ? luminosity[i] : 0;
	}
	BuildTranslations(lum, identity, TranslationParms[0].Size() > 0 ? &TranslationParms[0][0] : nullptr,
		UsedColors, nullptr);
	for (unsigned t = 0; t < Translations.Size(); ++t)
	{
		for (int j = translated; j < UsedColors; ++j)
		{
			// Must follow BuildTranslations, which has just coloured these entries from the filler
			// luminosity. They are overwritten in the table of every text colour with their own
			// palette colour.
			Translations[t].Remap[j] = identity[j];
			PalEntry c = GPalette.Entries[identity[j]];
			Translations[t].Colors[j] = PalEntry(255, c.GetRed(), c.GetGreen(), c.GetBlue());
		}
	}
	delete[] lum;
	delete[] luminosity;
}
