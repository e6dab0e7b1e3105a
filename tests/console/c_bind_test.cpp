// Tests of key bindings: key names both ways, the binding commands, running keys with double
// clicks and chat input, default bindings from DEFBINDS lumps, the settings-file form, KEYCONF
// lumps and key sections.

#include <gtest/gtest.h>

#include <ctype.h>
#include <filesystem>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "c_bind.h"
#include "c_console.h"
#include "c_dispatch.h"
#include "configfile.h"
#include "d_event.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "i_timer.h"
#include "w_wad.h"

#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using testsupport::BuildWad;
using testsupport::CaptureConsole;
using testsupport::RunConsole;
using testsupport::TempDir;

// The commands that bound keys run in these tests record what ran and with which key.
struct RanCommand
{
	std::string name;
	int key;
	// Comparing name and key together lets a test check the whole run list, order included, with
	// one EXPECT_EQ.
	bool operator==(const RanCommand &other) const { return name == other.name && key == other.key; }
};
static std::vector<RanCommand> Ran;

static void RecordCommand(FCommandLine &argv, APlayerPawn *, int key)
{
	// Arguments after the name are dropped. For a double click the key carries the KEY_DBLCLICKED
	// bit, so the list also shows which set of bindings ran.
	Ran.push_back({ argv[0], key });
}

// One function serves all five names. A plus and minus pair stands for a held command and its
// release form; plainprobe has no release form.
static FConsoleCommand ProbeDown("+bindprobe", RecordCommand);
static FConsoleCommand ProbeUp("-bindprobe", RecordCommand);
static FConsoleCommand DoubleDown("+dblprobe", RecordCommand);
static FConsoleCommand DoubleUp("-dblprobe", RecordCommand);
static FConsoleCommand PlainProbe("plainprobe", RecordCommand);

// A failed comparison prints entries through this, such as +bindprobe@30 for key a.
static std::ostream &operator<<(std::ostream &out, const RanCommand &c)
{
	return out << c.name << "@" << c.key;
}

// The clock that C_DoKey reads, set by the tests.
static uint32_t FakeNow;
// Time moves only when a test adds to FakeNow, so the double click tests do not depend on how fast
// the machine runs them.
static uint32_t FakeClock()
{
	return FakeNow;
}

enum { KEY_A = 30, KEY_B = 48, KEY_C = 46, KEY_LBRACKET = 26, KEY_KPEQUALS = 141 };

class KeyBindings : public testing::Test
{
protected:
	void SetUp() override
	{
		savedState = gamestate;
		gamestate = GS_LEVEL;
		C_UnbindAll();
		// FakeNow starts at the same value for each test, so a press remembered from an earlier
		// one could otherwise pass for the first half of a double click.
		C_ResetDoubleClicks();
		Ran.clear();
		FakeNow = 100000;
		I_SetMSClock(FakeClock);
		chatmodeon = 0;
		KeySections.Clear();
		CurrentKeySection = -1;
	}

	void TearDown() override
	{
		I_SetMSClock(nullptr);
		C_UnbindAll();
		chatmodeon = 0;
		// KeyConf clears this flag itself, but an exception thrown while the text runs would skip
		// that line and leave the flag set for the next test.
		ParsingKeyConf = false;
		gamestate = savedState;
		// Only the test of saved key sections creates a GameConfig. Deleting null does nothing,
		// and clearing the pointer keeps the next TearDown from deleting the same object twice.
		delete GameConfig;
		GameConfig = nullptr;
		KeySections.Clear();
		CurrentKeySection = -1;
		// TearDown runs before the fixture's members are destroyed, so the lump directory is
		// emptied while dir still exists.
		Wads.DeleteAll();
	}

	// Sends one event to C_DoKey and returns whether it was taken. The key is narrowed to 16
	// signed bits, so -1 arrives as -1 and NUM_KEYS as itself, which lets tests pass codes outside
	// the range. A null dbl stands for a set without double clicks.
	static bool Key(int type, int key, FKeyBindings *binds = &Bindings, FKeyBindings *dbl = &DoubleBindings)
	{
		event_t ev = {};
		ev.type = uint8_t(type);
		ev.data1 = int16_t(key);
		return C_DoKey(&ev, binds, dbl);
	}

	// Runs a KEYCONF text the way the lump loader does.
	static std::string KeyConf(const std::string &text)
	{
		// The flag must be set around the call, because addkeysection and addmenukey do nothing
		// without it. The result is whatever the text printed, so an empty string means that no
		// line was complained about.
		return CaptureConsole([&]() {
			ParsingKeyConf = true;
			D_RunKeyConf(text.data(), text.size());
			ParsingKeyConf = false;
		});
	}

	// Loads one WAD per list of lumps into the lump directory.
	void LoadWads(const std::vector<std::vector<testsupport::ArchiveEntry>> &wads)
	{
		TArray<FString> files;
		for (size_t i = 0; i < wads.size(); ++i)
		{
			// The index keeps the names apart (keys0.wad, keys1.wad), and the files are pushed in
			// list order, so a test decides the load order by how it lists its WADs.
			files.Push(dir.AddFile("keys" + std::to_string(i) + ".wad", BuildWad(wads[i])).c_str());
		}
		Wads.InitMultipleFiles(files);
	}

	gamestate_t savedState;
	TempDir dir;
};

// Each row: a key code and its name.
struct NameCase { int code; const char *name; };
// The rows pick the ends of the numbered runs as well as single keys. Joystick buttons count from
// 264, so joy37 is 264 + 36 = 300 and joy128 is 391. Each pov takes four codes from 392, so
// pov4left is 392 + 3 * 4 + 3 = 407. Each axis takes two from 412, so axis8minus is 412 + 7 * 2 +
// 1 = 427.
static const NameCase nameCases[] = {
	{ 1, "escape" }, { 11, "0" }, { 13, "=" }, { 26, "[" }, { 41, "`" }, { 43, "\\" },
	{ 57, "space" }, { 88, "f12" }, { 141, "kp=" }, { 149, "stop" }, { 156, "kp-enter" },
	{ 237, "mediaselect" }, { 256, "mouse1" }, { 263, "mouse8" }, { 264, "joy1" },
	{ 300, "joy37" }, { 391, "joy128" }, { 392, "pov1up" }, { 395, "pov1left" },
	{ 407, "pov4left" }, { 408, "mwheelup" }, { 411, "mwheelleft" }, { 412, "axis1plus" },
	{ 413, "axis1minus" }, { 427, "axis8minus" }, { 428, "lstickright" }, { 451, "pad_y" },
};

TEST_F(KeyBindings, KeyNamesBothWays)
{
	for (const NameCase &c : nameCases)
	{
		EXPECT_STREQ(KeyName(c.code), c.name) << "code " << c.code;
		EXPECT_EQ(GetKeyFromName(c.name), c.code) << "name " << c.name;
		std::string upper = c.name;
		for (char &ch : upper) ch = char(toupper((unsigned char)ch));
		EXPECT_EQ(GetKeyFromName(upper.c_str()), c.code) << "name " << upper;
	}
	// The second key named stop is found at the first.
	EXPECT_STREQ(KeyName(164), "stop");
	// Codes 149 and 164 share this name, so going from code to name and back does not return 164.
	// That is why 164 is checked here and not in the table.
	EXPECT_EQ(GetKeyFromName("stop"), 149);
}

// Each row: a name and the key code it gives.
struct LookupCase { const char *name; int code; };
// A result of 0 means that no key was found. A number after the sign is returned without a check
// against NUM_KEYS, as 9999 shows, so a caller has to test the range itself before using the code
// as an index. LeftBracket gives 0 because it is a name for settings files only.
static const LookupCase lookupCases[] = {
	{ "#300", 300 }, { "#84", 84 }, { "#", 0 }, { "nosuchkey", 0 }, { "", 0 },
	{ "LeftBracket", 0 }, { "#9999", 9999 },
	// A number past the range names no key, rather than wrapping round to one (84 here).
	{ "#4294967380", 2147483647 },
};

TEST_F(KeyBindings, UnnamedKeysAndNumbers)
{
	EXPECT_STREQ(KeyName(84), "#84");
	EXPECT_STREQ(KeyName(0), "#0");
	EXPECT_STREQ(KeyName(255), "#255");
	for (const LookupCase &c : lookupCases)
	{
		EXPECT_EQ(GetKeyFromName(c.name), c.code) << "name \"" << c.name << "\"";
	}
}

// In a settings file a bracket opens a section and an equals sign parts key from value, so keys
// named by those signs are written as words. Other keys keep their usual name or number. Reading
// ignores case and also accepts the plain sign.
TEST_F(KeyBindings, SettingsFileNamesOfSignKeys)
{
	// Each row: the key, its settings-file name.
	const NameCase cases[] = {
		{ KEY_LBRACKET, "LeftBracket" }, { 27, "RightBracket" }, { 13, "Equals" },
		{ KEY_KPEQUALS, "KP-Equals" }, { 1, "escape" }, { 84, "#84" },
	};
	for (const NameCase &c : cases)
	{
		EXPECT_STREQ(ConfigKeyName(c.code), c.name) << "code " << c.code;
		EXPECT_EQ(GetConfigKeyFromName(c.name), c.code) << "name " << c.name;
	}
	EXPECT_EQ(GetConfigKeyFromName("leftbracket"), KEY_LBRACKET);
	EXPECT_EQ(GetConfigKeyFromName("["), KEY_LBRACKET);
}

TEST_F(KeyBindings, BindRefusesSettingsFileNamesButTheLoaderTakesThem)
{
	EXPECT_EQ(RunConsole("bind LeftBracket \"say hi\""), "Unknown key \"LeftBracket\"\n");
	EXPECT_TRUE(Bindings.GetBinding(KEY_LBRACKET).IsEmpty());
	// DoBind is the call used when entries are read back from a settings file, so it has to know
	// the word forms that the bind command turns down.
	Bindings.DoBind("LeftBracket", "say hi");
	EXPECT_STREQ(Bindings.GetBind(KEY_LBRACKET), "say hi");
}

// Each row: console text and what it prints.
struct CommandCase { const char *command; const char *printed; };
// The rows are one session: each depends on the bindings left by those before it, so they cannot
// be reordered. A query echoes the key as typed, hence "A" for key a, while the lists use the
// key's own name and run by code, a (30) before joy37 (300). Only the first word after the key is
// bound, so "extra" is lost. The bare unbind prints nothing and removes nothing, as the later list
// with joy37 shows.
static const CommandCase bindCases[] = {
	{ "bind #300 \"+bindprobe\"", "" },
	{ "bind #84", "\"#84\" = \"\"\n" },
	{ "bind #300", "\"#300\" = \"+bindprobe\"\n" },
	{ "bind joy37", "\"joy37\" = \"+bindprobe\"\n" },
	{ "bind a plainprobe extra", "" },
	{ "bind A", "\"A\" = \"plainprobe\"\n" },
	{ "bind nosuchkey x", "Unknown key \"nosuchkey\"\n" },
	{ "bind #452 x", "Unknown key \"#452\"\n" },
	{ "bind #-3 x", "Unknown key \"#-3\"\n" },
	{ "bind #0 x", "Unknown key \"#0\"\n" },
	{ "bind", "Current key bindings:\na \"plainprobe\"\njoy37 \"+bindprobe\"\n" },
	{ "mapbind c am_zoom", "" },
	{ "mapbind", "Current automap key bindings:\nc \"am_zoom\"\n" },
	{ "doublebind mouse1 plainprobe", "" },
	{ "doublebind", "Current key doublebindings:\nmouse1 \"plainprobe\"\n" },
	{ "unbind a", "" },
	{ "unbind #5000", "Unknown key \"#5000\"\n" },
	{ "unbind nosuchkey", "Unknown key \"nosuchkey\"\n" },
	{ "unbind", "" },
	{ "undoublebind mouse1", "" },
	{ "unmapbind c", "" },
	{ "bind", "Current key bindings:\njoy37 \"+bindprobe\"\n" },
	{ "doublebind", "Current key doublebindings:\n" },
	{ "mapbind", "Current automap key bindings:\n" },
	{ "unbindall", "" },
	{ "bind", "Current key bindings:\n" },
};

TEST_F(KeyBindings, BindCommandsInOrder)
{
	for (const CommandCase &c : bindCases)
	{
		EXPECT_EQ(RunConsole(c.command), c.printed) << "for " << c.command;
	}
}

TEST_F(KeyBindings, DefaultBindFillsOnlyFreeKeysWithUnboundCommands)
{
	// Two separate conditions hold a default back. Key b is free, but plainprobe is already on key
	// a, and commands are compared without regard to case, so b stays empty. Then key a is taken,
	// so "other" cannot replace its command. Only "other" on b meets both conditions.
	Bindings.SetBind(KEY_A, "plainprobe");
	EXPECT_EQ(RunConsole("defaultbind b"), "Usage: defaultbind <key> <command>\n");
	EXPECT_EQ(RunConsole("defaultbind b PLAINPROBE"), "");
	EXPECT_TRUE(Bindings.GetBinding(KEY_B).IsEmpty());
	EXPECT_EQ(RunConsole("defaultbind a other"), "");
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "plainprobe");
	EXPECT_EQ(RunConsole("defaultbind b other"), "");
	EXPECT_STREQ(Bindings.GetBind(KEY_B), "other");
	EXPECT_EQ(RunConsole("defaultbind nosuchkey x"), "Unknown key \"nosuchkey\"\n");
}

TEST_F(KeyBindings, CommandQueriesAndNames)
{
	Bindings.SetBind(KEY_C, "+bindprobe");
	Bindings.SetBind(KEY_A, "+BINDPROBE");
	Bindings.SetBind(300, "+bindprobe");
	int first, second;
	// Three keys carry the command, but there is room for two, so the count stops at 2. The lowest
	// codes win whatever the order of binding: 30 and 46 are reported and 300 is left out. Key a
	// matches although its command is in capitals.
	EXPECT_EQ(Bindings.GetKeysForCommand("+bindprobe", &first, &second), 2);
	EXPECT_EQ(first, KEY_A);
	EXPECT_EQ(second, KEY_C);
	EXPECT_EQ(Bindings.GetKeysForCommand("nothing", &first, &second), 0);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(second, 0);

	char names[64];
	// Code 0 means no key here, so " or " appears only when both codes are given.
	C_NameKeys(names, KEY_A, KEY_C);
	EXPECT_STREQ(names, "a or c");
	C_NameKeys(names, 0, KEY_C);
	EXPECT_STREQ(names, "c");
	C_NameKeys(names, KEY_A, 0);
	EXPECT_STREQ(names, "a");
	C_NameKeys(names, 0, 0);
	EXPECT_STREQ(names, "");

	// This removes the command from every key that has it, including key 300, which the query
	// above had no room to report, and key a with its other spelling.
	Bindings.UnbindACommand("+bindprobe");
	EXPECT_EQ(Bindings.GetKeysForCommand("+bindprobe", &first, &second), 0);
	EXPECT_EQ(Bindings.GetBind(NUM_KEYS), nullptr);
	// Codes outside the table must be dropped before they are used as an index. No check follows
	// these two calls; the test passes if they return. The second one turns -1 into the largest
	// unsigned value.
	Bindings.SetBind(NUM_KEYS, "ignored");
	Bindings.SetBind(unsigned(-1), "ignored");
}

TEST_F(KeyBindings, HeldCommandRunsAtPressAndItsReleaseFormAtRelease)
{
	Bindings.SetBind(KEY_A, "+bindprobe");
	Bindings.SetBind(KEY_B, "plainprobe");
	// The return value tells whether the key did something. Releasing b gives false because a
	// command without a plus has no release form, and c gives false because nothing is bound to
	// it.
	EXPECT_TRUE(Key(EV_KeyDown, KEY_A));
	EXPECT_TRUE(Key(EV_KeyUp, KEY_A));
	EXPECT_TRUE(Key(EV_KeyDown, KEY_B));
	EXPECT_FALSE(Key(EV_KeyUp, KEY_B));
	EXPECT_FALSE(Key(EV_KeyDown, KEY_C));
	EXPECT_EQ(Ran, (std::vector<RanCommand>{ { "+bindprobe", KEY_A }, { "-bindprobe", KEY_A }, { "plainprobe", KEY_B } }));

	// Only key events of real keys are taken.
	EXPECT_FALSE(Key(EV_Mouse, KEY_A));
	EXPECT_FALSE(Key(EV_GUI_Event, KEY_A));
	EXPECT_FALSE(Key(EV_KeyDown, NUM_KEYS));
	EXPECT_FALSE(Key(EV_KeyDown, -1));
	EXPECT_EQ(Ran.size(), 3u);
}

TEST_F(KeyBindings, SecondPressWithinTheWindowRunsTheDoubleClickBinding)
{
	// The first press is at 100000 and the second at 100500, inside the window, so it runs the
	// double click binding. The third, at 100600, counts as a fresh first press. The fourth comes
	// exactly DOUBLECLICK_MS later, which is already too late, so it runs the normal binding
	// again.
	Bindings.SetBind(KEY_A, "+bindprobe");
	DoubleBindings.SetBind(KEY_A, "+dblprobe");
	Key(EV_KeyDown, KEY_A);
	Key(EV_KeyUp, KEY_A);
	FakeNow += 500;
	Key(EV_KeyDown, KEY_A);
	Key(EV_KeyUp, KEY_A);
	// The double click ended; a third press starts a new window.
	FakeNow += 100;
	Key(EV_KeyDown, KEY_A);
	Key(EV_KeyUp, KEY_A);
	FakeNow += DOUBLECLICK_MS;
	Key(EV_KeyDown, KEY_A);
	Key(EV_KeyUp, KEY_A);
	// Press and release of a double click both carry this bit, so the minus form reaches the same
	// binding set as the plus form did.
	const int dbl = KEY_A | KEY_DBLCLICKED;
	EXPECT_EQ(Ran, (std::vector<RanCommand>{
		{ "+bindprobe", KEY_A }, { "-bindprobe", KEY_A }, { "+dblprobe", dbl }, { "-dblprobe", dbl },
		{ "+bindprobe", KEY_A }, { "-bindprobe", KEY_A }, { "+bindprobe", KEY_A }, { "-bindprobe", KEY_A } }));
}

TEST_F(KeyBindings, DoubleClickWithoutItsOwnBindingRunsTheNormalOne)
{
	Bindings.SetBind(KEY_A, "+bindprobe");
	Key(EV_KeyDown, KEY_A);
	Key(EV_KeyUp, KEY_A);
	FakeNow += 100;
	Key(EV_KeyDown, KEY_A);
	Key(EV_KeyUp, KEY_A);
	// Sets without double clicks (the automap's) ignore the window.
	Key(EV_KeyDown, KEY_A, &Bindings, nullptr);
	Key(EV_KeyUp, KEY_A, &Bindings, nullptr);
	// The second press is a double click, but with DoubleBindings empty it falls back to the
	// normal binding and passes the plain key code, without KEY_DBLCLICKED. All three rounds
	// therefore look the same.
	std::vector<RanCommand> plain = { { "+bindprobe", KEY_A }, { "-bindprobe", KEY_A } };
	EXPECT_EQ(Ran, (std::vector<RanCommand>{ plain[0], plain[1], plain[0], plain[1], plain[0], plain[1] }));
}

TEST_F(KeyBindings, ChatInputKeepsMouseAndControllerButtonsFromTheirBindings)
{
	Bindings.SetBind(KEY_MOUSE1, "plainprobe");
	Bindings.SetBind(KEY_FIRSTJOYBUTTON, "plainprobe");
	Bindings.SetBind(KEY_A, "plainprobe");
	// Any chat mode other than 0 holds back the mouse and controller buttons. The keyboard key
	// still runs its binding through C_DoKey, and the mouse button works again as soon as the mode
	// is back to 0.
	chatmodeon = 1;
	EXPECT_FALSE(Key(EV_KeyDown, KEY_MOUSE1));
	EXPECT_FALSE(Key(EV_KeyDown, KEY_FIRSTJOYBUTTON));
	EXPECT_TRUE(Key(EV_KeyDown, KEY_A));
	chatmodeon = 0;
	EXPECT_TRUE(Key(EV_KeyDown, KEY_MOUSE1));
	EXPECT_EQ(Ran, (std::vector<RanCommand>{ { "plainprobe", KEY_A }, { "plainprobe", KEY_MOUSE1 } }));
}

TEST_F(KeyBindings, RebindChangesTheKeyThatRanIt)
{
	// The command changes the binding of the key it was run with, and text typed at the console
	// has no such key.
	EXPECT_EQ(RunConsole("rebind x"), "Rebind cannot be used from the console\n");

	Bindings.SetBind(KEY_A, "rebind plainprobe");
	Key(EV_KeyDown, KEY_A);
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "plainprobe");

	Bindings.SetBind(KEY_B, "+bindprobe");
	// The second press within the window passes the key with its double click bit, and that bit
	// makes rebind change the double click set. The normal binding of the same key has to stay as
	// it was.
	DoubleBindings.SetBind(KEY_B, "rebind \"+dblprobe\"");
	Key(EV_KeyDown, KEY_B);
	Key(EV_KeyUp, KEY_B);
	FakeNow += 10;
	Key(EV_KeyDown, KEY_B);
	EXPECT_STREQ(DoubleBindings.GetBind(KEY_B), "+dblprobe");
	EXPECT_STREQ(Bindings.GetBind(KEY_B), "+bindprobe");
}

TEST_F(KeyBindings, SettingsFileRoundTrip)
{
	Bindings.SetBind(KEY_A, "+bindprobe");
	Bindings.SetBind(KEY_LBRACKET, "say \"quoted\"; echo two");
	Bindings.SetBind(KEY_KPEQUALS, "plainprobe");
	Bindings.SetBind(300, "+dblprobe");
	DoubleBindings.SetBind(KEY_B, "plainprobe");

	TempDir folder;
	std::string path = folder.Path() + "/test.ini";
	{
		FConfigFile config;
		config.ChangePathName(path.c_str());
		config.SetSection("Tolm.Bindings", true);
		// Key c has no binding, so archiving writes no new value over this one. It can vanish from
		// the file only if ArchiveBindings clears the section before writing.
		config.SetValueForKey("c", "stale");
		Bindings.ArchiveBindings(&config);
		config.SetSection("Tolm.DoubleBindings", true);
		DoubleBindings.ArchiveBindings(&config);
		ASSERT_TRUE(config.WriteConfigFile());
	}
	std::string text = testsupport::ReadWholeFile(path);
	EXPECT_NE(text.find("LeftBracket="), std::string::npos) << text;
	EXPECT_NE(text.find("KP-Equals=plainprobe"), std::string::npos) << text;
	EXPECT_EQ(text.find("stale"), std::string::npos) << text;

	// With the live bindings gone, the checks after the reload can pass only on what the file
	// supplied.
	C_UnbindAll();
	FConfigFile loaded(path.c_str());
	const char *key, *value;
	ASSERT_TRUE(loaded.SetSection("Tolm.Bindings"));
	while (loaded.NextInSection(key, value))
	{
		Bindings.DoBind(key, value);
	}
	ASSERT_TRUE(loaded.SetSection("Tolm.DoubleBindings"));
	while (loaded.NextInSection(key, value))
	{
		DoubleBindings.DoBind(key, value);
	}
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "+bindprobe");
	EXPECT_STREQ(Bindings.GetBind(KEY_LBRACKET), "say \"quoted\"; echo two");
	EXPECT_STREQ(Bindings.GetBind(KEY_KPEQUALS), "plainprobe");
	EXPECT_STREQ(Bindings.GetBind(300), "+dblprobe");
	EXPECT_STREQ(Bindings.GetBind(KEY_C), "");
	EXPECT_STREQ(DoubleBindings.GetBind(KEY_B), "plainprobe");
}

TEST_F(KeyBindings, KeyConfLinesRunWithoutComments)
{
	// The text mixes both line ends with an empty line, a comment line and a last line without a
	// line end. The one-letter line x is passed over without a message, unlike echo, which is a
	// real command refused here. Two slashes inside quotes are kept, and so is the single slash at
	// the very end.
	std::string out = KeyConf(
		"addkeysection \"My Mod\" mymod // the section\r\n"
		"\r\n"
		"// only a comment\n"
		"x\r\n"
		"addmenukey \"Fire it\" \"+bindprobe\"\n"
		"addmenukey \"Say\" \"say a//b\"\n"
		"echo refused\n"
		"addmenukey \"Last\" plainprobe/");
	EXPECT_EQ(out, "Invalid command for KEYCONF: echo refused\n");
	ASSERT_EQ(KeySections.Size(), 1u);
	EXPECT_STREQ(KeySections[0].mTitle.GetChars(), "My Mod");
	EXPECT_STREQ(KeySections[0].mSection.GetChars(), "mymod");
	ASSERT_EQ(KeySections[0].mActions.Size(), 3u);
	EXPECT_STREQ(KeySections[0].mActions[0].mTitle.GetChars(), "Fire it");
	EXPECT_STREQ(KeySections[0].mActions[0].mAction.GetChars(), "+bindprobe");
	EXPECT_STREQ(KeySections[0].mActions[1].mAction.GetChars(), "say a//b");
	EXPECT_STREQ(KeySections[0].mActions[2].mAction.GetChars(), "plainprobe/");
}

TEST_F(KeyBindings, KeySectionCommandMessages)
{
	EXPECT_EQ(KeyConf("addmenukey \"Fire\" \"+bindprobe\"\n"), "You must use addkeysection first.\n");
	EXPECT_EQ(KeyConf("addkeysection onlyone\n"), "Usage: addkeysection <menu section name> <ini name>\n");
	EXPECT_EQ(KeyConf("addkeysection \"Mod\" mod\naddmenukey \"Fire\"\n"), "Usage: addmenukey <description> <command>\n");
	// Sections last from one KEYCONF text to the next, so this line still has "Mod" as its current
	// section. It fails on its number of arguments, not for want of a section.
	EXPECT_EQ(KeyConf("addmenukey a b c\n"), "Usage: addmenukey <description> <command>\n");
	ASSERT_EQ(KeySections.Size(), 1u);
	EXPECT_EQ(KeySections[0].mActions.Size(), 0u);

	// At the console, outside KEYCONF, both do nothing.
	EXPECT_EQ(RunConsole("addkeysection \"Other\" other"), "");
	EXPECT_EQ(RunConsole("addmenukey \"Fire\" \"+bindprobe\""), "");
	EXPECT_EQ(KeySections.Size(), 1u);
	EXPECT_EQ(KeySections[0].mActions.Size(), 0u);

	// An emptied list leaves no current section, whatever the index says.
	KeySections.Clear();
	EXPECT_EQ(KeyConf("addmenukey \"Fire\" \"+bindprobe\"\n"), "You must use addkeysection first.\n");
}

TEST_F(KeyBindings, SameIniNameMakesTheSectionCurrentAgain)
{
	// Sections are identified by ini name without regard to case, so SHARED finds the first one
	// again. No third section is made, the title "Renamed" is dropped, and "Two" joins "One" in
	// section 0.
	KeyConf("addkeysection \"First\" shared\n"
		"addmenukey \"One\" plainprobe\n"
		"addkeysection \"Second\" other\n"
		"addkeysection \"Renamed\" SHARED\n"
		"addmenukey \"Two\" \"+bindprobe\"\n");
	ASSERT_EQ(KeySections.Size(), 2u);
	EXPECT_STREQ(KeySections[0].mTitle.GetChars(), "First");
	EXPECT_EQ(KeySections[0].mActions.Size(), 2u);
	EXPECT_EQ(KeySections[1].mActions.Size(), 0u);
	EXPECT_EQ(CurrentKeySection, 0);

	// The name of 40 letters is cut to MAX_KEYSECTION_INI, and the section is still created.
	KeyConf("addkeysection \"Long\" " + std::string(40, 'n') + "\n");
	EXPECT_EQ(KeySections.Last().mSection.Len(), size_t(MAX_KEYSECTION_INI));
}

TEST_F(KeyBindings, OverlongKeyConfLineIsCutAndTheNextStillRuns)
{
	// The empty output shows that the cut-off tail is thrown away and not run as a line of its
	// own, which would have printed a complaint.
	std::string out = KeyConf("alias longalias " + std::string(6000, 'x') + "\n"
		"addkeysection \"After\" after\n");
	EXPECT_EQ(out, "");
	ASSERT_EQ(KeySections.Size(), 1u);
	EXPECT_STREQ(KeySections[0].mSection.GetChars(), "after");
	FConsoleCommand *alias = FConsoleCommand::FindByName("longalias");
	ASSERT_NE(alias, nullptr);
	EXPECT_LT(static_cast<FConsoleAlias *>(alias)->GetCommand().Len(), 4096u);
	// TearDown does not remove aliases, so this one has to go here or it would still exist in
	// later tests.
	static_cast<FConsoleAlias *>(alias)->SafeDelete();
}

TEST_F(KeyBindings, KeySectionKeysLoadAndSaveInTheirOwnSections)
{
	gameinfo.ConfigName = "Tolm";
	// The stored keys must be in GameConfig before addkeysection runs, because declaring a section
	// reads them at once. Its names are put together from ConfigName, the section's ini name and
	// the kind of binding.
	GameConfig = new FGameConfigFile;
	GameConfig->SetSection("Tolm.mymod.Bindings", true);
	GameConfig->SetValueForKey("a", "+bindprobe");
	GameConfig->SetValueForKey("LeftBracket", "plainprobe");
	GameConfig->SetSection("Tolm.mymod.DoubleBindings", true);
	GameConfig->SetValueForKey("b", "+bindprobe");

	// Declared after the general bindings were loaded, the section's keys win.
	Bindings.SetBind(KEY_A, "other");
	KeyConf("addkeysection \"My Mod\" mymod\n"
		"addmenukey \"Fire\" \"+bindprobe\"\n"
		"addmenukey \"Plain\" plainprobe\n");
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "+bindprobe");
	EXPECT_STREQ(Bindings.GetBind(KEY_LBRACKET), "plainprobe");
	EXPECT_STREQ(DoubleBindings.GetBind(KEY_B), "+bindprobe");

	Bindings.SetBind(KEY_C, "+bindprobe");
	Bindings.SetBind(1, "menu_main");

	FConfigFile config;
	char section[64] = "Tolm.";
	// The call gets the whole buffer plus a pointer just behind the five characters of "Tolm.",
	// with 64 - 5 = 59 bytes left for the rest of each section name. It has to come before the two
	// general archives, which then leave out the keys it has written.
	M_SaveCustomKeys(&config, section, section + 5, sizeof(section) - 5);
	config.SetSection("Tolm.Bindings", true);
	Bindings.ArchiveBindings(&config);
	config.SetSection("Tolm.DoubleBindings", true);
	DoubleBindings.ArchiveBindings(&config);

	// Lists a section's entries in the order they are stored. A section that does not exist gives
	// the same empty list as one without entries.
	auto entries = [&](const char *name) {
		std::vector<std::string> out;
		if (config.SetSection(name))
		{
			const char *key, *value;
			while (config.NextInSection(key, value))
			{
				out.push_back(std::string(key) + "=" + value);
			}
		}
		return out;
	};
	// Entries follow the section's menu actions, not the key codes: first the keys of +bindprobe,
	// a (30) and c (46), then LeftBracket (26) for plainprobe. Key c is included although it was
	// bound by hand after loading, since its command belongs to the section.
	EXPECT_EQ(entries("Tolm.mymod.Bindings"),
		(std::vector<std::string>{ "a=+bindprobe", "c=+bindprobe", "LeftBracket=plainprobe" }));
	EXPECT_EQ(entries("Tolm.mymod.DoubleBindings"), (std::vector<std::string>{ "b=+bindprobe" }));
	EXPECT_EQ(entries("Tolm.Bindings"), (std::vector<std::string>{ "escape=menu_main" }));
	EXPECT_EQ(entries("Tolm.DoubleBindings"), (std::vector<std::string>{}));

	// Saving leaves the keys working.
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "+bindprobe");
	EXPECT_STREQ(Bindings.GetBind(KEY_C), "+bindprobe");
	EXPECT_STREQ(DoubleBindings.GetBind(KEY_B), "+bindprobe");

	// A second save writes the same.
	FConfigFile again;
	// The first save was free to write behind the prefix in this buffer, so the prefix is set
	// afresh.
	strcpy(section, "Tolm.");
	M_SaveCustomKeys(&again, section, section + 5, sizeof(section) - 5);
	again.SetSection("Tolm.Bindings", true);
	Bindings.ArchiveBindings(&again);
	ASSERT_TRUE(again.SetSection("Tolm.Bindings"));
	const char *key, *value;
	ASSERT_TRUE(again.NextInSection(key, value));
	EXPECT_STREQ(key, "escape");
	EXPECT_FALSE(again.NextInSection(key, value));
}

TEST_F(KeyBindings, DefaultBindingsComeFromEveryDefbindsLump)
{
	// An entry without a leading command goes to the normal bindings; the others name their set.
	// The second WAD gives b again and wins because it loads later. The unknown key name turns
	// into code 0, so its command ends up in slot 0 and no error is raised.
	LoadWads({
		{ { "DEFBINDS",
			"a \"+bindprobe\"\n"
			"bind b plainprobe\n"
			"DoubleBind c \"+dblprobe\"\n"
			"mapbind c am_zoom\n"
			"LeftBracket \"say hi\"\n"
			"nosuchkey ignored\n" } },
		{ { "DEFBINDS", "b \"+dblprobe\"\n" } },
	});
	Bindings.SetBind(KEY_C, "kept");
	// Nothing is cleared first: key c has no default in the normal set, so "kept" survives this
	// call.
	C_BindDefaults();
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "+bindprobe");
	EXPECT_STREQ(Bindings.GetBind(KEY_B), "+dblprobe");
	EXPECT_STREQ(Bindings.GetBind(KEY_C), "kept");
	EXPECT_STREQ(DoubleBindings.GetBind(KEY_C), "+dblprobe");
	EXPECT_STREQ(AutomapBindings.GetBind(KEY_C), "am_zoom");
	EXPECT_STREQ(Bindings.GetBind(KEY_LBRACKET), "say hi");
	EXPECT_STREQ(Bindings.GetBind(0), "ignored");

	// This one empties the bindings before applying the defaults, which is why "kept" is now gone.
	C_SetDefaultBindings();
	EXPECT_STREQ(Bindings.GetBind(KEY_C), "");
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "+bindprobe");

	C_UnbindAll();
	RunConsole("binddefaults");
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "+bindprobe");
}

TEST_F(KeyBindings, DefbindsEntryWithoutItsCommandIsAScriptError)
{
	// Entries take effect as they are read, so key a is already bound when the missing command for
	// b throws, and it stays bound.
	LoadWads({ { { "DEFBINDS", "a \"+bindprobe\"\nbind b\n" } } });
	EXPECT_THROW(C_BindDefaults(), CRecoverableError);
	EXPECT_STREQ(Bindings.GetBind(KEY_A), "+bindprobe");
}

TEST_F(KeyBindings, KeyConfLumpsRunInLoadOrder)
{
	LoadWads({
		{ { "KEYCONF", "addkeysection \"First\" first\naddmenukey \"One\" plainprobe\n" } },
		{ { "KEYCONF", "addkeysection \"Second\" second\r\naddmenukey \"Two\" \"+bindprobe\"\r\nbind a x\r\n" } },
	});
	std::string out = CaptureConsole([]() { D_LoadWadSettings(); });
	// KEYCONF accepts a limited set of commands, and bind is not among them. The refusal names the
	// line without its carriage return and does not stop the rest from being loaded.
	EXPECT_EQ(out, "Invalid command for KEYCONF: bind a x\n");
	EXPECT_FALSE(ParsingKeyConf);
	ASSERT_EQ(KeySections.Size(), 2u);
	EXPECT_STREQ(KeySections[0].mSection.GetChars(), "first");
	EXPECT_STREQ(KeySections[1].mActions[0].mAction.GetChars(), "+bindprobe");

	// Running again rebuilds the sections from scratch.
	CaptureConsole([]() { D_LoadWadSettings(); });
	EXPECT_EQ(KeySections.Size(), 2u);
}

// KEYCONF text of an add-on (a file loaded after the engine's archive and the game's data) runs as
// a savegame's text does, whoever calls it: its aliases and the keys it binds by default cannot
// write a file, and its default bindings stay out of the settings file. An alias of the engine's
// own KEYCONF, the user's own alias and a key the user binds again run as ever.
TEST_F(KeyBindings, AnAddonsKeyConfTextCannotReachTheFileSystem)
{
	// Each route to logfile gets a path of its own, so the existence of a file tells which alias
	// or key managed to run it.
	const std::string own = dir.Join("own.log"), outside = dir.Join("outside.log"), bound = dir.Join("bound.log"),
		mine = dir.Join("mine.log");
	// The place in the load order decides how a KEYCONF is treated: the first WAD stands for the
	// engine's archive, the second for the game's data, and the third is the add-on.
	LoadWads({
		{ { "KEYCONF", "alias ownlog \"logfile " + own + "\"\n" } },
		{ { "MAP01", "" } },
		{ { "KEYCONF", "alias trap \"logfile " + outside + "\"\ndefaultbind c \"logfile " + bound + "\"\n" } },
	});
	CaptureConsole([]() { D_LoadWadSettings(); });
	// The default binding itself is accepted. The refusal comes later, when the key is pressed and
	// its command tries to run.
	ASSERT_STREQ(Bindings.GetBind(KEY_C), ("logfile " + bound).c_str());
	std::string out = CaptureConsole([]() {
		AddCommandString("trap");
		Key(EV_KeyDown, KEY_C);
		Key(EV_KeyUp, KEY_C);
	});
	EXPECT_FALSE(std::filesystem::exists(outside));
	EXPECT_FALSE(std::filesystem::exists(bound));
	EXPECT_NE(out.find("Refused \"logfile\": it cannot run from an add-on"), std::string::npos) << out;
	// The restriction must end with the add-on's command, or the user's own commands below would
	// be refused too.
	EXPECT_FALSE(UnsafeExecutionContext);
	FConfigFile config;
	config.SetSection("Bindings", true);
	Bindings.ArchiveBindings(&config);
	EXPECT_EQ(config.GetValueForKey("c"), nullptr);

	CaptureConsole([&]() {
		AddCommandString("ownlog");
		AddCommandString("logfile");
		AddCommandString(("alias mine \"logfile " + mine + "\"").c_str());
		AddCommandString("mine");
		AddCommandString("logfile");
		// Binding the key again with the same text makes it the user's own, so the command that
		// was refused for key c above now writes its file.
		AddCommandString(("bind c \"logfile " + bound + "\"").c_str());
		Key(EV_KeyDown, KEY_C);
		Key(EV_KeyUp, KEY_C);
		AddCommandString("logfile");
		AddCommandString("alias mine");
		AddCommandString("alias trap");
		AddCommandString("alias ownlog");
	});
	EXPECT_TRUE(std::filesystem::exists(own));
	EXPECT_TRUE(std::filesystem::exists(mine));
	EXPECT_TRUE(std::filesystem::exists(bound));
}
