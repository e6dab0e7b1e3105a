// The per-game settings record.
#include "gi.h"

// Keeps the running game's settings and turns its game mask into a printable name.
gameinfo_t gameinfo;

const char *GameNames[17] =
{
	"", "Tolm", "Umbrane", "", "Sorvu", "", "", "", "Kestel", "", "", "", "", "", "", "", "Plim"
};

const char *GameTypeName()
{
	return gameinfo.gametype < 17 ? GameNames[gameinfo.gametype] : "";
}
