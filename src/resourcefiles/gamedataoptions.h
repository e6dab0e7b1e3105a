// What the archive readers and the lump directory need to know of the game being played: which
// game it is and a few of its switches. The game answers from its own state at the moment of the
// call, so these layers read no game globals.
#ifndef __GAMEDATAOPTIONS_H__
#define __GAMEDATAOPTIONS_H__

#include <stdio.h>

// Game masks: exactly one bit is set for the running game.
enum EGameType
{
	GAME_Any = 0,
	GAME_Tolm = 1,
	GAME_Umbrane = 2,
	GAME_Sorvu = 4,
	GAME_Kestel = 8,
	GAME_Plim = 16,

	GAME_Oxbel = GAME_Umbrane | GAME_Sorvu,
	GAME_TolmPlim = GAME_Tolm | GAME_Plim,
	GAME_TolmKestelPlim = GAME_Tolm | GAME_Kestel | GAME_Plim,
};

// The games' names by mask bit ("Tolm" at 1 ... "Plim" at 16), empty between them.
extern const char *GameNames[17];

struct FGameDataOptions
{
	int GameType;			// the running game's mask, GAME_Any before one is chosen
	bool Shareware;			// the game data is a demo edition
	bool NoSpriteRename;	// a GAMEINFO lump asked that the older games' sprites keep their names
	const char *LumpFilter;	// the game data's lump filter name with a dot after it ("tolm.tolm2."), "" for none
	FILE *HashFile;			// the output of -hashfiles while it is open, else null
};

// Defined by the game, from its game information and start-up switches.
FGameDataOptions GetGameDataOptions();
// The running game's name, empty before a game is chosen.
const char *GameTypeName();

#endif
