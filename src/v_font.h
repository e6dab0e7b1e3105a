// Bitmap fonts: a run of character codes, each with a glyph texture and an advance. This is the
// base that every kind of font derives from; a derived font fills in its characters and links
// itself into the list of fonts.
#ifndef __V_FONT_H__
#define __V_FONT_H__

#include <stdint.h>

#include "tarray.h"

class FTexture;

class FFont
{
public:
	// The base of a derived font: no characters, no name, not in the list.
	explicit FFont(int lump);
	virtual ~FFont();

	FFont(const FFont &) = delete;
	FFont &operator=(const FFont &) = delete;

	// The glyph of a code, or null; *width receives its advance (SpaceWidth for a code the font
	// lacks). A lower-case letter or an accented letter without a glyph falls back to its
	// upper-case or unaccented form.
	virtual FTexture *GetChar(int code, int *const width) const;
	// The advance of a code.
	virtual int GetCharWidth(int code) const;

	int GetHeight() const { return Height; }
	int GetSpaceWidth() const { return SpaceWidth; }
	int GetDefaultKerning() const { return DefaultKerning; }
	char GetCursor() const { return Cursor; }
	void SetCursor(char c) { Cursor = c; }
	const char *GetName() const { return Name; }

	// The width in pixels of the widest line of the text; colour escapes take no room.
	int StringWidth(const uint8_t *str) const;
	int StringWidth(const char *str) const { return StringWidth((const uint8_t *)str); }

	// The font of the list with that name, ignoring case; null for none or a null name.
	static FFont *FindFont(const char *name);

	static FFont *FirstFont;

protected:
	struct CharData
	{
		FTexture *Texture;	// null: no glyph
		int Advance;
	};

	// The code to use for code: itself, its upper-case form or its unaccented form, the first
	// that the font holds (and that has a glyph, when needpic is set); -1 for none.
	int GetCharCode(int code, bool needpic) const;
	// Puts the font at the head of the list of fonts; the destructor takes it out.
	void Link();

	int FirstChar;
	int LastChar;
	int SpaceWidth;
	int Height;
	int DefaultKerning;
	char Cursor;
	TArray<CharData> Glyphs;	// indexed by code - FirstChar
	int Lump;
	char *Name;
	FFont *Next;
};

// The fonts that start-up sets; null before.
extern FFont *SmallFont, *SmallFont2, *BigFont, *ConFont, *IntermissionFont;

// The letter without its accent for the accented letters of Windows-1252 and Latin-1; every other
// code as it is.
int stripaccent(int code);


// Builds the text colours from the loaded data.
void V_InitFontColors();
// Deletes every font.
void V_ClearFonts();

#endif
