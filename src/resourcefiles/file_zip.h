// Zip archives (.zip, .pk3): one lump for each usable entry of the central directory, named by its
// lower-cased path. An entry's data is decoded only when the lump is first used. Methods: stored,
// shrink, implode, deflate, bzip2 and LZMA.
#ifndef __FILE_ZIP_H
#define __FILE_ZIP_H

#include "resourcefile.h"

// Zip compression methods this reader accepts.
enum
{
	METHOD_STORED = 0,
	METHOD_SHRINK = 1,
	METHOD_IMPLODE = 6,
	METHOD_DEFLATE = 8,
	METHOD_BZIP2 = 12,
	METHOD_LZMA = 14,
};

struct FZipLump : public FResourceLump
{
	uint16_t GPFlags;
	uint8_t Method;
	int CompressedSize;
	// First the offset of the entry's local header (while LUMPF_NEEDFILESTART is set), then the
	// offset of the data itself.
	int Position;

	FZipLump() : GPFlags(0), Method(0), CompressedSize(0), Position(0) {}

	// Null unless the entry is stored.
	virtual FileReader *GetReader() override;
	// -1 unless the entry is stored.
	virtual int GetFileOffset() override;

	// Moves the position past the local header, whose name and extra field may differ in length
	// from the central directory's copy. Raises CRecoverableError when the local header or the
	// data it points to lies outside the file.
	void SetLumpAddress();

protected:
	// Decodes the entry. Raises CRecoverableError when the data is damaged; the lump then has no
	// cache.
	virtual int FillCache() override;
};

class FZipFile : public FResourceFile
{
	FZipLump *Lumps;	// new[]; the accepted entries fill the first NumLumps records

public:
	FZipFile(const char *filename, FileReader *file);
	virtual ~FZipFile();

	virtual bool Open(bool quiet) override;
	virtual FResourceLump *GetLump(int no) override
	{
		return (no >= 0 && uint32_t(no) < NumLumps) ? &Lumps[no] : nullptr;
	}
};

// The offset of the end-of-central-directory record, searched backwards through the last
// 65,535 bytes of the file; 0 when there is none.
uint32_t Zip_FindCentralDir(FileReader *fin);

#endif
