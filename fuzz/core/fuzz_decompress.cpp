// Feeds arbitrary bytes to the decompressing readers. The first byte chooses the reader and how
// the output is taken; for LZMA the next four give the entry's uncompressed size. Bad data must
// end in CRecoverableError, never in a crash, a hang or a huge allocation.

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include "files.h"
#include "engineerrors.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 1) return 0;
	uint8_t mode = data[0];
	data++, size--;

	size_t lzmasize = 0;
	if ((mode & 3) == 3)
	{
		if (size < 4) return 0;
		// At most 16 MB of claimed output, so one input cannot ask for a giant buffer here.
		lzmasize = (data[0] | (data[1] << 8) | (data[2] << 16)) & 0xFFFFFF;
		data += 4, size -= 4;
	}

	MemoryReader src((const char *)data, long(size));
	try
	{
		std::unique_ptr<FileReaderBase> reader;
		switch (mode & 3)
		{
		case 0: reader.reset(new FileReaderZ(src, false)); break;
		case 1: reader.reset(new FileReaderZ(src, true)); break;
		case 2: reader.reset(new FileReaderBZ2(src)); break;
		default: reader.reset(new FileReaderLZMA(src, lzmasize, true)); break;
		}
		// Pieces of a size the mode picks, up to 256 KB in all.
		static uint8_t out[1 << 16];
		long piece = 1 + ((mode >> 2) * 1021) % sizeof(out);
		for (long total = 0; total < (1 << 18); total += piece)
		{
			reader->Read(out, piece);
		}
	}
	catch (CRecoverableError &)
	{
	}
	return 0;
}
