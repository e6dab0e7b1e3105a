// Engine start-up.
#include "d_main.h"
#include "d_event.h"
#include "c_console.h"
#include "cmdlib.h"

FILE *hashfile;
bool nospriterename;
bool pauseext;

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

// ---------------------------------------------------------------------------------------------
// The event queue. Input is posted from inside I_StartTic and drained by the tic builder, both on
// the game thread.

event_t events[MAXEVENTS];
int eventhead;
int eventtail;

void D_PostEvent(const event_t *ev)
{
	events[eventhead] = *ev;
	eventhead = (eventhead + 1) & (MAXEVENTS - 1);
}
