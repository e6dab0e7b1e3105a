// Build-engine group files: a 16-byte header ("Zentrovalisk" and the entry count), a directory of
// 12-byte names with 4-byte sizes, then the entries' data one after another in directory order.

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

struct GrpInfo
{
	uint32_t Magic[3];
	uint32_t NumLumps;
};

struct GrpLump
{
	char Name[12];
	uint32_t Size;
};

class FGrpFile : public FUncompressedFile
{
public:
	FGrpFile(const char *filename, FileReader *file) : FUncompressedFile(filename, file) {}
	bool Open(bool quiet) override;
};

// The directory must lie inside the file, or the file fails to open; an entry whose data runs
// past the end is kept with a warning, its missing bytes reading as zeros.
bool FGrpFile::Open(bool quiet)
{
	GrpInfo header;
	long length = Reader->GetLength();

	Reader->Seek(0, SEEK_SET);
	if (Reader->Read(&header, sizeof(header)) != sizeof(header))
	{
		return false;
	}
	uint32_t count = LittleLong(header.NumLumps);
	if (uint64_t(count) * sizeof(GrpLump) + sizeof(header) > uint64_t(length))
	{
		if (!quiet) Printf("\n" TEXTCOLOR_ESCAPE "G%s: the group directory lies outside the file\n", Filename);
		return false;
	}

	std::unique_ptr<GrpLump[]> fileinfo(new GrpLump[count > 0 ? count : 1]);
	if (Reader->Read(fileinfo.get(), long(count) * sizeof(GrpLump)) != long(count * sizeof(GrpLump)))
	{
		return false;
	}

	NumLumps = count;
	Lumps = new FUncompressedLump[count];

	long position = sizeof(header) + long(count) * sizeof(GrpLump);
	for (uint32_t i = 0; i < count; i++)
	{
		char name[13];
		memcpy(name, fileinfo[i].Name, 12);
		name[12] = 0;
		long size = long(LittleLong(fileinfo[i].Size));
		long pos = position;
		bool inside = FitLumpBounds(pos, size, name, quiet);
		Lumps[i].Owner = this;
		Lumps[i].Position = int(pos);
		Lumps[i].LumpSize = int(size);
		Lumps[i].Namespace = 0;
		Lumps[i].Flags = inside ? 0 : LUMPF_SHORT;
		Lumps[i].LumpNameSetup(name);
		position = pos + size;
	}
	if (!quiet) Printf(", %d lumps\n", int(NumLumps));
	return true;
}

}

FResourceFile *CheckGRP(const char *filename, FileReader *file, bool quiet)
{
	char head[12];

	if (file->GetLength() >= 12)
	{
		file->Seek(0, SEEK_SET);
		file->Read(&head, 12);
		file->Seek(0, SEEK_SET);
		if (!memcmp(head, "Zentrovalisk", 12))
		{
			FResourceFile *rf = new FGrpFile(filename, file);
			if (rf->Open(quiet)) return rf;

			rf->Reader = nullptr;	// the caller's reader stays the caller's
			delete rf;
			file->Seek(0, SEEK_SET);
		}
	}
	return nullptr;
}
