/*
 * Relays UDP packets between a host and one guest through a single socket, on a worker thread that
 * the constructor starts and the destructor stops. Run forwards each play packet at once, drops it
 * or queues it with a due time, as the next number from the seeded generator says; packets with
 * set-up or leave bits skip that choice. The counters are atomic because the worker raises them
 * while the test reads them.
 */
#include "lossylink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace testsupport
{

namespace
{

// Packets with these flag bits are part of the meeting or of leaving: never harmed.
const uint8_t SetupOrLeave = 0x20 | 0x80;

// A packet held back, with its own copy of the address and bytes, since the receive buffer is used
// again. toHost gives its direction, for counting overtaken packets.
struct Held
{
	std::chrono::steady_clock::time_point due;
	sockaddr_in to;
	bool toHost;
	std::string data;
};

}

// Steps the caller's state in place and returns it, so the sequence depends on nothing but the
// seed.
uint32_t LossyLink::Next(uint32_t &state)
{
	// xorshift32; a zero state would stay zero.
	if (state == 0) state = 0x9E3779B9u;
	state ^= state << 13;
	state ^= state >> 17;
	state ^= state << 5;
	return state;
}

LossyLink::LossyLink(int hostPort_, const LossyLinkSettings &settings_)
	: settings(settings_), hostPort(hostPort_)
{
	sock = socket(AF_INET, SOCK_DGRAM, 0);
	if (sock < 0) return;
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = 0;
	socklen_t len = sizeof(address);
	if (bind(sock, (sockaddr *)&address, sizeof(address)) != 0 || getsockname(sock, (sockaddr *)&address, &len) != 0)
	{
		close(sock);
		// Makes ok() false and keeps the destructor from closing the socket again; no worker has
		// started yet.
		sock = -1;
		return;
	}
	port = ntohs(address.sin_port);
	worker = std::thread([this] { Run(); });
}

LossyLink::~LossyLink()
{
	stop = true;
	if (worker.joinable()) worker.join();
	if (sock >= 0) close(sock);
}

void LossyLink::Run()
{
	uint32_t state = settings.seed;
	sockaddr_in host = {};
	host.sin_family = AF_INET;
	host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	host.sin_port = htons(uint16_t(hostPort));
	sockaddr_in guest = {};
	bool knowGuest = false;
	std::deque<Held> held;
	std::vector<uint8_t> buffer(65536);

	auto send = [this](const sockaddr_in &to, const std::string &data) {
		sendto(sock, data.data(), data.size(), 0, (const sockaddr *)&to, sizeof(to));
		forwarded++;
	};
	while (!stop)
	{
		pollfd fd = { sock, POLLIN, 0 };
		// The short timeout lets held packets leave on time even when nothing arrives.
		poll(&fd, 1, 2);
		auto now = std::chrono::steady_clock::now();
		// Held packets whose time has come go out in the order they are due.
		for (auto it = held.begin(); it != held.end();)
		{
			if (it->due <= now)
			{
				send(it->to, it->data);
				it = held.erase(it);
			}
			else
			{
				++it;
			}
		}
		if (!(fd.revents & POLLIN)) continue;
		sockaddr_in from = {};
		socklen_t fromlen = sizeof(from);
		ssize_t n = recvfrom(sock, buffer.data(), buffer.size(), 0, (sockaddr *)&from, &fromlen);
		if (n <= 0) continue;
		bool fromHost = from.sin_port == host.sin_port && from.sin_addr.s_addr == host.sin_addr.s_addr;
		if (!fromHost)
		{
			// Whatever does not come from the host's address and port counts as the guest, and the
			// latest sender gets the replies.
			guest = from;
			knowGuest = true;
		}
		else if (!knowGuest)
		{
			// The host spoke first and there is no address to pass it to.
			continue;
		}
		const sockaddr_in &to = fromHost ? guest : host;
		std::string data((const char *)buffer.data(), size_t(n));
		if (uint8_t(data[0]) & SetupOrLeave)
		{
			send(to, data);
			continue;
		}
		if (!fromHost && settings.rewriteToHost && settings.rewriteToHost(data))
		{
			rewritten++;
		}
		// One draw decides both: with 10 and 25 percent, 0 to 9 drops, 10 to 34 delays and 35 to
		// 99 goes straight on.
		uint32_t r = Next(state) % 100;
		if (r < uint32_t(settings.dropPercent))
		{
			dropped++;
			continue;
		}
		if (r < uint32_t(settings.dropPercent + settings.delayPercent))
		{
			// Both ends are included: 10 to 60 ms gives 51 values. A maximum below the minimum
			// falls back to the minimum.
			int span = settings.maxDelayMs - settings.minDelayMs + 1;
			int ms = settings.minDelayMs + int(Next(state) % uint32_t(span > 0 ? span : 1));
			held.push_back({ now + std::chrono::milliseconds(ms), to, !fromHost, data });
			delayed++;
			continue;
		}
		// Counts the packet once, however many older ones of its direction it passes.
		for (const Held &h : held)
		{
			if (h.toHost == !fromHost)
			{
				overtaken++;
				break;
			}
		}
		send(to, data);
	}
}

}
