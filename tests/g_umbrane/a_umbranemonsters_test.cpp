// The second game's monsters: every editor number of its monsters, the sorcerer's spots, the
// pods, the volcano, the glitter and the ambient sounds spawns its class on a loaded map; and the
// monsters' own actions with fixed streams: the imp's dive and burst, the iron lich's three
// attacks and the whirlwind, the knight's axes, the wizard's fading and volley, the pods and
// their generator, the volcano and the glitter.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string.h>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/sounddefs.h"

#include "a_umbranemonsters.h"
#include "actor.h"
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
#include "renderstyle.h"
#include "s_sndinfo.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{


}

// The engine's definitions load with the second game's classes, without a complaint.
TEST(UmbraneDefinitions, Load)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(loaded.printed.find("rror"), std::string::npos) << loaded.printed;
	EXPECT_EQ(loaded.printed.find("Unknown"), std::string::npos) << loaded.printed;
	for (const char *name : { "UmbraneImp", "UmbraneImpLeader", "UmbraneImpChunk1", "UmbraneImpChunk2", "UmbraneImpBall",
		"Mummy", "MummyLeader", "MummyGhost", "MummyLeaderGhost", "MummySoul", "MummyFX1", "Beast", "BeastBall", "Puffy",
		"Clink", "Snake", "SnakeProjA", "SnakeProjB", "Knight", "KnightGhost", "KnightAxe", "RedAxe", "Ironlich",
		"HeadFX1", "HeadFX2", "HeadFX3", "Whirlwind", "Wizard", "WizardFX1", "Sorcerer1", "SorcererFX1", "Sorcerer2",
		"Sorcerer2FX1", "Sorcerer2FX2", "Sorcerer2FXSpark", "Sorcerer2Telefade", "Chicken", "Feather", "ChickenPlayer",
		"Beak", "BeakPowered", "BeakPuff", "Pod", "PodGoo", "PodGenerator", "TeleGlitterGenerator1",
		"TeleGlitterGenerator2", "TeleGlitter1", "TeleGlitter2", "Volcano", "VolcanoBlast", "VolcanoTBlast" })
	{
		EXPECT_NE(Class(name), nullptr) << name;
	}
	// The native classes are the engine's own.
	EXPECT_EQ(Class("Whirlwind"), RUNTIME_CLASS(AWhirlwind));
}

// The published facts of the monsters: health, size, mass, speed and pain chance.
TEST(UmbraneDefinitions, MonsterFacts)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error;
	struct Fact { const char *name; int health, radius, height, mass, speed, painchance; };
	const Fact facts[] = {
		{ "UmbraneImp", 40, 16, 36, 50, 10, 200 },
		{ "UmbraneImpLeader", 80, 16, 36, 50, 10, 200 },
		{ "Mummy", 80, 22, 62, 75, 12, 128 },
		{ "MummyLeader", 100, 22, 62, 75, 12, 64 },
		{ "Beast", 220, 32, 74, 200, 14, 100 },
		{ "Clink", 150, 20, 64, 75, 14, 32 },
		{ "Snake", 280, 22, 70, 100, 10, 48 },
		{ "Knight", 200, 24, 78, 150, 12, 100 },
		{ "Ironlich", 700, 40, 72, 325, 6, 32 },
		{ "Wizard", 180, 16, 68, 100, 12, 64 },
		{ "Sorcerer1", 2000, 28, 100, 800, 16, 56 },
		{ "Sorcerer2", 3500, 16, 70, 300, 14, 32 },
		{ "Chicken", 10, 9, 22, 40, 4, 200 },
		{ "Pod", 45, 16, 54, 100, 0, 255 },
	};
	for (const Fact &f : facts)
	{
		AActor *d = Defaults(f.name);
		ASSERT_NE(d, nullptr) << f.name;
		EXPECT_EQ(d->health, f.health) << f.name;
		EXPECT_EQ(d->radius, f.radius * FRACUNIT) << f.name;
		EXPECT_EQ(d->height, f.height * FRACUNIT) << f.name;
		EXPECT_EQ(d->Mass, f.mass) << f.name;
		EXPECT_EQ(d->Speed, f.speed * FRACUNIT) << f.name;
		EXPECT_EQ(d->PainChance, f.painchance) << f.name;
	}
	EXPECT_TRUE(Defaults("KnightGhost")->flags & MF_SHADOW);
	EXPECT_TRUE(Defaults("MummyGhost")->flags3 & MF3_GHOST);
	EXPECT_TRUE(Defaults("Sorcerer2")->flags2 & MF2_BOSS);
}

// A map holding one thing of every editor number of the second game's monsters and scenery:
// each spawns its class, none is unknown.
TEST(UmbraneEditorNumbers, EveryThingSpawnsItsClass)
{
	const std::string decorate = "actor NumbersPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
	GameLevel game(ResourcesPath(), decorate, "NumbersPlayer");
	ASSERT_TRUE(game.ok) << game.error;

	ResetMapInfoState();
	ParseMapInfoText(game.dir, ReadResource("mapinfo/umbrane_monsternums.txt"), 2);
	std::string error = ErrorOf([] { InitActorNumsFromMapinfo(); });
	ASSERT_EQ(error, "");
	std::map<int, FTolmEdEntry> numbers;
	{
		TMap<int, FTolmEdEntry>::Iterator it(TolmEdMap);
		TMap<int, FTolmEdEntry>::Pair *pair;
		while (it.NextPair(pair))
		{
			ASSERT_NE(pair->Value.Type, nullptr) << "number " << pair->Key;
			numbers[pair->Key] = pair->Value;
		}
	}
	EXPECT_EQ(numbers.size(), 33u);
	TolmEdMap[1] = FTolmEdEntry{ nullptr, short(SMT_Player1Start), 0, { 0, 0, 0, 0, 0 } };
	FSkillInfo skill;
	skill.Name = "normal";
	skill.SpawnFilter = 4;
	AllSkills.Push(skill);
	gameinfo.gametype = GAME_Umbrane;

	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 1024 }, { 1024, 1024 }, { 1024, 0 } }, MapSector{ 0, 256 });
	map.Thing(MapThing{ 0, 32, 32, 0, 0, 1, 7 });
	int slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 96 + (slot % 7) * 128, y = 96 + (slot / 7) * 128;
		map.Thing(MapThing{ 0, x, y, 0, 0, entry.first, 7 });
		++slot;
	}
	// The game's sound definitions give the ambient things their numbered ambients; a thing
	// without one would remove itself.
	SoundDefsResult sounds = AddSoundDefsText(ReadResource("filter/game-Umbrane/sndinfo.monsters"));
	ASSERT_EQ(sounds.error, "");
	EXPECT_EQ(sounds.printed.find("nknown"), std::string::npos) << sounds.printed;
	for (int n : { 1200, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1241, 1242 })
	{
		EXPECT_NE(Ambients.CheckKey(n), nullptr) << n;
	}
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	EXPECT_EQ(game.output.find("Unknown type"), std::string::npos) << game.output;

	// Every actor by its place (a thing may leave others where it stands).
	std::multimap<std::pair<int, int>, AActor *> placed;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		placed.insert({ { mo->x >> FRACBITS, mo->y >> FRACBITS }, mo });
	}
	slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 96 + (slot % 7) * 128, y = 96 + (slot / 7) * 128;
		++slot;
		auto range = placed.equal_range({ x, y });
		AActor *thing = nullptr;
		for (auto i = range.first; i != range.second; ++i)
		{
			if (i->second->GetClass() == entry.second.Type) thing = i->second;
		}
		if (thing == nullptr)
		{
			ADD_FAILURE() << "no " << entry.second.Type->TypeName.GetChars() << " at the place of number " << entry.first;
			continue;
		}
		if (entry.second.Type == Class("AmbientSound"))
		{
			EXPECT_EQ(thing->args[0], entry.second.Args[0]) << "number " << entry.first;
		}
	}
	AllSkills.Clear();
	Ambients.Clear();
	ResetMapInfoState();
}

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor WideDummy : Dummy { radius 120 }\n"
	"actor BossDummy : Dummy { +BOSS }\n"
	"actor StillDummy : Dummy { +DONTTHRUST }\n"
	"actor ShadowDummy : Dummy { +SHADOW }\n"
	// An imp whose chase state does nothing, so entering it can be seen.
	"actor StillImp : UmbraneImp { states {\n See:\n  IMPX A -1\n  stop\n }\n}\n";

class UmbraneMonsters : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 512)));
		level.time = level.maptime = 0;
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
	static AActor *First(const char *cls)
	{
		std::vector<AActor *> found = All(cls);
		return found.empty() ? nullptr : found[0];
	}
	static void Clear(const char *cls)
	{
		for (AActor *mo : All(cls)) mo->Destroy();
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

// Each row: a monster, its attack, and the least and greatest damage of its blow close by with
// the step between damages.
struct MeleeCase
{
	const char *monster, *action;
	int least, most, step;
};
static const MeleeCase meleeCases[] = {
	{ "Ironlich", "A_LichAttack", 6, 48, 6 },
	{ "Knight", "A_KnightAttack", 3, 24, 3 },
	{ "Wizard", "A_WizAtk3", 4, 32, 4 },
};

TEST_F(UmbraneMonsters, MeleeBlows)
{
	for (const MeleeCase &c : meleeCases)
	{
		AActor *m = Pair(c.monster, 50);
		AActor *t = m->target;
		int least = 1000, most = 0;
		for (int i = 0; i < 200; i++)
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
		DThinker::DestroyAllThinkers();
	}
}

// Without a target no attack draws from its stream or spawns anything.
TEST_F(UmbraneMonsters, NoTargetNoAttack)
{
	AActor *m = Make("Knight", 200, 256);
	AActor *imp = Make("StillImp", 300, 256);
	FString seeds = FRandom::StaticSeedsText();
	for (const char *action : { "A_LichAttack", "A_KnightAttack", "A_WizAtk3" })
	{
		Run(m, action);
	}
	EXPECT_STREQ(FRandom::StaticSeedsText().GetChars(), seeds.GetChars());
	// The imp without a target goes back to chasing, drawing nothing either.
	Run(imp, "A_ImpMsAttack");
	EXPECT_EQ(imp->state, imp->SeeState);
	EXPECT_STREQ(FRandom::StaticSeedsText().GetChars(), seeds.GetChars());
	int actors = 0;
	TThinkerIterator<AActor> it;
	while (it.Next() != nullptr) ++actors;
	EXPECT_EQ(actors, 2);
}

// The imp dives with chance 65/256, else chases on; a dive is a charge at 12 units a tic.
TEST_F(UmbraneMonsters, ImpDives)
{
	AActor *imp = Pair("StillImp", 300);
	int dives = 0;
	const int trials = 1024;
	for (int i = 0; i < trials; i++)
	{
		imp->flags &= ~MF_SKULLFLY;
		imp->velx = imp->vely = imp->velz = 0;
		imp->SetState(imp->SpawnState);
		Run(imp, "A_ImpMsAttack");
		if (imp->flags & MF_SKULLFLY)
		{
			++dives;
			EXPECT_NEAR(imp->velx, 12 * FRACUNIT, FRACUNIT / 64);
		}
		else
		{
			EXPECT_EQ(imp->state, imp->SeeState);
		}
	}
	EXPECT_NEAR(double(dives) / trials, 65 / 256.0, 0.04);
}

// A dead imp: its falling states, its burst into two chunks, and the extreme death's own crash.
TEST_F(UmbraneMonsters, ImpDeathsAndBurst)
{
	AActor *imp = Make("UmbraneImp", 200, 256, 64);
	Run(imp, "A_ImpDeath");
	EXPECT_FALSE(imp->flags & MF_SOLID);
	EXPECT_TRUE(imp->flags2 & MF2_FLOORCLIP);
	EXPECT_TRUE(imp->flags & MF_NOGRAVITY) << "a normal death leaves it floating until it bursts";
	FState *before = imp->state;
	Run(imp, "A_ImpExplode");
	EXPECT_FALSE(imp->flags & MF_NOGRAVITY);
	EXPECT_EQ(imp->state, before) << "no extreme death, no jump";
	ASSERT_EQ(Count("UmbraneImpChunk1"), 1);
	ASSERT_EQ(Count("UmbraneImpChunk2"), 1);
	for (const char *chunk : { "UmbraneImpChunk1", "UmbraneImpChunk2" })
	{
		AActor *c = First(chunk);
		EXPECT_EQ(c->velz, 9 * FRACUNIT);
		EXPECT_LE(std::abs(c->velx), 255 << 10);
		EXPECT_EQ(c->velx & 1023, 0);
	}

	AActor *x = Make("UmbraneImp", 300, 256, 64);
	Run(x, "A_ImpXDeath1");
	EXPECT_EQ(x->special1, 666);
	EXPECT_TRUE(x->flags & MF_NOGRAVITY);
	EXPECT_FALSE(x->flags & MF_SOLID);
	Run(x, "A_ImpExplode");
	EXPECT_EQ(x->state, x->FindState("XCrash"));
}

// The lich's attack by distance: ice ball, fire column or whirlwind with the table's chances.
TEST_F(UmbraneMonsters, LichChoosesItsAttackByDistance)
{
	struct Case { int dist; int ice, fire; };
	const Case cases[] = { { 400, 50, 100 }, { 700, 150, 50 } };
	for (const Case &c : cases)
	{
		int ice = 0, fire = 0, wind = 0;
		const int trials = 768;
		for (int i = 0; i < trials; i++)
		{
			AActor *lich = Pair("Ironlich", c.dist, "WideDummy");
			Run(lich, "A_LichAttack");
			int n1 = Count("HeadFX1"), n3 = Count("HeadFX3"), nw = Count("Whirlwind");
			ASSERT_EQ((n1 != 0) + (n3 != 0) + (nw != 0), 1) << "one attack per call";
			ice += n1 != 0;
			fire += n3 != 0;
			wind += nw != 0;
			if (n3 != 0)
			{
				EXPECT_EQ(n3, 6) << "the base and five pieces";
			}
			DThinker::DestroyAllThinkers();
		}
		EXPECT_NEAR(double(ice) / trials, c.ice / 256.0, 0.045) << c.dist;
		EXPECT_NEAR(double(fire) / trials, c.fire / 256.0, 0.045) << c.dist;
		EXPECT_NEAR(double(wind) / trials, (256 - c.ice - c.fire) / 256.0, 0.045) << c.dist;
	}
}

// The fire column: the base runs without growing, each piece holds twice its number in steps
// and no damage until grown; grown pieces have risen 18 units per step count and hit again.
TEST_F(UmbraneMonsters, FireColumnGrows)
{
	for (int attempt = 0; attempt < 64 && Count("HeadFX3") == 0; attempt++)
	{
		DThinker::DestroyAllThinkers();
		AActor *lich = Pair("Ironlich", 400, "WideDummy");
		Run(lich, "A_LichAttack");
	}
	std::vector<AActor *> column = All("HeadFX3");
	ASSERT_EQ(column.size(), 6u);
	FState *nogrow = column[0]->FindState("NoGrow");
	int bases = 0;
	std::vector<int> healths;
	for (AActor *piece : column)
	{
		if (piece->state == nogrow)
		{
			++bases;
			continue;
		}
		EXPECT_EQ(piece->Damage, 0);
		EXPECT_EQ(piece->velx, column[0]->velx);
		healths.push_back(piece->health);
	}
	EXPECT_EQ(bases, 1);
	std::sort(healths.begin(), healths.end());
	EXPECT_EQ(healths, (std::vector<int>{ 2, 4, 6, 8, 10 }));

	for (AActor *piece : column)
	{
		if (piece->state == nogrow) continue;
		fixed_t z = piece->z;
		int steps = piece->health;
		for (int i = 0; i < steps; i++)
		{
			EXPECT_NE(piece->state, nogrow);
			Run(piece, "A_LichFireGrow");
		}
		EXPECT_EQ(piece->z - z, steps * 9 * FRACUNIT);
		EXPECT_EQ(piece->state, nogrow);
		EXPECT_EQ(piece->Damage, Defaults("HeadFX3")->Damage);
	}
}

// The ice ball bursts into eight shards a quarter of a right angle apart, falling slowly.
TEST_F(UmbraneMonsters, IceBallShatters)
{
	AActor *ball = Make("HeadFX1", 300, 256, 40);
	AActor *owner = Make("Ironlich", 100, 256);
	ball->target = owner;
	Run(ball, "A_LichIceImpact");
	std::vector<AActor *> shards = All("HeadFX2");
	ASSERT_EQ(shards.size(), 8u);
	std::vector<angle_t> angles;
	for (AActor *s : shards)
	{
		EXPECT_EQ(s->target, owner);
		EXPECT_EQ(s->velz, -39321);
		angles.push_back(s->angle);
		fixed_t speed = Defaults("HeadFX2")->Speed;
		EXPECT_EQ(s->velx, FixedMul(speed, finecosine[s->angle >> ANGLETOFINESHIFT]));
	}
	std::sort(angles.begin(), angles.end());
	for (int i = 0; i < 8; i++)
	{
		EXPECT_EQ(angles[i], angle_t(i) * ANGLE_45);
	}
}

// The whirlwind: what the lich sets on it, its lifetime of 700 in steps of 3, and its sound timer.
TEST_F(UmbraneMonsters, WhirlwindLifetime)
{
	AActor *wind = nullptr;
	for (int attempt = 0; attempt < 64 && wind == nullptr; attempt++)
	{
		DThinker::DestroyAllThinkers();
		AActor *lich = Pair("Ironlich", 400, "WideDummy");
		Run(lich, "A_LichAttack");
		wind = First("Whirlwind");
		if (wind != nullptr)
		{
			EXPECT_EQ(wind->tracer, lich->target);
			EXPECT_EQ(wind->target, lich);
		}
	}
	ASSERT_NE(wind, nullptr);
	EXPECT_EQ(wind->special1, 60) << "set as it begins to play";
	EXPECT_EQ(wind->special2, 50);
	EXPECT_EQ(wind->health, 700);
	FState *death = wind->FindState(NAME_Death);
	int calls = 0;
	while (wind->state != death && calls < 1000)
	{
		Run(wind, "A_WhirlwindSeek");
		++calls;
		if (wind->state != death)
		{
			EXPECT_GE(wind->special2, 0);
			EXPECT_LE(wind->special2, 58 + 31);
		}
	}
	EXPECT_EQ(calls, 234);
	EXPECT_EQ(wind->velx, 0);
	EXPECT_FALSE(wind->flags & MF_MISSILE);
}

// What the whirlwind does to what it holds, by level tic and kind of victim; its hit itself does
// nothing.
TEST_F(UmbraneMonsters, WhirlwindHoldsAndLifts)
{
	struct Case { const char *victim; int time; bool thrust, lift, damage; };
	const Case cases[] = {
		{ "Dummy", 0, true, false, true },
		{ "Dummy", 8, true, false, true },
		{ "Dummy", 16, true, true, true },
		{ "Dummy", 17, true, true, false },
		{ "Dummy", 3, true, false, false },
		{ "BossDummy", 16, true, false, true },
		{ "StillDummy", 16, false, false, true },
	};
	for (const Case &c : cases)
	{
		AActor *lich = Make("Ironlich", 100, 256);
		AWhirlwind *wind = static_cast<AWhirlwind *>(Make("Whirlwind", 200, 256));
		wind->target = lich;
		AActor *victim = Make(c.victim, 400, 256);
		level.time = c.time;
		int liftedTimes = 0;
		for (int i = 0; i < 32; i++)
		{
			victim->velx = victim->vely = victim->velz = 0;
			victim->angle = 0;
			int health = victim->health;
			EXPECT_EQ(wind->DoSpecialDamage(victim, 10, NAME_Melee), -1);
			bool moved = victim->velx != 0 || victim->vely != 0 || victim->angle != 0;
			if (!c.thrust)
			{
				EXPECT_FALSE(moved) << c.victim << " at " << c.time;
			}
			if (!c.lift)
			{
				EXPECT_EQ(victim->velz, 0) << c.victim << " at " << c.time;
			}
			EXPECT_GE(victim->velz, 0);
			EXPECT_LE(victim->velz, 12 * FRACUNIT);
			liftedTimes += victim->velz != 0;
			EXPECT_EQ(health - victim->health, c.damage ? 3 : 0) << c.victim << " at " << c.time;
		}
		if (c.lift)
		{
			EXPECT_GT(liftedTimes, 20) << c.victim;
		}
		DThinker::DestroyAllThinkers();
	}
	level.time = 0;
}

// The whirlwind seeks its victim unless the victim is a shadow.
TEST_F(UmbraneMonsters, WhirlwindSeeksButNotShadows)
{
	for (const char *victim : { "Dummy", "ShadowDummy" })
	{
		AActor *wind = Make("Whirlwind", 200, 256);
		wind->tracer = Make(victim, 200, 450);
		wind->angle = 0;
		wind->velx = wind->Speed;
		Run(wind, "A_WhirlwindSeek");
		if (strcmp(victim, "Dummy") == 0)
		{
			EXPECT_NE(wind->angle, 0u) << "turned toward the victim";
		}
		else
		{
			EXPECT_EQ(wind->angle, 0u);
		}
		DThinker::DestroyAllThinkers();
	}
}

// The knight: the red axe with chance 40/256, always when it is a ghost; thrown from 36 units up.
TEST_F(UmbraneMonsters, KnightThrowsAxes)
{
	struct Case { const char *knight; int red; };
	const Case cases[] = { { "Knight", 40 }, { "KnightGhost", 256 } };
	for (const Case &c : cases)
	{
		int red = 0;
		const int trials = 768;
		for (int i = 0; i < trials; i++)
		{
			AActor *k = Pair(c.knight, 400);
			Run(k, "A_KnightAttack");
			AActor *axe = First("RedAxe");
			if (axe != nullptr)
			{
				++red;
			}
			else
			{
				axe = First("KnightAxe");
			}
			ASSERT_NE(axe, nullptr) << c.knight;
			EXPECT_EQ(axe->target, k);
			EXPECT_GE(axe->z, k->z + 36 * FRACUNIT - 8 * FRACUNIT);
			DThinker::DestroyAllThinkers();
		}
		EXPECT_NEAR(double(red) / trials, c.red / 256.0, 0.04) << c.knight;
	}
}

// The red axe drips blood that falls slowly.
TEST_F(UmbraneMonsters, RedAxeDripsBlood)
{
	AActor *axe = Make("RedAxe", 256, 256, 64);
	Run(axe, "A_DripBlood");
	AActor *blood = First("Blood");
	ASSERT_NE(blood, nullptr);
	EXPECT_EQ(blood->gravity, FRACUNIT / 8);
	EXPECT_LE(std::abs(blood->x - axe->x), 255 << 11);
}

// The wizard fades out as it charges its volley, and back in as it casts three bolts.
TEST_F(UmbraneMonsters, WizardFadesAndCastsThreeBolts)
{
	AActor *w = Pair("Wizard", 400);
	Run(w, "A_WizAtk2");
	EXPECT_EQ(w->alpha, 0x6800);
	EXPECT_EQ(w->RenderStyle, LegacyRenderStyles[STYLE_Translucent]);
	EXPECT_TRUE(w->flags3 & MF3_GHOST);
	Run(w, "A_WizAtk1");
	EXPECT_EQ(w->RenderStyle, LegacyRenderStyles[STYLE_Normal]);
	EXPECT_FALSE(w->flags3 & MF3_GHOST);
	Run(w, "A_WizAtk2");
	Run(w, "A_WizAtk3");
	EXPECT_FALSE(w->flags3 & MF3_GHOST);
	std::vector<AActor *> bolts = All("WizardFX1");
	ASSERT_EQ(bolts.size(), 3u);
	std::vector<angle_t> angles;
	for (AActor *b : bolts)
	{
		angles.push_back(b->angle - bolts[0]->angle);
		EXPECT_EQ(b->velz, bolts[0]->velz);
	}
	std::sort(angles.begin(), angles.end());
	EXPECT_EQ(angles, (std::vector<angle_t>{ 0, 0x4000000, angle_t(0) - 0x4000000 }));
}

// A hurt pod spits goo: none with chance 128/256, two with chance 15/256, else one.
TEST_F(UmbraneMonsters, PodSpitsGoo)
{
	AActor *pod = Make("Pod", 256, 256);
	int counts[3] = {};
	const int trials = 1024;
	for (int i = 0; i < trials; i++)
	{
		pod->SetState(pod->FindState(NAME_Pain));
		int n = Count("PodGoo");
		ASSERT_LE(n, 2);
		counts[n]++;
		for (AActor *goo : All("PodGoo"))
		{
			EXPECT_EQ(goo->target, pod);
			EXPECT_EQ(goo->z, pod->z + 48 * FRACUNIT);
			EXPECT_GE(goo->velz, FRACUNIT / 2);
		}
		Clear("PodGoo");
	}
	EXPECT_NEAR(double(counts[0]) / trials, 128 / 256.0, 0.045);
	EXPECT_NEAR(double(counts[2]) / trials, 15 / 256.0, 0.02);
}

// The generator keeps at most sixteen pods; a dying pod frees a place; a blocked pod is not made.
TEST_F(UmbraneMonsters, PodGeneratorKeepsSixteen)
{
	AActor *gen = Make("PodGenerator", 600, 256);
	gen->special1 = 0;
	for (int i = 0; i < 20; i++)
	{
		gen->SetState(gen->SpawnState);
		// Each new pod is pushed away; clear the spot so the next one fits.
		for (AActor *pod : All("Pod"))
		{
			if (pod->x == gen->x && pod->y == gen->y) pod->SetOrigin(pod->x + 64 * FRACUNIT * (i % 4 + 1), pod->y + 64 * FRACUNIT * (i / 4 - 2), pod->z);
		}
	}
	EXPECT_EQ(gen->special1, MAXGENPODS);
	EXPECT_EQ(Count("Pod"), MAXGENPODS);
	AActor *pod = All("Pod")[0];
	EXPECT_EQ(pod->master, gen);
	EXPECT_EQ(pod->state, pod->FindState("Grow"));
	Run(pod, "A_RemovePod");
	EXPECT_EQ(gen->special1, MAXGENPODS - 1);

	// A solid thing on the generator blocks the next pod: nothing is made or counted.
	AActor *block = Make("Dummy", 600, 256);
	int pods = Count("Pod");
	gen->SetState(gen->SpawnState);
	EXPECT_EQ(Count("Pod"), pods);
	EXPECT_EQ(gen->special1, MAXGENPODS - 1);
	block->Destroy();
	gen->SetState(gen->SpawnState);
	EXPECT_EQ(Count("Pod"), pods + 1);
	EXPECT_EQ(gen->special1, MAXGENPODS);

	// A pod whose generator is gone or already at zero leaves it alone.
	gen->special1 = 0;
	Run(pod, "A_RemovePod");
	EXPECT_EQ(gen->special1, 0);
}

// The glitter rises by half as much again each step once it has lived 35 of them.
TEST_F(UmbraneMonsters, GlitterAccelerates)
{
	for (fixed_t start : { fixed_t(FRACUNIT / 4), fixed_t(-3) })
	{
		AActor *g = Make("TeleGlitter1", 256, 256, 32);
		g->health = 0;
		g->velz = start;
		fixed_t expect = start;
		for (int i = 1; i <= 40; i++)
		{
			Run(g, "A_AccTeleGlitter");
			if (i > 35)
			{
				expect += expect / 2;
			}
			EXPECT_EQ(g->velz, expect) << i;
		}
		EXPECT_EQ(g->health, 40);
		g->Destroy();
	}
}

// The volcano rests 105 to 232 tics and throws one to three fireballs, which burst into four.
TEST_F(UmbraneMonsters, VolcanoBlasts)
{
	AActor *v = Make("Volcano", 256, 256);
	int least = 1000, most = 0;
	for (int i = 0; i < 3000; i++)
	{
		Run(v, "A_VolcanoSet");
		least = std::min(least, v->tics);
		most = std::max(most, v->tics);
	}
	EXPECT_EQ(least, 105);
	EXPECT_EQ(most, 232);

	int counts[4] = {};
	for (int i = 0; i < 300; i++)
	{
		Run(v, "A_VolcanoBlast");
		std::vector<AActor *> blasts = All("VolcanoBlast");
		ASSERT_GE(blasts.size(), 1u);
		ASSERT_LE(blasts.size(), 3u);
		counts[blasts.size()]++;
		for (AActor *b : blasts)
		{
			EXPECT_EQ(b->target, v);
			EXPECT_GE(b->velz, 0x28000);
			EXPECT_LE(b->velz, 0x28000 + (255 << 10));
		}
		Clear("VolcanoBlast");
	}
	EXPECT_GT(counts[1], 50);
	EXPECT_GT(counts[2], 50);
	EXPECT_GT(counts[3], 50);

	AActor *ball = Make("VolcanoBlast", 256, 300, 0);
	ball->target = v;
	Run(ball, "A_VolcBallImpact");
	EXPECT_TRUE(ball->flags & MF_NOGRAVITY);
	EXPECT_EQ(ball->gravity, FRACUNIT);
	EXPECT_EQ(ball->z, 28 * FRACUNIT) << "lifted off the floor it landed on";
	std::vector<AActor *> tiny = All("VolcanoTBlast");
	ASSERT_EQ(tiny.size(), 4u);
	std::vector<angle_t> angles;
	for (AActor *t : tiny)
	{
		EXPECT_EQ(t->target, ball);
		EXPECT_EQ(t->velx, FixedMul(45875, finecosine[t->angle >> ANGLETOFINESHIFT]));
		angles.push_back(t->angle);
	}
	std::sort(angles.begin(), angles.end());
	EXPECT_EQ(angles, (std::vector<angle_t>{ 0, ANGLE_90, ANGLE_180, ANGLE_270 }));

	// In the air it bursts where it is.
	AActor *high = Make("VolcanoBlast", 256, 400, 64);
	Run(high, "A_VolcBallImpact");
	EXPECT_EQ(high->z, 64 * FRACUNIT);
	EXPECT_FALSE(high->flags & MF_NOGRAVITY);
}

// A scripted fight in play: each monster, set on a sturdy target across the room, wounds it
// within twenty seconds of game time through its own states, walking, biting or shooting; from
// the same seeds the fight runs the same way twice.
TEST_F(UmbraneMonsters, EachMonsterFightsInPlay)
{
	const char *const monsters[] = { "UmbraneImp", "UmbraneImpLeader", "Mummy", "MummyLeader", "MummyGhost",
		"MummyLeaderGhost", "Beast", "Clink", "Snake", "Knight", "KnightGhost", "Ironlich", "Wizard", "Sorcerer1",
		"Sorcerer2", "Chicken" };
	struct Outcome
	{
		int tics, health;
		fixed_t x, y;
		bool operator==(const Outcome &o) const { return tics == o.tics && health == o.health && x == o.x && y == o.y; }
	};
	for (const char *name : monsters)
	{
		auto fight = [&]() {
			FRandom::StaticClearRandom();
			level.time = level.maptime = 0;
			AActor *m = Make(name, 150, 256);
			AActor *t = Make("WideDummy", 700, 256);
			m->target = t;
			m->SetState(m->SeeState);
			int tics = 0;
			for (; tics < 20 * TICRATE && t->health == 100000; tics++)
			{
				level.time++;
				level.maptime++;
				DThinker::RunThinkers();
			}
			// A few more tics, so what follows the first wound is compared too.
			for (int i = 0; i < 40; i++)
			{
				level.time++;
				level.maptime++;
				DThinker::RunThinkers();
			}
			EXPECT_FALSE(m->ObjectFlags & OF_EuthanizeMe) << name;
			Outcome out{ tics, t->health, m->x, m->y };
			DThinker::DestroyAllThinkers();
			return out;
		};
		Outcome first = fight();
		EXPECT_LT(first.tics, 20 * TICRATE) << name << " never hurt its target";
		EXPECT_LT(first.health, 100000) << name;
		Outcome second = fight();
		EXPECT_TRUE(first == second) << name << " fought differently from the same seeds";
	}
}

// The sorcerer's two stages in play: the first dies and the second rises from it; the second,
// dying, kills the other monsters and plays its death through to the end.
TEST_F(UmbraneMonsters, SorcererStagesInPlay)
{
	AActor *first = Make("Sorcerer1", 200, 256);
	AActor *other = Make("Mummy", 800, 256);
	P_DamageMobj(first, nullptr, nullptr, 100000, NAME_None);
	EXPECT_LE(first->health, 0);
	AActor *second = nullptr;
	for (int tics = 0; tics < 10 * TICRATE && second == nullptr; tics++)
	{
		level.time++;
		DThinker::RunThinkers();
		second = First("Sorcerer2");
	}
	ASSERT_NE(second, nullptr) << "the second stage rose";
	EXPECT_EQ(second->x, first->x);
	EXPECT_EQ(second->state, second->FindState("Rise"));

	// Let it stand up, then kill it: the mummy dies with it and its death loops to the end.
	for (int tics = 0; tics < 2 * TICRATE; tics++)
	{
		level.time++;
		DThinker::RunThinkers();
	}
	P_DamageMobj(second, nullptr, nullptr, 100000, NAME_None);
	EXPECT_LE(other->health, 0) << "the massacre";
	FState *last = nullptr;
	for (FState *s = second->FindState("DeathLoop"); s != nullptr && s->GetTics() >= 0; s = s->GetNextState())
	{
		last = s->GetNextState();
	}
	ASSERT_NE(last, nullptr);
	int tics = 0;
	for (; tics < 30 * TICRATE && second->state != last; tics++)
	{
		level.time++;
		DThinker::RunThinkers();
	}
	EXPECT_EQ(second->state, last);
	EXPECT_EQ(second->special1, 0);
	// Three frames of 8 tics; seven passes of the loop's 21 tics, each but the last jumping back
	// as it enters its closing frame, which the last pass shows for 6; then the remains.
	EXPECT_EQ(tics, 24 + 7 * 21 + 6 + 5 * 6 + 3 * 7);
}

// Pods in play: the generator grows one a second; a pod shot dead bursts, hurting what stands by,
// and frees its place in the generator.
TEST_F(UmbraneMonsters, PodsInPlay)
{
	AActor *gen = Make("PodGenerator", 300, 256);
	for (int tics = 0; tics < 3 * TICRATE + 1; tics++)
	{
		level.time++;
		DThinker::RunThinkers();
	}
	EXPECT_GE(gen->special1, 2);
	EXPECT_EQ(Count("Pod"), gen->special1);
	int pods = gen->special1;
	AActor *pod = First("Pod");
	AActor *bystander = Make("Dummy", pod->x / FRACUNIT + 60, pod->y / FRACUNIT);
	P_DamageMobj(pod, nullptr, nullptr, 1000, NAME_None);
	EXPECT_EQ(gen->special1, pods - 1);
	for (int tics = 0; tics < 20; tics++)
	{
		DThinker::RunThinkers();
	}
	EXPECT_LT(bystander->health, 100000) << "the burst hurt the bystander";
}
