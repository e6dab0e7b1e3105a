// The base actor's generic death states: the ice statue any monster becomes when it has no ice
// death of its own, and the gibs a crushed corpse turns into.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_interaction.h"
#include "p_tick.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

// Checks the death states a monster inherits from the base actor class. The fixture defines a
// monster with only a plain death and builds a one-room level, whose thinkers are destroyed before
// the level itself. One test kills the monster with ice and runs the game until the statue breaks;
// the other only looks up the crush state.
class GenericDeaths : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor PlainMonster { +SHOOTABLE +SOLID +ISMONSTER +COUNTKILL health 20 radius 20 height 56 mass 100"
			" states {\n Spawn:\n  TROO A -1\n  stop\n Death:\n  TROO I 8\n  TROO J -1\n  stop\n }\n}\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512));
		ASSERT_TRUE(room->ok);
		gamestate = GS_LEVEL;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		for (AActor *mo; (mo = it.Next()) != nullptr;)
		{
			// Compares the exact class name, so actors of derived classes are not counted.
			n += mo->GetClass()->TypeName == FName(cls);
		}
		return n;
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(GenericDeaths, AMonsterKilledByIceFreezesAndShatters)
{
	AActor *mo = AActor::StaticSpawn(PClass::FindClass("PlainMonster"), 256 * FRACUNIT, 256 * FRACUNIT, 0, NO_REPLACE);
	ASSERT_NE(mo, nullptr);
	// Taken before the hit, since the frozen state must leave the sprite as it was.
	const int sprite = mo->sprite;
	P_DamageMobj(mo, nullptr, nullptr, 100, NAME_Ice);
	ASSERT_EQ(mo->health <= 0, true);
	EXPECT_EQ(mo->state, RUNTIME_CLASS(AActor)->ActorInfo->FindState(NAME_GenericFreezeDeath))
		<< "the base actor's frozen statue";
	EXPECT_EQ(mo->sprite, sprite) << "the statue keeps the body's look";
	EXPECT_NE(mo->flags & MF_ICECORPSE, 0u);
	// Runs for at most ten seconds of game time and stops after the first tic that leaves a chunk
	// in the level, so the 24 pieces expected below must all come from that tic.
	for (int tic = 0; tic < 10 * TICRATE && Count("IceChunk") == 0; tic++)
	{
		P_Ticker();
	}
	EXPECT_GE(Count("IceChunk"), 24) << "it breaks into pieces once it stands still";
}

TEST_F(GenericDeaths, ACrushedCorpseBecomesGibs)
{
	FState *gibs = RUNTIME_CLASS(AActor)->ActorInfo->FindState(NAME_GenericCrush);
	ASSERT_NE(gibs, nullptr);
	EXPECT_STREQ(sprites[gibs->Sprite].name, "POL5");
	// A length of -1 never runs out, so the gibs stay.
	EXPECT_EQ(gibs->Tics, -1);
	AActor *mo = AActor::StaticSpawn(PClass::FindClass("PlainMonster"), 256 * FRACUNIT, 256 * FRACUNIT, 0, NO_REPLACE);
	ASSERT_NE(mo, nullptr);
	EXPECT_EQ(mo->FindState(NAME_GenericCrush), gibs) << "every class inherits it";
}

}
