// Feeds arbitrary bytes to the player record's savegame reader, as a damaged or hostile savegame
// would. The first two bytes choose the savegame version (so the older layouts are read as well),
// the rest is the record. Bad data must end in CRecoverableError or a mended record (a class or
// state out of range is replaced with a warning), never in a crash, a hang or a huge allocation.

#include <stddef.h>
#include <stdint.h>

#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "farchive.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool initialized = false;
	if (!initialized)
	{
		PClass::StaticInit();
		fuzz::QuietConsole();
		initialized = true;
	}
	if (size < 2)
	{
		return 0;
	}
	// Versions 3100 (the oldest read) to 5123.
	SaveVersion = 3100 + ((data[0] | (data[1] << 8)) & 2047);
	fuzz::FFuzzFile file(data + 2, size - 2);
	{
		FArchive arc(file);
		player_t record;
		try
		{
			record.Serialize(arc);
			player_t *slot = nullptr;
			arc << slot;
		}
		catch (CRecoverableError &)
		{
		}
	}
	SaveVersion = 4531;
	DThinker::DestroyAllThinkers();
	GC::FullGC();
	return 0;
}
