// MUS songs, the games' own compact score format, turned into MIDI events.
#include <string.h>

#include "i_musicinterns.h"
#include "files.h"

static const uint8_t CtrlTranslate[15] =
{
	0,	// program change
	0,	// bank select
	1,	// modulation pot
	7,	// volume
	10, // pan pot
	11, // expression pot
	91, // reverb depth
	93, // chorus depth
	64, // sustain pedal
	67, // soft pedal
	120, // all sounds off
	123, // all notes off
	126, // mono
	127, // poly
	121, // reset all controllers
};

int MUSHeaderSearch(const uint8_t *head, int len)
{
	len -= 4;
	for (int i = 0; i <= len; ++i)
	{
		if (head[i] == 'M' && head[i + 1] == 'U' && head[i + 2] == 'S' && head[i + 3] == 0x1A)
		{
			return i;
		}
	}
	return -1;
}

static inline unsigned ReadLE16(const uint8_t *p)
{
	return p[0] | (p[1] << 8);
}

MUSSong2::MUSSong2(FileReader &reader, EMidiDevice type, const char *args)
	: MIDIStreamer(type, args)
{
	memset(ChannelVelocity, 100, sizeof(ChannelVelocity));

	uint8_t front[32];
	if (reader.Read(front, 32) != 32)
	{
		return;
	}
	int start = MUSHeaderSearch(front, 32);
	if (start < 0)
	{
		return;
	}
	long total = reader.GetLength();
	if (total > MAX_MUSIC_SIZE)
	{
		return;
	}
	long len = total - start;
	if (len < 16)
	{
		return;
	}
	SongData = new uint8_t[len];
	memcpy(SongData, front + start, 32 - start);
	long rest = len - (32 - start);
	if (rest > 0 && reader.Read(SongData + (32 - start), rest) != rest)
	{
		return;
	}
	SongLength = len;

	PrimaryChannels = ReadLE16(SongData + 8);
	if (PrimaryChannels > 15)
	{
		return;
	}
	InstrumentCount = ReadLE16(SongData + 12);
	ScoreStart = ReadLE16(SongData + 6);
	Score = SongData + ScoreStart;
	int64_t scorelen = ReadLE16(SongData + 4);
	ScoreEnd = scorelen < SongLength - ScoreStart ? scorelen : SongLength - ScoreStart;
	if (ScoreEnd < 0)
	{
		ScoreEnd = 0;
	}
	Division = 140;
	Tempo = StartTempo = 1000000;
}

MUSSong2::MUSSong2(const MUSSong2 *original, const char *filename, EMidiDevice type)
	: MIDIStreamer(filename, type)
{
	memset(ChannelVelocity, 100, sizeof(ChannelVelocity));
	// The whole song: the header and instrument list serve the capture's precache as well, and a
	// score start past the end of the data must not reach past the copy.
	SongLength = original->SongLength;
	SongData = new uint8_t[SongLength];
	memcpy(SongData, original->SongData, SongLength);
	ScoreStart = original->ScoreStart;
	Score = SongData + ScoreStart;
	ScoreEnd = original->ScoreEnd;
	PrimaryChannels = original->PrimaryChannels;
	InstrumentCount = original->InstrumentCount;
	Division = 140;
	Tempo = StartTempo = 1000000;
}

MUSSong2::~MUSSong2()
{
	Stop();
	delete[] SongData;
}

MusInfo *MUSSong2::GetOPLDumper(const char *filename)
{
	return new MUSSong2(this, filename, MIDIDEV_OPL);
}

MusInfo *MUSSong2::GetWaveDumper(const char *filename, int)
{
	return new MUSSong2(this, filename, MIDIDEV_GUS);
}

void MUSSong2::DoInitialSetup()
{
	for (int i = 0; i < 16; ++i)
	{
		ChannelVelocity[i] = 100;
		ChannelVolume[i] = 127;
	}
}

void MUSSong2::DoRestart()
{
	ScorePos = 0;
	PauseLeft = 0;
}

bool MUSSong2::CheckDone()
{
	return ScorePos >= ScoreEnd && PauseLeft == 0;
}

// Instrument bytes: a program below 128, a percussion note from 135 to 188, anything else a
// skipped entry with its own length; then a bank count and the banks.
void MUSSong2::Precache()
{
	TArray<uint16_t> work;
	int64_t pos = 16;
	auto next = [&](uint8_t &b) -> bool
	{
		if (pos >= SongLength) return false;
		b = SongData[pos++];
		return true;
	};

	for (int i = 0; i < InstrumentCount; ++i)
	{
		uint8_t instr, count;
		if (!next(instr))
		{
			break;
		}
		uint16_t code;
		if (instr < 128)
		{
			code = instr;
		}
		else if (instr >= 135 && instr <= 188)
		{
			code = uint16_t(instr - 100 + (1 << 14));
		}
		else
		{
			if (!next(count))
			{
				break;
			}
			pos += count;
			continue;
		}
		uint8_t banks;
		if (!next(banks))
		{
			break;
		}
		if (banks == 0)
		{
			work.Push(code);
		}
		else
		{
			for (int b = 0; b < banks; ++b)
			{
				uint8_t bank;
				if (!next(bank))
				{
					break;
				}
				work.Push(uint16_t(code | (bank << 7)));
			}
		}
	}
	if (OutDevice != nullptr)
	{
		OutDevice->PrecacheInstruments(work.Size() > 0 ? &work[0] : nullptr, work.Size());
	}
}

uint32_t *MUSSong2::MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time)
{
	uint64_t tot_time = 0;
	uint32_t time = 0;
	uint32_t tempo = Tempo > 0 ? uint32_t(Tempo) : 1;
	// A call for more than one of the streamer's blocks is a walk through the whole song (the
	// file export asks for minutes at a time) and takes its pauses whole: split into pieces of
	// minutes, a score of pauses of days would take that walk billions of calls.
	const bool walk = max_time > BLOCK_TIME;
	// In 64 bits: the walks' minutes overflow 32.
	uint64_t max_ticks = uint64_t(max_time) * uint32_t(Division) / tempo;
	max_time = max_ticks > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(max_ticks);

	// Reads the next score byte; the score ending in mid-event ends the song there.
	bool ended = false;
	auto next = [&]() -> uint8_t
	{
		if (ScorePos >= ScoreEnd)
		{
			ended = true;
			return 0;
		}
		return Score[ScorePos++];
	};

	// A pause is never written into a block whole when it outlasts the block: the block would then
	// play for seconds after the score's end has been read, and the streamer would stop the song
	// while it still plays. The block takes the part of the pause it has room for, the rest waits
	// for the next blocks, and an empty block always moves on by a tick at least.
	uint32_t *start_events = events;
	auto wait = [&]() -> bool
	{
		uint32_t room = uint32_t(max_time - tot_time);
		if (PauseLeft <= room || walk)
		{
			time += PauseLeft;
			tot_time += PauseLeft;
			PauseLeft = 0;
			return true;
		}
		uint32_t part = room == 0 && time == 0 && events == start_events ? 1 : room;
		time += part;
		tot_time += part;
		PauseLeft -= part;
		return false;
	};

	if (PauseLeft > 0 && !wait())
	{
		goto done;
	}
	while (events < max_event_p && tot_time <= max_time && ScorePos < ScoreEnd)
	{
		uint8_t mid1, mid2;
		uint8_t event = next();
		uint8_t t = 0;
		if ((event & 0x70) != 0x60)
		{
			t = next();
		}
		if (ended)
		{
			ScorePos = ScoreEnd;
			break;
		}
		int channel = event & 15;
		if (channel == 15)
		{
			channel = 9;
		}
		else if (channel >= 9)
		{
			channel = channel + 1;
		}
		uint8_t status = uint8_t(channel);
		bool skip = false;

		switch (event & 0x70)
		{
		case 0x00:	// release note
			status |= 0x90;
			mid1 = t;
			mid2 = 0;
			break;

		case 0x10:	// play note
			status |= 0x90;
			mid1 = t & 127;
			if (t & 128)
			{
				uint8_t v = next();
				if (ended)
				{
					ScorePos = ScoreEnd;
					goto done;
				}
				ChannelVelocity[channel] = v;
			}
			mid2 = ChannelVelocity[channel];
			break;

		case 0x20:	// pitch wheel (8 bits only)
			status |= 0xE0;
			mid1 = (t & 1) << 6;
			mid2 = (t >> 1) & 127;
			break;

		case 0x30:	// system event
			if (t >= 15)
			{
				skip = true;
				mid1 = mid2 = 0;
				break;
			}
			status |= 0xB0;
			mid1 = CtrlTranslate[t];
			mid2 = t == 12 ? uint8_t(PrimaryChannels) : 0;
			break;

		case 0x40:	// change controller
		{
			uint8_t value = next();
			if (ended)
			{
				ScorePos = ScoreEnd;
				goto done;
			}
			if (t == 0)
			{
				status |= 0xC0;
				mid1 = value;
				mid2 = 0;
			}
			else if (t >= 15)
			{
				skip = true;
				mid1 = mid2 = 0;
			}
			else
			{
				status |= 0xB0;
				mid1 = CtrlTranslate[t];
				mid2 = value;
				if (mid1 == 7)
				{
					if (mid2 > 127) mid2 = 127;
					mid2 = uint8_t(VolumeControllerChange(channel, mid2));
				}
			}
			break;
		}

		default:	// 0x50 measure end, 0x60 score end, 0x70 unused: the song ends
			ScorePos = ScoreEnd;
			goto done;
		}

		if (!skip)
		{
			events[0] = time;
			events[1] = 0;
			events[2] = status | (uint32_t(mid1) << 8) | (uint32_t(mid2) << 16);
			events += 3;
			time = 0;
		}

		if (event & 128)
		{
			uint32_t delay = 0;
			uint8_t b;
			do
			{
				b = next();
				delay = (delay << 7) | (b & 127);
			} while ((b & 128) && !ended);
			if (ended)
			{
				// A pause cut off by the score's end has no length: the song ends there.
				ScorePos = ScoreEnd;
				break;
			}
			PauseLeft = delay;
			if (!wait())
			{
				break;
			}
		}
	}
done:
	if (time != 0)
	{
		events[0] = time;
		events[1] = 0;
		events[2] = MIDIEV_NOP << 24;
		events += 3;
	}
	return events;
}
