// Engine start-up.
#include "d_main.h"

FILE *hashfile;
bool nospriterename;
