// The third game's reacting decorations: pots breaking into bits that stay inside their class's
// states (a short add-on bit too), what a pot or suit of armour leaves with monsters on and off, a
// falling pot, shards waiting while watched, corpses dripping and bursting, leaves, mushrooms
// and the bell ringing again, from fixed streams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_sorvudecorations.h"
#include "a_sorvumisc.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_sight.h"
#include "p_things.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD +ISMONSTER health 1000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Trinket { radius 8 height 8 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	// An add-on's shard with one state and a chunk with two: the offsets must not leave them.
	"actor ShortBit replaces PotteryBit { +MISSILE states {\n Spawn:\n  PBIT A -1\n  stop\n }\n}\n"
	"actor ShortChunk replaces ZArmorChunk { states {\n Spawn:\n  ZSUI BC -1\n  stop\n }\n}\n";

class SorvuDecorations : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 1024)));
		level.time = level.maptime = 0;
		SpawnableThings[9001] = Class("Dummy");
		SpawnableThings[9002] = Class("Trinket");
	}
	void TearDown() override
	{
		SpawnableThings.Remove(9001);
		SpawnableThings.Remove(9002);
		level.flags2 &= ~LEVEL2_NOMONSTERS;
		dmflags = 0;
		for (int i = 1; i < MAXPLAYERS; ++i)
		{
			playeringame[i] = false;
		}
		DamageRoomTest::TearDown();
	}
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, -1, nullptr);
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
	static bool InBlock(AActor *mo)
	{
		const FActorInfo *info = mo->GetClass()->ActorInfo;
		for (const PClass *cls = mo->GetClass(); cls != nullptr && cls->ActorInfo != nullptr; cls = cls->ParentClass)
		{
			if (cls->ActorInfo->OwnsState(mo->state)) return true;
		}
		return info->OwnsState(mo->state);
	}
};

}

// The checked step: inside the block it is the plain offset; past either end of the block it is
// null, never another class's state.
TEST_F(SorvuDecorations, CheckedStateOffset)
{
	AActor *bit = Make("PotteryBit", 100, 100);
	FActorInfo *info = bit->GetClass()->ActorInfo;
	FState *first = info->ClassStates;
	EXPECT_EQ(CheckedStateOffset(bit, first, 0), first);
	EXPECT_EQ(CheckedStateOffset(bit, first, info->ClassStateCount - 1), first + info->ClassStateCount - 1);
	EXPECT_EQ(CheckedStateOffset(bit, first, info->ClassStateCount), nullptr);
	EXPECT_EQ(CheckedStateOffset(bit, first, -1), nullptr);
	EXPECT_EQ(CheckedStateOffset(bit, nullptr, 1), nullptr);
	// A state owned by no class.
	FState loose = {};
	EXPECT_EQ(CheckedStateOffset(bit, &loose, 0), nullptr);
}

// A pot bursts into 3 to 6 bits, each in one of its first five states and thrown up and out;
// what it leaves: the item always, the monster only while monsters are allowed.
TEST_F(SorvuDecorations, PotteryExplodesAndLeaves)
{
	static const struct
	{
		int spawnnum;
		bool nomonsters;
		int dmflag;
		const char *left;
		bool expected;
	} cases[] = {
		{ 9001, false, 0, "Dummy", true },
		{ 9001, true, 0, "Dummy", false },
		{ 9001, false, DF_NO_MONSTERS, "Dummy", false },
		{ 9002, true, DF_NO_MONSTERS, "Trinket", true },
		{ 0, false, 0, "Trinket", false },
	};
	int x = 100;
	for (const auto &c : cases)
	{
		DThinker::DestroyAllThinkers();
		level.flags2 = c.nomonsters ? (level.flags2 | LEVEL2_NOMONSTERS) : (level.flags2 & ~LEVEL2_NOMONSTERS);
		dmflags = c.dmflag;
		AActor *pot = Make("Pottery1", x, 200);
		pot->args[0] = c.spawnnum;
		Run(pot, "A_PotteryExplode");
		EXPECT_EQ(All(c.left).size(), c.expected ? 1u : 0u) << c.spawnnum << " " << c.nomonsters;
		std::vector<AActor *> bits = All("ShortBit");
		EXPECT_GE(bits.size(), 3u);
		EXPECT_LE(bits.size(), 6u);
		for (AActor *bit : bits)
		{
			// The short add-on shard keeps its one state whatever offset was drawn.
			EXPECT_EQ(bit->state, bit->SpawnState);
			EXPECT_GE(bit->velz, 5 * 0xC000);
			EXPECT_LE(bit->velz, 12 * 0xC000);
		}
	}
}

// The engine's own shards take one of their five first states; on landing they pick one of five
// waiting pairs and wait 256 to 766 tics.
TEST_F(SorvuDecorations, PotteryBitsChooseTheirPiece)
{
	for (int i = 0; i < 20; ++i)
	{
		AActor *bit = AActor::StaticSpawn(Class("PotteryBit"), 200 * FRACUNIT, 200 * FRACUNIT, 0, NO_REPLACE);
		FState *death = bit->FindState(NAME_Death);
		ASSERT_NE(death, nullptr);
		// Its landing state, without running it (the action is run here).
		bit->state = death;
		Run(bit, "A_PotteryChooseBit");
		int index = int(bit->state - (death + 1));
		EXPECT_GE(index, 0);
		EXPECT_LE(index, 8);
		EXPECT_EQ(index % 2, 0);
		EXPECT_GE(bit->tics, 256);
		EXPECT_LE(bit->tics, 256 + 510);
	}
}

// A falling pot breaks when it lands; one standing on the floor stays whole.
TEST_F(SorvuDecorations, FallingPotBreaks)
{
	float gravity = level.gravity;
	level.gravity = 800;
	AActor *pot = Make("Pottery2", 300, 300, 64);
	AActor *standing = Make("Pottery3", 500, 300, 0);
	ASSERT_GT(pot->health, 0);
	for (int i = 0; i < 70 && pot->health > 0; ++i)
	{
		pot->Tick();
		standing->Tick();
	}
	level.gravity = gravity;
	EXPECT_LE(pot->health, 0);
	EXPECT_GT(standing->health, 0);
}

// A shard waits a step longer while a player looks at it (within 45 degrees), not otherwise.
TEST_F(SorvuDecorations, PotteryCheckWaitsWhileWatched)
{
	AActor *bit = AActor::StaticSpawn(Class("PotteryBit"), 400 * FRACUNIT, 300 * FRACUNIT, 0, NO_REPLACE);
	// The first waiting pair: 140 tics, then the check.
	FState *wait = bit->FindState(NAME_Death) + 1;
	FState *check = wait + 1;
	bit->state = check;
	Run(bit, "A_PotteryCheck");
	EXPECT_EQ(bit->state, check);

	AActor *hero = PutPlayerBody(0, "Hero", 200, 300);
	playeringame[0] = true;
	ASSERT_TRUE(P_CheckSight(bit, hero));
	hero->angle = ANGLE_180;	// looking away
	Run(bit, "A_PotteryCheck");
	EXPECT_EQ(bit->state, check);
	hero->angle = ANGLE_45 + ANGLE_1;	// just too far aside
	Run(bit, "A_PotteryCheck");
	EXPECT_EQ(bit->state, check);
	hero->angle = angle_t(0) - ANGLE_45;	// at the edge of its look
	Run(bit, "A_PotteryCheck");
	EXPECT_EQ(bit->state, wait);
	EXPECT_EQ(bit->tics, 140);
}

// A sitting corpse bursts into 3 to 6 bits and a head and goes; the lynched one leaves a pool.
TEST_F(SorvuDecorations, CorpsesBurstAndBleed)
{
	AActor *corpse = Make("ZCorpseSitting", 300, 300);
	Run(corpse, "A_CorpseExplode");
	EXPECT_TRUE(corpse->ObjectFlags & OF_EuthanizeMe);
	std::vector<AActor *> bits = All("CorpseBit");
	EXPECT_GE(bits.size(), 4u);
	EXPECT_LE(bits.size(), 7u);
	int heads = 0;
	for (AActor *bit : bits)
	{
		heads += bit->state == bit->SpawnState + 3;
	}
	EXPECT_GE(heads, 1);

	AActor *lynched = Make("ZCorpseLynchedNoHeart", 500, 300);
	lynched->PostBeginPlay();
	EXPECT_EQ(All("BloodPool").size(), 1u);
	int drips = 0;
	for (int i = 0; i < 64; ++i)
	{
		Run(lynched, "A_CorpseBloodDrip");
	}
	drips = int(All("CorpseBloodDrip").size());
	EXPECT_GT(drips, 16);
	EXPECT_LT(drips, 48);
}

// Leaves: the spawner makes one to four; a leaf goes on its 20th check.
TEST_F(SorvuDecorations, LeavesDriftAndGo)
{
	AActor *spawner = Make("ZLeafSpawner", 300, 300, 32);
	Run(spawner, "A_LeafSpawn");
	size_t leaves = All("Leaf1").size() + All("Leaf2").size();
	EXPECT_GE(leaves, 1u);
	EXPECT_LE(leaves, 4u);

	AActor *leaf = Make("Leaf1", 500, 300, 16);
	leaf->SetState(leaf->FindState(NAME_Death), true);
	for (int i = 1; i < 20; ++i)
	{
		Run(leaf, "A_LeafCheck");
		ASSERT_FALSE(leaf->ObjectFlags & OF_EuthanizeMe) << i;
		EXPECT_EQ(leaf->special1, i);
	}
	Run(leaf, "A_LeafCheck");
	EXPECT_TRUE(leaf->ObjectFlags & OF_EuthanizeMe);
}

// A mushroom waits 128 to 638 tics between shakes.
TEST_F(SorvuDecorations, PoisonShroomWaits)
{
	AActor *shroom = Make("ZPoisonShroom", 300, 300);
	for (int i = 0; i < 16; ++i)
	{
		Run(shroom, "A_PoisonShroom");
		EXPECT_GE(shroom->tics, 128);
		EXPECT_LE(shroom->tics, 128 + 510);
	}
}

// A suit of armour bursts into ten chunks (each in its own piece when the chunk class has ten, in
// its last one otherwise), leaves its item and goes.
TEST_F(SorvuDecorations, SuitOfArmorBursts)
{
	AActor *suit = Make("ZSuitOfArmor", 300, 300);
	suit->args[0] = 9002;
	Run(suit, "A_SoAExplode");
	EXPECT_TRUE(suit->ObjectFlags & OF_EuthanizeMe);
	std::vector<AActor *> chunks = All("ShortChunk");
	ASSERT_EQ(chunks.size(), 10u);
	for (size_t i = 0; i < chunks.size(); ++i)
	{
		EXPECT_TRUE(InBlock(chunks[i])) << i;
		EXPECT_GE(chunks[i]->velz, 5 * FRACUNIT);
	}
	EXPECT_EQ(All("Trinket").size(), 1u);
}

// The bell rings when used while whole, and after its reset it can ring again.
TEST_F(SorvuDecorations, BellRingsAgain)
{
	AZBell *bell = static_cast<AZBell *>(Make("ZBell", 300, 300, 0));
	AActor *user = Make("Dummy", 400, 300);
	bell->Activate(user);
	EXPECT_LE(bell->health, 0);
	fixed_t height = bell->height;
	Run(bell, "A_BellReset1");
	EXPECT_EQ(bell->height, height * 4);
	EXPECT_TRUE(bell->flags & MF_NOGRAVITY);
	Run(bell, "A_BellReset2");
	EXPECT_EQ(bell->health, 5);
	EXPECT_TRUE(bell->flags & MF_SHOOTABLE);
	EXPECT_FALSE(bell->flags & MF_CORPSE);
	EXPECT_FALSE(bell->flags6 & MF6_KILLED);
	bell->Activate(user);
	EXPECT_LE(bell->health, 0);
	// Used while already broken, it does nothing.
	int health = bell->health;
	bell->Activate(user);
	EXPECT_EQ(bell->health, health);
}
