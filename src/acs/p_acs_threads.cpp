// Script threads: starting, resuming, suspending and ending scripts, the running list and the
// level's script thinker that gives every script one run per tic.
#include "p_acs.h"

#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_save.h"
#include "v_font.h"
#include "templates.h"
#include "v_text.h"
#include "g_level.h"
#include "basictypes.h"
#include "dobject.h"
#include "dthinker.h"
#include "errorexits.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "tmap.h"

// Every script record holds its locals, and nothing else bounds how many a module may start (a
// script that starts copies of itself in a loop would fill the memory): past these limits a start
// is refused. Records read from a savegame count too.
static const uint64_t MAX_LIVE_SCRIPTS = 32768;
// Counted in slots over all scripts together: 8388608 slots among 32768 scripts come to 256 each
// on average.
static const uint64_t MAX_LIVE_LOCALS = 8 * 1024 * 1024;
// Both constructors count the script and the destructor takes it off again, so a script counts
// until its object is deleted, not just until it leaves the list.
static uint64_t LiveScripts, LiveLocals;

// Indexed by RunState, so the order must follow the script states.
static const char *const stateNames[] =
{
	"Running", "Suspended", "Delayed", "TagWait", "PolyWait", "ScriptWaitPre", "ScriptWait", "PleaseRemove",
};

IMPLEMENT_POINTY_CLASS(DLevelScript)
	DECLARE_POINTER(NextScript)
	DECLARE_POINTER(PrevScript)
	DECLARE_POINTER(ActivatingActor)
END_POINTERS

IMPLEMENT_POINTY_CLASS(DACSThinker)
	DECLARE_POINTER(HeadScript)
	DECLARE_POINTER(TailScript)
END_POINTERS

TObjPtr<DACSThinker> DACSThinker::ActiveThinker;

// The script thinker is a root of the collector.
static void MarkActiveThinker()
{
	// The scripts need no root of their own: they are reached through the thinker's declared list
	// pointers.
	GC::Mark(DACSThinker::ActiveThinker);
}

static struct FScriptThinkerRoot
{
	FScriptThinkerRoot() { GC::AddRootMarker(GC::ROOT_ACSThinker, MarkActiveThinker); }
} ScriptThinkerRoot;

DACSThinker::DACSThinker()
	: DThinker(STAT_SCRIPTS)
{
	HeadScript = nullptr;
	TailScript = nullptr;
	// A second thinker only prints the message. The first stays active, and scripts go on linking
	// to that one.
	if (ActiveThinker != nullptr)
	{
		Printf("Only one ACSThinker is allowed to exist at a time.\nCheck your code.\n");
	}
	else
	{
		ActiveThinker = this;
	}
}

DACSThinker::~DACSThinker()
{
	if (ActiveThinker.Get() == this)
	{
		ActiveThinker = nullptr;
	}
}

// Lets go of the list and the number map at once, without waiting for the collector. With
// ActiveThinker null, the next script to start creates a new thinker.
void DACSThinker::Destroy()
{
	HeadScript = nullptr;
	TailScript = nullptr;
	ScriptsByNumber.Clear();
	if (ActiveThinker.Get() == this)
	{
		ActiveThinker = nullptr;
	}
	Super::Destroy();
}

TArray<FString> ACS_StringBuilderStack;

uint32_t &DACSThinker::TicPCodes()
{
	// The level's clock, not the thinker's tic: line specials run scripts before the thinker
	// ticks, and every node counts the same tics.
	if (!BudgetCounting || BudgetTic != level.time)
	{
		BudgetCounting = true;
		BudgetTic = level.time;
		BudgetSpent = 0;
	}
	return BudgetSpent;
}

bool DACSThinker::MayStartRun()
{
	// The test comes before a run, and scripts held back stay in the list for the next tic. The
	// message appears once, guarded by ToldHeldBack.
	if (TicPCodes() < TicPCodeBudget)
	{
		return true;
	}
	if (!ToldHeldBack)
	{
		ToldHeldBack = true;
		Printf("Scripts ran %u p-codes in one tic; the ones left wait for the next tic\n", TicPCodeBudget);
	}
	return false;
}

void DACSThinker::Tick()
{
	DLevelScript *script = HeadScript;
	while (script != nullptr)
	{
		// The next script is fetched first because a run may unlink or move the current one.
		// Scripts linked at the head during the walk lie behind it and wait for the next tic.
		DLevelScript *next = script->NextScript;
		script->RunScript();
		script = next;
	}
	// A script that began a string and never finished it has left a fault in its module.
	if (ACS_StringBuilderStack.Size() != 0)
	{
		// I_Error does not return, so the count is saved and the stack emptied beforehand;
		// otherwise the leftovers would raise the same error again next tic.
		int leftover = int(ACS_StringBuilderStack.Size());
		ACS_StringBuilderStack.Clear();
		I_Error("Error: %d garbage entries on ACS string builder stack.", leftover);
	}
}

void DACSThinker::DumpScriptStatus()
{
	for (DLevelScript *script = HeadScript; script != nullptr; script = script->NextScript)
	{
		int state = script->RunState;
		// The cast turns a negative state into a large number, so one comparison catches both
		// ends.
		Printf("%s: %s\n", ScriptPresentation(script->ScriptNumber).GetChars(),
			(unsigned)state < countof(stateNames) ? stateNames[state] : "Faulted");
	}
}

void DACSThinker::StopScriptsFor(AActor *actor)
{
	for (DLevelScript *script = HeadScript; script != nullptr; script = script->NextScript)
	{
		if (script->ActivatingActor == actor)
		{
			// Only the state changes here. The script stays linked, which keeps the walk over the
			// list valid.
			script->SetState(DLevelScript::RS_PleaseRemove);
		}
	}
}

void FBehavior::StaticStopMyScripts(AActor *actor)
{
	if (DACSThinker::ActiveThinker != nullptr)
	{
		DACSThinker::ActiveThinker->StopScriptsFor(actor);
	}
}

DLevelScript::DLevelScript(AActor *who, line_t *where, int num, const ScriptPtr *code, FBehavior *module,
	const int *args, int argcount, int flags)
{
	if (DACSThinker::ActiveThinker == nullptr)
	{
		// The result can be dropped because the thinker's constructor stores itself in
		// ActiveThinker.
		new DACSThinker;
	}
	NextScript = PrevScript = nullptr;
	ScriptNumber = num;
	ActiveModule = module;
	ScriptModule = module;
	// A damaged module cannot give a script fewer slots than its arguments.
	int count = MAX<int>(code->VarCount, code->ArgCount);
	Locals.Resize(count);
	LiveScripts++;
	LiveLocals += unsigned(count);
	// The script remembers the share it added, so that the destructor subtracts exactly that much,
	// even after loading has changed it.
	CountedLocals = unsigned(count);
	for (int i = 0; i < count; i++)
	{
		// Arguments beyond the script's own count are dropped and missing ones become 0. A script
		// with two arguments and five variables, given 7, 8 and 9, starts with 7, 8, 0, 0, 0.
		Locals[i] = i < MIN<int>(argcount, code->ArgCount) ? args[i] : 0;
	}
	CodePos = module->GetScriptAddress(code);
	ModuleScriptIndex = module->GetScriptIndex(code);
	ActivatingActor = who;
	ActivatingLine = where;
	OnBackSide = (flags & START_BackSide) != 0;
	RunState = RS_Running;
	WaitValue = 0;
	ResetHudState();

	DACSThinker *controller = DACSThinker::ActiveThinker;
	if (!(flags & START_Always))
	{
		// Scripts started with START_Always are not entered, so several copies can run at once.
		// For the same reason suspending or terminating by number does not reach them.
		controller->ScriptsByNumber[num] = this;
	}
	Link();
	if (level.flags2 & 0x00800000)
	{
		// Link puts a new script at the head, where it runs before the older ones. This level flag
		// moves it to the tail instead, which gives the order of starting.
		PutLast();
	}
	DPrintf("%s started.\n", ScriptPresentation(num).GetChars());
}

DLevelScript::DLevelScript()
{
	LiveScripts++;
	NextScript = PrevScript = nullptr;
	ScriptNumber = 0;
	CodePos = 0;
	// Until Serialize has filled in the rest, the object is a script without code that waits for
	// removal.
	RunState = RS_PleaseRemove;
	WaitValue = 0;
	ActivatingActor = nullptr;
	ActivatingLine = nullptr;
	OnBackSide = false;
	ActiveModule = nullptr;
	ScriptModule = nullptr;
	ModuleScriptIndex = -1;
	ResetHudState();
}

// What a script's HUD messages start with: the small font, no virtual screen, no clipping.
void DLevelScript::ResetHudState()
{
	CurrentFont = SmallFont;
	ScriptHudWidth = ScriptHudHeight = 0;
	ClipRectX = ClipRectY = ClipRectWidth = ClipRectHeight = 0;
	TextWrapWidth = 0;
	AspectCorrect = true;
}

DLevelScript::~DLevelScript()
{
	LiveScripts--;
	LiveLocals -= CountedLocals;
}

// A script number; a named script's number is stored with its name, whose index may differ
// when the game is loaded again. Old saves kept some numbers in two bytes.
void P_SerializeACSScriptNumber(FArchive &arc, int &num, bool was2byte)
{
	if (SaveVersion < 3359)
	{
		if (was2byte)
		{
			WORD word = WORD(num);
			arc << word;
			num = word;
		}
		else
		{
			arc << num;
		}
		return;
	}
	arc << num;
	// A negative number is a name index with its sign turned. If -300 was saved and its name has
	// index 412 in this session, the number becomes -412. A missing name gives 0.
	if (num < 0)
	{
		if (arc.IsStoring())
		{
			arc.WriteName(FName((ENamedName)-num).GetChars());
		}
		else
		{
			const char *name = arc.ReadName();
			num = name != nullptr ? -FName(name).GetIndex() : 0;
		}
	}
}

unsigned P_CountDeferred(const acsdefered_t *list)
{
	unsigned count = 0;
	for (; list != nullptr; list = list->NextDeferred)
	{
		count++;
	}
	return count;
}

static void SerializeScriptNumber(FArchive &arc, int &num, bool was2byte = false)
{
	P_SerializeACSScriptNumber(arc, num, was2byte);
}

FArchive &operator<<(FArchive &arc, acsdefered_t *&list)
{
	if (arc.IsStoring())
	{
		for (acsdefered_t *d = list; d != nullptr; d = d->NextDeferred)
		{
			// A 1 goes before every request and a single 0 ends the list, so no count is stored.
			BYTE more = 1, kind = BYTE(d->DeferKind);
			arc << more << kind;
			P_SerializeACSScriptNumber(arc, d->DeferScript, false);
			arc << d->DeferPlayer << d->DeferArgs[0] << d->DeferArgs[1] << d->DeferArgs[2];
		}
		BYTE end = 0;
		arc << end;
		return arc;
	}
	// Loaded requests are appended behind those already in the list, in their saved order. The
	// existing ones count towards the limit as well.
	acsdefered_t **tail = &list;
	unsigned count = 0;
	while (*tail != nullptr)
	{
		tail = &(*tail)->NextDeferred;
		count++;
	}
	for (;;)
	{
		BYTE more = 0;
		arc << more;
		if (more == 0)
		{
			break;
		}
		BYTE kind = 0;
		acsdefered_t d;
		arc << kind;
		P_SerializeACSScriptNumber(arc, d.DeferScript, false);
		arc << d.DeferPlayer << d.DeferArgs[0] << d.DeferArgs[1] << d.DeferArgs[2];
		d.DeferKind = kind;
		// Player -1 is valid and means a request without a player. The checks run on a local
		// record, so a damaged one is never allocated or linked.
		if (kind > acsdefered_t::DEFER_Terminate || d.DeferPlayer < -1 || d.DeferPlayer >= MAXPLAYERS
			|| ++count > MAX_DEFERRED_PER_MAP)
		{
			I_Error("A deferred script request of the savegame is damaged\n");
		}
		acsdefered_t *node = new acsdefered_t(d);
		node->NextDeferred = nullptr;
		*tail = node;
		tail = &node->NextDeferred;
	}
	return arc;
}

// More locals than a module can give a script mean a damaged record.
static const unsigned MAX_SAVED_LOCALS = 65536 * 2;

void DLevelScript::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// From this version on the links are not saved with the script; DACSThinker::Serialize stores
	// the scripts in order and rebuilds them.
	if (SaveVersion < 4515)
	{
		arc << NextScript << PrevScript;
	}
	SerializeScriptNumber(arc, ScriptNumber);
	BYTE state = BYTE(RunState);
	arc << state;
	arc << WaitValue << ActivatingActor << ActivatingLine << OnBackSide;
	DWORD count = Locals.Size();
	arc << count;
	if (arc.IsLoading())
	{
		// Tested before Resize, so a damaged count cannot ask for a huge block.
		if (count > MAX_SAVED_LOCALS)
		{
			throw CRecoverableError("A script in the savegame is damaged");
		}
		Locals.Resize(count);
		// Swaps the share counted so far for the loaded one: with 10 counted and 25 read, the
		// total rises by 15.
		LiveLocals = LiveLocals - CountedLocals + count;
		CountedLocals = count;
	}
	for (DWORD i = 0; i < count; i++)
	{
		arc << Locals[i];
	}
	// The module is saved as its library number, taken from the upper bits of its id, since a
	// pointer means nothing in a later session. Loading turns the number back with
	// StaticGetModule.
	WORD modpos = ActiveModule != nullptr ? WORD(ActiveModule->GetLibraryID() >> LIBRARYID_SHIFT) : 0;
	DWORD offset = CodePos;
	arc << modpos << offset;
	SerializeFFontPtr(arc, CurrentFont);
	arc << ScriptHudWidth << ScriptHudHeight;
	if (SaveVersion >= 3960)
	{
		arc << ClipRectX << ClipRectY << ClipRectWidth << ClipRectHeight << TextWrapWidth;
	}
	else
	{
		ClipRectX = ClipRectY = ClipRectWidth = ClipRectHeight = TextWrapWidth = 0;
	}
	if (SaveVersion >= 4058)
	{
		arc << ModuleScriptIndex;
	}
	else
	{
		ModuleScriptIndex = -1;
	}
	if (arc.IsLoading())
	{
		if (CurrentFont == nullptr)
		{
			CurrentFont = SmallFont;
		}
		RunState = EScriptState(state);
		CodePos = offset;
		ActiveModule = ScriptModule = FBehavior::StaticGetModule(modpos);
		// The archive holds no stack or call frames, so a loaded script starts with none and is in
		// no function.
		SavedStack.Clear();
		Frames.Clear();
		ActiveFunction = nullptr;
		ActiveLocals = -1;
		ActiveArrays = nullptr;
		// A script whose module, code position or state cannot be used stays in the list, but
		// without a module and marked for removal. Loading the rest of the level can go on.
		if (ActiveModule == nullptr || offset >= ActiveModule->GetCodeSize() || state > RS_PleaseRemove)
		{
			Printf("%s in the savegame names code that is not loaded\n", ScriptPresentation(ScriptNumber).GetChars());
			ActiveModule = ScriptModule = nullptr;
			RunState = RS_PleaseRemove;
		}
		else if (ModuleScriptIndex >= 0)
		{
			// The local arrays of the script must fit in the locals read back.
			const ScriptPtr *ptr = ActiveModule->GetScriptPtr(ModuleScriptIndex);
			// With fewer locals than the script's code expects, the link to its directory entry is
			// given up by setting the index to -1.
			if (ptr == nullptr || ptr->VarCount > count)
			{
				ModuleScriptIndex = -1;
			}
		}
	}
}

// Whether the list read from an older savegame, which keeps the links in the scripts, is one
// chain from the head to the tail: every script's back link names the one before it, so a loop
// is found at the first script that is reached a second time.
bool DACSThinker::ListIsSound() const
{
	const DLevelScript *prev = nullptr;
	for (const DLevelScript *s = HeadScript; s != nullptr; s = s->NextScript)
	{
		if (s->PrevScript != prev)
		{
			return false;
		}
		prev = s;
	}
	// For an empty list prev is still null, so the tail must be null too.
	return prev == TailScript;
}

void DACSThinker::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	if (SaveVersion < 4515)
	{
		arc << HeadScript << TailScript;
		if (arc.IsLoading() && !ListIsSound())
		{
			// The list is dropped before the error is raised, so that later clean-up does not
			// follow the damaged links.
			HeadScript = TailScript = nullptr;
			I_Error("The list of running scripts in the savegame is damaged\n");
		}
	}
	else if (arc.IsStoring())
	{
		DWORD count = 0;
		for (DLevelScript *s = HeadScript; s != nullptr; s = s->NextScript) count++;
		arc << count;
		// Written from the tail because the reader puts each script in front of the last. A, B, C
		// is stored as C, B, A and comes back as A, B, C.
		for (DLevelScript *s = TailScript; s != nullptr; s = s->PrevScript)
		{
			arc << s;
		}
	}
	else
	{
		DWORD count = 0;
		arc << count;
		HeadScript = TailScript = nullptr;
		DLevelScript *prev = nullptr;
		for (DWORD i = 0; i < count; i++)
		{
			DLevelScript *s = nullptr;
			arc << s;
			if (s == nullptr)
			{
				// A missing script is passed over, and its neighbours are joined directly.
				continue;
			}
			s->PrevScript = nullptr;
			s->NextScript = prev;
			if (prev != nullptr) prev->PrevScript = s;
			else TailScript = s;
			prev = s;
		}
		HeadScript = prev;
	}
	if (arc.IsStoring())
	{
		TMapIterator<int, DLevelScript *> it(ScriptsByNumber);
		TMap<int, DLevelScript *>::Pair *pair;
		while (it.NextPair(pair))
		{
			int num = pair->Key;
			// The script comes before its number here, so that a null script can end the map.
			arc << pair->Value;
			SerializeScriptNumber(arc, num, true);
		}
		DLevelScript *end = nullptr;
		arc << end;
	}
	else
	{
		ScriptsByNumber.Clear();
		for (;;)
		{
			DLevelScript *s = nullptr;
			arc << s;
			if (s == nullptr)
			{
				break;
			}
			int num;
			SerializeScriptNumber(arc, num, true);
			ScriptsByNumber[num] = s;
		}
	}
}

// Puts the script at the head of the list. The write barriers tell the incremental collector about
// each new reference; without them it could free a script that an already visited object has just
// begun to point to.
void DLevelScript::Link()
{
	DACSThinker *controller = DACSThinker::ActiveThinker;
	NextScript = controller->HeadScript;
	GC::WriteBarrier(this, NextScript);
	if (controller->HeadScript != nullptr)
	{
		controller->HeadScript->PrevScript = this;
		GC::WriteBarrier(controller->HeadScript, this);
	}
	PrevScript = nullptr;
	controller->HeadScript = this;
	GC::WriteBarrier(controller, this);
	if (controller->TailScript == nullptr)
	{
		// Only the first script of an empty list becomes the tail as well.
		controller->TailScript = this;
	}
}

// Joins the neighbours and corrects the list's ends, but leaves the script's own links as they
// were. Whoever links it again has to overwrite both, as Link and PutLast do.
void DLevelScript::Unlink()
{
	DACSThinker *controller = DACSThinker::ActiveThinker;
	if (controller == nullptr)
	{
		return;
	}
	if (controller->TailScript == this)
	{
		controller->TailScript = PrevScript;
		GC::WriteBarrier(controller, PrevScript);
	}
	if (controller->HeadScript == this)
	{
		controller->HeadScript = NextScript;
		GC::WriteBarrier(controller, NextScript);
	}
	if (PrevScript != nullptr)
	{
		PrevScript->NextScript = NextScript;
		GC::WriteBarrier(PrevScript, NextScript);
	}
	if (NextScript != nullptr)
	{
		NextScript->PrevScript = PrevScript;
		GC::WriteBarrier(NextScript, PrevScript);
	}
}

void DLevelScript::PutFirst()
{
	DACSThinker *controller = DACSThinker::ActiveThinker;
	if (controller == nullptr || controller->HeadScript == this)
	{
		return;
	}
	Unlink();
	Link();
}

void DLevelScript::PutLast()
{
	DACSThinker *controller = DACSThinker::ActiveThinker;
	if (controller == nullptr || controller->TailScript == this)
	{
		return;
	}
	Unlink();
	// With nothing else in the list there is no tail to append to, and Link sets both ends.
	if (controller->HeadScript == nullptr)
	{
		Link();
		return;
	}
	PrevScript = controller->TailScript;
	GC::WriteBarrier(this, PrevScript);
	NextScript = nullptr;
	controller->TailScript->NextScript = this;
	GC::WriteBarrier(controller->TailScript, this);
	controller->TailScript = this;
	GC::WriteBarrier(controller, this);
}

DLevelScript *P_GetScriptGoing(AActor *who, line_t *where, int num, const ScriptPtr *code, FBehavior *module,
	const int *args, int argcount, int flags)
{
	DACSThinker *controller = DACSThinker::ActiveThinker;
	if (controller != nullptr && !(flags & START_Always))
	{
		DLevelScript **running = controller->ScriptsByNumber.CheckKey(num);
		if (running != nullptr)
		{
			// A suspended script goes on where it stopped, with its old locals; the new arguments
			// and activator are ignored. In any other state it blocks a second start, and the
			// caller gets null.
			if ((*running)->GetState() == DLevelScript::RS_Suspended)
			{
				(*running)->SetState(DLevelScript::RS_Running);
				return *running;
			}
			return nullptr;
		}
	}
	// The size is worked out just as the constructor does it. With 8388600 slots in use, a script
	// of 10 is refused and one of 8 still fits.
	if (LiveScripts >= MAX_LIVE_SCRIPTS || LiveLocals + MAX<int>(code->VarCount, code->ArgCount) > MAX_LIVE_LOCALS)
	{
		static bool told = false;
		if (!told)
		{
			told = true;
			Printf("Too many scripts are running; %s and later ones are not started\n", ScriptPresentation(num).GetChars());
		}
		return nullptr;
	}
	return new DLevelScript(who, where, num, code, module, args, argcount, flags);
}

// Keeps a request for another map in that map's definition until the map starts.
static void addDefered(const char *map, int type, int script, const int *args, int argcount, AActor *who)
{
	level_info_t *info = FindLevelInfo(map);
	if (info == nullptr)
	{
		return;
	}
	if (info->deferedCount >= MAX_DEFERRED_PER_MAP)
	{
		static bool told = false;
		if (!told)
		{
			told = true;
			Printf("More than %d script requests wait for map %s; later ones are dropped\n", int(MAX_DEFERRED_PER_MAP), map);
		}
		return;
	}
	acsdefered_t *def = new acsdefered_t;
	def->DeferKind = type;
	def->DeferScript = script;
	for (int i = 0; i < 3; i++)
	{
		// A request holds three arguments; further ones are lost and missing ones are 0.
		def->DeferArgs[i] = i < argcount ? args[i] : 0;
	}
	// The activator is kept as a player number, because the actor itself belongs to this map.
	// Anyone but a player becomes -1, and the script later starts without an activator.
	def->DeferPlayer = who != nullptr && who->player != nullptr ? int(who->player - players) : -1;
	// New requests go to the front, and P_DoDeferedScripts takes them from there, so the latest is
	// handled first.
	def->NextDeferred = info->defered;
	info->defered = def;
	info->deferedCount++;
	// The name asked for: a map the list lacks shares the default definition, which names none.
	DPrintf("%s on map %s deferred\n", ScriptPresentation(script).GetChars(), map);
}

static bool IsOtherMap(const char *map)
{
	// A null map means the current one. Only the first eight characters count, and case does not.
	return map != nullptr && strncasecmp(level.MapName.GetChars(), map, 8) != 0;
}

int P_StartScript(AActor *who, line_t *where, int script, const char *map, const int *args, int argcount,
	int flags)
{
	if (IsOtherMap(map))
	{
		addDefered(map,
			(flags & START_Always) ? acsdefered_t::DEFER_ExecuteAlways : acsdefered_t::DEFER_Execute, script, args,
			argcount, who);
		// 1 says just that the request was passed on; the script itself starts when the other map
		// does.
		return 1;
	}
	FBehavior *module = nullptr;
	const ScriptPtr *code = FBehavior::StaticFindScript(script, module);
	if (code == nullptr)
	{
		// For a script started over the net, only the player who asked is told that it is unknown.
		if ((flags & START_Net) && (who == nullptr || who->player != &players[consoleplayer]))
		{
			return 0;
		}
		Printf("P_StartScript: Unknown %s\n", ScriptPresentation(script).GetChars());
		return 0;
	}
	FBaseCVar *cheats = FindCVar("sv_cheats", nullptr);
	bool cheatsOn = cheats != nullptr && cheats->GetGenericRep(CVT_Bool).Bool;
	// The net flag matters only for starts that come from a player in a netgame. Those pass with
	// sv_cheats on or when the script itself is marked for it; every other start passes anyway.
	if (!(flags & START_Net) || !netgame || cheatsOn || (code->ScriptFlags & SFLAG_Net))
	{
		DLevelScript *runningScript = P_GetScriptGoing(who, where, script, code, module, args, argcount, flags);
		if (runningScript == nullptr)
		{
			return 0;
		}
		if (flags & START_WantResult)
		{
			// Runs the script at once instead of at the thinker's next tick, because the caller
			// needs its result now.
			return runningScript->RunScript();
		}
		return 1;
	}
	FString text;
	for (int i = 0; i < argcount; i++)
	{
		text.AppendFormat("%d%s", args[i], i == argcount - 1 ? "" : ", ");
	}
	// The refused arguments follow on a line of their own.
	Printf(200, "%s tried to puke %s (\n%s)\n",
		who != nullptr && who->player != nullptr ? who->player->userinfo.GetName() : "Someone",
		ScriptPresentation(script).GetChars(), text.GetChars());
	return 0;
}

void SetScriptState(int script, int state)
{
	DACSThinker *controller = DACSThinker::ActiveThinker;
	if (controller == nullptr)
	{
		return;
	}
	// Finds the script through the number map, so an unknown number does nothing.
	DLevelScript **running = controller->ScriptsByNumber.CheckKey(script);
	if (running != nullptr)
	{
		(*running)->SetState(state);
	}
}

void P_SuspendScript(int script, const char *map)
{
	if (IsOtherMap(map))
	{
		addDefered(map, acsdefered_t::DEFER_Suspend, script, nullptr, 0, nullptr);
	}
	else
	{
		SetScriptState(script, DLevelScript::RS_Suspended);
	}
}

void P_TerminateScript(int script, const char *map)
{
	if (IsOtherMap(map))
	{
		addDefered(map, acsdefered_t::DEFER_Terminate, script, nullptr, 0, nullptr);
	}
	else
	{
		SetScriptState(script, DLevelScript::RS_PleaseRemove);
	}
}

void P_DoDeferedScripts()
{
	if (level.info == nullptr)
	{
		return;
	}
	acsdefered_t *def = level.info->defered;
	// The list is taken off the level before any request is handled. A request added meanwhile
	// starts a list of its own and is not lost or deleted by this loop.
	level.info->defered = nullptr;
	level.info->deferedCount = 0;
	while (def != nullptr)
	{
		acsdefered_t *next = def->NextDeferred;
		switch (def->DeferKind)
		{
		case acsdefered_t::DEFER_Execute:
		case acsdefered_t::DEFER_ExecuteAlways:
		{
			FBehavior *module = nullptr;
			const ScriptPtr *code = FBehavior::StaticFindScript(def->DeferScript, module);
			if (code != nullptr)
			{
				AActor *who = nullptr;
				// The cast turns -1 into a number far above MAXPLAYERS, so requests without a
				// player fail the test. A player who has left leaves the activator null too, and
				// the script still starts.
				if ((unsigned)def->DeferPlayer < MAXPLAYERS && playeringame[def->DeferPlayer])
				{
					who = players[def->DeferPlayer].mo;
				}
				P_GetScriptGoing(who, nullptr, def->DeferScript, code, module, def->DeferArgs, 3,
					def->DeferKind == acsdefered_t::DEFER_ExecuteAlways ? START_Always : 0);
			}
			else
			{
				Printf("P_DoDeferredScripts: Unknown %s\n", ScriptPresentation(def->DeferScript).GetChars());
			}
			break;
		}
		case acsdefered_t::DEFER_Suspend:
			SetScriptState(def->DeferScript, DLevelScript::RS_Suspended);
			DPrintf("Deferred suspend of %s\n", ScriptPresentation(def->DeferScript).GetChars());
			break;
		case acsdefered_t::DEFER_Terminate:
			SetScriptState(def->DeferScript, DLevelScript::RS_PleaseRemove);
			DPrintf("Deferred terminate of %s\n", ScriptPresentation(def->DeferScript).GetChars());
			break;
		}
		delete def;
		def = next;
	}
}

CCMD(scriptstat)
{
	if (DACSThinker::ActiveThinker == nullptr)
	{
		Printf("No scripts are running.\n");
	}
	else
	{
		DACSThinker::ActiveThinker->DumpScriptStatus();
	}
}

// One row of a profile listing.
struct ProfileCollector
{
	ACSProfileInfo *ProfileData;
	FBehavior *Owner;
	// Position in the owner's script or function directory, depending on which listing the row is
	// for.
	int EntryIndex;
};

static void ShowProfileData(TArray<ProfileCollector> &rows, long limit, int order, bool functions)
{
	if (rows.Size() == 0)
	{
		return;
	}
	auto key = [order](const ACSProfileInfo *p) -> uint64_t
	{
		// The numbers are the positions in the keys table of acsprofile; 0, the total, falls to
		// the default.
		switch (order)
		{
		case 1: return p->InstrMin;
		case 2: return p->InstrMax;
		// The average of a script that never ran is 0, which avoids a division by zero.
		case 3: return p->RunCount != 0 ? p->InstrTotal / p->RunCount : 0;
		case 4: return p->RunCount;
		default: return p->InstrTotal;
		}
	};
	// A stable sort, so rows of equal figures keep the module and directory order.
	std::stable_sort(&rows[0], &rows[0] + rows.Size(), [&](const ProfileCollector &a, const ProfileCollector &b)
	{
		return key(a.ProfileData) > key(b.ProfileData);
	});
	const char *label = functions ? "function" : "script";
	if (limit >= 1)
	{
		Printf(TEXTCOLOR_ESCAPESTR "I" "Top %ld %ss:\n", limit, label);
	}
	else
	{
		Printf(TEXTCOLOR_ESCAPESTR "I" "All %ss:\n", label);
		// A limit below 1 asks for every row.
		limit = (long)rows.Size();
	}
	Printf(TEXTCOLOR_ESCAPESTR "K" "Module       %-20s      Total    Runs     Avg     Min     Max\n", label);
	Printf(TEXTCOLOR_ESCAPESTR "K" "------------ -------------------- ---------- ------- ------- ------- -------\n");
	for (long i = 0; i < limit && i < (long)rows.Size(); i++)
	{
		const ProfileCollector &row = rows[i];
		const ACSProfileInfo *p = row.ProfileData;
		// Rows that never ran are not printed, but they still use up a place of the limit.
		if (p->RunCount == 0)
		{
			continue;
		}
		FString name;
		if (functions)
		{
			name = row.Owner->GetFunctionName(row.EntryIndex);
		}
		else
		{
			name = ScriptPresentation(row.Owner->GetScriptPtr(row.EntryIndex)->ScriptNum).Mid(7);
		}
		Printf("%-12.12s %-20.20s%11llu%8u%8u%8u%8u\n", row.Owner->GetModuleName(), name.GetChars(),
			(unsigned long long)p->InstrTotal, p->RunCount, unsigned(p->InstrTotal / p->RunCount), p->InstrMin, p->InstrMax);
	}
}

CCMD(acsprofile)
{
	TArray<ProfileCollector> scripts, functions;
	for (int m = 0; FBehavior *module = FBehavior::StaticGetModule(m); m++)
	{
		for (int i = 0; i < module->GetScriptCount(); i++)
		{
			scripts.Push({ &module->GetScriptPtr(i)->ScriptProfile, module, i });
		}
		for (int i = 0; i < module->GetFunctionCount(); i++)
		{
			// An imported function is listed only under the module it belongs to, so it does not
			// appear twice.
			if (module->IsOwnFunction(i))
			{
				functions.Push({ module->GetFunctionProfileData(i), module, i });
			}
		}
	}
	long limit = 10;
	int order = 0;
	if (argv.argc() > 1 && strcasecmp(argv[1], "clear") == 0)
	{
		for (ProfileCollector &row : scripts) row.ProfileData->Reset();
		for (ProfileCollector &row : functions) row.ProfileData->Reset();
		return;
	}
	// The least number of letters that tells a key apart: "t" is enough for total, while min and
	// max both start with "m" and need two.
	static const struct { const char *key; size_t least; } keys[] = {
		{ "total", 1 }, { "min", 2 }, { "max", 2 }, { "avg", 1 }, { "runs", 1 },
	};
	for (int i = 1; i < argv.argc(); i++)
	{
		const char *arg = argv[i];
		char *end;
		long number = strtol(arg, &end, 0);
		// The whole argument has to be a number; "10x" is taken for a key and refused. Base 0 also
		// accepts hexadecimal. If several limits are given, the last one counts.
		if (*arg != 0 && *end == 0)
		{
			limit = number;
			continue;
		}
		size_t len = strlen(arg);
		int found = -1;
		for (int k = 0; k < 5 && found < 0; k++)
		{
			if (len >= keys[k].least && len <= strlen(keys[k].key) && strncasecmp(arg, keys[k].key, len) == 0)
			{
				found = k;
			}
		}
		if (found < 0)
		{
			Printf("Unknown option '%s'\n", arg);
			Printf("acsprofile clear : Reset profiling information\n");
			Printf("acsprofile [total|min|max|avg|runs] [<limit>]\n");
			return;
		}
		order = found;
	}
	ShowProfileData(scripts, limit, order, false);
	ShowProfileData(functions, limit, order, true);
}
