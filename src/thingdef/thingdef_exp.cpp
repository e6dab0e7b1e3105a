// The expression parser of actor definitions, and the global list of state parameters with the
// readers that action functions call while the game runs.
//
// The parser is recursive descent, one function a precedence level, building the tree unresolved
// and resolving it once from the root. Partly built trees are held by owners that free them when a
// syntax error unwinds the parse. How deep an expression may nest and how many terms it may have
// is bounded, so that neither the parse nor the recursive resolution and evaluation of the tree can
// run out of stack on a hostile definition lump.
#include <stdint.h>
#include <memory>

#include "thingdef_exp.h"
#include "s_sound.h"
#include "errorexits.h"
#include "qstring.h"

typedef std::unique_ptr<FxExpression> FxOwner;

enum
{
	MAX_EXPRESSION_DEPTH = 64,		// nested parentheses, branches, subscripts and arguments
	MAX_EXPRESSION_TERMS = 2000,	// operands and operators of one expression
};

// The bounds of the expression being parsed. Expressions are parsed on the game thread, one at a
// time; ParseExpression starts both counts afresh.
static int ParseDepth;
static int ParseTerms;

struct FNestingGuard
{
	FNestingGuard(FScanner &sc)
	{
		if (++ParseDepth > MAX_EXPRESSION_DEPTH)
		{
			sc.ScriptError("Expression nested too deeply (more than %d levels)", MAX_EXPRESSION_DEPTH);
		}
	}
	~FNestingGuard()
	{
		--ParseDepth;
	}
};

static void CountTerm(FScanner &sc)
{
	if (++ParseTerms > MAX_EXPRESSION_TERMS)
	{
		sc.ScriptError("Expression too long (more than %d terms)", MAX_EXPRESSION_TERMS);
	}
}

static FxExpression *ParseExpressionM(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionL(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionK(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionJ(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionI(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionH(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionG(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionF(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionE(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionD(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionC(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionB(FScanner &sc, PClass *cls);
static FxExpression *ParseExpressionA(FScanner &sc, PClass *cls);
static FxExpression *ParseExpression0(FScanner &sc, PClass *cls);

FxExpression *ParseExpression(FScanner &sc, PClass *cls)
{
	ParseDepth = 0;
	ParseTerms = 0;
	FxExpression *data = ParseExpressionM(sc, cls);
	FCompileContext ctx(cls, true);
	return data->Resolve(ctx);
}

// One left-associative binary level: operands from the next level joined by any of ops.
template<class Node, size_t N>
static FxExpression *ParseBinaryLevel(FScanner &sc, PClass *cls, FxExpression *(*next)(FScanner &, PClass *),
	const int (&ops)[N])
{
	FxOwner left(next(sc, cls));
	while (sc.GetToken())
	{
		int token = sc.TokenType;
		bool matched = false;
		for (int op : ops)
		{
			matched |= op == token;
		}
		if (!matched)
		{
			sc.UnGet();
			break;
		}
		CountTerm(sc);
		FxOwner right(next(sc, cls));
		left.reset(new Node(token, left.release(), right.release()));
	}
	return left.release();
}

static const int LogicalOrOps[] = { TK_OrOr };
static const int LogicalAndOps[] = { TK_AndAnd };
static const int BitOrOps[] = { '|' };
static const int BitXorOps[] = { '^' };
static const int BitAndOps[] = { '&' };
static const int EqualityOps[] = { TK_Eq, TK_Neq };
static const int RelationOps[] = { '<', '>', TK_Leq, TK_Geq };
static const int ShiftOps[] = { TK_LShift, TK_RShift, TK_URShift };
static const int AdditiveOps[] = { '+', '-' };
static const int MultiplicativeOps[] = { '*', '/', '%' };

// Every nested expression comes through here, so this is where nesting is bounded.
static FxExpression *ParseExpressionM(FScanner &sc, PClass *cls)
{
	FNestingGuard guard(sc);
	FxOwner condition(ParseExpressionL(sc, cls));

	if (sc.CheckToken('?'))
	{
		CountTerm(sc);
		FxOwner truex(ParseExpressionM(sc, cls));
		sc.MustGetToken(':');
		FxOwner falsex(ParseExpressionM(sc, cls));
		return new FxConditional(condition.release(), truex.release(), falsex.release());
	}
	return condition.release();
}

static FxExpression *ParseExpressionL(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxBinaryLogical>(sc, cls, ParseExpressionK, LogicalOrOps);
}

static FxExpression *ParseExpressionK(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxBinaryLogical>(sc, cls, ParseExpressionJ, LogicalAndOps);
}

static FxExpression *ParseExpressionJ(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxBinaryInt>(sc, cls, ParseExpressionI, BitOrOps);
}

static FxExpression *ParseExpressionI(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxBinaryInt>(sc, cls, ParseExpressionH, BitXorOps);
}

static FxExpression *ParseExpressionH(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxBinaryInt>(sc, cls, ParseExpressionG, BitAndOps);
}

static FxExpression *ParseExpressionG(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxCompareEq>(sc, cls, ParseExpressionF, EqualityOps);
}

static FxExpression *ParseExpressionF(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxCompareRel>(sc, cls, ParseExpressionE, RelationOps);
}

static FxExpression *ParseExpressionE(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxBinaryInt>(sc, cls, ParseExpressionD, ShiftOps);
}

static FxExpression *ParseExpressionD(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxAddSub>(sc, cls, ParseExpressionC, AdditiveOps);
}

static FxExpression *ParseExpressionC(FScanner &sc, PClass *cls)
{
	return ParseBinaryLevel<FxMulDiv>(sc, cls, ParseExpressionB, MultiplicativeOps);
}

// At most one prefix operator, applied to a subscript-level operand: "- -x" is a syntax error.
static FxExpression *ParseExpressionB(FScanner &sc, PClass *cls)
{
	if (sc.CheckToken('!'))
	{
		CountTerm(sc);
		return new FxUnaryNotBoolean(ParseExpressionA(sc, cls));
	}
	if (sc.CheckToken('+'))
	{
		CountTerm(sc);
		return new FxPlusSign(ParseExpressionA(sc, cls));
	}
	if (sc.CheckToken('-'))
	{
		CountTerm(sc);
		return new FxMinusSign(ParseExpressionA(sc, cls));
	}
	if (sc.CheckToken('~'))
	{
		CountTerm(sc);
		return new FxUnaryNotBitwise(ParseExpressionA(sc, cls));
	}
	return ParseExpressionA(sc, cls);
}

static FxExpression *ParseExpressionA(FScanner &sc, PClass *cls)
{
	FxOwner base(ParseExpression0(sc, cls));

	while (sc.CheckToken('['))
	{
		CountTerm(sc);
		FxOwner index(ParseExpressionM(sc, cls));
		sc.MustGetToken(']');
		base.reset(new FxArrayElement(base.release(), index.release()));
	}
	return base.release();
}

// The optional "[stream]" after a random keyword: the named stream, made on first use, or the
// default expression stream.
static FRandom *ParseRNG(FScanner &sc)
{
	if (sc.CheckToken('['))
	{
		sc.MustGetToken(TK_Identifier);
		FRandom *rng = FRandom::StaticFindRNG(sc.TokenText);
		sc.MustGetToken(']');
		return rng;
	}
	return &pr_exrandom;
}

static FxExpression *ParseExpression0(FScanner &sc, PClass *cls)
{
	CountTerm(sc);

	if (sc.CheckToken('('))
	{
		FxOwner data(ParseExpressionM(sc, cls));
		sc.MustGetToken(')');
		return data.release();
	}
	if (sc.CheckToken(TK_True))
	{
		return new FxConstant(1, VOzirirPosition(sc));
	}
	if (sc.CheckToken(TK_False))
	{
		return new FxConstant(0, VOzirirPosition(sc));
	}
	if (sc.CheckToken(TK_IntConst))
	{
		return new FxConstant(sc.IntValue, VOzirirPosition(sc));
	}
	if (sc.CheckToken(TK_FloatConst))
	{
		return new FxConstant(sc.FloatValue, VOzirirPosition(sc));
	}
	if (sc.CheckToken(TK_NameConst))
	{
		return new FxConstant(sc.NameValue, VOzirirPosition(sc));
	}
	if (sc.CheckToken(TK_StringConst))
	{
		// Strings are not values of their own: every string is a name.
		return new FxConstant(FName(sc.TokenText), VOzirirPosition(sc));
	}
	if (sc.CheckToken(TK_Random))
	{
		VOzirirPosition pos(sc);
		FRandom *rng = ParseRNG(sc);
		sc.MustGetToken('(');
		FxOwner min(ParseExpressionM(sc, cls));
		sc.MustGetToken(',');
		FxOwner max(ParseExpressionM(sc, cls));
		sc.MustGetToken(')');
		return new FxRandom(rng, min.release(), max.release(), pos);
	}
	if (sc.CheckToken(TK_RandomPick) || sc.CheckToken(TK_FRandomPick))
	{
		bool floaty = sc.TokenType == TK_FRandomPick;
		VOzirirPosition pos(sc);
		FRandom *rng = ParseRNG(sc);
		sc.MustGetToken('(');
		TDeletingArray<FxExpression *> list;
		do
		{
			list.Push(ParseExpressionM(sc, cls));
		} while (sc.CheckToken(','));
		sc.MustGetToken(')');
		return new FxRandomPick(rng, list, floaty, pos);
	}
	if (sc.CheckToken(TK_FRandom))
	{
		VOzirirPosition pos(sc);
		FRandom *rng = ParseRNG(sc);
		sc.MustGetToken('(');
		FxOwner min(ParseExpressionM(sc, cls));
		sc.MustGetToken(',');
		FxOwner max(ParseExpressionM(sc, cls));
		sc.MustGetToken(')');
		return new FxFRandom(rng, min.release(), max.release(), pos);
	}
	if (sc.CheckToken(TK_Random2))
	{
		VOzirirPosition pos(sc);
		FRandom *rng = ParseRNG(sc);
		sc.MustGetToken('(');
		FxOwner mask;
		if (!sc.CheckToken(')'))
		{
			mask.reset(ParseExpressionM(sc, cls));
			sc.MustGetToken(')');
		}
		return new FxRandom2(rng, mask.release(), pos);
	}
	if (sc.CheckToken(TK_Abs))
	{
		sc.MustGetToken('(');
		FxOwner x(ParseExpressionM(sc, cls));
		sc.MustGetToken(')');
		return new FxAbs(x.release());
	}
	if (sc.CheckToken(TK_Identifier))
	{
		FName identifier = FName(sc.TokenText);
		VOzirirPosition pos(sc);
		if (sc.CheckToken('('))
		{
			// foo() is a call without an argument list, not one with an empty list.
			std::unique_ptr<FArgumentList> args;
			if (!sc.CheckToken(')'))
			{
				args.reset(new FArgumentList);
				do
				{
					args->Push(ParseExpressionM(sc, cls));
				} while (sc.CheckToken(','));
				sc.MustGetToken(')');
			}
			return new FxFunctionCall(identifier, args.release(), pos);
		}
		return new FxIdentifier(identifier, pos);
	}

	sc.MustGetAnyToken();
	sc.ScriptError("Unexpected token %s", FScanner::TokenName(sc.TokenType, sc.TokenText).GetChars());
}

//==========================================================================
//
// The state parameter list
//
//==========================================================================

FStateExpressions StateParams;

void FStateExpressions::Clear()
{
	for (unsigned i = 0; i < expressions.Size(); i++)
	{
		if (expressions[i].expr != nullptr && !expressions[i].cloned)
		{
			delete expressions[i].expr;
		}
	}
	expressions.Clear();
}

int FStateExpressions::Add(FxExpression *x, const PClass *owner, bool constant)
{
	int idx = int(expressions.Reserve(1));
	FStateExpression &slot = expressions[idx];
	slot.expr = x;
	slot.owner = owner;
	slot.constant = constant;
	slot.cloned = false;
	return idx;
}

int FStateExpressions::Reserve(int num, const PClass *cls)
{
	int idx = int(expressions.Size());
	for (int i = 0; i < num; i++)
	{
		Add(nullptr, cls, false);
	}
	return idx;
}

void FStateExpressions::Set(int num, FxExpression *x, bool cloned)
{
	if (num < 0 || num >= int(expressions.Size()))
	{
		return;
	}
	FStateExpression &slot = expressions[num];
	if (slot.expr != nullptr && !slot.cloned)
	{
		I_FatalError("State parameter %d is set twice", num);
	}
	slot.expr = x;
	slot.cloned = cloned;
}

void FStateExpressions::Copy(int dest, int src, int count)
{
	for (int i = 0; i < count; i++)
	{
		int to = dest + i, from = src + i;
		if (to < 0 || to >= int(expressions.Size()) || from < 0 || from >= to)
		{
			continue;
		}
		// Only the index for now: the source is resolved first, and the pass shares its result.
		expressions[to].expr = reinterpret_cast<FxExpression *>(intptr_t(from));
		expressions[to].cloned = true;
	}
}

int FStateExpressions::ResolveAll()
{
	int errorcount = 0;
	FCompileContext ctx(nullptr, true);

	for (unsigned i = 0; i < expressions.Size(); i++)
	{
		FStateExpression &slot = expressions[i];
		if (slot.cloned)
		{
			// An index (always of an earlier slot) until now; that slot is resolved already.
			uintptr_t source = reinterpret_cast<uintptr_t>(slot.expr);
			if (source < i)
			{
				slot.expr = expressions[source].expr;
			}
		}
		else if (slot.expr != nullptr)
		{
			ctx.cls = slot.owner;
			ctx.isconst = slot.constant;
			slot.expr = slot.expr->Resolve(ctx);
			if (slot.expr == nullptr)
			{
				errorcount++;
			}
			else if (slot.constant && !slot.expr->isConstant())
			{
				slot.expr->ScriptPosition.Message(MSG_ERROR, "Constant expression expected");
				errorcount++;
			}
		}
	}

	for (unsigned i = 0; i < expressions.Size(); i++)
	{
		FxExpression *x = expressions[i].expr;
		if (x != nullptr && !x->isresolved)
		{
			x->ScriptPosition.Message(MSG_ERROR, "Expression at index %d not resolved\n", i);
			errorcount++;
		}
	}
	return errorcount;
}

FxExpression *FStateExpressions::Get(int num)
{
	if (num >= 0 && num < int(expressions.Size()))
	{
		return expressions[num].expr;
	}
	return nullptr;
}

//==========================================================================
//
// The readers
//
//==========================================================================

// The value of slot id for self; an int 0 of kind unknown when the slot holds nothing.
static ExpVal EvalSlot(DWORD id, AActor *self)
{
	FxExpression *x = StateParams.Get(int(id));
	if (x == nullptr)
	{
		return ExpVal::MakeIndexed(VK_Unknown, 0);
	}
	return x->EvalExpression(self);
}

int EvalExpressionI(DWORD id, AActor *self)
{
	return EvalSlot(id, self).GetInt();
}

double EvalExpressionF(DWORD id, AActor *self)
{
	return EvalSlot(id, self).GetFloat();
}

fixed_t EvalExpressionFix(DWORD id, AActor *self)
{
	ExpVal val = EvalSlot(id, self);
	switch (val.Type)
	{
	case VK_Int:
		return fixed_t(unsigned(val.Int) << 16);
	case VK_Float:
		return ExpVal::MakeFloat(val.Float * 65536.0).GetInt();
	default:
		return 0;
	}
}

FName EvalExpressionName(DWORD id, AActor *self)
{
	return EvalSlot(id, self).GetName();
}

const PClass *EvalExpressionClass(DWORD id, AActor *self)
{
	return EvalSlot(id, self).GetClass();
}

FState *EvalExpressionState(DWORD id, AActor *self)
{
	return EvalSlot(id, self).GetState();
}

FSoundID EvalExpressionSnd(DWORD id, AActor *self)
{
	return EvalSlot(id, self).GetSoundID();
}

uint32_t EvalExpressionCol(DWORD id, AActor *self)
{
	return EvalSlot(id, self).GetColor();
}
