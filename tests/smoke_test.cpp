// The test harness itself: the suite builds, links the engine and runs.
#include <gtest/gtest.h>

TEST(Harness, Runs)
{
	EXPECT_EQ(1 + 1, 2);
}
