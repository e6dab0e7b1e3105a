// Tests of the expression parser (precedence, grouping, the one-prefix rule, syntax errors, the
// bounds on nesting and length) and of the state parameter list with its readers.

#include <gtest/gtest.h>
#include <string>

#include "thingdef_exp.h"
#include "dobject.h"
#include "engineerrors.h"
#include "s_sound.h"
#include "sc_man.h"
#include "support/consolecapture.h"
#include "support/expression.h"

using namespace testsupport;

//==========================================================================
//
// The parser
//
//==========================================================================

// Each row: an expression and the int it folds to, showing how the grammar groups it.
struct GroupingCase { const char *text; int expected; };
static const GroupingCase groupingCases[] = {
	{ "1 + 2 * 3", 7 }, { "(1 + 2) * 3", 9 }, { "1 << 2 + 1", 8 }, { "1 | 2 == 2", 1 },
	{ "10 - 4 - 3", 3 }, { "64 / 4 / 2", 8 }, { "2 < 3 == 1", 1 }, { "6 & 3 ^ 1", 3 }, { "1 | 6 & 3", 3 },
	{ "1 ^ 3 | 4", 6 }, { "0 && 0 || 1", 1 }, { "1 || 0 && 0", 1 }, { "-2 * 3", -6 }, { "-(-1)", 1 },
	// a ? b : c ? d : e groups to the right; a || b ? c : d takes a || b as the condition.
	{ "0 ? 1 : 0 ? 2 : 3", 3 }, { "1 ? 1 : 0 ? 2 : 3", 1 }, { "0 || 1 ? 5 : 6", 5 },
	{ "1 ? 0 ? 7 : 8 : 9", 8 }, { "~1 + 1", -1 }, { "!1 + 1", 1 }, { "TRUE + False", 1 }, { "ABS(-3)", 3 },
	{ "1 <= 1 != 0", 1 }, { "8 >>> 1 >> 1", 2 }, { "0x10 + 010", 24 },
};

TEST(ExpressionParser, GroupsByPrecedence)
{
	for (const GroupingCase &c : groupingCases)
	{
		EXPECT_EQ(FoldText(c.text).GetInt(), c.expected) << c.text;
	}
}

TEST(ExpressionParser, StringsAndNamesAreNames)
{
	for (const char *text : { "\"Spawn\"", "'Spawn'", "'spawn'" })
	{
		ExpVal v = FoldText(text);
		EXPECT_EQ(v.Type, VK_Name) << text;
		EXPECT_EQ(v.GetName(), FName("Spawn")) << text;
	}
}

// Each row: a text with a syntax error and the script error that stops the load.
struct SyntaxCase { const char *text; const char *error; };
static const SyntaxCase syntaxCases[] = {
	{ "randompick()", "Unexpected token ')'" },
	{ "random(1, 2, 3)", "Expected ')' but got ',' instead." },
	{ "- -1", "Unexpected token '-'" },
	{ "!-1", "Unexpected token '-'" },
	{ "-~1", "Unexpected token '~'" },
	{ "--1", "Unexpected token '--'" },
	{ "(1 + 2", "Missing token (unexpected end of file)." },
	{ "1 +", "Missing token (unexpected end of file)." },
	{ "abs 1", "Expected '(' but got integer constant '1' instead." },
	{ "random[1](1, 2)", "Expected identifier but got integer constant '1' instead." },
	{ "1 ? 2", "Missing token (unexpected end of file)." },
	{ "1 ? 2 ; 3", "Expected ':' but got ';' instead." },
	{ "x[1", "Missing token (unexpected end of file)." },
	{ "foo(1 2)", "Expected ')' but got integer constant '2' instead." },
	{ ";", "Unexpected token ';'" },
	{ "", "Missing token (unexpected end of file)." },
};

TEST(ExpressionParser, SyntaxErrorsStopTheLoad)
{
	for (const SyntaxCase &c : syntaxCases)
	{
		ParsedExpression p = ParseText(c.text);
		EXPECT_EQ(p.tree, nullptr) << c.text;
		EXPECT_NE(p.scriptError.find(c.error), std::string::npos) << c.text << ": " << p.scriptError;
		EXPECT_EQ(p.scriptError.rfind("Script error, \"expr\" line 1:\n", 0), 0u) << c.text;
	}
}

TEST(ExpressionParser, TheTokenAfterTheExpressionStaysUnread)
{
	FScanner sc;
	const char text[] = "1 + 2, 5)";
	sc.OpenMem("expr", text, int(sizeof(text) - 1));
	std::unique_ptr<FxExpression> x(ParseExpression(sc, nullptr));
	ASSERT_NE(x, nullptr);
	EXPECT_EQ(x->EvalExpression(nullptr).GetInt(), 3);
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.TokenType, ',');
}

TEST(ExpressionParser, CallsAndIdentifiersDiffer)
{
	ParsedExpression call = ParseText("foo()");
	EXPECT_EQ(call.tree, nullptr);
	EXPECT_NE(call.printed.find("Call to unknown function 'foo'"), std::string::npos);
	ParsedExpression ident = ParseText("foo");
	ASSERT_NE(ident.tree, nullptr);
	EXPECT_NE(ident.printed.find("Unknown identifier 'foo'"), std::string::npos);
}

// Nesting and length are bounded so that a hostile lump cannot exhaust the stack of the parser,
// the resolver or the evaluator.
TEST(ExpressionParser, NestingDepthIsBounded)
{
	auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };

	EXPECT_EQ(FoldText(nested(63)).GetInt(), 1);
	ParsedExpression deep = ParseText(nested(64));
	EXPECT_EQ(deep.tree, nullptr);
	EXPECT_EQ(deep.scriptError, "Script error, \"expr\" line 1:\nExpression nested too deeply (more than 64 levels)\n");

	ParsedExpression deepNegation = ParseText(std::string(100000, '-'));
	EXPECT_NE(deepNegation.scriptError.find("Unexpected token"), std::string::npos);
	std::string brackets;
	for (int i = 0; i < 100000; i++) brackets += "x[";
	ParsedExpression deepBrackets = ParseText(brackets);
	EXPECT_NE(deepBrackets.scriptError.find("Expression nested too deeply"), std::string::npos);
}

TEST(ExpressionParser, LengthIsBounded)
{
	auto sum = [](int terms) {
		std::string text = "1";
		for (int i = 1; i < terms; i++) text += "+1";
		return text;
	};
	EXPECT_EQ(FoldText(sum(1000)).GetInt(), 1000);
	ParsedExpression longer = ParseText(sum(1001));
	EXPECT_EQ(longer.tree, nullptr);
	EXPECT_EQ(longer.scriptError, "Script error, \"expr\" line 1:\nExpression too long (more than 2000 terms)\n");
}

//==========================================================================
//
// The state parameter list
//
//==========================================================================

namespace
{

// Leaves the list empty for the next test.
struct StateParamsTest : public ::testing::Test
{
	void SetUp() override { StateParams.Clear(); }
	void TearDown() override { StateParams.Clear(); }

	static FxExpression *Parsed(const char *text)
	{
		ParsedExpression p = ParseText(text);
		EXPECT_NE(p.tree, nullptr) << text;
		return p.tree.release();
	}
};

// A node that resolution leaves unresolved, as only a faulty node would.
class FxNeverResolved : public FxExpression
{
public:
	FxNeverResolved() : FxExpression(VOzirirPosition("expr", 4)) {}
	FxExpression *Resolve(FCompileContext &) override { return this; }
};

}

TEST_F(StateParamsTest, SlotsAddReserveSetAndGet)
{
	EXPECT_EQ(StateParams.Add(Parsed("2 * 4"), nullptr, false), 0);
	EXPECT_EQ(StateParams.Reserve(3, nullptr), 1);
	EXPECT_EQ(StateParams.Size(), 4u);
	EXPECT_EQ(StateParams.Get(1), nullptr);
	StateParams.Set(2, Parsed("5"));
	StateParams.Set(-1, nullptr);
	StateParams.Set(4, nullptr);

	EXPECT_EQ(StateParams.ResolveAll(), 0);
	ASSERT_NE(StateParams.Get(0), nullptr);
	EXPECT_TRUE(StateParams.Get(0)->isConstant());
	EXPECT_EQ(EvalExpressionI(0, nullptr), 8);
	EXPECT_EQ(EvalExpressionI(2, nullptr), 5);
	EXPECT_EQ(StateParams.Get(-1), nullptr);
	EXPECT_EQ(StateParams.Get(int(StateParams.Size())), nullptr);
	EXPECT_EQ(EvalExpressionI(1, nullptr), 0);
	EXPECT_EQ(EvalExpressionI(0xFFFFFFFF, nullptr), 0);
	EXPECT_EQ(EvalExpressionF(1000, nullptr), 0.0);
}

// Two states that use the same defaults read the same expressions; the copies own nothing.
TEST_F(StateParamsTest, CopiesShareTheExpressionsOfTheirSource)
{
	int defaults = StateParams.Add(Parsed("3"), nullptr, true);
	StateParams.Add(nullptr, nullptr, true);
	StateParams.Add(Parsed("'See'"), nullptr, true);
	int first = StateParams.Reserve(3, nullptr);
	StateParams.Copy(first, defaults, 3);
	int second = StateParams.Reserve(3, nullptr);
	StateParams.Copy(second, defaults, 3);
	// A parameter written in the state line replaces its copy.
	StateParams.Set(second, Parsed("7"));

	EXPECT_EQ(StateParams.ResolveAll(), 0);
	EXPECT_EQ(StateParams.Get(first), StateParams.Get(defaults));
	EXPECT_EQ(StateParams.Get(first + 1), nullptr);
	EXPECT_EQ(StateParams.Get(first + 2), StateParams.Get(defaults + 2));
	EXPECT_EQ(StateParams.Get(second + 2), StateParams.Get(defaults + 2));
	EXPECT_EQ(EvalExpressionI(first, nullptr), 3);
	EXPECT_EQ(EvalExpressionI(second, nullptr), 7);
	EXPECT_EQ(EvalExpressionName(second + 2, nullptr), FName("See"));
	// Clear deletes each expression once (the sanitizer build would see a double delete).
}

TEST_F(StateParamsTest, ResolutionErrorsAreCounted)
{
	StateParams.Add(Parsed("random(1, 2)"), nullptr, true);
	StateParams.Add(new FxNeverResolved, nullptr, false);
	StateParams.Add(Parsed("random(1, 2)"), nullptr, false);

	int errors = 0;
	std::string printed = CaptureConsole([&] { errors = StateParams.ResolveAll(); });
	EXPECT_EQ(errors, 2);
	EXPECT_NE(printed.find("Script error, \"expr\" line 1:\nConstant expression expected\n"), std::string::npos);
	EXPECT_NE(printed.find("Script error, \"expr\" line 4:\nExpression at index 1 not resolved\n"), std::string::npos);
}

TEST_F(StateParamsTest, ParametersAreEvaluatedEachTime)
{
	rngseed = 1234;
	FRandom::StaticClearRandom();
	int slot = StateParams.Add(Parsed("random(1, 8) * 3"), nullptr, false);
	EXPECT_EQ(StateParams.ResolveAll(), 0);
	EXPECT_FALSE(StateParams.Get(slot)->isConstant());

	bool varied = false;
	int first = EvalExpressionI(slot, nullptr);
	for (int i = 0; i < 64; i++)
	{
		int v = EvalExpressionI(slot, nullptr);
		EXPECT_TRUE(v % 3 == 0 && v >= 3 && v <= 24) << v;
		varied |= v != first;
	}
	EXPECT_TRUE(varied);
}

// Each row: a parameter and what each typed reader makes of it.
struct ReaderCase { const char *text; int i; double f; fixed_t fix; const char *name; };
static const ReaderCase readerCases[] = {
	{ "2", 2, 2.0, 0x20000, "None" },
	{ "0.5", 0, 0.5, 0x8000, "None" },
	{ "-0.00001", 0, -0.00001, 0, "None" },
	{ "-1.5", -1, -1.5, -0x18000, "None" },
	{ "65536", 65536, 65536.0, 0, "None" },
	{ "'Melee'", 0, 0.0, 0, "Melee" },
};

TEST_F(StateParamsTest, ReadersConvertToTheirType)
{
	for (const ReaderCase &c : readerCases)
	{
		int slot = StateParams.Add(Parsed(c.text), nullptr, false);
		EXPECT_EQ(EvalExpressionI(slot, nullptr), c.i) << c.text;
		EXPECT_EQ(EvalExpressionF(slot, nullptr), c.f) << c.text;
		EXPECT_EQ(EvalExpressionFix(slot, nullptr), c.fix) << c.text;
		EXPECT_EQ(EvalExpressionName(slot, nullptr), FName(c.name)) << c.text;
		EXPECT_EQ(EvalExpressionClass(slot, nullptr), nullptr) << c.text;
		EXPECT_EQ(EvalExpressionState(slot, nullptr), nullptr) << c.text;
		EXPECT_EQ(int(EvalExpressionSnd(slot, nullptr)), 0) << c.text;
		EXPECT_EQ(EvalExpressionCol(slot, nullptr), 0u) << c.text;
	}
}

// Sounds, colours, classes and states are only made by the parameter parser, as constants.
TEST_F(StateParamsTest, ReadersOfTheOtherKinds)
{
	VOzirirPosition pos("expr", 1);
	int sound = StateParams.Add(new FxConstant(FSoundID(5), pos), nullptr, false);
	int color = StateParams.Add(new FxConstant(ExpVal::MakeIndexed(VK_Color, 0x123456), pos), nullptr, false);
	int cls = StateParams.Add(new FxConstant(RUNTIME_CLASS(DObject), pos), nullptr, false);
	FState *marker = reinterpret_cast<FState *>(intptr_t(-1));
	int state = StateParams.Add(new FxConstant(marker, pos), nullptr, false);
	EXPECT_EQ(StateParams.ResolveAll(), 0);

	EXPECT_EQ(int(EvalExpressionSnd(sound, nullptr)), 5);
	EXPECT_EQ(EvalExpressionI(sound, nullptr), 0);
	EXPECT_EQ(EvalExpressionCol(color, nullptr), 0x123456u);
	EXPECT_EQ(EvalExpressionCol(sound, nullptr), 0u);
	EXPECT_EQ(EvalExpressionClass(cls, nullptr), RUNTIME_CLASS(DObject));
	EXPECT_EQ(EvalExpressionClass(color, nullptr), nullptr);
	// The default label "*" is the all-ones state, which the readers pass through.
	EXPECT_EQ(EvalExpressionState(state, nullptr), marker);
	EXPECT_EQ(EvalExpressionFix(state, nullptr), 0);
}
