// Binary angles and the fine trigonometric tables.
// An angle_t turns once over 2^32; its top 13 bits (angle >> ANGLETOFINESHIFT) are a fine angle,
// 8192 to a turn, which indexes finesine and finecosine (16.16 values) and, within the half turn
// around the view direction, finetangent. The tables are filled before main runs, so everything may
// read them at any time; nothing else writes them.
#ifndef __TABLES_H__
#define __TABLES_H__

#include "basictypes.h"

#define FINEANGLEBITS		13
#define FINEANGLES			8192
#define FINEMASK			(FINEANGLES-1)

// angle_t to fine angle index.
#define ANGLETOFINESHIFT	19

#define ANGLE_45			(0x20000000)
#define ANGLE_1				(ANGLE_45/45)
#define ANGLE_90			(0x40000000)
#define ANGLE_180			(0x80000000)
#define ANGLE_270			(0xc0000000)
#define ANGLE_MAX			(0xffffffff)

#define ANG45				ANGLE_45
#define ANG90				ANGLE_90
#define ANG180				ANGLE_180
#define ANG270				ANGLE_270

// One and a quarter turns of sines, so that the entry a quarter turn past any fine angle of the
// first turn exists and serves as its cosine.
extern fixed_t finesine[5*FINEANGLES/4];

// Tangents of the fine angles from just past -90 degrees to just before +90 degrees: entry i is
// tan((i - 2048) fine angles).
extern fixed_t finetangent[FINEANGLES/2];

// The cosine table is the sine table read a quarter turn (2048 fine angles) further on.
// i must be a fine angle index, 0 to 8191.
struct cosine_inline
{
	fixed_t operator[](unsigned int index) const
	{
		return finesine[index + FINEANGLES/4];
	}
};
inline constexpr cosine_inline finecosine{};

// The magnitude of an angle read as signed: how far apart two angles are along the shorter arc
// when applied to their difference, from 0 to a half turn. A half turn itself stays a half turn.
inline angle_t absangle(angle_t a)
{
	// Negating in unsigned arithmetic gives the same bits as abs() for every other angle and
	// keeps 2^31, the one angle abs() cannot negate, as it is.
	return (int32)a < 0 ? 0u - a : a;
}

// Fills finesine and finetangent. Done once before main; calling it again changes nothing.
void R_InitTables();

#endif
