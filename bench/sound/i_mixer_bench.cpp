// Speed of the software mixer: 64 voices at 48 kHz stereo, as 2D sounds, as positioned sounds in
// a reverberant room, and under water (low-pass and water reverb on top). The counter
// "realtime" is the share of one core that mixing takes while playing in real time (goal: under
// 0.02); it is printed with an SI prefix and a seconds unit, so "7.8ms" reads as 0.0078.

#include <benchmark/benchmark.h>

#include <math.h>
#include <vector>

#include "i_mixer.h"
#include "s_environment.h"
#include "s_sound.h"

namespace
{

enum { VOICES = 64, RATE = 48000, BLOCK = 512 };

void MixVoices(benchmark::State &state, bool positioned, bool underwater)
{
	MixerSoundRenderer out(true, RATE);
	out.SetVoiceLimit(VOICES);
	SoundRenderer *saved = GSnd;
	GSnd = &out;

	// A second of 16-bit noise at 22050 Hz, so every voice resamples.
	std::vector<BYTE> data(22050 * 2);
	uint32_t seed = 1;
	for (BYTE &b : data)
	{
		seed = seed * 1664525 + 1013904223;
		b = BYTE(seed >> 24);
	}
	SoundHandle h = out.LoadSoundRaw(data.data(), int(data.size()), 22050, 1, 16, 0, -1);
	SoundListener listener = {};
	listener.HasActor = true;
	listener.IsUnderwater = underwater;
	listener.ReverbZone = S_FindEnvironment("Stone Room");
	out.UpdateListener(&listener);
	std::vector<FSoundChan> records(VOICES);
	FRolloffInfo roll = { RK_LINEAR, 200, 1200 };
	for (int i = 0; i < VOICES; ++i)
	{
		records[i].ChanFlags = CHAN_EVICTED;
		if (positioned)
		{
			TVector3<float> pos(300 * cosf(i * 0.1f), 0, 300 * sinf(i * 0.1f));
			out.StartSound3D(h, &listener, 0.5f, &roll, 1, 128, 0, pos, TVector3<float>(0, 0, 0), 0, SSTART_LOOP, &records[i]);
		}
		else
		{
			out.StartSound(h, 0.5f, 128, SSTART_LOOP, &records[i]);
		}
	}
	std::vector<float> buf(BLOCK * 2);
	for (auto _ : state)
	{
		out.Render(buf.data(), BLOCK);
		benchmark::DoNotOptimize(buf.data());
	}
	// Seconds of sound made per second of work, turned round: the share of a core in real time.
	state.counters["realtime"] = benchmark::Counter(double(BLOCK) / RATE,
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	for (int i = 0; i < VOICES; ++i)
	{
		out.StopChannel(&records[i]);
	}
	out.UnloadSound(h);
	GSnd = saved;
}

void BM_Mix64Voices2D(benchmark::State &state) { MixVoices(state, false, false); }
void BM_Mix64Voices3DReverb(benchmark::State &state) { MixVoices(state, true, false); }
void BM_Mix64VoicesUnderwater(benchmark::State &state) { MixVoices(state, true, true); }

BENCHMARK(BM_Mix64Voices2D);
BENCHMARK(BM_Mix64Voices3DReverb);
BENCHMARK(BM_Mix64VoicesUnderwater);

}

BENCHMARK_MAIN();
