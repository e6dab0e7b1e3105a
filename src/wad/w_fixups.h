// Recognition of the known game data that the lump directory adjusts while it is built
// (w_fixups.cpp). The fix-ups themselves are FWadCollection's.
#ifndef __W_FIXUPS_H__
#define __W_FIXUPS_H__

#include <stdint.h>

// For a third-game IWAD of this length and MD5: how many lumps before the file's last lump the
// run of surplus lumps of a Macintosh release ends, or -1 when the file is none of those releases.
int MacSorvuSurplusEnd(long size, const uint8_t digest[16]);

#endif
