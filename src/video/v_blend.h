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

// What a player's screen tint is made of: the blend colours of the carried items in inventory
// order, the pickup flash, the pain colour with the damage taken, poison, hazards and ice.
struct FPlayerBlendState
{
	const uint32_t *ItemBlends = nullptr;	// packed 0xAARRGGBB colours, alpha 0 for none
	int NumItemBlends = 0;
	int BonusCount = 0;
	uint32_t PickupColor = 0;				// the game's pickup flash colour
	uint32_t PainColor = 0;					// the pain flash for the last damage type, alpha 0 for none
	int DamageCount = 0;
	int PoisonCount = 0;
	int HazardCount = 0;
	bool Frozen = false;					// the body's damage type is "Ice"
};

// Adds the player's tints to the blend, in the order above; maxitem is raised by item blends and
// caps the blend's alpha at the end, maxpain caps the pain amount (out of 255).
void V_AddPlayerBlendState(const FPlayerBlendState &state, float blend[4], float maxitem, int maxpain);

#endif
