// The first game's monsters: every editor number of the monsters, their missiles, the boss brain's
// parts, the barrel and the decorations spawns its class on a loaded map; and the monsters' own
// actions, with fixed streams: their melee and missile attacks, hitscans and refire tests, the
// revenant's homing, the fatso's spreads, the archvile's fire and lift, the lost soul's charge,
// the pain elemental's skulls, pain, death, drops and the published tics of their states.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <string.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_tolmmonsters.h"
#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_tick.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{


}

// The engine's definitions load, with every class the monsters name.
TEST(TolmDefinitions, Load)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(loaded.printed.find("rror"), std::string::npos) << loaded.printed;
	// Every class the engine's definitions name is defined, the marker for things without frames
	// and the bosses' teleport spots among them.
	EXPECT_EQ(loaded.printed.find("Unknown class name"), std::string::npos) << loaded.printed;
	ASSERT_NE(Defaults("Unknown"), nullptr);
	ASSERT_NE(Defaults("Unknown")->SpawnState, nullptr);
	EXPECT_STREQ(sprites[Defaults("Unknown")->SpawnState->Sprite].name, "UNKN");
	EXPECT_TRUE(std::ifstream(ResourcesPath() + "/sprites/unkna0.png").good());
	for (const char *name : { "BossSpot", "RodoveZuz", "BossBrain", "BloodySkull", "Blood", "BloodSplatter", "BulletPuff",
		"ExplosiveBarrel", "IceChunk", "IceChunkHead", "SwitchableDecoration", "SwitchingDecoration" })
	{
		EXPECT_NE(Class(name), nullptr) << name;
	}
}

// A map of the test's own IWAD holding one thing of every editor number the first game's
// monster, barrel, boss and decoration numbers name: each spawns its class, none is unknown.
TEST(TolmEditorNumbers, EveryThingSpawnsItsClass)
{
	const std::string decorate = "actor NumbersPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
	GameLevel game(ResourcesPath(), decorate, "NumbersPlayer");
	ASSERT_TRUE(game.ok) << game.error;

	// The numbers file is read as the game's MAPINFO reads it, then resolved to classes; an
	// unknown class name would stop here.
	ResetMapInfoState();
	ParseMapInfoText(game.dir, ReadResource("mapinfo/tolm_monsternums.txt"), 2);
	std::string error = ErrorOf([] { InitActorNumsFromMapinfo(); });
	ASSERT_EQ(error, "");
	std::map<int, const PClass *> numbers;
	{
		TMap<int, FTolmEdEntry>::Iterator it(TolmEdMap);
		TMap<int, FTolmEdEntry>::Pair *pair;
		while (it.NextPair(pair))
		{
			ASSERT_NE(pair->Value.Type, nullptr) << "number " << pair->Key;
			numbers[pair->Key] = pair->Value.Type;
		}
	}
	EXPECT_EQ(numbers.size(), 81u);
	TolmEdMap[1] = FTolmEdEntry{ nullptr, short(SMT_Player1Start), 0, { 0, 0, 0, 0, 0 } };
	// Reading the numbers emptied the skills; things spawn on the game's one skill.
	FSkillInfo skill;
	skill.Name = "normal";
	skill.SpawnFilter = 4;
	AllSkills.Push(skill);
	gameinfo.gametype = GAME_Tolm;

	// One thing every 128 units on a grid in one big room, the player start in a corner.
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 2048 }, { 2048, 2048 }, { 2048, 0 } }, MapSector{ 0, 256 });
	map.Thing(MapThing{ 0, 32, 32, 0, 0, 1, 7 });
	int slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 128 + (slot % 14) * 128, y = 128 + (slot / 14) * 128;
		map.Thing(MapThing{ 0, x, y, 0, 0, entry.first, 7 });
		++slot;
	}
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	EXPECT_EQ(game.output.find("Unknown type"), std::string::npos) << game.output;

	// Every thing is there, as its class, at its place (a dead lost soul burns out later).
	std::map<std::pair<int, int>, const PClass *> placed;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		placed[{ mo->x >> FRACBITS, mo->y >> FRACBITS }] = mo->GetClass();
	}
	slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 128 + (slot % 14) * 128, y = 128 + (slot / 14) * 128;
		auto found = placed.find({ x, y });
		++slot;
		if (found == placed.end())
		{
			ADD_FAILURE() << "nothing at the place of number " << entry.first;
			continue;
		}
		EXPECT_EQ(found->second, entry.second) << "number " << entry.first;
	}
	ResetMapInfoState();
}

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor ShortDummy : Dummy { height 40 }\n"
	"actor WideDummy : Dummy { radius 120 }\n"
	"actor MasslessDummy : Dummy { mass 0 }\n"
	"actor FeatherDummy : Dummy { mass 1 }\n"
	"actor TestClip : Ammo { inventory.amount 10 inventory.maxamount 200 }\n"
	"actor DropZuz : RodoveZuz { DropItem \"TestClip\" }\n"
	"actor FatTester : Fatso { states {\n"
	" Attack1:\n  FATT H 10 A_FatAttack1\n  stop\n"
	" Attack2:\n  FATT H 10 A_FatAttack2\n  stop\n"
	" Attack3:\n  FATT H 10 A_FatAttack3\n  stop\n"
	" Fan:\n  FATT H 10 A_Mushroom(\"FatShot\", 24)\n  stop\n"
	" HugeFan:\n  FATT H 10 A_Mushroom(\"FatShot\", 2147483647)\n  stop\n }\n}\n"
	"actor VileTester : Archvile { states {\n"
	" Strike:\n  VILE O 8 A_VileAttack\n  stop\n"
	" Light:\n  VILE H 8 A_VileTarget\n  stop\n"
	" Hurl:\n  VILE O 8 A_VileAttack(\"vile/stop\", 20, 70, 70, 100.0)\n  stop\n }\n}\n"
	"actor PainTester : PainElemental { states {\n"
	" Spit:\n  PAIN F 5 A_PainAttack\n  stop\n"
	" Dual:\n  PAIN F 5 A_DualPainAttack\n  stop\n"
	" Die:\n  PAIN L 8 A_PainDie\n  stop\n"
	" Left:\n  PAIN F 5 A_PainAttack(\"LostSoul\", 90)\n  stop\n"
	" Right:\n  PAIN F 5 A_PainAttack(\"LostSoul\", -90)\n  stop\n"
	" Wild:\n  PAIN F 5 A_PainAttack(\"LostSoul\", 1e300)\n  stop\n }\n}\n"
	"actor SoulTester : LostSoul { states {\n Charge:\n  SKUL D 4 A_SkullAttack(0)\n  stop\n }\n}\n"
	"actor StillTracer : RevenantTracer { speed 0 }\n"
	"actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

class TolmMonsters : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 512)));
		level.time = level.maptime = 0;
		i_compatflags = 0;
	}
	void TearDown() override
	{
		i_compatflags = 0;
		DamageRoomTest::TearDown();
	}
	// Runs an action that takes no parameters on the actor.
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, 0, nullptr);
	}
	// Enters the actor's state of that label, which runs the state's action with its parameters.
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
	static AActor *First(const char *cls)
	{
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls)) return mo;
		}
		return nullptr;
	}
	// A monster at (200, 256) facing east with a dummy target dist units east of it.
	AActor *Pair(const char *monster, int dist, const char *dummy = "Dummy")
	{
		AActor *m = Make(monster, 200, 256);
		AActor *t = Make(dummy, 200 + dist, 256);
		m->target = t;
		return m;
	}
};

}

// Each row: a monster, its attack action, the least and greatest damage of its melee blow and the
// step between damages, and the missile it throws from afar (none: nothing happens out of reach).
struct MeleeCase
{
	const char *monster, *action;
	int least, most, step;
	const char *missile;
};
static const MeleeCase meleeCases[] = {
	{ "TolmImp", "A_TroopAttack", 3, 24, 3, "TolmImpBall" },
	{ "Demon", "A_SargAttack", 4, 40, 4, nullptr },
	{ "Cacodemon", "A_HeadAttack", 10, 60, 10, "CacodemonBall" },
	{ "BaronOfHell", "A_BruisAttack", 10, 80, 10, "BaronBall" },
	{ "HellKnight", "A_BruisAttack", 10, 80, 10, "BaronBall" },
	{ "Revenant", "A_SkelFist", 6, 60, 6, nullptr },
};

TEST_F(TolmMonsters, MeleeBlowsAndMissiles)
{
	for (const MeleeCase &c : meleeCases)
	{
		AActor *m = Pair(c.monster, 50);
		AActor *t = m->target;
		int least = 1000, most = 0;
		for (int i = 0; i < 100; i++)
		{
			int before = t->health;
			Run(m, c.action);
			int done = before - t->health;
			ASSERT_GT(done, 0) << c.monster;
			EXPECT_EQ(done % c.step, 0) << c.monster << " did " << done;
			least = std::min(least, done);
			most = std::max(most, done);
		}
		EXPECT_EQ(least, c.least) << c.monster;
		EXPECT_EQ(most, c.most) << c.monster;
		m->Destroy();
		t->Destroy();

		// Out of reach: the missile, or nothing.
		m = Pair(c.monster, 600);
		t = m->target;
		Run(m, c.action);
		EXPECT_EQ(t->health, 100000) << c.monster;
		if (c.missile != nullptr)
		{
			AActor *missile = First(c.missile);
			ASSERT_NE(missile, nullptr) << c.monster;
			EXPECT_EQ(missile->target, m) << "the thrower owns the missile";
			EXPECT_GT(missile->velx, 0) << c.monster;
			missile->Destroy();
		}
		DThinker::DestroyAllThinkers();
	}
}

// Without a target no attack draws from its stream or does anything.
TEST_F(TolmMonsters, NoTargetNoAttack)
{
	const char *const actions[] = { "A_TroopAttack", "A_SargAttack", "A_HeadAttack", "A_BruisAttack", "A_BspiAttack",
		"A_CyberAttack", "A_PosAttack", "A_SPosAttack", "A_SPosAttackUseAtkSound", "A_CPosAttack", "A_SkelMissile",
		"A_SkelFist", "A_SkelWhoosh", "A_BetaSkullAttack" };
	AActor *m = Make("RodoveZuz", 200, 256);
	FString seeds = FRandom::StaticSeedsText();
	for (const char *action : actions)
	{
		Run(m, action);
	}
	EXPECT_STREQ(FRandom::StaticSeedsText().GetChars(), seeds.GetChars());
	TThinkerIterator<AActor> it;
	AActor *mo;
	int actors = 0;
	while ((mo = it.Next()) != nullptr) ++actors;
	EXPECT_EQ(actors, 1) << "nothing was spawned";
}

// Each row: a hitscanner's action and how many bullets it fires; each bullet hits the wide target
// in front for 3 to 15 damage in steps of 3.
struct HitscanCase
{
	const char *monster, *action;
	int bullets;
};
static const HitscanCase hitscanCases[] = {
	{ "RodoveZuz", "A_PosAttack", 1 },
	{ "ShotgunGuy", "A_SPosAttack", 3 },
	{ "ShotgunGuy", "A_SPosAttackUseAtkSound", 3 },
	{ "SpiderMastermind", "A_SPosAttackUseAtkSound", 3 },
	{ "ChaingunGuy", "A_CPosAttack", 1 },
	{ "BrandhollowSS", "A_CPosAttack", 1 },
};

// A fading chaingunner shows itself as it fires.
TEST_F(TolmMonsters, AStealthChaingunnerFadesInAsItFires)
{
	AActor *m = Pair("ChaingunGuy", 200, "WideDummy");
	m->flags |= MF_STEALTH;
	m->fadedir = -1;
	Run(m, "A_CPosAttack");
	EXPECT_EQ(m->fadedir, 1);
}

TEST_F(TolmMonsters, HitscansFireTheirBullets)
{
	for (const HitscanCase &c : hitscanCases)
	{
		for (int volley = 0; volley < 10; volley++)
		{
			AActor *m = Pair(c.monster, 200, "WideDummy");
			int before = m->target->health;
			Run(m, c.action);
			int done = before - m->target->health;
			EXPECT_EQ(done % 3, 0) << c.monster;
			EXPECT_GE(done, 3 * c.bullets) << c.monster << " " << c.action;
			EXPECT_LE(done, 15 * c.bullets) << c.monster << " " << c.action;
			DThinker::DestroyAllThinkers();
		}
	}
}

// The refire tests: a low draw keeps firing whatever the target does; otherwise a dead target
// sends the gunner back to chasing, a live one in sight keeps it firing.
TEST_F(TolmMonsters, RefireTests)
{
	struct Case { const char *monster, *action; int keepChance; };
	const Case cases[] = { { "ChaingunGuy", "A_CPosRefire", 40 }, { "SpiderMastermind", "A_SpidRefire", 10 } };
	for (const Case &c : cases)
	{
		AActor *m = Pair(c.monster, 200);
		AActor *t = m->target;
		int kept = 0;
		const int trials = 512;
		for (int i = 0; i < trials; i++)
		{
			m->target = t;
			t->health = 100;
			Enter(m, "Missile");
			Run(m, c.action);
			EXPECT_NE(m->state, m->SeeState) << "a live, seen target keeps " << c.monster << " firing";
		}
		FState *missile = m->FindState(NAME_Missile);
		for (int i = 0; i < trials; i++)
		{
			// Chasing a dead target drops it; the gunner is given it again each time.
			m->target = t;
			t->health = 0;
			Enter(m, "Missile");
			Run(m, c.action);
			if (m->state == missile) ++kept;
		}
		// The share kept on a dead target is the chance out of 256.
		EXPECT_NEAR(double(kept) / trials, c.keepChance / 256.0, 0.05) << c.monster;
		EXPECT_GT(kept, 0) << c.monster;
		DThinker::DestroyAllThinkers();
	}
}

// The revenant's missile: launched from 48 units up, moved one step ahead, homing on the target,
// turning at most 16.875 degrees every fourth tic of the level; to a target under 56 units tall it
// aims at the target's feet plus two thirds of its own height.
TEST_F(TolmMonsters, RevenantMissileHomes)
{
	AActor *m = Pair("Revenant", 400, "ShortDummy");
	Run(m, "A_SkelMissile");
	AActor *tracer = First("RevenantTracer");
	ASSERT_NE(tracer, nullptr);
	EXPECT_EQ(tracer->tracer, m->target);
	EXPECT_GE(tracer->x - m->x, tracer->velx) << "moved one step ahead at once";

	// Off course by 90 degrees: one steering step turns by exactly the turn angle.
	tracer->angle = ANGLE_90;
	level.time = 1;
	Run(tracer, "A_Tracer");
	EXPECT_EQ(tracer->angle, ANGLE_90) << "only every fourth tic";
	level.time = 4;
	Run(tracer, "A_Tracer");
	EXPECT_EQ(tracer->angle, ANGLE_90 - TRACEANGLE);
	EXPECT_EQ(Count("BulletPuff"), 1);
	EXPECT_EQ(Count("RevenantTracerSmoke"), 1);

	// Nearly on course: the turn stops at the exact angle.
	angle_t exact = R_PointToAngle2(tracer->x, tracer->y, m->target->x, m->target->y);
	tracer->angle = exact + ANGLE_1;
	Run(tracer, "A_Tracer");
	EXPECT_EQ(tracer->angle, exact);

	// Climbing: the goal height for a short target is its z + 2/3 of the missile's height, here
	// below the missile, so it sinks by 1/8 unit a step.
	fixed_t velz = tracer->velz;
	Run(tracer, "A_Tracer");
	EXPECT_EQ(tracer->velz, velz - FRACUNIT / 8);

	// A missile without speed does not divide by it; it still steers and climbs.
	AActor *still = Make("StillTracer", 200, 300, 100);
	still->tracer = m->target;
	Run(still, "A_Tracer");
	EXPECT_EQ(still->velx, 0);
	EXPECT_EQ(still->vely, 0);
}

// The fatso: two shots per attack, the second turned; the first two attacks turn the body too.
TEST_F(TolmMonsters, FatsoSpreads)
{
	AActor *m = Pair("FatTester", 400);
	Enter(m, "Attack1");
	EXPECT_EQ(m->angle, ANGLE_90 / 8) << "turned by 11.25 degrees";
	std::vector<AActor *> shots;
	{
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr) if (mo->GetClass() == Class("FatShot")) shots.push_back(mo);
	}
	ASSERT_EQ(shots.size(), 2u);
	EXPECT_EQ(shots[0]->angle, 0u) << "the first flies straight at the target";
	EXPECT_EQ(shots[1]->angle, ANGLE_90 / 8);
	Enter(m, "Attack1");
	EXPECT_EQ(m->angle, ANGLE_90 / 8) << "it faces the target again before it turns";

	m->angle = 0;
	Enter(m, "Attack2");
	EXPECT_EQ(m->angle, angle_t(0) - ANGLE_90 / 8);
	m->angle = 0;
	for (AActor *s : shots) s->Destroy();
	int before = Count("FatShot");
	Enter(m, "Attack3");
	EXPECT_EQ(m->angle, 0u) << "the third attack turns nothing";
	EXPECT_EQ(Count("FatShot"), before + 2);
}

// The mushroom fan: 24 gives 7 x 7 shots.
TEST_F(TolmMonsters, MushroomFan)
{
	AActor *m = Make("FatTester", 256, 256, 0);
	Enter(m, "Fan");
	EXPECT_EQ(Count("FatShot"), 49);
	EXPECT_EQ(Count("MapSpot"), 0) << "the aiming spot is gone";
}

// A fan asked for with the largest count ends, cut to 129 x 129 shots (the steps would otherwise
// wrap past the end and never stop).
TEST_F(TolmMonsters, HugeMushroomFanEnds)
{
	AActor *m = Make("FatTester", 256, 256, 0);
	Enter(m, "HugeFan");
	EXPECT_EQ(Count("FatShot"), 129 * 129);
}

// The archvile: the fire stands in front of the victim; the strike hurts, blasts and lifts the
// victim by 1000 x thrust / mass, and a massless victim is not lifted at all.
TEST_F(TolmMonsters, ArchvileFireAndLift)
{
	AActor *vile = Pair("VileTester", 300);
	AActor *victim = vile->target;
	Enter(vile, "Light");
	AActor *fire = First("ArchvileFire");
	ASSERT_NE(fire, nullptr);
	EXPECT_EQ(vile->tracer, fire);
	EXPECT_EQ(fire->tracer, victim);
	EXPECT_EQ(fire->x, victim->x + 24 * FRACUNIT) << "24 units in front of the victim (facing east)";

	int before = victim->health;
	Enter(vile, "Strike");
	EXPECT_EQ(before - victim->health, 20 + 70 - (24 - 20)) << "the direct hit and the blast 24 units off";
	EXPECT_EQ(victim->velz, 1000 * FRACUNIT / 100);
	EXPECT_EQ(fire->x, victim->x - 24 * FRACUNIT) << "the fire moved between the two";

	AActor *light = Make("MasslessDummy", 500, 300);
	vile->target = light;
	vile->tracer = nullptr;
	Enter(vile, "Strike");
	EXPECT_EQ(light->velz, 0);
	EXPECT_LT(light->health, 100000);

	// A lift of 100 x 1000 / 1 units a tic is past the largest speed: it is held at the top, up.
	AActor *feather = Make("FeatherDummy", 500, 200);
	vile->target = feather;
	Enter(vile, "Hurl");
	EXPECT_EQ(feather->velz, INT_MAX);
}

// The lost soul's charge: a straight run at its speed, the climb spread over the steps; at a
// target on its own spot it climbs in one step, and a charge of no speed takes the default.
TEST_F(TolmMonsters, LostSoulCharge)
{
	AActor *soul = Pair("LostSoul", 200);
	soul->z = 0;
	A_SkullAttack(soul, SKULLSPEED);
	EXPECT_TRUE(soul->flags & MF_SKULLFLY);
	EXPECT_EQ(soul->velx, SKULLSPEED);
	EXPECT_EQ(soul->velz, (28 * FRACUNIT) / 10) << "half the target's height over 200 / 20 steps";

	AActor *near = Make("SoulTester", 600, 256);
	AActor *top = Make("Dummy", 600, 256, 0);
	near->target = top;
	near->z = 0;
	A_SkullAttack(near, SKULLSPEED);
	EXPECT_EQ(near->velz, 28 * FRACUNIT) << "one step";
	A_SkullAttack(near, 0);
	EXPECT_EQ(near->velz, 28 * FRACUNIT) << "no speed: no division, one step";
	Enter(near, "Charge");
	EXPECT_EQ(P_AproxDistance(near->velx, near->vely), SKULLSPEED) << "the action's 0 means 20";
}

// The pain elemental's skulls.
TEST_F(TolmMonsters, PainElementalSkulls)
{
	AActor *pe = Pair("PainTester", 300);
	pe->z = 0;
	Enter(pe, "Spit");
	ASSERT_EQ(Count("LostSoul"), 1);
	AActor *skull = First("LostSoul");
	EXPECT_TRUE(skull->flags & MF_SKULLFLY) << "it charges";
	EXPECT_EQ(skull->target, pe->target);
	fixed_t prestep = 4 * FRACUNIT + 3 * (pe->radius + skull->radius) / 2;
	EXPECT_EQ(skull->x, pe->x + prestep);
	skull->Destroy();

	Enter(pe, "Dual");
	EXPECT_EQ(Count("LostSoul"), 2);
	DThinker::DestroyAllThinkers();

	// Dying: three skulls at 90, 180 and 270 degrees.
	pe = Make("PainTester", 256, 256);
	Enter(pe, "Die");
	EXPECT_EQ(Count("LostSoul"), 3);
	EXPECT_FALSE(pe->flags & MF_SOLID);
	DThinker::DestroyAllThinkers();

	// Killed by a massacre: nothing.
	pe = Make("PainTester", 256, 256);
	pe->DamageType = NAME_Massacre;
	Enter(pe, "Die");
	EXPECT_EQ(Count("LostSoul"), 0);
	DThinker::DestroyAllThinkers();

	// No room under the ceiling: no skull; a floater is pushed down and its fall dies away.
	pe = Pair("PainTester", 300);
	pe->z = 128 * FRACUNIT - pe->height - 7 * FRACUNIT;
	Enter(pe, "Spit");
	EXPECT_EQ(Count("LostSoul"), 0);
	EXPECT_EQ(pe->velz, -2 * FRACUNIT);
	EXPECT_TRUE(pe->flags4 & MF4_VERTICALDRAG);
	pe->SetState(pe->SpawnState);
	pe->flags |= MF_NOGRAVITY;
	fixed_t velz = pe->velz;
	pe->Tick();
	EXPECT_EQ(pe->velz, FixedMul(velz, 0xE800));
	for (int i = 0; i < 40 && (pe->flags4 & MF4_VERTICALDRAG); i++) pe->Tick();
	EXPECT_EQ(pe->velz, 0);
	EXPECT_FALSE(pe->flags4 & MF4_VERTICALDRAG);
}

// The skull's angle offset in degrees turns from the facing; one far out of range gives no turn
// at all rather than an undefined one.
TEST_F(TolmMonsters, PainAttackAngleOffset)
{
	struct Case { const char *label; int dx, dy; };
	const Case cases[] = { { "Left", 0, 1 }, { "Right", 0, -1 }, { "Wild", 1, 0 } };
	for (const Case &c : cases)
	{
		AActor *pe = Pair("PainTester", 300);
		pe->z = 0;
		Enter(pe, c.label);
		ASSERT_EQ(Count("LostSoul"), 1) << c.label;
		AActor *skull = First("LostSoul");
		fixed_t prestep = 4 * FRACUNIT + 3 * (pe->radius + skull->radius) / 2;
		EXPECT_NEAR(double(skull->x - pe->x), double(c.dx * prestep), FRACUNIT / 16) << c.label;
		EXPECT_NEAR(double(skull->y - pe->y), double(c.dy * prestep), FRACUNIT / 16) << c.label;
		DThinker::DestroyAllThinkers();
	}
}

// The limit of the compatibility setting: with 21 lost souls on the map no more come.
TEST_F(TolmMonsters, PainElementalLimit)
{
	AActor *pe = Pair("PainTester", 300);
	pe->z = 0;
	for (int i = 0; i < 21; i++) Make("LostSoul", 900, 40 + i * 10, 0)->flags &= ~MF_SOLID;
	Enter(pe, "Spit");
	EXPECT_EQ(Count("LostSoul"), 22) << "unlimited without the setting";
	First("LostSoul");
	i_compatflags = COMPATF_LIMITPAIN;
	Enter(pe, "Spit");
	EXPECT_EQ(Count("LostSoul"), 22) << "the 21 reached stop it";
}

// The footsteps chase; the barrel goes, or hides for its respawn.
EXTERN_CVAR(Int, dmflags2);
TEST_F(TolmMonsters, BarrelDestroy)
{
	AActor *barrel = Make("ExplosiveBarrel", 256, 256);
	barrel->height = 0;
	dmflags2 = DF2_BARRELS_RESPAWN;
	Run(barrel, "A_BarrelDestroy");
	EXPECT_FALSE(barrel->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(barrel->height, 42 * FRACUNIT);
	EXPECT_TRUE(barrel->renderflags & RF_INVISIBLE);
	EXPECT_FALSE(barrel->flags & MF_SOLID);
	dmflags2 = 0;
	Run(barrel, "A_BarrelDestroy");
	EXPECT_TRUE(barrel->ObjectFlags & OF_EuthanizeMe);
}

// The published tics of the monsters' states, followed from a label through the state chain.
struct TimingCase
{
	const char *cls, *label;
	std::vector<int> tics;
};
static const TimingCase timingCases[] = {
	{ "RodoveZuz", "Spawn", { 10, 10, 10 } },
	{ "RodoveZuz", "See", { 4, 4, 4, 4, 4, 4, 4, 4, 4 } },
	{ "RodoveZuz", "Missile", { 10, 8, 8, 4 } },
	{ "RodoveZuz", "Pain", { 3, 3, 4 } },
	{ "RodoveZuz", "Death", { 5, 5, 5, 5, -1 } },
	{ "RodoveZuz", "Death.Extreme", { 5, 5, 5, 5, 5, 5, 5, 5, -1 } },
	{ "ShotgunGuy", "Missile", { 10, 10, 10, 3 } },
	{ "ChaingunGuy", "Missile", { 10, 4, 4, 1, 4, 4, 1 } },
	{ "TolmImp", "Missile", { 8, 8, 6, 3 } },
	{ "TolmImp", "Death", { 8, 8, 6, 6, -1 } },
	{ "Demon", "See", { 2, 2, 2, 2, 2, 2, 2, 2, 2 } },
	{ "Demon", "Melee", { 8, 8, 8, 2 } },
	{ "LostSoul", "Missile", { 10, 4, 4, 4, 4, 4 } },
	{ "LostSoul", "Death", { 6, 6, 6, 6, 6, 6 } },
	{ "Cacodemon", "Missile", { 5, 5, 5, 3 } },
	{ "Cacodemon", "Death", { 8, 8, 8, 8, 8, -1 } },
	{ "BaronOfHell", "Death", { 8, 8, 8, 8, 8, 8, -1 } },
	{ "HellKnight", "Missile", { 8, 8, 8, 3 } },
	{ "Arachnotron", "See", { 20, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 } },
	{ "Arachnotron", "Missile", { 20, 4, 4, 1, 4, 4, 1 } },
	{ "SpiderMastermind", "Missile", { 20, 4, 4, 1, 4 } },
	{ "SpiderMastermind", "Death", { 20, 10, 10, 10, 10, 10, 10, 10, 10, 30, -1 } },
	{ "Cyberdemon", "Missile", { 6, 12, 12, 12, 12, 12, 3 } },
	{ "Cyberdemon", "Death", { 10, 10, 10, 10, 10, 10, 10, 10, 30, -1 } },
	{ "PainElemental", "Missile", { 5, 5, 5, 0, 3 } },
	{ "PainElemental", "Death", { 8, 8, 8, 8, 8, 8 } },
	{ "Revenant", "Melee", { 0, 6, 6, 6, 2 } },
	{ "Revenant", "Missile", { 10, 10, 10, 10, 2 } },
	{ "Fatso", "Missile", { 20, 10, 5, 5, 10, 5, 5, 10, 5, 5, 4 } },
	{ "Archvile", "Missile", { 0, 10, 8, 8, 8, 8, 8, 8, 8, 8, 20, 2 } },
	{ "Archvile", "Heal", { 10, 10, 10, 2 } },
	{ "BrandhollowSS", "Missile", { 10, 10, 4, 6, 4, 1, 10 } },
	{ "CommanderTobble", "Death", { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, -1 } },
	{ "CommanderTobble", "Pain", { 4, 8, -1 } },
	{ "BossBrain", "Death", { 100, 10, 10, -1 } },
	{ "BossBrain", "Pain", { 36, -1 } },
	{ "BossEye", "See", { 181, 150, 150 } },
	{ "SpawnShot", "Spawn", { 3, 3, 3, 3, 3 } },
	{ "ExplosiveBarrel", "Death", { 5, 5, 5, 10, 10, 1050, 5, 5 } },
	{ "ArchvileFire", "Spawn", std::vector<int>(30, 2) },
};

TEST(TolmTimings, PublishedTics)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error;
	for (const TimingCase &c : timingCases)
	{
		AActor *defaults = Defaults(c.cls);
		ASSERT_NE(defaults, nullptr) << c.cls;
		FState *state = Info(c.cls)->FindStateByString(c.label, true);
		ASSERT_NE(state, nullptr) << c.cls << "::" << c.label;
		std::vector<int> tics;
		for (size_t i = 0; i < c.tics.size() && state != nullptr; i++)
		{
			tics.push_back(state->GetTics());
			state = state->GetNextState();
		}
		EXPECT_EQ(tics, c.tics) << c.cls << "::" << c.label;
	}
}

// The published frame letters and tics of effects and flashes, followed from a label.
TEST(TolmTimings, PublishedFrames)
{
	static const struct { const char *cls, *label, *frames; std::vector<int> tics; } cases[] = {
		{ "RevenantTracerSmoke", "Spawn", "BCBCD", { 4, 4, 4, 4, 4 } },
		{ "SuperShotgun", "Flash", "IJ", { 5, 4 } },
	};
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error;
	for (const auto &c : cases)
	{
		FState *state = Info(c.cls)->FindStateByString(c.label, true);
		ASSERT_NE(state, nullptr) << c.cls << "::" << c.label;
		std::string frames;
		std::vector<int> tics;
		for (size_t i = 0; i < c.tics.size() && state != nullptr; i++)
		{
			frames += char('A' + state->GetFrame());
			tics.push_back(state->GetTics());
			state = state->GetNextState();
		}
		EXPECT_EQ(frames, c.frames) << c.cls << "::" << c.label;
		EXPECT_EQ(tics, c.tics) << c.cls << "::" << c.label;
	}
}

// Death: the states run their published course; the body stops blocking at the unblocking frame,
// drops its item and rests in its last frame.
TEST_F(TolmMonsters, DeathDropsAndRests)
{
	AActor *m = Make("DropZuz", 256, 256);
	P_DamageMobj(m, nullptr, nullptr, 20, NAME_None);
	ASSERT_EQ(m->health, 0);
	EXPECT_TRUE(m->flags & MF_SOLID) << "still blocking in the first frames";
	int tics = 0;
	while (m->flags & MF_SOLID && tics < 100)
	{
		m->Tick();
		++tics;
	}
	// Two frames of 5 tics before the unblocking frame, the first shortened by up to 3 at death.
	EXPECT_GE(tics, 7);
	EXPECT_LE(tics, 10);
	EXPECT_EQ(Count("TestClip"), 1);
	for (int i = 0; i < 20; i++) m->Tick();
	EXPECT_EQ(m->tics, -1);
	EXPECT_EQ(m->state, m->FindState(NAME_Death) + 4);
}

// Pain: each row a monster and its pain chance out of 256; damage that does not kill sends it to
// its pain state that often.
TEST_F(TolmMonsters, PainChances)
{
	struct Case { const char *cls; int chance; };
	const Case cases[] = { { "LostSoul", 256 }, { "RodoveZuz", 200 }, { "Cacodemon", 128 }, { "Cyberdemon", 20 },
		{ "CommanderTobble", 256 } };
	for (const Case &c : cases)
	{
		AActor *m = Make(c.cls, 256, 256);
		FState *pain = m->FindState(NAME_Pain);
		ASSERT_NE(pain, nullptr) << c.cls;
		int pained = 0;
		const int hits = 600;
		for (int i = 0; i < hits; i++)
		{
			m->SetState(m->SpawnState);
			m->health = 1000;
			P_DamageMobj(m, nullptr, nullptr, 1, NAME_None);
			if (m->state == pain || m->state == pain + 1) ++pained;
		}
		EXPECT_NEAR(double(pained) / hits, std::min(c.chance, 256) / 256.0, 0.05) << c.cls;
		m->Destroy();
	}
}

// The distance term of the missile decision is capped at 160 for the cyberdemon alone; the other
// bosses keep the monsters' default of 200.
TEST_F(TolmMonsters, OnlyTheCyberdemonCapsItsMissileChance)
{
	struct Case { const char *cls; int chance; };
	const Case cases[] = { { "Cyberdemon", 160 }, { "SpiderMastermind", 200 }, { "BaronOfHell", 200 } };
	for (const Case &c : cases)
	{
		AActor *m = Make(c.cls, 256, 256);
		EXPECT_EQ(m->minmissilechance, c.chance) << c.cls;
		m->Destroy();
	}
}

// Chasing: a gunner walks towards a far target and then shoots it; a demon closes in and bites.
TEST_F(TolmMonsters, ChaseAndAttack)
{
	AActor *zuz = Pair("RodoveZuz", 700);
	fixed_t start = P_AproxDistance(zuz->target->x - zuz->x, zuz->target->y - zuz->y);
	zuz->SetState(zuz->SeeState);
	bool shot = false;
	for (int t = 0; t < 350 && !shot; t++)
	{
		zuz->Tick();
		shot = zuz->target->health < 100000;
	}
	EXPECT_TRUE(shot) << "the gunner fired at its target";
	DThinker::DestroyAllThinkers();

	AActor *demon = Pair("Demon", 400);
	demon->SetState(demon->SeeState);
	bool bit = false;
	for (int t = 0; t < 350 && !bit; t++)
	{
		demon->Tick();
		bit = demon->target->health < 100000;
	}
	EXPECT_TRUE(bit);
	EXPECT_LT(P_AproxDistance(demon->target->x - demon->x, demon->target->y - demon->y), start)
		<< "it walked up to the target";
}

// Sight: each row a monster and where the player stands; a monster that sees the player within
// two of its idle frames takes it as its target and starts chasing, one facing away does not.
TEST_F(TolmMonsters, SightWakesTheMonsters)
{
	struct Case { const char *cls; int px; bool sees; };
	const Case cases[] = {
		{ "RodoveZuz", 600, true }, { "TolmImp", 600, true }, { "Cacodemon", 600, true },
		{ "Demon", 600, true }, { "RodoveZuz", 40, false }, { "BaronOfHell", 40, false },
	};
	for (const Case &c : cases)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		AActor *body = Make("Hero", c.px, 256);
		players[0].mo = static_cast<APlayerPawn *>(body);
		players[0].health = body->health;
		body->player = &players[0];
		playeringame[0] = true;
		AActor *m = Make(c.cls, 300, 256);
		m->angle = 0;
		for (int t = 0; t < 31; t++) m->Tick();
		EXPECT_EQ(m->target == body, c.sees) << c.cls << " with the player at " << c.px;
		EXPECT_EQ(m->state->Action != FindFunction("A_Look")->Function, c.sees) << c.cls << " left its idle frames";
		DThinker::DestroyAllThinkers();
		players[0] = player_t();
		playeringame[0] = false;
	}
}

// The named streams of the monster and brain actions exist from the start (savegames and network
// checks know them by name, also those nothing has drawn from), and every action is registered.
TEST(TolmUnit, StreamsAndActions)
{
	// The action table is sorted when the definitions load.
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error;
	FString seeds = FRandom::StaticSeedsText();
	for (const char *name : { "BrainScream", "BrainExplode", "SpawnFly", "BruisAttack", "HeadAttack", "SargAttack",
		"TroopAttack", "BetaLostSoul", "PosAttack", "SPosAttack", "CPosAttack", "CPosRefire", "Tracer", "SkelFist",
		"SpidRefire", "FreezeDeath", "IceSetTics", "FreezeDeathChunks" })
	{
		EXPECT_NE(strstr(seeds.GetChars(), (std::string(name) + ": ").c_str()), nullptr) << name;
	}
	for (const char *action : { "A_TroopAttack", "A_SargAttack", "A_HeadAttack", "A_BruisAttack", "A_BspiAttack",
		"A_CyberAttack", "A_PosAttack", "A_SPosAttack", "A_SPosAttackUseAtkSound", "A_CPosAttack", "A_CPosRefire",
		"A_SpidRefire", "A_SkelMissile", "A_Tracer", "A_SkelWhoosh", "A_SkelFist", "A_FatRaise", "A_FatAttack1",
		"A_FatAttack2", "A_FatAttack3", "A_Mushroom", "A_VileStart", "A_StartFire", "A_FireCrackle", "A_Fire",
		"A_VileTarget", "A_VileAttack", "A_SkullAttack", "A_BetaSkullAttack", "A_PainAttack", "A_DualPainAttack",
		"A_PainDie", "A_BabyMetal", "A_Hoof", "A_Metal", "A_BarrelDestroy", "A_BrainAwake", "A_BrainPain",
		"A_BrainScream", "A_BrainExplode", "A_BrainDie", "A_BrainSpit", "A_SpawnFly", "A_SpawnSound", "A_TobbleDie" })
	{
		EXPECT_NE(FindFunction(action), nullptr) << action;
	}
}

// The deaths that end levels or open doors: each row a class, the number of its death frame
// counted from the Death label, and the action that frame runs.
TEST(TolmDefinitions, BossDeathFrames)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error;
	struct Case { const char *cls; int frame; const char *action; };
	const Case cases[] = {
		{ "BaronOfHell", 6, "A_BossDeath" }, { "Cyberdemon", 9, "A_BossDeath" },
		{ "SpiderMastermind", 10, "A_BossDeath" }, { "Arachnotron", 6, "A_BossDeath" },
		{ "Fatso", 9, "A_BossDeath" }, { "CommanderTobble", 10, "A_TobbleDie" }, { "BossBrain", 3, "A_BrainDie" },
		{ "PainElemental", 4, "A_PainDie" },
	};
	for (const Case &c : cases)
	{
		FState *death = Info(c.cls)->FindState(NAME_Death);
		ASSERT_NE(death, nullptr) << c.cls;
		AFuncDesc *desc = FindFunction(c.action);
		ASSERT_NE(desc, nullptr) << c.action;
		EXPECT_EQ(death[c.frame].Action, desc->Function) << c.cls;
		EXPECT_TRUE(Defaults(c.cls)->flags4 & MF4_BOSSDEATH || strcmp(c.action, "A_BossDeath") != 0) << c.cls;
	}
	EXPECT_FALSE(Defaults("HellKnight")->flags4 & MF4_BOSSDEATH) << "the knight's death ends nothing";
}
