// Frames per second of the renderer alone: a generated grid of rooms of different floor and
// ceiling heights, seen across from one corner, drawn at 320 x 200 and at 1920 x 1080 into an
// off-screen canvas on one core. The counters report the walls stored per frame.
#include <benchmark/benchmark.h>
#include <math.h>

#include "r_segs.h"
#include "../tests/support/mapgen.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

struct FBenchLevel
{
	FTestLevel level;

	FBenchLevel()
	{
		MakeRoomGrid(level, 24, 24, 192, 32);
		level.Finish();

		TexMan.Init();
		FTextureID wall = TexMan.AddTexture(new FPatternTexture("BWALL", TEXUSE_Wall, 64, 128, 32));
		FTextureID step = TexMan.AddTexture(new FPatternTexture("BSTEP", TEXUSE_Wall, 32, 32, 64));
		FTextureID floor = TexMan.AddTexture(new FPatternTexture("BFLOOR", TEXUSE_Flat, 64, 64, 96));
		FTextureID ceiling = TexMan.AddTexture(new FPatternTexture("BCEIL", TEXUSE_Flat, 64, 64, 128));
		SetRenderPalette();

		for (int i = 0; i < level.NumSectors; ++i)
		{
			sector_t &s = level.Sectors[i];
			int floorz = (i * 8) % 24, ceilz = 160 + (i * 16) % 48;
			s.floorplane.set(0, 0, FRACUNIT, -(floorz << FRACBITS));
			s.ceilingplane.set(0, 0, -FRACUNIT, ceilz << FRACBITS);
			s.planes[sector_t::floor].TexZ = floorz << FRACBITS;
			s.planes[sector_t::ceiling].TexZ = ceilz << FRACBITS;
			s.planes[sector_t::floor].Texture = floor;
			s.planes[sector_t::ceiling].Texture = ceiling;
			for (int p = 0; p < 2; ++p)
			{
				s.planes[p].xscale = s.planes[p].yscale = FRACUNIT;
				s.planes[p].alpha = FRACUNIT;
			}
			s.lightlevel = short(128 + (i * 16) % 128);
			s.ColorMap = &NormalLight;
		}
		for (int i = 0; i < level.NumSides; ++i)
		{
			side_t &sd = level.Sides[i];
			const line_t *line = sd.linedef;
			bool twosided = line->sidedef[1] != nullptr;
			for (int p = 0; p < 3; ++p)
			{
				sd.textures[p].xscale = sd.textures[p].yscale = FRACUNIT;
			}
			sd.SetTexture(side_t::mid, twosided ? FNullTextureID() : wall);
			sd.SetTexture(side_t::top, twosided ? step : FNullTextureID());
			sd.SetTexture(side_t::bottom, twosided ? step : FNullTextureID());
			double dx = line->dx / 65536.0, dy = line->dy / 65536.0;
			sd.TexelLength = WORD(sqrt(dx * dx + dy * dy));
		}

		vertexes = new vertex_t[level.VertexList.size()];
		memcpy(vertexes, level.Vertices.get(), sizeof(vertex_t) * level.VertexList.size());
		numvertexes = int(level.VertexList.size());
		for (size_t i = 0; i < level.LineList.size(); ++i)
		{
			level.Lines[i].v1 = &vertexes[level.LineList[i].v1];
			level.Lines[i].v2 = &vertexes[level.LineList[i].v2];
		}
		sectors = level.Sectors.get();
		numsectors = level.NumSectors;
		sides = level.Sides.get();
		numsides = level.NumSides;
		lines = level.Lines.get();
		numlines = int(level.LineList.size());
		BuildRenderNodes();
	}
};

void RenderFrames(benchmark::State &state, int width, int height)
{
	static FBenchLevel level;
	FTestCanvas canvas(width, height);
	FTestCamera cam;
	cam.x = 100;
	cam.y = 90;
	cam.z = 60;
	cam.angle = ANG45 + ANGLE_1 * 3;
	size_t walls = 0;
	for (auto _ : state)
	{
		RenderTestFrame(*canvas, cam);
		walls = size_t(ds_p - drawsegs);
	}
	state.counters["walls"] = double(walls);
	state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame320x200(benchmark::State &state)
{
	RenderFrames(state, 320, 200);
}
BENCHMARK(BM_Frame320x200)->Unit(benchmark::kMicrosecond);

void BM_Frame1920x1080(benchmark::State &state)
{
	RenderFrames(state, 1920, 1080);
}
BENCHMARK(BM_Frame1920x1080)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
