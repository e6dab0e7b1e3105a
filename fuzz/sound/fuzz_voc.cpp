// Feeds arbitrary bytes, behind the Creative Voice signature, to the sound output's VOC loader.
// Whatever the blocks say, the loader must not read outside the file or write outside what it
// hands over; the samples it hands over are read in full here.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <string>

#include "fuzz_support.h"
#include "i_sound.h"

namespace
{

class CheckingOutput : public NullSoundRenderer
{
public:
	SoundHandle LoadSoundRaw(BYTE *data, int length, int frequency, int channels, int bits, int loopstart,
		int loopend) override
	{
		unsigned sum = 0;
		for (int i = 0; i < length; ++i)
		{
			sum += data[i];
		}
		Sum = sum + unsigned(frequency + channels + bits + loopstart + loopend);
		return SoundHandle();
	}
	unsigned Sum = 0;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	std::string file = "Creative Voice File\x1a";
	file.append((const char *)data, size);
	CheckingOutput out;
	out.LoadSoundVoc((BYTE *)&file[0], int(file.size()));
	return 0;
}
