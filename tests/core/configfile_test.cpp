// Ini files: reading, the section and entry operations, writing and what survives a round trip.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "configfile.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"

using testsupport::CaptureConsole;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

namespace
{

// Shows the loaded flag and the end tags to the tests.
class TestConfig : public FConfigFile
{
public:
	using FConfigFile::FConfigFile;
	bool Loaded() const { return FileExisted; }
	void SetWritable(bool on) { OkayToWrite = on; }
	static const char *EndTag(const char *value) { return GenerateEndTag(value); }
};

typedef std::vector<std::pair<std::string, std::string>> Entries;

Entries SectionEntries(FConfigFile &config, const char *section)
{
	Entries entries;
	if (config.SetSection(section))
	{
		const char *key, *value;
		while (config.NextInSection(key, value))
		{
			entries.emplace_back(key, value);
		}
	}
	return entries;
}

std::vector<std::string> SectionNames(FConfigFile &config)
{
	std::vector<std::string> names;
	for (bool more = config.SetFirstSection(); more; more = config.SetNextSection())
	{
		names.push_back(config.GetCurrentSection());
	}
	return names;
}

}

TEST(ConfigFile, SectionsMergeIgnoringCaseAndKeysKeepDuplicates)
{
	TempDir dir;
	std::string path = dir.AddFile("a.ini", "[A]\nx = 1\nX=2\n[a]\ny=3\n");
	TestConfig config(path.c_str());
	EXPECT_TRUE(config.Loaded());
	EXPECT_EQ(SectionNames(config), std::vector<std::string>{ "A" });
	EXPECT_EQ(SectionEntries(config, "a"), (Entries{ { "x", "1" }, { "X", "2" }, { "y", "3" } }));

	config.SetSection("A");
	EXPECT_STREQ(config.GetValueForKey("x"), "1");
	config.SetValueForKey("x", "5");
	EXPECT_EQ(SectionEntries(config, "A"), (Entries{ { "x", "5" }, { "X", "2" }, { "y", "3" } }));
	config.SetValueForKey("y", "4", true);
	EXPECT_EQ(SectionEntries(config, "A").back(), (std::pair<std::string, std::string>("y", "4")));
	EXPECT_STREQ(config.GetValueForKey("Y"), "3");
	EXPECT_EQ(config.GetValueForKey("z"), nullptr);
}

// Each row: one line of a file after "[S]", and the entry it must give (null key: none).
struct LineCase { const char *line; const char *key; const char *value; };
static const LineCase lineCases[] = {
	{ "# a comment", nullptr, nullptr },
	{ "// another", nullptr, nullptr },
	{ "   ; no equals sign", nullptr, nullptr },
	{ "x", nullptr, nullptr },
	{ "=value", nullptr, nullptr },
	{ "  key\t =   value with  spaces  ", "key", "value with  spaces" },
	{ "k=", "k", "" },
	{ "k==v", "k", "=v" },
	{ "path=C:\\games\\a b", "path", "C:\\games\\a b" },
	{ "v=<<<", "v", "<<<" },
};

TEST(ConfigFile, ReadsEachKindOfLine)
{
	TempDir dir;
	for (const LineCase &c : lineCases)
	{
		std::string path = dir.AddFile("line.ini", std::string("[S]\n") + c.line + "\n");
		TestConfig config(path.c_str());
		Entries expected;
		if (c.key != nullptr)
		{
			expected.emplace_back(c.key, c.value);
		}
		EXPECT_EQ(SectionEntries(config, "S"), expected) << "for \"" << c.line << "\"";
	}
}

TEST(ConfigFile, RoundTripKeepsSectionsKeysAndValues)
{
	TempDir dir;
	std::string path = dir.Join("round.ini");
	std::string longvalue(5000, 'v');
	longvalue += "end";
	const Entries first = {
		{ "plain", "1" },
		{ "spaces", "a b  c" },
		{ "odd", "#[]=;\"'\\%s%n{}<>|" },
		{ "utf8", "caf\xC3\xA9 \xE2\x82\xAC" },
		{ "long", longvalue },
		{ "multi", "line one\nline two\r\n\nline four" },
		{ "dup", "1" },
		{ "dup", "2" },
		{ "empty", "" },
	};
	{
		TestConfig config;
		config.ChangePathName(path.c_str());
		config.SetSection("First", true);
		for (auto &e : first)
		{
			config.SetValueForKey(e.first.c_str(), e.second.c_str(), true);
		}
		config.SetSection("Second.Section with spaces", true);
		config.SetValueForKey("k", "v");
		config.SetSectionNote("# a note\n");
		ASSERT_TRUE(config.WriteConfigFile());
	}
	std::string text = ReadWholeFile(path);
	EXPECT_NE(text.find("# a note\n[Second.Section with spaces]\nk=v\n\n"), std::string::npos);
	EXPECT_NE(text.find("\nlong=" + longvalue + "\n"), std::string::npos);

	TestConfig config(path.c_str());
	EXPECT_TRUE(config.Loaded());
	EXPECT_EQ(SectionNames(config), (std::vector<std::string>{ "First", "Second.Section with spaces" }));
	EXPECT_EQ(SectionEntries(config, "First"), first);
	EXPECT_EQ(SectionEntries(config, "Second.Section with spaces"), (Entries{ { "k", "v" } }));

	// Writing what was read gives the same file, apart from the notes and the end tags.
	std::string path2 = dir.Join("again.ini");
	config.ChangePathName(path2.c_str());
	ASSERT_TRUE(config.WriteConfigFile());
	TestConfig again(path2.c_str());
	EXPECT_EQ(SectionEntries(again, "First"), first);
}

TEST(ConfigFile, MultiLineValuesLoseOnlyTrailingLineEnds)
{
	TempDir dir;
	// Each row: the file's text, and the value of key v.
	struct { std::string text; std::string value; } rows[] = {
		{ "[S]\nv=<<<T\na\nb\n>>>T\n", "a\nb" },
		{ "[S]\nv=<<<T\na\n\n\n>>>T\r\n", "a" },
		{ "[S]\nv=<<<T\na\n>>>Tx\nb\n>>>T\n", "a\n" },	// the tag ends it, with text after it
		{ "[S]\nv=<<<T\na\n>>>T more\n", "a\n" },
		{ "[S]\nv=<<<T\n" + std::string(700, 'm') + "\n>>>T\n", std::string(700, 'm') },
	};
	for (auto &row : rows)
	{
		std::string path = dir.AddFile("multi.ini", row.text);
		TestConfig config(path.c_str());
		config.SetSection("S");
		ASSERT_NE(config.GetValueForKey("v"), nullptr) << row.text;
		EXPECT_EQ(std::string(config.GetValueForKey("v")), row.value) << row.text;
	}
}

// A value with white space at either end, or one that starts like a multi-line value, would read
// back otherwise from a plain line ("<<<x" would even take the lines after it): each must survive
// writing and reading, twice, with the entries after it.
TEST(ConfigFile, ValuesAPlainLineCannotCarryReadBackTheSame)
{
	TempDir dir;
	const Entries first = {
		{ "lead", " value" },
		{ "trail", "value\t " },
		{ "both", "  " },
		{ "tag", "<<<END" },
		{ "after", "kept" },
	};
	std::string path = dir.Join("edges.ini");
	{
		TestConfig config;
		config.ChangePathName(path.c_str());
		config.SetSection("S", true);
		for (auto &e : first)
		{
			config.SetValueForKey(e.first.c_str(), e.second.c_str(), true);
		}
		ASSERT_TRUE(config.WriteConfigFile());
	}
	TestConfig config(path.c_str());
	EXPECT_EQ(SectionEntries(config, "S"), first);
	ASSERT_TRUE(config.WriteConfigFile());
	TestConfig again(path.c_str());
	EXPECT_EQ(SectionEntries(again, "S"), first);
}
TEST(ConfigFile, ReadsLongLinesWhole)
{
	TempDir dir;
	std::string value(1000, 'x');
	value[254] = 'A';
	value[999] = 'Z';
	std::string path = dir.AddFile("long.ini", "[S]\nkey=" + value + "\n[" + std::string(300, 'n') + "]\nk=v\n");
	TestConfig config(path.c_str());
	EXPECT_EQ(SectionEntries(config, "S"), (Entries{ { "key", value } }));
	EXPECT_EQ(SectionEntries(config, std::string(300, 'n').c_str()), (Entries{ { "k", "v" } }));
}

TEST(ConfigFile, AByteOrderMarkOrAStrayLineDoesNotDiscardTheFile)
{
	TempDir dir;
	const char *texts[] = {
		"\xEF\xBB\xBF[S]\nk=v\n",
		"stray line\n[S]\nk=v\n",
		"\xEF\xBB\xBFk=1\n[S]\nk=v\n",
		"\r\n[S]\r\nk=v\r\n",
	};
	for (const char *text : texts)
	{
		std::string path = dir.AddFile("bom.ini", text);
		TestConfig config(path.c_str());
		EXPECT_TRUE(config.Loaded()) << text;
		EXPECT_EQ(SectionNames(config), std::vector<std::string>{ "S" }) << text;
		EXPECT_EQ(SectionEntries(config, "S"), (Entries{ { "k", "v" } })) << text;
	}
}

// A line the reader cannot use is reported with its number and costs nothing but itself: an
// unclosed section header does not become a section that takes the keys after it, and a
// multi-line value that never ends gives the lines after it back to the reader.
TEST(ConfigFile, BadLinesAreReportedByNumberAndTheSectionGoesOn)
{
	TempDir dir;
	std::string path = dir.AddFile("bad.ini",
		"[S]\n"			// 1
		"a=1\n"			// 2
		"[Broken.Head\n"	// 3
		"b=2\n"			// 4
		"garbage\n"		// 5
		"=nokey\n"		// 6
		"c=<<<T\n"		// 7
		"d=3\n"			// 8
		"[T]\n"			// 9
		"e=4\n");		// 10
	std::string said;
	std::unique_ptr<TestConfig> config;
	said = CaptureConsole([&] { config.reset(new TestConfig(path.c_str())); });
	EXPECT_TRUE(config->Loaded());
	EXPECT_EQ(SectionNames(*config), (std::vector<std::string>{ "S", "T" }));
	EXPECT_EQ(SectionEntries(*config, "S"), (Entries{ { "a", "1" }, { "b", "2" }, { "d", "3" } }));
	EXPECT_EQ(SectionEntries(*config, "T"), (Entries{ { "e", "4" } }));
	for (const char *line : { ", line 3: a section header without its closing ']' is ignored\n",
		", line 5: a line that is neither a section header nor key=value is ignored\n",
		", line 6: a line without a key is ignored\n",
		", line 7: a multi-line value without its end line is ignored\n" })
	{
		EXPECT_NE(said.find(path + line), std::string::npos) << line << "\n" << said;
	}
	EXPECT_EQ(said.find("line 2"), std::string::npos) << said;

	// Written back, the keys stay in their own section.
	ASSERT_TRUE(config->WriteConfigFile());
	EXPECT_EQ(ReadWholeFile(path).find("Broken"), std::string::npos) << ReadWholeFile(path);
}

// Comments, blank lines and lines of one character vanish without a word: none of them was
// meant as a setting.
TEST(ConfigFile, LinesThatCannotBeSettingsVanishQuietly)
{
	TempDir dir;
	std::string path = dir.AddFile("quiet.ini", "x\n[S]\n# note\n\n   \n[\n=\n  y \r\n// end\nk=v\n");
	std::unique_ptr<TestConfig> config;
	std::string said = CaptureConsole([&] { config.reset(new TestConfig(path.c_str())); });
	EXPECT_EQ(said, "");
	EXPECT_EQ(SectionNames(*config), std::vector<std::string>{ "S" });
	EXPECT_EQ(SectionEntries(*config, "S"), (Entries{ { "k", "v" } }));
}

TEST(ConfigFile, AMissingFileKeepsTheContents)
{
	TempDir dir;
	TestConfig config;
	config.SetSection("Keep", true);
	config.SetValueForKey("k", "v");
	config.ChangePathName(dir.Join("none.ini").c_str());
	config.LoadConfigFile();
	EXPECT_FALSE(config.Loaded());
	EXPECT_EQ(SectionEntries(config, "Keep"), (Entries{ { "k", "v" } }));
}

TEST(ConfigFile, SectionOperations)
{
	TestConfig config;
	for (const char *name : { "one", "two", "three" })
	{
		config.SetSection(name, true);
		config.SetValueForKey("k", name);
	}
	EXPECT_FALSE(config.SetSection("four"));
	EXPECT_STREQ(config.GetCurrentSection(), "three");

	config.MoveSectionToStart("three");
	EXPECT_EQ(SectionNames(config), (std::vector<std::string>{ "three", "one", "two" }));
	config.NewConfigSection("four");
	EXPECT_EQ(SectionNames(config), (std::vector<std::string>{ "three", "one", "two", "four" }));
	config.MoveSectionToStart("four");
	config.NewConfigSection("five");
	EXPECT_EQ(SectionNames(config), (std::vector<std::string>{ "four", "three", "one", "two", "five" }));

	config.SetFirstSection();
	EXPECT_TRUE(config.DeleteCurrentSection());
	EXPECT_STREQ(config.GetCurrentSection(), "three");
	config.SetSection("five");
	EXPECT_FALSE(config.DeleteCurrentSection());
	EXPECT_EQ(config.GetCurrentSection(), nullptr);
	EXPECT_FALSE(config.DeleteCurrentSection());
	config.NewConfigSection("six");
	EXPECT_EQ(SectionNames(config), (std::vector<std::string>{ "three", "one", "two", "six" }));

	config.RenameSection("one", "uno");
	EXPECT_NE(config.FindSection("UNO"), nullptr);
	EXPECT_EQ(config.FindSection("one"), nullptr);

	config.SetSection("two");
	EXPECT_FALSE(config.SectionIsEmpty());
	config.ClearCurrentSection();
	EXPECT_TRUE(config.SectionIsEmpty());
	config.SetValueForKey("new", "1");
	EXPECT_EQ(SectionEntries(config, "two"), (Entries{ { "new", "1" } }));

	config.CreateSectionAtStart("first");
	EXPECT_EQ(SectionNames(config).front(), "first");
	config.ClearConfig();
	EXPECT_FALSE(config.SetFirstSection());
	EXPECT_TRUE(config.SectionIsEmpty());
}

TEST(ConfigFile, MovingTheOnlySectionKeepsAppending)
{
	TestConfig config;
	config.NewConfigSection("only");
	config.MoveSectionToStart("only");
	config.NewConfigSection("next");
	EXPECT_EQ(SectionNames(config), (std::vector<std::string>{ "only", "next" }));
}

TEST(ConfigFile, EntryOperationsAndPositions)
{
	TestConfig config;
	config.SetSection("S", true);
	for (const char *key : { "a", "b", "c", "b" })
	{
		config.SetValueForKey(key, key, true);
	}
	config.ClearKey("B");
	EXPECT_EQ(SectionEntries(config, "S"), (Entries{ { "a", "a" }, { "c", "c" }, { "b", "b" } }));
	config.SetSection("S");
	config.ClearKey("b");
	config.SetValueForKey("d", "d");
	EXPECT_EQ(SectionEntries(config, "S"), (Entries{ { "a", "a" }, { "c", "c" }, { "d", "d" } }));

	config.SetSection("S");
	const char *key, *value;
	ASSERT_TRUE(config.NextInSection(key, value));
	FConfigFile::Position pos;
	config.GetPosition(pos);
	config.SetSection("T", true);
	EXPECT_FALSE(config.NextInSection(key, value));
	config.SetPosition(pos);
	ASSERT_TRUE(config.NextInSection(key, value));
	EXPECT_STREQ(key, "c");

	config.SetSectionNote("S", "; note\n");
	config.SetSectionNote("absent", "x");

	FConfigFile copy(config);
	EXPECT_EQ(SectionEntries(copy, "S"), SectionEntries(config, "S"));
	FConfigFile assigned;
	assigned = config;
	FConfigFile &same = assigned;	// through a reference, so the compiler does not flag the self-assignment
	assigned = same;
	EXPECT_EQ(SectionNames(assigned), (std::vector<std::string>{ "S", "T" }));
}

// Stepping past the last section leaves no current section, and with it no entries to give.
TEST(ConfigFile, PastTheLastSectionThereAreNoEntries)
{
	TestConfig config;
	config.SetSection("only", true);
	config.SetValueForKey("k", "v");
	const char *key, *value;
	ASSERT_TRUE(config.SetFirstSection());
	EXPECT_FALSE(config.SetNextSection());
	EXPECT_EQ(config.GetCurrentSection(), nullptr);
	EXPECT_FALSE(config.NextInSection(key, value));
	EXPECT_EQ(config.GetValueForKey("k"), nullptr);
	config.SetValueForKey("new", "1");
	// The same after a saved place is restored.
	FConfigFile::Position pos;
	config.GetPosition(pos);
	config.SetSection("only");
	config.SetPosition(pos);
	EXPECT_FALSE(config.NextInSection(key, value));
	EXPECT_EQ(SectionEntries(config, "only"), (Entries{ { "k", "v" } }));
}

TEST(ConfigFile, EndTagsUseTheirAlphabetAndAvoidTheValue)
{
	const char *tag = TestConfig::EndTag("value");
	std::string first = tag;
	ASSERT_EQ(first.size(), 24u);
	EXPECT_EQ(first.substr(0, 4), "EOV-");
	EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._", 4),
		std::string::npos);
	std::string value = "text " + first + " more";
	EXPECT_NE(std::string(TestConfig::EndTag(value.c_str())), first);
}

TEST(ConfigFile, AFileThatCouldNotBeReadIsNotOverwritten)
{
	TempDir dir;
	std::string path = dir.AddFile("user.ini", "[S]\nk=v\n");
	TestConfig config(path.c_str());
	config.SetWritable(false);
	config.SetSection("S");
	config.SetValueForKey("k", "changed");
	EXPECT_TRUE(config.WriteConfigFile());
	EXPECT_EQ(ReadWholeFile(path), "[S]\nk=v\n");
}

TEST(ConfigFile, AFailedWriteLeavesTheOldFileIntact)
{
	TempDir dir;
	// A path whose folder is a file cannot be written by anyone.
	std::string notafolder = dir.AddFile("file", "x");
	TestConfig config;
	config.SetSection("S", true);
	config.SetValueForKey("k", "v");
	config.ChangePathName((notafolder + "/tarvel.ini").c_str());
	EXPECT_FALSE(config.WriteConfigFile());

	// A folder the user may not write to: the old file stays as it was, and nothing is left
	// beside it. Root may write anywhere, so the case cannot happen then.
	if (geteuid() != 0)
	{
		std::string folder = dir.AddDir("locked");
		std::string path = dir.AddFile("locked/tarvel.ini", "[Old]\nk=1\n");
		ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
		config.ChangePathName(path.c_str());
		EXPECT_FALSE(config.WriteConfigFile());
		EXPECT_EQ(ReadWholeFile(path), "[Old]\nk=1\n");
		chmod(folder.c_str(), 0755);
	}
}

TEST(ConfigFile, WritingReplacesTheFileAndKeepsItsMode)
{
	TempDir dir;
	std::string path = dir.AddFile("mode.ini", "[Old]\nk=1\n");
	ASSERT_EQ(chmod(path.c_str(), 0640), 0);
	TestConfig config(path.c_str());
	config.SetSection("Old");
	config.SetValueForKey("k", "2");
	ASSERT_TRUE(config.WriteConfigFile());
	EXPECT_EQ(ReadWholeFile(path), "[Old]\nk=2\n\n");
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0640u);

	// A link to the settings file stays a link; the file it names is replaced.
	std::string linkpath = dir.Join("link.ini");
	ASSERT_EQ(symlink(path.c_str(), linkpath.c_str()), 0);
	config.ChangePathName(linkpath.c_str());
	config.SetValueForKey("k", "3");
	ASSERT_TRUE(config.WriteConfigFile());
	struct stat lst;
	ASSERT_EQ(lstat(linkpath.c_str(), &lst), 0);
	EXPECT_TRUE(S_ISLNK(lst.st_mode));
	EXPECT_EQ(ReadWholeFile(path), "[Old]\nk=3\n\n");
}

// A settings path that names a pipe (or a device such as /dev/null, to run without keeping
// settings) is written into; it is not replaced by a plain file.
TEST(ConfigFile, APipeIsWrittenIntoNotReplaced)
{
	TempDir dir;
	std::string pipe = dir.Join("pipe.ini");
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	TestConfig config;
	config.SetSection("S", true);
	config.SetValueForKey("k", "v");
	config.ChangePathName(pipe.c_str());
	EXPECT_TRUE(config.WriteConfigFile());
	char got[32] = {};
	EXPECT_EQ(read(reader, got, sizeof(got) - 1), 9);
	EXPECT_STREQ(got, "[S]\nk=v\n\n");
	close(reader);
	struct stat st;
	ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
