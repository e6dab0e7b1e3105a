// A screen in memory for tests: it presents nothing and records what the engine asks of it
// (palette updates, gamma, flash, vertical sync, screen wipes).
#ifndef TESTS_SUPPORT_FAKESCREEN_H
#define TESTS_SUPPORT_FAKESCREEN_H

#include <string.h>
#include <vector>

#include "v_video.h"

namespace testsupport
{

class FakeScreen : public DFrameBuffer
{
public:
	FakeScreen(int width, int height) : DFrameBuffer(width, height) {}

	// Calls the simple canvas's Lock directly, going past the immediate base class DFrameBuffer.
	bool Lock(bool buffered) override { return DSimpleCanvas::Lock(buffered); }
	void Update() override {}
	// Hands out the live array, so colours written through the pointer take effect at once;
	// UpdatePalette only counts the calls.
	PalEntry *GetPalette() override { return Palette; }
	// The size must come from the member array: the parameter is really a pointer, and its sizeof
	// would copy only a few bytes. No flash is blended in, even after SetFlash.
	void GetFlashedPalette(PalEntry palette[256]) override { memcpy(palette, Palette, sizeof(Palette)); }
	void UpdatePalette() override { PaletteUpdates++; }
	bool SetGamma(float gamma) override { LastGamma = gamma; return true; }
	bool SetFlash(PalEntry rgb, int amount) override { FlashColor = rgb; FlashAmount = amount; FlashCalls++; return true; }
	void GetFlash(PalEntry &rgb, int &amount) override { rgb = FlashColor; amount = FlashAmount; }
	int GetPageCount() override { return 1; }
	bool IsFullscreen() override { return false; }
	void SetVSync(bool vsync) override { VSync = vsync; VSyncCalls++; }
	void NewRefreshRate() override { RefreshCalls++; }

	// These return references, so a test can set the base class's timing counters as well as read
	// them.
	int &LastMs() { return FpsLastMs; }
	int &LastSecond() { return FpsLastSecond; }
	int &FrameCount() { return FpsFrameCount; }
	int &LastTic() { return TickerLastTic; }

	// Screen wipes: StartWipe answers WipeStartScreen; the calls are counted.
	bool WipeStartScreen(int type) override { WipeTypes.push_back(type); return StartWipe; }
	void WipeEndScreen() override { WipeEnds++; }
	// Returns true on every call, so a loop that runs until it gets true ends after one step.
	bool WipeDo(int) override { WipeSteps++; return true; }
	void WipeCleanup() override { WipeCleanups++; }

	PalEntry Palette[256] = {};
	int PaletteUpdates = 0;
	float LastGamma = 0;
	PalEntry FlashColor = 0;
	int FlashAmount = 0, FlashCalls = 0;
	bool VSync = false;
	int VSyncCalls = 0, RefreshCalls = 0;
	// Set this to true before the wipe begins to have it accepted; the type is recorded either
	// way.
	bool StartWipe = false;
	std::vector<int> WipeTypes;
	int WipeEnds = 0, WipeSteps = 0, WipeCleanups = 0;
};

}

#endif
