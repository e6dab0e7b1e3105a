// Actor class information: sprite names, per-type tables, the numbers classes register under and
// the summon commands.

#include <string.h>

#include <gtest/gtest.h>

#include "support/netcommands.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/startedconsole.h"

#include "actor.h"
#include "d_net.h"
#include "gi.h"
#include "info.h"

using namespace testsupport;

TEST(SpriteNames, NamesAreCutToFourUpperCaseLetters)
{
	InitSpriteList();
	EXPECT_STREQ(sprites[0].name, "NUL1");
	EXPECT_STREQ(sprites[1].name, "----");
	EXPECT_STREQ(sprites[2].name, "####");

	int two = GetSpriteIndex("ab");
	EXPECT_EQ(two, 3);
	EXPECT_EQ(memcmp(sprites[two].name, "AB\0\0\0", 5), 0);
	int five = GetSpriteIndex("troob");
	EXPECT_STREQ(sprites[five].name, "TROO");
	EXPECT_EQ(GetSpriteIndex("TROO"), five);
	EXPECT_EQ(GetSpriteIndex("Troo", false), five);
}

TEST(SpriteNames, AMissWithoutAddingDoesNotHideALaterAdd)
{
	InitSpriteList();
	EXPECT_EQ(GetSpriteIndex("ZZZZ", false), -1);
	EXPECT_EQ(GetSpriteIndex("ZZZZ", false), -1);
	int added = GetSpriteIndex("ZZZZ", true);
	EXPECT_EQ(added, 3);
	EXPECT_EQ(GetSpriteIndex("ZZZZ", false), added);
	// Clearing the list empties the cache too.
	InitSpriteList();
	EXPECT_EQ(GetSpriteIndex("ZZZZ", false), -1);
}

TEST(ClassTables, PainChancesDamageFactorsAndFlashes)
{
	ASSERT_TRUE(LoadDefinitions("actor P : PlayerPawn {\n  Player.DamageScreenColor \"ff 00 00\", 1.0, \"Fire\"\n}\n"
		"actor C : P {}\n").ok);
	FActorInfo *info = Info("C");
	info->SetPainChance(FName("Fire"), 300);
	EXPECT_EQ(*info->PainChanceTable->CheckKey(FName("Fire")), 256);
	info->SetPainChance(FName("Fire"), -1);
	EXPECT_EQ(info->PainChanceTable->CheckKey(FName("Fire")), nullptr);

	// Pain flashes are looked up through the parents, with no fallback to the default type.
	PalEntry flash;
	EXPECT_TRUE(info->GetPainFlash(FName("Fire"), &flash));
	EXPECT_EQ(flash, 0xffff0000u);
	EXPECT_FALSE(info->GetPainFlash(NAME_None, &flash));

	info->SetDamageFactor(NAME_None, FRACUNIT / 4);
	EXPECT_EQ(*info->DamageFactorTable->CheckFactor(FName("Unlisted")), FRACUNIT / 4);
	EXPECT_EQ(Info("P")->DamageFactorTable, nullptr);
}

TEST(ClassNumbers, LaterClassesWinAndGameFiltersHoldBackSpawnNumbers)
{
	int oldgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Tolm;
	LoadedDefinitions loaded = LoadDefinitions(
		"actor First 3004 {}\nactor Second 3004 {}\n"
		"actor Other 3005 {\n  game Umbrane\n  spawnid 9\n  conversationid 11\n}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error;
	TolmEdMap.Clear();
	SpawnableThings.Clear();
	KestelTypes.Clear();
	std::string printed = CaptureConsole([]() { FActorInfo::StaticSetActorNums(); });
	EXPECT_NE(printed.find("Editor number 3004 defined twice for classes 'Second' and 'First'"), std::string::npos) << printed;
	EXPECT_EQ(TolmEdMap.CheckKey(3004)->Type, Class("Second"));
	EXPECT_EQ(TolmEdMap.CheckKey(3005), nullptr);
	EXPECT_EQ(SpawnableThings.CheckKey(9), nullptr);
	ASSERT_NE(KestelTypes.CheckKey(11), nullptr);
	EXPECT_EQ(*KestelTypes.CheckKey(11), Class("Other"));
	gameinfo.gametype = oldgame;
}

// A class giving an editor number that MAPINFO defined takes the number over, without the
// warning meant for two classes.
TEST(ClassNumbers, ClassesReplaceMapinfoEntries)
{
	LoadedDefinitions loaded = LoadDefinitions("actor Lamp 3010 {}\n");
	ASSERT_TRUE(loaded.ok) << loaded.error;
	TolmEdMap.Clear();
	FTolmEdEntry frommapinfo = { nullptr, 1, 5, { 7, 0, 0, 0, 0 } };
	TolmEdMap.Insert(3010, frommapinfo);
	std::string printed = CaptureConsole([]() { FActorInfo::StaticSetActorNums(); });
	EXPECT_EQ(printed.find("defined twice"), std::string::npos) << printed;
	ASSERT_NE(TolmEdMap.CheckKey(3010), nullptr);
	EXPECT_EQ(TolmEdMap.CheckKey(3010)->Type, Class("Lamp"));
	EXPECT_EQ(TolmEdMap.CheckKey(3010)->Special, -2);
	EXPECT_EQ(TolmEdMap.CheckKey(3010)->ArgsDefined, 0);
}

class SummonCommands : public StartedConsoleTest
{
};

TEST_F(SummonCommands, UnknownClassesAreNamedAndKnownOnesSendACommand)
{
	ASSERT_TRUE(LoadDefinitions("actor Imp {}\n").ok);
	FNetCommandCapture capture;
	EXPECT_NE(RunConsole("summon NoSuchThing").find("Unknown class 'NoSuchThing'"), std::string::npos);
	EXPECT_EQ(capture.Take().size(), 0u);

	RunConsole("summon Imp");
	std::vector<uint8_t> cmd = capture.Take();
	ASSERT_EQ(cmd.size(), 5u);
	EXPECT_EQ(cmd[0], 26);
	EXPECT_EQ(memcmp(&cmd[1], "Imp", 4), 0);

	// With numbers: the long form, angle and tid as words, the special as a byte, five longs.
	RunConsole("summonfoe Imp 90 7 80 1 2");
	cmd = capture.Take();
	ASSERT_EQ(cmd.size(), 1u + 4 + 2 + 2 + 1 + 20);
	EXPECT_EQ(cmd[0], 54);
	EXPECT_EQ(cmd[5], 0);
	EXPECT_EQ(cmd[6], 90);
	EXPECT_EQ(cmd[8], 7);
	EXPECT_EQ(cmd[9], 80);
	EXPECT_EQ(cmd[13], 1);
	EXPECT_EQ(cmd[17], 2);

	// Words and longs go high byte first, negative numbers as two's complement.
	RunConsole("summonfriend Imp -90 300 80 70000 -2");
	cmd = capture.Take();
	ASSERT_EQ(cmd.size(), 1u + 4 + 2 + 2 + 1 + 20);
	EXPECT_EQ(cmd[0], 53);
	EXPECT_EQ(std::vector<uint8_t>(cmd.begin() + 5, cmd.end()),
		(std::vector<uint8_t>{ 0xFF, 0xA6, 0x01, 0x2C, 80, 0x00, 0x01, 0x11, 0x70, 0xFF, 0xFF, 0xFF, 0xFE,
			0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

// Summoning is a cheat: a network game refuses it until the server allows cheats, then it sends
// its command like anywhere else.
TEST_F(SummonCommands, ANetworkGameSummonsOnlyWithCheatsAllowed)
{
	EXTERN_CVAR(Bool, sv_cheats);
	ASSERT_TRUE(LoadDefinitions("actor Imp {}\n").ok);
	const bool savedCheats = sv_cheats;
	// Set directly: a server setting changed in a game would travel as a net command.
	auto allowCheats = [](bool on)
	{
		UCVarValue value;
		value.Bool = on;
		sv_cheats.ForceSet(value, CVT_Bool);
	};
	FNetCommandCapture capture;
	netgame = true;
	allowCheats(false);
	EXPECT_NE(RunConsole("summon Imp").find("sv_cheats must be true to enable this command."), std::string::npos);
	EXPECT_EQ(capture.Take().size(), 0u);
	allowCheats(true);
	RunConsole("summonfriend Imp");
	std::vector<uint8_t> cmd = capture.Take();
	ASSERT_EQ(cmd.size(), 5u);
	EXPECT_EQ(cmd[0], 37);
	netgame = false;
	allowCheats(savedCheats);
}
