// The statistics file: read and written back unchanged, sorted as the format says, a damaged
// file kept aside instead of overwritten, the records of the game in progress and their console
// commands.

#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/netcommands.h"
#include "support/pngfile.h"

#include "c_cvars.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "statistics.h"
#include "d_protocol.h"
#include "m_png.h"

using namespace testsupport;

class Statistics : public ::testing::Test
{
protected:
	void TearDown() override
	{
		EpisodeStatistics.Clear();
		LevelData.Clear();
		StartEpisode = nullptr;
		AllEpisodes.Clear();
		C_DoCommand("statfile mirskstat.txt");
		gamestate = GS_STARTUP;
		level = FLevelLocals();
	}
	TempDir dir;
};

// A file as the writer makes it reads back into the same records and writes back byte for byte.
TEST_F(Statistics, AFileReadsAndWritesBackUnchanged)
{
	const std::string text =
		"TEST.E1M1 \"Knee-Deep\"\n{\n"
		"\t 1. 02.01.2025 \"  10/  20,   1/   3,  2\" 01:02:03 3\n"
		"\t{\n"
		"\t\tE1M1     \"   5/  10,   1/   2      \" 00:10:05\n"
		"\t\tE1M2     \"   5/  10,   0/   1      \" 00:52:00\n"
		"\t}\n"
		"\t 2. 01.02.2025 \"   0/   0,   0/   0,  1\" 00:00:35 1\n"
		"}\n\n";
	ASSERT_TRUE(ParseStatistics("test", text.c_str(), int(text.size())));
	ASSERT_EQ(EpisodeStatistics.Size(), 1u);
	const FStatistics &ep = EpisodeStatistics[0];
	EXPECT_STREQ(ep.epi_header.GetChars(), "TEST.E1M1");
	EXPECT_STREQ(ep.epi_name.GetChars(), "Knee-Deep");
	ASSERT_EQ(ep.stats.Size(), 2u);
	EXPECT_EQ(ep.stats[0].timeneeded, 130305) << "one hour, two minutes and three seconds";
	EXPECT_EQ(ep.stats[0].skill, 3);
	EXPECT_STREQ(ep.stats[0].name, "02.01.2025");
	ASSERT_EQ(ep.stats[0].levelstats.Size(), 2u);
	EXPECT_STREQ(ep.stats[0].levelstats[1].name, "E1M2");

	const std::string path = dir.Path() + "/stats.txt";
	ASSERT_TRUE(SaveStatistics(path.c_str()));
	EXPECT_EQ(ReadWholeFile(path), text);
	EXPECT_TRUE(ReadWholeFile(path + ".tmp").empty());
}

// Numbers of a hand-edited file too large for their field saturate instead of wrapping, and a
// negative time counts as none.
TEST_F(Statistics, NumbersOutOfRangeSaturate)
{
	struct Case
	{
		const char *time, *skill;
		int timeneeded, skillvalue;
	} cases[] = {
		{ "01:02:03", "3", 130305, 3 },
		{ "99999999:00:00", "3", INT32_MAX, 3 },
		{ "99999999999999999999:00:00", "3", INT32_MAX, 3 },
		{ "00:00:-35", "3", 0, 3 },
		{ "00:00:01", "70000", 35, 32767 },
		{ "00:00:01", "-70000", 35, -32768 },
	};
	for (const Case &c : cases)
	{
		const std::string text = std::string("K \"n\" { 1. 01.01.2025 \"i\" ") + c.time + " " + c.skill + " }\n";
		ASSERT_TRUE(ParseStatistics("test", text.c_str(), int(text.size()))) << text;
		ASSERT_EQ(EpisodeStatistics.Size(), 1u) << text;
		ASSERT_EQ(EpisodeStatistics[0].stats.Size(), 1u) << text;
		EXPECT_EQ(EpisodeStatistics[0].stats[0].timeneeded, c.timeneeded) << text;
		EXPECT_EQ(EpisodeStatistics[0].stats[0].skill, c.skillvalue) << text;
	}
}

// Keys made from file names with blanks, words a damaged file left odd, and names and texts
// with quotes are written so that they read back whole.
TEST_F(Statistics, OddKeysAndQuotesReadBackWhole)
{
	const std::string text =
		"\"MY MOD.E1M1\" \"The \\\"Shores\\\"\"\n{\n"
		"\t 1. \"02 01 2025\" \"say \\\"hi\\\"\" 01:02:03 3\n"
		"}\n";
	ASSERT_TRUE(ParseStatistics("test", text.c_str(), int(text.size())));
	ASSERT_EQ(EpisodeStatistics.Size(), 1u);
	EXPECT_STREQ(EpisodeStatistics[0].epi_header.GetChars(), "MY MOD.E1M1");
	const std::string path = dir.Path() + "/stats.txt";
	std::string first;
	for (int pass = 0; pass < 2; pass++)
	{
		ASSERT_TRUE(SaveStatistics(path.c_str()));
		const std::string written = ReadWholeFile(path);
		if (pass == 0) first = written;
		EXPECT_EQ(written, first) << "the file writes back unchanged";
		ASSERT_TRUE(ParseStatistics("test", written.c_str(), int(written.size()))) << written;
		ASSERT_EQ(EpisodeStatistics.Size(), 1u) << written;
		const FStatistics &ep = EpisodeStatistics[0];
		EXPECT_STREQ(ep.epi_header.GetChars(), "MY MOD.E1M1") << written;
		EXPECT_STREQ(ep.epi_name.GetChars(), "The \"Shores\"") << written;
		ASSERT_EQ(ep.stats.Size(), 1u) << written;
		EXPECT_EQ(std::string(ep.stats[0].info).substr(0, 9), "say \"hi\" ") << written;
		EXPECT_STREQ(ep.stats[0].name, "02 01 2025") << written;
	}
}

// The reader knows no escaped backslash: one that would end a quoted word is written as a slash,
// so the file still reads back.
TEST_F(Statistics, ABackslashEndingAWordIsWrittenAsASlash)
{
	const std::string text = "KEY\\ \"n\"\n{\n}\n";
	ASSERT_TRUE(ParseStatistics("test", text.c_str(), int(text.size())));
	const std::string path = dir.Path() + "/stats.txt";
	ASSERT_TRUE(SaveStatistics(path.c_str()));
	const std::string written = ReadWholeFile(path);
	ASSERT_TRUE(ParseStatistics("test", written.c_str(), int(written.size()))) << written;
	ASSERT_EQ(EpisodeStatistics.Size(), 1u);
	EXPECT_STREQ(EpisodeStatistics[0].epi_header.GetChars(), "KEY/") << written;
	EXPECT_STREQ(EpisodeStatistics[0].epi_name.GetChars(), "n") << written;
}

// The reader takes a CR before a LF for the LF alone, so a name with CRs running into a line end
// (only a damaged file has one) is written without them: the first save reads back to itself.
TEST_F(Statistics, ReturnsRunningIntoALineEndAreLeftOut)
{
	const std::string text = "KEY \"a\r\r\r\nb\rc\"\n{\n}\n";
	ASSERT_TRUE(ParseStatistics("test", text.c_str(), int(text.size())));
	ASSERT_EQ(EpisodeStatistics.Size(), 1u);
	EXPECT_STREQ(EpisodeStatistics[0].epi_name.GetChars(), "a\r\r\nb\rc");
	const std::string path = dir.Path() + "/stats.txt";
	ASSERT_TRUE(SaveStatistics(path.c_str()));
	const std::string written = ReadWholeFile(path);
	EXPECT_EQ(written, "KEY \"a\nb\rc\"\n{\n}\n\n");
	ASSERT_TRUE(ParseStatistics("test", written.c_str(), int(written.size()))) << written;
	ASSERT_EQ(EpisodeStatistics.Size(), 1u);
	EXPECT_STREQ(EpisodeStatistics[0].epi_name.GetChars(), "a\nb\rc");
	ASSERT_TRUE(SaveStatistics(path.c_str()));
	EXPECT_EQ(ReadWholeFile(path), written);
}

// Episodes sort by their key with digit runs as numbers; runs by date; levels by name.
TEST_F(Statistics, EpisodesRunsAndLevelsAreSorted)
{
	const std::string text =
		"B.MAP10 \"ten\" { 1. 05.05.2025 \"x\" 00:00:01 1 }\n"
		"B.MAP9 \"nine\" { 1. 05.05.2025 \"y\" 00:00:01 1 2. 04.05.2025 \"z\" 00:00:02 1 { MAP10 \"a\" 00:00:01 MAP2 \"b\" 00:00:01 } }\n";
	ASSERT_TRUE(ParseStatistics("test", text.c_str(), int(text.size())));
	const std::string path = dir.Path() + "/sorted.txt";
	ASSERT_TRUE(SaveStatistics(path.c_str()));
	std::string out = ReadWholeFile(path);
	EXPECT_LT(out.find("B.MAP9"), out.find("B.MAP10")) << out;
	EXPECT_LT(out.find("04.05.2025"), out.find("05.05.2025 \"y")) << out;
	EXPECT_LT(out.find("\t\tMAP2 "), out.find("\t\tMAP10")) << out;
}

// A file that cannot be read as statistics is kept aside, so the next write cannot lose it; a
// missing file is an empty list.
TEST_F(Statistics, ADamagedFileIsKeptAside)
{
	const std::string path = dir.Path() + "/stat.txt";
	C_DoCommand(("statfile " + path).c_str());
	ReadStatistics();
	EXPECT_EQ(EpisodeStatistics.Size(), 0u);

	const std::string damaged = "TEST.E1M1 \"name\"\n{\n\t1. 01.01.2025 \"info\" notatime 2\n";
	ASSERT_TRUE(WriteWholeFile(path, damaged));
	std::string said = CaptureConsole([] { ReadStatistics(); });
	EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
	EXPECT_EQ(ReadWholeFile(path + ".bad"), damaged);
	EXPECT_TRUE(ReadWholeFile(path).empty());
}

// The game in progress: a revisited level replaces its entry, a level with no living counted
// monster shows full kills, and printstats lists the entries.
TEST_F(Statistics, TheGameInProgressKeepsOneEntryPerLevel)
{
	FEpisode ep;
	ep.map = "MAP01";
	ep.name = "Episode";
	AllEpisodes.Push(ep);
	multiplayer = false;
	deathmatch = 0;
	STAT_StartNewGame("map01");
	EXPECT_EQ(StartEpisode, &AllEpisodes[0]);
	STAT_StartNewGame("MAP05");
	EXPECT_EQ(StartEpisode, nullptr);

	gamestate = GS_LEVEL;
	level.MapName = "MAP01";
	level.total_monsters = 4;
	level.killed_monsters = 1;
	level.total_secrets = 2;
	level.found_secrets = 1;
	level.maptime = 35 * 100;
	std::string said = CaptureConsole([] { C_DoCommand("printstats"); });
	// No monster lives in this empty world, so all count as killed.
	EXPECT_EQ(said, "Level MAP01 - Kills: 4/4 - Secrets: 1/2 - Time: 1:38\n");
	level.maptime = 35 * 200;
	CaptureConsole([] { C_DoCommand("printstats"); });
	ASSERT_EQ(LevelData.Size(), 1u);
	EXPECT_EQ(LevelData[0].leveltime, 35 * 200 * 98 / 100);
	// A name longer than an entry holds is found again by the part the entry keeps.
	level.MapName = "LONGMAPNAME01";
	CaptureConsole([] { C_DoCommand("printstats"); });
	level.MapName = "longmapname01";
	CaptureConsole([] { C_DoCommand("printstats"); });
	ASSERT_EQ(LevelData.Size(), 2u);
	EXPECT_STREQ(LevelData[1].Levelname, "LONGMAPN");
	LevelData.Pop();
	level.flags2 |= LEVEL2_NOSTATISTICS;
	level.MapName = "MAP02";
	CaptureConsole([] { C_DoCommand("printstats"); });
	EXPECT_EQ(LevelData.Size(), 1u);
}

// The end of an episode started at its first map writes one run with its levels to the file,
// when the setting asks for it; finishgame sends the end-of-game command.
TEST_F(Statistics, TheEndOfAnEpisodeWritesARun)
{
	FEpisode ep;
	ep.map = "MAP01";
	ep.name = "First";
	AllEpisodes.Push(ep);
	multiplayer = false;
	deathmatch = 0;
	STAT_StartNewGame("MAP01");
	gamestate = GS_LEVEL;
	level.MapName = "MAP01";
	level.total_monsters = 3;
	// 61 seconds are stored as 98 of every 100 tics: 59 seconds shown.
	level.maptime = 35 * 61;
	const std::string path = dir.Path() + "/run.txt";
	C_DoCommand(("statfile " + path).c_str());

	STAT_ChangeLevel("enDSeQ0001");
	EXPECT_TRUE(ReadWholeFile(path).empty()) << "savestatistics is 0";
	C_DoCommand("savestatistics 1");
	// Going on to a map that does not end the game writes no run.
	STAT_ChangeLevel("MAP02");
	EXPECT_TRUE(ReadWholeFile(path).empty()) << "MAP02 does not end the game";
	STAT_ChangeLevel("enDSeQ0001");
	C_DoCommand("savestatistics 0");
	std::string out = ReadWholeFile(path);
	EXPECT_NE(out.find(".MAP01 \"First\"\n{\n"), std::string::npos) << out;
	EXPECT_NE(out.find("\"   3/   3,   0/  0,  1\" 00:00:59 "), std::string::npos) << out;
	EXPECT_NE(out.find("\t\tMAP01    \"   3/   3,   0/  0    \" 00:00:59\n"), std::string::npos) << out;

	FNetCommandCapture capture;
	C_DoCommand("finishgame");
	std::vector<uint8_t> sent = capture.Take();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0], DEM_ENDGAME);
}

// The savegame chunk brings back the levels and the episode the game began with, found again
// without regard to case; a savegame without the chunk leaves them as they are.
TEST_F(Statistics, TheSavegameChunkBringsTheGameBack)
{
	FEpisode ep;
	ep.map = "E1M1";
	AllEpisodes.Push(ep);
	ep.map = "E2M1";
	AllEpisodes.Push(ep);
	StartEpisode = &AllEpisodes[1];
	OneLevel l;
	l.totalkills = 10;
	l.killcount = 7;
	l.totalsecrets = 3;
	l.secretcount = 2;
	l.leveltime = 4321;
	strcpy(l.Levelname, "E2M1");
	LevelData.Push(l);
	strcpy(l.Levelname, "E2M2");
	l.leveltime = 99;
	LevelData.Push(l);

	FILE *f = tmpfile();
	ASSERT_NE(f, nullptr);
	WriteTinyPNGStart(f);
	STAT_Write(f);
	M_FinishPNG(f);
	FILE *bare = tmpfile();
	ASSERT_NE(bare, nullptr);
	WriteTinyPNGStart(bare);
	M_FinishPNG(bare);

	LevelData.Clear();
	StartEpisode = nullptr;
	AllEpisodes[1].map = "e2m1";
	rewind(f);
	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	STAT_Read(png);
	M_FreePNG(png);
	EXPECT_EQ(StartEpisode, &AllEpisodes[1]);
	ASSERT_EQ(LevelData.Size(), 2u);
	EXPECT_EQ(LevelData[0].totalkills, 10);
	EXPECT_EQ(LevelData[0].killcount, 7);
	EXPECT_EQ(LevelData[0].totalsecrets, 3);
	EXPECT_EQ(LevelData[0].secretcount, 2);
	EXPECT_EQ(LevelData[0].leveltime, 4321);
	EXPECT_STREQ(LevelData[0].Levelname, "E2M1");
	EXPECT_STREQ(LevelData[1].Levelname, "E2M2");
	EXPECT_EQ(LevelData[1].leveltime, 99);

	rewind(bare);
	png = M_VerifyPNG(bare);
	ASSERT_NE(png, nullptr);
	STAT_Read(png);
	M_FreePNG(png);
	EXPECT_EQ(StartEpisode, &AllEpisodes[1]);
	EXPECT_EQ(LevelData.Size(), 2u);
	fclose(f);
	fclose(bare);
}
