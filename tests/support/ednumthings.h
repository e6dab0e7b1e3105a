// The games' data tests: a thing of each editor number of a table, spawned as a map would place
// it, must be of the table's class.
#ifndef TESTS_SUPPORT_EDNUMTHINGS_H
#define TESTS_SUPPORT_EDNUMTHINGS_H

#include <gtest/gtest.h>

#include <string>

#include "support/consolecapture.h"

#include "actor.h"
#include "mapdata.h"
#include "info.h"
#include "p_mapthings.h"

namespace testsupport
{

// Spawns a thing of every row's editor number (each row has `ednum` and `cls`) on the floor of the
// current level, 30 to a row 128 units apart from (64, 64), for every skill, class and single play:
// each number must have an entry, spawn without a word of "Unknown" and be of its row's class.
template<class Rows> void ExpectEditorNumbersSpawnTheirClasses(const Rows &rows)
{
	int i = 0;
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.ednum);
		FMapThing thing = {};
		thing.EdNum = short(row.ednum);
		thing.info = TolmEdMap.CheckKey(row.ednum);
		thing.x = (64 + (i % 30) * 128) * FRACUNIT;
		thing.y = (64 + (i / 30) * 128) * FRACUNIT;
		thing.flags = MTF_SINGLE;
		thing.SkillFilter = 0xFFFF;
		thing.ClassFilter = 0xFFFF;
		thing.health = 1;
		thing.FloatbobPhase = -1;
		thing.RenderStyle = 14;
		thing.alpha = -1;
		++i;
		ASSERT_NE(thing.info, nullptr) << row.ednum << " has no entry";
		AActor *spawned = nullptr;
		std::string out = CaptureConsole([&] { spawned = P_SpawnMapThing(&thing, 0); });
		EXPECT_EQ(out.find("Unknown"), std::string::npos) << row.ednum << ": " << out;
		ASSERT_NE(spawned, nullptr) << row.ednum << ": " << out;
		EXPECT_STREQ(spawned->GetClass()->TypeName.GetChars(), row.cls) << row.ednum;
	}
}

}

#endif
