// Tests of the order the masked pass draws things in, and a busy view of things among walls; the
// drawing of single things is shown by the golden frames.
#include <gtest/gtest.h>
#include <algorithm>
#include <limits.h>
#include <vector>

#include "c_cvars.h"
#include "compatibility.h"
#include "gamedef.h"
#include "r_things.h"
#include "support/renderfixture.h"


EXTERN_CVAR(Int, r_columnmethod);

namespace
{

struct SortCase
{
	const char *name;
	std::vector<fixed_t> depths;	// inverse depths, in the order the records were made
	bool reversed;					// the compatibility flag that reverses the order made
};

// Inverse depths of count records: few distinct ones so that many are alike, and spread over
// all four bytes so that no byte is the same in every record.
std::vector<fixed_t> Spread(int count, int distinct)
{
	std::vector<fixed_t> depths;
	for (int i = 0; i < count; ++i)
	{
		depths.push_back(fixed_t(((i * 7919) % distinct) * 0x01030507 + 11));
	}
	return depths;
}

// The records' order after sorting is that of a stable sort by sv_compare: nearest first, and
// records of one depth in the order they were made (or its reverse under the flag), for counts
// on both sides of where the sort changes its method.
TEST(SortVisSprites, NearestFirstAndStableAmongEqualDepths)
{
	const SortCase cases[] = {
		{ "few", { 5, 9, 5, 1, 9, 5 }, false },
		{ "few reversed", { 5, 9, 5, 1, 9, 5 }, true },
		{ "many alike", Spread(200, 13), false },
		{ "many alike reversed", Spread(200, 13), true },
		{ "many distinct", Spread(300, 1000), false },
		{ "extremes", { INT_MAX, INT_MIN, 0, -1, 1, INT_MAX, INT_MIN, 0x7F000000, -0x7F000000, 0x100,
			0xFF, 0x10000, 0xFFFF, 0x1000000, 0xFFFFFF, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
			18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 0, 1 },
			false },
		{ "all one depth", std::vector<fixed_t>(120, 0x12345), false },
	};
	const int savedflags = i_compatflags;
	for (const SortCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		i_compatflags = c.reversed ? COMPATF_SPRITESORT : 0;
		R_ClearSprites();
		std::vector<vissprite_t *> made;
		for (fixed_t depth : c.depths)
		{
			vissprite_t *vis = R_NewVisSprite();
			vis->invdepth = depth;
			made.push_back(vis);
		}
		if (c.reversed) std::reverse(made.begin(), made.end());
		std::vector<vissprite_t *> expected = made;
		std::stable_sort(expected.begin(), expected.end(), sv_compare);

		R_SortVisSprites(sv_compare, 0);
		ASSERT_EQ(vsprcount, int(c.depths.size()));
		const std::vector<vissprite_t *> sorted(spritesorter, spritesorter + vsprcount);
		EXPECT_EQ(sorted, expected);
	}
	i_compatflags = savedflags;
	R_DeinitSprites();
}

// A view across a grid of rooms of uneven heights with 200 things in rows, about half of them
// wholly behind steps: over a hundred walls that can cut sprites, so the list of walls is looked
// at in more than one stretch, and a sort of more than a few sprites. The picture is pinned, and
// alike by either column method.
TEST(RenderThingsBusyView, PictureIsPinnedByEitherColumnMethod)
{
	testsupport::FRenderGrid level(24, 24, 192, 32);
	testsupport::FStandInThings things(testsupport::FStandInThings::Rows(200, 100, 90, 45 + 3, 96, 40));
	testsupport::FTestCamera cam;
	cam.x = 100;
	cam.y = 90;
	cam.z = 60;
	cam.angle = ANG45 + ANGLE_1 * 3;
	const int savedmethod = r_columnmethod;
	for (int method : { 0, 1 })
	{
		SCOPED_TRACE(method);
		r_columnmethod = method;
		testsupport::FTestCanvas canvas(320, 200);
		ASSERT_TRUE(testsupport::RenderTestFrame(*canvas, cam));
		EXPECT_EQ(int(vissprite_p - firstvissprite), 200);
		EXPECT_EQ(testsupport::CanvasDigest(*canvas), 0x74c57fd900a0926dull);
	}
	r_columnmethod = savedmethod;
}

}
