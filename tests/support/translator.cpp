// Loading special translators in tests.

#include <dirent.h>
#include <fstream>
#include <sstream>

#include "translator.h"
#include "consolecapture.h"
#include "mapbuilder.h"
#include "tempfile.h"
#include "zipbuilder.h"
#include "xlat.h"

namespace testsupport
{

// Mounting comes first, since the load finds the text by lump name, and clearing comes before the
// load so that nothing from an earlier translator mixes in.
std::string LoadTestTranslator(TempDir &dir, const std::vector<ArchiveEntry> &lumps)
{
	std::vector<ZipEntry> entries;
	for (const ArchiveEntry &lump : lumps)
	{
		entries.push_back(MakeZipEntry(lump.name, lump.data));
	}
	MountWads(dir, { BuildZip(entries) });
	P_ClearTranslator();
	// With no lumps given, a name the pk3 does not hold is asked for, which exercises the load of
	// a missing translator.
	std::string name = lumps.empty() ? std::string("xlat/none.txt") : lumps[0].name;
	return CaptureConsole([&] { P_LoadTranslator(name.c_str()); });
}

std::vector<ArchiveEntry> TranslatorResources(const std::string &resourcesdir)
{
	std::vector<ArchiveEntry> lumps;
	std::string folder = resourcesdir + "/xlat";
	DIR *dir = opendir(folder.c_str());
	// A folder that cannot be opened gives an empty list, not an error.
	if (dir == nullptr)
	{
		return lumps;
	}
	while (dirent *entry = readdir(dir))
	{
		std::string name = entry->d_name;
		// Skips "." and "..", along with hidden files.
		if (name[0] == '.')
		{
			continue;
		}
		std::ifstream file(folder + "/" + name, std::ios::binary);
		std::stringstream text;
		text << file.rdbuf();
		lumps.push_back({ "xlat/" + name, text.str() });
	}
	closedir(dir);
	return lumps;
}

}
