// The actor record: the thing-id hash and its iterators, state changes, the inventory chain and the
// small position operations.

#include <gtest/gtest.h>

#include "support/definitions.h"

#include "actor.h"
#include "g_shared/a_pickups.h"
#include "tables.h"
#include "thingdef/thingdef.h"

using namespace testsupport;

// Spawns actors from a few small definitions, calls the actor methods on them directly and reads
// back the fields those calls change. The fixture loads the definitions before each test, and Make
// puts each new actor into the thing-id hash and a list, from which TearDown destroys what is
// left. The state test counts its actions in one shared static, so it zeroes that count before
// each SetState it measures.
static int ActionCalls;
DEFINE_ACTION_FUNCTION(AActor, A_MobjTestCount)
{
	ActionCalls++;
}

class ActorRecord : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The order of the states matters, because tests reach them by offset: SpawnState is TROO
		// A with 0 tics, SpawnState + 1 is TROO B with 5, and SpawnState + 2 already belongs to
		// Death. The sprite name ---- keeps both sprite and frame, while #### keeps the sprite but
		// takes the frame letter.
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Mon : Holder {\n states {\n Spawn:\n  TROO A 0 A_MobjTestCount\n  TROO B 5 A_MobjTestCount\n  stop\n"
			" Death:\n  TROO C 0 A_MobjTestCount\n  stop\n"
			" Keep:\n  ---- A 3\n  stop\n Frame:\n  #### D 3\n  stop\n"
			" Quick:\n  TROO E 7 fast\n  stop\n }\n}\n"
			"actor Item : Inventory {}\nactor Clip : Ammo {\n  Inventory.Amount 5\n}\n" },
			"actor Holder {\n  action native A_MobjTestCount();\n}\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}
	void TearDown() override
	{
		for (AActor *a : made)
		{
			// Some tests destroy actors themselves, and destroying an owner takes its inventory
			// along, so the flag is read just before each actor's turn.
			if (!(a->ObjectFlags & OF_EuthanizeMe))
			{
				a->Destroy();
			}
		}
	}
	AActor *Make(const char *cls, int tid = 0)
	{
		AActor *a = Spawn(cls);
		// The id has to be in place first, since AddToHash picks the chain from it.
		a->tid = tid;
		a->AddToHash();
		made.push_back(a);
		return a;
	}
	std::vector<AActor *> made;
};

TEST_F(ActorRecord, IteratorsFollowTheirThingIdOnly)
{
	AActor *five = Make("Mon", 5);
	AActor *other = Make("Mon", 133);	// the same chain as 5
	AActor *five2 = Make("Mon", 5);
	Make("Mon", 0);

	FActorIterator zero(0);
	EXPECT_EQ(zero.Next(), nullptr);

	// Walking the shared chain is not enough: Next has to compare ids, or both actors numbered 5
	// would turn up here.
	FActorIterator it(133);
	EXPECT_EQ(it.Next(), other);
	EXPECT_EQ(it.Next(), nullptr);

	// The most recently hashed first; started at an actor, the iterator goes on after it.
	FActorIterator fives(5);
	EXPECT_EQ(fives.Next(), five2);
	EXPECT_EQ(fives.Next(), five);
	EXPECT_EQ(fives.Next(), nullptr);
	FActorIterator after(5, five2);
	EXPECT_EQ(after.Next(), five);
	EXPECT_EQ(after.Next(), nullptr);

	five2->RemoveFromHash();
	EXPECT_EQ(five2->tid, 0);
	FActorIterator again(5);
	EXPECT_EQ(again.Next(), five);
	EXPECT_EQ(again.Next(), nullptr);
}

TEST_F(ActorRecord, ZeroTicStatesRunInOneCall)
{
	AActor *mon = Make("Mon");
	ActionCalls = 0;
	// TROO A runs its action and, having 0 tics, moves on at once to TROO B, whose action is the
	// second call. B lasts 5 tics, so the actor rests there with frame 1, counting A as 0.
	EXPECT_TRUE(mon->SetState(mon->SpawnState));
	EXPECT_EQ(ActionCalls, 2);
	EXPECT_EQ(mon->state, mon->SpawnState + 1);
	EXPECT_EQ(mon->tics, 5);
	EXPECT_EQ(mon->frame, 1);

	// A zero-tic state that leads nowhere removes the actor.
	ActionCalls = 0;
	EXPECT_FALSE(mon->SetState(mon->FindState(NAME_Death)));
	EXPECT_EQ(ActionCalls, 1);
	EXPECT_TRUE(mon->ObjectFlags & OF_EuthanizeMe);
}

TEST_F(ActorRecord, KeepSpriteAndFrameStates)
{
	AActor *mon = Make("Mon");
	// Resting in TROO B first gives frame 1, which differs from the A that Keep names.
	mon->SetState(mon->SpawnState + 1);
	WORD sprite = mon->sprite;
	mon->SetState(mon->FindState(FName("Keep")));
	EXPECT_EQ(mon->sprite, sprite);
	EXPECT_EQ(mon->frame, 1);
	mon->SetState(mon->FindState(FName("Frame")));
	EXPECT_EQ(mon->sprite, sprite);
	EXPECT_EQ(mon->frame, 3);
}

TEST_F(ActorRecord, FastStatesLastHalfAsLongForFastActors)
{
	AActor *mon = Make("Mon");
	FState *quick = mon->FindState(FName("Quick"));
	EXPECT_EQ(mon->GetTics(quick), 7);
	mon->flags5 |= MF5_ALWAYSFAST;
	// Half of 7 is rounded up: 7 - 3 = 4.
	EXPECT_EQ(mon->GetTics(quick), 4);
}

TEST_F(ActorRecord, InStateSequenceFollowsTheBlock)
{
	AActor *mon = Make("Mon");
	FState *spawn = mon->SpawnState;
	EXPECT_TRUE(mon->InStateSequence(spawn + 1, spawn));
	EXPECT_TRUE(mon->InStateSequence(spawn, spawn));
	EXPECT_FALSE(mon->InStateSequence(spawn + 2, spawn));	// the chain stops first
	EXPECT_FALSE(mon->InStateSequence(spawn, nullptr));
}

TEST_F(ActorRecord, TheInventoryChain)
{
	AActor *owner = Make("Mon");
	AInventory *item = static_cast<AInventory *>(Make("Item"));
	AInventory *clip = static_cast<AInventory *>(Make("Clip"));
	// An empty chain and a known next id fix the numbers below: the items get 1 and 2, which
	// leaves 3.
	owner->Inventory = nullptr;
	owner->NextItemId = 1;

	owner->AddInventory(item);
	owner->AddInventory(clip);
	// New items go in at the head. The same field is the head in the owner and the link to the
	// next item in an item.
	EXPECT_EQ(owner->Inventory, clip);
	EXPECT_EQ(clip->Inventory, item);
	EXPECT_EQ(item->ItemID, 1u);
	EXPECT_EQ(clip->ItemID, 2u);
	// Adding an item the actor owns changes nothing.
	owner->AddInventory(clip);
	EXPECT_EQ(owner->NextItemId, 3u);

	// Without the second argument the class must match exactly, and Clip only derives from Ammo.
	EXPECT_EQ(owner->FindInventory(Class("Ammo")), nullptr);
	EXPECT_EQ(owner->FindInventory(Class("Ammo"), true), clip);
	EXPECT_EQ(owner->FindInventory(FName("Clip")), clip);

	// Taken outside the definitions, an amount of 0 leaves a positive amount alone.
	EXPECT_FALSE(owner->TakeInventory(Class("Clip"), 0));
	EXPECT_EQ(clip->Amount, 5);
	EXPECT_TRUE(owner->TakeInventory(Class("Clip"), 2, true));
	EXPECT_EQ(clip->Amount, 3);
	// From the definitions, 0 takes the whole item; ammunition stays, emptied.
	EXPECT_TRUE(owner->TakeInventory(Class("Clip"), 0, true));
	EXPECT_EQ(owner->FindInventory(Class("Clip")), clip);
	EXPECT_EQ(clip->Amount, 0);
	EXPECT_TRUE(owner->TakeInventory(Class("Item"), 0, true));
	EXPECT_EQ(owner->FindInventory(Class("Item")), nullptr);
	EXPECT_TRUE(item->ObjectFlags & OF_EuthanizeMe);

	owner->health = 0;
	// The clip was emptied above, so it gets an amount again and the refusal cannot come from an
	// empty item.
	clip->Amount = 1;
	EXPECT_FALSE(owner->UseInventory(clip));

	owner->RemoveInventory(clip);
	EXPECT_EQ(owner->Inventory, nullptr);
	EXPECT_EQ(clip->Owner, nullptr);
}

TEST_F(ActorRecord, DestroyingAnOwnerDestroysItsInventory)
{
	AActor *owner = Make("Mon");
	AInventory *item = static_cast<AInventory *>(Make("Item"));
	owner->Inventory = nullptr;
	owner->AddInventory(item);
	owner->Destroy();
	EXPECT_TRUE(item->ObjectFlags & OF_EuthanizeMe);
}

TEST_F(ActorRecord, BoxesThatOnlyTouchDoNotIntersect)
{
	AActor *a = Make("Mon");
	AActor *b = Make("Mon");
	a->SetXYZ(0, 0, 0);
	// The radii add up to 20 units. At exactly 20 apart the edges meet, which does not count; one
	// fixed-point step less, 1/65536 of a unit, does.
	a->radius = b->radius = 10 * FRACUNIT;
	b->SetXYZ(20 * FRACUNIT, 0, 0);
	EXPECT_FALSE(a->intersects(b));
	b->SetXYZ(20 * FRACUNIT - 1, 5 * FRACUNIT, 0);
	EXPECT_TRUE(a->intersects(b));
	b->SetXYZ(3 * FRACUNIT, 4 * FRACUNIT, 0);
	EXPECT_EQ(a->Distance2D(b), 5 * FRACUNIT);
}

TEST_F(ActorRecord, VectorsBetweenActorsAndPointsAlongAnAngle)
{
	R_InitTables();
	AActor *a = Make("Mon");
	AActor *b = Make("Mon");
	a->SetXYZ(FRACUNIT, 2 * FRACUNIT, 3 * FRACUNIT);
	b->SetXYZ(11 * FRACUNIT, 2 * FRACUNIT, 0);
	EXPECT_EQ(a->Vec3To(b).x, 10 * FRACUNIT);
	EXPECT_EQ(a->Vec3To(b).z, -3 * FRACUNIT);
	EXPECT_EQ(a->Vec2Offset(FRACUNIT, -FRACUNIT).y, FRACUNIT);
	EXPECT_EQ(a->PosPlusZ(FRACUNIT).z, 4 * FRACUNIT);
	EXPECT_EQ(a->AngleTo(b), 0u);
	fixedvec3 ahead = a->Vec3Angle(10 * FRACUNIT, 0, FRACUNIT);
	EXPECT_EQ(ahead.x, 11 * FRACUNIT);
	EXPECT_EQ(ahead.y, 2 * FRACUNIT);
	EXPECT_EQ(ahead.z, 4 * FRACUNIT);
}

TEST_F(ActorRecord, OnlyFloatBobbingActorsBob)
{
	AActor *a = Make("Mon");
	a->FloatBobPhase = 17;
	a->flags2 &= ~MF2_FLOATBOB;
	EXPECT_EQ(a->GetBobOffset(), 0);
}

TEST_F(ActorRecord, CopyingAnActorCopiesTheActorPartOnly)
{
	AActor *a = Make("Mon");
	AActor *b = Make("Mon");
	a->health = 77;
	a->Species = FName("Bird");
	a->target = b;
	// This link threads the object into the list of all objects, so taking over the value from a
	// would break that list.
	DObject *next = b->ObjNext;
	*b = *a;
	EXPECT_EQ(b->health, 77);
	EXPECT_EQ(b->Species, FName("Bird"));
	EXPECT_EQ(b->target, b);
	EXPECT_EQ(b->ObjNext, next);	// the object's own links stay
}

TEST_F(ActorRecord, MadeActorsKeepTheirClassDefaults)
{
	ASSERT_TRUE(LoadDefinitions("actor Thing {\n  health 42\n  +FLOATBOB\n  species \"Bird\"\n}\n").ok);
	Info("Thing");
	AInventory *defaults = static_cast<AInventory *>(Defaults("Inventory"));
	// Has to come before the spawn, because a new actor starts out from its class defaults.
	defaults->Icon = FSetTextureID(7);
	AActor *thing = Make("Thing");
	AInventory *item = static_cast<AInventory *>(Make("Inventory"));
	EXPECT_EQ(thing->health, 42);
	EXPECT_TRUE(thing->flags2 & MF2_FLOATBOB);
	EXPECT_EQ(thing->Species, FName("Bird"));
	EXPECT_EQ(FTextureID(item->Icon).GetIndex(), 7);
}
