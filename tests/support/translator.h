// Loads special translators for tests: translator texts are mounted as lumps of one pk3 and the
// first is loaded through P_LoadTranslator; the engine's own translator files are read from the
// source tree's resources/ folder.
#ifndef TESTS_SUPPORT_TRANSLATOR_H
#define TESTS_SUPPORT_TRANSLATOR_H

#include <string>
#include <vector>

#include "wadbuilder.h"

namespace testsupport
{

class TempDir;

// Mounts the lumps (full names such as "xlat/test.txt") as one pk3, clears the translator and
// loads the first lump. Returns what the load printed.
std::string LoadTestTranslator(TempDir &dir, const std::vector<ArchiveEntry> &lumps);

// Every file of the resources/ folder under xlat/, as lumps with their full names.
std::vector<ArchiveEntry> TranslatorResources(const std::string &resourcesdir);

}

#endif
