// Feeds arbitrary bytes to the 7z reader. The first byte picks options: bit 0 opens loudly,
// bit 1 reads through a stdio stream instead of from memory. Every lump is read on its own (and
// in reverse, so folders are decoded again): bad data must fail to open or end in
// CRecoverableError, never in a crash, a hang, a read outside the bytes or a huge allocation.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <memory>
#include "files.h"
#include "engineerrors.h"
#include "resourcefile.h"
#include "fuzz_support.h"

static volatile uint8_t Sink;	// keeps the reads of lump bytes from being optimized away

static void ReadLump(FResourceLump *lump)
{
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

	FILE *stream = nullptr;
	FileReader *reader;
	if ((mode & 2) && size > 0)
	{
		stream = fmemopen((void *)data, size, "rb");
		if (stream == nullptr) return 0;
		reader = new FileReader(stream);
	}
	else
	{
		reader = new MemoryReader((const char *)data, long(size));
	}
	std::unique_ptr<FResourceFile> rf(Check7Z("fuzz/mod.7z", reader, !(mode & 1)));
	if (rf != nullptr)
	{
		uint32_t count = rf->LumpCount();
		for (uint32_t i = 0; i < count; i++) ReadLump(rf->GetLump(i));
		for (uint32_t i = count; i-- > 0; ) ReadLump(rf->GetLump(i));
	}
	else
	{
		delete reader;
	}
	rf.reset();
	if (stream != nullptr) fclose(stream);
	return 0;
}
