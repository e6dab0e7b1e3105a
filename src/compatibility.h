// Per-map compatibility settings, looked up by the MD5 digest of the map's lumps.
// For now this module holds the digest key and its hash traits, which the settings map uses.

#ifndef __COMPATIBILITY_H__
#define __COMPATIBILITY_H__

#include <stdint.h>
#include <string.h>

// A 16-byte MD5 digest held by value; copied as plain bytes, nothing to destroy.
struct FMD5Holder
{
	uint8_t Bytes[16];
};

// Hash traits of the digest key: the digest is already well mixed, so its first 32-bit word
// (little-endian) serves as the hash.
struct FMD5HashTraits
{
	static unsigned int Hash(const FMD5Holder &key)
	{
		return unsigned(key.Bytes[0]) | (unsigned(key.Bytes[1]) << 8) |
			(unsigned(key.Bytes[2]) << 16) | (unsigned(key.Bytes[3]) << 24);
	}
	// 0 when all 16 bytes are equal, 1 otherwise.
	static int Compare(const FMD5Holder &left, const FMD5Holder &right)
	{
		return memcmp(left.Bytes, right.Bytes, sizeof(left.Bytes)) != 0;
	}
};

#endif
