// Tests of the named line special table, the look-up by name and the dispatch by number.

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <set>
#include <string>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_player.h"
#include "dthinker.h"
#include "p_mover.h"
#include "p_lnspec.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

TEST(LineSpecialNames, LooksUpNamesInAnyCase)
{
	struct SpecialCase { const char *name; int number; int min; int max; };
	static const SpecialCase specialCases[] = {
		{ "door_open", 11, 2, 3 }, { "DOOR_OPEN", 11, 2, 3 }, { "Transfer_Heights", 209, -1, -1 },
		{ "Scroll_Floor", 223, 4, 4 }, { "Line_Horizon", 9, -1, 0 }, { "Line_Mirror", 182, -1, 0 },
		{ "Polyobj_StartLine", 1, -1, -1 }, { "Ceiling_CrushRaiseAndStaySilA", 255, 4, 5 },
		{ "ACS_ExecuteAlways", 226, 1, 5 }, { "QS_Execute", 158, 1, 4 },
	};
	for (const SpecialCase &c : specialCases)
	{
		int min = 99, max = 99;
		EXPECT_EQ(P_FindLineSpecial(c.name, &min, &max), c.number) << c.name;
		EXPECT_EQ(min, c.min) << c.name;
		EXPECT_EQ(max, c.max) << c.name;
	}
	EXPECT_EQ(P_FindLineSpecial("Door_Open"), 11);
}

TEST(LineSpecialNames, UnknownNameLeavesTheCountsAlone)
{
	for (const char *name : { "", "Door_Opened", "Door", "zzz", "Autosave_" })
	{
		int min = 99, max = 98;
		EXPECT_EQ(P_FindLineSpecial(name, &min, &max), 0) << name;
		EXPECT_EQ(min, 99) << name;
		EXPECT_EQ(max, 98) << name;
	}
}

TEST(LineSpecialNames, EveryRowIsFoundAndIndexed)
{
	std::set<int> numbers;
	for (const FLineSpecial &special : LineSpecialNames)
	{
		EXPECT_EQ(P_FindLineSpecial(special.name), special.number) << special.name;
		EXPECT_EQ(LineSpecialsInfo[special.number], &special) << special.name;
		numbers.insert(special.number);
	}
	EXPECT_EQ(numbers.size(), size_t(NUM_LINE_SPECIAL_NAMES));

	int unnamed = 0;
	for (int i = 0; i < 256; ++i)
	{
		if (LineSpecialsInfo[i] == nullptr) unnamed++;
	}
	EXPECT_EQ(unnamed, 30);
	EXPECT_EQ(LineSpecialsInfo[0], nullptr);
	EXPECT_EQ(LineSpecialsInfo[105], nullptr);
	ASSERT_NE(LineSpecialsInfo[223], nullptr);
	EXPECT_EQ(LineSpecialsInfo[223]->map_args, 5);
}

TEST(LineSpecialDispatch, NumbersOutsideTheTableRunNothing)
{
	for (int num : { -1, 256, 1000, -256 })
	{
		EXPECT_EQ(P_ExecuteSpecial(num, nullptr, nullptr, false, 1, 2, 3, 4, 5), 0) << num;
	}
	// Number 0, the unnamed numbers, the map-time specials and the named ones without an action
	// (a point pusher's force is set only by the map) do nothing.
	for (int num : { 0, 105, 141, 156, int(Transfer_Heights), int(Polyobj_StartLine), int(PointPush_SetForce),
			int(SetGlobalFogParameter), int(Sector_SetPlaneReflection) })
	{
		EXPECT_EQ(P_ExecuteSpecial(num, nullptr, nullptr, false, 1, 2, 3, 4, 5), 0) << num;
	}
	EXPECT_EQ(LS_NOP(nullptr, nullptr, true, 1, 2, 3, 4, 5), 0);
}

TEST(LineSpecialDispatch, ASlotRunsWithItsArgumentsUnchanged)
{
	static int seen[6];
	lnSpecFunc saved = LineSpecials[250];
	LineSpecials[250] = [](line_t *, AActor *, bool back, int a, int b, int c, int d, int e) {
		seen[0] = back; seen[1] = a; seen[2] = b; seen[3] = c; seen[4] = d; seen[5] = e;
		return 42;
	};
	EXPECT_EQ(P_ExecuteSpecial(250, nullptr, nullptr, true, -1, 2, 3, 4, 0x7FFFFFFF), 42);
	EXPECT_EQ(seen[0], 1);
	EXPECT_EQ(seen[1], -1);
	EXPECT_EQ(seen[5], 0x7FFFFFFF);
	LineSpecials[250] = saved;
}

TEST(LineSpecialDispatch, DamageCodes)
{
	struct Case { int code; const char *type; };
	const Case cases[] = {
		{ 0, "None" }, { 9, "BFGSplash" }, { 12, "Drowning" }, { 13, "Slime" }, { 14, "Fire" }, { 15, "Crush" },
		{ 16, "Telefrag" }, { 17, "Falling" }, { 18, "Suicide" }, { 19, "None" }, { 20, "Exit" }, { 22, "Melee" },
		{ 23, "Railgun" }, { 24, "Ice" }, { 25, "Disintegrate" }, { 26, "Poison" }, { 27, "Electric" },
		{ 1000, "Massacre" }, { -1, "None" },
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(MODtoDamageType(c.code).GetChars(), c.type) << c.code;
	}
}

namespace
{

// Map data and scripts may give any special any arguments, with or without a line and an
// activator: every number runs with arguments at the edges of their range, and the level goes on
// ticking afterwards, without a crash or a hang.
TEST(LineSpecialDispatch, EverySpecialTakesAnyArguments)
{
	// Three rooms in a row; the middle one carries tag 5, and line 3 between the first two id 4.
	MapBuilder grid = RoomGrid(3, 1, 256);
	PlayerRoom room(ResourcesPath(), &grid);
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_NE(lines[3].backsector, nullptr);
	tagManager.Clear();
	tagManager.AddSectorTag(1, 5);
	tagManager.AddLineID(3, 4);
	tagManager.HashTags();
	// The activator is player 0's body with thing id 4, made again whenever a special killed or
	// removed it.
	auto activator = [&]() -> AActor *
	{
		AActor *body = players[0].mo;
		if (body == nullptr || (body->ObjectFlags & OF_EuthanizeMe) || body->health <= 0)
		{
			body = room.Body(0, 128, 128);
		}
		if (body->tid != 4)
		{
			body->RemoveFromHash();
			body->tid = 4;
			body->AddToHash();
		}
		return body;
	};

	static const int edges[][5] = {
		{ 0, 0, 0, 0, 0 }, { 5, 1, 1, 1, 1 }, { 4, 255, 255, 255, 255 }, { -1, -1, -1, -1, -1 },
		{ 5, INT_MAX, INT_MAX, INT_MAX, INT_MAX }, { 5, INT_MIN, INT_MIN, INT_MIN, INT_MIN },
		{ INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX }, { INT_MIN, 0, 0, 0, 0 }, { 4, 0x7FFF0000, 65536, 1, 8 },
	};
	for (int num = 0; num < 256; ++num)
	{
		for (const auto &a : edges)
		{
			// Bit 0: with the line, used from its back; bit 1: with the activator.
			for (int with = 0; with < 4; ++with)
			{
				line_t *line = (with & 1) ? &lines[3] : nullptr;
				AActor *user = (with & 2) ? activator() : nullptr;
				CaptureConsole([&] { P_ExecuteSpecial(num, line, user, line != nullptr, a[0], a[1], a[2], a[3], a[4]); });
				for (int tic = 0; tic < 3; ++tic) DThinker::RunThinkers();
				// The movers go, so that the next arguments find the planes free.
				TThinkerIterator<DSectorEffect> effects;
				while (DSectorEffect *effect = effects.Next()) effect->Destroy();
			}
		}
	}
	tagManager.Clear();
}

}
