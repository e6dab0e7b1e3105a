// A level for the mover and light tests: a grid of rooms made the current level (the texture
// manager holding FLOOR0, FLOOR1, FLOOR2, CEIL0 and WALL0), with a solid,
// shootable body class ("Body", radius 16, height 56, health 100) to stand in the way, tics run
// through the thinker lists, and everything the movers leave behind cleared afterwards.
#ifndef TESTS_SUPPORT_MOVERLEVEL_H
#define TESTS_SUPPORT_MOVERLEVEL_H

#include <functional>
#include <memory>
#include <string>

#include "playlevel.h"
#include "playmaps.h"

namespace testsupport
{

class MoverLevel
{
public:
	// resources: the engine's resources folder (ResourcesPath()). columns x rows rooms of size
	// units; sectors(i) describes room i (heights, tag, special, light).
	MoverLevel(const std::string &resources, int columns, int rows, int size = 128,
		const std::function<MapSector(int)> &sectors = nullptr);
	// Any map; PlaceBody then takes the map as one column of size-unit rooms.
	// extraImages: WAD images mounted after the map's.
	MoverLevel(const std::string &resources, const MapBuilder &map, const std::vector<std::string> &extraImages = {});
	~MoverLevel();

	MoverLevel(const MoverLevel &) = delete;
	MoverLevel &operator=(const MoverLevel &) = delete;

	// Runs tics play tics of the thinkers, the level time advancing with them.
	void RunTics(int tics);
	// The floor and ceiling heights of a flat sector at its centre, in whole units.
	static double Floor(int sector);
	static double Ceiling(int sector);
	// A body placed at the centre of a room: a "Body", or a "PlayerBody" (a player pawn).
	AActor *PlaceBody(int sector, const char *cls = "Body");

	std::unique_ptr<PlayLevel> level;
	bool ok = false;
	std::string error;
	int columns = 1, size = 128;
};

}

#endif
