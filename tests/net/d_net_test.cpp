// The tic exchange: net-command buffers, received tic stores, packets and their checks, the
// making of tics and the tic driver, in single play through the loop-back and with a second node
// played by the test.

#include <gtest/gtest.h>
#include <deque>
#include <memory>
#include <limits.h>
#include <stdint.h>
#include <string>
#include <string.h>
#include <vector>

#include "c_bind.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "v_video.h"
#include "d_player.h"
#include "b_bot.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "i_net.h"
#include "i_timer.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "r_main.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "engineerrors.h"
#include "m_argv.h"
#include "version.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/soundlevel.h"
#include "gi.h"
#include "support/startedconsole.h"
#include "support/moverlevel.h"
#include "support/acsassembler.h"
#include "support/tempfile.h"
#include "support/messagebar.h"
#include "support/serversetting.h"
#include "actor.h"
#include "a_pickups.h"
#include "a_weaponslots.h"
#include "p_acs.h"
#include "g_level.h"
#include "info.h"
#include "b_bot.h"
#include "gamedef.h"
#include <algorithm>
#include <initializer_list>

using testsupport::CaptureConsole;

namespace
{

typedef std::vector<uint8_t> Bytes;

// The clock of the tests: it moves only when a test moves it, and never goes back, because the
// exchange remembers the last tic it saw across tests.
int Clock = 1000;
int TestGetTime(bool) { return Clock; }
int TestWaitForTic(int prev)
{
	if (Clock <= prev)
	{
		Clock = prev + 1;
	}
	return Clock;
}

// The second node, played by the test: what this program sends to node 1, and what node 1 sends.
std::deque<Bytes> ToPeer, FromPeer;
void PeerSend(int node, const uint8_t *data, int len)
{
	if (node == 1)
	{
		ToPeer.push_back(Bytes(data, data + len));
	}
}
int PeerGet(uint8_t *data, int *len)
{
	if (FromPeer.empty())
	{
		return -1;
	}
	Bytes packet = FromPeer.front();
	FromPeer.pop_front();
	if (!packet.empty())
	{
		memcpy(data, packet.data(), packet.size());
	}
	*len = int(packet.size());
	return 1;
}
const FNetTransport PeerTransport = { PeerSend, PeerGet };

// Records every player's command each game tic, as the play simulation would see it.
std::vector<usercmd_t> Seen[MAXPLAYERS];
class DCommandRecorder : public DThinker
{
	DECLARE_CLASS(DCommandRecorder, DThinker)
public:
	void Tick() override
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				Seen[i].push_back(players[i].cmd.ucmd);
			}
		}
	}
};

}

IMPLEMENT_CLASS(DCommandRecorder)

namespace
{

class NetTest : public testing::Test
{
protected:
	void SetUp() override
	{
		savedGetTime = I_GetTime;
		savedWaitForTic = I_WaitForTic;
		I_GetTime = TestGetTime;
		I_WaitForTic = TestWaitForTic;
		savedArgs = Args;
		Args = new DArgs;
		PClass::StaticInit();
		DThinker::DestroyAllThinkers();

		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
			Seen[i].clear();
		}
		netgame = multiplayer = demoplayback = false;
		gamestate = GS_FULLCONSOLE;
		gameaction = ga_nothing;
		paused = 0;
		// A paused ticker of an earlier test leaves the view interpolation off, which makes the
		// tic runner wait for time that never passes here.
		r_NoInterpolate = false;
		NetMode = NET_PeerToPeer;
		Net_Arbitrator = 0;
		ToPeer.clear();
		FromPeer.clear();
		I_SetNetTransport(nullptr);
		specials.Reset();
		Net_ClearBuffers();
		Clock++;
		CaptureConsole([] { D_CheckNetGame(); });
		// The game tics these tests run move every player in the game, which needs a body.
		room = std::make_unique<testsupport::PlayerRoom>(testsupport::ResourcesPath());
		ASSERT_TRUE(room->ok) << room->error;
	}
	void TearDown() override
	{
		room.reset();
		DThinker::DestroyAllThinkers();
		I_SetNetTransport(nullptr);
		netgame = multiplayer = false;
		gamestate = GS_STARTUP;
		paused = 0;
		specials.Reset();
		Net_ClearBuffers();
		ticdup = 0;
		I_GetTime = savedGetTime;
		I_WaitForTic = savedWaitForTic;
		Args->Destroy();
		Args = savedArgs;
		for (const FActionMap &action : ActionMaps)
		{
			memset(action.Button, 0, sizeof(*action.Button));
		}
	}

	// Plays node 1 as player 1 in a peer-to-peer game with this program.
	void AddPeer()
	{
		tolmcom.nodecount = tolmcom.playercount = 2;
		nodeingame[1] = playeringame[1] = true;
		playerfornode[1] = nodeforplayer[1] = 1;
		netgame = multiplayer = true;
		I_SetNetTransport(&PeerTransport);
	}

	// One frame of the main loop after tics of time passed.
	void Frame(int tics = 1)
	{
		Clock += tics;
		TryRunTics();
	}

	// Hands the packet to this program as coming from node 1 and applies it.
	void Deliver(const Bytes &packet)
	{
		FromPeer.push_back(packet);
		GetPackets();
	}

	int (*savedGetTime)(bool);
	int (*savedWaitForTic)(int);
	DArgs *savedArgs;
	std::unique_ptr<testsupport::PlayerRoom> room;
};

// A play packet from node 1 carrying its player's commands for tic groups first, first + 1, ...
Bytes PeerPacket(int first, const std::vector<usercmd_t> &cmds, const usercmd_t *basis, int delay = 0)
{
	uint8_t buffer[1024];
	FByteWriter out(buffer, sizeof(buffer));
	int count = int(cmds.size());
	WriteByte(uint8_t(count < 3 ? count : 3), out);
	WriteByte(uint8_t(first), out);
	if (count >= 3)
	{
		WriteByte(uint8_t(count - 3), out);
	}
	WriteByte(uint8_t(delay), out);
	for (const usercmd_t &cmd : cmds)
	{
		WriteWord(0, out);
		WriteUserCmdMessage(&cmd, basis, out);
		basis = &cmd;
	}
	return Bytes(buffer, buffer + out.Written());
}

usercmd_t Yaw(int16_t yaw)
{
	usercmd_t cmd = {};
	cmd.yaw = yaw;
	return cmd;
}

// A text argument of a net command, with its terminator.
Bytes Text(const char *text)
{
	Bytes bytes(text, text + strlen(text));
	bytes.push_back(0);
	return bytes;
}

// The bytes of the parts, one after another.
Bytes Join(std::initializer_list<Bytes> parts)
{
	Bytes all;
	for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
	return all;
}

}

// ---------------------------------------------------------------------------------------------
// Net-command buffers

TEST_F(NetTest, NetCommandsGoIntoTheBufferOfTheirTicGroup)
{
	specials.Reset();
	Net_WriteByte(DEM_TOGGLEPAUSE);		// no group open: dropped without a word
	maketic = 0;
	Net_NewMakeTic();
	Net_WriteByte(DEM_CHEAT);
	Net_WriteByte(3);
	Net_NewMakeTic();					// the same group: nothing changes
	Net_WriteWord(-2);
	Net_WriteLong(0x01020304);
	Net_WriteFloat(1.0f);
	Net_WriteString("ab");
	const uint8_t raw[] = { 9, 8 };
	Net_WriteBytes(raw, 2);
	maketic = 1;
	Net_NewMakeTic();
	EXPECT_EQ(Bytes(specials.GroupData(0), specials.GroupData(0) + specials.GroupLength(0)),
		(Bytes{ DEM_CHEAT, 3, 0xFF, 0xFE, 1, 2, 3, 4, 0x3F, 0x80, 0, 0, 'a', 'b', 0, 9, 8 }));
}

TEST_F(NetTest, LongCommandsGrowEveryBuffer)
{
	EXPECT_EQ(specials.Capacity(), 256u);
	std::string text(300, 'x');
	std::string out = CaptureConsole([&] {
		developer = true;
		Net_WriteString(text.c_str());
		developer = false;
	});
	EXPECT_EQ(specials.Capacity(), 512u);
	EXPECT_NE(out.find("Expanding special size to 512\n"), std::string::npos) << out;
	maketic++;
	Net_NewMakeTic();
	EXPECT_EQ(specials.GroupLength(maketic - 1), 301u);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(specials.GroupData(maketic - 1))), text);
}

TEST(DynamicBuffer, AllocatesInStepsOf256AndNeverShrinks)
{
	FDynamicBuffer buffer;
	Bytes data(300, 7);
	EXPECT_EQ(buffer.GetData(), nullptr);
	buffer.SetData(data.data(), 300);
	EXPECT_EQ(buffer.GetAllocated(), 512);
	int len = 0;
	EXPECT_EQ(buffer.GetData(&len)[299], 7);
	EXPECT_EQ(len, 300);
	buffer.SetData(data.data(), 10);
	EXPECT_EQ(buffer.GetAllocated(), 512);
	buffer.SetData(nullptr, 0);
	EXPECT_EQ(buffer.GetData(&len), nullptr);
	EXPECT_EQ(len, 0);

	FDynamicBuffer exact;
	exact.SetData(data.data(), 256);
	EXPECT_EQ(exact.GetAllocated(), 256);
}

// ---------------------------------------------------------------------------------------------
// Storing and running received tics

TEST_F(NetTest, ReadTicCmdStoresTheCommandAndItsNetCommands)
{
	const Bytes tic = { 0x12, 0x34, DEM_TOGGLEPAUSE, DEM_CHEAT, 3, DEM_CMDDELTA, UCMDF_YAW, 0, 5 };
	FByteReader in(tic.data(), tic.size());
	ASSERT_TRUE(ReadTicCmd(in, 2, 40));
	EXPECT_TRUE(in.AtEnd());
	EXPECT_EQ(netcmds[2][40 % BACKUPTICS].consistancy, 0x1234);
	EXPECT_EQ(netcmds[2][40 % BACKUPTICS].ucmd, Yaw(5));
	int len;
	uint8_t *specs = NetSpecs[2][40 % BACKUPTICS].GetData(&len);
	ASSERT_NE(specs, nullptr);
	EXPECT_EQ(Bytes(specs, specs + len), (Bytes{ DEM_TOGGLEPAUSE, DEM_CHEAT, 3 }));

	// The same command again, with no net commands: nothing stored for them.
	const Bytes same = { 0, 1, DEM_CMDSAME };
	FByteReader in2(same.data(), same.size());
	ASSERT_TRUE(ReadTicCmd(in2, 2, 41));
	EXPECT_EQ(netcmds[2][41 % BACKUPTICS].ucmd, Yaw(5));
	EXPECT_EQ(NetSpecs[2][41 % BACKUPTICS].GetData(), nullptr);

	// In group 0 there is no previous command: the same command is the empty one.
	netcmds[3][0].ucmd = Yaw(9);
	FByteReader in3(same.data(), same.size());
	ASSERT_TRUE(ReadTicCmd(in3, 3, 0));
	EXPECT_EQ(netcmds[3][0].ucmd, usercmd_t{});
}

// The local player's commands come back through the loop-back with the value this node recorded
// for their slot; once a whole ring has passed, one that differs is reported as a fault of the
// program, once. Other players' values are the out-of-step check's business, not this one's.
TEST_F(NetTest, ReadTicCmdChecksTheLocalPlayersConsistencyValue)
{
	struct Case { int player, tic; int16_t carried; bool reported; };
	const Case cases[] = {
		{ 0, 40, 0x1111, false },		// as recorded
		{ 0, 36, 0x2222, false },		// within the first ring nothing is recorded yet
		{ 1, 40, 0x2222, false },		// another player
		{ 0, 40, 0x2222, true },
		{ 0, 41, 0x2222, false },		// told once
	};
	consistancy[0][40 % BACKUPTICS] = consistancy[0][41 % BACKUPTICS] = 0x1111;
	consistancy[0][36 % BACKUPTICS] = 0x1111;
	consistancy[1][40 % BACKUPTICS] = 0x1111;
	for (const Case &c : cases)
	{
		const Bytes tic = { uint8_t(uint16_t(c.carried) >> 8), uint8_t(c.carried), DEM_CMDSAME };
		FByteReader in(tic.data(), tic.size());
		bool stored = false;
		std::string printed = CaptureConsole([&] { stored = ReadTicCmd(in, c.player, c.tic); });
		EXPECT_TRUE(stored);
		EXPECT_EQ(netcmds[c.player][c.tic % BACKUPTICS].consistancy, c.carried);
		EXPECT_EQ(printed.find("ReadTicCmd: consistancy[player][ticmod] == tcmd->consistancy failed") != std::string::npos,
			c.reported) << "player " << c.player << ", tic " << c.tic << ": " << printed;
	}
}

TEST_F(NetTest, ReadTicCmdRefusesMalformedTicsAndStoresNothing)
{
	const Bytes bad[] = {
		{ 0, 0, 0, 0, DEM_CMDSAME },				// zeros are no commands
		{ 0, 0, 23, DEM_CMDSAME },					// unassigned
		{ 0, 0, DEM_CMDDELTA, UCMDF_YAW, 1 },		// ends inside the command
		{ 0, 0, DEM_CHAT, 1, 'h', 'i' },			// ends inside a net command
		{ 0 },
	};
	for (const Bytes &data : bad)
	{
		netcmds[1][5] = ticcmd_t{ Yaw(77), 77 };
		FByteReader in(data.data(), data.size());
		EXPECT_FALSE(ReadTicCmd(in, 1, 5));
		EXPECT_EQ(netcmds[1][5].ucmd, Yaw(77));
		EXPECT_EQ(netcmds[1][5].consistancy, 77);
	}
	FByteReader none(bad[0].data(), bad[0].size());
	EXPECT_FALSE(ReadTicCmd(none, 8, 5));	// no such player
}

TEST_F(NetTest, StoredNetCommandsRunOnlyWhereAGroupStarts)
{
	FIntCVar var("test_netrun", 0, CVF_SERVERINFO);
	const Bytes command = { DEM_SERVERSETTING, 0x40 | 11, 't', 'e', 's', 't', '_', 'n', 'e', 't', 'r', 'u', 'n', 0, 0, 0, 4 };
	ticdup = 2;
	NetSpecs[0][3].SetData(command.data(), int(command.size()));
	gametic = 7;
	RunNetSpecs(0, 3);
	EXPECT_EQ(*var, 0);
	gametic = 6;
	RunNetSpecs(0, 3);
	EXPECT_EQ(*var, 4);
	EXPECT_EQ(NetSpecs[0][3].GetData(), nullptr);
	ticdup = 1;
}

// Each row: a net command whose running must consume exactly its bytes, leaving the sentinel
// command after it to run.
TEST_F(NetTest, RunningACommandConsumesWhatItsSkipMeasures)
{
	FIntCVar var("test_sentinel", 0, CVF_SERVERINFO);
	const Bytes sentinel = { DEM_SERVERSETTING, 0x40 | 13, 't', 'e', 's', 't', '_', 's', 'e', 'n', 't', 'i', 'n', 'e', 'l', 0, 0, 0, 1 };
	const Bytes commands[] = {
		// A setting with an empty name still carries its value: the value is no command.
		{ DEM_SERVERSETTING, 0x40, DEM_TOGGLEPAUSE, 0, 0, 0 },
		{ DEM_SERVERSETTING, 0xC0, 'x', 0 },
		{ DEM_SERVERFLAG, 0, DEM_KILLSELF },
		{ DEM_SERVERSETTING, 0xC3, 'z', 'z', 'z', 'q', 0 },	// a setting this node lacks
		{ DEM_SAVE, 'f', 0, 'd', 0 },
		{ DEM_SPAWNPLACED, 'c', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25 },
		{ DEM_CONSOLEPRINT, 0 },
	};
	for (const Bytes &command : commands)
	{
		var.ForceSet(FBaseCVar::FromInt(0, CVT_Int), CVT_Int);
		Bytes data = command;
		data.insert(data.end(), sentinel.begin(), sentinel.end());
		gameaction = ga_nothing;
		gametic = 0;
		NetSpecs[0][0].SetData(data.data(), int(data.size()));
		std::string out = CaptureConsole([] { RunNetSpecs(0, 0); });
		EXPECT_EQ(*var, 1) << "command " << int(command[0]) << ": " << out;
		EXPECT_EQ(paused, 0) << "command " << int(command[0]);
	}
	gameaction = ga_nothing;
}

TEST_F(NetTest, AnUnknownCommandIsReportedAndDropped)
{
	const Bytes data = { 22, DEM_TOGGLEPAUSE };
	gamestate = GS_LEVEL;
	FByteReader in(data.data(), data.size());
	std::string out = CaptureConsole([&] { Net_DoCommand(ReadByte(in), in, 1); });
	EXPECT_EQ(out, "Unknown net command: 22\n");
	EXPECT_EQ(paused, 0);		// nothing after it in that tic is trusted

	const Bytes cut = { 'a', 'b' };
	FByteReader in2(cut.data(), cut.size());
	out = CaptureConsole([&] { Net_DoCommand(DEM_CONSOLEPRINT, in2, 1); });
	EXPECT_EQ(out, "Net command 5 from player 2 is cut short\n");
}

// The setting-controller commands check in a fixed order and say the first thing that stops
// them; a slot's flag is looked at before whether anybody plays in it, but a number that names no
// slot is refused first. Each row: a network game, the local player the arbitrator, player 1 a
// bot and a setting controller, the command, what it says (%s: the name of slot named).
TEST_F(NetTest, ControllerCommandsRefuseWhatCannotChange)
{
	AddPeer();
	const char *netonly = "This command can only be used when playing a net game.\n";
	const char *arbonly = "This command is only accessible to the net arbitrator.\n";
	const struct { bool net, arbitrator, bot, controller; const char *command, *said; int named; } cases[] = {
		{ false, true, false, false, "net_addcontroller 1", netonly, -1 },
		{ false, true, false, false, "net_removecontroller 1", netonly, -1 },
		{ false, true, false, false, "net_listcontrollers", netonly, -1 },
		{ true, true, false, false, "net_addcontroller", "Usage: net_addcontroller <player>\n", -1 },
		{ true, true, false, false, "net_removecontroller", "Usage: net_removecontroller <player>\n", -1 },
		{ true, false, false, false, "net_addcontroller 1", arbonly, -1 },
		{ true, false, false, false, "net_addcontroller 99", arbonly, -1 },
		{ true, true, false, false, "net_addcontroller 0", "%s is already on the setting controller list.\n", 0 },
		{ true, true, false, false, "net_addcontroller x", "%s is already on the setting controller list.\n", 0 },
		{ true, true, false, false, "net_removecontroller 0", "The net arbitrator cannot have their status changed on this list.\n", -1 },
		{ true, true, false, false, "net_removecontroller 1", "%s is not on the setting controller list.\n", 1 },
		{ true, true, false, false, "net_removecontroller 3", "%s is not on the setting controller list.\n", 3 },
		{ true, true, false, true, "net_addcontroller 1", "%s is already on the setting controller list.\n", 1 },
		{ true, true, true, false, "net_addcontroller 1", "Bots cannot be added to the controller list.\n", -1 },
		{ true, true, false, false, "net_addcontroller 3", "Player (3) not found!\n", -1 },
		{ true, true, false, false, "net_addcontroller 5", "Player (5) not found!\n", -1 },
		{ true, true, false, false, "net_addcontroller -1", "Player (-1) not found!\n", -1 },
		{ true, true, false, false, "net_addcontroller 99999999999", "Player (2147483647) not found!\n", -1 },
		{ true, true, false, false, "net_addcontroller 1", "", -1 },
		{ true, true, false, true, "net_removecontroller 1", "", -1 },
		{ true, true, false, false, "net_listcontrollers", "The following players can change the game settings:\n- %s\n", 0 },
	};
	ASSERT_TRUE(players[0].settingsController);
	for (const auto &c : cases)
	{
		netgame = c.net;
		Net_Arbitrator = c.arbitrator ? 0 : 1;
		players[1].bot = c.bot ? new DBot : nullptr;
		players[1].settingsController = c.controller;
		std::string said = c.said;
		size_t at = said.find("%s");
		if (at != std::string::npos)
		{
			said.replace(at, 2, players[c.named].userinfo.GetName());
		}
		EXPECT_EQ(CaptureConsole([&] { C_DoCommand(c.command); }), said) << c.command;
	}
	netgame = true;
	Net_Arbitrator = 0;
	players[1].bot = nullptr;
	players[1].settingsController = false;
}

// In single play the loop-back carries the local player's packets, so pings shows the time
// between its last two and nobody else.
TEST_F(NetTest, PingsShowsTheTimeBetweenTheLastTwoPacketsOfEachPlayer)
{
	const uint32_t none = 0xFFFFFFFF;
	lastrecvtime[0] = currrecvtime[0] = none;
	Frame();
	Frame();
	EXPECT_NE(lastrecvtime[0], none);
	EXPECT_NE(currrecvtime[0], none);
	std::string out = CaptureConsole([] { C_DoCommand("pings"); });
	char line[128];
	snprintf(line, sizeof(line), "% 4d %s\n", int(currrecvtime[0] - lastrecvtime[0]), players[0].userinfo.GetName());
	EXPECT_EQ(out, line);
}

// Where the next packet starts has three choices; any other value, typed or received from a
// setting controller, is the nearest of them. Each row: the value set and the value read back.
TEST(NetSettings, ExtraTicKeepsToItsThreeChoices)
{
	EXTERN_CVAR(Int, net_extratic);
	FBaseCVar::EnableCallbacks();	// as the start-up does
	const struct { int set, read; } cases[] = { { 5, 2 }, { -1, 0 }, { 1, 1 }, { INT32_MIN, 0 } };
	for (const auto &c : cases)
	{
		net_extratic = c.set;
		EXPECT_EQ(*net_extratic, c.read) << c.set;
		net_extratic = 0;
		Bytes change = Join({ { uint8_t(0x40 | 12) }, Bytes{ 'n', 'e', 't', '_', 'e', 'x', 't', 'r', 'a', 't', 'i', 'c' } });
		uint32_t bits = uint32_t(c.set);
		change.insert(change.end(), { uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits) });
		FByteReader in(change.data(), change.size());
		D_DoServerInfoChange(in, false);
		EXPECT_EQ(*net_extratic, c.read) << "received " << c.set;
	}
	net_extratic = 0;
}

// A packet-server arbitrator relays the commands of the human players only: every node runs the
// bots itself, so a bot is neither counted nor listed.
TEST_F(NetTest, APacketServerRelaysNoBotCommands)
{
	AddPeer();
	NetMode = NET_PacketServer;
	playeringame[2] = true;
	players[2].bot = new DBot;
	Clock++;
	NetUpdate();
	ASSERT_FALSE(ToPeer.empty());
	const Bytes &sent = ToPeer.back();
	ASSERT_GE(sent.size(), 1u);
	EXPECT_EQ(sent[0] & NCMD_PLAYERLIST, 0);
	players[2].bot = nullptr;
	playeringame[2] = false;
	NetMode = NET_PeerToPeer;
}

// A pause from any player stops the game's sounds and music with it, and the next one resumes them.
TEST_F(NetTest, APauseCommandPausesAndResumesTheSound)
{
	gamestate = GS_LEVEL;
	S_ResumeSound(false);
	const struct { int paused; bool soundpaused; } steps[] = { { 2, true }, { 0, false } };
	for (const auto &step : steps)
	{
		FByteReader none(nullptr, 0);
		Net_DoCommand(DEM_TOGGLEPAUSE, none, 1);
		EXPECT_EQ(paused, step.paused);
		EXPECT_EQ(SoundPaused, step.soundpaused);
	}
	paused = 0;
	S_ResumeSound(false);
}

// Another player's save: only a plain savegame name, placed in the local savegame folder; never
// over a save this node already had, and not more often than every few seconds.
TEST_F(NetTest, AnotherPlayersSaveNamesOnlyAFileOfTheSaveFolder)
{
	testsupport::TempDir folder;
	folder.AddFile("mine.wbk", "the player's own save");
	UCVarValue dir;
	dir.String = folder.Path().c_str();
	FindCVar("save_dir", nullptr)->SetGenericRep(dir, CVT_String);
	gamestate = GS_LEVEL;
	netgame = multiplayer = true;
	playeringame[1] = true;
	auto save = [&](const std::string &file, int player) {
		Bytes data(file.begin(), file.end());
		data.push_back(0);
		for (char c : std::string("desc")) data.push_back(uint8_t(c));
		data.push_back(0);
		FByteReader in(data.data(), data.size());
		savegamefile = "";
		gameaction = ga_nothing;
		std::string out = CaptureConsole([&] { Net_DoCommand(DEM_SAVE, in, player); });
		EXPECT_TRUE(in.AtEnd()) << file;
		return out;
	};
	// Each row: the name sent, and where the save goes ("" when it is refused).
	const struct { const char *sent; std::string goes; } cases[] = {
		{ "a/b\\c.wbk", folder.Join("c.wbk") },
		{ "/home/user/.profile", "" },
		{ "..", "" },
		{ "saves/..", "" },
		{ "", "" },
		{ "dir/", "" },
		{ ".wbk", "" },
		{ ".hidden.wbk", "" },
		{ "notes.txt", "" },
		{ "bell\x07.wbk", "" },
		{ "mine.wbk", "" },		// the node's own save stays
	};
	gametic = 10000;
	for (const auto &c : cases)
	{
		gametic += 5 * TICRATE;
		std::string out = save(c.sent, 1);
		EXPECT_STREQ(savegamefile.GetChars(), c.goes.c_str()) << c.sent;
		EXPECT_EQ(gameaction, c.goes.empty() ? ga_nothing : ga_savegame) << c.sent;
		EXPECT_EQ(out.find("not saved") != std::string::npos, c.goes.empty()) << c.sent << ": " << out;
	}
	EXPECT_STREQ(savedescription, "desc");

	// Again within five seconds of a save is refused; after them, the same name is saved over.
	gametic += 5 * TICRATE;
	save("c.wbk", 1);
	EXPECT_EQ(savegamefile.GetChars(), folder.Join("c.wbk"));
	gametic += 5 * TICRATE - 1;
	EXPECT_NE(save("c.wbk", 1).find("too often"), std::string::npos);
	EXPECT_EQ(gameaction, ga_nothing);
	gametic++;
	save("c.wbk", 1);
	EXPECT_EQ(savegamefile.GetChars(), folder.Join("c.wbk"));

	// The node's own player names any file; during an intermission both strings are read,
	// nothing is stored and the save is still asked for.
	save("mine.wbk", 0);
	EXPECT_STREQ(savegamefile.GetChars(), "mine.wbk");
	gamestate = GS_INTERMISSION;
	save("a.wbk", 0);
	EXPECT_STREQ(savegamefile.GetChars(), "");
	EXPECT_EQ(gameaction, ga_savegame);
	// Another player's too: nothing is written there, so nothing is checked or counted.
	gametic++;
	EXPECT_EQ(save("..", 1), "");
	EXPECT_STREQ(savegamefile.GetChars(), "");
	EXPECT_EQ(gameaction, ga_savegame);
	gameaction = ga_nothing;
	dir.String = "";
	FindCVar("save_dir", nullptr)->SetGenericRep(dir, CVT_String);
}

// ---------------------------------------------------------------------------------------------
// Packets

TEST_F(NetTest, ExpandTicsWidensAroundTheGroupBeingMade)
{
	// Each row: the group being made, the low byte and the widened group.
	const struct { int group, low, expected; } cases[] = {
		{ 300, 40, 296 }, { 300, 200, 200 }, { 300, 250, 250 }, { 250, 5, 261 },
		{ 300, 44, 300 }, { 0, 0, 0 },
		// Early in the game there is nothing to wrap back into.
		{ 10, 200, 200 }, { 0, 255, 255 },
	};
	for (const auto &c : cases)
	{
		maketic = c.group * ticdup;
		EXPECT_EQ(ExpandTics(c.low), c.expected) << "group " << c.group << " low " << c.low;
	}
}

// In both network modes the packet a node sends itself carries no arbitrator's tic, also on the
// arbitrator of a packet-server game, and is read back as it was written.
TEST_F(NetTest, SinglePlayPacketsHaveTheirLayout)
{
	for (int mode : { NET_PeerToPeer, NET_PacketServer })
	{
		Net_ClearBuffers();
		specials.Reset();
		Net_NewMakeTic();
		NetMode = mode;
		paused = 0;

		// One new group: flag byte with count 1, first tic, delay byte, then the tic.
		Button_Attack.bDown = true;
		sendpause = true;
		Clock++;
		NetUpdate();
		Bytes sent(tolmcom.data, tolmcom.data + 9);
		EXPECT_EQ(sent, (Bytes{ 1, 0, 0, 0, 0, DEM_TOGGLEPAUSE, DEM_CMDDELTA, UCMDF_BUTTONS, BT_ATTACK })) << "mode " << mode;
		EXPECT_EQ(nettics[0], 1) << "mode " << mode;
		int speclen = 0;
		uint8_t *spec = NetSpecs[0][0].GetData(&speclen);
		EXPECT_EQ(spec != nullptr ? Bytes(spec, spec + speclen) : Bytes(), Bytes{ DEM_TOGGLEPAUSE }) << "mode " << mode;
		EXPECT_EQ(netcmds[0][0].ucmd.buttons, uint32_t(BT_ATTACK)) << "mode " << mode;
		Frame(0);
		EXPECT_EQ(gametic, 1) << "mode " << mode;

		// Four tics at once: count field 3 and a count byte of 1; the unchanged commands are "same".
		Frame(4);
		Bytes four(tolmcom.data, tolmcom.data + 16);
		EXPECT_EQ(four, (Bytes{ 3, 1, 1, 0, 0, 0, DEM_CMDSAME, 0, 0, DEM_CMDSAME, 0, 0, DEM_CMDSAME, 0, 0, DEM_CMDSAME }))
			<< "mode " << mode;
		EXPECT_EQ(nettics[0], 5) << "mode " << mode;
		EXPECT_EQ(gametic, 5) << "mode " << mode;
	}
	NetMode = NET_PeerToPeer;
	paused = 0;
}

// Each row: a datagram from node 1 that must be refused, with the message it gets.
TEST_F(NetTest, MalformedPacketsAreDropped)
{
	AddPeer();
	const struct { const char *what; Bytes data; } cases[] = {
		{ "empty", {} },
		{ "one byte", { 1 } },
		{ "header cut short", { 3, 0 } },
		{ "tics missing", { 1, 0, 0 } },
		{ "tic cut short", { 1, 0, 0, 0, 0, DEM_CMDDELTA, UCMDF_YAW, 0 } },
		{ "trailing bytes", { 1, 0, 0, 0, 0, DEM_CMDSAME, 0 } },
		{ "unassigned code", { 1, 0, 0, 0, 0, 0, 0, DEM_CMDSAME } },
		{ "ring-sized count", PeerPacket(0, std::vector<usercmd_t>(BACKUPTICS), nullptr) },
		{ "player list of 0", { NCMD_PLAYERLIST | 1, 0, 0, 0, 0, 0, DEM_CMDSAME } },
		{ "player list of 9", { NCMD_PLAYERLIST | 1, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, DEM_CMDSAME } },
	};
	for (const auto &c : cases)
	{
		std::string out = CaptureConsole([&] { Deliver(c.data); });
		EXPECT_EQ(nettics[1], 0) << c.what;
		EXPECT_NE(out.find("Bad packet length"), std::string::npos) << c.what << ": " << out;
	}

	// Stale bytes of an earlier packet are never read for an empty datagram.
	memset(tolmcom.data, 0, sizeof(tolmcom.data));
	tolmcom.data[0] = 1;
	CaptureConsole([&] { Deliver({}); });
	EXPECT_EQ(nettics[1], 0);
}

TEST_F(NetTest, PacketsNamingPlayersOutsideTheGameAreIgnored)
{
	AddPeer();
	// Node 1 is the arbitrator of a packet-server game, the one node that relays for others.
	NetMode = NET_PacketServer;
	Net_Arbitrator = 1;
	// A list carrying player 5, who is not playing, and one carrying this program's own player.
	for (uint8_t listed : { uint8_t(5), uint8_t(0), uint8_t(200) })
	{
		Bytes packet = { NCMD_PLAYERLIST | 1, 0, 0, 0, 2, listed, 0, 0, DEM_CMDSAME, 0, 0, DEM_CMDSAME };
		CaptureConsole([&] { Deliver(packet); });
		EXPECT_EQ(nettics[1], 0) << int(listed);
	}
	// Departed players beyond the slots are passed over.
	Deliver({ NCMD_LEAVERS | 1, 0, 0, 1, 99, 0, 0, 0, DEM_CMDSAME });
	EXPECT_EQ(nettics[1], 1);
}

// Who may speak for other players: in a packet-server game the arbitrator relays everybody's
// commands and announces who left; a node of peer-to-peer play, or a guest, speaks only for its own
// player. No node takes its own player for departed on another's word.
TEST_F(NetTest, OnlyThePacketServersArbitratorSpeaksForOthers)
{
	// Each row: the network mode, the arbitrator's player, and what the packet carries.
	enum What { PlayerList, Leaver, ThisNodeLeft };
	const struct { int mode; int arbitrator; What what; bool taken; } cases[] = {
		{ NET_PacketServer, 1, PlayerList, true },
		{ NET_PacketServer, 1, Leaver, true },
		{ NET_PacketServer, 1, ThisNodeLeft, false },
		{ NET_PacketServer, 0, PlayerList, false },
		{ NET_PacketServer, 0, Leaver, false },
		{ NET_PeerToPeer, 0, PlayerList, false },
		{ NET_PeerToPeer, 0, Leaver, false },
		{ NET_PeerToPeer, 1, PlayerList, false },
		{ NET_PeerToPeer, 1, Leaver, false },
		{ NET_PeerToPeer, 0, ThisNodeLeft, false },
	};
	for (const auto &c : cases)
	{
		std::string row = std::to_string(c.mode) + "/" + std::to_string(c.arbitrator) + "/" + std::to_string(int(c.what));
		Net_ClearBuffers();
		AddPeer();
		// Player 2 plays on node 2, which this program does not hear from directly.
		tolmcom.nodecount = tolmcom.playercount = 3;
		nodeingame[2] = playeringame[2] = true;
		playerfornode[2] = nodeforplayer[2] = 2;
		for (int i = 0; i < 3; ++i)
		{
			players[i].playerState = PST_LIVE;
			players[i].settingsController = i == c.arbitrator;
		}
		NetMode = c.mode;
		Net_Arbitrator = c.arbitrator;
		maketic = 0;
		Bytes packet;
		packet.push_back(1 | (c.what == PlayerList ? NCMD_PLAYERLIST : NCMD_LEAVERS));
		packet.push_back(0);			// first tic
		if (c.mode == NET_PacketServer && c.arbitrator == 1)
		{
			packet.push_back(0);		// the arbitrator's lowest tic
		}
		if (c.what != PlayerList)
		{
			packet.push_back(1);
			packet.push_back(c.what == Leaver ? 2 : 0);
		}
		packet.push_back(0);			// delay
		if (c.what == PlayerList)
		{
			packet.push_back(2);
			packet.push_back(2);
		}
		for (int i = 0; i < (c.what == PlayerList ? 2 : 1); ++i)
		{
			Bytes tic = { 0, 0, DEM_CMDSAME };
			packet.insert(packet.end(), tic.begin(), tic.end());
		}
		CaptureConsole([&] { Deliver(packet); });
		bool relays = c.mode == NET_PacketServer && c.arbitrator == 1;
		switch (c.what)
		{
		case PlayerList:
			EXPECT_EQ(nettics[2], c.taken ? 1 : 0) << row;
			break;
		case Leaver:
			EXPECT_EQ(players[2].playerState, c.taken ? PST_GONE : PST_LIVE) << row;
			EXPECT_EQ(nodeingame[2], !c.taken) << row;
			break;
		case ThisNodeLeft:
			EXPECT_EQ(players[0].playerState, PST_LIVE) << row;
			EXPECT_TRUE(nodeingame[0]) << row;
			EXPECT_EQ(Net_Arbitrator, c.arbitrator) << row;
			break;
		}
		// A packet that speaks for others from a node that may not is refused whole.
		EXPECT_EQ(nettics[1], relays ? 1 : 0) << row;
	}
	NetMode = NET_PeerToPeer;
	Net_Arbitrator = 0;
	nodeingame[2] = playeringame[2] = false;
}

TEST_F(NetTest, ReceivedGroupsAreStoredOnceAndInOrder)
{
	AddPeer();
	maketic = 20;
	nettics[1] = 11;
	netcmds[1][10 % BACKUPTICS].ucmd = Yaw(1);
	// Groups 10 to 12 when 11 is expected: only 11 and 12 are stored.
	Deliver(PeerPacket(10, { Yaw(100), Yaw(11), Yaw(12) }, nullptr));
	EXPECT_EQ(nettics[1], 13);
	EXPECT_EQ(netcmds[1][10].ucmd, Yaw(1));
	EXPECT_EQ(netcmds[1][11].ucmd, Yaw(11));
	EXPECT_EQ(netcmds[1][12].ucmd, Yaw(12));

	// The same groups again change nothing, not even the resend mark.
	remoteresend[1] = true;
	Deliver(PeerPacket(10, { Yaw(100), Yaw(111), Yaw(112) }, nullptr));
	EXPECT_EQ(netcmds[1][12].ucmd, Yaw(12));
	EXPECT_TRUE(remoteresend[1]);

	// A gap asks for a resend and stores nothing.
	remoteresend[1] = false;
	Deliver(PeerPacket(15, { Yaw(15) }, nullptr));
	EXPECT_TRUE(remoteresend[1]);
	EXPECT_EQ(nettics[1], 13);
}

TEST_F(NetTest, ResendRequestsAreHonouredOncePerTenPacketsAndClamped)
{
	AddPeer();
	maketic = 100;
	// Asks for a resend from group 90, then again at once.
	Deliver({ NCMD_RESENDREQ, 100, 90, 0 });
	EXPECT_EQ(resendto[1], 90);
	resendto[1] = 100;
	Deliver({ NCMD_RESENDREQ, 100, 80, 0 });
	EXPECT_EQ(resendto[1], 100);

	// A request from further back than the ring holds starts where the ring does.
	resendcount[1] = 0;
	Deliver({ NCMD_RESENDREQ, 100, 40, 0 });
	EXPECT_EQ(resendto[1], 100 - (BACKUPTICS - 1));
}

// However long a node sends without asking for a resend, its next request is honoured.
TEST_F(NetTest, PacketsWithoutARequestNeverCountTheResendWaitPastZero)
{
	AddPeer();
	maketic = 100;
	nettics[1] = 100;
	resendcount[1] = 1;
	for (int i = 0; i < 3; ++i)
	{
		Deliver({ 0, 100, 0 });
	}
	EXPECT_EQ(resendcount[1], 0);

	// As a node that has sent for long enough finds it.
	resendcount[1] = INT_MIN;
	Deliver({ 0, 100, 0 });
	Deliver({ NCMD_RESENDREQ, 100, 90, 0 });
	EXPECT_EQ(resendto[1], 90);
	EXPECT_EQ(resendcount[1], 10);
}

TEST_F(NetTest, GroupsBeyondTheRingWaitForALaterPacket)
{
	AddPeer();
	maketic = 40;
	gametic = 0;
	nettics[1] = 30;
	std::vector<usercmd_t> cmds;
	for (int i = 0; i < 10; ++i)
	{
		cmds.push_back(Yaw(int16_t(30 + i)));
	}
	netcmds[1][0].ucmd = Yaw(-1);
	Deliver(PeerPacket(30, cmds, nullptr));
	// Group 36 would land in the slot of group 0, which has not run yet.
	EXPECT_EQ(nettics[1], BACKUPTICS - 1);
	EXPECT_EQ(netcmds[1][0].ucmd, Yaw(-1));
	EXPECT_EQ(netcmds[1][34].ucmd, Yaw(34));
}

// Each row: an exit packet from node 1; the one-byte form is what the transport delivers for a
// node whose connection the system reports refused.
TEST_F(NetTest, AnExitPacketTakesThePlayerOut)
{
	for (const Bytes &exit : { Bytes{ NCMD_LEAVE, 0 }, Bytes{ NCMD_LEAVE } })
	{
		players[1].playerState = PST_LIVE;
		AddPeer();
		CaptureConsole([&] { Deliver(exit); });
		EXPECT_FALSE(nodeingame[1]) << exit.size() << " bytes";
		EXPECT_EQ(players[1].playerState, PST_GONE) << exit.size() << " bytes";
		EXPECT_EQ(tolmcom.nodecount, 1) << exit.size() << " bytes";
	}
}

// The artificial latency holds each packet, sent or received, for half its milliseconds in tics
// (28 milliseconds each). Each row: net_fakelatency and the tics a packet is held. A held packet
// comes back as it was, but the game around it goes on: a node that left meanwhile stays gone.
TEST_F(NetTest, FakeLatencyHoldsPacketsAndKeepsTheGameAsItIs)
{
	EXTERN_CVAR(Int, net_fakelatency);
	const struct { int ms, held; } cases[] = { { 200, 3 }, { 100, 1 }, { 50, 0 }, { 1, 0 } };
	const Bytes sent = { 1, 2, 3 }, got = { 0, 0, 0 };
	for (const auto &c : cases)
	{
		AddPeer();
		// Player 2 on node 2 leaves while the packets are held.
		tolmcom.nodecount = tolmcom.playercount = 3;
		nodeingame[2] = playeringame[2] = true;
		playerfornode[2] = nodeforplayer[2] = 2;
		players[2].playerState = PST_LIVE;
		net_fakelatency = c.ms;

		memcpy(tolmcom.data, sent.data(), sent.size());
		HSendPacket(1, int(sent.size()));
		FromPeer.push_back(got);
		bool arrived = HGetPacket();
		EXPECT_EQ(ToPeer.size(), c.held == 0 ? 1u : 0u) << c.ms;
		EXPECT_EQ(arrived, c.held == 0) << c.ms;
		if (c.held > 0)
		{
			Clock += c.held - 1;
			EXPECT_FALSE(HGetPacket()) << c.ms;
			Clock++;
			CaptureConsole([] { PlayerIsGone(2, 2); });
			// Any later send releases what is due.
			HSendPacket(1, 2);
			EXPECT_TRUE(HGetPacket()) << c.ms;
			EXPECT_EQ(tolmcom.peer, 1) << c.ms;
			EXPECT_EQ(Bytes(tolmcom.data, tolmcom.data + tolmcom.datasize), got) << c.ms;
			EXPECT_EQ(tolmcom.nodecount, 2) << c.ms;
			EXPECT_FALSE(nodeingame[2]) << c.ms;
			// The second packet is held in its turn.
			EXPECT_EQ(ToPeer.size(), 1u) << c.ms;
		}
		ASSERT_FALSE(ToPeer.empty()) << c.ms;
		EXPECT_EQ(ToPeer.front(), sent) << c.ms;
		// Let the rest go.
		net_fakelatency = 0;
		Clock += 10;
		HSendPacket(1, 2);
		while (HGetPacket()) {}
		ToPeer.clear();
	}
	nodeingame[2] = playeringame[2] = false;
}

// The latency is a test knob with a bound: past it a packet would be held beyond any timeout. A
// peer that floods a node while packets are held fills its queue only up to a limit; what comes
// beyond it is dropped, as by a congested link.
TEST_F(NetTest, FakeLatencyAndItsQueuesAreBounded)
{
	EXTERN_CVAR(Int, net_fakelatency);
	FBaseCVar::EnableCallbacks();	// as the start-up does
	const struct { int set, read; } values[] = { { 1000000000, NET_FAKELATENCY_MAX }, { -5, 0 }, { 200, 200 } };
	for (const auto &v : values)
	{
		net_fakelatency = v.set;
		EXPECT_EQ(*net_fakelatency, v.read) << v.set;
	}

	AddPeer();
	net_fakelatency = 1000000000;
	int early = 0;
	for (int i = 0; i < MAXHELDPACKETS + 100; ++i)
	{
		FromPeer.push_back(Bytes{ 0, 0, 0 });
		early += HGetPacket();
	}
	EXPECT_EQ(early, 0);
	Clock += (NET_FAKELATENCY_MAX / 2) / 28;
	int released = 0;
	while (HGetPacket())
	{
		released++;
	}
	EXPECT_EQ(released, MAXHELDPACKETS);
	net_fakelatency = 0;
}

// A bot lives on the arbitrator's node and cannot run a game, so a departing arbitrator hands over
// to the lowest-numbered human still playing.
TEST_F(NetTest, ADepartingArbitratorHandsOverToAHumanNotABot)
{
	// Each row: which of players 0-3 are bots; player 1, the arbitrator on node 1, leaves.
	const struct { bool bot[4]; int next; } cases[] = {
		{ { false, false, false, false }, 0 },
		{ { true, false, false, false }, 2 },
		{ { true, false, true, false }, 3 },
	};
	for (const auto &c : cases)
	{
		for (int i = 0; i < 4; ++i)
		{
			players[i] = player_t();
			playeringame[i] = true;
			players[i].bot = c.bot[i] ? new DBot : nullptr;
		}
		nodeingame[1] = true;
		Net_Arbitrator = 1;
		CaptureConsole([] { PlayerIsGone(1, 1); });
		EXPECT_EQ(Net_Arbitrator, c.next);
		EXPECT_TRUE(players[c.next].settingsController);
	}
	for (int i = 0; i < 4; ++i)
	{
		players[i].bot = nullptr;
	}
	Net_Arbitrator = 0;
}

// ---------------------------------------------------------------------------------------------
// Making tics and running them

TEST_F(NetTest, SinglePlayRunsExactlyTheCommandsMadeFromInput)
{
	enum { KEY_UP = 0xC8, KEY_RIGHT = 0xCD };
	gamestate = GS_LEVEL;
	new DCommandRecorder;
	Bindings.SetBind(KEY_UP, "+forward");
	Bindings.SetBind(KEY_RIGHT, "+right");

	// Each row: a key event (none when type is 0) at the start of a frame, then the tics of time
	// that pass, and the buttons, forward move and turn each of those tics must carry.
	struct Step { uint8_t type; int key; int tics; uint32_t buttons; int forward; int yaw; };
	const Step steps[] = {
		{ 0, 0, 1, 0, 0, 0 },
		{ EV_KeyDown, KEY_UP, 1, BT_FORWARD, 25 * 256, 0 },
		{ 0, 0, 2, BT_FORWARD, 25 * 256, 0 },
		{ EV_KeyDown, KEY_RIGHT, 1, BT_FORWARD | BT_RIGHT, 25 * 256, -320 },	// a fresh turn is slow
		{ EV_KeyUp, KEY_UP, 1, BT_RIGHT, 0, -320 },
		{ EV_KeyUp, KEY_RIGHT, 3, 0, 0, 0 },
	};
	std::vector<usercmd_t> expected;
	for (const Step &step : steps)
	{
		if (step.type != 0)
		{
			event_t ev = {};
			ev.type = step.type;
			ev.data1 = int16_t(step.key);
			G_Responder(&ev);
		}
		for (int i = 0; i < step.tics; ++i)
		{
			usercmd_t cmd = {};
			cmd.buttons = step.buttons;
			cmd.forwardmove = int16_t(step.forward);
			cmd.yaw = int16_t(step.yaw);
			expected.push_back(cmd);
		}
		Frame(step.tics);
	}
	EXPECT_EQ(gametic, 9);
	EXPECT_EQ(maketic, 9);
	ASSERT_EQ(Seen[0].size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i)
	{
		EXPECT_EQ(Seen[0][i], expected[i]) << "tic " << i;
	}
	Bindings.UnbindAll();
}

TEST_F(NetTest, ConsoleNetCommandsRunAtTheirTic)
{
	FIntCVar var("test_tictimed", 0, CVF_SERVERINFO);
	gamestate = GS_LEVEL;
	Frame();
	C_DoCommand("test_tictimed 7");
	EXPECT_EQ(*var, 0);			// written into the tic being made
	Frame();
	EXPECT_EQ(*var, 7);
	EXPECT_EQ(gametic, 2);

	C_DoCommand("pause");
	Frame();
	EXPECT_EQ(paused, 1);
}

TEST_F(NetTest, TicsSharedByDupAreCombined)
{
	ticdup = 3;
	maketic = gametic = 0;
	specials.Reset();
	Net_NewMakeTic();
	// Attack held only in the second tic of a group reaches its command; use held only in the
	// third does not. Turns of 5, 5 and -1 average to 3.
	const struct { bool attack, use; int yaw; } tics[] = {
		{ false, false, 5 }, { true, false, 5 }, { false, true, -1 },
	};
	for (const auto &t : tics)
	{
		Button_Attack.bDown = t.attack;
		Button_Use.bDown = t.use;
		LocalViewAngle = t.yaw * 65536;
		Clock++;
		NetUpdate();
	}
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(localcmds[i].ucmd.yaw, 3) << i;
	}
	EXPECT_TRUE(localcmds[0].ucmd.buttons & BT_ATTACK);
	EXPECT_FALSE(localcmds[0].ucmd.buttons & BT_USE);
	EXPECT_EQ(nettics[0], 1);

	// The average truncates toward zero: turns of -1 and 0 over two tics are no turn.
	ticdup = 2;
	maketic = gametic = 0;
	specials.Reset();
	Net_NewMakeTic();
	for (int yaw : { -1, 0 })
	{
		LocalViewAngle = yaw * 65536;
		Clock++;
		NetUpdate();
	}
	EXPECT_EQ(localcmds[0].ucmd.yaw, 0);
	EXPECT_EQ(localcmds[1].ucmd.yaw, 0);
	ticdup = 1;
}

// How far back each packet starts: with an extra tic of 1 it repeats the previous packet's last
// group, with 2 it starts where the receiver has got to.
TEST_F(NetTest, EachPacketStartsWhereTheExtraTicSettingSays)
{
	EXTERN_CVAR(Int, net_extratic);
	// Each row: the setting, then the first group and the count of the second and third packets.
	const struct { int extratic; int first2, count2, first3, count3; } cases[] = {
		{ 0, 1, 1, 2, 1 },
		{ 1, 0, 2, 1, 2 },
		{ 2, 0, 2, 1, 2 },
	};
	for (const auto &c : cases)
	{
		Net_ClearBuffers();
		specials.Reset();
		Net_NewMakeTic();
		SetServerInt(net_extratic, c.extratic);
		Frame();
		EXPECT_EQ(tolmcom.data[1], 0) << c.extratic;
		EXPECT_EQ(tolmcom.data[0] & NCMD_TICCOUNT, 1) << c.extratic;
		Frame();
		EXPECT_EQ(tolmcom.data[1], c.first2) << c.extratic;
		EXPECT_EQ(tolmcom.data[0] & NCMD_TICCOUNT, c.count2) << c.extratic;
		Frame();
		EXPECT_EQ(tolmcom.data[1], c.first3) << c.extratic;
		EXPECT_EQ(tolmcom.data[0] & NCMD_TICCOUNT, c.count3) << c.extratic;
		EXPECT_EQ(nettics[0], 3) << c.extratic;
		EXPECT_EQ(gametic, 3) << c.extratic;
	}
	SetServerInt(net_extratic, 0);
}

// A node that needs more groups than a packet may carry ends the game rather than being sent a
// packet that reaches past the rings.
TEST_F(NetTest, ANodeThatMissedTooManyGroupsEndsTheGame)
{
	for (int count : { 35, 37 })
	{
		Net_ClearBuffers();
		specials.Reset();
		Net_NewMakeTic();
		maketic = gametic = 40;
		nettics[0] = 40;
		resendto[0] = 41 - count;
		std::string message;
		CaptureConsole([&] {
			try
			{
				Clock++;
				NetUpdate();
			}
			catch (const CRecoverableError &err)
			{
				message = err.GetMessage();
			}
		});
		if (count > 36)
		{
			EXPECT_EQ(message, "NetUpdate: Node 0 missed too many tics") << count;
		}
		else
		{
			EXPECT_EQ(message, "") << count;
			EXPECT_EQ(tolmcom.data[1], 41 - count) << count;
			EXPECT_EQ(nettics[0], 41) << count;
		}
	}
}

// The nodes of a packet-server game this program leads, played by the test: what it sends to
// each guest, and the packets the guests send it.
std::deque<Bytes> ToGuest[MAXNETNODES];
std::deque<std::pair<int, Bytes>> FromGuests;
void GuestSend(int node, const uint8_t *data, int len)
{
	if (node > 0 && node < MAXNETNODES)
	{
		ToGuest[node].push_back(Bytes(data, data + len));
	}
}
int GuestGet(uint8_t *data, int *len)
{
	if (FromGuests.empty())
	{
		return -1;
	}
	std::pair<int, Bytes> packet = FromGuests.front();
	FromGuests.pop_front();
	memcpy(data, packet.second.data(), packet.second.size());
	*len = int(packet.second.size());
	return packet.first;
}
const FNetTransport GuestTransport = { GuestSend, GuestGet };

// A chat line as a net command: the command, its flags and the text of length bytes.
Bytes ChatCommand(size_t length, char fill)
{
	return Join({ { DEM_CHAT, 0 }, Text(std::string(length, fill).c_str()) });
}

// A guest's play packet: its player's groups from first, each with its net commands and the
// consistency value 100 + the group.
Bytes GuestPacket(int first, const std::vector<Bytes> &commands)
{
	Bytes packet;
	int count = int(commands.size());
	packet.push_back(uint8_t(count < 3 ? count : 3));
	packet.push_back(uint8_t(first));
	if (count >= 3)
	{
		packet.push_back(uint8_t(count - 3));
	}
	packet.push_back(0);		// delay
	for (int g = 0; g < count; ++g)
	{
		packet.push_back(0);
		packet.push_back(uint8_t(100 + first + g));
		packet.insert(packet.end(), commands[g].begin(), commands[g].end());
		packet.push_back(DEM_CMDSAME);
	}
	return packet;
}

// One group of one player as a guest reads it from the leader's packet.
struct RelayedGroup { int player, group, consistancy; Bytes commands; };

// Reads a play packet this program sent: every group of every player it carries. The leader of a
// packet-server game writes its lowest group after the first.
std::vector<RelayedGroup> ReadRelay(const Bytes &packet, bool leader = true)
{
	std::vector<RelayedGroup> groups;
	FByteReader in(packet.data(), packet.size());
	int flags = ReadByte(in);
	int first = ReadByte(in);
	if (leader)
	{
		ReadByte(in);
	}
	if (flags & NCMD_RESENDREQ)
	{
		ReadByte(in);
	}
	int count = flags & NCMD_TICCOUNT;
	if (count == 3)
	{
		count += ReadByte(in);
	}
	if (flags & NCMD_LEAVERS)
	{
		in.Skip(size_t(ReadByte(in)));
	}
	ReadByte(in);		// delay
	std::vector<int> players = { consoleplayer };
	if (flags & NCMD_PLAYERLIST)
	{
		int n = ReadByte(in);
		for (int i = 1; i < n; ++i)
		{
			players.push_back(ReadByte(in));
		}
	}
	for (int p : players)
	{
		for (int g = first; g < first + count; ++g)
		{
			RelayedGroup read = { p, g, ReadWord(in), {} };
			int code = ReadByte(in);
			while (!in.Overrun() && code != DEM_CMDDELTA && code != DEM_CMDSAME)
			{
				const uint8_t *start = in.Pos() - 1;
				Net_SkipCommand(code, in);
				read.commands.insert(read.commands.end(), start, in.Pos());
				code = ReadByte(in);
			}
			if (code == DEM_CMDDELTA)
			{
				usercmd_t cmd;
				UnpackUserCmd(&cmd, nullptr, in);
			}
			groups.push_back(read);
		}
	}
	EXPECT_FALSE(in.Overrun());
	EXPECT_TRUE(in.AtEnd());
	return groups;
}

class RelayTest : public NetTest
{
protected:
	// This program leads a packet-server game with guests on nodes 1 and 2, players 1 and 2.
	void SetUp() override
	{
		NetTest::SetUp();
		for (auto &queue : ToGuest) queue.clear();
		FromGuests.clear();
		tolmcom.nodecount = tolmcom.playercount = 3;
		for (int i = 1; i < 3; ++i)
		{
			nodeingame[i] = playeringame[i] = true;
			playerfornode[i] = nodeforplayer[i] = i;
		}
		netgame = multiplayer = true;
		NetMode = NET_PacketServer;
		Net_Arbitrator = 0;
		I_SetNetTransport(&GuestTransport);
	}
	void TearDown() override
	{
		NetMode = NET_PeerToPeer;
		for (int i = 1; i < 3; ++i)
		{
			nodeingame[i] = playeringame[i] = false;
		}
		NetTest::TearDown();
	}
};

// A guest that floods this node with packets (here the same group again and again) is heard a
// bounded number of packets a call: the call returns, and later calls take the rest.
TEST_F(RelayTest, AFloodOfPacketsIsTakenAFewAtEachCall)
{
	const size_t flood = 20000;
	for (size_t i = 0; i < flood; ++i)
	{
		FromGuests.push_back({ 1, GuestPacket(0, { Bytes() }) });
	}
	GetPackets();
	EXPECT_GT(FromGuests.size(), 0u);
	EXPECT_LT(FromGuests.size(), flood);
	int calls = 1;
	while (!FromGuests.empty() && calls < int(flood))
	{
		GetPackets();
		++calls;
	}
	EXPECT_TRUE(FromGuests.empty());
	EXPECT_EQ(nettics[1], 1) << "the group itself was heard";
}

// Groups of one guest that together pass a packet's size reach the other guest over several
// packets, every group once and in order, each as its sender made it.
TEST_F(RelayTest, GroupsThatDoNotFitInOnePacketGoInTheNext)
{
	for (int i = 0; i < 12; ++i)
	{
		Frame();
	}
	ToGuest[2].clear();
	// Node 1 brings groups 0 to 11, four a packet, each group with a chat line of 1400 bytes.
	std::vector<Bytes> made;
	for (int g = 0; g < 12; ++g)
	{
		made.push_back(ChatCommand(1400, char('a' + g)));
	}
	for (int g = 0; g < 12; g += 4)
	{
		FromGuests.push_back({ 1, GuestPacket(g, std::vector<Bytes>(made.begin() + g, made.begin() + g + 4)) });
	}
	std::string message;
	CaptureConsole([&] {
		try
		{
			for (int i = 0; i < 4; ++i)
			{
				Frame();
			}
		}
		catch (const CRecoverableError &err)
		{
			message = err.GetMessage();
		}
	});
	EXPECT_EQ(message, "");
	EXPECT_EQ(nettics[1], 12);

	int next = 0, packets = 0;
	for (const Bytes &packet : ToGuest[2])
	{
		EXPECT_LE(packet.size(), size_t(MAX_MSGLEN));
		for (const RelayedGroup &group : ReadRelay(packet))
		{
			if (group.player != 1)
			{
				continue;
			}
			// A group may come again; none is passed over.
			ASSERT_LE(group.group, next);
			if (group.group == next)
			{
				EXPECT_EQ(group.commands, made[next]) << "group " << next;
				EXPECT_EQ(group.consistancy, 100 + next) << "group " << next;
				next++;
			}
		}
		packets++;
	}
	EXPECT_EQ(next, 12);
	EXPECT_GE(packets, 2);
}

// A group whose net commands pass what one player may put into it is refused on receipt with a
// message, so no relay ever has more to send than a packet holds: two such groups of node 1 no
// longer end the game for everyone. Each row: the net-command bytes in each of node 1's two
// groups (chat lines: three bytes more than the text), and whether they are taken.
TEST_F(RelayTest, GroupsWithMoreNetCommandsThanARelayCarriesAreRefused)
{
	const struct { size_t bytes; bool taken; } cases[] = {
		{ 9000, false },
		{ MAXGROUPNETCMDS + 1, false },
		{ MAXGROUPNETCMDS, true },
	};
	for (const auto &c : cases)
	{
		Net_ClearBuffers();
		specials.Reset();
		Net_NewMakeTic();
		for (int i = 1; i < 3; ++i)
		{
			nodeingame[i] = true;
		}
		for (auto &queue : ToGuest) queue.clear();
		Frame();
		FromGuests.push_back({ 1, GuestPacket(0, { ChatCommand(c.bytes - 3, 'x') }) });
		FromGuests.push_back({ 1, GuestPacket(1, { ChatCommand(c.bytes - 3, 'y') }) });
		std::string message;
		std::string out = CaptureConsole([&] {
			try
			{
				for (int i = 0; i < 3; ++i)
				{
					Frame();
				}
			}
			catch (const CRecoverableError &err)
			{
				message = err.GetMessage();
			}
		});
		EXPECT_EQ(message, "") << c.bytes;
		EXPECT_EQ(nettics[1], c.taken ? 2 : 0) << c.bytes;
		EXPECT_TRUE(nodeingame[1]) << c.bytes;
		// Said once for the node, though both of its packets are refused.
		const std::string said = "Node 1 sent more than " + std::to_string(MAXGROUPNETCMDS) +
			" bytes of net commands in one tic group; its packets are refused";
		size_t at = out.find(said);
		EXPECT_EQ(at != std::string::npos, !c.taken) << c.bytes << ": " << out;
		EXPECT_TRUE(at == std::string::npos || out.find(said, at + 1) == std::string::npos) << out;
		size_t relayed = 0;
		for (const Bytes &packet : ToGuest[2])
		{
			EXPECT_LE(packet.size(), size_t(MAX_MSGLEN));
			for (const RelayedGroup &group : ReadRelay(packet))
			{
				relayed += group.player == 1 ? group.commands.size() : 0;
			}
		}
		EXPECT_EQ(relayed, c.taken ? 2 * c.bytes : 0) << c.bytes;
	}
}

// A node asked to send again groups of its own that together pass a packet's size sends them over
// several packets, every group once and in order.
TEST_F(NetTest, AResendOfLargeGroupsGoesOverSeveralPackets)
{
	AddPeer();		// the peer answers nothing but its request
	std::vector<Bytes> made;
	for (int g = 0; g < 12; ++g)
	{
		made.push_back(ChatCommand(1500, char('a' + g)));
		Net_WriteBytes(made.back().data(), int(made.back().size()));
		Frame();
	}
	ASSERT_EQ(maketic, 12);
	ToPeer.clear();
	Deliver({ NCMD_RESENDREQ, 0, 0, 0 });
	ASSERT_EQ(resendto[1], 0);
	std::string message;
	CaptureConsole([&] {
		try
		{
			for (int i = 0; i < 3; ++i)
			{
				Frame();
			}
		}
		catch (const CRecoverableError &err)
		{
			message = err.GetMessage();
		}
	});
	EXPECT_EQ(message, "");
	int next = 0;
	for (const Bytes &packet : ToPeer)
	{
		EXPECT_LE(packet.size(), size_t(MAX_MSGLEN));
		for (const RelayedGroup &group : ReadRelay(packet, false))
		{
			ASSERT_LE(group.group, next);
			if (group.group == next && next < 12)
			{
				EXPECT_EQ(group.commands, made[next]) << "group " << next;
			}
			next = std::max(next, group.group + 1);
		}
	}
	EXPECT_GE(next, 12);
	EXPECT_GE(ToPeer.size(), 2u);
}

// Net commands made in one group past what a player may put into it wait, whole, for the next
// group; one too long for any group is dropped with a message and the rest still go.
TEST_F(NetTest, NetCommandsPastWhatAGroupCarriesWaitForTheNextGroup)
{
	specials.Reset();
	maketic = 0;
	Net_NewMakeTic();
	const Bytes a = ChatCommand(797, 'a'), b = ChatCommand(797, 'b'), c = ChatCommand(797, 'c');
	const Bytes huge = ChatCommand(1997, 'h'), d = ChatCommand(10, 'd');
	for (const Bytes &command : { a, b, huge, c, d })
	{
		Net_WriteBytes(command.data(), int(command.size()));
	}
	std::string out = CaptureConsole([] {
		maketic = 1;
		Net_NewMakeTic();
		Net_WriteByte(DEM_TOGGLEPAUSE);
		maketic = 2;
		Net_NewMakeTic();
	});
	EXPECT_NE(out.find("A net command of 2000 bytes is too long to send and is dropped"), std::string::npos) << out;
	auto group = [](int g) { return Bytes(specials.GroupData(g), specials.GroupData(g) + specials.GroupLength(g)); };
	EXPECT_EQ(group(0), Join({ a, b }));
	EXPECT_EQ(group(1), Join({ c, d, { DEM_TOGGLEPAUSE } }));
}

TEST_F(NetTest, AStalledGameStopsMakingCommands)
{
	AddPeer();		// the peer never answers
	for (int i = 0; i < 30; ++i)
	{
		Frame();
	}
	EXPECT_EQ(maketic, MAXAHEAD);
	EXPECT_EQ(gametic, 0);
}

TEST_F(NetTest, TheDriverRunsWhatTimeAndTheNodesAllow)
{
	// Each row: the tic groups every node has delivered, the tics of time passed, and the tics run.
	const struct { int available, realtics, run; } cases[] = {
		{ 10, 3, 4 },		// one extra to catch up
		{ 4, 3, 3 },
		{ 2, 3, 2 },
		{ 0, 0, 0 },
	};
	singletics = true;		// commands are made but not sent, so the rows set what arrived
	for (const auto &c : cases)
	{
		Net_ClearBuffers();
		nettics[0] = c.available;
		Clock += c.realtics;
		TryRunTics();
		EXPECT_EQ(gametic, c.run) << c.available << " available, " << c.realtics << " real";
	}
	singletics = false;
}

// With tics shared by dup the nodes count tic groups: tics that have arrived run at once, even
// on a slow frame whose network update already took a tic of time.
TEST_F(NetTest, TicGroupsThatArrivedRunOnASlowFrame)
{
	ticdup = 2;
	singletics = true;
	Net_ClearBuffers();
	gametic = 6;
	nettics[0] = 5;		// groups 0 to 4: game tics up to 10
	Clock += 1;
	// Every later reading of the clock finds another tic gone.
	I_GetTime = [](bool) { return Clock++; };
	TryRunTics();
	I_GetTime = TestGetTime;
	EXPECT_EQ(gametic, 7);
	singletics = false;
	ticdup = 1;
}

// A frame that runs no game tic because a node is late still ticks the console and menus once
// time has passed, so the player can leave a game that waits; with frames capped it waits at most
// one timer tic for the group. Each row: frames capped, whether the peer's group has arrived, the
// tics of time passed before the frame, the game tics run and the menu tics.
TEST_F(NetTest, AWaitingFrameKeepsTheConsoleAndMenusGoing)
{
	EXTERN_CVAR(Bool, cl_capfps);
	const struct { bool capped, arrived; int realtics, run, menutics; } cases[] = {
		{ false, false, 0, 0, 0 },
		{ false, false, 1, 0, 1 },
		{ true, false, 0, 0, 1 },		// returns after one timer tic of waiting
		{ true, true, 0, 1, 1 },		// runs the tic once the group is there
	};
	for (const auto &c : cases)
	{
		Net_ClearBuffers();
		AddPeer();
		Frame();		// the exchange has seen the clock: the row's tics are all that pass
		const int startmenu = DMenu::MenuTime;
		cl_capfps = c.capped;
		if (c.arrived)
		{
			Deliver(PeerPacket(0, { Yaw(1) }, nullptr));
		}
		Clock += c.realtics;
		// A frame that waits in the loop sees time go on while it waits.
		if (c.capped)
		{
			I_GetTime = [](bool) { return Clock++; };
		}
		TryRunTics();
		I_GetTime = TestGetTime;
		cl_capfps = false;
		EXPECT_EQ(gametic, c.run) << "capped " << c.capped << ", arrived " << c.arrived << ", " << c.realtics << " tics";
		EXPECT_EQ(DMenu::MenuTime - startmenu, c.menutics) << "capped " << c.capped << ", arrived " << c.arrived
			<< ", " << c.realtics << " tics";
	}
}

// A frame of many 2D pictures makes the commands of the time that passes while it draws, between
// its pictures; not while a menu is up.
TEST_F(NetTest, DrawingAPictureServicesTheNetwork)
{
	gamestate = GS_LEVEL;
	ASSERT_NE(V_PictureDrawnHook, nullptr);
	Frame();
	const int before = maketic;
	menuactive = MENU_On;
	Clock += 2;
	V_PictureDrawnHook();
	EXPECT_EQ(maketic, before) << "under a menu";
	menuactive = MENU_Off;
	V_PictureDrawnHook();
	EXPECT_EQ(maketic, before + 2);
}

TEST_F(NetTest, TwoNodesSeeTheSameCommands)
{
	AddPeer();
	gamestate = GS_LEVEL;
	new DCommandRecorder;

	// The peer answers each packet with its next command, and decodes ours as it would.
	std::vector<usercmd_t> peerMade, peerSawOfUs;
	usercmd_t peerLast = {}, oursLast = {};
	int peerMaketic = 0, oursNext = 0;
	for (int frame = 0; frame < 12; ++frame)
	{
		Button_Attack.bDown = frame % 3 == 1;
		Button_Forward.bDown = frame >= 5;
		Frame();
		while (!ToPeer.empty())
		{
			Bytes packet = ToPeer.front();
			ToPeer.pop_front();
			FByteReader in(packet.data(), packet.size());
			int flags = ReadByte(in);
			int first = ReadByte(in);
			int count = flags & NCMD_TICCOUNT;
			if (flags & NCMD_RESENDREQ)
			{
				ReadByte(in);
			}
			if (count == 3)
			{
				count += ReadByte(in);
			}
			ReadByte(in);		// delay
			for (int g = first; g < first + count; ++g)
			{
				ReadWord(in);
				int code = ReadByte(in);
				while (code != DEM_CMDDELTA && code != DEM_CMDSAME)
				{
					Net_SkipCommand(code, in);
					code = ReadByte(in);
				}
				usercmd_t cmd = oursLast;
				if (code == DEM_CMDDELTA)
				{
					UnpackUserCmd(&cmd, &oursLast, in);
				}
				if (g == oursNext)
				{
					peerSawOfUs.push_back(cmd);
					oursNext++;
				}
				oursLast = cmd;
			}
			ASSERT_FALSE(in.Overrun()) << "frame " << frame;
		}
		usercmd_t mine = Yaw(int16_t(frame * 10));
		mine.buttons = frame & 1 ? BT_JUMP : 0;
		FromPeer.push_back(PeerPacket(peerMaketic, { mine }, peerMaketic > 0 ? &peerLast : nullptr));
		peerLast = mine;
		peerMade.push_back(mine);
		peerMaketic++;
	}
	Frame();
	ASSERT_GE(Seen[1].size(), 10u);
	for (size_t i = 0; i < Seen[1].size(); ++i)
	{
		EXPECT_EQ(Seen[1][i], peerMade[i]) << "peer's tic " << i;
		ASSERT_LT(i, peerSawOfUs.size());
		EXPECT_EQ(Seen[0][i], peerSawOfUs[i]) << "our tic " << i;
	}
	EXPECT_TRUE(Seen[0][1].buttons & BT_ATTACK);
}

TEST_F(NetTest, SinglePlayStartsWithOneNode)
{
	// Each row: the command line after the program name, the tic duplication and what is printed.
	const struct { std::vector<const char *> args; int dup; const char *printed; } cases[] = {
		{ {}, 1, "player 1 of 1 (1 nodes)\n" },
		{ { "-dup", "3" }, 3, "player 1 of 1 (1 nodes)\n" },
		{ { "-dup", "9" }, 5, "player 1 of 1 (1 nodes)\n" },
		{ { "-dup", "x" }, 1, "player 1 of 1 (1 nodes)\n" },
		{ { "-host", "1" }, 1, "player 1 of 1 (1 nodes)\n" },
		{ { "-netmode", "1" }, 1, "Notice: Using PacketServer (netmode 1) over the internet is prone to running too slow "
			"on some internet configurations.\nIf the game is running well below expected speeds, use netmode 0 (P2P) "
			"instead.\nplayer 1 of 1 (1 nodes)\n" },
	};
	for (const auto &c : cases)
	{
		std::vector<const char *> argv = { "tarvel" };
		argv.insert(argv.end(), c.args.begin(), c.args.end());
		Args->Destroy();
		Args = new DArgs(int(argv.size()), const_cast<char **>(argv.data()));
		std::string out = CaptureConsole([] { D_CheckNetGame(); });
		EXPECT_EQ(out, c.printed);
		EXPECT_EQ(ticdup, c.dup);
		EXPECT_EQ(tolmcom.nodecount, 1);
		EXPECT_TRUE(nodeingame[0]);
		EXPECT_TRUE(playeringame[0]);
		EXPECT_FALSE(netgame);
	}
	NetMode = NET_PeerToPeer;
	ticdup = 1;
}

// Each row: the network mode (this node runs the game) and the lines written. Sends to this node
// itself are not listed; '|' marks where the header's fixed part ends, after the arbitrator's tic
// that a packet server's arbitrator sends the others.
TEST_F(NetTest, TheDebugFileListsPacketsSentAndReceived)
{
	const struct { int mode; const char *lines; } cases[] = {
		{ NET_PeerToPeer,
			"0/1 send 1 = (0 + 1, R -1) [  6]  1  0| 0  0  0  2 [[ 0 0 ]]\n"
			"0/1  get 1 = (0 + 1, R -1) [  9]  1  0| 0  0  0  1  4  0  5 <<   0>>\n" },
		{ NET_PacketServer,
			"0/1 send 1 = (0 + 1, R -1) [  7]  1  0  1| 0  0  0  2 [[ 0 0 ]]\n"
			"0/1  get 1 = (0 + 1, R -1) [  9]  1  0| 0  0  0  1  4  0  5 <<   0>>\n" },
	};
	for (const auto &c : cases)
	{
		Net_ClearBuffers();
		specials.Reset();
		Net_NewMakeTic();
		// As the network start leaves it: the exchange has just heard from every node.
		lastglobalrecvtime = Clock;
		AddPeer();
		NetMode = c.mode;
		debugfile = tmpfile();
		ASSERT_NE(debugfile, nullptr);
		Frame();
		Deliver(PeerPacket(0, { Yaw(5) }, nullptr));
		fflush(debugfile);
		rewind(debugfile);
		std::string text;
		char line[256];
		while (fgets(line, sizeof(line), debugfile) != nullptr)
		{
			text += line;
		}
		fclose(debugfile);
		debugfile = nullptr;
		EXPECT_EQ(text, c.lines) << "mode " << c.mode;
	}
	NetMode = NET_PeerToPeer;
}

TEST_F(NetTest, ASilentNodeIsMarkedWaitingAndAskedToResend)
{
	AddPeer();
	Frame();
	EXPECT_FALSE(players[1].waiting);
	Frame(103);		// 104 tics since the exchange started
	EXPECT_FALSE(players[1].waiting);
	Frame(1);
	EXPECT_TRUE(players[1].waiting);
	EXPECT_TRUE(remoteresend[1]);
	EXPECT_FALSE(players[0].waiting);

	// The next packet to the node asks for everything from what arrived last.
	ToPeer.clear();
	Frame();
	ASSERT_FALSE(ToPeer.empty());
	EXPECT_TRUE(ToPeer.back()[0] & NCMD_RESENDREQ);
	EXPECT_EQ(ToPeer.back()[2], 0);

	// Once its commands arrive, the game runs on and the mark goes.
	std::vector<usercmd_t> cmds(MAXAHEAD);
	Deliver(PeerPacket(0, cmds, nullptr));
	Frame();
	EXPECT_FALSE(players[1].waiting);
	EXPECT_GT(gametic, 0);
}

EXTERN_CVAR(Int, net_timeout);

namespace
{
uint32_t FakeMs;
uint32_t TestMs() { return FakeMs; }

// The clock of the timeout tests: a fake millisecond clock, net_timeout at 5 seconds and the
// buffers emptied; the real clock and the setting come back when it goes.
struct FFakeClock
{
	int savedTimeout;
	FFakeClock()
	{
		savedTimeout = net_timeout;
		net_timeout = 5;
		I_SetMSClock(TestMs);
		FakeMs = 100000;
		Net_ClearBuffers();
	}
	~FFakeClock()
	{
		I_SetMSClock(nullptr);
		net_timeout = savedTimeout;
	}
};
}

// A node that sends nothing while the game waits for it is named after a few seconds and dropped
// as if it had left once net_timeout seconds have passed; then the game goes on without it. Any
// packet from it starts the count again.
TEST_F(NetTest, ASilentNodeIsNamedThenDroppedAfterTheTimeout)
{
	EXTERN_CVAR(Int, net_timeout);
	FFakeClock clock;
	AddPeer();
	players[1].userinfo.Name = "Far";

	auto after = [this](uint32_t ms)
	{
		FakeMs += ms;
		return CaptureConsole([this] { Frame(); });
	};
	EXPECT_EQ(after(2900).find("Far"), std::string::npos);
	// A packet that brings nothing new still shows the node is there.
	Deliver(PeerPacket(0, {}, nullptr));
	EXPECT_EQ(after(2900).find("Far"), std::string::npos);
	std::string shown = after(100);
	EXPECT_NE(shown.find("Waiting for Far... (dropped after 5 seconds without an answer)"), std::string::npos) << shown;
	EXPECT_EQ(after(100).find("Waiting for Far"), std::string::npos);		// shown once
	EXPECT_TRUE(nodeingame[1]);
	EXPECT_EQ(gametic, 0);

	shown = after(1900);
	EXPECT_NE(shown.find("Far has not answered for 5 seconds and is dropped"), std::string::npos) << shown;
	EXPECT_FALSE(nodeingame[1]);
	EXPECT_EQ(players[1].playerState, PST_GONE);
	Frame();
	EXPECT_GT(gametic, 0);

	{
		testsupport::ScopedStartedConsole started;
		net_timeout = 1;
		EXPECT_EQ(net_timeout, NET_TIMEOUT_MIN);
	}
}

// A node that keeps sending packets but never the commands the game waits for is heard, so it
// is not dropped for silence; it is dropped once it has brought none for net_timeout seconds
// more than the longest a sound node may wait for another. A command it brings starts that count
// again.
TEST_F(NetTest, ANodeThatSendsNothingUsefulIsDroppedInTheEnd)
{
	FFakeClock clock;
	AddPeer();
	players[1].userinfo.Name = "Idle";

	// Empty packets every two seconds for ms milliseconds; what the frames printed.
	auto idle = [this](uint32_t ms)
	{
		return CaptureConsole([this, ms] {
			for (uint32_t spent = 0; spent < ms; spent += 2000)
			{
				FakeMs += 2000;
				Deliver(PeerPacket(nettics[1], {}, nullptr));
				Frame();
			}
		});
	};
	const uint32_t limit = uint32_t(5 + NET_STALL_BASE) * 1000u;
	std::string shown = idle(400000);
	EXPECT_EQ(shown.find("Idle"), std::string::npos) << shown;
	EXPECT_TRUE(nodeingame[1]);
	EXPECT_EQ(gametic, 0);

	Deliver(PeerPacket(0, { Yaw(1) }, nullptr));
	Frame();
	EXPECT_EQ(gametic, 1);
	shown = idle(limit - 2000);
	EXPECT_EQ(shown.find("Idle"), std::string::npos) << shown;
	EXPECT_TRUE(nodeingame[1]);
	EXPECT_EQ(gametic, 1);

	shown = idle(2000);
	EXPECT_NE(shown.find("Idle has sent none of the commands the game waits for in 605 seconds and is dropped"),
		std::string::npos) << shown;
	EXPECT_FALSE(nodeingame[1]);
	EXPECT_EQ(players[1].playerState, PST_GONE);
	Frame();
	EXPECT_GT(gametic, 1);
}

// A chat line is printed by every node it is meant for, with the game's chat sound. A team
// message reaches only the players of the sender's team and is printed in the team form; one from
// a player without a team is an ordinary message. Each row: the sender's team, the flags, and the
// line this node (player 0, team 0) prints, "" for none.
TEST(NetChat, TeamMessagesReachOnlyTheTeamWithTheChatSound)
{
	testsupport::SoundLevel snd(testsupport::ResourcesPath(), { "DSCHAT" }, "misc/chat dschat\n");
	ASSERT_TRUE(snd.ok) << snd.error;
	const FString savedSound = gameinfo.ChatSound;
	gameinfo.ChatSound = "misc/chat";
	consoleplayer = 0;
	players[0].userinfo.Team = 0;
	players[1].userinfo.Name = "Ann";
	struct Case { int team, flags; const char *text, *printed; };
	const Case cases[] = {
		{ 0, 0, "hi", "Ann\034*: hi\034*\n" },
		{ 1, 0, "hi", "Ann\034*: hi\034*\n" },
		{ 0, 2, "waves", "\034+* Ann\034+waves\034+\n" },
		{ 0, 1, "hi", "(Ann\034!): hi\034!\n" },
		{ 0, 3, "waves", "\034+* (Ann\034+)waves\034+\n" },
		{ 1, 1, "hi", "" },
		{ 255, 1, "hi", "Ann\034*: hi\034*\n" },
		{ 0, 0, "cut\034", "Ann\034*: cut\034*\n" },		// no colour escape left open
	};
	for (const Case &c : cases)
	{
		players[1].userinfo.Team = c.team;
		Bytes cmd = { uint8_t(c.flags) };
		cmd.insert(cmd.end(), c.text, c.text + strlen(c.text) + 1);
		FByteReader in(cmd.data(), cmd.size());
		size_t sounds = snd.out->Calls("StartSound").size();
		std::string printed = testsupport::CaptureConsoleWithColors([&] { Net_DoCommand(DEM_CHAT, in, 1); });
		EXPECT_EQ(printed, c.printed) << "team " << c.team << ", flags " << c.flags;
		EXPECT_TRUE(in.AtEnd());
		std::vector<testsupport::RecordedCall> started = snd.out->Calls("StartSound");
		ASSERT_EQ(started.size(), sounds + (*c.printed != 0 ? 1 : 0)) << "team " << c.team << ", flags " << c.flags;
		if (*c.printed != 0)
		{
			EXPECT_EQ(snd.Played(started.back()), "DSCHAT");
		}
	}
	players[0].userinfo.Team = players[1].userinfo.Team = 255;
	gameinfo.ChatSound = savedSound;
}

// Console text from another node is shown as its sender's words, with no colour left open.
TEST(NetChat, ConsoleTextFromAPeerNamesItsSender)
{
	players[1].userinfo.Name = "Ann";
	struct Case { const char *text, *printed; };
	const Case cases[] = {
		{ "Server: type quit\n", "Ann: Server: type quit\n" },
		{ "cut\034", "Ann: cut" },
	};
	for (const Case &c : cases)
	{
		Bytes cmd(c.text, c.text + strlen(c.text) + 1);
		FByteReader in(cmd.data(), cmd.size());
		std::string printed = testsupport::CaptureConsoleWithColors([&] { Net_DoCommand(DEM_CONSOLEPRINT, in, 1); });
		EXPECT_EQ(printed, c.printed);
		EXPECT_TRUE(in.AtEnd());
	}
}

// Music and centred text in the program's own voice: nothing in this program sends them, but
// demos may carry them. In a network game only a setting controller's are carried out. Each row:
// a network game, the sender a setting controller, and whether both are carried out.
TEST(NetText, MusicAndCentredTextComeFromWhoRunsTheGame)
{
	EXTERN_CVAR(Float, snd_musicvolume);
	testsupport::SoundLevel snd(testsupport::ResourcesPath(), { "DSCHAT" }, "", "", 2, 1,
		{ { "D_SONG", std::string(16, 'x') } });
	ASSERT_TRUE(snd.ok) << snd.error;
	testsupport::ScopedMessageBar bar;
	const float savedvolume = snd_musicvolume;
	// Silent, the song is only chosen: its name, order and looping are kept without a player.
	snd_musicvolume = 0.f;
	playeringame[1] = true;
	const struct { bool net, controller, done; } cases[] = {
		{ false, false, true }, { true, false, false }, { true, true, true },
	};
	for (const auto &c : cases)
	{
		netgame = multiplayer = c.net;
		players[1].settingsController = c.controller;
		S_StopMusic(true);
		mus_playing.Name = "";
		mus_playing.Order = 3;
		mus_playing.LoopSong = false;
		const Bytes stream = Join({ { DEM_SETMUSIC }, Text("D_SONG"), { DEM_MIDPRINT }, Text("centre\034"),
			{ DEM_CONSOLEPRINT }, Text("after\n") });
		FByteReader reader(stream.data(), stream.size());
		std::string out = testsupport::CaptureConsoleWithColors([&] {
			while (!reader.AtEnd() && !reader.Overrun())
			{
				Net_DoCommand(ReadByte(reader), reader, 1);
			}
		});
		std::string what = std::string(c.net ? "network game" : "single play") + (c.controller ? ", controller" : "");
		EXPECT_EQ(mus_playing.Name, c.done ? "D_SONG" : "") << what;
		if (c.done)
		{
			EXPECT_EQ(mus_playing.Order, 0) << what;
			EXPECT_TRUE(mus_playing.LoopSong) << what;
		}
		EXPECT_EQ(out.find("centre") != std::string::npos, c.done) << what << ": " << out;
		// The only escape after the text is the one that starts the closing bar's line feed.
		EXPECT_EQ(out.find("centre\034"), out.find("centre\034G\n")) << "no colour escape left open: " << out;
		for (int code : { DEM_SETMUSIC, DEM_MIDPRINT })
		{
			EXPECT_EQ(out.find("may not send net command " + std::to_string(code)) != std::string::npos, !c.done)
				<< what << ": " << out;
		}
		EXPECT_NE(out.find("after\n"), std::string::npos) << what << ": " << out;
	}
	S_StopMusic(true);
	mus_playing.Name = "";
	LastSong = "";
	snd_musicvolume = savedvolume;
	netgame = multiplayer = false;
	playeringame[1] = false;
	players[1].settingsController = false;
}

// A peer is not trusted to check its own player's rights: every node refuses the commands the
// sender may not give, reads past their arguments and runs what follows.
TEST(NetCommandRights, CommandsBeyondTheSendersRightsAreRefusedOnEveryNode)
{
	FIntCVar setting("sv_rightstest", 1, CVF_SERVERINFO);
	EXTERN_CVAR(Bool, sv_cheats);
	bool savedcheats = sv_cheats;
	sv_cheats = false;
	netgame = multiplayer = true;
	playeringame[1] = true;
	players[1].settingsController = false;
	players[0].settingsController = true;
	const struct { const char *what; Bytes command; } cases[] = {
		{ "a server setting", { DEM_SERVERSETTING, 0x40 | 13, 's', 'v', '_', 'r', 'i', 'g', 'h', 't', 's', 't', 'e', 's', 't', 0, 0, 0, 9 } },
		{ "a server flag", { DEM_SERVERFLAG, 13, 's', 'v', '_', 'r', 'i', 'g', 'h', 't', 's', 't', 'e', 's', 't', 0x21 } },
		{ "making itself a controller", { DEM_CONTROLLERADD, 1 } },
		{ "removing the arbitrator's control", { DEM_CONTROLLERREMOVE, 0 } },
		{ "a new map", { DEM_NEWMAP, 'M', 'A', 'P', '0', '2', 0 } },
		{ "a new map at a spot", { DEM_NEWMAPAT, 1, 'M', 'A', 'P', '0', '2', 0 } },
		{ "the end of the game", { DEM_ENDGAME } },
		{ "a gift", { DEM_GIVE, 'A', 'l', 'l', 0, 0, 1 } },
		{ "a take", { DEM_TAKE, 'A', 'l', 'l', 0, 0, 1 } },
		{ "a warp", { DEM_WARPXY, 0, 0, 0, 0 } },
		{ "a summon", { DEM_SPAWN, 'Z', 'o', 'm', 'b', 'i', 'e', 0 } },
		{ "a kill by class", { DEM_KILLBYCLASS, 'Z', 'o', 'm', 'b', 'i', 'e', 0 } },
		{ "a bot", { DEM_BOTJOIN, 0, 'b', 0, 0, 0, 0, 0 } },
		{ "clearing the bots", { DEM_BOTSCLEAR } },
	};
	for (const auto &c : cases)
	{
		Bytes stream = c.command;
		Bytes after = { DEM_CONSOLEPRINT, 'o', 'n', '\n', 0 };
		stream.insert(stream.end(), after.begin(), after.end());
		FByteReader reader(stream.data(), stream.size());
		gameaction = ga_nothing;
		std::string out = CaptureConsole([&] {
			while (!reader.AtEnd() && !reader.Overrun())
			{
				Net_DoCommand(ReadByte(reader), reader, 1);
			}
		});
		EXPECT_FALSE(reader.Overrun()) << c.what;
		EXPECT_NE(out.find("may not send net command " + std::to_string(c.command[0])), std::string::npos) << c.what << ": " << out;
		EXPECT_NE(out.find("on\n"), std::string::npos) << c.what << ": " << out;
		EXPECT_EQ(*setting, 1) << c.what;
		EXPECT_FALSE(players[1].settingsController) << c.what;
		EXPECT_TRUE(players[0].settingsController) << c.what;
		EXPECT_EQ(gameaction, ga_nothing) << c.what;
	}

	// The same setting from a controller is applied.
	Bytes allowed = cases[0].command;
	FByteReader reader(allowed.data(), allowed.size());
	CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, 0); });
	EXPECT_EQ(*setting, 9);

	netgame = multiplayer = false;
	playeringame[1] = false;
	sv_cheats = savedcheats;
}

// The arbitrator's node is not trusted to check whom it names: every node changes the controller
// list only for a human player in the game other than the arbitrator. Each row: the command, the
// player named, and whether the change is made.
TEST(NetCommandRights, TheControllerListChangesOnlyForHumanPlayersInTheGame)
{
	netgame = multiplayer = true;
	Net_Arbitrator = 0;
	bool ingame[4];
	for (int i = 0; i < 4; ++i)
	{
		ingame[i] = playeringame[i];
		playeringame[i] = i < 3;
	}
	players[2].bot = new DBot;
	const struct { int code, target; bool done; } cases[] = {
		{ DEM_CONTROLLERADD, 1, true },
		{ DEM_CONTROLLERREMOVE, 1, true },
		{ DEM_CONTROLLERADD, 2, false },		// a bot
		{ DEM_CONTROLLERADD, 3, false },		// nobody plays there
		{ DEM_CONTROLLERREMOVE, 0, false },		// the arbitrator itself
		{ DEM_CONTROLLERADD, 9, false },		// no slot
	};
	for (const auto &c : cases)
	{
		players[0].settingsController = true;
		players[1].settingsController = c.code == DEM_CONTROLLERREMOVE;
		players[2].settingsController = players[3].settingsController = false;
		const bool before = c.target < MAXPLAYERS && players[c.target].settingsController;
		Bytes stream = { uint8_t(c.code), uint8_t(c.target), DEM_CONSOLEPRINT, 'o', 'n', '\n', 0 };
		FByteReader reader(stream.data(), stream.size());
		std::string out = CaptureConsole([&] {
			while (!reader.AtEnd() && !reader.Overrun())
			{
				Net_DoCommand(ReadByte(reader), reader, 0);
			}
		});
		std::string what = std::to_string(c.code) + " for player " + std::to_string(c.target);
		EXPECT_FALSE(reader.Overrun()) << what;
		EXPECT_EQ(out.find("may not send net command " + std::to_string(c.code)) == std::string::npos, c.done)
			<< what << ": " << out;
		EXPECT_NE(out.find("on\n"), std::string::npos) << what << ": " << out;
		if (c.target < MAXPLAYERS)
		{
			EXPECT_EQ(players[c.target].settingsController, c.done ? !before : before) << what;
		}
	}
	players[2].bot = nullptr;
	players[1].settingsController = players[2].settingsController = players[3].settingsController = false;
	players[0].settingsController = true;
	for (int i = 0; i < 4; ++i)
	{
		playeringame[i] = ingame[i];
	}
	netgame = multiplayer = false;
}

// A command no node can read drops the peer that sent it, on every node alike; the game goes on.
TEST(NetCommandRights, AnUnknownCommandDropsItsSender)
{
	netgame = multiplayer = true;
	consoleplayer = 0;
	tolmcom.nodecount = 3;
	for (int i = 0; i < 3; ++i)
	{
		playeringame[i] = nodeingame[i] = true;
		nodeforplayer[i] = playerfornode[i] = i;
		players[i].playerState = PST_LIVE;
	}
	Bytes stream = { 250, 1, 2, 3 };
	FByteReader reader(stream.data(), stream.size());
	std::string out = CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, 1); });
	EXPECT_NE(out.find("Unknown net command: 250"), std::string::npos) << out;
	EXPECT_NE(out.find("is dropped"), std::string::npos) << out;
	EXPECT_EQ(players[1].playerState, PST_GONE);
	EXPECT_FALSE(nodeingame[1]);
	EXPECT_TRUE(nodeingame[2]);
	EXPECT_EQ(players[2].playerState, PST_LIVE);

	// This node's own player is never dropped by its own node.
	FByteReader own(stream.data(), stream.size());
	CaptureConsole([&] { Net_DoCommand(ReadByte(own), own, 0); });
	EXPECT_TRUE(nodeingame[0]);
	EXPECT_EQ(players[0].playerState, PST_LIVE);

	for (int i = 0; i < 3; ++i)
	{
		playeringame[i] = nodeingame[i] = false;
		players[i].playerState = PST_LIVE;
	}
	tolmcom.nodecount = 1;
	netgame = multiplayer = false;
}

namespace
{

// Killing and removing by class: exactly that class, awake monsters only for a kill, never a
// player's body for a removal; a name that is no actor class says so.
TEST(NetCommandsByClass, KillAndRemoveByClass)
{
	testsupport::MoverLevel room(testsupport::ResourcesPath(), 4, 1);
	ASSERT_TRUE(room.ok) << room.error;
	AActor *awake = room.PlaceBody(0, "RodoveZuz");
	AActor *dormant = room.PlaceBody(1, "RodoveZuz");
	AActor *body = room.PlaceBody(2, "Body");
	ASSERT_TRUE(awake != nullptr && dormant != nullptr && body != nullptr);
	dormant->flags2 |= MF2_DORMANT;
	auto run = [](int code, const char *name)
	{
		Bytes stream = { uint8_t(code) };
		for (const char *p = name; *p != 0; ++p) stream.push_back(uint8_t(*p));
		stream.push_back(0);
		FByteReader reader(stream.data(), stream.size());
		return CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, 0); });
	};
	EXPECT_NE(run(DEM_KILLBYCLASS, "RodoveZuz").find("Killed 1 monsters of type RodoveZuz."), std::string::npos);
	EXPECT_LE(awake->health, 0);
	EXPECT_GT(dormant->health, 0);
	EXPECT_NE(run(DEM_KILLBYCLASS, "NoSuchThing").find("NoSuchThing is not an actor class."), std::string::npos);
	EXPECT_NE(run(DEM_REMOVEBYCLASS, "Body").find("Removed 1 actors of type Body."), std::string::npos);
	int bodies = 0;
	TThinkerIterator<AActor> it;
	for (AActor *a; (a = it.Next()) != nullptr;)
	{
		if (a->GetClass()->TypeName == FName("Body") && !(a->ObjectFlags & OF_EuthanizeMe)) bodies++;
	}
	EXPECT_EQ(bodies, 0);

	// A class that another replaces: the monsters of both die, and the sum is reported; the
	// dormant one still neither dies nor counts.
	AActor *zuz = room.PlaceBody(3, "RodoveZuz");
	AActor *guy = room.PlaceBody(3, "ShotgunGuy");
	ASSERT_TRUE(zuz != nullptr && guy != nullptr);
	FActorInfo *replaced = PClass::FindClass("RodoveZuz")->ActorInfo;
	FActorInfo *savedreplacement = replaced->Replacement;
	replaced->Replacement = PClass::FindClass("ShotgunGuy")->ActorInfo;
	std::string out = run(DEM_KILLBYCLASS, "RodoveZuz");
	replaced->Replacement = savedreplacement;
	EXPECT_NE(out.find("Killed 2 monsters of type RodoveZuz."), std::string::npos) << out;
	EXPECT_LE(zuz->health, 0);
	EXPECT_LE(guy->health, 0);
	EXPECT_GT(dormant->health, 0);

	// A player's body stays, with the message; the other actors of its class go.
	AActor *pawn = room.PlaceBody(0, "PlayerBody");
	AActor *doll = room.PlaceBody(1, "PlayerBody");
	ASSERT_TRUE(pawn != nullptr && doll != nullptr);
	pawn->player = &players[0];
	EXPECT_EQ(run(DEM_REMOVEBYCLASS, "PlayerBody"), "Cannot remove live players!\nRemoved 1 actors of type PlayerBody.\n");
	EXPECT_FALSE(pawn->ObjectFlags & OF_EuthanizeMe);
	EXPECT_TRUE(doll->ObjectFlags & OF_EuthanizeMe);
	pawn->player = nullptr;
}

}

namespace
{

// Summons: in front of the player's body, clear of it by the summoned thing's width and 8 units
// up; friends belong to the player, foes to nobody, placed forms take an angle, a thing id and a
// special; a missile class is fired instead; without a body or a class nothing happens.
TEST(NetCommandsByClass, SummonsAppearInFrontOfTheBody)
{
	testsupport::MoverLevel room(testsupport::ResourcesPath(), 4, 1);
	ASSERT_TRUE(room.ok) << room.error;
	AActor *pawn = room.PlaceBody(0, "PlayerBody");
	ASSERT_NE(pawn, nullptr);
	pawn->angle = 0;
	pawn->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(pawn);
	auto run = [](Bytes stream)
	{
		FByteReader reader(stream.data(), stream.size());
		CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, 0); });
	};
	auto newest = [](const char *cls)
	{
		AActor *found = nullptr;
		TThinkerIterator<AActor> it;
		for (AActor *a; (a = it.Next()) != nullptr;)
		{
			if (a->GetClass()->TypeName == FName(cls)) found = a;
		}
		return found;
	};
	run({ DEM_SPAWN, 'B', 'o', 'd', 'y', 0 });
	AActor *plain = newest("Body");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->x, pawn->x + 48 * FRACUNIT);
	EXPECT_EQ(plain->y, pawn->y);
	EXPECT_FALSE(plain->flags & MF_FRIENDLY);

	plain->Destroy();
	run({ DEM_SPAWNFRIEND, 'B', 'o', 'd', 'y', 0 });
	AActor *friendly = newest("Body");
	ASSERT_NE(friendly, nullptr);
	EXPECT_TRUE(friendly->flags & MF_FRIENDLY);
	EXPECT_EQ(friendly->FriendPlayer, 1);

	friendly->Destroy();
	// Placed: 90 degrees, thing id 7, special 80 with its first argument 3.
	run({ DEM_SPAWNPLACED, 'B', 'o', 'd', 'y', 0, 0, 90, 0, 7, 80, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	AActor *placed = newest("Body");
	ASSERT_NE(placed, nullptr);
	EXPECT_EQ(placed->angle, angle_t(0) - angle_t(90) * 0xB60B60u);
	EXPECT_EQ(placed->tid, 7);
	EXPECT_EQ(placed->special, 80);
	EXPECT_EQ(placed->args[0], 3);

	run({ DEM_SPAWN, 'R', 'o', 'c', 'k', 'e', 't', 0 });
	AActor *rocket = newest("Rocket");
	ASSERT_NE(rocket, nullptr);
	EXPECT_EQ(rocket->target, pawn) << "fired by the body";
	EXPECT_GT(rocket->velx, 0);
	// A placed missile is fired the same way; the placement is not applied to it.
	rocket->Destroy();
	run({ DEM_SPAWNPLACED, 'R', 'o', 'c', 'k', 'e', 't', 0, 0, 90, 0, 7, 80, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	rocket = newest("Rocket");
	ASSERT_NE(rocket, nullptr);
	EXPECT_EQ(rocket->target, pawn);
	EXPECT_EQ(rocket->angle, pawn->angle);
	EXPECT_EQ(rocket->tid, 0);
	EXPECT_EQ(rocket->special, 0);
	EXPECT_EQ(rocket->args[0], 0);

	// A friend that counts as a kill is taken off the level's monster total; a plain summon adds
	// to it.
	const int monsters = level.total_monsters;
	run({ DEM_SPAWN, 'R', 'o', 'd', 'o', 'v', 'e', 'Z', 'u', 'z', 0 });
	EXPECT_EQ(level.total_monsters, monsters + 1);
	run({ DEM_SPAWNFRIEND, 'R', 'o', 'd', 'o', 'v', 'e', 'Z', 'u', 'z', 0 });
	AActor *ally = newest("RodoveZuz");
	ASSERT_NE(ally, nullptr);
	EXPECT_TRUE(ally->flags & MF_FRIENDLY);
	EXPECT_EQ(level.total_monsters, monsters + 1);

	int before = 0;
	{
		TThinkerIterator<AActor> it;
		for (AActor *a; (a = it.Next()) != nullptr;) before++;
	}
	run({ DEM_SPAWN, 'N', 'o', 'n', 'e', 'S', 'u', 'c', 'h', 0 });
	players[0].mo = nullptr;
	run({ DEM_SPAWN, 'B', 'o', 'd', 'y', 0 });
	int after = 0;
	{
		TThinkerIterator<AActor> it;
		for (AActor *a; (a = it.Next()) != nullptr;) after++;
	}
	EXPECT_EQ(after, before);
	pawn->player = nullptr;
}

}

// ---------------------------------------------------------------------------------------------
// What a player without rights may order every node to do

namespace
{

// The state a player's command may touch: the game, the settings and every player but the one
// given, which is the sender's own.
std::string SharedState(int sender)
{
	std::string state;
	auto add = [&](const std::string &what) { state += what + "\n"; };
	add("gameaction " + std::to_string(int(gameaction)) + " save " + savegamefile.GetChars());
	add("arbitrator " + std::to_string(Net_Arbitrator));
	for (const char *name : { "sv_cheats", "teamplay", "skill", "save_dir", "net_rightsrule", "net_rightsprogram" })
	{
		FBaseCVar *var = FindCVar(name, nullptr);
		add(std::string(name) + " " + (var != nullptr ? var->GetGenericRep(CVT_String).String : "-"));
	}
	int actors = 0;
	TThinkerIterator<AActor> it;
	for (AActor *a; (a = it.Next()) != nullptr;) actors++;
	add("actors " + std::to_string(actors));
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i] || i == sender)
		{
			continue;
		}
		const player_t &p = players[i];
		std::string line = "player " + std::to_string(i) + " state " + std::to_string(p.playerState) + " controller " +
			std::to_string(p.settingsController) + " fov " + std::to_string(p.desiredFov) + " cheats " +
			std::to_string(p.cheatFlags) + " node " + std::to_string(nodeingame[nodeforplayer[i]]);
		if (p.mo != nullptr)
		{
			line += " health " + std::to_string(p.mo->health) + " at " + std::to_string(p.mo->x) + "," + std::to_string(p.mo->y);
			for (AInventory *item = p.mo->Inventory; item != nullptr; item = item->Inventory)
			{
				line += std::string(" ") + item->GetClass()->TypeName.GetChars() + "x" + std::to_string(item->Amount);
			}
		}
		line += " slots";
		for (const FWeaponSlot &slot : p.weapons.Slots)
		{
			line += " " + std::to_string(slot.Size());
		}
		add(line);
	}
	return state;
}

}

// Every command code, as sent by player 1 of a network game who is neither the arbitrator nor a
// setting controller, with cheats off: where the player may not act, nothing changes on the
// receiving node; what the player may do touches only his own player (and pausing, which any
// player may). The player's own state counts as shared where he may not change even that.
TEST_F(NetTest, ACommandOfAPlayerWithoutRightsChangesOnlyWhatThePlayerMay)
{
	EXTERN_CVAR(Bool, sv_cheats);
	FStringCVar rule("net_rightsrule", "kept", CVF_SERVERINFO);
	FStringCVar program("net_rightsprogram", "kept", CVF_ARCHIVE);
	testsupport::TempDir folder;
	folder.AddFile("host.wbk", "the host's save");
	UCVarValue dir;
	dir.String = folder.Path().c_str();
	FindCVar("save_dir", nullptr)->SetGenericRep(dir, CVT_String);
	bool savedcheats = sv_cheats;
	sv_cheats = false;
	AddPeer();
	gamestate = GS_LEVEL;
	consoleplayer = 0;
	Net_Arbitrator = 0;
	players[0].settingsController = true;
	players[1].settingsController = false;
	players[0].desiredFov = players[1].desiredFov = 90.f;
	const PClass *pistol = PClass::FindClass("Pistol");
	ASSERT_NE(pistol, nullptr);
	players[0].weapons.Slots[2].AddWeapon(pistol);
	players[1].weapons.Slots[2].AddWeapon(pistol);

	enum Right { Refused, Own, Pause, Dropped };
	const Bytes spawnplaced = Join({ Text("Pistol"), Bytes(25, 0) });
	const Bytes rulechange = Join({ { 0xC0 | 14 }, { 'n', 'e', 't', '_', 'r', 'i', 'g', 'h', 't', 's', 'r', 'u', 'l', 'e' }, Text("changed") });
	// Each row: the code, its arguments, and what the player may do with it.
	struct Row { int code; Bytes args; Right right; };
	const Row rows[] = {
		{ DEM_SETMUSIC, Text("D_RUNNIN"), Refused },
		{ DEM_CONSOLEPRINT, Text("hello\n"), Own },
		{ DEM_MIDPRINT, Text("hello"), Refused },
		{ DEM_USERINFO, Text("\\name\\Other"), Own },
		{ DEM_SERVERSETTING, rulechange, Refused },
		{ DEM_CHEAT, { CHEAT_GOD }, Refused },
		{ DEM_GIVE, Join({ Text("All"), { 0, 1 } }), Refused },
		{ DEM_CHAT, Join({ { 0 }, Text("hello") }), Own },
		{ DEM_NEWMAP, Text("MAP01"), Refused },
		{ DEM_KILLSELF, {}, Own },
		{ DEM_BOTJOIN, Join({ { 0 }, Text("\\name\\bot"), { 0, 0, 0, 0 } }), Refused },
		{ DEM_BOTSCLEAR, {}, Refused },
		{ DEM_USEALLITEMS, {}, Own },
		{ DEM_USEITEM, { 0x7F, 0xFF, 0xFF, 0xFF }, Own },
		{ DEM_TOGGLEPAUSE, {}, Pause },
		{ DEM_SAVE, Join({ Text("../../.profile"), Text("x") }), Refused },
		{ DEM_SAVE, Join({ Text(".."), Text("x") }), Refused },
		{ DEM_SAVE, Join({ Text("host.wbk"), Text("x") }), Refused },
		{ DEM_SPAWN, Text("Pistol"), Refused },
		{ DEM_FOVALL, { 30 }, Refused },
		{ DEM_FOVSELF, { 30 }, Own },
		{ DEM_NEWMAPAT, Join({ { 1 }, Text("MAP01") }), Refused },
		{ DEM_SCRIPTNUM, { 0, 1, 0 }, Refused },
		{ DEM_SERVERFLAG, { 14, 'n', 'e', 't', '_', 'r', 'i', 'g', 'h', 't', 's', 'r', 'u', 'l', 'e', 0x21 }, Refused },
		{ DEM_DROPITEM, { 0x7F, 0xFF, 0xFF, 0xFF }, Own },
		{ DEM_WARPXY, { 0, 64, 0, 64 }, Refused },
		{ DEM_VIEWLEVEL, {}, Own },
		{ DEM_SPAWNFRIEND, Text("Pistol"), Refused },
		{ DEM_DECALSPRAY, Text("Scorch"), Own },
		{ DEM_CROUCHTOGGLE, {}, Own },
		{ DEM_SCRIPTNUMALWAYS, { 0, 1, 0 }, Refused },
		{ DEM_AUTOSAVECHECK, {}, Refused },
		{ DEM_AUTOSAVENOW, {}, Refused },
		{ DEM_MORPHTO, Text("PlayerPawn"), Refused },
		{ DEM_SPAWNFOE, Text("Pistol"), Refused },
		{ DEM_TAKE, Join({ Text("All"), { 0, 1 } }), Refused },
		{ DEM_CONTROLLERADD, { 1 }, Refused },
		{ DEM_CONTROLLERREMOVE, { 0 }, Refused },
		{ DEM_KILLBYCLASS, Text("PlayerPawn"), Refused },
		{ DEM_SPAWNPLACED, spawnplaced, Refused },
		{ DEM_SPAWNFRIENDPLACED, spawnplaced, Refused },
		{ DEM_SPAWNFOEPLACED, spawnplaced, Refused },
		{ DEM_SLOTDEFAULT, { 3, 1 }, Own },
		{ DEM_SLOTADD, { 3, 1 }, Own },
		{ DEM_SLOTSET, { 2, 0 }, Own },
		{ DEM_SPAWNALLY, Text("Pistol"), Refused },
		{ DEM_CONVREPLY, { 0, 0, 0 }, Refused },
		{ DEM_CONVCLOSE, {}, Own },
		{ DEM_CONVNULL, {}, Own },
		{ DEM_LINESPECIAL, { 80, 1, 0, 0, 0, 1 }, Refused },
		{ DEM_PITCHLIMITS, { 10, 10 }, Own },
		{ DEM_INTERNEXT, {}, Own },
		{ DEM_SCRIPTNAMED, Join({ Text("Secret"), { 0 } }), Refused },
		{ DEM_OWNVIEW, {}, Own },
		{ DEM_SLOTSETFOR, { 0, 2, 0 }, Refused },
		{ DEM_REMOVEBYCLASS, Text("Pistol"), Refused },
		{ DEM_ENDGAME, {}, Refused },
	};
	for (int code = 0; code < 256; ++code)
	{
		if (code == DEM_CMDDELTA || code == DEM_CMDSAME)
		{
			continue;		// the user command itself, never a net command
		}
		std::vector<const Row *> found;
		for (const Row &row : rows)
		{
			if (row.code == code) found.push_back(&row);
		}
		if (found.empty())
		{
			// A code no node can read drops its sender: only the sender's own player changes.
			ASSERT_FALSE(Net_IsCommandCode(code) && code != DEM_DEMOEND && code != DEM_PLAYERLEFT)
				<< "no row for net command " << code;
		}
		const Bytes junk = { 1, 2, 3 };
		for (size_t r = 0; r < std::max<size_t>(found.size(), 1); ++r)
		{
			const Bytes &args = found.empty() ? junk : found[r]->args;
			Right right = found.empty() ? Dropped : found[r]->right;
			gametic += 10 * TICRATE;
			std::string others = SharedState(1), all = SharedState(-1);
			Bytes stream = Join({ { uint8_t(code) }, args });
			FByteReader reader(stream.data(), stream.size());
			CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, 1); });
			std::string what = "net command " + std::to_string(code) + " row " + std::to_string(r);
			EXPECT_EQ(SharedState(1), others) << what;
			if (right == Refused)
			{
				EXPECT_EQ(SharedState(-1), all) << what;
			}
			EXPECT_EQ(paused, right == Pause ? 2 : 0) << what;
			// Put back what the sender may change of his own, for the next row.
			paused = 0;
			gameaction = ga_nothing;
			nodeingame[1] = playeringame[1] = true;
			players[1].playerState = PST_LIVE;
			tolmcom.nodecount = 2;
		}
	}
	sv_cheats = savedcheats;
	dir.String = "";
	FindCVar("save_dir", nullptr)->SetGenericRep(dir, CVT_String);
}

// A script that is not made for network use starts from another node only with cheats on; one
// made for it starts; all three script commands carry the network start.
TEST_F(NetTest, ScriptsFromAnotherNodeStartOnlyWhenMadeForTheNetwork)
{
	EXTERN_CVAR(Bool, sv_cheats);
	bool savedcheats = sv_cheats;
	testsupport::AcsAssembler a;
	a.ScriptName("Secret");
	for (int num : { 1, 2, -1 })
	{
		int l = a.NewLabel();
		a.Place(l).Push(num).Op1(27, 0).End();
		a.ScriptAt(num, SCRIPT_Closed, 0, l);
	}
	a.ScriptFlags(2, SFLAG_Net);
	ASSERT_NE(testsupport::LoadAcsModule(a.Build()), nullptr);
	AddPeer();
	gamestate = GS_LEVEL;
	auto running = [] {
		int n = 0;
		if (DACSThinker::ActiveThinker != nullptr)
		{
			for (DLevelScript *s = DACSThinker::ActiveThinker->HeadScript; s != nullptr; s = s->NextScript) n++;
		}
		return n;
	};
	// Each row: the command, cheats on, and whether the script starts.
	const struct { Bytes command; bool cheats; bool starts; } cases[] = {
		{ { DEM_SCRIPTNUM, 0, 1, 0 }, false, false },
		{ { DEM_SCRIPTNUMALWAYS, 0, 1, 0 }, false, false },
		{ Join({ { DEM_SCRIPTNAMED }, Text("Secret"), { 0 } }), false, false },
		{ { DEM_SCRIPTNUM, 0, 2, 0 }, false, true },
		{ { DEM_SCRIPTNUM, 0, 1, 0 }, true, true },
	};
	for (const auto &c : cases)
	{
		sv_cheats.ForceSet(FBaseCVar::FromBool(c.cheats, CVT_Bool), CVT_Bool);
		int before = running();
		FByteReader reader(c.command.data(), c.command.size());
		std::string out = CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, 1); });
		EXPECT_EQ(running() - before, c.starts ? 1 : 0) << int(c.command[0]) << " " << c.cheats;
		EXPECT_EQ(out.find("tried to puke") == std::string::npos, c.starts) << out;
	}
	sv_cheats.ForceSet(FBaseCVar::FromBool(savedcheats, CVT_Bool), CVT_Bool);
	FBehavior::StaticUnloadModules();
}

// A script start reads every argument it carries and passes the first four; a line special reads
// every argument and uses the first five. Script 1 keeps its four arguments in world variables
// 0 to 3; special 84 starts a script with its other four arguments.
TEST_F(NetTest, ScriptsAndSpecialsReadEveryArgumentAndUseTheFirstOnes)
{
	testsupport::AcsAssembler a;
	a.ScriptName("Kept");
	for (int num : { 1, -1 })
	{
		int l = a.NewLabel();
		a.Place(l);
		for (int i = 0; i < 4; ++i) a.Op1(PCD::LocalPush, i).Op1(PCD::WorldAssign, i);
		a.End();
		a.ScriptAt(num, SCRIPT_Closed, 4, l);
	}
	ASSERT_NE(testsupport::LoadAcsModule(a.Build()), nullptr);
	gamestate = GS_LEVEL;
	auto longs = [](std::initializer_list<int> values) {
		Bytes out;
		for (int v : values) out.insert(out.end(), { uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) });
		return out;
	};
	// Each row: the command and the four values the script keeps.
	const struct { const char *what; Bytes command; int kept[4]; } cases[] = {
		{ "six to a numbered script", Join({ { DEM_SCRIPTNUM, 0, 1, 6 }, longs({ 21, 22, 23, 24, 25, 26 }) }), { 21, 22, 23, 24 } },
		{ "six to a named one, always", Join({ { DEM_SCRIPTNAMED }, Text("Kept"), { 0x80 | 6 }, longs({ 31, 32, 33, 34, 35, 36 }) }),
			{ 31, 32, 33, 34 } },
		{ "two: the rest are 0", Join({ { DEM_SCRIPTNUMALWAYS, 0, 1, 2 }, longs({ 41, 42 }) }), { 41, 42, 0, 0 } },
		{ "seven to a special", Join({ { DEM_LINESPECIAL, 84, 7 }, longs({ 1, 51, 52, 53, 54, 55, 56 }) }), { 51, 52, 53, 54 } },
	};
	for (const auto &c : cases)
	{
		for (int i = 0; i < 4; ++i) ACS_WorldVars[i] = -1;
		const Bytes stream = Join({ c.command, { DEM_CONSOLEPRINT }, Text("after\n") });
		FByteReader reader(stream.data(), stream.size());
		std::string out = CaptureConsole([&] {
			while (!reader.AtEnd() && !reader.Overrun())
			{
				Net_DoCommand(ReadByte(reader), reader, 0);
			}
			DThinker::RunThinkers();
		});
		EXPECT_FALSE(reader.Overrun()) << c.what;
		EXPECT_NE(out.find("after\n"), std::string::npos) << c.what << ": the next command is read where it starts\n" << out;
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(ACS_WorldVars[i], c.kept[i]) << c.what << ", argument " << i;
		}
	}
	FBehavior::StaticUnloadModules();
}

// A named script start looks the name up without adding it to the name table, which a peer could
// otherwise fill without end; a name that is not in the table names no script, "None" (the empty
// name, whose number is numbered script 0's) included. Only the sender's node says so.
TEST_F(NetTest, ANamedScriptStartAddsNoNameAndStartsNothingForAnUnknownName)
{
	testsupport::AcsAssembler a;
	int l = a.NewLabel();
	a.Place(l).Push(7).Op1(PCD::WorldAssign, 0).End();
	a.ScriptAt(0, SCRIPT_Closed, 0, l);
	a.ScriptFlags(0, SFLAG_Net);
	ASSERT_NE(testsupport::LoadAcsModule(a.Build()), nullptr);
	AddPeer();
	gamestate = GS_LEVEL;
	consoleplayer = 0;
	// Each row: the name sent, the sender, and what this node prints.
	const struct { const char *name; int sender; const char *printed; } cases[] = {
		{ "NoScriptIsCalledThis", 1, "" },
		{ "NoScriptIsCalledThat", 0, "P_StartScript: Unknown script \"NoScriptIsCalledThat\"\n" },
		{ "None", 0, "P_StartScript: Unknown script \"None\"\n" },
		{ "", 1, "" },
	};
	for (const auto &c : cases)
	{
		ACS_WorldVars[0] = 0;
		const Bytes command = Join({ { DEM_SCRIPTNAMED }, Text(c.name), { 0 } });
		FByteReader reader(command.data(), command.size());
		std::string out = CaptureConsole([&] {
			Net_DoCommand(ReadByte(reader), reader, c.sender);
			DThinker::RunThinkers();
		});
		EXPECT_TRUE(reader.AtEnd()) << c.name;
		EXPECT_EQ(out, c.printed) << c.name;
		EXPECT_EQ(FName(c.name, true), FName(NAME_None)) << c.name << " was added to the name table";
		EXPECT_EQ(ACS_WorldVars[0], 0) << c.name << " started script 0";
	}
	FBehavior::StaticUnloadModules();
}

// With cheats on, freezing the bots is still for setting controllers only.
TEST_F(NetTest, OnlyASettingControllerFreezesTheBots)
{
	EXTERN_CVAR(Bool, sv_cheats);
	bool savedcheats = sv_cheats;
	sv_cheats.ForceSet(FBaseCVar::FromBool(true, CVT_Bool), CVT_Bool);
	AddPeer();
	gamestate = GS_LEVEL;
	players[0].settingsController = true;
	players[1].settingsController = false;
	bool pending = bglobal.freezeBotsPending;
	for (int sender : { 1, 0 })
	{
		Bytes command = { DEM_CHEAT, CHEAT_FREEZE };
		FByteReader reader(command.data(), command.size());
		CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, sender); });
		EXPECT_EQ(bglobal.freezeBotsPending, sender == 0 ? !pending : pending) << sender;
	}
	bglobal.freezeBotsPending = pending;
	sv_cheats.ForceSet(FBaseCVar::FromBool(savedcheats, CVT_Bool), CVT_Bool);
}

// A field of view from the network stays in the range the fov command gives; with field-of-view
// changes locked, a player cannot set his own.
TEST_F(NetTest, AFieldOfViewFromTheNetworkIsInRangeAndKeepsTheLock)
{
	EXTERN_CVAR(Int, dmflags);
	AddPeer();
	gamestate = GS_LEVEL;
	int flags = dmflags;
	// Each row: the command, the locking flags, and the field of view player 1 gets.
	const struct { Bytes command; int dmflags; float fov; } cases[] = {
		{ { DEM_FOVSELF, 0 }, 0, 5.f },
		{ { DEM_FOVSELF, 255 }, 0, 179.f },
		{ { DEM_FOVSELF, 100 }, 0, 100.f },
		{ { DEM_FOVSELF, 100 }, DF_NO_FOV, 90.f },
		{ { DEM_FOVALL, 0 }, DF_NO_FOV, 90.f },		// player 1 is not the arbitrator
	};
	for (const auto &c : cases)
	{
		dmflags.ForceSet(FBaseCVar::FromInt(c.dmflags, CVT_Int), CVT_Int);
		players[0].desiredFov = players[1].desiredFov = 90.f;
		FByteReader reader(c.command.data(), c.command.size());
		CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, 1); });
		EXPECT_EQ(players[1].desiredFov, c.fov) << int(c.command[0]) << " " << int(c.command[1]);
		EXPECT_EQ(players[0].desiredFov, 90.f);
	}
	dmflags.ForceSet(FBaseCVar::FromInt(flags, CVT_Int), CVT_Int);
}

// A suicide the server setting forbids is refused on every node, whatever the sender's node let
// through. Each row: the setting's flags and whether the sender's body dies.
TEST_F(NetTest, ASuicideTheServerForbidsIsRefused)
{
	EXTERN_CVAR(Int, dmflags2);
	AddPeer();
	gamestate = GS_LEVEL;
	const int flags = dmflags2;
	const struct { int dmflags2; bool dies; } cases[] = { { DF2_NOSUICIDE, false }, { 0, true } };
	for (const auto &c : cases)
	{
		dmflags2.ForceSet(FBaseCVar::FromInt(c.dmflags2, CVT_Int), CVT_Int);
		APlayerPawn *body = room->Body(1, 128, 128);
		const Bytes command = { DEM_KILLSELF };
		FByteReader reader(command.data(), command.size());
		std::string out = CaptureConsole([&] {
			Net_DoCommand(ReadByte(reader), reader, 1);
			DThinker::RunThinkers();
		});
		EXPECT_EQ(body->health <= 0, c.dies) << c.dmflags2 << ": " << out;
		EXPECT_EQ(out.find("may not send net command 15") != std::string::npos, !c.dies) << out;
	}
	dmflags2.ForceSet(FBaseCVar::FromInt(flags, CVT_Int), CVT_Int);
}

// Everybody's field of view is told on each node where it changes the local player's, with
// "for everyone" on the arbitrator's node. Each row: the arbitrator (the sender), the value, and
// what this node (player 0) prints.
TEST_F(NetTest, TheFieldOfViewForEveryoneIsToldWhereItChanges)
{
	AddPeer();
	gamestate = GS_LEVEL;
	consoleplayer = 0;
	const struct { int arbitrator; int fov; const char *printed; } cases[] = {
		{ 0, 100, "FOV for everyone set to 100\n" },
		{ 1, 100, "FOV set to 100\n" },
		{ 0, 90, "" },
	};
	for (const auto &c : cases)
	{
		Net_Arbitrator = c.arbitrator;
		players[0].desiredFov = players[1].desiredFov = 90.f;
		const Bytes command = { DEM_FOVALL, uint8_t(c.fov) };
		FByteReader reader(command.data(), command.size());
		EXPECT_EQ(CaptureConsole([&] { Net_DoCommand(ReadByte(reader), reader, c.arbitrator); }), c.printed)
			<< c.arbitrator << " " << c.fov;
		EXPECT_EQ(players[0].desiredFov, float(c.fov));
		EXPECT_EQ(players[1].desiredFov, float(c.fov));
	}
	Net_Arbitrator = 0;
}
