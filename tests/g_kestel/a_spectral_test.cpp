// The fourth game's spectral monsters, acolytes and the entity: the ghosts' touch, the sub-missile
// launcher, the lightning (falling bolts, the fan, the seeking steer, the big balls), the chunks,
// the five spectres' deaths and the story items they give, the entity's pod, attacks and split,
// and the acolytes' deaths and map flags.

#include <gtest/gtest.h>

#include <map>
#include <math.h>
#include <string.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/wadbuilder.h"

#include "a_pickups.h"
#include "a_sigil.h"
#include "a_spectral.h"
#include "actor.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_movers.h"
#include "r_defs.h"
#include "renderstyle.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

std::string TestDefinitions(bool engineUpgrades)
{
	std::string defs =
		"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
		" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor Hero : PlayerPawn { health 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
		// Monsters whose states do nothing, so entering one can be seen and nothing else runs.
		"actor StillSpectre1 : AlienSpectre1 { states {\n Spawn:\n  TNT1 A -1\n  stop\n See:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor StillSpectre3 : AlienSpectre3 { states {\n Spawn:\n  TNT1 A -1\n  stop\n See:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor StillSpot : SpectralLightningSpot { states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor StillBlue : AcolyteBlue { states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor BlueChild : AcolyteBlue { }\n"
		"actor StillTan : AcolyteTan { states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor SpectralBolt : SpectralLightningH1 { states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor Launcher { radius 8 height 8 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
		"actor PlainBolt { Projectile speed 10 radius 4 height 4 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";
	for (int i = 1; i <= 31; ++i)
	{
		defs += "actor QuestItem" + std::to_string(i) + " : Inventory { }\n";
	}
	// The game's upgrades live with its items; a stand-in is enough to see whether one is given.
	if (!engineUpgrades)
	{
		defs += "actor UpgradeStamina : Inventory { }\nactor UpgradeAccuracy : Inventory { }\n";
	}
	return defs;
}

// Three by three rooms of 512 units, ceilings at 512: in the first row the middle one (sector 1)
// is tagged 999 and the last (sector 2) 666, both raised 64 units above the first.
MapSector Rooms(int sector)
{
	MapSector s;
	s.ceiling = 512;
	if (sector == 1) { s.floor = 64; s.tag = 999; }
	if (sector == 2) { s.floor = 64; s.tag = 666; }
	return s;
}

class Spectral : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		// Whether the engine's own definitions have the upgrades, found once.
		static const bool engineUpgrades = []
		{
			LoadDefinitions(std::vector<std::string>{});
			return PClass::FindClass("UpgradeStamina") != nullptr;
		}();
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions(engineUpgrades) }, RoomGrid(3, 3, 512, Rooms)));
		playeringame[0] = true;
		multiplayer = false;
		level.time = level.maptime = 0;
	}
	void TearDown() override
	{
		for (int i = 1; i < MAXPLAYERS; ++i) playeringame[i] = false;
		multiplayer = false;
		DamageRoomTest::TearDown();
	}
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, 0, nullptr);
	}
	static std::vector<AActor *> All(const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls)) found.push_back(mo);
		}
		return found;
	}
	static int Count(const char *cls)
	{
		return int(All(cls).size());
	}
	static int FloorMovers()
	{
		int n = 0;
		TThinkerIterator<DFloor> it;
		while (it.Next() != nullptr)
		{
			++n;
		}
		return n;
	}
	static bool Holds(AActor *body, const char *cls)
	{
		return body->FindInventory(Class(cls)) != nullptr;
	}
};

}

// The engine's definitions hold every class of the family, the ghosts' base being the engine's own.
TEST_F(Spectral, DefinitionsAndFacts)
{
	EXPECT_EQ(Class("SpectralMonster"), RUNTIME_CLASS(ASpectralMonster));
	struct Fact { const char *name; int health, radius, height, speed; };
	const Fact facts[] = {
		{ "AlienSpectre1", 1000, 64, 64, 12 },
		{ "AlienSpectre2", 1200, 24, 64, 12 },
		{ "AlienSpectre3", 1500, 24, 64, 12 },
		{ "AlienSpectre4", 1700, 24, 64, 12 },
		{ "AlienSpectre5", 2000, 24, 64, 12 },
		{ "EntityBoss", 2500, 130, 200, 13 },
		{ "EntitySecond", 990, 130, 200, 14 },
		{ "Acolyte", 70, 24, 64, 7 },
		{ "AcolyteBlue", 60, 24, 64, 7 },
	};
	for (const Fact &f : facts)
	{
		AActor *d = Defaults(f.name);
		ASSERT_NE(d, nullptr) << f.name;
		EXPECT_EQ(d->health, f.health) << f.name;
		EXPECT_EQ(d->radius, f.radius * FRACUNIT) << f.name;
		EXPECT_EQ(d->height, f.height * FRACUNIT) << f.name;
		EXPECT_EQ(d->Speed, f.speed * FRACUNIT) << f.name;
		EXPECT_TRUE(d->GetClass()->IsDescendantOf(RUNTIME_CLASS(ASpectralMonster)) || strncmp(f.name, "Acolyte", 7) == 0)
			<< f.name;
	}
	for (const char *cls : { "SpectralLightningH1", "SpectralLightningBall2", "SpectralLightningV1", "SpectralLightningV2",
		"SpectralLightningBigV2", "SpectralLightningBigBall2", "SpectralLightningSpot" })
	{
		ASSERT_NE(Defaults(cls), nullptr) << cls;
		EXPECT_TRUE(Defaults(cls)->flags4 & MF4_SPECTRAL) << cls;
	}
}

// A ghost hurts what touches it by 5, as its own blow.
TEST_F(Spectral, TouchHurts)
{
	AActor *ghost = Make("StillSpectre1", 200, 256);
	AActor *dummy = Make("Dummy", 260, 256);
	int before = dummy->health;
	ghost->Touch(dummy);
	EXPECT_EQ(before - dummy->health, 5);
	EXPECT_EQ(dummy->target, ghost);
}

// A sub-missile flies along its source's angle at its own speed; a spectral missile fired by a
// spectral missile keeps that missile's friend player, one fired by anything else takes the
// target's player.
TEST_F(Spectral, SubMissiles)
{
	AActor *hero = PutPlayerBody(0, "Hero", 900, 256);
	// A launcher that is no obstacle: a spectral missile carrying a player's side would hit a
	// ghost it started in.
	AActor *source = Make("Launcher", 200, 256, 32);
	source->angle = ANGLE_90;
	AActor *mo = P_SpawnSubMissile(source, Class("SpectralBolt"), hero);
	ASSERT_NE(mo, nullptr);
	EXPECT_EQ(mo->angle, ANGLE_90);
	EXPECT_EQ(mo->velx, FixedMul(30 * FRACUNIT, finecosine[ANGLE_90 >> ANGLETOFINESHIFT]));
	EXPECT_EQ(mo->vely, 30 * FRACUNIT);
	EXPECT_EQ(mo->target, hero);
	EXPECT_EQ(mo->FriendPlayer, 1) << "the target's player";

	AActor *parent = Make("SpectralBolt", 400, 420, 32);
	parent->FriendPlayer = 3;
	mo = P_SpawnSubMissile(parent, Class("SpectralBolt"), hero);
	ASSERT_NE(mo, nullptr);
	EXPECT_EQ(mo->FriendPlayer, 3) << "a spectral missile's own";

	mo = P_SpawnSubMissile(source, Class("SpectralBolt"), nullptr);
	ASSERT_NE(mo, nullptr);
	EXPECT_EQ(mo->FriendPlayer, 0);
	mo = P_SpawnSubMissile(parent, Class("PlainBolt"), hero);
	ASSERT_NE(mo, nullptr);
	EXPECT_EQ(mo->FriendPlayer, 0) << "only spectral missiles take a friend player";
	EXPECT_EQ(P_SpawnSubMissile(source, nullptr, hero), nullptr);
}

// The fan: twenty balls nine degrees apart around the facing, a bolt falling on the target, and
// the shooter's angle where it was.
TEST_F(Spectral, FanLeavesTheAngle)
{
	AActor *spectre = Make("StillSpectre1", 600, 256, 64);
	AActor *dummy = Make("Dummy", 900, 256);
	spectre->target = dummy;
	spectre->angle = 0x12345678;
	Run(spectre, "A_Spectre3Attack");
	EXPECT_EQ(spectre->angle, 0x12345678u);
	std::vector<AActor *> balls = All("SpectralLightningBall2");
	EXPECT_EQ(balls.size(), 20u);
	std::set<angle_t> angles;
	for (AActor *b : balls) angles.insert(b->angle - 0x12345678u + 0x3FFFFFFCu);
	ASSERT_EQ(angles.size(), 20u);
	EXPECT_EQ(*angles.begin(), 0x6666666u) << "the first step past minus ten steps";
	EXPECT_EQ(*angles.rbegin(), 0x6666666u * 20);
	std::vector<AActor *> bolts = All("SpectralLightningV2");
	ASSERT_EQ(bolts.size(), 1u);
	EXPECT_EQ(bolts[0]->velz, -12 * FRACUNIT);
	EXPECT_EQ(bolts[0]->tracer, dummy);
	EXPECT_EQ(bolts[0]->target, spectre);

	// Without a target nothing at all.
	spectre->target = nullptr;
	Run(spectre, "A_Spectre3Attack");
	EXPECT_EQ(Count("SpectralLightningBall2"), 20);
}

// The falling bolts: the first is the weak kind once the counter, after its decrement, is 25 or
// less; the second is always the strong kind right under the spot; both fall at 18 a tic from
// the ceiling.
TEST_F(Spectral, FallingBolts)
{
	struct Case { int threshold, after; const char *first; };
	const Case cases[] = {
		{ 26, 25, "SpectralLightningV1" },
		{ 27, 26, "SpectralLightningV2" },
		{ 100, 99, "SpectralLightningV2" },
		{ 1, 0, "SpectralLightningV1" },
		{ 0, 0, "SpectralLightningV1" },
	};
	for (const Case &c : cases)
	{
		AActor *spot = Make("StillSpot", 768, 256);
		spot->threshold = c.threshold;
		spot->velx = spot->vely = 0;
		Run(spot, "A_SpectralLightning");
		EXPECT_EQ(spot->threshold, c.after);
		EXPECT_LE(abs(spot->velx), 3 * FRACUNIT);
		EXPECT_EQ(spot->velx % FRACUNIT, 0);
		int v1 = Count("SpectralLightningV1"), v2 = Count("SpectralLightningV2");
		if (strcmp(c.first, "SpectralLightningV1") == 0)
		{
			EXPECT_EQ(v1, 1) << c.threshold;
			EXPECT_EQ(v2, 1) << c.threshold;
		}
		else
		{
			EXPECT_EQ(v1, 0) << c.threshold;
			EXPECT_EQ(v2, 2) << c.threshold;
		}
		bool underSpot = false;
		for (const char *cls : { "SpectralLightningV1", "SpectralLightningV2" })
		{
			for (AActor *b : All(cls))
			{
				EXPECT_EQ(b->velz, -18 * FRACUNIT);
				EXPECT_EQ(b->z + b->height, b->ceilingz) << "spawned at the ceiling";
				EXPECT_EQ((b->x - spot->x) % (50 * FRACUNIT), 0);
				if (b->x == spot->x && b->y == spot->y) underSpot = true;
			}
		}
		EXPECT_TRUE(underSpot);
		DThinker::DestroyAllThinkers();
	}
}

// The seeking steer: at most 0xE000000 a tic toward the tracer, straight behind turns left, a
// small difference snaps; the climb goes an eighth of a unit toward the wanted slope; without a
// tracer, a live one or speed nothing changes.
TEST_F(Spectral, SeekingSteer)
{
	struct Case { angle_t start; int tx, ty; angle_t expect; };
	const Case cases[] = {
		{ 0, 600, 256, 0 },							// already exact
		{ ANGLE_180, 600, 256, ANGLE_180 + 0xE000000u },	// straight behind: turns by +0xE000000
		{ 0, 300, 506, 0xE000000u },					// 90 degrees left
		{ 0, 300, 6, 0u - 0xE000000u },				// 90 degrees right
		{ 0x2000000u, 600, 256, 0 },					// a small difference snaps to exact
	};
	for (const Case &c : cases)
	{
		AActor *bolt = Make("SpectralLightningBigV2", 300, 256, 100);
		AActor *dummy = Make("Dummy", c.tx, c.ty, 0);
		bolt->tracer = dummy;
		bolt->angle = c.start;
		bolt->velz = 0;
		Run(bolt, "A_Tracer2");
		EXPECT_EQ(bolt->angle, c.expect) << c.start;
		EXPECT_EQ(bolt->velx, FixedMul(bolt->Speed, finecosine[bolt->angle >> ANGLETOFINESHIFT]));
		EXPECT_EQ(bolt->velz, -FRACUNIT / 8) << "the target is below: down an eighth";
		DThinker::DestroyAllThinkers();
	}
	AActor *bolt = Make("SpectralLightningBigV2", 300, 256, 0);
	AActor *dummy = Make("Dummy", 600, 256, 300);
	bolt->tracer = dummy;
	Run(bolt, "A_Tracer2");
	EXPECT_EQ(bolt->velz, FRACUNIT / 8) << "the target is above: up an eighth";
	// A definition with speed 0 would divide by it: the steer does nothing.
	bolt->Speed = 0;
	bolt->angle = ANGLE_90;
	bolt->velz = 7;
	Run(bolt, "A_Tracer2");
	EXPECT_EQ(bolt->angle, ANGLE_90);
	EXPECT_EQ(bolt->velz, 7);
	// A negative speed flies the shortest way: defined, one step.
	bolt->Speed = -5 * FRACUNIT;
	Run(bolt, "A_Tracer2");
	EXPECT_EQ(bolt->velz, 7 + FRACUNIT / 8);
	bolt->Speed = 28 * FRACUNIT;
	dummy->health = 0;
	Run(bolt, "A_Tracer2");
	EXPECT_EQ(bolt->velz, 7 + FRACUNIT / 8) << "a dead tracer is not followed";
}

// The chunks: their speeds lie in the ranges of their masks, in whole units.
TEST_F(Spectral, Chunks)
{
	struct Case { const char *action, *cls; int lo, hi, up; };
	const Case cases[] = {
		{ "A_SpectreChunkSmall", "AlienChunkSmall", -7, 15, 15 },
		{ "A_SpectreChunkLarge", "AlienChunkLarge", -15, 7, 7 },
	};
	for (const Case &c : cases)
	{
		AActor *spectre = Make("StillSpectre1", 300, 256, 50);
		int lo = 100, hi = -100, uphi = 0;
		for (int i = 0; i < 400; ++i)
		{
			Run(spectre, c.action);
		}
		std::vector<AActor *> chunks = All(c.cls);
		ASSERT_EQ(chunks.size(), 400u);
		for (AActor *mo : chunks)
		{
			EXPECT_EQ(mo->z, 60 * FRACUNIT);
			for (fixed_t v : { mo->velx, mo->vely })
			{
				ASSERT_EQ(v % FRACUNIT, 0);
				lo = std::min(lo, v / FRACUNIT);
				hi = std::max(hi, v / FRACUNIT);
			}
			ASSERT_GE(mo->velz, 0);
			uphi = std::max(uphi, mo->velz / FRACUNIT);
		}
		EXPECT_EQ(lo, c.lo) << c.cls;
		EXPECT_EQ(hi, c.hi) << c.cls;
		EXPECT_EQ(uphi, c.up) << c.cls;
		DThinker::DestroyAllThinkers();
	}
}

// Each spectre's death gives its quest items, and moves the floors tagged for it; nothing beyond
// unblocking while another of its class lives or when every player is dead.
TEST_F(Spectral, SpectreDeaths)
{
	struct Case
	{
		const char *spectre;
		std::vector<int> held;		// quest items held before
		std::vector<int> given;		// quest items held after, beyond those
		int floors;
	};
	const std::vector<Case> cases = {
		{ "AlienSpectre1", {}, {}, 1 },
		{ "AlienSpectre2", {}, { 21 }, 0 },
		{ "AlienSpectre3", {}, { 23 }, 0 },
		{ "AlienSpectre3", { 21 }, { 22, 23 }, 0 },
		{ "AlienSpectre4", {}, { 24 }, 0 },
		{ "AlienSpectre5", {}, { 26 }, 1 },
	};
	for (const Case &c : cases)
	{
		AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
		for (int n : c.held) hero->GiveInventoryType(QuestItemClasses[n - 1]);
		AActor *spectre = Make(c.spectre, 300, 256, 64);
		spectre->health = 0;
		Run(spectre, "A_AlienSpectreDeath");
		std::set<int> expect(c.held.begin(), c.held.end());
		expect.insert(c.given.begin(), c.given.end());
		for (int n = 1; n <= 31; ++n)
		{
			EXPECT_EQ(hero->FindInventory(QuestItemClasses[n - 1]) != nullptr, expect.count(n) == 1)
				<< c.spectre << " quest item " << n;
		}
		EXPECT_EQ(FloorMovers(), c.floors) << c.spectre;
		DThinker::DestroyAllThinkers();
		ResetPlayerSlots();
	}

	// Another living spectre of the class: nothing.
	AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
	AActor *a = Make("AlienSpectre2", 300, 256, 64);
	Make("AlienSpectre2", 700, 256, 64);
	a->health = 0;
	Run(a, "A_AlienSpectreDeath");
	EXPECT_FALSE(hero->FindInventory(QuestItemClasses[20]));
	// Every player dead: nothing.
	hero->health = players[0].health = 0;
	for (AActor *s : All("AlienSpectre2")) s->health = 0;
	Run(a, "A_AlienSpectreDeath");
	EXPECT_FALSE(hero->FindInventory(QuestItemClasses[20]));
}

// The narrator's line a death leaves in the player's log: each spectre's own, chosen by what the
// player already holds (the fifth asks for a whole Sigil), and line 14 for the last blue acolyte.
TEST_F(Spectral, DeathsSetTheLog)
{
	WadBuilder logs;
	for (int n : { 14, 74, 79, 83, 85, 87, 95, 106 })
	{
		logs.Add("LOG" + std::to_string(n), "log " + std::to_string(n));
	}
	room.reset();
	room = std::make_unique<PlayLevel>(RoomGrid(3, 3, 512, Rooms), std::vector<std::string>{ logs.Build() });
	ASSERT_TRUE(room->ok);

	struct Case
	{
		const char *dying;
		std::vector<int> held;		// quest items held before
		int sigilPieces;			// pieces of the held Sigil, 0 for none
		const char *log;
	};
	const Case cases[] = {
		{ "AlienSpectre1", {}, 0, "log 95" },
		{ "AlienSpectre2", {}, 0, "log 74" },
		{ "AlienSpectre3", {}, 0, "log 87" },
		{ "AlienSpectre3", { 24 }, 0, "log 85" },
		{ "AlienSpectre4", {}, 0, "log 79" },
		{ "AlienSpectre4", { 25 }, 0, "log 106" },
		{ "AlienSpectre5", {}, 0, "log 83" },
		{ "AlienSpectre5", {}, 4, "log 83" },
		{ "AlienSpectre5", {}, 5, "log 85" },
		{ "AcolyteBlue", {}, 0, "log 14" },
		{ "AcolyteTan", {}, 0, "" },
	};
	for (const Case &c : cases)
	{
		AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
		players[0].logText = "";
		for (int n : c.held) hero->GiveInventoryType(QuestItemClasses[n - 1]);
		for (int i = 0; i < c.sigilPieces; ++i) ASigil::GiveSigilPiece(hero);
		AActor *dying = Make(c.dying, 300, 256, 64);
		dying->health = 0;
		Run(dying, strncmp(c.dying, "Acolyte", 7) == 0 ? "A_AcolyteDie" : "A_AlienSpectreDeath");
		EXPECT_STREQ(players[0].logText.GetChars(), c.log) << c.dying << " with " << c.held.size()
			<< " quest items and " << c.sigilPieces << " Sigil pieces";
		DThinker::DestroyAllThinkers();
		ResetPlayerSlots();
	}
}

// The oracle's spectre kills every living oracle; the fifth gives its upgrades only outside
// multiplayer.
TEST_F(Spectral, OracleAndUpgrades)
{
	AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
	AActor *oracle = Make("Oracle", 900, 256);
	AActor *spectre = Make("AlienSpectre3", 300, 256, 64);
	spectre->health = 0;
	Run(spectre, "A_AlienSpectreDeath");
	EXPECT_LE(oracle->health, 0);

	bool ownUpgrades = Class("UpgradeStamina")->IsDescendantOf(RUNTIME_CLASS(AInventory))
		&& !Class("UpgradeStamina")->IsDescendantOf(Class("DummyKestelItem"));
	for (bool multi : { false, true })
	{
		hero->ClearInventory();
		multiplayer = multi;
		AActor *five = Make("AlienSpectre5", 300, 700, 64);
		five->health = 0;
		Run(five, "A_AlienSpectreDeath");
		EXPECT_TRUE(hero->FindInventory(QuestItemClasses[25])) << multi;
		if (ownUpgrades)
		{
			EXPECT_EQ(Holds(hero, "UpgradeStamina"), !multi);
			EXPECT_EQ(Holds(hero, "UpgradeAccuracy"), !multi);
		}
		five->Destroy();
	}
	multiplayer = false;
}

// The oracle wakes her spectre: it hears what she heard, targets her attacker and starts chasing;
// not when the spectre is the attacker or dead.
TEST_F(Spectral, WakeOracleSpectre)
{
	AActor *oracle = Make("Oracle", 900, 256);
	AActor *dummy = Make("Dummy", 700, 256);
	AActor *spectre = Make("StillSpectre3", 300, 256, 64);
	oracle->target = dummy;
	oracle->heardActor = dummy;
	Run(oracle, "A_WakeOracleSpectre");
	EXPECT_EQ(spectre->target, dummy);
	EXPECT_EQ(spectre->heardActor, dummy);
	EXPECT_EQ(spectre->Sector->SoundTarget, dummy);
	EXPECT_EQ(spectre->state, spectre->SeeState);

	spectre->target = nullptr;
	oracle->target = spectre;
	Run(oracle, "A_WakeOracleSpectre");
	EXPECT_EQ(spectre->target, nullptr) << "the spectre itself attacked";
}

// The entity: its pod lets it out 70 units up, rising at 5 a tic; its five attacks all come up
// from the stream; its death leaves three halves twice their radius away, around the pod at its
// height or, without one, around the boss at the boss's own height.
TEST_F(Spectral, Entity)
{
	AActor *pod = Make("EntityPod", 768, 768);
	pod->angle = ANGLE_90;
	Run(pod, "A_SpawnEntity");
	std::vector<AActor *> bosses = All("EntityBoss");
	ASSERT_EQ(bosses.size(), 1u);
	AActor *boss = bosses[0];
	EXPECT_EQ(boss->z, 70 * FRACUNIT);
	EXPECT_EQ(boss->velz, 5 * FRACUNIT);
	EXPECT_EQ(boss->angle, ANGLE_90);
	EXPECT_EQ(boss->tracer, pod);

	AActor *dummy = Make("Dummy", 768, 1300);
	boss->target = dummy;
	std::set<std::string> seen;
	for (int i = 0; i < 60; ++i)
	{
		Run(boss, "A_EntityAttack");
		for (const char *cls : { "SpectralLightningSpot", "SpectralLightningBigBall2", "SpectralLightningH3",
			"SpectralLightningBall2", "SpectralLightningBigV2" })
		{
			if (Count(cls) > 0) seen.insert(cls);
		}
	}
	EXPECT_EQ(seen.size(), 5u);

	for (bool withPod : { true, false })
	{
		for (AActor *mo : All("EntitySecond")) mo->Destroy();
		boss->tracer = withPod ? pod : nullptr;
		boss->SetOrigin(700 * FRACUNIT, 700 * FRACUNIT, 40 * FRACUNIT);
		boss->angle = 0;
		Run(boss, "A_EntityDeath");
		std::vector<AActor *> halves = All("EntitySecond");
		ASSERT_EQ(halves.size(), 3u) << withPod;
		AActor *spot = withPod ? pod : boss;
		std::set<angle_t> sides;
		for (AActor *h : halves)
		{
			double dist = hypot(double(h->x - spot->x), double(h->y - spot->y)) / FRACUNIT;
			EXPECT_NEAR(dist, 260, 1) << withPod;
			sides.insert((spot->AngleTo(h) + ANGLE_45) & 0xC0000000u);
			EXPECT_EQ(h->z, spot->z + (withPod ? 70 * FRACUNIT : 0)) << withPod;
		}
		std::set<angle_t> expect = { 0, ANGLE_90, ANGLE_270 };
		EXPECT_EQ(sides, expect) << withPod;
	}
}

// An acolyte's death resets its style; the last blue acolyte's death gives quest item 7, not while
// another blue one lives, and not for a class derived from the blue one.
TEST_F(Spectral, AcolyteDeaths)
{
	AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
	struct Case { const char *cls; bool otherAlive; bool gives; };
	const Case cases[] = {
		{ "AcolyteBlue", false, true },
		{ "AcolyteBlue", true, false },
		{ "BlueChild", false, false },
		{ "AcolyteTan", false, false },
	};
	for (const Case &c : cases)
	{
		hero->ClearInventory();
		AActor *aco = Make(c.cls, 300, 256);
		aco->RenderStyle = STYLE_Translucent;
		aco->health = 0;
		if (c.otherAlive) Make("StillBlue", 700, 256);
		Run(aco, "A_AcolyteDie");
		EXPECT_EQ(aco->RenderStyle, LegacyRenderStyles[STYLE_Normal]) << c.cls;
		EXPECT_EQ(hero->FindInventory(QuestItemClasses[6]) != nullptr, c.gives) << c.cls << " " << c.otherAlive;
		for (AActor *mo : All("StillBlue")) mo->Destroy();
		aco->Destroy();
	}
}

// The map flags of an acolyte: 0x800 makes it a shadowy foe, 0x1000 hides it unless it has the
// shadow flag.
TEST_F(Spectral, AcolyteBits)
{
	struct Case { DWORD spawnflags; bool shadow, friendly; bool translucent, hidden; };
	const Case cases[] = {
		{ 0, false, true, false, false },
		{ 0x800, false, true, true, false },
		{ 0x1000, false, true, false, true },
		{ 0x1000, true, true, false, false },
		{ 0x1800, false, true, true, true },
	};
	for (const Case &c : cases)
	{
		AActor *aco = Make("StillTan", 300, 256);
		aco->SpawnFlags = c.spawnflags;
		if (c.shadow) aco->flags |= MF_SHADOW;
		if (c.friendly) aco->flags |= MF_FRIENDLY;
		Run(aco, "A_AcolyteBits");
		EXPECT_EQ(aco->RenderStyle.BlendOp == STYLEOP_None, c.hidden) << c.spawnflags;
		if (c.translucent)
		{
			EXPECT_EQ(aco->alpha, 0x6800);
			EXPECT_FALSE(aco->flags & MF_FRIENDLY);
		}
		else
		{
			EXPECT_TRUE(aco->flags & MF_FRIENDLY);
		}
		aco->Destroy();
	}
}

// The guard who turns: the doors tagged 999 close behind him and, when a player hurt him, the
// noise rouses the level.
TEST_F(Spectral, HideDecepticon)
{
	AActor *hero = PutPlayerBody(0, "Hero", 800, 256);
	AActor *guard = Make("AcolyteToBe", 300, 256);
	guard->target = hero;
	Run(guard, "A_HideDecepticon");
	EXPECT_EQ(sectors[0].SoundTarget, hero);
}

// The game's monster streams are created at start-up, each once, under its own name (the names
// belong to the savegame format).
TEST(KestelStreams, EachNamedOnce)
{
	std::string text = std::string("\n") + FRandom::StaticSeedsText().GetChars();
	for (const char *name : { "Zap5", "AlienSpectreSpawn", "212e4", "Entity", "Inquisitor", "Programmer", "ReaverAttack",
		"ShootGun", "SentinelRefire", "Stalker", "Templar" })
	{
		std::string key = std::string("\n") + name + ": ";
		size_t at = text.find(key);
		EXPECT_NE(at, std::string::npos) << name;
		EXPECT_EQ(text.find(key, at + 1), std::string::npos) << name;
	}
}

// The entity's halves: the last one's death ends the level; not while another half lives.
TEST_F(Spectral, LastHalfEndsTheLevel)
{
	PutPlayerBody(0, "Hero", 100, 100);
	AActor *a = Make("EntitySecond", 768, 768, 40);
	AActor *b = Make("EntitySecond", 1100, 1100, 40);
	gameaction = ga_nothing;
	a->health = 0;
	Run(a, "A_SubEntityDeath");
	EXPECT_EQ(gameaction, ga_nothing);
	b->health = 0;
	Run(b, "A_SubEntityDeath");
	EXPECT_EQ(gameaction, ga_completed);
	gameaction = ga_nothing;
}
