// The sound output: the one interface through which every sample, channel, listener move and music
// stream reaches the speakers, held in GSnd. The channel system starts and moves channels on it
// and hears back through S_ChannelEnded and S_ChannelVirtualChanged. Between start-up and shutdown
// GSnd is never null: when no real output starts, the silent output stands in, accepting every
// call and producing nothing. All calls come from the game thread.
#ifndef __I_SOUND_H__
#define __I_SOUND_H__

#include <stdint.h>

#include "basictypes.h"
#include "qstring.h"
#include "tarray.h"
#include "vectors.h"
#include "s_sound.h"

class FileReader;
struct ReverbContainer;

// The listener as the output sees it: positions in output space (map x, height, map y).
struct SoundListener
{
	TVector3<float> Position;
	TVector3<float> Velocity;
	float FacingAngle;			// radians
	bool IsUnderwater;
	bool HasActor;				// false: the output ignores listener updates
	ReverbContainer *ReverbZone;
};

// Flags of StartSound and StartSound3D.
enum SoundStartFlags
{
	SSTART_LOOP = 1,
	SSTART_NOPAUSE = 2,
	SSTART_AREA = 4,
	SSTART_ABSTIME = 8,
	SSTART_NOREVERB = 16,
};

// Flags of CreateStream and OpenStream; without a width flag samples are signed 16-bit.
enum
{
	SSF_MONO = 1,
	SSF_BITS8 = 2,
	SSF_BITS32 = 4,
	SSF_FLOAT = 8,
	SSF_LOOP = 16,
};

// A music stream that the output plays, filled by a callback or decoded by the output itself.
class SoundStream
{
public:
	virtual ~SoundStream() {}
	virtual bool Play(bool looping, float volume) = 0;
	virtual void Stop() = 0;
	virtual void SetVolume(float volume) = 0;
	virtual bool SetPaused(bool paused) = 0;
	virtual unsigned int GetPosition() = 0;		// milliseconds
	virtual bool IsEnded() = 0;
	virtual bool SetPosition(unsigned int /*ms_pos*/) { return false; }
	virtual bool SetOrder(int /*order*/) { return false; }
	virtual FString GetStats();
};

// Fills the whole buffer; false when the stream has ended. Runs on the output's mixing thread.
typedef bool (*SoundStreamCallback)(SoundStream *stream, void *buff, int len, void *userdata);

enum SampleType { SampleType_UInt8, SampleType_Int16 };
enum ChannelConfig { ChannelConfig_Mono, ChannelConfig_Stereo };
const char *GetSampleTypeName(SampleType type);
const char *GetChannelConfigName(ChannelConfig chan);

// A sample decoder an output may offer for compressed data.
class SoundDecoder
{
public:
	virtual void getInfo(int *samplerate, ChannelConfig *chans, SampleType *type) = 0;
	virtual size_t read(char *buffer, size_t bytes) = 0;
	// Everything that is left, decoded.
	TArray<char> readAll();
	virtual bool seek(size_t ms_offset) = 0;
	virtual size_t getSampleOffset() = 0;
	virtual size_t getSampleLength() { return 0; }
	virtual ~SoundDecoder() {}
};

class SoundRenderer
{
public:
	enum EInactiveState { IS_ACTIVE, IS_HALTED, IS_SILENT };
	enum ECodecType { CODEC_Unknown, CODEC_Vorbis };

	virtual ~SoundRenderer() {}

	// True only for the silent output: no samples are loaded while it is active.
	virtual bool IsNull() { return false; }
	virtual void SetSfxVolume(float volume) = 0;
	virtual void SetMusicVolume(float volume) = 0;
	// A complete sound file held in memory.
	virtual SoundHandle LoadSound(BYTE *sfxdata, int length) = 0;
	// Headerless PCM: bits 8 (unsigned), -8 (signed, converted in place), 16 or 32 (signed); loop
	// start -1 is no loop, loop end -1 the last sample.
	virtual SoundHandle LoadSoundRaw(BYTE *sfxdata, int length, int frequency, int channels, int bits,
		int loopstart, int loopend = -1) = 0;
	virtual void UnloadSound(SoundHandle sfx) = 0;
	virtual unsigned int GetMSLength(SoundHandle sfx) = 0;
	virtual unsigned int GetSampleLength(SoundHandle sfx) = 0;
	virtual float GetOutputRate() = 0;

	virtual SoundStream *CreateStream(SoundStreamCallback callback, int buffbytes, int flags, int samplerate,
		void *userdata) = 0;
	// Takes the reader: the stream keeps it, or it is destroyed when no stream can be made.
	virtual SoundStream *OpenStream(FileReader *reader, int flags) = 0;
	virtual SoundStream *OpenStream(const char */*url*/, int /*flags*/) { return nullptr; }

	// Start a channel. The output takes a record from S_GetChannel (or reuses the one given) and
	// returns it, or null when nothing started.
	virtual FISoundChannel *StartSound(SoundHandle sfx, float vol, int pitch, int chanflags,
		FISoundChannel *reuse_chan) = 0;
	virtual FISoundChannel *StartSound3D(SoundHandle sfx, SoundListener *listener, float vol,
		FRolloffInfo *rolloff, float distscale, int pitch, int priority, const TVector3<float> &pos,
		const TVector3<float> &vel, int channum, int chanflags, FISoundChannel *reuse_chan) = 0;
	// The channel system hears of the end through S_ChannelEnded.
	virtual void StopChannel(FISoundChannel *chan) = 0;
	virtual void ChannelVolume(FISoundChannel *chan, float volume) = 0;
	virtual void MarkStartTime(FISoundChannel *chan) = 0;
	virtual unsigned int GetPosition(FISoundChannel *chan) = 0;	// sample frames
	virtual float GetAudibility(FISoundChannel *chan) = 0;
	virtual void Sync(bool sync) = 0;
	virtual void SetSfxPaused(bool paused, int slot) = 0;
	virtual void SetInactive(EInactiveState inactive) = 0;
	virtual void UpdateSoundParams3D(SoundListener *listener, FISoundChannel *chan, bool areasound,
		const TVector3<float> &pos, const TVector3<float> &vel) = 0;
	virtual void UpdateListener(SoundListener *listener) = 0;
	virtual void UpdateSounds() = 0;
	virtual void UpdateMusic() {}
	virtual bool IsValid() = 0;
	virtual void PrintStatus() = 0;
	virtual void PrintDriversList() = 0;
	virtual FString GatherStats();
	// outlen bytes of signed 16-bit mono, allocated with malloc; silence when nothing decodes.
	virtual short *DecodeSample(int outlen, const void *coded, int sizebytes, ECodecType type);
	virtual void DrawWaveDebug(int /*mode*/) {}
	virtual SoundDecoder *CreateDecoder(FileReader */*reader*/) { return nullptr; }

	// A Creative Voice file: its blocks decoded and handed to LoadSoundRaw. A file that breaks
	// any rule of its blocks gives the empty handle.
	SoundHandle LoadSoundVoc(BYTE *sfxdata, int length);
};

// The silent output.
class NullSoundRenderer : public SoundRenderer
{
public:
	bool IsNull() override { return true; }
	void SetSfxVolume(float) override {}
	void SetMusicVolume(float) override {}
	SoundHandle LoadSound(BYTE *, int) override { return SoundHandle(); }
	SoundHandle LoadSoundRaw(BYTE *, int, int, int, int, int, int) override { return SoundHandle(); }
	void UnloadSound(SoundHandle) override {}
	unsigned int GetMSLength(SoundHandle) override { return 250; }
	unsigned int GetSampleLength(SoundHandle) override { return 0; }
	float GetOutputRate() override { return 11025; }
	SoundStream *CreateStream(SoundStreamCallback, int, int, int, void *) override { return nullptr; }
	SoundStream *OpenStream(FileReader *reader, int) override;
	using SoundRenderer::OpenStream;
	FISoundChannel *StartSound(SoundHandle, float, int, int, FISoundChannel *) override { return nullptr; }
	FISoundChannel *StartSound3D(SoundHandle, SoundListener *, float, FRolloffInfo *, float, int, int,
		const TVector3<float> &, const TVector3<float> &, int, int, FISoundChannel *) override
	{
		return nullptr;
	}
	void StopChannel(FISoundChannel *) override {}
	void ChannelVolume(FISoundChannel *, float) override {}
	void MarkStartTime(FISoundChannel *) override {}
	unsigned int GetPosition(FISoundChannel *) override { return 0; }
	float GetAudibility(FISoundChannel *) override { return 0; }
	void Sync(bool) override {}
	void SetSfxPaused(bool, int) override {}
	void SetInactive(EInactiveState) override {}
	void UpdateSoundParams3D(SoundListener *, FISoundChannel *, bool, const TVector3<float> &,
		const TVector3<float> &) override {}
	void UpdateListener(SoundListener *) override {}
	void UpdateSounds() override {}
	bool IsValid() override { return true; }
	void PrintStatus() override;
	void PrintDriversList() override;
	FString GatherStats() override;
};

extern SoundRenderer *GSnd;
extern bool nosound;
extern bool nosfx;

// Makes the real output for snd_backend "fmod": the software mixer unless a test puts another
// maker here; null falls back to the silent output.
extern SoundRenderer *(*I_CreateSoundOutput)();

// Whether the sound library layer is built in; option menus offer its settings only then.
bool IsFModExPresent();
// Chooses and starts the output by snd_backend, falling back to the silent output.
void I_InitSound();
// Unloads every sample of the sound table and destroys the output.
void I_CloseSound();
// Stops every channel and closes the output; the exit handler.
void I_ShutdownSound();

#endif
