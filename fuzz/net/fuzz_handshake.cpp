// Plays the other programs of a network game against this one's transport, with datagrams the
// fuzzer chooses. As fuzz_handshake: the first byte picks hosting or joining and the players
// wanted, then each datagram is a sender byte (one of five addresses, the host's first), a length
// byte and its bytes; every wait step of the start takes up to four of them, and the clock moves
// half a second a step. As fuzz_netpacket (FUZZ_PACKETS): a sound three-player start is played
// first, and the datagrams then reach the unpacking of game packets, each one received sent back
// to its node. Nothing may crash, write outside a buffer or wait without end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <deque>
#include <string>

#include "d_net.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "i_net.h"
#include "i_timer.h"
#include "m_argv.h"
#include "st_start.h"
#include "fuzz_support.h"

namespace
{

const uint8_t *Data;
size_t Size, Pos;
uint32_t Now;
int StepDatagrams;

// A start that the other side turned down, or that the input left unfinished.
struct StartEnded
{
};

uint32_t FakeClock()
{
	return Now;
}

// Address i: 10.0.0.(i + 1), port 5029; the host is address 0.
sockaddr_in Address(int i)
{
	sockaddr_in address;
	memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(0x0A000001u + uint32_t(i));
	address.sin_port = htons(5029);
	return address;
}

// Datagrams played before the input's: a sound start.
std::deque<std::pair<int, std::string>> Scripted;

int Receive(uint8_t *buffer, int length, sockaddr_in *from)
{
	std::string bytes;
	int sender;
	if (!Scripted.empty())
	{
		sender = Scripted.front().first;
		bytes = Scripted.front().second;
		Scripted.pop_front();
	}
	else
	{
		if (StepDatagrams <= 0 || Size - Pos < 2)
		{
			return -1;
		}
		StepDatagrams--;
		sender = Data[Pos++] % 5;
		size_t n = Data[Pos++];
		if (n > Size - Pos)
		{
			n = Size - Pos;
		}
		bytes.assign((const char *)Data + Pos, n);
		Pos += n;
	}
	*from = Address(sender);
	int n = int(bytes.size()) < length ? int(bytes.size()) : length;
	memcpy(buffer, bytes.data(), size_t(n));
	return n;
}

void Send(const uint8_t *, int, const sockaddr_in *)
{
}

void Refused(const char *)
{
	throw StartEnded();
}

const FDatagramCarrier Carrier = { Receive, Send, Refused };

// The wait loop of the start, bounded: forty steps, then the start is given up.
class FuzzScreen : public FStartupScreen
{
public:
	FuzzScreen() : FStartupScreen(0) {}
	bool NetLoop(bool (*step)(void *), void *data) override
	{
		for (int i = 0; i < 40; ++i)
		{
			Now += 500;
			StepDatagrams = 4;
			if (step(data))
			{
				return true;
			}
		}
		throw StartEnded();
	}
};

void SetArgs(std::initializer_list<const char *> args)
{
	Args->FlushArgs();
	Args->AppendArg("tarvel");
	for (const char *a : args)
	{
		Args->AppendArg(a);
	}
}

std::string Bytes(std::initializer_list<int> bytes)
{
	std::string s;
	for (int b : bytes)
	{
		s += char(b);
	}
	return s;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 1)
	{
		return 0;
	}
	static FuzzScreen screen;
	if (Args == nullptr)
	{
		Args = new DArgs;
	}
	StartScreen = &screen;
	I_SetMSClock(FakeClock);
	I_SetDatagramCarrier(&Carrier);
	Data = data;
	Size = size;
	Pos = 1;
	Now = 1000;
	StepDatagrams = 0;
	Scripted.clear();

#ifdef FUZZ_PACKETS
	// The host wants three players; this guest is player 1, the other guest is address 2.
	SetArgs({ "-join", "10.0.0.1" });
	Scripted.push_back({ 0, Bytes({ 0x30, 4, 3, 2 }) });
	Scripted.push_back({ 0, Bytes({ 0x30, 3, 1, 1, 10, 0, 0, 3, 0x13, 0xA5, 2, 1 }) });
	Scripted.push_back({ 0, Bytes({ 0x30, 7 }) });
#else
	char players[2] = { char('0' + data[0] % 9), 0 };
	if (data[0] & 0x80)
	{
		SetArgs({ "-host", players });
	}
	else
	{
		SetArgs({ "-join", (data[0] & 0x40) ? "10.0.0.1:5029" : "10.0.0.1" });
	}
#endif

	try
	{
		I_InitNetwork();
#ifdef FUZZ_PACKETS
		while (Size - Pos >= 2)
		{
			StepDatagrams = 1;
			tolmcom.request = CMD_GET;
			I_NetCmd();
			if (tolmcom.peer > 0)
			{
				tolmcom.request = CMD_SEND;
				I_NetCmd();
			}
		}
#endif
	}
	catch (StartEnded &)
	{
	}
	catch (CRecoverableError &)
	{
	}
	StartScreen = nullptr;
	I_SetDatagramCarrier(nullptr);
	I_SetMSClock(nullptr);
	netgame = multiplayer = false;
	return 0;
}
