// The MIDI device of the second sample synthesizer: one renderer (one song) per playback, fed
// from the sound library's stream thread under the device's lock.
#ifndef MUSIC_WILDMIDI_MIDIDEVICE_H
#define MUSIC_WILDMIDI_MIDIDEVICE_H

#include "music_softsynth.h"

class WildMidi_Renderer;

class WildMIDIDevice : public SoftSynthMIDIDevice
{
public:
	// args: a configuration file, or empty for wildmidi_config.
	WildMIDIDevice(const char *args);
	~WildMIDIDevice();

	int Open(MidiCallback callback, void *userdata) override;
	void PrecacheInstruments(const uint16_t *instruments, int count) override;
	FString GetStats() override;
	void WildMidiSetOption(int opt, int set) override;
	void HandleEvent(int status, int parm1, int parm2) override;
	void HandleLongEvent(const uint8_t *data, int len) override;
	void ComputeOutput(float *buffer, int len) override;

	WildMidi_Renderer *GetRenderer() const { return Renderer; }

protected:
	WildMidi_Renderer *Renderer;
};

// Brings the library up for this configuration and rate, shutting it down first when either
// changed (the configuration's name compared without case); true when it is up.
bool WildMidi_Prepare(const char *config, int rate);
// Shuts the library down (at exit, or before a new configuration).
void WildMidi_Release();

#endif
