// Feeds arbitrary bytes to the compressed containers that savegames and snapshots are kept in:
// an "FLZL" file read through a compressed file or a memory file, and a savegame (a PNG file
// with extra chunks) whose every chunk is read as an archive of level snapshots, each loaded,
// reopened and read to its end. Bad data must end in a recoverable error, never a crash, a read
// outside the buffers or a huge allocation.
//
// The first byte picks what the rest is: 0 an "FLZL" file for a compressed file, 1 the same for
// a memory file, 2 a savegame.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string>

#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "m_png.h"
#include "fuzz_support.h"

namespace
{

// Reads the file in pieces until it runs out (which raises the recoverable error).
void ReadToTheEnd(FCompressedFile &file)
{
	char piece[256];
	for (int i = 0; i < 1 << 16; i++)
	{
		file.Read(piece, sizeof(piece));
	}
}

void ReadSavegame(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr) return;
	PNGHandle *png = M_VerifyPNG(f);
	if (png == nullptr)
	{
		fclose(f);
		return;
	}
	for (unsigned int i = 0; i < png->Chunks.Size(); i++)
	{
		const PNGHandle::Chunk &chunk = png->Chunks[i];
		if (fseek(f, long(chunk.Offset), SEEK_SET) != 0) continue;
		FPNGChunkFile chunkfile(f, chunk.ID, chunk.Size);
		FArchive arc(chunkfile);
		try
		{
			for (int n = 0; n < 64; n++)
			{
				FCompressedMemFile snapshot;
				snapshot.Serialize(arc);
				if (snapshot.Reopen())
				{
					try { ReadToTheEnd(snapshot); } catch (CRecoverableError &) {}
				}
			}
		}
		catch (CRecoverableError &)
		{
		}
	}
	M_FreePNG(png);
	fclose(f);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	const uint8_t mode = in.Byte() % 3;
	const std::string rest = in.Rest();
	const std::string path = fuzz::WriteScratchFile("game.dat", rest.data(), rest.size());
	try
	{
		if (mode == 0)
		{
			FCompressedFile file(path.c_str(), FFile::EReading);
			if (file.IsOpen()) ReadToTheEnd(file);
		}
		else if (mode == 1)
		{
			FCompressedMemFile file(path.c_str(), FFile::EReading);
			if (file.IsOpen()) ReadToTheEnd(file);
		}
		else
		{
			ReadSavegame(path);
		}
	}
	catch (CRecoverableError &)
	{
	}
	return 0;
}
