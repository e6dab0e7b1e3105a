// The game's language string table, looked up by key: GStrings("KEY") gives the text or the key
// itself, GStrings["KEY"] the text or null.
#ifndef __GSTRINGS_H__
#define __GSTRINGS_H__

#include "stringtable.h"

extern FStringTable GStrings;

#endif
