// Music selection: resolving a music name (level music, string-table names, aliases, CD tracks,
// lumps, and for the user's own requests files and addresses), refusing to restart what already
// plays, owning the song and starting, pausing, restarting and stopping it, and playlists.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "s_sound.h"
#include "i_music.h"
#include "i_sound.h"
#include "music_streamsong.h"
#include "s_playlist.h"
#include "s_sndinfo.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "gamestat.h"
#include "files.h"
#include "g_level.h"
#include "gstrings.h"
#include "m_clampint.h"
#include "w_wad.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"
#include "stringtable.h"
#include "tmap.h"

EXTERN_CVAR(Float, snd_musicvolume);

MusPlayingInfo mus_playing;
FString LastSong;
bool MusicPaused;
FPlayList *PlayList;

// Whether the current name, and the name kept for a restart, came from the user's own request and
// so may name a file or an address: a restart must open what the user asked for, and nothing more.
static bool CurrentIsUserMusic;
static bool LastSongIsUserMusic;

// The one road of every music request; allowfiles lets the name also be a file on disk or a
// stream address, which only the user's own requests may use.
static bool ChangeMusic(const char *musicname, int order, bool looping, bool force, bool allowfiles)
{
	if (!force && PlayList != nullptr)
	{
		return false;
	}

	FString name;
	if (musicname != nullptr && strcmp(musicname, "*") == 0)
	{
		if (gamestate == GS_LEVEL || gamestate == GS_TITLELEVEL)
		{
			name = level.Music;
			order = level.musicorder;
			musicname = name.GetChars();
		}
		else
		{
			musicname = nullptr;
		}
	}

	if (musicname == nullptr || musicname[0] == 0)
	{
		S_StopMusic(true);
		mus_playing.Name = "";
		LastSong = "";
		return true;
	}

	FString musicasname = musicname;
	if (musicname[0] == '$')
	{
		const char *text = GStrings[musicname + 1];
		if (text != nullptr)
		{
			musicasname.Format("D_%s", text);
		}
	}

	FName *aliasp = MusicAliases.CheckKey(FName(musicasname.GetChars()));
	if (aliasp != nullptr)
	{
		if (*aliasp == NAME_None)
		{
			// Whatever plays goes on.
			return true;
		}
		musicasname = aliasp->GetChars();
	}
	musicname = musicasname.GetChars();

	if (!mus_playing.Name.IsEmpty() && mus_playing.Song != nullptr &&
		mus_playing.Name.CompareNoCase(musicname) == 0 && mus_playing.Song->Looping == looping)
	{
		if (order != mus_playing.Order)
		{
			if (mus_playing.Song->SetSubsong(order))
			{
				mus_playing.Order = order;
			}
		}
		else if (!mus_playing.Song->IsPlaying())
		{
			mus_playing.Song->Play(looping, order);
		}
		return true;
	}

	MusInfo *song = nullptr;
	if (strncasecmp(musicname, ",CD,", 4) == 0)
	{
		// The parse only finds where the track number ends; the values saturate.
		char *end;
		strtoul(musicname + 4, &end, 0);
		int track = ClampedDigits(musicname + 4, 0);
		unsigned int id = 0;
		if (*end == ',')
		{
			id = ClampedUnsignedDigits(end + 1, 16);
		}
		S_StopMusic(true);
		song = I_RegisterCDSong(track, int(id));
	}
	else
	{
		MidiDeviceSetting *devp = MidiDevices.CheckKey(FName(musicname));
		FileReader *reader = nullptr;

		const char *lookup = musicname;
		if (strncmp(lookup, "file://", 7) == 0)
		{
			lookup += 7;
		}
		if (allowfiles && FileExists(lookup))
		{
			reader = new FileReader;
			if (!reader->Open(lookup))
			{
				delete reader;
				reader = nullptr;
			}
		}
		if (reader == nullptr)
		{
			int lumpnum = Wads.CheckNumForFullName(lookup, true, ns_music);
			if (lumpnum < 0)
			{
				const char *scheme = strstr(lookup, "://");
				if (allowfiles && scheme != nullptr && scheme > lookup)
				{
					song = I_RegisterURLSong(lookup);
					if (song == nullptr)
					{
						Printf("Could not open \"%s\"\n", lookup);
						return false;
					}
				}
				else
				{
					Printf("Music \"%s\" not found\n", lookup);
					return false;
				}
			}
			else
			{
				if (Wads.LumpLength(lumpnum) == 0)
				{
					return false;
				}
				reader = Wads.ReopenLumpNumNewFile(lumpnum);
				if (reader == nullptr)
				{
					return false;
				}
			}
		}

		S_StopMusic(true);

		if (snd_musicvolume <= 0)
		{
			// Nothing plays; raising the volume starts it through S_RestartMusic.
			mus_playing.LoopSong = looping;
			mus_playing.Name = musicname;
			mus_playing.Order = order;
			LastSong = musicname;
			CurrentIsUserMusic = LastSongIsUserMusic = allowfiles;
			delete reader;
			delete song;
			return true;
		}
		if (song == nullptr)
		{
			song = I_RegisterSong(reader, devp);
		}
	}

	mus_playing.LoopSong = looping;
	mus_playing.Name = musicname;
	mus_playing.Order = 0;
	LastSong = "";
	CurrentIsUserMusic = allowfiles;
	mus_playing.Song = song;
	if (song != nullptr)
	{
		song->Start(looping, S_GetMusicVolume(musicname), order);
		mus_playing.Order = order;
		return true;
	}
	return false;
}

bool S_ChangeMusic(const char *musicname, int order, bool looping, bool force)
{
	return ChangeMusic(musicname, order, looping, force, false);
}

bool S_ChangeUserMusic(const char *musicname, int order, bool looping, bool force)
{
	return ChangeMusic(musicname, order, looping, force, true);
}

bool S_StartMusic(const char *m_id)
{
	return S_ChangeMusic(m_id, 0, false, false);
}

bool S_ChangeCDMusic(int track, unsigned int id, bool looping)
{
	FString name;
	if (id != 0)
	{
		name.Format(",CD,%d,%x", track, id);
	}
	else
	{
		name.Format(",CD,%d", track);
	}
	return S_ChangeMusic(name.GetChars(), 0, looping, false);
}

void S_StopMusic(bool force)
{
	if (!force && PlayList != nullptr)
	{
		return;
	}
	if (!mus_playing.Name.IsEmpty())
	{
		if (mus_playing.Song != nullptr)
		{
			if (MusicPaused)
			{
				mus_playing.Song->Resume();
			}
			mus_playing.Song->Stop();
			delete mus_playing.Song;
			mus_playing.Song = nullptr;
		}
		LastSong = mus_playing.Name;
		LastSongIsUserMusic = CurrentIsUserMusic;
		mus_playing.Name = "";
	}
}

void S_RestartMusic()
{
	if (!LastSong.IsEmpty())
	{
		FString song = LastSong;
		LastSong = "";
		ChangeMusic(song.GetChars(), mus_playing.Order, mus_playing.LoopSong, true, LastSongIsUserMusic);
	}
}

void S_MIDIDeviceChanged()
{
	if (mus_playing.Song != nullptr && mus_playing.Song->IsMIDI())
	{
		mus_playing.Song->Stop();
		mus_playing.Song->Start(mus_playing.LoopSong, -1, mus_playing.Order);
	}
}

int S_GetMusic(char **name)
{
	size_t len = mus_playing.Name.Len();
	*name = new char[len + 1];
	memcpy(*name, mus_playing.Name.GetChars(), len + 1);
	return mus_playing.Order;
}

void S_UpdateMusic()
{
	if (GSnd != nullptr)
	{
		GSnd->UpdateMusic();
	}
}

void S_ActivatePlayList(bool goBack)
{
	if (PlayList == nullptr)
	{
		return;
	}
	int startpos = PlayList->GetPosition();
	S_StopMusic(true);
	int pos = startpos;
	do
	{
		const char *song = PlayList->GetSong(pos);
		if (song != nullptr && S_ChangeUserMusic(song, 0, false, true))
		{
			return;
		}
		pos = goBack ? PlayList->Backup() : PlayList->Advance();
	} while (pos != startpos);

	delete PlayList;
	PlayList = nullptr;
	Printf("Cannot play anything in the playlist.\n");
}
