// Tests of expression values and operator nodes, and of the nodes that refer to identifiers,
// variables and line specials: every operator folded at load time and evaluated at run time with
// int and float operands, the exact error texts, and the variables of an actor's record.

#include <gtest/gtest.h>
#include <limits.h>
#include <cmath>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "thingdef_exp.h"
#include "dobject.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "actor.h"
#include "info.h"
#include "p_lnspec.h"
#include "thingdef.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/heldobject.h"
#include "support/expression.h"

using namespace testsupport;

namespace
{

// The record the test class's variables live in; an "actor" of the test class is one of these.
struct TestRecord
{
	// The expressions never name these fields directly: TestClass registers a symbol with each
	// field's offset, and evaluation adds that offset to the record's address. A field added here
	// stays invisible to expressions until it has its own AddVar call.
	int x;
	int y;
	double fx;
	double fy;
	// No test writes this field and each record starts zeroed, so it gives a divisor or condition
	// of 0 that folding cannot see while parsing.
	int zero;
	int list[5];
	// Read as 16.16 fixed point, so 0x18000 (98304 / 65536) evaluates to 1.5.
	fixed_t fixedval;
	// The full unsigned 32-bit range covers one turn: 0x40000000 is a quarter of it and evaluates
	// to 90 degrees.
	angle_t angleval;
	// Evaluation normalises this to 0 or 1; a stored 3 reads as 1.
	BYTE boolval;
	// Has a symbol of a kind that member access refuses: naming it in an expression is a resolve
	// error, so its content is never read.
	int nameval;
};

// A class that is not registered anywhere, with variables over TestRecord and a constant.
struct TestClass
{
	PClass cls;

	TestClass()
	{
		cls.TypeName = "ExprTestClass";
		AddVar("x", VK_Int, offsetof(TestRecord, x));
		AddVar("y", VK_Int, offsetof(TestRecord, y));
		AddVar("fx", VK_Float, offsetof(TestRecord, fx));
		AddVar("fy", VK_Float, offsetof(TestRecord, fy));
		AddVar("zero", VK_Int, offsetof(TestRecord, zero));
		AddVar("fixedval", VK_Fixed, offsetof(TestRecord, fixedval));
		AddVar("angleval", VK_Angle, offsetof(TestRecord, angleval));
		AddVar("boolval", VK_Bool, offsetof(TestRecord, boolval));
		AddVar("nameval", VK_Name, offsetof(TestRecord, nameval));
		// The record field is called list, while expressions call it user_list. The returned
		// symbol is kept because AddVar can only give it the element type; it still has to be
		// turned into an array of five after it has entered the table.
		PSymbolVariable *list = AddVar("user_list", VK_Int, offsetof(TestRecord, list));
		// Not flagged as a user variable: those are checked against the record of a real object
		// (tested on loaded classes below), and TestRecord is none.
		list->ValueType.MakeArray(5);
		// ClassSymbolsComeBeforeGlobalOnes adds a global constant of the same name with the value
		// 2.5, so reading 11 proves that the class's own table was searched first.
		PSymbolConst *c = new PSymbolConst("ExprTestShared");
		c->ValueType = VK_Int;
		c->Value = 11;
		cls.Symbols.AddSymbol(c);
	}

	// The table and the caller share the same symbol object, so changes made through the returned
	// pointer are seen by later lookups.
	PSymbolVariable *AddVar(const char *name, int kind, size_t offset)
	{
		PSymbolVariable *var = new PSymbolVariable(name);
		var->ValueType = kind;
		var->offset = offset;
		cls.Symbols.AddSymbol(var);
		return var;
	}
};

// No AActor exists behind the result; the pointer only carries the base address to which symbol
// offsets are added. It may be handed to expressions that reach the record through those offsets,
// but not to code that uses real actor members or asks the object for its class.
AActor *AsActor(TestRecord &rec)
{
	return reinterpret_cast<AActor *>(&rec);
}

// The text of an error as the console shows it for the test expression.
std::string ErrorText(const char *message, int line = 1)
{
	return "Script error, \"expr\" line " + std::to_string(line) + ":\n" + message + "\n";
}

}

// Each row: an expression in the test class's scope, the kind and the value it evaluates to.
struct EvalCase { const char *text; int kind; double expected; };

// N is deduced from the array reference, so a table can grow without a separate count. The record
// must be filled before the call, as all rows are evaluated against the same state.
template<size_t N>
static void ExpectEvaluations(TestClass &tc, TestRecord &rec, const EvalCase (&cases)[N])
{
	for (const EvalCase &c : cases)
	{
		ParsedExpression p = ParseText(c.text, &tc.cls);
		// A fatal assertion leaves only this helper: the remaining rows are skipped, but the
		// calling test goes on after the call.
		ASSERT_NE(p.tree, nullptr) << c.text << p.printed;
		ExpVal v = p.tree->EvalExpression(AsActor(rec));
		EXPECT_EQ(v.Type, c.kind) << c.text;
		// One double column serves both kinds because a double holds every 32-bit int exactly.
		// Kinds that have no number, such as the VK_Unknown of an array without an index, read as
		// 0 here.
		EXPECT_EQ(v.GetFloat(), c.expected) << c.text;
	}
}

//==========================================================================
//
// Folding
//
//==========================================================================

// Each row: a constant expression and the int it folds to.
struct IntFoldCase { const char *text; int expected; };
// Division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 is -3,
// leaving -7 - (-6) = -1. Bitwise operators first truncate floats, so ~2.9 is ~2 = -3. INT_MIN is
// spelled as -2147483647 - 1 because 2147483648 does not fit an int before the minus is applied.
// For -8 >>> 28 the bits 0xFFFFFFF8 are shifted in as unsigned, leaving the top four, 15.
static const IntFoldCase intFoldCases[] = {
	{ "7 / 2", 3 }, { "-7 / 2", -3 }, { "-7 % 2", -1 }, { "7 % -2", 1 }, { "6 * 7", 42 },
	{ "2147483647 + 1", INT_MIN }, { "(-2147483647 - 1) - 1", INT_MAX }, { "65536 * 65536", 0 },
	{ "2147483647 * 2", -2 }, { "-(-2147483647 - 1)", INT_MIN },
	// The most negative int divided by -1 wraps instead of trapping.
	{ "(-2147483647 - 1) / -1", INT_MIN }, { "(-2147483647 - 1) % -1", 0 },
	// Shift counts are taken modulo 32.
	{ "1 << 33", 2 }, { "-8 >> 1", -4 }, { "-8 >>> 28", 15 }, { "1 << -1", INT_MIN }, { "1 << 31", INT_MIN },
	{ "-1 >> 40", -1 }, { "-1 >>> 31", 1 },
	{ "12 & 10", 8 }, { "12 | 10", 14 }, { "12 ^ 10", 6 }, { "~5", -6 }, { "1.5 & 3", 1 }, { "~2.9", -3 },
	{ "3 < 4", 1 }, { "4 < 3", 0 }, { "3 > 4", 0 }, { "3 <= 3", 1 }, { "3 >= 4", 0 }, { "2.5 < 3", 1 },
	{ "3 == 3", 1 }, { "3 != 3", 0 }, { "3.0 == 3", 1 }, { "0.1 != 0.1", 0 },
	{ "'Foo' == 'Foo'", 1 }, { "'Foo' == 'Bar'", 0 }, { "'Foo' != 'Bar'", 1 }, { "\"Foo\" == 'foo'", 1 },
	{ "!'Foo'", 1 }, { "!0.0", 1 }, { "!3", 0 }, { "!0", 1 }, { "+5", 5 }, { "-(-1)", 1 },
	{ "1 && 2", 1 }, { "0 && 2", 0 }, { "0 || 0", 0 }, { "0 || 3", 1 }, { "true", 1 }, { "false", 0 },
	{ "1 ? 2 : 3", 2 }, { "0 ? 2 : 3", 3 }, { "abs(-5)", 5 }, { "abs(-2147483647 - 1)", INT_MIN },
};

TEST(ExpressionFolding, IntResults)
{
	for (const IntFoldCase &c : intFoldCases)
	{
		ExpVal v = FoldText(c.text);
		// GetInt truncates floats, so the value alone would not show a wrong kind: 7 / 2 folded to
		// 3.5 would still read as 3.
		EXPECT_EQ(v.Type, VK_Int) << c.text;
		EXPECT_EQ(v.GetInt(), c.expected) << c.text;
	}
}

// Each row: a constant expression and the float it folds to.
struct FloatFoldCase { const char *text; double expected; };
// A single float operand makes the whole operation float. The float remainder also keeps the
// dividend's sign: -7.5 - (-3 * 2) = -1.5. A conditional with a constant condition folds to the
// chosen branch, here the float one.
static const FloatFoldCase floatFoldCases[] = {
	{ "7.0 / 2", 3.5 }, { "7 / 2.0", 3.5 }, { "7.5 % 2", 1.5 }, { "-7.5 % 2", -1.5 }, { "1.5 + 1", 2.5 },
	{ "1 - 1.5", -0.5 }, { "1.5 * 2", 3.0 }, { "-2.5", -2.5 }, { "+2.5", 2.5 }, { "abs(-2.5)", 2.5 },
	{ "0 ? 1 : 2.5", 2.5 }, { "1e3", 1000.0 },
};

TEST(ExpressionFolding, FloatResults)
{
	for (const FloatFoldCase &c : floatFoldCases)
	{
		ExpVal v = FoldText(c.text);
		// GetFloat converts ints too, so only the kind separates 3.0 from an int 3 in a row such
		// as 1.5 * 2.
		EXPECT_EQ(v.Type, VK_Float) << c.text;
		EXPECT_DOUBLE_EQ(v.GetFloat(), c.expected) << c.text;
	}
}

// Each row: an expression that may not resolve and the exact error reported for it.
struct ErrorCase { const char *text; const char *message; };
// Negative zero compares equal to 0 and is refused as a divisor as well. The last row nests a
// failing operand in a valid addition: the inner error must make the outer node fail without a
// message of its own.
static const ErrorCase errorCases[] = {
	{ "1 / 0", "Division by 0" }, { "1 % 0", "Division by 0" }, { "1.0 / 0", "Division by 0" },
	{ "1 / 0.0", "Division by 0" }, { "1 / -0.0", "Division by 0" }, { "2.5 % 0", "Division by 0" },
	{ "'abc' & 1", "Integer type expected" }, { "~'abc'", "Integer type expected" },
	{ "'Foo' == 1", "Numeric type expected" }, { "'Foo' < 'Bar'", "Numeric type expected" },
	{ "+'Foo'", "Numeric type expected" }, { "-'Foo'", "Numeric type expected" },
	{ "'Foo' + 1", "Numeric type expected" }, { "'Foo' * 2", "Numeric type expected" },
	{ "abs('a')", "Numeric type expected" }, { "random('a', 2)", "Numeric type expected" },
	{ "randompick(1, 'a')", "Numeric type expected" }, { "random2('a')", "Numeric type expected" },
	{ "1 + 'a' * 2", "Numeric type expected" },
};

TEST(ExpressionFolding, ErrorsAreReportedAndCounted)
{
	for (const ErrorCase &c : errorCases)
	{
		ParsedExpression p = ParseText(c.text);
		EXPECT_EQ(p.tree, nullptr) << c.text;
		// Exactly one error is expected, so an operator that reports again after its operand has
		// failed shows up as a count of 2.
		EXPECT_EQ(p.errors, 1) << c.text;
		EXPECT_EQ(p.printed, ErrorText(c.message)) << c.text;
	}
}

TEST(ExpressionFolding, ErrorsNameTheLineOfTheOperand)
{
	ParsedExpression p = ParseText("\n\n1\n/ 0");
	EXPECT_EQ(p.printed, ErrorText("Division by 0", 3));
}

TEST(ExpressionFolding, LogicalOperatorsFoldToAnOperand)
{
	TestClass tc;
	TestRecord rec = {};
	rec.x = 5;

	// 0 && x never keeps x; 1 && x is x itself, with x's own value.
	ParsedExpression p = ParseText("0 && x", &tc.cls);
	ASSERT_NE(p.tree, nullptr);
	EXPECT_TRUE(p.tree->isConstant());
	// Evaluating without an actor is a check in itself: reading x would throw, so a plain 0 shows
	// that x is gone from the tree.
	EXPECT_EQ(p.tree->EvalExpression(nullptr).GetInt(), 0);

	// With x = 5 and y = 0, a constant that does not decide the result leaves the other operand in
	// place, so 1 && x gives 5 and not 1. When neither side is constant the operator stays and
	// yields a truth value, so x || y gives 1. A deciding constant wins on either side.
	struct { const char *text; int expected; } cases[] = {
		{ "1 && x", 5 }, { "x && 1", 5 }, { "0 || x", 5 }, { "x || 0", 5 }, { "x && y", 0 }, { "x || y", 1 },
		{ "1 || x", 1 }, { "x && 0", 0 },
	};
	for (auto &c : cases)
	{
		p = ParseText(c.text, &tc.cls);
		ASSERT_NE(p.tree, nullptr) << c.text;
		EXPECT_EQ(p.tree->EvalExpression(AsActor(rec)).GetInt(), c.expected) << c.text;
	}
}

TEST(ExpressionFolding, ConditionalKeepsTheValueOfItsBranch)
{
	TestClass tc;
	TestRecord rec = {};
	rec.x = 1;

	ParsedExpression p = ParseText("x ? 1 : 2.5", &tc.cls);
	ASSERT_NE(p.tree, nullptr);
	// The node's type is settled while resolving, before the branch is known, and one float branch
	// makes it float. The value that comes back keeps the kind of the branch taken, so code using
	// the result must look at the value's own kind as well.
	EXPECT_EQ(p.tree->ValueType.Type, VK_Float);
	ExpVal v = p.tree->EvalExpression(AsActor(rec));
	EXPECT_EQ(v.Type, VK_Int);
	EXPECT_EQ(v.Int, 1);

	// The division goes by the node's float type, not by the int value of the branch: 1 / 2 must
	// give 0.5, where an int division would give 0.
	p = ParseText("(x ? 1 : 2.5) / 2", &tc.cls);
	ASSERT_NE(p.tree, nullptr);
	EXPECT_DOUBLE_EQ(p.tree->EvalExpression(AsActor(rec)).GetFloat(), 0.5);
	// The same tree now takes the other branch, 2.5 / 2 = 1.25, so the condition is read anew at
	// each evaluation.
	rec.x = 0;
	EXPECT_DOUBLE_EQ(p.tree->EvalExpression(AsActor(rec)).GetFloat(), 1.25);
}

//==========================================================================
//
// Run time
//
//==========================================================================

// The text of a constant operand.
static std::string IntText(int v)
{
	// Parentheses keep a negative operand's sign bound to its own number whatever operator stands
	// next to it. INT_MIN needs the subtraction, since its digits without the sign are too large
	// for an int.
	return v == INT_MIN ? "(-2147483647 - 1)" : "(" + std::to_string(v) + ")";
}

static std::string FloatText(double v)
{
	char text[64];
	// Seventeen significant digits are enough for any double to survive the trip through text
	// unchanged, which the exact comparison with the run-time value relies on.
	snprintf(text, sizeof(text), "%.17g", v);
	std::string s = text;
	// %g drops a zero fraction, so 0.0 prints as 0 and 1e10 as 10000000000. Without the added .0
	// these would be parsed as int operands, and the folded expression would no longer match the
	// float one.
	if (s.find_first_of(".e") == std::string::npos) s += ".0";
	return "(" + s + ")";
}

// Every binary operator evaluated at run time on variables gives what folding the same operands
// gives, for int and for float operands.
TEST(ExpressionEvaluation, RunTimeMatchesFolding)
{
	static const char *const ops[] = {
		"+", "-", "*", "/", "%", "<<", ">>", ">>>", "&", "|", "^", "<", ">", "<=", ">=", "==", "!=", "&&", "||",
	};
	// The values are picked for their edges: 33 is a shift count above 31, INT_MAX and INT_MIN
	// overflow in sums and products, and INT_MIN with -1 is the quotient that does not fit an int.
	static const int ints[] = { 0, 1, -1, 7, -7, 33, INT_MAX, INT_MIN };
	// 1e10 lies outside the int range, so shifts and bitwise operators must convert it the same
	// way in both paths.
	static const double floats[] = { 0.0, 2.5, -7.25, 1e10 };
	TestClass tc;

	for (const char *op : ops)
	{
		bool isDivision = strcmp(op, "/") == 0 || strcmp(op, "%") == 0;
		// Each tree is built once per operator and evaluated for all operand pairs, so a node that
		// kept a value from an earlier evaluation would fail on a later pair.
		ParsedExpression intRun = ParseText(std::string("x ") + op + " y", &tc.cls);
		ParsedExpression floatRun = ParseText(std::string("fx ") + op + " fy", &tc.cls);
		ASSERT_NE(intRun.tree, nullptr) << op;
		ASSERT_NE(floatRun.tree, nullptr) << op;
		// A tree that had become constant would not test run-time evaluation at all.
		EXPECT_FALSE(intRun.tree->isConstant()) << op;

		for (int a : ints)
		{
			for (int b : ints)
			{
				// A zero divisor has no value to compare: folding reports an error and evaluation
				// throws. Both are tested separately.
				if (isDivision && b == 0) continue;
				TestRecord rec = {};
				rec.x = a;
				rec.y = b;
				std::string constant = IntText(a) + " " + op + " " + IntText(b);
				ExpVal folded = FoldText(constant);
				ExpVal run = intRun.tree->EvalExpression(AsActor(rec));
				EXPECT_EQ(run.Type, VK_Int) << constant;
				EXPECT_EQ(run.GetInt(), folded.GetInt()) << constant;
			}
		}
		for (double a : floats)
		{
			for (double b : floats)
			{
				if (isDivision && b == 0.0) continue;
				TestRecord rec = {};
				rec.fx = a;
				rec.fy = b;
				std::string constant = FloatText(a) + " " + op + " " + FloatText(b);
				ExpVal folded = FoldText(constant);
				ExpVal run = floatRun.tree->EvalExpression(AsActor(rec));
				// The kind is taken from the folded value because it depends on the operator:
				// float operands give a float for + but an int for < or &.
				EXPECT_EQ(run.Type, folded.Type) << constant;
				EXPECT_EQ(run.GetFloat(), folded.GetFloat()) << constant;
			}
		}
	}
}

TEST(ExpressionEvaluation, UnaryOperatorsAtRunTime)
{
	TestClass tc;
	TestRecord rec = {};
	rec.x = INT_MIN;
	rec.fx = -2.5;

	// INT_MIN has no positive counterpart in an int, so both -x and abs(x) wrap back to it. ~fx
	// truncates -2.5 to -2 first, and ~(-2) is 1.
	const EvalCase cases[] = {
		{ "-x", VK_Int, double(INT_MIN) }, { "~x", VK_Int, double(INT_MAX) }, { "!x", VK_Int, 0 },
		{ "-fx", VK_Float, 2.5 }, { "!fx", VK_Int, 0 }, { "~fx", VK_Int, 1 }, { "abs(fx)", VK_Float, 2.5 },
		{ "abs(x)", VK_Int, double(INT_MIN) }, { "!zero", VK_Int, 1 }, { "+fx", VK_Float, -2.5 },
	};
	ExpectEvaluations(tc, rec, cases);
}

// A divisor that is 0 only while the game runs stops the game, whichever its sign; a NaN divisor
// is no error.
TEST(ExpressionEvaluation, DivisionByZeroAtRunTimeStopsTheGame)
{
	TestClass tc;
	TestRecord rec = {};
	rec.x = 9;
	rec.fx = 9.0;

	// The rows with fy carry the sign of the zero; the others take their divisor from the field
	// zero and ignore the second column. In 1 / zero only the divisor is a variable, which is
	// enough to put the check off until evaluation.
	struct { const char *text; double fy; } stops[] = {
		{ "x / zero", 0.0 }, { "x % zero", 0.0 }, { "1 / zero", 0.0 }, { "fx / zero", 0.0 },
		{ "fx % zero", 0.0 }, { "fx / fy", 0.0 }, { "fx % fy", -0.0 }, { "x / fy", -0.0 },
	};
	for (auto &c : stops)
	{
		rec.fy = c.fy;
		ParsedExpression p = ParseText(c.text, &tc.cls);
		// Parsing must succeed, otherwise the error would have come from load time and not from
		// evaluation.
		ASSERT_NE(p.tree, nullptr) << c.text;
		try
		{
			p.tree->EvalExpression(AsActor(rec));
			// This failure is not fatal, so the remaining rows still run after one that wrongly
			// returns a value.
			ADD_FAILURE() << c.text << " did not stop";
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(err.GetMessage(), "Division by 0") << c.text;
		}
	}

	// NaN compares unequal to 0, so the divisor check lets it through and the arithmetic yields
	// NaN.
	rec.fy = NAN;
	for (const char *text : { "fx / fy", "fx % fy" })
	{
		ParsedExpression p = ParseText(text, &tc.cls);
		ASSERT_NE(p.tree, nullptr) << text;
		// NaN is not equal even to itself, so an equality check could not be used here.
		EXPECT_TRUE(std::isnan(p.tree->EvalExpression(AsActor(rec)).GetFloat())) << text;
	}
}

TEST(ExpressionEvaluation, LogicalOperatorsSkipTheirRightOperand)
{
	TestClass tc;
	TestRecord rec = {};

	// Evaluating the right operand would stop the game with an out-of-bounds index.
	ParsedExpression p = ParseText("zero && user_list[9]", &tc.cls);
	// The index 9 is past the five elements, yet the text still resolves: bounds are checked when
	// the element is read, not when it is parsed.
	ASSERT_NE(p.tree, nullptr);
	EXPECT_EQ(p.tree->EvalExpression(AsActor(rec)).GetInt(), 0);
	p = ParseText("!zero || user_list[9]", &tc.cls);
	ASSERT_NE(p.tree, nullptr);
	EXPECT_EQ(p.tree->EvalExpression(AsActor(rec)).GetInt(), 1);
	// The conditional evaluates only the branch it takes, so the bad index in the other branch
	// does no harm.
	p = ParseText("zero ? user_list[9] : 4", &tc.cls);
	ASSERT_NE(p.tree, nullptr);
	EXPECT_EQ(p.tree->EvalExpression(AsActor(rec)).GetInt(), 4);
}

TEST(ExpressionValues, AccessorsGiveNeutralValuesForOtherKinds)
{
	ExpVal i = ExpVal::MakeInt(-3);
	ExpVal f = ExpVal::MakeFloat(-3.75);
	ExpVal nan = ExpVal::MakeFloat(NAN);
	ExpVal big = ExpVal::MakeFloat(1e20);
	// The index is wrapped together with its kind, so only the accessor for that kind gives it
	// back; the numeric accessors below see 0.
	ExpVal n = ExpVal::MakeIndexed(VK_Name, FName("Spawn").GetIndex());
	ExpVal snd = ExpVal::MakeIndexed(VK_Sound, 4);
	ExpVal col = ExpVal::MakeIndexed(VK_Color, 0xff8000);

	EXPECT_EQ(i.GetInt(), -3);
	EXPECT_EQ(f.GetInt(), -3);
	EXPECT_EQ(i.GetFloat(), -3.0);
	// Truth means "not equal to 0", which holds for NaN.
	EXPECT_TRUE(nan.GetBool());
	// Converting an out-of-range or NaN double to int is undefined in C++, so GetInt has to give a
	// settled value for both, INT_MIN.
	EXPECT_EQ(big.GetInt(), INT_MIN);
	EXPECT_EQ(nan.GetInt(), INT_MIN);
	EXPECT_FALSE(ExpVal::MakeFloat(0.0).GetBool());
	EXPECT_EQ(n.GetInt(), 0);
	EXPECT_EQ(n.GetFloat(), 0.0);
	EXPECT_FALSE(n.GetBool());
	EXPECT_EQ(n.GetName(), FName("Spawn"));
	EXPECT_EQ(i.GetName(), FName(NAME_None));
	// Unlike a name, a sound has a truth value: index 4 counts as true.
	EXPECT_TRUE(snd.GetBool());
	EXPECT_EQ(snd.GetSoundIndex(), 4);
	EXPECT_EQ(i.GetSoundIndex(), 0);
	EXPECT_EQ(col.GetColor(), 0xff8000u);
	EXPECT_EQ(i.GetColor(), 0u);
	// Asking an int for a class, state or pointer gives null; its bits must not be passed off as
	// an address.
	EXPECT_EQ(i.GetClass(), nullptr);
	EXPECT_EQ(i.GetState(), nullptr);
	EXPECT_EQ(i.GetPointer<int>(), nullptr);
}

//==========================================================================
//
// References
//
//==========================================================================

TEST(ExpressionReferences, VariablesOfEveryStorageKind)
{
	TestClass tc;
	TestRecord rec = {};
	// Chosen so that x + 13 is 1, which makes user_list[x + 13] read the second element, 10.
	rec.x = -12;
	rec.fx = 0.25;
	rec.fixedval = 0x18000;
	rec.angleval = 0x40000000;
	rec.boolval = 3;
	for (int i = 0; i < 5; i++) rec.list[i] = 10 * i;

	// A float index is truncated, so 1.7 picks element 1. The array without an index resolves, but
	// has no value: its kind is VK_Unknown and it reads as 0.
	const EvalCase cases[] = {
		{ "x", VK_Int, -12 }, { "fx", VK_Float, 0.25 }, { "fixedval", VK_Float, 1.5 }, { "angleval", VK_Float, 90 },
		{ "boolval", VK_Int, 1 }, { "user_list[4]", VK_Int, 40 }, { "user_list[1.7]", VK_Int, 10 },
		{ "user_list[x + 13]", VK_Int, 10 }, { "user_list", VK_Unknown, 0 }, { "ExprTestShared", VK_Int, 11 },
	};
	ExpectEvaluations(tc, rec, cases);

	// Three quarters of a turn sets the top bit. Reading the angle as signed would give -90 in
	// place of 270.
	rec.angleval = 0xC0000000;
	ParsedExpression p = ParseText("angleval", &tc.cls);
	EXPECT_EQ(p.tree->EvalExpression(AsActor(rec)).GetFloat(), 270.0);
}

TEST(ExpressionReferences, ArrayIndexOutsideTheArrayStopsTheGame)
{
	TestClass tc;
	TestRecord rec = {};
	rec.x = -1;

	// The three indexes are the first one past the end, a negative one known only at run time, and
	// the largest int, whose byte offset would overflow if it were computed in int before the
	// bounds check.
	for (const char *text : { "user_list[5]", "user_list[x]", "user_list[2147483647]" })
	{
		ParsedExpression p = ParseText(text, &tc.cls);
		ASSERT_NE(p.tree, nullptr) << text;
		try
		{
			p.tree->EvalExpression(AsActor(rec));
			ADD_FAILURE() << text << " did not stop";
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(err.GetMessage(), "Array index out of bounds") << text;
		}
	}
}

TEST(ExpressionReferences, MemberVariableWithoutAnObjectStopsTheGame)
{
	TestClass tc;
	ParsedExpression p = ParseText("x + 1", &tc.cls);
	ASSERT_NE(p.tree, nullptr);
	// A null actor must end in the game's own recoverable error and not in a read at a small
	// address, which would crash the process.
	try
	{
		p.tree->EvalExpression(nullptr);
		ADD_FAILURE() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Accessing member variable without valid object");
	}
}

// Each row: an expression in the test class's scope that may not resolve, and its error.
static const ErrorCase referenceErrorCases[] = {
	{ "x[1]", "'[]' can only be used with arrays." },
	{ "user_list[1][2]", "'[]' can only be used with arrays." },
	{ "user_list['a']", "Array index must be integer" },
	{ "nameval", "Invalid type for member variable nameval" },
	{ "nosuchfunction(1)", "Call to unknown function 'nosuchfunction'" },
	{ "nosuchfunction()", "Call to unknown function 'nosuchfunction'" },
	{ "Door_Open(1)", "Not enough parameters for 'Door_Open' (expected 2, got 1)" },
	{ "Door_Open(1, 2, 3, 4)", "too many parameters for 'Door_Open' (expected 3, got 4)" },
	{ "CallACS(5)", "Name expected for parameter 0" },
	{ "ACS_NamedExecuteWithResult()", "Not enough parameters for 'ACS_NamedExecuteWithResult' (expected 1, got 0)" },
	{ "Door_Open(1, 'a')", "Integer expected for parameter 1" },
};

TEST(ExpressionReferences, ErrorsAreReportedAndCounted)
{
	TestClass tc;
	// Door_Open takes two or three arguments here: one too few names the minimum in the message,
	// one too many the maximum. Parameter numbers in the messages count from 0, so the second
	// argument is parameter 1.
	for (const ErrorCase &c : referenceErrorCases)
	{
		ParsedExpression p = ParseText(c.text, &tc.cls);
		EXPECT_EQ(p.tree, nullptr) << c.text;
		EXPECT_EQ(p.errors, 1) << c.text;
		EXPECT_EQ(p.printed, ErrorText(c.message)) << c.text;
	}
}

TEST(ExpressionReferences, UnknownIdentifierIsCountedAndReadsAsZero)
{
	ParsedExpression p = ParseText("nosuchname + 2");
	ASSERT_NE(p.tree, nullptr);
	// Unlike the other reference errors, this one leaves a usable tree: the name is replaced by 0
	// and 0 + 2 gives 2. A caller that must refuse such text has to look at the error count, not
	// only at the tree.
	EXPECT_EQ(p.errors, 1);
	EXPECT_EQ(p.printed, ErrorText("Unknown identifier 'nosuchname'"));
	EXPECT_EQ(p.tree->EvalExpression(nullptr).GetInt(), 2);
}

TEST(ExpressionReferences, LineSpecialNamesAreTheirNumbers)
{
	int number = P_FindLineSpecial("Door_Open");
	// A result of 0 means that the name was not found; without this stop the checks below would
	// compare against a meaningless number.
	ASSERT_NE(number, 0);
	EXPECT_EQ(FoldText("Door_Open").GetInt(), number);
	// The lookup ignores case, and the number takes part in arithmetic like any int constant.
	EXPECT_EQ(FoldText("door_open + 1").GetInt(), number + 1);
}

// The arguments a special received, for the special of the test.
static int lastSpecialArgs[6];
// Only compared as an address and never dereferenced, since the test passes a TestRecord as the
// actor.
static AActor *lastActivator;
// The signature has to match lnSpecFunc, because the function is put into the table of specials.
// The return value 77 shows that the call's result is passed through unchanged and not reduced to
// 0 or 1.
static int RecordSpecial(line_t *, AActor *activator, bool, int a1, int a2, int a3, int a4, int a5)
{
	lastActivator = activator;
	// The slots carry the same numbers as the parameters, so slot 0 is never written.
	lastSpecialArgs[1] = a1;
	lastSpecialArgs[2] = a2;
	lastSpecialArgs[3] = a3;
	lastSpecialArgs[4] = a4;
	lastSpecialArgs[5] = a5;
	return 77;
}

TEST(ExpressionReferences, CallsRunTheSpecialForTheActor)
{
	TestClass tc;
	TestRecord rec = {};
	rec.x = 16;
	int doorOpen = P_FindLineSpecial("Door_Open");
	// The table is global to the whole test program, so both entries are saved and put back at the
	// end. Entry 84 is the one that a call to CallACS runs.
	lnSpecFunc savedDoor = LineSpecials[doorOpen], savedAcs = LineSpecials[84];
	LineSpecials[doorOpen] = RecordSpecial;
	LineSpecials[84] = RecordSpecial;

	ParsedExpression p = ParseText("Door_Open(1, x, 2.9)", &tc.cls);
	ASSERT_NE(p.tree, nullptr) << p.printed;
	// A call has an effect, so it must stay in the tree and run at each evaluation.
	EXPECT_FALSE(p.tree->isConstant());
	EXPECT_EQ(p.tree->EvalExpression(AsActor(rec)).GetInt(), 77);
	EXPECT_EQ(lastActivator, AsActor(rec));
	EXPECT_EQ(lastSpecialArgs[1], 1);
	EXPECT_EQ(lastSpecialArgs[2], 16);
	// Float arguments are truncated to int on the way in, 2.9 to 2.
	EXPECT_EQ(lastSpecialArgs[3], 2);
	// Arguments that the text leaves out reach the special as 0.
	EXPECT_EQ(lastSpecialArgs[4], 0);

	// A script called by name passes its name as the negated name index.
	p = ParseText("CallACS(\"DoorScript\", 1)", &tc.cls);
	ASSERT_NE(p.tree, nullptr) << p.printed;
	EXPECT_EQ(p.tree->EvalExpression(AsActor(rec)).GetInt(), 77);
	EXPECT_EQ(lastSpecialArgs[1], -FName("DoorScript").GetIndex());
	EXPECT_EQ(lastSpecialArgs[2], 1);

	LineSpecials[doorOpen] = savedDoor;
	LineSpecials[84] = savedAcs;
	// A number with no special behind it runs nothing and returns 0.
	EXPECT_EQ(P_ExecuteSpecial(300, nullptr, nullptr, false, 0, 0, 0, 0, 0), 0);
}

TEST(ExpressionReferences, ClassSymbolsComeBeforeGlobalOnes)
{
	TestClass tc;
	PSymbolConst *shared = new PSymbolConst("ExprTestShared");
	shared->ValueType = VK_Float;
	shared->Float = 2.5;
	ASSERT_NE(GlobalSymbols.AddSymbol(shared), nullptr);
	// Static storage keeps the variable at a fixed address, which the symbol below stores.
	static int globalInt = 31;
	PSymbolVariable *gvar = new PSymbolVariable("ExprTestGlobalVar");
	gvar->ValueType = VK_Int;
	// A global variable belongs to no object, so its offset holds the full address. This is why
	// the expression can be evaluated below with a null actor.
	gvar->offset = reinterpret_cast<size_t>(&globalInt);
	ASSERT_NE(GlobalSymbols.AddSymbol(gvar), nullptr);

	EXPECT_EQ(FoldText("ExprTestShared", &tc.cls).GetInt(), 11);
	EXPECT_DOUBLE_EQ(FoldText("ExprTestShared").GetFloat(), 2.5);
	ParsedExpression p = ParseText("ExprTestGlobalVar * 2");
	ASSERT_NE(p.tree, nullptr);
	EXPECT_EQ(p.tree->EvalExpression(nullptr).GetInt(), 62);
	// The tree holds the variable's address and not its value, so the change is seen without
	// parsing again: 4 * 2 = 8.
	globalInt = 4;
	EXPECT_EQ(p.tree->EvalExpression(nullptr).GetInt(), 8);

	// The global table outlives the test. Left in place, ExprTestShared would still resolve in
	// later tests that have no class scope.
	GlobalSymbols.ReleaseSymbols();
}

TEST(ExpressionReferences, SelfNeedsAClass)
{
	FCompileContext ctx(nullptr, true);
	VOzirirPosition pos("expr", 1);
	std::string printed;
	FxExpression *x = new FxSelf(pos);
	int before = VOzirirPosition::ErrorCounter;
	// Resolve may hand back another node or null, so its result has to overwrite the pointer; the
	// old one must not be used afterwards.
	printed = CaptureConsole([&] { x = x->Resolve(ctx); });
	EXPECT_EQ(x, nullptr);
	// The counter is shared by all tests and never reset here, so only the difference counts.
	EXPECT_EQ(VOzirirPosition::ErrorCounter, before + 1);
	EXPECT_EQ(printed, ErrorText("self used outside of a member function"));
}

// A class parameter as the parameter parser builds it: a name constant cast to a class.
static FxExpression *ResolveClassCast(const PClass *base, const char *name, bool lax, std::string &printed)
{
	FxExpression *x = new FxClassTypeCast(base, new FxConstant(FName(name), VOzirirPosition("expr", 1)));
	FCompileContext ctx(nullptr, lax);
	// The lambda captures by reference, so the resolved node lands in x and the console text in
	// printed. The caller owns the returned node, which is null after an error.
	printed = CaptureConsole([&] { x = x->Resolve(ctx); });
	return x;
}

TEST(ExpressionReferences, ClassNamesBecomeClassConstants)
{
	// Looking up classes by name depends on this registration, so it has to come before the first
	// cast is resolved.
	PClass::StaticInit();
	std::string printed;
	int before = VOzirirPosition::ErrorCounter;

	// The lookup ignores case and uses the registered name, which lacks the D of the C++ type:
	// "thinker" finds DThinker.
	std::unique_ptr<FxExpression> x(ResolveClassCast(RUNTIME_CLASS(DObject), "thinker", true, printed));
	ASSERT_NE(x, nullptr);
	EXPECT_TRUE(x->isConstant());
	EXPECT_EQ(x->EvalExpression(nullptr).GetClass(), RUNTIME_CLASS(DThinker));
	EXPECT_EQ(x->ValueType.Type, VK_Class);

	// "None" is accepted even in the strict context and means no class, without any message.
	x.reset(ResolveClassCast(RUNTIME_CLASS(DObject), "None", false, printed));
	ASSERT_NE(x, nullptr);
	EXPECT_EQ(x->EvalExpression(nullptr).GetClass(), nullptr);
	EXPECT_EQ(printed, "");

	// An unknown class is only a warning where the context is lax, and reads as no class.
	x.reset(ResolveClassCast(RUNTIME_CLASS(DObject), "NoSuchClassHere", true, printed));
	ASSERT_NE(x, nullptr);
	EXPECT_EQ(x->EvalExpression(nullptr).GetClass(), nullptr);
	EXPECT_EQ(printed, "Script warning, \"expr\" line 1:\nUnknown class name 'NoSuchClassHere'\n");
	// A warning must leave the error counter alone.
	EXPECT_EQ(VOzirirPosition::ErrorCounter, before);

	x.reset(ResolveClassCast(RUNTIME_CLASS(DObject), "NoSuchClassHere", false, printed));
	EXPECT_EQ(x, nullptr);
	EXPECT_EQ(printed, ErrorText("Unknown class name 'NoSuchClassHere'"));

	// DObject is the base of DThinker and not derived from it, so the cast fails. The lax context
	// excuses unknown names, not a class of the wrong branch.
	x.reset(ResolveClassCast(RUNTIME_CLASS(DThinker), "Object", true, printed));
	EXPECT_EQ(x, nullptr);
	EXPECT_EQ(printed, ErrorText("class 'Object' is not compatible with 'Thinker'"));
	// The two errors are the unknown name in the strict context and the incompatible class.
	EXPECT_EQ(VOzirirPosition::ErrorCounter, before + 2);

	FxExpression *notName = new FxClassTypeCast(RUNTIME_CLASS(DObject), new FxConstant(5, VOzirirPosition("expr", 1)));
	FCompileContext ctx(nullptr, true);
	printed = CaptureConsole([&] { notName = notName->Resolve(ctx); });
	EXPECT_EQ(notName, nullptr);
	EXPECT_EQ(printed, ErrorText("Cannot convert to class type"));
}

//==========================================================================
//
// References into loaded actor classes
//
//==========================================================================

namespace
{

// Two classes with labelled states and user variables; the child redefines Missile.
const char *const labelDefinitions = R"(
actor ExprLabelBase
{
	var int user_count;
	var int user_list[5];
	states
	{
	Spawn:
		TNT1 A -1
		stop
	Missile:
		TNT1 B 1
		stop
	Death:
		TNT1 C 1
		stop
	}
}
actor ExprLabelChild : ExprLabelBase
{
	states
	{
	Missile:
		TNT1 D 1
		stop
	}
}
)";

// The definitions are loaded once for the suite and shared by its tests, so a test must not change
// the loaded classes; each makes its own actors.
struct LoadedLabelsTest : public ::testing::Test
{
	static void SetUpTestSuite()
	{
		LoadedDefinitions loaded = LoadDefinitions(labelDefinitions);
		ASSERT_TRUE(loaded.ok) << loaded.printed << loaded.error;
	}

	// A new actor of the class, as spawning makes it (without a place in a level).
	static HeldObject<AActor> NewActor(const char *cls)
	{
		// CreateNew hands over a raw object, which the holder takes charge of for the length of
		// the test.
		return HeldObject<AActor>(static_cast<AActor *>(Class(cls)->CreateNew()));
	}

	// A state label as the parameter parser builds it, resolved in the scope of cls.
	static FxExpression *ResolveLabel(const char *label, const char *cls, bool lax, std::string &printed)
	{
		FxExpression *x = new FxMultiNameState(label, VOzirirPosition("expr", 1));
		// The class given here is the scope: Super and ancestor names in a label are judged from
		// it, and lax decides whether a missing label is an error or a warning.
		FCompileContext ctx(Class(cls), lax);
		printed = CaptureConsole([&] { x = x->Resolve(ctx); });
		return x;
	}
};

}

TEST_F(LoadedLabelsTest, ScopedLabelsResolveWhileLoading)
{
	std::string printed;
	std::unique_ptr<FxExpression> x(ResolveLabel("Super::Missile", "ExprLabelChild", true, printed));
	ASSERT_NE(x, nullptr) << printed;
	EXPECT_TRUE(x->isConstant());
	// The child redefines Missile, so getting the base's state proves that Super moved the search
	// to the parent class.
	EXPECT_EQ(x->EvalExpression(nullptr).GetState(), Info("ExprLabelBase")->FindState(FName("Missile")));

	// The base has no Death.Foo, so the search settles for the longest part it knows, Death,
	// without an error.
	x.reset(ResolveLabel("ExprLabelBase::Death.Foo", "ExprLabelChild", true, printed));
	ASSERT_NE(x, nullptr) << printed;
	EXPECT_EQ(x->EvalExpression(nullptr).GetState(), Info("ExprLabelBase")->FindState(FName("Death")));

	// An empty label after the scope is a valid way to say "no state": it resolves to a constant
	// null.
	x.reset(ResolveLabel("ExprLabelBase::", "ExprLabelChild", true, printed));
	ASSERT_NE(x, nullptr) << printed;
	EXPECT_TRUE(x->isConstant());
	EXPECT_EQ(x->EvalExpression(nullptr).GetState(), nullptr);
}

// Without a scope the label is found in the class of the actor that runs the action, so a
// subclass that redefines it jumps to its own state.
TEST_F(LoadedLabelsTest, UnscopedLabelsResolveInTheActorsClass)
{
	std::string printed;
	std::unique_ptr<FxExpression> x(ResolveLabel("Missile", "ExprLabelBase", true, printed));
	ASSERT_NE(x, nullptr) << printed;
	EXPECT_FALSE(x->isConstant());
	EXPECT_EQ(x->ValueType.Type, VK_State);
	HeldObject<AActor> base = NewActor("ExprLabelBase"), child = NewActor("ExprLabelChild");
	EXPECT_EQ(x->EvalExpression(base.Get()).GetState(), Info("ExprLabelBase")->FindState(FName("Missile")));
	EXPECT_EQ(x->EvalExpression(child.Get()).GetState(), Info("ExprLabelChild")->FindState(FName("Missile")));
	// Without this the two checks above would prove little: if both classes shared one state, a
	// label bound at load time would pass them too.
	EXPECT_NE(Info("ExprLabelChild")->FindState(FName("Missile")), Info("ExprLabelBase")->FindState(FName("Missile")));

	// Neither class has a Pain label, yet resolving succeeds, since some subclass might define it.
	// The miss shows only at evaluation, as a message naming the running actor's class, and gives
	// a null state instead of stopping the game.
	x.reset(ResolveLabel("Pain.Fire", "ExprLabelBase", true, printed));
	ASSERT_NE(x, nullptr);
	FState *found = nullptr;
	printed = CaptureConsole([&] { found = x->EvalExpression(child.Get()).GetState(); });
	EXPECT_EQ(found, nullptr);
	EXPECT_EQ(printed, "Jump target 'Pain.Fire' not found in ExprLabelChild\n");
}

// Each row: a label in the scope of ExprLabelBase, whether the context is lax, and its message.
struct LabelErrorCase { const char *label; bool lax; const char *message; bool fails; };
// A lax context softens only a missing label in a valid scope. An unknown class, or one that is
// not an ancestor, fails regardless; ExprLabelChild descends from the scope class and so does not
// qualify. The messages are written out in full because the last row is a warning, which ErrorText
// cannot produce.
static const LabelErrorCase labelErrorCases[] = {
	{ "NoSuchClassHere::Spawn", true, "Script error, \"expr\" line 1:\nUnknown class 'NoSuchClassHere' in state label\n", true },
	{ "ExprLabelChild::Spawn", true, "Script error, \"expr\" line 1:\n'ExprLabelChild' is not an ancestor of 'ExprLabelBase'\n", true },
	{ "ExprLabelBase::Pain", false, "Script error, \"expr\" line 1:\nUnknown state jump destination\n", true },
	{ "ExprLabelBase::Pain", true, "Script warning, \"expr\" line 1:\nUnknown state jump destination\n", false },
};

TEST_F(LoadedLabelsTest, LabelErrors)
{
	for (const LabelErrorCase &c : labelErrorCases)
	{
		std::string printed;
		int before = VOzirirPosition::ErrorCounter;
		std::unique_ptr<FxExpression> x(ResolveLabel(c.label, "ExprLabelBase", c.lax, printed));
		EXPECT_EQ(x == nullptr, c.fails) << c.label;
		EXPECT_EQ(printed, c.message) << c.label;
		EXPECT_EQ(VOzirirPosition::ErrorCounter - before, c.fails ? 1 : 0) << c.label;
	}
}

TEST_F(LoadedLabelsTest, StateIndexesCountFromTheClassesOwnStates)
{
	FActorInfo *info = Info("ExprLabelBase");
	FCompileContext ctx(Class("ExprLabelBase"), true);
	FxExpression *x = (new FxStateByIndex(2, VOzirirPosition("expr", 1)))->Resolve(ctx);
	ASSERT_NE(x, nullptr);
	// Indexes count from 0 within the class's own states, so 2 is the third one, that of Death.
	EXPECT_EQ(x->EvalExpression(nullptr).GetState(), info->ClassStates + 2);
	// Freed by hand because x is a raw pointer that the next Resolve overwrites.
	delete x;

	std::string printed = CaptureConsole([&] {
		// The count itself is the first index past the end, so this checks the exact limit.
		x = (new FxStateByIndex(info->ClassStateCount, VOzirirPosition("expr", 1)))->Resolve(ctx);
	});
	EXPECT_EQ(x, nullptr);
	EXPECT_EQ(printed, ErrorText(("ExprLabelBase: Attempt to jump to non existing state index " +
		std::to_string(info->ClassStateCount)).c_str()));
}

TEST_F(LoadedLabelsTest, UserVariablesReadTheActorsCurrentValue)
{
	const PClass *cls = Class("ExprLabelChild");
	HeldObject<AActor> held = NewActor("ExprLabelChild");
	AActor *actor = held.Get();
	// The variables are declared in the base class; the second argument makes the search go on
	// into the parents, without which the child's table would not yield them.
	PSymbolVariable *count = static_cast<PSymbolVariable *>(cls->Symbols.FindSymbol("user_count", true));
	PSymbolVariable *list = static_cast<PSymbolVariable *>(cls->Symbols.FindSymbol("user_list", true));
	ASSERT_NE(count, nullptr);
	ASSERT_NE(list, nullptr);
	// Offsets are in bytes from the start of the object, so the pointer has to be a byte pointer
	// before the addition.
	int *countp = reinterpret_cast<int *>(reinterpret_cast<BYTE *>(actor) + count->offset);
	int *listp = reinterpret_cast<int *>(reinterpret_cast<BYTE *>(actor) + list->offset);

	ParsedExpression p = ParseText("user_count * 2 + user_list[4]", const_cast<PClass *>(cls));
	ASSERT_NE(p.tree, nullptr) << p.printed;
	*countp = 7;
	listp[4] = 100;
	// 7 * 2 + 100 = 114. With the count changed to -1 the same tree must then give -2 + 100 = 98,
	// so neither variable is kept from the first run.
	EXPECT_EQ(p.tree->EvalExpression(actor).GetInt(), 114);
	*countp = -1;
	EXPECT_EQ(p.tree->EvalExpression(actor).GetInt(), 98);
}

// A state of one class may run for an actor of another (a weapon's states run for the player's
// body): a user variable that lies past the end of that actor's record is not read.
TEST_F(LoadedLabelsTest, UserVariablesOutsideTheActorsRecordStopTheGame)
{
	// A plain AActor has no user variables, so its record ends before the offsets that
	// ExprLabelBase gave to its own.
	HeldObject<AActor> held(static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew()));
	for (const char *text : { "user_count", "user_list[4]", "user_list[0]" })
	{
		// The text is resolved in a class that has the variables but evaluated on an object that
		// lacks them, so the mismatch can only be found at run time.
		ParsedExpression p = ParseText(text, const_cast<PClass *>(Class("ExprLabelBase")));
		ASSERT_NE(p.tree, nullptr) << text << p.printed;
		try
		{
			p.tree->EvalExpression(held.Get());
			ADD_FAILURE() << text << " did not stop";
		}
		catch (CRecoverableError &err)
		{
			// Both list indexes are within the declared five elements, so the error must come from
			// the check against the object's size and not from the array bounds.
			EXPECT_STREQ(err.GetMessage(), "Accessing member variable without valid object") << text;
		}
	}
}
