// Bounding boxes in fixed-point map coordinates.

#include <limits.h>

#include "m_bbox.h"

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
