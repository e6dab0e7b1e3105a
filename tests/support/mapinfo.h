// Fixtures for the MAPINFO family: load definition lumps as small WADs and read them, and catch
// the script errors the readers raise.
#ifndef TESTS_SUPPORT_MAPINFO_H
#define TESTS_SUPPORT_MAPINFO_H

#include <functional>
#include <string>
#include <vector>

#include "tempfile.h"
#include "wadbuilder.h"

namespace testsupport
{

// Replaces the lump directory with one WAD per entry, in order; file 0 is the first. A WAD given
// no lumps gets a single filler lump, since an empty directory is refused. An entry whose lumps
// are named by paths becomes a folder instead.
void LoadWads(TempDir &dir, const std::vector<std::vector<ArchiveEntry>> &wads);

// The same after a folder standing for the engine's own archive as file 0, holding these files by
// path (as "mapinfo/base.txt").
void LoadCoreAndWads(TempDir &dir, const std::vector<ArchiveEntry> &core,
	const std::vector<std::vector<ArchiveEntry>> &wads);

// Empties every map, cluster, episode and skill definition, the editor and spawn numbers waiting
// for their classes, and the game information that tests set, so each test starts clean.
void ResetMapInfoState();

// Loads an engine file holding only a filler lump and a second file holding the text as a
// MAPINFO lump, then reads that one lump with a parser of the given format (0 undecided, 2 new),
// as the MAPINFO pass reads an add-on's lump.
void ParseMapInfoText(TempDir &dir, const std::string &text, int format = 0);

// The message of the recoverable error f raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()> &f);

}

#endif
