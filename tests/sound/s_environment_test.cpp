// Reverb environments: the built-in table, REVERBS definitions (ranges, defaults from the base
// environment, flags, replacement rules, errors) and lookup by id and name.

#include <gtest/gtest.h>

#include <string>

#include "support/sounddefs.h"

#include "engineerrors.h"
#include "s_environment.h"

using namespace testsupport;

namespace
{

// Checks the global list of reverb environments, which is kept sorted by id and reached through
// ::Environments and Next. Read passes definition text to the parser and turns a thrown error into
// a string, so a test can compare the message or go on to look up the result by id or name.
// Definitions add to the shared list, and TearDown unloads them to leave the built-ins for the
// next test. The last test has no fixture and loads real lumps, so it does its own unloading.
class Environments : public ::testing::Test
{
protected:
	void TearDown() override { S_UnloadReverbDef(); }

	// Reads one REVERBS text; returns the error message, "" when it read cleanly.
	std::string Read(const std::string &text)
	{
		try
		{
			S_ReadReverbDefText("REVERBS", text.data(), int(text.size()));
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage();
		}
		return "";
	}
};

TEST_F(Environments, BuiltInsAreSortedAndFoundByIdAndName)
{
	int count = 0;
	// Starts below the lowest id, 0. The comparison is strict, so a duplicate id fails as well as
	// a wrong order.
	int previous = -1;
	for (ReverbContainer *env = ::Environments; env != nullptr; env = env->Next)
	{
		EXPECT_GT(int(env->ID), previous) << env->Name;
		EXPECT_TRUE(env->IsBuiltIn);
		previous = env->ID;
		count++;
	}
	EXPECT_EQ(count, 28);
	// Definitions take their base by this index, so entry i has to be environment i: "Environment
	// 8" reads entry 8.
	for (int i = 0; i < 26; ++i)
	{
		EXPECT_EQ(DefaultEnvironments[i]->Properties.Environment, i);
	}
	EXPECT_STREQ(S_FindEnvironment("concert hall")->Name, "Concert Hall");
	EXPECT_EQ(S_FindEnvironment(0x0700), DefaultEnvironments[7]);
	// Ids must match exactly; there is no fallback from 7, 1 to 7, 0.
	EXPECT_EQ(S_FindEnvironment(0x0701), nullptr);
	EXPECT_EQ(S_FindEnvironment((const char *)nullptr), nullptr);
	ReverbContainer *water = S_FindEnvironment(0xffff);
	ASSERT_NE(water, nullptr);
	// The water effect belongs to this entry and not to number 22 of the table.
	EXPECT_TRUE(water->UseWaterEffect);
	EXPECT_FALSE(DefaultEnvironments[22]->UseWaterEffect);
	EXPECT_EQ(S_FindEnvironment("Cave")->Properties.Flags, 0x1fu);
}

TEST_F(Environments, DefinitionTakesUnsetValuesFromItsBase)
{
	ASSERT_EQ(Read("Cellar 30 1 { Environment 8 }"), "");
	ReverbContainer *env = S_FindEnvironment(30 * 256 + 1);
	ASSERT_NE(env, nullptr);
	EXPECT_STREQ(env->Name, "Cellar");
	EXPECT_FALSE(env->IsBuiltIn);
	const REVERB_PROPERTIES &cave = DefaultEnvironments[8]->Properties;
	EXPECT_EQ(env->Properties.DecayTime, cave.DecayTime);
	EXPECT_EQ(env->Properties.Reverb, cave.Reverb);
	EXPECT_EQ(env->Properties.Flags, cave.Flags);
	EXPECT_EQ(S_FindEnvironment("cellar"), env);
}

// The id is the first number shifted up a byte, OR the second, cut to 16 bits: the id map
// definitions and sound-environment actors make of the same two numbers.
TEST_F(Environments, IdIsFirstNumberShiftedOrSecond)
{
	struct Case { const char *text; int id; const char *name; };
	// The numbers are combined with OR, not added: 1 and 300 give 0x100 | 0x12c = 0x12c, as that
	// bit is already set. -2 shifted is 0xfffffe00 in 32 bits, and with 5 it is cut to 0xfe05. 384
	// shifted is 0x18000, so with 2 it is cut to 0x8002.
	const Case cases[] = {
		{ "Wide 0 300 { Environment 8 }", 300, "Wide" },
		{ "Both 1 300 { Environment 8 }", 0x012c, "Both" },
		{ "Low -2 5 { Environment 8 }", 0xfe05, "Low" },
		{ "Over 384 2 { Environment 8 }", 0x8002, "Over" },
		// Every bit set: the id of the built-in "DSP Water", which stays.
		{ "Odd -2 2147483647 { Environment 8 }", 0xffff, "DSP Water" },
	};
	for (const Case &c : cases)
	{
		ASSERT_EQ(Read(c.text), "") << c.text;
		ReverbContainer *env = S_FindEnvironment(c.id);
		ASSERT_NE(env, nullptr) << c.text;
		EXPECT_STREQ(env->Name, c.name) << c.text;
	}
}

TEST_F(Environments, ValuesAreClampedAndFlagsSet)
{
	// Each row sets one of the two member pointers and leaves the other null, which tells the loop
	// whether to compare a float or an int field.
	struct Case { const char *body; float REVERB_PROPERTIES::*f; int REVERB_PROPERTIES::*i; double expected; };
	const Case cases[] = {
		{ "DecayTime 50", &REVERB_PROPERTIES::DecayTime, nullptr, 20.0 },
		{ "DecayTime 0.01", &REVERB_PROPERTIES::DecayTime, nullptr, 0.1 },
		{ "EchoDepth 0.5", &REVERB_PROPERTIES::EchoDepth, nullptr, 0.5 },
		{ "HFReference 100", &REVERB_PROPERTIES::HFReference, nullptr, 1000.0 },
		{ "Room 500", nullptr, &REVERB_PROPERTIES::Room, 0 },
		{ "Room -20000", nullptr, &REVERB_PROPERTIES::Room, -10000 },
		{ "reverb 1500", nullptr, &REVERB_PROPERTIES::Reverb, 1500 },
	};
	for (const Case &c : cases)
	{
		std::string text = std::string("T 40 0 { Environment 8 ") + c.body + " }";
		ASSERT_EQ(Read(text), "") << c.body;
		// Every row defines the same id again, so this lookup relies on the later definition
		// replacing the earlier one.
		ReverbContainer *env = S_FindEnvironment(40 << 8);
		ASSERT_NE(env, nullptr);
		if (c.f != nullptr) EXPECT_FLOAT_EQ(env->Properties.*c.f, float(c.expected)) << c.body;
		else EXPECT_EQ(env->Properties.*c.i, int(c.expected)) << c.body;
	}
	ASSERT_EQ(Read("Echo 41 0 { Environment 8 bEchoTimeScale True bDecayTimeScale false }"), "");
	// The base has 0x1f. The false keyword clears 0x01, giving 0x1e, and the true one sets 0x40,
	// giving 0x5e. A flag keyword can therefore clear an inherited bit as well as set a new one.
	EXPECT_EQ(S_FindEnvironment(41 << 8)->Properties.Flags, 0x5eu);
	// The bits no keyword sets are never copied from the base.
	ASSERT_EQ(Read("Quiet 42 0 { Environment 0 }"), "");
	EXPECT_EQ(S_FindEnvironment(42 << 8)->Properties.Flags, 0x3fu);
}

TEST_F(Environments, BuiltInsStayAndTheLaterLumpDefinitionWins)
{
	// Id 0 belongs to the built-in "Off", so NotOff is dropped without an error. First and Second
	// share 50, 5, and there the later one replaces the earlier.
	ASSERT_EQ(Read("NotOff 0 0 { Environment 3 }  First 50 5 { Environment 1 }  Second 50 5 { Environment 2 }"), "");
	EXPECT_STREQ(S_FindEnvironment(0)->Name, "Off");
	ReverbContainer *env = S_FindEnvironment(50 * 256 + 5);
	ASSERT_NE(env, nullptr);
	EXPECT_STREQ(env->Name, "Second");
	EXPECT_EQ(env->Properties.Environment, 2);
	S_UnloadReverbDef();
	EXPECT_EQ(S_FindEnvironment(50 * 256 + 5), nullptr);
	// 0xffff is the highest 16-bit id and so the end of the sorted list.
	EXPECT_EQ(S_FindEnvironment(0xffff)->Next, nullptr);
}

TEST_F(Environments, ErrorsNameTheProblem)
{
	struct Case { const char *text; const char *message; };
	// An empty message accepts any wording, since find("") succeeds on every string; the check for
	// a non-empty error is what makes those rows count.
	const Case cases[] = {
		{ "Bad 60 0 { Environment 26 }", "The Environment field is out of range." },
		{ "Bad 60 0 { Room -100 }", "Sound Bad is missing an Environment field." },
		{ "Bad 60 0 { Environment 1 Loudness 3 }", "Unknown keyword 'Loudness'" },
		{ "Bad 60 0 { Environment 1 bReverbScale maybe }", "Unknown keyword 'maybe'" },
		{ "Bad 60 { Environment 1 }", "" },
		{ "Bad 60 0 Environment 1 }", "" },
		{ "Bad 60 0 { Environment 1", "" },
	};
	for (const Case &c : cases)
	{
		std::string error = Read(c.text);
		EXPECT_NE(error, "") << c.text;
		EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
		// Removes whatever the failed text left behind, so the next row, which uses the same name
		// and id, starts clean.
		S_UnloadReverbDef();
	}
}

TEST(EnvironmentLumps, EveryReverbsLumpIsReadAndARereadStartsAfresh)
{
	TempDir dir;
	// Both lumps have the same name, so a parser that looked up only one of them would miss One or
	// Two.
	LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "REVERBS", "One 70 1 { Environment 5 }" },
		{ "REVERBS", "Two 70 2 { Environment 6 }" } });
	S_ParseReverbDef();
	EXPECT_STREQ(S_FindEnvironment(70 * 256 + 1)->Name, "One");
	EXPECT_STREQ(S_FindEnvironment(70 * 256 + 2)->Name, "Two");
	S_ParseReverbDef();
	int count = 0;
	for (ReverbContainer *env = ::Environments; env != nullptr; env = env->Next) count++;
	// The 28 built-ins plus One and Two.
	EXPECT_EQ(count, 30);
	S_UnloadReverbDef();
	UnloadSoundDefs();
}

}
