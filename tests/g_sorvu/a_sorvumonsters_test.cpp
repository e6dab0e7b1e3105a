// The third game's lesser monsters: every editor number of its monsters spawns its class on a
// loaded map; and, with fixed streams, the bat spawner and its bats, the bishop's blows, volleys
// and blurs, the dragon's bite and fire, the fire demon's rocks, the flies' corpse search and the
// fog spawner's patches.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/sounddefs.h"
#include "support/tempfile.h"

#include "a_sorvumonsters.h"
#include "actor.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "info.h"
#include "m_random.h"
#include "r_main.h"
#include "stringtable.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{


}

// A map holding one thing of every editor number of the third game's monster numbers: each
// spawns its class.
TEST(SorvuEditorNumbers, EveryMonsterNumberSpawnsItsClass)
{
	const std::string decorate = "actor NumbersPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
	GameLevel game(ResourcesPath(), decorate, "NumbersPlayer");
	ASSERT_TRUE(game.ok) << game.error;

	ResetMapInfoState();
	ParseMapInfoText(game.dir, ReadResource("mapinfo/sorvu_monsternums.txt"), 2);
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
	EXPECT_EQ(numbers.size(), 20u);
	TolmEdMap[1] = FTolmEdEntry{ nullptr, short(SMT_Player1Start), 0, { 0, 0, 0, 0, 0 } };
	FSkillInfo skill;
	skill.Name = "normal";
	skill.SpawnFilter = 4;
	AllSkills.Push(skill);
	gameinfo.gametype = GAME_Sorvu;

	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 2048 }, { 2048, 2048 }, { 2048, 0 } }, MapSector{ 0, 256 });
	map.Thing(MapThing{ 0, 32, 32, 0, 0, 1, 7 });
	int slot = 0;
	for (const auto &entry : numbers)
	{
		int x = 160 + (slot % 7) * 256, y = 160 + (slot / 7) * 256;
		map.Thing(MapThing{ 0, x, y, 0, 0, entry.first, 7 });
		++slot;
	}
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;
	EXPECT_EQ(game.output.find("Unknown type"), std::string::npos) << game.output;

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
		int x = 160 + (slot % 7) * 256, y = 160 + (slot / 7) * 256;
		auto found = placed.find({ x, y });
		++slot;
		if (found == placed.end())
		{
			ADD_FAILURE() << "nothing at the place of number " << entry.first;
			continue;
		}
		EXPECT_EQ(found->second, entry.second) << "number " << entry.first;
	}
	gameinfo.gametype = GAME_Tolm;
	ResetMapInfoState();
}

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor DummyCorpse { +CORPSE radius 20 height 16 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor StillDragon : Dragon { speed 0 }\n";

class SorvuMonsters : public DamageRoomTest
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
	AActor *Pair(const char *monster, int dist, const char *dummy = "Dummy")
	{
		AActor *m = Make(monster, 200, 256);
		AActor *t = Make(dummy, 200 + dist, 256);
		m->target = t;
		return m;
	}
};

}

// A spawner without spread fires every bat along its angle; without a frequency, on every call.
// A bat lives args[3] * 8 in steps of 2 and dies on the first step its life is below 0.
TEST_F(SorvuMonsters, BatsFlyTheirSpawnersAngleAndDie)
{
	AActor *spawner = Make("BatSpawner", 200, 256, 40);
	spawner->angle = ANGLE_90;
	spawner->args[0] = 0;
	spawner->args[1] = 0;
	spawner->args[3] = 1;
	spawner->args[4] = 0;
	Run(spawner, "A_BatSpawnInit");
	for (int i = 0; i < 3; i++)
	{
		Run(spawner, "A_BatSpawn");
	}
	EXPECT_EQ(Count("Bat"), 3) << "a bat on every call";
	AActor *bat = First("Bat");
	ASSERT_NE(bat, nullptr);
	EXPECT_EQ(bat->angle, angle_t(ANGLE_90));
	EXPECT_EQ(bat->special2, 8);
	EXPECT_EQ(bat->target, spawner);
	EXPECT_LT(bat->args[0], 64);

	// With a frequency of 2, a bat on every third call.
	DThinker::DestroyAllThinkers();
	spawner = Make("BatSpawner", 200, 256, 40);
	spawner->args[0] = 2;
	spawner->args[1] = 64;
	Run(spawner, "A_BatSpawnInit");
	for (int i = 0; i < 6; i++)
	{
		Run(spawner, "A_BatSpawn");
	}
	EXPECT_EQ(Count("Bat"), 2);

	// The bat's life before each step: 8, 6, 4, 2, 0, then -2 dies.
	bat = First("Bat");
	bat->special2 = 8;
	bat->args[4] = 10;
	FState *death = bat->FindState(NAME_Death);
	int steps = 0;
	while (bat->state != death && steps < 20)
	{
		angle_t facing = bat->angle;
		Run(bat, "A_BatMove");
		EXPECT_EQ(bat->angle, facing) << "the facing stays";
		EXPECT_EQ(bat->z, spawner->z + 16 * finesine[((bat->args[0] - 3) & 63) << 7]);
		steps++;
	}
	EXPECT_EQ(steps, 6);
}

// The bishop's blow: 4..32 in steps of 4 in melee; from afar a volley of 5..8 missiles that
// carry the target as tracer; losing the target ends the volley.
TEST_F(SorvuMonsters, BishopBlowsAndVolleys)
{
	AActor *b = Pair("Bishop", 40);
	AActor *t = b->target;
	int least = 1000, most = 0;
	for (int i = 0; i < 200; i++)
	{
		int before = t->health;
		Run(b, "A_BishopAttack");
		int done = before - t->health;
		EXPECT_EQ(done % 4, 0);
		least = std::min(least, done);
		most = std::max(most, done);
	}
	EXPECT_EQ(least, 4);
	EXPECT_EQ(most, 32);
	DThinker::DestroyAllThinkers();

	std::map<int, int> volleys;
	for (int i = 0; i < 100; i++)
	{
		b = Pair("Bishop", 400);
		Run(b, "A_BishopAttack");
		volleys[b->special1]++;
		b->target->Destroy();
		b->Destroy();
	}
	EXPECT_EQ(volleys.size(), 4u);
	EXPECT_EQ(volleys.begin()->first, 5);
	EXPECT_EQ(volleys.rbegin()->first, 8);

	b = Pair("Bishop", 400);
	b->special1 = 2;
	Run(b, "A_BishopAttack2");
	Run(b, "A_BishopAttack2");
	EXPECT_EQ(Count("BishopFX"), 2);
	EXPECT_EQ(First("BishopFX")->tracer, b->target);
	Run(b, "A_BishopAttack2");
	EXPECT_EQ(Count("BishopFX"), 2) << "the volley is spent";
	EXPECT_EQ(b->special1, 0);

	b->special1 = 3;
	b->target = nullptr;
	Run(b, "A_BishopAttack2");
	EXPECT_EQ(b->special1, 0);
	EXPECT_EQ(Count("BishopFX"), 2);
}

// The blur ends when its count runs out: to the chase on a draw above 96, else to the volley
// (the chase without a target then goes idle).
TEST_F(SorvuMonsters, BishopBlurEnds)
{
	int missile = 0;
	for (int i = 0; i < 200; i++)
	{
		AActor *b = Make("Bishop", 200, 256);
		b->special1 = 1;
		b->velx = FRACUNIT;
		Run(b, "A_BishopSpawnBlur");
		EXPECT_EQ(b->velx, 0);
		if (b->state == b->MissileState) missile++;
		b->Destroy();
	}
	EXPECT_NEAR(missile / 200.0, 97 / 256.0, 0.1);
	EXPECT_EQ(Count("BishopBlur"), 200);

	AActor *b = Make("Bishop", 200, 256);
	Run(b, "A_BishopDoBlur");
	EXPECT_GE(b->special1, 3);
	EXPECT_LE(b->special1, 6);
	EXPECT_TRUE(b->velx != 0 || b->vely != 0) << "thrust to a side or ahead";
}

// The dragon bites within 22.5 degrees in melee range, fires within 20 degrees out of it, and
// does neither beyond.
TEST_F(SorvuMonsters, DragonBitesAndFires)
{
	struct Case { int dist; angle_t off; bool bite, fire; };
	const Case cases[] = {
		{ 60, 0, true, false },
		{ 60, 21 * ANGLE_1, true, false },
		{ 400, 19 * ANGLE_1, false, true },
		{ 400, 0, false, true },
		{ 400, 21 * ANGLE_1, false, false },
		{ 60, 23 * ANGLE_1, false, false },
	};
	for (const Case &c : cases)
	{
		AActor *d = Pair("StillDragon", c.dist);
		AActor *t = d->target;
		d->angle = c.off;
		d->SetState(d->SeeState + 3, true);
		int before = t->health;
		Run(d, "A_DragonFlight");
		EXPECT_EQ(t->health < before, c.bite) << c.dist << " " << c.off / ANGLE_1;
		EXPECT_EQ(d->state == d->MissileState, c.fire) << c.dist << " " << c.off / ANGLE_1;
		DThinker::DestroyAllThinkers();
	}
}

// The dragon takes the first other actor of its tid as its waypoint and leaves the tid hash;
// a waypoint without next tids is kept; a speed of 0 does not divide by zero.
TEST_F(SorvuMonsters, DragonWaypoints)
{
	AActor *d = Make("StillDragon", 100, 256);
	d->tid = 5;
	d->AddToHash();
	AActor *spot = Make("MapSpot", 101, 256);
	spot->tid = 5;
	spot->AddToHash();
	Run(d, "A_DragonInitFlight");
	EXPECT_EQ(d->tracer, spot);
	FActorIterator it(5);
	EXPECT_EQ(it.Next(), spot);
	EXPECT_EQ(it.Next(), nullptr) << "the dragon left the hash";
	for (int i = 0; i < 10; i++)
	{
		Run(d, "A_DragonFlight");
		EXPECT_EQ(d->tracer, spot);
	}

	// Two next waypoints and no target: each is chosen about half the time.
	AActor *a = Make("MapSpot", 300, 256);
	a->tid = 7;
	a->AddToHash();
	AActor *b = Make("MapSpot", 100, 400);
	b->tid = 8;
	b->AddToHash();
	spot->args[1] = 7;
	spot->args[3] = 8;
	int toA = 0;
	for (int i = 0; i < 200; i++)
	{
		d->tracer = spot;
		d->target = nullptr;
		Run(d, "A_DragonFlight");
		ASSERT_TRUE(d->tracer == a || d->tracer == b);
		if (d->tracer == a) toA++;
	}
	EXPECT_NEAR(toA / 200.0, 0.5, 0.12);

	// Without a waypoint a dragon that enters flight goes back to its spawn state.
	AActor *lone = Make("StillDragon", 400, 100);
	lone->tid = 99;
	lone->AddToHash();
	Run(lone, "A_DragonInitFlight");
	EXPECT_EQ(lone->tracer, nullptr);
	EXPECT_EQ(lone->state, lone->SpawnState);
}

// The fire demon sheds five rocks that belong to it, and clears its strafe and attack memory.
TEST_F(SorvuMonsters, FireDemonRocksAndSplotches)
{
	AActor *f = Make("FireDemon", 200, 256, 64);
	f->special2 = 3;
	f->flags |= MF_JUSTATTACKED;
	Run(f, "A_FiredRocks");
	int rocks = 0;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo == f) continue;
		EXPECT_EQ(strncmp(mo->GetClass()->TypeName.GetChars(), "FireDemonRock", 13), 0);
		EXPECT_EQ(mo->target, f);
		EXPECT_EQ(mo->special1, 2);
		EXPECT_GE(mo->velz, 0);
		rocks++;
	}
	EXPECT_EQ(rocks, 5);
	EXPECT_EQ(f->special2, 0);
	EXPECT_FALSE(f->flags & MF_JUSTATTACKED);

	Run(f, "A_FiredSplotch");
	EXPECT_EQ(Count("FireDemonSplotch1"), 1);
	EXPECT_EQ(Count("FireDemonSplotch2"), 1);
	EXPECT_GE(First("FireDemonSplotch1")->velz, 3 * FRACUNIT);

	AActor *rock = First("FireDemonRock1");
	if (rock == nullptr) rock = Make("FireDemonRock1", 100, 100, 0);
	Run(rock, "A_SmBounce");
	EXPECT_EQ(rock->z, rock->floorz + FRACUNIT);
	EXPECT_GE(rock->velz, 2 * FRACUNIT);
	EXPECT_LE(rock->velx, 2 * FRACUNIT);
}

// A fly finds a visible corpse in its sector and buzzes around it; without one it stays.
TEST_F(SorvuMonsters, FliesFindCorpses)
{
	AActor *fly = Make("LittleFly", 200, 256, 8);
	Run(fly, "A_FlySearch");
	EXPECT_EQ(fly->target, nullptr);
	AActor *corpse = Make("DummyCorpse", 260, 256);
	Run(fly, "A_FlySearch");
	EXPECT_EQ(fly->target, corpse);
	EXPECT_EQ(fly->state, fly->FindState("Buzz"));

	// Buzzing: towards the corpse; a corpse that stops being one sends the fly idle.
	Run(fly, "A_FlyBuzz");
	corpse->flags &= ~MF_CORPSE;
	Run(fly, "A_FlyBuzz");
	EXPECT_EQ(fly->state, fly->SpawnState);
}

// A fog spawner makes a patch of one of its three sizes; a patch with no life left dies on its
// first move without running the death state's action.
TEST_F(SorvuMonsters, FogPatches)
{
	AActor *spawner = Make("FogSpawner", 200, 256, 20);
	spawner->args[0] = 0;
	spawner->args[1] = 0;
	spawner->args[2] = 3;
	spawner->args[3] = 0;
	Run(spawner, "A_FogSpawn");
	EXPECT_EQ(spawner->args[0], 1) << "a speed of at least 1";
	AActor *patch = nullptr;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo != spawner) patch = mo;
	}
	ASSERT_NE(patch, nullptr);
	EXPECT_TRUE(patch->GetClass() == Class("FogPatchSmall") || patch->GetClass() == Class("FogPatchMedium") ||
		patch->GetClass() == Class("FogPatchLarge"));
	EXPECT_EQ(patch->args[0], 1);
	EXPECT_EQ(patch->args[4], 1);
	EXPECT_EQ(patch->target, spawner);
	EXPECT_EQ(patch->angle, spawner->angle);
	Run(patch, "A_FogMove");
	EXPECT_EQ(patch->state, patch->FindState(NAME_Death));

	// The next patch waits args[2] calls.
	for (int i = 0; i < 3; i++)
	{
		Run(spawner, "A_FogSpawn");
	}
	int patches = 0;
	TThinkerIterator<AActor> it2;
	while ((mo = it2.Next()) != nullptr)
	{
		if (mo != spawner) patches++;
	}
	EXPECT_EQ(patches, 1);
	Run(spawner, "A_FogSpawn");
	patches = 0;
	TThinkerIterator<AActor> it3;
	while ((mo = it3.Next()) != nullptr)
	{
		if (mo != spawner) patches++;
	}
	EXPECT_EQ(patches, 2);
}

// The game's monster sound names: every name the actions and the definitions play is defined by
// the game's own monster sound lump.
TEST(SorvuSoundNames, EveryMonsterSoundIsDefined)
{
	TempDir dir;
	SoundDefsResult r = LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "SNDINFO",
		ReadResource("filter/game-Sorvu/sndinfo.monsters") } });
	ASSERT_EQ(r.error, "");
	EXPECT_EQ(r.printed.find("rror"), std::string::npos) << r.printed;
	const char *const names[] = { "BatScream", "BishopBlur", "BishopSight", "BishopAttack", "DragonWingflap",
		"DragonAttack", "FireDemonAttack", "FlyBuzz", "CentaurLeaderAttack", "IceGuyAttack", "KoraxAttack",
		"KoraxCommand", "KoraxActive", "KoraxStep", "SpiritActive", "SpiritDie", "SerpentMeleeHit", "SerpentActive",
		"SerpentBirth", "WraithMissileFire", "WraithAttack", "DemonMissileFire", "SorcererSpellCast",
		"SorcererBallWoosh", "SorcererBallPop", "SorcererBigBallExplode", "SorcererHeadScream", "SorcererBishopSpawn",
		"minotaur/sight", "minotaur/melee", "minotaur/attack1", "minotaur/attack2", "minotaur/attack3",
		"minotaur/fx2hit", "minotaur/fx3hit" };
	for (const char *name : names)
	{
		EXPECT_NE(S_FindSound(name), 0) << name;
	}
	UnloadSoundDefs();
}

namespace
{

class SorvuFlies : public SorvuMonsters
{
protected:
	void SetUp() override
	{
		// Seven rooms in a row, each its own sector, all open to each other.
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(7, 1, 128)));
		level.time = level.maptime = 0;
	}
};

}

// The corpse search reaches four sectors beyond the fly's own and no further, however far the
// rooms go on.
TEST_F(SorvuFlies, SearchDepthIsBounded)
{
	for (int room = 1; room < 7; room++)
	{
		AActor *fly = Make("LittleFly", 64, 64, 8);
		AActor *corpse = Make("DummyCorpse", 128 * room + 64, 64);
		Run(fly, "A_FlySearch");
		if (room <= 4)
		{
			EXPECT_EQ(fly->target, corpse) << room;
		}
		else
		{
			EXPECT_EQ(fly->target, nullptr) << room;
		}
		DThinker::DestroyAllThinkers();
	}
}

// The number of tics to cover a distance is at least 1, also for a thing without speed.
TEST(SorvuSteps, DefinedForEverySpeed)
{
	struct Case { fixed_t dist, speed; int steps; };
	const Case cases[] = {
		{ 100 * FRACUNIT, 10 * FRACUNIT, 10 },
		{ 5 * FRACUNIT, 10 * FRACUNIT, 1 },
		{ 100 * FRACUNIT, 0, 1 },
		{ 100 * FRACUNIT, -FRACUNIT, 1 },
		{ 0x7FFFFFFF, 1, 0x7FFFFFFF },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(SorvuSteps(c.dist, c.speed), c.steps) << c.dist << " " << c.speed;
	}
}

// The centaur lowers its shield and strikes on a draw below 32, only in melee range.
TEST_F(SorvuMonsters, CentaurDefends)
{
	FString seeds;
	AActor *far = Pair("Centaur", 400);
	far->flags2 |= MF2_REFLECTIVE | MF2_INVULNERABLE;
	seeds = FRandom::StaticSeedsText();
	for (int i = 0; i < 50; i++)
	{
		Run(far, "A_CentaurDefend");
	}
	EXPECT_TRUE(far->flags2 & MF2_REFLECTIVE);
	EXPECT_STREQ(FRandom::StaticSeedsText().GetChars(), seeds.GetChars()) << "no draw out of reach";

	int strikes = 0;
	for (int i = 0; i < 256; i++)
	{
		AActor *c = Pair("Centaur", 40);
		c->flags2 |= MF2_REFLECTIVE | MF2_INVULNERABLE;
		Run(c, "A_CentaurDefend");
		if (!(c->flags2 & MF2_REFLECTIVE))
		{
			strikes++;
			EXPECT_FALSE(c->flags2 & MF2_INVULNERABLE);
		}
		c->target->Destroy();
		c->Destroy();
	}
	EXPECT_NEAR(strikes / 256.0, 32 / 256.0, 0.06);
	EXPECT_GT(strikes, 0);
}

// The obituaries and the artifact's texts that the definitions name are in the engine's texts.
TEST(SorvuTexts, EveryNamedTextExists)
{
	std::vector<ArchiveEntry> lumps = { { "LANGUAGE", ReadResource("language.sorvu_monsters") } };
	ASSERT_TRUE(LoadDefinitions({}, "", lumps).ok);
	GStrings.LoadStrings(false);
	for (const char *key : { "OB_MINOTAUR", "OB_MINOTAURHIT", "OB_BISHOP", "OB_CENTAUR", "OB_SLAUGHTAUR",
			"OB_SLAUGHTAURHIT", "OB_DRAGON", "OB_FIREDEMON", "OB_ICEGUY", "OB_KORAX", "OB_SERPENT", "OB_SERPENTHIT",
			"OB_WRAITH", "OB_WRAITHHIT", "OB_HERESIARCH", "OB_ETTIN", "TXT_ARTITELEPORT", "TAG_ARTITELEPORT" })
	{
		EXPECT_NE(GStrings[key], nullptr) << key;
	}
	// Every obituary of the game's monster definitions names one of them.
	for (const char *cls : { "Minotaur", "Bishop", "Centaur", "CentaurLeader", "Dragon", "FireDemon", "IceGuy",
			"Korax", "Serpent", "SerpentLeader", "Wraith", "Heresiarch", "Ettin" })
	{
		const char *obit = Class(cls)->Meta.GetMetaString(AMETA_Obituary);
		const char *hit = Class(cls)->Meta.GetMetaString(AMETA_HitObituary);
		for (const char *text : { obit, hit })
		{
			if (text != nullptr && text[0] == '$')
			{
				EXPECT_NE(GStrings[text + 1], nullptr) << cls << " " << text;
			}
		}
	}
}
