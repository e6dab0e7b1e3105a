// The engine's 32-bit colour, used from image files and savegames up to the screen.
#ifndef __PALENTRY_H__
#define __PALENTRY_H__

#include <stdint.h>

// One 32-bit colour. In memory the bytes are blue, green, red, alpha, so read as one
// little-endian word it is 0xAARRGGBB; code builds and tests colours in that packed form.
struct PalEntry
{
	PalEntry() = default;	// leaves the value unset, like a plain integer
	constexpr PalEntry(uint32_t argb) : d(argb) {}
	constexpr PalEntry(uint8_t ir, uint8_t ig, uint8_t ib)
		: d((uint32_t(ir) << 16) | (uint32_t(ig) << 8) | ib) {}
	constexpr PalEntry(uint8_t ia, uint8_t ir, uint8_t ig, uint8_t ib)
		: d((uint32_t(ia) << 24) | (uint32_t(ir) << 16) | (uint32_t(ig) << 8) | ib) {}

	PalEntry &operator=(uint32_t other)
	{
		d = other;
		return *this;
	}
	constexpr operator uint32_t() const
	{
		return d;
	}

	constexpr uint8_t GetAlpha() const { return uint8_t(d >> 24); }
	constexpr uint8_t GetRed() const { return uint8_t(d >> 16); }
	constexpr uint8_t GetGreen() const { return uint8_t(d >> 8); }
	constexpr uint8_t GetBlue() const { return uint8_t(d); }

	constexpr PalEntry InverseColor() const
	{
		return PalEntry(d ^ 0x00ffffff);
	}

	uint32_t d;
};
static_assert(sizeof(PalEntry) == 4, "a colour is one 32-bit word");

#endif
