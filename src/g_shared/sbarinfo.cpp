// The status bar definitions.
#include "g_shared/sbar.h"

void SBarInfo::Load()
{
}

void HUD_InitHud()
{
}

void ST_Clear()
{
}
