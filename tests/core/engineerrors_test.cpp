// The engine's error exceptions and the names of zlib's result codes.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "engineerrors.h"
#include "qstring.h"

// Builds error objects directly and by throwing, checking that absent or empty text reads back as
// null and long text is cut to 1023 characters, then runs zlib codes through a table of expected
// names.
TEST(CTolmError, EmptyMessagesReadAsNull)
{
	EXPECT_EQ(CTolmError().GetMessage(), nullptr);
	EXPECT_EQ(CTolmError("").GetMessage(), nullptr);
	EXPECT_EQ(CNoRunExit().GetMessage(), nullptr);
	EXPECT_EQ(CRecoverableError(nullptr).GetMessage(), nullptr);
	EXPECT_STREQ(CRecoverableError("Bad lump").GetMessage(), "Bad lump");
}

TEST(CTolmError, LongMessagesAreCut)
{
	std::string text(2000, 'x');
	// Index 1022 is the last character kept, so the 'y' shows a cut made even one character early.
	text[1022] = 'y';
	CTolmError error(text.c_str());
	EXPECT_EQ(std::string(error.GetMessage()), text.substr(0, 1023));

	error.SetMessage("short");
	EXPECT_STREQ(error.GetMessage(), "short");
	// Exactly 1023 characters is the longest text that fits whole.
	error.SetMessage(std::string(1023, 'z').c_str());
	EXPECT_EQ(strlen(error.GetMessage()), 1023u);
}

TEST(CTolmError, RecoverableErrorsAreCaughtAsEngineErrors)
{
	bool caught = false;
	try
	{
		throw CRecoverableError("Could not load map");
	}
	catch (CTolmError &error)
	{
		caught = true;
		EXPECT_STREQ(error.GetMessage(), "Could not load map");
	}
	EXPECT_TRUE(caught);
}

TEST(MZLibError, NamesEveryCode)
{
	// Each row: a zlib result code and its name.
	struct Case { int code; const char *text; };
	// Zero and positive codes all read "OK", and codes below -6 come back as decimal text. The
	// lowest int is written as a subtraction because 2147483648 does not fit an int.
	static const Case cases[] = {
		{ 0, "OK" }, { 1, "OK" }, { 2, "OK" }, { -1, "Errno" }, { -2, "Stream Error" },
		{ -3, "Data Error" }, { -4, "Memory Error" }, { -5, "Buffer Error" }, { -6, "Version Error" },
		{ -7, "-7" }, { -2147483647 - 1, "-2147483648" },
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(M_ZLibError(c.code).GetChars(), c.text) << "for code " << c.code;
	}
}
