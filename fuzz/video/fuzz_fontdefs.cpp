// Feeds arbitrary text to the text colour table (TEXTCOLO) and the font definitions (FONTDEFS):
// the first byte picks which one; the other comes from a small valid lump. Then the standard
// fonts are set up and a colour escape of every byte is parsed. Bad text must end in a script
// error, never crash or hang.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "engineerrors.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "fuzz_support.h"

static void Mount(const std::vector<std::pair<std::string, std::string>> &lumps)
{
	fuzz::MountLumps(lumps);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool ready;
	static std::string colors, confont;
	if (!ready)
	{
		for (int i = 0; i < 22; ++i)
		{
			if (i == 11) colors += "Untranslated { }\n";
			else colors += "C" + std::to_string(i) + " { \"0 0 0\" \"ff ff ff\" }\n";
		}
		confont = std::string("FON1\x01\x00\x01\x00", 8);
		for (int c = 0; c < 256; ++c) confont += std::string("\x00\x05", 2);
		BYTE pal[768];
		for (int i = 0; i < 768; ++i) pal[i] = BYTE(i * 7);
		GPalette.SetPalette(pal);
		ColorMatcher.SetPalette(GPalette.Entries);
		BuildTransTable(GPalette.Entries);
		ready = true;
	}
	if (size < 1)
	{
		return 0;
	}
	std::string text((const char *)data + 1, size - 1);
	bool fontdefs = data[0] & 1;
	// The fuzzed colours come after a full table, as a mod's would: too few colours in all is a
	// fatal start-up error, which a mod cannot cause.
	Mount({ { "TEXTCOLO", colors }, { "TEXTCOLO", fontdefs ? std::string() : text },
		{ "FONTDEFS", fontdefs ? text : std::string("F { A B }") }, { "CONFONT", confont } });
	try
	{
		V_InitFontColors();
		V_InitFonts();
		for (int c = 0; c < 256; ++c)
		{
			BYTE code[3] = { BYTE(c), BYTE(c ^ 0x5a), 0 };
			const BYTE *p = code;
			V_ParseFontColor(p, 0, 1);
		}
	}
	catch (CRecoverableError &)
	{
	}
	V_ClearFonts();
	return 0;
}
