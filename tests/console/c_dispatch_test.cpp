// The string hashes decide where names and string keys land, so their values are fixed: they are
// checked against a plain transcription of the published algorithm and against literal values.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>

#include "c_dispatch.h"

namespace
{

// Hsieh's SuperFastHash as published, written out step by step, with the running hash starting
// at 0. fold lowers A to Z first.
uint32_t ReferenceHash(const std::string &bytes, bool fold)
{
	std::string s = bytes;
	if (fold)
	{
		for (char &c : s)
		{
			if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
		}
	}
	if (s.empty()) return 0;

	const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
	size_t n = s.size();
	uint32_t hash = 0;
	size_t i = 0;
	for (size_t group = 0; group < n / 4; group++, i += 4)
	{
		uint32_t a = p[i] + p[i + 1] * 256u;
		uint32_t b = p[i + 2] + p[i + 3] * 256u;
		hash += a;
		uint32_t tmp = (b << 11) ^ hash;
		hash = (hash << 16) ^ tmp;
		hash += hash >> 11;
	}
	auto sext = [](unsigned char c) { return uint32_t(int32_t(int8_t(c))); };
	switch (n % 4)
	{
	case 3:
		hash += p[i] + p[i + 1] * 256u;
		hash ^= hash << 16;
		hash ^= sext(p[i + 2]) << 18;
		hash += hash >> 11;
		break;
	case 2:
		hash += p[i] + p[i + 1] * 256u;
		hash ^= hash << 11;
		hash += hash >> 17;
		break;
	case 1:
		hash += sext(p[i]);
		hash ^= hash << 10;
		hash += hash >> 1;
		break;
	}
	hash ^= hash << 3;
	hash += hash >> 5;
	hash ^= hash << 4;
	hash += hash >> 17;
	hash ^= hash << 25;
	hash += hash >> 6;
	return hash;
}

const std::string sampleTexts[] = {
	std::string("", 0), std::string("\0", 1), "a", "ab", "abc", "abcd", "abcde", "Actor",
	"SoundSlot7", "Wi_NoAutostartMap", "MiXeD CaSe TeXt", "\xe9", "ab\xe9", "\x80\xff\xfe",
	"x\xe9\xc0z\x90", std::string("None\0", 5), std::string("a\0b\0c", 5), "[\\]^_`{|}~@",
};

}

TEST(SuperFastHash, MatchesThePublishedAlgorithm)
{
	for (const std::string &s : sampleTexts)
	{
		EXPECT_EQ(SuperFastHash(s.data(), s.size()), ReferenceHash(s, false)) << "for \"" << s << "\" of " << s.size() << " bytes";
		EXPECT_EQ(SuperFastHashI(s.data(), s.size()), ReferenceHash(s, true)) << "for \"" << s << "\" of " << s.size() << " bytes";
	}
}

// Each row: bytes and the two hashes that must result, worked out by hand from the algorithm.
struct HashCase { const char *text; size_t len; uint32_t exact; uint32_t folded; };
static const HashCase hashCases[] = {
	{ "a", 1, 0x93642e87, 0x93642e87 },
	{ "ab", 2, 0x5b8c0ec3, 0x5b8c0ec3 },
	{ "abc", 3, 0xe5186b3a, 0xe5186b3a },
	{ "abcd", 4, 0x3ab452d8, 0x3ab452d8 },
	{ "Actor", 5, 0xd4e01609, 0x30408f6c },
	{ "\xe9", 1, 0x67e364a1, 0x67e364a1 },
	{ "ab\xe9", 3, 0x125794e5, 0x125794e5 },
	{ "None", 5, 0x2e3d12a4, 0xa5b628b5 },
	{ "hello world", 11, 0x4f799873, 0x4f799873 },
	{ "", 1, 0, 0 },
};

TEST(SuperFastHash, GivesTheKnownValues)
{
	for (const HashCase &c : hashCases)
	{
		EXPECT_EQ(SuperFastHash(c.text, c.len), c.exact) << "for \"" << c.text << "\"";
		EXPECT_EQ(SuperFastHashI(c.text, c.len), c.folded) << "for \"" << c.text << "\"";
	}
}

TEST(SuperFastHash, NullOrEmptyGivesZero)
{
	EXPECT_EQ(SuperFastHash(nullptr, 5), 0u);
	EXPECT_EQ(SuperFastHash("abc", 0), 0u);
	EXPECT_EQ(SuperFastHashI(nullptr, 5), 0u);
	EXPECT_EQ(SuperFastHashI("abc", 0), 0u);
}

TEST(SuperFastHash, ReadsExactlyTheGivenBytes)
{
	// The bytes after the count do not matter, NULs inside it do.
	EXPECT_EQ(SuperFastHash("abcXYZ", 3), SuperFastHash("abc", 3));
	EXPECT_NE(SuperFastHash("abc", 4), SuperFastHash("abc", 3));
}

TEST(SuperFastHashI, FoldsOnlyAsciiLetters)
{
	EXPECT_EQ(SuperFastHashI("KestelPuff", 10), SuperFastHashI("KESTELPUFF", 10));
	EXPECT_EQ(SuperFastHashI("KestelPuff", 10), SuperFastHashI("kestelpuff", 10));
	EXPECT_NE(SuperFastHash("KestelPuff", 10), SuperFastHash("kestelpuff", 10));
	// Bytes above 127 have no case in the C locale.
	EXPECT_NE(SuperFastHashI("\xc9", 1), SuperFastHashI("\xe9", 1));
	// '@' and '[' border the capitals and are left alone.
	EXPECT_NE(SuperFastHashI("@[", 2), SuperFastHashI("`{", 2));
}

TEST(MakeKey, HashesTheTextCaseFolded)
{
	EXPECT_EQ(MakeKey(nullptr), 0u);
	EXPECT_EQ(MakeKey(""), 0u);
	EXPECT_EQ(MakeKey("Actor"), 0x30408f6cu);
	EXPECT_EQ(MakeKey("ACTOR"), 0x30408f6cu);
	EXPECT_EQ(MakeKey("Actor::Spawn", 5), 0x30408f6cu);
	EXPECT_EQ(MakeKey("None", 5), 0xa5b628b5u);
	EXPECT_EQ(MakeKey("Actor", 0), 0u);
	EXPECT_EQ(MakeKey(nullptr, 3), 0u);
}

//==========================================================================
//
// Running console text
//
//==========================================================================

#include <algorithm>
#include <functional>
#include <vector>

#include "c_cvars.h"
#include "c_tabcomplete.h"
#include "configfile.h"
#include "d_main.h"
#include "d_net.h"
#include "support/netcommands.h"
#include "gamestat.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "m_argv.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"

using testsupport::RunConsole;
using testsupport::CaptureConsole;

namespace
{

// Every run of the recording command: its arguments (argument 0 included) and key.
struct FRecordedRun
{
	std::vector<std::string> args;
	int key;
};
std::vector<FRecordedRun> Recorded;

std::vector<std::string> RecordedFirstArgs()
{
	std::vector<std::string> out;
	for (const FRecordedRun &run : Recorded)
	{
		out.push_back(run.args.size() > 1 ? run.args[1] : std::string());
	}
	return out;
}

}

CCMD(h16rec)
{
	FRecordedRun run;
	for (int i = 0; i < argv.argc(); ++i)
	{
		run.args.push_back(argv[i]);
	}
	run.key = key;
	Recorded.push_back(run);
}

// Stands for a command that writes files or settings: it must never run from a savegame.
UNSAFE_CCMD(h16unsafe)
{
	FRecordedRun run;
	run.args.push_back("unsafe");
	Recorded.push_back(run);
}

CVAR(Int, h16_archived, 1, CVF_ARCHIVE);
// Stands for a setting an add-on defined for itself.
CVAR(Int, h16_modarchived, 1, CVF_ARCHIVE | CVF_MOD);
CVAR(String, h16_tokvar, "two words", 0);
CVAR(Int, h16_int, 3, 0);
CVAR(String, h16_str, "", 0);
CVAR(Bool, h16_latched, false, CVF_LATCH);
EXTERN_CVAR(Bool, lookspring);

// Stands for a command that changes a setting of its own, as bumpgamma and sizeup do.
CCMD(h16bump)
{
	h16_archived = h16_archived + 1;
}

namespace
{

// Console text runs as it does once the engine is up; each test starts with no aliases, no
// thinkers or waiting commands, no held buttons and nothing recorded.
class ConsoleTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedState = gamestate;
		gamestate = GS_FULLCONSOLE;
		Recorded.clear();
	}
	void TearDown() override
	{
		gamestate = savedState;
		ParsingKeyConf = false;
		C_ClearAliases();
		C_ClearWaitingCommands();
		DThinker::DestroyAllThinkers();
		for (const FActionMap &action : ActionMaps)
		{
			memset(action.Button, 0, sizeof(*action.Button));
		}
		StoredWarp = FString();
		Recorded.clear();
	}

	gamestate_t savedState;
};

std::vector<std::string> Tokenize(const char *text, bool noescapes)
{
	FCommandLine line(text, noescapes);
	std::vector<std::string> out;
	for (int i = 0; i < line.argc(); ++i)
	{
		out.push_back(line[i]);
	}
	return out;
}

}

// Each row: a command text, whether escapes are off, and the arguments it must give.
struct TokenCase { const char *text; bool noescapes; std::vector<std::string> args; };
static const TokenCase tokenCases[] = {
	{ "", false, {} },
	{ "   \t ", false, {} },
	{ "bind  x   y", false, { "bind", "x", "y" } },
	{ "say \"a b\"  c", false, { "say", "a b", "c" } },
	{ "\"a\\\"b\"", false, { "a\"b" } },
	{ "\"a\\\"b\"", true, { "a\\", "b", "" } },
	{ "\"a\\\\b\"", false, { "a\\b" } },
	{ "\"a\\\\b\"", true, { "a\\\\b" } },
	{ "\"\\cK\"", false, { "\034K" } },
	{ "\"\\x\"", false, { "\\x" } },
	{ "\"\" x", false, { "", "x" } },
	{ "abc\"def ghi\"jkl", false, { "abc", "def ghi", "jkl" } },
	// Bytes of 128 and above are letters of UTF-8 or code-page names, never blanks.
	{ "a\x80" "b\xff" "c", false, { "a\x80" "b\xff" "c" } },
	{ "exec caf\xc3\xa9.cfg \xe9t\xe9", false, { "exec", "caf\xc3\xa9.cfg", "\xe9t\xe9" } },
	{ "\"unterminated text", false, { "unterminated text" } },
	{ "echo $h16_tokvar", false, { "echo", "two words" } },
	{ "echo $H16_TOKVAR!", false, { "echo", "$H16_TOKVAR!" } },
	{ "echo \"$h16_tokvar\"", false, { "echo", "$h16_tokvar" } },
	{ "echo $h16_nosuchvar $", false, { "echo", "$h16_nosuchvar", "$" } },
	{ "echo $h16_tokvar\"q\"", false, { "echo", "two words", "q" } },
};

TEST(CommandLine, SplitsEveryArgumentForm)
{
	for (const TokenCase &c : tokenCases)
	{
		EXPECT_EQ(Tokenize(c.text, c.noescapes), c.args) << "for \"" << c.text << "\" noescapes " << c.noescapes;

		// The counting pass gives the bytes the filling pass writes.
		int count;
		size_t size = ParseCommandLine(c.text, &count, nullptr, c.noescapes);
		size_t expected = 0;
		for (const std::string &arg : c.args)
		{
			expected += arg.size() + 1;
		}
		EXPECT_EQ(count, int(c.args.size())) << "for \"" << c.text << "\"";
		EXPECT_EQ(size, expected) << "for \"" << c.text << "\"";
	}
}

TEST(CommandLine, FillsForTheValueAtTheTimeOfFilling)
{
	// A variable that grows between counting and filling must not overrun the argument block.
	h16_tokvar = "x";
	FCommandLine line("echo $h16_tokvar");
	ASSERT_EQ(line.argc(), 2);
	h16_tokvar = "a much longer value than the one counted";
	EXPECT_STREQ(line[1], "a much longer value than the one counted");
	h16_tokvar = "two words";
}

TEST(CommandLine, ShiftMovesTheArgumentsDown)
{
	FCommandLine line("one two three");
	ASSERT_EQ(line.argc(), 3);
	line.Shift();
	EXPECT_STREQ(line[0], "two");
	EXPECT_STREQ(line[1], "three");
	EXPECT_EQ(line.argc(), 3);
	EXPECT_STREQ(line.args(), "one two three");
}

TEST_F(ConsoleTest, FindsCommandsInAnyCase)
{
	RunConsole("H16Rec a");
	RunConsole("  h16REC b");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "a", "b" }));
	EXPECT_EQ(FConsoleCommand::FindByName("H16REC"), FConsoleCommand::FindByName("h16rec"));
	EXPECT_EQ(FConsoleCommand::FindByName("h16re"), nullptr);
	EXPECT_EQ(FConsoleCommand::FindByName("h16recx"), nullptr);
}

// Commands whose modules hold nothing else that other code refers to: the engine's libraries are
// linked whole, so they are registered in every program that can run console text.
TEST(ConsoleCommands, CommandOnlyModulesAreRegistered)
{
	static const char *const names[] = {
		"exec", "test", "eval",
		"bind", "unbind", "unbindall", "doublebind", "undoublebind", "mapbind", "unmapbind",
		"defaultbind", "rebind", "binddefaults", "addkeysection", "addmenukey",
	};
	for (const char *name : names)
	{
		FConsoleCommand *command = FConsoleCommand::FindByName(name);
		ASSERT_NE(command, nullptr) << name;
		EXPECT_FALSE(command->IsAlias()) << name;
		EXPECT_EQ(FindNameInHashTable(Commands, name, strlen(name)), command) << name;
	}
}

TEST_F(ConsoleTest, AQuotedCommandNameIsOneArgument)
{
	RunConsole("\"h16rec\" a");
	ASSERT_EQ(Recorded.size(), 1u);
	EXPECT_EQ(Recorded[0].args, (std::vector<std::string>{ "h16rec", "a" }));
}

TEST_F(ConsoleTest, ReportsUnknownCommands)
{
	EXPECT_EQ(RunConsole("h16frob 1 2"), "Unknown command \"h16frob\"\n");
	EXPECT_EQ(RunConsole("+h16frob"), "Unknown command \"+h16frob\"\n");
	EXPECT_EQ(RunConsole("-"), "Unknown command \"-\"\n");
}

TEST_F(ConsoleTest, AVariableNamePrintsOrSetsIt)
{
	h16_int = 3;
	EXPECT_EQ(RunConsole("h16_int"), "\"h16_int\" is \"3\"\n");
	RunConsole("H16_INT 0x10");
	EXPECT_EQ(*h16_int, 16);
	h16_int = 3;
}

TEST_F(ConsoleTest, SemicolonsSplitCommandsOutsideQuotes)
{
	RunConsole("h16rec a; h16rec \"b;c\" ;h16rec \"d\\\";e\";;  ; h16rec f");
	ASSERT_EQ(Recorded.size(), 4u);
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "a", "b;c", "d\";e", "f" }));
}

TEST_F(ConsoleTest, TheTextIsRestoredAfterItRuns)
{
	char text[] = "h16rec a; wait 2; h16rec b";
	AddCommandString(text, 0);
	EXPECT_STREQ(text, "h16rec a; wait 2; h16rec b");
}

TEST_F(ConsoleTest, KeyCodesReachEveryCommandOfTheText)
{
	AddCommandString("h16rec a; h16rec b", 42);
	ASSERT_EQ(Recorded.size(), 2u);
	EXPECT_EQ(Recorded[0].key, 42);
	EXPECT_EQ(Recorded[1].key, 42);
}

TEST_F(ConsoleTest, WaitDelaysTheRestOfTheText)
{
	RunConsole("h16rec 1; wait 3; h16rec 2");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1" }));
	for (int tic = 1; tic <= 3; ++tic)
	{
		C_RunWaitingCommands();
		EXPECT_EQ(Recorded.size(), 1u) << "after tic " << tic;
	}
	C_RunWaitingCommands();
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1", "2" }));
	// A waiting command loses the key that started it.
	EXPECT_EQ(Recorded[1].key, 0);
}

TEST_F(ConsoleTest, WaitWithoutCountWaitsOneTic)
{
	RunConsole("wait; h16rec 2");
	EXPECT_TRUE(Recorded.empty());
	C_RunWaitingCommands();
	EXPECT_TRUE(Recorded.empty());
	C_RunWaitingCommands();
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "2" }));
}

TEST_F(ConsoleTest, WaitOfZeroOrInCapitalsDoesNotWait)
{
	RunConsole("h16rec 1; wait 0; h16rec 2");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1", "2" }));
	Recorded.clear();
	EXPECT_EQ(RunConsole("h16rec 1; WAIT 3; h16rec 2"), "Unknown command \"WAIT\"\n");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1", "2" }));
}

namespace
{

// Saves every thinker into an open snapshot, destroys them all and loads them back, as a savegame
// does.
void SaveAndReloadThinkers(FCompressedMemFile &snapshot)
{
	{
		FArchive arc(snapshot);
		DThinker::SerializeAll(arc, false);
	}
	DThinker::DestroyAllThinkers();
	ASSERT_TRUE(snapshot.Reopen());
	FArchive arc(snapshot);
	DThinker::SerializeAll(arc, false);
}

void SaveAndReloadThinkers()
{
	PClass::StaticInit();
	FCompressedMemFile snapshot;
	snapshot.Open();
	SaveAndReloadThinkers(snapshot);
}

}

TEST_F(ConsoleTest, AWaitingCommandTravelsInSavegames)
{
	RunConsole("h16rec 1; wait 2; h16rec 2");
	C_RunWaitingCommands();
	SaveAndReloadThinkers();
	C_RunWaitingCommands();
	EXPECT_EQ(Recorded.size(), 1u);
	C_RunWaitingCommands();
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1", "2" }));
}

// A snapshot whose bytes are changed just before it is packed, as a damaged savegame would be.
class FPatchedSnapshot : public FCompressedMemFile
{
public:
	std::function<void(unsigned char *data, unsigned size)> Patch;

	void Close() override
	{
		if (Patch && m_Mode == EWriting && m_Buffer != nullptr)
		{
			Patch(m_Buffer, m_BufferSize);
		}
		Patch = nullptr;
		FCompressedMemFile::Close();
	}
};

// A savegame's count of tics left that is already used up runs the text at the next tic rather
// than keeping it waiting for ever.
TEST_F(ConsoleTest, AWaitingCommandFromASavegameWithNoTicsLeftRunsNext)
{
	PClass::StaticInit();
	for (int32_t tics : { 0, -7, INT32_MIN })
	{
		Recorded.clear();
		RunConsole("wait 5; h16rec late");
		FPatchedSnapshot snapshot;
		snapshot.Open();
		snapshot.Patch = [tics](unsigned char *data, unsigned size) {
			static const char text[] = "; h16rec late";
			unsigned char *end = data + size;
			unsigned char *at = std::search(data, end, text, text + sizeof(text) - 1);
			ASSERT_NE(at, end);
			ASSERT_LE(at + sizeof(text) - 1 + 4, end);
			at += sizeof(text) - 1;
			for (int i = 0; i < 4; ++i)
			{
				at[i] = uint8_t(uint32_t(tics) >> (24 - 8 * i));
			}
		};
		SaveAndReloadThinkers(snapshot);
		C_RunWaitingCommands();
		EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "late" })) << "with " << tics << " tics left";
		C_ClearWaitingCommands();
	}
}

// A savegame may come from anyone: the command text it carries runs, but commands that write files
// or settings and changes to archived variables are refused.
TEST_F(ConsoleTest, AWaitingCommandFromASavegameRunsOnlySafeCommands)
{
	h16_int = 3;
	h16_archived = 1;
	RunConsole("wait 1; h16rec safe; h16unsafe; h16_archived 7; h16_int 9");
	SaveAndReloadThinkers();
	std::string out = CaptureConsole([] {
		C_RunWaitingCommands();
		C_RunWaitingCommands();
	});
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "safe" }));
	EXPECT_EQ(*h16_archived, 1);
	EXPECT_EQ(*h16_int, 9);
	EXPECT_NE(out.find("Refused \"h16unsafe\": it cannot run from a savegame"), std::string::npos) << out;
	EXPECT_NE(out.find("Refused \"h16_archived\": it cannot be set from a savegame"), std::string::npos) << out;
	EXPECT_FALSE(UnsafeExecutionContext);

	// The same text typed by the player runs whole.
	Recorded.clear();
	RunConsole("h16unsafe; h16_archived 7");
	EXPECT_EQ(Recorded.size(), 1u);
	EXPECT_EQ(*h16_archived, 7);
}

// A command that changes an archived setting itself is no way round that: from a savegame the
// setting keeps the user's value, with the same refusal.
TEST_F(ConsoleTest, ASavegamesTextCannotChangeArchivedSettingsThroughACommand)
{
	h16_archived = 1;
	RunConsole("wait 1; h16bump");
	SaveAndReloadThinkers();
	std::string out = CaptureConsole([] {
		C_RunWaitingCommands();
		C_RunWaitingCommands();
	});
	EXPECT_EQ(*h16_archived, 1);
	EXPECT_NE(out.find("Refused \"h16_archived\": it cannot be set from a savegame"), std::string::npos) << out;
	RunConsole("h16bump");
	EXPECT_EQ(*h16_archived, 2);

	// A setting an add-on defined for itself is the add-on's to change.
	h16_modarchived = 1;
	RunConsole("wait 1; h16_modarchived 5");
	SaveAndReloadThinkers();
	CaptureConsole([] {
		C_RunWaitingCommands();
		C_RunWaitingCommands();
	});
	EXPECT_EQ(*h16_modarchived, 5);
}

// A wait in a savegame's text does not end its unsafe mode: the text after a second wait is just
// as untrusted as the text before it.
TEST_F(ConsoleTest, ASavegamesTextStaysUnsafeAfterEveryWait)
{
	RunConsole("wait 1; h16rec first; wait 1; h16unsafe; wait 2; h16rec last; h16unsafe");
	SaveAndReloadThinkers();
	std::string out = CaptureConsole([] {
		for (int tic = 0; tic < 6; ++tic) C_RunWaitingCommands();
	});
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "first", "last" }));
	const std::string refusal = "Refused \"h16unsafe\": it cannot run from a savegame";
	size_t refusals = 0;
	for (size_t at = out.find(refusal); at != std::string::npos; at = out.find(refusal, at + 1)) ++refusals;
	EXPECT_EQ(refusals, 2u) << out;
	EXPECT_FALSE(UnsafeExecutionContext);
}

// Every command that writes or deletes files, reads files by any path, runs other files or
// programs or ends the program refuses to run from outside data.
TEST(ConsoleCommands, CommandsThatReachFilesOrEndTheProgramAreUnsafe)
{
	for (const char *name : { "save", "quicksave", "screenshot", "recordmap", "stop", "playdemo", "timedemo",
		"quit", "exit", "writeini", "logfile", "exec", "dumpmap", "writemidi", "writewave", "writeopl",
		"clearnodecache", "dir", "reset2defaults", "reset2saved" })
	{
		FConsoleCommand *command = FConsoleCommand::FindByName(name);
		ASSERT_NE(command, nullptr) << name;
		EXPECT_TRUE(command->IsUnsafe()) << name;
	}
	for (const char *name : { "load", "echo", "map", "give" })
	{
		FConsoleCommand *command = FConsoleCommand::FindByName(name);
		ASSERT_NE(command, nullptr) << name;
		EXPECT_FALSE(command->IsUnsafe()) << name;
	}
}

// A wait counts the game ticker's tics, in any game state, and a level change (which destroys the
// level's thinkers) does not end it; the play ticker's thinker run does not count. A restart ends it.
TEST_F(ConsoleTest, AWaitOutlivesLevelChangesAndEndsWithARestart)
{
	RunConsole("wait 2; h16rec 2");
	DThinker::RunThinkers();
	DThinker::DestroyAllThinkers();
	C_RunWaitingCommands();
	C_RunWaitingCommands();
	EXPECT_TRUE(Recorded.empty());
	C_RunWaitingCommands();
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "2" }));

	Recorded.clear();
	RunConsole("wait 1; h16rec gone");
	C_ClearWaitingCommands();
	for (int tic = 0; tic < 3; ++tic) C_RunWaitingCommands();
	EXPECT_TRUE(Recorded.empty());
}

// Loading a savegame puts its waiting commands in place of the ones waiting before.
TEST_F(ConsoleTest, ASavegamesWaitingCommandsReplaceTheWaitingOnes)
{
	PClass::StaticInit();
	RunConsole("wait 1; h16rec saved");
	FCompressedMemFile snapshot;
	snapshot.Open();
	{
		FArchive arc(snapshot);
		DThinker::SerializeAll(arc, false);
	}
	C_ClearWaitingCommands();
	RunConsole("wait 1; h16rec before");
	ASSERT_TRUE(snapshot.Reopen());
	{
		FArchive arc(snapshot);
		DThinker::SerializeAll(arc, false);
	}
	C_RunWaitingCommands();
	C_RunWaitingCommands();
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "saved" }));
}

// Waiting text lives on across level changes by itself: returning to a hub level whose snapshot
// was made while it waited runs it once, whether the snapshot left it out (as snapshots for a hub
// do now) or still carries it (as a snapshot in an older savegame may).
TEST_F(ConsoleTest, ReturningToAHubLevelRunsTheWaitingTextOnce)
{
	PClass::StaticInit();
	for (bool madeForHub : { true, false })
	{
		SCOPED_TRACE(madeForHub ? "snapshot made for the hub" : "snapshot holding the waiting text");
		Recorded.clear();
		RunConsole("wait 1; h16rec once");
		FCompressedMemFile snapshot;
		snapshot.Open();
		{
			FArchive arc(snapshot);
			if (madeForHub) arc.SetHubTravel();
			DThinker::SerializeAll(arc, false);
		}
		DThinker::DestroyAllThinkers();
		ASSERT_TRUE(snapshot.Reopen());
		{
			FArchive arc(snapshot);
			arc.SetHubTravel();
			DThinker::SerializeAll(arc, true);
		}
		for (int tic = 0; tic < 3; ++tic) C_RunWaitingCommands();
		EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "once" }));
	}
}

TEST_F(ConsoleTest, AStoredCommandReadFromASavegameNeverRuns)
{
	gamestate = GS_STARTUP;
	RunConsole("h16rec stored");
	SaveAndReloadThinkers();
	gamestate = GS_FULLCONSOLE;
	DThinker::RunThinkers();
	EXPECT_TRUE(Recorded.empty());
}

TEST_F(ConsoleTest, ToggleReportsTheValueItHolds)
{
	h16_latched = false;
	EXPECT_EQ(RunConsole("toggle h16_latched"), "\"h16_latched\" is \"true\"\n");
	// During a level the change waits for the next game: the value held is still the old one.
	gamestate = GS_LEVEL;
	EXPECT_EQ(RunConsole("toggle h16_latched"), "\"h16_latched\" is \"true\"\n");
	EXPECT_TRUE(*h16_latched);
	gamestate = GS_FULLCONSOLE;
	UnlatchCVars();
	EXPECT_FALSE(*h16_latched);
}

TEST_F(ConsoleTest, StartupDefersMostCommandsUntilItEnds)
{
	static FConsoleCommand warpCommand("warp", [](FCommandLine &, APlayerPawn *, int) {});

	gamestate = GS_STARTUP;
	std::string out = RunConsole("h16rec later; warp 5 5; pullin x.wad; h16rec later2");
	// pullin is among the commands that run at once.
	EXPECT_EQ(out, "Pullin is only valid from .cfg\nfiles and only when used at startup.\n");
	EXPECT_TRUE(Recorded.empty());
	EXPECT_STREQ(StoredWarp.GetChars(), "warp 5 5");

	// The start-up code runs the thinkers once as the full console.
	gamestate = GS_FULLCONSOLE;
	DThinker::RunThinkers();
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "later", "later2" }));
	DThinker::RunThinkers();
	EXPECT_EQ(Recorded.size(), 2u);
}

TEST_F(ConsoleTest, AStoredAliasDeletedBeforeStartupEndsDoesNotRun)
{
	RunConsole("alias h16gone \"h16rec gone\"");
	gamestate = GS_STARTUP;
	RunConsole("h16gone");
	gamestate = GS_FULLCONSOLE;
	RunConsole("alias h16gone");
	DThinker::RunThinkers();
	EXPECT_TRUE(Recorded.empty());
}

TEST_F(ConsoleTest, KeyConfRunsOnlyItsOwnCommands)
{
	ParsingKeyConf = true;
	EXPECT_EQ(RunConsole("h16rec a"), "Invalid command for KEYCONF: h16rec a\n");
	EXPECT_EQ(RunConsole("wait 2"), "Invalid command for KEYCONF: wait 2\n");
	EXPECT_EQ(RunConsole("alias h16kc \"h16rec kc\""), "");
	ParsingKeyConf = false;
	RunConsole("h16kc");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "kc" }));
}

TEST_F(ConsoleTest, ADuplicateCommandStaysOutOfTheTable)
{
	FConsoleCommand *first = FConsoleCommand::FindByName("h16rec");
	std::string out;
	{
		std::unique_ptr<FConsoleCommand> dup;
		out = CaptureConsole([&]() { dup.reset(new FConsoleCommand("H16REC", nullptr)); });
		EXPECT_EQ(FConsoleCommand::FindByName("h16rec"), first);
	}
	EXPECT_EQ(out, "FConsoleCommand c'tor: H16REC exists\n");
	// Destroying the duplicate leaves the first and its completion alone.
	EXPECT_EQ(FConsoleCommand::FindByName("h16rec"), first);
	int pos;
	EXPECT_TRUE(FindTabCommand("h16rec", &pos, 6));
}

TEST_F(ConsoleTest, CommandsAreListedAndHashed)
{
	EXPECT_EQ(RunConsole("cmdlist h16re*"), "h16rec\n1 commands\n");
	EXPECT_EQ(RunConsole("cmdlist +att*"), "+attack\n1 commands\n");
	EXPECT_EQ(RunConsole("cmdlist *moveup"), "+moveup\n-moveup\n2 commands\n");
	EXPECT_EQ(RunConsole("key attack am_panleft"), " 0x5622bf42\n 0x0d52d67b\n");
	EXPECT_EQ(RunConsole("key"), "");
}

//==========================================================================
//
// Buttons
//
//==========================================================================

TEST(Buttons, TheTableIsSortedByTheKeysOfItsNames)
{
	for (int i = 0; i < NUM_ACTIONS; ++i)
	{
		const FActionMap &action = ActionMaps[i];
		EXPECT_EQ(action.Key, MakeKey(action.Name)) << "for " << action.Name;
		if (i > 0)
		{
			EXPECT_LT(ActionMaps[i - 1].Key, action.Key) << "for " << action.Name;
		}
		EXPECT_EQ(FindButton(action.Key), action.Button) << "for " << action.Name;
		// A key between two entries finds nothing.
		EXPECT_EQ(FindButton(action.Key + 1), nullptr) << "after " << action.Name;
	}
	EXPECT_EQ(FindButton(MakeKey("moveup")), &Button_MoveUp);
	EXPECT_EQ(FindButton(MakeKey("am_panleft")), &Button_AM_PanLeft);
	EXPECT_EQ(FindButton(0), nullptr);
}

TEST(Buttons, TwoKeysHoldOneButton)
{
	FButtonStatus button = {};
	EXPECT_TRUE(button.PressKey(30));
	EXPECT_FALSE(button.PressKey(31));
	EXPECT_FALSE(button.PressKey(30)) << "the same key twice fills one slot";
	EXPECT_EQ(button.Keys[0], 30);
	EXPECT_EQ(button.Keys[1], 31);
	EXPECT_EQ(button.Keys[2], 0);
	EXPECT_FALSE(button.ReleaseKey(30));
	EXPECT_TRUE(button.bDown);
	EXPECT_FALSE(button.ReleaseKey(99)) << "a key that does not hold it";
	EXPECT_TRUE(button.ReleaseKey(31));
	EXPECT_FALSE(button.bDown);
	EXPECT_TRUE(button.bWentDown);
	EXPECT_TRUE(button.bWentUp);
	button.ResetTriggers();
	EXPECT_FALSE(button.bWentDown);
	EXPECT_FALSE(button.bWentUp);
}

TEST(Buttons, TheDoubleClickBitIsIgnored)
{
	FButtonStatus button = {};
	EXPECT_TRUE(button.PressKey(30 | 0x8000));
	EXPECT_TRUE(button.ReleaseKey(30));
}

TEST(Buttons, ASeventhKeyIsRefused)
{
	FButtonStatus button = {};
	for (int key = 1; key <= 6; ++key)
	{
		button.PressKey(key);
	}
	bool result = true;
	std::string out = CaptureConsole([&]() { result = button.PressKey(7); });
	EXPECT_FALSE(result);
	EXPECT_EQ(out, "More than 6 keys pressed for a single action!\n");
	for (int key = 1; key <= 6; ++key)
	{
		EXPECT_EQ(button.Keys[key - 1], key);
	}
}

TEST(Buttons, APressWithoutAKeyNeedsAReleaseWithoutAKey)
{
	FButtonStatus button = {};
	button.PressKey(30);
	EXPECT_FALSE(button.PressKey(0));
	EXPECT_EQ(button.Keys[0], 0xFFFF);
	EXPECT_EQ(button.Keys[1], 0) << "a keyless press forgets the keys";
	EXPECT_FALSE(button.ReleaseKey(30));
	EXPECT_TRUE(button.bDown);
	EXPECT_TRUE(button.ReleaseKey(0));
	EXPECT_FALSE(button.bDown);
}

TEST_F(ConsoleTest, PlusAndMinusFormsPressAndRelease)
{
	AddCommandString("+attack", 57);
	EXPECT_TRUE(Button_Attack.bDown);
	EXPECT_EQ(Button_Attack.Keys[0], 57);
	AddCommandString("-ATTACK", 57);
	EXPECT_FALSE(Button_Attack.bDown);

	// Typed at the console: held until released at the console.
	RunConsole("+forward");
	AddCommandString("-forward", 17);
	EXPECT_TRUE(Button_Forward.bDown);
	RunConsole("-forward");
	EXPECT_FALSE(Button_Forward.bDown);
}

TEST_F(ConsoleTest, ResetLeavesTheLookButtonsDown)
{
	RunConsole("+mlook; +klook; +speed");
	ResetButtonStates();
	EXPECT_TRUE(Button_Mlook.bDown);
	EXPECT_TRUE(Button_Klook.bDown);
	EXPECT_FALSE(Button_Speed.bDown);
	EXPECT_FALSE(Button_Mlook.bWentDown);
	EXPECT_FALSE(Button_Speed.bWentUp);
}

TEST_F(ConsoleTest, ReleasingMouseLookCentresTheViewWithLookspring)
{
	FNetCommandCapture sent;
	lookspring = true;
	RunConsole("+mlook; -mlook; +attack; -attack");
	EXPECT_EQ(sent.Take(), std::vector<uint8_t>{ DEM_VIEWLEVEL });

	lookspring = false;
	RunConsole("+mlook; -mlook");
	EXPECT_TRUE(sent.Take().empty());
	lookspring = true;
}

//==========================================================================
//
// Aliases
//
//==========================================================================

// Each row: an alias command, the alias's command line, and the text it must run.
struct SubstCase { const char *command; const char *args; const char *result; };
static const SubstCase substCases[] = {
	{ "say %1 %2", "x a b", "say a b" },
	{ "say %1 %2", "x", "say  " },
	{ "say %0", "myalias", "say myalias" },
	{ "say %{}", "myalias", "say myalias" },
	{ "say %{1}b", "x a", "say ab" },
	{ "say %{1b", "x a", "say b" },
	{ "say %12", "x a b", "say " },
	{ "say 100%%", "x a", "say 100%" },
	{ "say %%1", "x a", "say %1" },
	{ "say \"%1\"", "x a", "say \"%1\"" },
	{ "say \"\\\"%1\" %1", "x a", "say \"\\\"%1\" a" },
	{ "say %\"%1 %2\"", "x a b", "say \"a b\"" },
	{ "say \\\"%1\\\"", "x a", "say \\\"a\\\"" },
	{ "plain", "x a", "plain" },
	{ "%1", "x \"a b\"", "a b" },
};

TEST(Aliases, SubstituteTheirArguments)
{
	for (const SubstCase &c : substCases)
	{
		FString command = c.command;
		FCommandLine args(c.args);
		EXPECT_STREQ(SubstituteAliasParams(command, args).GetChars(), c.result) << "for \"" << c.command << "\"";
	}
}

TEST_F(ConsoleTest, AnAliasRunsItsTextWithItsArguments)
{
	RunConsole("alias h16a \"h16rec %1 %2; h16rec second\"");
	AddCommandString("h16a one two", 9);
	ASSERT_EQ(Recorded.size(), 2u);
	EXPECT_EQ(Recorded[0].args, (std::vector<std::string>{ "h16rec", "one", "two" }));
	EXPECT_EQ(Recorded[0].key, 9);
	EXPECT_EQ(Recorded[1].key, 9);
}

TEST_F(ConsoleTest, AnAliasStoresOnlyItsFirstWord)
{
	RunConsole("alias h16w h16rec a b");
	RunConsole("h16w");
	ASSERT_EQ(Recorded.size(), 1u);
	EXPECT_EQ(Recorded[0].args, (std::vector<std::string>{ "h16rec" }));
}

TEST_F(ConsoleTest, AnAliasCannotTakeACommandsName)
{
	EXPECT_EQ(RunConsole("alias h16rec foo"), "h16rec is a normal command\n");
	EXPECT_EQ(RunConsole("alias H16REC"), "h16rec is a normal command\n");
	EXPECT_FALSE(FConsoleCommand::FindByName("h16rec")->IsAlias());
	EXPECT_EQ(RunConsole("alias h16nothing"), "");
}

TEST_F(ConsoleTest, AnAliasRunningItselfIsStopped)
{
	RunConsole("alias h16self \"h16rec in; h16self; h16rec out\"");
	EXPECT_EQ(RunConsole("h16self"), "Alias h16self tried to recurse.\n");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "in", "out" }));
	// It still works afterwards.
	Recorded.clear();
	RunConsole("h16self");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "in", "out" }));
}

TEST_F(ConsoleTest, AnAliasMayRedefineAndDeleteItself)
{
	RunConsole("alias h16re \"alias h16re \\\"h16rec new\\\"; h16rec old\"");
	RunConsole("h16re");
	RunConsole("h16re");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "old", "new" }));

	Recorded.clear();
	RunConsole("alias h16del \"alias h16del; h16rec last\"");
	RunConsole("h16del");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "last" }));
	EXPECT_EQ(FConsoleCommand::FindByName("h16del"), nullptr);

	Recorded.clear();
	RunConsole("alias h16clr \"clearaliases; h16rec cleared\"");
	RunConsole("h16clr");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "cleared" }));
	EXPECT_EQ(FConsoleCommand::FindByName("h16clr"), nullptr);
}

// The entries C_ArchiveAliases writes, as key=value.
static std::vector<std::string> ArchiveAliasEntries()
{
	FConfigFile config;
	config.SetSection("ConsoleAliases", true);
	C_ArchiveAliases(&config);
	config.SetSection("ConsoleAliases");
	std::vector<std::string> entries;
	const char *key, *value;
	while (config.NextInSection(key, value))
	{
		entries.push_back(std::string(key) + "=" + value);
	}
	return entries;
}

TEST_F(ConsoleTest, AliasesAreListedAndSavedByTheirSlot)
{
	RunConsole("alias h16saved \"h16rec s\"");
	ParsingKeyConf = true;
	RunConsole("alias h16kconf \"h16rec k\"");
	ParsingKeyConf = false;
	// Redefined at the console, a KEYCONF alias stays unsaved.
	RunConsole("alias h16kconf \"h16rec k2\"");

	EXPECT_EQ(RunConsole("alias"), "Current alias commands:\nh16kconf : h16rec k2\nh16saved : h16rec s\n");

	EXPECT_EQ(ArchiveAliasEntries(), (std::vector<std::string>{ "Name=h16saved", "Command=h16rec s" }));
}

namespace
{

std::vector<std::string> ArchivedDuringRun;

}

// Stands for writeini, or quit saving the settings on its way out.
CCMD(h16archive)
{
	ArchivedDuringRun = ArchiveAliasEntries();
}

// The settings written while an alias runs keep it, with the text that stays after the run.
TEST_F(ConsoleTest, AnAliasIsSavedWhileItRuns)
{
	// Each row: the alias's definition, and the entries written while it runs.
	struct { const char *define; std::vector<std::string> entries; } rows[] = {
		{ "alias h16sv h16archive", { "Name=h16sv", "Command=h16archive" } },
		{ "alias h16sv \"alias h16sv \\\"h16rec new\\\"; h16archive\"", { "Name=h16sv", "Command=h16rec new" } },
	};
	for (const auto &row : rows)
	{
		RunConsole(row.define);
		ArchivedDuringRun.clear();
		RunConsole("h16sv");
		EXPECT_EQ(ArchivedDuringRun, row.entries) << row.define;
		C_ClearAliases();
	}
	// A KEYCONF alias stays out of the settings, running or not.
	ParsingKeyConf = true;
	RunConsole("alias h16kv h16archive");
	ParsingKeyConf = false;
	ArchivedDuringRun = { "not run" };
	RunConsole("h16kv");
	EXPECT_TRUE(ArchivedDuringRun.empty());
}

// A KEYCONF alias that redefines itself as it runs keeps the new text in its unsaved slot: the
// new text runs next time and nothing reaches the settings file.
TEST_F(ConsoleTest, AKeyConfAliasRedefinedDuringItsRunStaysUnsaved)
{
	ParsingKeyConf = true;
	RunConsole("alias h16kre \"alias h16kre \\\"h16rec new\\\"; h16rec old\"");
	ParsingKeyConf = false;
	RunConsole("h16kre");
	RunConsole("h16kre");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "old", "new" }));

	auto *alias = static_cast<FConsoleAlias *>(FConsoleCommand::FindByName("h16kre"));
	ASSERT_NE(alias, nullptr);
	EXPECT_STREQ(alias->GetCommand(0).GetChars(), "");
	EXPECT_STREQ(alias->GetCommand(1).GetChars(), "h16rec new");
}

TEST_F(ConsoleTest, SetAliasReplacesAnAliasButNotACommand)
{
	C_SetAlias("h16set", "h16rec one");
	C_SetAlias("h16set", "h16rec two");
	C_SetAlias("h16rec", "h16rec three");
	RunConsole("h16set");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "two" }));
	EXPECT_FALSE(FConsoleCommand::FindByName("h16rec")->IsAlias());
}

TEST_F(ConsoleTest, DeepNestingStopsWithAMessage)
{
	// A chain of aliases longer than the nesting bound, none of them recursive.
	std::string defs;
	for (int i = 0; i < 100; ++i)
	{
		defs += "alias h16chain" + std::to_string(i) + " h16chain" + std::to_string(i + 1) + ";";
	}
	defs += "alias h16chain100 \"h16rec end\"";
	RunConsole(defs);
	EXPECT_EQ(RunConsole("h16chain0; h16rec after"), "Commands nested more than 64 deep; the rest is not run\n");
	EXPECT_TRUE(Recorded.empty());
	// The next text runs normally.
	RunConsole("h16rec next");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "next" }));
}

//==========================================================================
//
// Command files
//
//==========================================================================

namespace
{

std::vector<std::string> ListCommands(const FExecList *exec)
{
	std::vector<std::string> out;
	if (exec != nullptr)
	{
		for (unsigned i = 0; i < exec->Commands.Size(); ++i)
		{
			out.push_back(exec->Commands[i].GetChars());
		}
	}
	return out;
}

}

TEST_F(ConsoleTest, CommandFilesDropCommentsAndShortLines)
{
	testsupport::TempFile file(
		"// a comment line\n"
		"bind x \"say a//b\" // the comment\n"
		"\n"
		"a\n"
		"  h16rec \"//\"\n"
		"h16rec last");
	FExecList *exec = C_ParseExecFile(file.c_str(), nullptr);
	EXPECT_EQ(ListCommands(exec), (std::vector<std::string>{ "bind x \"say a//b\" ", "  h16rec \"//\"", "h16rec last" }));
	delete exec;
}

TEST_F(ConsoleTest, ExecLinesInsertTheOtherFileInPlace)
{
	testsupport::TempDir dir;
	std::string second = dir.AddFile("second.cfg", "h16rec 2\n");
	std::string first = dir.AddFile("first.cfg", "h16rec 1\nexec " + second + "\nh16rec 3\n");
	FExecList *exec = C_ParseExecFile(first.c_str(), nullptr);
	EXPECT_EQ(ListCommands(exec), (std::vector<std::string>{ "h16rec 1", "h16rec 2", "h16rec 3" }));
	delete exec;

	EXPECT_TRUE(C_ExecFile(first.c_str()));
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1", "2", "3" }));
}

// Only the words of the exec command itself name files: the text after its semicolon stays
// command text, run after the files' commands (a wait in it included).
TEST_F(ConsoleTest, TextAfterAnExecsSemicolonStaysCommands)
{
	testsupport::TempDir dir;
	std::string second = dir.AddFile("second.cfg", "h16rec 2\n");
	FExecList exec;
	std::string out = CaptureConsole([&] { exec.AddCommand(("exec " + second + "; wait 2; h16rec 3; exec " + second).c_str()); });
	EXPECT_EQ(out.find("Could not open"), std::string::npos) << out;
	EXPECT_EQ(ListCommands(&exec), (std::vector<std::string>{ "h16rec 2", "wait 2; h16rec 3; exec " + second }));
	exec.ExecCommands();
	for (int tic = 0; tic < 3; ++tic) C_RunWaitingCommands();
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "2", "3", "2" }));
}

TEST_F(ConsoleTest, AnIndentedExecLineRunsWhenReached)
{
	testsupport::TempDir dir;
	std::string second = dir.AddFile("second.cfg", "h16rec 2\n");
	std::string first = dir.AddFile("first.cfg", "h16rec 1\n exec " + second + "\nh16rec 3\n");
	FExecList *exec = C_ParseExecFile(first.c_str(), nullptr);
	EXPECT_EQ(ListCommands(exec), (std::vector<std::string>{ "h16rec 1", " exec " + second, "h16rec 3" }));
	delete exec;
	RunConsole("exec " + first);
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1", "2", "3" }));
}

TEST_F(ConsoleTest, ALineTooLongIsRefusedWhole)
{
	std::string fits = "h16rec " + std::string(4094 - 7, 'f');
	std::string toolong = "h16rec " + std::string(5000, 'x') + " h16rec";
	testsupport::TempFile file(fits + "\n" + toolong + "\nh16rec after\n");
	FExecList *exec = nullptr;
	std::string out = CaptureConsole([&]() { exec = C_ParseExecFile(file.c_str(), nullptr); });
	EXPECT_EQ(out, "Line 2 of \"" + file.Path() + "\" is longer than 4094 characters and was skipped\n");
	EXPECT_EQ(ListCommands(exec), (std::vector<std::string>{ fits, "h16rec after" }));
	delete exec;
}

// A stray NUL byte ends the text of its own line only: the line still counts as short, and the
// lines after it are read as usual.
TEST_F(ConsoleTest, ANulByteEndsOnlyItsOwnLine)
{
	static const char text[] = "h16rec 1\0junk\nh16rec 2\nh16rec 3\n";
	testsupport::TempFile file(text, sizeof(text) - 1);
	FExecList *exec = nullptr;
	std::string out = CaptureConsole([&]() { exec = C_ParseExecFile(file.c_str(), nullptr); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(ListCommands(exec), (std::vector<std::string>{ "h16rec 1", "h16rec 2", "h16rec 3" }));
	delete exec;
}

TEST_F(ConsoleTest, AFileThatExecsItselfStops)
{
	// Read at parse time.
	testsupport::TempDir dir;
	std::string self = dir.Join("self.cfg");
	testsupport::WriteWholeFile(self, "h16rec before\nexec " + self + "\nexec " + self + "\nh16rec after\n");
	FExecList *exec = nullptr;
	std::string out = CaptureConsole([&]() { exec = C_ParseExecFile(self.c_str(), nullptr); });
	EXPECT_EQ(out, "Could not exec \"" + self + "\": command files nested more than 16 deep\n");
	delete exec;

	// Run at exec time, twice per level: the whole run stops once.
	std::string runner = dir.Join("runner.cfg");
	testsupport::WriteWholeFile(runner, "h16rec x\n exec " + runner + "\n exec " + runner + "\n");
	out = RunConsole("exec " + runner);
	EXPECT_EQ(out, "Commands nested more than 64 deep; the rest is not run\n");
	EXPECT_LE(Recorded.size(), 64u);
}

TEST_F(ConsoleTest, ExecReportsFilesWithoutCommands)
{
	testsupport::TempDir dir;
	std::string empty = dir.AddFile("empty.cfg", "");
	std::string comments = dir.AddFile("comments.cfg", "// nothing\n//here\n");
	std::string good = dir.AddFile("good.cfg", "h16rec good\n");
	EXPECT_FALSE(C_ExecFile(empty.c_str()));
	EXPECT_EQ(RunConsole("exec " + comments + " " + good), "Could not exec \"" + comments + "\"\n");
	EXPECT_TRUE(Recorded.empty()) << "the files after the failing one are not run";
	std::string missing = dir.Join("missing.cfg");
	EXPECT_EQ(RunConsole("exec " + good + " " + missing),
		"Could not open \"" + missing + "\"\nCould not exec \"" + missing + "\"\n");
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "good" }));
	// A folder opens but cannot be read: a read error, not an empty file.
	std::string folder = dir.AddDir("folder.cfg");
	EXPECT_EQ(RunConsole("exec " + folder),
		"Error parsing \"" + folder + "\"\nCould not exec \"" + folder + "\"\n");
}

TEST_F(ConsoleTest, ACommandFileStoppedByAnErrorFreesItsCommands)
{
	// The error ends the file's run and reaches the caller; the leak checker of the sanitizer
	// build sees the file's list of commands if it is not freed on the way.
	testsupport::TempFile file("h16rec 1\nerror stopped\nh16rec 3\n");
	EXPECT_THROW(C_ExecFile(file.c_str()), CRecoverableError);
	EXPECT_EQ(RecordedFirstArgs(), (std::vector<std::string>{ "1" }));
}

TEST_F(ConsoleTest, PullinsLookNextToTheirFileFirst)
{
	testsupport::TempDir dir;
	std::string near = dir.AddFile("near.wad", "IWAD");
	std::string cfg = dir.AddFile("auto.cfg", "pullin near.wad far.wad\nPULLIN\tother.pk3\n pullin indented.wad\n");
	FExecList *exec = C_ParseExecFile(cfg.c_str(), nullptr);
	ASSERT_NE(exec, nullptr);
	ASSERT_EQ(exec->Pullins.Size(), 3u);
	EXPECT_STREQ(exec->Pullins[0].GetChars(), near.c_str());
	EXPECT_STREQ(exec->Pullins[1].GetChars(), "far.wad");
	EXPECT_STREQ(exec->Pullins[2].GetChars(), "other.pk3");
	EXPECT_EQ(ListCommands(exec), (std::vector<std::string>{ " pullin indented.wad" }));

	TArray<FString> wads;
	std::string out = CaptureConsole([&]() { exec->AddPullins(wads); });
	EXPECT_EQ(out, "Can't find 'far.wad'\nCan't find 'other.pk3'\n");
	ASSERT_EQ(wads.Size(), 1u);
	EXPECT_STREQ(wads[0].GetChars(), near.c_str());
	delete exec;

	EXPECT_EQ(RunConsole("exec " + cfg),
		"Pullin is only valid from .cfg\nfiles and only when used at startup.\nNotice: Pullin files were ignored.\n");
}

// Each row: command-line arguments and the text BuildString makes of them.
struct BuildCase { std::vector<std::string> args; const char *text; };
static const BuildCase buildCases[] = {
	{ { "+map" }, "+map" },
	{ { "+map", "MAP01" }, "+map MAP01 " },
	{ { "+set", "name", "a b" }, "+set name \"a b\" " },
	{ { "+say", "a\"b\"c" }, "+say \"a\\\"b\\\"c\" " },
	{ { "+say", "\"" }, "+say \"\\\"\" " },
};

TEST(CommandLineCommands, BuildStringQuotesWhereNeeded)
{
	for (const BuildCase &c : buildCases)
	{
		std::vector<FString> args;
		for (const std::string &arg : c.args)
		{
			args.push_back(arg.c_str());
		}
		EXPECT_STREQ(BuildString(int(args.size()), args.data()).GetChars(), c.text) << "for " << c.args[0] << " and " << c.args.size() - 1 << " more";
	}
}

TEST(CommandLineCommands, PlusArgumentsBecomeCommands)
{
	const char *argv[] = { "tarvel", "-file", "x.wad", "+map", "MAP01", "-skill", "3", "+set", "name", "a b",
		"+god", "+give", "-5", "+" };
	DArgs *saved = Args;
	Args = new DArgs(int(countof(argv)), const_cast<char **>(argv));
	FExecList *exec = C_ParseCmdLineParams(nullptr);
	Args->Destroy();
	Args = saved;
	EXPECT_EQ(ListCommands(exec), (std::vector<std::string>{ "map MAP01 ", "set name \"a b\" ", "god", "give", "" }));
	delete exec;
}
