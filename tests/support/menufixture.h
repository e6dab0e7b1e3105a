// A fixture for tests of the menus: a lump directory of test fonts, menu definitions and language
// strings, the standard fonts pointing at the test fonts, the menus parsed from it, and a 320x200
// screen in memory. Everything is put back afterwards.
#ifndef TESTS_SUPPORT_MENUFIXTURE_H
#define TESTS_SUPPORT_MENUFIXTURE_H

#include <stdlib.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas2d.h"
#include "fontlumps.h"
#include "tempfile.h"
#include "wadbuilder.h"

class DMenu;

namespace testsupport
{

// Font lumps for menus: SMALLFNT (glyphs 3 wide, 5 high), BIGFONT (5 wide, 8 high) and CONFNT
// (every code 0 to 127, 8 by 8, with the console's cursor and slider glyphs). Each glyph has a
// pattern of its own, so a picture of text tells the characters apart.
std::vector<ArchiveEntry> MenuFontLumps();

// With the lumps loaded: reads the language strings, sets the standard fonts to the test fonts
// and parses the menus. Errors of the parse propagate.
void ParseLoadedMenus();

#ifdef TARVEL_TEST_DATA
// Loads the fonts, the menu definitions given as MENUDEF lumps, a LANGUAGE lump of the given
// entries and any other lumps, then parses the menus. Errors of the parse propagate.
inline void LoadMenus(TempDir &dir, const std::vector<std::string> &menudefs, const std::string &language = "",
	const std::vector<ArchiveEntry> &extra = {})
{
	std::vector<ArchiveEntry> lumps = MenuFontLumps();
	for (const std::string &def : menudefs)
	{
		lumps.push_back({ "MENUDEF", def });
	}
	if (!language.empty())
	{
		lumps.push_back({ "LANGUAGE", "[enu default]\n" + language });
	}
	lumps.insert(lumps.end(), extra.begin(), extra.end());
	LoadFontTestWad(dir, lumps);
	ParseLoadedMenus();
}
#endif

// Closes every menu and forgets the definitions, fonts and lumps.
void UnloadMenus();

// The engine key code of a key name ("escape", "joy1"), or -1.
int KeyCode(const char *name);

// Offers one event to the menus as the main loop does (console first, menus, then the game).
void PostKey(int type, int subtype, int data1);
// A GUI key press and release of a GUI key code.
void PressGUIKey(int gk);

class MenuTest : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;
#ifdef TARVEL_TEST_DATA
	// Replaces the menus with these definitions.
	void Load(const std::vector<std::string> &menudefs, const std::string &language = "",
		const std::vector<ArchiveEntry> &extra = {})
	{
		UnloadMenus();
		LoadMenus(dir, menudefs, language, extra);
	}
#endif

	TempDir dir;
	ScopedScreen *screen = nullptr;
};

// The name of the current menu's descriptor or class, "" without a menu.
std::string CurrentMenuName();

// The part of the canvas that is not 0, as its position and size on a first line and then the
// rows of CanvasText; "empty" when nothing was drawn.
std::string DrawnArea(DCanvas *canvas);

#ifdef TARVEL_TEST_DATA
// Compares the drawn area of the canvas with the golden frame tests/data/menu/<name>.txt. With
// TARVEL_UPDATE_GOLDEN set in the environment the file is written instead.
inline void ExpectGoldenFrame(DCanvas *canvas, const std::string &name)
{
	std::string path = std::string(TARVEL_TEST_DATA) + "/menu/" + name + ".txt";
	std::string drawn = DrawnArea(canvas);
	if (getenv("TARVEL_UPDATE_GOLDEN") != nullptr)
	{
		WriteWholeFile(path, drawn);
		return;
	}
	std::string golden = ReadWholeFile(path);
	EXPECT_EQ(drawn, golden) << "golden frame " << path;
}
#endif

}

#endif
