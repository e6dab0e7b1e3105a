// The fourth game's other monsters: every editor number of the game's monsters spawns its class;
// and their actions with fixed streams: the crusader's choice and sweeps, the inquisitor's
// decisions, jump and landing, the loremaster's pull, the programmer's blow and base, the
// hitscan bursts of the reaver, the rifle and the templar, the sentinel's hover and laser and
// the stalker's ceiling and floor states.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapinfo.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/sounddefs.h"

#include "a_kestelmonsters.h"
#include "a_spectral.h"
#include "actor.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "p_maputl.h"
#include "p_movers.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{


}

// The published facts of the monsters: health, size, speed and pain chance; the loremaster's
// shot is the engine's own class.
TEST(KestelDefinitions, MonsterFacts)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(loaded.printed.find("rror"), std::string::npos) << loaded.printed;
	EXPECT_EQ(Class("LoreShot"), RUNTIME_CLASS(ALoreShot));
	ExpectActorFacts({
		{ "Crusader", 400, 40, 56, 8, 128 },
		{ "Inquisitor", 1000, 40, 110, 12, 0 },
		{ "Reaver", 150, 20, 60, 12, 128 },
		{ "Sentinel", 100, 23, 53, 7, 255 },
		{ "Stalker", 80, 31, 25, 16, 40 },
		{ "Templar", 300, 20, 60, 8, 100 },
		{ "Loremaster", 800, 15, 56, 10, 10 },
		{ "Programmer", 1100, 45, 60, 26, 50 },
		{ "Rebel1", 60, 20, 56, 8, 250 },
		{ "Oracle", 1, 15, 56, 0, 0 },
	});
	EXPECT_TRUE(Defaults("Rebel1")->flags & MF_FRIENDLY);
	EXPECT_TRUE(Defaults("Stalker")->flags & MF_NOGRAVITY);
}

// A map holding one thing of every editor number of the game's monsters: each spawns its class.
TEST(KestelEditorNumbers, EveryMonsterSpawnsItsClass)
{
	const std::string decorate = "actor NumbersPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
	GameLevel game(ResourcesPath(), decorate, "NumbersPlayer");
	ASSERT_TRUE(game.ok) << game.error;

	ResetMapInfoState();
	ParseMapInfoText(game.dir, ReadResource("mapinfo/kestel_monsternums.txt"), 2);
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
	EXPECT_EQ(numbers.size(), 71u);
	EXPECT_EQ(numbers[3002].Type, Class("AcolyteTan"));
	EXPECT_EQ(numbers[128].Type, Class("EntityBoss"));
	TolmEdMap[1] = FTolmEdEntry{ nullptr, short(SMT_Player1Start), 0, { 0, 0, 0, 0, 0 } };
	FSkillInfo skill;
	skill.Name = "normal";
	skill.SpawnFilter = 4;
	AllSkills.Push(skill);
	gameinfo.gametype = GAME_Kestel;

	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 2048 }, { 2048, 2048 }, { 2048, 0 } }, MapSector{ 0, 512 });
	map.Thing(MapThing{ 0, 32, 32, 0, 0, 1, 7 });
	int slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 160 + (slot % 6) * 320, y = 160 + (slot / 6) * 320;
		map.Thing(MapThing{ 0, x, y, 0, 0, entry.first, 7 });
		++slot;
	}
	SoundDefsResult sounds = AddSoundDefsText(ReadResource("filter/game-Kestel/sndinfo.monsters"));
	ASSERT_EQ(sounds.error, "");
	EXPECT_EQ(sounds.printed.find("nknown"), std::string::npos) << sounds.printed;
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	EXPECT_EQ(game.output.find("Unknown type"), std::string::npos) << game.output;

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
		int x = 160 + (slot % 6) * 320, y = 160 + (slot / 6) * 320;
		++slot;
		auto range = placed.equal_range({ x, y });
		bool found = false;
		for (auto i = range.first; i != range.second; ++i)
		{
			if (i->second->GetClass() == entry.second.Type) found = true;
		}
		EXPECT_TRUE(found) << "no " << entry.second.Type->TypeName.GetChars() << " at the place of number " << entry.first;
	}
	AllSkills.Clear();
	ResetMapInfoState();
}

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor StillDummy : Dummy { +DONTTHRUST }\n"
	"actor Hero : PlayerPawn { health 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor KestelPuff { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A 1\n  stop\n }\n}\n"
	"actor MaulerPuff : KestelPuff { }\n"
	// Monsters whose chase and attack states do nothing, so entering one can be seen.
	"actor StillCrusader : Crusader { states {\n See:\n  TNT1 A -1\n  stop\n Missile:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor StillInquisitor : Inquisitor { states {\n See:\n  TNT1 A -1\n  stop\n Grenade:\n  TNT1 A -1\n  stop\n"
	" Jump:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor StillSentinel : Sentinel { states {\n See:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor StillStalker : Stalker { states {\n Spawn:\n  TNT1 A -1\n  stop\n See:\n  TNT1 A -1\n  stop\n"
	" LookCeiling:\n  TNT1 A -1\n  stop\n LookFloor:\n  TNT1 A -1\n  stop\n SeeFloor:\n  TNT1 A -1\n  stop\n"
	" Drop:\n  TNT1 A -1\n  stop\n }\n}\n"
	// Shooters that have no chase, jump or drop states at all: the actions leave them where they are.
	"actor Stateless { Monster radius 20 height 56 speed 1 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";

// Two rooms of 512 units, ceilings at 512; the second (sector 1) raised 64 units and tagged 667.
class KestelMonsters : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 512, [](int sector)
		{
			MapSector s;
			s.ceiling = 512;
			if (sector == 1) { s.floor = 64; s.tag = 667; }
			return s;
		})));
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
	// A monster at (200, 256) facing east with a dummy target dist units east of it.
	AActor *Pair(const char *monster, int dist, const char *dummy = "Dummy")
	{
		AActor *m = Make(monster, 200, 256);
		AActor *t = Make(dummy, 200 + dist, 256);
		m->target = t;
		m->angle = 0;
		return m;
	}
};

}

// Close by, the crusader turns and sprays one flame and stays in its attack; far off it always
// goes back to chasing, after a volley of three missiles when it may fire.
TEST_F(KestelMonsters, CrusaderChooses)
{
	AActor *c = Pair("StillCrusader", 150);
	c->reactiontime = 0;
	FState *attack = c->FindState(NAME_Missile);
	c->SetState(attack);
	Run(c, "A_CrusaderChoose");
	EXPECT_EQ(Count("FastFlameMissile"), 1);
	EXPECT_EQ(Count("CrusaderMissile"), 0);
	EXPECT_EQ(c->state, attack);
	EXPECT_EQ(c->angle, 0u - 0x8000000u);

	DThinker::DestroyAllThinkers();
	struct Case { bool justHit; int missiles; int reaction; angle_t angle; };
	const Case cases[] = {
		{ true, 3, 15, 0u - 0x1000000u },	// may fire: the volley, 15 more tics, a step left of facing
		{ false, 0, 8, 0 },					// not ready: no volley
	};
	for (const Case &k : cases)
	{
		AActor *far = Pair("StillCrusader", 280);
		far->SetState(far->FindState(NAME_Missile));
		far->reactiontime = k.justHit ? 0 : 8;
		if (k.justHit) far->flags |= MF_JUSTHIT;
		Run(far, "A_CrusaderChoose");
		EXPECT_EQ(Count("CrusaderMissile"), k.missiles) << k.justHit;
		EXPECT_EQ(far->reactiontime, k.reaction) << k.justHit;
		EXPECT_EQ(far->state, far->SeeState) << k.justHit;
		EXPECT_EQ(far->angle, k.angle) << k.justHit;
		DThinker::DestroyAllThinkers();
	}

	// The sweeps turn by 5.625 degrees and loft their flame.
	AActor *s = Pair("StillCrusader", 300);
	Run(s, "A_CrusaderSweepLeft");
	EXPECT_EQ(s->angle, 0x4000000u);
	Run(s, "A_CrusaderSweepRight");
	Run(s, "A_CrusaderSweepRight");
	EXPECT_EQ(s->angle, 0u - 0x4000000u);
	EXPECT_EQ(Count("FastFlameMissile"), 3);
	// Refire stops once the target is dead; without a chase state nothing changes.
	FState *before = s->state;
	Run(s, "A_CrusaderRefire");
	EXPECT_EQ(s->state, before);
	s->target->health = 0;
	Run(s, "A_CrusaderRefire");
	EXPECT_EQ(s->state, s->SeeState);
	AActor *bare = Pair("Stateless", 300);
	bare->target->health = 0;
	FState *bareState = bare->state;
	Run(bare, "A_CrusaderRefire");
	EXPECT_EQ(bare->state, bareState);
	EXPECT_FALSE(bare->ObjectFlags & OF_EuthanizeMe);
}

// The inquisitor's decision: far off on one level, grenades; a target at another height with
// room above, a jump (over the grenade choice); close by on one level, nothing.
TEST_F(KestelMonsters, InquisitorDecides)
{
	struct Case { int dist, targetz, ceiling; const char *state; };
	const Case cases[] = {
		{ 400, 0, 512, "Grenade" },
		{ 400, 40, 512, "Jump" },
		{ 150, 40, 512, "Jump" },
		{ 150, 0, 512, nullptr },
		{ 400, 40, 160, "Grenade" },		// no room to jump
	};
	for (const Case &c : cases)
	{
		AActor *inq = Pair("StillInquisitor", c.dist);
		inq->reactiontime = 0;
		inq->target->z = c.targetz * FRACUNIT;
		inq->ceilingz = c.ceiling * FRACUNIT;
		FState *start = inq->state;
		Run(inq, "A_InquisitorDecide");
		if (c.state == nullptr) EXPECT_EQ(inq->state, start) << c.dist;
		else EXPECT_EQ(inq->state, inq->FindState(c.state)) << c.dist << " " << c.targetz;
		DThinker::DestroyAllThinkers();
	}
	// Without those labels nothing changes.
	AActor *bare = Pair("Stateless", 400);
	FState *start = bare->state;
	Run(bare, "A_InquisitorDecide");
	EXPECT_EQ(bare->state, start);
}

// The grenades: two shots, lofted by 9 and 16, the inquisitor ending a step left of its facing at
// its own height.
TEST_F(KestelMonsters, InquisitorGrenades)
{
	AActor *inq = Pair("StillInquisitor", 400);
	Run(inq, "A_InquisitorAttack");
	std::vector<AActor *> shots = All("InquisitorShot");
	ASSERT_EQ(shots.size(), 2u);
	EXPECT_EQ(inq->angle, 0x1000000u) << "a step left of its facing";
	EXPECT_EQ(inq->z, 0);
	std::set<angle_t> angles;
	for (AActor *s : shots) angles.insert(s->angle);
	EXPECT_EQ(angles.size(), 2u);
	EXPECT_GT(std::max(shots[0]->velz, shots[1]->velz) - std::min(shots[0]->velz, shots[1]->velz), 6 * FRACUNIT);
}

// The jump: up 64, toward the target at two thirds of its speed, climbing the height difference
// over the flight; a speed that leaves nothing to divide by climbs in one tic. Landing (or the
// counter running out, or stopping on an axis) ends it.
TEST_F(KestelMonsters, InquisitorJumpsAndLands)
{
	struct Case { int speed, dist, targetz; fixed_t velx, velz; };
	const Case cases[] = {
		{ 12, 400, 200, 8 * FRACUNIT, (200 - 64) * FRACUNIT / 50 },
		{ 1, 400, 200, 0, (200 - 64) * FRACUNIT },		// 2/3 of 1 unit is 0.666 units, not 0
		{ 0, 400, 200, 0, (200 - 64) * FRACUNIT },
	};
	for (const Case &c : cases)
	{
		AActor *inq = Pair("StillInquisitor", c.dist);
		inq->Speed = c.speed * FRACUNIT;
		inq->target->z = c.targetz * FRACUNIT;
		Run(inq, "A_InquisitorJump");
		EXPECT_EQ(inq->z, 64 * FRACUNIT);
		EXPECT_EQ(inq->reactiontime, 60);
		EXPECT_TRUE(inq->flags & MF_NOGRAVITY);
		if (c.speed != 1)
		{
			EXPECT_EQ(inq->velx, c.velx) << c.speed;
			EXPECT_EQ(inq->velz, c.velz) << c.speed;
		}
		DThinker::DestroyAllThinkers();
	}
	// The odd speed: two thirds of one unit is a fraction, still divided by.
	AActor *inq = Pair("StillInquisitor", 400);
	inq->Speed = 1;
	inq->target->z = 200 * FRACUNIT;
	Run(inq, "A_InquisitorJump");
	EXPECT_EQ(inq->velz, (200 - 64) * FRACUNIT) << "a speed of 0 after the integer division";

	struct Land { int reaction; fixed_t velx, vely, z; bool landed; };
	const Land lands[] = {
		{ 30, FRACUNIT, FRACUNIT, 64 * FRACUNIT, false },
		{ 0, FRACUNIT, FRACUNIT, 64 * FRACUNIT, true },
		{ 30, 0, FRACUNIT, 64 * FRACUNIT, true },
		{ 30, FRACUNIT, 0, 64 * FRACUNIT, true },
		{ 30, FRACUNIT, FRACUNIT, 0, true },
	};
	for (const Land &l : lands)
	{
		inq->SetState(inq->SpawnState);
		inq->flags |= MF_NOGRAVITY;
		inq->reactiontime = l.reaction;
		inq->velx = l.velx;
		inq->vely = l.vely;
		inq->z = l.z;
		Run(inq, "A_InquisitorCheckLand");
		EXPECT_EQ(inq->state == inq->SeeState, l.landed) << l.reaction << " " << l.velx << " " << l.vely << " " << l.z;
		EXPECT_EQ(!(inq->flags & MF_NOGRAVITY), l.landed);
		EXPECT_EQ(inq->reactiontime, l.landed ? 0 : l.reaction - 1);
	}
}

// The loremaster's chain pulls its victim toward the shooter by 12750 units over the victim's
// mass (a mass of 0 as 1), not one that keeps its place, not one standing on the shooter.
TEST_F(KestelMonsters, LoreShotPull)
{
	struct Case { const char *victim; int mass; int dist; fixed_t pull; };
	const Case cases[] = {
		{ "Dummy", 0, 200, -LORESHOT_PULL },
		{ "Dummy", 100, 200, -LORESHOT_PULL / 100 },
		{ "Dummy", 1000, 200, -LORESHOT_PULL / 1000 },
		{ "Dummy", -100, 200, LORESHOT_PULL / 100 },
		{ "StillDummy", 100, 200, 0 },
		{ "Dummy", 100, 0, 0 },
	};
	for (const Case &c : cases)
	{
		AActor *shooter = Make("Dummy", 200, 256);
		AActor *victim = Make(c.victim, 200 + c.dist, 256);
		victim->Mass = c.mass;
		AActor *shot = Make("LoreShot", 100, 100);
		shot->target = shooter;
		EXPECT_EQ(shot->DoSpecialDamage(victim, 7, NAME_None), 7);
		EXPECT_EQ(victim->velx, c.pull) << c.victim << " " << c.mass;
		EXPECT_EQ(victim->vely, 0);
		EXPECT_EQ(victim->velz, 0);
		DThinker::DestroyAllThinkers();
	}
	AActor *victim = Make("Dummy", 300, 256);
	AActor *shot = Make("LoreShot", 100, 100);
	EXPECT_EQ(shot->DoSpecialDamage(victim, 3, NAME_None), 3) << "no shooter";
	EXPECT_EQ(victim->velx, 0);
	// The chain leaves three links along its path.
	shot->velx = 20 * FRACUNIT;
	Run(shot, "A_LoremasterChain");
	std::vector<AActor *> links = All("LoreShot2");
	ASSERT_EQ(links.size(), 3u);
	std::set<fixed_t> xs;
	for (AActor *l : links) xs.insert(l->x);
	EXPECT_EQ(xs, (std::set<fixed_t>{ 80 * FRACUNIT, 90 * FRACUNIT, 100 * FRACUNIT }));
}

// Each row: a shooter, its attack, how many shots, and the damages one call may do in all.
struct BurstCase
{
	const char *monster, *action;
	std::set<int> perShot;
	int shots;
};

static std::set<int> Steps(int least, int most, int step)
{
	std::set<int> s;
	for (int d = least; d <= most; d += step) s.insert(d);
	return s;
}

// The hitscan bursts: the reaver's three shots of 3 to 24, the rifle's one of 3 to 15, the
// templar's ten of 0 or 8; the programmer's blow of 6 to 60 and the stalker's of 2 to 16.
TEST_F(KestelMonsters, DamageTables)
{
	const BurstCase cases[] = {
		{ "Reaver", "A_ReaverRanged", Steps(3, 24, 3), 3 },
		{ "Rebel1", "A_ShootGun", Steps(3, 15, 3), 1 },
		{ "Templar", "A_TemplarAttack", { 0, 8 }, 10 },
		{ "Programmer", "A_ProgrammerMelee", Steps(6, 60, 6), 1 },
		{ "StillStalker", "A_StalkerAttack", Steps(2, 16, 2), 1 },
	};
	for (const BurstCase &c : cases)
	{
		AActor *m = Pair(c.monster, 60);
		m->flags &= ~MF_NOGRAVITY;
		AActor *t = m->target;
		std::set<int> totals;
		for (int i = 0; i < 300; i++)
		{
			int before = t->health;
			Run(m, c.action);
			totals.insert(before - t->health);
		}
		int least = *c.perShot.begin() * c.shots, most = *c.perShot.rbegin() * c.shots;
		EXPECT_EQ(*totals.begin(), c.shots == 1 ? least : *totals.begin()) << c.monster;
		EXPECT_GE(*totals.begin(), least) << c.monster;
		EXPECT_LE(*totals.rbegin(), most) << c.monster;
		if (c.shots == 1)
		{
			EXPECT_EQ(totals, c.perShot) << c.monster;
		}
		for (int d : totals)
		{
			EXPECT_EQ(d % (*c.perShot.rbegin() == 8 ? 8 : *c.perShot.begin()), 0) << c.monster << " did " << d;
		}
		DThinker::DestroyAllThinkers();
	}
}

// Without a target no attack draws from its stream or spawns anything.
TEST_F(KestelMonsters, NoTargetNoAttack)
{
	AActor *m = Make("Stateless", 200, 256);
	FString seeds = FRandom::StaticSeedsText();
	for (const char *action : { "A_CrusaderChoose", "A_InquisitorDecide", "A_InquisitorAttack", "A_InquisitorJump",
		"A_ProgrammerMelee", "A_ReaverRanged", "A_ShootGun", "A_TemplarAttack", "A_SentinelAttack", "A_StalkerAttack" })
	{
		Run(m, action);
	}
	EXPECT_STREQ(FRandom::StaticSeedsText().GetChars(), seeds.GetChars());
	int actors = 0;
	TThinkerIterator<AActor> it;
	while (it.Next() != nullptr) ++actors;
	EXPECT_EQ(actors, 1);
}

// The sentinel hovers toward the lower of 96 above the floor and 16 below the ceiling; its laser
// leaves seven trail pieces behind a bolt that moves across, none behind one fired straight down.
TEST_F(KestelMonsters, Sentinel)
{
	struct Case { int z, ceiling; bool infloat; int threshold; fixed_t velz; int reaction; };
	const Case cases[] = {
		{ 50, 512, false, 0, FRACUNIT, 4 },		// below 96: up, and ready
		{ 150, 512, false, 0, -FRACUNIT, 0 },	// above: down
		{ 96, 512, false, 0, FRACUNIT, 4 },		// at the height: up, ready
		{ 60, 120, false, 0, -FRACUNIT, 0 },	// a low ceiling: 120 - 53 - 16 = 51
		{ 50, 512, true, 0, 0, -1 },			// floating by itself: stopped
		{ 50, 512, false, 3, 0, -1 },			// busy: nothing
	};
	for (const Case &c : cases)
	{
		AActor *s = Make("StillSentinel", 200, 256, c.z);
		s->z = c.z * FRACUNIT;
		s->floorz = 0;
		s->ceilingz = c.ceiling * FRACUNIT;
		s->velz = 0;
		s->threshold = c.threshold;
		s->reactiontime = -1;
		if (c.infloat) s->flags |= MF_INFLOAT;
		Run(s, "A_SentinelBob");
		EXPECT_EQ(s->velz, c.velz) << c.z << " " << c.ceiling;
		EXPECT_EQ(s->reactiontime, c.reaction) << c.z << " " << c.ceiling;
		s->Destroy();
	}

	AActor *s = Pair("StillSentinel", 300);
	s->z = 100 * FRACUNIT;
	Run(s, "A_SentinelAttack");
	EXPECT_EQ(Count("SentinelFX2"), 1);
	EXPECT_EQ(Count("SentinelFX1"), 7);
	DThinker::DestroyAllThinkers();

	// A bolt without horizontal speed (a definition that gives it none) gets no trail.
	AActor *laser = GetDefaultByType(Class("SentinelFX2"));
	fixed_t speed = laser->Speed;
	laser->Speed = 0;
	s = Pair("StillSentinel", 300);
	s->z = 100 * FRACUNIT;
	Run(s, "A_SentinelAttack");
	laser->Speed = speed;
	EXPECT_EQ(Count("SentinelFX2"), 1);
	EXPECT_EQ(Count("SentinelFX1"), 0) << "no horizontal speed: no trail";
}

// The stalker: waits on the ceiling or the floor, drops when it may, and its attack while on the
// ceiling is the drop; without those states nothing changes.
TEST_F(KestelMonsters, StalkerStates)
{
	struct Case { const char *action; bool nogravity; bool roomAbove; const char *state; };
	const Case cases[] = {
		{ "A_StalkerLookInit", true, true, "LookCeiling" },
		{ "A_StalkerLookInit", false, true, "LookFloor" },
		{ "A_StalkerChaseDecide", false, true, "SeeFloor" },
		{ "A_StalkerChaseDecide", true, true, "Drop" },
		{ "A_StalkerChaseDecide", true, false, nullptr },
		{ "A_StalkerAttack", true, true, "Drop" },
	};
	for (const Case &c : cases)
	{
		AActor *st = Make("StillStalker", 200, 256, 100);
		st->z = 100 * FRACUNIT;
		st->ceilingz = c.roomAbove ? 512 * FRACUNIT : st->Top();
		if (c.nogravity) st->flags |= MF_NOGRAVITY;
		else st->flags &= ~MF_NOGRAVITY;
		FState *start = st->state;
		Run(st, c.action);
		if (c.state == nullptr) EXPECT_EQ(st->state, start) << c.action;
		else EXPECT_EQ(st->state, st->FindState(c.state)) << c.action << " " << c.nogravity;
		st->Destroy();
	}
	AActor *st = Make("StillStalker", 200, 256);
	st->flags |= MF_NOGRAVITY;
	st->flags5 |= MF5_NOVERTICALMELEERANGE;
	Run(st, "A_StalkerDrop");
	EXPECT_FALSE(st->flags & MF_NOGRAVITY);
	EXPECT_FALSE(st->flags5 & MF5_NOVERTICALMELEERANGE);

	AActor *bare = Make("Stateless", 300, 256);
	bare->flags |= MF_NOGRAVITY;
	FState *start = bare->state;
	for (const char *action : { "A_StalkerLookInit", "A_StalkerChaseDecide", "A_StalkerAttack" })
	{
		Run(bare, action);
		EXPECT_EQ(bare->state, start) << action;
	}
}

// Debris: the inquisitor's arm flies off to its side at an eighth of its speed; the programmer's
// base goes backward at full speed; both rise.
TEST_F(KestelMonsters, Debris)
{
	AActor *inq = Make("StillInquisitor", 200, 256);
	AActor *prog = Make("Programmer", 400, 256);
	for (int i = 0; i < 50; ++i)
	{
		Run(inq, "A_TossArm");
		Run(prog, "A_SpawnProgrammerBase");
	}
	for (AActor *arm : All("InquisitorArm"))
	{
		EXPECT_EQ(arm->z, 24 * FRACUNIT);
		angle_t off = arm->angle - (0u - ANGLE_90);
		EXPECT_TRUE(off <= 0x3FC00000u || off >= 0u - 0x3FC00000u) << off;
		EXPECT_LE(P_AproxDistance(arm->velx, arm->vely), arm->Speed / 8 + FRACUNIT);
		EXPECT_GE(arm->velz, 0);
		EXPECT_LE(arm->velz, 255 * 1024);
	}
	for (AActor *base : All("ProgrammerBase"))
	{
		angle_t off = base->angle - ANGLE_180;
		EXPECT_TRUE(off <= 0x3FC00000u || off >= 0u - 0x3FC00000u) << off;
		EXPECT_GE(base->velz, 0);
		EXPECT_LE(base->velz, 255 * 512);
	}
	EXPECT_EQ(Count("InquisitorArm"), 50);
	EXPECT_EQ(Count("ProgrammerBase"), 50);
}

// The crusader's death: when the last crusader dies with a player alive, the floors tagged 667
// lower; not while another crusader lives, nor when every player is dead.
TEST_F(KestelMonsters, CrusaderDeathLowersFloors)
{
	auto movers = []
	{
		int n = 0;
		TThinkerIterator<DFloor> it;
		while (it.Next() != nullptr) ++n;
		return n;
	};
	playeringame[0] = true;
	AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
	AActor *a = Make("StillCrusader", 300, 256);
	AActor *b = Make("StillCrusader", 400, 256);
	a->health = 0;
	Run(a, "A_CrusaderDeath");
	EXPECT_EQ(movers(), 0) << "another crusader lives";
	b->health = 0;
	hero->health = players[0].health = 0;
	Run(b, "A_CrusaderDeath");
	EXPECT_EQ(movers(), 0) << "no player alive";
	hero->health = players[0].health = 100;
	Run(b, "A_CrusaderDeath");
	EXPECT_EQ(movers(), 1);
	EXPECT_EQ(sectors[1].floorplane.ZatPoint(768 * FRACUNIT, 256 * FRACUNIT), 64 * FRACUNIT) << "moving, not moved";
}

// Every text the monster definitions name is in the game's monster texts, and every sound they
// name is in the game's monster sounds (or is one of the weapons' and items' shared sounds).
TEST(KestelDefinitions, TextsAndSoundsAreDefined)
{
	std::string defs;
	for (const char *file : { "actors/kestel/kestelspectral.txt", "actors/kestel/kestelacolytes.txt",
		"actors/kestel/kestelrobots.txt", "actors/kestel/kestelhumans.txt" })
	{
		std::string text = ReadResource(file);
		ASSERT_FALSE(text.empty()) << file;
		defs += text;
	}
	const std::string language = ReadResource("language.kestel_monsters");
	const std::string sounds = ReadResource("filter/game-Kestel/sndinfo.monsters");
	const std::set<std::string> shared = { "weapons/sigil", "weapons/sigilhit", "weapons/flamethrower", "misc/gibbed" };
	int texts = 0, named = 0;
	for (size_t at = defs.find('"'); at != std::string::npos; at = defs.find('"', at + 1))
	{
		size_t end = defs.find('"', at + 1);
		ASSERT_NE(end, std::string::npos);
		std::string word = defs.substr(at + 1, end - at - 1);
		at = end;
		if (word.size() > 1 && word[0] == '$')
		{
			++texts;
			EXPECT_NE(language.find("\n" + word.substr(1) + " = "), std::string::npos) << word;
		}
		else if (word.find('/') != std::string::npos && shared.count(word) == 0)
		{
			++named;
			bool found = sounds.find("\n" + word + "\t") != std::string::npos
				|| sounds.find("\n$random " + word + "\t") != std::string::npos;
			EXPECT_TRUE(found) << word;
		}
	}
	EXPECT_GT(texts, 20);
	EXPECT_GT(named, 50);
	// The spectres' death messages and the narrator's lines their deaths play.
	for (const char *key : { "TXT_KILLED_BISHOP", "TXT_KILLED_ORACLE", "TXT_KILLED_MACIL", "TXT_KILLED_LOREMASTER" })
	{
		EXPECT_NE(language.find(std::string("\n") + key + " = "), std::string::npos) << key;
	}
	for (int n : { 14, 74, 79, 83, 85, 87, 95, 106 })
	{
		EXPECT_NE(sounds.find("\nkvox/voc" + std::to_string(n) + "\t"), std::string::npos) << n;
	}
}
