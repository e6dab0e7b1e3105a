// Fixtures for tests of 2D drawing.

#include <string.h>

#include "colormatcher.h"
#include "canvas2d.h"
#include "v_palette.h"
#include "w_wad.h"

namespace testsupport
{

void SetColorTestPalette()
{
	BYTE pal[768];
	for (int i = 0; i < 256; ++i)
	{
		BYTE r, g, b;
		if (i >= 16 && i < 232)
		{
			// The cube steps red slowest and blue fastest, 51 apart: index 100 gives c = 84, so r
			// = 2 * 51 = 102, g = (14 % 6) * 51 = 102 and b = 0.
			int c = i - 16;
			r = BYTE((c / 36) * 51);
			g = BYTE(((c / 6) % 6) * 51);
			b = BYTE((c % 6) * 51);
		}
		else
		{
			// Low greys run from 0 to 127 and high ones from 128 to 243, so both ranges fit a
			// byte.
			int level = i < 16 ? i * 17 / 2 : 128 + (i - 232) * 5;
			r = g = b = BYTE(level);
		}
		pal[i * 3] = r;
		pal[i * 3 + 1] = g;
		pal[i * 3 + 2] = b;
	}
	// This goes first because the matcher and the tables are built from GPalette.Entries.
	GPalette.SetPalette(pal);
	ColorMatcher.SetPalette(GPalette.Entries);
	BuildTransTable(GPalette.Entries);
}

TestTexture::TestTexture(const std::vector<std::vector<BYTE>> &rows, const char *name)
	: FTexture(name, -1)
{
	Height = WORD(rows.size());
	Width = WORD(rows.empty() ? 0 : rows[0].size());
	Masked = true;
	UseType = TEXUSE_Graphic;
	CalcBitSize();
	Pixels.resize(size_t(Width) * Height + 1);
	for (int y = 0; y < Height; ++y)
	{
		for (int x = 0; x < Width; ++x)
		{
			// Column x starts at x * Height. Every row must be at least as long as the first,
			// which alone sets Width.
			Pixels[size_t(x) * Height + y] = rows[y][x];
		}
	}
	Spans = CreateSpans(Pixels.data());
}

TestTexture::~TestTexture()
{
	FreeSpans(Spans);
}

const BYTE *TestTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	column = WrapColumn(column);
	if (spans_out != nullptr)
	{
		*spans_out = Spans[column];
	}
	return Pixels.data() + size_t(column) * Height;
}

void MemoryScreen::GetFlashedPalette(PalEntry palette[256])
{
	// The size comes from the member array; the parameter is only a pointer, so its sizeof would
	// be too small.
	memcpy(palette, Palette, sizeof(Palette));
}

ScopedScreen::ScopedScreen(int width, int height)
{
	Saved = screen;
	Screen = new MemoryScreen(width, height);
	// The engine keeps its screen as a root of the collector; a collection run by the code under
	// test (freeing a level collects everything unrooted) must not free this one either.
	Screen->ObjectFlags |= OF_Fixed;
	Screen->Lock(true);
	screen = Screen;
}

ScopedScreen::~ScopedScreen()
{
	// Restored before the delete so that the global never points at a freed screen.
	screen = Saved;
	Screen->Unlock();
	DeleteCanvas(Screen);
}

void DeleteCanvas(DCanvas *canvas)
{
	canvas->ObjectFlags |= OF_DeleteAllowed;
	delete canvas;
}

ScopedCanvas::ScopedCanvas(int width, int height)
{
	Canvas = new DSimpleCanvas(width, height);
	Canvas->Lock(true);
}

ScopedCanvas::~ScopedCanvas()
{
	Canvas->Unlock();
	DeleteCanvas(Canvas);
}

void LoadTestWad(TempDir &dir, const std::vector<ArchiveEntry> &lumps)
{
	// Numbers the files across calls, so a second wad in the same folder does not overwrite the
	// first.
	static int serial;
	TArray<FString> files;
	files.Push(dir.AddFile("test" + std::to_string(serial++) + ".wad", BuildWad(lumps)).c_str());
	Wads.InitMultipleFiles(files);
}

// Nothing is clipped: the rectangle must lie inside the canvas.
std::string CanvasText(DCanvas *canvas, int x0, int y0, int w, int h)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	const BYTE *buffer = canvas->GetBuffer();
	for (int y = y0; y < y0 + h; ++y)
	{
		for (int x = x0; x < x0 + w; ++x)
		{
			BYTE b = buffer[size_t(y) * canvas->GetPitch() + x];
			if (b == 0)
			{
				// Two characters wide like the hex digits, so columns stay aligned.
				text += " .";
			}
			else
			{
				text += digits[b >> 4];
				text += digits[b & 15];
			}
			if (x + 1 < x0 + w) text += ' ';
		}
		text += '\n';
	}
	return text;
}

std::string CanvasText(DCanvas *canvas)
{
	return CanvasText(canvas, 0, 0, canvas->GetWidth(), canvas->GetHeight());
}

}
