// The transport under the tic exchange.
//
// Single play needs no transport: the only node is this one, and its packets loop back inside the
// net core. A game of several nodes reaches its peers through the installed carrier.

#include <stdlib.h>
#include <string.h>

#include "i_net.h"
#include "c_console.h"
#include "i_system.h"
#include "m_argv.h"

tolmcom_t tolmcom;

static const FNetTransport *Transport;

void I_SetNetTransport(const FNetTransport *transport)
{
	Transport = transport;
}

void I_InitNetwork()
{
	memset(&tolmcom, 0, sizeof(tolmcom));

	const char *dup = Args->CheckValue("-dup");
	int dupfactor = dup != nullptr ? atoi(dup) : 1;
	tolmcom.dupfactor = int16_t(dupfactor < 1 ? 1 : dupfactor > MAXTICDUP ? MAXTICDUP : dupfactor);

	netgame = false;
	multiplayer = false;
	int host = Args->CheckParm("-host");
	if (host != 0)
	{
		const char *count = host + 1 < Args->NumArgs() ? Args->GetArg(host + 1) : nullptr;
		int players = count != nullptr ? atoi(count) : 0;
		if (players == 0)
		{
			players = 2;
		}
		if (players > MAXPLAYERS)
		{
			I_FatalError("You cannot host a game with %d players. The limit is currently %d.", players, int(MAXPLAYERS));
		}
		// A game of one is played alone under the rules of a network game.
		if (players == 1)
		{
			multiplayer = true;
		}
		else
		{
			Printf("Network games cannot be hosted yet: playing alone.\n");
		}
	}
	else if (Args->CheckParm("-join"))
	{
		Printf("Network games cannot be joined yet: playing alone.\n");
	}
	tolmcom.magic = TOLMCOM_MAGIC;
	tolmcom.nodecount = 1;
	tolmcom.playercount = 1;
	tolmcom.localplayer = 0;
}

void I_NetCmd()
{
	if (tolmcom.request == CMD_SEND)
	{
		if (Transport != nullptr && tolmcom.datasize >= 0 && tolmcom.datasize <= MAX_MSGLEN)
		{
			Transport->Send(tolmcom.peer, tolmcom.data, tolmcom.datasize);
		}
	}
	else if (tolmcom.request == CMD_GET)
	{
		int len = 0;
		int node = Transport != nullptr ? Transport->Get(tolmcom.data, &len) : -1;
		if (node < 0 || len < 0 || len > MAX_MSGLEN)
		{
			tolmcom.peer = -1;
			return;
		}
		tolmcom.peer = int16_t(node);
		tolmcom.datasize = int16_t(len);
	}
	else
	{
		I_Error("Bad net cmd: %i\n", tolmcom.request);
	}
}
