// The software synthesizer device base: where in the rendered sound each queued event is played,
// with fractional samples per tick, tempo changes and the end of the queue, and the event watch.
#include <gtest/gtest.h>

#include <vector>

#include "music_softsynth.h"
#include "c_cvars.h"
#include "i_musicinterns.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/notetimingsynth.h"

using namespace testsupport;

EXTERN_CVAR(Bool, synth_watch);

namespace
{

// Full-scale samples, so that what reaches the stream shows.
struct FrameSynth : NoteTimingSynth
{
	FrameSynth() : NoteTimingSynth(true) {}
};

// One queued block of events, each three words (delta, stream id, event).
struct Block
{
	void Note(uint32_t delta, int note) { Add(delta, uint32_t(MIDIEV_SHORT << 24) | 0x90 | (note << 8) | (100 << 16)); }
	void Tempo(uint32_t delta, uint32_t tempo) { Add(delta, uint32_t(MIDIEV_TEMPO << 24) | tempo); }
	void Nop(uint32_t delta) { Add(delta, uint32_t(MIDIEV_NOP << 24)); }
	void Add(uint32_t delta, uint32_t event) { Words.insert(Words.end(), { delta, 0, event }); }
	MIDIHDR *Header()
	{
		hdr = MIDIHDR();
		hdr.Data = (uint8_t *)Words.data();
		hdr.BufferLength = hdr.BytesRecorded = uint32_t(Words.size() * 4);
		return &hdr;
	}
	std::vector<uint32_t> Words;
	MIDIHDR hdr;
};

}

// At 44,100 samples a second, 0.5 s a beat and 96 ticks a beat a tick lasts 229.6875 samples: each
// event plays at the first whole frame at or after its exact time, the fraction carried on from
// tick to tick. A tempo event takes effect for the delays after it in the same fill.
TEST(SoftSynthMIDIDevice, EventsPlayOnTheirFractionalSample)
{
	struct Case { const char *what; Block block; std::vector<std::pair<int, long>> expected; };
	std::vector<Case> cases;

	Case ticks = { "one tick apart", {}, {} };
	for (int k = 0; k < 8; ++k)
	{
		ticks.block.Note(1, 60 + k);
		ticks.expected.push_back({ 60 + k, long(229.6875 * (k + 1)) });
	}
	cases.push_back(ticks);

	// The tempo falls at 24 ticks (5,512.5 samples); after it a tick lasts 114.84375 samples.
	Case tempo = { "a tempo change halfway", {}, { { 60, 0 }, { 61, 5512 + 11025 } } };
	tempo.block.Note(0, 60);
	tempo.block.Tempo(24, 250000);
	tempo.block.Note(96, 61);
	tempo.block.Nop(1000);
	cases.push_back(tempo);

	Case first = { "a first event without delay", {}, { { 60, 0 }, { 61, 229 } } };
	first.block.Note(0, 60);
	first.block.Note(1, 61);
	first.block.Nop(1000);
	cases.push_back(first);

	for (Case &c : cases)
	{
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		FrameSynth synth;
		ASSERT_EQ(synth.Open(nullptr, nullptr), 0) << c.what;
		synth.SetTimeDiv(96);
		EXPECT_DOUBLE_EQ(synth.GetSamplesPerTick(), 229.6875) << c.what;
		synth.StreamOut(c.block.Header());
		ASSERT_EQ(synth.Resume(), 0) << c.what;
		std::vector<float> samples;
		out.Last->Pull(samples);
		EXPECT_EQ(synth.NoteOns, c.expected) << c.what;
		synth.Close();
	}
}

// Once the last queued block has played, the fill reports the end, and the frames after that
// point in its buffer stay silent.
TEST(SoftSynthMIDIDevice, TheFillEndsWithTheQueue)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	FrameSynth synth;
	ASSERT_EQ(synth.Open(nullptr, nullptr), 0);
	synth.SetTimeDiv(96);
	Block block;
	block.Note(0, 60);
	block.Nop(10);	// 2,296.875 samples
	synth.StreamOut(block.Header());
	ASSERT_EQ(synth.Resume(), 0);
	std::vector<float> samples;
	EXPECT_FALSE(out.Last->Pull(samples));
	ASSERT_EQ(samples.size(), 22050u * 2);
	EXPECT_EQ(samples[2 * 2295 + 1], 1.f);
	size_t sounding = 0;
	while (sounding < samples.size() && samples[sounding] != 0.f) ++sounding;
	EXPECT_EQ(sounding, 2296u * 2);
	for (size_t i = sounding; i < samples.size(); ++i)
	{
		ASSERT_EQ(samples[i], 0.f) << "sample " << i;
	}
	synth.Close();
}

// While the watch is on, each short event is written to standard error with its channel counted
// from 1 and the name of its command.
TEST(SoftSynthMIDIDevice, TheEventWatchNamesEachShortEvent)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	FrameSynth synth;
	ASSERT_EQ(synth.Open(nullptr, nullptr), 0);
	Block block;
	block.Add(0, uint32_t(MIDIEV_SHORT << 24) | 0x99 | (60 << 8) | (100 << 16));
	block.Add(0, uint32_t(MIDIEV_SHORT << 24) | 0xE0 | (0 << 8) | (64 << 16));
	block.Nop(1000);
	synth.StreamOut(block.Header());
	ASSERT_EQ(synth.Resume(), 0);
	synth_watch = true;
	testing::internal::CaptureStderr();
	std::vector<float> samples;
	out.Last->Pull(samples);
	std::string printed = testing::internal::GetCapturedStderr();
	synth_watch = false;
	EXPECT_EQ(printed, "C10:     Note on  60 100\nC01:  Pitch bend   0  64\n");
	synth.Close();
}

// A song whose endless loop takes no time, or next to none, cannot keep a fill from returning:
// once its events far outrun the song's time the song is over, and the fill says so. Each row: the
// loop's length in ticks and the tempo it plays at; a loop of ordinary pace plays on.
TEST(SoftSynthMIDIDevice, ALoopThatTakesNoTimeEndsTheSong)
{
	struct Case { const char *what; uint8_t ticks; uint8_t tempo[3]; bool playsOn; };
	const Case cases[] = {
		{ "no time at all", 0, { 0x07, 0xA1, 0x20 }, false },
		// A microsecond a beat and 32,767 ticks a beat: a tick lasts 1.3e-6 samples.
		{ "a tick at the fastest tempo", 1, { 0, 0, 1 }, false },
		{ "a tick at half a second a beat", 1, { 0x07, 0xA1, 0x20 }, true },
	};
	for (const Case &c : cases)
	{
		// Half a second of a note, outlasting the blocks queued at the start; then the tempo, and
		// a note in an endless loop (controllers 116 and 117).
		std::string track = Bytes({ 0, 0x90, 60, 1, 0x81, 0xFF, 0x7F, 0x80, 60, 0, 0, 0xFF, 0x51, 3,
			c.tempo[0], c.tempo[1], c.tempo[2], 0, 0xB0, 116, 0, 0, 0x90, 61, 1, c.ticks, 0xB0, 117, 127,
			0, 0xFF, 0x2F, 0 });
		PulledStreamOutput out;
		ScopedOutput scoped(&out);
		std::unique_ptr<FileReader> reader(ReaderFor(Smf(track, 0x7FFF)));
		MIDISong2 song(*reader, MIDIDEV_DEFAULT, "");
		ASSERT_TRUE(song.IsValid()) << c.what;
		FrameSynth *synth = new FrameSynth;
		song.PlayOnDevice(synth, true, 0);
		ASSERT_TRUE(song.IsPlaying()) << c.what;
		std::vector<float> samples;
		bool more = true;
		for (int fill = 0; fill < 4 && more; ++fill)
		{
			more = out.Last->Pull(samples);
		}
		EXPECT_EQ(more, c.playsOn) << c.what;
		EXPECT_GT(synth->NoteOns.size(), 1u) << c.what;
		song.Stop();
	}
}
