// The expression evaluator: no parse tree, only a fixed search order of operators. The first row of
// the table found at bracket depth 0 splits the range, so every row is a precedence level of its
// own, looser than the rows after it.

#include <limits.h>
#include <string.h>
#include <vector>

#include "t_script.h"
#include "m_fixed.h"

// Each row pairs an operator's text with its handler and the end from which the range is searched.
// A backward search splits at the last match, which makes the operator left-associative: 10 - 4 -
// 3 becomes (10 - 4) - 3 = 3. Only "=" searches forward, so a = b = 3 splits at the first "=" and
// assigns b before a. Moving a row changes how scripts group: since "&" stands above "==", 6 & 2
// == 2 is 6 & (2 == 2) = 0.
FParser::operator_t FParser::operators[] =
{
	{ "=", &FParser::OPequals, forward },
	{ "||", &FParser::OPor, backward },
	{ "&&", &FParser::OPand, backward },
	{ "|", &FParser::OPor_bin, backward },
	{ "&", &FParser::OPand_bin, backward },
	{ "==", &FParser::OPcmp, backward },
	{ "!=", &FParser::OPnotcmp, backward },
	{ "<", &FParser::OPlessthan, backward },
	{ ">", &FParser::OPgreaterthan, backward },
	{ "<=", &FParser::OPlessthanorequal, backward },
	{ ">=", &FParser::OPgreaterthanorequal, backward },
	{ "+", &FParser::OPplus, backward },
	{ "-", &FParser::OPminus, backward },
	{ "*", &FParser::OPmultiply, backward },
	{ "/", &FParser::OPdivide, backward },
	{ "%", &FParser::OPremainder, backward },
	{ "~", &FParser::OPnot_bin, backward },
	{ "!", &FParser::OPnot, backward },
	{ "++", &FParser::OPincrement, backward },
	{ "--", &FParser::OPdecrement, backward },
	{ ".", &FParser::OPstructure, backward },
};

int FParser::num_operators = sizeof(FParser::operators) / sizeof(FParser::operators[0]);

// Returns the first match outside brackets, or -1. ReadArguments also uses it to find commas, so
// in f(a, g(b, c)) the comma inside g's brackets does not split f's arguments.
int FParser::FindOperator(int start, int stop, const char *value)
{
	int depth = 0;
	for (int i = start; i <= stop; i++)
	{
		// A string may hold the same characters as an operator, such as "+", so the token's kind
		// must be tested before its text.
		if (tokenKinds[i] != TOK_OPERATOR)
		{
			continue;
		}
		if (!strcmp(tokens[i], "("))
		{
			depth++;
		}
		else if (!strcmp(tokens[i], ")"))
		{
			depth--;
		}
		if (depth == 0 && !strcmp(tokens[i], value))
		{
			return i;
		}
	}
	return -1;
}

// The mirror image of FindOperator: walking from the right, a closing bracket is met first and so
// raises the depth.
int FParser::FindOperatorBackwards(int start, int stop, const char *value)
{
	int depth = 0;
	for (int i = stop; i >= start; i--)
	{
		if (tokenKinds[i] != TOK_OPERATOR)
		{
			continue;
		}
		if (!strcmp(tokens[i], ")"))
		{
			depth++;
		}
		else if (!strcmp(tokens[i], "("))
		{
			depth--;
		}
		if (depth == 0 && !strcmp(tokens[i], value))
		{
			return i;
		}
	}
	return -1;
}

// Strips outer pairs in place, for as long as the first and last tokens belong to each other. With
// ((a)) it loops twice and leaves a.
void FParser::PointlessBrackets(int *start, int *stop)
{
	while (*start < *stop && !strcmp(tokens[*start], "(") && !strcmp(tokens[*stop], ")") &&
		tokenKinds[*start] == TOK_OPERATOR && tokenKinds[*stop] == TOK_OPERATOR)
	{
		int depth = 0;
		for (int i = *start; i < *stop; i++)
		{
			if (tokenKinds[i] != TOK_OPERATOR)
			{
				continue;
			}
			if (!strcmp(tokens[i], "("))
			{
				depth++;
			}
			else if (!strcmp(tokens[i], ")"))
			{
				depth--;
			}
			// Depth back at 0 before the last token means that the first bracket closes early, as
			// in (a) + (b); stripping there would leave a) + (b.
			if (depth == 0)
			{
				return;
			}
		}
		(*start)++;
		(*stop)--;
	}
}

// Evaluates a single token, the end of the recursion. Operator and function tokens leave the
// result as the caller passed it.
void FParser::SimpleEvaluate(svalue_t &result, int n)
{
	switch (tokenKinds[n])
	{
	case TOK_NAME:
	{
		DQsVariable *var = script->FindVariable(tokens[n]);
		if (var == nullptr)
		{
			script_error("unknown variable '%s'\n", tokens[n]);
		}
		// script_error throws, so the variable is not null here; the other checks in this file
		// rely on that too.
		var->GetValue(result);
		break;
	}

	case TOK_NUMBER:
		// The decimal point alone decides the type: 2 is an integer, 2.0 is fixed, and the
		// operators choose their arithmetic by that.
		if (strchr(tokens[n], '.') != nullptr)
		{
			result.SetFixed(QS_TextToFixed(tokens[n]));
		}
		else
		{
			result.SetInt(QS_TextToInt(tokens[n]));
		}
		break;

	case TOK_STRING:
		result.SetString(tokens[n]);
		break;

	default:
		break;
	}
}

// Splits the range at its loosest operator and lets the handler evaluate the sides through this
// same method. For 2 + 3 * 4 the "+" row matches first, its right side 3 * 4 comes back as 12, and
// the result is 14.
void FParser::EvaluateExpression(svalue_t &result, int start, int stop)
{
	if (start < 0 || stop >= tokenCount || start > stop)
	{
		// An empty side of an operator, as in "x = ;" or "a !".
		script_error("couldnt evaluate expression: \n");
	}
	// Outer brackets must go before the search, because everything inside them is at depth 1 or
	// more and no row would match.
	if (tokenKinds[start] == TOK_OPERATOR && tokenKinds[stop] == TOK_OPERATOR)
	{
		PointlessBrackets(&start, &stop);
	}
	if (start == stop)
	{
		SimpleEvaluate(result, start);
		return;
	}
	for (int i = 0; i < num_operators; i++)
	{
		const operator_t &op = operators[i];
		int n = op.direction == forward ? FindOperator(start, stop, op.string)
			: FindOperatorBackwards(start, stop, op.string);
		if (n != -1)
		{
			(this->*op.handler)(result, start, n, stop);
			return;
		}
	}
	// Tested only after all operators, because f(x) + 1 also starts with a function token but has
	// to be split at the "+" first.
	if (tokenKinds[start] == TOK_FUNCTION)
	{
		EvaluateFunction(result, start, stop);
		return;
	}
	FString text;
	for (int i = start; i <= stop; i++)
	{
		text << tokens[i] << ' ';
	}
	script_error("couldnt evaluate expression: %s\n", text.GetChars());
}

// Evaluates the comma-separated pieces of first to stop into args from slot on; an empty piece ends
// the list. Returns the number of slots filled in all.
int FParser::ReadArguments(svalue_t *args, int first, int stop, int slot)
{
	int n = first;
	while (n <= stop)
	{
		int comma = FindOperator(n, stop, ",");
		int pieceEnd = comma == -1 ? stop : comma - 1;
		if (pieceEnd < n)
		{
			break;
		}
		// The array passed in holds MAXARGS values, so the slot is checked before it is written.
		if (slot >= MAXARGS)
		{
			script_error("too many arguments to function\n");
		}
		EvaluateExpression(args[slot++], n, pieceEnd);
		if (comma == -1)
		{
			break;
		}
		n = comma + 1;
	}
	return slot;
}

// Publishes the arguments in the parser's fields, runs the built-in or line special, then puts the
// previous call's fields back. The arguments were evaluated beforehand, so calls nested in them
// have already finished.
void FParser::CallFunction(svalue_t &result, DQsVariable *func, svalue_t *args, int argc)
{
	// A built-in may run another text, whose calls must not disturb this one's state.
	int oldCount = argumentCount;
	svalue_t *oldArgs = arguments;
	FString oldName = calledName;

	argumentCount = argc;
	arguments = args;
	// Cleared first, so a handler that sets no return value yields a default one and not the
	// result of an earlier call.
	returnValue = svalue_t();
	calledName = func->name;
	if (func->kind == VAL_FUNCTION)
	{
		(this->*func->handler)();
	}
	else
	{
		RunLineSpecial(func->special);
	}
	result = returnValue;

	argumentCount = oldCount;
	arguments = oldArgs;
	calledName = oldName;
}

// Handles name ( arguments ). The tokenizer marks a name as a function only when a "(" follows, so
// the arguments start at start + 2; for f() that lies past stop - 1 and the count is 0.
void FParser::EvaluateFunction(svalue_t &result, int start, int stop)
{
	if (tokenKinds[start] != TOK_FUNCTION || tokenKinds[stop] != TOK_OPERATOR || strcmp(tokens[stop], ")"))
	{
		script_error("misplaced closing paren\n");
	}
	DQsScript *global = global_script;
	// Functions are looked up in the global script alone; without one, the call fails like an
	// unknown name.
	DQsVariable *func = global != nullptr ? global->VariableForName(tokens[start]) : nullptr;
	if (func == nullptr)
	{
		script_error("no such function: '%s'\n", tokens[start]);
	}
	if (func->kind != VAL_FUNCTION && func->kind != VAL_LINESPEC)
	{
		script_error("'%s' not a function\n", tokens[start]);
	}
	std::vector<svalue_t> args(MAXARGS);
	int argc = ReadArguments(&args[0], start + 2, stop - 1, 0);
	CallFunction(result, func, &args[0], argc);
}

// Calls a function with the left side as its first argument: a.f(b, c) runs as f(a, b, c). The
// last dot splits, so a.f(b).g passes the result of f to g. Unlike EvaluateFunction, it refuses
// line specials.
void FParser::OPstructure(svalue_t &result, int start, int n, int stop)
{
	if (n + 1 > stop)
	{
		script_error("couldnt evaluate expression: %s\n", tokens[n]);
	}
	DQsScript *global = global_script;
	DQsVariable *func = global != nullptr ? global->VariableForName(tokens[n + 1]) : nullptr;
	if (func == nullptr)
	{
		script_error("no such function: '%s'\n", tokens[n + 1]);
	}
	if (func->kind != VAL_FUNCTION)
	{
		script_error("'%s' not a function\n", tokens[n + 1]);
	}
	std::vector<svalue_t> args(MAXARGS);
	EvaluateExpression(args[0], start, n - 1);
	int argc = 1;
	// The brackets may be left out, so a.f equals a.f(). When present they take at least the
	// tokens n + 2 and n + 3.
	if (stop > n + 1)
	{
		if (stop < n + 3 || strcmp(tokens[n + 2], "(") || strcmp(tokens[stop], ")"))
		{
			script_error("misplaced closing paren\n");
		}
		argc = ReadArguments(&args[0], n + 3, stop - 1, 1);
	}
	CallFunction(result, func, &args[0], argc);
}

// The variable is looked up before the right side runs, so an unknown name fails without any side
// effects from that side. The result keeps the assigned value for a chained assignment.
void FParser::OPequals(svalue_t &result, int start, int n, int stop)
{
	DQsVariable *var = script->FindVariable(tokens[start]);
	if (var == nullptr)
	{
		script_error("unknown variable '%s'\n", tokens[start]);
	}
	EvaluateExpression(result, n + 1, stop);
	var->SetValue(result);
}

// The right side runs only when the left is zero, so its calls and assignments may be skipped. The
// result is 0 or 1, not the operand's value.
void FParser::OPor(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	if (intvalue(left) != 0)
	{
		result.SetInt(1);
		return;
	}
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(intvalue(right) != 0);
}

// Stops at a zero left side, leaving the right side unevaluated.
void FParser::OPand(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	if (intvalue(left) == 0)
	{
		result.SetInt(0);
		return;
	}
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(intvalue(right) != 0);
}

// Unlike "||", evaluates both sides and combines their bits: 6 | 3 is 7.
void FParser::OPor_bin(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(intvalue(left) | intvalue(right));
}

void FParser::OPand_bin(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(intvalue(left) & intvalue(right));
}

// Shared by "==" and "!=" so that they stay exact opposites. Strings compare by text and objects
// by identity, but only when both sides are of that kind; a string against a number falls through
// to the numeric tests.
static bool ValuesEqual(const svalue_t &left, const svalue_t &right)
{
	if (left.kind == VAL_STRING && right.kind == VAL_STRING)
	{
		return !strcmp(left.text.GetChars(), right.text.GetChars());
	}
	if (left.kind == VAL_MOBJ && right.kind == VAL_MOBJ)
	{
		return left.object == right.object;
	}
	if (left.kind == VAL_FIXED || right.kind == VAL_FIXED)
	{
		return fixedvalue(left) == fixedvalue(right);
	}
	return intvalue(left) == intvalue(right);
}

void FParser::OPcmp(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(ValuesEqual(left, right));
}

void FParser::OPnotcmp(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(!ValuesEqual(left, right));
}

// Both sides by the fixed rule: fixed when either is fixed, else integers. Returns whether fixed.
static bool ByFixedRule(const svalue_t &left, const svalue_t &right, int32_t &l, int32_t &r)
{
	if (left.kind == VAL_FIXED || right.kind == VAL_FIXED)
	{
		l = fixedvalue(left);
		r = fixedvalue(right);
		return true;
	}
	l = intvalue(left);
	r = intvalue(right);
	return false;
}

void FParser::OPlessthan(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	int32_t l, r;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	// The returned flag is not needed: l and r are on the same scale either way, so comparing them
	// directly is valid.
	ByFixedRule(left, right, l, r);
	result.SetInt(l < r);
}

void FParser::OPgreaterthan(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	int32_t l, r;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	ByFixedRule(left, right, l, r);
	result.SetInt(l > r);
}

void FParser::OPlessthanorequal(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	int32_t l, r;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	ByFixedRule(left, right, l, r);
	result.SetInt(l <= r);
}

void FParser::OPgreaterthanorequal(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	int32_t l, r;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	ByFixedRule(left, right, l, r);
	result.SetInt(l >= r);
}

// The left side decides between joining and adding. As the last "+" splits, "x" + 1 + 2 is ("x" +
// 1) + 2 and gives "x12", while a number on the left makes the sum numeric even if a string
// follows.
void FParser::OPplus(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	if (left.kind == VAL_STRING)
	{
		FString text = left.text;
		if (right.kind == VAL_STRING)
		{
			text += right.text;
		}
		else if (right.kind == VAL_FIXED)
		{
			// Fixed values are written with four decimals, so "a" + 1.5 gives "a1.5000".
			text.AppendFormat("%4.4f", floatvalue(right));
		}
		else
		{
			text.AppendFormat("%i", intvalue(right));
		}
		if (text.Len() > MAXSTRINGLENGTH)
		{
			script_error("text longer than %d characters\n", int(MAXSTRINGLENGTH));
		}
		result.SetString(text.GetChars());
		return;
	}
	int32_t l, r;
	if (ByFixedRule(left, right, l, r))
	{
		// Signed overflow is undefined in C++, so the sum is made unsigned and wraps: 2147483647 +
		// 1 becomes -2147483648.
		result.SetFixed(int32_t(uint32_t(l) + uint32_t(r)));
	}
	else
	{
		result.SetInt(int32_t(uint32_t(l) + uint32_t(r)));
	}
}

void FParser::OPminus(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	// Nothing before the minus means negation, done as 0 minus the right side. The integer 0 does
	// not force an integer result: with a fixed right side the fixed rule still applies.
	if (n == start)
	{
		left.SetInt(0);
	}
	else
	{
		EvaluateExpression(left, start, n - 1);
	}
	EvaluateExpression(right, n + 1, stop);
	int32_t l, r;
	if (ByFixedRule(left, right, l, r))
	{
		result.SetFixed(int32_t(uint32_t(l) - uint32_t(r)));
	}
	else
	{
		result.SetInt(int32_t(uint32_t(l) - uint32_t(r)));
	}
}

void FParser::OPmultiply(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	int32_t l, r;
	if (ByFixedRule(left, right, l, r))
	{
		// Both operands carry 16 fraction bits, so the product must lose 16 again: 1.5 * 2.0 is
		// 98304 * 131072 >> 16 = 196608, which is 3.0.
		result.SetFixed(MulScale16(l, r));
	}
	else
	{
		result.SetInt(int32_t(uint32_t(l) * uint32_t(r)));
	}
}

// Two integers divide as integers and truncate toward zero, so 7 / 2 is 3; one fixed operand is
// enough to keep the fraction.
void FParser::OPdivide(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	if (left.kind == VAL_FIXED || right.kind == VAL_FIXED)
	{
		int32_t r = fixedvalue(right);
		if (r == 0)
		{
			script_error("divide by zero\n");
		}
		result.SetFixed(SafeDivScale16(fixedvalue(left), r));
	}
	else
	{
		int32_t r = intvalue(right);
		if (r == 0)
		{
			script_error("divide by zero\n");
		}
		int32_t l = intvalue(left);
		if (l == INT32_MIN && r == -1)
		{
			// The one quotient that does not fit in 32 bits; the processor traps on it.
			script_error("division overflow\n");
		}
		result.SetInt(l / r);
	}
}

// Works on integers even when a side is fixed. The sign follows the left side: -7 % 3 is -1.
void FParser::OPremainder(svalue_t &result, int start, int n, int stop)
{
	svalue_t left, right;
	EvaluateExpression(left, start, n - 1);
	EvaluateExpression(right, n + 1, stop);
	int32_t r = intvalue(right);
	if (r == 0)
	{
		script_error("divide by zero\n");
	}
	int32_t l = intvalue(left);
	// INT_MIN % -1 is 0, but the processor computes it as a division and traps.
	result.SetInt(r == -1 ? 0 : l % r);
}

// Inverts the bits of the integer value: ~5 is -6.
void FParser::OPnot_bin(svalue_t &result, int, int n, int stop)
{
	svalue_t right;
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(~intvalue(right));
}

void FParser::OPnot(svalue_t &result, int, int n, int stop)
{
	svalue_t right;
	EvaluateExpression(right, n + 1, stop);
	result.SetInt(intvalue(right) == 0);
}

// Serves both "++" and "--", before or after the variable, which is taken from the opposite end of
// the range. With i at 5, ++i yields 6 and i++ yields 5; i is 6 afterwards in both cases.
void FParser::StepOperator(svalue_t &result, int start, int n, int stop, int step, const char *name)
{
	int varToken;
	bool prefix;
	if (n == start)
	{
		varToken = stop;
		prefix = true;
	}
	else if (n == stop)
	{
		varToken = start;
		prefix = false;
	}
	else
	{
		// Throws, so varToken and prefix are set whenever the code below runs.
		script_error("incorrect arguments to %s operator\n", name);
	}
	DQsVariable *var = script->FindVariable(tokens[varToken]);
	if (var == nullptr)
	{
		script_error("unknown variable '%s'\n", tokens[varToken]);
	}
	// The old value goes into the result first; the postfix form leaves it there, the prefix form
	// overwrites it at the end.
	var->GetValue(result);
	svalue_t newval;
	if (var->kind == VAL_FIXED)
	{
		// One whole unit in fixed point is 65536, so 1.5 steps from 98304 to 163840, which is 2.5.
		newval.SetFixed(int32_t(uint32_t(fixedvalue(result)) + uint32_t(step * 65536)));
	}
	else
	{
		// A step of -1 becomes 4294967295 when unsigned, and adding that wraps around to subtract
		// 1.
		newval.SetInt(int32_t(uint32_t(intvalue(result)) + uint32_t(step)));
	}
	var->SetValue(newval);
	if (prefix)
	{
		result = newval;
	}
}

void FParser::OPincrement(svalue_t &result, int start, int n, int stop)
{
	StepOperator(result, start, n, stop, 1, "++");
}

void FParser::OPdecrement(svalue_t &result, int start, int n, int stop)
{
	StepOperator(result, start, n, stop, -1, "--");
}
