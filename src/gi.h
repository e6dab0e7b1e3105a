// The per-game settings record. For now it holds the game's identity, which the lump directory
// and the string table read; the game's presentation and rules join it with the MAPINFO family.
#ifndef __GI_H__
#define __GI_H__

#include <stdint.h>
#include "qstring.h"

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

// Game flags from the game data's definition.
enum
{
	GI_MAPxx = 0x00000001,			// maps are numbered MAPxx
	GI_SHAREWARE = 0x00000002,		// the demo edition
};

struct gameinfo_t
{
	uint32_t flags;
	uint32_t gametype;		// 0 until a game is chosen
	FString ConfigName;		// the per-game settings-file section name
	int definventorymaxamount = 25;	// an item's maximum amount when its definition asks for the default
	int defKickback = 100;			// a weapon's kick-back when its definition asks for the default
};

extern gameinfo_t gameinfo;

// The games' names by game mask; the other entries are empty.
extern const char *GameNames[17];

// The running game's name, empty before a game is chosen.
const char *GameTypeName();

#endif
