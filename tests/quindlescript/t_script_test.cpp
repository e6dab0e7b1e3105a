// Scripts started by number, waiting scripts and the script thinker: when a started script runs,
// each kind of wait, scripts that start themselves, the variables a waiting script keeps, and the
// console command and line special that start scripts.

#include <functional>
#include <string>
#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/scripttext.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dobjgc.h"
#include "farchive.h"
#include "m_compress.h"
#include "p_lnspec.h"
#include "t_script.h"

using namespace testsupport;

// A map's script thinker whose level script is the text, prepared and run as the map set-up does.
class QsThinker : public ::testing::Test
{
protected:
	void SetUp() override
	{
		InitScripts();
	}
	void TearDown() override
	{
		if (thinker != nullptr)
		{
			thinker->Destroy();
		}
	}
	std::string Start(const std::string &text)
	{
		thinker = new DQuindleThinker;
		thinker->levelScript->SetText(text.c_str(), text.size());
		return CaptureConsole([] { T_PreprocessScripts(); });
	}
	std::string Tick(int count = 1)
	{
		return CaptureConsole([&] {
			for (int i = 0; i < count; i++)
			{
				thinker->Tick();
			}
		});
	}
	int Waiting()
	{
		int n = 0;
		for (DRunningScript *r = thinker->runningScripts->next; r != nullptr; r = r->next)
		{
			n++;
		}
		return n;
	}
	std::string Var(const char *name)
	{
		return VariableText(thinker->levelScript, name);
	}
	// Stores the thinker with everything it reaches, lets undo put back what the test spoilt (the
	// original must still be destroyed) and replaces the thinker with the one loaded.
	void SaveAndLoad(const std::function<void()> &undo)
	{
		FCompressedMemFile snapshot;
		snapshot.Open();
		{
			FArchive arc(snapshot);
			arc << thinker;
		}
		ASSERT_TRUE(snapshot.Reopen());
		undo();
		thinker->Destroy();
		thinker = nullptr;
		{
			FArchive arc(snapshot);
			arc << thinker;
		}
		ASSERT_NE(thinker, nullptr);
		ASSERT_EQ(DQuindleThinker::ActiveThinker, thinker);
	}
	DQuindleThinker *thinker = nullptr;
};

TEST_F(QsThinker, OnlyOneThinkerAtATime)
{
	Start("");
	try
	{
		new DQuindleThinker;
		ADD_FAILURE() << "a second thinker was made";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Only one QuindleThinker is allowed to exist at a time.\nCheck your code.");
	}
	EXPECT_EQ(DQuindleThinker::ActiveThinker, thinker);
}

TEST_F(QsThinker, StartedScriptRunsAtTheNextTick)
{
	EXPECT_EQ(Start("int n = 0;\nscript 3\n{\nn++;\nprint(\"ran \", n);\n}\n"), "");
	EXPECT_FALSE(RunScript(257, nullptr));
	EXPECT_FALSE(RunScript(-1, nullptr));
	EXPECT_FALSE(RunScript(4, nullptr));
	EXPECT_EQ(Waiting(), 0);
	EXPECT_TRUE(RunScript(3, nullptr));
	EXPECT_EQ(Var("n"), "int:0");
	EXPECT_EQ(Tick(), "ran 1\n");
	EXPECT_EQ(Tick(), "");
	EXPECT_EQ(Waiting(), 0);
}

TEST_F(QsThinker, WaitResumesAfterItsTicsWithTheRunsVariables)
{
	Start("script 1\n{\nint local = 5;\nwait(100);\nprint(\"local \", local);\n}\n");
	RunScript(1, nullptr);
	EXPECT_EQ(Tick(), "");
	ASSERT_EQ(Waiting(), 1);
	EXPECT_EQ(thinker->runningScripts->next->waitKind, WAIT_DELAY);
	EXPECT_EQ(thinker->runningScripts->next->waitValue, 35);
	// The variables of the waiting run are held by the waiting script, not by the script.
	EXPECT_EQ(thinker->levelScript->childScripts[1]->VariableForName("local"), nullptr);
	EXPECT_EQ(Tick(34), "");
	EXPECT_EQ(Tick(), "local 5\n");
	EXPECT_EQ(Waiting(), 0);
	EXPECT_EQ(thinker->levelScript->childScripts[1]->VariableForName("local"), nullptr);
}

TEST_F(QsThinker, ShortWaitsResumeAtTheNextTick)
{
	Start("script 1\n{\nwait(1);\nprint(\"a\");\nwait(0);\nprint(\"b\");\n}\n");
	RunScript(1, nullptr);
	EXPECT_EQ(Tick(), "");
	EXPECT_EQ(Tick(), "a\n");
	EXPECT_EQ(Tick(), "b\n");
}

TEST_F(QsThinker, ScriptWaitsForOtherScripts)
{
	Start("script 3\n{\nwait(10);\n}\nscript 4\n{\nscriptwait(3);\nprint(\"3 done\");\n}\n"
		"script 5\n{\nscriptwaitpre(6);\nprint(\"6 started\");\n}\nscript 6\n{\nwait(100);\n}\n");
	RunScript(3, nullptr);
	RunScript(3, nullptr);
	RunScript(4, nullptr);
	RunScript(5, nullptr);
	EXPECT_EQ(Tick(), "");
	EXPECT_EQ(Tick(2), "");
	EXPECT_EQ(Tick(), "3 done\n");
	RunScript(6, nullptr);
	EXPECT_EQ(Tick(), "6 started\n");
	// A run that waits for its own script's number is not held up by itself.
	thinker->Destroy();
	Start("script 8\n{\nscriptwait(8);\nprint(\"8 done\");\n}\n");
	RunScript(8, nullptr);
	EXPECT_EQ(Tick(), "");
	EXPECT_EQ(Tick(), "8 done\n");
}

TEST_F(QsThinker, ScriptRunningCountsEveryRun)
{
	Start("int r = -1;\nscript 2\n{\nwait(1);\n}\nscript 9\n{\nr = scriptrunning(2);\n}\n");
	RunScript(2, nullptr);
	RunScript(2, nullptr);
	RunScript(9, nullptr);
	Tick();
	EXPECT_EQ(Var("r"), "int:1");
	Tick();
	RunScript(9, nullptr);
	Tick();
	EXPECT_EQ(Var("r"), "int:0");
}

TEST_F(QsThinker, ScriptThatStartsItselfRunsOnceATic)
{
	Start("int n = 0;\nscript 7\n{\nint mine = n;\nn++;\nstartscript(7);\nprint(\"run \", mine);\n}\n");
	RunScript(7, nullptr);
	EXPECT_EQ(Tick(), "run 0\n");
	EXPECT_EQ(Tick(), "run 1\n");
	EXPECT_EQ(Tick(3), "run 2\nrun 3\nrun 4\n");
	EXPECT_EQ(Waiting(), 1);
}

TEST_F(QsThinker, ScriptsThatMultiplyAreHeldAtTheLimit)
{
	// Each run starts two more: without a limit the list would double every tic.
	Start("script 1\n{\nstartscript(1);\nstartscript(1);\n}\n");
	RunScript(1, nullptr);
	Tick(16);
	EXPECT_EQ(Waiting(), MAXRUNNINGSCRIPTS);
	std::string out = Tick();
	EXPECT_EQ(Waiting(), MAXRUNNINGSCRIPTS);
	EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Script 1, line 2: script 1 not started: 4096 scripts are running already\n");
	EXPECT_EQ(CaptureConsole([&] { RunScript(1, nullptr); }), "script 1 not started: 4096 scripts are running already\n");
	// Starts are possible again once runs end.
	thinker->Destroy();
	Start("script 1\n{\nwait(1);\n}\n");
	for (int i = 0; i < MAXRUNNINGSCRIPTS; i++)
	{
		ASSERT_TRUE(RunScript(1, nullptr));
	}
	EXPECT_FALSE(RunScript(1, nullptr));
	Tick(2);
	EXPECT_EQ(Waiting(), 0);
	EXPECT_TRUE(RunScript(1, nullptr));
}

TEST_F(QsThinker, StartScriptErrors)
{
	Start("script 1\n{\nstartscript(257);\n}\nscript 2\n{\nstartscript(8);\n}\nscript 3\n{\nstartscript();\n}\n"
		"script 4\n{\nstartscript(256);\n}\n");
	RunScript(1, nullptr);
	RunScript(2, nullptr);
	RunScript(3, nullptr);
	RunScript(4, nullptr);
	EXPECT_EQ(Tick(), "Script 4, line 1: script 256 not defined\n\n"
		"Script 3, line 1: incorrect arguments to function\n\n"
		"Script 2, line 1: script 8 not defined\n\n"
		"Script 1, line 1: script number 257 out of range\n\n");
}

TEST_F(QsThinker, ElseAfterAWaitInsideTheTakenIfRunsToo)
{
	Start("script 1\n{\nif (1)\n{\nwait(1);\nprint(\"then\");\n}\nelse\n{\nprint(\"else\");\n}\n}\n");
	RunScript(1, nullptr);
	EXPECT_EQ(Tick(), "");
	EXPECT_EQ(Tick(), "then\nelse\n");
}

TEST_F(QsThinker, ReturnEndsTheRunQuietly)
{
	Start("script 1\n{\nprint(\"a\");\nreturn();\nprint(\"b\");\n}\n");
	RunScript(1, nullptr);
	EXPECT_EQ(Tick(), "a\n");
}

TEST_F(QsThinker, ResumeOutsideTheTextIsRefused)
{
	Start("script 1\n{\nprint(\"a\");\n}\n");
	DQsScript *child = thinker->levelScript->childScripts[1];
	DRunningScript *runscr = new DRunningScript(nullptr, child, 5000);
	thinker->AddRunningScript(runscr);
	EXPECT_EQ(Tick(), "script 1: trying to continue from point outside script!\n");
}

TEST_F(QsThinker, LevelScriptErrorsLeaveTheMapWithoutItsRun)
{
	EXPECT_EQ(Start("int a;\n/* open\n"), "Script -1, line 0: script terminated inside comment\n\n");
	thinker->Destroy();
	thinker = nullptr;
	EXPECT_EQ(Start("if (1) {\n"), "Script -1: section error: no ending brace\n\n");
}

TEST_F(QsThinker, ConsoleCommandStartsScripts)
{
	Start("script 2\n{\nprint(\"two\");\n}\n");
	gamestate = GS_LEVEL;
	EXPECT_EQ(RunConsole("qpuke"), " qpuke <script>\n");
	EXPECT_EQ(RunConsole("qpuke 2"), "");
	EXPECT_EQ(Tick(), "two\n");
	// 2^32 + 2 is no script number, not script 2 after a wrap.
	EXPECT_EQ(RunConsole("qpuke 4294967298"), "");
	EXPECT_EQ(Waiting(), 0);
}

TEST_F(QsThinker, LineSpecialStartsScripts)
{
	Start("script 2\n{\nprint(\"two\");\n}\n");
	EXPECT_EQ(LineSpecials[158], &LS_QS_Execute);
	// Used from the back side with the front-only argument: nothing.
	line_t *someLine = reinterpret_cast<line_t *>(this);
	EXPECT_EQ(LS_QS_Execute(someLine, nullptr, true, 2, 1, 0, 0, 0), 0);
	EXPECT_EQ(Waiting(), 0);
	EXPECT_EQ(LS_QS_Execute(nullptr, nullptr, false, 5, 0, 0, 0, 0), 0);
	EXPECT_EQ(LS_QS_Execute(someLine, nullptr, true, 2, 0, 0, 0, 0), 1);
	EXPECT_EQ(Tick(), "two\n");
	// By name from a script: the special's number runs through the special table.
	EXPECT_EQ(Eval("QS_Execute(2)"), "int:1");
	EXPECT_EQ(Tick(), "two\n");
}

TEST_F(QsThinker, DestroyingTheThinkerEndsEveryWait)
{
	Start("script 1\n{\nint v = 1;\nwait(1000);\n}\n");
	RunScript(1, nullptr);
	Tick();
	EXPECT_EQ(Waiting(), 1);
	thinker->Destroy();
	thinker = nullptr;
	EXPECT_EQ(DQuindleThinker::ActiveThinker, nullptr);
	EXPECT_FALSE(RunScript(1, nullptr));
}

TEST_F(QsThinker, ScriptsSurviveCollections)
{
	Start("int n = 3;\nscript 1\n{\nint v = n;\nwait(1);\nprint(max(v, 2), \" \", n);\n}\n");
	RunScript(1, nullptr);
	Tick();
	GC::FullGC();
	EXPECT_EQ(Tick(), "3 3\n");
	GC::FullGC();
	EXPECT_EQ(Eval("min(4, 5)"), "fixed:4");
}

TEST_F(QsThinker, UnreachableScriptsAreCollectedWithTheirVariables)
{
	// The second definition of script 1 leaves the first unreachable, with its labels.
	Start("script 1\n{\nx: wait(1);\n}\nscript 1\n{\ny: print(\"second\");\n}\n");
	DQsScript *scratch = MakeScript("a: b;\n", 4);
	scratch->NewVariable("v", VAL_INT);
	scratch = nullptr;
	GC::FullGC();
	GC::FullGC();
	RunScript(1, nullptr);
	EXPECT_EQ(Tick(), "second\n");
}

TEST_F(QsThinker, WaitingScriptContinuesAfterASavegameRoundTrip)
{
	Start("int total = 10;\nscript 1\n{\nint local = 5;\nwhile (local < 7)\n{\nwait(1);\nlocal++;\n}\n"
		"print(\"local \", local, \" total \", total);\n}\n");
	RunScript(1, nullptr);
	Tick();
	ASSERT_EQ(Waiting(), 1);
	DQsScript *level = thinker->levelScript;
	DRunningScript *waiting = thinker->runningScripts->next;

	FCompressedMemFile snapshot;
	snapshot.Open();
	{
		FArchive arc(snapshot);
		arc << level << waiting;
	}
	ASSERT_TRUE(snapshot.Reopen());

	// A fresh map's thinker takes the loaded level script and waiting script.
	thinker->Destroy();
	thinker = new DQuindleThinker;
	DQsScript *loadedLevel = nullptr;
	DRunningScript *loadedWaiting = nullptr;
	{
		FArchive arc(snapshot);
		arc << loadedLevel << loadedWaiting;
	}
	ASSERT_NE(loadedLevel, nullptr);
	ASSERT_NE(loadedWaiting, nullptr);
	EXPECT_EQ(loadedLevel->parentScript, global_script);
	thinker->levelScript->Destroy();
	thinker->levelScript = loadedLevel;
	loadedWaiting->prev = loadedWaiting->next = nullptr;
	thinker->AddRunningScript(loadedWaiting);

	EXPECT_EQ(Tick(), "");
	EXPECT_EQ(Tick(), "local 7 total 10\n");
	EXPECT_EQ(Waiting(), 0);
}

// The variables a waiting script keeps are walked when it resumes and when it ends: a saved chain
// of them that comes back to itself is cut when the scripts are loaded.
TEST_F(QsThinker, SavedWaitingVariablesThatLoopAreCut)
{
	// The map's "o" is looked up through the chain that holds "local".
	Start("int o = 2;\nscript 1\n{\nint local = 5;\nwait(1);\nprint(\"local \", local, \" o \", o);\n}\n");
	ASSERT_EQ(variable_hash("o"), variable_hash("local"));
	RunScript(1, nullptr);
	Tick();
	ASSERT_EQ(Waiting(), 1);
	DRunningScript *waiting = thinker->runningScripts->next;
	DQsVariable *local = waiting->savedVariables[variable_hash("local")];
	ASSERT_NE(local, nullptr);
	ASSERT_EQ(local->name.Compare("local"), 0);
	DQsVariable *savedNext = local->next;
	local->next = local;
	EXPECT_EQ(CaptureConsole([&] { SaveAndLoad([&] { local->next = savedNext; }); }),
		"Saved scripts: 1 broken links are mended\n");
	EXPECT_EQ(Tick(), "local 5 o 2\n");
	EXPECT_EQ(Waiting(), 0);
}

TEST_F(QsThinker, LevelScriptKeepsTheMapsVariablesWhileItWaits)
{
	Start("int g = 1;\nscript 1\n{\nprint(\"g \", g);\n}\nwait(100);\ng = 2;\n");
	RunScript(1, nullptr);
	EXPECT_EQ(Tick(), "g 1\n");
	EXPECT_EQ(Tick(35), "");
	RunScript(1, nullptr);
	EXPECT_EQ(Tick(), "g 2\n");
}

TEST_F(QsThinker, SavedScriptLengthOutsideItsTextIsMended)
{
	// A savegame whose script says its text is -1 (or more than its text) bytes long loads with the
	// text's own length, so no section or resume point can reach outside it.
	for (int bad : { -1, 100000 })
	{
		DQsScript *script = MakeScript("int n = 3;\nprint(\"n \", n);\n");
		int real = script->length;
		script->length = bad;
		DQsScript *loaded = testsupport::ThroughArchive(script);
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->length, real) << bad;
		EXPECT_EQ(testsupport::RunScript(loaded), "n 3\n") << bad;
		script->Destroy();
		loaded->Destroy();
	}
}

TEST_F(QsThinker, SavedLinksThatGoWrongAreMended)
{
	// A savegame is outside data: its list of waiting scripts, its script tree, a script's parent
	// and a variable chain can each be made to come back on themselves, which would walk forever or
	// destroy a script inside its own destruction. Each is mended on loading, with a warning.
	const char *text = "int a = 1;\nint q = 2;\nscript 1\n{\nwait(100);\nprint(\"one \", a);\n}\n"
		"script 2\n{\nprint(\"two \", nosuch);\n}\n";
	DRunningScript *first = nullptr, *second = nullptr, *head = nullptr;
	DQsScript *level = nullptr, *two = nullptr;
	DQsVariable *a = nullptr;
	auto bothWaitsEnd = [&] {
		EXPECT_EQ(Tick(34), "");
		EXPECT_EQ(Tick(), "one 1\none 1\n");
		EXPECT_EQ(Waiting(), 0);
	};
	struct Case
	{
		const char *what;
		std::function<void()> spoil, undo, check;
	};
	const Case cases[] = {
		{ "the last waiting script leads back to the first",
			[&] { second->next = first; }, [&] { second->next = nullptr; }, bothWaitsEnd },
		{ "a waiting script's back link names another",
			[&] { first->prev = second; }, [&] { first->prev = head; }, bothWaitsEnd },
		{ "no list head",
			[&] { thinker->runningScripts = nullptr; }, [&] { thinker->runningScripts = head; },
			[&] {
				EXPECT_TRUE(RunScript(1, nullptr));
				EXPECT_EQ(Tick(36), "one 1\n");
			} },
		{ "the level script is its own child",
			[&] { level->childScripts[5] = level; }, [&] { level->childScripts[5] = nullptr; },
			[&] {
				EXPECT_EQ(thinker->levelScript->childScripts[5], nullptr);
				bothWaitsEnd();
			} },
		{ "a script is its own parent",
			[&] { two->parentScript = two; }, [&] { two->parentScript = level; },
			[&] {
				EXPECT_TRUE(RunScript(2, nullptr));
				EXPECT_NE(Tick().find("nosuch"), std::string::npos);
			} },
		{ "a variable chain leads back to its head",
			[&] { a->next = level->variableChains[variable_hash("a")]; }, [&] { a->next = nullptr; },
			[&] {
				EXPECT_EQ(Var("a"), "int:1");
				EXPECT_EQ(Var("q"), "int:2");
				// "A" hashes to the chain of a and q but is none of them.
				EXPECT_EQ(Eval("A", thinker->levelScript).substr(0, 6), "error:");
			} },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Start(text);
		RunScript(1, nullptr);
		RunScript(1, nullptr);
		Tick();
		ASSERT_EQ(Waiting(), 2);
		head = thinker->runningScripts;
		first = head->next;
		second = first->next;
		level = thinker->levelScript;
		two = level->childScripts[2];
		a = level->VariableForName("a");
		ASSERT_EQ(level->VariableForName("q")->next, a);
		ASSERT_EQ(a->next, nullptr);
		c.spoil();
		EXPECT_EQ(CaptureConsole([&] { SaveAndLoad(c.undo); }), "Saved scripts: 1 broken links are mended\n");
		for (DRunningScript *prev = thinker->runningScripts, *r = prev->next; r != nullptr; prev = r, r = r->next)
		{
			EXPECT_EQ(r->prev, prev);
		}
		c.check();
		thinker->Destroy();
		thinker = nullptr;
	}
}
