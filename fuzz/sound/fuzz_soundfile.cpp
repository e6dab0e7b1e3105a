// Feeds arbitrary bytes to the mixer's sample loader: libsndfile's readers over memory, the loop
// tags of comment headers and the checks of loop points against the decoded length. A loaded
// sample is played looping and once for a while, so a loop outside the data, or a voice reading
// the mirrored loop of a back-and-forth sound past its end, would read out of bounds.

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
		FSoundChan looped = {}, once = {};
		looped.ChanFlags = once.ChanFlags = CHAN_EVICTED;
		out->StartSound(h, 1, 128, SSTART_LOOP, &looped);
		out->StartSound(h, 1, 128, 0, &once);
		float buf[2 * 512];
		for (int i = 0; i < 4; ++i)
		{
			out->Render(buf, 512);
		}
		GSnd = out;
		out->StopChannel(&looped);
		out->StopChannel(&once);
		GSnd = nullptr;
		out->UnloadSound(h);
	}
	return 0;
}
