// A small map made the current level for the movement tests (see playlevel.h).
#include "playlevel.h"

#include "consolecapture.h"
#include "definitions.h"
#include "p_blockmap.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "renderfixture.h"
#include "tables.h"

namespace testsupport
{

PlayLevel::PlayLevel(const MapBuilder &builder)
{
	R_InitTables();
	// The maps have no textures; the loader's complaints about them are not the test's business.
	CaptureConsole([&] {
		level.reset(new TestLevel({ builder.Wad("MAP01") }));
		if (level->map != nullptr)
		{
			P_LoadBlockMap(level->map);
			BuildRenderNodes();
		}
	});
	ok = level->map != nullptr && numgamesubsectors > 0 && blocklinks != nullptr;
}

PlayLevel::~PlayLevel()
{
	level.reset();
	gamenodes = nullptr;
	numgamenodes = 0;
	gamesubsectors = nullptr;
	numgamesubsectors = 0;
}

AActor *PlayLevel::Place(const char *cls, double x, double y, double z)
{
	AActor *a = Spawn(cls);
	if (a == nullptr)
	{
		return nullptr;
	}
	a->SetXYZ(Units(x), Units(y), Units(z));
	a->LinkToWorld(false);
	a->floorz = a->Sector->floorplane.ZatPoint(a->X(), a->Y());
	a->ceilingz = a->Sector->ceilingplane.ZatPoint(a->X(), a->Y());
	P_FindFloorCeiling(a, FLOORCEIL_SPAWNSPOT);
	return a;
}

}
