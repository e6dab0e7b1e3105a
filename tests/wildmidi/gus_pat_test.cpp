// The second synthesizer's patch loader: header checks, sample conversion of every data layout,
// envelope rates, loop fixes, refused samples, and the patch options applied on loading.
#include <gtest/gtest.h>

#include <math.h>

#include "wildmidi_lib.h"
#include "support/wildmidisynth.h"
#include "support/consolecapture.h"

using namespace testsupport;

namespace
{

// A patch of one sample with these raw bytes as its data (the builder writes 16-bit words; an
// 8-bit layout is built by writing the bytes as the words' halves).
std::string RawPatch(const std::string &data, uint8_t modes, uint32_t loop_start, uint32_t loop_end, uint8_t fractions = 0)
{
	PatchFile p;
	PatchSample ps;
	ps.wave.clear();
	ps.modes = modes;
	ps.fractions = fractions;
	p.samples.push_back(ps);
	std::string s = BuildPatch(p);
	// Sample header at 239: patch the data length, loop points and modes (the builder counted
	// none of the data), then append the data.
	auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 255); };
	put32(239 + 8, uint32_t(data.size()));
	put32(239 + 12, loop_start);
	put32(239 + 16, loop_end);
	s[239 + 55] = char(modes);
	return s + data;
}

std::vector<int> Samples(const _sample *s)
{
	std::vector<int> out;
	for (uint32_t i = 0; i < (s->data_length >> 10); ++i) out.push_back(s->data[i]);
	return out;
}

struct Loaded
{
	WildMidiSetup setup;
	_sample *samples = nullptr;
	std::string printed;
	Loaded(const std::string &file)
	{
		std::string path = setup.Add("p.pat", file);
		_WM_SampleRate = 44100;
		printed = CaptureConsole([&] { samples = _WM_load_gus_pat(path.c_str(), 0); });
	}
	~Loaded() { _WM_free_samples(samples); }
};

}

TEST(WildMidiGusPat, ConvertsEveryLayout)
{
	// x0..x9 = 10, 20, ... 100 as 8-bit signed values.
	std::string s8, u8, s16, u16;
	for (int i = 0; i < 10; ++i)
	{
		int v = (i + 1) * 10;
		s8 += char(v);
		u8 += char(v ^ 0x80);
		s16 += char(0x34);
		s16 += char(v);
		u16 += char(0x34);
		u16 += char(v ^ 0x80);
	}
	auto x = [](std::initializer_list<int> idx, int scale) { std::vector<int> r; for (int i : idx) r.push_back(((i + 1) * 10) * 256 + scale); return r; };
	const std::vector<int> plain = x({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 0);
	const std::vector<int> pingpong = x({ 0, 1, 2, 3, 4, 5, 4, 3, 2, 3, 4, 5, 6, 7, 8, 9 }, 0);
	const std::vector<int> reversed = x({ 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }, 0);
	const std::vector<int> revping = x({ 9, 8, 7, 6, 5, 4, 3, 2, 3, 4, 5, 4, 3, 2, 1, 0 }, 0);
	struct Case { const char *name; std::string data; uint8_t modes; int width; std::vector<int> expect; uint32_t ls, le; };
	const Case cases[] =
	{
		{ "8s", s8, 0x00, 1, plain, 2, 5 },
		{ "8u", u8, 0x02, 1, plain, 2, 5 },
		{ "16s", s16, 0x01, 2, x({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 0x34), 2, 5 },
		{ "16u", u16, 0x03, 2, x({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 0x34), 2, 5 },
		{ "8sp", s8, 0x08, 1, pingpong, 5, 11 },
		{ "8up", u8, 0x0A, 1, pingpong, 5, 11 },
		{ "16sp", s16, 0x09, 2, x({ 0, 1, 2, 3, 4, 5, 4, 3, 2, 3, 4, 5, 6, 7, 8, 9 }, 0x34), 5, 11 },
		{ "8sr", s8, 0x10, 1, reversed, 5, 8 },
		{ "16ur", u16, 0x13, 2, x({ 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }, 0x34), 5, 8 },
		{ "8srp", s8, 0x18, 1, revping, 5, 11 },
		{ "16urp", u16, 0x1B, 2, x({ 9, 8, 7, 6, 5, 4, 3, 2, 3, 4, 5, 4, 3, 2, 1, 0 }, 0x34), 5, 11 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Loaded l(RawPatch(c.data, uint8_t(c.modes | 0x04), 2 * c.width, 5 * c.width));
		ASSERT_NE(l.samples, nullptr);
		EXPECT_EQ(Samples(l.samples), c.expect);
		EXPECT_EQ(l.samples->loop_start, c.ls << 10);
		EXPECT_EQ(l.samples->loop_end, c.le << 10);
		EXPECT_EQ(l.samples->loop_size, (c.le - c.ls) << 10);
		EXPECT_EQ(l.samples->modes & (0x02 | 0x08 | 0x10), 0);
		// Two zero samples follow the data.
		uint32_t n = l.samples->data_length >> 10;
		EXPECT_EQ(l.samples->data[n], 0);
		EXPECT_EQ(l.samples->data[n + 1], 0);
	}
}

// Wherever the loop lies in the sample, the converted loop of a reversed ping-pong sample is one
// period of the unrolled loop: x[E-1] down to x[S] and back up to x[E], its end the value of its
// start. Each row: sample length, loop start and end in samples.
TEST(WildMidiGusPat, ReversedPingPongLoopIsOnePeriod)
{
	struct Case { uint32_t n, s, e; };
	const Case cases[] = { { 10, 2, 5 }, { 10, 1, 3 }, { 12, 7, 10 }, { 40, 30, 38 }, { 9, 0, 8 } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.n << " " << c.s << " " << c.e);
		std::string data;
		for (uint32_t i = 0; i < c.n; ++i) data += char(i + 1);
		Loaded l(RawPatch(data, 0x04 | 0x08 | 0x10, c.s, c.e));
		ASSERT_NE(l.samples, nullptr);
		std::vector<int> out = Samples(l.samples);
		ASSERT_EQ(out.size(), c.n + 2 * (c.e - c.s));
		std::vector<int> period;
		for (uint32_t i = c.e; i-- > c.s; ) period.push_back(int(i + 1) * 256);
		for (uint32_t i = c.s + 1; i <= c.e; ++i) period.push_back(int(i + 1) * 256);
		uint32_t ls = l.samples->loop_start >> 10, le = l.samples->loop_end >> 10;
		ASSERT_EQ(le - ls, 2 * (c.e - c.s));
		ASSERT_LE(le, out.size());
		EXPECT_EQ(std::vector<int>(out.begin() + ls, out.begin() + le), period);
		EXPECT_EQ(out[le], out[ls]);
	}
}

TEST(WildMidiGusPat, RefusesDamagedFiles)
{
	PatchFile good;
	good.samples.push_back(LoopedSine());
	std::string ok = BuildPatch(good);
	std::string old = ok;
	old.replace(0, 11, "GF1PATCH100");
	std::string badmagic = ok;
	badmagic[3] = 'X';
	std::string twoinst = ok;
	twoinst[82] = 2;
	std::string twolayer = ok;
	twolayer[151] = 2;
	std::string truncated = ok.substr(0, ok.size() - 10);
	std::string longer = ok;
	longer[198] = 2;	// a second sample header that is not there
	PatchFile zerorate = good;
	zerorate.samples[0].rate = 0;
	PatchFile zeroroot = good;
	zeroroot.samples[0].root_freq = 0;
	struct Case { const char *name; std::string file; bool loads; const char *message; };
	const Case cases[] =
	{
		{ "good", ok, true, "" },
		{ "old header", old, true, "" },
		{ "238 bytes", ok.substr(0, 238), false, "ERROR File corrupt (too short)" },
		{ "bad magic", badmagic, false, "ERROR Invalid or Unsuported file format (unsupported format)" },
		{ "two instruments", twoinst, false, "(unsupported format)" },
		{ "two layers", twolayer, false, "(unsupported format)" },
		{ "data cut short", truncated, false, "(sample data past the end of the file)" },
		{ "sample header missing", longer, false, "(too short)" },
		{ "rate 0", BuildPatch(zerorate), false, "(sample rate or root frequency of 0)" },
		{ "root 0", BuildPatch(zeroroot), false, "(sample rate or root frequency of 0)" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Loaded l(c.file);
		EXPECT_EQ(l.samples != nullptr, c.loads);
		EXPECT_NE(l.printed.find(c.message), std::string::npos) << l.printed;
		if (!c.loads)
		{
			// The failure names the file.
			EXPECT_NE(l.printed.find("ERROR Unable to load"), std::string::npos);
			EXPECT_NE(l.printed.find("p.pat"), std::string::npos);
		}
	}
	// 239 bytes with no samples: nothing loaded, nothing reported.
	std::string empty = ok.substr(0, 239);
	empty[198] = 0;
	Loaded l(empty);
	EXPECT_EQ(l.samples, nullptr);
	EXPECT_EQ(l.printed, "");
}

TEST(WildMidiGusPat, LoopPointsSwappedAndClamped)
{
	std::string data(100, '\0');
	// Start beyond end: exchanged, each fraction nibble going with its point (start 60 + 3/16,
	// end 20 + 1/16 become start 20 + 1/16, end 60 + 3/16).
	Loaded swapped(RawPatch(data, 0x04, 60, 20, 0x13));
	ASSERT_NE(swapped.samples, nullptr);
	EXPECT_EQ(swapped.samples->loop_start, (20u << 10) + 1 * 64);
	EXPECT_EQ(swapped.samples->loop_end, (60u << 10) + 3 * 64);
	// A loop end past the data is pulled back to the data's end.
	Loaded clamped(RawPatch(data, 0x04, 20, 5000, 0xF0));
	ASSERT_NE(clamped.samples, nullptr);
	EXPECT_EQ(clamped.samples->loop_end, 100u << 10);
	EXPECT_EQ(clamped.samples->loop_start, 20u << 10);
	// A ping-pong loop past the data unrolls within it.
	Loaded pp(RawPatch(data, 0x0C, 90, 500));
	ASSERT_NE(pp.samples, nullptr);
	EXPECT_EQ(pp.samples->data_length, (100u + 18) << 10);
	// A loop of no length plays once.
	Loaded none(RawPatch(data, 0x04, 30, 30));
	ASSERT_NE(none.samples, nullptr);
	EXPECT_EQ(none.samples->modes & 0x04, 0);
}

TEST(WildMidiGusPat, OversizedSampleFailsWithAMessage)
{
	// 3 million 8-bit samples unrolled by a 1-million loop exceed what 22.10 positions address.
	std::string data(3000000, '\0');
	Loaded l(RawPatch(data, 0x08, 1000000, 2000000));
	EXPECT_EQ(l.samples, nullptr);
	EXPECT_NE(l.printed.find("(sample too long)"), std::string::npos) << l.printed;
}

TEST(WildMidiGusPat, EnvelopeRatesAndTargets)
{
	EXPECT_FLOAT_EQ(env_time_table[1], 0.091728f);
	EXPECT_FLOAT_EQ(env_time_table[63], 0.001456f);
	EXPECT_FLOAT_EQ(env_time_table[255], 0.745472f);
	EXPECT_EQ(env_time_table[0x40], 0.f);
	PatchFile p;
	PatchSample ps = LoopedSine();
	ps.modes |= 0x40;
	// Release times 0.1, 0.5, 0.3 s (about): counts giving those times in range 1 (8 x 0.091728).
	auto rate_for = [](double seconds) { return uint8_t(0x40 | int(lround(0.091728 * 8 / seconds))); };
	ps.rates[0] = 0x40;	// invalid: zero count
	ps.rates[1] = 63;
	ps.rates[2] = 1;
	ps.rates[3] = rate_for(0.1);
	ps.rates[4] = rate_for(0.5);
	ps.rates[5] = rate_for(0.3);
	ps.offsets[1] = 200;
	p.samples.push_back(ps);
	testing::internal::CaptureStderr();
	Loaded l(BuildPatch(p));
	std::string err = testing::internal::GetCapturedStderr();
	ASSERT_NE(l.samples, nullptr);
	EXPECT_NE(err.find("_WM_load_gus_pat: Warning: found invalid envelope(0) rate setting in"), std::string::npos) << err;
	const _sample *s = l.samples;
	auto rate = [](float t) { return int32_t(4194303.0 / double(float(44100) * t)); };
	EXPECT_EQ(s->env_rate[0], rate(env_time_table[63]));
	EXPECT_EQ(s->env_rate[2], rate(env_time_table[1]));
	EXPECT_EQ(s->env_target[1], 200 * 16448);
	EXPECT_EQ(s->env_rate[3], rate(env_time_table[rate_for(0.5)]));
	EXPECT_EQ(s->env_rate[4], rate(env_time_table[rate_for(0.3)]));
	EXPECT_EQ(s->env_rate[5], rate(env_time_table[rate_for(0.1)]));
	EXPECT_EQ(s->env_target[6], 0);
	EXPECT_EQ(s->env_rate[6], rate(env_time_table[63]));
	// increment divisor from the root frequency and rate.
	EXPECT_EQ(s->inc_div, uint32_t((uint64_t(ps.root_freq) * 512 / ps.rate) * 2));
}
