// A loose file loaded as a container of one lump, named after the file. Any file opens this way,
// whatever its content, which is why this check comes last.

#include "resourcefile.h"
#include "printing.h"
#include "cmdlib.h"

namespace
{

class FLumpFile : public FUncompressedFile
{
public:
	FLumpFile(const char *filename, FileReader *file) : FUncompressedFile(filename, file) {}
	bool Open(bool quiet) override;
};

bool FLumpFile::Open(bool quiet)
{
	long length = Reader->GetLength();
	if (length > INT32_MAX)
	{
		if (!quiet) Printf("\n" "\034G%s: the file is too large to be a lump\n", Filename);
		return false;
	}
	FString name = Filename != nullptr ? ExtractFileBase(Filename) : FString();

	Lumps = new FUncompressedLump[1];
	uppercopy(Lumps->Name, name.GetChars());
	Lumps->Name[8] = 0;
	Lumps->Owner = this;
	Lumps->Position = 0;
	Lumps->LumpSize = int(length);
	Lumps->Namespace = 0;
	Lumps->Flags = 0;
	NumLumps = 1;
	if (!quiet)
	{
		Printf("\n");
	}
	return true;
}

}

FResourceFile *CheckLump(const char *filename, FileReader *file, bool quiet)
{
	// Always succeeds, except for a file too large to hold as one lump.
	FResourceFile *rf = new FLumpFile(filename, file);
	if (rf->Open(quiet)) return rf;

	rf->Reader = nullptr;	// the caller's reader stays the caller's
	delete rf;
	return nullptr;
}
