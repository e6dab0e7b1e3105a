// The per-class actor information and the states it owns.
// Every actor class carries one FActorInfo beside its default actor: its own block of states, the
// label tree that names entry points into them, its replacement links, the numbers by which maps,
// level scripts and dialogues name it, and its per-damage-type tables. States reach inherited
// states by pointer; a class's block holds only the states the class itself defines.
// TolmEdMap turns an editor number into an actor class or a special map thing (player starts,
// polyobject spots and the like); MAPINFO's editor-number lists and the actor classes fill it.
#ifndef __INFO_H__
#define __INFO_H__

#include <stddef.h>
#include "basictypes.h"
#include "dobject.h"
#include "name.h"
#include "tarray.h"
#include "tmap.h"
#include "dobjtype.h"
#include "palentry.h"

struct PClass;
class AActor;
class FArchive;
class FRandom;
class PSymbolActionFunction;
struct FState;
struct FStateLabels;

// Special map thing numbers (FTolmEdEntry::Special of entries without a class).
enum ESpecialMapthings
{
	SMT_Player1Start = 1,
	SMT_Player8Start = 8,
	SMT_DeathmatchStart,
	SMT_SSeqOverride,
	SMT_PolyAnchor,
	SMT_PolySpawn,
	SMT_PolySpawnCrush,
	SMT_PolySpawnHurt,
};

struct FTolmEdEntry
{
	PClass *Type;			// the class to spawn, or null for a special map thing
	short Special;			// special map thing number, or the line special; -2 set by a class
	SBYTE ArgsDefined;		// how many of Args the entry defines
	int Args[5];
};

extern TMap<int, FTolmEdEntry> TolmEdMap;

// What an action function learns of the call beyond its actor: the state that called it and, for
// the item and weapon calls of the inventory code, the item. Result lets an inventory state report
// whether the call did something.
struct StateCallData
{
	FState *State;
	AActor *Item;
	bool Result;
};

// An action function: the actor that acts, the actor that owns the state (for a weapon, the
// weapon), the calling state, the index of its first parameter slot (-1 for none) and the call data.
typedef void (*actionf_p)(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex,
	StateCallData *statecall);

// How a state, or a label while a class is being built, goes on (DefineKind).
enum EDefineKind
{
	DEF_NEXT = 0,		// the next state of the block
	DEF_STATE = 1,		// labels: State holds a real state
	DEF_STOP = 2,		// no next state
	DEF_WAIT = 3,		// the state repeats itself
	DEF_GOTO = 4,		// NextState / State holds an owned goto text
	DEF_INDEX = 5,		// NextState / State holds a block index plus one

	DEF_KINDMASK = 7,
	DEF_PATCHED = 8,	// set by the binary-table patch reader on every state it changes
};

// StateFlags bits.
enum EStateFlags
{
	STF_FULLBRIGHT = 1,
	STF_SAMEFRAME = 2,
	STF_FAST = 4,
	STF_NODELAY = 8,
	STF_CANRAISE = 16,
	STF_SLOW = 32,
};

// One frame of an actor's animation and behaviour.
struct FState
{
	FState *NextState;
	actionf_p Action;
	WORD Sprite;
	SWORD Tics;				// -1 lasts forever
	WORD TicSpread;			// random extra duration 0..TicSpread
	BYTE Frame;				// 0..28
	BYTE DefineKind;		// EDefineKind, with DEF_PATCHED
	int Misc1;
	int Misc2;
	BYTE StateFlags;		// EStateFlags
	int ParamIndex;			// first parameter slot plus one; 0 for none

	FState *GetNextState() const { return NextState; }
	int GetFrame() const { return Frame; }
	int GetMisc1() const { return Misc1; }
	int GetMisc2() const { return Misc2; }
	// 16 (the actor's full-bright render flag) or 0.
	int GetFullbright() const { return (StateFlags & STF_FULLBRIGHT) ? 0x10 : 0; }
	bool GetSameFrame() const { return !!(StateFlags & STF_SAMEFRAME); }
	bool GetNoDelay() const { return !!(StateFlags & STF_NODELAY); }
	bool GetCanRaise() const { return !!(StateFlags & STF_CANRAISE); }
	bool GetFast() const { return !!(StateFlags & STF_FAST); }
	bool GetSlow() const { return !!(StateFlags & STF_SLOW); }
	// Tics plus, with a spread, a draw 0..TicSpread from the "StateTics" stream.
	int GetTics() const;
	// Null clears the action; with setDefaultParams the state also takes the function's defaults.
	void SetAction(PSymbolActionFunction *func, bool setDefaultParams = true);
	// False when the state has no action; otherwise runs it and returns true.
	bool CallAction(AActor *self, AActor *stateowner, StateCallData *statecall = nullptr);

	// The class whose own block holds the state, searching every actor class or, from the second
	// form, the given class and its ancestors. Null when none does.
	static const PClass *StaticFindStateOwner(const FState *state);
	static const PClass *StaticFindStateOwner(const FState *state, const struct FActorInfo *info);

	static FRandom pr_statetics;
};

// The state offset states after base, when that state still lies in the block of the class that
// owns base (searched from owner's class up when there is an owner, then among every class); null
// otherwise. Definitions choose such offsets, so an add-on's short block must not send an actor
// into another class's states or past the end of the table.
FState *CheckedStateOffset(const AActor *owner, FState *base, ptrdiff_t offset);

// One label of a class's label tree.
struct FStateLabel
{
	FName Label;
	FState *State;
	FStateLabels *Children;		// owned; null without sub-labels
};

// One level of a label tree: Count entries sorted by name index, in one block of memory.
struct FStateLabels
{
	int NumLabels;
	FStateLabel Labels[1];

	// Binary search of this level for exactly that name; null when absent.
	FStateLabel *FindLabel(FName label);
	// Frees every entry's children, recursively (the caller frees this level).
	void Destroy();
};

// A state pointer in a savegame: its owning class and its index in that class's block; null, and a
// state no class owns, as the pair (AActor, 127). An index beyond the class's block loads as null.
FArchive &operator<<(FArchive &arc, FState *&state);

// A dotted label name split into names, with the old one-word death labels ("XDeath", "Burn",
// "Ice", "Disintegrate") expanded to their Death sub-label. The list is shared: it is valid only
// until the next call.
TArray<FName> &MakeStateNameList(const char *fname);

// Damage factors by damage type; the entry under None is the class's default factor.
struct DmgFactors : public TMap<FName, fixed_t>
{
	// The factor for the type, else (for a type other than None) the default factor, else null.
	fixed_t *CheckFactor(FName type);
};
typedef TMap<FName, int> PainChanceList;
typedef TMap<FName, PalEntry> PainFlashList;

// A player class's colour set, shown in the player set-up and used by the player translations.
struct FPlayerColorSet
{
	struct ExtraRange
	{
		BYTE RangeStart, RangeEnd;	// the sprite's colours to remap
		BYTE FirstColor, LastColor;	// the palette range they map onto
	};

	FName Name;
	int Lump;					// -1 for a set of palette ranges, else a 256-byte remap lump
	BYTE FirstColor, LastColor;
	BYTE RepresentativeColor;
	BYTE NumExtraRanges;
	ExtraRange Extra[6];
};
typedef TMap<int, FPlayerColorSet> FPlayerColorSetMap;

// A damage type of a DAMAGETYPE block, kept for the life of the program.
struct DamageTypeDefinition
{
public:
	DamageTypeDefinition() { Clear(); }

	fixed_t BaseFactor;
	bool ReplaceFactor;
	bool NoArmor;

	void Apply(FName type);
	void Clear()
	{
		BaseFactor = FRACUNIT;
		ReplaceFactor = false;
		NoArmor = false;
	}

	static DamageTypeDefinition *Get(FName type);
	static bool IgnoreArmor(FName type);
	// The damage scaled for a victim whose class has these factors (may be null).
	static int ApplyMobjDamageFactor(int damage, FName type, DmgFactors const *factors);
};
extern TMap<FName, DamageTypeDefinition> GlobalDamageDefinitions;

// value times a 16.16 factor, saturated at the ends of the int range instead of wrapping.
int ScaleByFactor(int value, fixed_t factor);

// A drop item, or a start item of a player class, in a class's chain.
struct FDropItem
{
	FName Name;
	int probability;
	int amount;
	FDropItem *Next;
};

// The stored drop-item chains; a class names its chain by index plus one (metadata 0x83001).
class FDropItemPtrArray : public TArray<FDropItem *>
{
public:
	~FDropItemPtrArray() { Clear(); }
	// Frees every stored chain and empties the list.
	void Clear();
};
extern FDropItemPtrArray DropItemList;
// Appends the chain and returns its index plus one.
int StoreDropItemChain(FDropItem *chain);

// Class metadata keys of the actor properties.
enum
{
	AMETA_BASE = 0x12000,
	AMETA_Obituary,			// text
	AMETA_HitObituary,		// text
	AMETA_DeathHeight,		// fixed
	AMETA_BurnHeight,		// fixed
	AMETA_Reserved_Unused,	// keeps the numbering of the keys after it
	AMETA_BloodColor,		// int 0xRRGGBB
	AMETA_GibHealth,
	AMETA_WoundHealth,
	AMETA_FastSpeed,		// fixed
	AMETA_RDFactor,			// fixed
	AMETA_CameraHeight,		// fixed
	AMETA_HowlSound,		// sound index
	AMETA_BloodType,		// name index of the blood
	AMETA_BloodType2,		// of the blood splatter
	AMETA_BloodType3,		// of the axe blood

	ACMETA_BASE = 0x83000,
	ACMETA_DropItems,		// drop-item chain index plus one
	ACMETA_ExplosionDamage,
	ACMETA_ExplosionRadius,
	ACMETA_DontHurtShooter,
	ACMETA_MeleeSound,
	ACMETA_MeleeDamage,
	ACMETA_MissileName,
	ACMETA_MissileHeight,
	ACMETA_Lump,			// the full path of the defining lump
};

struct FActorInfo
{
	PClass *Class;
	FState *ClassStates;		// the class's own states, or null
	FActorInfo *Replacement;
	FActorInfo *Replacee;
	int ClassStateCount;
	BYTE AllowedGames;			// 0: every game
	WORD SpawnID;
	WORD ConversationID;
	SWORD TolmEdNum;			// -1: none
	FStateLabels *LabelTable;
	DmgFactors *DamageFactorTable;
	PainChanceList *PainChanceTable;
	PainFlashList *PainFlashTable;
	FPlayerColorSetMap *ColorSetTable;
	TArray<const PClass *> VisibleToPlayerClass;
	TArray<const PClass *> RestrictedToPlayerClass;
	TArray<const PClass *> ForbiddenToPlayerClass;

	FActorInfo();
	~FActorInfo();
	FActorInfo(const FActorInfo &) = delete;
	FActorInfo &operator=(const FActorInfo &) = delete;

	static void StaticInit();
	static void StaticSetActorNums();

	void RegisterIDs();
	void SetDamageFactor(FName type, fixed_t factor);
	void SetPainChance(FName type, int chance);
	void SetPainFlash(FName type, PalEntry color);
	bool GetPainFlash(FName type, PalEntry *color) const;
	void SetColorSet(int index, const FPlayerColorSet *set);

	bool OwnsState(const FState *state) const
	{
		return state >= ClassStates && state < ClassStates + ClassStateCount;
	}

	// Follows the replacement chain to its end (with the skill's replacements when asked).
	FActorInfo *GetReplacement(bool lookskill = true);
	FActorInfo *GetReplacee(bool lookskill = true);

	// The state of the deepest label found along the names; with exact, null unless every name
	// was found.
	FState *FindState(int numnames, FName *names, bool exact = false) const;
	FState *FindState(FName name) const { return FindState(1, &name, false); }
	FState *FindStateByString(const char *name, bool exact = false);
};

// The sprite names that states use; entries 0 to 2 are fixed: "NUL1", "----" and "####".
struct spritedef_t
{
	char name[5];
	BYTE numframes;
	WORD spriteframes;
};
extern TArray<spritedef_t> sprites;

// The index of a sprite name (its first four characters, upper-cased); with add, a new name is
// appended, else a new name gives -1.
int GetSpriteIndex(const char *spritename, bool add = true);
// Empties the sprite list (and the lookup cache) and lists the three fixed names.
void InitSpriteList();

AActor *GetDefaultByName(const char *name);
AActor *GetDefaultByType(const PClass *type);
template<class T> inline T *GetDefault() { return (T *)GetDefaultByType(RUNTIME_CLASS(T)); }

// The classes named "QuestItem1" to "QuestItem31", filled when the definitions are finished.
extern const PClass *QuestItemClasses[31];

// The conversation-id and spawn-id tables that the classes register into.
extern TMap<int, const PClass *> KestelTypes;
extern TMap<int, const PClass *> SpawnableThings;
void ClearKestelTypes();

#endif
