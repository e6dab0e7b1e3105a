// A scratch set-up of the second sample synthesizer for tests: a folder for patch files, the
// library brought up on a configuration read from a text, and rendering into a vector. The
// library is shut down (every song closed, every patch freed) when the set-up ends.
#ifndef TESTS_SUPPORT_WILDMIDISYNTH_H
#define TESTS_SUPPORT_WILDMIDISYNTH_H

#include <string>
#include <vector>

#include "wildmidi_lib.h"
#include "tempfile.h"
#include "instrumentfiles.h"

namespace testsupport
{

class WildMidiSetup
{
public:
	WildMidiSetup();
	~WildMidiSetup();

	// Writes a file into the folder; its full path.
	std::string Add(const std::string &name, const std::string &contents);
	// Writes the configuration text as "wildmidi.cfg" in the folder and initialises the library
	// with it; WildMidi_Init's result.
	int Init(const std::string &config, int rate = 44100, int options = 0);
	std::string ConfigPath() const { return dir.Join("wildmidi.cfg"); }

	TempDir dir;
};

// Renders frames stereo frames in blocks of block frames.
std::vector<float> RenderFrames(WildMidi_Renderer &r, int frames, int block = 256);

}

#endif
