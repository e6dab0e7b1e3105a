// The simple level script language: values, variables, scripts, brace sections, the parser that runs
// a script text statement by statement, and the script thinker that resumes waiting scripts.
// Scripts run straight from their text; the only things built ahead of a run are the brace sections
// and the labels the preprocessor records. Everything here runs on the game thread.
#ifndef __T_SCRIPT_H__
#define __T_SCRIPT_H__

#include <unordered_map>
#include <unordered_set>

#include "dobject.h"
#include "dthinker.h"
#include "p_tags.h"
#include "qstring.h"
#include "tarray.h"

class AActor;
class PClass;
class FParser;
struct FLineSpecial;
struct line_t;

// Kinds of values and variables. Values only ever carry VAL_STRING to VAL_FIXED.
enum
{
	VAL_STRING = 0,
	VAL_INT = 1,
	VAL_MOBJ = 2,
	VAL_FUNCTION = 3,
	VAL_LABEL = 4,
	VAL_CONST = 5,
	VAL_FIXED = 6,
	VAL_INTREF = 7,
	VAL_MOBJREF = 8,
	VAL_LINESPEC = 9,
};

// A built-in function: a member of the parser that reads its arguments and leaves its result there.
typedef void (FParser::*QsHandler)();

// The value of an expression. number and object share storage; a copy copies both.
struct svalue_t
{
	int kind;
	FString text;
	union
	{
		int32_t number;
		AActor *object;
	};

	svalue_t()
		: kind(VAL_INT), object(nullptr)
	{
		number = 0;
	}
	void SetInt(int32_t v)
	{
		kind = VAL_INT;
		object = nullptr;
		number = v;
	}
	void SetFixed(int32_t v)
	{
		kind = VAL_FIXED;
		object = nullptr;
		number = v;
	}
	void SetString(const char *s)
	{
		kind = VAL_STRING;
		object = nullptr;
		text = s;
	}
	void SetObject(AActor *a)
	{
		kind = VAL_MOBJ;
		object = a;
	}
};

// The conversions every operator and built-in uses; none of them fails. stringvalue's result for
// numbers lives in one static buffer: copy it before the next call.
int32_t intvalue(const svalue_t &v);
int32_t fixedvalue(const svalue_t &v);
double floatvalue(const svalue_t &v);
const char *stringvalue(const svalue_t &v);
AActor *actorvalue(const svalue_t &v);

// Text to numbers as the language reads them: a leading decimal integer (0 when none) and a decimal
// fraction in 16.16. Values beyond the 32-bit range saturate; a NaN gives 0.
int32_t QS_TextToInt(const char *text);
int32_t QS_TextToFixed(const char *text);
// A double to 16.16, truncated toward zero; saturates, and a NaN gives 0.
int32_t double2fixed(double d);

// The chain of a variable name, 0 to 15.
int variable_hash(const char *name);

// A named thing a script can see: a variable, a label, a built-in or an engine value bound to a name.
class DQsVariable : public DObject
{
	DECLARE_POINTY_CLASS(DQsVariable, DObject)
public:
	FString name;
	TObjPtr<DQsVariable> next;
	int kind;
	FString text;
	TObjPtr<AActor> object;
	union
	{
		int32_t number;
		int *intTarget;
		AActor **objectTarget;
		const FLineSpecial *special;
	};
	QsHandler handler;

	DQsVariable(const char *name = "");
	void GetValue(svalue_t &result);
	// Assigns with conversion to the variable's kind; a script error for functions, labels and line
	// specials.
	void SetValue(const svalue_t &value);
	void Serialize(FArchive &arc) override;
};

// A pair of braces of a script text, found by the preprocessor.
enum
{
	SECTION_PLAIN = 0,
	SECTION_IF = 1,
	SECTION_ELSEIF = 2,
	SECTION_ELSE = 3,
	SECTION_LOOP = 4,
};

class DQsSection : public DObject
{
	DECLARE_POINTY_CLASS(DQsSection, DObject)
public:
	int kind;
	int32_t startOffset;
	int32_t endOffset;
	int32_t loopOffset;
	TObjPtr<DQsSection> next;

	DQsSection();
	void Serialize(FArchive &arc) override;
};

enum
{
	VARIABLECHAINS = 16,
	SECTIONCHAINS = 17,
	MAXSCRIPTS = 257,		// numbered scripts 0 to 256
	// Runs waiting in the thinker's list at once. A script that starts itself twice would otherwise
	// double them every tic until memory runs out.
	MAXRUNNINGSCRIPTS = 4096,
};

// One script text with its sections, labels and variables. The global script holds the built-ins,
// the level script the map's variables; numbered scripts are children of the level script.
class DQsScript : public DObject
{
	DECLARE_CLASS(DQsScript, DObject)
public:
	char *text;
	int scriptNumber;
	int length;
	TObjPtr<DQsSection> sectionChains[SECTIONCHAINS];
	TObjPtr<DQsVariable> variableChains[VARIABLECHAINS];
	TObjPtr<DQsScript> parentScript;
	TObjPtr<DQsScript> childScripts[MAXSCRIPTS];
	TObjPtr<AActor> triggerActor;
	bool lastIfTaken;

	DQsScript();
	~DQsScript();
	void Destroy() override;
	void Serialize(FArchive &arc) override;
	size_t PropagateMark() override;
	size_t PointerSubstitution(DObject *old, DObject *notOld) override;

	// Takes a copy of len bytes of s as the script's text (NUL added).
	void SetText(const char *s, size_t len);

	// Variables (values and variables).
	DQsVariable *NewVariable(const char *name, int kind);
	DQsVariable *NewFunction(const char *name, QsHandler handler);
	DQsVariable *VariableForName(const char *name);
	DQsVariable *FindVariable(const char *name);
	void ClearVariables(bool complete);
	char *LabelValue(const svalue_t &value);

	// Sections, labels and includes (the preprocessor).
	static int section_hash(int32_t offset)
	{
		return int(((offset % SECTIONCHAINS) + SECTIONCHAINS) % SECTIONCHAINS);
	}
	int32_t MakeIndex(const char *p) const
	{
		return int32_t(p - text);
	}
	DQsSection *NewSection(const char *brace);
	DQsSection *FindSectionStart(const char *brace);
	DQsSection *FindSectionEnd(const char *brace);
	char *SectionStart(const DQsSection *sec) { return text + sec->startOffset; }
	char *SectionEnd(const DQsSection *sec) { return text + sec->endOffset; }
	char *SectionLoop(const DQsSection *sec) { return text + sec->loopOffset; }
	void ClearSections();
	void Preprocess();
	char *ProcessFindChar(char *from, char wanted);
	void DryRunScript();
	void ParseInclude(const char *lumpname);

	// Runs (scripts and the thinker).
	void ParseScript(char *position = nullptr);
	void ClearChildren();

private:
	// The sections by the offsets of their braces, built from the chains when first needed after
	// they changed, so that finding the section of a brace does not walk every chain.
	std::unordered_map<int32_t, DQsSection *> sectionStarts;
	std::unordered_map<int32_t, DQsSection *> sectionEnds;
	bool sectionIndexValid;
	void IndexSections();
	void CheckLoadedSections();
};

// A chain read from a savegame: the entries keep refuses are dropped, and the chain ends before an
// entry met already (in seen, which the caller may share between chains), since a chain that comes
// back on itself would be walked forever. Returns how many links were changed.
template<class T, class Keep>
unsigned TrimLoadedChain(DObject *owner, TObjPtr<T> &head, std::unordered_set<DObject *> &seen, Keep keep)
{
	unsigned changed = 0;
	T *prev = nullptr;
	T *entry = head;
	while (entry != nullptr)
	{
		bool again = !seen.insert(entry).second;
		if (!again && keep(entry))
		{
			prev = entry;
			entry = entry->next;
			continue;
		}
		// What follows an entry met again was walked already.
		T *rest = again ? nullptr : (T *)entry->next;
		if (prev != nullptr)
		{
			prev->next = rest;
			GC::WriteBarrier(prev, rest);
		}
		else
		{
			head = rest;
			GC::WriteBarrier(owner, rest);
		}
		changed++;
		entry = rest;
	}
	return changed;
}

// A script waiting to continue, kept in the thinker's list.
enum
{
	WAIT_NONE = 0,
	WAIT_DELAY = 1,
	WAIT_TAG = 2,
	WAIT_SCRIPT = 3,
	WAIT_SCRIPT_START = 4,
};

class DRunningScript : public DObject
{
	DECLARE_CLASS(DRunningScript, DObject)
public:
	TObjPtr<DQsScript> script;
	int32_t resumeOffset;
	int waitKind;
	int waitValue;
	TObjPtr<DQsVariable> savedVariables[VARIABLECHAINS];
	TObjPtr<DRunningScript> prev;
	TObjPtr<DRunningScript> next;
	TObjPtr<AActor> triggerActor;

	DRunningScript(AActor *trigger = nullptr, DQsScript *script = nullptr, int resumeOffset = 0);
	void Destroy() override;
	void Serialize(FArchive &arc) override;
	size_t PropagateMark() override;
	size_t PointerSubstitution(DObject *old, DObject *notOld) override;
};

// The one thinker of a map with scripts: owns the level script and resumes waiting scripts.
class DQuindleThinker : public DThinker
{
	DECLARE_POINTY_CLASS(DQuindleThinker, DThinker)
public:
	TObjPtr<DQsScript> levelScript;
	TObjPtr<DRunningScript> runningScripts;
	TArray<TObjPtr<AActor>> spawnedThings;
	bool noCheckPosition;

	static TObjPtr<DQuindleThinker> ActiveThinker;

	DQuindleThinker();
	void Destroy() override;
	void Serialize(FArchive &arc) override;
	void Tick() override;
	size_t PropagateMark() override;
	size_t PointerSubstitution(DObject *old, DObject *notOld) override;

	void AddRunningScript(DRunningScript *runscr);
	// Adds a run of script from its start for trigger; false when MAXRUNNINGSCRIPTS are waiting.
	bool StartScript(DQsScript *script, AActor *trigger);
	bool wait_finished(DRunningScript *script);

private:
	// The entries of the list after its head.
	unsigned runningCount = 0;
	void CheckLoadedScripts();
};

// The script errors: a message of at most 2047 characters. Raised by script_error, reported by the
// parser as "Script %d, line %d: %s".
class CQsError
{
public:
	char message[2048];
};

// Ends the current run of a script without a message (return and the waits).
class CQsTerminator
{
};

[[noreturn]] void script_error(const char *fmt, ...) GCC_PRINTF(1, 2);

// Token kinds of a statement.
enum
{
	TOK_NAME = 0,
	TOK_NUMBER = 1,
	TOK_OPERATOR = 2,
	TOK_STRING = 3,
	TOK_FUNCTION = 5,
};

enum
{
	BRACE_OPEN = 0,
	BRACE_CLOSE = 1,
};

enum
{
	MAXTOKENS = 256,
	MAXARGS = 128,
	// Statements one run may execute before it is taken for an endless loop and stopped. A run never
	// spans tics, so this is a budget per script and tic.
	MAXSTATEMENTS = 250000,
	// Includes one run may nest.
	MAXINCLUDEDEPTH = 16,
	// The longest text "+" may make. A text doubled in a loop would otherwise reach gigabytes in a
	// few dozen statements, and each statement of a growing text copies all of it.
	MAXSTRINGLENGTH = 32768,
};

bool isop(int c);
int escape_sequence(int c);

// The state of one run of one script text.
class FParser
{
public:
	// textScript holds the text being run and its sections; it is script itself except while an
	// included lump runs. bufferSize is the length of the longest text the parser will tokenize.
	FParser(DQsScript *script, DQsScript *textScript = nullptr);
	~FParser();
	FParser(const FParser &) = delete;
	FParser &operator=(const FParser &) = delete;

	DQsScript *script;
	DQsScript *textScript;

	// Tokenizer.
	char *statementStart;
	char *cursor;
	// One slot past the limit holds the empty token begun after a statement's last one, which is
	// dropped at its end: a statement of MAXTOKENS tokens fits.
	char *tokens[MAXTOKENS + 1];
	int tokenKinds[MAXTOKENS + 1];
	int tokenCount;
	DQsSection *section;
	int braceKind;
	DQsSection *previousSection;

	char *GetTokens(char *s);
	void NextToken();
	void PrintTokens();
	void add_char(char c);

	// Statements.
	void Run(char *start, char *textStart, char *textEnd);
	void RunStatement();
	void spec_brace();
	bool spec_if();
	bool spec_elseif(bool taken);
	void spec_else(bool taken);
	void spec_while();
	void spec_for();
	bool spec_variable();
	void spec_script();
	void ParseVarLine(int kind, DQsScript *newvar_script, int start);
	void CreateVariable(int kind, DQsScript *newvar_script, int start, int stop);
	[[noreturn]] void ErrorMessage(const char *msg);

	// Evaluator.
	void EvaluateExpression(svalue_t &result, int start, int stop);
	int FindOperator(int start, int stop, const char *value);
	int FindOperatorBackwards(int start, int stop, const char *value);
	void PointlessBrackets(int *start, int *stop);
	void SimpleEvaluate(svalue_t &result, int n);
	void EvaluateFunction(svalue_t &result, int start, int stop);
	int ReadArguments(svalue_t *args, int first, int stop, int slot);
	void CallFunction(svalue_t &result, DQsVariable *func, svalue_t *args, int argc);

	typedef void (FParser::*OperatorFunc)(svalue_t &, int, int, int);
	struct operator_t
	{
		const char *string;
		OperatorFunc handler;
		int direction;
	};
	enum { forward, backward };
	static operator_t operators[];
	static int num_operators;

	void OPequals(svalue_t &, int, int, int);
	void OPor(svalue_t &, int, int, int);
	void OPand(svalue_t &, int, int, int);
	void OPor_bin(svalue_t &, int, int, int);
	void OPand_bin(svalue_t &, int, int, int);
	void OPcmp(svalue_t &, int, int, int);
	void OPnotcmp(svalue_t &, int, int, int);
	void OPlessthan(svalue_t &, int, int, int);
	void OPgreaterthan(svalue_t &, int, int, int);
	void OPlessthanorequal(svalue_t &, int, int, int);
	void OPgreaterthanorequal(svalue_t &, int, int, int);
	void OPplus(svalue_t &, int, int, int);
	void OPminus(svalue_t &, int, int, int);
	void OPmultiply(svalue_t &, int, int, int);
	void OPdivide(svalue_t &, int, int, int);
	void OPremainder(svalue_t &, int, int, int);
	void OPnot_bin(svalue_t &, int, int, int);
	void OPnot(svalue_t &, int, int, int);
	void OPincrement(svalue_t &, int, int, int);
	void OPdecrement(svalue_t &, int, int, int);
	void OPstructure(svalue_t &, int, int, int);
	void StepOperator(svalue_t &result, int start, int n, int stop, int step, const char *name);

	// Call state, valid while a built-in runs.
	int argumentCount;
	svalue_t *arguments;
	svalue_t returnValue;
	FString calledName;

	bool CheckArgs(int count);
	FString GetFormatString(int first);
	DQsSection *looping_section();
	void SaveCurrentScript(int waitKind, int waitValue);
	void RunLineSpecial(const FLineSpecial *spec);

	// Built-ins of script control, messages and arithmetic.
	void SF_Break();
	void SF_Continue();
	void SF_Goto();
	void SF_Return();
	void SF_Include();
	void SF_Print();
	void SF_Rnd();
	void SF_Input();
	void SF_Clock();
	void SF_Wait();
	void SF_TagWait();
	void SF_ScriptWait();
	void SF_ScriptWaitPre();
	void SF_StartScript();
	void SF_ScriptRunning();
	void SF_StartSkill();
	void SF_ChangeHubLevel();
	void SF_PlayDemo();
	void SF_CheckCVar();
	void SF_ChangeMusic();
	void SF_Message();
	void SF_Tip();
	void SF_TimedTip();
	void SF_NewHUPic();
	void SF_DeleteHUPic();
	void SF_ModifyHUPic();
	void SF_SetHUPicDisplay();
	void SF_PlayerMsg();
	void SF_PlayerTip();
	void SF_Beep();
	void SF_Gameskill();
	void SF_Gamemode();
	void SF_LevelNum();
	void SF_ExitLevel();
	void SF_ExitSecret();
	void SF_Max();
	void SF_Min();
	void SF_Abs();
	void SF_Sin();
	void SF_ASin();
	void SF_Cos();
	void SF_ACos();
	void SF_Tan();
	void SF_ATan();
	void SF_Exp();
	void SF_Log();
	void SF_Sqrt();
	void SF_Floor();
	void SF_Pow();
	void SF_MobjValue();
	void SF_StringValue();
	void SF_IntValue();
	void SF_FixedValue();

	// Built-ins that act on the map.
	AActor *ObjectOrTrigger();
	void SF_FloorHeight();
	void SF_CeilingHeight();
	void SF_MoveFloor();
	void SF_MoveCeiling();
	void SF_FloorTexture();
	void SF_CeilingTexture();
	void SF_LightLevel();
	void SF_FadeLight();
	void SF_SetCorona();
	void SF_NoOp();
	void SF_SectorColormap();
	void SF_OpenDoor();
	void SF_CloseDoor();
	void SF_ObjX();
	void SF_ObjY();
	void SF_ObjZ();
	void SF_ObjAngle();
	void SF_ObjHealth();
	void SF_ObjDead();
	void SF_ObjSector();
	void SF_ObjType();
	void SF_MobjMomx();
	void SF_MobjMomy();
	void SF_MobjMomz();
	void SF_MobjRadius();
	void SF_MobjHeight();
	void SF_ReactionTime();
	void SF_MapThings();
	void SF_TestLocation();
	void SF_SetObjPosition();
	void SF_PushThing();
	void SF_ObjAwaken();
	void SF_PlayerInGame();
	void SF_PlayerName();
	void SF_PlayerObj();
	void SF_Player();
	void SF_IsPlayerObj();
	void SF_Ls();
	void SF_SetLineBlocking();
	void SF_SetLineMonsterBlocking();
	void SF_LineFlag();
	void SF_StartSound();
	void SF_StartSectorSound();
	void SF_AmbientSound();
	void SF_ObjFlag();
	void SF_MobjTarget();
	void SF_MapThingNumExist();
	void SF_Spawn();
	void SF_SpawnExplosion();
	void SF_SpawnMissile();
	void SF_SpawnShot2();
	void SF_RemoveObj();
	void SF_KillObj();
	void SF_DamageObj();
	void SF_HealObj();
	void SF_RadiusAttack();
	void SF_LineAttack();
	void SF_KillInSector();
	void SF_ObjState();
	void SF_Resurrect();
	void SF_Teleport();
	void SF_SilentTeleport();
	void SF_ThingCount();
	void SF_PlayerAddFrag();
	void SF_PlayerKeys();
	void SF_PlayerAmmo();
	void SF_MaxPlayerAmmo();
	void SF_PlayerWeapon();
	void SF_PlayerSelectedWeapon();
	void SF_SetWeapon();
	void SF_GiveInventory();
	void SF_TakeInventory();
	void SF_CheckInventory();
	void SF_LineTrigger();
	void SF_SetLineTrigger();
	void SF_SetLineTexture();
	void SF_SetColor();
	void SF_RunCommand();
	void SF_PointToAngle();
	void SF_PointToDist();
	void SF_SetCamera();
	void SF_ClearCamera();
	void SF_MoveCamera();

private:
	char *tokenBuffer;
	char *tokenBufferEnd;
	char *tokenEnd;		// the NUL of the last token
	void NewToken();
	void SetFunctionResult(double d);
};

// The global script: the built-ins, line specials and engine values. Made by T_Init.
extern TObjPtr<DQsScript> global_script;
// The trigger of the script now running.
extern AActor *trigger_obj;

// The player slot a value names (a player's body or a number), or -1 when no player in the game.
int T_GetPlayerNum(const svalue_t &arg);

// Thing-type numbers of scripts: ActorTypes[n] is the class of number n, null when the game has none.
enum { QS_NUMACTORTYPES = 139 };
extern const PClass *ActorTypes[QS_NUMACTORTYPES];
void T_InitActorTypes();
// The class a value names: a class name, an object's class (null for no object) or a type number;
// a script error for unknown names and numbers.
const PClass *T_GetMobjType(const svalue_t &arg);
// The sound of a name; a name that is no sound yet becomes one bound to its lump, a script error
// once scripts have added QS_MAXNEWSOUNDS: the engine's table never shrinks, and each new name
// rebuilds its hash, so a script making names in a loop would stall the game.
enum { QS_MAXNEWSOUNDS = 1024 };
int T_FindSound(const char *name);
// The ammunition class a value names: a number 0 to 3 or a class name.
const PClass *T_GetAmmo(const svalue_t &arg);
// Inventory of an actor by class name ("Armor" for armour, "Health" for health when checking).
int QS_CheckInventory(AActor *activator, const char *type);
void QS_GiveInventory(AActor *activator, const char *type, int amount);
void QS_TakeInventory(AActor *activator, const char *type, int amount);

// The sectors of a tag as scripts name them: a tag of 0 or more as the engine's iterator, a negative
// tag -n exactly sector n (-32768 sector 0).
class QSSectorTagIterator : public FSectorTagIterator
{
public:
	explicit QSSectorTagIterator(int tag);
	int Next();

private:
	int sectorNumber;
	bool single;
};
// The first sector of a tag as QSSectorTagIterator yields it, or -1.
int T_FindFirstSectorFromTag(int tag);

// The console commands of map headers and "runcommand", emulated: GIMME, ALLOWJUMP, gravity,
// viewheight, map, gr_fogdensity and gr_fogcolor, separated by ";"; other commands are passed over.
class FScanner;
void QS_EmulateCmd(const char *text);
void QS_MapCmd(FScanner &sc);
void QS_Gimme(const char *what);

// One-time set-up of the language (the global script and its built-ins).
void T_Init();
// Registers the built-ins in the global script (once).
void init_functions();
// Prepares the level script of the active thinker and runs its top level.
void T_PreprocessScripts();
// Starts numbered script snum of the level script for actor at the thinker's next tick.
bool RunScript(int snum, AActor *t_trigger);
// Line special 158.
int LS_QS_Execute(line_t *ln, AActor *it, bool backSide, int arg1, int arg2, int arg3, int arg4, int arg5);

#endif
