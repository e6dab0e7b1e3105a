// The screen.

#include "v_video.h"

DFrameBuffer *screen;
