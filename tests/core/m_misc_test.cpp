// Tests of whole-file reading and writing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "m_misc.h"
#include "m_alloc.h"
#include "engineerrors.h"
#include "support/tempfile.h"

using testsupport::TempDir;

TEST(MMisc, WriteThenReadBothWays)
{
	TempDir dir;
	std::string name = dir.Join("demo.lmp");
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
