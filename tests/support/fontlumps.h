// Font lumps for tests, built from a picture of each glyph, and the engine's own text lumps.
#ifndef TESTS_SUPPORT_FONTLUMPS_H
#define TESTS_SUPPORT_FONTLUMPS_H

#include <string>
#include <vector>

#include "canvas2d.h"
#include "v_font.h"
#include "tempfile.h"
#include "wadbuilder.h"

namespace testsupport
{

// One glyph: rows of digits '0' to '9', each a colour number of the font (0 transparent). An
// empty list is a character of width 0.
typedef std::vector<std::string> GlyphRows;

// A FON2 lump of the glyphs for codes first, first + 1, ...; all glyphs are height rows high.
// palette gives red, green, blue for colours 0 to n.
std::string BuildFon2(int height, int first, const std::vector<GlyphRows> &glyphs,
	const std::vector<int> &palette, int kerning = 0);

// A file of the engine's resource folder (resources/), such as "textcolo.txt". Inline, since only
// test programs know where the source tree is.
#ifdef TARVEL_TEST_DATA
inline std::string EngineResource(const std::string &name)
{
	return ReadWholeFile(std::string(TARVEL_TEST_DATA) + "/../../resources/" + name);
}

// Loads the engine's text colours and colour names, then the lumps given, as the lump directory
// (written into dir), and reads the text colours unless told not to.
inline void LoadFontTestWad(TempDir &dir, const std::vector<ArchiveEntry> &lumps, bool readcolors = true)
{
	std::vector<ArchiveEntry> all = { { "TEXTCOLO", EngineResource("textcolo.txt") },
		{ "X11R6RGB", EngineResource("x11r6rgb.txt") } };
	all.insert(all.end(), lumps.begin(), lumps.end());
	LoadTestWad(dir, all);
	if (readcolors)
	{
		::V_InitFontColors();
	}
}
#endif

}

#endif
