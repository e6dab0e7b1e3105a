// The MIDI streamer: the engine between a song reader and a MIDI device. Song readers derive from
// MIDIStreamer and only turn their format into blocks of timed MIDI events on request; devices only
// play such blocks. The streamer keeps two blocks in flight and refills one each time the device
// reports it done.
//
// A block is an array of 32-bit words in host order. Each event is a delta time in ticks, a stream
// id (0) and an event word whose top byte is the type; a long message (bit 31 set) is followed by
// its bytes, padded with zeros to whole words. Every reader of blocks steps by MIDI_EventWords.
#ifndef MUSIC_MIDISTREAM_H
#define MUSIC_MIDISTREAM_H

#include <stdint.h>

#include "i_music.h"
#include "i_criticalsection.h"

enum
{
	MIDIEV_SHORT = 0x00,
	MIDIEV_TEMPO = 0x01,
	MIDIEV_NOP = 0x02,
	MIDIEV_LONG = 0x80,
};

#define MEVENT_EVENTTYPE(x) ((uint8_t)((x) >> 24))
#define MEVENT_EVENTPARM(x) ((x) & 0xffffff)

enum
{
	EVENTS_PER_BLOCK = 128,
	BLOCK_WORDS = EVENTS_PER_BLOCK * 3,
	BLOCK_TIME = 100000,		// microseconds of music per refill
	BLOCK_DONE = 969,			// the device's message: a block finished playing
};

// The words an event occupies, from its event word.
inline int MIDI_EventWords(uint32_t event)
{
	return (event & 0x80000000u) ? 3 + int((MEVENT_EVENTPARM(event) + 3) / 4) : 3;
}

// The bytes of a whole system-exclusive message that any block can still take, counted from the
// limit a refill hands a reader. A longer one can never be played and is skipped.
enum { MAX_SYSEX_LENGTH = (EVENTS_PER_BLOCK - 1) * 3 * 4 - 12 };

struct MIDIHDR
{
	uint8_t *Data;
	uint32_t BufferLength;
	uint32_t BytesRecorded;
	MIDIHDR *Next;
};

typedef void (*MidiCallback)(unsigned int message, void *userdata, unsigned int param1, unsigned int param2);

class MIDIStreamer;

// A MIDI output. Results of type int are 0 for success or an error code.
class MIDIDevice
{
public:
	MIDIDevice() = default;
	MIDIDevice(const MIDIDevice &) = delete;
	MIDIDevice &operator=(const MIDIDevice &) = delete;
	virtual ~MIDIDevice() {}

	virtual int Open(MidiCallback callback, void *userdata) = 0;
	virtual void Close() = 0;
	virtual bool IsOpen() const = 0;
	// 1 the sound system and other pseudo devices, 4 the OPL device, 7 software synthesizers.
	virtual int GetTechnology() const = 0;
	virtual int SetTempo(int tempo) = 0;
	virtual int SetTimeDiv(int timediv) = 0;
	virtual int StreamOut(MIDIHDR *data) = 0;
	// Queues a block from outside the device's own callback.
	virtual int StreamOutSync(MIDIHDR *data) = 0;
	virtual int Resume() = 0;
	virtual void Stop() = 0;
	virtual int PrepareHeader(MIDIHDR */*data*/) { return 0; }
	virtual int UnprepareHeader(MIDIHDR */*data*/) { return 0; }
	// True when the streamer must scale channel volumes itself.
	virtual bool FakeVolume() { return false; }
	// True when the device paused or resumed by itself.
	virtual bool Pause(bool paused) = 0;
	virtual bool NeedThreadedCallback() { return false; }
	virtual void PrecacheInstruments(const uint16_t */*instruments*/, int /*count*/) {}
	// What the device lacks to make any sound (its instruments), or empty when it can play. Asked
	// before the device opens and again once the song's instruments are loaded.
	virtual FString MissingInstruments() const { return FString(); }
	virtual void TimidityVolumeChanged() {}
	virtual void FluidSettingInt(const char */*setting*/, int /*value*/) {}
	virtual void FluidSettingNum(const char */*setting*/, double /*value*/) {}
	virtual void FluidSettingStr(const char */*setting*/, const char */*value*/) {}
	virtual void WildMidiSetOption(int /*opt*/, int /*set*/) {}
	// False when the device took the whole song here and no blocks are to be streamed.
	virtual bool Preprocess(MIDIStreamer */*song*/, bool /*looping*/) { return true; }
	virtual FString GetStats();
};

class MIDIStreamer : public MusInfo
{
public:
	MIDIStreamer(EMidiDevice type, const char *args);
	// For the capture copies: playing writes the named file instead.
	MIDIStreamer(const char *dumpname, EMidiDevice type);
	~MIDIStreamer();

	void MusicVolumeChanged() override;
	void TimidityVolumeChanged() override;
	void Play(bool looping, int subsong) override;
	void Pause() override;
	void Resume() override;
	void Stop() override;
	bool IsPlaying() override;
	bool IsMIDI() const override { return true; }
	bool IsValid() const override { return Division != 0; }
	bool SetSubsong(int subsong) override;
	void Update() override {}
	FString GetStats() override;
	void FluidSettingInt(const char *setting, int value) override;
	void FluidSettingNum(const char *setting, double value) override;
	void FluidSettingStr(const char *setting, const char *value) override;
	void WildMidiSetOption(int opt, int set) override;

	// Plays on a device the caller made (Play's own path once it has chosen one); the streamer
	// takes ownership of the device.
	void PlayOnDevice(MIDIDevice *device, bool looping, int subsong);
	// Appends a format-0 Standard MIDI File of the song; loops repeat looplimit times (30 when 0
	// or less). Reads the song through its playback state, so a song that is playing goes on
	// from its start afterwards; the blocks already queued play out unchanged.
	void CreateSMF(TArray<uint8_t> &file, int looplimit);

	static EMidiDevice SelectMIDIDevice(EMidiDevice devtype);
	static void Callback(unsigned int uMsg, void *userdata, unsigned int param1, unsigned int param2);

	enum
	{
		FILL_MORE = 0,
		FILL_DONE = 1,
		FILL_ERROR = 2,
	};
	// Fills one of the two blocks: at most max_events events and max_time microseconds of music.
	int FillBuffer(int buffer_num, int max_events, uint32_t max_time);
	int FillStopBuffer(int buffer_num);
	// Refills the block the device just finished; runs from the device's callback.
	int ServiceEvent();
	const MIDIHDR &GetBlockHeader(int block) const { return BlockHeaders[block]; }
	int GetDivision() const { return Division; }
	int GetStartTempo() const { return StartTempo; }
	int GetTempo() const { return Tempo; }
	MIDIDevice *GetDevice() const { return OutDevice; }
	int GetEndStage() const { return EndStage; }

	// The operations a song reader implements or may override.
	virtual void StartPlayback();
	virtual void CheckCaps(int /*tech*/) {}
	// Sets the song's starting channel volumes.
	virtual void DoInitialSetup() = 0;
	// Rewinds the song to its start.
	virtual void DoRestart() = 0;
	virtual bool CheckDone() = 0;
	// Lists the instruments the song uses for the device to load in advance.
	virtual void Precache();
	virtual bool SetMIDISubsong(int subsong) { return subsong == 0; }
	// Writes the song's next events at events while below max_event_p and within max_time
	// microseconds of music; returns the new end.
	virtual uint32_t *MakeEvents(uint32_t *events, uint32_t *max_event_p, uint32_t max_time) = 0;

protected:
	MIDIDevice *CreateMIDIDevice(EMidiDevice devtype) const;
	const char *PlayerFilesOnly() const;
	// Says what the device lacks and plays on the OPL synthesizer instead, when the game data has
	// its instrument bank; false when there is nothing better to play on.
	bool FallBackToOPL(const FString &missing, bool looping, int subsong);
	void OutputVolume(uint32_t volume);
	uint32_t *WriteStopNotes(uint32_t *events);
	// Records a volume controller value and returns the value to send.
	int VolumeControllerChange(int channel, int volume);
	int ClampLoopCount(int loopcount);
	void SetTempo(int new_tempo);
	int PrepareBlock(int buffer_num, uint32_t *end);

	// Consumes the meta events at the very start of each track (delay 0), so a song's opening
	// tempo is known before the first block is built. readVarLen reads the track's own
	// variable-length encoding, which differs between formats.
	template<class Track, class ReadVarLen>
	void ScanLeadingMetaEvents(Track *tracks, int count, ReadVarLen readVarLen)
	{
		for (int i = 0; i < count; ++i)
		{
			Track *track = &tracks[i];
			while (!track->Finished && track->Size >= 4 && track->Pos + 4 <= track->Size &&
				track->Data[track->Pos] == 0 && track->Data[track->Pos + 1] == 0xFF)
			{
				uint8_t event = track->Data[track->Pos + 2];
				track->Pos += 3;
				uint32_t len = readVarLen(track);
				if (len <= track->Size - track->Pos)
				{
					if (event == 0x2F)
					{
						track->Finished = true;
					}
					else if (event == 0x51 && len >= 3)
					{
						const uint8_t *d = track->Data + track->Pos;
						int tempo = (d[0] << 16) | (d[1] << 8) | d[2];
						// A tempo of 0 would stop time; it is ignored.
						if (tempo > 0)
						{
							SetTempo(tempo);
						}
					}
					track->Pos += len;
				}
				else
				{
					track->Pos = track->Size;
				}
			}
			// A track that lacks its end-of-track event plays to the end of its data.
			if (track->Pos >= track->Size)
			{
				track->Finished = true;
			}
		}
	}

	MIDIDevice *OutDevice = nullptr;
	uint32_t EventBlocks[2][BLOCK_WORDS];
	MIDIHDR BlockHeaders[2];
	int CurrentBlock = 0;
	int EndStage = 0;
	bool VolumeDirty = false;
	bool RestartPending = false;
	bool Restarting = false;		// the song is rewound apart from what the device plays: its opening tempo stays off the device
	bool FirstBlock = false;
	uint32_t PendingVolume = 0;
	int Division = 0;
	int Tempo = 500000;
	int StartTempo = 500000;
	uint8_t ChannelVolume[16];
	uint32_t Volume = 65535;
	EMidiDevice DeviceType;
	int LoopLimit = 0;
	FString DumpFilename;
	FString DeviceArgs;
	// Held while the song's reading state is used: by the refills, which run on whatever thread
	// the device reports from, and by an export on the game thread.
	FCriticalSection ReadLock;
};

#endif
