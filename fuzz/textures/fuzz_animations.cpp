// Feeds arbitrary bytes to one of the texture start-up's definition readers, chosen at build time
// by FUZZ_LUMP: ANIMATED (binary animation records), ANIMDEFS (animations, warps, camera textures
// and animated doors), SWITCHES (binary switch records) or PALVERS (paletted substitutes). The
// lump sits beside a few flats and wall textures it can name; the texture start-up reads it, then
// the animations run, and every texture is asked for its switch, door and substitute. Bad data
// must end in a recoverable error or be passed over, never crash, hang or read outside the lump.

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "textures.h"
#include "w_wad.h"

#define STR(a) #a
#define XSTR(a) STR(a)

namespace
{

void Put16(std::string &s, int v)
{
	s += char(v & 255);
	s += char((v >> 8) & 255);
}

// A patch of w columns, each one post of h pixels.
std::string SolidPatch(int w, int h)
{
	std::string s;
	Put16(s, w);
	Put16(s, h);
	fuzz::Put32(s, 0);
	for (int x = 0; x < w; x++) fuzz::Put32(s, uint32_t(8 + 4 * w + x * (h + 5)));
	for (int x = 0; x < w; x++)
	{
		s += char(0);
		s += char(h);
		s += char(0);
		s += std::string(size_t(h), char(x + 1));
		s += char(0);
		s += char(255);
	}
	return s;
}

// Flats and walls with the names of a classic animation or switch, and a few of their own.
std::vector<std::pair<std::string, std::string>> BaseLumps()
{
	std::vector<std::pair<std::string, std::string>> lumps = { { "F_START", "" } };
	for (const char *name : { "NUKAGE1", "NUKAGE2", "NUKAGE3", "FLAT1", "FLAT2" })
	{
		lumps.push_back({ name, std::string(4096, char(name[4])) });
	}
	lumps.push_back({ "F_END", "" });
	lumps.push_back({ "P_START", "" });
	lumps.push_back({ "PA", SolidPatch(8, 16) });
	lumps.push_back({ "P_END", "" });
	std::string textures;
	for (const char *name : { "BLODGR1", "BLODGR2", "BLODGR3", "BLODGR4", "SW1BRCOM", "SW2BRCOM", "SW1EXIT", "SW2EXIT",
			"BIGDOOR1", "BIGDOOR2", "WALL1", "WALL2" })
	{
		textures += std::string("walltexture ") + name + ", 8, 16 { Patch PA, 0, 0 }\n";
	}
	lumps.push_back({ "TEXTURES", textures });
	return lumps;
}

volatile int Sink;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static const std::vector<std::pair<std::string, std::string>> base = BaseLumps();
	std::vector<std::pair<std::string, std::string>> lumps = base;
	lumps.push_back({ XSTR(FUZZ_LUMP), std::string((const char *)data, size) });
	fuzz::MountLumps(lumps);
	try
	{
		TexMan.Init();
	}
	catch (CRecoverableError &)
	{
	}
	for (DWORD t : { 0u, 1u, 35u, 1000u, 100000u, 4000000000u })
	{
		TexMan.UpdateAnimations(t);
	}
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		FTextureID id = FSetTextureID(i);
		Sink = TexMan.FindSwitch(id) != nullptr;
		Sink = TexMan.FindAnimatedDoor(id) != nullptr;
		Sink = TexMan.PalCheck(id).GetIndex();
		FTexture *tex = TexMan.ByIndex(i);
		const BYTE *pixels = tex != nullptr && tex->GetWidth() > 0 && tex->GetHeight() > 0 ? tex->GetPixels() : nullptr;
		if (pixels != nullptr) Sink = pixels[0];
	}
	TexMan.DeleteAll();
	Wads.DeleteAll();
	return 0;
}
