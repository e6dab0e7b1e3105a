// Each OPL core rendering every melodic voice it has (9 on the OPL2 core, 18 on the OPL3 cores) at
// the chip's sample rate. "x_realtime" is how many seconds of music one second of rendering makes.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "opl.h"

namespace
{

void KeyAllVoices(OPLEmul *opl, int channels)
{
	static const int modOffset[9] = { 0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12 };
	if (channels > 9)
	{
		opl->WriteReg(0x105, 1);
	}
	for (int c = 0; c < channels; ++c)
	{
		int b = (c / 9) << 8, m = modOffset[c % 9];
		for (int off : { m, m + 3 })
		{
			opl->WriteReg(b + 0x20 + off, 0x61);	// vibrato, sustain, multiplier 1
			opl->WriteReg(b + 0x40 + off, off == m ? 20 : 0);
			opl->WriteReg(b + 0x60 + off, 0xF2);
			opl->WriteReg(b + 0x80 + off, 0x24);
			opl->WriteReg(b + 0xE0 + off, c & 3);
		}
		opl->WriteReg(b + 0xC0 + c % 9, 0x30 | 0x06);
		int fnum = 300 + 37 * c;
		opl->WriteReg(b + 0xA0 + c % 9, fnum & 0xFF);
		opl->WriteReg(b + 0xB0 + c % 9, 0x20 | (4 << 2) | (fnum >> 8));
	}
}

void BM_Core(benchmark::State &state, OPLEmul *(*create)(bool), int channels)
{
	std::unique_ptr<OPLEmul> opl(create(true));
	KeyAllVoices(opl.get(), channels);
	const int frames = OPL_SAMPLE_RATE / 10;
	std::vector<float> buffer(size_t(frames) * 2);
	for (auto _ : state)
	{
		std::fill(buffer.begin(), buffer.end(), 0.f);
		opl->Update(buffer.data(), frames);
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetItemsProcessed(state.iterations() * frames);
	state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()) * frames / OPL_SAMPLE_RATE,
		benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Core, YM3812_9voices, YM3812Create, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Core, DBOPL_18voices, DBOPLCreate, 18)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Core, OPL3_18voices, JavaOPLCreate, 18)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Core, VraskOPL3_18voices, VraskOPL3Create, 18)->Unit(benchmark::kMillisecond);

}	// namespace

BENCHMARK_MAIN();
