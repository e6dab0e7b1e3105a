// Fixtures for the MAPINFO family.
#include "mapinfo.h"

#include "engineerrors.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "w_wad.h"

namespace testsupport
{

// Appends in order, so the entries are numbered after whatever the caller has already pushed.
static void AddWads(TempDir &dir, const std::vector<std::vector<ArchiveEntry>> &wads, TArray<FString> &files)
{
	for (size_t i = 0; i < wads.size(); ++i)
	{
		std::vector<ArchiveEntry> lumps = wads[i];
		if (lumps.empty()) lumps.push_back({ "FILLER", "x" });
		bool paths = false;
		for (const ArchiveEntry &e : lumps) paths |= e.name.find('/') != std::string::npos;
		// One slash in any name makes the whole entry a folder, since WAD lump names hold only
		// eight characters.
		if (paths)
		{
			std::string folder = "addon" + std::to_string(i);
			dir.AddDir(folder);
			for (const ArchiveEntry &e : lumps) dir.AddFile(folder + "/" + e.name, e.data);
			files.Push(dir.Join(folder).c_str());
			continue;
		}
		std::string name = "mapinfo" + std::to_string(i) + ".wad";
		files.Push(dir.AddFile(name, BuildWad(lumps)).c_str());
	}
}

void LoadWads(TempDir &dir, const std::vector<std::vector<ArchiveEntry>> &wads)
{
	TArray<FString> files;
	AddWads(dir, wads, files);
	Wads.InitMultipleFiles(files);
}

void LoadCoreAndWads(TempDir &dir, const std::vector<ArchiveEntry> &core,
	const std::vector<std::vector<ArchiveEntry>> &wads)
{
	TArray<FString> files;
	// Counts across calls (core0, core1 and so on), so a second core in the same dir does not mix
	// with the first one's files.
	static int serial;
	std::string folder = "core" + std::to_string(serial++);
	dir.AddDir(folder);
	for (const ArchiveEntry &e : core) dir.AddFile(folder + "/" + e.name, e.data);
	files.Push(dir.Join(folder).c_str());
	AddWads(dir, wads, files);
	Wads.InitMultipleFiles(files);
}

void ResetMapInfoState()
{
	ClearMapinfo();
	ClearMapinfoNumbers();
	TheDefaultLevelInfo.Reset();
	// Rebuilt in place, so the global keeps its address while its fields return to their
	// constructed state.
	gameinfo.~gameinfo_t();
	new (&gameinfo) gameinfo_t();
}

void ParseMapInfoText(TempDir &dir, const std::string &text, int format)
{
	// The empty first entry becomes the filler WAD, file 0, which puts the text in file 1.
	LoadWads(dir, { {}, { { "MAPINFO", text } } });
	level_info_t gamedefaults, defaultinfo;
	FMapInfoParser parse(format);
	parse.ParseMapInfo(Wads.CheckNumForName("MAPINFO"), gamedefaults, defaultinfo);
}

// Catches CRecoverableError alone; other exceptions reach the caller. An error without a message
// gives the same empty string as no error.
std::string ErrorOf(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const CRecoverableError &err)
	{
		return err.GetMessage() != nullptr ? err.GetMessage() : "";
	}
	return "";
}

}
