// The OPL player's rendering loop: ticks land on their exact frame (the tick length stays
// fractional), a song that ends either stops or restarts, and each block has its DC offset removed.
#include <math.h>
#include <string.h>

#include "opl_mus_player.h"
#include "c_cvars.h"

EXTERN_CVAR(Int, opl_numchips);

OPLmusicBlock::OPLmusicBlock()
{
	ChipCount = opl_numchips < 2 ? int(opl_numchips) : 2;
	oplIO = new OPLio;
}

OPLmusicBlock::~OPLmusicBlock()
{
	delete oplIO;
	oplIO = nullptr;
}

void OPLmusicBlock::ResetChips()
{
	FCriticalSectionGuard guard(ChipLock);
	oplIO->OPLdeinit();
	int chips = opl_numchips < 2 ? int(opl_numchips) : 2;
	ChipCount = oplIO->OPLinit(uint32_t(chips < 1 ? 1 : chips), WidePan, false);
}

void OPLmusicBlock::Restart()
{
	OPLstopMusic();
	OPLplayMusic(127);
	tickClock = 0;
	DCOffset = 0;
}

bool OPLmusicBlock::ServiceStream(void *buff, int numbytes)
{
	float *samples = (float *)buff;
	float *samples1;
	int stereoshift = (WidePan || oplIO->opl3Mode) ? 1 : 0;
	int numsamples = numbytes / (4 << stereoshift);
	bool prevEnded = false;
	bool res = true;

	memset(buff, 0, numbytes);

	FCriticalSectionGuard guard(ChipLock);
	samples1 = samples;
	while (numsamples > 0)
	{
		// A tick length that is not a finite number (tempo and division both 0) would never let
		// the next tick come; such a song plays its ticks back to back instead.
		if (!std::isfinite(NextTickIn) || NextTickIn < 0)
		{
			NextTickIn = 0;
		}
		double ticky = NextTickIn;
		int tick_in = ticky > double(numsamples) ? numsamples : int(ticky);
		int samplesleft = numsamples < tick_in ? numsamples : tick_in;

		if (samplesleft > 0)
		{
			for (uint32_t i = 0; i < oplIO->coreCount; ++i)
			{
				if (oplIO->chips[i] != nullptr)
				{
					oplIO->chips[i]->Update(samples1, samplesleft);
				}
			}
			OffsetSamples(samples1, samplesleft << stereoshift);
			NextTickIn -= samplesleft;
			samples1 += samplesleft << stereoshift;
			numsamples -= samplesleft;
		}

		if (NextTickIn < 1)
		{
			int next = PlayTick();
			if (next > 0)
			{
				prevEnded = false;
				oplIO->WriteDelay(next);
				double step = TickSamples * next;
				NextTickIn += std::isfinite(step) && step >= 0 ? step : 1.0;
				tickClock += uint64_t(next);
			}
			else
			{
				if (!LoopSong || prevEnded)
				{
					// Render what is left of the block and stop.
					if (numsamples > 0)
					{
						for (uint32_t i = 0; i < oplIO->coreCount; ++i)
						{
							if (oplIO->chips[i] != nullptr)
							{
								oplIO->chips[i]->Update(samples1, numsamples);
							}
						}
						OffsetSamples(samples1, numsamples << stereoshift);
					}
					res = false;
					break;
				}
				// A song that ends again at once, with no tick between, stops instead of looping
				// forever.
				prevEnded = true;
				Restart();
			}
		}
	}
	return res;
}

void OPLmusicBlock::OffsetSamples(float *buff, int count)
{
	// Three cores leave a DC offset in the signal; find it from the extremes and ramp it away.
	double max = -1e10, min = 1e10, offset, step;
	int i, ramp, largest_at = 0;

	for (i = 0; i < count; ++i)
	{
		if (buff[i] < min)
		{
			min = buff[i];
			largest_at = i;
		}
		if (buff[i] > max)
		{
			max = buff[i];
			largest_at = i;
		}
	}
	if (DCOffset == 0 && min >= -1.1 && max <= 1.1)
	{
		offset = 0;
	}
	else
	{
		offset = (max + min) / 2;
		if (fabs(offset) < 1 / 256.0)
		{
			offset = 0;
		}
	}
	if (count >= 512)
	{
		ramp = 512;
	}
	else
	{
		ramp = largest_at > 196 ? largest_at : 196;
		if (ramp > count)
		{
			ramp = count;
		}
	}
	step = ramp > 0 ? (offset - DCOffset) / ramp : 0;
	offset = DCOffset;
	i = 0;
	if (step != 0)
	{
		for (; i < ramp; ++i)
		{
			buff[i] = float(buff[i] - offset);
			offset += step;
		}
	}
	if (offset != 0)
	{
		for (; i < count; ++i)
		{
			buff[i] = float(buff[i] - offset);
		}
	}
	DCOffset = float(offset);
}
