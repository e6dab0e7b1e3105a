// A music playlist: the file names or addresses listed in an m3u or pls file, and a position in
// them. The sound layer keeps at most one and steps through it as songs end.
#ifndef S_PLAYLIST_H
#define S_PLAYLIST_H

#include <stdio.h>

#include "qstring.h"
#include "tarray.h"

class FPlayList
{
public:
	FPlayList(const char *path);
	~FPlayList();

	// Replaces the list with the entries of the file; true when at least one was read.
	bool ChangeList(const char *path);

	int GetNumSongs() const;
	// Sets the position; an index outside the list gives 0.
	int SetPosition(int position);
	int GetPosition() const;
	int Advance();
	int Backup();
	// Puts the entries in random order and goes to the first.
	void Shuffle();
	// Null for an index outside the list.
	const char *GetSong(int position) const;

	// The next line that holds an entry: leading blanks, control bytes and bytes from 0x80 up are
	// dropped, comments and empty lines skipped, backslashes turned into slashes. Empty at the end.
	static FString NextLine(FILE *file);

private:
	int Position;
	TArray<FString> Songs;
};

#endif
