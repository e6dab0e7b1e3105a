// The third game's first artifacts: the repulsion blast's choice of victims and its push, the
// armour booster in and out of the third game, the flechettes turning into the class's bag and
// its full-bag pickup, the thrown bomb settling, the poison cloud's victims, and the healing
// radius's reach, all from fixed streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "a_sorvuartifacts.h"
#include "a_sorvumisc.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_maputl.h"
#include "p_pspr.h"
#include "m_random.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

EXTERN_CVAR(Bool, sv_unlimited_pickup);

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD +ISMONSTER health 1000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor HeavyDummy : Dummy { mass 1000 }\n"
	"actor HugeDummy : Dummy { mass 2000 }\n"
	"actor MasslessDummy : Dummy { mass 0 }\n"
	"actor DormantDummy : Dummy { +DORMANT }\n"
	"actor SteadyDummy : Dummy { +DONTBLAST }\n"
	"actor BossDummy : Dummy { +BOSS }\n"
	"actor Statue { +SOLID radius 10 height 40 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor LightStatue : Statue { +CANBLAST }\n"
	"actor Mine { +SOLID +SHOOTABLE +TOUCHY health 30 radius 10 height 10 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A 10\n  stop\n }\n}\n"
	"actor Ball { Projectile speed 10 radius 6 height 8 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor CrawlBall : Ball { +FLOORHUGGER }\n"
	"actor Blaster { radius 16 height 56 states {\n Spawn:\n  TNT1 A -1\n  stop\n"
	" Blast:\n  TNT1 A 5 A_Blast(0, 255, 255, 20)\n  stop\n"
	" BossBlast:\n  TNT1 A 5 A_Blast(4, 255, 255, 20)\n  stop\n }\n}\n"
	"actor FighterBody : PlayerPawn { player.flechettetype \"ArtiPoisonBag3\" player.healradiustype \"Armor\"\n"
	" player.sorvuarmor 15, 25, 20, 15, 5\n states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor ClericBody : PlayerPawn { player.flechettetype \"ArtiPoisonBag1\" health 100\n states {\n"
	" Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor MageBody : PlayerPawn { player.healradiustype \"Mana\" health 100\n states {\n"
	" Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor TestMana : Ammo { inventory.maxamount 200 }\n"
	"actor BlastWand : Weapon { weapon.ammotype \"TestMana\" weapon.ammouse 5 states {\n"
	" Ready:\n  TNT1 A 1 A_WeaponReady\n  loop\n Select:\n  TNT1 A 1 A_Raise\n  loop\n"
	" Deselect:\n  TNT1 A 1 A_Lower\n  loop\n Fire:\n  TNT1 A 5 A_Blast(1, 255, 255, 20)\n  goto Ready\n }\n}\n"
	"actor TestFlask : Inventory { inventory.maxamount 5 }\n"
	"actor TestHealthGiver : ArtiPoisonBagGiver { missiletype \"TestFlask\" }\n"
	"actor TestBallShooter : ArtiPoisonBagShooter { missiletype \"Ball\" }\n"
	"actor EmptyGiver : ArtiPoisonBagGiver { }\n"
	"actor ThinkerGiver : ArtiPoisonBagGiver { missiletype \"Thinker\" }\n"
	"actor ThinkerShooter : ArtiPoisonBagShooter { missiletype \"Thinker\" }\n"
	"actor ShortBomb : ThrowingBomb { states {\n Spawn:\n  THRW A 4 A_CheckThrowBomb2\n  stop\n }\n}\n";

class SorvuArtifacts : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 1024)));
		level.time = level.maptime = 0;
		savedGame = gameinfo.gametype;
		gameinfo.gametype = GAME_Sorvu;
	}
	void TearDown() override
	{
		for (bool &in : playeringame)
		{
			in = false;
		}
		playeringame[0] = true;
		sv_unlimited_pickup = false;
		gameinfo.gametype = savedGame;
		DamageRoomTest::TearDown();
	}
	static void Enter(AActor *self, const char *label)
	{
		FState *state = self->FindState(FName(label));
		ASSERT_NE(state, nullptr) << label;
		self->SetState(state);
	}
	static int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls)) ++n;
		}
		return n;
	}
	// A body in the slot, in the game.
	AActor *Body(int slot, const char *cls, int x, int y, int health = 0)
	{
		playeringame[slot] = true;
		return PutPlayerBody(slot, cls, x, y, health);
	}
	template<class T> T *Give(AActor *owner, const char *cls, int amount = 1)
	{
		AInventory *item = static_cast<AInventory *>(Make(cls));
		item->Amount = amount;
		// The tests run without a game's default carrying limit.
		item->MaxAmount = 25;
		EXPECT_TRUE(item->CallTryPickup(owner)) << cls;
		return static_cast<T *>(owner->FindInventory(Class(cls)));
	}

	uint32_t savedGame = 0;
};

}

// Who is pushed and how: a missile along the angle and up at 8 units a tic (a floor hugger stays
// down), a monster up by 1000 / mass whole units, a massless one as if of mass 1; the blaster
// itself, a dormant or steady actor, a boss and a plain decoration stay put; a decoration that
// may be blasted moves.
TEST_F(SorvuArtifacts, BlastPushesTheRightActors)
{
	AActor *blaster = Make("Blaster", 256, 256);
	static const struct
	{
		const char *cls;
		int x, y;
		bool pushed;
		fixed_t velz;
	} cases[] = {
		{ "Dummy", 356, 256, true, 10 * FRACUNIT },
		{ "HeavyDummy", 256, 356, true, 1 * FRACUNIT },
		{ "HugeDummy", 156, 256, true, 0 },
		{ "MasslessDummy", 256, 156, true, 1000 * FRACUNIT },
		{ "Ball", 400, 400, true, 8 * FRACUNIT },
		{ "CrawlBall", 120, 120, true, 0 },
		{ "LightStatue", 300, 200, true, 10 * FRACUNIT },
		{ "DormantDummy", 200, 300, false, 0 },
		{ "SteadyDummy", 320, 320, false, 0 },
		{ "BossDummy", 200, 200, false, 0 },
		{ "Statue", 300, 300, false, 0 },
		{ "Dummy", 600, 256, false, 0 },		// beyond 255 units
	};
	std::vector<AActor *> victims;
	for (const auto &c : cases)
	{
		victims.push_back(Make(c.cls, c.x, c.y));
		victims.back()->flags &= ~MF_NOGRAVITY;
	}
	Enter(blaster, "Blast");
	for (size_t i = 0; i < victims.size(); ++i)
	{
		AActor *mo = victims[i];
		const auto &c = cases[i];
		fixed_t speed = fixed_t(hypot(double(mo->velx), double(mo->vely)));
		if (c.pushed)
		{
			EXPECT_NEAR(speed, 20 * FRACUNIT, 1024) << c.cls << " " << i;
			EXPECT_EQ(mo->velz, c.velz) << c.cls;
			// Pushed away from the blaster.
			EXPECT_GT(int64_t(mo->velx) * (mo->x - blaster->x) + int64_t(mo->vely) * (mo->y - blaster->y), 0) << c.cls;
			EXPECT_EQ(!!(mo->flags2 & MF2_BLASTED), true) << c.cls;
		}
		else
		{
			EXPECT_EQ(speed, 0) << c.cls << " " << i;
			EXPECT_EQ(mo->velz, 0) << c.cls;
		}
	}
	EXPECT_EQ(blaster->velx | blaster->vely | blaster->velz, 0);
	// Every pushed actor left a ring on its side facing the blaster.
	EXPECT_EQ(Count("BlastEffect"), 7);

	// With flag 4 the boss goes too.
	AActor *boss = victims[9];
	Enter(blaster, "BossBlast");
	EXPECT_NEAR(hypot(double(boss->velx), double(boss->vely)), 20.0 * FRACUNIT, 1024.0);
}

// A touchy actor in reach dies from the blast, damage forced past everything.
TEST_F(SorvuArtifacts, BlastSetsOffTouchyActors)
{
	AActor *blaster = Make("Blaster", 256, 256);
	AActor *mine = Make("Mine", 300, 256);
	mine->flags6 |= MF6_TOUCHYARMED;
	mine->flags2 |= MF2_INVULNERABLE;
	Enter(blaster, "Blast");
	EXPECT_LE(mine->health, 0);
	EXPECT_FALSE(mine->flags6 & MF6_TOUCHYARMED);
}

// In the third game the booster fills every armour slot of the class; elsewhere it is one bonus
// of 50 points up to 300.
TEST_F(SorvuArtifacts, BoostArmorPerGame)
{
	AActor *body = Body(0, "FighterBody", 128, 128);
	AInventory *booster = Give<AInventory>(body, "ArtiBoostArmor");
	ASSERT_NE(booster, nullptr);
	EXPECT_TRUE(booster->Use(false));
	ASorvuArmor *armor = body->FindInventory<ASorvuArmor>();
	ASSERT_NE(armor, nullptr);
	for (int slot = 0; slot < 4; ++slot)
	{
		EXPECT_GT(armor->Slots[slot], 0) << slot;
	}
	// No armour item is left in the world to be picked up again (the taken ones go away).
	{
		TThinkerIterator<ASorvuArmor> it;
		ASorvuArmor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			EXPECT_TRUE(mo->Owner != nullptr || !(mo->flags & MF_SPECIAL));
		}
	}

	gameinfo.gametype = GAME_Tolm;
	AActor *other = Body(1, "ClericBody", 300, 128);
	AInventory *second = Give<AInventory>(other, "ArtiBoostArmor");
	ASSERT_NE(second, nullptr);
	EXPECT_TRUE(second->Use(false));
	ABasicArmor *basic = other->FindInventory<ABasicArmor>();
	ASSERT_NE(basic, nullptr);
	EXPECT_EQ(basic->Amount, 50);
}

// The map's bag becomes the bag of the taker's class; a second one with the class's bag full is
// handled without being added, unless pickups are unlimited.
TEST_F(SorvuArtifacts, FlechettesBecomeTheClassBag)
{
	AActor *cleric = Body(0, "ClericBody", 128, 128);
	AInventory *first = static_cast<AInventory *>(Make("ArtiPoisonBag"));
	first->Amount = 3;
	first->MaxAmount = 25;
	ASSERT_TRUE(first->CallTryPickup(cleric));
	EXPECT_EQ(cleric->FindInventory(Class("ArtiPoisonBag")), nullptr);
	AInventory *held = cleric->FindInventory(Class("ArtiPoisonBag1"));
	ASSERT_NE(held, nullptr);
	EXPECT_EQ(held->Amount, 3);
	EXPECT_EQ(GetFlechetteType(cleric), Class("ArtiPoisonBag1"));
	EXPECT_EQ(GetFlechetteType(Make("Dummy")), Class("ArtiPoisonBag3"));

	static const struct
	{
		int amount, max;
		bool unlimited;
		int after;
		bool taken;
	} cases[] = {
		{ 3, 25, false, 5, true },
		{ 24, 25, false, 25, true },
		{ 25, 25, false, 25, false },
		{ 25, 25, true, 27, true },
	};
	for (const auto &c : cases)
	{
		held->Amount = c.amount;
		held->MaxAmount = c.max;
		sv_unlimited_pickup = c.unlimited;
		AInventory *more = static_cast<AInventory *>(Make("ArtiPoisonBag"));
		more->Amount = 2;
		EXPECT_TRUE(held->HandlePickup(more)) << c.amount;
		EXPECT_EQ(held->Amount, c.after) << c.amount;
		EXPECT_EQ(!!(more->ItemFlags & IF_PICKUPTAKEN), c.taken) << c.amount;
		more->Destroy();
	}
}

// The fighter's bomb: thrown from 35 units up, within four steps of 1.4 degrees of the aim, as a
// missile of its owner; once almost stopped it settles on the floor in its resting sequence and is
// no missile any more. A bomb whose definition is too short to rest stays in its state.
TEST_F(SorvuArtifacts, ThrownBombSettles)
{
	AActor *fighter = Body(0, "FighterBody", 128, 128);
	AInventory *bag = Give<AInventory>(fighter, "ArtiPoisonBag3", 2);
	ASSERT_NE(bag, nullptr);
	ASSERT_TRUE(bag->Use(false));
	AActor *bomb = nullptr;
	{
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class("ThrowingBomb")) bomb = mo;
		}
	}
	ASSERT_NE(bomb, nullptr);
	EXPECT_EQ(bomb->target, fighter);
	int offset = int(bomb->angle - fighter->angle);
	EXPECT_GE(offset, -4 << 24);
	EXPECT_LE(offset, 3 << 24);
	EXPECT_GT(bomb->velz, 0);
	EXPECT_GT(P_AproxDistance(bomb->velx, bomb->vely), 10 * FRACUNIT);

	bomb->velx = bomb->vely = bomb->velz = 0;
	bomb->health = 40;
	AFuncDesc *check = FindFunction("A_CheckThrowBomb2");
	ASSERT_NE(check, nullptr);
	check->Function(bomb, bomb, bomb->state, -1, nullptr);
	EXPECT_FALSE(bomb->flags & MF_MISSILE);
	EXPECT_EQ(bomb->z, bomb->floorz);
	// It rests in the sequence six states after its spawn state (with its fuse counted down).
	FState *rest = bomb->SpawnState + 6;
	EXPECT_TRUE(bomb->state == rest || bomb->state == rest->NextState);
	EXPECT_LT(bomb->health, 40);

	AActor *shortbomb = Make("ShortBomb", 400, 400);
	shortbomb->health = 40;
	FState *before = shortbomb->state;
	check->Function(shortbomb, shortbomb, shortbomb->state, -1, nullptr);
	EXPECT_EQ(shortbomb->state, before);
	EXPECT_FALSE(shortbomb->flags & MF_MISSILE);
}

// The cloud lasts 24 to 31 checks; it hurts monsters, spares decorations, and poisons a player
// only while the player's poison is below 4.
TEST_F(SorvuArtifacts, PoisonCloudVictims)
{
	for (int i = 0; i < 8; ++i)
	{
		AActor *cloud = Make("PoisonCloud", 128 + i * 8, 128);
		EXPECT_GE(cloud->special1, 24);
		EXPECT_LE(cloud->special1, 31);
		EXPECT_EQ(cloud->velx, 1);
	}
	AActor *cloud = Make("PoisonCloud", 300, 300);
	EXPECT_EQ(cloud->DoSpecialDamage(Make("Dummy"), 4, NAME_None), 4);
	EXPECT_EQ(cloud->DoSpecialDamage(Make("Statue"), 4, NAME_None), -1);

	AActor *body = Body(0, "ClericBody", 500, 500);
	body->player->poisonCount = 4;
	EXPECT_EQ(cloud->DoSpecialDamage(body, 4, NAME_None), -1);
	EXPECT_EQ(body->player->poisonCount, 4);
	body->player->poisonCount = 0;
	EXPECT_EQ(cloud->DoSpecialDamage(body, 4, NAME_None), -1);
	EXPECT_EQ(body->player->poisonCount, 50);
}

// The radius heals every living player within 255 units, the user too; in armour mode it hands
// out armour instead.
TEST_F(SorvuArtifacts, HealingRadiusReach)
{
	AActor *user = Body(0, "ClericBody", 128, 128, 40);
	AActor *near = Body(1, "ClericBody", 128 + 255, 128, 40);
	AActor *far = Body(2, "ClericBody", 128 + 256, 140, 40);
	AActor *dead = Body(3, "ClericBody", 128, 200, 40);
	dead->health = 0;
	AInventory *radius = Give<AInventory>(user, "ArtiHealingRadius");
	ASSERT_NE(radius, nullptr);
	EXPECT_TRUE(radius->Use(false));
	EXPECT_GE(user->health, 90);
	EXPECT_LE(user->health, 100);
	EXPECT_GE(near->health, 90);
	EXPECT_EQ(far->health, 40);
	EXPECT_EQ(dead->health, 0);

	AActor *fighter = Body(4, "FighterBody", 700, 700, 40);
	AInventory *fradius = Give<AInventory>(fighter, "ArtiHealingRadius");
	ASSERT_NE(fradius, nullptr);
	EXPECT_TRUE(fradius->Use(false));
	EXPECT_EQ(fighter->health, 40);
	EXPECT_NE(fighter->FindInventory<ASorvuArmor>(), nullptr);
}

// In mana mode the radius gives blue mana, and green only to a player whose blue is full.
TEST_F(SorvuArtifacts, HealingRadiusManaFallsBackToGreen)
{
	static const struct
	{
		int blueBefore;
		bool blueGiven, greenGiven;
	} cases[] = {
		{ 0, true, false },
		{ 150, true, false },
		{ 200, false, true },
	};
	for (const auto &c : cases)
	{
		DThinker::DestroyAllThinkers();
		AActor *mage = Body(0, "MageBody", 300, 300);
		if (c.blueBefore > 0)
		{
			ASSERT_TRUE(mage->GiveAmmo(Class("Mana1"), c.blueBefore)) << c.blueBefore;
		}
		AInventory *radius = Give<AInventory>(mage, "ArtiHealingRadius");
		ASSERT_NE(radius, nullptr);
		EXPECT_TRUE(radius->Use(false)) << c.blueBefore;
		AInventory *blue = mage->FindInventory(Class("Mana1"));
		AInventory *green = mage->FindInventory(Class("Mana2"));
		int blueNow = blue != nullptr ? blue->Amount : 0;
		int greenNow = green != nullptr ? green->Amount : 0;
		if (c.blueGiven)
		{
			EXPECT_GE(blueNow, std::min(c.blueBefore + 50, 200)) << c.blueBefore;
		}
		else
		{
			EXPECT_EQ(blueNow, c.blueBefore);
		}
		if (c.greenGiven)
		{
			EXPECT_GE(greenNow, 50) << c.blueBefore;
			EXPECT_LE(greenNow, 99) << c.blueBefore;
		}
		else
		{
			EXPECT_EQ(greenNow, 0) << c.blueBefore;
		}
		EXPECT_EQ(mage->health, 100) << "mana mode heals nothing";
	}
}

// A teammate of the cloud's thrower is poisoned only below 4 times the level's team damage
// factor, so with no team damage never.
TEST_F(SorvuArtifacts, PoisonCloudSparesTeammatesByTeamDamage)
{
	static const struct
	{
		float teamdamage;
		int before;
		bool poisoned;
	} cases[] = {
		{ 0.f, 0, false },
		{ 0.5f, 1, true },
		{ 0.5f, 2, false },
		{ 1.f, 3, true },
		{ 1.f, 4, false },
	};
	AActor *thrower = Body(1, "ClericBody", 100, 100);
	AActor *mate = Body(0, "ClericBody", 500, 500);
	AActor *cloud = Make("PoisonCloud", 500, 500);
	cloud->target = thrower;
	ASSERT_TRUE(mate->IsTeammate(thrower));
	for (const auto &c : cases)
	{
		level.teamdamage = c.teamdamage;
		mate->player->poisonCount = c.before;
		EXPECT_EQ(cloud->DoSpecialDamage(mate, 4, NAME_None), -1);
		EXPECT_EQ(mate->player->poisonCount > c.before, c.poisoned) << c.teamdamage << " " << c.before;
	}
	level.teamdamage = 0;
}

// The cleric's and the mage's bags drop their bomb 16 units along x and 24 along y of the owner's
// facing, 8 units up, owned by the owner.
TEST_F(SorvuArtifacts, BagsDropBesideTheOwner)
{
	static const struct
	{
		const char *bag, *bomb;
		angle_t angle;
		int dx, dy;
	} cases[] = {
		{ "ArtiPoisonBag1", "PoisonBag", 0, 16, 0 },
		{ "ArtiPoisonBag1", "PoisonBag", ANGLE_90, 0, 24 },
		{ "ArtiPoisonBag2", "FireBomb", ANGLE_180, -16, 0 },
		{ "ArtiPoisonBag2", "FireBomb", ANGLE_270, 0, -24 },
	};
	AActor *body = Body(0, "ClericBody", 300, 300);
	for (const auto &c : cases)
	{
		DThinker::DestroyAllThinkers();
		body = Body(0, "ClericBody", 300, 300);
		body->angle = c.angle;
		AInventory *bag = Give<AInventory>(body, c.bag);
		ASSERT_NE(bag, nullptr) << c.bag;
		EXPECT_TRUE(bag->Use(false)) << c.bag;
		AActor *bomb = nullptr;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(c.bomb)) bomb = mo;
		}
		ASSERT_NE(bomb, nullptr) << c.bomb;
		EXPECT_NEAR(bomb->x - body->x, c.dx * FRACUNIT, 2) << c.bag << " " << c.angle;
		EXPECT_NEAR(bomb->y - body->y, c.dy * FRACUNIT, 2) << c.bag << " " << c.angle;
		EXPECT_EQ(bomb->target, body);
	}
}

// The giver hands over the item its definition names; the shooter fires the missile it names;
// without a missile type, or with one that names no actor, neither is used up.
TEST_F(SorvuArtifacts, GiverAndShooterFollowTheirMissileType)
{
	AActor *body = Body(0, "ClericBody", 300, 300, 50);
	AInventory *giver = Give<AInventory>(body, "TestHealthGiver");
	ASSERT_NE(giver, nullptr);
	EXPECT_TRUE(giver->Use(false));
	EXPECT_NE(body->FindInventory(Class("TestFlask")), nullptr);

	AInventory *shooter = Give<AInventory>(body, "TestBallShooter");
	ASSERT_NE(shooter, nullptr);
	EXPECT_TRUE(shooter->Use(false));
	EXPECT_EQ(Count("Ball"), 1);

	for (const char *cls : { "EmptyGiver", "ThinkerGiver", "ThinkerShooter" })
	{
		AInventory *unusable = Give<AInventory>(body, cls);
		ASSERT_NE(unusable, nullptr) << cls;
		EXPECT_FALSE(unusable->Use(false)) << cls;
	}
	EXPECT_EQ(Count("Ball"), 1);
}

// The cloud's damage step bobs it by half the phase's sine and moves the phase on, wrapping at 64;
// its check counts its life down and ends it at 0.
TEST_F(SorvuArtifacts, CloudBobsAndRunsOut)
{
	AActor *cloud = Make("PoisonCloud", 300, 300, 40);
	AFuncDesc *damage = FindFunction("A_PoisonBagDamage");
	AFuncDesc *check = FindFunction("A_PoisonBagCheck");
	ASSERT_NE(damage, nullptr);
	ASSERT_NE(check, nullptr);
	cloud->special2 = 16;
	fixed_t z = cloud->z;
	damage->Function(cloud, cloud, cloud->state, -1, nullptr);
	EXPECT_EQ(cloud->z, z + (finesine[16 << 7] >> 1));
	EXPECT_EQ(cloud->special2, 17);
	cloud->special2 = 63;
	damage->Function(cloud, cloud, cloud->state, -1, nullptr);
	EXPECT_EQ(cloud->special2, 0);

	cloud->special1 = 2;
	check->Function(cloud, cloud, cloud->state, -1, nullptr);
	EXPECT_EQ(cloud->special1, 1);
	EXPECT_NE(cloud->state, cloud->FindState(NAME_Death));
	check->Function(cloud, cloud, cloud->state, -1, nullptr);
	EXPECT_EQ(cloud->state, cloud->FindState(NAME_Death));
}

// From a weapon with flag 1 the blast costs the weapon's ammunition; with too little it does
// nothing at all.
TEST_F(SorvuArtifacts, WeaponBlastNeedsAmmunition)
{
	AActor *body = Body(0, "ClericBody", 300, 300);
	AWeapon *wand = static_cast<AWeapon *>(body->GiveInventoryType(Class("BlastWand")));
	ASSERT_NE(wand, nullptr);
	AInventory *mana = wand->Ammo1;
	ASSERT_NE(mana, nullptr);
	ASSERT_EQ(mana->Owner, body);
	player_t *player = body->player;
	player->heldWeapon = wand;
	FState *fire = wand->FindState(NAME_Fire);
	ASSERT_NE(fire, nullptr);

	static const struct
	{
		int ammo, after;
		bool pushed;
	} cases[] = {
		{ 10, 5, true },
		{ 4, 4, false },
	};
	for (const auto &c : cases)
	{
		AActor *victim = Make("Dummy", 400, 300);
		mana->Amount = c.ammo;
		P_SetPsprite(player, PSPR_WEAPON, fire);
		EXPECT_EQ(mana->Amount, c.after) << c.ammo;
		EXPECT_EQ(victim->velx != 0, c.pushed) << c.ammo;
		EXPECT_EQ(Count("BlastEffect") > 0, c.pushed) << c.ammo;
		victim->Destroy();
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class("BlastEffect")) mo->Destroy();
		}
	}
	player->heldWeapon = nullptr;
	P_SetPsprite(player, PSPR_WEAPON, nullptr);
}

// The disc of repulsion as the game defines it: used from the inventory it blasts what is within
// 255 units at 20 units a tic, and is used up.
TEST_F(SorvuArtifacts, DiscOfRepulsionUse)
{
	AActor *body = Body(0, "ClericBody", 300, 300);
	AActor *near = Make("Dummy", 500, 300);
	AActor *far = Make("Dummy", 600, 300);
	AInventory *disc = Give<AInventory>(body, "ArtiBlastRadius");
	ASSERT_NE(disc, nullptr);
	EXPECT_TRUE(disc->Use(false));
	EXPECT_EQ(near->velx, 20 * FRACUNIT);
	EXPECT_EQ(near->velz, 10 * FRACUNIT);
	EXPECT_EQ(far->velx, 0);
	EXPECT_EQ(body->velx | body->vely | body->velz, 0);
}
