// Least bodies of the calls listed in p_mapawaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_mapawaiting.h"
#include "actor.h"
#include "d_player.h"
#include "m_random.h"
#include "r_defs.h"

