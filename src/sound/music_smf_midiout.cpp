// Standard MIDI File songs (formats 0, 1 and 2), with the extended controllers 110 to 119 of the
// Build-engine games: track designations, program and volume overrides, track and global loops.
#include <string.h>

#include "i_musicinterns.h"
#include "files.h"

const uint8_t MIDI_EventLengths[7] = { 2, 2, 2, 2, 1, 1, 2 };
const uint8_t MIDI_CommonLengths[15] = { 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

int MIDI_ReadChannelMessage(const uint8_t *data, size_t size, size_t &pos, uint8_t &runningStatus, uint8_t &event,
	uint8_t &data1, uint8_t &data2)
{
	if (event & 0x80)
	{
		if (event >= 0xF1)
		{
			// System common or real-time: no running status change.
			int need = MIDI_CommonLengths[event & 15];
			if (size - pos < size_t(need))
			{
				return -1;
			}
			pos += need;
			return 0;
		}
		runningStatus = event;
		if (pos >= size)
		{
			return -1;
		}
		data1 = data[pos++];
	}
	else
	{
		data1 = event;
		event = runningStatus;
		if (!(event & 0x80))
		{
			// Data before any status byte: nothing to send it with.
			return 0;
		}
	}
	if (MIDI_EventLengths[(event & 0x70) >> 4] == 2)
	{
		if (pos >= size)
		{
			return -1;
		}
		data2 = data[pos++];
	}
	return 1;
}


uint8_t *MIDI_ReadWholeFile(FileReader &reader, int &length)
{
	long len = reader.GetLength() - reader.Tell();
	length = 0;
	if (len <= 0 || len > MAX_MUSIC_SIZE)
	{
		return nullptr;
	}
	uint8_t *data = new uint8_t[len];
	if (reader.Read(data, len) != len)
	{
		delete[] data;
		return nullptr;
	}
	length = int(len);
	return data;
}

MIDISong2::MIDISong2(FileReader &reader, EMidiDevice type, const char *args)
	: MIDIStreamer(type, args)
{
	SongData = MIDI_ReadWholeFile(reader, SongLength);
	if (SongData != nullptr)
	{
		Load(SongData, SongLength);
	}
}

MIDISong2::MIDISong2(const MIDISong2 *original, const char *filename, EMidiDevice type)
	: MIDIStreamer(filename, type)
{
	SongLength = original->SongLength;
	SongData = new uint8_t[SongLength];
	memcpy(SongData, original->SongData, SongLength);
	Load(SongData, SongLength);
	StartTempo = Tempo = original->StartTempo;
	DeviceFilter = 0;
}

void MIDISong2::Load(const uint8_t *data, size_t len)
{
	if (len < 14 || memcmp(data, "MThd", 4) != 0)
	{
		return;
	}
	if (data[4] != 0 || data[5] != 0 || data[6] != 0 || data[7] != 6)
	{
		return;
	}
	if (data[8] != 0 || data[9] > 2)
	{
		return;
	}
	FileFormat = data[9];
	int count = FileFormat == 0 ? 1 : (data[10] << 8) | data[11];
	int division = (data[12] << 8) | data[13];
	if (division == 0 || count == 0)
	{
		return;
	}
	// No more tracks than chunk headers fit in the file.
	if (size_t(count) > (len - 14) / 8)
	{
		count = int((len - 14) / 8);
		if (count == 0)
		{
			return;
		}
	}

	Tracks = new TrackInfo[count];
	memset(Tracks, 0, sizeof(TrackInfo) * count);
	size_t p = 14;
	int i = 0;
	while (i < count && p + 8 <= len)
	{
		size_t chunklen = (size_t(data[p + 4]) << 24) | (data[p + 5] << 16) | (data[p + 6] << 8) | data[p + 7];
		if (chunklen > len - p - 8)
		{
			chunklen = len - p - 8;
		}
		// Any other chunk keeps its slot as an empty track that is never read.
		if (memcmp(data + p, "MTrk", 4) == 0)
		{
			Tracks[i].Data = data + p + 8;
			Tracks[i].Size = chunklen;
		}
		else
		{
			Tracks[i].Data = data + p + 8;
			Tracks[i].Size = 0;
		}
		i++;
		p += chunklen + 8;
	}
	TrackCount = i;
	if (TrackCount == 0)
	{
		return;
	}
	Division = division;
}

MIDISong2::~MIDISong2()
{
	Stop();
	delete[] Tracks;
	delete[] SongData;
}

MusInfo *MIDISong2::GetOPLDumper(const char *filename)
{
	return new MIDISong2(this, filename, MIDIDEV_OPL);
}

MusInfo *MIDISong2::GetWaveDumper(const char *filename, int)
{
	return new MIDISong2(this, filename, MIDIDEV_GUS);
}

void MIDISong2::CheckCaps(int tech)
{
	DeviceFilter = tech == 4 ? 0x00F0 : tech == 1 ? 0x0001 : 0xFF0F;
}

void MIDISong2::DoInitialSetup()
{
	memset(ChannelVolume, 100, sizeof(ChannelVolume));
}

void MIDISong2::DoRestart()
{
	for (int i = 0; i < TrackCount; ++i)
	{
		TrackInfo &t = Tracks[i];
		t.Pos = 0;
		t.Finished = false;
		t.RunningStatus = 0;
		t.HasDeviceSet = false;
		t.DeviceSet = 0;
		t.LoopsLeft = -1;
		t.ProgramOverride = false;
		t.VolumeOverride = false;
		t.PlayedTicks = 0;
	}
	ProcessInitialMetaEvents();
	for (int i = 0; i < TrackCount; ++i)
	{
		Tracks[i].Delay = Tracks[i].Finished ? 0 : Tracks[i].ReadVarLen();
	}
	DueTrack = TrackCount > 0 ? Tracks : nullptr;
	if (DueTrack != nullptr)
	{
		DueTrack = FindNextDue();
	}
}

bool MIDISong2::CheckDone()
{
	return DueTrack == nullptr;
}

void MIDISong2::ProcessInitialMetaEvents()
{
	// The tracks of a format-2 file play one after another, each a song with its own opening
	// tempo: only the first one's is read ahead; the others' are played when their track starts.
	int scanned = FileFormat == 2 && TrackCount > 1 ? 1 : TrackCount;
	ScanLeadingMetaEvents(Tracks, scanned, [](TrackInfo *track) { return track->ReadVarLen(); });
}

uint32_t MIDISong2::TrackInfo::ReadVarLen()
{
	uint32_t time = 0, t = 0x80;
	while ((t & 0x80) && Pos < Size)
	{
		t = Data[Pos++];
		time = (time << 7) | (t & 127);
	}
	return time;
}

MIDISong2::TrackInfo *MIDISong2::FindNextDue()
{
	if (DueTrack != nullptr && !DueTrack->Finished && DueTrack->Delay == 0)
	{
		return DueTrack;
	}
	switch (FileFormat)
	{
	case 0:
		return Tracks[0].Finished ? nullptr : Tracks;

	case 1:
	{
		TrackInfo *track = nullptr;
		uint32_t best = 0xFFFFFFFF;
		for (int i = 0; i < TrackCount; ++i)
		{
			if (!Tracks[i].Finished && (track == nullptr || Tracks[i].Delay < best))
			{
				best = Tracks[i].Delay;
				track = &Tracks[i];
			}
		}
		return track;
	}

	case 2:
	{
		TrackInfo *track = DueTrack;
		while (track != nullptr && track->Finished)
		{
			track++;
			if (track >= &Tracks[TrackCount])
			{
				track = nullptr;
			}
		}
		return track;
	}
	}
	return nullptr;
}

void MIDISong2::AdvanceTracks(uint32_t time)
{
	// The tracks of a format 2 file play one after another: only the playing one's time passes.
	if (FileFormat == 2)
	{
		if (DueTrack != nullptr && !DueTrack->Finished)
		{
			DueTrack->Delay -= time;
			DueTrack->PlayedTicks += time;
		}
		return;
	}
	for (int i = 0; i < TrackCount; ++i)
	{
		if (!Tracks[i].Finished)
		{
			Tracks[i].Delay -= time;
			Tracks[i].PlayedTicks += time;
		}
	}
}

uint32_t *MIDISong2::MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time)
{
	uint32_t *start_events = events;
	uint32_t tot_time = 0;
	uint32_t time = 0;
	int reads = 0;

	while (DueTrack != nullptr && events < max_event_p && tot_time <= max_time)
	{
		do
		{
			uint32_t delay = DueTrack->Delay;
			// A pause longer than the block has left is not written into it whole: the song's end
			// would then be read while the block still has seconds to play, and the streamer would
			// stop there. A block with events ends before the pause; an empty one waits out its
			// share of the pause with a no-op and leaves the rest on the track. A call for more
			// than one of the streamer's blocks is a walk through the whole song (the precache at
			// every start, the file export) and takes pauses whole: split into pieces of minutes,
			// a few pauses of months at the slowest tempo would hold up the start for seconds.
			uint64_t delayTime = uint64_t(delay) * uint32_t(Tempo) / uint32_t(Division);
			if (delay > 0 && max_time <= BLOCK_TIME && tot_time + delayTime > max_time)
			{
				if (events != start_events)
				{
					return events;
				}
				uint64_t part = uint64_t(max_time - tot_time) * uint32_t(Division) / uint32_t(Tempo);
				if (part == 0)
				{
					part = 1;
				}
				if (part < delay && events + 3 <= max_event_p)
				{
					AdvanceTracks(uint32_t(part));
					events[0] = uint32_t(part);
					events[1] = 0;
					events[2] = MIDIEV_NOP << 24;
					return events + 3;
				}
			}
			time += delay;
			tot_time += delay * uint32_t(Tempo) / uint32_t(Division);
			AdvanceTracks(delay);
			do
			{
				bool sysex_noroom = false;
				uint32_t *new_events = SendCommand(events, DueTrack, time, max_event_p - events, sysex_noroom);
				if (sysex_noroom)
				{
					return new_events;
				}
				DueTrack = FindNextDue();
				if (new_events != events)
				{
					time = 0;
				}
				events = new_events;
				if (++reads >= MAX_READS_PER_FILL)
				{
					return events;
				}
			} while (DueTrack != nullptr && DueTrack->Delay == 0 && events < max_event_p);
		} while (start_events == events && DueTrack != nullptr);
		time = 0;
	}
	return events;
}

// Reads a system-exclusive message into a long event; shared by the readers whose files carry
// them the same way. Returns false when the block has no room (the caller rewinds and retries).
bool MIDI_WriteSysEx(uint32_t *events, uint8_t first, const uint8_t *data, uint32_t len, ptrdiff_t room,
	EMidiDevice devtype, bool &written)
{
	written = false;
	// A message no block can hold is skipped rather than retried forever.
	if (len >= MAX_SYSEX_LENGTH || devtype == MIDIDEV_SOUNDSYS)
	{
		return true;
	}
	if (ptrdiff_t(len) + 12 >= room * 4)
	{
		return false;
	}
	uint8_t *msg = (uint8_t *)&events[3];
	uint32_t total = first == 0xF0 ? len + 1 : len;
	events[2] = (MIDIEV_LONG << 24) | total;
	memset(msg, 0, (total + 3) & ~3u);
	if (first == 0xF0)
	{
		*msg++ = 0xF0;
	}
	memcpy(msg, data, len);
	written = true;
	return true;
}

uint32_t *MIDISong2::SendCommand(uint32_t *events, TrackInfo *track, uint32_t delay, ptrdiff_t room, bool &sysex_noroom)
{
	uint8_t event, data1 = 0, data2 = 0;
	sysex_noroom = false;
	size_t start_p = track->Pos;

	if (track->Pos >= track->Size)
	{
		track->Finished = true;
		return events;
	}
	event = track->Data[track->Pos++];
	// A track cut off right after an event's first byte sends nothing of that event: a system-
	// exclusive message there has no length, and would reach the device as a lone 0xF0.
	if (track->Pos >= track->Size)
	{
		track->Finished = true;
		return events;
	}

	events[0] = delay;
	events[1] = 0;
	events[2] = MIDIEV_NOP << 24;

	if (event != 0xF0 && event != 0xFF && event != 0xF7)
	{
		int got = MIDI_ReadChannelMessage(track->Data, track->Size, track->Pos, track->RunningStatus, event, data1, data2);
		if (got < 0)
		{
			track->Finished = true;
			return events;
		}
		if (got == 0)
		{
			goto next;
		}

		switch (event & 0x70)
		{
		case 0x40:	// program change
			if (track->ProgramOverride)
			{
				goto next;
			}
			break;

		case 0x30:	// controller
			switch (data1)
			{
			case 7:
				if (track->VolumeOverride)
				{
					goto next;
				}
				data2 = uint8_t(VolumeControllerChange(event & 15, data2));
				break;

			case 39:
				if (track->VolumeOverride)
				{
					goto next;
				}
				break;

			case 110:	// track designation
				if (track->PlayedTicks < uint32_t(Division))
				{
					if (data2 == 127)
					{
						track->DeviceSet = 0xFFFF;
						track->HasDeviceSet = true;
					}
					else if (data2 <= 9)
					{
						track->DeviceSet |= 1 << data2;
						track->HasDeviceSet = true;
					}
					goto next;
				}
				break;

			case 111:	// track exclusion
				if (track->PlayedTicks < uint32_t(Division))
				{
					if (track->HasDeviceSet && data2 <= 9)
					{
						track->DeviceSet &= ~(1 << data2);
					}
					goto next;
				}
				break;

			case 112:	// extended program change
				if (track->PlayedTicks < uint32_t(Division) || track->ProgramOverride)
				{
					track->ProgramOverride = true;
					event = 0xC0 | (event & 15);
					data1 = data2;
					data2 = 0;
				}
				break;

			case 113:	// extended volume
				if (track->PlayedTicks < uint32_t(Division) || track->VolumeOverride)
				{
					track->VolumeOverride = true;
					data1 = 7;
					data2 = uint8_t(VolumeControllerChange(event & 15, data2));
				}
				break;

			case 116:	// loop start
			{
				int count = ClampLoopCount(data2 == 0 ? 0 : data2 + 1);
				if (count != 1)
				{
					track->LoopStart = track->Pos;
					track->LoopStartDelay = 0;
					track->LoopsLeft = count == 0 ? 0 : count - 1;
					track->LoopStartFinished = track->Finished;
				}
				goto next;
			}

			case 117:	// loop end
				if (track->LoopsLeft >= 0 && data2 == 127)
				{
					if (track->LoopsLeft == 0 && !Looping)
					{
						track->Finished = true;
					}
					else
					{
						if (track->LoopsLeft > 0 && --track->LoopsLeft == 0)
						{
							track->LoopsLeft = -1;
						}
						track->Pos = track->LoopStart;
						track->Delay = track->LoopStartDelay;
						track->Finished = track->LoopStartFinished;
					}
				}
				goto next;

			case 118:	// global loop start
			{
				int count = ClampLoopCount(data2 == 0 ? 0 : data2 + 1);
				if (count != 1)
				{
					for (int i = 0; i < TrackCount; ++i)
					{
						Tracks[i].LoopStart = Tracks[i].Pos;
						Tracks[i].LoopStartDelay = Tracks[i].Delay;
						Tracks[i].LoopsLeft = count == 0 ? 0 : count - 1;
						Tracks[i].LoopStartFinished = Tracks[i].Finished;
					}
				}
				goto next;
			}

			case 119:	// global loop end
				if (data2 == 127)
				{
					for (int i = 0; i < TrackCount; ++i)
					{
						TrackInfo *t = &Tracks[i];
						if (t->LoopsLeft < 0)
						{
							continue;
						}
						if (t->LoopsLeft == 0 && !Looping)
						{
							t->Finished = true;
						}
						else
						{
							if (t->LoopsLeft > 0 && --t->LoopsLeft == 0)
							{
								t->LoopsLeft = -1;
							}
							t->Pos = t->LoopStart;
							t->Delay = t->LoopStartDelay;
							t->Finished = t->LoopStartFinished;
						}
					}
				}
				goto next;
			}
			break;
		}

		if (!track->HasDeviceSet || (track->DeviceSet & DeviceFilter) != 0)
		{
			events[2] = event | (uint32_t(data1) << 8) | (uint32_t(data2) << 16);
		}
	}
	else
	{
		if (event == 0xF0 || event == 0xF7)
		{
			uint32_t len = track->ReadVarLen();
			// A length cut off by the end of the track leaves nothing to send.
			if (len > track->Size - track->Pos || MIDI_VarLenCut(track->Data, start_p + 1, track->Pos, track->Size, 0))
			{
				track->Finished = true;
				return events;
			}
			bool written;
			if (!MIDI_WriteSysEx(events, event, track->Data + track->Pos, len, room, DeviceType, written))
			{
				// The message waits for the next block; the time that led up to it, already passed
				// on the tracks, stays in this one as a no-op, or the rest would play that much early.
				track->Pos = start_p;
				sysex_noroom = true;
				return events[0] != 0 ? events + 3 : events;
			}
			track->Pos += len;
		}
		else
		{
			// Meta event
			uint8_t type = track->Data[track->Pos++];
			if (track->Pos >= track->Size)
			{
				track->Finished = true;
				return events;
			}
			uint32_t len = track->ReadVarLen();
			if (len > track->Size - track->Pos)
			{
				track->Finished = true;
				return events;
			}
			if (type == 0x2F)
			{
				track->Finished = true;
			}
			else if (type == 0x51 && len >= 3)
			{
				const uint8_t *d = track->Data + track->Pos;
				uint32_t tempo = (d[0] << 16) | (d[1] << 8) | d[2];
				// A tempo of 0 would stop time and divide by zero in the devices; it is ignored.
				if (tempo > 0)
				{
					Tempo = int(tempo);
					events[2] = (MIDIEV_TEMPO << 24) | tempo;
				}
			}
			track->Pos += len;
			if (track->Pos == track->Size)
			{
				track->Finished = true;
			}
		}
	}

next:
	if (!track->Finished)
	{
		track->Delay = track->ReadVarLen();
	}
	if (MEVENT_EVENTTYPE(events[2]) != MIDIEV_NOP || events[0] != 0)
	{
		events += MIDI_EventWords(events[2]);
	}
	return events;
}
