// Tests of screen blends.

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "v_blend.h"

namespace
{

// Checks the mixing of screen tints at two levels. V_AddBlend and the DamageToAlpha table are
// tested with plain numbers, then V_AddPlayerBlendState is given player states with one or more
// counters set.
TEST(Blend, ColoursLayUnderEachOther)
{
	float blend[4] = { 0, 0, 0, 0 };
	V_AddBlend(1, 0, 0, 0.5f, blend);
	EXPECT_FLOAT_EQ(blend[0], 1);
	EXPECT_FLOAT_EQ(blend[3], 0.5f);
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

EXTERN_CVAR(Int, paletteflash);

namespace
{

// The amount of a lone tint: a blend that starts empty takes the tint's amount as its alpha.
float Amount(const FPlayerBlendState &state, int maxpain = 228)
{
	float blend[4] = { 0, 0, 0, 0 };
	V_AddPlayerBlendState(state, blend, 1.f, maxpain);
	return blend[3];
}

TEST(PlayerBlend, PickupAndPain)
{
	FPlayerBlendState state;
	state.PickupColor = 0xffd7ba45;
	state.BonusCount = 16;
	EXPECT_FLOAT_EQ(Amount(state), 128 / 255.f);
	// At 16 the amount is 128 / 255, about 0.502, so the fixed 0.5 at 17 is slightly weaker.
	state.BonusCount = 17;
	EXPECT_FLOAT_EQ(Amount(state), 0.5f);

	FPlayerBlendState pain;
	pain.PainColor = 0xffff0000;
	pain.DamageCount = 100;
	EXPECT_FLOAT_EQ(Amount(pain), 226 / 255.f);
	pain.DamageCount = 200;
	EXPECT_FLOAT_EQ(Amount(pain), 228 / 255.f) << "entry 113 (237) capped at 228";
}

TEST(PlayerBlend, HazardsFlashWithPaletteFlash)
{
	FPlayerBlendState state;
	paletteflash = 8;
	// Bit 8 is set from 300 down to 296 and clear from 295 to 290, so the loop crosses one switch
	// from shown to hidden.
	for (int count = 300; count >= 290; --count)
	{
		state.HazardCount = count;
		EXPECT_EQ(Amount(state) > 0, (count & 8) != 0) << "hazard count " << count;
	}
	state.HazardCount = 561;
	EXPECT_FLOAT_EQ(Amount(state), 0.125f) << "above 560 it always shows";
	// The setting is global and must not stay on for later tests.
	paletteflash = 0;
}

TEST(PlayerBlend, ItemsCapTheAlpha)
{
	// The top byte is an item's amount: 0x40 is 64 of 255, about 0.251, and the second item has
	// none.
	uint32_t items[] = { 0x40ff0000, 0x00ffffff };
	FPlayerBlendState state;
	state.ItemBlends = items;
	state.NumItemBlends = 2;
	state.Frozen = true;
	float blend[4] = { 0, 0, 0, 0 };
	V_AddPlayerBlendState(state, blend, 0.f, 228);
	EXPECT_FLOAT_EQ(blend[3], 0x40 / 255.f) << "the largest item amount caps the whole blend";
}

}
