// Bitmap fonts: a run of character codes, each with a glyph texture and an advance, and one palette
// translation per text colour so the same glyphs draw in every colour. Every font is in the list
// headed by FFont::FirstFont from its construction to its destruction; V_ClearFonts destroys them.
#ifndef __V_FONT_H__
#define __V_FONT_H__

#include <stdint.h>

#include "basictypes.h"
#include "name.h"
#include "r_translate.h"
#include "tarray.h"
#include "textures.h"
#include "palentry.h"

class FArchive;

// Text colours, numbered in TEXTCOLO order. The first NUM_TEXT_COLORS are known to the code by
// number; CR_UNTRANSLATED keeps the font's own colours.
enum EColorRange : int
{
	CR_UNDEFINED = -1,
	CR_BRICK,
	CR_TAN,
	CR_GRAY,
	CR_GREY = CR_GRAY,
	CR_GREEN,
	CR_BROWN,
	CR_GOLD,
	CR_RED,
	CR_BLUE,
	CR_ORANGE,
	CR_WHITE,
	CR_YELLOW,
	CR_UNTRANSLATED,
	CR_BLACK,
	CR_LIGHTBLUE,
	CR_CREAM,
	CR_OLIVE,
	CR_DARKGREEN,
	CR_DARKRED,
	CR_DARKBROWN,
	CR_PURPLE,
	CR_DARKGRAY,
	CR_CYAN,
	NUM_TEXT_COLORS
};

// The number of text colours defined (NUM_TEXT_COLORS or more once TEXTCOLO is read).
extern int NumTextColors;

// One colour range of a text colour: positions on a luminosity scale of 0 to 256 and the colours
// at its ends. The ranges of one colour follow each other; RangeStart -1 ends a list.
struct TranslationParm
{
	short RangeStart;
	short RangeEnd;
	BYTE Start[3];
	BYTE End[3];
};

// The glyph texture of a font made of pictures: another texture seen through the font's remap.
class FFontChar1 : public FTexture
{
public:
	FFontChar1(FTexture *sourcelump);
	~FFontChar1();
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;
	// Unloads first; the remap must outlive the glyph.
	void SetSourceRemap(const BYTE *sourceremap);
	FTexture *GetBase() const { return BaseTexture; }

protected:
	FTexture *BaseTexture;
	const BYTE *SourceRemap;
	BYTE *Pixels;
};

class FFont
{
public:
	// A font of glyph pictures named by a pattern: count characters from first, the textures
	// numbered from start. spacewidth -1 computes the space width from N.
	FFont(const char *fontname, const char *nametemplate, int first, int count, int start, int lump,
		int spacewidth = -1);
	virtual ~FFont();

	FFont(const FFont &) = delete;
	FFont &operator=(const FFont &) = delete;

	// The glyph of a code, or null; *width receives its advance (SpaceWidth for a code the font
	// lacks). A lower-case letter or an accented letter without a glyph falls back to its
	// upper-case or unaccented form.
	virtual FTexture *GetChar(int code, int *const width) const;
	// The advance of a code.
	virtual int GetCharWidth(int code) const;
	// Builds ColorRemap, UsedColors and the translations from the glyphs.
	virtual void LoadTranslations();

	// Null for a font without translations; a colour beyond the defined ones is CR_UNTRANSLATED.
	FRemapTable *GetColorTranslation(EColorRange range) const;
	FRemapTable *GetColorTranslation(int range) const { return GetColorTranslation(EColorRange(range)); }

	int GetHeight() const { return Height; }
	int GetSpaceWidth() const { return SpaceWidth; }
	int GetDefaultKerning() const { return DefaultKerning; }
	char GetCursor() const { return Cursor; }
	void SetCursor(char c) { Cursor = c; }
	const char *GetName() const { return Name; }
	FFont *GetNext() const { return Next; }
	int GetLump() const { return Lump; }
	int GetUsedColors() const { return UsedColors; }

	// Makes the native form of the printable glyphs.
	void Preload() const;
	static void StaticPreloadFonts();

	// The width in pixels of the widest line of the text; colour escapes take no room.
	int StringWidth(const BYTE *str) const;
	int StringWidth(const char *str) const { return StringWidth((const BYTE *)str); }

	// The font of the list with that name, ignoring case; null for none or a null name.
	static FFont *FindFont(const char *name);

	static FFont *FirstFont;

protected:
	struct CharData
	{
		FTexture *Texture;	// null: no glyph
		int Advance;		// INT_MIN until set
	};

	// The base of a derived font: no characters, no name, not in the list.
	explicit FFont(int lump);

	// The code to use for code: itself, its upper-case form or its unaccented form, the first
	// that the font holds (and that has a glyph, when needpic is set); -1 for none.
	int GetCharCode(int code, bool needpic) const;
	// Puts the font at the head of the list of fonts; the destructor takes it out.
	void Link();
	// Glyphs over the count pictures (null: no glyph) from FirstChar on, the height from the
	// tallest, the space width (-1: half of N's advance, else 4) and the completed advances.
	void MakeGlyphs(FTexture **pics, int count, int spacewidth);
	// Gives every character without an advance that of its upper-case or unaccented form, else
	// the space width.
	void FixXMoves();
	// Marks the palette indices that a texture's opaque pixels use.
	static void RecordTextureColors(FTexture *pic, BYTE usedcolors[256]);
	// Numbers the used colours 1, 2, ... by luminance; fills ColorRemap (palette index to number),
	// reverse (number to palette index) and the luminosities stretched to 0..1. The result is the
	// number of colours used.
	int SimpleTranslation(BYTE *usedcolors, BYTE *translation, BYTE *identity, double **luminosity);
	// One table per text colour from the luminosities of the colour numbers; identity and palette
	// give the untranslated colour (both may be null).
	void BuildTranslations(const double *luminosity, const BYTE *identity, const TranslationParm *ranges,
		int total_colors, const PalEntry *palette);

	int FirstChar;
	int LastChar;
	int SpaceWidth;
	int Height;
	int DefaultKerning;
	char Cursor;
	TArray<CharData> Glyphs;	// indexed by code - FirstChar
	int UsedColors;
	TArray<FRemapTable> Translations;	// one per text colour
	int TranslationsPalette = -1;		// the palette (PaletteGeneration) they were made for
	BYTE *ColorRemap;			// source pixel value to colour number, or null
	int Lump;
	char *Name;
	FFont *Next;

	friend struct FontTestAccess;
	friend void V_ClearFonts();
};

// A font stored whole in one lump: FON1 (fixed width, 256 codes), FON2 or BMF. Every size, count
// and offset in the lump is checked against the lump; a lump that is no font, or whose data does
// not hold together, raises a recoverable error naming the font.
class FSingleLumpFont : public FFont
{
public:
	FSingleLumpFont(const char *fontname, int lump);
	void LoadTranslations() override;
	// Turns the font into a one-character font of that texture, shown for 'A'.
	void CreateFontFromPic(FTextureID picnum);

protected:
	// The glyphs of a FON1 font are made with its translations, from the lump read again.
	void LoadFON1(int lump, const BYTE *data, size_t size);
	void LoadFON2(int lump, const BYTE *data, size_t size);
	void LoadBMF(int lump, const BYTE *data, size_t size);
	void CheckFON1Chars(int lump, const BYTE *data, size_t size, double *luminosity);
	void FixupPalette(BYTE *identity, double *luminosity, const BYTE *palette, bool rescale, PalEntry *out_palette);

	enum { FONT1, FONT2, BMFFONT };
	int LumpFormat;
	BYTE LumpPalette[768];
	bool StretchLuminance;
};

// A font of one picture, shown for 'a' and 'A'; every other code is empty space of its width.
class FSinglePicFont : public FFont
{
public:
	explicit FSinglePicFont(const char *picname);
	FTexture *GetChar(int code, int *const width) const override;
	int GetCharWidth(int code) const override;

protected:
	FTextureID Picture;
};

// A font of listed textures (FONTDEFS) in which some palette indices keep their colour.
class FSpecialFont : public FFont
{
public:
	FSpecialFont(const char *name, int first, int count, FTexture **lumplist, const bool *keepcolors, int lump);
	void LoadTranslations() override;

protected:
	bool KeepColors[256];
};

// The glyph of a lump font: its pixels are decoded from the lump when first drawn.
class FFontChar2 : public FTexture
{
public:
	FFontChar2(int sourcelump, int sourcepos, int width, int height, int leftofs = 0, int topofs = 0);
	~FFontChar2();
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;
	void SetSourceRemap(const BYTE *sourceremap);

protected:
	void MakeTexture();

	int Lump;		// the font lump
	int Offset;		// where the glyph's data starts in it
	BYTE *Pixels;
	Span **Spans;
	const BYTE *SourceRemap;
};

// The fonts that start-up sets; null before.
extern FFont *SmallFont, *SmallFont2, *BigFont, *ConFont, *IntermissionFont;

// The texture name of glyph number from a name template such as "STCFN%.3d", at most outsize - 1
// characters. The template may hold one integer conversion and "%%"; anything else refuses it
// (false), since templates come from add-ons and are never handed to printf.
bool V_FormatGlyphName(char *out, size_t outsize, const char *nametemplate, int number);

// The letter without its accent for the accented letters of Windows-1252 and Latin-1; every other
// code as it is.
int stripaccent(int code);

// A colour number from the code after a colour escape. ch points just past the escape byte and is
// moved past the code (a bracketed name up to its ']'); -1 for an invalid code.
EColorRange V_ParseFontColor(const BYTE *&color_value, int normalcolor, int boldcolor);
// The number of a colour name, CR_UNTRANSLATED when it is not defined.
EColorRange V_FindFontColor(FName name);
// The flat colour of a colour number; (223, 223, 223) when out of range.
PalEntry V_LogColorFromColorRange(EColorRange range);

// Reads every TEXTCOLO lump into the text colour tables. Too few colours stop the program.
void V_InitFontColors();
// Reads FONTDEFS and sets up the standard fonts.
void V_InitFonts();
// Destroys every font and clears the standard font pointers.
void V_ClearFonts();
// Builds every font's translations again, for a new palette.
void V_RetranslateFonts();
// The font of that name, loading it from a font lump or a texture on first use; null for neither.
FFont *V_GetFont(const char *fontname);

// A font pointer in a savegame: its name.
FArchive &SerializeFFontPtr(FArchive &arc, FFont *&font);

// The colour ranges read from TEXTCOLO: [0] for normal fonts, [1] for console fonts.
extern TArray<TranslationParm> TranslationParms[2];
extern TArray<PalEntry> TranslationColors;

#endif
