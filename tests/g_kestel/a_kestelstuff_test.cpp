// The fourth game's things to blow up and other actions: force fields only ore breaks, the power
// coupling's consequences, the klaxon, the terrain check, gibs from fixed seeds with their frames
// kept within the gib's own states, shadows, burning hands and the light going out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_kestelstuff.h"
#include "a_questitems.h"
#include "actor.h"
#include "d_player.h"
#include "mapdata.h"
#include "gamestat.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_pspr.h"
#include "p_tags.h"
#include "r_defs.h"
#include "renderstyle.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

// Hero has two four-frame runs, FireHands and FireHandsLower, so a frame in one has a counterpart
// at the same distance in the other. Robot differs from Dummy only by NOBLOOD, which decides
// whether a tossed gib is Meat or Junk. ShortMeat's second frame sits behind a stop, so only a
// jump by offset can reach it, never normal play.
const char Defs[] =
	"actor Hero : PlayerPawn { radius 16 height 56 health 100 player.maxhealth 100 states {\n Spawn:\n  PLAY A -1\n  stop\n"
	" FireHands:\n  WAVE ABCD 3\n  loop\n FireHandsLower:\n  WAVE ABCD 3\n  loop\n }\n}\n"
	"actor Dummy { +SOLID +SHOOTABLE health 100 radius 20 height 56 mass 100 painsound \"misc/pain\" states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n See:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Robot : Dummy { +NOBLOOD }\n"
	"actor Klaxon : KlaxonWarningLight { -AMBUSH }\n"
	// A gib of an add-on with only two frames.
	"actor ShortMeat : Meat { states {\n Spawn:\n  MEAT A 700\n  stop\n  MEAT B 700\n  stop\n }\n}\n";

// Sector 0 the room (its line to sector 1 a force field), sector 1 a door tagged 225, sector 2 a
// floor tagged 44 above its neighbours, sector 3 a current (special 118, tag 132), sector 4 a
// deadly floor (special 115).
MapBuilder Row()
{
	// The five cells lie in a row along x, each 256 units wide, so sector i is centred at x = i *
	// 256 + 128. The tests place actors by that sum.
	return RoomGrid(5, 1, 256, [](int i)
	{
		MapSector s;
		if (i == 1) { s.tag = 225; }
		if (i == 2) { s.tag = 44; s.floor = 64; }
		if (i == 3) { s.special = 118; s.tag = 132; }
		if (i == 4) { s.special = 115; }
		return s;
	});
}

class KestelStuff : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ Defs }, Row()));
		// The player tables are globals that outlive a test, so every slot is reset. Only slot 0
		// joins the game, which lets one player's health stand for everyone being dead.
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		consoleplayer = 0;
		playeringame[0] = true;
		player = &players[0];
		body = room->Place("Hero", 128, 128);
		// Player and body must point at each other: some actions start from the body and reach the
		// player, others go through the players array to the body.
		body->player = player;
		player->mo = static_cast<APlayerPawn *>(body);
		player->health = body->health = 100;
		player->nextWeapon = WP_NOCHANGE;
		player->camera = body;
		level.time = 0;
	}
	void TearDown() override
	{
		// The player entries are cleared before the base class's teardown, so none still points at
		// this test's body while that runs.
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		DamageRoomTest::TearDown();
	}
	// Calls an action function by name on the actor's current state, without running any tics. A
	// failed lookup ends only this helper, not the test that called it.
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, 0, nullptr);
	}
	static int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			// The class must match exactly, so a ShortMeat doesn't count as a Meat.
			n += mo->GetClass() == Class(cls);
		}
		return n;
	}
	// The line between sectors a and b.
	static line_t *Between(int a, int b)
	{
		for (int i = 0; i < numlines; ++i)
		{
			line_t *l = &lines[i];
			// One-sided lines have no back sector and are skipped. Either side may face a, and
			// null comes back when the two sectors share no line.
			if (l->backsector != nullptr && ((l->frontsector == &sectors[a] && l->backsector == &sectors[b])
				|| (l->frontsector == &sectors[b] && l->backsector == &sectors[a])))
			{
				return l;
			}
		}
		return nullptr;
	}
	player_t *player = nullptr;
	AActor *body = nullptr;
};

TEST_F(KestelStuff, OnlyOreBreaksAForceField)
{
	AActor *guard = Make("ForceFieldGuard", 240, 128);
	AActor *ore = Make("DegninOre", 100, 100);
	for (const char *cls : { "Dummy", "Hero" })
	{
		AActor *other = Make(cls, 60, 60);
		// Each actor is both inflictor and source. A hit of 1000 must leave the guard at 10, so
		// the refusal can't depend on the amount.
		P_DamageMobj(guard, other, other, 1000, NAME_None);
		EXPECT_EQ(guard->health, 10) << cls;
		other->Destroy();
	}
	P_DamageMobj(guard, nullptr, nullptr, 1000, NAME_None);
	EXPECT_EQ(guard->health, 10) << "no inflictor";
	// The ore is the inflictor and the player's body the source. One point against 10 health
	// kills, so it is the inflictor that decides.
	P_DamageMobj(guard, ore, body, 1, NAME_None);
	EXPECT_LE(guard->health, 0) << "ore is lethal whatever the damage";

	// Its death clears the force-field lines of its sector.
	line_t *field = Between(0, 1);
	ASSERT_NE(field, nullptr);
	field->special = ForceField;
	field->flags |= ML_BLOCKING | ML_BLOCKEVERYTHING;
	field->sidedef[0]->SetTexture(side_t::mid, FTextureID());
	// A fresh guard is used because the first is already dead. The action is run by hand, and
	// MF_SPECIAL is set first so that its clearing shows.
	AActor *other = Make("ForceFieldGuard", 200, 128);
	other->flags |= MF_SPECIAL;
	Run(other, "A_RemoveForceField");
	EXPECT_EQ(field->special, 0);
	EXPECT_FALSE(field->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING));
	EXPECT_FALSE(field->sidedef[0]->GetTexture(side_t::mid).isValid());
	EXPECT_FALSE(other->flags & MF_SPECIAL);
}

TEST_F(KestelStuff, ACouplingCutsThePowerOnlyWhileSomeoneLives)
{
	AActor *killer = Make("Dummy", 60, 200);
	AActor *coupling = Make("PowerCoupling", 200, 60);
	// Only the player's own health drops to 0 while the body keeps 100, so the outcome hangs on
	// player->health.
	player->health = 0;
	coupling->Die(killer, killer);
	EXPECT_EQ(Count("BrokenPowerCoupling"), 0) << "with every player dead it only dies";
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
	EXPECT_EQ(body->FindInventory(Class("QuestItem6")), nullptr);

	player->health = 100;
	coupling = Make("PowerCoupling", 200, 60);
	// Both are emptied so that a sound target seen after the death can only come from this
	// coupling's noise.
	sectors[0].SoundTarget = nullptr;
	coupling->heardActor = nullptr;
	coupling->Die(killer, killer);
	EXPECT_EQ(Count("BrokenPowerCoupling"), 1);
	EXPECT_NE(sectors[1].ceilingdata, nullptr) << "the door tagged 225 closes";
	EXPECT_NE(sectors[2].floordata, nullptr) << "the floor tagged 44 lowers";
	EXPECT_NE(body->FindInventory(Class("QuestItem6")), nullptr);
	EXPECT_EQ(sectors[0].SoundTarget, killer) << "a noise with the killer as target";
	EXPECT_TRUE(coupling->ObjectFlags & OF_EuthanizeMe);

	// Its killer already heard: no new noise.
	coupling = Make("PowerCoupling", 200, 60);
	coupling->heardActor = killer;
	sectors[0].SoundTarget = nullptr;
	coupling->Die(killer, killer);
	EXPECT_EQ(sectors[0].SoundTarget, nullptr);
}

TEST_F(KestelStuff, KlaxonAlertsOnceAtTwo)
{
	AActor *klaxon = Make("Klaxon", 100, 100, 64);
	// The sound is planted directly. A_TurretLook turns it into the target and then forgets it, so
	// a later look needs a new one.
	klaxon->heardActor = body;
	Run(klaxon, "A_TurretLook");
	EXPECT_EQ(klaxon->target, body);
	EXPECT_EQ(klaxon->state, klaxon->SeeState);
	EXPECT_EQ(klaxon->threshold, 10);
	EXPECT_EQ(klaxon->heardActor, nullptr);

	// With the countdown at 0 the next call runs it out and looks again. The planted sound
	// supplies a target, so it restarts at 50 rather than at the class default.
	klaxon->reactiontime = 0;
	klaxon->heardActor = body;
	Run(klaxon, "A_KlaxonBlare");
	EXPECT_EQ(klaxon->reactiontime, 50) << "a target keeps it blaring";
	int alerts = 0;
	for (int i = 0; i < 60; ++i)
	{
		// The target is put back before each call, so a null afterwards marks a call that sent the
		// alert. Sixty calls outlast the countdown from 50, so a repeated alert would raise the
		// count above 1.
		sectors[0].SoundTarget = body;
		Run(klaxon, "A_KlaxonBlare");
		alerts += sectors[0].SoundTarget == nullptr;
	}
	EXPECT_EQ(alerts, 1) << "monsters are woken once, at 2";
	// Nothing heard: it goes idle.
	klaxon->reactiontime = 0;
	klaxon->heardActor = nullptr;
	Run(klaxon, "A_KlaxonBlare");
	EXPECT_EQ(klaxon->target, nullptr);
	EXPECT_EQ(klaxon->reactiontime, klaxon->GetDefault()->reactiontime);
}

TEST_F(KestelStuff, TerrainPushesAndKills)
{
	AActor *swimmer = Make("Dummy", 3 * 256 + 128, 128);
	Run(swimmer, "A_CheckTerrain");
	// Tag 132: t = 32, 2 sixteenths of a unit along 135 degrees.
	unsigned an = (ANGLE_45 * 3) >> ANGLETOFINESHIFT;
	// In 32 the tens digit gives the direction, 3 * 45 = 135 degrees, and the units digit the
	// speed, 2/16 = 1/8 of a unit. That points towards negative x and positive y.
	EXPECT_EQ(swimmer->velx, FixedMul(FRACUNIT / 8, finecosine[an]));
	EXPECT_EQ(swimmer->vely, FixedMul(FRACUNIT / 8, finesine[an]));
	EXPECT_LT(swimmer->velx, 0);
	EXPECT_GT(swimmer->vely, 0);
	// Off the floor nothing happens.
	swimmer->velx = swimmer->vely = 0;
	swimmer->z += FRACUNIT;
	Run(swimmer, "A_CheckTerrain");
	EXPECT_EQ(swimmer->velx, 0);

	AActor *victim = Make("Dummy", 4 * 256 + 128, 128);
	Run(victim, "A_CheckTerrain");
	EXPECT_LE(victim->health, 0);
}

TEST_F(KestelStuff, GibsFromFixedSeedsKeepTheirFramesInRange)
{
	struct Toss { const char *cls; fixed_t velx, vely, velz; };
	Toss first[2];
	for (int round = 0; round < 2; ++round)
	{
		// Reseeding at the start of each round makes both rounds draw the same numbers in the same
		// order, so the second must repeat the first's velocities.
		FRandom::StaticClearRandom();
		for (int k = 0; k < 2; ++k)
		{
			AActor *source = Make(k == 0 ? "Dummy" : "Robot", 128, 200);
			int before = Count("Meat") + Count("Junk");
			Run(source, "A_TossGib");
			EXPECT_EQ(Count("Meat") + Count("Junk"), before + 1);
			TThinkerIterator<AActor> it;
			AActor *mo, *gib = nullptr;
			while ((mo = it.Next()) != nullptr)
			{
				// No tics run, so earlier gibs still hang at the same height. The new one is told
				// apart by its vertical speed, since each gib is marked with -1 once checked.
				if (mo->IsKindOf(RUNTIME_CLASS(AMeat)) && mo->z == source->z + 24 * FRACUNIT && mo->velz != -1) gib = mo;
			}
			ASSERT_NE(gib, nullptr);
			EXPECT_STREQ(gib->GetClass()->TypeName.GetChars(), k == 0 ? "Meat" : "Junk");
			EXPECT_TRUE(Class(gib->GetClass()->TypeName.GetChars())->ActorInfo->OwnsState(gib->state));
			if (round == 0) first[k] = { "", gib->velx, gib->vely, gib->velz };
			else
			{
				EXPECT_EQ(gib->velx, first[k].velx);
				EXPECT_EQ(gib->vely, first[k].vely);
				EXPECT_EQ(gib->velz, first[k].velz);
			}
			EXPECT_LE(gib->velz, 15 * FRACUNIT);
			gib->velz = -1;
		}
	}
	// A gib with two frames stays on one of its own, whatever the draw.
	for (int i = 0; i < 40; ++i)
	{
		// The frame is chosen while the gib spawns, so its state can be checked at once.
		AActor *gib = Make("ShortMeat");
		EXPECT_TRUE(Info("ShortMeat")->OwnsState(gib->state)) << i;
		gib->Destroy();
	}
	FState *spawn = Info("Meat")->FindState(NAME_Spawn);
	// Meat owns 20 states from its spawn state on, so offset 19 is the last valid one. Anything
	// outside 0 to 19, or a null start, gives null instead of a stray pointer.
	EXPECT_EQ(CheckedStateOffset(nullptr, spawn, 19), spawn + 19);
	EXPECT_EQ(CheckedStateOffset(nullptr, spawn, 20), nullptr);
	EXPECT_EQ(CheckedStateOffset(nullptr, spawn, -1), nullptr);
	EXPECT_EQ(CheckedStateOffset(nullptr, nullptr, 1), nullptr);
}

TEST_F(KestelStuff, ShadowsAndCountdown)
{
	AActor *mo = Make("Dummy");
	Run(mo, "A_SetShadow");
	EXPECT_TRUE(mo->flags & MF_SHADOW);
	EXPECT_TRUE(mo->RenderStyle == LegacyRenderStyles[STYLE_Translucent]);
	// 0x6800 out of 0x10000 is about 0.41 opacity.
	EXPECT_EQ(mo->alpha, 0x6800);
	Run(mo, "A_ClearShadow");
	EXPECT_FALSE(mo->flags & MF_SHADOW);
	EXPECT_TRUE(mo->RenderStyle == LegacyRenderStyles[STYLE_Normal]);
	EXPECT_EQ(mo->alpha, FRACUNIT);

	// The first call takes the count from 2 to 1 and leaves the charge alone; the second reaches 0
	// and ends it.
	mo->reactiontime = 2;
	mo->flags |= MF_SKULLFLY;
	Run(mo, "A_Countdown");
	EXPECT_TRUE(mo->flags & MF_SKULLFLY);
	Run(mo, "A_Countdown");
	EXPECT_FALSE(mo->flags & MF_SKULLFLY);
}

TEST_F(KestelStuff, GettingHurtFromAFixedSeed)
{
	FRandom::StaticClearRandom();
	AActor *mo = Make("Dummy");
	mo->health = 3;
	int calls = 0;
	// The cap keeps the test from hanging if the action ever stops doing damage.
	while (mo->health > 0 && calls < 1000)
	{
		Run(mo, "A_GetHurt");
		++calls;
	}
	EXPECT_TRUE(mo->flags4 & MF4_INCOMBAT);
	EXPECT_LE(mo->health, 0);
	EXPECT_EQ(mo->state, mo->FindState(NAME_Death));
	FRandom::StaticClearRandom();
	AActor *again = Make("Dummy");
	again->health = 3;
	int calls2 = 0;
	while (again->health > 0 && calls2 < 1000)
	{
		Run(again, "A_GetHurt");
		++calls2;
	}
	EXPECT_EQ(calls2, calls) << "the same seed hurts the same way";
	// Starting from 3 health, at least three calls means no call may take more than one point on
	// average.
	EXPECT_GE(calls, 3);
}

TEST_F(KestelStuff, BurningHandsLowerAndTheLightFades)
{
	Run(body, "A_ItBurnsItBurns");
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, body->FindState("FireHands"));
	EXPECT_EQ(player->psprites[PSPR_FLASH].state, nullptr);
	EXPECT_EQ(player->extraLight, 3);
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	FState *hands = player->psprites[PSPR_WEAPON].state;
	Run(body, "A_CrispyPlayer");
	EXPECT_EQ(player->playerState, PST_DEAD);
	// The hands keep their place in the animation: the sprite moves by the distance between the
	// two labels, so frame B of one run would become frame B of the other.
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, hands + (body->FindState("FireHandsLower") - body->FindState("FireHands")));

	// The starting offset is fixed because the number of calls until the sprite is removed depends
	// on it. The extra light of 3 must also have run down to 0 by then.
	player->psprites[PSPR_WEAPON].offsetY = 0;
	int calls = 0;
	while (player->psprites[PSPR_WEAPON].state != nullptr && calls < 100)
	{
		Run(body, "A_HandLower");
		++calls;
	}
	EXPECT_EQ(calls, 29);
	EXPECT_EQ(player->extraLight, 0);
}

TEST_F(KestelStuff, TheLightGoesOut)
{
	// The lamp stands in the raised sector, whose floor is at 64 while its neighbours' are at 0.
	AActor *lamp = Make("Dummy", 2 * 256 + 128, 128, 64);
	int before = Count("Rubble1");
	Run(lamp, "A_LightGoesOut");
	EXPECT_EQ(sectors[2].lightlevel, 0);
	// No tics have run since the action, so the floor must drop within the call itself rather than
	// through a gradual mover.
	EXPECT_EQ(sectors[2].floorplane.ZatPoint(lamp->x, lamp->y), 0) << "down to the lowest floor around";
	EXPECT_EQ(Count("Rubble1"), before + 8);
	Run(lamp, "A_Explode512");
	EXPECT_TRUE(lamp->RenderStyle == LegacyRenderStyles[STYLE_Add]);
}

}
