// The level records and their lookups.
#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "am_map.h"
#include "g_level.h"
#include "d_netinf.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "d_main.h"
#include "engineerrors.h"
#include "dthinker.h"
#include "name.h"
#include "menu.h"
#include <stdint.h>
#include "basictypes.h"
#include "textures.h"
#include "b_bot.h"
#include "g_game.h"
#include "g_playerstarts.h"
#include "sbar.h"
#include "sbarinfo.h"
#include "i_timer.h"
#include "m_random.h"
#include "p_acs.h"
#include "s_sound.h"
#include "g_hub.h"
#include "g_snapshot.h"
#include "g_levelexit.h"
#include "statistics.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_sky.h"
#include "v_palette.h"
#include "v_text.h"
#include "v_video.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "qstrformat.h"
#include "gi.h"
#include "gstrings.h"
#include "m_compress.h"
#include "p_setup.h"
#include "r_state.h"
#include "w_wad.h"
#include "actor.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "gamestat.h"
#include "palentry.h"
#include "printing.h"
#include "stringtable.h"
#include "m_clampint.h"

FLevelLocals level;

// The level's default sky viewpoint is a root of the collector.
static void MarkDefaultSkybox()
{
	GC::Mark(level.DefaultSkybox);
}

static struct FLevelRoots
{
	FLevelRoots() { GC::AddRootMarker(GC::ROOT_SkyViewpoint, MarkDefaultSkybox); }
} LevelRoots;

TArray<level_info_t> wadlevelinfos;
TArray<cluster_info_t> wadclusterinfos;
level_info_t TheDefaultLevelInfo;
cluster_info_t TheDefaultClusterInfo;
TArray<FEpisode> AllEpisodes;

void DeinitIntermissions();

void level_info_t::Reset()
{
	levelnum = 0;
	MapName = "";
	NextMap = "";
	NextSecretMap = "";
	PName = "";
	SkyPic1 = SkyPic2 = "-NOFLAT-";
	FadeTable = "COLORMAP";
	F1Pic = "";
	BorderTexture = "";
	MapBackground = "";
	cluster = 0;
	partime = 0;
	sucktime = 0;
	flags = 0;
	// The third game's monsters wake by their own rules; everyone else's default to the lax ones.
	flags2 = gameinfo.gametype == GAME_Sorvu ? 0u : DWORD(LEVEL2_LAXMONSTERACTIVATION);
	flags3 = 0;
	Music = "";
	LevelName = "";
	WallVertLight = 8;
	WallHorizLight = -8;
	musicorder = 0;
	snapshot = nullptr;
	snapshotVer = 0;
	defered = nullptr;
	deferedCount = 0;
	skyspeed1 = skyspeed2 = 0;
	fadeto = 0;
	outsidefog = 0xff000000;
	cdtrack = 0;
	cdid = 0;
	gravity = 0;
	aircontrol = 0;
	WarpTrans = 0;
	airsupply = 20;
	compatflags = compatflags2 = 0;
	compatmask = compatmask2 = 0;
	Translator = "";
	DefaultEnvironment = 0;
	RedirectType = NAME_None;
	RedirectMap = "";
	EnterPic = "";
	ExitPic = "";
	InterMusic = "";
	intermusicorder = 0;
	SoundInfo = "";
	SndSeq = "";
	teamdamage = 0;
	specialactions.Clear();
	PrecacheSounds.Clear();
	MusicMap.Clear();
}

bool level_info_t::isValid()
{
	return MapName.Len() != 0 || this == &TheDefaultLevelInfo;
}

void level_info_t::ClearSnapshot()
{
	delete snapshot;
	snapshot = nullptr;
}

void level_info_t::ClearDefered()
{
	acsdefered_t *def = defered;
	while (def != nullptr)
	{
		acsdefered_t *next = def->NextDeferred;
		delete def;
		def = next;
	}
	defered = nullptr;
	deferedCount = 0;
}

// The display name. A string-table text may carry the map's own prefix ("E1M1: ", "7: "), which
// the statistics screen and automap do not want twice.
FString level_info_t::LookupLevelName()
{
	if (!(flags & LEVEL_LOOKUPLEVELNAME)) return LevelName;

	const char *thename = GStrings[LevelName.GetChars()];
	if (thename == nullptr) return LevelName;

	char checkstring[32];
	checkstring[0] = 0;
	if (MapName.Len() > 3 && MapName[0] == 'E' && MapName[2] == 'M')
	{
		mysnprintf(checkstring, sizeof(checkstring), "%s: ", MapName.GetChars());
	}
	else if (MapName.Len() > 3 && strncasecmp(MapName.GetChars(), "MAP", 3) == 0)
	{
		mysnprintf(checkstring, sizeof(checkstring), "%d: ", ClampedDigits(MapName.GetChars() + 3));
	}
	else if (MapName.Len() >= 6 && strncasecmp(MapName.GetChars(), "LEVEL", 5) == 0)
	{
		mysnprintf(checkstring, sizeof(checkstring), "%d: ", ClampedDigits(MapName.GetChars() + 5));
	}
	const char *lookedup = checkstring[0] != 0 ? strstr(thename, checkstring) : nullptr;
	return lookedup != nullptr ? FString(lookedup + strlen(checkstring)) : FString(thename);
}

// The first player in the game whose body holds the redirect item decides the level.
level_info_t *level_info_t::CheckLevelRedirect()
{
	if (RedirectType == NAME_None)
	{
		return nullptr;
	}
	const PClass *type = PClass::FindClass(RedirectType);
	if (type == nullptr || type->ActorInfo == nullptr)
	{
		return nullptr;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].mo != nullptr && players[i].mo->FindInventory(type) != nullptr)
		{
			return P_CheckMapData(RedirectMap.GetChars()) ? FindLevelInfo(RedirectMap.GetChars(), true) : nullptr;
		}
	}
	return nullptr;
}

void cluster_info_t::Reset()
{
	cluster = 0;
	FinaleFlat = "";
	ExitText = "";
	EnterText = "";
	MessageMusic = "";
	musicorder = 0;
	flags = 0;
	cdtrack = 0;
	ClusterName = "";
	cdid = 0;
}

level_info_t *FindLevelInfo(const char *mapname, bool allowdefault)
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); i++)
	{
		if (strcasecmp(mapname, wadlevelinfos[i].MapName.GetChars()) == 0) return &wadlevelinfos[i];
	}
	if (!allowdefault) return nullptr;
	if (TheDefaultLevelInfo.LevelName.IsEmpty())
	{
		TheDefaultLevelInfo.SkyPic1 = TheDefaultLevelInfo.SkyPic2 = "SKY1";
		TheDefaultLevelInfo.LevelName = "Unnamed";
	}
	return &TheDefaultLevelInfo;
}

// The key strcasecmp compares by.
static std::string LevelInfoKey(const char *mapname)
{
	std::string key(mapname);
	for (char &c : key) c = char(tolower((unsigned char)c));
	return key;
}

void FLevelInfoIndex::TakeInNew()
{
	if (Indexed > wadlevelinfos.Size())
	{
		First.clear();
		Numbered.clear();
		Indexed = 0;
	}
	for (; Indexed < wadlevelinfos.Size(); Indexed++)
	{
		const level_info_t &info = wadlevelinfos[Indexed];
		First.emplace(LevelInfoKey(info.MapName.GetChars()), Indexed);
		if (info.levelnum != 0) Numbered[info.levelnum].push_back(Indexed);
	}
}

level_info_t *FLevelInfoIndex::Find(const char *mapname)
{
	TakeInNew();
	auto found = First.find(LevelInfoKey(mapname));
	return found == First.end() ? nullptr : &wadlevelinfos[found->second];
}

void FLevelInfoIndex::SetLevelNum(level_info_t *info, int num)
{
	// Number 0 is no number: clearing it from the records that have it changes nothing.
	if (num == 0)
	{
		info->levelnum = 0;
		return;
	}
	TakeInNew();
	std::vector<unsigned> &holders = Numbered[num];
	const unsigned count = wadlevelinfos.Size();
	for (unsigned at : holders)
	{
		if (at < count && wadlevelinfos[at].levelnum == num) wadlevelinfos[at].levelnum = 0;
	}
	info->levelnum = num;
	holders.clear();
	if (count > 0 && info >= &wadlevelinfos[0] && info < &wadlevelinfos[0] + count)
	{
		holders.push_back(unsigned(info - &wadlevelinfos[0]));
	}
}

level_info_t *FindLevelByNum(int num)
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); i++)
	{
		if (wadlevelinfos[i].levelnum == num) return &wadlevelinfos[i];
	}
	return nullptr;
}

// A warp-translation name ("&wt@" and a number, the letters in any case) stands for the map whose
// warp number it is; the last definition with that number wins, so an add-on can take it over.
// Without one, substitute makes it "MAP" and the two characters after the "@".
bool CheckWarpTransMap(FString &mapname, bool substitute)
{
	if (mapname.Len() < 4 || mapname[0] != '&' || (mapname[1] & 0xDF) != 'W' ||
		(mapname[2] & 0xDF) != 'T' || mapname[3] != '@')
	{
		return false;
	}
	int num = ClampedDigits(mapname.GetChars() + 4);
	for (int i = int(wadlevelinfos.Size()) - 1; i >= 0; i--)
	{
		if (wadlevelinfos[i].WarpTrans == num)
		{
			mapname = wadlevelinfos[i].MapName;
			return true;
		}
	}
	if (substitute)
	{
		FString twodigits(mapname.GetChars() + 4, mapname.Len() >= 6 ? 2 : mapname.Len() - 4);
		mapname = "MAP" + twodigits;
	}
	return false;
}

cluster_info_t *FindClusterInfo(int cluster)
{
	for (unsigned i = 0; i < wadclusterinfos.Size(); i++)
	{
		if (wadclusterinfos[i].cluster == cluster) return &wadclusterinfos[i];
	}
	return &TheDefaultClusterInfo;
}

int GetDefaultLevelNum(const char *mapname)
{
	if (strncasecmp(mapname, "MAP", 3) == 0 && strlen(mapname) <= 5)
	{
		int mapnum = ClampedDigits(mapname + 3);
		if (mapnum >= 1 && mapnum <= 99) return mapnum;
	}
	else if (mapname[0] == 'E' && mapname[1] >= '0' && mapname[1] <= '9' &&
		mapname[2] == 'M' && mapname[3] >= '0' && mapname[3] <= '9')
	{
		int epinum = mapname[1] - '1';
		int mapnum = mapname[3] - '0';
		return epinum * 10 + mapnum;
	}
	return 0;
}

void SetLevelNum(level_info_t *info, int num)
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); ++i)
	{
		if (wadlevelinfos[i].levelnum == num) wadlevelinfos[i].levelnum = 0;
	}
	info->levelnum = num;
}

FString CalcMapName(int episode, int level)
{
	FString lumpname;
	if (gameinfo.flags & GI_MAPxx)
	{
		lumpname.Format("MAP%02d", level);
	}
	else if (episode >= 0 && episode <= 9 && level >= 0 && level <= 9)
	{
		lumpname << 'E' << char('0' + episode) << 'M' << char('0' + level);
	}
	else
	{
		// No such map in an episodic game, but a name that says which one was asked for
		// (-warp 40 looks for E1M40), never punctuation or an empty name in the message.
		lumpname.Format("E%dM%d", episode, level);
	}
	return lumpname;
}

FName G_EndSequenceName(const char *mapname)
{
	if (strncmp(mapname, "enDSeQ", 6) != 0 || strlen(mapname) != 10) return NAME_None;
	int index = 0;
	for (int i = 6; i < 10; i++)
	{
		char c = mapname[i];
		int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 :
			c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
		if (digit < 0) return NAME_None;
		index = index * 16 + digit;
	}
	FName name = ENamedName(index);
	return name.IsValidName() ? name : FName(NAME_None);
}

void ClearEpisodes()
{
	AllEpisodes.Clear();
}

void ClearMapinfo()
{
	wadclusterinfos.Clear();
	wadlevelinfos.Clear();
	ClearEpisodes();
	AllSkills.Clear();
	DefaultSkill = -1;
	DeinitIntermissions();
	level.info = nullptr;
}

void P_RemoveDefereds()
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); i++) wadlevelinfos[i].ClearDefered();
	// Requests for maps without a definition of their own wait in the default one.
	TheDefaultLevelInfo.ClearDefered();
}

// ---------------------------------------------------------------------------------------------
// The live level record

// A game option word by name; zero while the variable does not exist.
static int GameOptionWord(const char *name)
{
	FBaseCVar *var = FindCVar(name, nullptr);
	return var != nullptr ? var->GetGenericRep(CVT_Int).Int : 0;
}

enum
{
	DF_NO_JUMP = 0x10000,
	DF_YES_JUMP = 0x20000,
	DF_NO_FREELOOK = 0x40000,
	DF_YES_FREELOOK = 0x80000,
	DF_NO_CROUCH = 0x400000,
	DF_YES_CROUCH = 0x800000,
};

// The server's rule first, then the map's own wish.
static bool IsAllowed(int no, int yes, DWORD mapflag, DWORD levelflags)
{
	int dmflags = GameOptionWord("dmflags");
	if (dmflags & no) return false;
	if (dmflags & yes) return true;
	return !(levelflags & mapflag);
}

bool FLevelLocals::IsJumpingAllowed() const
{
	return IsAllowed(DF_NO_JUMP, DF_YES_JUMP, LEVEL_JUMP_NO, flags);
}

bool FLevelLocals::IsCrouchingAllowed() const
{
	return IsAllowed(DF_NO_CROUCH, DF_YES_CROUCH, LEVEL_CROUCH_NO, flags);
}

bool FLevelLocals::IsFreelookAllowed() const
{
	return IsAllowed(DF_NO_FREELOOK, DF_YES_FREELOOK, LEVEL_FREELOOK_NO, flags);
}

void FLevelLocals::AddScroller(void *scroller, int secnum)
{
	(void)scroller;
	if (secnum < 0) return;
	if (Scrolls.Size() == 0 && numsectors > 0)
	{
		Scrolls.Resize(unsigned(numsectors) * 2);
		memset(&Scrolls[0], 0, sizeof(float) * Scrolls.Size());
	}
}

void FLevelLocals::Tick()
{
	if (Scrolls.Size() != 0) memset(&Scrolls[0], 0, sizeof(float) * Scrolls.Size());
}

void G_AirControlChanged()
{
	if (level.aircontrol <= 256)
	{
		level.airfriction = FRACUNIT;
	}
	else
	{
		// Friction falls as air control rises, on a line fitted to the feel of the original games.
		float fric = float(level.aircontrol / 65536.) * -0.0941f + 1.0004f;
		level.airfriction = fixed_t(fric * 65536.f);
	}
}

//==========================================================================
//
// New games and level loading
//
//==========================================================================

EXTERN_CVAR(Float, sv_aircontrol);
EXTERN_CVAR(Int, disableautosave);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Int, compatflags);
EXTERN_CVAR(Int, compatflags2);
#include "version.h"
EXTERN_CVAR(Bool, teamplay);
EXTERN_CVAR(String, playerclass);

// The flags of the level change that is loading the next map (CHANGELEVEL_ bits).
int changeflags;
// A demo timed from its first map's load; the tic clock then.
bool timingdemo;
int demostarttime;
// The demo file and map that recordmap asked for.
FString newdemoname, newdemomap;

FString d_mapname;
int d_skill = -1;
int NextSkill = -1;
bool savegamerestore;
bool precache = true;
int SinglePlayerClass[MAXPLAYERS];
int lastposition;
static FRandom pr_classchoice("RandomPlayerClassChoice");

// dmflags2: frag counts survive level changes.
enum { DF2_YES_KEEPFRAGS = 0x2000 };

void G_DeferedInitNew(const char *mapname, int newskill)
{
	d_mapname = mapname;
	d_skill = newskill;
	CheckWarpTransMap(d_mapname, true);
	gameaction = ga_newgame2;
}

void G_DeferedInitNew(FGameStartup *gs)
{
	// The class chosen in the new-game menus reaches the player through the class setting, which
	// the new game reads from the player's information.
	if (gs->PlayerClass != nullptr)
	{
		playerclass = gs->PlayerClass;
	}
	G_DeferedInitNew(AllEpisodes[gs->Episode].map, gs->Skill);
}

CCMD(map)
{
	if (netgame)
	{
		Printf("Use " TEXTCOLOR_BOLD "changemap" TEXTCOLOR_NORMAL " instead. " TEXTCOLOR_BOLD "Map"
			TEXTCOLOR_NORMAL " is for single-player only.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: map <map name>\n");
		return;
	}
	if (P_IsFileMapName(argv[1]))
	{
		// A map file on disk is the user's to name, never an add-on's menu or key binding's.
		if (UnsafeExecutionContext)
		{
			Printf("Refused \"map %s\": it cannot run from %s\n", argv[1], UnsafeExecutionOrigin);
			return;
		}
		P_AllowFileMap(argv[1]);
	}
	try
	{
		if (!P_CheckMapData(argv[1]))
		{
			Printf("No map %s\n", argv[1]);
		}
		else
		{
			G_DeferedInitNew(argv[1]);
		}
	}
	catch (CRecoverableError &error)
	{
		if (error.GetMessage())
		{
			Printf("%s", error.GetMessage());
		}
	}
}

UNSAFE_CCMD(recordmap)
{
	if (netgame)
	{
		Printf("You cannot record a new game while in a netgame.");
		return;
	}
	if (argv.argc() < 3)
	{
		Printf("Usage: recordmap <filename> <map name>\n");
		return;
	}
	try
	{
		if (!P_CheckMapData(argv[2]))
		{
			Printf("No map %s\n", argv[2]);
		}
		else
		{
			G_DeferedInitNew(argv[2]);
			gameaction = ga_recordgame;
			newdemoname = argv[1];
			newdemomap = argv[2];
		}
	}
	catch (CRecoverableError &error)
	{
		if (error.GetMessage())
		{
			Printf("%s", error.GetMessage());
		}
	}
}

// Opens a map file by any path: never from outside data.
UNSAFE_CCMD(open)
{
	if (netgame)
	{
		Printf("You cannot use open in multiplayer games.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: open <map file>\n");
		return;
	}
	d_mapname = FString("file:") + argv[1];
	P_AllowFileMap(d_mapname.GetChars());
	if (!P_CheckMapData(d_mapname.GetChars()))
	{
		Printf("No map %s\n", d_mapname.GetChars());
	}
	else
	{
		d_skill = -1;
		gameaction = ga_newgame2;
	}
}

void G_NewInit()
{
	// Bodies still travelling from a level change go with the old game.
	TThinkerIterator<AActor> it(STAT_TRAVELLING);
	AActor *pawn;
	while ((pawn = it.Next()) != nullptr)
	{
		if (pawn->player != nullptr)
		{
			pawn->flags |= MF_NOSECTOR | MF_NOBLOCKMAP;
			pawn->Destroy();
		}
	}

	G_ClearSnapshots();
	ST_SetNeedRefresh();
	netgame = false;
	multiplayer = false;
	if (demoplayback)
	{
		// The demo's game settings were the user's own settings for its length: he gets his back
		// before they can reach the settings file.
		C_RestoreCVars();
		demoplayback = false;
		D_SetupUserInfo();
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		player_t *p = &players[i];
		userinfo_t saved = std::move(p->userinfo);
		int chasecam = p->cheatFlags & CF_CHASECAM;
		p->~player_t();
		::new(p) player_t;
		p->cheatFlags |= chasecam;
		p->playerState = PST_DEAD;
		playeringame[i] = false;
		p->userinfo = std::move(saved);
	}
	BackupSaveName = "";
	consoleplayer = 0;
	NextSkill = -1;
}

void G_DoNewGame()
{
	G_NewInit();
	playeringame[consoleplayer] = true;
	if (!netgame)
	{
		// A net game's players were given their settings when the game was arranged.
		D_SetupUserInfo();
	}
	if (d_skill != -1)
	{
		gameskill = d_skill;
	}
	G_InitNew(d_mapname.GetChars(), false);
	gameaction = ga_nothing;
}

// The class of each slot's body: the player's choice in his settings, or a random one when he
// asks for it or the slot is empty.
static void InitPlayerClasses()
{
	if (savegamerestore)
	{
		return;
	}
	unsigned int numclasses = PlayerClasses.Size();
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		int chosen = players[i].userinfo.GetPlayerClassNum();
		SinglePlayerClass[i] = chosen >= 0 && unsigned(chosen) < numclasses ? chosen : 0;
		if ((chosen < 0 || !playeringame[i]) && numclasses > 0)
		{
			SinglePlayerClass[i] = int(unsigned(pr_classchoice()) % numclasses);
		}
		players[i].classIndex = BYTE(SinglePlayerClass[i]);
		players[i].bodyClass = nullptr;
	}
}

void G_InitNew(const char *mapname, bool bTitleLevel)
{
	G_ClearHubInfo();
	if (!savegamerestore)
	{
		G_ClearSnapshots();
		P_RemoveDefereds();
		for (level_info_t &info : wadlevelinfos)
		{
			info.flags &= ~LEVEL_VISITED;
		}
	}

	UnlatchCVars();
	G_VerifySkill();
	UnlatchCVars();

	if (paused)
	{
		paused = 0;
		S_ResumeSound(false);
	}

	if (!P_CheckMapData(mapname))
	{
		I_Error("Could not find map %s\n", mapname);
	}

	if (!savegamerestore)
	{
		if (!netgame && !demorecording && !demoplayback)
		{
			rngseed = use_staticrng ? staticrngseed : rngseed + 1;
		}
		FRandom::StaticClearRandom();
		// A new game starts with no script variables of the last one, global ones included.
		P_ClearACSVars(true);
		level.time = level.maptime = level.totaltime = 0;
		if (!multiplayer || !deathmatch)
		{
			InitPlayerClasses();
		}
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].playerState = PST_ENTER;
		}
		STAT_StartNewGame(mapname);
	}

	usergame = !bTitleLevel;
	paused = 0;
	demoplayback = false;
	automapactive = false;
	viewactive = true;
	V_SetBorderNeedRefresh();

	// A new game gets a new status bar, attached to the console player.
	ST_CreateStatusBar(bTitleLevel);
	// The fourth game's mission log, and that of a bar built on its rules, opens with a hint.
	if ((gameinfo.gametype & GAME_Kestel) || (SBarInfoScript[0] != nullptr && SBarInfoScript[0]->GetGameType() == GAME_Kestel))
	{
		for (player_t &player : players)
		{
			player.logText = "Find help";
		}
	}

	level.MapName = mapname;
	if (bTitleLevel)
	{
		gamestate = GS_TITLELEVEL;
	}
	else if (gamestate != GS_STARTUP)
	{
		gamestate = GS_LEVEL;
	}
	// Outside deathmatch the bots start with the game; in deathmatch with every level.
	if (!deathmatch)
	{
		bglobal.Init();
	}
	G_DoLoadLevel(0, false);
}

void G_InitLevelLocals()
{
	BaseBlendA = 0.f;
	// The view may have left the normal light on a fake colormap of the last map's sector; the
	// new level's fade must be built into the real one, not over that.
	NormalLight.Maps = realcolormaps;
	NormalLight.ChangeColor(PalEntry(255, 255, 255), 0);

	// The gravity setting belongs to the movement code; it is read by name so that the level
	// record does not depend on it.
	FBaseCVar *gravityvar = FindCVar("sv_gravity", nullptr);
	level.gravity = gravityvar != nullptr ? gravityvar->GetGenericRep(CVT_Float).Float * 35 / 35.f : 800.f;
	level.aircontrol = ClampToFixed(sv_aircontrol);
	level.teamdamage = teamdamage;
	level.flags = level.flags2 = level.flags3 = 0;

	level_info_t *info = FindLevelInfo(level.MapName.GetChars());
	level.info = info;
	level.skyspeed1 = info->skyspeed1;
	level.skyspeed2 = info->skyspeed2;
	level.skytexture1 = TexMan.GetTexture(info->SkyPic1.GetChars(), TEXUSE_Wall,
		TEXFIND_AcceptOverride | TEXFIND_KeepFirstDefined);
	level.skytexture2 = TexMan.GetTexture(info->SkyPic2.GetChars(), TEXUSE_Wall,
		TEXFIND_AcceptOverride | TEXFIND_KeepFirstDefined);
	level.fadeto = info->fadeto;
	level.cdtrack = info->cdtrack;
	level.cdid = info->cdid;
	level.FromSnapshot = false;
	if (level.fadeto == 0)
	{
		R_SetDefaultColormap(info->FadeTable.GetChars());
		if (strncasecmp(info->FadeTable.GetChars(), "COLORMAP", 8) != 0)
		{
			level.flags |= LEVEL_HASFADETABLE;
		}
	}
	// A map may give any number of seconds: past the range of int the supply saturates.
	level.airsupply = ClampToInt(double(info->airsupply) * 35);
	level.outsidefog = info->outsidefog;
	level.WallVertLight = SBYTE(info->WallVertLight * 2);
	level.WallHorizLight = SBYTE(info->WallHorizLight * 2);
	if (info->gravity != 0.)
	{
		level.gravity = float(info->gravity * 35 / 35);
	}
	if (info->aircontrol != 0.)
	{
		level.aircontrol = ClampToFixed(info->aircontrol);
	}
	if (info->teamdamage != 0.)
	{
		level.teamdamage = float(info->teamdamage);
	}
	G_AirControlChanged();

	cluster_info_t *clus = FindClusterInfo(info->cluster);
	level.partime = info->partime;
	level.sucktime = info->sucktime;
	level.cluster = info->cluster;
	level.clusterflags = clus != nullptr ? clus->flags : 0;
	level.flags |= info->flags;
	level.flags2 |= info->flags2;
	level.flags3 |= info->flags3;
	level.levelnum = info->levelnum;
	level.Music = info->Music;
	level.musicorder = info->musicorder;
	level.LevelName = info->LookupLevelName();
	level.NextMap = info->NextMap;
	level.NextSecretMap = info->NextSecretMap;

	compatflags.Callback();
	compatflags2.Callback();

	NormalLight.ChangeFade(level.fadeto);
	level.DefaultEnvironment = info->DefaultEnvironment;
	level.DefaultSkybox = nullptr;
}

// Makes the autosave once the level runs: a thinker that lives one tic.
class DAutosaver : public DThinker
{
	DECLARE_CLASS(DAutosaver, DThinker)
public:
	void Tick() override
	{
		Net_WriteByte(DEM_AUTOSAVECHECK);
		Destroy();
	}
};
IMPLEMENT_CLASS(DAutosaver)

void G_DoLoadLevel(int position, bool autosave)
{
	static bool firstTime = true;
	gamestate_t oldgs = gamestate;

	if (NextSkill >= 0)
	{
		// The next skill takes effect now, not at the next new game.
		UCVarValue v;
		v.Int = NextSkill;
		gameskill.ForceSet(v, CVT_Int);
		NextSkill = -1;
	}
	if (position == -1)
	{
		position = lastposition;
	}
	else
	{
		lastposition = position;
	}

	G_InitLevelLocals();

	if (level.flags2 & LEVEL2_FORCETEAMPLAYON)
	{
		teamplay = true;
	}
	else if (level.flags2 & LEVEL2_FORCETEAMPLAYOFF)
	{
		teamplay = false;
	}

	FString mapname = level.MapName;
	mapname.ToLower();
	Printf("\n\35\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\36\37\n\n"
		TEXTCOLOR_BOLD "%s - %s\n\n", mapname.GetChars(), level.LevelName.GetChars());

	if (wipegamestate == GS_LEVEL)
	{
		wipegamestate = -1;
	}
	if (gamestate != GS_TITLELEVEL)
	{
		gamestate = GS_LEVEL;
	}

	skyflatnum = TexMan.GetTexture(gameinfo.SkyFlatName.GetChars(), TEXUSE_Flat, TEXFIND_AcceptOverride);
	sky1texture = level.skytexture1;
	sky2texture = level.skytexture2;
	R_InitSkyMap();

	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && (deathmatch || players[i].playerState == PST_DEAD))
		{
			players[i].playerState = PST_ENTER;
		}
		memset(players[i].frags, 0, sizeof(players[i].frags));
		if (!(dmflags2 & DF2_YES_KEEPFRAGS) && (alwaysapplydmflags || deathmatch))
		{
			players[i].fragCount = 0;
		}
	}

	if (deathmatch)
	{
		bglobal.Init();
	}

	if (changeflags & CHANGELEVEL_NOMONSTERS)
	{
		level.flags2 |= LEVEL2_NOMONSTERS;
	}
	else
	{
		level.flags2 &= ~LEVEL2_NOMONSTERS;
	}
	if (changeflags & CHANGELEVEL_PRERAISEWEAPON)
	{
		level.flags2 |= LEVEL2_PRERAISEWEAPON;
	}

	level.maptime = 0;
	if (StatusBar != nullptr)
	{
		StatusBar->DetachAllMessages();
	}
	P_SetupLevel(level.MapName.GetChars(), position);
	AM_LevelInit();

	gameaction = ga_nothing;
	ResetButtonStates();
	mousex = mousey = 0;
	SendLand = false;
	SendItemUse = SendItemDrop = nullptr;
	sendturn180 = sendsave = sendpause = false;
	LocalViewAngle = 0;
	LocalViewPitch = 0;
	paused = 0;

	if (timingdemo && firstTime)
	{
		demostarttime = I_GetTime(false);
		firstTime = false;
	}
	level.starttime = gametic;

	G_UnSnapshotLevel(!savegamerestore);
	G_FinishTravel();
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		AActor *camera = players[i].camera;
		if (camera == nullptr || camera->player != nullptr)
		{
			players[i].camera = players[i].mo;
		}
	}
	if (StatusBar != nullptr)
	{
		// Whoever was watched on the last map, the new one opens on the console player's bar.
		StatusBar->AttachToPlayer(&players[consoleplayer]);
	}
	P_DoDeferedScripts();

	if (demoplayback || oldgs == GS_STARTUP || oldgs == GS_TITLELEVEL)
	{
		C_HideConsole();
	}
	C_FlushDisplay();

	if (autosave && !savegamerestore && disableautosave < 1)
	{
		new DAutosaver;
	}
}

CCMD(listmaps)
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); i++)
	{
		level_info_t *info = &wadlevelinfos[i];
		MapData *map = P_OpenMapData(info->MapName.GetChars(), true);
		if (map != nullptr)
		{
			const char *wadname = Wads.GetWadName(Wads.GetLumpFile(map->lumpnum));
			Printf("%s: '%s' (%s)\n", info->MapName.GetChars(), info->LookupLevelName().GetChars(),
				wadname != nullptr ? wadname : "");
			delete map;
		}
	}
}

// The sizes of every kept level snapshot: compressed (0 when stored) and expanded. The default
// definition keeps the snapshot of a map that has none of its own, and savegames carry it too.
static void ListSnapshot(const level_info_t &info)
{
	if (info.snapshot != nullptr)
	{
		unsigned int comp, uncomp;
		info.snapshot->GetSizes(comp, uncomp);
		Printf("%s (%u -> %u bytes)\n", info.MapName.GetChars(), comp, uncomp);
	}
}

CCMD(listsnapshots)
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); i++)
	{
		ListSnapshot(wadlevelinfos[i]);
	}
	ListSnapshot(TheDefaultLevelInfo);
}
