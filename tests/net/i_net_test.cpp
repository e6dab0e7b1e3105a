// The UDP transport on the loop-back address: a host and its guests (child processes) go through
// the handshake, learn their player numbers and each other's addresses, then exchange game
// packets directly, compressed where that saves bytes; damaged packets and strangers are dropped;
// the command-line mistakes end the program with their messages.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/consolecapture.h"

#include "d_net.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "i_net.h"
#include "m_argv.h"
#include "st_start.h"
#include "i_timer.h"

using testsupport::CaptureConsole;

namespace
{

// The terminal screen with its key input at an end (so it only waits) and a short wait step.
class QuietScreen : public FTTYStartupScreen
{
public:
	QuietScreen() : FTTYStartupScreen(0, open("/dev/null", O_RDONLY), fopen("/dev/null", "w"))
	{
		WaitMicroseconds = 20000;
	}
	~QuietScreen() override
	{
		close(Input);
		fclose(Output);
	}
};

void SetArgs(const std::vector<std::string> &args)
{
	if (Args != nullptr)
	{
		Args->ObjectFlags |= OF_DeleteAllowed;
		delete Args;
	}
	Args = new DArgs;
	Args->AppendArg("tarvel");
	for (const std::string &a : args) Args->AppendArg(a.c_str());
}

// A port nothing listens on at the moment.
int FreePort()
{
	int s = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(s, (sockaddr *)&a, sizeof(a));
	socklen_t len = sizeof(a);
	getsockname(s, (sockaddr *)&a, &len);
	close(s);
	return ntohs(a.sin_port);
}

void Send(int node, const std::vector<uint8_t> &bytes)
{
	memcpy(tolmcom.data, bytes.data(), bytes.size());
	tolmcom.datasize = int16_t(bytes.size());
	tolmcom.peer = int16_t(node);
	tolmcom.request = CMD_SEND;
	I_NetCmd();
}

// Waits up to five seconds for a packet from the node; its bytes, or nothing. Packets of other
// nodes wait their turn. Handshake packets that arrive late (repeated start signals, echoed
// acknowledgements) reach the net core like any other packet; they are passed over here.
std::vector<uint8_t> Receive(int node)
{
	static std::vector<std::pair<int, std::vector<uint8_t>>> early;
	for (size_t i = 0; i < early.size(); ++i)
	{
		if (early[i].first == node)
		{
			std::vector<uint8_t> bytes = early[i].second;
			early.erase(early.begin() + ptrdiff_t(i));
			return bytes;
		}
	}
	for (int tries = 0; tries < 500; ++tries)
	{
		tolmcom.request = CMD_GET;
		I_NetCmd();
		if (tolmcom.peer < 0)
		{
			usleep(10000);
			continue;
		}
		if (tolmcom.datasize <= 3 && tolmcom.data[0] == 0x30)
		{
			continue;
		}
		std::vector<uint8_t> bytes(tolmcom.data, tolmcom.data + tolmcom.datasize);
		if (tolmcom.peer == node)
		{
			return bytes;
		}
		early.push_back({ tolmcom.peer, bytes });
	}
	return {};
}

std::vector<uint8_t> Compressible(int size, uint8_t flag)
{
	std::vector<uint8_t> bytes(size_t(size), 0);
	bytes[0] = flag;
	for (int i = 1; i < size; ++i) bytes[size_t(i)] = uint8_t(i % 7);
	return bytes;
}

// What a guest reports through its pipe.
struct GuestReport
{
	int localplayer, nodecount, playercount;
	bool magic, netgame;
	int heardFromOther;		// bytes of the packet from the other guest, -1 none
};

// A guest: joins, reports, and runs what the test gives it; never returns.
[[noreturn]] void RunGuest(int port, int pipefd, bool talkToOtherGuest)
{
	// With two players the guest names no port: a port of 0 falls back to -port's.
	if (talkToOtherGuest) SetArgs({ "-join", "127.0.0.1:" + std::to_string(port) });
	else SetArgs({ "-port", std::to_string(port), "-join", "127.0.0.1:0" });
	StartScreen = new QuietScreen;
	I_InitNetwork();
	GuestReport report = { tolmcom.localplayer, tolmcom.nodecount, tolmcom.playercount,
		tolmcom.magic == TOLMCOM_MAGIC, netgame, -1 };
	// Echo the host's first packet back to it.
	std::vector<uint8_t> got = Receive(1);
	if (!got.empty()) Send(1, got);
	if (talkToOtherGuest)
	{
		// Node 2 is the other guest, reached directly.
		Send(2, Compressible(40, uint8_t(tolmcom.localplayer)));
		std::vector<uint8_t> other = Receive(2);
		report.heardFromOther = other.empty() ? -1 : int(other.size()) * 10 + other[0];
	}
	if (write(pipefd, &report, sizeof(report)) != sizeof(report)) _exit(2);
	usleep(200000);	// let the others finish talking
	_exit(0);
}

class Transport : public ::testing::Test
{
protected:
	void TearDown() override
	{
		delete StartScreen;
		StartScreen = nullptr;
		netgame = false;
		multiplayer = false;
		TOLMPORT = 5029;
		SetArgs({});
	}
};

// Each row: the players hosted. Every guest learns its own number and the node count; packets go
// host to guest and back (a long one compressed, a short one as it is); with three players the
// guests also reach each other.
TEST_F(Transport, HostAndGuestsShakeHandsAndExchangePackets)
{
	for (int players : { 2, 3 })
	{
		int port = FreePort();
		std::vector<pid_t> children;
		std::vector<int> pipes;
		for (int g = 1; g < players; ++g)
		{
			int fds[2];
			ASSERT_EQ(pipe(fds), 0);
			pid_t pid = fork();
			ASSERT_GE(pid, 0);
			if (pid == 0)
			{
				close(fds[0]);
				RunGuest(port, fds[1], players == 3);
			}
			close(fds[1]);
			children.push_back(pid);
			pipes.push_back(fds[0]);
		}

		SetArgs({ "-host", std::to_string(players), "-port", std::to_string(port) });
		StartScreen = new QuietScreen;
		I_InitNetwork();
		EXPECT_EQ(tolmcom.magic, int32_t(TOLMCOM_MAGIC));
		EXPECT_EQ(tolmcom.nodecount, players);
		EXPECT_EQ(tolmcom.playercount, players);
		EXPECT_EQ(tolmcom.localplayer, 0);
		EXPECT_TRUE(netgame);
		EXPECT_EQ(I_NetLocalPort(), port);

		for (int node = 1; node < players; ++node)
		{
			std::vector<uint8_t> packet = node == 1 ? Compressible(300, 0x01) : Compressible(9, 0x02);
			Send(node, packet);
			EXPECT_EQ(Receive(node), packet) << players << " players, node " << node;
		}

		std::vector<int> numbers;
		for (size_t g = 0; g < children.size(); ++g)
		{
			GuestReport report;
			ASSERT_EQ(read(pipes[g], &report, sizeof(report)), ssize_t(sizeof(report)));
			close(pipes[g]);
			EXPECT_EQ(report.nodecount, players);
			EXPECT_EQ(report.playercount, players);
			EXPECT_TRUE(report.magic);
			EXPECT_TRUE(report.netgame);
			numbers.push_back(report.localplayer);
			if (players == 3)
			{
				// 40 bytes from the other guest, whose flag byte is its player number.
				EXPECT_EQ(report.heardFromOther, 400 + (3 - report.localplayer));
			}
			int status = 0;
			waitpid(children[g], &status, 0);
			EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
		}
		std::sort(numbers.begin(), numbers.end());
		for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], int(i) + 1);
		delete StartScreen;
		StartScreen = nullptr;
		CloseNetwork();
	}
}

// After the start the game's socket takes only what its nodes send: a stranger's datagram is
// dropped (a late cancel quietly), a compressed packet that does not inflate is lost with a
// message, and an empty datagram is an empty packet.
TEST_F(Transport, StrangersAndDamagedPacketsAreDropped)
{
	int port = FreePort();
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0)
	{
		close(fds[0]);
		SetArgs({ "-join", "127.0.0.1:" + std::to_string(port) });
		StartScreen = new QuietScreen;
		I_InitNetwork();
		// A packet whose flag claims compression but whose body is no compressed stream.
		std::vector<uint8_t> bad = { uint8_t(0x01 | NCMD_COMPRESSED), 1, 2, 3 };
		Send(1, bad);
		Send(1, { 0x01, 7 });
		char done = 1;
		if (write(fds[1], &done, 1) != 1) _exit(2);
		_exit(0);
	}
	close(fds[1]);
	SetArgs({ "-host", "2", "-port", std::to_string(port) });
	StartScreen = new QuietScreen;
	I_InitNetwork();
	char done;
	ASSERT_EQ(read(fds[0], &done, 1), 1);
	close(fds[0]);
	waitpid(pid, nullptr, 0);

	// A stranger on another socket.
	int stranger = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in host;
	memset(&host, 0, sizeof(host));
	host.sin_family = AF_INET;
	host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	host.sin_port = htons(uint16_t(port));
	uint8_t cancel[2] = { 0x30, 2 };
	uint8_t junk[3] = { 1, 2, 3 };
	sendto(stranger, cancel, 2, 0, (sockaddr *)&host, sizeof(host));
	sendto(stranger, junk, 3, 0, (sockaddr *)&host, sizeof(host));
	close(stranger);
	usleep(50000);

	std::string printed = CaptureConsole([]
	{
		for (int i = 0; i < 40; ++i)
		{
			tolmcom.request = CMD_GET;
			I_NetCmd();
			if (tolmcom.peer == 1 && tolmcom.data[0] != 0x30) break;
		}
	});
	EXPECT_NE(printed.find("Net decompression failed"), std::string::npos) << printed;
	EXPECT_EQ(tolmcom.peer, 1);
	EXPECT_EQ(tolmcom.datasize, 2);
	EXPECT_EQ(tolmcom.data[1], 7);
	CloseNetwork();
}

// The other side of a guest's start, played through a datagram carrier: the host's datagrams,
// one per wait step (half a second of a clock of its own), and what the guest sends.
struct ScriptedHost
{
	static std::deque<std::string> script;
	static std::vector<std::pair<std::string, std::string>> sent;		// to address, bytes
	static uint32_t now;
	static bool stepTaken;

	static sockaddr_in Address(const char *dotted)
	{
		sockaddr_in a;
		memset(&a, 0, sizeof(a));
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = inet_addr(dotted);
		a.sin_port = htons(5029);
		return a;
	}
	static int Receive(uint8_t *buffer, int length, sockaddr_in *from)
	{
		if (stepTaken || script.empty()) return -1;
		stepTaken = true;
		std::string bytes = script.front();
		script.pop_front();
		// An empty entry is a step in which the host says nothing.
		if (bytes.empty()) return -1;
		*from = Address(bytes[0] == '!' ? "10.0.0.9" : "10.0.0.1");
		if (bytes[0] == '!') bytes.erase(0, 1);
		memcpy(buffer, bytes.data(), std::min(bytes.size(), size_t(length)));
		return int(bytes.size());
	}
	static void Send(const uint8_t *data, int length, const sockaddr_in *to)
	{
		sent.push_back({ inet_ntoa(to->sin_addr), std::string((const char *)data, size_t(length)) });
	}
	static uint32_t Clock() { return now; }
};
std::deque<std::string> ScriptedHost::script;
std::vector<std::pair<std::string, std::string>> ScriptedHost::sent;
uint32_t ScriptedHost::now;
bool ScriptedHost::stepTaken;

// A wait that the script did not bring to its end, with the lines shown so far. Giving up instead
// would end the test program as the user's abort does, with success.
struct WaitWithoutEnd
{
	std::vector<std::string> shown;
};

class ScriptedScreen : public FStartupScreen
{
public:
	ScriptedScreen() : FStartupScreen(0) {}
	bool NetLoop(bool (*step)(void *), void *data) override
	{
		for (int i = 0; i < 100; ++i)
		{
			ScriptedHost::now += 500;
			ScriptedHost::stepTaken = false;
			if (step(data)) return true;
		}
		throw WaitWithoutEnd{};
	}
};

std::string Bytes(std::initializer_list<int> bytes)
{
	std::string s;
	for (int b : bytes) s += char(b);
	return s;
}

// A host that dropped a guest renumbers the others and sends a new roster: the guest takes the
// newest complete roster (a repeat without records changes nothing), names each roster's serial in
// its acknowledgement, and asks to join again when the host falls silent. After the start, a join
// request from a stranger is answered that the game has begun.
TEST_F(Transport, AGuestTakesTheNewestCompleteRoster)
{
	const FDatagramCarrier carrier = { ScriptedHost::Receive, ScriptedHost::Send, nullptr };
	I_SetDatagramCarrier(&carrier);
	I_SetMSClock(ScriptedHost::Clock);
	ScriptedHost::now = 1000;
	ScriptedHost::sent.clear();
	ScriptedHost::script = {
		Bytes({ 0x30, 4, 3, 2 }),											// three players wanted
		Bytes({ 0x30, 3, 1, 2, 10, 0, 0, 3, 0x13, 0xA5, 1, 1 }),			// roster 1: player 2
		Bytes({ 0x30, 3, 0, 2 }),											// acknowledged: no records
		"", "", "", "", "", "", "", "", "",									// the host falls silent
		Bytes({ 0x30, 3, 1, 1, 10, 0, 0, 4, 0x13, 0xA5, 2, 2 }),			// roster 2: player 1
		Bytes({ 0x30, 7 }),
	};
	SetArgs({ "-join", "10.0.0.1" });
	StartScreen = new ScriptedScreen;
	I_InitNetwork();
	EXPECT_EQ(tolmcom.localplayer, 1);
	EXPECT_EQ(tolmcom.nodecount, 3);

	std::vector<std::string> acks;
	bool askedAgain = false;
	bool waited = false;
	for (const auto &datagram : ScriptedHost::sent)
	{
		EXPECT_EQ(datagram.first, "10.0.0.1");
		if (datagram.second.size() >= 2 && datagram.second[1] == 6) acks.push_back(datagram.second);
		if (datagram.second == Bytes({ 0x30, 1 })) waited = true;
		if (waited && datagram.second == Bytes({ 0x30, 0 })) askedAgain = true;
	}
	EXPECT_EQ(acks, (std::vector<std::string>{ Bytes({ 0x30, 6, 1 }), Bytes({ 0x30, 6 }), Bytes({ 0x30, 6, 2 }) }));
	EXPECT_TRUE(askedAgain);

	// Started: a stranger asking to join is told so.
	ScriptedHost::stepTaken = false;
	ScriptedHost::sent.clear();
	ScriptedHost::script = { "!" + Bytes({ 0x30, 0 }) };
	tolmcom.request = CMD_GET;
	I_NetCmd();
	EXPECT_EQ(tolmcom.peer, -1);
	ASSERT_EQ(ScriptedHost::sent.size(), 1u);
	EXPECT_EQ(ScriptedHost::sent[0].first, "10.0.0.9");
	EXPECT_EQ(ScriptedHost::sent[0].second, Bytes({ 0x30, 5, 1 }));

	I_SetDatagramCarrier(nullptr);
	I_SetMSClock(nullptr);
}

// A start the scripted host turned down: the guest's message.
struct StartRefusal
{
	std::string message;
};
[[noreturn]] void ThrowRefusal(const char *message)
{
	throw StartRefusal{ message };
}

// A host that starts a guest without a player number it could play as: a roster that numbers the
// guest past the nodes it gives the game is not taken (nor acknowledged), and a start signal, or
// the host's start-up arbitration, before any roster taken ends the start with a message; the
// guest never takes the host's player number or one outside the game.
TEST_F(Transport, AGuestStartsOnlyWithAPlayerNumberOfTheGame)
{
	const FDatagramCarrier carrier = { ScriptedHost::Receive, ScriptedHost::Send, ThrowRefusal };
	I_SetDatagramCarrier(&carrier);
	I_SetMSClock(ScriptedHost::Clock);
	const struct { const char *what; std::deque<std::string> script; } cases[] = {
		{ "player 5 of two", { Bytes({ 0x30, 4, 2, 1 }), Bytes({ 0x30, 3, 0, 5 }), Bytes({ 0x30, 7 }) } },
		{ "player 7 of three", { Bytes({ 0x30, 4, 3, 2 }), Bytes({ 0x30, 3, 1, 7, 10, 0, 0, 3, 0x13, 0xA5, 1, 1 }),
			Bytes({ 0x30, 7 }) } },
		{ "no roster", { Bytes({ 0x30, 4, 2, 1 }), Bytes({ 0x30, 7 }) } },
		{ "arbitration without a roster", { Bytes({ 0x30, 4, 2, 1 }), Bytes({ 0x22, 1, 0, 'M', 0, 0, 0, 0, 1, 0 }) } },
	};
	for (const auto &c : cases)
	{
		ScriptedHost::now = 1000;
		ScriptedHost::sent.clear();
		ScriptedHost::script = c.script;
		SetArgs({ "-join", "10.0.0.1" });
		StartScreen = new ScriptedScreen;
		std::string refusal;
		try
		{
			I_InitNetwork();
		}
		catch (const StartRefusal &r)
		{
			refusal = r.message;
		}
		EXPECT_EQ(refusal, "The host started without giving this node a player number.") << c.what;
		EXPECT_EQ(tolmcom.localplayer, 0) << c.what;
		EXPECT_NE(tolmcom.magic, int32_t(TOLMCOM_MAGIC)) << c.what;
		for (const auto &datagram : ScriptedHost::sent)
		{
			EXPECT_FALSE(datagram.second.size() >= 2 && datagram.second[1] == 6) << c.what << ": acknowledged";
		}
		delete StartScreen;
		StartScreen = nullptr;
	}
	I_SetDatagramCarrier(nullptr);
	I_SetMSClock(nullptr);
}

// A host that answers every join with "full", from the address the join went to.
struct FullHost
{
	static std::vector<sockaddr_in> sent;
	static int Receive(uint8_t *buffer, int length, sockaddr_in *from)
	{
		if (sent.empty() || length < 2) return -1;
		*from = sent.back();
		buffer[0] = 0x30;
		buffer[1] = 5;
		return 2;
	}
	static void Send(const uint8_t *, int, const sockaddr_in *to) { sent.push_back(*to); }
};
std::vector<sockaddr_in> FullHost::sent;

// The host's port: after the colon, truncated to 16 bits, else -port's or the default; a port of
// 0 is named and replaced by that one. Each row: the command line, the port the join goes to and
// the line printed ("" for none).
TEST_F(Transport, AGuestReachesTheHostOnThePortItNames)
{
	const FDatagramCarrier carrier = { FullHost::Receive, FullHost::Send, ThrowRefusal };
	I_SetDatagramCarrier(&carrier);
	const struct { std::vector<std::string> args; int port; const char *printed; } cases[] = {
		{ { "-join", "10.0.0.1:70000" }, 4464, "" },
		{ { "-join", "10.0.0.1" }, 5029, "" },
		{ { "-port", "6000", "-join", "10.0.0.1" }, 6000, "" },
		{ { "-join", "10.0.0.1:0" }, 5029, "Weird port: 0 (using 5029)\n" },
	};
	for (const auto &c : cases)
	{
		TOLMPORT = 5029;
		FullHost::sent.clear();
		SetArgs(c.args);
		StartScreen = new QuietScreen;
		std::string refusal;
		std::string printed = CaptureConsole([&]
		{
			try
			{
				I_InitNetwork();
			}
			catch (const StartRefusal &r)
			{
				refusal = r.message;
			}
		});
		std::string row = c.args.back();
		EXPECT_EQ(refusal, "The game is full.") << row;
		ASSERT_FALSE(FullHost::sent.empty()) << row;
		EXPECT_EQ(ntohs(FullHost::sent[0].sin_port), c.port) << row;
		EXPECT_EQ(FullHost::sent[0].sin_addr.s_addr, inet_addr("10.0.0.1")) << row;
		EXPECT_EQ(printed.find("Weird port") != std::string::npos, *c.printed != 0) << row << ": " << printed;
		if (*c.printed != 0) EXPECT_NE(printed.find(c.printed), std::string::npos) << row << ": " << printed;
		delete StartScreen;
		StartScreen = nullptr;
	}
	I_SetDatagramCarrier(nullptr);
}

// The guests of a host's start, played through a datagram carrier: each wait step (half a second
// of a clock of its own) brings the datagrams of one script line, each from guest address
// 10.0.0.(n); what the host sends is kept with the last byte of its address.
struct ScriptedGuests
{
	typedef std::vector<std::pair<int, std::string>> Step;
	static std::deque<Step> script;
	static Step current;
	static std::vector<std::pair<int, std::string>> sent;
	static uint32_t now;

	static int Receive(uint8_t *buffer, int length, sockaddr_in *from)
	{
		if (current.empty()) return -1;
		std::string bytes = current.front().second;
		memset(from, 0, sizeof(*from));
		from->sin_family = AF_INET;
		from->sin_addr.s_addr = htonl(0x0A000000u + uint32_t(current.front().first));
		from->sin_port = htons(5029);
		current.erase(current.begin());
		memcpy(buffer, bytes.data(), std::min(bytes.size(), size_t(length)));
		return int(bytes.size());
	}
	static void Send(const uint8_t *data, int length, const sockaddr_in *to)
	{
		sent.push_back({ int(ntohl(to->sin_addr.s_addr) & 0xFF), std::string((const char *)data, size_t(length)) });
	}
	static uint32_t Clock() { return now; }
	// What the host sent the guest of the address, in order.
	static std::vector<std::string> To(int guest)
	{
		std::vector<std::string> out;
		for (const auto &datagram : sent)
		{
			if (datagram.first == guest) out.push_back(datagram.second);
		}
		return out;
	}
};
std::deque<ScriptedGuests::Step> ScriptedGuests::script;
ScriptedGuests::Step ScriptedGuests::current;
std::vector<std::pair<int, std::string>> ScriptedGuests::sent;
uint32_t ScriptedGuests::now;

// Runs the script's lines, one per wait step, and keeps the lines the host shows.
class GuestsScreen : public FStartupScreen
{
public:
	GuestsScreen() : FStartupScreen(0) {}
	bool NetLoop(bool (*step)(void *), void *data) override
	{
		for (int i = 0; i < 100; ++i)
		{
			ScriptedGuests::now += 500;
			ScriptedGuests::current.clear();
			if (!ScriptedGuests::script.empty())
			{
				ScriptedGuests::current = ScriptedGuests::script.front();
				ScriptedGuests::script.pop_front();
			}
			if (step(data)) return true;
		}
		throw WaitWithoutEnd{ shown };
	}
	void NetMessage(const char *format, ...) override
	{
		char text[256];
		va_list args;
		va_start(args, format);
		vsnprintf(text, sizeof(text), format, args);
		va_end(args);
		shown.push_back(text);
	}
	std::vector<std::string> shown;
};

// Runs a host's start with the guests' script; the lines the host showed.
std::vector<std::string> HostWithGuests(const std::vector<std::string> &args, std::deque<ScriptedGuests::Step> script)
{
	ScriptedGuests::now = 1000;
	ScriptedGuests::sent.clear();
	ScriptedGuests::script = std::move(script);
	SetArgs(args);
	GuestsScreen *screen = new GuestsScreen;
	StartScreen = screen;
	std::vector<std::string> shown;
	CaptureConsole([&]
	{
		try
		{
			I_InitNetwork();
			shown = screen->shown;
		}
		catch (const WaitWithoutEnd &wait)
		{
			shown = wait.shown;
			ADD_FAILURE() << "the host's wait did not end";
		}
	});
	delete StartScreen;
	StartScreen = nullptr;
	return shown;
}

// The number of players hosted: each row a command line that hosts two. A game of two needs no
// records in the roster.
TEST_F(Transport, AHostWithoutANumberWaitsForTwoPlayers)
{
	const FDatagramCarrier carrier = { ScriptedGuests::Receive, ScriptedGuests::Send, nullptr };
	I_SetDatagramCarrier(&carrier);
	I_SetMSClock(ScriptedGuests::Clock);
	const std::vector<std::string> cases[] = {
		{ "-host" }, { "-host", "0" }, { "-host", "word" }, { "-host", "-port", "5029" },
	};
	for (const auto &args : cases)
	{
		const std::string row = args.size() > 1 ? args[1] : "none";
		HostWithGuests(args, { { { 2, Bytes({ 0x30, 0 }) } }, { { 2, Bytes({ 0x30, 1 }) } }, { { 2, Bytes({ 0x30, 6 }) } } });
		EXPECT_EQ(tolmcom.nodecount, 2) << row;
		std::vector<std::string> to = ScriptedGuests::To(2);
		ASSERT_FALSE(to.empty()) << row;
		EXPECT_EQ(to[0], Bytes({ 0x30, 4, 2, 2 })) << row;
		EXPECT_NE(std::find(to.begin(), to.end(), Bytes({ 0x30, 3, 0, 1 })), to.end()) << row;
		EXPECT_EQ(std::count(to.begin(), to.end(), Bytes({ 0x30, 7 })), 8) << row;
	}
	I_SetDatagramCarrier(nullptr);
	I_SetMSClock(nullptr);
}

// While the host waits for three players: a join asked twice adds one node, a guest that leaves
// frees its number (the nodes after it move down, and the next joiner takes the last number), and
// a stranger asking to join the full game is told so; each guest's roster names the other.
TEST_F(Transport, AHostKeepsItsNodesDenseAndTurnsAwayAnExtraGuest)
{
	const FDatagramCarrier carrier = { ScriptedGuests::Receive, ScriptedGuests::Send, nullptr };
	I_SetDatagramCarrier(&carrier);
	I_SetMSClock(ScriptedGuests::Clock);
	const std::string join = Bytes({ 0x30, 0 }), waiting = Bytes({ 0x30, 1 }), cancel = Bytes({ 0x30, 2 });
	const std::string ack = Bytes({ 0x30, 6 });
	std::vector<std::string> shown = HostWithGuests({ "-host", "3" }, {
		{ { 2, join } }, { { 2, join } }, { { 3, join } }, { { 2, cancel } }, { { 4, join } },
		{ { 3, waiting } }, { { 4, waiting }, { 5, join } }, { { 3, ack }, { 4, ack } },
	});
	EXPECT_EQ(shown, (std::vector<std::string>{ "Got connect from node 1.", "Got connect from node 2.",
		"Got disconnect from node 1.", "Got connect from node 2.", "Got extra connect from 10.0.0.5:5029",
		"Sending all here.", "Go", "Total players: 3" }));
	EXPECT_EQ(tolmcom.nodecount, 3);
	EXPECT_EQ(ScriptedGuests::To(5), std::vector<std::string>{ Bytes({ 0x30, 5, 0 }) });
	// Rosters: guest 10.0.0.3 is node 1 and learns of node 2 (10.0.0.4), and the other way round.
	auto roster = [](int guest, int player, int other, int otherplayer)
	{
		std::vector<std::string> to = ScriptedGuests::To(guest);
		for (const std::string &d : to)
		{
			if (d.size() == 12 && d[1] == 3)
			{
				return d[2] == 1 && d[3] == player && d.substr(4, 4) == Bytes({ 10, 0, 0, other }) &&
					d.substr(8, 2) == Bytes({ 0x13, 0xA5 }) && d[10] == otherplayer;
			}
		}
		return false;
	};
	EXPECT_TRUE(roster(3, 1, 4, 2));
	EXPECT_TRUE(roster(4, 2, 3, 1));
	// The guest that left is not started.
	std::vector<std::string> left = ScriptedGuests::To(2);
	EXPECT_EQ(std::count(left.begin(), left.end(), Bytes({ 0x30, 7 })), 0);
	I_SetDatagramCarrier(nullptr);
	I_SetMSClock(nullptr);
}

// A stranger that floods the socket while a game is being set up: it never stops sending, yet
// every wait step of the host and of a guest reads a bounded share of it and hands control back
// to the wait loop, where the user can give up.
struct FloodingStranger
{
	static int reads;			// in the current step
	static int mostReads;		// in any step
	static uint32_t now;

	static int Receive(uint8_t *buffer, int length, sockaddr_in *from)
	{
		// Without a bound per step the step would never end; a million stands in for that.
		if (++reads > 1000000) return -1;
		memset(from, 0, sizeof(*from));
		from->sin_family = AF_INET;
		from->sin_addr.s_addr = htonl(0x0A0000FEu);
		from->sin_port = htons(4000);
		const uint8_t junk[4] = { 0x30, 0, 0x55, 0xAA };
		memcpy(buffer, junk, std::min(sizeof(junk), size_t(length)));
		return int(sizeof(junk));
	}
	static void Send(const uint8_t *, int, const sockaddr_in *) {}
	static uint32_t Clock() { return now; }
};
int FloodingStranger::reads;
int FloodingStranger::mostReads;
uint32_t FloodingStranger::now;

class FloodScreen : public FStartupScreen
{
public:
	FloodScreen() : FStartupScreen(0) {}
	bool NetLoop(bool (*step)(void *), void *data) override
	{
		for (int i = 0; i < 5; ++i)
		{
			FloodingStranger::now += 500;
			FloodingStranger::reads = 0;
			step(data);
			FloodingStranger::mostReads = std::max(FloodingStranger::mostReads, FloodingStranger::reads);
		}
		throw WaitWithoutEnd{};
	}
};

TEST_F(Transport, AFloodOfDatagramsDoesNotHoldAWaitStep)
{
	const FDatagramCarrier carrier = { FloodingStranger::Receive, FloodingStranger::Send, nullptr };
	I_SetDatagramCarrier(&carrier);
	I_SetMSClock(FloodingStranger::Clock);
	const std::vector<std::string> cases[] = { { "-host", "3" }, { "-join", "10.0.0.1" } };
	for (const auto &args : cases)
	{
		FloodingStranger::now = 1000;
		FloodingStranger::mostReads = 0;
		SetArgs(args);
		StartScreen = new FloodScreen;
		CaptureConsole([] { EXPECT_THROW(I_InitNetwork(), WaitWithoutEnd); });
		delete StartScreen;
		StartScreen = nullptr;
		EXPECT_GT(FloodingStranger::mostReads, 0) << args[0];
		EXPECT_LE(FloodingStranger::mostReads, 1000) << args[0];
	}
	I_SetDatagramCarrier(nullptr);
	I_SetMSClock(nullptr);
}

TEST_F(Transport, SinglePlayAndAGameOfOneNeedNoSocket)
{
	struct Case { std::vector<std::string> args; bool multi; int dup; };
	const Case cases[] = {
		{ {}, false, 1 },
		{ { "-host", "1" }, true, 1 },
		{ { "-dup", "9" }, false, 5 },
		{ { "-dup", "0" }, false, 1 },
		{ { "-dup", "4294967297" }, false, 5 },		// past the range: the largest, not a wrapped 1
	};
	for (const Case &c : cases)
	{
		SetArgs(c.args);
		I_InitNetwork();
		EXPECT_EQ(tolmcom.magic, int32_t(TOLMCOM_MAGIC));
		EXPECT_EQ(tolmcom.nodecount, 1);
		EXPECT_EQ(multiplayer, c.multi);
		EXPECT_FALSE(netgame);
		EXPECT_EQ(tolmcom.dupfactor, c.dup);
		EXPECT_EQ(I_NetLocalPort(), 0);
	}
	std::string printed = CaptureConsole([] { SetArgs({ "-port", "6000" }); I_InitNetwork(); });
	EXPECT_NE(printed.find("using alternate port 6000"), std::string::npos);
	EXPECT_EQ(TOLMPORT, 6000);
	tolmcom.request = 7;
	EXPECT_THROW(I_NetCmd(), CRecoverableError);
}

// Command-line mistakes end the program with their message.
TEST_F(Transport, CommandLineMistakesAreFatal)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case { std::vector<std::string> args; const char *message; };
	const Case cases[] = {
		{ { "-host", "9" }, "You cannot host a game with 9 players. The limit is currently 8." },
		{ { "-host", "4294967298" }, "You cannot host a game with 2147483647 players." },
		{ { "-join" }, "You need to specify the host machine's address" },
		{ { "-join", "-warp", "1" }, "You need to specify the host machine's address" },
		{ { "-join", "+map" }, "You need to specify the host machine's address" },
		{ { "-join", "no.such.host.invalid" }, "gethostbyname: couldn't find no.such.host.invalid" },
	};
	for (const Case &c : cases)
	{
		EXPECT_EXIT({ SetArgs(c.args); I_InitNetwork(); }, ::testing::ExitedWithCode(255), c.message);
	}
}

}
