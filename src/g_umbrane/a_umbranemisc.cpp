// The second game's random streams that nothing draws from any more. They are still created, so
// that every savegame and network consistency check sees the game's full set of named streams.

#include "m_random.h"

static FRandom pr_s2fx1("S2FX1");
static FRandom pr_dspariltele("D'SparilTele");
static FRandom pr_staffatkpl2("StaffAtkPL2");
static FRandom pr_boltspark("BoltSpark");
static FRandom pr_macerespawn("MaceRespawn");
static FRandom pr_phoenixfx1("PhoenixFX1");
static FRandom pr_teleg("TeleGlitter");
static FRandom pr_teleg2("TeleGlitter2");
