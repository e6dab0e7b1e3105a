// The transport under the tic exchange. The net core talks to it only through the block tolmcom
// and two entry points: I_InitNetwork connects the nodes of a game (one node in single play) and
// I_NetCmd carries out the request the block holds. What a packet contains is the net core's
// business; node 0 is always this program, and the net core loops its own packets back without
// the transport.
#ifndef __I_NET_H__
#define __I_NET_H__

#include <netinet/in.h>
#include <stdint.h>

#include "d_net.h"

enum { TOLMCOM_MAGIC = 0x12345678 };

enum { CMD_SEND = 1, CMD_GET = 2 };

// The communication block between the net core and the transport.
struct tolmcom_t
{
	int32_t magic;			// TOLMCOM_MAGIC once the network start filled the block
	int16_t request;		// CMD_SEND or CMD_GET
	int16_t peer;			// destination or source node; -1 after a receive that got nothing
	int16_t datasize;		// valid bytes in data
	int16_t nodecount;		// nodes in the game, this one included
	int16_t dupfactor;		// real tics per transmitted command, 1 to MAXTICDUP
	int16_t localplayer;	// this node's player number
	int16_t playercount;
	uint8_t data[MAX_MSGLEN];
};

extern tolmcom_t tolmcom;

// Fills tolmcom for the game the command line asks for. -dup sets the tic duplication (clamped to
// 1 ... MAXTICDUP).
void I_InitNetwork();
// Sends the packet in tolmcom.data to tolmcom.peer (CMD_SEND) or takes the next packet that
// arrived (CMD_GET; peer -1 when there is none). Any other request is an error.
void I_NetCmd();

// A packet carrier in place of the socket, for tests of the net core with peers inside the
// process. send gets the node and the bytes; get fills the buffer (of MAX_MSGLEN bytes) and
// returns the node and the length, or -1.
struct FNetTransport
{
	void (*Send)(int node, const uint8_t *data, int len);
	int (*Get)(uint8_t *data, int *len);
};
// Installs a carrier, or none (null): then the socket carries the packets.
void I_SetNetTransport(const FNetTransport *transport);

// A datagram carrier in place of the socket, one level further down: the handshake and the
// packet unpacking run on it as on the socket, for fuzz targets and tests that play the other
// programs' datagrams. Receive places the next datagram (at most length bytes) and its sender's
// address and returns its length, or -1 when none waits; Send takes one datagram for an address.
// Refused, when set, is called with the message of a start the other side turned down and must
// not return (throw); without it such a start is a fatal error as on the socket. While a carrier
// is installed no socket is opened.
struct FDatagramCarrier
{
	int (*Receive)(uint8_t *buffer, int length, sockaddr_in *from);
	void (*Send)(const uint8_t *data, int length, const sockaddr_in *to);
	void (*Refused)(const char *message);
};
void I_SetDatagramCarrier(const FDatagramCarrier *carrier);

// The UDP port a host listens on (-port changes it).
extern WORD TOLMPORT;
// The port the game's socket is bound to; 0 without a socket.
int I_NetLocalPort();
// Closes the game's socket; also an exit function.
void CloseNetwork();

#endif
