// Loading small maps into the level for tests (see levelloader.h).

#include "levelloader.h"

#include "p_setup.h"
#include "p_nodes.h"
#include "p_blockmap.h"

namespace testsupport
{

void ReplaceLump(std::vector<ArchiveEntry> &lumps, const std::string &name, const std::string &data)
{
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == name)
		{
			e.data = data;
			return;
		}
	}
}

// Each pointer is cleared once its array is deleted, so a second call finds nothing to free: the
// constructor calls this before loading and the destructor calls it again.
void FreeTestLevel()
{
	P_FreeLevelData();
	P_DiscardNodes();
	delete[] blockmaplump;
	blockmaplump = nullptr;
	blockmap = nullptr;
	delete[] blocklinks;
	blocklinks = nullptr;
	delete[] rejectmatrix;
	rejectmatrix = nullptr;
	delete[] linebuffer;
	linebuffer = nullptr;
	ForceNodeBuild = false;
}

TestLevel::TestLevel(const std::vector<std::string> &images, const char *mapname, const std::vector<ArchiveEntry> &files)
{
	for (const ArchiveEntry &f : files)
	{
		// The files must be in the folder before the map is opened, since the map may need them.
		dir.AddFile(f.name, f.data);
	}
	MountWads(dir, images);
	// Drops what an earlier level left in the globals before the new geometry is read.
	FreeTestLevel();
	map = P_OpenMapData(mapname, true);
	if (map != nullptr)
	{
		if (map->isText)
		{
			P_LoadTextMap(map);
		}
		else
		{
			P_LoadBinaryMap(map);
		}
	}
}

TestLevel::~TestLevel()
{
	delete map;
	FreeTestLevel();
}

}
