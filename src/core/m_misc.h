// Reading and writing whole files.
#ifndef __M_MISC_H__
#define __M_MISC_H__

#include <stdio.h>

#include "basictypes.h"
#include "qstring.h"

// Creates or truncates the file and writes length bytes; false when it cannot be opened or the
// write falls short.
bool M_WriteFile(char const *name, void *source, int length);
// Reads the whole file into a new[] buffer (release with delete[]) and returns its size. A file
// that cannot be read whole raises I_Error; no partial file is ever returned.
int M_ReadFile(char const *name, BYTE **buffer);
// The same, with the buffer from M_Malloc (release with M_Free).
int M_ReadFileMalloc(char const *name, BYTE **buffer);

// A file written so that what its name held before survives a write that fails: the new contents
// go to a temporary file beside it, which takes the name only once it is complete. A name that
// leads to something other than a plain file (a device, a pipe) is written directly; a symbolic
// link keeps pointing where it did.
class FReplacementFile
{
public:
	FReplacementFile() = default;
	// An unfinished file is abandoned: the temporary file is removed.
	~FReplacementFile();
	FReplacementFile(const FReplacementFile &) = delete;
	FReplacementFile &operator=(const FReplacementFile &) = delete;

	// Opens for binary writing; false, with errno set, when the file cannot be created.
	bool Open(const char *path);
	FILE *GetFile() const { return File; }
	// Closes the file. When written is true and the close succeeds, the new contents take the
	// name; otherwise the old file is kept. False, with errno set, when the new contents were not
	// saved.
	bool Finish(bool written);

private:
	FILE *File = nullptr;
	FString Target;
	FString TempPath;	// empty when the target is written directly
};

#endif
