// Bounding boxes in fixed-point map coordinates.

#include <limits.h>

#include "m_bbox.h"

FBoundingBox::FBoundingBox(fixed_t x, fixed_t y, fixed_t radius)
{
	// 64-bit sums: a box around a point near the map's edge clamps instead of wrapping.
	int64_t top = int64_t(y) + radius, bottom = int64_t(y) - radius;
	int64_t left = int64_t(x) - radius, right = int64_t(x) + radius;
	m_Box[BOXTOP] = fixed_t(top > INT_MAX ? INT_MAX : top);
	m_Box[BOXLEFT] = fixed_t(left < INT_MIN ? INT_MIN : left);
	m_Box[BOXRIGHT] = fixed_t(right > INT_MAX ? INT_MAX : right);
	m_Box[BOXBOTTOM] = fixed_t(bottom < INT_MIN ? INT_MIN : bottom);
}

void FBoundingBox::ClearBox()
{
	m_Box[BOXTOP] = m_Box[BOXRIGHT] = INT_MIN;
	m_Box[BOXBOTTOM] = m_Box[BOXLEFT] = INT_MAX;
}

void FBoundingBox::AddToBox(fixed_t x, fixed_t y)
{
	if (x < m_Box[BOXLEFT])
		m_Box[BOXLEFT] = x;
	if (x > m_Box[BOXRIGHT])
		m_Box[BOXRIGHT] = x;

	if (y < m_Box[BOXBOTTOM])
		m_Box[BOXBOTTOM] = y;
	if (y > m_Box[BOXTOP])
		m_Box[BOXTOP] = y;
}
