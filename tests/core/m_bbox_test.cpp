// Tests of fixed-point bounding boxes.

#include <gtest/gtest.h>

#include <limits.h>

#include "m_bbox.h"

namespace bboxtest
{
	// The least map line the side test reads.
	struct Vertex { fixed_t x, y; };
	// The direction (dx, dy) runs from v1. Line and P_PointOnLineSide share a namespace so that
	// argument-dependent lookup can find the function from a template that is given a Line.
	struct Line { Vertex *v1; fixed_t dx, dy; };

	// The movement code's rule: the sign of the cross product, 1 only for the back side.
	int P_PointOnLineSide(fixed_t x, fixed_t y, const Line *line)
	{
		// The products are made in 64 bits, but the differences are still taken in fixed_t and
		// must fit there. For a line with dy = 10 * U, a point at x = -10 * U gives 100 * U * U,
		// which is positive and so the back. The shift turns small positive products into 0, which
		// counts as the front.
		int64_t cross = int64_t(y - line->v1->y) * line->dx + int64_t(line->v1->x - x) * line->dy;
		return (cross >> 32) > 0;
	}
}

using bboxtest::Line;
using bboxtest::Vertex;

static const fixed_t U = FRACUNIT;

TEST(FBoundingBox, EmptyBoxTakesFirstPoint)
{
	FBoundingBox box;
	// An empty box is inside out, with top below bottom and right below left, so the first point
	// replaces all four sides.
	EXPECT_EQ(box.Top(), INT_MIN);
	EXPECT_EQ(box.Right(), INT_MIN);
	EXPECT_EQ(box.Bottom(), INT_MAX);
	EXPECT_EQ(box.Left(), INT_MAX);

	box.AddToBox(5 * U, -3 * U);
	// One point has to set both top and bottom. If raising the top skipped the test for the
	// bottom, Bottom would stay at INT_MAX.
	EXPECT_EQ(box.Top(), -3 * U);
	EXPECT_EQ(box.Bottom(), -3 * U);
	EXPECT_EQ(box.Left(), 5 * U);
	EXPECT_EQ(box.Right(), 5 * U);

	box.AddToBox(-1 * U, 7 * U);
	// This point lies inside the box and moves no side.
	box.AddToBox(2 * U, 0);
	EXPECT_EQ(box.Top(), 7 * U);
	EXPECT_EQ(box.Bottom(), -3 * U);
	EXPECT_EQ(box.Left(), -1 * U);
	EXPECT_EQ(box.Right(), 5 * U);

	box.ClearBox();
	EXPECT_EQ(box.Top(), INT_MIN);
	EXPECT_EQ(box.Left(), INT_MAX);
}

TEST(FBoundingBox, ConstructorsSetSides)
{
	FBoundingBox box(1, 2, 3, 4);	// left, bottom, right, top
	EXPECT_EQ(box.Left(), 1);
	EXPECT_EQ(box.Bottom(), 2);
	EXPECT_EQ(box.Right(), 3);
	EXPECT_EQ(box.Top(), 4);

	FBoundingBox around(10 * U, 20 * U, 5 * U);
	EXPECT_EQ(around.Left(), 5 * U);
	EXPECT_EQ(around.Right(), 15 * U);
	EXPECT_EQ(around.Bottom(), 15 * U);
	EXPECT_EQ(around.Top(), 25 * U);
}

TEST(FBoundingBox, RadiusClampsAtTheEdges)
{
	// INT_MAX - 10 + 100 would overflow, so the right side stops at INT_MAX. The opposite side has
	// room and is not clamped: -10 - 100 gives INT_MAX - 110.
	FBoundingBox high(INT_MAX - 10, INT_MAX - 5, 100);
	EXPECT_EQ(high.Right(), INT_MAX);
	EXPECT_EQ(high.Top(), INT_MAX);
	EXPECT_EQ(high.Left(), INT_MAX - 110);
	EXPECT_EQ(high.Bottom(), INT_MAX - 105);

	FBoundingBox low(INT_MIN + 10, INT_MIN + 5, 100);
	EXPECT_EQ(low.Left(), INT_MIN);
	EXPECT_EQ(low.Bottom(), INT_MIN);
	EXPECT_EQ(low.Right(), INT_MIN + 110);
	EXPECT_EQ(low.Top(), INT_MIN + 105);
}

// Each row: a line from (x, y) in direction (dx, dy), a box, and the expected side.
struct SideCase { const char *name; fixed_t x, y, dx, dy; int left, bottom, right, top; int side; };
// Side 0 is to the right when looking along the direction, 1 is to the left, and -1 means that the
// box has parts on both. Points on the line count as front, so a box touching it from the front is
// 0 and one touching it from the back is -1. Reversing the direction swaps 0 and 1.
static const SideCase sideCases[] = {
	{ "vertical up, box to the right", 0, 0, 0, 10 * U, 10 * U, 0, 20 * U, 10 * U, 0 },
	{ "vertical up, box to the left", 0, 0, 0, 10 * U, -20 * U, 0, -10 * U, 10 * U, 1 },
	{ "vertical up, straddling", 0, 0, 0, 10 * U, -5 * U, 0, 5 * U, 10 * U, -1 },
	{ "vertical up, touching from the front", 0, 0, 0, 10 * U, 0, 0, 10 * U, 10 * U, 0 },
	{ "vertical up, touching from the back", 0, 0, 0, 10 * U, -10 * U, 0, 0, 10 * U, -1 },
	{ "vertical down, box to the right", 0, 0, 0, -10 * U, 10 * U, 0, 20 * U, 10 * U, 1 },
	{ "vertical down, box to the left", 0, 0, 0, -10 * U, -20 * U, 0, -10 * U, 10 * U, 0 },
	{ "horizontal east, box above", 0, 0, 10 * U, 0, 0, 10 * U, 10 * U, 20 * U, 1 },
	{ "horizontal east, box below", 0, 0, 10 * U, 0, 0, -20 * U, 10 * U, -10 * U, 0 },
	{ "horizontal west, box above", 0, 0, -10 * U, 0, 0, 10 * U, 10 * U, 20 * U, 0 },
	{ "horizontal east, straddling", 0, 0, 10 * U, 0, 0, -5 * U, 10 * U, 5 * U, -1 },
	{ "positive slope, box above-left", 0, 0, 10 * U, 10 * U, -20 * U, 10 * U, -10 * U, 20 * U, 1 },
	{ "positive slope, box below-right", 0, 0, 10 * U, 10 * U, 10 * U, -20 * U, 20 * U, -10 * U, 0 },
	{ "positive slope, crossing", 0, 0, 10 * U, 10 * U, -5 * U, -5 * U, 5 * U, 5 * U, -1 },
	{ "positive slope reversed, box above-left", 0, 0, -10 * U, -10 * U, -20 * U, 10 * U, -10 * U, 20 * U, 0 },
	{ "negative slope, box above-right", 0, 0, 10 * U, -10 * U, 10 * U, 10 * U, 20 * U, 20 * U, 1 },
	{ "negative slope, box below-left", 0, 0, 10 * U, -10 * U, -20 * U, -20 * U, -10 * U, -10 * U, 0 },
	{ "negative slope, crossing", 0, 0, 10 * U, -10 * U, -5 * U, -5 * U, 5 * U, 5 * U, -1 },
};

TEST(FBoundingBox, BoxOnLineSideTable)
{
	for (const SideCase &c : sideCases)
	{
		Vertex v1 = { c.x, c.y };
		Line line = { &v1, c.dx, c.dy };
		FBoundingBox box(c.left, c.bottom, c.right, c.top);
		EXPECT_EQ(box.BoxOnLineSide(&line), c.side) << c.name;
	}
}
