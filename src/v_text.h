// Text measuring and word wrapping in a font.
#ifndef __V_TEXT_H__
#define __V_TEXT_H__

#include <stdint.h>

#include "qstring.h"

class FFont;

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
