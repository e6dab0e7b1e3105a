// The sample synthesizer's MIDI device: a song played through the software synthesizer device
// (at the pitch of its notes, with its instruments precached, ending after the song), the device
// chosen for the GUS device kind, the statistics line, the wave-file capture form and writewave.
#include <gtest/gtest.h>

#include <math.h>
#include <unistd.h>
#include <memory>

#include "music_timidity_mididevice.h"
#include "i_musicinterns.h"
#include "c_cvars.h"
#include "timidity.h"
#include "support/samplesynth.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/consolecapture.h"
#include "support/filesizelimit.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

EXTERN_CVAR(Int, snd_mididevice);

namespace
{

// Program 0 of bank 0 and drum 36 are sine patches.
struct SongSynth : SampleSynthSetup
{
	SongSynth()
	{
		PatchFile p;
		p.samples.push_back(LoopedSine());
		Add("sine.pat", BuildPatch(p));
		EXPECT_EQ(Configure("bank 0\n0 sine\n1 sine\ndrumset 0\n36 sine\n"), 0);
	}
};

struct Rendered
{
	std::vector<float> samples;
	bool ended = false;
	std::string stats;
};

Rendered Render(const std::string &file, MIDIDevice *device, int limit = 100)
{
	std::unique_ptr<FileReader> r(ReaderFor(file));
	MIDISong2 song(*r, MIDIDEV_GUS, "");
	song.PlayOnDevice(device, false, 0);
	Rendered result;
	EXPECT_TRUE(song.IsPlaying());
	PulledStreamOutput *out = static_cast<PulledStreamOutput *>(GSnd);
	if (out->Last == nullptr)
	{
		return result;
	}
	EXPECT_EQ(out->Last->Rate, 44100);
	EXPECT_FALSE(out->Last->Flags & SSF_MONO);
	for (int fills = 0; fills < limit; ++fills)
	{
		if (!out->Last->Pull(result.samples))
		{
			result.ended = true;
			break;
		}
		if (fills == 0)
		{
			result.stats = device->GetStats().GetChars();
		}
	}
	return result;
}

}

TEST(TimidityMIDIDevice, PlaysASongThenEnds)
{
	SongSynth synth;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	// Program 1 on channel 0, a held A for a beat, then silence; a drum on channel 10.
	std::string song = Smf(Bytes({ 0, 0xC0, 1, 0, 0x90, 69, 110, 0, 0x99, 36, 100, 96, 0x80, 69, 0, 0, 0x89, 36, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack);
	TimidityMIDIDevice *device = new TimidityMIDIDevice("");
	Rendered r = Render(song, device);
	ASSERT_TRUE(r.ended);
	// The song's instruments were loaded before it played.
	ASSERT_NE(Timidity::tonebank[0], nullptr);
	EXPECT_NE(Timidity::tonebank[0]->instrument[1], nullptr);
	EXPECT_NE(Timidity::drumset[0]->instrument[36], nullptr);
	EXPECT_EQ(Timidity::tonebank[0]->instrument[0], nullptr);
	size_t frames = r.samples.size() / 2;
	double seconds = frames / 44100.0;
	// One second of song, the streamer's closing 500 ticks (2.6 s), and at most a fill past it.
	EXPECT_GE(seconds, 1.0 + 500 / 96.0 * 0.5 - 0.01);
	EXPECT_LE(seconds, 1.0 + 500 / 96.0 * 0.5 + 0.5 + 0.01);
	EXPECT_GT(PeakOf(r.samples, 2000, 20000), 0.05f);
	// Quiet once the note is released and the drum (a short one-shot) has ended.
	EXPECT_EQ(PeakOf(r.samples, 60000, frames), 0.f);
	// The statistics after the first half second: running voices of all 32, then the map.
	EXPECT_EQ(r.stats.substr(0, 3), "\034K ");
	EXPECT_NE(r.stats.find("/ 32 \034"), std::string::npos) << r.stats;
}

// A channel that never gets a program change plays program 0, so that instrument is loaded before
// the song starts; a channel that changes its program later still plays program 0 first.
TEST(TimidityMIDIDevice, ChannelsWithoutAProgramChangePlayProgramZero)
{
	struct Case { const char *what; std::string events; };
	const Case cases[] = {
		{ "no program change", Bytes({ 0, 0x90, 69, 110, 96, 0x80, 69, 0, 0, 0xB0, 7, 100 }) },
		{ "a program change after the note", Bytes({ 0, 0x90, 69, 110, 96, 0x80, 69, 0, 0, 0xC0, 1, 0, 0xB0, 7, 100 }) },
		{ "another channel's program change", Bytes({ 0, 0xC3, 1, 0, 0x90, 69, 110, 96, 0x80, 69, 0, 0, 0xB0, 7, 100 }) },
	};
	for (const Case &c : cases)
	{
		SongSynth synth;
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		Rendered r = Render(Smf(c.events + SmfEndOfTrack), new TimidityMIDIDevice(""));
		ASSERT_TRUE(r.ended) << c.what;
		ASSERT_NE(Timidity::tonebank[0], nullptr) << c.what;
		EXPECT_NE(Timidity::tonebank[0]->instrument[0], nullptr) << c.what;
		EXPECT_GT(PeakOf(r.samples, 2000, 20000), 0.05f) << c.what;
	}
}

TEST(TimidityMIDIDevice, NotePitchThroughTheDevice)
{
	SongSynth synth;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::string song = Smf(Bytes({ 0, 0xC0, 0, 0, 0x90, 57, 110, 96, 0x80, 57, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack);
	Rendered r = Render(song, new TimidityMIDIDevice(""));
	ASSERT_TRUE(r.ended);
	EXPECT_NEAR(MeasurePeriod(r.samples, 1000, 20000), 44100 / 220.0, 0.2);
}

TEST(TimidityMIDIDevice, StatisticsLine)
{
	SongSynth synth;
	TimidityMIDIDevice device("");
	Timidity::Renderer *r = device.GetRenderer();
	r->Reset();
	r->MarkInstrument(0, 0, 0);
	r->load_missing_instruments();
	r->HandleEvent(0x90, 60, 100);
	r->HandleEvent(0x90, 61, 100);
	r->HandleEvent(0x90, 62, 100);
	std::string stats = device.GetStats().GetChars();
	EXPECT_EQ(stats.substr(0, 10), "\034K  3/ 32 ");
	EXPECT_EQ(stats.find("\034G "), std::string::npos);
	// A released voice shows in its own colour; cut and lost notes are appended.
	r->HandleEvent(0x80, 61, 0);
	r->cut_notes = 2;
	r->lost_notes = 5;
	stats = device.GetStats().GetChars();
	EXPECT_NE(stats.find("\034I"), std::string::npos);
	EXPECT_NE(stats.find("\034T."), std::string::npos);
	EXPECT_EQ(stats.substr(stats.size() - 6), "\034G 2/5");
}

// The GUS device kind plays through this synthesizer.
TEST(TimidityMIDIDevice, ChosenForTheGUSDeviceKind)
{
	SongSynth synth;
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::unique_ptr<FileReader> reader(ReaderFor(Smf(Bytes({ 0, 0xC0, 0, 0, 0x90, 69, 100, 96, 0x80, 69, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack)));
	MIDISong2 song(*reader, MIDIDEV_GUS, "");
	song.Play(false, 0);
	EXPECT_TRUE(song.IsPlaying());
	ASSERT_NE(out.Last, nullptr);
	std::vector<float> samples;
	for (int i = 0; i < 4; ++i) out.Last->Pull(samples);
	EXPECT_GT(PeakOf(samples, 0, samples.size() / 2), 0.05f);
	song.Stop();
}

TEST(TimidityMIDIDevice, WaveWriterRendersTheWholeSong)
{
	SongSynth synth;
	TempDir dir;
	std::string path = dir.Path() + "/song.wav";
	{
		std::unique_ptr<FileReader> reader(ReaderFor(Smf(Bytes({ 0, 0xC0, 0, 0, 0x90, 69, 100, 96, 0x80, 69, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack)));
		MIDISong2 song(*reader, MIDIDEV_GUS, "");
		song.PlayOnDevice(new TimidityWaveWriterMIDIDevice(path.c_str(), 0), false, 0);
		song.Stop();
	}
	FILE *f = fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::string bytes;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
	fclose(f);
	ASSERT_GE(bytes.size(), 68u);
	EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
	EXPECT_EQ(GetLE32(bytes, 24), 44100u);
	EXPECT_EQ(GetLE32(bytes, 28), 44100u * 8);
	uint32_t datalen = GetLE32(bytes, 64);
	EXPECT_EQ(datalen, bytes.size() - 68);
	EXPECT_EQ(datalen % 16384, 0u);
	EXPECT_GT(datalen / 8.0 / 44100, 3.0);
	std::vector<float> samples(datalen / 4);
	memcpy(samples.data(), bytes.data() + 68, datalen);
	EXPECT_NEAR(MeasurePeriod(samples, 1000, 20000), 44100 / 440.0, 0.1);
}

// writewave renders the playing song through this synthesizer into a float wave file: the whole
// song at the device's rate, the closing block not written.
struct PlayingSong
{
	PlayingSong()
		: reader(ReaderFor(Smf(Bytes({ 0, 0xC0, 0, 0, 0x90, 69, 100, 96, 0x80, 69, 0, 96, 0xB0, 7, 100 }) + SmfEndOfTrack))),
		  song(*reader, MIDIDEV_DEFAULT, "")
	{
		currSong = &song;
	}
	~PlayingSong() { if (currSong == &song) currSong = nullptr; }
	std::unique_ptr<FileReader> reader;
	MIDISong2 song;
};

TEST(TimidityWaveWriter, WritewaveRendersThePlayingSong)
{
	ScopedStartedConsole started;
	SongSynth synth;
	PlayingSong current;
	TempDir dir;
	std::string path = dir.Path() + "/song.wav";
	EXPECT_EQ(RunConsole("writewave " + path), "");
	std::string f = ReadWholeFile(path);
	ASSERT_GE(f.size(), 68u);
	EXPECT_EQ(f.compare(0, 4, "RIFF"), 0);
	EXPECT_EQ(GetLE32(f, 4), uint32_t(f.size() - 8));
	EXPECT_EQ(f.compare(8, 8, "WAVEfmt "), 0);
	EXPECT_EQ(GetLE32(f, 24), 44100u);
	EXPECT_EQ(f.compare(60, 4, "data"), 0);
	uint32_t datalen = GetLE32(f, 64);
	EXPECT_EQ(datalen, uint32_t(f.size() - 68));
	EXPECT_EQ(datalen % 16384, 0u);
	std::vector<float> samples(datalen / 4);
	memcpy(samples.data(), f.data() + 68, datalen);
	EXPECT_NEAR(MeasurePeriod(samples, 1000, 20000), 44100 / 440.0, 0.1);
}

TEST(TimidityWaveWriter, FailedWritesAreReported)
{
	ScopedStartedConsole started;
	SongSynth synth;
	PlayingSong current;
	// The header cannot be written.
	std::string printed = RunConsole("writewave /dev/full");
	EXPECT_NE(printed.find("Failed to write /dev/full: No space left on device"), std::string::npos) << printed;

	// The header fits, the samples do not: the file size limit stops the first block. The capture
	// goes to a temporary file beside the name, so the file that had the name is kept.
	TempDir dir;
	std::string path = dir.Path() + "/song.wav";
	std::string old = "the user's own file";
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs(old.c_str(), f);
	fclose(f);
	WithFileSizeLimit(10000, [&] { printed = RunConsole("writewave " + path); });
	EXPECT_NE(printed.find("Could not write entire wave file: File too large"), std::string::npos) << printed;
	EXPECT_EQ(ReadWholeFile(path), old);
	EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
	// Written whole, the capture takes the name.
	EXPECT_EQ(RunConsole("writewave " + path), "");
	EXPECT_EQ(ReadWholeFile(path).compare(0, 4, "RIFF"), 0);
	EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
}
