// The renderer's view math that the rest of the engine shares: the angle of a vector.
// tantoangle is filled once at program start, before anything can ask for an angle.
#ifndef __R_MAIN_H__
#define __R_MAIN_H__

#include "basictypes.h"

// Entry i is the angle whose tangent is i / 2048, for i from 0 to 2048.
extern angle_t tantoangle[2049];

// Fills tantoangle.
void R_InitPointToAngle();

// The angle of num / den for 0 <= num <= den, through tantoangle. A denominator under 512 raw
// units gives 45 degrees less one.
angle_t SlopeDiv(unsigned int num, unsigned int den);

// The binary angle of the vector from (x1, y1) to (x2, y2); 0 for the zero vector.
angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);


// The renderer's data of the loaded game.
void R_Init();
void R_DeinitTranslationTables();

// The 3D view's window on the screen: left column, top row, width and height in pixels, and the
// screen-size setting (above 9: the view is the full width). The view code sets them with the
// screen size; until then the view fills a 320 x 200 screen.
extern int viewwindowx, viewwindowy, viewwidth, viewheight;
extern int setblocks;
// Whether the 3D view is drawn this frame (not the automap or a full-screen page).
extern bool viewactive;

#endif
