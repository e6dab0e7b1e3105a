// The expression evaluator: every operator with its precedence, grouping and type rules, calls of
// built-ins with their arguments, and the evaluation errors.

#include <string>
#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/scripttext.h"
#include "t_script.h"

using namespace testsupport;

// Feeds short expressions to Eval and compares the outcome as text: a kind, a colon and the value,
// such as "int:7", or "error:" and the message. Checks that need no script state are rows handed
// to CheckTable. The others build a script with RunText, evaluate with it as scope, and read its
// variables back with VariableText. Changes persist from one Eval to the next there, so the order
// of those lines matters, and the test destroys the script at its end.
struct ExprCase { const char *expr; const char *value; };

// Rows run in order against the same scope, so with a script given, a row that assigns would
// affect the rows after it.
static void CheckTable(const ExprCase *cases, size_t count, DQsScript *scope = nullptr)
{
	// The expectation is not fatal: a wrong row is reported with its expression and the remaining
	// rows still run.
	for (size_t i = 0; i < count; i++)
	{
		EXPECT_EQ(Eval(cases[i].expr, scope), cases[i].value) << "for \"" << cases[i].expr << "\"";
	}
}

// Each row: an expression and its value; every row of the operator table is its own level.
TEST(QsOperators, PrecedenceAndGrouping)
{
	// Division binds tighter than multiplication: 2 * 3 / 4 is 2 * (3 / 4) = 0, not 6 / 4 = 1.
	// Comparison binds tighter than &, so 6 & 3 == 3 is 6 & 1 = 0. A minus straight after another
	// operator is refused, hence the parentheses in 3 * (-2). With operands on both sides, ! and ~
	// ignore the left one.
	static const ExprCase cases[] = {
		{ "2 * 3 / 4", "int:0" },
		{ "12 / 4 * 3", "int:9" },
		{ "10 - 4 - 3", "int:3" },
		{ "10 - 4 + 3", "int:9" },
		{ "1 + 2 * 3", "int:7" },
		{ "(1 + 2) * 3", "int:9" },
		{ "((7))", "int:7" },
		{ "(1) + (2)", "int:3" },
		{ "-5", "int:-5" },
		{ "3 * (-2)", "int:-6" },
		{ "3 * -2", "error:couldnt evaluate expression: " },
		{ "7 % (-3)", "int:1" },
		{ "-7 % 3", "int:-1" },
		{ "7 % -3", "error:couldnt evaluate expression: " },
		{ "1 == 1 != 0", "int:1" },
		{ "1 | 2 & 3", "int:3" },
		{ "6 & 3 == 3", "int:0" },
		{ "(6 & 3) == 2", "int:1" },
		{ "1 < 2 == 1", "int:1" },
		{ "1 || 0 && 0", "int:1" },
		{ "2 ! 0", "int:1" },
		{ "5 ~ 0", "int:-1" },
		{ "!0 + 1", "int:2" },
		{ "~5", "int:-6" },
	};
	CheckTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QsOperators, FixedRuleAndIntegerArithmetic)
{
	// One fixed operand makes +, -, * and / fixed, while % truncates both sides to integers: 7.5 %
	// 2 is 7 % 2 = 1. Integer results wrap at 32 bits, so 65536 * 65536 = 2^32 leaves 0.
	static const ExprCase cases[] = {
		{ "1.5 + 1", "fixed:2.5" },
		{ "1 + 1.5", "fixed:2.5" },
		{ "1.5 * 2", "fixed:3" },
		{ "2.5 * 2.5", "fixed:6.25" },
		{ "7 / 2", "int:3" },
		{ "-7 / 2", "int:-3" },
		{ "7 / 2.0", "fixed:3.5" },
		{ "7.5 % 2", "int:1" },
		{ "1.5 - 3", "fixed:-1.5" },
		{ "2147483647 + 1", "int:-2147483648" },
		{ "65536 * 65536", "int:0" },
		{ "1.5 == 1.5", "int:1" },
		{ "1 == 1.5", "int:0" },
		{ "1.5 > 1", "int:1" },
		{ "1.0 >= 1", "int:1" },
		{ "2 <= 1", "int:0" },
		{ "5 & 3", "int:1" },
		{ "5 | 3", "int:7" },
		{ "0 && 1", "int:0" },
		{ "2 && 3", "int:1" },
		{ "0 || 0", "int:0" },
	};
	CheckTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QsOperators, StringsJoinAndCompare)
{
	// The left operand decides what + does: a string there joins, while 1 + "2" reads the string
	// as a number. Ordering is numeric too: "10" < "9" is false, though it would be true as text.
	// Joining groups from the left, giving a12 rather than a3.
	static const ExprCase cases[] = {
		{ "\"ab\" + \"cd\"", "string:abcd" },
		{ "\"n\" + 7", "string:n7" },
		{ "\"f\" + 1.5", "string:f1.5000" },
		{ "1 + \"2\"", "int:3" },
		{ "\"5\" == 5", "int:1" },
		{ "\"abc\" == \"abc\"", "int:1" },
		{ "\"abc\" == \"abd\"", "int:0" },
		{ "\"abc\" != \"abd\"", "int:1" },
		{ "\"10\" < \"9\"", "int:0" },
		{ "\"a\" + 1 + 2", "string:a12" },
		// An object's number is -1, also for no object.
		{ "trigger == -1", "int:1" },
	};
	CheckTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QsOperators, DivisionFaultsEndTheScript)
{
	// A fixed number counts in steps of 1/65536, so 0.00001 becomes 0 and faults like a plain
	// zero. The lowest integer divided by -1 would be 2147483648, one more than an int holds; its
	// remainder is simply 0.
	static const ExprCase cases[] = {
		{ "1 / 0", "error:divide by zero" },
		{ "1.0 / 0.0", "error:divide by zero" },
		{ "1 / 0.00001", "error:divide by zero" },
		{ "5 % 0", "error:divide by zero" },
		{ "(0 - 2147483647 - 1) / (-1)", "error:division overflow" },
		{ "(0 - 2147483647 - 1) % (-1)", "int:0" },
		{ "30000.0 / 0.001", "fixed:32768" },
		{ "(-30000.0) / 0.001", "fixed:-32768" },
	};
	CheckTable(cases, sizeof(cases) / sizeof(cases[0]));

	// The message reaches the console with the script and line, and the run ends there.
	DQsScript *level = nullptr;
	std::string out = RunText("int a = 1;\nint b = 0;\na = a / b;\na = 7;\n", &level);
	EXPECT_EQ(out, "Script -1, line 2: divide by zero\n\n");
	// Still 1: neither the failed division nor the later a = 7 stored anything.
	EXPECT_EQ(VariableText(level, "a"), "int:1");
	level->Destroy();
}

TEST(QsOperators, TextsStopGrowingAtTheirLimit)
{
	// A text doubled in a loop would reach gigabytes within a few dozen statements; one grown a
	// character at a time would cost a copy of itself per statement. Either ends the run.
	static const char *const loops[] = {
		"string s = \"abcdefgh\";\nwhile (1)\n{\ns = s + s;\n}\n",
		"string s = \"\";\nwhile (1)\n{\ns = s + 1.5;\n}\n",
	};
	for (const char *text : loops)
	{
		DQsScript *level = nullptr;
		std::string out = RunText(text, &level);
		// Eight characters doubled twelve times make exactly 32768, and the next doubling is
		// refused. The other loop adds the six characters "1.5000" each time and fails on passing
		// 32766.
		EXPECT_EQ(out, "Script -1, line 3: text longer than 32768 characters\n\n") << "for \"" << text << "\"";
		std::string s = VariableText(level, "s");
		EXPECT_GT(s.size(), 1000u);
		// The extra 7 is the "string:" prefix that VariableText puts before the value.
		EXPECT_LE(s.size(), size_t(MAXSTRINGLENGTH) + 7);
		level->Destroy();
	}
}

TEST(QsOperators, SaturatedFixedQuotientIsTheLargestValue)
{
	svalue_t v;
	// The text is rounded: 2147483647 / 65536 is 32767.99998 and prints as 32768, so the raw
	// number is checked as well.
	EXPECT_EQ(Eval("30000.0 / 0.001", nullptr, v), "fixed:32768");
	EXPECT_EQ(v.number, INT32_MAX);
	EXPECT_EQ(Eval("(-30000.0) / 0.001", nullptr, v), "fixed:-32768");
	EXPECT_EQ(v.number, INT32_MIN);
}

TEST(QsOperators, AssignmentGroupsToTheRightAndKeepsTheValue)
{
	DQsScript *level = nullptr;
	RunText("int a; int b; fixed f; string s;\n", &level);
	EXPECT_EQ(Eval("a = b = 5", level), "int:5");
	EXPECT_EQ(VariableText(level, "a"), "int:5");
	EXPECT_EQ(VariableText(level, "b"), "int:5");
	// The expression's value is the right side's, not converted.
	EXPECT_EQ(Eval("a = 2.75", level), "fixed:2.75");
	// Storing converts to the variable's own type, cutting 2.75 to 2.
	EXPECT_EQ(VariableText(level, "a"), "int:2");
	EXPECT_EQ(Eval("s = 1.5", level), "fixed:1.5");
	// Assignment turns a fixed value into "1.5", whereas joining it to a string writes four
	// decimals, "1.5000".
	EXPECT_EQ(VariableText(level, "s"), "string:1.5");
	EXPECT_EQ(Eval("nothing = 1", level), "error:unknown variable 'nothing'");
	EXPECT_EQ(Eval("print = 1", level), "error:attempt to set function to a value");
	level->Destroy();
}

TEST(QsOperators, StepOperators)
{
	DQsScript *level = nullptr;
	RunText("int x = 4; fixed f = 1.5;\n", &level);
	// Each line builds on the last: x goes 4, 5, 6, 5, 4. The postfix forms return the value
	// before the step, the prefix forms the value after it.
	EXPECT_EQ(Eval("x++", level), "int:4");
	EXPECT_EQ(VariableText(level, "x"), "int:5");
	EXPECT_EQ(Eval("++x", level), "int:6");
	EXPECT_EQ(Eval("x--", level), "int:6");
	EXPECT_EQ(Eval("--x", level), "int:4");
	EXPECT_EQ(Eval("f++", level), "fixed:1.5");
	EXPECT_EQ(VariableText(level, "f"), "fixed:2.5");
	EXPECT_EQ(Eval("--f", level), "fixed:1.5");
	// With an operand on both sides the operator is neither prefix nor postfix.
	EXPECT_EQ(Eval("x ++ x", level), "error:incorrect arguments to ++ operator");
	EXPECT_EQ(Eval("x -- x", level), "error:incorrect arguments to -- operator");
	EXPECT_EQ(Eval("y++", level), "error:unknown variable 'y'");
	level->Destroy();
}

TEST(QsOperators, ShortCircuitSkipsTheRightSide)
{
	DQsScript *level = nullptr;
	RunText("int calls = 0;\n", &level);
	EXPECT_EQ(Eval("0 && calls++", level), "int:0");
	EXPECT_EQ(Eval("1 || calls++", level), "int:1");
	EXPECT_EQ(VariableText(level, "calls"), "int:0");
	// calls++ yields 0, and the + 1 makes the right side non-zero, so the result is 1 while calls
	// itself steps to 1.
	EXPECT_EQ(Eval("1 && calls++ + 1", level), "int:1");
	EXPECT_EQ(VariableText(level, "calls"), "int:1");
	level->Destroy();
}

TEST(QsOperators, CallsAndMethodCalls)
{
	// The value before the point becomes the first argument: (0 - 3).max(7) is max(-3, 7). min,
	// max and abs return fixed even for integers. An empty last argument is dropped, but an empty
	// first one leaves intvalue without its parameter.
	static const ExprCase cases[] = {
		{ "max(1, 2.5)", "fixed:2.5" },
		{ "min(3, 2) + 1", "fixed:3" },
		{ "abs(-1.5)", "fixed:1.5" },
		{ "(-1.5).abs", "fixed:1.5" },
		{ "(0 - 3).max(7)", "fixed:7" },
		{ "max(min(1, 5), 0)", "fixed:1" },
		{ "intvalue(2.5, )", "int:2" },
		{ "intvalue()", "error:Insufficient parameters for 'intvalue'" },
		{ "intvalue(, 2)", "error:Insufficient parameters for 'intvalue'" },
		{ "(3).min", "error:Insufficient parameters for 'min'" },
		{ "nofunc(1)", "error:no such function: 'nofunc'" },
		{ "consoleplayer(1)", "error:'consoleplayer' not a function" },
		{ "(1).nofunc", "error:no such function: 'nofunc'" },
		{ "max(1, 2) 3", "error:misplaced closing paren" },
		{ "print", "kind3:0" },
		{ "a b", "error:couldnt evaluate expression: a b " },
		// A number takes the points after it: 3.min is the number 3. and the name min.
		{ "3.min", "error:couldnt evaluate expression: 3. min " },
	};
	CheckTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QsOperators, ArgumentsAreEvaluatedLeftToRight)
{
	DQsScript *level = nullptr;
	RunText("int n = 0;\n", &level);
	// The output shows the order: 0 and 1 come from the two steps, and 10 from the assignment made
	// last.
	std::string out = CaptureConsole([&] { Eval("print(n++, \" \", n++, \" \", n = 10)", level); });
	EXPECT_EQ(out, "0 1 10\n");
	level->Destroy();
}

TEST(QsOperators, ScriptVariableDoesNotHideABuiltin)
{
	DQsScript *level = nullptr;
	RunText("int max = 3;\n", &level);
	// A name followed by a parenthesis finds the function; the bare name on the next line finds
	// the variable.
	EXPECT_EQ(Eval("max(1, 2)", level), "fixed:2");
	EXPECT_EQ(Eval("max", level), "int:3");
	level->Destroy();
}

TEST(QsOperators, LineSpecialsAreCallableByName)
{
	// A line special by its name takes up to five integer arguments; too few fail its minimum.
	EXPECT_EQ(Eval("Door_Open"), "int:11");
	EXPECT_EQ(Eval("Door_Open(5)"), "error:Insufficient parameters for 'Door_Open'");
	// The method form is refused for a line special, although the two values would otherwise make
	// two arguments.
	EXPECT_EQ(Eval("(5).Door_Open(16)"), "error:'Door_Open' not a function");
}
