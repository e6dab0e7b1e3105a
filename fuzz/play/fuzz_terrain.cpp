// Feeds arbitrary bytes to the TERRAIN reader: the first byte chooses the running game (so every
// game condition is both met and skipped), the rest is the text. Bad text must end in a script
// error, never a crash, a hang or a read past the text; whatever was defined must answer the
// movement code's questions for every texture and terrain index.

#include <stddef.h>
#include <stdint.h>

#include "engineerrors.h"
#include "dobjtype.h"
#include "fuzz_support.h"
#include "gi.h"
#include "p_terrain.h"
#include "sc_man.h"
#include "textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool started = false;
	if (!started)
	{
		PClass::StaticInit();
		fuzz::InitMapTextures();
		fuzz::QuietConsole();
		started = true;
	}
	if (size < 1) return 0;
	static const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel, GAME_Plim };
	gameinfo.gametype = games[data[0] % 5];

	P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
	try
	{
		FScanner sc;
		sc.OpenMem("TERRAIN", (const char *)data + 1, int(size - 1));
		P_ParseTerrain(sc);
	}
	catch (CRecoverableError &)
	{
	}
	volatile int sink = 0;
	for (int i = -1; i <= TexMan.NumTextures(); i++)
	{
		int t = TerrainTypes[FSetTextureID(i)];
		sink += P_TerrainFootClip(t) + P_TerrainFriction(t) + P_TerrainMoveFactor(t);
		if (t >= 0 && unsigned(t) < Terrains.Size() && Terrains[t].splash >= 0)
		{
			sink += Splashes[Terrains[t].splash].chunkZVelShift;
		}
	}
	(void)sink;
	return 0;
}
