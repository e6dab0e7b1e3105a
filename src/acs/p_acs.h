// Compiled level scripts: the object modules of the level, the global string pool, the variables
// that outlive a level, the script threads and their thinker. A module is checked once when it
// is loaded; the interpreter trusts only what that check proved and bounds everything else
// (stack, locals, jump targets, fetches) as it runs.
#ifndef __P_ACS_H__
#define __P_ACS_H__

#include <stdint.h>
#include <stdio.h>

#include "basictypes.h"
#include "dthinker.h"
#include "name.h"
#include "tarray.h"
#include "tmap.h"
#include "qstring.h"

class FileReader;
class FArchive;
class FFont;
class AActor;
class FBaseCVar;
class FSoundID;
class FDecalBase;
struct PClass;
struct line_t;
struct sector_t;

enum
{
	NUM_MAPVARS = 128,
	NUM_WORLDVARS = 256,
	NUM_GLOBALVARS = 64,
	STACK_SIZE = 4096,
};

// Script values at or above this, taken as signed, are strings of the global pool.
const int32_t STRPOOL_LIBRARYID = 0x7FF;
const int32_t STRPOOL_LIBRARYID_OR = 0x7FF00000;
const uint32_t LIBRARYID_MASK = 0xFFF00000;
const int LIBRARYID_SHIFT = 20;

enum ACSFormat
{
	ACSFMT_Classic,
	ACSFMT_Chunked,
	ACSFMT_Compact,
	ACSFMT_Invalid,
};

enum
{
	SCRIPT_Closed = 0,
	SCRIPT_Open = 1,
	SCRIPT_Respawn = 2,
	SCRIPT_Death = 3,
	SCRIPT_Enter = 4,
	SCRIPT_Pickup = 5,
	SCRIPT_BlueReturn = 6,
	SCRIPT_RedReturn = 7,
	SCRIPT_WhiteReturn = 8,
	SCRIPT_Lightning = 12,
	SCRIPT_Unloading = 13,
	SCRIPT_Disconnect = 14,
	SCRIPT_Return = 15,
};

enum
{
	SFLAG_Net = 1,
};

// Start flags of P_StartScript and P_GetScriptGoing.
enum
{
	START_BackSide = 1,
	START_Always = 2,
	START_WantResult = 4,
	START_Net = 8,
};
// The older name the line specials use.
enum { ACS_ALWAYS = START_Always };

struct ACSProfileInfo
{
	uint64_t InstrTotal;
	uint32_t RunCount;
	uint32_t InstrMin;
	uint32_t InstrMax;

	ACSProfileInfo() { Reset(); }
	void Reset();
	void AddRun(uint32_t instrs);
};

struct LocalArrayEntry
{
	uint32_t EntryLength;
	int32_t FirstSlot;
};

// The local arrays of a script or function: stretches of its local slots. Get and Set are checked
// against the layout; the layout itself was checked against the slot count at load.
struct ACSLocalArrays
{
	uint32_t ArrayCount = 0;
	TArray<LocalArrayEntry> ArrayEntries;

	bool Get(const int32_t *locals, int arraynum, int index, int32_t &value) const;
	bool Set(int32_t *locals, int arraynum, int index, int32_t value) const;
	bool Slot(int arraynum, int index, int &slot) const;
};

struct ScriptPtr
{
	int32_t ScriptNum;
	uint32_t CodeOffset;
	uint8_t ScriptType;
	uint8_t ArgCount;
	uint16_t VarCount;
	uint16_t ScriptFlags;
	ACSLocalArrays ArrayLayout;
	ACSProfileInfo ScriptProfile;
};

struct ScriptFunction
{
	uint8_t ArgCount;
	uint8_t ReturnsValue;
	uint8_t LibraryIndex;
	int32_t LocalSlots;
	uint32_t CodeOffset;
	ACSLocalArrays ArrayLayout;
};

struct ArrayBlock
{
	uint32_t BlockLength = 0;
	TArray<int32_t> BlockElements;
};

class FBehavior
{
public:
	~FBehavior();

	// Loads a module from lumpnum, or from len bytes of the reader fr. The module of a lump that
	// is already loaded is returned again. Null, with a message, when the bytes are no module.
	static FBehavior *StaticLoadModule(int lumpnum, FileReader *fr = nullptr, int len = 0);
	// Loads the libraries that LOADACS lumps name.
	static void StaticLoadDefaultModules();
	static bool StaticCheckAllGood();
	static void StaticUnloadModules();
	static int StaticModuleCount() { return (int)StaticModules.Size(); }
	static FBehavior *StaticGetModule(int pos);
	static const ScriptPtr *StaticFindScript(int script, FBehavior *&module);
	static const char *StaticLookupString(uint32_t index);
	static void StaticStartTypedScripts(uint16_t type, AActor *activator, bool always, int arg1 = 0,
		bool runNow = false);
	// The modules' part of a level archive: their names and sizes, which must match the loaded
	// modules, then each one's map variables and own arrays (p_acs_save.cpp).
	static void StaticSerializeModuleStates(FArchive &arc);
	// One lock on every pool string the modules' map variables and arrays hold, taken while the
	// level rests in a hub snapshot, and its release.
	static void StaticLockLevelVarStrings();
	static void StaticUnlockLevelVarStrings();
	// Marks the same strings, and the running scripts' locals, for a collection.
	static void StaticMarkLevelVarStrings();
	// Stops every script the actor started (a player who leaves, a body that gives way to another).
	static void StaticStopMyScripts(AActor *actor);
	// The module's own map variables and arrays; imported ones belong to their library.
	void MarkMapVarStrings() const;
	void LockMapVarStrings() const;
	void UnlockMapVarStrings() const;

	bool IsGood();
	const ScriptPtr *FindScript(int number) const;
	const ScriptFunction *GetFunction(int funcnum, FBehavior *&module) const;
	const char *LookupString(uint32_t index) const;
	int32_t GetArrayVal(int arraynum, int index) const;
	void SetArrayVal(int arraynum, int index, int32_t value);
	// Stores the text one byte per element (sign-extended) from index on, at most length elements
	// and never past the array's end. True only when the terminator was stored too.
	bool CopyStringToArray(int arraynum, int index, int length, const char *text);
	int FindFunctionName(const char *name) const;
	int FindMapVarName(const char *name) const;
	int FindMapArray(const char *name) const;
	int GetScriptIndex(const ScriptPtr *ptr) const;
	const ScriptPtr *GetScriptPtr(int index) const;
	ScriptPtr *GetScriptPtr(int index);
	uint32_t GetScriptAddress(const ScriptPtr *ptr) const { return ptr->CodeOffset; }
	int GetFormat() const { return ModuleFormat; }
	uint32_t GetLibraryID() const { return ModuleTag; }
	const char *GetModuleName() const { return ShortName; }
	int GetDataSize() const { return DataLength; }
	int GetScriptCount() const { return (int)ScriptDir.Size(); }
	int GetFunctionCount() const { return (int)FunctionDir.Size(); }
	ACSProfileInfo *GetFunctionProfileData(int index);
	// Whether function index is defined in this module, not imported.
	bool IsOwnFunction(int index) const { return (unsigned)index < FunctionDir.Size() && FunctionDir[index].LibraryIndex == 0; }
	// The function's name, or "Function %d" when the module names none.
	FString GetFunctionName(int index) const;
	ACSProfileInfo *GetFunctionProfileData(const ScriptFunction *func);
	void StartTypedScripts(uint16_t type, AActor *activator, bool always, int arg1, bool runNow);

	// The code of the module: every fetch is checked against its size.
	const uint8_t *GetCode() const { return ModuleData.Size() > 0 ? &ModuleData[0] : nullptr; }
	uint32_t GetCodeSize() const { return ModuleData.Size(); }
	// Entry index of the jump table, or false when it has no such entry.
	bool Jump2PC(uint32_t entry, uint32_t &pc) const;

	int32_t *MapVarSlots[NUM_MAPVARS];

private:
	void SerializeVars(FArchive &arc);
	FBehavior();
	bool Init(int lumpnum, FileReader *fr, int len);
	bool Damaged(const char *what);
	bool LoadScriptsDirectory();
	bool CheckChunks();
	bool UnescapeStringTable(uint32_t table, uint32_t end, uint32_t base, bool hasPrefix);
	bool UnencryptStrings();
	bool ReadLocalArrays(const uint8_t *chunk, int startSlot, ACSLocalArrays &layout, int &endSlot);
	bool CheckNameTable(const uint8_t *chunk) const;
	void LoadLibraries(const uint8_t *chunk);
	void BindImports();
	const uint8_t *FindChunk(uint32_t id) const;
	const uint8_t *NextChunk(const uint8_t *chunk) const;
	uint32_t ChunkLength(const uint8_t *chunk) const;
	int FindStringInChunk(const uint8_t *chunk, const char *name) const;
	const char *ChunkString(const uint8_t *chunk, int index) const;

	int ModuleFormat;
	int SourceLump;
	TArray<uint8_t> ModuleData;
	uint32_t DataLength;
	uint32_t FirstChunk;
	TArray<ScriptPtr> ScriptDir;
	TArray<ScriptFunction> FunctionDir;
	TArray<ACSProfileInfo> FunctionProfiles;
	TArray<ArrayBlock> OwnArrays;
	TArray<ArrayBlock *> ArrayRefs;
	uint32_t OwnArrayCount;
	uint32_t StringTableOffset;
	uint32_t StringTableBase;
	int32_t MapVarValues[NUM_MAPVARS];
	TArray<FBehavior *> ImportedModules;
	uint32_t ModuleTag;
	char ShortName[9];
	TArray<int32_t> JumpTargets;

	static TArray<FBehavior *> StaticModules;
};

// "script 12" or "script "name"".
FString ScriptPresentation(int script);

// A world or global array: an element never written reads 0, however it is reached.
typedef TMap<int32_t, int32_t, THashTraits<int32_t>, InitIntToZero> FWorldGlobalArray;

struct PNGHandle;
// The pool of strings that scripts build at run time.
class ACSStringPool
{
public:
	enum { NUM_BUCKETS = 251, CHAIN_END = 0xFFFFFFFFu, FREE_ENTRY = 0xFFFFFFFEu, MAX_ENTRIES = 1 << 20 };

	ACSStringPool() { Clear(); }
	int AddString(const char *str);
	int AddString(const FString &str) { return AddString(str.GetChars()); }
	const char *GetString(int strnum) const;
	void LockString(int strnum);
	void UnlockString(int strnum);
	void MarkString(int strnum);
	void MarkStringArray(const int32_t *values, size_t count);
	void LockStringArray(const int32_t *values, size_t count);
	void UnlockStringArray(const int32_t *values, size_t count);
	void MarkStringMap(const FWorldGlobalArray &map);
	void UnlockAll();
	// The pool as the savegame chunk of that id: every used entry with its index, text and lock
	// count (p_acs_save.cpp). Reading replaces the pool; a missing chunk empties it.
	void WriteStrings(FILE *file, uint32_t id) const;
	void ReadStrings(PNGHandle *png, uint32_t id);
	void PurgeStrings();
	void Clear();
	void Dump() const;
	unsigned Size() const { return Pool.Size(); }

private:
	struct PoolEntry
	{
		FString Text;
		uint32_t HashValue;
		uint32_t Next;
		uint32_t LockCount;
	};
	int InsertString(const char *str, size_t len, uint32_t hash, unsigned bucket, bool collected = false);
	bool IsPoolString(int strnum) const;

	TArray<PoolEntry> Pool;
	uint32_t Buckets[NUM_BUCKETS];
	uint32_t LowestFree;
};
extern ACSStringPool GlobalACSStrings;

extern int32_t ACS_WorldVars[NUM_WORLDVARS];
extern int32_t ACS_GlobalVars[NUM_GLOBALVARS];
extern FWorldGlobalArray ACS_WorldArrays[NUM_WORLDVARS];
extern FWorldGlobalArray ACS_GlobalArrays[NUM_GLOBALVARS];

void P_ClearACSVars(bool alsoglobal);
// The savegame chunks of the world and global variables and arrays (p_acs_save.cpp).
struct PNGHandle;
void P_WriteACSVars(FILE *file);
void P_ReadACSVars(PNGHandle *png);
void P_CollectACSGlobalStrings();
void P_MarkWorldVarStrings();
void P_MarkGlobalVarStrings();

// Script values of console variables and inventory (p_acs_access.cpp). A variable read as a string
// gives a pool string; a float one gives 16.16 fixed point.
int32_t DoGetCVar(FBaseCVar *cvar, bool is_string);
// Force sets the value past the variable's own rules; a game rule changes only on the arbitrator.
void DoSetCVar(FBaseCVar *cvar, int32_t value, bool is_string, bool force = false);
// Gives amount of the item class as a pickup would, without switching the player's weapon.
void DoGiveInv(AActor *actor, const PClass *info, int32_t amount);
// Uses the actor's item of exactly that class; false when it has none or the use fails.
bool DoUseInv(AActor *actor, const PClass *info);

// The value stack of one run. Live stacks form a list so their strings survive a collection.
struct FACSStack
{
	int32_t Values[STACK_SIZE];
	int32_t Depth;
	FACSStack *NextStack;
	FACSStack *PrevStack;
	static FACSStack *head;

	FACSStack();
	~FACSStack();
};

class DACSThinker;

// One started script.
// The p-code numbers; the gaps have no operation and end the script.
namespace PCD
{
enum : int32_t
{
	NoOp = 0, EndScript = 1, SuspendScript = 2, PushConst = 3, Special1 = 4, Special2 = 5, Special3 = 6,
	Special4 = 7, Special5 = 8, Special1Imm = 9, Special2Imm = 10, Special3Imm = 11, Special4Imm = 12,
	Special5Imm = 13, Add = 14, Sub = 15, Mul = 16, Div = 17, Mod = 18, CmpEq = 19, CmpNe = 20, CmpLt = 21,
	CmpGt = 22, CmpLe = 23, CmpGe = 24, LocalAssign = 25, MapAssign = 26, WorldAssign = 27, LocalPush = 28,
	MapPush = 29, WorldPush = 30, LocalAdd = 31, MapAdd = 32, WorldAdd = 33, LocalSub = 34, MapSub = 35,
	WorldSub = 36, LocalMul = 37, MapMul = 38, WorldMul = 39, LocalDiv = 40, MapDiv = 41, WorldDiv = 42,
	LocalMod = 43, MapMod = 44, WorldMod = 45, LocalInc = 46, MapInc = 47, WorldInc = 48, LocalDec = 49,
	MapDec = 50, WorldDec = 51, Jump = 52, JumpIfTrue = 53, Drop = 54, Wait = 55, WaitImm = 56, Random = 57,
	RandomImm = 58, CountThings = 59, CountThingsImm = 60, WaitTag = 61, WaitTagImm = 62, WaitPoly = 63,
	WaitPolyImm = 64, SetFloorFlat = 65, SetFloorFlatImm = 66, SetCeilingFlat = 67, SetCeilingFlatImm = 68,
	RestartScript = 69, LogicalAnd = 70, LogicalOr = 71, BitAnd = 72, BitOr = 73, BitXor = 74, LogicalNot = 75,
	ShiftLeft = 76, ShiftRight = 77, Negate = 78, JumpIfFalse = 79, PushLineSide = 80, WaitScript = 81,
	WaitScriptImm = 82, ClearLineSpecial = 83, JumpIfCase = 84, PrintBegin = 85, PrintEnd = 86, PrintString = 87,
	PrintInt = 88, PrintChar = 89, PushPlayerCount = 90, PushGameType = 91, PushSkill = 92, PushLevelTime = 93,
	SectorSound = 94, AmbientSound = 95, SoundSequence = 96, SetSideTexture = 97, SetLineBlocking = 98,
	SetLineSpecial = 99, ThingSound = 100, PrintEndBold = 101, ActivatorSound = 102, LocalAmbientSound = 103,
	SetLineMonsterBlocking = 104, PushActivatorHealth = 120, PushActivatorArmor = 121, PushActivatorFrags = 122,
	PrintName = 131, SetMusicShort = 132, ConsoleCommand = 134, PushSinglePlayer = 135, FixedMul = 136,
	FixedDiv = 137, SetGravity = 138, SetGravityImm = 139, SetAirControl = 140, SetAirControlImm = 141,
	ClearInventory = 142, GiveInventory = 143, GiveInventoryImm = 144, TakeInventory = 145, TakeInventoryImm = 146,
	CheckInventory = 147, CheckInventoryImm = 148, Spawn = 149, SpawnImm = 150, SpawnSpot = 151,
	SpawnSpotImm = 152, SetMusic = 153, SetMusicImm = 154, LocalSetMusic = 155, LocalSetMusicImm = 156,
	PrintFixed = 157, PrintLocalized = 158, HudMessageBegin = 159, HudOptionalArgs = 160, HudMessageEnd = 161,
	HudMessageEndBold = 162, SetFont = 165, SetFontImm = 166, PushByte = 167, Special1ImmByte = 168,
	Special2ImmByte = 169, Special3ImmByte = 170, Special4ImmByte = 171, Special5ImmByte = 172, WaitImmByte = 173,
	RandomImmByte = 174, PushBytes = 175, Push2Bytes = 176, Push3Bytes = 177, Push4Bytes = 178, Push5Bytes = 179,
	SetThingSpecial = 180, GlobalAssign = 181, GlobalPush = 182, GlobalAdd = 183, GlobalSub = 184,
	GlobalMul = 185, GlobalDiv = 186, GlobalMod = 187, GlobalInc = 188, GlobalDec = 189, FadeTo = 190,
	FadeRange = 191, CancelFade = 192, PlayMovie = 193, SetFloorTrigger = 194, SetCeilingTrigger = 195,
	PushActorX = 196, PushActorY = 197, PushActorZ = 198, TranslationBegin = 199, TranslationIndexRange = 200,
	TranslationColorRange = 201, TranslationEnd = 202, Call = 203, CallDiscard = 204, Return = 205,
	ReturnValue = 206, MapArrayPush = 207, MapArrayAssign = 208, MapArrayAdd = 209, MapArraySub = 210,
	MapArrayMul = 211, MapArrayDiv = 212, MapArrayMod = 213, MapArrayInc = 214, MapArrayDec = 215,
	Dup = 216, Swap = 217, Sin = 220, Cos = 221, VectorAngle = 222, CheckWeapon = 223, SetWeapon = 224,
	TagString = 225, WorldArrayPush = 226, WorldArrayAssign = 227, WorldArrayAdd = 228, WorldArraySub = 229,
	WorldArrayMul = 230, WorldArrayDiv = 231, WorldArrayMod = 232, WorldArrayInc = 233, WorldArrayDec = 234,
	GlobalArrayPush = 235, GlobalArrayAssign = 236, GlobalArrayAdd = 237, GlobalArraySub = 238, GlobalArrayMul = 239,
	GlobalArrayDiv = 240, GlobalArrayMod = 241, GlobalArrayInc = 242, GlobalArrayDec = 243, SetMarineWeapon = 244,
	SetActorProperty = 245, GetActorProperty = 246, PushPlayerNumber = 247, PushActivatorTid = 248,
	SetMarineSprite = 249, PushScreenWidth = 250, PushScreenHeight = 251, SpawnProjectile = 252,
	StrLen = 253, SetHudSize = 254, ReadCVar = 255, JumpCaseTable = 256, SetResult = 257, PushLineRowOffset = 258,
	GetActorFloorZ = 259, GetActorAngle = 260, GetSectorFloorZ = 261, GetSectorCeilingZ = 262, Special5Result = 263,
	PushSigilPieces = 264, GetLevelInfo = 265, ChangeSky = 266, PlayerInGame = 267, PlayerIsBot = 268,
	SetCameraToTexture = 269, PrintEndLog = 270, GetAmmoCapacity = 271, SetAmmoCapacity = 272, PrintMapCharArray = 273,
	PrintWorldCharArray = 274, PrintGlobalCharArray = 275, SetActorAngle = 276, SpawnProjectileNamed = 280,
	GetSectorLightLevel = 281, GetActorCeilingZ = 282, SetActorPosition = 283, ClearActorInventory = 284,
	GiveActorInventory = 285, TakeActorInventory = 286, CheckActorInventory = 287, CountThingsNamed = 288,
	SpawnSpotFacing = 289, PlayerClass = 290, LocalAnd = 291, MapAnd = 292, WorldAnd = 293, GlobalAnd = 294,
	MapArrayAnd = 295, WorldArrayAnd = 296, GlobalArrayAnd = 297, LocalXor = 298, MapXor = 299, WorldXor = 300,
	GlobalXor = 301, MapArrayXor = 302, WorldArrayXor = 303, GlobalArrayXor = 304, LocalOr = 305,
	MapOr = 306, WorldOr = 307, GlobalOr = 308, MapArrayOr = 309, WorldArrayOr = 310, GlobalArrayOr = 311,
	LocalShl = 312, MapShl = 313, WorldShl = 314, GlobalShl = 315, MapArrayShl = 316, WorldArrayShl = 317,
	GlobalArrayShl = 318, LocalShr = 319, MapShr = 320, WorldShr = 321, GlobalShr = 322, MapArrayShr = 323,
	WorldArrayShr = 324, GlobalArrayShr = 325, GetPlayerInfo = 326, ChangeLevel = 327, SectorDamage = 328,
	ReplaceTextures = 329, BitNot = 330, GetActorPitch = 331, SetActorPitch = 332, PrintBind = 333,
	SetActorState = 334, DamageThing = 335, UseInventory = 336, UseActorInventory = 337, CheckActorCeilingTexture = 338,
	CheckActorFloorTexture = 339, GetActorLightLevel = 340, SetMugShotState = 341, CountThingsSector = 342,
	CountThingsNamedSector = 343, CheckPlayerCamera = 344, MorphActor = 345, UnmorphActor = 346,
	GetPlayerInput = 347, ClassifyActor = 348, PrintBinary = 349, PrintHex = 350, CallExtended = 351,
	SaveString = 352, PrintMapCharRange = 353, PrintWorldCharRange = 354, PrintGlobalCharRange = 355,
	CopyToMapCharArray = 356, CopyToWorldCharArray = 357, CopyToGlobalCharArray = 358, PushFunction = 359,
	CallStack = 360, WaitScriptNamed = 361, TranslationDesatRange = 362, JumpStack = 363, LocalArrayAssign = 364,
	LocalArrayPush = 365, LocalArrayAdd = 366, LocalArraySub = 367, LocalArrayMul = 368, LocalArrayDiv = 369,
	LocalArrayMod = 370, LocalArrayInc = 371, LocalArrayDec = 372, LocalArrayAnd = 373, LocalArrayXor = 374,
	LocalArrayOr = 375, LocalArrayShl = 376, LocalArrayShr = 377, PrintLocalCharArray = 378, PrintLocalCharRange = 379,
	CopyToLocalCharArray = 380,
};
}

class DLevelScript : public DObject
{
	DECLARE_POINTY_CLASS(DLevelScript, DObject)

public:
	enum EScriptState
	{
		RS_Running,
		RS_Suspended,
		RS_Delayed,
		RS_TagWait,
		RS_PolyWait,
		RS_ScriptWaitPre,
		RS_ScriptWait,
		RS_PleaseRemove,
		RS_DivideByZero,
		RS_ModulusByZero,
	};

	DLevelScript(AActor *who, line_t *where, int num, const ScriptPtr *code, FBehavior *module,
		const int *args, int argcount, int flags);
	~DLevelScript();
	// A record read back is checked: one that names code no loaded module holds is ended at its
	// next run.
	void Serialize(FArchive &arc) override;

	int RunScript();
	// Scripts run inside the run that started them (for a result, or typed ones run at once) may
	// go this deep; past it a script waits for the next tic with the others.
	static constexpr int MaxNestedRuns = 64;
	// The p-codes one run may execute; past them the script is ended as a runaway, so a script
	// that never pauses cannot freeze the game.
	static constexpr uint32_t MaxRunPCodes = 2000000;
	void SetState(int newstate) { RunState = (EScriptState)newstate; }
	int GetState() const { return RunState; }
	int GetScriptNumber() const { return ScriptNumber; }
	int GetWaitValue() const { return WaitValue; }
	const int32_t *GetLocals() const { return Locals.Size() > 0 ? &Locals[0] : nullptr; }
	int GetLocalCount() const { return (int)Locals.Size(); }
	AActor *GetActivator() const { return ActivatingActor; }
	void MarkLocalVarStrings() const;
	void LockLocalVarStrings() const;
	void UnlockLocalVarStrings() const;

	void Link();
	void Unlink();
	void PutFirst();
	void PutLast();
	static int Random(int min, int max);

	// The state a script's HUD messages are drawn with; the print operations change it.
	FFont *CurrentFont;
	int ScriptHudWidth, ScriptHudHeight;
	int ClipRectX, ClipRectY, ClipRectWidth, ClipRectHeight;
	int TextWrapWidth;
	bool AspectCorrect;			// not saved: true again after a load

	// One call of a function that runs: kept in the thread, so a script may pause inside a
	// function and go on in a later tic.
	struct CallReturn
	{
		const ScriptFunction *ReturnFunction;
		FBehavior *ReturnModule;
		int ReturnLocals;		// stack index of the caller's locals; -1 the script's own
		const ACSLocalArrays *ReturnArrays;
		uint32_t ReturnOffset;
		bool DiscardResult;
		uint32_t EntryCount;
		int FrameBase;			// stack depth where the callee's arguments began
		int ReturnFloor;		// the caller's lowest stack value that it may pop
	};

	// Operations of the p-codes on the game: missing actors, classes, lines or textures give 0,
	// -1 or no change, never a fault.
	int ThingCount(int type, int32_t name, int tid, int tag);
	static int CountPlayers();
	static void ChangeFlat(int tag, int32_t name, bool ceiling);
	static void SetLineTexture(int lineid, int side, int position, int32_t name);
	static void ReplaceTextures(int32_t fromname, int32_t toname, int flags);
	static int DoSpawn(int32_t type, fixed_t x, fixed_t y, fixed_t z, int tid, int angle, bool force);
	int DoSpawnSpot(int32_t type, int spot, int tid, int angle, bool force);
	int DoSpawnSpotFacing(int32_t type, int spot, int tid, bool force);
	int DoClassifyActor(int tid);
	int SideFromID(int id, int side);
	int LineFromID(int id);
	int GetPlayerInput(int playernum, int input);
	line_t *GetActivatingLine() const { return ActivatingLine; }
	void DoFadeTo(int r, int g, int b, int a, int time);
	void DoFadeRange(int r1, int g1, int b1, int a1, int r2, int g2, int b2, int a2, int time);
	void DoSetFont(int32_t fontname);
	static bool DoCheckActorTexture(int tid, AActor *activator, int32_t name, bool floor);
	// Actor properties by their script number (0 to 43); numbers outside do nothing and read 0.
	void SetActorProperty(int tid, int property, int32_t value);
	void DoSetActorProperty(AActor *actor, int property, int32_t value);
	int32_t GetActorProperty(int tid, int property);
	bool CheckActorProperty(int tid, int property, int32_t value);
	// The numbered extended functions (1 to 96) of the CallExtended p-code; args[0] is the deepest
	// value. Numbers outside the table, and functions given too few arguments, give 0.
	int32_t CallFunction(int argCount, int funcIndex, const int32_t *args);

	DLevelScript *NextScript;
	DLevelScript *PrevScript;

protected:
	DLevelScript();

private:
	friend class DACSThinker;
	// The run itself, under RunScript's guard on how deep runs nest.
	int RunInterpreter();
	void Fault(const char *what);
	void ResetHudState();

	int ScriptNumber;
	TArray<int32_t> Locals;
	// The locals this record adds to the count of all scripts' locals.
	unsigned CountedLocals = 0;
	uint32_t CodePos;
	EScriptState RunState;
	int WaitValue;
	TObjPtr<AActor> ActivatingActor;
	line_t *ActivatingLine;
	bool OnBackSide;
	FBehavior *ActiveModule;
	FBehavior *ScriptModule;
	int ModuleScriptIndex;

	// The state of a function call that paused: the stack below it, the frames and what runs.
	TArray<int32_t> SavedStack;
	TArray<CallReturn> Frames;
	const ScriptFunction *ActiveFunction = nullptr;
	int ActiveLocals = -1;
	const ACSLocalArrays *ActiveArrays = nullptr;
	int SavedFloor = 0;
};

// The level's script thinker: gives every running script one run per tic.
class DACSThinker : public DThinker
{
	DECLARE_POINTY_CLASS(DACSThinker, DThinker)

public:
	DACSThinker();
	~DACSThinker();
	void Tick() override;
	void Destroy() override;
	void Serialize(FArchive &arc) override;
	void DumpScriptStatus();
	void StopScriptsFor(AActor *actor);
	// Whether the running list is one chain from HeadScript to TailScript with sound back links.
	bool ListIsSound() const;

	TMap<int, DLevelScript *> ScriptsByNumber;
	DLevelScript *HeadScript;
	DLevelScript *TailScript;

	// The p-codes that all runs of one game tic may execute together: the thinker's own tic, the
	// runs started inside it and those started by line specials in the same tic. Each run stays under
	// its own limit, but a module may run many scripts and nest runs for their results, which
	// together would freeze the game for minutes. Maps run a few thousand p-codes a tic; this
	// leaves room for eight scripts at their full limit. A run that goes on past it ends as a
	// runaway; a run that would begin with it spent waits, untouched, for the next tic.
	static constexpr uint32_t TicPCodeBudget = 8 * DLevelScript::MaxRunPCodes;
	// The count of this game tic's p-codes, started again when the tic is another.
	uint32_t &TicPCodes();
	// False when this tic's budget is spent: the caller's script is held back (told once a level).
	bool MayStartRun();

	static TObjPtr<DACSThinker> ActiveThinker;

private:
	// Not archived: a level read back begins a new count, as its first tic would.
	int BudgetTic = 0;
	bool BudgetCounting = false;
	uint32_t BudgetSpent = 0;
	bool ToldHeldBack = false;
};

// Runs a line special once the floor (or ceiling) of the first sector with a tag has moved by a
// height from where it stood when the watcher was made; a watcher without a sector goes away.
class DPlaneWatcher : public DThinker
{
	DECLARE_POINTY_CLASS(DPlaneWatcher, DThinker)

public:
	DPlaneWatcher(AActor *it, line_t *line, bool lineSide, bool ceiling, int tag, int height, int special,
		int arg0, int arg1, int arg2, int arg3, int arg4);
	void Tick() override;
	void Serialize(FArchive &arc) override;

	sector_t *WatchedSector = nullptr;
	fixed_t TargetD = 0, PreviousD = 0;
	int SpecialNum = 0;
	int SpecialArgs[5] = { 0, 0, 0, 0, 0 };
	TObjPtr<AActor> ActivatingActor;
	line_t *ActivatingLine = nullptr;
	bool OnBackSide = false;
	bool WatchCeiling = false;

protected:
	DPlaneWatcher();
};

// Script operations on actors (p_acs_ops.cpp). A tid of 0 means the activator (or the default).
AActor *SingleActorFromTID(int tid, AActor *defactor);
// The actor class a script names, or null: a class without actor information (one of the engine's
// own object classes) names no actor, no item and nothing to spawn.
const PClass *ActorClassNamed(const char *name);
// The first line with the id, -1 when none has it.
int P_FindFirstLineFromID(int id);
int DoGetMasterTID(AActor *actor);
void SetActorAngle(AActor *activator, int tid, int angle, bool interpolate);
void SetActorPitch(AActor *activator, int tid, int pitch, bool interpolate);
void SetActorRoll(AActor *activator, int tid, int roll, bool interpolate);
void SetActorTeleFog(AActor *activator, int tid, const char *srcfog, const char *destfog);
int SwapActorTeleFog(AActor *activator, int tid);
bool DoSetMaster(AActor *self, AActor *master);
// User variables of an actor's class by name; anything but an integer or an element of an integer
// array inside its bounds writes nothing and reads 0.
void SetUserVariable(AActor *self, FName varname, int index, int32_t value);
int32_t GetUserVariable(AActor *self, FName varname, int index);
// Console variables as scripts see them: never the local ones, and only add-on ones are set.
int32_t GetCVar(AActor *activator, const char *cvarname, bool is_string);
bool SetCVar(AActor *activator, const char *cvarname, int32_t value, bool is_string);
int32_t GetUserCVar(int playernum, const char *cvarname, bool is_string);
bool SetUserCVar(int playernum, const char *cvarname, int32_t value, bool is_string);
FSoundID GetActorSound(const AActor *actor, int soundtype);
bool DoSpawnDecal(AActor *actor, const FDecalBase *tpl, int flags, angle_t angle, fixed_t zofs, fixed_t distance);
// Inventory by item name; a null actor means every player's body where the operation allows it.
int CheckInventory(AActor *actor, const char *name, bool maximum);
void ClearInventory(AActor *actor);
void GiveInventory(AActor *actor, const char *name, int amount);
void TakeInventory(AActor *actor, const char *name, int amount);
int UseInventory(AActor *actor, const char *name);

// The first sector the tag iterator yields for the tag, -1 when none carries it.
int P_FindFirstSectorFromTag(int tag);

int P_StartScript(AActor *who, line_t *where, int script, const char *map, const int *args, int argcount,
	int flags);
DLevelScript *P_GetScriptGoing(AActor *who, line_t *where, int num, const ScriptPtr *code, FBehavior *module,
	const int *args, int argcount, int flags);
void P_SuspendScript(int script, const char *map);
void P_TerminateScript(int script, const char *map);
void P_StartTypedScripts(int type, AActor *activator, bool always);
void SetScriptState(int script, int state);
// Carries out the requests that scripts of other maps left for the current one, newest first.
void P_DoDeferedScripts();
// A script number in an archive; a named script's number goes with its name. The two-byte flag
// matters only for old saves.
void P_SerializeACSScriptNumber(FArchive &arc, int &scriptnum, bool was2byte);
// Strings being built by a script's print operations; empty between tics.
extern TArray<FString> ACS_StringBuilderStack;

#endif
