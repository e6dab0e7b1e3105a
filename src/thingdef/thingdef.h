// The actor definition language: the registries of flags, properties, action functions and native
// variables, the parse context of one definition, and the entry points of the parser and loader.
// Definitions load once per engine start (LoadActors); everything here runs on the game thread.
#ifndef __THINGDEF_H__
#define __THINGDEF_H__

#include <stdint.h>

#include <unordered_map>

#include "actor.h"
#include "dobjtype.h"
#include "info.h"
#include "qstring.h"
#include "sc_man.h"
#include "tarray.h"

class FScanner;
class FxExpression;
struct FStateDefine;

//==========================================================================
//
// The state builder: one class's labels and states while its definition is read
//
//==========================================================================

struct FStateDefine
{
	FName Name;
	TArray<FStateDefine> Children;
	FState *State;				// a state, an owned goto text or an index plus one, by DefineKind
	BYTE DefineKind;
	int ChildKey;				// Children's key in the builder's label index; -1: not indexed yet

	FStateDefine() : State(nullptr), DefineKind(DEF_NEXT), ChildKey(-1) {}
	FStateDefine(const FStateDefine &other);
	FStateDefine &operator=(const FStateDefine &other);
	~FStateDefine();
	// Frees an owned goto text and forgets the value.
	void ClearValue();
};

class FStateDefinitions
{
public:
	FStateDefinitions() : LastState(nullptr), PreLabelState(nullptr), LastLabel(-1), GotoDepth(0) {}
	~FStateDefinitions() { ClearPendingStates(); }
	FStateDefinitions(const FStateDefinitions &) = delete;
	FStateDefinitions &operator=(const FStateDefinitions &) = delete;

	// The label's node, or null for a name with no parts; it stays valid until a label is added.
	FStateDefine *SetStateLabel(const char *statename, FState *state, BYTE defflags = DEF_STATE);
	void AddStateLabel(const char *statename);
	// The block index of a top-level label in index form, else -1.
	int GetStateLabelIndex(FName statename);
	void InstallStates(FActorInfo *info, AActor *defaults);
	int FinishStates(FActorInfo *actor, AActor *defaults);

	void MakeStateDefines(const PClass *cls);
	void AddStateDefines(FStateLabels *list);
	void RetargetStates(intptr_t count, const char *target);

	FState *FindState(const char *name);
	bool SetGotoLabel(const char *string);
	bool SetStop();
	bool SetWait();
	bool SetLoop();
	bool AddStates(FState *state, const char *framechars);
	int GetStateCount() const { return PendingStates.Size(); }

	// Turns a goto text into a state; takes the text (owned) and frees it. Raises the recoverable
	// errors of a bad class or label.
	FState *ResolveGotoLabel(AActor *actor, const PClass *mytype, char *name);

	// The largest number of states one class may define.
	enum { MAX_STATES = 0x10000 };
	// The most goto labels one goto may pass through before it reaches a state: each resolves
	// within the one before it.
	enum { MAX_GOTO_CHAIN = 1000 };
	// The most parts of a label path (Death.Fire is two): every part is a level of the tree.
	enum { MAX_LABEL_PARTS = 64 };

private:
	TArray<FStateDefine> LabelTree;
	// Where each label stands in its list, by the list's key and the label's name: an add-on may
	// give a class many thousands of labels, and a walk of the list for each would take minutes.
	std::unordered_map<uint64_t, unsigned> LabelIndex;
	int LabelTreeKey = -1;
	int NextListKey = 0;
	FState *LastState;
	FState *PreLabelState;
	intptr_t LastLabel;
	int GotoDepth;				// goto labels being resolved, one within the other
	TArray<FState> PendingStates;

	// The first label of that name in list, whose key in the label index is key (-1: the list is
	// indexed first); made at the end of the list when create is set.
	FStateDefine *FindStateLabelInList(TArray<FStateDefine> &list, int &key, FName name, bool create);
	// Appends def to list, keeping the list's index.
	FStateDefine &PushLabel(TArray<FStateDefine> &list, int key, const FStateDefine &def);
	FStateDefine *FindStateAddress(const char *name);
	FStateLabels *CreateStateLabelList(TArray<FStateDefine> &statelist);
	void FixStatePointers(FActorInfo *actor, TArray<FStateDefine> &list);
	void ResolveGotoLabels(FActorInfo *actor, AActor *defaults, TArray<FStateDefine> &list);
	void ClearPendingStates();
	void AddStateDefines(FStateLabels *list, bool deep);
	void AddStateDefinesTo(TArray<FStateDefine> &into, int &key, FStateLabels *list, bool deep);
	void RetargetStatePointers(intptr_t count, const char *target, TArray<FStateDefine> &statelist);
	FState *FindResolvedState(AActor *actor, const PClass *mytype, const char *label);
	FStateDefine *FindStateAddress(const TArray<FName> &names, bool create);
	void CheckZeroTicCycles(FActorInfo *actor);
	void LinkState(FState *realstates, int i, int count, FActorInfo *actor, AActor *defaults);
	bool EndRun(const char *target);
};

//==========================================================================
//
// Flags
//
//==========================================================================

struct FFlagDef
{
	unsigned int flagMask;		// the bit mask; for a deprecated flag its number
	const char *name;
	int flagWord;			// the flag word's position in the object; -1 for a deprecated flag
	int flagWidth;				// 4, or 2 for the bounce flags; 0 for a deprecated flag
};

// The row a flag name denotes for a class: part2 null for a plain name, else part1 names the flag
// list ("Actor", "Inventory", ...). Null when there is none.
FFlagDef *FindFlag(const PClass *type, const char *part1, const char *part2);
FFlagDef *FindFlag(FFlagDef *flags, int numflags, const char *flag);
const char *GetFlagName(unsigned int flagnum, int flagoffset);
void ModActorFlag(AActor *actor, FFlagDef *fd, bool set);
int CheckActorFlag(const AActor *actor, FFlagDef *fd);
int CheckActorFlag(const AActor *owner, const char *flagname, bool printerror = true);
void HandleDeprecatedFlags(AActor *defaults, FActorInfo *info, bool set, int index);
bool CheckDeprecatedFlags(const AActor *actor, FActorInfo *info, int index);

// The deprecated flags' numbers.
enum
{
	DEPF_UNUSED,
	DEPF_FIREDAMAGE,
	DEPF_ICEDAMAGE,
	DEPF_LOWGRAVITY,
	DEPF_LONGMELEERANGE,
	DEPF_SHORTMISSILERANGE,
	DEPF_PICKUPFLASH,
	DEPF_QUARTERGRAVITY,
	DEPF_FIRERESIST,
	DEPF_UMBRANEBOUNCE,
	DEPF_SORVUBOUNCE,
	DEPF_TOLMBOUNCE,
	DEPF_INTERHUBSTRIP,
};

//==========================================================================
//
// The parse context of one actor definition
//
//==========================================================================

void FreeDropItemChain(struct FDropItem *chain);

struct Baggage
{
	FString DefinedName;
	FActorInfo *Info;
	bool HasDropItems;
	bool HasStates;
	int OldStateCounter;
	int Lumpnum;
	FStateDefinitions StateBuilder;
	FDropItem *DropChain;
	VOzirirPosition DefPosition;

	Baggage()
		: Info(nullptr), HasDropItems(false), HasStates(false), OldStateCounter(0), Lumpnum(-1), DropChain(nullptr)
	{
	}
	~Baggage() { FreeDropItemChain(DropChain); }
	Baggage(const Baggage &) = delete;
	Baggage &operator=(const Baggage &) = delete;
};

// Empties the context for a new class whose parent is stateclass.
void ResetBaggage(Baggage *bag, const PClass *stateclass);
// Frees a drop-item chain.
void FreeDropItemChain(FDropItem *chain);

//==========================================================================
//
// Properties
//
//==========================================================================

union FPropParam
{
	int i;
	float f;
	const char *s;
};

typedef void (*PropHandler)(AActor *defaults, FActorInfo *info, Baggage &bag, FPropParam *params);

enum ECategory
{
	CAT_PROPERTY,	// an ordinary property
	CAT_INFO,		// game, spawnid and conversationid
};

struct FPropertyInfo
{
	const char *name;
	const char *params;
	const PClass *cls;
	PropHandler Handler;
	int category;
};

FPropertyInfo *FindProperty(const char *name);

//==========================================================================
//
// Action functions and native variables
//
//==========================================================================

struct AFuncDesc
{
	const char *Name;
	actionf_p Function;
};

AFuncDesc *FindFunction(const char *string);

struct FVariableInfo
{
	const char *name;
	intptr_t address;			// a member's position in the object, or a global's address
	const PClass *owner;		// null for a global
};

FVariableInfo *FindVariable(const char *name, const PClass *cls);

// An action function declared by a definition: its parameter type letters and the index of the
// first of its default parameter slots, -1 when it declares no defaults.
class PSymbolActionFunction : public PSymbol
{
public:
	PSymbolActionFunction(FName name)
		: PSymbol(name, SYM_ActionFunction)
	{
	}

	FString Arguments;
	actionf_p Function = nullptr;
	int FirstDefaultSlot = -1;
};

// The symbols of the global scope: constants, enumerators and native variables declared outside any
// actor. Emptied at every load.
extern PSymbolTable GlobalSymbols;

// The action function of that name declared outside any actor or in the root actor class; null
// when none is.
PSymbolActionFunction *FindGlobalActionFunction(const char *name);

// Registration tables, walked once by InitThingdef. Each defining module adds its descriptors
// through static FAutoRegister objects.
TArray<AFuncDesc *> &ActionFunctionRegistry();
TArray<FPropertyInfo *> &PropertyRegistry();
TArray<FVariableInfo *> &VariableRegistry();

template<class T>
struct FAutoRegister
{
	FAutoRegister(TArray<T *> &table, T *item) { table.Push(item); }
};

// Declares an action function and registers it under its name (without the AF_ prefix).
#define DEFINE_ACTION_FUNCTION(cls, name) \
	void AF_##name(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, \
		StateCallData *statecall); \
	static AFuncDesc info_##cls##_##name = { #name, AF_##name }; \
	static FAutoRegister<AFuncDesc> areg_##cls##_##name(ActionFunctionRegistry(), &info_##cls##_##name); \
	void AF_##name([[maybe_unused]] AActor *self, [[maybe_unused]] AActor *stateowner, \
		[[maybe_unused]] FState *CallingState, [[maybe_unused]] int ParameterIndex, \
		[[maybe_unused]] StateCallData *statecall)

// The same for an action that takes parameters: its entry point is AFP_<name>.
#define DEFINE_ACTION_FUNCTION_PARAMS(cls, name) \
	void AFP_##name(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, \
		StateCallData *statecall); \
	static AFuncDesc info_##cls##_##name = { #name, AFP_##name }; \
	static FAutoRegister<AFuncDesc> areg_##cls##_##name(ActionFunctionRegistry(), &info_##cls##_##name); \
	void AFP_##name([[maybe_unused]] AActor *self, [[maybe_unused]] AActor *stateowner, \
		[[maybe_unused]] FState *CallingState, [[maybe_unused]] int ParameterIndex, \
		[[maybe_unused]] StateCallData *statecall)

// The one jump of every action: inside an item's state chain the chain goes on at jumpto; on a
// player's weapon or flash layer that layer moves; from the actor's current state the actor enters
// jumpto at once. A null jumpto, or a calling state that is none of these, changes nothing.
void DoJump(AActor *self, FState *CallingState, FState *jumpto, StateCallData *statecall);

// Runs an item's state chain from state for actor (the item owns the states): every state's action
// runs at once, tics play no part. True when an action reported success; a state that goes on to
// itself ends the chain with false, and the chain stops after CHAIN_MAX_ACTIONS actions.
bool CallStateChain(AActor *actor, AActor *item, FState *state);
enum { CHAIN_MAX_ACTIONS = 10000 };

// One step of the sine weave of floating missiles and spirits: sideways by the xy phase (moved
// through the movement code unless the actor does not interact), up and down by the z phase.
void A_Weave(AActor *self, int xyspeed, int zspeed, fixed_t xydist, fixed_t zdist);

// Registers a member of an actor class, or a global variable, for native declarations.
#define DEFINE_MEMBER_VARIABLE(name, cls) DEFINE_MEMBER_VARIABLE_ALIAS(name, name, cls)
#define DEFINE_MEMBER_VARIABLE_ALIAS(name, alias, cls) \
	_Pragma("GCC diagnostic push") \
	_Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
	static FVariableInfo GlobalDef__##name = { #name, intptr_t(offsetof(cls, alias)), RUNTIME_CLASS(cls) }; \
	_Pragma("GCC diagnostic pop") \
	static FAutoRegister<FVariableInfo> vreg__##name(VariableRegistry(), &GlobalDef__##name);
#define DEFINE_GLOBAL_VARIABLE(name) \
	static FVariableInfo GlobalDef__##name = { #name, intptr_t(&name), nullptr }; \
	static FAutoRegister<FVariableInfo> vreg__##name(VariableRegistry(), &GlobalDef__##name);

// Defines a property handler Handler_<name>_<params>_<class> and registers its descriptor.
#define DEFINE_PROPERTY_BASE(name, paramlist, clas, cat) \
	static void Handler_##name##_##paramlist##_##clas(A##clas *defaults, FActorInfo *info, Baggage &bag, FPropParam *params); \
	static void Thunk_##name##_##paramlist##_##clas(AActor *defaults, FActorInfo *info, Baggage &bag, FPropParam *params) \
	{ \
		Handler_##name##_##paramlist##_##clas(static_cast<A##clas *>(defaults), info, bag, params); \
	} \
	static FPropertyInfo Prop_##name##_##paramlist##_##clas = { #name, #paramlist, RUNTIME_CLASS(A##clas), \
		Thunk_##name##_##paramlist##_##clas, cat }; \
	static FAutoRegister<FPropertyInfo> preg_##name##_##paramlist##_##clas(PropertyRegistry(), &Prop_##name##_##paramlist##_##clas); \
	static void Handler_##name##_##paramlist##_##clas([[maybe_unused]] A##clas *defaults, [[maybe_unused]] FActorInfo *info, \
		[[maybe_unused]] Baggage &bag, [[maybe_unused]] FPropParam *params)

#define DEFINE_PREFIXED_PROPERTY_BASE(prefix, name, paramlist, clas, cat) \
	static void Handler_##name##_##paramlist##_##clas(A##clas *defaults, FActorInfo *info, Baggage &bag, FPropParam *params); \
	static void Thunk_##name##_##paramlist##_##clas(AActor *defaults, FActorInfo *info, Baggage &bag, FPropParam *params) \
	{ \
		Handler_##name##_##paramlist##_##clas(static_cast<A##clas *>(defaults), info, bag, params); \
	} \
	static FPropertyInfo Prop_##name##_##paramlist##_##clas = { #prefix "." #name, #paramlist, RUNTIME_CLASS(A##clas), \
		Thunk_##name##_##paramlist##_##clas, cat }; \
	static FAutoRegister<FPropertyInfo> preg_##name##_##paramlist##_##clas(PropertyRegistry(), &Prop_##name##_##paramlist##_##clas); \
	static void Handler_##name##_##paramlist##_##clas([[maybe_unused]] A##clas *defaults, [[maybe_unused]] FActorInfo *info, \
		[[maybe_unused]] Baggage &bag, [[maybe_unused]] FPropParam *params)

#define DEFINE_PROPERTY(name, paramlist, clas) DEFINE_PROPERTY_BASE(name, paramlist, clas, CAT_PROPERTY)
#define DEFINE_INFO_PROPERTY(name, paramlist, clas) DEFINE_PROPERTY_BASE(name, paramlist, clas, CAT_INFO)
#define DEFINE_CLASS_PROPERTY(name, paramlist, clas) DEFINE_PREFIXED_PROPERTY_BASE(clas, name, paramlist, clas, CAT_PROPERTY)
#define DEFINE_CLASS_PROPERTY_PREFIX(prefix, name, paramlist, clas) DEFINE_PREFIXED_PROPERTY_BASE(prefix, name, paramlist, clas, CAT_PROPERTY)

// A property's float argument as 16.16 fixed point: the single-precision product with 65536,
// truncated. A value that 16.16 cannot hold (32768 or more either way, infinite or not a number)
// becomes the nearest limit (0 for not a number), with a warning naming the property being read.
fixed_t PropertyFixed(float value);
// A property's duration in tics: a negative value -n means n seconds, 35 tics each. A count of
// seconds whose tics an int cannot hold becomes the largest one, with a warning like the above.
int PropertyTics(int value);

// Reading the handler's argument array (element 0 is the count).
#define PROP_PARM_COUNT (params[0].i)
#define PROP_STRING_PARM(var, no) const char *var = params[(no) + 1].s;
#define PROP_INT_PARM(var, no) int var = params[(no) + 1].i;
#define PROP_FLOAT_PARM(var, no) float var = params[(no) + 1].f;
#define PROP_FIXED_PARM(var, no) fixed_t var = PropertyFixed(params[(no) + 1].f);
#define PROP_COLOR_PARM(var, no) int var = params[(no) + 1].i == 0 ? params[(no) + 2].i : ColorFromText(params[(no) + 2].s);

//==========================================================================
//
// Parser and loader
//
//==========================================================================

// The metadata keys of the player-body and item properties.
enum
{
	AIMETA_BASE = 0x71000,
	AIMETA_PickupMessage,
	AIMETA_GiveQuest,
	AIMETA_DropAmount,
	AIMETA_LowHealth,
	AIMETA_LowHealthMessage,
	AIMETA_PuzzFailMessage,

	AWMETA_BASE = 0x72000,
	AWMETA_SlotNumber,
	AWMETA_SlotPriority,

	APMETA_BASE = 0x95000,
	APMETA_DisplayName,
	APMETA_SoundClass,
	APMETA_Face,
	APMETA_ColorRange,
	APMETA_InvulMode,
	APMETA_HealingRadius,
	APMETA_Portrait,
	APMETA_SorvuArmor0,
	APMETA_SorvuArmor1,
	APMETA_SorvuArmor2,
	APMETA_SorvuArmor3,
	APMETA_SorvuArmor4,
	APMETA_Slot0,
	APMETA_Slot1,
	APMETA_Slot2,
	APMETA_Slot3,
	APMETA_Slot4,
	APMETA_Slot5,
	APMETA_Slot6,
	APMETA_Slot7,
	APMETA_Slot8,
	APMETA_Slot9,
};

// Definition files nest through #include at most this deep.
enum { MAX_INCLUDE_DEPTH = 16 };
// The largest element count of a user variable array.
enum { MAX_USER_ARRAY = 65535 };

void InitThingdef();
// The zero-tic states whose action names a jump label, gathered while states are read: forgotten,
// and checked once labels resolve (a state of 0 tics that jumps to itself is an error; the count
// of errors, each reported with its file and line).
void ClearZeroTicJumps();
int CheckZeroTicJumps();
// Loads and finishes every actor definition of the lump directory. Raises the start-up errors of
// bad definitions.
void LoadActors();
void ParseDecorate(FScanner &sc);
void FinishThingdef();
FActorInfo *CreateNewActor(const VOzirirPosition &sc, FName typeName, FName parentName, bool native);
void SetReplacement(FScanner &sc, FActorInfo *info, FName replaceName);
void FinishActor(const VOzirirPosition &sc, FActorInfo *info, Baggage &bag);
void ParseStates(FScanner &sc, FActorInfo *actor, AActor *defaults, Baggage &bag);
// Sets (mod '+') or clears the flag part1, or part1.part2, on the class being defined; an unknown
// name is a counted error.
void HandleActorFlag(FScanner &sc, Baggage &bag, const char *part1, const char *part2, int mod);
FxExpression *ParseParameter(FScanner &sc, PClass *cls, char type, bool constant);
int PrepareStateParameters(FState *state, int numparams, const PClass *cls);
int MatchString(const char *in, const char **strings);
// A colour given as a name of the colour list or as colour text: 0xRRGGBB.
int ColorFromText(const char *text);
// The class a property names under ancestor, made a placeholder when not yet defined; null for
// an empty name or "none".
const PClass *FindClassTentative(const char *name, const char *ancestor);

#endif
