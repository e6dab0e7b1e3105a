// Playlists: the m3u and pls forms, comments, paths relative to the playlist, and stepping.
#include <gtest/gtest.h>

#include "s_playlist.h"
#include "support/tempfile.h"
#include "support/consolecapture.h"

using namespace testsupport;

// GetSong takes indexes from 0 up to GetNumSongs() - 1; outside that range it gives null, which
// must not reach a std::string.
static std::vector<std::string> Entries(const FPlayList &list)
{
	std::vector<std::string> out;
	for (int i = 0; i < list.GetNumSongs(); ++i) out.push_back(list.GetSong(i));
	return out;
}

// Keeps the last slash, so a bare entry name can be appended directly: /tmp/x gives /tmp/.
static std::string Folder(const TempFile &f)
{
	std::string p = f.Path();
	return p.substr(0, p.rfind('/') + 1);
}

TEST(PlayList, ReadsThePlainForm)
{
	TempFile file("#EXTM3U\n#EXTINF:123,Artist - Title\nfirst.ogg\r\n\n   \t second.mod\n"
		"C:\\Music\\song.ogg\n/abs/path.mp3\nhttp://example.org/stream\n\xEF\xBB\xBFwith-bom.ogg\n\xC3\xA9t\xC3\xA9.ogg\n");
	FPlayList list(file.c_str());
	std::string dir = Folder(file);
	// Backslashes turn into slashes, but C: does not make a path absolute, so the folder still
	// goes in front. The byte order mark and the first \xC3\xA9 vanish because they lead their
	// lines; the same pair after the t stays.
	std::vector<std::string> expected = {
		dir + "first.ogg", dir + "second.mod", dir + "C:/Music/song.ogg", "/abs/path.mp3",
		"http://example.org/stream", dir + "with-bom.ogg", dir + "t\xC3\xA9.ogg",
	};
	EXPECT_EQ(Entries(list), expected);
}

TEST(PlayList, ReadsThePlsForm)
{
	TempFile file("[playlist]\nFile1=a.ogg\nTitle1=Something\nNumberOfEntries=3\nFileX=y\nFile12=x.mod\nFile=z.ogg\n");
	FPlayList list(file.c_str());
	std::string dir = Folder(file);
	// FileX=y is left out, while a bare File= counts. The order is that of the lines, and
	// NumberOfEntries adds no entry.
	std::vector<std::string> expected = { dir + "a.ogg", dir + "x.mod", dir + "z.ogg" };
	EXPECT_EQ(Entries(list), expected);
}

TEST(PlayList, CapitalisedHeaderIsAPlainList)
{
	TempFile file("[Playlist]\nFile1=a.ogg\n");
	FPlayList list(file.c_str());
	std::string dir = Folder(file);
	// The header is matched with its case, so here it becomes a song itself and File1= is not cut
	// off.
	std::vector<std::string> expected = { dir + "[Playlist]", dir + "File1=a.ogg" };
	EXPECT_EQ(Entries(list), expected);
}

TEST(PlayList, EmptyAndMissingFiles)
{
	TempFile empty("# nothing\n\n");
	FPlayList list(empty.c_str());
	EXPECT_EQ(list.GetNumSongs(), 0);
	EXPECT_EQ(list.GetSong(0), nullptr);

	std::string out = CaptureConsole([&] { EXPECT_FALSE(list.ChangeList("/no/such/playlist.m3u")); });
	EXPECT_NE(out.find("Could not open /no/such/playlist.m3u:"), std::string::npos) << out;
}

TEST(PlayList, SteppingWraps)
{
	TempFile file("a\nb\nc\nd\ne\n");
	FPlayList list(file.c_str());
	ASSERT_EQ(list.GetNumSongs(), 5);
	// Backup from entry 0 wraps to the last, 4, and Advance from there wraps to 0. SetPosition
	// does not wrap: 7 and -1 both give 0.
	EXPECT_EQ(list.Backup(), 4);
	EXPECT_EQ(list.Advance(), 0);
	EXPECT_EQ(list.SetPosition(3), 3);
	EXPECT_EQ(list.SetPosition(7), 0);
	EXPECT_EQ(list.SetPosition(-1), 0);
	EXPECT_EQ(list.GetSong(5), nullptr);
	EXPECT_EQ(list.GetSong(-1), nullptr);
}

TEST(PlayList, ShuffleKeepsEveryEntry)
{
	TempFile file("a\nb\nc\nd\ne\nf\ng\n");
	FPlayList list(file.c_str());
	// A position other than 0 makes the reset done by Shuffle visible.
	list.SetPosition(4);
	list.Shuffle();
	EXPECT_EQ(list.GetPosition(), 0);
	std::vector<std::string> entries = Entries(list);
	std::sort(entries.begin(), entries.end());
	std::string dir = Folder(file);
	std::vector<std::string> expected;
	for (const char *s : { "a", "b", "c", "d", "e", "f", "g" }) expected.push_back(dir + s);
	EXPECT_EQ(entries, expected);
}

TEST(PlayList, LongLinesContinue)
{
	std::string longname(600, 'n');
	TempFile file(longname + "\n");
	FPlayList list(file.c_str());
	ASSERT_EQ(list.GetNumSongs(), 2);
	// The 600 characters are split over two entries and none is lost. Each part gets the folder in
	// front, hence twice its length.
	EXPECT_EQ(std::string(list.GetSong(0)).size() + std::string(list.GetSong(1)).size(), 2 * Folder(file).size() + 600);
}
