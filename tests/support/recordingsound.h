// A sound output for tests: it records every call the channel system makes, plays "voices" that
// never advance by themselves, and lets the test end, drop or move them. While a RecordingOutput
// lives it is GSnd, and the channel system starts and ends with empty channel lists.
#ifndef TESTS_SUPPORT_RECORDINGSOUND_H
#define TESTS_SUPPORT_RECORDINGSOUND_H

#include <deque>
#include <string>
#include <vector>

#include "i_sound.h"

namespace testsupport
{

// One loaded sample: how it was loaded.
struct RecordedSample
{
	int id;					// 1, 2, ... in loading order
	bool raw;
	int length;				// bytes handed over
	int frequency;			// raw samples only
	int loopstart;
	std::string firstBytes;	// up to 8 bytes of the data
	int channels = 1;		// raw samples only
	int bits = 8;
	int loopend = -1;
	std::string data;		// all the bytes handed over
};

// One call the output received.
struct RecordedCall
{
	std::string op;			// "StartSound", "StartSound3D", "StopChannel", "SetSfxPaused", ...
	int sample = 0;			// RecordedSample::id of the handle, 0 for none
	float volume = 0;
	int pitch = 0;
	int flags = 0;			// start flags; for SetSfxPaused the paused flag, for DrawWaveDebug the mode
	int channum = 0;
	int priority = 0;
	float distscale = 0;
	FRolloffInfo rolloff = { 0, 0, 0 };
	TVector3<float> pos = TVector3<float>(0, 0, 0);
	bool reused = false;	// a record to reuse was handed in
};

class RecordingOutput : public SoundRenderer
{
public:
	RecordingOutput();
	~RecordingOutput();

	// Playing voices: at most maxVoices; a start beyond that fails.
	unsigned maxVoices = 1000;
	// What GetSampleLength reports for every sample, and GetPosition for voices not moved.
	unsigned sampleLength = 1000;
	bool failAllStarts = false;

	std::vector<RecordedCall> calls;
	std::deque<RecordedSample> samples;
	std::vector<FSoundChan *> voices;		// the channels playing in the output
	SoundListener lastListener = SoundListener();
	int unloads = 0;
	float musicVolume = -1;	// the last music volume set, -1 before any

	// The calls of one kind, in order.
	std::vector<RecordedCall> Calls(const std::string &op) const;
	// The voice plays to its end (or stops short at a position): the output reports the end.
	void Finish(FSoundChan *chan);
	void Drop(FSoundChan *chan, unsigned position);
	void SetPosition(FSoundChan *chan, unsigned position);
	bool Playing(FSoundChan *chan) const;
	static int SampleId(SoundHandle handle);

	bool IsNull() override { return false; }
	void SetSfxVolume(float) override {}
	void SetMusicVolume(float volume) override { musicVolume = volume; }
	SoundHandle LoadSound(BYTE *data, int length) override;
	SoundHandle LoadSoundRaw(BYTE *data, int length, int frequency, int channels, int bits, int loopstart,
		int loopend) override;
	void UnloadSound(SoundHandle sfx) override;
	unsigned int GetMSLength(SoundHandle) override { return 1000; }
	unsigned int GetSampleLength(SoundHandle) override { return sampleLength; }
	float GetOutputRate() override { return 44100; }
	SoundStream *CreateStream(SoundStreamCallback, int, int, int, void *) override { return nullptr; }
	SoundStream *OpenStream(FileReader *reader, int) override;
	using SoundRenderer::OpenStream;
	FISoundChannel *StartSound(SoundHandle sfx, float vol, int pitch, int chanflags, FISoundChannel *reuse) override;
	FISoundChannel *StartSound3D(SoundHandle sfx, SoundListener *listener, float vol, FRolloffInfo *rolloff,
		float distscale, int pitch, int priority, const TVector3<float> &pos, const TVector3<float> &vel,
		int channum, int chanflags, FISoundChannel *reuse) override;
	void StopChannel(FISoundChannel *chan) override;
	void ChannelVolume(FISoundChannel *chan, float volume) override;
	void MarkStartTime(FISoundChannel *) override {}
	unsigned int GetPosition(FISoundChannel *chan) override;
	float GetAudibility(FISoundChannel *) override { return 1; }
	void Sync(bool sync) override;
	void SetSfxPaused(bool paused, int slot) override;
	void DrawWaveDebug(int mode) override;
	void SetInactive(EInactiveState inactive) override;
	void UpdateSoundParams3D(SoundListener *, FISoundChannel *chan, bool, const TVector3<float> &pos,
		const TVector3<float> &) override;
	void UpdateListener(SoundListener *listener) override;
	void UpdateSounds() override {}
	bool IsValid() override { return true; }
	void PrintStatus() override {}
	void PrintDriversList() override {}

private:
	FISoundChannel *Start(const RecordedCall &call, FISoundChannel *reuse);
	void Remove(FSoundChan *chan);
	std::vector<std::pair<FSoundChan *, unsigned>> positions;
	SoundRenderer *previous;
};

}

#endif
