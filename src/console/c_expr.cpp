// Console expressions in prefix notation for the test and eval commands.
//
// Every operator comes before its two operands, and each operand is a number, a word or another
// expression, so an expression needs no brackets. Values are numbers or texts; an operator that
// has no text form turns texts into numbers, one that has both turns a number into text when the
// other operand is text.

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "c_expr.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "m_alloc.h"
#include "qstring.h"
#include "printing.h"

namespace
{

// Evaluates prefix expressions while reading them: ParseExpression takes tokens from the command
// line, calls itself for the operands and combines their values through the Producers table,
// without building a tree. Values travel as heap blocks tagged with a type, which has to be
// checked before a block is cast. Conversions swap an operand for a new block and free the old
// one; producers only read their operands and return a new block, and ParseExpression frees the
// operands afterwards. The test and eval commands own the final block, and parsept tells them
// which argument follows the expression.
enum EProductionType
{
	PROD_String,
	PROD_Double
};

// The common head of both value kinds. Blocks come from M_Malloc and no constructor runs, so the
// derived structs must hold plain data only and Type must be set by hand.
struct FProduction
{
	EProductionType Type;
};

struct FDoubleProd : public FProduction
{
	double Value;
};

struct FStringProd : public FProduction
{
	char Value[1];		// the text, allocated to its length
};

// Operators nest one argument each, so a long enough command line could nest deeper than the
// stack allows: beyond this depth the expression fails.
enum { MAX_EXPRESSION_DEPTH = 1000 };

FDoubleProd *NewDoubleProd(double val)
{
	FDoubleProd *prod = (FDoubleProd *)M_Malloc(sizeof(FDoubleProd));
	prod->Type = PROD_Double;
	prod->Value = val;
	return prod;
}

FStringProd *NewStringProd(const char *str)
{
	size_t len = strlen(str);
	// Value[1] already has room for the terminator, so adding len is enough for the len + 1 bytes
	// copied below.
	FStringProd *prod = (FStringProd *)M_Malloc(sizeof(FStringProd) + len);
	prod->Type = PROD_String;
	memcpy(prod->Value, str, len + 1);
	return prod;
}

// Each conversion frees the value it replaces.
FProduction *DoubleToString(FProduction *prod)
{
	FString text;
	// %g keeps six significant digits, so 1234567 joins a text as 1.23457e+06 and 2.50 as 2.5.
	text.Format("%g", static_cast<FDoubleProd *>(prod)->Value);
	FProduction *newprod = NewStringProd(text.GetChars());
	M_Free(prod);
	return newprod;
}

// Uses atof, which reads as far as the text looks like a number: 12abc gives 12 and abc gives 0,
// with no error reported. The pointer passed in is dead afterwards, so callers assign the result
// back over it.
FProduction *StringToDouble(FProduction *prod)
{
	FProduction *newprod = NewDoubleProd(atof(static_cast<FStringProd *>(prod)->Value));
	M_Free(prod);
	return newprod;
}

// Both operands become numbers.
void DoubleCoerce(FProduction *&prod1, FProduction *&prod2)
{
	if (prod1->Type == PROD_String)
	{
		prod1 = StringToDouble(prod1);
	}
	if (prod2->Type == PROD_String)
	{
		prod2 = StringToDouble(prod2);
	}
}

// A number operand becomes text when the other one is text.
void MaybeStringCoerce(FProduction *&prod1, FProduction *&prod2)
{
	if (prod1->Type == PROD_String)
	{
		if (prod2->Type == PROD_Double)
		{
			prod2 = DoubleToString(prod2);
		}
	}
	else if (prod2->Type == PROD_String)
	{
		// Two numbers reach neither branch and stay numbers; in every other case both operands
		// leave here as texts.
		prod1 = DoubleToString(prod1);
	}
}

// Both operands become texts.
[[maybe_unused]] void MustStringCoerce(FProduction *&prod1, FProduction *&prod2)
{
	if (prod1->Type == PROD_Double)
	{
		prod1 = DoubleToString(prod1);
	}
	if (prod2->Type == PROD_Double)
	{
		prod2 = DoubleToString(prod2);
	}
}

// Truncates toward zero, saturating at the ends of the range; NaN is 0.
int64_t ToInt64(double v)
{
	// Only NaN differs from itself. It has to be caught first, since it would fail both range
	// tests and reach the cast, which is undefined for it.
	if (v != v)
	{
		return 0;
	}
	// The bound is 2 to the 63rd, which a double holds exactly, while INT64_MAX does not fit one
	// exactly. The lower end is itself a valid int64_t, so the test below uses < and lets it
	// through to the cast.
	if (v >= 9223372036854775808.0)
	{
		return INT64_MAX;
	}
	if (v < -9223372036854775808.0)
	{
		return INT64_MIN;
	}
	return int64_t(v);
}

// Producers leave both operands allocated and return a new block, because the caller frees the
// operands whatever the operator was.
typedef FProduction *(*FDoubleProducer)(FDoubleProd *prod1, FDoubleProd *prod2);
typedef FProduction *(*FStringProducer)(FStringProd *prod1, FStringProd *prod2);

FProduction *ProdAddDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value + prod2->Value); }
FProduction *ProdSubDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value - prod2->Value); }
FProduction *ProdMulDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value * prod2->Value); }
FProduction *ProdDivDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value / prod2->Value); }
// fmod gives the result the sign of the first operand: % -7 3 is -1. A zero second operand gives
// NaN.
FProduction *ProdModDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(fmod(prod1->Value, prod2->Value)); }
// The ^ token means power, so ^ 2 10 is 1024; exclusive or is spelled xor.
FProduction *ProdPowDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(pow(prod1->Value, prod2->Value)); }
// Comparisons yield a bool that converts to 1.0 or 0.0, so their results can feed further
// arithmetic. With a NaN operand only the != form gives 1.
FProduction *ProdLTDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value < prod2->Value); }
FProduction *ProdLTEDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value <= prod2->Value); }
FProduction *ProdGTDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value > prod2->Value); }
FProduction *ProdGTEDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value >= prod2->Value); }
FProduction *ProdEqDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value == prod2->Value); }
FProduction *ProdNeqDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(prod1->Value != prod2->Value); }
// Bitwise operators work on operands cut to 64-bit integers: xor 6.9 3 becomes 6 ^ 3, which is 5.
// Results that need more than 53 significant bits are rounded on the way back to double.
FProduction *ProdXorDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(double(ToInt64(prod1->Value) ^ ToInt64(prod2->Value))); }
FProduction *ProdAndDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(double(ToInt64(prod1->Value) & ToInt64(prod2->Value))); }
FProduction *ProdOrDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(double(ToInt64(prod1->Value) | ToInt64(prod2->Value))); }
// Operands are cut to integers before the test, so 0.5 counts as 0 here. Both were already
// evaluated by the parser, so nothing is skipped by short-circuiting.
FProduction *ProdLAndDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(ToInt64(prod1->Value) && ToInt64(prod2->Value)); }
FProduction *ProdLOrDbl(FDoubleProd *prod1, FDoubleProd *prod2) { return NewDoubleProd(ToInt64(prod1->Value) || ToInt64(prod2->Value)); }

// Joins the texts in operand order: + 2 abc gives 2abc, after the number has been turned into
// text. The second copy brings the terminator along.
FProduction *ProdAddStr(FStringProd *prod1, FStringProd *prod2)
{
	size_t len1 = strlen(prod1->Value), len2 = strlen(prod2->Value);
	FStringProd *prod = (FStringProd *)M_Malloc(sizeof(FStringProd) + len1 + len2);
	prod->Type = PROD_String;
	memcpy(prod->Value, prod1->Value, len1);
	memcpy(prod->Value + len1, prod2->Value, len2 + 1);
	return prod;
}
// Text comparisons ignore case and go character by character: < 10 9 compares numbers and gives 0,
// but < 10 9a compares texts and gives 1, because '1' sorts before '9'.
FProduction *ProdLTStr(FStringProd *prod1, FStringProd *prod2) { return NewDoubleProd(strcasecmp(prod1->Value, prod2->Value) < 0); }
FProduction *ProdLTEStr(FStringProd *prod1, FStringProd *prod2) { return NewDoubleProd(strcasecmp(prod1->Value, prod2->Value) <= 0); }
FProduction *ProdGTStr(FStringProd *prod1, FStringProd *prod2) { return NewDoubleProd(strcasecmp(prod1->Value, prod2->Value) > 0); }
FProduction *ProdGTEStr(FStringProd *prod1, FStringProd *prod2) { return NewDoubleProd(strcasecmp(prod1->Value, prod2->Value) >= 0); }
FProduction *ProdEqStr(FStringProd *prod1, FStringProd *prod2) { return NewDoubleProd(strcasecmp(prod1->Value, prod2->Value) == 0); }
FProduction *ProdNeqStr(FStringProd *prod1, FStringProd *prod2) { return NewDoubleProd(strcasecmp(prod1->Value, prod2->Value) != 0); }

// One operator. Token holds three characters and the terminator, which xor fills completely. A
// null StringProducer marks an operator without a text form and makes the parser turn both
// operands into numbers; DoubleProducer must always be set.
struct FProducer
{
	char Token[4];
	FDoubleProducer DoubleProducer;
	FStringProducer StringProducer;
};

// Tokens compare with case.
const FProducer Producers[] =
{
	{ "+",		ProdAddDbl,		ProdAddStr },
	{ "-",		ProdSubDbl,		nullptr },
	{ "*",		ProdMulDbl,		nullptr },
	{ "/",		ProdDivDbl,		nullptr },
	{ "%",		ProdModDbl,		nullptr },
	{ "^",		ProdPowDbl,		nullptr },
	{ "<",		ProdLTDbl,		ProdLTStr },
	{ "<=",		ProdLTEDbl,		ProdLTEStr },
	{ ">",		ProdGTDbl,		ProdGTStr },
	{ ">=",		ProdGTEDbl,		ProdGTEStr },
	{ "=",		ProdEqDbl,		ProdEqStr },
	{ "==",		ProdEqDbl,		ProdEqStr },
	{ "!=",		ProdNeqDbl,		ProdNeqStr },
	{ "<>",		ProdNeqDbl,		ProdNeqStr },
	{ "xor",	ProdXorDbl,		nullptr },
	{ "&",		ProdAndDbl,		nullptr },
	{ "|",		ProdOrDbl,		nullptr },
	{ "&&",		ProdLAndDbl,	nullptr },
	{ "||",		ProdLOrDbl,		nullptr },
};

// Reads one complete expression starting at parsept and leaves parsept just past the tokens it
// used. The caller owns the returned block; null means that the arguments ran out, an operand
// failed or the nesting was too deep.
FProduction *ParseExpression(FCommandLine &argv, int &parsept, int depth = 0)
{
	if (parsept >= argv.argc())
	{
		return nullptr;
	}

	const char *token = argv[parsept++];

	// Numbers are tried before operators, which is no conflict: - alone has no digits and fails
	// IsFloat, while -2 passes and never reaches the table.
	if (IsFloat(token))
	{
		return NewDoubleProd(atof(token));
	}
	if (strcasecmp(token, "true") == 0)
	{
		return NewDoubleProd(1.0);
	}
	if (strcasecmp(token, "false") == 0)
	{
		return NewDoubleProd(0.0);
	}

	const FProducer *producer = nullptr;
	for (const FProducer &p : Producers)
	{
		if (strcmp(p.Token, token) == 0)
		{
			producer = &p;
			break;
		}
	}
	bool isNot = producer == nullptr && strcmp(token, "!") == 0;
	if (producer == nullptr && !isNot)
	{
		// Anything that is not a number, a truth word or an operator stands for itself as text, so
		// a misspelt operator becomes a text value instead of an error.
		return NewStringProd(token);
	}
	// Only operators recurse, so plain values are still accepted at this depth. Operators at
	// depths 0 to 999 pass, the one nested below them fails, and the null makes the enclosing
	// operators fail too.
	if (depth >= MAX_EXPRESSION_DEPTH)
	{
		Printf("Expression nested more than %d deep\n", int(MAX_EXPRESSION_DEPTH));
		return nullptr;
	}

	FProduction *prod1 = nullptr, *prod2 = nullptr, *prod3 = nullptr;
	if (producer != nullptr)
	{
		// Both operands are read even when the first is missing.
		prod1 = ParseExpression(argv, parsept, depth + 1);
		prod2 = ParseExpression(argv, parsept, depth + 1);
		if (prod1 == nullptr || prod2 == nullptr)
		{
			Printf("Missing argument to %s\n", token);
		}
		else
		{
			if (producer->StringProducer == nullptr)
			{
				DoubleCoerce(prod1, prod2);
			}
			else
			{
				MaybeStringCoerce(prod1, prod2);
			}
			// After either coercion both operands have the same type, so checking the first is
			// enough. It can be text only if the operator has a StringProducer, so a null one is
			// not called.
			if (prod1->Type == PROD_String)
			{
				prod3 = producer->StringProducer((FStringProd *)prod1, (FStringProd *)prod2);
			}
			else
			{
				prod3 = producer->DoubleProducer((FDoubleProd *)prod1, (FDoubleProd *)prod2);
			}
		}
	}
	else
	{
		prod1 = ParseExpression(argv, parsept, depth + 1);
		if (prod1 == nullptr)
		{
			Printf("Missing argument to %s\n", token);
		}
		else
		{
			if (prod1->Type == PROD_String)
			{
				prod1 = StringToDouble(prod1);
			}
			// NaN is not equal to 0, so ! gives 0 for it, in line with test, which takes NaN as
			// true.
			prod3 = NewDoubleProd(static_cast<FDoubleProd *>(prod1)->Value == 0.0 ? 1.0 : 0.0);
		}
	}
	// Shared by success and failure: an operand that was read although its partner is missing is
	// released here too, and prod3 is then still null.
	if (prod2 != nullptr)
	{
		M_Free(prod2);
	}
	if (prod1 != nullptr)
	{
		M_Free(prod1);
	}
	return prod3;
}

// A double as a float; beyond the float range the result is an infinity of the same sign.
float ToFloat(double v)
{
	// Converting a double outside the float range is undefined, so values such as 1e39 are caught
	// before the cast. NaN fails both tests and is passed on by the cast.
	if (v > FLT_MAX)
	{
		return HUGE_VALF;
	}
	if (v < -FLT_MAX)
	{
		return -HUGE_VALF;
	}
	return float(v);
}

}

bool IsFloat(const char *str)
{
	const char *pt = str;

	if (*pt == '+' || *pt == '-')
	{
		pt++;
	}
	const char *digits = pt;
	while (*pt >= '0' && *pt <= '9')
	{
		pt++;
	}
	// Digits before the point are optional only if a point follows: .5 passes, while a lone sign
	// or an empty text is turned down below.
	bool intpart = pt > digits;
	if (*pt == '.')
	{
		const char *frac = ++pt;
		while (*pt >= '0' && *pt <= '9')
		{
			pt++;
		}
		if (pt == frac)
		{
			// A point needs digits after it.
			return false;
		}
	}
	else if (!intpart)
	{
		return false;
	}
	if (*pt == 'e' || *pt == 'E')
	{
		pt++;
		if (*pt == '+' || *pt == '-')
		{
			pt++;
		}
		const char *exp = pt;
		while (*pt >= '0' && *pt <= '9')
		{
			pt++;
		}
		if (pt == exp)
		{
			return false;
		}
	}
	// The number must reach the end of the text, so 0x10 stops at the x and is no number.
	return *pt == 0;
}

// Runs one of two commands by the value of an expression.
CCMD(test)
{
	int parsept = 1;
	FProduction *prod = ParseExpression(argv, parsept);

	// After the expression parsept has to point at the true command. In test < 1 2 a b the
	// expression takes arguments 1 to 3, so a is argument 4 and b is 5.
	if (prod == nullptr || parsept >= argv.argc())
	{
		Printf("Usage: test <expr> <true cmd> [false cmd]\n");
	}
	else
	{
		if (prod->Type == PROD_String)
		{
			prod = StringToDouble(prod);
		}
		// NaN counts as true.
		if (!(static_cast<FDoubleProd *>(prod)->Value == 0.0))
		{
			// Each command is a single argument. When the value is 0 and no false command was
			// given, nothing runs.
			AddCommandString(argv[parsept]);
		}
		else if (++parsept < argv.argc())
		{
			AddCommandString(argv[parsept]);
		}
	}
	if (prod != nullptr)
	{
		M_Free(prod);
	}
}

// Prints the value of an expression or stores it in a console variable.
CCMD(eval)
{
	if (argv.argc() >= 2)
	{
		int parsept = 1;
		FProduction *prod = ParseExpression(argv, parsept);

		if (prod != nullptr)
		{
			if (parsept < argv.argc())
			{
				// The first argument after the expression names the variable: in eval + 2 3 x that
				// is argument 4. Further arguments are ignored.
				FBaseCVar *var = FindCVar(argv[parsept], nullptr);
				if (var == nullptr)
				{
					Printf("Unknown variable %s\n", argv[parsept]);
				}
				else
				{
					UCVarValue val;
					if (prod->Type == PROD_Double)
					{
						val.Float = ToFloat(static_cast<FDoubleProd *>(prod)->Value);
						var->SetGenericRep(val, CVT_Float);
					}
					else
					{
						// This pointer leads into prod's own block, so prod must not be freed
						// until SetGenericRep has returned.
						val.String = static_cast<FStringProd *>(prod)->Value;
						var->SetGenericRep(val, CVT_String);
					}
				}
			}
			else if (prod->Type == PROD_Double)
			{
				Printf("%g\n", static_cast<FDoubleProd *>(prod)->Value);
			}
			else
			{
				Printf("%s\n", static_cast<FStringProd *>(prod)->Value);
			}
			M_Free(prod);
			return;
		}
	}
	// Reached without arguments and also when the expression failed; the successful path returns
	// above.
	Printf("Usage: eval <expression> [variable]\n");
}
