// The software mixer driven by hand: levels and panning of 2D and positioned sounds, pitch,
// looping and ends, virtual voices, pausing, muting, the sample clock and resumed channels,
// reverb and the underwater filter, music streams, loop points checked against the data, and the
// fall back to silence when no device starts or the device goes away.

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/instrumentfiles.h"
#include "support/midirecorder.h"
#include "support/tempfile.h"
#include "support/startedconsole.h"

#include "c_cvars.h"
#include "i_mixer.h"
#include "i_sound.h"
#include "m_argv.h"
#include "s_environment.h"
#include "s_sound.h"
#include "timidity.h"

using namespace testsupport;

EXTERN_CVAR(Bool, snd_pitched);
EXTERN_CVAR(Float, snd_waterlp);
EXTERN_CVAR(Bool, snd_waterreverb);
EXTERN_CVAR(String, snd_backend);
EXTERN_CVAR(String, snd_resampler);
EXTERN_CVAR(String, snd_speakermode);
EXTERN_CVAR(String, snd_output);
EXTERN_CVAR(String, snd_midipatchset);
EXTERN_CVAR(Int, snd_buffersize);
EXTERN_CVAR(String, midi_config);
EXTERN_CVAR(Bool, midi_dmxgus);
EXTERN_CVAR(Int, snd_buffercount);
EXTERN_CVAR(Int, snd_channels);

namespace
{

const int Rate = 48000;

// 16-bit mono samples of one value each, or of the values given.
std::vector<BYTE> Pcm16(const std::vector<float> &values)
{
	std::vector<BYTE> data;
	for (float v : values)
	{
		int s = int(lrintf(v * 32767.f));
		data.push_back(BYTE(s & 0xff));
		data.push_back(BYTE((s >> 8) & 0xff));
	}
	return data;
}

std::vector<BYTE> Constant(float value, int frames)
{
	return Pcm16(std::vector<float>(size_t(frames), value));
}

class Mixer : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedGSnd = GSnd;
		out = new MixerSoundRenderer(true, Rate);
		GSnd = out;
		snd_pitched = false;
		listener = SoundListener{};
		listener.HasActor = true;
		listener.ReverbZone = DefaultEnvironments[0];
	}
	void TearDown() override
	{
		S_StopAllChannels();
		for (SoundHandle h : handles) out->UnloadSound(h);
		delete out;
		GSnd = savedGSnd;
		snd_pitched = false;
	}
	SoundHandle Load(std::vector<BYTE> data, int rate = Rate, int loopstart = -1, int loopend = -1)
	{
		SoundHandle h = out->LoadSoundRaw(data.data(), int(data.size()), rate, 1, 16, loopstart, loopend);
		handles.push_back(h);
		return h;
	}
	std::vector<float> Render(int frames)
	{
		std::vector<float> buf(size_t(frames) * 2);
		out->Render(buf.data(), frames);
		return buf;
	}
	static double Energy(const std::vector<float> &buf, size_t from, size_t to)
	{
		double sum = 0;
		for (size_t i = from * 2; i < to * 2 && i < buf.size(); ++i) sum += double(buf[i]) * buf[i];
		return sum;
	}
	FISoundChannel *Start3D(SoundHandle h, TVector3<float> pos, float vol, int flags = 0, FRolloffInfo roll = { RK_LINEAR, 100, 1000 })
	{
		return out->StartSound3D(h, &listener, vol, &roll, 1.f, 128, 0, pos, TVector3<float>(0, 0, 0), 0, flags, nullptr);
	}

	SoundRenderer *savedGSnd;
	MixerSoundRenderer *out;
	SoundListener listener;
	std::vector<SoundHandle> handles;
};

TEST_F(Mixer, LevelsFollowVolumePositionAndRolloff)
{
	SoundHandle h = Load(Constant(0.5f, 4000));
	FISoundChannel *flat = out->StartSound(h, 0.8f, 128, 0, nullptr);
	ASSERT_NE(flat, nullptr);
	std::vector<float> buf = Render(64);
	EXPECT_NEAR(buf[20], 0.4f, 1e-3);
	EXPECT_NEAR(buf[21], 0.4f, 1e-3);
	out->StopChannel(flat);

	// The listener faces east (+x); output z is the map's y, so -z is to the right.
	FRolloffInfo roll = { RK_LINEAR, 100, 1000 };
	struct Case { const char *where; TVector3<float> pos; float left, right; };
	const float far = S_GetRolloff(&roll, 550, true);
	const Case cases[] = {
		{ "ahead", { 50, 0, 0 }, 1, 1 },
		{ "right", { 0, 0, -50 }, 0.25f, 1 },
		{ "left", { 0, 0, 50 }, 1, 0.25f },
		{ "behind", { -50, 0, 0 }, 1, 1 },
		{ "far ahead", { 550, 0, 0 }, far, far },
		{ "beyond the maximum", { 0, 0, -2000 }, 0, 0 },
		{ "at the listener", { 0, 0, 0 }, 1, 1 },
	};
	for (const Case &c : cases)
	{
		FISoundChannel *chan = Start3D(h, c.pos, 0.5f);
		ASSERT_NE(chan, nullptr) << c.where;
		buf = Render(16);
		EXPECT_NEAR(buf[10], 0.25f * c.left, 2e-3) << c.where;
		EXPECT_NEAR(buf[11], 0.25f * c.right, 2e-3) << c.where;
		out->StopChannel(chan);
	}

	// Turning the listener to face north puts a sound in the east on the right.
	listener.FacingAngle = 1.5707963f;
	FISoundChannel *chan = Start3D(h, { 50, 0, 0 }, 0.5f);
	buf = Render(16);
	EXPECT_NEAR(buf[10], 0.25f * 0.25f, 2e-3);
	EXPECT_NEAR(buf[11], 0.25f, 2e-3);
	// An area sound close by is heard from all around.
	out->UpdateSoundParams3D(&listener, chan, true, { 8, 0, 0 }, { 0, 0, 0 });
	buf = Render(16);
	EXPECT_NEAR(buf[10], 0.25f * (1 - 0.75f * 0.25f), 2e-3);
	EXPECT_NEAR(buf[11], 0.25f, 2e-3);
	EXPECT_NEAR(out->GetAudibility(chan), 0.5f, 1e-4);
}

// A stereo sound keeps its two sides when it plays flat; placed in the world it is one point, heard
// as the mean of its sides at the volume given, so it is no louder than when it plays flat. At the
// listener it is flat again.
TEST_F(Mixer, AStereoSoundPlacedInTheWorldIsHeardAsOnePoint)
{
	std::vector<BYTE> data = Pcm16({ 0.6f, 0.2f, 0.6f, 0.2f, 0.6f, 0.2f, 0.6f, 0.2f, 0.6f, 0.2f, 0.6f, 0.2f });
	SoundHandle h = out->LoadSoundRaw(data.data(), int(data.size()), Rate, 2, 16, -1);
	handles.push_back(h);
	ASSERT_TRUE(h.isValid());
	struct Case { const char *how; bool positioned; TVector3<float> pos; float left, right; };
	const Case cases[] = {
		{ "flat", false, { 0, 0, 0 }, 0.48f, 0.16f },
		{ "ahead", true, { 50, 0, 0 }, 0.32f, 0.32f },
		{ "at the listener", true, { 0, 0, 0 }, 0.48f, 0.16f },
		{ "just off the listener", true, { 0.001f, 0, 0 }, 0.32f, 0.32f },
	};
	for (const Case &c : cases)
	{
		FISoundChannel *chan = c.positioned ? Start3D(h, c.pos, 0.8f) : out->StartSound(h, 0.8f, 128, 0, nullptr);
		ASSERT_NE(chan, nullptr) << c.how;
		std::vector<float> buf = Render(4);
		EXPECT_NEAR(buf[2], c.left, 2e-3) << c.how;
		EXPECT_NEAR(buf[3], c.right, 2e-3) << c.how;
		out->StopChannel(chan);
	}
}

TEST_F(Mixer, PitchChangesTheSpeedOnlyWhenPitchedSoundIsOn)
{
	SoundHandle h = Load(Constant(0.1f, 20000));
	struct Case { bool pitched; int pitch; unsigned expected; };
	const Case cases[] = { { false, 64, 4800 }, { true, 64, 2400 }, { true, 256, 9600 }, { true, 128, 4800 } };
	for (const Case &c : cases)
	{
		snd_pitched = c.pitched;
		FISoundChannel *chan = out->StartSound(h, 1, c.pitch, 0, nullptr);
		Render(4800);
		EXPECT_EQ(out->GetPosition(chan), c.expected) << c.pitched << " " << c.pitch;
		out->StopChannel(chan);
	}
	// A sample at half the mixing rate moves half a frame per output sample.
	SoundHandle slow = Load(Constant(0.1f, 20000), Rate / 2);
	FISoundChannel *chan = out->StartSound(slow, 1, 128, 0, nullptr);
	Render(4800);
	EXPECT_EQ(out->GetPosition(chan), 2400u);
}

TEST_F(Mixer, LoopsWrapAndOtherSoundsEnd)
{
	std::vector<float> ramp;
	for (int i = 0; i < 100; ++i) ramp.push_back(i / 200.f);
	SoundHandle h = Load(Pcm16(ramp));
	FISoundChannel *looped = out->StartSound(h, 1, 128, SSTART_LOOP, nullptr);
	FISoundChannel *once = out->StartSound(h, 1, 128, 0, nullptr);
	std::vector<float> buf = Render(250);
	EXPECT_EQ(out->GetPosition(looped), 50u);
	// Both play the ramp for the first 100 frames; after it only the loop is heard.
	EXPECT_NEAR(buf[2 * 60], 2 * 60 / 200.f, 2e-3);
	EXPECT_NEAR(buf[2 * 160], 60 / 200.f, 2e-3);
	out->UpdateSounds();
	EXPECT_EQ(out->CountVoices(false), 1);
	EXPECT_EQ(once->OutputChannel, nullptr);
	EXPECT_EQ(looped->OutputChannel != nullptr, true);

	// A loop inside the sound: frames 20 to 39 again and again.
	SoundHandle inner = Load(Pcm16(ramp), Rate, 20, 39);
	FISoundChannel *chan = out->StartSound(inner, 1, 128, SSTART_LOOP, nullptr);
	Render(45);
	EXPECT_EQ(out->GetPosition(chan), 25u);
}

TEST_F(Mixer, LoopPointsOutsideTheDataAreIgnored)
{
	// A sound of 50 frames played looping for 215 frames: a loop that does not fit the data is
	// dropped, and the whole sound loops.
	struct Case { int start, end; unsigned position; };
	const Case cases[] = { { 0, -1, 15 }, { 10, 39, 35 }, { 10, 50, 15 }, { 60, -1, 15 }, { 30, 20, 15 } };
	for (const Case &c : cases)
	{
		SoundHandle h = Load(Constant(0.1f, 50), Rate, c.start, c.end);
		FISoundChannel *chan = out->StartSound(h, 1, 128, SSTART_LOOP, nullptr);
		Render(215);
		EXPECT_EQ(out->GetPosition(chan), c.position) << c.start << " " << c.end;
		out->StopChannel(chan);
	}
	// Signed 8-bit data is turned to unsigned in the caller's buffer.
	BYTE bytes[4] = { 0x00, 0x80, 0x7f, 0xff };
	SoundHandle h = out->LoadSoundRaw(bytes, 4, 11025, 1, -8, -1);
	handles.push_back(h);
	EXPECT_EQ(bytes[0], 0x80);
	EXPECT_EQ(bytes[1], 0x00);
	EXPECT_EQ(bytes[3], 0x7f);
	EXPECT_EQ(out->GetSampleLength(h), 4u);
	EXPECT_FALSE(out->LoadSoundRaw(bytes, 4, 11025, 1, 12, -1).isValid());
	EXPECT_FALSE(out->LoadSoundRaw(bytes, 0, 11025, 1, 8, -1).isValid());
}

TEST_F(Mixer, VoicesBeyondTheLimitBecomeVirtualAndComeBack)
{
	out->SetVoiceLimit(2);
	SoundHandle h = Load(Constant(0.5f, 1000), Rate, 0, -1);
	FISoundChannel *loud = out->StartSound(h, 0.8f, 128, SSTART_LOOP, nullptr);
	FISoundChannel *mid = out->StartSound(h, 0.4f, 128, SSTART_LOOP, nullptr);
	FISoundChannel *quiet = out->StartSound(h, 0.2f, 128, SSTART_LOOP, nullptr);
	out->UpdateSounds();
	EXPECT_EQ(out->CountVoices(true), 1);
	EXPECT_TRUE(static_cast<FSoundChan *>(quiet)->ChanFlags & CHAN_VIRTUALISED);
	std::vector<float> buf = Render(300);
	EXPECT_NEAR(buf[100], 0.5f * (0.8f + 0.4f), 2e-3);
	// The virtual voice keeps its place in the sound.
	EXPECT_EQ(out->GetPosition(quiet), out->GetPosition(loud));

	out->ChannelVolume(quiet, 1.f);
	out->UpdateSounds();
	EXPECT_FALSE(static_cast<FSoundChan *>(quiet)->ChanFlags & CHAN_VIRTUALISED);
	EXPECT_TRUE(static_cast<FSoundChan *>(mid)->ChanFlags & CHAN_VIRTUALISED);
	buf = Render(10);
	EXPECT_NEAR(buf[4], 0.5f * (0.8f + 1.f), 2e-3);
	EXPECT_EQ(out->GetPosition(quiet), out->GetPosition(mid));

	// A sound of higher priority keeps its voice however quiet it is.
	FRolloffInfo roll = { RK_LINEAR, 100, 1000 };
	FISoundChannel *important = out->StartSound3D(h, &listener, 0.1f, &roll, 1, 128, 10, { 50, 0, 0 },
		{ 0, 0, 0 }, 0, SSTART_LOOP, nullptr);
	out->UpdateSounds();
	EXPECT_FALSE(static_cast<FSoundChan *>(important)->ChanFlags & CHAN_VIRTUALISED);
	EXPECT_FALSE(static_cast<FSoundChan *>(quiet)->ChanFlags & CHAN_VIRTUALISED);
	EXPECT_TRUE(static_cast<FSoundChan *>(loud)->ChanFlags & CHAN_VIRTUALISED);
	EXPECT_EQ(out->CountVoices(true), 2);
}

TEST_F(Mixer, PauseSlotsMuteAndHalt)
{
	SoundHandle h = Load(Constant(0.5f, 10000));
	FISoundChannel *game = out->StartSound(h, 1, 128, 0, nullptr);
	out->StartSound(h, 0.5f, 128, SSTART_NOPAUSE, nullptr);
	out->SetSfxPaused(true, 0);
	out->SetSfxPaused(true, 1);
	out->SetSfxPaused(false, 0);
	std::vector<float> buf = Render(100);
	EXPECT_NEAR(buf[10], 0.25f, 2e-3);
	EXPECT_EQ(out->GetPosition(game), 0u);
	out->SetSfxPaused(false, 1);
	buf = Render(100);
	EXPECT_NEAR(buf[10], 0.75f, 2e-3);

	out->SetInactive(SoundRenderer::IS_SILENT);
	uint64_t clock = out->GetClock();
	buf = Render(100);
	EXPECT_EQ(buf[10], 0.f);
	EXPECT_EQ(out->GetClock(), clock + 100);
	out->SetInactive(SoundRenderer::IS_HALTED);
	Render(100);
	EXPECT_EQ(out->GetClock(), clock + 100);
	out->SetInactive(SoundRenderer::IS_ACTIVE);
	buf = Render(100);
	EXPECT_NEAR(buf[10], 0.75f, 2e-3);
}

TEST_F(Mixer, ClockPlacesRestartedChannels)
{
	delete out;
	out = new MixerSoundRenderer(true, 44100);
	GSnd = out;
	SoundHandle h = Load(Constant(0.1f, 4 * 22050), 22050);
	Render(44100 * 2);
	EXPECT_EQ(out->GetClock(), 88200u);

	// Restored from a savegame one second into a 22050 Hz sound.
	// Records of the test's own, not in the channel system's lists: marked evicted, the end of
	// their voice only flags them.
	FSoundChan record = {};
	record.ChanFlags = CHAN_EVICTED;
	record.StartClock = 22050;
	ASSERT_EQ(out->StartSound(h, 1, 128, SSTART_ABSTIME, &record), &record);
	EXPECT_EQ(out->GetPosition(&record), 22050u);
	EXPECT_EQ(record.StartClock, 88200u - 44100u);
	out->StopChannel(&record);

	// A looping sound of 4 s evicted 10.5 s ago comes back 2.5 s in.
	Render(44100 * 9);
	FSoundChan looped = {};
	looped.ChanFlags = CHAN_EVICTED;
	looped.StartClock = out->GetClock() - 463050;
	out->StartSound(h, 1, 128, SSTART_LOOP, &looped);
	EXPECT_EQ(out->GetPosition(&looped), 2500u * 22050 / 1000);
	out->StopChannel(&looped);

	FSoundChan marked = {};
	out->MarkStartTime(&marked);
	EXPECT_EQ(marked.StartClock, out->GetClock());

	// Restored two seconds in when the output had run for one, the sound started before the
	// clock's first sample. Stopped half a second later and resumed after another half, it comes
	// back three seconds in. A start ahead of the clock (an earlier output's) resumes at the start.
	delete out;
	out = new MixerSoundRenderer(true, 44100);
	GSnd = out;
	Render(44100);
	FSoundChan early = {};
	early.ChanFlags = CHAN_EVICTED;
	early.StartClock = 2 * 22050;
	out->StartSound(h, 1, 128, SSTART_ABSTIME | SSTART_LOOP, &early);
	Render(22050);
	out->StopChannel(&early);
	Render(22050);
	out->StartSound(h, 1, 128, SSTART_LOOP, &early);
	EXPECT_EQ(out->GetPosition(&early), 3u * 22050);
	out->StopChannel(&early);
	FSoundChan ahead = {};
	ahead.ChanFlags = CHAN_EVICTED;
	ahead.StartClock = out->GetClock() + 44100;
	out->StartSound(h, 1, 128, SSTART_LOOP, &ahead);
	EXPECT_EQ(out->GetPosition(&ahead), 0u);
	out->StopChannel(&ahead);
}

TEST_F(Mixer, ReverbAddsATailAndTheWaterFilterDullsTheSound)
{
	SoundHandle click = Load(Constant(0.9f, 20));
	// Dry: nothing after the click.
	out->UpdateListener(&listener);
	out->StartSound(click, 1, 128, 0, nullptr);
	std::vector<float> dry = Render(20000);
	EXPECT_EQ(Energy(dry, 1000, 20000), 0.0);
	// In a hangar the click rings on; a sound that takes no reverb does not.
	listener.ReverbZone = S_FindEnvironment("Hangar");
	out->UpdateListener(&listener);
	out->StartSound(click, 1, 128, 0, nullptr);
	std::vector<float> wet = Render(20000);
	EXPECT_GT(Energy(wet, 1000, 20000), 1e-3);
	// Applied again, the environment starts without the old tail.
	listener.ReverbZone->NeedsApply = true;
	out->UpdateListener(&listener);
	out->StartSound(click, 1, 128, SSTART_NOREVERB, nullptr);
	std::vector<float> clean = Render(20000);
	EXPECT_LT(Energy(clean, 1000, 20000), 1e-8);

	// A tone at a quarter of the mixing rate, heard dry and under water.
	listener.ReverbZone = DefaultEnvironments[0];
	std::vector<float> tone;
	for (int i = 0; i < 40000; ++i) tone.push_back(i % 4 < 2 ? 0.5f : -0.5f);
	SoundHandle high = Load(Pcm16(tone), Rate, 0, -1);
	out->UpdateListener(&listener);
	FISoundChannel *chan = out->StartSound(high, 1, 128, SSTART_LOOP, nullptr);
	double plain = Energy(Render(4800), 0, 4800);
	listener.IsUnderwater = true;
	snd_waterreverb = false;
	out->UpdateListener(&listener);
	double under = Energy(Render(4800), 400, 4800);
	EXPECT_LT(under, plain * 0.05);
	EXPECT_GT(under, 0);
	// The game's sounds drop in pitch under water.
	unsigned before = out->GetPosition(chan);
	Render(1000);
	EXPECT_NEAR(double(out->GetPosition(chan) - before), 794, 1);
	// The water reverb setting and the filter's cutoff count from the next listener update.
	// With the reverb only the filtered sound is heard: the tenth of the dry tone goes.
	snd_waterreverb = true;
	EXPECT_NEAR(Energy(Render(4800), 400, 4800), under, under * 0.01);
	out->UpdateListener(&listener);
	EXPECT_LT(Energy(Render(4800), 400, 4800), under * 0.5);
	Render(48000);	// the water reverb's tail settles
	double reverbed = Energy(Render(4800), 400, 4800);
	// A cutoff above the tone lets it through.
	snd_waterlp = 20000;
	EXPECT_NEAR(Energy(Render(4800), 400, 4800), reverbed, reverbed * 0.05);
	out->UpdateListener(&listener);
	EXPECT_GT(Energy(Render(4800), 400, 4800), under * 4);
	snd_waterlp = 250;
	listener.IsUnderwater = false;
	out->UpdateListener(&listener);
	out->StopChannel(chan);
	out->StartSound(high, 1, 128, SSTART_LOOP, nullptr);
	EXPECT_NEAR(Energy(Render(4800), 0, 4800), plain, plain * 0.01);
}

// A low tone, which the underwater filter lets through, heard under water with and without the
// water reverb: the reverb's share stays below the filtered sound, so the tone is not made much
// louder and is not driven into clipping.
TEST_F(Mixer, TheWaterReverbStaysBelowTheFilteredSound)
{
	std::vector<float> tone;
	for (int i = 0; i < 48000; ++i) tone.push_back(0.5f * sinf(float(i) * 6.2831853f * 100 / 48000));
	SoundHandle low = Load(Pcm16(tone), Rate, 0, -1);
	listener.IsUnderwater = true;
	out->StartSound(low, 1, 128, SSTART_LOOP, nullptr);
	double energy[2];
	float peak[2];
	for (int reverb = 0; reverb < 2; ++reverb)
	{
		snd_waterreverb = reverb != 0;
		out->UpdateListener(&listener);
		Render(48000);	// the filter and the reverb settle
		std::vector<float> buf = Render(48000);
		energy[reverb] = Energy(buf, 0, 48000);
		peak[reverb] = 0;
		for (float x : buf) peak[reverb] = std::max(peak[reverb], fabsf(x));
	}
	snd_waterreverb = true;
	EXPECT_NEAR(peak[0], 0.5f, 0.05f);
	EXPECT_LT(energy[1], energy[0] * 4);
	EXPECT_LT(peak[1], 0.95f);
}

struct StreamFeed
{
	int calls = 0;
	int stopAfter = 1000;
};

bool FillQuarter(SoundStream *, void *buff, int len, void *userdata)
{
	StreamFeed *feed = (StreamFeed *)userdata;
	if (++feed->calls > feed->stopAfter) return false;
	float *f = (float *)buff;
	for (int i = 0; i < len / 4; ++i) f[i] = 0.25f;
	return true;
}

TEST_F(Mixer, CallbackStreamsPlayOnTheMusicGroup)
{
	StreamFeed feed;
	feed.stopAfter = 3;
	SoundStream *stream = out->CreateStream(FillQuarter, 4096, SSF_FLOAT, Rate, &feed);
	ASSERT_NE(stream, nullptr);
	std::vector<float> buf = Render(100);
	EXPECT_EQ(buf[50], 0.f);	// silent until played
	ASSERT_TRUE(stream->Play(false, 0.8f));
	out->SetMusicVolume(0.5f);
	out->SetSfxVolume(0.f);	// effects volume leaves music alone
	buf = Render(100);
	EXPECT_NEAR(buf[50], 0.25f * 0.8f * 0.5f, 1e-4);
	EXPECT_FALSE(stream->IsEnded());
	Render(3000);
	EXPECT_TRUE(stream->IsEnded());
	delete stream;
	Render(100);
}

// A parabola played at half speed: each resampler gives its own midpoints. Catmull-Rom and the
// six-point polynomial pass through a parabola exactly; straight lines cut under it; no
// interpolation holds the earlier frame.
TEST_F(Mixer, ResamplersFollowTheSetting)
{
	std::vector<float> curve;
	for (int i = 0; i < 64; ++i) curve.push_back(((i - 32) * (i - 32)) / 1024.f - 0.5f);
	auto value = [](double x) { return float((x - 32) * (x - 32) / 1024.0 - 0.5); };
	struct Case { const char *name; int kind; float midpoint, tolerance; };
	const float at20 = value(20), at21 = value(21);
	const Case cases[] = {
		{ "NoInterp", 1, at20, 1e-4f },
		{ "Linear", 2, (at20 + at21) * 0.5f, 1e-4f },
		{ "Cubic", 3, value(20.5), 1e-4f },
		{ "Spline", 4, value(20.5), 1e-4f },
		{ "whatever", 2, (at20 + at21) * 0.5f, 1e-4f },
	};
	// The linear midpoint is off the curve by a quarter of the curvature: well above rounding.
	ASSERT_GT(fabsf((at20 + at21) * 0.5f - value(20.5)), 2e-4f);
	FString keep = *snd_resampler;
	for (const Case &c : cases)
	{
		snd_resampler = c.name;
		MixerSoundRenderer mixer(true, Rate);
		EXPECT_EQ(mixer.GetResampler(), c.kind) << c.name;
		SoundHandle h = mixer.LoadSoundRaw(Pcm16(curve).data(), int(curve.size()) * 2, Rate / 2, 1, 16, -1);
		FISoundChannel *chan = mixer.StartSound(h, 1, 128, 0, nullptr);
		ASSERT_NE(chan, nullptr);
		std::vector<float> buf(200);
		mixer.Render(buf.data(), 100);
		EXPECT_NEAR(buf[40 * 2], at20, 1e-4f) << c.name;	// whole frames are the frames themselves
		EXPECT_NEAR(buf[41 * 2], c.midpoint, c.tolerance) << c.name;
		EXPECT_EQ(buf[41 * 2], buf[41 * 2 + 1]) << c.name;
		mixer.StopChannel(chan);
		mixer.UnloadSound(h);
	}
	snd_resampler = keep.GetChars();
}

// The stereo mix on each speaker layout: the front pair carries it, rear and side pairs repeat
// it, centre and low-frequency channels stay silent, and mono hears both sides.
TEST(MixerSpeakers, StereoIsSpreadOverEachLayout)
{
	const float stereo[4] = { 0.5f, -0.25f, 0.1f, 0.3f };
	struct Case { const char *mode; int channels; std::vector<float> first; };
	const Case cases[] = {
		{ "Mono", 1, { 0.125f } },
		{ "Stereo", 2, { 0.5f, -0.25f } },
		{ "Quad", 4, { 0.5f, -0.25f, 0.5f, -0.25f } },
		{ "Surround", 5, { 0.5f, -0.25f, 0, 0.5f, -0.25f } },
		{ "5.1", 6, { 0.5f, -0.25f, 0, 0, 0.5f, -0.25f } },
		{ "7.1", 8, { 0.5f, -0.25f, 0, 0, 0.5f, -0.25f, 0.5f, -0.25f } },
		{ "Auto", 2, { 0.5f, -0.25f } },
		{ "4", 4, { 0.5f, -0.25f, 0.5f, -0.25f } },
	};
	FString keep = *snd_speakermode;
	for (const Case &c : cases)
	{
		snd_speakermode = c.mode;
		MixerSoundRenderer mixer(true, Rate);
		EXPECT_EQ(mixer.GetOutChannels(), c.channels) << c.mode;
		std::vector<float> outbuf(size_t(c.channels) * 2, 9.f);
		I_SpreadSpeakers(stereo, outbuf.data(), 2, c.channels);
		for (int i = 0; i < c.channels; ++i)
		{
			EXPECT_FLOAT_EQ(outbuf[size_t(i)], c.first[size_t(i)]) << c.mode << " speaker " << i;
		}
		// What the device gets: a constant sound on every speaker that carries the mix.
		std::vector<BYTE> tone = Constant(0.5f, 1000);
		SoundHandle h = mixer.LoadSoundRaw(tone.data(), int(tone.size()), Rate, 1, 16, -1);
		mixer.StartSound(h, 1, 128, 0, nullptr);
		std::vector<float> dev(size_t(c.channels) * 10);
		mixer.RenderDevice(dev.data(), 10);
		EXPECT_NEAR(dev[size_t(c.channels) * 5], 0.5f, 1e-3) << c.mode;
		S_StopAllChannels();
		mixer.UnloadSound(h);
	}
	snd_speakermode = keep.GetChars();
}

// A source moving toward the listener sounds higher, moving away lower; across the line of
// hearing it keeps its pitch.
TEST_F(Mixer, MotionAlongTheLineBendsThePitch)
{
	SoundHandle h = Load(Constant(0.1f, 40000));
	const float speed = 340.f * 96.f;
	struct Case { const char *what; TVector3<float> vel; double factor; };
	const Case cases[] = {
		{ "still", { 0, 0, 0 }, 1.0 },
		{ "approaching", { -speed * 0.2f, 0, 0 }, 1.0 / 0.9 },
		{ "leaving", { speed * 0.2f, 0, 0 }, 1.0 / 1.1 },
		{ "crossing", { 0, 0, speed * 0.2f }, 1.0 },
	};
	for (const Case &c : cases)
	{
		FRolloffInfo roll = { RK_LINEAR, 100, 1000 };
		FISoundChannel *chan = out->StartSound3D(h, &listener, 1, &roll, 1.f, 128, 0, { 200, 0, 0 }, c.vel, 0, 0, nullptr);
		ASSERT_NE(chan, nullptr) << c.what;
		Render(4800);
		EXPECT_NEAR(out->GetPosition(chan), 4800 * c.factor, 2) << c.what;
		out->StopChannel(chan);
	}
	// An update carries the motion too.
	FRolloffInfo roll = { RK_LINEAR, 100, 1000 };
	FISoundChannel *chan = out->StartSound3D(h, &listener, 1, &roll, 1.f, 128, 0, { 200, 0, 0 }, { 0, 0, 0 }, 0, 0, nullptr);
	out->UpdateSoundParams3D(&listener, chan, false, { 200, 0, 0 }, { -speed * 0.2f, 0, 0 });
	Render(4800);
	EXPECT_NEAR(out->GetPosition(chan), 4800 / 0.9, 2);
	out->StopChannel(chan);
}

// A standard MIDI file opened as a stream plays through the built-in synthesizer, with the
// instruments of the patch set the user names first; a patch set in no known format is named and
// the song plays without it; closing the stream drops the set again.
TEST_F(Mixer, MidiFilesPlayAsStreamsWithThePatchSet)
{
	TempDir dir;
	std::string font = dir.AddFile("sine.sf2", BuildSF2(SineFont()));
	std::string text = dir.AddFile("notes.txt", "not a patch set\n");
	// Without a usable patch set the synthesizer falls back to its configured instrument map; an
	// empty one of the test's own keeps a map installed on this machine out of it.
	FString keepconfig = *midi_config;
	bool keepdmxgus = midi_dmxgus;
	midi_config = dir.AddFile("empty.cfg", "# no instruments\n").c_str();
	midi_dmxgus = false;
	// A program change, then one note held for eight beats.
	std::string song = Smf(Bytes({ 0, 0xC0, 0, 0, 0x90, 60, 100 }) + VarLen(8 * 96) + Bytes({ 0x80, 60, 0 }) + SmfEndOfTrack);
	FString keep = *snd_midipatchset;
	struct Case { std::string patchset; bool sounds; bool named; };
	const Case cases[] = {
		{ font, true, false },
		{ text, false, true },
	};
	for (const Case &c : cases)
	{
		snd_midipatchset = c.patchset.c_str();
		SoundStream *stream = nullptr;
		std::string printed = CaptureConsole([&] { stream = out->OpenStream(ReaderFor(song), 0); });
		ASSERT_NE(stream, nullptr) << c.patchset;
		EXPECT_EQ(printed.find(c.patchset + " is an unsupported format.") != std::string::npos, c.named)
			<< c.patchset << ": " << printed;
		bool played = false;
		std::string said = CaptureConsole([&] { played = stream->Play(false, 1.f); });
		ASSERT_TRUE(played) << c.patchset << ": " << said;
		std::vector<float> buf = Render(Rate / 4);
		EXPECT_EQ(Energy(buf, 0, buf.size() / 2) > 1.0, c.sounds) << c.patchset;
		delete stream;
		EXPECT_EQ(Timidity::font_find(c.patchset.c_str()), nullptr) << "the set is dropped with the stream";
	}
	// A file that only begins like a song opens nothing.
	snd_midipatchset = font.c_str();
	EXPECT_EQ(out->OpenStream(ReaderFor(std::string("MThd\0\0\0\6", 8)), 0), nullptr);
	snd_midipatchset = keep;
	midi_config = keepconfig.GetChars();
	midi_dmxgus = keepdmxgus;
}

TEST_F(Mixer, StatisticsShowChannelsTimeAndStreams)
{
	SoundHandle h = Load(Constant(0.1f, 40000));
	out->StartSound(h, 1, 128, 0, nullptr);
	Render(4800);
	FString stats = out->GatherStats();
	EXPECT_EQ(stats.IndexOf("1 channels,"), 0) << stats.GetChars();
	EXPECT_NE(stats.IndexOf("% CPU (DSP:"), -1) << stats.GetChars();
	EXPECT_NE(stats.IndexOf("Geometry:"), -1) << stats.GetChars();

	StreamFeed feed;
	feed.stopAfter = 100;
	SoundStream *stream = out->CreateStream(FillQuarter, 4096, SSF_FLOAT, Rate, &feed);
	EXPECT_STREQ(stream->GetStats().GetChars(), "Ready,100% buffered, Well-fed, not playing");
	stream->Play(false, 0.5f);
	Render(480);
	FString playing = stream->GetStats();
	EXPECT_EQ(playing.IndexOf("Streaming,100% buffered, Well-fed, 10 ms, 50%, playing, 48000 Hz"), 0) << playing.GetChars();
	stream->SetPaused(true);
	// A paused stream is still playing: it resumes where it stopped.
	EXPECT_NE(stream->GetStats().IndexOf(", 50%, paused, playing, 48000 Hz"), -1) << stream->GetStats().GetChars();
	// Tracker orders belong to module music; these streams have none.
	EXPECT_FALSE(stream->SetOrder(3));
	delete stream;
}

TEST(MixerOutput, DefaultBackendStartsTheMixerAndFailuresFallBackToSilence)
{
	ScopedStartedConsole started;
	SoundRenderer *saved = GSnd;
	DArgs *savedArgs = Args;
	Args = new DArgs;
	Args->AppendArg("tarvel");
	FString backend = *snd_backend;
	snd_backend = "fmod";

	const char *old = getenv("SDL_AUDIODRIVER");
	std::string keep = old != nullptr ? old : "";
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	GSnd = nullptr;
	std::string printed = CaptureConsole([] { I_InitSound(); });
	ASSERT_NE(GSnd, nullptr);
	EXPECT_FALSE(GSnd->IsNull());
	EXPECT_EQ(printed.find("Sound init failed"), std::string::npos) << printed;
	MixerSoundRenderer *mixer = dynamic_cast<MixerSoundRenderer *>(GSnd);
	ASSERT_NE(mixer, nullptr);
	EXPECT_TRUE(mixer->HasDevice());
	// The device goes away: one message, then silence; updates go on.
	printed = CaptureConsole([mixer] { mixer->DeviceLost(); mixer->UpdateSounds(); mixer->UpdateSounds(); });
	EXPECT_NE(printed.find("The sound device stopped working"), std::string::npos) << printed;
	EXPECT_FALSE(mixer->HasDevice());
	I_CloseSound();

	setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
	printed = CaptureConsole([] { I_InitSound(); });
	ASSERT_NE(GSnd, nullptr);
	EXPECT_TRUE(GSnd->IsNull());
	EXPECT_NE(printed.find("Sound init failed. Using nosound."), std::string::npos) << printed;
	I_CloseSound();

	if (old != nullptr) setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
	else unsetenv("SDL_AUDIODRIVER");
	snd_backend = backend.GetChars();
	Args->ObjectFlags |= OF_DeleteAllowed;
	delete Args;
	Args = savedArgs;
	GSnd = saved;
}

}

namespace
{

// snd_output and snd_speakermode at start-up on the dummy device: "No sound" runs the mixer
// with no device, a kind this system lacks falls back to the default with a message, and a
// speaker mode opens that many speakers.
TEST(MixerSettings, OutputKindAndSpeakerModeShapeTheDevice)
{
	ScopedStartedConsole started;
	SoundRenderer *saved = GSnd;
	DArgs *savedArgs = Args;
	Args = new DArgs;
	Args->AppendArg("tarvel");
	FString backend = *snd_backend, output = *snd_output, speakers = *snd_speakermode;
	int buffersize = snd_buffersize, buffercount = snd_buffercount;
	snd_backend = "fmod";
	const char *old = getenv("SDL_AUDIODRIVER");
	std::string keep = old != nullptr ? old : "";
	setenv("SDL_AUDIODRIVER", "dummy", 1);

	// The mixing blocks (snd_buffersize frames, snd_buffercount of them) make the device's buffer.
	struct Case { const char *output, *speakers; int size, count; bool device; int channels, frames; const char *printed, *status; };
	const Case cases[] = {
		{ "No sound", "Auto", 512, 12, false, 2, 0, nullptr, "Output type: No sound" },
		{ "ASIO", "Auto", 512, 12, true, 2, 6144, "Setting output type 'ASIO' failed. Using default instead.", "Output type: dummy" },
		{ "default", "5.1", 512, 12, true, 6, 6144, nullptr, "Speaker mode: 5.1" },
		{ "default", "Mono", 512, 12, true, 1, 6144, nullptr, "Speaker mode: Mono" },
		{ "default", "Auto", 256, 3, true, 2, 768, nullptr, "DSP buffers: 256 samples x 3" },
		{ "default", "Auto", 0, 2, true, 2, 2048, nullptr, "DSP buffers: 1024 samples x 2" },
		{ "default", "Auto", 256, 0, true, 2, 1024, nullptr, "DSP buffers: 256 samples x 4" },
	};
	for (const Case &c : cases)
	{
		snd_output = c.output;
		snd_speakermode = c.speakers;
		snd_buffersize = c.size;
		snd_buffercount = c.count;
		GSnd = nullptr;
		std::string printed = CaptureConsole([] { I_InitSound(); });
		MixerSoundRenderer *mixer = dynamic_cast<MixerSoundRenderer *>(GSnd);
		ASSERT_NE(mixer, nullptr) << c.output << printed;
		EXPECT_EQ(mixer->HasDevice(), c.device) << c.output;
		EXPECT_EQ(mixer->GetOutChannels(), c.channels) << c.output << " " << c.speakers;
		// A device may round its buffer up to a power of two.
		EXPECT_GE(mixer->DeviceBufferFrames(), c.frames) << c.size << " x " << c.count;
		EXPECT_LT(mixer->DeviceBufferFrames(), c.frames * 2 + (c.frames == 0)) << c.size << " x " << c.count;
		if (c.printed != nullptr)
		{
			EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
		}
		std::string status = RunConsole("snd_status");
		EXPECT_NE(status.find(c.status), std::string::npos) << status;
		// Time passes for the channels with or without a device.
		mixer->UpdateSounds();
		I_CloseSound();
	}

	if (old != nullptr) setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
	else unsetenv("SDL_AUDIODRIVER");
	snd_backend = backend.GetChars();
	snd_output = output.GetChars();
	snd_speakermode = speakers.GetChars();
	snd_buffersize = buffersize;
	snd_buffercount = buffercount;
	Args->ObjectFlags |= OF_DeleteAllowed;
	delete Args;
	Args = savedArgs;
	GSnd = saved;
}

TEST(MixerSettings, AreReachableAsCommandTextAndKeepTheirRanges)
{
	ScopedStartedConsole started;
	struct Case { const char *command, *name, *expected; };
	const Case cases[] = {
		{ "snd_waterlp 5", "snd_waterlp", "10" },
		{ "snd_waterlp 0", "snd_waterlp", "0" },
		{ "snd_waterlp nan", "snd_waterlp", "0" },
		{ "snd_waterlp 30000", "snd_waterlp", "22000" },
		{ "snd_waterlp 250", "snd_waterlp", "250" },
		{ "snd_streambuffersize 4", "snd_streambuffersize", "16" },
		{ "snd_streambuffersize 5000", "snd_streambuffersize", "1024" },
		{ "snd_streambuffersize 512", "snd_streambuffersize", "512" },
		{ "snd_waterreverb false", "snd_waterreverb", "false" },
		{ "snd_waterreverb true", "snd_waterreverb", "true" },
		{ "snd_driver 0", "snd_driver", "0" },
		{ "snd_speakermode Auto", "snd_speakermode", "Auto" },
		{ "snd_resampler Linear", "snd_resampler", "Linear" },
		{ "snd_output_format PCM-16", "snd_output_format", "PCM-16" },
		{ "snd_buffercount 12", "snd_buffercount", "12" },
		{ "snd_profile false", "snd_profile", "false" },
		{ "snd_midipatchset \"\"", "snd_midipatchset", "" },
	};
	for (const Case &c : cases)
	{
		RunConsole(c.command);
		FBaseCVar *var = FindCVar(c.name, nullptr);
		ASSERT_NE(var, nullptr) << c.name;
		EXPECT_STREQ(var->GetGenericRep(CVT_String).String, c.expected) << c.command;
	}
}

// The voice limit is the channel count plus one, at least one voice; a count typed at the end of
// the int range gives the most voices, not one.
TEST(MixerSettings, TheChannelCountSetsTheVoiceLimit)
{
	ScopedStartedConsole started;
	int saved = snd_channels;
	struct Case { const char *command, *voices; };
	const Case cases[] = {
		{ "snd_channels 64", "65" },
		{ "snd_channels 0", "1" },
		{ "snd_channels -5", "1" },
		{ "snd_channels 99999999999", "2147483647" },
	};
	for (const Case &c : cases)
	{
		RunConsole(c.command);
		MixerSoundRenderer out(true, Rate);
		std::string status = CaptureConsole([&] { out.PrintStatus(); });
		EXPECT_NE(status.find(std::string("Voices: ") + c.voices + " heard at most"), std::string::npos)
			<< c.command << ": " << status;
	}
	snd_channels = saved;
}

TEST(MixerSettings, StatusCommandsPrintTheOutputsState)
{
	ScopedStartedConsole started;
	SoundRenderer *saved = GSnd;
	MixerSoundRenderer out(true, 44100);
	GSnd = &out;
	std::string status = RunConsole("snd_status");
	EXPECT_NE(status.find("Software mixer sample rate: 44100"), std::string::npos) << status;
	EXPECT_NE(status.find("Output type: Manual"), std::string::npos) << status;
	EXPECT_NE(status.find("Speaker mode: Stereo"), std::string::npos) << status;
	RunConsole("snd_listdrivers");
	EXPECT_NE(out.GatherStats().IndexOf("0 channels"), -1);
	GSnd = saved;
}

}
