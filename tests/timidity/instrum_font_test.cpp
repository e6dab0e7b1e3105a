// Instrument fonts: the font list (newest first, names without regard to case), load orders set
// by "soundfont", "font order", "font exclude" and "%font" lines, and which source fills a bank
// slot.
#include <gtest/gtest.h>

#include "timidity.h"
#include "sf2.h"
#include "support/samplesynth.h"

using namespace testsupport;
using namespace Timidity;

namespace
{

int FontCount()
{
	int n = 0;
	for (FontFile *f = Fonts; f != nullptr; f = f->Next) n++;
	return n;
}

// The sample rate of the instrument that fills program (bank 0) tells which file it came from.
int LoadedRate(Renderer &r, int program, int drum = 0)
{
	r.MarkInstrument(0, drum, program);
	r.load_missing_instruments();
	Instrument *ip = (drum ? drumset[0] : tonebank[0])->instrument[program];
	return ip == nullptr ? 0 : ip->sample->type == INST_GUS ? -1 : ip->sample->sample_rate;
}

struct TwoFonts : SampleSynthSetup
{
	std::string a, b;
	TwoFonts()
	{
		SF2File fa = SineFont(0, 0);
		fa.samples[0].rate = 11025;
		SF2Preset p5 = fa.presets[0];
		p5.program = 5;
		fa.presets.push_back(p5);
		a = Add("a.sf2", BuildSF2(fa));
		SF2File fb = SineFont(0, 0);
		fb.samples[0].rate = 22050;
		b = Add("b.sf2", BuildSF2(fb));
		PatchFile p;
		p.samples.push_back(LoopedSine());
		Add("sine.pat", BuildPatch(p));
	}
};

}

TEST(InstrumentFonts, ListAndNames)
{
	TwoFonts t;
	std::string upper = t.dir.Path() + "/A.SF2";
	ASSERT_EQ(t.Configure("soundfont " + t.a + "\nsoundfont " + upper + "\nsoundfont " + t.b + " opt=1\n"), 0);
	EXPECT_EQ(FontCount(), 2);
	ASSERT_NE(font_find(upper.c_str()), nullptr);
	EXPECT_EQ(font_find(t.a.c_str())->Filename.Compare(t.a.c_str()), 0);
	EXPECT_EQ(Fonts, font_find(t.b.c_str()));	// the newest first
	EXPECT_EQ(font_find("other.sf2"), nullptr);
	EXPECT_EQ(load_instrument_font(nullptr, "other.sf2", 0, 0, 0), nullptr);
	font_remove("other.sf2");
	// Freeing the banks and fonts empties the list.
	FreeAll();
	EXPECT_EQ(Fonts, nullptr);
	// A "soundfont" line naming a missing file, or a DLS file, loads nothing and says nothing.
	std::string dls = t.Add("set.dls", BuildDLS());
	ASSERT_EQ(t.Configure("soundfont " + dls + "\nsoundfont " + t.dir.Join("missing.sf2") + "\n"), 0);
	EXPECT_EQ(Fonts, nullptr);
}

TEST(InstrumentFonts, TheNewestFontWins)
{
	TwoFonts t;
	ASSERT_EQ(t.Configure("soundfont " + t.a + "\nsoundfont " + t.b + "\nbank 0\n0 sine\n"), 0);
	Renderer r(44100, "");
	r.Reset();
	// Order 0 fonts are asked before the program's own patch, the newest first.
	EXPECT_EQ(LoadedRate(r, 0), 22050);
	EXPECT_EQ(LoadedRate(r, 5), 11025);
}

TEST(InstrumentFonts, RemovedFontsStayForFontMappings)
{
	TwoFonts t;
	ASSERT_EQ(t.Configure("soundfont " + t.a + "\nsoundfont " + t.a + " remove\nbank 0\n0 sine\n1 %font " + t.a + " 0 0\n"), 0);
	EXPECT_EQ(FontCount(), 1);
	Renderer r(44100, "");
	r.Reset();
	// Not offered by the ordered lookups: program 0 comes from its patch.
	EXPECT_EQ(LoadedRate(r, 0), -1);
	// A font mapping asks the font for the channel's bank and program (bank 0, program 1),
	// which it does not have; for program 5 it has one.
	EXPECT_EQ(LoadedRate(r, 1), 0);
	tonebank[0]->tone[5] = tonebank[0]->tone[1];
	EXPECT_EQ(LoadedRate(r, 5), 11025);
}

TEST(InstrumentFonts, FontMappingsAndOrders)
{
	{
		// A "%font" line naming a font a "soundfont" line loaded moves all of it to order 254.
		TwoFonts t;
		ASSERT_EQ(t.Configure("soundfont " + t.a + "\nbank 0\n0 sine\n3 %font " + t.a + " 0 0\n"), 0);
		Renderer r(44100, "");
		r.Reset();
		EXPECT_EQ(LoadedRate(r, 0), -1);
		EXPECT_EQ(LoadedRate(r, 5), 0);
	}
	{
		// "font order 1 0 5" moves program 5 of bank 0 behind the program's own mapping.
		TwoFonts t;
		ASSERT_EQ(t.Configure("soundfont " + t.a + "\nfont order 1 0 5\nbank 0\n5 sine\n"), 0);
		Renderer r(44100, "");
		r.Reset();
		EXPECT_EQ(LoadedRate(r, 5), -1);
		EXPECT_EQ(LoadedRate(r, 0), 11025);
		// Without its own mapping, the order-1 font still fills the slot afterwards.
		tonebank[0]->tone[5].name = "";
		delete tonebank[0]->instrument[5];
		tonebank[0]->instrument[5] = nullptr;
		EXPECT_EQ(LoadedRate(r, 5), 11025);
	}
	{
		// "font exclude 0" without a program matches nothing; with one it hides it.
		TwoFonts t;
		ASSERT_EQ(t.Configure("soundfont " + t.a + "\nfont exclude 0\nfont exclude 0 5\n"), 0);
		Renderer r(44100, "");
		r.Reset();
		EXPECT_EQ(LoadedRate(r, 0), 11025);
		EXPECT_EQ(LoadedRate(r, 5), 0);
	}
}

TEST(InstrumentFonts, DrumKitOrders)
{
	SampleSynthSetup setup;
	SF2File f = SineFont(128, 0);
	f.instruments[0].zones[0].gens.insert(f.instruments[0].zones[0].gens.begin(), KeyRange(35, 40));
	std::string path = setup.Add("kit.sf2", BuildSF2(f));
	ASSERT_EQ(setup.Configure("soundfont " + path + "\nfont exclude 128 0 36\n"), 0);
	Renderer r(44100, "");
	r.Reset();
	EXPECT_EQ(LoadedRate(r, 35, 1), 32000);
	EXPECT_EQ(LoadedRate(r, 36, 1), 0);
	EXPECT_EQ(LoadedRate(r, 41, 1), 0);
	// A drum channel plays the kit.
	r.HandleEvent(0x99, 35, 100);
	EXPECT_EQ(r.voice[0].status & VOICE_RUNNING, VOICE_RUNNING);
}
