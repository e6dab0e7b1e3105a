// Sound definitions for tests: mounts archives built by the test as the only game data and reads
// every sound definition from them, keeping what was printed and the error that stopped the reading.
#ifndef TESTS_SUPPORT_SOUNDDEFS_H
#define TESTS_SUPPORT_SOUNDDEFS_H

#include <string>
#include <vector>

#include "tempfile.h"
#include "wadbuilder.h"

namespace testsupport
{

struct SoundDefsResult
{
	std::string printed;
	std::string error;		// "" when the reading finished
};

// One archive file to mount: its file name (the extension picks the format) and its bytes.
struct MountedFile
{
	std::string name;
	std::string image;
};

// Mounts the files (in order) from dir and runs a full reading pass of the sound definitions.
SoundDefsResult LoadSoundDefs(TempDir &dir, const std::vector<MountedFile> &files, bool redefine = false);
// The same for one PWAD of these lumps.
SoundDefsResult LoadSoundDefs(TempDir &dir, const std::vector<ArchiveEntry> &lumps, bool redefine = false);
// Runs another full pass over the data already mounted.
SoundDefsResult ReloadSoundDefs(bool redefine);
// Reads one SNDINFO text into the table being built, as a map's own lump, then ends the pass.
SoundDefsResult AddSoundDefsText(const std::string &text);
// Empties the sound tables and the lump directory.
void UnloadSoundDefs();

}

#endif
