// Demo files: a recorded run played back gives the same world at every tic; the file's layout
// (chunks, padding, compression, a buffer that grows); and every way a damaged or hostile demo is
// refused with a message.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string.h>
#include <stdint.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "c_cvars.h"
#include "d_main.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "a_weaponslots.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_level.h"
#include "i_timer.h"
#include "m_cheat.h"
#include "m_random.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/tempfile.h"

using namespace testsupport;

EXTERN_CVAR(Bool, demo_compress);

namespace
{

// A demo image made by hand: chunks in the order given, then a body.
struct DemoImage
{
	std::string chunks;

	static std::string Long(uint32_t v)
	{
		return std::string{ char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
	}
	static std::string Word(int v)
	{
		return std::string{ char(v >> 8), char(v) };
	}
	DemoImage &Chunk(const char *id, const std::string &data)
	{
		chunks += std::string(id, 4) + Long(uint32_t(data.size())) + data;
		if (data.size() & 1)
		{
			chunks += '\0';
		}
		return *this;
	}
	// A header with this map name (and its NUL), seed 7 and the console player.
	DemoImage &Header(const std::string &map, int console = 0, int version = 541, int minversion = 515)
	{
		return Chunk("QRHD", Word(version) + Word(minversion) + map + std::string(1, '\0') + Long(7) +
			std::string(1, char(console)));
	}
	DemoImage &Player(int num)
	{
		return Chunk("UINF", std::string(1, char(num)) + "\\name\\Tester" + std::string(1, '\0'));
	}
	std::string Build(const char *type = "QREM") const
	{
		std::string rest = std::string(type, 4) + chunks;
		return "FORM" + Long(uint32_t(rest.size())) + rest;
	}
	// The usual good demo: header (empty map: it plays on the loaded level), player 0, a body.
	static DemoImage Good(const std::string &body = std::string{ char(DEM_CMDSAME), char(DEM_DEMOEND) })
	{
		DemoImage d;
		d.Header("").Player(0).Chunk("COMP", Long(0)).Chunk("BODY", body);
		return d;
	}
};

// The state of the world that a demo must repeat: every body's place and motion, and the
// players' health and cheat flags.
uint64_t WorldHash()
{
	uint64_t h = 1469598103934665603ull;
	auto mix = [&h](int64_t v) { h = (h ^ uint64_t(v)) * 1099511628211ull; };
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i] || players[i].mo == nullptr)
		{
			continue;
		}
		AActor *mo = players[i].mo;
		mix(mo->x); mix(mo->y); mix(mo->z); mix(int64_t(mo->angle));
		mix(mo->velx); mix(mo->vely); mix(mo->velz);
		mix(players[i].health); mix(players[i].cheatFlags);
	}
	return h;
}

class DemoTest : public testing::Test
{
protected:
	void SetUp() override
	{
		FBaseCVar::m_UseCallback = true;
		ResetGame();
		room = std::make_unique<PlayerRoom>(ResourcesPath());
		ASSERT_TRUE(room->ok) << room->error;
	}
	void TearDown() override
	{
		room.reset();
		demoplayback = demorecording = singledemo = false;
		netgame = multiplayer = false;
		gamestate = GS_STARTUP;
		gameaction = ga_nothing;
		ticdup = 0;
		maketic = gametic = 0;
		playeringame[0] = false;
		demo_compress = true;
		FBaseCVar::m_UseCallback = false;
		// The weapon table names classes of this test's definitions, which go with the room: the
		// next test starts without one, as the program does.
		Weapons_ntoh.Clear();
	}
	void ResetGame()
	{
		gamestate = GS_LEVEL;
		gameaction = ga_nothing;
		consoleplayer = 0;
		ticdup = 1;
		maketic = gametic = 0;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = i == 0;
			for (int j = 0; j < BACKUPTICS; ++j)
			{
				netcmds[i][j] = ticcmd_t{};
				NetSpecs[i][j].SetData(nullptr, 0);
			}
		}
	}
	// A new room, as at the start of the map, with the random streams from the same seed.
	void FreshRoom()
	{
		room.reset();
		ResetGame();
		room = std::make_unique<PlayerRoom>(ResourcesPath());
		ASSERT_TRUE(room->ok) << room->error;
		rngseed = 1234;
		FRandom::StaticClearRandom();
	}

	std::unique_ptr<PlayerRoom> room;
};

// The scripted input of tic t: walk, turn, strafe and stop, and switch no-clipping on at tic 20
// through a net command.
ticcmd_t ScriptedCommand(int t)
{
	ticcmd_t cmd{};
	if (t < 30) cmd.ucmd.forwardmove = 25 * 256;
	if (t >= 10 && t < 25) cmd.ucmd.yaw = 0x180;
	if (t >= 30 && t < 45) cmd.ucmd.sidemove = 24 * 256;
	if (t == 50) cmd.ucmd.buttons = BT_JUMP;
	return cmd;
}

}

// A run recorded through the game ticker and played back through it again, from the same start,
// gives the same world at every tic, the net command (the cheat) included.
TEST_F(DemoTest, PlaybackRepeatsTheRecordedRunTicForTic)
{
	const int tics = 70;
	TempDir dir;
	std::string file = dir.Join("run.lmp");
	FreshRoom();

	G_RecordDemo(file.c_str());
	G_BeginRecording("");
	std::vector<uint64_t> recorded;
	std::string printed = CaptureConsole([&] {
		for (int t = 0; t < tics; ++t)
		{
			int buf = gametic % BACKUPTICS;
			netcmds[0][buf] = ScriptedCommand(t);
			if (t == 20)
			{
				const uint8_t cheat[] = { DEM_CHEAT, CHEAT_NOCLIP };
				NetSpecs[0][buf].SetData(cheat, 2);
			}
			G_Ticker();
			gametic++;
			recorded.push_back(WorldHash());
		}
		stoprecording = true;
		G_Ticker();
	});
	ASSERT_FALSE(demorecording) << printed;
	EXPECT_NE(printed.find("Demo " + file + " recorded"), std::string::npos) << printed;
	EXPECT_NE(recorded.front(), recorded.back());

	FreshRoom();
	singledemo = true;
	defdemoname = file.c_str();
	gameaction = ga_playdemo;
	std::vector<uint64_t> played;
	printed = CaptureConsole([&] {
		for (int t = 0; t < tics; ++t)
		{
			G_Ticker();
			gametic++;
			played.push_back(WorldHash());
			EXPECT_TRUE(demoplayback) << "tic " << t;
		}
		G_Ticker();
	});
	EXPECT_EQ(played, recorded);
	EXPECT_TRUE(players[0].cheatFlags & CF_NOCLIP);
	EXPECT_FALSE(demoplayback);
	EXPECT_NE(printed.find("Playing demo " + file), std::string::npos) << printed;
	EXPECT_NE(printed.find("Demo ended."), std::string::npos) << printed;
	EXPECT_EQ(gameaction, ga_fullconsole);
}

// A demo's header carries every player's user information in the full text form, and playback
// gives it back: names with the separator and the escape character, gender and colour. An
// unterminated text in a damaged chunk is read no further than the chunk.
TEST_F(DemoTest, TheHeaderCarriesEveryUserSetting)
{
	TempDir dir;
	std::string file = dir.Join("names.lmp");
	FreshRoom();
	playeringame[1] = true;
	players[0].userinfo.Name = "Back\\slash 100%";
	players[0].userinfo.Gender = 1;
	players[0].userinfo.ColorChanged(0x123456);
	players[1].userinfo.Name = "Second";
	players[1].userinfo.Gender = 2;
	const std::string expected[2] = { D_UserInfoString(0, false).GetChars(), D_UserInfoString(1, false).GetChars() };
	EXPECT_NE(expected[0].find("\\Name\\Back%/slash 100%%"), std::string::npos) << expected[0];
	EXPECT_NE(expected[0].find("\\Gender\\female"), std::string::npos) << expected[0];

	G_RecordDemo(file.c_str());
	G_BeginRecording("");
	CaptureConsole([] {
		netcmds[0][0] = ticcmd_t{};
		G_Ticker();
		gametic++;
		stoprecording = true;
		G_Ticker();
	});
	std::string data = ReadWholeFile(file);
	std::vector<std::string> texts;
	for (size_t pos = 12; pos + 8 <= data.size();)
	{
		uint32_t len = (uint8_t(data[pos + 4]) << 24) | (uint8_t(data[pos + 5]) << 16) | (uint8_t(data[pos + 6]) << 8) |
			uint8_t(data[pos + 7]);
		if (data.compare(pos, 4, "UINF") == 0)
		{
			texts.push_back(data.substr(pos + 8, len));
		}
		pos += 8 + len + (len & 1);
	}
	ASSERT_EQ(texts.size(), 2u);
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(texts[i], std::string(1, char(i)) + expected[i] + std::string(1, '\0')) << i;
	}

	FreshRoom();
	playeringame[1] = false;
	singledemo = true;
	defdemoname = file.c_str();
	gameaction = ga_playdemo;
	CaptureConsole([] { G_Ticker(); });
	EXPECT_TRUE(playeringame[1]);
	EXPECT_STREQ(players[0].userinfo.GetName(), "Back\\slash 100%");
	EXPECT_EQ(players[0].userinfo.GetGender(), 1);
	EXPECT_EQ(players[0].userinfo.GetColor(), 0x123456u);
	EXPECT_STREQ(players[1].userinfo.GetName(), "Second");
	EXPECT_EQ(players[1].userinfo.GetGender(), 2);
	CaptureConsole([] { G_CheckDemoStatus(); });
	playeringame[1] = false;
	// Once the demo ends, the local player's own settings are his again.
	FBaseCVar *name = FindCVar("name", nullptr);
	ASSERT_NE(name, nullptr);
	EXPECT_STREQ(players[0].userinfo.GetName(), name->GetGenericRep(CVT_String).String);
	EXPECT_STRNE(players[0].userinfo.GetName(), "Back\\slash 100%");

	// A text that runs to the chunk's end without its NUL, followed by more chunks.
	FreshRoom();
	DemoImage cut;
	cut.Header("").Chunk("UINF", std::string(1, '\0') + "\\name\\Cut").Chunk("COMP", DemoImage::Long(0))
		.Chunk("BODY", std::string{ char(DEM_CMDSAME), char(DEM_DEMOEND) });
	std::string cutfile = dir.AddFile("cut.lmp", cut.Build());
	singledemo = true;
	defdemoname = cutfile.c_str();
	gameaction = ga_playdemo;
	std::string printed = CaptureConsole([] { G_Ticker(); });
	EXPECT_TRUE(demoplayback) << printed;
	EXPECT_STREQ(players[0].userinfo.GetName(), "Cut");
	CaptureConsole([] { G_CheckDemoStatus(); });
}

// The file: a FORM of the header chunks and a body whose odd length gets a pad byte that the
// FORM length counts; with compression on, a body that shrinks is stored compressed with its size
// in "COMP", and one that does not stays as it is with "COMP" 0.
TEST_F(DemoTest, TheFileHoldsItsChunksPaddedAndTheBodyCompressedOnlyWhenSmaller)
{
	struct Case
	{
		bool compress;
		int tics;
		int step;				// the command changes every this many tics
		bool packed;			// the body must be stored compressed
		bool odd;				// the body's length is odd
	};
	const Case cases[] = { { false, 5, 1, false, false }, { false, 3, 2, false, true }, { true, 3, 1, false, false },
		{ true, 400, 1, true, false } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "compress " << c.compress << ", " << c.tics << " tics by " << c.step);
		TempDir dir;
		std::string file = dir.Join("layout.lmp");
		demo_compress = c.compress;
		G_RecordDemo(file.c_str());
		G_BeginRecording("MAP01");
		ticcmd_t cmd{};
		players[0].cmd = cmd;
		for (int t = 0; t < c.tics; ++t)
		{
			cmd.ucmd.forwardmove = int16_t((t / c.step) & 1 ? 0x1900 : 0);
			G_WriteDemoTiccmd(&cmd, 0, 0);
			players[0].cmd = cmd;
		}
		CaptureConsole([] { G_CheckDemoStatus(); });
		std::string data = ReadWholeFile(file);
		ASSERT_GE(data.size(), 12u);
		EXPECT_EQ(data.substr(0, 4), "FORM");
		EXPECT_EQ(data.substr(8, 4), "QREM");
		uint32_t formlen = (uint8_t(data[4]) << 24) | (uint8_t(data[5]) << 16) | (uint8_t(data[6]) << 8) | uint8_t(data[7]);
		EXPECT_EQ(formlen, data.size() - 8);
		// Walk the chunks: each length keeps inside the file, odd ones padded.
		size_t pos = 12;
		uint32_t comp = 0xFFFFFFFF, bodylen = 0;
		std::vector<std::string> ids;
		while (pos + 8 <= data.size())
		{
			std::string id = data.substr(pos, 4);
			uint32_t len = (uint8_t(data[pos + 4]) << 24) | (uint8_t(data[pos + 5]) << 16) | (uint8_t(data[pos + 6]) << 8) |
				uint8_t(data[pos + 7]);
			ids.push_back(id);
			if (id == "COMP")
			{
				comp = (uint8_t(data[pos + 8]) << 24) | (uint8_t(data[pos + 9]) << 16) | (uint8_t(data[pos + 10]) << 8) |
					uint8_t(data[pos + 11]);
			}
			if (id == "BODY")
			{
				bodylen = len;
			}
			pos += 8 + len + (len & 1);
		}
		EXPECT_EQ(pos, data.size());
		EXPECT_EQ(ids, (std::vector<std::string>{ "QRHD", "UINF", "VARS", "WEAP", "COMP", "BODY" }));
		if (!c.packed)
		{
			EXPECT_EQ((bodylen & 1) != 0, c.odd) << "body of " << bodylen << " bytes";
		}
		if (c.packed)
		{
			EXPECT_GT(comp, bodylen);
		}
		else
		{
			EXPECT_EQ(comp, 0u);
		}
	}
}

// A recording far longer than the first buffer grows it without losing any chunk position: the
// whole demo reads back command for command.
TEST_F(DemoTest, ALongRecordingGrowsItsBufferAndReadsBackWhole)
{
	TempDir dir;
	std::string file = dir.Join("long.lmp");
	demo_compress = false;
	G_RecordDemo(file.c_str());
	G_BeginRecording("");
	const int tics = 40000;		// some 7 bytes a tic: more than twice the first buffer
	ticcmd_t cmd{};
	for (int t = 0; t < tics; ++t)
	{
		cmd.ucmd.forwardmove = int16_t(t * 7);
		cmd.ucmd.yaw = int16_t(t * 13);
		cmd.ucmd.buttons = uint32_t(t);
		G_WriteDemoTiccmd(&cmd, 0, 0);
		players[0].cmd = cmd;
	}
	CaptureConsole([] { G_CheckDemoStatus(); });
	std::string data = ReadWholeFile(file);
	ASSERT_GT(data.size(), 0x30000u);

	FString map;
	ASSERT_FALSE(G_ProcessIFFDemo(map, (const uint8_t *)data.data(), data.size()));
	ticcmd_t read{};
	int t = 0;
	for (; t < tics && demoplayback; ++t)
	{
		G_ReadDemoTiccmd(&read, 0);
		if (read.ucmd.forwardmove != int16_t(t * 7) || read.ucmd.yaw != int16_t(t * 13) || read.ucmd.buttons != uint32_t(t))
		{
			break;
		}
	}
	EXPECT_EQ(t, tics);
	singledemo = true;
	CaptureConsole([&] { G_ReadDemoTiccmd(&read, 0); });
	EXPECT_FALSE(demoplayback);
}

// A recording asked for whose header was never written (its map has not started yet) and that is
// stopped then leaves no file, and says it was not saved.
TEST_F(DemoTest, ARecordingStoppedBeforeItsMapStartedWritesNoFile)
{
	TempDir dir;
	std::string file = dir.Join("early.lmp");
	G_RecordDemo(file.c_str());
	std::string printed = CaptureConsole([] { G_CheckDemoStatus(); });
	EXPECT_FALSE(demorecording);
	EXPECT_NE(printed.find("Demo " + file + " could not be saved"), std::string::npos) << printed;
	EXPECT_FALSE(std::filesystem::exists(file));
	EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

// A demo in which every player leaves ends there: commands are read for the players in the game
// only, so nothing would ever read on to the stop byte.
TEST_F(DemoTest, ADemoEndsWhenItsLastPlayerLeaves)
{
	TempDir dir;
	std::string body = std::string{ char(DEM_CMDSAME), char(DEM_PLAYERLEFT), 0, char(DEM_CMDSAME) } +
		std::string(20, char(DEM_CMDSAME)) + char(DEM_DEMOEND);
	std::string file = dir.AddFile("leave.lmp", DemoImage::Good(body).Build());
	singledemo = true;
	defdemoname = file.c_str();
	gameaction = ga_playdemo;
	std::string printed = CaptureConsole([] {
		for (int t = 0; t < 5; ++t)
		{
			G_Ticker();
			gametic++;
		}
	});
	EXPECT_FALSE(demoplayback) << printed;
	EXPECT_NE(printed.find("Demo ended."), std::string::npos) << printed;
}

// Every damaged or hostile demo is refused with its message; nothing of it is used.
TEST_F(DemoTest, BadDemosAreRefusedWithAMessage)
{
	struct Case
	{
		const char *title;
		std::string image;
		const char *message;
	};
	std::string good = DemoImage::Good().Build();
	std::string longform = good;
	longform[7] = char(longform[7] + 40);		// the FORM claims more than the file holds
	std::string hugeform = good;
	hugeform[4] = char(0xFF);
	DemoImage overlong;
	overlong.Header("").Player(0);
	std::string chunkpast = overlong.Build() + "BODY" + DemoImage::Long(1000) + "xx";
	{
		// The FORM length must cover the chunk header, not the data it claims.
		uint32_t len = uint32_t(chunkpast.size() - 8);
		chunkpast.replace(4, 4, DemoImage::Long(len));
	}
	DemoImage unterminated;
	unterminated.Chunk("QRHD", DemoImage::Word(541) + DemoImage::Word(515) + "MAP01");
	unterminated.Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage diskname;
	diskname.Header("file:/etc/passwd").Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage pathname;
	pathname.Header("../MAP01").Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage player8;
	player8.Header("").Player(8).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage console9;
	console9.Header("", 9).Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage consoleabsent;
	consoleabsent.Header("", 3).Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage newer;
	newer.Header("", 0, 541, 542).Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage noheader;
	noheader.Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage noplayers;
	noplayers.Header("").Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage nobody;
	nobody.Header("").Player(0);
	DemoImage hugebody;
	hugebody.Header("").Player(0).Chunk("COMP", DemoImage::Long(0x7FFFFFFF)).Chunk("BODY", "xyz");
	DemoImage badzlib;
	badzlib.Header("").Player(0).Chunk("COMP", DemoImage::Long(100)).Chunk("BODY", "not zlib data");
	DemoImage cutheader;
	cutheader.Chunk("QRHD", DemoImage::Word(541) + DemoImage::Word(515) + std::string("MAP01\0\0\0", 8)).Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage badweapons;
	badweapons.Header("").Player(0).Chunk("WEAP", DemoImage::Word(3) + "Fist").Chunk("BODY", std::string(1, char(DEM_DEMOEND)));

	const Case cases[] = {
		{ "FORM length beyond the file", longform, "Demo is mangled!" },
		{ "FORM length near 4 GB", hugeform, "Demo is mangled!" },
		{ "another form type", DemoImage::Good().Build("XXXX"), "Not a Tarvel demo file!" },
		{ "chunk beyond the form", chunkpast, "Demo is mangled!" },
		{ "map name without its end", unterminated.Build(), "map name is not terminated" },
		{ "map name of a file on disk", diskname.Build(), "Demo names no map of the game data" },
		{ "map name with a path", pathname.Build(), "Demo names no map of the game data" },
		{ "player number 8", player8.Build(), "Demo names player 9, who has no slot" },
		{ "console player 9", console9.Build(), "console player 9 is not one of the 8 player slots" },
		{ "console player not in the game", consoleabsent.Build(), "console player 4 is not in the game" },
		{ "newer minimum version", newer.Build(), "Demo requires a newer version of Tarvel!" },
		{ "no header", noheader.Build(), "Demo has no header!" },
		{ "no players", noplayers.Build(), "Demo has no players!" },
		{ "no body", nobody.Build(), "Demo has no BODY chunk!" },
		{ "body size too large", hugebody.Build(), "Demo's body is too large" },
		{ "body not zlib", badzlib.Build(), "Could not decompress demo!" },
		{ "header cut short", cutheader.Build(), "Demo's header is cut short" },
		{ "weapon names cut short", badweapons.Build(), "Demo's weapon table is damaged" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.title);
		FString map;
		bool refused = false;
		std::string printed = CaptureConsole([&] {
			refused = G_ProcessIFFDemo(map, (const uint8_t *)c.image.data(), c.image.size());
		});
		EXPECT_TRUE(refused);
		EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
		demoplayback = false;
		netgame = multiplayer = false;
		consoleplayer = 0;
	}

	// The good one passes, and an older version is only noted.
	FString map;
	EXPECT_FALSE(G_ProcessIFFDemo(map, (const uint8_t *)good.data(), good.size()));
	DemoImage older;
	older.Header("", 0, 539).Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	std::string olderimage = older.Build();
	bool refused = true;
	std::string printed = CaptureConsole([&] {
		refused = G_ProcessIFFDemo(map, (const uint8_t *)olderimage.data(), olderimage.size());
	});
	EXPECT_FALSE(refused);
	EXPECT_NE(printed.find("Demo requires an older version of Tarvel!"), std::string::npos);
	demoplayback = false;
}

// A refused demo leaves the game as it was: the players in it, the console player and the
// players' names and colours, which the demo's players had already replaced; a file that is no
// demo at all is refused before anything is read.
TEST_F(DemoTest, ARefusedDemoLeavesTheGameAsItWas)
{
	playeringame[2] = true;
	consoleplayer = 2;
	players[0].userinfo.Name = "First";
	players[2].userinfo.Name = "Local";
	players[2].userinfo.ColorChanged(0x123456);
	DemoImage noplayers;
	noplayers.Header("").Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage nomap;
	nomap.Header("MAP99").Player(0).Chunk("BODY", std::string(1, char(DEM_DEMOEND)));
	DemoImage nobody;
	nobody.Header("", 2).Player(0).Chunk("UINF", std::string(1, char(2)) + "\\name\\Visitor\\color\\00 00 ff" +
		std::string(1, '\0'));
	TempDir dir;
	std::string bad = dir.AddFile("bad.lmp", noplayers.Build());
	std::string text = dir.AddFile("text.lmp", "just some text");
	std::string missing = dir.AddFile("missing.lmp", nomap.Build());
	std::string headonly = dir.AddFile("headonly.lmp", nobody.Build());
	struct Case
	{
		std::string file;
		const char *message;
	};
	const Case cases[] = { { bad, "Demo has no players!" }, { text, "Cannot play non-Tarvel demos." },
		{ missing, "Demo's map MAP99 is not in the game data" }, { headonly, "Demo has no BODY chunk!" } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.file);
		defdemoname = c.file.c_str();
		singledemo = false;
		gameaction = ga_playdemo;
		std::string printed = CaptureConsole([] { G_Ticker(); });
		EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
		EXPECT_FALSE(demoplayback);
		EXPECT_TRUE(playeringame[0]);
		EXPECT_TRUE(playeringame[2]);
		EXPECT_EQ(consoleplayer, 2);
		EXPECT_STREQ(players[0].userinfo.GetName(), "First");
		EXPECT_STREQ(players[2].userinfo.GetName(), "Local");
		EXPECT_EQ(players[2].userinfo.GetColor(), 0x123456u);
	}
	// Asked for alone, a file that is no demo is an error the main loop reports.
	defdemoname = text.c_str();
	singledemo = true;
	gameaction = ga_playdemo;
	bool thrown = false;
	CaptureConsole([&] {
		try
		{
			G_Ticker();
		}
		catch (const CRecoverableError &error)
		{
			thrown = strstr(error.GetMessage(), "Cannot play non-Tarvel demos.") != nullptr;
		}
	});
	EXPECT_TRUE(thrown);

	// A demo that starts from a savegame needs the level that savegame loads: with no level
	// there, it is an error.
	gamestate = GS_FULLCONSOLE;
	defdemoname = dir.AddFile("saved.lmp", DemoImage::Good().Build()).c_str();
	singledemo = false;
	gameaction = ga_playdemo;
	thrown = false;
	CaptureConsole([&] {
		try
		{
			G_Ticker();
		}
		catch (const CRecoverableError &error)
		{
			thrown = strcmp(error.GetMessage(), "Cannot play demo without its savegame\n") == 0;
		}
	});
	EXPECT_TRUE(thrown);
	EXPECT_FALSE(demoplayback);
	EXPECT_EQ(consoleplayer, 2);
	consoleplayer = 0;
	playeringame[2] = false;
}

// A demo's rules hold while it plays and the user's come back when it ends, even when a file that
// is no demo was asked for in between: the refused file leaves the playback and its backup alone.
TEST_F(DemoTest, ARefusedFileDuringPlaybackKeepsTheUsersRules)
{
	FIntCVar rule("test_demorule", 1, CVF_DEMOSAVE);
	DemoImage demo;
	demo.Header("").Player(0).Chunk("VARS", std::string("\\test_demorule\\5") + '\0').Chunk("COMP", DemoImage::Long(0))
		.Chunk("BODY", std::string{ char(DEM_CMDSAME), char(DEM_CMDSAME), char(DEM_DEMOEND) });
	TempDir dir;
	std::string good = dir.AddFile("rules.lmp", demo.Build());
	std::string text = dir.AddFile("text.lmp", "just some text");

	singledemo = false;
	defdemoname = good.c_str();
	gameaction = ga_playdemo;
	CaptureConsole([] { G_Ticker(); });
	ASSERT_TRUE(demoplayback);
	EXPECT_EQ(*rule, 5);

	defdemoname = text.c_str();
	gameaction = ga_playdemo;
	std::string printed = CaptureConsole([] { G_Ticker(); });
	EXPECT_NE(printed.find("Cannot play non-Tarvel demos."), std::string::npos) << printed;
	EXPECT_TRUE(demoplayback);
	EXPECT_EQ(*rule, 5);

	CaptureConsole([] { G_CheckDemoStatus(); });
	EXPECT_FALSE(demoplayback);
	EXPECT_EQ(*rule, 1);
}

// A body whose commands are cut short or unknown ends playback where the damage starts; the stop
// byte ends it at once, whatever follows.
TEST_F(DemoTest, ADamagedBodyEndsPlaybackWithoutReadingPastIt)
{
	struct Case
	{
		const char *title;
		std::string body;
		int commands;		// user commands read before the end
	};
	std::string delta = std::string{ char(DEM_CMDDELTA), char(UCMDF_YAW), 0x01, 0x00 };
	const Case cases[] = {
		{ "stop byte in the middle", delta + char(DEM_DEMOEND) + delta + delta, 1 },
		{ "delta cut short", delta + std::string{ char(DEM_CMDDELTA), char(UCMDF_YAW) }, 1 },
		{ "unknown command", delta + char(200) + delta, 1 },
		{ "net command cut short", delta + std::string{ char(DEM_GIVE), 'a' }, 1 },
		{ "body ends without a stop byte", delta + delta, 2 },
		{ "player left with no number", delta + char(DEM_PLAYERLEFT), 1 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.title);
		std::string image = DemoImage::Good(c.body).Build();
		FString map;
		ASSERT_FALSE(G_ProcessIFFDemo(map, (const uint8_t *)image.data(), image.size()));
		singledemo = true;
		int read = 0;
		CaptureConsole([&] {
			for (int i = 0; i < 10 && demoplayback; ++i)
			{
				ticcmd_t cmd{};
				G_ReadDemoTiccmd(&cmd, 0);
				if (demoplayback)
				{
					read++;
				}
			}
		});
		EXPECT_FALSE(demoplayback);
		EXPECT_EQ(read, c.commands);
		playeringame[0] = true;
	}
}

// Map names from outside may name a map of the data only.
TEST(DemoMapNames, OnlyPlainMapNamesAreSafe)
{
	struct Case
	{
		const char *name;
		bool safe;
	};
	const Case cases[] = {
		{ "MAP01", true }, { "e1m1", true }, { "", false }, { "file:/tmp/x.wad", false }, { "FILE:x", false },
		{ "../maps/x", false }, { "maps\\x", false }, { "a\nb", false },
		{ "A123456789012345678901234567890123456789012345678901234567890123", false },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(G_DemoMapNameIsSafe(c.name), c.safe) << c.name;
	}
}

// A timed demo ends the program with its measurement, and with status 0: the result the user
// asked for is no failure.
TEST_F(DemoTest, ATimedDemoEndsTheProgramNormally)
{
	TempDir dir;
	std::string file = dir.AddFile("timed.lmp", DemoImage::Good().Build());
	EXPECT_EXIT(
		{
			I_GetTime = [](bool) { return 100; };
			CaptureConsole([&] {
				G_TimeDemo(file.c_str());
				G_Ticker();
				for (int i = 0; i < 5; ++i)
				{
					G_Ticker();
					gametic++;
				}
			});
			exit(3);
		},
		testing::ExitedWithCode(0), "");
}
