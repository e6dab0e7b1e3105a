// The node builder's side test of a seg against a partition, inline: the partition search runs
// it for every seg of a set against every candidate, so a call per seg would cost more than the
// test. In double precision; ends far from the partition are decided by the sign of the cross
// product alone, near ones by their squared distance, never a square root.
#ifndef __NODEBUILD_SIDES_H__
#define __NODEBUILD_SIDES_H__

#include <math.h>

#include "nodebuild.h"

namespace NodeBuildSides
{
	const double SIDE_EPSILON_SQUARED = FNodeBuilder::SIDE_EPSILON * FNodeBuilder::SIDE_EPSILON;

	// -1 in front, 0 on the line, 1 behind, from the cross product num of the point.
	inline int SideOf(double num, double lengthSquared)
	{
		if (fabs(num) < FNodeBuilder::FAR_ENOUGH && num * num / lengthSquared < SIDE_EPSILON_SQUARED)
		{
			return 0;
		}
		return num > 0 ? -1 : 1;
	}
}

// A partition ready for side tests: its numbers in double precision once, not once per seg.
struct FNodeBuilder::FSideTest
{
	double x, y, dx, dy;
	double lengthSquared;
	fixed_t idx, idy;

	explicit FSideTest(const FPrivNode &node)
		: x(node.x), y(node.y), dx(node.dx), dy(node.dy), idx(node.dx), idy(node.dy)
	{
		lengthSquared = dx * dx + dy * dy;
	}
};

// The side of the seg from (x1, y1) to (x2, y2), whole numbers held as doubles: -1 for a seg the
// partition cuts, 0 in front, 1 behind; sidev receives the side of each end.
__attribute__((always_inline)) inline int FNodeBuilder::ClassifyPoints(const FSideTest &part,
	double x1, double y1, double x2, double y2, int sidev[2])
{
	double s_num1 = (part.y - y1) * part.dx - (part.x - x1) * part.dy;
	double s_num2 = (part.y - y2) * part.dx - (part.x - x2) * part.dy;

	// Both ends far away: the signs alone answer.
	if (fabs(s_num1) >= FAR_ENOUGH && fabs(s_num2) >= FAR_ENOUGH)
	{
		sidev[0] = s_num1 > 0 ? -1 : 1;
		sidev[1] = s_num2 > 0 ? -1 : 1;
		if (sidev[0] == sidev[1])
		{
			return sidev[0] < 0 ? 0 : 1;
		}
		return -1;
	}

	sidev[0] = NodeBuildSides::SideOf(s_num1, part.lengthSquared);
	sidev[1] = NodeBuildSides::SideOf(s_num2, part.lengthSquared);

	if ((sidev[0] | sidev[1]) == 0)
	{
		// Collinear: front when the seg runs the partition's way.
		if (part.idx != 0)
		{
			if ((part.idx > 0 && x2 > x1) || (part.idx < 0 && x2 < x1))
			{
				return 0;
			}
			return 1;
		}
		if ((part.idy > 0 && y2 > y1) || (part.idy < 0 && y2 < y1))
		{
			return 0;
		}
		return 1;
	}
	if (sidev[0] <= 0 && sidev[1] <= 0)
	{
		return 0;
	}
	if (sidev[0] >= 0 && sidev[1] >= 0)
	{
		return 1;
	}
	return -1;
}

inline int FNodeBuilder::ClassifyLine(const FPrivNode &node, const FPrivVert *v1, const FPrivVert *v2, int sidev[2])
{
	return ClassifyPoints(FSideTest(node), v1->x, v1->y, v2->x, v2->y, sidev);
}

#endif
