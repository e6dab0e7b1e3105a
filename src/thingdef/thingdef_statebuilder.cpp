// The state builder: turns one class's state definitions (labels, runs of states and their
// flow keywords) into the class's state block and label tree, resolving gotos and checking for
// cycles of states that take no time.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "actor.h"
#include "c_console.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "dobject.h"
#include "i_system.h"
#include "info.h"
#include "m_clampint.h"
#include "templates.h"
#include "thingdef.h"

FStateDefine::FStateDefine(const FStateDefine &other)
	: Name(other.Name), Children(other.Children), State(other.State), DefineKind(other.DefineKind), ChildKey(-1)
{
	if (DefineKind == DEF_GOTO && State != nullptr)
	{
		State = (FState *)copystring((const char *)State);
	}
}

FStateDefine &FStateDefine::operator=(const FStateDefine &other)
{
	if (this != &other)
	{
		ClearValue();
		Name = other.Name;
		Children = other.Children;
		State = other.State;
		DefineKind = other.DefineKind;
		ChildKey = -1;	// the copied children are a list of their own
		if (DefineKind == DEF_GOTO && State != nullptr)
		{
			State = (FState *)copystring((const char *)State);
		}
	}
	return *this;
}

FStateDefine::~FStateDefine()
{
	ClearValue();
}

void FStateDefine::ClearValue()
{
	if (DefineKind == DEF_GOTO && State != nullptr)
	{
		delete[] (char *)State;
	}
	State = nullptr;
}

static uint64_t LabelIndexKey(int key, FName name)
{
	return uint64_t(uint32_t(key)) << 32 | uint32_t(name.GetIndex());
}

FStateDefine *FStateDefinitions::FindStateLabelInList(TArray<FStateDefine> &list, int &key, FName name, bool create)
{
	if (key < 0)
	{
		key = NextListKey++;
		for (unsigned i = 0; i < list.Size(); ++i)
		{
			LabelIndex.emplace(LabelIndexKey(key, list[i].Name), i);	// the first of a name stays
		}
	}
	auto found = LabelIndex.find(LabelIndexKey(key, name));
	if (found != LabelIndex.end())
	{
		return &list[found->second];
	}
	if (!create)
	{
		return nullptr;
	}
	FStateDefine def;
	def.Name = name;
	return &PushLabel(list, key, def);
}

FStateDefine &FStateDefinitions::PushLabel(TArray<FStateDefine> &list, int key, const FStateDefine &def)
{
	unsigned index = list.Push(def);
	if (key >= 0)
	{
		LabelIndex.emplace(LabelIndexKey(key, def.Name), index);
	}
	return list[index];
}

FStateDefine *FStateDefinitions::FindStateAddress(const char *name)
{
	return FindStateAddress(MakeStateNameList(name), true);
}

FStateDefine *FStateDefinitions::SetStateLabel(const char *statename, FState *state, BYTE defflags)
{
	FStateDefine *std = FindStateAddress(statename);
	if (std == nullptr)
	{
		return nullptr;
	}
	std->ClearValue();
	std->State = state;
	std->DefineKind = defflags;
	return std;
}

void FStateDefinitions::AddStateLabel(const char *statename)
{
	intptr_t index = GetStateCount();
	FStateDefine *std = FindStateAddress(statename);
	if (std == nullptr)
	{
		return;
	}
	std->ClearValue();
	std->State = (FState *)(index + 1);
	std->DefineKind = DEF_INDEX;
	LastState = nullptr;
	LastLabel = index;
}

int FStateDefinitions::GetStateLabelIndex(FName statename)
{
	FStateDefine *std = FindStateLabelInList(LabelTree, LabelTreeKey, statename, false);
	if (std == nullptr || std->DefineKind != DEF_INDEX)
	{
		return -1;
	}
	return int((intptr_t)std->State - 1);
}

FState *FStateDefinitions::FindState(const char *name)
{
	FStateDefine *statedef = FindStateAddress(MakeStateNameList(name), false);
	return statedef != nullptr ? statedef->State : nullptr;
}

static int labelcmp(const void *a, const void *b)
{
	const FStateLabel *A = (const FStateLabel *)a;
	const FStateLabel *B = (const FStateLabel *)b;
	return A->Label.GetIndex() - B->Label.GetIndex();
}

// Labels without a name, and labels that neither lead to a state nor have sub-labels, are left out.
// They are skipped, not deleted: the builder's label index keeps each label's position in its list.
static bool IsInstalledLabel(const FStateDefine &def)
{
	return def.Name != NAME_None && (def.State != nullptr || def.Children.Size() != 0);
}

FStateLabels *FStateDefinitions::CreateStateLabelList(TArray<FStateDefine> &statelist)
{
	int count = 0;
	for (unsigned i = 0; i < statelist.Size(); ++i)
	{
		count += IsInstalledLabel(statelist[i]);
	}
	if (count == 0)
	{
		return nullptr;
	}

	FStateLabels *list = (FStateLabels *)M_Malloc(sizeof(FStateLabels) + (count - 1) * sizeof(FStateLabel));
	list->NumLabels = count;
	int j = 0;
	for (unsigned i = 0; i < statelist.Size(); ++i)
	{
		if (!IsInstalledLabel(statelist[i]))
		{
			continue;
		}
		list->Labels[j].Label = statelist[i].Name;
		list->Labels[j].State = statelist[i].DefineKind == DEF_STATE || statelist[i].DefineKind == DEF_STOP
			? statelist[i].State : nullptr;
		list->Labels[j].Children = CreateStateLabelList(statelist[i].Children);
		++j;
	}
	qsort(list->Labels, count, sizeof(FStateLabel), labelcmp);
	return list;
}

void FStateDefinitions::InstallStates(FActorInfo *info, AActor *defaults)
{
	// Every class has a Spawn state: the plain actor's when neither it nor an ancestor named one.
	FStateDefine *spawn = FindStateLabelInList(LabelTree, LabelTreeKey, NAME_Spawn, false);
	if (spawn == nullptr || spawn->State == nullptr)
	{
		AActor *actordefaults = GetDefault<AActor>();
		SetStateLabel("Spawn", actordefaults != nullptr ? actordefaults->SpawnState : nullptr);
	}

	if (info->LabelTable != nullptr)
	{
		info->LabelTable->Destroy();
		M_Free(info->LabelTable);
		info->LabelTable = nullptr;
	}
	info->LabelTable = CreateStateLabelList(LabelTree);

	if (defaults != nullptr)
	{
		defaults->SpawnState = info->FindState(NAME_Spawn);
		defaults->SeeState = info->FindState(NAME_See);
		defaults->MeleeState = info->FindState(NAME_Melee);
		defaults->MissileState = info->FindState(NAME_Missile);
	}
}

void FStateDefinitions::ClearPendingStates()
{
	for (unsigned i = 0; i < PendingStates.Size(); ++i)
	{
		if ((PendingStates[i].DefineKind & DEF_KINDMASK) == DEF_GOTO && PendingStates[i].NextState != nullptr)
		{
			delete[] (char *)PendingStates[i].NextState;
			PendingStates[i].NextState = nullptr;
		}
	}
	PendingStates.Clear();
}

void FStateDefinitions::MakeStateDefines(const PClass *cls)
{
	LabelTree.Clear();
	LabelIndex.clear();
	LabelTreeKey = -1;
	NextListKey = 0;
	ClearPendingStates();
	LastState = nullptr;
	PreLabelState = nullptr;
	LastLabel = -1;

	if (cls != nullptr && cls->ActorInfo != nullptr && cls->ActorInfo->LabelTable != nullptr)
	{
		AddStateDefines(cls->ActorInfo->LabelTable, true);
	}
}

void FStateDefinitions::AddStateDefines(FStateLabels *list)
{
	AddStateDefines(list, false);
}

// With deep, every label of the tree is copied, sub-labels included (a class starts from its
// parent's labels); otherwise only top-level labels without sub-labels that are not yet defined.
void FStateDefinitions::AddStateDefines(FStateLabels *list, bool deep)
{
	AddStateDefinesTo(LabelTree, LabelTreeKey, list, deep);
}

void FStateDefinitions::AddStateDefinesTo(TArray<FStateDefine> &into, int &key, FStateLabels *list, bool deep)
{
	if (list == nullptr)
	{
		return;
	}
	for (int i = 0; i < list->NumLabels; ++i)
	{
		if (!deep && list->Labels[i].Children != nullptr)
		{
			continue;
		}
		if (!deep && FindStateLabelInList(into, key, list->Labels[i].Label, false) != nullptr)
		{
			continue;
		}
		FStateDefine def;
		def.Name = list->Labels[i].Label;
		def.State = list->Labels[i].State;
		def.DefineKind = DEF_STATE;
		FStateDefine &added = PushLabel(into, key, def);
		if (deep)
		{
			AddStateDefinesTo(added.Children, added.ChildKey, list->Labels[i].Children, true);
		}
	}
}

void FStateDefinitions::RetargetStatePointers(intptr_t count, const char *target, TArray<FStateDefine> &statelist)
{
	for (unsigned i = 0; i < statelist.Size(); ++i)
	{
		if (statelist[i].DefineKind == DEF_INDEX && (intptr_t)statelist[i].State == count)
		{
			statelist[i].State = nullptr;
			if (target == nullptr)
			{
				statelist[i].DefineKind = DEF_STOP;
			}
			else
			{
				statelist[i].State = (FState *)copystring(target);
				statelist[i].DefineKind = DEF_GOTO;
			}
		}
		RetargetStatePointers(count, target, statelist[i].Children);
	}
}

void FStateDefinitions::RetargetStates(intptr_t count, const char *target)
{
	RetargetStatePointers(count, target, LabelTree);
}

// The state of one of the builder's own labels. A goto label is resolved on the spot, so a goto to
// a label that is itself a goto never reads the target text as a state; a chain of such labels that
// comes back to itself resolves to no state.
FState *FStateDefinitions::FindResolvedState(AActor *actor, const PClass *mytype, const char *label)
{
	// A copy: resolving a goto below makes new name lists.
	TArray<FName> names(MakeStateNameList(label));
	FStateDefine *def = FindStateAddress(names, false);
	if (def == nullptr)
	{
		return nullptr;
	}
	switch (def->DefineKind)
	{
	case DEF_STATE:
		return def->State;
	case DEF_GOTO:
	{
		if (def->State == nullptr)
		{
			return nullptr;
		}
		if (GotoDepth >= MAX_GOTO_CHAIN)
		{
			I_Error("A goto to %s of %s goes through more than %d goto labels.", label,
				mytype->TypeName.GetChars(), int(MAX_GOTO_CHAIN));
		}
		char *text = (char *)def->State;
		// Marked resolved before the walk, so a cycle of goto labels ends at a null state.
		def->State = nullptr;
		def->DefineKind = DEF_STATE;
		// Counted down again however the resolution ends, an error included.
		struct DepthGuard
		{
			int &depth;
			explicit DepthGuard(int &d) : depth(d) { ++depth; }
			~DepthGuard() { --depth; }
		} guard(GotoDepth);
		FState *target = ResolveGotoLabel(actor, mytype, text);
		// The label list may have grown while resolving; look the node up again.
		def = FindStateAddress(names, false);
		if (def != nullptr)
		{
			def->State = target;
		}
		return target;
	}
	default:
		// A stop label, or an index label of a class without states.
		return nullptr;
	}
}

// The node of the name path; missing nodes are made when create is set, else the answer is null.
FStateDefine *FStateDefinitions::FindStateAddress(const TArray<FName> &names, bool create)
{
	// Every walk of the tree goes one level within the other: a path of thousands of parts would
	// use up the stack.
	if (create && names.Size() > MAX_LABEL_PARTS)
	{
		I_Error("A state label may have at most %d parts.", int(MAX_LABEL_PARTS));
	}
	TArray<FStateDefine> *statelist = &LabelTree;
	int *key = &LabelTreeKey;
	FStateDefine *def = nullptr;
	for (unsigned i = 0; i < names.Size(); ++i)
	{
		def = FindStateLabelInList(*statelist, *key, names[i], create);
		if (def == nullptr)
		{
			return nullptr;
		}
		statelist = &def->Children;
		key = &def->ChildKey;
	}
	return def;
}

FState *FStateDefinitions::ResolveGotoLabel(AActor *actor, const PClass *mytype, char *name)
{
	const PClass *type = mytype;
	FState *state;
	char *namestart = name;
	char *label, *offset, *pt;
	int v;

	// Split the class off.
	pt = strstr(namestart, "::");
	if (pt != nullptr)
	{
		const char *classname = namestart;
		*pt = '\0';
		namestart = pt + 2;

		if (strcasecmp(classname, "Super") == 0)
		{
			type = type->ParentClass;
			if (type == nullptr || type->ActorInfo == nullptr)
			{
				FString msg;
				msg.Format("%s has no parent with states.", mytype->TypeName.GetChars());
				delete[] name;
				I_Error("%s", msg.GetChars());
			}
			actor = GetDefaultByType(type);
		}
		else
		{
			const PClass *stype = PClass::FindClass(classname);
			if (stype == nullptr)
			{
				FString msg;
				msg.Format("%s is an unknown class.", classname);
				delete[] name;
				I_Error("%s", msg.GetChars());
			}
			if (!stype->IsDescendantOf(RUNTIME_CLASS(AActor)))
			{
				FString msg;
				msg.Format("%s is not an actor class, so it has no states.", stype->TypeName.GetChars());
				delete[] name;
				I_Error("%s", msg.GetChars());
			}
			if (!stype->IsAncestorOf(type))
			{
				FString msg;
				msg.Format("%s is not derived from %s so cannot access its states.",
					type->TypeName.GetChars(), stype->TypeName.GetChars());
				delete[] name;
				I_Error("%s", msg.GetChars());
			}
			if (type != stype)
			{
				type = stype;
				actor = GetDefaultByType(type);
			}
		}
	}
	label = namestart;
	// Split the offset off.
	if ((offset = strchr(label, '+')) != nullptr)
	{
		*offset++ = '\0';
		v = ClampedDigits(offset, 0);
	}
	else
	{
		v = 0;
	}

	// Labels of the class being built are still in this builder; any other class's are installed.
	if (type == mytype)
	{
		// A goto label met on the way may raise an error; the text is still ours to free.
		try
		{
			state = FindResolvedState(actor, mytype, label);
		}
		catch (...)
		{
			delete[] name;
			throw;
		}
	}
	else
	{
		state = type->ActorInfo != nullptr ? type->ActorInfo->FindStateByString(label, true) : nullptr;
	}

	if (state != nullptr)
	{
		// The offset must stay inside the block that holds the state.
		if (v != 0)
		{
			const PClass *owner = FState::StaticFindStateOwner(state, type->ActorInfo);
			FActorInfo *oinfo = owner != nullptr ? owner->ActorInfo : nullptr;
			if (oinfo == nullptr || v < 0 || v >= oinfo->ClassStateCount - int(state - oinfo->ClassStates))
			{
				FString msg;
				msg.Format("Attempt to get invalid state %s+%d from actor %s: the offset leaves its states.",
					label, v, type->TypeName.GetChars());
				delete[] name;
				I_Error("%s", msg.GetChars());
			}
		}
		state += v;
	}
	else if (v != 0)
	{
		FString msg;
		msg.Format("Attempt to get invalid state %s from actor %s.", label, type->TypeName.GetChars());
		delete[] name;
		I_Error("%s", msg.GetChars());
	}
	else
	{
		Printf("\034GAttempt to get invalid state %s from actor %s.\n", label, type->TypeName.GetChars());
	}
	delete[] name;
	return state;
}

void FStateDefinitions::FixStatePointers(FActorInfo *actor, TArray<FStateDefine> &list)
{
	for (unsigned i = 0; i < list.Size(); ++i)
	{
		if (list[i].DefineKind == DEF_INDEX)
		{
			size_t v = (size_t)list[i].State;
			// A label after the last state points at nothing.
			list[i].State = v >= 1 && v <= size_t(actor->ClassStateCount) ? actor->ClassStates + v - 1 : nullptr;
			list[i].DefineKind = DEF_STATE;
		}
		FixStatePointers(actor, list[i].Children);
	}
}

void FStateDefinitions::ResolveGotoLabels(FActorInfo *actor, AActor *defaults, TArray<FStateDefine> &list)
{
	for (unsigned i = 0; i < list.Size(); ++i)
	{
		if (list[i].DefineKind == DEF_GOTO && list[i].State != nullptr)
		{
			char *text = (char *)list[i].State;
			list[i].State = nullptr;
			list[i].DefineKind = DEF_STATE;
			list[i].State = ResolveGotoLabel(defaults, actor->Class, text);
		}
		ResolveGotoLabels(actor, defaults, list[i].Children);
	}
}

// Gives state i of the new block its successor, by its define kind.
void FStateDefinitions::LinkState(FState *realstates, int i, int count, FActorInfo *actor, AActor *defaults)
{
	switch (realstates[i].DefineKind & DEF_KINDMASK)
	{
	case DEF_STOP:
		realstates[i].NextState = nullptr;
		break;

	case DEF_WAIT:
		realstates[i].NextState = &realstates[i];
		break;

	case DEF_INDEX:
	{
		size_t v = (size_t)realstates[i].NextState;
		realstates[i].NextState = v >= 1 && v <= size_t(count) ? &realstates[v - 1] : nullptr;
		break;
	}

	case DEF_GOTO:
	{
		char *text = (char *)realstates[i].NextState;
		// The text belongs to the resolver from here on, whatever it finds.
		realstates[i].NextState = nullptr;
		realstates[i].NextState = ResolveGotoLabel(defaults, actor->Class, text);
		break;
	}

	default:
		realstates[i].NextState = i < count - 1 ? &realstates[i + 1] : &realstates[0];
		break;
	}
}

// The successor of each state, by its define kind; zero-tic cycles are refused afterwards.
int FStateDefinitions::FinishStates(FActorInfo *actor, AActor *defaults)
{
	int count = GetStateCount();

	if (count > 0)
	{
		if (count > MAX_STATES)
		{
			I_Error("%s defines %d states; at most %d are allowed.", actor->Class->TypeName.GetChars(), count, int(MAX_STATES));
		}
		FState *realstates = new FState[count];
		memcpy(realstates, &PendingStates[0], count * sizeof(FState));
		// The goto texts now belong to the block until they are resolved below.
		for (int i = 0; i < count; ++i)
		{
			PendingStates[i].NextState = nullptr;
		}
		PendingStates.Clear();

		if (actor->ClassStates != nullptr)
		{
			delete[] actor->ClassStates;
		}
		actor->ClassStates = realstates;
		actor->ClassStateCount = count;

		int i = -1;
		try
		{
			// Labels first, so the gotos of the states can find them.
			FixStatePointers(actor, LabelTree);
			ResolveGotoLabels(actor, defaults, LabelTree);
			for (i = 0; i < count; ++i)
			{
				LinkState(realstates, i, count, actor, defaults);
			}
		}
		catch (...)
		{
			// The states not linked yet still hold their goto texts: free them and leave the
			// chains stopped, so nothing reads a text as a state.
			for (++i; i < count; ++i)
			{
				if ((realstates[i].DefineKind & DEF_KINDMASK) == DEF_GOTO && realstates[i].NextState != nullptr)
				{
					delete[] (char *)realstates[i].NextState;
				}
				realstates[i].NextState = nullptr;
			}
			throw;
		}
		CheckZeroTicCycles(actor);
	}
	else
	{
		// Only the goto labels need resolving: the class keeps the block it had.
		ResolveGotoLabels(actor, defaults, LabelTree);
	}
	return count;
}

// A cycle of states that all last 0 tics would keep the state machine looping within one tic for
// ever: refuse it when the states are finished. States only lead to their own class's states or an
// ancestor's, which were checked with their class, so a chain that leaves the block ends.
void FStateDefinitions::CheckZeroTicCycles(FActorInfo *actor)
{
	enum { UNSEEN, ONCHAIN, ENDS };
	int count = actor->ClassStateCount;
	FState *states = actor->ClassStates;
	TArray<BYTE> mark(count);
	for (int i = 0; i < count; ++i)
	{
		mark.Push(UNSEEN);
	}
	TArray<int> chain;
	for (int i = 0; i < count; ++i)
	{
		chain.Clear();
		FState *st = &states[i];
		while (st != nullptr && actor->OwnsState(st) && st->Tics == 0 && st->TicSpread == 0)
		{
			int idx = int(st - states);
			if (mark[idx] == ENDS)
			{
				break;
			}
			if (mark[idx] == ONCHAIN)
			{
				I_Error("State %d of %s is part of a cycle of states that all last 0 tics.", idx,
					actor->Class->TypeName.GetChars());
			}
			mark[idx] = ONCHAIN;
			chain.Push(idx);
			st = st->NextState;
		}
		for (unsigned j = 0; j < chain.Size(); ++j)
		{
			mark[chain[j]] = ENDS;
		}
	}
}

// Gives a pending state how it goes on. A later flow keyword replaces an earlier one (a goto
// followed by wait or loop), so a goto text the state held is freed.
static void SetPendingSuccessor(FState *st, BYTE kind, FState *next)
{
	if ((st->DefineKind & DEF_KINDMASK) == DEF_GOTO && st->NextState != nullptr)
	{
		delete[] (char *)st->NextState;
	}
	st->NextState = next;
	st->DefineKind = kind;
}

// Ends the current run with a goto to target, or with a stop when target is null. After a label
// with no state of its own, the label goes there instead, and so does the state before the label,
// which would otherwise fall through to it.
bool FStateDefinitions::EndRun(const char *target)
{
	FState *st = LastState;
	if (st == nullptr)
	{
		if (LastLabel < 0)
		{
			return false;
		}
		RetargetStates(LastLabel + 1, target);
		st = PreLabelState;
	}
	if (st != nullptr)
	{
		SetPendingSuccessor(st, target != nullptr ? DEF_GOTO : DEF_STOP,
			target != nullptr ? (FState *)copystring(target) : nullptr);
	}
	PreLabelState = nullptr;
	return true;
}

bool FStateDefinitions::SetGotoLabel(const char *string)
{
	return EndRun(string);
}

bool FStateDefinitions::SetStop()
{
	return EndRun(nullptr);
}

bool FStateDefinitions::SetWait()
{
	if (LastState != nullptr)
	{
		SetPendingSuccessor(LastState, DEF_WAIT, nullptr);
		PreLabelState = nullptr;
		return true;
	}
	return false;
}

// Loop goes back to the first state after the most recent label, or, when no label came before,
// to the class's first state.
bool FStateDefinitions::SetLoop()
{
	if (LastState != nullptr)
	{
		SetPendingSuccessor(LastState, DEF_INDEX, (FState *)(LastLabel >= 0 ? LastLabel + 1 : 1));
		PreLabelState = nullptr;
		return true;
	}
	return false;
}

// The frame one character of a frame string names: A to Z in either case, then [, \ and ] or their
// lower-case forms {, | and } (^ is another spelling of \); -1 for any other character.
static int FrameOfChar(char c)
{
	if (c >= 'A' && c <= 'Z')
	{
		return c - 'A';
	}
	if (c >= 'a' && c <= 'z')
	{
		return c - 'a';
	}
	switch (c)
	{
	case '[': case '{': return 26;
	case '\\': case '|': case '^': return 27;
	case ']': case '}': return 28;
	}
	return -1;
}

bool FStateDefinitions::AddStates(FState *state, const char *framechars)
{
	bool error = false;
	int frame = 0;

	// An empty string makes no state, and there would be no last state for the next flow keyword.
	if (*framechars == 0)
	{
		return false;
	}
	while (*framechars)
	{
		bool noframe = false;

		if (*framechars == '#')
		{
			noframe = true;
		}
		else
		{
			frame = FrameOfChar(*framechars);
		}

		framechars++;
		if (frame < 0)
		{
			frame = 0;
			error = true;
		}

		state->Frame = BYTE(frame);
		if (noframe)
		{
			state->StateFlags |= STF_SAMEFRAME;
		}
		else
		{
			state->StateFlags &= ~STF_SAMEFRAME;
		}
		PendingStates.Push(*state);
		state->StateFlags &= ~STF_NODELAY;
	}
	LastState = &PendingStates[PendingStates.Size() - 1];
	PreLabelState = LastState;
	return !error;
}

//==========================================================================
//
// dumpstates
//
//==========================================================================

static void DumpStateHelper(FStateLabels *labels, const FString &prefix)
{
	for (int i = 0; i < labels->NumLabels; ++i)
	{
		if (labels->Labels[i].State != nullptr)
		{
			const PClass *owner = FState::StaticFindStateOwner(labels->Labels[i].State);
			if (owner == nullptr)
			{
				Printf(PRINT_LOG, "%s%s: invalid\n", prefix.GetChars(), labels->Labels[i].Label.GetChars());
			}
			else
			{
				Printf(PRINT_LOG, "%s%s: %s.%d\n", prefix.GetChars(), labels->Labels[i].Label.GetChars(),
					owner->TypeName.GetChars(), int(labels->Labels[i].State - owner->ActorInfo->ClassStates));
			}
		}
		if (labels->Labels[i].Children != nullptr)
		{
			DumpStateHelper(labels->Labels[i].Children, prefix + labels->Labels[i].Label.GetChars() + '.');
		}
	}
}

CCMD(dumpstates)
{
	for (unsigned i = 0; i < PClass::m_RuntimeActors.Size(); ++i)
	{
		FActorInfo *info = PClass::m_RuntimeActors[i]->ActorInfo;
		Printf(PRINT_LOG, "State labels for %s\n", info->Class->TypeName.GetChars());
		if (info->LabelTable != nullptr)
		{
			DumpStateHelper(info->LabelTable, "");
		}
		Printf(PRINT_LOG, "----------------------------\n");
	}
}
