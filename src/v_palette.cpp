// The game palette's colour services.

#include "v_video.h"

FColorMatcher ColorMatcher;
