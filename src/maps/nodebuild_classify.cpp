// Side tests of the node builder, in double precision. Ends far from the partition are decided by
// the sign of the cross product alone; near ones by their squared distance, never a square root.

#include <math.h>

#include "nodebuild.h"

namespace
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

int FNodeBuilder::ClassifyLine(const FPrivNode &node, const FPrivVert *v1, const FPrivVert *v2, int sidev[2])
{
	double d_x1 = v1->x, d_y1 = v1->y;
	double d_x2 = v2->x, d_y2 = v2->y;
	double d_xn = node.x, d_yn = node.y;
	double d_dxn = node.dx, d_dyn = node.dy;

	double s_num1 = (d_yn - d_y1) * d_dxn - (d_xn - d_x1) * d_dyn;
	double s_num2 = (d_yn - d_y2) * d_dxn - (d_xn - d_x2) * d_dyn;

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

	double l = d_dxn * d_dxn + d_dyn * d_dyn;
	sidev[0] = SideOf(s_num1, l);
	sidev[1] = SideOf(s_num2, l);

	if ((sidev[0] | sidev[1]) == 0)
	{
		// Collinear: front when the seg runs the partition's way.
		if (node.dx != 0)
		{
			if ((node.dx > 0 && v2->x > v1->x) || (node.dx < 0 && v2->x < v1->x))
			{
				return 0;
			}
			return 1;
		}
		if ((node.dy > 0 && v2->y > v1->y) || (node.dy < 0 && v2->y < v1->y))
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

int FNodeBuilder::PointOnSide(int x, int y, int x1, int y1, int dx, int dy)
{
	double d_dx = dx, d_dy = dy;
	double s_num = (double(y1) - y) * d_dx - (double(x1) - x) * d_dy;
	return SideOf(s_num, d_dx * d_dx + d_dy * d_dy);
}

// The fraction along the seg at which the partition crosses it; 0 when they are parallel.
double FNodeBuilder::InterceptVector(const FPrivNode &splitter, const FPrivSeg &seg,
	const TArray<FPrivVert> &verts)
{
	double v2x = verts[seg.v1].x;
	double v2y = verts[seg.v1].y;
	double v2dx = double(verts[seg.v2].x) - v2x;
	double v2dy = double(verts[seg.v2].y) - v2y;
	double v1dx = splitter.dx;
	double v1dy = splitter.dy;

	double den = v1dy * v2dx - v1dx * v2dy;
	if (den == 0.0)
	{
		return 0;
	}
	double num = (double(splitter.x) - v2x) * v1dy + (v2y - double(splitter.y)) * v1dx;
	return num / den;
}
