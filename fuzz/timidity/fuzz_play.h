// Plays a few notes of an instrument the fuzzed bytes produced, so the resampler and mixer run
// over whatever regions, loops and envelopes the loader let through.
#ifndef FUZZ_TIMIDITY_FUZZ_PLAY_H
#define FUZZ_TIMIDITY_FUZZ_PLAY_H

#include <vector>

#include "timidity.h"

// Loads what a configuration mapped into a new renderer (every step-th program and drum of bank
// 0), then plays a melodic note and a drum for one block.
inline void FuzzLoadMapped(int step)
{
	Timidity::Renderer r(22050, "");
	r.Reset();
	for (int i = 0; i < 128; i += step)
	{
		r.MarkInstrument(0, 0, i);
		r.MarkInstrument(0, 1, i);
	}
	r.load_missing_instruments();
	r.HandleEvent(0x90, 60, 100);
	r.HandleEvent(0x99, 36, 100);
	float buf[2 * 256] = {};
	r.ComputeOutput(buf, 256);
}

inline void FuzzPlay(Timidity::Renderer &r, Timidity::Instrument *ip, int drum, uint8_t seed)
{
	if (ip == nullptr)
	{
		return;
	}
	using namespace Timidity;
	ToneBank *&bank = drum ? drumset[0] : tonebank[0];
	bool made = bank == nullptr;
	if (made)
	{
		bank = new ToneBank;
	}
	int slot = seed & 127;
	bank->instrument[slot] = ip;
	r.Reset();
	int chan = drum ? 9 : 0;
	r.HandleEvent(0xC0 | chan, drum ? 0 : slot, 0);
	r.HandleEvent(0xE0 | chan, seed, seed >> 1);
	r.HandleEvent(0x90 | chan, drum ? slot : (seed * 7) & 127, (seed | 1) & 127);
	r.HandleEvent(0x90 | chan, drum ? slot : (seed * 3) & 127, 127);
	std::vector<float> out(2 * 1024);
	for (int i = 0; i < 4; ++i)
	{
		r.ComputeOutput(out.data(), 1024);
	}
	r.HandleEvent(0xB0 | chan, 123, 0);
	r.ComputeOutput(out.data(), 1024);
	r.HandleEvent(0xB0 | chan, 120, 0);
	r.ComputeOutput(out.data(), 1024);
	bank->instrument[slot] = nullptr;
	if (made)
	{
		delete bank;
		bank = nullptr;
	}
}

#endif
