// Reads arbitrary bytes as the game's settings file, the way the game reads it: the global set-up
// (search folders, the last run's version and the upgrades of older files), the autoload
// sections of every known game data file, a game's console variables, player and server
// settings, aliases and key bindings, the network settings and the autoexec list; then the file
// is written back. Damaged settings must be read as far as they make sense, never crash, hang or
// run anything.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "c_bind.h"
#include "c_dispatch.h"
#include "d_iwad.h"
#include "engineerrors.h"
#include "fuzz_support.h"
#include "gameconfigfile.h"
#include "m_argv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static FIWadManager *manager = nullptr;
	static std::string path;
	if (manager == nullptr)
	{
		path = fuzz::ScratchDir() + "/settings.ini";
		static const char *argv[] = { "tarvel", "-config", path.c_str() };
		Args = new DArgs(3, const_cast<char **>(argv));
		// Autoload sections are made for the engine's own game data definitions.
		static const char iwadinfo[] =
			"IWAD { Name = \"Tolm: Registered\" Autoname = \"tolm.tolm1.registered\" Config = \"Tolm\" MustContain = \"E1M1\" }\n"
			"IWAD { Name = \"Sorvu\" Autoname = \"sorvu.sorvu.full\" Game = \"Sorvu\" Config = \"Sorvu\" MustContain = \"MAP01\" }\n"
			"NAMES { \"tolm.wad\" \"sorvu.wad\" }\n";
		manager = new FIWadManager;
		manager->ParseIWadInfo("IWADINFO", iwadinfo, int(sizeof(iwadinfo) - 1));
	}
	fuzz::WriteScratchFile("settings.ini", data, size);
	try
	{
		GameConfig = new FGameConfigFile;
		GameConfig->DoAutoloadSetup(manager);
		GameConfig->DoGameSetup("Tolm");
		GameConfig->DoKeySetup("Tolm");
		GameConfig->ReadNetVars();
		static DArgs *autoexec = new DArgs;
		autoexec->FlushArgs();
		GameConfig->AddAutoexec(autoexec, "Tolm");
		GameConfig->ArchiveGlobalData();
		GameConfig->ArchiveGameData("Tolm");
		GameConfig->WriteConfigFile();
	}
	catch (CRecoverableError &)
	{
	}
	delete GameConfig;
	GameConfig = nullptr;
	C_UnbindAll();
	C_ClearAliases();
	return 0;
}
