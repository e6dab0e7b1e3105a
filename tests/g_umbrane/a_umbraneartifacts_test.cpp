// The tome of power and the time bomb: the tome gives the weapon-level power, or turns a morphed
// player back (killing one that cannot stand up, unless the morph forbids it); the bomb is laid in
// front of its user, rises as it bursts and hurts the user too; the morph ovum's eggs turn the
// monsters and players they hit into chickens.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_morph.h"
#include "a_pickups.h"
#include "a_umbraneartifacts.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "m_random.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "r_main.h"
#include "renderstyle.h"
#include "tables.h"

using namespace testsupport;

namespace
{

// A small body to morph into, and a wall of a thing to stand in the way of turning back.
const char *const Extra =
	"actor TestChick : PlayerPawn { Health 30 Radius 8 Height 24 Speed 1\n"
	" states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Blocker { Radius 8 Height 100 +SOLID\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n";

int Count(const char *cls)
{
	const PClass *type = PClass::FindClass(cls);
	int n = 0;
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (a->GetClass() == type && !(a->ObjectFlags & OF_EuthanizeMe)) ++n;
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

class UmbraneArtifacts : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The second game lets a player carry 16 of each artifact.
		gameinfo.DefInventoryMaxAmount = 16;
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ Extra });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		R_InitTables();
		rngseed = 99;
		FRandom::StaticClearRandom();
		// One skill of plain factors, so the damage a player takes is the damage done.
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		level.time = level.maptime = 0;
		players[0] = player_t();
		playeringame[0] = true;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("UmbranePlayer", 300, 512));
		ASSERT_NE(body, nullptr);
		body->player = player;
		body->angle = 0;
		player->mo = body;
		player->health = body->health = 100;
		player->playerState = PST_LIVE;
		player->nextWeapon = WP_NOCHANGE;
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
		AllSkills.Clear();
	}
	AInventory *Give(AActor *to, const char *cls, int amount = 1)
	{
		AInventory *item = to->GiveInventoryType(Class(cls));
		if (item != nullptr) item->Amount = amount;
		return item;
	}
	void Morph(int style)
	{
		ASSERT_TRUE(P_MorphPlayer(player, player, Class("TestChick"), 0, style));
		ASSERT_NE(player->morphTimer, 0);
	}
	// Uses one of the held items of that class through the inventory code.
	bool UseOne(const char *cls)
	{
		AInventory *item = player->mo->FindInventory(Class(cls));
		return item != nullptr && player->mo->UseInventory(item);
	}
	int Held(const char *cls)
	{
		AInventory *item = player->mo->FindInventory(Class(cls));
		return item != nullptr ? item->Amount : 0;
	}

	std::unique_ptr<PlayLevel> room;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Read by a player in its own form, the tome gives the weapon-level power, and the wand in hand
// becomes its powered form.
TEST_F(UmbraneArtifacts, TomeGivesThePower)
{
	AWeapon *wand = static_cast<AWeapon *>(body->GiveInventoryType(Class("GoldWand")));
	ASSERT_NE(wand, nullptr);
	player->nextWeapon = WP_NOCHANGE;
	player->heldWeapon = wand;
	P_SetPsprite(player, PSPR_WEAPON, wand->GetReadyState());
	Give(body, "ArtiTomeOfPower", 2);
	EXPECT_TRUE(UseOne("ArtiTomeOfPower"));
	EXPECT_EQ(Held("ArtiTomeOfPower"), 1);
	EXPECT_NE(body->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true), nullptr);
	AWeapon *now = player->nextWeapon != WP_NOCHANGE && player->nextWeapon != nullptr ? player->nextWeapon
		: player->heldWeapon;
	ASSERT_NE(now, nullptr);
	EXPECT_EQ(now->GetClass(), Class("GoldWandPowered"));
}

// Read by a morphed player: with the undo bit it turns the player back, and is spent; without the
// bit the morphed player gets the power; when turning back fails the player dies, unless the morph
// style spares it.
TEST_F(UmbraneArtifacts, TomeAndTheMorph)
{
	struct Case
	{
		int style;
		bool blocked;
		bool unmorphed;
		bool dies;
		bool powered;
	};
	const Case cases[] = {
		{ MORPH_UNDOBYTOMEOFPOWER, false, true, false, false },
		{ 0, false, false, false, true },
		{ MORPH_UNDOBYTOMEOFPOWER, true, false, true, false },
		{ MORPH_UNDOBYTOMEOFPOWER | MORPH_FAILNOTELEFRAG, true, false, false, false },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		Morph(c.style);
		APlayerPawn *chick = player->mo;
		ASSERT_NE(chick, body);
		Give(chick, "ArtiTomeOfPower", 2);
		if (c.blocked)
		{
			// Something stands where the real body would come back, taller than the chick.
			AActor *blocker = AActor::StaticSpawn(Class("Blocker"), body->x + 12 * FRACUNIT, body->y, SPAWNZ_FLOOR,
				NO_REPLACE);
			ASSERT_NE(blocker, nullptr);
		}
		EXPECT_TRUE(UseOne("ArtiTomeOfPower")) << c.style;
		EXPECT_EQ(player->morphTimer == 0, c.unmorphed) << c.style;
		EXPECT_EQ(player->mo == body, c.unmorphed) << c.style;
		if (!c.dies)
		{
			EXPECT_EQ(Held("ArtiTomeOfPower"), 1) << c.style << ": one tome is spent";
		}
		EXPECT_EQ(chick->health <= 0, c.dies) << c.style;
		EXPECT_EQ(player->mo->FindInventory(RUNTIME_CLASS(APowerWeaponLevel2), true) != nullptr, c.powered)
			<< c.style;
	}
}

// The bomb is laid 24 units ahead of its user, lower by the user's foot clip (the floor holds it
// up again as it ticks); when it bursts it rises 32 units at once, glows and hurts the user standing by.
TEST_F(UmbraneArtifacts, TimeBombIsLaidAheadAndHurtsItsUser)
{
	struct Case { angle_t angle; fixed_t floorclip; fixed_t dx, dy; };
	const Case cases[] = {
		{ 0, 0, 24 * FRACUNIT, 0 },
		{ ANG90, 10 * FRACUNIT, 0, 24 * FRACUNIT },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		body->angle = c.angle;
		body->floorclip = c.floorclip;
		Give(body, "ArtiTimeBomb", 3);
		EXPECT_TRUE(UseOne("ArtiTimeBomb"));
		EXPECT_EQ(Held("ArtiTimeBomb"), 2);
		AActor *bomb = First("ActivatedTimeBomb");
		ASSERT_NE(bomb, nullptr);
		EXPECT_NEAR(bomb->x - body->x, c.dx, 2);
		EXPECT_NEAR(bomb->y - body->y, c.dy, 2);
		EXPECT_EQ(bomb->z, body->z - c.floorclip);
		EXPECT_EQ(bomb->target, body);
		fixed_t laidAt = bomb->z;
		int tics = 0;
		while (body->health == 100 && tics < 200)
		{
			if (bomb->ObjectFlags & OF_EuthanizeMe) break;
			bomb->Tick();
			++tics;
		}
		ASSERT_LT(tics, 200) << "the bomb never went off";
		EXPECT_EQ(tics, 46) << "four seconds' fuse less a little: 4 x 10 + 6 tics";
		// A bomb laid below the floor has come up to it while it ticked.
		EXPECT_EQ(bomb->z, std::max(laidAt, bomb->floorz) + 32 * FRACUNIT);
		EXPECT_EQ(bomb->TicStartZ, bomb->z) << "the burst is drawn where it rose to, not slid up to it";
		EXPECT_EQ(bomb->alpha, FRACUNIT);
		FRenderStyle add;
		add = STYLE_Add;
		EXPECT_TRUE(bomb->RenderStyle == add);
		EXPECT_LT(body->health, 100);
	}
}

}

// The morph ovum fires five eggs in a fan of 15 degrees either way; an egg that hits a monster
// turns it into a chicken (the monster itself waits, hidden, to come back), one that hits a
// monster that cannot be morphed leaves it as it was.
TEST_F(UmbraneArtifacts, TheEggFiresAFanThatTurnsMonstersIntoChickens)
{
	struct Case { const char *target; bool morphs; };
	const Case cases[] = {
		{ "Mummy", true },
		{ "Sorcerer1", false },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.target);
		TearDown();
		SetUp();
		AActor *target = room->Place(c.target, 420, 512);
		ASSERT_NE(target, nullptr);
		Give(body, "ArtiEgg", 2);
		EXPECT_TRUE(UseOne("ArtiEgg"));
		EXPECT_EQ(Held("ArtiEgg"), 1);
		std::vector<AActor *> eggs;
		std::vector<double> spread;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() != Class("EggFX")) continue;
			eggs.push_back(a);
			spread.push_back(double(int(a->angle - body->angle)) * 360.0 / 4294967296.0);
			EXPECT_EQ(a->target, body);
		}
		ASSERT_EQ(eggs.size(), 5u);
		std::sort(spread.begin(), spread.end());
		const double want[] = { -15, -7.5, 0, 7.5, 15 };
		for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(spread[i], want[i], 0.01) << i;

		// The middle egg flies straight at the target.
		AActor *egg = nullptr;
		for (AActor *e : eggs)
		{
			if (e->angle == body->angle) egg = e;
		}
		ASSERT_NE(egg, nullptr);
		for (int tic = 0; tic < 20 && !(egg->ObjectFlags & OF_EuthanizeMe) && egg->InStateSequence(egg->state,
			egg->SpawnState); ++tic)
		{
			egg->Tick();
		}
		EXPECT_FALSE(egg->InStateSequence(egg->state, egg->SpawnState)) << "the egg hit";
		EXPECT_EQ(Count("Chicken"), c.morphs ? 1 : 0);
		EXPECT_EQ((target->flags & MF_HIDDENBYMORPH) != 0, c.morphs);
		EXPECT_EQ((target->flags & MF_SHOOTABLE) == 0, c.morphs);
		if (c.morphs)
		{
			AActor *chicken = First("Chicken");
			ASSERT_NE(chicken, nullptr);
			EXPECT_EQ(chicken->x, target->x);
			EXPECT_EQ(chicken->y, target->y);
		}
	}
}

// An egg that hits a player turns him into the chicken player for the morph's time, and the tome
// of power turns him back (the egg's morph allows it).
TEST_F(UmbraneArtifacts, AnEggTurnsAPlayerIntoAChickenUntilTheTome)
{
	AActor *shooter = room->Place("Mummy", 500, 512);
	ASSERT_NE(shooter, nullptr);
	AActor *egg = P_SpawnMissile(shooter, body, Class("EggFX"));
	ASSERT_NE(egg, nullptr);
	for (int tic = 0; tic < 30 && player->mo == body; ++tic)
	{
		egg->Tick();
	}
	ASSERT_NE(player->mo, body) << "the egg hit the player";
	EXPECT_EQ(player->mo->GetClass(), Class("ChickenPlayer"));
	EXPECT_GT(player->morphTimer, 0);
	EXPECT_EQ(body->health, 100) << "the egg does no damage";
	Give(player->mo, "ArtiTomeOfPower");
	EXPECT_TRUE(UseOne("ArtiTomeOfPower"));
	EXPECT_EQ(player->mo, body);
	EXPECT_EQ(player->morphTimer, 0);
}
