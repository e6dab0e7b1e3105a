// Feeds arbitrary bytes to the sound sequence definitions: one SNDSEQ lump and a map's own lump,
// under one of the games, then asks every query of every sequence. Bad text must end in a script
// error, never a crash, a hang or a read past a compiled script.

#include <stddef.h>
#include <stdint.h>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "gi.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel, GAME_Plim };
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	gameinfo.gametype = games[in.Byte() % 5];
	std::string global = in.Piece();
	std::string local = in.Rest();
	fuzz::MountLumps({ { "DSDOOR", "d" }, { "SNDINFO", "door/open dsdoor\ndoor/close dsdoor\n" },
		{ "SNDSEQ", global }, { "MAPSEQ", local } });
	try
	{
		S_ParseSndInfo(false);
		S_ParseSndSeq(Wads.CheckNumForName("MAPSEQ"));
		for (int i = 0; i < int(Sequences.Size()); ++i)
		{
			for (int type = SEQ_PLATFORM; type <= SEQ_NOTRANS; ++type)
			{
				SN_GetSequenceSlot(i, seqtype_t(type));
				SN_MarkPrecacheSounds(i, seqtype_t(type));
				SN_AreModesSame(i, seqtype_t(type), 0, 1);
				SN_AreModesSame(i, seqtype_t(type), 1, int(in.Left()));
			}
		}
	}
	catch (CRecoverableError &)
	{
	}
	S_ClearSndSeq();
	S_ClearSoundData();
	Wads.DeleteAll();
	return 0;
}
