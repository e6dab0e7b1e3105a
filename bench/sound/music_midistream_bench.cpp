// Filling event blocks, as the streamer does ten times a second of music from inside the sound
// output's callback: a dense 16-track MIDI file and an XMI song with a note-off for every note.
#include <benchmark/benchmark.h>
#include <string>

#include "i_musicinterns.h"
#include "files.h"

static void PutBE32(std::string &s, uint32_t v)
{
	s += char(v >> 24); s += char(v >> 16); s += char(v >> 8); s += char(v);
}

// 16 tracks of 2000 notes, one every 4 ticks on each track.
static std::string DenseMidiFile()
{
	std::string s = "MThd";
	PutBE32(s, 6);
	s += std::string("\0\1\0\x10\0\x60", 6);
	for (int t = 0; t < 16; ++t)
	{
		std::string track;
		for (int n = 0; n < 2000; ++n)
		{
			track += char(4);
			track += char(0x90 | t);
			track += char(40 + n % 40);
			track += char(n & 1 ? 0 : 100);
		}
		track += std::string("\0\xFF\x2F\0", 4);
		s += "MTrk";
		PutBE32(s, uint32_t(track.size()));
		s += track;
	}
	return s;
}

static std::string XmiSong()
{
	std::string events;
	for (int n = 0; n < 20000; ++n)
	{
		events += char(0x90 | (n & 15));
		events += char(40 + n % 40);
		events += char(100);
		events += char(8);	// duration
		events += char(1);	// delay
	}
	events += std::string("\xFF\x2F\0", 3);
	std::string evnt = "EVNT";
	PutBE32(evnt, uint32_t(events.size()));
	evnt += events;
	if (events.size() & 1) evnt += '\0';
	std::string form = "FORM";
	PutBE32(form, uint32_t(evnt.size() + 4));
	return form + "XMID" + evnt;
}

template<class Song>
static void FillBlocks(benchmark::State &state, const std::string &data)
{
	MemoryReader reader(data.data(), long(data.size()));
	Song song(reader, MIDIDEV_DEFAULT, "");
	static uint32_t block[BLOCK_WORDS];
	song.Looping = true;
	song.CheckCaps(7);
	song.DoRestart();
	int64_t events = 0;
	for (auto _ : state)
	{
		if (song.CheckDone())
		{
			song.DoRestart();
		}
		uint32_t *end = song.MakeEvents(block, block + (EVENTS_PER_BLOCK - 1) * 3, BLOCK_TIME);
		events += (end - block) / 3;
		benchmark::DoNotOptimize(end);
	}
	state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}

static void BM_FillMidiFileBlock(benchmark::State &state)
{
	static const std::string data = DenseMidiFile();
	FillBlocks<MIDISong2>(state, data);
}
BENCHMARK(BM_FillMidiFileBlock);

static void BM_FillXmiBlock(benchmark::State &state)
{
	static const std::string data = XmiSong();
	FillBlocks<XMISong>(state, data);
}
BENCHMARK(BM_FillXmiBlock);

BENCHMARK_MAIN();
