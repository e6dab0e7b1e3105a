// Damage: which hits count, scaling by factors and armour, thrust, god and buddha modes, pain, the
// hurt monster's reaction, and death by damage type.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "gi.h"
#include "m_random.h"
#include "p_interaction.h"
#include "d_tkrpatch.h"
#include "r_defs.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Bool, sv_insanegibs);

class Damage : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom(std::vector<std::string>{
			"actor Target { +SHOOTABLE +ISMONSTER +COUNTKILL health 100 mass 100 painchance 0 gibhealth 50"
			" states {\n Spawn:\n  TROO A -1\n  stop\n See:\n  TROO B 4\n  loop\n Pain:\n  TROO C 4\n  goto See\n"
			" Death:\n  TROO D -1\n  stop\n Death.Extreme:\n  TROO E -1\n  stop\n Death.Fire:\n  TROO F -1\n  stop\n"
			" GenericFreezeDeath:\n  TROO G -1\n  stop\n }\n}\n"
			"actor Tough : Target { damagefactor 0.5 damagefactor \"Fire\", 2.0 }\n"
			"actor FireProne : Target { damagefactor \"Fire\", 2.0 }\n"
			"actor Marine : PlayerPawn { states {\n Death:\n  PLAY H -1\n  stop\n Death.Extreme:\n  PLAY O -1\n  stop\n }\n}\n"
			"actor Skittish : Target { painchance 256 painthreshold 20 }\n"
			"actor Undying : Target { states {\n Death:\n  stop\n Death.Extreme:\n  stop\n Death.Fire:\n  stop\n"
			" GenericFreezeDeath:\n  stop\n }\n}\n"
			"actor Shot { radius 4 height 4 }\n"
			"actor Wounded : Target { woundhealth 30 states {\n Wound:\n  TROO W 4\n  goto See\n }\n}\n"
			"actor Sparky : Target { painchance 256 states {\n Pain.Electric:\n  TROO Z 4\n  goto See\n }\n}\n"
			"actor Wisp { +SHOOTABLE health 10 }\n" }, RoomGrid(2, 2, 256)));
		gameinfo.DefKickback = 100;
		gameinfo.GibFactor = FRACUNIT;
	}
	void TearDown() override
	{
		sv_insanegibs = false;
		tkr.NoAutofreeze = 0;
		DamageRoomTest::TearDown();
	}
	AActor *MakePlayer(int slot, int x = 200, int y = 200)
	{
		return PutPlayerBody(slot, "Marine", x, y);
	}
	ABasicArmor *GiveArmor(AActor *body, int amount, double percent)
	{
		// Given armour is taken as a fresh copy: the held one is looked up.
		body->GiveInventoryType(RUNTIME_CLASS(ABasicArmor));
		auto *armor = static_cast<ABasicArmor *>(body->FindInventory(RUNTIME_CLASS(ABasicArmor)));
		armor->Amount = amount;
		armor->SavePercent = fixed_t(percent * FRACUNIT);
		armor->MaxAbsorb = 0;
		return armor;
	}
};

TEST_F(Damage, WhichHitsCount)
{
	// Each row: victim class, a setting applied to it, damage flags, whether a plain inflictor is
	// used, the result and the health left.
	enum Setup { PLAIN, NOTSHOOTABLE, VULNERABLE, INVUL, DORMANT, NODAMAGE, SPECTRAL };
	struct Case { Setup setup; int flags; bool inflictor; int result; int health; };
	const Case cases[] = {
		{ PLAIN, 0, false, 10, 90 },
		{ NOTSHOOTABLE, 0, false, -1, 100 },
		{ VULNERABLE, 0, false, 10, 90 },				// VULNERABLE without SHOOTABLE still counts
		{ INVUL, 0, true, -1, 100 },
		{ INVUL, DAMAGE_PIERCEINVUL, true, 10, 90 },
		{ INVUL, DAMAGE_PIERCEINVUL, false, -1, 100 },	// piercing needs an inflictor
		{ INVUL, DAMAGE_UNSTOPPABLE, false, 10, 90 },
		{ DORMANT, 0, false, -1, 100 },
		{ DORMANT, DAMAGE_UNSTOPPABLE, false, 10, 90 },
		{ NODAMAGE, 0, false, 0, 100 },
		{ SPECTRAL, 0, true, -1, 100 },				// only spectral things hurt spectres
	};
	for (const Case &c : cases)
	{
		AActor *t = Make("Target");
		switch (c.setup)
		{
		case PLAIN: break;
		case NOTSHOOTABLE: t->flags &= ~MF_SHOOTABLE; break;
		case VULNERABLE: t->flags &= ~MF_SHOOTABLE; t->flags6 |= MF6_VULNERABLE; break;
		case INVUL: t->flags2 |= MF2_INVULNERABLE; break;
		case DORMANT: t->flags2 |= MF2_DORMANT; break;
		case NODAMAGE: t->flags5 |= MF5_NODAMAGE; break;
		case SPECTRAL: t->flags4 |= MF4_SPECTRAL; break;
		}
		AActor *shot = c.inflictor ? Make("Shot", 128, 128) : nullptr;
		EXPECT_EQ(P_DamageMobj(t, shot, nullptr, 10, NAME_None, c.flags | DAMAGE_NOPUSH), c.result)
			<< "case " << int(&c - cases);
		EXPECT_EQ(t->health, c.health) << "case " << int(&c - cases);
	}
	EXPECT_EQ(P_DamageMobj(nullptr, nullptr, nullptr, 10, NAME_None, 0), -1);
	// A foil-invulnerability inflictor hurts an invulnerable monster.
	AActor *t = Make("Target");
	t->flags2 |= MF2_INVULNERABLE;
	AActor *shot = Make("Shot");
	shot->flags3 |= MF3_FOILINVUL;
	EXPECT_EQ(P_DamageMobj(t, shot, nullptr, 10, NAME_None, DAMAGE_NOPUSH), 10);
}

TEST_F(Damage, CorpsesAndIce)
{
	AActor *corpse = Make("Target");
	P_DamageMobj(corpse, nullptr, nullptr, 100, NAME_None, 0);
	ASSERT_LE(corpse->health, 0);
	int tics = corpse->tics;
	EXPECT_EQ(P_DamageMobj(corpse, nullptr, nullptr, 10, NAME_None, 0), -1);
	EXPECT_EQ(corpse->tics, tics);
	EXPECT_FALSE(corpse->flags6 & MF6_SHATTERING);

	// An ice corpse is broken by anything but an ice attack without ICESHATTER.
	struct Case { bool inflictor; const char *type; bool iceshatter; bool shatters; };
	const Case cases[] = {
		{ true, "Ice", false, false },
		{ true, "Ice", true, true },
		{ true, "Fire", false, true },
		{ false, "Ice", false, true },
	};
	for (const Case &c : cases)
	{
		AActor *ice = Make("Target");
		ice->health = 0;
		ice->flags |= MF_ICECORPSE;
		ice->velx = FRACUNIT;
		AActor *shot = c.inflictor ? Make("Shot") : nullptr;
		if (shot != nullptr && c.iceshatter) shot->flags7 |= MF7_ICESHATTER;
		EXPECT_EQ(P_DamageMobj(ice, shot, nullptr, 10, FName(c.type), 0), -1);
		EXPECT_EQ(!!(ice->flags6 & MF6_SHATTERING), c.shatters) << c.type;
		EXPECT_EQ(ice->velx, c.shatters ? 0 : FRACUNIT) << c.type;
	}
}

TEST_F(Damage, FactorsScaleTheHit)
{
	// Each row: victim class, damage type, flags, the source's damage multiplier, damage dealt.
	struct Case { const char *cls; const char *type; int flags; double multiply; int dealt; };
	const Case cases[] = {
		{ "Target", "Bullet", 0, 1.0, 20 },
		{ "Tough", "Bullet", 0, 1.0, 10 },		// the default factor 0.5
		{ "Tough", "Fire", 0, 1.0, 20 },			// 0.5, then the fire factor 2.0
		{ "FireProne", "Fire", 0, 1.0, 40 },
		{ "FireProne", "Bullet", 0, 1.0, 20 },
		{ "Tough", "Fire", DAMAGE_UNSCALED, 1.0, 20 },
		{ "Target", "Bullet", 0, 2.0, 40 },		// the source's damage multiplier
		{ "Tough", "Bullet", DAMAGE_UNSTOPPABLE, 2.0, 20 },	// no scaling at all
	};
	for (const Case &c : cases)
	{
		AActor *t = Make(c.cls);
		AActor *source = Make("Shot", 20, 20);
		source->DealtDamageFactor = fixed_t(c.multiply * FRACUNIT);
		EXPECT_EQ(P_DamageMobj(t, nullptr, source, 20, FName(c.type), c.flags), c.dealt) << c.cls << " " << c.type;
	}
	// A multiplier that takes the hit past the int range deals the most damage there is; wrapped,
	// it became a negative hit, which deals none.
	AActor *big = Make("Target");
	AActor *strong = Make("Shot", 20, 20);
	strong->DealtDamageFactor = 30000 * FRACUNIT;
	EXPECT_GT(P_DamageMobj(big, nullptr, strong, 100000, FName("Bullet"), 0), 0);
	EXPECT_LE(big->health, 0);
	// Massive damage skips the scaling unless the target allows it.
	AActor *t = Make("Tough");
	EXPECT_EQ(P_DamageMobj(t, nullptr, nullptr, TELEFRAG_DAMAGE, NAME_Telefrag, 0), TELEFRAG_DAMAGE);
	t = Make("Tough");
	t->flags7 |= MF7_LAXTELEFRAGDMG;
	EXPECT_EQ(P_DamageMobj(t, nullptr, nullptr, TELEFRAG_DAMAGE, NAME_Telefrag, 0), TELEFRAG_DAMAGE / 2);
}

TEST_F(Damage, ArmourAbsorbsPartOfThePlayersHit)
{
	// Each row: armour points, save percent, flags, amount, damage dealt, armour left.
	struct Case { int armor; double percent; int flags; int amount; int dealt; int left; };
	const Case cases[] = {
		{ 100, 1.0 / 3, 0, 30, 21, 91 },		// the saved part is truncated
		{ 100, 0.5, 0, 30, 15, 85 },
		{ 5, 0.5, 0, 30, 25, 0 },				// the armour runs out
		{ 100, 0.5, DAMAGE_SKIPARMOR, 30, 30, 100 },
		{ 100, 1.0, 0, 30, 0, 70 },				// all absorbed: nothing dealt
	};
	for (const Case &c : cases)
	{
		AActor *body = MakePlayer(0);
		body->health = players[0].health = 100;
		ABasicArmor *armor = GiveArmor(body, c.armor, c.percent);
		int result = P_DamageMobj(body, nullptr, nullptr, c.amount, NAME_None, c.flags);
		EXPECT_EQ(result, c.dealt) << "case " << int(&c - cases);
		EXPECT_EQ(players[0].health, 100 - c.dealt) << "case " << int(&c - cases);
		EXPECT_EQ(body->health, players[0].health);
		EXPECT_EQ(armor->Amount, c.left) << "case " << int(&c - cases);
		body->Destroy();
	}
	// A piercing inflictor skips the armour; a telefrag is never lessened by it.
	AActor *body = MakePlayer(0);
	ABasicArmor *armor = GiveArmor(body, 100, 0.5);
	AActor *shot = Make("Shot");
	shot->flags5 |= MF5_PIERCEARMOR;
	EXPECT_EQ(P_DamageMobj(body, shot, nullptr, 20, NAME_None, DAMAGE_NOPUSH), 20);
	EXPECT_EQ(armor->Amount, 100);
	EXPECT_EQ(P_DamageMobj(body, nullptr, nullptr, TELEFRAG_DAMAGE, NAME_Telefrag, DAMAGE_NOPUSH), TELEFRAG_DAMAGE);
	EXPECT_EQ(players[0].health, 0);
	EXPECT_EQ(players[0].playerState, PST_DEAD);
}

TEST_F(Damage, GodAndBuddhaModes)
{
	// Each row: cheat bits, body flags, amount, the result, the player's health after.
	struct Case { uint32_t cheats; uint32_t buddhaflag; int amount; int result; int health; };
	const Case cases[] = {
		{ CF_GODMODE, 0, 999, -1, 100 },
		{ CF_GODMODE, 0, TELEFRAG_DAMAGE, TELEFRAG_DAMAGE, 0 },	// a telefrag gets through god mode
		{ CF_GODMODE2, 0, TELEFRAG_DAMAGE, -1, 100 },
		{ CF_BUDDHA, 0, 150, 150, 1 },
		{ CF_BUDDHA, 0, TELEFRAG_DAMAGE, TELEFRAG_DAMAGE, 0 },
		{ CF_BUDDHA2, 0, TELEFRAG_DAMAGE, TELEFRAG_DAMAGE, 1 },
		{ 0, MF7_BUDDHA, 150, 150, 1 },
		{ 0, 0, 150, 150, 0 },
	};
	for (const Case &c : cases)
	{
		AActor *body = MakePlayer(0);
		players[0].cheatFlags = c.cheats;
		body->flags7 |= ActorFlags7::FromInt(c.buddhaflag);
		EXPECT_EQ(P_DamageMobj(body, nullptr, nullptr, c.amount, NAME_None, DAMAGE_NOPUSH), c.result)
			<< "case " << int(&c - cases);
		EXPECT_EQ(players[0].health, c.health) << "case " << int(&c - cases);
		EXPECT_EQ(players[0].playerState, c.health > 0 ? PST_LIVE : PST_DEAD) << "case " << int(&c - cases);
		players[0].cheatFlags = 0;
		players[0].playerState = PST_LIVE;
		body->Destroy();
	}
	// An invulnerable monster with ALLOWPAIN gets pain without damage.
	AActor *t = Make("Skittish");
	t->flags2 |= MF2_INVULNERABLE;
	t->flags7 |= MF7_ALLOWPAIN;
	t->PainThreshold = 0;
	EXPECT_EQ(P_DamageMobj(t, Make("Shot"), nullptr, 30, NAME_None, DAMAGE_NOPUSH), -1);
	EXPECT_EQ(t->health, 100);
	EXPECT_EQ(t->state, t->FindState(NAME_Pain));
}

TEST_F(Damage, PainChanceThresholdAndForcedPain)
{
	// Each row: class, damage, whether the inflictor forces pain, whether the target enters pain.
	struct Case { const char *cls; int damage; bool force; bool pain; };
	const Case cases[] = {
		{ "Target", 10, false, false },			// pain chance 0
		{ "Target", 10, true, true },
		{ "Skittish", 30, false, true },			// chance 256 above the threshold
		{ "Skittish", 10, false, false },			// below the threshold of 20
		{ "Skittish", 10, true, true },
	};
	for (const Case &c : cases)
	{
		AActor *t = Make(c.cls);
		AActor *shot = Make("Shot");
		if (c.force) shot->flags6 |= MF6_FORCEPAIN;
		P_DamageMobj(t, shot, nullptr, c.damage, NAME_None, DAMAGE_NOPUSH);
		EXPECT_EQ(t->state == t->FindState(NAME_Pain), c.pain) << c.cls << " " << c.damage;
		EXPECT_EQ(!!(t->flags & MF_JUSTHIT), c.pain) << c.cls << " " << c.damage;
	}
	// A painless inflictor and NOPAIN both stop pain.
	AActor *t = Make("Skittish");
	t->flags5 |= MF5_NOPAIN;
	P_DamageMobj(t, nullptr, nullptr, 30, NAME_None, 0);
	EXPECT_NE(t->state, t->FindState(NAME_Pain));
}

TEST_F(Damage, ThrustPushesAwayFromTheInflictor)
{
	// Each row: mass, damage type, damage, the expected push in units along +x.
	struct Case { int mass; const char *type; int damage; double push; };
	const Case cases[] = {
		{ 0, "Bullet", 10, 32 },			// no mass: the cap
		{ 0, "MDK", 10, 10 },
		{ 100, "Bullet", 40, 5 },			// 40 * 0.125 * 100 / 100
		{ 100, "Bullet", 1000, 32 },
		{ 1000000, "Bullet", 1, 0 },		// below 0.01 unit: nothing
	};
	for (const Case &c : cases)
	{
		AActor *t = Make("Target", 128, 128);
		t->Mass = c.mass;
		t->health = 100000;
		AActor *shot = Make("Shot", 64, 128);
		P_DamageMobj(t, shot, nullptr, c.damage, FName(c.type), 0);
		EXPECT_NEAR(t->velx / 65536.0, c.push, 0.001) << c.mass << " " << c.type;
		EXPECT_NEAR(t->vely / 65536.0, 0, 0.001);
	}
	// No push without an inflictor, with NOPUSH, or for a DONTTHRUST target.
	AActor *t = Make("Target");
	P_DamageMobj(t, nullptr, nullptr, 10, NAME_None, 0);
	P_DamageMobj(t, Make("Shot", 64, 128), nullptr, 10, NAME_None, DAMAGE_NOPUSH);
	t->flags7 |= MF7_DONTTHRUST;
	P_DamageMobj(t, Make("Shot", 64, 128), nullptr, 10, NAME_None, 0);
	EXPECT_EQ(t->velx, 0);
}

TEST_F(Damage, TeammatesHurtEachOtherByTheLevelFactor)
{
	AActor *a = MakePlayer(0, 100, 100);
	AActor *b = MakePlayer(1, 300, 100);
	level.teamdamage = 0;
	EXPECT_EQ(P_DamageMobj(a, b, b, 20, NAME_None, DAMAGE_NOPUSH), -1);
	EXPECT_EQ(players[0].health, 100);
	level.teamdamage = 0.5f;
	EXPECT_EQ(P_DamageMobj(a, b, b, 20, NAME_None, DAMAGE_NOPUSH), 10);
	EXPECT_EQ(players[0].health, 90);
	// A factor past the integer range hurts as much as damage can, rather than wrapping around
	// into a negative amount that would heal.
	AActor *c = MakePlayer(2, 100, 300);
	level.teamdamage = 1e30f;
	EXPECT_GT(P_DamageMobj(c, b, b, 20, NAME_None, DAMAGE_NOPUSH), 0);
	EXPECT_LE(players[2].health, 0);
	level.teamdamage = 0.5f;
	// In deathmatch without teams nobody is a teammate.
	deathmatch = 1;
	EXPECT_EQ(P_DamageMobj(a, b, b, 20, NAME_None, DAMAGE_NOPUSH), 20);
}

TEST_F(Damage, HurtMonstersTurnOnTheirAttacker)
{
	AActor *t = Make("Target");
	AActor *first = Make("Wisp", 40, 40);
	AActor *second = Make("Wisp", 60, 40);
	t->target = first;
	P_DamageMobj(t, nullptr, first, 1, NAME_None, 0);
	EXPECT_EQ(t->target, first);
	EXPECT_EQ(t->targetlock, 100);
	EXPECT_EQ(t->state, t->SeeState);				// woken from its spawn state

	// While the lock holds it keeps its target; once it runs out it switches.
	P_DamageMobj(t, nullptr, second, 1, NAME_None, 0);
	EXPECT_EQ(t->target, first);
	t->targetlock = 0;
	P_DamageMobj(t, nullptr, second, 1, NAME_None, 0);
	EXPECT_EQ(t->target, second);
	EXPECT_EQ(t->previousTarget, first);
	EXPECT_EQ(t->reactiontime, 0);

	// Never itself, a NEVERTARGET actor or a friend.
	AActor *u = Make("Target");
	EXPECT_FALSE(u->OkayToSwitchTarget(u));
	second->flags7 |= MF7_NEVERTARGET;
	EXPECT_FALSE(u->OkayToSwitchTarget(second));
	AActor *pal = Make("Target", 50, 50);
	u->flags |= MF_FRIENDLY;
	pal->flags |= MF_FRIENDLY;
	EXPECT_FALSE(u->OkayToSwitchTarget(pal));
}

TEST_F(Damage, DeathStateByDamageType)
{
	// Each row: class, damage type, damage, inflictor flags, insane gibs, expected state frame
	// (the letter after TROO; 0 for destroyed).
	struct Case { const char *cls; const char *type; int damage; uint32_t inflflags4; bool insane; char frame; };
	const Case cases[] = {
		{ "Target", "Bullet", 100, 0, false, 'D' },
		{ "Target", "Bullet", 151, 0, false, 'E' },				// below the gib health of -50
		{ "Target", "Bullet", 100, MF4_EXTREMEDEATH, false, 'E' },
		{ "Target", "Bullet", 151, MF4_NOEXTREMEDEATH, false, 'D' },
		{ "Target", "Fire", 100, 0, false, 'F' },
		{ "Target", "Fire", 151, 0, false, 'F' },				// a typed death is not extreme
		{ "Target", "Extreme", 100, 0, false, 'E' },
		{ "Target", "Ice", 100, 0, false, 'G' },					// the generic freeze death
		{ "Target", "Bullet", 100, 0, true, 'E' },				// insane gibs
		{ "Undying", "Bullet", 100, 0, false, 0 },
	};
	for (const Case &c : cases)
	{
		sv_insanegibs = c.insane;
		AActor *t = Make(c.cls);
		AActor *shot = Make("Shot");
		shot->flags4 |= ActorFlags4::FromInt(c.inflflags4);
		int dealt = P_DamageMobj(t, shot, nullptr, c.damage, FName(c.type), DAMAGE_NOPUSH);
		EXPECT_EQ(dealt, c.damage) << c.type << " " << c.damage;
		if (c.frame == 0)
		{
			EXPECT_TRUE(t->ObjectFlags & OF_EuthanizeMe) << c.cls;
			continue;
		}
		ASSERT_NE(t->state, nullptr);
		EXPECT_EQ(t->state->GetFrame(), c.frame - 'A') << c.type << " " << c.damage;
		EXPECT_TRUE(t->flags & MF_CORPSE);
		EXPECT_FALSE(t->flags & MF_SHOOTABLE);
		EXPECT_TRUE(t->flags6 & MF6_KILLED);
		EXPECT_EQ(t->special1, c.damage);
	}
	sv_insanegibs = false;
	// A patch's "No Autofreeze" leaves an ice death to the plain death.
	tkr.NoAutofreeze = 1;
	AActor *frozen = Make("Target");
	P_DamageMobj(frozen, Make("Shot"), nullptr, 100, NAME_Ice, DAMAGE_NOPUSH);
	tkr.NoAutofreeze = 0;
	ASSERT_NE(frozen->state, nullptr);
	EXPECT_EQ(frozen->state->GetFrame(), 'D' - 'A') << "without autofreeze";
	// An extreme death lowers the health below the gib health; the kill is counted once.
	int killed = level.killed_monsters;
	AActor *t = Make("Target");
	AActor *shot = Make("Shot");
	shot->flags4 |= MF4_EXTREMEDEATH;
	P_DamageMobj(t, shot, nullptr, 100, NAME_None, DAMAGE_NOPUSH);
	EXPECT_LT(t->health, t->GibHealth());
	EXPECT_EQ(level.killed_monsters, killed + 1);
}

TEST_F(Damage, APlayerDiesExtremely)
{
	AActor *body = MakePlayer(0);
	AActor *shot = Make("Shot");
	shot->flags4 |= MF4_EXTREMEDEATH;
	P_DamageMobj(body, shot, nullptr, 200, NAME_None, DAMAGE_NOPUSH);
	EXPECT_EQ(players[0].playerState, PST_DEAD);
	EXPECT_TRUE(players[0].cheatFlags & CF_EXTREMELYDEAD);
	EXPECT_FALSE(body->flags & MF_SOLID);
	EXPECT_EQ(players[0].damageCount, 100);
	EXPECT_EQ(players[0].respawnTime, level.time + TICRATE);
	// Killed by the world: a frag against itself.
	EXPECT_EQ(players[0].fragCount, -1);
}

TEST_F(Damage, TheSameHitsGiveTheSameResults)
{
	auto run = []() {
		std::vector<int> out;
		for (int i = 0; i < 50; i++)
		{
			AActor *t = AActor::StaticSpawn(Class("Skittish"), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
			t->PainChance = 128;
			t->PainThreshold = 0;
			P_DamageMobj(t, nullptr, nullptr, 1 + i, NAME_None, 0);
			out.push_back(t->state == t->FindState(NAME_Pain));
			out.push_back(t->health);
		}
		return out;
	};
	FRandom::StaticClearRandom();
	std::vector<int> first = run();
	FRandom::StaticClearRandom();
	EXPECT_EQ(run(), first);
}

TEST_F(Damage, WoundsDrainAndTheEndLevelSector)
{
	// At or below the wound health the wound state is entered instead of pain.
	AActor *w = Make("Wounded");
	P_DamageMobj(w, nullptr, nullptr, 60, NAME_None, 0);
	EXPECT_NE(w->state, w->FindState(NAME_Wound));
	P_DamageMobj(w, nullptr, nullptr, 10, NAME_None, 0);
	EXPECT_EQ(w->state, w->FindState(NAME_Wound));
	EXPECT_EQ(w->LastDamageType, NAME_None);

	// A player with the drain power heals by half the damage dealt.
	AActor *body = MakePlayer(0);
	body->health = players[0].health = 50;
	players[0].cheatFlags = CF_DRAIN;
	AActor *t = Make("Target");
	EXPECT_EQ(P_DamageMobj(t, body, body, 30, FName("Bullet"), DAMAGE_NOPUSH), 30);
	EXPECT_EQ(body->health, 65);
	EXPECT_EQ(players[0].health, 65);
	EXPECT_EQ(t->LastDamageType, FName("Bullet"));
	players[0].cheatFlags = 0;

	// In an end-level sector a hit that would kill leaves 1 health.
	body->Sector->Flags |= 0x200;
	EXPECT_EQ(P_DamageMobj(body, nullptr, nullptr, 500, NAME_None, 0), 64);
	EXPECT_EQ(players[0].health, 1);
	EXPECT_EQ(players[0].playerState, PST_LIVE);
	body->Sector->Flags &= ~0x200;
}

TEST_F(Damage, ElectricHitsFlashOrHurt)
{
	int pains = 0, flashes = 0;
	for (int i = 0; i < 64; i++)
	{
		AActor *t = Make("Sparky");
		P_DamageMobj(t, nullptr, nullptr, 1, NAME_Electric, 0);
		if (t->state == t->FindState(NAME_Pain, NAME_Electric)) pains++;
		else if (t->renderflags & RF_STATEBRIGHT) flashes++;
	}
	// About 96 in 256 hits hurt; the rest only flash.
	EXPECT_GT(pains, 8);
	EXPECT_GT(flashes, 20);
	EXPECT_EQ(pains + flashes, 64);
}

TEST_F(Damage, AVictimOnALedgeMayToppleTowardsTheShooter)
{
	// Low damage above the victim's health from 64+ units below: odd draws turn the push around
	// and make it four times stronger.
	int toward = 0, away = 0;
	for (int i = 0; i < 32; i++)
	{
		AActor *t = Make("Target", 128, 128);
		t->z = 100 * FRACUNIT;
		t->health = 5;
		t->Mass = 1000;
		AActor *shot = Make("Shot", 64, 128);
		P_DamageMobj(t, shot, nullptr, 10, NAME_None, 0);
		// 10 * 0.125 * 100 / 1000 = 0.125 units, or 0.5 back towards the shot.
		if (t->velx < 0)
		{
			EXPECT_NEAR(t->velx / 65536.0, -0.5, 0.001);
			toward++;
		}
		else
		{
			EXPECT_NEAR(t->velx / 65536.0, 0.125, 0.001);
			away++;
		}
	}
	EXPECT_GT(toward, 4);
	EXPECT_GT(away, 4);
}

TEST_F(Damage, ASummonedMonstersKillIsItsSummoners)
{
	AActor *body = MakePlayer(0);
	AActor *minion = Make("Wisp", 20, 20);
	minion->flags5 |= MF5_SUMMONEDMONSTER;
	minion->tracer = body;
	AActor *t = Make("Target");
	P_DamageMobj(t, nullptr, minion, 200, NAME_None, 0);
	EXPECT_EQ(t->target, body);
	EXPECT_EQ(players[0].killCount, 1);
}
