// Tests of the named line special table and the look-up by name.

#include <gtest/gtest.h>
#include <string.h>
#include <set>
#include <string>

#include "p_lnspec.h"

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
