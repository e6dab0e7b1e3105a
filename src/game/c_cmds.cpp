// Console commands that act on the game being played.
#include <stdlib.h>

#include "c_dispatch.h"
#include "g_game.h"

// Ends the program with status 0; the exit functions write the settings and shut everything
// down. A screenshot asked for just before is taken first, so that "screenshot; quit" leaves its
// picture behind.
static void QuitProgram()
{
	G_TakePendingScreenShot();
	exit(0);
}

CCMD(quit)
{
	QuitProgram();
}

CCMD(exit)
{
	QuitProgram();
}
