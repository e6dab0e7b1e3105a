// The arbitration before a network game: the arbitrator (player 0) and the guests exchange setup
// packets until every node knows every player's settings and the game's start map, seed and rules.
// Everything a packet names is checked: a guest hears only the arbitrator, the arbitrator hears a
// guest only about that guest's own player.

#include <stdlib.h>
#include <string.h>

#include "d_net.h"
#include "c_cvars.h"
#include "d_main.h"
#include "d_netinf.h"
#include "gamestat.h"
#include "d_player.h"
#include "i_net.h"
#include "i_timer.h"
#include "m_random.h"
#include "st_start.h"
#include "d_protocol.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"

EXTERN_CVAR(Int, net_timeout);

namespace
{

enum
{
	SETUP_GUEST = 0x20,			// a guest about itself
	SETUP_PLAYER = 0x21,		// the arbitrator about a player
	SETUP_GAMEINFO = 0x22,		// the arbitrator's game information
	SETUP_START = 0x23,			// the arbitrator starts the game
	SETUP_ABORT = 0x80,
	SETUP_HEADER = 10,			// the guest packet without its user information
	MAXSTARTMAP = 64,			// longest start map name taken from the arbitrator
};

const uint8_t NetVersion[3] = { 0xFF, 0x00, 0xE7 };

uint32_t ReadMask(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void WriteMask(uint8_t *p, uint32_t mask)
{
	p[0] = uint8_t(mask >> 24);
	p[1] = uint8_t(mask >> 16);
	p[2] = uint8_t(mask >> 8);
	p[3] = uint8_t(mask);
}

int NodeCount()
{
	return tolmcom.nodecount < MAXNETNODES ? tolmcom.nodecount : MAXNETNODES;
}

// The user information at data[from] up to the packet's end, for a player; the packet's bytes
// beyond its length are never read.
void ReadSetupUserInfo(int player, int from, int len)
{
	if (from >= len)
	{
		return;
	}
	const uint8_t *p = tolmcom.data + from;
	D_ReadUserInfoStrings(player, &p, false, tolmcom.data + len);
}

// Applies the game information of the arbitrator; false when the packet is not sound.
bool ReadGameInfo(int len)
{
	if (len < 4)
	{
		return false;
	}
	int dup = tolmcom.data[1];
	int mode = tolmcom.data[2];
	if (dup < 1 || dup > MAXTICDUP || (mode != NET_PeerToPeer && mode != NET_PacketServer))
	{
		return false;
	}
	const uint8_t *map = tolmcom.data + 3;
	const uint8_t *end = tolmcom.data + len;
	const uint8_t *nul = static_cast<const uint8_t *>(memchr(map, 0, size_t(end - map)));
	if (nul == nullptr || nul - map > MAXSTARTMAP || end - nul < 5)
	{
		return false;
	}
	tolmcom.dupfactor = int16_t(dup);
	ticdup = dup;
	NetMode = mode;
	startmap = FString(reinterpret_cast<const char *>(map), size_t(nul - map));
	rngseed = ReadMask(nul + 1);
	uint8_t *cvars = const_cast<uint8_t *>(nul + 5);
	if (cvars < end)
	{
		C_ReadCVars(&cvars, CVF_SERVERINFO, end);
	}
	return true;
}

}

void SendSetup(uint32_t playersdetected[MAXNETNODES], uint8_t gotsetup[MAXNETNODES], int len)
{
	if (consoleplayer == Net_Arbitrator)
	{
		for (int i = 1; i < NodeCount(); ++i)
		{
			if (gotsetup[i] == 0 || tolmcom.data[0] == SETUP_START)
			{
				HSendPacket(i, len);
			}
		}
	}
	else
	{
		// Once the arbitrator knows this guest, the header says all that is new.
		if (playersdetected[1] & (1u << consoleplayer))
		{
			HSendPacket(1, SETUP_HEADER);
		}
		else
		{
			HSendPacket(1, len);
		}
	}
}

namespace
{

// The players every node must know before the game starts: all but the guests left out. The
// arbitrator numbers its nodes by player, so a node's bit is its player's.
uint32_t PlayersToKnow(const FArbitration *data, int nodes)
{
	uint32_t all = nodes >= 32 ? ~0u : (1u << nodes) - 1;
	return all & ~data->leftout;
}

// A node that has not sent a setup packet for net_timeout seconds while the arbitration still
// needs it is not waited for any longer: a program that died sends nothing, and without this
// every other node would wait for it for ever. The arbitrator starts without a silent guest while
// another guest is left (the game drops the silent one once it stays silent in play too); a game
// without guests, and a guest whose host went silent, end with a message.
void CheckSetupSilence(FArbitration *data, int nodes, bool arbitrator)
{
	const uint32_t now = I_MSTime();
	const uint32_t limit = uint32_t(int(net_timeout)) * 1000u;
	for (int i = 1; i < nodes; ++i)
	{
		if (data->leftout & (1u << i))
		{
			continue;
		}
		uint32_t all = PlayersToKnow(data, nodes);
		if (data->heard[i] == 0)
		{
			data->heard[i] = now;
		}
		// A guest waits only for the arbitrator; the arbitrator for each guest not yet up to date.
		bool needed = arbitrator ? (data->knownplayers[i] & all) != all || data->gameinfoflags[i] == 0 : i == 1;
		// The arbitrator stops sending to a guest that has all it needs, and may itself be waiting
		// out another guest's silence for the whole limit: such a guest gives it twice as long.
		const uint32_t wait = !arbitrator && data->gameinfoflags[0] != 0 ? 2 * limit : limit;
		if (needed && now - data->heard[i] >= wait)
		{
			if (!arbitrator)
			{
				I_Error("The host stopped answering while the game was being set up.");
			}
			int player = playerfornode[i];
			const char *name = nodeingame[i] && player >= 0 && player < MAXPLAYERS ? players[player].userinfo.GetName() : nullptr;
			FString who;
			if (name != nullptr && *name != 0)
			{
				who = name;
			}
			else
			{
				who.Format("Node %d", i);
			}
			int others = 0;
			for (int j = 1; j < nodes; ++j)
			{
				if (j != i && !(data->leftout & (1u << j))) ++others;
			}
			if (others == 0)
			{
				I_Error("%s stopped answering while the game was being set up.", who.GetChars());
			}
			data->leftout |= 1u << i;
			if (StartScreen != nullptr)
			{
				StartScreen->NetMessage("%s stopped answering while the game was being set up and is left out.", who.GetChars());
			}
			else
			{
				Printf("%s stopped answering while the game was being set up and is left out.\n", who.GetChars());
			}
		}
	}
}

}

bool DoArbitrate(void *userdata)
{
	FArbitration *data = static_cast<FArbitration *>(userdata);
	int nodes = NodeCount();
	bool arbitrator = consoleplayer == Net_Arbitrator;

	for (int taken = 0; taken < MAXPACKETSPERSTEP && HGetPacket(); ++taken)
	{
		int node = tolmcom.peer;
		int len = tolmcom.datasize;
		uint8_t kind = tolmcom.data[0];
		if (kind == SETUP_ABORT)
		{
			I_FatalError("The game was aborted.");
		}
		if (node == 0 || node >= nodes)
		{
			continue;
		}
		if (kind >= SETUP_GUEST && kind <= SETUP_START)
		{
			data->heard[node] = I_MSTime();
		}
		if (kind == SETUP_GUEST || kind == SETUP_PLAYER)
		{
			// A guest speaks for its own player only, and only to the arbitrator; only the
			// arbitrator describes the other players.
			if (len < 9 || (kind == SETUP_GUEST) != arbitrator || (kind == SETUP_PLAYER && node != 1)
				|| (kind == SETUP_GUEST && len < SETUP_HEADER))
			{
				continue;
			}
			int player = tolmcom.data[1];
			if (player >= MAXPLAYERS || player >= nodes || player == consoleplayer
				|| (kind == SETUP_GUEST && player != playerfornode[node]))
			{
				continue;
			}
			int from = kind == SETUP_GUEST ? SETUP_HEADER : 9;
			int pnode = kind == SETUP_GUEST ? node : nodeforplayer[player];
			if (pnode <= 0 || pnode >= nodes)
			{
				continue;
			}
			data->knownplayers[pnode] = ReadMask(tolmcom.data + 5);
			if (kind == SETUP_GUEST)
			{
				data->gameinfoflags[pnode] = tolmcom.data[9] & 0x80;
			}
			bool known = nodeingame[pnode];
			if (!known && memcmp(tolmcom.data + 2, NetVersion, 3) != 0)
			{
				I_Error("Different Tarvel versions cannot play a net game");
			}
			ReadSetupUserInfo(player, from, len);
			if (!known)
			{
				nodeingame[pnode] = true;
				playeringame[player] = true;
				data->knownplayers[0] |= 1u << player;
				if (StartScreen != nullptr)
				{
					StartScreen->NetMessage("Found %s (node %d, player %d)", players[player].userinfo.GetName(),
						pnode, player + 1);
				}
			}
		}
		else if (kind == SETUP_GAMEINFO)
		{
			if (!arbitrator && node == 1 && ReadGameInfo(len))
			{
				data->gameinfoflags[0] = 0x80;
			}
		}
		else if (kind == SETUP_START)
		{
			if (!arbitrator && node == 1)
			{
				return true;
			}
		}
	}

	CheckSetupSilence(data, nodes, arbitrator);

	if (arbitrator)
	{
		uint32_t all = PlayersToKnow(data, nodes);
		bool done = true;
		for (int i = 0; i < nodes && done; ++i)
		{
			done = (data->leftout & (1u << i)) != 0 || ((data->knownplayers[i] & all) == all && data->gameinfoflags[i] != 0);
		}
		if (done)
		{
			return true;
		}
	}

	memcpy(tolmcom.data + 2, NetVersion, 3);
	WriteMask(tolmcom.data + 5, data->knownplayers[0]);
	if (!arbitrator)
	{
		tolmcom.data[0] = SETUP_GUEST;
		tolmcom.data[1] = uint8_t(consoleplayer);
		tolmcom.data[9] = data->gameinfoflags[0];
		FString info = D_UserInfoString(consoleplayer, true);
		size_t room = MAX_MSGLEN - SETUP_HEADER;
		size_t n = info.Len() + 1 < room ? info.Len() + 1 : room;
		memcpy(tolmcom.data + SETUP_HEADER, info.GetChars(), n);
		SendSetup(data->knownplayers, data->gameinfoflags, int(SETUP_HEADER + n));
	}
	else
	{
		for (int i = 1; i < nodes; ++i)
		{
			for (int j = 0; j < nodes; ++j)
			{
				uint32_t bit = 1u << j;
				if ((data->knownplayers[0] & bit) && !(data->knownplayers[i] & bit))
				{
					tolmcom.data[0] = SETUP_PLAYER;
					tolmcom.data[1] = uint8_t(j);
					memcpy(tolmcom.data + 2, NetVersion, 3);
					WriteMask(tolmcom.data + 5, data->knownplayers[0]);
					FString info = D_UserInfoString(j, true);
					size_t n = info.Len() + 1 < MAX_MSGLEN - 9u ? info.Len() + 1 : MAX_MSGLEN - 9u;
					memcpy(tolmcom.data + 9, info.GetChars(), n);
					HSendPacket(i, int(9 + n));
				}
			}
		}

		// The game information.
		FByteWriter out(tolmcom.data, MAX_MSGLEN);
		WriteByte(SETUP_GAMEINFO, out);
		// ticdup itself is set from the block once the arbitration is over.
		int dup = tolmcom.dupfactor < 1 ? 1 : tolmcom.dupfactor > MAXTICDUP ? MAXTICDUP : tolmcom.dupfactor;
		WriteByte(uint8_t(dup), out);
		WriteByte(uint8_t(NetMode), out);
		FString map = startmap;
		if (map.Len() > MAXSTARTMAP)
		{
			map.Truncate(MAXSTARTMAP);
		}
		uint8_t *p = out.Put(map.Len() + 1);
		if (p != nullptr)
		{
			memcpy(p, map.GetChars(), map.Len() + 1);
		}
		WriteLong(int32_t(rngseed), out);
		FString cvars = C_GetMassCVarString(CVF_SERVERINFO, true);
		p = out.Put(cvars.Len() + 1);
		if (p != nullptr)
		{
			memcpy(p, cvars.GetChars(), cvars.Len() + 1);
		}
		if (!out.Overflow())
		{
			SendSetup(data->knownplayers, data->gameinfoflags, int(out.Written()));
		}
	}
	return false;
}

void D_ArbitrateNetStart()
{
	int nodes = NodeCount();
	if (nodes <= 1)
	{
		return;
	}
	autostart = true;
	FArbitration data;
	memset(&data, 0, sizeof(data));
	// Every node knows its own player; a guest's own bit spares the arbitrator describing the
	// guest to itself.
	data.knownplayers[0] = 1u << consoleplayer;

	// Node 0 is this program; the arbitrator numbers its nodes by player, a guest has the
	// arbitrator on node 1 and the others after it in player order, itself left out.
	playerfornode[0] = consoleplayer;
	nodeforplayer[consoleplayer] = 0;
	if (consoleplayer == Net_Arbitrator)
	{
		for (int i = 1; i < nodes; ++i)
		{
			playerfornode[i] = i;
			nodeforplayer[i] = i;
		}
		data.gameinfoflags[0] = 0x80;
	}
	else
	{
		playerfornode[1] = 0;
		nodeforplayer[0] = 1;
		for (int i = 1; i < nodes; ++i)
		{
			if (i < consoleplayer)
			{
				playerfornode[i + 1] = i;
				nodeforplayer[i] = i + 1;
			}
			else if (i > consoleplayer)
			{
				playerfornode[i] = i;
				nodeforplayer[i] = i;
			}
		}
	}

	if (StartScreen != nullptr)
	{
		StartScreen->NetInit("Exchanging game information", 1);
	}
	if (StartScreen == nullptr || !StartScreen->NetLoop(DoArbitrate, &data))
	{
		exit(0);
	}

	if (consoleplayer == Net_Arbitrator)
	{
		tolmcom.data[0] = SETUP_START;
		tolmcom.data[1] = 0;
		// Two bytes: a datagram shorter than that is no packet to the receiver.
		SendSetup(data.knownplayers, data.gameinfoflags, 2);
	}

	if (debugfile != nullptr)
	{
		for (int i = 0; i < nodes; ++i)
		{
			fprintf(debugfile, "player %d is on node %d\n", i, nodeforplayer[i]);
		}
	}
	if (StartScreen != nullptr)
	{
		StartScreen->NetDone();
	}
}
