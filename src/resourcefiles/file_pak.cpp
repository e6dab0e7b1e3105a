// Pak archives: "PACK", the directory's offset and length, and a directory of 64-byte entries,
// each a 56-byte path with the data's offset and size.

#include <string.h>
#include <memory>

#include "resourcefile.h"
#include "printing.h"
#include "m_swap.h"

#ifndef TEXTCOLOR_ESCAPE
#define TEXTCOLOR_ESCAPE		"\034"
#endif

namespace
{

struct dpackfile_t
{
	char name[56];
	int32_t filepos, filelen;
};

struct dpackheader_t
{
	int32_t ident;		// "PACK"
	int32_t dirofs;
	int32_t dirlen;
};

class FPakFile : public FUncompressedFile
{
public:
	FPakFile(const char *filename, FileReader *file) : FUncompressedFile(filename, file) {}
	bool Open(bool quiet) override;
};

// The directory must lie inside the file, or the file fails to open; an entry whose data runs
// past the end is kept with a warning, its missing bytes reading as zeros.
bool FPakFile::Open(bool quiet)
{
	dpackheader_t header;
	long length = Reader->GetLength();

	Reader->Seek(0, SEEK_SET);
	if (Reader->Read(&header, sizeof(header)) != sizeof(header))
	{
		return false;
	}
	long dirofs = LittleLong(header.dirofs);
	long dirlen = LittleLong(header.dirlen);
	if (dirofs < 0 || dirlen < 0 || dirofs > length || dirlen > length - dirofs)
	{
		if (!quiet) Printf("\n" TEXTCOLOR_ESCAPE "G%s: the pak directory lies outside the file\n", Filename);
		return false;
	}
	uint32_t count = uint32_t(dirlen / sizeof(dpackfile_t));

	std::unique_ptr<dpackfile_t[]> fileinfo(new dpackfile_t[count > 0 ? count : 1]);
	Reader->Seek(dirofs, SEEK_SET);
	if (Reader->Read(fileinfo.get(), long(count * sizeof(dpackfile_t))) != long(count * sizeof(dpackfile_t)))
	{
		return false;
	}

	// A name may fill all 56 bytes without a terminator.
	auto entryname = [&](uint32_t i, char (&name)[57])
	{
		memcpy(name, fileinfo[i].name, 56);
		name[56] = 0;
	};
	NumLumps = count;
	Lumps = new FUncompressedLump[count];
	// The count ends the "adding" line; a warning about an entry follows on a line of its own.
	if (!quiet) Printf(", %d lumps\n", int(NumLumps));

	for (uint32_t i = 0; i < count; i++)
	{
		char name[57];
		entryname(i, name);
		long pos = LittleLong(fileinfo[i].filepos);
		long size = LittleLong(fileinfo[i].filelen);
		bool inside = FitLumpBounds(pos, size, name, quiet);
		Lumps[i].Owner = this;
		Lumps[i].Position = int(pos);
		Lumps[i].LumpSize = int(size);
		Lumps[i].Flags = inside ? 0 : LUMPF_SHORT;
		Lumps[i].LumpNameSetup(name);
		Lumps[i].CheckEmbedded();
	}
	return true;
}

}

FResourceFile *CheckPak(const char *filename, FileReader *file, bool quiet)
{
	char head[4];

	if (file->GetLength() >= 12)
	{
		file->Seek(0, SEEK_SET);
		file->Read(&head, 4);
		file->Seek(0, SEEK_SET);
		if (!memcmp(head, "PACK", 4))
		{
			FResourceFile *rf = new FPakFile(filename, file);
			if (rf->Open(quiet)) return rf;

			rf->Reader = nullptr;	// the caller's reader stays the caller's
			delete rf;
			file->Seek(0, SEEK_SET);
		}
	}
	return nullptr;
}
