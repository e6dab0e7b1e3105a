// Screen blends: the full-screen tint gathered from the player's state, as red, green, blue (0 to 1)
// and an amount (0 to 1).
#ifndef __V_BLEND_H__
#define __V_BLEND_H__

#include <stdint.h>

// Lays the colour (r, g, b) under the blend by amount a: the blend's alpha grows to
// A + a * (1 - A) and its colour moves towards the new one by the share the new colour adds.
// Nothing happens for a <= 0.
void V_AddBlend(float r, float g, float b, float a, float v_blend[4]);

// A damage strength (0 to 113) to the pain tint's amount out of 255.
extern const uint8_t DamageToAlpha[114];

#endif
