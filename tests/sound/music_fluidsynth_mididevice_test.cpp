// The FluidSynth device, against a stand-in library that the tests build (the real one is not
// needed): the library missing or incomplete, patch sets, settings at creation and from the
// console, events passed on, statistics, and a song rendered through the device.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <math.h>
#include <memory>

#include "music_fluidsynth.h"
#include "music_opl_mididevice.h"
#include "i_musicinterns.h"
#include "c_cvars.h"
#include "support/consolecapture.h"
#include "support/genmidi.h"
#include "support/instrumentfiles.h"
#include "support/midirecorder.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"

using namespace testsupport;

namespace
{

// The stand-in stays loaded for the whole run, so its log lives across devices.
struct FakeLibrary
{
	FakeLibrary()
	{
		Handle = dlopen(FAKE_FLUIDSYNTH, RTLD_NOW);
		if (Handle != nullptr)
		{
			GetLog = (const char *(*)())dlsym(Handle, "fake_fluid_log");
			Reset = (void (*)())dlsym(Handle, "fake_fluid_reset");
		}
	}
	std::string Log() const { return GetLog != nullptr ? GetLog() : ""; }
	void *Handle = nullptr;
	const char *(*GetLog)() = nullptr;
	void (*Reset)() = nullptr;
};

FakeLibrary &Fake()
{
	static FakeLibrary lib;
	return lib;
}

// Points the device at a library for the life of the object, with an empty log.
class ScopedLibrary
{
public:
	explicit ScopedLibrary(const char *name) : Saved(FluidSynthLibraryName)
	{
		FluidSynthLibraryName = name;
		if (Fake().Reset != nullptr) Fake().Reset();
	}
	~ScopedLibrary() { FluidSynthLibraryName = Saved; }
private:
	const char *Saved;
};

bool Has(const std::string &log, const std::string &line)
{
	return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
}

// A patch set file: a small SoundFont (the stand-in library only asks that it exists).
struct PatchSet
{
	PatchSet() : Path(Dir.AddFile("bank.sf2", BuildSF2(SineFont()))) {}
	TempDir Dir;
	std::string Path;
};

}

TEST(FluidSynthDevice, AMissingLibraryLeavesTheDeviceUnusable)
{
	ScopedLibrary lib("libfluidsynth-not-here.so.9");
	std::unique_ptr<FluidSynthMIDIDevice> device;
	std::string printed = CaptureConsole([&] { device.reset(new FluidSynthMIDIDevice("")); });
	EXPECT_EQ(printed.rfind("Could not load libfluidsynth-not-here.so.9: ", 0), 0u) << printed;
	EXPECT_FALSE(device->IsUsable());
	EXPECT_EQ(device->Open(nullptr, nullptr), 2);
	EXPECT_EQ(device->GetStats(), "FluidSynth is invalid");

	// A song asking for the device does not play.
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> r(ReaderFor(Smf(Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0 }) + SmfEndOfTrack)));
	MIDISong2 song(*r, MIDIDEV_FLUIDSYNTH, "");
	CaptureConsole([&] { song.Play(false, 0); });
	EXPECT_FALSE(song.IsPlaying());
}

TEST(FluidSynthDevice, ALibraryLackingAFunctionIsRefused)
{
	ScopedLibrary lib(FAKE_FLUIDSYNTH_INCOMPLETE);
	std::unique_ptr<FluidSynthMIDIDevice> device;
	std::string printed = CaptureConsole([&] { device.reset(new FluidSynthMIDIDevice("")); });
	EXPECT_EQ(printed, std::string("Failed to find fluid_synth_sysex in ") + FAKE_FLUIDSYNTH_INCOMPLETE + "\n");
	EXPECT_FALSE(device->IsUsable());
}

TEST(FluidSynthDevice, CreationAppliesTheSettings)
{
	ASSERT_NE(Fake().Handle, nullptr) << dlerror();
	// Start-up corrects the chorus level's default of 1.2 to 1.
	ScopedStartedConsole started;
	EXPECT_EQ(RunConsole("fluid_chorus_level"), "\"fluid_chorus_level\" is \"1\"\n");
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	PatchSet bank;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	{
		FluidSynthMIDIDevice device(bank.Path.c_str());
		ASSERT_TRUE(device.IsUsable());
		EXPECT_EQ(device.GetSampleRate(), 44100);
	}
	std::string log = Fake().Log();
	for (const char *line : { "setnum synth.sample-rate 44100", "setnum synth.gain 0.5", "setint synth.reverb.active 1",
		"setint synth.chorus.active 1", "setint synth.polyphony 128", "setint synth.cpu-cores 1",
		"new_fluid_synth rate 44100", "interp -1 1", "reverb 0.61 0.23 0.76 0.57", "chorus 3 1 0.3 8 0",
		"delete_fluid_synth", "delete_fluid_settings" })
	{
		EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
	}
	EXPECT_LT(log.find("new_fluid_synth"), log.find("interp -1 1"));
	EXPECT_LT(log.find("delete_fluid_synth"), log.find("delete_fluid_settings"));
}

// Each row: fluid_samplerate and the output's rate; the rate the device renders at.
TEST(FluidSynthDevice, SampleRate)
{
	struct Case { int setting; double output; int want; };
	const Case cases[] = {
		{ 0, 44100, 44100 }, { 48000, 44100, 48000 }, { 22050, 44100, 22050 }, { 96000, 44100, 96000 },
		{ 100000, 44100, 44100 }, { 0, 192000, 96000 }, { 21000, 11025, 22050 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(FluidSynthMIDIDevice::ChooseSampleRate(c.setting, c.output), c.want) << c.setting << " " << c.output;
	}
}

// The device's argument is tried first, then fluid_patchset; the first set that loads resets the
// presets, later ones do not. A file that is not there is not handed to the library.
TEST(FluidSynthDevice, PatchSets)
{
	ScopedStartedConsole started;
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	PatchSet bank, second;
	std::string missing = bank.Dir.Path() + "/missing.sf2";
	struct Case { std::string args, patchset; bool usable; std::vector<std::string> loads; };
	const Case cases[] = {
		{ missing + ":" + bank.Path, "", true, { "sfload " + bank.Path + " 1" } },
		{ bank.Path + ":" + second.Path, "", true, { "sfload " + bank.Path + " 1", "sfload " + second.Path + " 0" } },
		{ missing, second.Path, true, { "sfload " + second.Path + " 1" } },
		{ "", bank.Path, true, { "sfload " + bank.Path + " 1" } },
		{ missing, "", false, {} },
	};
	for (const Case &c : cases)
	{
		RunConsole("fluid_patchset \"" + c.patchset + "\"");
		Fake().Reset();
		std::unique_ptr<FluidSynthMIDIDevice> device;
		std::string printed = CaptureConsole([&] { device.reset(new FluidSynthMIDIDevice(c.args.c_str())); });
		EXPECT_EQ(device->IsUsable(), c.usable) << c.args;
		std::string loads;
		std::string log = Fake().Log();
		for (size_t pos = log.find("sfload "); pos != std::string::npos; pos = log.find("sfload ", pos + 1))
		{
			loads += log.substr(pos, log.find('\n', pos) - pos) + "|";
		}
		std::string want;
		for (const std::string &l : c.loads) want += l + "|";
		EXPECT_EQ(loads, want) << c.args;
		if (!c.usable)
		{
			EXPECT_EQ(printed, "Failed to load any MIDI patches.\n");
			EXPECT_TRUE(Has(log, "delete_fluid_synth"));
			EXPECT_EQ(device->Open(nullptr, nullptr), 2);
		}
	}
	RunConsole("fluid_patchset \"\"");
}

// A song's device argument comes from loaded data's sound definitions: it never names a file the
// device opens; the player's own patch set is used.
TEST(FluidSynthDevice, ASongsDeviceArgumentOpensNoFile)
{
	ScopedStartedConsole started;
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	PatchSet fromData, own;
	RunConsole("fluid_patchset \"" + own.Path + "\"");
	InstrumentData data;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> r(ReaderFor(Smf(Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0 }) + SmfEndOfTrack)));
	MIDISong2 song(*r, MIDIDEV_FLUIDSYNTH, fromData.Path.c_str());
	Fake().Reset();
	CaptureConsole([&] { song.Play(true, 0); });
	std::string log = Fake().Log();
	EXPECT_EQ(log.find("sfload " + fromData.Path), std::string::npos) << log;
	EXPECT_TRUE(Has(log, "sfload " + own.Path + " 1")) << log;
	song.Stop();
	RunConsole("fluid_patchset \"\"");
}

// Without a patch set the song plays through the OPL synthesizer with the game data's bank, and
// one line says what FluidSynth lacked.
TEST(FluidSynthDevice, WithoutPatchesTheSongPlaysThroughTheOPLSynthesizer)
{
	ScopedStartedConsole started;
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	InstrumentData data;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> r(ReaderFor(Smf(Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0 }) + SmfEndOfTrack)));
	MIDISong2 song(*r, MIDIDEV_FLUIDSYNTH, "");
	std::string printed = CaptureConsole([&] { song.Play(true, 0); });
	EXPECT_NE(printed.find("No MIDI instruments: no SoundFont loaded from fluid_patchset \"\"; "
		"playing music through the OPL synthesizer\n"), std::string::npos) << printed;
	EXPECT_TRUE(song.IsPlaying());
	EXPECT_NE(dynamic_cast<OPLMIDIDevice *>(song.GetDevice()), nullptr);
	song.Stop();
}

TEST(FluidSynthDevice, EventsArePassedOn)
{
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	PatchSet bank;
	FluidSynthMIDIDevice device(bank.Path.c_str());
	ASSERT_TRUE(device.IsUsable());
	struct Case { int status, p1, p2; const char *logged; };
	const Case cases[] = {
		{ 0x93, 60, 100, "noteon 3 60 100" },
		{ 0x83, 60, 0, "noteoff 3 60" },
		{ 0xB1, 7, 90, "cc 1 7 90" },
		{ 0xC9, 30, 0, "program 9 30" },
		{ 0xD2, 44, 0, "pressure 2 44" },
		{ 0xE0, 0x7F, 0x40, "bend 0 8319" },
		{ 0xE0, 0xFF, 0xFF, "bend 0 16383" },
		{ 0xA0, 60, 10, nullptr },		// key pressure is not passed on
	};
	for (const Case &c : cases)
	{
		Fake().Reset();
		device.HandleEvent(c.status, c.p1, c.p2);
		EXPECT_EQ(Fake().Log(), c.logged != nullptr ? std::string(c.logged) + "\n" : "") << c.status;
	}

	// Each row: a system-exclusive event as the song gives it, and what the library is given:
	// the data between the first byte and the end mark, or nothing when the message is not whole
	// 7-bit data.
	struct LongCase { std::vector<uint8_t> bytes; const char *logged; };
	const LongCase longCases[] = {
		{ { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }, "sysex 7e 7f 09 01" },
		{ { 0xF7, 0x41, 0x10, 0xF7 }, "sysex 41 10" },
		{ { 0xF0 }, nullptr },
		{ { 0xF0, 0xF7 }, nullptr },
		{ { 0x90, 0x7E, 0xF7 }, nullptr },
		{ { 0xF0, 0x7E, 0x7F, 0x09, 0x01 }, nullptr },		// cut short
		{ { 0xF0, 0x41, 0x90, 0x12, 0xF7 }, nullptr },		// a status byte inside
	};
	for (const LongCase &c : longCases)
	{
		Fake().Reset();
		device.HandleLongEvent(c.bytes.data(), int(c.bytes.size()));
		EXPECT_EQ(Fake().Log(), c.logged != nullptr ? std::string(c.logged) + "\n" : "") << c.bytes.size() << " bytes";
	}
}

// The library reads a patch set trusting its layout: only a regular file that is a SoundFont of
// version 2 or 3 with its lists and tables in place is handed over; anything else is named.
TEST(FluidSynthDevice, OnlySoundFontsReachTheLibrary)
{
	ScopedStartedConsole started;
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	TempDir dir;
	const std::string good = BuildSF2(SineFont());
	SF2File v3 = SineFont(), v1 = SineFont(), noVersion = SineFont();
	v3.major = 3;
	v1.major = 1;
	noVersion.ifil = false;
	std::string partialRecord = good, noShdr = good;
	partialRecord.replace(partialRecord.find("pbag") + 4, 1, 1, char(6));	// pbag of 6 bytes: a record and a half
	noShdr.replace(noShdr.find("shdr"), 4, "xhdr");
	std::string wrongList = good;
	wrongList.replace(wrongList.find("sdta"), 4, "pdta");
	mkfifo(dir.Join("pipe.sf2").c_str(), 0600);
	struct Case { std::string name, contents; const char *problem; };
	const Case cases[] = {
		{ "good.sf2", good, nullptr },
		{ "v3.sf3", BuildSF2(v3), nullptr },
		{ "pipe.sf2", "", "it is not a regular file" },
		{ ".", "", "it is not a regular file" },
		{ "riff.sf2", "RIFF", "it is not a SoundFont" },
		{ "wave.sf2", std::string("RIFF\x04\0\0\0WAVE", 12), "it is not a SoundFont" },
		{ "short.sf2", good.substr(0, good.size() - 10), "the file is cut short" },
		{ "v1.sf2", BuildSF2(v1), "its SoundFont structure is damaged" },
		{ "noversion.sf2", BuildSF2(noVersion), "its SoundFont structure is damaged" },
		{ "partial.sf2", partialRecord, "its SoundFont structure is damaged" },
		{ "noshdr.sf2", noShdr, "its SoundFont structure is damaged" },
		{ "lists.sf2", wrongList, "its SoundFont structure is damaged" },
	};
	FluidSynthMIDIDevice device((dir.AddFile("first.sf2", good)).c_str());
	ASSERT_TRUE(device.IsUsable());
	for (const Case &c : cases)
	{
		std::string path = c.name == "pipe.sf2" || c.name == "." ? dir.Join(c.name) : dir.AddFile(c.name, c.contents);
		Fake().Reset();
		int loaded = -1;
		std::string printed = CaptureConsole([&] { loaded = device.LoadPatchSets(path.c_str()); });
		EXPECT_EQ(loaded, c.problem == nullptr ? 1 : 0) << c.name;
		EXPECT_EQ(Fake().Log().find("sfload"), c.problem == nullptr ? 0 : std::string::npos) << c.name;
		EXPECT_EQ(printed, c.problem == nullptr ? std::string() : "Patch set " + path + " is not used: " + c.problem + ".\n")
			<< c.name;
	}
}

// A note renders as sound for its length, then the song ends; an empty song is silent.
TEST(FluidSynthDevice, RendersASong)
{
	ScopedStartedConsole started;
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	PatchSet bank;
	RunConsole("fluid_patchset \"" + bank.Path + "\"");
	for (bool empty : { false, true })
	{
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		std::string track = empty ? Bytes({ 0, 0xB0, 7, 100, 96, 0xB0, 7, 100, 96, 0xB0, 7, 100 })
			: Bytes({ 0, 0xC0, 0, 0, 0x90, 69, 127, 96, 0x80, 69, 0, 96, 0xB0, 7, 100 });
		std::unique_ptr<FileReader> r(ReaderFor(Smf(track + SmfEndOfTrack)));
		MIDISong2 song(*r, MIDIDEV_FLUIDSYNTH, "");
		song.Play(false, 0);
		ASSERT_TRUE(song.IsPlaying()) << empty;
		ASSERT_NE(out.Last, nullptr);
		EXPECT_EQ(out.Last->Rate, 44100);
		EXPECT_EQ(out.Last->Flags, SSF_FLOAT);		// stereo
		EXPECT_EQ(out.Last->BufferBytes, 44100 / 4 * 8);
		std::vector<float> samples;
		int fills = 0;
		while (out.Last->Pull(samples) && ++fills < 100)
		{
		}
		ASSERT_LT(fills, 100);
		float peak = 0, after = 0;
		for (size_t i = 0; i < samples.size(); ++i)
		{
			(i < 2 * 44100 / 2 ? peak : after) = std::max(i < 2 * 44100 / 2 ? peak : after, fabsf(samples[i]));
		}
		// One second of song and the streamer's closing ticks, to within the last fill.
		double seconds = double(samples.size() / 2) / 44100;
		EXPECT_GE(seconds, 1.0 + 500 / 96.0 * 0.5 - 0.01) << empty;
		EXPECT_LE(seconds, 1.0 + 500 / 96.0 * 0.5 + 0.25 + 0.01) << empty;
		if (empty)
		{
			EXPECT_EQ(peak, 0.f);
		}
		else
		{
			EXPECT_GT(peak, 0.05f);
			EXPECT_TRUE(Has(Fake().Log(), "system_reset"));
		}
		EXPECT_EQ(after, 0.f) << empty;
		song.Stop();
	}
	RunConsole("fluid_patchset \"\"");
}

// The settings reach the device of the song that plays; out of range they are corrected.
TEST(FluidSynthDevice, SettingsFromTheConsole)
{
	ScopedStartedConsole started;
	ScopedLibrary lib(FAKE_FLUIDSYNTH);
	PatchSet bank;
	RunConsole("fluid_patchset \"" + bank.Path + "\"");
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> r(ReaderFor(Smf(Bytes({ 0, 0x90, 60, 100, 96, 0x80, 60, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack)));
	MIDISong2 song(*r, MIDIDEV_FLUIDSYNTH, "");
	ASSERT_TRUE(song.IsValid());
	std::string printed = CaptureConsole([&] { song.Play(false, 0); });
	ASSERT_TRUE(song.IsPlaying()) << printed;
	currSong = &song;

	struct Case { const char *command, *readback; std::vector<std::string> logged; std::string printed; };
	const Case cases[] = {
		{ "fluid_interp 3", "4", { "interp -1 4" }, "" },
		{ "fluid_interp 9", "7", { "interp -1 7" }, "" },
		{ "fluid_interp 6", "7", { "interp -1 7" }, "" },
		{ "fluid_interp 2", "1", { "interp -1 1" }, "" },
		{ "fluid_interp -1", "0", { "interp -1 0" }, "" },
		{ "fluid_voices 64", "64", { "polyphony 64" }, "" },
		{ "fluid_voices 2", "16", { "polyphony 16" }, "" },
		{ "fluid_voices 2000", "2000", { "polyphony 2000" }, "Setting polyphony to 2000 failed.\n" },
		{ "fluid_gain 0.75", "0.75", { "setnum synth.gain 0.75" }, "" },
		{ "fluid_gain 20", "10", { "setnum synth.gain 10" }, "" },
		{ "fluid_reverb false", "false", { "setint synth.reverb.active 0", "reverb_on 0" }, "" },
		{ "fluid_chorus false", "false", { "setint synth.chorus.active 0", "chorus_on 0" }, "" },
		{ "fluid_reverb_level 2", "1", { "reverb 0.61 0.23 0.76 1" }, "" },
		{ "fluid_chorus_speed 0", "0.29", { "chorus 3 1 0.29 8 0" }, "" },
		{ "fluid_chorus_type 5", "0", { "chorus 3 1 0.29 8 0" }, "" },
		{ "fluid_threads 500", "256", {}, "" },
	};
	for (const Case &c : cases)
	{
		Fake().Reset();
		EXPECT_EQ(RunConsole(c.command), c.printed) << c.command;
		std::string name = std::string(c.command).substr(0, std::string(c.command).find(' '));
		EXPECT_EQ(RunConsole(name), "\"" + name + "\" is \"" + c.readback + "\"\n") << c.command;
		std::string log = Fake().Log();
		for (const std::string &line : c.logged)
		{
			EXPECT_TRUE(Has(log, line)) << c.command << ": " << line << "\n" << log;
		}
	}
	FString stats = song.GetStats();
	EXPECT_STREQ(stats.GetChars(), "Voices: \034K  0\034-/\034I2000\034-(\034G128\034-)\034K  1.50\034-% CPU   Reverb: \034K no\034- Chorus: \034K no");
	currSong = nullptr;
	song.Stop();
	for (const char *reset : { "fluid_interp 1", "fluid_voices 128", "fluid_gain 0.5", "fluid_reverb true", "fluid_chorus true",
		"fluid_reverb_level 0.57", "fluid_chorus_speed 0.3", "fluid_threads 1", "fluid_patchset \"\"" })
	{
		RunConsole(reset);
	}
}
