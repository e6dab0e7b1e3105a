// The arbitration before a network game, with the other node played by the test: what a guest and
// the arbitrator send, and every packet a node may not send refused while the arbitration goes on.

#include <gtest/gtest.h>
#include <deque>
#include <string.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "d_main.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "i_net.h"
#include "i_timer.h"
#include "m_random.h"
#include "support/consolecapture.h"

using testsupport::CaptureConsole;

EXTERN_CVAR(Int, net_timeout);

namespace
{

typedef std::vector<uint8_t> Bytes;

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
	memcpy(data, packet.data(), packet.size());
	*len = int(packet.size());
	return 1;
}
const FNetTransport PeerTransport = { PeerSend, PeerGet };

Bytes WithText(Bytes head, const std::string &text)
{
	head.insert(head.end(), text.begin(), text.end());
	head.push_back(0);
	return head;
}

// A guest's packet about player p with the mask and flags, and its user information.
Bytes GuestPacket(int p, uint32_t mask, uint8_t flags, const std::string &info, uint8_t version = 0xE7)
{
	return WithText({ 0x20, uint8_t(p), 0xFF, 0x00, version, uint8_t(mask >> 24), uint8_t(mask >> 16),
		uint8_t(mask >> 8), uint8_t(mask), flags }, info);
}

Bytes PlayerPacket(int p, uint32_t mask, const std::string &info)
{
	return WithText({ 0x21, uint8_t(p), 0xFF, 0x00, 0xE7, uint8_t(mask >> 24), uint8_t(mask >> 16),
		uint8_t(mask >> 8), uint8_t(mask) }, info);
}

Bytes GameInfo(int dup, int mode, const std::string &map, uint32_t seed)
{
	Bytes b = WithText({ 0x22, uint8_t(dup), uint8_t(mode) }, map);
	b.insert(b.end(), { uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), uint8_t(seed) });
	b.push_back(0);		// no server settings
	return b;
}

class ArbitrationTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ToPeer.clear();
		FromPeer.clear();
		I_SetNetTransport(&PeerTransport);
		netgame = multiplayer = true;
		demoplayback = false;
		tolmcom.magic = TOLMCOM_MAGIC;
		tolmcom.nodecount = tolmcom.playercount = 2;
		tolmcom.dupfactor = 1;
		for (int i = 0; i < MAXNETNODES; ++i)
		{
			nodeingame[i] = false;
		}
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].userinfo.Reset();
			playeringame[i] = false;
		}
		memset(&data, 0, sizeof(data));
		savedmap = startmap;
		savedseed = rngseed;
	}
	void TearDown() override
	{
		I_SetNetTransport(nullptr);
		netgame = multiplayer = false;
		consoleplayer = 0;
		playerfornode[0] = nodeforplayer[0] = 0;
		playerfornode[1] = nodeforplayer[1] = 1;
		ticdup = 0;
		NetMode = NET_PeerToPeer;
		startmap = savedmap;
		rngseed = savedseed;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].userinfo.Reset();
			playeringame[i] = false;
		}
		for (int i = 0; i < MAXNETNODES; ++i)
		{
			nodeingame[i] = false;
		}
	}

	void BeArbitrator()
	{
		consoleplayer = 0;
		playerfornode[0] = nodeforplayer[0] = 0;
		playerfornode[1] = nodeforplayer[1] = 1;
		data.knownplayers[0] = 1;
		data.gameinfoflags[0] = 0x80;
	}
	void BeGuest()
	{
		consoleplayer = 1;
		playerfornode[0] = 1;
		nodeforplayer[1] = 0;
		playerfornode[1] = 0;
		nodeforplayer[0] = 1;
		data.knownplayers[0] = 2;
	}
	bool Step(const Bytes &packet)
	{
		FromPeer.push_back(packet);
		bool done = false;
		CaptureConsole([&] { done = DoArbitrate(&data); });
		return done;
	}

	FArbitration data;
	FString savedmap;
	uint32_t savedseed;
};

}

TEST_F(ArbitrationTest, TheArbitratorLearnsAGuestAndTellsItTheGame)
{
	BeArbitrator();
	startmap = "MAP07";
	rngseed = 0x01020304;
	players[0].userinfo.Name = "Host";
	std::string guestinfo = "\\\\35\\40 cf 00\\0\\male\\0.25\\Visitor\\false\\Random\\base\\0\\255\\false";
	EXPECT_FALSE(Step(GuestPacket(1, 2, 0, guestinfo)));
	EXPECT_TRUE(nodeingame[1]);
	EXPECT_TRUE(playeringame[1]);
	EXPECT_STREQ(players[1].userinfo.GetName(), "Visitor");
	EXPECT_EQ(data.knownplayers[0], 3u);

	// It describes itself to the guest, then sends the game information.
	ASSERT_GE(ToPeer.size(), 2u);
	Bytes about = ToPeer[0];
	ASSERT_GT(about.size(), 9u);
	EXPECT_EQ(about[0], 0x21);
	EXPECT_EQ(about[1], 0);
	EXPECT_NE(std::string(about.begin() + 9, about.end()).find("Host"), std::string::npos);
	Bytes info = ToPeer.back();
	EXPECT_EQ(info[0], 0x22);
	EXPECT_EQ(info[1], 1);
	EXPECT_EQ(info[2], NET_PeerToPeer);
	EXPECT_EQ(std::string(info.begin() + 3, info.begin() + 8), "MAP07");
	EXPECT_EQ(Bytes(info.begin() + 9, info.begin() + 13), Bytes({ 1, 2, 3, 4 }));

	// Once the guest knows both players and has the game information, the game can start.
	ToPeer.clear();
	EXPECT_TRUE(Step(GuestPacket(1, 3, 0x80, guestinfo)));
}

TEST_F(ArbitrationTest, AGuestSendsItselfAndTakesTheGameFromTheArbitrator)
{
	BeGuest();
	players[1].userinfo.Name = "Me";
	EXPECT_FALSE(Step(PlayerPacket(0, 1, "\\\\35\\40 cf 00\\0\\male\\0.25\\Boss\\false\\Random\\base\\0\\255\\false")));
	EXPECT_STREQ(players[0].userinfo.GetName(), "Boss");
	EXPECT_EQ(data.knownplayers[0], 3u);
	ASSERT_FALSE(ToPeer.empty());
	Bytes mine = ToPeer.back();
	EXPECT_EQ(mine[0], 0x20);
	EXPECT_EQ(mine[1], 1);
	EXPECT_NE(std::string(mine.begin() + 10, mine.end()).find("Me"), std::string::npos);

	EXPECT_FALSE(Step(GameInfo(3, NET_PacketServer, "E1M2", 77)));
	EXPECT_EQ(ticdup, 3);
	EXPECT_EQ(NetMode, NET_PacketServer);
	EXPECT_STREQ(startmap.GetChars(), "E1M2");
	EXPECT_EQ(rngseed, 77u);
	EXPECT_EQ(data.gameinfoflags[0], 0x80);

	// Once the arbitrator knows this guest, the guest sends only the header.
	data.knownplayers[1] = 3;
	ToPeer.clear();
	EXPECT_FALSE(Step({ 0x22, 0 }));
	ASSERT_FALSE(ToPeer.empty());
	EXPECT_EQ(ToPeer.back().size(), 10u);
	EXPECT_TRUE(Step({ 0x23, 0 }));
}

// A node that sends without pause does not keep one step from ending: the rest of its packets
// wait for the next steps, and the start behind them is still heard.
TEST_F(ArbitrationTest, AFloodOfPacketsIsTakenAFewAtEachStep)
{
	BeGuest();
	const size_t flood = 20000;
	for (size_t i = 0; i < flood; ++i)
	{
		FromPeer.push_back({ 0x22, 0 });
	}
	FromPeer.push_back({ 0x23, 0 });
	bool started = false;
	CaptureConsole([&] { started = DoArbitrate(&data); });
	EXPECT_FALSE(started);
	EXPECT_GT(FromPeer.size(), 1u);
	EXPECT_LT(FromPeer.size(), flood + 1);
	int steps = 1;
	while (!started && steps < int(flood))
	{
		CaptureConsole([&] { started = DoArbitrate(&data); });
		++steps;
	}
	EXPECT_TRUE(started);
	EXPECT_TRUE(FromPeer.empty());
}

TEST_F(ArbitrationTest, PacketsANodeMayNotSendAreRefused)
{
	const std::string info = "\\\\35\\40 cf 00\\0\\male\\0.25\\Intruder\\false\\Random\\base\\0\\255\\false";
	// Packets to the arbitrator.
	const struct { const char *what; Bytes packet; } toarbitrator[] = {
		{ "a description of a player", PlayerPacket(1, 3, info) },
		{ "a guest speaking for another player", GuestPacket(0, 3, 0x80, info) },
		{ "a guest speaking for a player past the last", GuestPacket(9, 3, 0x80, info) },
		{ "a player number past the roster", GuestPacket(5, 3, 0x80, info) },
		{ "a cut header", { 0x20, 1, 0xFF, 0x00, 0xE7, 0 } },
		{ "game information from a guest", GameInfo(1, 0, "MAP01", 1) },
		{ "a start from a guest", { 0x23, 0 } },
		{ "an unterminated user information", Bytes({ 0x20, 1, 0xFF, 0x00, 0xE7, 0, 0, 0, 2, 0, '\\', 'n' }) },
	};
	for (const auto &c : toarbitrator)
	{
		SetUp();
		BeArbitrator();
		EXPECT_FALSE(Step(c.packet)) << c.what;
		EXPECT_STRNE(players[0].userinfo.GetName(), "Intruder") << c.what;
		if (std::string(c.what) != "an unterminated user information")
		{
			EXPECT_FALSE(nodeingame[1]) << c.what;
			EXPECT_EQ(data.knownplayers[0], 1u) << c.what;
		}
		// The arbitration goes on: a sound packet afterwards is taken.
		EXPECT_FALSE(Step(GuestPacket(1, 2, 0, info))) << c.what;
		EXPECT_TRUE(nodeingame[1]) << c.what;
	}

	// Packets to a guest.
	const struct { const char *what; Bytes packet; } toguest[] = {
		{ "a guest packet", GuestPacket(0, 3, 0x80, info) },
		{ "a description of the guest itself", PlayerPacket(1, 3, info) },
		{ "a description of a player past the last", PlayerPacket(8, 3, info) },
		{ "no tic duplication", GameInfo(0, 0, "MAP01", 5) },
		{ "a tic duplication past five", GameInfo(6, 0, "MAP01", 5) },
		{ "an unknown network mode", GameInfo(1, 2, "MAP01", 5) },
		{ "a start map without its end", Bytes({ 0x22, 1, 0, 'M', 'A', 'P' }) },
		{ "an overlong start map", GameInfo(1, 0, std::string(100, 'M'), 5) },
		{ "a seed cut short", Bytes({ 0x22, 1, 0, 'M', 0, 1, 2 }) },
	};
	for (const auto &c : toguest)
	{
		SetUp();
		BeGuest();
		startmap = "KEPT";
		ticdup = 1;
		players[1].userinfo.Name = "Me";
		EXPECT_FALSE(Step(c.packet)) << c.what;
		EXPECT_STREQ(players[1].userinfo.GetName(), "Me") << c.what;
		EXPECT_STREQ(startmap.GetChars(), "KEPT") << c.what;
		EXPECT_EQ(ticdup, 1) << c.what;
		EXPECT_EQ(NetMode, NET_PeerToPeer) << c.what;
		EXPECT_EQ(data.gameinfoflags[0], 0) << c.what;
	}

	// Another engine version is an error the player sees.
	SetUp();
	BeArbitrator();
	FromPeer.push_back(GuestPacket(1, 2, 0, info, 0xE6));
	EXPECT_THROW(DoArbitrate(&data), CRecoverableError);
}

// A start or an exit may be its flag byte alone: a one-byte start starts a guest, and an exit
// packet of any length (one byte is a connection the system reports refused) ends the start.
TEST_F(ArbitrationTest, AStartOrAnExitOfOneByteIsHeard)
{
	BeGuest();
	EXPECT_TRUE(Step({ 0x23 }));

	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (const Bytes &exit : { Bytes{ 0x80 }, Bytes{ 0x80, 0 } })
	{
		EXPECT_EXIT({ BeGuest(); Step(exit); }, ::testing::ExitedWithCode(255), "The game was aborted.")
			<< exit.size() << " bytes";
	}
}

// A node that dies during the arbitration sends nothing more: after net_timeout seconds of silence
// the others end with a message instead of waiting for ever.
TEST_F(ArbitrationTest, ANodeSilentForTheTimeoutEndsTheArbitration)
{
	std::string guestinfo = "\\\\35\\40 cf 00\\0\\male\\0.25\\Visitor\\false\\Random\\base\\0\\255\\false";
	const uint32_t limit = uint32_t(int(net_timeout)) * 1000u;
	struct Case
	{
		const char *what;
		bool arbitrator;
		bool upToDate;		// the guest already has everything (arbitrator's view)
		bool speaks;		// the silent node's packet arrives in this step
		const char *error;	// nullptr: no error
		bool hasGame = false;	// the guest has the game information (guest's view)
		unsigned limits = 1;	// how many limits of silence have passed
	};
	const Case cases[] = {
		{ "silent guest", true, false, false, "Visitor stopped answering" },
		{ "silent guest that needs nothing more", true, true, false, nullptr },
		{ "guest that speaks again", true, false, true, nullptr },
		{ "silent host", false, false, false, "The host stopped answering" },
		// The host sends nothing to a guest that has the game while it waits out another guest.
		{ "host silent to a guest that has the game", false, false, false, nullptr, true, 1 },
		{ "host silent twice as long", false, false, false, "The host stopped answering", true, 2 },
	};
	for (const Case &c : cases)
	{
		SetUp();
		if (c.arbitrator)
		{
			BeArbitrator();
			ASSERT_FALSE(Step(GuestPacket(1, 2, 0, guestinfo))) << c.what;
			if (c.upToDate)
			{
				data.knownplayers[1] = 3;
				data.gameinfoflags[1] = 0x80;
			}
		}
		else
		{
			BeGuest();
			ASSERT_FALSE(Step(PlayerPacket(0, 1, "\\\\35\\40 cf 00\\0\\male\\0.25\\Boss\\false\\Random\\base\\0\\255\\false"))) << c.what;
		}
		if (c.hasGame)
		{
			data.gameinfoflags[0] = 0x80;
		}
		data.heard[1] = I_MSTime() - (c.limits * limit + 100u);
		if (c.speaks)
		{
			FromPeer.push_back(GuestPacket(1, 3, 0, guestinfo));
		}
		std::string message;
		CaptureConsole([&] {
			try
			{
				DoArbitrate(&data);
			}
			catch (const CRecoverableError &err)
			{
				message = err.GetMessage();
			}
		});
		if (c.error == nullptr)
		{
			EXPECT_EQ(message, "") << c.what;
		}
		else
		{
			EXPECT_NE(message.find(c.error), std::string::npos) << c.what << ": " << message;
		}
	}
}

// With another guest still there, the arbitrator does not end the set-up for a silent guest: it
// says so, leaves that guest out, and starts once everybody else is up to date.
TEST_F(ArbitrationTest, TheArbitratorStartsWithoutASilentGuestWhileAnotherIsLeft)
{
	tolmcom.nodecount = tolmcom.playercount = 3;
	BeArbitrator();
	playerfornode[2] = nodeforplayer[2] = 2;
	data.knownplayers[0] = 3;
	data.knownplayers[1] = 3;
	data.gameinfoflags[1] = 0x80;
	data.heard[1] = I_MSTime();
	data.heard[2] = I_MSTime() - (uint32_t(int(net_timeout)) * 1000u + 100u);
	bool done = false;
	std::string out = CaptureConsole([&] { done = DoArbitrate(&data); });
	EXPECT_TRUE(done);
	EXPECT_EQ(data.leftout, 4u);
	EXPECT_NE(out.find("Node 2 stopped answering while the game was being set up and is left out."), std::string::npos) << out;
}
