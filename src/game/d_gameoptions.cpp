// The game option words (dmflags, dmflags2, compatflags, compatflags2) and their one-bit views,
// and the game rules beside them.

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
#include "m_cheat.h"
#include "d_player.h"
#include "r_sky.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_protocol.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "sbar.h"
#include "gstrings.h"
#include "s_sound.h"
#include "textures.h"
#include "po_man.h"
#include "dobject.h"
#include "printing.h"
#include "stringtable.h"

// Reacts when a game option changes, and gives names to the single bits packed into the option
// words. The block after a CUSTOM_CVAR is its change handler, with the new value in self. The two
// compat words are only the user's wishes: their handlers merge them with the current level's
// overrides into i_compatflags and i_compatflags2. compatmode sets both words at once from a
// preset. The tables at the end tie variable names to bits of these words, and a static object
// creates those variables at program start.
CUSTOM_CVAR(Int, dmflags, 0, CVF_SERVERINFO)
{
	// The sky's stretch depends on whether the view may look up and down.
	if (sky1texture.isValid())
	{
		R_InitSkyMap();
	}
	// A locked view or field of view is told to every node through the network layer.
	if (self & DF_NO_FREELOOK)
	{
		Net_WriteByte(DEM_VIEWLEVEL);
	}
	// Only the arbitrator writes this, so a netgame gets one field of view message, not one from
	// each node.
	if ((self & DF_NO_FOV) && consoleplayer == Net_Arbitrator)
	{
		// Everybody gets the arbitrator's own field of view.
		int fov = int(players[consoleplayer].desiredFov);
		Net_WriteByte(DEM_FOVALL);
		// The value travels as a single byte after the command, so it must lie in 1 to 255. A
		// fraction is cut off, 110.7 going out as 110, while 0 or 300 is replaced by 90.
		Net_WriteByte(uint8_t(fov > 0 && fov < 256 ? fov : 90));
	}
}

CUSTOM_CVAR(Int, dmflags2, 0, CVF_SERVERINFO)
{
	if ((self & DF2_NO_AUTOMAP) && automapactive)
	{
		AM_Stop();
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		player_t *p = &players[i];
		// Spying no longer allowed: every view goes back to its own body.
		if ((self & DF2_DISALLOW_SPYING) && p->mo != nullptr && p->camera != p->mo)
		{
			p->camera = p->mo;
			// Sounds and the status bar follow the local player's view only, so other players just
			// have their camera reset.
			if (i == consoleplayer)
			{
				S_UpdateSounds(p->camera);
				if (StatusBar != nullptr)
				{
					StatusBar->AttachToPlayer(p);
					if (demoplayback || multiplayer)
					{
						StatusBar->ShowPlayerName();
					}
				}
			}
		}
		// A chase camera no longer allowed is switched off, unless cheats allow it.
		if (!(self & DF2_CHASECAM) && (p->cheatFlags & CF_CHASECAM) && CheckCheatmode(false))
		{
			cht_DoCheat(p, CHEAT_CHASECAM);
		}
	}
}

int GetCompatibility(int mask)
{
	// Without a current level there is nothing to override, so the user's flags stand unchanged.
	if (level.info == nullptr) return mask;
	// Bits in compatmask are dictated by the level, the rest come from the user. With mask 0x5,
	// compatmask 0x6 and compatflags 0x2, the user keeps 0x1 and the level supplies 0x2, giving
	// 0x3.
	return (mask & ~level.info->compatmask) | (level.info->compatflags & level.info->compatmask);
}

int GetCompatibility2(int mask)
{
	if (level.info == nullptr) return mask;
	return (mask & ~level.info->compatmask2) | (level.info->compatflags2 & level.info->compatmask2);
}

CUSTOM_CVAR(Int, compatflags, 0, CVF_ARCHIVE | CVF_SERVERINFO)
{
	int old = i_compatflags;
	// ii_compatflags is added after the level's overrides, so it can force a bit on but not off.
	i_compatflags = GetCompatibility(self) | ii_compatflags;
	// The XOR leaves just the bits that differ, so the links are cleared only when the effective
	// flag flips, not when the level masks the user's change.
	if ((old ^ i_compatflags) & COMPATF_POLYOBJ)
	{
		// Polyobjects link into subsectors differently with the flag.
		FPolyObj::ClearAllSubsectorLinks();
	}
}

CUSTOM_CVAR(Int, compatflags2, 0, CVF_ARCHIVE | CVF_SERVERINFO)
{
	i_compatflags2 = GetCompatibility2(self) | ii_compatflags2;
}

CUSTOM_CVAR(Int, compatmode, 0, CVF_ARCHIVE | CVF_NOSTARTCALL)
{
	int v, w = 0;
	switch (self)
	{
	// The constant has its top bit set and exceeds the int range, hence the unsigned literal and
	// the cast. Of the compatflags2 bits, 0xB sets 0x1, 0x2 and 0x8, leaving compat_soundcutoff
	// off.
	case 1: v = int(0xBB193BD7u); w = 0xB; break;
	case 2: v = 0x0108A800; break;
	// Preset 2 plus compat_mushroom (0x800000) and compat_noblockfriends (0x4000000).
	case 3: v = 0x0588A800; break;
	default: v = 0; break;
	}
	// Both words are replaced whole, so flags set one by one are lost; an unlisted mode clears
	// them all.
	compatflags = v;
	compatflags2 = w;
}

CUSTOM_CVAR(Int, fraglimit, 0, CVF_SERVERINFO)
{
	// A limit of 0 or less never ends the level here.
	if (*deathmatch && self >= 1)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			// Lowering the limit to 10 while somebody has 12 frags ends the level at once.
			if (playeringame[i] && D_GetFragCount(i) >= self)
			{
				Printf("%s\n", GStrings("TXT_FRAGLIMIT"));
				G_ExitLevel(0, false);
				// One exit is enough, even if several players have reached the limit.
				break;
			}
		}
	}
}

CVAR(Float, timelimit, 0.f, CVF_SERVERINFO);

namespace
{

// The option variables, written once: name, word, bit.
struct FlagDef
{
	const char *name;
	FIntCVar *word;
	// Unsigned, because compat_maskedmidtex uses 0x80000000. In MaskDefs it holds two bits.
	uint32_t bit;
};

// #n turns the token itself into the console name, so renaming an entry renames the variable.
#define DMF(n, b) { #n, &dmflags, b }
#define DMF2(n, b) { #n, &dmflags2, b }
#define CF(n, b) { #n, &compatflags, b }
#define CF2(n, b) { #n, &compatflags2, b }

const FlagDef FlagDefs[] = {
	DMF(sv_nohealth, 0x1), DMF(sv_noitems, 0x2), DMF(sv_weaponstay, 0x4), DMF(sv_oldfalldamage, 0x8),
	DMF(sv_falldamage, 0x10), DMF(sv_samelevel, 0x40), DMF(sv_spawnfarthest, 0x80), DMF(sv_forcerespawn, 0x100),
	DMF(sv_noarmor, 0x200), DMF(sv_noexit, 0x400), DMF(sv_infiniteammo, 0x800), DMF(sv_nomonsters, 0x1000),
	DMF(sv_monsterrespawn, 0x2000), DMF(sv_itemrespawn, 0x4000), DMF(sv_fastmonsters, 0x8000),
	DMF(sv_nojump, 0x10000), DMF(sv_allowjump, 0x20000), DMF(sv_nofreelook, 0x40000),
	DMF(sv_allowfreelook, 0x80000), DMF(sv_nofov, 0x100000), DMF(sv_noweaponspawn, 0x200000),
	DMF(sv_nocrouch, 0x400000), DMF(sv_allowcrouch, 0x800000), DMF(sv_cooploseinventory, 0x1000000),
	DMF(sv_cooplosekeys, 0x2000000), DMF(sv_cooploseweapons, 0x4000000), DMF(sv_cooplosearmor, 0x8000000),
	DMF(sv_cooplosepowerups, 0x10000000), DMF(sv_cooploseammo, 0x20000000), DMF(sv_coophalveammo, 0x40000000),

	DMF2(sv_weapondrop, 0x2), DMF2(sv_noteamswitch, 0x10), DMF2(sv_doubleammo, 0x40), DMF2(sv_degeneration, 0x80),
	DMF2(sv_nobfgaim, 0x100), DMF2(sv_barrelrespawn, 0x200), DMF2(sv_respawnprotect, 0x400),
	DMF2(sv_samespawnspot, 0x1000), DMF2(sv_keepfrags, 0x2000), DMF2(sv_norespawn, 0x4000),
	DMF2(sv_losefrag, 0x8000), DMF2(sv_infiniteinventory, 0x10000), DMF2(sv_killallmonsters, 0x20000),
	DMF2(sv_noautomap, 0x40000), DMF2(sv_noautomapallies, 0x80000), DMF2(sv_disallowspying, 0x100000),
	DMF2(sv_chasecam, 0x200000), DMF2(sv_disallowsuicide, 0x400000), DMF2(sv_noautoaim, 0x800000),
	DMF2(sv_killbossmonst, 0x2000000), DMF2(sv_nocountendmonst, 0x4000000), DMF2(sv_respawnsuper, 0x8000000),

	CF(compat_shortTex, 0x1), CF(compat_stairs, 0x2), CF(compat_limitpain, 0x4), CF(compat_silentpickup, 0x8),
	CF(compat_nopassover, 0x10), CF(compat_soundslots, 0x20), CF(compat_wallrun, 0x40),
	CF(compat_notossdrops, 0x80), CF(compat_useblocking, 0x100), CF(compat_nodoorlight, 0x200),
	CF(compat_oxbelscroll, 0x400), CF(compat_soundtarget, 0x800), CF(compat_tkrhealth, 0x1000),
	CF(compat_trace, 0x2000), CF(compat_dropoff, 0x4000), CF(compat_frapscroll, 0x8000),
	CF(compat_invisibility, 0x10000), CF(compat_silentinstantfloors, 0x20000), CF(compat_sectorsounds, 0x40000),
	CF(compat_missileclip, 0x80000), CF(compat_crossdropoff, 0x100000), CF(compat_anybossdeath, 0x200000),
	CF(compat_minotaur, 0x400000), CF(compat_mushroom, 0x800000), CF(compat_qvbmonstermove, 0x1000000),
	CF(compat_dontcheckammo, 0x1000000), CF(compat_corpsegibs, 0x2000000), CF(compat_noblockfriends, 0x4000000),
	CF(compat_spritesort, 0x8000000), CF(compat_hitscan, 0x10000000), CF(compat_light, 0x20000000),
	CF(compat_polyobj, 0x40000000), CF(compat_maskedmidtex, 0x80000000),

	CF2(compat_badangles, 0x1), CF2(compat_floormove, 0x2), CF2(compat_soundcutoff, 0x4), CF2(compat_pointonline, 0x8),
};

// Each mask spans two neighbouring bits that FlagDefs also offers singly: sv_fallingdamage, 0x18,
// is sv_oldfalldamage (0x8) with sv_falldamage (0x10).
const FlagDef MaskDefs[] = {
	DMF(sv_jump, 0x30000), DMF(sv_freelook, 0xC0000), DMF(sv_crouch, 0xC00000), DMF(sv_fallingdamage, 0x18),
};

#undef DMF
#undef DMF2
#undef CF
#undef CF2

// The views live as long as the program; they register themselves when made.
struct OptionViews
{
	OptionViews()
	{
		// The words are defined earlier in this same source file, so they are constructed before
		// this runs. Moving the object to another file would lose that order.
		for (const FlagDef &def : FlagDefs) new FFlagCVar(def.name, *def.word, def.bit);
		for (const FlagDef &def : MaskDefs) new FMaskCVar(def.name, *def.word, def.bit);
	}
} TheOptionViews;

}
