// Things in the view: every visible sector's things become projected records during the BSP
// walk, pooled across frames; the masked pass sorts them by distance and draws them back to
// front, clipped by the silhouettes of the walls in front of them.
#ifndef __R_THINGS_H__
#define __R_THINGS_H__

#include "basictypes.h"
#include "r_draw.h"
#include "r_bsp.h"
#include "renderstyle.h"
#include "textures.h"
#include "palentry.h"
#include "r_defs.h"

class AActor;
struct sector_t;
struct F3DFloor;
struct FDynamicColormap;

struct visstyle_t
{
	BYTE *colormap;		// the chosen light row
	fixed_t alpha;
	FRenderStyle RenderStyle;
};

struct vissprite_t
{
	short x1, x2;				// screen columns [x1, x2)
	fixed_t worldx, worldy, worldz;
	angle_t angle;
	fixed_t bottomz, topz;		// world heights of the ends
	fixed_t xscale, yscale;
	fixed_t depth;
	fixed_t invdepth;			// the sort key, compared with walls' inverse depths
	fixed_t viewdeltax, viewdeltay;
	DWORD fillcolor;
	fixed_t footclip;
	FTexture *pic;
	fixed_t texturemid;			// texture row at the view centre
	fixed_t startfrac;			// texture column at x1
	fixed_t xstep;				// texture columns per screen column; negative when mirrored
	sector_t *heightsec;
	sector_t *sector;
	F3DFloor *fakefloor, *fakeceiling;
	BYTE bInMirror : 1;
	BYTE FakeFlatStat;			// the viewer's side of the height transfer
	BYTE colormapnum;			// the light row chosen by distance, 0 when none
	short renderflags;
	DWORD Translation;
	visstyle_t Style;

	// Wall sprites: the plane's projection.
	BYTE wallsprite : 1;
	FWallCoords wallc;

	// Voxel records: the model, and the view they were projected from.
	BYTE voxelmodel : 1;
	struct FVoxel *voxel;
	fixed_t viewpointx, viewpointy, viewpointz;
	angle_t viewpointangle;
};

enum
{
	RSF_XFLIP = 0x1,
	RSF_YFLIP = 0x2,
	RSF_FULLBRIGHT = 0x10,
	RSF_SPRITETYPEMASK = 0x7000,
	RSF_WALLSPRITE = 0x1000,	// the picture stands in the vertical plane along the thing's side
};

extern vissprite_t **vissprites, **firstvissprite, **vissprite_p;
extern int MaxVisSprites;
extern bool DrewAVoxel;
extern int spriteshade;
extern vissprite_t **spritesorter;
extern int spritesortersize, vsprcount;

extern short *mfloorclip, *mceilingclip;
extern fixed_t spryscale, sprtopscreen;
extern bool sprflipvert;

void R_ClearSprites();
// A particle of the subsector being walked, lit by the sector's shade.
struct particle_t;
void R_ProjectParticle(particle_t *particle, sector_t *sector, int shade, int fakeside);
// Draws a particle's record: the masked walls behind it first, then its translucent rectangle.
void R_DrawParticle(vissprite_t *vis);
vissprite_t *R_NewVisSprite();
// Projects the things of a sector once per view.
void R_AddSprites(sector_t *sec, int lightlevel, int fakeside);
void R_ProjectSprite(AActor *thing, int fakeside, F3DFloor *fakefloor, F3DFloor *fakeceiling);
angle_t R_PointToAngle(fixed_t x, fixed_t y);

bool sv_compare(vissprite_t *a, vissprite_t *b);
bool sv_compare2d(vissprite_t *a, vissprite_t *b);
void R_SortVisSprites(bool (*compare)(vissprite_t *, vissprite_t *), size_t first);

// The masked pass: sprites back to front, then the masked walls.
void R_DrawMasked();
void R_DrawSprite(vissprite_t *spr);
void R_DrawVisSprite(vissprite_t *vis);
// The light map a style draws a figure with: inverted styles take the inverse of the fog, fading
// ones fade to black (to white when inverted), and with addfog an additive style is not fogged.
FDynamicColormap *R_StyledColormap(FRenderStyle style, FDynamicColormap *map, bool addfog);
void R_ProjectWallSprite(AActor *thing, fixed_t fx, fixed_t fy, fixed_t fz, FTextureID picnum, fixed_t xscale,
	fixed_t yscale, int renderflags);
void R_DrawWallSprite(vissprite_t *spr);
// Draws the posts of one texture column at dc_x between mceilingclip and mfloorclip.
void R_DrawMaskedColumn(const BYTE *column, const FTexture::Span *spans);
// Draws count (two to MaxColumnRun) texture columns of the same posts at dc_x .. dc_x + count - 1,
// whose clips are alike, as R_DrawMaskedColumn draws each, a row of them at a time (more than four
// when all are one texture column, else four at a time); false, drawing nothing, when the current
// column drawer has no such form.
enum { MaxColumnRun = 8 };
bool R_DrawMaskedColumns(const BYTE *const columns[], int count, const FTexture::Span *spans);
// Draws one texture column like R_DrawMaskedColumn, into the four-column buffer, as one column
// of a group that rt_initcols started.
void R_DrawMaskedColumnHoriz(const BYTE *column, const FTexture::Span *spans);

// Draws columns x1 .. x2 - 1 of an object: singly up to a multiple of four, then in groups of
// four through the four-column buffer when allowed, then singly again. column(draw) sets up
// dc_x's column, draws it with draw and steps to the next.
template<class Column>
void R_DrawColumnGroups(int x1, int x2, bool groups, Column column)
{
	int end4 = groups ? (x2 & ~3) : x1;
	dc_x = x1;
	for (; dc_x < end4 && (dc_x & 3) != 0; ++dc_x)
	{
		column(R_DrawMaskedColumn);
	}
	for (; dc_x + 3 < end4;)
	{
		int first = dc_x;
		rt_initcols();
		for (int i = 0; i < 4; ++i, ++dc_x)
		{
			column(R_DrawMaskedColumnHoriz);
		}
		rt_draw4cols(first);
	}
	for (; dc_x < x2; ++dc_x)
	{
		column(R_DrawMaskedColumn);
	}
}

// One column dc_x of WallSpriteTile on a wall-like surface (wall sprites, decals): texture
// column from lwall, scale from swall and rw_offset (the inverse vertical scale).
extern FTexture *WallSpriteTile;
void R_WallSpriteColumn(void (*drawfunc)(const BYTE *column, const FTexture::Span *spans));
// Makes tex the wall-sprite tile with vertical scale yscale, upside down when flipvert; sets
// rw_offset and, when flipped, moves dc_texturemid to the picture's other end.
void R_SetWallSpriteTile(FTexture *tex, fixed_t yscale, bool flipvert);

// The viewing player's weapon layers, at the end of the masked pass.
struct pspdef_t;
void R_DrawPlayerSprites();
// One layer at (sx, sy) of the 320 x 200 virtual screen, bob included.
void R_DrawPSprite(pspdef_t *psp, int pspnum, AActor *owner, fixed_t sx, fixed_t sy);
// Draws, as 2D pictures on a screen that draws its 2D layer itself, the layers the view left to
// it, and forgets them.
void R_DrawRemainingPlayerSprites();
extern vissprite_t *VisPSprites[];
extern int VisPSpritesX1[];
extern FDynamicColormap *VisPSpritesBaseColormap[];

// A light map for a 2D picture: the light and fade colours, desaturation and the fade level
// (0 to 1) of one of its rows.
struct FColormapStyle
{
	PalEntry Color;
	PalEntry Fade;
	int Desaturate;
	float FadeLevel;
};

void R_DeinitSprites();

#endif
