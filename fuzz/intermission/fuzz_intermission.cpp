// Feeds arbitrary bytes to the intermission readers as one lump: the first byte chooses the
// MAPINFO intermission blocks (read in the new syntax, as every add-on's are) or a statistics
// screen background script; the rest is the text. Bad text must end in a script error, never a
// crash, hang or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include "engineerrors.h"
#include "fuzz_support.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "intermission.h"
#include "textures.h"
#include "w_wad.h"
#include "wi_stuff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 1) return 0;
	int mode = data[0] % 2;
	fuzz::MountOneLump(mode == 0 ? "MAPINFO" : "FUZZSCR", data + 1, size - 1);
	static bool texinit;
	if (!texinit)
	{
		TexMan.Init();
		texinit = true;
	}

	try
	{
		if (mode == 0)
		{
			FMapInfoParser parse(FMapInfoParser::FMT_New);
			parse.sc.OpenLumpNum(0);
			while (parse.sc.GetString())
			{
				if (parse.sc.Compare("intermission"))
				{
					parse.ParseIntermission();
				}
				else
				{
					// The end keywords of a map's exit, with the endgame block.
					parse.sc.UnGet();
					if (parse.CheckEndSequence() == NAME_None)
					{
						parse.sc.MustGetString();
					}
				}
			}
		}
		else
		{
			static level_info_t info;
			info.Reset();
			info.ExitPic = "$FUZZSCR";
			level.info = &info;
			WI_LoadBackground(false);
			for (const in_anim_t &a : WI_Animations())
			{
				WI_AnimationShown(a);
			}
			level.info = nullptr;
		}
	}
	catch (CRecoverableError &)
	{
	}
	level.info = nullptr;
	DeinitIntermissions();
	Wads.DeleteAll();
	return 0;
}
