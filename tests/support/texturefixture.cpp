/*
 * Makes texture test data in memory: one-colour textures, a grey palette, and the bytes of
 * patches, name lists, texture lumps and PNG files. The builders append fields to strings through
 * small writers, low byte first for the game's lumps and high byte first for PNG. Where a lump
 * needs offsets, its table and body grow side by side and are joined at the end.
 */
#include "texturefixture.h"

#include <string.h>
#include <zlib.h>

#include "colormatcher.h"
#include "colormaps.h"
#include "v_palette.h"
#include "v_video.h"

namespace testsupport
{

namespace
{

class FSolidTexture : public FTexture
{
public:
	FSolidTexture(const char *name, int usetype, int width, int height, BYTE color)
		: FTexture(name), Color(color)
	{
		UseType = BYTE(usetype);
		Width = WORD(width);
		Height = WORD(height);
		Masked = false;
		CalcBitSize();
	}
	~FSolidTexture()
	{
		Unload();
		// Unload drops only the pixels, so the spans last until here.
		if (Spans != nullptr) FreeSpans(Spans);
	}

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		return PixelColumn(GetPixels(), Spans, column, spans_out);
	}
	const BYTE *GetPixels() override
	{
		if (Pixels == nullptr)
		{
			size_t size = size_t(Width) * Height;
			Pixels = new BYTE[size > 0 ? size : 1];
			memset(Pixels, Color, size);
		}
		return Pixels;
	}
	void Unload() override
	{
		delete[] Pixels;
		// Null makes the next GetPixels fill a new buffer, and lets the destructor call Unload
		// again without a double free.
		Pixels = nullptr;
	}

private:
	BYTE Color;
	BYTE *Pixels = nullptr;
	Span **Spans = nullptr;
};

void Put16(std::string &s, int v)
{
	s += char(v & 255);
	s += char((v >> 8) & 255);
}

void Put32(std::string &s, uint32_t v)
{
	Put16(s, int(v & 0xffff));
	Put16(s, int(v >> 16));
}

void PutBE(std::string &s, uint32_t v)
{
	s += char(v >> 24);
	s += char((v >> 16) & 255);
	s += char((v >> 8) & 255);
	s += char(v & 255);
}

std::string Name8(const std::string &name)
{
	// Longer names are cut, and a name of exactly eight characters gets no terminating zero.
	std::string n = name.substr(0, 8);
	n.resize(8, '\0');
	return n;
}

}

FTexture *NewSolidTexture(const char *name, int usetype, int width, int height, BYTE color)
{
	return new FSolidTexture(name, usetype, width, height, color);
}

void SetTestPalette()
{
	BYTE pal[768];
	for (int i = 0; i < 256; i++)
	{
		// Entry 255 is black like entry 0, so the grey ramp ends at 254.
		int v = i == 255 ? 0 : i;
		pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = BYTE(v);
	}
	GPalette.SetPalette(pal);
	GPalette.MakeGoodRemap();
	ColorMatcher.SetPalette(GPalette.Entries);
	BuildTransTable(GPalette.Entries);
	FTexture::InitGrayMap();
	R_InitColormaps();
}

std::string BuildPatch(int width, int height, int left, int top, const std::vector<std::vector<Post>> &columns)
{
	std::string head;
	Put16(head, width);
	Put16(head, height);
	Put16(head, left);
	Put16(head, top);
	std::string body;
	// Offsets count from the start of the patch, past 8 header bytes and 4 per column: with two
	// columns the first one's posts start at 16.
	size_t base = 8 + 4 * columns.size();
	std::string table;
	for (const std::vector<Post> &col : columns)
	{
		Put32(table, uint32_t(base + body.size()));
		for (const Post &p : col)
		{
			body += char(p.delta);
			body += char(p.pixels.size());
			body += char(0);
			body += p.pixels;
			body += char(0);
		}
		// A delta byte of 255 ends the column, so no post may use that delta; a column without
		// posts is this byte alone.
		body += char(255);
	}
	return head + table + body;
}

std::string BuildPNames(const std::vector<std::string> &names)
{
	std::string s;
	Put32(s, uint32_t(names.size()));
	for (const std::string &n : names) s += Name8(n);
	return s;
}

std::string BuildTextureLump(const std::vector<TextureRecord> &records, bool shortform)
{
	std::string dir, body;
	Put32(dir, uint32_t(records.size()));
	size_t base = 4 + 4 * records.size();
	for (const TextureRecord &r : records)
	{
		Put32(dir, uint32_t(base + body.size()));
		body += Name8(r.name);
		Put16(body, r.flags);
		body += char(r.xscale);
		body += char(r.yscale);
		Put16(body, r.width);
		Put16(body, r.height);
		// The short form leaves out four bytes here and four per patch, so a record with one patch
		// takes 24 bytes instead of 32.
		if (!shortform) Put32(body, 0);
		Put16(body, int(r.patches.size()));
		for (const TexturePatch &p : r.patches)
		{
			Put16(body, p.x);
			Put16(body, p.y);
			Put16(body, p.patch);
			if (!shortform)
			{
				Put16(body, 1);
				Put16(body, 0);
			}
		}
	}
	return dir + body;
}

std::string PNGChunk(const std::string &type, const std::string &data)
{
	std::string s;
	PutBE(s, uint32_t(data.size()));
	std::string td = type + data;
	s += td;
	PutBE(s, uint32_t(crc32(0, (const Bytef *)td.data(), uInt(td.size()))));
	return s;
}

std::string BuildPNG(int width, int height, int bitdepth, int colortype, const std::string &rows,
	const std::vector<std::pair<std::string, std::string>> &chunks, int interlace)
{
	std::string png("\x89PNG\r\n\x1a\n", 8);
	std::string ihdr;
	PutBE(ihdr, uint32_t(width));
	PutBE(ihdr, uint32_t(height));
	ihdr += char(bitdepth);
	ihdr += char(colortype);
	ihdr += char(0);
	ihdr += char(0);
	ihdr += char(interlace);
	png += PNGChunk("IHDR", ihdr);
	for (const auto &c : chunks) png += PNGChunk(c.first, c.second);

	// Unfiltered rows: a 0 filter byte before each.
	std::string raw;
	// The row length comes from the data, not from width and bit depth, so the caller passes equal
	// rows already packed: 12 bytes at height 3 give 4 each.
	size_t rowlen = height > 0 ? rows.size() / size_t(height) : 0;
	for (int y = 0; y < height; y++)
	{
		raw += char(0);
		raw += rows.substr(size_t(y) * rowlen, rowlen);
	}
	uLongf len = compressBound(uLong(raw.size()));
	std::string packed(len, '\0');
	compress((Bytef *)&packed[0], &len, (const Bytef *)raw.data(), uLong(raw.size()));
	// compress has set len to the size it used, so the spare room from compressBound is cut off.
	packed.resize(len);
	png += PNGChunk("IDAT", packed);
	png += PNGChunk("IEND", "");
	return png;
}

}
