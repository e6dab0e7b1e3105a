// The local player's settings as console variables: name, team, colour, colour set, skin, gender,
// autoaim, player class and weapon switching. Each change is stored in the console player's user
// information at once, so the player set-up menu, the preview and the game see it, and is
// announced to the other players like every user variable.

#include <string.h>
#include <strings.h>

#include "c_cvars.h"
#include "d_player.h"
#include "doomstat.h"
#include "r_translate.h"
#include "skins.h"

static userinfo_t &LocalInfo()
{
	return players[consoleplayer].userinfo;
}

CUSTOM_CVAR(String, name, "Player", CVF_ARCHIVE | CVF_USERINFO)
{
	LocalInfo().Name = *self;
}

// 255 is no team.
CUSTOM_CVAR(Int, team, 255, CVF_ARCHIVE | CVF_USERINFO)
{
	if (self < 0 || self > 255)
	{
		self = 255;
		return;
	}
	LocalInfo().Team = self;
}

CUSTOM_CVAR(Color, color, 0x40cf00, CVF_ARCHIVE | CVF_USERINFO)
{
	LocalInfo().ColorChanged(uint32_t(int(self)));
	R_BuildPlayerTranslation(consoleplayer);
}

// A colour set of the player's class; -1 is the free colour of the color variable.
CUSTOM_CVAR(Int, colorset, 0, CVF_ARCHIVE | CVF_USERINFO)
{
	LocalInfo().ColorSetChanged(self);
	R_BuildPlayerTranslation(consoleplayer);
}

// The player class by its display name; "Random" (or an unknown name) picks one at each start.
CUSTOM_CVAR(String, playerclass, "", CVF_ARCHIVE | CVF_USERINFO)
{
	int num = -1;
	for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
	{
		if (strcasecmp(GetPrintableDisplayName(PlayerClasses[i].Type), self) == 0)
		{
			num = int(i);
			break;
		}
	}
	// An empty name means the game's first class.
	if (num < 0 && ((const char *)self)[0] == 0 && PlayerClasses.Size() > 0)
	{
		num = 0;
	}
	LocalInfo().PlayerClassNumChanged(num);
}

CUSTOM_CVAR(String, skin, "base", CVF_ARCHIVE | CVF_USERINFO)
{
	int pclass = LocalInfo().GetPlayerClassNum();
	LocalInfo().SkinChanged(self, pclass < 0 ? 0 : pclass);
	R_BuildPlayerTranslation(consoleplayer);
}

// "male", "female", or anything else for the neutral "other".
CUSTOM_CVAR(String, gender, "male", CVF_ARCHIVE | CVF_USERINFO)
{
	const char *g = self;
	LocalInfo().Gender = strcasecmp(g, "male") == 0 ? 0 : strcasecmp(g, "female") == 0 ? 1 : 2;
}

// The autoaim angle in degrees, 0 to 35.
CUSTOM_CVAR(Float, autoaim, 35.f, CVF_ARCHIVE | CVF_USERINFO)
{
	if (self < 0)
	{
		self = 0;
		return;
	}
	if (self > 35)
	{
		self = 35;
		return;
	}
	LocalInfo().aimdist = self;
}

CVAR(Bool, neverswitchonpickup, false, CVF_ARCHIVE | CVF_USERINFO);
