// The test-and-jump actions on actors in a room: each form with the situations that make it jump
// and those that do not, the pointer selectors they take, the counts of the proximity check, and
// the item chain's result, which a test never sets to success.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"

using namespace testsupport;

namespace
{

const char Definitions[] =
	"actor Other { Radius 16 Height 56 Health 100 +SHOOTABLE +SOLID +ISMONSTER\n"
	" states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Marker { Radius 4 Height 4 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Coin : Inventory { Inventory.MaxAmount 10 }\n"
	"actor CheckBody : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

// The checking actor stands at (100, 100) facing east; other, when made, is another actor.
struct Scene
{
	AActor *self;
	std::function<AActor *(const char *, double, double, double)> make;
};

struct CheckCase
{
	const char *call;
	std::function<void(Scene &)> setup;
	bool jumps;
};

AActor *Near(Scene &s, double dx, double dy = 0, double z = 0)
{
	AActor *o = s.make("Other", 100 + dx, 100 + dy, z);
	s.self->target = o;
	return o;
}

AInventory *GiveCoins(AActor *to, int amount)
{
	AInventory *coin = to->GiveInventoryType(Class("Coin"));
	if (coin != nullptr) coin->Amount = amount;
	return coin;
}

void GiveArmor(AActor *to, const char *type, int amount)
{
	// Armour is taken as a fresh copy: the held piece is looked up after giving.
	to->GiveInventoryType(Class("BasicArmor"));
	AInventory *armor = to->FindInventory(Class("BasicArmor"));
	if (armor != nullptr)
	{
		static_cast<ABasicArmor *>(armor)->ArmorType = FName(type);
		armor->Amount = amount;
	}
}

const CheckCase CheckCases[] = {
	{ "A_JumpIf(1, \"Yes\")", [](Scene &) {}, true },
	{ "A_JumpIf(0, \"Yes\")", [](Scene &) {}, false },
	{ "A_JumpIf(1 + 1 == 2, \"Yes\")", [](Scene &) {}, true },
	// The actor's own fields, as the engine's definitions declare them to expressions.
	{ "A_JumpIf(health < 50, \"Yes\")", [](Scene &s) { s.self->health = 40; }, true },
	{ "A_JumpIf(health < 50, \"Yes\")", [](Scene &s) { s.self->health = 60; }, false },
	{ "A_JumpIf(velx > 2.5 && args[1] == 7, \"Yes\")", [](Scene &s) { s.self->velx = 3 * FRACUNIT; s.self->args[1] = 7; }, true },
	{ "A_JumpIf(momx > 2.5, \"Yes\")", [](Scene &s) { s.self->velx = 2 * FRACUNIT; }, false },
	{ "A_JumpIf(angle == 90 && z == 12, \"Yes\")", [](Scene &s) { s.self->angle = ANGLE_90; s.self->SetZ(12 * FRACUNIT); }, true },
	{ "A_JumpIfHealthLower(50, \"Yes\")", [](Scene &s) { s.self->health = 40; }, true },
	{ "A_JumpIfHealthLower(50, \"Yes\")", [](Scene &s) { s.self->health = 60; }, false },
	{ "A_JumpIfHealthLower(50, \"Yes\", AAPTR_TARGET)", [](Scene &s) { Near(s, 100)->health = 10; }, true },
	{ "A_JumpIfHealthLower(50, \"Yes\", AAPTR_TARGET)", [](Scene &) {}, false },
	{ "A_JumpIfTargetInsideMeleeRange(\"Yes\")", [](Scene &s) { Near(s, 40); }, true },
	{ "A_JumpIfTargetInsideMeleeRange(\"Yes\")", [](Scene &s) { Near(s, 200); }, false },
	{ "A_JumpIfTargetOutsideMeleeRange(\"Yes\")", [](Scene &s) { Near(s, 200); }, true },
	{ "A_JumpIfTargetOutsideMeleeRange(\"Yes\")", [](Scene &s) { Near(s, 40); }, false },
	{ "A_CheckFloor(\"Yes\")", [](Scene &) {}, true },
	{ "A_CheckFloor(\"Yes\")", [](Scene &s) { s.self->SetZ(50 * FRACUNIT); }, false },
	{ "A_CheckCeiling(\"Yes\")", [](Scene &s) { s.self->SetZ(s.self->ceilingz - s.self->height); }, true },
	{ "A_CheckCeiling(\"Yes\")", [](Scene &) {}, false },
	// Distances: horizontally and, unless told not to, vertically.
	{ "A_JumpIfCloser(100, \"Yes\")", [](Scene &s) { Near(s, 80); }, true },
	{ "A_JumpIfCloser(100, \"Yes\")", [](Scene &s) { Near(s, 150); }, false },
	{ "A_JumpIfCloser(100, \"Yes\")", [](Scene &s) { Near(s, 80, 0, 200); }, false },
	{ "A_JumpIfCloser(100, \"Yes\", true)", [](Scene &s) { Near(s, 80, 0, 200); }, true },
	{ "A_JumpIfCloser(100, \"Yes\")", [](Scene &) {}, false },
	{ "A_JumpIfTracerCloser(100, \"Yes\")", [](Scene &s) { s.self->tracer = s.make("Other", 160, 100, 0); }, true },
	{ "A_JumpIfMasterCloser(100, \"Yes\")", [](Scene &s) { s.self->master = s.make("Other", 300, 100, 0); }, false },
	// Inventory: amount 0 asks for a full stack, a positive amount for at least that many.
	{ "A_JumpIfInventory(\"Coin\", 0, \"Yes\")", [](Scene &s) { GiveCoins(s.self, 5); }, false },
	{ "A_JumpIfInventory(\"Coin\", 0, \"Yes\")", [](Scene &s) { GiveCoins(s.self, 10); }, true },
	{ "A_JumpIfInventory(\"Coin\", 1, \"Yes\")", [](Scene &s) { GiveCoins(s.self, 5); }, true },
	{ "A_JumpIfInventory(\"Coin\", 6, \"Yes\")", [](Scene &s) { GiveCoins(s.self, 5); }, false },
	{ "A_JumpIfInventory(\"Coin\", 1, \"Yes\")", [](Scene &) {}, false },
	{ "A_JumpIfInventory(\"Coin\", 1, \"Yes\", AAPTR_TARGET)", [](Scene &s) { GiveCoins(Near(s, 100), 1); }, true },
	// The target's pointer selects from the target: its master, not self's.
	{ "A_JumpIfInTargetInventory(\"Coin\", 1, \"Yes\", AAPTR_MASTER)",
		[](Scene &s) { AActor *m = s.make("Other", 300, 100, 0); Near(s, 100)->master = m; GiveCoins(m, 1); }, true },
	{ "A_JumpIfInTargetInventory(\"Coin\", 1, \"Yes\", AAPTR_MASTER)",
		[](Scene &s) { AActor *m = s.make("Other", 300, 100, 0); Near(s, 100); s.self->master = m; GiveCoins(m, 1); }, false },
	{ "A_JumpIfInTargetInventory(\"Coin\", 1, \"Yes\")", [](Scene &s) { GiveCoins(Near(s, 100), 3); }, true },
	// Flags and species.
	{ "A_CheckFlag(\"SHOOTABLE\", \"Yes\", AAPTR_TARGET)", [](Scene &s) { Near(s, 100); }, true },
	{ "A_CheckFlag(\"NOGRAVITY\", \"Yes\")", [](Scene &) {}, false },
	{ "A_CheckFlag(\"Actor.SOLID\", \"Yes\")", [](Scene &) {}, true },
	{ "A_CheckSpecies(\"Yes\", \"Other\", AAPTR_TARGET)", [](Scene &s) { Near(s, 100); }, true },
	{ "A_CheckSpecies(\"Yes\", \"Marker\", AAPTR_TARGET)", [](Scene &s) { Near(s, 100); }, false },
	// Armour type and amount of the basic armour.
	{ "A_JumpIfArmorType(\"Green\", \"Yes\", 50)", [](Scene &s) { GiveArmor(s.self, "Green", 60); }, true },
	{ "A_JumpIfArmorType(\"Green\", \"Yes\", 50)", [](Scene &s) { GiveArmor(s.self, "Green", 40); }, false },
	{ "A_JumpIfArmorType(\"Blue\", \"Yes\")", [](Scene &s) { GiveArmor(s.self, "Green", 60); }, false },
	{ "A_JumpIfArmorType(\"Green\", \"Yes\")", [](Scene &) {}, false },
	// Ammunition and skins are asked only of players; from an actor's own state nothing jumps.
	{ "A_JumpIfNoAmmo(\"Yes\")", [](Scene &) {}, false },
	{ "A_PlayerSkinCheck(\"Yes\")", [](Scene &) {}, false },
	// Heights.
	{ "A_JumpIfHigherOrLower(\"Yes\", \"No\")", [](Scene &s) { Near(s, 100, 0, 80); }, true },
	{ "A_JumpIfHigherOrLower(\"Yes\", \"No\")", [](Scene &s) { Near(s, 100, 0, 30); }, false },
	// Above self and, with its height, below the low mark as well: the high state wins.
	{ "A_JumpIfHigherOrLower(\"Yes\", \"No\", 0, 200, true)", [](Scene &s) { Near(s, 100, 0, 80); }, true },
	{ "A_JumpIfHigherOrLower(\"No\", \"Yes\", 0, 200, true)", [](Scene &s) { Near(s, 100, 0, 20); }, true },
	// The player-only selectors fall through to the monster itself.
	{ "A_JumpIfHealthLower(50, \"Yes\", AAPTR_PLAYER_GETTARGET)", [](Scene &s) { s.self->health = 40; Near(s, 100); }, true },
	{ "A_JumpIfTargetInLOS(\"Yes\", 0, JLOSF_DEADNOJUMP)", [](Scene &s) { Near(s, 200)->health = 0; }, false },
	{ "A_JumpIfTargetInLOS(\"Yes\", 0, JLOSF_DEADNOJUMP)", [](Scene &s) { Near(s, 200); }, true },
	// Field of view: 90 degrees takes a target 44 degrees off, not one 46 degrees off.
	{ "A_JumpIfTargetInLOS(\"Yes\", 90)", [](Scene &s) { Near(s, 200 * cos(44 * M_PI / 180), 200 * sin(44 * M_PI / 180)); }, true },
	{ "A_JumpIfTargetInLOS(\"Yes\", 90)", [](Scene &s) { Near(s, 200 * cos(46 * M_PI / 180), 200 * sin(46 * M_PI / 180)); }, false },
	{ "A_JumpIfTargetInLOS(\"Yes\", 0, 0, 100)", [](Scene &s) { Near(s, 200); }, false },
	{ "A_JumpIfTargetInLOS(\"Yes\", 0, JLOSF_CLOSENOJUMP, 0, 100)", [](Scene &s) { Near(s, 50); }, false },
	{ "A_JumpIfTargetInLOS(\"Yes\")", [](Scene &) {}, false },
	// The target faces away from self: self is outside its view.
	{ "A_JumpIfInTargetLOS(\"Yes\", 90)", [](Scene &s) { Near(s, 200)->angle = 0; }, false },
	{ "A_JumpIfInTargetLOS(\"Yes\", 90)", [](Scene &s) { Near(s, 200)->angle = ANGLE_180; }, true },
	// Line of fire: clear to the target; none without a target; too far for the range; blocked by
	// another monster unless that kind is passed through.
	{ "A_CheckLOF(\"Yes\")", [](Scene &s) { Near(s, 200); }, true },
	{ "A_CheckLOF(\"Yes\")", [](Scene &) {}, false },
	{ "A_CheckLOF(\"Yes\", CLOFF_ALLOWNULL | CLOFF_JUMP_ON_MISS)", [](Scene &) {}, true },
	{ "A_CheckLOF(\"Yes\", 0, 100)", [](Scene &s) { Near(s, 200); }, false },
	{ "A_CheckLOF(\"Yes\")", [](Scene &s) { AActor *t = Near(s, 200); s.make("Other", 200, 100, 0); s.self->target = t; }, false },
	{ "A_CheckLOF(\"Yes\", CLOFF_SKIPNONHOSTILE)",
		[](Scene &s) { AActor *t = Near(s, 200); s.make("Other", 200, 100, 0); s.self->target = t; }, true },
	{ "A_CheckLOF(\"Yes\", 0, 0, 150)", [](Scene &s) { Near(s, 100); }, false },
	// Blocked positions.
	{ "A_CheckBlock(\"Yes\")", [](Scene &s) { s.make("Other", 110, 100, 0); }, true },
	{ "A_CheckBlock(\"Yes\")", [](Scene &) {}, false },
	// Nobody is in the game: no player sees self.
	{ "A_CheckSight(\"Yes\")", [](Scene &) {}, true },
	// No target: the refire stops.
	{ "A_MonsterRefire(0, \"Yes\")", [](Scene &) {}, true },
	{ "A_MonsterRefire(256, \"Yes\")", [](Scene &) {}, false },
};

class Checks : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		std::string checker = "actor Checker : Other { states {\n Spawn:\n  TNT1 A -1\n  stop\n"
			" Yes:\n  TNT1 B -1\n  stop\n No:\n  TNT1 C -1\n  stop\n";
		for (size_t i = 0; i < sizeof(CheckCases) / sizeof(CheckCases[0]); ++i)
		{
			checker += " L" + std::to_string(i) + ":\n  TNT1 A 5 " + CheckCases[i].call + "\n  TNT1 A -1\n  stop\n";
		}
		for (int flags : { 0, 2, 32 })
		{
			checker += " Proximity" + std::to_string(flags) + ":\n  TNT1 A 5 A_CheckProximity(\"Yes\", \"Marker\", 200, 2, "
				+ std::to_string(flags) + ")\n  TNT1 A -1\n  stop\n";
		}
		checker += " FlagTest:\n  TNT1 A 5 A_CheckFlag(\"NOSUCHFLAG\", \"Yes\")\n  TNT1 A -1\n  stop\n";
		checker += " Range:\n  TNT1 A 5 A_CheckRange(256, \"Yes\", true)\n  TNT1 A -1\n  stop\n";
		checker += " }\n}\n";
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions, checker }, RoomGrid(2, 1, 512, [](int) {
			MapSector s;
			s.ceiling = 400;
			return s;
		})));
		R_InitTables();
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	AActor *Make(const char *cls, double x, double y, double z = 0)
	{
		AActor *a = room->Place(cls, x, y, z);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	bool Jumped(AActor *a)
	{
		return a->state == a->FindState(FName("Yes"));
	}
};

TEST_F(Checks, EachFormJumpsWhenItsTestHolds)
{
	for (size_t i = 0; i < sizeof(CheckCases) / sizeof(CheckCases[0]); ++i)
	{
		const CheckCase &c = CheckCases[i];
		TearDown();
		SetUp();
		AActor *self = Make("Checker", 100, 100);
		ASSERT_NE(self, nullptr);
		Scene scene{ self, [this](const char *cls, double x, double y, double z) { return Make(cls, x, y, z); } };
		c.setup(scene);
		CaptureConsole([&] { self->SetState(self->FindState(FName(("L" + std::to_string(i)).c_str()))); });
		EXPECT_EQ(Jumped(self), c.jumps) << c.call;
	}
}

// An unknown flag name says so, names the class, and does not jump.
TEST_F(Checks, AnUnknownFlagIsReportedAndNeverJumps)
{
	AActor *self = Make("Checker", 100, 100);
	std::string printed = CaptureConsole([&] { self->SetState(self->FindState(FName("FlagTest"))); });
	EXPECT_NE(self->state, self->FindState(FName("Yes")));
	EXPECT_NE(printed.find("Unknown flag 'NOSUCHFLAG' in 'Checker'"), std::string::npos) << printed;
}

// Count 2: by default 2 or more succeed; exactly 2 with the exact flag; 0 to 2 with the
// less-or-equal flag.
TEST_F(Checks, ProximityCountsTheActorsNearBy)
{
	struct Case { int markers; int flags; bool jumps; };
	const Case cases[] = {
		{ 0, 0, false }, { 1, 0, false }, { 2, 0, true }, { 3, 0, true },
		{ 1, 32, false }, { 2, 32, true }, { 3, 32, false },
		{ 0, 2, true }, { 1, 2, true }, { 2, 2, true }, { 3, 2, false },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AActor *self = Make("Checker", 100, 100);
		for (int m = 0; m < c.markers; ++m)
		{
			Make("Marker", 150 + 10 * m, 100);
		}
		// One marker too far away never counts.
		Make("Marker", 900, 100);
		self->SetState(self->FindState(FName(("Proximity" + std::to_string(c.flags)).c_str())));
		EXPECT_EQ(Jumped(self), c.jumps) << c.markers << " markers, flags " << c.flags;
	}
}

// Range of the players: in two dimensions the height does not matter.
TEST_F(Checks, RangeOfThePlayersIgnoresHeightInTwoDimensions)
{
	struct Case { double x; double z; bool jumps; };
	const Case cases[] = { { 200, 0, false }, { 200, 300, false }, { 360, 0, true }, { 700, 0, true } };
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		players[0] = player_t();
		playeringame[0] = true;
		AActor *body = Make("CheckBody", 100 + c.x, 100, c.z);
		body->player = &players[0];
		players[0].mo = static_cast<APlayerPawn *>(body);
		AActor *self = Make("Checker", 100, 100);
		self->SetState(self->FindState(FName("Range")));
		EXPECT_EQ(Jumped(self), c.jumps) << c.x << ", " << c.z;
	}
}

// Inside an item chain a test reports no success, whether it jumps or not.
TEST_F(Checks, TestsNeverReportSuccessToAChain)
{
	AActor *self = Make("Checker", 100, 100);
	EXPECT_FALSE(CallStateChain(self, self, self->FindState(FName("L0"))));
	EXPECT_FALSE(CallStateChain(self, self, self->FindState(FName("L1"))));
}

}
