// A room with player bodies for tests that run game tics (see playerroom.h).
#include "playerroom.h"

#include "definitions.h"
#include "playmaps.h"

#include "d_player.h"
#include "dthinker.h"
#include "p_maputl.h"
#include "p_mapthings.h"
#include "p_user.h"

namespace testsupport
{

PlayerRoom::PlayerRoom(const std::string &resources, const MapBuilder *builder, const std::string &extra,
	const std::string &internal, const std::vector<std::string> &extraImages)
{
	// The engine's player body has no frames of its own yet; a body standing still needs one.
	std::vector<std::string> addon{ "actor TestPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n" };
	if (!extra.empty())
	{
		addon.push_back(extra);
	}
	LoadedDefinitions loaded = LoadDefinitionsFrom(resources, addon, internal, {});
	if (!loaded.ok)
	{
		error = loaded.error + loaded.printed;
		return;
	}
	level = std::make_unique<PlayLevel>(builder != nullptr ? *builder : RoomGrid(1, 1, 512), extraImages);
	ok = level->ok;
	if (!ok)
	{
		error = "the map did not load";
		return;
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (Body(i, 64 + 48 * i, 64) == nullptr)
		{
			ok = false;
			error = "no player body";
			return;
		}
	}
}

PlayerRoom::~PlayerRoom()
{
	// A prediction left pending holds the body's old links; the game undoes it before the world
	// changes, and so does the room.
	P_UnPredictPlayer();
	for (player_t &p : players)
	{
		p.mo = nullptr;
		p.camera = nullptr;
	}
	DThinker::DestroyAllThinkers();
	level.reset();
}

APlayerPawn *PlayerRoom::Body(int slot, double x, double y, double angle, const char *cls)
{
	player_t &p = players[slot];
	if (p.mo != nullptr)
	{
		p.mo->player = nullptr;
		p.mo->Destroy();
		p.mo = nullptr;
	}
	const PClass *type = Class(cls);
	if (type == nullptr)
	{
		return nullptr;
	}
	APlayerPawn *body = static_cast<APlayerPawn *>(AActor::StaticSpawn(type, Units(x), Units(y), SPAWNZ_FLOOR, NO_REPLACE));
	if (body == nullptr)
	{
		return nullptr;
	}
	body->angle = angle_t(angle / 360.0 * 4294967296.0);
	body->player = &p;
	// Ready to move at once, as after the player's first tics in a level.
	body->reactiontime = 0;
	p.mo = body;
	p.camera = body;
	p.health = body->health;
	p.viewHeight = body->ViewHeight;
	p.viewZ = body->z + body->ViewHeight;
	p.crouchFactor = FRACUNIT;
	p.onGround = true;
	return body;
}

}
