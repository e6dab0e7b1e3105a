// An axis-aligned box in 16.16 fixed-point map coordinates, grown point by point and tested
// against map lines. An empty box has inverted sides, so the first point added sets all four.
#ifndef __M_BBOX_H__
#define __M_BBOX_H__

#include <stdint.h>
#include "basictypes.h"

enum
{
	BOXTOP,
	BOXBOTTOM,
	BOXLEFT,
	BOXRIGHT
};

class FBoundingBox
{
public:
	FBoundingBox()
	{
		ClearBox();
	}

	FBoundingBox(fixed_t left, fixed_t bottom, fixed_t right, fixed_t top)
	{
		m_Box[BOXTOP] = top;
		m_Box[BOXLEFT] = left;
		m_Box[BOXRIGHT] = right;
		m_Box[BOXBOTTOM] = bottom;
	}

	// The square that reaches radius from (x, y) in each direction, clamped to the 32-bit range.
	FBoundingBox(fixed_t x, fixed_t y, fixed_t radius);

	void ClearBox();
	void AddToBox(fixed_t x, fixed_t y);

	fixed_t Top() const { return m_Box[BOXTOP]; }
	fixed_t Bottom() const { return m_Box[BOXBOTTOM]; }
	fixed_t Left() const { return m_Box[BOXLEFT]; }
	fixed_t Right() const { return m_Box[BOXRIGHT]; }

	fixed_t &operator[](int index) { return m_Box[index]; }
	fixed_t operator[](int index) const { return m_Box[index]; }

	// 0 when the whole box is on the line's front side, 1 when on its back side, -1 when the
	// line's extension crosses it. Reads ld->v1->x, ld->v1->y, ld->dx and ld->dy, and decides
	// corners with the movement code's P_PointOnLineSide(x, y, ld), found by argument lookup.
	template<class Line>
	int BoxOnLineSide(const Line *ld) const
	{
		return SideFromTests(ld->v1->x, ld->v1->y, ld->dx, ld->dy,
			[ld](fixed_t x, fixed_t y) { return P_PointOnLineSide(x, y, ld); });
	}

protected:
	template<class PointSide>
	int SideFromTests(fixed_t lx, fixed_t ly, fixed_t dx, fixed_t dy, PointSide side) const
	{
		int p1, p2;

		if (dx == 0)
		{ // vertical line
			p1 = m_Box[BOXRIGHT] < lx;
			p2 = m_Box[BOXLEFT] < lx;
			if (dy < 0)
			{
				p1 ^= 1;
				p2 ^= 1;
			}
		}
		else if (dy == 0)
		{ // horizontal line
			p1 = m_Box[BOXTOP] > ly;
			p2 = m_Box[BOXBOTTOM] > ly;
			if (dx < 0)
			{
				p1 ^= 1;
				p2 ^= 1;
			}
		}
		else if ((dy ^ dx) >= 0)
		{ // positive slope
			p1 = side(m_Box[BOXLEFT], m_Box[BOXTOP]);
			p2 = side(m_Box[BOXRIGHT], m_Box[BOXBOTTOM]);
		}
		else
		{ // negative slope
			p1 = side(m_Box[BOXRIGHT], m_Box[BOXTOP]);
			p2 = side(m_Box[BOXLEFT], m_Box[BOXBOTTOM]);
		}
		return (p1 == p2) ? p1 : -1;
	}

	fixed_t m_Box[4];
};

#endif
