// Feeds arbitrary bytes to the start-up's parsers of add-on and engine text: the first byte picks
// GAMEINFO, CVARINFO (through the lump directory) or IWADINFO, the rest is the lump. Bad text must
// end in a script error, never a crash, hang or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>

#include "c_cvars.h"
#include "d_iwad.h"
#include "d_main.h"
#include "doomerrors.h"
#include "w_wad.h"

static void Put32(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
	{
		return 0;
	}
	const char *text = (const char *)data + 1;
	int len = int(size - 1);
	try
	{
		switch (data[0] % 3)
		{
		case 0:
		{
			TArray<FString> pwads;
			ParseGameInfo(pwads, "/nonexistent/folder/mod.wad", text, len);
			break;
		}
		case 1:
		{
			static char path[] = "/tmp/tarvel-fuzz-cvarinfo-XXXXXX";
			static bool made;
			if (!made)
			{
				int fd = mkstemp(path);
				if (fd < 0) abort();
				close(fd);
				made = true;
			}
			std::string wad = "PWAD";
			Put32(wad, 1);
			Put32(wad, uint32_t(12 + len));
			wad.append(text, size_t(len));
			Put32(wad, 12);
			Put32(wad, uint32_t(len));
			wad.append("CVARINFO", 8);
			FILE *f = fopen(path, "wb");
			if (f == nullptr) abort();
			fwrite(wad.data(), 1, wad.size(), f);
			fclose(f);
			TArray<FString> files;
			files.Push(path);
			Wads.InitMultipleFiles(files);
			ParseCVarInfo();
			break;
		}
		default:
		{
			FIWadManager manager;
			manager.ParseIWadInfo("fuzz", text, len);
			break;
		}
		}
	}
	catch (CRecoverableError &)
	{
	}
	DestroyCVarsFlagged(CVF_MOD);
	Wads.DeleteAll();
	return 0;
}
