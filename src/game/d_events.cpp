// The input event queue between the platform layer and the responders. Input is posted from inside
// I_StartTic and drained by the tic builder, both on the game thread.

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "d_main.h"
#include <stdint.h>
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_event.h"
#include "gamestat.h"
#include "g_game.h"
#include "i_timer.h"
#include "m_joy.h"
#include "menu.h"

event_t events[MAXEVENTS];
int eventhead;
int eventtail;

EXTERN_CVAR(Bool, hud_althud);
EXTERN_CVAR(Bool, freelook);
EXTERN_CVAR(Bool, lookstrafe);
EXTERN_CVAR(Bool, invertmouse);
EXTERN_CVAR(String, playerclass);
EXTERN_CVAR(Float, m_pitch);
EXTERN_CVAR(Float, m_yaw);
EXTERN_CVAR(Float, mouse_sensitivity);

void D_PostEvent(const event_t *ev)
{
	// Mouse motion turns the view the moment it arrives, so a queue full of other input cannot
	// cost the player the turn; only what is left of the motion needs a slot.
	event_t stored = *ev;
	if (stored.type == EV_Mouse && !paused && menuactive == MENU_Off && ConsoleState != c_down && ConsoleState != c_falling)
	{
		if (Button_Mlook.bDown || *freelook)
		{
			int look = int(float(*m_pitch * *mouse_sensitivity) * 16.0 * stored.y);
			if (*invertmouse) look = -look;
			G_AddViewPitch(look);
			stored.y = 0;
		}
		if (!Button_Strafe.bDown && !*lookstrafe)
		{
			G_AddViewAngle(int(float(*m_yaw * *mouse_sensitivity) * 8.0 * stored.x));
			stored.x = 0;
		}
		if (stored.x == 0 && stored.y == 0)
		{
			return;
		}
	}
	int next = (eventhead + 1) & (MAXEVENTS - 1);
	if (next == eventtail)
	{
		// Full: the newest event goes, so a release already waiting is never lost.
		return;
	}
	events[eventhead] = stored;
	eventhead = next;
}

void D_ProcessEvents()
{
	if (testingmode != 0)
	{
		if (testingmode == 1)
		{
			M_SetDefaultMode();
		}
		else if (testingmode <= I_GetTime(false))
		{
			M_RestoreMode();
		}
		return;
	}
	for (; eventtail != eventhead; eventtail = (eventtail + 1) & (MAXEVENTS - 1))
	{
		event_t *ev = &events[eventtail];
		if (ev->type == EV_None)
		{
			continue;
		}
		if (ev->type == EV_DeviceChange)
		{
			UpdateJoystickMenu(I_UpdateDeviceList());
		}
		if (C_Responder(ev)) continue;
		if (M_Responder(ev)) continue;
		G_Responder(ev);
	}
}
