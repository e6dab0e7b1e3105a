// The software renderer behind the renderer interface (see r_renderer.h).

#include <math.h>
#include <string.h>

#include "r_renderer.h"
#include "actor.h"
#include "d_player.h"
#include "c_console.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "d_player.h"
#include "info.h"
#include "i_system.h"
#include "m_png.h"
#include "r_bsp.h"
#include "r_main.h"
#include "r_3dfloors.h"
#include "r_plane.h"
#include "r_things.h"
#include "voxels.h"
#include "stats.h"
#include "textures.h"
#include "warptexture.h"
#include "v_palette.h"
#include "v_video.h"

FRenderer *Renderer;

FRenderer::FRenderer()
{
	Renderer = this;
}

FRenderer::~FRenderer()
{
	if (Renderer == this) Renderer = nullptr;
}

bool FSoftwareRenderer::UsesColormap() const
{
	return true;
}

void FSoftwareRenderer::PrecacheTexture(FTexture *tex, int cache)
{
	if (tex == nullptr) return;
	if (cache & (1 | 4 | 8))
	{
		// Asking for the spans too makes them now rather than in the first frame that draws.
		const FTexture::Span *spans;
		tex->GetColumn(0, &spans);
	}
	else if (cache != 0)
	{
		tex->GetPixels();
	}
	else
	{
		tex->Unload();
	}
}

void FSoftwareRenderer::RenderView(player_t *player)
{
	R_RenderActorView(R_SetViewCamera(player != nullptr ? player->mo : nullptr), false);
	FCanvasTextureInfo::UpdateAll();
}

void FSoftwareRenderer::RemapVoxels()
{
	for (unsigned i = 0; i < Voxels.Size(); ++i)
	{
		Voxels[i]->Remap();
	}
}

void FSoftwareRenderer::WriteSavePic(player_t *player, FILE *file, int width, int height)
{
	if (width < 2 || height < 2 || width > MAXWIDTH || height > MAXHEIGHT)
	{
		M_CreateDummyPNG(file);
		return;
	}
	DSimpleCanvas *pic = new DSimpleCanvas(width, height);
	pic->ObjectFlags |= OF_Fixed;
	pic->Lock();
	R_RenderViewToCanvas(R_SetViewCamera(player != nullptr ? player->mo : nullptr), pic, 0, 0, width, height, false);
	PalEntry palette[256];
	if (screen != nullptr)
	{
		screen->GetFlashedPalette(palette);
	}
	else
	{
		memcpy(palette, GPalette.Entries, sizeof(palette));
	}
	M_CreatePNG(file, pic->GetBuffer(), palette, SS_PAL, width, height, pic->GetPitch());
	pic->Unlock();
	pic->Destroy();
	pic->ObjectFlags |= OF_DeleteAllowed;
	delete pic;
}

void FSoftwareRenderer::DrawRemainingPlayerSprites()
{
	R_DrawRemainingPlayerSprites();
}

int FSoftwareRenderer::GetMaxViewPitch(bool down)
{
	return down ? 56 : 32;
}

void FSoftwareRenderer::OnModeSet()
{
	R_MultiresInit();
	RenderTarget = screen;
	if (screen != nullptr)
	{
		screen->Lock(true);
		R_SetupBuffer();
		screen->Unlock();
	}
}

void FSoftwareRenderer::ErrorCleanup()
{
	// A frame cut short may have left sky boxes entered and 3D-floor state behind.
	R_AbortSkyBoxes();
	while (CurrentSkybox > 0)
	{
		R_3D_DeleteHeights();
		R_3D_LeaveSkybox();
	}
	R_3D_ResetClip();
	R_3D_DeleteHeights();
	fakeActive = 0;
	fake3D = 0;
}

void FSoftwareRenderer::ClearBuffer(int color)
{
	if (RenderTarget == nullptr || RenderTarget->GetBuffer() == nullptr) return;
	memset(RenderTarget->GetBuffer(), color & 255, size_t(RenderTarget->GetPitch()) * RenderTarget->GetHeight());
}

void FSoftwareRenderer::Init()
{
	R_InitRenderer();
}

void FSoftwareRenderer::SetWindow(int windowSize, int fullWidth, int fullHeight, int stHeight, int trueratio)
{
	R_SWRSetWindow(windowSize, fullWidth, fullHeight, stHeight, trueratio);
}

void FSoftwareRenderer::SetupFrame(player_t *player)
{
	R_SetupColormap(player);
	R_SetupFreelook();
}

void FSoftwareRenderer::CopyStackedViewParameters()
{
	R_CopyStackedViewParameters();
}

void FSoftwareRenderer::RenderTextureView(FCanvasTexture *tex, AActor *viewpoint, int fov)
{
	BYTE *pixels = const_cast<BYTE *>(tex->GetPixels());
	DSimpleCanvas *canvas = tex->GetCanvas();
	if (pixels == nullptr || canvas == nullptr) return;
	float savedfov = LastFOV;
	BYTE *savecolormap = fixedcolormap;
	FSpecialColormap *savecm = realfixedcolormap;

	// The viewpoint is set up as any view is: a player's body looks through its player's
	// camera with the player's light, and quakes that reach it shake it.
	FViewCamera savedcamera = ViewCamera;
	AActor *cam = R_SetViewCamera(viewpoint);
	R_SetFOV(float(fov));
	R_RenderViewToCanvas(cam, canvas, 0, 0, tex->GetWidth(), tex->GetHeight(), tex->bFirstRender);
	R_SetFOV(savedfov);
	ViewCamera = savedcamera;
	// The canvas is row-major; walls and flats read the texture by columns.
	if (pixels == canvas->GetBuffer())
	{
		FTexture::FlipSquareBlockRemap(pixels, tex->GetWidth(), tex->GetHeight(), GPalette.IndexRemap);
	}
	else
	{
		FTexture::FlipNonSquareBlockRemap(pixels, canvas->GetBuffer(), tex->GetWidth(), tex->GetHeight(),
			canvas->GetPitch(), GPalette.IndexRemap);
	}
	tex->SetUpdated();
	fixedcolormap = savecolormap;
	realfixedcolormap = savecm;
}

sector_t *FSoftwareRenderer::FakeFlat(sector_t *sec, sector_t *tempsec, int *floorlightlevel, int *ceilinglightlevel, bool back)
{
	return R_FakeFlat(sec, tempsec, floorlightlevel, ceilinglightlevel, back);
}

// The best times of the wall pages, in seconds; infinity until a frame is timed. No pass runs the
// wall scan timer, so its page shows infinity.
static double bestwallcycles = HUGE_VAL, bestscancycles = HUGE_VAL;

static FString BestTime(double &best, double time)
{
	if (time != 0 && time < best) best = time;
	FString out;
	out.Format("%g", best);
	return out;
}

// The times of the last frame's passes; the whole frame's time comes from the game loop.
static FString FrameTimes(double frame, double walls, double planes, double masked)
{
	FString out;
	out.Format("frame=%04.1f ms  walls=%04.1f ms  planes=%04.1f ms  masked=%04.1f ms", frame, walls, planes, masked);
	return out;
}

static class FFPSStat : public FStat
{
public:
	FFPSStat() : FStat("fps") {}
	FString GetStats() override
	{
		return FrameTimes(double(FrameCycles), WallCycles.TimeMS(), PlaneCycles.TimeMS(), MaskedCycles.TimeMS());
	}
} FPSStat;

// The sums of every time the page was produced, and their average.
static double f_acc, w_acc, p_acc, m_acc;
static int acc_c;

static class FAccumulatedFPSStat : public FStat
{
public:
	FAccumulatedFPSStat() : FStat("fps_accumulated") {}
	FString GetStats() override
	{
		f_acc += double(FrameCycles);
		w_acc += WallCycles.TimeMS();
		p_acc += PlaneCycles.TimeMS();
		m_acc += MaskedCycles.TimeMS();
		acc_c++;
		FString out = FrameTimes(f_acc / acc_c, w_acc / acc_c, p_acc / acc_c, m_acc / acc_c);
		out.AppendFormat("  %d counts", acc_c);
		Printf(PRINT_LOG, "%s\n", out.GetChars());
		return out;
	}
} AccumulatedFPSStat;

static class FWallCyclesStat : public FStat
{
public:
	FWallCyclesStat() : FStat("wallcycles") {}
	FString GetStats() override { return BestTime(bestwallcycles, WallCycles.Time()); }
} WallCyclesStat;

static class FScanCyclesStat : public FStat
{
public:
	FScanCyclesStat() : FStat("scancycles") {}
	FString GetStats() override { return BestTime(bestscancycles, WallScanCycles.Time()); }
} ScanCyclesStat;

CCMD(clearwallcycles)
{
	bestwallcycles = HUGE_VAL;
}

CCMD(clearscancycles)
{
	bestscancycles = HUGE_VAL;
}
