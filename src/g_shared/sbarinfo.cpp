// The status bar definitions.
#include "sbar.h"

void SBarInfo::Load()
{
}

void HUD_InitHud()
{
}

void ST_Clear()
{
}
