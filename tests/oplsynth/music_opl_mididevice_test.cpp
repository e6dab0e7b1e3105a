// The OPL MIDI device: songs rendered through the device's stream (non-silent for notes, silent
// for an empty song, ending after the song), MIDI's percussion channel, controller 121, mono and
// stereo streams, the DC offset removal, and the choice of MIDI device.
#include <gtest/gtest.h>

#include <math.h>
#include <memory>

#include "music_opl_mididevice.h"
#include "i_musicinterns.h"
#include "c_cvars.h"
#include "menu.h"
#include "c_dispatch.h"
#include "c_console.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"

using namespace testsupport;

EXTERN_CVAR(Int, snd_mididevice);

struct Rendered
{
	std::vector<float> samples;
	int channels = 0;
	int fills = 0;
	bool ended = false;
};

// Plays the song on a new OPL device over a pulled stream and pulls until the device reports the
// end (at most limit fills).
static Rendered Render(const std::string &file, int limit = 200)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> r(ReaderFor(file));
	MIDISong2 song(*r, MIDIDEV_DEFAULT, "");
	std::string bank = SineBank();
	MemoryReader bankreader(bank.data(), long(bank.size()));
	OPLMIDIDevice *device = new OPLMIDIDevice(nullptr, bankreader);
	song.PlayOnDevice(device, false, 0);
	Rendered result;
	EXPECT_TRUE(song.IsPlaying());
	if (out.Last == nullptr)
	{
		return result;
	}
	EXPECT_TRUE(out.Last->Playing);
	EXPECT_EQ(out.Last->Rate, OPL_SAMPLE_RATE);
	result.channels = (out.Last->Flags & SSF_MONO) ? 1 : 2;
	while (result.fills < limit)
	{
		++result.fills;
		if (!out.Last->Pull(result.samples))
		{
			result.ended = true;
			break;
		}
	}
	return result;
}

static float Peak(const std::vector<float> &s, size_t from, size_t to)
{
	float peak = 0;
	for (size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, fabsf(s[i]));
	return peak;
}

TEST(OPLMIDIDevice, RendersASongThenEnds)
{
	// One note held for a beat (0.5 s), then silence for a beat.
	Rendered r = Render(Smf(Bytes({ 0, 0xC0, 0, 0, 0x90, 69, 110, 96, 0x80, 69, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack));
	ASSERT_TRUE(r.ended);
	ASSERT_EQ(r.channels, 2);	// opl_fullpan is on by default
	size_t frames = r.samples.size() / 2;
	// The song lasts 1 s; the streamer's closing block adds 500 ticks (2.6 s), and the last fill
	// (1/14 s) may run past it.
	double seconds = double(frames) / OPL_SAMPLE_RATE;
	EXPECT_GE(seconds, 1.0 + 500 / 96.0 * 0.5 - 0.01);
	EXPECT_LE(seconds, 1.0 + 500 / 96.0 * 0.5 + 1 / 14.0 + 0.01);
	EXPECT_GT(Peak(r.samples, 2 * 2000, 2 * 20000), 0.05f);
	// After the release has died away the output is quiet again.
	EXPECT_LT(Peak(r.samples, 2 * 70000, r.samples.size()), 0.001f);
}

// The same note plays through every one of the four chip cores.
TEST(OPLMIDIDevice, EveryCorePlaysTheSong)
{
	const std::string song = Smf(Bytes({ 0, 0xC0, 0, 0, 0x90, 69, 110, 96, 0x80, 69, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack);
	for (int core = 0; core < 4; ++core)
	{
		SCOPED_TRACE(core);
		RunConsole(("opl_core " + std::to_string(core)).c_str());
		Rendered r = Render(song);
		ASSERT_TRUE(r.ended);
		ASSERT_GT(r.channels, 0);
		size_t c = size_t(r.channels);
		EXPECT_GT(Peak(r.samples, c * 2000, c * 20000), 0.05f);
		// Quiet again after the release (the cycle-stepped core keeps a faint floor).
		EXPECT_LT(Peak(r.samples, c * 70000, r.samples.size()), 0.005f);
	}
	RunConsole("opl_core 0");
}

// The four cores play one song at the same level, with full panning and without: a chord on three
// channels panned left, centre and right, with a drum.
TEST(OPLMIDIDevice, EveryCorePlaysAtTheSameLevel)
{
	const std::string song = Smf(Bytes({ 0, 0xB0, 10, 0, 0, 0xB1, 10, 64, 0, 0xB2, 10, 127,
		0, 0xC0, 0, 0, 0xC1, 0, 0, 0xC2, 0,
		0, 0x90, 57, 110, 0, 0x91, 61, 100, 0, 0x92, 64, 120, 0, 0x99, 36, 100,
		96, 0x80, 57, 0, 0, 0x81, 61, 0, 0, 0x82, 64, 0, 0, 0x89, 36, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack);
	for (int fullpan = 0; fullpan < 2; ++fullpan)
	{
		double level[4];
		for (int core = 0; core < 4; ++core)
		{
			RunConsole(("opl_fullpan " + std::to_string(fullpan) + "; opl_core " + std::to_string(core)).c_str());
			Rendered r = Render(song);
			ASSERT_TRUE(r.ended);
			// The power of both channels over the held chord, as one level.
			double sum = 0;
			size_t c = size_t(r.channels), from = c * 2000, to = c * 20000;
			for (size_t i = from; i < to && i < r.samples.size(); ++i)
			{
				double v = r.samples[i];
				sum += v * v * (c == 1 ? 2 : 1);
			}
			level[core] = 10 * log10(sum / double(to - from) * c);
		}
		for (int core = 1; core < 4; ++core)
		{
			EXPECT_NEAR(level[core], level[0], 2.0) << "core " << core << (fullpan ? " with" : " without") << " full panning";
		}
	}
	RunConsole("opl_fullpan 1; opl_core 0");
}

TEST(OPLMIDIDevice, EmptySongIsSilent)
{
	Rendered r = Render(Smf(Bytes({ 0, 0xB0, 7, 100, 96, 0xB0, 7, 100, 96, 0xB0, 7, 100 }) + SmfEndOfTrack));
	ASSERT_TRUE(r.ended);
	EXPECT_GT(r.samples.size(), 0u);
	EXPECT_EQ(Peak(r.samples, 0, r.samples.size()), 0.f);
}

// An opened device over a pulled stream for feeding events by hand.
struct OpenDevice
{
	OpenDevice()
		: scoped(&out), bank(SineBank()), reader(bank.data(), long(bank.size())), device(nullptr, reader)
	{
		EXPECT_EQ(device.Open(nullptr, nullptr), 0);
	}
	~OpenDevice() { device.Close(); }
	PulledStreamOutput out;
	ScopedOutput scoped;
	std::string bank;
	MemoryReader reader;
	OPLMIDIDevice device;
};

TEST(OPLMIDIDevice, PercussionChannelAndControllers)
{
	OpenDevice d;
	d.device.HandleEvent(0x99, 40, 100);	// MIDI percussion
	EXPECT_EQ(d.device.voices[0].midiChannel, PERCUSSION);
	d.device.HandleEvent(0xCF, 7, 0);		// MIDI channel 15 is the driver's 9
	EXPECT_EQ(d.device.chanProgram[9], 7);
	d.device.HandleEvent(0x9F, 60, 100);
	EXPECT_EQ(d.device.voices[1].midiChannel, 9);
	d.device.HandleEvent(0xB3, 7, 30);		// volume
	EXPECT_EQ(d.device.chanMainVol[3], 30);
	d.device.HandleEvent(0xB3, 121, 0);		// reset all controllers: volume 100
	EXPECT_EQ(d.device.chanMainVol[3], 100);
	d.device.HandleEvent(0xE3, 0, 0x40);	// pitch wheel centre
	EXPECT_EQ(d.device.chanBend[3], 64);
	EXPECT_EQ(d.device.GetTechnology(), 4);
	FString stats = d.device.GetStats();
	EXPECT_EQ(stats.Len(), d.device.oplIO->channelCount * 3);
	EXPECT_EQ(std::string(stats.GetChars(), 6), "\x1c" "D*" "\x1c" "D*");
}

TEST(OPLMIDIDevice, MonoOnlyForThePlainOPL2Core)
{
	struct Case { const char *settings; bool stereo; };
	const Case cases[] = {
		{ "opl_fullpan 0; opl_core 0", false },
		{ "opl_fullpan 1; opl_core 0", true },
		{ "opl_fullpan 0; opl_core 1", true },
	};
	for (const Case &c : cases)
	{
		RunConsole(c.settings);
		OpenDevice d;
		ASSERT_NE(d.out.Last, nullptr);
		EXPECT_EQ((d.out.Last->Flags & SSF_MONO) == 0, c.stereo) << c.settings;
		EXPECT_EQ(d.device.IsStereo(), c.stereo) << c.settings;
	}
	RunConsole("opl_fullpan 1; opl_core 0");
}

TEST(OPLMIDIDevice, DCOffsetIsRampedAway)
{
	OpenDevice d;
	std::vector<float> block(2048, 2.0f);
	d.device.OffsetSamples(block.data(), int(block.size()));
	EXPECT_FLOAT_EQ(block[0], 2.0f);
	EXPECT_GT(block[256], 0.9f);
	EXPECT_LT(block[256], 1.1f);
	EXPECT_NEAR(block[600], 0.0f, 1e-5);
	EXPECT_NEAR(block[2047], 0.0f, 1e-5);
}

TEST(MIDIDeviceChoice, SettingAndList)
{
	ScopedStartedConsole started;
	struct Case { const char *value; int stored; EMidiDevice kind; };
	const Case cases[] = {
		{ "-9", -6, MIDIDEV_WILDMIDI }, { "3", -1, MIDIDEV_SOUNDSYS }, { "-3", -3, MIDIDEV_OPL },
		{ "-5", -5, MIDIDEV_FLUIDSYNTH }, { "-4", -4, MIDIDEV_GUS }, { "-2", -2, MIDIDEV_TIMIDITYPP },
	};
	for (const Case &c : cases)
	{
		RunConsole(std::string("snd_mididevice ") + c.value);
		EXPECT_EQ(*snd_mididevice, c.stored) << c.value;
		EXPECT_EQ(MIDIStreamer::SelectMIDIDevice(MIDIDEV_DEFAULT), c.kind) << c.value;
		EXPECT_EQ(MIDIStreamer::SelectMIDIDevice(MIDIDEV_OPL), MIDIDEV_OPL);
	}
	RunConsole("snd_mididevice -4");
	std::string listed = CaptureConsoleWithColors([] { AddCommandString("snd_listmididevices", 0); });
	EXPECT_NE(listed.find("-6. WildMidi\n"), std::string::npos);
	EXPECT_NE(listed.find("\x1c+-4. Gravis Ultrasound Emulation\n"), std::string::npos);
	EXPECT_EQ(listed.find("\x1c+-3."), std::string::npos);
	EXPECT_NE(RunConsole("snd_listmididevices").find("-1. Sound System\n"), std::string::npos);
	RunConsole("snd_mididevice -1");

	FOptionValues values;
	I_BuildMIDIMenuList(&values);
	ASSERT_EQ(values.values.Size(), 6u);
	EXPECT_EQ(values.values[0].value, -5);
	EXPECT_STREQ(values.values[2].text.GetChars(), "OPL Synth Emulation");
	EXPECT_EQ(values.values[5].value, -1);
}

TEST(MIDIDeviceChoice, OPLDeviceWithoutInstrumentsIsReported)
{
	// No GENMIDI lump is loaded here: the song says why and falls back to the sound system, which
	// the silent output cannot play either.
	std::unique_ptr<FileReader> r(ReaderFor(Smf(Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0 }) + SmfEndOfTrack)));
	MIDISong2 song(*r, MIDIDEV_OPL, "");
	std::string printed = CaptureConsole([&] { song.Play(false, 0); });
	EXPECT_NE(printed.find("Unable to create OPL MIDI device: W_GetNumForName: GENMIDI not found!\n"
		"Falling back to Sound System playback\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("Starting MIDI playback failed"), std::string::npos) << printed;
	EXPECT_FALSE(song.IsPlaying());
}
