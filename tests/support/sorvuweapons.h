// A room for the third game's class weapons: the engine's definitions with a shootable target
// class, one player of a chosen class standing at (200, 512) facing east, and the tic that runs
// the weapon layers and the world around the player.
#ifndef TESTS_SUPPORT_SORVUWEAPONS_H
#define TESTS_SUPPORT_SORVUWEAPONS_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions.h"
#include "playlevel.h"
#include "playmaps.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_pspr.h"
#include "r_main.h"
#include "tables.h"
#include "thingdef.h"

namespace testsupport
{

// A target that shows hits as puffs, never dies in a test and is not pushed away by the weapons'
// thrust (it is very heavy but not immovable: the push rules read its mass and monster flag).
inline const char *SorvuTargetDefinitions()
{
	return "actor SorvuTarget { Health 100000 Radius 20 Height 64 Mass 100000 +SOLID +SHOOTABLE +NOBLOOD\n"
		" states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
		"actor SorvuMonster : SorvuTarget { +ISMONSTER }\n"
		"actor SorvuAnchor : SorvuTarget { +ISMONSTER Mass 2147483647 }\n";
}

class SorvuWeaponRoom : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::vector<std::string> addon{ SorvuTargetDefinitions() };
		if (!extra.empty()) addon.push_back(extra);
		LoadedDefinitions loaded = LoadDefinitions(addon);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		// The game's class definitions read without a complaint.
		EXPECT_EQ(loaded.printed.find("actors/sorvu/"), std::string::npos) << loaded.printed;
		R_InitTables();
		rngseed = 1234;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		level.time = level.maptime = 0;
		PlacePlayer(playerClass);
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	void PlacePlayer(const char *cls)
	{
		body = room->PlacePlayer(cls, 200, 512);
		ASSERT_NE(body, nullptr) << cls;
		player = body->player;
	}
	// Spawned as a map spawns it, on the floor.
	static AActor *SpawnAt(const char *cls, double x, double y)
	{
		return AActor::StaticSpawn(Class(cls), Units(x), Units(y), SPAWNZ_FLOOR, NO_REPLACE);
	}
	AActor *PlaceTarget(double distance, const char *cls = "SorvuTarget")
	{
		return SpawnAt(cls, 200 + distance, 512);
	}
	AWeapon *Give(const char *cls)
	{
		AWeapon *pending = player->nextWeapon;
		AWeapon *weapon = static_cast<AWeapon *>(body->GiveInventoryType(Class(cls)));
		player->nextWeapon = pending;
		return weapon;
	}
	void SetAmmo(const char *cls, int amount)
	{
		AInventory *ammo = body->FindInventory(Class(cls));
		if (ammo == nullptr) ammo = body->GiveInventoryType(Class(cls));
		ASSERT_NE(ammo, nullptr) << cls;
		ammo->Amount = amount;
	}
	int Ammo(const char *cls)
	{
		AInventory *ammo = body->FindInventory(Class(cls));
		return ammo != nullptr ? ammo->Amount : 0;
	}
	// One tic of the weapon layers and the world with these buttons held.
	void Tic(uint32_t buttons = 0)
	{
		player->cmd.ucmd.buttons = buttons;
		P_NewPspriteTick();
		P_MovePsprites(player);
		TThinkerIterator<AActor> it;
		std::vector<AActor *> others;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a != body) others.push_back(a);
		}
		for (AActor *o : others)
		{
			if (!(o->ObjectFlags & OF_EuthanizeMe)) o->Tick();
		}
		++level.time;
		++level.maptime;
	}
	// The weapon in hand, raised, in its ready state (or the state its ready routine shows).
	void Ready(AWeapon *weapon)
	{
		player->nextWeapon = weapon;
		P_BringUpWeapon(player);
		for (int tics = 0; tics < 200 && (player->heldWeapon != weapon || player->psprites[PSPR_WEAPON].state
			== nullptr || player->psprites[PSPR_WEAPON].state != weapon->GetReadyState()); ++tics)
		{
			Tic();
		}
	}
	static int Count(const char *cls)
	{
		const PClass *type = PClass::FindClass(cls);
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (type != nullptr && a->GetClass() == type && !(a->ObjectFlags & OF_EuthanizeMe)) ++n;
		}
		return n;
	}
	// Runs an action on an actor as its state would, without parameters.
	static void Run(const char *action, AActor *self)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, nullptr, -1, nullptr);
	}
	FState *WeaponState() { return player->psprites[PSPR_WEAPON].state; }

	std::unique_ptr<PlayLevel> room;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
	const char *playerClass = "FighterPlayer";
	std::string extra;			// more definitions for the next SetUp
};

}

#endif
