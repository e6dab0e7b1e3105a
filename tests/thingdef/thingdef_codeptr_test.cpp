// The calling frame of the actions: item state chains and their result, the random jump and its
// draws, where a jump lands (item chain, weapon layer, flash layer, the actor itself), and the load
// checks of jump targets: offsets beyond the class's states and zero-tic states that jump to
// themselves are definition errors with their file and line.

#include <gtest/gtest.h>

#include <ctype.h>

#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_pspr.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

using namespace testsupport;

// Counts its calls and leaves the chain's result as it is.
static int CountedCalls;
DEFINE_ACTION_FUNCTION(AActor, A_FrameTestCount)
{
	CountedCalls++;
}

// Reports failure to the chain.
DEFINE_ACTION_FUNCTION(AActor, A_FrameTestFail)
{
	SetActionResult(statecall, false);
}

static const char *const FrameNatives =
	"actor FrameBase {\n"
	"  action native A_FrameTestCount();\n"
	"  action native A_FrameTestFail();\n"
	"}\n"
	"actor FrameWeaponBase : Weapon {\n"
	"  action native A_FrameTestCount();\n"
	"}\n";

static const char *const FrameActors =
	"actor Chains : FrameBase { states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" Fails:\n  TNT1 A 0 A_FrameTestFail\n  stop\n"
	" Succeeds:\n  TNT1 A 0 A_FrameTestCount\n  stop\n"
	" SelfLoop:\n  TNT1 A 1 A_FrameTestCount\n  wait\n"
	" PingPong:\n  TNT1 A 1 A_FrameTestCount\n  TNT1 A 1 A_Jump(256, \"PingPong\")\n  stop\n"
	" Jumps:\n  TNT1 A 0 A_Jump(256, \"Landed\")\n  stop\n"
	" Landed:\n  TNT1 A 0 A_FrameTestCount\n  stop\n"
	" Pick:\n  TNT1 A 5 A_Jump(128, \"One\", \"Two\", \"Three\")\n  TNT1 A -1\n  stop\n"
	" One:\n  TNT1 B -1\n  stop\n"
	" Two:\n  TNT1 C -1\n  stop\n"
	" Three:\n  TNT1 D -1\n  stop\n"
	" Always:\n  TNT1 A 5 A_Jump(256, \"Two\")\n  TNT1 A -1\n  stop\n"
	" Never:\n  TNT1 A 5 A_Jump(0, \"Two\")\n  TNT1 A -1\n  stop\n"
	" Offset:\n  TNT1 A 5 A_Jump(256, 2)\n  TNT1 B -1\n  TNT1 C -1\n  stop\n"
	" PingA:\n  TNT1 A 0 A_Jump(256, \"PingB\")\n  stop\n"
	" PingB:\n  TNT1 A 0 A_Jump(256, \"PingA\")\n  stop\n"
	" }\n}\n"
	"actor FrameBody : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor FrameGun : FrameWeaponBase { states {\n"
	" Ready:\n  PISG A 1 A_WeaponReady\n  loop\n"
	" Deselect:\n  PISG A 1 A_Lower\n  loop\n"
	" Select:\n  PISG A 1 A_Raise\n  loop\n"
	" Fire:\n  PISG B 4 A_Jump(256, \"Landed\")\n  goto Ready\n"
	" Landed:\n  PISG C 4\n  goto Ready\n"
	" Flash:\n  PISF A 4 A_Jump(256, \"FlashLanded\")\n  stop\n"
	" FlashLanded:\n  PISF B 4\n  stop\n"
	" PingA:\n  PISG A 0 A_Jump(256, \"PingB\")\n  goto Ready\n"
	" PingB:\n  PISG B 0 A_Jump(256, \"PingA\")\n  goto Ready\n"
	" }\n}\n";

class ActionFrame : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ FrameActors }, FrameNatives);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		R_InitTables();
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room->ok);
		CountedCalls = 0;
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// An actor of the class at the point, in its spawn state.
	AActor *Make(const char *cls, double x, double y)
	{
		AActor *a = room->Place(cls, x, y);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	// The chain from the item's label run for the actor.
	bool Chain(AActor *actor, AActor *item, const char *label)
	{
		return CallStateChain(actor, item, item->FindState(FName(label)));
	}
	std::unique_ptr<PlayLevel> room;
};

// Each row: a chain's label, the result the chain gives and how many counting actions run.
struct ChainCase { const char *label; bool result; int counted; };
static const ChainCase ChainCases[] = {
	{ "Fails", false, 0 },
	{ "Succeeds", true, 1 },
	// A state that goes on to itself ends at once and never succeeds.
	{ "SelfLoop", false, 1 },
	// Two states that jump to each other run until the cut: half of the actions count.
	{ "PingPong", true, CHAIN_MAX_ACTIONS / 2 },
	// A jump inside a chain goes on at the target; the jump itself reports no success.
	{ "Jumps", true, 1 },
};

TEST_F(ActionFrame, ItemChainsReportTheirResult)
{
	AActor *actor = Make("Chains", 64, 64);
	AActor *item = Make("Chains", 96, 96);
	ASSERT_NE(actor, nullptr);
	for (const ChainCase &c : ChainCases)
	{
		CountedCalls = 0;
		EXPECT_EQ(Chain(actor, item, c.label), c.result) << c.label;
		EXPECT_EQ(CountedCalls, c.counted) << c.label;
	}
	// The actor itself did not move: a chain's jumps stay in the chain.
	EXPECT_EQ(actor->state, actor->SpawnState);
}

// The draws of A_Jump: none at chance 256 or more, one when the chance fails, two when it passes
// with more than one label (the label is the second draw modulo the number of labels).
TEST_F(ActionFrame, RandomJumpDrawsAndPicks)
{
	// The stream's first values after a reset.
	std::vector<int> draws;
	FRandom::StaticClearRandom();
	for (int i = 0; i < 8; ++i) draws.push_back(pr_cajump());

	AActor *actor = Make("Chains", 64, 64);
	ASSERT_NE(actor, nullptr);

	// Always: no draw at all, so the next value is the stream's first.
	FRandom::StaticClearRandom();
	actor->SetState(actor->FindState(FName("Always")));
	EXPECT_EQ(actor->state, actor->FindState(FName("Two")));
	EXPECT_EQ(pr_cajump(), draws[0]);

	// Never: one draw, and the actor stays.
	FRandom::StaticClearRandom();
	actor->SetState(actor->FindState(FName("Never")));
	EXPECT_EQ(actor->state, actor->FindState(FName("Never")));
	EXPECT_EQ(pr_cajump(), draws[1]);

	// Three labels at chance 128: follow the stream's own values.
	FRandom::StaticClearRandom();
	actor->SetState(actor->FindState(FName("Pick")));
	const char *labels[] = { "One", "Two", "Three" };
	if (draws[0] < 128)
	{
		EXPECT_EQ(actor->state, actor->FindState(FName(labels[draws[1] % 3])));
		EXPECT_EQ(pr_cajump(), draws[2]);
	}
	else
	{
		EXPECT_EQ(actor->state, actor->FindState(FName("Pick")));
		EXPECT_EQ(pr_cajump(), draws[1]);
	}

	// A jump offset counts states from the calling one.
	actor->SetState(actor->FindState(FName("Offset")));
	EXPECT_EQ(actor->state, actor->FindState(FName("Offset")) + 2);
}

// On a weapon the jump moves the layer that runs the state: the weapon layer for a fire state, the
// flash layer for a flash state; labels resolve in the weapon's class, and the body stays.
TEST_F(ActionFrame, WeaponJumpsMoveTheirOwnLayer)
{
	players[0] = player_t();
	playeringame[0] = true;
	player_t *player = &players[0];
	APlayerPawn *body = static_cast<APlayerPawn *>(room->Place("FrameBody", 128, 128));
	ASSERT_NE(body, nullptr);
	body->player = player;
	player->mo = body;
	player->health = body->health = 100;
	player->playerState = PST_LIVE;
	AWeapon *gun = static_cast<AWeapon *>(body->GiveInventoryType(Class("FrameGun")));
	ASSERT_NE(gun, nullptr);
	player->heldWeapon = gun;
	FState *bodystate = body->state;

	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("Fire")));
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, gun->FindState(FName("Landed")));
	EXPECT_EQ(player->psprites[PSPR_FLASH].state, nullptr);

	P_SetPsprite(player, PSPR_FLASH, gun->FindState(FName("Flash")));
	EXPECT_EQ(player->psprites[PSPR_FLASH].state, gun->FindState(FName("FlashLanded")));
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, gun->FindState(FName("Landed")));
	EXPECT_EQ(body->state, bodystate);

	// Two zero-tic weapon states that jump to each other: the nesting is cut and the layer settles.
	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("PingA")));
	EXPECT_NE(player->psprites[PSPR_WEAPON].state, nullptr);
}

// A jump from a state that is not the actor's current one (and on no layer) is dropped.
TEST_F(ActionFrame, AJumpFromAStaleStateIsDropped)
{
	AActor *actor = Make("Chains", 64, 64);
	ASSERT_NE(actor, nullptr);
	FState *stale = actor->FindState(FName("Pick"));
	DoJump(actor, stale, actor->FindState(FName("Two")), nullptr);
	EXPECT_EQ(actor->state, actor->SpawnState);
	DoJump(actor, actor->state, nullptr, nullptr);
	EXPECT_EQ(actor->state, actor->SpawnState);
	DoJump(actor, actor->state, actor->FindState(FName("Two")), nullptr);
	EXPECT_EQ(actor->state, actor->FindState(FName("Two")));
}

// Two zero-tic states that jump to each other cannot be seen at load (each jump could fail); at
// run time the nesting is cut, the last jump is dropped, and the actor runs off the end of its
// states and is removed, instead of recursing until the stack runs out.
TEST_F(ActionFrame, ZeroTicJumpCyclesEnd)
{
	AActor *actor = Make("Chains", 64, 64);
	ASSERT_NE(actor, nullptr);
	actor->SetState(actor->FindState(FName("PingA")));
	EXPECT_TRUE(actor->ObjectFlags & OF_EuthanizeMe);
}

// Each row: a definition and a text its load error must hold (besides the lump and its line).
struct LoadErrorCase { const char *text; const char *message; int line; };
static const LoadErrorCase LoadErrorCases[] = {
	// A zero-tic state that jumps to itself would run its action again and again.
	{ "actor Bad1 {\n states {\n Spawn:\n  TNT1 A -1\n  stop\n Spin:\n  TNT1 A 0 A_Jump(256, \"Spin\")\n  stop\n }\n}\n",
		"jumps to itself", 7 },
	{ "actor Bad2 {\n states {\n Spawn:\n  TNT1 A -1\n  stop\n Spin:\n  TNT1 A 0 A_CustomMissile(\"Bad2\", 32, 0, 0, 0, 0)\n"
		"  TNT1 AB 0 A_Jump(128, \"Spin\", \"Spin2\")\n Spin2:\n  TNT1 A 0 A_Jump(256, \"Spin2\")\n  stop\n }\n}\n",
		"jumps to itself", 10 },
	// An offset past the class's states.
	{ "actor Bad3 {\n states {\n Spawn:\n  TNT1 A 1 A_Jump(256, 5)\n  stop\n }\n}\n", "non existing state", 4 },
	// Wrong argument counts and types.
	{ "actor Bad4 {\n states {\n Spawn:\n  TNT1 A 1 A_Jump()\n  stop\n }\n}\n", "", 4 },
	{ "actor Bad5 {\n states {\n Spawn:\n  TNT1 A 1 A_Explode(1, 2, 3, 4, 5, 6, 7, \"BulletPuff\", 9)\n  stop\n }\n}\n", "", 4 },
	{ "actor Bad6 {\n states {\n Spawn:\n  TNT1 A 1 A_MeleeAttack(5)\n  stop\n }\n}\n", "cannot pass parameters", 4 },
	{ "actor Bad7 {\n states {\n Spawn:\n  TNT1 A 1 A_Jump(256, 12.5 + )\n  stop\n }\n}\n", "", 4 },
	{ "actor Bad8 {\n states {\n Spawn:\n  TNT1 A 1 A_SeekerMissile(1)\n  stop\n }\n}\n", "", 4 },
};

TEST(ActionDefinitions, BadJumpsAndArgumentsAreLoadErrorsWithTheirLine)
{
	for (const LoadErrorCase &c : LoadErrorCases)
	{
		LoadedDefinitions loaded = LoadDefinitions(c.text);
		EXPECT_FALSE(loaded.ok) << c.text;
		std::string all = loaded.printed + loaded.error;
		EXPECT_NE(all.find(c.message), std::string::npos) << c.text << "\n" << all;
		std::string where = "line " + std::to_string(c.line) + ":";
		EXPECT_NE(all.find(where), std::string::npos) << c.text << "\n" << all;
	}
}

// A zero-tic state may jump elsewhere, and a state with tics may jump to itself.
TEST(ActionDefinitions, JumpsThatEndAreAccepted)
{
	LoadedDefinitions loaded = LoadDefinitions(
		"actor Good {\n states {\n Spawn:\n  TNT1 A 0 A_Jump(128, \"Rest\")\n  TNT1 A 1 A_Jump(256, \"Spawn\")\n"
		" Rest:\n  TNT1 A 3 A_Jump(256, \"Rest\")\n  stop\n }\n}\n");
	EXPECT_TRUE(loaded.ok) << loaded.error << loaded.printed;
}

// The argument text for a required parameter of a type letter; null for a variable list.
static const char *ArgumentFor(char type)
{
	switch (type)
	{
	case 'X': case 'Y': return "1";
	case 'L': return "\"Spawn\"";
	case 'M': return "\"Probe\"";
	case 'T': return "\"None\"";
	case 'S': return "\"\"";
	case 'C': return "\"\"";
	default: return nullptr;
	}
}

// Every action the engine's definitions declare is bound to a function of the program, can be
// called from a definition with its required arguments, and runs on an actor with a target.
TEST(ActionDefinitions, EveryDeclaredActionIsBoundAndCallable)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	const PClass *actor = RUNTIME_CLASS(AActor);
	std::vector<std::string> calls;
	for (unsigned i = 0; i < actor->Symbols.Size(); ++i)
	{
		PSymbol *sym = actor->Symbols[i];
		if (sym->SymbolType != SYM_ActionFunction) continue;
		PSymbolActionFunction *func = static_cast<PSymbolActionFunction *>(sym);
		EXPECT_NE(func->Function, nullptr) << sym->SymbolName.GetChars();
		std::string call = sym->SymbolName.GetChars();
		std::string args;
		bool callable = true;
		for (const char *p = func->Arguments.GetChars(); *p != 0 && isupper((unsigned char)*p); ++p)
		{
			const char *arg = ArgumentFor(*p);
			if (arg == nullptr) { callable = false; break; }
			args += args.empty() ? "" : ", ";
			args += arg;
		}
		if (!callable) continue;
		if (!args.empty()) call += "(" + args + ")";
		calls.push_back(call);
	}
	ASSERT_GT(calls.size(), 150u);

	std::string probe = "actor Probe { Radius 16 Height 56 Health 100 +SHOOTABLE +SOLID +ISMONSTER states {\n"
		" Spawn:\n  TNT1 A -1\n  stop\n";
	for (size_t i = 0; i < calls.size(); ++i)
	{
		probe += " P" + std::to_string(i) + ":\n  TNT1 A 5 " + calls[i] + "\n  TNT1 A -1\n  stop\n";
	}
	probe += " }\n}\n";
	loaded = LoadDefinitions(probe);
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;

	R_InitTables();
	PlayLevel room(RoomGrid(1, 1, 512));
	ASSERT_TRUE(room.ok);
	for (size_t i = 0; i < calls.size(); ++i)
	{
		AActor *self = room.Place("Probe", 100, 100);
		AActor *target = room.Place("Probe", 300, 100);
		ASSERT_NE(self, nullptr);
		self->SetState(self->SpawnState);
		target->SetState(target->SpawnState);
		self->target = target;
		self->SetState(self->FindState(FName(("P" + std::to_string(i)).c_str())));
		DThinker::DestroyAllThinkers();
	}
}

TEST(ActionFrameConversions, DegreesBecomeBinaryAngles)
{
	struct Case { double degrees; angle_t angle; };
	const Case cases[] = {
		{ 0, 0 }, { 90, ANGLE_90 }, { 180, ANGLE_180 }, { 1, 11930464 }, { -90, ANGLE_270 }, { 45.5, 542836144 },
		{ 1e300, 0 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(DegreesToAngle(c.degrees), c.angle) << c.degrees;
	}
}
