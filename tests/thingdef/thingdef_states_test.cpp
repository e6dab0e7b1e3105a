// State blocks: the states and labels a block makes, the flow keywords, jumps into other classes,
// action calls with their parameters, and the errors of bad blocks.

#include <string>

#include <gtest/gtest.h>

#include "support/cputime.h"
#include "support/definitions.h"

#include "actor.h"
#include "info.h"
#include "engineerrors.h"
#include "p_lnspec.h"
#include "sc_man.h"
#include "thingdef.h"
#include "thingdef_exp.h"

using namespace testsupport;

static int ActionCalls;
DEFINE_ACTION_FUNCTION(AActor, A_StateTestCount)
{
	ActionCalls++;
}

// The engine's definitions plus a class whose actions the test classes inherit.
static const char *const Holder =
	"actor Holder {\n"
	"  action native A_StateTestCount();\n"
	"  action native A_StateTestInt(int a, int b = 9);\n"
	"  action native A_StateTestJump(int chance = 256, state where = \"\");\n"
	"  action native A_StateTestMany(int count, ...);\n"
	"}\n";

DEFINE_ACTION_FUNCTION(AActor, A_StateTestInt) {}
DEFINE_ACTION_FUNCTION(AActor, A_StateTestJump) {}
DEFINE_ACTION_FUNCTION(AActor, A_StateTestMany) {}

static LoadedDefinitions Load(const std::string &text)
{
	return LoadDefinitions(std::vector<std::string>{ text }, Holder);
}

// A state as "SPRT F tics -> next": next is the index in the same block, "Class.n" in another
// block, or "stop".
static std::string Describe(const FActorInfo *info, const FState *st)
{
	std::string text = sprites[st->Sprite].name;
	text += ' ';
	text += char('A' + st->Frame);
	text += ' ' + std::to_string(st->Tics) + " -> ";
	if (st->NextState == nullptr)
	{
		text += "stop";
	}
	else if (info->OwnsState(st->NextState))
	{
		text += std::to_string(st->NextState - info->ClassStates);
	}
	else
	{
		const PClass *owner = FState::StaticFindStateOwner(st->NextState);
		text += std::string(owner->TypeName.GetChars()) + "." + std::to_string(st->NextState - owner->ActorInfo->ClassStates);
	}
	return text;
}

static std::string DescribeAll(const char *cls)
{
	const FActorInfo *info = Info(cls);
	std::string text;
	for (int i = 0; i < info->ClassStateCount; ++i)
	{
		text += Describe(info, &info->ClassStates[i]) + "\n";
	}
	return text;
}

// The index of the label's state in the class's block, or -1 when it is null or elsewhere.
static int LabelIndex(const char *cls, const char *label)
{
	FActorInfo *info = Info(cls);
	FState *st = info->FindStateByString(label, true);
	return st != nullptr && info->OwnsState(st) ? int(st - info->ClassStates) : -1;
}

// Each row: a state block and the states it makes.
struct BlockCase { const char *block; const char *states; };
static const BlockCase blockCases[] = {
	// The last state of a block without a flow keyword goes back to the first.
	{ "Spawn:\n TROO A 4\n TROO B 4\n", "TROO A 4 -> 1\nTROO B 4 -> 0\n" },
	{ "Spawn:\n TROO AB 4\n loop\n", "TROO A 4 -> 1\nTROO B 4 -> 0\n" },
	{ "Spawn:\n TROO A 4\n stop\n", "TROO A 4 -> stop\n" },
	{ "Spawn:\n TROO A 4\n TROO B 4\n wait\n", "TROO A 4 -> 1\nTROO B 4 -> 1\n" },
	{ "Spawn:\n TROO A 4\n TROO B 4\n fail\n", "TROO A 4 -> 1\nTROO B 4 -> 1\n" },
	// Loop goes back to the first state after the latest label.
	{ "Spawn:\n TROO A 4\nSee:\n TROO BC 4\n loop\n", "TROO A 4 -> 1\nTROO B 4 -> 2\nTROO C 4 -> 1\n" },
	{ "Spawn:\n TROO A 4\n goto See\nSee:\n TROO B 4\n goto Spawn\n", "TROO A 4 -> 1\nTROO B 4 -> 0\n" },
	{ "Spawn:\n TROO A 4\n goto See+1\nSee:\n TROO BC 4\n stop\n", "TROO A 4 -> 2\nTROO B 4 -> 2\nTROO C 4 -> stop\n" },
	{ "Spawn:\n TROO A 4\n goto See + 1\nSee:\n TROO BC 4\n stop\n", "TROO A 4 -> 2\nTROO B 4 -> 2\nTROO C 4 -> stop\n" },
	// The last of several flow keywords decides.
	{ "Spawn:\n TROO A 4\n goto Spawn\n wait\n", "TROO A 4 -> 0\n" },
	{ "Spawn:\n TROO A 4\n TROO B 4\n goto Spawn\n loop\n", "TROO A 4 -> 1\nTROO B 4 -> 0\n" },
	{ "Spawn:\n TROO A 4\n TROO B 4\n goto Spawn\n stop\n", "TROO A 4 -> 1\nTROO B 4 -> stop\n" },
	// A state before a label that goes straight on falls through to where the label goes.
	{ "Spawn:\n TROO A 4\nSee:\n goto Spawn\n", "TROO A 4 -> 0\n" },
	{ "Spawn:\n TROO A -1\n stop\n", "TROO A -1 -> stop\n" },
	{ "Spawn:\n TROO A 40000\n stop\n", "TROO A 32767 -> stop\n" },
	{ "Spawn:\n TROO A -5\n stop\n", "TROO A -1 -> stop\n" },
	{ "Spawn:\n TROO [\\] 1\n stop\n", "TROO [ 1 -> 1\nTROO \\ 1 -> 2\nTROO ] 1 -> stop\n" },
	{ "Spawn:\n TROO \"a^z\" 1\n stop\n", "TROO A 1 -> 1\nTROO \\ 1 -> 2\nTROO Z 1 -> stop\n" },
	// The characters after z name the same frames as those after Z.
	{ "Spawn:\n TROO \"{|}\" 1\n stop\n", "TROO [ 1 -> 1\nTROO \\ 1 -> 2\nTROO ] 1 -> stop\n" },
	{ "Spawn:\n ---- A 1\n #### # 1\n stop\n", "---- A 1 -> 1\n#### A 1 -> stop\n" },
	// A label followed by Loop on the next line is a state with the sprite LOOP.
	{ "Spawn:\n TROO A 1\nSee:\n LOOP A 1\n stop\n", "TROO A 1 -> 1\nLOOP A 1 -> stop\n" },
	{ "Spawn:\n TROO A 1 bright fast slow canraise offset(3, 4) light(\"x\")\n stop\n", "TROO A 1 -> stop\n" },
};

TEST(StateBlocks, BlocksMakeTheirStatesAndSuccessors)
{
	for (const BlockCase &c : blockCases)
	{
		std::string text = std::string("actor A : Holder {\n states {\n") + c.block + " }\n}\n";
		LoadedDefinitions loaded = Load(text);
		ASSERT_TRUE(loaded.ok) << text << "\n" << loaded.error << loaded.printed;
		EXPECT_EQ(DescribeAll("A"), c.states) << text;
		EXPECT_EQ(LabelIndex("A", "Spawn"), 0) << text;
	}
}

TEST(StateBlocks, MarksDurationsAndOffsets)
{
	ASSERT_TRUE(Load("actor A : Holder {\n states {\n Spawn:\n  TROO A 1 bright fast slow canraise offset(3, -4)\n"
		"  TROO B random(9, 2)\n  stop\n }\n}").ok);
	FState *a = &Info("A")->ClassStates[0];
	EXPECT_EQ(a->StateFlags, STF_FULLBRIGHT | STF_FAST | STF_SLOW | STF_CANRAISE);
	EXPECT_EQ(a->Misc1, 3);
	EXPECT_EQ(a->Misc2, -4);
	EXPECT_EQ(a->GetFullbright(), 0x10);
	FState *b = &Info("A")->ClassStates[1];
	EXPECT_EQ(b->Tics, 2);
	EXPECT_EQ(b->TicSpread, 7);
}

TEST(StateBlocks, NoDelayOnlyRightAfterSpawn)
{
	LoadedDefinitions loaded = Load("actor A : Holder {\n states {\n Spawn:\n  TROO AB 1 nodelay\n  TROO C 1 nodelay\n  stop\n }\n}");
	ASSERT_TRUE(loaded.ok) << loaded.error;
	FActorInfo *info = Info("A");
	EXPECT_TRUE(info->ClassStates[0].GetNoDelay());
	EXPECT_FALSE(info->ClassStates[1].GetNoDelay());	// only the first frame of a line keeps it
	EXPECT_FALSE(info->ClassStates[2].GetNoDelay());
	EXPECT_NE(loaded.printed.find("NODELAY may only be used immediately after Spawn:"), std::string::npos);
}

TEST(StateBlocks, LabelsSubLabelsAndOldDeathNames)
{
	ASSERT_TRUE(Load("actor A : Holder {\n states {\n Spawn:\n  TROO A 1\n  loop\n Death:\n  TROO B 1\n  stop\n"
		" Death.Fire:\n  TROO C 1\n  stop\n XDeath:\n  TROO D 1\n  stop\n Gone:\n  stop\n }\n}").ok);
	EXPECT_EQ(LabelIndex("A", "Death"), 1);
	EXPECT_EQ(LabelIndex("A", "Death.Fire"), 2);
	EXPECT_EQ(LabelIndex("A", "Burn"), 2);
	EXPECT_EQ(LabelIndex("A", "XDeath"), 3);
	EXPECT_EQ(LabelIndex("A", "Death.Extreme"), 3);
	// A label that stops at once is gone from the installed tree.
	EXPECT_EQ(Info("A")->FindStateByString("Gone", true), nullptr);
	// Not exact: the deepest label found.
	EXPECT_EQ(Info("A")->FindStateByString("Death.Ice", false), &Info("A")->ClassStates[1]);
	EXPECT_EQ(Info("A")->FindStateByString("Death.Ice", true), nullptr);
	EXPECT_EQ(Info("A")->FindStateByString("Death.Fire.More", false), &Info("A")->ClassStates[2]);
}

TEST(StateBlocks, InheritedLabelsSuperAndScopedJumps)
{
	LoadedDefinitions loaded = Load(
		"actor P : Holder {\n states {\n Spawn:\n  PPPP A 1\n See:\n  PPPP BCD 1\n  loop\n Pain:\n  PPPP E 1\n  stop\n }\n}\n"
		"actor C : P {\n states {\n Spawn:\n  CCCC A 1\n  goto Super::See+2\n Missile:\n  CCCC B 1\n  goto P::Pain\n"
		" Melee:\n  CCCC C 1\n  goto See\n }\n}\n"
		"actor D : P {}\n"
		"actor E : P {\n states {\n See:\n  goto Super::Pain\n Spawn:\n  stop\n }\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(DescribeAll("C"), "CCCC A 1 -> P.3\nCCCC B 1 -> P.4\nCCCC C 1 -> P.1\n");
	// Labels a class does not define are its parent's.
	EXPECT_EQ(Info("C")->FindState(NAME_See), &Info("P")->ClassStates[1]);
	EXPECT_EQ(Info("D")->FindState(NAME_Spawn), &Info("P")->ClassStates[0]);
	AActor *c = Defaults("C");
	EXPECT_EQ(c->SpawnState, &Info("C")->ClassStates[0]);
	EXPECT_EQ(c->SeeState, &Info("P")->ClassStates[1]);
	EXPECT_EQ(c->MissileState, &Info("C")->ClassStates[1]);
	// Without states of its own a class can still move its labels.
	EXPECT_EQ(Info("E")->ClassStateCount, 0);
	EXPECT_EQ(Info("E")->FindState(NAME_See), &Info("P")->ClassStates[4]);
	EXPECT_EQ(Defaults("E")->SeeState, &Info("P")->ClassStates[4]);
	EXPECT_EQ(Defaults("E")->SpawnState, Defaults("Actor")->SpawnState);
	// A class with no Spawn state of its own or inherited gets the plain actor's.
	EXPECT_EQ(Defaults("Holder")->SpawnState, Defaults("Actor")->SpawnState);
}

TEST(StateBlocks, ActionsWithParametersDefaultsAndVariadicCounts)
{
	LoadedDefinitions loaded = Load(
		"actor A : Holder {\n states {\n Spawn:\n"
		"  TROO A 1 A_StateTestCount\n"
		"  TROO B 1 A_StateTestInt(3)\n"
		"  TROO C 1 A_StateTestInt(3, 4)\n"
		"  TROO D 1 A_StateTestJump\n"
		"  TROO E 1 A_StateTestJump(128, 2)\n"
		"  TROO F 1 A_StateTestMany(1, 2, 3)\n"
		"  TROO G 1 Door_Open(1, 2)\n"
		"  stop\n }\n}");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	FState *s = Info("A")->ClassStates;
	EXPECT_EQ(s[0].ParamIndex, 0);
	EXPECT_EQ(EvalExpressionI(s[1].ParamIndex - 1, nullptr), 3);
	EXPECT_EQ(EvalExpressionI(s[1].ParamIndex, nullptr), 9);	// the declared default
	EXPECT_EQ(EvalExpressionI(s[2].ParamIndex, nullptr), 4);
	// Without parentheses the function's own default slots serve.
	PSymbolActionFunction *jump = static_cast<PSymbolActionFunction *>(
		Class("Holder")->Symbols.FindSymbol(FName("A_StateTestJump"), false));
	EXPECT_EQ(s[3].ParamIndex, jump->FirstDefaultSlot + 1);
	// A jump offset is a state two places on.
	EXPECT_EQ(EvalExpressionState(s[4].ParamIndex, nullptr), &s[6]);
	EXPECT_EQ(EvalExpressionI(s[5].ParamIndex - 1, nullptr), 3);	// the count of arguments
	EXPECT_EQ(EvalExpressionI(s[5].ParamIndex + 2, nullptr), 3);
	// A line special becomes A_CallSpecial with the special's number and its arguments.
	EXPECT_EQ(s[6].Action, FindGlobalActionFunction("A_CallSpecial")->Function);
	EXPECT_EQ(EvalExpressionI(s[6].ParamIndex - 1, nullptr), P_FindLineSpecial("Door_Open"));
	EXPECT_EQ(EvalExpressionI(s[6].ParamIndex + 1, nullptr), 2);
}

// Each row: a state block and the error that stops loading.
struct StateErrorCase { const char *block; const char *message; };
static const StateErrorCase stateErrorCases[] = {
	{ " goto Spawn\n", "GOTO before first state" },
	{ " stop\n", "STOP before first state" },
	{ " wait\n", "wait before first state" },
	{ " Fail\n", "Fail before first state" },
	{ " loop\n", "LOOP before first state" },
	{ "Spawn:\n TRO A 1\n", "Sprite names must be exactly 4 characters\n" },
	{ "Spawn:\n TROO 1 1\n", "Invalid frame character string '1'" },
	{ "Spawn:\n TROO A 1 A_NoSuchAction\n", "Invalid state parameter a_nosuchaction\n" },
	{ "Spawn:\n TROO A 1 A_StateTestCount(1)\n", "You cannot pass parameters to 'A_StateTestCount'\n" },
	{ "Spawn:\n TROO AB 1 A_StateTestJump(1, 2)\n", "You cannot use state jumps commands with a jump offset on multistate definitions\n" },
	{ "Spawn:\n TROO A 1 A_StateTestJump(1, -1)\n", "Negative jump offsets are not allowed" },
	{ "Spawn:\n TROO A 1 Door_Open(1, 2, 3, 4)\n", "Too many arguments to door_open" },
	// After the fifth argument only the parenthesis may follow.
	{ "Spawn:\n TROO A 1 Door_Open(1, 2, 3, 4, 5, 6)\n", "Expected ')' but got ',' instead." },
	{ "Spawn:\n TROO A 1 ACS_Execute(1, 0, 0, 0, 0,)\n stop\n", "Expected ')' but got ',' instead." },
	// A frame string without a frame makes no state for a flow keyword to end.
	{ "Spawn:\n TROO \"\" 1\n stop\n", "Invalid frame character string ''" },
	{ "See:\n TROO A 1\nSpawn:\n TROO \"\" 1\n loop\n", "Invalid frame character string ''" },
	{ "Spawn:\n TROO \"A~\" 1\n stop\n", "Invalid frame character string 'A~'" },
	{ "Spawn:\n TROO \"A`\" 1\n stop\n", "Invalid frame character string 'A`'" },
	{ "Spawn:\n TROO A 1 A_StateTestJump(1, \"*\")\n", "Invalid state name '*'" },
};

TEST(StateBlocks, BadBlocksStopLoadingWithTheirMessage)
{
	for (const StateErrorCase &c : stateErrorCases)
	{
		std::string text = std::string("actor A : Holder {\n states {\n") + c.block + " }\n}\n";
		LoadedDefinitions loaded = Load(text);
		EXPECT_FALSE(loaded.ok) << text;
		EXPECT_NE(loaded.error.find(c.message), std::string::npos) << text << "\n" << loaded.error;
	}
}

// Each row: a state block that parses but cannot be finished, and the counted message.
static const StateErrorCase finishErrorCases[] = {
	// Zero-tic cycles would keep the state machine looping within one tic.
	{ "Spawn:\n TROO A 0\n loop\n", "State 0 of A is part of a cycle of states that all last 0 tics." },
	{ "Spawn:\n TROO AB 0\n goto Spawn\n", "is part of a cycle of states that all last 0 tics." },
	{ "Spawn:\n TROO A 0\n wait\n", "is part of a cycle of states that all last 0 tics." },
	// Offsets stay within the block that holds the state.
	{ "Spawn:\n TROO A 1\n goto Spawn+5\n", "Attempt to get invalid state Spawn+5 from actor A" },
	{ "Spawn:\n TROO A 1\n goto Super::Spawn+9\n", "Attempt to get invalid state Spawn+9 from actor Holder" },
	{ "Spawn:\n TROO A 1\n goto NoLabel+1\n", "Attempt to get invalid state NoLabel from actor A." },
	// An offset past the integers does not wrap round to a small one.
	{ "Spawn:\n TROO A 1\n TROO B 1\n goto Spawn+4294967297\n", "Attempt to get invalid state Spawn+2147483647 from actor A" },
	{ "Spawn:\n TROO A 1\n goto Nowhere::Spawn\n", "Nowhere is an unknown class." },
	{ "Spawn:\n TROO A 1\n goto Other::Spawn\n", "A is not derived from Other so cannot access its states." },
};

TEST(StateBlocks, UnfinishableStatesAreCountedErrors)
{
	for (const StateErrorCase &c : finishErrorCases)
	{
		std::string text = std::string("actor Other {}\nactor A : Holder {\n states {\n") + c.block + " }\n}\nactor B {}\n";
		LoadedDefinitions loaded = Load(text);
		EXPECT_FALSE(loaded.ok) << text;
		EXPECT_NE(loaded.printed.find(c.message), std::string::npos) << text << "\n" << loaded.printed;
		EXPECT_EQ(loaded.error, "1 errors while parsing DECORATE scripts") << text;
		// The definitions after it were still read.
		EXPECT_NE(Class("B"), nullptr) << text;
	}
}

// A state that goes to the first of count labels, each of which goes to the next, the last holding
// a state.
static std::string GotoLabelChain(int count)
{
	std::string text = "actor A : Holder {\n states {\n Spawn:\n  TROO A 1\n  goto L0\n";
	for (int i = 0; i < count; ++i)
	{
		text += "L" + std::to_string(i) + ":\n goto L" + std::to_string(i + 1) + "\n";
	}
	return text + "L" + std::to_string(count) + ":\n TROO B 1\n stop\n }\n}\nactor B {}\n";
}

TEST(StateBlocks, GotoLabelChainsResolveUpToALimit)
{
	LoadedDefinitions loaded = Load(GotoLabelChain(FStateDefinitions::MAX_GOTO_CHAIN));
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(DescribeAll("A"), "TROO A 1 -> 1\nTROO B 1 -> stop\n");
	EXPECT_EQ(LabelIndex("A", "L0"), 1);

	// Each label of a chain resolves inside the one before it: a long chain would use up the stack.
	loaded = Load(GotoLabelChain(4 * FStateDefinitions::MAX_GOTO_CHAIN));
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.printed.find("goes through more than 1000 goto labels"), std::string::npos) << loaded.printed;
	EXPECT_EQ(loaded.error, "1 errors while parsing DECORATE scripts");
	EXPECT_NE(Class("B"), nullptr);
}

// The label X.X... of count parts, holding one state.
static std::string DeepLabel(int count)
{
	std::string label = "X";
	for (int i = 1; i < count; ++i)
	{
		label += ".X";
	}
	return label;
}

TEST(StateBlocks, LabelPathsHaveAtMostSoManyParts)
{
	const std::string deepest = DeepLabel(FStateDefinitions::MAX_LABEL_PARTS);
	LoadedDefinitions loaded = Load("actor A : Holder {\n states {\n Spawn:\n  TROO A 1\n  stop\n " + deepest +
		":\n  TROO B 1\n  stop\n }\n}\nactor C : A {}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(LabelIndex("A", deepest.c_str()), 1);
	EXPECT_EQ(Info("C")->FindStateByString(deepest.c_str(), true), &Info("A")->ClassStates[1]);

	// Each part is one level of the tree, which is walked level within level.
	for (int count : { FStateDefinitions::MAX_LABEL_PARTS + 1, 200000 })
	{
		loaded = Load("actor A : Holder {\n states {\n Spawn:\n  TROO A 1\n  stop\n " + DeepLabel(count) +
			":\n  TROO B 1\n  stop\n }\n}\n");
		EXPECT_FALSE(loaded.ok) << count;
		EXPECT_NE(loaded.error.find("line 6:\nA state label may have at most 64 parts."), std::string::npos)
			<< count << "\n" << loaded.error;
	}
}

// An add-on may give a class many thousands of labels, top-level and within one label: each is
// found without walking the labels before it.
TEST(StateBlocks, ManyLabelsLoadQuickly)
{
	const int count = 100000;
	std::string text = "actor A : Holder {\n states {\n Spawn:\n  TROO A 1\n  stop\n";
	for (int i = 0; i < count; ++i)
	{
		text += " L" + std::to_string(i) + ":\n D.X" + std::to_string(i) + ":\n";
	}
	text += "  TROO B 1\n  stop\n }\n}\nactor C : A {}\n";
	const double start = testsupport::ThreadCpuSeconds();
	LoadedDefinitions loaded = Load(text);
	const double seconds = testsupport::ThreadCpuSeconds() - start;
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	// Walking each list of labels for every new one took seconds here.
	EXPECT_LT(seconds, testsupport::CpuBudget(3.0));
	for (const char *label : { "L0", "L99999", "D.X0", "D.X99999" })
	{
		EXPECT_EQ(LabelIndex("A", label), 1) << label;
		EXPECT_EQ(Info("C")->FindStateByString(label, true), &Info("A")->ClassStates[1]) << label;
	}
}

TEST(StateBlocks, ZeroTicChainsThatEndAreAccepted)
{
	LoadedDefinitions loaded = Load("actor A : Holder {\n states {\n Spawn:\n  TROO A 0\n  TROO B 0\n  TROO C 5\n  loop\n"
		" Death:\n  TROO D 0\n  stop\n }\n}");
	EXPECT_TRUE(loaded.ok) << loaded.error << loaded.printed;
}

TEST(StateBlocks, AMissingGotoTargetWithoutOffsetWarnsAndStops)
{
	LoadedDefinitions loaded = Load("actor A : Holder {\n states {\n Spawn:\n  TROO A 1\n  goto Nowhere\n }\n}");
	ASSERT_TRUE(loaded.ok) << loaded.error;
	EXPECT_NE(loaded.printed.find("Attempt to get invalid state Nowhere from actor A."), std::string::npos);
	EXPECT_EQ(Info("A")->ClassStates[0].NextState, nullptr);
}

TEST(StateBlocks, OldStyleStateProperties)
{
	LoadedDefinitions loaded = Load(
		"actor P : Holder {\n states {\n Spawn:\n  PPPP A 1\n  PPPP B 1\n  stop\n Death:\n  PPPP C 1\n  stop\n }\n}\n"
		"actor C : P {\n  See PARENT Spawn + 1\n  Death 0\n  health 7\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(Defaults("C")->SeeState, &Info("P")->ClassStates[1]);
	EXPECT_EQ(Info("C")->FindState(NAME_Death), nullptr);
	EXPECT_EQ(Defaults("C")->health, 7);

	// Alone on its line the property clears its label; the next line is the next item.
	loaded = Load("actor P : Holder {\n states {\n Spawn:\n  PPPP A 1\n  stop\n Death:\n  PPPP C 1\n  stop\n }\n}\n"
		"actor C : P {\n  Death\n  health 9\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(Info("C")->FindState(NAME_Death), nullptr);
	EXPECT_EQ(Defaults("C")->health, 9);

	// The offset is on the property's line: a flag on the next line is read as a flag.
	loaded = Load("actor P : Holder {\n states {\n Spawn:\n  PPPP A 1\n  stop\n }\n}\n"
		"actor C : P {\n  Death PARENT Spawn\n  +SOLID\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(Info("C")->FindState(NAME_Death), &Info("P")->ClassStates[0]);
	EXPECT_TRUE(Defaults("C")->flags & MF_SOLID);

	loaded = Load("actor P : Holder {\n states {\n Spawn:\n  PPPP A 1\n  stop\n }\n}\nactor C : P {\n  See PARENT Spawn + 3\n}\n");
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.printed.find("Attempt to get invalid state from actor P"), std::string::npos);
}

TEST(StateBlocks, ALineSpecialActionWithoutACallSpecialDeclarationIsAnError)
{
	// Definitions without the engine's own, so the root class declares no actions.
	ASSERT_TRUE(LoadDefinitions(std::vector<std::string>{}).ok);
	PClass::ClearRuntimeData();
	InitSpriteList();
	StateParams.Clear();
	GlobalSymbols.ReleaseSymbols();
	InitThingdef();
	const char text[] = "actor Actor native {}\nactor A {\n states {\n Spawn:\n  TNT1 A 1 Door_Open(1, 2)\n  stop\n }\n}\n";
	FScanner sc;
	sc.OpenMem("defs", text, int(sizeof(text) - 1));
	std::string error;
	try
	{
		ParseDecorate(sc);
	}
	catch (CRecoverableError &err)
	{
		error = err.GetMessage();
	}
	EXPECT_NE(error.find("A_CallSpecial is not declared: line specials cannot be used as actions"), std::string::npos) << error;
}
