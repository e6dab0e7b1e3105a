// Tests of the BSP walk's parts: the bounding-box test against the clip ranges, and the sectors
// of height transfers as the eye sees them from below, between and above the control planes.
#include <gtest/gtest.h>
#include <string.h>

#include "m_bbox.h"
#include "r_bsp.h"
#include "r_main.h"
#include "support/renderfixture.h"

using namespace testsupport;

namespace
{

class BSPWalk : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetUpTestView(320, 200);
		viewx = viewy = 0;
		viewz = 41 << FRACBITS;
		viewangle = ANG90;		// looking along +y
		R_SetViewAngle();
		MirrorFlags = 0;
	}
};

TEST_F(BSPWalk, BoundingBoxes)
{
	struct Case { const char *name; int top, bottom, left, right; bool open, visible; };
	const Case cases[] = {
		{ "around the eye", 64, -64, -64, 64, false, true },
		{ "ahead, open view", 512, 256, -64, 64, true, true },
		{ "ahead, view closed", 512, 256, -64, 64, false, false },
		{ "behind", -256, -512, -64, 64, true, false },
		{ "far to the side", 128, 64, 4000, 4100, true, false },
	};
	for (const Case &c : cases)
	{
		R_ClearClipSegs(0, c.open ? short(viewwidth) : 0);
		fixed_t box[4];
		box[BOXTOP] = c.top << FRACBITS;
		box[BOXBOTTOM] = c.bottom << FRACBITS;
		box[BOXLEFT] = c.left << FRACBITS;
		box[BOXRIGHT] = c.right << FRACBITS;
		EXPECT_EQ(R_CheckBBox(box), c.visible) << c.name;
	}
}

// A sector with floor 0 and ceiling 128 whose height transfer comes from a control sector with
// floor 64 and ceiling 96.
class HeightTransfer : public BSPWalk
{
protected:
	void SetUp() override
	{
		BSPWalk::SetUp();
		memset(&sec, 0, sizeof(sec));
		memset(&control, 0, sizeof(control));
		memset(&temp, 0, sizeof(temp));
		sec.floorplane.set(0, 0, FRACUNIT, 0);
		sec.ceilingplane.set(0, 0, -FRACUNIT, 128 << FRACBITS);
		sec.lightlevel = 160;
		sec.ColorMap = &NormalLight;
		control.floorplane.set(0, 0, FRACUNIT, -(64 << FRACBITS));
		control.ceilingplane.set(0, 0, -FRACUNIT, 96 << FRACBITS);
		control.lightlevel = 96;
		control.ColorMap = &water;
		control.SetTexture(sector_t::floor, FSetTextureID(3));
		control.SetTexture(sector_t::ceiling, FSetTextureID(4));
		sec.heightsec = &control;
		viewsector = &sec;
		curline = nullptr;
		r_fakingunderwater = false;
	}

	static int Height(const secplane_t &p) { return p.ZatPoint(0, 0) >> FRACBITS; }

	sector_t sec, control, temp;
	FDynamicColormap water = {};
};

TEST_F(HeightTransfer, BelowBetweenAndAboveTheControlPlanes)
{
	struct Case { int eyez; int fakeside, floor, ceiling; bool watercolour; int light; };
	const Case cases[] = {
		// Below the control floor: its floor, flipped and one unit lower, is the ceiling.
		{ 32, 1, 0, 63, true, 96 },
		// Between: the control sector's planes.
		{ 80, 0, 64, 96, false, 160 },
		// Above the control ceiling: it is the floor, one unit higher, under the real ceiling.
		{ 110, 2, 97, 128, true, 96 },
	};
	for (const Case &c : cases)
	{
		viewz = c.eyez << FRACBITS;
		int floorlight = -1, ceilinglight = -1;
		sector_t *seen = R_FakeFlat(&sec, &temp, &floorlight, &ceilinglight, false);
		EXPECT_EQ(seen, &temp) << c.eyez;
		EXPECT_EQ(FakeSide, c.fakeside) << c.eyez;
		EXPECT_EQ(Height(seen->floorplane), c.floor) << c.eyez;
		EXPECT_EQ(Height(seen->ceilingplane), c.ceiling) << c.eyez;
		EXPECT_EQ(seen->ColorMap == &water, c.watercolour) << c.eyez;
		EXPECT_EQ(seen->lightlevel, c.light) << c.eyez;
		EXPECT_EQ(floorlight, c.light) << c.eyez;
	}

	// A control sector marked to be ignored transfers nothing.
	control.MoreFlags |= SECF_IGNOREHEIGHTSEC;
	EXPECT_EQ(R_FakeFlat(&sec, &temp, nullptr, nullptr, false), &sec);
	EXPECT_EQ(FakeSide, 0);
}

}
