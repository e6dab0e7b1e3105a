// Loads arbitrary bytes as a translator file, then translates every classic line type with a few
// tags and flag words and a range of sector types through the tables it made: loading must end,
// and translation must read only what the tables hold.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <string>

#include "xlat.h"
#include "mapdata.h"
#include "m_swap.h"
#include "p_tags.h"
#include "r_defs.h"
#include "w_wad.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::MountOneLump("XLAT", data, size);
	P_ClearTranslator();
	P_LoadTranslator("XLAT");

	line_t line;
	maplinedef_t mld;
	memset(&mld, 0, sizeof(mld));
	for (int type = 0; type < 65536; type += (type < 512 ? 1 : 61))
	{
		for (int tag : { 0, 1, -1, 32767 })
		{
			memset((void *)&line, 0, sizeof(line));
			mld.special = LittleShort(SWORD(type));
			mld.tag = LittleShort(SWORD(tag));
			mld.flags = LittleShort(WORD(type * 7));
			P_TranslateLineDef(&line, &mld, -1);
		}
	}
	for (int type = 0; type < 65536; type += 97)
	{
		P_TranslateSectorSpecial(type);
		P_TranslateSectorSpecial(-type);
	}
	P_ClearTranslator();
	tagManager.Clear();
	Wads.DeleteAll();
	return 0;
}
