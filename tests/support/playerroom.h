// A room made the current level with a player body for every slot, for tests that run game tics:
// the player's tic needs a body for each player in the game. The engine's own definitions are
// loaded first (the body class comes from them), so make it after anything that resets the class
// registry.
#ifndef TESTS_SUPPORT_PLAYERROOM_H
#define TESTS_SUPPORT_PLAYERROOM_H

#include <memory>
#include <string>
#include <vector>

#include "playlevel.h"

class APlayerPawn;

namespace testsupport
{

class PlayerRoom
{
public:
	// resources: the engine's resources folder (ResourcesPath()). builder: the map; by default one
	// 512 x 512 room with floor 0 and ceiling 128. extra: an add-on DECORATE text. internal: text
	// appended to the engine's own DECORATE lump (where a test declares its native actions).
	// extraImages: WAD images mounted with the map (fonts, language strings, dialogue lumps).
	explicit PlayerRoom(const std::string &resources, const MapBuilder *builder = nullptr,
		const std::string &extra = "", const std::string &internal = "",
		const std::vector<std::string> &extraImages = {});
	~PlayerRoom();

	// A body of the class for the slot (TestPlayer: the engine's PlayerPawn with a standing frame), standing at (x, y) on the floor, facing angle (degrees),
	// linked to the slot the way a player start links it.
	APlayerPawn *Body(int slot, double x, double y, double angle = 0, const char *cls = "TestPlayer");

	std::unique_ptr<PlayLevel> level;
	bool ok = false;
	std::string error;			// why the room could not be made
};

}

#endif
