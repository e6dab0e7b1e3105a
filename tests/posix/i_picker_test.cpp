// The game-data choice: the parameters text, the relaunch argument list, files chosen in a browser
// and the prompt on a terminal. Nothing here starts a program.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "c_cvars.h"
#include "gameconfigfile.h"
#include "i_picker.h"
#include "i_system.h"
#include "m_argv.h"
#include "qstring.h"
#include "support/tempfile.h"
#include "tarray.h"

using testsupport::TempDir;

namespace
{
std::vector<std::string> ToVector(const TArray<FString> &list)
{
	std::vector<std::string> out;
	for (const FString &s : list) out.push_back(s.GetChars());
	return out;
}

TArray<FString> FromVector(const std::vector<std::string> &list)
{
	TArray<FString> out;
	for (const std::string &s : list) out.Push(s.c_str());
	return out;
}

// Sets the command-line list for one test and puts the old one back.
class CommandLine
{
public:
	explicit CommandLine(std::vector<const char *> argv)
		: saved(Args)
	{
		Args = new DArgs(int(argv.size()), const_cast<char **>(argv.data()));
	}
	~CommandLine()
	{
		Args->Destroy();
		Args = saved;
	}

private:
	DArgs *saved;
};
}

TEST(PickerParameters, SplitLikeAShell)
{
	struct Case { const char *text; std::vector<std::string> words; };
	const Case cases[] = {
		{ "", {} },
		{ "+map E1M1", { "+map", "E1M1" } },
		{ "  -fast   -skill 4 ", { "-fast", "-skill", "4" } },
		{ "-file \"my mods/a.wad\" 'b c.pk3'", { "-file", "my mods/a.wad", "b c.pk3" } },
		{ "-file my\\ mod.wad", { "-file", "my mod.wad" } },
		{ "+echo $TARVEL_PICKER_TEST_VAR", { "+echo", "expanded" } },
	};
	setenv("TARVEL_PICKER_TEST_VAR", "expanded", 1);
	for (const Case &c : cases)
	{
		TArray<FString> words;
		EXPECT_TRUE(I_SplitParameters(c.text, words)) << c.text;
		EXPECT_EQ(ToVector(words), c.words) << "for \"" << c.text << "\"";
	}
	unsetenv("TARVEL_PICKER_TEST_VAR");
}

TEST(PickerParameters, CommandsAreNeverRun)
{
	TempDir dir;
	std::string marker = dir.Join("ran");
	const std::string texts[] = {
		"-file $(touch " + marker + ")",
		"-file `touch " + marker + "`",
		"\"$(touch " + marker + ")\"",
		"+map E1M1 ; touch " + marker,
		"-file a.wad | touch " + marker,
		"-file \"unclosed",
	};
	for (const std::string &text : texts)
	{
		TArray<FString> words;
		words.Push("old");
		EXPECT_FALSE(I_SplitParameters(text.c_str(), words)) << text;
		EXPECT_EQ(words.Size(), 0u) << text;
		EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a command ran for " << text;
	}
	// Quoted, the same characters are plain text.
	TArray<FString> words;
	EXPECT_TRUE(I_SplitParameters("'$(touch x)' '`y`'", words));
	EXPECT_EQ(ToVector(words), (std::vector<std::string>{ "$(touch x)", "`y`" }));
}

// The relaunched program inherits this one's environment, so expanding the text must not change
// it: ${name=word} would set LD_PRELOAD as readily as any other variable.
TEST(PickerParameters, VariablesAreNeverAssigned)
{
	unsetenv("TARVEL_PICKER_SET");
	setenv("TARVEL_PICKER_EMPTY", "", 1);
	const char *const refused[] = {
		"${TARVEL_PICKER_SET=/tmp/x.so}",
		"-file ${TARVEL_PICKER_SET:=a.wad}",
		"${TARVEL_PICKER_EMPTY:=/tmp/x.so}",
		"-fast ${TARVEL_PICKER_NONE:-${TARVEL_PICKER_SET=b}}",
		"\"${TARVEL_PICKER_SET=a b}\"",
	};
	for (const char *text : refused)
	{
		TArray<FString> words;
		EXPECT_FALSE(I_SplitParameters(text, words)) << text;
		EXPECT_EQ(words.Size(), 0u) << text;
		EXPECT_EQ(getenv("TARVEL_PICKER_SET"), nullptr) << "set by " << text;
		EXPECT_STREQ(getenv("TARVEL_PICKER_EMPTY"), "") << "set by " << text;
	}
	// Reading a variable, with or without a default, still expands.
	TArray<FString> words;
	EXPECT_TRUE(I_SplitParameters("${TARVEL_PICKER_NONE:-x.wad} a${TARVEL_PICKER_EMPTY}b", words));
	EXPECT_EQ(ToVector(words), (std::vector<std::string>{ "x.wad", "ab" }));
	unsetenv("TARVEL_PICKER_SET");
	unsetenv("TARVEL_PICKER_EMPTY");
}

TEST(PickerRelaunch, ArgumentsAreTheChoiceTheOldCommandLineAndTheParameters)
{
	CommandLine cl({ "/usr/games/tarvel", "-skill", "3", "-nomonsters" });
	EXPECT_EQ(ToVector(I_RelaunchArguments("/data/tolm2.wad", "+map E1M1")),
		(std::vector<std::string>{ "-wad_picker_restart", "-iwad", "/data/tolm2.wad", "-skill", "3", "-nomonsters",
			"+map", "E1M1" }));
	// Parameters that cannot be expanded add nothing.
	EXPECT_EQ(ToVector(I_RelaunchArguments("/data/tolm2.wad", "$(reboot)")),
		(std::vector<std::string>{ "-wad_picker_restart", "-iwad", "/data/tolm2.wad", "-skill", "3", "-nomonsters" }));
}

// Before the program starts again, the choice and the typed parameters are written to the
// settings file, which the new process reads: they would be lost in this one's memory.
TEST(PickerRelaunch, TheChoiceAndTheParametersAreSavedFirst)
{
	testsupport::TempDir dir;
	// A settings file from an earlier run: it is only replaced once a game section is set up.
	std::string ini = dir.AddFile("picker.ini", "[GlobalSettings]\ndefaultiwad=tolm\n");
	CommandLine cl({ "/usr/games/tarvel", "-config", ini.c_str() });
	GameConfig = new FGameConfigFile;
	FBaseCVar *parameters = FindCVar("osx_additional_parameters", nullptr);
	ASSERT_NE(parameters, nullptr);
	UCVarValue value;
	value.String = "+map E1M5 -fast";
	parameters->ForceSet(value, CVT_String);
	I_SaveForRelaunch("/data/games/plim.wad");
	delete GameConfig;
	GameConfig = nullptr;
	value.String = "";
	parameters->ForceSet(value, CVT_String);

	std::string text = testsupport::ReadWholeFile(ini);
	EXPECT_NE(text.find("defaultiwad=plim\n"), std::string::npos) << text;
	EXPECT_NE(text.find("osx_additional_parameters=+map E1M5 -fast\n"), std::string::npos) << text;
}

TEST(PickerBrowse, OptionByExtensionInAnyCase)
{
	struct Case { const char *path; const char *option; };
	const Case cases[] = {
		{ "a.wad", "-file" }, { "/x/mod.PK3", "-file" }, { "b.zip", "-file" }, { "c.pk7", "-file" },
		{ "d.7Z", "-file" }, { "e.tkr", "-tkr" }, { "f.TKX", "-tkx" }, { "g.cfg", "-exec" },
		{ "h.lmp", "-playdemo" }, { "notes.txt", nullptr }, { "noext", nullptr }, { "dir.wad/noext", nullptr },
	};
	for (const Case &c : cases)
	{
		const char *option = I_OptionForFile(c.path);
		EXPECT_STREQ(option, c.option) << c.path;
	}
}

TEST(PickerBrowse, ChosenFilesAndFoldersBecomeOptions)
{
	TempDir dir;
	std::string folder = dir.AddDir("mods");
	std::string pk3 = dir.AddFile("mod.PK3", "x");
	std::string wad = dir.AddFile("a.wad", "x");
	std::string txt = dir.AddFile("notes.txt", "x");
	std::string gone = dir.Join("gone.wad");

	EXPECT_EQ(std::string(I_AddBrowsedFiles("", FromVector({ folder, pk3 })).GetChars()),
		"-file \"" + folder + "\" -file \"" + pk3 + "\" ");
	EXPECT_EQ(std::string(I_AddBrowsedFiles("  -fast", FromVector({ wad })).GetChars()),
		"-fast -file \"" + wad + "\" ");
	EXPECT_EQ(std::string(I_AddBrowsedFiles("-fast ", FromVector({ wad })).GetChars()),
		"-fast -file \"" + wad + "\" ");
	// Nothing usable chosen: the text stays as it was, blanks included.
	EXPECT_EQ(std::string(I_AddBrowsedFiles("  -fast", FromVector({ txt, gone })).GetChars()), "  -fast");
}

// A chosen path reaches the relaunch's command line as it is, whatever characters it holds.
TEST(PickerBrowse, PathsComeBackWhole)
{
	TempDir dir;
	const std::string folders[] = {
		dir.AddDir("say \"hi\""), dir.AddDir("cost $HOME"), dir.AddDir("back`tick`"), dir.AddDir("slash\\n"),
		dir.AddDir("it's"),
	};
	for (const std::string &folder : folders)
	{
		FString text = I_AddBrowsedFiles("-fast", FromVector({ folder }));
		TArray<FString> words;
		EXPECT_TRUE(I_SplitParameters(text.GetChars(), words)) << text.GetChars();
		EXPECT_EQ(ToVector(words), (std::vector<std::string>{ "-fast", "-file", folder })) << text.GetChars();
	}
}

TEST(PickerTerminal, ListsTheFilesAndReadsTheChoiceAndParameters)
{
	WadStuff wads[2];
	wads[0].Path = "/data/tolm.wad";
	wads[0].Name = "Tolm Registered";
	wads[1].Path = "/data/tolm2.wad";
	wads[1].Name = "Tolm II";

	struct Case { const char *input; int choice; const char *parameters; };
	const Case cases[] = {
		{ "\n\n", 1, "-fast" },				// Enter takes the default and keeps the parameters
		{ "1\n+map E1M1\n", 0, "+map E1M1" },
		{ "7\nx\n2\n-\n", 1, "" },			// a wrong number asks again; "-" clears
		{ "q\n", -1, "-fast" },
		{ "", -1, "-fast" },				// the end of the input exits
		{ " 2 \n", 1, "-fast" },			// the parameters line may be missing
	};
	for (const Case &c : cases)
	{
		FILE *in = fmemopen(const_cast<char *>(c.input), strlen(c.input), "r");
		if (c.input[0] == 0)
		{
			in = fopen("/dev/null", "r");
		}
		char *text = nullptr;
		size_t len = 0;
		FILE *out = open_memstream(&text, &len);
		FString parameters = "-fast";
		EXPECT_EQ(I_PickIWadTerminal(wads, 2, 1, parameters, in, out), c.choice) << "input " << c.input;
		EXPECT_STREQ(parameters.GetChars(), c.parameters) << "input " << c.input;
		fclose(out);
		fclose(in);
		std::string shown(text, len);
		free(text);
		EXPECT_EQ(shown.rfind("Tarvel found more than one IWAD\n"
			"Select from the list below to determine which one to use:\n"
			"   1. tolm.wad" + std::string(13, ' ') + "Tolm Registered\n"
			"*  2. tolm2.wad" + std::string(12, ' ') + "Tolm II\n", 0), 0u) << shown;
	}
}

TEST(PickerChoice, WithoutWindowTheDefaultIsTaken)
{
	WadStuff wads[3];
	EXPECT_EQ(I_PickIWad(wads, 3, false, 2), 2);
}

TEST(PickerChoice, NobodyToAskTakesTheDefault)
{
	// Tests run without a display and with standard input not a terminal, or with CI set.
	setenv("CI", "true", 1);
	WadStuff wads[2];
	wads[0].Path = "/a.wad";
	wads[1].Path = "/b.wad";
	EXPECT_EQ(I_PickIWad(wads, 2, true, 1), 1);
	EXPECT_EQ(I_PickIWad(wads, 2, true, 5), 0);
}
