// Player and server settings shared over the network. A change of a user-information or
// server-information console variable goes through here so that every node applies it on the
// same tic.
#ifndef __D_NETINF_H__
#define __D_NETINF_H__

#include "c_cvars.h"

// Announces a change of the local player's user-information variable to the other nodes.
void D_UserInfoChanged(FBaseCVar *info);
// Sends a new value of a server-information variable; every node, this one included, forces it
// when the command is executed.
void D_SendServerInfoChange(const FBaseCVar *cvar, UCVarValue value, ECVarType type);
// Sets (on) or clears bit bitnum of a server-information integer variable on every node.
void D_SendServerFlagChange(const FBaseCVar *cvar, int bitnum, bool on);

// The frags of a player: the kills of other players less the own deaths that count.
int D_GetFragCount(int player);

#endif
