// Script threads: starting, resuming, suspending, ending and waiting, the running order, typed
// starts and requests for other maps.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/acsassembler.h"
#include "support/archivefile.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"

#include "c_cvars.h"
#include "dobjgc.h"
#include "engineerrors.h"
#include "dobjtype.h"
#include "farchive.h"
#include "g_level.h"
#include "gamestat.h"
#include "g_save.h"
#include "m_compress.h"
#include "p_acs.h"
#include "g_playerstarts.h"
#include "d_player.h"
#include "v_font.h"
#include "version.h"

using testsupport::AcsAssembler;
using testsupport::CaptureConsole;
using testsupport::LoadAcsModule;
using testsupport::RunConsole;

EXTERN_CVAR(Bool, sv_cheats);

namespace
{

class ThreadTest : public ::testing::Test
{
protected:
	testsupport::ScopedStartedConsole console;

	void SetUp() override
	{
		P_ClearACSVars(true);
		level.flags2 = 0;
		level.MapName = "MAP01";
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		FBehavior::StaticUnloadModules();
		P_ClearACSVars(true);
	}
	static void Tick()
	{
		if (DACSThinker::ActiveThinker != nullptr) DACSThinker::ActiveThinker->Tick();
	}
	// A game tic: the level's clock moves on after the thinker, as in the play ticker.
	static void PlayTic()
	{
		Tick();
		level.time++;
	}
	static int Running()
	{
		int n = 0;
		if (DACSThinker::ActiveThinker != nullptr)
		{
			for (DLevelScript *s = DACSThinker::ActiveThinker->HeadScript; s != nullptr; s = s->NextScript) n++;
		}
		return n;
	}
};

// Scripts that record their number: world variable 0 = world variable 0 * 10 + number.
static void Recorder(AcsAssembler &a, int num, int type)
{
	int l = a.NewLabel();
	a.Place(l).Op1(30, 0).Push(10).Op(16).Push(num).Op(14).Op1(27, 0).End();
	a.ScriptAt(num, type, 0, l);
}

// The script thinker is a root of the collector: marking the roots grays it at once, where a
// thinker reached only through its list stays white until the list is walked.
TEST_F(ThreadTest, TheScriptThinkerIsARoot)
{
	GC::FullGC();
	DACSThinker *scripts = new DACSThinker;
	ASSERT_EQ(DACSThinker::ActiveThinker, scripts);
	GC::MarkRoot();
	EXPECT_TRUE(scripts->IsGray());
	GC::FullGC();
}

TEST_F(ThreadTest, OpenScriptsRunInOrder)
{
	static const struct { uint32_t flags2; int order; } cases[] = {
		{ 0, 321 }, { 0x00800000, 123 },
	};
	for (const auto &c : cases)
	{
		SetUp();
		level.flags2 = c.flags2;
		AcsAssembler a;
		for (int n = 1; n <= 3; n++) Recorder(a, n, SCRIPT_Open);
		Recorder(a, 4, SCRIPT_Closed);
		ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
		P_StartTypedScripts(SCRIPT_Open, nullptr, false);
		EXPECT_EQ(Running(), 3);
		EXPECT_EQ(ACS_WorldVars[0], 0);
		Tick();
		EXPECT_EQ(ACS_WorldVars[0], c.order);
		EXPECT_EQ(Running(), 0);
		TearDown();
	}
}

TEST_F(ThreadTest, StartSuspendResumeAndTerminate)
{
	// Script 1 adds its argument to world variable 1 every tic.
	AcsAssembler a;
	int loop = a.NewLabel();
	a.Place(loop).Op1(28, 0).Op1(33, 1).Op(56).Imm(1).Jump(52, loop);
	a.ScriptAt(1, SCRIPT_Closed, 1, loop);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	int args[] = { 5 };
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, 0), 1);
	// A number that runs does not start again.
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, 0), 0);
	Tick();
	EXPECT_EQ(ACS_WorldVars[1], 5);
	P_SuspendScript(1, nullptr);
	Tick();
	Tick();
	EXPECT_EQ(ACS_WorldVars[1], 5);
	EXPECT_EQ(RunConsole("scriptstat"), "script 1: Suspended\n");
	// Resumed with its old argument.
	int other[] = { 100 };
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, other, 1, 0), 1);
	Tick();
	EXPECT_EQ(ACS_WorldVars[1], 10);
	P_TerminateScript(1, nullptr);
	Tick();
	EXPECT_EQ(Running(), 0);
	EXPECT_EQ(DACSThinker::ActiveThinker->ScriptsByNumber.CheckKey(1), nullptr);
	// Always starts a new instance that no number reaches.
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, START_Always), 1);
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, START_Always), 1);
	EXPECT_EQ(Running(), 2);
	P_TerminateScript(1, nullptr);
	Tick();
	EXPECT_EQ(Running(), 2);
}

TEST_F(ThreadTest, UnknownScripts)
{
	AcsAssembler a;
	Recorder(a, 1, SCRIPT_Closed);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	std::string out = CaptureConsole([] { EXPECT_EQ(P_StartScript(nullptr, nullptr, 9, nullptr, nullptr, 0, 0), 0); });
	EXPECT_EQ(out, "P_StartScript: Unknown script 9\n");
	// A network request of nobody in particular is refused silently.
	out = CaptureConsole([] { EXPECT_EQ(P_StartScript(nullptr, nullptr, 9, nullptr, nullptr, 0, START_Net), 0); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(RunConsole("scriptstat"), "No scripts are running.\n");
}

// In a network game without cheats a network request for a script not made for the network is
// refused; the log line names the request, and its arguments follow on a line of their own.
TEST_F(ThreadTest, ARefusedNetworkRequestIsLogged)
{
	const bool savedcheats = sv_cheats, savednet = netgame;
	sv_cheats.ForceSet(FBaseCVar::FromBool(false, CVT_Bool), CVT_Bool);
	netgame = true;
	AcsAssembler a;
	Recorder(a, 1, SCRIPT_Closed);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	static const int args[] = { 3, -4, 5 };
	// Each row: the number of arguments and the log.
	const struct { int count; const char *log; } cases[] = {
		{ 0, "Someone tried to puke script 1 (\n)\n" },
		{ 1, "Someone tried to puke script 1 (\n3)\n" },
		{ 3, "Someone tried to puke script 1 (\n3, -4, 5)\n" },
	};
	for (const auto &c : cases)
	{
		std::string out = CaptureConsole([&] { EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, args, c.count, START_Net), 0); });
		EXPECT_EQ(out, c.log) << c.count;
	}
	EXPECT_EQ(Running(), 0);
	netgame = savednet;
	sv_cheats.ForceSet(FBaseCVar::FromBool(savedcheats, CVT_Bool), CVT_Bool);
}

TEST_F(ThreadTest, WantResultRunsAtOnceAndKeepsTheScript)
{
	AcsAssembler a;
	int l = a.NewLabel();
	a.Place(l).Push(42).Op(257).Op(56).Imm(1).Push(1).Op1(27, 2).End();
	a.ScriptAt(1, SCRIPT_Closed, 0, l);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult), 42);
	EXPECT_EQ(Running(), 1);
	Tick();
	EXPECT_EQ(ACS_WorldVars[2], 1);
	EXPECT_EQ(Running(), 0);
}

// A script that starts itself for its result runs inside itself: past the limit the next one
// waits for the tic instead of running the stack out.
TEST_F(ThreadTest, ScriptsStartedForTheirResultsNestOnlySoDeep)
{
	AcsAssembler a;
	int l = a.NewLabel();
	// World variable 0 counts the runs; then the script starts itself with a result.
	a.Place(l).Op1(30, 0).Push(1).Op(14).Op1(27, 0);
	a.Op(13).Idx(84).Imm(1).Imm(0).Imm(0).Imm(0).Imm(0).End();
	a.ScriptAt(1, SCRIPT_Closed, 0, l);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	std::string printed = CaptureConsole([] {
		EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult), 1);
	});
	EXPECT_EQ(ACS_WorldVars[0], DLevelScript::MaxNestedRuns);
	EXPECT_EQ(Running(), 1);
	EXPECT_NE(printed.find("nest more than 64 deep"), std::string::npos) << printed;
	// The one left over runs on the next tic, as deep again.
	Tick();
	EXPECT_EQ(ACS_WorldVars[0], 2 * DLevelScript::MaxNestedRuns);
	EXPECT_EQ(Running(), 1);
}

// A script that starts copies of another in a loop fills the list only up to the limit on live
// script records; the starts past it are refused with a message.
TEST_F(ThreadTest, StartsPastTheLimitOfLiveScriptsAreRefused)
{
	AcsAssembler a;
	int one = a.NewLabel(), loop = a.NewLabel(), two = a.NewLabel();
	// Local 0 counts down from 40,000 starts of script 2 (always-execute, a new copy each time).
	a.Place(one).Push(40000).Op1(25, 0);
	a.Place(loop).Op(13).Idx(226).Imm(2).Imm(0).Imm(0).Imm(0).Imm(0).Op1(49, 0).Op1(28, 0).Jump(53, loop).End();
	a.Place(two).End();
	a.ScriptAt(1, SCRIPT_Closed, 1, one);
	a.ScriptAt(2, SCRIPT_Closed, 0, two);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	std::string printed = CaptureConsole([] {
		P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, 0);
		Tick();
	});
	EXPECT_NE(printed.find("Too many scripts are running"), std::string::npos) << printed;
	EXPECT_GT(Running(), 30000);
	EXPECT_LE(Running(), 32768);
}

// Script num waits a tic, then every tic counts its run in world variable num and runs
// 3 * loops + 5 + noops p-codes: the count, loops turns of a countdown, the no-ops, the jump back
// and the delay.
static void Spinner(AcsAssembler &a, int num, int loops, int noops)
{
	int start = a.NewLabel(), loop = a.NewLabel();
	a.Place(start).Op(56).Imm(1).Op1(48, num).Push(loops).Op1(25, 0);
	a.Place(loop).Op1(49, 0).Op1(28, 0).Jump(53, loop);
	for (int i = 0; i < noops; i++) a.Op(0);
	a.Jump(52, start);
	a.ScriptAt(num, SCRIPT_Closed, 0, start);
}

static int RunawayLines(const std::string &printed)
{
	int n = 0;
	for (size_t at = printed.find("Runaway "); at != std::string::npos; at = printed.find("Runaway ", at + 1)) n++;
	return n;
}

// Scripts that each stay under the limit of one run share the budget of a tic: in list order
// (the last started first) each runs while the budget lasts, the one that crosses it ends as a
// runaway, and those after it wait untouched for the next tic, told once a level. For each tic
// from the second, the outcome of each script in list order: R ran and waits, E ended as a
// runaway, H held back, - gone.
TEST_F(ThreadTest, ScriptsShareTheBudgetOfATic)
{
	static const struct { int scripts, loops, noops; const char *tics[2]; } cases[] = {
		// One script at the limit of one run, and one p-code past it.
		{ 1, 666665, 0, { "R", "R" } },
		{ 1, 666665, 1, { "E", "-" } },
		// Eight full runs spend the budget exactly: the ninth waits, and waits again.
		{ 9, 666665, 0, { "RRRRRRRRH", "RRRRRRRRH" } },
		{ 12, 600000, 0, { "RRRRRRRREHHH", "RRRRRRRR-EHH" } },
		// What maps run.
		{ 3, 1000, 0, { "RRR", "RRR" } },
	};
	for (const auto &c : cases)
	{
		SetUp();
		AcsAssembler a;
		for (int n = 1; n <= c.scripts; n++) Spinner(a, n, c.loops, c.noops);
		ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
		for (int n = 1; n <= c.scripts; n++) P_StartScript(nullptr, nullptr, n, nullptr, nullptr, 0, 0);
		PlayTic();
		std::vector<int> runs(c.scripts + 1, 0);
		bool told = false;
		for (const char *outcome : c.tics)
		{
			std::string printed = CaptureConsole([] { PlayTic(); });
			int ended = 0;
			bool held = false;
			for (int i = 0; i < c.scripts; i++)
			{
				int num = c.scripts - i;
				DLevelScript **script = DACSThinker::ActiveThinker->ScriptsByNumber.CheckKey(num);
				SCOPED_TRACE(testing::Message() << c.scripts << " scripts, script " << num << ", " << outcome);
				switch (outcome[i])
				{
				case 'R':
					runs[num]++;
					ASSERT_NE(script, nullptr);
					EXPECT_EQ((*script)->GetState(), DLevelScript::RS_Delayed);
					break;
				case 'E':
					runs[num]++;
					ended++;
					EXPECT_EQ(script, nullptr);
					EXPECT_NE(printed.find("Runaway script " + std::to_string(num) + " terminated\n"), std::string::npos)
						<< printed;
					break;
				case 'H':
					held = true;
					ASSERT_NE(script, nullptr);
					EXPECT_EQ((*script)->GetState(), DLevelScript::RS_Delayed);
					EXPECT_EQ((*script)->GetWaitValue(), 1);
					break;
				default:
					EXPECT_EQ(script, nullptr);
				}
				EXPECT_EQ(ACS_WorldVars[num], runs[num]);
			}
			EXPECT_EQ(RunawayLines(printed), ended) << printed;
			EXPECT_EQ(printed.find("p-codes in one tic; the ones left wait") != std::string::npos, held && !told) << printed;
			told = told || held;
		}
		TearDown();
	}
}

// Runs for a result nested in each other, started outside the thinker as a line special starts
// them, count on the same tic: the one that crosses the budget ends, and so does each run it was
// nested in as it goes on. A start for a result later in the same tic gives 0 and waits for the
// next tic.
TEST_F(ThreadTest, RunsForAResultShareTheBudgetOfTheTic)
{
	AcsAssembler a;
	int one = a.NewLabel(), loop = a.NewLabel(), two = a.NewLabel();
	// World variable 0 counts the runs; 1,500,000 p-codes, then the script starts itself for its result.
	a.Place(one).Op1(48, 0).Push(500000).Op1(25, 0);
	a.Place(loop).Op1(49, 0).Op1(28, 0).Jump(53, loop);
	a.Op(13).Idx(84).Imm(1).Imm(0).Imm(0).Imm(0).Imm(0).End();
	a.Place(two).Push(7).Op1(27, 1).End();
	a.ScriptAt(1, SCRIPT_Closed, 0, one);
	a.ScriptAt(2, SCRIPT_Closed, 0, two);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	std::string printed = CaptureConsole([] {
		P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
		EXPECT_EQ(P_StartScript(nullptr, nullptr, 2, nullptr, nullptr, 0, START_WantResult), 0);
	});
	// Ten runs of 1,500,004 p-codes fit in the budget, the eleventh does not.
	EXPECT_EQ(ACS_WorldVars[0], 11);
	EXPECT_EQ(RunawayLines(printed), 11) << printed;
	EXPECT_NE(printed.find("p-codes in one tic; the ones left wait"), std::string::npos) << printed;
	EXPECT_EQ(Running(), 1);
	EXPECT_EQ(ACS_WorldVars[1], 0);
	level.time++;		// the tic of the starts ends
	PlayTic();
	EXPECT_EQ(ACS_WorldVars[1], 7);
	EXPECT_EQ(Running(), 0);
}

TEST_F(ThreadTest, WaitsForOtherScripts)
{
	// Script 1 waits for script 2 (not yet started), then records; script 2 lives two tics.
	for (int pcode : { 81, 82 })
	{
		SetUp();
		AcsAssembler a;
		int one = a.NewLabel(), two = a.NewLabel();
		a.Place(one);
		if (pcode == 81) a.Push(2).Op(81);
		else a.Op(82).Imm(2);
		a.Push(1).Op1(27, 3).End();
		a.Place(two).Op(56).Imm(2).End();
		a.ScriptAt(1, SCRIPT_Closed, 0, one);
		a.ScriptAt(2, SCRIPT_Closed, 0, two);
		ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
		P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, 0);
		Tick();
		EXPECT_EQ(DACSThinker::ActiveThinker->HeadScript->GetState(), DLevelScript::RS_ScriptWaitPre);
		P_StartScript(nullptr, nullptr, 2, nullptr, nullptr, 0, 0);
		Tick();		// script 2 starts its delay; script 1 sees it started
		EXPECT_EQ(ACS_WorldVars[3], 0);
		Tick();
		Tick();		// script 2 ends; script 1 goes on in the same tic
		EXPECT_EQ(ACS_WorldVars[3], 1) << pcode;
		EXPECT_EQ(Running(), 0);
		TearDown();
	}
}

TEST_F(ThreadTest, WaitForATagWithNoMovingSectorGoesOn)
{
	// No sector with the tag moves (none has it), and polyobjects never move yet: either wait
	// goes on at the script's next run.
	for (int pcode : { 61, 62, 63, 64 })
	{
		SetUp();
		AcsAssembler a;
		int l = a.NewLabel();
		a.Place(l);
		if (pcode == 61 || pcode == 63) a.Push(5).Op(pcode);
		else a.Op(pcode).Imm(5);
		a.Push(1).Op1(27, 4).End();
		a.ScriptAt(1, SCRIPT_Closed, 0, l);
		ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
		P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
		EXPECT_EQ(ACS_WorldVars[4], 0);
		ASSERT_EQ(Running(), 1);
		EXPECT_EQ(DACSThinker::ActiveThinker->HeadScript->GetState(), pcode <= 62 ? DLevelScript::RS_TagWait : DLevelScript::RS_PolyWait);
		EXPECT_EQ(DACSThinker::ActiveThinker->HeadScript->GetWaitValue(), 5);
		Tick();
		EXPECT_EQ(ACS_WorldVars[4], 1) << pcode;
		TearDown();
	}
}

TEST_F(ThreadTest, ScriptsForOtherMapsAreDeferred)
{
	AcsAssembler a;
	Recorder(a, 1, SCRIPT_Closed);
	Recorder(a, 2, SCRIPT_Closed);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	level_info_t *info = FindLevelInfo("MAP07");
	ASSERT_NE(info, nullptr);
	int args[] = { 1, 2, 3, 4 };
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, "MAP07", args, 4, START_Always), 1);
	P_TerminateScript(1, "map07");
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 9, "MAP07", nullptr, 0, 0), 1);
	EXPECT_EQ(Running(), 0);
	ASSERT_NE(info->defered, nullptr);
	EXPECT_EQ(info->defered->DeferKind, 0);
	ASSERT_NE(info->defered->NextDeferred, nullptr);
	EXPECT_EQ(info->defered->NextDeferred->DeferKind, 3);
	ASSERT_NE(info->defered->NextDeferred->NextDeferred, nullptr);
	EXPECT_EQ(info->defered->NextDeferred->NextDeferred->DeferKind, 1);
	EXPECT_EQ(info->defered->NextDeferred->NextDeferred->DeferArgs[2], 3);
	EXPECT_EQ(info->defered->NextDeferred->NextDeferred->DeferPlayer, -1);
	// The current map, in any case, starts at once.
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 2, "map01", nullptr, 0, 0), 1);
	EXPECT_EQ(Running(), 1);

	// Entering MAP07: newest request first, so the terminate finds nothing and the script starts.
	level_info_t *saved = level.info;
	level.info = info;
	level.MapName = "MAP07";
	std::string out = CaptureConsole([] { P_DoDeferedScripts(); });
	EXPECT_EQ(out, "P_DoDeferredScripts: Unknown script 9\n");
	EXPECT_EQ(info->defered, nullptr);
	EXPECT_EQ(Running(), 2);
	Tick();
	EXPECT_EQ(ACS_WorldVars[0], 12);		// script 1 started in front of script 2
	level.info = saved;
}

// A request for a map that the map list lacks is kept with the default map definition, and the
// note names the map asked for.
TEST_F(ThreadTest, ARequestForAnUnknownMapGoesToTheDefaultDefinition)
{
	AcsAssembler a;
	Recorder(a, 1, SCRIPT_Closed);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	level_info_t *def = FindLevelInfo("NOWHERE");
	ASSERT_NE(def, nullptr);
	ASSERT_EQ(def->defered, nullptr);
	const bool saved = developer;
	developer = true;
	std::string out = CaptureConsole([] { EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, "NOWHERE", nullptr, 0, 0), 1); });
	developer = saved;
	EXPECT_EQ(out, "script 1 on map NOWHERE deferred\n");
	EXPECT_EQ(Running(), 0);
	ASSERT_NE(def->defered, nullptr);
	EXPECT_EQ(def->defered->DeferScript, 1);
	EXPECT_EQ(def->defered->NextDeferred, nullptr);
	delete def->defered;
	def->defered = nullptr;
	def->deferedCount = 0;
}

TEST_F(ThreadTest, ProfilesCountRuns)
{
	AcsAssembler a;
	Recorder(a, 1, SCRIPT_Closed);
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
	const ACSProfileInfo &p = m->FindScript(1)->ScriptProfile;
	EXPECT_EQ(p.RunCount, 2u);
	EXPECT_EQ(p.InstrMin, 7u);
	EXPECT_EQ(p.InstrTotal, 14u);
}

TEST_F(ThreadTest, ProfileCommand)
{
	AcsAssembler a;
	Recorder(a, 1, SCRIPT_Closed);
	int l = a.NewLabel();
	a.Place(l).Op(0).Op(0).Op(0).Op(0).End();
	a.ScriptAt(2, SCRIPT_Closed, 0, l);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
	P_StartScript(nullptr, nullptr, 2, nullptr, nullptr, 0, START_WantResult);
	const char *header =
		"Module       script                    Total    Runs     Avg     Min     Max\n"
		"------------ -------------------- ---------- ------- ------- ------- -------\n";
	std::string out = RunConsole("acsprofile mi 5");
	EXPECT_EQ(out, std::string("Top 5 scripts:\n") + header +
		"BEHAVIOR     1                             7       1       7       7       7\n"
		"BEHAVIOR     2                             5       1       5       5       5\n") << out;
	out = RunConsole("acsprofile 0 runs");
	EXPECT_EQ(out.substr(0, 13), "All scripts:\n") << out;
	out = RunConsole("acsprofile m");
	EXPECT_EQ(out, "Unknown option 'm'\nacsprofile clear : Reset profiling information\n"
		"acsprofile [total|min|max|avg|runs] [<limit>]\n");
	EXPECT_EQ(RunConsole("acsprofile clear"), "");
	// Rows without runs are left out.
	EXPECT_EQ(RunConsole("acsprofile"), std::string("Top 10 scripts:\n") + header);
}

// Saves the script thinker and reads it back after every thinker is gone and between has run.
static std::string SaveAndLoad(const std::function<void()> &between = [] {})
{
	if (PClass::m_Types.Size() == 0)
	{
		PClass::StaticInit();
	}
	FCompressedMemFile file;
	file.Open();
	try
	{
		FArchive arc(file);
		DACSThinker *thinker = DACSThinker::ActiveThinker;
		arc << thinker;
	}
	catch (CRecoverableError &err)
	{
		ADD_FAILURE() << "storing: " << (err.GetMessage() != nullptr ? err.GetMessage() : "?");
		return "";
	}
	DThinker::DestroyAllThinkers();
	EXPECT_EQ(DACSThinker::ActiveThinker, nullptr);
	between();
	file.Reopen();
	std::string out = CaptureConsole([&]
	{
		FArchive arc(file);
		DACSThinker *thinker = nullptr;
		arc << thinker;
		EXPECT_EQ(DACSThinker::ActiveThinker, thinker);
	});
	return out;
}

// A damaged archive may give the all-ones marker where the script thinker keeps a script: the
// load is refused, and the marker is never kept or followed.
TEST_F(ThreadTest, AnAllOnesScriptInAnArchiveIsRefused)
{
	if (PClass::m_Types.Size() == 0)
	{
		PClass::StaticInit();
	}
	const size_t threshold = GC::Threshold;
	GC::Threshold = ~size_t(0);
	new DACSThinker;
	DACSThinker::ActiveThinker->ScriptsByNumber[7] = reinterpret_cast<DLevelScript *>(~uintptr_t(0));
	testsupport::Bytes bytes = testsupport::Store([](FArchive &arc) {
		DACSThinker *thinker = DACSThinker::ActiveThinker;
		arc << thinker;
	});
	DThinker::DestroyAllThinkers();
	std::string error;
	CaptureConsole([&] {
		error = testsupport::LoadError(bytes, [](FArchive &arc) {
			DACSThinker *thinker = nullptr;
			arc << thinker;
		});
	});
	EXPECT_EQ(error, "An object reference in the archive is no object\n");
	if (DACSThinker::ActiveThinker != nullptr)
	{
		EXPECT_EQ(DACSThinker::ActiveThinker->ScriptsByNumber.CheckKey(7), nullptr);
	}
	DThinker::DestroyAllThinkers();
	GC::Threshold = threshold;
}

TEST_F(ThreadTest, RunningScriptsSurviveASavegame)
{
	// Script 1 waits 2 tics, then records; script 2 suspends itself, and records when resumed.
	AcsAssembler a;
	int one = a.NewLabel(), two = a.NewLabel();
	a.Place(one).Op1(28, 0).Op1(27, 5).Op(56).Imm(2).Push(1).Op1(27, 6).End();
	a.Place(two).Op(2).Push(1).Op1(27, 7).End();
	a.ScriptAt(1, SCRIPT_Closed, 1, one);
	a.ScriptAt(2, SCRIPT_Closed, 0, two);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	int args[] = { 9 };
	P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, START_WantResult);
	P_StartScript(nullptr, nullptr, 2, nullptr, nullptr, 0, START_WantResult);
	EXPECT_EQ(ACS_WorldVars[5], 9);
	EXPECT_EQ(SaveAndLoad(), "");
	ASSERT_EQ(Running(), 2);
	EXPECT_EQ(RunConsole("scriptstat"), "script 2: Suspended\nscript 1: Delayed\n");
	Tick();
	EXPECT_EQ(ACS_WorldVars[6], 0);
	Tick();
	EXPECT_EQ(ACS_WorldVars[6], 1);
	// The number map came back too: script 2 resumes by number.
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 2, nullptr, nullptr, 0, 0), 1);
	Tick();
	EXPECT_EQ(ACS_WorldVars[7], 1);
	EXPECT_EQ(Running(), 0);
}

// Older savegames keep the two ends of the running list in the thinker and the links in the
// scripts: the order comes back as it was, and a list whose links do not make one chain from the
// head to the tail is refused.
TEST_F(ThreadTest, AnOlderSavegameKeepsTheLinksInTheScripts)
{
	AcsAssembler a;
	for (int n = 1; n <= 3; n++)
	{
		int l = a.NewLabel();
		a.Place(l).Op(56).Imm(5).End();
		a.ScriptAt(n, SCRIPT_Closed, 0, l);
	}
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	for (int n = 1; n <= 3; n++) P_StartScript(nullptr, nullptr, n, nullptr, nullptr, 0, START_WantResult);
	const int saved = SaveVersion;
	SaveVersion = 4514;
	EXPECT_EQ(SaveAndLoad(), "");
	EXPECT_EQ(RunConsole("scriptstat"), "script 3: Delayed\nscript 2: Delayed\nscript 1: Delayed\n");
	DACSThinker *thinker = DACSThinker::ActiveThinker;
	ASSERT_NE(thinker, nullptr);
	ASSERT_NE(thinker->TailScript, nullptr);
	EXPECT_EQ(thinker->TailScript->GetScriptNumber(), 1);
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 2, nullptr, nullptr, 0, 0), 0);

	// The middle script's back link lost: the chain from the head breaks there.
	DLevelScript *mid = thinker->HeadScript->NextScript;
	DLevelScript *back = mid->PrevScript;
	mid->PrevScript = nullptr;
	testsupport::Bytes bytes = testsupport::Store([](FArchive &arc) {
		DACSThinker *t = DACSThinker::ActiveThinker;
		arc << t;
	});
	mid->PrevScript = back;
	DThinker::DestroyAllThinkers();
	std::string error;
	CaptureConsole([&] {
		error = testsupport::LoadError(bytes, [](FArchive &arc) {
			DACSThinker *t = nullptr;
			arc << t;
		});
	});
	EXPECT_EQ(error, "The list of running scripts in the savegame is damaged\n");
	if (DACSThinker::ActiveThinker != nullptr)
	{
		EXPECT_EQ(DACSThinker::ActiveThinker->HeadScript, nullptr);
	}
	SaveVersion = saved;
}

TEST_F(ThreadTest, ASavedScriptWithoutItsCodeEnds)
{
	AcsAssembler a;
	int l = a.NewLabel();
	for (int i = 0; i < 20; i++) a.Op(0);
	a.Place(l).Op(56).Imm(5).End();
	a.ScriptAt(1, SCRIPT_Closed, 0, l);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
	// The level's module is a shorter one when the game is read back: the saved position lies
	// beyond its code.
	std::string out = SaveAndLoad([]
	{
		FBehavior::StaticUnloadModules();
		AcsAssembler b;
		b.End();
		LoadAcsModule(b.Build());
	});
	EXPECT_EQ(out, "script 1 in the savegame names code that is not loaded\n");
	Tick();
	EXPECT_EQ(Running(), 0);
	EXPECT_EQ(DACSThinker::ActiveThinker->ScriptsByNumber.CheckKey(1), nullptr);
}


// The HUD state of a script goes with it into a savegame; the aspect flag is not saved and is
// on again after a load.
TEST_F(ThreadTest, AScriptsHudStateSurvivesASavegame)
{
	AcsAssembler a;
	int l = a.NewLabel();
	a.Place(l).Op(56).Imm(5).End();
	a.ScriptAt(1, SCRIPT_Closed, 0, l);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
	DLevelScript *s = DACSThinker::ActiveThinker->HeadScript;
	ASSERT_NE(s, nullptr);
	EXPECT_TRUE(s->AspectCorrect);
	EXPECT_EQ(s->ScriptHudWidth, 0);
	s->ScriptHudWidth = 640;
	s->ScriptHudHeight = 480;
	s->ClipRectX = 10;
	s->ClipRectY = 20;
	s->ClipRectWidth = 300;
	s->ClipRectHeight = 200;
	s->TextWrapWidth = 150;
	s->AspectCorrect = false;
	EXPECT_EQ(SaveAndLoad(), "");
	s = DACSThinker::ActiveThinker->HeadScript;
	ASSERT_NE(s, nullptr);
	const int expected[] = { 640, 480, 10, 20, 300, 200, 150 };
	const int got[] = { s->ScriptHudWidth, s->ScriptHudHeight, s->ClipRectX, s->ClipRectY, s->ClipRectWidth,
		s->ClipRectHeight, s->TextWrapWidth };
	for (int i = 0; i < 7; i++) EXPECT_EQ(got[i], expected[i]) << i;
	EXPECT_TRUE(s->AspectCorrect);
	EXPECT_EQ(s->CurrentFont, SmallFont);
}

// A script that leaves strings on the builder stack at the end of the tic is a fault of its
// module: the stack is emptied and the error names how many were left.
TEST_F(ThreadTest, LeftoverBuilderStringsAreAnError)
{
	ACS_StringBuilderStack.Push("half a message");
	ACS_StringBuilderStack.Push("another");
	new DACSThinker;
	std::string message;
	try
	{
		Tick();
	}
	catch (CRecoverableError &err)
	{
		message = err.GetMessage();
	}
	EXPECT_EQ(message, "Error: 2 garbage entries on ACS string builder stack.");
	EXPECT_EQ(ACS_StringBuilderStack.Size(), 0u);
	Tick();		// nothing left: no error
}

// Writes a request list into an archive and reads it back into back; the message of a refused
// list, else empty.
static std::string StoreAndReadDeferred(acsdefered_t *list, acsdefered_t *&back)
{
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		arc << list;
	}
	file.Reopen();
	try
	{
		FArchive arc(file);
		arc << back;
	}
	catch (CRecoverableError &err)
	{
		return err.GetMessage();
	}
	return "";
}

static void FreeDeferred(acsdefered_t *d)
{
	while (d != nullptr)
	{
		acsdefered_t *next = d->NextDeferred;
		delete d;
		d = next;
	}
}

// Requests for other maps travel in their order, each behind a 1 byte, ending with a 0 byte; a
// named script keeps its name; a damaged kind or player refuses the list.
TEST_F(ThreadTest, DeferredRequestListsRoundTrip)
{
	int named = -FName("DeferredNamedScript").GetIndex();
	acsdefered_t *list = new acsdefered_t;
	list->DeferKind = acsdefered_t::DEFER_ExecuteAlways;
	list->DeferScript = 7;
	list->DeferArgs[0] = 1;
	list->DeferArgs[2] = 3;
	list->DeferPlayer = 2;
	list->NextDeferred = new acsdefered_t;
	list->NextDeferred->DeferKind = acsdefered_t::DEFER_Terminate;
	list->NextDeferred->DeferScript = named;

	acsdefered_t *back = nullptr;
	EXPECT_EQ(StoreAndReadDeferred(list, back), "");
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->DeferKind, acsdefered_t::DEFER_ExecuteAlways);
	EXPECT_EQ(back->DeferScript, 7);
	EXPECT_EQ(back->DeferArgs[0], 1);
	EXPECT_EQ(back->DeferArgs[2], 3);
	EXPECT_EQ(back->DeferPlayer, 2);
	ASSERT_NE(back->NextDeferred, nullptr);
	EXPECT_EQ(back->NextDeferred->DeferKind, acsdefered_t::DEFER_Terminate);
	EXPECT_EQ(back->NextDeferred->DeferScript, named);
	EXPECT_EQ(back->NextDeferred->NextDeferred, nullptr);
	FreeDeferred(list);
	FreeDeferred(back);

	// A request of kind 9 is damaged.
	acsdefered_t bad;
	bad.DeferKind = 9;
	acsdefered_t *none = nullptr;
	EXPECT_EQ(StoreAndReadDeferred(&bad, none), "A deferred script request of the savegame is damaged\n");
	EXPECT_EQ(none, nullptr);
}

// A map's list holds at most MAX_DEFERRED_PER_MAP requests: the ones past it are dropped with one
// message, entering the map empties the count, and a saved list longer than that is refused.
TEST_F(ThreadTest, DeferredRequestsStopAtTheirLimit)
{
	level_info_t *info = FindLevelInfo("MAP07");
	ASSERT_NE(info, nullptr);
	std::string out = CaptureConsole([] {
		for (int i = 0; i < MAX_DEFERRED_PER_MAP + 10; i++)
		{
			P_StartScript(nullptr, nullptr, 1, "MAP07", nullptr, 0, START_Always);
		}
	});
	EXPECT_EQ(out, "More than 16384 script requests wait for map MAP07; later ones are dropped\n");
	EXPECT_EQ(info->deferedCount, unsigned(MAX_DEFERRED_PER_MAP));
	EXPECT_EQ(P_CountDeferred(info->defered), unsigned(MAX_DEFERRED_PER_MAP));

	// A list one past the limit, as a savegame could hold it.
	acsdefered_t extra;
	extra.NextDeferred = info->defered;
	acsdefered_t *back = nullptr;
	EXPECT_EQ(StoreAndReadDeferred(&extra, back), "A deferred script request of the savegame is damaged\n");
	FreeDeferred(back);

	level_info_t *saved = level.info;
	level.info = info;
	CaptureConsole([] { P_DoDeferedScripts(); });
	level.info = saved;
	EXPECT_EQ(info->defered, nullptr);
	EXPECT_EQ(info->deferedCount, 0u);
}

// A named script's number is kept with its name wherever an archive holds it (line and thing
// arguments, deferred requests), since the name's index differs in the next session; an old save
// holds some numbers in two bytes.
TEST_F(ThreadTest, ScriptNumbersKeepTheirNames)
{
	int named = -FName("SavedByItsName").GetIndex();
	testsupport::Bytes bytes = testsupport::Store([&](FArchive &arc) { P_SerializeACSScriptNumber(arc, named, false); });
	std::string text(bytes.begin(), bytes.end());
	EXPECT_NE(text.find("SavedByItsName"), std::string::npos);
	int back = 0;
	testsupport::Load(bytes, [&](FArchive &arc) { P_SerializeACSScriptNumber(arc, back, false); });
	EXPECT_EQ(back, named);

	int saved = SaveVersion;
	SaveVersion = 3300;
	int old = 0;
	testsupport::Load({ 0x12, 0x34 }, [&](FArchive &arc) { P_SerializeACSScriptNumber(arc, old, true); });
	EXPECT_EQ(old, 0x1234);
	SaveVersion = saved;
}

}

namespace
{

// A player who leaves the game starts the map's disconnect scripts at once, with the player's
// number; the leaving player's own scripts end first.
TEST_F(ThreadTest, APlayerLeavingStartsTheDisconnectScripts)
{
	AcsAssembler a;
	int l = a.NewLabel();
	a.Place(l).Op1(PCD::LocalPush, 0).Op1(PCD::WorldAssign, 5).End();
	a.ScriptAt(3, SCRIPT_Disconnect, 1, l);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	ACS_WorldVars[5] = -1;
	playeringame[2] = true;
	players[2].mo = nullptr;
	std::string out = CaptureConsole([] { G_DoPlayerPop(2); });
	EXPECT_FALSE(playeringame[2]);
	EXPECT_EQ(ACS_WorldVars[5], 2);
	EXPECT_NE(out.find("left the game"), std::string::npos) << out;
}

}
