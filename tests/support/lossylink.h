// A bad network between a guest and the host of a network game, for tests: a UDP relay on the
// loop-back address that the guest joins in place of the host. It passes the meeting of the nodes
// and leaving packets untouched and, once the game runs, drops, delays and so reorders the play
// packets in both directions as a generator from a fixed seed decides. The decisions repeat for a
// seed; the moments they meet depend on the clock. It can also rewrite what the guest sends.
#ifndef TESTS_SUPPORT_LOSSYLINK_H
#define TESTS_SUPPORT_LOSSYLINK_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport
{

struct LossyLinkSettings
{
	uint32_t seed = 1;
	int dropPercent = 10;		// of play packets, dropped
	int delayPercent = 25;		// of play packets, held back
	int minDelayMs = 10;		// how long a held packet waits
	int maxDelayMs = 60;
	// When set, every play packet from the guest to the host passes through it first (a guest
	// that forges what it sends); it returns whether it changed the packet.
	std::function<bool(std::string &)> rewriteToHost;
};

class LossyLink
{
public:
	// Relays between the guest and the host's port on 127.0.0.1; ok() tells whether the socket
	// opened.
	LossyLink(int hostPort, const LossyLinkSettings &settings);
	~LossyLink();
	LossyLink(const LossyLink &) = delete;
	LossyLink &operator=(const LossyLink &) = delete;

	bool ok() const { return sock >= 0; }
	// The port the guest joins.
	int Port() const { return port; }

	// What happened to the packets so far.
	std::atomic<int> forwarded{ 0 }, dropped{ 0 }, delayed{ 0 }, rewritten{ 0 };
	// Packets that went out ahead of an older packet of their direction still held back.
	std::atomic<int> overtaken{ 0 };

	// The generator of the decisions: the same seed gives the same sequence.
	static uint32_t Next(uint32_t &state);

private:
	void Run();

	LossyLinkSettings settings;
	int sock = -1;
	int port = 0;
	int hostPort;
	std::atomic<bool> stop{ false };
	std::thread worker;
};

}

#endif
