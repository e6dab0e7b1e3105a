// Builds a folder from arbitrary bytes and loads it as game data: through the folder reader
// (every lump read, embedded WADs opened) and through the lump directory (names looked up in
// every namespace). Entries are files, empty folders and links to folders inside the tree, so
// links that lead back up are met too. Loading must end, list each folder once and never crash.
//
// The input is a list of entries, each a kind byte (0 file, 1 link to a folder, 2 empty folder),
// a path piece and a data piece (pieces are a 16-bit little-endian length and the bytes). Paths
// keep only letters, digits and ". _ - /", lose ".." parts and stay inside the tree; a link's data
// names the folder it points at, inside the tree.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <ctype.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>

#include "engineerrors.h"
#include "resourcefile.h"
#include "w_wad.h"
#include "fuzz_support.h"

namespace
{

volatile uint8_t Sink;

// A relative path inside the tree: safe characters only, no empty, "." or ".." parts.
std::string SafePath(const std::string &raw)
{
	std::string out, part;
	auto flush = [&]() {
		if (!part.empty() && part != "." && part != "..")
		{
			if (!out.empty()) out += '/';
			out += part;
		}
		part.clear();
	};
	for (char c : raw.substr(0, 64))
	{
		if (c == '/') flush();
		else if (isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-') part += c;
	}
	flush();
	return out;
}

void MakeFolders(const std::string &path)
{
	for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
	{
		mkdir(path.substr(0, slash).c_str(), 0700);
	}
	mkdir(path.c_str(), 0700);
}

void ReadEverything(FResourceFile *rf)
{
	for (uint32_t i = 0; i < rf->LumpCount(); i++)
	{
		FResourceLump *lump = rf->GetLump(i);
		if (lump == nullptr) continue;
		const uint8_t *bytes = (const uint8_t *)lump->CacheLump();
		uint8_t sum = 0;
		for (int j = 0; bytes != nullptr && j < lump->LumpSize; j++) sum += bytes[j];
		Sink = sum;
		lump->ReleaseCache();
	}
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::ClearScratchDir();
	const std::string root = fuzz::ScratchDir() + "/tree";
	MakeFolders(root);

	fuzz::Input in(data, size);
	for (int n = 0; n < 32 && !in.Empty(); n++)
	{
		const uint8_t kind = in.Byte() % 3;
		const std::string path = SafePath(in.Piece());
		const std::string body = in.Piece();
		if (path.empty()) continue;
		const std::string full = root + "/" + path;
		MakeFolders(full.substr(0, full.rfind('/')));
		if (kind == 0)
		{
			// A path through a file, or onto a folder, is no file: skip it.
			FILE *f = fopen(full.c_str(), "wb");
			if (f == nullptr) continue;
			fwrite(body.data(), 1, body.size(), f);
			fclose(f);
		}
		else if (kind == 1)
		{
			const std::string target = root + "/" + SafePath(body);
			if (symlink(target.c_str(), full.c_str()) != 0) continue;
		}
		else
		{
			MakeFolders(full);
		}
	}

	try
	{
		std::unique_ptr<FResourceFile> folder(FResourceFile::OpenDirectory(root.c_str(), true));
		if (folder != nullptr) ReadEverything(folder.get());

		std::string wad = fuzz::BuildWad({ { "TARVEL", "base" } });
		const std::string base = fuzz::WriteScratchFile("base.wad", wad.data(), wad.size());
		TArray<FString> files;
		files.Push(base.c_str());
		files.Push((root + "/").c_str());
		Wads.InitMultipleFiles(files);
		int lastlump = 0;
		while (Wads.FindLump("MAP01", &lastlump, true) >= 0) {}
		for (int space = 0; space < 16; space++) Wads.CheckNumForName("TEXTURE1", space);
		Wads.CheckNumForFullName("maps/map01.wad");
		Wads.CheckNumForFullName("a/b.txt", true);
	}
	catch (CRecoverableError &)
	{
	}
	Wads.DeleteAll();
	return 0;
}
