// The status bar and HUD as the rest of the engine sees them: the bar's definitions and start-up,
// the top row of the bar on the screen and the request to redraw the bar on every page.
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

// The screen row where the status bar begins; the screen height while no bar is shown.
extern int ST_Y;

// Makes the status bar redraw itself on every page of the frame buffer.
void ST_SetNeedRefresh();
// The frames that still must redraw the status bar.
extern int SB_state;

#endif
