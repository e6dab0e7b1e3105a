// Engine start-up.
#include <string.h>

#include "d_main.h"
#include "d_event.h"
#include "c_console.h"
#include "cmdlib.h"
#include "hardware.h"
#include "i_input.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_argv.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"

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

// ---------------------------------------------------------------------------------------------
// The main function and loop, as far as the subsystems they drive exist: the engine archive and
// the files named on the command line go into the lump directory, the video starts in a window,
// and the loop reads input and presents a frame at the tic rate. The game-data choice, the
// settings file, the console display, menus and the game itself join this order as they land.

// The engine's own archive: beside the program, else in the folder the build put it in.
static FString FindEngineArchive()
{
	FString path = progdir + "tarvel.pk3";
	if (FileExists(path))
	{
		return path;
	}
	return FString();
}

void D_ProcessEvents()
{
	// No responder takes events yet; they are drained so the ring never fills.
	while (eventtail != eventhead)
	{
		eventtail = (eventtail + 1) & (MAXEVENTS - 1);
	}
}

void D_Display()
{
	if (screen == nullptr)
	{
		return;
	}
	screen->Lock(false);
	// Nothing draws during start-up yet: the frame is cleared to the palette's black.
	for (int y = 0; y < screen->GetHeight(); ++y)
	{
		memset(screen->GetBuffer() + y * screen->GetPitch(), GPalette.NearestBlack, screen->GetWidth());
	}
	screen->Update();
}

void D_TolmLoop()
{
	int lasttic = I_GetTime(true);
	for (;;)
	{
		I_StartFrame();
		I_StartTic();
		D_ProcessEvents();
		D_Display();
		// One frame per tic until the game's own tic loop paces the frames.
		lasttic = I_WaitForTic(lasttic);
	}
}

void D_TolmMain()
{
	TArray<FString> files;
	FString engine = FindEngineArchive();
	if (engine.IsEmpty())
	{
		I_FatalError("Cannot find tarvel.pk3 in %s", progdir.GetChars());
	}
	files.Push(engine);
	for (const char *option : { "-iwad", "-file" })
	{
		DArgs *list = Args->GatherFiles(option);
		for (int i = 0; i < list->NumArgs(); ++i)
		{
			D_AddFile(files, list->GetArg(i));
		}
		list->Destroy();
	}
	Wads.InitMultipleFiles(files);

	// Until the game-data search exists, the game data must be named on the command line; without
	// it there is no palette to start the video with.
	if (Wads.CheckNumForName("PLAYPAL") < 0 && Wads.CheckNumForFullName("palette.dat") < 0)
	{
		I_FatalError("No game data loaded: name a game data file with -iwad <file>");
	}
	I_InitTimer();
	V_Init(false);
	I_InitGraphics();
	if (!V_DoModeSetup(640, 480, 8))
	{
		I_FatalError("Could not set the video mode");
	}
	D_TolmLoop();
}
