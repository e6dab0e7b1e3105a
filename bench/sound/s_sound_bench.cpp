// Speed of the channel system's per-frame work and of starting sounds: the update moves every
// positioned channel once a frame, and busy scenes start sounds many times a tic. The output here
// plays every channel and does nothing else, so the numbers are the channel system's own.

#include <benchmark/benchmark.h>

#include "i_sound.h"
#include "s_sound.h"
#include "s_sndinfo.h"

namespace
{

class BenchOutput : public NullSoundRenderer
{
public:
	bool IsNull() override { return false; }
	FISoundChannel *StartSound(SoundHandle, float, int, int, FISoundChannel *reuse) override
	{
		return reuse != nullptr ? reuse : S_GetChannel(this);
	}
	FISoundChannel *StartSound3D(SoundHandle, SoundListener *, float, FRolloffInfo *, float, int, int,
		const TVector3<float> &, const TVector3<float> &, int, int, FISoundChannel *reuse) override
	{
		return reuse != nullptr ? reuse : S_GetChannel(this);
	}
	void StopChannel(FISoundChannel *chan) override
	{
		S_ChannelEnded(chan);
	}
};

enum { SOUNDS = 64 };

// A table of sounds whose samples count as loaded, and the output in place.
struct Setup
{
	BenchOutput out;
	SoundRenderer *saved;
	Setup() : saved(GSnd)
	{
		S_ClearSoundData();
		S_AddSoundLump("{ no sound }", -1);
		char name[16];
		for (int i = 1; i <= SOUNDS; ++i)
		{
			snprintf(name, sizeof(name), "snd%d", i);
			int id = S_AddSoundLump(name, i);
			S_sfx[id].Handle.data = &S_sfx[id];
			S_sfx[id].NearLimit = 0;
		}
		S_HashSounds();
		sfx_empty = -1;
		GSnd = &out;
	}
	~Setup()
	{
		S_StopAllChannels();
		while (Channels != nullptr) S_ReturnChannel(Channels);
		for (unsigned i = 0; i < S_sfx.Size(); ++i) S_sfx[i].Handle.Clear();
		S_ClearSoundData();
		GSnd = saved;
	}
};

}

// One frame's update with 64 positioned sounds at points around the listener.
static void BM_UpdateSixtyFourChannels(benchmark::State &state)
{
	Setup setup;
	for (int i = 0; i < SOUNDS; ++i)
	{
		S_Sound((i * 37) << FRACBITS, (i * 53) << FRACBITS, 0, CHAN_BODY | CHAN_LOOPING, FSoundID(i + 1), 1, ATTN_NORM);
	}
	for (auto _ : state)
	{
		S_UpdateSounds(nullptr);
	}
}
BENCHMARK(BM_UpdateSixtyFourChannels);

// Starting a sound on a point that already plays on the same slot: the old one is stopped and
// its record reused, among 64 others.
static void BM_StartReplacingSound(benchmark::State &state)
{
	Setup setup;
	for (int i = 0; i < SOUNDS - 1; ++i)
	{
		S_Sound((i * 37) << FRACBITS, (i * 53) << FRACBITS, 0, CHAN_BODY | CHAN_LOOPING, FSoundID(i + 1), 1, ATTN_NORM);
	}
	int n = 0;
	for (auto _ : state)
	{
		S_Sound(5 << FRACBITS, 7 << FRACBITS, 0, CHAN_VOICE, FSoundID(1 + (n++ % SOUNDS)), 1, ATTN_NORM);
	}
}
BENCHMARK(BM_StartReplacingSound);

BENCHMARK_MAIN();
