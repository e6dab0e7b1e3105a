// Player and server settings shared over the network. A change of a user-information or
// server-information console variable goes through here so that every node applies it on the
// same tic.
#ifndef __D_NETINF_H__
#define __D_NETINF_H__

#include <stddef.h>
#include <stdint.h>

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
// A setting this node lacks, or a bit change of a non-integer one, is read and dropped; a rule
// that is no game rule, one fixed for the running game, or a number rule given no finite number
// is refused with a message.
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
// The same colour as 0xFFRRGGBB, each channel clamped to 0 to 255.
uint32_t D_GetPlayerRGB(int player);

// The frags of a player: the kills of other players less the own deaths that count.
int D_GetFragCount(int player);

struct userinfo_t;
class FArchive;
class FString;
// Resets all eight players' user information and gives the console player's copy the local
// settings.
void D_SetupUserInfo();
// The text form of a value: a backslash becomes "%/", a percent sign "%%".
FString D_EscapeUserInfo(const char *text);
// Decodes at most len bytes of an escaped value, stopping at a NUL.
FString D_UnescapeUserInfo(const char *text, size_t len);
// A player's user information as text, in the full form ("\key\value" pairs) or the compact one
// (two backslashes, then the values in the order of their keys sorted without regard to case).
FString D_UserInfoString(int pnum, bool compact);
// Writes D_UserInfoString with its NUL at *stream and moves it past; player numbers of 8 and more
// write a single NUL. The caller provides the room.
void D_WriteUserInfoStrings(int pnum, uint8_t **stream, bool compact);
// Reads one NUL-terminated text at *stream, applies it to the player's user information and
// moves *stream past the NUL; update announces the changes. With end given, the text is not read
// beyond it and an unterminated text moves *stream to end.
void D_ReadUserInfoStrings(int pnum, const uint8_t **stream, bool update, const uint8_t *end = nullptr);
// A team number for a player who needs one: an empty team while fewer than two are manned, else
// the weakest manned team, ties broken at random.
int D_PickRandomTeam();
// Applies a team change to a player, announcing it when update is set.
void UpdateTeam(int pnum, int team, bool update);
// The savegame form of user information; the reader hands the skin's name back apart.
void WriteUserInfo(FArchive &arc, userinfo_t &info);
void ReadUserInfo(FArchive &arc, userinfo_t &info, FString &skin);

#endif
