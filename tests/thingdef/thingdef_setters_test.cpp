// The actions that change an actor's own data: flags and the level's totals, fades, user variables
// and their bounds, arguments, sizes and gravity, tics and the pointer shuffles.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "p_map.h"
#include "renderstyle.h"
#include "a_sharedglobal.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

// Checks actor state functions that write to the actor itself, by running them inside a small
// loaded room. The script here gives one actor a label per action call. A test enters a label,
// which runs its action at once, then reads the changed fields, the level total, the console text
// or the thinker that was created. Every test starts from a new room with one Setter in it, and
// within a test the labels run on that same actor, so later checks can depend on what earlier
// labels left behind.
const char Definitions[] =
	"actor Body { Radius 16 Height 56 +SOLID states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Setter { Radius 16 Height 56 Health 50 +SOLID +ISMONSTER +COUNTKILL +SHOOTABLE\n"
	" var int user_count;\n var int user_list[5];\n states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" Uncount:\n  TNT1 A 5 A_ChangeFlag(\"COUNTKILL\", false)\n  TNT1 A -1\n  stop\n"
	" Count:\n  TNT1 A 5 A_ChangeFlag(\"COUNTKILL\", true)\n  TNT1 A -1\n  stop\n"
	" Ghost:\n  TNT1 A 5 A_ChangeFlag(\"NOBLOCKMAP\", true)\n  TNT1 A -1\n  stop\n"
	" Dotted:\n  TNT1 A 5 A_ChangeFlag(\"Actor.NOGRAVITY\", true)\n  TNT1 A -1\n  stop\n"
	" Unknown:\n  TNT1 A 5 A_ChangeFlag(\"%s%s%n\", true)\n  TNT1 A -1\n  stop\n"
	" FadeOut:\n  TNT1 A 1 A_FadeOut(0, FTF_REMOVE)\n  TNT1 A -1\n  stop\n"
	" FadeTo:\n  TNT1 A 1 A_FadeTo(0.5, 0.2)\n  TNT1 A -1\n  stop\n"
	" Translucent:\n  TNT1 A 1 A_SetTranslucent(1.5, 0)\n  TNT1 A -1\n  stop\n"
	" UserVar:\n  TNT1 A 1 A_SetUserVar(\"user_count\", 7)\n  TNT1 A -1\n  stop\n"
	" NotVar:\n  TNT1 A 1 A_SetUserVar(\"user_list\", 7)\n  TNT1 A -1\n  stop\n"
	" ArrayIn:\n  TNT1 A 1 A_SetUserArray(\"user_list\", 4, 9)\n  TNT1 A -1\n  stop\n"
	" ArrayOut:\n  TNT1 A 1 A_SetUserArray(\"user_list\", 5, 9)\n  TNT1 A -1\n  stop\n"
	" ArgBad:\n  TNT1 A 1 A_SetArg(-1, 3)\n  TNT1 A -1\n  stop\n"
	" ArgGood:\n  TNT1 A 1 A_SetArg(2, 3)\n  TNT1 A -1\n  stop\n"
	" Special:\n  TNT1 A 1 A_SetSpecial(80, 1, 2, 3, 4, 5)\n  TNT1 A -1\n  stop\n"
	" Scale:\n  TNT1 A 1 A_SetScale(2)\n  TNT1 A -1\n  stop\n"
	" Gravity:\n  TNT1 A 1 A_SetGravity(20)\n  TNT1 A -1\n  stop\n"
	" Tics:\n  TNT1 A 1 A_SetTics(77)\n  TNT1 A -1\n  stop\n"
	" Swap:\n  TNT1 A 5 A_RearrangePointers(AAPTR_MASTER, AAPTR_TARGET, AAPTR_DEFAULT, PTROP_NOSAFEGUARDS)\n  TNT1 A -1\n  stop\n"
	" Transfer:\n  TNT1 A 5 A_TransferPointer(AAPTR_DEFAULT, AAPTR_TARGET, AAPTR_MASTER, AAPTR_TRACER)\n  TNT1 A -1\n  stop\n"
	" BlendFade:\n  TNT1 A 5 A_SetBlend(\"ff 00 00\", 0.5, 35)\n  TNT1 A -1\n  stop\n"
	" BlendTo:\n  TNT1 A 5 A_SetBlend(\"ff 00 00\", 0.5, 35, \"00 00 ff\")\n  TNT1 A -1\n  stop\n"
	" BlendNone:\n  TNT1 A 5 A_SetBlend(\"none\", 0.5, 35, \"none\")\n  TNT1 A -1\n  stop\n"
	" ClearTarget:\n  TNT1 A 5 A_ClearTarget\n  TNT1 A -1\n  stop\n"
	" Misc:\n  TNT1 A 0 A_SetMass(300)\n  TNT1 A 0 A_SetSpeed(7)\n  TNT1 A 0 A_SetDamageType(\"Fire\")\n"
	"  TNT1 A 0 A_SetSpecies(\"Imps\")\n  TNT1 A 0 A_SetFloatBobPhase(70)\n  TNT1 A 0 A_SetRipperLevel(3)\n  TNT1 A -1\n  stop\n"
	" }\n}\n";

class Setters : public PlayRoomTest
{
protected:
	// A failed load returns from here at once and leaves self null. The monster total is zeroed
	// before the Setter, itself a counted monster, is made.
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions }, RoomGrid(1, 1, 1024)));
		level.total_monsters = 0;
		self = Make("Setter", 500, 500);
	}
	// Enters the Spawn state explicitly after placing. A null from Place is handed on to the
	// caller.
	AActor *Make(const char *cls, double x, double y)
	{
		AActor *a = room->Place(cls, x, y);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	// SetState calls the action of the state it enters, so results can be checked straight after,
	// with no game tic in between. Running the same label again repeats its action.
	void Run(const char *label)
	{
		self->SetState(self->FindState(FName(label)));
	}
	// Reads the variable out of the actor's memory at the offset its class symbol records. The
	// name must be an int variable declared in the script, and index must lie within its array; a
	// plain variable uses index 0.
	int User(const char *name, int index = 0)
	{
		PSymbolVariable *var = static_cast<PSymbolVariable *>(self->GetClass()->Symbols.FindSymbol(FName(name), true));
		return reinterpret_cast<int *>(reinterpret_cast<BYTE *>(self) + var->offset)[index];
	}
	AActor *self = nullptr;
};

// Changing the kill flag moves the level's monster total with it.
TEST_F(Setters, KillFlagChangesMoveTheLevelTotals)
{
	// The Setter starts with COUNTKILL set, so clearing it takes 5 to 4 and setting it again gives
	// 5.
	level.total_monsters = 5;
	Run("Uncount");
	EXPECT_FALSE(self->flags & MF_COUNTKILL);
	EXPECT_EQ(level.total_monsters, 4);
	Run("Count");
	EXPECT_EQ(level.total_monsters, 5);
	// The flag is already set here, so a second request must not count the actor twice.
	Run("Count");
	EXPECT_EQ(level.total_monsters, 5);
}

// No blockmap: the actor is taken out of the blockmap at once and stops blocking.
TEST_F(Setters, NoBlockmapStopsBlockingAtOnce)
{
	// The centres are 10 units apart and both radii are 16, so the two solid boxes overlap until
	// the Setter leaves the blockmap.
	AActor *other = Make("Body", 510, 500);
	EXPECT_FALSE(P_TestMobjLocation(other));
	Run("Ghost");
	EXPECT_TRUE(P_TestMobjLocation(other));
	// The flag name may also carry its class as a prefix.
	Run("Dotted");
	EXPECT_TRUE(self->flags & MF_NOGRAVITY);
}

// A flag name with format characters is printed as text.
TEST_F(Setters, AnUnknownFlagNameIsPrintedAsText)
{
	std::string printed = CaptureConsole([&] { Run("Unknown"); });
	EXPECT_NE(printed.find("Unknown flag '%s%s%n' in 'Setter'"), std::string::npos) << printed;
}

// A fade out by the default tenth removes an opaque actor on the eleventh step.
TEST_F(Setters, FadeOutRemovesOnTheEleventhStep)
{
	// An amount of 0 selects the default step, 6553 in fixed point. Ten steps take 65530 from
	// 65536 and leave 6, so the actor is still there; the next step uses that up and FTF_REMOVE
	// destroys it.
	for (int i = 0; i < 10; ++i)
	{
		Run("FadeOut");
	}
	EXPECT_EQ(self->alpha, 65536 - 10 * 6553);
	EXPECT_FALSE(self->ObjectFlags & OF_EuthanizeMe);
	Run("FadeOut");
	// Destruction only marks the object at first, which is why self can still be read here.
	EXPECT_TRUE(self->ObjectFlags & OF_EuthanizeMe);
}

TEST_F(Setters, FadeToStopsAtItsTarget)
{
	self->alpha = FRACUNIT;
	// Each step takes 0.2, or 13107. The third would reach 26215, below the target of 0.5, so it
	// stops at 32768, and a fourth changes nothing.
	const fixed_t expected[] = { 52429, 39322, 32768, 32768 };
	for (fixed_t e : expected)
	{
		Run("FadeTo");
		EXPECT_EQ(self->alpha, e);
	}
	// The requested alpha of 1.5 is cut to fully opaque.
	Run("Translucent");
	EXPECT_EQ(self->alpha, FRACUNIT);
	EXPECT_EQ(self->RenderStyle, LegacyRenderStyles[STYLE_Translucent]);
}

TEST_F(Setters, UserVariablesAndTheirBounds)
{
	Run("UserVar");
	EXPECT_EQ(User("user_count"), 7);
	// The array has 5 elements, so 4 is the last valid index and 5 the first refused one.
	Run("ArrayIn");
	EXPECT_EQ(User("user_list", 4), 9);
	std::string printed = CaptureConsole([&] { Run("ArrayOut"); });
	EXPECT_NE(printed.find("5 is out of bounds in array user_list in class Setter"), std::string::npos) << printed;
	// An array is refused by the action for single variables, even though the name exists.
	printed = CaptureConsole([&] { Run("NotVar"); });
	EXPECT_NE(printed.find("user_list is not a user variable in class Setter"), std::string::npos) << printed;
}

TEST_F(Setters, PropertiesTakeTheirValues)
{
	// A negative index is ignored, leaving the first argument at 0.
	Run("ArgBad");
	EXPECT_EQ(self->args[0], 0);
	Run("ArgGood");
	EXPECT_EQ(self->args[2], 3);
	Run("Special");
	EXPECT_EQ(self->special, 80);
	EXPECT_EQ(self->args[4], 5);
	Run("Scale");
	EXPECT_EQ(self->scaleX, 2 * FRACUNIT);
	EXPECT_EQ(self->scaleY, 2 * FRACUNIT);
	// The script asks for 20, and the result is held to 10.
	Run("Gravity");
	EXPECT_EQ(self->gravity, 10 * FRACUNIT);
	// The state lasts 1 tic, so finding 77 shows that the action's value replaces the state's own
	// duration.
	Run("Tics");
	EXPECT_EQ(self->tics, 77);
	// Misc asks for a phase of 70, which is refused, so the earlier phase is kept for comparison.
	// Its action states last 0 tics, so one Run passes through all six.
	BYTE phase = self->FloatBobPhase;
	Run("Misc");
	EXPECT_EQ(self->Mass, 300);
	EXPECT_EQ(self->Speed, 7 * FRACUNIT);
	EXPECT_EQ(self->DamageType, FName("Fire"));
	EXPECT_EQ(self->GetSpecies(), FName("Imps"));
	EXPECT_EQ(self->FloatBobPhase, phase);
	EXPECT_EQ(self->RipperLevel, 3);
}

TEST_F(Setters, PointersAreRearrangedFromTheOldValues)
{
	AActor *a = Make("Body", 100, 100);
	AActor *b = Make("Body", 200, 100);
	self->target = a;
	self->master = b;
	// Target takes the old master and master the old target. Assigning them one after the other
	// without saving the old values would leave both pointing at the same body.
	Run("Swap");
	EXPECT_EQ(self->target, b);
	EXPECT_EQ(self->master, a);

	// This relies on the swap: target is now b and master is a, so the Setter's master is copied
	// into the tracer of b.
	Run("Transfer");
	EXPECT_EQ(b->tracer, a);

	Run("ClearTarget");
	EXPECT_EQ(self->target, nullptr);
}

// A blend fades from the first colour at the given alpha to the second at none; without a second
// colour it fades out in the first, and "none" is black.
TEST_F(Setters, BlendsFadeToTheSecondColourOrOutInTheFirst)
{
	struct Case { const char *label; float from[4], to[4]; };
	// The fourth number is alpha: 0.5 at the start and 0 at the end in each case, whatever the
	// colour.
	const Case cases[] = {
		{ "BlendFade", { 1, 0, 0, 0.5f }, { 1, 0, 0, 0 } },
		{ "BlendTo", { 1, 0, 0, 0.5f }, { 0, 0, 1, 0 } },
		{ "BlendNone", { 0, 0, 0, 0.5f }, { 0, 0, 0, 0 } },
	};
	for (const Case &c : cases)
	{
		Run(c.label);
		TThinkerIterator<DFlashFader> it;
		DFlashFader *fader = it.Next();
		ASSERT_NE(fader, nullptr) << c.label;
		EXPECT_EQ(fader->WhoFor(), self) << c.label;
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_FLOAT_EQ(fader->Blends[0][i], c.from[i]) << c.label << " start " << i;
			EXPECT_FLOAT_EQ(fader->Blends[1][i], c.to[i]) << c.label << " end " << i;
		}
		// The iterator takes the first fader it finds, so this one has to go before the next case
		// makes its own.
		fader->Destroy();
	}
}

}
