// Music selection: what plays on is not restarted, level music, aliases, missing music, music
// that waits for its volume, names from maps that open lumps only, CD names and playlists.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/midirecorder.h"
#include "support/sounddefs.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"

#include "gstrings.h"

#include "c_cvars.h"
#include "gamestat.h"
#include "g_level.h"
#include "i_music.h"
#include "s_playlist.h"
#include "s_sound.h"

using namespace testsupport;

// Requests music by name and checks what the global mus_playing then holds: name, song, order and
// looping flag. Names may pass through the level's music, an alias or the string table before a
// lump is opened. LastSong keeps a name that can be started later, either because the volume was 0
// or because the song was stopped, and S_RestartMusic opens it. The fixture loads a small archive
// of songs and resets this shared state after each test.
EXTERN_CVAR(Float, snd_musicvolume);

namespace
{

// A small MUS song that the music layer accepts.
std::string MusSong()
{
	std::string s = "MUS\x1A";
	PutLE16(s, 4);
	// The score begins at byte 16, right after the 4 id bytes and the six 16-bit fields.
	PutLE16(s, 16);
	PutLE16(s, 2);
	PutLE16(s, 0);
	PutLE16(s, 0);
	PutLE16(s, 0);
	s += Bytes({ 0x90, 60, 100, 0x00, 60, 0x60 });
	s.resize(40, '\0');
	return s;
}

class Music : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedVolume = snd_musicvolume;
		// The volume must be above 0, or requests would record the name without opening a song.
		snd_musicvolume = 0.5f;
		// D_EMPTY and D_JUNK stand for the two kinds of bad lump: one has no data, the other has
		// data that is no song. They fail at different stages.
		SoundDefsResult r = LoadSoundDefs(dir, std::vector<ArchiveEntry>{ { "D_SONG", MusSong() },
			{ "D_OTHER", MusSong() }, { "D_EMPTY", "" }, { "D_TITLE", MusSong() },
			{ "D_JUNK", std::string(64, '\x7f') },
			{ "SNDINFO", "$musicalias d_keep none\n$musicalias d_alias d_other\n" },
			{ "LANGUAGE", "[enu default]\nMUS_TITLE = \"TITLE\";\n" } });
		ASSERT_EQ(r.error, "");
		// Reads the LANGUAGE lump, so it has to follow the loading of the archive.
		GStrings.LoadStrings(false);
	}
	void TearDown() override
	{
		// The forced stop works even while a playlist holds the music, and it comes before the
		// lumps are unloaded below.
		S_StopMusic(true);
		delete PlayList;
		PlayList = nullptr;
		// Failed requests can leave a name with no song behind it, so the name is cleared here
		// explicitly.
		mus_playing.Name = "";
		LastSong = "";
		snd_musicvolume = savedVolume;
		gamestate = GS_STARTUP;
		::level.Music = "";
		UnloadSoundDefs();
	}
	TempDir dir;
	float savedVolume = 0.5f;
};

TEST_F(Music, TheSameRequestLeavesThePlayingSongAlone)
{
	ASSERT_TRUE(S_ChangeMusic("D_SONG", 0, true, false));
	MusInfo *song = mus_playing.Song;
	ASSERT_NE(song, nullptr);
	EXPECT_EQ(mus_playing.Name, "D_SONG");
	// Names are compared without regard to case.
	EXPECT_TRUE(S_ChangeMusic("d_song", 0, true, false));
	EXPECT_EQ(mus_playing.Song, song) << "not restarted";
	// Another order asks the song to switch; a MUS song cannot, so the order stays.
	EXPECT_TRUE(S_ChangeMusic("D_SONG", 3, true, false));
	EXPECT_EQ(mus_playing.Song, song);
	// The call still returns true although the switch was refused; the stored order shows what
	// really plays.
	EXPECT_EQ(mus_playing.Order, 0);
	// Another looping flag starts it again.
	EXPECT_TRUE(S_ChangeMusic("D_SONG", 0, false, false));
	EXPECT_FALSE(mus_playing.LoopSong);
	// Only checked for being there: a new song may be allocated at the address of the old one, so
	// comparing pointers would prove nothing.
	EXPECT_NE(mus_playing.Song, nullptr);
}

TEST_F(Music, LevelMusicAliasesAndStringTableNames)
{
	// "*" stands for the level's music only in this state, as the intermission case below shows.
	gamestate = GS_LEVEL;
	::level.Music = "D_OTHER";
	EXPECT_TRUE(S_ChangeMusic("*", 0, true, false));
	EXPECT_EQ(mus_playing.Name, "D_OTHER");

	EXPECT_TRUE(S_ChangeMusic("d_keep", 0, true, false));
	EXPECT_EQ(mus_playing.Name, "D_OTHER") << "an alias to nothing keeps what plays";
	EXPECT_TRUE(S_ChangeMusic("D_ALIAS", 0, false, false));
	// The stored name is the alias target, spelled as in SNDINFO.
	EXPECT_EQ(mus_playing.Name, "d_other");

	EXPECT_TRUE(S_ChangeMusic("$MUS_TITLE", 0, true, false));
	// The string table yields "TITLE", and D_ is put in front of it to name the lump.
	EXPECT_EQ(mus_playing.Name, "D_TITLE");

	gamestate = GS_INTERMISSION;
	EXPECT_TRUE(S_ChangeMusic("*", 0, true, false));
	EXPECT_EQ(mus_playing.Name, "") << "no level music outside a level";
	EXPECT_EQ(mus_playing.Song, nullptr);
}

TEST_F(Music, MissingOrEmptyMusicKeepsTheCurrentSong)
{
	ASSERT_TRUE(S_ChangeMusic("D_SONG", 0, true, false));
	MusInfo *song = mus_playing.Song;
	// A missing lump is detected before the current song is touched, unlike the junk lump in the
	// next test.
	std::string printed = CaptureConsole([&] { EXPECT_FALSE(S_ChangeMusic("D_NOWHERE", 0, true, false)); });
	EXPECT_EQ(printed, "Music \"D_NOWHERE\" not found\n");
	EXPECT_FALSE(S_ChangeMusic("D_EMPTY", 0, true, false));
	EXPECT_EQ(mus_playing.Song, song);
	printed = CaptureConsole([&] { EXPECT_FALSE(S_ChangeUserMusic("http://example.invalid/song.ogg", 0, true, false)); });
	EXPECT_EQ(printed, "Could not open \"http://example.invalid/song.ogg\"\n");
}

// A lump that is no song is found only after the current song stopped: the name stays, nothing
// plays, and the request reports the failure.
TEST_F(Music, ALumpThatIsNoSongStopsTheMusicAndFails)
{
	ASSERT_TRUE(S_ChangeMusic("D_SONG", 0, true, false));
	CaptureConsole([] { EXPECT_FALSE(S_ChangeMusic("D_JUNK", 0, true, false)); });
	EXPECT_EQ(mus_playing.Name, "D_JUNK");
	EXPECT_EQ(mus_playing.Song, nullptr);
	// LastSong stays empty, so the bad name is not kept for a later restart.
	EXPECT_EQ(LastSong, "");
}

TEST_F(Music, NamesFromMapsOpenLumpsOnlyNotFiles)
{
	std::string path = dir.AddFile("song.mus", MusSong());
	// The file exists and holds a valid song, so the failure comes from the kind of request and
	// not from the file.
	std::string printed = CaptureConsole([&] { EXPECT_FALSE(S_ChangeMusic(path.c_str(), 0, true, false)); });
	EXPECT_NE(printed.find("not found"), std::string::npos);
	EXPECT_FALSE(S_ChangeMusic(("file://" + path).c_str(), 0, true, false));
	// The prefix is dropped all the same, so it names a lump as well.
	EXPECT_TRUE(S_ChangeMusic("file://D_SONG", 0, true, false));
	EXPECT_NE(mus_playing.Song, nullptr);
	EXPECT_TRUE(S_ChangeUserMusic(path.c_str(), 0, true, false)) << "the user's own request may";
	EXPECT_NE(mus_playing.Song, nullptr);
}

TEST_F(Music, AtVolumeZeroTheNameWaitsAndRaisingItStartsTheSong)
{
	snd_musicvolume = 0.f;
	EXPECT_TRUE(S_ChangeMusic("D_SONG", 0, true, false));
	EXPECT_EQ(mus_playing.Name, "D_SONG");
	EXPECT_EQ(mus_playing.Song, nullptr);
	// The waiting name is kept here until S_RestartMusic uses it and clears it.
	EXPECT_EQ(LastSong, "D_SONG");
	snd_musicvolume = 0.5f;
	S_RestartMusic();
	EXPECT_NE(mus_playing.Song, nullptr);
	EXPECT_EQ(LastSong, "");

	S_StopMusic(true);
	// Stopping moves the name from mus_playing to LastSong.
	EXPECT_EQ(mus_playing.Name, "");
	EXPECT_EQ(LastSong, "D_SONG") << "a stopped song can be restarted";
	char *name;
	mus_playing.Name = "D_OTHER";
	mus_playing.Order = 2;
	// Returns the order and hands out a newly allocated copy of the name, which the caller must
	// free with delete[].
	EXPECT_EQ(S_GetMusic(&name), 2);
	EXPECT_STREQ(name, "D_OTHER");
	delete[] name;
	// This name was set by hand with no song behind it.
	mus_playing.Name = "";
}

// A restart (the music volume raised from 0, or the output restarted) opens again what the user
// asked for, a file included.
TEST_F(Music, ARestartReopensTheUsersOwnFile)
{
	std::string path = dir.AddFile("song.mus", MusSong());
	snd_musicvolume = 0.f;
	EXPECT_TRUE(S_ChangeUserMusic(path.c_str(), 0, true, false));
	EXPECT_EQ(mus_playing.Song, nullptr);
	snd_musicvolume = 0.5f;
	// The restart has to remember that the user made the request, because S_ChangeMusic refuses a
	// file path.
	S_RestartMusic();
	EXPECT_NE(mus_playing.Song, nullptr) << "raised volume";
	EXPECT_EQ(mus_playing.Name, path.c_str());

	S_StopMusic(true);
	S_RestartMusic();
	EXPECT_NE(mus_playing.Song, nullptr) << "restart after a stop";
}

TEST_F(Music, CDNamesFailOnThisPlatform)
{
	EXPECT_FALSE(S_ChangeCDMusic(4));
	// The name is recorded even though the request fails. A disc id, when given, is appended in
	// lower-case hex.
	EXPECT_EQ(mus_playing.Name, ",CD,4");
	EXPECT_FALSE(S_ChangeCDMusic(4, 0x1A2B));
	EXPECT_EQ(mus_playing.Name, ",CD,4,1a2b");
}

TEST_F(Music, APlaylistHoldsTheMusicUntilDeleted)
{
	// Entries are files beside the list.
	std::string song = dir.AddFile("song.mus", MusSong());
	// The first entry does not exist, so the playlist has to move on to the second.
	std::string list = dir.AddFile("list.m3u", "nowhere.mus\nsong.mus\n");
	PlayList = new FPlayList(list.c_str());
	std::string printed = CaptureConsole([] { S_ActivatePlayList(false); });
	EXPECT_EQ(std::string(mus_playing.Name.GetChars()), song) << "the first entry that plays";
	EXPECT_FALSE(S_ChangeMusic("D_OTHER", 0, true, false)) << "the level cannot change it";
	// An unforced stop is ignored while a playlist is active.
	S_StopMusic(false);
	EXPECT_EQ(std::string(mus_playing.Name.GetChars()), song);

	std::string bad = dir.AddFile("bad.m3u", "D_NOWHERE\nD_NEITHER\n");
	// PlayList is a plain owning pointer, so the old list is deleted before it is replaced.
	delete PlayList;
	PlayList = new FPlayList(bad.c_str());
	printed = CaptureConsole([] { S_ActivatePlayList(false); });
	EXPECT_NE(printed.find("Cannot play anything in the playlist.\n"), std::string::npos);
	// A list with nothing playable is deleted and the pointer cleared, so TearDown then deletes
	// null, which does nothing.
	EXPECT_EQ(PlayList, nullptr);
}

}
