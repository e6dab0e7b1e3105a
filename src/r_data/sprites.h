// Sprite definitions: for every sprite name of the states, its frames, each with up to 16
// rotated pictures, their mirror flags and an optional voxel model. Built once at start-up from
// the sprite pictures of the texture manager; the tables only grow until the next start-up.
#ifndef __RES_SPRITES_H__
#define __RES_SPRITES_H__

#include "info.h"
#include "tarray.h"
#include "textures.h"

struct FVoxelDef;

// One frame. Even slots hold rotations 1 to 8, odd slots the rotations between them (slot 1 lies
// between rotations 1 and 2); a frame of eight rotations has each odd slot equal to the even one
// before it.
struct spriteframe_t
{
	FVoxelDef *Voxel;
	FTextureID Texture[16];
	WORD Flip;			// bit n: slot n is drawn mirrored
};

extern TArray<spriteframe_t> SpriteFrames;
extern int NumStdSprites;	// the sprites before the skins add theirs

// The highest frame letter: ']' is frame 28.
enum { MAX_SPRITE_FRAMES = 29 };

// Builds the frames of every sprite of the sprite list.
void R_InitSprites();
void R_InitSpriteDefs();
// Installs a picture as frame (0 = 'A') at a rotation character; false for a bad frame or
// rotation, which prints why.
bool R_InstallSpriteLump(FTextureID lump, int frame, char rot, bool flipped);
// Appends the frames collected since the last reset to the sprite.
void R_InstallSprite(int num);
// Gives the sprite at least frame + 1 frames; the new ones are empty. A negative frame or an
// unknown sprite does nothing.
void R_ExtendSpriteFrames(spritedef_t &spr, int frame);
// Sets the voxel model of a frame of a sprite, adding the frame when missing.
void VOX_AddVoxel(int sprnum, int frame, FVoxelDef *def);
void R_DeinitSpriteData();

// The frames collected since the last reset: skins collect theirs from their own lumps.
void R_ResetSpriteTemp();
// The highest frame collected since the last reset, -1 for none.
int R_SpriteTempMaxFrame();

#endif
