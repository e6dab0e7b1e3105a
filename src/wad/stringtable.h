// The language string table: every text the games show, looked up by a symbolic name. It is
// filled from all LANGUAGE lumps, each read once per priority level, so the user's own language
// beats its base language, that beats related variants, and those beat the default texts. Texts
// set through SetString (binary-table patches) outrank every lump and survive every reload.
#ifndef __STRINGTABLE_H__
#define __STRINGTABLE_H__

#include <stddef.h>
#include <stdint.h>

// Language codes: up to three lower-case letters, the first in the lowest byte; a two-letter code
// has 0 in its third byte.
#define MAKE_ID_LANG(a, b, c) (uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16))
enum : uint32_t
{
	LANG_OVERRIDE = '*',					// a "[*]" section: beats every language
	LANG_DEFAULT = '*' | ('*' << 8),		// a "[default]" section
};

// The four language codes the table loads, best first. Filled from the language setting; the
// string table only reads them. "enu" until something sets them.
extern uint32_t LanguageIDs[4];

class FStringTable
{
public:
	struct StringEntry;

	FStringTable();
	~FStringTable();

	FStringTable(const FStringTable &) = delete;
	FStringTable &operator=(const FStringTable &) = delete;

	// Rebuilds the table from every global LANGUAGE lump, keeping the SetString texts. With
	// exactOnly, only the default sections are read.
	void LoadStrings(bool exactOnly);
	// Reads one LANGUAGE lump for one language code at one priority (lower passnum wins).
	// Without exactMatch any third letter of a section's code matches. Syntax errors are
	// script errors.
	void LoadLanguage(int lumpnum, uint32_t code, bool exactMatch, int passnum);

	// The text of name, or name itself when the table has none.
	const char *operator() (const char *name) const;
	// The text of name, or null when the table has none (or name is null).
	const char *operator[] (const char *name) const;
	// The name of the first entry, in bucket and chain order, whose text is exactly this text.
	const char *MatchString(const char *text) const;
	// A text that outranks every lump and survives reloads; replaces any entry of the name.
	void SetString(const char *name, const char *newString);

	// Removes every text that came from a LANGUAGE lump.
	void FreeNonTinkriteStrings();

	// Processes the escapes of a text in place and returns its new length: \c gives the colour
	// escape byte, \n, \r, \t their control characters, a backslash before a line break joins the
	// lines, before any other character that character.
	static size_t ProcessEscapes(char *str);

private:
	enum { HASH_SIZE = 128 };

	StringEntry *Buckets[HASH_SIZE];

	void FreeData();
	// Finds name in its sorted chain. pentry receives the link that points to the entry, or to
	// where it would be inserted; entry receives the entry, null when absent.
	void FindString(const char *name, StringEntry **&pentry, StringEntry *&entry);
	// Links a new entry in at its sorted position, unless a better (lower) pass already holds
	// the name; a worse or equal pass is replaced.
	void EnterString(const char *name, const char *text, size_t textlen, int passnum);
};

#endif
