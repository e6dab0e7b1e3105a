// The base of the MIDI devices that render audio themselves: it opens a floating-point stream on
// the sound output, queues the streamer's event blocks, and between events renders exactly the
// samples each tick lasts (counted with fractions, so any tempo and division stay exact).
#ifndef MUSIC_SOFTSYNTH_H
#define MUSIC_SOFTSYNTH_H

#include "music_midistream.h"
#include "i_criticalsection.h"

class SoundStream;

class SoftSynthMIDIDevice : public MIDIDevice
{
public:
	SoftSynthMIDIDevice();
	~SoftSynthMIDIDevice();

	void Close() override;
	bool IsOpen() const override;
	int GetTechnology() const override;
	int SetTempo(int tempo) override;
	int SetTimeDiv(int timediv) override;
	int StreamOut(MIDIHDR *data) override;
	int StreamOutSync(MIDIHDR *data) override;
	int Resume() override;
	void Stop() override;
	bool Pause(bool paused) override;

	virtual void CalcTickRate();
	// Fills numbytes of interleaved stereo float frames; false once the song has ended.
	virtual bool ServiceStream(void *buff, int numbytes);
	virtual void HandleEvent(int status, int parm1, int parm2) = 0;
	virtual void HandleLongEvent(const uint8_t *data, int len) = 0;
	virtual void ComputeOutput(float *buffer, int len) = 0;

	int GetSampleRate() const { return SampleRate; }

protected:
	// Plays the events due now; the ticks to the next one.
	virtual int PlayTick();
	int OpenStream(int chunks, int flags, MidiCallback callback, void *userdata);
	static bool FillStream(SoundStream *stream, void *buff, int len, void *userdata);

	FCriticalSection Lock;
	SoundStream *Stream = nullptr;
	double Tempo = 0;
	double Division = 0;
	double SamplesPerTick = 0;
	double NextTickIn = 0;
	MIDIHDR *Events = nullptr;
	bool Started = false;
	uint32_t Position = 0;
	int SampleRate;
	MidiCallback Callback = nullptr;
	void *CallbackData = nullptr;

	// A song whose loop takes no time (or a millionth of a sample) would keep PlayTick busy
	// forever, the streamer refilling it from inside. Each event costs one unit of credit, and
	// each sample of song time earns EVENTS_PER_SAMPLE back, up to MAX_EVENT_CREDIT; with none
	// left the song is over. Real songs come nowhere near either figure.
	enum { MAX_EVENT_CREDIT = 65536, EVENTS_PER_SAMPLE = 64 };
	double EventCredit = MAX_EVENT_CREDIT;
};

#endif
