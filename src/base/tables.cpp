// The fine trigonometric tables, computed at start-up instead of stored, so that every build holds
// the same values: each entry is the truncation of one double computation, and the quarter turns
// after the first are built by symmetry from it. They are filled while the program's static objects
// are constructed, before main: actor definitions, headless play and the tools all read them long
// before (or without) the renderer starting.

#include <math.h>
#include "tables.h"

fixed_t finesine[5*FINEANGLES/4];
fixed_t finetangent[FINEANGLES/2];

void R_InitTables()
{
	const int quarter = FINEANGLES/4;
	const int half = FINEANGLES/2;
	int i;

	// Tangents from just past -90 degrees to just before +90, rounded by adding a half before
	// the truncation toward zero. Entry 0 would be -90 degrees itself, where the tangent does not
	// exist; it takes the angle half a fine step further in.
	finetangent[0] = (fixed_t)(tan(-M_PI/2 + M_PI/8192) * 65536 + 0.5);
	for (i = 1; i < half; i++)
	{
		finetangent[i] = (fixed_t)(tan((i - quarter) * M_PI / half) * 65536 + 0.5);
	}

	// The first quarter turn is computed (2π/8192 a step, truncated toward zero); the second
	// mirrors it and the second half turn is the first negated.
	for (i = 0; i < quarter; i++)
	{
		finesine[i] = (fixed_t)(65536 * sin(i * 0.0007669903939428206));
	}
	for (i = 0; i < quarter; i++)
	{
		finesine[quarter + i] = finesine[quarter - 1 - i];
	}
	for (i = 0; i < half; i++)
	{
		finesine[half + i] = -finesine[i];
	}
	// The mirror gives the peaks the value one step before them; they are exactly ±1.
	finesine[quarter] = 65536;
	finesine[3*quarter] = -65536;
	// A further quarter turn, so that the cosine of every fine angle is an entry of this table.
	for (i = 0; i < quarter; i++)
	{
		finesine[FINEANGLES + i] = finesine[i];
	}
}

namespace
{
struct FTablesAtStart
{
	FTablesAtStart() { R_InitTables(); }
} TablesAtStart;
}
