// The OPL player's rendering loop: ticks land on their exact frame (the tick length stays
// fractional), a song that ends either stops or restarts, and each block has its DC offset removed.
#include <math.h>
#include <string.h>

#include "opl_mus_player.h"
#include "music_opl_mididevice.h"
#include "c_cvars.h"
#include "files.h"
#include "i_music.h"
#include "opl.h"
#include "printing.h"

// Drives timed register logs through the chips and turns them into audio. ServiceStream alternates
// between rendering frames and calling PlayTick, whose result in ticks is multiplied by
// TickSamples to give the next gap in frames. For a log, the constructor checks the header and
// trims LogLength, Restart derives scorePos and TickSamples from that header, and PlayTick moves
// scorePos forward to the next delay or the end. The chips have to be set up before Restart runs.
// ChipLock keeps ServiceStream and ResetChips from using oplIO at the same time.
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
	// At least one chip is requested even when the setting is 0 or less; the count kept is the one
	// OPLinit returns.
	int chips = opl_numchips < 2 ? int(opl_numchips) : 2;
	ChipCount = oplIO->OPLinit(uint32_t(chips < 1 ? 1 : chips), WidePan, false);
}

// NextTickIn is left alone, so the fraction of a frame still owed when a song loops carries into
// its next pass.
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
	// Counted in frames: 4096 bytes are 512 stereo frames or 1024 mono ones.
	int numsamples = numbytes / (4 << stereoshift);
	bool prevEnded = false;
	bool res = true;

	// VraskOPL3::Update adds to the buffer, so that several chips sum; it has to start silent.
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
		// With 71.5 frames due, 71 are rendered and 0.5 stays in NextTickIn, so another step of
		// 71.5 brings it to 72. Comparing before the cast keeps a huge wait from being converted
		// to int.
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

// The count is in floats, so both stereo channels share one offset. DCOffset carries the amount
// being subtracted from block to block, and the ramp starts from it to avoid a jump at the block's
// start.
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
	// While nothing is being removed, peaks within 1.1 are left alone. Otherwise extremes of 1.5
	// and -0.5 give an offset of 0.5, and one below 1/256 counts as none.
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
		// In a short block the ramp runs to the last index where a new extreme was found, but at
		// least 196 samples and no further than the block's end.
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

// ---- Raw OPL logs -----------------------------------------------------------------------------

static uint32_t LE16(const uint8_t *p) { return p[0] | (p[1] << 8); }
// The top byte is made unsigned first, because as an int a value of 0x80 or more would be shifted
// into the sign bit.
static uint32_t LE32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

static const double MS_SAMPLES = OPL_SAMPLE_RATE / 1000.0;	// one millisecond of output

OPLmusicFile::OPLmusicFile(FileReader *reader)
{
	long len = reader->GetLength();
	if (len <= 0 || len > MAX_MUSIC_SIZE)
	{
		return;
	}
	LogLength = int(len);
	LogData = new uint8_t[size_t(len)];
	bool ok = reader->Read(LogData, len) == len;
	if (ok)
	{
		int chips = ChipCount < 1 ? 1 : ChipCount;
		ChipCount = oplIO->OPLinit(uint32_t(chips), false, false);
		ok = ChipCount > 0;
	}
	if (ok && len >= 10 && memcmp(LogData, "RAWADATA", 8) == 0)
	{
		// The clock is the chip timer's reload value, where 0 counts a full 65,536: the longest
		// tick, stored as the largest clock the header can hold.
		LogKind = RDosPlay;
		if (LE16(LogData + 8) == 0)
		{
			LogData[8] = LogData[9] = 0xFF;
		}
	}
	else if (ok && memcmp(LogData, "DBRAWOPL", 8 < len ? 8 : size_t(len)) == 0 && len >= 12)
	{
		uint32_t major = LE16(LogData + 8), minor = LE16(LogData + 10);
		if (minor == 1 && len >= 24)
		{
			LogKind = DosBox1;
			uint32_t datalen = LE32(LogData + 16);
			uint32_t avail = uint32_t(LogLength - 24);
			// The smaller of the stated and the present length counts: 1000 stated with 500 there
			// gives 524, header included.
			LogLength = int((datalen < avail ? datalen : avail) + 24);
		}
		else if (major == 2 && minor == 0 && len >= 26)
		{
			if (LogData[21] != 0)
			{
				Printf("Unsupported DOSBox Raw OPL format %d\n", LogData[21]);
				ok = false;
			}
			else if (LogData[22] != 0)
			{
				Printf("Unsupported DOSBox Raw OPL compression %d\n", LogData[22]);
				ok = false;
			}
			else
			{
				LogKind = DosBox2;
				// A register map of LogData[25] bytes lies between header and pairs, so a map of
				// 50 puts the first pair at 76.
				uint32_t start = 26 + LogData[25];
				ok = start <= uint32_t(len);
				if (ok)
				{
					uint64_t pairs = uint64_t(LE32(LogData + 12)) * 2;
					uint64_t avail = uint64_t(len) - start;
					LogLength = int((pairs < avail ? pairs : avail) + start);
				}
			}
		}
		else if (minor == 1 || (major == 2 && minor == 0))
		{
			ok = false;		// a header cut short
		}
		else
		{
			Printf("Unsupported DOSBox Raw OPL version %d.%d\n", int(major), int(minor));
			ok = false;
		}
	}
	else if (ok && len >= 6 && memcmp(LogData, "ADLIB\1", 6) == 0)
	{
		LogKind = IMF;
		int pos = AdlibStart();
		ok = pos >= 0;
		if (ok)
		{
			uint32_t datalen = LE32(LogData + pos);
			// A length of 0 leaves the log running to the end of the file. The 4 covers the length
			// field itself.
			if (datalen != 0 && uint64_t(datalen) + 4 < uint64_t(LogLength - pos))
			{
				LogLength = int(pos + datalen + 4);
			}
		}
	}
	else
	{
		ok = false;
	}

	if (ok)
	{
		scoreData = LogData;
		Restart();
	}
	else
	{
		delete[] LogData;
		LogData = nullptr;
		scoreData = nullptr;
	}
}

// Skips the six signature bytes, two zero-terminated strings and one more byte: strings of 2 and 0
// characters give 6 + 3 + 1 + 1 = 11. Eight bytes must follow, for the length field and one
// record.
int OPLmusicFile::AdlibStart() const
{
	int pos = 6;
	for (int text = 0; text < 2; ++text)
	{
		while (pos < LogLength && LogData[pos] != 0)
		{
			++pos;
		}
		if (pos < LogLength)
		{
			++pos;
		}
	}
	if (pos < LogLength)
	{
		++pos;
	}
	return LogLength - pos >= 8 ? pos : -1;
}

OPLmusicFile::OPLmusicFile(const OPLmusicFile *source, const char *dumpname)
{
	if (source->LogData == nullptr)
	{
		return;
	}
	LogLength = source->LogLength;
	LogKind = source->LogKind;
	TickSamples = source->TickSamples;
	ChipCount = source->ChipCount;
	LogData = new uint8_t[size_t(LogLength)];
	memcpy(LogData, source->LogData, size_t(LogLength));
	scoreData = LogData;
	// The writer has to be in place before Restart, so that what Restart and PlayTick send goes to
	// it.
	delete oplIO;
	oplIO = new DiskWriterIO(dumpname);
	int chips = ChipCount < 1 ? 1 : ChipCount > 2 ? 2 : ChipCount;
	ChipCount = oplIO->OPLinit(uint32_t(chips), false, false);
	Restart();
}

OPLmusicFile::~OPLmusicFile()
{
	if (oplIO != nullptr)
	{
		// The base destructor deletes oplIO after this one has run, so it can still be used here.
		oplIO->OPLdeinit();
	}
	delete[] LogData;
	scoreData = nullptr;
}

// Bypasses ServiceStream, so nothing is rendered and LoopSong has no effect.
void OPLmusicFile::Dump()
{
	if (scoreData == nullptr)
	{
		return;
	}
	int time;
	while ((time = PlayTick()) != 0)
	{
		oplIO->WriteDelay(time);
	}
}

// The tick length is read from the header again because a clock change in an RDos log may have
// replaced it.
void OPLmusicFile::Restart()
{
	OPLmusicBlock::Restart();
	SelectedChip = 0;
	if (scoreData == nullptr)
	{
		return;
	}
	switch (LogKind)
	{
	case RDosPlay:
		scorePos = scoreData + 10;
		// A clock of 1536 makes a tick of 64 frames.
		TickSamples = LE16(scoreData + 8) / 24.0;
		break;

	case IMF:
	{
		int pos = AdlibStart();
		scorePos = scoreData + (pos < 0 ? LogLength : pos);
		// A length of 0 is not skipped; PlayTick then reads it as a record writing 0 to register 0
		// with no delay.
		if (pos >= 0 && LE32(scorePos) != 0)
		{
			scorePos += 4;
		}
		TickSamples = OPL_SAMPLE_RATE / 700.0;
		break;
	}

	case DosBox1:
		scorePos = scoreData + 24;
		TickSamples = MS_SAMPLES;
		break;

	case DosBox2:
		scorePos = scoreData + 26 + scoreData[25];
		TickSamples = MS_SAMPLES;
		break;
	}
	oplIO->SetClockRate(TickSamples);
}

// Returns 0 for a command that is cut off as well as for a proper end, so a truncated log simply
// finishes.
int OPLmusicFile::PlayTick()
{
	if (scoreData == nullptr)
	{
		return 0;
	}
	const uint8_t *end = scoreData + LogLength;
	uint8_t reg, data;
	uint16_t delay;

	switch (LogKind)
	{
	case RDosPlay:
		while (end - scorePos >= 2)
		{
			// The value comes before the register: the bytes 5, 0 are a delay of 5 ticks.
			data = *scorePos++;
			reg = *scorePos++;
			switch (reg)
			{
			case 0:	// a delay
				if (data != 0)
				{
					return data;
				}
				break;

			case 2:	// a clock change or a chip select
				if (data == 0)
				{
					if (end - scorePos < 2)
					{
						return 0;
					}
					uint32_t clock = LE16(scorePos);
					scorePos += 2;
					// A clock of 0 is refused: the tick length stays as it was.
					if (clock != 0)
					{
						TickSamples = clock / 24.0;
						oplIO->SetClockRate(TickSamples);
					}
				}
				else if (data == 1 || data == 2)
				{
					SelectedChip = data - 1;
				}
				break;

			case 0xFF:
				if (data == 0xFF)
				{
					return 0;
				}
				break;

			default:
				oplIO->OPLwriteReg(SelectedChip, reg, data);
				break;
			}
		}
		break;

	case IMF:
		delay = 0;
		// Records without a delay belong to the same tick, so writing goes on until one has a
		// delay.
		while (delay == 0 && end - scorePos >= 4)
		{
			if (LE32(scorePos) == 0xFFFFFFFF)
			{
				return 0;
			}
			reg = scorePos[0];
			data = scorePos[1];
			delay = uint16_t(LE16(scorePos + 2));
			scorePos += 4;
			oplIO->OPLwriteReg(0, reg, data);
		}
		return delay;

	case DosBox1:
		while (scorePos < end)
		{
			uint8_t code = *scorePos++;
			switch (code)
			{
			case 0:
				if (scorePos >= end)
				{
					return 0;
				}
				return *scorePos++ + 1;

			case 1:
				if (end - scorePos < 2)
				{
					return 0;
				}
				delay = uint16_t(LE16(scorePos));
				scorePos += 2;
				// The sum is an int, so a stored 65535 becomes 65536 ticks instead of wrapping to
				// 0.
				return delay + 1;

			case 2:
			case 3:
				SelectedChip = code - 2;
				break;

			case 4:
				if (end - scorePos < 2)
				{
					return 0;
				}
				// An escape: the next byte is the register itself, which makes registers 0 to 4
				// reachable although those codes are commands.
				code = *scorePos++;
				[[fallthrough]];
			default:
				if (scorePos >= end)
				{
					return 0;
				}
				oplIO->OPLwriteReg(SelectedChip, code, *scorePos++);
				break;
			}
		}
		break;

	case DosBox2:
	{
		uint8_t codemapLength = scoreData[25];
		const uint8_t *codemap = scoreData + 26;
		uint8_t shortDelay = scoreData[23], longDelay = scoreData[24];
		while (end - scorePos >= 2)
		{
			uint8_t code = *scorePos++;
			data = *scorePos++;
			// The chip bit is removed before the delay codes are compared. A long delay with data
			// 1 lasts (1 + 1) * 256 = 512 ticks.
			int chip = code >> 7;
			code &= 0x7F;
			if (code == shortDelay)
			{
				return data + 1;
			}
			if (code == longDelay)
			{
				return (data + 1) << 8;
			}
			if (code < codemapLength)
			{
				oplIO->OPLwriteReg(chip, codemap[code], data);
			}
		}
		break;
	}
	}
	return 0;
}
