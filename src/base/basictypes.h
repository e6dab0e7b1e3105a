// The engine's plain integer types and the two numeric types everything shares: fixed_t, a signed
// 16.16 fixed-point number, and angle_t, a binary angle where a full turn is 2^32.
// Sizes are exact on every supported compiler; file formats and savegames depend on them.
#ifndef __BASICTYPES_H__
#define __BASICTYPES_H__

#include <stddef.h>
#include <stdint.h>

typedef int8_t					int8;
typedef uint8_t					uint8;
typedef int16_t					int16;
typedef uint16_t				uint16;
typedef int32_t					int32;
typedef uint32_t				uint32;
typedef int64_t					int64;
typedef uint64_t				uint64;

// Older names of the same sizes, still used by the file-format code.
typedef int8_t					SBYTE;
typedef uint8_t					BYTE;
typedef int16_t					SWORD;
typedef uint16_t				WORD;
typedef int32_t					SDWORD;
typedef uint32_t				DWORD;
typedef int64_t					SQWORD;
typedef uint64_t				QWORD;

// A word of bit flags, and an int used as a truth value in packed records.
typedef uint32_t				BITFIELD;
typedef int						INTBOOL;

// Signed 16.16 fixed point: 1.0 is FRACUNIT. Products and quotients go through m_fixed.h.
typedef int32_t					fixed_t;
// Binary angle: 0 is east, ANGLE_90 (tables.h) north; arithmetic wraps around the full turn.
typedef uint32_t				angle_t;

#define FRACBITS				16
#define FRACUNIT				(1<<FRACBITS)
#define FIXED_MAX				(signed)(0x7fffffff)
#define FIXED_MIN				(signed)(0x80000000)

// The number of elements of a true array (a pointer does not compile).
template<typename T, size_t N>
constexpr size_t countof(const T (&)[N])
{
	return N;
}

// Lets the compiler check printf-style arguments against their format.
#if defined(__GNUC__)
#define GCC_PRINTF(stri,firstargi)		__attribute__((format(printf,stri,firstargi)))
#define GCC_NORETURN					__attribute__((noreturn))
#else
#define GCC_PRINTF(stri,firstargi)
#define GCC_NORETURN
#endif

#endif
