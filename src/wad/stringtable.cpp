// The language string table: LANGUAGE lumps read once per priority level into 128 sorted chains.

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "stringtable.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "c_dispatch.h"
#include "engineerrors.h"
#include "m_alloc.h"
#include "sc_man.h"
#include "w_wad.h"
#include "qstring.h"

FStringTable GStrings;

uint32_t LanguageIDs[4] =
{
	MAKE_ID_LANG('e', 'n', 'u'), MAKE_ID_LANG('e', 'n', 'u'), MAKE_ID_LANG('e', 'n', 'u'), MAKE_ID_LANG('e', 'n', 'u')
};

// One allocation: the header, the text right behind it, then the name after the text's
// terminator. The text is reached through the memory after the record, never through a member
// array, so a text of any length stays inside what the record's accessors may touch.
struct FStringTable::StringEntry
{
	StringEntry *Next;
	char *Name;
	uint8_t PassNum;		// 0 for SetString texts; the lower, the better the language matched

	char *String() { return reinterpret_cast<char *>(this + 1); }
	const char *String() const { return reinterpret_cast<const char *>(this + 1); }
};

static inline unsigned BucketOf(const char *name)
{
	return MakeKey(name) & 127;
}

static FStringTable::StringEntry *NewEntry(const char *name, const char *text, size_t textlen, int passnum)
{
	size_t namelen = strlen(name);
	auto entry = (FStringTable::StringEntry *)M_Malloc(sizeof(FStringTable::StringEntry) + textlen + 1 + namelen + 1);
	entry->Next = nullptr;
	entry->PassNum = (uint8_t)passnum;
	char *string = entry->String();
	memcpy(string, text, textlen);
	string[textlen] = 0;
	entry->Name = string + textlen + 1;
	memcpy(entry->Name, name, namelen + 1);
	return entry;
}

FStringTable::FStringTable()
{
	for (int i = 0; i < HASH_SIZE; ++i)
	{
		Buckets[i] = nullptr;
	}
}

FStringTable::~FStringTable()
{
	FreeData();
}

void FStringTable::FreeData()
{
	for (int i = 0; i < HASH_SIZE; ++i)
	{
		StringEntry *entry = Buckets[i], *next;
		Buckets[i] = nullptr;
		for (; entry != nullptr; entry = next)
		{
			next = entry->Next;
			M_Free(entry);
		}
	}
}

void FStringTable::FreeNonTinkriteStrings()
{
	for (int i = 0; i < HASH_SIZE; ++i)
	{
		StringEntry **pentry = &Buckets[i], *entry;
		while ((entry = *pentry) != nullptr)
		{
			if (entry->PassNum != 0)
			{
				*pentry = entry->Next;
				M_Free(entry);
			}
			else
			{
				pentry = &entry->Next;
			}
		}
	}
}

void FStringTable::LoadStrings(bool exactOnly)
{
	FreeNonTinkriteStrings();

	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("LANGUAGE", &lastlump)) != -1)
	{
		// Pass numbers restart for each lump, so a later lump replaces an earlier lump's text
		// whenever its own match is as good or better.
		int pass = 0;
		if (!exactOnly)
		{
			LoadLanguage(lump, LANG_OVERRIDE, true, ++pass);
			for (int i = 0; i < 4; ++i)
			{
				LoadLanguage(lump, LanguageIDs[i], true, ++pass);
				LoadLanguage(lump, LanguageIDs[i] & MAKE_ID_LANG(0xff, 0xff, 0), true, ++pass);
				LoadLanguage(lump, LanguageIDs[i], false, ++pass);
			}
		}
		LoadLanguage(lump, LANG_DEFAULT, true, ++pass);
	}
}

// Reads the code of one entry of a language list, or raises the script error for a bad one.
static uint32_t ReadLanguageCode(FScanner &sc)
{
	size_t len = strlen(sc.TokenText);
	if (len == 1 && sc.TokenText[0] == '*')
	{
		return LANG_OVERRIDE;
	}
	if (strcasecmp(sc.TokenText, "default") == 0)
	{
		return LANG_DEFAULT;
	}
	if (len != 2 && len != 3)
	{
		sc.ScriptError("The language code must be 2 or 3 characters long.\n'%s' is %lu characters long.",
			sc.TokenText, (unsigned long)len);
	}
	return MAKE_ID_LANG(tolower((uint8_t)sc.TokenText[0]), tolower((uint8_t)sc.TokenText[1]),
		len == 3 ? tolower((uint8_t)sc.TokenText[2]) : 0);
}

void FStringTable::LoadLanguage(int lumpnum, uint32_t code, bool exactMatch, int passnum)
{
	static bool SkipMessageShown;

	const uint32_t anyThird = MAKE_ID_LANG(0, 0, 0xff);
	if (!exactMatch)
	{
		code |= anyThird;
	}

	FScanner sc(lumpnum);
	sc.SetCMode(true);

	bool skip = true;
	bool listSeen = false;

	for (;;)
	{
		// Until a language list is seen the lump may not be text at all, and a lump of other data
		// that happens to share the name must not stop start-up.
		if (!listSeen)
		{
			try
			{
				if (!sc.GetString()) break;
				if (!sc.Compare("[") && !sc.isText())
				{
					throw CRecoverableError("");
				}
			}
			catch (CRecoverableError &)
			{
				if (sc.isText()) throw;
				if (!SkipMessageShown)
				{
					SkipMessageShown = true;
					Printf("Skipping binary 'LANGUAGE' lump.\n");
				}
				return;
			}
		}
		else if (!sc.GetString())
		{
			break;
		}

		if (sc.Compare("["))
		{
			bool matched = false, excluded = false;

			sc.MustGetString();
			while (!sc.Compare("]"))
			{
				bool exclude = false;
				if (sc.Compare("~"))
				{
					sc.MustGetString();
					if (sc.Compare("]"))
					{
						sc.ScriptError("You must specify a language after ~");
					}
					exclude = true;
				}
				uint32_t langid = ReadLanguageCode(sc);
				if (!exactMatch)
				{
					langid |= anyThird;
				}
				if (langid == code)
				{
					if (exclude) excluded = true;
					else matched = true;
				}
				sc.MustGetString();
			}
			skip = !matched || excluded;
			listSeen = true;
			continue;
		}

		if (!listSeen)
		{
			sc.ScriptError("Found a string without a language specified.");
		}

		bool skipThis = skip;
		if (!skipThis && sc.Compare("$"))
		{
			sc.MustGetStringName("ifgame");
			sc.MustGetStringName("(");
			sc.MustGetString();
			skipThis = strcasecmp(sc.TokenText, GameTypeName()) != 0;
			sc.MustGetStringName(")");
			sc.MustGetString();
		}

		if (skipThis)
		{
			while (!sc.Compare(";"))
			{
				sc.MustGetString();
			}
			continue;
		}

		FString name = sc.TokenText;
		sc.MustGetStringName("=");
		sc.MustGetString();
		FString text;
		while (!sc.Compare(";"))
		{
			size_t len = ProcessEscapes(sc.TokenText);
			text.AppendCStrPart(sc.TokenText, len);
			sc.MustGetString();
		}
		EnterString(name, text, text.Len(), passnum);
	}
}

void FStringTable::EnterString(const char *name, const char *text, size_t textlen, int passnum)
{
	StringEntry **pentry, *entry;
	FindString(name, pentry, entry);
	if (entry != nullptr)
	{
		if (entry->PassNum < passnum)
		{
			// A better match already holds the name.
			return;
		}
		*pentry = entry->Next;
		M_Free(entry);
	}
	entry = NewEntry(name, text, textlen, passnum);
	entry->Next = *pentry;
	*pentry = entry;
}

size_t FStringTable::ProcessEscapes(char *str)
{
	char *start = str, *p = str;
	char c;

	while ((c = *str++) != 0)
	{
		if (c == '\\')
		{
			c = *str++;
			if (c == 0)
			{
				break;
			}
			switch (c)
			{
			case 'c':	c = '\034'; break;
			case 'n':	c = '\n'; break;
			case 'r':	c = '\r'; break;
			case 't':	c = '\t'; break;
			case '\n':	continue;
			case '\r':
				// A line break written as CR LF, as text editors on some systems save it.
				if (*str == '\n') str++;
				continue;
			default:	break;
			}
		}
		*p++ = c;
	}
	*p = 0;
	return p - start;
}

void FStringTable::FindString(const char *name, StringEntry **&pentry, StringEntry *&entry)
{
	pentry = &Buckets[BucketOf(name)];
	while ((entry = *pentry) != nullptr)
	{
		int cmp = strcasecmp(entry->Name, name);
		if (cmp == 0) return;
		if (cmp > 0) break;
		pentry = &entry->Next;
	}
	entry = nullptr;
}

const char *FStringTable::operator[] (const char *name) const
{
	if (name == nullptr) return nullptr;

	for (StringEntry *entry = Buckets[BucketOf(name)]; entry != nullptr; entry = entry->Next)
	{
		int cmp = strcasecmp(entry->Name, name);
		if (cmp == 0) return entry->String();
		if (cmp > 0) break;
	}
	return nullptr;
}

const char *FStringTable::operator() (const char *name) const
{
	const char *text = (*this)[name];
	return text != nullptr ? text : name;
}

const char *FStringTable::MatchString(const char *text) const
{
	if (text == nullptr) return nullptr;
	for (int i = 0; i < HASH_SIZE; ++i)
	{
		for (StringEntry *entry = Buckets[i]; entry != nullptr; entry = entry->Next)
		{
			if (strcmp(entry->String(), text) == 0)
			{
				return entry->Name;
			}
		}
	}
	return nullptr;
}

void FStringTable::SetString(const char *name, const char *newString)
{
	if (name == nullptr) return;
	if (newString == nullptr) newString = "";

	StringEntry **pentry, *oldentry;
	FindString(name, pentry, oldentry);

	StringEntry *entry = NewEntry(name, newString, strlen(newString), 0);
	if (oldentry != nullptr)
	{
		entry->Next = oldentry->Next;
		M_Free(oldentry);
	}
	else
	{
		entry->Next = *pentry;
	}
	*pentry = entry;
}
