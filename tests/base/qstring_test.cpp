// Tests of the string type: block layout and sizing, sharing and copy on write, locking, the
// shared empty string, and every editing, searching, splitting, converting and formatting
// operation with its edges.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "qstring.h"
#include "tarray.h"

// The header shows which block a string uses: two strings share storage exactly when their headers
// have the same address. Capacity and count are read through it too.
static const FStringData *Hdr(const FString &s) { return s.Data(); }
static const FStringData *EmptyBlock() { return &FString::NullString.Header; }
// Built from pointer and length, so characters behind an inner NUL are compared too and a wrong
// Len shows up. A plain C string comparison would stop at the first NUL.
static std::string Text(const FString &s) { return std::string(s.GetChars(), s.Len()); }

//==========================================================================
//
// Layout and block sizing
//
//==========================================================================

TEST(FStringLayout, IsOnePointerBehindATwelveByteHeader)
{
	EXPECT_EQ(sizeof(FString), sizeof(char *));
	// The capacities checked further down rest on this size: a block spends 12 bytes on the header
	// and 1 on the terminator, hence block size minus 13.
	EXPECT_EQ(sizeof(FStringData), 12u);
	FString s("abc");
	// The text must start directly behind the header, because code steps from one to the other by
	// pointer arithmetic, as AddRefOfALockedBlockCopies does with its minus 1.
	EXPECT_EQ(reinterpret_cast<const char *>(Hdr(s)) + 12, s.GetChars());
	EXPECT_EQ(Hdr(s)->Chars(), s.GetChars());
	EXPECT_EQ(Hdr(s)->Len, 3u);
	EXPECT_EQ(Hdr(s)->RefCount, 1);
}

TEST(FStringLayout, SharedEmptyBlockStartsAsSpecified)
{
	EXPECT_EQ(FString::NullString.Header.Len, 0u);
	EXPECT_EQ(FString::NullString.Header.AllocLen, 2u);
	// A count of 2 marks the block as shared, so an edit has to move to a private block before it
	// writes.
	EXPECT_EQ(FString::NullString.Header.RefCount, 2);
	EXPECT_EQ(FString::NullString.Nothing[0], 0);
	EXPECT_EQ(FString::NullString.Nothing[1], 0);
}

// Each row: characters asked for and the capacity the block must give (block size minus 13).
struct SizeCase { size_t n; unsigned allocLen; };
// For n = 4 the block needs 12 + 4 + 1 = 17 bytes, rounded up to 24, and 24 - 13 leaves room for
// 11. For n = 128 it is 141, rounded to 144, which leaves 131.
static const SizeCase sizeCases[] = {
	{ 0, 3 }, { 3, 3 }, { 4, 11 }, { 11, 11 }, { 12, 19 }, { 128, 131 },
};

TEST(FStringLayout, BlocksRoundUpToEightBytes)
{
	// Longer than the largest n in the table, so the counted constructor never reads past its
	// source.
	std::string source(200, 'x');
	for (const SizeCase &c : sizeCases)
	{
		FString s(source.c_str(), c.n);
		EXPECT_EQ(Hdr(s)->AllocLen, c.allocLen) << "for n = " << c.n;
		EXPECT_EQ(s.Len(), c.n) << "for n = " << c.n;
		EXPECT_EQ(s[s.Len()], '\0') << "for n = " << c.n;

		// The same rounding must come from Alloc itself. Its argument is a capacity and not a text
		// length, so Len starts at 0.
		FStringData *block = FStringData::Alloc(c.n);
		EXPECT_EQ(block->AllocLen, c.allocLen) << "for n = " << c.n;
		EXPECT_EQ(block->Len, 0u);
		EXPECT_EQ(block->RefCount, 1);
		// No FString owns this block; dropping the one reference it was made with is what frees
		// it.
		block->Release();
	}
}

TEST(FStringLayout, LengthsBeyondTheHeaderAreAnAllocationFailure)
{
	// 2^32 is the first length that 32 bits cannot hold; cut to 32 bits it would read as 0 and
	// give a tiny block.
	EXPECT_THROW(FStringData::Alloc(size_t(1) << 32), std::bad_alloc);
	// Here the size sum itself would wrap: the largest size_t plus 13 comes out as 12.
	EXPECT_THROW(FStringData::Alloc(~size_t(0)), std::bad_alloc);
	// This value is 2^64 - 16. Adding 13 still fits, but rounding 2^64 - 3 up to a multiple of
	// eight wraps to 0, so the check has to cover the rounding as well.
	EXPECT_THROW(FStringData::Alloc(~size_t(0) - 15), std::bad_alloc);
	// No byte of the source is read before the block exists.
	EXPECT_THROW(FString("x", size_t(1) << 33), std::bad_alloc);
}

//==========================================================================
//
// The shared empty string
//
//==========================================================================

TEST(FStringEmpty, EveryEmptyFormSharesTheStaticBlock)
{
	// A lone NUL character counts as no text here, whereas a NUL joined to another string is kept
	// as a character (see ConcatenatingConstructorsAndOperators).
	FString a, b(nullptr), c(""), d('\0');
	// These two begin with blocks of their own, so the assignments below must let go of a real
	// block and return to the static one.
	FString e("x"), f("y");
	e = "";
	f = (const char *)nullptr;
	for (const FString *s : { &a, &b, &c, &d, &e, &f })
	{
		EXPECT_EQ(Hdr(*s), EmptyBlock());
		EXPECT_EQ(s->Len(), 0u);
		EXPECT_TRUE(s->IsEmpty());
		EXPECT_STREQ(s->GetChars(), "");
	}
	// The count of the shared block is never touched, so it cannot race between threads.
	EXPECT_EQ(FString::NullString.Header.RefCount, 2);
	// Copying and assigning an ordinary string raises its count; with the static block both must
	// leave the count at 2.
	FString g(a);
	FString h;
	h = a;
	EXPECT_EQ(Hdr(g), EmptyBlock());
	EXPECT_EQ(Hdr(h), EmptyBlock());
	EXPECT_EQ(FString::NullString.Header.RefCount, 2);
}

TEST(FStringEmpty, ShortStringFromPointerAndZeroCountOwnsItsBlock)
{
	// The cast selects the pointer-and-count constructor. A bare 0 is also a null pointer
	// constant, which the constructor joining two C strings could take.
	FString s("", size_t(0));
	EXPECT_NE(Hdr(s), EmptyBlock());
	EXPECT_EQ(s.Len(), 0u);
	EXPECT_EQ(Hdr(s)->AllocLen, 3u);
	EXPECT_EQ(Hdr(s)->RefCount, 1);
}

TEST(FStringEmpty, EditsNeverWriteTheSharedBlock)
{
	// Each edit on an empty string must move to a block of its own before writing.
	FString s;
	s.LockBuffer();
	// A lock hands out a writable pointer, so an empty string needs private storage even before a
	// character is written.
	EXPECT_NE(Hdr(s), EmptyBlock());
	EXPECT_EQ(Hdr(s)->RefCount, -1);
	s.UnlockBuffer();

	FString t;
	t += 'a';
	EXPECT_EQ(Text(t), "a");
	FString u;
	// There is nothing to strip, yet the string still leaves the static block. Do not take an
	// unchanged text as proof of an unchanged block.
	u.StripRight();
	EXPECT_NE(Hdr(u), EmptyBlock());
	FString v;
	v.ToUpper();
	v.Truncate(0);
	v.StripLeftRight();
	FString w;
	w.Insert(0, "q");
	EXPECT_EQ(Text(w), "q");
	// Read after all the edits above, so a write by any one of them into the static block shows
	// here, such as the 'a' or the 'q' landing in Nothing[0].
	EXPECT_EQ(FString::NullString.Header.Len, 0u);
	EXPECT_EQ(FString::NullString.Header.AllocLen, 2u);
	EXPECT_EQ(FString::NullString.Header.RefCount, 2);
	EXPECT_EQ(FString::NullString.Nothing[0], 0);
}

TEST(FStringEmpty, ManyThreadsMayMakeAndDropEmptyStrings)
{
	// Shared by the four threads, which count failures here and leave the check to the main
	// thread.
	std::atomic<int> nonEmpty(0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
	{
		threads.emplace_back([&nonEmpty]()
		{
			for (int i = 0; i < 20000; ++i)
			{
				// Default construction, construction from "", copying and assignment all run in
				// each round, and the destructors at its end. If one of them changed the shared
				// count without synchronisation, updates would be lost and the final count could
				// drift from 2.
				FString a, b(""), c(a);
				b = c;
				if (a.Len() + b.Len() + c.Len() != 0) nonEmpty++;
			}
		});
	}
	// Joining comes before the checks: the threads hold a reference to nonEmpty, and destroying a
	// std::thread that is still joinable ends the program.
	for (std::thread &t : threads) t.join();
	EXPECT_EQ(nonEmpty.load(), 0);
	EXPECT_EQ(FString::NullString.Header.RefCount, 2);
}

//==========================================================================
//
// Sharing and copy on write
//
//==========================================================================

TEST(FStringSharing, CopyShareUntilOneChanges)
{
	FString a("abc");
	FString b(a);
	EXPECT_EQ(a.GetChars(), b.GetChars());
	EXPECT_EQ(Hdr(a)->RefCount, 2);
	// The append must detach b first: b gets a new block with a count of 1, and the old block
	// drops from 2 to 1 because only a still uses it.
	b += "d";
	EXPECT_NE(a.GetChars(), b.GetChars());
	EXPECT_EQ(Hdr(a)->RefCount, 1);
	EXPECT_EQ(Hdr(b)->RefCount, 1);
	EXPECT_EQ(Text(a), "abc");
	EXPECT_EQ(Text(b), "abcd");

	FString c;
	c = a;
	EXPECT_EQ(Hdr(a)->RefCount, 2);
	FString &same = c;	// through a reference, so the compiler does not flag the self-assignment
	c = same;
	// One reference for a and one for c. Had self-assignment added another, the count could never
	// fall to 0 and the block would leak.
	EXPECT_EQ(Hdr(a)->RefCount, 2);
	EXPECT_EQ(Text(c), "abc");
}

TEST(FStringSharing, EditsOfACopyLeaveTheOriginal)
{
	// Each row edits a copy of "  Ab,Ab  "; the original must keep its text.
	struct EditCase { const char *name; void (*edit)(FString &); };
	// The sample text has blanks at both ends, letters in both cases and a repeated word, so each
	// edit finds something to change. Lambdas without captures convert to the plain function
	// pointers the table stores.
	static const EditCase edits[] = {
		{ "ToUpper", [](FString &s) { s.ToUpper(); } },
		{ "ToLower", [](FString &s) { s.ToLower(); } },
		{ "SwapCase", [](FString &s) { s.SwapCase(); } },
		{ "StripLeft", [](FString &s) { s.StripLeft(); } },
		{ "StripRight", [](FString &s) { s.StripRight(); } },
		{ "StripLeftRight", [](FString &s) { s.StripLeftRight(); } },
		{ "Insert", [](FString &s) { s.Insert(2, "xy"); } },
		{ "ReplaceChars", [](FString &s) { s.ReplaceChars('A', 'z'); } },
		{ "StripChars", [](FString &s) { s.StripChars(' '); } },
		{ "MergeChars", [](FString &s) { s.MergeChars(' '); } },
		{ "Substitute", [](FString &s) { s.Substitute("Ab", "Q"); } },
		{ "Truncate", [](FString &s) { s.Truncate(3); } },
		{ "Append", [](FString &s) { s += "tail"; } },
		{ "CopyCStrPart", [](FString &s) { s.CopyCStrPart("new", 3); } },
		{ "AppendFormat", [](FString &s) { s.AppendFormat("%d", 42); } },
		{ "FormatHelper", [](FString &s) { FString::FormatHelper(&s, "zz", 2); } },
	};
	for (const EditCase &e : edits)
	{
		FString original("  Ab,Ab  ");
		FString copy(original);
		e.edit(copy);
		EXPECT_EQ(Text(original), "  Ab,Ab  ") << e.name;
		// A count of 1 shows that the copy gave its reference back when it detached; a leftover 2
		// would keep the block alive for good.
		EXPECT_EQ(Hdr(original)->RefCount, 1) << e.name;
		EXPECT_NE(copy.GetChars(), original.GetChars()) << e.name;
	}
}

//==========================================================================
//
// Locking
//
//==========================================================================

TEST(FStringLock, LockingASharedStringGivesItAPrivateBlock)
{
	FString a("abc");
	FString b(a);
	char *p = b.LockBuffer();
	// A negative count means locked, and its size is the number of nested locks. Locking also took
	// b off the block it shared with a, whose count fell to 1.
	EXPECT_EQ(Hdr(b)->RefCount, -1);
	EXPECT_EQ(Hdr(a)->RefCount, 1);
	p[0] = 'X';
	EXPECT_EQ(Text(a), "abc");
	EXPECT_EQ(Text(b), "Xbc");

	// A copy of a locked string gets its own unlocked block.
	FString c(b);
	// A locked block must not be shared, since whoever holds p may still write through it and
	// would change the copy as well.
	EXPECT_NE(c.GetChars(), b.GetChars());
	EXPECT_EQ(Hdr(c)->RefCount, 1);
	EXPECT_EQ(Hdr(b)->RefCount, -1);
	EXPECT_EQ(Text(c), "Xbc");
	FString d;
	// Assignment follows the same rule as the copy constructor: text from a locked source is
	// duplicated, not referenced.
	d = b;
	EXPECT_NE(d.GetChars(), b.GetChars());
	EXPECT_EQ(Hdr(d)->RefCount, 1);
	b.UnlockBuffer();
	EXPECT_EQ(Hdr(b)->RefCount, 1);
}

TEST(FStringLock, NestedLocksUnwindToOneOwner)
{
	FString s("abc");
	char *p1 = s.LockBuffer();
	char *p2 = s.LockBuffer();
	EXPECT_EQ(p1, p2);
	// Each further lock lowers the count by one and returns the same buffer, so nesting does not
	// move the text.
	EXPECT_EQ(Hdr(s)->RefCount, -2);
	s.UnlockBuffer();
	EXPECT_EQ(Hdr(s)->RefCount, -1);
	s.UnlockBuffer();
	// The last unlock goes from -1 straight to 1. Stopping at 0 would leave a live string with a
	// count that Release refuses.
	EXPECT_EQ(Hdr(s)->RefCount, 1);
	// The death test runs its statement in a child process, so s stays intact here. The
	// parentheses are escaped because the expected text is a regular expression.
	EXPECT_DEATH(s.UnlockBuffer(), "Data\\(\\)->RefCount < 0");
}

TEST(FStringLock, AssignmentKeepsOrDropsTheLock)
{
	FString other("new text");
	FString s("abc");
	s.LockBuffer();
	s.LockBuffer();
	// Assigning an FString keeps the lock depth of the target. Sharing the block of other is
	// therefore impossible, and its text is copied into a block that carries the count of -2.
	s = other;
	EXPECT_EQ(Hdr(s)->RefCount, -2);
	EXPECT_NE(s.GetChars(), other.GetChars());
	EXPECT_EQ(Hdr(other)->RefCount, 1);
	EXPECT_EQ(Text(s), "new text");

	// Assigning a C string, by contrast, ends all locks: the count is back at 1, and an unlock
	// still owed from the two locks above now fails its check.
	s = "plain";
	EXPECT_EQ(Hdr(s)->RefCount, 1);
	EXPECT_EQ(Text(s), "plain");
	EXPECT_DEATH(s.UnlockBuffer(), "Data\\(\\)->RefCount < 0");
}

TEST(FStringLock, LockNewBufferHandsOutAFreshBlock)
{
	FString keep("old");
	FString s(keep);
	// LockNewBuffer drops the old text and its reference, which leaves keep as sole owner of
	// "old". The new block already has Len 5 and its terminator, so the caller fills exactly five
	// characters and unlocks.
	char *p = s.LockNewBuffer(5);
	EXPECT_EQ(Hdr(s)->Len, 5u);
	EXPECT_EQ(Hdr(s)->RefCount, -1);
	EXPECT_EQ(p[5], '\0');
	memcpy(p, "hello", 5);
	s.UnlockBuffer();
	EXPECT_EQ(Text(s), "hello");
	EXPECT_EQ(Hdr(s)->RefCount, 1);
	EXPECT_EQ(Text(keep), "old");
	EXPECT_EQ(Hdr(keep)->RefCount, 1);
}

TEST(FStringLock, DestroyingALockedStringFreesItsBlock)
{
	// The leak checker of the sanitizer build sees a block that is not freed.
	FString *s = new FString("locked");
	// With a count of -2 the destructor cannot rely on an ordinary decrement reaching 0; it has to
	// free the block however deep the locks are.
	s->LockBuffer();
	s->LockBuffer();
	delete s;
	FString t("x");
	t.LockBuffer();
	t = "y";
	EXPECT_EQ(Text(t), "y");
}

TEST(FStringLock, EditsOfALockedStringStayNested)
{
	FString s("Abc");
	s.LockBuffer();
	s.ToUpper();
	// The text goes from "ABC" to "AbbC". Four characters do not fit the capacity of 3, so the
	// block has to grow while its lock count stays at -1, and a pointer taken from LockBuffer
	// before the edit may be stale.
	s.Substitute("B", "bb");
	s.StripChars('C');
	EXPECT_EQ(Hdr(s)->RefCount, -1);
	EXPECT_EQ(Text(s), "Abb");
	s.UnlockBuffer();
	EXPECT_EQ(Hdr(s)->RefCount, 1);
}

TEST(FStringLock, AddRefOfALockedBlockCopies)
{
	FString s("abc");
	s.LockBuffer();
	// AddRef returns the characters the new holder should use. These are normally the block's own,
	// but for a locked block they belong to a fresh copy.
	char *copy = s.Data()->AddRef();
	EXPECT_NE(copy, s.GetChars());
	EXPECT_STREQ(copy, "abc");
	// Steps back over one header to reach the block of the copy. No FString owns it, so it must be
	// released by hand below.
	FStringData *copyData = reinterpret_cast<FStringData *>(copy) - 1;
	EXPECT_EQ(copyData->RefCount, 1);
	EXPECT_EQ(Hdr(s)->RefCount, -1);
	copyData->Release();
	s.UnlockBuffer();
}

// Storage for a string whose constructor never ran: its pointer is null. It is never destroyed.
static FString &Unconstructed()
{
	// Raw bytes carry no alignment guarantee of their own; the alignas is needed before they can
	// be addressed as an FString.
	alignas(FString) static unsigned char storage[sizeof(FString)];
	memset(storage, 0, sizeof(storage));
	return *reinterpret_cast<FString *>(storage);
}

// Each row: a broken invariant and the text of the check that stops the program on it.
struct CheckCase { const char *name; void (*breakIt)(); const char *text; };
// The texts are regular expressions matched against the assertion message, hence the escaped dots
// and parentheses. The rows reach their broken state by hand, through raw blocks or storage that
// was only zeroed.
static const CheckCase checkCases[] = {
	{ "copy from an unconstructed string", [] { FString copy(Unconstructed()); }, "other\\.Chars != NULL" },
	{ "assign to an unconstructed string", [] { Unconstructed() = FString("abc"); }, "Chars != NULL" },
	{ "resize a shared block", [] {
		FStringData *block = FStringData::Alloc(3);
		// Stands for a second holder. Resizing may move the block, which would leave that holder
		// with a dangling pointer, so Realloc accepts only an unshared one.
		block->RefCount = 2;
		block->Realloc(40);
	}, "RefCount <= 1" },
	{ "free a block in use", [] { FStringData::Alloc(3)->Dealloc(); }, "RefCount <= 0" },
	{ "release a block already at 0", [] {
		FStringData *block = FStringData::Alloc(3);
		// One more decrement from 0 would give -1, which is the mark of a block locked once.
		block->RefCount = 0;
		block->Release();
	}, "RefCount != 0" },
	{ "unlock an unlocked string", [] { FString s("abc"); s.UnlockBuffer(); }, "Data\\(\\)->RefCount < 0" },
};

TEST(FStringChecksDeathTest, EachBrokenInvariantStopsWithItsCheck)
{
	for (const CheckCase &c : checkCases)
	{
		// The wording around the text is that of the GNU C library's assert, so the test needs
		// that library and a build without NDEBUG. A row whose function returns normally fails as
		// well.
		EXPECT_DEATH(c.breakIt(), std::string("Assertion `") + c.text + "' failed") << c.name;
	}
}

//==========================================================================
//
// Construction, assignment and appending
//
//==========================================================================

TEST(FStringBuild, ConcatenatingConstructorsAndOperators)
{
	FString ab("ab"), cd("cd");
	struct ConcatCase { const char *name; FString result; std::string expected; };
	// The expected texts are std::string because two rows contain a NUL: std::string("ab\0", 3)
	// keeps all three characters, where a bare literal would end after "ab".
	const ConcatCase cases[] = {
		{ "FString+FString", FString(ab, cd), "abcd" },
		{ "FString+cstr", FString(ab, "xy"), "abxy" },
		{ "FString+char", FString(ab, 'z'), "abz" },
		{ "FString+NUL", FString(ab, '\0'), std::string("ab\0", 3) },
		{ "cstr+FString", FString("xy", cd), "xycd" },
		{ "cstr+cstr", FString("xy", "zw"), "xyzw" },
		{ "char+FString", FString('q', cd), "qcd" },
		{ "NUL+FString", FString('\0', cd), std::string("\0cd", 3) },
		{ "op FString", ab + cd, "abcd" },
		{ "op cstr", ab + "!", "ab!" },
		{ "op char", ab + '!', "ab!" },
		{ "op cstr left", "<" + ab, "<ab" },
		{ "op char left", '<' + ab, "<ab" },
		{ "empty+empty", FString(FString(), ""), "" },
	};
	for (const ConcatCase &c : cases)
	{
		EXPECT_EQ(Text(c.result), c.expected) << c.name;
		EXPECT_EQ(Hdr(c.result)->RefCount, 1) << c.name;
		// Concatenation makes a block even for empty plus empty, so a result can be told apart
		// from the static block whatever its operands were.
		EXPECT_NE(Hdr(c.result), EmptyBlock()) << c.name;
		EXPECT_EQ(c.result[c.result.Len()], '\0') << c.name;
	}
	// The counterpart to the NUL rows above: alone, the character gives an empty string, while
	// joined to a text it adds one to the length.
	EXPECT_EQ(FString('\0').Len(), 0u);
}

TEST(FStringBuild, PointerAndCountKeepsInnerNuls)
{
	FString s("a\0b", 3);
	EXPECT_EQ(s.Len(), 3u);
	EXPECT_EQ(s[1], '\0');
	EXPECT_EQ(s[2], 'b');
	EXPECT_EQ(s[3], '\0');
	// The appended part itself starts with a NUL, so the append must go by the count; measured as
	// a C string it would add nothing.
	s.AppendCStrPart("\0c", 2);
	EXPECT_EQ(Text(s), std::string("a\0b\0c", 5));
}

TEST(FStringBuild, AppendsGrowToTheExactSize)
{
	FString s("abc");
	EXPECT_EQ(Hdr(s)->AllocLen, 3u);
	s += 'd';
	// Four characters no longer fit 3, and the new block is sized for four and no more: 17 bytes
	// rounded to 24 leave 11.
	EXPECT_EQ(Hdr(s)->AllocLen, 11u);
	s << "efgh" << FString("ijk") << 'l';
	EXPECT_EQ(Text(s), "abcdefghijkl");
	// The text passes through 8 and 11 characters, which still fit 11; the final 'l' makes 12 and
	// forces the next size, 32 - 13 = 19.
	EXPECT_EQ(Hdr(s)->AllocLen, 19u);
	s.CopyCStrPart("xyz123", 3);
	EXPECT_EQ(Text(s), "xyz");
	// A shorter text reuses the block; capacity does not shrink with the length.
	EXPECT_EQ(Hdr(s)->AllocLen, 19u);
	s.AppendCStrPart("12345", 2);
	EXPECT_EQ(Text(s), "xyz12");
}

TEST(FStringBuild, AppendingAStringToItselfDoublesIt)
{
	FString s("ab");
	// Source and target are the same object, so the old length has to be taken before the string
	// grows. Otherwise the copy would use the new length and read too far.
	s += s;
	EXPECT_EQ(Text(s), "abab");
	FString t("xy");
	FString u(t);
	// Here the block is shared as well: t must detach and double its text while u keeps the old
	// block.
	t += t;
	EXPECT_EQ(Text(t), "xyxy");
	EXPECT_EQ(Text(u), "xy");
	s << s;
	EXPECT_EQ(Text(s), "abababab");
}

TEST(FStringBuild, OwnTextMayBeAppendedInsertedOrCopied)
{
	// These sources point into the string's own block, which the edit may move.
	FString s("abc");
	// The result has five characters and the block holds three, so it is replaced during the
	// append. The source pointer would then dangle unless its text is saved or its position worked
	// out again.
	s += s.GetChars() + 1;
	EXPECT_EQ(Text(s), "abcbc");
	s.AppendCStrPart(s.GetChars(), s.Len());
	EXPECT_EQ(Text(s), "abcbcabcbc");
	FString t("0123456789");
	// Characters 2 to 5 move to 0 to 3 within the same block. The ranges overlap, which memcpy
	// does not allow.
	t.CopyCStrPart(t.GetChars() + 2, 4);
	EXPECT_EQ(Text(t), "2345");
	FString u("abcdef");
	// Making room at 1 shifts "bcdef" three places to the right and so moves the source text too.
	// Reading offset 3 after that shift would give "dbc" instead of "def".
	u.Insert(1, u.GetChars() + 3, 3);
	EXPECT_EQ(Text(u), "adefbcdef");
	FString v("ab-ab");
	// Both arguments lie in the string being rewritten: the old text is its last "ab", the new
	// text all of "ab-ab". Each of the two matches must be replaced with the text as it was at the
	// start.
	v.Substitute(v.GetChars() + 3, v.GetChars());
	EXPECT_EQ(Text(v), "ab-ab-ab-ab");
}

TEST(FStringBuild, AssigningOwnTextIsSafe)
{
	FString s("abcdef");
	const char *chars = s.GetChars();
	s = s.GetChars();
	// Assigning the string's own start changes nothing, not even the address.
	EXPECT_EQ(s.GetChars(), chars);
	EXPECT_EQ(Text(s), "abcdef");
	// The source is the tail of the block being replaced, so it must be read before that block is
	// freed or overwritten.
	s = s.GetChars() + 2;
	EXPECT_EQ(Text(s), "cdef");
	EXPECT_EQ(Hdr(s)->RefCount, 1);
}

TEST(FStringBuild, IndexReadsEveryCharacterAndTheNul)
{
	FString s("xyz");
	// Indices of type int, unsigned, size_t and long must each compile without ambiguity and read
	// the same text.
	EXPECT_EQ(s[0], 'x');
	EXPECT_EQ(s[1u], 'y');
	EXPECT_EQ(s[size_t(2)], 'z');
	EXPECT_EQ(s[3L], '\0');
	EXPECT_EQ(FString()[0], '\0');
}

//==========================================================================
//
// Comparison
//
//==========================================================================

static int Sign(int v) { return (v > 0) - (v < 0); }

TEST(FStringCompare, FollowsTheCLibrary)
{
	// cmp and nocase are the expected signs for the whole texts, cmp2 and nocase2 for the first
	// two characters. So "abc" against "abd" is -1 in full but 0 over two.
	struct CompareCase { const char *a, *b; int cmp, nocase, cmp2, nocase2; };
	static const CompareCase cases[] = {
		{ "abc", "abc", 0, 0, 0, 0 },
		{ "abc", "abd", -1, -1, 0, 0 },
		{ "ABC", "abc", -1, 0, -1, 0 },
		{ "abc", "ab", 1, 1, 0, 0 },
		{ "", "a", -1, -1, -1, -1 },
		{ "b", "A", 1, 1, 1, 1 },
	};
	for (const CompareCase &c : cases)
	{
		FString a(c.a), b(c.b);
		// The C library promises only the sign of a comparison, not its size, so results are
		// reduced to -1, 0 or 1 before they are compared.
		EXPECT_EQ(Sign(a.Compare(b)), c.cmp) << c.a << " vs " << c.b;
		EXPECT_EQ(Sign(a.Compare(c.b)), c.cmp) << c.a << " vs " << c.b;
		EXPECT_EQ(Sign(a.CompareNoCase(b)), c.nocase) << c.a << " vs " << c.b;
		EXPECT_EQ(Sign(a.CompareNoCase(c.b)), c.nocase) << c.a << " vs " << c.b;
		EXPECT_EQ(Sign(a.Compare(c.b, 2)), c.cmp2) << c.a << " vs " << c.b;
		EXPECT_EQ(Sign(a.CompareNoCase(b, 2)), c.nocase2) << c.a << " vs " << c.b;
		EXPECT_EQ(a == b, c.cmp == 0) << c.a << " vs " << c.b;
		EXPECT_EQ(a == c.b, c.cmp == 0) << c.a << " vs " << c.b;
		EXPECT_EQ(c.a == b, c.cmp == 0) << c.a << " vs " << c.b;
		EXPECT_EQ(a != c.b, c.cmp != 0) << c.a << " vs " << c.b;
		EXPECT_EQ(a < b, c.cmp < 0) << c.a << " vs " << c.b;
		EXPECT_EQ(c.a < b, c.cmp < 0) << c.a << " vs " << c.b;
		EXPECT_EQ(a >= c.b, c.cmp >= 0) << c.a << " vs " << c.b;
	}
}

//==========================================================================
//
// Substrings
//
//==========================================================================

TEST(FStringParts, LeftRightMidAndTruncate)
{
	// The largest count tests the clamping. In Mid(1, all) the sum of position and count wraps to
	// 0, as does 2 + (all - 1), so the count must be limited by the remaining length rather than
	// through that sum.
	const size_t all = ~size_t(0);
	struct PartCase { const char *name; FString result; const char *expected; };
	FString abc("abc");
	const PartCase cases[] = {
		{ "Left 0", abc.Left(0), "" },
		{ "Left 2", abc.Left(2), "ab" },
		{ "Left 9", abc.Left(9), "abc" },
		{ "Right 0", abc.Right(0), "" },
		{ "Right 2", abc.Right(2), "bc" },
		{ "Right 9", abc.Right(9), "abc" },
		{ "Mid 1 0", abc.Mid(1, 0), "" },
		{ "Mid 1 1", abc.Mid(1, 1), "b" },
		{ "Mid 1 all", abc.Mid(1, all), "bc" },
		{ "Mid 1 default", abc.Mid(1), "bc" },
		{ "Mid 2 all-1", abc.Mid(2, all - 1), "c" },
	};
	for (const PartCase &c : cases)
	{
		EXPECT_EQ(Text(c.result), c.expected) << c.name;
		EXPECT_NE(Hdr(c.result), EmptyBlock()) << c.name << " must own its block";
		EXPECT_NE(c.result.GetChars(), abc.GetChars()) << c.name;
	}
	// A start at or past the end returns the shared empty string. This differs from a count of 0
	// inside the text, which returns a block of its own.
	EXPECT_EQ(Hdr(abc.Mid(3, 5)), EmptyBlock());
	EXPECT_EQ(Hdr(abc.Mid(7, 1)), EmptyBlock());

	struct TruncateCase { long at; const char *expected; };
	// A negative position or one at or beyond the length keeps the whole text; only 0 up to the
	// length minus 1 cuts.
	static const TruncateCase truncates[] = { { -1, "abc" }, { 3, "abc" }, { 9, "abc" }, { 1, "a" }, { 0, "" } };
	for (const TruncateCase &c : truncates)
	{
		FString s(abc);
		s.Truncate(c.at);
		EXPECT_EQ(Text(s), c.expected) << "Truncate " << c.at;
		EXPECT_EQ(Text(abc), "abc") << "Truncate " << c.at;
	}
}

//==========================================================================
//
// Searches
//
//==========================================================================

TEST(FStringSearch, FromTheLeft)
{
	struct SearchCase { const char *text; const char *what; long start; long expected; };
	// A negative start counts as 0 and a start past the end finds nothing. An empty search text
	// matches at the start position itself, so "" in "abc" from 1 gives 1.
	static const SearchCase texts[] = {
		{ "abc", "b", 0, 1 }, { "abc", "b", 3, -1 }, { "abc", "b", 2, -1 }, { "abcabc", "bc", 2, 4 },
		{ "", "", 0, 0 }, { "abc", "", 1, 1 }, { "abc", "x", 0, -1 }, { "abc", "a", -5, 0 },
		{ "abc", "c", 9, -1 },
	};
	for (const SearchCase &c : texts)
	{
		FString s(c.text);
		EXPECT_EQ(s.IndexOf(c.what, c.start), c.expected) << c.text << " / " << c.what << " from " << c.start;
		EXPECT_EQ(s.IndexOf(FString(c.what), c.start), c.expected) << c.text << " / " << c.what << " from " << c.start;
	}

	FString abc("abc");
	EXPECT_EQ(abc.IndexOf('b'), 1);
	EXPECT_EQ(abc.IndexOf('b', 2), -1);
	EXPECT_EQ(abc.IndexOf('\0'), 3);
	EXPECT_EQ(abc.IndexOf('\0', 2), 3);
	// Searching for NUL finds the terminator from any start before it, but a start equal to the
	// length gives -1, although the NUL lies right there. The empty string searched from 0 is the
	// exception and gives 0.
	EXPECT_EQ(abc.IndexOf('\0', 3), -1);
	EXPECT_EQ(FString().IndexOf('\0'), 0);
	EXPECT_EQ(abc.IndexOf('a', -3), 0);

	FString path("dir/sub\\file.ext");
	EXPECT_EQ(path.IndexOfAny("/\\"), 3);
	EXPECT_EQ(path.IndexOfAny(FString("/\\"), 4), 7);
	EXPECT_EQ(path.IndexOfAny("/\\", 8), -1);
	EXPECT_EQ(path.IndexOfAny("", 0), -1);
}

TEST(FStringSearch, FromTheRight)
{
	struct SearchCase { const char *text; const char *what; long end; long expected; };
	// The result is the index of the last character of the match, not the first: "bc" in "abcbc"
	// starts at 3 and gives 4. The end is exclusive, so with 4 only "abcb" is searched and the
	// answer is 2. A negative end means the whole text, and an empty match at 2 gives 1.
	static const SearchCase texts[] = {
		{ "abcbc", "bc", 99, 4 }, { "abcbc", "bc", 4, 2 }, { "abcbc", "bc", 2, -1 }, { "abcbc", "bc", -1, 4 },
		{ "abc", "", 2, 1 }, { "abc", "", 99, 2 }, { "abc", "abcd", 99, -1 }, { "abc", "abc", 99, 2 },
		{ "", "a", 99, -1 },
	};
	for (const SearchCase &c : texts)
	{
		FString s(c.text);
		EXPECT_EQ(s.LastIndexOf(c.what, c.end), c.expected) << c.text << " / " << c.what << " before " << c.end;
		EXPECT_EQ(s.LastIndexOf(FString(c.what), c.end), c.expected) << c.text << " / " << c.what << " before " << c.end;
		EXPECT_EQ(s.LastIndexOf(c.what, c.end, strlen(c.what)), c.expected) << c.text << " / " << c.what << " before " << c.end;
	}
	FString abcbc("abcbc");
	EXPECT_EQ(abcbc.LastIndexOf("bc"), 4);
	EXPECT_EQ(abcbc.LastIndexOf(FString("ab")), 1);
	// The third argument limits the search text: only "bc" of "bcd" is looked for.
	EXPECT_EQ(abcbc.LastIndexOf("bcd", 5, 2), 4);

	FString aba("aba");
	EXPECT_EQ(aba.LastIndexOf('a', -5), 2);
	EXPECT_EQ(aba.LastIndexOf('a'), 2);
	// The end is exclusive for characters too: with 2 the 'a' at index 2 is out of reach and the
	// one at 0 is found. An end of 0 searches nothing, unlike a negative one.
	EXPECT_EQ(aba.LastIndexOf('a', 2), 0);
	EXPECT_EQ(aba.LastIndexOf('a', 0), -1);
	EXPECT_EQ(aba.LastIndexOf('z'), -1);

	FString path("dir/sub\\file");
	EXPECT_EQ(path.LastIndexOfAny("/\\"), 7);
	// The backslash sits at 7, which an end of 7 just excludes, so the slash at 3 is the answer.
	EXPECT_EQ(path.LastIndexOfAny(FString("/\\"), 7), 3);
	EXPECT_EQ(path.LastIndexOfAny(FString("/\\")), 7);
	EXPECT_EQ(path.LastIndexOfAny("/\\", 3), -1);
	// A NUL inside the text belongs to every set.
	FString inner("a\0b", 3);
	EXPECT_EQ(inner.LastIndexOfAny("x"), 1);
}

//==========================================================================
//
// Case and character edits
//
//==========================================================================

TEST(FStringEdit, CaseChangesOnlyTouchAsciiLetters)
{
	// The last byte lies outside ASCII and is negative where char is signed. It has to pass
	// through both conversions unchanged, whatever the locale.
	FString s("Ab1-z\xC4");
	s.ToUpper();
	EXPECT_EQ(Text(s), "AB1-Z\xC4");
	s.ToLower();
	EXPECT_EQ(Text(s), "ab1-z\xC4");
	FString t("aBc D");
	t.SwapCase();
	EXPECT_EQ(Text(t), "AbC d");
}

TEST(FStringEdit, ReplaceStripAndMergeCharacters)
{
	struct EditCase { const char *name; const char *input; void (*edit)(FString &); const char *expected; };
	// MergeChars turns each run of the given characters into one, or into the replacement if there
	// is one. With a set, a mixed run counts as one: blank, tab, blank becomes a single '_'. A run
	// that reaches the end of the text must stop at the terminator.
	static const EditCase cases[] = {
		{ "ReplaceChars", "a.b.c", [](FString &s) { s.ReplaceChars('.', '/'); }, "a/b/c" },
		{ "ReplaceChars set", "a.b,c", [](FString &s) { s.ReplaceChars(".,", ' '); }, "a b c" },
		{ "StripChars", "a.b.c.", [](FString &s) { s.StripChars('.'); }, "abc" },
		{ "StripChars set", "a.b,c", [](FString &s) { s.StripChars(".,"); }, "abc" },
		{ "StripChars all", "...", [](FString &s) { s.StripChars('.'); }, "" },
		{ "MergeChars", "a   b  ", [](FString &s) { s.MergeChars(' '); }, "a b " },
		{ "MergeChars repl", "xx--y--", [](FString &s) { s.MergeChars('-', '+'); }, "xx+y+" },
		{ "MergeChars set", "a \t b", [](FString &s) { s.MergeChars(" \t", '_'); }, "a_b" },
		{ "MergeChars set end", "a \t", [](FString &s) { s.MergeChars(" \t", '_'); }, "a_" },
		{ "MergeChars empty", "", [](FString &s) { s.MergeChars(' '); }, "" },
	};
	for (const EditCase &c : cases)
	{
		FString s(c.input);
		c.edit(s);
		EXPECT_EQ(Text(s), c.expected) << c.name;
		EXPECT_EQ(Hdr(s)->RefCount, 1) << c.name;
	}
}

TEST(FStringEdit, Stripping)
{
	struct StripCase { const char *name; const char *input; void (*edit)(FString &); const char *expected; };
	// Without a set, the stripped characters are white space, including \r, \v and \f. A set is
	// unordered, so "yx" strips a leading "xy", and stripping ends at the first character outside
	// it: "xyab" without "x" is "yab".
	static const StripCase cases[] = {
		{ "StripLeftRight", "  ab  ", [](FString &s) { s.StripLeftRight(); }, "ab" },
		{ "StripLeftRight all", "    ", [](FString &s) { s.StripLeftRight(); }, "" },
		{ "StripLeftRight none", "ab", [](FString &s) { s.StripLeftRight(); }, "ab" },
		{ "StripLeftRight one", " a", [](FString &s) { s.StripLeftRight(); }, "a" },
		{ "StripLeftRight set", "--a-b--", [](FString &s) { s.StripLeftRight("-"); }, "a-b" },
		{ "StripLeftRight FString", "xxaxx", [](FString &s) { s.StripLeftRight(FString("x")); }, "a" },
		{ "StripLeft", "\t\n ab ", [](FString &s) { s.StripLeft(); }, "ab " },
		{ "StripLeft all", "   ", [](FString &s) { s.StripLeft(); }, "" },
		{ "StripLeft set", "xyab", [](FString &s) { s.StripLeft("yx"); }, "ab" },
		{ "StripLeft FString", "xyab", [](FString &s) { s.StripLeft(FString("x")); }, "yab" },
		{ "StripRight", " ab \r\v\f", [](FString &s) { s.StripRight(); }, " ab" },
		{ "StripRight set", "x \t\n", [](FString &s) { s.StripRight(" \t\n"); }, "x" },
		{ "StripRight FString", "ab..", [](FString &s) { s.StripRight(FString(".")); }, "ab" },
		{ "StripRight all", "  ", [](FString &s) { s.StripRight(); }, "" },
		{ "StripRight empty", "", [](FString &s) { s.StripRight(); }, "" },
	};
	for (const StripCase &c : cases)
	{
		// Once on a string that owns its block, once on one that shares it.
		FString owned(c.input);
		c.edit(owned);
		EXPECT_EQ(Text(owned), c.expected) << c.name << " (owned)";
		EXPECT_EQ(owned[owned.Len()], '\0') << c.name << " (owned)";

		FString original(c.input);
		FString shared(original);
		// A string that owns its block may shift the text in place; a shared one must build the
		// result elsewhere, so the two runs can take different paths to the same text.
		c.edit(shared);
		EXPECT_EQ(Text(shared), c.expected) << c.name << " (shared)";
		EXPECT_EQ(Text(original), c.input) << c.name << " (shared)";
	}
}

TEST(FStringEdit, Insert)
{
	struct InsertCase { const char *input; size_t pos; const char *text; const char *expected; };
	// A position past the end appends, so 99 acts like 3 for "abc".
	static const InsertCase cases[] = {
		{ "abc", 0, "X", "Xabc" }, { "abc", 1, "XY", "aXYbc" }, { "abc", 3, "X", "abcX" },
		{ "abc", 99, "X", "abcX" }, { "", 0, "X", "X" }, { "abc", 1, "", "abc" },
	};
	for (const InsertCase &c : cases)
	{
		FString owned(c.input);
		owned.Insert(c.pos, c.text);
		EXPECT_EQ(Text(owned), c.expected) << c.input << " at " << c.pos;
		FString original(c.input);
		FString shared(original);
		shared.Insert(c.pos, FString(c.text));
		EXPECT_EQ(Text(shared), c.expected) << c.input << " at " << c.pos << " (shared)";
		EXPECT_EQ(Text(original), c.input) << c.input << " at " << c.pos << " (shared)";
	}
	FString s("ab");
	// Counted insertion takes NULs as ordinary characters.
	s.Insert(1, "\0\0", 2);
	EXPECT_EQ(Text(s), std::string("a\0\0b", 4));
}

TEST(FStringEdit, Substitute)
{
	struct SubstituteCase { const char *input; const char *from; const char *to; const char *expected; };
	// Text just inserted is not searched again, or replacing "a" with "aa" would never end.
	// Matches are taken from the left without overlap, so "aaaa" with "aa" to "b" gives "bb".
	static const SubstituteCase cases[] = {
		{ "aXa", "a", "aa", "aaXaa" },
		{ "a\r\nb\r\n", "\r", "", "a\nb\n" },
		{ "abcabc", "bc", "X", "aXaX" },
		{ "abcabc", "abc", "abc", "abcabc" },
		{ "aaaa", "aa", "b", "bb" },
		{ "abc", "x", "y", "abc" },
		{ "", "a", "b", "" },
		{ "%1 + %1", "%1", "value", "value + value" },
		// An empty old text changes nothing and ends.
		{ "abc", "", "x", "abc" },
		{ "", "", "x", "" },
	};
	for (const SubstituteCase &c : cases)
	{
		FString s(c.input);
		s.Substitute(c.from, c.to);
		EXPECT_EQ(Text(s), c.expected) << c.input << ": " << c.from << " -> " << c.to;
		FString t(c.input);
		t.Substitute(FString(c.from), FString(c.to));
		EXPECT_EQ(Text(t), c.expected) << c.input << ": " << c.from << " -> " << c.to << " (FString)";
		FString u(c.input);
		u.Substitute(c.from, FString(c.to));
		EXPECT_EQ(Text(u), c.expected) << c.input << ": " << c.from << " -> " << c.to << " (mixed)";
		FString v(c.input);
		v.Substitute(FString(c.from), c.to);
		EXPECT_EQ(Text(v), c.expected) << c.input << ": " << c.from << " -> " << c.to << " (mixed)";
		// An empty input may still sit on the static block, whose count is 2 by design, so the
		// count is checked only for strings with a block of their own.
		if (Hdr(s) != EmptyBlock())
		{
			EXPECT_EQ(Hdr(s)->RefCount, 1) << c.input;
		}
	}
	FString w("a-b");
	w.Substitute("-", "--", 1, 2);
	EXPECT_EQ(Text(w), "a--b");
	FString x("abc");
	// The lengths decide and not the characters: with a length of 0 the old text is empty, so
	// nothing is replaced even though "b" occurs.
	x.Substitute("b", "x", 0, 1);
	EXPECT_EQ(Text(x), "abc");
}

//==========================================================================
//
// Splitting
//
//==========================================================================

TEST(FStringSplit, TokensByMode)
{
	struct SplitCase { const char *input; const char *delim; FString::EmptyTokenType mode; std::vector<std::string> tokens; };
	// When empty tokens are kept, a text with n delimiters gives n + 1 tokens, so ",a," yields
	// three and an empty text yields one. When they are dropped, an empty text yields none.
	const SplitCase cases[] = {
		{ "a,,b", ",", FString::DropEmptyTokens, { "a", "b" } },
		{ "", ",", FString::DropEmptyTokens, {} },
		{ ",a,", ",", FString::DropEmptyTokens, { "a" } },
		{ "a,,b", ",", FString::KeepEmptyTokens, { "a", "", "b" } },
		{ "", ",", FString::KeepEmptyTokens, { "" } },
		{ ",a,", ",", FString::KeepEmptyTokens, { "", "a", "" } },
		{ "one::two::", "::", FString::KeepEmptyTokens, { "one", "two", "" } },
		{ "one", "::", FString::DropEmptyTokens, { "one" } },
		// An empty delimiter gives the whole text as one token and ends.
		{ "abc", "", FString::DropEmptyTokens, { "abc" } },
		{ "abc", "", FString::KeepEmptyTokens, { "abc" } },
		{ "", "", FString::DropEmptyTokens, {} },
		{ "", "", FString::KeepEmptyTokens, { "" } },
	};
	for (const SplitCase &c : cases)
	{
		for (int form = 0; form < 2; ++form)
		{
			FString s(c.input);
			TArray<FString> tokens = form == 0 ? s.Split(c.delim, c.mode) : s.Split(FString(c.delim), c.mode);
			// This check has to end the test on failure, since the loop below indexes both lists
			// by the same number.
			ASSERT_EQ(tokens.Size(), c.tokens.size()) << "'" << c.input << "' at '" << c.delim << "' mode " << c.mode;
			for (unsigned i = 0; i < tokens.Size(); ++i)
			{
				EXPECT_EQ(Text(tokens[i]), c.tokens[i]) << "'" << c.input << "' token " << i;
				EXPECT_NE(Hdr(tokens[i]), EmptyBlock()) << "'" << c.input << "' token " << i << " must own its block";
			}
		}
	}
}

TEST(FStringSplit, AppendsToTheGivenArray)
{
	TArray<FString> tokens;
	tokens.Push("first");
	FString("x y").Split(tokens, " ", FString::DropEmptyTokens);
	FString("z").Split(tokens, FString(" "), FString::DropEmptyTokens);
	// One token pushed beforehand, two from "x y" and one from "z": Split adds behind what the
	// array holds and does not clear it.
	ASSERT_EQ(tokens.Size(), 4u);
	EXPECT_EQ(Text(tokens[0]), "first");
	EXPECT_EQ(Text(tokens[1]), "x");
	EXPECT_EQ(Text(tokens[2]), "y");
	EXPECT_EQ(Text(tokens[3]), "z");
}

TEST(FStringSplitDeathTest, NullDelimiterStops)
{
	TArray<FString> tokens;
	FString s("a");
	// A null delimiter is an error of the caller and stops the program, whereas an empty one is
	// legal and returns the text whole.
	EXPECT_DEATH(s.Split(tokens, (const char *)nullptr, FString::DropEmptyTokens), "nullptr != delimiter");
}

//==========================================================================
//
// Numbers
//
//==========================================================================

TEST(FStringNumber, IsIntAndIsFloat)
{
	struct NumberCase { const char *text; bool isInt; bool isFloat; };
	// The rows pin the accepted grammar. IsInt takes hexadecimal and octal forms, so "08" fails on
	// its 8; it takes "00" but not a single "0". IsFloat takes blank text, an exponent mark
	// without digits and D as the mark, but wants a digit after a point: ".5" passes and "5." does
	// not.
	static const NumberCase cases[] = {
		{ "  -017 ", true, true }, { "0x1F", true, false }, { "0X1f", true, false }, { "00", true, true },
		{ "0", false, true }, { "-0", false, true }, { " 0 ", false, true }, { "08", false, true },
		{ "0x", false, false }, { "12a", false, false }, { "", false, true }, { "  ", false, true },
		{ "+", false, true }, { "123", true, true }, { "+9", true, true }, { "1 2", false, false },
		{ "-.5e", false, true }, { "5.", false, false }, { "1.5", false, true }, { ".5", false, true },
		{ "1e", false, true }, { "1.5D+3", false, true }, { "1e5x", false, false }, { "1.", false, false },
		{ "e5", false, false }, { "1.5e-7 ", false, true }, { "\t42\n", true, true }, { "0777", true, true },
	};
	for (const NumberCase &c : cases)
	{
		FString s(c.text);
		EXPECT_EQ(s.IsInt(), c.isInt) << "IsInt '" << c.text << "'";
		EXPECT_EQ(s.IsFloat(), c.isFloat) << "IsFloat '" << c.text << "'";
	}
}

TEST(FStringNumber, ConversionsAreTheCLibrarys)
{
	struct LongCase { const char *text; int base; long value; };
	// Base 0 lets the prefix choose, so "0x1F" is 31 and "017" is 15. Parsing stops at the first
	// character that does not fit, and a text without digits gives 0. The last row needs a 64-bit
	// long.
	static const LongCase longs[] = {
		{ "42", 10, 42 }, { "  -17xyz", 10, -17 }, { "0x1F", 0, 31 }, { "017", 0, 15 }, { "ff", 16, 255 },
		{ "junk", 10, 0 }, { "", 10, 0 }, { "9223372036854775807", 10, 9223372036854775807L },
	};
	for (const LongCase &c : longs)
	{
		EXPECT_EQ(FString(c.text).ToLong(c.base), c.value) << "ToLong '" << c.text << "'";
	}
	EXPECT_EQ(FString("123").ToLong(), 123);
	EXPECT_EQ(FString("18446744073709551615").ToULong(), 18446744073709551615UL);
	// As with strtoul, a minus sign is accepted and the value is negated in the unsigned type, so
	// -1 becomes the largest value.
	EXPECT_EQ(FString("-1").ToULong(), ~0UL);
	EXPECT_EQ(FString("0x10").ToULong(16), 16UL);
	EXPECT_EQ(FString("2.5e1junk").ToDouble(), 25.0);
	EXPECT_EQ(FString(" -0.125").ToDouble(), -0.125);
	EXPECT_EQ(FString("x").ToDouble(), 0.0);
}

//==========================================================================
//
// Formatting
//
//==========================================================================

TEST(FStringFormat, FormatReplacesAndAppendFormatAppends)
{
	FString s("old text");
	s.Format("%d-%s-%c", 12, "ab", 'z');
	EXPECT_EQ(Text(s), "12-ab-z");
	s.AppendFormat("[%03d]", 7);
	EXPECT_EQ(Text(s), "12-ab-z[007]");

	std::string big(300, 'q');
	// The 301 characters exceed the room for 131 that Format starts with, so the block has to grow
	// while the text is being written.
	s.Format("%s!", big.c_str());
	EXPECT_EQ(Text(s), big + "!");
	EXPECT_EQ(s[s.Len()], '\0');
}

TEST(FStringFormat, FormatStartsWithRoomFor131Characters)
{
	FString s("something");
	s.Format("%s", "");
	EXPECT_EQ(s.Len(), 0u);
	EXPECT_NE(Hdr(s), EmptyBlock());
	// Format reserves 128 characters up front, which the block rounding turns into 131. Even an
	// empty result therefore owns a block.
	EXPECT_EQ(Hdr(s)->AllocLen, 131u);
	EXPECT_EQ(Hdr(s)->RefCount, 1);
}

TEST(FStringFormat, AppendFormatOnACopyChangesOnlyTheCopy)
{
	FString original("base");
	FString copy(original);
	copy.AppendFormat("+%d", 1);
	EXPECT_EQ(Text(original), "base");
	EXPECT_EQ(Text(copy), "base+1");
	EXPECT_EQ(Hdr(original)->RefCount, 1);
}

TEST(FStringFormat, FormatMayReadItsOwnOldText)
{
	FString s("abc");
	// The argument points into the old block, so that block must live until formatting has
	// finished; releasing it first would make %s read freed memory.
	s.Format("<%s>", s.GetChars());
	EXPECT_EQ(Text(s), "<abc>");
}

TEST(FStringFormat, FormatHelperGrowsInStepsOf128)
{
	FString s;
	// FormatHelper has the shape of the output functions that StringFormat::Worker calls: target,
	// text and length in, the count of characters taken out. It appends to the string behind the
	// first argument.
	EXPECT_EQ(FString::FormatHelper(&s, "abc", 3), 3);
	EXPECT_EQ(Text(s), "abc");
	// The shared empty block was replaced by one for 128 characters.
	EXPECT_EQ(Hdr(s)->AllocLen, 131u);
	std::string more(129, 'm');
	EXPECT_EQ(FString::FormatHelper(&s, more.c_str(), 129), 129);
	EXPECT_EQ(s.Len(), 132u);
	// 3 + 129 = 132 characters pass the limit of 131, so room is made for the next multiple of
	// 128: 256 + 13 = 269 bytes, rounded to 272, leave 259.
	EXPECT_EQ(Hdr(s)->AllocLen, 259u);
	// The format engine can pass a piece of length 0, as the test of its output calls shows, so
	// such a call must return 0 and leave text and terminator alone.
	EXPECT_EQ(FString::FormatHelper(&s, "", 0), 0);
	EXPECT_EQ(s.Len(), 132u);
	EXPECT_EQ(s[132], '\0');
}
