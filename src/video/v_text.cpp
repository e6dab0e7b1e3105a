// Text drawing, measuring and word wrapping.

#include <limits.h>
#include <stdarg.h>

#include "v_drawtags.h"
#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "basictypes.h"
#include "errorexits.h"
#include "r_translate.h"
#include "textures.h"


// Draws strings on a canvas, measures them and wraps them to a width. DrawText and DrawTextA only
// pack their variable arguments for DrawTextV, which takes cell size, scale and length from the
// tags and then passes the tags on with each glyph. V_BreakLines walks the text once, rewinding at
// each break, and has MakeLine store every finished line with the width StringWidth gives it.
// Measuring and wrapping both skip colour codes, which are one character or a bracketed name after
// the escape byte, so these take no width.
static bool IsBreakSpace(uint8_t c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

//==========================================================================
//
// Drawing
//
//==========================================================================

void DCanvas::DrawChar(FFont *font, int normalcolor, int x, int y, int character, ...)
{
	if (font == nullptr)
	{
		return;
	}
	// An unknown colour number draws the text untranslated instead of reaching the font's colour
	// lookup.
	if (normalcolor >= NumTextColors || normalcolor < 0)
	{
		normalcolor = CR_UNTRANSLATED;
	}
	int dummy;
	FTexture *pic = font->GetChar(character, &dummy);
	if (pic != nullptr)
	{
		va_list tags;
		va_start(tags, character);
		va_list copy;
		va_copy(copy, tags);
		DrawTexture(pic, x, y, DrawTag_Translation, font->GetColorTranslation(normalcolor),
			DrawTag_MoreTags, (void *)&copy);
		va_end(copy);
		va_end(tags);
	}
}

void DCanvas::DrawText(FFont *font, int normalcolor, int x, int y, const char *string, ...)
{
	va_list tags;
	va_start(tags, string);
	DrawTextV(font, normalcolor, x, y, string, tags);
	va_end(tags);
}

void DCanvas::DrawTextA(FFont *font, int normalcolor, int x, int y, const char *string, ...)
{
	va_list tags;
	va_start(tags, string);
	DrawTextV(font, normalcolor, x, y, string, tags);
	va_end(tags);
}

void DCanvas::DrawTextV(FFont *font, int normalcolor, int x, int y, const char *string, va_list taglist)
{
	if (font == nullptr || string == nullptr)
	{
		return;
	}
	if (normalcolor >= NumTextColors || normalcolor < 0)
	{
		normalcolor = CR_UNTRANSLATED;
	}
	// Bold is the colour before the normal one, and colour 0 wraps round to the last: 5 gives 4, 0
	// gives NumTextColors - 1.
	int boldcolor = normalcolor ? normalcolor - 1 : NumTextColors - 1;
	FRemapTable *range = font->GetColorTranslation(normalcolor);
	int height = font->GetHeight() + 1;
	int kerning = font->GetDefaultKerning();
	int scalex = 1, scaley = 1;
	int maxstrlen = INT_MAX;
	int w = 0;

	// The text's own tags and the scale the caller's tags imply, read once.
	for (FTagReader reader(taglist); reader.Tag != DrawTag_End; reader.Next())
	{
		switch (reader.Tag)
		{
		default:
			// Each tag's argument is read by its type, so doubles do not throw the list off.
			if (reader.Tag >= DrawTag_DestWidthF && reader.Tag <= DrawTag_WindowRightF)
				reader.Double();
			else if (reader.Tag == DrawTag_ReservedPointer1 || reader.Tag == DrawTag_ReservedPointer2)
				reader.Pointer();
			else
				reader.Int();
			break;
		case DrawTag_DestWidth:
		case DrawTag_DestHeight:
		case DrawTag_Translation:
			// These three are set below for each glyph, so the caller must not pass them.
			I_FatalError("Bad parameter for DrawText");
		case DrawTag_Clean:
		case DrawTag_Virtual320x200:
			if (reader.Int())
			{
				scalex = scaley = 1;
			}
			break;
		case DrawTag_CleanSize:
			if (reader.Int())
			{
				scalex = CleanXfac;
				scaley = CleanYfac;
			}
			break;
		case DrawTag_CleanSizeReduced:
			if (reader.Int())
			{
				scalex = CleanXfac_1;
				scaley = CleanYfac_1;
			}
			break;
		case DrawTag_VirtualWidth:
			reader.Int();
			scalex = scaley = 1;
			break;
		case DrawTag_TextLength:
			maxstrlen = reader.Int();
			break;
		case DrawTag_CellWidth:
			w = reader.Int();
			break;
		case DrawTag_CellHeight:
			height = reader.Int();
			break;
		}
	}
	// Scaling waits until all tags are read, so a cell height and a scale may come in either
	// order. A font 10 high steps 11 rows, or 33 at a scale of 3.
	height *= scaley;

	const BYTE *ch = (const BYTE *)string;
	int cx = x, cy = y;
	va_list copy;
	va_copy(copy, taglist);
	// The limit counts bytes of the string, escape bytes and line feeds included, not glyphs
	// drawn.
	while ((const char *)ch - string < maxstrlen)
	{
		int c = *ch++;
		if (c == 0)
		{
			break;
		}
		if (c == TEXTCOLOR_ESCAPE)
		{
			EColorRange newcolor = V_ParseFontColor(ch, normalcolor, boldcolor);
			// An undefined colour leaves the current one in force.
			if (newcolor != CR_UNDEFINED)
			{
				range = font->GetColorTranslation(newcolor);
			}
			continue;
		}
		if (c == '\n')
		{
			cx = x;
			cy += height;
			continue;
		}
		int advance;
		FTexture *pic = font->GetChar(c, &advance);
		if (pic != nullptr)
		{
			if (w != 0)
			{
				DrawTexture(pic, cx, cy, DrawTag_Translation, range, DrawTag_DestWidth, w,
					DrawTag_DestHeight, height, DrawTag_MoreTags, (void *)&copy);
			}
			else
			{
				DrawTexture(pic, cx, cy, DrawTag_Translation, range, DrawTag_MoreTags, (void *)&copy);
			}
			if (w != 0)
			{
				advance = w;
			}
		}
		cx += (advance + kerning) * scalex;
	}
	va_end(copy);
}

//==========================================================================
//
// Measuring and wrapping
//
//==========================================================================

int FFont::StringWidth(const uint8_t *str) const
{
	// The result is the widest of the lines. Kerning is added after every character, the last one
	// too: widths 8 and 7 with a kerning of 1 give 17.
	int widest = 0;
	int width = 0;
	while (*str != 0)
	{
		uint8_t c = *str++;
		if (c == TEXTCOLOR_ESCAPE)
		{
			// A lone escape at the end must stop here, or the next step would move past the
			// terminator.
			if (*str == 0)
			{
				break;
			}
			if (*str++ == '[')
			{
				while (*str != 0 && *str != ']')
				{
					++str;
				}
				if (*str != 0)
				{
					++str;
				}
			}
		}
		else if (c == '\n')
		{
			if (width > widest) widest = width;
			width = 0;
		}
		else
		{
			width += GetCharWidth(c) + DefaultKerning;
		}
	}
	// The last line has no line feed to compare it, so that happens here.
	return width > widest ? width : widest;
}

// One line of text from start to end, after the colour code that was in force where it begins.
static void MakeLine(FBrokenLines &line, FFont *font, const uint8_t *start, const uint8_t *end,
	const FString &color)
{
	FString text;
	if (color.IsNotEmpty())
	{
		// V_BreakLines keeps colour codes without their escape byte, so it is put back here.
		text << char(TEXTCOLOR_ESCAPE) << color;
	}
	text.AppendCStrPart((const char *)start, size_t(end - start));
	line.Width = font->StringWidth(text.GetChars());
	line.Text = text;
}

FBrokenLines *V_BreakLines(FFont *font, int maxwidth, const uint8_t *str, bool preservecolor)
{
	FBrokenLines lines[MAX_BROKEN_LINES];
	int count = 0;
	const uint8_t *start = str;		// where the current line begins
	const uint8_t *space = nullptr;	// where the last run of white space in it begins
	bool lastWasSpace = false;
	int width = 0;
	int kerning = font->GetDefaultKerning();
	FString lastcolor, linecolor;	// the code in force now, and where the line began

	const uint8_t *p = str;
	// Text beyond the last permitted line is dropped.
	while (*p != 0 && count < MAX_BROKEN_LINES)
	{
		uint8_t c = *p++;
		if (c == TEXTCOLOR_ESCAPE)
		{
			if (*p != 0)
			{
				const uint8_t *code = p;
				if (*p++ == '[')
				{
					while (*p != 0 && *p != ']')
					{
						++p;
					}
					if (*p != 0)
					{
						++p;
					}
				}
				lastcolor = FString((const char *)code, size_t(p - code));
			}
			continue;
		}

		if (IsBreakSpace(c))
		{
			if (!lastWasSpace)
			{
				space = p - 1;
				lastWasSpace = true;
			}
		}
		else
		{
			lastWasSpace = false;
		}

		int w = font->GetCharWidth(c);
		// The width > 0 test lets a line take its first character even when that alone is too
		// wide; otherwise the loop would never advance.
		if ((width > 0 && width + w > maxwidth) || c == '\n')
		{
			if (space == nullptr)
			{
				// No white space to break at, so the word is split before this character. With
				// 8-pixel glyphs, no kerning and a maxwidth of 20, "abcdef" gives "ab" first.
				space = p - 1;
			}
			// This must come before linecolor changes, as the finished line needs the code it
			// started with.
			MakeLine(lines[count++], font, start, space, linecolor);
			if (c == '\n' && !preservecolor)
			{
				lastcolor = "";
			}
			linecolor = lastcolor;

			// The next line starts after the white space at the break, but after one line feed
			// at most, so empty lines stay.
			start = space;
			// In "a\n\nb" only the first line feed is skipped; the second then ends an empty line.
			// Blanks after a line feed stay as indentation.
			while (*start != 0 && IsBreakSpace(*start) && *start != '\n')
			{
				++start;
			}
			if (*start == '\n')
			{
				++start;
			}
			else
			{
				while (*start != 0 && IsBreakSpace(*start))
				{
					++start;
				}
			}
			// Going back measures the carried-over word again from width 0. With 8-pixel glyphs,
			// no kerning and a maxwidth of 48, "the cat" overflows at the final t, and reading
			// resumes at the c.
			p = start;
			space = nullptr;
			lastWasSpace = false;
			width = 0;
		}
		else
		{
			width += w + kerning;
		}
	}

	if (count < MAX_BROKEN_LINES)
	{
		// The remainder becomes a line only if something other than white space is in it, so a
		// closing line feed adds no empty line.
		for (const uint8_t *s = start; s < p; ++s)
		{
			if (!IsBreakSpace(*s))
			{
				MakeLine(lines[count++], font, start, p, linecolor);
				break;
			}
		}
	}

	// The extra record holds the end mark, so even empty text returns an array that must be freed.
	FBrokenLines *result = new FBrokenLines[count + 1];
	for (int i = 0; i < count; ++i)
	{
		result[i] = lines[i];
	}
	result[count].Width = -1;
	return result;
}

void V_FreeBrokenLines(FBrokenLines *lines)
{
	delete[] lines;
}
