// What a player chooses takes effect in the program: the skill picks the monsters that spawn, the
// menus show where the selection is and save from the keyboard, the status bar shows the keys
// held, and the second release's help screen is its own picture. Each is measured on the program's
// output or its screenshots, run on the test game.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/mapbuilder.h"
#include "support/pngfile.h"
#include "support/programrun.h"
#include "support/tempfile.h"
#include "support/testgame.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// Writes bytes into the home folder and returns the path.
std::string WriteFile(const TempDir &home, const std::string &name, const std::string &bytes)
{
	std::string path = home.Join(name);
	std::ofstream out(path, std::ios::binary);
	out.write(bytes.data(), std::streamsize(bytes.size()));
	return path;
}

// How many pixels differ between two screenshots of one size inside the rectangle [x1, x2) by
// [y1, y2), and how many outside it.
struct Difference
{
	size_t inside = 0, outside = 0;
};

Difference Compare(const PalettedPNG &a, const PalettedPNG &b, int x1, int y1, int x2, int y2)
{
	Difference d;
	EXPECT_EQ(a.width, b.width);
	EXPECT_EQ(a.height, b.height);
	if (a.width != b.width || a.height != b.height) return d;
	for (size_t i = 0; i < a.pixels.size(); ++i)
	{
		if (a.pixels[i] == b.pixels[i]) continue;
		int x = int(i % size_t(a.width)), y = int(i / size_t(a.width));
		(x >= x1 && x < x2 && y >= y1 && y < y2 ? d.inside : d.outside)++;
	}
	return d;
}

// Runs the program with the commands and returns the screenshots it took, by name.
std::vector<PalettedPNG> Shots(const TempDir &home, const std::vector<std::string> &args, const std::vector<std::string> &names)
{
	RunResult r = RunProgram(args, home);
	EXPECT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	std::vector<PalettedPNG> shots;
	for (const std::string &name : names)
	{
		shots.push_back(ReadPalettedPNG(home.Join(name + ".png")));
		EXPECT_TRUE(shots.back().ok) << name << "\n" << r.all();
	}
	return shots;
}

}

// A map of an add-on holds monsters for the easy, the medium and the hard skills (2, 3 and 4 of
// them); the skill given on the command line decides which spawn, and a skill the game does not
// have is named and replaced by the nearest one.
TEST(PlayerChoices, TheCommandLinesSkillDecidesWhichMonstersSpawn)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 1024 }, { 1024, 1024 }, { 1024, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 64;
	start.y = 64;
	map.Thing(start);
	const int perSkill[3] = { 2, 3, 4 };
	for (int skill = 0; skill < 3; ++skill)
	{
		for (int i = 0; i < perSkill[skill]; ++i)
		{
			MapThing monster;
			monster.type = 20001;
			monster.x = 256 + i * 128;
			monster.y = 256 + skill * 192;
			monster.flags = 1 << skill;
			map.Thing(monster);
		}
	}
	WadBuilder wad;
	wad.Add("MAPINFO", "map E1M6 \"Skills\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M6")) wad.Add(lump.name, lump.data);
	TempDir home;
	std::string addon = WriteFile(home, "skills.wad", wad.Build());

	struct Case { const char *skill; const char *killed; const char *message; };
	const Case cases[] = {
		{ "1", "2 Monsters Killed", nullptr },
		{ "3", "3 Monsters Killed", nullptr },
		{ "4", "4 Monsters Killed", nullptr },
		{ "5", "4 Monsters Killed", nullptr },
		{ "0", "2 Monsters Killed", "Skill 0 does not exist: this game's skills are 1 to 5; playing skill 1" },
		{ "9", "4 Monsters Killed", "Skill 9 does not exist: this game's skills are 1 to 5; playing skill 5" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.skill);
		RunResult r = RunProgram(Args({ "-file", addon, "-skill", c.skill, "+map", "E1M6", "+sv_cheats 1; wait 3; kill monsters; wait 2; quit" }), home);
		ASSERT_TRUE(RanCleanly(r, true));
		EXPECT_NE(LineAt(r.out, c.killed), std::string::npos) << r.all();
		if (c.message != nullptr)
		{
			EXPECT_NE(LineAt(r.out, c.message), std::string::npos) << r.all();
		}
	}
}

// The main menu shows the game's own cursor picture beside the selected item: with the picture
// made blank by an add-on, only the cursor's place, left of the items, changes.
TEST(PlayerChoices, TheMainMenuShowsItsSelectionCursor)
{
	TempDir home;
	std::vector<std::vector<Post>> clear(16, std::vector<Post>{});
	std::string blank = WriteFile(home, "blank.wad", BuildWad({ { "M_SKULL1", BuildPatch(16, 16, 0, 0, clear) } }));
	const std::string commands = "+wait 10; menu_main; wait 3; screenshot menu; wait 1; quit";
	std::vector<PalettedPNG> shown = Shots(home, Args({ "-warp", "1", commands }), { "menu" });
	std::vector<PalettedPNG> hidden = Shots(home, Args({ "-warp", "1", "-file", blank, commands }), { "menu" });
	ASSERT_TRUE(shown[0].ok && hidden[0].ok);
	// The items start at x 104 of the 320-wide menu, the first at y 64 (84 in the 240-high window).
	Difference d = Compare(shown[0], hidden[0], 64, 74, 100, 102);
	EXPECT_GT(d.inside, 40u) << "no cursor beside the first item";
	EXPECT_EQ(d.outside, 0u);
}

// With no saves yet, the save menu's one row is saved to from the keyboard although the pointer
// has moved and rests away from it.
TEST(PlayerChoices, TheSaveMenuSavesFromTheKeyboardWithThePointerAway)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1" }), home, 60,
		Keys("level wait:300 Escape s Return mousemove Return text:row Return wait:500 Escape q Return y"));
	ASSERT_TRUE(RanCleanly(r, true));
	EXPECT_NE(r.out.find("game saved."), std::string::npos) << r.all();
}

// The first game's bar shows a card and a skull of one colour held together with a picture of its
// own, not an empty key box; the full-screen HUD puts a fourth key left of the first three, inside
// the screen.
TEST(PlayerChoices, TheStatusBarShowsTheKeysHeld)
{
	TempDir home;
	std::vector<PalettedPNG> bar = Shots(home, Args({ "-warp", "1",
		"+wait 5; screenshot none; give BlueCard; wait 2; screenshot card; give BlueSkull; wait 2; screenshot both; "
		"wait 1; quit" }), { "none", "card", "both" });
	ASSERT_TRUE(bar[0].ok && bar[1].ok && bar[2].ok);
	// The key box: x 239 of the bar, its blue row at y 171 of 200, 211 of the 240-high window.
	Difference card = Compare(bar[0], bar[1], 236, 206, 252, 222);
	Difference both = Compare(bar[0], bar[2], 236, 206, 252, 222);
	EXPECT_GT(card.inside, 10u) << "the card alone is shown";
	EXPECT_GT(both.inside, 10u) << "the key box is empty with both held";
	EXPECT_GT(Compare(bar[1], bar[2], 236, 206, 252, 222).inside, 0u) << "the skull shows too";

	std::vector<PalettedPNG> hud = Shots(home, Args({ "-warp", "1",
		"+screenblocks 11; wait 5; give BlueCard; give YellowCard; give RedCard; wait 2; screenshot three; "
		"give BlueSkull; wait 2; screenshot four; wait 1; quit" }), { "three", "four" });
	ASSERT_TRUE(hud[0].ok && hud[1].ok);
	// The first column of keys ends 10 pixels from the right edge; the fourth key goes left of it
	// (the keys are listed newest first, so the first column changes too).
	Difference fourth = Compare(hud[0], hud[1], 280, 0, 309, 40);
	EXPECT_GT(fourth.inside, 10u) << "the fourth key is not drawn inside the screen";
}

// The second release's help screen is its HELP picture: the screen is not black.
TEST(PlayerChoices, TheSecondReleasesHelpScreenShowsItsPage)
{
	TempDir home;
	std::string iwad = WriteFile(home, "tolm2.wad", BuildSecondReleaseTestGame());
	std::vector<std::string> args = { "-iwad", iwad, "+wait 10; menu_help; wait 20; screenshot help; wait 1; quit" };
	args.insert(args.end(), Small.begin(), Small.end());
	std::vector<PalettedPNG> help = Shots(home, args, { "help" });
	ASSERT_TRUE(help[0].ok);
	// The page's frame, a fifth of the picture, is a bright teal; a black screen has nothing bright.
	size_t bright = 0;
	for (uint8_t index : help[0].pixels)
	{
		const uint8_t *c = &help[0].palette[size_t(index) * 3];
		if (int(c[0]) + int(c[1]) + int(c[2]) > 150) ++bright;
	}
	EXPECT_GT(bright, help[0].pixels.size() / 6) << "the help screen is black";
}

// A start that ends on an error says what went wrong and nothing more: the sound device, closed
// with everything else before the message, did not stop working.
TEST(PlayerChoices, AFatalErrorBlamesNothingElse)
{
	TempDir home;
	std::string broken = WriteFile(home, "broken.wad",
		BuildWad({ { "E1M1", "" }, { "TEXTMAP", "namespace = \"tolm\"; thing { x = ; }\n" }, { "ENDMAP", "" } }));
	RunResult r = RunProgram(Args({ "-file", broken, "-warp", "1" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 255) << r.all();
	EXPECT_NE(r.all().find("Script error, \"E1M1\" line 1:"), std::string::npos) << r.all();
	EXPECT_EQ(r.all().find("sound device"), std::string::npos) << r.all();
}
