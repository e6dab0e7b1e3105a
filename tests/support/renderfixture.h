// What the renderer's tests and benchmark need to draw a frame: textures drawn procedurally, a
// palette with its light tables, nodes built for the loaded level, and one call that renders a
// view from a fixed camera into a canvas. Header-only, so the benchmark can use it without the
// test libraries.
#ifndef TESTS_SUPPORT_RENDERFIXTURE_H
#define TESTS_SUPPORT_RENDERFIXTURE_H

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <functional>
#include <utility>
#include <vector>

#include "p_nodecheck.h"
#include "actor.h"
#include "colormatcher.h"
#include "d_net.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "nodebuild.h"
#include "p_nodes.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_state.h"
#include "r_things.h"
#include "sprites.h"
#include "tables.h"
#include "textures.h"
#include "v_palette.h"
#include "v_video.h"
#include "mapgen.h"

namespace testsupport
{

// A texture whose pixels are computed: index base + (y * 8 / height) * 4, plus 2 in every other
// 8-texel column band and 1 on the first row and column, so that the rows, the columns, the
// repeat and the edges of a texture all show in a frame.
class FPatternTexture : public FTexture
{
public:
	FPatternTexture(const char *name, int usetype, int width, int height, int base)
		: FTexture(name)
	{
		UseType = BYTE(usetype);
		Width = WORD(width);
		Height = WORD(height);
		Masked = 0;
		CalcBitSize();
		Pixels.resize(size_t(width) * height);
		for (int x = 0; x < width; ++x)
		{
			for (int y = 0; y < height; ++y)
			{
				int v = base + (y * 8 / height) * 4 + ((x >> 3) & 1) * 2 + (x == 0 || y == 0);
				Pixels[size_t(x) * height + y] = BYTE(v);
			}
		}
	}
	~FPatternTexture() override
	{
		if (Spans != nullptr) FreeSpans(Spans);
	}
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		return PixelColumn(Pixels.data(), Spans, column, spans_out);
	}
	const BYTE *GetPixels() override { return Pixels.data(); }
	void Unload() override {}

private:
	std::vector<BYTE> Pixels;
	Span **Spans = nullptr;
};

// A texture painted by a function of the texel; index 0 is transparent, and a texture with any
// transparent texel is masked, as sprites and masked walls are. The offsets place sprites.
class FPaintedTexture : public FTexture
{
public:
	FPaintedTexture(const char *name, int usetype, int width, int height,
		const std::function<BYTE(int x, int y)> &paint, int leftoffset = 0, int topoffset = 0)
		: FTexture(name)
	{
		UseType = BYTE(usetype);
		Width = WORD(width);
		Height = WORD(height);
		LeftOffset = SWORD(leftoffset);
		TopOffset = SWORD(topoffset);
		Masked = 0;
		CalcBitSize();
		Pixels.resize(size_t(width) * height);
		for (int x = 0; x < width; ++x)
		{
			for (int y = 0; y < height; ++y)
			{
				BYTE v = paint(x, y);
				Pixels[size_t(x) * height + y] = v;
				if (v == 0) Masked = 1;
			}
		}
	}
	~FPaintedTexture() override
	{
		if (Spans != nullptr) FreeSpans(Spans);
	}
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		return PixelColumn(Pixels.data(), Spans, column, spans_out);
	}
	const BYTE *GetPixels() override { return Pixels.data(); }
	void Unload() override {}

private:
	std::vector<BYTE> Pixels;
	Span **Spans = nullptr;
};

// A palette of eight ramps of 32 colours (grey, red, green, blue, yellow, cyan, magenta and
// orange), so that light levels and textures keep apart in a frame; then the light tables.
inline void SetRenderPalette()
{
	static const int ramps[8][3] = {
		{ 8, 8, 8 }, { 8, 2, 2 }, { 2, 8, 2 }, { 2, 2, 8 }, { 8, 8, 2 }, { 2, 8, 8 }, { 8, 2, 8 }, { 8, 5, 2 },
	};
	BYTE pal[768];
	for (int i = 0; i < 256; ++i)
	{
		const int *r = ramps[i / 32];
		int step = i % 32;
		for (int c = 0; c < 3; ++c)
		{
			int v = step * r[c] + step / 2;
			pal[i * 3 + c] = BYTE(v > 255 ? 255 : v);
		}
	}
	GPalette.SetPalette(pal);
	GPalette.MakeGoodRemap();
	ColorMatcher.SetPalette(GPalette.Entries);
	BuildTransTable(GPalette.Entries);
	R_InitColormaps();
}

// Builds the loaded level's nodes with the node builder and gives every subsector its sector.
// The level arrays (vertexes, sides, lines, sectors) must be set, vertexes made with new[]: it is
// replaced by the builder's own array, which the level's tear-down frees.
inline void BuildRenderNodes()
{
	FNodeBuilder::FLevel data = { vertexes, numvertexes, sides, numsides, lines, numlines, 0, 0, 0, 0 };
	data.FindMapBounds();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	FNodeBuilder builder(data, spots, anchors, false);
	delete[] vertexes;
	builder.Extract(nodes, numnodes, segs, glsegextras, numsegs, subsectors, numsubsectors,
		vertexes, numvertexes);
	for (int i = 0; i < numsubsectors; ++i)
	{
		subsector_t &ss = subsectors[i];
		for (DWORD j = 0; j < ss.numlines; ++j)
		{
			if (ss.firstline[j].sidedef != nullptr)
			{
				ss.sector = ss.render_sector = ss.firstline[j].sidedef->sector;
				break;
			}
		}
	}
	gamenodes = nodes;
	numgamenodes = numnodes;
	P_ResetPointLocator();
	gamesubsectors = subsectors;
	numgamesubsectors = numsubsectors;
}

// A generated grid of rooms made the current level, with textures, heights that differ from room
// to room (so two-sided lines have upper and lower walls), light and nodes. Tests change the
// sectors and sides afterwards; the nodes do not depend on them. The level arrays are the
// current level's until the grid goes away.
class FRenderGrid
{
public:
	FTestLevel level;

	// A warp above 0 moves every vertex by up to that many units (WarpVertices).
	FRenderGrid(int columns, int rows, int cellSize, int chamfer, int warp = 0)
	{
		MakeRoomGrid(level, columns, rows, cellSize, chamfer);
		WarpVertices(level, warp);
		level.Finish();

		TexMan.Init();
		FTextureID wall = TexMan.AddTexture(new FPatternTexture("GWALL", TEXUSE_Wall, 64, 128, 32));
		FTextureID step = TexMan.AddTexture(new FPatternTexture("GSTEP", TEXUSE_Wall, 32, 32, 64));
		FTextureID floor = TexMan.AddTexture(new FPatternTexture("GFLOOR", TEXUSE_Flat, 64, 64, 96));
		FTextureID ceiling = TexMan.AddTexture(new FPatternTexture("GCEIL", TEXUSE_Flat, 64, 64, 128));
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
		level.SetLevelGlobals();
		BuildRenderNodes();
	}

	~FRenderGrid()
	{
		P_DiscardNodes();
		gamenodes = nullptr;
		numgamenodes = 0;
		P_ResetPointLocator();
		gamesubsectors = nullptr;
		numgamesubsectors = 0;
		delete[] vertexes;
		vertexes = nullptr;
		numvertexes = 0;
		sectors = nullptr;
		numsectors = 0;
		sides = nullptr;
		numsides = 0;
		lines = nullptr;
		numlines = 0;
	}

	FRenderGrid(const FRenderGrid &) = delete;
	FRenderGrid &operator=(const FRenderGrid &) = delete;
};

// Things that stand in for spawned actors in the renderer's benchmarks: live actors of no class of
// their own whose records are zeroed but for the fields that projection reads, one 32 x 56 sprite
// ("BNCH") with transparent holes, every fifth thing translucent, linked into the sectors of the
// current level at the places given. They are never ticked or looked at by anything else; the
// collector leaves them alone until they go.
class FStandInThings
{
public:
	explicit FStandInThings(const std::vector<std::pair<double, double>> &places)
	{
		TexMan.AddTexture(new FPaintedTexture("BNCHA0", TEXUSE_Sprite, 32, 56,
			[](int x, int y) { return BYTE(((x / 4 + y / 4) & 3) == 0 ? 0 : 160 + y / 2); }, 16, 56));
		InitSpriteList();
		int sprite = GetSpriteIndex("BNCH");
		R_InitSprites();
		for (size_t i = 0; i < places.size(); ++i)
		{
			AActor *a = new AActor;
			a->ObjectFlags |= OF_Fixed;
			memset(static_cast<FActorRecord *>(a), 0, sizeof(FActorRecord));
			a->fadedir = 0;
			a->x = fixed_t(places[i].first * 65536);
			a->y = fixed_t(places[i].second * 65536);
			a->sprite = WORD(sprite);
			a->scaleX = a->scaleY = FRACUNIT;
			a->RenderStyle = i % 5 == 0 ? STYLE_Translucent : STYLE_Normal;
			a->alpha = FRACUNIT / 2;
			a->Sector = P_PointInSector(a->x, a->y);
			a->z = a->Sector->floorplane.ZatPoint(a->x, a->y);
			a->sectorNext = a->Sector->thinglist;
			a->Sector->thinglist = a;
			Things.push_back(a);
		}
	}
	~FStandInThings()
	{
		for (AActor *a : Things)
		{
			a->Sector->thinglist = nullptr;
		}
		for (AActor *a : Things)
		{
			// Linked by hand, not into the world: nothing for the unlink to undo.
			a->sectorNext = nullptr;
			a->ObjectFlags &= ~OF_Fixed;
			a->Destroy();
		}
	}
	FStandInThings(const FStandInThings &) = delete;
	FStandInThings &operator=(const FStandInThings &) = delete;

	// Places in rows of ten across a view from (x, y) along angle degrees, the first row at
	// distance units, each next one step units further; within a row spread wider with distance.
	static std::vector<std::pair<double, double>> Rows(int count, double x, double y, double angle,
		double distance, double step)
	{
		std::vector<std::pair<double, double>> places;
		double ang = angle * M_PI / 180;
		for (int i = 0; i < count; ++i)
		{
			double d = distance + (i / 10) * step, off = ((i % 10) - 4.5) * d * 0.09;
			places.push_back(std::make_pair(x + d * cos(ang) - off * sin(ang), y + d * sin(ang) + off * cos(ang)));
		}
		return places;
	}

private:
	std::vector<AActor *> Things;
};

// A digest of the canvas's pixels, for benchmarks whose pictures must not change with speed work.
inline uint64_t CanvasDigest(DSimpleCanvas &canvas)
{
	uint64_t digest = 14695981039346656037ull;
	const BYTE *buffer = canvas.GetBuffer();
	for (int y = 0; y < canvas.GetHeight(); ++y)
	{
		for (int x = 0; x < canvas.GetWidth(); ++x)
		{
			digest = (digest ^ buffer[size_t(y) * canvas.GetPitch() + x]) * 1099511628211ull;
		}
	}
	return digest;
}

// A locked canvas that the collector leaves alone while it lives (a canvas is a collected object).
class FTestCanvas
{
public:
	FTestCanvas(int width, int height) : Canvas(new DSimpleCanvas(width, height))
	{
		Canvas->ObjectFlags |= OF_Fixed;
		Canvas->Lock();
	}
	~FTestCanvas()
	{
		Canvas->Unlock();
		Canvas->Destroy();
		Canvas->ObjectFlags |= OF_DeleteAllowed;
		delete Canvas;
	}
	FTestCanvas(const FTestCanvas &) = delete;
	FTestCanvas &operator=(const FTestCanvas &) = delete;

	DSimpleCanvas &operator*() { return *Canvas; }
	DSimpleCanvas *operator->() { return Canvas; }

private:
	DSimpleCanvas *Canvas;
};

// Sets up a level view of width x height with a field of view of 90 degrees and no camera, as
// the tests of the view's parts start from.
inline void SetUpTestView(int width, int height)
{
	R_InitTables();
	R_SetFOV(90.f);
	R_SetWindow(12, width, height, height);
	camera = nullptr;
	viewpitch = 0;
	R_SetupFreelook();
}

// A camera for frames: position and angles of the eye.
struct FTestCamera
{
	int x = 0, y = 0, z = 41;	// map units; z is the eye's height
	angle_t angle = 0;
	int pitch = 0;
	float fov = 90.f;
	AActor *actor = nullptr;	// the viewing actor; a stand-in without a player when null
};

// Stands for the camera actor: a zeroed record, so that the renderer finds no player behind it
// and otherwise uses only its address.
inline AActor *TestCameraActor()
{
	alignas(AActor) static unsigned char actor[sizeof(AActor)];
	return reinterpret_cast<AActor *>(actor);
}

// Renders the view from the camera into the canvas, whole, at tic fraction 1.0, after clearing
// it to the colour given (0 unless asked). The caller holds the canvas locked. False when the
// renderer refused the size.
inline bool RenderTestFrame(DSimpleCanvas &canvas, const FTestCamera &cam, BYTE clear = 0)
{
	static bool tables;
	if (!tables)
	{
		tables = true;
		R_InitTables();
		R_InitRenderer();
	}
	ViewCamera.actor = cam.actor != nullptr ? cam.actor : TestCameraActor();
	if (cam.actor != nullptr) ViewCamera.player = cam.actor->player;
	ViewCamera.x = cam.x << FRACBITS;
	ViewCamera.y = cam.y << FRACBITS;
	ViewCamera.z = cam.z << FRACBITS;
	ViewCamera.angle = cam.angle;
	ViewCamera.pitch = cam.pitch;
	r_NoInterpolate = true;
	R_SetFOV(cam.fov);
	memset(canvas.GetBuffer(), clear, size_t(canvas.GetPitch()) * canvas.GetHeight());
	return R_RenderViewToCanvas(ViewCamera.actor, &canvas, 0, 0, canvas.GetWidth(), canvas.GetHeight());
}

}

#endif
