// The States block of an actor definition: labels, state lines with their sprite, frames,
// duration, marks and action call, and the flow keywords that end a run of states. Every problem in
// a state block is a script error that stops loading, except a misplaced NODELAY.

#include <ctype.h>
#include <limits.h>
#include <string.h>
#include <strings.h>

#include "actor.h"
#include "engineerrors.h"
#include "p_lnspec.h"
#include "sc_man.h"
#include "templates.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "info.h"
#include "name.h"
#include "qstring.h"
#include "tarray.h"

// A line special used as an action calls it through this function: slot 0 holds the special's
// number, slots 1 to 5 its arguments.
DEFINE_ACTION_FUNCTION(AActor, A_CallSpecial)
{
	(void)stateowner;
	(void)CallingState;
	int special = EvalExpressionI(ParameterIndex, self);
	int args[5];
	for (int i = 0; i < 5; ++i)
	{
		args[i] = EvalExpressionI(ParameterIndex + 1 + i, self);
	}
	bool res = !!P_ExecuteSpecial(special, nullptr, self, false, args[0], args[1], args[2], args[3], args[4]);
	if (statecall != nullptr)
	{
		statecall->Result = res;
	}
}

// The state label parameters of zero-tic states, checked once every label resolves: a zero-tic
// state whose action jumps to the state itself would run its action again and again within one tic.
struct FJumpSlot
{
	const PClass *Class;
	int FirstState;			// the states' place in the class's block
	int StateCount;			// one per frame of the state line
	int Slot;				// the parameter slot of the label
	VOzirirPosition Position;
};
static TArray<FJumpSlot> ZeroTicJumpSlots;

void ClearZeroTicJumps()
{
	ZeroTicJumpSlots.Clear();
}

int CheckZeroTicJumps()
{
	int errors = 0;
	for (unsigned i = 0; i < ZeroTicJumpSlots.Size(); ++i)
	{
		const FJumpSlot &slot = ZeroTicJumpSlots[i];
		FActorInfo *info = slot.Class->ActorInfo;
		FxExpression *x = StateParams.Get(slot.Slot);
		if (info == nullptr || x == nullptr || info->ClassStates == nullptr)
		{
			continue;
		}
		FState *target = nullptr;
		if (x->isConstant())
		{
			target = x->EvalExpression(nullptr).GetState();
		}
		else if (FxMultiNameState *label = dynamic_cast<FxMultiNameState *>(x))
		{
			target = label->FindIn(slot.Class);
		}
		for (int k = 0; k < slot.StateCount; ++k)
		{
			int index = slot.FirstState + k;
			if (index < info->ClassStateCount && target == &info->ClassStates[index])
			{
				slot.Position.Message(MSG_ERROR, "%s: a state of 0 tics jumps to itself",
					slot.Class->TypeName.GetChars());
				errors++;
				break;
			}
		}
	}
	ZeroTicJumpSlots.Clear();
	return errors;
}

int PrepareStateParameters(FState *state, int numparams, const PClass *cls)
{
	int paramindex = StateParams.Reserve(numparams, cls);
	state->ParamIndex = paramindex + 1;
	return paramindex;
}

// Reads the next word; characters that the C mode scans one by one ("----", "####", "[\]") are
// joined to it while no blank separates them.
static FString ReadGluedWord(FScanner &sc)
{
	sc.MustGetString();
	FString word = sc.TokenText;
	for (;;)
	{
		FScanner::SavedPos before = sc.SavePos();
		if (before.Position == nullptr || !sc.GetString())
		{
			break;
		}
		FScanner::SavedPos after = sc.SavePos();
		const char *start = after.Position != nullptr ? after.Position - sc.TokenLength : nullptr;
		if (start != before.Position || strpbrk(sc.TokenText, ":(),{};\"") != nullptr || sc.TokenText[0] == 0)
		{
			sc.RestorePos(before);
			break;
		}
		word += sc.TokenText;
	}
	return word;
}

// A label or sprite text: a word, then "::" and a word, then any ".word" parts.
static FString ParseStateString(FScanner &sc)
{
	FString statestring = ReadGluedWord(sc);
	if (sc.CheckString("::"))
	{
		statestring += "::";
		statestring += ReadGluedWord(sc);
	}
	while (sc.CheckString("."))
	{
		statestring += ".";
		statestring += ReadGluedWord(sc);
	}
	return statestring;
}

static bool DoActionSpecials(FScanner &sc, FState &state, Baggage &bag)
{
	int i;
	int min_args, max_args;
	FString specname = sc.TokenText;

	int special = P_FindLineSpecial(sc.TokenText, &min_args, &max_args);

	if (special > 0 && min_args >= 0)
	{
		int paramindex = PrepareStateParameters(&state, 6, bag.Info->Class);

		StateParams.Set(paramindex, new FxConstant(special, VOzirirPosition(sc)));

		// A string read, so that a following state line is not read back as a token.
		if (sc.CheckString("("))
		{
			for (i = 0; i < 5;)
			{
				StateParams.Set(paramindex + i + 1, ParseExpression(sc, bag.Info->Class));
				i++;
				// No comma after the fifth: a sixth argument is an error, not an empty one.
				if (i == 5 || !sc.CheckToken(','))
				{
					break;
				}
			}
			sc.MustGetToken(')');
		}
		else
		{
			i = 0;
		}
		if (i < min_args)
		{
			sc.ScriptError("Too few arguments to %s", specname.GetChars());
		}
		if (i > max_args)
		{
			sc.ScriptError("Too many arguments to %s", specname.GetChars());
		}

		PSymbolActionFunction *callspecial = FindGlobalActionFunction("A_CallSpecial");
		if (callspecial == nullptr)
		{
			sc.ScriptError("A_CallSpecial is not declared: line specials cannot be used as actions");
		}
		state.SetAction(callspecial, false);
		return true;
	}
	return false;
}

// Reads one flow keyword after the text; false when the text is none.
static bool ParseFlowKeyword(FScanner &sc, Baggage &bag, const FString &statestring)
{
	if (!statestring.CompareNoCase("GOTO"))
	{
		FString target = ParseStateString(sc);
		if (sc.CheckString("+"))
		{
			sc.MustGetNumber();
			target.AppendFormat("+%d", sc.IntValue);
		}
		if (!bag.StateBuilder.SetGotoLabel(target))
		{
			sc.ScriptError("GOTO before first state");
		}
		return true;
	}
	if (!statestring.CompareNoCase("STOP"))
	{
		if (!bag.StateBuilder.SetStop())
		{
			sc.ScriptError("STOP before first state");
		}
		return true;
	}
	return false;
}

void ParseStates(FScanner &sc, FActorInfo *actor, AActor *defaults, Baggage &bag)
{
	FString statestring;
	FState state;

	(void)defaults;
	(void)actor;
	TArray<int> jumpslots;	// the state label slots of the current state's action

	sc.MustGetStringName("{");
	sc.SetEscape(false);	// disable escape sequences in the state parser
	while (!sc.CheckString("}") && !sc.AtEnd)
	{
		memset(&state, 0, sizeof(state));
		statestring = ParseStateString(sc);
		if (ParseFlowKeyword(sc, bag, statestring))
		{
			continue;
		}
		if (!statestring.CompareNoCase("WAIT") || !statestring.CompareNoCase("FAIL"))
		{
			if (!bag.StateBuilder.SetWait())
			{
				sc.ScriptError("%s before first state", statestring.GetChars());
			}
			continue;
		}
		if (!statestring.CompareNoCase("LOOP"))
		{
			if (!bag.StateBuilder.SetLoop())
			{
				sc.ScriptError("LOOP before first state");
			}
			continue;
		}

		sc.MustGetString();
		bool endofitem = false;
		while (sc.Compare(":"))
		{
			try
			{
				bag.StateBuilder.AddStateLabel(statestring);
			}
			catch (CRecoverableError &err)
			{
				sc.ScriptError("%s", err.GetMessage() != nullptr ? err.GetMessage() : "");
			}
			statestring = ParseStateString(sc);
			// After a label only goto and stop are keywords.
			if (ParseFlowKeyword(sc, bag, statestring))
			{
				endofitem = true;
				break;
			}
			sc.MustGetString();
		}
		if (endofitem)
		{
			continue;
		}
		sc.UnGet();

		if (statestring.Len() != 4)
		{
			sc.ScriptError("Sprite names must be exactly 4 characters\n");
		}

		// A state holds its sprite in 16 bits.
		int spriteindex = GetSpriteIndex(statestring);
		if (spriteindex > 0xFFFF)
		{
			sc.ScriptError("Too many sprite names: '%s' is one more than %d", statestring.GetChars(), 0x10000);
		}
		state.Sprite = WORD(spriteindex);
		state.StateFlags = 0;
		FString frames = ReadGluedWord(sc);

		sc.MustGetString();
		if (sc.Compare("RANDOM"))
		{
			int min, max;

			sc.MustGetStringName("(");
			sc.MustGetNumber();
			min = clamp<int>(sc.IntValue, -1, SHRT_MAX);
			sc.MustGetStringName(",");
			sc.MustGetNumber();
			max = clamp<int>(sc.IntValue, -1, SHRT_MAX);
			sc.MustGetStringName(")");
			if (min > max)
			{
				swapvalues(min, max);
			}
			state.Tics = SWORD(min);
			state.TicSpread = WORD(max - min);
		}
		else
		{
			sc.UnGet();
			sc.MustGetNumber();
			state.Tics = SWORD(clamp<int>(sc.IntValue, -1, SHRT_MAX));
			state.TicSpread = 0;
		}

		// Marks and the action: what follows on the same line.
		bool more;
		while ((more = sc.GetString()) && !sc.CrossedLine)
		{
			if (sc.Compare("BRIGHT"))
			{
				state.StateFlags |= STF_FULLBRIGHT;
				continue;
			}
			if (sc.Compare("FAST"))
			{
				state.StateFlags |= STF_FAST;
				continue;
			}
			if (sc.Compare("SLOW"))
			{
				state.StateFlags |= STF_SLOW;
				continue;
			}
			if (sc.Compare("NODELAY"))
			{
				if (bag.StateBuilder.GetStateLabelIndex(NAME_Spawn) == bag.StateBuilder.GetStateCount())
				{
					state.StateFlags |= STF_NODELAY;
				}
				else
				{
					sc.ScriptMessage("NODELAY may only be used immediately after Spawn:");
				}
				continue;
			}
			if (sc.Compare("OFFSET"))
			{
				// specify a weapon offset
				sc.MustGetStringName("(");
				sc.MustGetNumber();
				state.Misc1 = sc.IntValue;
				sc.MustGetStringName(",");
				sc.MustGetNumber();
				state.Misc2 = sc.IntValue;
				sc.MustGetStringName(")");
				continue;
			}
			if (sc.Compare("CANRAISE"))
			{
				state.StateFlags |= STF_CANRAISE;
				continue;
			}
			if (sc.Compare("LIGHT"))
			{
				sc.MustGetStringName("(");
				do
				{
					sc.MustGetString();
				} while (sc.CheckString(","));
				sc.MustGetStringName(")");
				continue;
			}

			// Make the action name lowercase
			for (char *c = sc.TokenText; *c != 0; ++c)
			{
				*c = char(tolower((unsigned char)*c));
			}

			if (DoActionSpecials(sc, state, bag))
			{
				goto endofstate;
			}

			FName funcname = FName(sc.TokenText, true);
			PSymbol *sym = funcname != NAME_None ? bag.Info->Class->Symbols.FindSymbol(funcname, true) : nullptr;
			if (sym == nullptr)
			{
				sym = GlobalSymbols.FindSymbol(funcname, false);
			}
			if (sym != nullptr && sym->SymbolType == SYM_ActionFunction)
			{
				PSymbolActionFunction *afd = static_cast<PSymbolActionFunction *>(sym);
				state.SetAction(afd, false);
				if (!afd->Arguments.IsEmpty())
				{
					const char *params = afd->Arguments.GetChars();
					int numparams = int(afd->Arguments.Len());

					int paramindex = 0;
					if (islower((unsigned char)*params))
					{
						if (!sc.CheckString("("))
						{
							state.ParamIndex = afd->FirstDefaultSlot + 1;
							goto endofstate;
						}
					}
					else
					{
						sc.MustGetStringName("(");
					}

					paramindex = PrepareStateParameters(&state, numparams, bag.Info->Class);
					int paramstart = paramindex;
					bool varargs = params[numparams - 1] == '+';
					int varargcount = 0;

					if (varargs)
					{
						paramindex++;
					}
					else if (afd->FirstDefaultSlot > -1)
					{
						StateParams.Copy(paramindex, afd->FirstDefaultSlot, numparams);
					}

					while (*params)
					{
						FxExpression *x;
						if ((*params == 'l' || *params == 'L') && sc.CheckNumber())
						{
							// Special case: State label as an offset
							if (sc.IntValue > 0 && frames.Len() > 1)
							{
								sc.ScriptError("You cannot use state jumps commands with a jump offset on multistate definitions\n");
							}

							int v = sc.IntValue;
							if (v < 0)
							{
								sc.ScriptError("Negative jump offsets are not allowed");
							}

							if (v > 0)
							{
								x = new FxStateByIndex(bag.StateBuilder.GetStateCount() + v, VOzirirPosition(sc));
							}
							else
							{
								x = new FxConstant((FState *)nullptr, VOzirirPosition(sc));
							}
						}
						else
						{
							// Use the generic parameter parser for everything else
							if (*params == 'l' || *params == 'L')
							{
								jumpslots.Push(paramindex);
							}
							x = ParseParameter(sc, bag.Info->Class, *params, false);
						}
						StateParams.Set(paramindex++, x);
						params++;
						varargcount++;
						if (*params)
						{
							if (*params == '+')
							{
								if (sc.CheckString(")"))
								{
									StateParams.Set(paramstart, new FxConstant(varargcount, VOzirirPosition(sc)));
									goto endofstate;
								}
								params--;
								StateParams.Reserve(1, bag.Info->Class);
							}
							else if (islower((unsigned char)*params) && sc.CheckString(")"))
							{
								goto endofstate;
							}
							sc.MustGetStringName(",");
						}
					}
					sc.MustGetStringName(")");
				}
				else
				{
					sc.MustGetString();
					if (sc.Compare("("))
					{
						sc.ScriptError("You cannot pass parameters to '%s'\n", afd->SymbolName.GetChars());
					}
					sc.UnGet();
				}
				goto endofstate;
			}
			sc.ScriptError("Invalid state parameter %s\n", sc.TokenText);
		}
		if (more)
		{
			sc.UnGet();
		}
	endofstate:
		int firststate = bag.StateBuilder.GetStateCount();
		if (!bag.StateBuilder.AddStates(&state, frames))
		{
			sc.ScriptError("Invalid frame character string '%s'", frames.GetChars());
		}
		if (state.Tics == 0 && state.TicSpread == 0)
		{
			for (unsigned j = 0; j < jumpslots.Size(); ++j)
			{
				FJumpSlot slot = { bag.Info->Class, firststate, bag.StateBuilder.GetStateCount() - firststate,
					jumpslots[j], VOzirirPosition(sc) };
				ZeroTicJumpSlots.Push(slot);
			}
		}
		jumpslots.Clear();
	}
	sc.SetEscape(true);	// re-enable escape sequences
}
