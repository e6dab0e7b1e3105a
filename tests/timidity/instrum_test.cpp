// GUS patch loading: the header checks, sample conversion (8/16-bit, signed/unsigned, reversed),
// loop points in fixed point with their fractions (and clamped into the data), key scaling,
// envelope limits, stripping, the tremolo and vibrato conversions, and damaged or oversized files
// refused without ending the program.
#include <gtest/gtest.h>

#include <memory>

#include "timidity.h"
#include "support/samplesynth.h"
#include "support/consolecapture.h"

using namespace testsupport;
using namespace Timidity;

namespace
{

struct PatchLoader : SampleSynthSetup
{
	Renderer r{ 44100, "" };

	PatchLoader()
	{
		Configure("");
	}

	// Loads a patch written from p; null when refused.
	std::unique_ptr<Instrument> Load(const PatchFile &p, int pan = -1, int note = -1, int strip_loop = -1, int strip_env = -1,
		int strip_tail = -1)
	{
		Add("test.pat", BuildPatch(p));
		return std::unique_ptr<Instrument>(load_instrument(&r, "test", 0, pan, note, strip_loop, strip_env, strip_tail));
	}
};

PatchFile OneSample(const PatchSample &ps)
{
	PatchFile p;
	p.samples.push_back(ps);
	return p;
}

}

TEST(GUSPatch, DamagedFilesAreRefused)
{
	PatchLoader l;
	struct Case { const char *what; std::function<void(PatchFile &)> damage; };
	const Case cases[] = {
		{ "magic", [](PatchFile &p) { p.magic = "GF2PATCH110"; } },
		{ "old version", [](PatchFile &p) { p.magic = "GF1PATCH100"; } },
		{ "two instruments", [](PatchFile &p) { p.instruments = 2; } },
		{ "two layers", [](PatchFile &p) { p.layers = 2; } },
		{ "no samples", [](PatchFile &p) { p.forced_sample_count = 0; } },
		{ "more samples than written", [](PatchFile &p) { p.forced_sample_count = 3; } },
		{ "data longer than the file", [](PatchFile &p) { p.samples[0].forced_length = 100000; } },
		{ "negative data length", [](PatchFile &p) { p.samples[0].forced_length = 0xFFFFFF00u; } },
		{ "empty data", [](PatchFile &p) { p.samples[0].wave.clear(); p.samples[0].loop_end = 0; } },
		{ "no root frequency", [](PatchFile &p) { p.samples[0].root_freq = 0; } },
		{ "no sample rate", [](PatchFile &p) { p.samples[0].rate = 0; } },
	};
	for (const Case &c : cases)
	{
		PatchFile p = OneSample(LoopedSine());
		p.samples.push_back(LoopedSine());
		c.damage(p);
		EXPECT_EQ(l.Load(p), nullptr) << c.what;
	}
	// Files cut short anywhere are refused.
	std::string whole = BuildPatch(OneSample(LoopedSine()));
	for (size_t len : { size_t(0), size_t(100), size_t(129 + 63), size_t(239), size_t(239 + 95), whole.size() - 1 })
	{
		l.Add("cut.pat", whole.substr(0, len));
		EXPECT_EQ(load_instrument(&l.r, "cut", 0, -1, -1, -1, -1, -1), nullptr) << len;
	}
	// A later version loads; a missing file is null.
	PatchFile p = OneSample(LoopedSine());
	p.magic = "GF1PATCH120";
	EXPECT_NE(l.Load(p), nullptr);
	EXPECT_EQ(load_instrument(&l.r, "nonexistent", 0, -1, -1, -1, -1, -1), nullptr);
	EXPECT_EQ(load_instrument(&l.r, nullptr, 0, -1, -1, -1, -1, -1), nullptr);
}

// A sample too large for the renderer fails its instrument with a message; the program goes on.
TEST(GUSPatch, OversizedSamplesFailTheInstrumentOnly)
{
	PatchLoader l;
	PatchSample ps = LoopedSine();
	ps.eightbit = true;
	ps.wave.assign(MAX_SAMPLE_FRAMES + 1, 0);
	ps.loop_end = 100;
	std::unique_ptr<Instrument> ip;
	std::string printed = CaptureConsole([&] { ip = l.Load(OneSample(ps)); });
	EXPECT_EQ(ip, nullptr);
	EXPECT_NE(printed.find("test: sample 0 is too large"), std::string::npos) << printed;
	// The largest allowed one loads.
	ps.wave.resize(MAX_SAMPLE_FRAMES);
	ip = l.Load(OneSample(ps));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->sample->data_length, MAX_SAMPLE_FRAMES << FRACTION_BITS);
	// A header that claims 2 GB is refused before anything is read.
	ps.wave.resize(10);
	ps.forced_length = 0x7FFFFFF0;
	printed = CaptureConsole([&] { ip = l.Load(OneSample(ps)); });
	EXPECT_EQ(ip, nullptr);
	EXPECT_NE(printed.find("too large"), std::string::npos);
}

TEST(GUSPatch, LoopPointsInFixedPoint)
{
	PatchLoader l;
	// 16-bit: 1000 bytes with the loop at 200..600 bytes are 500 samples, loop 100..300.
	PatchSample ps;
	ps.wave = SineWave(50, 10);
	ps.loop_start = 100;
	ps.loop_end = 300;
	ps.modes = 0x04;
	ps.fractions = 0x3A;
	std::unique_ptr<Instrument> ip = l.Load(OneSample(ps));
	ASSERT_NE(ip, nullptr);
	Sample *sp = ip->sample;
	EXPECT_EQ(sp->data_length, 500 << 12);
	EXPECT_EQ(sp->loop_start, (100 << 12) + (10 << 8));
	EXPECT_EQ(sp->loop_end, (300 << 12) + (3 << 8));
	EXPECT_EQ(sp->data[500], sp->data[499]);	// the guard

	// Loop points outside the data are clamped into it.
	ps.loop_start = 450;
	ps.loop_end = 4000;
	ps.fractions = 0xF0;
	ip = l.Load(OneSample(ps));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->sample->loop_start, 450 << 12);
	EXPECT_EQ(ip->sample->loop_end, 500 << 12);
	ps.loop_start = -20;
	ps.loop_end = 10;
	ip = l.Load(OneSample(ps));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->sample->loop_start, 0);
	EXPECT_EQ(ip->sample->loop_end, (10 << 12) + (15 << 8));
	ps.loop_start = 300;
	ps.loop_end = 200;
	ps.fractions = 0;
	ip = l.Load(OneSample(ps));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->sample->loop_start, ip->sample->loop_end);
}

TEST(GUSPatch, SampleConversion)
{
	PatchLoader l;
	struct Case { bool eightbit, unsigned_data; };
	for (Case c : { Case{ true, false }, Case{ true, true }, Case{ false, false }, Case{ false, true } })
	{
		PatchSample ps;
		ps.eightbit = c.eightbit;
		ps.unsigned_data = c.unsigned_data;
		ps.wave = { 0, 16384, 32767, -32768, -16384 };
		std::unique_ptr<Instrument> ip = l.Load(OneSample(ps));
		ASSERT_NE(ip, nullptr);
		const float *d = ip->sample->data;
		EXPECT_EQ(ip->sample->data_length, 5 << 12);
		EXPECT_EQ(d[0], 0.f);
		EXPECT_NEAR(d[1], c.eightbit ? 64 / 127.f : 16384 / 32767.f, 1e-6);
		EXPECT_EQ(d[2], 1.f);
		EXPECT_EQ(d[3], -1.f);
		EXPECT_NEAR(d[4], c.eightbit ? -64 / 128.f : -0.5f, 1e-6);
		EXPECT_EQ(d[5], d[4]);
	}
	// Backward data is reversed, its loop mirrored, and it becomes a forward loop.
	PatchSample ps;
	ps.wave = { 100, 200, 300, 400, 500, 600, 700, 800 };
	ps.modes = 0x10;
	ps.loop_start = 1;
	ps.loop_end = 3;
	std::unique_ptr<Instrument> ip = l.Load(OneSample(ps));
	ASSERT_NE(ip, nullptr);
	EXPECT_NEAR(ip->sample->data[0], 800 / 32767.f, 1e-7);
	EXPECT_NEAR(ip->sample->data[7], 100 / 32767.f, 1e-7);
	EXPECT_EQ(ip->sample->data[8], ip->sample->data[7]);
	EXPECT_EQ(ip->sample->loop_start, 5 << 12);
	EXPECT_EQ(ip->sample->loop_end, 7 << 12);
	EXPECT_EQ(ip->sample->modes & (0x10 | 0x04), 0x04);
}

TEST(GUSPatch, KeyScalingEnvelopeAndPanning)
{
	PatchLoader l;
	struct Case { uint16_t factor; int expected; };
	for (Case c : { Case{ 0, 0 }, Case{ 1, 1024 }, Case{ 2, 2048 }, Case{ 512, 512 }, Case{ 2048, 2048 }, Case{ 3000, 1024 } })
	{
		PatchSample ps = LoopedSine();
		ps.scale_factor = c.factor;
		std::unique_ptr<Instrument> ip = l.Load(OneSample(ps));
		ASSERT_NE(ip, nullptr);
		EXPECT_EQ(ip->sample->scale_factor, c.expected) << c.factor;
		EXPECT_EQ(ip->sample->scale_note, 60);
	}
	// A fixed key replaces the scaling.
	std::unique_ptr<Instrument> ip = l.Load(OneSample(LoopedSine()), -1, 36);
	EXPECT_EQ(ip->sample->scale_factor, 0);
	EXPECT_EQ(ip->sample->scale_note, 36);

	PatchSample ps = LoopedSine();
	const uint8_t offsets[6] = { 0, 255, 128, 4, 252, 5 };
	memcpy(ps.offsets, offsets, 6);
	ip = l.Load(OneSample(ps));
	const uint8_t limited[6] = { 5, 251, 128, 5, 251, 5 };
	EXPECT_EQ(memcmp(ip->sample->envelope.gf1_offsets, limited, 6), 0);

	// Balance 0 is hard left; a panning argument overrides it.
	ps.balance = 0;
	ip = l.Load(OneSample(ps));
	EXPECT_EQ(ip->sample->panning, -500);
	EXPECT_EQ(ip->sample->left_pan, 1.f);
	EXPECT_EQ(ip->sample->right_pan, 0.f);
	ip = l.Load(OneSample(ps), 127);
	EXPECT_EQ(ip->sample->panning, 500);
	ip = l.Load(OneSample(ps), 64 + 128);
	EXPECT_EQ(ip->sample->panning, 64 * 1000 / 127 - 500);
}

// Stripping works only on patches whose description is empty; other patches keep their loops.
TEST(GUSPatch, Stripping)
{
	PatchLoader l;
	PatchSample ps = LoopedSine();
	ps.modes = 0x04 | 0x08 | 0x20 | 0x40;
	ps.offsets[0] = 100;
	ps.offsets[1] = 200;
	ps.rates[2] = 7;
	PatchFile p = OneSample(ps);
	std::unique_ptr<Instrument> ip = l.Load(p, -1, -1, 1, 1, -1);
	EXPECT_EQ(ip->sample->modes & (0x04 | 0x08 | 0x10 | 0x20), 0);
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_EQ(ip->sample->envelope.gf1_offsets[i], 251);
		EXPECT_EQ(ip->sample->envelope.gf1_rates[i], 63);
	}
	p.description = "Copyright someone";
	ip = l.Load(p, -1, -1, 1, 1, -1);
	EXPECT_EQ(ip->sample->modes & (0x04 | 0x08 | 0x20), 0x04 | 0x08 | 0x20);
	EXPECT_EQ(ip->sample->envelope.gf1_offsets[0], 100);
	// The tail after the loop end goes.
	ps = LoopedSine();
	ps.loop_end = 200;
	ip = l.Load(OneSample(ps), -1, -1, -1, -1, 1);
	EXPECT_EQ(ip->sample->data_length, 200 << 12);
}

TEST(GUSPatch, TremoloAndVibratoConversions)
{
	PatchLoader l;
	PatchSample ps = LoopedSine();
	ps.tremolo_sweep = 10;
	ps.tremolo_rate = 255;
	ps.tremolo_depth = 50;
	ps.vibrato_sweep = 10;
	ps.vibrato_rate = 50;
	ps.vibrato_depth = 30;
	std::unique_ptr<Instrument> ip = l.Load(OneSample(ps));
	Sample *sp = ip->sample;
	// Control ratio 44 at 44100 Hz.
	EXPECT_EQ(sp->tremolo_sweep_step, int(float((44 * 38) << 16) / (44100.f * 10)));
	EXPECT_EQ(sp->tremolo_phase_step, int(float((44 * 255) << 5) / (38 * 44100.f)));
	EXPECT_EQ(sp->tremolo_depth, 50);
	EXPECT_EQ(sp->vibrato_control_ratio, int(38 * 44100.f / (50 * 64)));
	EXPECT_EQ(sp->vibrato_sweep_step, int(double(sp->vibrato_control_ratio) * 38 * 65536 / (44100.0 * 10)));
	EXPECT_EQ(sp->vibrato_depth, 30);
	// Either of rate and depth at 0 turns the effect off.
	ps.tremolo_depth = 0;
	ps.vibrato_rate = 0;
	ip = l.Load(OneSample(ps));
	EXPECT_EQ(ip->sample->tremolo_phase_step, 0);
	EXPECT_EQ(ip->sample->tremolo_sweep_step, 0);
	EXPECT_EQ(ip->sample->vibrato_control_ratio, 0);
}

// Several regions: the note picks the region whose window holds its frequency.
TEST(GUSPatch, RegionsByFrequency)
{
	SampleSynthSetup setup;
	PatchFile p;
	PatchSample low = LoopedSine(64);
	low.low_freq = 0;
	low.high_freq = 300000;
	PatchSample high = LoopedSine(32);
	high.root_freq = low.root_freq;	// plays an octave up at the same key
	high.low_freq = 300001;
	high.high_freq = 20000000;
	p.samples = { low, high };
	setup.Add("two.pat", BuildPatch(p));
	ASSERT_EQ(setup.Configure("bank 0\n0 two\n"), 0);
	Renderer r(44100, "");
	r.Reset();
	r.MarkInstrument(0, 0, 0);
	ASSERT_EQ(r.load_missing_instruments(), 0);
	for (int key : { 57, 69 })
	{
		r.Reset();
		r.HandleEvent(0x90, key, 127);
		std::vector<float> out = RenderFrames(r, 22050);
		double expected = 44100 / (440.0 * pow(2.0, (key - 69) / 12.0));
		if (key == 69) expected /= 2;
		EXPECT_NEAR(MeasurePeriod(out, 1000, 22050), expected, expected * 0.003) << key;
	}
}
