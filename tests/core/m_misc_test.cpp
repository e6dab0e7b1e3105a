// Tests of whole-file reading and writing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "m_misc.h"
#include "m_alloc.h"
#include "engineerrors.h"
#include "support/tempfile.h"

using testsupport::TempDir;

// Exercises whole-file reading and writing on real files in a temporary directory. Both readers
// hand back a buffer through the caller's pointer, and it must be released to match: delete[]
// after M_ReadFile, M_Free after M_ReadFileMalloc. A failed read raises CRecoverableError, while a
// failed write returns false. FReplacementFile is driven in a fixed order: Open, writes to
// GetFile, then Finish, whose argument decides whether the new contents take over the name.
TEST(MMisc, WriteThenReadBothWays)
{
	TempDir dir;
	std::string name = dir.Join("demo.lmp");
	// The NUL, newline and 0xff would expose string or text handling that stops early or alters
	// bytes.
	char data[] = { 'a', 0, 'b', '\n', (char)0xff };
	ASSERT_TRUE(M_WriteFile(name.c_str(), data, sizeof(data)));

	BYTE *buf = nullptr;
	ASSERT_EQ(M_ReadFile(name.c_str(), &buf), int(sizeof(data)));
	EXPECT_EQ(memcmp(buf, data, sizeof(data)), 0);
	delete[] buf;

	buf = nullptr;
	ASSERT_EQ(M_ReadFileMalloc(name.c_str(), &buf), int(sizeof(data)));
	EXPECT_EQ(memcmp(buf, data, sizeof(data)), 0);
	M_Free(buf);

	// Writing again truncates.
	ASSERT_TRUE(M_WriteFile(name.c_str(), data, 1));
	EXPECT_EQ(testsupport::ReadWholeFile(name), "a");
	struct stat info;
	ASSERT_EQ(stat(name.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0111, 0u);
}

TEST(MMisc, EmptyFileReadsAsNothing)
{
	TempDir dir;
	std::string name = dir.AddFile("empty", "");
	BYTE *buf = nullptr;
	EXPECT_EQ(M_ReadFile(name.c_str(), &buf), 0);
	delete[] buf;
}

TEST(MMisc, WriteFailsWhereNoFileCanBe)
{
	TempDir dir;
	char data[] = "x";
	EXPECT_FALSE(M_WriteFile(dir.Join("no/such/folder/f").c_str(), data, 1));
	// This folder exists, so the write fails because the name is a directory, not because a parent
	// is absent.
	EXPECT_FALSE(M_WriteFile(dir.Path().c_str(), data, 1));
}

TEST(MMisc, ReadFailureRaisesTheError)
{
	TempDir dir;
	struct Case { std::string name; };
	const Case cases[] = { { dir.Join("missing") }, { dir.Path() } };
	for (const Case &c : cases)
	{
		for (int malloced = 0; malloced < 2; ++malloced)
		{
			// Reset for each attempt, so the check after the catch proves that a failed read left
			// the pointer alone.
			BYTE *buf = nullptr;
			try
			{
				if (malloced) M_ReadFileMalloc(c.name.c_str(), &buf);
				else M_ReadFile(c.name.c_str(), &buf);
				ADD_FAILURE() << "no error for " << c.name;
			}
			catch (CRecoverableError &err)
			{
				EXPECT_EQ(std::string(err.GetMessage()), "Couldn't read file " + c.name);
			}
			EXPECT_EQ(buf, nullptr);
		}
	}
}

// A replaced file keeps what the name held until the new contents are complete; a symbolic link
// stays a link, and a pipe is written into rather than replaced.
TEST(MMisc, ReplacementFileKeepsTheOldUntilComplete)
{
	TempDir dir;
	std::string real = dir.AddFile("real.txt", "old");
	ASSERT_EQ(chmod(real.c_str(), 0640), 0);
	std::string link = dir.Join("link.txt");
	ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
	struct Case { const char *what; std::string name; bool written; const char *after; };
	const Case cases[] = {
		{ "abandoned", real, false, "old" },
		{ "written", real, true, "new" },
		{ "written through a link", link, true, "new" },
	};
	for (const Case &c : cases)
	{
		// An earlier case may have left "new" behind, so the old text is put back first.
		ASSERT_TRUE(testsupport::WriteWholeFile(real, "old"));
		FReplacementFile out;
		ASSERT_TRUE(out.Open(c.name.c_str())) << c.what;
		fputs("new", out.GetFile());
		EXPECT_EQ(testsupport::ReadWholeFile(real), "old") << c.what << ": before the end";
		EXPECT_EQ(out.Finish(c.written), c.written) << c.what;
		EXPECT_EQ(testsupport::ReadWholeFile(real), c.after) << c.what;
		struct stat info;
		ASSERT_EQ(lstat(link.c_str(), &info), 0);
		EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.what;
		ASSERT_EQ(stat(real.c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & 07777, 0640u) << c.what;
		EXPECT_EQ(access((real + ".tmp").c_str(), F_OK), -1) << c.what;
	}

	std::string pipe = dir.Join("pipe");
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	// Opening a pipe for writing waits for a reader, so the read end is opened first, without
	// blocking.
	int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	{
		FReplacementFile out;
		ASSERT_TRUE(out.Open(pipe.c_str()));
		fputs("new", out.GetFile());
		EXPECT_TRUE(out.Finish(true));
	}
	// Zero-filled, so the three bytes read form a terminated string.
	char got[8] = {};
	EXPECT_EQ(read(reader, got, sizeof(got)), 3);
	EXPECT_STREQ(got, "new");
	close(reader);
	struct stat info;
	ASSERT_EQ(stat(pipe.c_str(), &info), 0);
	EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
