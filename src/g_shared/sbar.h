// What the rest of the engine reads of the status bar: the top row of the bar on the screen and
// the request to redraw the bar on every page.
#ifndef __SBAR_H__
#define __SBAR_H__

// The screen row where the status bar begins; the screen height while no bar is shown.
extern int ST_Y;

// Makes the status bar redraw itself on every page of the frame buffer.
void ST_SetNeedRefresh();
// The frames that still must redraw the status bar.
extern int SB_state;

#endif
