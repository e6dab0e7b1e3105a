// HUD messages over hostile input: the first byte picks the way in. 0: the status bar's message
// layers loaded from a savegame's bytes (a version from the next two bytes), then ticked, resized
// and destroyed. 1-4: a message of each kind made from a map's or a peer's text (colour escapes,
// line breaks, any bytes), with its times and HUD size from the input, ticked through typing and
// fading. Bad data must end in a refusal or a recoverable error, never a crash, a hang, a read
// outside the text or a huge allocation.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "dobjgc.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_save.h"
#include "hudmessages.h"
#include "sbar.h"
#include "v_font.h"
#include "fuzz_support.h"

namespace
{

// Every printable character and the high ones a fixed 6 pixels wide, so text breaks into lines.
class FuzzFont : public FFont
{
public:
	FuzzFont() : FFont(-1)
	{
		FirstChar = 32;
		LastChar = 255;
		SpaceWidth = 6;
		Height = 8;
		Glyphs.Resize(LastChar - FirstChar + 1);
		for (unsigned i = 0; i < Glyphs.Size(); ++i)
		{
			Glyphs[i].Texture = nullptr;
			Glyphs[i].Advance = 6;
		}
	}
};

float Seconds(fuzz::Input &in)
{
	// -1 to about 7 seconds in 32nds, and now and then a huge or odd one.
	uint8_t b = in.Byte();
	if (b == 255) return 1e30f;
	if (b == 254) return -1e30f;
	return float(int(b) - 32) / 32.f;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static FuzzFont *font;
	if (font == nullptr)
	{
		PClass::StaticInit();
		font = new FuzzFont;
		SmallFont = font;
	}
	fuzz::Input in(data, size);
	int mode = in.Byte() % 5;
	DBaseStatusBar *bar = new DBaseStatusBar(0);
	if (mode == 0)
	{
		int version = in.Byte() | (in.Byte() << 8);
		SaveVersion = version % 2 == 0 ? SAVEVER : 3000 + version % 1600;
		std::string rest = in.Rest();
		fuzz::FFuzzFile file(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
		try
		{
			FArchive arc(file);
			bar->Serialize(arc);
		}
		catch (CRecoverableError &)
		{
		}
		SaveVersion = SAVEVER;
	}
	else
	{
		int kind = mode;
		float x = float(int(in.Byte()) - 128) / 16.f;
		float y = float(in.Byte()) / 128.f;
		int hudwidth = in.Byte() & 1 ? 320 : 0;
		int hudheight = (in.Byte() & 3) * 100 - 100;
		float a = Seconds(in), b = Seconds(in), c = Seconds(in);
		std::string text = in.Rest();
		DHUDMessage *msg;
		switch (kind)
		{
		case 1: msg = new DHUDMessage(font, text.c_str(), x, y, hudwidth, hudheight, CR_RED, a); break;
		case 2: msg = new DHUDMessageFadeOut(font, text.c_str(), x, y, hudwidth, hudheight, CR_RED, a, b); break;
		case 3: msg = new DHUDMessageFadeInOut(font, text.c_str(), x, y, hudwidth, hudheight, CR_RED, a, b, c); break;
		default: msg = new DHUDMessageTypeOnFadeOut(font, text.c_str(), x, y, hudwidth, hudheight, CR_RED, a / 8, b, c); break;
		}
		bar->AttachMessage(msg, uint32_t(size), kind);
	}
	// Through typing and fading, with a resize on the way.
	for (int tic = 0; tic < 600; ++tic)
	{
		if (tic == 100) bar->ScreenSizeChanged();
		bar->Tick();
	}
	bar->Destroy();
	GC::FullGC();
	return 0;
}
