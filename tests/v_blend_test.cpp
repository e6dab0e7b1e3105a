// Tests of screen blends.

#include <gtest/gtest.h>

#include "v_blend.h"

namespace
{

// Checks that V_AddBlend lays a new tint beneath the ones already mixed, and that DamageToAlpha
// never falls as damage grows.
TEST(Blend, ColoursLayUnderEachOther)
{
	float blend[4] = { 0, 0, 0, 0 };
	V_AddBlend(1, 0, 0, 0.5f, blend);
	EXPECT_FLOAT_EQ(blend[0], 1);
	EXPECT_FLOAT_EQ(blend[3], 0.5f);
	// Alpha becomes 0.5 + 0.5 * 0.5 = 0.75, and the earlier red keeps 0.5 / 0.75 = 2/3 of the
	// colour.
	V_AddBlend(0, 0, 1, 0.5f, blend);
	EXPECT_FLOAT_EQ(blend[0], 2.f / 3);
	EXPECT_FLOAT_EQ(blend[2], 1.f / 3);
	EXPECT_FLOAT_EQ(blend[3], 0.75f);
	V_AddBlend(0, 1, 0, 0, blend);
	V_AddBlend(0, 1, 0, -1, blend);
	EXPECT_FLOAT_EQ(blend[1], 0) << "no amount adds nothing";
}

TEST(Blend, DamageTable)
{
	EXPECT_EQ(DamageToAlpha[0], 0);
	EXPECT_EQ(DamageToAlpha[100], 226);
	EXPECT_EQ(DamageToAlpha[113], 237);
	for (int i = 1; i < 114; ++i)
	{
		EXPECT_GE(DamageToAlpha[i], DamageToAlpha[i - 1]) << "rises with the damage at " << i;
	}
}

}
