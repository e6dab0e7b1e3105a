// The view set-up, the view math and the frame driver (see r_main.h).

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "r_main.h"
#include "r_3dfloors.h"
#include "r_sky.h"
#include "actor.h"
#include "farchive.h"
#include "r_renderer.h"
#include "warptexture.h"
#include "r_things.h"
#include "r_translate.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "d_net.h"
#include "gamestat.h"
#include "g_game.h"
#include "d_event.h"
#include "name.h"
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
#include <stdint.h>
#include "basictypes.h"
#include "textures.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "p_conversation.h"
#include "s_sndseq.h"
#include "a_lightning.h"
#include "a_action.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "a_sectoraction.h"
#include "p_acs.h"
#include "p_teleport.h"
#include "p_actoreffects.h"
#include "p_trace.h"
#include "p_enemy.h"
#include "a_quake.h"
#include "a_specialspot.h"
#include "a_sharedglobal.h"
#include "a_kestelweapons.h"
#include "announcer.h"
#include "s_playersound.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_fixed.h"
#include "templates.h"
#include "m_random.h"
#include "p_nodecheck.h"
#include "p_use.h"
#include "p_effect.h"
#include "po_man.h"
#include "d_player.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "r_interpolate.h"
#include "r_plane.h"
#include "r_renderer.h"
#include "r_segs.h"
#include "r_state.h"
#include "stats.h"
#include "tables.h"
#include "v_palette.h"
#include "v_font.h"
#include "v_video.h"

EXTERN_CVAR(Bool, cl_capfps);

//==========================================================================
//
// Angles and distances
//
//==========================================================================

angle_t tantoangle[2049];

void R_InitPointToAngle()
{
	for (int i = 0; i <= 2048; i++)
	{
		double f = atan2((double)i, 2048.0) / 6.28318530718;
		tantoangle[i] = (angle_t)(f * 4294967295.0);
	}
}

// Angles are asked for while maps load, long before the renderer starts; the table is ready
// from the start.
static struct FPointToAngleInit
{
	FPointToAngleInit() { R_InitPointToAngle(); }
} PointToAngleInit;

angle_t SlopeDiv(unsigned int num, unsigned int den)
{
	if (den < 512) return 0x1FFFFFFF;
	unsigned int ans = (num << 3) / (den >> 8);
	return ans <= 2048 ? tantoangle[ans] : 0x1FFFFFFF;
}

angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2)
{
	// The differences of two fixed values can leave 32 bits; they wrap like the coordinates do.
	int x = (int)((unsigned)x2 - (unsigned)x1);
	int y = (int)((unsigned)y2 - (unsigned)y1);

	if (x == 0 && y == 0) return 0;

	if (x > 0x1FFFFFFE || x < -0x1FFFFFFE || y > 0x1FFFFFFE || y < -0x1FFFFFFE)
	{
		// The octant division below would overflow.
		double ang = atan2((double)y, (double)x) * 683565275.5764316;
		return (angle_t)(int64_t)floor(ang + 0.5);
	}

	if (x >= 0)
	{
		if (y >= 0)
		{
			return x > y ? SlopeDiv(y, x) : 0x3FFFFFFF - SlopeDiv(x, y);
		}
		y = -y;
		return x > y ? 0u - SlopeDiv(y, x) : 0xC0000000 + SlopeDiv(x, y);
	}
	x = -x;
	if (y >= 0)
	{
		return x > y ? 0x7FFFFFFF - SlopeDiv(y, x) : 0x40000000 + SlopeDiv(x, y);
	}
	y = -y;
	return x > y ? 0x80000000 + SlopeDiv(y, x) : 0xBFFFFFFF - SlopeDiv(x, y);
}

fixed_t R_PointToDist2(fixed_t dx, fixed_t dy)
{
	// Magnitudes in unsigned arithmetic, so that the most negative value has one too.
	uint32_t a = dx < 0 ? 0u - uint32_t(dx) : uint32_t(dx);
	uint32_t b = dy < 0 ? 0u - uint32_t(dy) : uint32_t(dy);
	if (a < b) std::swap(a, b);
	if (a == 0) return 0;
	a = a > 0x7FFFFFFF ? 0x7FFFFFFF : a;
	b = b > 0x7FFFFFFF ? 0x7FFFFFFF : b;
	int index = SafeDivScale16(int(b), int(a)) >> 5;
	if (index > 2048) index = 2048;
	angle_t angle = tantoangle[index];
	return SafeDivScale16(int(a), finecosine[angle >> ANGLETOFINESHIFT]);
}

subsector_t *R_PointInSubsector(fixed_t x, fixed_t y)
{
	if (numnodes == 0) return subsectors;
	node_t *node = nodes + numnodes - 1;
	for (;;)
	{
		void *child = node->children[R_PointOnSide(x, y, node)];
		if ((size_t)child & 1)
		{
			return (subsector_t *)((BYTE *)child - 1);
		}
		node = (node_t *)child;
	}
}

//==========================================================================
//
// View globals
//
//==========================================================================

FViewCamera ViewCamera;
TArray<InterpolationViewer> PastViewers;
static bool NoInterpolateView;

AActor *camera;
fixed_t viewx, viewy, viewz;
angle_t viewangle;
int viewpitch;
fixed_t viewsin, viewcos, viewtansin, viewtancos;
sector_t *viewsector;
int extralight;
fixed_t r_TicFrac = FRACUNIT;
uint32_t r_FrameTime;
bool r_showviewer;
// Set by the game loop and the play ticker when this frame must not blend two tics (paused, menus,
// the first frame of a level).
bool r_NoInterpolate;

BYTE *fixedcolormap;
FSpecialColormap *realfixedcolormap;
int fixedlightlev = -1;

int viewwidth = 320, viewheight = 200, viewwindowx, viewwindowy, freelookviewheight = 200;
int centerx, centery, centerxwide;
fixed_t centerxfrac, centeryfrac;
fixed_t FocalTangent, FocalLengthX, FocalLengthY;
float FocalLengthXfloat;
fixed_t yaspectmul, baseyaspectmul;
float iyaspectmulfloat;
fixed_t InvZtoScale;
float WallTMapScale2;
int viewingrangerecip;
angle_t xtoviewangle[MAXWIDTH + 1];
fixed_t yslope[MAXHEIGHT];
fixed_t globaluclip, globaldclip;
short screenheightarray[MAXWIDTH];
short zeroarray[MAXWIDTH];
int halfviewwidth;
fixed_t pspritexscale, pspriteyscale, pspritexiscale;
int WidescreenRatio;
int FieldOfView = 2048;
float LastFOV = 90.f;
int setblocks = 10;
bool setsizeneeded;

int r_BaseVisibility, r_WallVisibility, r_FloorVisibility, r_SpriteVisibility;
float r_TiltVisibility;
float CurrentVisibility = 8.f;
int MaxVisForWall, MaxVisForFloor;

fixed_t stacked_viewx, stacked_viewy, stacked_viewz;
angle_t stacked_angle;
int stacked_extralight;
float stacked_visibility;

int R_OldBlend = -1;

bool viewactive = true;

DCanvas *RenderTarget;
bool bRenderingToCanvas;
int WindowLeft, WindowRight;
WORD MirrorFlags;
seg_t *ActiveWallMirror;
int CurrentMirror;
TArray<size_t> WallMirrors;
bool r_dontmaplines;
bool r_fakingunderwater;
cycle_t WallCycles, PlaneCycles, MaskedCycles, WallScanCycles;

// The full size the window was last set up for: the screen, or the canvas drawn into.
static int WindowFullWidth = 320, WindowFullHeight = 200;

// The renderer's own stream, so that drawing never moves the simulation's sequences.
static FRandom pr_hom;
// The jitter of the earthquake shake: a stream of the view alone, so that how often frames are
// drawn never moves a stream that savegames keep. The named stream stays listed for savegames.
static FRandom pr_quakejitter;
[[maybe_unused]] static FRandom pr_torchflicker("TorchFlicker");

CVAR(Bool, r_deathcamera, false, CVF_ARCHIVE);
CVAR(Int, r_clearbuffer, 0, 0);
CUSTOM_CVAR(Float, r_quakeintensity, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0.f) self = 0.f;
	else if (self > 1.f) self = 1.f;
}
CVAR(Bool, r_drawvoxels, true, 0);
CVAR(Bool, r_drawplayersprites, true, 0);
CUSTOM_CVAR(Int, screenblocks, 10, CVF_ARCHIVE)
{
	if (self > 12) self = 12;
	else if (self < 10) self = 10;
	else R_SetViewSize(self);
}
CVAR(String, r_viewsize, "", CVF_NOSET | CVF_NOSAVE);
CVAR(Bool, r_shadercolormaps, true, CVF_ARCHIVE);
CUSTOM_CVAR(Int, r_columnmethod, 1, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self != 0 && self != 1) self = 1;
	else setsizeneeded = true;
}
CVAR(Bool, r_drawflat, false, 0);

//==========================================================================
//
// View interpolation
//
//==========================================================================

static InterpolationViewer *FindPastViewer(AActor *actor)
{
	for (unsigned i = 0; i < PastViewers.Size(); ++i)
	{
		if (PastViewers[i].viewedActor == actor) return &PastViewers[i];
	}
	InterpolationViewer iview;
	memset(&iview, 0, sizeof(iview));
	iview.viewedActor = actor;
	iview.otic = -1;
	return &PastViewers[PastViewers.Push(iview)];
}

void R_FreePastViewers()
{
	PastViewers.Clear();
}

void R_ClearPastViewer(AActor *actor)
{
	for (unsigned i = 0; i < PastViewers.Size(); ++i)
	{
		if (PastViewers[i].viewedActor == actor)
		{
			PastViewers[i] = PastViewers[PastViewers.Size() - 1];
			PastViewers.Pop();
			return;
		}
	}
}

void R_ResetViewInterpolation()
{
	NoInterpolateView = true;
}

bool R_GetViewInterpolationStatus()
{
	return NoInterpolateView;
}

static void CopyNewToOld(InterpolationViewer *iview)
{
	iview->oviewx = iview->nviewx;
	iview->oviewy = iview->nviewy;
	iview->oviewz = iview->nviewz;
	iview->oviewpitch = iview->nviewpitch;
	iview->oviewangle = iview->nviewangle;
}

void R_RebuildViewInterpolation(player_t *player)
{
	if (player == nullptr || ViewCamera.actor == nullptr || ViewCamera.player != player || !NoInterpolateView)
	{
		return;
	}
	NoInterpolateView = false;
	CopyNewToOld(FindPastViewer(ViewCamera.actor));
}

// old + frac of the way to new, the difference taken as a signed 32-bit value so that a turn
// through angle 0 goes the short way.
static inline int Lerp(int oldv, int newv, fixed_t frac)
{
	return int(uint32_t(oldv) + uint32_t(MulScale16(frac, int(uint32_t(newv) - uint32_t(oldv)))));
}

void R_InterpolateView(player_t *player, fixed_t frac, InterpolationViewer *iview)
{
	if (NoInterpolateView)
	{
		NoInterpolateView = false;
		CopyNewToOld(iview);
	}
	viewx = Lerp(iview->oviewx, iview->nviewx, frac);
	viewy = Lerp(iview->oviewy, iview->nviewy, frac);
	viewz = Lerp(iview->oviewz, iview->nviewz, frac);
	// The console player looking through its own live body sees the mouse turning not yet sent,
	// on top of the newest angles, so turning does not lag a tic behind the hand.
	if (player != nullptr && !(player->cheatFlags & CF_INTERPVIEW) && player == &players[consoleplayer]
		&& camera != nullptr && camera == player->mo && !demoplayback
		&& iview->nviewx == camera->x && iview->nviewy == camera->y
		&& !(player->cheatFlags & (CF_FROZEN | CF_TOTALLYFROZEN)) && player->playerState == PST_LIVE
		&& player->mo->reactiontime == 0 && !NoInterpolateView && !paused
		&& !(netgame && cl_noprediction) && !LocalKeyboardTurner)
	{
		viewangle = iview->nviewangle + angle_t(uint32_t(LocalViewAngle) & 0xFFFF0000u);
		const int delta = player->centering ? 0 : -int(uint32_t(LocalViewPitch) & 0xFFFF0000u);
		viewpitch = iview->nviewpitch;
		if (delta > 0)
		{
			viewpitch = iview->nviewpitch > INT_MAX - delta ? player->maxPitch
				: MIN(iview->nviewpitch + delta, player->maxPitch);
		}
		else if (delta < 0)
		{
			viewpitch = iview->nviewpitch < INT_MIN - delta ? player->minPitch
				: MAX(iview->nviewpitch + delta, player->minPitch);
		}
	}
	else
	{
		viewpitch = Lerp(iview->oviewpitch, iview->nviewpitch, frac);
		viewangle = angle_t(Lerp(int(iview->oviewangle), int(iview->nviewangle), frac));
	}
	if (numsubsectors > 0)
	{
		viewsector = R_PointInSubsector(viewx, viewy)->sector;
	}
}

void R_SetViewAngle()
{
	viewsin = finesine[viewangle >> ANGLETOFINESHIFT];
	viewcos = finecosine[viewangle >> ANGLETOFINESHIFT];
	viewtansin = MulScale16(FocalTangent, viewsin);
	viewtancos = MulScale16(FocalTangent, viewcos);
}

void R_CopyStackedViewParameters()
{
	stacked_viewx = viewx;
	stacked_viewy = viewy;
	stacked_viewz = viewz;
	stacked_angle = viewangle;
	stacked_extralight = extralight;
	stacked_visibility = R_GetVisibility();
}

//==========================================================================
//
// Frame set-up
//
//==========================================================================

AActor *R_SetViewCamera(AActor *actor)
{
	ViewCamera = FViewCamera();
	if (actor == nullptr)
	{
		return nullptr;
	}
	player_t *player = actor->player;
	AActor *cam = actor;
	if (player != nullptr && player->mo == actor)
	{
		if (player->camera == nullptr)
		{
			player->camera = actor;
		}
		cam = player->camera;
	}
	ViewCamera.actor = cam;

	if (player != nullptr && gamestate != GS_TITLELEVEL &&
		((player->cheatFlags & CF_CHASECAM) || (r_deathcamera && cam->health <= 0)))
	{
		sector_t *sector = nullptr;
		P_AimCamera(cam, ViewCamera.x, ViewCamera.y, ViewCamera.z, sector);
		ViewCamera.showviewer = true;
	}
	else
	{
		ViewCamera.x = cam->x;
		ViewCamera.y = cam->y;
		if (cam->player != nullptr && cam->player->mo == cam)
		{
			ViewCamera.z = cam->player->viewZ;
		}
		else
		{
			ViewCamera.z = cam->z + cam->GetClass()->Meta.GetMetaFixed(AMETA_CameraHeight, 0);
		}
	}
	ViewCamera.pitch = cam->pitch;
	ViewCamera.angle = cam->angle;
	if (cam->player != nullptr)
	{
		player = cam->player;
	}
	ViewCamera.player = player;
	ViewCamera.health = cam->health;
	ViewCamera.extralight = player != nullptr ? player->extraLight : 0;
	// A player's fixed light shows only through the player's own eyes.
	if (player != nullptr && player->mo == cam)
	{
		ViewCamera.fixedcolormap = player->fixedColormap;
		ViewCamera.fixedlightlevel = player->fixedLightLevel;
	}

	if (!paused)
	{
		FQuakeJiggers jiggers;
		memset(&jiggers, 0, sizeof(jiggers));
		ViewCamera.quakes = DEarthquake::StaticGetQuakeIntensities(cam, jiggers);
		const fixed_t values[12] = {
			jiggers.IntensityX, jiggers.IntensityY, jiggers.IntensityZ,
			jiggers.RelIntensityX, jiggers.RelIntensityY, jiggers.RelIntensityZ,
			jiggers.OffsetX, jiggers.OffsetY, jiggers.OffsetZ,
			jiggers.RelOffsetX, jiggers.RelOffsetY, jiggers.RelOffsetZ,
		};
		memcpy(ViewCamera.quake, values, sizeof(values));
	}
	return cam;
}

// One axis of the quake shake: the offset with a jitter of up to the intensity either way, scaled.
static fixed_t QuakePower(fixed_t factor, fixed_t intensity, fixed_t offset)
{
	fixed_t randumb = 0;
	if (intensity != 0)
	{
		randumb = fixed_t(uint32_t(pr_quakejitter()) % uint32_t(intensity * 2)) - intensity;
	}
	return MulScale16(factor, offset + randumb);
}

// Shakes the eye by the quakes that reach the camera: along the camera's facing first, then along
// the map's axes.
static void R_ApplyQuakes()
{
	const fixed_t *q = ViewCamera.quake;
	enum { IX, IY, IZ, RIX, RIY, RIZ, OX, OY, OZ, ROX, ROY, ROZ };
	fixed_t factor = fixed_t(float(r_quakeintensity) * 65536.f);
	angle_t an = ViewCamera.actor->angle >> ANGLETOFINESHIFT;
	if (q[RIX] != 0 || q[ROX] != 0)
	{
		fixed_t power = QuakePower(factor, q[RIX], q[ROX]);
		viewx += FixedMul(finecosine[an], power);
		viewy += FixedMul(finesine[an], power);
	}
	if (q[RIY] != 0 || q[ROY] != 0)
	{
		angle_t side = (ViewCamera.actor->angle + ANG90) >> ANGLETOFINESHIFT;
		fixed_t power = QuakePower(factor, q[RIY], q[ROY]);
		viewx += FixedMul(finecosine[side], power);
		viewy += FixedMul(finesine[side], power);
	}
	if (q[RIZ] != 0 || q[ROZ] != 0)
	{
		viewz += QuakePower(factor, q[RIZ], q[ROZ]);
	}
	if (q[IX] != 0 || q[OX] != 0)
	{
		viewx += QuakePower(factor, q[IX], q[OX]);
	}
	if (q[IY] != 0 || q[OY] != 0)
	{
		viewy += QuakePower(factor, q[IY], q[OY]);
	}
	if (q[IZ] != 0 || q[OZ] != 0)
	{
		viewz += QuakePower(factor, q[IZ], q[OZ]);
	}
}

void R_SetupFrame(AActor *actor)
{
	if (actor == nullptr)
	{
		I_Error("Tried to render from a NULL actor.");
	}
	camera = actor == ViewCamera.actor ? actor : nullptr;
	if (camera == nullptr)
	{
		I_Error("You lost your body. Bad tinkrite work is likely to blame.");
	}
	player_t *player = ViewCamera.player;

	InterpolationViewer *iview = FindPastViewer(camera);
	int nowtic = I_GetTime != nullptr ? I_GetTime(false) : 0;
	if (iview->otic != -1 && nowtic > iview->otic)
	{
		iview->otic = nowtic;
		CopyNewToOld(iview);
	}

	iview->nviewx = ViewCamera.x;
	iview->nviewy = ViewCamera.y;
	iview->nviewz = ViewCamera.z;
	iview->nviewpitch = ViewCamera.pitch;
	iview->nviewangle = ViewCamera.angle;
	r_showviewer = ViewCamera.showviewer;
	if (numsubsectors > 0)
	{
		viewsector = R_PointInSubsector(ViewCamera.x, ViewCamera.y)->sector;
	}
	// The chase camera, and the death camera when asked for: the eye stands behind the camera
	// actor, whose body is then part of the view. R_SetViewCamera has done this already for the
	// player's view (showviewer set); a camera set up by hand is aimed here.
	if (!ViewCamera.showviewer && player != nullptr && gamestate != GS_TITLELEVEL && camera->Sector != nullptr
		&& ((player->cheatFlags & CF_CHASECAM) || (r_deathcamera && camera->health <= 0)))
	{
		sector_t *sector = viewsector;
		P_AimCamera(camera, iview->nviewx, iview->nviewy, iview->nviewz, sector);
		if (sector != nullptr) viewsector = sector;
		r_showviewer = true;
	}

	if (iview->otic == -1 || r_NoInterpolate)
	{
		R_ResetViewInterpolation();
		iview->otic = nowtic;
	}

	// The frame time moves on even when the view stays on whole tics: the warping textures
	// follow it.
	r_TicFrac = I_GetTimeFrac(&r_FrameTime);
	if (cl_capfps || r_NoInterpolate)
	{
		r_TicFrac = FRACUNIT;
	}

	R_InterpolateView(player, r_TicFrac, iview);
	R_SetViewAngle();
	interpolator.DoInterpolations(r_TicFrac);

	// Keep the eye inside its sector; the floor wins in a gap under 8 units.
	if (viewsector != nullptr)
	{
		fixed_t theZ = viewsector->ceilingplane.ZatPoint(viewx, viewy) - 4 * FRACUNIT;
		if (viewz > theZ) viewz = theZ;
		theZ = viewsector->floorplane.ZatPoint(viewx, viewy) + 4 * FRACUNIT;
		if (viewz < theZ) viewz = theZ;
	}

	if (ViewCamera.quakes > 0 && !paused)
	{
		R_ApplyQuakes();
	}

	extralight = ViewCamera.extralight;

	// The view's blend from a height-transfer sector it is in.
	int newblend = 0;
	if (viewsector != nullptr && viewsector->e != nullptr && viewsector->e->XFloor.lightlist.Size() == 0)
	{
		const sector_t *s = viewsector->GetHeightSec();
		if (s != nullptr)
		{
			newblend = s->floorplane.PointOnSide(viewx, viewy, viewz) < 0 ? s->bottommap
				: s->ceilingplane.PointOnSide(viewx, viewy, viewz) < 0 ? s->topmap
				: s->midmap;
			if ((uint32_t(newblend) >> 24) == 0 && newblend >= (int)numfakecmaps) newblend = 0;
		}
	}
	else if (viewsector != nullptr && viewsector->e != nullptr)
	{
		// Under 3D floors the band that holds the eye gives the blend; a band's fade colour
		// without strength of its own tints the view by half.
		const TArray<lightlist_t> &lightlist = viewsector->e->XFloor.lightlist;
		for (unsigned i = 0; i < lightlist.Size(); ++i)
		{
			const secplane_t &plane = i + 1 < lightlist.Size() ? lightlist[i + 1].plane : viewsector->floorplane;
			int side = plane.PointOnSide(viewx, viewy, viewz);
			if (plane.c < 0) side = -side;
			if (side > 0)
			{
				uint32_t blend = lightlist[i].blend;
				if ((blend >> 24) == 0 && (blend & 0xFFFFFF) != 0) blend |= 0x80000000u;
				newblend = int(blend);
				break;
			}
		}
	}
	if (R_OldBlend != newblend)
	{
		R_OldBlend = newblend;
		if ((uint32_t(newblend) >> 24) == 0)
		{
			if (realcolormaps != nullptr) NormalLight.Maps = realcolormaps + (size_t)newblend * 256 * 32;
			BaseBlendR = BaseBlendG = BaseBlendB = 0;
			BaseBlendA = 0.f;
		}
		else
		{
			if (realcolormaps != nullptr) NormalLight.Maps = realcolormaps;
			BaseBlendR = ((newblend >> 16) & 255);
			BaseBlendG = ((newblend >> 8) & 255);
			BaseBlendB = (newblend & 255);
			BaseBlendA = (uint32_t(newblend) >> 24) / 255.f;
		}
	}

	if (Renderer != nullptr)
	{
		Renderer->CopyStackedViewParameters();
		Renderer->SetupFrame(player);
	}
	else
	{
		R_CopyStackedViewParameters();
		R_SetupColormap(player);
		R_SetupFreelook();
	}

	validcount++;

	if (RenderTarget == screen && screen != nullptr && r_clearbuffer != 0 && Renderer != nullptr)
	{
		int color;
		int ms = int(I_FPSTime());
		switch (r_clearbuffer)
		{
		case 1: color = GPalette.NearestBlack; break;
		case 2: color = GPalette.NearestWhite; break;
		case 3: color = (((ms >> 7) & 1) + 1) == 1 ? GPalette.NearestBlack : GPalette.NearestWhite; break;
		case 4: color = (ms >> 5) & 255; break;
		default: color = pr_hom(); break;
		}
		Renderer->ClearBuffer(color);
	}
}

void R_SetupColormap(player_t *player)
{
	realfixedcolormap = nullptr;
	fixedcolormap = nullptr;
	fixedlightlev = -1;

	if (player != nullptr && ViewCamera.player == player)
	{
		if (ViewCamera.fixedcolormap >= 0 && ViewCamera.fixedcolormap < (int)SpecialColormaps.Size())
		{
			realfixedcolormap = &SpecialColormaps[ViewCamera.fixedcolormap];
			// A screen that applies special colormaps itself gets the view in plain colours;
			// otherwise the view is drawn through the special colormap's table.
			fixedcolormap = RenderTarget == screen && screen != nullptr && screen->Accel2D && r_shadercolormaps
				? realcolormaps : realfixedcolormap->Colormap;
		}
		else if (ViewCamera.fixedlightlevel >= 0 && ViewCamera.fixedlightlevel < 32)
		{
			fixedlightlev = ViewCamera.fixedlightlevel * 256;
		}
	}
	// The inverse light of A_LightInverse.
	if (fixedcolormap == nullptr && extralight == INT_MIN && SpecialColormaps.Size() > 0)
	{
		fixedcolormap = SpecialColormaps[0].Colormap;
		extralight = 0;
	}
}

void R_SetupFreelook()
{
	int64_t dy = 0;
	if (camera != nullptr)
	{
		// The pitch is clamped into the tangent table, which covers just under a half turn.
		int64_t index = (int64_t(0x40000000) - viewpitch) >> ANGLETOFINESHIFT;
		if (index < 0) index = 0;
		if (index > FINEANGLES / 2 - 1) index = FINEANGLES / 2 - 1;
		dy = (int64_t(FocalLengthY) * finetangent[index]) >> FRACBITS;
	}
	// The centre may leave the view far behind; it only has to stay finite.
	int64_t cy = (int64_t(viewheight) << 15) + dy;
	if (cy > 0x3FFFFFFF) cy = 0x3FFFFFFF;
	if (cy < -0x3FFFFFFF) cy = -0x3FFFFFFF;
	centeryfrac = fixed_t(cy);
	centery = centeryfrac >> FRACBITS;

	globaluclip = SafeDivScale16(-centeryfrac, InvZtoScale);
	globaldclip = SafeDivScale16((viewheight << FRACBITS) - centeryfrac, InvZtoScale);

	// Each row's centre measured from the horizon. A row that holds the horizon still gets a
	// finite slope: no row is nearer to it than a quarter of a row. The rows follow from the
	// focal length, the horizon and the height alone, which seldom change from frame to frame.
	static bool sloped;
	static fixed_t slopedFocalLength, slopedCenter;
	static int slopedHeight;
	if (sloped && slopedFocalLength == FocalLengthY && slopedCenter == centeryfrac && slopedHeight == viewheight)
	{
		return;
	}
	sloped = true;
	slopedFocalLength = FocalLengthY;
	slopedCenter = centeryfrac;
	slopedHeight = viewheight;
	for (int i = 0; i < viewheight; ++i)
	{
		int64_t dist = (int64_t(i) << FRACBITS) + 0x8000 - centeryfrac;
		if (dist < 0) dist = -dist;
		if (dist < 0x4000) dist = 0x4000;
		int64_t slope = (int64_t(FocalLengthY) << FRACBITS) / dist;
		yslope[i] = slope > 0x7FFFFFFF ? 0x7FFFFFFF : fixed_t(slope);
	}
}

//==========================================================================
//
// Field of view and window
//
//==========================================================================

void R_SetFOV(float fov)
{
	if (fov < 5.f) fov = 5.f;
	else if (fov > 170.f) fov = 170.f;
	if (fov != LastFOV)
	{
		LastFOV = fov;
		FieldOfView = int(8192.0 * fov / 360.0);
		setsizeneeded = true;
	}
}

float R_GetFOV()
{
	return LastFOV;
}

void R_SetViewSize(int blocks)
{
	setsizeneeded = true;
	setblocks = blocks;
}

void R_ExecuteSetViewSize()
{
	setsizeneeded = false;
	if (screen == nullptr) return;
	// A smaller or larger view uncovers or hides border.
	V_SetBorderNeedRefresh();
	int sty = ST_Y > 0 ? ST_Y : screen->GetHeight();
	R_SetWindow(setblocks, screen->GetWidth(), screen->GetHeight(), sty);
	viewwindowx = (screen->GetWidth() - viewwidth) >> 1;
	viewwindowy = viewwidth == screen->GetWidth() ? 0 : (sty - viewheight) >> 1;
}

static inline int ClampInt(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

void R_SetWindow(int windowSize, int fullWidth, int fullHeight, int stHeight)
{
	// The projection divides by the view's half sizes, and the per-column and per-row arrays
	// have fixed sizes: views outside those bounds are clamped into them.
	fullWidth = ClampInt(fullWidth, 2, MAXWIDTH);
	fullHeight = ClampInt(fullHeight, 2, MAXHEIGHT);
	stHeight = ClampInt(stHeight, 2, fullHeight);

	if (windowSize >= 11)
	{
		viewwidth = fullWidth;
		freelookviewheight = viewheight = fullHeight;
	}
	else if (windowSize == 10)
	{
		viewwidth = fullWidth;
		viewheight = stHeight;
		freelookviewheight = fullHeight;
	}
	else
	{
		viewwidth = ((fullWidth * windowSize) / 10) & ~15;
		viewheight = ((stHeight * windowSize) / 10) & ~7;
		freelookviewheight = ((fullHeight * windowSize) / 10) & ~7;
	}
	viewwidth = ClampInt(viewwidth, 2, MAXWIDTH);
	viewheight = ClampInt(viewheight, 2, MAXHEIGHT);
	freelookviewheight = ClampInt(freelookviewheight, 2, MAXHEIGHT);

	int trueratio;
	WidescreenRatio = CheckRatio(fullWidth, fullHeight, &trueratio);
	DrawFSHUD = windowSize == 11;

	centery = viewheight / 2;
	centerx = viewwidth / 2;
	if (WidescreenRatio & 4)
	{
		centerxwide = centerx;
	}
	else
	{
		centerxwide = centerx * BaseRatioSizes[WidescreenRatio][3] / 48;
	}

	int fov = FieldOfView;
	if (centerxwide != centerx && centerxwide > 0)
	{
		double radians = fov * M_PI / 8192.0;
		double wide = atan(centerx * tan(radians) / centerxwide) * 8192.0 / M_PI;
		fov = int(wide);
		if (fov > 3868) fov = 3868;
	}
	FocalTangent = finetangent[FINEANGLES / 4 + fov / 2];

	WindowFullWidth = fullWidth;
	WindowFullHeight = fullHeight;
	if (Renderer != nullptr)
	{
		Renderer->SetWindow(windowSize, fullWidth, fullHeight, stHeight, trueratio);
	}
	else
	{
		R_SWRSetWindow(windowSize, fullWidth, fullHeight, stHeight, trueratio);
	}
	// The sky's scale follows the view's height and field of view.
	R_InitSkyMap();
}

// 64-bit a * b / c, saturated to 32 bits.
static fixed_t SatScale(int64_t a, int64_t b, int64_t c)
{
	if (c == 0) return (a * b) < 0 ? INT32_MIN : INT32_MAX;
	int64_t r = a * b / c;
	return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : fixed_t(r);
}

void R_SWRSetWindow(int windowSize, int fullWidth, int fullHeight, int stHeight, int trueratio)
{
	(void)windowSize;
	(void)stHeight;
	if (!bRenderingToCanvas)
	{
		char text[16];
		snprintf(text, sizeof(text), "%d x %d", viewwidth, viewheight);
		UCVarValue value;
		value.String = text;
		r_viewsize.ForceSet(value, CVT_String);
	}

	fuzzviewheight = viewheight - 2;
	halfviewwidth = (viewwidth >> 1) - 1;
	centerxfrac = centerx << FRACBITS;
	centeryfrac = centery << FRACBITS;

	int virtwidth = fullWidth, virtheight = fullHeight;
	int virtwidth2 = fullWidth, virtheight2 = fullHeight;
	trueratio = ClampInt(trueratio, 0, 4);
	if (trueratio & 4) virtheight = virtheight * BaseRatioSizes[trueratio][3] / 48;
	else virtwidth = virtwidth * BaseRatioSizes[trueratio][3] / 48;
	if (WidescreenRatio & 4) virtheight2 = virtheight2 * BaseRatioSizes[WidescreenRatio][3] / 48;
	else virtwidth2 = virtwidth2 * BaseRatioSizes[WidescreenRatio][3] / 48;

	baseyaspectmul = Scale(320 << FRACBITS, virtheight, virtwidth * 200);
	yaspectmul = Scale(320 << FRACBITS, virtheight2, virtwidth2 * 200);
	iyaspectmulfloat = float(virtwidth2) * 200.0f / 320.0f / float(virtheight2);
	InvZtoScale = yaspectmul * centerx;
	WallTMapScale2 = 64.0f * iyaspectmulfloat / float(centerx);

	pspritexscale = (centerxwide << FRACBITS) / 160;
	pspriteyscale = MulScale16(pspritexscale, yaspectmul);
	pspritexiscale = SafeDivScale16(FRACUNIT, pspritexscale);

	for (int i = 0; i < viewwidth; ++i)
	{
		screenheightarray[i] = short(viewheight);
	}

	R_InitTextureMapping();

	MaxVisForWall = MulScale16(Scale(InvZtoScale, fullWidth * 200, viewwidth * fullHeight), FocalTangent);
	MaxVisForWall = SafeDivScale16(0x7FFF0000, MaxVisForWall);
	MaxVisForFloor = Scale(SafeDivScale16(0x7FFF0000, viewheight << (FRACBITS - 2)), FocalLengthY, 160 << FRACBITS);

	R_SetVisibility(R_GetVisibility());
}

// The screen column (clamped to -1 .. viewwidth + 1) where the fine angle j of the tangent table
// appears. Computed in 64 bits: a narrow field of view on a wide view has a focal length that
// overflows 32-bit products.
static int viewangletox(int j)
{
	fixed_t t = finetangent[j];
	if (t > 2 * FRACUNIT) return -1;
	if (t < -2 * FRACUNIT) return viewwidth + 1;
	int64_t x = (int64_t(centerxfrac) - ((int64_t(t) * FocalLengthX) >> FRACBITS) + 65535) >> FRACBITS;
	if (x < -1) return -1;
	if (x > viewwidth + 1) return viewwidth + 1;
	return int(x);
}

void R_InitTextureMapping()
{
	FocalLengthX = SafeDivScale16(centerxfrac, FocalTangent);
	FocalLengthY = SatScale(centerxfrac, yaspectmul, FocalTangent);
	FocalLengthXfloat = float(FocalLengthX / 65536.0);
	viewingrangerecip = DivScale32(1, finetangent[FINEANGLES / 4 + FieldOfView / 2]);

	// The columns' angles follow from these alone. Every view drawn into a canvas sets its
	// window up again, mostly to the same sizes: the search of the tangent table then repeats.
	static bool mapped;
	static fixed_t mappedFocalLength, mappedCenterFrac;
	static int mappedCenter, mappedWidth;
	if (mapped && mappedFocalLength == FocalLengthX && mappedCenterFrac == centerxfrac
		&& mappedCenter == centerx && mappedWidth == viewwidth)
	{
		return;
	}
	mapped = true;
	mappedFocalLength = FocalLengthX;
	mappedCenterFrac = centerxfrac;
	mappedCenter = centerx;
	mappedWidth = viewwidth;

	int i = centerx - (FocalLengthX >> FRACBITS);
	if (i < 0) i = 0;
	int t = centerx + (FocalLengthX >> FRACBITS);
	if (t > viewwidth || t < centerx) t = viewwidth;

	int j = 0;
	for (int x = t; x >= i; --x)
	{
		while (j < FINEANGLES / 2 - 1 && viewangletox(j) > x)
		{
			j++;
		}
		xtoviewangle[x] = angle_t(j << ANGLETOFINESHIFT) - 0x40000000;
	}
	int slope = FocalLengthX >> 5;
	for (int x = t + 1; x <= viewwidth; ++x)
	{
		unsigned index = unsigned(slope / (x - centerx));
		if (index > 2048) index = 2048;
		xtoviewangle[x] = tantoangle[index] - 0x40000000;
	}
	for (int x = 0; x < i; ++x)
	{
		xtoviewangle[x] = 0u - xtoviewangle[viewwidth - x];
	}
}

//==========================================================================
//
// Visibility
//
//==========================================================================

void R_SetVisibility(float vis)
{
	if (vis < -204.7f) vis = -204.7f;
	else if (vis > 204.7f) vis = 204.7f;
	CurrentVisibility = vis;

	if (FocalTangent == 0 || FocalLengthY == 0)
	{
		return;
	}
	r_BaseVisibility = int(lrint(vis * 65536.0));

	int wall = ClampInt(r_BaseVisibility, -MaxVisForWall, MaxVisForWall);
	r_WallVisibility = MulScale16(
		Scale(InvZtoScale, WindowFullWidth * BaseRatioSizes[WidescreenRatio][1], viewwidth * WindowFullHeight * 3),
		MulScale16(wall, FocalTangent));

	int floor = ClampInt(r_BaseVisibility, -MaxVisForFloor, MaxVisForFloor);
	r_FloorVisibility = Scale(160 << FRACBITS, floor, FocalLengthY);

	r_TiltVisibility = vis * float(FocalTangent) * 5120.0f / float(viewwidth);
	r_SpriteVisibility = r_WallVisibility;
}

float R_GetVisibility()
{
	return CurrentVisibility;
}

CCMD(r_visibility)
{
	if (argv.argc() < 2)
	{
		Printf("Visibility is %g\n", R_GetVisibility());
	}
	else if (netgame)
	{
		Printf("Visibility cannot be changed in net games.\n");
	}
	else
	{
		R_SetVisibility(float(atof(argv[1])));
	}
}

//==========================================================================
//
// The frame
//
//==========================================================================

void R_SetupBuffer()
{
	if (RenderTarget == nullptr) return;
	int pitch = RenderTarget->GetPitch();
	BYTE *lineptr = RenderTarget->GetBuffer();
	if (dc_pitch != pitch)
	{
		dc_pitch = pitch;
		R_InitFuzzTable(pitch);
	}
	dc_destorg = lineptr + (ptrdiff_t)viewwindowy * pitch + viewwindowx;
	int rows = RenderTarget->GetHeight();
	if (rows > MAXHEIGHT) rows = MAXHEIGHT;
	for (int i = 0; i < rows; ++i)
	{
		ylookup[i] = i * pitch;
	}
}

void R_RenderActorView(AActor *actor, bool dontmaplines)
{
	WallCycles.Reset();
	PlaneCycles.Reset();
	MaskedCycles.Reset();
	WallScanCycles.Reset();

	R_SetupBuffer();
	R_SetupFrame(actor);

	R_ClearClipSegs(0, short(viewwidth));
	R_ClearDrawSegs();
	R_ClearPlanes(true);
	R_ClearSprites();
	fakeActive = 0;
	R_3D_ResetClip();
	NetUpdate();

	// The flat view fills every column and span with one colour, the columns drawn four at a time
	// included, so all five drawers switch together.
	if (r_drawflat)
	{
		hcolfunc_pre = R_FillColumnHorizP;
		hcolfunc_post1 = rt_copy1col_c;
		hcolfunc_post4 = rt_copy4cols_c;
		colfunc = R_FillColumnP;
		spanfunc = R_FillSpan;
	}
	else
	{
		hcolfunc_pre = R_DrawColumnHoriz;
		hcolfunc_post1 = rt_map1col_c;
		hcolfunc_post4 = rt_map4cols;
		colfunc = basecolfunc;
		spanfunc = R_DrawSpan;
	}

	WindowLeft = 0;
	WindowRight = viewwidth;
	MirrorFlags = 0;
	ActiveWallMirror = nullptr;
	r_dontmaplines = dontmaplines;
	r_fakingunderwater = false;
	P_FindParticleSubsectors();

	WallCycles.Clock();
	// The viewer's own body is hidden from the walk unless a chase camera looks at it.
	const ActorRenderFlags savedflags = camera->renderflags;
	if (!r_showviewer)
	{
		camera->renderflags |= RF_INVISIBLE;
	}
	PO_LinkToSubsectors();
	if (numnodes > 0 || numsubsectors > 0)
	{
		R_RenderBSPNode(numnodes > 0 ? (void *)(nodes + numnodes - 1) : (void *)((BYTE *)subsectors + 1));
	}
	R_3D_ResetClip();
	camera->renderflags = savedflags;
	WallCycles.Unclock();
	NetUpdate();

	if (viewactive)
	{
		PlaneCycles.Clock();
		R_DrawPlanes();
		R_DrawSkyBoxes();
		PlaneCycles.Unclock();
		// The mirrors this pass found; the list grows while they are drawn.
		for (unsigned i = 0, count = WallMirrors.Size(); i < count; ++i)
		{
			R_EnterMirror(drawsegs + WallMirrors[i], 0);
		}
		NetUpdate();
		MaskedCycles.Clock();
		R_DrawMasked();
		MaskedCycles.Unclock();
		NetUpdate();
	}

	WallMirrors.Clear();
	interpolator.RestoreInterpolations();
	R_SetupBuffer();
	if (!r_shadercolormaps)
	{
		realfixedcolormap = nullptr;
	}
}

void R_EnterMirror(drawseg_t *ds, int depth)
{
	// The walk of a 3D floor's surface stores the mirror's seg too, but keeps no clip lists for
	// it; the sector's own walk stores the same columns again with them, and that one is drawn.
	if (ds->topclip == -1 || ds->bottomclip == -1)
	{
		return;
	}
	angle_t startang = viewangle;
	fixed_t startx = viewx, starty = viewy;

	CurrentMirror++;
	unsigned mirrorsAtStart = WallMirrors.Size();

	const vertex_t *v1 = ds->seg->v1, *v2 = ds->seg->v2;
	const line_t *line = ds->seg->linedef;

	// Reflect the eye in the mirror's line; against an axis-parallel line only one coordinate
	// changes.
	if (line->dx == 0)
	{
		viewx = v1->x * 2 - startx;
	}
	else if (line->dy == 0)
	{
		viewy = v1->y * 2 - starty;
	}
	else
	{
		float x1 = v1->x / 65536.f, y1 = v1->y / 65536.f;
		float x = startx / 65536.f, y = starty / 65536.f;
		float dx = line->dx / 65536.f, dy = line->dy / 65536.f;
		float u = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy);
		viewx = fixed_t(lrintf((2 * (x1 + u * dx) - x) * 65536.f));
		viewy = fixed_t(lrintf((2 * (y1 + u * dy) - y) * 65536.f));
	}
	viewangle = 2 * R_PointToAngle2(v1->x, v1->y, v2->x, v2->y) - startang;
	R_SetViewAngle();

	R_CopyStackedViewParameters();
	validcount++;
	ActiveWallMirror = ds->seg;

	R_ClearPlanes(false);
	R_ClearClipSegs(ds->x1, ds->x2);
	memcpy(ceilingclip + ds->x1, openings + ds->topclip, (ds->x2 - ds->x1) * sizeof(*openings));
	memcpy(floorclip + ds->x1, openings + ds->bottomclip, (ds->x2 - ds->x1) * sizeof(*openings));

	WindowLeft = ds->x1;
	WindowRight = ds->x2;
	MirrorFlags = (depth + 1) & 1;

	// The things and masked walls this pass collects stay in their pools: the frame's one masked
	// pass draws them with the rest.
	R_RenderBSPNode(numnodes > 0 ? (void *)(nodes + numnodes - 1) : (void *)((BYTE *)subsectors + 1));
	R_3D_ResetClip();
	R_DrawPlanes();
	R_DrawSkyBoxes();

	// Mirrors seen in this one, down to a depth of five.
	if (depth < 4)
	{
		unsigned mirrorsAtEnd = WallMirrors.Size();
		for (unsigned i = mirrorsAtStart; i < mirrorsAtEnd; ++i)
		{
			R_EnterMirror(drawsegs + WallMirrors[i], depth + 1);
		}
	}

	viewangle = startang;
	viewx = startx;
	viewy = starty;
	R_SetViewAngle();
}

bool R_RenderViewToCanvas(AActor *actor, DCanvas *canvas, int x, int y, int width, int height, bool dontmaplines)
{
	if (canvas == nullptr || width < 2 || height < 2 || width > MAXWIDTH || height > MAXHEIGHT
		|| x < 0 || y < 0 || x + width > canvas->GetWidth() || y + height > canvas->GetHeight())
	{
		return false;
	}
	bool savedviewactive = viewactive;

	viewwidth = width;
	RenderTarget = canvas;
	bRenderingToCanvas = true;

	R_SetWindow(12, width, height, height);
	viewwindowx = x;
	viewwindowy = y;
	viewactive = true;

	R_RenderActorView(actor, dontmaplines);

	RenderTarget = screen;
	bRenderingToCanvas = false;
	R_ExecuteSetViewSize();
	if (screen != nullptr)
	{
		screen->Lock(true);
		R_SetupBuffer();
		screen->Unlock();
	}
	viewactive = savedviewactive;
	return true;
}

//==========================================================================
//
// Start and stop
//
//==========================================================================

void R_Shutdown()
{
	FCanvasTextureInfo::EmptyList();
	R_DeinitTranslationTables();
	R_DeinitColormaps();
}

void R_Init()
{
	addterm(R_Shutdown, "R_Shutdown");
	// The standard fonts are set up with the renderer's data.
	V_InitFonts();
	R_InitPointToAngle();
	R_InitTables();
	R_InitTranslationTables();
	R_SetViewSize(screenblocks);
	if (Renderer != nullptr)
	{
		Renderer->Init();
	}
	else
	{
		R_InitRenderer();
	}
}

void R_InitRenderer()
{
	static bool registered;
	if (!registered)
	{
		registered = true;
		addterm(R_ShutdownRenderer, "R_ShutdownRenderer");
	}
	memset(zeroarray, 0, sizeof(zeroarray));
	R_InitPlanes();
	R_InitColumnDrawers();
	R_InitShadeMaps();
	basecolfunc = colfunc = R_DrawColumn;
	fuzzcolfunc = R_DrawFuzzColumn;
	transcolfunc = R_DrawTranslatedColumn;
	spanfunc = R_DrawSpan;
	hcolfunc_pre = R_DrawColumnHoriz;
	hcolfunc_post1 = rt_map1col_c;
	hcolfunc_post4 = rt_map4cols;
}

void R_ShutdownRenderer()
{
	R_DeinitPlanes();
	R_FreeDrawSegs();
	R_DeinitSprites();
}

void R_MultiresInit()
{
	R_PlaneInitData();
}

//==========================================================================
//
// Camera textures
//
//==========================================================================

FCanvasTextureInfo *FCanvasTextureInfo::List;

void FCanvasTextureInfo::Add(AActor *viewpoint, FTextureID picnum, int fov)
{
	if (!picnum.isValid()) return;
	FTexture *texture = TexMan[picnum];
	if (texture == nullptr) return;
	if (!texture->HasCanvas)
	{
		Printf("%s is not a valid target for a camera\n", texture->Name.GetChars());
		return;
	}
	FCanvasTexture *canvas = static_cast<FCanvasTexture *>(texture);
	for (FCanvasTextureInfo *probe = List; probe != nullptr; probe = probe->next)
	{
		if (probe->canvasTexture == canvas)
		{
			if (probe->viewActor != viewpoint || probe->fieldOfView != fov)
			{
				canvas->bFirstRender = true;
			}
			probe->viewActor = viewpoint;
			probe->fieldOfView = fov;
			return;
		}
	}
	FCanvasTextureInfo *probe = new FCanvasTextureInfo;
	probe->viewActor = viewpoint;
	probe->canvasTexture = canvas;
	probe->textureId = picnum;
	probe->fieldOfView = fov;
	probe->next = List;
	List = probe;
	canvas->bFirstRender = true;
}

void FCanvasTextureInfo::UpdateAll()
{
	for (FCanvasTextureInfo *probe = List; probe != nullptr; probe = probe->next)
	{
		if (probe->viewActor != nullptr && probe->canvasTexture->bNeedsRender && Renderer != nullptr)
		{
			Renderer->RenderTextureView(probe->canvasTexture, probe->viewActor, probe->fieldOfView);
		}
	}
}

void FCanvasTextureInfo::EmptyList()
{
	FCanvasTextureInfo *probe = List;
	while (probe != nullptr)
	{
		FCanvasTextureInfo *next = probe->next;
		probe->canvasTexture->Unload();
		delete probe;
		probe = next;
	}
	List = nullptr;
}

void FCanvasTextureInfo::Serialize(FArchive &arc)
{
	if (arc.IsStoring())
	{
		for (FCanvasTextureInfo *probe = List; probe != nullptr; probe = probe->next)
		{
			AActor *viewpoint = probe->viewActor;
			if (probe->canvasTexture != nullptr && viewpoint != nullptr)
			{
				arc << viewpoint << probe->fieldOfView << probe->textureId;
			}
		}
		AActor *end = nullptr;
		arc << end;
	}
	else
	{
		EmptyList();
		AActor *viewpoint;
		int fov;
		FTextureID picnum;
		// The list comes back in the reverse order of the file, as Add puts entries first.
		while (arc << viewpoint, viewpoint != nullptr)
		{
			arc << fov << picnum;
			Add(viewpoint, picnum, fov);
		}
	}
}

void FCanvasTextureInfo::Mark()
{
	for (FCanvasTextureInfo *probe = List; probe != nullptr; probe = probe->next)
	{
		GC::Mark(probe->viewActor);
	}
}

static struct FCameraTextureRoots
{
	FCameraTextureRoots()
	{
		GC::AddRootMarker(GC::ROOT_CameraTextures, FCanvasTextureInfo::Mark);
	}
} CameraTextureRoots;
