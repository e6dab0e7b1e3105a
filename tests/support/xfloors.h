// A solid 3D floor made by hand in a loaded test level: flat planes at whole-unit heights, its top
// formed by the model sector's ceiling. It adds itself to the target sector's list and takes
// itself out again when it goes.
#ifndef TESTS_SUPPORT_XFLOORS_H
#define TESTS_SUPPORT_XFLOORS_H

#include "p_3dfloors.h"
#include "r_defs.h"
#include "textures.h"

namespace testsupport
{

struct SolidLayer
{
	secplane_t top, bottom;
	FTextureID toptex, bottomtex;
	F3DFloor ff = {};
	sector_t *target;

	SolidLayer(sector_t *target_, sector_t *model, int bottomz, int topz, const char *texture = "FLOOR0")
		: target(target_)
	{
		top.set(0, 0, -FRACUNIT, topz * FRACUNIT);
		bottom.set(0, 0, FRACUNIT, -bottomz * FRACUNIT);
		toptex = bottomtex = TexMan.CheckForTexture(texture, TEXUSE_Any);
		ff.flags = FF_EXISTS | FF_SOLID;
		ff.top.plane = &top;
		ff.top.texture = &toptex;
		ff.top.model = model;
		ff.top.isceiling = 1;
		ff.bottom.plane = &bottom;
		ff.bottom.texture = &bottomtex;
		ff.bottom.model = model;
		ff.model = model;
		ff.target = target;
		target->e->XFloor.ffloors.Push(&ff);
	}
	~SolidLayer()
	{
		TArray<F3DFloor *> &list = target->e->XFloor.ffloors;
		for (unsigned i = list.Size(); i-- > 0;)
		{
			if (list[i] == &ff) list.Delete(i);
		}
	}
	SolidLayer(const SolidLayer &) = delete;
	SolidLayer &operator=(const SolidLayer &) = delete;
};

}

#endif
