// Cost of the first game's scripted status bar: one tic and one frame of the whole bar (its panel,
// numbers, weapon numbers, keys and ammunition table from the engine's own script), scaled over a
// 1920 x 1080 screen and pixel for pixel on a 320 x 200 one. Compare with the renderer's frame of
// r_main_bench at the same size.

#include <benchmark/benchmark.h>
#include <fstream>
#include <string.h>
#include <sstream>
#include <string>
#include <vector>

#include "cmdlib.h"
#include "colormatcher.h"
#include "dobjtype.h"
#include "sbarinfo.h"
#include "textures.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "benchcanvas.h"

namespace
{

using benchsupport::BenchPicture;
using benchsupport::BenchScreen;

// The bar's digit font: "0" to "9", "%" and "-" as 14 x 16 blocks.
class BenchDigits : public FFont
{
public:
	explicit BenchDigits(const char *name) : FFont(-1)
	{
		Name = copystring(name);
		Next = FirstFont;
		FirstFont = this;
		FirstChar = '%';
		LastChar = '9';
		SpaceWidth = 14;
		Height = 16;
		Glyphs.Resize(LastChar - FirstChar + 1);
		for (unsigned i = 0; i < Glyphs.Size(); ++i)
		{
			Glyphs[i].Texture = new BenchPicture(nullptr, 14, 16, BYTE(170 + i));
			Glyphs[i].Advance = 14;
		}
	}
};

SBarInfo *BenchScript()
{
	static SBarInfo *script = [] {
		PClass::StaticInit();
		BYTE pal[768];
		for (int i = 0; i < 768; ++i) pal[i] = BYTE(i * 5);
		GPalette.SetPalette(pal);
		ColorMatcher.SetPalette(GPalette.Entries);
		BuildTransTable(GPalette.Entries);
		static const struct { const char *name; int w, h; } pics[] = {
			{ "STBAR", 320, 32 }, { "STARMS", 40, 32 }, { "STTPRCNT", 14, 16 }, { "STFB0", 24, 29 },
		};
		int color = 1;
		for (const auto &p : pics) TexMan.AddTexture(new BenchPicture(p.name, p.w, p.h, BYTE(color++)));
		for (int i = 2; i <= 7; ++i)
		{
			TexMan.AddTexture(new BenchPicture(("STGNUM" + std::to_string(i)).c_str(), 4, 6, BYTE(20 + i)));
			TexMan.AddTexture(new BenchPicture(("STYSNUM" + std::to_string(i)).c_str(), 4, 6, BYTE(30 + i)));
		}
		for (int i = 0; i < 9; ++i)
			TexMan.AddTexture(new BenchPicture(("STKEYS" + std::to_string(i)).c_str(), 7, 5, BYTE(40 + i)));
		new BenchDigits("TolmStatusNumbers");
		new BenchDigits("TolmIndexFont");
		std::ifstream in(std::string(TARVEL_SOURCE_ROOT) + "/resources/sbarinfo/tolm.txt");
		std::stringstream text;
		text << in.rdbuf();
		SBarInfo *s = new SBarInfo();
		s->ParseText("sbarinfo/tolm.txt", text.str().c_str());
		return s;
	}();
	return script;
}

void DrawBar(benchmark::State &state, int w, int h)
{
	SBarInfo *script = BenchScript();
	BenchScreen *bench = new BenchScreen(w, h);
	bench->ObjectFlags |= OF_Fixed;
	DFrameBuffer *saved = screen;
	screen = bench;
	bench->Lock(true);
	DSBarInfo *bar = new DSBarInfo(script);
	bar->ObjectFlags |= OF_Fixed;
	bar->SetScaled(true);
	for (auto _ : state)
	{
		bar->Tick();
		bar->Draw(HUD_StatusBar);
		benchmark::ClobberMemory();
	}
	bar->Destroy();
	bench->Unlock();
	screen = saved;
}

void BM_Bar320x200(benchmark::State &state) { DrawBar(state, 320, 200); }
BENCHMARK(BM_Bar320x200)->Unit(benchmark::kMicrosecond);
void BM_Bar1920x1080(benchmark::State &state) { DrawBar(state, 1920, 1080); }
BENCHMARK(BM_Bar1920x1080)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
