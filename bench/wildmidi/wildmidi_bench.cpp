// The second sample synthesizer on a dense passage: 32 voices held and retriggered on eight
// channels from a GUS patch, with linear and with windowed interpolation, and with the reverb.
// The "realtime" counter is the multiple of real time: seconds of 44.1 kHz stereo audio rendered
// per second of processor time.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "wildmidi_lib.h"
#include "instrumentfiles.h"

using namespace testsupport;

namespace
{

void WriteFile(const std::string &path, const std::string &bytes)
{
	FILE *f = fopen(path.c_str(), "wb");
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
}

void Configure()
{
	static std::string dir;
	if (dir.empty())
	{
		char tmpl[] = "/tmp/wmbench-XXXXXX";
		dir = mkdtemp(tmpl);
	}
	WildMidi_Shutdown();
	PatchFile p;
	PatchSample ps = LoopedSine(100, 40, 44100);
	// The release falls to silence, so a released note ends and 32 voices sound at a time.
	ps.rates[3] = ps.rates[4] = ps.rates[5] = 63;
	ps.offsets[3] = 128;
	ps.offsets[4] = 32;
	ps.offsets[5] = 0;
	p.samples.push_back(ps);
	WriteFile(dir + "/sine.pat", BuildPatch(p));
	WriteFile(dir + "/bench.cfg", "dir " + dir + "\nbank 0\n0 sine\n");
	WildMidi_Init((dir + "/bench.cfg").c_str(), 44100, 0);
}

void DensePassage(benchmark::State &state, int options)
{
	Configure();
	int64_t frames = 0;
	int voices = 0;
	{
		WildMidi_Renderer r;
		r.SetOption(WM_MO_ENHANCED_RESAMPLING | WM_MO_REVERB, options);
		std::vector<float> buf(2 * 441);
		int step = 0;
		for (auto _ : state)
		{
			// One second: every 10 ms block, one channel's four notes are released and struck
			// again (with a bend and a controller), so 32 voices sound all the time.
			for (int block = 0; block < 100; ++block, ++step)
			{
				int chan = step % 8;
				for (int k = 0; k < 4; ++k)
				{
					int key = 36 + chan * 6 + k * 3 + (step / 8) % 5;
					r.ShortEvent(0x80 | chan, key - 1, 0);
					r.ShortEvent(0x80 | chan, key, 0);
					r.ShortEvent(0x90 | chan, key, 90 + k * 10);
				}
				r.ShortEvent(0xE0 | chan, 0, 0x40 + (step % 7));
				r.ShortEvent(0xB0 | chan, 7, 100 + (step % 20));
				r.ComputeOutput(buf.data(), 441);
				frames += 441;
			}
			benchmark::DoNotOptimize(buf.data());
		}
		voices = r.GetVoiceCount();
	}
	state.counters["voices"] = voices;
	state.counters["realtime"] = benchmark::Counter(double(frames) / 44100, benchmark::Counter::kIsRate);
	WildMidi_Shutdown();
}

void BM_DensePassageLinear(benchmark::State &state)
{
	DensePassage(state, 0);
}
BENCHMARK(BM_DensePassageLinear)->Unit(benchmark::kMillisecond);

void BM_DensePassageGauss(benchmark::State &state)
{
	DensePassage(state, WM_MO_ENHANCED_RESAMPLING);
}
BENCHMARK(BM_DensePassageGauss)->Unit(benchmark::kMillisecond);

void BM_DensePassageGaussReverb(benchmark::State &state)
{
	DensePassage(state, WM_MO_ENHANCED_RESAMPLING | WM_MO_REVERB);
}
BENCHMARK(BM_DensePassageGaussReverb)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
