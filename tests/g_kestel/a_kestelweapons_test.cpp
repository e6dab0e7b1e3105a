// The fourth game's weapons as the engine's definitions make them: every editor number of a weapon
// or its ammunition spawns its class; each weapon and its second form fire from the ready state,
// spend their own ammunition and hurt a target alike from a fixed seed; the accuracy spread, the
// dagger's stamina and its alert, the bolts' and the phosphorus' special damage, the torpedo's
// wave, the spreading fire and the checked helpers.

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/ednumthings.h"
#include "support/definitions.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/sounddefs.h"
#include "support/tempfile.h"

#include "a_artifacts.h"
#include "a_kestelweapons.h"
#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "mapdata.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "p_mapthings.h"
#include "p_pspr.h"
#include "p_things.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "s_sound.h"
#include "w_wad.h"
#include "tables.h"
#include "thingdef_exp.h"

using namespace testsupport;

#define ACTION(name) \
	void AF_##name(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, \
		StateCallData *statecall)
ACTION(A_JabDagger);
ACTION(A_FireFlamer);
ACTION(A_MaulerTorpedoWave);
ACTION(A_Burnination);
ACTION(A_FireAssaultGun);
#define PACTION(name) \
	void AFP_##name(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, \
		StateCallData *statecall)
PACTION(A_AlertMonsters);

namespace
{

void Call(void (*action)(AActor *, AActor *, FState *, int, StateCallData *), AActor *self)
{
	action(self, self, nullptr, 0, nullptr);
}


// A target that never dies in a test and shows its hits as puffs; a bleeding one; a boss; a
// monster that a stab hurts into a pain state of its own; a guard that sees stabs, and one that
// has no See state to enter.
const char *const Targets =
	"actor WeaponTarget { Health 100000 Radius 40 Height 128 Mass 100000 +SOLID +SHOOTABLE +NOBLOOD\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
	"actor BleedingTarget : WeaponTarget { -NOBLOOD }\n"
	"actor BossTarget : BleedingTarget { +BOSS }\n"
	"actor StabbedMonster { Health 100 Radius 20 Height 56 +SOLID +SHOOTABLE +ISMONSTER\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n See:\n  TROO B -1\n  stop\n Pain:\n  TROO C -1\n  stop\n"
	" Pain.Dagger:\n  TROO D -1\n  stop\n }\n}\n"
	"actor DaggerGuard : StabbedMonster { +SEESDAGGERS SeeSound \"misc/swish\" }\n"
	"actor DaggerStatue { Health 100 Radius 20 Height 56 +SOLID +SHOOTABLE +SEESDAGGERS\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
	"actor WeaponTester : PlayerPawn { Speed 1 Health 100 Radius 16 Height 56 Player.DisplayName \"Tester\"\n"
	" states {\n Spawn:\n  PLAY A -1\n  stop\n Missile:\n  PLAY E 12\n  goto Spawn\n Melee:\n  PLAY F 6\n  goto Missile\n }\n}\n";

int Count(const char *cls)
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

AActor *First(const char *cls)
{
	const PClass *type = PClass::FindClass(cls);
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (a->GetClass() == type && !(a->ObjectFlags & OF_EuthanizeMe)) return a;
	}
	return nullptr;
}

class KestelWeapons : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ Targets });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		EXPECT_EQ(loaded.printed.find("actors/kestel/"), std::string::npos) << loaded.printed;
		R_InitTables();
		// One plain skill, so players take their damage unscaled.
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		rngseed = 1234;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024, [](int) { return MapSector{ 0, 256 }; }));
		ASSERT_TRUE(room->ok);
		level.time = level.maptime = 0;
		multiplayer = false;
		body = room->PlacePlayer("WeaponTester", 200, 512);
		ASSERT_NE(body, nullptr);
		player = body->player;
	}
	void TearDown() override
	{
		multiplayer = false;
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
		AllSkills.Clear();
	}
	static AActor *Spawn(const char *cls, double x, double y, double z = -1)
	{
		return AActor::StaticSpawn(Class(cls), Units(x), Units(y), z < 0 ? SPAWNZ_FLOOR : Units(z), NO_REPLACE);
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
	void Ready(AWeapon *weapon)
	{
		player->nextWeapon = weapon;
		P_BringUpWeapon(player);
		for (int tics = 0; player->psprites[PSPR_WEAPON].state != weapon->GetReadyState() && tics < 200; ++tics)
		{
			Tic();
		}
		ASSERT_EQ(player->heldWeapon, weapon);
	}

	std::unique_ptr<PlayLevel> room;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Each row: the weapon, its ammunition and what one pull of the trigger spends, the class one
// pull leaves in the world and how many, the damage the target ahead has taken 60 tics later from
// the fixture's seed, and the health the wielder has left of 1000 (the torpedo hurts its firer,
// the spreading phosphorus everyone near).
struct WeaponCase
{
	const char *weapon;
	const char *ammo;
	int perShot;
	const char *leaves;
	int leavesCount;
	int damage;
	int health;
};
const WeaponCase WeaponCases[] = {
	{ "PunchDagger", nullptr, 0, "KestelSpark", 1, 6, 1000 },
	{ "KestelCrossbow", "ElectricBolts", 1, "ElectricBolt", 1, 10, 1000 },
	// The poison bolt does nothing to what does not bleed.
	{ "KestelCrossbow2", "PoisonBolts", 1, "PoisonBolt", 1, 0, 1000 },
	{ "AssaultGun", "ClipOfBullets", 3, "KestelPuff", 1, 24, 1000 },
	{ "MiniMissileLauncher", "MiniMissiles", 1, "MiniMissile", 1, 59, 1000 },
	{ "FlameThrower", "EnergyPod", 1, "FlameMissile", 1, 4, 1000 },
	{ "Mauler", "EnergyPod", 20, "MaulerPuff", 20, 180, 1000 },
	{ "Mauler2", "EnergyPod", 30, "MaulerTorpedo", 1, 831, 980 },
	// A pull throws a grenade to each side, each paid for.
	{ "KestelGrenadeLauncher", "HEGrenadeRounds", 2, "HEGrenade", 1, 4, 1000 },
	// The burning phosphorus spreads and hurts everything near it, its thrower too: the target
	// stands farther off.
	{ "KestelGrenadeLauncher2", "PhosphorusGrenadeRounds", 2, "PhosphorousGrenade", 1, 4, 370 },
};

TEST_F(KestelWeapons, EachWeaponFiresSpendsItsAmmunitionAndHurtsAlikeFromAFixedSeed)
{
	for (const WeaponCase &c : WeaponCases)
	{
		SCOPED_TRACE(c.weapon);
		TearDown();
		SetUp();
		bool melee = c.ammo == nullptr;
		bool phosphorus = strcmp(c.weapon, "KestelGrenadeLauncher2") == 0;
		AActor *target = Spawn("WeaponTarget", 200 + (melee ? 50 : phosphorus ? 250 : 180), 512);
		ASSERT_NE(target, nullptr);
		AWeapon *weapon = Give(c.weapon);
		ASSERT_NE(weapon, nullptr);
		if (c.ammo != nullptr) SetAmmo(c.ammo, 100);
		// A wielder that outlives its own fire.
		player->health = body->health = 1000;
		Ready(weapon);
		FRandom::StaticClearRandom();
		int before = Count(c.leaves);
		int tics = 0;
		while (Count(c.leaves) == before && tics < 40)
		{
			Tic(BT_ATTACK);
			++tics;
		}
		ASSERT_LT(tics, 40) << "left nothing";
		EXPECT_EQ(Count(c.leaves) - before, c.leavesCount);
		// The rest of the pull without the trigger held.
		for (int i = 0; i < 60; ++i) Tic();
		if (c.ammo != nullptr) EXPECT_EQ(Ammo(c.ammo), 100 - c.perShot);
		EXPECT_EQ(100000 - target->health, c.damage);
		EXPECT_EQ(body->health, c.health);
	}
}


// The spread of a player's shot: Random2() of the stream shifted by s less a twentieth of the
// accuracy, for the crossbow (18), the mini missiles (19) and the assault gun (20).
TEST_F(KestelWeapons, AccuracyNarrowsTheSpread)
{
	struct Case { int accuracy; int s; int shift; };
	const Case cases[] = {
		{ 0, 18, 18 }, { 0, 19, 19 }, { 0, 20, 20 },
		{ 100, 18, 13 }, { 100, 19, 14 }, { 100, 20, 15 },
		{ 20, 18, 17 },
		// Far past any training the count wraps modulo 32 instead of shifting out of range.
		{ 500, 18, 25 },
	};
	FRandom *rng = FRandom::StaticFindRNG("FireElectric");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.accuracy * 100 + c.s);
		body->accuracy = c.accuracy;
		FRandom::StaticClearRandom();
		int spread = KestelSpread(body, *rng, c.s);
		FRandom::StaticClearRandom();
		int r = rng->Random2();
		EXPECT_EQ(spread, int(uint32_t(r) << c.shift));
	}
}

// The assault gun's first shot goes true (one draw: the damage); held fire spreads (two more).
// Its sound plays even when the ammunition refuses the shot, which then leaves no puff.
TEST_F(KestelWeapons, AssaultGunFirstShotGoesTrue)
{
	AWeapon *gun = Give("AssaultGun");
	ASSERT_NE(gun, nullptr);
	SetAmmo("ClipOfBullets", 10);
	Ready(gun);
	FRandom *rng = FRandom::StaticFindRNG("KestelGunShot");
	for (int refire : { 0, 1 })
	{
		SCOPED_TRACE(refire);
		player->refireCount = short(refire);
		FRandom::StaticClearRandom();
		Call(AF_A_FireAssaultGun, body);
		int next = (*rng)();
		FRandom::StaticClearRandom();
		int draws = 0;
		while ((*rng)() != next && draws < 10) ++draws;
		EXPECT_EQ(draws, refire == 0 ? 1 : 3);
	}
	EXPECT_EQ(Ammo("ClipOfBullets"), 8);
	SetAmmo("ClipOfBullets", 0);
	int puffs = Count("KestelPuff");
	Call(AF_A_FireAssaultGun, body);
	EXPECT_EQ(Count("KestelPuff"), puffs) << "no ammunition, no shot";
}

// Each burst of the flame thrower leaves the wielder turned by its jitter.
TEST_F(KestelWeapons, FlameThrowerLeavesTheViewTurned)
{
	AWeapon *flamer = Give("FlameThrower");
	ASSERT_NE(flamer, nullptr);
	SetAmmo("EnergyPod", 10);
	Ready(flamer);
	FRandom *rng = FRandom::StaticFindRNG("FlameThrower");
	body->angle = ANGLE_90;
	FRandom::StaticClearRandom();
	Call(AF_A_FireFlamer, body);
	Call(AF_A_FireFlamer, body);
	FRandom::StaticClearRandom();
	int first = rng->Random2();
	int second = rng->Random2();
	EXPECT_EQ(body->angle, angle_t(ANGLE_90 + (uint32_t(first) << 18) + (uint32_t(second) << 18)));
	EXPECT_EQ(Ammo("EnergyPod"), 8);
	EXPECT_EQ(Count("FlameMissile"), 2);
}

// The dagger: (d mod (power + 8)) * (power + 2), power a tenth of the stamina up to 10, ten times
// that with the strength power; a negative stamina stabs as none (the modulus stays positive).
TEST_F(KestelWeapons, DaggerGrowsWithStaminaAndStrength)
{
	struct Case { int stamina; bool strength; int mod; int factor; };
	const Case cases[] = {
		{ 0, false, 8, 2 },
		{ 50, false, 13, 7 },
		{ 100, false, 18, 12 },
		{ 100, true, 18, 120 },
		{ 400, false, 18, 12 },
		{ -80, false, 8, 2 },
		{ INT_MIN, false, 8, 2 },
	};
	FRandom *rng = FRandom::StaticFindRNG("JabDagger");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.stamina);
		TearDown();
		SetUp();
		AActor *victim = Spawn("BleedingTarget", 250, 512);
		ASSERT_NE(victim, nullptr);
		body->stamina = c.stamina;
		if (c.strength) body->GiveInventoryType(RUNTIME_CLASS(APowerStrength));
		FRandom::StaticClearRandom();
		int d = (*rng)();
		FRandom::StaticClearRandom();
		Call(AF_A_JabDagger, body);
		EXPECT_EQ(100000 - victim->health, (d % c.mod) * c.factor);
		EXPECT_TRUE(body->flags & MF_JUSTATTACKED) << "a hit";
	}
}

// A stab wakes its victim (into its pain state for daggers) and the guards of its sector that see
// daggers and see the stab; a victim already fighting alerts nobody.
TEST_F(KestelWeapons, DaggerAlertWakesTheGuardsThatSeeIt)
{
	for (bool inCombat : { false, true })
	{
		SCOPED_TRACE(inCombat);
		TearDown();
		SetUp();
		AActor *victim = Spawn("StabbedMonster", 260, 512);
		AActor *guard = Spawn("DaggerGuard", 600, 600);
		AActor *blind = Spawn("StabbedMonster", 600, 400);
		ASSERT_NE(victim, nullptr);
		ASSERT_NE(guard, nullptr);
		if (inCombat) victim->flags4 |= MF4_INCOMBAT;
		P_DaggerAlert(body, victim);
		EXPECT_EQ(guard->target.Get(), inCombat ? nullptr : body);
		EXPECT_EQ((guard->flags4 & MF4_INCOMBAT) != 0, !inCombat);
		EXPECT_EQ(guard->state, inCombat ? guard->SpawnState : guard->SeeState);
		EXPECT_EQ(blind->target.Get(), nullptr) << "it does not see daggers";
		if (!inCombat)
		{
			EXPECT_EQ(victim->target.Get(), body);
			EXPECT_EQ(victim->state, victim->FindState(NAME_Pain, FName("Dagger"), true));
		}
	}
	// A watcher without a See state takes the attacker as its target and stays where it was.
	TearDown();
	SetUp();
	AActor *victim = Spawn("StabbedMonster", 260, 512);
	AActor *statue = Spawn("DaggerStatue", 600, 600);
	ASSERT_NE(statue, nullptr);
	P_DaggerAlert(body, victim);
	ASSERT_FALSE(statue->ObjectFlags & OF_EuthanizeMe) << "the watcher vanished";
	EXPECT_EQ(statue->target.Get(), body);
	EXPECT_TRUE(statue->flags4 & MF4_INCOMBAT);
	EXPECT_EQ(statue->state, statue->SpawnState);

	// A dead victim or one that is no monster wakes nobody.
	TearDown();
	SetUp();
	AActor *target = Spawn("BleedingTarget", 260, 512);
	AActor *guard = Spawn("DaggerGuard", 600, 600);
	P_DaggerAlert(body, target);
	EXPECT_EQ(guard->target.Get(), nullptr);
}

// The poison bolt: nothing to the bloodless, 50 to a boss, a kill to anything else below a
// million health, 1 above. The phosphorus: half to the bloodless, the usual rule to the rest.
TEST_F(KestelWeapons, SpecialDamageOfBoltsAndFire)
{
	struct Case { const char *missile; const char *victim; int health; int damage; int expected; };
	const Case cases[] = {
		{ "PoisonBolt", "WeaponTarget", 100, 500, -1 },
		{ "PoisonBolt", "BossTarget", 5000, 500, 50 },
		{ "PoisonBolt", "BleedingTarget", 60, 500, 70 },
		{ "PoisonBolt", "BleedingTarget", 999999, 500, 1000009 },
		{ "PoisonBolt", "BleedingTarget", 1000000, 500, 1 },
		{ "PhosphorousFire", "WeaponTarget", 100, 17, 8 },
		{ "PhosphorousFire", "BleedingTarget", 100, 17, 17 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::string(c.missile) + " " + c.victim + " " + std::to_string(c.health));
		AActor *missile = Spawn(c.missile, 300, 300, 32);
		AActor *victim = Spawn(c.victim, 600, 600);
		ASSERT_NE(missile, nullptr);
		ASSERT_NE(victim, nullptr);
		victim->health = c.health;
		EXPECT_EQ(missile->DoSpecialDamage(victim, c.damage, NAME_None), c.expected);
		missile->Destroy();
		victim->Destroy();
	}
}

// Who is heard: a monster without a player target and without flags alerts nobody; flag 1 makes
// itself heard, flag 2 its target even when no player.
TEST_F(KestelWeapons, AlertMonstersChoosesWhoIsHeard)
{
	AActor *monster = Spawn("StabbedMonster", 600, 600);
	AActor *other = Spawn("StabbedMonster", 700, 700);
	ASSERT_NE(monster, nullptr);
	monster->target = other;
	struct Case { int flags; AActor *heard; };
	const Case cases[] = { { 0, nullptr }, { 1, monster }, { 2, other } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.flags);
		monster->Sector->SoundTarget = nullptr;
		int index = StateParams.Reserve(2, RUNTIME_CLASS(AActor));
		StateParams.Set(index, new FxConstant(0, VOzirirPosition()));
		StateParams.Set(index + 1, new FxConstant(c.flags, VOzirirPosition()));
		AFP_A_AlertMonsters(monster, monster, nullptr, index, nullptr);
		EXPECT_EQ(monster->Sector->SoundTarget.Get(), c.heard);
	}
	// The player's own call: the player is heard.
	body->Sector->SoundTarget = nullptr;
	int index = StateParams.Reserve(2, RUNTIME_CLASS(AActor));
	StateParams.Set(index, new FxConstant(0, VOzirirPosition()));
	StateParams.Set(index + 1, new FxConstant(0, VOzirirPosition()));
	AFP_A_AlertMonsters(body, body, nullptr, index, nullptr);
	EXPECT_EQ(body->Sector->SoundTarget.Get(), body);
}

// The torpedo's wave under a low ceiling: 80 waves from a lowered height, the torpedo put back
// at its height and left turned 180 degrees less 16 binary-angle units.
TEST_F(KestelWeapons, TorpedoWaveUnderALowCeiling)
{
	AActor *torpedo = Spawn("MaulerTorpedo", 500, 500, 250);
	ASSERT_NE(torpedo, nullptr);
	torpedo->angle = 0x12345678;
	torpedo->target = body;
	fixed_t z = torpedo->z;
	fixed_t waveHeight = GetDefaultByName("MaulerTorpedoWave")->height;
	ASSERT_LT(torpedo->ceilingz - z, waveHeight);
	Call(AF_A_MaulerTorpedoWave, torpedo);
	EXPECT_EQ(torpedo->z, z);
	EXPECT_EQ(torpedo->angle, angle_t(0x12345678u + ANGLE_180 - 16));
	EXPECT_EQ(Count("MaulerTorpedoWave"), 80);
	AActor *wave = First("MaulerTorpedoWave");
	ASSERT_NE(wave, nullptr);
	EXPECT_EQ(wave->z, torpedo->ceilingz - waveHeight);
	EXPECT_EQ(wave->target.Get(), body);
}

// Burning phosphorus spreads one dropped flame a call; a dropped flame spreads no further.
TEST_F(KestelWeapons, DroppedFlamesDoNotSpread)
{
	for (bool dropped : { false, true })
	{
		SCOPED_TRACE(dropped);
		TearDown();
		SetUp();
		AActor *fire = Spawn("PhosphorousFire", 500, 500);
		ASSERT_NE(fire, nullptr);
		if (dropped) fire->flags |= MF_DROPPED;
		fire->velx = fire->vely = fire->velz = 0;
		Call(AF_A_Burnination, fire);
		EXPECT_EQ(Count("PhosphorousFire"), dropped ? 1 : 2);
		EXPECT_EQ(fire->velz, -8 * FRACUNIT);
		if (!dropped)
		{
			AActor *spread = nullptr;
			TThinkerIterator<AActor> it;
			AActor *a;
			while ((a = it.Next()) != nullptr) if (a != fire && a->GetClass() == fire->GetClass()) spread = a;
			ASSERT_NE(spread, nullptr);
			EXPECT_TRUE(spread->flags & MF_DROPPED);
			EXPECT_EQ(spread->z, fire->z + 4 * FRACUNIT);
			EXPECT_GE(spread->reactiontime, 2);
			EXPECT_LE(spread->reactiontime, 5);
		}
	}
}

// State offsets are checked: n states on within the same class, none past its last state or
// from no state.
TEST_F(KestelWeapons, StateOffsetsStayInsideTheirClass)
{
	FActorInfo *info = Info("Sigil");
	ASSERT_NE(info, nullptr);
	FState *first = info->ClassStates;
	int count = info->ClassStateCount;
	EXPECT_EQ(KestelStateAfter(first, 0), first);
	EXPECT_EQ(KestelStateAfter(first, count - 1), first + count - 1);
	EXPECT_EQ(KestelStateAfter(first, count), nullptr);
	EXPECT_EQ(KestelStateAfter(first, -1), nullptr);
	EXPECT_EQ(KestelStateAfter(first + 1, INT_MAX), nullptr);
	EXPECT_EQ(KestelStateAfter(nullptr, 1), nullptr);
}

// The published editor numbers of the game's weapons, ammunition and Sigil pieces.
struct EdNumCase { int ednum; const char *cls; };
const EdNumCase EdNums[] = {
	{ 2001, "KestelCrossbow" }, { 2002, "AssaultGun" }, { 2006, "AssaultGunStanding" },
	{ 2003, "MiniMissileLauncher" }, { 2004, "Mauler" }, { 2005, "FlameThrower" },
	{ 154, "KestelGrenadeLauncher" }, { 77, "Sigil1" }, { 78, "Sigil2" }, { 79, "Sigil3" }, { 80, "Sigil4" },
	{ 81, "Sigil5" }, { 152, "HEGrenadeRounds" }, { 153, "PhosphorusGrenadeRounds" }, { 2007, "ClipOfBullets" },
	{ 2048, "BoxOfBullets" }, { 2010, "MiniMissiles" }, { 2046, "CrateOfMissiles" }, { 2047, "EnergyPod" },
	{ 17, "EnergyPack" }, { 114, "ElectricBolts" }, { 115, "PoisonBolts" }, { 183, "AmmoSatchel" },
};

class KestelWeaponData : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		ResetMapInfoState();
		std::vector<ArchiveEntry> core = MapInfoResources();
		LoadCoreAndWads(dir, core, {});
		std::string parsed = CaptureConsole([] { G_ParseMapInfo("mapinfo/kestel.txt"); });
		EXPECT_EQ(parsed.find("rror"), std::string::npos) << parsed;
		std::string out = CaptureConsole([] { InitActorNumsFromMapinfo(); });
		EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;
		R_InitTables();
		UCVarValue v;
		v.Int = 2;
		FindCVar("skill", nullptr)->ForceSet(v, CVT_Int);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
		TolmEdMap.Clear();
		ResetMapInfoState();
		AllSkills.Clear();
	}
	TempDir dir;
	std::unique_ptr<PlayLevel> room;
};

// A map with one thing of every number: each spawns its own class.
TEST_F(KestelWeaponData, EveryEditorNumberSpawnsItsClass)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096));
	ASSERT_TRUE(room->ok);
	ExpectEditorNumbersSpawnTheirClasses(EdNums);
}

// Every named stream of the weapons exists once, so savegames and network checks see each.
TEST(KestelWeaponStreams, EachStreamExistsOnce)
{
	const char *names[] = { "JabDagger", "FireElectric", "KestelGunShot", "MiniMissile", "FlameThrower", "FlameDie",
		"Mauler1", "Mauler2", "PhBurn" };
	std::string seeds = FRandom::StaticSeedsText().GetChars();
	for (const char *name : names)
	{
		int count = 0;
		std::istringstream lines(seeds);
		std::string line;
		while (std::getline(lines, line))
		{
			if (line.compare(0, strlen(name) + 1, std::string(name) + ":") == 0) ++count;
		}
		EXPECT_EQ(count, 1) << name;
	}
}


// The weapons' sound names reach their lumps.
TEST(KestelWeaponSounds, NamesReachTheirLumps)
{
	std::string text = ReadResource("filter/game-Kestel/sndinfo.weapons");
	ASSERT_FALSE(text.empty());
	std::vector<ArchiveEntry> lumps;
	std::istringstream lines(text);
	std::string line;
	int names = 0;
	while (std::getline(lines, line))
	{
		std::istringstream words(line);
		std::vector<std::string> w;
		std::string word;
		while (words >> word) w.push_back(word);
		if (w.size() != 2 || w[0][0] == '/') continue;
		++names;
		std::string lump = w[1];
		for (char &ch : lump) ch = char(toupper(ch));
		bool have = false;
		for (const ArchiveEntry &e : lumps) have = have || e.name == lump;
		if (!have) lumps.push_back({ lump, "x" });
	}
	EXPECT_GT(names, 20);
	lumps.push_back({ "SNDINFO", text });
	TempDir dir;
	SoundDefsResult result = LoadSoundDefs(dir, lumps);
	EXPECT_EQ(result.error, "");
	EXPECT_EQ(result.printed.find("rror"), std::string::npos) << result.printed;
	struct Case { const char *sound; const char *lump; };
	const Case cases[] = {
		{ "misc/swish", "SWISH" }, { "misc/metalhit", "MTALHT" }, { "weapons/xbowshoot", "XBOWSH" },
		{ "weapons/assaultgun", "RIFLE" }, { "weapons/mauler1", "PGRDAT" }, { "weapons/sigilcharge", "SIGLUP" },
		{ "world/largefire", "LGFIRE" },
	};
	for (const Case &c : cases)
	{
		int id = S_FindSound(c.sound);
		ASSERT_NE(id, 0) << c.sound;
		EXPECT_EQ(S_sfx[id].LumpNum, Wads.CheckNumForName(c.lump)) << c.sound;
	}
	UnloadSoundDefs();
}

}
