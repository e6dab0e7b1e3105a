// Tests of the command-line argument list and response files.

#include <gtest/gtest.h>

#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "m_argv.h"
#include "support/heldobject.h"
#include "support/tempfile.h"

using testsupport::HeldObject;
using testsupport::TempDir;

// A new list from blank-separated words, with "prog" as the program path.
static DArgs *NewArgs(const std::string &words)
{
	// The program path takes index 0, so the words start at index 1, and the indices in the tables
	// below count from there.
	std::vector<std::string> parts = { "prog" };
	std::istringstream in(words);
	std::string w;
	while (in >> w)
	{
		parts.push_back(w);
	}
	// Pointers are taken once parts is complete, because a later push_back could move the strings
	// and leave them dangling.
	std::vector<char *> argv;
	for (std::string &p : parts)
	{
		argv.push_back(&p[0]);
	}
	// parts and argv end with this function, so the list must hold its own copy of the text.
	return new DArgs(int(argv.size()), argv.data());
}

// For tests that keep a list in a local variable. The ResponseFiles fixture calls NewArgs directly
// instead, because its list goes into the global Args and is destroyed in TearDown.
static HeldObject<DArgs> MakeArgs(const std::string &words)
{
	return HeldObject<DArgs>(NewArgs(words));
}

// The arguments after the program path, joined by blanks.
static std::string Joined(const DArgs &args)
{
	// Leaves out index 0, so an empty list and one holding just the program path both give "". A
	// word that contains a blank looks like two words here, so tests that care also check NumArgs
	// or single entries.
	std::string out;
	for (int i = 1; i < args.NumArgs(); ++i)
	{
		if (i > 1) out += ' ';
		out += args.GetArg(i);
	}
	return out;
}

TEST(DArgs, CheckParmTable)
{
	// start is where the search begins and index the expected result, with 0 for not found. In
	// "-file a -file b" a search from 2 passes over the option at 1 and finds the one at 3; from 4
	// there is nothing left.
	struct Case { const char *line; const char *option; int start; int index; };
	static const Case cases[] = {
		{ "-file a.wad -skill 3", "-skill", 1, 3 },
		{ "-file a.wad -skill 3", "-SKILL", 1, 3 },
		{ "-file a.wad -skill 3", "-fast", 1, 0 },
		{ "-file a -file b", "-file", 2, 3 },
		{ "-file a -file b", "-file", 4, 0 },
		{ "", "-file", 1, 0 },
	};
	for (const Case &c : cases)
	{
		HeldObject<DArgs> args = MakeArgs(c.line);
		EXPECT_EQ(args->CheckParm(c.option, c.start), c.index) << "\"" << c.line << "\" " << c.option;
	}
	// Index 0 is never reported, even when the program path equals the option.
	const char *argv[] = { "-file", "x" };
	HeldObject<DArgs> args(new DArgs(2, const_cast<char **>(argv)));
	EXPECT_EQ(args->CheckParm("-file"), 0);
}

TEST(DArgs, CheckParmListCountsValues)
{
	// A word that begins with - or + ends the values, so "-file a.wad +map MAP01" counts 1.
	// firstindex is where the first value would stand, even when the count is 0.
	struct Case { const char *line; const char *option; int count; int firstindex; };
	static const Case cases[] = {
		{ "-file a.wad +map MAP01", "-file", 1, 2 },
		{ "-skill 3 -file", "-file", 0, 4 },
		{ "-file a b c", "-file", 3, 2 },
		{ "-file -skill 2", "-file", 0, 2 },
		{ "+map MAP01 -file x", "+map", 1, 2 },
	};
	for (const Case &c : cases)
	{
		HeldObject<DArgs> args = MakeArgs(c.line);
		FString *values = nullptr;
		EXPECT_EQ(args->CheckParmList(c.option, &values), c.count) << c.line;
		ASSERT_NE(values, nullptr) << c.line;
		// The values lie right after the option in the list.
		if (c.firstindex < args->NumArgs())
		{
			EXPECT_EQ(values, args->GetArgList(c.firstindex)) << c.line;
		}
		else
		{
			// With the option last, the values would begin one past the end, where GetArgList
			// returns null. For "-skill 3 -file" the list has 4 entries and firstindex is 4, so
			// the expected address is formed from entry 3 plus one.
			EXPECT_EQ(values, args->GetArgList(c.firstindex - 1) + 1) << c.line;
		}
	}
	HeldObject<DArgs> args = MakeArgs("-skill 3");
	// Starts as a non-null pointer, so the null checked below must have been written by
	// CheckParmList when it found no option.
	FString *values = reinterpret_cast<FString *>(args.Get());
	EXPECT_EQ(args->CheckParmList("-file", &values), 0);
	EXPECT_EQ(values, nullptr);
	// The pointer argument may be null when just the count is wanted.
	EXPECT_EQ(args->CheckParmList("-skill", nullptr), 1);
}

TEST(DArgs, CheckValueTable)
{
	// A value is the word right after the option, unless it begins with - or +. The first
	// occurrence decides: "-skill 3 -skill 4" gives "3". Null stands both for a missing option and
	// for one without a value.
	struct Case { const char *line; const char *option; const char *value; };
	static const Case cases[] = {
		{ "-skill 3", "-skill", "3" },
		{ "-skill -fast", "-skill", nullptr },
		{ "-skill +map", "-skill", nullptr },
		{ "-fast -skill", "-skill", nullptr },
		{ "-fast", "-skill", nullptr },
		{ "-skill 3 -skill 4", "-skill", "3" },
	};
	for (const Case &c : cases)
	{
		HeldObject<DArgs> args = MakeArgs(c.line);
		const char *value = args->CheckValue(c.option);
		if (c.value == nullptr)
		{
			EXPECT_EQ(value, nullptr) << c.line;
		}
		else
		{
			EXPECT_STREQ(value, c.value) << c.line;
		}
	}
}

// Every editing operation: the command line before, the operation, and the line after.
TEST(DArgs, EditingTable)
{
	// arg is an option name, a word to append or, for RemoveArg, an index in decimal. taken is
	// used by TakeValue alone, which returns "" both for a missing option and for one without a
	// value. RemoveArgs takes out the first matching option with its values, so "-file a -file b"
	// keeps "-file b", and an index past the end changes nothing.
	struct Case { const char *line; const char *operation; const char *arg; const char *after; const char *taken; };
	static const Case cases[] = {
		{ "-skill 3 -fast", "TakeValue", "-skill", "-fast", "3" },
		{ "-skill -fast", "TakeValue", "-skill", "-fast", "" },
		{ "-fast -skill", "TakeValue", "-skill", "-fast", "" },
		{ "-fast", "TakeValue", "-skill", "-fast", "" },
		{ "-skill 1 -fast -file a.wad b.wad", "RemoveArgs", "-file", "-skill 1 -fast", nullptr },
		{ "-file a.wad b.wad -skill 1", "RemoveArgs", "-FILE", "-skill 1", nullptr },
		{ "-file a -file b", "RemoveArgs", "-file", "-file b", nullptr },
		{ "-skill 1", "RemoveArgs", "-file", "-skill 1", nullptr },
		{ "-iwad x.wad +map MAP01", "RemoveArgs", "-iwad", "+map MAP01", nullptr },
		{ "a b c", "RemoveArg", "2", "a c", nullptr },
		{ "a b c", "RemoveArg", "9", "a b c", nullptr },
		{ "a", "AppendArg", "-nomonsters", "a -nomonsters", nullptr },
		{ "a b", "FlushArgs", "", "", nullptr },
	};
	for (const Case &c : cases)
	{
		HeldObject<DArgs> args = MakeArgs(c.line);
		std::string op = c.operation;
		if (op == "TakeValue")
		{
			FString taken = args->TakeValue(c.arg);
			EXPECT_STREQ(taken.GetChars(), c.taken) << op << " " << c.arg << " on \"" << c.line << "\"";
		}
		else if (op == "RemoveArgs") args->RemoveArgs(c.arg);
		else if (op == "RemoveArg") args->RemoveArg(atoi(c.arg));
		else if (op == "AppendArg") args->AppendArg(c.arg);
		else if (op == "FlushArgs")
		{
			args->FlushArgs();
			// Flushing removes the program path as well. Joined skips index 0 and could not show
			// that, hence the separate count.
			EXPECT_EQ(args->NumArgs(), 0);
		}
		EXPECT_EQ(Joined(*args), c.after) << op << " " << c.arg << " on \"" << c.line << "\"";
	}
}

TEST(DArgs, AppendArgsAndAccessors)
{
	HeldObject<DArgs> args = MakeArgs("a");
	FString more[] = { "b", "c" };
	args->AppendArgs(2, more);
	EXPECT_EQ(Joined(*args), "a b c");
	// A count of zero, a negative count and a null array each leave the list as it was: prog, a, b
	// and c.
	args->AppendArgs(0, more);
	args->AppendArgs(-3, more);
	args->AppendArgs(5, nullptr);
	EXPECT_EQ(args->NumArgs(), 4);

	EXPECT_STREQ(args->GetArg(0), "prog");
	EXPECT_EQ(args->GetArg(4), nullptr);
	EXPECT_EQ(args->GetArg(-1), nullptr);
	EXPECT_EQ(args->GetArgList(4), nullptr);
	// Entries lie next to each other in memory, which lets callers step from one value to the next
	// through the pointer that CheckParmList hands out.
	EXPECT_EQ(args->GetArgList(1) + 1, args->GetArgList(2));

	HeldObject<DArgs> copy(new DArgs(*args));
	HeldObject<DArgs> assigned(new DArgs);
	*assigned = *args;
	// Emptying the source after both copies were made shows that they do not share its strings.
	args->FlushArgs();
	EXPECT_EQ(Joined(*copy), "a b c");
	EXPECT_EQ(Joined(*assigned), "a b c");

	// No program path is added here: the first string given becomes index 0.
	HeldObject<DArgs> fromstrings(new DArgs(2, more));
	EXPECT_EQ(fromstrings->NumArgs(), 2);
	EXPECT_STREQ(fromstrings->GetArg(0), "b");

	const char *argv[] = { "p", "x" };
	// SetArgs replaces the old contents instead of appending, so four entries become two.
	assigned->SetArgs(2, const_cast<char **>(argv));
	EXPECT_EQ(assigned->NumArgs(), 2);
	EXPECT_EQ(Joined(*assigned), "x");
}

TEST(DArgs, CollectFilesAsStartupDoes)
{
	// Loose words are those before the first option. A call takes the loose words with its
	// extension, whatever their case, and the values of each occurrence of its option whatever
	// their extension, then puts them at the end behind a single option. In the fourth row "d"
	// therefore goes to -tkr, while loose "tkr" lacks the dot and stays. In the last row loose.wad
	// follows +map, so it is not loose.
	struct Case { const char *line; const char *after; };
	static const Case cases[] = {
		{ "a.wad b.tkr -file c.wad -skill 3 -file d.wad", "-skill 3 -tkr b.tkr -file a.wad c.wad d.wad" },
		{ "demo.LMP x.cfg -warp 1 2", "-warp 1 2 -exec x.cfg -playdemo demo.LMP" },
		{ "-skill 3", "-skill 3" },
		{ "tkr a.tkr -tkr b.tkr -file -tkr c.tkr d", "-tkr a.tkr b.tkr c.tkr d -file tkr" },
		{ "+map MAP01 loose.wad", "+map MAP01 loose.wad" },
	};
	for (const Case &c : cases)
	{
		HeldObject<DArgs> args = MakeArgs(c.line);
		args->CollectFiles("-tkr", ".tkr");
		args->CollectFiles("-tkx", ".tkx");
		args->CollectFiles("-exec", ".cfg");
		args->CollectFiles("-playdemo", ".lmp");
		// A null extension accepts whatever loose words are left, so this call comes after those
		// that pick by extension. In the first row b.tkr has already gone to -tkr, and a.wad joins
		// c.wad and d.wad here.
		args->CollectFiles("-file", nullptr);
		EXPECT_EQ(Joined(*args), c.after) << "for \"" << c.line << "\"";
	}
}

TEST(DArgs, GatherFiles)
{
	HeldObject<DArgs> args = MakeArgs("-exec a.cfg b.cfg -skill 2 -exec c.cfg");
	// Takes the values of the first -exec, so c.cfg is left out. The result has no program path,
	// and its first file is at index 0.
	HeldObject<DArgs> gathered(args->GatherFiles("-exec"));
	EXPECT_EQ(gathered->NumArgs(), 2);
	EXPECT_STREQ(gathered->GetArg(0), "a.cfg");
	EXPECT_STREQ(gathered->GetArg(1), "b.cfg");

	// A missing option gives an empty list, not a null pointer.
	HeldObject<DArgs> none(args->GatherFiles("-file"));
	EXPECT_EQ(none->NumArgs(), 0);
}

// Parses twice, as a caller has to: a pass without slots reports the word count and the bytes
// needed, then a second pass fills storage of that size.
static std::vector<std::string> SplitWords(const char *text, int *bytes = nullptr)
{
	int argc = -1;
	int size = ParseCommandLine(text, &argc, nullptr);
	if (bytes != nullptr) *bytes = size;
	// One slot is kept even for zero words, because slots[0] tells the parser where to put the
	// text.
	std::vector<char *> slots(size_t(argc > 0 ? argc : 1));
	// The X filling makes a missing terminator visible, since the word would run on into it.
	std::vector<char> area(size_t(size) + 1, 'X');
	slots[0] = area.data();
	ParseCommandLine(text, nullptr, slots.data());
	std::vector<std::string> words;
	for (int i = 0; i < argc; ++i)
	{
		words.push_back(slots[i]);
	}
	return words;
}

TEST(ParseCommandLine, WordRulesTable)
{
	// Bytes up to the blank, control characters included, separate words, while bytes above 0x7F
	// belong to them. A quote also ends the word before it, so ab"cd ef"gh makes three words.
	// Between quotes a backslash is dropped just before a quote, and an unclosed quote runs to the
	// end of the text. A quoted empty string is a word; empty text has none.
	struct Case { const char *text; std::vector<std::string> words; };
	static const Case cases[] = {
		{ "-file \"my file.wad\"", { "-file", "my file.wad" } },
		{ "  a\tb\r\nc  ", { "a", "b", "c" } },
		{ "\"say \\\"hi\\\"\" x", { "say \"hi\"", "x" } },
		{ "\"back\\slash\"", { "back\\slash" } },
		{ "ab\"cd ef\"gh", { "ab", "cd ef", "gh" } },
		{ "\"unterminated word", { "unterminated word" } },
		{ "\"\"", { "" } },
		{ "", {} },
		{ " \x01\x1f ", {} },
		{ "\xe9t\xe9", { "\xe9t\xe9" } },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(SplitWords(c.text), c.words) << "for \"" << c.text << "\"";
	}
	int bytes;
	SplitWords("-file \"my file.wad\"", &bytes);
	// Each word needs its length plus a terminator, without the quotes: 5 + 1 for -file and 11 + 1
	// for my file.wad.
	EXPECT_EQ(bytes, 6 + 12);
}

class ResponseFiles : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// TearDown destroys whatever Args points to and then puts this list back, so a test has to
		// call Run before it ends, or the saved list itself would be destroyed.
		saved = Args;
	}
	void TearDown() override
	{
		// Reading response files replaces Args; whichever list is left is the test's.
		Args->Destroy();
		Args = saved;
	}
	// Returns the printed messages; the resulting list is left in the global Args for the test to
	// inspect.
	std::string Run(const std::string &line)
	{
		Args = NewArgs(line);
		testing::internal::CaptureStdout();
		M_FindResponseFile();
		return testing::internal::GetCapturedStdout();
	}
	DArgs *saved;
	TempDir dir;
};

TEST_F(ResponseFiles, SplicesWordsInPlace)
{
	std::string rsp = dir.AddFile("game.rsp", "-file \"my file.wad\"\n-skill 4\n");
	std::string out = Run("-nomonsters @" + rsp + " +map MAP01");
	// The program path and seven words. The entries are checked one by one as well, because the
	// joined line cannot show that "my file.wad" stayed one word.
	EXPECT_EQ(Args->NumArgs(), 8);
	EXPECT_STREQ(Args->GetArg(2), "-file");
	EXPECT_STREQ(Args->GetArg(3), "my file.wad");
	EXPECT_EQ(Joined(*Args), "-nomonsters -file my file.wad -skill 4 +map MAP01");
	EXPECT_EQ(out, "Found response file " + rsp + "!\n"
		"Added 1 response file, now have 8 command-line args:\n"
		"-nomonsters\n-file\nmy file.wad\n-skill\n4\n+map\nMAP01\n");
}

TEST_F(ResponseFiles, NestedMissingAndEmpty)
{
	std::string inner = dir.AddFile("inner.rsp", "-fast");
	std::string outer = dir.AddFile("outer.rsp", "@" + inner + " -respawn");
	std::string empty = dir.AddFile("empty.rsp", " \n\t ");
	std::string missing = dir.Join("missing.rsp");
	// The words of outer.rsp take its place, and the reference to inner.rsp among them is then
	// expanded too. The missing file's word is dropped. The empty file is reported as found but
	// not counted as added, which leaves 2 added files and 4 arguments.
	std::string out = Run("@" + outer + " @" + missing + " @" + empty + " -x");
	EXPECT_EQ(Joined(*Args), "-fast -respawn -x");
	EXPECT_EQ(out, "Found response file " + outer + "!\n"
		"Found response file " + inner + "!\n"
		"No such response file (" + missing + ")!\n"
		"Found response file " + empty + "!\n"
		"Added 2 response files, now have 4 command-line args:\n"
		"-fast\n-respawn\n-x\n");
}

TEST_F(ResponseFiles, NothingToDoPrintsNothing)
{
	// An @ inside a word does not name a response file; it has to be the first character.
	std::string out = Run("-skill 3 mail@host");
	EXPECT_EQ(out, "");
	EXPECT_EQ(Joined(*Args), "-skill 3 mail@host");
}

TEST_F(ResponseFiles, SelfReferenceStopsAtTheLimit)
{
	// The path is needed before the contents can be written, since the file names itself.
	std::string self = dir.Join("self.rsp");
	ASSERT_TRUE(testsupport::WriteWholeFile(self, "@" + self + " -x"));
	std::string out = Run("@" + self);

	size_t found = 0;
	for (size_t pos = out.find("Found response file"); pos != std::string::npos; pos = out.find("Found response file", pos + 1))
	{
		found++;
	}
	EXPECT_EQ(found, 100u);
	EXPECT_NE(out.find("Response file limit of 100 hit.\n"), std::string::npos);
	EXPECT_NE(out.find("Ignored response file " + self + ".\n"), std::string::npos);
	EXPECT_NE(out.find("Added 100 response files, now have 101 command-line args:\n"), std::string::npos);
	// Each reading puts "@self -x" in place of "@self", adding one -x. After 100 readings there
	// are 100 of them plus the program path, and the reference still standing is dropped.
	EXPECT_EQ(Args->NumArgs(), 101);
	EXPECT_STREQ(Args->GetArg(1), "-x");
}

TEST_F(ResponseFiles, FolderIsNoResponseFile)
{
	// On Linux fopen can open a folder for reading, so a successful open does not prove that there
	// is a file to read.
	std::string folder = dir.AddDir("sub");
	std::string out = Run("@" + folder + " -x");
	EXPECT_EQ(out, "No such response file (" + folder + ")!\n");
	EXPECT_EQ(Joined(*Args), "-x");
}

TEST_F(ResponseFiles, LargeFileReadWhole)
{
	// Comes to 19890 bytes. The word count and the last word would both show a read that stopped
	// early.
	std::string text;
	for (int i = 0; i < 3000; ++i)
	{
		text += "-w" + std::to_string(i) + "\n";
	}
	std::string rsp = dir.AddFile("big.rsp", text);
	Run("@" + rsp);
	ASSERT_EQ(Args->NumArgs(), 3001);
	EXPECT_STREQ(Args->GetArg(3000), "-w2999");
}
