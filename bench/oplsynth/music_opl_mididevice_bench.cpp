// The OPL MIDI device rendering one second of a busy song (chords of eight notes on eight channels
// changing sixteen times a second, a drum on every change) through its stream, per OPL core.
// "x_realtime" is how many seconds of music one second of rendering makes.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "music_opl_mididevice.h"
#include "i_musicinterns.h"
#include "../tests/support/genmidi.h"
#include "../tests/support/midirecorder.h"

namespace
{

using namespace testsupport;

std::string BusySong()
{
	std::string track;
	for (int ch = 0; ch < 8; ++ch)
	{
		track += Bytes({ 0, 0xC0 | ch, ch * 9 });
	}
	for (int step = 0; step < 64; ++step)
	{
		for (int ch = 0; ch < 8; ++ch)
		{
			track += Bytes({ 0, 0x90 | ch, 40 + (step * 5 + ch * 7) % 48, 100 });
		}
		track += Bytes({ 0, 0x99, 35 + step % 40, 110 });
		track += Bytes({ 12, 0xE0, 0, 0x40 + step % 16 });
		for (int ch = 0; ch < 8; ++ch)
		{
			track += Bytes({ 0, 0x80 | ch, 40 + (step * 5 + ch * 7) % 48, 0 });
		}
	}
	track += Bytes({ 0, 0xFF, 0x2F, 0 });
	std::string s = "MThd";
	PutBE32(s, 6); PutBE16(s, 0); PutBE16(s, 1); PutBE16(s, 96);
	s += "MTrk";
	PutBE32(s, uint32_t(track.size()));
	return s + track;
}

void BM_RenderSecond(benchmark::State &state, int core)
{
	PulledStreamOutput out;
	ScopedOutput scoped(&out);
	std::string file = BusySong();
	std::unique_ptr<FileReader> r(ReaderFor(file));
	MIDISong2 song(*r, MIDIDEV_DEFAULT, "");
	std::string bank = SineBank();
	MemoryReader bankreader(bank.data(), long(bank.size()));
	char arg[2] = { char('0' + core), 0 };
	OPLMIDIDevice *device = new OPLMIDIDevice(arg, bankreader);
	song.PlayOnDevice(device, true, 0);
	if (out.Last == nullptr)
	{
		state.SkipWithError("the device did not open");
		return;
	}
	int channels = device->IsStereo() ? 2 : 1;
	std::vector<float> second(size_t(OPL_SAMPLE_RATE) * channels);
	for (auto _ : state)
	{
		device->ServiceStream(second.data(), int(second.size() * sizeof(float)));
		benchmark::DoNotOptimize(second.data());
	}
	state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}

BENCHMARK_CAPTURE(BM_RenderSecond, ym3812, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSecond, dbopl, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSecond, javaopl, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSecond, vraskopl3, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
