// Compiles arbitrary SNDSEQ text and runs every sequence it defines on a sector channel, in
// several modes, for a few hundred tics, then stops them all. Whatever the script, running it must
// not crash, hang inside a tic or step outside its compiled words.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engineerrors.h"
#include "dobjgc.h"
#include "fuzz_support.h"
#include "g_level.h"
#include "r_defs.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static sector_t sector;
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	int mode = in.Byte() % 4;
	std::string text = in.Rest();
	fuzz::MountLumps({ { "DSDOOR", "d" }, { "SNDINFO", "door/open dsdoor\ndoor/close dsdoor\n" },
		{ "SNDSEQ", text } });
	try
	{
		S_ParseSndInfo(false);
		S_ParseSndSeq(-1);
		level.time = 0;
		for (int i = 0; i < int(Sequences.Size()); ++i)
		{
			if (Sequences[i] != nullptr)
			{
				DSeqNode *node = SN_StartSequence(&sector, i & 7, i, SEQ_NOTRANS, mode, true);
				if (node != nullptr && (i & 1))
				{
					node->AddChoice(0, SEQ_NOTRANS);
					node->AddChoice(i, SEQ_NOTRANS);
				}
			}
		}
		for (int tic = 0; tic < 300 && ActiveSequences > 0; ++tic)
		{
			SN_UpdateActiveSequences();
			level.time++;
		}
	}
	catch (CRecoverableError &)
	{
	}
	SN_StopAllSequences();
	GC::FullGC();
	S_ClearSndSeq();
	S_ClearSoundData();
	Wads.DeleteAll();
	return 0;
}
