// Tests of the script tokenizer: the three lexical modes as tables of input and tokens, line
// counting, push-back and saved positions, number conversion, the exact error texts with their
// lines, script messages, copying and opening lumps and files.

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "sc_man.h"
#include "engineerrors.h"
#include "version.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// Gives the tests the scanner's own fields.
struct TestScanner : public FScanner
{
	using FScanner::ScriptText;
	using FScanner::ReadPos;
	using FScanner::EndPos;
	using FScanner::CMode;
	using FScanner::Escape;
	using FScanner::StateMode;
	using FScanner::StateModeFlag;
	using FScanner::operator=;

	// Hides the scanner's own Open, which takes a lump name: a TestScanner opens the given text
	// itself, while the lump tests use a plain FScanner to reach the other Open.
	void Open(const std::string &text, const char *name = "test")
	{
		// The length is passed along with the pointer, so a zero byte inside the text does not end
		// it.
		OpenMem(name, text.data(), int(text.size()));
	}
};

struct Tok
{
	// A TK_ code, or for a single-character token the character itself, as in { ':', ":" }.
	int type;
	std::string text;
	// Needed by EXPECT_EQ, which compares whole vectors of these.
	bool operator==(const Tok &o) const { return type == o.type && text == o.text; }
};

// Lets googletest print a failed comparison with token names instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Tok &t)
{
	return os << "(" << FScanner::TokenName(t.type).GetChars() << ", \"" << t.text << "\")";
}

// Reads the text in token mode until GetToken returns false. Bad input raises CRecoverableError
// out of here, so callers that may meet it wrap the call in ErrorOf.
std::vector<Tok> Tokens(const std::string &text)
{
	TestScanner sc;
	sc.Open(text);
	std::vector<Tok> out;
	while (sc.GetToken())
	{
		// Built from pointer and length, not as a C string, so a zero byte inside a constant would
		// still show in a comparison.
		out.push_back({ sc.TokenType, std::string(sc.TokenText, size_t(sc.TokenLength)) });
	}
	return out;
}

// Reads the text with GetString in plain or C mode. An unclosed string in C mode raises an error
// out of here, which the caller catches with ErrorOf.
std::vector<std::string> Words(const std::string &text, bool cmode, bool escape = true)
{
	TestScanner sc;
	sc.Open(text);
	// The modes must be set after Open, because opening a text puts both back to their defaults.
	sc.SetCMode(cmode);
	sc.SetEscape(escape);
	std::vector<std::string> out;
	while (sc.GetString())
	{
		out.push_back(std::string(sc.TokenText, size_t(sc.TokenLength)));
	}
	return out;
}

// The message of the recoverable error the call raises; empty when it raises none.
std::string ErrorOf(const std::function<void()> &call)
{
	try
	{
		call();
	}
	catch (const CRecoverableError &err)
	{
		// Other exception types are not caught and fail the test that made the call.
		return err.GetMessage();
	}
	return std::string();
}

// Printed text without its colour escapes (0x1C and the letter after it), so the tests hold
// whether the console shows colours or drops them.
std::string StripColors(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i)
	{
		// Octal 034 is 0x1C, the byte that starts a colour escape.
		if (text[i] == '\034')
		{
			// Steps over the colour letter; the loop's own step then passes the next byte, so
			// "\034Gab" gives "ab". An escape at the very end just moves the index to the size and
			// ends the loop.
			++i;
			continue;
		}
		out += text[i];
	}
	return out;
}

// The call should return normally: an exception would skip the line that ends the capture. Tests
// of raised errors use ErrorOf instead.
std::string Printed(const std::function<void()> &call)
{
	testing::internal::CaptureStdout();
	call();
	return StripColors(testing::internal::GetCapturedStdout());
}

}

//==========================================================================
//
// Token mode
//
//==========================================================================

struct TokenCase
{
	const char *text;
	// The complete result in order. The vectors are compared whole, so a surplus or missing token
	// at the end fails too.
	std::vector<Tok> tokens;
};

// The rows pin down where one token stops and the next begins. The longest match wins: ">>>>"
// gives ">>>" and ">", and "~=", which is no token, falls apart into "~" and "=". A number takes
// one suffix letter, so "12ul" is "12u" and "l", and "0x" without digits is "0" followed by the
// identifier "x". "1..2" is two floats, "1." and ".2". Keywords match in any case, while "include"
// without the number sign is a plain identifier.
static const TokenCase tokenCases[] =
{
	{ "actor Foo : Bar 12 0x1F 1.5e3 \"str\" 'name' { }",
		{ { TK_Identifier, "actor" }, { TK_Identifier, "Foo" }, { ':', ":" }, { TK_Identifier, "Bar" },
		  { TK_IntConst, "12" }, { TK_IntConst, "0x1F" }, { TK_FloatConst, "1.5e3" },
		  { TK_StringConst, "str" }, { TK_NameConst, "name" }, { '{', "{" }, { '}', "}" } } },
	{ "float32 expert include Float while WHILE While breakx _x9",
		{ { TK_Identifier, "float32" }, { TK_Identifier, "expert" }, { TK_Identifier, "include" },
		  { TK_Float, "Float" }, { TK_While, "while" }, { TK_While, "WHILE" }, { TK_While, "While" },
		  { TK_Identifier, "breakx" }, { TK_Identifier, "_x9" } } },
	{ "#INCLUDE \"a\" #includes",
		{ { TK_Include, "#INCLUDE" }, { TK_StringConst, "a" }, { TK_Include, "#include" },
		  { TK_Identifier, "s" } } },
	{ "017 08 12ul 0x 0xg 1e 12u 0X1fL",
		{ { TK_IntConst, "017" }, { TK_IntConst, "08" }, { TK_IntConst, "12u" }, { TK_Identifier, "l" },
		  { TK_IntConst, "0" }, { TK_Identifier, "x" }, { TK_IntConst, "0" }, { TK_Identifier, "xg" },
		  { TK_IntConst, "1" }, { TK_Identifier, "e" }, { TK_IntConst, "12u" }, { TK_IntConst, "0X1fL" } } },
	{ ".5 5. 1.5e+3 1e5 5.e3 1.5f 1..2 1.5d 2E-2L",
		{ { TK_FloatConst, ".5" }, { TK_FloatConst, "5." }, { TK_FloatConst, "1.5e+3" },
		  { TK_FloatConst, "1e5" }, { TK_FloatConst, "5.e3" }, { TK_FloatConst, "1.5f" },
		  { TK_FloatConst, "1." }, { TK_FloatConst, ".2" }, { TK_FloatConst, "1.5" },
		  { TK_Identifier, "d" }, { TK_FloatConst, "2E-2L" } } },
	{ ".... >>>> <> <>= ~= ~== !== >>>= ** .. a.b",
		{ { TK_Ellipsis, "..." }, { '.', "." }, { TK_URShift, ">>>" }, { '>', ">" }, { '<', "<" },
		  { '>', ">" }, { TK_LtGtEq, "<>=" }, { '~', "~" }, { '=', "=" }, { TK_ApproxEq, "~==" },
		  { TK_Neq, "!=" }, { '=', "=" }, { TK_URShiftEq, ">>>=" }, { TK_MulMul, "**" },
		  { TK_DotDot, ".." }, { TK_Identifier, "a" }, { '.', "." }, { TK_Identifier, "b" } } },
	{ "+= -= *= /= %= &= ^= |= >>= <<= >> << ++ -- && || <= >= ==",
		{ { TK_AddEq, "+=" }, { TK_SubEq, "-=" }, { TK_MulEq, "*=" }, { TK_DivEq, "/=" },
		  { TK_ModEq, "%=" }, { TK_AndEq, "&=" }, { TK_XorEq, "^=" }, { TK_OrEq, "|=" },
		  { TK_RShiftEq, ">>=" }, { TK_LShiftEq, "<<=" }, { TK_RShift, ">>" }, { TK_LShift, "<<" },
		  { TK_Incr, "++" }, { TK_Decr, "--" }, { TK_AndAnd, "&&" }, { TK_OrOr, "||" },
		  { TK_Leq, "<=" }, { TK_Geq, ">=" }, { TK_Eq, "==" } } },
	{ "! % & ( ) * + , - / : ; < = > ? [ ] ^ | ~",
		{ { '!', "!" }, { '%', "%" }, { '&', "&" }, { '(', "(" }, { ')', ")" }, { '*', "*" },
		  { '+', "+" }, { ',', "," }, { '-', "-" }, { '/', "/" }, { ':', ":" }, { ';', ";" },
		  { '<', "<" }, { '=', "=" }, { '>', ">" }, { '?', "?" }, { '[', "[" }, { ']', "]" },
		  { '^', "^" }, { '|', "|" }, { '~', "~" } } },
	// Comments of every kind; the semicolon is a token here.
	{ "a // x\nb /* y\n */ c #region z\nd #endregion\ne #regionfoo\nf ; g",
		{ { TK_Identifier, "a" }, { TK_Identifier, "b" }, { TK_Identifier, "c" }, { TK_Identifier, "d" },
		  { TK_Identifier, "e" }, { TK_Identifier, "f" }, { ';', ";" }, { TK_Identifier, "g" } } },
	// Strings are unescaped after the scan; the grammar's text of the first is a\"b.
	{ "\"a\\\"b\" \"a\\\" \" \"x\\ny\" 'it''s'",
		{ { TK_StringConst, "a\"b" }, { TK_StringConst, "a\" " }, { TK_StringConst, "x\ny" },
		  { TK_NameConst, "it" }, { TK_NameConst, "s" } } },
	// A string whose only closing quotes follow a backslash ends at the last of them.
	{ "\"ab\\\"cd\\\"ef",
		{ { TK_StringConst, "ab\"cd" }, { TK_Identifier, "ef" } } },
};

TEST(ScannerTokens, ReadsEveryKindOfToken)
{
	for (const TokenCase &c : tokenCases)
	{
		// The inner check compares the tokens. The outer one expects no error text, so a row that
		// raises is reported by name and the rows after it still run.
		EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Tokens(c.text), c.tokens) << "for \"" << c.text << "\""; }), "")
			<< "for \"" << c.text << "\"";
	}
}

TEST(ScannerTokens, KeepsZeroBytesInsideConstants)
{
	TestScanner sc;
	// The explicit count of 11 is five bytes for each quoted constant plus the blank. Without it
	// std::string would stop at the first zero byte.
	sc.Open(std::string("'a\0b' \"c\0d\"", 11));
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.TokenType, TK_NameConst);
	// A name constant is not unescaped, so its three bytes survive, zero byte included.
	EXPECT_EQ(std::string(sc.TokenText, 3), std::string("a\0b", 3));
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.TokenType, TK_StringConst);
	// Unescaping stops at the 0 byte, as it does for every C string.
	EXPECT_EQ(sc.TokenLength, 1);
	EXPECT_STREQ(sc.TokenText, "c");
}

// Checks the values that go with number and name tokens: how a prefix picks the base, and what is
// left of a number too large for an int.
TEST(ScannerTokens, ConvertsValues)
{
	// A leading 0 means octal: "017" is 15, and "08" is 0 because 8 is no octal digit. 4294967295
	// has all 32 bits set and reads as -1. The twenty nines do not fit 64 bits either and give -1,
	// not their true low bits.
	struct IntCase { const char *text; int value; };
	static const IntCase intCases[] = {
		{ "017", 15 }, { "08", 0 }, { "12u", 12 }, { "0x1F", 31 }, { "4294967295", -1 },
		{ "0xFFFFFFFF", -1 }, { "4294967296", 0 }, { "99999999999999999999", -1 }, { "2147483648", INT_MIN },
	};
	for (const IntCase &c : intCases)
	{
		TestScanner sc;
		sc.Open(c.text);
		ASSERT_TRUE(sc.GetToken()) << c.text;
		EXPECT_EQ(sc.TokenType, TK_IntConst) << c.text;
		EXPECT_EQ(sc.IntValue, c.value) << "for " << c.text;
		// The float value follows the signed integer, so "4294967295" gives -1.0 here and not
		// 4294967295.0.
		EXPECT_EQ(sc.FloatValue, double(c.value)) << "for " << c.text;
	}

	TestScanner sc;
	sc.Open("7 1.5f 2.5e1 'Some Name'");
	sc.GetToken();
	sc.GetToken();
	EXPECT_EQ(sc.FloatValue, 1.5);
	EXPECT_EQ(sc.IntValue, 7);	// a float keeps the last integer
	sc.GetToken();
	EXPECT_EQ(sc.FloatValue, 25.0);
	sc.GetToken();
	// The text says 'Some Name', so this holds because names compare without regard to case.
	EXPECT_EQ(sc.NameValue, FName("some name"));
}

// Numbers keep their low 32 bits; one that 32 bits cannot hold, signed or unsigned, says so.
TEST(ScannerNumbers, NumbersPast32BitsWarn)
{
	// Examples of the low 32 bits: 0x100000005 leaves 5, and -2147483649 wraps round to INT_MAX.
	// 4294967295 does not warn, since it fits 32 bits unsigned.
	struct Case { const char *text; int value; bool warned; };
	static const Case cases[] = {
		{ "4294967295", -1, false }, { "0xFFFFFFFF", -1, false }, { "-2147483648", INT_MIN, false },
		{ "2147483648", INT_MIN, false }, { "4294967296", 0, true }, { "0x100000005", 5, true },
		{ "-2147483649", INT_MAX, true }, { "99999999999999999999", -1, true },
	};
	for (const Case &c : cases)
	{
		// Form 0 reads the number as a word through GetNumber, form 1 as a token, with CheckValue
		// taking the negative ones.
		for (int form = 0; form < 2; form++)
		{
			TestScanner sc;
			sc.OpenString("numbers", FString((std::string("\n") + c.text).c_str()));
			if (form == 1) sc.SetCMode(true);
			std::string out = CaptureConsole([&] {
				if (form == 0) sc.GetNumber();
				else if (c.text[0] == '-') sc.CheckValue(false);
				else sc.GetToken();
			});
			// For "-2147483649" the scanner converts 2147483649 by itself, which fits 32 bits
			// unsigned, so the row's expectation of a warning does not apply to this form.
			if (form == 1 && c.text[0] == '-') continue;	// the sign is a token of its own there
			EXPECT_EQ(sc.IntValue, c.value) << c.text << " form " << form;
			// A warning counts when it names both the place and the number as written; the
			// comparison with c.warned also fails when a number that fits produces one.
			EXPECT_EQ(out.find("\"numbers\" line 2") != std::string::npos && out.find(c.text) != std::string::npos, c.warned)
				<< c.text << " form " << form << ": " << out;
		}
	}
}

// In token mode a line break inside a string constant is not added to Line: "c" still reports 1,
// and "d", after two breaks, reports 2. GetString does count such breaks, as
// QuotedStringCountsItsLines shows.
TEST(ScannerTokens, StringSpanningLinesKeepsItsLine)
{
	TestScanner sc;
	sc.Open("\"a\nb\" c\nd");
	ASSERT_TRUE(sc.GetToken());
	EXPECT_STREQ(sc.TokenText, "a\nb");
	EXPECT_EQ(sc.Line, 1);
	EXPECT_FALSE(sc.CrossedLine);
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.Line, 1);
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.Line, 2);
	EXPECT_TRUE(sc.CrossedLine);
}

// The number in the message is the character as a signed value, so byte E9 (233) appears as 233 -
// 256 = -23. A name constant cannot span lines; there the opening quote itself is reported, on its
// own line.
TEST(ScannerTokens, ReportsBadBytesWithTheirLine)
{
	struct ErrorCase { std::string text; std::string message; };
	static const ErrorCase errorCases[] = {
		{ "a\n$", "Script error, \"test\" line 2:\nUnexpected character: $ (ASCII 36)\n\n" },
		{ "a \xE9", "Script error, \"test\" line 1:\nUnexpected character: \xE9 (ASCII -23)\n\n" },
		{ "\n\n'abc\n'", "Script error, \"test\" line 3:\nUnexpected character: ' (ASCII 39)\n\n" },
		{ "#define", "Script error, \"test\" line 1:\nUnexpected character: # (ASCII 35)\n\n" },
		{ "@", "Script error, \"test\" line 1:\nUnexpected character: @ (ASCII 64)\n\n" },
		{ "x\n\"abc", "Script error, \"test\" line 2:\nUnterminated string constant\n" },
		// A 0 byte outside a constant: the message is cut at the character itself.
		{ std::string("a\0", 2) + "b", "Script error, \"test\" line 1:\nUnexpected character: \n" },
	};
	for (const ErrorCase &c : errorCases)
	{
		EXPECT_EQ(ErrorOf([&] {
			TestScanner sc;
			sc.Open(c.text);
			// Reads up to the bad byte. If nothing is raised, ErrorOf gives an empty text and the
			// row fails.
			while (sc.GetToken()) {}
		}), c.message) << "for \"" << c.text << "\"";
	}
}

//==========================================================================
//
// String modes
//
//==========================================================================

struct WordCase
{
	const char *text;
	// True reads the row in C mode, false in plain mode; escapes stay on for both.
	bool cmode;
	std::vector<std::string> words;
};

// In plain mode blanks, braces, "|" and "=" split words, and a semicolon starts a comment, so
// "a,b:c" is one word and "a;more text" leaves "a". Only lower-case "#region" is a comment there,
// even with letters straight after it. In C mode the semicolon is a word, pairs such as "==" stay
// together, and a minus joins the number after it: "1-2" reads as "1" and "-2".
static const WordCase wordCases[] =
{
	{ "a=b", false, { "a", "=", "b" } },
	{ "a==b", false, { "a", "=", "=", "b" } },
	{ "{a|b}", false, { "{", "a", "|", "b", "}" } },
	{ "a;more text\nb", false, { "a", "b" } },
	{ "a'b' c", false, { "a'b'", "c" } },
	{ "a,b:c #x \\y -1.5 *z*", false, { "a,b:c", "#x", "\\y", "-1.5", "*z*" } },
	{ "#REGION x\n#region y\nz", false, { "#REGION", "x", "z" } },
	{ "#regionx y\nz", false, { "z" } },
	{ "a//b\nc a/*b\n*/d", false, { "a", "c", "a", "d" } },
	{ "a/b/c /d", false, { "a/b/c", "/d" } },
	{ "a / b a/=", false, { "a", "/", "b", "a", "/", "=" } },
	{ "\"quoted words\"x y", false, { "quoted words", "x", "y" } },
	{ "\xC3\xA9t\xC3\xA9", false, { "\xC3\xA9t\xC3\xA9" } },

	{ "a;b", true, { "a", ";", "b" } },
	{ "a==b", true, { "a", "==", "b" } },
	{ "a\\b", true, { "a", "\\", "b" } },
	{ "a-1 1-2 a.b 1.2.3 1.5ee", true, { "a", "-1", "1", "-2", "a", ".", "b", "1.2", ".3", "1.5", "ee" } },
	{ "1a _x don't \xC3\xA9t\xC3\xA9", true, { "1a", "_x", "don't", "\xC3\xA9t\xC3\xA9" } },
	{ "-12u -0x1F -1.5e+3f -.5 1. 1e-3 1e", true, { "-12u", "-0x1F", "-1.5e+3f", "-.5", "1.", "1e-3", "1e" } },
	{ "&& :: << >> || ===", true, { "&&", "::", "<<", ">>", "||", "==", "=" } },
	{ "- x $@#!", true, { "-", "x", "$", "@", "#", "!" } },
	{ "a//b\nc /*x*/d #region q\ne", true, { "a", "c", "d", "e" } },
};

TEST(ScannerStrings, SplitsWordsInBothModes)
{
	for (const WordCase &c : wordCases)
	{
		EXPECT_EQ(Words(c.text, c.cmode), c.words) << "for \"" << c.text << "\"" << (c.cmode ? " in C mode" : "");
	}
}

// GetString has one side effect on the token type: in C mode a word that starts with a minus,
// whether "-1" or a lone "-", sets it to '-'. Other words leave the field as they found it.
TEST(ScannerStrings, MinusWordsSetTheTokenTypeInCMode)
{
	TestScanner sc;
	sc.Open("a -1 b - c");
	sc.SetCMode(true);
	// Cleared by hand so that a change made by GetString can be told from an old value.
	sc.TokenType = 0;
	sc.GetString();
	EXPECT_EQ(sc.TokenType, 0);
	sc.GetString();
	EXPECT_EQ(sc.TokenType, '-');
	// Must be cleared again, or the '-' left by "-1" would hide that the word "b" sets nothing.
	sc.TokenType = 0;
	sc.GetString();
	EXPECT_EQ(sc.TokenType, 0);
	sc.GetString();
	EXPECT_EQ(sc.TokenType, '-');

	sc.SetCMode(false);
	sc.TokenType = 0;
	// The same "-1" in plain mode must leave the type at 0.
	sc.Open("-1");
	sc.GetString();
	EXPECT_EQ(sc.TokenType, 0);
}

// Shows what becomes of quotes, backslashes and line breaks inside quoted strings, by mode and
// escape setting.
TEST(ScannerStrings, QuotedStrings)
{
	struct QuoteCase { const char *text; bool cmode; bool escape; std::vector<std::string> words; };
	static const QuoteCase quoteCases[] = {
		{ "\"a\\\"b\"", false, true, { "a\"b" } },
		{ "\"a\\\"b\" c", false, false, { "a\\", "b", " c\n" } },
		{ "\"a\\nb\"", false, true, { "a\\nb" } },
		{ "\"a\r\nb\" \"c\rd\"", false, true, { "a\nb", "c\rd" } },
		{ "\"a\nb\"", false, true, { "a\nb" } },
		{ "\"ab\\\ncd\"", true, true, { "ab\ncd" } },
		{ "\"ab\\\r\ncd\"", true, true, { "ab\ncd" } },
		// An unclosed string of plain mode takes the rest of the text.
		{ "x \"abc\n", false, true, { "x", "abc\n" } },
		{ "x \"abc", false, true, { "x", "abc\n" } },
	};
	for (const QuoteCase &c : quoteCases)
	{
		EXPECT_EQ(Words(c.text, c.cmode, c.escape), c.words) << "for \"" << c.text << "\"";
	}
}

// In C mode a string has to close on its line unless a backslash continues it. The error names the
// line reached after the break has been counted, one past the line that lacks the quote.
TEST(ScannerStrings, CModeStringEndingAtALineIsAnError)
{
	EXPECT_EQ(ErrorOf([] { Words("x\n\"ab\ncd\"", true); }),
		"Script error, \"test\" line 3:\nUnterminated string constant\n");
	// Without escapes a backslash does not continue the line.
	EXPECT_EQ(ErrorOf([] { Words("\"ab\\\ncd\"", true, false); }),
		"Script error, \"test\" line 2:\nUnterminated string constant\n");
	// A backslash on the last line continues the string into the end of the text: still unclosed.
	EXPECT_EQ(ErrorOf([] { Words("x\n\"ab\\", true); }),
		"Script error, \"test\" line 3:\nUnterminated string constant\n");
	EXPECT_EQ(ErrorOf([] { Words("\"ab\\\n\\\n", true); }),
		"Script error, \"test\" line 3:\nUnterminated string constant\n");
}

TEST(ScannerStrings, QuotedStringCountsItsLines)
{
	TestScanner sc;
	sc.Open("\"a\nb\nc\" d");
	ASSERT_TRUE(sc.GetString());
	EXPECT_EQ(sc.Line, 3);
	EXPECT_TRUE(sc.CrossedLine);
	ASSERT_TRUE(sc.GetString());
	// "d" stands on the line where the string ended, so no line was crossed to reach it.
	EXPECT_FALSE(sc.CrossedLine);
}

// Token length has no fixed limit. The lengths step across 128 and then go far past it, for a bare
// word, a quoted string and an identifier read as a token.
TEST(ScannerStrings, LongTokensOfAnyLength)
{
	for (size_t len : { size_t(127), size_t(128), size_t(129), size_t(300), size_t(5000) })
	{
		std::string word(len, 'w');
		std::string quoted(len, 'q');
		TestScanner sc;
		sc.Open(word + " \"" + quoted + "\" " + word);
		ASSERT_TRUE(sc.GetString());
		EXPECT_EQ(sc.TokenLength, int(len));
		// Read as a C string, so this also checks that the text is closed by a zero byte right
		// after the last character.
		EXPECT_EQ(std::string(sc.TokenText), word) << "word of " << len;
		ASSERT_TRUE(sc.GetString());
		EXPECT_EQ(std::string(sc.TokenText), quoted) << "quoted of " << len;
		ASSERT_TRUE(sc.GetToken());
		EXPECT_EQ(sc.TokenType, TK_Identifier);
		EXPECT_EQ(std::string(sc.TokenText), word) << "identifier of " << len;
	}
}

// The source holds 200 characters, a hundred pairs of backslash and n, and unescaping halves them.
// TokenLength has to describe the result, not what was scanned.
TEST(ScannerStrings, LongStringConstantShrunkByUnescaping)
{
	std::string raw;
	for (int i = 0; i < 100; ++i) raw += "\\n";
	TestScanner sc;
	sc.Open("\"" + raw + "\"");
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.TokenLength, 100);
	EXPECT_EQ(std::string(sc.TokenText), std::string(100, '\n'));
}

//==========================================================================
//
// Lines, the end of the text and opening
//
//==========================================================================

TEST(ScannerText, EmptyTextEndsTwice)
{
	TestScanner sc;
	sc.Open("");
	EXPECT_FALSE(sc.GetString());
	// Opening turned the empty text into a single line feed, so the first read uses that up and
	// fails without setting AtEnd. AtEnd is set by a read that starts at the end.
	EXPECT_FALSE(sc.AtEnd);
	EXPECT_FALSE(sc.GetString());
	EXPECT_TRUE(sc.AtEnd);
	// The end is shared by both ways of reading: once GetString has reached it, GetToken fails as
	// well.
	EXPECT_FALSE(sc.GetToken());
	EXPECT_TRUE(sc.AtEnd);
}

// Opening drops a final zero byte and then adds a line feed if the text does not end in one: "a\0"
// becomes "a\n". A zero byte further in is kept, so "a\0b" grows to four bytes.
TEST(ScannerText, PreparesTheFinalLineFeed)
{
	struct PrepCase { std::string text; std::string prepared; };
	const PrepCase prepCases[] = {
		{ "", "\n" }, { "a", "a\n" }, { "a\n", "a\n" }, { std::string("a\0", 2), "a\n" },
		{ std::string("a\0b", 3), std::string("a\0b\n", 4) }, { std::string("\0", 1), "\n" },
	};
	for (const PrepCase &c : prepCases)
	{
		TestScanner sc;
		sc.Open(c.text);
		// Taken with its length, because a C string would hide what follows an inner zero byte.
		EXPECT_EQ(std::string(sc.ScriptText.GetChars(), sc.ScriptText.Len()), c.prepared);
		EXPECT_EQ(sc.Line, 1);
		EXPECT_EQ(sc.LumpNumber, -1);
		EXPECT_FALSE(sc.CMode);
		EXPECT_TRUE(sc.Escape);
	}
}

// Breaks inside a block comment count towards Line, and they also set CrossedLine for the next
// word even though both stand outside the comment.
TEST(ScannerText, CountsLinesThroughComments)
{
	TestScanner sc;
	sc.Open("a /* one\ntwo\nthree */ b\nc");
	sc.GetString();
	EXPECT_EQ(sc.Line, 1);
	EXPECT_FALSE(sc.CrossedLine);
	sc.GetString();
	EXPECT_EQ(sc.Line, 3);
	EXPECT_TRUE(sc.CrossedLine);
	sc.GetString();
	EXPECT_EQ(sc.Line, 4);
	EXPECT_FALSE(sc.GetString());
	EXPECT_EQ(sc.Line, 4);	// the final line feed is not counted
}

// A last line that holds nothing but a comment gives no empty word. This covers line comments with
// and without a line feed, a block comment that is not closed, "#region" and the semicolon.
TEST(ScannerText, LastLineOfOnlyACommentEndsTheText)
{
	for (const char *text : { "a\n// c", "a\n// c\n", "a /* open", "a\n#region", "a\n;x" })
	{
		TestScanner sc;
		sc.Open(text);
		ASSERT_TRUE(sc.GetString()) << text;
		EXPECT_FALSE(sc.GetString()) << text;
		EXPECT_FALSE(sc.AtEnd) << text;
		// Skipping the comment has to stop exactly at the end; a position beyond it would send the
		// next read outside the text.
		EXPECT_TRUE(sc.ReadPos == sc.EndPos) << text;
		EXPECT_FALSE(sc.GetString()) << text;
		EXPECT_TRUE(sc.AtEnd) << text;
	}
}

// Every setting changed here is back at its default after the second Open, and the old token text
// is gone. Callers that need C mode or raw backslashes must therefore set them again after each
// opening.
TEST(ScannerText, ReopeningResetsTheModes)
{
	TestScanner sc;
	sc.Open("a");
	sc.SetCMode(true);
	sc.SetEscape(false);
	sc.SetStateMode(true);
	EXPECT_EQ(sc.StateMode, 2);
	EXPECT_TRUE(sc.StateModeFlag);
	sc.Open("b");
	EXPECT_FALSE(sc.CMode);
	EXPECT_TRUE(sc.Escape);
	EXPECT_EQ(sc.StateMode, 0);
	EXPECT_FALSE(sc.StateModeFlag);
	EXPECT_STREQ(sc.TokenText, "");
}

// Control bytes such as the bell, bytes from 0x80 up and inner zero bytes make a text binary,
// while tabs, line breaks and 0x7F pass. A zero at the very end is accepted, since opening has
// already removed it.
TEST(ScannerText, IsText)
{
	struct TextCase { std::string text; bool isText; };
	const TextCase textCases[] = {
		{ "plain text\twith\r\nbreaks ~\x7f", true }, { "bell\a", false }, { "high\x80", false },
		{ std::string("zero\0inside", 11), false }, { std::string("zero at end\0", 12), true },
	};
	for (const TextCase &c : textCases)
	{
		TestScanner sc;
		sc.Open(c.text);
		EXPECT_EQ(sc.isText(), c.isText) << "for \"" << c.text << "\"";
	}
}

TEST(ScannerText, ReadsFiles)
{
	TempFile file("from a file\n");
	FScanner sc;
	sc.OpenFile(file.c_str());
	EXPECT_EQ(std::string(sc.SourceName.GetChars()), file.Path());
	EXPECT_EQ(sc.LumpNumber, -1);
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "from");

	TempDir dir;
	// A file that cannot be opened raises the recoverable error, even on a scanner that already
	// has a text open.
	EXPECT_THROW(sc.OpenFile(dir.Join("missing.txt").c_str()), CRecoverableError);
}

TEST(ScannerTextDeathTest, ReadingAClosedScannerIsFatal)
{
	// This read ends the process instead of raising an error, so ErrorOf could not catch it;
	// googletest runs the block in a child process and checks its exit code and message.
	EXPECT_EXIT({
		FScanner sc;
		sc.GetString();
	}, testing::ExitedWithCode(255), "SC_ call before SC_Open\\(\\)\\.");
}

TEST(ScannerTextDeathTest, MatchStringStrideMustBeWholePointers)
{
	static const char *const table[] = { "a", "b", nullptr };
	// The stride is the distance in bytes from one keyword pointer to the next. Two bytes more
	// than a pointer would land between entries, and MatchString must stop the process rather than
	// read there.
	EXPECT_DEATH({
		TestScanner sc;
		sc.Open("b");
		sc.GetString();
		sc.MatchString(table, sizeof(char *) + 2);
	}, "");
}

//==========================================================================
//
// Push-back and positions
//
//==========================================================================

TEST(ScannerPushBack, ReturnsTheSameWord)
{
	TestScanner sc;
	sc.Open("one two");
	sc.GetString();
	// One push-back repeats one word: the first read after it gives "one" again and the second
	// moves on to "two".
	sc.UnGet();
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "one");
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "two");
}

// A pushed-back word is not handed out as a token unchanged. GetToken goes back to where the word
// began and scans by its own rules, so "foo.bar" splits into "foo", '.' and "bar".
TEST(ScannerPushBack, TokenReadRescansAWord)
{
	TestScanner sc;
	sc.Open("  foo.bar");
	sc.GetString();
	EXPECT_STREQ(sc.TokenText, "foo.bar");
	sc.UnGet();
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.TokenType, TK_Identifier);
	EXPECT_STREQ(sc.TokenText, "foo");
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.TokenType, '.');
}

// The constant holds a, two backslashes and n; one unescaping leaves a, backslash and n, three
// characters. A second one would turn the last two into a line feed and shorten the token to two.
TEST(ScannerPushBack, StringTokenIsNotUnescapedTwice)
{
	TestScanner sc;
	sc.Open("\"a\\\\n\"");
	ASSERT_TRUE(sc.GetToken());
	EXPECT_STREQ(sc.TokenText, "a\\n");
	sc.UnGet();
	ASSERT_TRUE(sc.GetToken());
	EXPECT_STREQ(sc.TokenText, "a\\n");
	EXPECT_EQ(sc.TokenLength, 3);
}

TEST(ScannerPushBack, MessagesNameWhereTheScanBegan)
{
	TestScanner sc;
	sc.Open("a\n\n\nb");
	sc.GetString();
	sc.GetString();
	EXPECT_EQ(sc.GetMessageLine(), 4);
	sc.UnGet();
	EXPECT_EQ(sc.GetMessageLine(), 1);
	EXPECT_EQ(ErrorOf([&] { sc.ScriptError("Oops %d", 5); }), "Script error, \"test\" line 1:\nOops 5\n");
}

TEST(ScannerPushBack, CheckOperationsPushBack)
{
	TestScanner sc;
	sc.Open("word 12abc { x");
	// A check that fails leaves its word to be read again, so the same "word" can match next,
	// without regard to case.
	EXPECT_FALSE(sc.CheckString("other"));
	EXPECT_TRUE(sc.CheckString("WORD"));
	// "12abc" is not a number. The check pushes it back, where GetNumber would raise an error on
	// the same word.
	EXPECT_FALSE(sc.CheckNumber());
	EXPECT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "12abc");
	EXPECT_FALSE(sc.CheckToken(';'));
	EXPECT_TRUE(sc.CheckToken('{'));
	EXPECT_TRUE(sc.CheckToken(TK_Identifier));
	// "x" has been consumed, so this check and the next meet the end of the text and simply return
	// false.
	EXPECT_FALSE(sc.CheckToken(TK_Identifier));
	EXPECT_FALSE(sc.CheckString("x"));
}

TEST(ScannerPositions, SaveAndRestore)
{
	TestScanner sc;
	sc.Open("a\nb\nc");
	sc.GetString();
	FScanner::SavedPos pos = sc.SavePos();
	sc.GetString();
	sc.GetString();
	EXPECT_EQ(sc.Line, 3);
	sc.RestorePos(pos);
	EXPECT_EQ(sc.Line, 1);
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "b");
	EXPECT_TRUE(sc.CrossedLine);

	sc.GetString();
	EXPECT_FALSE(sc.GetString());
	EXPECT_FALSE(sc.GetString());
	FScanner::SavedPos end = sc.SavePos();
	// A null position marks a scanner that has run off the end, telling it apart from a place in
	// the text.
	EXPECT_EQ(end.Position, nullptr);
	sc.RestorePos(pos);
	// Restoring an earlier place must clear the end mark, or the reads after it would fail.
	EXPECT_FALSE(sc.AtEnd);
	// Restoring the end goes back to the end, wherever reading has got to.
	sc.RestorePos(end);
	EXPECT_TRUE(sc.AtEnd);
	EXPECT_FALSE(sc.GetString());
}

// A failed CheckValue after a failed CheckToken must not lose the token that was pushed back.
TEST(ScannerPositions, SavedPositionKeepsAPushedBackToken)
{
	TestScanner sc;
	sc.Open("\nfoo 1");
	// Reads "foo" and pushes it back, so the CheckValue below starts with a token waiting. It
	// reads that token, finds no number and has to put back both the token and its line.
	EXPECT_FALSE(sc.CheckToken('{'));
	EXPECT_FALSE(sc.CheckValue(false));
	ASSERT_TRUE(sc.GetToken());
	EXPECT_EQ(sc.TokenType, TK_Identifier);
	EXPECT_STREQ(sc.TokenText, "foo");
	EXPECT_EQ(sc.Line, 2);
	EXPECT_TRUE(sc.CheckValue(false));
	EXPECT_EQ(sc.IntValue, 1);
}

//==========================================================================
//
// Numbers
//
//==========================================================================

// Numbers from untrusted texts: past 32 bits they stop at the end of the int range on their side,
// and the warning names the value used; within 32 bits they read as GetNumber reads them.
TEST(ScannerNumbers, ClampedNumbersSaturatePast32Bits)
{
	// The same inputs as for GetNumber, with different results past 32 bits: 4294967296 gives
	// INT_MAX here and 0 there, and -2147483649 gives INT_MIN here and INT_MAX there.
	struct Case { const char *text; int value; bool warned; };
	static const Case cases[] = {
		{ "4294967295", -1, false }, { "0xFFFFFFFF", -1, false }, { "-2147483648", INT_MIN, false },
		{ "2147483648", INT_MIN, false }, { "MAXINT", INT_MAX, false }, { "-5", -5, false },
		{ "4294967296", INT_MAX, true }, { "0x100000005", INT_MAX, true }, { "-2147483649", INT_MIN, true },
		{ "99999999999999999999", INT_MAX, true }, { "-99999999999999999999", INT_MIN, true },
	};
	// The reading that must find a number and the one that only checks for one clamp alike.
	for (bool checking : { false, true })
	{
		for (const Case &c : cases)
		{
			TestScanner sc;
			sc.OpenString("numbers", FString((std::string("\n") + c.text).c_str()));
			std::string out = CaptureConsole([&] {
				if (checking)
				{
					EXPECT_TRUE(sc.CheckClampedNumber()) << c.text;
				}
				else
				{
					sc.MustGetClampedNumber();
				}
			});
			EXPECT_EQ(sc.IntValue, c.value) << c.text << (checking ? " (checked)" : "");
			EXPECT_EQ(sc.FloatValue, double(c.value)) << c.text;
			// The warning has to name the line and the replacement value, for example "2147483647
			// is used"; rows that fit must not print both.
			EXPECT_EQ(out.find("\"numbers\" line 2") != std::string::npos &&
				out.find(std::to_string(c.value) + " is used") != std::string::npos, c.warned) << c.text << ": " << out;
		}
	}
	TestScanner sc;
	sc.OpenString("numbers", "12x");
	EXPECT_THROW(sc.MustGetClampedNumber(), CRecoverableError) << "a word that is no number is still an error";
	// Opened afresh, because the failed read above has already taken the word.
	sc.OpenString("numbers", "12x");
	EXPECT_FALSE(sc.CheckClampedNumber()) << "a word that is no number is left for the next read";
	sc.MustGetString();
	EXPECT_STREQ(sc.TokenText, "12x");
}

TEST(ScannerNumbers, GetNumber)
{
	// The prefix picks the base, so "010" is 8. MAXINT counts as a number in capitals only;
	// ErrorTexts has "maxint" rejected. Quoted words are converted too, and a leading blank is
	// skipped.
	struct NumberCase { const char *text; int value; };
	static const NumberCase numberCases[] = {
		{ "0x10", 16 }, { "010", 8 }, { "MAXINT", 2147483647 }, { "4294967296", 0 }, { "4294967295", -1 },
		{ "-5", -5 }, { "+5", 5 }, { "\"\"", 0 }, { "\" 7\"", 7 },
	};
	for (const NumberCase &c : numberCases)
	{
		TestScanner sc;
		sc.Open(c.text);
		ASSERT_TRUE(sc.GetNumber()) << c.text;
		EXPECT_EQ(sc.IntValue, c.value) << "for " << c.text;
		EXPECT_EQ(sc.FloatValue, double(c.value)) << "for " << c.text;
	}
}

TEST(ScannerNumbers, GetFloat)
{
	struct FloatCase { const char *text; double value; int intValue; };
	// GetFloat also fills IntValue by cutting off the fraction, so -2.7 gives -2. A value outside
	// the int range gives INT_MIN on either side, for 1e300 as for -1e10, while 2147483647.5 still
	// fits once cut.
	static const FloatCase floatCases[] = {
		{ "1.5", 1.5, 1 }, { "-2.7", -2.7, -2 }, { "3", 3.0, 3 }, { "1e3", 1000.0, 1000 },
		{ "1e300", 1e300, INT_MIN }, { "-1e10", -1e10, INT_MIN }, { "2147483647.5", 2147483647.5, 2147483647 },
	};
	for (const FloatCase &c : floatCases)
	{
		TestScanner sc;
		sc.Open(c.text);
		ASSERT_TRUE(sc.GetFloat()) << c.text;
		EXPECT_EQ(sc.FloatValue, c.value) << "for " << c.text;
		EXPECT_EQ(sc.IntValue, c.intValue) << "for " << c.text;
	}

	TestScanner sc;
	sc.Open("x 2.5 y");
	// A marker value: CheckFloat leaves IntValue alone whether it succeeds or fails, unlike
	// GetFloat above.
	sc.IntValue = 9;
	EXPECT_FALSE(sc.CheckFloat());
	EXPECT_EQ(sc.IntValue, 9);
	sc.GetString();
	EXPECT_TRUE(sc.CheckFloat());
	EXPECT_EQ(sc.FloatValue, 2.5);
	EXPECT_EQ(sc.IntValue, 9);
	EXPECT_FALSE(sc.CheckNumber());
	EXPECT_TRUE(sc.CheckString("y"));
}

TEST(ScannerNumbers, ErrorTexts)
{
	// Each row carries its own read, since the wording of the error depends on the method that was
	// called.
	struct ErrorCase { const char *text; std::function<void(FScanner &)> read; const char *message; };
	const ErrorCase errorCases[] = {
		{ "maxint", [](FScanner &sc) { sc.GetNumber(); },
			"Script error, \"test\" line 1:\nSC_GetNumber: Bad numeric constant \"maxint\".\n" },
		{ "\n12abc", [](FScanner &sc) { sc.MustGetNumber(); },
			"Script error, \"test\" line 2:\nSC_GetNumber: Bad numeric constant \"12abc\".\n" },
		{ "1.5x", [](FScanner &sc) { sc.GetFloat(); },
			"Script error, \"test\" line 1:\nSC_GetFloat: Bad numeric constant \"1.5x\".\n" },
		{ "", [](FScanner &sc) { sc.MustGetNumber(); },
			"Script error, \"test\" line 1:\nMissing integer (unexpected end of file).\n" },
		{ "", [](FScanner &sc) { sc.MustGetFloat(); },
			"Script error, \"test\" line 1:\nMissing floating-point number (unexpected end of file).\n" },
		{ "1.5", [](FScanner &sc) { sc.MustGetValue(false); },
			"Script error, \"test\" line 1:\nInteger constant expected\n" },
		{ "x", [](FScanner &sc) { sc.MustGetValue(true); },
			"Script error, \"test\" line 1:\nNumeric constant expected\n" },
		{ "- x", [](FScanner &sc) { sc.MustGetValue(true); },
			"Script error, \"test\" line 1:\nNumeric constant expected\n" },
	};
	for (const ErrorCase &c : errorCases)
	{
		EXPECT_EQ(ErrorOf([&] {
			// A new scanner for each row, so no position or mode carries over from a read that
			// raised.
			TestScanner sc;
			sc.Open(c.text);
			c.read(sc);
		}), c.message) << "for \"" << c.text << "\"";
	}
}

TEST(ScannerNumbers, SignedValues)
{
	// The sign is a token of its own in these reads, so "- 1.5" and "-7" work alike. Both Check
	// and MustGet forms apply it to the integer and the float value.
	TestScanner sc;
	sc.Open("- 1.5 -7 +7 - 2147483648 1.5 x");
	sc.IntValue = 3;
	ASSERT_TRUE(sc.MustGetValue(true));
	EXPECT_EQ(sc.FloatValue, -1.5);
	EXPECT_EQ(sc.IntValue, -3);	// a float leaves the integer as it was, negated
	ASSERT_TRUE(sc.MustGetValue(false));
	EXPECT_EQ(sc.IntValue, -7);
	EXPECT_EQ(sc.FloatValue, -7.0);
	ASSERT_TRUE(sc.CheckValue(false));
	EXPECT_EQ(sc.IntValue, 7);
	ASSERT_TRUE(sc.CheckValue(false));
	// 2147483648 already reads as INT_MIN, and negating that in 32 bits gives INT_MIN again.
	EXPECT_EQ(sc.IntValue, INT_MIN);
	// With false a float is refused and put back, so the next check, which allows floats, can
	// still take the 1.5.
	EXPECT_FALSE(sc.CheckValue(false));
	EXPECT_TRUE(sc.CheckValue(true));
	EXPECT_FALSE(sc.CheckValue(true));
	ASSERT_TRUE(sc.GetToken());
	// The failed check left "x" unread.
	EXPECT_STREQ(sc.TokenText, "x");
}

TEST(ScannerNumbers, BoolTokens)
{
	TestScanner sc;
	sc.Open("true FALSE maybe");
	ASSERT_TRUE(sc.CheckBoolToken());
	EXPECT_EQ(sc.IntValue, 1);
	EXPECT_EQ(sc.FloatValue, 1.0);
	ASSERT_TRUE(sc.MustGetBoolToken());
	EXPECT_EQ(sc.IntValue, 0);
	EXPECT_EQ(sc.FloatValue, 0.0);
	// The failed check pushes "maybe" back, which is why the next call meets the same word and
	// raises.
	EXPECT_FALSE(sc.CheckBoolToken());
	EXPECT_EQ(ErrorOf([&] { sc.MustGetBoolToken(); }), "Script error, \"test\" line 1:\nExpected true or false\n");
}

//==========================================================================
//
// Keywords, expectations and messages
//
//==========================================================================

TEST(ScannerMessages, ExpectationErrors)
{
	struct ErrorCase { const char *text; std::function<void(FScanner &)> read; const char *message; };
	// Static, so that the lambdas below can use it without capturing anything.
	static const char *const keywords[] = { "alpha", "beta", nullptr };
	const ErrorCase errorCases[] = {
		{ "", [](FScanner &sc) { sc.MustGetString(); },
			"Script error, \"test\" line 1:\nMissing string (unexpected end of file).\n" },
		{ "bar", [](FScanner &sc) { sc.MustGetStringName("foo"); },
			"Script error, \"test\" line 1:\nExpected 'foo', got 'bar'.\n" },
		{ "gamma", [](FScanner &sc) { sc.MustGetString(); sc.MustMatchString(keywords); },
			"Script error, \"test\" line 1:\nUnknown keyword 'gamma'\n" },
		{ "\n\n", [](FScanner &sc) { sc.MustGetAnyToken(); },
			"Script error, \"test\" line 2:\nMissing token (unexpected end of file).\n" },
		{ "foo", [](FScanner &sc) { sc.MustGetToken(TK_IntConst); },
			"Script error, \"test\" line 1:\nExpected integer constant but got identifier 'foo' instead.\n" },
		{ "\"s\"", [](FScanner &sc) { sc.MustGetToken(';'); },
			"Script error, \"test\" line 1:\nExpected ';' but got string constant \"s\" instead.\n" },
		{ "while", [](FScanner &sc) { sc.MustGetToken('{'); },
			"Script error, \"test\" line 1:\nExpected '{' but got 'while' instead.\n" },
		{ "x", [](FScanner &sc) { sc.ScriptError(nullptr); },
			"Script error, \"test\" line 1:\nBad syntax.\n" },
	};
	for (const ErrorCase &c : errorCases)
	{
		EXPECT_EQ(ErrorOf([&] {
			TestScanner sc;
			sc.Open(c.text);
			c.read(sc);
		}), c.message) << "for \"" << c.text << "\"";
	}
}

// MatchString returns the index of the entry, not data from it: "BETA" gives 1, while that
// record's value is 2. A null name ends the table.
TEST(ScannerMessages, MatchStringFindsKeywordsInRecords)
{
	struct Record { const char *name; int value; };
	static const Record records[] = { { "alpha", 1 }, { "Beta", 2 }, { nullptr, 0 } };
	static const char *const plain[] = { "one", "two", nullptr };

	TestScanner sc;
	sc.Open("BETA two none");
	sc.GetString();
	// Starts at the first name and steps by the size of a record, so the values between the names
	// are skipped.
	EXPECT_EQ(sc.MatchString(&records[0].name, sizeof(Record)), 1);
	sc.GetString();
	EXPECT_EQ(sc.MustMatchString(plain), 1);
	sc.GetString();
	// No match is -1 here; MustMatchString would raise an error for the same word.
	EXPECT_EQ(sc.MatchString(plain), -1);
}

// Codes below 256 are characters, and those that are no token, such as 0 and 32, come out as
// "Unknown". Named codes run up to 387, so 388 is the first one past them. The text is added for
// identifiers and constants; for other tokens it is ignored, as with TK_Action and "a".
TEST(ScannerMessages, TokenNames)
{
	struct NameCase { int token; const char *text; const char *name; };
	static const NameCase nameCases[] = {
		{ TK_DotDot, nullptr, "'..'" }, { 262, "x", "'..'" }, { TK_Identifier, "foo", "identifier 'foo'" },
		{ TK_StringConst, "foo", "string constant \"foo\"" }, { TK_NameConst, "n", "name constant 'n'" },
		{ TK_IntConst, "12", "integer constant '12'" }, { TK_FloatConst, nullptr, "float constant" },
		{ 0, nullptr, "Unknown(0)" }, { 32, nullptr, "Unknown(32)" }, { 123, nullptr, "'{'" },
		{ 256, nullptr, "Unknown(256)" }, { 388, nullptr, "Unknown(388)" }, { -1, nullptr, "Unknown(-1)" },
		{ TK_While, nullptr, "'while'" }, { TK_Float32, nullptr, "'float32'" }, { TK_Action, "a", "'action'" },
		{ 387, nullptr, "'frandompick'" }, { TK_ApproxEq, nullptr, "'~=='" }, { 288, nullptr, "'**'" },
	};
	for (const NameCase &c : nameCases)
	{
		EXPECT_STREQ(FScanner::TokenName(c.token, c.text).GetChars(), c.name) << "for code " << c.token;
	}
}

TEST(ScannerMessages, ScriptMessagePrintsAndGoesOn)
{
	TestScanner sc;
	sc.Open("a\nb");
	sc.GetString();
	sc.GetString();
	std::string out = Printed([&] { sc.ScriptMessage("Odd %s", "thing"); });
	EXPECT_EQ(out, "Script error, \"test\" line 2:\nOdd thing\n");
	// The message did not stop the scan: this read just finds that nothing follows "b".
	EXPECT_FALSE(sc.GetString());
}

TEST(ScannerMessages, PositionMessages)
{
	VOzirirPosition pos("defs.txt", 7);
	// The counter is shared by every position object, so it is cleared before counting.
	VOzirirPosition::ResetErrorCounter();

	EXPECT_EQ(Printed([&] { pos.Message(MSG_WARNING, "careful %d", 1); }),
		"Script warning, \"defs.txt\" line 7:\ncareful 1\n");
	EXPECT_EQ(Printed([&] { pos.Message(MSG_ERROR, "wrong"); }), "Script error, \"defs.txt\" line 7:\nwrong\n");
	EXPECT_EQ(Printed([&] { pos.Message(MSG_MESSAGE, nullptr); }), "Script message, \"defs.txt\" line 7:\nBad syntax.\n");
	// Of the three messages so far only the MSG_ERROR one counts.
	EXPECT_EQ(VOzirirPosition::ErrorCounter, 1);

	// A fatal message is raised to the caller instead of printed, and the counter stays at 1.
	EXPECT_EQ(ErrorOf([&] { pos.Message(MSG_FATAL, "stop"); }), "Script error, \"defs.txt\" line 7:\nstop\n");
	EXPECT_EQ(VOzirirPosition::ErrorCounter, 1);

	// A global of the program, saved here and put back below so that the tests after this one see
	// their own setting.
	bool olddev = developer;
	developer = false;
	EXPECT_EQ(Printed([&] { pos.Message(MSG_DEBUG, "hidden"); pos.Message(MSG_DEBUGLOG, "hidden"); }), "");
	// Levels outside the known ones are ignored without output.
	EXPECT_EQ(Printed([&] { pos.Message(7, "nothing"); pos.Message(-1, "nothing"); }), "");
	developer = true;
	EXPECT_EQ(Printed([&] { pos.Message(MSG_DEBUG, "shown"); }), "Script message, \"defs.txt\" line 7:\nshown\n");
	developer = olddev;

	// Log-only messages neither raise nor count.
	Printed([&] { pos.Message(MSG_LOG, "log"); });
	EXPECT_EQ(VOzirirPosition::ErrorCounter, 1);
	VOzirirPosition::ResetErrorCounter();
	EXPECT_EQ(VOzirirPosition::ErrorCounter, 0);
}

// Each row: a message level and the text it puts in the console, colour escapes included; the
// log-only levels put nothing there. The developer levels are shown with developer on.
TEST(ScannerMessages, PositionMessagesCarryTheColourOfTheirLevel)
{
	// The colour escape stands before the heading line and again before the message itself: K for
	// a warning, G for an error and D for the other printed levels.
	struct ColourCase { int level; const char *console; };
	static const ColourCase colourCases[] = {
		{ MSG_WARNING, "\034KScript warning, \"defs.txt\" line 7:\n\034Kthe text\n" },
		{ MSG_ERROR, "\034GScript error, \"defs.txt\" line 7:\n\034Gthe text\n" },
		{ MSG_DEBUG, "\034DScript message, \"defs.txt\" line 7:\n\034Dthe text\n" },
		{ MSG_LOG, "" },
		{ MSG_DEBUGLOG, "" },
		{ MSG_MESSAGE, "\034DScript message, \"defs.txt\" line 7:\n\034Dthe text\n" },
	};
	VOzirirPosition pos("defs.txt", 7);
	bool olddev = developer;
	developer = true;
	for (const ColourCase &c : colourCases)
	{
		EXPECT_EQ(CaptureConsoleWithColors([&] { pos.Message(c.level, "the %s", "text"); }), c.console)
			<< "for level " << c.level;
	}
	developer = olddev;
	// The MSG_ERROR row raised the shared counter.
	VOzirirPosition::ResetErrorCounter();

	TestScanner sc;
	sc.Open("a\nb");
	sc.GetString();
	sc.GetString();
	EXPECT_EQ(CaptureConsoleWithColors([&] { sc.ScriptMessage("Odd %s", "thing"); }),
		"\034GScript error, \"test\" line 2:\n\034GOdd thing\n");
}

TEST(ScannerMessages, PositionFromAScanner)
{
	TestScanner sc;
	sc.Open("a\n\nb", "lumpname");
	sc.GetString();
	sc.GetString();
	VOzirirPosition here(sc);
	EXPECT_STREQ(here.FileName.GetChars(), "lumpname");
	EXPECT_EQ(here.ScriptLine, 3);
	sc.UnGet();
	VOzirirPosition back(sc);
	EXPECT_EQ(back.ScriptLine, 1);
	VOzirirPosition copy;
	EXPECT_EQ(copy.ScriptLine, 0);
	copy = back;
	EXPECT_STREQ(copy.FileName.GetChars(), "lumpname");
}

//==========================================================================
//
// Copying
//
//==========================================================================

TEST(ScannerCopy, CopyHasItsOwnTokenText)
{
	// One short token and one long one, so that the copy is tested for both sizes of token text.
	for (size_t len : { size_t(5), size_t(200) })
	{
		std::string word(len, 'k');
		TestScanner sc;
		sc.Open(word + " next\nlast");
		sc.GetString();
		FScanner copy(sc);
		EXPECT_EQ(std::string(copy.TokenText), word);
		// Compares the addresses: the copy's token must not point into the scanner it came from.
		EXPECT_NE(copy.TokenText, sc.TokenText);
		// Overwrites the original's token and then scans on with it. Neither may show in the copy,
		// which goes on reading from its own place.
		sc.TokenText[0] = 'X';
		sc.GetString();
		EXPECT_EQ(std::string(copy.TokenText), word) << "token of " << len;
		EXPECT_EQ(copy.TokenLength, int(len));
		ASSERT_TRUE(copy.GetString());
		EXPECT_STREQ(copy.TokenText, "next");
		ASSERT_TRUE(copy.GetString());
		EXPECT_STREQ(copy.TokenText, "last");
		EXPECT_EQ(copy.Line, 2);
	}
}

// The source text is 300 characters and the token 150, so the copy must take the unescaped token
// and its length, not scan or measure the source again.
TEST(ScannerCopy, CopiesAnUnescapedLongString)
{
	std::string raw;
	for (int i = 0; i < 150; ++i) raw += "\\t";
	TestScanner sc;
	sc.Open("\"" + raw + "\"");
	ASSERT_TRUE(sc.GetToken());
	ASSERT_EQ(sc.TokenLength, 150);
	FScanner copy(sc);
	EXPECT_EQ(copy.TokenLength, 150);
	EXPECT_EQ(std::string(copy.TokenText), std::string(150, '\t'));
}

TEST(ScannerCopy, AssignmentRestoresTheState)
{
	TestScanner sc;
	sc.Open("one two three", "src");
	sc.GetString();
	// The push-back is part of the state to be saved: after the restore below, "one" must come
	// once more before "two".
	sc.UnGet();
	FScanner saved;
	saved = sc;
	sc.Open("other text", "elsewhere");
	sc.GetString();
	// Assigning a plain FScanner to a TestScanner compiles because TestScanner brings in the base
	// class's operator=.
	sc = saved;
	FScanner &same = sc;
	// Assigns the scanner to itself, which must leave its name, place and pushed-back word as they
	// were.
	sc = same;
	EXPECT_STREQ(sc.SourceName.GetChars(), "src");
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "one");
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "two");

	FScanner closed;
	// Copying a scanner with no text open also replaces the old token, leaving it empty.
	sc = closed;
	EXPECT_STREQ(sc.TokenText, "");
}

//==========================================================================
//
// Lumps
//
//==========================================================================

class ScannerLumps : public testing::Test
{
protected:
	// Runs once for the whole group: builds a wad file of three lumps and loads it into the global
	// Wads, which the tests then search by name.
	static void SetUpTestSuite()
	{
		wad = new TempFile(BuildWad({ { "SCRIPT", "hello lump\n" }, { "OTHER", "x" },
			{ "BINARY", std::string("\x01\x02", 2) } }));
		TArray<FString> files;
		files.Push(wad->c_str());
		Wads.InitMultipleFiles(files);
	}
	static void TearDownTestSuite()
	{
		// The lumps are released before the file they came from is deleted.
		Wads.DeleteAll();
		delete wad;
		wad = nullptr;
	}
	static TempFile *wad;
};

TempFile *ScannerLumps::wad;

TEST_F(ScannerLumps, OpensLumpsByName)
{
	int lump = Wads.CheckNumForName("SCRIPT");
	// Stops the test at once if the wad did not load, since the checks below need a real lump
	// number.
	ASSERT_GE(lump, 0);

	FScanner sc;
	// The lump is stored as "SCRIPT", so finding it here shows that the name matches in any case.
	sc.Open("script");
	EXPECT_EQ(sc.LumpNumber, lump);
	EXPECT_STREQ(sc.SourceName.GetChars(), Wads.GetLumpFullPath(lump).GetChars());
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "hello");
	ASSERT_TRUE(sc.GetString());
	EXPECT_STREQ(sc.TokenText, "lump");
	EXPECT_FALSE(sc.GetString());

	// The text is the lump's own bytes and its final line feed, so a one-line lump has one line.
	TestScanner bylump;
	bylump.OpenLumpNum(Wads.CheckNumForName("OTHER"));
	EXPECT_EQ(std::string(bylump.ScriptText.GetChars()), "x\n");
	ASSERT_TRUE(bylump.GetString());
	EXPECT_STREQ(bylump.TokenText, "x");
	EXPECT_TRUE(bylump.isText());

	// This constructor opens the lump of the given number directly. Its two control bytes make it
	// binary.
	FScanner binary(Wads.CheckNumForName("BINARY"));
	EXPECT_FALSE(binary.isText());

	FScanner copy;
	copy = sc;
	EXPECT_EQ(copy.LumpNumber, lump);

	// This message has no "Script error" heading with a line, since no script was opened that it
	// could refer to.
	EXPECT_EQ(ErrorOf([&] { sc.Open("NOSUCH"); }), "Could not find script lump 'NOSUCH'\n");
}
