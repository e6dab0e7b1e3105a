// Feeds arbitrary bytes to a loading archive, as a damaged or hostile savegame would. The stream
// itself chooses what is read next (one byte before each record), so names, strings, classes,
// objects, sprites and arrays all meet every kind of record. Bad data must end in
// CRecoverableError, never in a crash, a hang or a huge allocation.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include "farchive.h"
#include "dobject.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "i_system.h"
#include "name.h"
#include "qstring.h"
#include "fuzz_support.h"

using fuzz::FFuzzFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool initialized = false;
	if (!initialized)
	{
		PClass::StaticInit();
		initialized = true;
	}

	FFuzzFile file(data, size);
	{
		FArchive arc(file);
		if (size > 0 && (data[0] & 0x80)) arc.SetHubTravel();
		try
		{
			for (;;)
			{
				BYTE op;
				arc << op;
				switch (op & 7)
				{
				case 0: arc.ReadCount(); break;
				case 1: { FString s; arc << s; break; }
				case 2: { FName n; arc << n; break; }
				case 3: { const PClass *cls; arc << cls; break; }
				case 4: { DObject *obj = nullptr; arc.SerializeObject(obj, RUNTIME_CLASS(DObject)); break; }
				case 5: arc.ReadSprite(); break;
				case 6: { TArray<int> numbers; arc << numbers; break; }
				default: { char *s = nullptr; arc << s; delete[] s; break; }
				}
			}
		}
		catch (CRecoverableError &)
		{
		}
	}
	// Everything the stream created goes away before the next input.
	DThinker::DestroyAllThinkers();
	GC::FullGC();
	return 0;
}
