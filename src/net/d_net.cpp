// The tic exchange: net-command buffers, tic stores, packets, the making of tics and the tic
// driver.
//
// Packets come from other programs and are not trusted: a packet is measured against its header
// through a bounded reader before anything of it is applied, and every player and node number,
// tic group and count it names is checked or clamped where it enters.

#include <cassert>
#include <stdlib.h>
#include <string.h>

#include "a_decals.h"
#include "a_pickups.h"
#include "d_net.h"
#include "m_clampint.h"
#include "p_missile.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "gamedef.h"
#include "d_netinf.h"
#include "gameconfigfile.h"
#include "d_player.h"
#include "dobjgc.h"
#include "d_event.h"
#include "name.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "cmdlib.h"
#include "gi.h"
#include "v_text.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "sbar.h"
#include "r_main.h"
#include "b_bot.h"
#include "g_demo.h"
#include "m_cheat.h"
#include "p_acs.h"
#include "p_conversation.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "r_state.h"
#include "v_video.h"
#include "g_game.h"
#include "g_level.h"
#include "g_save.h"
#include "hardware.h"
#include "i_input.h"
#include "i_net.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_alloc.h"
#include "m_argv.h"
#include "tarray.h"
#include "p_user.h"
#include "tables.h"
#include <algorithm>
#include <limits.h>

// ---------------------------------------------------------------------------------------------
// Settings

CUSTOM_CVAR(Bool, cl_capfps, false, CVF_ARCHIVE | CVF_GLOBAL)
{
	I_SetFPSLimit(self ? 0 : -1);
}
CVAR(Bool, net_ticbalance, false, CVF_SERVERINFO | CVF_NOSAVE);
CUSTOM_CVAR(Int, net_extratic, 0, CVF_SERVERINFO | CVF_NOSAVE)
{
	if (self < 0)
	{
		self = 0;
	}
	else if (self > 2)
	{
		self = 2;
	}
}
// A test knob, but one that holds every packet: unbounded, it would hold them past any timeout
// and let the queues grow with everything a peer sends.
CUSTOM_CVAR(Int, net_fakelatency, 0, 0)
{
	if (self < 0)
	{
		self = 0;
	}
	else if (self > NET_FAKELATENCY_MAX)
	{
		self = NET_FAKELATENCY_MAX;
	}
}
// Seconds a node the game waits for may stay silent before it is dropped as if it had left. A
// program that dies sends no exit packet, and an unconnected UDP socket reports nothing, so
// silence is the only sign of it.
CUSTOM_CVAR(Int, net_timeout, 15, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < NET_TIMEOUT_MIN)
	{
		self = NET_TIMEOUT_MIN;
	}
	else if (self > NET_TIMEOUT_MAX)
	{
		self = NET_TIMEOUT_MAX;
	}
}
EXTERN_CVAR(Int, disableautosave);
EXTERN_CVAR(Bool, sv_cheats);
EXTERN_CVAR(Int, autosavecount);
EXTERN_CVAR(Int, dmflags);

// ---------------------------------------------------------------------------------------------
// State

int maketic;
int ticdup;
ticcmd_t localcmds[LOCALCMDTICS];
ticcmd_t netcmds[MAXPLAYERS][BACKUPTICS];
FDynamicBuffer NetSpecs[MAXPLAYERS][BACKUPTICS];
TicSpecial specials;

int nodeforplayer[MAXPLAYERS];
int playerfornode[MAXNETNODES];
bool nodeingame[MAXNETNODES];
bool nodejustleft[MAXNETNODES];
int nettics[MAXNETNODES];
bool remoteresend[MAXNETNODES];
int resendto[MAXNETNODES];
int resendcount[MAXNETNODES];
int netdelay[MAXNETNODES][BACKUPTICS];

int NetDelayMs(int node)
{
	if (node < 0 || node >= MAXNETNODES) return 0;
	int sum = 0;
	for (int i = 0; i < BACKUPTICS; ++i) sum += netdelay[node][i];
	return sum / BACKUPTICS * std::max(1, ticdup) * 28;
}
uint32_t lastrecvtime[MAXPLAYERS];
uint32_t currrecvtime[MAXPLAYERS];
int lastglobalrecvtime;
int mastertics;
int NetMode = NET_PeerToPeer;
int Net_Arbitrator;
bool multiplayer;
FILE *debugfile;

// When each node was last heard from (I_MSTime), when it last brought commands the game needed
// or was ahead of the game, and whether the wait for it has been shown.
static uint32_t nodeheardtime[MAXNETNODES];
static uint32_t nodeprogresstime[MAXNETNODES];
static bool nodewaitshown[MAXNETNODES];

static int entertic, oldentertics;
static int gametime;
static int skiptics;
static int oldnettics;
static int frameskip[4];
static int lastaverage;

// The packet a node sends itself, read back by the next HGetPacket.
static uint8_t reboundstore[MAX_MSGLEN];
static int reboundpacket;

// Packets held back by the artificial latency.
struct PacketStore
{
	int releasetic;
	tolmcom_t block;
};
static TArray<PacketStore> InBuffer, OutBuffer;

// Puts a held packet back into the block. Only the packet: the rest of the block went on while it
// was held (a node that left lowered the node count).
static void RestorePacket(const PacketStore &store)
{
	tolmcom.request = store.block.request;
	tolmcom.peer = store.block.peer;
	tolmcom.datasize = store.block.datasize;
	memcpy(tolmcom.data, store.block.data, sizeof(tolmcom.data));
}

// Holds the packet in the block for the artificial latency. A full queue drops it, as a congested
// link would: a peer that floods this node while packets are held cannot make the queue grow
// without bound, and the resend requests recover what was lost.
static void HoldPacket(TArray<PacketStore> &queue)
{
	if (queue.Size() >= MAXHELDPACKETS)
	{
		if (debugfile != nullptr)
		{
			fprintf(debugfile, "latency queue full: a packet of node %d is dropped\n", tolmcom.peer);
		}
		return;
	}
	PacketStore store;
	store.releasetic = I_GetTime(false) + (net_fakelatency / 2) / 28;
	store.block = tolmcom;
	queue.Push(store);
}

static int TicGroup(int tic)
{
	return tic / (ticdup > 0 ? ticdup : 1);
}

// ---------------------------------------------------------------------------------------------
// Buffers

FDynamicBuffer::~FDynamicBuffer()
{
	if (m_Data != nullptr)
	{
		M_Free(m_Data);
	}
}

void FDynamicBuffer::SetData(const uint8_t *data, int len)
{
	if (len < 0)
	{
		len = 0;
	}
	if (len > m_BufferLen)
	{
		m_BufferLen = (len + 255) & ~255;
		m_Data = static_cast<uint8_t *>(M_Realloc(m_Data, m_BufferLen));
	}
	if (data != nullptr)
	{
		m_Len = len;
		if (len > 0)
		{
			memcpy(m_Data, data, len);
		}
	}
	else
	{
		m_Len = 0;
	}
	assert(m_BufferLen % 256 == 0 && m_Len <= m_BufferLen);
}

uint8_t *FDynamicBuffer::GetData(int *len)
{
	if (len != nullptr)
	{
		*len = m_Len;
	}
	return m_Len != 0 ? m_Data : nullptr;
}

TicSpecial::TicSpecial()
{
	for (int i = 0; i < BACKUPTICS; ++i)
	{
		buffers[i] = static_cast<uint8_t *>(M_Malloc(capacity));
		lengths[i] = 0;
	}
}

TicSpecial::~TicSpecial()
{
	for (uint8_t *buffer : buffers)
	{
		M_Free(buffer);
	}
}

void TicSpecial::Reset()
{
	for (size_t &len : lengths)
	{
		len = 0;
	}
	writepos = nullptr;
	writelen = 0;
	opengroup = -1;
}

// The length of the net command at the start of data, or 0 when it cannot be read.
static size_t NetCommandLength(const uint8_t *data, size_t len)
{
	FByteReader stream(data, len);
	int code = ReadByte(stream);
	if (stream.Overrun() || !Net_IsCommandCode(code))
	{
		return 0;
	}
	Net_SkipCommand(code, stream);
	return stream.Overrun() ? 0 : size_t(stream.Pos() - data);
}

// Cuts a group's net commands to what a packet can carry for one player: the whole commands
// that fit stay, the rest move on to the next group, and a command too long for any group is
// dropped with a message, since every node would refuse it. Returns the length that stays;
// *carry receives the bytes that move on, which follow it in data.
static size_t FitGroupNetCommands(uint8_t *data, size_t len, size_t *carry)
{
	size_t keep = 0;
	while (keep < len)
	{
		size_t n = NetCommandLength(data + keep, len - keep);
		if (n == 0)
		{
			Printf(TEXTCOLOR_RED "%zu bytes of net commands cannot be read and are dropped\n", len - keep);
			len = keep;
			break;
		}
		if (n > MAXGROUPNETCMDS)
		{
			Printf(TEXTCOLOR_RED "A net command of %zu bytes is too long to send and is dropped\n", n);
			memmove(data + keep, data + keep + n, len - keep - n);
			len -= n;
			continue;
		}
		if (keep + n > MAXGROUPNETCMDS)
		{
			break;
		}
		keep += n;
	}
	*carry = len - keep;
	return keep;
}

void TicSpecial::NewMakeTic()
{
	int group = TicGroup(maketic);
	const uint8_t *carried = nullptr;
	size_t carry = 0;
	if (opengroup != -1)
	{
		if (opengroup == group)
		{
			return;
		}
		uint8_t *closing = buffers[opengroup % BACKUPTICS];
		if (writelen > MAXGROUPNETCMDS)
		{
			writelen = FitGroupNetCommands(closing, writelen, &carry);
			carried = closing + writelen;
		}
		lengths[opengroup % BACKUPTICS] = writelen;
	}
	opengroup = group;
	writepos = buffers[group % BACKUPTICS];
	writelen = 0;
	if (carry > 0)
	{
		// Both are buffers of the same capacity; the same one when the groups are a ring apart.
		memmove(writepos, carried, carry);
		writepos += carry;
		writelen = carry;
	}
}

void TicSpecial::GetMoreSpace(size_t needed)
{
	capacity = capacity * 2 > needed + 30 ? capacity * 2 : needed + 30;
	DPrintf("Expanding special size to %zu\n", capacity);
	for (uint8_t *&buffer : buffers)
	{
		buffer = static_cast<uint8_t *>(M_Realloc(buffer, capacity));
	}
	if (opengroup != -1)
	{
		writepos = buffers[opengroup % BACKUPTICS] + writelen;
	}
}

bool TicSpecial::CheckSpace(size_t n)
{
	if (writepos == nullptr)
	{
		return false;
	}
	if (writelen + n >= capacity)
	{
		GetMoreSpace(writelen + n);
	}
	writelen += n;
	return true;
}

TicSpecial &TicSpecial::operator<<(uint8_t it)
{
	if (CheckSpace(1))
	{
		*writepos++ = it;
	}
	return *this;
}

template<class T>
TicSpecial &TicSpecial::Append(T it, void (*write)(T, FByteWriter &), size_t size)
{
	if (CheckSpace(size))
	{
		FByteWriter out(writepos, size);
		write(it, out);
		writepos += size;
	}
	return *this;
}

TicSpecial &TicSpecial::operator<<(int16_t it)
{
	return Append(it, WriteWord, 2);
}

TicSpecial &TicSpecial::operator<<(int32_t it)
{
	return Append(it, WriteLong, 4);
}

TicSpecial &TicSpecial::operator<<(float it)
{
	return Append(it, WriteFloat, 4);
}

TicSpecial &TicSpecial::operator<<(const char *it)
{
	if (it == nullptr)
	{
		it = "";
	}
	size_t len = strlen(it) + 1;
	if (CheckSpace(len))
	{
		memcpy(writepos, it, len);
		writepos += len;
	}
	return *this;
}

void Net_NewMakeTic()
{
	specials.NewMakeTic();
}

void Net_WriteByte(uint8_t it)
{
	specials << it;
}

void Net_WriteWord(int16_t it)
{
	specials << it;
}

void Net_WriteLong(int32_t it)
{
	specials << it;
}

void Net_WriteFloat(float it)
{
	specials << it;
}

void Net_WriteString(const char *it)
{
	specials << it;
}

void Net_WriteBytes(const uint8_t *block, int len)
{
	for (int i = 0; i < len; ++i)
	{
		specials << block[i];
	}
}

// ---------------------------------------------------------------------------------------------
// Received tics

// The self-check of the local player's stored commands failed once this game (told only once).
static bool SelfCheckReported;

// Passes over a tic's net commands up to the user command code that ends them, which it returns;
// a code that is no net command fails the stream.
static int SkipTicNetCommands(FByteReader &stream)
{
	for (;;)
	{
		int code = ReadByte(stream);
		if (stream.Overrun() || code == DEM_CMDDELTA || code == DEM_CMDSAME)
		{
			return code;
		}
		if (!Net_IsCommandCode(code))
		{
			stream.Fail();
			return code;
		}
		Net_SkipCommand(code, stream);
	}
}

bool ReadTicCmd(FByteReader &stream, int player, int tic)
{
	if (player < 0 || player >= MAXPLAYERS || tic < 0)
	{
		stream.Fail();
		return false;
	}
	int slot = tic % BACKUPTICS;
	ticcmd_t cmd;
	cmd.consistancy = int16_t(ReadWord(stream));

	const uint8_t *start = stream.Pos();
	int code = SkipTicNetCommands(stream);
	if (stream.Overrun())
	{
		return false;
	}
	int speclen = int(stream.Pos() - start) - 1;
	const usercmd_t *basis = tic > 0 ? &netcmds[player][(tic - 1) % BACKUPTICS].ucmd : nullptr;
	if (code == DEM_CMDDELTA)
	{
		UnpackUserCmd(&cmd.ucmd, basis, stream);
		if (stream.Overrun())
		{
			return false;
		}
	}
	else
	{
		cmd.ucmd = basis != nullptr ? *basis : usercmd_t{};
	}
	netcmds[player][slot] = cmd;
	NetSpecs[player][slot].SetData(start, speclen);

	// The local player's commands come only through the loop-back, each carrying the value the
	// game ticker recorded for its slot one ring earlier; that slot is not run again before the
	// command is stored, so a difference is a fault of this program, not of a peer.
	if (player == consoleplayer && tic > BACKUPTICS && consistancy[player][slot] != cmd.consistancy)
	{
		if (!SelfCheckReported)
		{
			SelfCheckReported = true;
			Printf(TEXTCOLOR_RED "ReadTicCmd: consistancy[player][ticmod] == tcmd->consistancy failed (tic group %d: %d, recorded %d)\n",
				tic, int(cmd.consistancy), int(consistancy[player][slot]));
		}
		if (debugfile != nullptr)
		{
			fprintf(debugfile, "ReadTicCmd: consistancy[player][ticmod] == tcmd->consistancy failed at %d\n", tic);
		}
	}
	return true;
}

void RunNetSpecs(int player, int slot)
{
	if (ticdup <= 0 || gametic % ticdup != 0 || player < 0 || player >= MAXPLAYERS)
	{
		return;
	}
	int len;
	uint8_t *data = NetSpecs[player][slot].GetData(&len);
	if (data == nullptr)
	{
		return;
	}
	FByteReader stream(data, size_t(len));
	while (!stream.AtEnd())
	{
		int code = ReadByte(stream);
		Net_DoCommand(code, stream, player);
	}
	if (!demorecording)
	{
		NetSpecs[player][slot].SetData(nullptr, 0);
	}
}

// ---------------------------------------------------------------------------------------------
// Packets

// The debug dump of one packet's bytes; play packets mark where the tic data starts.
static void DumpPacketBytes(const uint8_t *data, int len, int ticstart)
{
	for (int i = 0; i < len; ++i)
	{
		if (ticstart < 0)
		{
			fprintf(debugfile, " %2x", data[i]);
		}
		else
		{
			fprintf(debugfile, "%c%2x", i == ticstart ? '|' : ' ', data[i]);
		}
	}
}

// Whether a play packet sent to the node (sent) or received from it carries the arbitrator's
// lowest tic group: the arbitrator of a packet-server game writes it for every node but itself.
static bool CarriesArbitratorTic(bool sent, int node)
{
	if (NetMode != NET_PacketServer || node == 0)
	{
		return false;
	}
	return sent ? consoleplayer == Net_Arbitrator : node == nodeforplayer[Net_Arbitrator];
}

// The offset just past the header bytes that come before the delay byte, for the debug dump.
static int HeaderBytesBefore(bool get, const uint8_t *data, int len, int node)
{
	int at = 2;
	if (CarriesArbitratorTic(!get, node))
	{
		at++;
	}
	if (data[0] & NCMD_RESENDREQ)
	{
		at++;
	}
	if ((data[0] & NCMD_TICCOUNT) == 3)
	{
		at++;
	}
	return at < len ? at : len;
}

static void DebugPacket(bool get, int node, const uint8_t *data, int len)
{
	if (debugfile == nullptr || len <= 0)
	{
		return;
	}
	const char *verb = get ? " get" : "send";
	if (data[0] & NCMD_GAMESETUP)
	{
		fprintf(debugfile, "%i/%i %s %i = SETUP [%3i]", gametic, maketic, verb, node, len);
		DumpPacketBytes(data, len, -1);
	}
	else if (data[0] & NCMD_LEAVE)
	{
		fprintf(debugfile, "%i/%i %s %i = EXIT [%3i]", gametic, maketic, verb, node, len);
		DumpPacketBytes(data, len, -1);
	}
	else
	{
		int count = data[0] & NCMD_TICCOUNT;
		int at = HeaderBytesBefore(get, data, len, node);
		if (count == 3 && at > 0)
		{
			count = 3 + data[at - 1];
		}
		int resend = -1;
		if (data[0] & NCMD_RESENDREQ)
		{
			int spot = 2 + CarriesArbitratorTic(!get, node);
			resend = spot < len ? ExpandTics(data[spot]) : -1;
		}
		fprintf(debugfile, "%i/%i %s %i = (%i + %i, R %i) [%3i]", gametic, maketic, verb, node,
			len > 1 ? ExpandTics(data[1]) : 0, count, resend, len);
		DumpPacketBytes(data, len, at);
		if (get)
		{
			if (count == 0)
			{
				fprintf(debugfile, "\n");
			}
			else
			{
				int player = playerfornode[node] & 0x7F;
				fprintf(debugfile, " <<%4x>>\n",
					player < MAXPLAYERS ? uint16_t(consistancy[player][nettics[node] % BACKUPTICS]) : 0);
			}
			return;
		}
	}
	if (get)
	{
		fprintf(debugfile, "\n");
		return;
	}
	fprintf(debugfile, " [[ ");
	for (int i = 0; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
	{
		if (nodeingame[i])
		{
			fprintf(debugfile, "%d ", nettics[i]);
		}
		else
		{
			fprintf(debugfile, "--- ");
		}
	}
	fprintf(debugfile, "]]\n");
}

void HSendPacket(int node, int len)
{
	if (len < 0 || len > MAX_MSGLEN)
	{
		I_Error("HSendPacket: bad packet length %d", len);
	}
	if (node != 0)
	{
		DebugPacket(false, node, tolmcom.data, len);
	}
	if (node == 0)
	{
		memcpy(reboundstore, tolmcom.data, len);
		reboundpacket = len;
		return;
	}
	if (demoplayback)
	{
		return;
	}
	if (!netgame)
	{
		I_Error("Tried to transmit to another node");
	}
	tolmcom.request = CMD_SEND;
	tolmcom.peer = int16_t(node);
	tolmcom.datasize = int16_t(len);

	if ((net_fakelatency / 2) < 1)
	{
		I_NetCmd();
	}
	else
	{
		HoldPacket(OutBuffer);
	}
	for (unsigned i = 0; i < OutBuffer.Size();)
	{
		if (OutBuffer[i].releasetic <= I_GetTime(false))
		{
			RestorePacket(OutBuffer[i]);
			OutBuffer.Delete(i);
			I_NetCmd();
			i = 0;
		}
		else
		{
			++i;
		}
	}
}

bool HGetPacket()
{
	if (reboundpacket != 0)
	{
		memcpy(tolmcom.data, reboundstore, reboundpacket);
		tolmcom.peer = 0;
		tolmcom.datasize = int16_t(reboundpacket);
		reboundpacket = 0;
		return true;
	}
	if (!netgame || demoplayback)
	{
		return false;
	}

	tolmcom.request = CMD_GET;
	I_NetCmd();
	if ((net_fakelatency / 2) > 0 && tolmcom.peer != -1)
	{
		HoldPacket(InBuffer);
		tolmcom.peer = -1;
	}
	if (tolmcom.peer == -1)
	{
		unsigned i;
		for (i = 0; i < InBuffer.Size(); ++i)
		{
			if (InBuffer[i].releasetic <= I_GetTime(false))
			{
				break;
			}
		}
		if (i == InBuffer.Size())
		{
			return false;
		}
		RestorePacket(InBuffer[i]);
		InBuffer.Delete(i);
	}

	// The transport names the node; only nodes of this game are heard.
	if (tolmcom.peer <= 0 || tolmcom.peer >= tolmcom.nodecount || tolmcom.peer >= MAXNETNODES)
	{
		return false;
	}
	// Nothing of an empty or short datagram is read: its bytes are what the last packet left. An
	// exit or start-up packet may be its flag byte alone: a connection the system reports refused
	// arrives as the one-byte exit packet of that node.
	bool whole = tolmcom.datasize >= 1 && (tolmcom.data[0] & (NCMD_GAMESETUP | NCMD_LEAVE));
	if (tolmcom.datasize < 2 && !whole)
	{
		Printf("Bad packet length %i (calculated %i)\n", tolmcom.datasize, 2);
		return false;
	}
	DebugPacket(true, tolmcom.peer, tolmcom.data, tolmcom.datasize);

	int size = NetbufferSize();
	if (tolmcom.datasize != size)
	{
		Printf("Bad packet length %i (calculated %i)\n", tolmcom.datasize, size);
		if (debugfile != nullptr)
		{
			fprintf(debugfile, "---bad packet length %i (calculated %i)\n", tolmcom.datasize, size);
		}
		return false;
	}
	return true;
}

// The header of a play packet, as read from tolmcom.data.
struct FPacketHeader
{
	int flags;
	int firsttic;			// low byte
	int arbitratortic;		// low byte, or -1
	int resendtic;			// low byte, or -1
	int numtics;
	int numleavers;
	uint8_t leavers[256];
	int delay;
	int numplayers;			// the sender included
	uint8_t players[MAXPLAYERS];
};

// Reads a play packet's header; false when the data ends inside it or its counts cannot be.
static bool ReadPacketHeader(FByteReader &stream, int node, FPacketHeader &head)
{
	head.flags = ReadByte(stream);
	head.firsttic = ReadByte(stream);
	head.arbitratortic = -1;
	if (CarriesArbitratorTic(false, node))
	{
		head.arbitratortic = ReadByte(stream);
	}
	head.resendtic = (head.flags & NCMD_RESENDREQ) ? ReadByte(stream) : -1;
	head.numtics = head.flags & NCMD_TICCOUNT;
	if (head.numtics == 3)
	{
		head.numtics += ReadByte(stream);
	}
	head.numleavers = 0;
	if (head.flags & NCMD_LEAVERS)
	{
		head.numleavers = ReadByte(stream);
		for (int i = 0; i < head.numleavers; ++i)
		{
			head.leavers[i] = uint8_t(ReadByte(stream));
		}
	}
	head.delay = ReadByte(stream);
	head.numplayers = 1;
	if (head.flags & NCMD_PLAYERLIST)
	{
		head.numplayers = ReadByte(stream);
		if (head.numplayers < 1 || head.numplayers > MAXPLAYERS)
		{
			return false;
		}
		for (int i = 1; i < head.numplayers; ++i)
		{
			head.players[i] = uint8_t(ReadByte(stream));
		}
	}
	// A ring slot holds one group: a packet of a whole ring's worth would overwrite the group it
	// starts with.
	return !stream.Overrun() && head.numtics < BACKUPTICS;
}

int NetbufferSize()
{
	int len = tolmcom.datasize;
	if (len < 1 || len > MAX_MSGLEN)
	{
		return -1;
	}
	if (tolmcom.data[0] & (NCMD_GAMESETUP | NCMD_LEAVE))
	{
		return len;
	}
	FByteReader stream(tolmcom.data, size_t(len));
	FPacketHeader head;
	if (!ReadPacketHeader(stream, tolmcom.peer, head))
	{
		return -1;
	}
	int headlen = int(stream.Pos() - tolmcom.data);
	if (len < headlen + 3 * head.numplayers * head.numtics)
	{
		return headlen + 3 * head.numplayers * head.numtics;
	}
	for (int i = 0; i < head.numplayers; ++i)
	{
		SkipTicCmd(stream, head.numtics);
	}
	return stream.Overrun() ? -1 : int(stream.Pos() - tolmcom.data);
}

int ExpandTics(int low)
{
	assert(low >= 0 && low <= 0xFF);
	int group = TicGroup(maketic);
	int delta = low - (group & 0xFF);
	int result = (group & ~0xFF) + low;
	if (delta > 64)
	{
		result -= 256;
	}
	else if (delta < -64)
	{
		result += 256;
	}
	// Early in a game there is no earlier window to wrap into.
	return result < 0 ? result + 256 : result;
}

// A tic group a peer names: at most the group being made, and no older than the ring still holds.
static int ClampGroup(int group)
{
	int newest = TicGroup(maketic);
	int oldest = newest - (BACKUPTICS - 1);
	if (oldest < 0)
	{
		oldest = 0;
	}
	return group < oldest ? oldest : group > newest ? newest : group;
}

void PlayerIsGone(int node, int player)
{
	if (node < 0 || node >= MAXNETNODES || player < 0 || player >= MAXPLAYERS)
	{
		return;
	}
	if (nodeingame[node])
	{
		int i;
		for (i = node + 1; i < MAXNETNODES; ++i)
		{
			if (nodeingame[i])
			{
				break;
			}
		}
		if (i == MAXNETNODES)
		{
			tolmcom.nodecount = int16_t(node);
		}
		if (playeringame[player])
		{
			players[player].playerState = PST_GONE;
		}
		nodeingame[node] = false;
		nodejustleft[node] = false;
	}
	else if (nodejustleft[node])
	{
		if (tolmcom.nodecount == node + 1)
		{
			tolmcom.nodecount = int16_t(node);
		}
		if (playeringame[player])
		{
			players[player].playerState = PST_GONE;
		}
		nodejustleft[node] = false;
	}
	else
	{
		return;
	}

	if (player == Net_Arbitrator)
	{
		// Bots live on the arbitrator's node and cannot take its place.
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (i != player && playeringame[i] && players[i].playerState != PST_GONE && players[i].bot == nullptr)
			{
				Net_Arbitrator = i;
				players[i].settingsController = true;
				Printf("%s is the new arbitrator\n", players[i].userinfo.GetName());
				break;
			}
		}
	}
	if (debugfile != nullptr && NetMode == NET_PacketServer)
	{
		if (Net_Arbitrator == consoleplayer)
		{
			fprintf(debugfile, "I am the new master!\n");
		}
		else
		{
			fprintf(debugfile, "Node %d is the new master!\n", nodeforplayer[Net_Arbitrator]);
		}
	}
	if (demorecording)
	{
		G_CheckDemoStatus();
	}
}

// An exit packet: the node leaves, and a leaving packet-server arbitrator hands over where each
// remaining node's commands were sent from (handover; empty for a node that went silent).
static void ReceiveLeave(int node, int player, FByteReader handover)
{
	if (!nodeingame[node])
	{
		return;
	}
	if (NetMode == NET_PeerToPeer || player == Net_Arbitrator)
	{
		bool wasarbitrator = player == Net_Arbitrator;
		PlayerIsGone(node, player);
		if (NetMode == NET_PacketServer && wasarbitrator)
		{
			for (int i = 0; i < MAXPLAYERS; ++i)
			{
				if (i == player || !playeringame[i])
				{
					continue;
				}
				int tic = ReadLong(handover);
				if (handover.Overrun())
				{
					break;
				}
				if (i != consoleplayer && nodeforplayer[i] > 0 && nodeforplayer[i] < MAXNETNODES)
				{
					resendto[nodeforplayer[i]] = ClampGroup(tic);
				}
			}
		}
	}
	else
	{
		nodeingame[node] = false;
		nodejustleft[node] = true;
	}
}

static void NoteNodeHeard(int node)
{
	if (node >= 0 && node < MAXNETNODES)
	{
		nodeheardtime[node] = I_MSTime();
		nodewaitshown[node] = false;
	}
}

static void NoteNodeProgress(int node)
{
	if (node >= 0 && node < MAXNETNODES)
	{
		NoteNodeHeard(node);
		nodeprogresstime[node] = nodeheardtime[node];
	}
}

static void NoteAllNodesHeard()
{
	for (int i = 0; i < MAXNETNODES; ++i)
	{
		NoteNodeProgress(i);
	}
}

// The nodes the game cannot go on without for its next tics that have gone silent: named once
// after a few seconds, dropped after net_timeout seconds. A packet-server guest hears only the
// arbitrator, so it judges no other node; the arbitrator reports the others' departures.
static void CheckSilentNodes(int counts)
{
	if (!netgame || demoplayback)
	{
		return;
	}
	const uint32_t now = I_MSTime();
	const uint32_t limit = uint32_t(int(net_timeout)) * 1000u;
	const bool packetguest = NetMode == NET_PacketServer && consoleplayer != Net_Arbitrator;
	const int needed = gametic + (counts > 0 ? counts : 1);
	for (int i = 1; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
	{
		if (!nodeingame[i] || (packetguest && i != nodeforplayer[Net_Arbitrator]))
		{
			continue;
		}
		if ((ticdup > 0 ? ticdup : 1) * nettics[i] >= needed)
		{
			// A node far enough ahead has nothing to send while the game stands; its silence
			// counts from when the game needs it.
			NoteNodeProgress(i);
			continue;
		}
		int player = playerfornode[i] & 0x7F;
		if (player >= MAXPLAYERS)
		{
			continue;
		}
		uint32_t silent = now - nodeheardtime[i];
		// Packets that bring nothing keep a node heard, but cannot hold the game for ever.
		uint32_t stalled = now - nodeprogresstime[i];
		if (silent >= limit || stalled >= limit + NET_STALL_BASE * 1000u)
		{
			if (silent >= limit)
			{
				Printf("%s has not answered for %d seconds and is dropped\n", players[player].userinfo.GetName(), int(net_timeout));
			}
			else
			{
				Printf("%s has sent none of the commands the game waits for in %d seconds and is dropped\n",
					players[player].userinfo.GetName(), int(net_timeout) + NET_STALL_BASE);
			}
			if (debugfile != nullptr)
			{
				fprintf(debugfile, "node %d timed out\n", i);
			}
			ReceiveLeave(i, player, FByteReader(nullptr, 0));
		}
		else if (silent >= NET_WAITNOTICE_MS && !nodewaitshown[i])
		{
			nodewaitshown[i] = true;
			Printf("Waiting for %s... (dropped after %d seconds without an answer)\n", players[player].userinfo.GetName(), int(net_timeout));
		}
	}
}

// Whether the node of the player may carry other players' commands and announce departures:
// only the arbitrator of a packet-server game relays; in peer-to-peer play every node sends for
// itself.
static bool SpeaksForOthers(int player)
{
	return NetMode == NET_PacketServer && player == Net_Arbitrator;
}

// A packet that speaks for others from a node that may not is dropped whole; said once a node.
static void RefuseRelay(int node)
{
	static bool told[MAXNETNODES];
	if (!told[node])
	{
		told[node] = true;
		Printf("Node %d sent commands for other players; they are ignored\n", node);
	}
	if (debugfile != nullptr)
	{
		fprintf(debugfile, "refused relay from node %d\n", node);
	}
}

// The most net-command bytes a player put into one tic group, over the tics of a packet's tic
// data; what cannot be read counts as nothing (the tics are read with their own checks).
static size_t LargestGroupNetCommands(FByteReader stream, int tics)
{
	size_t largest = 0;
	for (int t = 0; t < tics && !stream.Overrun(); ++t)
	{
		stream.Skip(2);
		const uint8_t *start = stream.Pos();
		int code = SkipTicNetCommands(stream);
		if (stream.Overrun())
		{
			break;
		}
		largest = std::max(largest, size_t(stream.Pos() - start) - 1);
		if (code == DEM_CMDDELTA)
		{
			usercmd_t scratch;
			UnpackUserCmd(&scratch, nullptr, stream);
		}
	}
	return largest;
}

// Nodes told this game that their packets are refused for an oversized group.
static bool ToldOversizedGroup[MAXNETNODES];

// A packet with more net commands in a group than a relay could pass on is dropped whole; said
// once a node. Its sender gets no further until it sends within the bound, and a node that never
// does is dropped when it has brought nothing for long enough.
static void RefuseOversizedGroup(int node)
{
	if (!ToldOversizedGroup[node])
	{
		ToldOversizedGroup[node] = true;
		Printf("Node %d sent more than %d bytes of net commands in one tic group; its packets are refused\n",
			node, int(MAXGROUPNETCMDS));
	}
	if (debugfile != nullptr)
	{
		fprintf(debugfile, "refused oversized tic group from node %d\n", node);
	}
}

void GetPackets()
{
	for (int taken = 0; taken < MAXPACKETSPERSTEP && HGetPacket(); ++taken)
	{
		int node = tolmcom.peer;
		if (tolmcom.data[0] & NCMD_GAMESETUP)
		{
			// A start-up packet from a node that missed the start.
			if (consoleplayer == Net_Arbitrator && node != 0)
			{
				// Two bytes: a shorter datagram is no packet to the receiver.
				tolmcom.data[0] = 0x23;
				tolmcom.data[1] = 0;
				HSendPacket(node, 2);
			}
			continue;
		}
		int player = playerfornode[node] & 0x7F;
		if (player >= MAXPLAYERS)
		{
			continue;
		}
		lastrecvtime[player] = currrecvtime[player];
		currrecvtime[player] = I_MSTime();
		NoteNodeHeard(node);

		if (tolmcom.data[0] & NCMD_LEAVE)
		{
			ReceiveLeave(node, player, FByteReader(tolmcom.data + 2, size_t(tolmcom.datasize > 2 ? tolmcom.datasize - 2 : 0)));
			continue;
		}

		FByteReader stream(tolmcom.data, size_t(tolmcom.datasize));
		FPacketHeader head;
		if (!ReadPacketHeader(stream, node, head))
		{
			continue;
		}
		// A node speaks for its own player only: a list of others' commands or of departed
		// players comes only from the arbitrator of a packet-server game, which relays for all.
		if ((head.flags & (NCMD_PLAYERLIST | NCMD_LEAVERS)) && !SpeaksForOthers(player))
		{
			RefuseRelay(node);
			continue;
		}
		// Every player the packet carries must be in the game, carried once, and none of them
		// this node's own player: that one only comes through the loop-back.
		bool valid = ValidPlayer(player);
		head.players[0] = uint8_t(player);
		for (int i = 1; i < head.numplayers && valid; ++i)
		{
			int p = head.players[i];
			valid = ValidPlayer(p) && (node == 0 || p != consoleplayer) &&
				nodeforplayer[p] >= 0 && nodeforplayer[p] < MAXNETNODES;
			for (int j = 0; j < i && valid; ++j)
			{
				valid = head.players[j] != p;
			}
		}
		if (!valid)
		{
			continue;
		}
		if (LargestGroupNetCommands(stream, head.numplayers * head.numtics) > MAXGROUPNETCMDS)
		{
			RefuseOversizedGroup(node);
			continue;
		}

		if (head.arbitratortic >= 0 && consoleplayer != Net_Arbitrator)
		{
			mastertics = ExpandTics(head.arbitratortic);
		}
		for (int i = 0; i < head.numleavers; ++i)
		{
			int p = head.leavers[i];
			// This node knows best whether its own player is still here.
			if (p < MAXPLAYERS && (node == 0 || p != consoleplayer))
			{
				PlayerIsGone(nodeforplayer[p], p);
			}
		}
		netdelay[node][(nettics[node] + 1) % BACKUPTICS] = head.delay;

		int start = ExpandTics(head.firsttic);
		int end = start + head.numtics;
		nodeforplayer[player] = node;

		if (resendcount[node] <= 0 && head.resendtic >= 0)
		{
			resendto[node] = ClampGroup(ExpandTics(head.resendtic));
			if (debugfile != nullptr)
			{
				fprintf(debugfile, "retransmit from %i\n", resendto[node]);
			}
			resendcount[node] = 10;
		}
		else if (resendcount[node] > 0)
		{
			// Held at 0: counted down for ever by a node that keeps sending, it would wrap round
			// and refuse that node's resend requests from then on.
			resendcount[node]--;
		}

		if (end == nettics[node])
		{
			continue;
		}
		if (end < nettics[node])
		{
			if (debugfile != nullptr)
			{
				fprintf(debugfile, "out of order packet (%i + %i)\n", start, head.numtics);
			}
			continue;
		}
		if (nettics[node] < start)
		{
			if (debugfile != nullptr)
			{
				fprintf(debugfile, "missed tics from %i (%i to %i)\n", node, nettics[node], start);
			}
			remoteresend[node] = true;
			continue;
		}
		remoteresend[node] = false;

		// Groups beyond the ring's reach of the game tic would overwrite groups not yet run: they
		// are left for a later packet.
		int limit = TicGroup(gametic) + BACKUPTICS - 1;
		for (int i = 0; i < head.numplayers; ++i)
		{
			int p = head.players[i];
			int pnode = nodeforplayer[p];
			int tic = start;
			int stored = nettics[pnode];
			for (; tic < end && !stream.Overrun(); ++tic)
			{
				if (tic < stored || tic >= limit)
				{
					SkipTicCmd(stream, 1);
				}
				else if (!ReadTicCmd(stream, p, tic))
				{
					break;
				}
				else
				{
					stored = tic + 1;
				}
			}
			if (stored > nettics[pnode])
			{
				nettics[pnode] = stored;
				NoteNodeProgress(pnode);
			}
		}
	}
}

void Net_ClearBuffers()
{
	memset(localcmds, 0, sizeof(localcmds));
	memset(netcmds, 0, sizeof(netcmds));
	memset(nettics, 0, sizeof(nettics));
	memset(nodeingame, 0, sizeof(nodeingame));
	memset(remoteresend, 0, sizeof(remoteresend));
	memset(resendto, 0, sizeof(resendto));
	memset(resendcount, 0, sizeof(resendcount));
	memset(lastrecvtime, 0, sizeof(lastrecvtime));
	memset(currrecvtime, 0, sizeof(currrecvtime));
	memset(consistancy, 0, sizeof(consistancy));
	nodeingame[0] = true;
	for (auto &row : NetSpecs)
	{
		for (FDynamicBuffer &buffer : row)
		{
			buffer.SetData(nullptr, 0);
		}
	}
	oldentertics = entertic;
	gametic = maketic = 0;
	lastglobalrecvtime = 0;
	SelfCheckReported = false;
	memset(ToldOversizedGroup, 0, sizeof(ToldOversizedGroup));
	NoteAllNodesHeard();
}

// ---------------------------------------------------------------------------------------------
// Making and sending tics

// The tics of one group carry one command: buttons pressed during the group gather in its first
// command, and the view and movement fields are averaged over the group.
static void CombineTicGroup()
{
	if (maketic % ticdup != 0)
	{
		int first = maketic - maketic % ticdup;
		for (int j = maketic - 2; j >= first; --j)
		{
			localcmds[j % LOCALCMDTICS].ucmd.buttons |= localcmds[(j + 1) % LOCALCMDTICS].ucmd.buttons;
		}
		return;
	}
	static int16_t usercmd_t::*const fields[] = {
		&usercmd_t::pitch, &usercmd_t::yaw, &usercmd_t::roll,
		&usercmd_t::forwardmove, &usercmd_t::sidemove, &usercmd_t::upmove,
	};
	for (auto field : fields)
	{
		int sum = 0;
		for (int j = maketic - ticdup; j < maketic; ++j)
		{
			sum += localcmds[j % LOCALCMDTICS].ucmd.*field;
		}
		int16_t avg = int16_t(sum / ticdup);
		for (int j = maketic - ticdup; j < maketic; ++j)
		{
			localcmds[j % LOCALCMDTICS].ucmd.*field = avg;
		}
	}
	Net_NewMakeTic();
}

// Bots are run by every node alike, so their commands never travel.
static bool HumanInGame(int player)
{
	return playeringame[player] && players[player].bot == nullptr;
}

static int HumanPlayersInGame()
{
	int count = 0;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (HumanInGame(i))
		{
			count++;
		}
	}
	return count;
}

// Writes node i's play packet carrying count groups from first into the communication block;
// returns its length, or 0 when it does not fit.
static int BuildPlayPacket(int i, int first, int count, int lowtic, int players, int quitters)
{
	bool arbitrator = consoleplayer == Net_Arbitrator;
	FByteWriter out(tolmcom.data, MAX_MSGLEN);
	WriteByte(0, out);
	WriteByte(uint8_t(first), out);
	if (CarriesArbitratorTic(true, i))
	{
		WriteByte(uint8_t(lowtic), out);
	}

	uint8_t flags = 0;
	if (remoteresend[i])
	{
		flags |= NCMD_RESENDREQ;
		WriteByte(uint8_t(nettics[i]), out);
	}
	if (count < 3)
	{
		flags |= uint8_t(count);
	}
	else
	{
		flags |= 3;
		WriteByte(uint8_t(count - 3), out);
	}
	if (quitters > 0)
	{
		flags |= NCMD_LEAVERS;
		WriteByte(uint8_t(quitters), out);
		for (int j = 0; j < MAXNETNODES; ++j)
		{
			if (nodejustleft[j])
			{
				WriteByte(uint8_t(playerfornode[j]), out);
			}
		}
	}
	WriteByte(uint8_t((maketic - count - gametic) / ticdup), out);

	int listed[MAXPLAYERS];
	int numlisted = 0;
	if (count > 0 && players > 1 && i != 0 && arbitrator)
	{
		flags |= NCMD_PLAYERLIST;
		WriteByte(uint8_t(players), out);
		if (NetMode == NET_PacketServer)
		{
			for (int p = 0; p < MAXPLAYERS; ++p)
			{
				if (HumanInGame(p) && p != playerfornode[i] && p != consoleplayer)
				{
					listed[numlisted++] = p;
					WriteByte(uint8_t(p), out);
				}
			}
		}
	}
	tolmcom.data[0] = flags;

	for (int g = first; g < first + count; ++g)
	{
		const ticcmd_t &cmd = localcmds[(g * ticdup) % LOCALCMDTICS];
		WriteWord(cmd.consistancy, out);
		size_t speclen = specials.GroupLength(g);
		uint8_t *spot = out.Put(speclen);
		if (spot != nullptr)
		{
			memcpy(spot, specials.GroupData(g), speclen);
		}
		WriteUserCmdMessage(&cmd.ucmd, g > 0 ? &localcmds[((g - 1) * ticdup) % LOCALCMDTICS].ucmd : nullptr, out);
	}
	if (i != 0)
	{
		for (int l = 0; l < numlisted; ++l)
		{
			int p = listed[l];
			for (int g = first; g < first + count; ++g)
			{
				const ticcmd_t &cmd = netcmds[p][g % BACKUPTICS];
				WriteWord(cmd.consistancy, out);
				int speclen;
				uint8_t *spec = NetSpecs[p][g % BACKUPTICS].GetData(&speclen);
				uint8_t *spot = out.Put(size_t(speclen));
				if (spot != nullptr && spec != nullptr)
				{
					memcpy(spot, spec, size_t(speclen));
				}
				WriteUserCmdMessage(&cmd.ucmd, g > 0 ? &netcmds[p][(g - 1) % BACKUPTICS].ucmd : nullptr, out);
			}
		}
	}
	return out.Overflow() ? 0 : int(out.Written());
}

static_assert(MAXPACKETHEADER + MAXPLAYERS * (2 + MAXGROUPNETCMDS + MAXUSERCMDMESSAGE) <= MAX_MSGLEN,
	"a group of every player must fit in one packet");

// Builds and sends node i its packet; nothing when it needs none.
static void SendPacketTo(int i, bool newgroup, int players, int quitters)
{
	int lowtic = TicGroup(maketic);
	int first = resendto[i];
	if (CarriesArbitratorTic(true, i))
	{
		for (int j = 1; j < tolmcom.nodecount; ++j)
		{
			if (nodeingame[j] && j != i && nettics[j] < lowtic)
			{
				lowtic = nettics[j];
			}
		}
	}

	int count = lowtic - first > 0 ? lowtic - first : 0;
	if (count >= BACKUPTICS)
	{
		I_Error("NetUpdate: Node %d missed too many tics", i);
	}
	switch (net_extratic)
	{
	case 1: resendto[i] = lowtic - 1 > 0 ? lowtic - 1 : 0; break;
	case 2: resendto[i] = nettics[i]; break;
	default: resendto[i] = lowtic; break;
	}
	if (count == 0 && !newgroup && !remoteresend[i] && nettics[i] != 0)
	{
		return;
	}

	// A packet carries the whole groups that fit; the next one starts with the first left out.
	// One group of every player always fits, as each player's net commands in a group are
	// bounded where they are made and where they are received.
	int sent = count;
	int len = BuildPlayPacket(i, first, sent, lowtic, players, quitters);
	while (len == 0 && sent > 1)
	{
		sent--;
		len = BuildPlayPacket(i, first, sent, lowtic, players, quitters);
	}
	if (len == 0)
	{
		I_Error("NetUpdate: the packet for node %d is larger than %d bytes", i, int(MAX_MSGLEN));
	}
	if (sent < count && resendto[i] > first + sent)
	{
		resendto[i] = first + sent;
	}
	HSendPacket(i, len);
}

void NetUpdate()
{
	GC::CheckGC();
	if (ticdup == 0)
	{
		return;
	}

	int nowtime = I_GetTime(false);
	int newtics = nowtime - gametime;
	gametime = nowtime;
	if (newtics <= 0)
	{
		GetPackets();
		return;
	}
	if (skiptics <= newtics)
	{
		newtics -= skiptics;
		skiptics = 0;
	}
	else
	{
		skiptics -= newtics;
		newtics = 0;
	}

	int made = 0;
	for (int i = 0; i < newtics; ++i)
	{
		I_StartTic();
		D_ProcessEvents();
		if (pauseext || (maketic - gametic) / ticdup >= MAXAHEAD)
		{
			break;
		}
		G_BuildTiccmd(&localcmds[maketic % LOCALCMDTICS]);
		maketic++;
		made++;
		if (ticdup == 1)
		{
			Net_NewMakeTic();
		}
		else
		{
			CombineTicGroup();
		}
	}

	if (singletics)
	{
		return;
	}
	if (demoplayback)
	{
		nettics[0] = resendto[0] = TicGroup(maketic);
		return;
	}
	bool newgroup = TicGroup(maketic - made) != TicGroup(maketic);

	bool arbitrator = consoleplayer == Net_Arbitrator;
	int players = 1;
	int quitters = 0;
	if (NetMode == NET_PacketServer && arbitrator)
	{
		players = HumanPlayersInGame() - 1;
		for (int i = 0; i < MAXNETNODES; ++i)
		{
			if (nodejustleft[i])
			{
				if (players == 0)
				{
					PlayerIsGone(i, playerfornode[i] & 0x7F);
				}
				else
				{
					quitters++;
				}
			}
		}
		if (players == 0)
		{
			players = 1;
		}
	}

	for (int i = 0; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
	{
		if (!nodeingame[i])
		{
			continue;
		}
		if (NetMode == NET_PacketServer && !arbitrator && i != nodeforplayer[Net_Arbitrator] && i != 0)
		{
			continue;
		}
		if (!newgroup && resendcount[i] <= 0 && !remoteresend[i] && nettics[i] != 0)
		{
			continue;
		}
		SendPacketTo(i, newgroup, players, quitters);
	}

	GetPackets();

	if (newgroup && !arbitrator)
	{
		int arbnode = nodeforplayer[Net_Arbitrator];
		if (NetMode == NET_PeerToPeer)
		{
			int average = 0;
			if (net_ticbalance)
			{
				int a = 0, m = 0;
				for (int j = 0; j < BACKUPTICS; ++j)
				{
					a += netdelay[arbnode][j];
					m += netdelay[0][j];
				}
				a /= BACKUPTICS;
				m /= BACKUPTICS;
				if (a > m)
				{
					average = (a + m) / 2;
					lastaverage = average;
				}
				else
				{
					if (m > a + 2 && lastaverage > 0)
					{
						lastaverage--;
					}
					average = lastaverage;
				}
			}
			mastertics = nettics[arbnode] + average;
		}
		if (nettics[0] <= mastertics)
		{
			gametime--;
			if (debugfile != nullptr)
			{
				fprintf(debugfile, "-");
			}
		}
		frameskip[TicGroup(maketic) & 3] = NetMode == NET_PeerToPeer
			? oldnettics > mastertics : oldnettics - mastertics > 3;
		if (frameskip[0] && frameskip[1] && frameskip[2] && frameskip[3])
		{
			skiptics = 1;
			if (debugfile != nullptr)
			{
				fprintf(debugfile, "+");
			}
		}
		oldnettics = nettics[0];
	}
}

// A frame of many 2D pictures keeps the packets flowing between them, as the renderer does
// between its steps; not under a menu.
static void ServiceNetworkAfterPicture()
{
	if (ticdup != 0 && menuactive == MENU_Off)
	{
		NetUpdate();
	}
}
static const struct InstallPictureHook
{
	InstallPictureHook() { V_PictureDrawnHook = ServiceNetworkAfterPicture; }
} installPictureHook;

// ---------------------------------------------------------------------------------------------
// The tic driver

static int LowestNetTics()
{
	int lowtic = INT_MAX;
	for (int i = 0; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
	{
		if (nodeingame[i] && nettics[i] < lowtic)
		{
			lowtic = nettics[i];
		}
	}
	return lowtic == INT_MAX ? 0 : lowtic;
}

void Net_CheckLastReceived(int counts)
{
	CheckSilentNodes(counts);
	if (I_GetTime(false) - lastglobalrecvtime < 105)
	{
		return;
	}
	lastglobalrecvtime = I_GetTime(false);

	if (NetMode == NET_PeerToPeer || consoleplayer == Net_Arbitrator)
	{
		for (int i = 0; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
		{
			int player = playerfornode[i] & 0x7F;
			if (player >= MAXPLAYERS)
			{
				continue;
			}
			if (nodeingame[i] && nettics[i] <= gametic + counts)
			{
				if (debugfile != nullptr && !players[player].waiting)
				{
					fprintf(debugfile, "%i is slow (%i to %i)\n", i, nettics[i], gametic + counts);
				}
				if (i != 0)
				{
					players[player].waiting = true;
					remoteresend[i] = true;
				}
			}
			else
			{
				players[player].waiting = false;
			}
		}
	}
	else
	{
		int arbnode = nodeforplayer[Net_Arbitrator];
		if (debugfile != nullptr && !players[Net_Arbitrator].waiting)
		{
			fprintf(debugfile, "Arbitrator is slow (%i to %i)\n", nettics[arbnode], gametic + counts);
		}
		players[Net_Arbitrator].waiting = true;
		remoteresend[arbnode] = true;
	}
}

// Keeps the console, menus and the local view alive while no game tic runs.
static void TickWithoutGame()
{
	C_Ticker();
	M_Ticker();
	P_UnPredictPlayer();
	P_PredictPlayer(&players[consoleplayer]);
}

void TryRunTics()
{
	if (pauseext)
	{
		r_NoInterpolate = true;
	}
	bool doWait = cl_capfps || r_NoInterpolate;

	entertic = doWait ? I_WaitForTic(oldentertics) : I_GetTime(false);
	int realtics = entertic - oldentertics;
	oldentertics = entertic;

	NetUpdate();
	if (pauseext)
	{
		return;
	}

	int lowtic = LowestNetTics();
	int availabletics = ticdup == 1 ? lowtic - gametic : lowtic - gametic / (ticdup > 0 ? ticdup : 1);

	int counts;
	if (realtics < availabletics - 1)
	{
		counts = realtics + 1;
	}
	else if (realtics < availabletics)
	{
		counts = realtics;
	}
	else
	{
		counts = availabletics;
	}

	if (counts == 0 && !doWait)
	{
		Net_CheckLastReceived(counts);
		if (realtics >= 1)
		{
			TickWithoutGame();
		}
		return;
	}
	if (counts < 1)
	{
		counts = 1;
	}
	if (debugfile != nullptr)
	{
		fprintf(debugfile, "=======real: %i  avail: %i  game: %i\n", realtics, availabletics, counts);
	}

	// The nodes' counts are of tic groups and gametic counts single tics. Compared unscaled, a game
	// with ticdup above 1 would always seem short of tics and wait here, and a frame that took a
	// tic of time would then run none of the tics it had.
	int dup = ticdup > 0 ? ticdup : 1;
	lowtic *= dup;
	while (lowtic < gametic + counts)
	{
		NetUpdate();
		lowtic = dup * LowestNetTics();
		if (lowtic < gametic)
		{
			I_Error("TryRunTics: lowtic < gametic");
		}
		Net_CheckLastReceived(counts);
		if (I_GetTime(false) >= entertic + 1)
		{
			TickWithoutGame();
			return;
		}
	}

	for (player_t &player : players)
	{
		player.waiting = false;
	}
	lastglobalrecvtime = I_GetTime(false);

	P_UnPredictPlayer();
	while (counts-- > 0)
	{
		if (gametic > lowtic)
		{
			I_Error("gametic>lowtic");
		}
		if (advancedemo)
		{
			D_DoAdvanceDemo();
		}
		if (debugfile != nullptr)
		{
			fprintf(debugfile, "run tic %d\n", gametic);
		}
		C_Ticker();
		M_Ticker();
		I_GetTime(true);
		G_Ticker();
		gametic++;
		NetUpdate();
	}
	P_PredictPlayer(&players[consoleplayer]);
	S_UpdateSounds(players[consoleplayer].camera);
}

// ---------------------------------------------------------------------------------------------
// Starting and leaving

void D_CheckNetGame()
{
	for (int i = 0; i < MAXNETNODES; ++i)
	{
		nodeingame[i] = false;
		nettics[i] = 0;
		remoteresend[i] = false;
		resendto[i] = 0;
	}

	const char *netmode = Args->CheckValue("-netmode");
	if (netmode != nullptr && ClampedDigits(netmode) != 0)
	{
		Printf("\034KNotice: Using PacketServer (netmode 1) over the internet is prone to running too slow on some internet configurations.\nIf the game is running well below expected speeds, use netmode 0 (P2P) instead.\n");
	}

	I_InitNetwork();
	if (tolmcom.magic != TOLMCOM_MAGIC)
	{
		I_FatalError("Tolmcom buffer invalid!");
	}
	players[0].settingsController = true;
	consoleplayer = tolmcom.localplayer;

	if (consoleplayer == Net_Arbitrator)
	{
		if (netmode != nullptr)
		{
			NetMode = ClampedDigits(netmode) != 0 ? NET_PacketServer : NET_PeerToPeer;
		}
		if (tolmcom.nodecount > 1)
		{
			Printf("Selected \034H%s\034- networking mode. (%s)\n",
				NetMode == NET_PeerToPeer ? "peer to peer" : "packet server", netmode != nullptr ? "forced" : "auto");
		}
		if (Args->CheckParm("-extratic"))
		{
			net_extratic = 1;
		}
	}

	D_SetupUserInfo();

	if (Args->CheckParm("-debugfile"))
	{
		char filename[20];
		snprintf(filename, sizeof(filename), "debug%i.txt", consoleplayer);
		Printf("debug output to: %s\n", filename);
		debugfile = fopen(filename, "w");
	}

	// Node 0 is this program and its player in both directions.
	for (int i = 0; i < MAXNETNODES; ++i)
	{
		playerfornode[i] = i;
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		nodeforplayer[i] = i;
	}
	playerfornode[0] = consoleplayer;
	nodeforplayer[consoleplayer] = 0;

	if (netgame)
	{
		if (GameConfig != nullptr)
		{
			GameConfig->ReadNetVars();
		}
		D_ArbitrateNetStart();
	}

	ticdup = tolmcom.dupfactor < 1 ? 1 : tolmcom.dupfactor > MAXTICDUP ? MAXTICDUP : tolmcom.dupfactor;
	for (int i = 0; i < tolmcom.playercount && i < MAXPLAYERS; ++i)
	{
		playeringame[i] = true;
	}
	for (int i = 0; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
	{
		nodeingame[i] = true;
	}
	if (consoleplayer != Net_Arbitrator && tolmcom.nodecount > 1)
	{
		Printf("Arbitrator selected \034H%s\034- networking mode.\n", NetMode == NET_PeerToPeer ? "peer to peer" : "packet server");
	}
	Printf("player %i of %i (%i nodes)\n", consoleplayer + 1, tolmcom.playercount, tolmcom.nodecount);

	// Commands are made from now on, not for the tics that passed while the engine started.
	if (I_GetTime != nullptr)
	{
		gametime = oldentertics = entertic = lastglobalrecvtime = I_GetTime(false);
	}
	NoteAllNodesHeard();
	Net_NewMakeTic();
}

void D_QuitNetGame()
{
	if (!netgame || !usergame || consoleplayer == -1 || demoplayback)
	{
		return;
	}
	FByteWriter out(tolmcom.data, MAX_MSGLEN);
	WriteByte(NCMD_LEAVE, out);
	WriteByte(0, out);
	if (NetMode == NET_PacketServer && consoleplayer == Net_Arbitrator)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i] && i != consoleplayer)
			{
				WriteLong(resendto[nodeforplayer[i]], out);
			}
		}
	}
	int len = int(out.Written());
	for (int n = 0; n < 4; ++n)
	{
		if (NetMode == NET_PacketServer && consoleplayer != Net_Arbitrator)
		{
			HSendPacket(nodeforplayer[Net_Arbitrator], 2);
		}
		else
		{
			for (int i = 1; i < tolmcom.nodecount && i < MAXNETNODES; ++i)
			{
				if (nodeingame[i])
				{
					HSendPacket(i, len);
				}
			}
		}
		I_WaitVBL(1);
	}
	if (debugfile != nullptr)
	{
		fclose(debugfile);
		debugfile = nullptr;
	}
}

// ---------------------------------------------------------------------------------------------
// Console commands

CCMD(pings)
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i])
		{
			Printf("% 4d %s\n", int(currrecvtime[i] - lastrecvtime[i]), players[i].userinfo.GetName());
		}
	}
}

static void Network_Controller(int playernum, bool add)
{
	if (consoleplayer != Net_Arbitrator)
	{
		Printf("This command is only accessible to the net arbitrator.\n");
		return;
	}
	if (playernum < 0 || playernum >= MAXPLAYERS)
	{
		Printf("Player (%d) not found!\n", playernum);
		return;
	}
	if (players[playernum].settingsController && add)
	{
		Printf("%s is already on the setting controller list.\n", players[playernum].userinfo.GetName());
		return;
	}
	if (!players[playernum].settingsController && !add)
	{
		Printf("%s is not on the setting controller list.\n", players[playernum].userinfo.GetName());
		return;
	}
	if (!playeringame[playernum])
	{
		Printf("Player (%d) not found!\n", playernum);
		return;
	}
	if (players[playernum].bot != nullptr)
	{
		Printf("Bots cannot be added to the controller list.\n");
		return;
	}
	if (playernum == Net_Arbitrator)
	{
		Printf("The net arbitrator cannot have their status changed on this list.\n");
		return;
	}
	Net_WriteByte(add ? DEM_CONTROLLERADD : DEM_CONTROLLERREMOVE);
	Net_WriteByte(uint8_t(playernum));
}

static void ControllerCommand(FCommandLine &argv, bool add)
{
	if (!netgame)
	{
		Printf("This command can only be used when playing a net game.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf(add ? "Usage: net_addcontroller <player>\n" : "Usage: net_removecontroller <player>\n");
		return;
	}
	Network_Controller(ClampedDigits(argv[1]), add);
}

CCMD(net_addcontroller)
{
	ControllerCommand(argv, true);
}

CCMD(net_removecontroller)
{
	ControllerCommand(argv, false);
}

CCMD(net_listcontrollers)
{
	if (!netgame)
	{
		Printf("This command can only be used when playing a net game.\n");
		return;
	}
	Printf("The following players can change the game settings:\n");
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].settingsController)
		{
			Printf("- %s\n", players[i].userinfo.GetName());
		}
	}
}
