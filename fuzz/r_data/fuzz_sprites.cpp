// Feeds arbitrary bytes to the sprite set-up as the names of sprite pictures: each name (up to eight
// bytes, 16-bit length prefixed) becomes a sprite picture, its first four characters a sprite,
// and the frames are built from the frame letters and rotation characters in the names, mirrored
// pairs included. Bad letters and rotations must be refused with a message, never index outside
// the frame tables.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "info.h"
#include "sprites.h"
#include "textures.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool mounted = false;
	if (!mounted)
	{
		fuzz::MountLumps({ { "S_START", "" }, { "S_END", "" } });
		mounted = true;
	}
	TexMan.Init();
	InitSpriteList();
	fuzz::Input in(data, size);
	auto add = [](const std::string &name)
	{
		FDummyTexture *tex = new FDummyTexture;
		tex->Name = name.c_str();
		tex->UseType = TEXUSE_Sprite;
		tex->SetSize(8, 8);
		TexMan.AddTexture(tex);
	};
	for (int count = 0; !in.Empty() && count < 64; count++)
	{
		std::string name = in.Piece().substr(0, 8);
		add(name);
		if (name.size() >= 4) GetSpriteIndex(name.substr(0, 4).c_str());
		// A frame drawn from rotations gets all eight, so that the set-up's fatal error for a
		// frame with missing rotations (a start-up error with its message) does not end the run.
		for (size_t at : { size_t(4), size_t(6) })
		{
			if (name.size() >= at + 2 && name[at + 1] != '0')
			{
				for (char r = '1'; r <= '8'; r++) add(name.substr(0, 4) + name[at] + r);
			}
		}
	}
	try
	{
		R_InitSpriteDefs();
	}
	catch (CRecoverableError &)
	{
	}
	volatile int sink = 0;
	for (unsigned i = 0; i < sprites.Size(); i++)
	{
		for (unsigned f = 0; f < sprites[i].numframes; f++)
		{
			const spriteframe_t &frame = SpriteFrames[sprites[i].spriteframes + f];
			for (int r = 0; r < 16; r++) sink += frame.Texture[r].GetIndex();
			sink += frame.Flip;
		}
	}
	(void)sink;
	R_DeinitSpriteData();
	TexMan.DeleteAll();
	return 0;
}
