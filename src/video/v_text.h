// Text measuring and word wrapping in a font.
#ifndef __V_TEXT_H__
#define __V_TEXT_H__

#include <stdint.h>

#include "qstring.h"

class FFont;

// Colour escapes inside text: the escape byte and a colour code.
#define TEXTCOLOR_ESCAPE		'\034'
#define TEXTCOLOR_ESCAPESTR		"\034"

#define TEXTCOLOR_BRICK			"\034A"
#define TEXTCOLOR_TAN			"\034B"
#define TEXTCOLOR_GRAY			"\034C"
#define TEXTCOLOR_GREY			"\034C"
#define TEXTCOLOR_GREEN			"\034D"
#define TEXTCOLOR_BROWN			"\034E"
#define TEXTCOLOR_GOLD			"\034F"
#define TEXTCOLOR_RED			"\034G"
#define TEXTCOLOR_BLUE			"\034H"
#define TEXTCOLOR_ORANGE		"\034I"
#define TEXTCOLOR_WHITE			"\034J"
#define TEXTCOLOR_YELLOW		"\034K"
#define TEXTCOLOR_UNTRANSLATED	"\034L"
#define TEXTCOLOR_BLACK			"\034M"
#define TEXTCOLOR_LIGHTBLUE		"\034N"
#define TEXTCOLOR_CREAM			"\034O"
#define TEXTCOLOR_OLIVE			"\034P"
#define TEXTCOLOR_DARKGREEN		"\034Q"
#define TEXTCOLOR_DARKRED		"\034R"
#define TEXTCOLOR_DARKBROWN		"\034S"
#define TEXTCOLOR_PURPLE		"\034T"
#define TEXTCOLOR_DARKGRAY		"\034U"
#define TEXTCOLOR_CYAN			"\034V"

#define TEXTCOLOR_NORMAL		"\034-"
#define TEXTCOLOR_BOLD			"\034+"
#define TEXTCOLOR_CHAT			"\034*"
#define TEXTCOLOR_TEAMCHAT		"\034!"

// One wrapped line. Text begins with the colour escape in force where the line starts, if any.
struct FBrokenLines
{
	int Width;		// StringWidth of Text; -1 in the record that ends an array
	FString Text;
};

enum { MAX_BROKEN_LINES = 128 };

// Splits text into lines no wider than maxwidth pixels, at white space and line feeds, at most
// MAX_BROKEN_LINES of them. A colour set by an escape carries on into the following lines; a line
// feed ends it unless preservecolor is set. The result ends with a record of width -1 and belongs
// to the caller, who frees it with V_FreeBrokenLines.
FBrokenLines *V_BreakLines(FFont *font, int maxwidth, const uint8_t *str, bool preservecolor = false);
inline FBrokenLines *V_BreakLines(FFont *font, int maxwidth, const char *str, bool preservecolor = false)
{
	return V_BreakLines(font, maxwidth, (const uint8_t *)str, preservecolor);
}
// Nothing for null.
void V_FreeBrokenLines(FBrokenLines *lines);

#endif
