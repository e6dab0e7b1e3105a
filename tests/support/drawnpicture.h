// Pictures drawn by the test games: palette indices of the test palette's ramps, pictures made of
// rectangles written as patches or flats, digit glyphs and a colormap that darkens by shade.
#ifndef TESTS_SUPPORT_DRAWNPICTURE_H
#define TESTS_SUPPORT_DRAWNPICTURE_H

#include <stddef.h>
#include <string>
#include <vector>

#include "texturefixture.h"

namespace testsupport
{

// Palette index of shade s (0 dark to 15 bright) of ramp r in the test palette.
inline int Shade(int ramp, int shade)
{
	return ramp * 16 + (shade < 0 ? 0 : shade > 15 ? 15 : shade);
}

enum Ramp
{
	Grey, Brown, Tan, Red, Orange, Yellow, Olive, Green, Teal, Blue, Purple, Pink, Slate, Wood, Sky, Flesh
};

// A picture of palette indices; -1 is transparent.
struct Picture
{
	int width, height;
	std::vector<int> px;

	Picture(int w, int h, int fill = -1) : width(w), height(h), px(size_t(w) * size_t(h), fill) {}

	void Rect(int x1, int y1, int x2, int y2, int color)
	{
		for (int y = y1; y <= y2; ++y)
			for (int x = x1; x <= x2; ++x)
				if (x >= 0 && x < width && y >= 0 && y < height) px[size_t(y) * size_t(width) + size_t(x)] = color;
	}

	// A filled panel with a lighter top edge and a darker bottom one.
	static Picture Panel(int w, int h, int ramp, int shade)
	{
		Picture p(w, h, Shade(ramp, shade));
		p.Rect(0, 0, w - 1, 0, Shade(ramp, shade + 3));
		p.Rect(0, h - 1, w - 1, h - 1, Shade(ramp, shade - 3));
		return p;
	}

	std::string Patch(int left = 0, int top = 0) const
	{
		std::vector<std::vector<Post>> columns(static_cast<size_t>(width));
		for (int x = 0; x < width; ++x)
		{
			int y = 0;
			while (y < height)
			{
				while (y < height && px[size_t(y) * size_t(width) + size_t(x)] < 0) ++y;
				if (y >= height) break;
				Post post;
				post.delta = y;
				while (y < height && px[size_t(y) * size_t(width) + size_t(x)] >= 0 && post.pixels.size() < 128)
				{
					post.pixels += char(px[size_t(y) * size_t(width) + size_t(x)]);
					++y;
				}
				columns[size_t(x)].push_back(post);
			}
		}
		return BuildPatch(width, height, left, top, columns);
	}

	std::string Flat() const
	{
		std::string out;
		for (int v : px) out += char(v < 0 ? 0 : v);
		return out;
	}
};

// Digits from a 3 x 5 pattern, each cell scale x scale pixels.
inline const char *const DigitRows[11][5] = {
	{ "###", "#.#", "#.#", "#.#", "###" }, { ".#.", "##.", ".#.", ".#.", "###" },
	{ "###", "..#", "###", "#..", "###" }, { "###", "..#", "###", "..#", "###" },
	{ "#.#", "#.#", "###", "..#", "..#" }, { "###", "#..", "###", "..#", "###" },
	{ "###", "#..", "###", "#.#", "###" }, { "###", "..#", ".#.", ".#.", ".#." },
	{ "###", "#.#", "###", "#.#", "###" }, { "###", "#.#", "###", "..#", "###" },
	{ "...", "...", "###", "...", "..." },
};

inline Picture Glyph(int which, int scale, int color)
{
	Picture p(3 * scale + 1, 5 * scale);
	for (int r = 0; r < 5; ++r)
		for (int c = 0; c < 3; ++c)
			if (DigitRows[which][r][c] == '#')
				p.Rect(c * scale, r * scale, c * scale + scale - 1, r * scale + scale - 1, color);
	return p;
}

// The colormap: 32 light levels darkening toward black by shade within each ramp, the inverse grey
// of invulnerability and black.
inline std::string Colormap()
{
	std::string out;
	for (int level = 0; level < 32; ++level)
	{
		for (int i = 0; i < 256; ++i)
		{
			out += char(Shade(i / 16, (i % 16) * (32 - level) / 32));
		}
	}
	for (int i = 0; i < 256; ++i) out += char(Shade(Grey, 15 - i % 16));
	out += std::string(256, char(0));
	return out;
}

}

#endif
