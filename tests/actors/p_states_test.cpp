// The state builder used directly, and the label-name lists.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"

#include "actor.h"
#include "c_console.h"
#include "c_dispatch.h"
#include "farchive.h"
#include "m_compress.h"
#include "info.h"
#include "thingdef.h"

using namespace testsupport;

TEST(StateNames, OldDeathNamesBecomeDeathSubLabels)
{
	// Each row: a label text and the names it becomes.
	struct { const char *text; std::vector<const char *> names; } cases[] = {
		{ "Spawn", { "Spawn" } },
		{ "Death.Fire", { "Death", "Fire" } },
		{ "Burn", { "Death", "Fire" } },
		{ "xdeath", { "Death", "Extreme" } },
		{ "Ice.More", { "Death", "Ice", "More" } },
		{ "Disintegrate", { "Death", "Disintegrate" } },
		{ "..Death..Fire.", { "Death", "Fire" } },
		{ "Pain.Burn", { "Pain", "Burn" } },
	};
	for (const auto &c : cases)
	{
		TArray<FName> &list = MakeStateNameList(c.text);
		ASSERT_EQ(list.Size(), c.names.size()) << c.text;
		for (size_t i = 0; i < c.names.size(); ++i)
		{
			EXPECT_EQ(list[i], FName(c.names[i])) << c.text;
		}
	}
}

class StateBuilder : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(LoadDefinitions(std::vector<std::string>{}).ok);
		memset(&state, 0, sizeof(state));
		state.Tics = 1;
		state.Sprite = 3;
	}
	FState state;
	FStateDefinitions builder;
};

TEST_F(StateBuilder, FrameCharacters)
{
	builder.MakeStateDefines(nullptr);
	EXPECT_TRUE(builder.AddStates(&state, "AB"));
	EXPECT_TRUE(builder.AddStates(&state, "a#"));
	EXPECT_TRUE(builder.AddStates(&state, "^"));
	EXPECT_FALSE(builder.AddStates(&state, "1"));	// added all the same, as frame 0
	EXPECT_EQ(builder.GetStateCount(), 6);
}

TEST_F(StateBuilder, NoDelayStaysOnTheFirstFrameOfALine)
{
	FActorInfo *info = Info("Actor");
	builder.MakeStateDefines(nullptr);
	builder.AddStateLabel("Spawn");
	state.StateFlags = STF_NODELAY;
	builder.AddStates(&state, "AB");
	builder.SetStop();
	(void)info;
	EXPECT_EQ(builder.GetStateLabelIndex(NAME_Spawn), 0);
	EXPECT_EQ(builder.GetStateLabelIndex(NAME_See), -1);
}

TEST_F(StateBuilder, FlowKeywordsNeedAStateOrALabel)
{
	builder.MakeStateDefines(nullptr);
	EXPECT_FALSE(builder.SetStop());
	EXPECT_FALSE(builder.SetWait());
	EXPECT_FALSE(builder.SetLoop());
	EXPECT_FALSE(builder.SetGotoLabel("Spawn"));
	builder.AddStateLabel("Spawn");
	// After a label: goto and stop retarget the label; wait and loop need a state.
	EXPECT_TRUE(builder.SetStop());
	EXPECT_FALSE(builder.SetWait());
	EXPECT_FALSE(builder.SetLoop());
}

TEST_F(StateBuilder, StartingFromAClassCopiesItsWholeLabelTree)
{
	ASSERT_TRUE(LoadDefinitions("actor P {\n states {\n Spawn:\n  TROO A 1\n  stop\n Death.Fire:\n  TROO B 1\n  stop\n }\n}\n").ok);
	builder.MakeStateDefines(Class("P"));
	EXPECT_EQ(builder.FindState("Spawn"), &Info("P")->ClassStates[0]);
	EXPECT_EQ(builder.FindState("Death.Fire"), &Info("P")->ClassStates[1]);
	EXPECT_EQ(builder.FindState("See"), nullptr);
}

TEST_F(StateBuilder, SettingALabelGivesItsNode)
{
	builder.MakeStateDefines(nullptr);
	FStateDefine *node = builder.SetStateLabel("Death.Fire", &state);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->Name, FName("Fire"));
	EXPECT_EQ(node->State, &state);
	EXPECT_EQ(node->DefineKind, DEF_STATE);
	EXPECT_EQ(builder.FindState("Burn"), &state);
	EXPECT_EQ(builder.SetStateLabel("Burn", nullptr, DEF_STOP), node);
	EXPECT_EQ(node->DefineKind, DEF_STOP);
	// A name with no parts names no label.
	EXPECT_EQ(builder.SetStateLabel("", &state), nullptr);
}

// The labels left out of the installed tree stay in the builder, which still finds each label of
// its own by name afterwards.
TEST_F(StateBuilder, InstallingLeavesTheBuildersLabelsInPlace)
{
	ASSERT_TRUE(LoadDefinitions("actor T {}\n").ok);
	FActorInfo *info = Info("T");
	builder.MakeStateDefines(nullptr);
	builder.AddStateLabel("Gone");
	ASSERT_TRUE(builder.SetStop());
	builder.AddStateLabel("Spawn");
	ASSERT_TRUE(builder.AddStates(&state, "A"));
	ASSERT_TRUE(builder.SetStop());
	ASSERT_EQ(builder.FinishStates(info, Defaults("T")), 1);
	builder.InstallStates(info, Defaults("T"));

	EXPECT_EQ(info->FindStateByString("Gone", true), nullptr);
	EXPECT_EQ(info->FindState(NAME_Spawn), &info->ClassStates[0]);
	EXPECT_EQ(builder.FindState("Gone"), nullptr);
	EXPECT_EQ(builder.FindState("Spawn"), &info->ClassStates[0]);
	builder.MakeStateDefines(nullptr);
}

TEST(StateLabels, NullLabelsOnThePathAndSpecialDeaths)
{
	// Death and Death.Fire exist only as the way to Death.Fire.Deep: their states are null.
	ASSERT_TRUE(LoadDefinitions("actor P {\n states {\n Spawn:\n  TROO A 1\n  stop\n Death.Fire.Deep:\n  TROO B 1\n  stop\n }\n}\n"
		"actor F : P {\n states {\n Death.Ice:\n  TROO C 1\n  stop\n }\n}\n"
		"actor D {\n states {\n Spawn:\n  TROO A 1\n  stop\n Death:\n  TROO D 1\n  stop\n }\n}\n").ok);
	FActorInfo *p = Info("P");
	EXPECT_EQ(p->FindStateByString("Death.Fire.Deep", true), &p->ClassStates[1]);
	// The descent goes on through a null label; a path that ends at one finds nothing.
	EXPECT_EQ(p->FindStateByString("Death.Fire", false), nullptr);
	EXPECT_EQ(p->FindStateByString("Death.Fire.Deep.More", false), &p->ClassStates[1]);
	EXPECT_EQ(p->FindStateByString("Death.Fire.Deep.More", true), nullptr);

	// Each row: a class and whether its Death label has a sub-label with a state.
	struct { const char *cls; bool special; } cases[] = {
		{ "P", false },		// the only sub-label, Fire, holds no state
		{ "F", true },		// Ice does
		{ "D", false },		// a Death without sub-labels
	};
	for (const auto &c : cases)
	{
		AActor *actor = Spawn(c.cls);
		EXPECT_EQ(actor->HasSpecialDeathStates(), c.special) << c.cls;
		actor->Destroy();
	}
}

TEST(StateArchive, StatesTravelAsClassAndIndex)
{
	ASSERT_TRUE(LoadDefinitions("actor P {\n states {\n Spawn:\n  TROO A 1\n  TROO B 1\n  stop\n }\n}\n").ok);
	FState *second = &Info("P")->ClassStates[1];
	FState *none = nullptr;
	const PClass *actorClass = RUNTIME_CLASS(AActor);
	const PClass *pClass = Class("P");

	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		arc << second << none;
		// A damaged record: an index past the class's states.
		arc << pClass;
		arc.WriteCount(99);
		// The null form, and AActor's own state 1 (not the null form).
		arc << actorClass;
		arc.WriteCount(127);
	}
	ASSERT_TRUE(file.Reopen());
	FState *a = nullptr, *b = second, *damaged = second, *null = second;
	{
		FArchive arc(file);
		arc << a << b << damaged << null;
	}
	EXPECT_EQ(a, second);
	EXPECT_EQ(b, nullptr);
	EXPECT_EQ(damaged, nullptr);
	EXPECT_EQ(null, nullptr);
}

class DumpStates : public StartedConsoleTest
{
};

TEST_F(DumpStates, ListsEveryClassesLabelsIntoTheLog)
{
	ASSERT_TRUE(LoadDefinitions("actor P {\n states {\n Spawn:\n  TROO A 1\n  stop\n Death.Fire:\n  TROO B 1\n  stop\n }\n}\n").ok);
	// The lines go to the log file only.
	TempFile log;
	FILE *saved = Logfile;
	Logfile = fopen(log.c_str(), "w");
	ASSERT_NE(Logfile, nullptr);
	std::string shown = CaptureConsole([]() { AddCommandString("dumpstates", 0); });
	fclose(Logfile);
	Logfile = saved;
	std::string text = StripColorEscapes(log.Contents());
	EXPECT_EQ(shown.find("State labels"), std::string::npos);
	// In name order; Death itself has no state and prints no line, its sub-label does.
	EXPECT_NE(text.find("State labels for P\nNull: Actor.1\nSpawn: P.0\nDeath.Fire: P.1\nGenericFreezeDeath: Actor.2\n"
		"GenericCrush: Actor.4\n----------------------------\n"),
		std::string::npos) << text;
}
