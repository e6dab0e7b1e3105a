// The song readers of the MIDI streamer: MUS, Standard MIDI Files, HMI/HMP and XMI. Each keeps the
// whole file in memory, checks every offset, count and length in it when the song is created, and
// turns it into event blocks on request. A song that fails a check reports itself not valid.
#ifndef I_MUSICINTERNS_H
#define I_MUSICINTERNS_H

#include "music_midistream.h"
#include "music_streamsong.h"

class FileReader;

// Data bytes of a channel message, by (status & 0x70) >> 4.
extern const uint8_t MIDI_EventLengths[7];
// Data bytes of a system common or real-time message, by status & 0x0F.
extern const uint8_t MIDI_CommonLengths[15];

// Decodes the channel message whose first byte, event, was just read at data[pos - 1], with running
// status: a data byte there repeats the last status. 1: a message in event, data1 and data2; 0:
// nothing to send (a system common or real-time message was skipped, or data came before any
// status); -1: the track ends inside the message.
int MIDI_ReadChannelMessage(const uint8_t *data, size_t size, size_t &pos, uint8_t &runningStatus, uint8_t &event,
	uint8_t &data1, uint8_t &data2);

// True when the variable-length number read from data[start] up to pos ran into the end of the
// data (size) before its last byte, so the event it belongs to is cut off. lastbit is bit 7 of a
// number's last byte: 0 in the standard form, 0x80 in HMP's.
inline bool MIDI_VarLenCut(const uint8_t *data, size_t start, size_t pos, size_t size, uint8_t lastbit)
{
	return pos == start || (pos >= size && (data[pos - 1] & 0x80) != lastbit);
}

// Reads the rest of a song file into a new buffer; null for a short read or a file over the size
// bound of music.
uint8_t *MIDI_ReadWholeFile(FileReader &reader, int &length);
// Writes a system-exclusive message read from a song as a long event at events. A message that no
// block can hold, or any message for the sound-system device, is skipped (written stays false).
// Returns false when the rest of this block has no room; the caller retries in the next one.
bool MIDI_WriteSysEx(uint32_t *events, uint8_t first, const uint8_t *data, uint32_t len, ptrdiff_t room,
	EMidiDevice devtype, bool &written);
// A song whose loops hold no time and write nothing would keep a refill busy forever; a refill
// reads at most this many events.
enum { MAX_READS_PER_FILL = 1 << 16 };

// The position of the "MUS\x1A" signature in the first len bytes, or -1.
int MUSHeaderSearch(const uint8_t *head, int len);

class MUSSong2 : public MIDIStreamer
{
public:
	MUSSong2(FileReader &reader, EMidiDevice type, const char *args);
	~MUSSong2();

	MusInfo *GetOPLDumper(const char *filename) override;
	MusInfo *GetWaveDumper(const char *filename, int rate) override;

	void DoInitialSetup() override;
	void DoRestart() override;
	bool CheckDone() override;
	void Precache() override;
	uint32_t *MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time) override;

protected:
	MUSSong2(const MUSSong2 *original, const char *filename, EMidiDevice type);

	uint8_t *SongData = nullptr;
	int64_t SongLength = 0;
	int64_t ScoreStart = 0;
	uint8_t *Score = nullptr;
	uint8_t ChannelVelocity[16];
	int64_t ScorePos = 0;
	int64_t ScoreEnd = 0;
	uint32_t PauseLeft = 0;	// ticks of a pause read from the score and not yet written into a block
	int PrimaryChannels = 0;
	int InstrumentCount = 0;
};

class MIDISong2 : public MIDIStreamer
{
public:
	MIDISong2(FileReader &reader, EMidiDevice type, const char *args);
	~MIDISong2();

	MusInfo *GetOPLDumper(const char *filename) override;
	MusInfo *GetWaveDumper(const char *filename, int rate) override;

	void CheckCaps(int tech) override;
	void DoInitialSetup() override;
	void DoRestart() override;
	bool CheckDone() override;
	uint32_t *MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time) override;

	struct TrackInfo
	{
		const uint8_t *Data;
		size_t Pos;
		size_t Size;
		uint32_t Delay;
		uint32_t PlayedTicks;
		bool Finished;
		uint8_t RunningStatus;
		bool HasDeviceSet;
		bool ProgramOverride;
		bool VolumeOverride;
		uint16_t DeviceSet;
		size_t LoopStart;
		uint32_t LoopStartDelay;
		int LoopsLeft;
		bool LoopStartFinished;

		uint32_t ReadVarLen();
	};

protected:
	MIDISong2(const MIDISong2 *original, const char *filename, EMidiDevice type);
	void Load(const uint8_t *data, size_t len);
	void ProcessInitialMetaEvents();
	uint32_t *SendCommand(uint32_t *event, TrackInfo *track, uint32_t delay, ptrdiff_t room, bool &sysex_noroom);
	TrackInfo *FindNextDue();
	void AdvanceTracks(uint32_t time);

	uint8_t *SongData = nullptr;
	int SongLength = 0;
	TrackInfo *Tracks = nullptr;
	TrackInfo *DueTrack = nullptr;
	int TrackCount = 0;
	int FileFormat = 0;
	uint16_t DeviceFilter = 0;
};

// Automatic note-offs of the formats whose notes carry their own duration, ordered by when they
// fall due. A min-heap: entry 0 is the next due. Entries keep the tick they fall due on, counted
// by the queue's own clock, so passing time costs nothing however many notes are held.
struct AutoNoteOff
{
	uint32_t Delay;		// ticks until due (as handed out by Pop)
	uint8_t Channel, Note;
};

class NoteOffQueue
{
public:
	void AddNoteOff(uint32_t delay, uint8_t channel, uint8_t key);
	bool Pop(AutoNoteOff &item);
	// Time passes for every queued note-off at once.
	void AdvanceTime(uint32_t time);
	unsigned int Size() const { return Heap.Size(); }
	void Clear() { Heap.Clear(); Now = 0; }
	// Ticks until the first entry falls due; the queue must not be empty.
	uint32_t FirstDelay() const { return Heap[0].Due > Now ? uint32_t(Heap[0].Due - Now) : 0; }

	// The queue's size is bounded, so a song of notes that never end cannot grow it without
	// limit; a note-off past the bound is dropped (the stop notes at the song's end silence it).
	enum { MAX_PENDING = 65536 };

protected:
	struct Entry
	{
		uint64_t Due;
		uint8_t Channel, Note;
	};
	void Heapify();
	unsigned int Parent(unsigned int i) const { return (i + 1u) / 2u - 1u; }
	unsigned int Left(unsigned int i) const { return (i + 1u) * 2u - 1u; }
	unsigned int Right(unsigned int i) const { return (i + 1u) * 2u; }

	TArray<Entry> Heap;
	uint64_t Now = 0;
};

class HMISong : public MIDIStreamer
{
public:
	HMISong(FileReader &reader, EMidiDevice type, const char *args);
	~HMISong();

	MusInfo *GetOPLDumper(const char *filename) override;
	MusInfo *GetWaveDumper(const char *filename, int rate) override;

	void CheckCaps(int tech) override;
	void DoInitialSetup() override;
	void DoRestart() override;
	bool CheckDone() override;
	uint32_t *MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time) override;

	struct TrackInfo
	{
		const uint8_t *Data;
		size_t Pos;
		size_t Size;
		uint32_t Delay;
		uint32_t PlayedTicks;
		uint16_t Designation[8];
		bool Enabled;
		bool Finished;
		uint8_t RunningStatus;

		uint32_t ReadVarLenHMI();
		uint32_t ReadVarLenHMP();
	};

protected:
	HMISong(const HMISong *original, const char *filename, EMidiDevice type);
	void Load(const uint8_t *data, size_t len);
	void SetupForHMI(int len);
	void SetupForHMP(int len);
	void ProcessInitialMetaEvents();
	uint32_t *SendCommand(uint32_t *event, TrackInfo *track, uint32_t delay, ptrdiff_t room, bool &sysex_noroom);
	TrackInfo *FindNextDue();
	void AdvanceTracks(uint32_t time);

	static uint32_t ReadVarLenHMI(TrackInfo *);
	static uint32_t ReadVarLenHMP(TrackInfo *);

	uint8_t *SongData = nullptr;
	int SongLength = 0;
	int TrackCount = 0;
	TrackInfo *Tracks = nullptr;
	TrackInfo *DueTrack = nullptr;
	TrackInfo *NoteOffTrack = nullptr;
	uint32_t (*ReadVarLen)(TrackInfo *) = nullptr;
	NoteOffQueue NoteOffs;
};

class XMISong : public MIDIStreamer
{
public:
	XMISong(FileReader &reader, EMidiDevice type, const char *args);
	~XMISong();

	MusInfo *GetOPLDumper(const char *filename) override;
	MusInfo *GetWaveDumper(const char *filename, int rate) override;

	void DoInitialSetup() override;
	void DoRestart() override;
	bool CheckDone() override;
	bool SetMIDISubsong(int subsong) override;
	uint32_t *MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time) override;

	int GetSongCount() const { return SongCount; }

	enum EventSource { SourceNone, SourceSong, SourceNoteOffs };

	struct LoopInfo
	{
		size_t LoopStart;
		int32_t Count;
		bool LoopStartFinished;
	};

	struct TrackInfo
	{
		const uint8_t *Events;
		size_t EventsLength;
		size_t Pos;
		const uint8_t *Timbres;
		size_t TimbresLength;
		uint32_t Delay;
		uint32_t PlayedTicks;
		bool Finished;
		LoopInfo Loops[4];
		int LoopDepth;

		uint32_t ReadVarLen();
		uint32_t ReadDelay();
	};

	// CAT forms nest; deeper nesting than this is not followed.
	enum { MAX_FORM_DEPTH = 8 };

protected:
	XMISong(const XMISong *original, const char *filename, EMidiDevice type);
	void Load(const uint8_t *data, size_t len);
	int FindXMIDforms(const uint8_t *chunk, int len, TrackInfo *songs, int depth) const;
	void FoundXMID(const uint8_t *chunk, int len, TrackInfo *song) const;
	void ProcessInitialMetaEvents();
	uint32_t *SendCommand(uint32_t *event, EventSource track, uint32_t delay, ptrdiff_t room, bool &sysex_noroom);
	EventSource FindNextDue();
	void AdvanceSong(uint32_t time);

	uint8_t *SongData = nullptr;
	int SongLength = 0;
	int SongCount = 0;
	TrackInfo *Songs = nullptr;
	TrackInfo *CurrentSong = nullptr;
	NoteOffQueue NoteOffs;
	EventSource DueSource = SourceNone;
};


class OPLmusicFile;
class SoundStream;

// True for the first bytes of a raw OPL register log (RDos, DOSBox or "ADLIB"). The version is
// left to the log player, which refuses one it does not know.
bool OPL_IsRawLog(const uint8_t *id, int len);
// While a raw OPL log song plays: its chips made again for the current opl_numchips.
void OPL_ResetActiveChips();

// A raw OPL register log played through a stream of the sound output.
class OPLMUSSong : public StreamSong
{
public:
	OPLMUSSong(FileReader &reader, const char *args);
	~OPLMUSSong();
	void Play(bool looping, int subsong) override;
	bool IsPlaying() override;
	bool IsValid() const override;
	MusInfo *GetOPLDumper(const char *filename) override;
	void ResetChips();
	const OPLmusicFile *GetPlayer() const { return Player; }

protected:
	OPLMUSSong() {}
	static bool FillStream(SoundStream *stream, void *buff, int len, void *userdata);

	OPLmusicFile *Player = nullptr;
};

// The capture copy of a raw OPL log song: playing it writes the log once into its file.
class OPLMUSDumper : public OPLMUSSong
{
public:
	OPLMUSDumper(const OPLMUSSong *original, const char *filename);
	void Play(bool looping, int subsong) override;
	bool IsValid() const override { return Player != nullptr; }
};

#endif
