// Actor definitions for tests: loads the engine's own definitions (the resources folder of the
// source tree) as the first file of the lump directory and the test's DECORATE lumps as an add-on,
// runs the definition loader from a fresh class registry, and gives back what it printed and the
// error that stopped it.
#ifndef TESTS_SUPPORT_DEFINITIONS_H
#define TESTS_SUPPORT_DEFINITIONS_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wadbuilder.h"

struct PClass;
struct FActorInfo;
class AActor;

namespace testsupport
{

struct LoadedDefinitions
{
	bool ok = false;			// the loader finished without an error
	std::string printed;		// what it printed, colour escapes removed
	std::string error;			// the error that stopped it
};

// Loads the engine's definitions from the resources folder with internal appended to its own
// DECORATE lump (so it may declare actions and native variables), then an add-on WAD with one
// DECORATE lump per entry of addon, in order, and the other lumps of extra.
LoadedDefinitions LoadDefinitionsFrom(const std::string &resources, const std::vector<std::string> &addon,
	const std::string &internal, const std::vector<ArchiveEntry> &extra);

#ifdef TARVEL_TEST_DATA
// The engine's resources folder of the source tree.
inline std::string ResourcesPath()
{
	return std::string(TARVEL_TEST_DATA) + "/../../resources";
}

// The text of a file of the engine's resources ("" when it cannot be read).
inline std::string ReadResource(const std::string &path)
{
	std::ifstream in(ResourcesPath() + "/" + path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Every file of the engine's map information folder, named by its path in the engine's archive
// ("mapinfo/tolm.txt"), for a test that reads a game's whole map information as the program does.
inline std::vector<ArchiveEntry> MapInfoResources()
{
	std::vector<ArchiveEntry> files;
	for (const auto &entry : std::filesystem::directory_iterator(ResourcesPath() + "/mapinfo"))
	{
		std::string name = "mapinfo/" + entry.path().filename().string();
		files.push_back({ name, ReadResource(name) });
	}
	return files;
}

inline LoadedDefinitions LoadDefinitions(const std::vector<std::string> &addon, const std::string &internal = "",
	const std::vector<ArchiveEntry> &extra = {})
{
	return LoadDefinitionsFrom(ResourcesPath(), addon, internal, extra);
}
inline LoadedDefinitions LoadDefinitions(const std::string &addon)
{
	return LoadDefinitions(std::vector<std::string>{ addon });
}
#endif

// The class of that name and its defaults and information; null when there is none.
const PClass *Class(const char *name);
AActor *Defaults(const char *name);

// A class's published facts: health, radius, height and speed in whole units, pain chance of 256.
struct ActorFact
{
	const char *name;
	int health, radius, height, speed, painchance;
};

// Expects each class's defaults to carry its facts (a test failure names the class).
void ExpectActorFacts(const std::vector<ActorFact> &facts);
FActorInfo *Info(const char *name);
// A new actor of that class made from its defaults, as spawning makes one; the caller destroys it.
AActor *Spawn(const char *name);

}

#endif
