// The second test game, drawn and built here.
#include "umbranegame.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include "drawnpicture.h"
#include "testgame.h"
#include "texturefixture.h"
#include "wadbuilder.h"

namespace testsupport
{

namespace
{

// Adds the status bar's graphics in the sizes listed here. Rect takes inclusive corners: on the
// 320 x 42 back panel, (0, 32) to (319, 41) darkens the bottom ten rows over the full width.
void AddStatusBar(WadBuilder &wad)
{
	Picture back = Picture::Panel(320, 42, Slate, 6);
	back.Rect(0, 32, 319, 41, Shade(Slate, 3));
	wad.Add("BARBACK", back.Patch());
	wad.Add("LTFCTOP", Picture::Panel(10, 10, Wood, 8).Patch());
	wad.Add("RTFCTOP", Picture::Panel(30, 10, Wood, 8).Patch());
	Picture stat = Picture::Panel(242, 32, Brown, 6);
	for (int x : { 0, 40, 85, 105, 136, 178, 212, 241 }) stat.Rect(x, 1, x, 30, Shade(Brown, 2));
	wad.Add("STATBAR", stat.Patch());
	Picture inv = Picture::Panel(242, 32, Brown, 5);
	// Dividers stand 31 pixels apart, the width of ARTIBOX and SELECTBO below: at 16, 47, 78 and
	// so on to 233, eight in all.
	for (int x = 16; x < 242; x += 31) inv.Rect(x, 1, x, 30, Shade(Brown, 2));
	wad.Add("INVBAR", inv.Patch());
	wad.Add("LTFACE", Picture::Panel(34, 10, Wood, 6).Patch());
	wad.Add("RTFACE", Picture::Panel(44, 10, Wood, 6).Patch());
	Picture chain(256, 8);
	// One link every 8 pixels: a block 6 columns wide, then a 4 x 2 hole set back to -1, which
	// leaves a one-pixel ring and a gap of two columns before the next link.
	for (int x = 0; x < 256; x += 8)
	{
		chain.Rect(x, 2, x + 5, 5, Shade(Grey, 9));
		chain.Rect(x + 1, 3, x + 4, 4, -1);
	}
	wad.Add("CHAIN", chain.Patch());
	Picture gem(16, 8, -1);
	gem.Rect(2, 0, 13, 7, Shade(Red, 12));
	gem.Rect(5, 2, 10, 5, Shade(Red, 15));
	wad.Add("LIFEGEM2", gem.Patch());
	for (int d = 0; d < 10; ++d)
	{
		std::string n(1, char('0' + d));
		wad.Add("IN" + n, Glyph(d, 2, Shade(Yellow, 14)).Patch());
		wad.Add("SMALLIN" + n, Glyph(d, 1, Shade(Grey, 15)).Patch());
	}
	// Glyph 10 follows the digits 0 to 9 and serves as the minus sign.
	wad.Add("NEGNUM", Glyph(10, 2, Shade(Yellow, 14)).Patch());
	struct Icon
	{
		const char *name;
		int w, h, ramp;
	};
	static const Icon icons[] = {
		{ "INAMGLD", 10, 6, Yellow }, { "INAMBOW", 10, 6, Green }, { "INAMLOB", 10, 6, Grey }, { "INAMBST", 10, 6, Teal },
		{ "INAMRAM", 10, 6, Red }, { "INAMPNX", 10, 6, Orange }, { "YKEYICON", 10, 6, Yellow }, { "GKEYICON", 10, 6, Green },
		{ "BKEYICON", 10, 6, Blue }, { "ARTIBOX", 31, 30, Brown }, { "SELECTBO", 31, 30, Yellow }, { "INVCURS", 31, 30, Yellow },
		{ "INVGEML1", 5, 10, Red }, { "INVGEML2", 5, 10, Blue }, { "INVGEMR1", 5, 10, Red }, { "INVGEMR2", 5, 10, Blue },
		{ "USEARTIA", 24, 24, Yellow }, { "USEARTIB", 24, 24, Yellow }, { "USEARTIC", 24, 24, Yellow },
		{ "USEARTID", 24, 24, Yellow }, { "USEARTIE", 24, 24, Yellow }, { "ARTIPTN2", 20, 24, Red },
		{ "ARTIEGGC", 20, 24, Grey }, { "ARTIFBMB", 20, 24, Orange }, { "ARTIINVS", 20, 24, Teal },
		{ "ARTIINVU", 20, 24, Yellow }, { "ARTIPWBK", 20, 24, Brown }, { "ARTISOAR", 20, 24, Blue },
		{ "ARTISPHL", 20, 24, Pink }, { "ARTITRCH", 20, 24, Orange },
	};
	for (const Icon &icon : icons)
	{
		wad.Add(icon.name, Picture::Panel(icon.w, icon.h, icon.ramp, 10).Patch());
	}
}

}

// Reads the definitions as plain text, line by line, without parsing them. A folder is searched
// one level deep, whatever its files are called, and a file that cannot be read adds no frames.
std::set<std::string> SpriteFramesIn(const std::string &path)
{
	std::set<std::string> frames;
	std::regex stateLine("^\\s+([A-Z0-9_]{4})\\s+([A-Z\\[\\]\\\\]+)\\s+-?[0-9]+");
	std::vector<std::filesystem::path> files;
	if (std::filesystem::is_directory(path))
	{
		for (const auto &file : std::filesystem::directory_iterator(path)) files.push_back(file.path());
	}
	else
	{
		files.push_back(path);
	}
	for (const auto &file : files)
	{
		std::ifstream in(file);
		std::string line;
		std::smatch m;
		while (std::getline(in, line))
		{
			if (!std::regex_search(line, m, stateLine) || m[1] == "TNT1") continue;
			// Each letter is a frame of its own, stored with rotation 0 so that one picture serves
			// every angle: "PLAY AB 4" gives PLAYA0 and PLAYB0. The set drops repeats.
			for (char f : std::string(m[2])) frames.insert(std::string(m[1]) + f + "0");
		}
	}
	return frames;
}

// Assembles the lumps in the order they are added, which matters for the map lumps and for
// whatever stands between markers.
std::string BuildUmbraneGame(const std::set<std::string> &frames,
	const std::vector<std::pair<std::string, MapBuilder>> &maps)
{
	WadBuilder wad;
	std::string palette = TestGamePalette();
	std::string playpal;
	// PLAYPAL holds 14 palettes; here all are the same one, so switching palettes changes no
	// colours.
	for (int i = 0; i < 14; ++i) playpal += palette;
	wad.Add("PLAYPAL", playpal);
	wad.Add("COLORMAP", Colormap());
	Picture title(320, 200, Shade(Sky, 4));
	title.Rect(40, 60, 279, 139, Shade(Purple, 8));
	wad.Add("TITLE", title.Patch());
	Picture advisor(160, 40, Shade(Grey, 2));
	advisor.Rect(4, 4, 155, 35, Shade(Yellow, 10));
	wad.Add("ADVISOR", advisor.Patch());
	AddStatusBar(wad);

	// Walls of two greys in courses, and the sky.
	WallPictures walls = StoneWalls();
	// The sky must join the list before either wall call, because the texture definitions here and
	// the patches added after the maps are both made from it.
	walls.push_back({ "SKY1", SkyOverLand(Shade(Sky, 10), Shade(Sky, 6)) });
	AddWallTextures(wad, walls);

	for (const auto &map : maps)
	{
		// A map's lumps are recognised by their place after its label, so they go in as one
		// unbroken run.
		for (const ArchiveEntry &lump : map.second.Lumps(map.first)) wad.Add(lump.name, lump.data);
	}

	AddWallPatches(wad, walls);

	// Flats are found by lying between F_START and F_END, as sprites are between S_START and
	// S_END, so a new one has to be added inside its pair.
	wad.Marker("F_START");
	wad.Add("FLOOR0", TiledFloor(Brown));
	wad.Add("CEIL0", Picture(64, 64, Shade(Grey, 7)).Flat());
	wad.Add("F_SKY1", Picture(64, 64, Shade(Sky, 10)).Flat());
	wad.Add("FLAT513", Picture(64, 64, Shade(Purple, 4)).Flat());
	wad.Add("FLOOR25", Picture(64, 64, Shade(Blue, 5)).Flat());
	wad.Marker("F_END");

	std::string dot = SpriteDot();
	wad.Marker("S_START");
	// All frames share the same picture bytes; only the lump names differ.
	for (const std::string &f : frames) wad.Add(f, dot);
	wad.Marker("S_END");
	return wad.Build(true);
}

}
