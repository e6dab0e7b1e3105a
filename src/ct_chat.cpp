// Chat input.

#include "c_console.h"

// Holds the chat state, zero from program start and again after CT_Init.
int chatmodeon;

void CT_Init()
{
	chatmodeon = 0;
}

void CT_Drawer()
{
}
