// Per-user folders and temporary file names.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cmdlib.h"
#include "files.h"
#include "m_specialpaths.h"
#include "support/tempfile.h"

using testsupport::TempDir;

namespace
{

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv
{
public:
	// A null value unsets the variable instead of making it empty, so a test can set up both
	// cases. The name is copied because the destructor needs it later.
	ScopedEnv(const char *name, const char *value)
		: Name(name)
	{
		const char *old = getenv(name);
		// Keeps a variable that was unset apart from one that was empty; the destructor removes
		// the first and restores the second.
		HadOld = old != nullptr;
		// Copied before the setenv below, which may invalidate the pointer that getenv returned.
		if (HadOld) Old = old;
		if (value != nullptr) setenv(name, value, 1);
		else unsetenv(name);
	}
	// Locals are destroyed in reverse order, so two overrides of one variable unwind correctly:
	// the later one puts back the value that the earlier one had set.
	~ScopedEnv()
	{
		if (HadOld) setenv(Name.c_str(), Old.c_str(), 1);
		else unsetenv(Name.c_str());
	}

private:
	std::string Name, Old;
	bool HadOld;
};

std::string Str(const FString &s)
{
	return s.GetChars();
}

bool IsDir(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}

TEST(SpecialPaths, FollowTheBaseDirectoryVariables)
{
	TempDir dir;
	std::string config = dir.Join("conf"), data = dir.Join("data"), cache = dir.Join("cache");
	ScopedEnv c("XDG_CONFIG_HOME", config.c_str());
	ScopedEnv d("XDG_DATA_HOME", data.c_str());
	ScopedEnv k("XDG_CACHE_HOME", cache.c_str());

	EXPECT_EQ(Str(M_GetConfigPath(true)), config + "/Tarvel/tarvel.ini");
	EXPECT_TRUE(IsDir(config));			// the standard folder is made when missing
	// Must be checked before the call with false below, since that call is the one that makes the
	// subfolder.
	EXPECT_FALSE(IsDir(config + "/Tarvel"));
	EXPECT_EQ(Str(M_GetConfigPath(false)), config + "/Tarvel/tarvel.ini");
	EXPECT_TRUE(IsDir(config + "/Tarvel"));	// ready for the first save
	EXPECT_EQ(Str(M_GetAutoexecPath()), config + "/Tarvel/autoexec.cfg");
	EXPECT_EQ(Str(M_GetScreenshotsPath()), data + "/Tarvel/Screenshots/");
	EXPECT_EQ(Str(M_GetSavegamesPath()), data + "/Tarvel/Savegames/");
	EXPECT_FALSE(IsDir(data + "/Tarvel"));

	EXPECT_EQ(Str(M_GetCachePath(false)), cache + "/mirsk/cache");
	EXPECT_FALSE(IsDir(cache));
	EXPECT_EQ(Str(M_GetCachePath(true)), cache + "/mirsk/cache");
	EXPECT_TRUE(IsDir(cache));
}

TEST(SpecialPaths, FallBackToTheHomeFolder)
{
	TempDir dir;
	// The trailing slash must not be doubled: the results below have exactly one slash between the
	// home folder and ".config".
	ScopedEnv h("HOME", (dir.Path() + "/").c_str());
	ScopedEnv c("XDG_CONFIG_HOME", nullptr);
	// The three variables cover three ways of naming no usable base folder: unset, a relative path
	// and an empty value. Each must lead to the folder under HOME.
	ScopedEnv d("XDG_DATA_HOME", "relative/ignored");
	ScopedEnv k("XDG_CACHE_HOME", "");

	EXPECT_EQ(Str(M_GetConfigPath(true)), dir.Path() + "/.config/Tarvel/tarvel.ini");
	EXPECT_EQ(Str(M_GetSavegamesPath()), dir.Path() + "/.local/share/Tarvel/Savegames/");
	EXPECT_EQ(Str(M_GetCachePath(false)), dir.Path() + "/.cache/mirsk/cache");
}

// A user whose settings and saves are under the folder name of earlier versions keeps using that
// folder; where the new one exists it wins.
TEST(SpecialPaths, AFolderOfTheOldNameIsStillUsed)
{
	TempDir dir;
	std::string config = dir.Join("conf"), data = dir.Join("data");
	ScopedEnv c("XDG_CONFIG_HOME", config.c_str());
	ScopedEnv d("XDG_DATA_HOME", data.c_str());
	// The config side has just the lower-case folder, while the data side has both spellings, so
	// one test covers the fallback and the precedence.
	dir.AddFile("conf/tarvel/tarvel.ini", "[old]\n");
	dir.AddFile("data/tarvel/Savegames/save0.tsg", "old save");
	dir.AddFile("data/Tarvel/Savegames/save1.tsg", "new save");

	EXPECT_EQ(Str(M_GetConfigPath(true)), config + "/tarvel/tarvel.ini");
	EXPECT_EQ(Str(M_GetConfigPath(false)), config + "/tarvel/tarvel.ini");
	EXPECT_FALSE(IsDir(config + "/Tarvel"));
	EXPECT_EQ(Str(M_GetAutoexecPath()), config + "/tarvel/autoexec.cfg");
	EXPECT_EQ(Str(M_GetSavegamesPath()), data + "/Tarvel/Savegames/");
}

TEST(SpecialPaths, BotFilesMustExist)
{
	TempDir dir;
	// progdir is a global, so it is put back by hand at the end; the EXPECT checks in between
	// carry on after a failure and still reach that line.
	FString oldprogdir = progdir;
	progdir = (dir.Path() + "/").c_str();
	dir.AddFile("mpelvar/bots.cfg", "bot");
	EXPECT_EQ(std::string(M_GetPelvarPath("bots.cfg").GetChars()), dir.Path() + "/mpelvar/bots.cfg");
	EXPECT_TRUE(M_GetPelvarPath("missing.cfg").IsEmpty());
	progdir = oldprogdir;
}

TEST(TempFileName, MakesAFreshFileAndRemovesIt)
{
	TempDir dir;
	ScopedEnv t("TMPDIR", dir.Path().c_str());
	std::string name;
	{
		FTempFileName temp("qmid");
		ASSERT_NE(temp.GetName(), nullptr);
		name = temp.GetName();
		// The 5 is the length of "/qmid"; what follows the prefix is left open.
		EXPECT_EQ(name.compare(0, dir.Path().size() + 5, dir.Path() + "/qmid"), 0) << name;
		EXPECT_TRUE(FileExists(name.c_str()));
		// Made while the first file still exists, so the two names have to differ.
		FTempFileName other("qmid");
		EXPECT_NE(name, std::string(other.GetName()));
	}
	EXPECT_FALSE(FileExists(name.c_str()));

	// A file removed by someone else is no error.
	{
		FTempFileName temp("gone");
		ASSERT_NE(temp.GetName(), nullptr);
		unlink(temp);
	}

	ScopedEnv bad("TMPDIR", dir.Join("no/such/folder").c_str());
	FTempFileName none("qmid");
	EXPECT_EQ(none.GetName(), nullptr);
}
