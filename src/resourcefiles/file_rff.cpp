// RFF archives of the game Blood: a 16-byte header, the entries' data and a scrambled directory of
// 48-byte entries. Entries flagged so have their leading bytes scrambled too.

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

struct RFFInfo
{
	uint8_t Magic[4];		// 52 46 46 1A
	uint32_t Version;
	uint32_t DirOfs;
	uint32_t NumLumps;
};

struct RFFLump
{
	uint32_t DontKnow1[4];
	uint32_t FilePos;
	uint32_t Size;
	uint32_t DontKnow2;
	uint32_t Time;
	uint8_t Flags;
	char Extension[3];
	char Name[8];
	uint32_t IndexNum;		// used by .sfx, possibly others
};
static_assert(sizeof(RFFLump) == 48, "RFF directory entries are 48 bytes");

// The format's scrambler: each byte is XORed with the low byte of key + its position / 2.
// Applying it twice gives the bytes back.
void BloodCrypt(void *data, int key, int len)
{
	uint8_t *p = (uint8_t *)data;
	for (int i = 0; i < len; ++i)
	{
		p[i] ^= uint8_t(key + (i >> 1));
	}
}

// Only this many leading bytes of a scrambled entry are scrambled, always with key 0.
enum { RFF_SCRAMBLED_BYTES = 256 };

struct FRFFLump : public FUncompressedLump
{
	int IndexNum;

	FRFFLump() : IndexNum(0) {}

	FileReader *GetReader() override
	{
		// A scrambled lump can only be read through its cache.
		if (Flags & LUMPF_BLOODCRYPT)
		{
			return nullptr;
		}
		return FUncompressedLump::GetReader();
	}

	int GetIndexNum() const override { return IndexNum; }

protected:
	int FillCache() override
	{
		if (!(Flags & LUMPF_BLOODCRYPT))
		{
			return FUncompressedLump::FillCache();
		}
		// Unscrambled in a copy of its own: borrowed memory must never be written, and would be
		// unscrambled a second time when the cache is filled again.
		Cache = new char[LumpSize];
		RefCount = 1;
		Owner->Reader->Seek(Position, SEEK_SET);
		long got = Owner->Reader->Read(Cache, LumpSize);
		if (got < 0) got = 0;
		if (got < LumpSize) memset(Cache + got, 0, LumpSize - got);
		BloodCrypt(Cache, 0, LumpSize < RFF_SCRAMBLED_BYTES ? LumpSize : RFF_SCRAMBLED_BYTES);
		return got == LumpSize ? 1 : 0;
	}
};

class FRFFFile : public FResourceFile
{
	FRFFLump *Lumps;

public:
	FRFFFile(const char *filename, FileReader *file) : FResourceFile(filename, file), Lumps(nullptr) {}
	~FRFFFile() { delete[] Lumps; }
	bool Open(bool quiet) override;
	FResourceLump *GetLump(int no) override
	{
		return (no >= 0 && uint32_t(no) < NumLumps) ? &Lumps[no] : nullptr;
	}
};

// The directory must lie inside the file, or the file fails to open; an entry whose data runs
// past the end is kept with a warning, its missing bytes reading as zeros.
bool FRFFFile::Open(bool quiet)
{
	RFFInfo header;
	long length = Reader->GetLength();

	Reader->Seek(0, SEEK_SET);
	if (Reader->Read(&header, sizeof(header)) != sizeof(header))
	{
		return false;
	}
	uint32_t count = LittleLong(header.NumLumps);
	uint32_t dirofs = LittleLong(header.DirOfs);
	if (uint64_t(count) * sizeof(RFFLump) + dirofs > uint64_t(length))
	{
		if (!quiet) Printf("\n" TEXTCOLOR_ESCAPE "G%s: the RFF directory lies outside the file\n", Filename);
		return false;
	}

	std::unique_ptr<RFFLump[]> lumps(new RFFLump[count > 0 ? count : 1]);
	Reader->Seek(dirofs, SEEK_SET);
	if (Reader->Read(lumps.get(), long(count * sizeof(RFFLump))) != long(count * sizeof(RFFLump)))
	{
		return false;
	}
	BloodCrypt(lumps.get(), int(dirofs), int(count * sizeof(RFFLump)));

	// NAME.EXT, from a name of up to 8 and an extension of up to 3 characters.
	auto entryname = [&](uint32_t i, char (&name)[13])
	{
		int len = 0;
		while (len < 8 && lumps[i].Name[len] != 0)
		{
			name[len] = lumps[i].Name[len];
			len++;
		}
		name[len++] = '.';
		for (int j = 0; j < 3 && lumps[i].Extension[j] != 0; j++)
		{
			name[len++] = lumps[i].Extension[j];
		}
		name[len] = 0;
	};
	NumLumps = count;
	Lumps = new FRFFLump[count];
	// The count ends the "adding" line; a warning about an entry follows on a line of its own.
	if (!quiet) Printf(", %d lumps\n", int(NumLumps));

	for (uint32_t i = 0; i < count; ++i)
	{
		char name[13];
		entryname(i, name);
		long pos = long(LittleLong(lumps[i].FilePos));
		long size = long(LittleLong(lumps[i].Size));
		if (size == 0)
		{
			pos = 0;
		}
		else if (!FitLumpBounds(pos, size, name, quiet))
		{
			Lumps[i].Flags |= LUMPF_SHORT;
		}
		Lumps[i].Position = int(pos);
		Lumps[i].LumpSize = int(size);
		Lumps[i].Owner = this;
		if (lumps[i].Flags & 0x10)
		{
			Lumps[i].Flags |= LUMPF_BLOODCRYPT;
		}
		Lumps[i].IndexNum = int(LittleLong(lumps[i].IndexNum));
		Lumps[i].LumpNameSetup(name);
		if (memcmp(lumps[i].Extension, "SFX", 3) == 0)
		{
			Lumps[i].Namespace = ns_bloodsfx;
		}
		else if (memcmp(lumps[i].Extension, "RAW", 3) == 0)
		{
			Lumps[i].Namespace = ns_bloodraw;
		}
	}
	return true;
}

}

FResourceFile *CheckRFF(const char *filename, FileReader *file, bool quiet)
{
	uint8_t head[4];

	if (file->GetLength() >= 16)
	{
		file->Seek(0, SEEK_SET);
		file->Read(&head, 4);
		file->Seek(0, SEEK_SET);
		if (head[0] == 0x52 && head[1] == 0x46 && head[2] == 0x46 && head[3] == 0x1A)
		{
			FResourceFile *rf = new FRFFFile(filename, file);
			if (rf->Open(quiet)) return rf;

			rf->Reader = nullptr;	// the caller's reader stays the caller's
			delete rf;
			file->Seek(0, SEEK_SET);
		}
	}
	return nullptr;
}
