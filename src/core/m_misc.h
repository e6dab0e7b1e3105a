// Reading and writing whole files.
#ifndef __M_MISC_H__
#define __M_MISC_H__

#include "basictypes.h"

// Creates or truncates the file and writes length bytes; false when it cannot be opened or the
// write falls short.
bool M_WriteFile(char const *name, void *source, int length);
// Reads the whole file into a new[] buffer (release with delete[]) and returns its size. A file
// that cannot be read whole raises I_Error; no partial file is ever returned.
int M_ReadFile(char const *name, BYTE **buffer);
// The same, with the buffer from M_Malloc (release with M_Free).
int M_ReadFileMalloc(char const *name, BYTE **buffer);

#endif
