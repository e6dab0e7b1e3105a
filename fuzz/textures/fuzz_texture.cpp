// Feeds arbitrary bytes to one picture decoder as a lump of the lump directory, chosen at build
// time by FUZZ_FORMAT: the try-create test, then every way of reading the picture (pixels, each
// column with its spans, a true-colour copy, unload and decode again). The composite formats take
// the bytes as PNAMES and TEXTURE1 (split by a 16-bit length) or as a TEXTURES lump, over two
// small patches, and run the texture start-up on them; Build ART files run it as tiles000.art
// (tiles, offsets, animations and rotations). Bad data must be refused or drawn as far as
// it goes, never crash, hang or read outside the lump.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "bitmap.h"
#include "imagetextures.h"
#include "textures.h"
#include "w_wad.h"

#define FMT_patch 1
#define FMT_imgz 2
#define FMT_png 3
#define FMT_headerless 4
#define FMT_texturex 5
#define FMT_textures 6
#define FMT_pcx 7
#define FMT_tga 8
#define FMT_dds 9
#define FMT_art 10
#define CAT(a, b) a##b
#define XCAT(a, b) CAT(a, b)
#define FORMAT XCAT(FMT_, FUZZ_FORMAT)

static volatile int Sink;

// Reads the picture every way a drawer would.
static void Exercise(FTexture *tex)
{
	if (tex == nullptr) return;
	const BYTE *pix = tex->GetPixels();
	if (pix != nullptr && tex->GetWidth() > 0 && tex->GetHeight() > 0)
	{
		Sink = pix[size_t(tex->GetWidth()) * tex->GetHeight() - 1];
	}
	// Wide pictures: a sample of columns is enough.
	int step = tex->GetWidth() > 256 ? tex->GetWidth() / 256 : 1;
	for (int x = 0; x < tex->GetWidth() + 2; x += step)
	{
		const FTexture::Span *spans = nullptr;
		const BYTE *col = tex->GetColumn(x, &spans);
		for (; spans != nullptr && spans->Length != 0; spans++)
		{
			if (col != nullptr) Sink = col[spans->TopOffset + spans->Length - 1];
		}
	}
	if (size_t(tex->GetWidth()) * tex->GetHeight() <= 1 << 20)
	{
		FBitmap bmp;
		if (bmp.Create(tex->GetWidth(), tex->GetHeight()))
		{
			tex->CopyTrueColorPixels(&bmp, 0, 0, 1);
			tex->CopyTrueColorPixels(&bmp, -3, 2, 0);
		}
	}
	tex->Unload();
	pix = tex->GetPixels();
}

#if FORMAT == FMT_texturex || FORMAT == FMT_textures
static void Put16(std::string &s, int v)
{
	s += char(v & 255);
	s += char((v >> 8) & 255);
}

static std::string SolidPatch(int w, int h)
{
	std::string s;
	Put16(s, w);
	Put16(s, h);
	fuzz::Put32(s, 0);
	for (int x = 0; x < w; x++) fuzz::Put32(s, uint32_t(8 + 4 * w + x * (h + 5)));
	for (int x = 0; x < w; x++)
	{
		s += char(0);
		s += char(h);
		s += char(0);
		s += std::string(size_t(h), char(x + 1));
		s += char(0);
		s += char(255);
	}
	return s;
}
#endif

#if FORMAT == FMT_texturex
// The two faults of TEXTURE lumps that end the program on purpose: a negative patch count and a
// patch index outside PNAMES. Inputs that hold them are passed over.
static bool EndsTheProgram(const std::string &pnames, const std::string &tex)
{
	auto rd32 = [](const std::string &s, size_t o) {
		return int32_t(uint8_t(s[o]) | (uint8_t(s[o + 1]) << 8) | (uint8_t(s[o + 2]) << 16) | (uint32_t(uint8_t(s[o + 3])) << 24));
	};
	auto rd16 = [](const std::string &s, size_t o) { return int16_t(uint8_t(s[o]) | (uint8_t(s[o + 1]) << 8)); };
	if (tex.size() < 4) return false;
	int64_t numpatches = pnames.size() >= 4 ? rd32(pnames, 0) : 0;
	int64_t room = pnames.size() >= 4 ? (int64_t(pnames.size()) - 4) / 8 : 0;
	if (numpatches > room) numpatches = room;
	// A negative PNAMES count stops the reading before any record.
	if (numpatches < 0) return false;
	int64_t count = rd32(tex, 0);
	if (count < 0 || int64_t(tex.size()) < 4 * (count + 1)) return false;
	for (int form = 0; form < 2; form++)
	{
		size_t header = form ? 18 : 22, patch = form ? 6 : 10;
		for (int64_t i = 0; i < count; i++)
		{
			uint32_t ofs = uint32_t(rd32(tex, 4 + 4 * size_t(i)));
			if (uint64_t(ofs) + header > tex.size()) break;
			int n = rd16(tex, ofs + header - 2);
			if (n < 0) return true;
			if (uint64_t(ofs) + header + uint64_t(n) * patch > tex.size()) continue;
			for (int p = 0; p < n; p++)
			{
				int idx = rd16(tex, ofs + header + p * patch + 4);
				if (idx < 0 || idx >= numpatches) return true;
			}
		}
	}
	return false;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	std::string bytes((const char *)data, size);
	try
	{
#if FORMAT == FMT_art
		// Build tiles are found by file name, so the bytes go into a folder mounted as an archive.
		fuzz::QuietConsole();
		fuzz::ClearScratchDir();
		fuzz::WriteScratchFile("art/tiles000.art", bytes.data(), bytes.size());
		TArray<FString> files;
		files.Push((fuzz::ScratchDir() + "/art").c_str());
		Wads.InitMultipleFiles(files);
		TexMan.Init();
		for (int i = 1; i < TexMan.NumTextures(); i++)
		{
			Exercise(TexMan.ByIndex(i));
		}
		TexMan.UpdateAnimations(1000);
		TexMan.DeleteAll();
#elif FORMAT == FMT_texturex || FORMAT == FMT_textures
		std::vector<std::pair<std::string, std::string>> lumps = {
			{ "PA", SolidPatch(4, 4) }, { "PB", SolidPatch(3, 256) },
		};
#if FORMAT == FMT_texturex
		if (bytes.size() < 2) return 0;
		size_t split = (uint8_t(bytes[0]) | (uint8_t(bytes[1]) << 8)) % (bytes.size() - 1);
		std::string pnames = bytes.substr(2, split), texture1 = bytes.substr(2 + split);
		if (EndsTheProgram(pnames, texture1)) return 0;
		lumps.push_back({ "PNAMES", pnames });
		lumps.push_back({ "TEXTURE1", texture1 });
#else
		lumps.push_back({ "TEXTURES", bytes });
#endif
		fuzz::MountLumps(lumps);
		try
		{
			TexMan.Init();
		}
		catch (CRecoverableError &)
		{
		}
		for (int i = 1; i < TexMan.NumTextures(); i++)
		{
			Exercise(TexMan.ByIndex(i));
		}
		TexMan.DeleteAll();
#else
		// The automap page is known by its name.
		fuzz::MountLumps({ { "AUTOPAGE", bytes } });
		FWadLump reader = Wads.OpenLumpNum(0);
#if FORMAT == FMT_patch
		FTexture *tex = PatchTexture_TryCreate(reader, 0);
#elif FORMAT == FMT_imgz
		FTexture *tex = IMGZTexture_TryCreate(reader, 0);
#elif FORMAT == FMT_png
		FTexture *tex = PNGTexture_TryCreate(reader, 0);
#elif FORMAT == FMT_pcx
		FTexture *tex = PCXTexture_TryCreate(reader, 0);
#elif FORMAT == FMT_tga
		FTexture *tex = TGATexture_TryCreate(reader, 0);
#elif FORMAT == FMT_dds
		FTexture *tex = DDSTexture_TryCreate(reader, 0);
#else
		FTexture *tex = RawPageTexture_TryCreate(reader, 0);
		if (tex == nullptr) tex = EmptyTexture_TryCreate(reader, 0);
		if (tex == nullptr) tex = AutomapTexture_TryCreate(reader, 0);
		if (tex == nullptr) tex = FlatTexture_TryCreate(reader, 0);
#endif
		if (tex != nullptr) tex->HackHack(256);
		Exercise(tex);
		delete tex;
#endif
	}
	catch (CRecoverableError &)
	{
	}
	Wads.DeleteAll();
	return 0;
}
