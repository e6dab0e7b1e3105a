// The interpreter: modules assembled here and run, their results read back through the script's
// result value and the variables; faults end the script with a message and leave the game alone.
#include <limits.h>

#include <functional>

#include <gtest/gtest.h>

#include "support/acsassembler.h"
#include "support/consolecapture.h"

#include "g_level.h"
#include "gi.h"
#include "p_acs.h"

using testsupport::AcsAssembler;
using testsupport::CaptureConsole;
using testsupport::LoadAcsModule;

namespace
{

static const AcsAssembler::Form AllForms[] = {
	AcsAssembler::Classic, AcsAssembler::Chunked, AcsAssembler::Compact,
	AcsAssembler::WrappedChunked, AcsAssembler::WrappedCompact,
};

class InterpTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		P_ClearACSVars(true);
		level.flags2 = 0;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		FBehavior::StaticUnloadModules();
		P_ClearACSVars(true);
	}

	// Loads the module with script 1 starting at code offset 32 and runs it at once; the result
	// is what the script set as its result (1 when it set none).
	int Run(AcsAssembler &a, std::vector<int> args = {}, int argcount = 0)
	{
		a.Script(1, SCRIPT_Closed, argcount, 32);
		FBehavior *m = LoadAcsModule(a.Build());
		EXPECT_NE(m, nullptr);
		EXPECT_TRUE(m != nullptr && m->IsGood());
		return P_StartScript(nullptr, nullptr, 1, nullptr, args.data(), int(args.size()), START_WantResult);
	}

	static bool NoScriptsLeft()
	{
		return DACSThinker::ActiveThinker == nullptr || DACSThinker::ActiveThinker->HeadScript == nullptr;
	}
	static void Tick()
	{
		ASSERT_NE(DACSThinker::ActiveThinker, nullptr);
		DACSThinker::ActiveThinker->Tick();
	}
};

// Binary operations: S2 op S1.
struct BinaryCase { int pcode; int32_t a, b, result; };
static const BinaryCase binaryCases[] = {
	{ 14, 2, 3, 5 }, { 14, INT_MAX, 1, INT_MIN }, { 15, 2, 3, -1 }, { 15, INT_MIN, 1, INT_MAX },
	{ 16, -4, 6, -24 }, { 16, 0x10000, 0x10000, 0 },
	{ 17, -7, 2, -3 }, { 17, 7, -2, -3 }, { 18, -7, 2, -1 }, { 18, 7, -2, 1 }, { 18, INT_MIN, -1, 0 },
	// The quotient that does not fit wraps, so the script goes on as it does for the remainder.
	{ 17, INT_MIN, -1, INT_MIN }, { 17, INT_MIN, 1, INT_MIN }, { 17, INT_MAX, -1, -INT_MAX },
	{ 19, 4, 4, 1 }, { 19, 4, 5, 0 }, { 20, 4, 5, 1 }, { 21, -1, 0, 1 }, { 21, 0, -1, 0 },
	{ 22, 0, -1, 1 }, { 23, 3, 3, 1 }, { 24, 2, 3, 0 },
	{ 70, 2, 3, 1 }, { 70, 2, 0, 0 }, { 71, 0, 0, 0 }, { 71, 0, -5, 1 },
	{ 72, 0xF0, 0x3C, 0x30 }, { 73, 0xF0, 0x0F, 0xFF }, { 74, 0xFF, 0x0F, 0xF0 },
	{ 76, 1, 33, 2 }, { 76, 1, 31, INT_MIN }, { 77, -8, 1, -4 }, { 77, 256, 36, 16 },
	{ 136, 3 << 16, 1 << 15, 3 << 15 }, { 136, -(2 << 16), 3 << 16, -(6 << 16) },
	{ 137, 3 << 16, 2 << 16, 3 << 15 }, { 137, 5, 0, 0x7FFFFFFF }, { 137, -5, 0, INT_MIN },
	{ 137, 0x7FFFFFFF, 1, 0x7FFFFFFF },
	{ 222, 1 << 16, 0, 0 }, // The angle table gives the quarter turn as the value just below it.
	{ 222, 0, 1 << 16, 0x3FFF },
};

TEST_F(InterpTest, BinaryOperationsInEveryLayout)
{
	for (AcsAssembler::Form form : AllForms)
	{
		for (const BinaryCase &c : binaryCases)
		{
			AcsAssembler a(form);
			a.Push(c.a).Push(c.b).Op(c.pcode).Op(257).End();
			EXPECT_EQ(Run(a), c.result) << "p-code " << c.pcode << " of " << c.a << ", " << c.b << " form " << form;
			EXPECT_TRUE(NoScriptsLeft());
			TearDown();
		}
	}
}

TEST_F(InterpTest, UnaryOperations)
{
	static const struct { int pcode; int32_t a, result; } cases[] = {
		{ 75, 0, 1 }, { 75, 9, 0 }, { 78, 5, -5 }, { 78, INT_MIN, INT_MIN }, { 330, 0, -1 },
		{ 220, 0, 0 }, { 220, 0x4000, 65536 }, { 221, 0, 65536 }, { 221, 0x8000, -65536 },
	};
	for (const auto &c : cases)
	{
		AcsAssembler a;
		a.Push(c.a).Op(c.pcode).Op(257).End();
		EXPECT_EQ(Run(a), c.result) << c.pcode << " of " << c.a;
		TearDown();
	}
}

TEST_F(InterpTest, ConstantsAndStack)
{
	struct Case { const char *what; std::function<void(AcsAssembler &)> code; int32_t result; };
	const Case cases[] = {
		{ "push byte", [](AcsAssembler &a) { a.Op(167).Byte(200); }, 200 },
		{ "push bytes", [](AcsAssembler &a) { a.Op(175).Byte(3).Byte(1).Byte(2).Byte(3).Op(14).Op(14); }, 6 },
		{ "push 2 bytes", [](AcsAssembler &a) { a.Op(176).Byte(9).Byte(4).Op(15); }, 5 },
		{ "push 5 bytes", [](AcsAssembler &a) { a.Op(179).Byte(1).Byte(2).Byte(3).Byte(4).Byte(5).Op(54).Op(54).Op(54).Op(54); }, 1 },
		{ "drop", [](AcsAssembler &a) { a.Push(7).Push(8).Op(54); }, 7 },
		{ "dup", [](AcsAssembler &a) { a.Push(7).Op(216).Op(14); }, 14 },
		{ "swap", [](AcsAssembler &a) { a.Push(7).Push(2).Op(217).Op(15); }, -5 },
	};
	for (AcsAssembler::Form form : { AcsAssembler::Chunked, AcsAssembler::Compact })
	{
		for (const Case &c : cases)
		{
			AcsAssembler a(form);
			c.code(a);
			a.Op(257).End();
			EXPECT_EQ(Run(a), c.result) << c.what << " form " << form;
			TearDown();
		}
	}
}

TEST_F(InterpTest, Branches)
{
	for (AcsAssembler::Form form : AllForms)
	{
		// A loop that sums 1 to 10 in a local.
		AcsAssembler a(form);
		int loop = a.NewLabel(), done = a.NewLabel();
		a.Push(10).Op1(25, 0);				// local 0 = 10
		a.Place(loop);
		a.Op1(28, 0).Jump(79, done);			// while local 0
		a.Op1(28, 0).Op1(31, 1);				// local 1 += local 0
		a.Op1(49, 0).Jump(52, loop);			// local 0--
		a.Place(done);
		a.Op1(28, 1).Op(257).End();
		EXPECT_EQ(Run(a), 55) << "form " << form;
		TearDown();
	}
}

TEST_F(InterpTest, CaseTests)
{
	// JumpIfCase: a test that does not match keeps the value for the next test.
	for (int value : { 1, 2, 3 })
	{
		AcsAssembler a;
		int one = a.NewLabel(), two = a.NewLabel();
		a.Push(value);
		a.Op(84).Imm(1).ImmLabel(one);
		a.Op(84).Imm(2).ImmLabel(two);
		a.Op(257).End();						// default: the value itself is left
		a.Place(one).Push(100).Op(257).End();
		a.Place(two).Push(200).Op(257).End();
		EXPECT_EQ(Run(a), value == 1 ? 100 : value == 2 ? 200 : 3);
		TearDown();
	}
	// JumpCaseTable: sorted pairs after the code is aligned; no match leaves the value.
	static const struct { int count; int32_t value; int32_t result; } cases[] = {
		{ 0, 5, 5 }, { 3, -10, 1000 }, { 3, 0, 2000 }, { 3, 77, 3000 }, { 3, 1, 1 }, { 1, -10, 1000 },
	};
	for (AcsAssembler::Form form : { AcsAssembler::Chunked, AcsAssembler::Compact })
	{
		for (const auto &c : cases)
		{
			AcsAssembler a(form);
			int targets[3] = { a.NewLabel(), a.NewLabel(), a.NewLabel() };
			const int32_t values[3] = { -10, 0, 77 };
			a.Push(c.value).Op(256).Align4().Imm(c.count);
			for (int i = 0; i < c.count; i++) a.Imm(values[i]).ImmLabel(targets[i]);
			a.Op(257).End();
			for (int i = 0; i < 3; i++) a.Place(targets[i]).Push(1000 * (i + 1)).Op(257).End();
			EXPECT_EQ(Run(a), c.result) << c.count << " " << c.value << " form " << form;
			TearDown();
		}
	}
}

TEST_F(InterpTest, JumpStackUsesTheJumpTable)
{
	AcsAssembler a;
	int t0 = a.NewLabel(), t1 = a.NewLabel();
	a.JumpTarget(t0);
	a.JumpTarget(t1);
	a.Push(1).Op(363);
	a.Place(t0).Push(10).Op(257).End();
	a.Place(t1).Push(11).Op(257).End();
	EXPECT_EQ(Run(a), 11);
}

// Every operation on every scope, starting from 12 with operand 5.
TEST_F(InterpTest, VariablesOfEveryScope)
{
	// Plain scopes: assign, push, then the operation with 5.
	struct Scope { const char *name; int assign, push, add; };
	const Scope scopes[] = {
		{ "local", 25, 28, 31 }, { "map", 26, 29, 32 }, { "world", 27, 30, 33 }, { "global", 181, 182, 183 },
	};
	// The operation p-codes relative to the scope's add: sub +3, mul +6, div +9, mod +12, inc +15, dec +18.
	static const struct { int offset; int32_t result; } ops[] = {
		{ 0, 17 }, { 3, 7 }, { 6, 60 }, { 9, 2 }, { 12, 2 }, { 15, 13 }, { 18, 11 },
	};
	static const int bitPCodes[4][5] = {
		{ 291, 298, 305, 312, 319 }, { 292, 299, 306, 313, 320 }, { 293, 300, 307, 314, 321 }, { 294, 301, 308, 315, 322 },
	};
	static const int32_t bitResults[5] = { 12 & 5, 12 ^ 5, 12 | 5, 12 << 5, 12 >> 5 };
	for (int s = 0; s < 4; s++)
	{
		const Scope &scope = scopes[s];
		int index = s == 0 ? 3 : s == 3 ? 63 : s == 1 ? 127 : 255;
		auto run = [&](int pcode, bool unary, int32_t expected)
		{
			AcsAssembler a;
			a.Push(12).Op1(scope.assign, index);
			if (!unary) a.Push(5);
			a.Op1(pcode, index).Op1(scope.push, index).Op(257).End();
			EXPECT_EQ(Run(a), expected) << scope.name << " p-code " << pcode;
			TearDown();
		};
		for (const auto &op : ops)
		{
			int pcode = s == 3 ? 183 + op.offset / 3 : scope.add + op.offset;
			run(pcode, op.offset >= 15, op.result);
		}
		for (int b = 0; b < 5; b++) run(bitPCodes[s][b], false, bitResults[b]);
	}
	// World and global variables outlive the script.
	AcsAssembler a;
	a.Push(4).Op1(27, 9).Push(6).Op1(181, 8).End();
	Run(a);
	EXPECT_EQ(ACS_WorldVars[9], 4);
	EXPECT_EQ(ACS_GlobalVars[8], 6);
}

TEST_F(InterpTest, ArraysOfEveryScope)
{
	// Map array 0 in map variable 1 with 4 elements; local array 0 of script 1 with 4 elements.
	struct Scope { const char *name; int base; int index; };
	// The p-codes in order assign, push, add, sub, mul, div, mod, inc, dec, and, xor, or, shl, shr.
	static const int pcodes[4][14] = {
		{ 208, 207, 209, 210, 211, 212, 213, 214, 215, 295, 302, 309, 316, 323 },
		{ 227, 226, 228, 229, 230, 231, 232, 233, 234, 296, 303, 310, 317, 324 },
		{ 236, 235, 237, 238, 239, 240, 241, 242, 243, 297, 304, 311, 318, 325 },
		{ 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377 },
	};
	static const int32_t results[14] = { 12, 12, 17, 7, 60, 2, 2, 13, 11, 12 & 5, 12 ^ 5, 12 | 5, 12 << 5, 12 >> 5 };
	for (int s = 0; s < 4; s++)
	{
		int index = s == 0 ? 1 : 0;
		for (int op = 2; op < 14; op++)
		{
			AcsAssembler a;
			a.MapArray(1, 4);
			a.ScriptArrays(1, { 4 });
			a.Push(2).Push(12).Op1(pcodes[s][0], index);		// element 2 = 12
			bool unary = op == 7 || op == 8;
			a.Push(2);
			if (!unary) a.Push(5);
			a.Op1(pcodes[s][op], index);
			a.Push(2).Op1(pcodes[s][1], index).Op(257).End();
			EXPECT_EQ(Run(a), results[op]) << "scope " << s << " op " << op;
			TearDown();
		}
	}
	// Outside its bounds a map or local array reads 0 and ignores writes; a world array element
	// read before any write is 0 and then exists.
	AcsAssembler a;
	a.MapArray(1, 4);
	a.ScriptArrays(1, { 4 });
	a.Push(4).Push(99).Op1(208, 1).Push(-1).Push(99).Op1(364, 0);
	a.Push(4).Op1(207, 1).Push(-1).Op1(365, 0).Op(14);
	a.Push(1234).Op1(226, 7).Op(14).Op(257).End();
	EXPECT_EQ(Run(a), 0);
	EXPECT_NE(ACS_WorldArrays[7].CheckKey(1234), nullptr);
}

TEST_F(InterpTest, Functions)
{
	for (AcsAssembler::Form form : { AcsAssembler::Chunked, AcsAssembler::Compact })
	{
		AcsAssembler a(form);
		int sum = a.NewLabel(), fact = a.NewLabel(), recurse = a.NewLabel(), none = a.NewLabel();
		// sum(2, 3) * 10 + fact(5) through a function value, with a discarded call between and a
		// call of a function that returns without a value (0 for a caller that keeps it).
		a.Push(2).Push(3).Op1(203, 0);
		a.Push(10).Op(16);
		a.Push(9).Push(9).Op1(204, 0);
		a.Push(5).Op1(359, 1).Op(360);
		a.Op(14);
		a.Op1(203, 2).Op(14);
		a.Op(257).End();
		a.Place(sum).Op1(28, 0).Op1(28, 1).Op(14).Op(206);
		a.Place(fact).Op1(28, 0).Push(1).Op(23).Jump(79, recurse).Push(1).Op(206);
		a.Place(recurse).Op1(28, 0).Op1(28, 0).Push(1).Op(15).Op1(203, 1).Op(16).Op(206);
		// A local beyond the arguments starts at 0.
		a.Place(none).Op1(28, 0).Op(54).Op(205);
		a.FunctionAt(2, 0, true, sum);
		a.FunctionAt(1, 0, true, fact);
		a.FunctionAt(0, 1, false, none);
		EXPECT_EQ(Run(a), 50 + 120) << "form " << form;
		EXPECT_TRUE(NoScriptsLeft());
		TearDown();
	}
}

TEST_F(InterpTest, DelayInsideAFunctionResumes)
{
	AcsAssembler a;
	int f = a.NewLabel();
	a.Push(40).Push(2).Op1(203, 0).Op(14).Op1(26, 0).End();	// map 0 = 40 + f(2)
	a.Place(f).Op(56).Imm(2).Op1(28, 0).Push(1).Op(14).Op(206);	// delay 2; return arg + 1
	a.FunctionAt(1, 0, true, f);
	a.Script(1, SCRIPT_Closed, 0, 32);
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, 0), 1);
	Tick();
	Tick();
	EXPECT_EQ(*m->MapVarSlots[0], 0);
	Tick();
	EXPECT_EQ(*m->MapVarSlots[0], 43);
	EXPECT_TRUE(NoScriptsLeft());
}

// Faults end the script with a message; the stack and variables are left as they were.
TEST_F(InterpTest, FaultsEndTheScript)
{
	struct Case { const char *what; std::function<void(AcsAssembler &)> code; const char *message; };
	const Case cases[] = {
		{ "divide", [](AcsAssembler &a) { a.Push(1).Push(0).Op(17); }, "Divide by zero in script 1" },
		{ "modulus", [](AcsAssembler &a) { a.Push(1).Push(0).Op(18); }, "Modulus by zero in script 1" },
		{ "local divide", [](AcsAssembler &a) { a.Push(0).Op1(40, 0); }, "Divide by zero in script 1" },
		{ "array modulus", [](AcsAssembler &a) { a.Push(0).Push(0).Op1(232, 0); }, "Modulus by zero in script 1" },
		{ "underflow", [](AcsAssembler &a) { a.Push(1).Op(14); }, "Stack underflow in script 1" },
		{ "empty drop", [](AcsAssembler &a) { a.Op(54); }, "Stack underflow in script 1" },
		{ "overflow of the stack", [](AcsAssembler &a) { int l = a.NewLabel(); a.Place(l).Push(1).Jump(52, l); }, "Stack overflow in script 1" },
		{ "unknown", [](AcsAssembler &a) { a.Op(105); }, "Unknown P-Code 105 in script 1" },
		{ "beyond the set", [](AcsAssembler &a) { a.Op(381); }, "Unknown P-Code 381 in script 1" },
		{ "past the end", [](AcsAssembler &a) { a.Op(3); }, "Code ran past the end of the module in script 1" },
		{ "jump outside", [](AcsAssembler &a) { a.Op(52).Imm(0x7FFFFFF0); }, "Jump outside the module in script 1" },
		{ "jump negative", [](AcsAssembler &a) { a.Op(52).Imm(-4); }, "Jump outside the module in script 1" },
		{ "case table", [](AcsAssembler &a) { a.Push(1).Op(256).Align4().Imm(1000); }, "Case table runs past the end of the module in script 1" },
		{ "case table count", [](AcsAssembler &a) { a.Push(1).Op(256).Align4().Imm(-1); }, "Case table runs past the end of the module in script 1" },
		{ "local index", [](AcsAssembler &a) { a.Op1(28, 20); }, "Variable index out of range in script 1" },
		{ "map index", [](AcsAssembler &a) { a.Op1(29, 128); }, "Variable index out of range in script 1" },
		{ "world index", [](AcsAssembler &a) { a.Op1(48, 256); }, "Variable index out of range in script 1" },
		{ "global index", [](AcsAssembler &a) { a.Push(1).Op1(181, 64); }, "Variable index out of range in script 1" },
		{ "world array", [](AcsAssembler &a) { a.Push(1).Op1(226, -1); }, "Array number out of range in script 1" },
		{ "global array", [](AcsAssembler &a) { a.Push(1).Op1(235, 64); }, "Array number out of range in script 1" },
		{ "function", [](AcsAssembler &a) { a.Op1(203, 5); }, "Function 5 in script 1 out of range" },
		{ "function value", [](AcsAssembler &a) { a.Push(0x00300000).Op(360); }, "Function 0 in script 1 out of range" },
		{ "return", [](AcsAssembler &a) { a.Op(205); }, "Return outside a function in script 1" },
		{ "jump table", [](AcsAssembler &a) { a.Push(0).Op(363); }, "Jump table entry out of range in script 1" },
		{ "runaway", [](AcsAssembler &a) { int l = a.NewLabel(); a.Place(l).Jump(52, l); }, "Runaway script 1 terminated" },
	};
	for (const Case &c : cases)
	{
		AcsAssembler a;
		c.code(a);
		std::string out = CaptureConsole([&] { Run(a); });
		EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
		EXPECT_TRUE(NoScriptsLeft()) << c.what;
		TearDown();
	}
	// The compact encoding: 255 and 255 make 4335.
	AcsAssembler a(AcsAssembler::Compact);
	a.Byte(255).Byte(255);
	std::string out = CaptureConsole([&] { Run(a); });
	EXPECT_NE(out.find("Unknown P-Code 4335 in script 1"), std::string::npos) << out;
}

TEST_F(InterpTest, DivisionByZeroLeavesTheVariable)
{
	AcsAssembler a;
	a.Push(7).Op1(27, 3).Push(0).Op1(42, 3).End();
	CaptureConsole([&] { Run(a); });
	EXPECT_EQ(ACS_WorldVars[3], 7);
}

TEST_F(InterpTest, OutOfStackSpace)
{
	// A function that calls itself for ever, each call taking 200 slots.
	AcsAssembler a;
	int f = a.NewLabel();
	a.Op1(204, 0).End();
	a.Place(f).Op1(204, 0).Op(205);
	a.FunctionAt(0, 200, false, f);
	std::string out = CaptureConsole([&] { Run(a); });
	EXPECT_NE(out.find("Out of stack space in script 1"), std::string::npos) << out;
	EXPECT_TRUE(NoScriptsLeft());
}

TEST_F(InterpTest, RunawayBound)
{
	// 2,000,000 p-codes then a delay goes on; one more p-code is a runaway.
	for (int extra : { 0, 1 })
	{
		AcsAssembler a;
		int loop = a.NewLabel();
		// 3 p-codes per pass: dec, push, jump-if-true; before: push + assign.
		const int passes = (2000000 - 2 - 1) / 3;
		a.Push(passes).Op1(25, 0);
		for (int i = 0; i < extra + (2000000 - 2 - 1) % 3; i++) a.Op(0);
		a.Place(loop).Op1(49, 0).Op1(28, 0).Jump(53, loop);
		a.Op(56).Imm(1).Push(1).Op1(26, 0).End();
		std::string out = CaptureConsole([&] { Run(a); });
		EXPECT_EQ(out.find("Runaway") != std::string::npos, extra == 1) << out;
		EXPECT_EQ(NoScriptsLeft(), extra == 1);
		TearDown();
	}
}

TEST_F(InterpTest, Delays)
{
	static const struct { int count; int game; int runs; } cases[] = {
		{ 1, 0, 1 }, { 3, 0, 3 }, { 0, 0, 0 }, { -5, 0, 0 }, { 3, GAME_Sorvu, 4 },
	};
	for (const auto &c : cases)
	{
		gameinfo.gametype = c.game;
		for (int pcode : { 55, 56, 173 })
		{
			if (pcode == 173 && c.count < 0) continue;
			AcsAssembler a(AcsAssembler::Classic);
			if (pcode == 55) a.Push(c.count).Op(55);
			else if (pcode == 56) a.Op(56).Imm(c.count);
			else a.Op(173).Byte(uint8_t(c.count));
			a.Push(1).Op1(27, 0).End();
			Run(a);
			for (int t = 0; t < c.runs; t++)
			{
				EXPECT_EQ(ACS_WorldVars[0], 0) << c.count << " tic " << t;
				Tick();
			}
			EXPECT_EQ(ACS_WorldVars[0], 1) << c.count << " p-code " << pcode;
			TearDown();
		}
	}
	gameinfo.gametype = 0;
}

TEST_F(InterpTest, RandomStaysInRange)
{
	for (int pcode : { 57, 58, 174 })
	{
		AcsAssembler a;
		// Twenty draws between 3 and 6 (given the wrong way round to 57), each checked.
		for (int i = 0; i < 20; i++)
		{
			if (pcode == 57) a.Push(6).Push(3).Op(57);
			else if (pcode == 58) a.Op(58).Imm(3).Imm(6);
			else a.Op(174).Byte(3).Byte(6);
			a.Op(216).Push(3).Op(24).Op(217).Push(6).Op(23).Op(70).Op1(31, 0);
		}
		a.Op1(28, 0).Op(257).End();
		EXPECT_EQ(Run(a), 20) << pcode;
		TearDown();
	}
}

}
