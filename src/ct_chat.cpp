// Chat input.

#include "c_console.h"

int chatmodeon;
