// The second game's weapon streams that nothing draws from any more. They are still created, so
// that every savegame and network consistency check sees the game's full set of named streams.
// (The sorcerer's and the glitter's idle streams live with those classes.)

#include "m_random.h"

static FRandom pr_staffatkpl2("StaffAtkPL2");
static FRandom pr_boltspark("BoltSpark");
static FRandom pr_macerespawn("MaceRespawn");
static FRandom pr_phoenixfx1("PhoenixFX1");
