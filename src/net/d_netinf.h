// Player and server settings shared over the network. A change of a user-information or
// server-information console variable goes through here so that every node applies it on the
// same tic.
#ifndef __D_NETINF_H__
#define __D_NETINF_H__

#include "c_cvars.h"

class FByteReader;

// Announces a change of the local player's user-information variable to the other nodes.
void D_UserInfoChanged(FBaseCVar *info);
// Sends a new value of a server-information variable as a net command; every node, this one
// included, forces it when the command runs. A name longer than the command can carry (63
// bytes) is refused with a message; a colour travels as an integer and an identifier as text.
void D_SendServerInfoChange(const FBaseCVar *cvar, UCVarValue value, ECVarType type);
// Sets (on) or clears bit bitnum of a server-information integer variable on every node.
void D_SendServerFlagChange(const FBaseCVar *cvar, int bitnum, bool on);
// Runs one server-setting command (singlebit: the flag form) whose arguments the stream holds.
// A setting this node lacks, or a bit change of a non-integer one, is read and dropped.
void D_DoServerInfoChange(FByteReader &stream, bool singlebit);

// A gender word: "female" 1, "other" or "cyborg" 2, anything else 0, in any case.
int D_GenderToInt(const char *gender);
// The player class of a display name (any case): its index, -1 when no class has it; 0 whatever the
// name while fewer than two classes exist.
int D_PlayerClassToInt(const char *classname);

struct FPlayerColorSet;
// A player's colour as hue (degrees), saturation and value (0 to 1), and the colour set of the
// body's class in use (null for none) when colorset is given.
void D_GetPlayerColor(int player, float *h, float *s, float *v, FPlayerColorSet **colorset);

// The frags of a player: the kills of other players less the own deaths that count.
int D_GetFragCount(int player);

#endif
