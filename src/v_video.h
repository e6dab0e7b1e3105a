// The screen and the 2D colour services. For now what the console needs: whether the screen
// exists, and turning colour names and colour texts into colours; the video code adds the rest.
#ifndef __V_VIDEO_H__
#define __V_VIDEO_H__

#include <stdint.h>

#include "colormatcher.h"
#include "qstring.h"

class DFrameBuffer;

// The frame buffer; null until the video is set up.
extern DFrameBuffer *screen;

// The nearest-colour picker over the game palette (set up with the palette).
extern FColorMatcher ColorMatcher;

// A colour text: "#rrggbb", "#rgb", "rrggbb", or up to three blank-separated hexadecimal fields
// of which the first two characters count. Without a palette the packed colour 0xRRGGBB; with
// one, the nearest index of the game palette.
uint32_t V_GetColorFromString(const uint32_t *palette, const char *colorstring);
// The colour of a name of the "X11R6RGB" lump as "#rrggbb" text, or empty when it is not listed.
FString V_GetColorStringByName(const char *colorname);

#endif
