// Speed of the texture paths a level start and the drawers lean on: decoding a patch and building
// its span lists, composing a wall texture from patches, and the true-colour row converters.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "../fuzz/fuzz_support.h"
#include "bitmap.h"
#include "textures.h"
#include "w_wad.h"

static void Put16(std::string &s, int v)
{
	s += char(v & 255);
	s += char((v >> 8) & 255);
}

// A w x h patch of three posts a column with gaps between them.
static std::string GappedPatch(int w, int h)
{
	std::string head, body;
	Put16(head, w);
	Put16(head, h);
	fuzz::Put32(head, 0);
	std::string table;
	int third = h / 3;
	for (int x = 0; x < w; x++)
	{
		fuzz::Put32(table, uint32_t(8 + 4 * w + body.size()));
		for (int p = 0; p < 3; p++)
		{
			int len = third - 4;
			body += char(p * third);
			body += char(len);
			body += char(0);
			for (int y = 0; y < len; y++) body += char(1 + ((x + y) & 127));
			body += char(0);
		}
		body += char(255);
	}
	return head + table + body;
}

// Mounts a patch, PNAMES and a TEXTURE1 of one 256 x 128 wall of eight patches, and
// starts the texture manager on it.
static void MountTextures()
{
	static bool done;
	if (done) return;
	done = true;
	std::vector<std::pair<std::string, std::string>> lumps;
	lumps.push_back({ "PATCH", GappedPatch(64, 128) });
	std::string pnames;
	fuzz::Put32(pnames, 1);
	pnames += std::string("PATCH\0\0\0", 8);
	lumps.push_back({ "PNAMES", pnames });
	std::string tex;
	fuzz::Put32(tex, 1);
	fuzz::Put32(tex, 8);
	tex += std::string("WALL\0\0\0\0", 8);
	fuzz::Put32(tex, 0);
	Put16(tex, 256);
	Put16(tex, 128);
	fuzz::Put32(tex, 0);
	Put16(tex, 8);
	for (int i = 0; i < 8; i++)
	{
		Put16(tex, (i % 4) * 64 + (i / 4) * 17);
		Put16(tex, (i / 4) * 40 - 20);
		Put16(tex, 0);
		fuzz::Put32(tex, 0);
	}
	lumps.push_back({ "TEXTURE1", tex });

	fuzz::MountLumps(lumps);
	TexMan.Init();
}

static void BM_PatchDecodeAndSpans(benchmark::State &state)
{
	MountTextures();
	FTexture *patch = TexMan.FindTexture("PATCH", TEXUSE_Patch);
	for (auto _ : state)
	{
		patch->Unload();
		benchmark::DoNotOptimize(patch->GetPixels());
		FTexture::Span **spans = patch->CreateSpans(patch->GetPixels());
		benchmark::DoNotOptimize(spans);
		patch->FreeSpans(spans);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * patch->GetWidth() * patch->GetHeight());
}

static void BM_CompositeWall(benchmark::State &state)
{
	MountTextures();
	// The only record of TEXTURE1 is the first-defined one.
	FTexture *wall = TexMan.FindTexture("WALL", TEXUSE_Wall, TEXFIND_KeepFirstDefined);
	for (auto _ : state)
	{
		wall->Unload();
		benchmark::DoNotOptimize(wall->GetPixels());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * wall->GetWidth() * wall->GetHeight());
}

static void BM_CopyRGBA(benchmark::State &state)
{
	const int size = 256;
	std::vector<BYTE> src(size_t(size) * size * 4);
	for (size_t i = 0; i < src.size(); i++) src[i] = BYTE(i * 13);
	FBitmap bmp;
	bmp.Create(size, size);
	FCopyInfo inf = { int(state.range(0)), 0, { 0, 0, 0, 0 }, 32768, 32768 };
	for (auto _ : state)
	{
		bmp.CopyPixelDataRGB(0, 0, src.data(), size, size, 4, size * 4, 0, CF_RGBA, &inf);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}

BENCHMARK(BM_PatchDecodeAndSpans);
BENCHMARK(BM_CompositeWall);
BENCHMARK(BM_CopyRGBA)->Arg(BLEND_COPY)->Arg(BLEND_BLEND)->Arg(BLEND_OVERLAY);

BENCHMARK_MAIN();
