// The actor record: the thing-id hash and its iterators, state changes, the inventory chain and the
// small position operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "support/definitions.h"

#include "actor.h"
#include "d_player.h"
#include "m_random.h"
#include "a_pickups.h"
#include "tables.h"
#include "p_maputl.h"
#include "thingdef.h"
#include "c_cvars.h"
#include "gamedef.h"

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Bool, teamplay);

using namespace testsupport;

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
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Mon : Holder {\n states {\n Spawn:\n  TROO A 0 A_MobjTestCount\n  TROO B 5 A_MobjTestCount\n  stop\n"
			" Death:\n  TROO C 0 A_MobjTestCount\n  stop\n"
			" Keep:\n  ---- A 3\n  stop\n Frame:\n  #### D 3\n  stop\n"
			" Quick:\n  TROO E 7 fast\n  stop\n }\n}\n"
			"actor Item : Inventory {}\nactor Clip : Ammo {\n  Inventory.Amount 5\n}\n"
			"actor Charm : CustomInventory {\n  Inventory.MaxAmount 5\n  states {\n  Use:\n    TNT1 A 0 A_ClearTarget\n    stop\n  }\n}\n" },
			"actor Holder {\n  action native A_MobjTestCount();\n}\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}
	void TearDown() override
	{
		for (AActor *a : made)
		{
			if (!(a->ObjectFlags & OF_EuthanizeMe))
			{
				a->Destroy();
			}
		}
	}
	AActor *Make(const char *cls, int tid = 0)
	{
		AActor *a = Spawn(cls);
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

// The movement code reads an actor's position and radius of every actor it meets, and the mover's
// fields up to its friction: made on a cache line, an actor has them on the fewest lines.
TEST_F(ActorRecord, ThePositionStartsACacheLineAndTheMoversFieldsFillThree)
{
	for (const char *cls : { "Mon", "Item", "Clip" })
	{
		AActor *a = Make(cls);
		const uintptr_t x = reinterpret_cast<uintptr_t>(&a->x);
		EXPECT_EQ(x % 64, 0u) << cls;
		EXPECT_LE(reinterpret_cast<uintptr_t>(&a->friction) + sizeof(a->friction) - x, 3u * 64) << cls;
	}
}

// The collector visits an actor's references in a fixed order, and the list ends with all ones.
TEST_F(ActorRecord, TheCollectorFindsTheReferencesInTheirOrder)
{
	AActor *a = Make("Mon");
	auto at = [a](const void *field) { return size_t(static_cast<const char *>(field) - reinterpret_cast<const char *>(a)); };
	const size_t expected[] = {
		at(&a->target), at(&a->previousTarget), at(&a->tracer), at(&a->goal), at(&a->LookCursorActor),
		at(&a->Inventory), at(&a->heardActor), at(&a->master), at(&a->PoisonSource), ~size_t(0),
	};
	for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); i++)
	{
		EXPECT_EQ(AActor::PointerOffsets[i], expected[i]) << "entry " << i;
	}
}

TEST_F(ActorRecord, ZeroTicStatesRunInOneCall)
{
	AActor *mon = Make("Mon");
	ActionCalls = 0;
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
	owner->Inventory = nullptr;
	owner->NextItemId = 1;

	owner->AddInventory(item);
	owner->AddInventory(clip);
	EXPECT_EQ(owner->Inventory, clip);
	EXPECT_EQ(clip->Inventory, item);
	EXPECT_EQ(item->ItemID, 1u);
	EXPECT_EQ(clip->ItemID, 2u);
	// Adding an item the actor owns changes nothing.
	owner->AddInventory(clip);
	EXPECT_EQ(owner->NextItemId, 3u);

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
	clip->Amount = 1;
	EXPECT_FALSE(owner->UseInventory(clip));

	owner->RemoveInventory(clip);
	EXPECT_EQ(owner->Inventory, nullptr);
	EXPECT_EQ(clip->Owner, nullptr);
}

// Each row: whether the game option, the cheat and the keep-infinite flag are on, and the
// clip's amount after a take of 2 from the definitions.
TEST_F(ActorRecord, InfiniteAmmunitionKeepsWhatADefinitionAsksToKeep)
{
	static const struct { bool option, cheat, keep; int left; } rows[] = {
		{ false, false, true, 3 }, { true, false, false, 3 }, { true, false, true, 5 },
		{ false, true, true, 5 }, { false, true, false, 3 },
	};
	const int oldflags = dmflags;
	for (const auto &row : rows)
	{
		AActor *owner = Make("Mon");
		AInventory *clip = static_cast<AInventory *>(Make("Clip"));
		owner->Inventory = nullptr;
		owner->AddInventory(clip);
		clip->Amount = 5;
		dmflags = row.option ? (oldflags | DF_INFINITE_AMMO) : (oldflags & ~DF_INFINITE_AMMO);
		players[0].cheatFlags = row.cheat ? CF_INFINITEAMMO : 0;
		owner->player = &players[0];
		EXPECT_TRUE(owner->TakeInventory(Class("Clip"), 2, true, row.keep));
		EXPECT_EQ(clip->Amount, row.left) << row.option << row.cheat << row.keep;
		owner->player = nullptr;
	}
	players[0].cheatFlags = 0;
	dmflags = oldflags;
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
	a->radius = b->radius = 10 * FRACUNIT;
	b->SetXYZ(20 * FRACUNIT, 0, 0);
	EXPECT_FALSE(a->intersects(b));
	b->SetXYZ(20 * FRACUNIT - 1, 5 * FRACUNIT, 0);
	EXPECT_TRUE(a->intersects(b));
	b->SetXYZ(3 * FRACUNIT, 4 * FRACUNIT, 0);
	EXPECT_EQ(a->Distance2D(b), 5 * FRACUNIT);
}

TEST_F(ActorRecord, ApproximateDistancesFromActorsAndPoints)
{
	AActor *a = Make("Mon");
	AActor *b = Make("Mon");
	a->SetXYZ(0, 0, 0);
	b->SetXYZ(30 * FRACUNIT, 40 * FRACUNIT, 0);
	// dx + dy - min(dx, dy) / 2: the estimate, not the exact 50
	EXPECT_EQ(a->AproxDistance(b), 55 * FRACUNIT);
	EXPECT_EQ(b->AproxDistance(a), 55 * FRACUNIT);
	EXPECT_EQ(a->AproxDistance(b, 30 * FRACUNIT, 0), 40 * FRACUNIT);
	EXPECT_EQ(b->AproxDistance(0, 40 * FRACUNIT, a), 30 * FRACUNIT);
	EXPECT_EQ(a->AproxDistance(b), P_AproxDistance(b->x - a->x, b->y - a->y));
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
	defaults->Icon = FSetTextureID(7);
	AActor *thing = Make("Thing");
	AInventory *item = static_cast<AInventory *>(Make("Inventory"));
	EXPECT_EQ(thing->health, 42);
	EXPECT_TRUE(thing->flags2 & MF2_FLOATBOB);
	EXPECT_EQ(thing->Species, FName("Bird"));
	EXPECT_EQ(FTextureID(item->Icon).GetIndex(), 7);
}

// The small operations: missile damage, sounds, the facing setters and positions.
class SmallActorOps : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Dart { damage 4 }\n"
			"actor Blank { damage 0 }\n"
			"actor Sum { damage (2 + 3) }\n"
			"actor Roll { damage (random(2, 4) * 5) }\n"
			"actor Howler { howlsound \"test/howl\" activesound \"test/active\" +FULLVOLACTIVE }\n"
			"actor Mute {}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
	}
	void TearDown() override
	{
		for (AActor *a : made)
		{
			a->Destroy();
		}
		for (player_t &p : players)
		{
			p.cheatFlags = 0;
		}
	}
	AActor *Make(const char *cls)
	{
		AActor *a = Spawn(cls);
		made.push_back(a);
		return a;
	}
	std::vector<AActor *> made;
};

TEST_F(SmallActorOps, MissileDamageFromFactorsAndExpressions)
{
	// Each row: class, mask, add, the least and the greatest damage over many draws.
	struct Case { const char *cls; int mask, add, least, most; };
	const Case cases[] = {
		{ "Dart", 0, 3, 12, 12 },		// no mask: add times the factor, always
		{ "Dart", 7, 1, 4, 32 },		// the classic roll: 1 to 8 times the factor
		{ "Dart", 3, 2, 8, 20 },
		{ "Blank", 7, 1, 0, 0 },
		{ "Sum", 7, 1, 5, 5 },			// an expression is the damage itself, unrolled
		{ "Roll", 0, 3, 10, 20 },		// evaluated anew on every call
	};
	for (const Case &c : cases)
	{
		AActor *a = Make(c.cls);
		int least = INT_MAX, most = INT_MIN;
		for (int i = 0; i < 200; i++)
		{
			int d = a->GetMissileDamage(c.mask, c.add);
			least = std::min(least, d);
			most = std::max(most, d);
		}
		EXPECT_EQ(least, c.least) << c.cls << " " << c.mask << " " << c.add;
		EXPECT_EQ(most, c.most) << c.cls << " " << c.mask << " " << c.add;
	}
	// The expression's values are all multiples of five: nothing of the mask or factor is applied.
	AActor *roll = Make("Roll");
	for (int i = 0; i < 50; i++)
	{
		EXPECT_EQ(roll->GetMissileDamage(7, 1) % 5, 0);
	}
}

TEST_F(SmallActorOps, MissileDamageIgnoresAnExpressionNumberThatDoesNotExist)
{
	// A damage value from a damaged savegame may name an expression slot no definition made.
	AActor *a = Make("Dart");
	a->Damage = 0x40000000 | 0x3FFFFFF0;
	EXPECT_EQ(a->GetMissileDamage(7, 1), 0);
}

TEST_F(SmallActorOps, MissileDamageRollIsRepeatable)
{
	AActor *a = Make("Dart");
	std::vector<int> first, second;
	FRandom::StaticClearRandom();
	for (int i = 0; i < 20; i++) first.push_back(a->GetMissileDamage(7, 1));
	FRandom::StaticClearRandom();
	for (int i = 0; i < 20; i++) second.push_back(a->GetMissileDamage(7, 1));
	EXPECT_EQ(first, second);
}

TEST_F(SmallActorOps, SettersAskAPlayersViewToTurnSmoothlyOnlyOnAChange)
{
	// Each row: a player's body or not, the interpolate flag, whether the value changes, and
	// whether the player's view is asked to interpolate.
	struct Case { bool body, interpolate, change, interp; };
	const Case cases[] = {
		{ true, true, true, true },
		{ true, false, true, false },
		{ true, true, false, false },
		{ false, true, true, false },
	};
	// The player's pitch limits, as the renderer's net command sets them: wide enough for the values.
	players[0].minPitch = -32 * int(ANGLE_1);
	players[0].maxPitch = 56 * int(ANGLE_1);
	for (int which = 0; which < 3; which++)
	{
		for (const Case &c : cases)
		{
			AActor *a = Make("Mute");
			players[0].cheatFlags = 0;
			a->player = c.body ? &players[0] : nullptr;
			a->angle = ANGLE_90;
			a->pitch = 1000;
			a->roll = ANGLE_45;
			if (which == 0) a->SetAngle(c.change ? ANGLE_180 : ANGLE_90, c.interpolate);
			if (which == 1) a->SetPitch(c.change ? 2000 : 1000, c.interpolate);
			if (which == 2) a->SetRoll(c.change ? ANGLE_1 : ANGLE_45, c.interpolate);
			EXPECT_EQ(a->angle, which == 0 && c.change ? ANGLE_180 : ANGLE_90);
			EXPECT_EQ(a->pitch, which == 1 && c.change ? 2000 : 1000);
			EXPECT_EQ(a->roll, which == 2 && c.change ? ANGLE_1 : ANGLE_45);
			EXPECT_EQ((players[0].cheatFlags & CF_INTERPVIEW) != 0, c.interp)
				<< "setter " << which << " body " << c.body << " interpolate " << c.interpolate << " change " << c.change;
			a->player = nullptr;
		}
	}
	players[0].minPitch = players[0].maxPitch = 0;
}

TEST_F(SmallActorOps, PitchIsHeldToThePlayersLimitsOrOnRequestToAQuarterTurn)
{
	const int limit = 0x3FF8 << 16;
	// Each row: a player's body or not, forceclamp, the pitch asked for and the pitch stored.
	struct Case { bool body, force; int asked, stored; };
	const Case cases[] = {
		{ true, false, -300000000, -200000000 },	// above the player's upward limit
		{ true, false, 500000000, 400000000 },		// below the downward limit
		{ true, false, 1000, 1000 },
		{ false, false, 2000000000, 2000000000 },	// nobody clamps a monster's pitch unasked
		{ false, true, 2000000000, limit },
		{ false, true, -2000000000, -limit },
		{ false, true, 5000, 5000 },
	};
	players[0].minPitch = -200000000;
	players[0].maxPitch = 400000000;
	for (const Case &c : cases)
	{
		AActor *a = Make("Mute");
		a->player = c.body ? &players[0] : nullptr;
		a->pitch = 0;
		a->SetPitch(c.asked, false, c.force);
		EXPECT_EQ(a->pitch, c.stored) << c.body << " " << c.force << " " << c.asked;
		a->player = nullptr;
	}
	players[0].minPitch = -limit;
	players[0].maxPitch = limit;
}

TEST_F(SmallActorOps, InterpolatedPositionLiesBetweenTheLastTicAndNow)
{
	AActor *a = Make("Mute");
	a->TicStartX = 0;
	a->TicStartY = 100 * FRACUNIT;
	a->TicStartZ = -8 * FRACUNIT;
	a->SetXYZ(fixedvec3{ 64 * FRACUNIT, 50 * FRACUNIT, 8 * FRACUNIT });
	struct Case { fixed_t frac; fixed_t x, y, z; };
	const Case cases[] = {
		{ 0, 0, 100 * FRACUNIT, -8 * FRACUNIT },
		{ FRACUNIT / 2, 32 * FRACUNIT, 75 * FRACUNIT, 0 },
		{ FRACUNIT / 4, 16 * FRACUNIT, 175 * FRACUNIT / 2, -4 * FRACUNIT },
		{ FRACUNIT, 64 * FRACUNIT, 50 * FRACUNIT, 8 * FRACUNIT },
	};
	for (const Case &c : cases)
	{
		fixedvec3 p = a->InterpolatedPosition(c.frac);
		EXPECT_EQ(p.x, c.x) << c.frac;
		EXPECT_EQ(p.y, c.y) << c.frac;
		EXPECT_EQ(p.z, c.z) << c.frac;
	}
}

TEST_F(SmallActorOps, DistanceAngleAndSoundPosition)
{
	AActor *a = Make("Mute");
	AActor *b = Make("Mute");
	a->SetXYZ(fixedvec3{ 0, 0, 0 });
	b->SetXYZ(fixedvec3{ 30 * FRACUNIT, 40 * FRACUNIT, 0 });
	// The 2D approximation of (30, 40) is 40 + 30 - 15 = 55; with a height of 0 nothing is added.
	EXPECT_EQ(a->AproxDistance3D(b), 55 * FRACUNIT);
	b->SetZ(20 * FRACUNIT);
	// Then (55, 20): 55 + 20 - 10 = 65.
	EXPECT_EQ(a->AproxDistance3D(b), 65 * FRACUNIT);
	EXPECT_EQ(b->AproxDistance3D(a, true), 65 * FRACUNIT);

	EXPECT_NEAR(double(a->AngleTo(0, 10 * FRACUNIT, nullptr)), double(ANGLE_90), 2.0);
	EXPECT_NEAR(double(a->AngleTo(-10 * FRACUNIT, 0, b)), double(ANGLE_180), 2.0);
	EXPECT_EQ(b->SoundX(), b->x);
	EXPECT_EQ(b->SoundY(), b->y);
	EXPECT_EQ(b->SoundZ(), b->z);

	a->SetXY(fixedvec2{ 7, 9 });
	EXPECT_EQ(a->x, 7);
	EXPECT_EQ(a->y, 9);
}

TEST_F(SmallActorOps, HowlAndActiveSoundRunWithAndWithoutSounds)
{
	// Until sound channels exist nothing is heard; the calls must still be safe on any actor.
	for (const char *cls : { "Howler", "Mute" })
	{
		AActor *a = Make(cls);
		a->Howl();
		a->PlayActiveSound();
		EXPECT_FALSE(a->ObjectFlags & OF_EuthanizeMe) << cls;
	}
}

TEST_F(ActorRecord, InfiniteInventoryUsesAnItemWithoutUsingItUp)
{
	static const struct { bool option; int left; } rows[] = { { false, 1 }, { true, 2 } };
	const int oldflags = dmflags2;
	for (const auto &row : rows)
	{
		AActor *owner = Make("Mon");
		AInventory *charm = static_cast<AInventory *>(Make("Charm"));
		owner->Inventory = nullptr;
		owner->AddInventory(charm);
		charm->Amount = 2;
		dmflags2 = row.option ? (oldflags | DF2_INFINITE_INVENTORY) : (oldflags & ~DF2_INFINITE_INVENTORY);
		EXPECT_TRUE(owner->UseInventory(charm)) << row.option;
		EXPECT_EQ(charm->Amount, row.left) << row.option;
	}
	dmflags2 = oldflags;
}

// Each row: the actor's team mark (team + 1, 0 for every team), team play, the console player's
// team, and whether the console player sees the actor.
TEST_F(ActorRecord, AnActorMarkedForOneTeamIsSeenOnlyByThatTeamInTeamPlay)
{
	static const struct { DWORD mark; bool teams; int team; bool seen; } rows[] = {
		{ 0, true, 0, true }, { 2, true, 1, true }, { 2, true, 0, false }, { 2, true, 255, false }, { 2, false, 0, true },
	};
	AActor *camera = Make("Mon");
	AActor *shown = Make("Mon");
	players[consoleplayer].camera = camera;
	for (const auto &row : rows)
	{
		shown->visibletoteam = row.mark;
		teamplay = row.teams;
		players[consoleplayer].userinfo.Team = row.team;
		EXPECT_EQ(shown->IsVisibleToPlayer(), row.seen) << row.mark << row.teams << row.team;
	}
	teamplay = false;
	players[consoleplayer].userinfo.Team = 255;
	players[consoleplayer].camera = nullptr;
}
