// Tinkrite patches.
#include "d_tkrpatch.h"
#include "c_console.h"
#include "cmdlib.h"

TkrValues tkr;

bool D_LoadTkrFile(const char *patchfile)
{
	if (!FileExists(patchfile))
	{
		Printf("Could not open Tinkrite patch \"%s\"\n", patchfile);
		return false;
	}
	return true;
}

int D_LoadTkrLumps()
{
	return 0;
}

void FinishTkrPatch()
{
}
