// Feeds arbitrary bytes to the zip reader and to its implode and shrink decoders. The first byte
// picks what is driven: bits 0-1 choose a zip archive (0 from memory, 1 through a stdio stream, so
// both the borrowed and the copied caches are read), a raw imploded stream (2) or a raw shrunk
// stream (3); bit 2 opens the archive loudly; bits 3-4 are an imploded stream's general-purpose
// flags (window and literal tree). Every lump is read on its own: a damaged entry must end in
// CRecoverableError, never in a crash, a hang, a read outside the bytes or a huge allocation.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <memory>
#include <vector>
#include "files.h"
#include "engineerrors.h"
#include "resourcefile.h"
#include "explode.h"
#include "fuzz_support.h"

static volatile uint8_t Sink;	// keeps the reads of lump bytes from being optimized away

static void ReadEveryLump(FResourceFile *rf)
{
	for (uint32_t i = 0; i < rf->LumpCount(); i++)
	{
		FResourceLump *lump = rf->GetLump(i);
		try
		{
			const uint8_t *bytes = (const uint8_t *)lump->CacheLump();
			if (bytes != nullptr)
			{
				uint8_t sum = 0;
				for (int j = 0; j < lump->LumpSize; j++) sum += bytes[j];
				Sink = sum;
				lump->ReleaseCache();
			}
			lump->GetFileOffset();
		}
		catch (CRecoverableError &)
		{
		}
	}
}

// The raw decoders get an output size from the next two bytes, so that one input cannot ask
// for more than 64 KB.
static void DecodeRaw(bool implode, int flags, const uint8_t *data, size_t size)
{
	if (size < 2) return;
	unsigned outsize = data[0] | (data[1] << 8);
	data += 2, size -= 2;
	std::vector<unsigned char> out(outsize + 1);
	MemoryReader src((const char *)data, long(size));
	try
	{
		if (implode)
		{
			FZipExploder exploder;
			exploder.Explode(out.data(), outsize, &src, unsigned(size), flags);
		}
		else
		{
			ShrinkLoop(out.data(), outsize, &src, unsigned(size));
		}
	}
	catch (CRecoverableError &)
	{
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 1) return 0;
	uint8_t mode = data[0];
	data++, size--;

	switch (mode & 3)
	{
	case 2: DecodeRaw(true, (mode >> 2) & 6, data, size); return 0;
	case 3: DecodeRaw(false, 0, data, size); return 0;
	default: break;
	}

	FILE *stream = nullptr;
	FileReader *reader;
	if ((mode & 3) == 1 && size > 0)
	{
		stream = fmemopen((void *)data, size, "rb");
		if (stream == nullptr) return 0;
		reader = new FileReader(stream);
	}
	else
	{
		reader = new MemoryReader((const char *)data, long(size));
	}
	std::unique_ptr<FResourceFile> rf(CheckZip("fuzz/mod.pk3", reader, !(mode & 4)));
	if (rf != nullptr)
	{
		ReadEveryLump(rf.get());
	}
	else
	{
		delete reader;
	}
	rf.reset();
	if (stream != nullptr) fclose(stream);
	return 0;
}
