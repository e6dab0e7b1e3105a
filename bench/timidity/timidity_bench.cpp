// The sample synthesizer on a dense passage: 32 voices held and retriggered on eight channels,
// from a GUS patch (with vibrato) and from a SoundFont. The "realtime" counter is the multiple of
// real time: seconds of 44.1 kHz stereo audio rendered per second of processor time.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "timidity.h"
#include "instrumentfiles.h"

using namespace testsupport;

namespace
{

std::string WriteFile(const std::string &dir, const std::string &name, const std::string &bytes)
{
	std::string path = dir + "/" + name;
	FILE *f = fopen(path.c_str(), "wb");
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
	return path;
}

// Loads program 0 of bank 0 from a patch (font false) or a SoundFont (font true).
void Configure(bool font)
{
	static std::string dir;
	if (dir.empty())
	{
		char tmpl[] = "/tmp/synthbench-XXXXXX";
		dir = mkdtemp(tmpl);
	}
	Timidity::FreeAll();
	PatchFile p;
	PatchSample ps = LoopedSine(100, 40, 44100);
	ps.vibrato_rate = 40;
	ps.vibrato_depth = 20;
	ps.vibrato_sweep = 30;
	p.samples.push_back(ps);
	WriteFile(dir, "sine.pat", BuildPatch(p));
	SF2File f = SineFont(0, 0, { SF2Gen{ 34, -3000 }, SF2Gen{ 36, 0 }, SF2Gen{ 37, 100 }, SF2Gen{ 38, -2000 } }, {}, 100, 44100);
	std::string sf2 = WriteFile(dir, "sine.sf2", BuildSF2(f));
	std::string cfg = "dir " + dir + "\n" + (font ? "soundfont " + sf2 + "\n" : "bank 0\n0 sine\n");
	WriteFile(dir, "bench.cfg", cfg);
	Timidity::LoadConfig((dir + "/bench.cfg").c_str());
}

void DensePassage(benchmark::State &state, bool font)
{
	Configure(font);
	Timidity::Renderer r(44100, "");
	r.Reset();
	r.MarkInstrument(0, 0, 0);
	r.load_missing_instruments();
	std::vector<float> buf(2 * 441);
	int64_t frames = 0;
	int step = 0;
	for (auto _ : state)
	{
		// One second: every 10 ms block, one channel's four notes are released and struck again
		// (with a bend and a controller), so 32 voices sound all the time.
		for (int block = 0; block < 100; ++block, ++step)
		{
			int chan = step % 8;
			for (int k = 0; k < 4; ++k)
			{
				int key = 36 + chan * 6 + k * 3 + (step / 8) % 5;
				r.HandleEvent(0x80 | chan, key - 1, 0);
				r.HandleEvent(0x80 | chan, key, 0);
				r.HandleEvent(0x90 | chan, key, 90 + k * 10);
			}
			r.HandleEvent(0xE0 | chan, 0, 0x40 + (step % 7));
			r.HandleEvent(0xB0 | chan, 7, 100 + (step % 20));
			r.ComputeOutput(buf.data(), 441);
			frames += 441;
		}
		benchmark::DoNotOptimize(buf.data());
	}
	int running = 0;
	for (int i = 0; i < r.voices; ++i) running += (r.voice[i].status & Timidity::VOICE_RUNNING) != 0;
	state.counters["voices"] = running;
	state.counters["realtime"] = benchmark::Counter(double(frames) / 44100, benchmark::Counter::kIsRate);
	Timidity::FreeAll();
}

void BM_DensePassageGUS(benchmark::State &state)
{
	DensePassage(state, false);
}
BENCHMARK(BM_DensePassageGUS)->Unit(benchmark::kMillisecond);

void BM_DensePassageSoundFont(benchmark::State &state)
{
	DensePassage(state, true);
}
BENCHMARK(BM_DensePassageSoundFont)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
