// Feeds arbitrary bytes to the reader of the per-map compatibility file: map checksums with their
// compatibility flags and edit commands. Bad text must end in a script error, never a crash, a
// hang or a read past the text; the edits of every entry read are then applied to an empty level,
// which must refuse every line, sector and thing they name.

#include <stddef.h>
#include <stdint.h>

#include "compatibility.h"
#include "engineerrors.h"
#include "fuzz_support.h"
#include "p_setup.h"
#include "r_state.h"
#include "sc_man.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	try
	{
		FScanner sc;
		sc.OpenMem("compatibility.txt", (const char *)data, int(size));
		ParseCompatibility(sc);
	}
	catch (CRecoverableError &)
	{
	}
	numlines = numsectors = 0;
	TMapIterator<FMD5Holder, FCompatValues, FCompatMap> it(BCompatMap);
	FCompatMap::Pair *pair;
	while (it.NextPair(pair))
	{
		ii_compatparams = pair->Value.ExtCommandIndex == ~0u ? -1 : int(pair->Value.ExtCommandIndex);
		SetCompatibilityParams();
	}
	ii_compatparams = -1;
	return 0;
}
