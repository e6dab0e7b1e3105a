// Pictures drawn by the test games: palette indices of the test palette's ramps, pictures made of
// rectangles written as patches or flats, digit glyphs and a colormap that darkens by shade.
#ifndef TESTS_SUPPORT_DRAWNPICTURE_H
#define TESTS_SUPPORT_DRAWNPICTURE_H

#include <stddef.h>
#include <string>
#include <utility>
#include <vector>

#include "texturefixture.h"
#include "wadbuilder.h"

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

// The walls of the generated games' rooms: pictures by patch name, each a texture of its own.
typedef std::vector<std::pair<std::string, Picture>> WallPictures;

// Two stones laid in courses, "STONE1" and "STONE2".
inline WallPictures StoneWalls()
{
	WallPictures walls;
	for (int w = 0; w < 2; ++w)
	{
		Picture stone(64, 128, Shade(w == 0 ? Slate : Tan, 9));
		for (int y = 15; y < 128; y += 16) stone.Rect(0, y, 63, y, Shade(Grey, 4));
		walls.push_back({ w == 0 ? "STONE1" : "STONE2", stone });
	}
	return walls;
}

// A sky of the given brightness over a band of land along its foot.
inline Picture SkyOverLand(int sky, int land)
{
	Picture picture(256, 128, sky);
	picture.Rect(0, 96, 255, 127, land);
	return picture;
}

// PNAMES and TEXTURE1 with one texture of each wall's single patch.
inline void AddWallTextures(WadBuilder &wad, const WallPictures &walls)
{
	std::vector<std::string> pnames;
	std::vector<TextureRecord> records;
	for (size_t i = 0; i < walls.size(); ++i)
	{
		pnames.push_back(walls[i].first);
		records.push_back({ walls[i].first, walls[i].second.width, walls[i].second.height, { { 0, 0, int(i) } } });
	}
	wad.Add("PNAMES", BuildPNames(pnames));
	wad.Add("TEXTURE1", BuildTextureLump(records));
}

// The walls' patches between their markers.
inline void AddWallPatches(WadBuilder &wad, const WallPictures &walls)
{
	wad.Marker("P_START");
	for (const auto &w : walls) wad.Add(w.first, w.second.Patch());
	wad.Marker("P_END");
}

// A floor of one ramp with a darker edge on two sides, so the tiles show.
inline std::string TiledFloor(int ramp)
{
	Picture floor(64, 64, Shade(ramp, 8));
	floor.Rect(0, 0, 63, 0, Shade(ramp, 4));
	floor.Rect(0, 0, 0, 63, Shade(ramp, 4));
	return floor.Flat();
}

// The picture every sprite frame of a generated game shows: a green 4 by 4 dot.
inline std::string SpriteDot()
{
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(Shade(Green, 12))) } });
	return BuildPatch(4, 4, 2, 3, columns);
}

}

#endif
