// Walkable middle textures: where a middle texture sits in the world by its pegging, offsets and
// scales, and how it narrows a line opening for an actor above or below it.

#include <gtest/gtest.h>

#include "actor.h"
#include "p_3dmidtex.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/texturefixture.h"
#include "textures.h"

using namespace testsupport;

namespace
{

enum { MiddleLine = 3 };

class MidTextures : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions("actor Walker { Radius 20 Height 56 MaxStepHeight 24 }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		TexMan.Init();
		TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		bridge = TexMan.AddTexture(NewSolidTexture("BRIDGE", TEXUSE_Wall, 64, 16));
	}
	void TearDown() override
	{
		TexMan[bridge]->ScaleY = FRACUNIT;
		TexMan[bridge]->WorldPanning = false;
	}
	FTextureID bridge;
};

TEST_F(MidTextures, PositionFollowsPeggingOffsetsAndScales)
{
	struct Case
	{
		const char *what;
		bool lowerUnpegged;
		int eastFloorTexZ, eastCeilingTexZ;
		double yoffset, sideScale, textureScale;
		bool worldPanning;
		int top, bottom;
	} cases[] = {
		{ "hangs from the lower ceiling", false, 0, 100, 0, 1, 1, false, 100, 84 },
		{ "moved by its offset", false, 0, 100, -8, 1, 1, false, 92, 76 },
		{ "lower unpegged it sits on the higher floor", true, 16, 128, 8, 1, 1, false, 40, 24 },
		{ "the side's scale shrinks height and offset", true, 0, 128, 16, 2, 1, false, 16, 8 },
		{ "so does the texture's own scale", true, 0, 128, 16, 1, 2, false, 16, 8 },
		{ "a negative scale counts by its size", true, 0, 128, 16, -2, 1, false, 16, 8 },
		{ "world panning keeps the offset in units", true, 0, 128, 16, 2, 1, true, 24, 16 },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		line_t *ld = &lines[MiddleLine];
		sectors[1].SetPlaneTexZ(sector_t::floor, Units(c.eastFloorTexZ));
		sectors[1].SetPlaneTexZ(sector_t::ceiling, Units(c.eastCeilingTexZ));
		side_t *side = ld->sidedef[0];
		side->SetTexture(side_t::mid, bridge);
		side->SetTextureYOffset(side_t::mid, Units(c.yoffset));
		side->SetTextureYScale(side_t::mid, Units(c.sideScale));
		TexMan[bridge]->ScaleY = Units(c.textureScale);
		TexMan[bridge]->WorldPanning = c.worldPanning;
		if (c.lowerUnpegged) ld->flags |= ML_DONTPEGBOTTOM;
		fixed_t top = 0, bottom = 0;
		ASSERT_TRUE(P_GetMidTexturePosition(ld, 0, &top, &bottom)) << c.what;
		EXPECT_EQ(top, Units(c.top)) << c.what;
		EXPECT_EQ(bottom, Units(c.bottom)) << c.what;
	}
}

TEST_F(MidTextures, NoPositionWithoutATextureOrASecondSide)
{
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	fixed_t top = 7, bottom = 7;
	line_t *ld = &lines[MiddleLine];
	ld->sidedef[0]->SetTexture(side_t::mid, FNullTextureID());
	EXPECT_FALSE(P_GetMidTexturePosition(ld, 0, &top, &bottom));
	// The back side has one, the front not.
	ld->sidedef[1]->SetTexture(side_t::mid, bridge);
	EXPECT_TRUE(P_GetMidTexturePosition(ld, 1, &top, &bottom));
	// Line 0 is a one-sided wall with a middle texture.
	EXPECT_FALSE(P_GetMidTexturePosition(&lines[0], 0, &top, &bottom));
}

TEST_F(MidTextures, OpeningAboveAndBelow)
{
	// The bridge spans 24 to 40 on the middle line; the walker is 56 tall with a 24-unit step.
	struct Case
	{
		const char *what;
		double z;
		bool strict, impassable, missile;
		bool touches, above;
		int top, bottom;
	} cases[] = {
		{ "standing on it", 40, false, false, false, true, true, 128, 40 },
		{ "within a step below its top", 16, false, false, false, true, true, 128, 40 },
		{ "a strict floor only below the feet", 16, true, false, false, true, false, 128, 0 },
		{ "a top out of step reach is a floor, not touched", 4, false, false, false, false, true, 128, 40 },
		{ "under it, it is a ceiling", 3, false, false, false, false, false, 24, 0 },
		{ "an impassable line stops what is not a missile", 16, false, true, false, true, true, 128, 40 },
		{ "and lets missiles through", 16, false, true, true, false, false, 128, 0 },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(0));
		ASSERT_TRUE(level.ok);
		line_t *ld = &lines[MiddleLine];
		ld->sidedef[0]->SetTexture(side_t::mid, bridge);
		ld->sidedef[0]->SetTextureYOffset(side_t::mid, Units(24));
		ld->flags |= ML_3DMIDTEX | ML_DONTPEGBOTTOM | (c.impassable ? ML_3DMIDTEX_IMPASS : 0);
		AActor *a = level.Place("Walker", 256, 128, c.z);
		if (c.missile) a->flags |= MF_MISSILE;
		FLineOpening open;
		P_LineOpening(open, a, ld, Units(256), Units(128), Units(256), Units(128),
			c.strict ? FLOORCEIL_3DRESTRICT : 0);
		EXPECT_EQ(open.touchesMidTexture, c.touches) << c.what;
		EXPECT_EQ(open.aboveMidTexture, c.above) << c.what;
		EXPECT_EQ(open.top, Units(c.top)) << c.what;
		EXPECT_EQ(open.bottom, Units(c.bottom)) << c.what;
		EXPECT_EQ(open.range, open.top - open.bottom) << c.what;
		if (c.above)
		{
			EXPECT_EQ(open.floorTexture.GetIndex(), bridge.GetIndex()) << c.what;
		}
		a->Destroy();
	}
}

}
