// Tests of abs, the random forms and the functions called by name: the random forms draw exactly
// what their named stream would give, and leave every other stream alone; the functions give the
// table values and the exact error texts.

#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <string>
#include <vector>

#include "thingdef_exp.h"
#include "actor.h"
#include "m_random.h"
#include "tables.h"
#include "support/definitions.h"
#include "support/heldobject.h"
#include "support/expression.h"

using namespace testsupport;

namespace
{

// Every test starts the streams from one seed, as a new game or a demo does.
struct RandomFormsTest : public ::testing::Test
{
	void SetUp() override
	{
		rngseed = 0x5eed;
		FRandom::StaticClearRandom();
	}

	static std::unique_ptr<FxExpression> Parse(const char *text)
	{
		ParsedExpression p = ParseText(text);
		EXPECT_NE(p.tree, nullptr) << text << p.printed;
		if (p.tree != nullptr)
		{
			EXPECT_FALSE(p.tree->isConstant()) << text;
		}
		return std::move(p.tree);
	}

	// Draws count values of the expression from freshly seeded streams, then reseeds them, so the
	// caller can replay the same draws.
	static std::vector<ExpVal> Draw(const char *text, int count)
	{
		std::unique_ptr<FxExpression> x = Parse(text);
		FRandom::StaticClearRandom();
		std::vector<ExpVal> values;
		for (int i = 0; i < count && x != nullptr; i++)
		{
			values.push_back(x->EvalExpression(nullptr));
		}
		FRandom::StaticClearRandom();
		return values;
	}
};

}

TEST_F(RandomFormsTest, RandomDrawsFromTheDefaultExpressionStream)
{
	std::vector<ExpVal> values = Draw("random(-3, 3)", 200);
	FRandom &stream = *FRandom::StaticFindRNG("EX_Random");
	ASSERT_EQ(&stream, &pr_exrandom);
	for (const ExpVal &v : values)
	{
		EXPECT_EQ(v.Type, VK_Int);
		EXPECT_EQ(v.Int, -3 + stream(7));
	}
}

TEST_F(RandomFormsTest, EveryFormDrawsFromItsNamedStream)
{
	FRandom &stream = *FRandom::StaticFindRNG("ExprTestStream");
	FRandom::StaticClearRandom();

	std::vector<ExpVal> values = Draw("random[ExprTestStream](5, 1)", 50);
	for (const ExpVal &v : values) EXPECT_EQ(v.Int, 1 + stream(5));

	values = Draw("frandom[ExprTestStream](2.0, 1.0)", 50);
	for (const ExpVal &v : values)
	{
		EXPECT_EQ(v.Type, VK_Float);
		EXPECT_EQ(v.Float, stream(0x40000000) / double(0x40000000) * 1.0 + 1.0);
		EXPECT_TRUE(v.Float >= 1.0 && v.Float < 2.0);
	}

	values = Draw("randompick[ExprTestStream](1, 2, 4)", 50);
	static const int picks[] = { 1, 2, 4 };
	for (const ExpVal &v : values) EXPECT_EQ(v.Int, picks[stream(3)]);

	values = Draw("frandompick[ExprTestStream](1, 2.5)", 50);
	static const double fpicks[] = { 1.0, 2.5 };
	for (const ExpVal &v : values)
	{
		EXPECT_EQ(v.Type, VK_Float);
		EXPECT_EQ(v.Float, fpicks[stream(2)]);
	}

	values = Draw("random2[ExprTestStream]()", 50);
	for (const ExpVal &v : values)
	{
		EXPECT_EQ(v.Int, stream.Random2(-1));
		EXPECT_TRUE(v.Int >= -255 && v.Int <= 255);
	}

	values = Draw("random2[ExprTestStream](1)", 50);
	for (const ExpVal &v : values)
	{
		EXPECT_EQ(v.Int, stream.Random2(1));
		EXPECT_TRUE(v.Int >= -1 && v.Int <= 1);
	}

	// Two expressions naming the same stream share it.
	ParsedExpression other = ParseText("random[ExprTestStream](1, 2)");
	ASSERT_NE(other.tree, nullptr);
	EXPECT_EQ(FRandom::StaticFindRNG("ExprTestStream"), &stream);
}

// random(3, 3) still consumes a draw, so what follows stays in step.
TEST_F(RandomFormsTest, EmptyRangesStillDraw)
{
	std::vector<ExpVal> values = Draw("random(3, 3) + random(0, 0) * 100 + random(0, 9) * 1000", 20);
	for (const ExpVal &v : values)
	{
		pr_exrandom(1);
		pr_exrandom(1);
		EXPECT_EQ(v.Int, 3 + 1000 * pr_exrandom(10));
	}
}

// frandom draws before it evaluates its bounds, so a bound drawing from the same stream comes second.
TEST_F(RandomFormsTest, FrandomDrawsBeforeItsBounds)
{
	std::vector<ExpVal> values = Draw("frandom(0, random(10, 20))", 20);
	for (const ExpVal &v : values)
	{
		double fraction = pr_exrandom(0x40000000) / double(0x40000000);
		int upper = 10 + pr_exrandom(11);
		EXPECT_EQ(v.Float, fraction * upper);
	}
}

// Expressions never touch any stream but their own: the others replay as if nothing had drawn.
TEST_F(RandomFormsTest, OtherStreamsStayInStep)
{
	FRandom &other = *FRandom::StaticFindRNG("ExprTestOther");
	FRandom::StaticClearRandom();
	std::vector<uint32_t> expected;
	for (int i = 0; i < 10; i++) expected.push_back(other.GenRand32());
	uint32_t unsynced = M_Random.GenRand32();

	FRandom::StaticClearRandom();
	std::unique_ptr<FxExpression> x = Parse("random(1, 6) + frandom(0, 1) + random2() + randompick(1, 2) + random[ExprTestStream](1, 2)");
	for (int i = 0; i < 100; i++) x->EvalExpression(nullptr);
	for (int i = 0; i < 10; i++) EXPECT_EQ(other.GenRand32(), expected[i]);
	EXPECT_EQ(M_Random.GenRand32(), unsynced);
}

TEST_F(RandomFormsTest, SameSeedGivesSameSequence)
{
	std::vector<ExpVal> first = Draw("random(1, 100) + random[ExprTestStream](0, 1000)", 100);
	std::vector<ExpVal> second = Draw("random(1, 100) + random[ExprTestStream](0, 1000)", 100);
	for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(first[i].Int, second[i].Int);
}

TEST_F(RandomFormsTest, TheWholeIntRangeDoesNotTrap)
{
	std::vector<ExpVal> values = Draw("random(-2147483647 - 1, 2147483647)", 3);
	for (const ExpVal &v : values) EXPECT_EQ(v.Int, INT_MIN);
}

//==========================================================================
//
// Functions called by name
//
//==========================================================================

// Definitions are read before the renderer starts, so the table must be filled without it.
TEST(ExpressionFunctions, SinAndCosReadTheFineSineTable)
{
	struct { const char *text; double expected; } cases[] = {
		{ "Sin(30)", finesine[(ANGLE_1 * 30) >> ANGLETOFINESHIFT] / 65536.0 }, { "Cos(-90)", 0.0 },
		{ "Sin(90)", 1.0 }, { "Cos(0)", 1.0 }, { "Sin(270)", -1.0 }, { "sin(-270)", 1.0 }, { "Cos(720)", 1.0 },
		{ "Cos(180)", -1.0 }, { "Sin(1e30)", 0.0 }, { "Sqrt(16)", 4.0 }, { "Sqrt(2.25)", 1.5 },
	};
	for (auto &c : cases)
	{
		ParsedExpression p = ParseText(c.text);
		ASSERT_NE(p.tree, nullptr) << c.text;
		ExpVal v = p.tree->EvalExpression(nullptr);
		EXPECT_EQ(v.Type, VK_Float) << c.text;
		EXPECT_EQ(v.Float, c.expected) << c.text;
	}
	ParsedExpression sin30 = ParseText("Sin(30)");
	EXPECT_NEAR(sin30.tree->EvalExpression(nullptr).Float, 0.4995, 0.0001);
	ParsedExpression sqrtNegative = ParseText("Sqrt(-1)");
	EXPECT_TRUE(isnan(sqrtNegative.tree->EvalExpression(nullptr).Float));
}

// Each row: a call that may not resolve and its error.
struct FunctionErrorCase { const char *text; const char *message; };
static const FunctionErrorCase functionErrorCases[] = {
	{ "Cos()", "Cos expects 1 to 1 parameters" },
	{ "Sin(1, 2)", "Sin expects 1 to 1 parameters" },
	{ "Sqrt('a')", "numeric value expected for parameter" },
	{ "CheckClass(5)", "actor class expected for parameter" },
	{ "CheckClass(\"X\", 0, 0, 0)", "CheckClass expects 1 to 3 parameters" },
	{ "CheckClass(\"X\", 'a')", "numeric value expected for parameter" },
	{ "IsPointerEqual(0)", "IsPointerEqual expects 2 to 2 parameters" },
	{ "IsPointerEqual(0, 'a')", "numeric value expected for parameter" },
	{ "Sqrt(nosuchname2 / 0)", "Division by 0" },
};

TEST(ExpressionFunctions, ErrorsAreReportedAndCounted)
{
	for (const FunctionErrorCase &c : functionErrorCases)
	{
		ParsedExpression p = ParseText(c.text);
		EXPECT_EQ(p.tree, nullptr) << c.text;
		EXPECT_NE(p.printed.find(std::string("Script error, \"expr\" line 1:\n") + c.message + "\n"), std::string::npos)
			<< c.text << ": " << p.printed;
	}
}

TEST(ExpressionFunctions, PointerSelectorsWithoutAnActor)
{
	ParsedExpression p = ParseText("IsPointerEqual(0, 0)");
	ASSERT_NE(p.tree, nullptr);
	EXPECT_EQ(p.tree->EvalExpression(nullptr).GetInt(), 1);
	// A name that is no class gives 0, without a message.
	p = ParseText("CheckClass(\"NoSuchClassAnywhere\")");
	ASSERT_NE(p.tree, nullptr);
	EXPECT_EQ(p.tree->EvalExpression(nullptr).GetInt(), 0);
}

//==========================================================================
//
// CheckClass and IsPointerEqual on loaded classes
//
//==========================================================================

namespace
{

const char *const checkClassDefinitions = R"(
actor RodoveZuz
{
}
actor RodoveZuzChild : RodoveZuz
{
}
)";

struct CheckClassTest : public ::testing::Test
{
	static void SetUpTestSuite()
	{
		LoadedDefinitions loaded = LoadDefinitions(checkClassDefinitions);
		ASSERT_TRUE(loaded.ok) << loaded.printed << loaded.error;
	}

	static int Eval(const char *text, AActor *self)
	{
		ParsedExpression p = ParseText(text);
		EXPECT_NE(p.tree, nullptr) << text << p.printed;
		return p.tree != nullptr ? p.tree->EvalExpression(self).GetInt() : -1;
	}
};

}

TEST_F(CheckClassTest, ExactClassOrDescendants)
{
	HeldObject<AActor> heldBase(static_cast<AActor *>(Class("RodoveZuz")->CreateNew()));
	HeldObject<AActor> heldChild(static_cast<AActor *>(Class("RodoveZuzChild")->CreateNew()));
	AActor *base = heldBase.Get(), *child = heldChild.Get();

	struct { const char *text; AActor *self; int expected; } cases[] = {
		{ "CheckClass(\"RodoveZuz\")", base, 1 },
		{ "CheckClass('rodovezuz')", base, 1 },
		{ "CheckClass(\"RodoveZuz\")", child, 0 },
		{ "CheckClass(\"RodoveZuz\", 0, 1)", child, 1 },
		{ "CheckClass(\"RodoveZuz\", 0, 0.5)", child, 1 },
		{ "CheckClass(\"RodoveZuzChild\", 0, 1)", base, 0 },
		{ "CheckClass(\"RodoveZuz\", 2)", base, 0 },
		{ "CheckClass(\"RodoveZuz\", 1)", base, 0 },
		{ "CheckClass(\"NoSuchClassAnywhere\")", base, 0 },
		{ "IsPointerEqual(0, 0)", base, 1 },
		{ "IsPointerEqual(0, 2)", base, 0 },
		{ "IsPointerEqual(2, 4)", base, 1 },
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(Eval(c.text, c.self), c.expected) << c.text;
	}
}

// Bounds of either kind: random truncates float bounds, frandom and frandompick take int ones.
TEST_F(RandomFormsTest, BoundsOfEitherKind)
{
	for (const ExpVal &v : Draw("random(2.9, 2.1)", 10))
	{
		EXPECT_EQ(v.Type, VK_Int);
		EXPECT_EQ(v.Int, 2);
	}
	for (const ExpVal &v : Draw("frandom(1, 2)", 10))
	{
		EXPECT_EQ(v.Type, VK_Float);
		EXPECT_EQ(v.Float, pr_exrandom(0x40000000) / double(0x40000000) + 1.0);
	}
	for (const ExpVal &v : Draw("randompick(1.5, -2.5)", 10))
	{
		EXPECT_EQ(v.Type, VK_Int);
		EXPECT_EQ(v.Int, pr_exrandom(2) == 0 ? 1 : -2);
	}
	for (const ExpVal &v : Draw("frandompick(1, 0 ? 1 : 2.5)", 10))
	{
		EXPECT_EQ(v.Type, VK_Float);
		EXPECT_EQ(v.Float, pr_exrandom(2) == 0 ? 1.0 : 2.5);
	}
}
