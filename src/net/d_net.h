// The tic exchange: every tic, also in single play, the local player's tic command is made, sent
// to every node (node 0, this one, through a loop-back) and stored when it arrives; the game runs
// a tic once every node has delivered its commands for it. Net commands, the one way the rest of
// the program asks for a change that every node must make at the same game tic, travel in front
// of the user command of the tic during which they were written.
//
// Units: maketic counts local commands made, gametic game tics run; ticdup real tics share one
// transmitted command, and everything exchanged is indexed by tic group (tic / ticdup), held in
// rings of BACKUPTICS groups. Main thread only.
#ifndef __D_NET_H__
#define __D_NET_H__

#include <stdint.h>
#include <stdio.h>

#include "d_protocol.h"
#include "gamestat.h"

enum
{
	MAXNETNODES = 8,
	BACKUPTICS = 36,					// tic groups in the received rings
	LOCALCMDTICS = BACKUPTICS * 5,		// real tics in the local ring
	MAXTICDUP = 5,
	MAXAHEAD = 17,						// tic groups of local commands made ahead of gametic
	MAX_MSGLEN = 14000,					// bytes of one packet
	// Packets one reception step takes at most (the rest wait in the transport for the next): a
	// node that sends without pause must not keep the caller, and the user's way out of a wait,
	// from getting control back. Every node sends a few a step.
	MAXPACKETSPERSTEP = 64 * MAXNETNODES,
	// The longest play packet header: flags, first tic, arbitrator's tic, resend request, count,
	// every other player departed, delay, and a list of every player.
	MAXPACKETHEADER = 7 + MAXPLAYERS + MAXPLAYERS,
	MAXUSERCMDMESSAGE = 18,				// DEM_CMDDELTA, flags, 4 bytes of buttons, 6 words
	// The net-command bytes one player may put into one tic group: one group of every player
	// always fits in a packet, so a relay never has more to send than it can.
	MAXGROUPNETCMDS = (MAX_MSGLEN - MAXPACKETHEADER) / MAXPLAYERS - 2 - MAXUSERCMDMESSAGE,
	NET_TIMEOUT_MIN = 4,				// bounds of net_timeout, in seconds
	NET_TIMEOUT_MAX = 600,
	NET_WAITNOTICE_MS = 3000,			// silence after which the wait for a node is shown
	// A node that keeps sending yet brings none of the commands the game waits for is dropped
	// after this many seconds plus net_timeout: a sound node waits for a silent third one at most
	// NET_TIMEOUT_MAX seconds, so only a node that never will is dropped.
	NET_STALL_BASE = NET_TIMEOUT_MAX,
	NET_FAKELATENCY_MAX = 5000,			// bound of net_fakelatency, in milliseconds
	MAXHELDPACKETS = 1024,				// packets each latency queue holds at most
};

// The flag byte of a packet.
enum
{
	NCMD_LEAVE = 0x80,			// exit packet: the sender leaves
	NCMD_RESENDREQ = 0x40,		// a resend-request byte follows
	NCMD_GAMESETUP = 0x20,		// a start-up arbitration packet
	NCMD_PLAYERLIST = 0x10,		// commands of several players follow
	NCMD_LEAVERS = 0x08,		// a list of departed players follows
	NCMD_COMPRESSED = 0x04,		// on the wire only
	NCMD_TICCOUNT = 0x03,		// tic groups carried; 3 means 3 plus the count byte
};

// A growable byte buffer; the allocation is a multiple of 256 and never shrinks.
class FDynamicBuffer
{
public:
	FDynamicBuffer() = default;
	~FDynamicBuffer();
	FDynamicBuffer(const FDynamicBuffer &) = delete;
	FDynamicBuffer &operator=(const FDynamicBuffer &) = delete;

	// Stores a copy of len bytes; with no data only marks the buffer empty.
	void SetData(const uint8_t *data, int len);
	// The data, or null when empty; *len receives the used length.
	uint8_t *GetData(int *len = nullptr);
	int GetAllocated() const { return m_BufferLen; }

private:
	uint8_t *m_Data = nullptr;
	int m_Len = 0;
	int m_BufferLen = 0;
};

// The local player's outgoing net commands, one buffer per tic group. Only the buffer of the
// group being made is open; writes before the first group is opened are dropped.
class TicSpecial
{
public:
	TicSpecial();
	~TicSpecial();
	TicSpecial(const TicSpecial &) = delete;
	TicSpecial &operator=(const TicSpecial &) = delete;

	// Closes the open buffer and opens the one of group maketic / ticdup.
	void NewMakeTic();
	// Makes room for n more bytes in the open buffer; false when no buffer is open.
	bool CheckSpace(size_t n);
	void GetMoreSpace(size_t needed);

	TicSpecial &operator<<(uint8_t it);
	TicSpecial &operator<<(int16_t it);
	TicSpecial &operator<<(int32_t it);
	TicSpecial &operator<<(float it);
	TicSpecial &operator<<(const char *it);

	// The bytes written while group g was open (valid for BACKUPTICS groups after it closed).
	const uint8_t *GroupData(int group) const { return buffers[group % BACKUPTICS]; }
	size_t GroupLength(int group) const { return lengths[group % BACKUPTICS]; }
	size_t Capacity() const { return capacity; }
	// Forgets every group: nothing is open until the next NewMakeTic.
	void Reset();

private:
	// Writes one value of size bytes in the stream encoding.
	template<class T>
	TicSpecial &Append(T it, void (*write)(T, FByteWriter &), size_t size);

	uint8_t *buffers[BACKUPTICS];
	size_t lengths[BACKUPTICS];
	uint8_t *writepos = nullptr;
	size_t writelen = 0;
	size_t capacity = 256;
	int opengroup = -1;
};

extern TicSpecial specials;

// ---------------------------------------------------------------------------------------------
// Tic stores

extern int maketic;
extern int ticdup;						// 0 until the network start has run
extern ticcmd_t localcmds[LOCALCMDTICS];
extern ticcmd_t netcmds[MAXPLAYERS][BACKUPTICS];
extern FDynamicBuffer NetSpecs[MAXPLAYERS][BACKUPTICS];

// Per node.
extern int nodeforplayer[MAXPLAYERS];
extern int playerfornode[MAXNETNODES];
extern bool nodeingame[MAXNETNODES];
extern bool nodejustleft[MAXNETNODES];
extern int nettics[MAXNETNODES];			// next tic group expected from the node
extern bool remoteresend[MAXNETNODES];
extern int resendto[MAXNETNODES];
extern int resendcount[MAXNETNODES];
extern int netdelay[MAXNETNODES][BACKUPTICS];
// A node's network delay in milliseconds: the mean of its recent tics; 0 for no such node.
int NetDelayMs(int node);
extern uint32_t lastrecvtime[MAXPLAYERS];
extern uint32_t currrecvtime[MAXPLAYERS];
extern int lastglobalrecvtime;
extern int mastertics;
extern int NetMode;						// 0 peer to peer, 1 packet server
extern int Net_Arbitrator;
extern bool multiplayer;
extern FILE *debugfile;

enum { NET_PeerToPeer, NET_PacketServer };

// ---------------------------------------------------------------------------------------------
// Net commands

// Closes the open net-command buffer and opens the one of the current tic group.
void Net_NewMakeTic();
void Net_WriteByte(uint8_t it);
void Net_WriteWord(int16_t it);
void Net_WriteLong(int32_t it);
void Net_WriteFloat(float it);
// Writes the text and its terminating NUL.
void Net_WriteString(const char *it);
void Net_WriteBytes(const uint8_t *block, int len);

// Stores one player's tic data read from a packet for tic group tic. False, with nothing
// stored, when the data is malformed (an unassigned code, or data that ends early).
bool ReadTicCmd(FByteReader &stream, int player, int tic);
// Runs the net commands stored for the player in the ring slot, on tics that start a group.
void RunNetSpecs(int player, int slot);
// A player number from a packet or a command that names a player in the game.
inline bool ValidPlayer(int player)
{
	return player >= 0 && player < MAXPLAYERS && playeringame[player];
}
// Runs one net command for the player, consuming exactly its arguments as Net_SkipCommand
// measures them. An unknown code, or arguments that end early, drop the command with a message.
void Net_DoCommand(int code, FByteReader &stream, int player);

// ---------------------------------------------------------------------------------------------
// Packets

void HSendPacket(int node, int len);
bool HGetPacket();
// The length the packet in tolmcom.data must have, from its header.
int NetbufferSize();
// Widens the low byte of a tic group number around the group being made; never negative.
int ExpandTics(int low);
void GetPackets();
void PlayerIsGone(int node, int player);
void Net_ClearBuffers();

// ---------------------------------------------------------------------------------------------
// Making tics and running them

// Makes the due local commands, sends every node its packet and takes in what arrived.
void NetUpdate();
// Runs the game tics that every node has delivered; called once per frame by the main loop.
void TryRunTics();
// Marks the nodes that hold the game back as waiting and asks them to resend; names a node that
// has been silent for a few seconds and drops one silent for net_timeout seconds as if it had left.
void Net_CheckLastReceived(int counts);

// Sets up the node tables and the tic duplication for the game the transport connected: one node
// in single play. Called once at start-up.
void D_CheckNetGame();
// Tells the other nodes that this one leaves.
void D_QuitNetGame();
// The arbitration of a network game's start (nothing with one node): every node learns every
// player's settings, and the guests the arbitrator's tic duplication, mode, start map, seed and
// server settings. A packet from the wrong node, about the wrong player or with values out of
// range is ignored.
void D_ArbitrateNetStart();
// What the arbitration knows of each node.
struct FArbitration
{
	uint32_t knownplayers[MAXNETNODES];	// the players the node knows; entry 0: this node
	uint8_t gameinfoflags[MAXNETNODES];	// 0x80: the node has the game information
	uint32_t heard[MAXNETNODES];		// I_MSTime of the node's last setup packet; 0: none yet
	uint32_t leftout;					// the arbitrator's silent guests it starts without (bit per node)
};
// One step of it, for the start-up screen's network loop; true when the game can start.
bool DoArbitrate(void *arbitration);
// Sends the setup packet in tolmcom.data to the nodes that still need it.
void SendSetup(uint32_t playersdetected[MAXNETNODES], uint8_t gotsetup[MAXNETNODES], int len);

#endif
