// Statements: if, elseif and else chains, while and for loops, declarations and nested script
// definitions, with the errors of each.

#include <string>
#include <gtest/gtest.h>

#include "support/scripttext.h"
#include "t_script.h"

using namespace testsupport;

// Runs text as a level script and returns what it printed followed by " | " and the value of
// variable r.
static std::string RunAndRead(const std::string &text, const char *var = "r")
{
	// RunText hands the finished level script back through its second argument, which keeps its
	// variables readable after the run has ended.
	DQsScript *level = nullptr;
	std::string out = RunText(text, &level);
	// The value has to be turned into text before Destroy, because the script's variables are not
	// to be read after it.
	std::string value = VariableText(level, var);
	level->Destroy();
	return out + " | " + value;
}

// For RunAndRead the result is the printed text, then " | ", then kind and value of r. A table
// checked with RunText alone holds just the printed text.
struct FlowCase { const char *text; const char *result; };

TEST(QsStatements, IfElseifElseChains)
{
	static const FlowCase cases[] = {
		{ "int r = 0;\nif (0)\n{\nr = 1;\n}\nelse\n{\nr = 2;\n}\n", " | int:2" },
		{ "int r = 0;\nif (1)\n{\nr = 1;\n}\nelseif (1)\n{\nr = 2;\n}\nelse\n{\nr = 3;\n}\n", " | int:1" },
		{ "int r = 0;\nif (0)\n{\nr = 1;\n}\nelseif (1)\n{\nr = 2;\n}\nelse\n{\nr = 3;\n}\n", " | int:2" },
		{ "int r = 0;\nif (0)\n{\nr = 1;\n}\nelseif (0)\n{\nr = 2;\n}\nelse\n{\nr = 3;\n}\n", " | int:3" },
		{ "int r = 0;\nif (0) { r = 1; } elseif (0) { r = 2; } elseif (1) { r = 4; } else { r = 3; }\n", " | int:4" },
		{ "int r = 0; int x = 1;\nif (x) r = 5;\n", " | int:5" },
		{ "int r = 0; int x = 0;\nif (x) r = 5;\n", " | int:0" },
		{ "int r = 7;\nif (1) { if (0) { r = 1; } }\nelse { r = 2; }\n", " | int:2" },
		{ "int r = 7;\nif (1) { if (1) { r = 1; } }\nelse { r = 2; }\n", " | int:1" },
		{ "int r = 0;\nif (1) { r = 1; } else r = 2;\n", " | int:1" },
		{ "int r = 0;\nif (0) { r = 1; } else r = 2;\n", " | int:2" },
		{ "int r = 0;\nif () { r = 1; }\n", " | int:0" },
		{ "int r = 0;\nif (1) r = 1;\nelse { r = 2; }\n", "Script -1, line 2: else statement without if\n\n | int:1" },
		{ "int r = 0;\nelseif (1) { r = 2; }\n", "Script -1, line 1: elseif statement without if\n\n | int:0" },
		{ "int r = 0;\nif r = 1;\n", "Script -1, line 1: unknown variable 'if'\n\n | int:0" },
		{ "int r = 0;\nif (r = 1;\n", "Script -1, line 1: parse error in if statement\n\n | int:0" },
		{ "int r = 0;\nif (0) { } elseif (r; \n", "Script -1, line 1: parse error in elseif statement\n\n | int:0" },
	};
	for (const FlowCase &c : cases)
	{
		EXPECT_EQ(RunAndRead(c.text), c.result) << "for:\n" << c.text;
	}
}

TEST(QsStatements, ElseTakesItsFlagFromTheLastIf)
{
	DQsScript *level = nullptr;
	RunText("int r = 0;\nif (0) { r = 1; } else { r = 2; }\n", &level);
	// The else branch ran here, yet it leaves the flag as the if (0) set it.
	EXPECT_TRUE(level->lastIfTaken == false);
	level->Destroy();
}

TEST(QsStatements, Loops)
{
	// The parts of a for header are separated by commas; semicolons give the delimiter error. In
	// the continue() row the odd values of i are skipped, so r is 2 + 4 + 6 + 8 + 10 = 30. In the
	// nested while row break() leaves the inner loop alone: j stops at 4 in each of three outer
	// passes, which makes 12.
	static const FlowCase cases[] = {
		{ "int r = 0; int i = 0;\nwhile (i < 5) { r = r + i; i++; }\n", " | int:10" },
		{ "int r = 0;\nwhile (0) { r = 1; }\n", " | int:0" },
		{ "int r = 0; int i;\nfor (i = 0, i < 4, i++) { r = r + 10; }\n", " | int:40" },
		// The condition is tested only after the first pass.
		{ "int r = 0; int i;\nfor (i = 0, i < 0, i = i + 1) { r = r + 1; }\n", " | int:1" },
		{ "int r = 0; int i; int j;\nfor (i = 0, i < 3, i++) { for (j = 0, j < 3, j++) { r++; } }\n", " | int:9" },
		{ "int r = 0;\nwhile (r < 100) { r++; if (r == 7) { break(); } }\n", " | int:7" },
		{ "int r = 0; int i = 0;\nwhile (i < 10) { i++; if (i % 2) { continue(); } r = r + i; }\n", " | int:30" },
		{ "int r = 0; int i = 0; int j;\nwhile (i < 3) { i++; j = 0; while (1) { j++; if (j == 4) { break(); } } r = r + j; }\n", " | int:12" },
		{ "int r = 0;\nwhile (1) r = 1;\n", "Script -1, line 1: no {} section given for loop\n\n | int:0" },
		{ "int r = 0;\nwhile (1 { r = 1; }\n", "Script -1, line 1: parse error in loop statement\n\n | int:0" },
		{ "int r = 0; int i;\nfor (i = 0, i < 3, i++) r = 1;\n", "Script -1, line 1: need {} delimiters for for()\n\n | int:0" },
		{ "int r = 0; int i;\nfor (i = 0; i < 3; i++) { }\n", "Script -1, line 1: need {} delimiters for for()\n\n | int:0" },
		{ "int r = 0; int i;\nfor (i = 0, i < 3) { }\n", "Script -1, line 1: incorrect arguments to for()\n\n | int:0" },
		{ "int r = 0;\nbreak();\n", "Script -1, line 1: break() not in loop\n\n | int:0" },
		{ "int r = 0;\ncontinue();\n", "Script -1, line 1: continue() not in loop\n\n | int:0" },
	};
	for (const FlowCase &c : cases)
	{
		// The rows have no names, so a failure prints the script text to tell which one it was.
		EXPECT_EQ(RunAndRead(c.text), c.result) << "for:\n" << c.text;
	}
}

TEST(QsStatements, Declarations)
{
	DQsScript *level = nullptr;
	std::string out = RunText("int a = 1, b, c = 3;\nconst k = 2.5;\nstring s = \"x\";\nfixed f = 2;\n"
		"float g = 1;\nhub int h = 9;\nmobj m;\nint a = 5;\n", &level);
	// Declaring a second time prints a message without script or line number, and the first
	// variable keeps its value 1 instead of taking 5.
	EXPECT_EQ(out, "QS: redefined symbol: 'a'\n");
	EXPECT_EQ(VariableText(level, "a"), "int:1");
	EXPECT_EQ(VariableText(level, "b"), "int:0");
	EXPECT_EQ(VariableText(level, "c"), "int:3");
	// A const has no kind of its own in the source; 2.5 makes it fixed.
	EXPECT_EQ(VariableText(level, "k"), "fixed:2.5");
	EXPECT_EQ(VariableText(level, "s"), "string:x");
	EXPECT_EQ(VariableText(level, "f"), "fixed:2");
	// A float declaration makes a fixed variable, so the whole number 1 is converted on
	// assignment.
	EXPECT_EQ(VariableText(level, "g"), "fixed:1");
	EXPECT_EQ(VariableText(level, "h"), "int:9");
	EXPECT_EQ(VariableText(level, "m"), "mobj");
	level->Destroy();

	EXPECT_EQ(RunText("int 5 = 1;\n"), "Script -1, line 0: invalid name for variable: '5'\n\n");
	// The comma inside max(1, 2) belongs to the call and does not start another variable.
	// Declarations are carried out from left to right, so y already sees x as 2.
	EXPECT_EQ(RunText("int x = max(1, 2), y = x;\nprint(y);\n"), "2\n");
}

TEST(QsStatements, NestedScriptDefinitions)
{
	DQsScript *level = nullptr;
	std::string out = RunText("int r = 0;\nscript 5\n{\n  r = 1;\n}\nscript 256 { }\n", &level);
	EXPECT_EQ(out, "");
	// Defined, not run.
	EXPECT_EQ(VariableText(level, "r"), "int:0");
	DQsScript *child = level->childScripts[5];
	ASSERT_NE(child, nullptr);
	EXPECT_EQ(child->scriptNumber, 5);
	EXPECT_EQ(child->parentScript, level);
	// The body starts right after the opening brace, so its first newline is kept, while the one
	// character before the closing brace is dropped. This is why the body "{ }" of script 256
	// becomes an empty text.
	EXPECT_STREQ(child->text, "\n  r = 1;");
	ASSERT_NE(level->childScripts[256], nullptr);
	EXPECT_STREQ(level->childScripts[256]->text, "");
	// The child has no r of its own, so the assignment reaches the level script's r through
	// parentScript.
	EXPECT_EQ(RunScript(child), "");
	EXPECT_EQ(VariableText(level, "r"), "int:1");
	level->Destroy();

	// Numbers outside the table of child scripts are refused with an error before anything is
	// stored, where script 256 above is still accepted.
	static const FlowCase errors[] = {
		{ "script 300 { }\n", "Script -1, line 0: invalid newscript number\n\n" },
		{ "script -1 { }\n", "Script -1, line 0: invalid newscript number\n\n" },
		{ "script 3;\n", "Script -1, line 0: need seperators for newscript\n\n" },
		{ "script { }\n", "Script -1, line 0: need newscript number\n\n" },
		// A body of no characters at all would be copied with a length of -1.
		{ "script 4 {}\n", "Script -1, line 0: newscript 4 has no body\n\n" },
	};
	for (const FlowCase &c : errors)
	{
		EXPECT_EQ(RunText(c.text), c.result) << "for:\n" << c.text;
	}
}
