// Fixtures of the play tests: the test's actor definitions loaded over the engine's and a small map
// made the current level; tearing down removes every actor and the level. Header-only.
#ifndef TESTS_SUPPORT_PLAYROOM_H
#define TESTS_SUPPORT_PLAYROOM_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions.h"
#include "playerslots.h"
#include "playlevel.h"

#include "actor.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"

namespace testsupport
{

class PlayRoomTest : public ::testing::Test
{
protected:
	// Loads the definitions, clears the random streams and makes the map the level. A failure is
	// fatal: call it inside ASSERT_NO_FATAL_FAILURE.
	void LoadRoom(const std::vector<std::string> &definitions, const MapBuilder &map)
	{
		LoadedDefinitions loaded = LoadDefinitions(definitions);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(map);
		ASSERT_TRUE(room->ok);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}

	std::unique_ptr<PlayLevel> room;
};

// The damage, death and poison tests: one default skill, and the player slots, deathmatch and
// team damage put back afterwards.
class DamageRoomTest : public PlayRoomTest
{
protected:
	void LoadDamageRoom(const std::vector<std::string> &definitions, const MapBuilder &map)
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom(definitions, map));
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
	}
	void TearDown() override
	{
		ResetPlayerSlots();
		deathmatch = 0;
		level.teamdamage = 0;
		AllSkills.Clear();
		PlayRoomTest::TearDown();
	}
	// An actor of the class spawned at the point (whole units), not moved onto the floor.
	AActor *Make(const char *cls, int x = 128, int y = 128, int z = 0)
	{
		return AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, z * FRACUNIT, NO_REPLACE);
	}
};

}

#endif
