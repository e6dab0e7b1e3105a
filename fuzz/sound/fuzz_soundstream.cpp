// Feeds arbitrary bytes to the mixer's streamed music: the file opened through a reader (sound
// files through libsndfile with their chunks checked first, loop tags, MIDI files through the
// built-in synthesizer), played looping or not for a few blocks, sought and stopped. The first
// byte picks the flags and the seek.
#include <stddef.h>
#include <stdint.h>

#include "files.h"
#include "fuzz_support.h"
#include "i_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static MixerSoundRenderer *out = new MixerSoundRenderer(true, 22050);
	fuzz::Input in(data, size);
	uint8_t opts = in.Byte();
	std::string file = in.Rest();
	FileReader *reader = new MemoryArrayReader(file.data(), long(file.size()));
	SoundStream *stream = out->OpenStream(reader, (opts & 1) ? SSF_LOOP : 0);
	if (stream == nullptr)
	{
		return 0;
	}
	if (stream->Play((opts & 1) != 0, 1.f))
	{
		float buf[2 * 1024];
		for (int i = 0; i < 6 && !stream->IsEnded(); ++i)
		{
			out->Render(buf, 1024);
			if (i == 2)
			{
				stream->SetPosition(unsigned(opts >> 1) * 50);
			}
		}
		stream->GetStats();
		stream->Stop();
	}
	delete stream;
	return 0;
}
