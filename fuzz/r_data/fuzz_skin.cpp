// Feeds arbitrary bytes to the S_SKIN reader as the text of one skin lump, followed by pictures of
// the sprite SKIN and a sound, under the conditions of each game, with the game's player class
// defined so that skins are kept and their frames built. The first byte picks the game.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

#include "d_player.h"
#include "engineerrors.h"
#include "gi.h"
#include "info.h"
#include "sc_man.h"
#include "skins.h"
#include "sprites.h"
#include "textures.h"
#include "thingdef.h"
#include "fuzz_support.h"

namespace
{

// The player classes the skins are read for, after the engine's native classes.
const char Classes[] =
	"actor TolmPlayer : PlayerPawn {\n  Player.DisplayName \"Marine\"\n  Player.ColorRange 112, 127\n"
	"  states {\n  Spawn:\n    PLAY A -1\n    stop\n  }\n}\n"
	"actor UmbranePlayer : PlayerPawn {\n  Player.DisplayName \"Wanderer\"\n  Player.ColorRange 225, 240\n"
	"  states {\n  Spawn:\n    PLAY A -1\n    stop\n  }\n}\n";

// A one-pixel picture in the patch format.
std::string Pixel()
{
	std::string p;
	fuzz::Put32(p, 0x00010001);		// width 1, height 1
	fuzz::Put32(p, 0);				// offsets
	fuzz::Put32(p, 12);				// the column
	p += std::string("\x00\x01\x00\x05\x00\xff", 6);
	return p;
}

void DefineClasses()
{
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	InitSpriteList();
	InitThingdef();
	const std::string text = fuzz::NativeActorDefinitions() + Classes;
	FScanner sc;
	sc.OpenMem("classes", text.data(), int(text.size()));
	try
	{
		ParseDecorate(sc);
		FinishThingdef();
	}
	catch (CRecoverableError &)
	{
		// The engine's other native classes are missing here; the player classes are whole.
	}
	if (PClass::FindClass("TolmPlayer") == nullptr || GetDefaultByType(PClass::FindClass("TolmPlayer")) == nullptr)
	{
		fprintf(stderr, "the player classes do not load\n");
		abort();
	}
	gameinfo.PlayerClasses.Clear();
	gameinfo.PlayerClasses.Push(FName("TolmPlayer"));
	gameinfo.PlayerClasses.Push(FName("UmbranePlayer"));
	SetupPlayerClasses();
	NumStdSprites = int(sprites.Size());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size > (1u << 16)) return 0;
	static bool ready = (fuzz::QuietConsole(), DefineClasses(), true);
	(void)ready;
	fuzz::Input in(data, size);
	static const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel, GAME_Plim };
	gameinfo.gametype = games[in.Byte() % 5];

	std::vector<std::pair<std::string, std::string>> lumps;
	lumps.push_back({ "S_SKIN", in.Rest() });
	// Every frame is whole: a frame with missing rotations ends the program by design.
	for (const char *name : { "SKINA0", "SKINB1", "SKINB2B8", "SKINB3B7", "SKINB4B6", "SKINB5", "SKINC0D0", "SKIN",
			 "SKINA", "SKIN@0", "CRCHA0", "CRCHB0" })
	{
		lumps.push_back({ name, Pixel() });
	}
	lumps.push_back({ "DSPLPAIN", "x" });
	for (int i = 0; i < 24; ++i) lumps.push_back({ "FILL" + std::to_string(i), "x" });
	fuzz::MountLumps(lumps);
	try
	{
		R_AllocateSkins();
		R_InitSkins();
		R_InitBaseSkins();
		for (size_t i = 0; i < numskins; ++i) R_FindSkin(skins[i].name, int(i % 2));
	}
	catch (CRecoverableError &)
	{
	}
	R_DeinitSpriteData();
	TexMan.DeleteAll();
	return 0;
}
