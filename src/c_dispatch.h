// Console command dispatch. For now this module holds the hash functions that the command table
// shares with the name table and the string-keyed hash maps. Their exact values decide where names
// and keys land, and so the order in which a map's entries are visited: they must not change.

#ifndef __C_DISPATCH_H__
#define __C_DISPATCH_H__

#include <stddef.h>

// Paul Hsieh's SuperFastHash, with the running hash starting at 0 instead of the byte count.
// Reads exactly len bytes, NULs included; case-sensitive. Null data or a length of 0 give 0.
unsigned int SuperFastHash(const char *data, size_t len);

// The same hash over the bytes folded to lower case (only A to Z change), so texts that differ
// only in the case of those letters hash alike.
unsigned int SuperFastHashI(const char *data, size_t len);

// The case-folding hash of a NUL-terminated text; 0 for null and for the empty text.
unsigned int MakeKey(const char *s);
// The case-folding hash of exactly len bytes, NULs included; 0 for null or a length of 0.
unsigned int MakeKey(const char *s, size_t len);

#endif
