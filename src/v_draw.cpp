// 2D colour services: colour texts and the colour names of the "X11R6RGB" lump.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "c_console.h"
#include "v_video.h"
#include "w_wad.h"

namespace
{

// The terminating zero counts as space as well, so loops over a C string have to test for the end
// themselves.
bool IsColorSpace(char c)
{
	return (signed char)c <= 32;	// also every byte of 128 and above
}

bool IsHexText(const char *text, size_t len)
{
	for (size_t i = 0; i < len; ++i)
	{
		// strchr also finds the terminating zero of its list, hence the separate test for 0.
		if (strchr("0123456789abcdefABCDEF", text[i]) == nullptr || text[i] == 0)
		{
			return false;
		}
	}
	return true;
}

// A single digit is doubled, so "f" gives 255 and "8" gives 136. Of a longer text only the first
// two characters count. The length must be at least 1.
int HexPair(const char *text, size_t len)
{
	char pair[3] = { text[0], len > 1 ? text[1] : text[0], 0 };
	return int(strtoul(pair, nullptr, 16));
}

}

uint32_t V_GetColorFromString(const uint32_t *palette, const char *cstr)
{
	int c[3] = { 0, 0, 0 };
	if (cstr == nullptr)
	{
		cstr = "";
	}
	size_t len = strlen(cstr);

	if (cstr[0] == '#')
	{
		if (len == 7 && IsHexText(cstr + 1, 6))
		{
			for (int i = 0; i < 3; ++i) c[i] = HexPair(cstr + 1 + i * 2, 2);
		}
		else if (len == 4 && IsHexText(cstr + 1, 3))
		{
			for (int i = 0; i < 3; ++i) c[i] = HexPair(cstr + 1 + i, 1);
		}
		// Any other length is black.
	}
	else if (len == 6 && IsHexText(cstr, 6))
	{
		for (int i = 0; i < 3; ++i) c[i] = HexPair(cstr + i * 2, 2);
	}
	else
	{
		// Up to three fields, one per component; "ff 80" gives 255, 128 and, for the missing blue,
		// 0.
		const char *p = cstr;
		for (int i = 0; i < 3; ++i)
		{
			while (*p != 0 && IsColorSpace(*p)) ++p;
			const char *start = p;
			while (*p != 0 && !IsColorSpace(*p)) ++p;
			size_t fieldlen = size_t(p - start);
			if (fieldlen > 0)
			{
				c[i] = HexPair(start, fieldlen);
			}
		}
	}

	// The palette is only tested for null: it selects between ColorMatcher's pick and a packed
	// 0xRRGGBB value.
	if (palette != nullptr)
	{
		return ColorMatcher.Pick(c[0], c[1], c[2]);
	}
	return uint32_t((c[0] << 16) | (c[1] << 8) | c[2]);
}

FString V_GetColorStringByName(const char *color)
{
	int lump = Wads.CheckNumForName("X11R6RGB");
	if (lump < 0)
	{
		Printf("X11R6RGB lump not found\n");
		return FString();
	}
	if (color == nullptr)
	{
		return FString();
	}
	FMemLump data = Wads.ReadLump(lump);
	// The text is bounded by its size and not by a terminating zero, so each step checks end
	// first.
	const char *p = static_cast<const char *>(data.GetMem());
	const char *end = p + data.GetSize();
	size_t namelen = strlen(color);

	while (p < end)
	{
		while (p < end && IsColorSpace(*p)) ++p;
		if (p >= end)
		{
			break;
		}
		if (*p == '!')
		{
			while (p < end && *p != '\n') ++p;
			continue;
		}
		int rgb[3];
		bool ok = true;
		for (int i = 0; i < 3 && ok; ++i)
		{
			while (p < end && IsColorSpace(*p) && *p != '\n') ++p;
			// The skip above stops at a newline, so a short record cannot take its missing numbers
			// from the next line.
			if (p >= end || *p < '0' || *p > '9')
			{
				ok = false;
				break;
			}
			unsigned v = 0;
			while (p < end && *p >= '0' && *p <= '9')
			{
				// Digits stop counting once v reaches 256, so a long number cannot overflow; 99999
				// stops at 999 and is stored as 255.
				if (v < 256) v = v * 10 + unsigned(*p - '0');
				++p;
			}
			rgb[i] = v > 255 ? 255 : int(v);
		}
		if (!ok)
		{
			// Not a record: skip the rest of the line.
			while (p < end && *p != '\n') ++p;
			continue;
		}
		while (p < end && *p != '\n' && IsColorSpace(*p)) ++p;
		const char *name = p;
		while (p < end && *p != '\n') ++p;
		const char *nameend = p;
		while (nameend > name && IsColorSpace(nameend[-1])) --nameend;
		// Comparing lengths first keeps "red" from matching the start of a longer name. The first
		// matching record wins.
		if (size_t(nameend - name) == namelen && strncasecmp(name, color, namelen) == 0)
		{
			FString result;
			result.Format("#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
			return result;
		}
	}
	return FString();
}
