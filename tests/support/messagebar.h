// A plain status bar on a memory screen for a test's scope, so that mid-screen messages are shown
// and echoed to the console. The small font is taken away meanwhile: the tests need no font files.
#ifndef TESTS_SUPPORT_MESSAGEBAR_H
#define TESTS_SUPPORT_MESSAGEBAR_H

#include "support/canvas2d.h"

#include "sbar.h"
#include "v_font.h"

namespace testsupport
{

class ScopedMessageBar
{
public:
	ScopedMessageBar() : Screen(320, 200), SavedFont(SmallFont), SavedBar(StatusBar)
	{
		SmallFont = nullptr;
		StatusBar = new DBaseStatusBar(0);
	}
	~ScopedMessageBar()
	{
		StatusBar->Destroy();
		StatusBar = SavedBar;
		SmallFont = SavedFont;
	}
	ScopedMessageBar(const ScopedMessageBar &) = delete;
	ScopedMessageBar &operator=(const ScopedMessageBar &) = delete;

private:
	ScopedScreen Screen;
	FFont *SavedFont;
	DBaseStatusBar *SavedBar;
};

}

#endif
