// Actor spawning: heights, the class defaults that spawning changes, the level totals, the hooks
// run for map things and the activation of dormant monsters.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include <memory>

#include "actor.h"
#include "m_random.h"
#include "mapdata.h"
#include "engineerrors.h"
#include "dthinker.h"
#include "g_level.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

// Destroys itself as soon as it comes into the world.
class ASpawnTestVanisher : public AActor
{
	DECLARE_CLASS(ASpawnTestVanisher, AActor)
public:
	// Runs while Spawn is still at work, so the actor is gone before its caller gets a pointer to
	// it.
	void BeginPlay() override
	{
		Destroy();
	}
};
IMPLEMENT_CLASS(ASpawnTestVanisher)

class ActorSpawning : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The second argument declares the C++ class above as a native actor, under its name
		// without the leading A; Vanisher inherits from it and so gets its BeginPlay.
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Floater { height 16  radius 8 }\n"
			"actor Weightless { gravity 0 }\n"
			"actor Mon { +ISMONSTER +COUNTKILL health 20 height 56 radius 20\n"
			" states {\n Spawn:\n  TROO A 10\n  loop\n Inactive:\n  TROO B -1\n  stop\n Death:\n  TROO C -1\n  stop\n }\n}\n"
			"actor SyncMon : Mon { +SYNCHRONIZED }\n"
			"actor Shiny { +COUNTITEM }\n"
			"actor Vanisher : SpawnTestVanisher { +COUNTKILL }\n"
			"actor Quick : Mon { speed 8  fastspeed 20 }\n" },
			"actor SpawnTestVanisher native {}\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		// Resets the random generators, so the heights and tics drawn in a test don't depend on
		// the tests run before it.
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
		// Zeroed once the room is loaded, because the tests compare these totals with absolute
		// numbers.
		level.total_monsters = level.total_items = level.total_secrets = 0;
	}
	void TearDown() override
	{
		// Actors go first: they are linked into the sectors of the room, which must still exist
		// while they are destroyed.
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(ActorSpawning, SpawnHeights)
{
	// The floating height needs more than 48 units of room between floor and ceiling minus height.
	AActor *onfloor = Spawn("Floater", 128 * FRACUNIT, 128 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	ASSERT_NE(onfloor, nullptr);
	EXPECT_EQ(onfloor->z, 0);
	AActor *hanging = Spawn("Floater", 128 * FRACUNIT, 128 * FRACUNIT, SPAWNZ_CEILING, NO_REPLACE);
	EXPECT_EQ(hanging->z, (128 - 16) * FRACUNIT);
	AActor *absolute = Spawn("Floater", 128 * FRACUNIT, 128 * FRACUNIT, 30 * FRACUNIT, NO_REPLACE);
	EXPECT_EQ(absolute->z, 30 * FRACUNIT);
	EXPECT_EQ(absolute->OriginPos[2], 30 * FRACUNIT);

	// The plane is where -z + 64 = 0, so the ceiling is at 64. 64 - 16 leaves exactly 48, which is
	// not more than 48, so the actor ends on the floor.
	sectors[0].ceilingplane.set(0, 0, -FRACUNIT, 64 * FRACUNIT);	// 48 units of room for height 16
	AActor *tight = Spawn("Floater", 128 * FRACUNIT, 128 * FRACUNIT, SPAWNZ_FLOATRANDOM, NO_REPLACE);
	EXPECT_EQ(tight->z, 0);
	sectors[0].ceilingplane.set(0, 0, -FRACUNIT, 65 * FRACUNIT);	// 49 units: floor + 40 + 9 x r / 256
	// A random byte r of 0 gives 40 and 255 gives about 48.96, hence the closed lower and open
	// upper bound.
	for (int i = 0; i < 20; i++)
	{
		AActor *loose = Spawn("Floater", 128 * FRACUNIT, 128 * FRACUNIT, SPAWNZ_FLOATRANDOM, NO_REPLACE);
		EXPECT_GE(loose->z, 40 * FRACUNIT);
		EXPECT_LT(loose->z, 49 * FRACUNIT);
	}
}

TEST_F(ActorSpawning, DefaultsSpawningChanges)
{
	AActor *w = Spawn("Weightless", 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	EXPECT_TRUE(w->flags & MF_NOGRAVITY);
	EXPECT_EQ(w->Sector, &sectors[0]);
	// Checked before anything else is spawned in this room: thinglist is the head of the sector's
	// list, and w is sure to be it only while alone there.
	EXPECT_EQ(sectors[0].thinglist, w);

	AActor *m = Spawn("Mon", 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	EXPECT_EQ(m->health, 20);
	EXPECT_EQ(m->state, m->SpawnState);
	EXPECT_EQ(m->tics, 10);
	EXPECT_EQ(m->sprite, m->SpawnState->Sprite);
	EXPECT_LT(m->LookCursorPlayer, 8);
	EXPECT_EQ(level.total_monsters, 1);

	Spawn("Shiny", 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	EXPECT_EQ(level.total_items, 1);
}

TEST_F(ActorSpawning, ActorDestroyedInBeginPlayIsNotCounted)
{
	// COUNTKILL matters here: had the actor lived, it would have raised the monster total. The
	// empty thinglist shows that it was unlinked from its sector too.
	AActor *v = Spawn("Vanisher", 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	EXPECT_EQ(v, nullptr);
	EXPECT_EQ(level.total_monsters, 0);
	EXPECT_EQ(sectors[0].thinglist, nullptr);
}

TEST_F(ActorSpawning, UnknownClassNamesStopTheGame)
{
	try
	{
		Spawn("NoSuchThingAnywhere", 0, 0, 0, NO_REPLACE);
		FAIL() << "no error";
	}
	catch (const CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Attempt to spawn actor of unknown type 'NoSuchThingAnywhere'\n");
	}
}

TEST_F(ActorSpawning, MapThingsStartOutOfStepUnlessSynchronized)
{
	// A single draw may happen to be the full 10 tics, so one differing result among the 32 is
	// enough.
	bool varied = false;
	for (int i = 0; i < 32; i++)
	{
		AActor *m = AActor::StaticSpawn(Class("Mon"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE, true);
		m->LevelSpawned();
		EXPECT_GE(m->tics, 1);
		EXPECT_LE(m->tics, 10);
		varied |= m->tics != 10;
		// SyncMon inherits Mon's 10-tic Spawn state, so the flag alone accounts for the fixed
		// result.
		AActor *s = AActor::StaticSpawn(Class("SyncMon"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE, true);
		s->LevelSpawned();
		EXPECT_EQ(s->tics, 10);
	}
	EXPECT_TRUE(varied);
}

TEST_F(ActorSpawning, SpawnFlagsOfMapThings)
{
	struct Case { DWORD spawnflags; int kills; int secrets; bool friendly; bool shadow; };
	const Case cases[] = {
		{ 0, 1, 0, false, false },
		{ MTF_FRIENDLY, 0, 0, true, false },
		{ MTF_SECRET, 1, 1, false, false },
		{ MTF_SHADOW | MTF_ALTSHADOW, 1, 0, false, true },
	};
	for (const Case &c : cases)
	{
		// Monsters of earlier rows stay in the room, so the totals start again from zero for each
		// row.
		level.total_monsters = level.total_secrets = 0;
		AActor *m = AActor::StaticSpawn(Class("Mon"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE, true);
		// Must be set between spawning and LevelSpawned, which applies the flags.
		m->SpawnFlags = c.spawnflags;
		m->LevelSpawned();
		EXPECT_EQ(level.total_monsters, c.kills) << c.spawnflags;
		EXPECT_EQ(level.total_secrets, c.secrets) << c.spawnflags;
		EXPECT_EQ(!!(m->flags & MF_FRIENDLY), c.friendly) << c.spawnflags;
		EXPECT_EQ(!!(m->flags & MF_SHADOW), c.shadow) << c.spawnflags;
		if (c.shadow)
		{
			EXPECT_EQ(m->alpha, FRACUNIT / 4);
		}
		// Counted once, even when the flag comes twice.
		m->HandleSpawnFlags();
		EXPECT_EQ(level.total_secrets, c.secrets) << c.spawnflags;
	}
}

TEST_F(ActorSpawning, DormantMonsters)
{
	AActor *m = Spawn("Mon", 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	m->Deactivate(nullptr);
	EXPECT_TRUE(m->flags2 & MF2_DORMANT);
	EXPECT_EQ(m->state, m->FindState(NAME_Inactive));
	// Inactive has -1 tics and would last for ever, so waking has to cut the wait to 1 for the
	// monster to leave that state.
	m->Activate(nullptr);
	EXPECT_FALSE(m->flags2 & MF2_DORMANT);
	EXPECT_EQ(m->tics, 1);	// no Active state: the next tic moves on

	// Dead monsters and things that are not monsters stay as they are.
	m->health = 0;
	// The flag was cleared by Activate above, so finding it still clear means the call left the
	// dead monster alone.
	m->Deactivate(nullptr);
	EXPECT_FALSE(m->flags2 & MF2_DORMANT);
	AActor *f = Spawn("Floater", 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	f->Deactivate(nullptr);
	EXPECT_FALSE(f->flags2 & MF2_DORMANT);

	// BeginPlay of a dormant monster ends dormant and inactive.
	AActor *d = AActor::StaticSpawn(Class("Mon"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE, true);
	// Set by hand, without Deactivate, so the Inactive state found below can only come from
	// BeginPlay.
	d->flags2 |= MF2_DORMANT;
	d->BeginPlay();
	EXPECT_TRUE(d->flags2 & MF2_DORMANT);
	EXPECT_EQ(d->state, d->FindState(NAME_Inactive));
}

TEST_F(ActorSpawning, NormalSkillKeepsTheNormalSpeed)
{
	AActor *q = Spawn("Quick", 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	// Quick also has a fastspeed of 20, which must not replace its plain speed here.
	EXPECT_EQ(q->Speed, 8 * FRACUNIT);
}
