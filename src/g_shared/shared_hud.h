// The alternative HUD: a full-screen HUD, the same in every game but for its fonts and a few icons,
// that replaces the game's own bar when hud_althud is on and the view fills the screen. Data files
// give items their HUD icons through ALTHUDCF lumps; the scripted bar uses those icons too.
#ifndef __SHARED_HUD_H__
#define __SHARED_HUD_H__

#include "textures.h"
#include "qstring.h"

class PClass;
class AInventory;

// At start-up, once textures and fonts exist (and again after a restart): the game's fonts and
// icons, the key lists emptied, every ALTHUDCF lump read.
void HUD_InitHud();
// Reads one ALTHUDCF text: item classes' HUD icons, the health and berserk pictures. Names that
// are no item class are reported and skipped; a word missing at the end is a script error.
void HUD_ParseAltHudConfig(class FScanner &sc);
// Draws the HUD for the status bar's attached player.
void DrawHUD();

// A class's own HUD icon: the null id when it has none (the item's icon serves), the invalid id
// when it explicitly has no icon.
FTextureID GetHUDIcon(const PClass *cls);
void SetHUDIcon(PClass *cls, FTextureID tex);

// Whether the HUD's time and latency lines are on screen (the power-up icons move below them).
bool ST_IsTimeVisible();
bool ST_IsLatencyVisible();

// The colour of the level statistics over the view and of the automap's map name, drawn by the
// bar under either HUD: the font's own colours in the first and fifth games, yellow in the others.
int ST_StatsColor();

// The time line's text for a hud_showtime setting of 1 to 9 (level, hub, total or local time).
FString HUD_FormatTime(int setting);

// The virtual screen of the last frame drawn.
void HUD_GetSize(int &width, int &height);
// The virtual screen of a screen of width x height at the current hud_althudscale.
void HUD_ComputeSize(int width, int height, int &hudwidth, int &hudheight);

#endif
