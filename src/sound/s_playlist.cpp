// Playlists in the m3u form (one entry per line, # comments) and the pls form ([playlist] and
// FileN= lines). Relative entries are taken from the playlist's own folder.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "s_playlist.h"
#include "cmdlib.h"
#include "printing.h"

// The result of ChangeList is dropped here, so a file that cannot be opened leaves an empty list
// at position 0.
FPlayList::FPlayList(const char *path)
{
	ChangeList(path);
}

FPlayList::~FPlayList()
{
}

bool FPlayList::ChangeList(const char *path)
{
	// The old songs go before the file is opened, so a failed open leaves the playlist empty.
	Songs.Clear();
	Position = 0;

	FILE *file = fopen(path, "rb");
	if (file == nullptr)
	{
		Printf("Could not open \034+%s\034-: %s\n", path, strerror(errno));
		return false;
	}

	FString playlistdir = ExtractFilePath(path);
	bool first = true;
	bool pls = false;
	FString song;
	// An empty string can only mean the end of the input: a line that NextLine returns starts with
	// a byte above 32, which its trimming cannot remove.
	while ((song = NextLine(file)).IsNotEmpty())
	{
		if (first)
		{
			first = false;
			if (strcmp(song.GetChars(), "[playlist]") == 0)
			{
				pls = true;
				continue;
			}
		}
		if (pls)
		{
			// Only FileN= lines hold entries.
			const char *s = song.GetChars();
			if (strncmp(s, "File", 4) != 0)
			{
				continue;
			}
			s += 4;
			while (*s >= '0' && *s <= '9')
			{
				s++;
			}
			if (*s != '=')
			{
				continue;
			}
			song = s + 1;
		}
		if (song.IsEmpty())
		{
			continue;
		}
		// Absolute paths and addresses stay as they are.
		long slash = song.IndexOf('/');
		bool isurl = slash >= 1 && song[slash - 1] == ':' && song[slash + 1] == '/';
		if (slash != 0 && !isurl)
		{
			song = playlistdir + song;
		}
		Songs.Push(song);
	}
	fclose(file);
	return Songs.Size() != 0;
}

FString FPlayList::NextLine(FILE *file)
{
	char buffer[512];
	for (;;)
	{
		if (fgets(buffer, sizeof(buffer), file) == nullptr)
		{
			return FString();
		}
		char *skipper = buffer;
		while (*skipper != 0 && (signed char)*skipper <= 32)
		{
			skipper++;
		}
		if (*skipper == 0 || *skipper == '#')
		{
			continue;
		}
		size_t len = strlen(skipper);
		while (len > 0 && (skipper[len - 1] == '\r' || skipper[len - 1] == '\n'))
		{
			skipper[--len] = 0;
		}
		for (char *c = skipper; *c != 0; ++c)
		{
			if (*c == '\\')
			{
				*c = '/';
			}
		}
		return FString(skipper);
	}
}

void FPlayList::Shuffle()
{
	unsigned int numsongs = Songs.Size();
	for (unsigned int i = 0; i < numsongs; ++i)
	{
		// Draws from the songs not yet placed, i to the last: with 5 songs and i = 3, j is 3 or 4.
		unsigned int j = i + unsigned(rand()) % (numsongs - i);
		FString t = Songs[i];
		Songs[i] = Songs[j];
		Songs[j] = t;
	}
	Position = 0;
}

int FPlayList::GetNumSongs() const
{
	return int(Songs.Size());
}

int FPlayList::SetPosition(int position)
{
	// The cast turns a negative position into a huge one, so a single comparison rejects both
	// ends.
	if (unsigned(position) < Songs.Size())
	{
		Position = position;
	}
	else
	{
		Position = 0;
	}
	DPrintf("Playlist position set to %d\n", Position);
	return Position;
}

int FPlayList::GetPosition() const
{
	return Position;
}

int FPlayList::Advance()
{
	if (unsigned(++Position) >= Songs.Size())
	{
		Position = 0;
	}
	DPrintf("Playlist advanced to song %d\n", Position);
	return Position;
}

int FPlayList::Backup()
{
	if (--Position < 0)
	{
		// Stepping back from the first song wraps to the last; an empty list stays at 0 instead of
		// -1.
		Position = Songs.Size() > 0 ? int(Songs.Size()) - 1 : 0;
	}
	DPrintf("Playlist backed up to song %d\n", Position);
	return Position;
}

const char *FPlayList::GetSong(int position) const
{
	if (unsigned(position) >= Songs.Size())
	{
		return nullptr;
	}
	return Songs[position].GetChars();
}
