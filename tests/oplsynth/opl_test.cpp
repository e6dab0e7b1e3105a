// The OPL cores as a listener hears them: single notes at the frequency their registers give,
// silence when nothing is keyed, the same bytes twice, and registers outside the chip ignored.
#include <math.h>
#include <memory>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "opl.h"

namespace
{

struct CoreCase
{
	const char *name;
	OPLEmul *(*create)(bool);
	bool stereoAlways;	// frames are left/right pairs whatever the flag
	bool bankOneNeedsOPL3Mode = true;	// the cycle-stepped chip mixes both banks in either mode
};

// A silent chip: the cycle-stepped core's silent operators still give -1 on their negative
// half-waves, as the chip does.
const float SILENCE = 2.f / 10240;

const CoreCase cores[] = {
	{ "YM3812", YM3812Create, false },
	{ "DBOPL", DBOPLCreate, true },
	{ "OPL3", JavaOPLCreate, true },
	{ "VraskOPL3", VraskOPL3Create, true, false },
};

// Keys one two-operator voice on channel ch: a silent modulator (or a modulating one when
// modLevel is below 63), a carrier at full level with instant attack and a held sustain.
void KeyNote(OPLEmul *opl, int ch, int fnum, int block, int wave = 0, int modLevel = 63, int feedback = 0,
	int connection = 0, int carrierAttack = 15)
{
	static const int modOffset[9] = { 0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12 };
	int m = modOffset[ch], c = m + 3;
	opl->WriteReg(0x01, 0x20);
	opl->WriteReg(0x20 + m, 0x21);
	opl->WriteReg(0x20 + c, 0x21);
	opl->WriteReg(0x40 + m, modLevel);
	opl->WriteReg(0x40 + c, 0x00);
	opl->WriteReg(0x60 + m, 0xF0);
	opl->WriteReg(0x60 + c, carrierAttack << 4);
	opl->WriteReg(0x80 + m, 0x00);
	opl->WriteReg(0x80 + c, 0x00);
	opl->WriteReg(0xE0 + m, wave);
	opl->WriteReg(0xE0 + c, wave);
	opl->WriteReg(0xC0 + ch, 0x30 | (feedback << 1) | connection);
	opl->WriteReg(0xA0 + ch, fnum & 0xFF);
	opl->WriteReg(0xB0 + ch, 0x20 | (block << 2) | (fnum >> 8));
}

std::vector<float> Render(OPLEmul *opl, int frames, bool stereo)
{
	std::vector<float> buf(size_t(frames) * (stereo ? 2 : 1), 0.f);
	opl->Update(buf.data(), frames);
	return buf;
}

// The left (or only) channel of a rendered block.
std::vector<float> Left(const std::vector<float> &buf, bool stereo)
{
	if (!stereo) return buf;
	std::vector<float> out;
	for (size_t i = 0; i < buf.size(); i += 2) out.push_back(buf[i]);
	return out;
}

int ZeroCrossings(const std::vector<float> &s)
{
	int n = 0;
	for (size_t i = 1; i < s.size(); ++i)
	{
		if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
	}
	return n;
}

float Peak(const std::vector<float> &s)
{
	float p = 0;
	for (float v : s) p = fmaxf(p, fabsf(v));
	return p;
}

double NoteHz(int fnum, int block)
{
	return fnum * double(OPL_SAMPLE_RATE) / double(1 << (20 - block));
}

class OPLCores : public ::testing::TestWithParam<CoreCase> {};

// Each row: F-number and block; the sine carrier must cross zero twice per period.
struct NoteCase { int fnum, block; };
const NoteCase notes[] = { { 577, 4 }, { 345, 3 }, { 1023, 5 }, { 600, 2 }, { 400, 6 } };

TEST_P(OPLCores, ANoteSoundsAtItsRegisterFrequency)
{
	const CoreCase &core = GetParam();
	for (const NoteCase &n : notes)
	{
		std::unique_ptr<OPLEmul> opl(core.create(false));
		KeyNote(opl.get(), 0, n.fnum, n.block);
		auto s = Left(Render(opl.get(), OPL_SAMPLE_RATE, core.stereoAlways), core.stereoAlways);
		double hz = ZeroCrossings(s) / 2.0;
		EXPECT_NEAR(hz, NoteHz(n.fnum, n.block), NoteHz(n.fnum, n.block) * 0.01 + 2)
			<< core.name << " fnum " << n.fnum << " block " << n.block;
		EXPECT_GT(Peak(s), 0.3f) << core.name;
		EXPECT_LT(Peak(s), 0.5f) << core.name;
	}
}

TEST_P(OPLCores, NothingKeyedIsSilenceAndZeroFramesChangeNothing)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> opl(core.create(true));
	auto s = Render(opl.get(), 4096, true);
	EXPECT_LT(Peak(s), SILENCE) << core.name;

	float guard[4] = { 1.f, 2.f, 3.f, 4.f };
	KeyNote(opl.get(), 0, 577, 4);
	opl->Update(guard, 0);
	EXPECT_EQ(guard[0], 1.f);
	EXPECT_EQ(guard[3], 4.f);
}

TEST_P(OPLCores, TheSameWritesRenderTheSameBytes)
{
	const CoreCase &core = GetParam();
	std::vector<float> runs[2];
	for (auto &run : runs)
	{
		std::unique_ptr<OPLEmul> opl(core.create(true));
		KeyNote(opl.get(), 0, 577, 4, 1, 20, 5);
		KeyNote(opl.get(), 3, 345, 5, 2, 30, 3, 1);
		opl->WriteReg(0xBD, 0xE0 | 0x1F);	// deep tremolo and vibrato, every drum
		run = Render(opl.get(), 20000, true);
	}
	ASSERT_EQ(runs[0].size(), runs[1].size());
	EXPECT_EQ(memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0) << core.name;
}

TEST_P(OPLCores, AReleasedNoteFadesToSilence)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> opl(core.create(false));
	KeyNote(opl.get(), 0, 577, 4);
	opl->WriteReg(0x83, 0x0F);	// fastest release on the carrier
	Render(opl.get(), 2000, true);
	opl->WriteReg(0xB0, 0x11);	// key off, same frequency
	Render(opl.get(), 4000, true);
	auto s = Render(opl.get(), 2000, true);
	EXPECT_LT(Peak(s), SILENCE) << core.name;
}

TEST_P(OPLCores, InvalidRegistersChangeNothingAudible)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> a(core.create(false)), b(core.create(false));
	KeyNote(a.get(), 0, 577, 4);
	KeyNote(b.get(), 0, 577, 4);
	for (int r : { 0x26, 0x27, 0x2E, 0x2F, 0x36, 0x4E, 0xA9, 0xAF, 0xB9, 0xBE, 0xC9, 0xCF, 0xD0, 0x66, 0xF6 })
	{
		b->WriteReg(r, 0xFF);
	}
	b->WriteReg(0x40, 0x300 | 63);	// bits above 8 of the value are dropped
	auto sa = Render(a.get(), 8000, true), sb = Render(b.get(), 8000, true);
	EXPECT_EQ(memcmp(sa.data(), sb.data(), sa.size() * sizeof(float)), 0) << core.name;
}

INSTANTIATE_TEST_SUITE_P(Cores, OPLCores, ::testing::ValuesIn(cores),
	[](const ::testing::TestParamInfo<CoreCase> &info) { return std::string(info.param.name); });

// The OPL2 core alone: mono or stereo by its flag, one bank, and waveform writes lost while the
// waveform-select bit is clear.
TEST(YM3812Core, WritesToTheSecondBankActOnTheFirst)
{
	std::unique_ptr<OPLEmul> a(YM3812Create(false)), b(YM3812Create(false));
	KeyNote(a.get(), 0, 577, 4);
	KeyNote(b.get(), 0, 345, 4);
	b->WriteReg(0x1A0, 577 & 0xFF);
	b->WriteReg(0x1B0, 0x20 | (4 << 2) | (577 >> 8));
	auto sa = Render(a.get(), 4000, false), sb = Render(b.get(), 4000, false);
	EXPECT_EQ(memcmp(sa.data(), sb.data(), sa.size() * sizeof(float)), 0);
}

TEST(YM3812Core, WaveformWritesWithoutTheEnableAreLost)
{
	std::unique_ptr<OPLEmul> half(YM3812Create(false)), lost(YM3812Create(false));
	KeyNote(half.get(), 0, 577, 4, 1);
	KeyNote(lost.get(), 0, 577, 4, 0);
	lost->WriteReg(0x01, 0x00);
	lost->WriteReg(0xE3, 1);
	lost->WriteReg(0x01, 0x20);	// enabling later does not apply the lost write
	auto sh = Render(half.get(), 8000, false), sl = Render(lost.get(), 8000, false);
	int negHalf = 0, negLost = 0;
	for (float v : sh) negHalf += v < 0;
	for (float v : sl) negLost += v < 0;
	EXPECT_EQ(negHalf, 0) << "the half sine has no negative half";
	EXPECT_GT(negLost, 3000);
}

TEST(YM3812Core, StereoFollowsThePanningOnlyWithTheFlag)
{
	std::unique_ptr<OPLEmul> st(YM3812Create(true)), mono(YM3812Create(false));
	for (OPLEmul *o : { st.get(), mono.get() })
	{
		KeyNote(o, 0, 577, 4);
		o->SetPanning(0, 1.f, 0.f);
	}
	auto s = Render(st.get(), 4000, true);
	float l = 0, r = 0;
	for (size_t i = 0; i < s.size(); i += 2) l = fmaxf(l, fabsf(s[i])), r = fmaxf(r, fabsf(s[i + 1]));
	EXPECT_GT(l, 0.3f);
	EXPECT_EQ(r, 0.f);
	auto m = Render(mono.get(), 4000, false);
	EXPECT_GT(Peak(m), 0.3f);
}

}	// namespace

namespace
{

// Frames until a keyed note first reaches 90% of its loudest sample over one second.
int FramesToNinetyPercent(OPLEmul *opl, bool stereo)
{
	auto s = Left(Render(opl, OPL_SAMPLE_RATE / 4, stereo), stereo);
	float peak = Peak(s);
	for (size_t i = 0; i < s.size(); ++i)
	{
		if (fabsf(s[i]) >= 0.9f * peak) return int(i);
	}
	return int(s.size());
}

TEST_P(OPLCores, SlowerAttackRatesTakeLonger)
{
	const CoreCase &core = GetParam();
	int last = -1;
	for (int ar : { 15, 12, 9, 6 })
	{
		std::unique_ptr<OPLEmul> opl(core.create(false));
		KeyNote(opl.get(), 0, 577, 4, 0, 63, 0, 0, ar);
		int frames = FramesToNinetyPercent(opl.get(), core.stereoAlways);
		EXPECT_GT(frames, last) << core.name << " attack rate " << ar;
		last = frames;
	}
	EXPECT_GT(last, 200) << core.name;
}

TEST_P(OPLCores, TheBassDrumSoundsInRhythmMode)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> opl(core.create(false));
	// Channel 6's operators (offsets 0x10 and 0x13) set up as a plain voice, keyed by the drum bit.
	for (int off : { 0x10, 0x13 })
	{
		opl->WriteReg(0x20 + off, 0x01);
		opl->WriteReg(0x40 + off, off == 0x10 ? 63 : 0);
		opl->WriteReg(0x60 + off, 0xF4);
		opl->WriteReg(0x80 + off, 0x04);
	}
	opl->WriteReg(0xA6, 0x40);
	opl->WriteReg(0xB6, 0x09);	// block 2, not keyed by the channel
	auto quiet = Render(opl.get(), 2000, core.stereoAlways);
	EXPECT_LT(Peak(quiet), SILENCE) << core.name;
	opl->WriteReg(0xBD, 0x30);
	auto drum = Render(opl.get(), 2000, core.stereoAlways);
	EXPECT_GT(Peak(drum), 0.2f) << core.name << ": the drum is twice a plain voice";
}

}	// namespace

// The OPL3 cores' own features: four-operator voices, the second bank and the stereo bits.
namespace
{

const CoreCase opl3Cores[] = {
	{ "DBOPL", DBOPLCreate, true },
	{ "OPL3", JavaOPLCreate, true },
	{ "VraskOPL3", VraskOPL3Create, true, false },
};

class OPL3Cores : public ::testing::TestWithParam<CoreCase> {};

void OPL3Note(OPLEmul *opl, int bank, int ch, int fnum, int block, int outputs)
{
	static const int modOffset[9] = { 0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12 };
	int b = bank << 8, m = modOffset[ch], c = m + 3;
	for (int off : { m, c })
	{
		opl->WriteReg(b + 0x20 + off, 0x21);
		opl->WriteReg(b + 0x40 + off, off == m ? 63 : 0);
		opl->WriteReg(b + 0x60 + off, 0xF0);
		opl->WriteReg(b + 0x80 + off, 0x00);
	}
	opl->WriteReg(b + 0xC0 + ch, outputs);
	opl->WriteReg(b + 0xA0 + ch, fnum & 0xFF);
	opl->WriteReg(b + 0xB0 + ch, 0x20 | (block << 2) | (fnum >> 8));
}

std::pair<float, float> PeaksLR(const std::vector<float> &s)
{
	float l = 0, r = 0;
	for (size_t i = 0; i + 1 < s.size(); i += 2)
	{
		l = fmaxf(l, fabsf(s[i]));
		r = fmaxf(r, fabsf(s[i + 1]));
	}
	return { l, r };
}

TEST_P(OPL3Cores, TheSecondBankSoundsOnlyInOPL3Mode)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> opl(core.create(false));
	OPL3Note(opl.get(), 1, 2, 577, 4, 0x30);
	if (core.bankOneNeedsOPL3Mode)
	{
		EXPECT_EQ(Peak(Render(opl.get(), 2000, true)), 0.f) << core.name;
	}
	opl->WriteReg(0x105, 1);
	OPL3Note(opl.get(), 1, 2, 577, 4, 0x30);
	auto s = Render(opl.get(), OPL_SAMPLE_RATE / 2, true);
	EXPECT_GT(Peak(s), 0.1f) << core.name;
	EXPECT_NEAR(ZeroCrossings(Left(s, true)), NoteHz(577, 4), NoteHz(577, 4) * 0.02) << core.name;
}

TEST_P(OPL3Cores, TheOutputBitsPanInOPL3ModeAndNotInOPL2Mode)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> opl2(core.create(false)), opl3(core.create(false));
	opl3->WriteReg(0x105, 1);
	OPL3Note(opl2.get(), 0, 0, 577, 4, 0x10);
	OPL3Note(opl3.get(), 0, 0, 577, 4, 0x10);
	Render(opl3.get(), 1, true);	// the right sample may trail the left by a frame
	auto p2 = PeaksLR(Render(opl2.get(), 4000, true));
	auto p3 = PeaksLR(Render(opl3.get(), 4000, true));
	EXPECT_EQ(p2.first, p2.second) << core.name;
	EXPECT_GT(p3.first, 0.1f) << core.name;
	EXPECT_LT(p3.second, SILENCE) << core.name;
}

TEST_P(OPL3Cores, AFourOperatorPairSoundsThroughItsLowerChannel)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> opl(core.create(false));
	opl->WriteReg(0x105, 1);
	opl->WriteReg(0x104, 0x01);	// channels 0 and 3 form a pair
	// The upper channel's carrier is the pair's output in the all-FM chain; the others modulate
	// nothing (their levels are silent), so the pair sounds the upper carrier at the lower channel's pitch.
	static const int offs[4] = { 0x00, 0x03, 0x08, 0x0B };
	for (int k = 0; k < 4; ++k)
	{
		opl->WriteReg(0x20 + offs[k], 0x21);
		opl->WriteReg(0x40 + offs[k], k == 3 ? 0 : 63);
		opl->WriteReg(0x60 + offs[k], 0xF0);
		opl->WriteReg(0x80 + offs[k], 0x00);
	}
	opl->WriteReg(0xC0, 0x30);
	opl->WriteReg(0xC3, 0x30);
	opl->WriteReg(0xA3, 0x55);	// the upper channel's own frequency is not used
	opl->WriteReg(0xB3, 0x2A);	// nor its key
	auto silent = Render(opl.get(), 2000, true);
	EXPECT_LT(Peak(silent), SILENCE) << core.name;
	opl->WriteReg(0xA0, 577 & 0xFF);
	opl->WriteReg(0xB0, 0x20 | (4 << 2) | (577 >> 8));
	auto s = Left(Render(opl.get(), OPL_SAMPLE_RATE, true), true);
	EXPECT_GT(Peak(s), 0.1f) << core.name;
	EXPECT_NEAR(ZeroCrossings(s) / 2.0, NoteHz(577, 4), NoteHz(577, 4) * 0.02) << core.name;
}

TEST_P(OPL3Cores, TheStereoFlagTakesTheGainsOfSetPanning)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> flag(core.create(true)), bits(core.create(false));
	for (OPLEmul *o : { flag.get(), bits.get() })
	{
		o->WriteReg(0x105, 1);
		OPL3Note(o, 0, 1, 577, 4, 0x30);
		o->SetPanning(1, 0.f, 1.f);
	}
	auto pf = PeaksLR(Render(flag.get(), 4000, true));
	auto pb = PeaksLR(Render(bits.get(), 4000, true));
	EXPECT_LT(pf.first, SILENCE) << core.name;
	EXPECT_GT(pf.second, 0.1f) << core.name;
	EXPECT_GT(pb.first, 0.1f) << core.name << ": without the flag SetPanning is ignored";
	EXPECT_GT(pb.second, 0.1f) << core.name;
}

INSTANTIATE_TEST_SUITE_P(Cores, OPL3Cores, ::testing::ValuesIn(opl3Cores),
	[](const ::testing::TestParamInfo<CoreCase> &info) { return std::string(info.param.name); });

}	// namespace

namespace
{

// Each row: an OPL3 waveform and whether it has a negative half.
struct WaveCase { int wave; bool negative; };
const WaveCase waves[] = {
	{ 0, true }, { 1, false }, { 2, false }, { 3, false }, { 4, true }, { 5, false }, { 6, true }, { 7, true },
};

TEST_P(OPL3Cores, EveryWaveformHasItsShape)
{
	const CoreCase &core = GetParam();
	for (const WaveCase &w : waves)
	{
		std::unique_ptr<OPLEmul> opl(core.create(false));
		opl->WriteReg(0x105, 1);
		opl->WriteReg(0xE3, w.wave);
		OPL3Note(opl.get(), 0, 0, 345, 3, 0x30);
		opl->WriteReg(0xE3, w.wave);
		auto s = Left(Render(opl.get(), 8000, true), true);
		int pos = 0, neg = 0;
		float peak = Peak(s);
		for (float v : s)
		{
			if (v > peak * 0.05f) ++pos;
			if (v < -peak * 0.05f) ++neg;
		}
		EXPECT_GT(pos, 300) << core.name << " wave " << w.wave;
		if (w.negative) EXPECT_GT(neg, 300) << core.name << " wave " << w.wave;
		else EXPECT_EQ(neg, 0) << core.name << " wave " << w.wave;
	}
}

}	// namespace

// Keying and envelopes of the integer OPL2 core and the floating-amplitude OPL3 core, and the
// OPL2 core's saved counters.
namespace
{

const CoreCase keyedCores[] = {
	{ "YM3812", YM3812Create, false },
	{ "DBOPL", DBOPLCreate, true },
};

class KeyedCores : public ::testing::TestWithParam<CoreCase> {};

bool SameSamples(const std::vector<float> &a, const std::vector<float> &b)
{
	return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_P(KeyedCores, AKeyOnWhileSoundingKeepsTheNoteGoing)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> again(core.create(false)), once(core.create(false));
	for (OPLEmul *o : { again.get(), once.get() })
	{
		KeyNote(o, 0, 577, 4, 0, 30, 3);
		o->WriteReg(0x63, 0x84);	// a slow decay, so the amplitude is still moving
		Render(o, 3000, core.stereoAlways);
	}
	again->WriteReg(0xB0, 0x20 | (4 << 2) | (577 >> 8));
	EXPECT_TRUE(SameSamples(Render(again.get(), 3000, core.stereoAlways), Render(once.get(), 3000, core.stereoAlways)))
		<< core.name;
}

TEST_P(KeyedCores, ARateOfZeroHoldsItsStage)
{
	const CoreCase &core = GetParam();
	std::unique_ptr<OPLEmul> noAttack(core.create(false)), noRelease(core.create(false));
	KeyNote(noAttack.get(), 0, 577, 4, 0, 63, 0, 0, 0);
	EXPECT_LT(Peak(Render(noAttack.get(), 20000, core.stereoAlways)), SILENCE) << core.name << ": attack rate 0";

	KeyNote(noRelease.get(), 0, 577, 4);
	noRelease->WriteReg(0x83, 0x00);	// release rate 0
	Render(noRelease.get(), 2000, core.stereoAlways);
	noRelease->WriteReg(0xB0, 0x11);	// key off
	Render(noRelease.get(), 20000, core.stereoAlways);
	EXPECT_GT(Peak(Render(noRelease.get(), 2000, core.stereoAlways)), 0.3f) << core.name << ": release rate 0";
}

// Each row: which key is let go first; the bass drum keyed by both the rhythm register and its
// channel sounds until the second is let go too.
struct DrumKeyCase { const char *name; int firstReg, firstValue, secondReg, secondValue; };
const DrumKeyCase drumKeys[] = {
	{ "rhythm key first", 0xBD, 0x20, 0xB6, 0x09 },
	{ "channel key first", 0xB6, 0x09, 0xBD, 0x20 },
};

TEST_P(KeyedCores, TheRhythmAndChannelKeysOfADrumAreSeparate)
{
	const CoreCase &core = GetParam();
	for (const DrumKeyCase &k : drumKeys)
	{
		std::unique_ptr<OPLEmul> opl(core.create(false));
		for (int off : { 0x10, 0x13 })
		{
			opl->WriteReg(0x20 + off, 0x21);
			opl->WriteReg(0x40 + off, off == 0x10 ? 63 : 0);
			opl->WriteReg(0x60 + off, 0xF0);
			opl->WriteReg(0x80 + off, 0x0F);	// fastest release
		}
		opl->WriteReg(0xA6, 0x40);
		opl->WriteReg(0xBD, 0x30);
		opl->WriteReg(0xB6, 0x29);	// keyed by the channel too
		Render(opl.get(), 2000, core.stereoAlways);
		opl->WriteReg(k.firstReg, k.firstValue);
		Render(opl.get(), 4000, core.stereoAlways);
		EXPECT_GT(Peak(Render(opl.get(), 2000, core.stereoAlways)), 0.2f) << core.name << ", " << k.name;
		opl->WriteReg(k.secondReg, k.secondValue);
		Render(opl.get(), 4000, core.stereoAlways);
		EXPECT_LT(Peak(Render(opl.get(), 2000, core.stereoAlways)), SILENCE) << core.name << ", " << k.name;
	}
}

INSTANTIATE_TEST_SUITE_P(Cores, KeyedCores, ::testing::ValuesIn(keyedCores),
	[](const ::testing::TestParamInfo<CoreCase> &info) { return std::string(info.param.name); });

// A note with vibrato and deep tremolo on channel ch (0 or 1).
void KeyWobblingNote(OPLEmul *opl, int ch = 0)
{
	KeyNote(opl, ch, 577, 4);
	opl->WriteReg(0x23 + ch, 0xE1);	// the carrier: tremolo, vibrato, held sustain, multiplier 1
	opl->WriteReg(0xBD, 0xC0);
}

TEST(YM3812Core, SilentBlocksLeaveTheCountersAlone)
{
	std::unique_ptr<OPLEmul> late(YM3812Create(false)), early(YM3812Create(false));
	auto silent = Render(late.get(), 3001, false);
	EXPECT_EQ(Peak(silent), 0.f);
	KeyWobblingNote(late.get());
	KeyWobblingNote(early.get());
	EXPECT_TRUE(SameSamples(Render(late.get(), 20000, false), Render(early.get(), 20000, false)));
}

TEST(YM3812Core, TheVibratoRateDoesNotDependOnHowManyVoicesSound)
{
	std::unique_ptr<OPLEmul> alone(YM3812Create(true)), joined(YM3812Create(true));
	for (OPLEmul *o : { alone.get(), joined.get() })
	{
		KeyWobblingNote(o, 1);
		o->SetPanning(1, 1.f, 0.f);
	}
	KeyNote(joined.get(), 0, 345, 5);	// rendered before the wobbling voice
	joined->SetPanning(0, 0.f, 1.f);
	auto a = Left(Render(alone.get(), 20000, true), true), j = Left(Render(joined.get(), 20000, true), true);
	EXPECT_TRUE(SameSamples(a, j));
}

TEST(DBOPLCore, TheOPL2ModeMixIsTheSameOnBothSidesWhateverTheGains)
{
	std::unique_ptr<OPLEmul> opl(DBOPLCreate(true));
	KeyNote(opl.get(), 0, 577, 4);
	opl->SetPanning(0, 1.f, 0.f);
	auto s = Render(opl.get(), 4000, true);
	EXPECT_GT(Peak(s), 0.3f);
	for (size_t i = 0; i < s.size(); i += 2)
	{
		ASSERT_EQ(s[i], s[i + 1]) << "frame " << i / 2;
	}
}

}	// namespace

namespace
{

// Every core, fed a fixed song that reaches each part of the chip (all waveforms, feedback and
// both connections, four-operator pairs, rhythm mode, vibrato and tremolo depths, key scaling,
// every envelope stage, panning, and then registers written at random), must give exactly the
// samples it gave when this digest was taken: a faster core renders the same song, bit for bit.
struct DigestCase { const char *name; OPLEmul *(*create)(bool); bool stereo; uint64_t digest; };
const DigestCase digests[] = {
	{ "YM3812_mono", YM3812Create, false, 0x3775bd69549dbe89 },
	{ "YM3812_stereo", YM3812Create, true, 0xefe401c3f6f248cf },
	{ "DBOPL_mono", DBOPLCreate, false, 0x423070896b120939 },
	{ "DBOPL_stereo", DBOPLCreate, true, 0x990ee7fa7cd7b60d },
	{ "OPL3_mono", JavaOPLCreate, false, 0xf10515dd9a9a333b },
	{ "OPL3_stereo", JavaOPLCreate, true, 0x73bfc238114912c7 },
	{ "VraskOPL3_mono", VraskOPL3Create, false, 0xa380ff4cd9db3c62 },
	{ "VraskOPL3_stereo", VraskOPL3Create, true, 0xb7c9a955501c4be6 },
};

class OPLDigests : public ::testing::TestWithParam<DigestCase> {};

TEST_P(OPLDigests, AFixedSongRendersTheSameSamples)
{
	const DigestCase &d = GetParam();
	std::unique_ptr<OPLEmul> opl(d.create(d.stereo));
	bool frames2 = d.stereo || d.create != YM3812Create;
	uint32_t seed = 12345;
	auto rnd = [&seed](uint32_t n) { seed = seed * 1103515245u + 12345u; return (seed >> 8) % n; };
	uint64_t hash = 1469598103934665603ull;
	float peak = 0;
	std::vector<float> buf;
	auto render = [&](int frames) {
		buf.assign(size_t(frames) * (frames2 ? 2 : 1), 0.f);
		opl->Update(buf.data(), frames);
		for (float v : buf)
		{
			uint32_t bits;
			memcpy(&bits, &v, 4);
			hash = (hash ^ bits) * 1099511628211ull;
			peak = fmaxf(peak, fabsf(v));
		}
	};
	static const int modOffset[9] = { 0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12 };
	auto voice = [&](int c, bool keyOn) {
		int b = (c / 9) << 8, m = modOffset[c % 9];
		for (int off : { m, m + 3 })
		{
			opl->WriteReg(b + 0x20 + off, rnd(256));
			opl->WriteReg(b + 0x40 + off, (rnd(4) << 6) | rnd(off == m ? 64 : 24));
			opl->WriteReg(b + 0x60 + off, ((4 + rnd(12)) << 4) | rnd(16));
			opl->WriteReg(b + 0x80 + off, rnd(256));
			opl->WriteReg(b + 0xE0 + off, rnd(8));
		}
		opl->WriteReg(b + 0xC0 + c % 9, (rnd(4) << 4) | rnd(16));
		opl->WriteReg(b + 0xA0 + c % 9, rnd(256));
		opl->WriteReg(b + 0xB0 + c % 9, (keyOn ? 0x20 : 0) | rnd(32));
	};
	opl->WriteReg(0x01, 0x20);
	opl->WriteReg(0x105, 1);
	opl->WriteReg(0x104, 0x09);
	for (int c = 0; c < 18; ++c) voice(c, true);
	for (int block = 0; block < 150; ++block)
	{
		int c = rnd(18);
		switch (rnd(6))
		{
		case 0: voice(c, rnd(4) != 0); break;
		case 1: opl->WriteReg(((c / 9) << 8) + 0xB0 + c % 9, rnd(64)); break;	// key on or off, new block
		case 2: opl->WriteReg(0xBD, rnd(256)); break;	// depths, rhythm mode and drums
		case 3: opl->SetPanning(c, rnd(101) / 100.f, rnd(101) / 100.f); break;
		case 4: opl->WriteReg(0x104, rnd(64)); break;
		default: opl->WriteReg(((c / 9) << 8) + 0x40 + modOffset[c % 9] + 3, rnd(256)); break;
		}
		render(1 + rnd(700));
	}
	// Anything at all, as a damaged song would write it.
	for (int i = 0; i < 3000; ++i)
	{
		opl->WriteReg(rnd(0x200), rnd(256));
		if (i % 10 == 0) render(1 + rnd(60));
	}
	EXPECT_GT(peak, 0.1f) << d.name;
	EXPECT_EQ(hash, d.digest) << d.name << std::hex << ": 0x" << hash;
}

INSTANTIATE_TEST_SUITE_P(Cores, OPLDigests, ::testing::ValuesIn(digests),
	[](const ::testing::TestParamInfo<DigestCase> &info) { return std::string(info.param.name); });

}	// namespace
