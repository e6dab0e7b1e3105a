// The fourth test game, drawn and built here.
#include "kestelgame.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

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
	Picture back = Picture::Panel(320, 32, Slate, 6);
	for (int x : { 40, 260 }) back.Rect(x, 1, x, 30, Shade(Slate, 2));
	wad.Add("INVBACK", back.Patch());
	wad.Add("INVTOP", Picture::Panel(320, 8, Wood, 7).Patch());
	// The pop-up screens: their frames and the darker backs drawn under them.
	for (const char *name : { "INVPOP", "INVPOP2" })
	{
		Picture pop(320, 104, -1);
		pop.Rect(0, 0, 319, 3, Shade(Brown, 10));
		pop.Rect(0, 100, 319, 103, Shade(Brown, 10));
		wad.Add(name, pop.Patch());
	}
	for (const char *name : { "INVPBAK", "INVPBAK2" }) wad.Add(name, Picture::Panel(320, 104, Brown, 3).Patch());
	for (int d = 0; d < 10; ++d)
	{
		std::string n(1, char('0' + d));
		wad.Add("INVFONG" + n, Glyph(d, 2, Shade(Green, 14)).Patch());
		wad.Add("INVFONY" + n, Glyph(d, 1, Shade(Yellow, 14)).Patch());
	}
	wad.Add("INVFONG%", Glyph(10, 2, Shade(Green, 14)).Patch());
	wad.Add("INVFONY%", Glyph(10, 1, Shade(Yellow, 14)).Patch());
	struct Icon
	{
		const char *name;
		int w, h, ramp;
	};
	static const Icon icons[] = {
		{ "INVCURS", 35, 28, Yellow }, { "CURSOR01", 35, 28, Yellow }, { "I_COMM", 20, 20, Teal },
		{ "I_MDKT", 20, 20, Red }, { "I_ARM1", 20, 20, Blue }, { "I_ARM2", 20, 20, Green },
	};
	for (const Icon &icon : icons)
	{
		wad.Add(icon.name, Picture::Panel(icon.w, icon.h, icon.ramp, 10).Patch());
	}
}

// A small font of solid blocks, so that the dialogue's text and menus show where they are drawn.
void AddSmallFont(WadBuilder &wad)
{
	for (int c = 33; c < 96; ++c)
	{
		Picture glyph(5, 7, Shade(Grey, 15));
		glyph.Rect(0, 6, 4, 6, -1);
		char name[9];
		snprintf(name, sizeof(name), "STCFN%03d", c);
		wad.Add(name, glyph.Patch());
	}
}

// The sprites whose names the program changes when it loads the fourth game's data, so that they
// do not clash with the first game's (the data's name, the name the definitions use). The test
// game holds such frames under the data's own names, as the real data does.
const char *const SpriteRenames[][2] = {
	{ "MISL", "SMIS" }, { "ARM1", "ARM3" }, { "ARM2", "ARM4" }, { "PMAP", "SMAP" }, { "TLMP", "TECH" },
	{ "TRE1", "TRET" }, { "BAR1", "BARC" }, { "SHT2", "MPUF" }, { "BARL", "BBAR" }, { "TRCH", "TRHL" },
	{ "SHRD", "SHAR" }, { "BLST", "MAUL" }, { "LOGG", "LOGW" }, { "VASE", "VAZE" }, { "CNDL", "KNDL" },
	{ "POT1", "MPOT" }, { "SPID", "STLK" },
};

std::string DataSpriteName(const std::string &frame)
{
	for (const auto &rename : SpriteRenames)
	{
		if (frame.compare(0, 4, rename[1]) == 0) return rename[0] + frame.substr(4);
	}
	return frame;
}

// Little-endian records of fixed size; a text longer than its field is cut to it.
struct Record
{
	std::string bytes;
	explicit Record(size_t size) : bytes(size, '\0') {}
	void Int(size_t ofs, int32_t v)
	{
		for (size_t i = 0; i < 4; ++i) bytes[ofs + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
	}
	void Str(size_t ofs, size_t field, const std::string &s)
	{
		bytes.replace(ofs, std::min(field, s.size()), s, 0, std::min(field, s.size()));
	}
};

}

std::string KestelDialoguePage(const KestelPage &page)
{
	Record r(1516);
	r.Int(0, page.speaker);
	r.Int(4, page.drop);
	for (size_t i = 0; i < page.checks.size() && i < 3; ++i) r.Int(8 + 4 * i, page.checks[i]);
	r.Int(20, page.jump);
	r.Str(24, 16, page.name);
	r.Str(40, 8, page.voice);
	r.Str(48, 8, page.backdrop);
	r.Str(56, 319, page.text);
	for (size_t i = 0; i < page.replies.size() && i < 5; ++i)
	{
		const KestelReply &q = page.replies[i];
		size_t o = 376 + 228 * i;
		r.Int(o, q.give);
		for (size_t j = 0; j < q.costs.size() && j < 3; ++j)
		{
			r.Int(o + 4 + 4 * j, q.costs[j].first);
			r.Int(o + 16 + 4 * j, q.costs[j].second);
		}
		r.Str(o + 28, 31, q.text);
		r.Str(o + 60, 79, q.yes);
		r.Int(o + 140, q.next);
		r.Int(o + 144, q.log);
		r.Str(o + 148, 79, q.no);
	}
	return r.bytes;
}

std::string BuildKestelVoices(const std::vector<std::string> &names)
{
	// A digitized sound: format 3, 11025 Hz, the sample count with 16 pad bytes at each end.
	const uint32_t samples = 1102;
	std::string sound;
	auto put = [&](uint32_t v, int bytes) {
		for (int i = 0; i < bytes; ++i) sound += char((v >> (8 * i)) & 0xFF);
	};
	put(3, 2);
	put(11025, 2);
	put(samples + 32, 4);
	sound += std::string(16, char(0x80));
	for (uint32_t i = 0; i < samples; ++i) sound += char((i / 25) % 2 != 0 ? 0xA0 : 0x60);
	sound += std::string(16, char(0x80));
	WadBuilder wad;
	wad.Marker("V_START");
	for (const std::string &name : names) wad.Add(name, sound);
	wad.Marker("V_END");
	return wad.Build();
}

std::string BuildKestelGame(const std::set<std::string> &frames,
	const std::vector<std::pair<std::string, MapBuilder>> &maps, const std::vector<ArchiveEntry> &more)
{
	WadBuilder wad;
	std::string palette = TestGamePalette();
	std::string playpal;
	for (int i = 0; i < 14; ++i) playpal += palette;
	wad.Add("PLAYPAL", playpal);
	wad.Add("COLORMAP", Colormap());
	Picture title(320, 200, Shade(Sky, 4));
	title.Rect(40, 60, 279, 139, Shade(Tan, 8));
	wad.Add("TITLEPIC", title.Patch());
	Picture logo(320, 200, Shade(Grey, 1));
	logo.Rect(100, 80, 219, 119, Shade(Red, 10));
	wad.Add("RGELOGO", logo.Patch());
	wad.Add("ENDSTRF", std::string("The end of the test game.\n"));
	AddStatusBar(wad);
	AddSmallFont(wad);

	// Walls of two stones in courses, and the two mountain skies.
	WallPictures walls = StoneWalls();
	for (int s = 0; s < 2; ++s)
	{
		walls.push_back({ s == 0 ? "SKYMNT01" : "SKYMNT02", SkyOverLand(Shade(Sky, 10 - 3 * s), Shade(Olive, 6 - 2 * s)) });
	}
	AddWallTextures(wad, walls);

	// The maps the game's identification asks for, as plain rooms where the test gives none.
	std::vector<std::pair<std::string, MapBuilder>> all = maps;
	for (const char *label : { "MAP01", "MAP29" })
	{
		bool given = false;
		for (const auto &map : maps) given |= map.first == label;
		if (!given)
		{
			MapBuilder room;
			room.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
			MapThing start;
			start.x = 128;
			start.y = 128;
			room.Thing(start);
			all.push_back({ label, room });
		}
	}
	for (const auto &map : all)
	{
		for (const ArchiveEntry &lump : map.second.Lumps(map.first)) wad.Add(lump.name, lump.data);
	}
	for (const ArchiveEntry &lump : more) wad.Add(lump.name, lump.data);

	AddWallPatches(wad, walls);

	wad.Marker("F_START");
	wad.Add("FLOOR0", TiledFloor(Brown));
	wad.Add("CEIL0", Picture(64, 64, Shade(Grey, 7)).Flat());
	wad.Add("F_SKY001", Picture(64, 64, Shade(Sky, 10)).Flat());
	wad.Add("F_PAVE01", Picture(64, 64, Shade(Slate, 5)).Flat());
	wad.Marker("F_END");

	std::string dot = SpriteDot();
	wad.Marker("S_START");
	for (const std::string &f : frames) wad.Add(DataSpriteName(f), dot);
	wad.Marker("S_END");
	return wad.Build(true);
}

}
