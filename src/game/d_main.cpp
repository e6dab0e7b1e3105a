// Engine start-up, the game data file lists, the main loop and the frame display.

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

// The engine's own archive, beside the program.
static const char BASEWAD[] = "tarvel.pk3";

FILE *hashfile;
bool nospriterename;
bool pauseext;

int restart;
bool devparm;
FString startmap;
bool autostart;
FString lastIWAD;
TArray<FString> allwads;
static TArray<FString> pwads;

bool singletics;
bool nodrawers;
int NoWipe;
bool D_FrameShown;
int wipegamestate = GS_DEMOSCREEN;
const char *D_DrawIcon;
bool DrawFSHUD;
int testingmode;
uint32_t FrameCycles;

CVAR(Bool, disableautoload, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, nomocheck, false, CVF_ARCHIVE | CVF_GLOBAL);
// The fist-only game: the first game's weapons other than the fist, chainsaw and pistol do nothing.
CVAR(Bool, fistonlycheck, false, 0);
CVAR(Bool, respawncheck, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, fastmonsterscheck, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, recorddemocheck, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, knucklecheck, false, CVF_ARCHIVE | CVF_GLOBAL);

CVAR(Int, wipetype, 1, CVF_ARCHIVE);
CVAR(Int, snd_drawoutput, 0, 0);
CUSTOM_CVAR(String, vid_cursor, "None", CVF_ARCHIVE | CVF_NOSTARTCALL)
{
	// Until cursor graphics can be read, every choice shows the system's own arrow.
	I_SetCursorPixels(nullptr, 0, 0, 0);
}

// =============================================================================================
// Game option words. Each option is also a variable of its own that reads and writes its bit.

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
	if ((self & DF_NO_FOV) && consoleplayer == Net_Arbitrator)
	{
		// Everybody gets the arbitrator's own field of view.
		int fov = int(players[consoleplayer].desiredFov);
		Net_WriteByte(DEM_FOVALL);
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
	if (level.info == nullptr) return mask;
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
	i_compatflags = GetCompatibility(self) | ii_compatflags;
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
	case 1: v = int(0xBB193BD7u); w = 0xB; break;
	case 2: v = 0x0108A800; break;
	case 3: v = 0x0588A800; break;
	default: v = 0; break;
	}
	compatflags = v;
	compatflags2 = w;
}

CUSTOM_CVAR(Int, fraglimit, 0, CVF_SERVERINFO)
{
	if (*deathmatch && self >= 1)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i] && D_GetFragCount(i) >= self)
			{
				Printf("%s\n", GStrings("TXT_FRAGLIMIT"));
				G_ExitLevel(0, false);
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
	uint32_t bit;
};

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
		for (const FlagDef &def : FlagDefs) new FFlagCVar(def.name, *def.word, def.bit);
		for (const FlagDef &def : MaskDefs) new FMaskCVar(def.name, *def.word, def.bit);
	}
} TheOptionViews;

}

// =============================================================================================
// Game data file search and lists.

// Joins folder and name into the shared result buffer; true when something exists there.
static char wad[1024];

static bool TryPath(const char *folder, const char *name)
{
	size_t len = strlen(folder);
	snprintf(wad, sizeof(wad), "%s%s%s", folder, len > 0 && folder[len - 1] != '/' ? "/" : "", name);
	return DirEntryExists(wad);
}

const char *BaseFileSearch(const char *file, const char *ext, bool lookfirstinprogdir)
{
	if (file == nullptr || *file == 0)
	{
		return nullptr;
	}
	if (lookfirstinprogdir && TryPath(progdir, file))
	{
		return wad;
	}
	if (DirEntryExists(file))
	{
		snprintf(wad, sizeof(wad), "%s", file);
		return wad;
	}
	if (GameConfig != nullptr && GameConfig->SetSection("FileSearch.Directories"))
	{
		const char *key;
		const char *value;
		while (GameConfig->NextInSection(key, value))
		{
			if (strcasecmp(key, "Path") == 0)
			{
				FString dir = NicePath(value);
				if (dir.IsNotEmpty() && TryPath(dir, file))
				{
					return wad;
				}
			}
		}
	}
	if (ext != nullptr)
	{
		FString tmp = file;
		DefaultExtension(tmp, ext);
		return BaseFileSearch(tmp, nullptr);
	}
	return nullptr;
}

bool D_AddFile(TArray<FString> &wadfiles, const char *file, bool check, int position)
{
	if (file == nullptr || *file == 0)
	{
		return false;
	}
	FString path = file;
	if (check && !DirEntryExists(file))
	{
		const char *found = BaseFileSearch(file, ".wad");
		if (found == nullptr)
		{
			Printf("Can't find '%s'\n", file);
			return false;
		}
		path = found;
	}
	FixPathSeperator(path);
	if (position < 0 || unsigned(position) >= wadfiles.Size())
	{
		wadfiles.Push(path);
	}
	else
	{
		wadfiles.Insert(unsigned(position), path);
	}
	return true;
}

void D_AddWildFile(TArray<FString> &wadfiles, const char *value)
{
	if (value == nullptr || *value == 0)
	{
		return;
	}
	const char *wadfile = BaseFileSearch(value, ".wad");
	if (wadfile != nullptr)
	{
		FString found = wadfile;
		D_AddFile(wadfiles, found);
		return;
	}
	findstate_t findstate;
	void *handle = I_FindFirst(value, &findstate);
	if (handle == (void *)-1)
	{
		return;
	}
	const char *sep = strrchr(value, '/');
	if (sep == nullptr) sep = strrchr(value, '\\');
	FString folder = sep != nullptr ? FString(value, size_t(sep - value + 1)) : FString();
	do
	{
		if (!(I_FindAttr(&findstate) & FA_DIREC))
		{
			D_AddFile(wadfiles, folder + I_FindName(&findstate));
		}
	} while (I_FindNext(handle, &findstate) == 0);
	I_FindClose(handle);
}

void D_AddConfigWads(TArray<FString> &wadfiles, const char *section)
{
	if (GameConfig == nullptr || !GameConfig->SetSection(section))
	{
		return;
	}
	const char *key;
	const char *value;
	FConfigFile::Position pos;
	while (GameConfig->NextInSection(key, value))
	{
		if (strcasecmp(key, "Path") == 0)
		{
			// The file search may switch sections; come back to the next entry afterwards.
			GameConfig->GetPosition(pos);
			FString wadfile = ExpandEnvVars(value);
			D_AddWildFile(wadfiles, wadfile);
			GameConfig->SetPosition(pos);
		}
	}
}

void D_AddDirectory(TArray<FString> &wadfiles, const char *dir)
{
	char curdir[1024];
	if (getcwd(curdir, sizeof(curdir)) == nullptr)
	{
		return;
	}
	FString skindir = dir;
	if (skindir.Len() > 0 && skindir[skindir.Len() - 1] == '/') skindir.Truncate(skindir.Len() - 1);
	if (chdir(skindir) == 0)
	{
		findstate_t findstate;
		void *handle = I_FindFirst("*.wad", &findstate);
		if (handle != (void *)-1)
		{
			do
			{
				if (!(I_FindAttr(&findstate) & FA_DIREC))
				{
					D_AddFile(wadfiles, skindir + "/" + I_FindName(&findstate));
				}
			} while (I_FindNext(handle, &findstate) == 0);
			I_FindClose(handle);
		}
	}
	if (chdir(curdir) != 0)
	{
		Printf("Cannot return to the folder %s\n", curdir);
	}
}

void AddAutoloadFiles(const char *autoname)
{
	LumpFilterIWAD.Format("%s.", autoname);
	if (Args->CheckParm("-noautoload") || *disableautoload)
	{
		return;
	}
	if (const char *mvox = BaseFileSearch("mvox.wad", nullptr))
	{
		FString path = mvox;
		D_AddFile(allwads, path);
	}
	D_AddDirectory(allwads, progdir + "skins");
	D_AddConfigWads(allwads, "Global.Autoload");
	// Every dotted prefix of the autoload name has a section of its own, shortest first.
	const char *filter = LumpFilterIWAD.GetChars();
	for (const char *dot = strchr(filter, '.'); dot != nullptr && dot > filter; dot = strchr(dot + 1, '.'))
	{
		FString section(filter, size_t(dot - filter));
		section += ".Autoload";
		D_AddConfigWads(allwads, section);
	}
}

void GetCmdLineFiles(TArray<FString> &wadfiles)
{
	FString *args;
	int argc = Args->CheckParmList("-file", &args);
	for (int i = 0; i < argc; ++i)
	{
		unsigned before = wadfiles.Size();
		D_AddWildFile(wadfiles, args[i]);
		// A pattern that matches nothing adds nothing and says nothing on its way; a name the
		// user typed deserves the same message as a missing file.
		if (wadfiles.Size() == before && args[i].IsNotEmpty() && !DirEntryExists(args[i]))
		{
			Printf("Can't find '%s'\n", args[i].GetChars());
		}
	}
}

void CopyFiles(TArray<FString> &to, const TArray<FString> &from)
{
	for (const FString &file : from)
	{
		to.Push(file);
	}
}

FString ParseGameInfo(TArray<FString> &pwads, const char *fn, const char *data, int size)
{
	FScanner sc;
	FString iwad;
	int pos = 0;
	const char *lastSlash = strrchr(fn, '/');

	sc.OpenMem("GAMEINFO", data, size);
	while (sc.GetToken())
	{
		sc.TokenMustBe(TK_Identifier);
		FString nextKey = sc.TokenText;
		sc.MustGetToken('=');
		if (nextKey.CompareNoCase("IWAD") == 0)
		{
			sc.MustGetString();
			iwad = sc.TokenText;
		}
		else if (nextKey.CompareNoCase("LOAD") == 0)
		{
			do
			{
				sc.MustGetString();
				// A file beside the add-on comes before one found elsewhere.
				if (lastSlash != nullptr)
				{
					FString checkpath(fn, size_t(lastSlash - fn + 1));
					checkpath += sc.TokenText;
					if (!FileExists(checkpath))
					{
						checkpath = sc.TokenText;
					}
					if (D_AddFile(pwads, checkpath, true, pos)) ++pos;
				}
				else if (D_AddFile(pwads, sc.TokenText, true, pos))
				{
					++pos;
				}
			} while (sc.CheckToken(','));
		}
		else if (nextKey.CompareNoCase("NOSPRITERENAME") == 0)
		{
			sc.MustGetString();
			nospriterename = strcasecmp(sc.TokenText, "true") == 0;
		}
		else if (nextKey.CompareNoCase("STARTUPTITLE") == 0)
		{
			sc.MustGetString();
			TolmStartupInfo.Name = sc.TokenText;
		}
		else if (nextKey.CompareNoCase("STARTUPCOLORS") == 0)
		{
			sc.MustGetString();
			TolmStartupInfo.FgColor = V_GetColorFromString(nullptr, sc.TokenText);
			sc.MustGetToken(',');
			sc.MustGetString();
			TolmStartupInfo.BkColor = V_GetColorFromString(nullptr, sc.TokenText);
		}
		else if (nextKey.CompareNoCase("STARTUPTYPE") == 0)
		{
			sc.MustGetString();
			static const char *const types[] = { "TOLM", "UMBRANE", "SORVU", "KESTEL" };
			TolmStartupInfo.Type = 0;
			for (int i = 0; i < 4; ++i)
			{
				if (strcasecmp(sc.TokenText, types[i]) == 0) TolmStartupInfo.Type = i + 1;
			}
		}
		else if (nextKey.CompareNoCase("STARTUPSONG") == 0)
		{
			sc.MustGetString();
			TolmStartupInfo.Song = sc.TokenText;
		}
		else
		{
			// Keys of later versions: their values are skipped.
			do
			{
				sc.MustGetAnyToken();
			} while (sc.CheckToken(','));
		}
	}
	return iwad;
}

FString CheckGameInfo(TArray<FString> &pwads)
{
	uint32_t t = I_FPSTime();
	for (int i = int(pwads.Size()) - 1; i >= 0; --i)
	{
		struct stat info;
		const char *filename = pwads[i];
		if (stat(filename, &info) != 0)
		{
			Printf("\x1cG" "Could not stat %s\n", filename);
			continue;
		}
		FResourceFile *resfile;
		try
		{
			resfile = S_ISDIR(info.st_mode) ? FResourceFile::OpenDirectory(filename, true)
				: FResourceFile::OpenResourceFile(filename, nullptr, true);
		}
		catch (const CRecoverableError &)
		{
			continue;
		}
		if (resfile == nullptr)
		{
			continue;
		}
		for (int j = int(resfile->LumpCount()) - 1; j >= 0; --j)
		{
			FResourceLump *lmp = resfile->GetLump(j);
			if (lmp->Namespace == ns_global && strcmp(lmp->Name, "GAMEINFO") == 0)
			{
				FString text((const char *)lmp->CacheLump(), size_t(lmp->LumpSize));
				FString name = resfile->GetFileName();
				delete resfile;
				return ParseGameInfo(pwads, name, text.GetChars(), int(text.Len()));
			}
		}
		delete resfile;
	}
	Printf("Gameinfo scan took %d ms\n", int(I_FPSTime() - t));
	return FString();
}

// =============================================================================================
// CVARINFO.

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

// =============================================================================================
// The event queue. Input is posted from inside I_StartTic and drained by the tic builder, both on
// the game thread.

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

// =============================================================================================
// The main loop and the frame.

void D_Display()
{
	if (nodrawers || screen == nullptr)
	{
		return;
	}
	uint32_t start = I_MSTime();

	player_t *viewer = &players[consoleplayer];
	if (viewer->camera == nullptr)
	{
		viewer->camera = viewer->mo;
	}
	if (viewactive)
	{
		R_SetFOV(viewer->camera != nullptr && viewer->camera->player != nullptr ? viewer->camera->player->fov : 90.f);
	}

	if (setmodeneeded)
	{
		if (Video->SetResolution(NewWidth, NewHeight, NewBits))
		{
			setsizeneeded = true;
			C_NewModeAdjust();
			ST_LoadCrosshair(true);
			AM_NewResolution();
			M_RefreshModesList();
			vid_cursor.Callback();
			if (StatusBar != nullptr)
			{
				StatusBar->ScreenSizeChanged();
			}
		}
	}

	RenderTarget = screen;
	// The view window ends at the status bar's top row, which the bar keeps in ST_Y; while the game
	// has no status bar that is the bottom of the screen.
	if (setsizeneeded)
	{
		if (StatusBar == nullptr)
		{
			ST_Y = screen->GetHeight();
		}
		else if (StatusBar->LayoutWidth != screen->GetWidth() || StatusBar->LayoutHeight != screen->GetHeight())
		{
			// A bar made before the screen had its size (a game started from the command line).
			StatusBar->ScreenSizeChanged();
		}
		R_ExecuteSetViewSize();
	}
	setmodeneeded = false;

	if (screen->Lock(false))
	{
		ST_SetNeedRefresh();
		V_SetBorderNeedRefresh();
	}

	bool wipe = false;
	if (NoWipe)
	{
		--NoWipe;
		wipegamestate = gamestate;
	}
	else if (gamestate != wipegamestate && gamestate != GS_FULLCONSOLE && gamestate != GS_TITLELEVEL)
	{
		int type = wipegamestate == -4 ? 1 : wipegamestate == -3 ? 2 : wipegamestate == -2 ? 3 : *wipetype;
		wipe = screen->WipeStartScreen(type);
		wipegamestate = gamestate;
	}

	TexMan.UpdateAnimations(I_FPSTime());
	R_UpdateSky(I_FPSTime());

	bool hw2d = false;
	switch (gamestate)
	{
	case GS_FULLCONSOLE:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		C_DrawConsole(false);
		M_Drawer();
		screen->Update();
		D_FrameShown = true;
		return;

	case GS_LEVEL:
	case GS_TITLELEVEL:
		if (gametic != 0)
		{
			screen->SetBlendingRect(viewwindowx, viewwindowy, viewwindowx + viewwidth, viewwindowy + viewheight);
			if (StatusBar != nullptr)
			{
				float blend[4] = { 0, 0, 0, 0 };
				StatusBar->BlendView(blend);
			}
			Renderer->RenderView(viewer);
			if ((hw2d = screen->Begin2D(viewactive)))
			{
				ST_SetNeedRefresh();
				V_SetBorderNeedRefresh();
			}
			Renderer->DrawRemainingPlayerSprites();
			screen->DrawBlendingRect();
			if (automapactive)
			{
				AM_Drawer();
			}
			if (!automapactive || viewactive)
			{
				V_RefreshViewBorder();
			}
			if (StatusBar != nullptr)
			{
				// The bar over the view: the full-screen HUD when the view fills the screen with
				// screen size 11, nothing of the bar at 12.
				EHudState state = HUD_StatusBar;
				if (hud_althud && viewheight == screen->GetHeight() && setblocks > 10)
				{
					state = HUD_AltHud;
				}
				else if (viewheight == screen->GetHeight() && viewactive && setblocks > 10)
				{
					state = setblocks == 11 ? HUD_Fullscreen : HUD_None;
				}
				StatusBar->DrawBottomStuff(state);
				if (state == HUD_AltHud && (setblocks == 11 || automapactive))
				{
					DrawHUD();
				}
				StatusBar->Draw(state);
				StatusBar->DrawTopStuff(state);
			}
			CT_Drawer();
			D_FrameShown = true;
		}
		break;

	case GS_INTERMISSION:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		WI_Drawer();
		CT_Drawer();
		D_FrameShown = true;
		break;

	case GS_FINALE:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		F_Drawer();
		CT_Drawer();
		D_FrameShown = true;
		break;

	case GS_DEMOSCREEN:
		screen->SetBlendingRect(0, 0, 0, 0);
		hw2d = screen->Begin2D(false);
		if (gamestate == GS_DEMOSCREEN)
		{
			D_PageDrawer();
		}
		CT_Drawer();
		D_FrameShown = true;
		break;

	default:
		break;
	}

	if ((paused || pauseext) && menuactive == MENU_Off)
	{
		FTexture *pause = TexMan[TexMan.CheckForTexture(gameinfo.PauseSign, TEXUSE_Any)];
		if (pause != nullptr)
		{
			int x = (screen->GetWidth() - pause->GetScaledWidth() * CleanXfac) / 2 + pause->GetScaledLeftOffset() * CleanXfac;
			screen->DrawTexture(pause, x, 4, DrawTag_CleanSize, true, DrawTag_End);
			if (paused && multiplayer)
			{
				FString pausedby;
				pausedby.Format("By %s", players[paused - 1].userinfo.GetName());
				screen->DrawText(SmallFont, CR_RED, (screen->GetWidth() - SmallFont->StringWidth(pausedby) * CleanXfac) / 2,
					pause->GetScaledHeight() * CleanYfac + 4, pausedby, DrawTag_CleanSize, true, DrawTag_End);
			}
		}
	}

	if (D_DrawIcon != nullptr)
	{
		FTexture *icon = TexMan[TexMan.CheckForTexture(D_DrawIcon, TEXUSE_Any)];
		D_DrawIcon = nullptr;
		if (icon != nullptr)
		{
			screen->DrawTexture(icon, 160 - icon->GetScaledWidth() / 2, 100 - icon->GetScaledHeight() / 2,
				DrawTag_Virtual320x200, true, DrawTag_End);
		}
		NoWipe = 10;
	}

	if (wipe)
	{
		// The wipe runs its own loop: no game tic runs until the new screen is in place.
		S_SetSfxPaused(true, 1);
		I_FreezeTime(true);
		screen->WipeEndScreen();
		uint32_t wipestart = I_MSTime();
		NetUpdate();
		bool done;
		do
		{
			uint32_t now;
			int diff;
			do
			{
				I_WaitVBL(2);
				now = I_MSTime();
				diff = int((now - wipestart) * 40 / 1000);
			} while (diff < 1);
			wipestart = now;
			done = screen->WipeDo(1);
			C_DrawConsole(hw2d);
			M_Drawer();
			screen->Update();
			NetUpdate();
		} while (!done);
		screen->WipeCleanup();
		I_FreezeTime(false);
		S_SetSfxPaused(false, 1);
	}
	else
	{
		NetUpdate();
		C_DrawConsole(hw2d);
		M_Drawer();
		FStat::PrintStat();
		screen->Update();
	}
	FrameCycles = I_MSTime() - start;
}

void D_ErrorCleanup()
{
	screen->Unlock();
	bglobal.RemoveAllBots(true);
	D_QuitNetGame();
	// The game the demo belongs to is gone: playback ends here rather than reading on at the
	// console (a timed demo ends the program with its count), and a recording keeps what came
	// before the error.
	if (demoplayback || demorecording)
	{
		G_CheckDemoStatus();
	}
	Net_ClearBuffers();
	// The players keep their bodies until the full console replaces the level at the next tic: a
	// frame drawn before then still needs the view's body (a new game resets them anyway).
	singletics = false;
	// The player counts as living: one still entering would be reborn by the next game tic, which in
	// single play starts the failed map again, and so on forever.
	playeringame[0] = true;
	players[0].playerState = PST_LIVE;
	gameaction = ga_fullconsole;
	if (gamestate == GS_DEMOSCREEN)
	{
		menuactive = MENU_Off;
	}
	// A frame cut short leaves sky boxes entered and 3D-floor clips behind; the next frame must
	// start from none.
	if (Renderer != nullptr)
	{
		Renderer->ErrorCleanup();
	}
}

// =============================================================================================
// The title sequence: the title page, the advisory, the data's demos and the credit pages in turn,
// or a title map when the data has one.

bool advancedemo;
bool usergame;
bool M_DemoNoPlay;
int demosequence;
int pagetic;
FTexture *Page;
FTexture *Advisory;
bool PageBlank;
static int democount;
static int pagecount;
static char demoname[9] = "DEMO1";

static const char *const fullVoices[6] = {
	"kvox/pro1", "kvox/pro2", "kvox/pro3", "kvox/pro4", "kvox/pro5", "kvox/pro6",
};

// Seconds of a page as tics, taken in single precision and truncated.
static int PageTics(float seconds)
{
	return int(seconds * 35.f);
}

void D_StartTitle()
{
	gameaction = ga_nothing;
	demosequence = -1;
	D_AdvanceDemo();
}

void D_AdvanceDemo()
{
	advancedemo = true;
}

void D_PageTicker()
{
	if (--pagetic < 0)
	{
		D_AdvanceDemo();
	}
}

// Forgets the page, letting its pixels go.
static void DropPage()
{
	if (Page != nullptr)
	{
		Page->Unload();
		Page = nullptr;
	}
}

static void SetPage(const char *name)
{
	DropPage();
	if (name != nullptr && *name != 0)
	{
		FTextureID id = TexMan.CheckForTexture(name, TEXUSE_Any);
		Page = id.isValid() ? TexMan[id] : nullptr;
	}
}

void D_DoKestelAdvanceDemo()
{
	const char *pagename = nullptr;
	gamestate = GS_DEMOSCREEN;
	PageBlank = false;
	int voice = -1;
	switch (demosequence)
	{
	case 1:
		pagetic = 10;
		pagename = "";
		PageBlank = true;
		S_Sound(34, "bishop/active", 1, 1);
		break;
	case 2:
		pagetic = 140;
		pagename = "RGELOGO";
		break;
	case 3:
		pagetic = 245;
		pagename = "PANEL1";
		voice = 0;
		S_StartMusic((gameinfo.flags & GI_TEASER2) ? "d_fmintr" : "d_intro");
		break;
	case 4:
		pagetic = 315;
		pagename = "PANEL2";
		voice = 1;
		break;
	case 5:
		pagetic = 420;
		pagename = "PANEL3";
		voice = 2;
		break;
	case 6:
		pagetic = 385;
		pagename = "PANEL4";
		voice = 3;
		break;
	case 7:
		pagetic = 350;
		pagename = "PANEL5";
		voice = 4;
		break;
	case 8:
		pagetic = 560;
		pagename = "PANEL6";
		voice = 5;
		break;
	case 10:
		pagetic = 420;
		pagename = "CREDIT";
		wipegamestate = -2;
		break;
	default:
		pagetic = 210;
		pagename = "TITLEPIC";
		S_StartMusic(Wads.CheckNumForName("d_logo", ns_music) >= 0 ? "d_logo" : "");
		C_HideConsole();
		break;
	}
	if (voice >= 0)
	{
		S_Sound(34, fullVoices[voice], 1, 1);
	}
	if (demosequence++ > 10)
	{
		demosequence = 0;
	}
	if (demosequence == 9)
	{
		demosequence = 10;
	}
	if (pagename != nullptr)
	{
		DropPage();
		if (*pagename != 0)
		{
			SetPage(pagename);
		}
	}
}

void D_DoAdvanceDemo()
{
	advancedemo = false;
	if (gameaction != ga_nothing)
	{
		return;
	}
	BlendR = BlendG = BlendB = BlendA = 0;
	players[consoleplayer].playerState = PST_LIVE;
	usergame = false;
	paused = 0;

	if (P_CheckMapData("TITLEMAP"))
	{
		G_InitNew("TITLEMAP", true);
		return;
	}
	if (gameinfo.gametype == GAME_Kestel)
	{
		D_DoKestelAdvanceDemo();
		return;
	}

	const char *pagename = "";
	bool title = false;
	switch (demosequence)
	{
	case 3:
		if (gameinfo.AdvisoryTime != 0)
		{
			FTextureID id = TexMan.CheckForTexture("ADVISOR", TEXUSE_Any);
			Advisory = id.isValid() ? TexMan[id] : nullptr;
			pagetic = PageTics(gameinfo.AdvisoryTime);
			demosequence = 1;
			break;
		}
		// Without an advisory the title page leads straight to the first demo.
		[[fallthrough]];
	case 1:
		Advisory = nullptr;
		if (!M_DemoNoPlay)
		{
			V_SetBorderNeedRefresh();
			democount++;
			mysnprintf(demoname + 4, sizeof(demoname) - 4, "%d", democount % 1000);
			if (Wads.CheckNumForName(demoname) < 0)
			{
				demosequence = 0;
				democount = 0;
			}
			else
			{
				G_DeferedPlayDemo(demoname);
				demosequence = 2;
				break;
			}
		}
		title = true;
		break;
	case 2:
		pagetic = PageTics(gameinfo.PageTime);
		gamestate = GS_DEMOSCREEN;
		if (gameinfo.CreditPages.Size() > 0)
		{
			pagename = gameinfo.CreditPages[pagecount].GetChars();
			pagecount = (pagecount + 1) % gameinfo.CreditPages.Size();
		}
		demosequence = 1;
		break;
	default:
		title = true;
		break;
	}
	if (title)
	{
		gamestate = GS_DEMOSCREEN;
		pagename = gameinfo.TitlePage.GetChars();
		pagetic = PageTics(gameinfo.TitleTime);
		S_ChangeMusic(gameinfo.TitleMusic.GetChars(), gameinfo.TitleOrder, false, false);
		demosequence = 3;
		pagecount = 0;
		C_HideConsole();
	}
	if (*pagename != 0)
	{
		SetPage(pagename);
	}
}

void D_PageDrawer()
{
	if (Page != nullptr)
	{
		screen->DrawTexture(Page, 0, 0, DrawTag_FillScreen, true, DrawTag_Masked, false, DrawTag_End);
		screen->FillBorder(nullptr);
	}
	else
	{
		screen->Clear(0, 0, screen->GetWidth(), screen->GetHeight(), 0, 0);
		if (!PageBlank)
		{
			screen->DrawText(SmallFont, CR_WHITE, 0, 0, "Page graphic goes here", DrawTag_End);
		}
	}
	if (Advisory != nullptr)
	{
		screen->DrawTexture(Advisory, 4, 160, DrawTag_Virtual320x200, true, DrawTag_End);
	}
}

// Leaving the demo screen lets the page go.
void D_DropPage()
{
	DropPage();
}

CCMD(endgame)
{
	if (!netgame)
	{
		gameaction = ga_fullconsole;
		demosequence = -1;
		G_CheckDemoStatus();
	}
}

bool D_FinishPendingOutput()
{
	G_TakePendingScreenShot();
	return G_FinishPendingSave();
}

void D_QuitProgram()
{
	exit(D_FinishPendingOutput() ? EXIT_SUCCESS : EXIT_FAILURE);
}

void D_SingleTic()
{
	I_StartTic();
	D_ProcessEvents();
	G_BuildTiccmd(&netcmds[consoleplayer][maketic % BACKUPTICS]);
	if (advancedemo)
	{
		D_DoAdvanceDemo();
	}
	C_Ticker();
	M_Ticker();
	G_Ticker();
	// The listener follows the view, or a timed demo's sounds come from where it began.
	S_UpdateSounds(players[consoleplayer].camera);
	++gametic;
	++maketic;
	GC::CheckGC();
	Net_NewMakeTic();
}

void D_TolmLoop()
{
	int lasttic = 0;
	vid_cursor.Callback();
	for (;;)
	{
		// Between frames the world is whole: no tic half run, no interpolation applied. A quit
		// request from a signal handler or the window is carried out here.
		if (I_QuitRequested())
		{
			D_QuitProgram();
		}
		try
		{
			if (gametic > lasttic)
			{
				lasttic = gametic;
				I_StartFrame();
			}
			if (singletics)
			{
				D_SingleTic();
			}
			else
			{
				TryRunTics();
			}
			I_StartTic();
			D_Display();
		}
		catch (const CRecoverableError &error)
		{
			if (error.GetMessage() != nullptr)
			{
				Printf(PRINT_BOLD, "\n%s\n", error.GetMessage());
			}
			D_ErrorCleanup();
		}
	}
}

// =============================================================================================
// Start-up.

// A restart is refused, rather than left to end the process, while a start-up pass runs (every
// pass runs the command line's commands again, so a restart there would never end) and in the
// main loop of a demo given on the command line, which runs outside the restart handler.
static bool StartupPassRunning;
static bool CommandLineDemoLoop;

CCMD(restart)
{
	if (StartupPassRunning)
	{
		Printf("Cannot restart while the engine starts\n");
		return;
	}
	if (CommandLineDemoLoop)
	{
		Printf("Cannot restart while a demo from the command line runs\n");
		return;
	}
	static const char *const dropped[] = { "-iwad", "-tkr", "-tkx", "-playdemo", "-file", "-altdeath",
		"-deathmatch", "-skill", "-savedir", "-xlat", "-oldsprites" };
	for (const char *option : dropped)
	{
		Args->RemoveArgs(option);
	}
	for (int i = 1; i < argv.argc(); ++i)
	{
		Args->AppendArg(argv[i]);
	}
	throw CRestartException();
}

void D_TolmInit()
{
	M_FindResponseFile();
	Args->CollectFiles("-tkr", ".tkr");
	Args->CollectFiles("-tkx", ".tkx");
	Args->CollectFiles("-exec", ".cfg");
	Args->CollectFiles("-playdemo", ".lmp");
	Args->CollectFiles("-file", nullptr);

	gamestate = GS_STARTUP;
	SetLanguageIDs();

	const char *v = Args->CheckValue("-rngseed");
	if (v != nullptr)
	{
		staticrngseed = rngseed = uint32_t(atoi(v));
		use_staticrng = true;
		Printf("D_TolmInit: Static RNGseed %d set.\n", int(rngseed));
	}
	else
	{
		rngseed = I_MakeRNGSeed();
		use_staticrng = false;
	}
	FRandom::StaticClearRandom();

	Printf("M_LoadDefaults: Load system defaults.\n");
	M_LoadDefaults();
}

// A -warp argument read as atoi reads it (digits after an optional sign, 0 for none), but a
// number no int holds is refused with a message instead of becoming some other map.
static bool WarpNumber(const char *text, int &value)
{
	errno = 0;
	char *end = nullptr;
	long long v = strtoll(text, &end, 10);
	// Text that is no number, or a number below 1, names no map: said so, rather than warping to
	// a made-up name or falling back to the title without a word.
	if (end == text || *end != '\0' || errno == ERANGE || v < 1 || v > INT_MAX)
	{
		Printf("-warp: %s is not a map number\n", text);
		return false;
	}
	value = int(v);
	return true;
}

void CheckCmdLine()
{
	int flags = dmflags;
	Printf("Checking cmd-line parameters...\n");
	if (Args->CheckParm("-nomonsters") || *nomocheck) flags |= DF_NO_MONSTERS;
	if (Args->CheckParm("-respawn") || *respawncheck) flags |= DF_MONSTERS_RESPAWN;
	if (Args->CheckParm("-fast") || *fastmonsterscheck) flags |= DF_FAST_MONSTERS;
	if (Args->CheckParm("-fistonly")) fistonlycheck = true;

	if (Args->CheckParm("-knuckle") || *knucklecheck)
	{
		devparm = Args->CheckParm("-devparm") != 0;
	}
	if (Args->CheckParm("-altdeath"))
	{
		deathmatch = 1;
		flags |= DF_ITEMS_RESPAWN;
	}
	else if (Args->CheckParm("-deathmatch"))
	{
		deathmatch = 1;
		flags |= DF_WEAPONS_STAY | DF_ITEMS_RESPAWN;
	}
	dmflags = flags;

	startmap = gameinfo.gametype == GAME_Sorvu ? "&wt@01" : (gameinfo.flags & GI_MAPxx) ? "MAP01" : "E1M1";
	autostart = StoredWarp.IsNotEmpty();

	const char *v = Args->CheckValue("-skill");
	if (v != nullptr)
	{
		// Skills are numbered from 1; the range of this game's skills is checked once they are
		// read (G_VerifySkill).
		if (v[0] >= '0' && v[0] <= '9')
		{
			gameskill = v[0] - '1';
		}
		else
		{
			Printf("-skill: %s is not a skill number\n", v);
		}
		autostart = true;
	}

	FString *warpargs;
	int numwarp = Args->CheckParmList("-warp", &warpargs);
	int warpat = Args->CheckParm("-warp");
	if (warpat > 0 && numwarp == 0)
	{
		// What follows reads as another option (a negative number does): still no map.
		if (warpat + 1 < Args->NumArgs())
		{
			Printf("-warp: %s is not a map number\n", Args->GetArg(warpat + 1));
		}
		else
		{
			Printf("-warp: no map number given\n");
		}
	}
	if (numwarp > 0)
	{
		const bool mapxx = (gameinfo.flags & GI_MAPxx) != 0;
		int first, second = 10;
		if (WarpNumber(warpargs[0], first) && (mapxx || numwarp < 2 || WarpNumber(warpargs[1], second)))
		{
			int ep = 1, map = first;
			if (!mapxx)
			{
				ep = first;
				map = second;
				if (map < 1 || map > 9)
				{
					map = ep;
					ep = 1;
				}
			}
			startmap = CalcMapName(ep, map);
			autostart = true;
		}
	}

	FString mapvalue = Args->TakeValue("+map");
	if (mapvalue.IsNotEmpty())
	{
		if (P_CheckMapData(mapvalue))
		{
			startmap = mapvalue;
			autostart = true;
		}
		else
		{
			Printf("Can't find map %s\n", mapvalue.GetChars());
		}
	}

	if (devparm)
	{
		Printf("%s", GStrings("D_DEVSTR"));
	}

	v = Args->CheckValue("-turbo");
	if (v != nullptr)
	{
		double amt = atof(v);
		Printf("turbo scale: %.0f%%\n", amt);
		turbo = float(amt);
	}

	// The bots named after -bots join, one after another, once the first level has started.
	{
		FString *botnames;
		int botcount = Args->CheckParmList("-bots", &botnames);
		if (botcount > 0)
		{
			bglobal.queuedBots.Clear();
			for (int i = 0; i < botcount; ++i)
			{
				bglobal.queuedBots.Push(botnames[i]);
			}
			bglobal.queuePos = 0;
			bglobal.botsWanted = botcount;
		}
	}

	v = Args->CheckValue("-timer");
	if (v != nullptr)
	{
		double time = strtod(v, nullptr);
		Printf("Levels will end after %g minute%s.\n", time, time > 1 ? "s" : "");
		timelimit = float(time);
	}
	if (Args->CheckParm("-qrn"))
	{
		Printf("Quorvane: Levels will end after 20 minutes\n");
		timelimit = 20.f;
	}

	if (StartScreen != nullptr)
	{
		if (*deathmatch) StartScreen->AppendStatusLine("DeathMatch...");
		if (dmflags & DF_NO_MONSTERS) StartScreen->AppendStatusLine("No Monsters...");
		if (dmflags & DF_MONSTERS_RESPAWN) StartScreen->AppendStatusLine("Respawning...");
		if (autostart)
		{
			FString temp;
			temp.Format("Warp to map %s, Skill %d ", startmap.GetChars(), *gameskill + 1);
			StartScreen->AppendStatusLine(temp);
		}
	}
}

// Whether the IWAD holds a map named MAPnn other than MAP01: a demo edition may begin later.
static bool HasNumberedMap()
{
	int first = Wads.GetFirstLump(1), last = Wads.GetLastLump(1);
	for (int lump = first; lump >= 0 && lump <= last; ++lump)
	{
		char name[9];
		Wads.GetLumpName(name, lump);
		if (strncmp(name, "MAP", 3) == 0 && isdigit((unsigned char)name[3]) && isdigit((unsigned char)name[4])
			&& name[5] == 0 && Wads.GetLumpNamespace(lump) == ns_global)
		{
			return true;
		}
	}
	return false;
}

void SetMapxxFlag()
{
	int lump_name = Wads.CheckNumForName("MAP01", ns_global, 1);
	int lump_wad = Wads.CheckNumForFullName("maps/map01.wad", 1);
	int lump_map = Wads.CheckNumForFullName("maps/map01.map", 1);
	if (lump_name >= 0 || lump_wad >= 0 || lump_map >= 0 || HasNumberedMap())
	{
		gameinfo.flags |= GI_MAPxx;
	}
}

bool ConsiderPatches(const char *arg)
{
	FString *args;
	int argc = Args->CheckParmList(arg, &args);
	for (int i = 0; i < argc; ++i)
	{
		const char *f = BaseFileSearch(args[i], ".tkr");
		if (f == nullptr) f = BaseFileSearch(args[i], ".tkx");
		if (f != nullptr)
		{
			FString path = f;
			D_LoadTkrFile(path);
		}
	}
	return argc > 0;
}

FExecList *D_MultiExec(DArgs *list, FExecList *exec)
{
	for (int i = 0; i < list->NumArgs(); ++i)
	{
		exec = C_ParseExecFile(list->GetArg(i), exec);
	}
	return exec;
}

static void FinalGC()
{
	Args = nullptr;
	GC::FullGC();
	GC::DelSoftRootHead();
}

// Opens the hash file of -hashfiles and writes its head.
static void OpenHashFile()
{
	const char *name = "fileinfo.txt";
	Printf("Hashing loaded content to: %s\n", name);
	hashfile = fopen(name, "w");
	if (hashfile == nullptr)
	{
		return;
	}
	fprintf(hashfile, "%s version %s (%s)\n", GAMENAME, GetVersionString(), GetGitHash());
#ifdef __VERSION__
	fprintf(hashfile, "Compiler version: %s\n", __VERSION__);
#else
	fprintf(hashfile, "Compiler version: unknown\n");
#endif
	fprintf(hashfile, "Command line:");
	for (int i = 0; i < Args->NumArgs(); ++i)
	{
		fprintf(hashfile, " %s", Args->GetArg(i));
	}
	fprintf(hashfile, "\n");
}

// What start-up keeps from its first steps to every pass: the engine archive and the IWAD
// definitions (read again after each pass deleted them).
static FString basewad;
static FIWadManager *iwad_man;

void D_StartupPass()
{
	if (restart)
	{
		C_InitConsole(screen->GetWidth(), screen->GetHeight(), true);
	}
	nospriterename = false;

	GetCmdLineFiles(pwads);
	FString iwad = CheckGameInfo(pwads);
	if (iwad.IsEmpty()) iwad = lastIWAD;

	if (iwad_man == nullptr)
	{
		iwad_man = new FIWadManager;
		iwad_man->ParseIWadInfos(basewad);
	}
	const FIWADInfo *iwad_info = iwad_man->FindIWAD(allwads, iwad, basewad);
	gameinfo.gametype = uint32_t(iwad_info->GameType);
	gameinfo.flags = iwad_info->Flags;
	gameinfo.ConfigName = iwad_info->Config;
	// A restart drops -iwad from the command line: without a GAMEINFO lump naming one, the next
	// pass asks for the file this one chose, not for the search's first find.
	lastIWAD = iwad.IsNotEmpty() ? iwad : iwad_man->GetChosenPath();

	FBaseCVar::DisableCallbacks();
	GameConfig->DoGameSetup(gameinfo.ConfigName);

	AddAutoloadFiles(iwad_info->Autoname);

	// The console scripts run once the lump directory, bindings and CVARINFO variables exist.
	FExecList *exec;
	{
		DArgs *execFiles = new DArgs;
		GameConfig->AddAutoexec(execFiles, gameinfo.ConfigName);
		exec = D_MultiExec(execFiles, nullptr);
		execFiles->Destroy();
		execFiles = Args->GatherFiles("-exec");
		exec = D_MultiExec(execFiles, exec);
		execFiles->Destroy();
		exec = C_ParseCmdLineParams(exec);
	}

	CopyFiles(allwads, pwads);
	if (exec != nullptr)
	{
		exec->AddPullins(allwads);
	}
	pwads.Clear();
	pwads.ShrinkToFit();

	if (hashfile != nullptr)
	{
		Printf("Notice: File hashing is incredibly verbose. Expect loading files to take much longer than usual.\n");
	}
	Printf("W_Init: Init WADfiles.\n");
	Wads.InitMultipleFiles(allwads);
	allwads.Clear();
	allwads.ShrinkToFit();
	SetMapxxFlag();

	GameConfig->DoKeySetup(gameinfo.ConfigName);
	ParseCVarInfo();

	if (exec != nullptr)
	{
		exec->ExecCommands();
		delete exec;
		exec = nullptr;
	}

	GStrings.LoadStrings(false);
	V_InitFontColors();
	CT_Init();

	if (!restart)
	{
		Printf("I_Init: Setting up machine state.\n");
		I_Init();
		I_CreateRenderer();
	}

	Printf("V_Init: allocate screen.\n");
	V_Init(restart != 0);

	FBaseCVar::EnableCallbacks();

	Printf("S_Init: Setting up sound.\n");
	S_Init();

	Printf("ST_Init: Init startup screen.\n");
	// A restart's plain screen stays until the next restart replaces it.
	DeleteStartupScreen();
	if (restart)
	{
		StartScreen = new FStartupScreen(0);
	}
	else
	{
		StartScreen = FStartupScreen::CreateInstance(TexMan.GuesstimateNumTextures() + 5);
	}

	ParseCompatibility();
	CheckCmdLine();

	S_ParseReverbDef();
	Printf("S_InitData: Load sound definitions.\n");
	S_InitData();

	Printf("G_ParseMapInfo: Load map definitions.\n");
	G_ParseMapInfo(iwad_info->Mapinfo);
	ReadStatistics();
	S_ParseMusInfo();

	Printf("Texman.Init: Init texture manager.\n");
	TexMan.Init();
	C_InitConback();

	Printf("ParseTeamInfo: Load team definitions.\n");
	TeamLibrary.ParseTeamInfo();

	FActorInfo::StaticInit();
	// The player classes come before KEYCONF, which may change them.
	SetupPlayerClasses();
	D_LoadWadSettings();
	if (PlayerClasses.Size() == 0)
	{
		// KEYCONF may clear them all; nothing could be spawned for a player.
		I_FatalError("No player classes defined");
	}
	// The local player's class was named before the classes existed.
	playerclass.Callback();

	StartScreen->Progress();
	Printf("R_Init: Init %s refresh subsystem.\n", gameinfo.ConfigName.GetChars());
	StartScreen->LoadingStatus("Loading graphics", 0x3f);
	R_Init();

	Printf("DecalLibrary: Load decals.\n");
	DecalLibrary.ReadAllDecals();

	bool patched = ConsiderPatches("-tkr");
	patched = ConsiderPatches("-tkx") || patched;
	if (!patched && gameinfo.gametype == GAME_Tolm && GameConfig->SetSection("Tolm.DefaultTinkrite"))
	{
		const char *key;
		const char *value;
		TArray<FString> patches;
		while (GameConfig->NextInSection(key, value))
		{
			if (strcasecmp(key, "Path") == 0 && FileExists(value)) patches.Push(value);
		}
		for (const FString &file : patches)
		{
			Printf("Applying patch %s\n", file.GetChars());
			D_LoadTkrFile(file);
		}
	}
	D_LoadTkrLumps();
	FinishTkrPatch();

	InitActorNumsFromMapinfo();
	InitSpawnablesFromMapinfo();
	FActorInfo::StaticSetActorNums();

	Printf("M_Init: Init menus.\n");
	M_Init();

	Printf("P_Init: Init Playloop state.\n");
	StartScreen->LoadingStatus("Init game engine", 0x3f);
	AM_StaticInit();
	P_Init();
	// The sprite frames need the sprite pictures and every actor class's sprite names.
	R_InitSprites();
	P_SetupWeapons_ntohton();
	SBarInfo::Load();
	HUD_InitHud();

	for (const char *key : { "STARTUP1", "STARTUP2", "STARTUP3", "STARTUP4", "STARTUP5" })
	{
		const char *text = GStrings[key];
		if (text != nullptr && *text != 0)
		{
			Printf("%s\n", text);
		}
	}

	if (!restart)
	{
		Printf("D_CheckNetGame: Checking network game status.\n");
		StartScreen->LoadingStatus("Checking network game status.", 0x3f);
		D_CheckNetGame();
	}

	FBaseCVar::EnableNoSet();

	delete iwad_man;
	iwad_man = nullptr;

	gamestate = GS_FULLCONSOLE;
	Net_NewMakeTic();
	DThinker::RunThinkers();
	gamestate = GS_STARTUP;
}

// The first pass's ending: demos, the real video mode and the first game or title.
static void D_StartPlay()
{
	if (*recorddemocheck)
	{
		G_RecordDemo("tarvel_demo_recorded_via_checkbox");
		autostart = true;
	}
	if (const char *v = Args->CheckValue("-record"))
	{
		G_RecordDemo(v);
		autostart = true;
	}

	DeleteStartupScreen();
	S_Sound(CHAN_BODY, "misc/startupdone", 1, ATTN_NONE);

	if (Args->CheckParm("-norun"))
	{
		throw CNoRunExit();
	}

	V_Init2();
	M_InitVideoModesMenu();
	// The console's lines are as wide as the real screen, not the placeholder's.
	C_NewModeAdjust();
	UpdateJoystickMenu(nullptr);

	if (const char *v = Args->CheckValue("-loadgame"))
	{
		FString file = v;
		FixPathSeperator(file);
		DefaultExtension(file, ".wbk");
		G_LoadGame(file, false);
	}
	if (const char *v = Args->CheckValue("-playdemo"))
	{
		singledemo = true;
		G_DeferedPlayDemo(v);
		CommandLineDemoLoop = true;
		D_TolmLoop();
	}
	if (const char *v = Args->CheckValue("-timedemo"))
	{
		G_TimeDemo(v);
		CommandLineDemoLoop = true;
		D_TolmLoop();
	}

	// What the command line's commands asked of the game (a map, a screenshot) outlives the start
	// of the first game or the title, which forget any pending game action.
	gameaction_t asked = gameaction;
	if (gameaction != ga_loadgame && gameaction != ga_loadgamehidecon)
	{
		if (autostart || netgame)
		{
			if (!Args->CheckParm("-warpwipe"))
			{
				NoWipe = TICRATE;
			}
			CheckWarpTransMap(startmap, true);
			if (demorecording)
			{
				G_BeginRecording(startmap);
			}
			G_InitNew(startmap, false);
			if (StoredWarp.IsNotEmpty())
			{
				AddCommandString(StoredWarp);
				StoredWarp = "";
			}
		}
		else
		{
			// The title's first page is up before the first frame, so that an action the command
			// line asked for (a screenshot) finds it there.
			D_StartTitle();
			D_DoAdvanceDemo();
		}
		// The +map option is read twice: as the start map, and like every +word as a map
		// command. The new game that command asked for is the one just started, and a second
		// start would load the map again.
		bool started = (autostart || netgame) && asked == ga_newgame2 &&
			d_mapname.CompareNoCase(level.MapName) == 0;
		if (gameaction == ga_nothing && !started)
		{
			gameaction = asked;
		}
	}
	else if (demorecording)
	{
		G_BeginRecording(nullptr);
	}
	addterm(D_QuitNetGame, "D_QuitNetGame");
}

void D_RestartCleanup()
{
	// The title pages name textures that the restart frees.
	Page = Advisory = nullptr;
	S_StopMusic(true);
	S_StopAllChannels();
	M_ClearMenus();
	// A finale's pages are textures and classes that the restart frees.
	F_EndFinale();
	ST_Clear();
	D_ErrorCleanup();
	P_FreeLevelData();
	P_FreeExtraLevelData();
	M_SaveDefaults(nullptr);
	V_ClearFonts();
	R_DeinitTranslationTables();
	gameinfo.~gameinfo_t();
	new (&gameinfo) gameinfo_t;
	S_Shutdown();
	C_ClearAliases();
	C_ClearWaitingCommands();
	DestroyCVarsFlagged(CVF_MOD);
	GC::FullGC();
	// The player class list names classes that are about to be freed.
	PlayerClasses.Clear();
	PClass::ClearRuntimeData();
	++restart;
}

void D_TolmStart()
{
	FString logfile = Args->TakeValue("+logfile");
	if (logfile.IsNotEmpty())
	{
		FString command;
		command.Format("logfile \"%s\"", logfile.GetChars());
		AddCommandString(command);
	}
	if (Args->CheckParm("-hashfiles"))
	{
		OpenHashFile();
	}

	D_TolmInit();

	const char *found = BaseFileSearch(BASEWAD, nullptr, true);
	if (found == nullptr)
	{
		I_FatalError("Cannot find %s", BASEWAD);
	}
	basewad = found;

	iwad_man = new FIWadManager;
	iwad_man->ParseIWadInfos(basewad);
	GameConfig->DoAutoloadSetup(iwad_man);

	PClass::StaticInit();
	addterm(FinalGC, "FinalGC");
}

void D_TolmMain()
{
	D_TolmStart();
	for (;;)
	{
		StartupPassRunning = true;
		D_StartupPass();
		StartupPassRunning = false;
		if (restart)
		{
			screen->GameRestart();
			C_NewModeAdjust();
			M_InitVideoModesMenu();
			D_StartTitle();
			setmodeneeded = false;
		}
		else
		{
			D_StartPlay();
		}
		try
		{
			D_TolmLoop();
		}
		catch (const CRestartException &)
		{
			D_RestartCleanup();
		}
	}
}
