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
// the node tables. Nobody is waited for without a limit: a host drops a guest that falls silent
// or does not acknowledge its roster and offers the slot again, a guest that hears nothing from
// the host asks to join again and gives up after a longer silence, and a join request that reaches
// a game already under way is told so.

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
#include "m_clampint.h"
#include "d_player.h"
#include "engineerrors.h"
#include "i_timer.h"
#include "m_argv.h"
#include "st_start.h"
#include "errorexits.h"
#include "gamestat.h"
#include "printing.h"
#include "qstring.h"

tolmcom_t tolmcom;

// The UDP port: the host listens on it, and a host address given without one means it.
WORD TOLMPORT = 5029;

static const FNetTransport *Transport;
static const FDatagramCarrier *Carrier;

static sockaddr_in sendaddress[MAXNETNODES];
static BYTE sendplayer[MAXNETNODES];
// While a game is being set up: when each node was last heard from (I_MSTime), and how many
// datagrams it sent; a guest repeats itself every wait step, a stray datagram does not.
static uint32_t nodeheard[MAXNETNODES];
static int nodedatagrams[MAXNETNODES];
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

// Byte 2 of an HS_FULL answer, when present: why the join is refused. Two bytes mean a full game.
enum { HS_FULL_GAME = 0, HS_FULL_STARTED = 1 };

enum
{
	// A guest silent this long during the set-up, or a roster unacknowledged this long, loses its
	// slot. Guests speak at every wait step (half a second).
	HS_GUEST_SILENCE_MS = 4000,
	// A guest that hears nothing from the host this long asks to join again,
	HS_HOST_QUIET_MS = 4000,
	// and gives up after this long.
	HS_HOST_LOST_MS = 30000,
	// A wait step reads at most this many datagrams and leaves the rest for the next step: a flood
	// of them, from anyone, must not keep the wait loop, and with it the user's way out, from
	// ever getting control back. A game's own nodes send a few per step.
	HS_STEP_DATAGRAMS = 64,
};

void I_SetNetTransport(const FNetTransport *transport)
{
	Transport = transport;
}

void I_SetDatagramCarrier(const FDatagramCarrier *carrier)
{
	Carrier = carrier;
}

// Whether datagrams can go anywhere: through the socket or a carrier.
static bool HaveDatagrams()
{
	return mysocket != -1 || Carrier != nullptr;
}

static void SendDatagram(const void *buffer, int length, const sockaddr_in *to)
{
	if (Carrier != nullptr)
	{
		Carrier->Send((const uint8_t *)buffer, length, to);
	}
	else
	{
		sendto(mysocket, buffer, size_t(length), 0, (const sockaddr *)to, sizeof(*to));
	}
}

// The next datagram (at most length bytes) and its sender: its length, or -1 with errno set.
static int ReceiveDatagram(void *buffer, int length, sockaddr_in *from)
{
	memset(from, 0, sizeof(*from));
	if (Carrier != nullptr)
	{
		int got = Carrier->Receive((uint8_t *)buffer, length, from);
		if (got < 0)
		{
			errno = EWOULDBLOCK;
			return -1;
		}
		return got < length ? got : length;
	}
	socklen_t fromlen = sizeof(*from);
	return int(recvfrom(mysocket, buffer, size_t(length), 0, (sockaddr *)from, &fromlen));
}

// The other side turned the start down: the start ends with the message.
[[noreturn]] static void StartRefused(const char *message)
{
	if (Carrier != nullptr && Carrier->Refused != nullptr)
	{
		Carrier->Refused(message);
	}
	I_FatalError("%s", message);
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
	if (Carrier != nullptr)
	{
		return;
	}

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
		port = WORD(ClampedDigits(colon + 1));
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
	SendDatagram(buffer, length, to);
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
	int got = ReceiveDatagram(buffer, length, from);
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
			SendDatagram(TransmitBuffer, int(packed + 1), &sendaddress[node]);
			return;
		}
		if (size > TRANSMIT_SIZE)
		{
			I_Error("Net compression failed (zlib error %d)", result);
		}
	}
	SendDatagram(tolmcom.data, size, &sendaddress[node]);
}

static void PacketGet()
{
	sockaddr_in from;
	int got = ReceiveDatagram(TransmitBuffer, TRANSMIT_SIZE, &from);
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
		if (got == 2 && TransmitBuffer[0] == HS_TAG && TransmitBuffer[1] == HS_JOIN)
		{
			// Someone asks to join a game that has begun: told so, it stops asking.
			BYTE started[3] = { HS_TAG, HS_FULL, HS_FULL_STARTED };
			PreSend(started, 3, &from);
		}
		// A guest that gave up late still says so after the start; that needs no notice.
		else if (!(got == 2 && TransmitBuffer[0] == HS_TAG && TransmitBuffer[1] == HS_CANCEL))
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
	if (tolmcom.nodecount < 2 || !HaveDatagrams())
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
		nodeheard[i] = nodeheard[i + 1];
		nodedatagrams[i] = nodedatagrams[i + 1];
	}
}

static void NoteHeard(int node)
{
	if (node > 0 && node < MAXNETNODES)
	{
		nodeheard[node] = I_MSTime();
		nodedatagrams[node]++;
	}
}

// A guest is known to be there once it spoke again after its join; a stray datagram never does.
static bool AllGuestsConfirmed()
{
	for (int node = 1; node < tolmcom.nodecount; ++node)
	{
		if (nodedatagrams[node] < 2)
		{
			return false;
		}
	}
	return true;
}

// Drops the guests silent for too long, so that their slots are offered again.
static void DropSilentGuests(int wanted)
{
	uint32_t now = I_MSTime();
	for (int node = tolmcom.nodecount - 1; node >= 1; --node)
	{
		if (now - nodeheard[node] >= HS_GUEST_SILENCE_MS)
		{
			NetMessage("Node %d stopped answering and is dropped.", node);
			RemoveNode(node);
			SendConAck(wanted, tolmcom.nodecount);
		}
	}
}

static bool Host_CheckForConnects(void *data)
{
	const int wanted = int(intptr_t(data));
	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	for (int count = 0; count < HS_STEP_DATAGRAMS && (got = PreGet(packet, sizeof(packet), &from, false)) > 0; ++count)
	{
		if (got < 2 || packet[0] != HS_TAG)
		{
			continue;
		}
		int node = FindNode(&from);
		NoteHeard(node);
		switch (packet[1])
		{
		case HS_JOIN:
			if (tolmcom.nodecount == wanted)
			{
				// While a guest has not spoken a second time it may be a stray datagram that will
				// lose its slot: the asker is not turned away yet, and asks again.
				if (node == -1 && AllGuestsConfirmed())
				{
					const BYTE *a = (const BYTE *)&from.sin_addr;
					NetMessage("Got extra connect from %d.%d.%d.%d:%d", a[0], a[1], a[2], a[3], ntohs(from.sin_port));
					BYTE full[3] = { HS_TAG, HS_FULL, HS_FULL_GAME };
					PreSend(full, 3, &from);
				}
			}
			else
			{
				if (node == -1)
				{
					node = tolmcom.nodecount++;
					sendaddress[node] = from;
					nodedatagrams[node] = 0;
					NoteHeard(node);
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
	DropSilentGuests(wanted);
	if (tolmcom.nodecount < wanted || !AllGuestsConfirmed())
	{
		SendConAck(wanted, tolmcom.nodecount);
		return false;
	}
	// Full: a guest that gave up in the meantime is still let go.
	for (int count = 0; count < HS_STEP_DATAGRAMS && (got = PreGet(packet, sizeof(packet), &from, false)) > 0; ++count)
	{
		if (got < 2 || packet[0] != HS_TAG)
		{
			continue;
		}
		int node = FindNode(&from);
		NoteHeard(node);
		if (packet[1] == HS_CANCEL && node > 0)
		{
			RemoveNode(node);
			SendConAck(wanted, tolmcom.nodecount);
			break;
		}
	}
	return tolmcom.nodecount >= wanted;
}

struct FRosterAcks
{
	bool GotAck[MAXNETNODES];
	int AckCount;
	uint32_t Start;		// when the roster was first sent
	BYTE Serial;		// in every record of this roster; a guest echoes it in its acknowledgement
	bool Dropped;		// a guest did not acknowledge in time and lost its slot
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
				record[7] = acks->Serial;
				records++;
			}
		}
		packet[2] = BYTE(records);
		PreSend(packet, 4 + HS_RECORD_SIZE * records, &sendaddress[node]);
	}

	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	for (int count = 0; count < HS_STEP_DATAGRAMS && (got = PreGet(packet, sizeof(packet), &from, false)) > 0; ++count)
	{
		if (got < 2 || packet[0] != HS_TAG)
		{
			continue;
		}
		int node = FindNode(&from);
		// Heard, so that a guest waiting here is not taken for a silent one if the host has to
		// wait for players again.
		NoteHeard(node);
		if (packet[1] != HS_ROSTERACK)
		{
			continue;
		}
		// A guest that names a roster acknowledges that roster only; one that names none is of
		// the kind that always took the first roster.
		bool current = got < 3 || packet[2] == acks->Serial;
		if (node > 0 && current && !acks->GotAck[node])
		{
			acks->GotAck[node] = true;
			acks->AckCount++;
		}
		// Echoed so that the guest knows its acknowledgement arrived.
		PreSend(packet, got, &from);
	}
	if (acks->AckCount == tolmcom.nodecount - 1)
	{
		return true;
	}
	if (I_MSTime() - acks->Start >= HS_GUEST_SILENCE_MS)
	{
		for (int node = tolmcom.nodecount - 1; node >= 1; --node)
		{
			if (!acks->GotAck[node])
			{
				NetMessage("Node %d did not acknowledge and is dropped.", node);
				RemoveNode(node);
				acks->Dropped = true;
			}
		}
		return true;
	}
	return false;
}

static void HostGame(int arg)
{
	const char *count = arg + 1 < Args->NumArgs() ? Args->GetArg(arg + 1) : nullptr;
	int players = count != nullptr ? ClampedDigits(count) : 0;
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

	// Until every guest of a full game has acknowledged the same roster; a guest dropped on the
	// way frees its slot, and the host waits for players again.
	static BYTE serial;
	for (;;)
	{
		NetInit("Waiting for players", players);
		if (!NetLoop(Host_CheckForConnects, (void *)intptr_t(players)))
		{
			exit(0);
		}

		FRosterAcks acks;
		memset(&acks, 0, sizeof(acks));
		acks.Start = I_MSTime();
		serial = BYTE(serial % 255 + 1);
		acks.Serial = serial;
		NetMessage("Sending all here.");
		NetInit("Done waiting", 1);
		if (!NetLoop(Host_SendAllHere, &acks))
		{
			exit(0);
		}
		if (!acks.Dropped)
		{
			break;
		}
		SendConAck(players, tolmcom.nodecount);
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

// What the guest knows of the host's game while it waits: the players the host wants (from the
// join acknowledgement; a roster for fewer is an acknowledged one without records), and when the
// host was last heard from.
static int GuestPlayersWanted;
static uint32_t GuestHostHeard;
static bool GuestAskedAgain;

// The host turned the join down: a full game, or one that has begun (a third byte says which).
[[noreturn]] static void RefusedByHost(const BYTE *packet, int got)
{
	tolmcom.nodecount = 0;
	StartRefused(got >= 3 && packet[2] == HS_FULL_STARTED ? "The game has already started." : "The game is full.");
}

static bool Guest_ContactHost(void *)
{
	SendCode(1, HS_JOIN);
	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	for (int count = 0; count < HS_STEP_DATAGRAMS && (got = PreGet(packet, sizeof(packet), &from, true)) > 0; ++count)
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
				GuestPlayersWanted = packet[2];
				GuestHostHeard = I_MSTime();
				GuestAskedAgain = false;
				NetMessage("Total players: %d", packet[2]);
				NetInit("Waiting for other players", packet[2]);
				NetProgress(packet[3]);
				return true;
			}
			break;

		case HS_CANCEL:
			tolmcom.nodecount = 0;
			StartRefused("The host cancelled the game.");

		case HS_FULL:
			RefusedByHost(packet, got);

		default:
			break;
		}
	}
	NetProgress(0);
	return false;
}

// Takes a roster from the host: this guest's player number and the other guests' addresses. A
// roster that claims more guests than a game can have, or more records than it holds, is not one
// a host sends and is refused (false); so is one that numbers this guest past the nodes it gives
// the game, which would leave the guest's own player out of it.
static bool TakeRoster(const BYTE *packet, int got)
{
	int records = packet[2];
	bool sound = records <= HS_MAX_RECORDS && got >= 4 + HS_RECORD_SIZE * records &&
		packet[3] != 0 && packet[3] < MAXPLAYERS;
	bool complete = records + 2 == GuestPlayersWanted || (tolmcom.nodecount == 2 && GuestPlayersWanted < 2);
	if (complete && packet[3] >= records + 2)
	{
		sound = false;
	}
	for (int r = 0; sound && r < records; ++r)
	{
		sound = packet[4 + HS_RECORD_SIZE * r + 6] < MAXPLAYERS;
	}
	if (!sound)
	{
		return false;
	}
	// A host that dropped a guest renumbers the others and sends everyone a new roster, so a
	// complete roster replaces the one taken before. One without the other guests' records
	// (a repeat to a guest that acknowledged) changes nothing.
	if (complete)
	{
		tolmcom.nodecount = int16_t(records + 2);
		if (tolmcom.localplayer != packet[3])
		{
			tolmcom.localplayer = packet[3];
			NetMessage("Console player number: %d", int(tolmcom.localplayer));
		}
		sendplayer[0] = packet[3];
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
	return true;
}

// A guest starts only with the player number a roster gave it (never 0, the host's): without one
// it would take the host's place in the game.
static void NoStartWithoutRoster()
{
	if (tolmcom.localplayer == 0)
	{
		StartRefused("The host started without giving this node a player number.");
	}
}

static bool Guest_WaitForOthers(void *)
{
	BYTE packet[HS_BUFFER_SIZE];
	sockaddr_in from;
	int got;
	for (int count = 0; count < HS_STEP_DATAGRAMS && (got = PreGet(packet, sizeof(packet), &from, true)) > 0; ++count)
	{
		if (FindNode(&from) != 1 || got < 2)
		{
			continue;
		}
		GuestHostHeard = I_MSTime();
		GuestAskedAgain = false;
		if (packet[0] != HS_TAG)
		{
			// The host's start-up arbitration: it has started, and every start signal was lost.
			int flags = packet[0] & ~NCMD_COMPRESSED;
			if (flags >= NCMD_GAMESETUP && flags <= (NCMD_GAMESETUP | 3))
			{
				NoStartWithoutRoster();
				NetMessage("The host has started.");
				return true;
			}
			continue;
		}
		switch (packet[1])
		{
		case HS_CANCEL:
			StartRefused("The host cancelled the game.");

		case HS_FULL:
			// The answer to a join asked again after a silence.
			RefusedByHost(packet, got);

		case HS_ROSTER:
		{
			if (got < 4 || !TakeRoster(packet, got))
			{
				break;
			}
			NetMessage("Received All Here, sending ACK.");
			// The acknowledgement names the roster it answers (its records carry the host's
			// serial number), so that a late one is not taken for the answer to a newer roster.
			BYTE ack[3] = { HS_TAG, HS_ROSTERACK, BYTE(packet[2] > 0 ? packet[4 + 7] : 0) };
			PreSend(ack, packet[2] > 0 ? 3 : 2, &sendaddress[1]);
			break;
		}

		case HS_JOINACK:
			if (got >= 4)
			{
				GuestPlayersWanted = packet[2];
				NetProgress(packet[3]);
			}
			break;

		case HS_START:
			NoStartWithoutRoster();
			NetMessage("Received \"Go.\"");
			return true;

		default:
			break;
		}
	}
	uint32_t quiet = I_MSTime() - GuestHostHeard;
	if (quiet >= HS_HOST_LOST_MS)
	{
		StartRefused("The host stopped answering.");
	}
	if (quiet >= HS_HOST_QUIET_MS)
	{
		// The host may have dropped this guest: asking to join again gets a slot back, or the
		// answer that there is none.
		if (!GuestAskedAgain)
		{
			NetMessage("No word from the host; asking to join again.");
			GuestAskedAgain = true;
		}
		SendCode(1, HS_JOIN);
	}
	else
	{
		SendCode(1, HS_WAITING);
	}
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
	int dupfactor = dup != nullptr ? ClampedDigits(dup) : 1;
	tolmcom.dupfactor = int16_t(dupfactor < 1 ? 1 : dupfactor > MAXTICDUP ? MAXTICDUP : dupfactor);

	const char *port = Args->CheckValue("-port");
	if (port != nullptr)
	{
		TOLMPORT = WORD(ClampedDigits(port));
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
		else if (HaveDatagrams())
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
		else if (HaveDatagrams())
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
