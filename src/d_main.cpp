// Engine start-up.
#include "d_main.h"
#include "c_console.h"
#include "cmdlib.h"

FILE *hashfile;
bool nospriterename;

// The search of the data folders for a name that does not exist as written joins with the
// settings file's search paths.
bool D_AddFile(TArray<FString> &wadfiles, const char *file, bool check, int position)
{
	if (file == nullptr || *file == 0)
	{
		return false;
	}
	if (check && !DirEntryExists(file))
	{
		Printf("Can't find '%s'\n", file);
		return false;
	}

	FString path = file;
	FixPathSeperator(path);
	if (position < 0 || unsigned(position) >= wadfiles.Size())
	{
		wadfiles.Push(path);
	}
	else
	{
		wadfiles.Insert(unsigned(position), path);
	}
	return true;
}
