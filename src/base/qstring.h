// The engine's string type: one pointer to NUL-terminated 8-bit text behind a reference-counted
// heap block. Copies share the block; any change first makes the block private to the changing
// string, so a write never shows through another copy. A string holds no pointer into itself and
// may be moved as raw bytes by the containers.
//
// Every empty string made without a block of its own shares the static block NullString, whose
// count never changes: it is always seen as shared, so nothing ever writes, resizes or frees it,
// and empty strings may be made and dropped on any thread. Any other block belongs to one thread
// at a time, together with every string that shares it.

#ifndef __QSTRING_H__
#define __QSTRING_H__

#include <stddef.h>
#include <stdarg.h>
#include <string.h>
#include <strings.h>

#include "tarray.h"

template<class T, class TT> class TArray;
class FName;

// Stops the program when one of the string blocks' invariants is broken. The text is the failed
// check's expression; function, file and line say where it sits.
[[noreturn]] void FString_CheckFailed(const char *expr, const char *func, const char *file, int line);
#define QSTRING_CHECK(expr) ((expr) ? (void)0 : FString_CheckFailed(#expr, __func__, __FILE__, __LINE__))

// The 12-byte header in front of a string's characters, in one heap block from malloc.
struct FStringData
{
	unsigned int Len;		// characters, not counting the NUL
	unsigned int AllocLen;	// characters the block can hold, not counting the NUL
	int RefCount;			// >= 1: sharers; < 0: locked by its one owner, -k for k nested locks

	char *Chars() { return reinterpret_cast<char *>(this + 1); }
	const char *Chars() const { return reinterpret_cast<const char *>(this + 1); }

	// Another reference to this block's text. A locked block is never shared: its caller gets
	// the characters of a fresh unlocked copy instead.
	char *AddRef();
	// Drops one reference; the block is freed when none is left (always so for a locked block).
	void Release();

	// A new block for strlen characters with Len 0 and RefCount 1; the characters are unwritten.
	// Throws std::bad_alloc when memory runs out or the length does not fit the header.
	static FStringData *Alloc(size_t strlen);
	// Resizes an unshared block; may move it, so the result is its new address.
	FStringData *Realloc(size_t newstrlen);
	void Dealloc();
	// A new block with RefCount 1 holding this block's text.
	FStringData *MakeCopy();
};

static_assert(sizeof(FStringData) == 12, "the string header is part of the interface");

struct FNullStringData
{
	FStringData Header;
	char Nothing[2];
};

class FString
{
public:
	enum EmptyTokenType
	{
		DropEmptyTokens = 0,
		KeepEmptyTokens = 1,
	};

	FString() : Chars(NullString.Nothing) {}

	// A null pointer or "" gives the shared empty string.
	FString(const char *copyStr);
	// Exactly length bytes, NULs included; always a block of its own.
	FString(const char *copyStr, size_t length);
	// The NUL character gives the shared empty string.
	FString(char oneChar);
	FString(const FString &other) { AttachToOther(other); }

	// Concatenation: one block of exactly the summed length. A char operand is one byte of the
	// result, NUL included. C-string operands must not be null.
	FString(const FString &head, const FString &tail);
	FString(const FString &head, const char *tail);
	FString(const FString &head, char tail);
	FString(const char *head, const FString &tail);
	FString(const char *head, const char *tail);
	FString(char head, const FString &tail);

	~FString() { Data()->Release(); }

	// A locked string stays locked at the same depth, over a private copy of the new text.
	FString &operator=(const FString &other);
	// Null or "" gives the shared empty string. The text may be a suffix of this string's own.
	// The result is never locked.
	FString &operator=(const char *copyStr);

	FString operator+(const FString &tail) const { return FString(*this, tail); }
	FString operator+(const char *tail) const { return FString(*this, tail); }
	FString operator+(char tail) const { return FString(*this, tail); }
	friend FString operator+(const char *head, const FString &tail) { return FString(head, tail); }
	friend FString operator+(char head, const FString &tail) { return FString(head, tail); }

	FString &operator+=(const FString &tail);
	FString &operator+=(const char *tail);
	FString &operator+=(char tail);
	// Appends the name's text; defined with the name type.
	FString &operator+=(const FName &name);

	FString &operator<<(const FString &tail) { return *this += tail; }
	FString &operator<<(const char *tail) { return *this += tail; }
	FString &operator<<(char tail) { return *this += tail; }
	// Without this a name would be ambiguous here: it converts to both a text and an index.
	FString &operator<<(const FName &name) { return *this += name; }

	// Appends exactly len bytes and a NUL.
	FString &AppendCStrPart(const char *tail, size_t len);
	// Replaces the text with exactly len bytes and a NUL.
	FString &CopyCStrPart(const char *tail, size_t len);

	size_t Len() const { return Data()->Len; }
	const char *GetChars() const { return Chars; }
	operator const char *() const { return Chars; }
	bool IsEmpty() const { return Len() == 0; }
	bool IsNotEmpty() const { return Len() != 0; }

	// No index check; index Len() reads the NUL.
	const char &operator[](int index) const { return Chars[index]; }
	const char &operator[](unsigned int index) const { return Chars[index]; }
	const char &operator[](unsigned long index) const { return Chars[index]; }
	const char &operator[](long index) const { return Chars[index]; }

	int Compare(const FString &other) const { return strcmp(Chars, other.Chars); }
	int Compare(const char *other) const { return strcmp(Chars, other); }
	int Compare(const char *other, int len) const { return strncmp(Chars, other, len); }
	int CompareNoCase(const FString &other) const { return strcasecmp(Chars, other.Chars); }
	int CompareNoCase(const char *other) const { return strcasecmp(Chars, other); }
	int CompareNoCase(const FString &other, int len) const { return strncasecmp(Chars, other.Chars, len); }

	// Locking hands out a writable pointer; a locked block is never shared. The pointer stays
	// valid while the string is not resized (a nested LockBuffer returns the current address).
	char *LockBuffer();
	void UnlockBuffer();
	// Drops the old text; returns a locked block of len characters, the NUL already written.
	char *LockNewBuffer(size_t len);

	// Substrings; each result owns a new block, except Mid at or past the end.
	FString Left(size_t numChars) const;
	FString Right(size_t numChars) const;
	FString Mid(size_t pos, size_t numChars = ~size_t(0)) const;
	// Cuts the text to newlen when 0 <= newlen < Len(); the block does not shrink.
	void Truncate(long newlen);

	// Searches from the left return the index of the match, or -1. A negative start counts as 0.
	long IndexOf(const FString &substr, long startIndex = 0) const;
	long IndexOf(const char *substr, long startIndex = 0) const;
	long IndexOf(char subchar, long startIndex = 0) const;
	long IndexOfAny(const FString &charset, long startIndex = 0) const;
	long IndexOfAny(const char *charset, long startIndex = 0) const;

	// Searches from the right look before endIndex (clipped to Len(); a negative one means the
	// whole text). A text search returns the index of the match's last character, not its first.
	long LastIndexOf(const FString &substr) const;
	long LastIndexOf(const char *substr) const;
	long LastIndexOf(char subchar) const;
	long LastIndexOf(const FString &substr, long endIndex) const;
	long LastIndexOf(const char *substr, long endIndex) const;
	long LastIndexOf(char subchar, long endIndex) const;
	long LastIndexOf(const char *substr, long endIndex, size_t substrlen) const;
	long LastIndexOfAny(const FString &charset) const;
	long LastIndexOfAny(const char *charset) const;
	long LastIndexOfAny(const FString &charset, long endIndex) const;
	long LastIndexOfAny(const char *charset, long endIndex) const;

	void ToUpper();
	void ToLower();
	void SwapCase();

	// Without an argument white space is stripped, otherwise the members of the set.
	void StripLeft();
	void StripLeft(const FString &charset);
	void StripLeft(const char *charset);
	void StripRight();
	void StripRight(const FString &charset);
	void StripRight(const char *charset);
	void StripLeftRight();
	void StripLeftRight(const FString &charset);
	void StripLeftRight(const char *charset);

	// Inserts before the character at pos (clipped to Len()).
	void Insert(size_t index, const FString &instr);
	void Insert(size_t index, const char *instr);
	void Insert(size_t index, const char *instr, size_t instrlen);

	void ReplaceChars(char oldchar, char newchar);
	void ReplaceChars(const char *oldcharset, char newchar);
	void StripChars(char killchar);
	void StripChars(const char *killchars);
	// Every run of matching characters becomes one replacement character.
	void MergeChars(char merger);
	void MergeChars(char merger, char newchar);
	void MergeChars(const char *charset, char newchar);

	// Every occurrence of oldstr, left to right, becomes newstr; inserted text is not searched
	// again. An empty oldstr changes nothing.
	void Substitute(const FString &oldstr, const FString &newstr);
	void Substitute(const char *oldstr, const FString &newstr);
	void Substitute(const FString &oldstr, const char *newstr);
	void Substitute(const char *oldstr, const char *newstr);
	void Substitute(const char *oldstr, const char *newstr, size_t oldstrlen, size_t newstrlen);

	// Splits at every occurrence of the delimiter. The forms with an output array append to it.
	// An empty delimiter yields the whole text as one token.
	TArray<FString, FString> Split(const FString &delimiter, EmptyTokenType keepEmpty) const;
	TArray<FString, FString> Split(const char *delimiter, EmptyTokenType keepEmpty) const;
	void Split(TArray<FString, FString> &tokens, const FString &delimiter, EmptyTokenType keepEmpty) const;
	void Split(TArray<FString, FString> &tokens, const char *delimiter, EmptyTokenType keepEmpty) const;

	// Whole-text tests of the number syntax the parsers accept.
	bool IsInt() const;
	bool IsFloat() const;
	// The C library's strtol, strtoul and strtod of the text; trailing characters are ignored.
	long ToLong(int base = 10) const;
	unsigned long ToULong(int base = 10) const;
	double ToDouble() const;

	// printf-style formatting through the engine's own formatter. Format replaces the text,
	// AppendFormat appends; no argument of AppendFormat may point into this string.
	void Format(const char *fmt, ...);
	void AppendFormat(const char *fmt, ...);
	void VFormat(const char *fmt, va_list arglist);
	void VAppendFormat(const char *fmt, va_list arglist);
	// The formatter's output function: data is the FString being appended to.
	static int FormatHelper(void *data, const char *str, int len);

	FStringData *Data() { return reinterpret_cast<FStringData *>(Chars) - 1; }
	const FStringData *Data() const { return reinterpret_cast<const FStringData *>(Chars) - 1; }

	static char *StrCopy(char *to, const char *from, size_t len);
	static char *StrCopy(char *to, const FString &from);

	static FNullStringData NullString;

private:
	// Points Chars at a new block of len characters and sets Len; writes no character and does
	// not release the block held before.
	void AllocBuffer(size_t len);
	// Makes the block private and able to hold len characters, and sets Len. The caller writes
	// the characters and the NUL.
	void ReallocBuffer(size_t newlen);
	// Refers to other's text; does not release the block held before.
	void AttachToOther(const FString &other);

	bool PointsIntoBlock(const char *p) const;
	void StripLeftMatching(const char *charset);
	void StripRightMatching(const char *charset);
	void StripLeftRightMatching(const char *charset);

	char *Chars;
};

inline char *FStringData::AddRef()
{
	if (RefCount < 0)
	{
		return MakeCopy()->Chars();
	}
	if (this != &FString::NullString.Header)
	{
		RefCount++;
	}
	return Chars();
}

inline void FStringData::Release()
{
	if (this == &FString::NullString.Header)
	{
		return;
	}
	QSTRING_CHECK(RefCount != 0);
	if (--RefCount <= 0)
	{
		Dealloc();
	}
}

inline bool operator==(const FString &a, const FString &b) { return a.Compare(b) == 0; }
inline bool operator==(const FString &a, const char *b) { return a.Compare(b) == 0; }
inline bool operator==(const char *a, const FString &b) { return b.Compare(a) == 0; }
inline bool operator!=(const FString &a, const FString &b) { return a.Compare(b) != 0; }
inline bool operator!=(const FString &a, const char *b) { return a.Compare(b) != 0; }
inline bool operator!=(const char *a, const FString &b) { return b.Compare(a) != 0; }
inline bool operator<(const FString &a, const FString &b) { return a.Compare(b) < 0; }
inline bool operator<(const FString &a, const char *b) { return a.Compare(b) < 0; }
inline bool operator<(const char *a, const FString &b) { return b.Compare(a) > 0; }
inline bool operator>(const FString &a, const FString &b) { return a.Compare(b) > 0; }
inline bool operator>(const FString &a, const char *b) { return a.Compare(b) > 0; }
inline bool operator>(const char *a, const FString &b) { return b.Compare(a) < 0; }
inline bool operator<=(const FString &a, const FString &b) { return a.Compare(b) <= 0; }
inline bool operator<=(const FString &a, const char *b) { return a.Compare(b) <= 0; }
inline bool operator<=(const char *a, const FString &b) { return b.Compare(a) >= 0; }
inline bool operator>=(const FString &a, const FString &b) { return a.Compare(b) >= 0; }
inline bool operator>=(const FString &a, const char *b) { return a.Compare(b) >= 0; }
inline bool operator>=(const char *a, const FString &b) { return b.Compare(a) <= 0; }

#undef QSTRING_CHECK

#endif
