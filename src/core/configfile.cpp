// Ini files: reading, editing and writing sections of key/value entries.

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <vector>

#include "printing.h"
#include "cmdlib.h"
#include "configfile.h"
#include "m_misc.h"
#include "m_random.h"

// Draws the end tags of multi-line values; nothing else uses it.
static FRandom pr_endtag;

// The C library's white space below 'space' and the space itself: codes 1 to 32.
static bool IsIniSpace(char c)
{
	// Zero is left out so that loops over this test stop at the end of a string. Bytes above 127
	// are no space either, whether char is signed or not.
	return c >= 1 && c <= 32;
}

// LastSectionPtr holds the address of the pointer that the next new section goes into: Sections
// while the list is empty, later the Next field of the last section. As it can point into the
// object itself, it must not be copied from another one.
FConfigFile::FConfigFile()
	: OkayToWrite(true), FileExisted(true), Sections(nullptr), LastSectionPtr(&Sections),
	  CurrentSection(nullptr), CurrentEntry(nullptr)
{
}

FConfigFile::FConfigFile(const char *pathname)
	: FConfigFile()
{
	ChangePathName(pathname);
	LoadConfigFile();
}

// The default constructor runs first, so that LastSectionPtr refers to this object's own list
// before sections are appended. The cursor is not copied: call SetSection or SetFirstSection on
// the copy before reading.
FConfigFile::FConfigFile(const FConfigFile &other)
	: FConfigFile()
{
	PathName = other.PathName;
	OkayToWrite = other.OkayToWrite;
	FileExisted = other.FileExisted;
	CopySectionsFrom(other);
}

FConfigFile::~FConfigFile()
{
	ClearConfig();
}

// Only the sections are taken over; the path name and the two file flags stay those of this
// object, and the cursor is reset. Without the self test, ClearConfig would destroy the source
// before it was copied.
FConfigFile &FConfigFile::operator=(const FConfigFile &other)
{
	if (&other != this)
	{
		ClearConfig();
		CopySectionsFrom(other);
	}
	return *this;
}

void FConfigFile::CopySectionsFrom(const FConfigFile &other)
{
	for (FConfigSection *fromsection = other.Sections; fromsection != nullptr; fromsection = fromsection->Next)
	{
		FConfigSection *section = NewConfigSection(fromsection->SectionName.GetChars());
		for (FConfigEntry *fromentry = fromsection->RootEntry; fromentry != nullptr; fromentry = fromentry->Next)
		{
			// Entries are appended without looking for an equal key, so repeated keys and their
			// order survive the copy.
			NewConfigEntry(section, fromentry->Key, fromentry->Value);
		}
	}
}

// Frees each entry with its two strings and returns to the state of a new object. Key and value
// pointers handed out earlier, and any saved Position, are dead after this.
void FConfigFile::ClearConfig()
{
	FConfigSection *section = Sections;
	while (section != nullptr)
	{
		FConfigSection *nextsection = section->Next;
		FConfigEntry *entry = section->RootEntry;
		while (entry != nullptr)
		{
			// The link has to be read before the node that holds it is deleted.
			FConfigEntry *nextentry = entry->Next;
			delete[] entry->Key;
			delete[] entry->Value;
			delete entry;
			entry = nextentry;
		}
		delete section;
		section = nextsection;
	}
	Sections = nullptr;
	LastSectionPtr = &Sections;
	CurrentSection = nullptr;
	CurrentEntry = nullptr;
}

void FConfigFile::ChangePathName(const char *pathname)
{
	PathName = pathname;
}

void FConfigFile::FConfigEntry::SetValue(const char *value)
{
	// Copied before the old text is freed, so value may point into the text it replaces. Null is
	// stored as an empty string; Value itself is never left null.
	char *copy = copystring(value != nullptr ? value : "");
	delete[] Value;
	Value = copy;
}

//==========================================================================
//
// Sections
//
//==========================================================================

FConfigFile::FConfigSection *FConfigFile::FindSection(const char *name) const
{
	if (name == nullptr)
	{
		return nullptr;
	}
	for (FConfigSection *section = Sections; section != nullptr; section = section->Next)
	{
		if (section->SectionName.CompareNoCase(name) == 0)
		{
			return section;
		}
	}
	return nullptr;
}

// Returns the section that already has this name, in any case of letters, or else appends a new
// one. The cursor is not moved.
FConfigFile::FConfigSection *FConfigFile::NewConfigSection(const char *name)
{
	FConfigSection *section = FindSection(name);
	if (section == nullptr)
	{
		section = new FConfigSection;
		section->SectionName = name;
		section->RootEntry = nullptr;
		section->LastEntryPtr = &section->RootEntry;
		section->Next = nullptr;
		*LastSectionPtr = section;
		LastSectionPtr = &section->Next;
	}
	return section;
}

void FConfigFile::RenameSection(const char *oldname, const char *newname)
{
	FConfigSection *section = FindSection(oldname);
	if (section != nullptr)
	{
		section->SectionName = newname;
	}
}

// Also works for a name that exists: nothing is created then, and the section is just moved to the
// front.
void FConfigFile::CreateSectionAtStart(const char *name)
{
	NewConfigSection(name);
	MoveSectionToStart(name);
}

void FConfigFile::MoveSectionToStart(const char *name)
{
	FConfigSection *section = FindSection(name);
	if (section == nullptr || section == Sections)
	{
		return;
	}
	// prevsec walks over the pointers and not the sections, so the first section needs no special
	// case. For A, B, C with C moved, it ends on B's Next, which becomes null and is then also the
	// new append place.
	FConfigSection **prevsec = &Sections;
	while (*prevsec != section)
	{
		prevsec = &(*prevsec)->Next;
	}
	*prevsec = section->Next;
	if (LastSectionPtr == &section->Next)
	{
		// It was the last one: the section before it is the last now.
		LastSectionPtr = prevsec;
	}
	section->Next = Sections;
	Sections = section;
}

void FConfigFile::SetSectionNote(const char *sectionname, const char *note)
{
	FConfigSection *section = FindSection(sectionname);
	if (section != nullptr)
	{
		section->Note = note != nullptr ? note : "";
	}
}

void FConfigFile::SetSectionNote(const char *note)
{
	if (CurrentSection != nullptr)
	{
		CurrentSection->Note = note != nullptr ? note : "";
	}
}

// When the name is not found and may not be created, the cursor stays where it was, so check the
// result before reading or writing entries.
bool FConfigFile::SetSection(const char *name, bool allowCreate)
{
	FConfigSection *section = FindSection(name);
	if (section == nullptr && allowCreate)
	{
		section = NewConfigSection(name);
	}
	if (section != nullptr)
	{
		CurrentSection = section;
		CurrentEntry = section->RootEntry;
		return true;
	}
	return false;
}

bool FConfigFile::SetFirstSection()
{
	CurrentSection = Sections;
	CurrentEntry = CurrentSection != nullptr ? CurrentSection->RootEntry : nullptr;
	return CurrentSection != nullptr;
}

bool FConfigFile::SetNextSection()
{
	if (CurrentSection != nullptr)
	{
		CurrentSection = CurrentSection->Next;
	}
	// Past the last section the cursor points nowhere, not into the section left behind.
	CurrentEntry = CurrentSection != nullptr ? CurrentSection->RootEntry : nullptr;
	return CurrentSection != nullptr;
}

const char *FConfigFile::GetCurrentSection() const
{
	return CurrentSection != nullptr ? CurrentSection->SectionName.GetChars() : nullptr;
}

// The section itself stays in the list, with its name and note. LastEntryPtr must go back to
// RootEntry, as it pointed into an entry that is now freed.
void FConfigFile::ClearCurrentSection()
{
	if (CurrentSection == nullptr)
	{
		return;
	}
	FConfigEntry *entry = CurrentSection->RootEntry;
	while (entry != nullptr)
	{
		FConfigEntry *next = entry->Next;
		delete[] entry->Key;
		delete[] entry->Value;
		delete entry;
		entry = next;
	}
	CurrentSection->RootEntry = nullptr;
	CurrentSection->LastEntryPtr = &CurrentSection->RootEntry;
	CurrentEntry = nullptr;
}

// The result tells whether a section follows, not whether one was deleted: removing the last one
// gives false. The cursor is already on the following section, so a loop that deletes must not
// call SetNextSection as well.
bool FConfigFile::DeleteCurrentSection()
{
	if (CurrentSection == nullptr)
	{
		return false;
	}
	FConfigSection *section = CurrentSection;
	FConfigSection **prevsec = &Sections;
	while (*prevsec != section)
	{
		prevsec = &(*prevsec)->Next;
	}
	ClearCurrentSection();
	*prevsec = section->Next;
	// Both this comparison and the step to the next section use the node, so they come before its
	// deletion.
	if (LastSectionPtr == &section->Next)
	{
		LastSectionPtr = prevsec;
	}
	CurrentSection = section->Next;
	delete section;
	CurrentEntry = CurrentSection != nullptr ? CurrentSection->RootEntry : nullptr;
	return CurrentSection != nullptr;
}

bool FConfigFile::SectionIsEmpty()
{
	// No current section counts as empty too.
	return CurrentSection == nullptr || CurrentSection->RootEntry == nullptr;
}

//==========================================================================
//
// Entries
//
//==========================================================================

FConfigFile::FConfigEntry *FConfigFile::FindEntry(FConfigSection *section, const char *key) const
{
	if (section == nullptr || key == nullptr)
	{
		return nullptr;
	}
	// The first match wins, so of several entries with one key only the earliest is reached this
	// way; NextInSection sees them all.
	for (FConfigEntry *entry = section->RootEntry; entry != nullptr; entry = entry->Next)
	{
		if (strcasecmp(entry->Key, key) == 0)
		{
			return entry;
		}
	}
	return nullptr;
}

FConfigFile::FConfigEntry *FConfigFile::NewConfigEntry(FConfigSection *section, const char *key, const char *value)
{
	FConfigEntry *entry = new FConfigEntry;
	entry->Key = copystring(key != nullptr ? key : "");
	// SetValue frees the old Value, so it must be null before the first call.
	entry->Value = nullptr;
	entry->Next = nullptr;
	entry->SetValue(value);
	*section->LastEntryPtr = entry;
	section->LastEntryPtr = &entry->Next;
	return entry;
}

// The text still belongs to the entry: it is valid until the value is set again or the entry is
// removed. Null means there is no such key or no current section, while a key without text gives
// "".
const char *FConfigFile::GetValueForKey(const char *key) const
{
	FConfigEntry *entry = FindEntry(CurrentSection, key);
	return entry != nullptr ? entry->Value : nullptr;
}

void FConfigFile::SetValueForKey(const char *key, const char *value, bool duplicates)
{
	if (CurrentSection == nullptr)
	{
		return;
	}
	// With duplicates set the search is skipped and a new entry is always appended, which is how a
	// list under one repeated key is built.
	FConfigEntry *entry = duplicates ? nullptr : FindEntry(CurrentSection, key);
	if (entry != nullptr)
	{
		entry->SetValue(value);
	}
	else
	{
		NewConfigEntry(CurrentSection, key, value);
	}
}

// Removes only the first entry with this key; repeated ones need a call each.
void FConfigFile::ClearKey(const char *key)
{
	if (CurrentSection == nullptr || key == nullptr)
	{
		return;
	}
	FConfigEntry **prev = &CurrentSection->RootEntry;
	FConfigEntry *entry = *prev;
	while (entry != nullptr && strcasecmp(entry->Key, key) != 0)
	{
		prev = &entry->Next;
		entry = *prev;
	}
	if (entry == nullptr)
	{
		return;
	}
	// Removing the last entry moves the append place back to the pointer that led to it, or the
	// next new entry would be linked into freed memory.
	if (CurrentSection->LastEntryPtr == &entry->Next)
	{
		CurrentSection->LastEntryPtr = prev;
	}
	// A walk with NextInSection goes on behind the removed entry instead of reading it after it is
	// freed.
	if (CurrentEntry == entry)
	{
		CurrentEntry = entry->Next;
	}
	*prev = entry->Next;
	delete[] entry->Key;
	delete[] entry->Value;
	delete entry;
}

bool FConfigFile::NextInSection(const char *&key, const char *&value)
{
	FConfigEntry *entry = CurrentEntry;
	if (CurrentSection == nullptr || entry == nullptr)
	{
		return false;
	}
	// The cursor moves on before the entry is handed out, so the caller may remove that entry with
	// ClearKey and continue the walk. The two pointers die with it.
	CurrentEntry = entry->Next;
	key = entry->Key;
	value = entry->Value;
	return true;
}

// The position is a pair of plain pointers into the lists. It may be restored only while that
// section and entry still exist.
void FConfigFile::GetPosition(Position &pos) const
{
	pos.Section = CurrentSection;
	pos.Entry = CurrentEntry;
}

void FConfigFile::SetPosition(const Position &pos)
{
	CurrentSection = pos.Section;
	CurrentEntry = pos.Entry;
}

//==========================================================================
//
// Reading
//
//==========================================================================

void FConfigFile::LoadConfigFile()
{
	FILE *file = fopen(PathName.GetChars(), "r");
	if (file == nullptr)
	{
		// The sections already in memory are kept. A missing file also lets WriteConfigFile write
		// whatever OkayToWrite says, as there is no user's version to protect.
		FileExisted = false;
		return;
	}
	FileExisted = ReadConfig(file);
	fclose(file);
}

char *FConfigFile::ReadLine(char *string, int n, void *file) const
{
	return fgets(string, n, static_cast<FILE *>(file));
}

// Joins pieces of up to 255 characters until one ends in a line end, so a line may have any
// length. The line end is kept. A last line without one still counts; false means that nothing was
// left.
bool FConfigFile::ReadWholeLine(FString &line, void *file) const
{
	char piece[256];
	line = "";
	while (ReadLine(piece, sizeof(piece), file) != nullptr)
	{
		size_t len = strlen(piece);
		line.AppendCStrPart(piece, len);
		// A piece that starts with a zero byte has length 0; it ends the line but not the reading.
		if (len == 0 || piece[len - 1] == '\n')
		{
			return true;
		}
	}
	return line.IsNotEmpty();
}

bool FConfigFile::ReadConfig(void *file)
{
	// The whole file first: a multi-line value that never ends gives its lines back to the reader.
	std::vector<FString> lines;
	{
		FString linebuf;
		while (ReadWholeLine(linebuf, file))
		{
			lines.push_back(linebuf);
		}
	}
	FConfigSection *section = nullptr;

	// Old sections go only after all lines are read. From here on section points into the new
	// list.
	ClearConfig();

	// A line that cannot be read is named with its number; the reading goes on.
	auto bad = [this](size_t index, const char *what) {
		Printf("%s, line %u: %s\n", PathName.GetChars(), unsigned(index + 1), what);
	};

	for (size_t index = 0; index < lines.size(); ++index)
	{
		const char *start = lines[index].GetChars();
		// A byte-order mark left by a text editor is not part of the first line.
		if (index == 0 && strncmp(start, "\xEF\xBB\xBF", 3) == 0)
		{
			start += 3;
		}

		while (*start != 0 && IsIniSpace(*start))
		{
			start++;
		}
		// A comment must be the first thing on its line: in "a=b # c" the value is "b # c".
		if (*start == '#' || (start[0] == '/' && start[1] == '/'))
		{
			continue;
		}
		size_t len = strlen(start);
		while (len > 0 && IsIniSpace(start[len - 1]))
		{
			len--;
		}
		// Nothing of one character can be a header or an entry.
		if (len < 2)
		{
			continue;
		}
		FString line(start, len);

		if (line[0] == '[')
		{
			if (len < 2 || line[len - 1] != ']')
			{
				// Taken as a section, it would swallow the keys of the section it stands in and
				// have them written back under its own name.
				bad(index, "a section header without its closing ']' is ignored");
				continue;
			}
			// "[Video]" is cut to "[Video", and the name starts one character in. A header that
			// appears again returns the earlier section, so its entries are added to that one.
			line.Truncate(long(len - 1));
			section = NewConfigSection(line.GetChars() + 1);
			continue;
		}

		// The first '=' divides the line, so a value may contain more of them. Position 0 means
		// the key is missing, -1 that there is no '=' at all.
		long equals = line.IndexOf('=');
		if (equals <= 0)
		{
			bad(index, equals == 0 ? "a line without a key is ignored" : "a line that is neither a section header nor key=value is ignored");
			continue;
		}
		if (section == nullptr)
		{
			// A stray line before the first section; the sections after it still count.
			bad(index, "a setting before the first section header is ignored");
			continue;
		}
		const char *text = line.GetChars();
		// In "name = x" the '=' is at 5, and keyend steps back over the space to 4, which leaves
		// "name".
		long keyend = equals;
		while (keyend > 0 && isspace((unsigned char)text[keyend - 1]))
		{
			keyend--;
		}
		FString key(text, size_t(keyend));
		const char *value = text + equals + 1;
		while (*value != 0 && isspace((unsigned char)*value))
		{
			value++;
		}
		// Something must follow "<<<" to serve as the end tag; a bare "<<<" is an ordinary value.
		if (value[0] == '<' && value[1] == '<' && value[2] == '<' && value[3] != 0)
		{
			// 0 can mean failure because a real result is at least 2: the value starts at index 1
			// or later, and the result is one past its end line. After a failure only the opening
			// line is dropped, and the lines behind it are read as usual.
			size_t next = ReadMultiLineValue(lines, index + 1, section, key.GetChars(), value + 3);
			if (next == 0)
			{
				bad(index, "a multi-line value without its end line is ignored");
				continue;
			}
			// The loop adds one itself. With the opening at index 4 and the end line at 7 the
			// result is 8, so index becomes 7 and reading goes on at 8.
			index = next - 1;
		}
		else
		{
			NewConfigEntry(section, key.GetChars(), value);
		}
	}
	return true;
}

// Collects the raw lines from first up to the one that starts with ">>>" and the tag. Nothing is
// trimmed or treated as a comment or header in between, so such lines are part of the value. The
// entry is made only once the end line is found.
size_t FConfigFile::ReadMultiLineValue(const std::vector<FString> &lines, size_t first, FConfigSection *section,
	const char *key, const char *endtag)
{
	FString value;
	size_t endlen = strlen(endtag);

	for (size_t index = first; index < lines.size(); ++index)
	{
		const char *text = lines[index].GetChars();
		// The end line must begin in its first column; an indented one is taken as text.
		if (strncmp(text, ">>>", 3) == 0 && strncmp(text + 3, endtag, endlen) == 0)
		{
			// Only line ends after the tag make a clean end.
			const char *rest = text + 3 + endlen;
			bool clean = true;
			while (*rest != 0)
			{
				if (*rest != '\r' && *rest != '\n')
				{
					clean = false;
					break;
				}
				rest++;
			}
			if (clean)
			{
				value.StripRight("\r\n");
			}
			NewConfigEntry(section, key, value.GetChars());
			return index + 1;
		}
		value += lines[index];
	}
	return 0;
}

//==========================================================================
//
// Writing
//
//==========================================================================

const char *FConfigFile::GenerateEndTag(const char *value)
{
	static const char Base64Table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
	// Four fixed characters, 20 drawn ones and the terminator make 25. The buffer is static, so a
	// tag is good only until the next call.
	static char EndTag[25] = "EOV-";

	if (!pr_endtag.IsInitialized())
	{
		pr_endtag.Init(uint32_t(time(nullptr)));
	}

	do
	{
		uint8_t bytes[15];
		uint64_t rand1 = pr_endtag.GenRand64();
		uint64_t rand2 = pr_endtag.GenRand64();
		// Eight bytes from the first number and seven from the second give 15, which is 120 bits
		// or exactly 20 characters of 6 bits.
		for (int i = 0; i < 8; ++i)
		{
			bytes[i] = uint8_t(rand1 >> (i * 8));
		}
		for (int i = 0; i < 7; ++i)
		{
			bytes[8 + i] = uint8_t(rand2 >> (i * 8));
		}
		for (int i = 0; i < 5; ++i)
		{
			// Three bytes make one 24-bit number, cut into four table indexes from the top. Bytes
			// 1, 2, 3 give the indexes 0, 16, 8, 3 and so "AQID".
			uint32_t three = (uint32_t(bytes[i * 3]) << 16) | (uint32_t(bytes[i * 3 + 1]) << 8) | bytes[i * 3 + 2];
			EndTag[4 + i * 4 + 0] = Base64Table[(three >> 18) & 63];
			EndTag[4 + i * 4 + 1] = Base64Table[(three >> 12) & 63];
			EndTag[4 + i * 4 + 2] = Base64Table[(three >> 6) & 63];
			EndTag[4 + i * 4 + 3] = Base64Table[three & 63];
		}
		EndTag[24] = 0;
	}
	while (strstr(value, EndTag) != nullptr);
	// The loop above draws again while the value contains the tag, so no line inside the value can
	// be taken for its end line.
	return EndTag;
}

// Writes nothing here. WriteSections calls it before the first section, so text written at this
// point would head the file.
void FConfigFile::WriteCommentHeader(FILE *) const
{
}

// Whether a value needs the multi-line form to read back as it is: a plain line cannot carry line
// ends, loses white space at either end, and one starting "<<<" would be taken for the start of a
// multi-line value.
static bool NeedsMultiLine(const char *value)
{
	// The two ends are tested differently because ReadConfig trims them differently: isspace after
	// the '=', but all codes from 1 to 32 at the end of the line. A change to either side must be
	// made on both.
	const size_t len = strlen(value);
	return strpbrk(value, "\r\n") != nullptr || strncmp(value, "<<<", 3) == 0 ||
		(len > 0 && (isspace((unsigned char)value[0]) || IsIniSpace(value[len - 1])));
}

bool FConfigFile::WriteSections(FILE *file) const
{
	WriteCommentHeader(file);

	for (FConfigSection *section = Sections; section != nullptr; section = section->Next)
	{
		if (section->Note.IsNotEmpty())
		{
			// The note goes out exactly as given, so it must bring its own comment marks and line
			// end. ReadConfig skips comments, so notes are not restored from the file and must be
			// set again before each writing.
			fputs(section->Note.GetChars(), file);
		}
		fprintf(file, "[%s]\n", section->SectionName.GetChars());
		for (FConfigEntry *entry = section->RootEntry; entry != nullptr; entry = entry->Next)
		{
			if (!NeedsMultiLine(entry->Value))
			{
				fprintf(file, "%s=%s\n", entry->Key, entry->Value);
			}
			else
			{
				// The tag is used twice in one call, before another GenerateEndTag can overwrite
				// it.
				const char *endtag = GenerateEndTag(entry->Value);
				fprintf(file, "%s=<<<%s\n%s\n>>>%s\n", entry->Key, endtag, entry->Value, endtag);
			}
		}
		fputs("\n", file);
	}
	// The error mark of a stream stays set once a write fails, so one test at the end covers all
	// the writes above.
	return ferror(file) == 0;
}

bool FConfigFile::WriteConfigFile() const
{
	if (!OkayToWrite && FileExisted)
	{
		// The file could not be understood when it was read: keep the user's version.
		return true;
	}

	// The old file is replaced only once the new one is complete, so a full disk never leaves a
	// cut settings file behind.
	FReplacementFile file;
	if (!file.Open(PathName.GetChars()))
	{
		return false;
	}
	// A failed write is passed on instead of returned at once, so that Finish learns of it and its
	// result is the one reported.
	bool written = WriteSections(file.GetFile());
	return file.Finish(written);
}
