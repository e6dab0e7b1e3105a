// Tests of the parse context for generated grammars: the token kinds its lexer returns, symbols,
// line specials and keywords, line counting, includes between lumps and the messages of its
// error paths.

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <strings.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "parsecontext.h"
#include "p_lnspec.h"
#include "w_wad.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// The grammar's code of each slot: 100 plus the slot, so a code shows which slot it came from.
// INCLUDE and STRING are given codes the parser never sees, as a real grammar does.
const int *TestCodes()
{
	static int codes[PTS_NUM_SLOTS];
	codes[0] = 0;
	for (int i = 1; i < PTS_NUM_SLOTS; ++i) codes[i] = 100 + i;
	return codes;
}

enum { KW_ENUM = 50, KW_DEFINE = 51 };

// What the feed function saw: the code, the token's value and where the lexer was.
struct Fed
{
	int code;
	std::string text;	// for symbols
	int value;			// for numbers
	std::string source;
	int line;
};

// A grammar context with three keywords: "enum", "define" and "include" (given the INCLUDE code,
// so a bare include line works like the number-sign form).
struct TestContext : public FParseContext
{
	std::vector<Fed> fed;

	TestContext() : FParseContext(this, Feed, TestCodes()) {}

	bool FindToken(const char *tok, int *type) override
	{
		if (strcasecmp(tok, "enum") == 0) { *type = KW_ENUM; return true; }
		if (strcasecmp(tok, "define") == 0) { *type = KW_DEFINE; return true; }
		if (strcasecmp(tok, "include") == 0) { *type = TokenCodes[PTS_INCLUDE]; return true; }
		return false;
	}
	int FindSpecial(const char *name) override
	{
		return P_FindLineSpecial(name);
	}

	static void Feed(void *parser, int code, FParseToken token, FParseContext *context)
	{
		TestContext *self = static_cast<TestContext *>(parser);
		EXPECT_EQ(context, self);
		Fed f;
		f.code = code;
		f.value = code == 100 + PTS_NUM ? token.IntVal : 0;
		f.text = code == 100 + PTS_SYM ? token.Text : "";
		f.source = self->CurrentSource != nullptr ? self->CurrentSource : "(none)";
		f.line = self->CurrentLine;
		self->fed.push_back(f);
	}
};

// One token as the lexer gives it.
struct Lexed
{
	int code;
	std::string text = "";	// Text for symbols and strings
	int intVal = 0;
	double floatVal = 0;
};

std::vector<Lexed> Lex(TestContext &ctx, const std::string &text)
{
	std::vector<Lexed> out;
	const char *p = text.c_str();
	FParseToken token;
	int code;
	while ((code = ctx.GetToken(p, &token)) != 0)
	{
		Lexed l = { code, "", 0, 0 };
		if (code == 100 + PTS_SYM || code == 100 + PTS_STRING) l.text = token.Text;
		if (code == 100 + PTS_NUM) l.intVal = token.IntVal;
		if (code == 100 + PTS_FLOAT) l.floatVal = token.FloatVal;
		out.push_back(l);
		if (out.size() > 1000) break;
	}
	return out;
}

std::string Printed(const std::function<void()> &call)
{
	testing::internal::CaptureStdout();
	call();
	return testing::internal::GetCapturedStdout();
}

const int NUM = 100 + PTS_NUM, FLT = 100 + PTS_FLOAT, SYM = 100 + PTS_SYM, STR = 100 + PTS_STRING;

}

TEST(ParseContextLexer, TokenKinds)
{
	struct LexCase { const char *text; std::vector<Lexed> tokens; };
	const LexCase lexCases[] = {
		// A blank ends a number even right after its prefix, and a second prefix is no digit.
		{ "0x1F 012 0X10 0x; 0x 7 0x\n-2 0x0x5", { { NUM, "", 31, 0 }, { NUM, "", 12, 0 }, { NUM, "", 16, 0 },
			{ NUM, "", 0, 0 }, { 100 + PTS_SEMICOLON }, { NUM, "", 0, 0 }, { NUM, "", 7, 0 }, { NUM, "", 0, 0 },
			{ 100 + PTS_MINUS }, { NUM, "", 2, 0 }, { NUM, "", 0, 0 }, { SYM, "x5", 0, 0 } } },
		{ "1.5 1.5e2 3.", { { FLT, "", 0, 1.5 }, { FLT, "", 0, 150.0 }, { FLT, "", 0, 3.0 } } },
		{ "1e2", { { NUM, "", 1, 0 }, { SYM, "e2", 0, 0 } } },
		// Numbers that fit 32 bits keep their bits; longer ones saturate instead of wrapping.
		{ "4294967295 0xffffFFFF 2147483648 4294967297 0x100000002 99999999999999999999999",
			{ { NUM, "", -1, 0 }, { NUM, "", -1, 0 }, { NUM, "", INT_MIN, 0 }, { NUM, "", INT_MAX, 0 },
			{ NUM, "", INT_MAX, 0 }, { NUM, "", INT_MAX, 0 } } },
		{ "foo Bar_9 x1", { { SYM, "foo", 0, 0 }, { SYM, "Bar_9", 0, 0 }, { SYM, "x1", 0, 0 } } },
		{ "Door_Open door_open DOOR_OPEN", { { NUM, "", 11, 0 }, { NUM, "", 11, 0 }, { NUM, "", 11, 0 } } },
		{ "enum ENUM", { { KW_ENUM, "", 0, 0 }, { KW_ENUM, "", 0, 0 } } },
		{ "#Define #DEFINE #includes", { { 100 + PTS_DEFINE, "", 0, 0 }, { 100 + PTS_DEFINE, "", 0, 0 },
			{ 100 + PTS_INCLUDE, "", 0, 0 }, { SYM, "s", 0, 0 } } },
		{ "\"a string\" \"line\nbreak\"", { { STR, "a string", 0, 0 }, { STR, "line\nbreak", 0, 0 } } },
		{ "| |= ^ & - + * / % ( ) } { , = [ ] : ; <<= >>=", {
			{ 100 + PTS_OR }, { 100 + PTS_OR_EQUAL }, { 100 + PTS_XOR }, { 100 + PTS_AND }, { 100 + PTS_MINUS },
			{ 100 + PTS_PLUS }, { 100 + PTS_MULTIPLY }, { 100 + PTS_DIVIDE }, { 100 + PTS_MODULUS },
			{ 100 + PTS_LPAREN }, { 100 + PTS_RPAREN }, { 100 + PTS_RBRACE }, { 100 + PTS_LBRACE },
			{ 100 + PTS_COMMA }, { 100 + PTS_EQUALS }, { 100 + PTS_LBRACKET }, { 100 + PTS_RBRACKET },
			{ 100 + PTS_COLON }, { 100 + PTS_SEMICOLON }, { 100 + PTS_LSHASSIGN }, { 100 + PTS_RSHASSIGN } } },
		{ "a /* b\n c */ d // e\nf", { { SYM, "a" }, { SYM, "d" }, { SYM, "f" } } },
		// Bytes that start no token end the text without a message.
		{ "a < b", { { SYM, "a" } } },
		{ "a << b", { { SYM, "a" } } },
		{ "a >= b", { { SYM, "a" } } },
		{ "a . b", { { SYM, "a" } } },
		{ "a _b", { { SYM, "a" } } },
		{ "a # b", { { SYM, "a" } } },
		{ "a ! b", { { SYM, "a" } } },
		{ "a \xC3\xA9", { { SYM, "a" } } },
		{ "a // c", { { SYM, "a" } } },
		{ "a /* c", { { SYM, "a" } } },
		{ "\"open", { { STR, "open" } } },
	};
	for (const LexCase &c : lexCases)
	{
		TestContext ctx;
		std::vector<Lexed> got = Lex(ctx, c.text);
		ASSERT_EQ(got.size(), c.tokens.size()) << "for \"" << c.text << "\"";
		for (size_t i = 0; i < got.size(); ++i)
		{
			EXPECT_EQ(got[i].code, c.tokens[i].code) << "token " << i << " of \"" << c.text << "\"";
			EXPECT_EQ(got[i].text, c.tokens[i].text) << "token " << i << " of \"" << c.text << "\"";
			EXPECT_EQ(got[i].intVal, c.tokens[i].intVal) << "token " << i << " of \"" << c.text << "\"";
			EXPECT_EQ(got[i].floatVal, c.tokens[i].floatVal) << "token " << i << " of \"" << c.text << "\"";
		}
	}
}

TEST(ParseContextLexer, CutsLongIdentifiersAndStrings)
{
	TestContext ctx;
	std::string ident(100, 'a');
	std::string str(200, 's');
	std::vector<Lexed> got = Lex(ctx, ident + "9_z ; \"" + str + "\" ;");
	ASSERT_EQ(got.size(), 4u);
	EXPECT_EQ(got[0].code, SYM);
	EXPECT_EQ(got[0].text, std::string(79, 'a'));
	EXPECT_EQ(got[1].code, 100 + PTS_SEMICOLON);
	EXPECT_EQ(got[2].code, STR);
	EXPECT_EQ(got[2].text, std::string(79, 's'));
	EXPECT_EQ(got[3].code, 100 + PTS_SEMICOLON);
}

TEST(ParseContextLexer, CountsLines)
{
	TestContext ctx;
	const char *text = "a\n/* x\ny */ b // z\n\"s\nt\" c";
	const char *p = text;
	FParseToken token;
	std::vector<int> lines;
	while (ctx.GetToken(p, &token) != 0) lines.push_back(ctx.CurrentLine);
	// Line breaks inside strings are not counted.
	EXPECT_EQ(lines, (std::vector<int>{ 0, 2, 3, 3 }));
}

TEST(ParseContextSymbols, FirstDefinitionWinsOverSpecialsAndKeywordsWinOverBoth)
{
	TestContext ctx;
	ctx.AddSym("Door_Open", 5);
	ctx.AddSym("Door_Open", 6);
	ctx.AddSym("enum", 7);
	ctx.AddSym("lower", 1);
	std::vector<Lexed> got = Lex(ctx, "Door_Open door_open enum lower LOWER");
	ASSERT_EQ(got.size(), 5u);
	EXPECT_EQ(got[0].intVal, 5);
	EXPECT_EQ(got[1].intVal, 11);	// symbols are case-sensitive; the special matches any case
	EXPECT_EQ(got[2].code, KW_ENUM);
	EXPECT_EQ(got[3].intVal, 1);
	EXPECT_EQ(got[4].code, SYM);

	FParseSymbol *sym = nullptr;
	ASSERT_TRUE(ctx.FindSym("Door_Open", &sym));
	EXPECT_EQ(sym->SymbolValue, 5);
	EXPECT_FALSE(ctx.FindSym("DOOR_OPEN", &sym));

	std::string longname(100, 'n');
	ctx.AddSym(longname.c_str(), 9);
	ASSERT_TRUE(ctx.FindSym(std::string(79, 'n').c_str(), &sym));
	EXPECT_EQ(sym->SymbolValue, 9);
	EXPECT_EQ(strlen(sym->SymbolName), 79u);
}

// Every word of a file is looked up among the symbols, so the look-up must not slow down with their
// number: a file of a hundred thousand definitions (two megabytes) reads in moments, where a search
// through the list took a minute.
TEST(ParseContextSymbols, ManySymbolsAreFoundWithoutSearchingThemAll)
{
	TestContext ctx;
	const int count = 100000;
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < count; i++)
	{
		ctx.AddSym(("s" + std::to_string(100000 + i)).c_str(), i);
	}
	int found = 0;
	for (int i = 0; i < count; i++)
	{
		FParseSymbol *sym = nullptr;
		found += ctx.FindSym(("s" + std::to_string(100000 + i)).c_str(), &sym) && sym->SymbolValue == i;
	}
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_EQ(found, count);
	EXPECT_LT(seconds, 10.0);
}

TEST(ParseContextMessages, PrintError)
{
	TestContext ctx;
	EXPECT_EQ(Printed([&] { EXPECT_EQ(ctx.PrintError("syntax error"), 0); }), "syntax error\n");
	ctx.CurrentSource = "XLAT";
	ctx.CurrentLine = 4;
	EXPECT_EQ(Printed([&] { ctx.PrintError("syntax error"); }), "XLAT, line 4: syntax error\n");
}

//==========================================================================
//
// Lumps and includes
//
//==========================================================================

class ParseContextLumps : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		wad = new TempFile(BuildWad({
			{ "MAIN", "a #include \"INC\" b\nc" },
			{ "INC", "x\ny" },
			{ "BADINC", "p\n#include q r" },
			{ "OUTER", "m include \"BADINC\" n" },
			{ "SELF", "s #include \"SELF\"" },
			{ "MISSING", "\n#include \"NOTHERE\" t" },
			{ "EMPTY", "" },
			{ "ENDCOMM", "u // trailing" },
		}));
		TArray<FString> files;
		files.Push(wad->c_str());
		Wads.InitMultipleFiles(files);
	}
	static void TearDownTestSuite()
	{
		Wads.DeleteAll();
		delete wad;
		wad = nullptr;
	}
	static TempFile *wad;

	// Parses a lump and gives "symbol@source:line" for each token fed to the parser.
	static std::vector<std::string> Parse(TestContext &ctx, const char *lump)
	{
		ctx.ParseLump(lump);
		std::vector<std::string> out;
		for (const Fed &f : ctx.fed)
		{
			out.push_back((f.code == SYM ? f.text : std::to_string(f.code)) + "@" + f.source + ":" +
				std::to_string(f.line));
		}
		return out;
	}
};

TempFile *ParseContextLumps::wad;

TEST_F(ParseContextLumps, IncludedLumpIsParsedInPlace)
{
	TestContext ctx;
	std::string out = Printed([&] {
		EXPECT_EQ(Parse(ctx, "MAIN"), (std::vector<std::string>{
			"a@MAIN:0", "x@INC:0", "y@INC:1", "b@MAIN:0", "c@MAIN:1" }));
	});
	EXPECT_EQ(out, "");
	EXPECT_EQ(ctx.CurrentSource, nullptr);
	EXPECT_EQ(ctx.CurrentLine, 0);
}

TEST_F(ParseContextLumps, IncludeWithoutAStringEndsThatLump)
{
	TestContext ctx;
	std::string out = Printed([&] {
		// The bare keyword include works like the number-sign form.
		EXPECT_EQ(Parse(ctx, "OUTER"), (std::vector<std::string>{ "m@OUTER:0", "p@BADINC:0", "n@OUTER:0" }));
	});
	EXPECT_EQ(out, "BADINC, line 1: Include: String parameter expected\n");
}

TEST_F(ParseContextLumps, MissingLumps)
{
	TestContext ctx;
	EXPECT_EQ(Printed([&] { ctx.ParseLump("NOSUCH"); }), "(null), line 0: Lump 'NOSUCH' not found\n");
	EXPECT_TRUE(ctx.fed.empty());

	std::string out = Printed([&] {
		EXPECT_EQ(Parse(ctx, "MISSING"), (std::vector<std::string>{ "t@MISSING:1" }));
	});
	EXPECT_EQ(out, "MISSING, line 1: Lump 'NOTHERE' not found\n");
}

TEST_F(ParseContextLumps, SelfIncludeStops)
{
	TestContext ctx;
	std::string out = Printed([&] { ctx.ParseLump("SELF"); });
	EXPECT_EQ(ctx.fed.size(), 64u);
	EXPECT_EQ(out, "SELF, line 0: Includes nested too deeply at 'SELF'\n");
	EXPECT_EQ(ctx.CurrentSource, nullptr);
}

TEST_F(ParseContextLumps, EmptyLumpAndCommentAtTheEnd)
{
	TestContext ctx;
	EXPECT_TRUE(Parse(ctx, "EMPTY").empty());
	EXPECT_EQ(Parse(ctx, "ENDCOMM"), (std::vector<std::string>{ "u@ENDCOMM:0" }));
}
