// MIDI devices that hand a whole song to something else instead of taking event blocks: the base
// over a sound-output stream, and the sound-system device, which writes the song as a Standard
// MIDI File in memory for the sound output to play.
#ifndef MUSIC_PSEUDO_MIDIDEVICE_H
#define MUSIC_PSEUDO_MIDIDEVICE_H

#include "music_midistream.h"

class SoundStream;

class PseudoMIDIDevice : public MIDIDevice
{
public:
	PseudoMIDIDevice() = default;
	~PseudoMIDIDevice();

	void Close() override;
	bool IsOpen() const override;
	int GetTechnology() const override;
	int SetTempo(int) override { return 0; }
	int SetTimeDiv(int) override { return 0; }
	// These devices take no event blocks; the streamer never sends any after Preprocess.
	int StreamOut(MIDIHDR *) override { return 1; }
	int StreamOutSync(MIDIHDR *) override { return 1; }
	int Resume() override;
	void Stop() override;
	bool Pause(bool paused) override;
	FString GetStats() override;

protected:
	SoundStream *Stream = nullptr;
	bool Started = false;
	bool Looping = true;
};

class SndSysMIDIDevice : public PseudoMIDIDevice
{
public:
	int Open(MidiCallback, void *) override { return 0; }
	bool Preprocess(MIDIStreamer *song, bool looping) override;
};

#endif
