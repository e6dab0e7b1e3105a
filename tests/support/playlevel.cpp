// A small map made the current level for the movement tests (see playlevel.h).
#include "playlevel.h"
#include "p_nodecheck.h"
#include "d_player.h"

#include "consolecapture.h"
#include "definitions.h"
#include "p_blockmap.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "renderfixture.h"
#include "tables.h"

namespace testsupport
{

PlayLevel::PlayLevel(const MapBuilder &builder, const std::vector<std::string> &extraImages)
{
	R_InitTables();
	// The maps have no textures; the loader's complaints about them are not the test's business.
	CaptureConsole([&] {
		std::vector<std::string> images = { builder.Wad("MAP01") };
		images.insert(images.end(), extraImages.begin(), extraImages.end());
		// The map's image goes first in the list and the extra ones follow in the caller's order.
		level.reset(new TestLevel(images));
		if (level->map != nullptr)
		{
			P_LoadBlockMap(level->map);
			BuildRenderNodes();
			// Each sector's own line list, which the sound and noise floods walk.
			P_GroupLines(false);
		}
	});
	// All three are needed: a map that was read but got no subsectors or no block links counts as
	// a failure.
	ok = level->map != nullptr && numgamesubsectors > 0 && blocklinks != nullptr;
}

PlayLevel::~PlayLevel()
{
	level.reset();
	// These globals outlive the object, so they are emptied to keep a later test from walking the
	// nodes of a level that is gone.
	gamenodes = nullptr;
	numgamenodes = 0;
	P_ResetPointLocator();
	gamesubsectors = nullptr;
	numgamesubsectors = 0;
}

MapBuilder TwoRooms(int eastfloor, int eastceiling)
{
	MapBuilder b;
	MapSector low, high;
	high.floor = eastfloor;
	high.ceiling = eastceiling;
	int west = b.Sector(low);
	int east = b.Sector(high);
	b.Wall(0, 0, 0, 256, west);
	b.Wall(0, 256, 256, 256, west);
	b.Wall(256, 0, 0, 0, west);
	b.TwoSided(256, 256, 256, 0, west, east);
	b.Wall(256, 256, 512, 256, east);
	b.Wall(512, 256, 512, 0, east);
	b.Wall(512, 0, 256, 0, east);
	b.Thing(MapThing{ 0, 128, 128, 0, 0, 1, 7 });
	return b;
}

AActor *PlayLevel::Place(const char *cls, double x, double y, double z)
{
	AActor *a = Spawn(cls);
	if (a == nullptr)
	{
		return nullptr;
	}
	// The position must be set before linking, because the sector read below follows from it. That
	// sector's planes give the first floor and ceiling, which P_FindFloorCeiling then works from.
	a->SetXYZ(Units(x), Units(y), Units(z));
	a->LinkToWorld(false);
	a->floorz = a->Sector->floorplane.ZatPoint(a->X(), a->Y());
	a->ceilingz = a->Sector->ceilingplane.ZatPoint(a->X(), a->Y());
	P_FindFloorCeiling(a, FLOORCEIL_SPAWNSPOT);
	return a;
}

APlayerPawn *PlayLevel::PlacePlayer(const char *cls, double x, double y)
{
	// A fresh player_t wipes whatever an earlier test left in the slot, even when placing the body
	// then fails.
	players[0] = player_t();
	playeringame[0] = true;
	APlayerPawn *body = static_cast<APlayerPawn *>(Place(cls, x, y));
	if (body == nullptr)
	{
		return nullptr;
	}
	player_t *player = &players[0];
	body->player = player;
	body->angle = 0;
	player->mo = body;
	// The class's own health is overridden, and body and player start with the same 100.
	player->health = body->health = 100;
	player->playerState = PST_LIVE;
	player->nextWeapon = WP_NOCHANGE;
	return body;
}

}
