// A level for the sound tests: a grid of rooms (see MoverLevel) with a WAD of sound lumps,
// SNDINFO and SNDSEQ mounted after the map, the definitions read, and a RecordingOutput as the
// sound output. Tics advance the level time, run the thinkers and then the sound update, as the
// main loop does.
#ifndef TESTS_SUPPORT_SOUNDLEVEL_H
#define TESTS_SUPPORT_SOUNDLEVEL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moverlevel.h"
#include "recordingsound.h"
#include "wadbuilder.h"

namespace testsupport
{

class SoundLevel
{
public:
	// sounds: lump names of 16-byte sound lumps (each filled with its own name); sndinfo and sndseq
	// the texts of the two lumps ("" for none); extra: more lumps for the same WAD.
	// resources: the engine's resources folder (ResourcesPath()).
	SoundLevel(const std::string &resources, const std::vector<std::string> &sounds, const std::string &sndinfo, const std::string &sndseq = "",
		int columns = 2, int rows = 1, const std::vector<ArchiveEntry> &extra = {},
		const std::function<MapSector(int)> &sectors = nullptr);
	~SoundLevel();

	// The camera that hears everything (null: none).
	void SetCamera(AActor *camera);
	// One tic: the level time, the thinkers, then the sound update with the camera.
	void Tic(int count = 1);
	// The sound update alone.
	void Update();
	// The lump name a channel plays, from the sample the output loaded.
	std::string Played(const RecordedCall &call) const;
	// The lump names of the sounds the output started, in order.
	std::vector<std::string> Started() const;

	std::unique_ptr<MoverLevel> level;
	std::unique_ptr<RecordingOutput> out;
	std::string error;		// why the level or the definitions could not be made
	bool ok = false;
};

// The channels in the list, newest first.
std::vector<FSoundChan *> ChannelList();

}

#endif
