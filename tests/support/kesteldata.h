// A fixture for the tests of the fourth game's data: the engine's definitions and the game's whole
// map information, read as the program reads them, and everything they set up undone after each
// test. Header-only.
#ifndef TESTS_SUPPORT_KESTELDATA_H
#define TESTS_SUPPORT_KESTELDATA_H

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "definitions.h"
#include "gamemapinfo.h"
#include "playlevel.h"
#include "tempfile.h"

#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_things.h"
#include "tables.h"

namespace testsupport
{

#ifdef TARVEL_TEST_DATA
class KestelDataTest : public ::testing::Test
{
protected:
	// Loads the definitions (the files named, under actors/kestel/, must read without a complaint)
	// and the map information (every class it numbers must exist).
	void LoadKestelData(std::initializer_list<const char *> files)
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		for (const char *file : files)
		{
			EXPECT_EQ(loaded.printed.find(std::string("actors/kestel/") + file), std::string::npos) << loaded.printed;
		}
		std::string out = ReadGameMapInfo(dir, "mapinfo/kestel.txt");
		EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;
		R_InitTables();
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
		TolmEdMap.Clear();
		SpawnableThings.Clear();
		ClearKestelTypes();
		ResetMapInfoState();
		AllSkills.Clear();
	}
	TempDir dir;
	std::unique_ptr<PlayLevel> room;
};
#endif

}

#endif
