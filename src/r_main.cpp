// The angle of a vector (see r_main.h).

#include <math.h>
#include "r_main.h"
#include "v_font.h"

angle_t tantoangle[2049];

void R_InitPointToAngle()
{
	for (int i = 0; i <= 2048; i++)
	{
		double f = atan2((double)i, 2048.0) / 6.28318530718;
		tantoangle[i] = (angle_t)(f * 4294967295.0);
	}
}

// Angles are asked for while maps load, long before the renderer starts; the table is ready
// from the start.
static struct FPointToAngleInit
{
	FPointToAngleInit() { R_InitPointToAngle(); }
} PointToAngleInit;

angle_t SlopeDiv(unsigned int num, unsigned int den)
{
	if (den < 512) return 0x1FFFFFFF;
	unsigned int ans = (num << 3) / (den >> 8);
	return ans <= 2048 ? tantoangle[ans] : 0x1FFFFFFF;
}

angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2)
{
	// The differences of two fixed values can leave 32 bits; they wrap like the coordinates do.
	int x = (int)((unsigned)x2 - (unsigned)x1);
	int y = (int)((unsigned)y2 - (unsigned)y1);

	if (x == 0 && y == 0) return 0;

	if (x > 0x1FFFFFFE || x < -0x1FFFFFFE || y > 0x1FFFFFFE || y < -0x1FFFFFFE)
	{
		// The octant division below would overflow.
		double ang = atan2((double)y, (double)x) * 683565275.5764316;
		return (angle_t)(int64_t)floor(ang + 0.5);
	}

	if (x >= 0)
	{
		if (y >= 0)
		{
			return x > y ? SlopeDiv(y, x) : 0x3FFFFFFF - SlopeDiv(x, y);
		}
		y = -y;
		return x > y ? 0u - SlopeDiv(y, x) : 0xC0000000 + SlopeDiv(x, y);
	}
	x = -x;
	if (y >= 0)
	{
		return x > y ? 0x7FFFFFFF - SlopeDiv(y, x) : 0x40000000 + SlopeDiv(x, y);
	}
	y = -y;
	return x > y ? 0x80000000 + SlopeDiv(y, x) : 0xBFFFFFFF - SlopeDiv(x, y);
}

void R_Init()
{
	// The standard fonts are set up with the renderer's data.
	V_InitFonts();
}

void R_DeinitTranslationTables()
{
}

int viewwindowx, viewwindowy, viewwidth = 320, viewheight = 200;
int setblocks = 10;
bool viewactive;
