// Feeds arbitrary bytes to the mixer's sample loader: libsndfile's readers over memory, the loop
// tags of comment headers and the checks of loop points against the decoded length. A loaded
// sample is played looping for a while, so a loop outside the data would read out of bounds.

#include <stddef.h>
#include <stdint.h>
#include <vector>

#include "fuzz_support.h"
#include "i_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static MixerSoundRenderer *out = new MixerSoundRenderer(true, 48000);
	std::vector<BYTE> copy(data, data + size);
	SoundHandle h = out->LoadSound(copy.data(), int(copy.size()));
	if (h.isValid())
	{
		FSoundChan record = {};
		record.ChanFlags = CHAN_EVICTED;
		out->StartSound(h, 1, 128, SSTART_LOOP, &record);
		float buf[2 * 512];
		for (int i = 0; i < 4; ++i)
		{
			out->Render(buf, 512);
		}
		GSnd = out;
		out->StopChannel(&record);
		GSnd = nullptr;
		out->UnloadSound(h);
	}
	return 0;
}
