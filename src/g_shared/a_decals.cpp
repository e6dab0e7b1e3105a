#include "a_decals.h"

#include "r_defs.h"

IMPLEMENT_CLASS(DBaseDecal)

DBaseDecal::DBaseDecal(int statnum) : DThinker(statnum)
{
	RenderStyle = STYLE_None;
	PicNum.SetInvalid();
}

void DBaseDecal::GetXY(side_t *side, fixed_t &ox, fixed_t &oy) const
{
	const line_t *line = side->linedef;
	const vertex_t *v1, *v2;
	if (line->sidedef[0] == side)
	{
		v1 = line->v1;
		v2 = line->v2;
	}
	else
	{
		v1 = line->v2;
		v2 = line->v1;
	}
	ox = v1->x + fixed_t((int64_t(v2->x - v1->x) * LeftDistance) >> 30);
	oy = v1->y + fixed_t((int64_t(v2->y - v1->y) * LeftDistance) >> 30);
}
