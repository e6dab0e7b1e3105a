// The sound console commands and settings, run as command text: playing, looping and caching
// sounds, listing channels, music and CD commands, playlists, and the channel display.

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/soundlevel.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/fakescreen.h"
#include "support/testfont.h"

#include "dobjgc.h"
#include "v_font.h"

#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "s_playlist.h"
#include "s_sound.h"

using namespace testsupport;

// Drives console commands as typed text against a small level with two sounds, then compares the
// printed reply, the calls the recording output kept and the sound globals. Run sends each text;
// the tests read the result from Channels, PlayList, mus_playing or a setting. These globals
// outlive a test, so TearDown puts back or clears those the fixture covers before it drops the
// level.
EXTERN_CVAR(Float, snd_musicvolume);
EXTERN_CVAR(Bool, noise);
EXTERN_CVAR(Int, snd_channels);
EXTERN_CVAR(Bool, snd_flipstereo);

namespace
{

class SoundCommands : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The song is a 40-byte stub: four signature bytes, given with an explicit length, and 36
		// zeros.
		snd.reset(new SoundLevel(ResourcesPath(), { "DSONE", "DSTWO" }, "one dsone\ntwo dstwo\n$limit one 0\n", "", 2, 1,
			{ { "D_SONG", std::string("MUS\x1a", 4) + std::string(36, '\0') },
			  { "LANGUAGE", "[enu default]\nSTSTR_MUS = \"Music Change\";\nSTSTR_NOMUS = \"IMPOSSIBLE SELECTION\";\n" } }));
		ASSERT_TRUE(snd->ok) << snd->error;
		out = snd->out.get();
		// Has to follow the level's creation, because the two texts that idmus prints come from
		// the LANGUAGE entry given there.
		GStrings.LoadStrings(false);
		savedVolume = snd_musicvolume;
		snd_musicvolume = 0.f;
		savedFlags = gameinfo.flags;
	}
	void TearDown() override
	{
		// Music and playlist go while the level still stands, and the player's body pointer is
		// cleared before snd.reset() takes the level away. Deleting a null PlayList does nothing,
		// so tests without one need no check.
		S_StopMusic(true);
		delete PlayList;
		PlayList = nullptr;
		LastSong = "";
		snd_musicvolume = savedVolume;
		gameinfo.flags = savedFlags;
		wadlevelinfos.Clear();
		netgame = false;
		players[consoleplayer].mo = nullptr;
		snd.reset();
	}
	std::string Run(const std::string &text)
	{
		return RunConsole(text);
	}

	// Declared ahead of snd, so the console exists before SetUp builds the level and is destroyed
	// after it.
	ScopedStartedConsole console;
	std::unique_ptr<SoundLevel> snd;
	// Borrowed from snd, so it must not be used once snd is reset.
	RecordingOutput *out = nullptr;
	// Written back by TearDown even if the assertion in SetUp returns before the real volume is
	// saved, hence a usable default.
	float savedVolume = 0.5f;
	uint32_t savedFlags = 0;
};

TEST_F(SoundCommands, PlaySoundPlaysAnInterfaceSoundEvenWhilePaused)
{
	S_PauseSound(true, false);
	EXPECT_EQ(Run("playsound one"), "");
	ASSERT_EQ(out->Calls("StartSound").size(), 1u);
	// The flags are compared as a whole, so an extra flag fails as well as a missing one.
	EXPECT_EQ(out->Calls("StartSound")[0].flags, SSTART_NOPAUSE | SSTART_NOREVERB);
	EXPECT_EQ(Run("playsound nothing"), "'nothing' is not a sound\n");
	EXPECT_EQ(Run("playsound"), "");
	S_ResumeSound(false);
}

TEST_F(SoundCommands, LoopSoundLoopsFromASpeakerAboveThePlayer)
{
	AActor *body = snd->level->PlaceBody(0, "PlayerBody");
	players[consoleplayer].mo = static_cast<APlayerPawn *>(body);
	netgame = true;
	Run("loopsound one");
	EXPECT_EQ(Channels, nullptr) << "not in a network game";
	netgame = false;
	EXPECT_EQ(Run("loopsound nothing"), "'nothing' is not a sound\n");
	Run("loopsound one");
	ASSERT_NE(Channels, nullptr);
	EXPECT_EQ(Channels->ChanFlags & CHAN_LOOPING, CHAN_LOOPING);
	EXPECT_EQ(Channels->SourceChannel, CHAN_BODY);
	ASSERT_EQ(Channels->SourceKind, SRC_ACTOR);
	EXPECT_EQ(Channels->SourceActor->GetClass()->TypeName, FName("SpeakerIcon"));
	// Heights are fixed point: 32 units are 32 * 65536 = 2097152 above the body's own z.
	EXPECT_EQ(Channels->SourceActor->z, body->z + 32 * FRACUNIT);
}

TEST_F(SoundCommands, CacheSoundAndListSoundChannels)
{
	EXPECT_EQ(Run("cachesound"), "Usage: cachesound <sound> ...\n");
	Run("cachesound two nothing");
	// The unknown name in the same command adds no sample and does not keep "two" from being
	// cached.
	EXPECT_EQ(out->samples.size(), 1u);
	EXPECT_TRUE(S_sfx[S_FindSound("two")].IsUsed);

	S_Sound(CHAN_AUTO, FSoundID(S_FindSound("one")), 1, ATTN_NONE);
	// Started second but listed first. The position goes in as 4, 5, 6 and is printed as 4, 6, 5,
	// with height in the middle.
	S_Sound(4 * FRACUNIT, 5 * FRACUNIT, 6 * FRACUNIT, CHAN_VOICE, FSoundID(S_FindSound("two")), 1, ATTN_NORM);
	EXPECT_EQ(Run("listsoundchannels"), "two at (4.00000, 6.00000, 5.00000)\none at (0.00000, 0.00000, 0.00000)\n"
		"2 sounds playing\n");
}

TEST_F(SoundCommands, MusicCommands)
{
	EXPECT_EQ(Run("changemus"), "no music playing\n");
	Run("changemus d_song");
	EXPECT_EQ(Run("changemus"), "currently playing d_song\n");
	Run("stopmus");
	EXPECT_EQ(Run("changemus"), "no music playing\n");
	EXPECT_EQ(LastSong, "") << "nothing restarts it";

	level_info_t e1m5;
	e1m5.MapName = "E1M5";
	e1m5.Music = "D_SONG";
	wadlevelinfos.Push(e1m5);
	// Without this flag 15 is read as episode 1, map 5, which finds the E1M5 entry pushed above;
	// with it the number is a plain map number.
	gameinfo.flags &= ~GI_MAPxx;
	EXPECT_EQ(Run("idmus 15"), "Music Change\n");
	EXPECT_EQ(mus_playing.Name, "D_SONG");
	gameinfo.flags |= GI_MAPxx;
	EXPECT_EQ(Run("idmus 100"), "IMPOSSIBLE SELECTION\n");
	EXPECT_EQ(Run("idmus 4294967301"), "IMPOSSIBLE SELECTION\n") << "a number past 32 bits does not wrap to map 5";

	// Nothing happens on this platform, and nothing breaks.
	for (const char *cmd : { "cd_play", "cd_play 3", "cd_stop", "cd_eject", "cd_close", "cd_pause", "cd_resume" })
	{
		Run(cmd);
	}
}

TEST_F(SoundCommands, PlaylistCommands)
{
	const char *none = "No playlist is playing.\n";
	EXPECT_EQ(Run("playlistpos 2"), none);
	EXPECT_EQ(Run("playlistnext"), none);
	EXPECT_EQ(Run("playlistprev"), none);
	EXPECT_EQ(Run("playliststatus"), none);
	EXPECT_EQ(Run("playlist"), "playlist <playlist.m3u> [<position>|shuffle]\n");

	TempDir dir;
	dir.AddFile("a.mus", std::string("MUS\x1a", 4) + std::string(36, '\0'));
	dir.AddFile("b.mus", std::string("MUS\x1a", 4) + std::string(36, '\0'));
	dir.AddFile("c.mus", std::string("MUS\x1a", 4) + std::string(36, '\0'));
	// The entries are bare file names; the status text below shows them resolved against the
	// list's own directory.
	std::string list = dir.AddFile("list.m3u", "a.mus\nb.mus\nc.mus\n");
	Run("playlist " + list + " 2");
	ASSERT_NE(PlayList, nullptr);
	EXPECT_EQ(PlayList->GetPosition(), 2) << "counted from 0";
	Run("playlistpos 2");
	EXPECT_EQ(PlayList->GetPosition(), 1) << "counted from 1";
	EXPECT_EQ(Run("playliststatus"), "Song 2 of 3:\n" + dir.Path() + "/b.mus\n");
	Run("playlistnext");
	EXPECT_EQ(PlayList->GetPosition(), 2);
	Run("playlistprev");
	EXPECT_EQ(PlayList->GetPosition(), 1);
	Run("changemus d_song");
	EXPECT_EQ(PlayList, nullptr) << "changemus ends the playlist";
	Run("playlist " + list);
	ASSERT_NE(PlayList, nullptr);
	Run("stopmus");
	EXPECT_EQ(PlayList, nullptr) << "stopmus ends the playlist";
	EXPECT_EQ(mus_playing.Name, "") << "and stops its song";
}

TEST_F(SoundCommands, TheChannelDisplayRunsWithMoreChannelsThanRows)
{
	FakeScreen *fake = new FakeScreen(640, 120);
	// Only raw pointers refer to the screen, so it is made a root to keep the collector from
	// freeing it during the test.
	GC::AddSoftRoot(fake);
	DFrameBuffer *oldscreen = screen;
	FFont *oldfont = SmallFont;
	TestFont font;
	screen = fake;
	SmallFont = &font;
	// More rows than fit: the display draws what fits and returns.
	for (int i = 0; i < 40; ++i)
	{
		// Odd values of i loop and even ones do not, so the display meets 20 channels of each
		// kind.
		S_Sound(i * FRACUNIT, 0, 0, CHAN_VOICE | (i & 1 ? CHAN_LOOPING : 0), FSoundID(S_FindSound("one")), 1, ATTN_NORM);
	}
	fake->Lock(true);
	S_NoiseDebug();
	fake->Unlock();
	// The font is a local object, so the global must stop pointing at it before the test returns.
	SmallFont = oldfont;
	screen = oldscreen;
	GC::DelSoftRoot(fake);
	// Set right before the delete, since the object is freed by hand here and not by the
	// collector.
	fake->ObjectFlags |= OF_DeleteAllowed;
	delete fake;
}

TEST_F(SoundCommands, SettingsAreReachableAsCommandText)
{
	Run("noise true");
	EXPECT_TRUE(noise);
	// The fixture restores no setting but the music volume, so each one changed here gets a
	// closing command that leaves it at a fixed value for later tests.
	Run("noise false");
	Run("snd_channels 32");
	EXPECT_EQ(snd_channels, 32);
	Run("snd_channels 64");
	Run("snd_flipstereo 1");
	EXPECT_TRUE(snd_flipstereo);
	Run("snd_flipstereo 0");
}

}
