// The current level's record.
#include "g_level.h"
#include "info.h"

FLevelLocals level;
TMap<int, FTolmEdEntry> TolmEdMap;
