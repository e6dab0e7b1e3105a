// Console command dispatch: for now the hash functions shared with the name table and the maps.

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include "c_dispatch.h"

namespace
{

// Plain bytes, as read by the case-sensitive hash.
struct FExactBytes
{
	static uint32_t Byte(const char *p) { return (uint8_t)*p; }
};

// Bytes folded to lower case; the C locale changes only A to Z.
struct FFoldedBytes
{
	static uint32_t Byte(const char *p) { return (uint8_t)tolower((uint8_t)*p); }
};

// Hsieh's SuperFastHash over len bytes with the running hash starting at 0. All arithmetic is
// unsigned 32-bit. Single tail bytes enter sign-extended, as the published algorithm has it.
template<class Bytes>
uint32_t HashBytes(const char *data, size_t len)
{
	if (data == nullptr || len == 0)
	{
		return 0;
	}

	auto get16 = [](const char *p) { return Bytes::Byte(p) | (Bytes::Byte(p + 1) << 8); };
	auto signedByte = [](const char *p) { return (uint32_t)(int32_t)(int8_t)(uint8_t)Bytes::Byte(p); };

	uint32_t hash = 0;
	size_t rem = len & 3;

	for (len >>= 2; len > 0; --len)
	{
		hash += get16(data);
		uint32_t tmp = (get16(data + 2) << 11) ^ hash;
		hash = (hash << 16) ^ tmp;
		data += 4;
		hash += hash >> 11;
	}

	switch (rem)
	{
	case 3:
		hash += get16(data);
		hash ^= hash << 16;
		hash ^= signedByte(data + 2) << 18;
		hash += hash >> 11;
		break;
	case 2:
		hash += get16(data);
		hash ^= hash << 11;
		hash += hash >> 17;
		break;
	case 1:
		hash += signedByte(data);
		hash ^= hash << 10;
		hash += hash >> 1;
		break;
	}

	// Avalanche the last bits.
	hash ^= hash << 3;
	hash += hash >> 5;
	hash ^= hash << 4;
	hash += hash >> 17;
	hash ^= hash << 25;
	hash += hash >> 6;
	return hash;
}

}

unsigned int SuperFastHash(const char *data, size_t len)
{
	return HashBytes<FExactBytes>(data, len);
}

unsigned int SuperFastHashI(const char *data, size_t len)
{
	return HashBytes<FFoldedBytes>(data, len);
}

unsigned int MakeKey(const char *s)
{
	if (s == nullptr)
	{
		return 0;
	}
	return SuperFastHashI(s, strlen(s));
}

unsigned int MakeKey(const char *s, size_t len)
{
	return SuperFastHashI(s, len);
}
