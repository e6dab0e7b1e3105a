// The sky.
#include "r_sky.h"

FTextureID skyflatnum = FSetTextureID(-1);
