// Feeds arbitrary bytes to the VOXELDEF reader: the input is a 16-bit length and the bytes of a
// voxel file (the lump VOX1 between the voxel markers), then the definition text. A few sprites
// exist for the text to name. Bad text must end in a script error or a message, never a crash, a
// hang or a read past the text; every definition made is walked through the sprite frames.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "info.h"
#include "sprites.h"
#include "voxels.h"
#include "w_wad.h"

namespace
{

volatile int Sink;

// Forgets every voxel and definition and the frames they were put into.
void ClearVoxels()
{
	for (FVoxelDef *def : VoxelDefs) delete def;
	VoxelDefs.Clear();
	for (FVoxel *vox : Voxels) delete vox;
	Voxels.Clear();
	SpriteFrames.Clear();
	for (spritedef_t &spr : sprites)
	{
		spr.numframes = 0;
		spr.spriteframes = 0;
	}
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool started = false;
	if (!started)
	{
		for (const char *name : { "TROO", "PLAY", "BAR1", "POSS" }) GetSpriteIndex(name, true);
		started = true;
	}
	fuzz::Input in(data, size);
	std::string voxel = in.Piece();
	std::string text = in.Rest();
	fuzz::MountLumps({ { "VX_START", "" }, { "VOX1", voxel }, { "VX_END", "" }, { "VOXELDEF", text } });
	try
	{
		R_InitVoxels();
	}
	catch (CRecoverableError &)
	{
	}
	for (const spritedef_t &spr : sprites)
	{
		for (unsigned f = 0; f < spr.numframes; f++)
		{
			const FVoxelDef *def = SpriteFrames[spr.spriteframes + f].Voxel;
			if (def != nullptr && def->Voxel != nullptr) Sink = def->Voxel->NumMips + def->Scale;
		}
	}
	ClearVoxels();
	Wads.DeleteAll();
	return 0;
}
