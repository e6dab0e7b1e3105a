// The fine sine and tangent tables, the cosine view of the sine table and the angle magnitude.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include "tables.h"

// Nothing in this program fills the tables before this test runs: they must hold their values from
// the program's start, since actor definitions and headless play read them before any renderer starts.
TEST(TablesAtStart, HoldTheirValuesBeforeAnyInit)
{
	EXPECT_EQ(finesine[2048], 65536);
	EXPECT_EQ(finesine[1024], 46340);
	EXPECT_EQ(finecosine[0], 65536);
	EXPECT_EQ(finecosine[4096], -65536);
	EXPECT_EQ(finetangent[3072], 65536);
	EXPECT_EQ(finetangent[1024], -65535);
}

namespace
{

struct Tables : ::testing::Test
{
	static void SetUpTestSuite() { R_InitTables(); }
};

// The sine table's entry i worked out on its own from what each entry means: the first quarter turn
// computed and truncated, the second its mirror image, the second half turn the first negated, the
// two peaks exact, and the last quarter a repeat of the first.
fixed_t ExpectedSine(int i)
{
	int fine = i % 8192;
	if (fine == 2048) return 65536;
	if (fine == 6144) return -65536;
	int inhalf = fine % 4096;
	int first = inhalf < 2048 ? inhalf : 4095 - inhalf;
	fixed_t v = (fixed_t)(65536 * sin(first * (2 * M_PI / 8192)));
	return fine < 4096 ? v : -v;
}

uint32_t Checksum(const fixed_t *values, int count)
{
	uint32_t h = 2166136261u;	// FNV-1a over the values' little-endian bytes
	for (int i = 0; i < count; i++)
	{
		uint32_t v = (uint32_t)values[i];
		for (int b = 0; b < 4; b++)
		{
			h = (h ^ ((v >> (8 * b)) & 0xFF)) * 16777619u;
		}
	}
	return h;
}

}

TEST_F(Tables, SineSpotValues)
{
	// Each row: entry, value.
	const int cases[][2] = {
		{ 0, 0 }, { 1, 50 }, { 1024, 46340 }, { 2047, 65535 }, { 2048, 65536 }, { 2049, 65535 },
		{ 4095, 0 }, { 4096, 0 }, { 4097, -50 }, { 5120, -46340 }, { 6144, -65536 }, { 8191, 0 },
		{ 8192, 0 }, { 9216, 46340 }, { 10239, 65535 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(finesine[c[0]], c[1]) << "finesine[" << c[0] << "]";
	}
}

TEST_F(Tables, SineTableMatchesItsDefinition)
{
	fixed_t expected[10240];
	for (int i = 0; i < 10240; i++)
	{
		expected[i] = ExpectedSine(i);
		ASSERT_EQ(finesine[i], expected[i]) << "finesine[" << i << "]";
	}
	EXPECT_EQ(Checksum(finesine, 10240), Checksum(expected, 10240));
	EXPECT_EQ(countof(finesine), 10240u);
}

TEST_F(Tables, SineTableIsTheSameAfterASecondInit)
{
	fixed_t first[10240];
	memcpy(first, finesine, sizeof(first));
	R_InitTables();
	EXPECT_EQ(memcmp(first, finesine, sizeof(first)), 0);
}

TEST_F(Tables, CosineIsTheSineAQuarterTurnOn)
{
	EXPECT_EQ(finecosine[0], 65536);
	EXPECT_EQ(finecosine[2048], 0);
	EXPECT_EQ(finecosine[4096], -65536);
	for (unsigned i = 0; i < 8192; i++)
	{
		ASSERT_EQ(finecosine[i], finesine[i + 2048]) << "finecosine[" << i << "]";
	}
	angle_t a = ANGLE_90 + ANGLE_45;
	EXPECT_EQ(finecosine[a >> ANGLETOFINESHIFT], -46340);
}

TEST_F(Tables, TangentSpotValues)
{
	// Each row: entry, value (tangent × 65536 plus a half, truncated toward zero).
	const int cases[][2] = {
		{ 2048, 0 }, { 3072, 65536 }, { 3257, 87381 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(finetangent[c[0]], c[1]) << "finetangent[" << c[0] << "]";
	}
	EXPECT_EQ(finetangent[0], (fixed_t)(tan(-M_PI / 2 + M_PI / 8192) * 65536 + 0.5));
	EXPECT_LT(finetangent[0], finetangent[1]);
	for (int i = 1; i < 4096; i++)
	{
		ASSERT_EQ(finetangent[i], (fixed_t)(tan((i - 2048) * M_PI / 4096) * 65536 + 0.5)) << "finetangent[" << i << "]";
		ASSERT_LT(finetangent[i - 1], finetangent[i]) << "rising at " << i;
	}
}

TEST(Angles, Constants)
{
	EXPECT_EQ(ANGLE_1, 11930464);
	EXPECT_EQ((angle_t)ANGLE_90, 0x40000000u);
	EXPECT_EQ((angle_t)ANG180, 0x80000000u);
	EXPECT_EQ(FINEANGLES, 8192);
	EXPECT_EQ(0xFFFFFFFFu >> ANGLETOFINESHIFT, (unsigned)FINEMASK);
}

TEST(Angles, AbsangleIsTheMagnitudeReadAsSigned)
{
	// Each row: angle, magnitude.
	const angle_t cases[][2] = {
		{ 0xC0000000u, 0x40000000u }, { 0x80000000u, 0x80000000u }, { 0x40000000u, 0x40000000u },
		{ 0u, 0u }, { 0xFFFFFFFFu, 1u }, { 0x80000001u, 0x7FFFFFFFu }, { 0x7FFFFFFFu, 0x7FFFFFFFu },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(absangle(c[0]), c[1]) << "absangle(" << std::hex << c[0] << ")";
	}
	// The shorter arc between two angles either side of east, whichever comes first.
	const angle_t east10 = 10 * ANGLE_1, west10 = 0u - east10;
	EXPECT_EQ(absangle(east10 - west10), 20u * ANGLE_1);
	EXPECT_EQ(absangle(west10 - east10), 20u * ANGLE_1);
}
