// The beam of a rail attack: a spiral of particles winding around the line and a straight core
// along it, or a row of spawned actors, plus the firing sound where the listener hears it best.
#ifndef __P_RAILTRAIL_H__
#define __P_RAILTRAIL_H__

#include "basictypes.h"
#include "c_cvars.h"
#include "vectors.h"

class AActor;
struct PClass;

EXTERN_CVAR(Bool, r_rail_smartspiral);
EXTERN_CVAR(Int, r_rail_spiralsparsity);
EXTERN_CVAR(Int, r_rail_trailsparsity);

// color1 is the spiral's, color2 the core's: -1 none, 0 the default random colours, else 24-bit
// RGB. With spawnclass, actors of that class (turned to angle) make the beam instead of
// particles. duration 0 keeps the default lifetimes. flags: 1 silent, 8 full-bright particles.
void P_DrawRailTrail(AActor *source, const DVector3 &start, const DVector3 &end, int color1, int color2,
	double maxdiff = 0, int flags = 0, const PClass *spawnclass = nullptr, angle_t angle = 0, int duration = 0,
	double sparsity = 1.0, double drift = 1.0, int SpiralOffset = 270);

#endif
