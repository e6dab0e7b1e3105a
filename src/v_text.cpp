// Text measuring and word wrapping.

#include "v_text.h"
#include "v_font.h"

enum { TEXT_ESCAPE = 0x1C };

static bool IsBreakSpace(uint8_t c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int FFont::StringWidth(const uint8_t *str) const
{
	int widest = 0;
	int width = 0;
	while (*str != 0)
	{
		uint8_t c = *str++;
		if (c == TEXT_ESCAPE)
		{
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
	return width > widest ? width : widest;
}

// One line of text from start to end, after the colour code that was in force where it begins.
static void MakeLine(FBrokenLines &line, FFont *font, const uint8_t *start, const uint8_t *end,
	const FString &color)
{
	FString text;
	if (color.IsNotEmpty())
	{
		text << char(TEXT_ESCAPE) << color;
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
	while (*p != 0 && count < MAX_BROKEN_LINES)
	{
		uint8_t c = *p++;
		if (c == TEXT_ESCAPE)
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
		if ((width > 0 && width + w > maxwidth) || c == '\n')
		{
			if (space == nullptr)
			{
				space = p - 1;
			}
			MakeLine(lines[count++], font, start, space, linecolor);
			if (c == '\n' && !preservecolor)
			{
				lastcolor = "";
			}
			linecolor = lastcolor;

			// The next line starts after the white space at the break, but after one line feed
			// at most, so empty lines stay.
			start = space;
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
		for (const uint8_t *s = start; s < p; ++s)
		{
			if (!IsBreakSpace(*s))
			{
				MakeLine(lines[count++], font, start, p, linecolor);
				break;
			}
		}
	}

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
