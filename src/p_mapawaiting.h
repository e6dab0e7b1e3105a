// Calls of the movement code into subsystems that are not built yet. Each has the name and
// arguments its subsystem will give it and a least body in p_mapawaiting.cpp; when the subsystem
// lands, its module takes the definition, and the entry here goes.
#ifndef __P_MAPAWAITING_H__
#define __P_MAPAWAITING_H__

// Friendship and targeting: AActor::IsOkayToAttack (declared with the actor).

#endif
