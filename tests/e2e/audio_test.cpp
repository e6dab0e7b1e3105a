// What a player hears: the real program runs on the test game with SDL's disk audio driver, and
// the recording (32-bit float stereo at the output rate) is measured. Doors are heard at the level
// their distance gives, from the side they are on; music plays with a fresh settings file and
// falls silent at music volume 0; a song fetched from a server is heard; nothing reaches full
// scale.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/genmidi.h"
#include "support/instrumentfiles.h"
#include "support/kestelgame.h"
#include "support/loopbackhttp.h"
#include "support/mapbuilder.h"
#include "support/midirecorder.h"
#include "support/programrun.h"
#include "support/tempfile.h"
#include "support/testgame.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

const int CellSize = 32;
// The player stands in cell (2, 12) of the sound room, facing east (+x); the right is -y.
const int StartX = 2, StartY = 12;
// The doors, by tag: one 96 units ahead, one 704 units ahead, one 160 units to the right.
struct DoorSpot { int tag, x, y; };
const DoorSpot Doors[] = { { 1, StartX + 3, StartY }, { 2, StartX + 22, StartY }, { 3, StartX, StartY - 5 } };

// A mono 16-bit wave of a 440 Hz tone at half scale, a third of a second long.
std::string ToneWave()
{
	const int rate = 11025, frames = rate / 3;
	std::string data;
	for (int i = 0; i < frames; ++i)
	{
		int v = int(lrint(16384 * sin(2 * M_PI * 440 * i / rate)));
		PutLE16(data, uint32_t(uint16_t(int16_t(v))));
	}
	std::string w = "RIFF";
	PutLE32(w, uint32_t(36 + data.size()));
	w += "WAVEfmt ";
	PutLE32(w, 16);
	PutLE16(w, 1);
	PutLE16(w, 1);
	PutLE32(w, rate);
	PutLE32(w, rate * 2);
	PutLE16(w, 2);
	PutLE16(w, 16);
	w += "data";
	PutLE32(w, uint32_t(data.size()));
	return w + data;
}

// A long room with three closed one-cell doors in it, each tagged, and the player start.
MapBuilder SoundRoom()
{
	MapBuilder map;
	GridMap grid(28, 20, CellSize);
	GridMap::SectorLook room;
	room.sector.ceiling = 128;
	int hall = grid.Sector(room);
	grid.Fill(0, 0, 27, 19, hall);
	for (const DoorSpot &d : Doors)
	{
		GridMap::SectorLook door;
		door.sector.ceiling = 0;
		door.sector.tag = d.tag;
		door.face = "DOOR1";
		grid.Fill(d.x, d.y, d.x, d.y, grid.Sector(door));
	}
	grid.Build(map);
	MapThing start;
	start.x = grid.CellX(StartX);
	start.y = grid.CellY(StartY);
	start.angle = 0;
	start.type = 1;
	map.Thing(start);
	return map;
}

// The add-on: the sound room as E1M9, the door sound, a song for each map, and what free data of
// the first game carries for music: an OPL instrument bank and a GUS patch map whose patches
// nothing provides.
std::string SoundAddon(const TempDir &home)
{
	WadBuilder wad;
	wad.Add("DSDOROPN", ToneWave());
	wad.Add("D_E1M1", HeldNoteMus());
	wad.Add("GENMIDI", SineBank());
	wad.Add("DMXGUS", "0, 0, 0, 0, 0, acpiano\n60, 60, 60, 60, 60, accguit\n");
	wad.Add("MAPINFO",
		"map E1M1 \"The Hall\"\n{\n\tnext = \"E1M2\"\n\tsky1 = \"SKY1\"\n\tmusic = \"D_E1M1\"\n}\n"
		"map E1M9 \"The Sound Room\"\n{\n\tnext = \"E1M1\"\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : SoundRoom().Lumps("E1M9"))
	{
		wad.Add(lump.name, lump.data);
	}
	std::string path = home.Join("sounds.wad");
	std::ofstream out(path, std::ios::binary);
	std::string bytes = wad.Build();
	out.write(bytes.data(), std::streamsize(bytes.size()));
	return path;
}

// The recording's frames: left and right.
struct Recording
{
	std::vector<float> left, right;
	size_t Frames() const { return left.size(); }
};

Recording ReadRecording(const std::string &path)
{
	Recording r;
	std::string raw = ReadWholeFile(path);
	for (size_t i = 0; i + 8 <= raw.size(); i += 8)
	{
		float l, rt;
		memcpy(&l, raw.data() + i, 4);
		memcpy(&rt, raw.data() + i + 4, 4);
		r.left.push_back(l);
		r.right.push_back(rt);
	}
	return r;
}

// A stretch of sound: its first and last frame and its peak on each side.
struct Burst
{
	size_t begin, end;
	float left = 0, right = 0;
};

// The stretches where either side is above a thousandth, split where a quarter second is quiet.
std::vector<Burst> Bursts(const Recording &r, size_t gap)
{
	std::vector<Burst> bursts;
	size_t quiet = gap;
	for (size_t i = 0; i < r.Frames(); ++i)
	{
		float l = fabsf(r.left[i]), rt = fabsf(r.right[i]);
		if (l < 0.001f && rt < 0.001f)
		{
			++quiet;
			continue;
		}
		if (quiet >= gap) bursts.push_back({ i, i });
		quiet = 0;
		Burst &b = bursts.back();
		b.end = i;
		b.left = std::max(b.left, l);
		b.right = std::max(b.right, rt);
	}
	return bursts;
}

// How many samples reach full scale.
size_t FullScale(const Recording &r)
{
	size_t n = 0;
	for (size_t i = 0; i < r.Frames(); ++i)
	{
		n += fabsf(r.left[i]) >= 1.f;
		n += fabsf(r.right[i]) >= 1.f;
	}
	return n;
}

// Runs the program with the add-on and the console text, recording what it plays; on the test
// game unless the arguments name a game of their own.
Recording RunAndRecord(const TempDir &home, const std::vector<std::string> &args, RunResult &result)
{
	std::string recording = home.Join("played.raw");
	std::filesystem::remove(recording);
	bool ownGame = std::find(args.begin(), args.end(), "-iwad") != args.end();
	std::vector<std::string> all = ownGame ? args : Args(args);
	if (ownGame) all.insert(all.end(), Small.begin(), Small.end());
	result = RunProgram(all, home, 60, { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", recording } });
	return ReadRecording(recording);
}

// The level of the first game's rolloff at a distance: full to 200 units, silent from 1200, the
// volume between falling as the output's logarithmic curve gives.
float TolmRolloff(float distance)
{
	if (distance <= 200) return 1;
	if (distance >= 1200) return 0;
	float v = (1200 - distance) / 1000;
	return (powf(10, v) - 1) / 9;
}

}

// Three doors of the sound room open one after another: the near one is heard in full, the far
// one at the level its distance gives, and the one to the right louder on the right.
TEST(Audio, DoorsAreHeardAtTheirDistanceAndFromTheirSide)
{
	TempDir home;
	std::string addon = SoundAddon(home);
	RunResult r;
	Recording rec = RunAndRecord(home, { "-file", addon, "+map", "E1M9",
		"+snd_musicvolume 0; wait 20; special 11 1 16; wait 50; special 11 2 16; wait 50; special 11 3 16; wait 50; quit" }, r);
	ASSERT_TRUE(RanCleanly(r, true));
	ASSERT_GT(rec.Frames(), 44100u) << "the disk output recorded nothing\n" << r.all();
	std::vector<Burst> bursts = Bursts(rec, 44100 / 4);
	ASSERT_EQ(bursts.size(), 3u) << r.all();
	const Burst &nearby = bursts[0], &far = bursts[1], &right = bursts[2];

	// Straight ahead: both sides alike.
	EXPECT_NEAR(nearby.left, nearby.right, 0.02f);
	EXPECT_GT(nearby.left, 0.1f);
	// A door is heard from its nearest edge, half a cell short of its centre.
	float nearLevel = TolmRolloff(2.5f * CellSize), farLevel = TolmRolloff(21.5f * CellSize);
	float ratio = (far.left + far.right) / (nearby.left + nearby.right);
	EXPECT_NEAR(ratio, farLevel / nearLevel, 0.01f) << "far " << far.left << ", near " << nearby.left;
	EXPECT_GT(right.right, right.left * 1.5f) << "left " << right.left << ", right " << right.right;
	EXPECT_EQ(FullScale(rec), 0u);
}

// The fourth game's doors sound by their material: a door whose face is large metal ("DORML")
// plays the large metal door's opening, which is the only door sound the add-on gives, so a door
// that took the game's plain small metal sequence (or the first game's) would be silent.
TEST(Audio, TheFourthGamesDoorsSoundByTheirMaterial)
{
	MapBuilder map;
	GridMap grid(8, 8, CellSize);
	GridMap::SectorLook room;
	room.sector.ceiling = 128;
	grid.Fill(0, 0, 7, 7, grid.Sector(room));
	GridMap::SectorLook door;
	door.sector.ceiling = 0;
	door.sector.tag = 1;
	door.face = "DORML01";
	grid.Fill(4, 3, 4, 3, grid.Sector(door));
	grid.Build(map);
	MapThing start;
	start.x = grid.CellX(2);
	start.y = grid.CellY(3);
	start.angle = 0;
	start.type = 1;
	map.Thing(start);

	TempDir home;
	std::string iwad = home.AddFile("kestel1.wad", BuildKestelGame({ "PLAYA0" }, { { "MAP02", map } }));
	home.AddFile("voices.wad", BuildKestelVoices({}));
	WadBuilder addon;
	addon.Add("DSDRLMTO", ToneWave());
	addon.Add("TEXTURES", "walltexture DORML01, 64, 128\n{\n\tpatch STONE1, 0, 0\n}\n");
	std::string addonPath = home.AddFile("doors.wad", addon.Build());
	RunResult r;
	Recording rec = RunAndRecord(home, { "-iwad", iwad, "-file", addonPath, "-warp", "2",
		"+snd_musicvolume 0; wait 20; special 11 1 16; wait 50; quit" }, r);
	ASSERT_TRUE(RanCleanly(r, true));
	ASSERT_GT(rec.Frames(), 44100u) << "the disk output recorded nothing\n" << r.all();
	std::vector<Burst> bursts = Bursts(rec, 44100 / 4);
	ASSERT_EQ(bursts.size(), 1u) << r.all();
	EXPECT_GT(bursts[0].left, 0.1f);
	EXPECT_NEAR(bursts[0].left, bursts[0].right, 0.02f);
	EXPECT_EQ(FullScale(rec), 0u);
}

// A fresh install plays the map's song: the GUS patch map's patches are nowhere, so one line says
// so and the song plays through the OPL synthesizer. At music volume 0 nothing is heard.
TEST(Audio, MusicPlaysWithAFreshSettingsFileAndNotAtVolumeZero)
{
	struct Case { const char *what; std::string commands; bool heard; };
	const Case cases[] = {
		{ "default settings", "+wait 70; quit", true },
		{ "music volume 0", "+snd_musicvolume 0; wait 70; quit", false },
	};
	for (const Case &c : cases)
	{
		TempDir home;
		std::string addon = SoundAddon(home);
		RunResult r;
		Recording rec = RunAndRecord(home, { "-file", addon, "-warp", "1", c.commands }, r);
		ASSERT_FALSE(r.timedOut) << c.what << "\n" << r.all();
		EXPECT_EQ(r.status, 0) << c.what << "\n" << r.all();
		ASSERT_GT(rec.Frames(), 44100u) << c.what << ": the disk output recorded nothing\n" << r.all();
		float peak = 0;
		for (size_t i = 0; i < rec.Frames(); ++i) peak = std::max({ peak, fabsf(rec.left[i]), fabsf(rec.right[i]) });
		if (c.heard)
		{
			EXPECT_GT(peak, 0.01f) << c.what << "\n" << r.all();
			EXPECT_NE(r.all().find("No MIDI instruments: the GUS patches that DMXGUS names are not in "
				"gus_patchdir \"\"; playing music through the OPL synthesizer\n"), std::string::npos) << r.all();
		}
		else
		{
			EXPECT_EQ(peak, 0.f) << c.what << "\n" << r.all();
		}
		EXPECT_EQ(FullScale(rec), 0u) << c.what;
	}
}

// The second sample synthesizer plays the map's song with a configuration of the test's own, and
// quitting afterwards closes the song before the synthesizer's library goes, without a complaint.
TEST(Audio, QuittingAfterTheSecondSynthesizerPlayedIsClean)
{
	TempDir home;
	std::string addon = SoundAddon(home);
	PatchFile patch;
	patch.samples.push_back(LoopedSine());
	home.AddFile("patches/sine.pat", BuildPatch(patch));
	std::string config = home.AddFile("patches/wildmidi.cfg", "dir " + home.Join("patches") + "\n0 sine\n");
	RunResult r;
	Recording rec = RunAndRecord(home, { "-file", addon, "-warp", "1",
		"+wildmidi_config " + config + "; snd_mididevice -6; wait 50; quit" }, r);
	ASSERT_TRUE(RanCleanly(r, true));
	float peak = 0;
	for (size_t i = 0; i < rec.Frames(); ++i) peak = std::max({ peak, fabsf(rec.left[i]), fabsf(rec.right[i]) });
	EXPECT_GT(peak, 0.01f) << r.all();
	EXPECT_EQ(r.all().find("Library not Initialized"), std::string::npos) << r.all();
	EXPECT_EQ(FullScale(rec), 0u);
}

// The map's music plays through the OPL synthesizer: an add-on gives the first map a MUS song in
// its MAPINFO, the song and the instrument bank; the OPL device is chosen, and SDL's disk output records what the program
// plays with the sound effects silent. The recording holds the song's tone; without music, or
// without the song, it is silent.
TEST(Program, TheMapsMusicPlaysThroughTheOPLSynthesizer)
{
	// The level music loops.
	std::string mus = HeldNoteMus();

	TempDir home;
	std::string addon = home.Join("music.wad");
	{
		WadBuilder wad;
		wad.Add("D_E1M1", mus).Add("GENMIDI", SineBank());
		wad.Add("MAPINFO", "map E1M1 \"The Hall\"\n{\n\tnext = \"E1M2\"\n\tsky1 = \"SKY1\"\n\tmusic = \"D_E1M1\"\n}\n");
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	struct Case { const char *what; std::vector<std::string> args; bool heard; };
	const Case cases[] = {
		{ "the map's song", { "-file", addon }, true },
		{ "-nomusic", { "-file", addon, "-nomusic" }, false },
		{ "no song", {}, false },
	};
	for (const Case &c : cases)
	{
		std::string recording = home.Join("played.raw");
		std::filesystem::remove(recording);
		std::vector<std::string> args = c.args;
		args.insert(args.end(), { "-warp", "1", "+snd_sfxvolume 0; snd_musicvolume 1; snd_mididevice -3; wait 70; quit" });
		RunResult r = RunProgram(Args(args), home, 60, { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", recording } });
		ASSERT_FALSE(r.timedOut) << c.what << "\n" << r.all();
		EXPECT_EQ(r.status, 0) << c.what << "\n" << r.all();
		EXPECT_EQ(r.all().find("Falling back"), std::string::npos) << c.what << "\n" << r.all();
		std::string played = ReadWholeFile(recording);
		ASSERT_GT(played.size(), 4000u) << c.what << ": the disk output recorded nothing\n" << r.all();
		// Signed 16-bit samples, whatever the channel count.
		int peak = 0;
		for (size_t i = 0; i + 1 < played.size(); i += 2)
		{
			int v = int16_t(uint8_t(played[i]) | (uint8_t(played[i + 1]) << 8));
			peak = std::max(peak, abs(v));
		}
		if (c.heard)
		{
			EXPECT_GT(peak, 1000) << c.what << "\n" << r.all();
		}
		else
		{
			EXPECT_EQ(peak, 0) << c.what << "\n" << r.all();
		}
	}
}

// A song named by an http address at the console is fetched from a server on the loopback
// interface and heard; with no server there, a message says so and the music stays silent.
TEST(Audio, AStreamFromAServerIsHeard)
{
	const std::string song = ToneWave();
	std::string served;
	LoopbackHttp server([&](LoopbackHttp &s, int fd, const std::string &request) {
		served = request.substr(0, request.find('\r'));
		s.Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(song.size()) + "\r\n\r\n" + song);
	});
	int gonePort;
	{
		LoopbackHttp gone([](LoopbackHttp &, int, const std::string &) {});
		gonePort = gone.Port();
	}
	struct Case { const char *what; std::string url; bool heard; const char *message; };
	const Case cases[] = {
		{ "a server", server.Url("/tone.wav"), true, "" },
		{ "no server", "http://127.0.0.1:" + std::to_string(gonePort) + "/tone.wav", false, "cannot connect" },
	};
	for (const Case &c : cases)
	{
		TempDir home;
		RunResult r;
		Recording rec = RunAndRecord(home, { "-warp", "1",
			"+snd_sfxvolume 0; wait 5; changemus \"" + c.url + "\"; wait 70; quit" }, r);
		ASSERT_TRUE(RanCleanly(r, true)) << c.what << "\n" << r.all();
		ASSERT_GT(rec.Frames(), 44100u) << c.what << ": the disk output recorded nothing\n" << r.all();
		// The last half second: the song loops through it.
		double sum = 0;
		size_t from = rec.Frames() - rec.Frames() / 4;
		for (size_t i = from; i < rec.Frames(); ++i) sum += double(rec.left[i]) * rec.left[i] + double(rec.right[i]) * rec.right[i];
		double rms = sqrt(sum / double(2 * (rec.Frames() - from)));
		if (c.heard)
		{
			// The half-scale tone (0.35 RMS) at the default music volume: about a quarter of it.
			EXPECT_NEAR(rms, 0.088, 0.02) << c.what << "\n" << r.all();
			EXPECT_EQ(served, "GET /tone.wav HTTP/1.1");
		}
		else
		{
			EXPECT_EQ(rms, 0.0) << c.what << "\n" << r.all();
			EXPECT_NE(r.all().find("Music stream \"" + c.url + "\": " + c.message), std::string::npos) << r.all();
		}
		EXPECT_EQ(FullScale(rec), 0u) << c.what;
	}
}
