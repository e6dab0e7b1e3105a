// Feeds arbitrary bytes to the sound curve lump (SNDCURVE) and asks the rolloff of every kind at
// distances taken from the rest of the input: a curve of any length must be read only inside
// itself, and every answer must be a number.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz_support.h"
#include "s_sound.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	std::string curve = in.Piece();
	fuzz::MountOneLump("SNDCURVE", (const uint8_t *)curve.data(), curve.size());
	S_Init();
	FRolloffInfo rolloff;
	rolloff.Kind = in.Byte() % 4;
	// The inverse kind divides by its minimum distance plus a product: one of at least 1 keeps
	// the question one a definition can ask.
	rolloff.MinDist = float(1 + (in.Byte() | (in.Byte() << 8)));
	rolloff.MaxDist = rolloff.MinDist + float(in.Byte() | (in.Byte() << 8));
	while (!in.Empty())
	{
		float distance = float(in.Byte() | (in.Byte() << 8)) / 16.f;
		for (bool logarithmic : { false, true })
		{
			float v = S_GetRolloff(&rolloff, distance, logarithmic);
			if (isnan(v))
			{
				abort();
			}
		}
	}
	Wads.DeleteAll();
	return 0;
}
