// Tests of the version texts and shared game settings.

#include <gtest/gtest.h>

#include "version.h"

// Pins the exact version texts and the start values of shared settings, which are globals, so the
// second test relies on nothing having changed them earlier.
TEST(Version, FixedTexts)
{
	EXPECT_STREQ(GetGitDescription(), "3.2.0");
	EXPECT_STREQ(GetGitHash(), "0");
	EXPECT_STREQ(GetGitTime(), "");
	EXPECT_STREQ(GetVersionString(), "3.2.0");
}

TEST(Version, SharedSettingsDefaults)
{
	EXPECT_FALSE(developer);
	EXPECT_TRUE(var_friction);
	EXPECT_TRUE(var_pushers);
	EXPECT_FALSE(alwaysapplydmflags);
	EXPECT_EQ(teamdamage, 0.f);
	EXPECT_STREQ(language.GetChars(), "auto");
	EXPECT_TRUE(LumpFilterIWAD.IsEmpty());
}
