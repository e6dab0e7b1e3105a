// Envelopes, tremolo and mixing of the sample synthesizer: the GUS envelope's segments, sustain
// and release; the SoundFont envelope's delay, attack, decay, sustain and release; the fade-out of
// killed voices; tremolo; and notes rendered through both kinds.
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

const float RATE = 44100;

// A renderer and a voice on a hand-made region, for driving the envelopes directly.
struct EnvelopeBench
{
	Renderer r{ RATE, "" };
	Sample sp;
	Voice v;

	EnvelopeBench(int type)
	{
		memset(&sp, 0, sizeof(sp));
		memset(&v, 0, sizeof(v));
		sp.type = uint8_t(type);
		v.sample = &sp;
		v.status = VOICE_RUNNING;
		v.attenuation = type == INST_GUS ? 1.f : 0.f;
		v.left_pan = v.right_pan = 1;
	}
};

// The per-frame peak level of the left channel, over windows of w frames.
std::vector<float> Levels(const std::vector<float> &out, int w)
{
	std::vector<float> levels;
	for (size_t i = 0; i + w <= out.size() / 2; i += w)
	{
		levels.push_back(PeakOf(out, i, i + w, 0));
	}
	return levels;
}

}

TEST(GUSEnvelope, SegmentsRunToTheirLevelsAndSkipEqualOnes)
{
	EnvelopeBench b(INST_GUS);
	const uint8_t offsets[6] = { 200, 200, 100, 100, 10, 10 };
	for (int i = 0; i < 6; ++i)
	{
		b.sp.envelope.gf1_offsets[i] = offsets[i];
		b.sp.envelope.gf1_rates[i] = 0x3F;	// the largest step of the finest scale
	}
	b.v.envelope.Init(&b.r, &b.v);
	GF1Envelope &e = b.v.envelope.gf1;
	EXPECT_EQ(e.stage, 1);
	EXPECT_EQ(e.target, 200 << 22);
	EXPECT_GT(e.increment, 0);
	int updates = 0;
	while (e.stage == 1 && updates < 100000)
	{
		EXPECT_FALSE(e.Update(&b.v));
		updates++;
	}
	EXPECT_EQ(updates, ((200 << 22) + e.rate[0] - 1) / e.rate[0]);
	// Segment 1 ends where segment 0 did, so it is skipped: the next target is segment 2's.
	EXPECT_EQ(e.stage, 3);
	EXPECT_EQ(e.target, 100 << 22);
	EXPECT_LT(e.increment, 0);
	EXPECT_EQ(e.volume, 200 << 22);
}

TEST(GUSEnvelope, SustainHoldsAndReleaseRampsAway)
{
	EnvelopeBench b(INST_GUS);
	b.sp.modes = PATCH_SUSTAIN | PATCH_LOOPEN;
	for (int i = 0; i < 6; ++i)
	{
		b.sp.envelope.gf1_offsets[i] = uint8_t(i < 3 ? 240 : 20);
		b.sp.envelope.gf1_rates[i] = 0x3F;
	}
	b.v.status |= VOICE_LPE;
	b.v.envelope.Init(&b.r, &b.v);
	GF1Envelope &e = b.v.envelope.gf1;
	for (int i = 0; i < 100000 && e.updating; ++i) e.Update(&b.v);
	EXPECT_FALSE(e.updating);
	EXPECT_EQ(e.stage, 3);
	EXPECT_EQ(e.volume, 240 << 22);
	EXPECT_TRUE(b.v.status & VOICE_SUSTAINING);

	// Without mode 0x40 the release ramps to 0 at the last segment's rate, then the loop is off so
	// the data plays out silently.
	b.v.status = VOICE_RUNNING | VOICE_LPE | VOICE_RELEASING;
	e.Release(&b.v);
	EXPECT_EQ(e.stage, 6);
	EXPECT_EQ(e.target, 0);
	EXPECT_EQ(e.increment, -e.rate[5]);
	EXPECT_TRUE(e.updating);
	for (int i = 0; i < 100000 && e.updating; ++i) EXPECT_FALSE(e.Update(&b.v));
	EXPECT_EQ(e.volume, 0);
	EXPECT_FALSE(b.v.status & VOICE_LPE);
	EXPECT_TRUE(b.v.status & VOICE_RUNNING);

	// With modes 0x40 and 0x20 the release plays segments 3 to 5.
	EnvelopeBench c(INST_GUS);
	c.sp.modes = PATCH_SUSTAIN | PATCH_NO_SRELEASE;
	for (int i = 0; i < 6; ++i)
	{
		c.sp.envelope.gf1_offsets[i] = uint8_t(i < 3 ? 240 : (i == 3 ? 120 : 30));
		c.sp.envelope.gf1_rates[i] = 0x3F;
	}
	c.v.envelope.Init(&c.r, &c.v);
	for (int i = 0; i < 100000 && c.v.envelope.gf1.updating; ++i) c.v.envelope.gf1.Update(&c.v);
	c.v.status |= VOICE_RELEASING;
	c.v.envelope.gf1.Release(&c.v);
	EXPECT_EQ(c.v.envelope.gf1.stage, 4);
	EXPECT_EQ(c.v.envelope.gf1.target, 120 << 22);
}

TEST(GUSEnvelope, RateConversion)
{
	EnvelopeBench b(INST_GUS);
	struct Case { uint8_t rate; int expected; };
	// The low six bits shifted by 3 x (3 - scale), x 44100 / rate x control ratio (44), << 9.
	const Case cases[] = { { 0x3F, (63 << 9) * 44 << 9 }, { 0x41, (1 << 6) * 44 << 9 }, { 0xC1, 44 << 9 }, { 0x00, 0 } };
	for (const Case &c : cases)
	{
		for (int i = 0; i < 6; ++i) b.sp.envelope.gf1_rates[i] = c.rate;
		b.v.envelope.Init(&b.r, &b.v);
		EXPECT_EQ(b.v.envelope.gf1.rate[0], c.expected) << int(c.rate);
	}
}

TEST(SF2Envelope, StagesByTheClock)
{
	// Attack at or below -32768 timecents reaches full level in the first update.
	EnvelopeBench b(INST_SF2);
	const short instant[6] = { -32768, -32768, -32768, -32768, 0, -32768 };
	memcpy(b.sp.envelope.sf2_times, instant, sizeof(instant));
	b.v.envelope.Init(&b.r, &b.v);
	SF2Envelope &e = b.v.envelope.sf2;
	EXPECT_EQ(e.stage, 0);
	EXPECT_EQ(b.v.left_mix, 0.f);
	EXPECT_FALSE(b.v.envelope.Update(&b.v));
	EXPECT_EQ(e.stage, 4);
	EXPECT_FALSE(e.updating);
	EXPECT_EQ(e.volume, 0.f);
	EXPECT_TRUE(b.v.status & VOICE_SUSTAINING);

	// A release during the delay starts from full level and, at -32768, ends in the next update:
	// the voice is shut off and reported finished.
	EnvelopeBench d(INST_SF2);
	const short delayed[6] = { 5000, 0, 0, 0, 0, -32768 };
	memcpy(d.sp.envelope.sf2_times, delayed, sizeof(delayed));
	d.v.envelope.Init(&d.r, &d.v);
	EXPECT_FALSE(d.v.envelope.Update(&d.v));
	EXPECT_EQ(d.v.envelope.sf2.stage, 0);
	d.v.envelope.Release(&d.v);
	EXPECT_EQ(d.v.envelope.sf2.stage, 5);
	EXPECT_EQ(d.v.envelope.sf2.volume, 0.f);
	EXPECT_TRUE(d.v.envelope.Update(&d.v));
	EXPECT_EQ(d.v.envelope.sf2.stage, 6);
	EXPECT_FALSE(d.v.envelope.sf2.updating);
	EXPECT_TRUE(d.v.status & VOICE_STOPPING);

	// A release in the attack converts the linear level to centibels.
	EnvelopeBench a(INST_SF2);
	const short slow[6] = { -32768, 1200, 0, 0, 0, 0 };
	memcpy(a.sp.envelope.sf2_times, slow, sizeof(slow));
	a.v.envelope.Init(&a.r, &a.v);
	a.v.envelope.Update(&a.v);
	a.v.envelope.Update(&a.v);
	float linear = a.v.envelope.sf2.volume;
	EXPECT_EQ(a.v.envelope.sf2.stage, 1);
	EXPECT_NEAR(linear, 2 * (44 / 44100.0) / 2, 1e-6);	// two updates of a two-second attack
	a.v.envelope.Release(&a.v);
	EXPECT_NEAR(a.v.envelope.sf2.volume, -200 * log10(linear), 1e-3);
}

namespace
{

// A synthesizer whose bank 0 program 0 comes from a SoundFont with the given instrument
// generators.
struct FontSynth : SampleSynthSetup
{
	std::unique_ptr<Renderer> r;

	explicit FontSynth(std::vector<SF2Gen> igens)
	{
		std::string path = Add("sine.sf2", BuildSF2(SineFont(0, 0, igens)));
		EXPECT_EQ(Configure("soundfont " + path + "\n"), 0);
		r.reset(new Renderer(RATE, ""));
		r->Reset();
		r->MarkInstrument(0, 0, 0);
		EXPECT_EQ(r->load_missing_instruments(), 0);
	}
};

}

TEST(SF2Envelope, RenderedAttackDecayAndRelease)
{
	// Attack 0 timecents (one second, linear), decay 0 timecents to 200 cB of attenuation,
	// release -1200 timecents (half a second over 960 cB).
	FontSynth s({ SF2Gen{ 33, -12000 }, SF2Gen{ 34, 0 }, SF2Gen{ 35, -32768 }, SF2Gen{ 36, 0 }, SF2Gen{ 37, 200 }, SF2Gen{ 38, -1200 } });
	s.r->HandleEvent(0x90, 60, 127);
	std::vector<float> out = RenderFrames(*s.r, 44100 * 3);
	std::vector<float> lv = Levels(out, 441);	// 10 ms windows
	ASSERT_GT(lv.size(), 250u);
	float top = *std::max_element(lv.begin(), lv.end());
	ASSERT_GT(top, 0.01f);
	// Linear attack: a quarter and a half of the way up after 0.25 s and 0.5 s.
	EXPECT_NEAR(lv[25] / top, 0.25, 0.03);
	EXPECT_NEAR(lv[50] / top, 0.5, 0.03);
	// The peak is at the end of the attack; by 2.5 s the decay reached 200 cB (a tenth).
	EXPECT_NEAR(lv[250] / top, 0.1, 0.01);
	// The pitch: the root key plays the data at its own rate.
	EXPECT_NEAR(MeasurePeriod(out, 44100 * 2, 44100 * 3), 64 * RATE / 32000, 0.05);

	s.r->HandleEvent(0x80, 60, 0);
	std::vector<float> rel = RenderFrames(*s.r, 44100);
	std::vector<float> rlv = Levels(rel, 441);
	// -1200 timecents: 960 cB in half a second, so after 0.25 s it is 480 cB further down.
	EXPECT_NEAR(rlv[25] / lv[250], pow(10.0, -480 / 200.0), 0.002);
	EXPECT_EQ(rlv[60], 0.f);
	EXPECT_EQ(s.r->voice[0].status, 0);
}

// The delay is measured in frames played before each block, so with blocks of one control
// period a delay of -12000 timecents (43 frames) ends at the second period.
TEST(SF2Envelope, ShortDelayStartsInTheFirstPeriods)
{
	FontSynth s({ SF2Gen{ 33, -12000 }, SF2Gen{ 34, -32768 } });
	s.r->HandleEvent(0x90, 60, 127);
	std::vector<float> out = RenderFrames(*s.r, 200, 44);
	EXPECT_EQ(PeakOf(out, 0, 44), 0.f);
	EXPECT_GT(PeakOf(out, 44, 200), 0.05f);
}

TEST(Mixing, KilledVoicesFadeWithinTwentyFrames)
{
	FontSynth s({});
	s.r->HandleEvent(0x90, 60, 127);
	RenderFrames(*s.r, 4410);
	s.r->HandleEvent(0xB0, 120, 0);
	EXPECT_TRUE(s.r->voice[0].status & VOICE_STOPPING);
	std::vector<float> out = RenderFrames(*s.r, 100);
	EXPECT_GT(PeakOf(out, 0, 10), 0.f);
	EXPECT_EQ(PeakOf(out, 20, 100), 0.f);
	EXPECT_EQ(s.r->voice[0].status, 0);

	// A stopping voice whose gains are both 0 mixes nothing and is freed.
	s.r->HandleEvent(0x90, 60, 127);
	RenderFrames(*s.r, 100);
	s.r->voice[0].left_mix = s.r->voice[0].right_mix = 0;
	s.r->voice[0].status |= VOICE_STOPPING;
	float buf[2 * 30];
	s.r->ComputeOutput(buf, 30);
	for (float f : buf) EXPECT_EQ(f, 0.f);
	EXPECT_EQ(s.r->voice[0].status, 0);
}

TEST(Mixing, TremoloModulatesTheLevel)
{
	SampleSynthSetup setup;
	PatchFile p;
	PatchSample ps = LoopedSine();
	ps.tremolo_rate = 200;
	ps.tremolo_depth = 128;
	p.samples.push_back(ps);
	setup.Add("trem.pat", BuildPatch(p));
	p.samples[0].tremolo_depth = 0;
	setup.Add("flat.pat", BuildPatch(p));
	ASSERT_EQ(setup.Configure("bank 0\n0 trem\n1 flat\n"), 0);
	Renderer r(RATE, "");
	r.Reset();
	r.MarkInstrument(0, 0, 0);
	r.MarkInstrument(0, 0, 1);
	ASSERT_EQ(r.load_missing_instruments(), 0);
	// At this output rate the patch's rate byte converts to less than one phase unit per
	// period; a faster step is set by hand.
	EXPECT_EQ(tonebank[0]->instrument[0]->sample->tremolo_phase_step, 0);
	EXPECT_EQ(tonebank[0]->instrument[0]->sample->tremolo_depth, 128);
	tonebank[0]->instrument[0]->sample->tremolo_phase_step = 2000;
	EXPECT_EQ(tonebank[0]->instrument[1]->sample->tremolo_phase_step, 0);

	auto spread = [&](int program) {
		r.Reset();
		r.HandleEvent(0xC0, program, 0);
		r.HandleEvent(0x90, 69, 127);
		std::vector<float> out = RenderFrames(r, 44100);
		std::vector<float> lv = Levels(out, 441);
		float lo = 1, hi = 0;
		for (size_t i = 10; i < lv.size(); ++i)
		{
			lo = std::min(lo, lv[i]);
			hi = std::max(hi, lv[i]);
		}
		return lo / hi;
	};
	EXPECT_GT(spread(1), 0.98f);
	EXPECT_LT(spread(0), 0.8f);
}
