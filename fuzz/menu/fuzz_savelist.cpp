// Feeds arbitrary bytes to the savegame browser as one file of the savegame folder: the folder is
// listed (the file's signature, version, title and game texts read), and the file's preview is
// made as for a selected save (its time and comment texts read, its picture decoded). Nothing may
// crash, read outside the file, allocate without bound or loop.

#include <stddef.h>
#include <stdint.h>

#include "c_cvars.h"
#include "dobjgc.h"
#include "dobjtype.h"
#include "fuzz_support.h"
#include "menu.h"
#include "textures.h"

EXTERN_CVAR(String, save_dir);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool started = [] { PClass::StaticInit(); fuzz::QuietConsole(); return true; }();
	(void)started;
	fuzz::QuietConsole();
	fuzz::ClearScratchDir();
	std::string path = fuzz::WriteScratchFile("saves/fuzz.wbk", data, size);
	save_dir = (fuzz::ScratchDir() + "/saves").c_str();

	ClearSaveGames();
	DLoadSaveMenu::ReadSaveStrings();
	// The preview is made whatever the listing thought of the file, as if it had been listed as a
	// loadable save of the running game.
	FSaveGameNode *node = new FSaveGameNode;
	node->SetTitle("fuzz");
	node->fileName = path.c_str();
	int index = DLoadSaveMenu::InsertSaveNode(node);
	DLoadMenu *menu = new DLoadMenu;
	menu->ExtractSaveData(index);
	if (menu->savePicture != nullptr)
	{
		menu->savePicture->GetPixels();
	}
	menu->Destroy();
	ClearSaveGames();
	GC::FullGC();
	return 0;
}
