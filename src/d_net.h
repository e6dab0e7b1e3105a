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

#endif
