// Movies. This platform plays none; level scripts that ask for one go on at once.

#include "hardware.h"

int I_PlayMovie(const char *)
{
	return -1;
}
