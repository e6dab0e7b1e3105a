// The channel system's console settings and commands (playing and caching sounds, listing the
// channels, music, CD audio and playlists) and the on-screen channel display.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "s_sound.h"
#include "i_music.h"
#include "i_sound.h"
#include "s_playlist.h"
#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "hardware.h"
#include "m_clampint.h"
#include "v_font.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "dobject.h"
#include "printing.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "vectors.h"
#include <math.h>

// Registers the sound settings and console commands and draws the on-screen channel display. The
// commands turn their text arguments into sound ids, map names or numbers and hand them to the S_
// functions. Those for music and playlists share the globals PlayList and mus_playing: changemus
// and stopmus drop the playlist before touching the music, while the playlist commands move the
// list's position first and then call S_ActivatePlayList. The channel listing and the display both
// walk Channels and take positions from CalcPosVel.
CVAR(Bool, noise, false, 0);
CVAR(Int, snd_channels, 64, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, snd_flipstereo, false, CVF_ARCHIVE | CVF_GLOBAL);

CCMD(playsound)
{
	if (argv.argc() > 1)
	{
		FSoundID id(argv[1]);
		if (id == 0)
		{
			Printf("'%s' is not a sound\n", argv[1]);
		}
		else
		{
			// No source is given and nothing fades with distance; CHAN_INTERFACE lets the sound
			// play while the game is paused and keeps it out of savegames.
			S_Sound(CHAN_AUTO | CHAN_INTERFACE, id, 1.f, ATTN_NONE);
		}
	}
}

CCMD(loopsound)
{
	// The actor spawned below would exist on this machine alone and put a netgame out of step, so
	// netgames are refused.
	if (players[consoleplayer].mo == nullptr || netgame || argv.argc() <= 1)
	{
		return;
	}
	FSoundID id(argv[1]);
	if (id == 0)
	{
		Printf("'%s' is not a sound\n", argv[1]);
		return;
	}
	AActor *body = players[consoleplayer].mo;
	AActor *icon = Spawn("SpeakerIcon", body->x, body->y, body->z + 32 * FRACUNIT, ALLOW_REPLACE);
	if (icon != nullptr)
	{
		// The sound belongs to the icon, not the player, so it keeps looping at that spot when the
		// player walks away.
		S_Sound(icon, CHAN_BODY | CHAN_LOOPING, id, 1.f, ATTN_IDLE);
	}
}

CCMD(idmus)
{
	if (nomusic || argv.argc() <= 1)
	{
		return;
	}
	FString map;
	if (gameinfo.flags & GI_MAPxx)
	{
		// Here the argument is one map number: "idmus 7" becomes CalcMapName(0, 7), and anything
		// above 99 is refused.
		int l = ClampedDigits(argv[1]);
		if (l > 99)
		{
			Printf("%s\n", GStrings("STSTR_NOMUS"));
			return;
		}
		map = CalcMapName(0, l);
	}
	else
	{
		const char *arg = argv[1];
		// Two characters are needed, episode then map: "idmus 23" gives 2 and 3. Testing arg[0]
		// first keeps an empty argument from being read past its terminator.
		if (arg[0] == 0 || arg[1] == 0)
		{
			return;
		}
		map = CalcMapName(arg[0] - '0', arg[1] - '0');
	}
	level_info_t *info = FindLevelInfo(map.GetChars());
	// An unknown map, or one without music, leaves the current music playing and prints nothing.
	if (info != nullptr && !info->Music.IsEmpty())
	{
		S_ChangeMusic(info->Music.GetChars(), info->musicorder);
		Printf("%s\n", GStrings("STSTR_MUS"));
	}
}

CCMD(changemus)
{
	if (nomusic)
	{
		return;
	}
	if (argv.argc() > 1)
	{
		delete PlayList;
		// The playlist commands test this pointer, so it must not outlive the deleted list.
		PlayList = nullptr;
		// Command text from outside data (restored from a savegame) names lumps only.
		int order = argv.argc() > 2 ? ClampedDigits(argv[2]) : 0;
		if (UnsafeExecutionContext)
		{
			S_ChangeMusic(argv[1], order);
		}
		else
		{
			S_ChangeUserMusic(argv[1], order, true, false);
		}
	}
	else if (!mus_playing.Name.IsEmpty())
	{
		// The name is also set while music waits for its volume, so this can report a song that is
		// not yet heard.
		Printf("currently playing %s\n", mus_playing.Name.GetChars());
	}
	else
	{
		Printf("no music playing\n");
	}
}

CCMD(stopmus)
{
	delete PlayList;
	PlayList = nullptr;
	S_StopMusic(false);
	// S_RestartMusic plays LastSong; clearing it keeps a later restart from bringing the stopped
	// music back.
	LastSong = "";
}

CCMD(cd_play)
{
	FString name;
	if (argv.argc() <= 1)
	{
		name = ",CD,";
	}
	else
	{
		// The track travels inside a music name: "cd_play 5" asks S_ChangeMusic for ",CD,5".
		name.Format(",CD,%d", ClampedDigits(argv[1]));
	}
	S_ChangeMusic(name.GetChars(), 0, true);
}

CCMD(cd_stop)
{
	CD_Stop();
}

CCMD(cd_eject)
{
	CD_Eject();
}

CCMD(cd_close)
{
	CD_UnEject();
}

CCMD(cd_pause)
{
	CD_Pause();
}

CCMD(cd_resume)
{
	CD_Resume();
}

// Reads files named by the user: refused when command text comes from outside data.
UNSAFE_CCMD(playlist)
{
	int argc = argv.argc();
	if (argc < 2 || argc > 3)
	{
		Printf("playlist <playlist.m3u> [<position>|shuffle]\n");
		return;
	}
	if (PlayList != nullptr)
	{
		PlayList->ChangeList(argv[1]);
	}
	else
	{
		PlayList = new FPlayList(argv[1]);
	}
	// Covers both a new list and a changed one. Past this point PlayList holds at least one song;
	// otherwise it is null again and the music is left alone.
	if (PlayList->GetNumSongs() == 0)
	{
		delete PlayList;
		PlayList = nullptr;
		return;
	}
	if (argc == 3)
	{
		if (strcasecmp(argv[2], "shuffle") == 0)
		{
			PlayList->Shuffle();
		}
		else
		{
			PlayList->SetPosition(ClampedDigits(argv[2]));
		}
	}
	S_ActivatePlayList(false);
}

// Prints the message itself, so callers simply do nothing when it returns false.
static bool CheckForPlaylist()
{
	if (PlayList == nullptr)
	{
		Printf("No playlist is playing.\n");
		return false;
	}
	return true;
}

CCMD(playlistpos)
{
	if (CheckForPlaylist() && argv.argc() > 1)
	{
		// Users count songs from 1 and the list from 0: "playlistpos 3" selects index 2, matching
		// what playliststatus prints.
		PlayList->SetPosition(ClampedDigits(argv[1]) - 1);
		S_ActivatePlayList(false);
	}
}

CCMD(playlistnext)
{
	if (CheckForPlaylist())
	{
		PlayList->Advance();
		S_ActivatePlayList(false);
	}
}

CCMD(playlistprev)
{
	if (CheckForPlaylist())
	{
		PlayList->Backup();
		S_ActivatePlayList(true);
	}
}

CCMD(playliststatus)
{
	if (CheckForPlaylist())
	{
		Printf("Song %d of %d:\n%s\n", PlayList->GetPosition() + 1, PlayList->GetNumSongs(),
			PlayList->GetSong(PlayList->GetPosition()));
	}
}

CCMD(cachesound)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: cachesound <sound> ...\n");
		return;
	}
	for (int i = 1; i < argv.argc(); ++i)
	{
		FSoundID sfxnum(argv[i]);
		// Unknown names resolve to 0, which is no sound, and are skipped without a message.
		if (sfxnum != 0)
		{
			S_CacheSound(&S_sfx[sfxnum]);
		}
	}
}

CCMD(listsoundchannels)
{
	int count = 0;
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		// Evicted channels stay in the list although nothing plays in the output, so they are
		// neither printed nor counted.
		if (!(chan->ChanFlags & CHAN_EVICTED))
		{
			TVector3<float> chanorigin;
			CalcPosVel(chan, &chanorigin, nullptr);
			Printf("%s at (%1.5f, %1.5f, %1.5f)\n", S_sfx[chan->PlayedSound].Name.GetChars(),
				chanorigin.X, chanorigin.Y, chanorigin.Z);
			++count;
		}
	}
	Printf("%d sounds playing\n", count);
}

// ---------------------------------------------------------------------------------------------
// The channel display

// One flag letter, in the set colour when the flag is on and the clear colour when it is off.
static const char *FlagColor(int flags, int bit)
{
	return (flags & bit) ? "\034D" : "\034M";
}

void S_NoiseDebug()
{
	int y = 32 * CleanYfac;
	screen->DrawText(SmallFont, 10, 0, y, "*** SOUND DEBUG INFO ***", DrawTag_End);
	y += 8;
	static const struct { const char *text; int x; } headings[] = {
		{ "name", 0 }, { "x", 70 }, { "y", 120 }, { "z", 170 }, { "vol", 220 }, { "dist", 260 },
		{ "chan", 300 }, { "pri", 340 }, { "flags", 380 }, { "aud", 460 }, { "pos", 520 },
	};
	// The rows below repeat these x offsets as literals; move a heading and its column together.
	for (const auto &h : headings)
	{
		screen->DrawText(SmallFont, 5, h.x, y, h.text, DrawTag_End);
	}
	y += 8;
	if (Channels == nullptr)
	{
		return;
	}

	TVector3<float> listener(0, 0, 0);
	AActor *camera = players[consoleplayer].camera;
	if (camera != nullptr)
	{
		// Converts 16.16 to map units (6553600 becomes 100) and puts the height second, the order
		// CalcPosVel uses, so the two can be subtracted. Without a camera, distances are measured
		// from the map origin.
		listener = TVector3<float>(camera->SoundX() / 65536.f, camera->SoundZ() / 65536.f, camera->SoundY() / 65536.f);
	}

	// Oldest first.
	TArray<FSoundChan *> order;
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		order.Push(chan);
	}
	// Channels is newest first, so walking the array backwards gives the oldest first. The test
	// precedes the decrement: three entries visit 2, 1, 0 and stop without using a wrapped index.
	// When the screen fills, the newest channels are the ones left out.
	for (unsigned i = order.Size(); i-- > 0 && y < screen->GetHeight() - 16; y += 8)
	{
		FSoundChan *chan = order[i];
		char temp[32];
		int color = (chan->ChanFlags & CHAN_LOOPING) ? 4 : 2;

		FString lumpname;
		if (S_sfx[chan->PlayedSound].LumpNum >= 0)
		{
			Wads.GetLumpName(lumpname, S_sfx[chan->PlayedSound].LumpNum);
		}
		snprintf(temp, sizeof(temp), "%s", lumpname.GetChars());
		screen->DrawText(SmallFont, color, 0, y, temp, DrawTag_End);

		if (chan->ChanFlags & CHAN_POSITIONAL)
		{
			TVector3<float> origin;
			CalcPosVel(chan, &origin, nullptr);
			snprintf(temp, sizeof(temp), "%.0f", origin.X);
			screen->DrawText(SmallFont, color, 70, y, temp, DrawTag_End);
			// Output space keeps map y in Z and the height in Y, hence the swap under the "y" and
			// "z" headings.
			snprintf(temp, sizeof(temp), "%.0f", origin.Z);
			screen->DrawText(SmallFont, color, 120, y, temp, DrawTag_End);
			snprintf(temp, sizeof(temp), "%.0f", origin.Y);
			screen->DrawText(SmallFont, color, 170, y, temp, DrawTag_End);
		}
		else
		{
			screen->DrawText(SmallFont, color, 70, y, "---", DrawTag_End);
			screen->DrawText(SmallFont, color, 120, y, "---", DrawTag_End);
			screen->DrawText(SmallFont, color, 170, y, "---", DrawTag_End);
		}

		snprintf(temp, sizeof(temp), "%.2g", chan->Volume);
		screen->DrawText(SmallFont, color, 220, y, temp, DrawTag_End);

		if ((chan->ChanFlags & CHAN_POSITIONAL) && chan->DistanceFactor > 0)
		{
			TVector3<float> origin;
			CalcPosVel(chan, &origin, nullptr);
			float dx = origin.X - listener.X, dy = origin.Y - listener.Y, dz = origin.Z - listener.Z;
			snprintf(temp, sizeof(temp), "%.0f", sqrtf(dx * dx + dy * dy + dz * dz));
		}
		else
		{
			snprintf(temp, sizeof(temp), "---");
		}
		screen->DrawText(SmallFont, color, 260, y, temp, DrawTag_End);

		snprintf(temp, sizeof(temp), "%d", chan->SourceChannel);
		screen->DrawText(SmallFont, color, 300, y, temp, DrawTag_End);
		snprintf(temp, sizeof(temp), "%d", chan->Priority);
		screen->DrawText(SmallFont, color, 340, y, temp, DrawTag_End);

		int f = chan->ChanFlags;
		// Every letter is printed and only its colour shows the state. Each flag takes three
		// characters, two for the colour code and one letter, so nine need 27 plus the terminator;
		// temp has room for ten, and an eleventh would be cut off.
		snprintf(temp, sizeof(temp), "%s3%sZ%sU%sM%sN%sA%sL%sE%sV",
			FlagColor(f, CHAN_POSITIONAL), FlagColor(f, CHAN_LISTENER_HEIGHT), FlagColor(f, CHAN_INTERFACE),
			FlagColor(f, CHAN_LOCAL_ONLY), FlagColor(f, CHAN_IGNORE_PAUSE), FlagColor(f, CHAN_AREA_SOUND),
			FlagColor(f, CHAN_LOOPING), FlagColor(f, CHAN_EVICTED), FlagColor(f, CHAN_VIRTUALISED));
		screen->DrawText(SmallFont, color, 380, y, temp, DrawTag_End);

		// Without a sound output the last two columns show zero.
		snprintf(temp, sizeof(temp), "%.4f", GSnd != nullptr ? GSnd->GetAudibility(chan) : 0.f);
		screen->DrawText(SmallFont, color, 460, y, temp, DrawTag_End);
		snprintf(temp, sizeof(temp), "%u", GSnd != nullptr ? GSnd->GetPosition(chan) : 0u);
		screen->DrawText(SmallFont, color, 520, y, temp, DrawTag_End);
	}
	V_SetBorderNeedRefresh();
}
