// The transport under the tic exchange: UDP over IPv4, and the handshake that brings the nodes of
// a game together before it starts.
//
// One node hosts a game for a number of players; the others join it by its address. The host
// tells every guest its player number and where the other guests are, so that afterwards every
// node sends to every other node directly. Single play needs no socket: the only node is this one,
// and its packets loop back inside the net core.
//
// Packets are untrusted: a datagram from an address that is not a node of the game is dropped,
// a compressed one inflates into the packet buffer and no further, and a roster never writes past
// the node tables.

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "i_net.h"
#include "c_console.h"
#include "d_player.h"
#include "engineerrors.h"
#include "i_system.h"
#include "m_argv.h"
#include "st_start.h"

tolmcom_t tolmcom;

// The UDP port: the host listens on it, and a host address given without one means it.
WORD TOLMPORT = 5029;

static const FNetTransport *Transport;

static sockaddr_in sendaddress[MAXNETNODES];
static BYTE sendplayer[MAXNETNODES];
static int mysocket = -1;
// The node a datagram went to last: a refused datagram is reported by the next receive without
// an address, and it is put down to this node.
static int LastSentNode = -1;

enum { TRANSMIT_SIZE = 8000 };
static BYTE TransmitBuffer[TRANSMIT_SIZE];

// The handshake packets: HS_TAG, the code, then for some two small numbers and node records.
enum
{
	HS_TAG = 0x30,
	HS_RECORD_SIZE = 8,
	HS_MAX_RECORDS = MAXNETNODES - 2,
	HS_BUFFER_SIZE = 4 + HS_RECORD_SIZE * HS_MAX_RECORDS,
};

enum EHandshake
{
	HS_JOIN,
	HS_WAITING,
	HS_CANCEL,
	HS_ROSTER,
	HS_JOINACK,
	HS_FULL,
	HS_ROSTERACK,
	HS_START,
};

void I_SetNetTransport(const FNetTransport *transport)
{
	Transport = transport;
}

// A line for the player: on the start-up screen while there is one, else on the console.
static void NetMessage(const char *format, ...) GCC_PRINTF(1, 2);
static void NetMessage(const char *format, ...)
{
	char text[256];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	if (StartScreen != nullptr)
	{
		StartScreen->NetMessage("%s", text);
	}
	else
	{
		Printf("%s\n", text);
	}
}

static void NetInit(const char *message, int players)
{
	if (StartScreen != nullptr)
	{
		StartScreen->NetInit(message, players);
	}
}

static void NetProgress(int count)
{
	if (StartScreen != nullptr)
	{
		StartScreen->NetProgress(count);
	}
}

// Runs a wait step until it is done (true) or the user gives up (false).
static bool NetLoop(bool (*step)(void *), void *data)
{
	return StartScreen != nullptr && StartScreen->NetLoop(step, data);
}

static bool SameAddress(const sockaddr_in &a, const sockaddr_in &b)
{
	return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The node that has this address, or -1.
static int FindNode(const sockaddr_in *address)
{
	// Node 0 is this program, which has no entry of its own.
	for (int i = 1; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
	{
		if (SameAddress(sendaddress[i], *address))
		{
			return i;
		}
	}
	return -1;
}

// ---------------------------------------------------------------------------------------------
// Sockets

void CloseNetwork()
{
	if (mysocket != -1)
	{
		close(mysocket);
		mysocket = -1;
	}
}

// Opens the game's one socket: on TOLMPORT for the host, on a port the system picks for a guest.
static void StartNetwork(bool autoPort)
{
	addterm(CloseNetwork, "CloseNetwork");
	netgame = true;
	multiplayer = true;

	mysocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	if (mysocket == -1)
	{
		I_FatalError("can't create socket: %s", strerror(errno));
	}
	sockaddr_in address;
	memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = INADDR_ANY;
	address.sin_port = htons(autoPort ? 0 : TOLMPORT);
	if (bind(mysocket, (sockaddr *)&address, sizeof(address)) == -1)
	{
		I_FatalError("BindToPort: %s", strerror(errno));
	}
	int on = 1;
	ioctl(mysocket, FIONBIO, &on);
}

// Fills an address from "host" or "host:port"; a name is looked up.
static void BuildAddress(sockaddr_in *address, const char *name)
{
	memset(address, 0, sizeof(*address));
	address->sin_family = AF_INET;

	FString target = name;
	WORD port = TOLMPORT;
	const char *colon = strchr(name, ':');
	if (colon != nullptr)
	{
		target = FString(name, size_t(colon - name));
		port = WORD(atoi(colon + 1));
		if (port == 0)
		{
			Printf("Weird port: %s (using %d)\n", colon + 1, int(TOLMPORT));
			port = TOLMPORT;
		}
	}
	address->sin_port = htons(port);

	bool dotted = true;
	for (const char *p = target.GetChars(); *p != 0; ++p)
	{
		if (*p != '.' && (*p < '0' || *p > '9'))
		{
			dotted = false;
			break;
		}
	}
	if (dotted)
	{
		address->sin_addr.s_addr = inet_addr(target.GetChars());
		Printf("Node number %d, address %s\n", int(tolmcom.nodecount), target.GetChars());
	}
	else
	{
		hostent *host = gethostbyname(target.GetChars());
		if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr)
		{
			I_FatalError("gethostbyname: couldn't find %s\n%s", target.GetChars(), hstrerror(h_errno));
		}
		memcpy(&address->sin_addr, host->h_addr_list[0], sizeof(address->sin_addr));
		Printf("Node number %d, hostname %s\n", int(tolmcom.nodecount), host->h_name);
	}
}

// A handshake datagram to an address.
static void PreSend(const void *buffer, int length, const sockaddr_in *to)
{
	sendto(mysocket, buffer, size_t(length), 0, (const sockaddr *)to, sizeof(*to));
}

static void SendCode(int node, BYTE code)
{
	BYTE packet[2] = { HS_TAG, code };
	PreSend(packet, 2, &sendaddress[node]);
}

// The next waiting handshake datagram: its length, 0 when nothing waits. A refused earlier send
// reads as nothing when tolerated; otherwise it is an error.
static int PreGet(void *buffer, int length, sockaddr_in *from, bool tolerateReset)
{
	socklen_t fromlen = sizeof(*from);
	ssize_t got = recvfrom(mysocket, buffer, size_t(length), 0, (sockaddr *)from, &fromlen);
	if (got < 0)
	{
		if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR)
		{
			return 0;
		}
		if (errno == ECONNREFUSED && tolerateReset)
		{
			return 0;
		}
		I_Error("PreGet: %s", strerror(errno));
	}
	return int(got);
}

// ---------------------------------------------------------------------------------------------
// Game packets

static void PacketSend()
{
	if (tolmcom.datasize > MAX_MSGLEN)
	{
		I_FatalError("Netbuffer overflow!");
	}
	int node = tolmcom.peer;
	if (node < 1 || node >= tolmcom.nodecount || node >= MAXNETNODES || tolmcom.datasize < 1)
	{
		return;
	}
	LastSentNode = node;
	int size = tolmcom.datasize;
	if (size >= 10)
	{
		TransmitBuffer[0] = BYTE(tolmcom.data[0] | NCMD_COMPRESSED);
		uLongf packed = TRANSMIT_SIZE - 1;
		int result = compress2(TransmitBuffer + 1, &packed, tolmcom.data + 1, uLong(size - 1), 9);
		if (result == Z_OK && packed + 1 < uLongf(size))
		{
			sendto(mysocket, TransmitBuffer, size_t(packed + 1), 0, (const sockaddr *)&sendaddress[node], sizeof(sendaddress[node]));
			return;
		}
		if (size > TRANSMIT_SIZE)
		{
			I_Error("Net compression failed (zlib error %d)", result);
		}
	}
	sendto(mysocket, tolmcom.data, size_t(size), 0, (const sockaddr *)&sendaddress[node], sizeof(sendaddress[node]));
}

static void PacketGet()
{
	sockaddr_in from;
	socklen_t fromlen = sizeof(from);
	memset(&from, 0, sizeof(from));
	ssize_t got = recvfrom(mysocket, TransmitBuffer, TRANSMIT_SIZE, 0, (sockaddr *)&from, &fromlen);
	if (got < 0)
	{
		if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR)
		{
			tolmcom.peer = -1;
			return;
		}
		if (errno == ECONNREFUSED && LastSentNode > 0 && LastSentNode < tolmcom.nodecount)
		{
			// The other end went away: the net core hears it as that node leaving.
			int node = LastSentNode;
			const char *name = players[sendplayer[node] & (MAXPLAYERS - 1)].userinfo.GetName();
			if (StartScreen != nullptr)
			{
				StartScreen->NetMessage("The connection from %s was dropped.\n", name);
			}
			else
			{
				Printf("The connection from %s was dropped.\n", name);
			}
			tolmcom.data[0] = NCMD_LEAVE;
			tolmcom.datasize = 1;
			tolmcom.peer = int16_t(node);
			return;
		}
		I_Error("GetPacket: %s", strerror(errno));
	}

	int node = FindNode(&from);
	if (node < 0)
	{
		// A guest that gave up late still says so after the start; that needs no notice.
		if (!(got == 2 && TransmitBuffer[0] == HS_TAG && TransmitBuffer[1] == HS_CANCEL))
		{
			DPrintf("Dropped packet: Unknown host (%s:%d)\n", inet_ntoa(from.sin_addr), ntohs(from.sin_port));
		}
		tolmcom.peer = -1;
		return;
	}
	if (got == 0)
	{
		tolmcom.peer = int16_t(node);
		tolmcom.datasize = 0;
		return;
	}
	tolmcom.data[0] = BYTE(TransmitBuffer[0] & ~NCMD_COMPRESSED);
	if (TransmitBuffer[0] & NCMD_COMPRESSED)
	{
		uLongf unpacked = MAX_MSGLEN - 1;
		int result = uncompress(tolmcom.data + 1, &unpacked, TransmitBuffer + 1, uLong(got - 1));
		if (result != Z_OK)
		{
			Printf("Net decompression failed (zlib error %s)\n", M_ZLibError(result).GetChars());
			tolmcom.peer = -1;
			return;
		}
		tolmcom.datasize = int16_t(unpacked + 1);
	}
	else
	{
		memcpy(tolmcom.data + 1, TransmitBuffer + 1, size_t(got - 1));
		tolmcom.datasize = int16_t(got);
	}
	tolmcom.peer = int16_t(node);
}

// ---------------------------------------------------------------------------------------------
// The handshake

// While a handshake runs, leaving tells the other side.
static void SendAbort()
{
	if (tolmcom.nodecount < 2 || mysocket == -1)
	{
		return;
	}
	BYTE packet[2] = { HS_TAG, HS_CANCEL };
	if (tolmcom.localplayer != 0)
	{
		for (int i = 0; i < 4; ++i)
		{
			PreSend(packet, 2, &sendaddress[1]);
		}
	}
	else
	{
		for (int node = 1; node < tolmcom.nodecount && node < MAXNETNODES; ++node)
		{
			for (int i = 0; i < 4; ++i)
			{
				PreSend(packet, 2, &sendaddress[node]);
			}
		}
	}
}

// Tells every guest how many players are wanted and how many nodes are in.
static void SendConAck(int wanted, int connected)
{
	BYTE packet[4] = { HS_TAG, HS_JOINACK, BYTE(wanted), BYTE(connected) };
	for (int node = 1; node < tolmcom.nodecount; ++node)
	{
		PreSend(packet, 4, &sendaddress[node]);
	}
	NetProgress(tolmcom.nodecount);
}

// Node numbers stay dense: the nodes after a leaver move down one place.
static void RemoveNode(int node)
{
	tolmcom.nodecount--;
	for (int i = node; i < tolmcom.nodecount; ++i)
	{
		sendaddress[i] = sendaddress[i + 1];
	}
}

static bool Host_CheckForConnects(void *data)
{
	const int wanted = int(intptr_t(data));
	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	while ((got = PreGet(packet, sizeof(packet), &from, false)) > 0)
	{
		if (got < 2 || packet[0] != HS_TAG)
		{
			continue;
		}
		int node = FindNode(&from);
		switch (packet[1])
		{
		case HS_JOIN:
			if (tolmcom.nodecount == wanted)
			{
				if (node == -1)
				{
					const BYTE *a = (const BYTE *)&from.sin_addr;
					NetMessage("Got extra connect from %d.%d.%d.%d:%d", a[0], a[1], a[2], a[3], ntohs(from.sin_port));
					BYTE full[2] = { HS_TAG, HS_FULL };
					PreSend(full, 2, &from);
				}
			}
			else
			{
				if (node == -1)
				{
					node = tolmcom.nodecount++;
					sendaddress[node] = from;
					NetMessage("Got connect from node %d.", node);
				}
				SendConAck(wanted, tolmcom.nodecount);
			}
			break;

		case HS_CANCEL:
			if (node > 0)
			{
				NetMessage("Got disconnect from node %d.", node);
				RemoveNode(node);
				SendConAck(wanted, tolmcom.nodecount);
			}
			break;

		default:
			break;
		}
	}
	if (tolmcom.nodecount < wanted)
	{
		SendConAck(wanted, tolmcom.nodecount);
		return false;
	}
	// Full: a guest that gave up in the meantime is still let go.
	while ((got = PreGet(packet, sizeof(packet), &from, false)) > 0)
	{
		if (got >= 2 && packet[0] == HS_TAG && packet[1] == HS_CANCEL)
		{
			int node = FindNode(&from);
			if (node > 0)
			{
				RemoveNode(node);
				SendConAck(wanted, tolmcom.nodecount);
			}
			break;
		}
	}
	return tolmcom.nodecount >= wanted;
}

struct FRosterAcks
{
	bool GotAck[MAXNETNODES];
	int AckCount;
};

static bool Host_SendAllHere(void *data)
{
	FRosterAcks *acks = (FRosterAcks *)data;
	for (int node = 1; node < tolmcom.nodecount; ++node)
	{
		BYTE packet[HS_BUFFER_SIZE];
		packet[0] = HS_TAG;
		packet[1] = HS_ROSTER;
		packet[3] = BYTE(node);
		int records = 0;
		if (!acks->GotAck[node])
		{
			// The other guests in increasing order: the net core maps a guest's nodes to players
			// in this order.
			for (int other = 1; other < tolmcom.nodecount; ++other)
			{
				if (other == node) continue;
				BYTE *record = packet + 4 + HS_RECORD_SIZE * records;
				memcpy(record, &sendaddress[other].sin_addr, 4);
				memcpy(record + 4, &sendaddress[other].sin_port, 2);
				record[6] = BYTE(other);
				record[7] = 0;
				records++;
			}
		}
		packet[2] = BYTE(records);
		PreSend(packet, 4 + HS_RECORD_SIZE * records, &sendaddress[node]);
	}

	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	while ((got = PreGet(packet, sizeof(packet), &from, false)) > 0)
	{
		if (got < 2 || packet[0] != HS_TAG || packet[1] != HS_ROSTERACK)
		{
			continue;
		}
		int node = FindNode(&from);
		if (node > 0 && !acks->GotAck[node])
		{
			acks->GotAck[node] = true;
			acks->AckCount++;
		}
		// Echoed so that the guest knows its acknowledgement arrived.
		PreSend(packet, got, &from);
	}
	return acks->AckCount == tolmcom.nodecount - 1;
}

static void HostGame(int arg)
{
	const char *count = arg + 1 < Args->NumArgs() ? Args->GetArg(arg + 1) : nullptr;
	int players = count != nullptr ? atoi(count) : 0;
	if (players == 0)
	{
		players = 2;
	}
	if (players > MAXPLAYERS)
	{
		I_FatalError("You cannot host a game with %d players. The limit is currently %d.", players, int(MAXPLAYERS));
	}
	if (players <= 1)
	{
		// A game of one is played alone under the rules of a network game.
		netgame = false;
		multiplayer = true;
		tolmcom.magic = TOLMCOM_MAGIC;
		tolmcom.nodecount = 1;
		tolmcom.playercount = 1;
		tolmcom.localplayer = 0;
		return;
	}

	StartNetwork(false);
	tolmcom.localplayer = 0;
	Printf("Console player number: %d\n", 0);
	tolmcom.nodecount = 1;
	addterm(SendAbort, "SendAbort");

	NetInit("Waiting for players", players);
	if (!NetLoop(Host_CheckForConnects, (void *)intptr_t(players)))
	{
		exit(0);
	}

	FRosterAcks acks;
	memset(&acks, 0, sizeof(acks));
	NetMessage("Sending all here.");
	NetInit("Done waiting", 1);
	if (!NetLoop(Host_SendAllHere, &acks))
	{
		exit(0);
	}

	popterm();
	NetMessage("Go");
	for (int node = 1; node < tolmcom.nodecount; ++node)
	{
		for (int i = 0; i < 8; ++i)
		{
			SendCode(node, HS_START);
		}
	}
	NetMessage("Total players: %d", int(tolmcom.nodecount));
	tolmcom.magic = TOLMCOM_MAGIC;
	tolmcom.playercount = tolmcom.nodecount;
	for (int node = 0; node < tolmcom.nodecount; ++node)
	{
		sendplayer[node] = BYTE(node);
	}
}

static bool Guest_ContactHost(void *)
{
	SendCode(1, HS_JOIN);
	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	while ((got = PreGet(packet, sizeof(packet), &from, true)) > 0)
	{
		if (FindNode(&from) != 1 || got < 2 || packet[0] != HS_TAG)
		{
			continue;
		}
		switch (packet[1])
		{
		case HS_JOINACK:
			if (got >= 4)
			{
				NetMessage("Total players: %d", packet[2]);
				NetInit("Waiting for other players", packet[2]);
				NetProgress(packet[3]);
				return true;
			}
			break;

		case HS_CANCEL:
			tolmcom.nodecount = 0;
			I_FatalError("The host cancelled the game.");

		case HS_FULL:
			tolmcom.nodecount = 0;
			I_FatalError("The game is full.");

		default:
			break;
		}
	}
	NetProgress(0);
	return false;
}

static bool Guest_WaitForOthers(void *)
{
	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	while ((got = PreGet(packet, sizeof(packet), &from, false)) > 0)
	{
		if (FindNode(&from) != 1 || got < 2 || packet[0] != HS_TAG)
		{
			continue;
		}
		switch (packet[1])
		{
		case HS_CANCEL:
			I_FatalError("The host cancelled the game.");

		case HS_ROSTER:
		{
			if (got < 4)
			{
				break;
			}
			// Only the first roster counts; a roster that claims more guests than a game can
			// have, or more records than it holds, is not one this host sent.
			int records = packet[2];
			bool sound = records <= HS_MAX_RECORDS && got >= 4 + HS_RECORD_SIZE * records &&
				packet[3] != 0 && packet[3] < MAXPLAYERS;
			for (int r = 0; sound && r < records; ++r)
			{
				sound = packet[4 + HS_RECORD_SIZE * r + 6] < MAXPLAYERS;
			}
			if (tolmcom.nodecount == 2 && sound)
			{
				tolmcom.nodecount = int16_t(records + 2);
				tolmcom.localplayer = packet[3];
				sendplayer[0] = packet[3];
				NetMessage("Console player number: %d", int(tolmcom.localplayer));
				for (int r = 0; r < records; ++r)
				{
					const BYTE *record = packet + 4 + HS_RECORD_SIZE * r;
					sockaddr_in &address = sendaddress[2 + r];
					memset(&address, 0, sizeof(address));
					address.sin_family = AF_INET;
					memcpy(&address.sin_addr, record, 4);
					memcpy(&address.sin_port, record + 4, 2);
					sendplayer[2 + r] = record[6];
				}
			}
			NetMessage("Received All Here, sending ACK.");
			SendCode(1, HS_ROSTERACK);
			break;
		}

		case HS_JOINACK:
			if (got >= 4)
			{
				NetProgress(packet[3]);
			}
			break;

		case HS_START:
			NetMessage("Received \"Go.\"");
			return true;

		default:
			break;
		}
	}
	SendCode(1, HS_WAITING);
	return false;
}

static void JoinGame(int arg)
{
	const char *host = arg + 1 < Args->NumArgs() ? Args->GetArg(arg + 1) : nullptr;
	if (host == nullptr || host[0] == '-' || host[0] == '+')
	{
		I_FatalError("You need to specify the host machine's address");
	}
	StartNetwork(true);
	BuildAddress(&sendaddress[1], host);
	sendplayer[1] = 0;
	tolmcom.nodecount = 2;
	addterm(SendAbort, "SendAbort");

	NetInit("Contacting host", 0);
	if (!NetLoop(Guest_ContactHost, nullptr) || !NetLoop(Guest_WaitForOthers, nullptr))
	{
		exit(0);
	}

	popterm();
	NetMessage("Total players: %d", int(tolmcom.nodecount));
	tolmcom.magic = TOLMCOM_MAGIC;
	tolmcom.playercount = tolmcom.nodecount;
}

// ---------------------------------------------------------------------------------------------

void I_InitNetwork()
{
	memset(&tolmcom, 0, sizeof(tolmcom));

	const char *dup = Args->CheckValue("-dup");
	int dupfactor = dup != nullptr ? atoi(dup) : 1;
	tolmcom.dupfactor = int16_t(dupfactor < 1 ? 1 : dupfactor > MAXTICDUP ? MAXTICDUP : dupfactor);

	const char *port = Args->CheckValue("-port");
	if (port != nullptr)
	{
		TOLMPORT = WORD(atoi(port));
		Printf("using alternate port %i\n", int(TOLMPORT));
	}

	netgame = false;
	multiplayer = false;
	int host = Args->CheckParm("-host");
	int join = Args->CheckParm("-join");
	if (host != 0)
	{
		HostGame(host);
	}
	else if (join != 0)
	{
		JoinGame(join);
	}
	else
	{
		tolmcom.magic = TOLMCOM_MAGIC;
		tolmcom.nodecount = 1;
		tolmcom.playercount = 1;
		tolmcom.localplayer = 0;
	}
}

void I_NetCmd()
{
	if (tolmcom.request == CMD_SEND)
	{
		if (Transport != nullptr)
		{
			if (tolmcom.datasize >= 0 && tolmcom.datasize <= MAX_MSGLEN)
			{
				Transport->Send(tolmcom.peer, tolmcom.data, tolmcom.datasize);
			}
		}
		else if (mysocket != -1)
		{
			PacketSend();
		}
	}
	else if (tolmcom.request == CMD_GET)
	{
		if (Transport != nullptr)
		{
			int len = 0;
			int node = Transport->Get(tolmcom.data, &len);
			if (node < 0 || len < 0 || len > MAX_MSGLEN)
			{
				tolmcom.peer = -1;
				return;
			}
			tolmcom.peer = int16_t(node);
			tolmcom.datasize = int16_t(len);
		}
		else if (mysocket != -1)
		{
			PacketGet();
		}
		else
		{
			tolmcom.peer = -1;
		}
	}
	else
	{
		I_Error("Bad net cmd: %i\n", tolmcom.request);
	}
}

int I_NetLocalPort()
{
	if (mysocket == -1)
	{
		return 0;
	}
	sockaddr_in address;
	socklen_t len = sizeof(address);
	if (getsockname(mysocket, (sockaddr *)&address, &len) != 0)
	{
		return 0;
	}
	return ntohs(address.sin_port);
}
