// Script values and variables: the conversions between value kinds, reads and writes of each
// variable kind, and the variable tables with their lookup through the parent scripts.

#include <math.h>
#include <string>
#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/scripttext.h"
#include "t_script.h"

using namespace testsupport;

static svalue_t Str(const char *s)
{
	svalue_t v;
	v.SetString(s);
	return v;
}

static svalue_t Int(int i)
{
	svalue_t v;
	v.SetInt(i);
	return v;
}

// The argument is the raw 16.16 number, in which 65536 stands for 1.0; 98304 is therefore 1.5.
static svalue_t Fixed(int raw)
{
	svalue_t v;
	v.SetFixed(raw);
	return v;
}

// This is a value of the object kind that holds no actor, which is different from the integer 0.
static svalue_t NoActor()
{
	svalue_t v;
	v.SetObject(nullptr);
	return v;
}

TEST(QsValues, NewValueIsIntegerZero)
{
	// Code may read a value that was never set, so kind and number need defined starting contents.
	svalue_t v;
	EXPECT_EQ(v.kind, VAL_INT);
	EXPECT_EQ(v.number, 0);
	EXPECT_TRUE(v.text.IsEmpty());
}

// Each row: a value, and its intvalue and fixedvalue.
struct NumberCase { const char *what; svalue_t value; int asInt; int asFixed; };

TEST(QsValues, IntegerAndFixedOfEveryKind)
{
	// Conversion to an integer drops the fraction towards zero: raw -98304 is -1.5 and gives -1,
	// not -2. Strings too large for 32 bits stop at the limits, but an integer shifted up to fixed
	// wraps: 40000 * 65536 is 2621440000, which reads as -1673527296. An absent actor counts as
	// -1, so it differs from a plain 0.
	const NumberCase cases[] = {
		{ "string 12abc", Str("12abc"), 12, 12 * 65536 },
		{ "string abc", Str("abc"), 0, 0 },
		{ "string 0.5", Str("0.5"), 0, 32768 },
		{ "string -2.25", Str("-2.25"), -2, -2 * 65536 - 16384 },
		{ "fixed -1.5", Fixed(-98304), -1, -98304 },
		{ "fixed 2.75", Fixed(180224), 2, 180224 },
		{ "int 3", Int(3), 3, 196608 },
		{ "int 40000 wraps", Int(40000), 40000, int32_t(40000u << 16) },
		{ "actor", NoActor(), -1, -65536 },
		{ "string beyond 32 bits", Str("99999999999"), INT32_MAX, INT32_MAX },
		{ "string below 32 bits", Str("-99999999999"), INT32_MIN, INT32_MIN },
		{ "string nan", Str("nan"), 0, 0 },
		{ "string inf", Str("inf"), 0, INT32_MAX },
	};
	for (const NumberCase &c : cases)
	{
		EXPECT_EQ(intvalue(c.value), c.asInt) << c.what;
		EXPECT_EQ(fixedvalue(c.value), c.asFixed) << c.what;
	}
}

TEST(QsValues, FloatOfEveryKind)
{
	// Reading stops at the first character that is not part of the number, so the "x" is ignored.
	EXPECT_DOUBLE_EQ(floatvalue(Str("2.5x")), 2.5);
	EXPECT_DOUBLE_EQ(floatvalue(Fixed(98304)), 1.5);
	EXPECT_DOUBLE_EQ(floatvalue(Int(-7)), -7.0);
	EXPECT_DOUBLE_EQ(floatvalue(NoActor()), -1.0);
}

TEST(QsValues, TextOfEveryKind)
{
	EXPECT_STREQ(stringvalue(Fixed(98304)), "1.5");
	EXPECT_STREQ(stringvalue(Int(-7)), "-7");
	EXPECT_STREQ(stringvalue(Str("abc")), "abc");
	// An absent actor has a text no class name can be.
	EXPECT_STREQ(stringvalue(NoActor()), "<no object>");
	// There is no helper for labels, so kind and number are set by hand. The text of a label is
	// its number.
	svalue_t label;
	label.kind = VAL_LABEL;
	label.number = 12;
	EXPECT_STREQ(stringvalue(label), "12");
}

TEST(QsValues, DoubleToFixedNeverTakesNaN)
{
	// Converting NaN or a double beyond the int range is undefined in C++, so these inputs need
	// fixed answers: zero for NaN and the nearest limit for the others.
	EXPECT_EQ(double2fixed(NAN), 0);
	EXPECT_EQ(double2fixed(1e30), INT32_MAX);
	EXPECT_EQ(double2fixed(-1e30), INT32_MIN);
	EXPECT_EQ(double2fixed(0.99999), 65535);
	EXPECT_EQ(double2fixed(-1.5), -98304);
}

TEST(QsValues, ActorValueNamesNothingWithoutThinker)
{
	// A null result is an ordinary answer for integers as well as for an absent actor, so callers
	// have to check for it.
	EXPECT_EQ(actorvalue(Int(0)), nullptr);
	EXPECT_EQ(actorvalue(Int(-1)), nullptr);
	EXPECT_EQ(actorvalue(NoActor()), nullptr);
}

TEST(QsVariables, HashSumsFirstFourCharacters)
{
	// The result picks one of 16 chains. "abcd" sums to 394, and 394 % 16 is 10. Names that share
	// their first four characters land in the same chain, so a lookup must still compare the full
	// names.
	EXPECT_EQ(variable_hash(""), 0);
	EXPECT_EQ(variable_hash("a"), 'a' % 16);
	EXPECT_EQ(variable_hash("abcd"), ('a' + 'b' + 'c' + 'd') % 16);
	EXPECT_EQ(variable_hash("abcdxyz"), variable_hash("abcd"));
}

TEST(QsVariables, AssignmentConvertsToTheVariablesKind)
{
	DQsScript *script = MakeScript("");
	DQsVariable *i = script->NewVariable("i", VAL_INT);
	// SetValue converts the incoming value and leaves the kind of a declared variable alone: "10"
	// is parsed to 10, and raw 180224, which is 2.75, is cut to 2.
	i->SetValue(Str("10"));
	EXPECT_EQ(VariableText(script, "i"), "int:10");
	i->SetValue(Fixed(180224));
	EXPECT_EQ(VariableText(script, "i"), "int:2");

	DQsVariable *s = script->NewVariable("s", VAL_STRING);
	s->SetValue(Int(5));
	EXPECT_EQ(VariableText(script, "s"), "string:5");

	DQsVariable *f = script->NewVariable("f", VAL_FIXED);
	f->SetValue(Int(3));
	EXPECT_EQ(VariableText(script, "f"), "fixed:3");

	// A const takes the kind of its first value for good.
	DQsVariable *c = script->NewVariable("c", VAL_CONST);
	// Until its first assignment the variable still has the const kind itself, which is shown by
	// its number.
	EXPECT_EQ(VariableText(script, "c"), "kind5:0");
	c->SetValue(Str("abc"));
	c->SetValue(Int(5));
	// The first value made it a string, so the later integer 5 is stored as the text "5".
	EXPECT_EQ(VariableText(script, "c"), "string:5");
	script->Destroy();
}

// A const takes the kind of its first value, so a function's value makes it a function, which
// refuses the value; a label's value makes it an integer, not a label, which would outlive the
// run that made it.
TEST(QsVariables, ConstTakesTheKindOfItsFirstValue)
{
	DQsScript *script = MakeScript("");
	svalue_t function;
	function.kind = VAL_FUNCTION;
	svalue_t label;
	label.kind = VAL_LABEL;
	label.number = 12;
	struct { const char *what; svalue_t value; int kind; const char *error; } cases[] = {
		{ "fixed", Fixed(163840), VAL_FIXED, "" },
		{ "string", Str("abc"), VAL_STRING, "" },
		{ "function", function, VAL_FUNCTION, "attempt to set function to a value\n" },
		{ "label", label, VAL_INT, "" },
	};
	// Each pass adds another "c" to the same script and works through the returned pointer, so the
	// variables left by earlier rows do not matter.
	for (const auto &c : cases)
	{
		DQsVariable *var = script->NewVariable("c", VAL_CONST);
		std::string error;
		try
		{
			var->SetValue(c.value);
		}
		catch (CQsError &err)
		{
			error = err.message;
		}
		// The kind is checked after a refusal too: in the function row it has already changed when
		// SetValue throws.
		EXPECT_EQ(var->kind, c.kind) << c.what;
		EXPECT_EQ(error, c.error) << c.what;
	}
	// The same refusal from script text is printed with its script and line instead of reaching
	// the caller as an exception.
	EXPECT_EQ(RunText("const f = print;\n"), "Script -1, line 0: attempt to set function to a value\n\n");
	script->Destroy();
}

TEST(QsVariables, FunctionsLabelsAndSpecialsRefuseAssignment)
{
	DQsScript *script = MakeScript("");
	struct { int kind; const char *message; } cases[] = {
		{ VAL_FUNCTION, "attempt to set function to a value\n" },
		{ VAL_LABEL, "invalid variable type\n" },
		{ VAL_LINESPEC, "invalid variable type\n" },
	};
	for (const auto &c : cases)
	{
		DQsVariable *var = script->NewVariable("v", c.kind);
		try
		{
			var->SetValue(Int(1));
			// Reaching this line means that SetValue returned instead of throwing.
			ADD_FAILURE() << "kind " << c.kind << " took a value";
		}
		catch (CQsError &err)
		{
			EXPECT_STREQ(err.message, c.message) << "kind " << c.kind;
		}
	}
	script->Destroy();
}

TEST(QsVariables, EngineBoundVariablesReadAndWriteTheirTarget)
{
	DQsScript *script = MakeScript("");
	int target = 4;
	DQsVariable *var = script->NewVariable("bound", VAL_INTREF);
	// The variable holds only the address, so the target must be set before the first read and
	// must live as long as the variable is used. Reads give a plain integer, and a write converts
	// first: "9" is stored in target as 9.
	var->intTarget = &target;
	EXPECT_EQ(VariableText(script, "bound"), "int:4");
	var->SetValue(Str("9"));
	EXPECT_EQ(target, 9);
	script->Destroy();
}

TEST(QsVariables, ConsolePlayerStaysInsideThePlayerTable)
{
	// The player variables are built-ins, so the global script has to be set up before Eval can
	// find them.
	InitScripts();
	EXPECT_EQ(Eval("consoleplayer = 8"), "error:player number 8 out of range");
	EXPECT_EQ(Eval("displayplayer = -1"), "error:player number -1 out of range");
	// The refused 8 was never stored; the variable still has its earlier value.
	EXPECT_EQ(Eval("consoleplayer"), "int:0");
}

TEST(QsVariables, NewestOfEqualNamesIsFoundAndScopesNest)
{
	DQsScript *level = MakeScript("");
	// The third argument makes level the parent, which is the path FindVariable climbs when a name
	// is not in the script's own table.
	DQsScript *numbered = MakeScript("", 1, level);
	level->NewVariable("x", VAL_INT)->number = 1;
	level->NewVariable("y", VAL_INT)->number = 2;
	// NewVariable accepts a name that is already taken. The newer y hides the older one, so the
	// lookup gives 3, not 2.
	level->NewVariable("y", VAL_INT)->number = 3;
	numbered->NewVariable("x", VAL_INT)->number = 10;

	EXPECT_EQ(level->VariableForName("y")->number, 3);
	EXPECT_EQ(numbered->FindVariable("x")->number, 10);
	EXPECT_EQ(numbered->FindVariable("y")->number, 3);
	// VariableForName looks in the script's own table and does not go on to the parent, unlike
	// FindVariable.
	EXPECT_EQ(numbered->VariableForName("y"), nullptr);
	// Built-ins are found through the chain up to the global script; names compare exactly.
	EXPECT_NE(numbered->FindVariable("print"), nullptr);
	EXPECT_EQ(numbered->FindVariable("PRINT"), nullptr);
	numbered->Destroy();
	level->Destroy();
}

TEST(QsVariables, ClearingKeepsLabelsUnlessComplete)
{
	DQsScript *script = MakeScript("x:\ny:\n", 2);
	// The labels are there before the script has run. They come from preparing the text, not from
	// a run, so clearing away a run's variables must not take them along.
	ASSERT_NE(script->VariableForName("x"), nullptr);
	script->NewVariable("run", VAL_INT);
	script->ClearVariables(false);
	EXPECT_EQ(script->VariableForName("run"), nullptr);
	EXPECT_NE(script->VariableForName("x"), nullptr);
	// "x" hashes to chain 8 and "y" to chain 9, so the labels are kept in more than one chain.
	EXPECT_NE(script->VariableForName("y"), nullptr);
	script->ClearVariables(true);
	EXPECT_EQ(script->VariableForName("x"), nullptr);
	script->Destroy();
}

TEST(QsVariables, LabelValueStaysInsideTheText)
{
	DQsScript *script = MakeScript("abc;", 1);
	svalue_t v;
	v.kind = VAL_LABEL;
	// A label's number is an offset into the text: 2 points at the "c" of "abc;", and 5 lies
	// beyond its four characters.
	v.number = 2;
	EXPECT_EQ(script->LabelValue(v), script->text + 2);
	v.number = 5;
	EXPECT_EQ(script->LabelValue(v), nullptr);
	v.number = -1;
	EXPECT_EQ(script->LabelValue(v), nullptr);
	// The number 2 would fit, but a value of another kind is not a place to jump to.
	EXPECT_EQ(script->LabelValue(Int(2)), nullptr);
	script->Destroy();
}

TEST(QsVariables, SavedVariablesCannotPointIntoTheEngine)
{
	// Built-ins, engine-bound values and line specials live only in the global script, which is
	// never saved: a savegame that gives a variable one of their kinds would have it read or call
	// through whatever its number says. Such a variable loads as the integer 0; the kinds a saved
	// variable does hold keep their value.
	struct Case
	{
		int kind;
		int number;
		const char *loaded;
	};
	const Case cases[] = {
		{ VAL_FUNCTION, 4096, "int:0" },
		{ VAL_INTREF, 4096, "int:0" },
		{ VAL_MOBJREF, 4096, "int:0" },
		{ VAL_LINESPEC, 4096, "int:0" },
		{ 99, 4096, "int:0" },
		{ -1, 4096, "int:0" },
		{ VAL_INT, 4096, "int:4096" },
		{ VAL_FIXED, 98304, "fixed:1.5" },
	};
	InitScripts();
	for (const Case &c : cases)
	{
		DQsScript *script = MakeScript("", 1);
		DQsVariable *var = script->NewVariable("v", VAL_INT);
		// The kind is written straight into the field to imitate a spoilt savegame; the number is
		// written last, so that clearing the pointer cannot undo it.
		var->kind = c.kind;
		var->intTarget = nullptr;
		var->number = c.number;
		std::string warning;
		DQsScript *loaded = ThroughArchive(script, {}, &warning);
		ASSERT_NE(loaded, nullptr);
		bool kept = c.kind == VAL_INT || c.kind == VAL_FIXED;
		// The whole joined message belongs to the second branch of the ?:, so the two kept kinds
		// must load without any warning.
		EXPECT_EQ(warning, kept ? "" : "Saved script variable \"v\" has kind " + std::to_string(c.kind) +
			", which no saved variable can have: it becomes the integer 0\n");
		EXPECT_EQ(Eval("v", loaded), c.loaded) << c.kind;
		// A call must fail in every row: had a function or line special kind survived loading,
		// v(1) would go through the saved number.
		EXPECT_EQ(Eval("v(1)", loaded).substr(0, 6), "error:") << c.kind;
		script->Destroy();
		// Loading made a second script, so both have to be destroyed.
		loaded->Destroy();
	}
}
