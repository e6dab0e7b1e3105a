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
#include "am_map.h"
#include "d_main.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "g_levelexit.h"
#include "p_conversation.h"
#include "s_sndseq.h"
#include "a_lightning.h"
#include "a_action.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "a_sectoraction.h"
#include "p_acs.h"
#include "p_teleport.h"
#include "p_actoreffects.h"
#include "p_effect.h"
#include "p_trace.h"
#include "p_enemy.h"
#include "a_quake.h"
#include "a_specialspot.h"
#include "a_sharedglobal.h"
#include "a_kestelweapons.h"
#include "announcer.h"
#include "s_playersound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_save.h"
#include "m_cheat.h"
#include "qstrformat.h"
#include "d_player.h"
#include "r_sky.h"
#include "r_translate.h"
#include "sprites.h"
#include "p_things.h"
#include "info.h"
#include "stats.h"
#include "c_bind.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "compatibility.h"
#include "d_tkrpatch.h"
#include "d_event.h"
#include "d_iwad.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_protocol.h"
#include "decallib.h"
#include "gamedef.h"
#include "dobjgc.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "a_pickups.h"
#include "sbar.h"
#include "shared_hud.h"
#include "sbarinfo.h"
#include "gstrings.h"
#include "hardware.h"
#include "i_input.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_argv.h"
#include "m_random.h"
#include "md5.h"
#include "menu.h"
#include "p_setup.h"
#include "r_main.h"
#include "r_renderer.h"
#include "resourcefile.h"
#include "s_sound.h"
#include "sc_man.h"
#include "st_start.h"
#include "statistics.h"
#include "teaminfo.h"
#include "textures.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "version.h"
#include "w_wad.h"
#include "po_man.h"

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
	int next = (eventhead + 1) & (MAXEVENTS - 1);
	if (next == eventtail)
	{
		// Full: the newest event goes, so a release already waiting is never lost.
		return;
	}
	events[eventhead] = *ev;
	event_t &stored = events[eventhead];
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
			UpdateJoystickMenu(nullptr);
		}
		if (C_Responder(ev)) continue;
		if (M_Responder(ev)) continue;
		G_Responder(ev);
	}
}
