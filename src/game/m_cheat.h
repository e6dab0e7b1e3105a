// Cheats: the kinds that travel as the byte of the generic cheat net command, and the effects
// the net command executor runs for the sending player on every node.
#ifndef __M_CHEAT_H__
#define __M_CHEAT_H__

#include "qstring.h"

struct player_t;
class PClass;

// The numbers travel in packets and demos: they never change.
enum CheatKind
{
	CHEAT_GOD,
	CHEAT_NOCLIP,
	CHEAT_NOTARGET,
	CHEAT_CHAINSAW,
	CHEAT_ALLGEAR,
	CHEAT_ALLGEAR_NOKEYS,
	CHEAT_POWER_0,
	CHEAT_POWER_1,
	CHEAT_POWER_2,
	CHEAT_POWER_3,
	CHEAT_POWER_4,
	CHEAT_POWER_5,
	CHEAT_POWER_6,
	CHEAT_POWER_7,
	CHEAT_POWER_8,
	CHEAT_MEDICAL,
	CHEAT_AMMOSATCHEL,
	CHEAT_UPGRADES,
	CHEAT_GOD_HEAL,
	CHEAT_MASSACRE,
	CHEAT_CHASECAM,
	CHEAT_FLY,
	CHEAT_MORPH,
	CHEAT_TOME,
	CHEAT_HEALTH,
	CHEAT_KEYS,
	CHEAT_TAKEWEAPONS,
	CHEAT_SUICIDE,
	CHEAT_ALLARTIFACTS,
	CHEAT_PUZZLE,
	CHEAT_MDK,
	CHEAT_FRIGHTENING,
	CHEAT_LEADBOOTS,
	CHEAT_HEALTHTRAINING,
	CHEAT_SIGIL,
	CHEAT_RESURRECT,
	CHEAT_UNFREEZE,
	CHEAT_FREEZE,
	CHEAT_ARTIFACT_0,
	CHEAT_ARTIFACT_1,
	CHEAT_ARTIFACT_2,
	CHEAT_ARTIFACT_3,
	CHEAT_ARTIFACT_4,
	CHEAT_ARTIFACT_5,
	CHEAT_ARTIFACT_6,
	CHEAT_ARTIFACT_7,
	CHEAT_ARTIFACT_8,
	CHEAT_ARTIFACT_9,
	CHEAT_ARTIFACTS16,
	CHEAT_BUDDHA,
	CHEAT_NOCLIP2,
	CHEAT_BUDDHA2,
	CHEAT_GOD2,
	NUM_CHEATS
};

// Carries out one cheat kind for the player and announces it; a kind beyond the list does nothing.
void cht_DoCheat(player_t *player, int cheat);
// Morphs the player into the class, or back; the text to print, empty when nothing happened.
FString cht_Morph(player_t *player, const PClass *morphclass, bool quickundo);
// The player's body kills itself at the next thinker pass.
void cht_Suicide(player_t *player);

// True when cheats are refused now, printing why when asked.
bool CheckCheatmode(bool printmsg = true);
// Whether a net command that runs a cheat (code, with the cheat kind for the generic cheat) may
// run for the player on this node; the refusal is printed on the sender's node only.
bool CheatAllowedFor(int player, int code, int kind);

#endif
