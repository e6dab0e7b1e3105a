// Net commands: the one way the rest of the program asks for a change that every node must make
// at the same game tic. A command is a code byte (d_protocol.h) and its arguments, appended to
// the local player's net commands of the tic being built.
#ifndef __D_NET_H__
#define __D_NET_H__

#include <stdint.h>

#include "tarray.h"

void Net_WriteByte(uint8_t it);
// Writes the text and its terminating NUL.
void Net_WriteString(const char *it);

// The net-command bytes written for the tic being built, oldest first. The tic loop takes them
// when it closes the tic, and empties the buffer with Net_ClearPendingCommands.
const TArray<uint8_t> &Net_PendingCommands();
void Net_ClearPendingCommands();


// Tic commands made so far by the local node.
extern int maketic;
// The node that decides settings for the whole game.
extern int Net_Arbitrator;

// Runs the game tics that are due, as far as every node has sent commands for them.
void TryRunTics();
// Exchanges tic commands with the other nodes and builds the local ones.
void NetUpdate();
void Net_NewMakeTic();
void Net_ClearBuffers();
// Sets up the network game from the command line, or a single-player game.
void D_CheckNetGame();
void D_QuitNetGame();

#endif
