// Side tests of the node builder, in double precision. Ends far from the partition are decided by
// the sign of the cross product alone; near ones by their squared distance, never a square root.

#include <math.h>

#include "nodebuild.h"
#include "nodebuild_sides.h"

int FNodeBuilder::PointOnSide(int x, int y, int x1, int y1, int dx, int dy)
{
	double d_dx = dx, d_dy = dy;
	double s_num = (double(y1) - y) * d_dx - (double(x1) - x) * d_dy;
	return NodeBuildSides::SideOf(s_num, d_dx * d_dx + d_dy * d_dy);
}

// The fraction along the seg at which the partition crosses it; 0 when they are parallel.
double FNodeBuilder::InterceptVector(const FPrivNode &splitter, const FPrivSeg &seg,
	const TArray<FPrivVert> &verts)
{
	return InterceptPoints(splitter, verts[seg.v1].x, verts[seg.v1].y, verts[seg.v2].x, verts[seg.v2].y);
}

double FNodeBuilder::InterceptPoints(const FPrivNode &splitter, double x1, double y1, double x2, double y2)
{
	double v2x = x1;
	double v2y = y1;
	double v2dx = x2 - v2x;
	double v2dy = y2 - v2y;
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
