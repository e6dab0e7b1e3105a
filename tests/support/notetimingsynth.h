// A software synthesizer for the tests of the song streamers: it notes the sample at which each
// note starts, and renders silence or, when asked, full-scale samples.
#ifndef TESTS_SUPPORT_NOTETIMINGSYNTH_H
#define TESTS_SUPPORT_NOTETIMINGSYNTH_H

#include <utility>
#include <vector>

#include "music_softsynth.h"

namespace testsupport
{

class NoteTimingSynth : public SoftSynthMIDIDevice
{
public:
	explicit NoteTimingSynth(bool fullScale = false) : FullScale(fullScale) {}
	int Open(MidiCallback callback, void *userdata) override { return OpenStream(2, 0, callback, userdata); }
	void HandleEvent(int status, int parm1, int parm2) override
	{
		if ((status & 0xF0) == 0x90 && parm2 != 0) NoteOns.push_back({ parm1, Rendered });
	}
	void HandleLongEvent(const uint8_t *, int) override {}
	void ComputeOutput(float *buffer, int len) override
	{
		if (FullScale)
		{
			for (int i = 0; i < len * 2; ++i) buffer[i] = 1.f;
		}
		Rendered += len;
	}
	double GetSamplesPerTick() const { return SamplesPerTick; }

	const bool FullScale;
	std::vector<std::pair<int, long>> NoteOns;	// note and the sample it started at
	long Rendered = 0;
};

}

#endif
