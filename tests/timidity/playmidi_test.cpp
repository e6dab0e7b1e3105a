// The sample synthesizer's renderer: notes at the pitch of their key, velocity and volume
// curves, channel messages (banks, drum sets, pitch bend, controllers), voice allocation and
// stealing, seven-bit data bytes, and the output buffer's contract.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <memory>
#include <thread>

#include "timidity.h"
#include "c_cvars.h"
#include "support/samplesynth.h"

using namespace testsupport;
using namespace Timidity;

EXTERN_CVAR(Int, midi_voices);

namespace
{

const float RATE = 44100;

// A synthesizer whose program 0 of bank 0 is a looping sine patch (500 Hz at its root).
struct SineSynth : SampleSynthSetup
{
	std::unique_ptr<Renderer> r;

	explicit SineSynth(const std::string &extra = "")
	{
		PatchFile p;
		p.samples.push_back(LoopedSine());
		Add("sine.pat", BuildPatch(p));
		EXPECT_EQ(Configure("bank 0\n0 sine\n" + extra), 0);
		r.reset(new Renderer(RATE, ""));
		r->Reset();
		r->MarkInstrument(0, 0, 0);
		EXPECT_EQ(r->load_missing_instruments(), 0);
	}

	int Running() const
	{
		int n = 0;
		for (int i = 0; i < r->voices; ++i)
		{
			if (r->voice[i].status & VOICE_RUNNING) n++;
		}
		return n;
	}
};

}

TEST(SampleRenderer, NotesPlayAtThePitchOfTheirKey)
{
	SineSynth s;
	for (int key : { 45, 57, 69, 81, 93 })
	{
		SCOPED_TRACE(key);
		s.r->Reset();
		s.r->HandleEvent(0x90, key, 127);
		std::vector<float> out = RenderFrames(*s.r, 22050);
		double expected = RATE / (440.0 * pow(2.0, (key - 69) / 12.0));
		EXPECT_NEAR(MeasurePeriod(out, 2000, 22050), expected, expected * 0.002);
		EXPECT_GT(PeakOf(out, 2000, 22050), 0.05f);
	}
}

TEST(SampleRenderer, PitchBendFollowsTheSensitivity)
{
	SineSynth s;
	struct Case { int lsb, msb; double semitones; };
	const Case cases[] = {
		{ 0, 0x40, 0 },			// centre
		{ 127, 127, 2 * 8191.0 / 8191 },	// full up, two semitones
		{ 0, 0, -2 * 8192.0 / 8191 },		// full down
		{ 0, 0x60, 1.0 * 4096 / 8191 * 2 },
	};
	for (const Case &c : cases)
	{
		s.r->Reset();
		s.r->HandleEvent(0xE0, c.lsb, c.msb);
		s.r->HandleEvent(0x90, 69, 127);
		std::vector<float> out = RenderFrames(*s.r, 22050);
		double expected = RATE / (440.0 * pow(2.0, c.semitones / 12.0));
		EXPECT_NEAR(MeasurePeriod(out, 1000, 22050), expected, expected * 0.002) << c.lsb << " " << c.msb;
	}
	// A sensitivity of twelve semitones through RPN 0, then a full bend up: one octave.
	s.r->Reset();
	for (auto ev : { std::make_pair(101, 0), std::make_pair(100, 0), std::make_pair(6, 12), std::make_pair(38, 0) })
	{
		s.r->HandleEvent(0xB0, ev.first, ev.second);
	}
	EXPECT_EQ(s.r->channel[0].pitch_sensitivity, 1200);
	s.r->HandleEvent(0x90, 57, 127);
	s.r->HandleEvent(0xE0, 127, 127);
	std::vector<float> out = RenderFrames(*s.r, 22050);
	EXPECT_NEAR(MeasurePeriod(out, 1000, 22050), RATE / 440.0, 0.3);
	// A bend value outside the 14 bits plays the unbent note.
	s.r->channel[0].pitchbend = 20000;
	s.r->channel[0].pitch_factor = 0;
	s.r->adjust_pitchbend(0);
	out = RenderFrames(*s.r, 22050);
	EXPECT_NEAR(MeasurePeriod(out, 1000, 22050), RATE / 220.0, 0.5);
}

// Loudness of GUS regions follows the volume table for velocity and for volume x expression.
TEST(SampleRenderer, VelocityAndVolumeCurves)
{
	SineSynth s;
	auto peakFor = [&](int volume, int expression, int velocity) {
		s.r->Reset();
		s.r->HandleEvent(0xB0, 7, volume);
		s.r->HandleEvent(0xB0, 11, expression);
		s.r->HandleEvent(0x90, 69, velocity);
		std::vector<float> out = RenderFrames(*s.r, 8820);
		return PeakOf(out, 4410, 8820, 0);
	};
	auto expected = [](int volume, int expression, int velocity) {
		double env = (251 << 22) / double(1 << 30);
		double e = vol_table[volume * expression / 127] * vol_table[velocity] * 1.53787e-05 * env;
		return 0.5 * pow(2.0, e * 16 - 16);
	};
	const float full = peakFor(127, 127, 127);
	ASSERT_GT(full, 0.05f);
	struct Case { int volume, expression, velocity; };
	const Case cases[] = { { 127, 127, 100 }, { 127, 127, 64 }, { 127, 127, 20 }, { 100, 127, 127 }, { 64, 64, 127 }, { 30, 127, 90 } };
	for (const Case &c : cases)
	{
		double want = expected(c.volume, c.expression, c.velocity) / expected(127, 127, 127);
		EXPECT_NEAR(peakFor(c.volume, c.expression, c.velocity) / full, want, 0.01)
			<< c.volume << " " << c.expression << " " << c.velocity;
	}
	// Volume 0 sits at the bottom of the curve, 96 dB down.
	EXPECT_LT(peakFor(0, 127, 127), 1e-5f);
}

TEST(SampleRenderer, ChannelMessages)
{
	SineSynth s;
	Renderer &r = *s.r;
	// Controller 32 with 0 after controller 0 with 8 leaves the channel on bank 0.
	r.HandleEvent(0xB0, 0, 8);
	EXPECT_EQ(r.channel[0].bank, 8);
	r.HandleEvent(0xB0, 32, 0);
	EXPECT_EQ(r.channel[0].bank, 0);
	// A program change on the drum channel picks the drum set.
	r.HandleEvent(0xC9, 25, 0);
	EXPECT_EQ(r.channel[9].bank, 25);
	EXPECT_EQ(r.channel[9].program, 0);
	r.HandleEvent(0xC3, 25, 0);
	EXPECT_EQ(r.channel[3].program, 25);
	EXPECT_EQ(r.channel[3].bank, 0);
	// Panning, volume, expression and the controller reset.
	r.HandleEvent(0xB2, 10, 0);
	r.HandleEvent(0xB2, 7, 20);
	r.HandleEvent(0xB2, 11, 30);
	EXPECT_EQ(r.channel[2].panning, 0);
	r.HandleEvent(0xB2, 121, 0);
	EXPECT_EQ(r.channel[2].volume, 100);
	EXPECT_EQ(r.channel[2].expression, 127);
	EXPECT_EQ(r.channel[2].panning, 0);	// left alone by the reset
	EXPECT_EQ(r.channel[2].rpn, 0x3FFF);
	// NRPN data entry changes nothing.
	r.HandleEvent(0xB0, 99, 0);
	r.HandleEvent(0xB0, 98, 0);
	r.HandleEvent(0xB0, 6, 40);
	EXPECT_EQ(r.channel[0].pitch_sensitivity, 200);
	EXPECT_TRUE(r.channel[0].nrpn_mode);
}

// Data bytes are seven bits: larger values are masked rather than indexing past the tables.
TEST(SampleRenderer, DataBytesAreMaskedToSevenBits)
{
	SineSynth s;
	s.r->HandleEvent(0x90, 200, 300);
	ASSERT_EQ(s.Running(), 1);
	EXPECT_EQ(s.r->voice[0].note, 200 & 127);
	EXPECT_EQ(s.r->voice[0].velocity, 300 & 127);
	s.r->HandleEvent(0xB0, 7 + 128, 255);
	EXPECT_EQ(s.r->channel[0].volume, 127);
	s.r->HandleEvent(0xA0, 200, 1000);
	EXPECT_EQ(s.r->voice[0].velocity, 1000 & 127);
	s.r->HandleEvent(0xC0, 255, 0);
	EXPECT_EQ(s.r->channel[0].program, 127);
	std::vector<float> out = RenderFrames(*s.r, 4410);
	EXPECT_GT(PeakOf(out, 0, 4410), 0.0f);
}

TEST(SampleRenderer, NoteOffAndVelocityZero)
{
	SineSynth s;
	s.r->HandleEvent(0x90, 60, 100);
	s.r->HandleEvent(0x90, 60, 0);
	EXPECT_TRUE(s.r->voice[0].status & VOICE_RELEASING);
	// With the sustain pedal down a note off only marks the voice; lifting it releases.
	s.r->Reset();
	s.r->HandleEvent(0xB0, 64, 127);
	s.r->HandleEvent(0x90, 62, 100);
	s.r->HandleEvent(0x80, 62, 0);
	EXPECT_FALSE(s.r->voice[0].status & VOICE_RELEASING);
	EXPECT_TRUE(s.r->voice[0].status & NOTE_SUSTAIN);
	s.r->HandleEvent(0xB0, 64, 0);
	EXPECT_TRUE(s.r->voice[0].status & VOICE_RELEASING);
	// A repeated key releases the earlier voice before the new one starts.
	s.r->Reset();
	s.r->HandleEvent(0x90, 64, 100);
	s.r->HandleEvent(0x90, 64, 100);
	EXPECT_EQ(s.Running(), 2);
	EXPECT_TRUE(s.r->voice[0].status & VOICE_RELEASING);
	EXPECT_FALSE(s.r->voice[1].status & VOICE_RELEASING);
	// All sounds off fades every voice within one block and frees it.
	s.r->HandleEvent(0xB0, 120, 0);
	RenderFrames(*s.r, 64);
	EXPECT_EQ(s.Running(), 0);
}

TEST(SampleRenderer, VoicesAreStolenFromReleasingNotesOnly)
{
	midi_voices = 4;	// raised to 16
	SineSynth s;
	midi_voices = 32;
	ASSERT_EQ(s.r->voices, 16);
	for (int k = 0; k < 16; ++k)
	{
		s.r->HandleEvent(0x90, 40 + k, 100);
	}
	s.r->HandleEvent(0x90, 70, 100);
	EXPECT_EQ(s.r->lost_notes, 1);
	EXPECT_EQ(s.r->cut_notes, 0);
	s.r->HandleEvent(0x80, 45, 0);
	s.r->HandleEvent(0x90, 71, 100);
	EXPECT_EQ(s.r->cut_notes, 1);
	EXPECT_EQ(s.r->lost_notes, 1);
	EXPECT_EQ(s.r->voice[5].note, 71);
	EXPECT_FALSE(s.r->voice[5].status & VOICE_RELEASING);
}

// The voice count follows the setting within bounds: at least 16, and a huge setting is not a
// huge allocation.
TEST(SampleRenderer, VoiceCountIsBounded)
{
	struct Case { int setting, voices; };
	const Case cases[] = { { -5, 16 }, { 4, 16 }, { 16, 16 }, { 100, 100 }, { 1024, 1024 }, { 100000, 1024 }, { INT_MAX, 1024 } };
	for (const Case &c : cases)
	{
		midi_voices = c.setting;
		Renderer r(RATE, "");
		r.Reset();
		EXPECT_EQ(r.voices, c.voices) << c.setting;
	}
	midi_voices = 32;
}

TEST(SampleRenderer, OutputBufferContract)
{
	SineSynth s;
	float buf[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
	s.r->ComputeOutput(buf, 0);
	s.r->ComputeOutput(buf, -3);
	EXPECT_EQ(buf[0], 1);
	EXPECT_EQ(buf[7], 8);
	s.r->ComputeOutput(buf, 4);
	for (float f : buf) EXPECT_EQ(f, 0.0f);
	// A long block grows the scratch buffer and is filled whole.
	s.r->HandleEvent(0x90, 69, 127);
	std::vector<float> big(2 * 10000, 5.f);
	s.r->ComputeOutput(big.data(), 10000);
	EXPECT_GT(PeakOf(big, 0, 10000), 0.05f);
	EXPECT_LT(PeakOf(big, 0, 10000), 1.0f);
}

// A region without a sample rate or root frequency cannot be given a pitch: the loader refuses
// the patch, and a region that reaches the renderer anyway is skipped.
TEST(SampleRenderer, RegionsWithoutPitchAreRefused)
{
	SampleSynthSetup setup;
	PatchFile p;
	PatchSample ps = LoopedSine();
	ps.root_freq = 0;
	p.samples.push_back(ps);
	setup.Add("noroot.pat", BuildPatch(p));
	p.samples[0] = LoopedSine();
	p.samples[0].rate = 0;
	setup.Add("norate.pat", BuildPatch(p));
	ASSERT_EQ(setup.Configure("bank 0\n0 noroot\n1 norate\n"), 0);
	Renderer r(RATE, "");
	r.Reset();
	r.MarkInstrument(0, 0, 0);
	r.MarkInstrument(0, 0, 1);
	EXPECT_EQ(r.load_missing_instruments(), 2);
	EXPECT_EQ(tonebank[0]->instrument[0], nullptr);

	Instrument ip;
	ip.samples = 1;
	ip.sample = (Sample *)calloc(1, sizeof(Sample));
	ip.sample->type = INST_SF2;
	ip.sample->high_freq = 1e9f;
	ip.sample->high_vel = 127;
	ip.sample->sample_rate = 44100;
	ip.sample->data_length = 100 << FRACTION_BITS;
	static float data[102];
	ip.sample->data = data;
	ip.sample->root_freq = 0;
	tonebank[0]->instrument[2] = &ip;
	r.HandleEvent(0xC0, 2, 0);
	r.HandleEvent(0x90, 60, 100);
	EXPECT_EQ(r.voice[0].status, 0);
	tonebank[0]->instrument[2] = nullptr;
}

TEST(SampleRenderer, DefaultInstrumentPlaysProgramMinusOne)
{
	SampleSynthSetup setup;
	PatchFile p;
	p.samples.push_back(LoopedSine());
	setup.Add("sine.pat", BuildPatch(p));
	ASSERT_EQ(setup.Configure("default sine\n"), 0);
	EXPECT_STREQ(def_instr_name.GetChars(), "sine");
	Renderer r(RATE, "");
	r.Reset();
	EXPECT_EQ(r.default_program, -1);
	for (int c = 0; c < 16; ++c) EXPECT_EQ(r.channel[c].program, -1);
	r.HandleEvent(0x90, 69, 127);
	std::vector<float> out = RenderFrames(r, 8820);
	EXPECT_NEAR(MeasurePeriod(out, 1000, 8820), RATE / 440.0, 0.3);
	// A default that cannot be loaded changes nothing.
	EXPECT_EQ(r.set_default_instrument("missing"), -1);
	EXPECT_EQ(r.default_program, -1);
}

TEST(SampleRenderer, PanningFromControllerAndPatch)
{
	SineSynth s;
	s.r->HandleEvent(0xB0, 10, 0);
	s.r->HandleEvent(0x90, 69, 127);
	std::vector<float> out = RenderFrames(*s.r, 4410);
	EXPECT_GT(PeakOf(out, 0, 4410, 0), 0.05f);
	EXPECT_EQ(PeakOf(out, 0, 4410, 1), 0.0f);
	s.r->Reset();
	s.r->HandleEvent(0xB0, 10, 127);
	s.r->HandleEvent(0x90, 69, 127);
	out = RenderFrames(*s.r, 4410);
	EXPECT_EQ(PeakOf(out, 0, 4410, 0), 0.0f);
	EXPECT_GT(PeakOf(out, 0, 4410, 1), 0.05f);

	float l, r;
	Renderer::compute_pan(0.5, INST_GUS, l, r);
	EXPECT_NEAR(l, sqrt(0.5), 1e-4);
	EXPECT_NEAR(r, sqrt(0.5), 1e-4);
	Renderer::compute_pan(0.25, INST_SF2, l, r);
	EXPECT_NEAR(l, sqrt(0.75), 1e-6);
	EXPECT_NEAR(r, 0.5, 1e-6);
	Renderer::compute_pan(-1, INST_SF2, l, r);
	EXPECT_EQ(l, 1);
	EXPECT_EQ(r, 0);
}

// The key frequency table is built on first use; renderers on several threads may make that
// first use at once and all see the same finished table.
TEST(SampleRenderer, KeyFrequenciesFromAnyThread)
{
	std::vector<std::thread> threads;
	std::vector<int> wrong(8, 0);
	for (int t = 0; t < 8; ++t)
	{
		threads.emplace_back([t, &wrong] {
			for (int k = 0; k < 256; ++k)
			{
				if (note_to_freq(k) != float(key_to_freq(k & 127))) wrong[t]++;
			}
		});
	}
	for (std::thread &t : threads) t.join();
	for (int w : wrong) EXPECT_EQ(w, 0);
	EXPECT_FLOAT_EQ(note_to_freq(69), 440000.f);
	EXPECT_FLOAT_EQ(note_to_freq(0), 8175.7988f);
}
