// Free functions for paths, file names, folders, escape sequences, numbers in text, wildcard
// matching, time text and natural-order string comparison.
// Paths use '/' only: callers that accept backslashes convert them with FixPathSeperator first.
#ifndef __CMDLIB__
#define __CMDLIB__

#include <stdio.h>
#include <stddef.h>
#include <stdint.h>

#include "qstring.h"
#include "tarray.h"

// A 128-bit identifier, laid out as the classic four fields.
struct _GUID
{
	uint32_t Data1;
	uint16_t Data2;
	uint16_t Data3;
	uint8_t Data4[8];
};
typedef _GUID GUID;

// One entry of a folder scan.
struct FFileList
{
	FString Filename;
	bool isDirectory;
};

// The program's own folder with a trailing '/'. Filled by the process entry; empty until then.
extern FString progdir;

inline bool IsSeperator(int c)
{
	return c == '/';
}

// Plain character strings, allocated with new[] and released with delete[].
char *copystring(const char *s);
char *ncopystring(const char *s);
// Replaces *ptr with a copy of str; does nothing when str is the string *ptr already holds.
void ReplaceString(char **ptr, const char *str);
// Cuts a text-colour escape off the end of str when it would run into the end of the text.
char *CleanseString(char *str);

// Turns escape sequences into their bytes in place and returns the new length.
int strbin(char *str);
FString strbin1(const char *start);

int ParseHex(const char *str);
int ParseNum(const char *str);
bool IsNum(const char *str);

bool FileExists(const char *filename);
bool DirEntryExists(const char *pathname);
long Q_filelength(FILE *f);
// Creates every missing folder along the path, the last component included. Fails silently.
void CreatePath(const char *fn);
// Appends the folder itself, then every regular file below it. Symbolic links are followed only
// while they stay inside the folder being scanned, and no folder is visited twice.
void ScanDirectory(TArray<FFileList> &list, const char *dirpath);

void FixPathSeperator(char *path);
inline void FixPathSeperator(FString &path)
{
	path.ReplaceChars('\\', '/');
}
// Appends extension (which includes its dot) unless the last component of path has a dot.
// The buffer form needs room for the extension.
void DefaultExtension(char *path, const char *extension);
void DefaultExtension(FString &path, const char *extension);
FString ExtractFilePath(const char *path);
FString ExtractFileBase(const char *path, bool keep_extension = false);
// True when name is a plain file name: not empty, no folder part ('/' or '\\'), no drive letter,
// not "." or "..". Only such a name can be joined to a folder and be sure to stay inside it.
bool IsPlainFileName(const char *name);
// The file of a name given by outside data (savegame text, a peer), kept inside folder: the name
// is reduced to its last component and joined to folder, which ends in '/' or is empty. Empty
// when nothing of a plain file name is left ("", "/", "a/..").
FString FileNameInFolder(const char *folder, const char *name);

// Expands $NAME (environment variables, and $PROGDIR for the program folder). Only variables are
// substituted: no command or other shell syntax in the text is ever run.
FString ExpandEnvVars(const char *searchpathstring);
// A leading ~ or ~user becomes that home folder, then ExpandEnvVars runs on the whole.
FString NicePath(const char *path);

// Case-insensitive match with '*' and '?'; a null pattern or text counts as a match.
bool CheckWildcards(const char *pattern, const char *text);

void FormatGUID(char *buffer, size_t buffsize, const GUID &guid);
// The local time in asctime form, "Www Mmm dd hh:mm:ss yyyy\n".
const char *myasctime();

// Natural-order comparison: runs of digits compare by value, white space is ignored.
// Both strings must be non-null.
int strnatcmp(char const *a, char const *b);
int strnatcasecmp(char const *a, char const *b);

#endif
