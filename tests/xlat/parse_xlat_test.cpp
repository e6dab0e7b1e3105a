// Tests of translator files: the statements of the language and the tables they fill, the
// messages of faulty files with their lines, includes, and the limits that keep an add-on's file
// from asking for huge tables or endless work.

#include <gtest/gtest.h>
#include <limits.h>
#include <functional>
#include <string>
#include <vector>

#include "xlat.h"
#include "w_wad.h"
#include "support/tempfile.h"
#include "support/translator.h"

using namespace testsupport;

namespace
{

// Drives the translator parser from text to global tables. Each test packs its text as a lump,
// loads it, compares everything printed with the expected messages, then reads the tables. Those
// tables are globals that outlive a test, so they are cleared and the lumps closed after each one.
// Some tests load many texts in a row and count entries after each, so every load has to start
// from empty tables even though the lump name stays the same.
class TranslatorFile : public testing::Test
{
protected:
	void TearDown() override
	{
		P_ClearTranslator();
		// TearDown runs before the fixture's members are destroyed, so the lumps are closed while
		// dir still exists.
		Wads.DeleteAll();
	}

	// Loads the text as "xlat/t.txt", with more lumps beside it; returns what was printed.
	std::string Load(const std::string &text, std::vector<ArchiveEntry> more = {})
	{
		// The main file goes in front because the first entry is the one the helper loads. more is
		// a copy, so the caller's list stays as it was.
		more.insert(more.begin(), { "xlat/t.txt", text });
		return LoadTestTranslator(dir, more);
	}

	TempDir dir;
};

// The value of the argument expression whose last code word is at index, for a line's tag.
int Evaluate(int index, int tag, int classictype = 1)
{
	FXlatExprState state = { classictype, tag, true };
	int result = 0;
	const int *xnode = &XlatExpressions[index];
	// The word at index selects the evaluator, and its operands lie before it in the table. That
	// is why an expression argument stores the index of its last word and not of its first.
	XlatExprEval[*xnode](&result, xnode, &state);
	return result;
}

// Each argument has a two-bit kind, packed upward from XLATF_ArgKindShift. With the shift of 20
// that the first row below expects, argument 1 is in bits 22 and 23. A constant has kind 0, so a
// line with only constants has nothing set there.
int ArgKind(const FLineTrans &trans, int arg)
{
	return (trans.flags >> (XLATF_ArgKindShift + 2 * arg)) & 3;
}

}

//==========================================================================
//
// Statements
//
//==========================================================================

// Each row: a translator text, what loading it must print, and a check of the tables it fills.
struct GrammarCase
{
	const char *name;
	const char *text;
	// Compared with the whole output, so an empty string demands a silent load.
	const char *printed;
	// A failed ASSERT inside returns only from this function, so the remaining rows still run.
	std::function<void()> check;
};

TEST_F(TranslatorFile, StatementsFillTheTables)
{
	const GrammarCase cases[] = {
		{ "line type by special name, tag and a constant", "2 = 1, Door_Open(tag, 16)", "", [] {
			// Storing type 2 grows the table to cover types 0 to 2; the gaps read as special 0.
			ASSERT_EQ(SimpleLineTranslations.Size(), 3u);
			const FLineTrans &t = SimpleLineTranslations[2];
			EXPECT_EQ(t.special, 11);
			// The low bits are the number written before the comma; the kind of argument 0 sits
			// above them.
			EXPECT_EQ(t.flags, 1 | (XLATARG_Tag << 20));
			EXPECT_EQ(ArgKind(t, 0), XLATARG_Tag);
			EXPECT_EQ(ArgKind(t, 1), XLATARG_Constant);
			EXPECT_EQ(t.args[1], 16);
			EXPECT_EQ(t.args[2], 0);
			EXPECT_EQ(SimpleLineTranslations[0].special, 0);
			EXPECT_TRUE(XlatExpressions.Size() == 0);
		} },
		{ "a tag expression keeps its code, a constant one is folded",
			"3 = 0, 13(tag * 2 + 1, 4 * 8 - 1, lineid, (tag))", "", [] {
			const FLineTrans &t = SimpleLineTranslations[3];
			EXPECT_EQ(t.special, 13);
			ASSERT_EQ(ArgKind(t, 0), XLATARG_Expression);
			// The index is still the last one although constants were parsed afterwards: folding 4
			// * 8 - 1 to 31 leaves none of its code behind.
			EXPECT_EQ(t.args[0], int(XlatExpressions.Size()) - 1);
			EXPECT_EQ(Evaluate(t.args[0], 5), 11);
			EXPECT_EQ(ArgKind(t, 1), XLATARG_Constant);
			EXPECT_EQ(t.args[1], 31);
			// lineid gives the same kind as tag, and parentheses around tag do not turn it into an
			// expression.
			EXPECT_EQ(ArgKind(t, 2), XLATARG_Tag);
			EXPECT_EQ(ArgKind(t, 3), XLATARG_Tag);
		} },
		{ "precedence and associativity of constants",
			"1 = 0, 11(1 + 2 * 3, 10 - 4 - 3, 1 | 6 & 3, 7 ^ 1 | 8, -2 * -3) 2 = -(1 - 3), 11()", "", [] {
			const FLineTrans &t = SimpleLineTranslations[1];
			EXPECT_EQ(t.args[0], 7);
			// Subtraction groups from the left: 10 - 4 is 6, less 3 is 3. Grouping from the right
			// would give 9.
			EXPECT_EQ(t.args[1], 3);
			EXPECT_EQ(t.args[2], 3);
			EXPECT_EQ(t.args[3], 14);
			EXPECT_EQ(t.args[4], 6);
			// The flags may be an expression too: 1 - 3 is -2, negated 2. An empty argument list
			// is accepted.
			EXPECT_EQ(SimpleLineTranslations[2].flags, 2);
		} },
		{ "enumerations count on from an item's value, symbols are case-sensitive",
			"enum { A, B = 5, C } define D (C * 2) define d (1) DEFINE e (2)\n1 = 0, D(A, B, C, d, e)", "", [] {
			const FLineTrans &t = SimpleLineTranslations[1];
			// D is C * 2, so 12, and a symbol can stand for the special's number. Keywords ignore
			// case, as DEFINE shows, while D and d remain two symbols.
			EXPECT_EQ(t.special, 12);
			EXPECT_EQ(t.args[0], 0);
			EXPECT_EQ(t.args[1], 5);
			EXPECT_EQ(t.args[2], 6);
			EXPECT_EQ(t.args[3], 1);
			EXPECT_EQ(t.args[4], 2);
		} },
		{ "constant division by zero", "4 = 0, 11(1 / 0, 7 % 0, 6 / 2)\n5 = 0 / 0, 11()",
			"xlat/t.txt, line 0: Division by zero\nxlat/t.txt, line 0: Division by zero\n"
			"xlat/t.txt, line 1: Division by zero\n", [] {
			const FLineTrans &t = SimpleLineTranslations[4];
			EXPECT_EQ(t.special, 11);
			// A division or remainder by zero is reported and yields 0, and the statement is still
			// stored. Messages count lines from 0.
			EXPECT_EQ(t.args[0], 0);
			EXPECT_EQ(t.args[1], 0);
			EXPECT_EQ(t.args[2], 3);
			EXPECT_EQ(SimpleLineTranslations[5].flags, 0);
		} },
		{ "wrapping division and remainder of the lowest number by -1",
			"1 = 0, 11(0x80000000 / -1, 0x80000000 % -1, 0x7fffffff + 1, -0x80000000)", "", [] {
			const FLineTrans &t = SimpleLineTranslations[1];
			// The true quotient, 2147483648, does not fit an int, and plain signed division would
			// be undefined behaviour in C++. The evaluator has to handle a divisor of -1 so that
			// the result wraps back to INT_MIN and the remainder is 0.
			EXPECT_EQ(t.args[0], INT_MIN);
			EXPECT_EQ(t.args[1], 0);
			EXPECT_EQ(t.args[2], INT_MIN);
			EXPECT_EQ(t.args[3], INT_MIN);
		} },
		{ "more than five arguments", "5 = 0, 11(1, 2, 3, 4, 5, 6, tag * 7)",
			"Line special has too many arguments\n", [] {
			const FLineTrans &t = SimpleLineTranslations[5];
			EXPECT_EQ(t.args[4], 5);
			// The first five arguments stay and the surplus goes. The code compiled for tag * 7 is
			// taken out again, so neither a kind bit nor an expression word remains.
			EXPECT_EQ(t.flags >> 20, 0);
			EXPECT_TRUE(XlatExpressions.Size() == 0);
		} },
		{ "an undefined special stores nothing", "\n6 = 0, Not_A_Special(tag * 2)",
			"xlat/t.txt, line 1: Not_A_Special is undefined\n", [] {
			EXPECT_EQ(SimpleLineTranslations.Size(), 0u);
			// The argument was compiled before the statement was rejected, so its code has to be
			// removed as well.
			EXPECT_TRUE(XlatExpressions.Size() == 0);
		} },
		{ "a negative type stores nothing", "-1 = 0, 11(1)", "", [] {
			EXPECT_EQ(SimpleLineTranslations.Size(), 0u);
		} },
		{ "the highest type drops the types above it",
			"20 = 0, 11(1) 5 = 0, 12(2) maxlinespecial = 10; maxlinespecial = -2;", "", [] {
			// Type 20 had grown the table to 21 entries; a maximum of 10 cuts it to types 0 to 10.
			// The negative maximum that follows is ignored without a message.
			ASSERT_EQ(SimpleLineTranslations.Size(), 11u);
			EXPECT_EQ(SimpleLineTranslations[5].special, 12);
			EXPECT_EQ(SimpleLineTranslations[10].special, 0);
		} },
		{ "sector types", "sector 1 = 65; sector 3 = 66 nobitmask; sector -1 = 5; sector 4 = FOO;",
			"Unknown constant 'FOO'\n", [] {
			// Neither the negative type nor the one with an unknown constant is stored, so the
			// table ends at type 3.
			ASSERT_EQ(SectorTranslations.Size(), 4u);
			EXPECT_EQ(SectorTranslations[1].engineType, 65);
			EXPECT_TRUE(SectorTranslations[1].allowBits);
			EXPECT_EQ(SectorTranslations[3].engineType, 66);
			EXPECT_FALSE(SectorTranslations[3].allowBits);
			EXPECT_EQ(SectorTranslations[2].engineType, 0);
		} },
		{ "sector bit fields in declaration order",
			"sector bitmask 0x60 <<= 3; sector bitmask 0x80 >>= 1; sector bitmask 0x100; "
			"sector bitmask 0xfc00 clear;", "", [] {
			ASSERT_EQ(SectorMasks.Size(), 4u);
			// Each row is bits, direction and amount. Direction is 1 for a left shift and -1 for a
			// right one. With direction 0 the amount tells the two remaining forms apart: 0 for a
			// plain mask, 1 for clear.
			const int expected[4][3] = { { 0x60, 1, 3 }, { 0x80, -1, 1 }, { 0x100, 0, 0 }, { 0xfc00, 0, 1 } };
			for (int i = 0; i < 4; i++)
			{
				EXPECT_EQ(SectorMasks[i].bits, expected[i][0]) << "mask " << i;
				EXPECT_EQ(SectorMasks[i].direction, expected[i][1]) << "mask " << i;
				EXPECT_EQ(SectorMasks[i].amount, expected[i][2]) << "mask " << i;
			}
		} },
		{ "line flags", "lineflag 0 = 1; lineflag 9 = -1; lineflag 11 & 0x1ff; lineflag 1 & 2 = 8; "
			"lineflag 16 = 4; lineflag -1 = 4;", "", [] {
			// The index is an expression: 1 & 2 is 0, so this statement overwrites the value 1
			// given to flag 0 earlier. Without the equals sign, as for flag 11, the part after &
			// is a mask instead.
			EXPECT_EQ(LineFlagTranslations[0].newValue, 8);
			EXPECT_FALSE(LineFlagTranslations[0].isMask);
			EXPECT_EQ(LineFlagTranslations[9].newValue, -1);
			EXPECT_EQ(LineFlagTranslations[11].newValue, 0x1ff);
			EXPECT_TRUE(LineFlagTranslations[11].isMask);
			// Flags 16 and -1 are outside the table and are skipped silently.
			EXPECT_EQ(LineFlagTranslations[15].newValue, 0);
		} },
		{ "a generalized range",
			"[Generic_Door] (0x3c00, 0x3fff) { arg2 = 0x18 [0:16, 8:32, 8:48] flags |= 0x80 [0x80:16] "
			"arg4 = 34 arg5 |= 300 arg3 = 0x1ffff [1:2] }", "", [] {
			ASSERT_EQ(NumFrapish, 1);
			const FFrapTranslator &f = Frapish[0];
			EXPECT_EQ(f.firstType, 0x3c00);
			EXPECT_EQ(f.lastType, 0x3fff);
			EXPECT_EQ(f.engineSpecial, 202);
			ASSERT_EQ(f.argLines.Size(), 5u);
			// Targets count from 0 for arg2, so arg4 is target 2 and arg5 target 3. The rules keep
			// the order in which they were written.
			EXPECT_EQ(f.argLines[0].target, 0);
			EXPECT_EQ(f.argLines[0].orMode, 0);
			EXPECT_EQ(f.argLines[0].useConstant, 0);
			EXPECT_EQ(f.argLines[0].filterMask, 0x18);
			ASSERT_EQ(f.argLines[0].listLength, 3);
			// filters and results are parallel: pair i of the list is filters[i]:results[i].
			EXPECT_EQ(f.argLines[0].filters[1], 8);
			EXPECT_EQ(f.argLines[0].results[2], 48);
			EXPECT_EQ(f.argLines[1].target, FRAPTARGET_Flags);
			EXPECT_EQ(f.argLines[1].orMode, 1);
			EXPECT_EQ(f.argLines[2].target, 2);
			EXPECT_EQ(f.argLines[2].useConstant, 1);
			EXPECT_EQ(f.argLines[2].constant, 34);
			EXPECT_EQ(f.argLines[3].target, 3);
			// Constants are cut to a byte: 300 & 255 is 44.
			EXPECT_EQ(f.argLines[3].constant, 300 & 255);
			// Filter masks are cut to 16 bits, so 0x1ffff loses its top bit.
			EXPECT_EQ(f.argLines[4].filterMask, 0xffff);
		} },
		{ "a list keeps 15 pairs",
			"[1] (1, 2) { arg2 = 0xff [1:1, 2:2, 3:3, 4:4, 5:5, 6:6, 7:7, 8:8, 9:9, 10:10, 11:11, 12:12, "
			"13:13, 14:14, 15:15, 16:16, 17:17] arg3 = 1 [1:1] }",
			"xlat/t.txt, line 0: Lists can only have 15 elements\n", [] {
			ASSERT_EQ(NumFrapish, 1);
			ASSERT_EQ(Frapish[0].argLines.Size(), 2u);
			// Pairs 16 and 17 are dropped with a single message, and the next list starts counting
			// afresh.
			EXPECT_EQ(Frapish[0].argLines[0].listLength, 15);
			EXPECT_EQ(Frapish[0].argLines[0].results[14], 15);
			EXPECT_EQ(Frapish[0].argLines[1].listLength, 1);
		} },
		{ "a stray token is reported, dropped, and parsing goes on", "1 = 0, 11(5)) 2 = 0, 12(6)",
			"xlat/t.txt, line 0: syntax error\n", [] {
			EXPECT_EQ(SimpleLineTranslations[1].args[0], 5);
			EXPECT_EQ(SimpleLineTranslations[2].args[0], 6);
		} },
		{ "after a report, three tokens pass before the next one", "1 = 0, 11(5)) ) 2 = 0, 12(6) ; ;\n;",
			"xlat/t.txt, line 0: syntax error\nxlat/t.txt, line 0: syntax error\n", [] {
			// Five stray tokens give two messages. The first parenthesis is reported and silences
			// the second; the whole statement for type 2 then passes, so the first semicolon is
			// reported again and silences the two after it.
			EXPECT_EQ(SimpleLineTranslations[2].args[0], 6);
		} },
		{ "a floating-point number fits no rule", "1 = 0, 11(1.5)", "xlat/t.txt, line 0: syntax error\n", [] {
			// Only the number is dropped. The rest still reads as 11(), so type 1 is stored.
			EXPECT_EQ(SimpleLineTranslations.Size(), 2u);
		} },
		// Found at the end of input, when no file is being read any more.
		{ "an unfinished statement at the end is abandoned", "1 = 0, 11(5) 2 = 0, 12(6",
			"syntax error\n", [] {
			EXPECT_EQ(SimpleLineTranslations.Size(), 2u);
			EXPECT_EQ(SimpleLineTranslations[1].special, 11);
		} },
		// A statement's action runs when the token after it is read.
		{ "comments and lines", "// one\n/* two\nthree */ 1 = 0, 11(5)\n\nsector bitmask 1 <<= 40;\n;",
			"xlat/t.txt, line 5: Shift amount 40 is outside 0 to 31\nxlat/t.txt, line 5: syntax error\n", [] {
			EXPECT_EQ(SimpleLineTranslations[1].special, 11);
			EXPECT_EQ(SectorMasks.Size(), 0u);
		} },
	};
	for (const GrammarCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		// EXPECT rather than ASSERT, so the tables are checked even when the messages differ.
		EXPECT_EQ(Load(c.text), c.printed);
		c.check();
	}
}

TEST_F(TranslatorFile, SeventeenRangesKeepSixteen)
{
	std::string text;
	for (int i = 0; i < 17; i++)
	{
		text += "[200] (" + std::to_string(i * 10) + ", " + std::to_string(i * 10 + 9) + ") { arg2 = 1 }\n";
	}
	EXPECT_EQ(Load(text), "xlat/t.txt, line 16: Too many FRAP translators\n");
	EXPECT_EQ(NumFrapish, 16);
	EXPECT_EQ(Frapish[15].firstType, 150);
	// The rules of the rejected range must not end up in the last one kept.
	EXPECT_EQ(Frapish[15].argLines.Size(), 1u);
}

//==========================================================================
//
// Limits
//
//==========================================================================

TEST_F(TranslatorFile, TableSizesAreBoundedByTheClassicFields)
{
	// A table is as long as its highest type plus one, so without a bound a single short statement
	// could ask for two billion entries.
	const struct { const char *text; const char *printed; } cases[] = {
		{ "70000 = 0, 11(1)", "xlat/t.txt, line 0: Line type 70000 is above 65535\n" },
		{ "0x7fffffff = 0, 11(tag * 2)", "xlat/t.txt, line 0: Line type 2147483647 is above 65535\n" },
		{ "maxlinespecial = 0x7fffffff;", "xlat/t.txt, line 0: maxlinespecial 2147483647 is above 65535\n" },
		{ "sector 65536 = 1;", "xlat/t.txt, line 0: Sector type 65536 is above 65535\n" },
		{ "sector 0x7fffffff = 1 nobitmask;", "xlat/t.txt, line 0: Sector type 2147483647 is above 65535\n" },
		// A number too long for 32 bits saturates rather than wrapping onto a small type.
		{ "sector 4294967297 = 1;", "xlat/t.txt, line 0: Sector type 2147483647 is above 65535\n" },
		{ "0x100000005 = 0, 11(1)", "xlat/t.txt, line 0: Line type 2147483647 is above 65535\n" },
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.text);
		// The statement after it makes the checked one end while the file is being read.
		EXPECT_EQ(Load(std::string(c.text) + " lineflag 15 = 0;"), c.printed);
		EXPECT_EQ(SimpleLineTranslations.Size(), 0u);
		EXPECT_EQ(SectorTranslations.Size(), 0u);
		// The row with tag * 2 makes sure a rejected type also gives back its compiled argument.
		EXPECT_EQ(XlatExpressions.Size(), 0u);
	}

	// The largest types the fields hold are still taken.
	EXPECT_EQ(Load("65535 = 0, 11(1) sector 65535 = 3; maxlinespecial = 65535;"), "");
	EXPECT_EQ(SimpleLineTranslations.Size(), 65536u);
	EXPECT_EQ(SimpleLineTranslations[65535].special, 11);
	EXPECT_EQ(SectorTranslations[65535].engineType, 3);
}

TEST_F(TranslatorFile, ShiftAmountsAreBounded)
{
	// Both ends of the permitted span, 0 and 31, are used next to the first values outside it. A
	// negative amount is refused, not taken as a shift the other way.
	EXPECT_EQ(Load("sector bitmask 1 <<= 32; sector bitmask 2 >>= -1; sector bitmask 4 <<= 31; "
		"sector bitmask 8 >>= 0; sector bitmask 16 clear;"),
		"xlat/t.txt, line 0: Shift amount 32 is outside 0 to 31\n"
		"xlat/t.txt, line 0: Shift amount -1 is outside 0 to 31\n");
	// Refused masks take no slot, so the mask for bit 4 comes first.
	ASSERT_EQ(SectorMasks.Size(), 3u);
	EXPECT_EQ(SectorMasks[0].amount, 31);
	EXPECT_EQ(SectorMasks[2].bits, 16);
}

TEST_F(TranslatorFile, DeepArgumentExpressionsBecomeZero)
{
	std::string deep = "tag";
	// Addition groups from the left, so each further term pushes the earlier ones one level down.
	// This text has one operator more than the limit allows, the next exactly the limit. The
	// leading tag keeps both from being folded to a constant.
	for (int i = 0; i < XLAT_MAX_EXPR_DEPTH + 1; i++) deep += " + tag";
	std::string fine = "tag";
	for (int i = 0; i < XLAT_MAX_EXPR_DEPTH; i++) fine += " + 1";
	EXPECT_EQ(Load("1 = 0, 11(" + deep + ", " + fine + ")"), "xlat/t.txt, line 0: Expression is nested too deeply\n");
	const FLineTrans &t = SimpleLineTranslations[1];
	EXPECT_EQ(ArgKind(t, 0), XLATARG_Constant);
	EXPECT_EQ(t.args[0], 0);
	ASSERT_EQ(ArgKind(t, 1), XLATARG_Expression);
	// The rejected first argument does not disturb the second: tag is 3, plus one for each added
	// term.
	EXPECT_EQ(Evaluate(t.args[1], 3), 3 + XLAT_MAX_EXPR_DEPTH);
}

TEST_F(TranslatorFile, ParserStackOverflowAbandonsTheRest)
{
	std::string nested(200, '(');
	// The parentheses need more parser stack than there is. Parsing then ends without a message:
	// type 1 was already stored, while type 2 and the well-formed type 3 after it are lost.
	EXPECT_EQ(Load("1 = 0, 11(1) 2 = 0, 11(" + nested + "1" + std::string(200, ')') + ") 3 = 0, 11(3)"), "");
	EXPECT_EQ(SimpleLineTranslations[1].special, 11);
	EXPECT_EQ(SimpleLineTranslations.Size(), 2u);
}

//==========================================================================
//
// Includes and loading
//
//==========================================================================

TEST_F(TranslatorFile, IncludedFilesAreReadInPlace)
{
	std::string printed = Load("#include \"xlat/defs.i\"\n1 = 0, 11(ONE, TWO)\ninclude \"xlat/missing.i\"\n"
		"2 = 0, 11(3)\n#include 5 = 0, 11(5)",
		{ { "xlat/defs.i", "define ONE (1)\n\ndefine TWO (ONE + 1 + 0 / 0)" } });
	// Messages name the file being read, and the outer file's own line count resumes after the
	// include. A missing include does not stop the file, so type 2 is still stored.
	EXPECT_EQ(printed, "xlat/defs.i, line 2: Division by zero\n"
		"xlat/t.txt, line 2: Lump 'xlat/missing.i' not found\n"
		"xlat/t.txt, line 4: Include: String parameter expected\n");
	EXPECT_EQ(SimpleLineTranslations[1].args[0], 1);
	// ONE + 1 + 0 / 0 is 1 + 1 + 0, so the symbol is defined despite the message.
	EXPECT_EQ(SimpleLineTranslations[1].args[1], 2);
	EXPECT_EQ(SimpleLineTranslations[2].args[0], 3);
	// The include without a string leaves type 5 unstored.
	EXPECT_EQ(SimpleLineTranslations.Size(), 3u);
}

TEST_F(TranslatorFile, IncludesThatMultiplyStop)
{
	// Each file includes the next twice: without a bound the work doubles with every level.
	std::vector<ArchiveEntry> more;
	// Forty levels of doubling would come to about 2 to the power of 40 reads.
	for (int i = 0; i < 40; i++)
	{
		std::string next = "\"xlat/n" + std::to_string(i + 1) + ".i\"";
		more.push_back({ "xlat/n" + std::to_string(i) + ".i", "#include " + next + " #include " + next });
	}
	std::string printed = Load("#include \"xlat/n0.i\" 1 = 0, 11(1)", more);
	// Only the start of the message is matched, so the test does not depend on which file reaches
	// the limit.
	EXPECT_NE(printed.find("Too many includes at 'xlat/n"), std::string::npos) << printed;
	EXPECT_EQ(SimpleLineTranslations[1].special, 11);

	// A file that includes itself runs into the nesting limit instead. In both cases the statement
	// after the includes must still be parsed.
	std::string self = Load("#include \"xlat/t.txt\" #include \"xlat/t.txt\" 1 = 0, 11(1)");
	EXPECT_NE(self.find("Includes nested too deeply at 'xlat/t.txt'"), std::string::npos);
	EXPECT_EQ(SimpleLineTranslations[1].special, 11);
}

TEST_F(TranslatorFile, MissingFileLeavesTheTablesEmpty)
{
	// With no entries the helper asks for xlat/none.txt. No file is open at that point, hence the
	// (null) in the message.
	EXPECT_EQ(LoadTestTranslator(dir, {}), "(null), line 0: Lump 'xlat/none.txt' not found\n");
	EXPECT_EQ(SimpleLineTranslations.Size(), 0u);
	// The name is recorded even though the load failed.
	EXPECT_STREQ(LastTranslator.GetChars(), "xlat/none.txt");
}

TEST_F(TranslatorFile, LoadingTheSameFileAgainParsesItOnce)
{
	EXPECT_EQ(Load("1 = 0, 11(1)"), "");
	EXPECT_STREQ(LastTranslator.GetChars(), "xlat/t.txt");
	// Emptying one table by hand makes a second parse visible: had the file been read again, the
	// table would be filled. The name in capitals shows that the comparison ignores case.
	SimpleLineTranslations.Clear();
	P_LoadTranslator("XLAT/T.TXT");
	EXPECT_EQ(SimpleLineTranslations.Size(), 0u);

	// Clearing also forgets the name, so the next load of the same file parses it again.
	P_ClearTranslator();
	EXPECT_TRUE(LastTranslator.IsEmpty());
	P_LoadTranslator("xlat/t.txt");
	EXPECT_EQ(SimpleLineTranslations.Size(), 2u);
}

TEST_F(TranslatorFile, ClearEmptiesEveryTable)
{
	// One statement for each table, with tag * 2 to put code into the expression table.
	EXPECT_EQ(Load("1 = 0, 11(tag * 2) [1] (1, 2) { arg2 = 1 } sector 1 = 2; sector bitmask 3; lineflag 0 = 1;"), "");
	P_ClearTranslator();
	EXPECT_EQ(SimpleLineTranslations.Size(), 0u);
	EXPECT_EQ(XlatExpressions.Size(), 0u);
	EXPECT_EQ(NumFrapish, 0);
	// The ranges sit in a fixed array, so setting the count to 0 does not empty their rule lists;
	// those have to be cleared separately.
	EXPECT_EQ(Frapish[0].argLines.Size(), 0u);
	EXPECT_EQ(SectorTranslations.Size(), 0u);
	EXPECT_EQ(SectorMasks.Size(), 0u);
	EXPECT_EQ(LineFlagTranslations[0].newValue, 0);
	EXPECT_TRUE(LastTranslator.IsEmpty());
}
