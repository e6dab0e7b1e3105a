// Bitmap fonts.

#include <string.h>
#include <strings.h>

#include "v_font.h"

// Keeps the fonts in a singly linked list and turns character codes into glyphs and advances. A
// font starts outside the list; Link puts it in, FindFont searches by name, and the destructor
// takes it out. GetChar and GetCharWidth both resolve their code through GetCharCode, which tries
// substitutes with the help of stripaccent. The list has no locking.
FFont *FFont::FirstFont;
FFont *SmallFont, *SmallFont2, *BigFont, *ConFont, *IntermissionFont;

// LastChar below FirstChar makes the range empty, so GetCharCode refuses each code until a derived
// font fills in its characters.
FFont::FFont(int lump)
	: FirstChar(0), LastChar(-1), SpaceWidth(0), Height(0), DefaultKerning(0), Cursor('_'),
	  Lump(lump), Name(nullptr), Next(nullptr)
{
}

FFont::~FFont()
{
	// Walking the links themselves lets the head be removed like any other font; one that was
	// never linked is simply not found.
	for (FFont **prev = &FirstFont; *prev != nullptr; prev = &(*prev)->Next)
	{
		if (*prev == this)
		{
			*prev = Next;
			break;
		}
	}
	if (Name != nullptr)
	{
		// The font owns its name, which must come from new[].
		delete[] Name;
	}
}

void FFont::Link()
{
	// Call it once per font: linking the head again would make it its own successor, and walks of
	// the list would not end.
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
	// Handled here because 0xff less 0x20 is 0xdf, the sharp s, and not a capital Y.
	case 0xff: return 'y';
	}
	if (code < 0xc0 || code == 0xd7 || code == 0xf7 || code == 0xdf)
	{
		return code;
	}
	// Upper case 192-222, lower case 224-254: the letter keeps its case.
	int lower = code >= 0xe0 ? 0x20 : 0;
	// For 0xe9, upper is 0xc9, which gives 'E', and adding 0x20 back gives 'e'.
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

int FFont::GetCharCode(int code, bool needpic) const
{
	// A character passed as a signed char arrives negative: -23 becomes 233.
	if (code < 0 && code >= -128)
	{
		code += 256;
	}
	auto usable = [&](int c)
	{
		// The size test protects the array when LastChar promises more glyphs than there are.
		return c >= FirstChar && c <= LastChar && unsigned(c - FirstChar) < Glyphs.Size() &&
			(!needpic || Glyphs[c - FirstChar].Texture != nullptr);
	};
	if (usable(code))
	{
		return code;
	}
	if ((code >= 'a' && code <= 'z') || (code >= 0xe0 && code <= 0xfe && code != 0xf7))
	{
		// The code stays upper-case from here on, so 0xe9 is tried as itself, then as 0xc9, then
		// as 'E'.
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
	// The font holds the code but has no picture for it, so a substitute with one is sought. If
	// there is none, the result is null with the code's own advance.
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

void V_InitFontColors()
{
}

void V_ClearFonts()
{
}
