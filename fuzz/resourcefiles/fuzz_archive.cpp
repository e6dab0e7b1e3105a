// Feeds arbitrary bytes to one archive reader, chosen when the target is built (FUZZ_CHECK names
// its format check). The first byte picks options: bit 0 opens loudly (WAD namespaces and skins
// are only worked out then), bit 1 reads through a stdio stream instead of from memory, so both
// the borrowed and the copied lump caches are driven. Every lump is then read every way it can
// be, and embedded WADs are opened in turn. Bad data must fail to open or read as zeros, never
// crash, hang or ask for a giant buffer.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <memory>
#include "files.h"
#include "engineerrors.h"
#include "resourcefile.h"
#include "fuzz_support.h"

#ifndef FUZZ_CHECK
#error "FUZZ_CHECK must name the format check to drive"
#endif

static volatile uint8_t Sink;	// keeps the reads of lump bytes from being optimized away

static void ReadEverything(FResourceFile *rf)
{
	static char buf[4096];
	rf->FindKestelTeaserVoices();
	for (uint32_t i = 0; i < rf->LumpCount(); i++)
	{
		FResourceLump *lump = rf->GetLump(i);
		if (lump == nullptr) continue;
		const uint8_t *bytes = (const uint8_t *)lump->CacheLump();
		if (bytes != nullptr)
		{
			uint8_t sum = 0;
			for (int j = 0; j < lump->LumpSize; j++) sum += bytes[j];
			Sink = sum;
			lump->ReleaseCache();
		}
		FileReader *direct = lump->GetReader();
		if (direct != nullptr)
		{
			direct->Read(buf, lump->LumpSize < long(sizeof(buf)) ? lump->LumpSize : long(sizeof(buf)));
		}
		if (lump->Flags & LUMPF_EMBEDDED)
		{
			FileReader *inner = lump->NewReader();
			if (inner != nullptr)
			{
				std::unique_ptr<FResourceFile> embedded(FResourceFile::OpenResourceFile("embedded.wad", inner, true));
				if (embedded != nullptr) ReadEverything(embedded.get());
				else delete inner;
			}
		}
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
	if (mode & 2)
	{
		stream = fmemopen((void *)data, size > 0 ? size : 1, "rb");
		if (stream == nullptr) return 0;
		reader = size > 0 ? new FileReader(stream) : new MemoryReader((const char *)data, 0);
	}
	else
	{
		reader = new MemoryReader((const char *)data, long(size));
	}

	try
	{
		std::unique_ptr<FResourceFile> rf(FUZZ_CHECK("fuzz/mod.dat", reader, !(mode & 1)));
		if (rf != nullptr)
		{
			ReadEverything(rf.get());
		}
		else
		{
			delete reader;
		}
	}
	catch (CRecoverableError &)
	{
	}
	if (stream != nullptr) fclose(stream);
	return 0;
}
