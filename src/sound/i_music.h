// The song interface of music playback and the detection of song kinds from their first bytes.
// Every kind of music is a MusInfo; the music layer owns the song it gets from I_RegisterSong and
// starts it with MusInfo::Start. Everything here runs on the game thread.
#ifndef I_MUSIC_H
#define I_MUSIC_H

#include <stdint.h>

#include "qstring.h"
#include "tarray.h"

class FileReader;

// The MIDI device a song asks for.
enum EMidiDevice
{
	MIDIDEV_DEFAULT = -1,		// use snd_mididevice
	MIDIDEV_SYSTEM = 0,		// the operating system's MIDI; played on the sound system here
	MIDIDEV_OPL = 1,
	MIDIDEV_SOUNDSYS = 2,
	MIDIDEV_TIMIDITYPP = 3,
	MIDIDEV_FLUIDSYNTH = 4,
	MIDIDEV_GUS = 5,
	MIDIDEV_WILDMIDI = 6,
};

// The per-song device choice that the sound definitions give a music name.
struct MidiDeviceSetting
{
	EMidiDevice Device = MIDIDEV_DEFAULT;
	FString Args;
};

enum EMIDIType
{
	MIDITYPE_NONE = 0,
	MIDITYPE_SMF = 1,
	MIDITYPE_HMI = 2,		// HMI and HMP
	MIDITYPE_XMI = 3,
	MIDITYPE_MUS = 4,
};

class MusInfo
{
public:
	enum
	{
		STATUS_STOPPED,
		STATUS_PLAYING,
		STATUS_PAUSED
	};

	MusInfo() = default;
	MusInfo(const MusInfo &) = delete;
	MusInfo &operator=(const MusInfo &) = delete;
	// Clears currSong when this song is the current one.
	virtual ~MusInfo();
	virtual void MusicVolumeChanged() {}
	virtual void TimidityVolumeChanged() {}
	virtual void Play(bool looping, int subsong) = 0;
	virtual void Pause() = 0;
	virtual void Resume() = 0;
	virtual void Stop() = 0;
	// May find that the song has ended and stop it.
	virtual bool IsPlaying() = 0;
	virtual bool IsMIDI() const { return false; }
	virtual bool IsValid() const = 0;
	virtual bool SetPosition(unsigned int /*order*/) { return false; }
	virtual bool SetSubsong(int /*subsong*/) { return false; }
	// Called every frame while the song is current.
	virtual void Update() {}
	virtual FString GetStats();
	// A new song object that writes this song to the named file when played once; the caller
	// owns it. Null when the song cannot be captured that way.
	virtual MusInfo *GetOPLDumper(const char */*filename*/) { return nullptr; }
	virtual MusInfo *GetWaveDumper(const char */*filename*/, int /*rate*/) { return nullptr; }
	virtual void FluidSettingInt(const char */*name*/, int /*value*/) {}
	virtual void FluidSettingNum(const char */*name*/, double /*value*/) {}
	virtual void FluidSettingStr(const char */*name*/, const char */*value*/) {}
	virtual void WildMidiSetOption(int /*opt*/, int /*set*/) {}
	virtual void GMEDepthChanged(float /*val*/) {}

	// (Re)starts the song; a relative volume of -1 keeps the current per-song volume. The song
	// becomes currSong when it is playing afterwards.
	void Start(bool loop, float rel_vol = -1.f, int subsong = 0);

	int Status = STATUS_STOPPED;
	bool Looping = false;
};

extern MusInfo *currSong;
extern int nomusic;
extern float relative_volume;
extern float saved_relative_volume;
// True until I_InitMusic runs.
extern bool MusicDown;

// Music start-up after the sound output exists: the volume chain and -nomusic / -nosound.
void I_InitMusic();
// Stops and drops the current song through the music layer; once per start-up. The exit handler
// calls it with onexit true.
void I_ShutdownMusic(bool onexit = false);
void I_ShutdownMusicExit();
// Called every frame by the sound update.
void I_UpdateMusic();
// A temporary volume factor (0 to 2) over the current song's own volume.
void I_SetMusicVolume(float factor);
// The volume the output plays music at, 0 to 1: the music, relative and master volumes.
float I_GetMusicVolumeProduct();

// Builds the song that the data holds, or null. Always takes ownership of reader; setting may be
// null. Songs shorter than 32 bytes are never accepted.
MusInfo *I_RegisterSong(FileReader *reader, MidiDeviceSetting *setting);
// Which MIDI-like format the first len bytes (len >= 12) of a song are in.
EMIDIType IdentifyMIDIType(const uint32_t *id, int len);
// Unpacks one gzip member held whole in memory. The unpacked size is bounded by MAX_MUSIC_SIZE;
// anything larger, damaged or cut off fails.
bool ungzip(const uint8_t *data, int len, TArray<uint8_t> &newdata);

struct FOptionValues;
// Appends the MIDI devices to the menu's option-value list "Mididevices".
void I_BuildMIDIMenuList(FOptionValues *opt);

// The largest song, packed or not, that the music code will hold in memory.
enum { MAX_MUSIC_SIZE = 64 * 1024 * 1024 };

#endif
