// Reading sample data at a voice's pitch: the end of unlooped data, forward and bidirectional
// loops (also with steps longer than the loop), loops too short to play, vibrato, the bounds on
// the step, and samples resampled once at load time.
#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <string.h>

#include "timidity.h"
#include "support/samplesynth.h"

using namespace testsupport;
using namespace Timidity;

namespace
{

// A renderer with a scratch buffer, a region over a ramp of samples (value i at index i) and a
// voice on it.
struct ResampleBench
{
	Renderer r{ 44100, "" };
	Sample sp;
	Voice v;
	std::vector<float> data;

	ResampleBench(int samples, int loop_start = 0, int loop_end = 0, int modes = 0)
	{
		std::vector<float> scratch(2 * 4096);
		r.ComputeOutput(scratch.data(), 4096);
		data.resize(samples + 2);
		for (int i = 0; i < samples; ++i) data[i] = float(i);
		data[samples] = float(samples - 1);
		memset(&sp, 0, sizeof(sp));
		memset(&v, 0, sizeof(v));
		sp.data = data.data();
		sp.data_length = samples << FRACTION_BITS;
		sp.loop_start = loop_start << FRACTION_BITS;
		sp.loop_end = loop_end << FRACTION_BITS;
		sp.modes = uint16_t(modes);
		sp.sample_rate = 44100;
		sp.root_freq = 440000;
		sp.type = INST_SF2;
		v.sample = &sp;
		v.status = VOICE_RUNNING | ((modes & PATCH_LOOPEN) ? VOICE_LPE : 0);
		v.step = 1 << FRACTION_BITS;
	}

	std::vector<float> Read(int &count)
	{
		float *p = resample_voice(&r, &v, &count);
		return std::vector<float>(p, p + std::max(count, 0));
	}
};

}

TEST(Resample, UnloopedDataEndsInsideTheBlock)
{
	ResampleBench b(100);
	int count = 256;
	std::vector<float> got = b.Read(count);
	// 101 frames were read (the last at the very end); all but one are mixed.
	EXPECT_EQ(count, 100);
	EXPECT_EQ(b.v.status, 0);
	for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], float(i));

	// Interpolation between neighbours at half-sample steps.
	ResampleBench h(100);
	h.v.step = 2048;
	count = 4;
	got = h.Read(count);
	EXPECT_EQ(count, 4);
	EXPECT_EQ(got, (std::vector<float>{ 0, 0.5f, 1, 1.5f }));
	EXPECT_EQ(h.v.position, 4 * 2048);
}

// A loop walk may stop past the loop end; when the release then switches the loop off, the
// voice ends there without reading beyond its data.
TEST(Resample, ReleasedLoopPastTheEndReadsNothing)
{
	for (bool vibrato : { false, true })
	{
		ResampleBench b(100, 10, 100, PATCH_LOOPEN);
		b.v.step = 5 << FRACTION_BITS;
		b.v.position = (100 + 3) << FRACTION_BITS;
		b.v.vibrato_control_ratio = vibrato ? 10 : 0;
		b.v.status &= ~VOICE_LPE;
		int count = 64;
		b.Read(count);
		EXPECT_LT(count, 0) << vibrato;
		EXPECT_EQ(b.v.status, 0) << vibrato;
	}
}

TEST(Resample, ForwardLoopWraps)
{
	ResampleBench b(100, 10, 20, PATCH_LOOPEN);
	b.v.position = 18 << FRACTION_BITS;
	int count = 6;
	std::vector<float> got = b.Read(count);
	EXPECT_EQ(count, 6);
	EXPECT_EQ(got, (std::vector<float>{ 18, 19, 20, 11, 12, 13 }));
	EXPECT_EQ(b.v.status & VOICE_RUNNING, VOICE_RUNNING);

	// A step longer than the loop stays inside the data, however many loops it spans.
	ResampleBench big(100, 10, 13, PATCH_LOOPEN);
	big.v.step = 50 << FRACTION_BITS;
	count = 4096;
	got = big.Read(count);
	EXPECT_EQ(count, 4096);
	EXPECT_EQ(got[0], 0);	// the data before the loop plays first
	for (size_t i = 1; i < got.size(); ++i)
	{
		ASSERT_GE(got[i], 10);
		ASSERT_LE(got[i], 13);
	}
}

TEST(Resample, BidirectionalLoopReflects)
{
	// A position that overshoots the loop end by d continues backwards from the end minus d.
	ResampleBench b(100, 10, 20, PATCH_LOOPEN | PATCH_BIDIR);
	b.v.position = (19 << FRACTION_BITS) + 2048;
	int count = 1;
	b.Read(count);
	EXPECT_EQ(b.v.position, (19 << FRACTION_BITS) + 2048);
	EXPECT_EQ(b.v.step, -(1 << FRACTION_BITS));
	count = 12;
	std::vector<float> got = b.Read(count);
	EXPECT_EQ(got[0], 19.5f);
	EXPECT_EQ(got[9], 10.5f);
	// 9.5 lies before the loop start: reflected to 10.5, forward again.
	EXPECT_EQ(got[10], 10.5f);
	EXPECT_EQ(got[11], 11.5f);
	EXPECT_GT(b.v.step, 0);

	// Before the loop the data plays forward; steps longer than the loop stay inside it.
	ResampleBench big(100, 40, 42, PATCH_LOOPEN | PATCH_BIDIR);
	big.v.step = 37 << FRACTION_BITS;
	count = 4096;
	got = big.Read(count);
	EXPECT_EQ(got[0], 0);
	EXPECT_EQ(got[1], 37);
	for (size_t i = 2; i < got.size(); ++i)
	{
		ASSERT_GE(got[i], 40);
		ASSERT_LE(got[i], 42);
	}
}

TEST(Resample, LoopsShorterThanTwoUnitsPlayUnlooped)
{
	ResampleBench b(50, 10, 10, PATCH_LOOPEN);
	b.sp.loop_end = b.sp.loop_start + 1;
	int count = 100;
	b.Read(count);
	EXPECT_FALSE(b.v.status & VOICE_LPE);
	EXPECT_EQ(b.v.status, 0);
	EXPECT_EQ(count, 50);
}

TEST(Resample, VibratoSteps)
{
	// The cache slot of each of the 64 phases.
	const int slots[] = { 15, 14, 0, 0, 31, 31, 16 };
	const int phases[] = { 0, 1, 15, 16, 47, 48, 63 };
	for (int i = 0; i < 7; ++i) EXPECT_EQ(vib_phase_to_inc_ptr(phases[i]), slots[i]) << phases[i];

	// With depth 0 the vibrato step is the plain step.
	ResampleBench b(100, 0, 100, PATCH_LOOPEN);
	b.v.base_frequency = 523251;
	b.r.Reset();
	b.v.channel = 0;
	b.r.voice[0] = b.v;
	b.r.recompute_freq(0);
	int plain = b.r.voice[0].step;
	EXPECT_EQ(plain, int(44100.0 * b.r.voice[0].frequency / (440000.0 * 44100) * 4096));
	b.r.voice[0].vibrato_control_ratio = 10;
	for (int i = 0; i < 70; ++i) EXPECT_EQ(update_vibrato(44100, &b.r.voice[0], 0), plain);
	EXPECT_EQ(update_vibrato(44100, &b.r.voice[0], 1), -plain);

	// With depth the step follows the sine of the phase.
	b.sp.vibrato_depth = 64;
	b.r.voice[0].vibrato_phase = 0;
	memset(b.r.voice[0].vibrato_steps, 0, sizeof(b.r.voice[0].vibrato_steps));
	double exact = 44100.0 * b.r.voice[0].frequency / (440000.0 * 44100) * 4096;
	// Phases 1 to 15 each fill a cache slot of their own.
	for (int i = 1; i < 16; ++i)
	{
		int s = update_vibrato(44100, &b.r.voice[0], 0);
		double want = exact * pow(2.0, sin(0.006135923151542565 * i * 0.015625) * (64 << 7) / 98304.0);
		EXPECT_NEAR(s, want, 1.0) << i;
	}
}

// The step of a voice is never 0 (the loop walks divide by it) and never larger than the
// positions can take.
TEST(Resample, StepsAreBounded)
{
	ResampleBench b(100, 0, 100, PATCH_LOOPEN);
	b.r.Reset();
	b.v.base_frequency = 0.001f;
	b.r.voice[0] = b.v;
	b.r.recompute_freq(0);
	EXPECT_EQ(b.r.voice[0].step, 1);
	b.r.voice[0].base_frequency = 1e12f;
	b.r.recompute_freq(0);
	EXPECT_EQ(b.r.voice[0].step, 1 << 24);
	// A backwards-running voice keeps its direction.
	b.r.voice[0].step = -5;
	b.r.voice[0].base_frequency = 440000;
	b.r.recompute_freq(0);
	EXPECT_EQ(b.r.voice[0].step, -4096);
}

// A fixed-pitch patch without a loop (a drum) is resampled once at load time and then played one
// data value per output frame.
TEST(Resample, FixedPitchSamplesAreResampledAtLoad)
{
	SampleSynthSetup setup;
	PatchFile p;
	PatchSample ps;
	ps.wave = SineWave(64, 40);	// 2560 samples
	ps.rate = 32000;
	ps.root_freq = 500000;
	p.samples.push_back(ps);
	setup.Add("drum.pat", BuildPatch(p));
	ASSERT_EQ(setup.Configure("drumset 0\n36 drum\n"), 0);
	Renderer r(44100, "");
	r.Reset();
	r.MarkInstrument(0, 1, 36);
	ASSERT_EQ(r.load_missing_instruments(), 0);
	Instrument *ip = drumset[0]->instrument[36];
	ASSERT_NE(ip, nullptr);
	Sample *sp = ip->sample;
	EXPECT_EQ(sp->sample_rate, 0);
	EXPECT_EQ(sp->scale_factor, 0);
	EXPECT_EQ(sp->scale_note, 36);
	// Key 36 is 65.4 Hz against the recorded 500 Hz: a = 32000 x 65.4 / (500 x 44100).
	double a = 32000.0 * note_to_freq(36) / (500000.0 * 44100);
	EXPECT_NEAR(sp->data_length, (2560 << FRACTION_BITS) / a, sp->data_length * 1e-6);
	int frames = sp->data_length >> FRACTION_BITS;

	// The note plays exactly its remaining data, then the voice is free.
	r.HandleEvent(0x99, 36, 127);
	std::vector<float> out = RenderFrames(r, frames + 1000, 1000);
	EXPECT_EQ(r.voice[0].status, 0);
	EXPECT_GT(PeakOf(out, frames - 500, frames), 0.01f);
	EXPECT_EQ(PeakOf(out, frames, frames + 1000), 0.f);
	// The pitch is the recorded one slowed down by a: a period of 64 / a frames (within the
	// truncation of the fixed-point step).
	EXPECT_NEAR(MeasurePeriod(out, 0, frames - 100), 64 / a, 64 / a * 0.005);
}

// Resampling at load time by hand: a fixed-pitch region at half the output rate doubles in length;
// its first value is the first sample, the inner values a cubic through the four samples around
// the position, the last a straight line, and the loop points scale with the data.
TEST(Resample, FixedPitchResamplingIsCubicBetweenStraightEnds)
{
	Renderer r(44100, "");
	const int samples = 10;
	const float src[samples + 1] = { 0, 3, -2, 5, 1, 4, -3, 2, 6, -1, -1 };
	Sample sp;
	memset(&sp, 0, sizeof(sp));
	sp.data = (float *)safe_malloc(sizeof(src));
	memcpy(sp.data, src, sizeof(src));
	sp.data_length = samples << FRACTION_BITS;
	sp.loop_start = 3 << FRACTION_BITS;
	sp.loop_end = 7 << FRACTION_BITS;
	sp.scale_note = 69;
	sp.sample_rate = 44100;
	sp.root_freq = 2 * note_to_freq(69);
	pre_resample(&r, &sp);

	ASSERT_EQ(sp.sample_rate, 0);
	ASSERT_EQ(sp.data_length, 2 * samples << FRACTION_BITS);
	EXPECT_EQ(sp.loop_start, 6 << FRACTION_BITS);
	EXPECT_EQ(sp.loop_end, 14 << FRACTION_BITS);
	const int n = 2 * samples;
	const int incr = ((samples - 1) << FRACTION_BITS) / n;
	EXPECT_EQ(sp.data[0], src[0]);
	int ofs = incr;
	for (int i = 1; i < n - 1; ++i, ofs += incr)
	{
		int x = ofs >> FRACTION_BITS;
		double a = src[x > 0 ? x - 1 : 0], b = src[x], c = src[x + 1], d = src[x + 2];
		double f = (ofs & FRACTION_MASK) / 4096.0;
		double want = b + (f / 6) * ((6 * c - 3 * b - 2 * a - d) + f * (3 * (a - 2 * b + c) + f * (3 * (b - c) - a + d)));
		EXPECT_NEAR(sp.data[i], want, 1e-4) << "value " << i;
	}
	int x = ofs >> FRACTION_BITS;
	double f = (ofs & FRACTION_MASK) / 4096.0;
	EXPECT_NEAR(sp.data[n - 1], src[x] + (src[x + 1] - src[x]) * f, 1e-4);
	free(sp.data);
}
