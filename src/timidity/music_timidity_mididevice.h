// The MIDI device of the built-in sample synthesizer: plays the streamer's event blocks through a
// renderer of its own, and its capture form renders a whole song into a wave file.
#ifndef MUSIC_TIMIDITY_MIDIDEVICE_H
#define MUSIC_TIMIDITY_MIDIDEVICE_H

#include <stdio.h>

#include "music_softsynth.h"
#include "m_misc.h"

namespace Timidity { struct Renderer; }

class TimidityMIDIDevice : public SoftSynthMIDIDevice
{
public:
	// args: an instrument configuration, or empty for the configured one.
	TimidityMIDIDevice(const char *args);
	~TimidityMIDIDevice();

	int Open(MidiCallback callback, void *userdata) override;
	void PrecacheInstruments(const uint16_t *instruments, int count) override;
	FString MissingInstruments() const override;
	FString GetStats() override;
	void HandleEvent(int status, int parm1, int parm2) override;
	void HandleLongEvent(const uint8_t *data, int len) override;
	void ComputeOutput(float *buffer, int len) override;

	Timidity::Renderer *GetRenderer() const { return Renderer; }

protected:
	Timidity::Renderer *Renderer;
	bool NoInstruments = false;		// the last precache found not one instrument
};

// Renders the song as fast as it can into a 32-bit float stereo wave file; needs no sound output.
class TimidityWaveWriterMIDIDevice : public TimidityMIDIDevice
{
public:
	TimidityWaveWriterMIDIDevice(const char *filename, int rate);
	~TimidityWaveWriterMIDIDevice();
	int Open(MidiCallback callback, void *userdata) override;
	bool IsOpen() const override { return Opened; }
	void Close() override;
	int Resume() override;
	void Stop() override {}

private:
	FReplacementFile Out;
	FILE *File = nullptr;		// Out's file while it is open
	bool Failed = false;		// a write failed: the file that had the name is kept
	bool Opened = false;
};

#endif
