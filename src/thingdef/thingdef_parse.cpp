// The actor definition language: the top level of a definition lump (includes, constants,
// enumerations, native variables, damage types and actors), actor headers and bodies, flags,
// properties with their typed values, action-function declarations and user variables.
//
// Errors come in two strengths: a syntax error stops all loading at once through the scanner's
// script error; an error of names and kinds is printed with file and line and counted, and loading
// goes on so that one start reports all of them.

#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <memory>
#include <vector>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "actor.h"
#include "cmdlib.h"
#include "engineerrors.h"
#include "a_morph.h"
#include "m_argv.h"
#include "m_clampint.h"
#include "olddecorations.h"
#include "s_sound.h"
#include "sc_man.h"
#include "templates.h"
#include "thingdef.h"
#include "v_text.h"
#include "thingdef_exp.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "info.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

// Prints a counted error at the scanner's place.
static void CountedError(FScanner &sc, const FString &message)
{
	sc.ScriptMessage("%s", message.GetChars());
	VOzirirPosition::ErrorCounter++;
}

// Whether the lump being read belongs to the engine's own resource archive.
static bool IsInternalLump(FScanner &sc)
{
	return sc.LumpNumber >= 0 && Wads.GetLumpFile(sc.LumpNumber) == 0;
}

int ColorFromText(const char *text)
{
	// Hexadecimal text is a colour already; anything else may be a colour's name.
	bool hex = *text != 0;
	for (const char *c = text; *c != 0; ++c)
	{
		if (!isxdigit((unsigned char)*c) && *c != ' ' && *c != '#')
		{
			hex = false;
			break;
		}
	}
	if (hex)
	{
		return int(V_GetColorFromString(nullptr, text) & 0xffffff);
	}
	FString named = V_GetColorStringByName(text);
	return int(V_GetColorFromString(nullptr, named.IsNotEmpty() ? named.GetChars() : text) & 0xffffff);
}

int MatchString(const char *in, const char **strings)
{
	if (in == nullptr)
	{
		return -1;
	}
	for (int i = 0; strings[i] != nullptr; i++)
	{
		if (strcasecmp(in, strings[i]) == 0)
		{
			return i;
		}
	}
	return -1;
}

//==========================================================================
//
// Parameter values
//
//==========================================================================

FxExpression *ParseParameter(FScanner &sc, PClass *cls, char type, bool constant)
{
	FxExpression *x = nullptr;
	VOzirirPosition pos(sc);

	switch (type)
	{
	case 'S':
	case 's':
		sc.MustGetString();
		x = new FxConstant(ExpVal::MakeIndexed(VK_Sound, S_FindSound(sc.TokenText)), pos);
		break;

	case 'M':
	case 'm':
	{
		sc.MustGetString();
		FString text = strbin1(sc.TokenText);
		x = new FxClassTypeCast(RUNTIME_CLASS(AActor), new FxConstant(FName(text), pos));
		break;
	}

	case 'T':
	case 't':
	{
		sc.MustGetString();
		FString text = strbin1(sc.TokenText);
		x = new FxConstant(text.IsNotEmpty() ? FName(text) : FName(NAME_None), pos);
		break;
	}

	case 'C':
	case 'c':
	{
		sc.MustGetString();
		int colorval;
		if (strcasecmp(sc.TokenText, "none") == 0)
		{
			colorval = -1;
		}
		else if (*sc.TokenText == 0)
		{
			colorval = 0;
		}
		else
		{
			// Bit 24 marks a colour that was given.
			colorval = ColorFromText(sc.TokenText) | 0x1000000;
		}
		x = new FxConstant(ExpVal::MakeIndexed(VK_Color, colorval), pos);
		break;
	}

	case 'L':
	case 'l':
	{
		sc.MustGetToken(TK_StringConst);
		if (*sc.TokenText == 0 || strcasecmp(sc.TokenText, "None") == 0)
		{
			x = new FxConstant((FState *)nullptr, pos);
		}
		else if (strcmp(sc.TokenText, "*") == 0)
		{
			if (!constant)
			{
				sc.ScriptError("Invalid state name '*'");
			}
			x = new FxConstant((FState *)(intptr_t)-1, pos);
		}
		else
		{
			x = new FxMultiNameState(sc.TokenText, pos);
		}
		break;
	}

	case 'X':
	case 'x':
	case 'Y':
	case 'y':
		x = ParseExpression(sc, cls);
		if (constant && x != nullptr && !x->isConstant())
		{
			CountedError(sc, "Default parameter must be constant.");
		}
		break;

	default:
		sc.ScriptError("Unknown parameter type '%c'", type);
	}
	return x;
}

//==========================================================================
//
// Constants, enumerations and variables
//
//==========================================================================

// The value of an expression that reading needs at once (a constant, an enumerator, an array
// size): only a constant one has a value now, since no level and no actor exist yet. Evaluating a
// line special here would act on a world that is not loaded, and an actor's variable would have no
// actor to be read from. fallback is the value of an expression that failed.
static ExpVal EvalAtOnce(FScanner &sc, FxExpression *expr, int fallback)
{
	if (expr != nullptr && !expr->isConstant())
	{
		CountedError(sc, "Constant expression expected");
		expr = nullptr;
	}
	return expr != nullptr ? expr->EvalExpression(nullptr) : ExpVal::MakeInt(fallback);
}

static const char *ScopeName(PClass *cls)
{
	return cls != nullptr ? cls->TypeName.GetChars() : "Global";
}

static void ParseConstant(FScanner &sc, PSymbolTable *symt, PClass *cls)
{
	// A numeric type of int or float only.
	if (sc.CheckToken(TK_Int) || sc.CheckToken(TK_Float))
	{
		int type = sc.TokenType;
		sc.MustGetToken(TK_Identifier);
		FName symname = sc.TokenText;
		sc.MustGetToken('=');
		// Owned here, so that a syntax error after it does not lose it.
		std::unique_ptr<FxExpression> expr(ParseExpression(sc, cls));
		sc.MustGetToken(';');

		ExpVal val = EvalAtOnce(sc, expr.get(), 0);
		PSymbolConst *sym = new PSymbolConst(symname);
		if (type == TK_Int)
		{
			sym->ValueType = VK_Int;
			sym->Value = val.GetInt();
		}
		else
		{
			sym->ValueType = VK_Float;
			sym->Float = val.GetFloat();
		}
		if (symt->AddSymbol(sym) == nullptr)
		{
			delete sym;
			FString msg;
			msg.Format("'%s' is already defined in '%s'.", symname.GetChars(), ScopeName(cls));
			CountedError(sc, msg);
		}
	}
	else
	{
		CountedError(sc, "Numeric type required for constant");
	}
}

static void ParseEnum(FScanner &sc, PSymbolTable *symt, PClass *cls)
{
	int currvalue = 0;

	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		sc.MustGetToken(TK_Identifier);
		FName symname = sc.TokenText;
		if (sc.CheckToken('='))
		{
			std::unique_ptr<FxExpression> expr(ParseExpression(sc, cls));
			currvalue = EvalAtOnce(sc, expr.get(), 0).GetInt();
		}
		PSymbolConst *sym = new PSymbolConst(symname);
		sym->ValueType = VK_Int;
		sym->Value = currvalue;
		if (symt->AddSymbol(sym) == nullptr)
		{
			delete sym;
			FString msg;
			msg.Format("'%s' is already defined in '%s'.", symname.GetChars(), ScopeName(cls));
			CountedError(sc, msg);
		}
		// The next is one more, unless it says otherwise.
		currvalue++;
		if (!sc.CheckToken(','))
		{
			sc.MustGetToken('}');
			break;
		}
	}
	sc.MustGetToken(';');
}

// The element count of an array declaration, evaluated at once.
static int ParseArraySize(FScanner &sc, PClass *cls)
{
	std::unique_ptr<FxExpression> expr(ParseExpression(sc, cls));
	int size = EvalAtOnce(sc, expr.get(), 1).GetInt();
	sc.MustGetToken(']');
	return size;
}

static void ParseNativeVariable(FScanner &sc, PSymbolTable *symt, PClass *cls)
{
	FExpressionType valuetype;

	if (!IsInternalLump(sc))
	{
		CountedError(sc, "variables can only be imported by internal class and actor definitions!");
	}

	sc.MustGetAnyToken();
	switch (sc.TokenType)
	{
	case TK_Int: valuetype = VK_Int; break;
	case TK_Float: valuetype = VK_Float; break;
	case TK_Bool: valuetype = VK_Bool; break;
	case TK_Fixed_t: valuetype = VK_Fixed; break;
	case TK_Angle_t: valuetype = VK_Angle; break;
	case TK_Identifier:
		sc.ScriptError("Object type variables not implemented yet!");
	default:
		sc.ScriptError("Invalid variable type %s", sc.TokenText);
	}

	sc.MustGetToken(TK_Identifier);
	FString spelled = sc.TokenText;
	FName symname = sc.TokenText;
	if (sc.CheckToken('['))
	{
		int size = ParseArraySize(sc, cls);
		if (size < 1 || size > MAX_USER_ARRAY)
		{
			sc.ScriptError("Array size must lie between 1 and %d", int(MAX_USER_ARRAY));
		}
		valuetype.MakeArray(unsigned(size));
	}
	sc.MustGetToken(';');

	FVariableInfo *vi = FindVariable(symname.GetChars(), cls);
	if (vi == nullptr)
	{
		sc.ScriptError("Unknown native variable '%s'", spelled.GetChars());
	}

	PSymbolVariable *sym = new PSymbolVariable(symname);
	sym->ValueType = valuetype;
	sym->offset = size_t(vi->address);
	sym->bUserVar = false;

	if (symt->AddSymbol(sym) == nullptr)
	{
		delete sym;
		FString msg;
		msg.Format("'%s' is already defined in '%s'.", symname.GetChars(), ScopeName(cls));
		CountedError(sc, msg);
	}
}

static void ParseUserVariable(FScanner &sc, PSymbolTable *symt, PClass *cls)
{
	FExpressionType valuetype;

	// Only classes made by definitions can grow.
	if (!cls->bRuntimeClass)
	{
		sc.ScriptError("Native classes may not have user variables");
	}

	sc.MustGetAnyToken();
	if (sc.TokenType != TK_Int)
	{
		CountedError(sc, "User variables must be of type int");
	}
	valuetype = VK_Int;

	sc.MustGetToken(TK_Identifier);
	if (sc.TokenLength < 6 || strncasecmp("user_", sc.TokenText, 5) != 0)
	{
		CountedError(sc, "User variable names must begin with \"user_\"");
	}
	FName symname = sc.TokenText;

	int maxelems = 1;
	if (sc.CheckToken('['))
	{
		maxelems = ParseArraySize(sc, cls);
		if (maxelems < 1)
		{
			CountedError(sc, "Array size must be positive");
			maxelems = 1;
		}
		else if (maxelems > MAX_USER_ARRAY)
		{
			FString msg;
			msg.Format("Array size must not be above %d", int(MAX_USER_ARRAY));
			CountedError(sc, msg);
			maxelems = MAX_USER_ARRAY;
		}
		valuetype.MakeArray(unsigned(maxelems));
	}
	sc.MustGetToken(';');

	if (symt->FindSymbol(symname, true) != nullptr)
	{
		FString msg;
		msg.Format("'%s' is already defined in '%s' or one of its ancestors.", symname.GetChars(), cls->TypeName.GetChars());
		CountedError(sc, msg);
		return;
	}

	// All user variables of a class, its ancestors' included, hold no more integers than one array
	// may: every actor of the class carries them, and the class's size must not wrap. They begin
	// where the nearest class of the program itself ends.
	const PClass *native = cls;
	while (native->bRuntimeClass && native->ParentClass != nullptr)
	{
		native = native->ParentClass;
	}
	unsigned held = (cls->Size - native->Size) / unsigned(sizeof(int));
	if (held + unsigned(maxelems) > unsigned(MAX_USER_ARRAY))
	{
		FString msg;
		msg.Format("User variables of '%s' hold more than %d integers together", cls->TypeName.GetChars(), int(MAX_USER_ARRAY));
		CountedError(sc, msg);
		return;
	}

	PSymbolVariable *sym = new PSymbolVariable(symname);
	sym->offset = cls->Extend(unsigned(sizeof(int) * maxelems));
	sym->ValueType = valuetype;
	sym->bUserVar = true;
	if (symt->AddSymbol(sym) == nullptr)
	{
		delete sym;
		FString msg;
		msg.Format("'%s' is already defined in '%s'.", symname.GetChars(), cls->TypeName.GetChars());
		CountedError(sc, msg);
	}
}

//==========================================================================
//
// Damage types
//
//==========================================================================

static void ParseDamageDefinition(FScanner &sc)
{
	sc.SetCMode(true);
	sc.MustGetString();
	FName damageType = sc.TokenText;

	DamageTypeDefinition dtd;
	sc.MustGetStringName("{");
	while (sc.MustGetAnyToken(), sc.TokenType != '}')
	{
		if (sc.Compare("FACTOR"))
		{
			sc.MustGetFloat();
			dtd.BaseFactor = ClampToInt(sc.FloatValue * 65536. + (sc.FloatValue < 0 ? -0.5 : 0.5));
			if (dtd.BaseFactor == 0)
			{
				// Zero means the type does no damage at all, whatever the class says.
				dtd.ReplaceFactor = true;
			}
		}
		else if (sc.Compare("REPLACEFACTOR"))
		{
			dtd.ReplaceFactor = true;
		}
		else if (sc.Compare("NOARMOR"))
		{
			dtd.NoArmor = true;
		}
		else
		{
			sc.ScriptError("Unexpected data (%s) in damagetype definition.", sc.TokenText);
		}
	}
	dtd.Apply(damageType);
	sc.SetCMode(false);
}

//==========================================================================
//
// Flags
//
//==========================================================================

void HandleActorFlag(FScanner &sc, Baggage &bag, const char *part1, const char *part2, int mod)
{
	AActor *defaults = (AActor *)bag.Info->Class->Defaults;
	FFlagDef *fd = FindFlag(bag.Info->Class, part1, part2);
	if (fd != nullptr)
	{
		if (fd->flagWord == -1)
		{
			HandleDeprecatedFlags(defaults, bag.Info, mod == '+', int(fd->flagMask));
		}
		else
		{
			ModActorFlag(defaults, fd, mod == '+');
		}
	}
	else
	{
		FString msg;
		if (part2 == nullptr)
		{
			msg.Format("\"%s\" is an unknown flag\n", part1);
		}
		else
		{
			msg.Format("\"%s.%s\" is an unknown flag\n", part1, part2);
		}
		CountedError(sc, msg);
	}
}

static void ParseActorFlag(FScanner &sc, Baggage &bag, int mod)
{
	// A flag name may be a keyword of the scanner (FLOAT): take any token's text.
	sc.MustGetAnyToken();
	FString part1 = sc.TokenText;
	if (sc.CheckString("."))
	{
		sc.MustGetString();
		FString part2 = sc.TokenText;
		HandleActorFlag(sc, bag, part1, part2, mod);
	}
	else
	{
		HandleActorFlag(sc, bag, part1, nullptr, mod);
	}
}

//==========================================================================
//
// Property values
//
//==========================================================================

static int ParseNamedFlags(FScanner &sc, const char *const *names, const int *values)
{
	if (sc.CheckNumber())
	{
		return sc.IntValue;
	}
	bool gotparen = sc.CheckString("(");
	int bits = 0;
	do
	{
		sc.MustGetString();
		int index = sc.MustMatchString(names);
		bits |= values[index];
	} while (sc.CheckString("|"));
	if (gotparen)
	{
		sc.MustGetStringName(")");
	}
	return bits;
}

int ParseMorphStyle(FScanner &sc)
{
	static const char *const names[] = {
		"MRF_ADDSTAMINA", "MRF_FULLHEALTH", "MRF_UNDOBYTOMEOFPOWER", "MRF_UNDOBYCHAOSDEVICE",
		"MRF_FAILNOTELEFRAG", "MRF_FAILNOLAUGH", "MRF_WHENINVULNERABLE", "MRF_LOSEACTUALWEAPON",
		"MRF_NEWTIDBEHAVIOUR", "MRF_UNDOBYDEATH", "MRF_UNDOBYDEATHFORCED", "MRF_UNDOBYDEATHSAVES",
		"MRF_UNDOALWAYS", nullptr
	};
	static const int values[] = {
		MORPH_ADDSTAMINA, MORPH_FULLHEALTH, MORPH_UNDOBYTOMEOFPOWER, MORPH_UNDOBYCHAOSDEVICE,
		MORPH_FAILNOTELEFRAG, MORPH_FAILNOLAUGH, MORPH_WHENINVULNERABLE, MORPH_LOSEACTUALWEAPON,
		MORPH_NEWTIDBEHAVIOUR, MORPH_UNDOBYDEATH, MORPH_UNDOBYDEATHFORCED, MORPH_UNDOBYDEATHSAVES,
		MORPH_UNDOALWAYS
	};
	return ParseNamedFlags(sc, names, values);
}

int ParseThingActivation(FScanner &sc)
{
	static const char *const names[] = {
		"THINGSPEC_Default", "THINGSPEC_ThingActs", "THINGSPEC_ThingTargets", "THINGSPEC_TriggerTargets",
		"THINGSPEC_MonsterTrigger", "THINGSPEC_MissileTrigger", "THINGSPEC_ClearSpecial",
		"THINGSPEC_NoDeathSpecial", "THINGSPEC_TriggerActs", "THINGSPEC_Activate", "THINGSPEC_Deactivate",
		"THINGSPEC_Switch", nullptr
	};
	static const int values[] = { 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024 };
	return ParseNamedFlags(sc, names, values);
}

// The property whose handler runs, for the warnings of the value conversions.
static FScanner *PropertyScanner;
static FString PropertyName;

fixed_t PropertyFixed(float value)
{
	float scaled = value * 65536.f;
	// 2^31 is the first product that does not fit; the comparisons are false for not a number.
	if (scaled < 2147483648.f && scaled >= -2147483648.f)
	{
		return fixed_t(scaled);
	}
	fixed_t result = scaled > 0 ? FIXED_MAX : scaled < 0 ? FIXED_MIN : 0;
	if (PropertyScanner != nullptr)
	{
		VOzirirPosition(*PropertyScanner).Message(MSG_WARNING, "Value %g is out of range for %s; %g is used instead",
			double(value), PropertyName.GetChars(), result / 65536.);
	}
	else
	{
		Printf(TEXTCOLOR_ORANGE "Value %g is out of range for a fixed-point number; %g is used instead\n",
			double(value), result / 65536.);
	}
	return result;
}

// Tics per second, for durations given in seconds.
enum { TICRATE = 35 };

int PropertyTics(int value)
{
	if (value >= 0)
	{
		return value;
	}
	int64_t tics = -int64_t(value) * TICRATE;
	if (tics <= INT_MAX)
	{
		return int(tics);
	}
	if (PropertyScanner != nullptr)
	{
		VOzirirPosition(*PropertyScanner).Message(MSG_WARNING, "Value %d is out of range for %s; %d is used instead",
			value, PropertyName.GetChars(), INT_MAX);
	}
	else
	{
		Printf(TEXTCOLOR_ORANGE "Value %d is out of range for a duration; %d is used instead\n", value, INT_MAX);
	}
	return INT_MAX;
}

static bool ParsePropertyParams(FScanner &sc, FPropertyInfo *prop, AActor *defaults, Baggage &bag)
{
	static TArray<FPropParam> params;
	static TArray<FString> strings;

	params.Clear();
	strings.Clear();
	params.Reserve(1);
	params[0].i = 0;
	if (prop->params[0] != '0')
	{
		const char *p = prop->params;
		bool nocomma;
		bool optcomma;
		while (*p)
		{
			FPropParam conv;
			FPropParam pref;

			nocomma = false;
			conv.s = nullptr;
			pref.s = nullptr;
			pref.i = -1;
			switch ((*p) & 223)
			{
			case 'X':	// an expression in parentheses, or a plain number
				if (sc.CheckString("("))
				{
					FxExpression *x = ParseExpression(sc, bag.Info->Class);
					conv.i = 0x40000000 | StateParams.Add(x, bag.Info->Class, false);
					sc.MustGetStringName(")");
					break;
				}
				sc.MustGetClampedNumber();
				conv.i = PlainDamage(sc.IntValue);
				break;

			// Integers past 32 bits saturate: kept to their low bits, they could pass the range
			// check of a handler as some small number the definition never wrote.
			case 'I':
				sc.MustGetClampedNumber();
				conv.i = sc.IntValue;
				break;

			case 'F':
				sc.MustGetFloat();
				conv.f = float(sc.FloatValue);
				break;

			case 'Z':	// an optional string that is never a number
				if (sc.CheckFloat())
				{
					sc.UnGet();
					conv.s = nullptr;
					nocomma = true;
					break;
				}
				// fall through
			case 'S':
				sc.MustGetString();
				conv.s = strings[strings.Reserve(1)] = sc.TokenText;
				break;

			case 'T':
				sc.MustGetString();
				conv.s = strings[strings.Reserve(1)] = strbin1(sc.TokenText);
				break;

			case 'C':
				if (sc.CheckClampedNumber())
				{
					int R = clamp(sc.IntValue, 0, 255);
					sc.CheckString(",");
					sc.MustGetClampedNumber();
					int G = clamp(sc.IntValue, 0, 255);
					sc.CheckString(",");
					sc.MustGetClampedNumber();
					int B = clamp(sc.IntValue, 0, 255);
					conv.i = (R << 16) | (G << 8) | B;
					pref.i = 0;
				}
				else
				{
					sc.MustGetString();
					conv.s = strings[strings.Reserve(1)] = sc.TokenText;
					pref.i = 1;
				}
				break;

			case 'M':
				conv.i = ParseMorphStyle(sc);
				break;

			case 'N':
				conv.i = ParseThingActivation(sc);
				break;

			case 'L':	// a number, or a list of strings
				if (sc.CheckClampedNumber())
				{
					pref.i = 0;
					conv.i = sc.IntValue;
				}
				else
				{
					pref.i = 1;
					params.Push(pref);
					params[0].i++;
					do
					{
						sc.MustGetString();
						conv.s = strings[strings.Reserve(1)] = sc.TokenText;
						params.Push(conv);
						params[0].i++;
					} while (sc.CheckString(","));
					goto endofparm;
				}
				break;

			default:
				sc.ScriptError("Internal error: bad parameter type '%c' of property %s", *p, prop->name);
			}
			if (pref.i != -1)
			{
				params.Push(pref);
				params[0].i++;
			}
			params.Push(conv);
			params[0].i++;
		endofparm:
			p++;
			// An underscore makes the comma before the next value optional.
			optcomma = *p == '_';
			if (optcomma)
			{
				p++;
			}
			if (*p == 0)
			{
				break;
			}
			if (islower((unsigned char)*p))
			{
				// An optional value: only when a comma (or, after an underscore, a number) follows.
				if (!sc.CheckString(","))
				{
					if (!nocomma && !(optcomma && sc.CheckFloat() && (sc.UnGet(), true)))
					{
						break;
					}
				}
			}
			else if (!nocomma)
			{
				if (optcomma)
				{
					sc.CheckString(",");
				}
				else
				{
					sc.MustGetStringName(",");
				}
			}
		}
	}

	PropertyScanner = &sc;
	try
	{
		prop->Handler(defaults, bag.Info, bag, &params[0]);
	}
	catch (CRecoverableError &error)
	{
		PropertyScanner = nullptr;
		sc.ScriptError("%s", error.GetMessage() != nullptr ? error.GetMessage() : "");
	}
	PropertyScanner = nullptr;
	return true;
}

//==========================================================================
//
// Old-style state properties: Spawn, See, Death... with a state value
//
//==========================================================================

static FState *CheckState(FScanner &sc, PClass *type)
{
	int v = 0;

	// A value on the next line belongs to the next item; at the end there is none. (Pushing back
	// after a failed read would give back the property's name, to be read again for ever.)
	if (!sc.GetString())
	{
		return nullptr;
	}
	if (!sc.CrossedLine)
	{
		if (sc.Compare(","))
		{
			sc.MustGetString();
			if (sc.Compare("1"))
			{
				// Old decorations wrote a trailing 1 after the state.
				return nullptr;
			}
		}
		if (sc.Compare("0"))
		{
			return nullptr;
		}
		else if (sc.Compare("PARENT"))
		{
			FState *state = nullptr;
			sc.MustGetString();

			FActorInfo *info = type->ParentClass != nullptr ? type->ParentClass->ActorInfo : nullptr;
			if (info != nullptr)
			{
				state = info->FindState(FName(sc.TokenText));
			}

			// The offset is part of the value, so it is on the same line: a "+" on the next line
			// starts a flag.
			if (sc.GetString())
			{
				if (!sc.CrossedLine && sc.Compare("+"))
				{
					sc.MustGetNumber();
					v = sc.IntValue;
				}
				else
				{
					sc.UnGet();
				}
			}

			if (state == nullptr && v == 0)
			{
				return nullptr;
			}
			if (state == nullptr || v < 0)
			{
				FString msg;
				msg.Format("Attempt to get invalid state from actor %s\n",
					type->ParentClass != nullptr ? type->ParentClass->TypeName.GetChars() : "(none)");
				CountedError(sc, msg);
				return nullptr;
			}
			// The offset stays within the parent's block that holds the state.
			const PClass *owner = FState::StaticFindStateOwner(state, info);
			if (owner == nullptr || v >= owner->ActorInfo->ClassStateCount - int(state - owner->ActorInfo->ClassStates))
			{
				FString msg;
				msg.Format("Attempt to get invalid state from actor %s\n", type->ParentClass->TypeName.GetChars());
				CountedError(sc, msg);
				return nullptr;
			}
			return state + v;
		}
		else
		{
			CountedError(sc, "Invalid state assignment");
		}
	}
	else
	{
		sc.UnGet();
	}
	return nullptr;
}

static void ParseActorProperty(FScanner &sc, Baggage &bag)
{
	static const char *statenames[] = {
		"Spawn", "See", "Melee", "Missile", "Pain", "Death", "XDeath", "Burn",
		"Ice", "Raise", "Crash", "Crush", "Wound", "Disintegrate", "Heal", nullptr
	};

	// String reads from here on: a pushed-back token would come back as the token ("-" of "-1").
	FString propname = sc.TokenText;
	if (sc.CheckString("."))
	{
		sc.MustGetString();
		propname += '.';
		propname += sc.TokenText;
	}
	propname.ToLower();

	FPropertyInfo *prop = FindProperty(propname);
	if (prop != nullptr)
	{
		if (bag.Info->Class->IsDescendantOf(prop->cls))
		{
			PropertyName = propname;
			// Properties read their values as words.
			ParsePropertyParams(sc, prop, (AActor *)bag.Info->Class->Defaults, bag);
		}
		else
		{
			FString msg;
			msg.Format("\"%s\" requires an actor of type \"%s\"\n", propname.GetChars(), prop->cls->TypeName.GetChars());
			CountedError(sc, msg);
		}
	}
	else if (!propname.CompareNoCase("States"))
	{
		if (bag.HasStates)
		{
			FString msg;
			msg.Format("'%s' contains multiple state declarations", bag.Info->Class->TypeName.GetChars());
			CountedError(sc, msg);
		}
		ParseStates(sc, bag.Info, (AActor *)bag.Info->Class->Defaults, bag);
		bag.HasStates = true;
	}
	else if (MatchString(propname, statenames) != -1)
	{
		bag.StateBuilder.SetStateLabel(propname, CheckState(sc, bag.Info->Class));
	}
	else
	{
		sc.ScriptError("\"%s\" is an unknown actor property\n", propname.GetChars());
	}
}

//==========================================================================
//
// Action-function declarations
//
//==========================================================================

static void ParseActionDef(FScanner &sc, PClass *cls)
{
	enum
	{
		OPTIONAL = 1
	};

	AFuncDesc *afd;
	FName funcname;
	FString args;
	std::vector<std::unique_ptr<FxExpression>> DefaultParams;
	bool hasdefaults = false;
	TArray<FString> errors;

	if (!IsInternalLump(sc))
	{
		errors.Push("Action functions can only be imported by internal class and actor definitions!");
	}

	sc.MustGetToken(TK_Native);
	sc.MustGetToken(TK_Identifier);
	funcname = sc.TokenText;
	afd = FindFunction(sc.TokenText);
	if (afd == nullptr)
	{
		FString msg;
		msg.Format("The function '%s' has not been exported from the executable.", sc.TokenText);
		errors.Push(msg);
	}
	sc.MustGetToken('(');
	if (!sc.CheckToken(')'))
	{
		while (sc.TokenType != ')')
		{
			int flags = 0;
			char type = '@';

			// Retained for compatibility: both mean nothing here.
			while (sc.CheckToken(TK_Coerce) || sc.CheckToken(TK_Native))
			{
			}

			sc.MustGetAnyToken();
			switch (sc.TokenType)
			{
			case TK_Bool:
			case TK_Int:
				type = 'x';
				break;

			case TK_Float:
				type = 'y';
				break;

			case TK_Sound: type = 's'; break;
			case TK_String: type = 't'; break;
			case TK_Name: type = 't'; break;
			case TK_State: type = 'l'; break;
			case TK_Color: type = 'c'; break;
			case TK_Class:
				sc.MustGetToken('<');
				sc.MustGetToken(TK_Identifier);	// any identifier is accepted
				sc.MustGetToken('>');
				type = 'm';
				break;
			case TK_Ellipsis:
				type = '+';
				sc.MustGetToken(')');
				sc.UnGet();
				break;
			default:
			{
				FString msg;
				msg.Format("Unknown variable type %s", FScanner::TokenName(sc.TokenType, sc.TokenText).GetChars());
				CountedError(sc, msg);
				type = 'x';
				break;
			}
			}
			// The parameter's name is optional.
			sc.CheckToken(TK_Identifier);
			if (sc.CheckToken('='))
			{
				hasdefaults = true;
				flags |= OPTIONAL;
				DefaultParams.emplace_back(ParseParameter(sc, cls, type, true));
			}
			else
			{
				DefaultParams.emplace_back(nullptr);
			}

			if (!(flags & OPTIONAL) && type != '+')
			{
				type -= 'a' - 'A';
			}
			args += type;
			sc.MustGetAnyToken();
			if (sc.TokenType != ',' && sc.TokenType != ')')
			{
				sc.ScriptError("Expected ',' or ')' but got %s instead",
					FScanner::TokenName(sc.TokenType, sc.TokenText).GetChars());
			}
		}
	}
	sc.MustGetToken(';');

	if (afd != nullptr)
	{
		PSymbolActionFunction *sym = new PSymbolActionFunction(funcname);
		sym->Arguments = args;
		sym->Function = afd->Function;
		if (hasdefaults)
		{
			sym->FirstDefaultSlot = StateParams.Size();
			for (auto &def : DefaultParams)
			{
				StateParams.Add(def.release(), cls, true);
			}
		}
		else
		{
			sym->FirstDefaultSlot = -1;
		}
		if (errors.Size() > 0)
		{
			for (unsigned i = 0; i < errors.Size(); ++i)
			{
				CountedError(sc, errors[i]);
			}
			delete sym;
		}
		else
		{
			PSymbolTable *symt = cls != nullptr ? &cls->Symbols : &GlobalSymbols;
			if (symt->AddSymbol(sym) == nullptr)
			{
				delete sym;
				FString msg;
				msg.Format("'%s' is already defined in class '%s'.", funcname.GetChars(), ScopeName(cls));
				CountedError(sc, msg);
			}
		}
	}
	else
	{
		for (unsigned i = 0; i < errors.Size(); ++i)
		{
			CountedError(sc, errors[i]);
		}
	}
}

//==========================================================================
//
// Actors
//
//==========================================================================

static FActorInfo *ParseActorHeader(FScanner &sc, Baggage *bag)
{
	FName typeName;
	FName parentName;
	FName replaceName;
	bool native = false;
	int EdNum = -1;

	// Get the name of this class, and its parent.
	sc.MustGetString();
	FString typestring = sc.TokenText;
	FString parentstring;
	bool hasparent = false;

	long colon = typestring.IndexOf(':');
	if (colon >= 0)
	{
		parentstring = typestring.Mid(colon + 1);
		typestring.Truncate(colon);
		hasparent = true;
	}
	else
	{
		sc.MustGetString();
		if (sc.TokenText[0] == ':')
		{
			parentstring = sc.TokenText + 1;
			hasparent = true;
		}
		else
		{
			sc.UnGet();
		}
	}
	if (hasparent && parentstring.IsEmpty())
	{
		sc.MustGetString();
		parentstring = sc.TokenText;
	}
	typeName = typestring;
	parentName = parentstring.IsNotEmpty() ? FName(parentstring) : FName(NAME_None);

	// Check for "replaces"
	if (sc.CheckString("replaces"))
	{
		sc.MustGetString();
		replaceName = sc.TokenText;
		if (replaceName == typeName)
		{
			FString msg;
			msg.Format("Cannot replace class %s with itself", typeName.GetChars());
			CountedError(sc, msg);
		}
	}

	// Now, after the actor names have been parsed, it is time to switch to C-mode
	// for the rest of the actor definition.
	sc.SetCMode(true);
	if (sc.CheckNumber())
	{
		if (sc.IntValue >= -1 && sc.IntValue <= 32767)
		{
			EdNum = sc.IntValue;
		}
		else
		{
			CountedError(sc, "TolmEdNum must be in the range [-1,32767]");
		}
	}

	if (sc.CheckString("native"))
	{
		native = true;
	}

	try
	{
		FActorInfo *info = CreateNewActor(VOzirirPosition(sc), typeName, parentName, native);
		info->TolmEdNum = SWORD(EdNum > 0 ? EdNum : -1);
		info->Class->Meta.SetMetaString(ACMETA_Lump, Wads.GetLumpFullPath(sc.LumpNumber));

		SetReplacement(sc, info, replaceName);

		ResetBaggage(bag, info->Class->ParentClass);
		bag->Info = info;
		bag->Lumpnum = sc.LumpNumber;
		bag->DefinedName = typeName.GetChars();
		return info;
	}
	catch (CRecoverableError &err)
	{
		sc.ScriptError("%s", err.GetMessage() != nullptr ? err.GetMessage() : "");
	}
}

static void ParseActor(FScanner &sc)
{
	FActorInfo *info = nullptr;
	Baggage bag;

	info = ParseActorHeader(sc, &bag);
	bag.DefPosition = VOzirirPosition(sc);
	sc.MustGetToken('{');
	while (sc.MustGetAnyToken(), sc.TokenType != '}')
	{
		switch (sc.TokenType)
		{
		case TK_Action:
			ParseActionDef(sc, info->Class);
			break;

		case TK_Const:
			ParseConstant(sc, &info->Class->Symbols, info->Class);
			break;

		case TK_Enum:
			ParseEnum(sc, &info->Class->Symbols, info->Class);
			break;

		case TK_Native:
			ParseNativeVariable(sc, &info->Class->Symbols, info->Class);
			break;

		case TK_Var:
			ParseUserVariable(sc, &info->Class->Symbols, info->Class);
			break;

		case TK_Identifier:
			bag.DefPosition = VOzirirPosition(sc);
			ParseActorProperty(sc, bag);
			break;

		case '+':
		case '-':
			bag.DefPosition = VOzirirPosition(sc);
			ParseActorFlag(sc, bag, sc.TokenType);
			break;

		default:
			sc.ScriptError("Unexpected '%s' in definition of '%s'", sc.TokenText, bag.Info->Class->TypeName.GetChars());
			break;
		}
	}
	FinishActor(VOzirirPosition(sc), info, bag);
	FreeDropItemChain(bag.DropChain);
	bag.DropChain = nullptr;
	sc.SetCMode(false);
}

//==========================================================================
//
// The top level of a lump
//
//==========================================================================

// The lumps being read, outermost first: an include of one of them would never end.
static TArray<int> IncludeStack;

static void ParseInclude(FScanner &sc)
{
	sc.MustGetString();
	FString name = sc.TokenText;

	// The engine's own definitions may only include lumps of the engine's own archive.
	if (IsInternalLump(sc) && (Args == nullptr || Args->CheckParm("-allowdecoratecrossincludes") == 0))
	{
		int includefile = Wads.GetLumpFile(Wads.CheckNumForFullName(name, true));
		if (includefile != 0 && includefile != -1)
		{
			I_FatalError("File %s is overriding core lump %s.", Wads.GetWadFullName(includefile), name.GetChars());
		}
	}

	int lump = Wads.CheckNumForFullName(name, true);
	if (lump < 0)
	{
		sc.ScriptError("Could not find script lump '%s'\n", name.GetChars());
	}
	if (IncludeStack.Size() >= MAX_INCLUDE_DEPTH)
	{
		sc.ScriptError("Includes nest more than %d deep at '%s'", int(MAX_INCLUDE_DEPTH), name.GetChars());
	}
	for (unsigned i = 0; i < IncludeStack.Size(); ++i)
	{
		if (IncludeStack[i] == lump)
		{
			sc.ScriptError("'%s' includes itself", name.GetChars());
		}
	}

	FScanner newscanner;
	newscanner.OpenLumpNum(lump);
	ParseDecorate(newscanner);
}

void ParseDecorate(FScanner &sc)
{
	// A lump read from memory (number -1) cannot be included again, so it needs no entry.
	IncludeStack.Push(sc.LumpNumber);
	try
	{
		for (;;)
		{
			FScanner::SavedPos pos = sc.SavePos();
			if (!sc.GetToken())
			{
				break;
			}
			switch (sc.TokenType)
			{
			case TK_Include:
				ParseInclude(sc);
				break;

			case TK_Const:
				ParseConstant(sc, &GlobalSymbols, nullptr);
				break;

			case TK_Enum:
				ParseEnum(sc, &GlobalSymbols, nullptr);
				break;

			case TK_Native:
				ParseNativeVariable(sc, &GlobalSymbols, nullptr);
				break;

			case ';':
				// ';' is the start of a comment in the non-cmode parser which
				// is used to parse parts of the DECORATE lump. If we don't add
				// a check here the user will only see weird non-informative
				// error messages.
				sc.ScriptError("Unexpected ';'");
				break;

			case TK_Identifier:
				if (sc.Compare("ACTOR"))
				{
					ParseActor(sc);
					break;
				}
				else if (sc.Compare("PICKUP"))
				{
					ParseOldDecoration(sc, DEF_Pickup);
					break;
				}
				else if (sc.Compare("BREAKABLE"))
				{
					ParseOldDecoration(sc, DEF_BreakableDecoration);
					break;
				}
				else if (sc.Compare("PROJECTILE"))
				{
					ParseOldDecoration(sc, DEF_Projectile);
					break;
				}
				else if (sc.Compare("DAMAGETYPE"))
				{
					ParseDamageDefinition(sc);
					break;
				}
				// fall through
			default:
				// Any other word starts an old-style decoration named by that word.
				sc.RestorePos(pos);
				ParseOldDecoration(sc, DEF_Decoration);
				break;
			}
		}
	}
	catch (...)
	{
		IncludeStack.Pop();
		throw;
	}
	IncludeStack.Pop();
}
