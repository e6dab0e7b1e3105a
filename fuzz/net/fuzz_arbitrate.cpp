// Feeds arbitrary datagrams to the arbitration before a network game, as a damaged or hostile
// node would send them during the start. The first byte chooses whether this node arbitrates, how
// many nodes the game has and which node sends; the rest is a series of datagrams, each preceded
// by its length byte. Nothing may crash, read outside a packet or loop.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "i_net.h"
#include "fuzz_support.h"

namespace
{

const uint8_t *Data;
size_t Size, Pos;
int Sender;

void FuzzSend(int, const uint8_t *, int) {}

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
	// The other side's abort, an exit packet of any length, ends the program, which would end the run.
	if (n != 0 && data[0] == 0x80)
	{
		data[0] = 0x81;
	}
	return Sender;
}

const FNetTransport FuzzTransport = { FuzzSend, FuzzGet };

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 2)
	{
		return 0;
	}
	I_SetNetTransport(&FuzzTransport);
	netgame = multiplayer = true;
	int nodes = 2 + data[0] % 3;
	tolmcom.magic = TOLMCOM_MAGIC;
	tolmcom.nodecount = tolmcom.playercount = int16_t(nodes);
	tolmcom.dupfactor = 1;
	consoleplayer = (data[0] & 0x80) ? 0 : 1;
	Net_Arbitrator = 0;
	Sender = 1 + (data[0] >> 3) % (nodes - 1);
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i].userinfo.Reset();
		playeringame[i] = false;
		nodeforplayer[i] = i;
	}
	for (int i = 0; i < MAXNETNODES; ++i)
	{
		nodeingame[i] = false;
		playerfornode[i] = i;
	}
	FArbitration arbitration;
	memset(&arbitration, 0, sizeof(arbitration));
	arbitration.knownplayers[0] = 1u << consoleplayer;

	Data = data;
	Size = size;
	Pos = 1;
	try
	{
		while (Pos < Size)
		{
			if (DoArbitrate(&arbitration))
			{
				break;
			}
		}
	}
	catch (CRecoverableError &)
	{
	}
	netgame = multiplayer = false;
	I_SetNetTransport(nullptr);
	return 0;
}
