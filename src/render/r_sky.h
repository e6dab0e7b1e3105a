// The sky: the flat that marks sky ceilings and floors, the level's sky textures wrapped around
// the viewer as a cylinder, and the drawing of sky planes column by column through the wall
// scanner. The parameters change only through R_InitSkyMap and R_UpdateSky.
#ifndef __R_SKY_H__
#define __R_SKY_H__

#include "c_cvars.h"
#include "textures.h"

struct visplane_s;
typedef visplane_s visplane_t;

// The texture of the sky flat; invalid until the game's sky flat is known.
extern FTextureID skyflatnum;
// The two sky textures of the level.
extern FTextureID sky1texture, sky2texture;
extern fixed_t skytexturemid;		// texture row drawn at the view's centre row
extern fixed_t skyscale, skyiscale;	// screen rows per texture row and its inverse
extern bool skystretch;				// a short sky is stretched to 228 rows
extern int sky1cyl, sky2cyl;		// texture columns per full turn of each sky
extern double sky1pos, sky2pos;		// scroll positions in 16.16 texture columns

EXTERN_CVAR(Bool, r_stretchsky);

// Recomputes the sky parameters from the sky textures, the view size and the field of view.
// Nothing changes while the first sky texture is missing.
void R_InitSkyMap();
// Sets the scroll positions for the time ms from the level's sky speeds.
void R_UpdateSky(unsigned ms);
// Draws a sky plane at full brightness.
void R_DrawSkyPlane(visplane_t *pl);
// The scroll position pos (16.16 texture columns) within one turn of a sky of cyl columns. A
// position that is not finite (a map's endless sky speed) scrolls nothing; one past the range
// of int stops at its end.
int R_SkyScrollWithinTurn(double pos, int cyl);

inline unsigned UMulScale16(unsigned a, unsigned b)
{
	return unsigned((uint64_t(a) * b) >> 16);
}

#endif
