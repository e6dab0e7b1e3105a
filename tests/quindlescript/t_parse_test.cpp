// The statement tokenizer and the statement runner: how text splits into tokens, where statements
// end, the script errors with their line numbers, and the statement budget that stops a script
// that never waits.

#include <algorithm>
#include <string>
#include <string.h>
#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/scripttext.h"
#include "t_script.h"

using namespace testsupport;

// The first statement of text as "kind:text" words joined by spaces, kinds n(ame), #(number),
// o(perator), s(tring), f(unction); or "error:message".
static std::string Tokens(const std::string &text)
{
	DQsScript *script = MakeScript(text, 1);
	std::string out;
	try
	{
		FParser parse(script);
		parse.GetTokens(script->text);
		for (int i = 0; i < parse.tokenCount; i++)
		{
			static const char kinds[] = "n#os?f";
			if (i > 0)
			{
				out += ' ';
			}
			out += kinds[parse.tokenKinds[i]];
			out += ':';
			out += parse.tokens[i];
		}
	}
	catch (CQsError &err)
	{
		out = "error:" + std::string(err.message);
	}
	script->Destroy();
	return out;
}

struct TokenCase { const char *text; const char *tokens; };

TEST(QsTokenizer, SplitsStatementsIntoTokens)
{
	const TokenCase cases[] = {
		{ "a+b;", "n:a o:+ n:b" },
		{ "x==-1;", "n:x o:== o:- #:1" },
		{ "x=-1;", "n:x o:= o:- #:1" },
		{ "a <= b != c;", "n:a o:<= n:b o:!= n:c" },
		{ "a && b || !c;", "n:a o:&& n:b o:|| o:! n:c" },
		{ "i++; j;", "n:i o:++" },
		{ "a+=1;", "n:a o:+= #:1" },
		{ "((x));", "o:( o:( n:x o:) o:)" },
		{ "2abc;", "#:2 n:abc" },
		{ "abc2;", "n:abc2" },
		{ "1.5.2;", "#:1.5.2" },
		{ "print (1);", "f:print o:( #:1 o:)" },
		{ "print x;", "n:print n:x" },
		{ "s = \"a\" \"b\";", "n:s o:= s:ab" },
		{ "s = \"\";", "n:s o:= s:" },
		{ "s = \"a;b\";", "n:s o:= s:a;b" },
		{ "s = \"q\\\"\\n\\t\\\\\";", "n:s o:= s:q\"\n\t\\" },
		{ "s = \"\\3x\";", "n:s o:= s:\x1c" "Dx" },
		{ "s = \"\\0\\9\";", "n:s o:= s:\x1c" "A\x1cJ" },
		{ "s = \"\xe9\";", "n:s o:= s:\xe9" },
		{ "a\xe9\x80 b;", "n:a n:b" },
		{ "\t\r\n a;", "n:a" },
		{ "loop: ;", "" },
		{ "x = 1 + lbl: y;", "n:y" },
		{ ";", "" },
		{ "", "" },
	};
	for (const TokenCase &c : cases)
	{
		EXPECT_EQ(Tokens(c.text), c.tokens) << "for \"" << c.text << "\"";
	}
}

TEST(QsTokenizer, TextEndingInsideAStatementIsMissingSemicolon)
{
	// An empty string is a token too, closed or not.
	const char *const cases[] = { "a = 1", "print(\"x", "x +", "\"\"", "\"", "lbl: \"" };
	for (const char *text : cases)
	{
		EXPECT_EQ(Tokens(text), "error:missing ';'\n") << "for \"" << text << "\"";
	}
}

// Each row: how many "+1" pairs follow "x = -1", what ends the statement, and whether it fits the
// limit of 256 tokens.
TEST(QsTokenizer, StatementOfTooManyTokensIsRefused)
{
	struct Case { int pairs; const char *end; int tokens; };
	static const Case cases[] = {
		{ 126, ";", 256 }, { 126, " + ;", 0 }, { 126, "+1;", 0 }, { 300, ";", 0 }, { 126, "{", 256 }, { 126, "+{", 0 },
	};
	for (const Case &c : cases)
	{
		std::string text = "x = -1";
		for (int i = 0; i < c.pairs; i++)
		{
			text += "+1";
		}
		text += c.end;
		if (c.end[strlen(c.end) - 1] == '{')
		{
			text += "}";
		}
		std::string out = Tokens(text);
		std::string label = std::to_string(c.pairs) + " pairs, then \"" + c.end + "\"";
		if (c.tokens == 0)
		{
			EXPECT_EQ(out, "error:too many tokens in one statement\n") << label;
		}
		else
		{
			EXPECT_EQ(std::count(out.begin(), out.end(), ' ') + 1, c.tokens) << label;
			EXPECT_EQ(out.substr(out.size() - 3), "#:1") << label;
		}
	}
}

TEST(QsTokenizer, ManyOneCharacterTokensFitTheBuffer)
{
	// 255 tokens of one character each: every token adds its terminating NUL to the buffer.
	std::string text;
	for (int i = 0; i < 127; i++)
	{
		text += "-(";
	}
	text += ";";
	std::string tokens = Tokens(text);
	EXPECT_EQ(tokens.size(), 254u * 4 - 1);
}

TEST(QsTokenizer, BraceCarriesItsSection)
{
	DQsScript *script = MakeScript("while (1) {\nx;\n}\n", 1);
	FParser parse(script);
	char *next = parse.GetTokens(script->text);
	ASSERT_NE(parse.section, nullptr);
	EXPECT_EQ(parse.braceKind, BRACE_OPEN);
	EXPECT_EQ(parse.section->kind, SECTION_LOOP);
	EXPECT_EQ(parse.section->startOffset, 10);
	EXPECT_EQ(parse.section->loopOffset, 0);
	EXPECT_EQ(next, script->text + 11);
	script->Destroy();
}

TEST(QsTokenizer, PrintTokensNamesEachKind)
{
	DQsScript *script = MakeScript("if (a) {\n}\n", 1);
	FParser parse(script);
	parse.GetTokens(script->text);
	std::string out = CaptureConsole([&] { parse.PrintTokens(); });
	EXPECT_EQ(out, "\n'if' \t\t --function name\n'(' \t\t --operator\n'a' \t\t --name\n')' \t\t --operator\n"
		"current section: offset 7\n");
	script->Destroy();
}

TEST(QsStatements, ErrorsNameScriptAndLine)
{
	DQsScript *level = MakeScript("");
	DQsScript *script = MakeScript(" \nint x = 1;\nint y = 2;\nz = 3;\n", 4, level);
	EXPECT_EQ(RunScript(script), "Script 4, line 3: unknown variable 'z'\n\n");
	script->Destroy();
	EXPECT_EQ(RunText("int a;\n\na = b;\n"), "Script -1, line 2: unknown variable 'b'\n\n");
	level->Destroy();
}

TEST(QsStatements, NumberedScriptCountsLinesFromItsBrace)
{
	DQsScript *level = nullptr;
	std::string out = RunText("int x;\nscript 3 { int a;\nint b;\nint c;\nnothing;\n}\n", &level);
	EXPECT_EQ(out, "");
	DQsScript *child = level->childScripts[3];
	ASSERT_NE(child, nullptr);
	EXPECT_EQ(RunScript(child), "Script 3, line 3: unknown variable 'nothing'\n\n");
	level->Destroy();
}

TEST(QsStatements, DebugSettingPrintsEachStatement)
{
	RunConsole("script_debug 1");
	std::string out = RunText("int q = 1;\n");
	RunConsole("script_debug 0");
	EXPECT_EQ(out, "\n'int' \t\t --name\n'q' \t\t --name\n'=' \t\t --operator\n'1' \t\t --number\n");
}

TEST(QsStatements, EndlessLoopIsStoppedByTheStatementBudget)
{
	DQsScript *level = nullptr;
	std::string out = RunText("int n = 0;\nwhile (1)\n{\nn = n + 1;\n}\nn = -5;\n", &level);
	EXPECT_EQ(out, "Script -1, line 1: runaway script stopped: more than 250000 statements in one tic\n\n");
	// The run ended there: the statement after the loop never ran.
	EXPECT_GT(level->VariableForName("n")->number, 1000);
	level->Destroy();

	// The budget is per run: a fresh run has all of it again.
	EXPECT_EQ(RunText("int i; for (i = 0, i < 1000, i++) { }\n"), "");
}
