// The second sample synthesizer's test set-up.
#include "wildmidisynth.h"

namespace testsupport
{

// Shuts down whatever an earlier user left running, so that Init starts afresh.
WildMidiSetup::WildMidiSetup()
{
	WildMidi_Shutdown();
}

// Runs before the dir member is destroyed, so the library is down while its folder object still
// exists.
WildMidiSetup::~WildMidiSetup()
{
	WildMidi_Shutdown();
}

std::string WildMidiSetup::Add(const std::string &name, const std::string &contents)
{
	return dir.AddFile(name, contents);
}

int WildMidiSetup::Init(const std::string &config, int rate, int options)
{
	dir.AddFile("wildmidi.cfg", config);
	return WildMidi_Init(ConfigPath().c_str(), uint16_t(rate), uint16_t(options));
}

std::vector<float> RenderFrames(WildMidi_Renderer &r, int frames, int block)
{
	std::vector<float> out(size_t(frames) * 2);
	for (int done = 0; done < frames; done += block)
	{
		// The last block may be short: 600 frames in blocks of 256 render as 256, 256 and 88.
		// block must be positive.
		int n = frames - done < block ? frames - done : block;
		r.ComputeOutput(out.data() + size_t(done) * 2, n);
	}
	return out;
}

}
