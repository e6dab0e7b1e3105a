// The third test game: a small IWAD made by our own code and identified as the third game's demo
// (it holds TITLE, MAP01 and a BEHAVIOR lump, which its extended-format maps bring). It has the
// test palette, a colormap, a title page, two wall textures and the two sky layers, a few flats,
// the status bar's graphics (the bar and its frame, the mana gauges, the digits, the life chain and
// gem, the inventory bar), a 4 x 4 picture for every sprite frame it is given, and the maps it is
// given. The program loads the engine's own definitions of the game on it.
#ifndef TESTS_SUPPORT_SORVUGAME_H
#define TESTS_SUPPORT_SORVUGAME_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mapbuilder.h"

namespace testsupport
{

// The whole IWAD image with these sprite frames and maps (label, map; extended-format maps). The
// maps' walls may use "STONE1" and "STONE2", their floors and ceilings "FLOOR0", "CEIL0" and
// "F_SKY".
std::string BuildSorvuGame(const std::set<std::string> &frames,
	const std::vector<std::pair<std::string, MapBuilder>> &maps);

}

#endif
