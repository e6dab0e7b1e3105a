// The thing and player specials: destroying, thrusting, stopping, damage and healing, thing ids,
// translations, activation, player properties, conversations and hatred.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "basictypes.h"
#include "name.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "p_hitscan.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "s_sound.h"
#include "a_sectoraction.h"
#include "p_acs.h"
#include "p_conversation.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "r_translate.h"

using namespace testsupport;

namespace
{

const char *const TestActors =
	"actor Walker { radius 16 height 56 health 100 +SOLID +SHOOTABLE\n"
	"  states {\n  Spawn:\n    TNT1 A -1\n    stop\n  See:\n    TNT1 A 5\n    loop\n  }\n}\n"
	"actor Prop { radius 8 height 16 }\n";

class ThingSpecialsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FRandom::StaticClearRandom();
		MapBuilder map = RoomGrid(2, 1, 256);
		room = std::make_unique<PlayerRoom>(ResourcesPath(), &map, TestActors);
		ASSERT_TRUE(room->ok) << room->error;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			playeringame[i] = i == 0;
		}
		consoleplayer = 0;
		body = room->Body(0, 128, 200);
		ASSERT_NE(body, nullptr);
		player = &players[0];
		player->cheatFlags = 0;
		player->playerState = PST_LIVE;
		tagManager.Clear();
	}
	void TearDown() override
	{
		playeringame[0] = false;
		tagManager.Clear();
		room.reset();
	}
	AActor *Make(const char *cls, double x, double y, int tid = 0)
	{
		AActor *a = room->level->Place(cls, x, y);
		if (tid != 0)
		{
			a->tid = tid;
			a->AddToHash();
		}
		return a;
	}
	int Run(int special, AActor *activator, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
	{
		return P_ExecuteSpecial(special, nullptr, activator, false, a0, a1, a2, a3, a4);
	}

	std::unique_ptr<PlayerRoom> room;
	AActor *body = nullptr;
	player_t *player = nullptr;
};

TEST_F(ThingSpecialsTest, DestroyingByThingIdAndBySectorTag)
{
	tagManager.AddSectorTag(1, 5);
	tagManager.HashTags();
	AActor *west = Make("Walker", 100, 64, 3);
	AActor *east = Make("Walker", 400, 64, 3);
	AActor *eastUntagged = Make("Walker", 400, 150);
	EXPECT_EQ(Run(Thing_Destroy, nullptr, 3, 0, 5), 1);
	EXPECT_GT(west->health, 0);		// in the untagged room
	EXPECT_LE(east->health, 0);
	EXPECT_GT(eastUntagged->health, 0);
	// Thing id 0 with a tag: everything shootable in the tagged sectors, with extreme damage.
	EXPECT_EQ(Run(Thing_Destroy, nullptr, 0, 1, 5), 1);
	EXPECT_LE(eastUntagged->health, -1000000 + 100);
	EXPECT_GT(west->health, 0);
	EXPECT_GT(body->health, 0);
}

TEST_F(ThingSpecialsTest, ThrustIsLimitedUnlessAskedNotTo)
{
	struct Case { int force; int nolimit; double vx; };
	const Case cases[] = { { 40, 0, 30 }, { 40, 1, 40 }, { 10, 0, 10 } };
	for (const Case &c : cases)
	{
		AActor *a = Make("Walker", 100, 64, 4);
		EXPECT_EQ(Run(ThrustThing, nullptr, 0, c.force, c.nolimit, 4), 1);
		EXPECT_NEAR(ToUnits(a->velx), c.vx, 0.01) << c.force << " " << c.nolimit;
		EXPECT_NEAR(ToUnits(a->vely), 0, 0.01);
		a->Destroy();
	}
	// Without a thing id it needs an activator.
	EXPECT_EQ(Run(ThrustThing, nullptr, 64, 10, 0, 0), 0);
	EXPECT_EQ(Run(ThrustThing, body, 64, 10, 0, 0), 1);
	EXPECT_NEAR(ToUnits(body->vely), 10, 0.01);

	EXPECT_EQ(Run(ThrustThingZ, body, 0, 8, 1, 0), 1);
	EXPECT_EQ(body->velz, -2 * FRACUNIT);
	EXPECT_EQ(Run(ThrustThingZ, body, 0, 4, 0, 1), 1);
	EXPECT_EQ(body->velz, -FRACUNIT);
	EXPECT_EQ(Run(Thing_Stop, body), 1);
	EXPECT_EQ(body->velx | body->vely | body->velz, 0);
	EXPECT_EQ(Run(Thing_Stop, nullptr, 99), 0);
}

TEST_F(ThingSpecialsTest, DamageAndHealing)
{
	// DamageThing (0): the activator dies.
	AActor *a = Make("Walker", 100, 64);
	EXPECT_EQ(Run(DamageThing, a, 0, 0), 1);
	EXPECT_LE(a->health, 0);
	EXPECT_EQ(Run(DamageThing, nullptr, 5, 0), 0);
	// A negative amount heals a monster up to its spawn health.
	AActor *b = Make("Walker", 100, 120);
	b->health = 90;
	EXPECT_EQ(Run(DamageThing, b, -30, 0), 1);
	EXPECT_EQ(b->health, 100);

	// HealThing with maximum 1: the soul-sphere maximum.
	body->health = player->health = 190;
	EXPECT_EQ(Run(HealThing, body, 50, 1), 1);
	EXPECT_EQ(body->health, 200);
	EXPECT_EQ(player->health, 200);
	EXPECT_EQ(Run(HealThing, nullptr, 50, 0), 0);
}

TEST_F(ThingSpecialsTest, ThingIdsSpecialsAndTranslations)
{
	AActor *a = Make("Walker", 100, 64, 6);
	AActor *b = Make("Walker", 100, 120, 6);
	// Changing the id of every actor of an id while walking it.
	EXPECT_EQ(Run(Thing_ChangeTID, nullptr, 6, 7), 1);
	EXPECT_EQ(a->tid, 7);
	EXPECT_EQ(b->tid, 7);
	EXPECT_EQ(FActorIterator(6).Next(), nullptr);

	EXPECT_EQ(Run(Thing_SetSpecial, nullptr, 7, 80, 1, 2, 3), 1);
	EXPECT_EQ(a->special, 80);
	EXPECT_EQ(a->args[2], 3);

	DWORD def = a->GetDefault()->Translation;
	a->Translation = 12345;
	EXPECT_EQ(Run(Thing_SetTranslation, nullptr, 7, 0), 1);
	EXPECT_EQ(a->Translation, def);
	EXPECT_EQ(Run(Thing_SetTranslation, nullptr, 7, 3), 1);
	EXPECT_EQ(b->Translation, DWORD(TRANSLATION(TRANSLATION_LevelScripted, 2)));
	EXPECT_EQ(Run(Thing_SetTranslation, nullptr, 99, 3), 0);

	// Removing every actor of the id.
	EXPECT_EQ(Run(Thing_Remove, nullptr, 7), 1);
	EXPECT_EQ(FActorIterator(7).Next(), nullptr);
}

TEST_F(ThingSpecialsTest, ActivationFollowsTheSwitchFlags)
{
	AActor *a = Make("Prop", 100, 64, 8);
	a->activationFlags = THINGSPEC_Activate | THINGSPEC_Switch;
	EXPECT_EQ(Run(Thing_Activate, nullptr, 8), 1);
	EXPECT_EQ(a->activationFlags, THINGSPEC_Switch | THINGSPEC_Deactivate);
	EXPECT_EQ(Run(Thing_Deactivate, nullptr, 8), 1);
	EXPECT_EQ(a->activationFlags, THINGSPEC_Switch | THINGSPEC_Activate);
	EXPECT_EQ(Run(Thing_Activate, nullptr, 9), 0);
	EXPECT_EQ(Run(Thing_Activate, nullptr, 0), 0);
}

TEST_F(ThingSpecialsTest, PlayerProperties)
{
	struct Case { int all, on, property; int result; int cheat; };
	const Case cases[] = {
		{ 0, 1, 0, 1, CF_FROZEN }, { 0, 0, 0, 1, 0 }, { 0, 1, 1, 1, CF_NOTARGET }, { 1, 1, 4, 1, CF_TOTALLYFROZEN },
		{ 0, 1, 16, 1, CF_BUDDHA }, { 0, 1, 3, 0, 0 },
	};
	for (const Case &c : cases)
	{
		player->cheatFlags = 0;
		EXPECT_EQ(Run(SetPlayerProperty, body, c.all, c.on, c.property), c.result) << c.property;
		EXPECT_EQ(player->cheatFlags, c.cheat) << c.property;
	}
	// Flight takes effect although the result is 0.
	EXPECT_TRUE(body->flags2 & MF2_FLYING);
	EXPECT_TRUE(body->flags & MF_NOGRAVITY);
	EXPECT_TRUE(body->flags7 & MF7_FLYCHEAT);
	EXPECT_EQ(Run(SetPlayerProperty, body, 0, 0, 3), 0);
	EXPECT_FALSE(body->flags2 & MF2_FLYING);
	// The empty power-up numbers fail; the activator must be a player.
	EXPECT_EQ(Run(SetPlayerProperty, body, 0, 1, 13), 0);
	EXPECT_EQ(Run(SetPlayerProperty, nullptr, 0, 1, 0), 0);
	player->cheatFlags = 0;
}

TEST_F(ThingSpecialsTest, AFightingTalkerDoesNotTalk)
{
	AActor *talker = Make("Walker", 100, 64, 10);
	EXPECT_EQ(Run(StartConversation, body, 10, 0), 0);	// no conversation
	talker->flags4 |= MF4_INCOMBAT;
	EXPECT_EQ(Run(StartConversation, body, 10, 0), 0);
	EXPECT_EQ(Run(StartConversation, talker, 10, 0), 0);	// a monster cannot start one
}

TEST_F(ThingSpecialsTest, TheCameraChangesAndReverts)
{
	AActor *cam = Make("Prop", 100, 64, 11);
	EXPECT_EQ(Run(ChangeCamera, body, 11, 0, 1), 1);
	EXPECT_EQ(player->camera, cam);
	EXPECT_TRUE(player->cheatFlags & CF_REVERTPLEASE);
	EXPECT_EQ(Run(ChangeCamera, body, 0, 0, 0), 1);
	EXPECT_EQ(player->camera, body);
	EXPECT_FALSE(player->cheatFlags & CF_REVERTPLEASE);
}

TEST_F(ThingSpecialsTest, HatredPicksTheHateeAndTheRoundRobinEnds)
{
	AActor *hater = Make("Walker", 100, 64, 20);
	AActor *victim = Make("Walker", 400, 64, 21);
	EXPECT_EQ(Run(Thing_Hate, nullptr, 20, 21, 0), 1);
	EXPECT_EQ(hater->target, victim);

	// Type 2: hates thing id 21 without a sight check; with a goal set, the pick becomes its target.
	hater->target = nullptr;
	hater->goal = Make("Prop", 300, 150);
	EXPECT_EQ(Run(Thing_Hate, nullptr, 20, 21, 2), 1);
	EXPECT_EQ(hater->TIDtoHate, 21);
	EXPECT_TRUE(hater->flags3 & MF3_HATENOSIGHT);
	EXPECT_EQ(hater->target, victim);

	// The only other actor of the id is dead: the search goes round once and gives up.
	victim->health = 0;
	AActor *self = Make("Walker", 200, 64, 22);
	self->goal = hater->goal;
	self->tid = 22;
	AActor *lone = Make("Walker", 220, 150, 22);
	lone->health = 0;
	self->target = nullptr;
	EXPECT_EQ(Run(Thing_Hate, nullptr, 22, 22, 1), 1);
	EXPECT_EQ(self->target, nullptr);

	// A player activator with hater id 0 is refused.
	EXPECT_EQ(Run(Thing_Hate, body, 0, 21, 0), 0);
	// Hater id 0 without an activator has no hater, which is not a refusal.
	EXPECT_EQ(Run(Thing_Hate, nullptr, 0, 21, 0), 1);
}

}
