// Screen blends.

#include "c_cvars.h"
#include "v_blend.h"

// Alternative tints by bit: 2 poison, 4 ice, 8 hazards (1 belongs to item blends).
CVAR(Int, paletteflash, 0, CVF_ARCHIVE);

// Maps a scaled damage count of 0 to 113 to an alpha out of 255, rising steeply at first and then
// flattening towards 237.
const uint8_t DamageToAlpha[114] =
{
	0, 8, 16, 23, 30, 36, 42, 47, 53, 58, 62, 67, 71, 75, 79, 83, 87, 90, 94, 97, 100, 103, 107, 109, 112,
	115, 118, 120, 123, 125, 128, 130, 133, 135, 137, 139, 141, 143, 145, 147, 149, 151, 153, 155, 157,
	159, 160, 162, 164, 165, 167, 169, 170, 172, 173, 175, 176, 178, 179, 181, 182, 183, 185, 186, 187,
	189, 190, 191, 192, 194, 195, 196, 197, 198, 200, 201, 202, 203, 204, 205, 206, 207, 209, 210, 211,
	212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 221, 222, 223, 224, 225, 226, 227, 228, 229, 229,
	230, 231, 232, 233, 234, 235, 235, 236, 237,
};

// Layers a colour over the blend already in v_blend, whose fourth element is its alpha. Two alphas
// of 0.5 combine to 0.75, and the old colour then keeps 0.5 / 0.75, two thirds, of the mix.
// Returning early for a zero alpha also avoids dividing by zero while the blend is still empty.
void V_AddBlend(float r, float g, float b, float a, float v_blend[4])
{
	if (a <= 0)
	{
		return;
	}
	float a2 = v_blend[3] + (1 - v_blend[3]) * a;
	float a3 = v_blend[3] / a2;
	v_blend[0] = v_blend[0] * a3 + r * (1 - a3);
	v_blend[1] = v_blend[1] * a3 + g * (1 - a3);
	v_blend[2] = v_blend[2] * a3 + b * (1 - a3);
	v_blend[3] = a2;
}

// Adds each effect in turn, so the order affects the resulting colour. maxitem caps the final
// alpha, but a stronger item blend raises that cap to its own alpha.
void V_AddPlayerBlendState(const FPlayerBlendState &state, float blend[4], float maxitem, int maxpain)
{
	for (int i = 0; i < state.NumItemBlends; ++i)
	{
		uint32_t c = state.ItemBlends[i];
		int alpha = int(c >> 24);
		if (alpha != 0)
		{
			float a = alpha / 255.f;
			V_AddBlend(((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f, a, blend);
			if (a > maxitem) maxitem = a;
		}
	}
	if (state.BonusCount != 0)
	{
		int cnt = state.BonusCount * 8;
		uint32_t c = state.PickupColor;
		// A count of 8 gives 64 / 255, about 0.25; from 17 up the alpha stays at 0.5.
		V_AddBlend(((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f,
			cnt > 128 ? 0.5f : cnt / 255.f, blend);
	}
	int painalpha = int(state.PainColor >> 24);
	if (painalpha != 0)
	{
		// The pain colour's alpha scales the damage: 50 points at alpha 128 give index 25 and so
		// 115 from the table, before maxpain limits it.
		int index = state.DamageCount * painalpha / 255;
		if (index > 113) index = 113;
		if (index < 0) index = 0;
		int cnt = DamageToAlpha[index];
		if (cnt != 0)
		{
			if (cnt > maxpain) cnt = maxpain;
			uint32_t c = state.PainColor;
			V_AddBlend(((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f, cnt / 255.f, blend);
		}
	}
	if (state.PoisonCount != 0)
	{
		int cnt = state.PoisonCount < 64 ? state.PoisonCount : 64;
		if (paletteflash & 2)
			V_AddBlend(44 / 255.f, 92 / 255.f, 36 / 255.f, ((cnt + 7) >> 3) * 0.1f, blend);
		else
			V_AddBlend(0.04f, 0.2571f, 0.f, cnt / 93.2571428571f, blend);
	}
	if (state.HazardCount != 0)
	{
		if (paletteflash & 8)
		{
			// Above 560 the tint is steady; below that bit 3 of the count switches it on and off
			// in stretches of eight.
			if (state.HazardCount > 16 * 35 || (state.HazardCount & 8))
			{
				V_AddBlend(0.f, 1.f, 0.f, 0.125f, blend);
			}
		}
		else
		{
			int cnt = state.HazardCount / 8 < 64 ? state.HazardCount / 8 : 64;
			V_AddBlend(0.f, 0.2571f, 0.f, cnt / 93.2571428571f, blend);
		}
	}
	if (state.Frozen)
	{
		if (paletteflash & 4)
			V_AddBlend(0.f, 0.f, 224 / 255.f, 0.5f, blend);
		else
			V_AddBlend(0.25f, 0.25f, 0.853f, 0.4f, blend);
	}
	if (blend[3] > maxitem)
	{
		blend[3] = maxitem;
	}
}
