// Tests of the second synthesizer's whole-file reading: where the top configuration came from
// decides where everything it names is looked for.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

#include "wildmidi_lib.h"
#include "w_pathexpander.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// Each row: the lumps of the loaded game data, the configuration's name, and the mode it leaves.
// The first row's configuration is the very first lump of the game data.
struct ConfigSourceCase { std::vector<ArchiveEntry> lumps; const char *name; int mode; };

TEST(WildMidiFiles, TheConfigurationsSourceSetsWherePatchesComeFrom)
{
	TempDir disk;
	std::string file = disk.AddFile("disk.cfg", "0 piano\n");
	const ConfigSourceCase cases[] = {
		{ { { "music/first.cfg", "0 piano\n" }, { "music/other.txt", "" } }, "music/first.cfg", PathExpander::OM_LUMP },
		{ { { "music/other.txt", "" }, { "music/second.cfg", "0 piano\n" } }, "music/second.cfg", PathExpander::OM_LUMP },
		{ { { "music/other.txt", "" } }, file.c_str(), PathExpander::OM_FILE },
	};
	for (const ConfigSourceCase &c : cases)
	{
		TempDir data;
		TArray<FString> files;
		files.Push(FString(data.AddFile("addon.pak", BuildPak(c.lumps)).c_str()));
		Wads.DeleteAll();
		CaptureConsole([&] { Wads.InitMultipleFiles(files); });

		unsigned long size = 0;
		unsigned char *text = _WM_BufferFile(c.name, &size, true);
		ASSERT_NE(text, nullptr) << c.name;
		EXPECT_EQ(std::string((char *)text, size), "0 piano\n") << c.name;
		free(text);
		EXPECT_EQ(wmPathExpander.openmode, c.mode) << c.name;
		if (c.mode == PathExpander::OM_LUMP)
		{
			EXPECT_EQ(wmPathExpander.PathList.Size(), 0u) << "a lump configuration searches no folders";
		}
	}
	Wads.DeleteAll();
	wmPathExpander.openmode = PathExpander::OM_LUMPFILE;
}
