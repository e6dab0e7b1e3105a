// A scratch set-up of the sample synthesizer for tests: a folder for instrument files, the
// configuration read from a text, and rendering of a renderer into a vector. Everything the
// synthesizer loaded is freed when the set-up ends.
#ifndef TESTS_SUPPORT_SAMPLESYNTH_H
#define TESTS_SUPPORT_SAMPLESYNTH_H

#include <string>
#include <vector>

#include "timidity.h"
#include "tempfile.h"
#include "instrumentfiles.h"

namespace testsupport
{

class SampleSynthSetup
{
public:
	SampleSynthSetup();
	~SampleSynthSetup();

	// Writes a file into the folder; its full path.
	std::string Add(const std::string &name, const std::string &contents);
	// Reads a configuration of this text (after a "dir" line naming the folder); the result of
	// the synthesizer's LoadConfig.
	int Configure(const std::string &text);

	TempDir dir;
};

// Renders frames stereo frames in blocks of block frames; events are played before each call.
std::vector<float> RenderFrames(Timidity::Renderer &r, int frames, int block = 256);

}

#endif
