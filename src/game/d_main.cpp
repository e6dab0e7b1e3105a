// Engine start-up: the command line, the start-up passes, restarts and the first game or title.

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
#include "b_bot.h"
#include "intermission.h"
#include "d_player.h"
#include "r_translate.h"
#include "sprites.h"
#include "p_things.h"
#include "info.h"
#include "c_bind.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "compatibility.h"
#include "d_tkrpatch.h"
#include "d_iwad.h"
#include "d_net.h"
#include "decallib.h"
#include "gamedef.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "sbar.h"
#include "shared_hud.h"
#include "sbarinfo.h"
#include "gstrings.h"
#include "hardware.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_random.h"
#include "menu.h"
#include "p_setup.h"
#include "r_main.h"
#include "resourcefile.h"
#include "s_sound.h"
#include "st_start.h"
#include "statistics.h"
#include "teaminfo.h"
#include "textures.h"
#include "v_font.h"
#include "v_video.h"
#include "version.h"
#include "w_wad.h"
#include "a_weaponslots.h"
#include "dobject.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "stringtable.h"
#include "m_clampint.h"

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Float, timelimit);
EXTERN_CVAR(String, playerclass);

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
// The cursor from the picture of that name (any use, a graphic first); false when no picture has
// the name or the picture is too large for a cursor.
static bool SetCursorPicture(const char *name)
{
	FTextureID id = TexMan.CheckForTexture(name, TEXUSE_Graphic);
	if (!id.Exists())
	{
		Printf("Unknown texture: \"%s\"\n", name);
		return false;
	}
	return I_SetCursor(TexMan[id]);
}

// "None" shows the game's own cursor picture, or the system's arrow for a game without one. A
// picture that cannot be shown gives way to "cursor", the engine's own, and that to the arrow. The
// settings file sets the value before there are textures: the main loop sets the cursor again.
CUSTOM_CVAR(String, vid_cursor, "None", CVF_ARCHIVE | CVF_NOSTARTCALL)
{
	if (TexMan.NumTextures() == 0)
	{
		return;
	}
	bool res;
	if (strcasecmp(self, "None") == 0)
	{
		res = gameinfo.CursorPic.IsEmpty() ? I_SetCursor(nullptr) : SetCursorPicture(gameinfo.CursorPic.GetChars());
	}
	else
	{
		res = SetCursorPicture(self);
	}
	if (!res && !SetCursorPicture("cursor"))
	{
		I_SetCursor(nullptr);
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
		staticrngseed = rngseed = uint32_t(ClampedDigitBits(v, 10));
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

	// A value that is no finite number is refused as the console refuses it: the turbo scale
	// becomes integer move speeds, and a NaN time limit would end every level at once.
	UCVarValue text;
	v = text.String = Args->CheckValue("-turbo");
	if (v != nullptr && !turbo.RefusesNonFinite(text, CVT_String))
	{
		double amt = atof(v);
		Printf("turbo scale: %.0f%%\n", amt);
		turbo = float(amt);
	}

	// The bots named after -bots join, one after another, once the first level has started. The
	// list is made anew on every pass: the bots of the game before a restart do not join the next.
	{
		FString *botnames;
		int botcount = Args->CheckParmList("-bots", &botnames);
		bglobal.queuedBots.Clear();
		for (int i = 0; i < botcount; ++i)
		{
			bglobal.queuedBots.Push(botnames[i]);
		}
		bglobal.queuePos = 0;
		bglobal.botsWanted = botcount;
	}

	v = text.String = Args->CheckValue("-timer");
	if (v != nullptr && !timelimit.RefusesNonFinite(text, CVT_String))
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
	if (GameConfig != nullptr)
	{
		GameConfig->EndModSetup();
	}
	GC::FullGC();
	// The player class list names classes that are about to be freed.
	PlayerClasses.Clear();
	PClass::ClearRuntimeData();
	++restart;
}

void D_TolmStart()
{
	// Opened directly, not through the console command, so that no character of the path is
	// taken as command syntax.
	FString logfile = Args->TakeValue("+logfile");
	if (logfile.IsNotEmpty())
	{
		execLogfile(logfile.GetChars());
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
