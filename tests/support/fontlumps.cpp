// Font lumps for tests.

#include "fontlumps.h"
#include "tempfile.h"

namespace testsupport
{

// Writes the low 16 bits, low byte first: 300 becomes the bytes 44 and 1.
static void PutWord(std::string &s, int v)
{
	s += char(v & 255);
	s += char((v >> 8) & 255);
}

std::string BuildFon2(int height, int first, const std::vector<GlyphRows> &glyphs,
	const std::vector<int> &palette, int kerning)
{
	std::string s = "FON2";
	PutWord(s, height);
	s += char(first);
	// The last character code: first 65 with three glyphs gives 67. It must fit in one byte.
	s += char(first + int(glyphs.size()) - 1);
	s += char(0);						// widths per character
	s += char(0);						// stretch the luminance
	// The highest colour number, not the count: 12 palette values are four colours, stored as 3.
	s += char(int(palette.size()) / 3 - 1);
	s += char(kerning != 0 ? 1 : 0);
	if (kerning != 0) PutWord(s, kerning & 0xffff);
	for (const GlyphRows &g : glyphs)
	{
		// The first row sets the width, so all rows of a glyph must be equally long.
		PutWord(s, g.empty() ? 0 : int(g[0].size()));
	}
	for (int c : palette) s += char(c);
	for (const GlyphRows &g : glyphs)
	{
		if (g.empty()) continue;
		// Literal runs of at most 128 pixels.
		std::string pixels;
		for (const std::string &row : g)
			for (char c : row) pixels += char(c - '0');
		for (size_t i = 0; i < pixels.size(); i += 128)
		{
			size_t n = pixels.size() - i < 128 ? pixels.size() - i : 128;
			// The length is stored less one: 200 pixels become 127 with 128 pixels, then 71 with
			// 72.
			s += char(n - 1);
			s += pixels.substr(i, n);
		}
	}
	return s;
}

}
