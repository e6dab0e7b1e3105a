// The status bar and HUD that the engine starts and clears.
#ifndef __SBAR_H__
#define __SBAR_H__

// The status bar definitions of the loaded data.
namespace SBarInfo
{
void Load();
}

void HUD_InitHud();
// Drops the status bar.
void ST_Clear();

#endif
