// HMI and HMP songs: MIDI channel messages with per-track device designations, extra 0xFE events
// and, in HMI, notes that carry their own duration (turned into queued note-offs).
#include <string.h>

#include "i_musicinterns.h"
#include "files.h"

// Loads HMI and HMP songs into tracks that point into the song's own buffer, and turns them into
// MIDI stream events. Loading picks the variable-length number reader for the format; DoRestart
// must then rewind the tracks and read their first delays before events are made. MakeEvents moves
// time to the next due source, has SendCommand write its event and asks FindNextDue for the one
// after. An extra entry behind the real tracks stands for the queue of note-offs, which runs on
// the same tick clock.
#define HMP_NEW_DATE "013195"
// Compared with its sizeof, so the terminating zero must be in the file as well; TRACK_MAGIC is
// compared over its 13 characters only.
#define HMI_SONG_MAGIC "HMI-MIDISONG061595"
#define TRACK_MAGIC "HMI-MIDITRACK"

// HMI header fields.
enum
{
	HMI_DIVISION_OFFSET = 0xD4,
	HMI_TRACK_COUNT_OFFSET = 0xE4,
	HMI_TRACK_DIR_PTR_OFFSET = 0xE8,
	HMI_TRACK_DATA_PTR_OFFSET = 0x57,	// within a track chunk
	HMI_TRACK_DESIGNATION_OFFSET = 0x99,	// within a track chunk: 8 16-bit codes
	HMI_TRACK_HEADER_SIZE = HMI_TRACK_DESIGNATION_OFFSET + 16,

	HMP_TRACK_COUNT_OFFSET = 0x30,
	HMP_DIVISION_OFFSET = 0x38,
	HMP_TRACK_OFFSET_0 = 0x308,	// original layout
	HMP_TRACK_OFFSET_1 = 0x388,	// "013195" layout
	HMP_TRACK_HEADER_SIZE = 12,
};

// Device codes of the designations.
enum
{
	HMI_DEV_GM = 0xA000,
	HMI_DEV_MPU401 = 0xA001,
	HMI_DEV_OPL2 = 0xA002,
	HMI_DEV_SBAWE32 = 0xA008,
	HMI_DEV_OPL3 = 0xA009,
	HMI_DEV_GUS = 0xA00A,
};

static inline int32_t GetLE32(const uint8_t *p)
{
	return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

static inline uint16_t GetLE16(const uint8_t *p)
{
	return uint16_t(p[0] | (p[1] << 8));
}

HMISong::HMISong(FileReader &reader, EMidiDevice type, const char *args)
	: MIDIStreamer(type, args)
{
	if (reader.GetLength() - reader.Tell() < 0x100)
	{
		return;
	}
	SongData = MIDI_ReadWholeFile(reader, SongLength);
	if (SongData != nullptr)
	{
		Load(SongData, SongLength);
	}
}

HMISong::HMISong(const HMISong *original, const char *filename, EMidiDevice type)
	: MIDIStreamer(filename, type)
{
	SongLength = original->SongLength;
	// Track data pointers lead into SongData, so a copy needs a buffer of its own that outlives
	// the original's.
	SongData = new uint8_t[SongLength];
	memcpy(SongData, original->SongData, SongLength);
	Load(SongData, SongLength);
	// Load has just set both to the format's default; the original's opening tempo has to be put
	// back after it.
	StartTempo = Tempo = original->StartTempo;
}

void HMISong::Load(const uint8_t *data, size_t len)
{
	// The furthest fixed field read by either setup ends at 0xEC, so this one check covers those
	// header reads.
	if (len < 0x100)
	{
		return;
	}
	if (memcmp(data, HMI_SONG_MAGIC, sizeof(HMI_SONG_MAGIC)) == 0)
	{
		SetupForHMI(int(len));
	}
	else if (memcmp(data, "HMIMIDIP", 8) == 0)
	{
		SetupForHMP(int(len));
	}
	if (TrackCount == 0)
	{
		// The setup functions set Division before they look at the tracks, so it is cleared again
		// when no track turned out usable.
		Division = 0;
	}
	else
	{
		// Gives the tracks a first Enabled state; PlayOnDevice calls this again with the
		// technology of the opened device.
		CheckCaps(0);
	}
}

void HMISong::SetupForHMI(int len)
{
	// The pointer also serves as the format marker: SendCommand compares it to tell HMI from HMP.
	ReadVarLen = ReadVarLenHMI;
	int tracks_in_header = int16_t(GetLE16(SongData + HMI_TRACK_COUNT_OFFSET));
	int ticks_per_second = int16_t(GetLE16(SongData + HMI_DIVISION_OFFSET));
	if (tracks_in_header <= 0 || ticks_per_second <= 0)
	{
		return;
	}
	// Only the directory entries that lie in the file are read.
	int32_t dirofs = GetLE32(SongData + HMI_TRACK_DIR_PTR_OFFSET);
	if (dirofs < 0 || dirofs > len - 4)
	{
		return;
	}
	// At least one entry fits after the check above. With 1000 bytes and a directory at 980, five
	// entries can be read, whatever the header claims.
	int entries = (len - dirofs) / 4;
	int track_count = tracks_in_header < entries ? tracks_in_header : entries;

	// With a tempo of 4 seconds per quarter note this keeps the tick rate: 120 ticks per second
	// give a division of 480, and 4000000 / 480 is 8333 microseconds, or 1/120 second.
	Division = ticks_per_second * 4;
	Tempo = StartTempo = 4000000;

	// One entry more than the tracks, for the note-off pseudo-track that DoRestart places right
	// behind the last track taken.
	Tracks = new TrackInfo[track_count + 1];
	memset(Tracks, 0, sizeof(TrackInfo) * (track_count + 1));
	const uint8_t *tracks_ptr = SongData + dirofs;

	// Rejected chunks leave no gap: Tracks is filled from the front and TrackCount becomes the
	// number taken, not the number in the header.
	int taken = 0;
	for (int i = 0; i < track_count; ++i)
	{
		int32_t start = GetLE32(tracks_ptr + i * 4);
		// The whole chunk header, designations included, must lie in the file.
		if (start < 0 || start > len - HMI_TRACK_HEADER_SIZE)
		{
			continue;
		}
		const uint8_t *chunk = SongData + start;
		if (memcmp(chunk, TRACK_MAGIC, 13) != 0)
		{
			continue;
		}
		int64_t tracklen;
		if (i == track_count - 1)
		{
			tracklen = int64_t(len) - start;
		}
		else
		{
			// A chunk ends where the next directory entry starts. A start of 1000, a next entry of
			// 1500 and a data offset of 200 give 300 bytes of data at 1200. The 64-bit subtraction
			// cannot overflow on wild offsets, and a next entry that lies before this one makes
			// the length negative, which drops the track.
			tracklen = int64_t(GetLE32(tracks_ptr + i * 4 + 4)) - start;
		}
		if (tracklen > int64_t(len) - start)
		{
			tracklen = int64_t(len) - start;
		}
		if (tracklen <= 0)
		{
			continue;
		}
		int32_t datastart = GetLE32(chunk + HMI_TRACK_DATA_PTR_OFFSET);
		if (datastart < 0 || tracklen - datastart <= 0)
		{
			continue;
		}
		TrackInfo &t = Tracks[taken];
		t.Data = chunk + datastart;
		t.Size = size_t(tracklen - datastart);
		t.Pos = 0;
		for (int j = 0; j < 8; ++j)
		{
			t.Designation[j] = GetLE16(chunk + HMI_TRACK_DESIGNATION_OFFSET + j * 2);
		}
		taken++;
	}
	TrackCount = taken;
}

void HMISong::SetupForHMP(int len)
{
	ReadVarLen = ReadVarLenHMP;
	int data_start;
	if (SongData[8] == 0)
	{
		data_start = HMP_TRACK_OFFSET_0;
	}
	else if (memcmp(SongData + 8, HMP_NEW_DATE, sizeof(HMP_NEW_DATE)) == 0)
	{
		data_start = HMP_TRACK_OFFSET_1;
	}
	else
	{
		return;
	}
	int32_t tracks_in_header = GetLE32(SongData + HMP_TRACK_COUNT_OFFSET);
	int32_t ticks_per_second = GetLE32(SongData + HMP_DIVISION_OFFSET);
	if (tracks_in_header <= 0 || ticks_per_second <= 0)
	{
		return;
	}
	// Every taken track holds at least its header, which bounds how many the file can have.
	int most = len > data_start ? (len - data_start) / HMP_TRACK_HEADER_SIZE : 0;
	// In a file of 10000 bytes with the original layout, (10000 - 776) / 12 allows 768 tracks at
	// most, which also bounds the allocation below.
	int track_count = tracks_in_header < most ? tracks_in_header : most;

	Division = ticks_per_second;
	Tempo = StartTempo = 1000000;

	Tracks = new TrackInfo[track_count + 1];
	memset(Tracks, 0, sizeof(TrackInfo) * (track_count + 1));

	// 64 bits wide because a chunk length near the 32-bit limit is added to it before the next
	// bounds check.
	int64_t p = data_start;
	int taken = 0;
	for (int i = 0; i < track_count; ++i)
	{
		if (p > len - HMP_TRACK_HEADER_SIZE)
		{
			break;
		}
		// The stored length counts the 12-byte header too, so it is also the distance to the next
		// chunk.
		int32_t tracklen = GetLE32(SongData + p + 4);
		// A chunk shorter than its own header cannot be stepped over.
		if (tracklen < HMP_TRACK_HEADER_SIZE)
		{
			break;
		}
		// A chunk that runs past the end of the file is cut to what is there; the step below then
		// leaves the file and ends the loop.
		int64_t usable = tracklen < len - p ? int64_t(tracklen) : len - p;
		if (usable > HMP_TRACK_HEADER_SIZE)
		{
			TrackInfo &t = Tracks[taken];
			t.Data = SongData + p + HMP_TRACK_HEADER_SIZE;
			t.Size = size_t(usable - HMP_TRACK_HEADER_SIZE);
			t.Pos = 0;
			// HMP tracks all get this same list. GM matches the MPU-401 and AWE32 choices and OPL2
			// matches OPL3, so CheckCaps enables them for each device it can pick.
			t.Designation[0] = HMI_DEV_GM;
			t.Designation[1] = HMI_DEV_GUS;
			t.Designation[2] = HMI_DEV_OPL2;
			t.Designation[3] = 0;
			taken++;
		}
		p += tracklen;
	}
	TrackCount = taken;
}

HMISong::~HMISong()
{
	// The device refills blocks from Tracks and SongData, so it must be closed before they are
	// freed; the base destructor's own Stop would come too late.
	Stop();
	delete[] Tracks;
	delete[] SongData;
}

MusInfo *HMISong::GetOPLDumper(const char *filename)
{
	// The file name makes Play create a capture device, and the device type decides which one.
	return new HMISong(this, filename, MIDIDEV_OPL);
}

MusInfo *HMISong::GetWaveDumper(const char *filename, int)
{
	return new HMISong(this, filename, MIDIDEV_GUS);
}

// Technology 4 looks for OPL3 tracks, 1 for MPU-401 and the rest for AWE32. A track listing only
// 0xA002 therefore plays at technology 4 alone, while one listing 0xA000 plays at the others. The
// list ends at the first zero code. Enabled is rebuilt on each call, so a change of device needs
// nothing else.
void HMISong::CheckCaps(int tech)
{
	uint16_t device = tech == 4 ? HMI_DEV_OPL3 : tech == 1 ? HMI_DEV_MPU401 : HMI_DEV_SBAWE32;
	for (int i = 0; i < TrackCount; ++i)
	{
		TrackInfo &t = Tracks[i];
		t.Enabled = false;
		for (int j = 0; j < 8 && t.Designation[j] != 0; ++j)
		{
			uint16_t d = t.Designation[j];
			if (d == device ||
				(d == HMI_DEV_GM && (device == HMI_DEV_MPU401 || device == HMI_DEV_SBAWE32)) ||
				(d == HMI_DEV_OPL2 && device == HMI_DEV_OPL3))
			{
				t.Enabled = true;
				break;
			}
		}
	}
}

void HMISong::DoInitialSetup()
{
	// Replaces the base class's 127. FillBuffer calls this ahead of its volume re-send, which
	// reads these values.
	memset(ChannelVolume, 100, sizeof(ChannelVolume));
}

void HMISong::DoRestart()
{
	NoteOffTrack = Tracks + TrackCount;
	// Note-offs left from the previous pass would otherwise sound in the new one and keep
	// CheckDone from seeing the end.
	NoteOffs.Clear();
	for (int i = 0; i <= TrackCount; ++i)
	{
		Tracks[i].Pos = 0;
		Tracks[i].Finished = false;
		Tracks[i].RunningStatus = 0;
		Tracks[i].PlayedTicks = 0;
	}
	ProcessInitialMetaEvents();
	for (int i = 0; i < TrackCount; ++i)
	{
		Tracks[i].Delay = Tracks[i].Finished ? 0 : ReadVarLen(&Tracks[i]);
	}
	NoteOffTrack->Delay = 0;
	NoteOffTrack->Enabled = true;
	NoteOffTrack->Finished = false;
	// Starts the search from the first track, so that events due at tick 0 come out in the same
	// order after each restart.
	DueTrack = Tracks;
	DueTrack = FindNextDue();
}

bool HMISong::CheckDone()
{
	// Pending note-offs count as due, so the song ends only after its last note is released.
	return DueTrack == nullptr;
}

void HMISong::ProcessInitialMetaEvents()
{
	ScanLeadingMetaEvents(Tracks, TrackCount, [this](TrackInfo *track) { return ReadVarLen(track); });
}

// Most significant group first, and a clear bit 7 ends the number: 0x81 0x48 is (1 << 7) | 72 =
// 200. At the end of the data it returns what it has so far, so callers that must know about a cut
// number check for it themselves.
uint32_t HMISong::TrackInfo::ReadVarLenHMI()
{
	uint32_t time = 0, t = 0x80;
	while ((t & 0x80) && Pos < Size)
	{
		t = Data[Pos++];
		time = (time << 7) | (t & 127);
	}
	return time;
}

// Least significant group first; the last byte is the one with bit 7 set.
uint32_t HMISong::TrackInfo::ReadVarLenHMP()
{
	uint32_t time = 0;
	uint8_t t = 0;
	int off = 0;
	while (!(t & 0x80) && Pos < Size)
	{
		t = Data[Pos++];
		// Shifting by 32 or more is undefined, so further groups are read past but not added. The
		// bytes 0x48 0x81 give 72 | (1 << 7) = 200.
		if (off < 32)
		{
			time |= uint32_t(t & 127) << off;
		}
		off += 7;
	}
	return time;
}

uint32_t HMISong::ReadVarLenHMI(TrackInfo *track)
{
	return track->ReadVarLenHMI();
}

uint32_t HMISong::ReadVarLenHMP(TrackInfo *track)
{
	return track->ReadVarLenHMP();
}

// A source that still has events at the current tick keeps its turn, so its simultaneous events
// stay together. Otherwise the smallest delay wins; between tracks a tie goes to the lower index,
// and a note-off wins a tie against a track, so a note is released before it is struck again. Null
// means that nothing is left to play.
HMISong::TrackInfo *HMISong::FindNextDue()
{
	if (DueTrack != nullptr && DueTrack != NoteOffTrack && DueTrack->Enabled && !DueTrack->Finished &&
		DueTrack->Delay == 0)
	{
		return DueTrack;
	}
	if (DueTrack == NoteOffTrack && NoteOffs.Size() != 0 && NoteOffs.FirstDelay() == 0)
	{
		NoteOffTrack->Delay = 0;
		return NoteOffTrack;
	}
	TrackInfo *track = nullptr;
	uint32_t best = 0xFFFFFFFF;
	for (int i = 0; i < TrackCount; ++i)
	{
		// The null test lets a track be found even if its delay equals the starting value of best.
		if (Tracks[i].Enabled && !Tracks[i].Finished && (track == nullptr || Tracks[i].Delay < best))
		{
			best = Tracks[i].Delay;
			track = &Tracks[i];
		}
	}
	if (NoteOffs.Size() != 0 && (track == nullptr || NoteOffs.FirstDelay() <= best))
	{
		NoteOffTrack->Delay = NoteOffs.FirstDelay();
		return NoteOffTrack;
	}
	return track;
}

void HMISong::AdvanceTracks(uint32_t time)
{
	for (int i = 0; i <= TrackCount; ++i)
	{
		if (Tracks[i].Enabled && !Tracks[i].Finished)
		{
			// The time is the delay of the soonest source, so no playing track goes below zero.
			// The note-off entry's own Delay may wrap here; FindNextDue sets it from the queue
			// before it is read again.
			Tracks[i].Delay -= time;
			Tracks[i].PlayedTicks += time;
		}
	}
	NoteOffs.AdvanceTime(time);
}

// Fills the block until it is full, the song ends or more than max_time microseconds are covered.
// Two counts run side by side: time holds the ticks since the last written event and becomes the
// next event's delta, while tot_time is in microseconds. At tempo 4000000 and division 480, 60
// ticks add 500000.
uint32_t *HMISong::MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time)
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
			time += delay;
			tot_time += delay * uint32_t(Tempo) / uint32_t(Division);
			AdvanceTracks(delay);
			do
			{
				bool sysex_noroom = false;
				uint32_t *new_events = SendCommand(events, DueTrack, time, max_event_p - events, sysex_noroom);
				if (sysex_noroom)
				{
					// DueTrack is left as it is with a delay of 0, so the next block begins with
					// this same message.
					return new_events;
				}
				DueTrack = FindNextDue();
				// If nothing was written, the ticks stay in time and go to the next event.
				if (new_events != events)
				{
					time = 0;
				}
				events = new_events;
				// Counts commands read rather than written, so a long run of events without output
				// cannot hold up the caller.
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

uint32_t *HMISong::SendCommand(uint32_t *events, TrackInfo *track, uint32_t delay, ptrdiff_t room, bool &sysex_noroom)
{
	sysex_noroom = false;
	if (track == NoteOffTrack)
	{
		AutoNoteOff off;
		// The pseudo-track is chosen only while the queue holds an entry, so this Pop always
		// yields one.
		NoteOffs.Pop(off);
		events[0] = delay;
		events[1] = 0;
		// A note-on with velocity 0 is a note-off in MIDI; the velocity byte is simply left at
		// zero.
		events[2] = MIDIEV_SHORT << 24 | 0x90 | off.Channel | (uint32_t(off.Note) << 8);
		return events + 3;
	}

	uint8_t event, data1 = 0, data2 = 0;
	// A system-exclusive message that does not fit is read again from here in the next block.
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
	// Stays a no-op unless a branch below replaces it, so events that send nothing can still carry
	// their delay.
	events[2] = MIDIEV_NOP << 24;

	if (event != 0xF0 && event != 0xFF && event != 0xF7 && event != 0xFE)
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

		if ((event & 0x70) == (0xB0 & 0x70) && data1 == 7)
		{
			// The song's own value is remembered for later volume changes and the scaled one is
			// sent: 100 at a master volume of 32767 becomes (101 * 32767) >> 16 = 50.
			data2 = uint8_t(VolumeControllerChange(event & 15, data2));
		}

		events[2] = event | (uint32_t(data1) << 8) | (uint32_t(data2) << 16);

		if (ReadVarLen == ReadVarLenHMI && (event & 0x70) == (0x90 & 0x70))
		{
			// HMI note-ons carry their own duration; one cut off by the track's end is not played.
			size_t at = track->Pos;
			// In 90 3C 64 81 48 the last two bytes are the duration: note 60 is released 200 ticks
			// later. The delay to the track's next event follows after that.
			uint32_t duration = track->ReadVarLenHMI();
			if (MIDI_VarLenCut(track->Data, at, track->Pos, track->Size, 0))
			{
				track->Finished = true;
				return events;
			}
			NoteOffs.AddNoteOff(duration, event & 15, data1);
		}
	}
	else if (event == 0xF0 || event == 0xF7)
	{
		uint32_t len = ReadVarLen(track);
		if (len > track->Size - track->Pos ||
			MIDI_VarLenCut(track->Data, start_p + 1, track->Pos, track->Size, ReadVarLen == ReadVarLenHMP ? 0x80 : 0))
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
	else if (event == 0xFF)
	{
		uint8_t type = track->Data[track->Pos++];
		if (track->Pos >= track->Size)
		{
			track->Finished = true;
			return events;
		}
		uint32_t len = ReadVarLen(track);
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
				// MakeEvents converts ticks with this value, while the event below tells the
				// device. The bytes 07 A1 20 are 500000 microseconds per quarter note, or 120
				// beats a minute.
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
	else
	{
		// 0xFE: an extended event of the sound system; it is only stepped over.
		uint8_t sub = track->Data[track->Pos++];
		size_t skip;
		if (sub == 0x10)
		{
			if (track->Size - track->Pos <= 2)
			{
				track->Finished = true;
				return events;
			}
			track->Pos += 2;
			// Pos now stands on the count byte, which is itself part of the skip: a count of 3
			// steps over 8 bytes from here.
			skip = size_t(track->Data[track->Pos]) + 5;
		}
		else if (sub == 0x12 || sub == 0x14)
		{
			skip = 2;
		}
		else if (sub == 0x13 || sub == 0x15)
		{
			skip = 6;
		}
		else
		{
			// The length of an unknown kind cannot be told, so the next event could not be found
			// and the track ends.
			track->Finished = true;
			return events;
		}
		if (track->Size - track->Pos < skip)
		{
			track->Finished = true;
			return events;
		}
		track->Pos += skip;
	}

next:
	if (!track->Finished)
	{
		// If the data ends exactly here the delay reads as 0, and the next call finds no data and
		// finishes the track.
		track->Delay = ReadVarLen(track);
	}
	// A no-op is kept only when it carries time; dropping that one would make the following events
	// early.
	if (MEVENT_EVENTTYPE(events[2]) != MIDIEV_NOP || events[0] != 0)
	{
		events += MIDI_EventWords(events[2]);
	}
	return events;
}

void NoteOffQueue::AddNoteOff(uint32_t delay, uint8_t channel, uint8_t key)
{
	if (Heap.Size() >= MAX_PENDING)
	{
		return;
	}
	// Entries hold absolute due times, not remaining delays: at Now 1000 a duration of 200 is
	// stored as 1200.
	uint64_t due = Now + delay;
	unsigned int i = Heap.Reserve(1);
	// Later parents move down into the gap until the new entry's place is found, which keeps the
	// earliest entry at index 0.
	while (i > 0 && Heap[Parent(i)].Due > due)
	{
		Heap[i] = Heap[Parent(i)];
		i = Parent(i);
	}
	Heap[i].Due = due;
	Heap[i].Channel = channel;
	Heap[i].Note = key;
}

bool NoteOffQueue::Pop(AutoNoteOff &item)
{
	if (Heap.Size() == 0)
	{
		return false;
	}
	item.Delay = FirstDelay();
	item.Channel = Heap[0].Channel;
	item.Note = Heap[0].Note;
	Entry last;
	Heap.Pop(last);
	// The last entry takes the root's place and sinks to where it belongs. If it was the only one,
	// it was the root itself and the heap is now empty.
	if (Heap.Size() != 0)
	{
		Heap[0] = last;
		Heapify();
	}
	return true;
}

void NoteOffQueue::AdvanceTime(uint32_t time)
{
	// An entry that time passed is due at once (FirstDelay gives 0).
	Now += time;
}

// Repairs the heap when only the root may be out of place. It swaps with the earlier of its
// children until neither is earlier: a root of 5 over 3 and 4 trades with the 3.
void NoteOffQueue::Heapify()
{
	unsigned int i = 0;
	for (;;)
	{
		unsigned int l = Left(i);
		unsigned int r = Right(i);
		unsigned int smallest = i;
		if (l < Heap.Size() && Heap[l].Due < Heap[smallest].Due)
		{
			smallest = l;
		}
		if (r < Heap.Size() && Heap[r].Due < Heap[smallest].Due)
		{
			smallest = r;
		}
		if (smallest == i)
		{
			break;
		}
		Entry t = Heap[i];
		Heap[i] = Heap[smallest];
		Heap[smallest] = t;
		i = smallest;
	}
}
