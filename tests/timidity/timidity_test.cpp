// Where the sample synthesizer's instruments come from: the configuration file (directives,
// options, errors with file and line, nesting), the games' GUS patch map lump, the settings that
// choose between them, and the marking and loading of the instruments a song uses.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "timidity.h"
#include "c_cvars.h"
#include "support/samplesynth.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/mapbuilder.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"

using namespace testsupport;
using namespace Timidity;

EXTERN_CVAR(Bool, midi_dmxgus);
EXTERN_CVAR(String, midi_config);
EXTERN_CVAR(String, gus_patchdir);
EXTERN_CVAR(Int, gus_memsize);
EXTERN_CVAR(Int, midi_voices);

TEST(SynthConfig, ErrorsNameFileAndLine)
{
	struct Case { const char *text; const char *message; };
	const Case cases[] = {
		{ "bank 200\n", "Tone bank must be between 0 and 127" },
		{ "drumset -1\n", "Drum set must be between 0 and 127" },
		{ "bank\n", "No bank number given" },
		{ "drumset\n", "No drum set number given" },
		{ "10 piano\n", "Must specify tone bank or drum set before assignment" },
		{ "bank 0\n128 piano\n", "Program must be between 0 and 127" },
		{ "bank 0\n10\n", "syntax error" },
		{ "frobnicate 1\n", "syntax error" },
		{ "dir\n", "No directory given" },
		{ "source\n", "No file name given" },
		{ "default a b\n", "Must specify exactly one patch name" },
		{ "soundfont\n", "No soundfont given" },
		{ "soundfont x.sf2 bad\n", "bad soundfont option bad" },
		{ "font order\n", "syntax error" },
		{ "font include 1 2\n", "font subcommand must be 'order' or 'exclude'" },
		{ "bank 0\n1 piano bogus\n", "bad patch option bogus" },
		{ "bank 0\n1 piano what=1\n", "bad patch option what=1" },
		{ "bank 0\n1 piano note=128\n", "note must be between 0 and 127" },
		{ "bank 0\n1 piano note=x\n", "note must be between 0 and 127" },
		{ "bank 0\n1 piano pan=101\n", "panning must be left, right, center, or between -100 and 100" },
		{ "bank 0\n1 piano pan=-200\n", "panning must be left, right, center, or between -100 and 100" },
		{ "bank 0\n1 piano pan=middle\n", "panning must be left, right, center, or between -100 and 100" },
		{ "bank 0\n1 piano pan=\n", "panning must be left, right, center, or between -100 and 100" },
		{ "bank 0\n1 piano keep=tail\n", "keep must be env or loop" },
		{ "bank 0\n1 piano strip=all\n", "strip must be env, loop, or tail" },
		{ "bank 0\n1 %font a.sf2 0\n", "syntax error" },
		// Numbers too big for an int are out of range, not wrapped into it.
		{ "bank 4294967296\n", "Tone bank must be between 0 and 127" },
		{ "bank 0\n4294967297 piano\n", "Program must be between 0 and 127" },
		{ "bank 0\n1 piano note=4294967296\n", "note must be between 0 and 127" },
		{ "bank 0\n1 piano pan=42949573\n", "panning must be left, right, center, or between -100 and 100" },
	};
	for (const Case &c : cases)
	{
		SampleSynthSetup setup;
		int result = 0;
		std::string printed = CaptureConsole([&] { result = setup.Configure(c.text); });
		EXPECT_EQ(result, -2) << c.text;
		int line = 1 + int(std::count(c.text, c.text + strlen(c.text), '\n'));
		std::string want = "synth.cfg: line " + std::to_string(line) + ": " + c.message + "\n";
		EXPECT_NE(printed.find(want), std::string::npos) << c.text << " printed: " << printed;
	}
	// Lines before the error keep their effect.
	SampleSynthSetup setup;
	CaptureConsole([&] { EXPECT_EQ(setup.Configure("bank 3\n5 piano\nbank 300\n"), -2); });
	ASSERT_NE(tonebank[3], nullptr);
	EXPECT_STREQ(tonebank[3]->tone[5].name.GetChars(), "piano");
	// A missing file is -1 without a message.
	std::string printed = CaptureConsole([&] { EXPECT_EQ(LoadConfig("/nonexistent/synth.cfg"), -1); });
	EXPECT_EQ(printed, "");
}

TEST(SynthConfig, DirectivesAndOptions)
{
	SampleSynthSetup setup;
	ASSERT_EQ(setup.Configure(
		"# a comment\n"
		"comm ignored\nopt x\nmap y\nprogbase 1\n"
		"\n"
		"#extension comm ignored too\n"
		"bank 0\n"
		"0 piano # the rest is a comment\n"
		"1 organ note=60 pan=left keep=env strip=loop strip=tail amp=120\n"
		"2 pad pan=-100\n3 pad pan=100\n4 pad pan=0\n5 pad pan=center\n6 pad pan=right\n"
		"drumset 2\n"
		"36 kick strip=env keep=loop\n"
		"37 %font drums.sf2 128 0 37\n"
		"38 %font drums.sf2 0 5\n"
		"39 %font drums.sf2 0 5 60\n"
		"40 %font drums.sf2 0 5 strip=env\n"), 0);
	ToneBank *b = tonebank[0];
	ASSERT_NE(b, nullptr);
	ASSERT_NE(drumset[0], nullptr);
	EXPECT_STREQ(b->tone[0].name.GetChars(), "piano");
	EXPECT_EQ(b->tone[0].note, -1);
	EXPECT_EQ(b->tone[0].pan, -1);
	EXPECT_EQ(b->tone[0].font_bank, -1);
	EXPECT_EQ(b->tone[1].note, 60);
	EXPECT_EQ(b->tone[1].pan, 0);
	EXPECT_EQ(b->tone[1].strip_envelope, 0);
	EXPECT_EQ(b->tone[1].strip_loop, 1);
	EXPECT_EQ(b->tone[1].strip_tail, 1);
	const int pans[] = { 0, 127, 63, 64, 127 };
	for (int i = 0; i < 5; ++i) EXPECT_EQ(b->tone[2 + i].pan, pans[i]) << i;
	ToneBank *d = drumset[2];
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->tone[36].strip_envelope, 1);
	EXPECT_EQ(d->tone[36].strip_loop, 0);
	EXPECT_EQ(d->tone[37].font_bank, 128);
	EXPECT_EQ(d->tone[37].font_preset, 0);
	EXPECT_EQ(d->tone[37].font_note, 37);
	EXPECT_EQ(d->tone[38].font_note, -1);
	EXPECT_EQ(d->tone[38].font_preset, 5);
	EXPECT_EQ(d->tone[39].font_note, 60);
	EXPECT_EQ(d->tone[40].font_note, -1);
	EXPECT_EQ(d->tone[40].strip_envelope, 1);
	// Untouched elements keep the defaults of a new element.
	EXPECT_TRUE(b->tone[100].name.IsEmpty());
	EXPECT_EQ(b->tone[100].note, 0);
}

TEST(SynthConfig, NestedSourcesAndLoops)
{
	SampleSynthSetup setup;
	setup.Add("inner.cfg", "bank 1\n7 violin\n");
	ASSERT_EQ(setup.Configure("source " + setup.dir.Join("inner.cfg") + "\nbank 0\n1 flute\n"), 0);
	ASSERT_NE(tonebank[1], nullptr);
	EXPECT_STREQ(tonebank[1]->tone[7].name.GetChars(), "violin");
	EXPECT_STREQ(tonebank[0]->tone[1].name.GetChars(), "flute");

	// A file that sources itself stops after 51 levels with one message.
	SampleSynthSetup loop;
	std::string self = loop.dir.Join("self.cfg");
	loop.Add("self.cfg", "source " + self + "\n");
	std::string printed = CaptureConsole([&] { EXPECT_EQ(LoadConfig(self.c_str()), 0); });
	EXPECT_NE(printed.find("Timidity: Probable source loop in configuration files\n"), std::string::npos) << printed;
}

TEST(SynthConfig, SettingsAreConsoleVariables)
{
	ScopedStartedConsole started;
	RunConsole("midi_voices 20");
	EXPECT_EQ(*midi_voices, 20);
	RunConsole("gus_memsize 2");
	EXPECT_EQ(*gus_memsize, 2);
	RunConsole("gus_patchdir /tmp/patches");
	EXPECT_STREQ(*gus_patchdir, "/tmp/patches");
	RunConsole("midi_dmxgus false");
	EXPECT_FALSE(*midi_dmxgus);
	RunConsole("midi_config other.cfg");
	EXPECT_STREQ(*midi_config, "other.cfg");
	midi_voices = 32;
	gus_memsize = 0;
	gus_patchdir = "";
	midi_dmxgus = true;
	midi_config = "timidity.cfg";
}

TEST(SynthConfig, PatchMapLump)
{
	TempDir wads;
	MountWads(wads, { BuildWad({ { "DMXGUS",
		"# the patch map\n"
		"35, 1, 2, 3, 4, acbass\n"
		"2, 2, 2, 2, 2, second\n"
		"40, 1, 2, 3, 4, longpatchname\n"
		"150, 1, 2, 3, 4, kick\n"
		"41, 1, 2, 3\n"
		", 4, joined\n"
		"300, 1, 2, 3, 4, toolarge\n"
		"50, 1, 2, 3, 4, /dev/tty\n"
		"51, 1, 2, 3, 4, ..\\x\n"
		"52, 1, 2, 3, 4, c:x\n" } }) });
	{
		SampleSynthSetup setup;
		gus_memsize = 0;
		ASSERT_EQ(LoadDMXGUS(), 0);
		ASSERT_NE(tonebank[0], nullptr);
		EXPECT_STREQ(tonebank[0]->tone[35].name.GetChars(), "acbass");
		EXPECT_EQ(tonebank[0]->tone[35].note, -1);
		EXPECT_STREQ(tonebank[0]->tone[40].name.GetChars(), "longpatc");
		EXPECT_STREQ(drumset[0]->tone[150 - 128].name.GetChars(), "kick");
		// A line without a name leaves the column where it stopped: the next line goes on.
		EXPECT_STREQ(tonebank[0]->tone[41].name.GetChars(), "joined");
		EXPECT_TRUE(tonebank[0]->tone[36].name.IsEmpty());
		// Names that are paths of their own are not patch names.
		for (int program : { 50, 51, 52 })
		{
			EXPECT_TRUE(tonebank[0]->tone[program].name.IsEmpty()) << program << tonebank[0]->tone[program].name.GetChars();
		}
	}
	{
		// With a mapping column, program 35 takes the name of the patch in column 2.
		SampleSynthSetup setup;
		gus_memsize = 2;
		ASSERT_EQ(LoadDMXGUS(), 0);
		EXPECT_STREQ(tonebank[0]->tone[35].name.GetChars(), "second");
		gus_memsize = 0;
	}
	// Loaded again, as at each start of the synthesizer, the lump lists its folders once.
	{
		SampleSynthSetup setup;
		gus_patchdir = setup.dir.Path().c_str();
		ASSERT_EQ(LoadDMXGUS(), 0);
		const unsigned once = pathExpander.PathList.Size();
		ASSERT_EQ(LoadDMXGUS(), 0);
		EXPECT_EQ(pathExpander.PathList.Size(), once);
		gus_patchdir = "";
	}
	// The lump's patch folder setting joins the search list.
	{
		SampleSynthSetup setup;
		gus_patchdir = setup.dir.Path().c_str();
		PatchFile p;
		p.samples.push_back(LoopedSine());
		setup.Add("acbass.pat", BuildPatch(p));
		midi_dmxgus = true;
		ASSERT_EQ(LoadConfig(), 0);
		Renderer r(44100, "");
		r.Reset();
		r.MarkInstrument(0, 0, 35);
		EXPECT_EQ(r.load_missing_instruments(), 0);
		EXPECT_NE(tonebank[0]->instrument[35], nullptr);
		gus_patchdir = "";
	}
	MountWads(wads, { BuildWad({ { "OTHER", "x" } }) });
	{
		// Without the lump the configuration file is read instead.
		SampleSynthSetup setup;
		std::string cfg = setup.Add("fallback.cfg", "bank 0\n3 fromfile\n");
		midi_config = cfg.c_str();
		ASSERT_EQ(LoadConfig(), 0);
		EXPECT_STREQ(tonebank[0]->tone[3].name.GetChars(), "fromfile");
		midi_config = "timidity.cfg";
	}
}

// A configuration read from a lump names lumps only, whatever its place in the lump directory
// (the first lump too): its sources come from lumps, never from files.
TEST(SynthConfig, ConfigurationLumpsSourceLumps)
{
	TempDir wads;
	const ZipEntry config = MakeZipEntry("synth.cfg", "source inner.cfg\nbank 0\n1 flute\n");
	const ZipEntry inner = MakeZipEntry("inner.cfg", "bank 0\n5 fromlump\n");
	const std::vector<std::vector<ZipEntry>> layouts = {
		{ config, inner },
		{ MakeZipEntry("other.txt", "x"), config, inner },
	};
	for (const auto &lumps : layouts)
	{
		MountWads(wads, { BuildZip(lumps) });
		SampleSynthSetup setup;
		ASSERT_EQ(LoadConfig("synth.cfg"), 0) << lumps.size();
		EXPECT_STREQ(tonebank[0]->tone[1].name.GetChars(), "flute") << lumps.size();
		EXPECT_STREQ(tonebank[0]->tone[5].name.GetChars(), "fromlump") << lumps.size();
	}
}

// Marking program 10 of bank 8 marks it in bank 0 too; when bank 8 cannot provide it, bank 0
// still loads it in the same call, and playback falls back to it.
TEST(SynthConfig, MarkedInstrumentsFallBackToBankZero)
{
	SampleSynthSetup setup;
	PatchFile p;
	p.samples.push_back(LoopedSine());
	setup.Add("sine.pat", BuildPatch(p));
	ASSERT_EQ(setup.Configure("bank 0\n10 sine\n11 missing\nbank 8\n12 sine\n"), 0);
	Renderer r(44100, "");
	r.Reset();
	r.MarkInstrument(8, 0, 10);
	EXPECT_EQ(tonebank[0]->instrument[10], MAGIC_LOAD_INSTRUMENT);
	EXPECT_EQ(tonebank[8]->instrument[10], MAGIC_LOAD_INSTRUMENT);
	r.MarkInstrument(8, 0, 12);
	r.MarkInstrument(0, 0, 11);
	r.MarkInstrument(200, 0, 1);	// no such bank: ignored
	r.MarkInstrument(3, 0, 1);		// an undefined bank marks bank 0 only
	// Failures: program 10 of bank 8 and program 12 of bank 0 (not mapped), program 11 of bank 0
	// (its file is missing) and program 1 of bank 0 (not mapped).
	EXPECT_EQ(r.load_missing_instruments(), 4);
	EXPECT_EQ(tonebank[8]->instrument[10], nullptr);
	EXPECT_NE(tonebank[0]->instrument[10], nullptr);
	EXPECT_NE(tonebank[8]->instrument[12], nullptr);
	EXPECT_EQ(tonebank[0]->instrument[11], nullptr);

	r.HandleEvent(0xB0, 0, 8);
	r.HandleEvent(0xC0, 10, 0);
	r.HandleEvent(0x90, 60, 100);
	EXPECT_EQ(r.voice[0].status & VOICE_RUNNING, VOICE_RUNNING);
	EXPECT_EQ(r.voice[0].sample, tonebank[0]->instrument[10]->sample);
	// A program nobody has plays nothing.
	r.HandleEvent(0xC1, 50, 0);
	r.HandleEvent(0x91, 60, 100);
	EXPECT_EQ(r.voice[1].status, 0);
}
