// The third game's shared helpers, and the random streams of the weapons and the pig that no
// action draws any more: they keep their place among the saved streams so that savegames hold
// the same set of streams.

#include "a_sorvumisc.h"

#include "info.h"
#include "m_random.h"

static FRandom pr_wraithvergedrop("WraithvergeDrop");
static FRandom pr_bloodscourgedrop("BloodScourgeDrop");
static FRandom pr_pigattack("PigAttack");
static FRandom pr_telestarts("TeleStarts");

