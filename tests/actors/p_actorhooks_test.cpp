// The victim's damage hook, the gib threshold and raising corpses.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "m_random.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gstrings.h"
#include "stringtable.h"
#include "support/consolecapture.h"
#include "p_interaction.h"

using namespace testsupport;

class ActorHooks : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({
			"actor Plain { +ISMONSTER +COUNTKILL health 40 states {\n Spawn:\n  TROO A -1\n  stop\n"
			" Death:\n  TROO B 5\n  TROO C -1 canraise\n  stop\n Raise:\n  TROO D 5\n  stop\n }\n}\n"
			"actor FireOnly { +ISMONSTER health 40 gibhealth 100 states {\n Spawn:\n  TROO A -1\n  stop\n"
			" Death.Fire:\n  TROO B -1\n  stop\n }\n}\n"
			"actor Freezable : FireOnly { states {\n GenericFreezeDeath:\n  TROO E -1\n  stop\n }\n}\n"
			"actor IceProof : FireOnly { +NOICEDEATH }\n"
			"actor Dropper : Plain { dropitem \"Plain\" 128 2 dropitem \"FireOnly\" }\n"
			"actor OldPoison { PoisonDamage 8 }\n"
			"actor NewPoison { PoisonDamage 8, 10 }\n" }, RoomGrid(2, 1, 256)));
	}
	void TearDown() override
	{
		tkr.NoAutofreeze = 0;
		PlayRoomTest::TearDown();
	}
	AActor *Make(const char *cls)
	{
		return AActor::StaticSpawn(Class(cls), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
};

TEST_F(ActorHooks, OnlyDamageWithADeathCanKill)
{
	struct Case { const char *cls; const char *type; int taken; };
	const Case cases[] = {
		{ "Plain", "Bullet", 10 },			// a plain Death takes everything
		{ "FireOnly", "Fire", 10 },
		{ "FireOnly", "Bullet", -1 },
		{ "FireOnly", "Massacre", 10 },
		{ "FireOnly", "Ice", 10 },			// the base actor's generic freeze death serves monsters
		{ "Freezable", "Ice", 10 },
		{ "IceProof", "Ice", -1 },			// no freeze death of its own, and the generic one refused
	};
	for (const Case &c : cases)
	{
		AActor *a = Make(c.cls);
		EXPECT_EQ(a->TakeSpecialDamage(nullptr, nullptr, 10, FName(c.type)), c.taken) << c.cls << " " << c.type;
	}
	// A patch's "No Autofreeze" refuses the generic freeze death to everyone.
	tkr.NoAutofreeze = 1;
	for (const char *cls : { "FireOnly", "Freezable" })
	{
		EXPECT_EQ(Make(cls)->TakeSpecialDamage(nullptr, nullptr, 10, NAME_Ice), -1) << cls << " without autofreeze";
	}
	tkr.NoAutofreeze = 0;
	// The inflictor's death type replaces the damage type.
	AActor *victim = Make("FireOnly");
	AActor *inflictor = Make("Plain");
	inflictor->DeathType = FName("Fire");
	EXPECT_EQ(victim->TakeSpecialDamage(inflictor, nullptr, 10, FName("Bullet")), 10);
}

TEST_F(ActorHooks, GibHealthIsNeverPositive)
{
	gameinfo.GibFactor = FRACUNIT;
	EXPECT_EQ(Make("Plain")->GibHealth(), -40);
	EXPECT_EQ(Make("FireOnly")->GibHealth(), -100);
	gameinfo.GibFactor = FRACUNIT / 2;
	EXPECT_EQ(Make("Plain")->GibHealth(), -20);
}

TEST_F(ActorHooks, CorpsesRiseOnlyWhenTheyMay)
{
	AActor *a = Make("Plain");
	EXPECT_EQ(a->GetRaiseState(), nullptr);		// not a corpse
	a->flags |= MF_CORPSE;
	a->SetState(a->FindState(NAME_Death));
	EXPECT_EQ(a->GetRaiseState(), nullptr);		// still falling, and that frame cannot rise
	a->SetState(a->state->GetNextState());
	EXPECT_EQ(a->GetRaiseState(), a->FindState(NAME_Raise));

	level.total_monsters = 0;
	a->health = 0;
	a->flags &= ~(MF_SHOOTABLE | MF_COUNTKILL);
	a->target = a;
	a->Revive();
	EXPECT_EQ(a->health, 40);
	EXPECT_TRUE(a->flags & MF_COUNTKILL);
	EXPECT_FALSE(a->flags & MF_CORPSE);
	EXPECT_EQ(a->target, nullptr);
	EXPECT_EQ(level.total_monsters, 1);
}

TEST_F(ActorHooks, DropItemsComeFromTheClassChain)
{
	// The chain holds the last item given first.
	FDropItem *drop = Make("Dropper")->GetDropItems();
	ASSERT_NE(drop, nullptr);
	EXPECT_STREQ(drop->Name.GetChars(), "FireOnly");
	EXPECT_EQ(drop->probability, 255);
	ASSERT_NE(drop->Next, nullptr);
	EXPECT_STREQ(drop->Next->Name.GetChars(), "Plain");
	EXPECT_EQ(drop->Next->probability, 128);
	EXPECT_EQ(drop->Next->amount, 2);
	EXPECT_EQ(drop->Next->Next, nullptr);
	EXPECT_EQ(Make("Plain")->GetDropItems(), nullptr);
	// A list number past the stored chains gives none.
	const_cast<PClass *>(Class("Plain"))->Meta.SetMetaInt(ACMETA_DropItems, 100000);
	EXPECT_EQ(Make("Plain")->GetDropItems(), nullptr);
}

TEST_F(ActorHooks, TagsAndTheirLanguageTexts)
{
	GStrings.SetString("TAG_TESTIMP", "Fire Imp");
	AActor *a = Make("Plain");
	EXPECT_STREQ(a->GetTag(), "Plain");
	EXPECT_STREQ(a->GetTag("thing"), "thing");
	a->SetTag("Bob");
	EXPECT_STREQ(a->GetTag("thing"), "Bob");
	a->SetTag("$TAG_TESTIMP");
	EXPECT_STREQ(a->GetTag(), "Fire Imp");
	a->SetTag("");
	EXPECT_STREQ(a->GetTag(), "Plain");
}

TEST_F(ActorHooks, TheInflictorsHookStopsGodModeAndHalvesOldPoison)
{
	AActor *body = Make("PlayerPawn");
	body->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);
	AActor *shooter = Make("Plain");
	AActor *old = Make("OldPoison");
	old->target = shooter;
	AActor *modern = Make("NewPoison");

	// Each row: cheat bits, inflictor, damage, the damage dealt, the poison given.
	struct Case { uint32_t cheats; AActor *inflictor; int damage; int dealt; int poison; };
	const Case cases[] = {
		{ CF_GODMODE, modern, 999, -1, 0 },
		{ CF_GODMODE2, modern, 999, -1, 0 },
		{ CF_GODMODE, modern, 1000, 1000, 0 },	// a telefrag-sized hit is dealt
		{ 0, old, 20, 10, 8 },
		{ 0, modern, 20, 20, 0 },				// poison with a duration is not the old kind
	};
	for (const Case &c : cases)
	{
		players[0].cheatFlags = c.cheats;
		players[0].poisonCount = 0;
		EXPECT_EQ(c.inflictor->DoSpecialDamage(body, c.damage, NAME_None), c.dealt) << int(&c - cases);
		EXPECT_EQ(players[0].poisonCount, c.poison) << int(&c - cases);
	}
	EXPECT_EQ(players[0].poisoner, shooter);
	// On a monster old poison deals its full damage and poisons nothing.
	EXPECT_EQ(old->DoSpecialDamage(Make("Plain"), 20, NAME_None), 20);
	players[0].cheatFlags = 0;
	players[0].poisonCount = 0;
	players[0].mo = nullptr;
}

TEST_F(ActorHooks, TheActorDump)
{
	AActor *a = Make("Plain");
	a->SetTag("Dumped");
	a->special = 80;
	a->args[0] = 7;
	a->tid = 42;
	a->velx = 3 * FRACUNIT;
	a->vely = 4 * FRACUNIT;
	std::string out = CaptureConsole([&]() { PrintMiscActorInfo(a); });
	EXPECT_NE(out.find("Dumped @ "), std::string::npos) << out;
	EXPECT_NE(out.find(" has the following flags:\n   flags: "), std::string::npos);
	EXPECT_NE(out.find(" ISMONSTER"), std::string::npos);
	EXPECT_NE(out.find(" COUNTKILL"), std::string::npos);
	EXPECT_NE(out.find("\n   flags7: "), std::string::npos);
	EXPECT_NE(out.find("Render style = 1:Normal"), std::string::npos) << out;
	EXPECT_NE(out.find("(7, 0, 0, 0, 0)"), std::string::npos);
	EXPECT_NE(out.find("\nTID: 42"), std::string::npos);
	EXPECT_NE(out.find("combined:5.000000.\n"), std::string::npos);

	// A render style that matches no legacy one is number 14, "Unknown".
	a->RenderStyle.AsDWORD = 0xFFFFFFFF;
	out = CaptureConsole([&]() { PrintMiscActorInfo(a); });
	EXPECT_NE(out.find("Render style = 14:Unknown"), std::string::npos) << out;
	EXPECT_EQ(CaptureConsole([]() { PrintMiscActorInfo(nullptr); }), "");
}
