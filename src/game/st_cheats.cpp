// Cheat key sequences: short letter sequences typed during play switch cheats on without the
// console. Every entry of the current game's list sees each key; a completed sequence runs its
// handler, which sends a cheat as a net command or runs a console command as if typed. The third
// and later matching keys of a sequence are taken from the key bindings, so a sequence typed by
// mistake does not also fire or move much.

#include <stdio.h>
#include <string.h>

#include "am_map.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_event.h"
#include "d_net.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "m_cheat.h"
#include "st_cheats.h"
#include "d_protocol.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "qstring.h"
#include "stringtable.h"

// While this is on, ST_Responder tries the lists of all the games in turn, whatever game is being
// played, and the one in SpecialCheats as well. Being archived, the choice is kept with the
// player's settings.
CVAR(Bool, allcheats, false, CVF_ARCHIVE);
EXTERN_CVAR(Int, am_cheat);

// The sequences: lower-case letters, a 0 for each typed argument character, 0xFF at the end.
// Entries that share a sequence share its bytes.
static uint8_t CheatTolmMus[] = { 't', 's', 'o', 'n', 'g', 0, 0, 0xFF };
static uint8_t CheatTolmPos[] = { 't', 'm', 'y', 's', 'p', 'o', 't', 0xFF };
static uint8_t CheatTolmMap[] = { 't', 'm', 'a', 'p', 0xFF };
// UmbraneCheats uses these bytes and those of CheatTolmGear for other cheats. That works because
// the bytes are only read: how far the typing has got is kept in each entry, not here.
static uint8_t CheatTolmGod[] = { 't', 'g', 'o', 'd', 'm', 0xFF };
static uint8_t CheatTolmGear[] = { 't', 'g', 'e', 'a', 'r', 0xFF };
static uint8_t CheatTolmArm[] = { 't', 'a', 'r', 'm', 0xFF };
static uint8_t CheatTolmGhost[] = { 't', 'g', 'h', 'o', 's', 't', 'w', 'a', 'l', 'k', 0xFF };
static uint8_t CheatTolmWalls[] = { 't', 'w', 'a', 'l', 'l', 's', 0xFF };
static uint8_t CheatTolmSaw[] = { 't', 'c', 'h', 'a', 'i', 'n', 's', 'a', 'w', 'z', 0xFF };
// The two zeros take whatever keys come next, so after the six letters the keys 1 and 2 complete
// the sequence with "12" as its argument.
static uint8_t CheatTolmLevel[] = { 't', 'l', 'e', 'v', 'e', 'l', 0, 0, 0xFF };
static uint8_t CheatUmbNoise[] = { 'u', 'n', 'o', 'i', 's', 0xFF };
static uint8_t CheatUmbTicker[] = { 'u', 't', 'i', 'c', 'k', 's', 0xFF };
static uint8_t CheatUmbMap[] = { 'u', 'm', 'a', 'p', 'i', 't', 0xFF };
static uint8_t CheatUmbGod[] = { 'u', 'i', 'n', 'v', 'u', 'l', 'n', 0xFF };
static uint8_t CheatUmbWall[] = { 'u', 'w', 'a', 'l', 'l', 0xFF };
static uint8_t CheatUmbGear[] = { 'u', 'g', 'e', 'a', 'r', 0xFF };
static uint8_t CheatUmbTome[] = { 'u', 'b', 'o', 'o', 'k', 's', 0xFF };
static uint8_t CheatUmbHeal[] = { 'u', 'h', 'e', 'a', 'l', 0xFF };
static uint8_t CheatUmbKey[] = { 'u', 'k', 'e', 'y', 0xFF };
static uint8_t CheatUmbMorph[] = { 'u', 'b', 'e', 'c', 'o', 'm', 'e', 'a', 'c', 'h', 'i', 'c', 'k', 'e', 0xFF };
static uint8_t CheatUmbKill[] = { 'u', 'k', 'i', 'l', 'l', 'a', 'l', 'l', 0xFF };
static uint8_t CheatUmbLevel[] = { 'u', 'l', 'e', 'v', 'e', 'l', 0, 0, 0xFF };
static uint8_t CheatSorGod[] = { 's', 'h', 'o', 'l', 'y', 0xFF };
static uint8_t CheatSorGhost[] = { 's', 'g', 'h', 'o', 's', 't', 0xFF };
// Only three letters long, so the key that completes it is also the first one that could be eaten.
// A finished sequence is back at its start when CheatCheckList measures progress, so it is the
// handler's return value that eats this key.
static uint8_t CheatSorGear[] = { 's', 'g', 'r', 0xFF };
static uint8_t CheatSorHeal[] = { 's', 'h', 'e', 'a', 'l', 'm', 'e', 0xFF };
static uint8_t CheatSorKeys[] = { 's', 'k', 'e', 'y', 'r', 'i', 'n', 'g', 's', 0xFF };
static uint8_t CheatSorThings[] = { 's', 't', 'h', 'i', 'n', 'g', 's', 0xFF };
static uint8_t CheatSorPuzzle[] = { 's', 'p', 'u', 'z', 'z', 'l', 'e', 's', 0xFF };
static uint8_t CheatSorHub[] = { 's', 'h', 'u', 'b', 's', 0, 0, 0xFF };
static uint8_t CheatSorMorph[] = { 's', 't', 'u', 'r', 'n', 'i', 'n', 't', 'o', 'p', 'g', 0xFF };
static uint8_t CheatSorKill[] = { 's', 'k', 'i', 'l', 'l', 'e', 'm', 0xFF };
static uint8_t CheatSorDrop[] = { 's', 'd', 'r', 'o', 'p', 0xFF };
static uint8_t CheatSorPos[] = { 's', 'w', 'h', 'e', 'r', 0xFF };
static uint8_t CheatSorMap[] = { 's', 'm', 'a', 'p', 'i', 't', 0xFF };
static uint8_t CheatKesMus[] = { 'k', 'm', 'u', 's', 0, 0, 0xFF };
static uint8_t CheatKesPos[] = { 'k', 'p', 's', 0xFF };
static uint8_t CheatKesMap[] = { 'k', 'm', 'a', 'p', 0xFF };
static uint8_t CheatKesTic[] = { 'k', 't', 'i', 'c', 0xFF };
static uint8_t CheatKesGod[] = { 'k', 'i', 'm', 'm', 'o', 'r', 't', 'a', 'l', 's', 0xFF };
static uint8_t CheatKesBoots[] = { 'k', 'h', 'e', 'a', 'v', 'y', 'b', 0xFF };
static uint8_t CheatKesKeys[] = { 'k', 'k', 'e', 'y', 's', 0xFF };
static uint8_t CheatKesGear[] = { 'k', 'w', 'e', 'a', 'p', 'o', 'n', 's', 0xFF };
static uint8_t CheatKesWall[] = { 'k', 'w', 'a', 'l', 'l', 0xFF };
static uint8_t CheatKesKill[] = { 'k', 's', 'l', 'a', 'u', 'g', 'h', 't', 'r', 0xFF };
static uint8_t CheatKesLevel[] = { 'k', 'l', 'v', 'l', 0, 0, 0xFF };
static uint8_t CheatKesTrain[] = { 'k', 't', 'r', 'a', 'i', 'n', 'h', 'a', 'r', 'd', 0xFF };
// One argument slot only: ArgChars[0] gets the typed key, and the handler must not use
// ArgChars[1].
static uint8_t CheatKesSpot[] = { 'k', 's', 'p', 'o', 't', 0, 0xFF };
static uint8_t CheatKesSigil[] = { 'k', 's', 'i', 'g', 0xFF };
static uint8_t CheatPlimPos[] = { 'p', 'w', 'h', 'e', 'r', 'e', 'i', 's', 0xFF };
static uint8_t CheatPlimMap[] = { 'p', 'm', 'a', 'p', 's', 'h', 'o', 'w', 0xFF };
static uint8_t CheatPlimGod[] = { 'p', 'g', 'o', 'd', 'h', 'e', 'a', 'l', 's', 0xFF };
static uint8_t CheatPlimAll[] = { 'p', 'e', 'v', 'e', 'r', 'y', 't', 'h', 'i', 'n', 'g', 0xFF };
static uint8_t CheatPlimGear[] = { 'p', 'w', 'e', 'a', 'p', 'o', 'n', 's', 'a', 'l', 'l', 0xFF };
static uint8_t CheatPlimWalls[] = { 'p', 't', 'h', 'r', 'o', 'u', 'g', 'h', 'w', 'a', 'l', 'l', 's', 0xFF };
static uint8_t CheatPlimInvul[] = { 'p', 'i', 'n', 'v', 'u', 'l', 'n', 'e', 'r', 'a', 'b', 'l', 0xFF };
static uint8_t CheatPlimStr[] = { 'p', 's', 't', 'r', 'e', 'n', 'g', 't', 'h', 0xFF };
static uint8_t CheatPlimInvis[] = { 'p', 'i', 'n', 'v', 'i', 's', 'i', 'b', 'l', 0xFF };
static uint8_t CheatPlimSuit[] = { 'p', 's', 'u', 'i', 't', 0xFF };
static uint8_t CheatPlimReveal[] = { 'p', 'r', 'e', 'v', 'e', 'a', 'l', 'm', 'a', 'p', 's', 0xFF };
static uint8_t CheatPlimLight[] = { 'p', 'l', 'i', 'g', 'h', 't', 'g', 'o', 'g', 'g', 'l', 'e', 0xFF };
static uint8_t CheatPlimSaw[] = { 'p', 'c', 'h', 'a', 'i', 'n', 's', 'a', 'w', 'e', 'd', 0xFF };
static uint8_t CheatPlimLevel[] = { 'p', 'g', 'o', 't', 'o', 'l', 'e', 'v', 'l', 0, 0, 0xFF };
static uint8_t CheatSpecialKill[] = { 'x', 'k', 'i', 'l', 'l', 0xFF };
// The tables below pick these rows by index, so changing their order changes which cheat a letter
// gives. The last row is the bare prefix: it completes on the second p and shows the menu, while
// the six longer rows stay one letter short and take the next key as the choice. Its unused last
// byte is zero but is not taken for an argument slot, because matching stops at the 0xFF before
// it.
uint8_t CheatPowerup[7][10] = {
	{ 't', 'p', 'o', 'w', 'e', 'r', 'u', 'p', 'v', 0xFF },
	{ 't', 'p', 'o', 'w', 'e', 'r', 'u', 'p', 's', 0xFF },
	{ 't', 'p', 'o', 'w', 'e', 'r', 'u', 'p', 'i', 0xFF },
	{ 't', 'p', 'o', 'w', 'e', 'r', 'u', 'p', 'r', 0xFF },
	{ 't', 'p', 'o', 'w', 'e', 'r', 'u', 'p', 'a', 0xFF },
	{ 't', 'p', 'o', 'w', 'e', 'r', 'u', 'p', 'l', 0xFF },
	{ 't', 'p', 'o', 'w', 'e', 'r', 'u', 'p', 0xFF },
};
// Six letters and the end mark fill each row exactly, so a longer sequence needs a wider array.
// There is no bare-prefix row here, so typing the prefix alone shows nothing.
uint8_t CheatPowerup1[11][7] = {
	{ 'u', 'i', 't', 'e', 'm', 'a', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'b', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'c', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'd', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'e', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'f', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'g', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'h', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'i', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'j', 0xFF },
	{ 'u', 'i', 't', 'e', 'm', 'z', 0xFF },
};
// Row 7 is the bare prefix that brings up the menu. The shorter rows are filled up with zeros
// after their 0xFF, which matching does not reach.
uint8_t CheatPowerup2[8][10] = {
	{ 'k', 'p', 'o', 'w', 'e', 'r', 'b', 0xFF },
	{ 'k', 'p', 'o', 'w', 'e', 'r', 'i', 0xFF },
	{ 'k', 'p', 'o', 'w', 'e', 'r', 'm', 0xFF },
	{ 'k', 'p', 'o', 'w', 'e', 'r', 'h', 0xFF },
	{ 'k', 'p', 'o', 'w', 'e', 'r', 'p', 0xFF },
	{ 'k', 'p', 'o', 'w', 'e', 'r', 's', 0xFF },
	{ 'k', 'p', 'o', 'w', 'e', 'r', 't', 0xFF },
	{ 'k', 'p', 'o', 'w', 'e', 'r', 0xFF },
};


// The cheat kind sits in ArgChars[0] from the table's initializer, and typing leaves it alone only
// because no sequence used with this handler has an argument slot. The cheat is not carried out
// here: the command byte and the kind are queued in that order, and the kind has to fit in one
// byte.
static bool Cht_Generic(cheatseq_t *cheat)
{
	Net_WriteByte(DEM_CHEAT);
	Net_WriteByte(cheat->ArgChars[0]);
	return true;
}

// Runs a console command with the typed characters filled in.
static bool RunWithArgs(const char *command, cheatseq_t *cheat)
{
	// The two characters follow each other without a space, so the keys 0 and 7 after the music
	// sequence give the command one argument, "07". CheatAddKey has already set ArgCount back to 0
	// by now but leaves ArgChars as typed, which is why they can still be read. A command too long
	// for the buffer is cut short, not written past its end.
	char text[64];
	snprintf(text, sizeof(text), "%s %c%c", command, cheat->ArgChars[0], cheat->ArgChars[1]);
	C_DoCommand(text);
	return true;
}

static bool Cht_Music(cheatseq_t *cheat)
{
	return RunWithArgs("idmus", cheat);
}

static bool Cht_ChangeLevel(cheatseq_t *cheat)
{
	return RunWithArgs("qaclev", cheat);
}

static bool Cht_WarpTransLevel(cheatseq_t *cheat)
{
	return RunWithArgs("sovisit", cheat);
}

static bool Cht_ChangeStartSpot(cheatseq_t *cheat)
{
	// The map named is the one being played, so only the start spot changes: on a map called
	// MAP05, the key 3 runs "changemap MAP05 3".
	char text[64];
	snprintf(text, sizeof(text), "changemap %s %c", level.MapName.GetChars(), cheat->ArgChars[0]);
	C_DoCommand(text);
	return true;
}

static bool Cht_MyPos(cheatseq_t *)
{
	C_DoCommand("toggle idmypos");
	return true;
}

static bool Cht_AutoMap(cheatseq_t *)
{
	// With the automap closed nothing changes, and false leaves the last key free to do its usual
	// work unless another entry eats it.
	if (!automapactive)
	{
		return false;
	}
	// Steps through 0, 1 and 2 and back to 0, so typing the sequence three times restores the
	// first state.
	am_cheat = (am_cheat + 1) % 3;
	return true;
}

// Toggles a boolean setting and says which way it went; nothing when the setting does not exist.
static void ToggleSetting(const char *name, const char *on, const char *off)
{
	FBaseCVar *var = FindCVar(name, nullptr);
	// The type is checked before the cast below, which is valid only for a boolean setting. The
	// callers return true even when nothing was toggled, so the key is eaten either way.
	if (var == nullptr || var->GetRealType() != CVT_Bool)
	{
		return;
	}
	FBoolCVar *flag = static_cast<FBoolCVar *>(var);
	*flag = !*flag;
	// The setting has been flipped by now, so the text chosen describes the new state.
	Printf("%s\n", GStrings(*flag ? on : off));
}

static bool Cht_Sound(cheatseq_t *)
{
	ToggleSetting("noise", "TXT_CHEATSOUNDON", "TXT_CHEATSOUNDOFF");
	return true;
}

static bool Cht_Ticker(cheatseq_t *)
{
	ToggleSetting("ticker", "TXT_CHEATTICKERON", "TXT_CHEATTICKEROFF");
	return true;
}

// Returns false because showing the list is not a cheat carried out. The last key is normally
// eaten all the same, by the longer sequences that share this prefix and are by then well past
// their second letter.
static bool Cht_BeholdMenu(cheatseq_t *)
{
	Printf("%s\n", GStrings("STSTR_BEHOLD"));
	return false;
}

static bool Cht_PumpupMenu(cheatseq_t *)
{
	Printf("Bzrk, Inviso, Mask, Health, Pack, Stats\n");
	return false;
}

// An entry: its sequence, whether the cheat gate applies, and the cheat kind or handler.
#define GATED(seq, kind) { seq, nullptr, 0, 0, { kind, 0 }, Cht_Generic }
// Both macros start an entry with a null NextByte, which CheatAddKey takes as not yet begun. GATED
// stores the kind where RUN leaves room for typed characters, so a sequence with zeros in it must
// use RUN, or the typed key would replace the kind.
#define RUN(seq, gate, handler) { seq, nullptr, gate, 0, { 0, 0 }, handler }
// The value goes straight into the entry's NoGate field, so nonzero means the cheat check is
// skipped.
enum { Gate = 0, NoGate = 1 };

static cheatseq_t TolmCheats[] = {
	RUN(CheatTolmMus, NoGate, Cht_Music),
	RUN(CheatPowerup[6], NoGate, Cht_BeholdMenu),
	RUN(CheatTolmPos, NoGate, Cht_MyPos),
	RUN(CheatTolmMap, Gate, Cht_AutoMap),
	GATED(CheatTolmGod, CHEAT_GOD_HEAL),
	GATED(CheatTolmGear, CHEAT_ALLGEAR),
	GATED(CheatTolmArm, CHEAT_ALLGEAR_NOKEYS),
	GATED(CheatTolmGhost, CHEAT_NOCLIP),
	GATED(CheatTolmWalls, CHEAT_NOCLIP),
	GATED(CheatPowerup[0], CHEAT_POWER_0),
	GATED(CheatPowerup[1], CHEAT_POWER_1),
	GATED(CheatPowerup[2], CHEAT_POWER_2),
	GATED(CheatPowerup[3], CHEAT_POWER_3),
	GATED(CheatPowerup[4], CHEAT_POWER_4),
	GATED(CheatPowerup[5], CHEAT_POWER_5),
	GATED(CheatTolmSaw, CHEAT_CHAINSAW),
	RUN(CheatTolmLevel, NoGate, Cht_ChangeLevel),
};

// The two entries that reuse first-game sequences must stay last: with allcheats on, ST_Responder
// drops them by passing a count two short.
static cheatseq_t UmbraneCheats[] = {
	RUN(CheatUmbNoise, NoGate, Cht_Sound),
	RUN(CheatUmbTicker, NoGate, Cht_Ticker),
	RUN(CheatUmbMap, Gate, Cht_AutoMap),
	GATED(CheatUmbGod, CHEAT_GOD),
	GATED(CheatUmbWall, CHEAT_NOCLIP),
	GATED(CheatUmbGear, CHEAT_ALLGEAR_NOKEYS),
	GATED(CheatUmbTome, CHEAT_TOME),
	GATED(CheatUmbHeal, CHEAT_HEALTH),
	GATED(CheatUmbKey, CHEAT_KEYS),
	GATED(CheatUmbMorph, CHEAT_MORPH),
	GATED(CheatUmbKill, CHEAT_MASSACRE),
	RUN(CheatUmbLevel, NoGate, Cht_ChangeLevel),
	GATED(CheatPowerup1[0], CHEAT_ARTIFACT_0),
	GATED(CheatPowerup1[1], CHEAT_ARTIFACT_1),
	GATED(CheatPowerup1[2], CHEAT_ARTIFACT_2),
	GATED(CheatPowerup1[3], CHEAT_ARTIFACT_3),
	GATED(CheatPowerup1[4], CHEAT_ARTIFACT_4),
	GATED(CheatPowerup1[5], CHEAT_ARTIFACT_5),
	GATED(CheatPowerup1[6], CHEAT_ARTIFACT_6),
	GATED(CheatPowerup1[7], CHEAT_ARTIFACT_7),
	GATED(CheatPowerup1[8], CHEAT_ARTIFACT_8),
	GATED(CheatPowerup1[9], CHEAT_ARTIFACT_9),
	GATED(CheatPowerup1[10], CHEAT_ARTIFACTS16),
	// The first game's sequences, punishing in this game.
	GATED(CheatTolmGear, CHEAT_TAKEWEAPONS),
	GATED(CheatTolmGod, CHEAT_SUICIDE),
};

static cheatseq_t SorvuCheats[] = {
	GATED(CheatSorGod, CHEAT_GOD),
	GATED(CheatSorGhost, CHEAT_NOCLIP),
	GATED(CheatSorGear, CHEAT_ALLGEAR_NOKEYS),
	GATED(CheatSorHeal, CHEAT_HEALTH),
	GATED(CheatSorKeys, CHEAT_KEYS),
	GATED(CheatSorThings, CHEAT_ALLARTIFACTS),
	GATED(CheatSorPuzzle, CHEAT_PUZZLE),
	RUN(CheatSorHub, Gate, Cht_WarpTransLevel),
	GATED(CheatSorMorph, CHEAT_MORPH),
	GATED(CheatSorKill, CHEAT_MASSACRE),
	GATED(CheatSorDrop, CHEAT_TAKEWEAPONS),
	RUN(CheatSorPos, NoGate, Cht_MyPos),
	RUN(CheatSorMap, Gate, Cht_AutoMap),
};

static cheatseq_t KestelCheats[] = {
	RUN(CheatKesMus, NoGate, Cht_Music),
	RUN(CheatKesPos, NoGate, Cht_MyPos),
	RUN(CheatKesMap, Gate, Cht_AutoMap),
	RUN(CheatKesTic, NoGate, Cht_Ticker),
	GATED(CheatKesGod, CHEAT_GOD_HEAL),
	GATED(CheatKesBoots, CHEAT_LEADBOOTS),
	GATED(CheatKesKeys, CHEAT_KEYS),
	GATED(CheatKesGear, CHEAT_ALLGEAR_NOKEYS),
	GATED(CheatKesWall, CHEAT_NOCLIP),
	GATED(CheatKesKill, CHEAT_MASSACRE),
	RUN(CheatPowerup2[7], NoGate, Cht_PumpupMenu),
	GATED(CheatPowerup2[0], CHEAT_POWER_1),
	GATED(CheatPowerup2[1], CHEAT_POWER_6),
	GATED(CheatPowerup2[2], CHEAT_POWER_7),
	GATED(CheatPowerup2[3], CHEAT_MEDICAL),
	GATED(CheatPowerup2[4], CHEAT_AMMOSATCHEL),
	GATED(CheatPowerup2[5], CHEAT_UPGRADES),
	GATED(CheatPowerup2[6], CHEAT_POWER_8),
	RUN(CheatKesLevel, NoGate, Cht_ChangeLevel),
	GATED(CheatKesTrain, CHEAT_HEALTHTRAINING),
	RUN(CheatKesSpot, Gate, Cht_ChangeStartSpot),
	GATED(CheatKesSigil, CHEAT_SIGIL),
};

// The music entry must stay last, since ST_Responder leaves it out by count when allcheats is on
// and TolmCheats already handles that sequence.
static cheatseq_t PlimCheats[] = {
	RUN(CheatPlimPos, NoGate, Cht_MyPos),
	RUN(CheatPlimMap, Gate, Cht_AutoMap),
	GATED(CheatPlimGod, CHEAT_GOD_HEAL),
	GATED(CheatPlimAll, CHEAT_ALLGEAR),
	GATED(CheatPlimGear, CHEAT_ALLGEAR_NOKEYS),
	GATED(CheatPlimWalls, CHEAT_NOCLIP),
	GATED(CheatPlimInvul, CHEAT_POWER_0),
	GATED(CheatPlimStr, CHEAT_POWER_1),
	GATED(CheatPlimInvis, CHEAT_POWER_2),
	GATED(CheatPlimSuit, CHEAT_POWER_3),
	GATED(CheatPlimReveal, CHEAT_POWER_4),
	GATED(CheatPlimLight, CHEAT_POWER_5),
	GATED(CheatPlimSaw, CHEAT_CHAINSAW),
	RUN(CheatPlimLevel, NoGate, Cht_ChangeLevel),
	// The first game's music sequence.
	RUN(CheatTolmMus, NoGate, Cht_Music),
};

// Reached only through the allcheats branch of ST_Responder; the choice by game type does not
// consult it.
static cheatseq_t SpecialCheats[] = {
	GATED(CheatSpecialKill, CHEAT_MASSACRE),
};

#undef GATED
#undef RUN

// Moves one entry on by one key and returns true when that key completes the sequence. Progress
// lives in the entry, so each entry follows the typing on its own. It sets eat only for an
// argument key and never clears it, since the caller shares one flag among all entries.
bool CheatAddKey(cheatseq_t *cheat, uint8_t key, bool *eat)
{
	// Null means a fresh or reset entry.
	if (cheat->NextByte == nullptr)
	{
		cheat->NextByte = cheat->SeqBytes;
		cheat->ArgCount = 0;
	}
	// This test comes before the comparison with the key, since a zero in the sequence stands for
	// any key and not for a key of value 0.
	if (*cheat->NextByte == 0)
	{
		// An argument slot takes any key.
		cheat->ArgChars[cheat->ArgCount < 2 ? cheat->ArgCount : 1] = key;
		cheat->ArgCount++;
		cheat->NextByte++;
		*eat = true;
	}
	else if (key == *cheat->NextByte)
	{
		cheat->NextByte++;
	}
	else
	{
		// The key that broke the sequence is not tried again as its first letter: after t, t, m,
		// a, p the entry for "tmap" is not complete, because the second t only sent it back to the
		// start.
		cheat->NextByte = cheat->SeqBytes;
		cheat->ArgCount = 0;
	}
	// Rewinding here lets the same sequence be typed again at once, and keeps NextByte from ever
	// resting on the end mark between keys. ArgChars is kept for the handler that runs next.
	if (*cheat->NextByte == 0xFF)
	{
		cheat->NextByte = cheat->SeqBytes;
		cheat->ArgCount = 0;
		return true;
	}
	return false;
}

// Offers a key press to every entry, without stopping at a match, so that sequences with a common
// beginning keep in step. Returns whether the key should be kept from the bindings. Other events,
// such as key releases, leave progress as it is.
bool CheatCheckList(event_t *ev, cheatseq_t *cheats, int numcheats)
{
	if (ev->type != EV_KeyDown)
	{
		return false;
	}
	bool eat = false;
	uint8_t key = uint8_t(ev->data2);
	for (int i = 0; i < numcheats; ++i)
	{
		cheatseq_t *cheat = &cheats[i];
		if (CheatAddKey(cheat, key, &eat))
		{
			// An ungated entry does not ask CheckCheatmode at all. When the check refuses a gated
			// one, the handler is skipped and the sequence has to be typed again from its first
			// letter.
			if (cheat->NoGate || !CheckCheatmode(true))
			{
				// Added to the flag rather than assigned, so a handler that returns false cannot
				// undo what another entry has claimed.
				eat |= cheat->OnComplete(cheat);
			}
		}
		else if (cheat->NextByte - cheat->SeqBytes > 2)
		{
			// NextByte has already moved past the matched key, so for "tmap" the offsets after t,
			// m and a are 1, 2 and 3: the first two keys pass through and the a is eaten.
			eat = true;
		}
	}
	return eat;
}

// Works only on a real array; on a pointer it would give a wrong count.
#define COUNT(list) int(sizeof(list) / sizeof(list[0]))

// With allcheats on, the lists are tried in order and the first to eat the key ends the search, so
// later lists do not see that key and their progress stays where it was. Otherwise only the
// current game's list is asked, and an unlisted game type leaves every key alone.
bool ST_Responder(event_t *ev)
{
	if (allcheats)
	{
		// The punishing reuses of the first game's sequences are left out, so that those keep
		// their first-game meaning and act once.
		return CheatCheckList(ev, TolmCheats, COUNT(TolmCheats)) ||
			CheatCheckList(ev, UmbraneCheats, COUNT(UmbraneCheats) - 2) ||
			CheatCheckList(ev, SorvuCheats, COUNT(SorvuCheats)) ||
			CheatCheckList(ev, KestelCheats, COUNT(KestelCheats)) ||
			CheatCheckList(ev, PlimCheats, COUNT(PlimCheats) - 1) ||
			CheatCheckList(ev, SpecialCheats, COUNT(SpecialCheats));
	}
	switch (gameinfo.gametype)
	{
	case GAME_Tolm:
		return CheatCheckList(ev, TolmCheats, COUNT(TolmCheats));
	case GAME_Umbrane:
		return CheatCheckList(ev, UmbraneCheats, COUNT(UmbraneCheats));
	case GAME_Sorvu:
		return CheatCheckList(ev, SorvuCheats, COUNT(SorvuCheats));
	case GAME_Kestel:
		return CheatCheckList(ev, KestelCheats, COUNT(KestelCheats));
	case GAME_Plim:
		return CheatCheckList(ev, PlimCheats, COUNT(PlimCheats));
	default:
		return false;
	}
}

// Forgets every half-typed sequence in all the lists, whichever game is running. ArgChars is left
// alone on purpose, because the gated entries keep their cheat kind there.
void ST_ResetCheats()
{
	cheatseq_t *lists[] = { TolmCheats, UmbraneCheats, SorvuCheats, KestelCheats, PlimCheats, SpecialCheats };
	// In the list array above, the tables are plain pointers that no longer know their length, so
	// the counts are taken here. Both arrays must keep the same order, and the loop's 6 must match
	// their length.
	int counts[] = { COUNT(TolmCheats), COUNT(UmbraneCheats), COUNT(SorvuCheats), COUNT(KestelCheats),
		COUNT(PlimCheats), COUNT(SpecialCheats) };
	for (int l = 0; l < 6; ++l)
	{
		for (int i = 0; i < counts[l]; ++i)
		{
			lists[l][i].NextByte = nullptr;
			lists[l][i].ArgCount = 0;
		}
	}
}
