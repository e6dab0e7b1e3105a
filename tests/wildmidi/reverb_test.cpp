// The second synthesizer's room reverb: the taps of the default room, silence in and out, the
// reset, and an impulse coming back later as an echo; the song option that switches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "reverb.h"
#include "wildmidi_lib.h"
#include "support/wildmidisynth.h"

using namespace testsupport;

TEST(WildMidiReverb, DefaultRoomTaps)
{
	_rvb *r = _WM_init_reverb(44100, 16.875f, 22.5f, 8.4375f, 16.875f);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->l_buf_size, 4434);
	EXPECT_EQ(r->r_buf_size, 4434);
	const int32_t lsp[8] = { 588, 534, 887, 1473, 1620, 1475, 1437, 1201 };
	const int32_t rsp[8] = { 1201, 1437, 1475, 1620, 1473, 887, 534, 588 };
	const int32_t lin[4] = { 4434, 3269, 2240, 1630 };
	const int32_t rin[4] = { 1630, 2240, 3269, 4434 };
	for (int i = 0; i < 8; ++i)
	{
		EXPECT_EQ(r->l_sp_in[i], lsp[i]) << i;
		EXPECT_EQ(r->r_sp_in[i], rsp[i]) << i;
	}
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(r->l_in[i], lin[i]) << i;
		EXPECT_EQ(r->r_in[i], rin[i]) << i;
	}
	_WM_free_reverb(r);
	_WM_free_reverb(nullptr);
}

TEST(WildMidiReverb, SilenceImpulseAndReset)
{
	_rvb *r = _WM_init_reverb(44100, 16.875f, 22.5f, 8.4375f, 16.875f);
	ASSERT_NE(r, nullptr);
	std::vector<int32_t> buf(2 * 2000, 0);
	_WM_do_reverb(r, buf.data(), int(buf.size()));
	for (int32_t v : buf) ASSERT_EQ(v, 0);
	// An impulse on the left comes back after the shortest path (534 frames), not before.
	std::vector<int32_t> imp(2 * 3000, 0);
	imp[0] = 1000000;
	_WM_do_reverb(r, imp.data(), int(imp.size()));
	EXPECT_EQ(imp[0], 1000000);
	bool early = false, echo = false;
	for (int f = 1; f < 3000; ++f)
	{
		bool loud = imp[2 * f] != 0 || imp[2 * f + 1] != 0;
		// The read positions started 2000 frames ahead of this block's first write.
		if (loud && f + 2000 < 534 + 2000) early = true;
		if (loud) echo = true;
	}
	EXPECT_FALSE(early);
	EXPECT_TRUE(echo);
	int32_t lout = r->l_out, lsp0 = r->l_sp_in[0];
	_WM_reset_reverb(r);
	EXPECT_EQ(r->l_out, lout);
	EXPECT_EQ(r->l_sp_in[0], lsp0);
	std::vector<int32_t> after(2 * 5000, 0);
	_WM_do_reverb(r, after.data(), int(after.size()));
	for (int32_t v : after) ASSERT_EQ(v, 0);
	_WM_free_reverb(r);
}

// Option bit 4 runs the song's mix through its reverb: a short one-shot then rings on.
TEST(WildMidiReverb, SongOption)
{
	WildMidiSetup s;
	PatchFile p;
	PatchSample ps;
	ps.wave.assign(2000, 20000);
	ps.rate = 44100;
	ps.root_freq = 261626;
	p.samples.push_back(ps);
	s.Add("shot.pat", BuildPatch(p));
	ASSERT_EQ(s.Init("dir " + s.dir.Path() + "\n0 shot\n"), 0);
	float tail[2] = { 0, 0 };
	for (int reverb : { 0, 4 })
	{
		WildMidi_Renderer r;
		r.SetOption(WM_MO_REVERB, reverb);
		EXPECT_EQ(WildMidi_GetInfo(r.Song())->mixer_options, reverb);
		r.ShortEvent(0x90, 60, 127);
		std::vector<float> out = RenderFrames(r, 8000);
		tail[reverb / 4] = PeakOf(out, 3000, 8000);
	}
	EXPECT_EQ(tail[0], 0.f);
	EXPECT_GT(tail[1], 0.f);
}

// Truncating the equaliser coefficients can leave a low band's pole on or beyond z = 1 at some
// output rates; a held level then makes that filter's output grow until it overflows. At every
// rate two seconds of a steady loud input, then silence, leave a tail that dies down.
TEST(WildMidiReverb, EveryRateStaysBounded)
{
	for (int rate : { 11025, 22050, 29650, 32000, 44100, 48000, 49716, 65535 })
	{
		SCOPED_TRACE(rate);
		_rvb *r = _WM_init_reverb(rate, 16.875f, 22.5f, 8.4375f, 16.875f);
		ASSERT_NE(r, nullptr);
		for (int k = 0; k < RVB_FILTERS; ++k)
		{
			// The denominator at z = 1, in 1024ths: positive unless a zero there cancels it.
			double at1 = 1024 + r->coeff[3][k] + r->coeff[4][k];
			double num1 = r->coeff[0][k] + r->coeff[1][k] + r->coeff[2][k];
			EXPECT_TRUE(at1 > 0 || (at1 == 0 && num1 == 0)) << k;
		}
		std::vector<int32_t> buf(2 * 1024);
		int64_t peak = 0;
		for (int frame = 0; frame < rate * 8; frame += 1024)
		{
			int32_t in = frame < rate * 2 ? 20000 : 0;
			std::fill(buf.begin(), buf.end(), in);
			_WM_do_reverb(r, buf.data(), int(buf.size()));
			if (frame >= rate * 6)
			{
				for (int32_t v : buf) peak = std::max(peak, v < 0 ? -int64_t(v) : int64_t(v));
			}
		}
		EXPECT_LT(peak, 20000) << peak;
		_WM_free_reverb(r);
	}
}
