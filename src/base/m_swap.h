// Byte order of file fields. Most binary formats the engine reads are little-endian (WAD
// directories, map and node lumps, compiled scripts, textures, instruments, music); PNG and IFF
// chunk headers, the archive serializer's data and compressed WAD lumps are big-endian.
// Little* turns a little-endian field into a host value, Big* a big-endian one; each is its own
// inverse, so the same call also turns a host value into the file's order.
#ifndef __M_SWAP_H__
#define __M_SWAP_H__

#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define TARVEL_BIG_ENDIAN 1
#endif

inline unsigned short SwapShortBytes(unsigned short x)
{
	return (unsigned short)((x >> 8) | (x << 8));
}

inline unsigned int SwapLongBytes(unsigned int x)
{
	return (x >> 24) | ((x >> 8) & 0xff00) | ((x << 8) & 0xff0000) | (x << 24);
}

#ifndef TARVEL_BIG_ENDIAN

inline short LittleShort(short x)
{
	return x;
}

inline unsigned short LittleShort(unsigned short x)
{
	return x;
}

// Callers pass fields already widened by arithmetic; only the low 16 bits are the field.
inline short LittleShort(int x)
{
	return (short)x;
}

inline int LittleLong(int x)
{
	return x;
}

inline unsigned int LittleLong(unsigned int x)
{
	return x;
}

inline unsigned short BigShort(unsigned short x)
{
	return SwapShortBytes(x);
}

inline int BigLong(int x)
{
	return (int)SwapLongBytes((unsigned int)x);
}

inline unsigned int BigLong(unsigned int x)
{
	return SwapLongBytes(x);
}

#else

inline short LittleShort(short x)
{
	return (short)SwapShortBytes((unsigned short)x);
}

inline unsigned short LittleShort(unsigned short x)
{
	return SwapShortBytes(x);
}

inline short LittleShort(int x)
{
	return (short)SwapShortBytes((unsigned short)x);
}

inline int LittleLong(int x)
{
	return (int)SwapLongBytes((unsigned int)x);
}

inline unsigned int LittleLong(unsigned int x)
{
	return SwapLongBytes(x);
}

inline unsigned short BigShort(unsigned short x)
{
	return x;
}

inline int BigLong(int x)
{
	return x;
}

inline unsigned int BigLong(unsigned int x)
{
	return x;
}

#endif

// A four-character chunk or lump identifier as it reads from a file into a host DWORD:
// MAKE_ID('I','H','D','R') equals the little-endian load of the bytes "IHDR".
#ifndef MAKE_ID
#ifndef TARVEL_BIG_ENDIAN
#define MAKE_ID(a,b,c,d)	((uint32_t)((uint8_t)(a)|((uint8_t)(b)<<8)|((uint8_t)(c)<<16)|((uint32_t)(uint8_t)(d)<<24)))
#else
#define MAKE_ID(a,b,c,d)	((uint32_t)((uint8_t)(d)|((uint8_t)(c)<<8)|((uint8_t)(b)<<16)|((uint32_t)(uint8_t)(a)<<24)))
#endif
#endif

#endif
