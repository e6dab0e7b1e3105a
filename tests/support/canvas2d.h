// Fixtures for tests of 2D drawing: a fixed game palette with its translucency tables, a texture
// made from rows of palette indices, a screen in memory, and a way to show a canvas as rows of
// indices so a failing comparison prints the picture.
#ifndef TESTS_SUPPORT_CANVAS2D_H
#define TESTS_SUPPORT_CANVAS2D_H

#include <string>
#include <vector>

#include "tempfile.h"
#include "wadbuilder.h"

#include "textures.h"
#include "v_video.h"

namespace testsupport
{

// Sets the game palette to a fixed one of colours (a 6x6x6 colour cube at 16-231, greys elsewhere),
// points the colour matcher at it and builds the translucency tables.
void SetColorTestPalette();

// A texture from rows of palette indices, top row first; index 0 is transparent.
class TestTexture : public FTexture
{
public:
	TestTexture(const std::vector<std::vector<BYTE>> &rows, const char *name = nullptr);
	~TestTexture();
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override { return Pixels.data(); }
	void Unload() override {}

private:
	std::vector<BYTE> Pixels;	// column-major
	Span **Spans = nullptr;
};

// A screen in memory of one page.
class MemoryScreen : public DFrameBuffer
{
public:
	MemoryScreen(int width, int height) : DFrameBuffer(width, height) {}

	bool Lock(bool buffered) override { return DSimpleCanvas::Lock(buffered); }
	void Update() override {}
	PalEntry *GetPalette() override { return Palette; }
	void GetFlashedPalette(PalEntry palette[256]) override;
	void UpdatePalette() override {}
	bool SetGamma(float) override { return true; }
	bool SetFlash(PalEntry, int) override { return true; }
	void GetFlash(PalEntry &rgb, int &amount) override { rgb = 0; amount = 0; }
	int GetPageCount() override { return 1; }
	bool IsFullscreen() override { return false; }

	PalEntry Palette[256] = {};
};

// Makes a MemoryScreen of that size the engine's screen for the fixture's life, locked, cleared
// to index 0; the previous screen comes back afterwards.
class ScopedScreen
{
public:
	ScopedScreen(int width, int height);
	~ScopedScreen();
	MemoryScreen *operator->() { return Screen; }
	MemoryScreen *Get() { return Screen; }

private:
	MemoryScreen *Screen;
	DFrameBuffer *Saved;
};

// Deletes a canvas made with new (canvases are objects the collector would otherwise own).
void DeleteCanvas(DCanvas *canvas);

// A locked DSimpleCanvas of that size, cleared to 0, deleted with the fixture.
class ScopedCanvas
{
public:
	ScopedCanvas(int width, int height);
	~ScopedCanvas();
	DSimpleCanvas *operator->() { return Canvas; }
	DSimpleCanvas *Get() { return Canvas; }

private:
	DSimpleCanvas *Canvas;
};

// Loads one PWAD of these lumps as the whole lump directory (written into dir).
void LoadTestWad(TempDir &dir, const std::vector<ArchiveEntry> &lumps);

// The canvas as one line per row of two-digit hexadecimal indices, '.' for 0.
std::string CanvasText(DCanvas *canvas);
std::string CanvasText(DCanvas *canvas, int x, int y, int w, int h);

}

#endif
