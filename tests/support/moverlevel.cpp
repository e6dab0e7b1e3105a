// A level for the mover and light tests (see moverlevel.h).
#include "moverlevel.h"

#include "definitions.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "r_interpolate.h"
#include "r_state.h"
#include "texturefixture.h"
#include "textures.h"

namespace testsupport
{

// Room r * columns + c of the grid becomes sector r * columns + c, and PlaceBody inverts that with
// these two members. They are assigned in the body because a delegating constructor can't
// initialise members itself; until then they hold the defaults 1 and 128.
MoverLevel::MoverLevel(const std::string &resources, int columns, int rows, int size,
	const std::function<MapSector(int)> &sectors)
	: MoverLevel(resources, RoomGrid(columns, rows, size, sectors))
{
	this->columns = columns;
	this->size = size;
}

MoverLevel::MoverLevel(const std::string &resources, const MapBuilder &map, const std::vector<std::string> &extraImages)
{
	LoadedDefinitions loaded = LoadDefinitionsFrom(resources,
		{ "actor Body { Radius 16 Height 56 Health 100 +SOLID +SHOOTABLE +NOBLOOD states {\n Spawn:\n  BODY A -1\n  stop\n }\n}\n"
		  "actor PlayerBody : PlayerPawn { Player.DisplayName \"Body\" Radius 16 Height 56 +NOBLOOD states {\n"
		  " Spawn:\n  PLAY A -1\n  stop\n }\n}\n" }, "", {});
	if (!loaded.ok)
	{
		// Returning here leaves level null and ok false, so a caller has to check ok before it
		// uses the room. A map that fails to load also clears ok, but leaves error empty.
		error = loaded.error + loaded.printed;
		return;
	}
	FRandom::StaticClearRandom();
	// The map builder's flats and wall, with two more flats for texture changes.
	TexMan.Init();
	TexMan.AddTexture(NewSolidTexture("FLOOR0", TEXUSE_Flat, 64, 64));
	TexMan.AddTexture(NewSolidTexture("CEIL0", TEXUSE_Flat, 64, 64));
	TexMan.AddTexture(NewSolidTexture("FLOOR1", TEXUSE_Flat, 64, 64));
	TexMan.AddTexture(NewSolidTexture("FLOOR2", TEXUSE_Flat, 64, 64));
	TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
	level.reset(new PlayLevel(map, extraImages));
	::level.maptime = 0;
	ok = level->ok;
}

MoverLevel::~MoverLevel()
{
	// Thinkers are destroyed while the map they act on still exists, so this has to come before
	// level is reset.
	DThinker::DestroyAllThinkers();
	interpolator.ClearInterpolations();
	level.reset();
	TexMan.DeleteAll();
}

void MoverLevel::RunTics(int tics)
{
	for (int i = 0; i < tics; i++)
	{
		// The time moves on after the thinkers have run, so those of the first tic see maptime 0.
		DThinker::RunThinkers();
		::level.maptime++;
	}
}

double MoverLevel::Floor(int sector)
{
	return ToUnits(sectors[sector].CenterFloor());
}

double MoverLevel::Ceiling(int sector)
{
	return ToUnits(sectors[sector].CenterCeiling());
}

AActor *MoverLevel::PlaceBody(int sector, const char *cls)
{
	// With 3 columns of size 128, sector 4 gives c = 1 and r = 1, so the body stands at (192,
	// 192).
	int c = sector % columns, r = sector / columns;
	AActor *body = level->Place(cls, c * size + size / 2.0, r * size + size / 2.0, ToUnits(sectors[sector].CenterFloor()));
	if (body != nullptr)
	{
		// Standing still for good, so it survives the ticks.
		body->state = body->FindState(NAME_Spawn);
		body->tics = -1;
	}
	return body;
}

}
