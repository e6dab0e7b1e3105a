// The sky.
#include "r_sky.h"

FTextureID skyflatnum = FSetTextureID(-1);
FTextureID sky1texture, sky2texture;
