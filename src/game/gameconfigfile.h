// The program's settings file: an ini file with the search folders, the per-game sections of
// console variables, aliases and key bindings, the autoexec and autoload sections and the
// upgrades of files written by older versions. One instance, GameConfig, lives from start-up to
// the exit handler that saves it.
#ifndef __GAMECONFIGFILE_H__
#define __GAMECONFIGFILE_H__

#include <stdint.h>

#include "configfile.h"

class DArgs;
class FIWadManager;

class FGameConfigFile : public FConfigFile
{
public:
	// Loads the settings file (the -config file when given) and adds the missing search
	// sections. Until a game is set up, an existing file is never overwritten.
	FGameConfigFile();

	void DoGlobalSetup();
	// Creates the autoexec and autoload sections of every known game data file.
	void DoAutoloadSetup(FIWadManager *iwad_man);
	void DoGameSetup(const char *gamename);
	void DoKeySetup(const char *gamename);
	// Reads the values of the variables that add-ons declared.
	void DoModSetup(const char *gamename);
	// The add-on variables are gone (a restart): until they are read again, their sections are
	// left as they are in the file rather than written empty.
	void EndModSetup() { bModSetup = false; }
	void ReadNetVars();
	void ArchiveGlobalData();
	void ArchiveGameData(const char *gamename);
	// Adds the game's existing autoexec scripts to the list.
	void AddAutoexec(DArgs *list, const char *gamename);

	// The settings path: the value of -config, else the per-user settings file.
	static FString GetConfigPath(bool tryProg);

protected:
	void WriteCommentHeader(FILE *file) const override;

private:
	void CreateStandardAutoExec(const char *section, bool start);
	void ReadCVars(uint32_t flags);
	void SetOxbelDefaults(bool sorvu);
	// The version of the program that wrote the file, 0 for a new file.
	double LastRunVersion();
	// Sets key in the section, replacing its first entry.
	void SetBinding(const char *section, const char *key, const char *command);

	bool bModSetup;
	FString GameName;
};

// The settings file in use; null before start-up reads it and after the exit handler.
extern FGameConfigFile *GameConfig;

// Creates GameConfig, reads the global settings and registers the save at exit.
void M_LoadDefaults();
// Saves the settings, to file when given; false when the file could not be written.
bool M_SaveDefaults(const char *filename);
// Saves, then deletes GameConfig; false when the settings could not be written (the user has been
// told). At program exit a failure makes the exit status 1.
bool M_SaveDefaultsFinal();

#endif
