// Drawing the active statistics pages over the frame. The pages themselves and their layout are
// the stopwatch's (core/stats.cpp); drawing needs the screen, its font and the status bar, which
// only the frame loop has.

#include "stats.h"
#include "sbar.h"
#include "v_font.h"
#include "v_video.h"

// Toggling a page redraws the status bar in full.
static struct FStatRefreshHook
{
	FStatRefreshHook() { FStat::RefreshStatusBar = ST_SetNeedRefresh; }
} StatRefreshHook;

void FStat::PrintStat()
{
	if (screen == nullptr || ConFont == nullptr)
	{
		return;
	}
	TArray<FStatLine> lines;
	if (LayoutStats(screen->GetHeight(), ConFont->GetHeight() + 1, lines))
	{
		for (const FStatLine &line : lines)
		{
			screen->DrawText(ConFont, CR_GREEN, 5, line.y, line.Text.GetChars(), DrawTag_End);
		}
		ST_SetNeedRefresh();
	}
}
