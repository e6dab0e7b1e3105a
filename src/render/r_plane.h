// Visplanes and flats. A visplane is one floor, ceiling or sky surface of the frame with the
// screen rows it covers in each column; surfaces with the same drawing attributes share one.
// The BSP walk finds them, the wall code widens them and writes their rows, and after the walk
// they are cut into horizontal runs and drawn by the flat mappers. Records are recycled through
// a free list and never freed during play.
#ifndef __R_PLANE_H__
#define __R_PLANE_H__

#include "basictypes.h"
#include "r_defs.h"
#include "r_draw.h"
#include "textures.h"

class ASkyViewpoint;
struct FDynamicColormap;

struct visplane_s
{
	visplane_s *next;
	secplane_t height;
	FTextureID picnum;
	int lightlevel;
	fixed_t xoffs, yoffs;
	int left, right;			// covered columns [left, right)
	FDynamicColormap *colormap;
	fixed_t xscale, yscale;
	angle_t angle;
	int sky;
	ASkyViewpoint *skybox;
	int extralight;
	float visibility;
	fixed_t viewx, viewy, viewz;
	angle_t viewangle;
	fixed_t alpha;
	bool Additive;
	int CurrentSkybox;
	int CurrentMirror;
	int MirrorFlags;
	unsigned bucket;			// the hash bucket of visplanes that holds it
	visplane_s *nextkey;		// the next older plane of its search key (r_plane.cpp)
	unsigned short *bottom;		// per column, the row after the last covered one
	unsigned short top[MAXWIDTH + 2];	// per column, the first covered row; 0x7FFF uncovered
};
typedef visplane_s visplane_t;

enum { MAXVISPLANES = 128 };	// hash buckets of ordinary planes; one more holds sky-box planes

extern visplane_t *visplanes[MAXVISPLANES + 1];
extern short spanend[MAXHEIGHT];
extern int CurrentSkybox;

// Flat mapping state.
extern fixed_t planeheight;
extern int xstepscale, ystepscale, basexfrac, baseyfrac;
extern fixed_t pviewx, pviewy;
extern fixed_t planeshade;
extern bool plane_shade;
extern int GlobVis;

visplane_t *R_FindPlane(const secplane_t &height, FTextureID picnum, int lightlevel, fixed_t alpha, bool additive,
	fixed_t xoffs, fixed_t yoffs, fixed_t xscale, fixed_t yscale, angle_t angle, int sky, ASkyViewpoint *skybox);
visplane_t *R_CheckPlane(visplane_t *pl, int start, int stop);
void R_ClearPlanes(bool fullclear);
int R_DrawPlanes();
void R_DrawSinglePlane(visplane_t *pl, fixed_t alpha, bool additive, bool masked);
// Renders the views of the planes that open onto sky boxes or stacked sectors, each clipped to
// its plane's rows; after R_DrawPlanes, once per view.
void R_DrawSkyBoxes();
// The eye of a plain sky box's view: the viewpoint where it stands ticfrac (16.16) of the way
// from the last tic, looking baseangle turned by its facing at that moment.
void R_SkyboxEye(const AActor *sky, angle_t baseangle, fixed_t ticfrac, fixed_t &x, fixed_t &y, fixed_t &z,
	angle_t &angle);
extern int numskyboxes;
// After an error inside a frame: forgets the sky boxes being drawn and lets their viewpoints be
// entered again.
void R_AbortSkyBoxes();
// The planes of 3D floors at one height, for the masked pass.
void R_DrawHeightPlanes(fixed_t height);
void R_MapVisPlane(visplane_t *pl, void (*mapfunc)(int y, int x1));
bool R_PlaneInitData();
void R_InitPlanes();
void R_DeinitPlanes();
// The bucket of an ordinary plane.
unsigned R_PlaneHash(FTextureID picnum, int lightlevel, fixed_t d);

void R_DrawNormalPlane(visplane_t *pl, fixed_t alpha, bool additive, bool masked);
void R_DrawTiltedPlane(visplane_t *pl, fixed_t alpha, bool additive, bool masked);
void R_MapPlane(int y, int x1);
void R_MapTiltedPlane(int y, int x1);
void R_MapColoredPlane(int y, int x1);
// Fills the per-pixel light maps of a sloped run from light value lval to lend.
void R_CalcTiltedLighting(fixed_t lval, fixed_t lend, int width);
extern BYTE *tiltlighting[MAXWIDTH];

// Sets ds_xbits and ds_ybits to the largest power-of-two tile inside the flat.
void R_SetupSpanBits(FTexture *tex);
// Darkens the rows between uclip and dclip over columns [x1, x2) with the wall's light.
void R_DrawFogBoundary(int x1, int x2, const short *uclip, const short *dclip);

#endif
