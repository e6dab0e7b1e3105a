// The error exits, the exit-function list and the small system services.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "c_console.h"
#include "engineerrors.h"
#include "gameconfigfile.h"
#include "i_system.h"
#include "m_argv.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "version.h"

// Checks process-level services: error exits, the list of exit functions kept by addterm, console
// text, language IDs, file searches, the clipboard and failed settings writes. Cases that end the
// process run as death tests, where a child process does the exiting, so the functions they
// register never reach the parent's list. The other tests share the globals of one process. Among
// these is TermOrder, where the Term functions leave one character each, so a test that reads it
// clears it first.
TEST(IError, ThrowsARecoverableErrorWithTheFormattedText)
{
	try
	{
		I_Error("Unknown map %s (%d)", "MAP99", 7);
		FAIL() << "I_Error returned";
	}
	catch (CRecoverableError &error)
	{
		EXPECT_STREQ(error.GetMessage(), "Unknown map MAP99 (7)");
	}
}

// Read at run time, so the compiler does not see a null argument for %s.
static const char *volatile NullText = nullptr;

TEST(IError, UsesTheEngineFormatterAndCutsAt1023)
{
	try
	{
		// Standard printf leaves a null %s argument undefined, so the fixed text "(null)" shows
		// that the engine's own formatter is at work.
		I_Error("%s", NullText);
	}
	catch (CRecoverableError &error)
	{
		EXPECT_STREQ(error.GetMessage(), "(null)");
	}
	std::string longText(3000, 'q');
	try
	{
		// The formatted text has 3001 characters. Only the first 1023 are kept, so the exclamation
		// mark is lost too.
		I_Error("%s!", longText.c_str());
	}
	catch (CTolmError &error)
	{
		EXPECT_EQ(std::string(error.GetMessage()), longText.substr(0, 1023));
	}
}

TEST(IFatalErrorDeathTest, PrintsAndExitsWithMinusOne)
{
	// The parent sees just the low eight bits of an exit status, so -1 arrives as 255.
	EXPECT_EXIT(I_FatalError("Out of %s: %d", "patience", 3), ::testing::ExitedWithCode(255),
		"Out of patience: 3\n");
}

namespace
{
void SecondFatalError()
{
	I_FatalError("second failure");
}
void SayGoodbye()
{
	fprintf(stderr, "[goodbye]");
}
}

TEST(IFatalErrorDeathTest, ExitFunctionsRunAndANestedFatalErrorStaysQuiet)
{
	// The exit functions run after the message; the one that fails again prints nothing more, and
	// the ones after it still run.
	EXPECT_EXIT(
		{
			addterm(SayGoodbye, "SayGoodbye");
			addterm(SecondFatalError, "SecondFatalError");
			I_FatalError("first failure");
		},
		::testing::ExitedWithCode(255), "^first failure\n\\[goodbye\\]$");
	// The same pair registered the other way round: the last one registered runs first, so here
	// the goodbye is printed before the nested failure instead of after it.
	EXPECT_EXIT(
		{
			addterm(SecondFatalError, "SecondFatalError");
			addterm(SayGoodbye, "SayGoodbye");
			I_FatalError("first failure");
		},
		::testing::ExitedWithCode(255), "^first failure\n\\[goodbye\\]$");
}

namespace
{
std::string TermOrder;
// Each N makes a separate function with its own address, which matters because addterm ignores a
// function it already holds. The remainder keeps the mark to one digit: Term<3> and Term<13> both
// add '3'.
template<int N> void Term()
{
	TermOrder += char('0' + N % 10);
}
// The fold registers Term<0>, Term<1> and so on in rising order, one addterm call for each number.
template<int... N> void AddTerms(std::integer_sequence<int, N...>)
{
	(addterm(Term<N>, "Term"), ...);
}
}

TEST(AddTerm, RunsLastRegisteredFirstAndOnce)
{
	TermOrder.clear();
	addterm(Term<1>, "Term1");
	addterm(Term<2>, "Term2");
	// A repeated registration is dropped and the first position stays: the run gives 3, 2, 1.
	// Moving Term<1> to the later place would give 312.
	addterm(Term<1>, "Term1 again");
	addterm(Term<3>, "Term3");
	call_terms();
	EXPECT_EQ(TermOrder, "321");
	// The list was emptied by the first call, so nothing is added to TermOrder.
	call_terms();
	EXPECT_EQ(TermOrder, "321");
}

namespace
{
void FailingTerm()
{
	I_Error("the quit could not be sent");
}
}

// An exit function that raises an engine error is reported, and the ones after it still run.
TEST(AddTerm, AFailingExitFunctionLeavesTheOthersToRun)
{
	TermOrder.clear();
	addterm(Term<1>, "Term1");
	addterm(FailingTerm, "FailingTerm");
	addterm(Term<2>, "Term2");
	testing::internal::CaptureStderr();
	call_terms();
	std::string printed = testing::internal::GetCapturedStderr();
	EXPECT_EQ(TermOrder, "21");
	EXPECT_NE(printed.find("the quit could not be sent\n"), std::string::npos) << printed;
}

TEST(AddTermDeathTest, RunsAtProcessExit)
{
	// Nothing calls call_terms here; exit alone has to run the list.
	EXPECT_EXIT(
		{
			addterm(SayGoodbye, "SayGoodbye");
			exit(0);
		},
		::testing::ExitedWithCode(0), "\\[goodbye\\]");
}

TEST(AddTermDeathTest, TheSixtyFifthIsCalledAndFatal)
{
	// The first MAX_TERMS functions fill the list without printing. The extra one cannot be
	// stored, so it is called at once, which is why its goodbye comes before the error message in
	// the expected output.
	EXPECT_EXIT(
		{
			AddTerms(std::make_integer_sequence<int, MAX_TERMS>());
			addterm(SayGoodbye, "SayGoodbye");
		},
		::testing::ExitedWithCode(255),
		"^\\[goodbye\\]Too many exit functions registered.\nIncrease MAX_TERMS in i_main\n$");
}

TEST(IFatalErrorDeathTest, AFatalErrorDuringANormalExitRunsTheRestAndEndsWithMinusOne)
{
	// SecondFatalError runs first because it was registered last. Its fatal error turns exit
	// status 0 into 255, and SayGoodbye must still get its turn.
	EXPECT_EXIT(
		{
			addterm(SayGoodbye, "SayGoodbye");
			addterm(SecondFatalError, "SecondFatalError");
			exit(0);
		},
		::testing::ExitedWithCode(255), "^second failure\n\\[goodbye\\]$");
}

TEST(IFatalErrorDeathTest, TheLogFileGetsTheMessage)
{
	// The child opens and writes the log, and the parent reads the file once the child has ended.
	// The unfinished earlier line checks that the message begins on a line of its own.
	testsupport::TempFile log;
	EXPECT_EXIT(
		{
			Logfile = fopen(log.c_str(), "w");
			fputs("earlier text", Logfile);
			I_FatalError("Out of %s", "cheese");
		},
		::testing::ExitedWithCode(255), "Out of cheese");
	EXPECT_EQ(log.Contents(), "earlier text\n**** DIED WITH FATAL ERROR:\nOut of cheese\n");
}

TEST(IFatalError, TheAlertShowsNothingInAnUnattendedRun)
{
	// With CI set the alert must return at once instead of waiting for a click.
	setenv("CI", "true", 1);
	Mac_I_FatalError("nobody sees this");
	Mac_I_FatalError(nullptr);
}

namespace
{
void RegistersAnother()
{
	TermOrder += 'r';
	// The new entry goes to the end of a list that is emptied from the end, so it runs before
	// older entries: 'r', then 7, then 1.
	addterm(Term<7>, "Term7");
}
}

TEST(AddTerm, PoptermForgetsTheLastWithoutRunningIt)
{
	TermOrder.clear();
	addterm(Term<1>, "Term1");
	addterm(Term<2>, "Term2");
	popterm();
	call_terms();
	EXPECT_EQ(TermOrder, "1");
	// The list is already empty here, and popterm must accept that.
	popterm();
	call_terms();
	EXPECT_EQ(TermOrder, "1");
}

TEST(AddTerm, AFunctionRegisteredWhileTheListRunsRunsNext)
{
	TermOrder.clear();
	addterm(Term<1>, "Term1");
	addterm(RegistersAnother, "RegistersAnother");
	call_terms();
	EXPECT_EQ(TermOrder, "r71");
}

TEST(IPrintStr, DropsColourEscapesWithTheirNextByte)
{
	struct Case { const char *text; const char *printed; };
	// Only one byte goes with an escape, so a bracketed colour name loses just its opening
	// bracket: "a\x1c[Gold]b" prints "aGold]b". An escape as the last byte must not make the
	// function read past the end of the text.
	static const Case cases[] = {
		{ "plain text\n", "plain text\n" },
		{ "\x1c" "Dred\x1c-plain", "redplain" },
		{ "a\x1c[Gold]b", "aGold]b" },
		{ "bars \x1d\x1e\x1f" "x end", "bars  end" },
		{ "lone at the end\x1c", "lone at the end" },
		{ "\x1c", "" },
	};
	for (const Case &c : cases)
	{
		std::string printed = testsupport::CaptureConsole([&]() { I_PrintStr(c.text); });
		EXPECT_EQ(printed, c.printed) << "for \"" << c.text << "\"";
	}
}

TEST(LanguageIDs, TwoOrThreeLettersAsTypedElseEnu)
{
	struct Case { const char *language; uint32_t id; };
	// Letters are packed from the low byte up, in the case they were typed: "fr" is 102 + 114 *
	// 256 = 29286. One letter, four letters or none fall back to "enu".
	static const Case cases[] = {
		{ "fr", 'f' + 'r' * 256u },
		{ "deu", 'd' + 'e' * 256u + 'u' * 65536u },
		{ "PTB", 'P' + 'T' * 256u + 'B' * 65536u },
		{ "auto", MAKE_ID_LANG('e', 'n', 'u') },
		{ "e", MAKE_ID_LANG('e', 'n', 'u') },
		{ "", MAKE_ID_LANG('e', 'n', 'u') },
	};
	FString saved = *language;
	for (const Case &c : cases)
	{
		language = c.language;
		SetLanguageIDs();
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(LanguageIDs[i], c.id) << "language \"" << c.language << "\" entry " << i;
		}
	}
	language = saved;
	// LanguageIDs is worked out from the setting, so putting the setting back is not enough
	// without computing the IDs again.
	SetLanguageIDs();
}

namespace
{
std::vector<std::string> List(const std::string &spec, std::vector<int> *attrs = nullptr)
{
	std::vector<std::string> names;
	findstate_t state;
	void *handle = I_FindFirst(spec.c_str(), &state);
	// The handle -1 means that nothing matched or the folder is missing. There is then no entry to
	// read and the search is not closed.
	if (handle == (void *)-1)
	{
		return names;
	}
	// I_FindFirst already delivers the first match, so it is read before I_FindNext is asked for
	// another; a result of 0 means one more was found.
	do
	{
		names.push_back(I_FindName(&state));
		if (attrs != nullptr) attrs->push_back(I_FindAttr(&state));
	} while (I_FindNext(handle, &state) == 0);
	EXPECT_EQ(I_FindClose(handle), 0);
	return names;
}
}

TEST(FindFiles, ListsMatchingNamesOfOneFolderInOrder)
{
	testsupport::TempDir dir;
	dir.AddFile("maps/b.wad", "");
	dir.AddFile("maps/a.WAD", "");
	dir.AddFile("maps/c.wad", "");
	dir.AddFile("maps/notes.txt", "");
	dir.AddFile("maps/.hidden.wad", "");
	dir.AddDir("maps/sub.wad");
	dir.AddFile("maps/back\\slash.wad", "");

	std::vector<int> attrs;
	// Matching respects case, so a.WAD is missing, and a star also matches a leading dot. Names
	// are sorted by byte value: "b.wad" precedes "back\slash.wad" because '.' (46) is below 'a'
	// (97).
	EXPECT_EQ(List(dir.Join("maps/*.wad"), &attrs),
		(std::vector<std::string>{ ".hidden.wad", "b.wad", "back\\slash.wad", "c.wad", "sub.wad" }));
	EXPECT_EQ(attrs, (std::vector<int>{ 0, 0, 0, 0, FA_DIREC }));
	EXPECT_EQ(List(dir.Join("maps/?.wad")), (std::vector<std::string>{ "b.wad", "c.wad" }));
	EXPECT_EQ(List(dir.Join("maps/[ab].*")), (std::vector<std::string>{ "a.WAD", "b.wad" }));
	// The backslash is an ordinary character.
	EXPECT_EQ(List(dir.Join("maps/back\\slash.wad")), (std::vector<std::string>{ "back\\slash.wad" }));
	EXPECT_EQ(List(dir.Join("maps/*.lmp")), std::vector<std::string>{});
	EXPECT_EQ(List(dir.Join("nofolder/*")), std::vector<std::string>{});
}

TEST(FindFiles, WithoutAFolderTheCurrentOneIsListedWithDotAndDotDot)
{
	testsupport::TempDir dir;
	dir.AddFile("x.wad", "");
	dir.AddDir("sub");
	char old[4096];
	ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
	ASSERT_EQ(chdir(dir.Path().c_str()), 0);
	std::vector<int> attrs;
	std::vector<std::string> names = List("*", &attrs);
	// The current folder belongs to the whole process, so it is put back before the results are
	// checked and before the temporary folder goes away.
	ASSERT_EQ(chdir(old), 0);
	EXPECT_EQ(names, (std::vector<std::string>{ ".", "..", "sub", "x.wad" }));
	EXPECT_EQ(attrs, (std::vector<int>{ FA_DIREC, FA_DIREC, FA_DIREC, 0 }));
}

TEST(Clipboard, WithoutVideoTheTextStaysInTheProgram)
{
	I_PutInClipboard("copied \xc3\xa9 text");
	EXPECT_STREQ(I_GetFromClipboard(false).GetChars(), "copied \xc3\xa9 text");
	// Either value of the flag reads the same kept text, and the two-byte UTF-8 letter comes back
	// unchanged.
	EXPECT_STREQ(I_GetFromClipboard(true).GetChars(), "copied \xc3\xa9 text");
	I_PutInClipboard("");
	EXPECT_STREQ(I_GetFromClipboard(false).GetChars(), "");
}

TEST(SystemServices, WriteIniFailedReportsAndRefusesARetry)
{
	std::string printed = testsupport::CaptureConsole([]() {
		// Set inside the captured call, directly before the function that turns errno into the
		// message, so that setting up the capture cannot overwrite it.
		errno = ENOSPC;
		EXPECT_FALSE(I_WriteIniFailed());
	});
	EXPECT_EQ(printed.rfind("The config file ", 0), 0u) << printed;
	EXPECT_NE(printed.find(" could not be saved:\nNo space left on device\n"), std::string::npos) << printed;
}

// A settings file named with -config is the one the message names, not the default one.
TEST(SystemServices, WriteIniFailedNamesTheSettingsFileInUse)
{
	testsupport::TempDir dir;
	std::string path = dir.Join("custom.ini");
	DArgs *saved = Args;
	const char *argv[] = { "tarvel", "-config", path.c_str() };
	// The argument list is swapped before the settings object is built, so that -config is already
	// in place when the object is created.
	Args = new DArgs(3, const_cast<char **>(argv));
	GameConfig = new FGameConfigFile;
	std::string printed = testsupport::CaptureConsole([]() {
		errno = EACCES;
		EXPECT_FALSE(I_WriteIniFailed());
	});
	delete GameConfig;
	GameConfig = nullptr;
	Args = saved;
	EXPECT_EQ(printed, "The config file " + path + " could not be saved:\n" + strerror(EACCES) + "\n");
}

TEST(SystemServices, RandomSeedsDiffer)
{
	EXPECT_NE(I_MakeRNGSeed(), I_MakeRNGSeed());
}

TEST(SystemServices, NoStoreFoldersAndQuietHooks)
{
	EXPECT_EQ(I_GetGogPaths().Size(), 0u);
	// These calls return nothing to compare; the test passes when they come back without an error.
	I_Tactile(1, 2, 3);
	I_BeginRead();
	I_EndRead();
	I_SetIWADInfo();
	I_WaitVBL(0);
}
