// Songs that hand their audio to the sound output instead of driving a MIDI device: data the output
// decodes by itself (StreamSong), chip music rendered by Game_Music_Emu (GMESong), and audio-CD
// tracks (CDSong, CDDAFile), which never play on this platform because it has no CD player.
#ifndef MUSIC_STREAMSONG_H
#define MUSIC_STREAMSONG_H

#include "i_music.h"
#include "i_criticalsection.h"

class FileReader;
class SoundStream;

// A song played by a stream of the sound output. It is also the base of the songs that render
// their own samples into such a stream.
class StreamSong : public MusInfo
{
public:
	// The output decodes the data; it takes the reader in every case.
	explicit StreamSong(FileReader *reader);
	// A file name or a stream address.
	explicit StreamSong(const char *name);
	~StreamSong();
	void Play(bool looping, int subsong) override;
	void Pause() override;
	void Resume() override;
	void Stop() override;
	bool IsPlaying() override;
	bool IsValid() const override { return Stream != nullptr; }
	bool SetPosition(unsigned int order) override;
	bool SetSubsong(int subsong) override;
	FString GetStats() override;

protected:
	StreamSong() {}

	SoundStream *Stream = nullptr;	// owned; null when the output could not make it
};

// The Game_Music_Emu type name of data beginning with these four bytes (as read from the file,
// little-endian), or an empty string.
const char *GME_CheckFormat(uint32_t id);
// A chip song of that type from the rest of the reader, or null (the reader's position is kept
// then).
MusInfo *GME_OpenSong(FileReader &reader, const char *fmt);

// Checks what the emulator of that type would read without checking: the offsets in a VGM header
// must lie in the file. Null when the data may be given to the emulator, else why not.
const char *GME_CheckData(const char *fmt, const uint8_t *data, int length);

// How long a chip track plays before it fades out when it does not loop, in milliseconds, from
// what the file tells of it (negative: unknown).
int GME_SongLength(int length, int intro_length, int loop_length, bool have_info);

struct gme_info_t;
struct Music_Emu;

class GMESong : public StreamSong
{
public:
	GMESong(Music_Emu *emu, int sample_rate);
	~GMESong();
	void Play(bool looping, int subsong) override;
	bool SetSubsong(int subsong) override;
	FString GetStats() override;
	void GMEDepthChanged(float val) override;

	int GetCurrentTrack() const { return CurrTrack; }
	// The stream callback: length bytes of signed 16-bit stereo.
	static bool Read(SoundStream *stream, void *buffer, int length, void *userdata);

protected:
	bool StartTrack(int track, bool getcritsec = true);
	bool GetTrackInfo();
	int CalcSongLength();

	FCriticalSection Lock;
	Music_Emu *Emu;
	gme_info_t *Info = nullptr;
	int SampleRate;
	int CurrTrack = 0;
};

// An audio-CD track; 0 plays the whole disc.
class CDSong : public MusInfo
{
public:
	CDSong(int track, int id);
	~CDSong();
	void Play(bool looping, int subsong) override;
	void Pause() override;
	void Resume() override;
	void Stop() override;
	bool IsPlaying() override;
	bool IsValid() const override { return Inited; }

protected:
	CDSong() {}

	int Track = 0;
	bool Inited = false;
};

// A CDDA file of a CD file system: a RIFF form that names a track of a disc.
class CDDAFile : public CDSong
{
public:
	explicit CDDAFile(FileReader &reader);
	// Where the track and disc id were found; false when the file holds no "fmt " chunk.
	static bool ReadTrack(FileReader &reader, int &track, uint32_t &discid);
};

// A CD song for a track and disc id (0: any disc), or null when the CD cannot play it.
MusInfo *I_RegisterCDSong(int track, int id = 0);
// A stream song for a file name or address, or null when the output cannot open it.
MusInfo *I_RegisterURLSong(const char *url);

#endif
