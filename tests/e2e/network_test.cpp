// Network games of real programs on the loopback: two and four nodes in step, lossy links, rights
// of guests, peers that vanish or never answer, stray datagrams, late joins, and bots.

#include <gtest/gtest.h>

#include <zlib.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/lossylink.h"
#include "support/mapbuilder.h"
#include "support/programrun.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "d_net.h"

using namespace testsupport;

namespace
{

// What a program of a network game printed of the world at one tic: the places of the bodies
// ("Coord= ..." lines of playerinfo) and the state of every named random stream (showrngs); the
// unnamed streams are each program's own.
std::vector<std::string> WorldLines(const std::string &out)
{
	std::vector<std::string> found;
	size_t pos = 0;
	while (pos < out.size())
	{
		size_t end = out.find('\n', pos);
		if (end == std::string::npos) end = out.size();
		std::string line = out.substr(pos, end - pos);
		size_t coord = line.find("Coord= ");
		if (coord != std::string::npos)
		{
			found.push_back(line.substr(coord));
		}
		else if (line.find(": ") != std::string::npos && line.find(" .. ") != std::string::npos &&
			line.compare(0, 6, "(null)") != 0)
		{
			found.push_back(line);
		}
		pos = end + 1;
	}
	return found;
}

// An add-on with a square room as map E1M5 and the starts of four players (and four deathmatch
// starts) in its corners, so that the bodies of a network game stand apart and can move. turn
// turns every player start (degrees).
std::string ArenaAddon(TempDir &home, int turn = 0)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 1024 }, { 1024, 1024 }, { 1024, 0 } }, MapSector(), "STONE1");
	const int corners[4][3] = { { 160, 160, 45 }, { 864, 160, 135 }, { 160, 864, 315 }, { 864, 864, 225 } };
	for (int i = 0; i < 4; ++i)
	{
		MapThing start;
		start.x = corners[i][0];
		start.y = corners[i][1];
		start.angle = corners[i][2] + turn;
		start.type = i + 1;
		map.Thing(start);
		// And a deathmatch start a little further in.
		start.x += start.x < 512 ? 96 : -96;
		start.type = 11;
		map.Thing(start);
	}
	WadBuilder wad;
	wad.Add("MAPINFO", "map E1M5 \"Arena\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	return home.AddFile("arena.wad", wad.Build());
}

// Whether nothing holds the UDP port at the moment.
bool UdpPortFree(int port)
{
	int s = socket(AF_INET, SOCK_DGRAM, 0);
	if (s < 0) return false;
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_ANY);
	a.sin_port = htons(uint16_t(port));
	bool free = bind(s, (sockaddr *)&a, sizeof(a)) == 0;
	close(s);
	return free;
}

// A port for a test's host (or one that no host listens on), for each game of one test process.
// The tests of this file run at the same time, each in its own process, so the port starts from
// the process id; it lies below the ports the system hands out to sockets bound to port 0 (the
// guests' and relays' of every test running now), and nothing holds it when it is chosen.
std::string HostPort(int game)
{
	int low = 20000, high = 32767;
	std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
	int first = 0, last = 0;
	if (range >> first >> last && first > low + 4096 && first - 1 < high)
	{
		high = first - 1;
	}
	const int span = high - low + 1;
	const int start = int((unsigned(getpid()) * 7u + unsigned(game) * 997u) % unsigned(span));
	for (int i = 0; i < span; ++i)
	{
		const int port = low + (start + i) % span;
		if (UdpPortFree(port)) return std::to_string(port);
	}
	return std::to_string(low + start);
}

// Sends one datagram from the socket (one of its own when -1) to the port on the loop-back address.
void SendDatagram(int port, const std::vector<uint8_t> &bytes, int s = -1)
{
	int own = s < 0 ? socket(AF_INET, SOCK_DGRAM, 0) : s;
	sockaddr_in to;
	memset(&to, 0, sizeof(to));
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	to.sin_port = htons(uint16_t(port));
	sendto(own, bytes.data(), bytes.size(), 0, (sockaddr *)&to, sizeof(to));
	if (s < 0) close(own);
}

}

// Two programs on one machine play one game over the loop-back address: the guest's name reaches
// the host through the tic stream, both see both players at the same places once they stand
// still, and when the guest leaves the host's game goes on.
TEST(Program, TwoProgramsPlayTheSameNetworkGame)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(0);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1",
		"+wait 3; +forward; wait 20; -forward; wait 110; playerinfo; playerinfo 0 body; playerinfo 1 body; "
		"wait 90; currentpos; echo still playing; quit" }), hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port,
		"+name Guest; wait 130; playerinfo 0 body; playerinfo 1 body; wait 20; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 90);
	const RunResult &host = results[0], &guest = results[1];
	ASSERT_FALSE(host.timedOut) << host.all();
	ASSERT_FALSE(guest.timedOut) << guest.all();
	EXPECT_EQ(host.status, 0) << host.all();
	EXPECT_EQ(guest.status, 0) << guest.all();
	EXPECT_NE(LineAt(host.out, "player 1 of 2 (2 nodes)"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(guest.out, "player 2 of 2 (2 nodes)"), std::string::npos) << guest.all();
	// The guest's name was set before the game began, so the host learned it while they met.
	EXPECT_NE(host.all().find("Found Guest (node 1, player 2)"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "1. Guest"), std::string::npos) << host.all();

	// The bodies' places, as each program sees them.
	auto places = [](const std::string &out)
	{
		std::vector<std::string> found;
		size_t at = 0;
		while ((at = out.find("Coord= ", at)) != std::string::npos)
		{
			found.push_back(out.substr(at, out.find('\n', at) - at));
			at += 7;
		}
		return found;
	};
	std::vector<std::string> seenbyhost = places(host.out), seenbyguest = places(guest.out);
	ASSERT_EQ(seenbyhost.size(), 2u) << host.all();
	EXPECT_EQ(seenbyhost, seenbyguest) << host.all() << guest.all();
	// The host walked; the guest did not, so the two stand apart.
	EXPECT_NE(seenbyhost[0], seenbyhost[1]);

	EXPECT_NE(host.out.find("Guest left the game"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "still playing"), std::string::npos) << host.all();
}

// Four programs play one game: they meet, learn each other's names, and at one tic all see the
// same world. One guest leaves early; the game goes on for the other three, who still agree.
TEST(Program, FourProgramsPlayOneGameAndOneLeaves)
{
	TempDir homes[4];
	std::string port = HostPort(1);
	const char *names[4] = { "Host", "Ada", "Bea", "Cal" };
	// Every program prints the world at game tic 40; the host has walked by then. The others leave
	// well after that: a node may run some tics ahead of another, and its leaving reaches the others
	// at whatever tic they are at.
	const std::string report = "playerinfo 0 body; playerinfo 1 body; playerinfo 2 body; showrngs; ";
	std::string arena = ArenaAddon(homes[0]);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "4", "-port", port, "-file", arena, "-warp", "1", "5",
		"+name Host; wait 5; +forward; wait 10; -forward; wait 25; " + report + "wait 40; echo still playing; quit" }),
		homes[0]));
	for (int i = 1; i < 4; ++i)
	{
		std::string script = "+name " + std::string(names[i]) + "; " +
			(i == 3 ? std::string("wait 10; quit") : "wait 40; " + report + "wait 30; quit");
		runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "-file", arena, script }), homes[i]));
	}
	std::vector<RunResult> results = FinishPrograms(runs, 60);
	for (int i = 0; i < 4; ++i)
	{
		ASSERT_FALSE(results[i].timedOut) << names[i] << "\n" << results[i].all();
		EXPECT_EQ(results[i].status, 0) << names[i] << "\n" << results[i].all();
	}
	// Each has its own player number, in the order the guests arrived.
	std::set<std::string> numbers;
	for (int i = 0; i < 4; ++i)
	{
		std::smatch m;
		std::regex line("player ([1-4]) of 4 \\(4 nodes\\)");
		ASSERT_TRUE(std::regex_search(results[i].out, m, line)) << results[i].all();
		numbers.insert(m[1]);
	}
	EXPECT_EQ(numbers.size(), 4u);
	EXPECT_NE(LineAt(results[0].out, "player 1 of 4 (4 nodes)"), std::string::npos) << results[0].all();
	for (int i = 1; i < 4; ++i)
	{
		EXPECT_NE(results[0].all().find(std::string("Found ") + names[i]), std::string::npos) << results[0].all();
	}
	std::vector<std::string> world = WorldLines(results[0].out);
	ASSERT_GE(world.size(), 4u) << results[0].all();
	// The host walked away from its start; the guests stayed at theirs.
	ASSERT_EQ(world[0].compare(0, 7, "Coord= "), 0) << results[0].all();
	ASSERT_EQ(world[1].compare(0, 7, "Coord= "), 0) << results[0].all();
	EXPECT_NE(world[0], world[1]) << results[0].all();
	for (int i = 1; i < 3; ++i)
	{
		EXPECT_EQ(WorldLines(results[i].out), world) << names[i] << "\n" << results[i].all() << results[0].all();
	}
	// The early leaver is gone for everyone, and the game went on without it.
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_NE(results[i].out.find("Cal left the game"), std::string::npos) << names[i] << "\n" << results[i].all();
	}
	EXPECT_NE(LineAt(results[0].out, "still playing"), std::string::npos) << results[0].all();
}

// A guest plays through a bad link: a tenth of the play packets in each direction are lost and a
// quarter held back for up to 60 ms, so that later ones overtake them. Lost tics are sent again
// and late ones put in their place: both programs still see the same world at the same tic. Both
// leave well after it, since one may run some tics ahead of the other.
TEST(Program, AGameOverALossyLinkStaysInStep)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(2);
	std::string arena = ArenaAddon(hosthome);
	LossyLinkSettings settings;
	settings.seed = 58;
	LossyLink link(atoi(port.c_str()), settings);
	ASSERT_TRUE(link.ok());
	const std::string report = "playerinfo 0 body; playerinfo 1 body; showrngs; ";
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-file", arena, "-warp", "1", "5", "-debugfile",
		"+wait 5; +forward; +right; wait 10; -right; wait 10; -forward; wait 15; " + report + "wait 50; quit" }),
		hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + std::to_string(link.Port()), "-file", arena, "-debugfile",
		"+wait 5; +back; wait 15; -back; wait 20; " + report + "wait 40; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 60);
	const RunResult &host = results[0], &guest = results[1];
	ASSERT_FALSE(host.timedOut) << host.all();
	ASSERT_FALSE(guest.timedOut) << guest.all();
	EXPECT_EQ(host.status, 0) << host.all();
	EXPECT_EQ(guest.status, 0) << guest.all();
	std::vector<std::string> world = WorldLines(host.out);
	ASSERT_GE(world.size(), 3u) << host.all();
	EXPECT_EQ(WorldLines(guest.out), world) << host.all() << guest.all();
	// Both moved, so the check covers the commands that crossed the link.
	EXPECT_EQ(world[0].find("x: 160.000000, y: 160.000000"), std::string::npos) << world[0];
	EXPECT_EQ(world[1].find("x: 864.000000, y: 160.000000"), std::string::npos) << world[1];
	EXPECT_GT(link.dropped, 0);
	EXPECT_GT(link.delayed, 0);
	EXPECT_GT(link.overtaken, 0);
	// Every tic's consistency values agreed, and the lost tics were asked for again.
	std::string logs;
	for (const std::string &file : { hosthome.Join("debug0.txt"), guesthome.Join("debug1.txt") })
	{
		std::ifstream in(file);
		ASSERT_TRUE(in.good()) << file;
		std::stringstream text;
		text << in.rdbuf();
		logs += text.str();
	}
	EXPECT_EQ(logs.find("Out of sync"), std::string::npos);
	EXPECT_TRUE(std::regex_search(logs, std::regex(", R [0-9]+\\)"))) << "no resend request was made";
}

// A guest whom the host made a setting controller changes a game rule, but a forged program (here:
// a relay that rewrites what the guest sends) names one of the host's own settings in its place,
// the savegame folder. The host changes no setting that is no game rule: the folder stays, also in
// the settings file it writes when it quits.
TEST(Program, AGuestCannotChangeTheHostsOwnSettings)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(5);
	LossyLinkSettings settings;
	settings.dropPercent = 0;
	settings.delayPercent = 0;
	settings.rewriteToHost = [](std::string &packet) {
		std::string body = packet.substr(1);
		uint8_t flags = uint8_t(packet[0]);
		if (flags & NCMD_COMPRESSED)
		{
			std::vector<Bytef> out(MAX_MSGLEN);
			uLongf len = uLongf(out.size());
			if (uncompress(out.data(), &len, (const Bytef *)body.data(), uLong(body.size())) != Z_OK)
			{
				return false;
			}
			body.assign((const char *)out.data(), len);
			flags &= ~NCMD_COMPRESSED;
		}
		size_t at = body.find("teamplay");
		if (at == std::string::npos)
		{
			return false;
		}
		body.replace(at, 8, "save_dir");
		packet = std::string(1, char(flags)) + body;
		return true;
	};
	LossyLink link(atoi(port.c_str()), settings);
	ASSERT_TRUE(link.ok());
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1",
		"+wait 5; net_addcontroller 1; wait 120; save_dir; echo still playing; quit" }), hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + std::to_string(link.Port()),
		"+wait 40; teamplay 1; wait 120; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 90);
	const RunResult &host = results[0], &guest = results[1];
	ASSERT_FALSE(host.timedOut) << host.all();
	ASSERT_FALSE(guest.timedOut) << guest.all();
	EXPECT_EQ(host.status, 0) << host.all();
	ASSERT_GT(link.rewritten, 0) << guest.all();
	EXPECT_NE(host.all().find("save_dir is no game rule and is not changed"), std::string::npos) << host.all();
	EXPECT_EQ(host.all().find("save_dir changed"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "\"save_dir\" is \"\""), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "still playing"), std::string::npos) << host.all();
	std::string ini = ReadWholeFile(hosthome.Join(".config/Tarvel/tarvel.ini"));
	EXPECT_NE(ini.find("save_dir="), std::string::npos) << ini;
	EXPECT_EQ(ini.find("save_dir=1"), std::string::npos) << ini;
}

// Two programs whose worlds differ (the guest's copy of the map has the starts turned) play on:
// each node sends the consistency value of its own player with its commands and compares those of
// the others with its own, so once the first ring of tics has passed both report the game out of
// sync in their debug files. The line is written when the warning is first drawn, with the tic of
// the latest failed check: 1 when a frame is drawn between the first tics, later on a host too busy
// to draw one, never 0 (no tic before the ring's end is compared) and never past the game's end.
TEST(Program, AGameOutOfStepIsReported)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(3);
	std::string arena = ArenaAddon(hosthome), other = ArenaAddon(guesthome, 10);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-file", arena, "-warp", "1", "5", "-debugfile",
		"+wait 60; quit" }), hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "-file", other, "-debugfile",
		"+wait 50; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 60);
	for (const RunResult &r : results)
	{
		ASSERT_TRUE(RanCleanly(r, true));
	}
	// Each names the other player; the first tic compared is the one after the first ring.
	const struct { TempDir *home; const char *file; const char *other; } nodes[] = {
		{ &hosthome, "debug0.txt", "2" }, { &guesthome, "debug1.txt", "1" },
	};
	for (const auto &node : nodes)
	{
		std::ifstream in(node.home->Join(node.file));
		ASSERT_TRUE(in.good()) << node.file;
		std::stringstream buffer;
		buffer << in.rdbuf();
		const std::string text = buffer.str();
		std::smatch m;
		std::regex report(std::string("Out of sync with: ") + node.other + " as of tic ([0-9]+) \\(([0-9]+)\\)\n");
		ASSERT_TRUE(std::regex_search(text, m, report)) << node.file << ":\n" << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
		const int tic = atoi(m[1].str().c_str());
		EXPECT_GE(tic, 1) << node.file;
		EXPECT_LE(tic, 60) << node.file;
		// One tic a game tic: the second figure is the first.
		EXPECT_EQ(m[2], m[1]) << node.file;
	}
}

// A program of a network game dies without a word (SIGKILL): the others hear nothing more from it,
// name it after a few seconds and drop it once net_timeout has passed, then play on. Each row: the
// players of the game and the one killed (0 is the host, whose guest becomes the arbitrator).
TEST(Program, AProgramThatDiesIsDroppedAndTheGameGoesOn)
{
	const struct { int players, victim; } cases[] = { { 2, 0 }, { 4, 2 } };
	const int timeout = 4;
	for (const auto &c : cases)
	{
		TempDir homes[4];
		std::string port = HostPort(4 + c.players);
		std::string arena = ArenaAddon(homes[0]);
		std::vector<Running> runs;
		for (int i = 0; i < c.players; ++i)
		{
			std::vector<std::string> args;
			if (i == 0) args = { "-host", std::to_string(c.players), "-port", port, "-warp", "1", "5" };
			else args = { "-join", "127.0.0.1:" + port };
			args.insert(args.end(), { "-file", arena, "+name P" + std::to_string(i) + "; net_timeout " +
				std::to_string(timeout) + "; wait 20; echo all met here; wait 60; echo still playing; quit" });
			runs.push_back(StartProgram(Args(args), homes[i]));
		}
		ASSERT_TRUE(AwaitOutput(runs[c.victim], "all met here", 30)) << runs[c.victim].result.all();
		kill(runs[c.victim].pid, SIGKILL);
		time_t killed = time(nullptr);
		const std::string victim = "P" + std::to_string(c.victim);
		for (int i = 0; i < c.players; ++i)
		{
			if (i == c.victim) continue;
			EXPECT_TRUE(AwaitOutput(runs[i], victim + " has not answered for 4 seconds and is dropped", timeout + 3))
				<< c.players << " players, program " << i << "\n" << runs[i].result.all();
		}
		// Measured from the kill: the last survivor dropped the dead one within the limit (and the
		// second the last packet may have taken to be missed).
		EXPECT_LE(time(nullptr) - killed, timeout + 2);
		std::vector<RunResult> results = FinishPrograms(runs, 30);
		for (int i = 0; i < c.players; ++i)
		{
			if (i == c.victim) continue;
			const RunResult &r = results[size_t(i)];
			ASSERT_TRUE(RanCleanly(r, true));
			EXPECT_NE(r.out.find("Waiting for " + victim + "..."), std::string::npos) << r.all();
			EXPECT_NE(r.out.find(victim + " left the game"), std::string::npos) << r.all();
			EXPECT_NE(LineAt(r.out, "still playing"), std::string::npos) << r.all();
		}
	}
}

// A guest dies without a word (SIGKILL) once the handshake is over, before the game starts: the
// host stops waiting for it once net_timeout has passed, instead of every program waiting until Q
// is pressed. With another guest left the host names the silent node and starts without it, and
// the game drops it as it stays silent and goes on; a host left alone ends with the message.
TEST(Program, AGuestThatDiesBeforeTheStartDoesNotHoldUpTheOthers)
{
	const int timeout = 4;
	for (int players : { 2, 3 })
	{
		SCOPED_TRACE(std::to_string(players) + " players");
		const bool goesOn = players > 2;
		TempDir homes[3];
		std::string port = HostPort(20 + players);
		std::string arena = ArenaAddon(homes[0]);
		std::vector<Running> runs;
		for (int i = 0; i < players; ++i)
		{
			std::vector<std::string> args;
			if (i == 0) args = { "-host", std::to_string(players), "-port", port, "-warp", "1", "5" };
			else args = { "-join", "127.0.0.1:" + port };
			args.insert(args.end(), { "-file", arena, "+name P" + std::to_string(i) + "; net_timeout " +
				std::to_string(timeout) + "; wait 20; echo playing; quit" });
			runs.push_back(StartProgram(Args(args), homes[i]));
			// The guests join one after the other, so the last one started is the last node.
			if (i > 0 && i + 1 < players)
			{
				ASSERT_TRUE(AwaitOutput(runs[0], "Got connect from node " + std::to_string(i) + ".", 30)) << runs[0].result.all();
			}
		}
		// Killed as the handshake ends: it waits half a second before it would speak in the set-up.
		Running &victim = runs.back();
		ASSERT_TRUE(AwaitOutput(victim, "Received \"Go.\"", 30)) << victim.result.all();
		kill(victim.pid, SIGKILL);
		time_t killed = time(nullptr);
		const std::string node = "Node " + std::to_string(players - 1);
		EXPECT_TRUE(AwaitOutput(runs[0], node + " stopped answering while the game was being set up", timeout + 4))
			<< runs[0].result.all();
		EXPECT_LE(time(nullptr) - killed, timeout + 3);
		std::vector<RunResult> results = FinishPrograms(runs, 3 * timeout + 20);
		for (int i = 0; i + 1 < players; ++i)
		{
			const RunResult &r = results[size_t(i)];
			ASSERT_FALSE(r.timedOut) << "program " << i << "\n" << r.all();
			if (goesOn)
			{
				ASSERT_TRUE(RanCleanly(r, true)) << "program " << i;
				EXPECT_NE(r.out.find("has not answered for 4 seconds and is dropped"), std::string::npos) << r.all();
				EXPECT_NE(LineAt(r.out, "playing"), std::string::npos) << r.all();
			}
			else
			{
				EXPECT_NE(r.status, 0) << r.all();
				EXPECT_EQ(LineAt(r.out, "playing"), std::string::npos) << r.all();
			}
		}
		if (goesOn)
		{
			EXPECT_NE(results[0].all().find(node + " stopped answering while the game was being set up and is left out."),
				std::string::npos) << results[0].all();
		}
	}
}

// A guest that joins but never acknowledges the roster loses its slot once the host stops waiting
// for it: the host waits for players again, the guest already in is renumbered, and the game
// starts with the next one to join.
TEST(Program, AGuestThatNeverAcknowledgesIsReplaced)
{
	TempDir homes[3];
	std::string port = HostPort(11);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "3", "-port", port, "-warp", "1", "+wait 10; echo playing; quit" }), homes[0]));
	ASSERT_TRUE(AwaitOutput(runs[0], "Press 'Q'", 30)) << runs[0].result.all();
	// A guest that speaks as a guest does while the players gather, and says nothing more once the
	// roster comes.
	int mute = socket(AF_INET, SOCK_DGRAM, 0);
	SendDatagram(atoi(port.c_str()), { 0x30, 0x00 }, mute);
	ASSERT_TRUE(AwaitOutput(runs[0], "Got connect from node 1.", 10)) << runs[0].result.all();
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 10; echo playing; quit" }), homes[1]));
	for (int i = 0; i < 60 && !AwaitOutput(runs[0], "Sending all here.", 1); ++i)
	{
		SendDatagram(atoi(port.c_str()), { 0x30, 0x01 }, mute);
	}
	EXPECT_TRUE(AwaitOutput(runs[0], "Node 1 did not acknowledge and is dropped.", 20)) << runs[0].result.all();
	close(mute);
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 10; echo playing; quit" }), homes[2]));
	std::vector<RunResult> results = FinishPrograms(runs, 30);
	std::set<std::string> numbers;
	for (const RunResult &r : results)
	{
		ASSERT_TRUE(RanCleanly(r, true));
		EXPECT_NE(LineAt(r.out, "playing"), std::string::npos) << r.all();
		std::smatch m;
		ASSERT_TRUE(std::regex_search(r.out, m, std::regex("player ([1-3]) of 3 \\(3 nodes\\)"))) << r.all();
		numbers.insert(m[1]);
	}
	EXPECT_EQ(numbers.size(), 3u);
}

// A stray join request (two bytes from an address that never speaks again) reaches a host before
// its guest: it takes the slot only until it fails to answer, the guest is not turned away
// meanwhile, and the game starts with the guest.
TEST(Program, AStrayDatagramDoesNotTakeAPlayersSlot)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(9);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1", "+wait 10; echo playing; quit" }), hosthome));
	ASSERT_TRUE(AwaitOutput(runs[0], "Press 'Q'", 30)) << runs[0].result.all();
	SendDatagram(atoi(port.c_str()), { 0x30, 0x00 });
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 10; echo playing; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 30);
	for (const RunResult &r : results)
	{
		ASSERT_TRUE(RanCleanly(r, true));
		EXPECT_NE(LineAt(r.out, "playing"), std::string::npos) << r.all();
	}
	EXPECT_NE(results[0].all().find("Node 1 stopped answering and is dropped."), std::string::npos) << results[0].all();
	EXPECT_NE(LineAt(results[0].out, "player 1 of 2 (2 nodes)"), std::string::npos) << results[0].all();
	EXPECT_NE(LineAt(results[1].out, "player 2 of 2 (2 nodes)"), std::string::npos) << results[1].all();
}

// A program that asks to join a game already under way is told so and ends with that message,
// while the game goes on.
TEST(Program, AJoinToAGameUnderWayIsTurnedAway)
{
	TempDir homes[3];
	std::string port = HostPort(10);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1", "+wait 100; echo playing; quit" }), homes[0]));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 100; quit" }), homes[1]));
	ASSERT_TRUE(AwaitOutput(runs[0], "player 1 of 2", 30)) << runs[0].result.all();
	time_t asked = time(nullptr);
	std::vector<Running> late = { StartProgram(Args({ "-join", "127.0.0.1:" + port }), homes[2]) };
	RunResult refused = FinishPrograms(late, 20)[0];
	ASSERT_FALSE(refused.timedOut) << refused.all();
	EXPECT_LE(time(nullptr) - asked, 10);
	EXPECT_NE(refused.status, 0) << refused.all();
	EXPECT_NE(refused.all().find("The game has already started."), std::string::npos) << refused.all();
	std::vector<RunResult> results = FinishPrograms(runs, 30);
	ASSERT_FALSE(results[0].timedOut) << results[0].all();
	EXPECT_NE(LineAt(results[0].out, "playing"), std::string::npos) << results[0].all();
}

// SIGTERM while a host waits for its players and while a guest waits for its host: the wait ends
// as if Q had been pressed and the program leaves through its exit functions with status 0,
// instead of waiting on.
TEST(Program, TerminationSignalEndsTheNetworkWait)
{
	struct Case { const char *what, *option, *waiting; };
	std::string port = HostPort(30);
	std::string hostport = HostPort(31);
	const Case cases[] = {
		{ "host", "-host", "Waiting for players" },
		{ "guest", "-join", "Contacting host" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		TempDir home;
		std::vector<std::string> args = std::string(c.option) == "-host"
			? Args({ "-host", "2", "-port", port })
			: Args({ "-join", "127.0.0.1:" + hostport, "-port", port });
		std::vector<Running> runs = { StartProgram(args, home) };
		Running &run = runs[0];
		ASSERT_TRUE(AwaitOutput(run, c.waiting, 30)) << run.result.all();
		kill(run.pid, SIGTERM);
		RunResult r = FinishPrograms(runs, 15)[0];
		ASSERT_TRUE(RanCleanly(r, true));
		EXPECT_NE(r.all().find("Network game synchronization aborted."), std::string::npos) << r.all();
	}
}

// The announcer in the program: switched on from command text in a deathmatch, a suicide prints one
// of its own lines (from the engine's language lumps) in place of the ordinary obituary.
TEST(Program, TheAnnouncerSpeaksOfASuicideInADeathmatch)
{
	TempDir home;
	std::string arena = ArenaAddon(home);
	RunResult r = RunProgram(Args({ "-deathmatch", "-file", arena, "-warp", "1", "5",
		"+name Ann; cl_bbannounce 1; wait 3; kill; wait 3; quit" }), home);
	ASSERT_TRUE(RanCleanly(r, true));
	const bool announced = LineAt(r.out, "Ann ended it all.") != std::string::npos ||
		LineAt(r.out, "Ann thinned the herd by one.") != std::string::npos ||
		LineAt(r.out, "Ann removed himself from the gene pool.") != std::string::npos;
	EXPECT_TRUE(announced) << r.all();
	EXPECT_EQ(r.out.find("killed himself"), std::string::npos) << r.all();
}

// "addbot" in the program: the bot of the shipped definitions joins, takes a body and walks by
// itself; the listing marks it active.
TEST(Program, AnAddedBotJoinsAndPlays)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 10; addbot Wren; wait 5; playerinfo 1 body; wait 70; "
		"playerinfo 1 body; listbots; quit" }), home);
	ASSERT_TRUE(RanCleanly(r, true));
	EXPECT_NE(r.all().find("bots read from bots.cfg"), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.out, "Wren joined the game"), std::string::npos) << r.all();
	EXPECT_NE(r.out.find("Wren (active)"), std::string::npos) << r.all();
	std::vector<std::string> coords;
	for (size_t at = 0; (at = r.out.find("Coord= ", at)) != std::string::npos; at += 7)
	{
		coords.push_back(r.out.substr(at, r.out.find('\n', at) - at));
	}
	ASSERT_EQ(coords.size(), 2u) << r.all();
	EXPECT_NE(coords[0], coords[1]) << "the bot walked\n" << r.all();
}
