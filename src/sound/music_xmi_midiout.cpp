// XMI songs: IFF files of one or more XMIDI songs. Events are channel messages without running
// status, delays are runs of bytes below 0x80, notes carry their own duration, and controllers 116
// and 117 mark nested loops.
#include <string.h>

#include "i_musicinterns.h"
#include "files.h"
#include "i_music.h"
#include "music_midistream.h"
#include "printing.h"

// Plays the songs of an IFF file through the MIDIStreamer base. Load scans the file twice, first
// to count the XMID forms and then to fill one TrackInfo per form with pointers into SongData.
// DoRestart rewinds the chosen song, and MakeEvents then takes events from the song or from the
// queue of note-offs made out of note durations, whichever is due sooner. CurrentSong, DueSource
// and NoteOffs carry the playing state from one MakeEvents call to the next, so DoRestart has to
// run between choosing a subsong and making events.
static inline uint32_t GetBigInt(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

static inline bool IsId(const uint8_t *p, const char *id)
{
	return memcmp(p, id, 4) == 0;
}

XMISong::XMISong(FileReader &reader, EMidiDevice type, const char *args)
	: MIDIStreamer(type, args)
{
	SongData = MIDI_ReadWholeFile(reader, SongLength);
	if (SongData != nullptr)
	{
		Load(SongData, SongLength);
		if (SongCount > 0)
		{
			DPrintf("XMI song count: %d\n", SongCount);
		}
	}
}

// Makes an independent copy for the dumpers: the data is duplicated and scanned again, so the
// copy's TrackInfo pointers lead into its own buffer.
XMISong::XMISong(const XMISong *original, const char *filename, EMidiDevice type)
	: MIDIStreamer(filename, type)
{
	SongLength = original->SongLength;
	SongData = new uint8_t[SongLength];
	memcpy(SongData, original->SongData, SongLength);
	Load(SongData, SongLength);
	if (SongCount > 0 && original->CurrentSong != nullptr)
	{
		// The original's pointer is of no use here, but its index picks the same song in the new
		// array.
		CurrentSong = &Songs[original->CurrentSong - original->Songs];
	}
	StartTempo = Tempo = original->StartTempo;
}

void XMISong::Load(const uint8_t *data, size_t len)
{
	SongCount = FindXMIDforms(data, int(len), nullptr, 0);
	if (SongCount <= 0)
	{
		SongCount = 0;
		return;
	}
	Division = 60;
	Tempo = StartTempo = 500000;
	Songs = new TrackInfo[SongCount];
	// A form without an EVNT chunk keeps these zeros, and ProcessInitialMetaEvents marks such an
	// empty song finished.
	memset(Songs, 0, sizeof(TrackInfo) * SongCount);
	FindXMIDforms(data, int(len), Songs, 0);
	CurrentSong = Songs;
}

// Walks a list of chunks for XMID forms, into CAT chunks as well. Every chunk is cut to the data
// around it, so what a form points at always lies in the file.
int XMISong::FindXMIDforms(const uint8_t *chunk, int len, TrackInfo *songs, int depth) const
{
	int count = 0;
	for (int p = 0; p <= len - 12; )
	{
		// Read as signed, so a length of 0x80000000 or more turns negative and ends the walk.
		int64_t chunklen = int32_t(GetBigInt(chunk + p + 4));
		if (chunklen < 0)
		{
			break;
		}
		if (chunklen > int64_t(len) - p - 8)
		{
			chunklen = int64_t(len) - p - 8;
		}
		if (IsId(chunk + p, "FORM"))
		{
			if (IsId(chunk + p + 8, "XMID"))
			{
				if (songs != nullptr)
				{
					// The chunk length counts the four-byte form type, already passed here. A
					// length below 4 goes negative, and the loop in FoundXMID then does not run.
					FoundXMID(chunk + p + 12, int(chunklen - 4), songs + count);
				}
				count++;
			}
		}
		else if (IsId(chunk + p, "CAT "))
		{
			if (depth < MAX_FORM_DEPTH)
			{
				// Nested forms are stored right after those found so far. MAX_FORM_DEPTH bounds
				// the recursion.
				count += FindXMIDforms(chunk + p + 12, int(chunklen - 4), songs != nullptr ? songs + count : nullptr, depth + 1);
			}
		}
		// Chunks are padded to an even length: after one of 5 bytes at p 0, the next starts at 0 +
		// 5 + 8 + 1 = 14.
		int64_t next = int64_t(p) + chunklen + 8 + (chunklen & 1);
		if (next > len)
		{
			break;
		}
		p = int(next);
	}
	return count;
}

void XMISong::FoundXMID(const uint8_t *chunk, int len, TrackInfo *song) const
{
	for (int p = 0; p <= len - 8; )
	{
		int64_t chunklen = int32_t(GetBigInt(chunk + p + 4));
		if (chunklen < 0)
		{
			break;
		}
		if (chunklen > int64_t(len) - p - 8)
		{
			chunklen = int64_t(len) - p - 8;
		}
		if (IsId(chunk + p, "TIMB"))
		{
			song->Timbres = chunk + p + 8;
			song->TimbresLength = size_t(chunklen);
		}
		else if (IsId(chunk + p, "EVNT"))
		{
			song->Events = chunk + p + 8;
			song->EventsLength = size_t(chunklen);
			// The first EVNT chunk ends the search, so a TIMB chunk counts only when it comes
			// before it.
			break;
		}
		int64_t next = int64_t(p) + chunklen + 8 + (chunklen & 1);
		if (next > len)
		{
			break;
		}
		p = int(next);
	}
}

XMISong::~XMISong()
{
	// Playback has to end before the arrays it reads from are freed.
	Stop();
	delete[] Songs;
	delete[] SongData;
}

MusInfo *XMISong::GetOPLDumper(const char *filename)
{
	return new XMISong(this, filename, MIDIDEV_OPL);
}

MusInfo *XMISong::GetWaveDumper(const char *filename, int)
{
	return new XMISong(this, filename, MIDIDEV_GUS);
}

bool XMISong::SetMIDISubsong(int subsong)
{
	// The unsigned comparison turns away negative numbers too, and every number when SongCount is
	// 0.
	if (unsigned(subsong) >= unsigned(SongCount))
	{
		return false;
	}
	CurrentSong = &Songs[subsong];
	return true;
}

void XMISong::DoInitialSetup()
{
	memset(ChannelVolume, 100, sizeof(ChannelVolume));
}

void XMISong::DoRestart()
{
	NoteOffs.Clear();
	if (CurrentSong == nullptr)
	{
		DueSource = SourceNone;
		return;
	}
	CurrentSong->Pos = 0;
	CurrentSong->Finished = false;
	CurrentSong->PlayedTicks = 0;
	CurrentSong->LoopDepth = 0;
	ProcessInitialMetaEvents();
	CurrentSong->Delay = CurrentSong->Finished ? 0 : CurrentSong->ReadDelay();
	DueSource = FindNextDue();
}

bool XMISong::CheckDone()
{
	return DueSource == SourceNone;
}

void XMISong::ProcessInitialMetaEvents()
{
	TrackInfo *song = CurrentSong;
	// The length is tested against 3 first because the subtraction after it is unsigned and would
	// wrap for shorter data.
	while (!song->Finished && song->EventsLength > 3 && song->Pos < song->EventsLength - 3 &&
		song->Events[song->Pos] == 0xFF)
	{
		uint8_t event = song->Events[song->Pos + 1];
		song->Pos += 2;
		uint32_t len = song->ReadVarLen();
		if (len <= song->EventsLength - song->Pos)
		{
			if (event == 0x2F)
			{
				song->Finished = true;
			}
			song->Pos += len;
		}
		else
		{
			song->Pos = song->EventsLength;
		}
	}
	if (song->EventsLength <= 1 || song->Pos >= song->EventsLength - 1)
	{
		song->Finished = true;
	}
}

// Takes seven bits from each byte, high bits first, up to a byte without the top bit: 0x81 0x48
// gives 1 * 128 + 72 = 200. When the events run out it returns what it has so far.
uint32_t XMISong::TrackInfo::ReadVarLen()
{
	uint32_t time = 0, t = 0x80;
	while ((t & 0x80) && Pos < EventsLength)
	{
		t = Events[Pos++];
		time = (time << 7) | (t & 127);
	}
	return time;
}

// Adds up bytes until one has the top bit set, which is the next event's status: 0x7F 0x7F 0x05 is
// 127 + 127 + 5 = 259 ticks.
uint32_t XMISong::TrackInfo::ReadDelay()
{
	uint32_t time = 0;
	while (Pos < EventsLength && !(Events[Pos] & 0x80))
	{
		time += Events[Pos++];
	}
	return time;
}

XMISong::EventSource XMISong::FindNextDue()
{
	if (CurrentSong == nullptr || (CurrentSong->Finished && NoteOffs.Size() == 0))
	{
		return SourceNone;
	}
	if (NoteOffs.Size() == 0)
	{
		return SourceSong;
	}
	// A finished song counts as the latest possible, so the remaining note-offs still play. On a
	// tie the note-off goes first, or it would silence a key struck again on the same tick.
	uint32_t song_delay = CurrentSong->Finished ? 0xFFFFFFFF : CurrentSong->Delay;
	return NoteOffs.FirstDelay() <= song_delay ? SourceNoteOffs : SourceSong;
}

void XMISong::AdvanceSong(uint32_t time)
{
	if (time == 0)
	{
		return;
	}
	if (!CurrentSong->Finished)
	{
		// This cannot wrap: time is the delay of the due source, and FindNextDue chose the shorter
		// one.
		CurrentSong->Delay -= time;
		CurrentSong->PlayedTicks += time;
	}
	NoteOffs.AdvanceTime(time);
}

uint32_t *XMISong::MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time)
{
	uint32_t *start_events = events;
	uint32_t tot_time = 0;
	uint32_t time = 0;
	// Bounds the commands handled in one call, so a loop that takes no time and writes nothing
	// cannot hold the caller forever.
	int reads = 0;

	auto due_delay = [this]() -> uint32_t
	{
		return DueSource == SourceSong ? CurrentSong->Delay : NoteOffs.FirstDelay();
	};

	while (DueSource != SourceNone && events < max_event_p && tot_time <= max_time)
	{
		do
		{
			uint32_t delay = due_delay();
			time += delay;
			// At tempo 500000 and division 60, a delay of 12 ticks adds 12 * 500000 / 60 = 100000.
			tot_time += delay * uint32_t(Tempo) / uint32_t(Division);
			AdvanceSong(delay);
			do
			{
				bool sysex_noroom = false;
				uint32_t *new_events = SendCommand(events, DueSource, time, max_event_p - events, sysex_noroom);
				if (sysex_noroom)
				{
					// DueSource stays on the song, whose Delay AdvanceSong has brought to 0, so
					// the next call begins with this same message.
					return new_events;
				}
				DueSource = FindNextDue();
				if (new_events != events)
				{
					time = 0;
				}
				events = new_events;
				if (++reads >= MAX_READS_PER_FILL)
				{
					return events;
				}
			} while (DueSource != SourceNone && due_delay() == 0 && events < max_event_p);
		} while (start_events == events && DueSource != SourceNone);
		time = 0;
	}
	return events;
}

uint32_t *XMISong::SendCommand(uint32_t *events, EventSource due, uint32_t delay, ptrdiff_t room, bool &sysex_noroom)
{
	sysex_noroom = false;
	if (due == SourceNoteOffs)
	{
		AutoNoteOff off;
		if (!NoteOffs.Pop(off))
		{
			return events;
		}
		events[0] = delay;
		events[1] = 0;
		// A note-on with velocity 0, which MIDI treats as a note-off.
		events[2] = MIDIEV_SHORT << 24 | 0x90 | off.Channel | (uint32_t(off.Note) << 8);
		return events + 3;
	}

	TrackInfo *song = CurrentSong;
	uint8_t event, data1 = 0, data2 = 0;
	size_t start_p = song->Pos;

	if (song->Pos >= song->EventsLength)
	{
		song->Finished = true;
		return events;
	}
	event = song->Events[song->Pos++];
	// Events cut off right after their first byte send nothing: a system-exclusive message there
	// has no length, and would reach the device as a lone 0xF0.
	if (song->Pos >= song->EventsLength)
	{
		song->Finished = true;
		return events;
	}

	events[0] = delay;
	events[1] = 0;
	events[2] = MIDIEV_NOP << 24;

	if (event != 0xF0 && event != 0xFF && event != 0xF7)
	{
		// System common and real-time messages are stepped over with their data bytes and not
		// sent.
		if (event >= 0xF1)
		{
			int need = MIDI_CommonLengths[event & 15];
			if (song->EventsLength - song->Pos < size_t(need))
			{
				song->Finished = true;
				return events;
			}
			song->Pos += need;
			goto next;
		}
		data1 = song->Events[song->Pos++];
		if (MIDI_EventLengths[(event & 0x70) >> 4] == 2)
		{
			if (song->Pos >= song->EventsLength)
			{
				song->Finished = true;
				return events;
			}
			data2 = song->Events[song->Pos++];
		}

		if ((event & 0x70) == (0xB0 & 0x70))
		{
			switch (data1)
			{
			case 7:
				data2 = uint8_t(VolumeControllerChange(event & 15, data2));
				break;

			case 114:	// bank select
				data1 = 0;
				break;

			case 116:	// loop start
				// Only four levels are stored. Deeper starts still raise LoopDepth, so their ends
				// are not taken for those of an outer loop.
				if (song->LoopDepth < 4)
				{
					LoopInfo &loop = song->Loops[song->LoopDepth];
					// This is just past the loop start event, at the delay bytes that are read
					// again after each jump back.
					loop.LoopStart = song->Pos;
					loop.Count = ClampLoopCount(data2);
					loop.LoopStartFinished = song->Finished;
				}
				song->LoopDepth++;
				goto next;

			case 117:	// loop end
				if (song->LoopDepth > 0)
				{
					int d = song->LoopDepth - 1;
					if (d >= 4)
					{
						song->LoopDepth = d;
					}
					else
					{
						LoopInfo &loop = song->Loops[d];
						// A value below 64 breaks out of the loop. An endless one, with Count 0,
						// is also left at its first end when the song is not to repeat.
						if (data2 < 64 || (loop.Count == 0 && !Looping))
						{
							loop.Count = 1;
						}
						if (loop.Count == 0)
						{
							song->Pos = loop.LoopStart;
							song->Finished = loop.LoopStartFinished;
						}
						else if (--loop.Count > 0)
						{
							// A Count of 3 falls to 2 and then 1 with a jump each time, and to 0
							// without one, so the section plays three times.
							song->Pos = loop.LoopStart;
							song->Finished = loop.LoopStartFinished;
						}
						else
						{
							song->LoopDepth = d;
						}
					}
				}
				goto next;

			case 110: case 111: case 112: case 113: case 115: case 118: case 119: case 120:
				goto next;
			}
		}

		events[2] = event | (uint32_t(data1) << 8) | (uint32_t(data2) << 16);
		if ((event & 0x70) == (0x90 & 0x70))
		{
			// A note cut off in its duration is not played.
			size_t at = song->Pos;
			uint32_t duration = song->ReadVarLen();
			if (MIDI_VarLenCut(song->Events, at, song->Pos, song->EventsLength, 0))
			{
				song->Finished = true;
				return events;
			}
			// The duration runs from now, as AdvanceSong has already taken the ticks before this
			// note off the queue.
			NoteOffs.AddNoteOff(duration, event & 15, data1);
		}
	}
	else if (event == 0xF0 || event == 0xF7)
	{
		uint32_t len = song->ReadVarLen();
		if (len > song->EventsLength - song->Pos ||
			MIDI_VarLenCut(song->Events, start_p + 1, song->Pos, song->EventsLength, 0))
		{
			song->Finished = true;
			return events;
		}
		bool written;
		if (!MIDI_WriteSysEx(events, event, song->Events + song->Pos, len, room, DeviceType, written))
		{
			// The message waits for the next block; the time that led up to it, already passed
			// on the song and its note-offs, stays in this one as a no-op, or the rest would play
			// that much early.
			song->Pos = start_p;
			sysex_noroom = true;
			return events[0] != 0 ? events + 3 : events;
		}
		song->Pos += len;
	}
	else
	{
		// Meta events; tempo is fixed in this format, so only the end of the track counts.
		uint8_t type = song->Events[song->Pos++];
		if (song->Pos >= song->EventsLength)
		{
			song->Finished = true;
			return events;
		}
		uint32_t len = song->ReadVarLen();
		if (len > song->EventsLength - song->Pos)
		{
			song->Finished = true;
			return events;
		}
		if (type == 0x2F)
		{
			song->Finished = true;
		}
		song->Pos += len;
		if (song->Pos == song->EventsLength)
		{
			song->Finished = true;
		}
	}

next:
	if (!song->Finished)
	{
		song->Delay = song->ReadDelay();
	}
	// A no-op is written when it has a delay, to keep the time that led up to a skipped event.
	// Without one it is dropped.
	if (MEVENT_EVENTTYPE(events[2]) != MIDIEV_NOP || events[0] != 0)
	{
		events += MIDI_EventWords(events[2]);
	}
	return events;
}
