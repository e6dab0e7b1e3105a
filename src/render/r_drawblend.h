// The packed colour arithmetic of the blending drawers, shared by the one-column and the
// four-column drawers so that both paths blend alike. Internal to the drawers.
#ifndef __R_DRAWBLEND_H__
#define __R_DRAWBLEND_H__

#include <stdint.h>
#include <string.h>

#include "basictypes.h"
#include "v_video.h"

namespace drawblend
{

// Four canvas bytes held in one word in their memory order, so that the four-column drawers read
// and write a row of four with one access each: made and taken apart in a register, as bytes
// stored one by one and read back whole would stall.
inline uint32_t PackRow(BYTE b0, BYTE b1, BYTE b2, BYTE b3)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | b3;
#else
	return b0 | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
#endif
}

inline BYTE RowByte(uint32_t row, int i)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	return BYTE(row >> (24 - 8 * i));
#else
	return BYTE(row >> (8 * i));
#endif
}

inline uint32_t LoadRow(const BYTE *p)
{
	uint32_t row;
	memcpy(&row, p, 4);
	return row;
}

inline void StoreRow(BYTE *p, uint32_t row)
{
	memcpy(p, &row, 4);
}

// Packed colour arithmetic: three 10-bit fields with guard bits above them; the top five bits of
// each field index RGB32k.
inline BYTE PackAdd(DWORD s, DWORD d)
{
	DWORD t = (s + d) | 0x01F07C1F;
	return RGB32k.All[t & (t >> 15)];
}

inline BYTE PackAddClamp(DWORD s, DWORD d)
{
	DWORD a = s + d;
	DWORD t = (a & 0x3FFFFFFF) | 0x01F07C1F | ((a & 0x40100400) - ((a >> 5) & 0x02008020));
	return RGB32k.All[t & (t >> 15)];
}

inline BYTE PackSubClamp(DWORD s, DWORD d)
{
	DWORD a = (s | 0x40100400) - d;
	DWORD t = (((a & 0x40100400) - ((a & 0x40100400) >> 5)) & a) | 0x01F07C1F;
	return RGB32k.All[t & (t >> 15)];
}

// The shaded styles: e (0..64, higher is clamped) is the opacity of the fill colour fg over d.
inline BYTE PackShaded(DWORD e, DWORD fg, BYTE d)
{
	if (e > 64) e = 64;
	DWORD t = (Col2RGB8[e][fg] + Col2RGB8[64 - e][d]) | 0x01F07C1F;
	return RGB32k.All[t & (t >> 15)];
}

struct NoBlend { static constexpr bool blends = false; static BYTE Blend(DWORD, DWORD) { return 0; } };
struct Add { static constexpr bool blends = true; static BYTE Blend(DWORD s, DWORD d) { return PackAdd(s, d); } };
struct AddClamp { static constexpr bool blends = true; static BYTE Blend(DWORD s, DWORD d) { return PackAddClamp(s, d); } };
struct SubClamp { static constexpr bool blends = true; static BYTE Blend(DWORD s, DWORD d) { return PackSubClamp(s, d); } };
struct RevSubClamp { static constexpr bool blends = true; static BYTE Blend(DWORD s, DWORD d) { return PackSubClamp(d, s); } };

}

#endif
