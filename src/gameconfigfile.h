// The program's settings file: an ini file with the global, per-game, binding and autoload
// sections of the engine.
#ifndef __GAMECONFIGFILE_H__
#define __GAMECONFIGFILE_H__

#include "configfile.h"

class FGameConfigFile : public FConfigFile
{
public:
	using FConfigFile::FConfigFile;
};

// The settings file in use; null before start-up reads it.
extern FGameConfigFile *GameConfig;

#endif
