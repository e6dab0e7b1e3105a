// The console commands of map headers and of the "runcommand" built-in. They never reach the
// engine's console: a small fixed set is emulated here and every other command is passed over.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "t_script.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_level.h"
#include "g_levelexit.h"
#include "r_renderer.h"
#include "sc_man.h"
#include "m_clampint.h"
#include "basictypes.h"
#include "palentry.h"
#include "qstring.h"
#include "tarray.h"

EXTERN_CVAR(Int, dmflags);

void QS_Gimme(const char *what)
{
	static const struct
	{
		const char *prefix;
		const char *item;
	} gives[] =
	{
		{ "health", "health" },
		{ "ammo", "ammo" },
		{ "armor", "greenarmor" },
		{ "keys", "keys" },
		{ "weapons", "weapons" },
		{ "chainsaw", "chainsaw" },
		{ "shotgun", "shotgun" },
		{ "supershotgun", "supershotgun" },
		{ "rocket", "rocketlauncher" },
		{ "plasma", "plasmarifle" },
		{ "bfg", "BFG9000" },
		{ "chaingun", "chaingun" },
		{ "berserk", "Berserk" },
		{ "map", "Allmap" },
		{ "fullmap", "Allmap" },
	};
	for (const auto &g : gives)
	{
		if (strncasecmp(what, g.prefix, strlen(g.prefix)) == 0)
		{
			char command[80];
			snprintf(command, sizeof(command), "give %.72s", g.item);
			AddCommandString(command);
			return;
		}
	}
}

void QS_MapCmd(FScanner &sc)
{
	int flags = CHANGELEVEL_RESETINVENTORY | CHANGELEVEL_RESETHEALTH;
	if (dmflags & DF_NO_MONSTERS)
	{
		flags |= CHANGELEVEL_NOMONSTERS;
	}
	int skill = -1;
	sc.MustGetString();
	FString mapname = FString(sc.TokenText).Left(8);
	while (sc.GetString())
	{
		// C mode reads "-skill" as "-" and "skill".
		FString option = sc.TokenText;
		if (option.Compare("-") == 0 && sc.GetString())
		{
			option << sc.TokenText;
		}
		if (option.CompareNoCase("-skill") == 0)
		{
			sc.MustGetNumber();
			int last = int(AllSkills.Size()) - 1;
			skill = sc.IntValue - 1;
			skill = skill > last ? last : skill;
			skill = skill < 0 ? 0 : skill;
		}
		else if (option.CompareNoCase("-monsters") == 0)
		{
			sc.MustGetNumber();
			if (sc.IntValue != 0)
			{
				flags &= ~CHANGELEVEL_NOMONSTERS;
			}
			else
			{
				flags |= CHANGELEVEL_NOMONSTERS;
			}
		}
		else if (option.CompareNoCase("-noresetplayers") == 0)
		{
			flags &= ~(CHANGELEVEL_RESETINVENTORY | CHANGELEVEL_RESETHEALTH);
		}
	}
	G_ChangeLevel(mapname.GetChars(), 0, flags, skill);
}

// Passes over the rest of a command, through its ";".
static void SkipToSemicolon(FScanner &sc)
{
	while (sc.GetString())
	{
		if (sc.Compare(";"))
		{
			return;
		}
	}
}

void QS_EmulateCmd(const char *text)
{
	// ";" is a word of its own only in C mode; otherwise it would start a comment.
	FScanner sc;
	sc.OpenMem("RUNCMD", text, int(strlen(text)));
	sc.SetCMode(true);
	while (sc.GetString())
	{
		if (sc.Compare("GIMME"))
		{
			while (sc.GetString() && !sc.Compare(";"))
			{
				QS_Gimme(sc.TokenText);
			}
			continue;
		}
		if (sc.Compare("map"))
		{
			QS_MapCmd(sc);
			return;
		}
		if (sc.Compare("ALLOWJUMP"))
		{
			sc.MustGetNumber();
			if (sc.IntValue != 0)
			{
				dmflags = dmflags & ~DF_NO_JUMP;
			}
			else
			{
				dmflags = dmflags | DF_NO_JUMP;
			}
		}
		else if (sc.Compare("gravity"))
		{
			sc.MustGetFloat();
			level.gravity = float(800 * float(sc.FloatValue));
		}
		else if (sc.Compare("viewheight"))
		{
			sc.MustGetFloat();
			fixed_t height = ClampToFixed(sc.FloatValue);
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				// Only the body needs one to be there; the slot's own height and standing up are the slot's.
				player_t *player = &players[i];
				if (player->mo != nullptr)
				{
					player->mo->ViewHeight = height;
				}
				player->viewHeight = height;
				player->Uncrouch();
			}
		}
		else if (sc.Compare("gr_fogdensity"))
		{
			sc.MustGetNumber();
			if (Renderer != nullptr)
			{
				Renderer->SetFogParams(sc.IntValue * 70 / 400, PalEntry(255, 0, 0, 0), 0, 0);
			}
		}
		else if (sc.Compare("gr_fogcolor"))
		{
			sc.MustGetString();
			// Saturated: a colour of more than eight digits must not wrap round to a dark one.
			level.fadeto = ClampedUnsignedDigits(sc.TokenText, 16);
		}
		SkipToSemicolon(sc);
	}
}

void FParser::SF_RunCommand()
{
	QS_EmulateCmd(GetFormatString(0).GetChars());
}
