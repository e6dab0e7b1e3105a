// The second synthesizer's library: initialisation and shutdown, the configuration file and its
// patch table, patch references held by songs, and the renderer's events, volumes, pitch and
// mixing of notes from patches built here.
#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <thread>
#include <unistd.h>

#include "wildmidi_lib.h"
#include "support/wildmidisynth.h"
#include "support/consolecapture.h"
#include "support/wadbuilder.h"
#include "w_pathexpander.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

_patch *Find(uint16_t id)
{
	for (_patch *p = patch[id & 0x7F]; p != nullptr; p = p->next)
	{
		if (p->patchid == id) return p;
	}
	return nullptr;
}

int ChainLength(int program)
{
	int n = 0;
	for (_patch *p = patch[program]; p != nullptr; p = p->next) n++;
	return n;
}

// A held sine: looped, sustaining envelope with quick stages.
std::string SinePatch(int period = 64, uint8_t extra_modes = 0)
{
	PatchFile p;
	PatchSample ps = LoopedSine(period, 8, 32000);
	ps.modes |= extra_modes;
	p.samples.push_back(ps);
	return BuildPatch(p);
}

// One-shot data of a constant value.
std::string OneShotPatch(int frames, int16_t value = 16000, uint8_t modes = 0)
{
	PatchFile p;
	PatchSample ps;
	ps.wave.assign(size_t(frames), value);
	ps.loop_start = frames / 4;
	ps.loop_end = frames / 2;
	ps.rate = 44100;
	ps.root_freq = 261626;
	ps.modes = modes;
	p.samples.push_back(ps);
	return BuildPatch(p);
}

struct Synth : WildMidiSetup
{
	explicit Synth(const std::string &extra = "", int options = 0)
	{
		Add("sine.pat", SinePatch());
		Add("shot.pat", OneShotPatch(4000));
		EXPECT_EQ(Init("dir " + dir.Path() + "\n0 sine\n1 shot\ndrumset 0\n36 shot\n" + extra, 44100, options), 0);
	}
};

}

// -------------------------------------------------------------------------------------------
// Configuration

TEST(WildMidiConfig, PatchLinesAndBanks)
{
	WildMidiSetup s;
	std::string out = CaptureConsole([&] {
		EXPECT_EQ(s.Init("# comment\n\r\n   \t\nbank 1\n5 one\ndrumset 0\n35 kick.PAT\n"
			"bank 0\n0 acpiano amp=120 keep=loop\n"
			"7 a env_time2=0.5\n8 b env_time2=.5\n9 c env_time6=10 note=60 keep=env remove=sustain remove=clamped\n"
			"10 \"my patch\"\n10 again env_level3=0.5 env_time1=100\n"
			"unknown words here\n"), 0);
	});
	_patch *p = Find(0x0105);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(std::string(p->filename), s.dir.Path() + "/one.pat");
	p = Find(0x00A3);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(std::string(p->filename), s.dir.Path() + "/kick.PAT");
	p = Find(0);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(std::string(p->filename), s.dir.Path() + "/acpiano.pat");
	EXPECT_EQ(p->keep, 0x04);
	EXPECT_EQ(p->remove, 0);
	// Range and syntax errors leave the line defined.
	EXPECT_NE(out.find("ERROR Invalid argument (range error in patch line)"), std::string::npos) << out;
	EXPECT_NE(out.find("(syntax error in patch line)"), std::string::npos);
	ASSERT_NE(Find(7), nullptr);
	EXPECT_EQ(Find(7)->env[2].set, 0);
	ASSERT_NE(Find(8), nullptr);
	p = Find(9);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->note, 60);
	EXPECT_EQ(p->keep, 0x40);
	EXPECT_EQ(p->remove, 0xA0);
	// The second line for program 10 replaced the first's file and options in the same entry.
	EXPECT_EQ(ChainLength(10), 1);
	p = Find(10);
	EXPECT_EQ(std::string(p->filename), s.dir.Path() + "/again.pat");
	EXPECT_EQ(p->env[3].set, 2);
	EXPECT_FLOAT_EQ(p->env[3].level, 0.5f);
	EXPECT_EQ(p->env[1].set, 1);
	EXPECT_FLOAT_EQ(p->env[1].time, 100.f);
	// Program 5 of bank 1 and 35 of drum set 0 share their chains with bank 0's entries.
	EXPECT_EQ(ChainLength(5), 1);
	EXPECT_EQ(ChainLength(35), 1);
}

TEST(WildMidiConfig, QuotedNameKeepsItsClosingQuote)
{
	WildMidiSetup s;
	ASSERT_EQ(s.Init("0 \"my patch\"\n1 name#comment\n"), 0);
	EXPECT_EQ(std::string(Find(0)->filename), s.dir.Path() + "/my patch\".pat");
	EXPECT_EQ(std::string(Find(1)->filename), s.dir.Path() + "/name#comment.pat");
}

TEST(WildMidiConfig, ReverbRoomAndFlags)
{
	WildMidiSetup s;
	std::string out = CaptureConsole([&] {
		ASSERT_EQ(s.Init("reverb_room_width 20\nreverb_room_length 40\nreverb_listener_posy 30\nreverb_listener_posx 25\n"
			"auto_amp_with_amp\nguspat_editor_author_cant_read_so_fix_release_time_for_me\n"), 0);
	});
	EXPECT_FLOAT_EQ(reverb_room_width, 20.f);
	EXPECT_FLOAT_EQ(reverb_room_length, 40.f);
	EXPECT_FLOAT_EQ(reverb_listen_posy, 30.f);
	EXPECT_FLOAT_EQ(reverb_listen_posx, 10.f);
	EXPECT_NE(out.find("(reverb_listen_posx set outside of room)"), std::string::npos);
	EXPECT_EQ(auto_amp, 1);
	EXPECT_EQ(auto_amp_with_amp, 1);
	EXPECT_EQ(fix_release, 1);
	WildMidi_Shutdown();
	// Shutdown restores every default.
	EXPECT_FLOAT_EQ(reverb_room_width, 16.875f);
	EXPECT_FLOAT_EQ(reverb_room_length, 22.5f);
	EXPECT_FLOAT_EQ(reverb_listen_posx, 8.4375f);
	EXPECT_FLOAT_EQ(reverb_listen_posy, 16.875f);
	EXPECT_EQ(fix_release, 0);
	EXPECT_EQ(auto_amp, 0);
	EXPECT_EQ(WM_MasterVolume, 948);
	EXPECT_EQ(WM_Initialized, 0);

	out = CaptureConsole([&] { ASSERT_EQ(s.Init("reverb_room_width 0.5\nreverb_room_length 500\n"), 0); });
	EXPECT_FLOAT_EQ(reverb_room_width, 1.f);
	EXPECT_FLOAT_EQ(reverb_room_length, 100.f);
	EXPECT_NE(out.find("(reverb_room_width < 1 meter, setting to minimum of 1 meter)"), std::string::npos);
	EXPECT_NE(out.find("(reverb_room_length > 100 meters, setting to maximum of 100 meters)"), std::string::npos);
}

TEST(WildMidiConfig, FatalErrorsFreeThePatches)
{
	struct Case { const char *text; const char *message; };
	const Case cases[] =
	{
		{ "0 a\nbank x\n", "(syntax error in bank line)" },
		{ "0 a\ndrumset\n", "(syntax error in drumset line)" },
		{ "0 a\ndir\n", "(missing name in dir line)" },
		{ "0 a\nsource\n", "(missing name in source line)" },
		{ "0 a\n5\n", "(missing name in patch line)" },
		{ "0 a\nreverb_room_width wide\n", "(syntax error in reverb_room_width line)" },
		{ "0 a\nreverb_room_length\n", "(syntax error in reverb_room_length line)" },
		{ "0 a\nreverb_listener_posx -1\n", "(syntax error in reverb_listen_posx line)" },
		{ "0 a\nreverb_listener_posy y\n", "(syntax error in reverb_listen_posy line)" },
		{ "0 a\nsource wildmidi.cfg\n", "(too many nested source lines)" },
		{ "0 a\nsource missing.cfg\n", "" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.text);
		WildMidiSetup s;
		std::string out = CaptureConsole([&] { EXPECT_EQ(s.Init(c.text), -1); });
		EXPECT_NE(out.find(c.message), std::string::npos) << out;
		EXPECT_EQ(WM_Initialized, 0);
		for (int i = 0; i < 128; ++i) EXPECT_EQ(patch[i], nullptr);
	}
}

TEST(WildMidiConfig, SourcedFilesAndFolders)
{
	WildMidiSetup s;
	s.Add("sub/more.cfg", "3 three\n");
	ASSERT_EQ(s.Init("source sub/more.cfg\ndir elsewhere\n1 one\n"), 0);
	// "dir" names the folder as written; the sourced file's own folder serves its lines.
	EXPECT_EQ(std::string(Find(1)->filename), "elsewhere/one.pat");
	EXPECT_EQ(std::string(Find(3)->filename), s.dir.Path() + "/sub/three.pat");
}

// Numbers are decimal only, and only a line break ends a line: a 0 byte ends the line's text.
TEST(WildMidiConfig, DecimalNumbersAndLineEnds)
{
	static const char text[] = "reverb_room_width 0x20\n0 a env_time1=0x10\n5 b\0" "6 c\n7 d\n";
	WildMidiSetup s;
	std::string out = CaptureConsole([&] { ASSERT_EQ(s.Init(std::string(text, sizeof text - 1)), 0); });
	EXPECT_FLOAT_EQ(reverb_room_width, 1.f);
	EXPECT_NE(out.find("(reverb_room_width < 1 meter, setting to minimum of 1 meter)"), std::string::npos) << out;
	ASSERT_NE(Find(0), nullptr);
	EXPECT_EQ(Find(0)->env[1].set, 0);
	EXPECT_NE(out.find("(range error in patch line)"), std::string::npos) << out;
	ASSERT_NE(Find(5), nullptr);
	EXPECT_EQ(Find(6), nullptr);
	EXPECT_NE(Find(7), nullptr);
}

// A configuration taken from the game data (an add-on's lump) reads everything it names from the
// game data too: a sourced file on disk is not found, and a sourced lump keeps the patches on lumps.
TEST(WildMidiConfig, LumpConfigurationStaysInTheGameData)
{
	WildMidiSetup s;
	std::string disk = s.Add("more.cfg", "3 three\n");
	std::string sine = s.Add("sine.pat", SinePatch());
	TempDir wad;
	TArray<FString> files;
	files.Push(FString(wad.AddFile("addon.pak", BuildPak({
		{ "filler.txt", "" },
		{ "music/disk.cfg", "source " + disk + "\n0 piano\n" },
		{ "music/lump.cfg", "source inner.cfg\n0 piano\n" },
		{ "music/inner.cfg", "1 inner\n" },
	})).c_str()));
	Wads.DeleteAll();
	CaptureConsole([&] { Wads.InitMultipleFiles(files); });

	CaptureConsole([&] { EXPECT_EQ(WildMidi_Init("music/disk.cfg", 44100, 0), -1); });
	EXPECT_EQ(Find(3), nullptr);
	EXPECT_EQ(WM_Initialized, 0);

	ASSERT_EQ(WildMidi_Init("music/lump.cfg", 44100, 0), 0);
	EXPECT_NE(Find(0), nullptr);
	EXPECT_NE(Find(1), nullptr);
	EXPECT_EQ(wmPathExpander.openmode, PathExpander::OM_LUMP);
	EXPECT_EQ(wmPathExpander.openFileReader(sine.c_str(), nullptr), nullptr);
	WildMidi_Shutdown();
	Wads.DeleteAll();
}

TEST(WildMidiLib, InitialisationErrors)
{
	WildMidiSetup s;
	std::string out = CaptureConsole([&] { EXPECT_EQ(WildMidi_Init((s.dir.Path() + "/none.cfg").c_str(), 44100, 0), -1); });
	EXPECT_EQ(out, "");
	out = CaptureConsole([&] { EXPECT_EQ(WildMidi_Init(nullptr, 44100, 0), -1); });
	EXPECT_NE(out.find("ERROR Invalid argument (NULL config file pointer)"), std::string::npos);
	out = CaptureConsole([&] { EXPECT_EQ(s.Init("0 a\n", 44100, 0x10), -1); });
	EXPECT_NE(out.find("(invalid option)"), std::string::npos);
	EXPECT_EQ(patch[0], nullptr);
	out = CaptureConsole([&] { EXPECT_EQ(s.Init("0 a\n", 8000, 0), -1); });
	EXPECT_NE(out.find("(rate out of bounds, range is 11025 - 65535)"), std::string::npos);
	EXPECT_EQ(patch[0], nullptr);
	EXPECT_EQ(s.Init("0 a\n", 22050, 0xA007), 0);
	EXPECT_EQ(WildMidi_GetSampleRate(), 22050);
	EXPECT_EQ(WM_MixerOptions, 0xA007);
	out = CaptureConsole([&] { EXPECT_EQ(s.Init("0 a\n"), -1); });
	EXPECT_NE(out.find("libWildMidi(WildMidi_Init:"), std::string::npos) << out;
	EXPECT_NE(out.find("ERROR Library Already Initialized"), std::string::npos);
	EXPECT_STREQ(WildMidi_GetString(1), "WildMidi Processing Library");
	EXPECT_EQ(WildMidi_GetString(2), nullptr);
	out = CaptureConsole([&] { EXPECT_EQ(WildMidi_MasterVolume(200), -1); });
	EXPECT_NE(out.find("(master volume out of range, range is 0-127)"), std::string::npos);
	EXPECT_EQ(WildMidi_MasterVolume(127), 0);
	EXPECT_EQ(WM_MasterVolume, 1024);
	EXPECT_EQ(WildMidi_MasterVolume(64), 0);
	EXPECT_EQ(WM_MasterVolume, 516);
}

TEST(WildMidiLib, ErrorReportForms)
{
	std::string out = CaptureConsoleWithColors([] {
		_WM_ERROR("op", 12, WM_ERR_OPEN, "file", ENOENT);
		_WM_ERROR("op", 13, WM_ERR_READ, "file", 0);
		_WM_ERROR("op", 14, WM_ERR_MEM, nullptr, ENOMEM);
		_WM_ERROR("op", 15, 99, nullptr, 0);
	});
	EXPECT_NE(out.find("\034GlibWildMidi(op:12): ERROR Unable to open file (" + std::string(strerror(ENOENT)) + ")\n"), std::string::npos) << out;
	EXPECT_NE(out.find("\034GlibWildMidi(op:13): ERROR Unable to read file\n"), std::string::npos);
	EXPECT_NE(out.find("\034GlibWildMidi(op:14): ERROR Unable to obtain memory (" + std::string(strerror(ENOMEM)) + ")\n"), std::string::npos);
	EXPECT_NE(out.find("\034GlibWildMidi(op:15): ERROR Invalid error code\n"), std::string::npos);
}

// -------------------------------------------------------------------------------------------
// Patch references

TEST(WildMidiPatches, SongsHoldAndReleasePatches)
{
	Synth s("2 empty\n");	// drum 2
	// A right header that counts no samples.
	PatchFile none;
	none.samples.push_back(LoopedSine());
	std::string empty = BuildPatch(none).substr(0, 239);
	empty[198] = 0;
	s.Add("empty.pat", empty);
	_patch *sine = Find(0);
	{
		WildMidi_Renderer a, b;
		ASSERT_NE(a.Song(), nullptr);
		EXPECT_EQ(WM_OpenSongCount(), 2);
		// Every song holds patch 0 from its creation.
		EXPECT_EQ(sine->inuse_count, 2u);
		EXPECT_EQ(sine->loaded, 1);
		a.LoadInstrument(0, 0, 1);
		a.LoadInstrument(0, 0, 1);
		EXPECT_EQ(Find(1)->inuse_count, 1u);
		// Bank 5 falls back to bank 0's entry, held again under the asked-for number.
		a.LoadInstrument(5, 0, 1);
		EXPECT_EQ(Find(1)->inuse_count, 2u);
		a.LoadInstrument(0, 1, 36);
		EXPECT_EQ(Find(0x80 | 36)->inuse_count, 1u);
		// A patch that is not defined, or whose file is missing, is held by nobody.
		a.LoadInstrument(0, 0, 50);
		EXPECT_EQ(a.Song()->patch_count, 4u);
		// One whose file has no samples stays loaded and empty, so it is not read again.
		a.LoadInstrument(0, 1, 2);
		s.Add("empty.pat", SinePatch());
		b.LoadInstrument(0, 1, 2);
		EXPECT_EQ(a.Song()->patch_count, 4u);
		_patch *empty_entry = Find(0x80 | 2);
		ASSERT_NE(empty_entry, nullptr);
		EXPECT_EQ(empty_entry->loaded, 1);
		EXPECT_EQ(empty_entry->first_sample, nullptr);
		EXPECT_EQ(empty_entry->inuse_count, 0u);
	}
	EXPECT_EQ(WM_OpenSongCount(), 0);
	EXPECT_EQ(sine->inuse_count, 0u);
	EXPECT_EQ(sine->loaded, 0);
	EXPECT_EQ(sine->first_sample, nullptr);
	EXPECT_EQ(Find(1)->inuse_count, 0u);
}

// A song may play an entry that only another song loaded: it comes to hold it with the note, so
// the other's closing leaves the samples under the note.
TEST(WildMidiPatches, APlayedEntryIsHeldByThePlayingSong)
{
	Synth s("bank 0\n5 sine\n");
	WildMidi_Renderer b;
	{
		WildMidi_Renderer a;
		a.LoadInstrument(0, 0, 5);
		b.ShortEvent(0xC0, 5, 0);
		b.ShortEvent(0x90, 69, 100);
		b.ShortEvent(0x90, 70, 100);
		EXPECT_EQ(Find(5)->inuse_count, 2u) << "held once for both notes";
	}
	EXPECT_EQ(Find(5)->inuse_count, 1u);
	ASSERT_NE(Find(5)->first_sample, nullptr);
	std::vector<float> out = RenderFrames(b, 4000);
	EXPECT_GT(PeakOf(out, 1000, 4000), 0.02f);
}

TEST(WildMidiPatches, LoadingOptions)
{
	WildMidiSetup s;
	s.Add("sine.pat", SinePatch(64, 0x80));
	s.Add("shot.pat", OneShotPatch(100, 1000, 0x04 | 0x40));
	ASSERT_EQ(s.Init("dir " + s.dir.Path() + "\n0 sine remove=sustain remove=clamped env_level2=0.5 env_time3=1000\n"
		"drumset 0\n35 shot\n36 shot keep=loop keep=env\n"), 0);
	ASSERT_EQ(load_sample(Find(0)), 0);
	const _sample *smp = Find(0)->first_sample;
	EXPECT_EQ(smp->modes & 0xA0, 0);
	EXPECT_EQ(smp->env_target[2], 127 * 16448);
	EXPECT_EQ(smp->env_rate[3], int32_t(4194303.0 / (44100 * 1.0)));
	ASSERT_EQ(load_sample(Find(0x80 | 35)), 0);
	EXPECT_EQ(Find(0x80 | 35)->first_sample->modes & 0x44, 0);
	EXPECT_EQ(Find(0x80 | 35)->first_sample->env_target[3], 4194303);
	ASSERT_EQ(load_sample(Find(0x80 | 36)), 0);
	EXPECT_EQ(Find(0x80 | 36)->first_sample->modes & 0x44, 0x44);
}

TEST(WildMidiPatches, SampleChoiceByFrequency)
{
	WildMidiSetup s;
	PatchFile p;
	for (int i = 0; i < 3; ++i)
	{
		PatchSample ps = LoopedSine();
		ps.low_freq = 100000 * (i + 1);
		ps.high_freq = 100000 * (i + 1) + 50000;
		ps.wave.resize(size_t(64 * (i + 1)));
		ps.loop_end = 64 * (i + 1);
		p.samples.push_back(ps);
	}
	s.Add("multi.pat", BuildPatch(p));
	ASSERT_EQ(s.Init("dir " + s.dir.Path() + "\n0 multi\n"), 0);
	ASSERT_EQ(load_sample(Find(0)), 0);
	_sample *first = Find(0)->first_sample, *second = first->next, *third = second->next;
	struct Case { uint32_t freq; _sample *expect; };
	const Case cases[] =
	{
		{ 0, first }, { 120000, first }, { 220000, second }, { 320000, third },
		{ 180000, first }, { 280000, second }, { 900000, third }, { 50000, first },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(get_sample_data(Find(0), c.freq), c.expect) << c.freq;
	}
	EXPECT_EQ(get_sample_data(nullptr, 100), nullptr);
}

// -------------------------------------------------------------------------------------------
// Events and mixing

namespace
{

double Period(const std::vector<float> &v, size_t from, size_t to) { return MeasurePeriod(v, from, to); }

}

TEST(WildMidiRenderer, NotePitchInBothMixers)
{
	for (int options : { 0, int(WM_MO_ENHANCED_RESAMPLING) })
	{
		SCOPED_TRACE(options);
		Synth s("", options);
		WildMidi_Renderer r;
		r.ShortEvent(0x90, 69, 100);
		std::vector<float> out = RenderFrames(r, 20000);
		// The increment's integer steps play a little flat (within 0.4%).
		EXPECT_NEAR(Period(out, 2000, 20000), 44100 / 440.0, 0.4);
		EXPECT_GT(PeakOf(out, 2000, 20000), 0.02f);
		r.ShortEvent(0x90, 57, 100);
		r.ShortEvent(0x80, 69, 0);
		// The release of 69 fades; 57 sounds an octave lower.
		out = RenderFrames(r, 20000);
		EXPECT_NEAR(Period(out, 5000, 20000), 44100 / 220.0, 0.8);
	}
}

TEST(WildMidiRenderer, PitchFormulaTablesAndBend)
{
	const uint32_t *ft = WM_FreqTable();
	EXPECT_NEAR(double(ft[0]), 837201792.0, 837.0);
	EXPECT_NEAR(double(ft[900]), 1408000000.0, 1408.0);
	EXPECT_NEAR(double(ft[1199]), 1673436544.0, 1673.0);
	EXPECT_EQ(WM_LinVolume()[0], 0);
	EXPECT_EQ(WM_LinVolume()[1], 8);
	EXPECT_EQ(WM_LinVolume()[127], 1024);
	Synth s;
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	r.ShortEvent(0x90, 60, 100);
	_note *n = &m->note_table[0][0][60];
	uint32_t base = n->sample_inc;
	r.ShortEvent(0xE0, 0, 0);
	EXPECT_EQ(m->channel[0].pitch_adjust, -200);
	EXPECT_NEAR(double(n->sample_inc) / base, pow(2.0, -2 / 12.0), 0.002);
	r.ShortEvent(0xE0, 127, 127);
	EXPECT_EQ(m->channel[0].pitch_adjust, 200);
	// Range 12 semitones and 5 cents through the registered parameter 0.
	r.ShortEvent(0xB0, 101, 0);
	r.ShortEvent(0xB0, 100, 0);
	r.ShortEvent(0xB0, 6, 12);
	EXPECT_EQ(m->channel[0].pitch_range, 1200);
	r.ShortEvent(0xB0, 38, 5);
	EXPECT_EQ(m->channel[0].pitch_range, 1205);
	r.ShortEvent(0xB0, 96, 0);
	EXPECT_EQ(m->channel[0].pitch_range, 1206);
	r.ShortEvent(0xB0, 97, 0);
	r.ShortEvent(0xB0, 97, 0);
	EXPECT_EQ(m->channel[0].pitch_range, 1204);
	// A non-registered parameter leaves the range alone.
	r.ShortEvent(0xB0, 99, 0);
	r.ShortEvent(0xB0, 98, 0);
	r.ShortEvent(0xB0, 6, 2);
	EXPECT_EQ(m->channel[0].pitch_range, 1204);
	// Keys above the top clamp at 12700 cents.
	r.ShortEvent(0xE0, 127, 127);
	r.ShortEvent(0x90, 127, 100);
	_note *top = &m->note_table[0][0][127];
	uint32_t clamped = top->sample_inc;
	r.ShortEvent(0xE0, 0, 0);
	EXPECT_GT(clamped, top->sample_inc);
	r.ShortEvent(0xE0, 127, 127);
	EXPECT_EQ(top->sample_inc, clamped);
	// Reset controllers.
	r.ShortEvent(0xB0, 121, 0);
	EXPECT_EQ(m->channel[0].pitch_range, 200);
	EXPECT_EQ(m->channel[0].pitch_adjust, 0);
	EXPECT_EQ(m->channel[0].reg_data, 0xFFFF);
}

TEST(WildMidiRenderer, DataBytesAreSevenBits)
{
	Synth s;
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	// Bytes of 128 and more never reach the 128-entry tables whole.
	r.ShortEvent(0x90, 60 + 128, 100 + 128);
	EXPECT_EQ(m->note_table[0][0][60].active, 1);
	EXPECT_EQ(m->note_table[0][0][60].velocity, 100);
	r.ShortEvent(0xB0, 7 + 128, 255);
	EXPECT_EQ(m->channel[0].volume, 127);
	r.ShortEvent(0xA0, 60 + 128, 200);
	EXPECT_EQ(m->note_table[0][0][60].velocity, 200 & 127);
	r.ShortEvent(0xC0, 255, 0);
	r.ShortEvent(0xE0, 255, 255);
	EXPECT_EQ(m->channel[0].pitch, 8191);
	// Statuses outside the channel messages do nothing.
	r.ShortEvent(0xF0, 1, 2);
	r.ShortEvent(0x40, 1, 2);
	std::vector<float> out = RenderFrames(r, 1000);
	EXPECT_EQ(r.GetVoiceCount(), 1);
}

TEST(WildMidiRenderer, NoteOnAndOffRules)
{
	Synth s;
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	_note *a = &m->note_table[0][0][60], *b = &m->note_table[1][0][60];
	// Velocity 0 releases like a note off; during the attack it is remembered.
	r.ShortEvent(0x90, 60, 100);
	r.ShortEvent(0x90, 60, 0);
	EXPECT_EQ(a->is_off, 1);
	EXPECT_EQ(a->env, 0);
	RenderFrames(r, 2000);
	EXPECT_EQ(a->is_off, 0);
	EXPECT_GE(a->env, 3);
	// A second note-on during stages 0-2 is ignored; after the release it waits in the other
	// slot and takes the first's place once that has faded in stage 6.
	r.ShortEvent(0x90, 62, 100);
	_note *c = &m->note_table[0][0][62];
	r.ShortEvent(0x90, 62, 90);
	EXPECT_EQ(c->velocity, 100);
	r.ShortEvent(0x80, 62, 0);
	RenderFrames(r, 200);
	EXPECT_GE(c->env, 3);
	int voices = r.GetVoiceCount();
	r.ShortEvent(0x90, 62, 90);
	EXPECT_EQ(c->env, 6);
	_note *d = &m->note_table[1][0][62];
	EXPECT_EQ(c->replay, d);
	EXPECT_EQ(d->active, 0);
	// A waiting replacement is no voice of its own.
	EXPECT_EQ(r.GetVoiceCount(), voices);
	RenderFrames(r, 5000);
	EXPECT_EQ(c->active, 0);
	EXPECT_EQ(d->active, 1);
	EXPECT_EQ(d->velocity, 90);
	(void)b;
}

TEST(WildMidiRenderer, PedalAndChannelModes)
{
	Synth s;
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	r.ShortEvent(0x90, 50, 100);	// before the pedal
	RenderFrames(r, 2000);
	r.ShortEvent(0xB0, 64, 100);
	r.ShortEvent(0x90, 52, 100);	// under the pedal
	RenderFrames(r, 2000);
	r.ShortEvent(0x80, 50, 0);
	r.ShortEvent(0x80, 52, 0);
	_note *n50 = &m->note_table[0][0][50], *n52 = &m->note_table[0][0][52];
	EXPECT_EQ(n50->env, 3);		// a sustain note released normally
	EXPECT_EQ(n52->hold, 3);	// held
	EXPECT_LT(n52->env, 3);
	r.ShortEvent(0xB0, 64, 0);
	EXPECT_EQ(n52->env, 4);		// the pedal's release goes to stage 4
	EXPECT_EQ(n52->hold, 0);
	// 123 releases envelope notes to stage 5; 120 silences everything at once.
	r.ShortEvent(0x90, 55, 100);
	RenderFrames(r, 2000);
	r.ShortEvent(0xB0, 123, 0);
	EXPECT_EQ(m->note_table[0][0][55].env, 5);
	r.ShortEvent(0xB0, 120, 0);
	EXPECT_EQ(r.GetVoiceCount(), 0);
	std::vector<float> out = RenderFrames(r, 100);
	EXPECT_EQ(PeakOf(out, 0, 100), 0.f);
}

TEST(WildMidiRenderer, OneShotsDrumsAndTheEndOfData)
{
	Synth s;
	WildMidi_Renderer r;
	// Only instruments the song holds play.
	r.ShortEvent(0xC0, 1, 0);
	r.ShortEvent(0x90, 60, 127);
	EXPECT_EQ(r.GetVoiceCount(), 0);
	r.LoadInstrument(0, 0, 1);
	r.LoadInstrument(0, 1, 36);
	// The one-shot (4000 frames, its root a little above key 60) plays to its end whatever
	// note-offs say.
	r.ShortEvent(0x90, 60, 127);
	RenderFrames(r, 100);
	r.ShortEvent(0x80, 60, 0);
	std::vector<float> out = RenderFrames(r, 3899, 3899);
	EXPECT_EQ(r.GetVoiceCount(), 1);
	// The last frame still holds the last value.
	EXPECT_GT(PeakOf(out, 3898, 3899), 0.02f);
	RenderFrames(r, 1);
	EXPECT_EQ(r.GetVoiceCount(), 0);
	// A drum note ignores note-offs.
	r.ShortEvent(0x99, 36, 127);
	r.ShortEvent(0x89, 36, 0);
	RenderFrames(r, 100);
	EXPECT_EQ(r.GetVoiceCount(), 1);
	// A drum set change falls back to set 0; an undefined drum plays nothing.
	r.ShortEvent(0xC9, 5, 0);
	r.ShortEvent(0x99, 36, 127);
	r.ShortEvent(0x99, 40, 127);
	// The new 36 waits to replace the old one (not counted); 40 is not defined.
	EXPECT_EQ(r.GetVoiceCount(), 1);
	EXPECT_EQ(r.Song()->note_table[0][9][36].replay, &r.Song()->note_table[1][9][36]);
	EXPECT_EQ(r.Song()->note_table[0][9][36].env, 6);
	// Empty list: zeros; zero frames write nothing.
	WildMidi_Renderer quiet;
	out = RenderFrames(quiet, 50);
	EXPECT_EQ(PeakOf(out, 0, 50), 0.f);
	float guard[2] = { 7.f, 7.f };
	quiet.ComputeOutput(guard, 0);
	EXPECT_EQ(guard[0], 7.f);
}

TEST(WildMidiRenderer, VolumesAndPan)
{
	Synth s;
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	r.ShortEvent(0x90, 60, 127);
	_note *n = &m->note_table[0][0][60];
	EXPECT_EQ(n->left_mix_volume, n->right_mix_volume);
	int32_t centre = n->left_mix_volume;
	EXPECT_GT(centre, 0);
	r.ShortEvent(0xB0, 10, 0);		// hard left
	EXPECT_GT(n->left_mix_volume, centre);
	EXPECT_EQ(n->right_mix_volume, 0);
	r.ShortEvent(0xB0, 10, 64);
	r.ShortEvent(0xB0, 7, 50);
	EXPECT_LT(n->left_mix_volume, centre);
	r.ShortEvent(0xB0, 11, 0);
	EXPECT_EQ(n->left_mix_volume, 0);
	r.ShortEvent(0xB0, 11, 127);
	int32_t linear = n->left_mix_volume;
	EXPECT_EQ(WildMidi_SetOption(m, WM_MO_LOG_VOLUME, WM_MO_LOG_VOLUME), 0);
	EXPECT_LT(n->left_mix_volume, linear);	// 40 log10: quieter at half volume
	std::string out = CaptureConsole([&] {
		EXPECT_EQ(WildMidi_SetOption(m, 0x10, 0), -1);
		EXPECT_EQ(WildMidi_SetOption(m, 0x01, 0x08), -1);
		EXPECT_EQ(WildMidi_SetOption(nullptr, 0x01, 0), -1);
	});
	EXPECT_NE(out.find("(invalid option)"), std::string::npos);
	EXPECT_NE(out.find("(invalid setting)"), std::string::npos);
	EXPECT_NE(out.find("(NULL handle)"), std::string::npos);
	_song_info *info = WildMidi_GetInfo(m);
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->mixer_options, WM_MO_LOG_VOLUME);
	EXPECT_EQ(info->copyright, nullptr);
}

TEST(WildMidiRenderer, SystemExclusiveMessages)
{
	Synth s;
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	auto gs = [](uint8_t a, uint8_t b, uint8_t c, int fix = 0)
	{
		std::vector<uint8_t> v = { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, a, b, c };
		int sum = 0x40 + a + b + c;
		v.push_back(uint8_t((128 - sum % 128) % 128 + fix));
		v.push_back(0xF7);
		return v;
	};
	std::vector<uint8_t> part10 = gs(0x10, 0x15, 0);
	r.LongEvent(part10.data(), int(part10.size()));
	EXPECT_EQ(m->channel[9].isdrum, 0);
	EXPECT_EQ(m->channel[9].patch, Find(0));
	std::vector<uint8_t> part2 = gs(0x12, 0x15, 1);
	r.LongEvent(part2.data(), int(part2.size()));
	EXPECT_EQ(m->channel[1].isdrum, 1);
	r.ShortEvent(0xB0, 7, 20);
	std::vector<uint8_t> bad = gs(0x00, 0x7F, 0x00, 1);
	r.LongEvent(bad.data(), int(bad.size()));
	EXPECT_EQ(m->channel[0].volume, 20);
	std::vector<uint8_t> reset = gs(0x00, 0x7F, 0x00);
	r.LongEvent(reset.data(), int(reset.size()));
	EXPECT_EQ(m->channel[0].volume, 100);
	EXPECT_EQ(m->channel[9].isdrum, 1);
	EXPECT_EQ(m->channel[1].isdrum, 0);
	const uint8_t gm[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF7 };
	r.ShortEvent(0xB0, 7, 20);
	r.LongEvent(gm, 7);
	EXPECT_EQ(m->channel[0].volume, 20);
	r.LongEvent(gm, 6);
	EXPECT_EQ(m->channel[0].volume, 100);
	const uint8_t xg[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 };
	r.ShortEvent(0xB0, 7, 20);
	r.LongEvent(xg, 9);
	EXPECT_EQ(m->channel[0].volume, 100);
	r.LongEvent(gm, 3);
	r.LongEvent(nullptr, 0);
}

// The mixer's turns at the ends of stages and loops, in both mixers: a sustain at level 0 holds
// the note silently until its release; a note fading in stage 6 ends and its replacement is mixed
// from position 0 in that same frame; a looped note past the loop end goes on as far past the loop
// start, one at the loop end stays there.
TEST(WildMidiRenderer, EnvelopeAndLoopTurns)
{
	for (int options : { 0, int(WM_MO_ENHANCED_RESAMPLING) })
	{
		SCOPED_TRACE(options);
		Synth s("", options);
		WildMidi_Renderer r;
		_mdi *m = r.Song();
		r.ShortEvent(0x90, 60, 100);
		_note *a = &m->note_table[0][0][60], *b = &m->note_table[1][0][60];
		ASSERT_EQ(a->active, 1);
		_sample *smp = a->sample;
		smp->env_target[2] = 0;
		a->env = 2;
		a->env_level = 100;
		a->env_inc = -smp->env_rate[2];
		std::vector<float> out = RenderFrames(r, 1000);
		EXPECT_EQ(r.GetVoiceCount(), 1);
		EXPECT_EQ(a->env_level, 0);
		EXPECT_EQ(a->env_inc, 0);
		EXPECT_EQ(PeakOf(out, 0, 1000), 0.f);
		r.ShortEvent(0x80, 60, 0);
		EXPECT_EQ(a->env, 3);

		r.ShortEvent(0x90, 60, 100);
		ASSERT_EQ(a->replay, b);
		a->env_level = 1;
		float frame[2];
		r.ComputeOutput(frame, 1);
		EXPECT_EQ(a->active, 0);
		EXPECT_EQ(b->active, 1);
		EXPECT_EQ(m->note, b);
		EXPECT_EQ(b->sample_pos, b->sample_inc);

		const uint32_t start = smp->loop_start, end = smp->loop_end;
		struct { uint32_t pos, inc, expect; } steps[] = {
			{ end - 100, 300, start + 200 },
			{ end - 1, 1, end },
		};
		for (auto &c : steps)
		{
			b->sample_pos = c.pos;
			b->sample_inc = c.inc;
			r.ComputeOutput(frame, 1);
			EXPECT_EQ(b->sample_pos, c.expect) << c.pos;
		}
	}
}

// Mixing many loud notes saturates rather than wrapping round.
TEST(WildMidiRenderer, MixDoesNotOverflow)
{
	Synth s;
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	for (int key = 30; key < 94; ++key)
	{
		r.ShortEvent(0x90, key, 127);
	}
	for (_note *n = m->note; n != nullptr; n = n->next)
	{
		n->left_mix_volume = 1 << 24;
		n->right_mix_volume = 1 << 24;
		n->env_level = 4194303;
		n->env_inc = 0;
		n->sample_pos = 16 << 10;	// the sine's positive crest
		n->sample_inc = 0;
	}
	std::vector<int32_t> buf(8);
	WM_Mix(m, buf.data(), 4);
	for (int32_t v : buf) EXPECT_EQ(v, INT32_MAX);
}

TEST(WildMidiRenderer, GaussTableBuiltOnceAcrossThreads)
{
	Synth s;
	free_gauss();
	std::vector<std::thread> threads;
	for (int i = 0; i < 4; ++i) threads.emplace_back([] { init_gauss(); });
	for (std::thread &t : threads) t.join();
	double (*t)[35] = gauss_table.load();
	ASSERT_NE(t, nullptr);
	init_gauss();
	EXPECT_EQ(gauss_table.load(), t);
	// At fraction 0 the windowed interpolation passes through the sample (tap 17).
	EXPECT_NEAR(t[0][17], 1.0, 1e-9);
	EXPECT_NEAR(t[0][16], 0.0, 1e-9);
	double sum = 0;
	for (int k = 0; k < 35; ++k) sum += t[512][k];
	EXPECT_NEAR(sum, 1.0, 0.05);
	WildMidi_Shutdown();
	EXPECT_EQ(gauss_table.load(), nullptr);
}

TEST(WildMidiRenderer, WithoutALibraryEverythingIsQuiet)
{
	WildMidi_Shutdown();
	std::string out = CaptureConsole([] {
		WildMidi_Renderer r;
		EXPECT_EQ(r.Song(), nullptr);
		r.ShortEvent(0x90, 60, 100);
		r.LoadInstrument(0, 0, 0);
		r.SetOption(2, 2);
		float buf[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
		r.ComputeOutput(buf, 4);
		for (float f : buf) EXPECT_EQ(f, 0.f);
		EXPECT_EQ(r.GetVoiceCount(), 0);
	});
	EXPECT_NE(out.find("Library not Initialized"), std::string::npos);
}

// A renderer whose song a shutdown closed never touches it again, even with new songs open.
TEST(WildMidiRenderer, SongClosedByAShutdownIsLeftAlone)
{
	Synth s;
	std::unique_ptr<WildMidi_Renderer> old(new WildMidi_Renderer);
	WildMidi_Shutdown();
	EXPECT_EQ(WM_OpenSongCount(), 0);
	ASSERT_EQ(WildMidi_Init(s.ConfigPath().c_str(), 44100, 0), 0);
	WildMidi_Renderer current;
	EXPECT_EQ(old->Song(), nullptr);
	// A setting changed meanwhile reaches no song and reports nothing.
	std::string set = CaptureConsole([&] { old->SetOption(WM_MO_REVERB, WM_MO_REVERB); });
	EXPECT_EQ(set, "");
	std::string out = CaptureConsole([&] { old.reset(); });
	EXPECT_EQ(old.get(), nullptr);
	EXPECT_NE(out.find("(NULL handle)"), std::string::npos) << out;
	EXPECT_EQ(WM_OpenSongCount(), 1);
	current.ShortEvent(0x90, 60, 100);
	EXPECT_EQ(current.GetVoiceCount(), 1);
}

// The windowed interpolation passes through the samples at whole positions (Newton polynomials
// near the ends, the table elsewhere) and follows a straight line between them.
TEST(WildMidiRenderer, GaussInterpolationAlongTheSample)
{
	WildMidiSetup s;
	PatchFile p;
	PatchSample ps;
	for (int i = 0; i < 100; ++i) ps.wave.push_back(int16_t(i * 300 - 15000));
	ps.rate = 44100;
	ps.root_freq = 261626;
	p.samples.push_back(ps);
	s.Add("ramp.pat", BuildPatch(p));
	ASSERT_EQ(s.Init("dir " + s.dir.Path() + "\n0 ramp\n", 44100, WM_MO_ENHANCED_RESAMPLING), 0);
	WildMidi_Renderer r;
	_mdi *m = r.Song();
	r.ShortEvent(0x90, 60, 127);
	_note *n = m->note;
	ASSERT_NE(n, nullptr);
	n->left_mix_volume = n->right_mix_volume = 1024;
	n->env_level = 4194303;
	n->env_inc = 0;
	for (uint32_t frac : { 0u, 512u })
	{
		SCOPED_TRACE(frac);
		n->sample_pos = frac;
		n->sample_inc = 1024;
		std::vector<int32_t> buf(2 * 99);
		WM_Mix(m, buf.data(), 99);
		for (int i = 0; i < 99; ++i)
		{
			double exact = (i + frac / 1024.0) * 300 - 15000;
			EXPECT_NEAR(buf[2 * i], exact * 1023 / 1024, frac == 0 ? 1.0 : 40.0) << i;
		}
	}
}

// Files of 512 MiB or more are refused before anything is read: a configuration fails, a patch
// fails only its own instrument (the song plays on without it).
TEST(WildMidiLib, OversizedFilesAreRefused)
{
	Synth s;
	std::string big = s.dir.Join("big.pat");
	FILE *f = fopen(big.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(ftruncate(fileno(f), off_t(512) << 20), 0);
	fclose(f);
	WildMidi_Shutdown();
	std::string out = CaptureConsole([&] {
		ASSERT_EQ(s.Init("dir " + s.dir.Path() + "\n0 sine\n2 big\n"), 0);
		WildMidi_Renderer r;
		r.LoadInstrument(0, 0, 2);
		EXPECT_EQ(r.Song()->patch_count, 1u);
		r.ShortEvent(0xC0, 2, 0);
		r.ShortEvent(0x90, 60, 100);
		EXPECT_EQ(r.GetVoiceCount(), 0);
	});
	EXPECT_NE(out.find("ERROR Refusing to load unusually long file " + big), std::string::npos) << out;
	WildMidi_Shutdown();
	out = CaptureConsole([&] { EXPECT_EQ(WildMidi_Init(big.c_str(), 44100, 0), -1); });
	EXPECT_NE(out.find("ERROR Refusing to load unusually long file"), std::string::npos) << out;
}

// A fixed song (looped, ping-pong, reversed and one-shot patches with envelopes, vibrato and
// tremolo, a drum kit, bends, pans, volumes and the pedal) renders exactly the samples it did when
// these digests were taken, with each interpolation and with the reverb: a faster mixer plays the
// same song bit for bit.
TEST(WildMidiRenderer, AFixedSongRendersTheSameSamples)
{
	struct { int options; uint64_t digest; } cases[] = {
		{ 0, 0xac88394f18727163 },
		{ WM_MO_ENHANCED_RESAMPLING, 0x11578a1ebd45a763 },
		{ WM_MO_REVERB, 0x73f45a365b106563 },
		{ WM_MO_ENHANCED_RESAMPLING | WM_MO_REVERB, 0xea9679e9aa248d63 },
	};
	WildMidiSetup s;
	PatchFile vib;
	PatchSample v = LoopedSine(90, 6, 32000);
	v.vibrato_sweep = 10;
	v.vibrato_rate = 40;
	v.vibrato_depth = 60;
	v.tremolo_sweep = 20;
	v.tremolo_rate = 30;
	v.tremolo_depth = 80;
	v.rates[0] = 40;
	v.offsets[0] = 250;
	v.rates[1] = 30;
	v.offsets[1] = 200;
	v.rates[3] = v.rates[4] = v.rates[5] = 50;
	v.offsets[3] = 100;
	v.offsets[4] = 20;
	v.offsets[5] = 0;
	vib.samples.push_back(v);
	PatchSample low = LoopedSine(200, 3, 22050);
	low.high_freq = 200000;
	low.modes |= 0x08;	// ping-pong loop
	vib.samples.insert(vib.samples.begin(), low);
	s.Add("vib.pat", BuildPatch(vib));
	PatchFile rev;
	PatchSample r = LoopedSine(50, 10, 44100);
	r.modes |= 0x10;	// played backwards
	r.balance = 2;
	rev.samples.push_back(r);
	s.Add("rev.pat", BuildPatch(rev));
	s.Add("shot.pat", OneShotPatch(3000, -12000));
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.options);
		WildMidi_Shutdown();
		ASSERT_EQ(s.Init("dir " + s.dir.Path() + "\n0 vib\n1 rev\n2 shot\ndrumset 0\n36 shot\n38 rev\n", 44100,
			c.options), 0);
		WildMidi_Renderer ren;
		uint32_t seed = 777;
		auto rnd = [&seed](uint32_t n) { seed = seed * 1103515245u + 12345u; return (seed >> 8) % n; };
		uint64_t hash = 1469598103934665603ull;
		float peak = 0;
		static const int controllers[] = { 7, 10, 11, 64, 1, 123 };
		for (int block = 0; block < 200; ++block)
		{
			for (int e = rnd(5); e > 0; --e)
			{
				int chan = rnd(10), key = 30 + rnd(60);
				switch (rnd(8))
				{
				case 0: case 1: case 2: ren.ShortEvent(0x90 | chan, key, 1 + rnd(127)); break;
				case 3: ren.ShortEvent(0x80 | chan, key, 0); break;
				case 4: ren.ShortEvent(0xC0 | chan, rnd(3), 0); break;
				case 5: ren.ShortEvent(0xE0 | chan, rnd(128), rnd(128)); break;
				case 6: ren.ShortEvent(0xB0 | chan, controllers[rnd(6)], rnd(128)); break;
				default: ren.ShortEvent(0xA0 | chan, key, rnd(128)); break;
				}
			}
			int frames = 1 + rnd(600);
			std::vector<float> buf(size_t(frames) * 2, 0.f);
			ren.ComputeOutput(buf.data(), frames);
			for (float f : buf)
			{
				uint32_t bits;
				memcpy(&bits, &f, 4);
				hash = (hash ^ bits) * 1099511628211ull;
				peak = fmaxf(peak, fabsf(f));
			}
		}
		EXPECT_GT(peak, 0.05f);
		EXPECT_EQ(hash, c.digest) << std::hex << "0x" << hash;
	}
}
