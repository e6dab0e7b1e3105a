// The first game's weapons as the engine's definitions make them: each fires, spends its own
// ammunition, leaves its puffs or missiles, and keeps the game's refire and switch timings; the
// fist-only mode, the chaingun's two flashes, the safe flash and the big gun's spray.

#include <gtest/gtest.h>

#include <math.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_pickups.h"
#include "a_tolmweaps.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"
#include "p_pspr.h"
#include "r_main.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

EXTERN_CVAR(Bool, fistonlycheck);
EXTERN_CVAR(Bool, knucklecheck);
EXTERN_CVAR(Int, sv_fastweapons);

namespace
{

// A target that shows every hit as a puff (it does not bleed) and never dies in a test.
// It fills the room from floor to ceiling, so no pellet of a spread passes it.
const char *const Target =
	"actor WeaponTarget { Health 100000 Radius 64 Height 128 Mass 100000 +SOLID +SHOOTABLE +NOBLOOD\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n See:\n  TROO A -1\n  stop\n }\n}\n";

// A weapon made to test the safe flash: its Flash state is its last, and a chaingun whose second
// flash frame uses another sprite.
const char *const Odd =
	"actor EdgeFlashGun : Pistol { states {\n Flash:\n  PISF A 7 Bright\n  stop\n }\n}\n"
	"actor MixedChaingun : Chaingun { states {\n Flash:\n  CHGF A 5 Bright\n  Goto LightDone\n"
	"  PISF B 5 Bright\n  Goto LightDone\n }\n}\n"
	"actor LastFlashChaingun : Chaingun { states {\n Flash:\n  CHGF A 5 Bright\n  stop\n }\n}\n";

int Count(const char *cls)
{
	const PClass *type = PClass::FindClass(cls);
	int n = 0;
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (type != nullptr && a->GetClass() == type) ++n;
	}
	return n;
}

class TolmWeapons : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::vector<std::string> addon{ Target, Odd };
		if (!extra.empty()) addon.push_back(extra);
		LoadedDefinitions loaded = LoadDefinitions(addon);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		R_InitTables();
		rngseed = 1234;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		level.time = level.maptime = 0;
		sv_fastweapons = 0;
		fistonlycheck = false;
		body = room->PlacePlayer("TolmPlayer", 200, 512);
		ASSERT_NE(body, nullptr);
		player = body->player;
	}
	void TearDown() override
	{
		fistonlycheck = false;
		knucklecheck = false;
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// Spawned as a map spawns it (in its first state), on the floor.
	static AActor *SpawnAt(const char *cls, double x, double y)
	{
		return AActor::StaticSpawn(Class(cls), Units(x), Units(y), SPAWNZ_FLOOR, NO_REPLACE);
	}
	AActor *PlaceTarget(double distance)
	{
		return SpawnAt("WeaponTarget", 200 + distance, 512);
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
	// The weapon in hand, raised, in its ready state; the tics that took.
	int Ready(AWeapon *weapon)
	{
		player->nextWeapon = weapon;
		P_BringUpWeapon(player);
		int tics = 0;
		while (player->psprites[PSPR_WEAPON].state != weapon->FindState(NAME_Ready) && tics < 200)
		{
			Tic();
			++tics;
		}
		return tics;
	}
	FState *WeaponState() { return player->psprites[PSPR_WEAPON].state; }

	std::unique_ptr<PlayLevel> room;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
	std::string extra;			// more definitions for the next SetUp
};

// Each row: the weapon, its ammunition with the amount one shot spends, what one shot leaves in the
// world (class and count), and the tics from one shot to the next while the trigger is held (an
// A_ReFire runs as its state is entered, so the refire state's own tics never pass while the
// trigger is held).
struct WeaponCase
{
	const char *weapon;
	const char *ammo;
	int perShot;
	const char *leaves;
	int leavesCount;
	int refireTics;
	double targetDistance;
};
const WeaponCase WeaponCases[] = {
	{ "Fist", nullptr, 0, "BulletPuff", 1, 17, 80 },
	{ "Chainsaw", nullptr, 0, "BulletPuff", 1, 4, 80 },
	{ "Pistol", "Clip", 1, "BulletPuff", 1, 14, 120 },
	{ "Shotgun", "Shell", 1, "BulletPuff", 7, 37, 120 },
	{ "SuperShotgun", "Shell", 2, "BulletPuff", 20, 51, 120 },
	{ "Chaingun", "Clip", 1, "BulletPuff", 1, 4, 120 },
	{ "RocketLauncher", "RocketAmmo", 1, "Rocket", 1, 20, 200 },
	{ "PlasmaRifle", "Cell", 1, "PlasmaBall", 1, 3, 200 },
	{ "BFG9000", "Cell", 40, "BFGBall", 1, 40, 200 },
};

// Fires each weapon once with the trigger held from its ready state, and again through its refire,
// measuring the tics between the two shots by the ammunition (or, for the melee weapons, by the
// damage the target takes).
TEST_F(TolmWeapons, EachFiresSpendsItsAmmunitionAndKeepsItsRefireTime)
{
	for (const WeaponCase &c : WeaponCases)
	{
		TearDown();
		SetUp();
		AActor *target = PlaceTarget(c.targetDistance);
		ASSERT_NE(target, nullptr);
		AWeapon *weapon = Give(c.weapon);
		ASSERT_NE(weapon, nullptr) << c.weapon;
		if (c.ammo != nullptr) SetAmmo(c.ammo, c.perShot * 10);
		Ready(weapon);
		int before = Count(c.leaves);

		// Hold the trigger until the first shot.
		auto shots = [&]() {
			return c.ammo != nullptr ? (c.perShot * 10 - Ammo(c.ammo)) / c.perShot : 100000 - target->health;
		};
		int firstShotTic = -1, secondShotTic = -1;
		int lastHealth = target->health;
		int meleeHits = 0;
		for (int tic = 0; tic < 200 && secondShotTic < 0; ++tic)
		{
			Tic(BT_ATTACK);
			bool shot;
			if (c.ammo != nullptr)
			{
				shot = shots() > (firstShotTic < 0 ? 0 : 1);
			}
			else
			{
				shot = target->health != lastHealth;
				lastHealth = target->health;
				if (shot) ++meleeHits;
			}
			if (shot && firstShotTic < 0)
			{
				firstShotTic = tic;
				EXPECT_EQ(Count(c.leaves) - before, c.leavesCount) << c.weapon << ": what one shot leaves";
				if (c.ammo != nullptr) EXPECT_EQ(Ammo(c.ammo), c.perShot * 9) << c.weapon;
			}
			else if (shot && firstShotTic >= 0)
			{
				secondShotTic = tic;
			}
		}
		ASSERT_GE(firstShotTic, 0) << c.weapon << " never fired";
		ASSERT_GE(secondShotTic, 0) << c.weapon << " never fired again";
		// Let the missiles arrive.
		for (int i = 0; i < 40; ++i) Tic();
		EXPECT_EQ(secondShotTic - firstShotTic, c.refireTics) << c.weapon;
		EXPECT_LT(target->health, 100000) << c.weapon << " never hurt the target";
	}
}

// Every weapon comes up in the same time (one step of the switch speed a tic) and goes down in it.
TEST_F(TolmWeapons, SwitchingTakesTheGamesTime)
{
	const int steps = (WeaponBottom - WeaponTop + WeaponSwitchSpeed - 1) / WeaponSwitchSpeed;
	for (const WeaponCase &c : WeaponCases)
	{
		TearDown();
		SetUp();
		AWeapon *weapon = Give(c.weapon);
		ASSERT_NE(weapon, nullptr);
		EXPECT_EQ(Ready(weapon), steps - 1) << c.weapon << " raising";
		AWeapon *fist = Give("Fist");
		player->nextWeapon = fist;
		int tics = 0;
		while (player->heldWeapon == weapon && tics < 100)
		{
			Tic();
			++tics;
		}
		EXPECT_EQ(tics, steps) << c.weapon << " lowering";
	}
}

// The marine's slots hold the game's weapons in the game's order, and each weapon has the
// selection order that decides what comes up when ammunition runs out.
TEST_F(TolmWeapons, SlotsAndSelectionOrder)
{
	struct Case { const char *weapon; int slot; int index; int order; };
	const Case cases[] = {
		{ "Fist", 1, 0, 3700 }, { "Chainsaw", 1, 1, 2200 }, { "Pistol", 2, 0, 1900 }, { "Shotgun", 3, 0, 1300 },
		{ "SuperShotgun", 3, 1, 400 }, { "Chaingun", 4, 0, 700 }, { "RocketLauncher", 5, 0, 2500 },
		{ "PlasmaRifle", 6, 0, 100 }, { "BFG9000", 7, 0, 2800 },
	};
	player->weapons.StandardSetup(Class("TolmPlayer"));
	for (const Case &c : cases)
	{
		AWeapon *defaults = static_cast<AWeapon *>(Defaults(c.weapon));
		ASSERT_NE(defaults, nullptr) << c.weapon;
		EXPECT_EQ(defaults->SelectionOrder, c.order) << c.weapon;
		int slot = -1, index = -1;
		EXPECT_TRUE(player->weapons.LocateWeapon(Class(c.weapon), &slot, &index)) << c.weapon;
		EXPECT_EQ(slot, c.slot) << c.weapon;
		EXPECT_EQ(index, c.index) << c.weapon;
	}
}

// In the fist-only mode (the command-line option's switch or the archived start-up switch) every
// weapon but the fist, chainsaw and pistol is silent and spends nothing.
TEST_F(TolmWeapons, FistOnlyModeStopsTheOtherWeapons)
{
	struct Case { const char *weapon; const char *ammo; bool fires; };
	const Case cases[] = {
		{ "Pistol", "Clip", true }, { "Shotgun", "Shell", false }, { "Chaingun", "Clip", false },
		{ "PlasmaRifle", "Cell", false },
	};
	for (FBoolCVar *mode : { &fistonlycheck, &knucklecheck })
	{
		for (const Case &c : cases)
		{
			TearDown();
			SetUp();
			PlaceTarget(300);
			AWeapon *weapon = Give(c.weapon);
			SetAmmo(c.ammo, 50);
			Ready(weapon);
			*mode = true;
			for (int i = 0; i < 30; ++i) Tic(BT_ATTACK);
			EXPECT_EQ(Ammo(c.ammo) < 50, c.fires) << c.weapon << " " << mode->GetName();
		}
	}
}

// The chaingun's two fire frames show its two flash frames; with a second flash frame of another
// sprite, or none at all (the flash is its class's last state), the first frame shows both times.
TEST_F(TolmWeapons, ChaingunFlashesFollowTheFireFrames)
{
	struct Case { const char *weapon; int secondIndex; };
	const Case cases[] = { { "Chaingun", 1 }, { "MixedChaingun", 0 }, { "LastFlashChaingun", 0 } };
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AWeapon *weapon = Give(c.weapon);
		SetAmmo("Clip", 50);
		Ready(weapon);
		FState *flash = weapon->FindState(NAME_Flash);
		std::vector<FState *> seen;
		for (int i = 0; i < 9; ++i)
		{
			Tic(BT_ATTACK);
			FState *f = player->psprites[PSPR_FLASH].state;
			if (f != nullptr && (seen.empty() || seen.back() != f) && (f == flash || f == flash + 1))
			{
				seen.push_back(f);
			}
		}
		ASSERT_GE(seen.size(), 1u) << c.weapon;
		EXPECT_EQ(seen[0], flash) << c.weapon;
		if (c.secondIndex == 1)
		{
			ASSERT_GE(seen.size(), 2u) << c.weapon;
			EXPECT_EQ(seen[1], flash + 1) << c.weapon;
		}
		else
		{
			EXPECT_EQ(seen.size(), 1u) << c.weapon << ": only the first flash frame shows";
		}
	}
}

// The safe flash never steps past the states of the class that defines the flash.
TEST_F(TolmWeapons, SafeFlashStaysInTheDefiningClass)
{
	AWeapon *weapon = Give("EdgeFlashGun");
	Ready(weapon);
	FState *flash = weapon->FindState(NAME_Flash);
	ASSERT_NE(flash, nullptr);
	P_SetSafeFlash(weapon, player, flash, 1);
	EXPECT_EQ(player->psprites[PSPR_FLASH].state, flash) << "the index ran past the class's states";

	AWeapon *plasma = Give("PlasmaRifle");
	FState *pflash = plasma->FindState(NAME_Flash);
	P_SetSafeFlash(plasma, player, pflash, 1);
	EXPECT_EQ(player->psprites[PSPR_FLASH].state, pflash + 1);
}

// The big gun's ammunition per shot is the patchable game constant.
TEST_F(TolmWeapons, BigGunSpendsThePatchableCellCount)
{
	PlaceTarget(700);
	AWeapon *weapon = Give("BFG9000");
	SetAmmo("Cell", 100);
	Ready(weapon);
	// A patch that sets the cells per shot marks the weapon's ammunition use as patched.
	weapon->WeaponFlags |= WIF_DEHAMMO;
	int saved = tkr.BFGCells;
	tkr.BFGCells = 25;
	for (int i = 0; i < 45; ++i) Tic(BT_ATTACK);
	tkr.BFGCells = saved;
	EXPECT_EQ(Ammo("Cell"), 75);
	EXPECT_EQ(Count("BFGBall"), 1);
}

// A monster firing the pistol action shoots for free.
TEST_F(TolmWeapons, PistolActionRunByAMonsterSpendsNothing)
{
	AActor *target = PlaceTarget(300);
	// South of the target, out of the player's line.
	AActor *monster = SpawnAt("WeaponTarget", 500, 250);
	ASSERT_NE(monster, nullptr);
	monster->angle = ANG90;
	int before = Count("BulletPuff");
	FState fake = {};
	AFuncDesc *desc = FindFunction("A_FirePistol");
	ASSERT_NE(desc, nullptr);
	fake.Action = desc->Function;
	monster->state = &fake;
	desc->Function(monster, monster, &fake, -1, nullptr);
	monster->state = monster->SpawnState;
	EXPECT_EQ(Count("BulletPuff") - before, 1) << "target health " << target->health << " at " << (target->x >> 16);
}

}

namespace
{

// Each row: the chainsaw's damage, flags, life steal and maximum, whether a victim stands in reach,
// and what must follow: cells spent, the victim's loss (-1: any), the wielder's health (from 50),
// armour gained, whether the wielder is pulled (JUSTATTACKED) and turned.
struct SawCase
{
	int damage;
	int flags;
	double lifesteal;
	int lifestealmax;
	bool victim;
	int spent;
	int loss;
	int health;
	int armor;
	bool pulled;
	bool turned;
};
const SawCase SawCases[] = {
	{ 2, 0, 0, 0, true, 1, -1, 50, 0, true, true },
	{ 2, 0, 0, 0, false, 1, 0, 50, 0, false, false },
	{ 2, 8, 0, 0, false, 0, 0, 50, 0, false, false },			// no ammunition on a miss
	{ 2, 8, 0, 0, true, 1, -1, 50, 0, true, true },
	{ 2, 16, 0, 0, true, 0, -1, 50, 0, true, true },			// no ammunition at all
	{ 7, 1, 0, 0, true, 1, 7, 50, 0, true, true },				// no random damage
	{ 2, 32 | 64, 0, 0, true, 1, -1, 50, 0, false, false },	// no pull, no turn
	{ 20, 1, 0.5, 150, true, 1, 20, 60, 0, true, true },		// half the damage heals
	{ 20, 1, 0.5, 55, true, 1, 20, 55, 0, true, true },		// up to the maximum
	{ 20, 1 | 128, 1, 0, true, 1, 20, 50, 20, true, true },	// the damage as armour
};

std::string SawWeapons()
{
	std::string text;
	for (size_t i = 0; i < sizeof(SawCases) / sizeof(SawCases[0]); ++i)
	{
		const SawCase &c = SawCases[i];
		text += "actor TestSaw" + std::to_string(i) + " : Chainsaw { Weapon.AmmoType1 \"Cell\" Weapon.AmmoUse1 1 states {\n"
			" Fire:\n  SAWG A 4 A_Saw(\"weapons/sawfull\", \"weapons/sawhit\", " + std::to_string(c.damage) +
			", \"BulletPuff\", " + std::to_string(c.flags) + ", 0, 5.60302734375, 0, " + std::to_string(c.lifesteal) +
			", " + std::to_string(c.lifestealmax) + ")\n  Goto Ready\n }\n}\n";
	}
	return text;
}


}

TEST_F(TolmWeapons, ChainsawFlagsLifeStealAndTurn)
{
	for (size_t i = 0; i < sizeof(SawCases) / sizeof(SawCases[0]); ++i)
	{
		const SawCase &c = SawCases[i];
		TearDown();
		extra = SawWeapons();
		SetUp();
		AActor *target = c.victim ? PlaceTarget(90) : nullptr;
		std::string name = "TestSaw" + std::to_string(i);
		AWeapon *weapon = Give(name.c_str());
		ASSERT_NE(weapon, nullptr) << name;
		SetAmmo("Cell", 10);
		Ready(weapon);
		body->health = player->health = 50;
		body->flags &= ~MF_JUSTATTACKED;
		angle_t before = body->angle;
		for (int t = 0; t < 10 && WeaponState() != weapon->FindState(NAME_Fire); ++t) Tic(BT_ATTACK);
		ASSERT_EQ(WeaponState(), weapon->FindState(NAME_Fire)) << name;
		EXPECT_EQ(10 - Ammo("Cell"), c.spent) << name;
		if (target != nullptr)
		{
			if (c.loss < 0) EXPECT_GT(100000 - target->health, 0) << name;
			else EXPECT_EQ(100000 - target->health, c.loss) << name;
		}
		EXPECT_EQ(body->health, c.health) << name;
		AInventory *armor = body->FindInventory(Class("BasicArmor"));
		EXPECT_EQ(armor != nullptr ? armor->Amount : 0, c.armor) << name;
		EXPECT_EQ((body->flags & MF_JUSTATTACKED) != 0, c.pulled) << name;
		EXPECT_EQ(body->angle != before, c.turned) << name;
	}
	extra.clear();
}

// The spray's rays fan out from the shooter over the ball's facing; counts, sizes and distances of 0 take the game's
// values (so nothing divides by a ray count of 0), and each ray that finds a thing hurts it.
TEST_F(TolmWeapons, BigGunSprayDefaultsAndRays)
{
	struct Case { const char *args; double sideAngle; bool sideHit; double farDistance; bool farHit; int damageStep; };
	const Case cases[] = {
		{ "", 75, false, 700, true, 0 },
		{ "\"BFGExtra\", 0, 0, 0, 0, 0, 0", 75, false, 700, true, 0 },
		{ "\"BFGExtra\", -5, -1, 0, -3, 0, 5", 30, true, 700, true, 5 },
		{ "\"BFGExtra\", 40, 15, 180, 0, 0, 3", 80, true, 700, true, 3 },
		{ "\"BFGExtra\", 40, 15, 90, 500, 0, 2", 30, true, 700, false, 2 },
		// Counts in the billions are capped, so the spray ends in a moment.
		{ "\"BFGExtra\", 2000000000, 2000000000, 0, 0, 0, 0", 75, false, 700, true, 0 },
	};
	for (const Case &c : cases)
	{
		TearDown();
		extra = std::string("actor SprayBall { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A -1\n  stop\n"
			" Spray:\n  TNT1 A 1 A_BFGSpray") + (*c.args ? std::string("(") + c.args + ")" : "") + "\n  stop\n }\n}\n";
		SetUp();
		// Ahead, to the side, and far ahead on another line.
		AActor *ahead = SpawnAt("WeaponTarget", 500, 512);
		double rad = c.sideAngle * M_PI / 180;
		AActor *side = SpawnAt("WeaponTarget", 200 + 250 * cos(rad), 512 + 250 * sin(rad));
		AActor *ball = SpawnAt("SprayBall", 220, 512);
		ASSERT_NE(ball, nullptr);
		ball->angle = 0;
		ball->target = body;
		int extras = Count("BFGExtra");
		ball->SetState(ball->FindState("Spray"));
		int aheadLoss = 100000 - ahead->health;
		EXPECT_GT(aheadLoss, 0) << c.args;
		if (c.damageStep > 0) EXPECT_EQ(aheadLoss % c.damageStep, 0) << c.args;
		EXPECT_EQ(side->health < 100000, c.sideHit) << c.args;
		EXPECT_GT(Count("BFGExtra"), extras) << c.args;

		ahead->Destroy();
		side->Destroy();
		// The rays start at the shooter, whoever the ball is.
		AActor *far = SpawnAt("WeaponTarget", 200 + c.farDistance, 512);
		ball->SetState(ball->FindState("Spray"));
		EXPECT_EQ(far->health < 100000, c.farHit) << c.args;
	}
	extra.clear();
}

namespace
{

// Guns made of one attack each, for the actions the game's own weapons do not use.
const char *const OneShotGuns =
	"actor OneShotGun : TolmWeapon { Weapon.AmmoType1 \"Cell\" Weapon.AmmoUse1 1 states {\n"
	" Ready:\n  PLSG A 1 A_WeaponReady\n  loop\n Deselect:\n  PLSG A 1 A_Lower\n  loop\n"
	" Select:\n  PLSG A 1 A_Raise\n  loop\n Fire:\n  PLSG A 1\n  goto Ready\n }\n}\n"
	"actor TestRail : OneShotGun { states {\n Fire:\n  PLSG A 3 A_FireRailgun\n  PLSG B 20\n  goto Ready\n }\n}\n"
	"actor TestRailLeft : OneShotGun { states {\n Fire:\n  PLSG A 3 A_FireRailgunLeft\n  PLSG B 20\n  goto Ready\n }\n}\n"
	"actor TestOldBFG : OneShotGun { states {\n Fire:\n  PLSG A 3 A_FireOldBFG\n  PLSG B 20\n  goto Ready\n }\n}\n"
	"actor TestGrenadeGun : OneShotGun { states {\n Fire:\n  PLSG A 3 A_FireSTGrenade\n  PLSG B 20\n  goto Ready\n }\n}\n"
	"actor PlasmaBall1 : PlasmaBall {}\nactor PlasmaBall2 : PlasmaBall {}\n";

}

// The railgun does 150 damage, 100 in deathmatch, from the middle or from a side.
TEST_F(TolmWeapons, RailgunDamageByGameMode)
{
	struct Case { const char *gun; int dm; int loss; };
	const Case cases[] = { { "TestRail", 0, 150 }, { "TestRail", 1, 100 }, { "TestRailLeft", 0, 150 } };
	for (const Case &c : cases)
	{
		TearDown();
		extra = OneShotGuns;
		SetUp();
		AActor *target = PlaceTarget(300);
		AWeapon *weapon = Give(c.gun);
		SetAmmo("Cell", 10);
		Ready(weapon);
		deathmatch = c.dm;
		for (int t = 0; t < 10 && Ammo("Cell") == 10; ++t) Tic(BT_ATTACK);
		deathmatch = 0;
		EXPECT_EQ(Ammo("Cell"), 9) << c.gun;
		EXPECT_EQ(100000 - target->health, c.loss) << c.gun << " deathmatch " << c.dm;
	}
	extra.clear();
}

// The old plasma-ball gun fires its two balls with spread but leaves the aim and the weapon's
// autoaim setting as they were; the grenade goes out above the aim, which is restored.
TEST_F(TolmWeapons, OldBallGunAndGrenadeRestoreTheAim)
{
	struct Case { const char *gun; std::vector<const char *> spawned; };
	const Case cases[] = { { "TestOldBFG", { "PlasmaBall1", "PlasmaBall2" } }, { "TestGrenadeGun", { "Grenade" } } };
	for (const Case &c : cases)
	{
		TearDown();
		extra = OneShotGuns;
		SetUp();
		AWeapon *weapon = Give(c.gun);
		SetAmmo("Cell", 10);
		Ready(weapon);
		body->pitch = 0;
		angle_t angle = body->angle;
		DWORD flags = weapon->WeaponFlags;
		for (int t = 0; t < 10 && Ammo("Cell") == 10; ++t) Tic(BT_ATTACK);
		EXPECT_EQ(Ammo("Cell"), 9) << c.gun;
		EXPECT_EQ(body->angle, angle) << c.gun;
		EXPECT_EQ(body->pitch, 0) << c.gun;
		EXPECT_EQ(weapon->WeaponFlags, flags) << c.gun;
		for (const char *cls : c.spawned)
		{
			EXPECT_EQ(Count(cls), 1) << c.gun << " " << cls;
		}
	}
	EXPECT_EQ(player->extraLight, 0) << "the grenade gun leaves the light alone";
	// The grenade left going upwards although the player looked straight ahead.
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (a->GetClass() == Class("Grenade")) EXPECT_GT(a->velz, 0);
	}
	extra.clear();
}
