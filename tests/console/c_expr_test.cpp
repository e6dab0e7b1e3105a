// Console expressions: the number syntax, every operator through the eval command, the coercions
// between numbers and texts, storing results in variables and choosing commands with test.

#include <gtest/gtest.h>

#include <string>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_expr.h"
#include "gamestat.h"
#include "support/consolecapture.h"

using testsupport::RunConsole;

// Runs command lines through the console and compares the captured output, or the variables they
// change, with fixed expectations; only the number check is called directly. Operators stand
// before their operands, so nested expressions need no brackets. The variables outlive each test,
// so no test may count on their default values.
CVAR(Int, h16_expr_int, 0, 0);
CVAR(String, h16_expr_str, "", 0);
CVAR(Int, h16_expr_skill, 2, 0);

namespace
{

// Expressions run as they do once the engine is up.
class ExprTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Kept before the overwrite, so that TearDown can hand back the state this test found.
		savedState = gamestate;
		gamestate = GS_FULLCONSOLE;
	}
	void TearDown() override
	{
		gamestate = savedState;
	}

	gamestate_t savedState;
};

}

// Each row: a text and whether it is a number.
struct FloatCase { const char *text; bool isFloat; };
// The whole text must match: one optional sign, digits, a fraction with a digit after its point,
// an exponent with at least one digit. So ".5" passes, while "1." and "1 " fail.
static const FloatCase floatCases[] = {
	{ "1.5", true }, { "-2", true }, { "+7", true }, { ".5", true }, { "3e10", true },
	{ "3E-2", true }, { "-.25e+3", true }, { "007", true },
	{ "1.", false }, { "0x10", false }, { "5e", false }, { "", false }, { "-", false },
	{ ".", false }, { "e5", false }, { "1.5.2", false }, { "1 ", false }, { "abc", false },
	{ "+-1", false }, { "1e+", false },
};

TEST(IsFloat, AcceptsExactlyDecimalNumbers)
{
	for (const FloatCase &c : floatCases)
	{
		EXPECT_EQ(IsFloat(c.text), c.isFloat) << "for \"" << c.text << "\"";
	}
}

// Each row: the arguments of eval and what it prints.
struct EvalCase { const char *args; const char *output; };
// In "* + 1 2 3" the sum 3 is the first operand of the product, which gives 9. Logical operators
// drop fractions, so 0.5 counts as 0, and a text counts as 0 in arithmetic, but + joins texts. Bit
// operators clamp to the signed 64-bit range: 1e300 becomes its maximum, whose lowest bit is set,
// so & with 1 gives 1. Operator names are case-sensitive: XOR is a plain word, and the 1 after it
// is taken as the variable's name.
static const EvalCase evalCases[] = {
	{ "+ 2 3", "5\n" },
	{ "* + 1 2 3", "9\n" },
	{ "+ 0.1 0.2", "0.3\n" },
	{ "* 1000 1000", "1e+06\n" },
	{ "- 10 4", "6\n" },
	{ "/ 7 2", "3.5\n" },
	{ "/ 1 0", "inf\n" },
	{ "% 7 3", "1\n" },
	{ "% -7.5 2", "-1.5\n" },
	{ "^ 2 10", "1024\n" },
	{ "< 1 2", "1\n" },
	{ "<= 2 2", "1\n" },
	{ "> 1 2", "0\n" },
	{ ">= 1 2", "0\n" },
	{ "= 2 2.0", "1\n" },
	{ "== 2 3", "0\n" },
	{ "!= 2 3", "1\n" },
	{ "<> 2 2", "0\n" },
	{ "xor 6 3", "5\n" },
	{ "& 6 3", "2\n" },
	{ "| 6 3", "7\n" },
	{ "&& 0.5 1", "0\n" },
	{ "&& 2 -1", "1\n" },
	{ "|| 0 0.9", "0\n" },
	{ "|| 0 3", "1\n" },
	{ "! 0", "1\n" },
	{ "! abc", "1\n" },
	{ "! 2", "0\n" },
	{ "+ abc 1", "abc1\n" },
	{ "+ 1 abc", "1abc\n" },
	{ "+ 1.5 abc", "1.5abc\n" },
	{ "< abc ABD", "1\n" },
	{ "= abc ABC", "1\n" },
	{ "> b A", "1\n" },
	{ "- abc 1", "-1\n" },
	{ "* 0x10 2", "32\n" },
	{ "+ true 1", "2\n" },
	{ "+ FALSE 1", "1\n" },
	{ "+ \"two words\" !", "Missing argument to !\nMissing argument to +\nUsage: eval <expression> [variable]\n" },
	{ "word", "word\n" },
	{ "XOR 1 2", "Unknown variable 1\n" },
	{ "+ 2", "Missing argument to +\nUsage: eval <expression> [variable]\n" },
	{ "+", "Missing argument to +\nUsage: eval <expression> [variable]\n" },
	{ "", "Usage: eval <expression> [variable]\n" },
	{ "& 1e300 1", "1\n" },
	{ "| -1e300 0", "-9.22337e+18\n" },
};

TEST_F(ExprTest, EvalPrintsEveryOperatorsResult)
{
	for (const EvalCase &c : evalCases)
	{
		std::string text = std::string("eval ") + c.args;
		EXPECT_EQ(RunConsole(text), c.output) << "for \"" << text << "\"";
	}
}

TEST_F(ExprTest, EvalStoresInAVariableByItsType)
{
	h16_expr_int = 0;
	h16_expr_str = "";
	EXPECT_EQ(RunConsole("eval + 1 2 h16_expr_int"), "");
	EXPECT_EQ(*h16_expr_int, 3);
	// Words after the variable name are ignored, and a successful store prints nothing.
	EXPECT_EQ(RunConsole("eval + 1 2 h16_expr_str ignored words"), "");
	EXPECT_STREQ(*h16_expr_str, "3");
	EXPECT_EQ(RunConsole("eval + ab cd h16_expr_str"), "");
	EXPECT_STREQ(*h16_expr_str, "abcd");
	// The product 1e310 exceeds the range of a double, so infinity is stored as text.
	EXPECT_EQ(RunConsole("eval * 1e300 1e10 h16_expr_str"), "");
	EXPECT_STREQ(*h16_expr_str, "inf");
	EXPECT_EQ(RunConsole("eval 5 h16_nosuchvar"), "Unknown variable h16_nosuchvar\n");
}

TEST_F(ExprTest, TestRunsOneOfTwoCommands)
{
	h16_expr_str = "";
	h16_expr_skill = 2;
	// The variable's value takes the place of its $ name, so this compares 2 with 2 and picks the
	// first command.
	RunConsole("test = $h16_expr_skill 2 \"h16_expr_str yes\" \"h16_expr_str no\"");
	EXPECT_STREQ(*h16_expr_str, "yes");
	h16_expr_skill = 3;
	RunConsole("test = $h16_expr_skill 2 \"h16_expr_str yes\" \"h16_expr_str no\"");
	EXPECT_STREQ(*h16_expr_str, "no");

	// Without a false command nothing runs; NaN counts as true.
	h16_expr_str = "";
	RunConsole("test 0 \"h16_expr_str yes\"");
	EXPECT_STREQ(*h16_expr_str, "");
	RunConsole("test / 0 0 \"h16_expr_str nan\"");
	EXPECT_STREQ(*h16_expr_str, "nan");
	// Several commands in one argument, and a text value read as a number.
	RunConsole("test abc \"h16_expr_str a\" \"h16_expr_str b; h16_expr_int 7\"");
	// The text abc reads as 0, so the second argument runs, and its semicolon separates two
	// commands.
	EXPECT_STREQ(*h16_expr_str, "b");
	EXPECT_EQ(*h16_expr_int, 7);
}

TEST_F(ExprTest, TestWithoutACommandPrintsItsUsage)
{
	EXPECT_EQ(RunConsole("test 1"), "Usage: test <expr> <true cmd> [false cmd]\n");
	EXPECT_EQ(RunConsole("test"), "Usage: test <expr> <true cmd> [false cmd]\n");
	EXPECT_EQ(RunConsole("test + 1"), "Missing argument to +\nUsage: test <expr> <true cmd> [false cmd]\n");
}

// The 5000 nested operators are five times the limit of 1000.
TEST_F(ExprTest, DeepExpressionsFailInsteadOfExhaustingTheStack)
{
	std::string text = "eval";
	for (int i = 0; i < 5000; ++i)
	{
		text += " !";
	}
	text += " 0";
	std::string out = RunConsole(text);
	// Only the first line is compared. Without any newline, npos + 1 wraps to 0 and the empty
	// result fails the check.
	EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Expression nested more than 1000 deep\n");
	EXPECT_NE(out.find("Usage: eval <expression> [variable]\n"), std::string::npos);
}
