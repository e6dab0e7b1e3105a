// A game ready to set up levels through the real level set-up: the engine's definitions plus the
// test's, the player class, player starts 1-4 and the deathmatch start in the editor-number map, one
// skill, the flats and wall of the map builder's rooms, player 1 in the game; levels are mounted
// with the engine's translators. Everything is put back when the object goes away.
#ifndef TESTS_SUPPORT_LEVELSETUP_H
#define TESTS_SUPPORT_LEVELSETUP_H

#include <string>
#include <vector>

#include "tempfile.h"

namespace testsupport
{

class GameLevel
{
public:
	// resources: the engine's resources folder (ResourcesPath()). decorate: the test's actor
	// definitions, which define playerclass; internal: text appended to the engine's DECORATE lump.
	GameLevel(const std::string &resources, const std::string &decorate, const char *playerclass,
		const std::string &internal = "");
	~GameLevel();

	GameLevel(const GameLevel &) = delete;
	GameLevel &operator=(const GameLevel &) = delete;

	// Mounts the images and sets up mapname at the start position. Returns the recoverable error
	// the set-up raised ("" when none); what it printed lands in output.
	std::string Setup(const std::vector<std::string> &images, const char *mapname = "MAP01", int position = 0);

	bool ok = false;
	std::string error;			// why the game could not be made ready
	std::string output;
	TempDir dir;

private:
	std::string resources;
};

}

#endif
