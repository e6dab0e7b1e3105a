// The engine's string type: block management, sharing, locking, and the operations that take
// strings apart, search, edit, split, convert and format them.

#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>
#include <ctype.h>
#include <new>

#include "qstring.h"
#include "qstrformat.h"
#include "tarray.h"

// The check is an expression, and #expr passes the failed condition's text along for the message.
// Several checks guard a block's RefCount, which the whole class depends on: 1 means one owner,
// more than 1 means shared text that must be copied before it is changed, and a negative count
// means a locked buffer, with the nesting depth as its size.
#define QSTRING_CHECK(expr) ((expr) ? (void)0 : FString_CheckFailed(#expr, __func__, __FILE__, __LINE__))

// Starts with a count of 2 and is never counted: every operation sees it as shared.
FNullStringData FString::NullString = { { 0, 2, 2 }, { 0, 0 } };

// Prints the failed condition and ends the program, so code after a check may rely on the
// condition.
void FString_CheckFailed(const char *expr, const char *func, const char *file, int line)
{
	fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
	fflush(stderr);
	abort();
}

//==========================================================================
//
// Blocks
//
//==========================================================================

// Header, characters and NUL, rounded up to 8 bytes. Lengths must fit the 32-bit header, and the
// size must not wrap; a longer string is an allocation failure rather than a truncated length.
static size_t BlockSize(size_t strlen)
{
	// The limit leaves room for the 20 added below, so the size still fits the 32-bit fields.
	if (strlen > 0xFFFFFFFFu - 20)
	{
		throw std::bad_alloc();
	}
	// The 20 is 12 bytes of header, 1 for the NUL and 7 for rounding up. A length of 5 gives 24
	// bytes, which leaves room for 11 characters.
	return (strlen + 20) & ~size_t(7);
}

// Returns a block with one owner and Len 0. Its characters, the terminator included, are not set;
// the caller has to write them.
FStringData *FStringData::Alloc(size_t strlen)
{
	size_t size = BlockSize(strlen);
	FStringData *block = static_cast<FStringData *>(malloc(size));
	if (block == nullptr)
	{
		throw std::bad_alloc();
	}
	block->Len = 0;
	// The 13 is the header and the NUL, so AllocLen counts just the characters that fit, rounding
	// slack included.
	block->AllocLen = unsigned(size - 13);
	block->RefCount = 1;
	return block;
}

FStringData *FStringData::Realloc(size_t newstrlen)
{
	// A shared block must not move, since the other owners hold pointers into it. A locked block,
	// with its negative count, is allowed.
	QSTRING_CHECK(RefCount <= 1);
	size_t size = BlockSize(newstrlen);
	FStringData *block = static_cast<FStringData *>(realloc(this, size));
	if (block == nullptr)
	{
		throw std::bad_alloc();
	}
	// realloc carried the old header over, so Len and the count, lock depth included, stay as they
	// were. The caller sets the new Len.
	block->AllocLen = unsigned(size - 13);
	return block;
}

void FStringData::Dealloc()
{
	QSTRING_CHECK(RefCount <= 0);
	free(this);
}

// The copy has its own count of 1, and this block's count is left alone. Copying by Len keeps any
// NUL inside the text.
FStringData *FStringData::MakeCopy()
{
	FStringData *copy = Alloc(Len);
	copy->Len = Len;
	FString::StrCopy(copy->Chars(), Chars(), Len);
	return copy;
}

// Needs room for len + 1 characters at the target, and the two ranges must not overlap, since
// memcpy does the work.
char *FString::StrCopy(char *to, const char *from, size_t len)
{
	memcpy(to, from, len);
	to[len] = 0;
	return to;
}

char *FString::StrCopy(char *to, const FString &from)
{
	return StrCopy(to, from.Chars, from.Len());
}

// Replaces Chars without letting go of the old block, so a caller that still owns one has to save
// it first. Len is already set on return, but the text and its terminator are still to be written.
// When the allocation throws, Chars is unchanged.
void FString::AllocBuffer(size_t len)
{
	Chars = FStringData::Alloc(len)->Chars();
	Data()->Len = unsigned(len);
}

// Makes the string privately owned, or keeps it locked, with room for newlen characters, and sets
// Len. The old text survives up to the shorter length. The in-place path writes no terminator, so
// callers finish the text themselves, and pointers taken from Chars before the call may be stale.
void FString::ReallocBuffer(size_t newlen)
{
	if (Data()->RefCount > 1)
	{
		// Shared (the empty block always is): move to a private block holding the old text.
		FStringData *old = Data();
		AllocBuffer(newlen);
		StrCopy(Chars, old->Chars(), newlen < old->Len ? newlen : old->Len);
		old->Release();
	}
	else
	{
		// Shrinking only changes Len: the block stays, and the characters past the new end can
		// still be read. Substitute depends on that.
		if (newlen > Data()->AllocLen)
		{
			Chars = Data()->Realloc(newlen)->Chars();
		}
		Data()->Len = unsigned(newlen);
	}
}

void FString::AttachToOther(const FString &other)
{
	QSTRING_CHECK(other.Chars != NULL);
	// A locked buffer may be written through its pointer at any time, so its text is copied
	// instead of shared.
	if (other.Data()->RefCount < 0)
	{
		AllocBuffer(other.Data()->Len);
		StrCopy(Chars, other);
	}
	else
	{
		Chars = const_cast<FString &>(other).Data()->AddRef();
	}
}

// True when p points into this string's block, where an append or insert could move or free
// it before it is read.
bool FString::PointsIntoBlock(const char *p) const
{
	// The addresses are compared as integers because ordering pointers into unrelated blocks is
	// not defined. The range runs to the end of the capacity, not just of the text.
	uintptr_t at = uintptr_t(p);
	uintptr_t first = uintptr_t(Chars);
	return at >= first && at <= first + Data()->AllocLen;
}

//==========================================================================
//
// Construction and assignment
//
//==========================================================================

FString::FString(const char *copyStr)
{
	// Null and empty text both attach to the shared empty block, so no memory is allocated.
	if (copyStr == nullptr || *copyStr == 0)
	{
		Chars = NullString.Nothing;
	}
	else
	{
		size_t len = strlen(copyStr);
		AllocBuffer(len);
		StrCopy(Chars, copyStr, len);
	}
}

// Takes exactly length characters, so the source needs no terminator and a NUL inside it is kept.
FString::FString(const char *copyStr, size_t length)
{
	AllocBuffer(length);
	StrCopy(Chars, copyStr, length);
}

FString::FString(char oneChar)
{
	if (oneChar == 0)
	{
		Chars = NullString.Nothing;
	}
	else
	{
		AllocBuffer(1);
		Chars[0] = oneChar;
		Chars[1] = 0;
	}
}

// The terminator written after head is overwritten by the first character of tail, and the second
// copy supplies the final one. The other joining constructors work the same way.
FString::FString(const FString &head, const FString &tail)
{
	size_t len1 = head.Len();
	size_t len2 = tail.Len();
	AllocBuffer(len1 + len2);
	StrCopy(Chars, head);
	StrCopy(Chars + len1, tail);
}

FString::FString(const FString &head, const char *tail)
{
	size_t len1 = head.Len();
	size_t len2 = strlen(tail);
	AllocBuffer(len1 + len2);
	StrCopy(Chars, head);
	StrCopy(Chars + len1, tail, len2);
}

FString::FString(const FString &head, char tail)
{
	size_t len1 = head.Len();
	AllocBuffer(len1 + 1);
	StrCopy(Chars, head);
	Chars[len1] = tail;
	Chars[len1 + 1] = 0;
}

FString::FString(const char *head, const FString &tail)
{
	size_t len1 = strlen(head);
	size_t len2 = tail.Len();
	AllocBuffer(len1 + len2);
	StrCopy(Chars, head, len1);
	StrCopy(Chars + len1, tail);
}

FString::FString(const char *head, const char *tail)
{
	size_t len1 = strlen(head);
	size_t len2 = strlen(tail);
	AllocBuffer(len1 + len2);
	StrCopy(Chars, head, len1);
	StrCopy(Chars + len1, tail, len2);
}

FString::FString(char head, const FString &tail)
{
	size_t len2 = tail.Len();
	AllocBuffer(1 + len2);
	Chars[0] = head;
	StrCopy(Chars + 1, tail);
}

FString &FString::operator=(const FString &other)
{
	QSTRING_CHECK(Chars != NULL);
	if (&other != this)
	{
		// A lock belongs to the string variable, so it has to outlast the assignment. At a depth
		// of 2 the count is -2; after the new text is attached, LockBuffer makes it private with
		// -1 and the saved -2 is put back, so both pending UnlockBuffer calls still match.
		int lockCount = Data()->RefCount < 0 ? Data()->RefCount : 0;
		// Take the new text before letting go of the old block, so a failed copy leaves the
		// string as it was.
		FStringData *old = Data();
		AttachToOther(other);
		old->Release();
		if (lockCount < 0)
		{
			LockBuffer();
			Data()->RefCount = lockCount;
		}
	}
	return *this;
}

FString &FString::operator=(const char *copyStr)
{
	// Assigning a string its own buffer changes nothing, and letting go of the block first would
	// lose the text.
	if (copyStr != Chars)
	{
		if (copyStr == nullptr || *copyStr == 0)
		{
			Data()->Release();
			Chars = NullString.Nothing;
		}
		else
		{
			// The source may be a suffix of this string's own text: the old block goes only
			// after the copy.
			FStringData *old = Data();
			size_t len = strlen(copyStr);
			AllocBuffer(len);
			StrCopy(Chars, copyStr, len);
			old->Release();
		}
	}
	return *this;
}

//==========================================================================
//
// Appending
//
//==========================================================================

FString &FString::operator+=(const FString &tail)
{
	// Both lengths are read before the buffer grows, because with tail as this same string Len
	// changes in ReallocBuffer. "ab" appended to itself then copies 2 characters to offset 2.
	size_t len1 = Len();
	size_t len2 = tail.Len();
	ReallocBuffer(len1 + len2);
	// Read tail's characters only now: appending a string to itself reads the moved block.
	StrCopy(Chars + len1, tail.Chars, len2);
	return *this;
}

FString &FString::operator+=(const char *tail)
{
	return AppendCStrPart(tail, strlen(tail));
}

FString &FString::operator+=(char tail)
{
	size_t len1 = Len();
	ReallocBuffer(len1 + 1);
	Chars[len1] = tail;
	Chars[len1 + 1] = 0;
	return *this;
}

FString &FString::AppendCStrPart(const char *tail, size_t len)
{
	// The repeated call passes the snapshot, which has its own block, so it cannot come back into
	// this branch.
	if (len > 0 && PointsIntoBlock(tail))
	{
		// The block may move before the copy; copy from a private snapshot instead.
		FString copy(tail, len);
		return AppendCStrPart(copy.Chars, len);
	}
	size_t len1 = Len();
	ReallocBuffer(len1 + len);
	StrCopy(Chars + len1, tail, len);
	return *this;
}

FString &FString::CopyCStrPart(const char *tail, size_t len)
{
	if (len > 0 && PointsIntoBlock(tail))
	{
		FString copy(tail, len);
		return CopyCStrPart(copy.Chars, len);
	}
	// The old text may be lost here, which is why a source inside this block was copied
	// beforehand.
	ReallocBuffer(len);
	StrCopy(Chars, tail, len);
	return *this;
}

//==========================================================================
//
// Locking
//
//==========================================================================

char *FString::LockBuffer()
{
	// Gives the caller a private, writable buffer. One owner goes from 1 to -1, and a nested lock
	// counts further down. Each call needs its own UnlockBuffer.
	if (Data()->RefCount == 1)
	{
		Data()->RefCount = -1;
	}
	else if (Data()->RefCount < 0)
	{
		Data()->RefCount--;
	}
	else
	{
		// Shared text, the common empty block included, is copied first so that writes through the
		// returned pointer do not show in other strings.
		FStringData *old = Data();
		AllocBuffer(old->Len);
		StrCopy(Chars, old->Chars(), old->Len);
		old->Release();
		Data()->RefCount = -1;
	}
	return Chars;
}

void FString::UnlockBuffer()
{
	QSTRING_CHECK(Data()->RefCount < 0);
	// From -2 the count goes to -1 and the string stays locked. From -1 it reaches 0, which is
	// turned into 1, an ordinary single owner.
	if (++Data()->RefCount == 0)
	{
		Data()->RefCount = 1;
	}
}

// Drops the old text and returns a locked buffer of len characters. Only the terminator is set, so
// the caller has to fill in the rest before unlocking.
char *FString::LockNewBuffer(size_t len)
{
	FStringData *old = Data();
	AllocBuffer(len);
	old->Release();
	QSTRING_CHECK(Data()->RefCount == 1);
	Chars[len] = 0;
	Data()->RefCount = -1;
	return Chars;
}

//==========================================================================
//
// Substrings
//
//==========================================================================

FString FString::Left(size_t numChars) const
{
	size_t len = Len();
	if (len < numChars)
	{
		numChars = len;
	}
	return FString(Chars, numChars);
}

FString FString::Right(size_t numChars) const
{
	size_t len = Len();
	if (len < numChars)
	{
		numChars = len;
	}
	return FString(Chars + len - numChars, numChars);
}

FString FString::Mid(size_t pos, size_t numChars) const
{
	size_t len = Len();
	if (pos >= len)
	{
		return FString();
	}
	// The second test catches a sum that wraps. For "hello" with pos 2 and the largest size_t, the
	// sum is 1, below pos, so the count becomes 3.
	if (pos + numChars > len || pos + numChars < pos)
	{
		numChars = len - pos;
	}
	return FString(Chars + pos, numChars);
}

// Only ever shortens: a negative length, or one not below the present length, leaves the string
// alone.
void FString::Truncate(long newlen)
{
	if (newlen >= 0 && size_t(newlen) < Len())
	{
		ReallocBuffer(newlen);
		// An unshared block just had its Len changed, so the terminator has to be written here.
		Chars[newlen] = 0;
	}
}

//==========================================================================
//
// Searches
//
//==========================================================================

// A forward search: a negative start counts as 0 and a start at or past the end (other than 0)
// finds nothing. find returns the first match at or after its argument, or null.
template<class Find>
static long SearchFrom(const char *chars, size_t len, long startIndex, Find find)
{
	// Index 0 is let through even for an empty string, so find still runs there and can match an
	// empty search text.
	if (startIndex < 0)
	{
		startIndex = 0;
	}
	else if (startIndex > 0 && size_t(startIndex) >= len)
	{
		return -1;
	}
	const char *found = find(chars + startIndex);
	return found == nullptr ? -1 : long(found - chars);
}

long FString::IndexOf(const FString &substr, long startIndex) const
{
	return IndexOf(substr.Chars, startIndex);
}

long FString::IndexOf(const char *substr, long startIndex) const
{
	return SearchFrom(Chars, Len(), startIndex, [=](const char *from) -> const char * { return strstr(from, substr); });
}

long FString::IndexOf(char subchar, long startIndex) const
{
	return SearchFrom(Chars, Len(), startIndex, [=](const char *from) -> const char * { return strchr(from, subchar); });
}

long FString::IndexOfAny(const FString &charset, long startIndex) const
{
	return IndexOfAny(charset.Chars, startIndex);
}

long FString::IndexOfAny(const char *charset, long startIndex) const
{
	return SearchFrom(Chars, Len(), startIndex, [=](const char *from) -> const char * { return strpbrk(from, charset); });
}

long FString::LastIndexOf(const FString &substr) const
{
	return LastIndexOf(substr.Chars, long(Len()), substr.Len());
}

long FString::LastIndexOf(const char *substr) const
{
	return LastIndexOf(substr, long(Len()), strlen(substr));
}

long FString::LastIndexOf(char subchar) const
{
	return LastIndexOf(subchar, long(Len()));
}

long FString::LastIndexOf(const FString &substr, long endIndex) const
{
	return LastIndexOf(substr.Chars, endIndex, substr.Len());
}

long FString::LastIndexOf(const char *substr, long endIndex) const
{
	return LastIndexOf(substr, endIndex, strlen(substr));
}

// An end past the text, or a negative one (taken as unsigned), means the whole text.
static long ClipEnd(long endIndex, size_t len)
{
	return size_t(endIndex) > len ? long(len) : endIndex;
}

long FString::LastIndexOf(char subchar, long endIndex) const
{
	// endIndex is exclusive: the first character looked at is the one before it.
	for (long i = ClipEnd(endIndex, Len()) - 1; i >= 0; --i)
	{
		if (Chars[i] == subchar)
		{
			return i;
		}
	}
	return -1;
}

long FString::LastIndexOf(const char *substr, long endIndex, size_t substrlen) const
{
	endIndex = ClipEnd(endIndex, Len());
	// This comes before the loop because there would not be room for a single match before
	// endIndex.
	if (substrlen > size_t(endIndex))
	{
		return -1;
	}
	// i is the index of the candidate match's last character.
	for (long i = endIndex - 1; i >= long(substrlen) - 1; --i)
	{
		if (strncmp(Chars + i - substrlen + 1, substr, substrlen) == 0)
		{
			// The result is where the match ends, unlike IndexOf, which returns where it starts.
			// In "abcabc", searching for "bc" gives 5 here, not 4.
			return i;
		}
	}
	return -1;
}

long FString::LastIndexOfAny(const FString &charset) const
{
	return LastIndexOfAny(charset.Chars, long(Len()));
}

long FString::LastIndexOfAny(const char *charset) const
{
	return LastIndexOfAny(charset, long(Len()));
}

long FString::LastIndexOfAny(const FString &charset, long endIndex) const
{
	return LastIndexOfAny(charset.Chars, endIndex);
}

long FString::LastIndexOfAny(const char *charset, long endIndex) const
{
	for (long i = ClipEnd(endIndex, Len()) - 1; i >= 0; --i)
	{
		if (strchr(charset, Chars[i]) != nullptr)
		{
			return i;
		}
	}
	return -1;
}

//==========================================================================
//
// Case
//
//==========================================================================

void FString::ToUpper()
{
	// Locking first gives this string its own copy, so strings that shared the text keep their old
	// case.
	LockBuffer();
	size_t max = Len();
	for (size_t i = 0; i < max; ++i)
	{
		// The cast matters for characters above 127: where char is signed they would be negative,
		// which toupper does not accept.
		Chars[i] = char(toupper((unsigned char)Chars[i]));
	}
	UnlockBuffer();
}

void FString::ToLower()
{
	LockBuffer();
	size_t max = Len();
	for (size_t i = 0; i < max; ++i)
	{
		Chars[i] = char(tolower((unsigned char)Chars[i]));
	}
	UnlockBuffer();
}

void FString::SwapCase()
{
	LockBuffer();
	size_t max = Len();
	for (size_t i = 0; i < max; ++i)
	{
		unsigned char c = (unsigned char)Chars[i];
		Chars[i] = char(isupper(c) ? tolower(c) : toupper(c));
	}
	UnlockBuffer();
}

//==========================================================================
//
// Stripping
//
//==========================================================================

// A null set stands for white space.
static inline bool Matches(const char *charset, char c)
{
	return charset == nullptr ? isspace((unsigned char)c) != 0 : strchr(charset, c) != nullptr;
}

void FString::StripLeftMatching(const char *charset)
{
	size_t max = Len();
	if (max == 0)
	{
		return;
	}
	size_t i = 0;
	while (i < max && Matches(charset, Chars[i]))
	{
		++i;
	}
	// Shared text must not be edited in place. Copying only the kept part into the new block saves
	// copying the whole text first.
	if (Data()->RefCount > 1)
	{
		FStringData *old = Data();
		AllocBuffer(max - i);
		StrCopy(Chars, old->Chars() + i, max - i);
		old->Release();
	}
	else
	{
		// The extra 1 moves the terminator along. For "  ab", i is 2, so 3 characters move to the
		// front and the length becomes 2.
		memmove(Chars, Chars + i, max - i + 1);
		ReallocBuffer(max - i);
	}
}

void FString::StripRightMatching(const char *charset)
{
	// A signed index lets the loop run off the front. When every character matches, j ends at -1
	// and the kept length j + 1 is 0.
	long j = long(Len()) - 1;
	while (j >= 0 && Matches(charset, Chars[j]))
	{
		--j;
	}
	if (Data()->RefCount > 1)
	{
		FStringData *old = Data();
		AllocBuffer(j + 1);
		StrCopy(Chars, old->Chars(), j + 1);
		old->Release();
	}
	else
	{
		Chars[j + 1] = 0;
		ReallocBuffer(j + 1);
	}
}

void FString::StripLeftRightMatching(const char *charset)
{
	size_t max = Len();
	if (max == 0)
	{
		return;
	}
	size_t i = 0;
	while (i < max && Matches(charset, Chars[i]))
	{
		++i;
	}
	// Stays 0 when the scan from the left used up the whole text, and the scan from the right is
	// then skipped.
	size_t keep = 0;
	if (i < max)
	{
		size_t j = max - 1;
		while (j > i && Matches(charset, Chars[j]))
		{
			--j;
		}
		// For " ab ", i is 1 and j is 2, so 2 characters are kept.
		keep = j - i + 1;
	}
	if (Data()->RefCount > 1)
	{
		FStringData *old = Data();
		AllocBuffer(keep);
		StrCopy(Chars, old->Chars() + i, keep);
		old->Release();
	}
	else
	{
		// The ranges can overlap, so this has to be memmove. The terminator was not moved with the
		// text and is written separately.
		memmove(Chars, Chars + i, keep);
		Chars[keep] = 0;
		ReallocBuffer(keep);
	}
}

void FString::StripLeft() { StripLeftMatching(nullptr); }
void FString::StripLeft(const FString &charset) { StripLeftMatching(charset.Chars); }
void FString::StripLeft(const char *charset) { StripLeftMatching(charset); }
void FString::StripRight() { StripRightMatching(nullptr); }
void FString::StripRight(const FString &charset) { StripRightMatching(charset.Chars); }
void FString::StripRight(const char *charset) { StripRightMatching(charset); }
void FString::StripLeftRight() { StripLeftRightMatching(nullptr); }
void FString::StripLeftRight(const FString &charset) { StripLeftRightMatching(charset.Chars); }
void FString::StripLeftRight(const char *charset) { StripLeftRightMatching(charset); }

//==========================================================================
//
// Insertion and character edits
//
//==========================================================================

void FString::Insert(size_t index, const FString &instr)
{
	Insert(index, instr.Chars, instr.Len());
}

void FString::Insert(size_t index, const char *instr)
{
	Insert(index, instr, strlen(instr));
}

void FString::Insert(size_t index, const char *instr, size_t instrlen)
{
	size_t len = Len();
	// An index past the end appends.
	if (index > len)
	{
		index = len;
	}
	if (Data()->RefCount > 1)
	{
		// The old block outlives the copy, so instr may point into it.
		FStringData *old = Data();
		AllocBuffer(len + instrlen);
		memcpy(Chars, old->Chars(), index);
		memcpy(Chars + index, instr, instrlen);
		StrCopy(Chars + index + instrlen, old->Chars() + index, len - index);
		old->Release();
	}
	else if (instrlen > 0 && PointsIntoBlock(instr))
	{
		// The block moves or its text shifts before the copy; insert a snapshot instead.
		FString copy(instr, instrlen);
		Insert(index, copy.Chars, instrlen);
	}
	else
	{
		ReallocBuffer(len + instrlen);
		// The tail moves before the new text is written, or it would be overwritten. Inserting
		// "bc" at index 1 of "ad" moves the d and its terminator from 1 to 3, then fills the gap
		// to give "abcd".
		memmove(Chars + index + instrlen, Chars + index, len - index + 1);
		memcpy(Chars + index, instr, instrlen);
	}
}

void FString::ReplaceChars(char oldchar, char newchar)
{
	// The length does not change here, so taking a private locked buffer is all the preparation
	// needed.
	LockBuffer();
	size_t max = Len();
	for (size_t i = 0; i < max; ++i)
	{
		if (Chars[i] == oldchar)
		{
			Chars[i] = newchar;
		}
	}
	UnlockBuffer();
}

void FString::ReplaceChars(const char *oldcharset, char newchar)
{
	LockBuffer();
	size_t max = Len();
	for (size_t i = 0; i < max; ++i)
	{
		if (strchr(oldcharset, Chars[i]) != nullptr)
		{
			Chars[i] = newchar;
		}
	}
	UnlockBuffer();
}

void FString::StripChars(char killchar)
{
	LockBuffer();
	size_t max = Len(), j = 0;
	for (size_t i = 0; i < max; ++i)
	{
		if (Chars[i] != killchar)
		{
			// j never gets ahead of i, so no character is overwritten before it has been read.
			Chars[j++] = Chars[i];
		}
	}
	Chars[j] = 0;
	// The count is negative and the text is no longer than before, so this takes the in-place path
	// and just sets Len. It has to follow the terminator's write and precede the unlock.
	ReallocBuffer(j);
	UnlockBuffer();
}

void FString::StripChars(const char *killchars)
{
	LockBuffer();
	size_t max = Len(), j = 0;
	for (size_t i = 0; i < max; ++i)
	{
		if (strchr(killchars, Chars[i]) == nullptr)
		{
			Chars[j++] = Chars[i];
		}
	}
	Chars[j] = 0;
	ReallocBuffer(j);
	UnlockBuffer();
}

void FString::MergeChars(char merger)
{
	MergeChars(merger, merger);
}

// Each run of merger becomes one newchar, and a single merger is replaced as well: "a//b/c" with
// '/' and '-' gives "a-b-c".
void FString::MergeChars(char merger, char newchar)
{
	LockBuffer();
	size_t max = Len(), read = 0, write = 0;
	while (read < max)
	{
		if (Chars[read] == merger)
		{
			while (read < max && Chars[read] == merger)
			{
				++read;
			}
			Chars[write++] = newchar;
		}
		else
		{
			Chars[write++] = Chars[read++];
		}
	}
	Chars[write] = 0;
	ReallocBuffer(write);
	UnlockBuffer();
}

void FString::MergeChars(const char *charset, char newchar)
{
	LockBuffer();
	size_t max = Len(), read = 0, write = 0;
	while (read < max)
	{
		// A run may mix characters of the set: with blank and tab in it, a blank followed by a tab
		// yields one newchar.
		if (strchr(charset, Chars[read]) != nullptr)
		{
			while (read < max && strchr(charset, Chars[read]) != nullptr)
			{
				++read;
			}
			Chars[write++] = newchar;
		}
		else
		{
			Chars[write++] = Chars[read++];
		}
	}
	Chars[write] = 0;
	ReallocBuffer(write);
	UnlockBuffer();
}

//==========================================================================
//
// Substitution
//
//==========================================================================

void FString::Substitute(const FString &oldstr, const FString &newstr)
{
	Substitute(oldstr.Chars, newstr.Chars, oldstr.Len(), newstr.Len());
}

void FString::Substitute(const char *oldstr, const FString &newstr)
{
	Substitute(oldstr, newstr.Chars, strlen(oldstr), newstr.Len());
}

void FString::Substitute(const FString &oldstr, const char *newstr)
{
	Substitute(oldstr.Chars, newstr, oldstr.Len(), strlen(newstr));
}

void FString::Substitute(const char *oldstr, const char *newstr)
{
	Substitute(oldstr, newstr, strlen(oldstr), strlen(newstr));
}

void FString::Substitute(const char *oldstr, const char *newstr, size_t oldstrlen, size_t newstrlen)
{
	// An empty text occurs everywhere and nowhere; replacing it would never advance.
	if (oldstrlen == 0 || *oldstr == 0)
	{
		return;
	}
	// The snapshots live in blocks of their own, so the inner call skips this branch and does the
	// work.
	if (PointsIntoBlock(oldstr) || (newstrlen > 0 && PointsIntoBlock(newstr)))
	{
		// The texts would shift or move under the edit; substitute snapshots of them.
		FString oldcopy(oldstr, oldstrlen), newcopy(newstr, newstrlen);
		Substitute(oldcopy.Chars, newcopy.Chars, oldstrlen, newstrlen);
		return;
	}
	LockBuffer();
	for (size_t pos = 0; pos < Len(); )
	{
		const char *found = strstr(Chars + pos, oldstr);
		if (found == nullptr)
		{
			break;
		}
		// The match is kept as an index, because ReallocBuffer may move the block and leave found
		// pointing at the old one.
		pos = size_t(found - Chars);
		if (oldstrlen != newstrlen)
		{
			size_t len = Len();
			ReallocBuffer(len + newstrlen - oldstrlen);
			// Closes or opens the gap for the tail, terminator included. In "aXbX", replacing X
			// with "yy" finds pos 1, grows the length from 4 to 5 and moves 3 characters from 2 to
			// 3. When the text shrinks, Len is already smaller, but the tail is still in the block
			// to be moved.
			memmove(Chars + pos + newstrlen, Chars + pos + oldstrlen, len + 1 - pos - oldstrlen);
		}
		memcpy(Chars + pos, newstr, newstrlen);
		// Searching resumes after the inserted text, so replacing "a" with "aa" does not find its
		// own output and the loop ends.
		pos += newstrlen;
	}
	UnlockBuffer();
}

//==========================================================================
//
// Splitting
//
//==========================================================================

TArray<FString, FString> FString::Split(const FString &delimiter, EmptyTokenType keepEmpty) const
{
	TArray<FString> tokens;
	Split(tokens, delimiter.Chars, keepEmpty);
	return tokens;
}

TArray<FString, FString> FString::Split(const char *delimiter, EmptyTokenType keepEmpty) const
{
	TArray<FString> tokens;
	Split(tokens, delimiter, keepEmpty);
	return tokens;
}

void FString::Split(TArray<FString, FString> &tokens, const FString &delimiter, EmptyTokenType keepEmpty) const
{
	Split(tokens, delimiter.Chars, keepEmpty);
}

// Tokens are added to whatever the array already holds.
void FString::Split(TArray<FString, FString> &tokens, const char *delimiter, EmptyTokenType keepEmpty) const
{
	QSTRING_CHECK(nullptr != delimiter);
	const long selfLen = long(Len());
	const long delimLen = long(strlen(delimiter));
	if (delimLen == 0)
	{
		// An empty delimiter separates nothing: the whole text is the one token.
		if (selfLen > 0 || keepEmpty == KeepEmptyTokens)
		{
			tokens.Push(FString(Chars, selfLen));
		}
		return;
	}
	long start = 0;
	// The bound includes selfLen so that text ending in a delimiter yields a last empty token. For
	// "a,b," start reaches 4, nothing is found there, and the token from 4 to 4 is pushed if empty
	// ones are kept.
	while (start <= selfLen)
	{
		long end = IndexOf(delimiter, start);
		if (end < 0)
		{
			end = selfLen;
		}
		if (end != start || keepEmpty == KeepEmptyTokens)
		{
			tokens.Push(FString(Chars + start, end - start));
		}
		// After the last token end is selfLen, so this step goes past the bound and ends the loop.
		start = end + delimLen;
	}
}

//==========================================================================
//
// Numbers
//
//==========================================================================

static inline bool IsSpace(char c) { return isspace((unsigned char)c) != 0; }
static inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static inline bool IsOctal(char c) { return c >= '0' && c <= '7'; }
static inline bool IsHex(char c) { return isxdigit((unsigned char)c) != 0; }

// Accepts one C-style integer with optional sign and surrounding white space. The digits allowed
// depend on the prefix, so 08 fails as octal, as does 0x with no digit after it. The size of the
// number is not checked.
bool FString::IsInt() const
{
	const char *p = Chars;
	while (IsSpace(*p)) ++p;
	if (*p == '+' || *p == '-') ++p;
	if (*p == '0')
	{
		++p;
		if (*p == 'x' || *p == 'X')
		{
			++p;
			if (!IsHex(*p)) return false;
			while (IsHex(*p)) ++p;
		}
		else
		{
			// A lone 0 is not accepted; 00 is.
			if (!IsOctal(*p)) return false;
			while (IsOctal(*p)) ++p;
		}
	}
	else if (*p >= '1' && *p <= '9')
	{
		while (IsDigit(*p)) ++p;
	}
	else
	{
		return false;
	}
	while (IsSpace(*p)) ++p;
	return *p == 0;
}

bool FString::IsFloat() const
{
	const char *p = Chars;
	bool digits = false;
	while (IsSpace(*p)) ++p;
	if (*p == '+' || *p == '-') ++p;
	while (IsDigit(*p))
	{
		++p;
		digits = true;
	}
	if (*p == '.')
	{
		++p;
		// A point needs a digit after it: .5 passes and 5. does not.
		if (!IsDigit(*p)) return false;
		while (IsDigit(*p)) ++p;
		digits = true;
	}
	// An exponent letter counts only after a digit, so e5 fails on the letter left over at the
	// end.
	if (digits && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D'))
	{
		++p;
		if (*p == '+' || *p == '-') ++p;
		while (IsDigit(*p)) ++p;
	}
	while (IsSpace(*p)) ++p;
	return *p == 0;
}

long FString::ToLong(int base) const
{
	// Text after the number is ignored, and text without a number gives 0. A value out of range is
	// clamped to the limits of long, and base 0 picks the base from the prefix.
	return strtol(Chars, nullptr, base);
}

unsigned long FString::ToULong(int base) const
{
	// A minus sign is accepted and the value is negated as unsigned, so "-1" gives the largest
	// unsigned long.
	return strtoul(Chars, nullptr, base);
}

double FString::ToDouble() const
{
	return strtod(Chars, nullptr);
}

//==========================================================================
//
// Formatting
//
//==========================================================================

void FString::Format(const char *fmt, ...)
{
	va_list arglist;
	va_start(arglist, fmt);
	VFormat(fmt, arglist);
	va_end(arglist);
}

void FString::AppendFormat(const char *fmt, ...)
{
	va_list arglist;
	va_start(arglist, fmt);
	VAppendFormat(fmt, arglist);
	va_end(arglist);
}

void FString::VFormat(const char *fmt, va_list arglist)
{
	// The old block is kept until the text is made, so an argument that points into this
	// string still reads its old text.
	FStringData *old = Data();
	// The new block begins empty with room for at least 128 characters, so short results need no
	// further growth.
	Chars = FStringData::Alloc(128)->Chars();
	Chars[0] = 0;
	StringFormat::VWorker(FormatHelper, this, fmt, arglist);
	old->Release();
}

void FString::VAppendFormat(const char *fmt, va_list arglist)
{
	// Starts from the present text, and FormatHelper adds each piece at its end.
	StringFormat::VWorker(FormatHelper, this, fmt, arglist);
}

// Receives each piece of text from VWorker, with the string being built as data, and leaves that
// string terminated after each one.
int FString::FormatHelper(void *data, const char *cstr, int len)
{
	FString *str = static_cast<FString *>(data);
	if (len < 0)
	{
		len = 0;
	}
	// Read before growing, because ReallocBuffer sets Len to the rounded size for a moment.
	size_t len1 = str->Len();
	size_t newlen = len1 + size_t(len);
	// A request for 128 really holds 131 after block rounding, so growth starts at 132 characters,
	// which rounds up to 256. Shared text is also moved to a private block here, even when it
	// would fit.
	if (newlen > str->Data()->AllocLen || str->Data()->RefCount > 1)
	{
		// Formatting grows in steps of 128 characters, not to the exact size.
		str->ReallocBuffer((newlen + 127) & ~size_t(127));
	}
	StrCopy(str->Chars + len1, cstr, len);
	// Puts the true length in place of the rounded one, so Len again matches the terminator.
	str->Data()->Len = unsigned(newlen);
	return len;
}
