// Tests of the path, file-name and text utilities.

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cmdlib.h"
#include "engineerrors.h"
#include "support/tempfile.h"

using testsupport::TempDir;

// Escapes: input text and the exact bytes that must come out.
struct EscapeCase { const char *in; std::string out; };
// Expected results are std::string so that a zero byte can be part of them. Octal escapes take at
// most three digits and hex escapes at most two: \1234 is octal 123, the letter S, followed by a
// plain 4, and \x414 is A followed by 4. Octal 777 is 511, of which the low byte 0xff remains. \x
// without digits gives a zero byte, and a lone backslash at the end disappears.
static const EscapeCase escapeCases[] = {
	{ "a\\101b", "aAb" },
	{ "\\x41Z", "AZ" },
	{ "\\xZ", std::string("\0Z", 2) },
	{ "one\\\ntwo", "onetwo" },
	{ "\\a\\b\\c\\f\\n\\r\\t\\v", "\a\b\x1c\f\n\r\t\v" },
	{ "\\?", "?" },
	{ "\\\\", "\\" },
	{ "say \\\"hi\\\"", "say \"hi\"" },
	{ "\\X4a", "J" },
	{ "\\x414", "A4" },
	{ "\\0", std::string("\0", 1) },
	{ "\\1234", "S4" },
	{ "\\777", "\xff" },
	{ "\\8", "8" },
	{ "\\18", "\x01" "8" },
	{ "end\\", "end" },
	{ "plain", "plain" },
	{ "", "" },
};

TEST(CmdlibEscapes, StrbinConvertsInPlace)
{
	for (const EscapeCase &c : escapeCases)
	{
		std::string buf = c.in;
		// The conversion overwrites its input, so it gets a private copy. The returned length is
		// needed because a converted zero byte would end a C string early.
		int len = strbin(&buf[0]);
		EXPECT_EQ(std::string(buf.c_str(), len), c.out) << "for \"" << c.in << "\"";
	}
}

TEST(CmdlibEscapes, Strbin1LeavesInputAlone)
{
	for (const EscapeCase &c : escapeCases)
	{
		std::string before = c.in;
		FString out = strbin1(c.in);
		EXPECT_EQ(std::string(out.GetChars(), out.Len()), c.out) << "for \"" << c.in << "\"";
		EXPECT_EQ(before, c.in);
	}
}

struct WildCase { const char *pattern; const char *text; bool match; };
// Matching ignores case and must cover the whole text. The character after a star is searched for
// literally, even a question mark, so "*?" matches "x?" but not "xy". "*c" against "abcabc" shows
// that the search goes on when the first c leaves text over.
static const WildCase wildCases[] = {
	{ "*.wad", "MAP01.WAD", true },
	{ "a?", "a", false },
	{ "*", "", true },
	{ "a*b*c", "aXbYbZc", true },
	{ "a*b*c", "aXbYbZ", false },
	{ "MAP??", "map01", true },
	{ "MAP??", "map1", false },
	{ "*.pk3", "file.wad", false },
	{ "abc", "ABC", true },
	{ "abc", "abcd", false },
	{ "a*", "a", true },
	{ "*c", "abcabc", true },
	{ "*?", "x?", true },
	{ "*?", "xy", false },
	{ "", "", true },
	{ "", "a", false },
	{ "**", "a*b", true },		// after a star, a second star is still a wildcard
	{ "a**", "a", true },
	{ "**", "", true },
	{ "a*?", "ab", false },		// the stop character is found literally
};

TEST(CmdlibWildcards, MatchesTable)
{
	for (const WildCase &c : wildCases)
	{
		EXPECT_EQ(CheckWildcards(c.pattern, c.text), c.match) << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
	}
	// A null pattern or a null text counts as a match.
	EXPECT_TRUE(CheckWildcards(nullptr, "x"));
	EXPECT_TRUE(CheckWildcards("x", nullptr));
}

struct ExtCase { const char *path; const char *result; };
// Only a dot after the last slash counts as an extension: "dir.d/file" still gets .wad, while
// "a/.b" is left alone.
static const ExtCase extCases[] = {
	{ "dir.d/file", "dir.d/file.wad" },
	{ "dir/file.pk3", "dir/file.pk3" },
	{ "file", "file.wad" },
	{ "", ".wad" },
	{ ".hidden", ".hidden.wad" },	// the first character is never examined
	{ "a/.b", "a/.b" },
	{ "a.b/", "a.b/.wad" },
};

TEST(CmdlibPaths, DefaultExtensionBothForms)
{
	for (const ExtCase &c : extCases)
	{
		// The buffer form appends in place, so the array needs room for the extension as well as
		// the path.
		char buffer[64];
		strcpy(buffer, c.path);
		DefaultExtension(buffer, ".wad");
		EXPECT_STREQ(buffer, c.result) << "buffer form, for \"" << c.path << "\"";

		FString str = c.path;
		DefaultExtension(str, ".wad");
		EXPECT_STREQ(str.GetChars(), c.result) << "FString form, for \"" << c.path << "\"";
	}
}

struct SplitCase { const char *path; const char *folder; const char *base; const char *baseext; };
// A slash in the last position does not separate anything: "a/b/" splits into "a/" and "b/", and
// "/" is all base. Without the extension, the base ends at its first dot, so "c.tar.gz" gives "c"
// and ".profile" gives an empty string.
static const SplitCase splitCases[] = {
	{ "a/b/c.wad", "a/b/", "c", "c.wad" },
	{ "c.wad", "", "c", "c.wad" },
	{ "a/b/", "a/", "b/", "b/" },
	{ "", "", "", "" },
	{ "a/b/c.tar.gz", "a/b/", "c", "c.tar.gz" },
	{ "x/.profile", "x/", "", ".profile" },
	{ "/", "", "/", "/" },
	{ "/file", "/", "file", "file" },
};

TEST(CmdlibPaths, ExtractPathAndBase)
{
	for (const SplitCase &c : splitCases)
	{
		EXPECT_STREQ(ExtractFilePath(c.path).GetChars(), c.folder) << "for \"" << c.path << "\"";
		EXPECT_STREQ(ExtractFileBase(c.path).GetChars(), c.base) << "for \"" << c.path << "\"";
		EXPECT_STREQ(ExtractFileBase(c.path, true).GetChars(), c.baseext) << "for \"" << c.path << "\"";
	}
}

TEST(CmdlibPaths, FixPathSeperator)
{
	char buffer[] = "a\\b\\c/d";
	FixPathSeperator(buffer);
	EXPECT_STREQ(buffer, "a/b/c/d");
	FString str = "x\\y";
	FixPathSeperator(str);
	EXPECT_STREQ(str.GetChars(), "x/y");
	EXPECT_TRUE(IsSeperator('/'));
	EXPECT_FALSE(IsSeperator('\\'));
}

// Gives each test a known progdir, one variable that is set and one that is not. progdir is a
// global shared with other tests, so its old value is put back afterwards.
class CmdlibEnv : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedprogdir = progdir;
		progdir = "/opt/tarvel/";
		setenv("TARVEL_TEST_VAR", "value", 1);
		unsetenv("TARVEL_TEST_UNSET");
	}
	void TearDown() override
	{
		progdir = savedprogdir;
		unsetenv("TARVEL_TEST_VAR");
	}
	FString savedprogdir;
};

TEST_F(CmdlibEnv, ExpandEnvVarsTable)
{
	struct Case { const char *in; const char *out; };
	// The value of progdir already ends in a slash, hence the double slash in the first row. A
	// name stops at the first character that cannot belong to it, such as a slash, dot, minus or
	// another dollar sign. An unset variable becomes nothing, a dollar sign without a name stays,
	// and shell substitutions are kept as plain text instead of being run.
	static const Case cases[] = {
		{ "$PROGDIR/x", "/opt/tarvel//x" },
		{ "$progdir", "/opt/tarvel/" },
		{ "$ x", "$ x" },
		{ "a$", "a$" },
		{ "$TARVEL_TEST_UNSET/y", "/y" },
		{ "$TARVEL_TEST_UNSET.y", ".y" },
		{ "$TARVEL_TEST_VAR-x", "value-x" },
		{ "pre$TARVEL_TEST_VAR$TARVEL_TEST_VAR", "prevaluevalue" },
		{ "no variables", "no variables" },
		{ "$(touch /tmp/tarvel_never)", "$(touch /tmp/tarvel_never)" },
		{ "`id`$TARVEL_TEST_VAR", "`id`value" },
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(ExpandEnvVars(c.in).GetChars(), c.out) << "for \"" << c.in << "\"";
	}
	EXPECT_STREQ(ExpandEnvVars(nullptr).GetChars(), "");
}

TEST_F(CmdlibEnv, NicePathExpandsTilde)
{
	struct passwd *pw = getpwuid(getuid());
	ASSERT_NE(pw, nullptr);
	std::string home = pw->pw_dir;
	const char *env = getenv("HOME");
	// Mirrors the expected rule for a bare tilde: HOME counts only when it is an absolute path,
	// otherwise the user database decides.
	std::string own = env != nullptr && env[0] == '/' ? env : home;

	EXPECT_STREQ(NicePath("~").GetChars(), own.c_str());
	EXPECT_STREQ(NicePath("~/saves/$TARVEL_TEST_VAR").GetChars(), (own + "/saves/value").c_str());
	// A tilde with a user name goes to the database even when HOME points elsewhere.
	std::string named = std::string("~") + pw->pw_name + "/x";
	EXPECT_STREQ(NicePath(named.c_str()).GetChars(), (home + "/x").c_str());
	// An unknown user leaves the tilde part as written, but variables later in the path are still
	// expanded.
	EXPECT_STREQ(NicePath("~no_such_user_tarvel/$TARVEL_TEST_VAR").GetChars(), "~no_such_user_tarvel/value");
	EXPECT_STREQ(NicePath("$PROGDIR").GetChars(), "/opt/tarvel/");
	EXPECT_STREQ(NicePath("").GetChars(), "");
	EXPECT_STREQ(NicePath(nullptr).GetChars(), "");
}

// The user's own tilde is $HOME when that is set, as in the shell; without it, the user database.
TEST_F(CmdlibEnv, NicePathTakesTheTildeFromHome)
{
	const char *saved = getenv("HOME");
	// Copied because the setenv and unsetenv calls below may invalidate the pointer that getenv
	// returned.
	std::string keep = saved != nullptr ? saved : "";
	setenv("HOME", "/tmp/tarvel_home_elsewhere", 1);
	EXPECT_STREQ(NicePath("~").GetChars(), "/tmp/tarvel_home_elsewhere");
	EXPECT_STREQ(NicePath("~/Tarvel").GetChars(), "/tmp/tarvel_home_elsewhere/Tarvel");
	unsetenv("HOME");
	struct passwd *pw = getpwuid(getuid());
	ASSERT_NE(pw, nullptr);
	EXPECT_STREQ(NicePath("~/Tarvel").GetChars(), (std::string(pw->pw_dir) + "/Tarvel").c_str());
	if (saved != nullptr) setenv("HOME", keep.c_str(), 1);
}

TEST(CmdlibNumbers, ParseNumAndIsNum)
{
	struct Case { const char *text; int value; };
	// Hex needs a dollar sign or a lower-case 0x; "0X10" is read as decimal and stops after the 0.
	// Hex values keep their low 32 bits, so $FFFFFFFF becomes -1 and $100000001 becomes 1.
	static const Case cases[] = {
		{ "$ff", 255 }, { "0x10", 16 }, { "0X10", 0 }, { "12", 12 }, { "  -7x", -7 },
		{ "$FFFFFFFF", -1 }, { "$100000001", 1 }, { "", 0 }, { "$", 0 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(ParseNum(c.text), c.value) << "for \"" << c.text << "\"";
	}
	// IsNum only looks for characters other than digits and minus signs, so an empty string and a
	// misplaced minus pass.
	EXPECT_TRUE(IsNum("-"));
	EXPECT_TRUE(IsNum(""));
	EXPECT_TRUE(IsNum("12-3"));
	EXPECT_FALSE(IsNum("1.5"));
	EXPECT_FALSE(IsNum("a"));
}

TEST(CmdlibNumbers, ParseHexReportsBadDigit)
{
	testing::internal::CaptureStdout();
	// One bad digit discards the whole number: the result is 0, not the 0x12 read before the g.
	EXPECT_EQ(ParseHex("12g4"), 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad hex number: 12g4\n");
	EXPECT_EQ(ParseHex("aBc"), 0xabc);
	EXPECT_EQ(ParseHex(""), 0);
}

TEST(CmdlibStrings, CopyAndReplace)
{
	char *a = copystring("abc");
	EXPECT_STREQ(a, "abc");
	// The two copy functions differ on null: copystring returns a new empty string, ncopystring
	// returns null, and does so for an empty string too.
	char *empty = copystring(nullptr);
	EXPECT_STREQ(empty, "");
	EXPECT_EQ(ncopystring(nullptr), nullptr);
	EXPECT_EQ(ncopystring(""), nullptr);
	char *n = ncopystring("x");
	EXPECT_STREQ(n, "x");

	char *held = a;
	ReplaceString(&held, held);	// the very same pointer: nothing happens
	EXPECT_EQ(held, a);
	// From here on a must not be used: the old string belongs to ReplaceString, and held owns the
	// new one. That is why the deletes below name held and not a.
	ReplaceString(&held, "new");
	EXPECT_STREQ(held, "new");
	char *none = nullptr;
	ReplaceString(&none, "set");
	EXPECT_STREQ(none, "set");

	delete[] held;
	delete[] none;
	delete[] empty;
	delete[] n;
}

TEST(CmdlibStrings, CleanseStringTable)
{
	struct Case { const char *in; const char *out; };
	// Only the last colour escape matters. It is cut off if nothing follows it or if its bracket
	// is never closed; an unclosed one before it stays, as in the fourth row. The last literal is
	// split so that the A is not read as another hex digit.
	static const Case cases[] = {
		{ "name\x1c", "name" },
		{ "name\x1c[Red", "name" },
		{ "name\x1c[Red]", "name\x1c[Red]" },
		{ "na\x1c[x\x1cq", "na\x1c[x\x1cq" },
		{ "a\x1c[b]\x1c", "a\x1c[b]" },
		{ "plain", "plain" },
		{ "\x1c" "A", "\x1c" "A" },
	};
	for (const Case &c : cases)
	{
		// CleanseString shortens the text in place, which a string literal would not allow.
		char buffer[32];
		strcpy(buffer, c.in);
		EXPECT_STREQ(CleanseString(buffer), c.out) << "for \"" << c.in << "\"";
	}
}

TEST(CmdlibOther, FormatGUIDExact)
{
	GUID guid = { 0x0123abcd, 0x4567, 0x89ef, { 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef } };
	char buffer[64];
	FormatGUID(buffer, sizeof(buffer), guid);
	EXPECT_STREQ(buffer, "{0123abcd-4567-89ef-0123-456789abcdef}");

	// Ten bytes hold nine characters and the terminator, so the output is cut after the first
	// group instead of running over.
	char small[10];
	FormatGUID(small, sizeof(small), guid);
	EXPECT_STREQ(small, "{0123abcd");
}

TEST(CmdlibOther, AsctimeShape)
{
	const char *text = myasctime();
	// The length is asserted first because the checks below index up to position 24, where the
	// newline of the fixed asctime layout stands.
	ASSERT_EQ(strlen(text), 25u);
	EXPECT_EQ(text[24], '\n');
	EXPECT_EQ(text[3], ' ');
	EXPECT_EQ(text[13], ':');
}

TEST(CmdlibFiles, ExistsTests)
{
	TempDir dir;
	std::string file = dir.AddFile("f.txt", "x");
	EXPECT_TRUE(FileExists(file.c_str()));
	// FileExists rejects a folder, while DirEntryExists accepts an entry of either kind.
	EXPECT_FALSE(FileExists(dir.Path().c_str()));
	EXPECT_TRUE(DirEntryExists(dir.Path().c_str()));
	EXPECT_TRUE(DirEntryExists(file.c_str()));
	EXPECT_FALSE(FileExists(dir.Join("none").c_str()));
	EXPECT_FALSE(DirEntryExists(dir.Join("none").c_str()));
	EXPECT_FALSE(FileExists(nullptr));
	EXPECT_FALSE(FileExists(""));
	EXPECT_FALSE(DirEntryExists(nullptr));
	EXPECT_FALSE(DirEntryExists(""));

	FILE *f = fopen(file.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	// Moves the position off the start, so that the check after Q_filelength can tell whether it
	// was put back.
	fgetc(f);
	EXPECT_EQ(Q_filelength(f), 1);
	EXPECT_EQ(ftell(f), 1);
	fclose(f);
}

TEST(CmdlibFiles, CreatePathMakesEveryLevel)
{
	TempDir dir;
	std::string deep = dir.Join("a/b/c");
	CreatePath(deep.c_str());
	struct stat info;
	ASSERT_EQ(stat(deep.c_str(), &info), 0);
	EXPECT_TRUE(S_ISDIR(info.st_mode));
	// Only extra permission bits are an error: the umask may take away more than 0755 does, so the
	// exact mode is not fixed.
	EXPECT_EQ(info.st_mode & 0777 & ~0755, 0u);

	// A file in the way stops the work silently.
	dir.AddFile("file", "x");
	CreatePath(dir.Join("file/sub").c_str());
	EXPECT_FALSE(DirEntryExists(dir.Join("file/sub").c_str()));
	// Has no result to check; the call just has to return when there is no level to create.
	CreatePath("/");
}

// Strips the root, whose temporary name changes from run to run, and marks folders with " dir".
// The root's own entry therefore becomes just " dir".
static std::vector<std::string> ScanNames(const std::string &root, TArray<FFileList> &list)
{
	std::vector<std::string> names;
	for (unsigned i = 0; i < list.Size(); ++i)
	{
		std::string name = list[i].Filename.GetChars();
		if (name.compare(0, root.size(), root) == 0)
		{
			name = name.substr(root.size());
		}
		names.push_back(name + (list[i].isDirectory ? " dir" : ""));
	}
	return names;
}

TEST(CmdlibFiles, ScanDirectoryListsFilesBelow)
{
	TempDir dir;
	dir.AddFile("b.txt", "1");
	dir.AddFile("a/inner.txt", "2");
	dir.AddFile("a/deeper/x.lmp", "3");
	dir.AddFile(".git/config", "hidden folder");
	dir.AddFile(".dotfile", "listed");

	TArray<FFileList> list;
	ScanDirectory(list, dir.Path().c_str());
	// The comparison includes the order. The root is the only folder listed; files below it appear
	// with their paths. A hidden folder is skipped with its contents, but a hidden file is listed.
	std::vector<std::string> expected = { " dir", "/.dotfile", "/a/deeper/x.lmp", "/a/inner.txt", "/b.txt" };
	EXPECT_EQ(ScanNames(dir.Path(), list), expected);
}

TEST(CmdlibFiles, ScanDirectoryStopsAtLinkCyclesAndStaysInside)
{
	TempDir outside;
	outside.AddFile("secret.txt", "not ours");
	TempDir dir;
	dir.AddFile("sub/file.txt", "x");
	// The target is relative to the link's own folder, so this link leads from sub back to the
	// root. The next one reaches the root by its full path.
	ASSERT_EQ(symlink("..", dir.Join("sub/loop").c_str()), 0);
	ASSERT_EQ(symlink(dir.Path().c_str(), dir.Join("self").c_str()), 0);
	ASSERT_EQ(symlink(outside.Path().c_str(), dir.Join("out").c_str()), 0);
	ASSERT_EQ(symlink(outside.Join("secret.txt").c_str(), dir.Join("outfile").c_str()), 0);
	ASSERT_EQ(symlink("sub/file.txt", dir.Join("alias.txt").c_str()), 0);
	ASSERT_EQ(symlink("missing", dir.Join("dangling").c_str()), 0);

	TArray<FFileList> list;
	ScanDirectory(list, dir.Path().c_str());
	// Each real file appears once despite the two cycles. Links that leave the root and links to
	// nothing are dropped, while a link to a file inside is listed under its own name.
	std::vector<std::string> expected = { " dir", "/alias.txt", "/sub/file.txt" };
	EXPECT_EQ(ScanNames(dir.Path(), list), expected);
}

TEST(CmdlibFiles, ScanDirectoryFailsClearly)
{
	TempDir dir;
	TArray<FFileList> list;
	try
	{
		ScanDirectory(list, dir.Join("missing").c_str());
		FAIL() << "no error raised";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Failed to start directory traversal: No such file or directory\n");
	}
	// The failure must not leave an entry for the root behind.
	EXPECT_EQ(list.Size(), 0u);
}

// Natural order: each row says how a compares with b (sign only).
struct NatCase { const char *a; const char *b; int sign; };
// A run of digits compares by value, so file2 comes before file10. With a leading zero the digits
// are compared from the left instead: in "010" and "09" the 1 meets the 9 and decides. Spaces are
// skipped. Byte 0x80 sorts before a, so characters compare as signed values.
static const NatCase natCases[] = {
	{ "file2", "file10", -1 },
	{ "file10", "file2", 1 },
	{ "x1.05", "x1.5", -1 },
	{ "a01", "a1", -1 },
	{ "abc", "a b  c", 0 },
	{ "map2", "map2", 0 },
	{ "", "", 0 },
	{ "a", "", 1 },
	{ "a", "ab", -1 },
	{ "A", "a", -1 },
	{ "\x80", "a", -1 },
	{ "10", "9", 1 },
	{ "010", "09", -1 },	// leading zeros compare like fractions
	{ "123", "124", -1 },
	{ "abc12x", "abc12y", -1 },
	{ " 5", "5", 0 },
};

TEST(Strnatcmp, CaseSensitiveTable)
{
	// Reduces any result to -1, 0 or 1, since only the sign is promised.
	auto sign = [](int v) { return (v > 0) - (v < 0); };
	for (const NatCase &c : natCases)
	{
		EXPECT_EQ(sign(strnatcmp(c.a, c.b)), c.sign) << "\"" << c.a << "\" vs \"" << c.b << "\"";
	}
}

TEST(Strnatcmp, CaseFoldingTable)
{
	auto sign = [](int v) { return (v > 0) - (v < 0); };
	struct Case { const char *a; const char *b; int sign; };
	// Folding goes to upper case, which shows in the last row: the underscore is 95, above A at 65
	// but below a at 97.
	static const Case cases[] = {
		{ "MAP01", "map01", 0 },
		{ "map2", "MAP10", -1 },
		{ "E1M9", "e1m10", -1 },
		{ "a", "B", -1 },
		{ "_", "a", 1 },	// '_' sorts after the upper-cased letter
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(sign(strnatcasecmp(c.a, c.b)), c.sign) << "\"" << c.a << "\" vs \"" << c.b << "\"";
	}
}
