// The small BSP trees of subsectors that polyobjects overlap: the subsector's own segs and the
// pieces of every polyobject inside it, partitioned so that the renderer's front-to-back walk
// draws a moved or turned polyobject in the right order against the walls around it.

#include <assert.h>

#include "nodebuild.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_state.h"

void subsector_t::BuildPolyBSP()
{
	assert(BSP == nullptr || BSP->bDirty);

	// One builder serves every subsector; it keeps its pools between builds.
	static FNodeBuilder::FLevel PolyNodeLevel;
	static FNodeBuilder PolyNodeBuilder(PolyNodeLevel);

	// The level's arrays (the subsector has a numlines of its own: its seg count).
	PolyNodeLevel.Sides = ::sides;
	PolyNodeLevel.NumSides = ::numsides;
	PolyNodeLevel.Lines = ::lines;
	PolyNodeLevel.NumLines = ::numlines;

	PolyNodeBuilder.Clear();
	PolyNodeBuilder.AddSegs(firstline, int(numlines));
	for (FPolyNode *pn = polys; pn != nullptr; pn = pn->pnext)
	{
		if (pn->segs.Size() > 0)
		{
			PolyNodeBuilder.AddPolySegs(&pn->segs[0], int(pn->segs.Size()));
		}
	}
	PolyNodeBuilder.BuildMini(false);
	if (BSP == nullptr)
	{
		BSP = new FMiniBSP;
	}
	PolyNodeBuilder.ExtractMini(BSP);
	for (unsigned i = 0; i < BSP->Subsectors.Size(); i++)
	{
		BSP->Subsectors[i].sector = sector;
		BSP->Subsectors[i].render_sector = render_sector;
	}
}
