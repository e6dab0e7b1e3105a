// Byte order of file fields, checked on the bytes as they lie in a file.
#include <gtest/gtest.h>
#include <string.h>
#include <type_traits>
#include "m_swap.h"

TEST(ByteOrder, LittleEndianFieldsReadAsStored)
{
	const unsigned char file[] = { 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF };
	int32_t l;
	int16_t s;
	uint16_t us;
	memcpy(&l, file, 4);
	memcpy(&s, file + 4, 2);
	memcpy(&us, file + 4, 2);
	EXPECT_EQ(LittleLong(l), 0x12345678);
	EXPECT_EQ(LittleLong((unsigned int)l), 0x12345678u);
	EXPECT_EQ(LittleShort(s), -2);
	EXPECT_EQ(LittleShort(us), 0xFFFE);
}

TEST(ByteOrder, LittleShortOfIntKeepsTheLow16BitsSigned)
{
	// Each row: argument, result.
	const int cases[][2] = { { 0x18000, -32768 }, { 0x7FFF, 0x7FFF }, { -1, -1 }, { 0x12345, 0x2345 }, { 0xFFFF, -1 } };
	for (const auto &c : cases)
	{
		EXPECT_EQ(LittleShort(c[0]), c[1]) << "LittleShort(" << c[0] << ")";
	}
	EXPECT_TRUE((std::is_same<decltype(LittleShort(0)), short>::value));
}

TEST(ByteOrder, BigEndianFieldsReverseTheirBytes)
{
	EXPECT_EQ(BigShort((unsigned short)0x1234), 0x3412);
	EXPECT_EQ(BigLong(0x12345678), 0x78563412);
	EXPECT_EQ(BigLong(0x12345678u), 0x78563412u);
	EXPECT_EQ(BigLong((int)0x80000001), 0x01000080);
	EXPECT_EQ(BigLong(-1), -1);

	// A PNG chunk length as stored: 00 00 01 0D is 269.
	const unsigned char chunk[] = { 0x00, 0x00, 0x01, 0x0D };
	uint32_t raw;
	memcpy(&raw, chunk, 4);
	EXPECT_EQ(BigLong(raw), 269u);

	// The most significant byte of the result is the first byte of the host value.
	uint32_t host = BigLong(0x12345678u);
	unsigned char bytes[4];
	memcpy(bytes, &host, 4);
	EXPECT_EQ(bytes[0], 0x12);
	EXPECT_EQ(bytes[3], 0x78);
}

TEST(ByteOrder, EachConversionIsItsOwnInverse)
{
	for (uint32_t v : { 0u, 1u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu })
	{
		EXPECT_EQ(BigLong(BigLong(v)), v) << v;
		EXPECT_EQ(LittleLong(LittleLong(v)), v) << v;
		EXPECT_EQ(BigShort(BigShort((unsigned short)v)), (unsigned short)v) << v;
	}
}

TEST(ByteOrder, MakeIdMatchesTheStoredBytes)
{
	uint32_t raw;
	memcpy(&raw, "IHDR", 4);
	EXPECT_EQ(MAKE_ID('I', 'H', 'D', 'R'), raw);
	memcpy(&raw, "\xFF\x80\x01\x00", 4);
	EXPECT_EQ(MAKE_ID(0xFF, 0x80, 0x01, 0x00), raw);
}
