// 7z archives. The archive's headers (plain or themselves compressed) are read into a database of
// folders (compressed blocks) and files; a file's bytes are found by decoding its whole folder,
// and the last decoded folder is kept, so the files of one solid block decode it only once.
// Every count, size and position in the headers is checked against the header and the file before
// it is used: a damaged archive fails to open. Decoding: LZMA, LZMA2 and the branch and delta
// filters in front of them through liblzma; deflate through zlib; bzip2; plain copy.

#include <string.h>
#include <stdio.h>
#include <algorithm>
#include <new>
#include <vector>

#include <zlib.h>
#include <bzlib.h>
#include <lzma.h>
#include <lzma/Types.h>

#include "resourcefile.h"
#include "printing.h"
#include "errorexits.h"

// Text colours of console messages.
#ifndef TEXTCOLOR_RED
#define TEXTCOLOR_RED		"\034G"
#endif

static const uint8_t k7zSignature[6] = { '7', 'z', 0xBC, 0xAF, 0x27, 0x1C };

namespace
{
	// Property ids of the header.
	enum
	{
		k7zIdEnd,
		k7zIdHeader,
		k7zIdArchiveProperties,
		k7zIdAdditionalStreamsInfo,
		k7zIdMainStreamsInfo,
		k7zIdFilesInfo,
		k7zIdPackInfo,
		k7zIdUnpackInfo,
		k7zIdSubStreamsInfo,
		k7zIdSize,
		k7zIdCRC,
		k7zIdFolder,
		k7zIdCodersUnpackSize,
		k7zIdNumUnpackStream,
		k7zIdEmptyStream,
		k7zIdEmptyFile,
		k7zIdAnti,
		k7zIdName,
		k7zIdCTime,
		k7zIdATime,
		k7zIdMTime,
		k7zIdWinAttributes,
		k7zIdComment,
		k7zIdEncodedHeader,
	};

	enum
	{
		SIGNATURE_HEADER_SIZE = 32,
		MAX_CODERS = 32,			// per folder
		MAX_CODER_STREAMS = 32,		// in or out streams of one coder, and of one folder
		MAX_HEADER_NESTING = 4,		// compressed headers that hold compressed headers
		MAX_BLOCK_SIZE = 0x7fffffff,	// a folder is decoded whole into memory
		// The LZMA dictionary of a first decoding attempt. liblzma takes the whole dictionary
		// when the decoder starts, at the size the coder states; a stream can refer back no
		// further than it has decoded, so it grows only as the decoded data passes it.
		FIRST_DICT_SIZE = 1 << 22,
		// Files of one archive. Each costs an entry and a lump record, but may take as little as
		// one bit of a header that may itself be compressed: without a cap a few kilobytes could
		// claim gigabytes. Add-ons hold far fewer (a zip holds at most 65535).
		MAX_FILES = 1 << 18,
	};

	// Method ids.
	const uint64_t k7zMethodCopy = 0x00;
	const uint64_t k7zMethodDelta = 0x03;
	const uint64_t k7zMethodLZMA2 = 0x21;
	const uint64_t k7zMethodLZMA = 0x030101;
	const uint64_t k7zMethodDeflate = 0x040108;
	const uint64_t k7zMethodBZip2 = 0x040202;

	inline uint32_t GetU32(const uint8_t *p)
	{
		return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
	}
	inline uint64_t GetU64(const uint8_t *p)
	{
		return GetU32(p) | (uint64_t(GetU32(p + 4)) << 32);
	}
	inline uint32_t CRC32(const uint8_t *data, size_t size)
	{
		uLong crc = crc32(0, Z_NULL, 0);
		while (size > 0)
		{
			uInt chunk = uInt(std::min<size_t>(size, 1u << 30));
			crc = crc32(crc, data, chunk);
			data += chunk;
			size -= chunk;
		}
		return uint32_t(crc);
	}

	// Thrown by the header reader; caught by C7zArchive::Open, which returns the code.
	struct F7zArchiveError
	{
		SRes Code;
	};

	[[noreturn]] void Fail(SRes code)
	{
		throw F7zArchiveError{ code };
	}

	// A bounded cursor over header bytes: reading past the end is damage.
	class F7zCursor
	{
	public:
		F7zCursor(const uint8_t *data, size_t size) : Pos(data), End(data + size) {}

		size_t Left() const { return size_t(End - Pos); }

		uint8_t ReadByte()
		{
			if (Pos >= End) Fail(SZ_ERROR_ARCHIVE);
			return *Pos++;
		}
		const uint8_t *ReadBytes(uint64_t count)
		{
			if (count > Left()) Fail(SZ_ERROR_ARCHIVE);
			const uint8_t *p = Pos;
			Pos += count;
			return p;
		}
		uint32_t ReadUInt32()
		{
			return GetU32(ReadBytes(4));
		}
		// The header's variable-length number: the high bits of the first byte say how many
		// bytes follow.
		uint64_t ReadNumber()
		{
			uint8_t first = ReadByte();
			uint8_t mask = 0x80;
			uint64_t value = 0;
			for (int i = 0; i < 8; i++)
			{
				if ((first & mask) == 0)
				{
					uint64_t high = first & (mask - 1u);
					return value | (high << (8 * i));
				}
				value |= uint64_t(ReadByte()) << (8 * i);
				mask >>= 1;
			}
			return value;
		}
		// A count of things that each take at least one byte of what follows.
		uint32_t ReadCount()
		{
			uint64_t count = ReadNumber();
			if (count > Left()) Fail(SZ_ERROR_ARCHIVE);
			return uint32_t(count);
		}
		void SkipData()
		{
			ReadBytes(ReadNumber());
		}
		// count bits, the first in the top bit of the first byte.
		std::vector<bool> ReadBitVector(size_t count)
		{
			const uint8_t *bytes = ReadBytes((uint64_t(count) + 7) / 8);
			std::vector<bool> bits(count);
			for (size_t i = 0; i < count; i++)
			{
				bits[i] = (bytes[i >> 3] & (0x80 >> (i & 7))) != 0;
			}
			return bits;
		}
		// A byte saying all are defined, or a bit vector of those that are.
		std::vector<bool> ReadDefinedVector(size_t count)
		{
			if (ReadByte() != 0)
			{
				return std::vector<bool>(count, true);
			}
			return ReadBitVector(count);
		}

	private:
		const uint8_t *Pos;
		const uint8_t *End;
	};

	struct F7zCoder
	{
		uint64_t MethodID = 0;
		uint32_t NumInStreams = 1;
		uint32_t NumOutStreams = 1;
		std::vector<uint8_t> Props;
	};

	struct F7zBindPair
	{
		uint32_t InIndex;
		uint32_t OutIndex;
	};

	// One compressed block: its coders, how their streams are joined, and its sizes.
	struct F7zFolder
	{
		std::vector<F7zCoder> Coders;
		std::vector<F7zBindPair> BindPairs;
		std::vector<uint32_t> PackedStreams;	// in-stream indices fed by the archive's data
		std::vector<uint64_t> UnpackSizes;		// one per out stream
		uint32_t NumInTotal = 0;
		uint32_t NumOutTotal = 0;
		uint32_t FirstPackStream = 0;
		uint32_t NumUnpackStreams = 1;			// files stored in it
		bool CRCDefined = false;
		uint32_t CRC = 0;
		int MainOutStream = -1;					// the out stream no other coder reads

		uint64_t UnpackSize() const { return UnpackSizes[MainOutStream]; }
	};

	struct F7zStreamsInfo
	{
		uint64_t PackPos = 0;
		std::vector<uint64_t> PackSizes;
		std::vector<uint64_t> PackOffsets;		// absolute file positions
		std::vector<F7zFolder> Folders;
		// One for each file stored in the folders, in folder order.
		std::vector<uint64_t> SubSizes;
		std::vector<bool> SubCRCDefined;
		std::vector<uint32_t> SubCRCs;
	};

	struct F7zEntry
	{
		FString Name;			// UTF-8
		uint64_t Size = 0;
		bool HasStream = false;
		bool IsDir = false;
		bool CRCDefined = false;
		uint32_t CRC = 0;
		uint32_t Folder = 0;
		uint64_t Offset = 0;	// in the decoded folder
	};

	// Appends one code point as UTF-8.
	void AppendUTF8(FString &out, uint32_t c)
	{
		char buf[4];
		int len;
		if (c < 0x80) { buf[0] = char(c); len = 1; }
		else if (c < 0x800) { buf[0] = char(0xC0 | (c >> 6)); buf[1] = char(0x80 | (c & 0x3F)); len = 2; }
		else if (c < 0x10000) { buf[0] = char(0xE0 | (c >> 12)); buf[1] = char(0x80 | ((c >> 6) & 0x3F)); buf[2] = char(0x80 | (c & 0x3F)); len = 3; }
		else { buf[0] = char(0xF0 | (c >> 18)); buf[1] = char(0x80 | ((c >> 12) & 0x3F)); buf[2] = char(0x80 | ((c >> 6) & 0x3F)); buf[3] = char(0x80 | (c & 0x3F)); len = 4; }
		out.AppendCStrPart(buf, len);
	}

	const char *F7zErrorText(SRes code)
	{
		switch (code)
		{
		case SZ_ERROR_UNSUPPORTED:	return "Decoder does not support this archive";
		case SZ_ERROR_MEM:			return "Cannot allocate memory";
		case SZ_ERROR_CRC:			return "CRC error";
		case SZ_ERROR_DATA:
		case SZ_ERROR_INPUT_EOF:
		case SZ_ERROR_ARCHIVE:
		case SZ_ERROR_NO_ARCHIVE:	return "Archive is damaged or cut short";
		default:					return nullptr;
		}
	}
}

//==========================================================================
//
// The stream the archive reader reads through: a FileReader behind the
// seekable-stream record of the LZMA SDK.
//
//==========================================================================

struct C7zFileInStream
{
	ISeekInStream s;
	FileReader *File;

	C7zFileInStream(FileReader *file);

	static SRes Read(void *pp, void *buf, size_t *size);
	static SRes Seek(void *pp, Int64 *pos, ESzSeek origin);
};

C7zFileInStream::C7zFileInStream(FileReader *file)
	: File(file)
{
	s.Read = Read;
	s.Seek = Seek;
}

SRes C7zFileInStream::Read(void *pp, void *buf, size_t *size)
{
	C7zFileInStream *p = (C7zFileInStream *)pp;
	long numread = p->File->Read(buf, long(*size));
	if (numread < 0)
	{
		*size = 0;
		return SZ_ERROR_READ;
	}
	*size = size_t(numread);
	return SZ_OK;
}

SRes C7zFileInStream::Seek(void *pp, Int64 *pos, ESzSeek origin)
{
	C7zFileInStream *p = (C7zFileInStream *)pp;
	int move_method;
	switch (origin)
	{
	case SZ_SEEK_SET:	move_method = SEEK_SET; break;
	case SZ_SEEK_CUR:	move_method = SEEK_CUR; break;
	case SZ_SEEK_END:	move_method = SEEK_END; break;
	default:			return 1;
	}
	int res = int(p->File->Seek(long(*pos), move_method));
	*pos = p->File->Tell();
	return res;
}

//==========================================================================
//
// C7zArchive: the database of one archive and the last decoded folder.
//
//==========================================================================

class C7zArchive
{
public:
	C7zArchive(FileReader *file);
	~C7zArchive();

	// Reads the headers. SZ_OK, or the SDK's error code.
	SRes Open();
	// Copies the file's bytes into buffer, which must hold its whole size.
	SRes Extract(uint32_t file_index, char *buffer);
	// Decodes the folder that holds the file (unless it is the last decoded one) and checks the
	// file's CRC, without copying anything.
	SRes PrepareFile(uint32_t file_index);

	uint32_t NumFiles() const { return uint32_t(Files.size()); }
	const F7zEntry &GetFile(uint32_t index) const { return Files[index]; }

private:
	SRes ReadAt(uint64_t pos, uint8_t *buf, size_t size);
	void ReadHeader(F7zCursor &c);
	void ReadStreamsInfo(F7zCursor &c, F7zStreamsInfo &info);
	void ReadPackInfo(F7zCursor &c, F7zStreamsInfo &info);
	void ReadUnpackInfo(F7zCursor &c, F7zStreamsInfo &info);
	void ReadFolder(F7zCursor &c, F7zFolder &folder);
	void ReadSubStreamsInfo(F7zCursor &c, F7zStreamsInfo &info);
	void ReadFilesInfo(F7zCursor &c);
	void ReadNames(F7zCursor &c, size_t count, std::vector<FString> &names);
	SRes DecodeFolder(const F7zStreamsInfo &info, uint32_t folder_index, std::vector<uint8_t> &out);

	C7zFileInStream ArchiveStream;
	long FileLength;
	F7zStreamsInfo Streams;
	std::vector<F7zEntry> Files;

	// The extraction cache.
	uint32_t BlockIndex;
	std::vector<uint8_t> OutBuffer;
};

C7zArchive::C7zArchive(FileReader *file)
	: ArchiveStream(file), BlockIndex(0xFFFFFFFF)
{
	FileLength = file->GetLength();
	file->Seek(0, SEEK_SET);
}

C7zArchive::~C7zArchive()
{
}

SRes C7zArchive::ReadAt(uint64_t pos, uint8_t *buf, size_t size)
{
	if (pos > uint64_t(FileLength) || size > uint64_t(FileLength) - pos)
	{
		return SZ_ERROR_INPUT_EOF;
	}
	Int64 seekpos = Int64(pos);
	if (ArchiveStream.s.Seek(&ArchiveStream, &seekpos, SZ_SEEK_SET) != SZ_OK)
	{
		return SZ_ERROR_READ;
	}
	while (size > 0)
	{
		size_t got = size;
		SRes res = ArchiveStream.s.Read(&ArchiveStream, buf, &got);
		if (res != SZ_OK)
		{
			return res;
		}
		if (got == 0)
		{
			return SZ_ERROR_INPUT_EOF;
		}
		buf += got;
		size -= got;
	}
	return SZ_OK;
}

SRes C7zArchive::Open()
{
	try
	{
		uint8_t sig[SIGNATURE_HEADER_SIZE];
		SRes res = ReadAt(0, sig, SIGNATURE_HEADER_SIZE);
		if (res != SZ_OK)
		{
			return res;
		}
		if (memcmp(sig, k7zSignature, 6) != 0)
		{
			return SZ_ERROR_NO_ARCHIVE;
		}
		if (sig[6] != 0)
		{
			return SZ_ERROR_UNSUPPORTED;
		}
		if (CRC32(sig + 12, 20) != GetU32(sig + 8))
		{
			return SZ_ERROR_CRC;
		}
		uint64_t nextOffset = GetU64(sig + 12);
		uint64_t nextSize = GetU64(sig + 20);
		uint32_t nextCRC = GetU32(sig + 28);
		if (nextSize == 0)
		{
			return SZ_OK;	// an empty archive
		}
		uint64_t room = uint64_t(FileLength) - SIGNATURE_HEADER_SIZE;
		if (nextOffset > room || nextSize > room - nextOffset)
		{
			return SZ_ERROR_INPUT_EOF;
		}
		std::vector<uint8_t> header(nextSize);
		res = ReadAt(SIGNATURE_HEADER_SIZE + nextOffset, header.data(), header.size());
		if (res != SZ_OK)
		{
			return res;
		}
		if (CRC32(header.data(), header.size()) != nextCRC)
		{
			return SZ_ERROR_CRC;
		}

		for (int depth = 0; ; depth++)
		{
			F7zCursor c(header.data(), header.size());
			uint64_t id = c.ReadNumber();
			if (id == k7zIdHeader)
			{
				ReadHeader(c);
				break;
			}
			if (id != k7zIdEncodedHeader || depth >= MAX_HEADER_NESTING)
			{
				return SZ_ERROR_ARCHIVE;
			}
			// The real header is compressed: it is the first folder of these streams.
			F7zStreamsInfo info;
			ReadStreamsInfo(c, info);
			if (info.Folders.empty())
			{
				return SZ_ERROR_ARCHIVE;
			}
			std::vector<uint8_t> decoded;
			res = DecodeFolder(info, 0, decoded);
			if (res != SZ_OK)
			{
				return res;
			}
			header.swap(decoded);
		}
	}
	catch (const F7zArchiveError &err)
	{
		Streams = F7zStreamsInfo();
		Files.clear();
		return err.Code;
	}
	catch (const std::bad_alloc &)
	{
		return SZ_ERROR_MEM;
	}
	return SZ_OK;
}

void C7zArchive::ReadHeader(F7zCursor &c)
{
	uint64_t type = c.ReadNumber();
	if (type == k7zIdArchiveProperties)
	{
		while (c.ReadNumber() != 0)
		{
			c.SkipData();
		}
		type = c.ReadNumber();
	}
	if (type == k7zIdAdditionalStreamsInfo)
	{
		Fail(SZ_ERROR_UNSUPPORTED);
	}
	if (type == k7zIdMainStreamsInfo)
	{
		ReadStreamsInfo(c, Streams);
		type = c.ReadNumber();
	}
	if (type == k7zIdFilesInfo)
	{
		ReadFilesInfo(c);
		type = c.ReadNumber();
	}
	if (type != k7zIdEnd)
	{
		Fail(SZ_ERROR_ARCHIVE);
	}
}

void C7zArchive::ReadStreamsInfo(F7zCursor &c, F7zStreamsInfo &info)
{
	uint64_t type = c.ReadNumber();
	if (type == k7zIdPackInfo)
	{
		ReadPackInfo(c, info);
		type = c.ReadNumber();
	}
	if (type == k7zIdUnpackInfo)
	{
		ReadUnpackInfo(c, info);
		type = c.ReadNumber();
	}
	if (type == k7zIdSubStreamsInfo)
	{
		ReadSubStreamsInfo(c, info);
		type = c.ReadNumber();
	}
	else
	{
		// Without substream information every folder holds one file.
		for (const F7zFolder &folder : info.Folders)
		{
			info.SubSizes.push_back(folder.UnpackSize());
			info.SubCRCDefined.push_back(folder.CRCDefined);
			info.SubCRCs.push_back(folder.CRC);
		}
	}
	if (type != k7zIdEnd)
	{
		Fail(SZ_ERROR_ARCHIVE);
	}

	// Every folder's packed streams must exist and lie inside the file.
	uint32_t nextPack = 0;
	for (F7zFolder &folder : info.Folders)
	{
		folder.FirstPackStream = nextPack;
		if (folder.PackedStreams.size() > info.PackSizes.size() - nextPack)
		{
			Fail(SZ_ERROR_ARCHIVE);
		}
		nextPack += uint32_t(folder.PackedStreams.size());
	}
	uint64_t pos = SIGNATURE_HEADER_SIZE;
	uint64_t length = uint64_t(FileLength);
	if (info.PackPos > length - pos)
	{
		Fail(SZ_ERROR_INPUT_EOF);
	}
	pos += info.PackPos;
	info.PackOffsets.resize(info.PackSizes.size());
	for (size_t i = 0; i < info.PackSizes.size(); i++)
	{
		if (info.PackSizes[i] > length - pos)
		{
			Fail(SZ_ERROR_INPUT_EOF);
		}
		info.PackOffsets[i] = pos;
		pos += info.PackSizes[i];
	}
}

void C7zArchive::ReadPackInfo(F7zCursor &c, F7zStreamsInfo &info)
{
	info.PackPos = c.ReadNumber();
	uint32_t count = c.ReadCount();
	info.PackSizes.assign(count, 0);
	for (;;)
	{
		uint64_t type = c.ReadNumber();
		if (type == k7zIdEnd)
		{
			break;
		}
		if (type == k7zIdSize)
		{
			for (uint32_t i = 0; i < count; i++)
			{
				info.PackSizes[i] = c.ReadNumber();
			}
		}
		else if (type == k7zIdCRC)
		{
			// CRCs of the packed data: the unpacked data's CRCs are the ones checked.
			std::vector<bool> defined = c.ReadDefinedVector(count);
			for (uint32_t i = 0; i < count; i++)
			{
				if (defined[i]) c.ReadUInt32();
			}
		}
		else
		{
			c.SkipData();
		}
	}
}

void C7zArchive::ReadUnpackInfo(F7zCursor &c, F7zStreamsInfo &info)
{
	if (c.ReadNumber() != k7zIdFolder)
	{
		Fail(SZ_ERROR_ARCHIVE);
	}
	uint32_t numFolders = c.ReadCount();
	if (c.ReadByte() != 0)
	{
		Fail(SZ_ERROR_UNSUPPORTED);	// folders kept in another stream
	}
	info.Folders.resize(numFolders);
	for (F7zFolder &folder : info.Folders)
	{
		ReadFolder(c, folder);
	}

	if (c.ReadNumber() != k7zIdCodersUnpackSize)
	{
		Fail(SZ_ERROR_ARCHIVE);
	}
	for (F7zFolder &folder : info.Folders)
	{
		folder.UnpackSizes.resize(folder.NumOutTotal);
		for (uint64_t &size : folder.UnpackSizes)
		{
			size = c.ReadNumber();
		}
		if (folder.UnpackSize() > MAX_BLOCK_SIZE)
		{
			Fail(SZ_ERROR_UNSUPPORTED);
		}
	}

	for (;;)
	{
		uint64_t type = c.ReadNumber();
		if (type == k7zIdEnd)
		{
			break;
		}
		if (type == k7zIdCRC)
		{
			std::vector<bool> defined = c.ReadDefinedVector(numFolders);
			for (uint32_t i = 0; i < numFolders; i++)
			{
				info.Folders[i].CRCDefined = defined[i];
				if (defined[i]) info.Folders[i].CRC = c.ReadUInt32();
			}
		}
		else
		{
			c.SkipData();
		}
	}
}

void C7zArchive::ReadFolder(F7zCursor &c, F7zFolder &folder)
{
	uint64_t numCoders = c.ReadNumber();
	if (numCoders == 0 || numCoders > MAX_CODERS)
	{
		Fail(SZ_ERROR_UNSUPPORTED);
	}
	folder.Coders.resize(size_t(numCoders));
	for (F7zCoder &coder : folder.Coders)
	{
		uint8_t mainByte = c.ReadByte();
		if (mainByte & 0xC0)
		{
			Fail(SZ_ERROR_UNSUPPORTED);	// alternative methods
		}
		unsigned idSize = mainByte & 0x0F;
		if (idSize > 8)
		{
			Fail(SZ_ERROR_UNSUPPORTED);
		}
		const uint8_t *id = c.ReadBytes(idSize);
		coder.MethodID = 0;
		for (unsigned i = 0; i < idSize; i++)
		{
			coder.MethodID = (coder.MethodID << 8) | id[i];
		}
		if (mainByte & 0x10)
		{
			uint64_t numIn = c.ReadNumber();
			uint64_t numOut = c.ReadNumber();
			if (numIn > MAX_CODER_STREAMS || numOut > MAX_CODER_STREAMS)
			{
				Fail(SZ_ERROR_UNSUPPORTED);
			}
			coder.NumInStreams = uint32_t(numIn);
			coder.NumOutStreams = uint32_t(numOut);
		}
		if (mainByte & 0x20)
		{
			uint64_t propsSize = c.ReadNumber();
			const uint8_t *props = c.ReadBytes(propsSize);
			coder.Props.assign(props, props + propsSize);
		}
		folder.NumInTotal += coder.NumInStreams;
		folder.NumOutTotal += coder.NumOutStreams;
	}
	if (folder.NumOutTotal == 0 || folder.NumOutTotal > MAX_CODER_STREAMS || folder.NumInTotal > MAX_CODER_STREAMS)
	{
		Fail(SZ_ERROR_UNSUPPORTED);
	}

	uint32_t numBindPairs = folder.NumOutTotal - 1;
	folder.BindPairs.resize(numBindPairs);
	for (F7zBindPair &bp : folder.BindPairs)
	{
		uint64_t in = c.ReadNumber();
		uint64_t out = c.ReadNumber();
		if (in >= folder.NumInTotal || out >= folder.NumOutTotal)
		{
			Fail(SZ_ERROR_ARCHIVE);
		}
		bp.InIndex = uint32_t(in);
		bp.OutIndex = uint32_t(out);
	}
	if (folder.NumInTotal < numBindPairs + 1)
	{
		Fail(SZ_ERROR_ARCHIVE);
	}
	uint32_t numPacked = folder.NumInTotal - numBindPairs;
	if (numPacked == 1)
	{
		for (uint32_t i = 0; i < folder.NumInTotal; i++)
		{
			bool bound = false;
			for (const F7zBindPair &bp : folder.BindPairs)
			{
				if (bp.InIndex == i) bound = true;
			}
			if (!bound)
			{
				folder.PackedStreams.push_back(i);
				break;
			}
		}
		if (folder.PackedStreams.empty())
		{
			Fail(SZ_ERROR_ARCHIVE);
		}
	}
	else
	{
		for (uint32_t i = 0; i < numPacked; i++)
		{
			uint64_t index = c.ReadNumber();
			if (index >= folder.NumInTotal)
			{
				Fail(SZ_ERROR_ARCHIVE);
			}
			folder.PackedStreams.push_back(uint32_t(index));
		}
	}

	// The folder's result is the one out stream no bind pair consumes.
	for (uint32_t i = 0; i < folder.NumOutTotal; i++)
	{
		bool bound = false;
		for (const F7zBindPair &bp : folder.BindPairs)
		{
			if (bp.OutIndex == i) bound = true;
		}
		if (!bound)
		{
			if (folder.MainOutStream >= 0)
			{
				Fail(SZ_ERROR_ARCHIVE);
			}
			folder.MainOutStream = int(i);
		}
	}
	if (folder.MainOutStream < 0)
	{
		Fail(SZ_ERROR_ARCHIVE);
	}
}

void C7zArchive::ReadSubStreamsInfo(F7zCursor &c, F7zStreamsInfo &info)
{
	uint64_t type = c.ReadNumber();
	uint64_t total = info.Folders.size();
	if (type == k7zIdNumUnpackStream)
	{
		total = 0;
		for (F7zFolder &folder : info.Folders)
		{
			// Every file after a folder's first needs its size written below.
			uint64_t num = c.ReadNumber();
			if (num > uint64_t(c.Left()) + 1)
			{
				Fail(SZ_ERROR_ARCHIVE);
			}
			folder.NumUnpackStreams = uint32_t(num);
			total += num;
		}
		if (total > uint64_t(c.Left()) + info.Folders.size())
		{
			Fail(SZ_ERROR_ARCHIVE);
		}
		type = c.ReadNumber();
	}

	bool haveSizes = type == k7zIdSize;
	for (const F7zFolder &folder : info.Folders)
	{
		if (folder.NumUnpackStreams == 0)
		{
			continue;
		}
		uint64_t folderSize = folder.UnpackSize();
		uint64_t sum = 0;
		if (folder.NumUnpackStreams > 1 && !haveSizes)
		{
			Fail(SZ_ERROR_ARCHIVE);
		}
		for (uint32_t j = 1; j < folder.NumUnpackStreams; j++)
		{
			uint64_t size = c.ReadNumber();
			if (size > folderSize - sum)
			{
				Fail(SZ_ERROR_ARCHIVE);
			}
			info.SubSizes.push_back(size);
			sum += size;
		}
		info.SubSizes.push_back(folderSize - sum);
	}
	if (haveSizes)
	{
		type = c.ReadNumber();
	}

	// CRCs are written only for the files whose folder's CRC does not already cover them.
	size_t numUnknown = 0;
	for (const F7zFolder &folder : info.Folders)
	{
		if (folder.NumUnpackStreams != 1 || !folder.CRCDefined)
		{
			numUnknown += folder.NumUnpackStreams;
		}
	}
	std::vector<bool> defined(numUnknown, false);
	std::vector<uint32_t> crcs(numUnknown, 0);
	while (type != k7zIdEnd)
	{
		if (type == k7zIdCRC)
		{
			defined = c.ReadDefinedVector(numUnknown);
			for (size_t i = 0; i < numUnknown; i++)
			{
				if (defined[i]) crcs[i] = c.ReadUInt32();
			}
		}
		else
		{
			c.SkipData();
		}
		type = c.ReadNumber();
	}

	size_t next = 0;
	for (const F7zFolder &folder : info.Folders)
	{
		if (folder.NumUnpackStreams == 1 && folder.CRCDefined)
		{
			info.SubCRCDefined.push_back(true);
			info.SubCRCs.push_back(folder.CRC);
		}
		else
		{
			for (uint32_t j = 0; j < folder.NumUnpackStreams; j++, next++)
			{
				info.SubCRCDefined.push_back(defined[next]);
				info.SubCRCs.push_back(crcs[next]);
			}
		}
	}
}

void C7zArchive::ReadFilesInfo(F7zCursor &c)
{
	uint64_t numFiles = c.ReadNumber();
	// A file either has a stream of its own or a bit in the empty-stream vector.
	if (numFiles > Streams.SubSizes.size() + uint64_t(c.Left()) * 8)
	{
		Fail(SZ_ERROR_ARCHIVE);
	}
	if (numFiles > MAX_FILES)
	{
		Fail(SZ_ERROR_UNSUPPORTED);
	}
	std::vector<bool> emptyStream;
	std::vector<bool> emptyFile;
	std::vector<FString> names;
	size_t numEmpty = 0;

	for (;;)
	{
		uint64_t type = c.ReadNumber();
		if (type == k7zIdEnd)
		{
			break;
		}
		uint64_t size = c.ReadNumber();
		F7zCursor prop(c.ReadBytes(size), size_t(size));
		switch (type)
		{
		case k7zIdEmptyStream:
			emptyStream = prop.ReadBitVector(size_t(numFiles));
			numEmpty = size_t(std::count(emptyStream.begin(), emptyStream.end(), true));
			emptyFile.assign(numEmpty, false);
			break;

		case k7zIdEmptyFile:
			emptyFile = prop.ReadBitVector(numEmpty);
			break;

		case k7zIdName:
			if (prop.ReadByte() != 0)
			{
				Fail(SZ_ERROR_UNSUPPORTED);	// names kept in another stream
			}
			ReadNames(prop, size_t(numFiles), names);
			break;

		default:
			break;	// times, attributes and the rest are of no use here
		}
	}

	// Only now is the count known to be backed by streams or empty-stream bits.
	if (numFiles - numEmpty > Streams.SubSizes.size())
	{
		Fail(SZ_ERROR_ARCHIVE);
	}
	Files.resize(size_t(numFiles));
	emptyStream.resize(Files.size(), false);
	for (size_t i = 0; i < names.size(); i++)
	{
		Files[i].Name = names[i];
	}

	// Files with data take the folders' streams in order.
	size_t stream = 0, emptyIndex = 0;
	uint32_t folder = 0, inFolder = 0;
	uint64_t offset = 0;
	for (size_t i = 0; i < Files.size(); i++)
	{
		F7zEntry &file = Files[i];
		if (emptyStream[i])
		{
			file.HasStream = false;
			file.Size = 0;
			file.IsDir = emptyIndex < emptyFile.size() ? !emptyFile[emptyIndex] : true;
			emptyIndex++;
			continue;
		}
		while (folder < Streams.Folders.size() && inFolder >= Streams.Folders[folder].NumUnpackStreams)
		{
			folder++;
			inFolder = 0;
			offset = 0;
		}
		if (folder >= Streams.Folders.size() || stream >= Streams.SubSizes.size())
		{
			Fail(SZ_ERROR_ARCHIVE);
		}
		file.HasStream = true;
		file.IsDir = false;
		file.Folder = folder;
		file.Offset = offset;
		file.Size = Streams.SubSizes[stream];
		file.CRCDefined = Streams.SubCRCDefined[stream];
		file.CRC = Streams.SubCRCs[stream];
		offset += file.Size;
		stream++;
		inFolder++;
	}
}

// Names are UTF-16, each ended by a zero unit; they become UTF-8. A unit is never cut down to its
// low byte: U+012F would become a '/'.
void C7zArchive::ReadNames(F7zCursor &c, size_t count, std::vector<FString> &names)
{
	// Each name takes at least its two-byte end, so the list grows only with the bytes read.
	names.clear();
	for (size_t i = 0; i < count; i++)
	{
		names.emplace_back();
		FString &name = names.back();
		for (;;)
		{
			const uint8_t *p = c.ReadBytes(2);
			uint32_t unit = p[0] | (p[1] << 8);
			if (unit == 0)
			{
				break;
			}
			if (unit >= 0xD800 && unit < 0xDC00 && c.Left() >= 2)
			{
				const uint8_t *q = c.ReadBytes(2);
				uint32_t low = q[0] | (q[1] << 8);
				if (low >= 0xDC00 && low < 0xE000)
				{
					AppendUTF8(name, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
					continue;
				}
				AppendUTF8(name, 0xFFFD);
				if (low == 0)
				{
					break;
				}
				unit = low;
			}
			if (unit >= 0xD800 && unit < 0xE000)
			{
				unit = 0xFFFD;	// a lone surrogate
			}
			AppendUTF8(name, unit);
		}
	}
}

//==========================================================================
//
// Decoding one folder
//
//==========================================================================

namespace
{
	// Makes room for more output, up to the expected total.
	void GrowOutput(std::vector<uint8_t> &out, uint64_t target)
	{
		uint64_t size = std::max<uint64_t>(uint64_t(out.size()) * 2, 1u << 16);
		out.resize(size_t(std::min(size, target)));
	}

	// The first room given to a decoder: the output grows with what really arrives, so a
	// damaged size cannot take memory the data does not fill.
	size_t FirstOutputSize(uint64_t packsize, uint64_t target)
	{
		return size_t(std::min<uint64_t>(target, std::max<uint64_t>(packsize * 4, 1u << 16)));
	}

	lzma_vli LZMAFilterFor(uint64_t method)
	{
		switch (method)
		{
		case k7zMethodLZMA:		return LZMA_FILTER_LZMA1EXT;
		case k7zMethodLZMA2:	return LZMA_FILTER_LZMA2;
		case k7zMethodDelta:	return LZMA_FILTER_DELTA;
		case 0x03030103:
		case 0x04:				return LZMA_FILTER_X86;
		case 0x03030205:
		case 0x05:				return LZMA_FILTER_POWERPC;
		case 0x03030401:
		case 0x06:				return LZMA_FILTER_IA64;
		case 0x03030501:
		case 0x07:				return LZMA_FILTER_ARM;
		case 0x03030701:
		case 0x08:				return LZMA_FILTER_ARMTHUMB;
		case 0x03030805:
		case 0x09:				return LZMA_FILTER_SPARC;
		case 0x0A:				return LZMA_FILTER_ARM64;
		default:				return LZMA_VLI_UNKNOWN;
		}
	}

	// LZMA or LZMA2 with up to three filters in front, through liblzma. chain lists the coders
	// from the one that makes the folder's output to the one that reads the packed data;
	// sizes holds each one's output size.
	SRes DecodeLZMAChain(const std::vector<const F7zCoder *> &chain, const std::vector<uint64_t> &sizes,
		const std::vector<uint8_t> &packed, std::vector<uint8_t> &out)
	{
		if (chain.size() > LZMA_FILTERS_MAX)
		{
			return SZ_ERROR_UNSUPPORTED;
		}
		// The options liblzma allocated for the filters, freed however the decoding ends.
		struct FilterList
		{
			lzma_filter f[LZMA_FILTERS_MAX + 1];
			size_t count = 0;
			~FilterList() { for (size_t i = 0; i < count; i++) free(f[i].options); }
		} filters;
		lzma_options_lzma *lzmaopt = nullptr;
		uint64_t fullDict = LZMA_DICT_SIZE_MIN;
		for (size_t i = 0; i < chain.size(); i++)
		{
			lzma_vli id = LZMAFilterFor(chain[i]->MethodID);
			bool last = i + 1 == chain.size();
			bool isLZMA = id == LZMA_FILTER_LZMA1EXT || id == LZMA_FILTER_LZMA2;
			if (id == LZMA_VLI_UNKNOWN || isLZMA != last)
			{
				return SZ_ERROR_UNSUPPORTED;
			}
			lzma_filter &filter = filters.f[i];
			filter.id = id == LZMA_FILTER_LZMA1EXT ? LZMA_FILTER_LZMA1 : id;
			filter.options = nullptr;
			if (lzma_properties_decode(&filter, nullptr, chain[i]->Props.data(), chain[i]->Props.size()) != LZMA_OK)
			{
				return SZ_ERROR_UNSUPPORTED;
			}
			filters.count++;
			if (isLZMA)
			{
				lzmaopt = (lzma_options_lzma *)filter.options;
				// A dictionary larger than the data it decodes is never used.
				fullDict = std::max<uint64_t>(std::min<uint64_t>(lzmaopt->dict_size, sizes[i]), LZMA_DICT_SIZE_MIN);
				if (id == LZMA_FILTER_LZMA1EXT)
				{
					// The stream may lack an end mark: its size ends it, so the filters in front
					// see the end too.
					filter.id = LZMA_FILTER_LZMA1EXT;
					lzmaopt->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
					lzmaopt->ext_size_low = uint32_t(sizes[i]);
					lzmaopt->ext_size_high = uint32_t(sizes[i] >> 32);
				}
			}
		}
		filters.f[filters.count].id = LZMA_VLI_UNKNOWN;
		filters.f[filters.count].options = nullptr;

		struct Stream
		{
			lzma_stream s = LZMA_STREAM_INIT;
			~Stream() { lzma_end(&s); }
		};
		uint64_t target = sizes[0];
		uint64_t dict = std::min<uint64_t>(fullDict, FIRST_DICT_SIZE);
		for (;;)
		{
			lzmaopt->dict_size = uint32_t(dict);
			Stream strm;
			lzma_ret ret = lzma_raw_decoder(&strm.s, filters.f);
			if (ret != LZMA_OK)
			{
				return ret == LZMA_MEM_ERROR ? SZ_ERROR_MEM : SZ_ERROR_UNSUPPORTED;
			}
			SRes res = SZ_OK;
			size_t have = 0;
			out.resize(FirstOutputSize(packed.size(), target));
			strm.s.next_in = packed.data();
			strm.s.avail_in = packed.size();
			while (have < target)
			{
				if (have == out.size())
				{
					GrowOutput(out, target);
				}
				strm.s.next_out = out.data() + have;
				strm.s.avail_out = out.size() - have;
				ret = lzma_code(&strm.s, LZMA_FINISH);
				have = out.size() - strm.s.avail_out;
				if (ret == LZMA_STREAM_END)
				{
					break;
				}
				if (ret != LZMA_OK)
				{
					res = ret == LZMA_MEM_ERROR ? SZ_ERROR_MEM : SZ_ERROR_DATA;
					break;
				}
			}
			if (res == SZ_OK && have != target)
			{
				res = SZ_ERROR_DATA;
			}
			// A reference further back than the dictionary reaches fails as damage, but only
			// once the output has passed the dictionary's size (filters in front may hold a
			// few bytes back): then the stream has earned a larger one.
			if (ret == LZMA_DATA_ERROR && dict < fullDict && have >= dict / 2)
			{
				dict = std::min<uint64_t>(fullDict, dict * 2);
				continue;
			}
			return res;
		}
	}

	SRes DecodeDeflate(const std::vector<uint8_t> &packed, uint64_t target, std::vector<uint8_t> &out)
	{
		z_stream strm = {};
		if (inflateInit2(&strm, -MAX_WBITS) != Z_OK)
		{
			return SZ_ERROR_MEM;
		}
		SRes res = SZ_OK;
		size_t have = 0;
		out.resize(FirstOutputSize(packed.size(), target));
		strm.next_in = const_cast<Bytef *>(packed.data());
		strm.avail_in = uInt(std::min<size_t>(packed.size(), 0xFFFFFFFFu));
		while (have < target)
		{
			if (have == out.size())
			{
				GrowOutput(out, target);
			}
			strm.next_out = out.data() + have;
			strm.avail_out = uInt(std::min<size_t>(out.size() - have, 0x40000000));
			uInt before = strm.avail_out;
			int ret = inflate(&strm, Z_NO_FLUSH);
			have += before - strm.avail_out;
			if (ret == Z_STREAM_END)
			{
				break;
			}
			if (ret != Z_OK)
			{
				res = ret == Z_MEM_ERROR ? SZ_ERROR_MEM : SZ_ERROR_DATA;
				break;
			}
		}
		inflateEnd(&strm);
		if (res == SZ_OK && have != target)
		{
			res = SZ_ERROR_DATA;
		}
		return res;
	}

	SRes DecodeBZip2(const std::vector<uint8_t> &packed, uint64_t target, std::vector<uint8_t> &out)
	{
		bz_stream strm = {};
		if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK)
		{
			return SZ_ERROR_MEM;
		}
		SRes res = SZ_OK;
		size_t have = 0;
		out.resize(FirstOutputSize(packed.size(), target));
		strm.next_in = (char *)const_cast<uint8_t *>(packed.data());
		strm.avail_in = unsigned(std::min<size_t>(packed.size(), 0xFFFFFFFFu));
		while (have < target)
		{
			if (have == out.size())
			{
				GrowOutput(out, target);
			}
			strm.next_out = (char *)out.data() + have;
			strm.avail_out = unsigned(std::min<size_t>(out.size() - have, 0x40000000));
			unsigned before = strm.avail_out;
			int ret = BZ2_bzDecompress(&strm);
			have += before - strm.avail_out;
			if (ret == BZ_STREAM_END)
			{
				break;
			}
			if (ret != BZ_OK || (before == strm.avail_out && strm.avail_in == 0))
			{
				res = ret == BZ_MEM_ERROR ? SZ_ERROR_MEM : SZ_ERROR_DATA;
				break;
			}
		}
		BZ2_bzDecompressEnd(&strm);
		if (res == SZ_OK && have != target)
		{
			res = SZ_ERROR_DATA;
		}
		return res;
	}
}

SRes C7zArchive::DecodeFolder(const F7zStreamsInfo &info, uint32_t folder_index, std::vector<uint8_t> &out)
{
	const F7zFolder &folder = info.Folders[folder_index];
	out.clear();

	// Only a straight chain of one-in, one-out coders fed by one packed stream is decoded.
	if (folder.PackedStreams.size() != 1)
	{
		return SZ_ERROR_UNSUPPORTED;
	}
	std::vector<const F7zCoder *> chain;
	std::vector<uint64_t> sizes;
	uint32_t outIndex = uint32_t(folder.MainOutStream);
	for (;;)
	{
		if (chain.size() >= folder.Coders.size())
		{
			return SZ_ERROR_ARCHIVE;	// the bind pairs loop
		}
		uint32_t coderIndex = 0, firstOut = 0, firstIn = 0;
		while (firstOut + folder.Coders[coderIndex].NumOutStreams <= outIndex)
		{
			firstOut += folder.Coders[coderIndex].NumOutStreams;
			firstIn += folder.Coders[coderIndex].NumInStreams;
			coderIndex++;
		}
		const F7zCoder &coder = folder.Coders[coderIndex];
		if (coder.NumInStreams != 1 || coder.NumOutStreams != 1)
		{
			return SZ_ERROR_UNSUPPORTED;
		}
		chain.push_back(&coder);
		sizes.push_back(folder.UnpackSizes[outIndex]);
		if (firstIn == folder.PackedStreams[0])
		{
			break;
		}
		bool found = false;
		for (const F7zBindPair &bp : folder.BindPairs)
		{
			if (bp.InIndex == firstIn)
			{
				outIndex = bp.OutIndex;
				found = true;
				break;
			}
		}
		if (!found)
		{
			return SZ_ERROR_ARCHIVE;
		}
	}

	uint32_t pack = folder.FirstPackStream;
	std::vector<uint8_t> packed(size_t(info.PackSizes[pack]));
	SRes res = ReadAt(info.PackOffsets[pack], packed.data(), packed.size());
	if (res != SZ_OK)
	{
		return res;
	}

	uint64_t target = folder.UnpackSize();
	uint64_t method = chain.back()->MethodID;
	if (chain.size() == 1 && method == k7zMethodCopy)
	{
		if (packed.size() < target)
		{
			return SZ_ERROR_DATA;
		}
		packed.resize(size_t(target));
		out.swap(packed);
	}
	else if (chain.size() == 1 && method == k7zMethodDeflate)
	{
		res = DecodeDeflate(packed, target, out);
	}
	else if (chain.size() == 1 && method == k7zMethodBZip2)
	{
		res = DecodeBZip2(packed, target, out);
	}
	else
	{
		res = DecodeLZMAChain(chain, sizes, packed, out);
	}
	if (res == SZ_OK && folder.CRCDefined && CRC32(out.data(), out.size()) != folder.CRC)
	{
		res = SZ_ERROR_CRC;
	}
	if (res != SZ_OK)
	{
		out.clear();
		out.shrink_to_fit();
	}
	return res;
}

SRes C7zArchive::PrepareFile(uint32_t file_index)
{
	if (file_index >= Files.size())
	{
		return SZ_ERROR_PARAM;
	}
	const F7zEntry &file = Files[file_index];
	if (!file.HasStream || file.Size == 0)
	{
		return SZ_OK;
	}
	if (BlockIndex != file.Folder)
	{
		BlockIndex = 0xFFFFFFFF;
		SRes res;
		try
		{
			res = DecodeFolder(Streams, file.Folder, OutBuffer);
		}
		catch (const std::bad_alloc &)
		{
			res = SZ_ERROR_MEM;
		}
		if (res != SZ_OK)
		{
			OutBuffer.clear();
			OutBuffer.shrink_to_fit();
			return res;
		}
		BlockIndex = file.Folder;
	}
	if (file.Offset > OutBuffer.size() || file.Size > OutBuffer.size() - file.Offset)
	{
		return SZ_ERROR_ARCHIVE;
	}
	if (file.CRCDefined && CRC32(OutBuffer.data() + file.Offset, size_t(file.Size)) != file.CRC)
	{
		return SZ_ERROR_CRC;
	}
	return SZ_OK;
}

SRes C7zArchive::Extract(uint32_t file_index, char *buffer)
{
	SRes res = PrepareFile(file_index);
	if (res == SZ_OK && Files[file_index].HasStream && Files[file_index].Size > 0)
	{
		const F7zEntry &file = Files[file_index];
		memcpy(buffer, OutBuffer.data() + file.Offset, size_t(file.Size));
	}
	return res;
}

//==========================================================================
//
// The container and its lumps
//
//==========================================================================

struct F7ZLump : public FResourceLump
{
	int Position;	// the file's index in the archive

	F7ZLump() : Position(0) {}

protected:
	// Raises CRecoverableError when the file cannot be decoded; the lump then has no cache.
	virtual int FillCache() override;
};

class F7ZFile : public FResourceFile
{
	friend struct F7ZLump;

	F7ZLump *Lumps;
	C7zArchive *Archive;

public:
	F7ZFile(const char *filename, FileReader *filer);
	virtual ~F7ZFile();

	virtual bool Open(bool quiet) override;
	virtual FResourceLump *GetLump(int no) override
	{
		return (no >= 0 && uint32_t(no) < NumLumps) ? &Lumps[no] : nullptr;
	}
};

F7ZFile::F7ZFile(const char *filename, FileReader *filer)
	: FResourceFile(filename, filer), Lumps(nullptr), Archive(nullptr)
{
}

F7ZFile::~F7ZFile()
{
	delete[] Lumps;
	delete Archive;
}

bool F7ZFile::Open(bool quiet)
{
	const char *fn = Filename != nullptr ? Filename : "";
	Archive = new C7zArchive(Reader);
	SRes res = Archive->Open();
	if (res != SZ_OK)
	{
		delete Archive;
		Archive = nullptr;
		if (!quiet)
		{
			Printf("\n" TEXTCOLOR_RED "%s: ", fn);
			// Only the failures a user can act on are named; any other is given by its code.
			bool named = res == SZ_ERROR_UNSUPPORTED || res == SZ_ERROR_MEM || res == SZ_ERROR_CRC;
			const char *text = named ? F7zErrorText(res) : nullptr;
			if (text != nullptr)
			{
				Printf("%s\n", text);
			}
			else
			{
				Printf("error #%d\n", res);
			}
		}
		return false;
	}

	uint32_t numFiles = Archive->NumFiles();
	NumLumps = numFiles;
	Lumps = new F7ZLump[numFiles > 0 ? numFiles : 1];

	uint32_t skipped = 0;
	for (uint32_t i = 0; i < numFiles; i++)
	{
		const F7zEntry &file = Archive->GetFile(i);
		if (file.IsDir || file.Name.IsEmpty())
		{
			skipped++;
			continue;
		}
		FString name = file.Name;
		name.ReplaceChars('\\', '/');
		name.ToLower();

		F7ZLump *lump = &Lumps[i - skipped];
		lump->Owner = this;
		lump->LumpNameSetup(name);
		lump->LumpSize = int(file.Size);
		lump->Flags = LUMPF_ZIPFILE;
		lump->Position = int(i);
		lump->CheckEmbedded();
	}
	NumLumps -= skipped;

	// Decode the first file now, so that an archive whose methods cannot be decoded fails here
	// and not when a lump is first needed.
	if (NumLumps > 0 && Archive->PrepareFile(uint32_t(Lumps[0].Position)) != SZ_OK)
	{
		if (!quiet) Printf("\n%s: unsupported 7z/LZMA file!\n", fn);
		return false;
	}

	if (!quiet) Printf(", %d lumps\n", NumLumps);

	PostProcessArchive(Lumps, sizeof(F7ZLump));
	return true;
}

int F7ZLump::FillCache()
{
	C7zArchive *archive = static_cast<F7ZFile *>(Owner)->Archive;
	// Decode first, so that a damaged size is not allocated before the data proves it.
	SRes res = archive->PrepareFile(uint32_t(Position));
	if (res == SZ_OK)
	{
		char *data = new char[LumpSize];
		res = archive->Extract(uint32_t(Position), data);
		if (res == SZ_OK)
		{
			Cache = data;
			RefCount = 1;
			return 1;
		}
		delete[] data;
	}
	const char *text = F7zErrorText(res);
	if (text != nullptr)
	{
		I_Error("%s: '%s' cannot be extracted: %s", Owner->Filename, FullName.GetChars(), text);
	}
	I_Error("%s: '%s' cannot be extracted: error #%d", Owner->Filename, FullName.GetChars(), res);
}

//==========================================================================
//
// The format check: the six signature bytes.
//
//==========================================================================

FResourceFile *Check7Z(const char *filename, FileReader *file, bool quiet)
{
	char head[6];

	if (file->GetLength() >= 6)
	{
		file->Seek(0, SEEK_SET);
		long got = file->Read(head, 6);
		file->Seek(0, SEEK_SET);
		if (got == 6 && !memcmp(head, k7zSignature, 6))
		{
			FResourceFile *rf = new F7ZFile(filename, file);
			if (rf->Open(quiet))
			{
				return rf;
			}
			rf->Reader = nullptr;	// the caller's reader stays the caller's
			delete rf;
			file->Seek(0, SEEK_SET);
		}
	}
	return nullptr;
}
