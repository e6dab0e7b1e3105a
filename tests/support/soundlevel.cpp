// A level for the sound tests (see soundlevel.h).
#include "soundlevel.h"
#include "consolecapture.h"

#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_level.h"
#include "s_playersound.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "s_sound.h"
#include "w_wad.h"

namespace testsupport
{

SoundLevel::SoundLevel(const std::string &resources, const std::vector<std::string> &sounds, const std::string &sndinfo, const std::string &sndseq,
	int columns, int rows, const std::vector<ArchiveEntry> &extra, const std::function<MapSector(int)> &sectors)
{
	std::vector<ArchiveEntry> lumps;
	for (const std::string &s : sounds)
	{
		std::string data = s;
		// Each lump is its name padded with dots to 16 bytes: "DSTEST" gets ten dots. Played()
		// cuts at the first dot to get the name back, so a sound name must not contain one.
		data.resize(16, '.');
		lumps.push_back({ s, data });
	}
	if (!sndinfo.empty()) lumps.push_back({ "SNDINFO", sndinfo });
	if (!sndseq.empty()) lumps.push_back({ "SNDSEQ", sndseq });
	lumps.insert(lumps.end(), extra.begin(), extra.end());

	level.reset(new MoverLevel(resources, RoomGrid(columns, rows, 128, sectors), { BuildWad(lumps) }));
	if (!level->ok)
	{
		// On this path out stays null, so a test must check ok before it calls Played() or
		// Started().
		error = level->error;
		return;
	}
	level->columns = columns;
	level->size = 128;
	out.reset(new RecordingOutput);
	std::string printed = CaptureConsole([&] {
		try
		{
			S_ParseSndInfo(false);
			S_ParseSndSeq(-1);
			ok = true;
		}
		catch (CRecoverableError &e)
		{
			error = e.GetMessage() != nullptr ? e.GetMessage() : "?";
		}
	});
	if (!ok)
	{
		// The printed text follows the message, so a failed test also shows what was reported
		// before the reading stopped.
		error += printed;
	}
	::level.time = 0;
	::level.maptime = 0;
}

SoundLevel::~SoundLevel()
{
	// Sequences stop and the camera is cleared while the level still exists; the sound tables are
	// emptied last, once the output and the level are gone.
	SN_StopAllSequences();
	players[consoleplayer].camera = nullptr;
	out.reset();
	level.reset();
	S_ClearSndSeq();
	S_ClearSoundData();
	SavedPlayerSounds.Clear();
	::level.time = 0;
	::level.maptime = 0;
}

void SoundLevel::SetCamera(AActor *camera)
{
	players[consoleplayer].camera = camera;
}

void SoundLevel::Update()
{
	S_UpdateSounds(players[consoleplayer].camera);
}

void SoundLevel::Tic(int count)
{
	for (int i = 0; i < count; ++i)
	{
		// The thinkers run before the time is raised, the sound update after it.
		level->RunTics(1);
		::level.time++;
		Update();
	}
}

std::string SoundLevel::Played(const RecordedCall &call) const
{
	for (const RecordedSample &s : out->samples)
	{
		if (s.id == call.sample)
		{
			std::string name = s.firstBytes;
			size_t dot = name.find('.');
			return dot == std::string::npos ? name : name.substr(0, dot);
		}
	}
	// No loaded sample has this id. Started() still adds the empty name, so its entries match the
	// start calls one for one.
	return "";
}

std::vector<std::string> SoundLevel::Started() const
{
	std::vector<std::string> names;
	for (const RecordedCall &c : out->calls)
	{
		if (c.op == "StartSound" || c.op == "StartSound3D") names.push_back(Played(c));
	}
	return names;
}

std::vector<FSoundChan *> ChannelList()
{
	std::vector<FSoundChan *> list;
	for (FSoundChan *chan = Channels; chan != nullptr; chan = chan->Next)
	{
		list.push_back(chan);
	}
	return list;
}

}
