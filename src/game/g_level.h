// The level records: one definition per map (level_info_t), one per cluster (cluster_info_t), the
// episode list of the new-game menu (FEpisode), and the live record of the current level (global
// level). The MAPINFO family fills the definitions at start-up; the game flow reads them and
// rebuilds level from one of them at each map start.
//
// Definitions are filled and replaced only while MAPINFO is read; during play only their visited
// bit, snapshot and deferred list change.
#ifndef __G_LEVEL_H__
#define __G_LEVEL_H__

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basictypes.h"
#include "name.h"
#include "qstring.h"
#include "tarray.h"
#include "tmap.h"
#include "textures.h"
#include "am_map.h"
#include "dobject.h"

class ASkyViewpoint;
class FCompressedMemFile;
class FScanner;

// Map formats (FLevelLocals::maptype).
enum
{
	MAPTYPE_UNKNOWN = 0,
	MAPTYPE_TOLM,		// classic binary map, specials translated
	MAPTYPE_SORVU,		// binary map with a script lump
	MAPTYPE_BUILD,		// imported Build map
	MAPTYPE_TXMF,		// text map
};

// First flag word.
enum : DWORD
{
	LEVEL_NOINTERMISSION = 0x00000001,		// "nointermission"
	LEVEL_NOINVENTORYBAR = 0x00000002,		// "noinventorybar"
	LEVEL_DOUBLESKY = 0x00000004,			// "doublesky"
	LEVEL_HASFADETABLE = 0x00000008,		// the fade table is not "COLORMAP"
	LEVEL_MAP07SPECIAL = 0x00000010,
	LEVEL_BARONSPECIAL = 0x00000020,
	LEVEL_CYBORGSPECIAL = 0x00000040,
	LEVEL_SPIDERSPECIAL = 0x00000080,
	LEVEL_SPECLOWERFLOOR = 0x00000100,		// the two bits 0x300 choose the boss-death action
	LEVEL_SPECOPENDOOR = 0x00000200,
	LEVEL_SPECLOWERFLOORTOHIGHEST = 0x00000300,
	LEVEL_SPECACTIONSMASK = 0x00000300,
	LEVEL_MONSTERSTELEFRAG = 0x00000400,	// "allowmonstertelefrags"
	LEVEL_ACTOWNSPECIAL = 0x00000800,		// "activateowndeathspecials"
	LEVEL_SNDSEQTOTALCTRL = 0x00001000,		// "noautosequences"
	LEVEL_FORCENOSKYSTRETCH = 0x00002000,
	LEVEL_CROUCH_NO = 0x00004000,			// "nocrouch"
	LEVEL_JUMP_NO = 0x00008000,				// "nojump"
	LEVEL_FREELOOK_NO = 0x00010000,			// "nofreelook"
	LEVEL_FREELOOK_YES = 0x00020000,		// "allowfreelook"
	LEVEL_FALLDMG_UMB = 0x00040000,			// the two bits 0xC0000 choose the falling damage style
	LEVEL_FALLDMG_SOR = 0x00080000,
	LEVEL_FALLDMG_KES = 0x000C0000,
	LEVEL_HEADSPECIAL = 0x00100000,			// "ironlichspecial"
	LEVEL_MINOTAURSPECIAL = 0x00200000,
	LEVEL_SORCERER2SPECIAL = 0x00400000,	// "dsparilspecial"
	LEVEL_SPECKILLMONSTERS = 0x00800000,
	LEVEL_STARTLIGHTNING = 0x01000000,		// "lightning"
	LEVEL_FILTERSTARTS = 0x02000000,
	LEVEL_LOOKUPLEVELNAME = 0x04000000,		// LevelName is a string-table key
	LEVEL_USEPLAYERSTARTZ = 0x08000000,
	LEVEL_SWAPSKIES = 0x10000000,			// a lightning flash shows the second sky
	LEVEL_NOALLIES = 0x20000000,
	LEVEL_CHANGEMAPCHEAT = 0x40000000,		// the level change came from the change-map command
	LEVEL_VISITED = 0x80000000,
};

// Second flag word.
enum : DWORD
{
	LEVEL2_RANDOMPLAYERSTARTS = 0x00000001,
	LEVEL2_ALLMAP = 0x00000002,				// the automap is fully revealed
	LEVEL2_LAXMONSTERACTIVATION = 0x00000004,
	LEVEL2_LAXACTIVATIONMAPINFO = 0x00000008,	// the map chose its monster activation mode
	LEVEL2_MISSILESACTIVATEIMPACT = 0x00000010,
	LEVEL2_FROZEN = 0x00000020,				// time is frozen
	LEVEL2_KEEPFULLINVENTORY = 0x00000040,
	LEVEL2_PRERAISEWEAPON = 0x00000080,		// "spawnwithweaponraised"
	LEVEL2_MONSTERFALLINGDAMAGE = 0x00000100,
	LEVEL2_CLIPMIDTEX = 0x00000200,			// "clipmidtextures"
	LEVEL2_WRAPMIDTEX = 0x00000400,			// "wrapmidtextures"
	LEVEL2_CHECKSWITCHRANGE = 0x00000800,	// "checkswitchrange"
	LEVEL2_PAUSE_MUSIC_IN_MENUS = 0x00001000,
	LEVEL2_TOTALINFIGHTING = 0x00002000,	// the two bits 0x6000 choose the infighting rule
	LEVEL2_NOINFIGHTING = 0x00004000,
	LEVEL2_NOMONSTERS = 0x00008000,			// no monsters on this visit
	LEVEL2_INFINITE_FLIGHT = 0x00010000,
	LEVEL2_ALLOWRESPAWN = 0x00020000,
	LEVEL2_FORCETEAMPLAYON = 0x00040000,
	LEVEL2_FORCETEAMPLAYOFF = 0x00080000,
	LEVEL2_CONV_SINGLE_UNFREEZE = 0x00100000,
	LEVEL2_RAILINGHACK = 0x00200000,		// lines marked as railings block 32 units above the floor
	LEVEL2_DUMMYSWITCHES = 0x00400000,		// a use line whose special found no sector still flips its switch
	LEVEL2_SORVUMAPNUMBERED = 0x00800000,	// a third-game map definition given by number
	LEVEL2_SMOOTHLIGHTING = 0x01000000,		// "smoothlighting"
	LEVEL2_POLYGRIND = 0x02000000,			// "grinding_polyobj"
	LEVEL2_RESETINVENTORY = 0x04000000,
	LEVEL2_RESETHEALTH = 0x08000000,
	LEVEL2_NOSTATISTICS = 0x10000000,
	LEVEL2_ENDGAME = 0x20000000,
	LEVEL2_NOAUTOSAVEHINT = 0x40000000,
	LEVEL2_FORGETSTATE = 0x80000000,
};

// Third flag word.
enum : DWORD
{
	LEVEL3_FORCEFAKECONTRAST = 0x00000001,	// "forcefakecontrast"
	LEVEL3_NEEDCLUSTERTEXT = 0x00000004,
	LEVEL3_NOCLUSTERTEXT = 0x00000008,
	LEVEL3_EXITNORMALUSED = 0x00000020,		// the normal exit was taken
	LEVEL3_EXITSECRETUSED = 0x00000040,		// the secret exit was taken
};

// Cluster flags.
enum
{
	CLUSTER_HUB = 0x00000001,
	CLUSTER_EXITTEXTINLUMP = 0x00000002,
	CLUSTER_ENTERTEXTINLUMP = 0x00000004,
	CLUSTER_FINALEPIC = 0x00000008,			// the backdrop is a picture, not a flat
	CLUSTER_LOOKUPEXITTEXT = 0x00000010,
	CLUSTER_LOOKUPENTERTEXT = 0x00000020,
	CLUSTER_LOOKUPNAME = 0x00000080,
	CLUSTER_ALLOWINTERMISSION = 0x00000100,
};

// Exit text flags.
enum
{
	FExitText_HasText = 1,
	FExitText_HasMusic = 2,
	FExitText_HasBackdrop = 4,
	FExitText_LookupText = 8,
	FExitText_BackdropIsPic = 16,
};

// A text screen shown when the level is left by one exit, or towards one destination.
struct FExitText
{
	WORD flags = 0;
	WORD musicorder = WORD(-1);
	FString text;
	FString music;
	FString backdrop;
};

// One boss-death action: when the last actor of the class dies, the line special runs.
struct FSpecialAction
{
	FName classname;
	int special = 0;
	int args[5] = {};
};

// Data other parts attach to a map definition by name. Copies must be deep: definitions are
// copied from the defaults.
struct FOptionalMapinfoData
{
	FName identifier;
	FOptionalMapinfoData() = default;
	virtual ~FOptionalMapinfoData() = default;
	virtual FOptionalMapinfoData *Clone() const = 0;
};

// Owns one FOptionalMapinfoData; copying clones it.
struct FOptionalMapinfoDataPtr
{
	FOptionalMapinfoData *Ptr = nullptr;

	FOptionalMapinfoDataPtr() = default;
	FOptionalMapinfoDataPtr(const FOptionalMapinfoDataPtr &p) : Ptr(p.Ptr ? p.Ptr->Clone() : nullptr) {}
	FOptionalMapinfoDataPtr &operator=(const FOptionalMapinfoDataPtr &p)
	{
		if (this != &p) { delete Ptr; Ptr = p.Ptr ? p.Ptr->Clone() : nullptr; }
		return *this;
	}
	~FOptionalMapinfoDataPtr() { delete Ptr; }
};

// A request from a level script to run a script on another map when that map is next entered.
// The script subsystem fills and runs the list; the definition of the target map owns it.
struct acsdefered_t
{
	enum EType
	{
		DEFER_Execute,
		DEFER_ExecuteAlways,
		DEFER_Suspend,
		DEFER_Terminate,
	};

	acsdefered_t *NextDeferred = nullptr;
	int DeferKind = DEFER_Execute;	// an EType
	int DeferScript = 0;
	int DeferArgs[3] = {};
	int DeferPlayer = -1;
};

class FArchive;
// The most requests a map's list holds: a script that defers requests in a loop would otherwise
// fill the memory, and every savegame after it.
enum { MAX_DEFERRED_PER_MAP = 16384 };
// A map's request list: each request behind a 1 byte, ended by a 0 byte. Reading appends in the
// stored order; a list that would grow past MAX_DEFERRED_PER_MAP is refused as damaged.
FArchive &operator<<(FArchive &arc, acsdefered_t *&list);
// The number of requests in a list.
unsigned P_CountDeferred(const acsdefered_t *list);

struct level_info_t
{
	int levelnum;
	FString MapName;
	FString NextMap;
	FString NextSecretMap;
	FString PName;
	FString SkyPic1;
	FString SkyPic2;
	FString FadeTable;
	FString F1Pic;
	FString BorderTexture;
	FString MapBackground;
	// Keyed "Normal", "Secret" or a destination map name.
	TMap<FName, FExitText> ExitMapTexts;
	int cluster;
	int partime;		// seconds
	int sucktime;		// minutes
	DWORD flags;
	DWORD flags2;
	DWORD flags3;
	FString Music;
	FString LevelName;
	SBYTE WallVertLight;
	SBYTE WallHorizLight;
	int musicorder;
	FCompressedMemFile *snapshot;	// hub snapshot, owned
	DWORD snapshotVer;
	acsdefered_t *defered;			// owned list
	unsigned deferedCount;			// the requests in it
	float skyspeed1;
	float skyspeed2;
	DWORD fadeto;
	DWORD outsidefog;
	int cdtrack;
	unsigned int cdid;
	double gravity;		// 0: the console variable's
	double aircontrol;	// 0: the console variable's
	int WarpTrans;
	int airsupply;		// seconds
	DWORD compatflags, compatflags2;
	DWORD compatmask, compatmask2;
	FString Translator;
	int DefaultEnvironment;		// reverb environment: id × 256 + sub-id
	FName deathsequence;
	FName slideshow;
	FName RedirectType;
	FString RedirectMap;
	FString EnterPic;
	FString ExitPic;
	FString InterMusic;
	int intermusicorder;
	TMap<FName, std::pair<FString, int>> MapInterMusic;
	FString SoundInfo;
	FString SndSeq;
	double teamdamage;	// 0: the console variable's
	TMap<FName, FOptionalMapinfoDataPtr> optdata;
	TArray<FSpecialAction> specialactions;
	TArray<int> PrecacheSounds;			// sound ids
	TMap<int, FName> MusicMap;			// MUSINFO: music changer number to music lump name
	TArray<FString> PrecacheTextures;
	TArray<FName> PrecacheClasses;
	TArray<FString> EventHandlers;

	level_info_t() : snapshot(nullptr), defered(nullptr) { Reset(); }
	level_info_t(const level_info_t &other) : snapshot(nullptr), defered(nullptr) { *this = other; }
	// Copies every field, the snapshot and deferred pointers included: assignments happen only
	// while parsing, before any snapshot or deferred request exists.
	level_info_t &operator=(const level_info_t &other) = default;
	~level_info_t() { ClearSnapshot(); ClearDefered(); }

	void Reset();
	bool isValid();
	FString LookupLevelName();
	void ClearSnapshot();
	void ClearDefered();
	level_info_t *CheckLevelRedirect();

	// The optional data of this type under its name, created on first use when create is set.
	template<class T> T *GetOptData(FName id, bool create = true)
	{
		FOptionalMapinfoDataPtr *pdat = optdata.CheckKey(id);
		if (pdat != nullptr) return static_cast<T *>(pdat->Ptr);
		if (!create) return nullptr;
		T *newobj = new T;
		optdata[id].Ptr = newobj;
		return newobj;
	}
};

struct cluster_info_t
{
	int cluster;
	FString FinaleFlat;
	FString ExitText;
	FString EnterText;
	FString MessageMusic;
	int musicorder;
	int flags;
	int cdtrack;
	FString ClusterName;
	unsigned int cdid;

	cluster_info_t() { Reset(); }
	void Reset();
};

// One entry of the new-game menu's episode list.
struct FEpisode
{
	FString name;		// the menu text
	FString map;		// the first map
	FString picname;	// the menu picture
	char key = 0;		// lower-case shortcut, 0 for none
	bool noskillmenu = false;
};

struct FLevelLocals
{
	int time = 0;			// tics
	int maptime = 0;
	int totaltime = 0;
	int starttime = 0;
	int partime = 0;		// seconds
	int sucktime = 0;		// minutes
	level_info_t *info = nullptr;
	int cluster = 0;
	int clusterflags = 0;
	int levelnum = 0;
	int lumpnum = -1;		// the map's label (or "maps/") lump
	FString LevelName;
	FString MapName;		// the map's lump name
	FString NextMap;
	FString NextSecretMap;
	int maptype = MAPTYPE_UNKNOWN;
	DWORD flags = 0, flags2 = 0, flags3 = 0;
	DWORD fadeto = 0;			// fade colour
	DWORD outsidefog = 0xff000000;	// fog colour outside, 0xff000000 none
	FString Music;
	int musicorder = 0;
	int cdtrack = 0;
	unsigned int cdid = 0;
	FTextureID skytexture1, skytexture2;
	float skyspeed1 = 0, skyspeed2 = 0;
	int total_secrets = 0, found_secrets = 0;
	int total_items = 0, found_items = 0;
	int total_monsters = 0, killed_monsters = 0;
	float gravity = 0;
	fixed_t aircontrol = 0, airfriction = FRACUNIT;
	int airsupply = 0;		// tics
	int DefaultEnvironment = 0;		// reverb environment: id × 256 + sub-id
	TObjPtr<ASkyViewpoint> DefaultSkybox = nullptr;
	// Two scroll speeds per sector, refilled each tic by the scrollers; empty until one asks.
	TArray<float> Scrolls;
	SBYTE WallVertLight = 8;	// light added to vertical walls
	SBYTE WallHorizLight = -8;	// light added to horizontal walls
	bool FromSnapshot = false;
	float teamdamage = 0;

	bool IsJumpingAllowed() const;
	bool IsCrouchingAllowed() const;
	bool IsFreelookAllowed() const;
	// The first call with a sector number of 0 or more makes room for every sector's scroll.
	void AddScroller(void *scroller, int secnum);
	void Tick();
};

extern FLevelLocals level;

// New games and level loading.
// Level change flags that the level loader reads.
enum
{
	CHANGELEVEL_NOMONSTERS = 4,
	CHANGELEVEL_PRERAISEWEAPON = 0x40,
};
extern int changeflags;
extern bool timingdemo;
extern FString newdemoname, newdemomap;
extern FString d_mapname;
extern int d_skill;
extern int NextSkill;				// a skill to switch to when the next map loads, -1 none
extern bool savegamerestore;		// a savegame is bringing its level up
extern bool precache;				// textures and sounds are loaded with the level
extern int SinglePlayerClass[8];
extern int lastposition;

// Asks for a new game on the map at the next tic (skill -1 keeps the current one).
void G_DeferedInitNew(const char *mapname, int skill = -1);
// Asks for a new game from the menus' choices: the chosen episode's first map at the chosen skill.
// The caller checks both indices against their lists.
struct FGameStartup;
void G_DeferedInitNew(FGameStartup *gs);
// The deferred new game, run by the game ticker.
void G_DoNewGame();
// Resets the player slots and game-wide state for a new game.
void G_NewInit();
// Loads the map named by level.MapName and makes it current; position -1 reuses the last one.
void G_DoLoadLevel(int position, bool autosave);
// Fills level from the map's definition.
void G_InitLevelLocals();

extern TArray<level_info_t> wadlevelinfos;
extern TArray<cluster_info_t> wadclusterinfos;
extern level_info_t TheDefaultLevelInfo;
extern cluster_info_t TheDefaultClusterInfo;
extern TArray<FEpisode> AllEpisodes;

// The definition of a map by name; without one, TheDefaultLevelInfo when allowdefault is set.
level_info_t *FindLevelInfo(const char *mapname, bool allowdefault = true);
// FindLevelInfo(mapname, false) and SetLevelNum for a reader that adds many maps, so that a lump
// of n maps is not n searches of every record: the first record of each name (in any case) is
// kept in a hash, and beside it the records that may hold each level number. Records added since
// the last call are taken in at the next one. Only one reader's pass may use it, while nothing
// else renames or removes records, and nothing but the reader's record being defined changes its
// number other than through SetLevelNum.
class FLevelInfoIndex
{
public:
	level_info_t *Find(const char *mapname);
	void SetLevelNum(level_info_t *info, int num);

private:
	void TakeInNew();

	std::unordered_map<std::string, unsigned> First;
	std::unordered_map<int, std::vector<unsigned>> Numbered;	// a superset of each number's holders
	unsigned Indexed = 0;
};
level_info_t *FindLevelByNum(int num);
// Resolves a warp-translation name ("&wt@" and a number) in place; see the comment at the code.
bool CheckWarpTransMap(FString &mapname, bool substitute);
cluster_info_t *FindClusterInfo(int cluster);
// 1 to 99 for MAPxx, (e-1)*10+m for ExMy, else 0.
int GetDefaultLevelNum(const char *mapname);
void SetLevelNum(level_info_t *info, int num);
// "MAPxx", or "ExMy" in an episodic game, where both numbers must be single digits; an empty
// name (which finds no map) otherwise.
FString CalcMapName(int episode, int level);
// The end sequence a destination stands for: "enDSeQ" and four hexadecimal digits of a name's
// index. A destination of another form, or whose index is no name, gives None: definitions can
// write such a destination themselves.
FName G_EndSequenceName(const char *mapname);

// Empties every map, cluster, episode and skill definition.
void ClearMapinfo();
void ClearEpisodes();
void P_RemoveDefereds();
void G_AirControlChanged();

// Reads the whole MAPINFO family: the game's base lump (by full name; may be empty), then every
// MAPINFO, KMAPINFO and UMAPINFO lump of the loaded files.
void G_ParseMapInfo(FString basemapinfo);

// Turns the editor numbers that MAPINFO listed into TolmEdMap entries, once the actor classes
// exist. Unknown classes are each reported, then raised together as one error.
void InitActorNumsFromMapinfo();

// ---------------------------------------------------------------------------------------------
// Skills

enum ESkillProperty
{
	SKILLP_AmmoFactor,
	SKILLP_DropAmmoFactor,
	SKILLP_DamageFactor,
	SKILLP_FastMonsters,
	SKILLP_Respawn,
	SKILLP_RespawnLimit,
	SKILLP_Aggressiveness,
	SKILLP_DisableCheats,
	SKILLP_AutoUseHealth,
	SKILLP_SpawnFilter,
	SKILLP_EasyBossBrain,
	SKILLP_ACSReturn,
	SKILLP_MonsterHealth,
	SKILLP_FriendlyHealth,
	SKILLP_NoPain,
	SKILLP_ArmorFactor,
	SKILLP_HealthFactor,
	SKILLP_EasyKey,
	SKILLP_SlowMonsters,
	SKILLP_Infight,
};

struct FSkillInfo
{
	FName Name;
	fixed_t AmmoFactor, DoubleAmmoFactor, DropAmmoFactor;
	fixed_t DamageFactor;
	bool FastMonsters;
	bool SlowMonsters;
	bool DisableCheats;
	bool AutoUseHealth;
	bool EasyBossBrain;
	bool EasyKey;
	int RespawnCounter;		// tics
	int RespawnLimit;
	fixed_t Aggressiveness;
	int SpawnFilter;
	int ACSReturn;
	FString MenuName;
	FString PicName;
	TMap<FName, FString> MenuNamesForPlayerClass;
	bool MustConfirm;
	FString MustConfirmText;
	int Shortcut;
	FString TextColor;
	TMap<FName, FName> Replace;
	TMap<FName, FName> Replaced;
	fixed_t MonsterHealth;
	fixed_t FriendlyHealth;
	bool NoPain;
	int Infighting;
	fixed_t ArmorFactor;
	fixed_t HealthFactor;

	FSkillInfo();
	// The menu text colour; 11 (untranslated) when none is given or it cannot be read.
	int GetTextColor() const;
	void SetReplacement(FName a, FName b);
	FName GetReplacement(FName a);
	void SetReplacedBy(FName b, FName a);
	FName GetReplacedBy(FName b);
};

extern TArray<FSkillInfo> AllSkills;
extern int DefaultSkill;

// One property of the current skill (ESkillProperty); 0 when no skill is defined.
int G_SkillProperty(ESkillProperty prop);
const char *G_SkillName();
// Clamps the skill setting to the defined skills.
void G_VerifySkill();

#endif
