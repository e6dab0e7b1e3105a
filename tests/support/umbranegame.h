// The second test game: a small IWAD made by our own code and identified as the second game's
// shareware release (it holds E1M1, TITLE and ADVISOR). It has the first test game's palette, a
// colormap, a title and an advisory page, two wall textures and a sky, a few flats, the status
// bar's graphics (the bar, its digits, the life chain and gem, the key and ammunition icons and
// the inventory box), a 4 x 4 picture for every sprite frame it is given, and the maps it is given.
// The program loads the engine's own definitions of the game on it, so the end-to-end tests can
// play its things without any outside data.
#ifndef TESTS_SUPPORT_UMBRANEGAME_H
#define TESTS_SUPPORT_UMBRANEGAME_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mapbuilder.h"

namespace testsupport
{

// The sprite frames ("PLAYA0") that the definition file, or every file in the folder, names in its
// states.
std::set<std::string> SpriteFramesIn(const std::string &path);

// The whole IWAD image with these sprite frames and maps (label, map). The maps' walls may use
// "STONE1" and "STONE2", their floors and ceilings "FLOOR0", "CEIL0" and "F_SKY1".
std::string BuildUmbraneGame(const std::set<std::string> &frames,
	const std::vector<std::pair<std::string, MapBuilder>> &maps);

}

#endif
