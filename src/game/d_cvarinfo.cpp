// CVARINFO: settings that add-ons declare for their own scripts.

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

void ParseCVarInfo()
{
	int lump, lastlump = 0;
	bool addedcvars = false;

	while ((lump = Wads.FindLump("CVARINFO", &lastlump)) != -1)
	{
		FScanner sc(lump);
		sc.SetCMode(true);
		while (sc.GetToken())
		{
			FString defaultval;
			ECVarType cvartype = CVT_Bool;
			uint32_t cvarflags = CVF_MOD | CVF_ARCHIVE;

			while (sc.TokenType == TK_Identifier)
			{
				if (strcasecmp(sc.TokenText, "server") == 0) cvarflags |= CVF_SERVERINFO;
				else if (strcasecmp(sc.TokenText, "user") == 0) cvarflags |= CVF_USERINFO;
				else if (strcasecmp(sc.TokenText, "noarchive") == 0) cvarflags &= ~CVF_ARCHIVE;
				else sc.ScriptError("Unknown cvar attribute '%s'", sc.TokenText);
				sc.MustGetAnyToken();
			}
			if (!!(cvarflags & CVF_SERVERINFO) == !!(cvarflags & CVF_USERINFO))
			{
				sc.ScriptError("One of 'server' or 'user' must be specified");
			}
			switch (sc.TokenType)
			{
			case TK_Bool: cvartype = CVT_Bool; break;
			case TK_Int: cvartype = CVT_Int; break;
			case TK_Float: cvartype = CVT_Float; break;
			case TK_String: cvartype = CVT_String; break;
			case TK_Color: cvartype = CVT_Color; break;
			default: sc.ScriptError("Bad cvar type '%s'", sc.TokenText);
			}
			sc.MustGetToken(TK_Identifier);
			FString cvarname = sc.TokenText;
			if (FindCVar(cvarname, nullptr) != nullptr)
			{
				sc.ScriptError("cvar '%s' already exists", cvarname.GetChars());
			}
			if (sc.CheckToken('='))
			{
				switch (cvartype)
				{
				case CVT_Bool:
					if (!sc.CheckToken(TK_True) && !sc.CheckToken(TK_False))
					{
						sc.ScriptError("Expected true or false");
					}
					break;
				case CVT_Int: sc.MustGetNumber(); break;
				case CVT_Float: sc.MustGetFloat(); break;
				default: sc.MustGetString(); break;
				}
				defaultval = sc.TokenText;
			}
			FBaseCVar *cvar = C_CreateCVar(cvarname, cvartype, cvarflags);
			if (defaultval.IsNotEmpty() && cvar != nullptr)
			{
				UCVarValue val;
				val.String = defaultval.GetChars();
				cvar->SetGenericRepDefault(val, CVT_String);
			}
			sc.MustGetToken(';');
			addedcvars = true;
		}
	}
	if (addedcvars && GameConfig != nullptr)
	{
		GameConfig->DoModSetup(gameinfo.ConfigName);
	}
}
