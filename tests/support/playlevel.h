// A small map made the current level for the movement tests: the map's geometry loaded, nodes built,
// the sectors' line lists made and the blockmap read or built, so actors can be placed and linked
// into it.
#ifndef TESTS_SUPPORT_PLAYLEVEL_H
#define TESTS_SUPPORT_PLAYLEVEL_H

#include <math.h>
#include <memory>
#include <string>
#include <vector>

#include "levelloader.h"
#include "mapbuilder.h"

#include "actor.h"

class APlayerPawn;

namespace testsupport
{

// Map units to 16.16 fixed point and back.
inline fixed_t Units(double u)
{
	return fixed_t(lround(u * 65536.0));
}
inline double ToUnits(fixed_t f)
{
	return f / 65536.0;
}

// Two rooms side by side joined by a two-sided line from (256, 256) to (256, 0) (line 3): the
// west room (sector 0) from (0, 0) to (256, 256) with its floor at 0, the east room (sector 1) up
// to x = 512 with its floor at eastfloor and its ceiling at eastceiling; the west ceiling at 128.
// Line 0 is the west wall.
MapBuilder TwoRooms(int eastfloor = 0, int eastceiling = 128);

class PlayLevel
{
public:
	// extraImages: more WAD images mounted after the map's (sound lumps, definitions).
	explicit PlayLevel(const MapBuilder &builder, const std::vector<std::string> &extraImages = {});
	~PlayLevel();

	PlayLevel(const PlayLevel &) = delete;
	PlayLevel &operator=(const PlayLevel &) = delete;

	// An actor of that class placed at the point, linked into the world, with its floor and ceiling.
	AActor *Place(const char *cls, double x, double y, double z = 0);
	// Player 0, in the game, with a live body of that class placed at the point: 100 health, no
	// weapon change pending. Null when the class cannot be placed.
	APlayerPawn *PlacePlayer(const char *cls, double x, double y);

	std::unique_ptr<TestLevel> level;
	bool ok = false;			// the map loaded, with nodes and a blockmap
};

}

#endif
