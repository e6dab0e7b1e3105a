// The Steam client's game folders, searched in a fake home folder built for each test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engineerrors.h"
#include "i_system.h"
#include "qstring.h"
#include "support/tempfile.h"
#include "tarray.h"

using testsupport::TempDir;
using testsupport::TempFile;

namespace
{
// A configuration file whose Steam block holds the given lines.
std::string Config(const std::string &steamBlock)
{
	// The block before the wanted path and the key after it make the parser skip neighbours. The
	// caller's lines must end with a newline, because the closing brace's line follows them
	// directly.
	return "\"InstallConfigStore\"\n{\n"
		"\t\"Streaming\" { \"Quality\" \"1\" }\n"
		"\t\"Software\"\n\t{\n"
		"\t\t\"Valve\"\n\t\t{\n"
		"\t\t\t\"Steam\"\n\t\t\t{\n" + steamBlock + "\t\t\t}\n"
		"\t\t\t\"After\" \"x\"\n"
		"\t\t}\n\t}\n}\n";
}

std::vector<std::string> ToVector(const TArray<FString> &list)
{
	std::vector<std::string> out;
	for (const FString &s : list) out.push_back(s.GetChars());
	return out;
}

// Points HOME (and XDG_DATA_HOME) at a temporary folder for the test's life.
class FakeHome : public ::testing::Test
{
protected:
	// The old values are kept with a flag each, since an unset variable and an empty one must be
	// restored differently. XDG_DATA_HOME is removed so that the search falls back to .local/share
	// under the fake home.
	void SetUp() override
	{
		const char *h = getenv("HOME");
		const char *x = getenv("XDG_DATA_HOME");
		hadHome = h != nullptr;
		hadData = x != nullptr;
		if (h) oldHome = h;
		if (x) oldData = x;
		setenv("HOME", home.Path().c_str(), 1);
		unsetenv("XDG_DATA_HOME");
	}
	void TearDown() override
	{
		if (hadHome) setenv("HOME", oldHome.c_str(), 1); else unsetenv("HOME");
		if (hadData) setenv("XDG_DATA_HOME", oldData.c_str(), 1); else unsetenv("XDG_DATA_HOME");
	}

	TempDir home;
	std::string oldHome, oldData;
	bool hadHome = false, hadData = false;
};
}

TEST(ParseSteamRegistry, ReadsTheBaseInstallFoldersOfTheSteamBlock)
{
	// The key matches in any case and with a number or a letter after the underscore, while the
	// key without an underscore and the nested Accounts block are passed over. None of these
	// folders has to exist, because parsing only appends steamapps/common to the text.
	TempFile file(Config(
		"\t\t\t\t\"BaseInstallFolder_1\" \"/mnt/games/SteamLibrary\"\n"
		"\t\t\t\t\"baseinstallfolder_7\" \"/srv/lib2\"\n"
		"\t\t\t\t\"BaseInstallFolder\" \"/not/this\"\n"
		"\t\t\t\t\"Accounts\" { \"someone\" { \"SteamID\" \"1\" } }\n"
		"\t\t\t\t\"BaseInstallFolder_X\" \"/srv/lib3\"\n"));
	EXPECT_EQ(ToVector(ParseSteamRegistry(file.c_str())),
		(std::vector<std::string>{ "/mnt/games/SteamLibrary/steamapps/common", "/srv/lib2/steamapps/common",
			"/srv/lib3/steamapps/common" }));
}

TEST(ParseSteamRegistry, MissingBlocksGiveNothing)
{
	// Well-formed text that lacks a step of the path gives an empty list, not an error. In the
	// second case Steam sits directly under Software, so its folder must not be picked up.
	struct Case { const char *name; std::string text; };
	const Case cases[] = {
		{ "no Steam block", "\"InstallConfigStore\" { \"Software\" { \"Valve\" { \"Other\" { \"BaseInstallFolder_1\" \"/x\" } } } }" },
		{ "no Valve block", "\"InstallConfigStore\" { \"Software\" { \"Steam\" { \"BaseInstallFolder_1\" \"/x\" } } }" },
		{ "empty file", "" },
		{ "another root", "\"Other\" { }" },
	};
	for (const Case &c : cases)
	{
		TempFile file(c.text);
		EXPECT_EQ(ParseSteamRegistry(file.c_str()).Size(), 0u) << c.name;
	}
}

TEST(ParseSteamRegistry, DamagedOrMissingFilesRaiseTheTokenizerError)
{
	// One fault each: a block name without quotes, a block where a folder string belongs, and an
	// equals sign where a block should open.
	const char *damaged[] = {
		"\"InstallConfigStore\" { Software { } }",
		"\"InstallConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { \"BaseInstallFolder_1\" { } } } } }",
		"\"InstallConfigStore\" { \"Software\" = }",
	};
	for (const char *text : damaged)
	{
		TempFile file(text);
		EXPECT_THROW(ParseSteamRegistry(file.c_str()), CRecoverableError) << text;
	}
	EXPECT_THROW(ParseSteamRegistry("/nonexistent/config.vdf"), CRecoverableError);
}

// A named pipe would block the start-up for ever, and a huge file would be read whole.
TEST(ParseSteamRegistry, OnlyPlainFilesOfAConfigurationsSizeAreRead)
{
	TempDir dir;
	std::string pipe = dir.Join("config.vdf");
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	EXPECT_THROW(ParseSteamRegistry(pipe.c_str()), CRecoverableError);

	// Sparse: it takes no room on the disk.
	std::string huge = dir.AddFile("huge.vdf", "\"InstallConfigStore\" { }");
	// Lengthens the file to 64 << 20 = 67108864 bytes, the added part reading as zeros.
	ASSERT_EQ(truncate(huge.c_str(), off_t(64) << 20), 0);
	EXPECT_THROW(ParseSteamRegistry(huge.c_str()), CRecoverableError);
}

TEST(ParseSteamRegistry, AnUnendedFileEndsTheSearch)
{
	// Four blocks are still open when the text ends, yet the folder read before that point is kept
	// and nothing is thrown.
	TempFile file("\"InstallConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { \"BaseInstallFolder_1\" \"/x\"");
	EXPECT_EQ(ToVector(ParseSteamRegistry(file.c_str())), (std::vector<std::string>{ "/x/steamapps/common" }));
}

TEST_F(FakeHome, FindsGameFoldersOfTheLibrariesThenOfTheClient)
{
	std::string library = home.AddDir("Games/SteamLibrary");
	home.AddDir("Games/SteamLibrary/steamapps/common/Kestel");
	home.AddDir("Games/SteamLibrary/steamapps/common/Other");
	// The second library does not exist and must be left out of the result without stopping the
	// search. The first one holds a game folder to find and another, Other, that is not reported.
	home.AddFile(".local/share/Steam/config/config.vdf",
		Config("\t\t\t\t\"BaseInstallFolder_1\" \"" + library + "\"\n"
			"\t\t\t\t\"BaseInstallFolder_2\" \"" + home.Join("Missing") + "\"\n"));
	home.AddDir(".local/share/Steam/SteamApps/common/Kestel");

	EXPECT_EQ(ToVector(I_GetSteamPath()), (std::vector<std::string>{
		library + "/steamapps/common/Kestel",
		home.Join(".local/share/Steam/SteamApps/common/Kestel") }));
}

TEST_F(FakeHome, BothSpellingsOfTheGamesFolderAreTried)
{
	home.AddFile(".local/share/Steam/config/config.vdf", Config(""));
	// Lower-case steamapps here, SteamApps in the other tests: on a case-sensitive file system
	// these are two different names.
	home.AddDir(".local/share/Steam/steamapps/common/Kestel");
	EXPECT_EQ(ToVector(I_GetSteamPath()),
		(std::vector<std::string>{ home.Join(".local/share/Steam/steamapps/common/Kestel") }));
}

TEST_F(FakeHome, WithoutAConfigurationNothingIsSearched)
{
	home.AddDir(".local/share/Steam/SteamApps/common/Kestel");
	EXPECT_EQ(I_GetSteamPath().Size(), 0u);
	// ParseSteamRegistry throws on this same text, so I_GetSteamPath has to catch the error and
	// return an empty list, even though a game folder is present.
	home.AddFile(".local/share/Steam/config/config.vdf", "\"InstallConfigStore\" { \"Software\" = }");
	EXPECT_EQ(I_GetSteamPath().Size(), 0u);
}

TEST_F(FakeHome, OlderClientFolderAndALinkBetweenThemCountOnce)
{
	home.AddFile(".local/share/Steam/config/config.vdf", Config(""));
	home.AddDir(".local/share/Steam/SteamApps/common/Kestel");
	home.AddDir(".steam");
	// Both client folders now lead to the same place on disk. The result must hold it once, under
	// the .local/share name, which shows that the newer location is searched first.
	ASSERT_EQ(symlink(home.Join(".local/share/Steam").c_str(), home.Join(".steam/steam").c_str()), 0);
	EXPECT_EQ(ToVector(I_GetSteamPath()),
		(std::vector<std::string>{ home.Join(".local/share/Steam/SteamApps/common/Kestel") }));

	// XDG_DATA_HOME moves the newer client folder; the older one is still searched.
	TempDir data;
	// The new data folder is empty, so the game is now reached only through the link and is
	// reported with the link's path. TearDown restores the variable.
	setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
	EXPECT_EQ(ToVector(I_GetSteamPath()),
		(std::vector<std::string>{ home.Join(".steam/steam/SteamApps/common/Kestel") }));
}
