/*
 * Clears the synthesizer's global state before and after a test, feeds it a configuration from a
 * temporary folder, and renders interleaved stereo samples into a float vector.
 */
#include "samplesynth.h"

namespace testsupport
{

SampleSynthSetup::SampleSynthSetup()
{
	Timidity::FreeAll();
	Timidity::def_instr_name = "";
}

SampleSynthSetup::~SampleSynthSetup()
{
	Timidity::FreeAll();
	Timidity::def_instr_name = "";
	Timidity::pathExpander.clearPathlist();
	Timidity::pathExpander.openmode = PathExpander::OM_LUMPFILE;
}

std::string SampleSynthSetup::Add(const std::string &name, const std::string &contents)
{
	return dir.AddFile(name, contents);
}

int SampleSynthSetup::Configure(const std::string &text)
{
	std::string path = dir.AddFile("synth.cfg", "dir " + dir.Path() + "\n" + text);
	return Timidity::LoadConfig(path.c_str());
}

std::vector<float> RenderFrames(Timidity::Renderer &r, int frames, int block)
{
	std::vector<float> out(size_t(frames) * 2);
	for (int done = 0; done < frames; done += block)
	{
		// The last block is cut short: 600 frames in blocks of 256 run as 256, 256 and 88.
		int n = std::min(block, frames - done);
		r.ComputeOutput(out.data() + size_t(done) * 2, n);
	}
	return out;
}

}
