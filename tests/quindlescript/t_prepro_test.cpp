// The preprocessor: comments blanked in place, brace sections and their kinds, labels, and
// included lumps with their errors.

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/scripttext.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "t_script.h"
#include "w_wad.h"

using namespace testsupport;

// The number of sections in the chains, or -1 for chains that do not end.
static int CountSections(DQsScript *script)
{
	int n = 0;
	for (int i = 0; i < SECTIONCHAINS; i++)
	{
		for (DQsSection *sec = script->sectionChains[i]; sec != nullptr; sec = sec->next)
		{
			if (++n > 1000000)
			{
				return -1;
			}
		}
	}
	return n;
}

TEST(QsPreprocessor, CommentsBecomeSpacesOfTheSameLength)
{
	DQsScript *script = MakeScript("a; /* x { y */ b; // c }\nd;", 1);
	EXPECT_STREQ(script->text, "a;             b;       \nd;");
	EXPECT_EQ(CountSections(script), 0);
	EXPECT_EQ(script->length, 27);
	script->Destroy();

	std::string error;
	script = MakeScript("a; /* never closed", 1, nullptr, &error);
	EXPECT_EQ(error, "script terminated inside comment\n");
	script->Destroy();
}

TEST(QsPreprocessor, BracesInStringsAndCommentsMakeNoSection)
{
	DQsScript *script = MakeScript("print(\"{ \\\" }\"); // {\n/* } */ { }", 1);
	EXPECT_EQ(CountSections(script), 1);
	DQsSection *sec = script->FindSectionStart(script->text + 30);
	ASSERT_NE(sec, nullptr);
	EXPECT_EQ(sec->endOffset, 32);
	EXPECT_EQ(script->FindSectionEnd(script->text + 32), sec);
	EXPECT_EQ(script->FindSectionStart(script->text + 32), nullptr);
	script->Destroy();
}

TEST(QsPreprocessor, SectionsGetTheKindOfTheirStatement)
{
	DQsScript *script = MakeScript("if (1) {\n}\nelseif (1) {\n}\nelse (1) {\n}\nelse {\n}\n"
		"while (1) {\n}\nfor (a, b, c) {\n}\n{\n}\n", 1);
	struct { int offset; int kind; int loop; } cases[] = {
		{ 7, SECTION_IF, 0 },
		{ 22, SECTION_ELSEIF, 0 },
		{ 35, SECTION_ELSE, 0 },
		{ 44, SECTION_PLAIN, 0 },
		{ 58, SECTION_LOOP, 48 },
		{ 76, SECTION_LOOP, 62 },
		{ 80, SECTION_PLAIN, 0 },
	};
	for (const auto &c : cases)
	{
		DQsSection *sec = script->FindSectionStart(script->text + c.offset);
		ASSERT_NE(sec, nullptr) << "at " << c.offset;
		EXPECT_EQ(sec->kind, c.kind) << "at " << c.offset;
		if (c.kind == SECTION_LOOP)
		{
			EXPECT_EQ(sec->loopOffset, c.loop) << "at " << c.offset;
		}
	}
	script->Destroy();
}

TEST(QsPreprocessor, NestedBracesMatchInOrder)
{
	DQsScript *script = MakeScript("{ { } { { } } }", 1);
	const int pairs[][2] = { { 0, 14 }, { 2, 4 }, { 6, 12 }, { 8, 10 } };
	for (const auto &p : pairs)
	{
		DQsSection *sec = script->FindSectionStart(script->text + p[0]);
		ASSERT_NE(sec, nullptr);
		EXPECT_EQ(sec->endOffset, p[1]);
	}
	script->Destroy();

	// Deep nesting does not use the machine stack.
	std::string deep(100000, '{');
	deep += std::string(100000, '}');
	script = MakeScript(deep, 1);
	EXPECT_EQ(CountSections(script), 100000);
	script->Destroy();
}

TEST(QsPreprocessor, OpeningBraceWithoutCloseIsAnError)
{
	std::string error;
	DQsScript *script = MakeScript("if (1) {\n x;\n", 7, nullptr, &error);
	EXPECT_EQ(error, "Script 7: section error: no ending brace\n");
	script->Destroy();

	// A stray closing brace makes no section; the pass that gives sections their kinds reads every
	// statement and so finds it before the script runs.
	std::string error2;
	script = MakeScript("int a;\n}\n", 7, nullptr, &error2);
	EXPECT_EQ(error2, "section not found!\n");
	script->Destroy();
}

TEST(QsPreprocessor, LabelsInNumberedScriptsOnly)
{
	DQsScript *script = MakeScript("\nx = 1;\nloop: y;\n", 2);
	DQsVariable *label = script->VariableForName("loop");
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->kind, VAL_LABEL);
	EXPECT_EQ(label->number, 7);
	EXPECT_EQ(script->text[label->number + 1], 'l');
	script->Destroy();

	script = MakeScript("\nx = 1;\nloop: y;\n", -1);
	EXPECT_EQ(script->VariableForName("loop"), nullptr);
	script->Destroy();

	// At the very start of the text the label resumes at the start.
	script = MakeScript("top: x;", 2);
	ASSERT_NE(script->VariableForName("top"), nullptr);
	EXPECT_EQ(script->VariableForName("top")->number, 0);
	script->Destroy();
}

TEST(QsPreprocessor, EmptyLabelNameIsReported)
{
	std::string out;
	DQsScript *script = nullptr;
	out = CaptureConsole([&] { script = MakeScript("\nx = 1 +: y;\n", 3); });
	EXPECT_EQ(out, "Script 3: ':' encountrered in incorrect position!\n");
	ASSERT_NE(script->VariableForName(""), nullptr);
	script->Destroy();
}

TEST(QsPreprocessor, GotoJumpsToALabel)
{
	DQsScript *level = nullptr;
	RunText("int n = 0;\nscript 1\n{\nagain:\nn++;\nif (n < 5) { goto(again); }\n}\n", &level);
	DQsScript *child = level->childScripts[1];
	ASSERT_NE(child, nullptr);
	EXPECT_EQ(RunScript(child), "");
	EXPECT_EQ(VariableText(level, "n"), "int:5");
	// Labels survive the end of a run; the run's variables do not.
	EXPECT_NE(child->VariableForName("again"), nullptr);
	EXPECT_EQ(RunText("goto(3);\n"), "Script -1, line 0: goto argument not a label\n\n");
	level->Destroy();
}

// A lump directory of one WAD made of these lumps, for the tests of includes.
class QsIncludes : public ::testing::Test
{
protected:
	void Load(const std::vector<ArchiveEntry> &lumps)
	{
		file.reset(new TempFile(BuildWad(lumps)));
		TArray<FString> names;
		names.Push(file->c_str());
		Wads.InitMultipleFiles(names);
	}
	std::unique_ptr<TempFile> file;
};

TEST_F(QsIncludes, IncludedTextRunsInTheIncludingScript)
{
	// Included texts get no kinds for their sections: a loop there runs at most once, like an if.
	Load({ { "LIB", "int shared = 4;\nint i;\nfor (i = 0, i < 3, i++) { shared++; }\n" },
		{ "5", "print(\"five\");" } });
	DQsScript *level = nullptr;
	std::string out = RunText("include(\"LIB\");\ninclude(5);\nprint(shared);\n", &level);
	EXPECT_EQ(out, "five\n5\n");
	EXPECT_EQ(VariableText(level, "shared"), "int:5");
	level->Destroy();

	// The name is cut to eight characters.
	EXPECT_EQ(RunText("include(\"LIBRARYXYZ\");"), "include lump 'LIBRARYX' not found!\n\n");
}

TEST_F(QsIncludes, IncludesOfItselfAreRefused)
{
	Load({ { "SELF", "print(\"in\");\ninclude(\"SELF\");\n" },
		{ "PING", "include(\"PONG\");" }, { "PONG", "include(\"PING\");" } });
	EXPECT_EQ(RunText("include(\"SELF\");\nprint(\"after\");\n"),
		"in\nScript -1, line 1: lump 'SELF' includes itself\n\n");
	EXPECT_EQ(RunText("include(\"PING\");"), "Script -1, line 0: lump 'PING' includes itself\n\n");
}

TEST_F(QsIncludes, ErrorInIncludedTextEndsTheIncludingRun)
{
	Load({ { "BAD", "\nx = ;\n" }, { "CMT", "/* open" }, { "ELSE", "if (0) { } else { print(1); }" } });
	EXPECT_EQ(RunText("include(\"BAD\");\nprint(\"after\");\n"),
		"Script -1, line 1: unknown variable 'x'\n\n");
	EXPECT_EQ(RunText("include(\"CMT\");"), "Script -1, line 0: script terminated inside comment\n\n");
	// Included texts get no kinds for their sections.
	EXPECT_EQ(RunText("include(\"ELSE\");"), "Script -1, line 0: else statement without if\n\n");
}

// A savegame's sections send the cursor to their offsets: one whose braces are not braces of the
// text, in order, or whose loop restarts after its own brace, is dropped on loading (its brace then
// ends the run that reaches it), and a chain that comes back to itself is cut.
TEST(QsPreprocessor, SavedSectionsThatDoNotFitTheTextAreDropped)
{
	const char *text = "int i = 0;\nwhile (i < 2)\n{\ni++;\n}\nprint(\"i \", i);\n";
	const char *dropped = "Script 1: 1 saved sections do not fit its text and are dropped\n";
	struct Case
	{
		const char *what;
		std::function<void(DQsSection *)> spoil;
		const char *loadOutput;
		int sections;
		const char *runOutput;
	};
	const Case cases[] = {
		{ "as saved", [](DQsSection *) {}, "", 1, "i 2\n" },
		{ "end past the text", [](DQsSection *s) { s->endOffset = 100000; }, dropped, 0, "section not found!\n\n" },
		{ "end before the text", [](DQsSection *s) { s->endOffset = -50; }, dropped, 0, "section not found!\n\n" },
		{ "end before the start", [](DQsSection *s) { s->endOffset = 10; }, dropped, 0, "section not found!\n\n" },
		{ "end on no brace", [](DQsSection *s) { s->endOffset = 31; }, dropped, 0, "section not found!\n\n" },
		{ "loop before the text", [](DQsSection *s) { s->loopOffset = -1000; }, dropped, 0, "section not found!\n\n" },
		{ "loop after its brace", [](DQsSection *s) { s->loopOffset = 100000; }, dropped, 0, "section not found!\n\n" },
		{ "chain back to itself", [](DQsSection *s) { s->next = s; }, dropped, 1, "i 2\n" },
	};
	for (const Case &c : cases)
	{
		DQsScript *script = MakeScript(text, 1);
		DQsSection *loop = script->FindSectionStart(script->text + 25);
		ASSERT_NE(loop, nullptr);
		ASSERT_EQ(loop->kind, SECTION_LOOP);
		DQsSection *savedNext = loop->next;
		c.spoil(loop);
		std::string out;
		DQsScript *loaded = ThroughArchive(script, [&] {
			loop->next = savedNext;
			script->Destroy();
		}, &out);
		ASSERT_NE(loaded, nullptr) << c.what;
		EXPECT_EQ(out, c.loadOutput) << c.what;
		EXPECT_EQ(CountSections(loaded), c.sections) << c.what;
		EXPECT_EQ(RunScript(loaded), c.runOutput) << c.what;
		loaded->Destroy();
	}
}
