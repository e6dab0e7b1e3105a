/*
 * Packs contents into zip entries, lays entries out as a zip image, and writes the bit streams and
 * tree descriptions of the old methods. For a normal archive, MakeZipEntry compresses and fills in
 * sizes, CRC and flags, and BuildZip copies those fields unchecked into both headers. For implode
 * data a test takes codes from ShannonFanoCodes, writes them with LsbBitWriter, and puts the
 * stream into a ZipEntry itself. The two offset functions find the end record and directory again
 * in a finished image.
 */
#include "zipbuilder.h"

#include <string.h>
#include <algorithm>
#include <stdexcept>
#include <zlib.h>
#include <bzlib.h>
#include <lzma.h>

namespace testsupport
{

// Between calls acc holds the 0 to 7 bits that do not yet fill a byte. Only the low n bits of
// value count, and n must not exceed 32.
LsbBitWriter &LsbBitWriter::Bits(uint32_t value, int n)
{
	for (int i = 0; i < n; i++)
	{
		acc |= ((value >> i) & 1) << count;
		if (++count == 8)
		{
			out += char(acc);
			acc = 0;
			count = 0;
		}
	}
	return *this;
}

// Sends the bits one at a time to turn their order round: code 6 of length 3 goes out as 1, 1, 0,
// which leaves 3 in an empty accumulator.
LsbBitWriter &LsbBitWriter::Code(uint32_t code, int len)
{
	for (int i = len - 1; i >= 0; i--)
	{
		Bits((code >> i) & 1, 1);
	}
	return *this;
}

// Pads a copy, so the writer's state is untouched and more bits can follow.
std::string LsbBitWriter::Bytes() const
{
	std::string bytes = out;
	if (count > 0)
	{
		bytes += char(acc);
	}
	return bytes;
}

// Lengths must be 1 to 16. For {1, 2, 2}, symbol 2 gets 00, symbol 1 gets 01 and symbol 0 gets 1.
std::vector<uint32_t> ShannonFanoCodes(const std::vector<int> &lengths)
{
	std::vector<int> order(lengths.size());
	for (size_t i = 0; i < order.size(); i++) order[i] = int(i);
	// The sort is stable, so equal lengths stay in symbol order and the backward walk meets the
	// highest symbol first.
	std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });

	std::vector<uint32_t> codes(lengths.size());
	uint32_t code = 0, increment = 0;
	int lastlen = 0;
	for (size_t i = order.size(); i-- > 0; )
	{
		int sym = order[i];
		// Codes are kept left-aligned in 16 bits. The step added is that of the previous symbol's
		// length, so it must come before increment changes; the first symbol adds 0 and gets code
		// 0.
		code += increment;
		if (lengths[sym] != lastlen)
		{
			lastlen = lengths[sym];
			increment = 1u << (16 - lastlen);
		}
		codes[sym] = (code & 0xFFFF) >> (16 - lengths[sym]);
	}
	return codes;
}

// Each byte holds the run length less one above the bit length less one. {3, 3, 3, 5} gives runs
// 0x22 and 0x04, after a count byte of 1, the number of runs less one. There must be at least one
// length.
std::string ShannonFanoDescription(const std::vector<int> &lengths)
{
	std::string runs;
	for (size_t i = 0; i < lengths.size(); )
	{
		size_t n = 1;
		while (n < 16 && i + n < lengths.size() && lengths[i + n] == lengths[i]) n++;
		runs += char(((n - 1) << 4) | (lengths[i] - 1));
		i += n;
	}
	return char(runs.size() - 1) + runs;
}

static void AppendLE16(std::string &s, uint32_t v)
{
	s += char(v);
	s += char(v >> 8);
}

static void AppendLE32(std::string &s, uint32_t v)
{
	AppendLE16(s, v & 0xFFFF);
	AppendLE16(s, v >> 16);
}

ZipEntry MakeZipEntry(const std::string &name, const std::string &contents, int method, uint32_t lzmadict)
{
	ZipEntry e;
	e.name = name;
	e.usize = uint32_t(contents.size());
	e.method = uint16_t(method);
	// Taken over the uncompressed contents, as zip requires, whatever the method.
	e.crc = uint32_t(crc32(0, (const Bytef *)contents.data(), uInt(contents.size())));

	switch (method)
	{
	case 0:
		e.data = contents;
		break;

	case 8:
	{
		z_stream strm = {};
		// Negative window bits select raw deflate: a zip entry carries no zlib header or checksum.
		deflateInit2(&strm, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
		std::string out(deflateBound(&strm, uLong(contents.size())) + 16, '\0');
		strm.next_in = (Bytef *)contents.data();
		strm.avail_in = uInt(contents.size());
		strm.next_out = (Bytef *)&out[0];
		strm.avail_out = uInt(out.size());
		deflate(&strm, Z_FINISH);
		out.resize(strm.total_out);
		deflateEnd(&strm);
		e.data = out;
		break;
	}

	case 12:
	{
		// Goes in as the buffer's capacity and comes back as the compressed size. The extra 1024
		// bytes leave room for bzip2's overhead on tiny input.
		unsigned int len = unsigned(contents.size() * 2 + 1024);
		std::string out(len, '\0');
		BZ2_bzBuffToBuffCompress(&out[0], &len, const_cast<char *>(contents.data()), unsigned(contents.size()), 9, 0, 0);
		out.resize(len);
		e.data = out;
		break;
	}

	case 14:
	{
		lzma_options_lzma opt;
		lzma_lzma_preset(&opt, 6);
		opt.dict_size = lzmadict;
		lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, &opt }, { LZMA_VLI_UNKNOWN, nullptr } };
		std::string out(contents.size() * 2 + 1024, '\0');
		size_t outpos = 0;
		lzma_raw_buffer_encode(filters, nullptr, (const uint8_t *)contents.data(), contents.size(),
			(uint8_t *)&out[0], &outpos, out.size());
		out.resize(outpos);
		// The entry's header: SDK version 9.20, 5 property bytes, then the properties.
		std::string header;
		header += char(9);
		header += char(20);
		AppendLE16(header, 5);
		// Packs the three literal and position settings into one byte. Preset 6 has lc 3, lp 0 and
		// pb 2, giving (2 * 5 + 0) * 9 + 3 = 93. This and the dictionary size must match the
		// encoder's options, or the raw stream cannot be decoded.
		header += char((opt.pb * 5 + opt.lp) * 9 + opt.lc);
		AppendLE32(header, opt.dict_size);
		e.data = header + out;
		e.flags = 2;	// the stream ends with an end mark
		break;
	}

	default:
		throw std::invalid_argument("MakeZipEntry: no encoder for this method");
	}
	return e;
}

// Local headers and central records grow side by side in one pass, and the directory is appended
// once all the data is in.
std::string BuildZip(const std::vector<ZipEntry> &entries, const std::string &comment)
{
	std::string image, central;
	for (const ZipEntry &e : entries)
	{
		// Noted before the local header is written, because the central record must point at the
		// header and not at the data.
		uint32_t offset = uint32_t(image.size());
		image += "PK\x03\x04";
		AppendLE16(image, 20);				// version needed
		AppendLE16(image, e.flags);
		AppendLE16(image, e.method);
		AppendLE32(image, 0);				// time and date
		AppendLE32(image, e.crc);
		AppendLE32(image, uint32_t(e.data.size()));
		AppendLE32(image, e.usize);
		AppendLE16(image, uint32_t(e.name.size()));
		AppendLE16(image, uint32_t(e.localExtra.size()));
		image += e.name + e.localExtra + e.data;

		central += "PK\x01\x02";
		AppendLE16(central, 20);			// version made by
		AppendLE16(central, 20);			// version needed
		AppendLE16(central, e.flags);
		AppendLE16(central, e.method);
		AppendLE32(central, 0);
		AppendLE32(central, e.crc);
		AppendLE32(central, uint32_t(e.data.size()));
		AppendLE32(central, e.usize);
		AppendLE16(central, uint32_t(e.name.size()));
		// The central extra field has its own length and may differ from the local one.
		AppendLE16(central, uint32_t(e.centralExtra.size()));
		AppendLE16(central, 0);				// comment length
		AppendLE16(central, 0);				// disk
		AppendLE16(central, 0);				// internal attributes
		AppendLE32(central, 0);				// external attributes
		AppendLE32(central, offset);
		central += e.name + e.centralExtra;
	}
	uint32_t diroffset = uint32_t(image.size());
	image += central;
	image += "PK\x05\x06";
	AppendLE16(image, 0);
	AppendLE16(image, 0);
	AppendLE16(image, uint32_t(entries.size()));
	AppendLE16(image, uint32_t(entries.size()));
	AppendLE32(image, uint32_t(central.size()));
	AppendLE32(image, diroffset);
	AppendLE16(image, uint32_t(comment.size()));
	image += comment;
	return image;
}

// The end record is 22 bytes without its comment: a 100-byte image with a 4-byte comment has it at
// 74. commentlen must be the length given to BuildZip.
size_t ZipEndRecordOffset(const std::string &image, size_t commentlen)
{
	return image.size() - commentlen - 22;
}

uint32_t ZipCentralDirOffset(const std::string &image, size_t commentlen)
{
	size_t end = ZipEndRecordOffset(image, commentlen);
	uint32_t v = 0;
	// The directory offset sits 16 bytes into the end record, after the signature, four 16-bit
	// fields and the directory size.
	for (int i = 0; i < 4; i++) v |= uint32_t(uint8_t(image[end + 16 + i])) << (8 * i);
	return v;
}

}
