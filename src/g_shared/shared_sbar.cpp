// The status bar's screen position and refresh count.

#include "sbar.h"
#include "v_video.h"

int ST_Y = 200;
int SB_state = -1;

void ST_SetNeedRefresh()
{
	SB_state = screen != nullptr ? screen->GetPageCount() : 0;
}
