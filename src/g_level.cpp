// The level records and their lookups.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "g_level.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "qstrformat.h"
#include "gi.h"
#include "gstrings.h"
#include "m_compress.h"
#include "p_setup.h"
#include "r_state.h"
#include "w_wad.h"

FLevelLocals level;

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
		acsdefered_t *next = def->next;
		delete def;
		def = next;
	}
	defered = nullptr;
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
		mysnprintf(checkstring, sizeof(checkstring), "%d: ", atoi(MapName.GetChars() + 3));
	}
	else if (MapName.Len() >= 6 && strncasecmp(MapName.GetChars(), "LEVEL", 5) == 0)
	{
		mysnprintf(checkstring, sizeof(checkstring), "%d: ", atoi(MapName.GetChars() + 5));
	}
	const char *lookedup = checkstring[0] != 0 ? strstr(thename, checkstring) : nullptr;
	return lookedup != nullptr ? FString(lookedup + strlen(checkstring)) : FString(thename);
}

// Which player carries the redirect item is only known once players hold inventory; until then
// no redirect happens, which is what a game without such an item sees anyway.
level_info_t *level_info_t::CheckLevelRedirect()
{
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
	int num = atoi(mapname.GetChars() + 4);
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
		int mapnum = atoi(mapname + 3);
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

// The sizes of every kept level snapshot: compressed (0 when stored) and expanded.
CCMD(listsnapshots)
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); i++)
	{
		FCompressedMemFile *snapshot = wadlevelinfos[i].snapshot;
		if (snapshot != nullptr)
		{
			unsigned int comp, uncomp;
			snapshot->GetSizes(comp, uncomp);
			Printf("%s (%u -> %u bytes)\n", wadlevelinfos[i].MapName.GetChars(), comp, uncomp);
		}
	}
}
