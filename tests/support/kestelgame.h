// The fourth test game: a small IWAD made by our own code and identified as the fourth game's full
// release (it holds MAP01, MAP29, RGELOGO and ENDSTRF). It has the test palette, a colormap, a title
// page, two wall textures and the two mountain skies, a few flats, the status bar's graphics (the
// bar and its top, the pop-up screens, both sets of digits, the cursor and the bar's icons), a
// small font, a 4 x 4 picture for every sprite frame it is given (under the names the game's own
// data has, which the program changes where they clash with the first game's), and the maps it is
// given (plain rooms stand in for MAP01 and MAP29 when they are not given). The program loads the
// engine's own definitions of the game on it. The full release comes with the voices file, which
// the program loads from the IWAD's folder.
//
// It also writes the game's binary dialogue pages, so a test can give a map's characters their
// conversations in the form the game's own data has.
#ifndef TESTS_SUPPORT_KESTELGAME_H
#define TESTS_SUPPORT_KESTELGAME_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mapbuilder.h"

namespace testsupport
{

// The whole IWAD image with these sprite frames, maps (label, map) and further lumps. The maps'
// walls may use "STONE1" and "STONE2", their floors and ceilings "FLOOR0", "CEIL0" and "F_SKY001".
std::string BuildKestelGame(const std::set<std::string> &frames,
	const std::vector<std::pair<std::string, MapBuilder>> &maps, const std::vector<ArchiveEntry> &more = {});

// The voices file (voices.wad): a short tone for each voice lump name given, in its marker block.
std::string BuildKestelVoices(const std::vector<std::string> &names);

// One reply of a binary dialogue page: the conversation id of the item given, up to three costs
// (conversation id of the item, amount; a positive first amount shows the price and the player's
// gold), the texts and the page it leads to (0 stays, n makes page n the next one, -n goes on to
// page n at once).
struct KestelReply
{
	int give = 0;
	std::vector<std::pair<int, int>> costs;
	std::string text, yes, no;
	int next = 0;
	int log = 0;
};

// One page: the speaker's conversation id, the id of what it drops, up to three item checks (ids)
// and the page they jump to when all hold, its name, voice, backdrop and text, and up to five
// replies.
struct KestelPage
{
	int speaker = 0, drop = 0;
	std::vector<int> checks;
	int jump = 0;
	std::string name, voice, backdrop, text;
	std::vector<KestelReply> replies;
};

// The page in the full release's layout (1516 bytes, little-endian). Texts longer than their
// fields are cut.
std::string KestelDialoguePage(const KestelPage &page);

}

#endif
