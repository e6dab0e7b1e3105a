// The third test game, drawn and built here.
#include "sorvugame.h"

#include "drawnpicture.h"
#include "testgame.h"
#include "texturefixture.h"
#include "wadbuilder.h"

namespace testsupport
{

namespace
{

void AddStatusBar(WadBuilder &wad)
{
	wad.Add("H2BAR", Picture::Panel(320, 28, Slate, 6).Patch());
	Picture stat = Picture::Panel(242, 32, Brown, 6);
	// One-pixel dividers in rows 1 to 30 leave the panel's top and bottom rows whole; 241 is the
	// last of its 242 columns.
	for (int x : { 0, 40, 56, 85, 136, 178, 212, 241 }) stat.Rect(x, 1, x, 30, Shade(Brown, 2));
	wad.Add("STATBAR", stat.Patch());
	Picture inv = Picture::Panel(242, 32, Brown, 5);
	// Dividers at 16, 47 and so on up to 233 bound seven slots with a pitch of 31, the width of
	// the item boxes below.
	for (int x = 16; x < 242; x += 31) inv.Rect(x, 1, x, 30, Shade(Brown, 2));
	wad.Add("INVBAR", inv.Patch());
	wad.Add("LFEDGE", Picture::Panel(43, 7, Wood, 6).Patch());
	wad.Add("RTEDGE", Picture::Panel(43, 7, Wood, 6).Patch());
	Picture chain(242, 7);
	for (int x = 0; x < 242; x += 8)
	{
		chain.Rect(x, 1, x + 5, 5, Shade(Grey, 9));
		// Each link is a 6 x 5 block whose inner 4 x 3 is overdrawn with -1, which is no palette
		// index, so only the rim stays grey.
		chain.Rect(x + 1, 2, x + 4, 4, -1);
	}
	wad.Add("CHAIN", chain.Patch());
	Picture gem(16, 7);
	gem.Rect(2, 0, 13, 6, Shade(Red, 12));
	gem.Rect(5, 2, 10, 4, Shade(Red, 15));
	wad.Add("LIFEGMF2", gem.Patch());
	// The mana gauges, full and dimmed.
	wad.Add("MANAVL1", Picture::Panel(3, 22, Blue, 12).Patch());
	wad.Add("MANAVL1D", Picture::Panel(3, 22, Blue, 4).Patch());
	wad.Add("MANAVL2", Picture::Panel(3, 22, Green, 12).Patch());
	wad.Add("MANAVL2D", Picture::Panel(3, 22, Green, 4).Patch());
	for (int d = 0; d < 10; ++d)
	{
		std::string n(1, char('0' + d));
		wad.Add("IN" + n, Glyph(d, 2, Shade(Yellow, 14)).Patch());
		wad.Add("SMALLIN" + n, Glyph(d, 1, Shade(Grey, 15)).Patch());
	}
	wad.Add("NEGNUM", Glyph(10, 2, Shade(Yellow, 14)).Patch());
	for (const char *name : { "ARTIBOX", "SELECTBO", "INVCURS" })
	{
		wad.Add(name, Picture::Panel(31, 30, Yellow, 10).Patch());
	}
}

}

std::string BuildSorvuGame(const std::set<std::string> &frames,
	const std::vector<std::pair<std::string, MapBuilder>> &maps)
{
	WadBuilder wad;
	std::string palette = TestGamePalette();
	std::string playpal;
	// All 28 palettes are the same, so switching between them does not change a colour.
	for (int i = 0; i < 28; ++i) playpal += palette;
	wad.Add("PLAYPAL", playpal);
	wad.Add("COLORMAP", Colormap());
	Picture title(320, 200, Shade(Sky, 4));
	title.Rect(40, 60, 279, 139, Shade(Wood, 8));
	wad.Add("TITLE", title.Patch());
	AddStatusBar(wad);

	// Walls of two stones in courses, and the two sky layers.
	WallPictures walls = StoneWalls();
	for (int s = 0; s < 2; ++s)
	{
		// The layers differ in shade so they can be told apart: SKY2 uses 10 and 6, SKY3 uses 7
		// and 3.
		walls.push_back({ s == 0 ? "SKY2" : "SKY3", SkyOverLand(Shade(Sky, 10 - 3 * s), Shade(Sky, 6 - 3 * s)) });
	}
	AddWallTextures(wad, walls);

	for (const auto &map : maps)
	{
		// A map is its label followed by its lumps in sequence, so nothing else may be added
		// between them.
		for (const ArchiveEntry &lump : map.second.Lumps(map.first)) wad.Add(lump.name, lump.data);
	}

	AddWallPatches(wad, walls);

	// Flats are found by lying between these markers, as sprites are between S_START and S_END, so
	// new ones belong inside the pair.
	wad.Marker("F_START");
	wad.Add("FLOOR0", TiledFloor(Olive));
	wad.Add("CEIL0", Picture(64, 64, Shade(Grey, 7)).Flat());
	wad.Add("F_SKY", Picture(64, 64, Shade(Sky, 10)).Flat());
	wad.Add("F_022", Picture(64, 64, Shade(Purple, 4)).Flat());
	wad.Marker("F_END");

	// One picture serves every frame name; the set holds each name once, so no sprite lump is
	// doubled.
	std::string dot = SpriteDot();
	wad.Marker("S_START");
	for (const std::string &f : frames) wad.Add(f, dot);
	wad.Marker("S_END");
	return wad.Build(true);
}

}
