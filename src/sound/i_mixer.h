// The engine's own sound output: a software mixer that plays sound effects and music streams
// through an SDL audio device. Voices beyond the real-voice limit keep their place as virtual
// voices and come back when they are among the loudest again; three groups (effects, pausable
// effects, music); a 64-bit clock in output samples; 3D panning with the channel's rolloff; an
// underwater low-pass; and a small reverb that takes its settings from the listener's
// environment. Made without a device ("manual" sink), it renders only when asked: the tests and
// the benchmark drive it that way.
#ifndef __I_MIXER_H__
#define __I_MIXER_H__

#include <stdint.h>
#include <mutex>
#include <vector>

#include "i_sound.h"
#include "s_environment.h"

struct SDL_AudioSpec;

struct FMixSample;
struct FMixVoice;
class FMixStream;

// A simple stereo reverb: four damped feedback delays per side into two all-pass stages.
class FMixReverb
{
public:
	void Setup(int rate, const REVERB_PROPERTIES &props);
	// Adds the wet signal of in (interleaved stereo) to out; nothing when the environment is silent.
	void Process(const float *in, float *out, int frames);
	bool Active() const { return WetGain > 0; }
	float WetGain = 0;

private:
	struct Comb { std::vector<float> Buf; size_t Pos = 0; float Feedback = 0, Damp = 0, Store = 0; };
	struct AllPass { std::vector<float> Buf; size_t Pos = 0; };
	Comb Combs[2][4];
	AllPass AllPasses[2][2];
	std::vector<float> PreDelay[2];
	size_t PreDelayPos = 0;
};

class MixerSoundRenderer : public SoundRenderer
{
public:
	// With a device, opens the default SDL audio device; manual renders only through Render.
	explicit MixerSoundRenderer(bool manual = false, int manualRate = 48000);
	~MixerSoundRenderer() override;

	void SetSfxVolume(float volume) override;
	void SetMusicVolume(float volume) override;
	SoundHandle LoadSound(BYTE *sfxdata, int length) override;
	SoundHandle LoadSoundRaw(BYTE *sfxdata, int length, int frequency, int channels, int bits,
		int loopstart, int loopend = -1) override;
	void UnloadSound(SoundHandle sfx) override;
	unsigned int GetMSLength(SoundHandle sfx) override;
	unsigned int GetSampleLength(SoundHandle sfx) override;
	float GetOutputRate() override { return float(MixRate); }
	SoundStream *CreateStream(SoundStreamCallback callback, int buffbytes, int flags, int samplerate,
		void *userdata) override;
	SoundStream *OpenStream(FileReader *reader, int flags) override;
	SoundStream *OpenStream(const char *filename, int flags) override;
	SoundStream *OpenModuleStream(FileReader *reader, long start, long size, int flags);
	FISoundChannel *StartSound(SoundHandle sfx, float vol, int pitch, int chanflags,
		FISoundChannel *reuse_chan) override;
	FISoundChannel *StartSound3D(SoundHandle sfx, SoundListener *listener, float vol,
		FRolloffInfo *rolloff, float distscale, int pitch, int priority, const TVector3<float> &pos,
		const TVector3<float> &vel, int channum, int chanflags, FISoundChannel *reuse_chan) override;
	void StopChannel(FISoundChannel *chan) override;
	void ChannelVolume(FISoundChannel *chan, float volume) override;
	void MarkStartTime(FISoundChannel *chan) override;
	unsigned int GetPosition(FISoundChannel *chan) override;
	float GetAudibility(FISoundChannel *chan) override;
	void Sync(bool sync) override;
	void SetSfxPaused(bool paused, int slot) override;
	void SetInactive(EInactiveState inactive) override;
	void UpdateSoundParams3D(SoundListener *listener, FISoundChannel *chan, bool areasound,
		const TVector3<float> &pos, const TVector3<float> &vel) override;
	void UpdateListener(SoundListener *listener) override;
	void UpdateSounds() override;
	bool IsValid() override { return StartedOk; }
	void PrintStatus() override;
	void PrintDriversList() override;
	FString GatherStats() override;
	short *DecodeSample(int outlen, const void *coded, int sizebytes, ECodecType type) override;
	SoundDecoder *CreateDecoder(FileReader *reader) override;

	// Mixes frames of interleaved stereo floats and advances the clock. The device's callback
	// calls it; tests and the benchmark call it on a manual output.
	void Render(float *out, int frames);
	// Render, spread over the output's speakers (OutChannels floats a frame): what the device gets.
	void RenderDevice(float *out, int frames);
	uint64_t GetClock() const { return Clock; }
	int GetOutChannels() const { return OutChannels; }
	int GetResampler() const { return Resampler; }
	// Real voices at most; the rest are virtual.
	void SetVoiceLimit(int limit) { VoiceLimit = limit < 1 ? 1 : limit; }
	int CountVoices(bool virtualOnly) const;
	// What happens when the device goes away: the message, and silence from then on.
	void DeviceLost();
	bool HasDevice() const { return Device != 0; }
	// The device's buffer in sample frames: the mixing block times the block count.
	int DeviceBufferFrames() const { return DeviceFrames; }

	// Voice state the mixing thread reads; changed under the lock.
	float SfxVolume = 1, MusicVolume = 1;
	bool Muted = false, Halted = false;
	int PausedSlots = 0;
	bool Underwater = false;
	bool WaterReverbOn = true;	// snd_waterreverb as the last listener update under water found it
	float PausablePitch = 1;
	float AppliedLowpassCutoff = 0;
	ReverbContainer *PrevEnvironment = nullptr;
	int MixRate = 48000;

	// Lock guards the voices and everything the effects' mix reads; StreamLock the list of music
	// streams, which is mixed apart so that a fill callback never holds up the game's sound calls.
	std::recursive_mutex Lock;
	std::recursive_mutex StreamLock;

private:
	friend class FMixStream;
	void MixVoice(FMixVoice *v, int frames, float *bus, float *send);
	void ComputeGains(FMixVoice *v);
	FISoundChannel *Setup(FMixVoice *v, FISoundChannel *reuse, int flags);
	void ApplyLowpass(float *buf, int frames);
	void RemoveVoice(FMixVoice *v);
	void Revirtualize();
	void AdvanceLost();

	bool OpenDevice(const char *name, int channels, bool anyChannels, SDL_AudioSpec &have);
	void ChooseOutput();

	bool StartedOk = false;
	bool Manual = false;
	int Resampler = 2;			// 1 none, 2 linear, 3 cubic, 4 six-point
	int OutChannels = 2;		// speakers of the device; the mix itself is stereo
	int BufferLength = 0, BufferCount = 0;	// 0: the device's own choice
	int DeviceFrames = 0;
	int OutputType = 0;			// the snd_output kind in use
	int DeviceIndex = 0;
	std::vector<float> DeviceMix;
	double MixSeconds = 0, StreamSeconds = 0, RenderedSeconds = 0;	// for the statistics
	unsigned Device = 0;
	int VoiceLimit = 65;
	uint64_t Clock = 0;
	std::vector<FMixVoice *> Voices;
	std::vector<FMixStream *> Streams;
	std::vector<float> SfxBus, SendBus, WetBus, MusicBus;
	FMixReverb Reverb, WaterReverb;
	float LowpassState[2][2] = {};
	float LowpassCoef = 1;
	SoundListener Listener = {};
	bool HaveListener = false;
	bool Lost = false;
	uint64_t LostTicks = 0;
	int SyncDepth = 0;
};

// Spreads interleaved stereo over a device of 1 to 8 speakers, in the audio layer's order.
void I_SpreadSpeakers(const float *stereo, float *out, int frames, int channels);

// The output for snd_backend "fmod": this mixer on the default sound device.
SoundRenderer *I_CreateMixerOutput();

// MIDI data handed to OpenStream: a whole standard MIDI file (its first bytes tell), played through
// the built-in sample synthesizer with snd_midipatchset's instruments first. The stream owns the
// reader from then on; null when the file is no song.
bool I_IsMidiStreamData(const BYTE *head, long length);
SoundStream *I_OpenMidiStream(FileReader *reader);

#endif
