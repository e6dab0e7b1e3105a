/*
 * Turns lists of named byte strings into WAD, group, pak and rff images in memory, then opens such
 * images and checks what a reader makes of them. The WAD, pak and rff builders note where each
 * lump's data lands and write their directories from those notes, while the group builder stores
 * sizes alone. Names go through AppendName, which keeps every directory entry at its fixed width.
 * OpenImage hands an image to the engine's format detection, and ExpectLumps builds on it to
 * compare the console output and each lump.
 */
#include "wadbuilder.h"

#include <string.h>
#include <memory>
#include <gtest/gtest.h>
#include "files.h"
#include "resourcefile.h"
#include "consolecapture.h"

namespace testsupport
{

// Overwrites four bytes in place and grows the image with zeros when it is too short. An offset
// equal to the size therefore appends, which is how AppendLE32 uses it.
void PutLE32(std::string &image, size_t offset, uint32_t value)
{
	if (image.size() < offset + 4) image.resize(offset + 4);
	for (int i = 0; i < 4; i++) image[offset + i] = char(value >> (8 * i));
}

void PutBE32(std::string &image, size_t offset, uint32_t value)
{
	if (image.size() < offset + 4) image.resize(offset + 4);
	for (int i = 0; i < 4; i++) image[offset + i] = char(value >> (24 - 8 * i));
}

// Unlike the Put functions this never grows the image, so all four bytes must already exist.
uint32_t GetLE32(const std::string &image, size_t offset)
{
	uint32_t v = 0;
	// The cast to uint8_t stops a signed char from spreading its sign: byte 0x80 would otherwise
	// become 0xFFFFFF80 and spoil the higher bytes.
	for (int i = 0; i < 4; i++) v |= uint32_t(uint8_t(image[offset + i])) << (8 * i);
	return v;
}

static void AppendLE32(std::string &image, uint32_t value)
{
	PutLE32(image, image.size(), value);
}

// A name in a fixed-size field, zero-padded, cut to fit.
static void AppendName(std::string &image, const std::string &name, size_t width)
{
	std::string field = name.substr(0, width);
	field.resize(width, '\0');
	image += field;
}

WadBuilder &WadBuilder::Add(const std::string &name, const std::string &data)
{
	lumps.push_back({ name, data, int(data.size()), false });
	return *this;
}

WadBuilder &WadBuilder::AddCompressed(const std::string &name, const std::string &compressed, int size)
{
	lumps.push_back({ name, compressed, size, true });
	return *this;
}

// The directory starts after the header and all data. With lumps of 5 and 3 bytes it starts at 20,
// and entry 1 is at 36.
size_t WadBuilder::DirEntryOffset(size_t i) const
{
	size_t pos = 12;
	for (const Lump &l : lumps) pos += l.data.size();
	return pos + 16 * i;
}

std::string WadBuilder::Build(bool iwad, bool bigendian, bool dirfirst) const
{
	auto put = bigendian ? PutBE32 : PutLE32;
	std::string image(iwad ? "IWAD" : "PWAD");
	image.resize(12);
	size_t dirofs = 12;
	std::string data;
	std::vector<uint32_t> positions;
	// Positions count from the start of the file, so with dirfirst they must allow for the
	// directory: two lumps put the first data byte at 12 + 2 * 16 = 44.
	size_t database = dirfirst ? 12 + 16 * lumps.size() : 12;
	for (const Lump &l : lumps)
	{
		positions.push_back(uint32_t(database + data.size()));
		data += l.data;
	}
	if (!dirfirst) dirofs = 12 + data.size();
	std::string dir;
	for (size_t i = 0; i < lumps.size(); i++)
	{
		size_t at = dir.size();
		put(dir, at, positions[i]);
		put(dir, at + 4, uint32_t(lumps[i].size));
		AppendName(dir, lumps[i].name, 8);
		// The name has to be in place already, since the flag is the top bit of its first byte, at
		// offset 8 of the entry.
		if (lumps[i].compressed) dir[at + 8] = char(dir[at + 8] | 0x80);
	}
	put(image, 4, uint32_t(lumps.size()));
	put(image, 8, uint32_t(dirofs));
	image += dirfirst ? dir + data : data + dir;
	return image;
}

std::string BuildWad(const std::vector<ArchiveEntry> &lumps)
{
	WadBuilder b;
	for (const ArchiveEntry &e : lumps) b.Add(e.name, e.data);
	return b.Build();
}

// No offsets are stored, so a reader finds a lump by adding up the sizes before it; the data must
// follow in exactly the order of the entries.
std::string BuildGrp(const std::vector<ArchiveEntry> &lumps)
{
	std::string image("Zentrovalisk");
	AppendLE32(image, uint32_t(lumps.size()));
	for (const ArchiveEntry &e : lumps)
	{
		AppendName(image, e.name, 12);
		AppendLE32(image, uint32_t(e.data.size()));
	}
	for (const ArchiveEntry &e : lumps) image += e.data;
	return image;
}

std::string BuildPak(const std::vector<ArchiveEntry> &lumps)
{
	std::string image("PACK");
	image.resize(12);
	std::vector<uint32_t> positions;
	for (const ArchiveEntry &e : lumps)
	{
		positions.push_back(uint32_t(image.size()));
		image += e.data;
	}
	// Taken before any entry is appended, when the end of the data is still where the directory
	// will begin.
	PutLE32(image, 4, uint32_t(image.size()));
	PutLE32(image, 8, uint32_t(lumps.size() * 64));
	for (size_t i = 0; i < lumps.size(); i++)
	{
		AppendName(image, lumps[i].name, 56);
		AppendLE32(image, positions[i]);
		AppendLE32(image, uint32_t(lumps[i].data.size()));
	}
	return image;
}

// The key steps up after every two bytes and wraps at 256: with key 254, bytes 0-1 use 254, bytes
// 2-3 use 255 and bytes 4-5 use 0. Being an XOR, a second call with the same key and length
// restores the data.
void RffScramble(std::string &data, int key, size_t len)
{
	for (size_t i = 0; i < len && i < data.size(); i++)
	{
		data[i] = char(uint8_t(data[i]) ^ uint8_t(key + int(i >> 1)));
	}
}

std::string BuildRff(const std::vector<RffEntry> &entries)
{
	std::string image("RFF\x1a", 4);
	image.resize(16);
	PutLE32(image, 4, 0x301);
	std::vector<uint32_t> positions;
	for (const RffEntry &e : entries)
	{
		positions.push_back(uint32_t(image.size()));
		// Works on a copy, so the caller's entry stays readable. Only the first 256 bytes are
		// scrambled, and the size is unchanged.
		std::string data = e.data;
		if (e.scrambled) RffScramble(data, 0, 256);
		image += data;
	}
	uint32_t dirofs = uint32_t(image.size());
	std::string dir;
	for (size_t i = 0; i < entries.size(); i++)
	{
		const RffEntry &e = entries[i];
		// Fields add up to 48 bytes: 16 zeros, offset, size, 8 zeros, a flag byte, 3 of extension,
		// 8 of name and the index.
		std::string entry(16, '\0');
		AppendLE32(entry, positions[i]);
		AppendLE32(entry, uint32_t(e.data.size()));
		entry.append(8, '\0');
		entry += char(e.scrambled ? 0x10 : 0);
		AppendName(entry, e.ext, 3);
		AppendName(entry, e.name, 8);
		AppendLE32(entry, uint32_t(e.index));
		dir += entry;
	}
	// Runs once over the finished directory, because the key keeps advancing across entries. Only
	// the low byte of the offset has any effect.
	RffScramble(dir, int(dirofs), dir.size());
	image += dir;
	PutLE32(image, 8, dirofs);
	PutLE32(image, 12, uint32_t(entries.size()));
	return image;
}

FResourceFile *OpenImage(const std::string &image, const char *filename, bool quiet)
{
	FileReader *reader = new MemoryArrayReader(image.data(), long(image.size()));
	FResourceFile *rf = FResourceFile::OpenResourceFile(filename, reader, quiet);
	// The reader is freed here only when no container took it over; after a successful open the
	// container still reads through it.
	if (rf == nullptr) delete reader;
	return rf;
}

void ExpectLumps(const std::string &image, const char *filename, const std::vector<ExpectedLump> &lumps,
	const std::string &warning, const std::string &title, bool countFirst)
{
	std::unique_ptr<FResourceFile> rf;
	std::string printed = CaptureConsoleWithColors([&]() { rf.reset(OpenImage(image, filename, false)); });
	ASSERT_NE(rf, nullptr) << title;
	std::string count = ", " + std::to_string(lumps.size()) + " lumps\n";
	EXPECT_EQ(printed, countFirst ? count + warning : warning + count) << title;
	// A wrong count ends the check here, before the loop asks for lumps that may not exist.
	ASSERT_EQ(rf->LumpCount(), lumps.size()) << title;
	for (size_t i = 0; i < lumps.size(); i++)
	{
		const ExpectedLump &e = lumps[i];
		FResourceLump *lump = rf->GetLump(int(i));
		EXPECT_STREQ(lump->FullName.GetChars(), e.name.c_str()) << title;
		// With size -1 the expected size comes from the lump's own position: at offset 40 of a
		// 100-byte image it must be 60.
		long size = e.size >= 0 ? e.size : long(image.size()) - lump->GetFileOffset();
		ASSERT_EQ(lump->LumpSize, size) << title << ": " << e.name;
		// Empty lumps are checked for name and size only. For others the cached bytes are copied
		// before the cache is released.
		if (size > 0)
		{
			std::string bytes((const char *)lump->CacheLump(), size_t(size));
			EXPECT_EQ(bytes.substr(0, e.start.size()), e.start) << title << ": " << e.name;
			lump->ReleaseCache();
		}
	}
}

}
