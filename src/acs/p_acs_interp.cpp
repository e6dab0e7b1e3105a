// The level-script interpreter: one run of one script thread, from its position until it pauses
// or ends. Every fetch is checked against the module, every push and pop against the stack and
// every variable index against its table; a fault ends the script with a message, never the game.
#include "p_acs.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "a_morph.h"
#include "a_pickups.h"
#include "a_scriptedmarine.h"
#include "a_sigil.h"
#include "a_sharedglobal.h"
#include "actor.h"
#include "c_bind.h"
#include "c_console.h"
#include "gstrings.h"
#include "hardware.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "g_levelexit.h"
#include "info.h"
#include "p_lnspec.h"
#include "p_spec.h"
#include "p_pspr.h"
#include "p_things.h"
#include "r_sky.h"
#include "r_translate.h"
#include "sbar.h"
#include "hudmessages.h"
#include "v_font.h"
#include "v_video.h"
#include "s_sndseq.h"
#include "s_sound.h"
#include "textures.h"
#include "p_tags.h"
#include "po_man.h"
#include "r_defs.h"
#include "m_random.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "v_text.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "dobject.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "gamedataoptions.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "renderstyle.h"
#include "stringtable.h"
#include "tarray.h"
#include "tflags.h"
#include "tmap.h"
#include "templates.h"

extern FRandom pr_acs;

enum
{
	MAX_PRINT_LENGTH = 65536,	// bytes a print may compose
	MAX_PRINT_NESTING = 256,	// prints suspended at once, far deeper than any script nests them
	CALLFRAME_SLOTS = 12,
};

// Variable operations: the scope and the operation of each p-code that works on a variable.
enum EVarScope { VS_Local, VS_Map, VS_World, VS_Global, VS_MapArray, VS_WorldArray, VS_GlobalArray, VS_LocalArray, VS_Count };
enum EVarOp { VO_Assign, VO_Push, VO_Add, VO_Sub, VO_Mul, VO_Div, VO_Mod, VO_Inc, VO_Dec, VO_And, VO_Xor, VO_Or, VO_Shl, VO_Shr, VO_Count };

static const short VarPCodes[VO_Count][VS_Count] =
{
	{ PCD::LocalAssign, PCD::MapAssign, PCD::WorldAssign, PCD::GlobalAssign, PCD::MapArrayAssign, PCD::WorldArrayAssign, PCD::GlobalArrayAssign, PCD::LocalArrayAssign },
	{ PCD::LocalPush, PCD::MapPush, PCD::WorldPush, PCD::GlobalPush, PCD::MapArrayPush, PCD::WorldArrayPush, PCD::GlobalArrayPush, PCD::LocalArrayPush },
	{ PCD::LocalAdd, PCD::MapAdd, PCD::WorldAdd, PCD::GlobalAdd, PCD::MapArrayAdd, PCD::WorldArrayAdd, PCD::GlobalArrayAdd, PCD::LocalArrayAdd },
	{ PCD::LocalSub, PCD::MapSub, PCD::WorldSub, PCD::GlobalSub, PCD::MapArraySub, PCD::WorldArraySub, PCD::GlobalArraySub, PCD::LocalArraySub },
	{ PCD::LocalMul, PCD::MapMul, PCD::WorldMul, PCD::GlobalMul, PCD::MapArrayMul, PCD::WorldArrayMul, PCD::GlobalArrayMul, PCD::LocalArrayMul },
	{ PCD::LocalDiv, PCD::MapDiv, PCD::WorldDiv, PCD::GlobalDiv, PCD::MapArrayDiv, PCD::WorldArrayDiv, PCD::GlobalArrayDiv, PCD::LocalArrayDiv },
	{ PCD::LocalMod, PCD::MapMod, PCD::WorldMod, PCD::GlobalMod, PCD::MapArrayMod, PCD::WorldArrayMod, PCD::GlobalArrayMod, PCD::LocalArrayMod },
	{ PCD::LocalInc, PCD::MapInc, PCD::WorldInc, PCD::GlobalInc, PCD::MapArrayInc, PCD::WorldArrayInc, PCD::GlobalArrayInc, PCD::LocalArrayInc },
	{ PCD::LocalDec, PCD::MapDec, PCD::WorldDec, PCD::GlobalDec, PCD::MapArrayDec, PCD::WorldArrayDec, PCD::GlobalArrayDec, PCD::LocalArrayDec },
	{ PCD::LocalAnd, PCD::MapAnd, PCD::WorldAnd, PCD::GlobalAnd, PCD::MapArrayAnd, PCD::WorldArrayAnd, PCD::GlobalArrayAnd, PCD::LocalArrayAnd },
	{ PCD::LocalXor, PCD::MapXor, PCD::WorldXor, PCD::GlobalXor, PCD::MapArrayXor, PCD::WorldArrayXor, PCD::GlobalArrayXor, PCD::LocalArrayXor },
	{ PCD::LocalOr, PCD::MapOr, PCD::WorldOr, PCD::GlobalOr, PCD::MapArrayOr, PCD::WorldArrayOr, PCD::GlobalArrayOr, PCD::LocalArrayOr },
	{ PCD::LocalShl, PCD::MapShl, PCD::WorldShl, PCD::GlobalShl, PCD::MapArrayShl, PCD::WorldArrayShl, PCD::GlobalArrayShl, PCD::LocalArrayShl },
	{ PCD::LocalShr, PCD::MapShr, PCD::WorldShr, PCD::GlobalShr, PCD::MapArrayShr, PCD::WorldArrayShr, PCD::GlobalArrayShr, PCD::LocalArrayShr },
};

enum { PCODE_COUNT = PCD::CopyToLocalCharArray + 1 };

// For each p-code: 0 not a variable operation, else 1 + scope * VO_Count + operation.
struct FVarPCodeTable
{
	uint8_t Entry[PCODE_COUNT];
	FVarPCodeTable()
	{
		memset(Entry, 0, sizeof(Entry));
		for (int op = 0; op < VO_Count; op++)
		{
			for (int scope = 0; scope < VS_Count; scope++)
			{
				Entry[VarPCodes[op][scope]] = uint8_t(1 + scope * VO_Count + op);
			}
		}
	}
};
static const FVarPCodeTable VarTable;

// The numbers that have no operation.
static bool IsUnassigned(int pcode)
{
	return (pcode > PCD::SetLineMonsterBlocking && pcode < PCD::PushActivatorHealth) ||
		(pcode > PCD::PushActivatorFrags && pcode < PCD::PrintName) || pcode == PCD::SetMusicShort + 1 ||
		(pcode > PCD::HudMessageEndBold && pcode < PCD::SetFont) || (pcode > PCD::Swap && pcode < PCD::Sin) ||
		(pcode > PCD::SetActorAngle && pcode < PCD::SpawnProjectileNamed);
}

static inline int32_t Wrap(int64_t v)
{
	return int32_t(uint32_t(uint64_t(v)));
}

void DLevelScript::Fault(const char *what)
{
	Printf("%s in %s\n", what, ScriptPresentation(ScriptNumber).GetChars());
	RunState = RS_PleaseRemove;
}

int DLevelScript::Random(int min, int max)
{
	if (max < min)
	{
		std::swap(min, max);
	}
	uint32_t range = uint32_t(max) - uint32_t(min) + 1;
	uint32_t r = range == 0 ? pr_acs.GenRand32() : (range > 0x7FFFFFFF ? pr_acs.GenRand32() % range : uint32_t(pr_acs(int(range))));
	return int32_t(uint32_t(min) + r);
}

// Binary operations shared by the arithmetic p-codes and the variable operations. False when the
// operation faulted (the state says how).
static bool ApplyOp(int op, int32_t a, int32_t b, int32_t &result, int &state)
{
	switch (op)
	{
	case VO_Add: result = Wrap(int64_t(a) + b); return true;
	case VO_Sub: result = Wrap(int64_t(a) - b); return true;
	case VO_Mul: result = Wrap(int64_t(a) * b); return true;
	case VO_Div:
		if (b == 0) { state = DLevelScript::RS_DivideByZero; return false; }
		// The one quotient that does not fit (the most negative int by -1) wraps like the
		// negation, and its remainder is 0, so quotient and remainder still agree; the machine
		// division would trap on it.
		result = b == -1 ? Wrap(-int64_t(a)) : a / b;
		return true;
	case VO_Mod:
		if (b == 0) { state = DLevelScript::RS_ModulusByZero; return false; }
		result = b == -1 ? 0 : a % b;
		return true;
	case VO_And: result = a & b; return true;
	case VO_Xor: result = a ^ b; return true;
	case VO_Or: result = a | b; return true;
	case VO_Shl: result = int32_t(uint32_t(a) << (b & 31)); return true;
	case VO_Shr: result = a >> (b & 31); return true;
	}
	result = b;
	return true;
}

// An element of a world or global array; one never written comes into being as 0.
static int32_t ArrayElement(FWorldGlobalArray &array, int32_t elem)
{
	return array[elem];
}

static int32_t FixedDivGuarded(int32_t a, int32_t b)
{
	if ((int64_t(a < 0 ? -int64_t(a) : a) >> 15) >= (b < 0 ? -int64_t(b) : int64_t(b)))
	{
		return (a ^ b) < 0 ? INT_MIN : 0x7FFFFFFF;
	}
	return int32_t((int64_t(a) << 16) / b);
}

int DLevelScript::RunScript()
{
	// A run for a result, and a typed script run at once, happen inside the run that started
	// them, and the interpreter's frame is large: a script that started itself so without end
	// would overflow the stack. Past the limit the script is left in the list for the next tic.
	static int depth = 0;
	if (depth >= MaxNestedRuns)
	{
		static bool told = false;
		if (!told)
		{
			told = true;
			Printf("Scripts started inside each other nest more than %d deep; the deeper ones wait for the next tic\n",
				MaxNestedRuns);
		}
		return 0;
	}
	// With the tic's budget spent the script waits for the next tic as it stands.
	if (DACSThinker::ActiveThinker != nullptr && !DACSThinker::ActiveThinker->MayStartRun())
	{
		return 0;
	}
	TNestingGuard<int> nesting(depth);
	return RunInterpreter();
}

int DLevelScript::RunInterpreter()
{
	DACSThinker *controller = DACSThinker::ActiveThinker;

	if (ActiveModule == nullptr)
	{
		// A record that could not be restored: taken out at once.
		RunState = RS_PleaseRemove;
		Unlink();
		if (controller != nullptr)
		{
			DLevelScript **entry = controller->ScriptsByNumber.CheckKey(ScriptNumber);
			if (entry != nullptr && *entry == this) controller->ScriptsByNumber.Remove(ScriptNumber);
		}
		return 1;
	}

	switch (RunState)
	{
	case RS_Delayed:
		if (--WaitValue <= 0)
		{
			RunState = RS_Running;
		}
		break;

	case RS_TagWait:
	{
		FSectorTagIterator it(WaitValue);
		int secnum;
		while ((secnum = it.Next()) >= 0)
		{
			const sector_t *sec = &sectors[secnum];
			if (sec->floordata != nullptr || sec->ceilingdata != nullptr)
			{
				return 1;
			}
		}
		RunState = RS_Running;
		break;
	}

	case RS_PolyWait:
		if (PO_Busy(WaitValue))
		{
			return 1;
		}
		RunState = RS_Running;
		break;

	case RS_ScriptWaitPre:
		if (controller != nullptr && controller->ScriptsByNumber.CheckKey(WaitValue) != nullptr)
		{
			RunState = RS_ScriptWait;
		}
		return 1;

	case RS_ScriptWait:
		if (controller != nullptr && controller->ScriptsByNumber.CheckKey(WaitValue) != nullptr)
		{
			return 1;
		}
		RunState = RS_Running;
		PutFirst();
		break;

	default:
		break;
	}

	FACSStack stackobj;
	int32_t *const Stack = stackobj.Values;
	int32_t &sp = stackobj.Depth;
	int stackFloor = 0;
	if (SavedStack.Size() > 0)
	{
		memcpy(Stack, &SavedStack[0], SavedStack.Size() * sizeof(int32_t));
		sp = SavedStack.Size();
		SavedStack.Clear();
		stackFloor = SavedFloor;
	}

	FBehavior *savedModule = ActiveModule;
	uint32_t pc = CodePos;
	int format = ActiveModule->GetFormat();
	const uint8_t *code = ActiveModule->GetCode();
	uint32_t codeSize = ActiveModule->GetCodeSize();
	int32_t resultValue = 1;
	uint32_t runaway = 0;
	// Runs nested in this one count on the same tic; a record run with no thinker has only its
	// own limit.
	uint32_t unbudgeted = 0;
	uint32_t &ticPCodes = controller != nullptr ? controller->TicPCodes() : unbudgeted;
	int32_t argMask = ((level.flags2 & 0x800000) && format == ACSFMT_Classic) ? 255 : -1;

	static const ACSLocalArrays NoArrays;
	const ACSLocalArrays *localArrays = ActiveArrays;
	if (Frames.Size() == 0)
	{
		const ScriptPtr *ptr = ModuleScriptIndex >= 0 ? ScriptModule->GetScriptPtr(ModuleScriptIndex) : nullptr;
		localArrays = ptr != nullptr ? &ptr->ArrayLayout : &NoArrays;
	}
	int32_t *locals;
	int localCount;
	auto setLocals = [&]()
	{
		if (ActiveLocals < 0)
		{
			locals = Locals.Size() > 0 ? &Locals[0] : nullptr;
			localCount = Locals.Size();
		}
		else
		{
			locals = Stack + ActiveLocals;
			localCount = ActiveFunction->ArgCount + ActiveFunction->LocalSlots;
		}
	};
	setLocals();
	auto setModule = [&](FBehavior *module)
	{
		ActiveModule = module;
		format = module->GetFormat();
		code = module->GetCode();
		codeSize = module->GetCodeSize();
	};

	// Fetches: a read past the end of the module ends the script.
	auto fetchBytes = [&](uint32_t n) -> const uint8_t *
	{
		if (pc > codeSize || codeSize - pc < n)
		{
			Fault("Code ran past the end of the module");
			pc = codeSize;
			return nullptr;
		}
		const uint8_t *p = code + pc;
		pc += n;
		return p;
	};
	auto fetch32 = [&]() -> int32_t
	{
		const uint8_t *p = fetchBytes(4);
		return p == nullptr ? 0 : int32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
	};
	auto fetchByte = [&]() -> int32_t
	{
		const uint8_t *p = fetchBytes(1);
		return p == nullptr ? 0 : *p;
	};
	auto fetchIndex = [&]() -> int32_t
	{
		return format == ACSFMT_Compact ? fetchByte() : fetch32();
	};
	auto fetchPCode = [&]() -> int32_t
	{
		if (format != ACSFMT_Compact)
		{
			return fetch32();
		}
		int32_t b = fetchByte();
		if (b >= 240)
		{
			b = (b - 240) * 256 + 240 + fetchByte();
		}
		return b;
	};
	auto need = [&](int n) -> bool
	{
		if (sp - stackFloor < n)
		{
			Fault("Stack underflow");
			return false;
		}
		return true;
	};
	auto room = [&](int n) -> bool
	{
		if (sp + n > STACK_SIZE)
		{
			Fault("Stack overflow");
			return false;
		}
		return true;
	};
	auto push = [&](int32_t v)
	{
		if (room(1))
		{
			Stack[sp++] = v;
		}
	};
	auto jumpTo = [&](int32_t target)
	{
		if (uint32_t(target) >= codeSize)
		{
			Fault("Jump outside the module");
			return;
		}
		pc = uint32_t(target);
	};
	auto opFault = [&](int state)
	{
		RunState = EScriptState(state);
	};

	// Storage of a plain variable, or null (with the script ended) when the index is outside.
	auto plainVar = [&](int scope, int32_t idx) -> int32_t *
	{
		switch (scope)
		{
		case VS_Local:
			if ((unsigned)idx < (unsigned)localCount) return &locals[idx];
			break;
		case VS_Map:
			if ((unsigned)idx < NUM_MAPVARS) return ActiveModule->MapVarSlots[idx];
			break;
		case VS_World:
			if ((unsigned)idx < NUM_WORLDVARS) return &ACS_WorldVars[idx];
			break;
		case VS_Global:
			if ((unsigned)idx < NUM_GLOBALVARS) return &ACS_GlobalVars[idx];
			break;
		}
		Fault("Variable index out of range");
		return nullptr;
	};
	// Array elements. Map and local arrays read 0 and ignore writes outside their bounds; world
	// and global arrays grow an element on first use.
	auto arrayGet = [&](int scope, int32_t idx, int32_t elem, int32_t &value) -> bool
	{
		value = 0;
		switch (scope)
		{
		case VS_MapArray:
			if ((unsigned)idx >= NUM_MAPVARS) break;
			value = ActiveModule->GetArrayVal(*ActiveModule->MapVarSlots[idx], elem);
			return true;
		case VS_WorldArray:
			if ((unsigned)idx >= NUM_WORLDVARS) break;
			value = ArrayElement(ACS_WorldArrays[idx], elem);
			return true;
		case VS_GlobalArray:
			if ((unsigned)idx >= NUM_GLOBALVARS) break;
			value = ArrayElement(ACS_GlobalArrays[idx], elem);
			return true;
		case VS_LocalArray:
			localArrays->Get(locals, idx, elem, value);
			return true;
		}
		Fault("Array number out of range");
		return false;
	};
	auto arraySet = [&](int scope, int32_t idx, int32_t elem, int32_t value)
	{
		switch (scope)
		{
		case VS_MapArray: ActiveModule->SetArrayVal(*ActiveModule->MapVarSlots[idx], elem, value); break;
		case VS_WorldArray: ACS_WorldArrays[idx][elem] = value; break;
		case VS_GlobalArray: ACS_GlobalArrays[idx][elem] = value; break;
		case VS_LocalArray: localArrays->Set(locals, idx, elem, value); break;
		}
	};

	auto doVarOp = [&](int scope, int op)
	{
		int32_t idx = fetchIndex();
		if (RunState != RS_Running) return;
		bool isArray = scope >= VS_MapArray;
		if (!isArray)
		{
			int32_t *var = plainVar(scope, idx);
			if (var == nullptr) return;
			switch (op)
			{
			case VO_Push: push(*var); return;
			case VO_Inc: *var = Wrap(int64_t(*var) + 1); return;
			case VO_Dec: *var = Wrap(int64_t(*var) - 1); return;
			default:
			{
				if (!need(1)) return;
				int32_t result;
				int state;
				if (!ApplyOp(op, *var, Stack[sp - 1], result, state))
				{
					opFault(state);
					return;
				}
				*var = result;
				sp--;
				return;
			}
			}
		}
		int32_t value;
		switch (op)
		{
		case VO_Push:
			if (need(1) && arrayGet(scope, idx, Stack[sp - 1], value)) Stack[sp - 1] = value;
			return;
		case VO_Inc:
		case VO_Dec:
			if (need(1) && arrayGet(scope, idx, Stack[sp - 1], value))
			{
				arraySet(scope, idx, Stack[sp - 1], Wrap(int64_t(value) + (op == VO_Inc ? 1 : -1)));
				sp--;
			}
			return;
		default:
		{
			if (!need(2) || !arrayGet(scope, idx, Stack[sp - 2], value)) return;
			int32_t result;
			int state;
			if (!ApplyOp(op, value, Stack[sp - 1], result, state))
			{
				opFault(state);
				return;
			}
			arraySet(scope, idx, Stack[sp - 2], result);
			sp -= 2;
			return;
		}
		}
	};

	auto callFunction = [&](int funcnum, FBehavior *module, bool discard)
	{
		FBehavior *funcModule = nullptr;
		const ScriptFunction *func = module != nullptr ? module->GetFunction(funcnum, funcModule) : nullptr;
		if (func == nullptr)
		{
			Printf("Function %d in %s out of range\n", funcnum, ScriptPresentation(ScriptNumber).GetChars());
			RunState = RS_PleaseRemove;
			return;
		}
		if (sp + func->LocalSlots + 64 > STACK_SIZE)
		{
			Fault("Out of stack space");
			return;
		}
		if (!need(func->ArgCount))
		{
			return;
		}
		CallReturn frame;
		frame.ReturnFunction = ActiveFunction;
		frame.ReturnModule = ActiveModule;
		frame.ReturnLocals = ActiveLocals;
		frame.ReturnArrays = localArrays;
		frame.ReturnOffset = pc;
		frame.DiscardResult = discard;
		frame.EntryCount = runaway;
		frame.FrameBase = sp - func->ArgCount;
		frame.ReturnFloor = stackFloor;
		Frames.Push(frame);
		ActiveLocals = sp - func->ArgCount;
		memset(Stack + sp, 0, (func->LocalSlots + CALLFRAME_SLOTS) * sizeof(int32_t));
		sp += func->LocalSlots + CALLFRAME_SLOTS;
		stackFloor = sp;
		ActiveFunction = func;
		localArrays = &func->ArrayLayout;
		setModule(funcModule);
		setLocals();
		pc = func->CodeOffset;
	};

	auto returnFromFunction = [&](bool withValue)
	{
		if (Frames.Size() == 0)
		{
			Fault("Return outside a function");
			return;
		}
		int32_t value = 0;
		if (withValue)
		{
			if (!need(1)) return;
			value = Stack[--sp];
		}
		CallReturn frame = Frames.Last();
		Frames.Pop();
		ACSProfileInfo *profile = ActiveModule->GetFunctionProfileData(ActiveFunction);
		if (profile != nullptr) profile->AddRun(runaway - frame.EntryCount);
		sp = frame.FrameBase;
		stackFloor = frame.ReturnFloor;
		ActiveFunction = frame.ReturnFunction;
		ActiveLocals = frame.ReturnLocals;
		localArrays = frame.ReturnArrays;
		setModule(frame.ReturnModule);
		setLocals();
		pc = frame.ReturnOffset;
		if (!frame.DiscardResult)
		{
			push(value);
		}
	};

	auto special = [&](int num, int count, const int32_t *args)
	{
		int a[5] = { 0, 0, 0, 0, 0 };
		for (int i = 0; i < count; i++) a[i] = args[i];
		return P_ExecuteSpecial(num, ActivatingLine, ActivatingActor, OnBackSide, a[0], a[1], a[2], a[3], a[4]);
	};

	auto startWait = [&](int32_t count)
	{
		if (format == ACSFMT_Classic && gameinfo.gametype == GAME_Sorvu)
		{
			count++;
		}
		if (count > 0)
		{
			WaitValue = count;
			RunState = RS_Delayed;
		}
	};

	auto waitScript = [&](int32_t number)
	{
		WaitValue = number;
		RunState = controller != nullptr && controller->ScriptsByNumber.CheckKey(number) != nullptr ? RS_ScriptWait : RS_ScriptWaitPre;
		PutLast();
	};

	// The level translation the translation p-codes are building, for this run only.
	FRemapTable *translation = nullptr;

	// The text being composed, and the end of a print: the composition it interrupted comes back.
	FString printBuffer;
	// Where a HUD message's optional arguments begin on the stack; -1 when it has none.
	int optionalMark = -1;
	// Whether a print for the activator is seen on this node: a missile prints for whoever fired
	// it; without an activator everybody sees it.
	auto printTarget = [&]() -> AActor *
	{
		AActor *target = ActivatingActor;
		if (target != nullptr && target->player == nullptr && (target->flags & MF_MISSILE) && target->target != nullptr)
		{
			target = target->target;
		}
		return target;
	};
	auto shownHere = [&]() -> bool
	{
		AActor *target = printTarget();
		return target == nullptr || target->CheckLocalView(consoleplayer);
	};
	// A HUD message belongs to a player, not to a view: it is kept for this node's player even
	// while that player looks through another actor's eyes.
	auto hudShownHere = [&]() -> bool
	{
		AActor *target = printTarget();
		return target == nullptr || target == players[consoleplayer].mo;
	};
	auto append = [&](const char *text)
	{
		if (text == nullptr) return;
		size_t room = printBuffer.Len() < MAX_PRINT_LENGTH ? MAX_PRINT_LENGTH - printBuffer.Len() : 0;
		size_t len = strlen(text);
		printBuffer.AppendCStrPart(text, len < room ? len : room);
	};
	auto endPrint = [&]()
	{
		if (ACS_StringBuilderStack.Size() > 0)
		{
			ACS_StringBuilderStack.Pop(printBuffer);
		}
		else
		{
			printBuffer = "";
		}
	};

	while (RunState == RS_Running)
	{
		if (++runaway > MaxRunPCodes || ++ticPCodes > DACSThinker::TicPCodeBudget)
		{
			Printf("Runaway %s terminated\n", ScriptPresentation(ScriptNumber).GetChars());
			RunState = RS_PleaseRemove;
			break;
		}
		int32_t pcode = fetchPCode();
		if (RunState != RS_Running) break;
		if (pcode < 0 || pcode >= PCODE_COUNT || IsUnassigned(pcode))
		{
			Printf("Unknown P-Code %d in %s\n", pcode, ScriptPresentation(ScriptNumber).GetChars());
			setModule(savedModule);
			pcode = PCD::EndScript;
		}
		if (VarTable.Entry[pcode] != 0)
		{
			int e = VarTable.Entry[pcode] - 1;
			doVarOp(e / VO_Count, e % VO_Count);
			continue;
		}

		switch (pcode)
		{
		case PCD::NoOp:
			break;

		case PCD::EndScript:
			DPrintf("%s finished\n", ScriptPresentation(ScriptNumber).GetChars());
			RunState = RS_PleaseRemove;
			break;

		case PCD::SuspendScript:
			RunState = RS_Suspended;
			break;

		case PCD::PushConst:
		{
			int32_t v = fetch32();
			if (RunState == RS_Running) push(v);
			break;
		}

		case PCD::PushByte:
		{
			int32_t v = fetchByte();
			if (RunState == RS_Running) push(v);
			break;
		}

		case PCD::PushBytes:
		case PCD::Push2Bytes: case PCD::Push3Bytes: case PCD::Push4Bytes: case PCD::Push5Bytes:
		{
			int32_t n = pcode == PCD::PushBytes ? fetchByte() : pcode - PCD::Push2Bytes + 2;
			const uint8_t *p = fetchBytes(n);
			if (p == nullptr || !room(n)) break;
			for (int i = 0; i < n; i++) Stack[sp++] = p[i];
			break;
		}

		case PCD::Special1: case PCD::Special2: case PCD::Special3: case PCD::Special4: case PCD::Special5:
		case PCD::Special5Result:
		{
			int count = pcode == PCD::Special5Result ? 5 : pcode - PCD::Special1 + 1;
			int32_t num = fetchIndex();
			if (RunState != RS_Running || !need(count)) break;
			int32_t args[5];
			for (int i = 0; i < count; i++) args[i] = Stack[sp - count + i] & argMask;
			sp -= count;
			int result = special(num, count, args);
			if (pcode == PCD::Special5Result) push(result);
			break;
		}

		case PCD::Special1Imm: case PCD::Special2Imm: case PCD::Special3Imm: case PCD::Special4Imm: case PCD::Special5Imm:
		{
			int count = pcode - PCD::Special1Imm + 1;
			int32_t num = fetchIndex();
			int32_t args[5];
			for (int i = 0; i < count; i++) args[i] = fetch32() & argMask;
			if (RunState == RS_Running) special(num, count, args);
			break;
		}

		case PCD::Special1ImmByte: case PCD::Special2ImmByte: case PCD::Special3ImmByte: case PCD::Special4ImmByte: case PCD::Special5ImmByte:
		{
			int count = pcode - PCD::Special1ImmByte + 1;
			int32_t num = fetchByte();
			int32_t args[5];
			for (int i = 0; i < count; i++) args[i] = fetchByte();
			if (RunState == RS_Running) special(num, count, args);
			break;
		}

		case PCD::Add: case PCD::Sub: case PCD::Mul: case PCD::Div: case PCD::Mod:
		case PCD::BitAnd: case PCD::BitOr: case PCD::BitXor:
		case PCD::ShiftLeft: case PCD::ShiftRight:
		{
			static const int ops[] = { VO_Add, VO_Sub, VO_Mul, VO_Div, VO_Mod };
			int op = pcode <= PCD::Mod ? ops[pcode - PCD::Add] : pcode == PCD::BitAnd ? VO_And : pcode == PCD::BitOr ? VO_Or :
				pcode == PCD::BitXor ? VO_Xor : pcode == PCD::ShiftLeft ? VO_Shl : VO_Shr;
			if (!need(2)) break;
			int32_t result;
			int state;
			if (!ApplyOp(op, Stack[sp - 2], Stack[sp - 1], result, state))
			{
				opFault(state);
				break;
			}
			Stack[sp - 2] = result;
			sp--;
			break;
		}

		case PCD::CmpEq: case PCD::CmpNe: case PCD::CmpLt: case PCD::CmpGt: case PCD::CmpLe: case PCD::CmpGe:
		case PCD::LogicalAnd: case PCD::LogicalOr:
		case PCD::FixedMul: case PCD::FixedDiv:
		case PCD::VectorAngle:
		{
			if (!need(2)) break;
			int32_t a = Stack[sp - 2], b = Stack[sp - 1], r = 0;
			switch (pcode)
			{
			case PCD::CmpEq: r = a == b; break;
			case PCD::CmpNe: r = a != b; break;
			case PCD::CmpLt: r = a < b; break;
			case PCD::CmpGt: r = a > b; break;
			case PCD::CmpLe: r = a <= b; break;
			case PCD::CmpGe: r = a >= b; break;
			case PCD::LogicalAnd: r = a != 0 && b != 0; break;
			case PCD::LogicalOr: r = a != 0 || b != 0; break;
			case PCD::FixedMul: r = Wrap((int64_t(a) * b) >> 16); break;
			case PCD::FixedDiv: r = FixedDivGuarded(a, b); break;
			case PCD::VectorAngle: r = int32_t(R_PointToAngle2(0, 0, a, b) >> 16); break;
			}
			Stack[sp - 2] = r;
			sp--;
			break;
		}

		case PCD::LogicalNot: case PCD::Negate: case PCD::BitNot: case PCD::Sin: case PCD::Cos:
		{
			if (!need(1)) break;
			int32_t &v = Stack[sp - 1];
			switch (pcode)
			{
			case PCD::LogicalNot: v = v == 0; break;
			case PCD::Negate: v = Wrap(-int64_t(v)); break;
			case PCD::BitNot: v = ~v; break;
			case PCD::Sin: v = finesine[(v & 65535) >> 3]; break;
			case PCD::Cos: v = finesine[((v & 65535) >> 3) + FINEANGLES / 4]; break;
			}
			break;
		}

		case PCD::Jump:
		{
			int32_t target = fetch32();
			if (RunState == RS_Running) jumpTo(target);
			break;
		}

		case PCD::JumpIfTrue: case PCD::JumpIfFalse:
		{
			int32_t target = fetch32();
			if (RunState != RS_Running || !need(1)) break;
			int32_t v = Stack[--sp];
			if ((v != 0) == (pcode == PCD::JumpIfTrue)) jumpTo(target);
			break;
		}

		case PCD::JumpIfCase:
		{
			int32_t value = fetch32();
			int32_t target = fetch32();
			if (RunState != RS_Running || !need(1)) break;
			if (Stack[sp - 1] == value)
			{
				sp--;
				jumpTo(target);
			}
			break;
		}

		case PCD::JumpCaseTable:
		{
			pc = (pc + 3) & ~3u;
			int32_t count = fetch32();
			if (RunState != RS_Running || !need(1)) break;
			if (count < 0 || uint64_t(count) * 8 > codeSize - pc)
			{
				Fault("Case table runs past the end of the module");
				break;
			}
			const uint8_t *table = code + pc;
			auto at = [&](int i, int k)
			{
				const uint8_t *p = table + i * 8 + k * 4;
				return int32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
			};
			int32_t key = Stack[sp - 1];
			int lo = 0, hi = count - 1;
			pc += count * 8;
			while (lo <= hi)
			{
				int mid = (lo + hi) / 2;
				int32_t v = at(mid, 0);
				if (v == key)
				{
					sp--;
					jumpTo(at(mid, 1));
					break;
				}
				if (v < key) lo = mid + 1;
				else hi = mid - 1;
			}
			break;
		}

		case PCD::JumpStack:
		{
			if (!need(1)) break;
			uint32_t target;
			if (!ActiveModule->Jump2PC(uint32_t(Stack[--sp]), target))
			{
				Fault("Jump table entry out of range");
				break;
			}
			jumpTo(int32_t(target));
			break;
		}

		case PCD::Drop:
			if (need(1)) sp--;
			break;

		case PCD::Dup:
			if (need(1)) push(Stack[sp - 1]);
			break;

		case PCD::Swap:
			if (need(2)) std::swap(Stack[sp - 1], Stack[sp - 2]);
			break;

		case PCD::Wait:
			if (need(1)) startWait(Stack[--sp]);
			break;

		case PCD::WaitImm:
		{
			int32_t count = fetch32();
			if (RunState == RS_Running) startWait(count);
			break;
		}

		case PCD::WaitImmByte:
		{
			int32_t count = fetchByte();
			if (RunState == RS_Running) startWait(count);
			break;
		}

		case PCD::WaitTag: case PCD::WaitPoly:
			if (!need(1)) break;
			WaitValue = Stack[--sp];
			RunState = pcode == PCD::WaitTag ? RS_TagWait : RS_PolyWait;
			break;

		case PCD::WaitTagImm: case PCD::WaitPolyImm:
		{
			int32_t v = fetch32();
			if (RunState != RS_Running) break;
			WaitValue = v;
			RunState = pcode == PCD::WaitTagImm ? RS_TagWait : RS_PolyWait;
			break;
		}

		case PCD::WaitScript:
			if (need(1)) waitScript(Stack[--sp]);
			break;

		case PCD::WaitScriptImm:
		{
			int32_t v = fetch32();
			if (RunState == RS_Running) waitScript(v);
			break;
		}

		case PCD::WaitScriptNamed:
		{
			if (!need(1)) break;
			const char *name = FBehavior::StaticLookupString(Stack[--sp]);
			waitScript(name != nullptr ? -FName(name).GetIndex() : 0);
			break;
		}

		case PCD::Random:
			if (!need(2)) break;
			Stack[sp - 2] = Random(Stack[sp - 2], Stack[sp - 1]);
			sp--;
			break;

		case PCD::RandomImm: case PCD::RandomImmByte:
		{
			int32_t lo = pcode == PCD::RandomImm ? fetch32() : fetchByte();
			int32_t hi = pcode == PCD::RandomImm ? fetch32() : fetchByte();
			if (RunState == RS_Running) push(Random(lo, hi));
			break;
		}

		case PCD::RestartScript:
		{
			const ScriptPtr *ptr = ActiveModule->FindScript(ScriptNumber);
			if (ptr == nullptr)
			{
				Fault("Restart of a script the module lacks");
				break;
			}
			pc = ActiveModule->GetScriptAddress(ptr);
			break;
		}

		case PCD::SetResult:
			if (need(1)) resultValue = Stack[--sp];
			break;

		case PCD::Call: case PCD::CallDiscard:
		{
			int32_t funcnum = fetchIndex();
			if (RunState == RS_Running) callFunction(funcnum, ActiveModule, pcode == PCD::CallDiscard);
			break;
		}

		case PCD::CallStack:
		{
			if (!need(1)) break;
			uint32_t value = uint32_t(Stack[--sp]);
			callFunction(int(value & 0xFFFF), FBehavior::StaticGetModule(int(value >> LIBRARYID_SHIFT)), false);
			break;
		}

		case PCD::PushFunction:
		{
			int32_t funcnum = fetchIndex();
			if (RunState == RS_Running) push(int32_t(ActiveModule->GetLibraryID() | uint32_t(funcnum)));
			break;
		}

		case PCD::Return: case PCD::ReturnValue:
			returnFromFunction(pcode == PCD::ReturnValue);
			break;

		case PCD::SetFloorTrigger: case PCD::SetCeilingTrigger:	// SetFloorTrigger SetCeilingTrigger: tag, height, special, five arguments
		{
			if (!need(8)) break;
			const int32_t *v = &Stack[sp - 8];
			new DPlaneWatcher(ActivatingActor, ActivatingLine, OnBackSide, pcode == PCD::SetCeilingTrigger, v[0], v[1], v[2], v[3], v[4],
				v[5], v[6], v[7]);
			sp -= 8;
			break;
		}

		// Lines and sectors
		case PCD::PushLineSide:
			push(OnBackSide ? 1 : 0);
			break;

		case PCD::ClearLineSpecial:
			if (ActivatingLine != nullptr)
			{
				ActivatingLine->special = 0;
				DPrintf("Cleared line special on line %d\n", int(ActivatingLine - lines));
			}
			break;

		case PCD::PushLineRowOffset:
			push(ActivatingLine != nullptr && ActivatingLine->sidedef[0] != nullptr ?
				ActivatingLine->sidedef[0]->GetTextureYOffset(side_t::mid) >> 16 : 0);
			break;

		case PCD::SetSideTexture:	// line id, side, position, texture name
			if (!need(4)) break;
			SetLineTexture(Stack[sp - 4], Stack[sp - 3], Stack[sp - 2], Stack[sp - 1]);
			sp -= 4;
			break;

		case PCD::SetLineBlocking:	// line id, mode
		{
			if (!need(2)) break;
			int32_t id = Stack[sp - 2], mode = Stack[sp - 1];
			sp -= 2;
			uint32_t clear, set;
			switch (mode)
			{
			case 0: clear = ML_BLOCKING | ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING | ML_RAILING; set = 0; break;
			case 2: clear = ML_BLOCK_PLAYERS | ML_RAILING; set = ML_BLOCKING | ML_BLOCKEVERYTHING; break;
			case 3: clear = ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING; set = ML_BLOCKING | ML_RAILING; break;
			case 4: clear = ML_BLOCKING | ML_BLOCKEVERYTHING | ML_RAILING; set = ML_BLOCK_PLAYERS; break;
			default: clear = ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING | ML_RAILING; set = ML_BLOCKING; break;
			}
			FLineIdIterator it(id);
			int linenum;
			while ((linenum = it.Next()) >= 0)
			{
				lines[linenum].flags = (lines[linenum].flags & ~clear) | set;
			}
			break;
		}

		case PCD::SetLineMonsterBlocking:	// line id, flag
		{
			if (!need(2)) break;
			int32_t id = Stack[sp - 2], on = Stack[sp - 1];
			sp -= 2;
			FLineIdIterator it(id);
			int linenum;
			while ((linenum = it.Next()) >= 0)
			{
				if (on) lines[linenum].flags |= ML_BLOCKMONSTERS;
				else lines[linenum].flags &= ~ML_BLOCKMONSTERS;
			}
			break;
		}

		case PCD::SetFloorFlat: case PCD::SetCeilingFlat:	// tag, flat name
			if (!need(2)) break;
			ChangeFlat(Stack[sp - 2], Stack[sp - 1], pcode == PCD::SetCeilingFlat);
			sp -= 2;
			break;

		case PCD::SetFloorFlatImm: case PCD::SetCeilingFlatImm:
		{
			int32_t tag = fetch32();
			int32_t name = fetch32();
			if (RunState == RS_Running) ChangeFlat(tag, name | int32_t(ActiveModule->GetLibraryID()), pcode == PCD::SetCeilingFlatImm);
			break;
		}

		case PCD::GetSectorLightLevel:
			if (need(1))
			{
				int secnum = P_FindFirstSectorFromTag(Stack[sp - 1]);
				Stack[sp - 1] = secnum >= 0 ? sectors[secnum].lightlevel : -1;
			}
			break;

		case PCD::GetSectorFloorZ: case PCD::GetSectorCeilingZ:	// tag, x, y
		{
			if (!need(3)) break;
			int32_t tag = Stack[sp - 3];
			fixed_t x = fixed_t(uint32_t(Stack[sp - 2]) << 16), y = fixed_t(uint32_t(Stack[sp - 1]) << 16);
			sp -= 2;
			const sector_t *sec = nullptr;
			if (tag != 0)
			{
				int secnum = P_FindFirstSectorFromTag(tag);
				if (secnum >= 0) sec = &sectors[secnum];
			}
			else
			{
				sec = P_PointInSector(x, y);
			}
			Stack[sp - 1] = sec == nullptr ? 0 : pcode == PCD::GetSectorFloorZ ? sec->floorplane.ZatPoint(x, y) : sec->ceilingplane.ZatPoint(x, y);
			break;
		}

		case PCD::ReplaceTextures:	// old name, new name, flags
			if (!need(3)) break;
			ReplaceTextures(Stack[sp - 3], Stack[sp - 2], Stack[sp - 1]);
			sp -= 3;
			break;

		// Actors
		case PCD::CountThings:	// type, tid
			if (!need(2)) break;
			Stack[sp - 2] = ThingCount(Stack[sp - 2], -1, Stack[sp - 1], -1);
			sp--;
			break;

		case PCD::CountThingsImm:
		{
			int32_t type = fetch32();
			int32_t tid = fetch32();
			if (RunState == RS_Running) push(ThingCount(type, -1, tid, -1));
			break;
		}

		case PCD::CountThingsNamed:	// class name, tid
			if (!need(2)) break;
			Stack[sp - 2] = ThingCount(-1, Stack[sp - 2], Stack[sp - 1], -1);
			sp--;
			break;

		case PCD::CountThingsSector: case PCD::CountThingsNamedSector:	// type or class name, tid, tag
			if (!need(3)) break;
			Stack[sp - 3] = pcode == PCD::CountThingsSector ? ThingCount(Stack[sp - 3], -1, Stack[sp - 2], Stack[sp - 1]) :
				ThingCount(-1, Stack[sp - 3], Stack[sp - 2], Stack[sp - 1]);
			sp -= 2;
			break;

		case PCD::Spawn:	// class name, x, y, z, tid, byte angle
			if (!need(6)) break;
			Stack[sp - 6] = DoSpawn(Stack[sp - 6], Stack[sp - 5], Stack[sp - 4], Stack[sp - 3], Stack[sp - 2], Stack[sp - 1], false);
			sp -= 5;
			break;

		case PCD::SpawnImm:
		{
			int32_t v[6];
			for (int i = 0; i < 6; i++) v[i] = fetch32();
			if (RunState == RS_Running) push(DoSpawn(v[0] | int32_t(ActiveModule->GetLibraryID()), v[1], v[2], v[3], v[4], v[5], false));
			break;
		}

		case PCD::SpawnSpot:	// class name, spot tid, tid, byte angle
			if (!need(4)) break;
			Stack[sp - 4] = DoSpawnSpot(Stack[sp - 4], Stack[sp - 3], Stack[sp - 2], Stack[sp - 1], false);
			sp -= 3;
			break;

		case PCD::SpawnSpotImm:
		{
			int32_t v[4];
			for (int i = 0; i < 4; i++) v[i] = fetch32();
			if (RunState == RS_Running) push(DoSpawnSpot(v[0] | int32_t(ActiveModule->GetLibraryID()), v[1], v[2], v[3], false));
			break;
		}

		case PCD::SpawnSpotFacing:	// class name, spot tid, tid
			if (!need(3)) break;
			Stack[sp - 3] = DoSpawnSpotFacing(Stack[sp - 3], Stack[sp - 2], Stack[sp - 1], false);
			sp -= 2;
			break;

		case PCD::PushActorX: case PCD::PushActorY: case PCD::PushActorZ:
		case PCD::GetActorFloorZ: case PCD::GetActorCeilingZ: case PCD::GetActorAngle: case PCD::GetActorPitch:
		case PCD::GetActorLightLevel: case PCD::ClassifyActor:
		{
			if (!need(1)) break;
			if (pcode == PCD::ClassifyActor)
			{
				Stack[sp - 1] = DoClassifyActor(Stack[sp - 1]);
				break;
			}
			const AActor *actor = SingleActorFromTID(Stack[sp - 1], ActivatingActor);
			int32_t v = 0;
			if (actor != nullptr)
			{
				switch (pcode)
				{
				case PCD::PushActorX: v = actor->x; break;
				case PCD::PushActorY: v = actor->y; break;
				case PCD::PushActorZ: v = Wrap(int64_t(actor->z) + actor->GetBobOffset(0)); break;
				case PCD::GetActorFloorZ: v = actor->floorz; break;
				case PCD::GetActorCeilingZ: v = actor->ceilingz; break;
				case PCD::GetActorAngle: v = int32_t(uint32_t(actor->angle) >> 16); break;
				case PCD::GetActorPitch: v = int32_t(actor->pitch) >> 16; break;
				case PCD::GetActorLightLevel: v = actor->Sector != nullptr ? actor->Sector->lightlevel : 0; break;
				}
			}
			Stack[sp - 1] = v;
			break;
		}

		case PCD::SetActorAngle: case PCD::SetActorPitch:	// tid, value
			if (!need(2)) break;
			if (pcode == PCD::SetActorAngle) ::SetActorAngle(ActivatingActor, Stack[sp - 2], Stack[sp - 1], false);
			else ::SetActorPitch(ActivatingActor, Stack[sp - 2], Stack[sp - 1], false);
			sp -= 2;
			break;

		// Inventory
		case PCD::ClearInventory:
			::ClearInventory(ActivatingActor);
			break;

		case PCD::GiveInventory: case PCD::TakeInventory:	// item name, amount
		{
			if (!need(2)) break;
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			if (pcode == PCD::GiveInventory) ::GiveInventory(ActivatingActor, name, Stack[sp - 1]);
			else ::TakeInventory(ActivatingActor, name, Stack[sp - 1]);
			sp -= 2;
			break;
		}

		case PCD::GiveInventoryImm: case PCD::TakeInventoryImm:
		{
			int32_t name = fetch32();
			int32_t amount = fetch32();
			if (RunState != RS_Running) break;
			const char *text = FBehavior::StaticLookupString(uint32_t(name) | ActiveModule->GetLibraryID());
			if (pcode == PCD::GiveInventoryImm) ::GiveInventory(ActivatingActor, text, amount);
			else ::TakeInventory(ActivatingActor, text, amount);
			break;
		}

		case PCD::CheckInventory:
			if (need(1)) Stack[sp - 1] = ::CheckInventory(ActivatingActor, FBehavior::StaticLookupString(uint32_t(Stack[sp - 1])), false);
			break;

		case PCD::CheckInventoryImm:
		{
			int32_t name = fetch32();
			if (RunState == RS_Running) push(::CheckInventory(ActivatingActor, FBehavior::StaticLookupString(uint32_t(name) | ActiveModule->GetLibraryID()), false));
			break;
		}

		case PCD::ClearActorInventory:	// tid
		{
			if (!need(1)) break;
			int32_t tid = Stack[--sp];
			if (tid == 0)
			{
				::ClearInventory(nullptr);
				break;
			}
			FActorIterator it(tid);
			AActor *actor;
			while ((actor = it.Next()) != nullptr) ::ClearInventory(actor);
			break;
		}

		case PCD::GiveActorInventory: case PCD::TakeActorInventory:	// tid, item name, amount
		{
			if (!need(3)) break;
			int32_t tid = Stack[sp - 3], amount = Stack[sp - 1];
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			sp -= 3;
			auto act = [&](AActor *actor)
			{
				if (pcode == PCD::GiveActorInventory) ::GiveInventory(actor, name, amount);
				else ::TakeInventory(actor, name, amount);
			};
			if (tid == 0)
			{
				act(nullptr);
				break;
			}
			FActorIterator it(tid);
			AActor *actor;
			while ((actor = it.Next()) != nullptr) act(actor);
			break;
		}

		case PCD::CheckActorInventory:	// tid, item name
		{
			if (!need(2)) break;
			AActor *actor = SingleActorFromTID(Stack[sp - 2], nullptr);
			Stack[sp - 2] = ::CheckInventory(actor, FBehavior::StaticLookupString(uint32_t(Stack[sp - 1])), false);
			sp--;
			break;
		}

		case PCD::UseInventory:
			if (need(1)) Stack[sp - 1] = ::UseInventory(ActivatingActor, FBehavior::StaticLookupString(uint32_t(Stack[sp - 1])));
			break;

		case PCD::UseActorInventory:	// tid, item name
		{
			if (!need(2)) break;
			int32_t tid = Stack[sp - 2];
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 1]));
			int count = 0;
			if (tid == 0)
			{
				count = ::UseInventory(nullptr, name);
			}
			else
			{
				FActorIterator it(tid);
				AActor *actor;
				while ((actor = it.Next()) != nullptr) count += ::UseInventory(actor, name);
			}
			Stack[sp - 2] = count;
			sp--;
			break;
		}

		// Players and the game
		case PCD::PushPlayerCount:
			push(CountPlayers());
			break;

		case PCD::PushGameType:
			push(gamestate == GS_TITLELEVEL ? 3 : deathmatch ? 2 : multiplayer ? 1 : 0);
			break;

		case PCD::PushLevelTime:
			push(level.time);
			break;

		case PCD::PushSinglePlayer:
			push(!netgame);
			break;

		case PCD::PushActivatorHealth:
			push(ActivatingActor != nullptr ? ActivatingActor->health : 0);
			break;

		case PCD::PushActivatorArmor:
		{
			const ABasicArmor *armor = ActivatingActor != nullptr ? ActivatingActor->FindInventory<ABasicArmor>() : nullptr;
			push(armor != nullptr ? armor->Amount : 0);
			break;
		}

		case PCD::PushActivatorFrags:
			push(ActivatingActor != nullptr && ActivatingActor->player != nullptr ? ActivatingActor->player->fragCount : 0);
			break;

		case PCD::PushPlayerNumber:
			push(ActivatingActor != nullptr && ActivatingActor->player != nullptr ? int32_t(ActivatingActor->player - players) : -1);
			break;

		case PCD::PushActivatorTid:
			push(ActivatingActor != nullptr ? ActivatingActor->tid : 0);
			break;

		case PCD::PlayerInGame: case PCD::PlayerIsBot:
			if (need(1))
			{
				int32_t slot = Stack[sp - 1];
				bool in = slot >= 0 && slot < MAXPLAYERS && playeringame[slot];
				Stack[sp - 1] = pcode == PCD::PlayerInGame ? in : in && players[slot].bot != nullptr;
			}
			break;

		case PCD::GetPlayerInput:	// slot, input
			if (!need(2)) break;
			Stack[sp - 2] = GetPlayerInput(Stack[sp - 2], Stack[sp - 1]);
			sp--;
			break;

		case PCD::GetLevelInfo:
			if (need(1))
			{
				int32_t v = 0;
				switch (Stack[sp - 1])
				{
				case 0: v = level.partime; break;
				case 1: v = level.cluster; break;
				case 2: v = level.levelnum; break;
				case 3: v = level.total_secrets; break;
				case 4: v = level.found_secrets; break;
				case 5: v = level.total_items; break;
				case 6: v = level.found_items; break;
				case 7: v = level.total_monsters; break;
				case 8: v = level.killed_monsters; break;
				case 9: v = level.sucktime; break;
				}
				Stack[sp - 1] = v;
			}
			break;

		case PCD::SetGravity:
			if (need(1)) level.gravity = float(Stack[--sp] / 65536.0);
			break;

		case PCD::SetGravityImm:
		{
			int32_t v = fetch32();
			if (RunState == RS_Running) level.gravity = float(v / 65536.0);
			break;
		}

		case PCD::SetLineSpecial: case PCD::SetThingSpecial:	// line id or tid, special, five arguments
		{
			if (!need(7)) break;
			int32_t id = Stack[sp - 7], spec = Stack[sp - 6];
			int32_t args[5];
			for (int i = 0; i < 5; i++) args[i] = Stack[sp - 5 + i];
			sp -= 7;
			if (spec >= -45 && spec <= -39)
			{
				// A script named by a string: the special that takes a number, with the name's
				// negative index in its place.
				static const uint8_t NamedACSToNormalACS[7] = { 80, 81, 82, 83, 85, 84, 226 };
				const char *name = FBehavior::StaticLookupString(uint32_t(args[0]));
				args[0] = name != nullptr ? -FName(name).GetIndex() : 0;
				spec = NamedACSToNormalACS[-39 - spec];
			}
			if (pcode == PCD::SetLineSpecial)
			{
				FLineIdIterator it(id);
				int linenum;
				while ((linenum = it.Next()) >= 0)
				{
					line_t *line = &lines[linenum];
					line->special = spec;
					for (int i = 0; i < 5; i++) line->args[i] = args[i];
					DPrintf("Set special on line %d (id %d) to %d(%d,%d,%d,%d,%d)\n", linenum, id, spec, args[0], args[1], args[2], args[3], args[4]);
				}
			}
			else
			{
				auto set = [&](AActor *actor)
				{
					actor->special = spec;
					for (int i = 0; i < 5; i++) actor->args[i] = args[i];
				};
				if (id == 0)
				{
					if (ActivatingActor != nullptr) set(ActivatingActor);
				}
				else
				{
					FActorIterator it(id);
					AActor *actor;
					while ((actor = it.Next()) != nullptr) set(actor);
				}
			}
			break;
		}

		case PCD::SetActorPosition:	// tid, x, y, z, fog flag
		{
			if (!need(5)) break;
			AActor *actor = SingleActorFromTID(Stack[sp - 5], ActivatingActor);
			int32_t r = actor != nullptr && P_MoveThing(actor, Stack[sp - 4], Stack[sp - 3], Stack[sp - 2], Stack[sp - 1] != 0);
			sp -= 4;
			Stack[sp - 1] = r;
			break;
		}

		case PCD::SetActorState:	// tid, state label, exact flag
		{
			if (!need(3)) break;
			int32_t tid = Stack[sp - 3];
			const char *label = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			bool exact = Stack[sp - 1] != 0;
			sp -= 2;
			int count = 0;
			auto enter = [&](AActor *actor)
			{
				FState *state = label != nullptr && actor->GetClass()->ActorInfo != nullptr ?
					actor->GetClass()->ActorInfo->FindStateByString(label, exact) : nullptr;
				if (state == nullptr) return;
				actor->SetState(state);
				count++;
			};
			if (tid == 0)
			{
				if (ActivatingActor != nullptr) enter(ActivatingActor);
			}
			else
			{
				FActorIterator it(tid);
				AActor *actor;
				while ((actor = it.Next()) != nullptr) enter(actor);
			}
			Stack[sp - 1] = count;
			break;
		}

		case PCD::DamageThing:	// tid, amount, damage type; the count of things met replaces the tid
		{
			if (!need(3)) break;
			const char *type = FBehavior::StaticLookupString(uint32_t(Stack[sp - 1]));
			Stack[sp - 3] = P_Thing_Damage(Stack[sp - 3], ActivatingActor, Stack[sp - 2], type != nullptr ? FName(type) : FName(NAME_None));
			sp -= 2;
			break;
		}

		case PCD::CheckActorCeilingTexture: case PCD::CheckActorFloorTexture:	// tid, texture name
			if (!need(2)) break;
			Stack[sp - 2] = DoCheckActorTexture(Stack[sp - 2], ActivatingActor, Stack[sp - 1], pcode == PCD::CheckActorFloorTexture);
			sp--;
			break;

		case PCD::FadeTo:	// red, green, blue, amount, time
			if (!need(5)) break;
			DoFadeTo(Stack[sp - 5], Stack[sp - 4], Stack[sp - 3], Stack[sp - 2], Stack[sp - 1]);
			sp -= 5;
			break;

		case PCD::FadeRange:
			if (!need(9)) break;
			DoFadeRange(Stack[sp - 9], Stack[sp - 8], Stack[sp - 7], Stack[sp - 6], Stack[sp - 5], Stack[sp - 4], Stack[sp - 3],
				Stack[sp - 2], Stack[sp - 1]);
			sp -= 9;
			break;

		case PCD::CancelFade:
		{
			TThinkerIterator<DFlashFader> it;
			DFlashFader *fader;
			while ((fader = it.Next()) != nullptr)
			{
				if (ActivatingActor == nullptr || fader->WhoFor() == ActivatingActor) fader->Cancel();
			}
			break;
		}

		case PCD::SetFont:
			if (need(1)) DoSetFont(Stack[--sp]);
			break;

		case PCD::SetFontImm:
		{
			int32_t name = fetch32();
			if (RunState == RS_Running) DoSetFont(name | int32_t(ActiveModule->GetLibraryID()));
			break;
		}

		case PCD::ReadCVar:
			if (need(1)) Stack[sp - 1] = GetCVar(ActivatingActor, FBehavior::StaticLookupString(uint32_t(Stack[sp - 1])), false);
			break;

		case PCD::PushSkill:
			push(G_SkillProperty(SKILLP_ACSReturn));
			break;

		case PCD::PlayerClass:
			if (need(1))
			{
				int32_t slot = Stack[sp - 1];
				Stack[sp - 1] = slot >= 0 && slot < MAXPLAYERS && playeringame[slot] ? players[slot].classIndex : -1;
			}
			break;

		case PCD::CheckPlayerCamera:
			if (need(1))
			{
				int32_t slot = Stack[sp - 1];
				const AActor *camera = slot >= 0 && slot < MAXPLAYERS && playeringame[slot] ? players[slot].camera.Get() : nullptr;
				Stack[sp - 1] = camera != nullptr && camera->player == nullptr ? camera->tid : -1;
			}
			break;

		case PCD::SetAirControl:
			if (!need(1)) break;
			level.aircontrol = Stack[--sp];
			G_AirControlChanged();
			break;

		case PCD::SetAirControlImm:
		{
			int32_t v = fetch32();
			if (RunState != RS_Running) break;
			level.aircontrol = v;
			G_AirControlChanged();
			break;
		}

		case PCD::ChangeSky:	// first sky, second sky
		{
			if (!need(2)) break;
			const char *sky1 = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			const char *sky2 = FBehavior::StaticLookupString(uint32_t(Stack[sp - 1]));
			sp -= 2;
			if (sky1 != nullptr && *sky1 != 0)
			{
				sky1texture = level.skytexture1 = TexMan.GetTexture(sky1, TEXUSE_Wall, TEXFIND_AcceptOverride | TEXFIND_KeepFirstDefined);
			}
			if (sky2 != nullptr && *sky2 != 0)
			{
				sky2texture = level.skytexture2 = TexMan.GetTexture(sky2, TEXUSE_Wall, TEXFIND_AcceptOverride | TEXFIND_KeepFirstDefined);
			}
			R_InitSkyMap();
			break;
		}

		// Sound and music
		case PCD::SectorSound: case PCD::AmbientSound: case PCD::ActivatorSound: case PCD::LocalAmbientSound:	// sound name, volume
		{
			if (!need(2)) break;
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			float volume = Stack[sp - 1] / 127.f;
			sp -= 2;
			if (name == nullptr) break;
			switch (pcode)
			{
			case PCD::SectorSound:
				if (ActivatingLine != nullptr && ActivatingLine->frontsector != nullptr)
					S_Sound(ActivatingLine->frontsector, CHAN_AUTO, S_FindSound(name), volume, ATTN_NORM);
				else
					S_Sound(CHAN_AUTO, name, volume, ATTN_NORM);
				break;
			case PCD::AmbientSound:
				S_Sound(CHAN_AUTO, name, volume, ATTN_NONE);
				break;
			case PCD::ActivatorSound:
				if (ActivatingActor != nullptr) S_Sound(ActivatingActor, CHAN_AUTO, name, volume, ATTN_NORM);
				else S_Sound(CHAN_AUTO, name, volume, ATTN_NONE);
				break;
			case PCD::LocalAmbientSound:
				if (ActivatingActor != nullptr && ActivatingActor->CheckLocalView(consoleplayer)) S_Sound(CHAN_AUTO, name, volume, ATTN_NONE);
				break;
			}
			break;
		}

		case PCD::ThingSound:	// tid, sound name, volume
		{
			if (!need(3)) break;
			int32_t tid = Stack[sp - 3];
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			float volume = Stack[sp - 1] / 127.f;
			sp -= 3;
			if (name == nullptr || tid == 0) break;
			FActorIterator it(tid);
			AActor *actor;
			while ((actor = it.Next()) != nullptr) S_Sound(actor, CHAN_AUTO, name, volume, ATTN_NORM);
			break;
		}

		case PCD::SoundSequence:
		{
			if (!need(1)) break;
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[--sp]));
			if (name != nullptr && ActivatingLine != nullptr && ActivatingLine->frontsector != nullptr)
			{
				SN_StartSequence(ActivatingLine->frontsector, CHAN_ITEM, name, 0);
			}
			break;
		}

		case PCD::SetMusicShort: case PCD::SetMusic: case PCD::LocalSetMusic:	// name, order (, ignored)
		{
			int n = pcode == PCD::SetMusicShort ? 2 : 3;
			if (!need(n)) break;
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - n]));
			int32_t order = Stack[sp - n + 1];
			sp -= n;
			bool local = pcode == PCD::LocalSetMusic;
			if (name != nullptr && (!local || (ActivatingActor != nullptr && ActivatingActor == players[consoleplayer].mo)))
			{
				S_ChangeMusic(name, order);
			}
			break;
		}

		case PCD::SetMusicImm: case PCD::LocalSetMusicImm:
		{
			int32_t v[3];
			for (int i = 0; i < 3; i++) v[i] = fetch32();
			if (RunState != RS_Running) break;
			const char *name = FBehavior::StaticLookupString(uint32_t(v[0]) | ActiveModule->GetLibraryID());
			bool local = pcode == PCD::LocalSetMusicImm;
			if (name != nullptr && (!local || (ActivatingActor != nullptr && ActivatingActor == players[consoleplayer].mo)))
			{
				S_ChangeMusic(name, v[1]);
			}
			break;
		}

		case PCD::ChangeLevel:	// map name, position, flags, skill
		{
			if (!need(4)) break;
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 4]));
			int32_t position = Stack[sp - 3], flags = Stack[sp - 2], skill = Stack[sp - 1];
			sp -= 4;
			if (name != nullptr) G_ChangeLevel(name, position, flags, skill);
			break;
		}

		case PCD::SectorDamage:	// tag, amount, damage type, protection class, flags
		{
			if (!need(5)) break;
			const char *type = FBehavior::StaticLookupString(uint32_t(Stack[sp - 3]));
			const char *protect = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			P_SectorDamage(Stack[sp - 5], Stack[sp - 4], type != nullptr ? FName(type) : FName(NAME_None),
				ActorClassNamed(protect), Stack[sp - 1]);
			sp -= 5;
			break;
		}

		case PCD::SpawnProjectile: case PCD::SpawnProjectileNamed:	// tid, kind, angle, speed, vspeed, gravity, new tid
		{
			if (!need(7)) break;
			const int32_t *v = &Stack[sp - 7];
			const char *name = pcode == PCD::SpawnProjectileNamed ? FBehavior::StaticLookupString(uint32_t(v[1])) : nullptr;
			if (pcode != PCD::SpawnProjectileNamed || name != nullptr)
			{
				P_Thing_Projectile(v[0], ActivatingActor, pcode == PCD::SpawnProjectile ? v[1] : 0,
					name != nullptr ? FName(name) : FName(NAME_None), angle_t(uint32_t(v[2]) << 24), fixed_t(uint32_t(v[3]) << 13),
					fixed_t(uint32_t(v[4]) << 13), 0, nullptr, v[5], v[6], false);
			}
			sp -= 7;
			break;
		}

		case PCD::GetPlayerInfo:	// slot, key
		{
			if (!need(2)) break;
			int32_t slot = Stack[sp - 2], key = Stack[sp - 1];
			sp--;
			if (slot < 0 || slot >= MAXPLAYERS || !playeringame[slot])
			{
				Stack[sp - 1] = -1;
				break;
			}
			const player_t *p = &players[slot];
			const userinfo_t &info = p->userinfo;
			int32_t v = 0;
			switch (key)
			{
			case 0: v = info.GetTeam(); break;
			case 1: v = info.GetAimDist(); break;
			case 2: v = int32_t(info.GetColor()); break;
			case 3: v = info.GetGender(); break;
			case 4: v = info.GetNeverSwitch(); break;
			case 5: v = info.GetMoveBob(); break;
			case 6: v = info.GetStillBob(); break;
			case 7: v = info.GetPlayerClassNum(); break;
			case 8: v = int32_t(p->fov); break;
			case 9: v = int32_t(p->desiredFov); break;
			}
			Stack[sp - 1] = v;
			break;
		}

		case PCD::SetActorProperty:	// tid, property, value
			if (!need(3)) break;
			SetActorProperty(Stack[sp - 3], Stack[sp - 2], Stack[sp - 1]);
			sp -= 3;
			break;

		case PCD::GetActorProperty:	// tid, property
			if (!need(2)) break;
			Stack[sp - 2] = GetActorProperty(Stack[sp - 2], Stack[sp - 1]);
			sp--;
			break;

		case PCD::CallExtended:	// argument count, function number
		{
			int32_t argCount = fetchIndex();
			int32_t funcIndex;
			if (format == ACSFMT_Compact)
			{
				const uint8_t *p = fetchBytes(2);
				funcIndex = p == nullptr ? 0 : int16_t(p[0] | (p[1] << 8));
			}
			else
			{
				funcIndex = fetch32();
			}
			if (RunState != RS_Running || argCount < 0 || !need(argCount)) break;
			int32_t result = CallFunction(argCount, funcIndex, &Stack[sp - argCount]);
			sp -= argCount;
			push(result);
			break;
		}

		case PCD::GetAmmoCapacity: case PCD::SetAmmoCapacity:	// ammo class name (, capacity)
		{
			int n = pcode == PCD::GetAmmoCapacity ? 1 : 2;
			if (!need(n)) break;
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - n]));
			int32_t capacity = Stack[sp - 1];
			const PClass *type = name != nullptr ? PClass::FindClass(name) : nullptr;
			int32_t result = 0;
			if (ActivatingActor != nullptr && type != nullptr && type->ParentClass == RUNTIME_CLASS(AAmmo))
			{
				AInventory *item = ActivatingActor->FindInventory(type);
				if (pcode == PCD::GetAmmoCapacity)
				{
					result = item != nullptr ? item->MaxAmount : reinterpret_cast<const AInventory *>(type->Defaults)->MaxAmount;
				}
				else if (item != nullptr)
				{
					item->MaxAmount = capacity;
				}
				else
				{
					item = ActivatingActor->GiveInventoryType(type);
					if (item != nullptr)
					{
						item->MaxAmount = capacity;
						item->Amount = 0;
					}
				}
			}
			sp -= n;
			if (pcode == PCD::GetAmmoCapacity) push(result);
			break;
		}

		case PCD::CheckWeapon:
			if (need(1))
			{
				const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 1]));
				const player_t *p = ActivatingActor != nullptr ? ActivatingActor->player : nullptr;
				Stack[sp - 1] = name != nullptr && p != nullptr && p->heldWeapon != nullptr &&
					p->heldWeapon->GetClass()->TypeName == FName(name, true);
			}
			break;

		case PCD::PushSigilPieces:
		{
			const AActor *who = ActivatingActor;
			const ASigil *sigil = who != nullptr
				? static_cast<const ASigil *>(const_cast<AActor *>(who)->FindInventory(RUNTIME_CLASS(ASigil)))
				: nullptr;
			push(sigil != nullptr ? sigil->PieceCount : 0);
			break;
		}

		case PCD::PushScreenWidth:
			push(screen != nullptr ? screen->GetWidth() : 0);
			break;

		case PCD::PushScreenHeight:
			push(screen != nullptr ? screen->GetHeight() : 0);
			break;

		case PCD::SetCameraToTexture:	// tid, texture name, field of view
		{
			if (!need(3)) break;
			AActor *camera = SingleActorFromTID(Stack[sp - 3], ActivatingActor);
			const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 2]));
			int32_t fov = Stack[sp - 1];
			sp -= 3;
			if (camera == nullptr || name == nullptr) break;
			FTextureID picnum = TexMan.CheckForTexture(name, TEXUSE_Wall, TEXFIND_AcceptOverride);
			if (!picnum.Exists())
			{
				Printf("SetCameraToTexture: %s is not a texture\n", name);
				break;
			}
			FCanvasTextureInfo::Add(camera, picnum, fov);
			break;
		}

		case PCD::SetMugShotState:
			if (!need(1)) break;
			{
				const char *name = FBehavior::StaticLookupString(uint32_t(Stack[--sp]));
				if (name != nullptr && StatusBar != nullptr) StatusBar->SetMugShotState(name, false, false);
			}
			break;

		case PCD::TranslationBegin:
		{
			if (!need(1)) break;
			int32_t number = Stack[--sp];
			if (number < 1 || number > 65535) break;
			TArray<FRemapTablePtr> &list = translationtables[TRANSLATION_LevelScripted];
			while (list.Size() < unsigned(number)) list.Push(FRemapTablePtr());
			if (list[number - 1].Ptr == nullptr) list[number - 1].Ptr = new FRemapTable(256);
			translation = list[number - 1].Ptr;
			translation->MakeIdentity();
			break;
		}

		case PCD::TranslationIndexRange:	// first, last, first palette index, last palette index
			if (!need(4)) break;
			if (translation != nullptr) translation->AddIndexRange(Stack[sp - 4], Stack[sp - 3], Stack[sp - 2], Stack[sp - 1]);
			sp -= 4;
			break;

		case PCD::TranslationColorRange:	// first, last, two colours
			if (!need(8)) break;
			if (translation != nullptr)
			{
				const int32_t *v = &Stack[sp - 8];
				translation->AddColorRange(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
			}
			sp -= 8;
			break;

		case PCD::TranslationDesatRange:
			if (!need(8)) break;
			if (translation != nullptr)
			{
				const int32_t *v = &Stack[sp - 8];
				translation->AddDesaturation(v[0], v[1], v[2] / 65536.0, v[3] / 65536.0, v[4] / 65536.0, v[5] / 65536.0,
					v[6] / 65536.0, v[7] / 65536.0);
			}
			sp -= 8;
			break;

		case PCD::TranslationEnd:
			if (translation != nullptr) translation->UpdateNative();
			translation = nullptr;
			break;

		case PCD::MorphActor:	// tid, player class, monster class, duration, style, morph flash, unmorph flash
		{
			if (!need(7)) break;
			const int32_t *v = &Stack[sp - 7];
			auto classOf = [](int32_t name)
			{
				const char *text = FBehavior::StaticLookupString(uint32_t(name));
				return text != nullptr ? PClass::FindClass(text) : nullptr;
			};
			const PClass *playerclass = classOf(v[1]), *monsterclass = classOf(v[2]);
			const PClass *morphflash = classOf(v[5]), *unmorphflash = classOf(v[6]);
			int32_t tid = v[0], duration = v[3], style = v[4];
			player_t *instigator = ActivatingActor != nullptr ? ActivatingActor->player : nullptr;
			int count = 0;
			auto morph = [&](AActor *actor)
			{
				if (actor->player != nullptr)
				{
					if (P_MorphPlayer(instigator, actor->player, playerclass, duration, style, morphflash, unmorphflash)) count++;
				}
				else if (P_MorphMonster(actor, monsterclass, duration, style, morphflash, unmorphflash))
				{
					count++;
				}
			};
			if (tid == 0)
			{
				if (ActivatingActor != nullptr) morph(ActivatingActor);
			}
			else
			{
				FActorIterator it(tid);
				AActor *actor;
				while ((actor = it.Next()) != nullptr) morph(actor);
			}
			sp -= 6;
			Stack[sp - 1] = count;
			break;
		}

		case PCD::UnmorphActor:	// tid, force
		{
			if (!need(2)) break;
			int32_t tid = Stack[sp - 2];
			bool force = Stack[sp - 1] != 0;
			player_t *instigator = ActivatingActor != nullptr ? ActivatingActor->player : nullptr;
			int count = 0;
			auto unmorph = [&](AActor *actor)
			{
				if (actor->player != nullptr)
				{
					if (P_UndoPlayerMorph(instigator, actor->player, force ? 1 : 0, false)) count++;
				}
				else if (actor->IsKindOf(RUNTIME_CLASS(AMorphedMonster)))
				{
					if (P_UndoMonsterMorph(static_cast<AMorphedMonster *>(actor), force)) count++;
				}
			};
			if (tid == 0)
			{
				if (ActivatingActor != nullptr) unmorph(ActivatingActor);
			}
			else
			{
				FActorIterator it(tid);
				AActor *actor;
				while ((actor = it.Next()) != nullptr) unmorph(actor);
			}
			sp--;
			Stack[sp - 1] = count;
			break;
		}

		case PCD::SetWeapon:
			if (need(1))
			{
				const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 1]));
				player_t *p = ActivatingActor != nullptr ? ActivatingActor->player : nullptr;
				const PClass *type = ActorClassNamed(name);
				AInventory *item = p != nullptr && type != nullptr ? ActivatingActor->FindInventory(type) : nullptr;
				int32_t result = 0;
				if (item != nullptr && item->IsKindOf(RUNTIME_CLASS(AWeapon)))
				{
					AWeapon *weapon = static_cast<AWeapon *>(item);
					if (p->heldWeapon == weapon)
					{
						p->nextWeapon = WP_NOCHANGE;
						result = 1;
					}
					else if (weapon->CheckAmmo(AWeapon::EitherFire, false))
					{
						p->nextWeapon = weapon;
						result = 1;
					}
				}
				Stack[sp - 1] = result;
			}
			break;

		case PCD::SetMarineWeapon: case PCD::SetMarineSprite:	// tid, weapon number or class name
		{
			if (!need(2)) break;
			int32_t tid = Stack[sp - 2], value = Stack[sp - 1];
			sp -= 2;
			const PClass *source = nullptr;
			if (pcode == PCD::SetMarineSprite)
			{
				const char *name = FBehavior::StaticLookupString(uint32_t(value));
				source = name != nullptr ? PClass::FindClass(name) : nullptr;
				if (source == nullptr)
				{
					Printf("Unknown actor type: %s\n", name != nullptr ? name : "");
					break;
				}
			}
			auto set = [&](AActor *actor)
			{
				if (!actor->IsKindOf(RUNTIME_CLASS(AScriptedMarine))) return;
				if (pcode == PCD::SetMarineWeapon) static_cast<AScriptedMarine *>(actor)->SetWeapon(value);
				else static_cast<AScriptedMarine *>(actor)->SetSprite(source);
			};
			if (tid == 0)
			{
				if (ActivatingActor != nullptr) set(ActivatingActor);
			}
			else
			{
				FActorIterator it(tid);
				AActor *actor;
				while ((actor = it.Next()) != nullptr) set(actor);
			}
			break;
		}

		// Composing text. Each piece is bounded, and so is the whole buffer: a script looping on
		// a print cannot grow it without end.
		case PCD::PrintBegin:
			if (printBuffer.Len() > 0 || ACS_StringBuilderStack.Size() > 0)
			{
				// Every suspended print may hold a whole buffer: a script that begins prints in a
				// loop without ending them must not take memory without end.
				if (ACS_StringBuilderStack.Size() >= MAX_PRINT_NESTING)
				{
					Fault("Prints nested too deeply");
					break;
				}
				ACS_StringBuilderStack.Push(printBuffer);
				printBuffer = "";
			}
			break;

		case PCD::PrintString: case PCD::PrintLocalized:
			if (need(1))
			{
				const char *text = FBehavior::StaticLookupString(uint32_t(Stack[--sp]));
				if (text != nullptr) append(pcode == PCD::PrintLocalized ? GStrings(text) : text);
			}
			break;

		case PCD::PrintInt: case PCD::PrintFixed: case PCD::PrintBinary: case PCD::PrintHex: case PCD::PrintChar:
			if (need(1))
			{
				int32_t v = Stack[--sp];
				FString piece;
				switch (pcode)
				{
				case PCD::PrintInt: piece.Format("%d", v); break;
				case PCD::PrintFixed: piece.Format("%g", v / 65536.0); break;
				case PCD::PrintBinary: piece.Format("%B", v); break;
				case PCD::PrintHex: piece.Format("%X", v); break;
				case PCD::PrintChar: piece = char(v & 255); break;
				}
				append(piece.GetChars());
			}
			break;

		case PCD::PrintName:
		{
			if (!need(1)) break;
			int32_t which = Stack[--sp];
			if (which < 0)
			{
				append(which == -1 ? level.LevelName.GetChars() : which == -2 ? level.MapName.GetChars() : which == -3 ? G_SkillName() : " ");
				break;
			}
			const player_t *player = nullptr;
			if (which >= 1 && which <= MAXPLAYERS)
			{
				if (!playeringame[which - 1])
				{
					FString piece;
					piece.Format("Player %d", which);
					append(piece.GetChars());
					break;
				}
				player = &players[which - 1];
			}
			else if (ActivatingActor != nullptr)
			{
				player = ActivatingActor->player;
			}
			if (player != nullptr) append(player->userinfo.GetName());
			else if (ActivatingActor != nullptr) append(ActivatingActor->GetTag());
			else append(" ");
			break;
		}

		case PCD::PrintBind:
		{
			if (!need(1)) break;
			const char *command = FBehavior::StaticLookupString(uint32_t(Stack[--sp]));
			if (command == nullptr) break;
			int key1 = 0, key2 = 0;
			int count = Bindings.GetKeysForCommand(command, &key1, &key2);
			if (count >= 2)
			{
				append(KeyName(key1));
				append(" or ");
				append(KeyName(key2));
			}
			else if (count == 1)
			{
				append(KeyName(key1));
			}
			else
			{
				append("??? (");
				append(command);
				append(")");
			}
			break;
		}

		case PCD::PrintEnd: case PCD::PrintEndBold:
		{
			if (pcode == PCD::PrintEndBold || shownHere())
			{
				C_MidPrint(CurrentFont, printBuffer.GetChars());
			}
			endPrint();
			break;
		}

		case PCD::HudMessageBegin:
			optionalMark = -1;
			break;

		case PCD::HudOptionalArgs:
			optionalMark = sp;
			break;

		case PCD::HudMessageEnd: case PCD::HudMessageEndBold:
		{
			int m = optionalMark == -1 ? sp : optionalMark;
			optionalMark = -1;
			if (m > sp || m - 6 < stackFloor)
			{
				Fault("A HUD message without its arguments");
				break;
			}
			const int32_t *fixed = &Stack[m - 6];
			const int32_t type = fixed[0], id = fixed[1], color = fixed[2];
			const float x = fixed[3] / 65536.f, y = fixed[4] / 65536.f, hold = fixed[5] / 65536.f;
			const int optcount = sp - m;
			auto optional = [&](int i, int32_t fallback) { return i < optcount ? Stack[m + i] : fallback; };
			// A time given is fixed-point seconds; a default is the seconds themselves, since a
			// twentieth of a second has no exact fixed-point value.
			auto seconds = [&](int i, float fallback) { return i < optcount ? Stack[m + i] / 65536.f : fallback; };
			if (pcode == PCD::HudMessageEndBold || hudShownHere())
			{
				EColorRange textcolor;
				if (type & 0x40000000)
				{
					const char *name = FBehavior::StaticLookupString(uint32_t(color));
					textcolor = V_FindFontColor(name != nullptr ? FName(name) : NAME_None);
				}
				else
				{
					textcolor = unsigned(color) < NUM_TEXT_COLORS ? EColorRange(color) : CR_UNTRANSLATED;
				}
				const char *text = printBuffer.GetChars();
				DHUDMessage *msg;
				int32_t alpha;
				switch (type & 0xFF)
				{
				case 1:
					msg = new DHUDMessageFadeOut(CurrentFont, text, x, y, ScriptHudWidth, ScriptHudHeight, textcolor, hold,
						seconds(0, 0.5f));
					alpha = optional(1, FRACUNIT);
					break;
				case 2:
					msg = new DHUDMessageTypeOnFadeOut(CurrentFont, text, x, y, ScriptHudWidth, ScriptHudHeight, textcolor,
						seconds(0, 0.05f), hold, seconds(1, 0.5f));
					alpha = optional(2, FRACUNIT);
					break;
				case 3:
					msg = new DHUDMessageFadeInOut(CurrentFont, text, x, y, ScriptHudWidth, ScriptHudHeight, textcolor, hold,
						seconds(0, 0.5f), seconds(1, 0.5f));
					alpha = optional(2, FRACUNIT);
					break;
				default:
					msg = new DHUDMessage(CurrentFont, text, x, y, ScriptHudWidth, ScriptHudHeight, textcolor, hold);
					alpha = optional(0, FRACUNIT);
					break;
				}
				msg->SetClipRect(ClipRectX, ClipRectY, ClipRectWidth, ClipRectHeight, AspectCorrect);
				if (TextWrapWidth != 0) msg->SetWrapWidth(TextWrapWidth);
				msg->SetVisibility((type >> 16) & 7);
				if (type & 0x08000000) msg->SetNoWrap(true);
				if (type & 0x10000000) msg->SetAlpha(alpha);
				if (type & 0x20000000) msg->SetRenderStyle(STYLE_Add);
				if (StatusBar != nullptr)
				{
					StatusBar->AttachMessage(msg, id != 0 ? uint32_t(id) | 0xFF000000u : 0u, (type >> 12) & 15);
				}
				else
				{
					msg->Destroy();
				}
				if (type & int32_t(0x80000000u))
				{
					// The console's line-drawing glyphs frame the text in the log.
					static const char bar[] = "\034I\n\035\036\036\036\036\036\036\036\036\036\036\036\036\036\036\036"
						"\036\036\036\036\036\036\036\036\036\036\036\036\036\036\036\036\037\034-\n";
					// The colour the message got, so a colour given by name logs as that colour.
					char escape[3] = { '\034', char(unsigned(textcolor) < CR_UNTRANSLATED ? 'A' + textcolor : '-'), 0 };
					AddToConsole(-1, bar);
					AddToConsole(-1, escape);
					AddToConsole(-1, text);
					AddToConsole(-1, bar);
				}
			}
			endPrint();
			sp = m - 6;
			break;
		}

		case PCD::PrintEndLog:
			// The text is an argument, never the format.
			Printf("%s\n", printBuffer.GetChars());
			endPrint();
			break;

		case PCD::SaveString:
		{
			int32_t str = GlobalACSStrings.AddString(printBuffer);
			endPrint();
			push(str);
			break;
		}

		case PCD::TagString:
			if (need(1))
			{
				const char *text = ActiveModule->LookupString(uint32_t(Stack[sp - 1]));
				Stack[sp - 1] = GlobalACSStrings.AddString(text != nullptr ? text : "");
			}
			break;

		case PCD::StrLen:
			if (need(1))
			{
				const char *text = FBehavior::StaticLookupString(uint32_t(Stack[sp - 1]));
				if (text == nullptr)
				{
					static bool StrlenInvalidPrintedAlready = false;
					if (!StrlenInvalidPrintedAlready)
					{
						Printf(PRINT_BOLD, "Warning: ACS function strlen called with invalid string argument.\n");
						StrlenInvalidPrintedAlready = true;
					}
				}
				Stack[sp - 1] = text != nullptr ? int32_t(strlen(text)) : 0;
			}
			break;

		case PCD::PrintMapCharArray: case PCD::PrintWorldCharArray: case PCD::PrintGlobalCharArray: case PCD::PrintLocalCharArray:
		case PCD::PrintMapCharRange: case PCD::PrintWorldCharRange: case PCD::PrintGlobalCharRange: case PCD::PrintLocalCharRange:
		{
			bool ranged = pcode == PCD::PrintMapCharRange || pcode == PCD::PrintWorldCharRange || pcode == PCD::PrintGlobalCharRange ||
				pcode == PCD::PrintLocalCharRange;
			int n = ranged ? 4 : 2;
			if (!need(n)) break;
			int64_t offset = Stack[sp - n];
			int32_t arraynum = Stack[sp - n + 1];
			int64_t length = INT64_MAX;
			bool print = true;
			if (ranged)
			{
				int32_t start = Stack[sp - 2], count = Stack[sp - 1];
				if (count <= 0 || start < 0) print = false;
				offset += start;
				length = count;
			}
			sp -= n;
			if (!print) break;
			int scope = (pcode == PCD::PrintMapCharArray || pcode == PCD::PrintMapCharRange) ? VS_MapArray :
				(pcode == PCD::PrintWorldCharArray || pcode == PCD::PrintWorldCharRange) ? VS_WorldArray :
				(pcode == PCD::PrintGlobalCharArray || pcode == PCD::PrintGlobalCharRange) ? VS_GlobalArray : VS_LocalArray;
			if ((scope == VS_WorldArray && (unsigned)arraynum >= NUM_WORLDVARS) || (scope == VS_GlobalArray && (unsigned)arraynum >= NUM_GLOBALVARS))
			{
				break;
			}
			// The text stops at a zero element, at the end of the range or when the print is full.
			for (int64_t i = 0; i < length && printBuffer.Len() < MAX_PRINT_LENGTH && offset + i <= INT32_MAX; i++)
			{
				int32_t elem = int32_t(offset + i), value = 0;
				switch (scope)
				{
				case VS_MapArray: value = ActiveModule->GetArrayVal(arraynum, elem); break;
				case VS_WorldArray: value = ArrayElement(ACS_WorldArrays[arraynum], elem); break;
				case VS_GlobalArray: value = ArrayElement(ACS_GlobalArrays[arraynum], elem); break;
				default: localArrays->Get(locals, arraynum, elem, value); break;
				}
				if (value == 0) break;
				char c = char(value & 255);
				printBuffer.AppendCStrPart(&c, 1);
			}
			break;
		}

		case PCD::CopyToMapCharArray:	// array offset, map variable, index, capacity, string, string offset
		{
			if (!need(6)) break;
			const int32_t *v = &Stack[sp - 6];
			int32_t mapvar = v[1], capacity = v[3], stroffset = v[5];
			int32_t result = v[0];
			const char *text = FBehavior::StaticLookupString(uint32_t(v[4]));
			if (v[2] < 0 || stroffset < 0)
			{
				result = 0;
			}
			else if (text == nullptr || size_t(stroffset) > strlen(text))
			{
				result = 1;
			}
			else if (mapvar >= 1 && mapvar < NUM_MAPVARS && ActiveModule->MapVarSlots[mapvar] != nullptr)
			{
				int64_t start = int64_t(v[0]) + v[2];
				result = start <= INT32_MAX && ActiveModule->CopyStringToArray(*ActiveModule->MapVarSlots[mapvar], int32_t(start), capacity, text + stroffset);
			}
			sp -= 5;
			Stack[sp - 1] = result;
			break;
		}

		case PCD::CopyToWorldCharArray: case PCD::CopyToGlobalCharArray: case PCD::CopyToLocalCharArray:
		{
			// array offset, array, index, capacity, string, string offset
			if (!need(6)) break;
			const int32_t *v = &Stack[sp - 6];
			int64_t start = int64_t(v[0]) + v[2];
			int32_t arraynum = v[1], capacity = v[3], stroffset = v[5];
			const char *text = FBehavior::StaticLookupString(uint32_t(v[4]));
			int32_t result;
			if (v[2] < 0 || stroffset < 0)
			{
				result = 0;
			}
			else if (text == nullptr || (pcode != PCD::CopyToLocalCharArray &&
				(unsigned)arraynum >= (pcode == PCD::CopyToWorldCharArray ? unsigned(NUM_WORLDVARS) : unsigned(NUM_GLOBALVARS))))
			{
				result = 1;
			}
			else if (size_t(stroffset) > strlen(text))
			{
				result = 1;
			}
			else
			{
				text += stroffset;
				result = 0;
				for (int32_t i = 0; ; i++)
				{
					if (i >= capacity)
					{
						result = text[i] == 0;
						break;
					}
					int32_t elem = int32_t(start + i);
					int32_t c = int32_t(int8_t(text[i]));
					if (pcode == PCD::CopyToWorldCharArray) ACS_WorldArrays[arraynum][elem] = c;
					else if (pcode == PCD::CopyToGlobalCharArray) ACS_GlobalArrays[arraynum][elem] = c;
					else localArrays->Set(locals, arraynum, elem, c);
					if (c == 0)
					{
						result = 1;
						break;
					}
				}
			}
			sp -= 5;
			Stack[sp - 1] = result;
			break;
		}

		case PCD::SetHudSize:	// width, height, negate height
			if (!need(3)) break;
			ScriptHudWidth = abs(Stack[sp - 3]);
			ScriptHudHeight = abs(Stack[sp - 2]);
			if (Stack[sp - 1] != 0) ScriptHudHeight = -ScriptHudHeight;
			sp -= 3;
			break;

		case PCD::PlayMovie:
			if (need(1))
			{
				const char *name = FBehavior::StaticLookupString(uint32_t(Stack[sp - 1]));
				Stack[sp - 1] = name != nullptr ? I_PlayMovie(name) : -1;
			}
			break;

		case PCD::ConsoleCommand:
			// Scripts never run console commands: what a map asks for would otherwise reach the
			// player's configuration, files and network.
			if (!need(3)) break;
			sp -= 3;
			Printf(TEXTCOLOR_RED "Tarvel doesn't support execution of console commands from scripts\n");
			break;

		default:
		{
			FString msg;
			msg.Format("Unsupported P-Code %d", pcode);
			Fault(msg.GetChars());
			break;
		}
		}
	}

	if (runaway != 0 && ModuleScriptIndex >= 0)
	{
		ScriptPtr *ptr = ScriptModule->GetScriptPtr(ModuleScriptIndex);
		if (ptr != nullptr) ptr->ScriptProfile.AddRun(runaway);
	}
	if (RunState == RS_DivideByZero || RunState == RS_ModulusByZero)
	{
		Printf(RunState == RS_DivideByZero ? "Divide by zero in %s\n" : "Modulus by zero in %s\n",
			ScriptPresentation(ScriptNumber).GetChars());
		RunState = RS_PleaseRemove;
	}
	if (RunState == RS_PleaseRemove)
	{
		Frames.Clear();
		SavedStack.Clear();
		Unlink();
		if (controller != nullptr)
		{
			DLevelScript **entry = controller->ScriptsByNumber.CheckKey(ScriptNumber);
			if (entry != nullptr && *entry == this)
			{
				controller->ScriptsByNumber.Remove(ScriptNumber);
			}
		}
	}
	else
	{
		CodePos = pc;
		ActiveArrays = localArrays;
		// A script that pauses inside a function keeps its stack and frames for the next run.
		if (sp > 0)
		{
			SavedStack.Resize(sp);
			memcpy(&SavedStack[0], Stack, sp * sizeof(int32_t));
			SavedFloor = stackFloor;
		}
	}
	return resultValue;
}
