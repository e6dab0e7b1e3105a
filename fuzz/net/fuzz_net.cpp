// Feeds arbitrary datagrams to the packet reception of a running three-node game, as a damaged or
// hostile peer would send them, then runs the net commands the packets stored. The first bytes
// choose the sending node, the network mode and where the game stands; the rest is a series of
// datagrams, each preceded by its length byte. Nothing may crash, read outside a packet or loop.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_game.h"
#include "i_net.h"
#include "i_timer.h"
#include "fuzz_support.h"

namespace
{

const uint8_t *Data;
size_t Size, Pos;
int Sender;

void FuzzSend(int, const uint8_t *, int) {}

// The next datagram of the input, from the chosen node.
int FuzzGet(uint8_t *data, int *len)
{
	if (Pos >= Size)
	{
		return -1;
	}
	size_t n = Data[Pos++];
	if (n > Size - Pos)
	{
		n = Size - Pos;
	}
	memcpy(data, Data + Pos, n);
	Pos += n;
	*len = int(n);
	return Sender;
}

const FNetTransport FuzzTransport = { FuzzSend, FuzzGet };

uint32_t FixedClock() { return 1000; }
int FixedTime(bool) { return 100; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 3)
	{
		return 0;
	}
	I_SetMSClock(FixedClock);
	I_GetTime = FixedTime;
	I_SetNetTransport(&FuzzTransport);

	Net_ClearBuffers();
	ticdup = 1 + data[0] % 3;
	NetMode = (data[0] >> 2) & 1;
	Sender = 1 + (data[0] >> 3) % 2;
	maketic = data[1] * 3;
	gametic = maketic / 2;
	gamestate = (data[0] & 0x40) ? GS_LEVEL : GS_FULLCONSOLE;
	netgame = multiplayer = true;
	tolmcom.nodecount = tolmcom.playercount = 3;
	consoleplayer = 0;
	Net_Arbitrator = data[2] % 3;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i] = player_t();
		playeringame[i] = i < 3;
		nodeforplayer[i] = i;
	}
	for (int i = 0; i < MAXNETNODES; ++i)
	{
		nodeingame[i] = i < 3;
		nettics[i] = maketic / ticdup - data[2] % 8;
		if (nettics[i] < 0)
		{
			nettics[i] = 0;
		}
		playerfornode[i] = i;
	}

	Data = data;
	Size = size;
	Pos = 3;
	try
	{
		GetPackets();
		for (int p = 0; p < MAXPLAYERS; ++p)
		{
			for (int slot = 0; slot < BACKUPTICS; ++slot)
			{
				RunNetSpecs(p, slot);
			}
		}
	}
	catch (CRecoverableError &)
	{
	}
	gameaction = ga_nothing;
	paused = 0;
	I_SetNetTransport(nullptr);
	return 0;
}
