// Tests of console output.

#include <gtest/gtest.h>

#include "c_console.h"
#include "version.h"

TEST(Printf, WritesFormattedTextAndDeveloperGate)
{
	testing::internal::CaptureStdout();
	int n = Printf("%s %d\n", "value", 7);
	Printf(PRINT_LOW, "low\n");
	// The flag is global, so it is put back below for later tests.
	bool saved = developer;
	developer = false;
	DPrintf("hidden\n");
	developer = true;
	DPrintf("shown\n");
	developer = saved;
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "value 7\nlow\nshown\n");
	// Five letters, a space, the digit and the line end make 8.
	EXPECT_EQ(n, 8);
}
