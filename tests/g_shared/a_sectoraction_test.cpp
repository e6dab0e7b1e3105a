// Sector actions: the chain a sector keeps, who may set an action off, what fires on which kind,
// and actions that remove themselves.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/specialrecorder.h"

#include "actor.h"
#include "d_player.h"
#include "dthinker.h"
#include "a_sectoraction.h"
#include "p_lnspec.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

class SectorActions : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Mover { radius 16 height 56 }\n"
			"actor Crosser : Mover { +ACTIVATEMCROSS }\n"
			"actor Shot : Mover { +MISSILE +ACTIVATEPCROSS }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}

	// An action of that class in the west room running the test special.
	ASectorAction *Action(const char *cls, int name, bool succeeds = true)
	{
		AActor *a = AActor::StaticSpawn(Class(cls), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
		a->special = SpecialRecorder::Special;
		a->args[0] = name;
		a->args[1] = succeeds;
		return static_cast<ASectorAction *>(a);
	}
	AActor *Make(const char *cls, bool player = false)
	{
		AActor *a = AActor::StaticSpawn(Class(cls), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
		a->player = player ? &players[0] : nullptr;
		return a;
	}
	// The names of the actions in the west room's chain, head first.
	static std::vector<int> Chain()
	{
		std::vector<int> names;
		for (AActor *a = sectors[0].SecActTarget; a != nullptr; a = a->tracer)
		{
			names.push_back(a->args[0]);
		}
		return names;
	}
	SpecialRecorder recorder;
	std::vector<int> &Fired = SpecialRecorder::Names();
	std::unique_ptr<PlayLevel> room;
};

TEST_F(SectorActions, EveryActionOfTheChainSeesEveryTriggerNewestFirst)
{
	Action("SecActEnter", 1);
	Action("SecActExit", 2);
	Action("SecActEnter", 3);
	EXPECT_EQ(Chain(), (std::vector<int>{ 3, 2, 1 }));
	AActor *body = Make("Mover", true);

	// The exit action in the middle does not stop the enter action behind it.
	EXPECT_FALSE(sectors[0].SecActTarget->TriggerAction(body, SECSPAC_Enter));
	EXPECT_EQ(Fired, (std::vector<int>{ 3, 1 }));
	Fired.clear();
	EXPECT_FALSE(P_TriggerSectorActions(&sectors[0], body, SECSPAC_Exit));
	EXPECT_EQ(Fired, (std::vector<int>{ 2 }));
	Fired.clear();
	// A sector without actions has nothing to run.
	EXPECT_FALSE(P_TriggerSectorActions(&sectors[1], body, SECSPAC_Enter));
	EXPECT_TRUE(Fired.empty());
	body->player = nullptr;
}

TEST_F(SectorActions, EachKindFiresItsOwnClass)
{
	struct Case { const char *cls; int kind; bool byuse; };
	const Case cases[] = {
		{ "SecActEnter", SECSPAC_Enter, false },
		{ "SecActExit", SECSPAC_Exit, false },
		{ "SecActHitFloor", SECSPAC_HitFloor, false },
		{ "SecActHitCeil", SECSPAC_HitCeiling, false },
		{ "SecActUse", SECSPAC_Use, true },
		{ "SecActUseWall", SECSPAC_UseWall, true },
		{ "SecActEyesDive", SECSPAC_EyesDive, false },
		{ "SecActEyesSurface", SECSPAC_EyesSurface, false },
		{ "SecActEyesBelowC", SECSPAC_EyesBelowC, false },
		{ "SecActEyesAboveC", SECSPAC_EyesAboveC, false },
		{ "SecActHitFakeFloor", SECSPAC_HitFakeFloor, false },
	};
	AActor *body = Make("Mover", true);
	for (const Case &c : cases)
	{
		ASectorAction *action = Action(c.cls, c.kind);
		EXPECT_EQ(action->IsActivatedByUse(), c.byuse) << c.cls;
		for (int kind = 1; kind <= 1024; kind <<= 1)
		{
			Fired.clear();
			P_TriggerSectorActions(&sectors[0], body, kind);
			EXPECT_EQ(Fired.size(), kind == c.kind ? 1u : 0u) << c.cls << " kind " << kind;
		}
		action->Destroy();
		EXPECT_EQ(sectors[0].SecActTarget, nullptr);
	}
	body->player = nullptr;
}

TEST_F(SectorActions, WhoMaySetAnActionOff)
{
	// Each row: the action's flags, the triggerer, and whether it fires.
	struct Case { const char *name; bool friendly, ambush, dormant; const char *cls; bool player, fires; };
	const Case cases[] = {
		{ "player", false, false, false, "Mover", true, true },
		{ "player, friendly action", true, false, false, "Mover", true, false },
		{ "monster", false, false, false, "Mover", false, false },
		{ "monster, ambush action", false, true, false, "Mover", false, false },
		{ "crossing monster, ambush action", false, true, false, "Crosser", false, true },
		{ "crossing monster", false, false, false, "Crosser", false, false },
		{ "projectile, dormant action", false, false, true, "Shot", false, true },
		{ "projectile", false, false, false, "Shot", false, false },
	};
	for (const Case &c : cases)
	{
		ASectorAction *action = Action("SecActEnter", 1);
		if (c.friendly) action->flags |= MF_FRIENDLY;
		if (c.ambush) action->flags |= MF_AMBUSH;
		if (c.dormant) action->Deactivate(nullptr);
		EXPECT_EQ((action->flags2 & MF2_DORMANT) != 0, c.dormant);
		AActor *who = Make(c.cls, c.player);
		Fired.clear();
		action->TriggerAction(who, SECSPAC_Enter);
		EXPECT_EQ(!Fired.empty(), c.fires) << c.name;
		action->Activate(nullptr);
		EXPECT_FALSE(action->flags2 & MF2_DORMANT);
		who->player = nullptr;
		who->Destroy();
		action->Destroy();
	}
	// No special: nothing to run for anyone.
	ASectorAction *empty = Action("SecActEnter", 1);
	empty->special = 0;
	AActor *body = Make("Mover", true);
	EXPECT_FALSE(empty->CanTrigger(body));
	body->player = nullptr;
}

TEST_F(SectorActions, AStandStillActionGoesOnlyWhenItsSpecialSucceeded)
{
	// The chain reports a success of any of its actions to the head, so the other action fails too.
	Action("SecActEnter", 1, false);
	ASectorAction *once = Action("SecActEnter", 2, false);
	once->flags4 |= MF4_STANDSTILL;
	AActor *body = Make("Mover", true);

	// A failing special keeps the action for a later try.
	P_TriggerSectorActions(&sectors[0], body, SECSPAC_Enter);
	EXPECT_EQ(Fired, (std::vector<int>{ 2, 1 }));
	EXPECT_EQ(Chain(), (std::vector<int>{ 2, 1 }));

	once->args[1] = 1;
	Fired.clear();
	P_TriggerSectorActions(&sectors[0], body, SECSPAC_Enter);
	EXPECT_EQ(Fired, (std::vector<int>{ 2, 1 }));
	EXPECT_EQ(Chain(), (std::vector<int>{ 1 }));
	body->player = nullptr;
}

TEST_F(SectorActions, DestroyingAnyActionKeepsTheRestOfTheChain)
{
	ASectorAction *a = Action("SecActEnter", 1);
	ASectorAction *b = Action("SecActEnter", 2);
	ASectorAction *c = Action("SecActEnter", 3);
	b->Destroy();
	EXPECT_EQ(Chain(), (std::vector<int>{ 3, 1 }));
	c->Destroy();
	EXPECT_EQ(Chain(), (std::vector<int>{ 1 }));
	a->Destroy();
	EXPECT_TRUE(Chain().empty());
}

TEST_F(SectorActions, AChainLinkedBackOntoItselfIsCutWhereTheLoopCloses)
{
	ASectorAction *a = Action("SecActEnter", 1);
	ASectorAction *b = Action("SecActEnter", 2);
	ASectorAction *c = Action("SecActEnter", 3);
	AActor *body = Make("Mover", true);

	// A link set by a script back to the head: each action still runs once, and the chain ends.
	a->tracer = c;
	EXPECT_FALSE(P_TriggerSectorActions(&sectors[0], body, SECSPAC_Enter));
	EXPECT_EQ(Fired, (std::vector<int>{ 3, 2, 1 }));
	EXPECT_EQ(Chain(), (std::vector<int>{ 3, 2, 1 }));
	Fired.clear();

	// An action linked to itself.
	c->tracer = c;
	EXPECT_FALSE(c->TriggerAction(body, SECSPAC_Enter));
	EXPECT_EQ(Fired, (std::vector<int>{ 3 }));
	EXPECT_EQ(Chain(), (std::vector<int>{ 3 }));

	// Removing an action the looping chain does not reach still ends.
	sectors[0].SecActTarget = b;
	a->tracer = b;
	c->Destroy();
	EXPECT_EQ(Chain(), (std::vector<int>{ 2, 1 }));
	body->player = nullptr;
}

}
