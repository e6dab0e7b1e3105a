// The second synthesizer's readers over arbitrary bytes: with the first byte's low bit clear the
// rest is a patch file named by a fixed configuration, with it set the rest is the configuration
// itself. Songs then play a few notes, with the options and events drawn from the second byte.
#include <stddef.h>
#include <stdint.h>
#include <string>

#include "wildmidi_lib.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	uint8_t kind = in.Byte();
	uint8_t opts = in.Byte();
	std::string rest = in.Rest();
	std::string dir = fuzz::ScratchDir();
	std::string config;
	if (kind & 1)
	{
		config = rest;
	}
	else
	{
		fuzz::WriteScratchFile("fuzzed.pat", rest.data(), rest.size());
		config = "0 fuzzed\n1 fuzzed keep=env env_time1=10 env_level2=0.5\ndrumset 0\n36 fuzzed keep=loop\n47 fuzzed\n";
	}
	// Patches named by the configuration are looked for beside it.
	config = "dir " + dir + "\n" + config;
	fuzz::WriteScratchFile("fuzzed.cfg", config.data(), config.size());
	if (WildMidi_Init((dir + "/fuzzed.cfg").c_str(), (opts & 1) ? 22050 : 44100, 0) != 0)
	{
		return 0;
	}
	{
		WildMidi_Renderer r;
		r.SetOption(WM_MO_ENHANCED_RESAMPLING | WM_MO_REVERB | WM_MO_LOG_VOLUME, opts & 7);
		for (int i = 0; i < 128; i += 13)
		{
			r.LoadInstrument(0, 0, i);
			r.LoadInstrument(0, 1, i);
		}
		r.LoadInstrument(0, 0, 1);
		r.LoadInstrument(0, 1, 36);
		r.LoadInstrument(0, 0, 47);
		float buf[2 * 512];
		r.ShortEvent(0xC0, 1, 0);
		r.ShortEvent(0xE0, opts, opts >> 1);
		r.ShortEvent(0x90, 0, 100);
		r.ShortEvent(0x90, 60, 100);
		r.ShortEvent(0x91, 127, 127);
		r.ShortEvent(0x99, 36, 127);
		r.ShortEvent(0x92, 30 + (opts & 63), 90);
		r.ComputeOutput(buf, 512);
		r.ShortEvent(0x80, 60, 0);
		r.ShortEvent(0x90, 60, 100);
		r.ShortEvent(0xB0, 64, 127);
		r.ComputeOutput(buf, 512);
		r.ShortEvent(0xB0, 123, 0);
		r.ShortEvent(0xB0, 64, 0);
		for (int i = 0; i < 4; ++i) r.ComputeOutput(buf, 512);
	}
	WildMidi_Shutdown();
	return 0;
}
