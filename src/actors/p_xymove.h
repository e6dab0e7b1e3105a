// Horizontal movement of actors and what happens when a missile hits something: the per-tic move
// along the velocity with its steps, slides, bounces and friction; missile explosions; landing in
// liquid; homing missiles.
#ifndef __P_XYMOVE_H__
#define __P_XYMOVE_H__

#include "basictypes.h"

class AActor;
struct line_t;

// Moves the actor by its velocity plus the floor scroll (scrollx, scrolly) for one tic; returns
// the floorz the actor had before it moved.
fixed_t P_XYMovement(AActor *mo, fixed_t scrollx, fixed_t scrolly);
// The missile hit the line or the actor (either may be null): it stops and enters its death (or
// crash) state. An EXPLOCOUNT missile only counts the hit until its count is reached.
void P_ExplodeMissile(AActor *missile, line_t *explodeline, AActor *target);
// True when the actor landed in liquid (a splash was made).
bool P_HitFloor(AActor *thing);
// Adds move along the angle to the actor's horizontal velocity.
void P_ThrustMobj(AActor *mo, angle_t angle, fixed_t move);
// The turn from the source's angle towards the target: delta gets its size; true means turning
// towards larger angles.
bool P_FaceMobj(AActor *source, AActor *target, angle_t *delta);
// Turns a missile towards its tracer by at most turnmax (half the turn above thresh); false when
// it has nothing to home on.
bool P_SeekerMissile(AActor *actor, angle_t thresh, angle_t turnmax, bool precise = false,
	bool usecurspeed = false);

#endif
