// Ini files in memory: an ordered list of named sections, each an ordered list of key/value
// entries, with a cursor on the current section and entry. The file is read whole and written
// whole; a write goes to a temporary file beside the old one that then replaces it, so a failed
// write never leaves a damaged file. Section names and keys compare ignoring letter case.
#ifndef __CONFIGFILE_H__
#define __CONFIGFILE_H__

#include <stdio.h>
#include <vector>

#include "qstring.h"

class FConfigFile
{
public:
	FConfigFile();
	// Sets the path name and loads the file.
	explicit FConfigFile(const char *pathname);
	// Copies the path name, the sections and entries and both flags, not the section notes.
	FConfigFile(const FConfigFile &other);
	virtual ~FConfigFile();

	// Replaces every section by a copy of other's (without the notes).
	FConfigFile &operator=(const FConfigFile &other);

	void ClearConfig();

	bool HaveSections() const { return Sections != nullptr; }
	// A new or existing section moved to the front.
	void CreateSectionAtStart(const char *name);
	void MoveSectionToStart(const char *name);
	// The note is written verbatim before the section's header: the caller supplies comment
	// markers and line ends. A null note is empty.
	void SetSectionNote(const char *section, const char *note);
	void SetSectionNote(const char *note);
	// Makes the section current with the cursor on its first entry. False, leaving the current
	// section alone, when it does not exist and may not be created.
	bool SetSection(const char *section, bool allowCreate = false);
	bool SetFirstSection();
	bool SetNextSection();
	// The current section's name, or null.
	const char *GetCurrentSection() const;
	void ClearCurrentSection();
	// Removes the current section; the next one becomes current. False when there is none.
	bool DeleteCurrentSection();
	void ClearKey(const char *key);

	bool SectionIsEmpty();
	// The entry at the cursor, moving the cursor on; false at the end of the section.
	bool NextInSection(const char *&key, const char *&value);
	// The value of the first entry with the key in the current section, or null.
	const char *GetValueForKey(const char *key) const;
	// Replaces the first entry with the key, or appends one; with duplicates, always appends.
	void SetValueForKey(const char *key, const char *value, bool duplicates = false);

	const char *GetPathName() const { return PathName.GetChars(); }
	void ChangePathName(const char *path);

	// Reads the file at the path name. A file that cannot be opened leaves the contents as they
	// were and clears the loaded flag.
	void LoadConfigFile();
	// Writes the whole file. False, with the old file untouched, when it cannot be written in
	// full; true without writing when writing is not allowed and the file was loaded.
	bool WriteConfigFile() const;

	struct FConfigEntry
	{
		char *Key;
		char *Value;
		FConfigEntry *Next;

		void SetValue(const char *val);
	};

	struct FConfigSection
	{
		FString SectionName;
		FString Note;
		FConfigEntry *RootEntry;
		FConfigEntry **LastEntryPtr;
		FConfigSection *Next;
	};

	// A saved place: the current section and the entry cursor.
	struct Position
	{
		FConfigSection *Section;
		FConfigEntry *Entry;
	};
	void GetPosition(Position &pos) const;
	void SetPosition(const Position &pos);

	FConfigSection *FindSection(const char *name) const;
	// The existing section of that name, or a new empty one at the end.
	FConfigSection *NewConfigSection(const char *name);
	void RenameSection(const char *oldname, const char *newname);
	FConfigEntry *NewConfigEntry(FConfigSection *section, const char *key, const char *value);

protected:
	// Text written before the first section; nothing here.
	virtual void WriteCommentHeader(FILE *file) const;
	// Reads at most n - 1 characters of one line (with its line end) into string; null at the end
	// of the file. Longer lines arrive in pieces, which the reader joins again.
	virtual char *ReadLine(char *string, int n, void *file) const;
	// Replaces the contents with the file's; false when the file had to be given up.
	bool ReadConfig(void *file);
	// A tag that does not occur in value. Valid until the next call.
	static const char *GenerateEndTag(const char *value);

	bool OkayToWrite;	// may the file be written
	bool FileExisted;	// the loaded flag: the file was found and read to its end

private:
	FConfigSection *Sections;
	FConfigSection **LastSectionPtr;
	FConfigSection *CurrentSection;
	FConfigEntry *CurrentEntry;
	FString PathName;

	FConfigEntry *FindEntry(FConfigSection *section, const char *key) const;
	// One whole line, joined from ReadLine's pieces, line end included; false at the end.
	bool ReadWholeLine(FString &line, void *file) const;
	// Collects a multi-line value from lines[first] on up to its end line and adds the entry.
	// Returns the index of the line after the end line, or 0 (no entry) when none follows.
	size_t ReadMultiLineValue(const std::vector<FString> &lines, size_t first, FConfigSection *section,
		const char *key, const char *terminator);
	void CopySectionsFrom(const FConfigFile &other);
	bool WriteSections(FILE *file) const;
};

#endif
