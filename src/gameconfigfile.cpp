// The program's settings file.

#include "gameconfigfile.h"

FGameConfigFile *GameConfig;
