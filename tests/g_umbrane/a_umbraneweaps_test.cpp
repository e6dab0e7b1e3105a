// The second game's weapons as the engine's definitions make them: each form fires from its
// ready state, spends its own ammunition and leaves its puffs or missiles, and from a fixed seed
// hurts a target by the same amount every run; the mace balls, the rain storms, the flamethrower
// and the special damage of the native missiles.

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/xfloors.h"

#include "a_pickups.h"
#include "c_cvars.h"
#include "a_umbraneweaps.h"
#include "actor.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"
#include "p_pspr.h"
#include "r_main.h"
#include "r_state.h"
#include "r_translate.h"
#include "tables.h"
#include "textures.h"
#include "thingdef.h"

using namespace testsupport;

#define ACTION(name) \
	void AF_##name(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, \
		StateCallData *statecall)
ACTION(A_MacePL1Check);
ACTION(A_MaceBallImpact);
ACTION(A_MaceBallImpact2);
ACTION(A_AddPlayerRain);
ACTION(A_SkullRodStorm);
ACTION(A_HideInCeiling);
ACTION(A_InitPhoenixPL2);
ACTION(A_FirePhoenixPL2);
ACTION(A_SpawnRippers);
ACTION(A_FireGoldWandPL1);
ACTION(A_DeathBallImpact);
ACTION(A_FireMacePL2);

namespace
{

void SetDeathmatch(int value)
{
	UCVarValue v;
	v.Int = value;
	FindCVar("deathmatch", nullptr)->ForceSet(v, CVT_Int);
}

void Call(void (*action)(AActor *, AActor *, FState *, int, StateCallData *), AActor *self)
{
	action(self, self, nullptr, 0, nullptr);
}

// A target that shows every hit as a puff (it does not bleed) and never dies in a test.
const char *const Target =
	"actor WeaponTarget { Health 100000 Radius 40 Height 128 Mass 100000 +SOLID +SHOOTABLE +NOBLOOD\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n See:\n  TROO A -1\n  stop\n }\n}\n"
	"actor BossTarget : WeaponTarget { +BOSS }\n"
	"actor SquashTarget : WeaponTarget { +DONTSQUASH }\n"
	"actor DrainlessTarget : WeaponTarget { +DONTDRAIN }\n";

// The iron lich and the sorcerer's second form, where the monsters' definitions are not there.
const char *const BossStandIns =
	"actor Ironlich { Health 700 Radius 40 Height 72 +SOLID +SHOOTABLE +BOSS\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
	"actor Sorcerer2 { Health 3500 Radius 16 Height 70 +SOLID +SHOOTABLE +BOSS\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n";

// Whether the engine's own definitions already have the class (the monsters may come later).
bool EngineDefines(const char *cls)
{
	std::string want = std::string("actor ") + cls;
	for (char &ch : want) ch = char(tolower(ch));
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/actors/umbrane"))
	{
		std::ifstream in(entry.path(), std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		std::string text = ss.str();
		for (char &ch : text) ch = char(tolower(ch));
		for (const char *after : { " ", "\n", "\r", "\t", ":" })
		{
			if (text.find(want + after) != std::string::npos) return true;
		}
	}
	return false;
}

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

class UmbraneWeapons : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::vector<std::string> addon{ Target };
		static const bool standIns = !EngineDefines("Ironlich") || !EngineDefines("Sorcerer2");
		if (standIns) addon.push_back(BossStandIns);
		LoadedDefinitions loaded = LoadDefinitions(addon);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		R_InitTables();
		rngseed = 1234;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		level.time = level.maptime = 0;
		multiplayer = false;
		body = room->PlacePlayer("UmbranePlayer", 200, 512);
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
	}
	// Spawned as a map spawns it (in its first state), on the floor or at the height given.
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
	// The weapon in hand, raised, in its ready state.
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

// Each row: the weapon form, its ammunition and what one attack spends, the two classes one attack
// leaves in the world with their counts, and the damage the target ahead has taken 40 tics after
// the trigger was pulled through one pass of the fire states, from the fixture's seed (the
// gauntlets and the mace strike on several frames of a pass, the skull rod fires on two; the
// powered mace's death ball kills outright).
struct WeaponCase
{
	const char *weapon;
	const char *ammo;
	int perShot;
	const char *leaves;
	int leavesCount;
	const char *also;
	int alsoCount;
	int damage;
};
const WeaponCase WeaponCases[] = {
	{ "Staff", nullptr, 0, "StaffPuff", 1, nullptr, 0, 8 },
	{ "StaffPowered", nullptr, 0, "StaffPuff2", 1, nullptr, 0, 21 },
	{ "Gauntlets", nullptr, 0, "GauntletPuff1", 1, nullptr, 0, 22 },
	{ "GauntletsPowered", nullptr, 0, "GauntletPuff2", 1, nullptr, 0, 22 },
	{ "GoldWand", "GoldWandAmmo", 1, "GoldWandPuff1", 1, nullptr, 0, 7 },
	{ "GoldWandPowered", "GoldWandAmmo", 1, "GoldWandFX2", 2, "GoldWandPuff2", 5, 28 },
	{ "Crossbow", "CrossbowAmmo", 1, "CrossbowFX1", 1, "CrossbowFX3", 2, 68 },
	{ "CrossbowPowered", "CrossbowAmmo", 1, "CrossbowFX2", 3, "CrossbowFX3", 2, 106 },
	{ "Blaster", "BlasterAmmo", 1, "BlasterPuff", 1, nullptr, 0, 32 },
	{ "BlasterPowered", "BlasterAmmo", 5, "BlasterFX1", 1, nullptr, 0, 58 },
	{ "SkullRod", "SkullRodAmmo", 1, "HornRodFX1", 1, nullptr, 0, 36 },
	{ "SkullRodPowered", "SkullRodAmmo", 5, "HornRodFX2", 1, nullptr, 0, 150 },
	{ "PhoenixRod", "PhoenixRodAmmo", 1, "PhoenixFX1", 1, nullptr, 0, 216 },
	{ "Mace", "MaceAmmo", 1, "MaceFX1", 1, nullptr, 0, 38 },
	{ "MacePowered", "MaceAmmo", 5, "MaceFX4", 1, nullptr, 0, 1000000 },
};

TEST_F(UmbraneWeapons, EachFormFiresSpendsItsAmmunitionAndHurtsAlikeFromAFixedSeed)
{
	for (const WeaponCase &c : WeaponCases)
	{
		TearDown();
		SetUp();
		bool melee = c.ammo == nullptr;
		AActor *target = Spawn("WeaponTarget", 200 + (melee ? 50 : 140), 512);
		ASSERT_NE(target, nullptr);
		const PClass *cls = Class(c.weapon);
		ASSERT_NE(cls, nullptr) << c.weapon;
		AWeapon *weapon = static_cast<AWeapon *>(GetDefaultByType(cls));
		bool powered = (weapon->WeaponFlags & WIF_POWERED_UP) != 0;
		// The powered form comes with its plain sister.
		AWeapon *plain = Give(powered ? weapon->SisterWeaponType->TypeName.GetChars() : c.weapon);
		ASSERT_NE(plain, nullptr) << c.weapon;
		AWeapon *form = powered ? plain->SisterWeapon.Get() : plain;
		ASSERT_NE(form, nullptr) << c.weapon;
		ASSERT_EQ(form->GetClass(), cls) << c.weapon;
		if (c.ammo != nullptr) SetAmmo(c.ammo, 50);
		Ready(form);
		FRandom::StaticClearRandom();
		int leavesBefore = Count(c.leaves);
		int alsoBefore = c.also != nullptr ? Count(c.also) : 0;
		int tics = 0;
		while (Count(c.leaves) == leavesBefore && tics < 40)
		{
			Tic(BT_ATTACK);
			++tics;
		}
		ASSERT_LT(tics, 40) << c.weapon << " left nothing";
		EXPECT_EQ(Count(c.leaves) - leavesBefore, c.leavesCount) << c.weapon;
		if (c.also != nullptr) EXPECT_EQ(Count(c.also) - alsoBefore, c.alsoCount) << c.weapon;
		if (c.ammo != nullptr) EXPECT_EQ(Ammo(c.ammo), 50 - c.perShot) << c.weapon;
		for (int i = 0; i < 40; ++i) Tic();
		EXPECT_EQ(100000 - target->health, c.damage) << c.weapon;
	}
}

// A ball of the plain mace flies straight for four checks, then falls at an eighth of gravity at 7
// units a tic in the direction it had; a ball that stands still keeps no speed at all.
TEST_F(UmbraneWeapons, MaceBallFallsAfterItsTimer)
{
	struct Case { fixed_t vx, vy; fixed_t wantx, wanty; };
	const Case cases[] = {
		{ 3 * FRACUNIT, 4 * FRACUNIT, 275251, 367001 },
		{ -20 * FRACUNIT, 0, -7 * FRACUNIT, 0 },
		{ 0, 0, 0, 0 },
	};
	for (const Case &c : cases)
	{
		AActor *ball = Spawn("MaceFX1", 300, 512, 40);
		ASSERT_NE(ball, nullptr);
		ball->velx = c.vx;
		ball->vely = c.vy;
		ball->velz = 2 * FRACUNIT;
		ball->special1 = 16;
		for (int i = 0; i < 3; ++i)
		{
			Call(AF_A_MacePL1Check, ball);
			EXPECT_TRUE(ball->flags & MF_NOGRAVITY) << i;
		}
		EXPECT_EQ(ball->special1, 4);
		Call(AF_A_MacePL1Check, ball);
		EXPECT_EQ(ball->special1, 0);
		EXPECT_FALSE(ball->flags & MF_NOGRAVITY);
		EXPECT_EQ(ball->gravity, FRACUNIT / 8);
		EXPECT_EQ(ball->velx, c.wantx);
		EXPECT_EQ(ball->vely, c.wanty);
		EXPECT_EQ(ball->velz, FRACUNIT);
		// Once fallen, the check does nothing more.
		Call(AF_A_MacePL1Check, ball);
		EXPECT_EQ(ball->velx, c.wantx);
		ball->Destroy();
	}
}

// The mace ball bounces once at three quarters of its speed and stops on the next impact; the
// lobbed ball splits into two small balls sideways while it still falls fast, and stops when slow.
TEST_F(UmbraneWeapons, MaceBallsBounceAndSplit)
{
	AActor *ball = Spawn("MaceFX1", 300, 512, 40);
	ASSERT_NE(ball, nullptr);
	ball->flags |= MF_INFLOAT;
	ball->velz = 4 * FRACUNIT;
	ball->velx = 5 * FRACUNIT;
	Call(AF_A_MaceBallImpact, ball);
	EXPECT_EQ(ball->health, 1234);
	EXPECT_EQ(ball->velz, 3 * FRACUNIT);
	EXPECT_EQ(ball->BounceFlags, 0);
	EXPECT_EQ(ball->state, ball->SpawnState);
	Call(AF_A_MaceBallImpact, ball);
	EXPECT_EQ(ball->velx, 0);
	EXPECT_EQ(ball->velz, 0);
	EXPECT_TRUE(ball->flags & MF_NOGRAVITY);
	EXPECT_EQ(ball->gravity, FRACUNIT);

	struct Case { fixed_t velz; int tinies; };
	const Case cases[] = { { 4 * FRACUNIT, 2 }, { 2 * FRACUNIT, 2 }, { 0x1FFFF, 0 } };
	for (const Case &c : cases)
	{
		AActor *lobbed = Spawn("MaceFX2", 300, 512, 40);
		ASSERT_NE(lobbed, nullptr);
		lobbed->target = body;
		lobbed->flags |= MF_INFLOAT;
		lobbed->velz = c.velz;
		lobbed->velx = 6 * FRACUNIT;
		int before = Count("MaceFX3");
		Call(AF_A_MaceBallImpact2, lobbed);
		EXPECT_EQ(Count("MaceFX3") - before, c.tinies) << c.velz;
		if (c.tinies > 0)
		{
			EXPECT_EQ(lobbed->velz, (c.velz * 192) >> 8);
			AActor *tiny = First("MaceFX3");
			ASSERT_NE(tiny, nullptr);
			EXPECT_EQ(tiny->target, body);
			EXPECT_EQ(tiny->velz, lobbed->velz);
		}
		else
		{
			EXPECT_EQ(lobbed->velx, 0);
			EXPECT_TRUE(lobbed->flags & MF_NOGRAVITY);
		}
		lobbed->Destroy();
		AActor *tiny;
		while ((tiny = First("MaceFX3")) != nullptr) tiny->Destroy();
	}
}

// A player with two storms who makes a third cuts the one with fewer drops left to 16 and lets it
// go; the tracker then holds the other and the new one. A storm that runs out leaves its slot.
TEST_F(UmbraneWeapons, RainTrackerKeepsTwoStorms)
{
	AActor *storms[3];
	const int drops[3] = { 100, 50, 80 };
	for (int i = 0; i < 3; ++i)
	{
		storms[i] = Spawn("HornRodFX2", 300 + 40 * i, 512, 40);
		ASSERT_NE(storms[i], nullptr);
		storms[i]->target = body;
		storms[i]->health = drops[i];
		Call(AF_A_AddPlayerRain, storms[i]);
	}
	ARainTracker *tracker = static_cast<ARainTracker *>(body->FindInventory(RUNTIME_CLASS(ARainTracker)));
	ASSERT_NE(tracker, nullptr);
	EXPECT_EQ(tracker->FirstRain, storms[0]);
	EXPECT_EQ(tracker->SecondRain, storms[2]);
	EXPECT_EQ(storms[1]->health, 16);
	EXPECT_EQ(storms[0]->health, 100);

	// The first storm's last call ends it and frees its slot.
	storms[0]->health = 0;
	Call(AF_A_SkullRodStorm, storms[0]);
	EXPECT_TRUE(storms[0]->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(tracker->FirstRain, nullptr);
	EXPECT_EQ(tracker->SecondRain, storms[2]);

	// A dead shooter registers nothing.
	AActor *late = Spawn("HornRodFX2", 500, 512, 40);
	late->target = body;
	body->health = 0;
	Call(AF_A_AddPlayerRain, late);
	EXPECT_NE(tracker->FirstRain, late);
	EXPECT_NE(tracker->SecondRain, late);
}

// The storm hides at the ceiling; its drops fall from there, untranslated in a single-player game
// and in the player's colour in multiplayer, carrying the player's number.
TEST_F(UmbraneWeapons, StormDropsFromTheCeiling)
{
	for (bool multi : { false, true })
	{
		multiplayer = multi;
		AActor *storm = Spawn("HornRodFX2", 400, 512, 40);
		ASSERT_NE(storm, nullptr);
		storm->target = body;
		storm->special2 = 0;
		storm->special1 = -1;
		storm->health = 100;
		Call(AF_A_HideInCeiling, storm);
		EXPECT_EQ(storm->bouncecount, -1);
		EXPECT_EQ(storm->z, storm->ceilingz + 4 * FRACUNIT);
		int before = Count("RainPillar");
		for (int i = 0; i < 20; ++i) Call(AF_A_SkullRodStorm, storm);
		EXPECT_EQ(storm->health, 80);
		ASSERT_GT(Count("RainPillar"), before);
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() != Class("RainPillar") || (a->ObjectFlags & OF_EuthanizeMe)) continue;
			EXPECT_EQ(a->Translation, multi ? DWORD(TRANSLATION(TRANSLATION_RainPillar, 0)) : 0u);
			EXPECT_EQ(a->target, body);
			EXPECT_EQ(a->velz, -a->Speed);
			EXPECT_LE(a->z + a->height, storm->ceilingz);
			a->Destroy();
		}
		storm->Destroy();
	}
	multiplayer = false;
}

// A flamethrower started with 350 flames fires 349 and powers down on the 350th call, which
// stops the flame and spends the powered rod's ammunition.
TEST_F(UmbraneWeapons, FlamethrowerRunsOnItsCount)
{
	AWeapon *rod = Give("PhoenixRod");
	ASSERT_NE(rod, nullptr);
	AWeapon *powered = rod->SisterWeapon;
	ASSERT_NE(powered, nullptr);
	SetAmmo("PhoenixRodAmmo", 10);
	Ready(powered);
	Call(AF_A_InitPhoenixPL2, body);
	EXPECT_EQ(static_cast<APhoenixRod *>(powered)->FlameCount, 350);
	int before = Count("PhoenixFX2");
	for (int i = 0; i < 349; ++i)
	{
		Call(AF_A_FirePhoenixPL2, body);
	}
	EXPECT_EQ(Count("PhoenixFX2") - before, 349);
	EXPECT_EQ(Ammo("PhoenixRodAmmo"), 10);
	player->refireCount = 3;
	Call(AF_A_FirePhoenixPL2, body);
	EXPECT_EQ(Count("PhoenixFX2") - before, 349);
	EXPECT_EQ(player->refireCount, 0);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, powered->FindState(FName("Powerdown")));
	EXPECT_EQ(Ammo("PhoenixRodAmmo"), 9);
}

// Under a solid 3D floor the storm hides below that floor, and each drop starts with its top at
// the floor's underside, not at the sector's ceiling above.
TEST_F(UmbraneWeapons, StormUnderA3DFloorRainsFromItsUnderside)
{
	SolidLayer layer(&sectors[0], &sectors[0], 80, 96);
	AActor *storm = Spawn("HornRodFX2", 400, 512, 40);
	ASSERT_NE(storm, nullptr);
	storm->target = body;
	storm->special1 = -1;
	storm->health = 100;
	Call(AF_A_HideInCeiling, storm);
	EXPECT_EQ(storm->bouncecount, 0);
	EXPECT_EQ(storm->z, 84 * FRACUNIT);
	int drops = 0;
	for (int i = 0; i < 30; ++i)
	{
		Call(AF_A_SkullRodStorm, storm);
		AActor *drop = First("RainPillar");
		if (drop == nullptr) continue;
		// (The missile spawn check has moved it on by half its fall.)
		EXPECT_EQ(drop->z + drop->height - drop->velz / 2, 80 * FRACUNIT);
		drop->Destroy();
		++drops;
	}
	EXPECT_GT(drops, 0);
}

// Values a damaged savegame may hold stay harmless: a storm's player number outside the player
// slots colours no drop, and a flame count below one powers the flamethrower down at once.
TEST_F(UmbraneWeapons, DamagedSavedValuesStayHarmless)
{
	multiplayer = true;
	AActor *storm = Spawn("HornRodFX2", 400, 512, 40);
	ASSERT_NE(storm, nullptr);
	storm->target = body;
	storm->special1 = -1;
	storm->special2 = 99;
	storm->health = 100;
	storm->bouncecount = 12345;		// no such 3D floor: the ceiling serves
	Call(AF_A_HideInCeiling, storm);
	storm->bouncecount = 12345;
	for (int i = 0; i < 20; ++i) Call(AF_A_SkullRodStorm, storm);
	AActor *drop = First("RainPillar");
	ASSERT_NE(drop, nullptr);
	EXPECT_EQ(drop->Translation, 0u);
	multiplayer = false;

	AWeapon *rod = Give("PhoenixRod");
	AWeapon *powered = rod->SisterWeapon;
	SetAmmo("PhoenixRodAmmo", 10);
	Ready(powered);
	static_cast<APhoenixRod *>(powered)->FlameCount = -5;
	int before = Count("PhoenixFX2");
	Call(AF_A_FirePhoenixPL2, body);
	EXPECT_EQ(Count("PhoenixFX2"), before);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, powered->FindState(FName("Powerdown")));
}

// The powered rod's time running out brings the plain rod's ready state back at once and spends
// one round of the powered rod.
TEST_F(UmbraneWeapons, PoweredPhoenixRodEndsIntoThePlainRod)
{
	AWeapon *rod = Give("PhoenixRod");
	APhoenixRodPowered *powered = static_cast<APhoenixRodPowered *>(rod->SisterWeapon.Get());
	ASSERT_NE(powered, nullptr);
	SetAmmo("PhoenixRodAmmo", 10);
	Ready(powered);
	player->refireCount = 5;
	powered->EndPowerup();
	EXPECT_EQ(player->heldWeapon, rod);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, rod->GetReadyState());
	EXPECT_EQ(player->refireCount, 0);
	EXPECT_EQ(Ammo("PhoenixRodAmmo"), 9);
}

// What the native missiles do to special targets, over many draws.
TEST_F(UmbraneWeapons, SpecialDamageOfTheNativeMissiles)
{
	AActor *lich = Spawn("Ironlich", 600, 300);
	AActor *sorcerer = Spawn("Sorcerer2", 600, 700);
	AActor *plain = Spawn("WeaponTarget", 800, 512);
	AActor *boss = Spawn("BossTarget", 800, 200);
	ASSERT_TRUE(lich && sorcerer && plain && boss);
	struct Case { const char *missile; AActor *target; std::vector<int> allowed; };
	const Case cases[] = {
		{ "BlasterFX1", lich, { 1, -1 } },
		{ "Ripper", lich, { 1, -1 } },
		{ "BlasterFX1", plain, { 10 } },
		{ "HornRodFX2", sorcerer, { 10, -1 } },
		{ "PhoenixFX1", sorcerer, { 10, -1 } },
		{ "HornRodFX2", plain, { 10 } },
		{ "RainPillar", boss, { 1, 2, 3, 4, 5, 6, 7, 8 } },
		{ "RainPillar", plain, { 10 } },
	};
	for (const Case &c : cases)
	{
		AActor *missile = Spawn(c.missile, 300, 512, 40);
		ASSERT_NE(missile, nullptr) << c.missile;
		std::map<int, int> seen;
		for (int i = 0; i < 200; ++i)
		{
			++seen[missile->DoSpecialDamage(c.target, 10, NAME_None)];
		}
		for (const auto &s : seen)
		{
			EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), s.first), c.allowed.end())
				<< c.missile << " gave " << s.first;
		}
		// Each outcome the rule allows turns up.
		EXPECT_EQ(seen.size(), c.allowed.size()) << c.missile;
		missile->Destroy();
	}
}

// The death ball kills what it may outright; bosses, the unsquashable and the ball's friends take
// the plain hit, and an invulnerable player escapes.
TEST_F(UmbraneWeapons, DeathBallKillsOutright)
{
	AActor *ball = Spawn("MaceFX4", 300, 512, 40);
	ASSERT_NE(ball, nullptr);
	ball->target = body;
	struct Case { const char *target; int want; };
	const Case cases[] = {
		{ "WeaponTarget", 1000000 }, { "BossTarget", 18 }, { "SquashTarget", 18 },
	};
	for (const Case &c : cases)
	{
		AActor *victim = Spawn(c.target, 700, 512);
		ASSERT_NE(victim, nullptr);
		EXPECT_EQ(ball->DoSpecialDamage(victim, 18, NAME_None), c.want) << c.target;
		victim->Destroy();
	}
	// Another player: a teammate in cooperative play; in deathmatch killed, unless invulnerable.
	players[1] = player_t();
	playeringame[1] = true;
	APlayerPawn *other = static_cast<APlayerPawn *>(Spawn("UmbranePlayer", 700, 700));
	ASSERT_NE(other, nullptr);
	other->player = &players[1];
	players[1].mo = other;
	EXPECT_EQ(ball->DoSpecialDamage(other, 18, NAME_None), 18);
	SetDeathmatch(1);
	EXPECT_EQ(ball->DoSpecialDamage(other, 18, NAME_None), 1000000);
	other->flags2 |= MF2_INVULNERABLE;
	EXPECT_EQ(ball->DoSpecialDamage(other, 18, NAME_None), -1);
	// A held chaos device takes the player away instead, and is spent.
	other->flags2 &= ~MF2_INVULNERABLE;
	AInventory *device = static_cast<AInventory *>(Spawn("ArtiTeleport", 900, 900));
	ASSERT_NE(device, nullptr);
	device->MaxAmount = 16;
	ASSERT_TRUE(device->CallTryPickup(other));
	other->health = players[1].health = 50;
	EXPECT_EQ(ball->DoSpecialDamage(other, 18, NAME_None), -1);
	EXPECT_EQ(other->FindInventory(Class("ArtiTeleport")), nullptr) << "used up";
	EXPECT_EQ(other->health, 25);
	EXPECT_EQ(ball->DoSpecialDamage(other, 18, NAME_None), 1000000) << "no device left";
	SetDeathmatch(0);
	other->player = nullptr;
	players[1] = player_t();
	playeringame[1] = false;
}

// The death ball, bouncing fast enough, turns towards what it tracks, or looks all around for a
// target other than its shooter; a tracked thing that can no longer be shot is let go; a slow ball
// stops where it is.
TEST_F(UmbraneWeapons, DeathBallBouncesTowardsTargets)
{
	AActor *target = Spawn("WeaponTarget", 400, 800);
	ASSERT_NE(target, nullptr);
	auto bouncing = [&](double x, double y) {
		AActor *ball = Spawn("MaceFX4", x, y, 0);
		ball->target = body;
		ball->flags |= MF_INFLOAT;
		ball->velz = 3 * FRACUNIT;
		ball->angle = 0;
		return ball;
	};
	// Found by the sweep: the shooter (standing nearer, at angle 0) is passed over.
	AActor *ball = bouncing(400, 512);
	body->SetOrigin(Units(600), Units(512), body->z);
	Call(AF_A_DeathBallImpact, ball);
	EXPECT_EQ(ball->tracer, target);
	EXPECT_EQ(ball->angle, ball->AngleTo(target));
	EXPECT_EQ(ball->velx, FixedMul(ball->Speed, finecosine[ball->angle >> ANGLETOFINESHIFT]));
	EXPECT_EQ(ball->vely, FixedMul(ball->Speed, finesine[ball->angle >> ANGLETOFINESHIFT]));
	EXPECT_EQ(ball->state, ball->SpawnState);

	// A tracer that cannot be shot any more is dropped and the angle stays.
	AActor *other = bouncing(200, 300);
	other->angle = ANG45;
	other->velx = 1234;
	other->tracer = target;
	target->flags &= ~MF_SHOOTABLE;
	Call(AF_A_DeathBallImpact, other);
	EXPECT_EQ(other->tracer, nullptr);
	EXPECT_EQ(other->angle, ANG45);
	EXPECT_EQ(other->velx, 1234);

	// Too slow to bounce: it stops.
	AActor *slow = bouncing(300, 300);
	slow->velz = FRACUNIT;
	slow->velx = 5 * FRACUNIT;
	Call(AF_A_DeathBallImpact, slow);
	EXPECT_EQ(slow->velx, 0);
	EXPECT_EQ(slow->velz, 0);
	EXPECT_TRUE(slow->flags & MF_NOGRAVITY);
	EXPECT_EQ(slow->gravity, FRACUNIT);
}

// The powered mace lobs its death ball two units a tic above the aim's climb, and the climb alone
// is bounded to five units either way: a steep look up or down still lobs it.
TEST_F(UmbraneWeapons, DeathBallLobbedAboveTheBoundedClimb)
{
	struct Case { int pitchDegrees; fixed_t velz; };
	const Case cases[] = {
		{ 0, 2 * FRACUNIT + finetangent[2048] },
		{ -20, 2 * FRACUNIT + UmbranePitchTangent(-20 * int(ANGLE_1)) },
		{ -85, 7 * FRACUNIT },
		{ 85, -3 * FRACUNIT },
	};
	AWeapon *plain = Give("Mace");
	SetAmmo("MaceAmmo", 50);
	AWeapon *powered = plain->SisterWeapon.Get();
	ASSERT_NE(powered, nullptr);
	Ready(powered);
	for (const Case &c : cases)
	{
		body->pitch = c.pitchDegrees * int(ANGLE_1);
		Call(AF_A_FireMacePL2, body);
		AActor *ball = First("MaceFX4");
		ASSERT_NE(ball, nullptr) << c.pitchDegrees;
		EXPECT_EQ(ball->velz, c.velz) << "pitch " << c.pitchDegrees;
		ball->Destroy();
	}
}

// The powered gauntlets heal by half the damage they do, except from what cannot be drained; the
// plain ones never heal. Each hit lights the view.
TEST_F(UmbraneWeapons, PoweredGauntletsDrainLife)
{
	struct Case { const char *weapon; const char *target; bool heals; };
	const Case cases[] = {
		{ "GauntletsPowered", "WeaponTarget", true },
		{ "GauntletsPowered", "DrainlessTarget", false },
		{ "Gauntlets", "WeaponTarget", false },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AActor *target = Spawn(c.target, 250, 512);
		AWeapon *plain = Give("Gauntlets");
		AWeapon *form = strcmp(c.weapon, "Gauntlets") == 0 ? plain : plain->SisterWeapon.Get();
		Ready(form);
		body->health = player->health = 40;
		for (int i = 0; i < 12; ++i) Tic(BT_ATTACK);
		int done = 100000 - target->health;
		ASSERT_GT(done, 0) << c.weapon;
		if (c.heals)
		{
			EXPECT_GT(body->health, 40) << c.target;
			EXPECT_LE(body->health - 40, done / 2) << c.target;
		}
		else
		{
			EXPECT_EQ(body->health, 40) << c.weapon << " " << c.target;
		}
	}
}

// The gold wand's first shot of a burst flies exactly along the aim; held, later shots spread.
TEST_F(UmbraneWeapons, WandBurstOnlyFirstShotIsTrue)
{
	AWeapon *wand = Give("GoldWand");
	SetAmmo("GoldWandAmmo", 50);
	Ready(wand);
	std::vector<fixed_t> ys;
	for (int refire : { 0, 1, 1, 1, 1, 1 })
	{
		player->refireCount = refire;
		Call(AF_A_FireGoldWandPL1, body);
		AActor *puff = nullptr;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() == Class("GoldWandPuff1") && !(a->ObjectFlags & OF_EuthanizeMe)) puff = a;
		}
		ASSERT_NE(puff, nullptr);
		ys.push_back(puff->y);
		puff->Destroy();
	}
	EXPECT_EQ(ys[0], body->y);
	bool spread = false;
	for (size_t i = 1; i < ys.size(); ++i) spread = spread || ys[i] != body->y;
	EXPECT_TRUE(spread);
	EXPECT_EQ(Ammo("GoldWandAmmo"), 44) << "every call with a ready weapon spends";
}

// The flame count of the phoenix rod and the storms of a rain tracker come back from a savegame.
TEST_F(UmbraneWeapons, SavegameKeepsFlameCountAndStorms)
{
	// The items' icons are not loaded here: a texture table of its own, emptied afterwards.
	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	APhoenixRod *rod = static_cast<APhoenixRod *>(Spawn("PhoenixRod", 300, 300));
	ASSERT_NE(rod, nullptr);
	rod->Icon = FTextureID();
	rod->FlameCount = 123;
	Bytes saved = Store([&](FArchive &arc) { rod->Serialize(arc); });
	APhoenixRod *loadedRod = static_cast<APhoenixRod *>(Spawn("PhoenixRod", 500, 300));
	loadedRod->UnlinkFromWorld();
	EXPECT_EQ(LoadError(saved, [&](FArchive &arc) { loadedRod->Serialize(arc); }), "no error");
	EXPECT_EQ(loadedRod->FlameCount, 123);

	ARainTracker *tracker = static_cast<ARainTracker *>(Spawn("RainTracker", 300, 600));
	ASSERT_NE(tracker, nullptr);
	tracker->Icon = FTextureID();
	AActor *storm = Spawn("HornRodFX2", 400, 600, 40);
	storm->health = 77;
	tracker->FirstRain = storm;
	tracker->SecondRain = nullptr;
	saved = Store([&](FArchive &arc) { tracker->Serialize(arc); });
	ARainTracker *loaded = static_cast<ARainTracker *>(Spawn("RainTracker", 500, 600));
	loaded->UnlinkFromWorld();
	EXPECT_EQ(LoadError(saved, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error");
	ASSERT_NE(loaded->FirstRain, nullptr);
	EXPECT_EQ(loaded->FirstRain->GetClass(), Class("HornRodFX2"));
	EXPECT_EQ(loaded->FirstRain->health, 77);
	EXPECT_EQ(loaded->SecondRain, nullptr);
}

// The tangent of a pitch beyond straight up or down stays within the table.
TEST(UmbranePitchTangent, ClampedToTheTable)
{
	R_InitTables();
	EXPECT_EQ(UmbranePitchTangent(0), finetangent[2048]);
	EXPECT_EQ(UmbranePitchTangent(-0x40000000), finetangent[FINEANGLES / 2 - 1]);
	EXPECT_EQ(UmbranePitchTangent(INT_MIN), finetangent[FINEANGLES / 2 - 1]);
	EXPECT_EQ(UmbranePitchTangent(INT_MAX), finetangent[0]);
	EXPECT_LT(UmbranePitchTangent(0x10000000), 0) << "looking down";
}

}
