// Script objects, waiting scripts and the script thinker. A map's scripts form a tree under the
// global script: the level script holds the map's variables and defines the numbered scripts as
// its children. The thinker owns the level script and resumes waiting scripts every tic.

#include <stdlib.h>
#include <string.h>

#include "t_script.h"
#include "t_load.h"
#include "actor.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "farchive.h"
#include "p_lnspec.h"
#include "a_keys.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "errorexits.h"
#include "printing.h"

IMPLEMENT_CLASS(DQsScript)
IMPLEMENT_CLASS(DRunningScript)
IMPLEMENT_POINTY_CLASS(DQuindleThinker)
	DECLARE_POINTER(levelScript)
	DECLARE_POINTER(runningScripts)
END_POINTERS

TObjPtr<DQsScript> global_script;
AActor *trigger_obj;
TObjPtr<DQuindleThinker> DQuindleThinker::ActiveThinker;

//==========================================================================
// DQsScript
//==========================================================================

DQsScript::DQsScript()
	: text(nullptr), scriptNumber(-1), length(0), parentScript(nullptr), triggerActor(nullptr),
	  lastIfTaken(false), sectionIndexValid(false)
{
	for (int i = 0; i < SECTIONCHAINS; i++)
	{
		sectionChains[i] = nullptr;
	}
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		variableChains[i] = nullptr;
	}
	for (int i = 0; i < MAXSCRIPTS; i++)
	{
		childScripts[i] = nullptr;
	}
}

DQsScript::~DQsScript()
{
	delete[] text;
	text = nullptr;
}

void DQsScript::SetText(const char *s, size_t len)
{
	delete[] text;
	text = new char[len + 1];
	memcpy(text, s, len);
	text[len] = '\0';
	length = int(len);
}

void DQsScript::Destroy()
{
	if (IsDead())
	{
		// The collector is finalizing this unreachable script: what it points at is unreachable
		// too and may be freed already in the same sweep. Only let go of the text.
		delete[] text;
		text = nullptr;
		Super::Destroy();
		return;
	}
	ClearVariables(true);
	ClearSections();
	ClearChildren();
	parentScript = nullptr;
	delete[] text;
	text = nullptr;
	length = 0;
	triggerActor = nullptr;
	Super::Destroy();
}

void DQsScript::ClearChildren()
{
	for (int i = 0; i < MAXSCRIPTS; i++)
	{
		if (childScripts[i] != nullptr)
		{
			childScripts[i]->Destroy();
			childScripts[i] = nullptr;
		}
	}
}

size_t DQsScript::PropagateMark()
{
	for (int i = 0; i < SECTIONCHAINS; i++)
	{
		GC::Mark(sectionChains[i]);
	}
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		GC::Mark(variableChains[i]);
	}
	for (int i = 0; i < MAXSCRIPTS; i++)
	{
		GC::Mark(childScripts[i]);
	}
	GC::Mark(parentScript);
	GC::Mark(triggerActor);
	return Super::PropagateMark();
}

size_t DQsScript::PointerSubstitution(DObject *old, DObject *notOld)
{
	size_t changed = Super::PointerSubstitution(old, notOld);
	if (triggerActor.ObjRef() == old)
	{
		triggerActor.ObjRef() = notOld;
		changed++;
	}
	return changed;
}

DQsVariable *DQsScript::NewVariable(const char *name, int kind)
{
	DQsVariable *var = new DQsVariable(name);
	var->kind = kind;
	int n = variable_hash(name);
	var->next = variableChains[n];
	variableChains[n] = var;
	GC::WriteBarrier(this, var);
	return var;
}

DQsVariable *DQsScript::NewFunction(const char *name, QsHandler handler)
{
	DQsVariable *var = NewVariable(name, VAL_FUNCTION);
	var->handler = handler;
	return var;
}

DQsVariable *DQsScript::VariableForName(const char *name)
{
	for (DQsVariable *var = variableChains[variable_hash(name)]; var != nullptr; var = var->next)
	{
		if (!strcmp(var->name.GetChars(), name))
		{
			return var;
		}
	}
	return nullptr;
}

DQsVariable *DQsScript::FindVariable(const char *name)
{
	for (DQsScript *scr = this; scr != nullptr; scr = scr->parentScript)
	{
		DQsVariable *var = scr->VariableForName(name);
		if (var != nullptr)
		{
			return var;
		}
	}
	return nullptr;
}

void DQsScript::ClearVariables(bool complete)
{
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		DQsVariable *var = variableChains[i];
		while (var != nullptr && (complete || var->kind != VAL_LABEL))
		{
			DQsVariable *next = var->next;
			var->Destroy();
			var = next;
		}
		variableChains[i] = var;
	}
}

char *DQsScript::LabelValue(const svalue_t &value)
{
	// A label's offset came from this script's text, but a value can be made from anything; one
	// that does not lie inside the text is no label here.
	if (value.kind != VAL_LABEL || text == nullptr || value.number < 0 || value.number > length)
	{
		return nullptr;
	}
	return text + value.number;
}

void DQsScript::ParseScript(char *position)
{
	if (position == nullptr)
	{
		lastIfTaken = false;
		position = text;
	}
	if (text == nullptr || position < text || position > text + length)
	{
		Printf("script %d: trying to continue from point outside script!\n", scriptNumber);
		return;
	}
	trigger_obj = triggerActor;
	try
	{
		FParser parse(this);
		parse.Run(position, text, text + length);
	}
	catch (CRecoverableError &err)
	{
		Printf("%s\n", err.GetMessage() != nullptr ? err.GetMessage() : "");
	}
	if (scriptNumber != -1)
	{
		ClearVariables(false);
	}
	lastIfTaken = false;
}

void DQsScript::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// The global script is made at start and never archived: a parent that is the global script
	// is written as none and found again after loading.
	if (parentScript == global_script)
	{
		parentScript = nullptr;
	}
	if (arc.IsStoring())
	{
		FString t = text != nullptr ? text : "";
		arc << t;
	}
	else
	{
		FString t;
		arc << t;
		SetText(t.GetChars(), t.Len());
	}
	arc << scriptNumber << length << parentScript << triggerActor << lastIfTaken;
	if (arc.IsLoading() && (length < 0 || length > int(strlen(text))))
	{
		// The sections and labels index the text by offset: a length that does not match it
		// would let them point outside.
		length = int(strlen(text));
	}
	for (int i = 0; i < SECTIONCHAINS; i++)
	{
		arc << sectionChains[i];
	}
	sectionIndexValid = false;
	if (arc.IsLoading())
	{
		CheckLoadedSections();
	}
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		arc << variableChains[i];
	}
	for (int i = 0; i < MAXSCRIPTS; i++)
	{
		arc << childScripts[i];
	}
	if (parentScript == nullptr)
	{
		parentScript = global_script;
	}
}

//==========================================================================
// DRunningScript
//==========================================================================

DRunningScript::DRunningScript(AActor *trigger, DQsScript *owner, int resume)
	: script(owner), resumeOffset(resume), waitKind(WAIT_NONE), waitValue(0), prev(nullptr), next(nullptr),
	  triggerActor(trigger)
{
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		savedVariables[i] = nullptr;
		if (owner == nullptr)
		{
			continue;
		}
		DQsVariable *var = owner->variableChains[i];
		while (var != nullptr && var->kind != VAL_LABEL)
		{
			var = var->next;
		}
		if (owner->scriptNumber == -1)
		{
			// The level script's variables are the map's globals: they stay with it while it
			// waits, where every other script sees them.
			continue;
		}
		if (resume == 0)
		{
			// A fresh start begins with the labels only. It leaves the script's chains alone: a
			// run of the same script now under way (one that starts itself) keeps its variables.
			savedVariables[i] = var;
		}
		else
		{
			// The waiting script takes the run's variables and the script keeps only its labels,
			// so the end of the run that stops to wait does not destroy them.
			savedVariables[i] = owner->variableChains[i];
			owner->variableChains[i] = var;
		}
	}
}

void DRunningScript::Destroy()
{
	if (IsDead())
	{
		// Finalized by the collector: the saved variables are unreachable as well and go with it.
		Super::Destroy();
		return;
	}
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		DQsVariable *var = savedVariables[i];
		// The saved chain runs on into the script's labels: only the run's own variables go.
		while (var != nullptr && var->kind != VAL_LABEL)
		{
			DQsVariable *next = var->next;
			var->Destroy();
			var = next;
		}
		savedVariables[i] = nullptr;
	}
	script = nullptr;
	prev = next = nullptr;
	triggerActor = nullptr;
	Super::Destroy();
}

size_t DRunningScript::PropagateMark()
{
	GC::Mark(script);
	GC::Mark(prev);
	GC::Mark(next);
	GC::Mark(triggerActor);
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		GC::Mark(savedVariables[i]);
	}
	return Super::PropagateMark();
}

size_t DRunningScript::PointerSubstitution(DObject *old, DObject *notOld)
{
	size_t changed = Super::PointerSubstitution(old, notOld);
	if (triggerActor.ObjRef() == old)
	{
		triggerActor.ObjRef() = notOld;
		changed++;
	}
	return changed;
}

void DRunningScript::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << script << resumeOffset << waitKind << waitValue << prev << next << triggerActor;
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		arc << savedVariables[i];
	}
}

//==========================================================================
// DQuindleThinker
//==========================================================================

DQuindleThinker::DQuindleThinker()
	: DThinker(103), noCheckPosition(false)
{
	if (ActiveThinker != nullptr)
	{
		// The error frees this half-made object: take it out of the thinker list first.
		DThinker::Destroy();
		ObjectFlags |= OF_DeleteAllowed;
		I_Error("Only one QuindleThinker is allowed to exist at a time.\nCheck your code.");
	}
	ActiveThinker = this;
	runningScripts = new DRunningScript;
	GC::WriteBarrier(this, runningScripts);
	levelScript = new DQsScript;
	GC::WriteBarrier(this, levelScript);
	levelScript->parentScript = global_script;
	GC::WriteBarrier(levelScript, global_script);
}

void DQuindleThinker::Destroy()
{
	DRunningScript *p = runningScripts;
	while (p != nullptr)
	{
		DRunningScript *next = p->next;
		p->prev = p->next = nullptr;
		p->Destroy();
		p = next;
	}
	runningScripts = nullptr;
	runningCount = 0;
	if (levelScript != nullptr)
	{
		levelScript->Destroy();
	}
	levelScript = nullptr;
	spawnedThings.Clear();
	if (ActiveThinker == this)
	{
		ActiveThinker = nullptr;
	}
	Super::Destroy();
}

void DQuindleThinker::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << levelScript << runningScripts;
	DWORD count = spawnedThings.Size();
	arc << count;
	if (arc.IsLoading())
	{
		spawnedThings.Clear();
	}
	for (DWORD i = 0; i < count; i++)
	{
		AActor *actor = arc.IsStoring() ? (AActor *)spawnedThings[i] : nullptr;
		arc << actor;
		if (arc.IsLoading())
		{
			spawnedThings.Push(actor);
		}
	}
	arc << noCheckPosition;
	if (arc.IsLoading())
	{
		CheckLoadedScripts();
	}
}

// Everything the thinker reaches was read with it. A savegame is outside data, so its links are
// mended before anything walks them: the list of waiting scripts, the script tree and each script's
// parents must end, and a variable chain that comes back on itself is cut.
void DQuindleThinker::CheckLoadedScripts()
{
	unsigned mended = 0;
	if (runningScripts == nullptr)
	{
		runningScripts = new DRunningScript;
		GC::WriteBarrier(this, runningScripts);
		mended++;
	}
	if (levelScript == nullptr)
	{
		levelScript = new DQsScript;
		GC::WriteBarrier(this, levelScript);
		levelScript->parentScript = global_script;
		GC::WriteBarrier(levelScript, global_script);
		mended++;
	}

	// The list runs one way from its head; the back links are what unlinking an entry follows.
	DRunningScript *head = runningScripts;
	std::unordered_set<DObject *> entries = { head };
	mended += TrimLoadedChain(head, head->next, entries, [](DRunningScript *) { return true; });
	if (head->prev != nullptr)
	{
		head->prev = nullptr;
		mended++;
	}
	runningCount = 0;
	for (DRunningScript *prev = head, *entry = head->next; entry != nullptr; prev = entry, entry = entry->next)
	{
		runningCount++;
		if (entry->prev != prev)
		{
			entry->prev = prev;
			GC::WriteBarrier(entry, prev);
			mended++;
		}
	}

	// Scripts destroy their children: a slot naming a script met already (itself, a parent, or one
	// named twice) would destroy a script inside its own destruction.
	TArray<DQsScript *> scripts;
	std::unordered_set<DObject *> met;
	auto reach = [&](DQsScript *scr) {
		if (scr != nullptr && scr != global_script && met.insert(scr).second)
		{
			scripts.Push(scr);
		}
	};
	unsigned expanded = 0;
	auto reachChildren = [&] {
		for (; expanded < scripts.Size(); expanded++)
		{
			DQsScript *scr = scripts[expanded];
			for (int n = 0; n < MAXSCRIPTS; n++)
			{
				DQsScript *child = scr->childScripts[n];
				if (child != nullptr && met.count(child) != 0)
				{
					scr->childScripts[n] = nullptr;
					mended++;
				}
				reach(child);
			}
		}
	};
	// The level script's tree first: a waiting run's script is normally one of its children. A
	// script no longer in the tree (one defined again while a run of it waited) heads its own.
	reach(levelScript);
	reachChildren();
	for (DRunningScript *entry = head->next; entry != nullptr; entry = entry->next)
	{
		reach(entry->script);
	}
	reachChildren();
	// Variables are looked up through the parents, which must end at the global script. A script
	// whose parents were walked already is not walked again.
	std::unordered_set<DObject *> ending;
	for (unsigned i = 0; i < scripts.Size(); i++)
	{
		std::unordered_set<DObject *> parents;
		DQsScript *scr = scripts[i];
		while (ending.insert(scr).second && scr->parentScript != nullptr && scr->parentScript != global_script)
		{
			parents.insert(scr);
			DQsScript *parent = scr->parentScript;
			if (parents.count(parent) != 0)
			{
				scr->parentScript = global_script;
				GC::WriteBarrier(scr, global_script);
				mended++;
				break;
			}
			reach(parent);
			scr = parent;
		}
	}
	// Chains may share their tail (a waiting run's variables lead on into its script's labels), so
	// each is walked on its own.
	auto trimVariables = [&](DObject *owner, TObjPtr<DQsVariable> *chains) {
		for (int n = 0; n < VARIABLECHAINS; n++)
		{
			std::unordered_set<DObject *> seen;
			mended += TrimLoadedChain(owner, chains[n], seen, [](DQsVariable *) { return true; });
		}
	};
	for (unsigned i = 0; i < scripts.Size(); i++)
	{
		trimVariables(scripts[i], scripts[i]->variableChains);
	}
	for (DRunningScript *entry = head->next; entry != nullptr; entry = entry->next)
	{
		trimVariables(entry, entry->savedVariables);
	}
	if (mended > 0)
	{
		Printf("Saved scripts: %u broken links are mended\n", mended);
	}
}

size_t DQuindleThinker::PropagateMark()
{
	for (unsigned i = 0; i < spawnedThings.Size(); i++)
	{
		GC::Mark(spawnedThings[i]);
	}
	return Super::PropagateMark();
}

size_t DQuindleThinker::PointerSubstitution(DObject *old, DObject *notOld)
{
	size_t changed = Super::PointerSubstitution(old, notOld);
	for (unsigned i = 0; i < spawnedThings.Size(); i++)
	{
		if (spawnedThings[i].ObjRef() == old)
		{
			spawnedThings[i].ObjRef() = notOld;
			changed++;
		}
	}
	return changed;
}

void DQuindleThinker::AddRunningScript(DRunningScript *runscr)
{
	DRunningScript *head = runningScripts;
	runscr->prev = head;
	runscr->next = head->next;
	GC::WriteBarrier(runscr, head);
	GC::WriteBarrier(runscr, head->next);
	if (head->next != nullptr)
	{
		head->next->prev = runscr;
		GC::WriteBarrier(head->next, runscr);
	}
	head->next = runscr;
	GC::WriteBarrier(head, runscr);
	runningCount++;
}

bool DQuindleThinker::StartScript(DQsScript *script, AActor *trigger)
{
	if (runningCount >= MAXRUNNINGSCRIPTS)
	{
		return false;
	}
	AddRunningScript(new DRunningScript(trigger, script, 0));
	return true;
}

static bool SectorIsMoving(int tag)
{
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[s];
		if (sec->floordata != nullptr || sec->ceilingdata != nullptr || sec->lightingdata != nullptr)
		{
			return true;
		}
	}
	return false;
}

bool DQuindleThinker::wait_finished(DRunningScript *script)
{
	switch (script->waitKind)
	{
	case WAIT_DELAY:
		return --script->waitValue <= 0;

	case WAIT_TAG:
		return !SectorIsMoving(script->waitValue);

	case WAIT_SCRIPT:
	case WAIT_SCRIPT_START:
	{
		bool found = false;
		for (DRunningScript *cur = runningScripts->next; cur != nullptr; cur = cur->next)
		{
			if (cur != script && cur->script != nullptr && cur->script->scriptNumber == script->waitValue)
			{
				found = true;
				break;
			}
		}
		return script->waitKind == WAIT_SCRIPT ? !found : found;
	}

	default:
		return true;
	}
}

void DQuindleThinker::Tick()
{
	DRunningScript *current = runningScripts != nullptr ? runningScripts->next : nullptr;
	while (current != nullptr)
	{
		if (!wait_finished(current))
		{
			current = current->next;
			continue;
		}
		DQsScript *scr = current->script;
		for (int i = 0; i < VARIABLECHAINS; i++)
		{
			if (scr != nullptr && scr->scriptNumber != -1)
			{
				scr->variableChains[i] = current->savedVariables[i];
				GC::WriteBarrier(scr, current->savedVariables[i]);
			}
			current->savedVariables[i] = nullptr;
		}
		if (scr != nullptr)
		{
			scr->triggerActor = current->triggerActor;
			GC::WriteBarrier(scr, current->triggerActor);
		}
		DRunningScript *prev = current->prev;
		DRunningScript *next = current->next;
		if (prev != nullptr)
		{
			prev->next = next;
			GC::WriteBarrier(prev, next);
		}
		if (next != nullptr)
		{
			next->prev = prev;
			GC::WriteBarrier(next, prev);
		}
		current->prev = current->next = nullptr;
		runningCount--;
		if (scr != nullptr)
		{
			scr->ParseScript(scr->text != nullptr ? scr->text + current->resumeOffset : nullptr);
		}
		current->Destroy();
		// A script that ended the map's scripts (or the thinker) leaves nothing to walk.
		if (ObjectFlags & OF_EuthanizeMe)
		{
			return;
		}
		current = next;
	}
}

//==========================================================================
// Set-up, starting scripts, exit
//==========================================================================

static void QS_Close()
{
	DQsScript *global = global_script;
	if (global == nullptr)
	{
		return;
	}
	for (int i = 0; i < VARIABLECHAINS; i++)
	{
		DQsVariable *var = global->variableChains[i];
		while (var != nullptr)
		{
			DQsVariable *next = var->next;
			var->ObjectFlags |= OF_DeleteAllowed;
			delete var;
			var = next;
		}
		global->variableChains[i] = nullptr;
	}
	GC::DelSoftRoot(global);
	global->ObjectFlags |= OF_DeleteAllowed;
	delete global;
	global_script = nullptr;
}

void T_Init()
{
	if (global_script != nullptr)
	{
		return;
	}
	LineSpecials[158] = LS_QS_Execute;
	DQsScript *global = new DQsScript;
	global_script = global;
	GC::AddSoftRoot(global);
	init_functions();
	addterm(QS_Close, "QS_Close");
}

void T_PreprocessScripts()
{
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	if (th == nullptr)
	{
		return;
	}
	DQsScript *level = th->levelScript;
	level->triggerActor = players[0].mo;
	GC::WriteBarrier(level, level->triggerActor);
	try
	{
		level->Preprocess();
	}
	catch (CQsError &err)
	{
		// An unterminated comment: the map goes on without its level script.
		Printf("Script %d, line %d: %s\n", level->scriptNumber, 0, err.message);
		return;
	}
	catch (CRecoverableError &err)
	{
		Printf("%s\n", err.GetMessage() != nullptr ? err.GetMessage() : "");
		return;
	}
	level->ParseScript(nullptr);
}

bool RunScript(int snum, AActor *t_trigger)
{
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	if (th == nullptr || snum < 0 || snum >= MAXSCRIPTS)
	{
		return false;
	}
	DQsScript *script = th->levelScript != nullptr ? (DQsScript *)th->levelScript->childScripts[snum] : nullptr;
	if (script == nullptr)
	{
		return false;
	}
	if (!th->StartScript(script, t_trigger))
	{
		Printf("script %d not started: %d scripts are running already\n", snum, int(MAXRUNNINGSCRIPTS));
		return false;
	}
	return true;
}

int LS_QS_Execute(line_t *ln, AActor *it, bool backSide, int arg1, int arg2, int arg3, int arg4, int)
{
	if (arg2 != 0 && ln != nullptr && backSide)
	{
		return 0;
	}
	if (arg3 != 0 && !P_CheckKeys(it, arg3, arg4 != 0))
	{
		return 0;
	}
	return RunScript(arg1, it) ? 1 : 0;
}

CCMD(qpuke)
{
	if (argv.argc() < 2)
	{
		Printf(" qpuke <script>\n");
		return;
	}
	// Clamped: a number past 32 bits must not wrap round to a script that exists.
	RunScript(QS_TextToInt(argv[1]), players[consoleplayer].mo);
}
