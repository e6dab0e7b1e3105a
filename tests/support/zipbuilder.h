// Builds zip images for tests, and the bit streams of the oldest zip methods (implode, shrink),
// which no tool at hand writes any more. Images are plain single-disk zips; tests that need a
// damaged one change the bytes afterwards (PutLE32 of wadbuilder.h and friends).
#ifndef TESTS_SUPPORT_ZIPBUILDER_H
#define TESTS_SUPPORT_ZIPBUILDER_H

#include <stdint.h>
#include <string>
#include <vector>

namespace testsupport
{

// Bits written lowest first into bytes, the order in which zip's implode and shrink streams are
// read.
class LsbBitWriter
{
public:
	// The count low bits of value, lowest first.
	LsbBitWriter &Bits(uint32_t value, int count);
	// A prefix code of len bits, its top bit first (the order a Shannon-Fano code is matched in).
	LsbBitWriter &Code(uint32_t code, int len);
	// Whole bytes, e.g. a tree description.
	LsbBitWriter &Byte(uint8_t value) { return Bits(value, 8); }
	// The bytes so far; a partial last byte is padded with zero bits.
	std::string Bytes() const;

private:
	std::string out;
	uint32_t acc = 0;
	int count = 0;
};

// The codes of a Shannon-Fano tree with these bit lengths (one per symbol), as the zip
// application note assigns them: longest codes first, from the highest symbol down. Each code
// is returned in the low len bits, to be written with LsbBitWriter::Code.
std::vector<uint32_t> ShannonFanoCodes(const std::vector<int> &lengths);
// The tree description of an imploded entry for these lengths: a count byte, then runs of up to
// 16 symbols of one length.
std::string ShannonFanoDescription(const std::vector<int> &lengths);

// One entry of a zip image.
struct ZipEntry
{
	std::string name;
	std::string data;			// as stored: compressed already
	uint32_t usize = 0;			// the uncompressed size the directory claims
	uint16_t method = 0;
	uint16_t flags = 0;			// general-purpose flags
	uint32_t crc = 0;
	std::string localExtra;		// extra field of the local header
	std::string centralExtra;	// extra field of the central directory record
};

// An entry holding contents compressed with a method the test libraries can write: 0 stored,
// 8 deflate, 12 bzip2, 14 LZMA (with its 9-byte header and an end mark, encoded with a
// dictionary of lzmadict bytes).
ZipEntry MakeZipEntry(const std::string &name, const std::string &contents, int method = 0, uint32_t lzmadict = 1 << 16);

// A zip image: each local header with its data, the central directory, the end record and the
// comment.
std::string BuildZip(const std::vector<ZipEntry> &entries, const std::string &comment = std::string());

// Where the parts of an image built by BuildZip lie.
size_t ZipEndRecordOffset(const std::string &image, size_t commentlen = 0);
uint32_t ZipCentralDirOffset(const std::string &image, size_t commentlen = 0);

}

#endif
