// The sky: the flat that marks sky ceilings and floors.
#ifndef __R_SKY_H__
#define __R_SKY_H__

#include "textures/textures.h"

// The texture of the sky flat; invalid until the game's sky flat is known.
extern FTextureID skyflatnum;
// The two sky textures of the level.
extern FTextureID sky1texture, sky2texture;

#endif
