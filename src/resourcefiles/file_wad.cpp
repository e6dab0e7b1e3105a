// WAD files: a 12-byte header, the lumps' data and a directory of 16-byte entries. Lumps carry
// no paths; pairs of marker lumps (S_START ... S_END and the like) put the lumps between them in a
// namespace. Lumps whose name has the top bit of its first byte set are stored LZSS-compressed.

#include <assert.h>
#include <string.h>
#include <ctype.h>
#include <memory>

#include "resourcefile.h"
#include "printing.h"
#include "gamedataoptions.h"
#include "m_swap.h"
#include "tarray.h"

#ifndef TEXTCOLOR_ESCAPE
#define TEXTCOLOR_ESCAPE		"\034"
#define TEXTCOLOR_YELLOW		"\034K"
#endif

//==========================================================================
//
// FileReaderLZSS: decompresses the LZSS form of WAD lumps. The data is a series of blocks, each
// one flag byte followed by up to eight tokens, lowest flag bit first: a clear bit is a literal
// byte, a set bit a big-endian 16-bit match of (offset << 4) | (length - 1), copied from
// offset + 1 bytes back; a match of length 1 ends the stream.
//
//==========================================================================

class FileReaderLZSS : public FileReaderBase
{
	enum { BUFF_SIZE = 4096, WINDOW_SIZE = 4096, INTERNAL_BUFFER_SIZE = 128 };

	enum StreamState
	{
		STREAM_EMPTY,	// a flag byte is due
		STREAM_BITS,	// decoding a block
		STREAM_FLUSH,	// block finished, its bytes not all delivered yet
		STREAM_FINAL	// end of stream
	};

	FileReader &File;
	bool SawEOF;
	uint8_t InBuff[BUFF_SIZE];

	struct
	{
		StreamState State;
		uint8_t *In;
		unsigned int AvailIn;
		unsigned int AvailOut;		// decoded bytes not yet delivered
		uint8_t CFlags;
		uint8_t Bits;
	} Stream;

	// 4096 bytes of history, then room for freshly decoded bytes. The history starts out zero,
	// so a match that reaches back before the lump's first byte copies zeros.
	uint8_t Window[WINDOW_SIZE + INTERNAL_BUFFER_SIZE];
	const uint8_t *WindowData;		// where the undelivered bytes begin, fixed
	uint8_t *InternalBuffer;		// where the next decoded byte goes

	void FillBuffer()
	{
		if (Stream.AvailIn > 0)
		{
			memmove(InBuff, Stream.In, Stream.AvailIn);
		}
		long numread = SawEOF ? 0 : File.Read(InBuff + Stream.AvailIn, BUFF_SIZE - Stream.AvailIn);
		if (numread <= 0)
		{
			SawEOF = true;
			numread = 0;
		}
		Stream.In = InBuff;
		Stream.AvailIn += unsigned(numread);
	}

	void PrepareBlocks()
	{
		// Every byte of the previous block has been delivered.
		assert(InternalBuffer == WindowData);
		Stream.CFlags = *Stream.In++;
		Stream.AvailIn--;
		Stream.Bits = 0xFF;
		Stream.State = STREAM_BITS;
	}

	// Decodes one token. False when a match is due but its second byte has not arrived.
	bool UncompressBlock()
	{
		if (Stream.CFlags & 1)
		{
			if (Stream.AvailIn < 2)
			{
				return false;
			}
			unsigned int v = (unsigned(Stream.In[0]) << 8) | Stream.In[1];
			Stream.In += 2;
			Stream.AvailIn -= 2;

			unsigned int len = (v & 0xF) + 1;
			if (len == 1)
			{
				Stream.State = STREAM_FINAL;
				return true;
			}
			const uint8_t *src = InternalBuffer - (v >> 4) - 1;
			// An overlapping copy repeats its pattern: copy no more than the distance at a time.
			while (len > 0)
			{
				unsigned int step = unsigned(InternalBuffer - src);
				if (step > len) step = len;
				memcpy(InternalBuffer, src, step);
				InternalBuffer += step;
				Stream.AvailOut += step;
				len -= step;
			}
		}
		else
		{
			*InternalBuffer++ = *Stream.In++;
			Stream.AvailIn--;
			Stream.AvailOut++;
		}
		Stream.CFlags >>= 1;
		Stream.Bits >>= 1;
		if (Stream.Bits == 0)
		{
			Stream.State = STREAM_FLUSH;
		}
		return true;
	}

public:
	FileReaderLZSS(FileReader &file)
		: File(file), SawEOF(false)
	{
		memset(Window, 0, sizeof(Window));
		Stream.State = STREAM_EMPTY;
		Stream.In = InBuff;
		Stream.AvailIn = 0;
		Stream.AvailOut = 0;
		Stream.CFlags = 0;
		Stream.Bits = 0;
		WindowData = InternalBuffer = Window + WINDOW_SIZE;
		FillBuffer();
	}

	// Delivers up to len bytes; fewer when the stream ends, properly or because the data ran out.
	long Read(void *buffer, long len) override
	{
		uint8_t *out = (uint8_t *)buffer;
		long wanted = len;

		while (wanted > 0)
		{
			unsigned int oldin = Stream.AvailIn, oldout = Stream.AvailOut;
			StreamState oldstate = Stream.State;

			while (Stream.AvailIn > 0)
			{
				if (Stream.State == STREAM_EMPTY)
				{
					PrepareBlocks();
				}
				else
				{
					if (Stream.State == STREAM_BITS)
					{
						UncompressBlock();
					}
					break;
				}
			}

			unsigned int copy = Stream.AvailOut < unsigned(wanted) ? Stream.AvailOut : unsigned(wanted);
			if (copy > 0)
			{
				memcpy(out, WindowData, copy);
				out += copy;
				wanted -= copy;
				// Slide the window: the history keeps the last 4096 bytes.
				memmove(Window, Window + copy, WINDOW_SIZE + INTERNAL_BUFFER_SIZE - copy);
				InternalBuffer -= copy;
				Stream.AvailOut -= copy;
			}

			if (Stream.State == STREAM_FINAL)
			{
				break;
			}
			if (Stream.AvailOut == 0 && Stream.State == STREAM_FLUSH)
			{
				Stream.State = STREAM_EMPTY;
			}
			if (Stream.AvailIn < 2)
			{
				FillBuffer();
			}
			// Input that ended without an end token: nothing can move any more.
			if (SawEOF && copy == 0 && Stream.AvailIn == oldin && Stream.AvailOut == oldout && Stream.State == oldstate)
			{
				break;
			}
		}
		return len - wanted;
	}
};

//==========================================================================
//
// FWadFileLump
//
//==========================================================================

struct FWadFileLump : public FResourceLump
{
	bool Compressed;
	int Position;

	FWadFileLump() : Compressed(false), Position(0) {}

	FileReader *GetReader() override
	{
		if (Compressed || (Flags & LUMPF_SHORT))
		{
			return nullptr;
		}
		Owner->Reader->Seek(Position, SEEK_SET);
		return Owner->Reader;
	}

	int GetFileOffset() override { return Position; }

protected:
	int FillCache() override
	{
		if (!Compressed && !(Flags & LUMPF_SHORT))
		{
			const char *buffer = Owner->Reader->GetBuffer();
			if (buffer != nullptr)
			{
				// The whole file is in memory: point into it.
				Cache = const_cast<char *>(buffer) + Position;
				RefCount = -1;
				return 1;
			}
		}

		Owner->Reader->Seek(Position, SEEK_SET);
		Cache = new char[LumpSize];
		long got;
		if (Compressed)
		{
			FileReaderLZSS lzss(*Owner->Reader);
			got = lzss.Read(Cache, LumpSize);
		}
		else
		{
			got = Owner->Reader->Read(Cache, LumpSize);
		}
		RefCount = 1;
		if (got < LumpSize)
		{
			if (got < 0) got = 0;
			memset(Cache + got, 0, LumpSize - got);
			Printf(TEXTCOLOR_YELLOW "%s: lump %.8s holds only %ld of its %d bytes\n",
				Owner->Filename, Name, got, LumpSize);
			return 0;
		}
		return 1;
	}
};

//==========================================================================
//
// FWadFile
//
//==========================================================================

class FWadFile : public FResourceFile
{
	FWadFileLump *Lumps;

	bool IsMarker(int lump, const char *marker);
	void SetNamespace(const char *startmarker, const char *endmarker, namespace_t space, bool flathack = false);
	void SkinHack();

public:
	FWadFile(const char *filename, FileReader *file);
	~FWadFile();
	void FindKestelTeaserVoices() override;
	FResourceLump *GetLump(int lump) override
	{
		return (lump >= 0 && uint32_t(lump) < NumLumps) ? &Lumps[lump] : nullptr;
	}
	bool Open(bool quiet) override;
};

FWadFile::FWadFile(const char *filename, FileReader *file)
	: FResourceFile(filename, file), Lumps(nullptr)
{
}

FWadFile::~FWadFile()
{
	delete[] Lumps;
}

// Reads the directory. The directory itself must lie inside the file, or the file fails to open;
// an entry whose data runs past the end keeps the bytes present, with a warning, so one damaged
// lump does not cost the user the rest of the file.
bool FWadFile::Open(bool quiet)
{
	struct wadinfo_t
	{
		uint32_t Magic;
		uint32_t NumLumps;
		uint32_t InfoTableOfs;
	} header;
	struct wadlump_t
	{
		uint32_t FilePos;
		uint32_t Size;
		char Name[8];
	};
	static_assert(sizeof(wadlump_t) == 16, "WAD directory entries are 16 bytes");

	long length = Reader->GetLength();
	Reader->Seek(0, SEEK_SET);
	if (Reader->Read(&header, sizeof(header)) != sizeof(header))
	{
		return false;
	}

	bool bigendian = false;
	uint32_t count = LittleLong(header.NumLumps);
	uint32_t dirofs = LittleLong(header.InfoTableOfs);
	if (uint64_t(count) * 16 + dirofs > uint64_t(length))
	{
		// Perhaps a WAD written on a big-endian machine.
		count = BigLong(header.NumLumps);
		dirofs = BigLong(header.InfoTableOfs);
		bigendian = true;
		if (uint64_t(count) * 16 + dirofs > uint64_t(length))
		{
			if (!quiet) Printf("\n" TEXTCOLOR_ESCAPE "G%s: the WAD directory lies outside the file\n", Filename);
			return false;
		}
	}
	if (count > uint32_t(INT32_MAX) / 16)
	{
		if (!quiet) Printf("\n" TEXTCOLOR_ESCAPE "G%s: the WAD directory lies outside the file\n", Filename);
		return false;
	}

	std::unique_ptr<wadlump_t[]> fileinfo(new wadlump_t[count > 0 ? count : 1]);
	Reader->Seek(dirofs, SEEK_SET);
	if (Reader->Read(fileinfo.get(), long(count) * 16) != long(count) * 16)
	{
		if (!quiet) Printf("\n" TEXTCOLOR_ESCAPE "G%s: could not read the WAD directory\n", Filename);
		return false;
	}

	NumLumps = count;
	Lumps = new FWadFileLump[count];

	bool demoedition = GetGameDataOptions().Shareware;
	for (uint32_t i = 0; i < count; i++)
	{
		FWadFileLump &lump = Lumps[i];
		char n[9];
		memcpy(n, fileinfo[i].Name, 8);
		n[8] = 0;
		uppercopy(lump.Name, n);
		lump.Name[8] = 0;
		// The top bit of the first name byte marks a compressed lump, except in the demo
		// editions, where names may simply carry it.
		lump.Compressed = !demoedition && (lump.Name[0] & 0x80);
		// Without the bit the first letter may be a lower-case one the copy above left alone.
		lump.Name[0] = char(toupper(lump.Name[0] & 0x7F));
		lump.Owner = this;
		uint32_t pos = bigendian ? BigLong(fileinfo[i].FilePos) : LittleLong(fileinfo[i].FilePos);
		uint32_t size = bigendian ? BigLong(fileinfo[i].Size) : LittleLong(fileinfo[i].Size);
		lump.Namespace = ns_global;
		lump.Flags = 0;
		lump.FullName = "";

		if (size == 0)
		{
			// Markers often carry any position at all; nothing is ever read from them.
			lump.Position = (pos <= uint32_t(length)) ? int(pos) : 0;
			lump.LumpSize = 0;
			continue;
		}
		// A compressed lump's size is its expanded size; LZSS expands at most 128 bytes out of
		// every 17, so a claim beyond 8 times the bytes left cannot be true.
		long position = long(pos), lumpsize = long(size);
		if (!FitLumpBounds(position, lumpsize, lump.Name, quiet, lump.Compressed ? 8 : 1))
		{
			lump.Flags |= LUMPF_SHORT;
		}
		lump.Position = int(position);
		lump.LumpSize = int(lumpsize);
	}

	if (!quiet)
	{
		Printf(", %d lumps\n", int(NumLumps));

		// Lumps keep the first namespace they get, so sprites win over flats and so on.
		SetNamespace("S_START", "S_END", ns_sprites);
		SetNamespace("F_START", "F_END", ns_flats, true);
		SetNamespace("C_START", "C_END", ns_colormaps);
		SetNamespace("A_START", "A_END", ns_acslibrary);
		SetNamespace("TX_START", "TX_END", ns_newtextures);
		SetNamespace("V_START", "V_END", ns_voices);
		SetNamespace("HI_START", "HI_END", ns_hires);
		SetNamespace("VX_START", "VX_END", ns_voxels);
		SkinHack();
	}
	return true;
}

// A one-letter marker such as S_START may also be written with its letter doubled (SS_START).
bool FWadFile::IsMarker(int lump, const char *marker)
{
	char name[8];
	uppercopy(name, marker);
	if (memcmp(Lumps[lump].Name, name, 8) == 0)
	{
		return true;
	}
	if (marker[0] != 0 && marker[1] == '_')
	{
		char doubled[9] = {};
		doubled[0] = marker[0];
		for (int i = 0; i < 7 && marker[i] != 0; i++) doubled[i + 1] = marker[i];
		uppercopy(name, doubled);
		return memcmp(Lumps[lump].Name, name, 8) == 0;
	}
	return false;
}

void FWadFile::SetNamespace(const char *startmarker, const char *endmarker, namespace_t space, bool flathack)
{
	struct Marker
	{
		int markertype;		// 0 start, 1 end
		unsigned int index;
	};

	bool warned = false;
	int numstartmarkers = 0, numendmarkers = 0;
	TArray<Marker> markers;

	for (uint32_t i = 0; i < NumLumps; i++)
	{
		if (IsMarker(i, startmarker))
		{
			Marker m = { 0, i };
			markers.Push(m);
			numstartmarkers++;
		}
		else if (IsMarker(i, endmarker))
		{
			Marker m = { 1, i };
			markers.Push(m);
			numendmarkers++;
		}
	}

	if (numstartmarkers == 0)
	{
		if (numendmarkers == 0) return;	// no markers found

		Printf(TEXTCOLOR_YELLOW "WARNING: %s marker without corresponding %s found.\n", endmarker, startmarker);

		if (flathack)
		{
			// Old flat add-ons often end their flats with F_END alone. Every lump of flat size
			// before it may be a flat; the texture manager decides.
			unsigned int end = markers[markers.Size() - 1].index;
			for (unsigned int i = 0; i < end; i++)
			{
				if (Lumps[i].LumpSize == 4096)
				{
					Lumps[i].Flags |= LUMPF_MAYBEFLAT;
					DPrintf("Marking %s as potential flat\n", Lumps[i].Name);
				}
			}
		}
		return;
	}

	unsigned int i = 0;
	while (i < markers.Size())
	{
		if (markers[i].markertype != 0)
		{
			Printf(TEXTCOLOR_YELLOW "WARNING: %s marker without corresponding %s found.\n", endmarker, startmarker);
			i++;
			continue;
		}
		unsigned int start = i++;

		// A run of start markers opens one block.
		while (i < markers.Size() && markers[i].markertype == 0)
		{
			Printf(TEXTCOLOR_YELLOW "WARNING: duplicate %s marker found.\n", startmarker);
			i++;
		}
		// In a run of end markers the last one closes the block.
		while (i + 1 < markers.Size() && markers[i].markertype == 1 && markers[i + 1].markertype == 1)
		{
			Printf(TEXTCOLOR_YELLOW "WARNING: duplicate %s marker found.\n", endmarker);
			i++;
		}
		unsigned int end;
		if (i >= markers.Size())
		{
			Printf(TEXTCOLOR_YELLOW "WARNING: %s marker without corresponding %s found.\n", startmarker, endmarker);
			end = NumLumps;
		}
		else
		{
			end = markers[i++].index;
		}

		DPrintf("Found %s block at (%d-%d)\n", startmarker, int(markers[start].index), int(end));
		for (unsigned int j = markers[start].index + 1; j < end; j++)
		{
			if (Lumps[j].Namespace != ns_global)
			{
				if (!warned)
				{
					Printf(TEXTCOLOR_YELLOW "WARNING: Overlapping namespaces found (lump %d)\n", int(j));
				}
				warned = true;
			}
			else if (space == ns_sprites && Lumps[j].LumpSize < 8)
			{
				// Sprite blocks of old add-ons hold empty lumps; they are no sprites.
				DPrintf(" Skipped empty sprite %s (lump %d)\n", Lumps[j].Name, int(j));
			}
			else
			{
				Lumps[j].Namespace = space;
			}
		}
	}
}

// A WAD with a player skin moves all of its lumps into a namespace of its own, so that the skin's
// sounds and sprites replace nothing of the game's. The counter lasts for the program's run.
void FWadFile::SkinHack()
{
	static int namespc = ns_firstskin;
	bool skinned = false;
	bool hasmap = false;

	for (uint32_t i = 0; i < NumLumps; i++)
	{
		FResourceLump *lump = &Lumps[i];

		if (strncmp(lump->Name, "S_SKIN", 6) == 0)
		{
			if (!skinned)
			{
				skinned = true;
				for (uint32_t j = 0; j < NumLumps; j++)
				{
					Lumps[j].Namespace = namespc;
				}
				namespc++;
			}
			// S_SKIN1, S_SKIN2 ... are all S_SKIN.
			lump->Name[6] = lump->Name[7] = 0;
		}
		const unsigned char *n = (const unsigned char *)lump->Name;
		if ((n[0] == 'M' && n[1] == 'A' && n[2] == 'P' && isdigit(n[3]) && isdigit(n[4]) && n[5] < 0x80) ||
			(n[0] == 'E' && isdigit(n[1]) && n[2] == 'M' && isdigit(n[3]) && n[4] < 0x80))
		{
			hasmap = true;
		}
	}
	if (skinned && hasmap)
	{
		Printf(TEXTCOLOR_ESCAPE "HThe maps in %s will not be loaded because it has a skin.\n", Filename);
		Printf(TEXTCOLOR_ESCAPE "HYou should remove the skin from the wad to play these maps.\n");
	}
}

// The fourth game's demo edition keeps its voices outside any marker block, named VOC and digits.
void FWadFile::FindKestelTeaserVoices()
{
	for (uint32_t i = 0; i < NumLumps; i++)
	{
		const char *n = Lumps[i].Name;
		if (n[0] == 'V' && n[1] == 'O' && n[2] == 'C')
		{
			int j = 3;
			while (j < 8 && isdigit((unsigned char)n[j])) j++;
			while (j < 8 && n[j] == 0) j++;
			if (j == 8)
			{
				Lumps[i].Namespace = ns_voices;
			}
		}
	}
}

FResourceFile *CheckWad(const char *filename, FileReader *file, bool quiet)
{
	char head[4];

	if (file->GetLength() >= 12)
	{
		file->Seek(0, SEEK_SET);
		file->Read(&head, 4);
		file->Seek(0, SEEK_SET);
		if (!memcmp(head, "IWAD", 4) || !memcmp(head, "PWAD", 4))
		{
			FResourceFile *rf = new FWadFile(filename, file);
			if (rf->Open(quiet)) return rf;

			rf->Reader = nullptr;	// the caller's reader stays the caller's
			delete rf;
			file->Seek(0, SEEK_SET);
		}
	}
	return nullptr;
}
