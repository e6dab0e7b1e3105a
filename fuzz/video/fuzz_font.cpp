// Feeds arbitrary bytes to the font lump readers. The first byte picks the format (FON1, FON2 or
// BMF) whose magic is put in front of the rest, so the fuzzer spends its time inside the formats;
// the font is then built, every character looked up and every glyph decoded column by column and
// drawn as text. Bad data must be refused with an error, never crash, hang or read outside the
// lump.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>

#include "engineerrors.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"
#include "fuzz_support.h"

// Mounts a PWAD of a text colour table and the font lump.
static void Mount(const std::string &colors, const std::string &font)
{
	fuzz::MountLumps({ { "TEXTCOLO", colors }, { "FUZZFONT", font } });
}

static volatile int Sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool ready;
	static std::string colors;
	static DSimpleCanvas *canvas;
	if (!ready)
	{
		// 22 colours, "Untranslated" the twelfth.
		for (int i = 0; i < 22; ++i)
		{
			if (i == 11) colors += "Untranslated { }\n";
			else colors += "C" + std::to_string(i) + " { \"0 0 0\" \"ff ff ff\" 0 128 \"ff ff ff\" \"ff 0 0\" 129 256 }\n";
		}
		BYTE pal[768];
		for (int i = 0; i < 768; ++i) pal[i] = BYTE(i * 7);
		GPalette.SetPalette(pal);
		ColorMatcher.SetPalette(GPalette.Entries);
		BuildTransTable(GPalette.Entries);
		canvas = new DSimpleCanvas(64, 48);
		canvas->Lock(true);
		// The colour table is read once; it outlives the lump directory it came from.
		Mount(colors, "");
		V_InitFontColors();
		ready = true;
	}
	if (size < 1)
	{
		return 0;
	}
	static const char *const magic[3] = { "FON1", "FON2", "\xE1\xE6\xD5\x1A" };
	std::string font = std::string(magic[data[0] % 3]) + std::string((const char *)data + 1, size - 1);
	Mount(colors, font);
	try
	{
		FFont *f = new FSingleLumpFont("Fuzz", Wads.CheckNumForName("FUZZFONT"));
		char text[257];
		for (int c = 0; c < 256; ++c)
		{
			int width;
			FTexture *pic = f->GetChar(c, &width);
			Sink = width + f->GetCharWidth(c);
			if (pic != nullptr)
			{
				// Wide glyphs: a sample of columns is enough, and a font of 65535-wide glyphs
				// would otherwise spend the run walking columns.
				int step = pic->GetWidth() > 256 ? pic->GetWidth() / 256 : 1;
				for (int x = 0; x < pic->GetWidth(); x += step)
				{
					const FTexture::Span *spans;
					const BYTE *col = pic->GetColumn(x, &spans);
					for (; spans->Length != 0; ++spans)
					{
						Sink = col[spans->TopOffset + spans->Length - 1];
					}
				}
			}
			text[c] = char(c == 0 ? 1 : c);
		}
		text[256] = 0;
		canvas->DrawText(f, CR_RED, 0, 0, text, DrawTag_End);
		delete f;
	}
	catch (CRecoverableError &)
	{
	}
	V_ClearFonts();
	return 0;
}
