// The shared dying and flag actions: unblocking and dropping, facing the walking direction, the
// flag switches, freezing and shattering into chunks, the switchable decorations and the corpse
// queue with its limit set from command text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_action.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "info.h"
#include "m_random.h"
#include "p_conversation.h"
#include "p_lnspec.h"
#include "thingdef.h"

using namespace testsupport;

EXTERN_CVAR(Int, sv_corpsequeuesize);

namespace
{

const char SharedDefinitions[] =
	"actor GiftClip : Ammo { inventory.amount 10 inventory.maxamount 200 }\n"
	"actor Giver { +SOLID +SHOOTABLE +ISMONSTER health 50 radius 20 height 56 DropItem \"GiftClip\" DropItem \"NoSuchThing\"\n"
	" states {\n Spawn:\n  TROO A -1\n  stop\n Death:\n  TROO B 5 A_NoBlocking\n  TROO C -1\n  stop\n }\n}\n"
	"actor SmallGiver : Giver { radius 16 height 16 }\n"
	"actor GiverBody : PlayerPawn { DropItem \"GiftClip\" }\n"
	"actor Lamp : SwitchableDecoration { states {\n Spawn:\n  TLMP A -1\n  stop\n"
	" Active:\n  TLMP B -1\n  stop\n Inactive:\n  TLMP C -1\n  stop\n }\n}\n"
	"actor OneWayLamp : SwitchingDecoration { states {\n Spawn:\n  TLMP A -1\n  stop\n"
	" Active:\n  TLMP B -1\n  stop\n Inactive:\n  TLMP C -1\n  stop\n }\n}\n"
	"actor Body { health 0 radius 20 height 56 states {\n Spawn:\n  TROO C -1\n  stop\n }\n}\n";

class SharedActions : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ SharedDefinitions }, RoomGrid(1, 1, 512)));
		RunConsole("sv_corpsequeuesize 64");
		// As the start-up does: a new queue size applies at once.
		FBaseCVar::EnableCallbacks();
	}
	void TearDown() override
	{
		RunConsole("sv_corpsequeuesize 64");
		FBaseCVar::DisableCallbacks();
		DamageRoomTest::TearDown();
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
		while ((mo = it.Next()) != nullptr) if (mo->GetClass() == Class(cls)) ++n;
		return n;
	}
	// The queued corpses, oldest first, and the head's count.
	static std::vector<AActor *> Queue(DWORD *count = nullptr)
	{
		std::vector<AActor *> corpses;
		TThinkerIterator<DCorpsePointer> it(STAT_CORPSEPOINTER);
		DCorpsePointer *p;
		bool first = true;
		while ((p = it.Next()) != nullptr)
		{
			if (first && count != nullptr) *count = p->Count;
			first = false;
			corpses.push_back(p->Corpse);
		}
		return corpses;
	}
};

}

// The dying actor stops blocking and drops its list's items (names without a class are skipped);
// a stealth monster stays visible; a player's body drops nothing.
TEST_F(SharedActions, UnblockDrops)
{
	AActor *giver = Make("Giver", 256, 256);
	giver->flags |= MF_STEALTH;
	giver->alpha = 0;
	giver->fadedir = -1;
	Run(giver, "A_NoBlocking");
	EXPECT_FALSE(giver->flags & MF_SOLID);
	EXPECT_EQ(giver->alpha, FRACUNIT);
	EXPECT_EQ(giver->fadedir, 0) << "and stops fading";
	EXPECT_EQ(Count("GiftClip"), 1);

	Run(Make("Giver", 100, 100), "A_Fall");
	EXPECT_EQ(Count("GiftClip"), 2) << "A_Fall is the same";

	A_Unblock(Make("Giver", 300, 100), false);
	EXPECT_EQ(Count("GiftClip"), 2) << "without drop nothing is dropped";

	AActor *body = Make("GiverBody", 400, 400);
	A_Unblock(body, true);
	EXPECT_EQ(Count("GiftClip"), 2) << "a player's body drops nothing";
	EXPECT_FALSE(body->flags & MF_SOLID);
}

// A speaker whose dialogue page names an item drops that item alone, with or without drop, and
// loses the page; with no item on the page the drop list applies as usual.
TEST_F(SharedActions, UnblockDropsTheDialogueItem)
{
	struct Case { bool drop; bool pageItem; int clips, givers; };
	const Case cases[] = {
		{ true, true, 0, 1 },
		{ false, true, 0, 1 },
		{ true, false, 1, 0 },
		{ false, false, 0, 0 },
	};
	for (const Case &c : cases)
	{
		FKestelDialogueNode page;
		page.DropClass = c.pageItem ? Class("SmallGiver") : nullptr;
		AActor *speaker = Make("Giver", 256, 256);
		speaker->Conversation = &page;
		int clips = Count("GiftClip"), givers = Count("SmallGiver");
		A_Unblock(speaker, c.drop);
		EXPECT_EQ(Count("GiftClip") - clips, c.clips) << "drop " << c.drop << ", page item " << c.pageItem;
		EXPECT_EQ(Count("SmallGiver") - givers, c.givers) << "drop " << c.drop << ", page item " << c.pageItem;
		EXPECT_EQ(speaker->Conversation, nullptr);
		speaker->Destroy();
	}
}

TEST_F(SharedActions, FaceMovementDirection)
{
	AActor *mo = Make("Giver", 256, 256);
	for (int dir = 0; dir < 8; dir++)
	{
		mo->angle = 12345;
		mo->movedir = BYTE(dir);
		FaceMovementDirection(mo);
		EXPECT_EQ(mo->angle, angle_t(dir) * 0x20000000u) << "direction " << dir;
	}
	mo->angle = 12345;
	mo->movedir = 8;
	FaceMovementDirection(mo);
	EXPECT_EQ(mo->angle, 12345u) << "no direction, no turn";
}

// Each row: a flag action, and the flags it must leave set and clear (flags word, bit).
TEST_F(SharedActions, FlagSwitches)
{
	struct Case { const char *action; int word; uint32_t set, clear; };
	const Case cases[] = {
		{ "A_HideThing", 0, 0, 0 },
		{ "A_SetInvulnerable", 2, MF2_INVULNERABLE, 0 },
		{ "A_UnSetInvulnerable", 2, 0, MF2_INVULNERABLE },
		{ "A_SetReflective", 2, MF2_REFLECTIVE, 0 },
		{ "A_UnSetReflective", 2, 0, MF2_REFLECTIVE },
		{ "A_SetReflectiveInvulnerable", 2, MF2_REFLECTIVE | MF2_INVULNERABLE, 0 },
		{ "A_UnSetReflectiveInvulnerable", 2, 0, MF2_REFLECTIVE | MF2_INVULNERABLE },
		{ "A_SetShootable", 1, MF_SHOOTABLE, 0 },
		{ "A_UnSetShootable", 1, 0, MF_SHOOTABLE },
		{ "A_NoGravity", 1, MF_NOGRAVITY, 0 },
		{ "A_Gravity", 1, 0, MF_NOGRAVITY },
		{ "A_LowGravity", 1, 0, MF_NOGRAVITY },
		{ "A_SetFloorClip", 2, MF2_FLOORCLIP, 0 },
		{ "A_UnSetFloorClip", 2, 0, MF2_FLOORCLIP },
	};
	AActor *mo = Make("Giver", 256, 256);
	for (const Case &c : cases)
	{
		Run(mo, c.action);
		uint32_t word = c.word == 1 ? uint32_t(mo->flags.GetValue()) : uint32_t(mo->flags2.GetValue());
		if (c.set != 0) EXPECT_EQ(word & c.set, c.set) << c.action;
		if (c.clear != 0) EXPECT_EQ(word & c.clear, 0u) << c.action;
	}
	Run(mo, "A_HideThing");
	EXPECT_TRUE(mo->renderflags & RF_INVISIBLE);
	Run(mo, "A_UnHideThing");
	EXPECT_FALSE(mo->renderflags & RF_INVISIBLE);
	Run(mo, "A_SetShootable");
	EXPECT_FALSE(mo->flags2 & MF2_NONSHOOTABLE);
	Run(mo, "A_UnSetShootable");
	EXPECT_TRUE(mo->flags2 & MF2_NONSHOOTABLE);
	Run(mo, "A_Gravity");
	EXPECT_EQ(mo->gravity, FRACUNIT);
	Run(mo, "A_LowGravity");
	EXPECT_EQ(mo->gravity, FRACUNIT / 8);
	Run(mo, "A_UnSetFloorClip");
	EXPECT_EQ(mo->floorclip, 0);
}

namespace
{
int FrozenSpecialCalls;
int FrozenSpecialArg;
int FrozenSpecial(line_t *, AActor *, bool, int arg1, int, int, int, int)
{
	FrozenSpecialCalls++;
	FrozenSpecialArg = arg1;
	return 1;
}
}

// Freezing: 75 + two draws tics, a solid pushable ice corpse of its class's height; a monster's
// special runs at once and is cleared.
TEST_F(SharedActions, FreezeDeath)
{
	lnSpecFunc saved = LineSpecials[250];
	LineSpecials[250] = FrozenSpecial;
	AActor *mo = Make("Giver", 256, 256);
	mo->height = 10 * FRACUNIT;
	mo->flags &= ~MF_SOLID;
	mo->special = 250;
	mo->args[0] = 77;
	FrozenSpecialCalls = 0;
	Run(mo, "A_FreezeDeath");
	LineSpecials[250] = saved;
	EXPECT_GE(mo->tics, 75);
	EXPECT_LE(mo->tics, 75 + 510);
	EXPECT_TRUE(mo->flags & MF_SOLID);
	EXPECT_TRUE(mo->flags & MF_ICECORPSE);
	EXPECT_TRUE(mo->flags2 & MF2_PUSHABLE);
	EXPECT_TRUE(mo->flags3 & MF3_CRASHED);
	EXPECT_EQ(mo->height, 56 * FRACUNIT);
	EXPECT_EQ(FrozenSpecialCalls, 1);
	EXPECT_EQ(FrozenSpecialArg, 77);
	EXPECT_EQ(mo->special, 0);

	// A stealth monster frozen while fading out stays a visible statue.
	AActor *stealthy = Make("Giver", 300, 300);
	stealthy->flags |= MF_STEALTH;
	stealthy->alpha = FRACUNIT / 2;
	stealthy->fadedir = -1;
	Run(stealthy, "A_FreezeDeath");
	EXPECT_EQ(stealthy->alpha, FRACUNIT);
	EXPECT_EQ(stealthy->fadedir, 0);
}

// Shattering: a sliding statue waits 105 tics more unless it was hit; a 20 x 56 statue breaks into
// 29 to 43 chunks, a 16 x 16 one into 25; the statue is then removed.
TEST_F(SharedActions, FreezeDeathChunks)
{
	AActor *mo = Make("Giver", 256, 256);
	mo->velx = FRACUNIT;
	Run(mo, "A_FreezeDeathChunks");
	EXPECT_EQ(mo->tics, 105);
	EXPECT_EQ(Count("IceChunk"), 0);

	mo->flags6 |= MF6_SHATTERING;
	Run(mo, "A_FreezeDeathChunks");
	int chunks = Count("IceChunk");
	EXPECT_GE(chunks, 29);
	EXPECT_LE(chunks, 43);
	EXPECT_EQ(mo->velx, 0);
	EXPECT_EQ(mo->state, mo->FindState(NAME_Null)) << "the statue goes";

	for (int i = 0; i < 5; i++)
	{
		AActor *small = Make("SmallGiver", 128, 128);
		int before = Count("IceChunk");
		Run(small, "A_FreezeDeathChunks");
		EXPECT_EQ(Count("IceChunk") - before, 25);
	}
}

// An add-on's chunk of a single state: every chunk starts in that state, none past the chunk's
// own states.
class ShortChunks : public SharedActions
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ SharedDefinitions,
			"actor ShortChunk replaces IceChunk { states {\n Spawn:\n  ICEC A 10\n  stop\n }\n}\n" },
			RoomGrid(1, 1, 512)));
	}
	void TearDown() override
	{
		DamageRoomTest::TearDown();
	}
};

TEST_F(ShortChunks, ChunksStayInTheirOwnStates)
{
	AActor *mo = Make("Giver", 256, 256);
	Run(mo, "A_FreezeDeathChunks");
	FActorInfo *info = Class("ShortChunk")->ActorInfo;
	int chunks = 0;
	TThinkerIterator<AActor> it;
	AActor *chunk;
	while ((chunk = it.Next()) != nullptr)
	{
		if (chunk->GetClass() != Class("ShortChunk")) continue;
		chunks++;
		EXPECT_EQ(chunk->state, info->ClassStates);
	}
	EXPECT_GE(chunks, 29);
}

TEST_F(SharedActions, IceSetTics)
{
	AActor *mo = Make("Giver", 256, 256);
	for (int i = 0; i < 50; i++)
	{
		Run(mo, "A_IceSetTics");
		EXPECT_GE(mo->tics, 70);
		EXPECT_LE(mo->tics, 133);
	}
}

// The switchable decorations: on and off; the switching kind only goes on.
TEST_F(SharedActions, SwitchableDecorations)
{
	AActor *lamp = Make("Lamp", 256, 256);
	lamp->Activate(nullptr);
	EXPECT_EQ(lamp->state, lamp->FindState(NAME_Active));
	lamp->Deactivate(nullptr);
	EXPECT_EQ(lamp->state, lamp->FindState(NAME_Inactive));

	AActor *oneway = Make("OneWayLamp", 128, 128);
	oneway->Activate(nullptr);
	EXPECT_EQ(oneway->state, oneway->FindState(NAME_Active));
	oneway->Deactivate(nullptr);
	EXPECT_EQ(oneway->state, oneway->FindState(NAME_Active)) << "it cannot be switched off";
}

// The corpse queue keeps at most its size; the oldest goes first and the count stays at the limit.
TEST_F(SharedActions, CorpseQueueLimit)
{
	EXPECT_EQ(RunConsole("sv_corpsequeuesize 5"), "");
	EXPECT_EQ(*sv_corpsequeuesize, 5);
	std::vector<AActor *> bodies;
	for (int i = 0; i < 6; i++)
	{
		bodies.push_back(Make("Body", 40 + i * 40, 256));
		Run(bodies.back(), "A_QueueCorpse");
	}
	DWORD count = 0;
	std::vector<AActor *> queued = Queue(&count);
	EXPECT_EQ(count, 5u);
	ASSERT_EQ(queued.size(), 5u);
	EXPECT_EQ(queued[0], bodies[1]);
	EXPECT_TRUE(bodies[0]->ObjectFlags & OF_EuthanizeMe) << "the sixth pushed out the first";

	// Lowering the limit destroys the oldest at once; raising it destroys nothing.
	RunConsole("sv_corpsequeuesize 2");
	queued = Queue(&count);
	EXPECT_EQ(count, 2u);
	ASSERT_EQ(queued.size(), 2u);
	EXPECT_EQ(queued[0], bodies[4]);
	for (int i = 1; i <= 3; i++) EXPECT_TRUE(bodies[i]->ObjectFlags & OF_EuthanizeMe) << i;
	RunConsole("sv_corpsequeuesize 10");
	EXPECT_EQ(Queue(&count).size(), 2u);
	EXPECT_EQ(count, 2u);

	// Taken off the queue, a corpse stays; its entry goes.
	Run(bodies[4], "A_DeQueueCorpse");
	queued = Queue(&count);
	ASSERT_EQ(queued.size(), 1u);
	EXPECT_EQ(queued[0], bodies[5]);
	EXPECT_EQ(count, 1u);
	EXPECT_FALSE(bodies[4]->ObjectFlags & OF_EuthanizeMe);

	// Size 0: nothing more is queued, nothing queued is lost.
	RunConsole("sv_corpsequeuesize 0");
	Run(Make("Body", 100, 100), "A_QueueCorpse");
	EXPECT_EQ(Queue().size(), 1u);
}

// The default limit is 64: the 65th corpse pushes out the first.
TEST_F(SharedActions, CorpseQueueDefault)
{
	EXPECT_EQ(*sv_corpsequeuesize, 64);
	AActor *first = nullptr;
	for (int i = 0; i < 65; i++)
	{
		AActor *body = Make("Body", 20 + (i % 16) * 30, 20 + (i / 16) * 30);
		if (first == nullptr) first = body;
		Run(body, "A_QueueCorpse");
	}
	DWORD count = 0;
	EXPECT_EQ(Queue(&count).size(), 64u);
	EXPECT_EQ(count, 64u);
	EXPECT_TRUE(first->ObjectFlags & OF_EuthanizeMe);
}
