// The built-ins of script control, messages, the clock and random numbers, arithmetic and value
// conversion, with their argument checks.

#include <string>
#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/scripttext.h"
#include "support/sounddefs.h"
#include "support/tempfile.h"
#include "c_cvars.h"
#include "g_game.h"
#include "gamestat.h"
#include "g_level.h"
#include "s_sound.h"
#include "t_load.h"
#include "t_script.h"

using namespace testsupport;

// Runs built-ins as small script texts and compares what comes back, written as kind and value
// ("fixed:2", "int:12") or as "error:" and the message. Eval takes a single expression; RunText
// takes whole statements and returns what they printed. Where the text form hides detail, the
// longer Eval call also fills an svalue_t, whose raw number is then checked. Several tests set
// engine globals such as gametic, netgame or the music volume, so they save the old value first
// and put it back at the end for the tests that follow.
EXTERN_CVAR(Float, snd_musicvolume);

struct ExprCase { const char *expr; const char *value; };

TEST(QsBuiltins, Arithmetic)
{
	// The expected kind matters as much as the number: these functions give a fixed result even
	// for whole arguments, so max(2, 3) is "fixed:3". floor goes down, not toward zero, which is
	// why -1.5 becomes -2.
	static const ExprCase cases[] = {
		{ "floor(-1.5)", "fixed:-2" },
		{ "floor(2.75)", "fixed:2" },
		{ "abs(-1.5)", "fixed:1.5" },
		{ "abs(3)", "fixed:3" },
		{ "max(2, 3)", "fixed:3" },
		{ "min(2, 3.5)", "fixed:2" },
		{ "min(1)", "error:Insufficient parameters for 'min'" },
		{ "pow(2, 10)", "fixed:1024" },
		{ "sqrt(16)", "fixed:4" },
		{ "exp(0)", "fixed:1" },
		{ "log(1)", "fixed:0" },
		{ "cos(0)", "fixed:1" },
		{ "tan(0)", "fixed:0" },
		{ "asin(0)", "fixed:0" },
		{ "atan(0)", "fixed:0" },
		{ "acos(1)", "fixed:0" },
		{ "sqrt()", "error:Insufficient parameters for 'sqrt'" },
		{ "pow(2)", "error:Insufficient parameters for 'pow'" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(Eval(c.expr), c.value) << "for \"" << c.expr << "\"";
	}
}

TEST(QsBuiltins, MathResultsAreTruncatedAndNeverNaN)
{
	svalue_t v;
	// The sine here is just under 1. Times 65536 it is just under 65536, and cutting the fraction
	// gives 65535, which prints as 0.999985; rounding would have given exactly 1.
	EXPECT_EQ(Eval("sin(1.5708)", nullptr, v), "fixed:0.999985");
	EXPECT_EQ(v.number, 65535);
	// Results outside 16.16 saturate; a NaN becomes 0, never an undefined conversion.
	Eval("sqrt(-1)", nullptr, v);
	EXPECT_EQ(v.number, 0);
	Eval("log(0)", nullptr, v);
	// The logarithm of 0 is minus infinity, so it saturates at the lower end.
	EXPECT_EQ(v.number, INT32_MIN);
	Eval("pow(10, 10)", nullptr, v);
	// 10 to the 10th is far above the 16.16 limit of just under 32768.
	EXPECT_EQ(v.number, INT32_MAX);
	Eval("acos(2)", nullptr, v);
	EXPECT_EQ(v.number, 0);
}

TEST(QsBuiltins, ValueConversions)
{
	// intvalue reads the leading digits of a string and cuts a fraction toward zero, so -1.5 gives
	// -1 where floor gives -2. mobjvalue(-1) is an object value with no object in it, and it
	// compares equal to -1.
	static const ExprCase cases[] = {
		{ "intvalue(\"12abc\")", "int:12" },
		{ "intvalue(-1.5)", "int:-1" },
		{ "fixedvalue(3)", "fixed:3" },
		{ "fixedvalue(\"0.5\")", "fixed:0.5" },
		{ "stringvalue(1.5)", "string:1.5" },
		{ "stringvalue(-7)", "string:-7" },
		{ "stringvalue(\"x\")", "string:x" },
		{ "mobjvalue(-1)", "mobj" },
		{ "mobjvalue(-1) == -1", "int:1" },
		{ "intvalue()", "error:Insufficient parameters for 'intvalue'" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(Eval(c.expr), c.value) << "for \"" << c.expr << "\"";
	}
}

TEST(QsBuiltins, PrintJoinsItsArguments)
{
	// The arguments are joined without separators, and 3 + 4 is worked out before it is joined.
	// Each call ends its line, so print() with no arguments gives an empty one.
	EXPECT_EQ(RunText("print(\"a\", 1, 2.5, \"-\", 3 + 4);\nprint();\n"), "a12.5-7\n\n");
	EXPECT_EQ(RunText("input();\n"), "input() function not available in tolm\n");
}

TEST(QsBuiltins, ClockCountsHundredths)
{
	int saved = gametic;
	gametic = 70;
	// At 35 tics a second, 70 tics are 2 seconds, or 200 hundredths.
	EXPECT_EQ(Eval("clock()"), "int:200");
	gametic = saved;
}

TEST(QsBuiltins, RandomBytes)
{
	for (int i = 0; i < 50; i++)
	{
		svalue_t v;
		// Odd rounds call rnd and even ones prnd, 25 times each.
		Eval(i % 2 ? "rnd()" : "prnd()", nullptr, v);
		ASSERT_EQ(v.kind, VAL_INT);
		EXPECT_GE(v.number, 0);
		EXPECT_LE(v.number, 255);
	}
}

TEST(QsBuiltins, WaitsNeedOneArgument)
{
	// The messages are compared to the letter, so their differing wording and the line end inside
	// the startskill text count.
	static const ExprCase cases[] = {
		{ "wait()", "error:incorrect arguments to function" },
		{ "wait(1, 2)", "error:incorrect arguments to function" },
		{ "tagwait()", "error:incorrect arguments to function" },
		{ "scriptwait()", "error:insufficient arguments to function" },
		{ "scriptwaitpre(1, 2)", "error:insufficient arguments to function" },
		{ "scriptrunning()", "error:not enough arguments to function" },
		{ "goto()", "error:Insufficient parameters for 'goto'" },
		{ "include()", "error:Insufficient parameters for 'include'" },
		{ "startskill(1)", "error:startskill is not supported by this implementation!\n" },
		{ "changehublevel(1)", "error:QS hub system permanently disabled\n" },
		{ "playdemo(\"x\")", "int:0" },
		{ "checkcvar(\"x\")", "int:0" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(Eval(c.expr), c.value) << "for \"" << c.expr << "\"";
	}
	// Without a script thinker a wait ends the run and saves nothing.
	EXPECT_EQ(RunText("print(\"a\");\nwait(10);\nprint(\"b\");\n"), "a\n");
}

TEST(QsBuiltins, EngineValuesByName)
{
	DQsScript *level = nullptr;
	// zoom and fov name the same engine value: writing 3 to fov is read back through zoom. The
	// last statement returns it to the 1 that z expects at the start.
	RunText("int z = zoom;\nfov = 3;\nint y = zoom;\nzoom = 1;\n", &level);
	EXPECT_EQ(VariableText(level, "z"), "int:1");
	EXPECT_EQ(VariableText(level, "y"), "int:3");
	// The script was handed out so that its variables could be read after the run, so the test has
	// to destroy it. The local name level hides the engine's global here.
	level->Destroy();
	EXPECT_EQ(Eval("trigger"), "mobj");
}

TEST(QsBuiltins, GameState)
{
	int savedLevel = level.levelnum;
	level.levelnum = 7;
	EXPECT_EQ(Eval("levelnum()"), "int:7");
	level.levelnum = savedLevel;
	// Single play, a cooperative and a deathmatch network game.
	struct Mode
	{
		bool net;
		int dm;
		const char *value;
	};
	// The deathmatch setting counts only in a network game: with net false and dm 1 the mode is
	// still 0.
	const Mode modes[] = { { false, 0, "int:0" }, { false, 1, "int:0" }, { true, 0, "int:1" }, { true, 2, "int:2" } };
	bool savedNet = netgame;
	int savedDm = deathmatch;
	for (const Mode &m : modes)
	{
		netgame = m.net;
		deathmatch = m.dm;
		EXPECT_EQ(Eval("gamemode()"), m.value) << m.net << " " << m.dm;
	}
	netgame = savedNet;
	deathmatch = savedDm;
}

TEST(QsBuiltins, MessagesNeedTheirViewer)
{
	// Without a trigger, or for a player not in the game, nothing is shown; print always prints.
	EXPECT_EQ(RunText("message(\"m\");\ntip(\"t\");\nplayermsg(8, \"p\");\nplayertip(-1, \"q\");\nprint(\"x\");\n"), "x\n");
	EXPECT_EQ(Eval("playermsg()"), "error:Insufficient parameters for 'playermsg'");
	EXPECT_EQ(Eval("timedtip(100)"), "error:Insufficient parameters for 'timedtip'");
}

TEST(QsBuiltins, TimedTipLeavesTheMessageTimeAsItWas)
{
	RunConsole("con_midtime 3");
	Eval("timedtip(250, \"shown\")");
	// A message time left changed by timedtip would show up here in place of the 3.
	EXPECT_EQ(RunConsole("con_midtime"), "\"con_midtime\" is \"3\"\n");
}

TEST(QsBuiltins, PlayerNumbers)
{
	// A number that fits no player slot and an object value without an object both give -1 rather
	// than a script error.
	svalue_t v;
	v.SetInt(8);
	EXPECT_EQ(T_GetPlayerNum(v), -1);
	v.SetInt(-1);
	EXPECT_EQ(T_GetPlayerNum(v), -1);
	v.SetObject(nullptr);
	EXPECT_EQ(T_GetPlayerNum(v), -1);
}

// A music name is tried as it is, then with "O_", then with "D_" in front; a name that none of
// them finds stops the music. At volume 0 a song is only named, so its bytes need not be music.
TEST(QsBuiltins, MusicByNameAndPrefixes)
{
	TempDir dir;
	// QSBTH exists with both prefixes, so the result shows which is tried first; QSDON exists only
	// with "D_", so it is found at the last try.
	SoundDefsResult r = LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "QSPLAIN", "song" }, { "O_QSBTH", "song" },
		{ "D_QSBTH", "song" }, { "D_QSDON", "song" } });
	ASSERT_EQ(r.error, "");
	float savedVolume = snd_musicvolume;
	snd_musicvolume = 0.0f;
	struct Case { const char *name; bool started; const char *playing; };
	static const Case cases[] = {
		{ "QSPLAIN", true, "QSPLAIN" },
		{ "QSBTH", true, "O_QSBTH" },
		{ "QSDON", true, "D_QSDON" },
		{ "QSNOWHERE", false, "" },
	};
	for (const Case &c : cases)
	{
		// Every case starts with QSPLAIN playing. The empty name expected for QSNOWHERE therefore
		// proves that the failed lookup stopped the music, not that nothing had been started.
		S_ChangeMusic("QSPLAIN", 0, true, false);
		EXPECT_EQ(QS_ChangeMusic(c.name), c.started) << c.name;
		EXPECT_STREQ(mus_playing.Name.GetChars(), c.playing) << c.name;
	}
	// The built-in has no result of its own.
	EXPECT_EQ(Eval("changemusic(\"QSDON\")"), "int:0");
	EXPECT_STREQ(mus_playing.Name.GetChars(), "D_QSDON");
	// The song is stopped and both remembered names are cleared while its lumps are still loaded.
	// The volume comes back only after that, when no test song is left to be heard.
	S_StopMusic(true);
	mus_playing.Name = "";
	LastSong = "";
	snd_musicvolume = savedVolume;
	UnloadSoundDefs();
}
