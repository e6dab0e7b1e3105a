// The local player's settings typed as console text reach the console player's user information
// through the net command the next tic runs.

#include <string>

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/netcommands.h"

using namespace testsupport;

namespace
{

class UserInfoCVars : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		consoleplayer = 0;
		saved = players[0].userinfo;
	}
	void TearDown() override
	{
		players[0].userinfo = saved;
		StartedConsoleTest::TearDown();
	}
	// A setting typed as console text, then its net command run as the next tic would.
	static void Set(const std::string &text)
	{
		FNetCommandCapture commands;
		RunConsole(text);
		commands.Run(consoleplayer);
	}
	userinfo_t saved;
};

TEST_F(UserInfoCVars, CommandTextSetsTheUserInformation)
{
	userinfo_t &info = players[0].userinfo;
	Set("name \"Bob \\\"the\\\" Builder\"");
	EXPECT_STREQ(info.GetName(), "Bob \"the\" Builder");
	// Without TEAMINFO teams no number names a team.
	Set("team 3");
	EXPECT_EQ(info.GetTeam(), 255);
	Set("team 900");
	EXPECT_EQ(info.GetTeam(), 255) << "out of range is no team";
	Set("color \"ff 80 00\"");
	EXPECT_EQ(info.GetColor(), 0xff8000u);
	Set("colorset -1");
	EXPECT_EQ(info.GetColorSet(), -1);

	// Each row: the gender text and the number stored.
	static const struct { const char *text; int number; } genders[] = {
		{ "female", 1 }, { "male", 0 }, { "other", 2 }, { "FEMALE", 1 }, { "robot", 0 },
	};
	for (const auto &g : genders)
	{
		Set(std::string("gender ") + g.text);
		EXPECT_EQ(info.GetGender(), g.number) << g.text;
	}

	Set("autoaim 10");
	EXPECT_FLOAT_EQ(info.aimdist, 10.f);
	Set("autoaim 90");
	EXPECT_FLOAT_EQ(info.aimdist, 35.f) << "clamped";
	// With fewer than two player classes every name is class 0.
	Set("playerclass Random");
	EXPECT_EQ(info.GetPlayerClassNum(), 0);
	Set("neverswitchonpickup 1");
	FBaseCVar *never = FindCVar("neverswitchonpickup", nullptr);
	ASSERT_NE(never, nullptr);
	EXPECT_TRUE(never->GetGenericRep(CVT_Bool).Bool);
	Set("neverswitchonpickup 0");
	ASSERT_NE(FindCVar("skin", nullptr), nullptr);
}

}
