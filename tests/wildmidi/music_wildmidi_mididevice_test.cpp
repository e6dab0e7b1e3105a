// The second synthesizer's MIDI device: a song played through the software synthesizer device
// kind at the pitch of its notes (instruments precached, ending after the song), the settings
// reachable as console text, options reaching the song, and the fall-back without a configuration.
#include <gtest/gtest.h>

#include <ctype.h>
#include <unistd.h>

#include <memory>

#include "music_wildmidi_mididevice.h"
#include "wildmidi_lib.h"
#include "i_musicinterns.h"
#include "c_cvars.h"
#include "support/wildmidisynth.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"

using namespace testsupport;

EXTERN_CVAR(String, wildmidi_config);
EXTERN_CVAR(Bool, wildmidi_reverb);
EXTERN_CVAR(Bool, wildmidi_enhanced_resampling);
EXTERN_CVAR(Int, wildmidi_frequency);

namespace
{

struct DeviceSynth : WildMidiSetup
{
	DeviceSynth()
	{
		PatchFile p;
		p.samples.push_back(LoopedSine());
		Add("sine.pat", BuildPatch(p));
		dir.AddFile("wildmidi.cfg", "dir " + dir.Path() + "\n0 sine\n1 sine\ndrumset 0\n36 sine\n");
		wildmidi_config = ConfigPath().c_str();
	}
	~DeviceSynth()
	{
		WildMidi_Release();
		wildmidi_config = "";
	}
};

}

TEST(WildMIDIDevice, PlaysASongThroughTheSoftwareSynthesizer)
{
	DeviceSynth synth;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	// Program 1, an A3 for a beat; a drum; then a beat of silence.
	std::string song = Smf(Bytes({ 0, 0xC0, 1, 0, 0x90, 57, 110, 0, 0x99, 36, 100, 96, 0x80, 57, 0, 0, 0x89, 36, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack);
	std::unique_ptr<FileReader> reader(ReaderFor(song));
	MIDISong2 midi(*reader, MIDIDEV_WILDMIDI, "");
	midi.Play(false, 0);
	ASSERT_TRUE(midi.IsPlaying());
	ASSERT_NE(out.Last, nullptr);
	EXPECT_EQ(out.Last->Rate, 44100);
	std::vector<float> samples;
	bool ended = false;
	std::string stats;
	for (int fills = 0; fills < 100; ++fills)
	{
		if (!out.Last->Pull(samples))
		{
			ended = true;
			break;
		}
		if (fills == 0) stats = midi.GetStats().GetChars();
	}
	EXPECT_TRUE(ended);
	// Program 1 and drum 36 were loaded before the song played.
	_patch *one = get_patch_data(1), *drum = get_patch_data(0x80 | 36);
	ASSERT_NE(one, nullptr);
	EXPECT_EQ(one->loaded, 1);
	EXPECT_EQ(drum->loaded, 1);
	EXPECT_NEAR(MeasurePeriod(samples, 2000, 20000), 44100 / 220.0, 0.8);
	EXPECT_GT(PeakOf(samples, 2000, 20000), 0.02f);
	EXPECT_EQ(PeakOf(samples, 80000, samples.size() / 2), 0.f);
	EXPECT_NE(stats.find("voices"), std::string::npos) << stats;
	midi.Stop();
}

TEST(WildMIDIDevice, SettingsAreConsoleVariables)
{
	DeviceSynth synth;
	RunConsole("wildmidi_reverb 1");
	RunConsole("wildmidi_enhanced_resampling 0");
	RunConsole("wildmidi_frequency 22050");
	EXPECT_TRUE(*wildmidi_reverb);
	EXPECT_FALSE(*wildmidi_enhanced_resampling);
	WildMIDIDevice device("");
	EXPECT_EQ(device.GetSampleRate(), 22050);
	EXPECT_EQ(WildMidi_GetSampleRate(), 22050);
	ASSERT_NE(device.GetRenderer(), nullptr);
	_mdi *song = device.GetRenderer()->Song();
	ASSERT_NE(song, nullptr);
	// The options a song starts with come from the settings when the device opens; later
	// changes reach it through the device.
	device.WildMidiSetOption(WM_MO_REVERB | WM_MO_ENHANCED_RESAMPLING, WM_MO_REVERB);
	EXPECT_EQ(song->options, WM_MO_REVERB);
	device.WildMidiSetOption(WM_MO_ENHANCED_RESAMPLING, WM_MO_ENHANCED_RESAMPLING);
	EXPECT_EQ(song->options, WM_MO_REVERB | WM_MO_ENHANCED_RESAMPLING);
	EXPECT_EQ(std::string(device.GetStats().GetChars()), "  0 voices");
	RunConsole("wildmidi_reverb 0");
	RunConsole("wildmidi_enhanced_resampling 1");
	RunConsole("wildmidi_frequency 0");
}

TEST(WildMIDIDevice, WithoutAConfigurationTheSoundSystemPlays)
{
	WildMidiSetup setup;
	wildmidi_config = (setup.dir.Path() + "/none.cfg").c_str();
	WildMIDIDevice device("");
	EXPECT_EQ(device.GetRenderer(), nullptr);
	float buf[4] = { 1, 1, 1, 1 };
	device.ComputeOutput(buf, 2);
	EXPECT_EQ(buf[0], 0.f);
	EXPECT_NE(device.Open(nullptr, nullptr), 0);
	wildmidi_config = "";
}

// The library is brought up again only for another configuration (names compared without case)
// or another rate: with the configuration file gone, a device of the same configuration still
// plays, one of another does not. Each row in order: the configuration and whether it plays.
TEST(WildMIDIDevice, TheLibraryIsInitialisedOncePerConfiguration)
{
	DeviceSynth synth;
	std::string config = synth.ConfigPath();
	std::string upper = config;
	for (char &ch : upper) ch = char(toupper((unsigned char)ch));
	{
		WildMIDIDevice first(config.c_str());
		ASSERT_NE(first.GetRenderer(), nullptr);
	}
	ASSERT_EQ(remove(config.c_str()), 0);
	struct Case { std::string config; bool plays; };
	const Case cases[] = {
		{ config, true },
		{ upper, true },
		{ synth.dir.Join("other.cfg"), false },
	};
	for (const Case &c : cases)
	{
		WildMIDIDevice device(c.config.c_str());
		EXPECT_EQ(device.GetRenderer() != nullptr, c.plays) << c.config;
	}
}

// Without a configuration, from the song or the setting, there is nothing to play: no file of a
// fixed name is looked for in the working folder.
TEST(WildMIDIDevice, AnEmptyConfigurationPlaysNothing)
{
	DeviceSynth synth;
	wildmidi_config = "";
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(synth.dir.Path().c_str()), 0);
	bool plays = true;
	CaptureConsole([&] { WildMIDIDevice device(""); plays = device.GetRenderer() != nullptr; });
	ASSERT_EQ(chdir(cwd), 0);
	EXPECT_FALSE(plays);
}

// The rate is wildmidi_frequency when it lies from 11,025 to 65,535, else the output's rate held to
// that range. Each row: the setting, the output's rate and the device's rate.
TEST(WildMIDIDevice, TheRateIsHeldToTheLibrarysRange)
{
	struct RateOutput : NullSoundRenderer
	{
		float GetOutputRate() override { return Rate; }
		float Rate = 44100;
	};
	struct Case { int frequency; float output; int rate; };
	const Case cases[] = {
		{ 8000, 96000, 65535 }, { 22050, 44100, 22050 }, { 0, 8000, 11025 }, { 0, 48000, 48000 }, { 70000, 44100, 44100 },
	};
	DeviceSynth synth;
	for (const Case &c : cases)
	{
		RateOutput out;
		out.Rate = c.output;
		ScopedOutput scoped(&out);
		wildmidi_frequency = c.frequency;
		WildMIDIDevice device("");
		EXPECT_EQ(device.GetSampleRate(), c.rate) << c.frequency << " " << c.output;
		EXPECT_EQ(WildMidi_GetSampleRate(), c.rate) << c.frequency << " " << c.output;
	}
	wildmidi_frequency = 0;
}
