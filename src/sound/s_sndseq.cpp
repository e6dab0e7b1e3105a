// Reading SNDSEQ lumps into compiled sequences, the translation tables of numbered sequences, and
// the queries other code makes on the definitions (slot, equivalent modes, sounds to precache).

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "s_sndseq.h"
#include "cmdlib.h"
#include "gi.h"
#include "m_alloc.h"
#include "m_clampint.h"
#include "sc_man.h"
#include "w_wad.h"

// Compiles sequence text into arrays of words, each a command with a 24-bit operand, some followed
// by a raw data word. S_ParseSndSeq empties the shared tables, then reads the lumps in order, so a
// later definition replaces an earlier one of the same name in the same slot of the table. A
// numbered request goes through SeqTrans to an index into Sequences, while a named one is searched
// for directly. Mode choices keep names rather than indices and are resolved when asked. Each new
// pass frees all records, so no pointer into a script may be kept across it.
FSoundSequencePtrArray Sequences;
// Indexed by type, then by number 0 to 63; holds an index into Sequences, or -1 where no sequence
// has claimed the number.
int SeqTrans[SEQ_NUMSEQTYPES][64];

// The keywords of a ":" sequence, in this order.
enum SSKeywords
{
	SS_STRING_PLAY,
	SS_STRING_PLAYUNTILDONE,
	SS_STRING_PLAYTIME,
	SS_STRING_PLAYREPEAT,
	SS_STRING_PLAYLOOP,
	SS_STRING_DELAY,
	SS_STRING_DELAYONCE,
	SS_STRING_DELAYRAND,
	SS_STRING_VOLUME,
	SS_STRING_VOLUMEREL,
	SS_STRING_VOLUMERAND,
	SS_STRING_END,
	SS_STRING_STOPSOUND,
	SS_STRING_ATTENUATION,
	SS_STRING_NOSTOPCUTOFF,
	SS_STRING_SLOT,
	SS_STRING_RANDOMSEQUENCE,
	SS_STRING_RESTART,
	SS_STRING_PLATFORM,
	SS_STRING_DOOR,
	SS_STRING_ENVIRONMENT,
};

// MustMatchString returns a position in this list that is used directly as an SSKeywords value, so
// both must change together. The null entry ends the list.
static const char *const SSStrings[] =
{
	"play", "playuntildone", "playtime", "playrepeat", "playloop", "delay", "delayonce", "delayrand",
	"volume", "volumerel", "volumerand", "end", "stopsound", "attenuation", "nostopcutoff", "slot",
	"randomsequence", "restart", "platform", "door", "environment", nullptr
};

// The position found here is cast straight to seqtype_t, so the order must follow that enum.
static const char *const SeqTypeStrings[] = { "platform", "door", "environment", nullptr };

static const struct
{
	const char *name;
	float value;
} Attenuations[] =
{
	{ "none", 0 },
	{ "normal", 1 },
	{ "idle", 1.001f },
	{ "static", 3 },
	{ "surround", 0 },
	{ nullptr, 0 }
};

// The third game's fixed translations: a sequence name and up to four entries, each a byte with
// bit 6 for doors, bit 7 for the environment (neither: platforms) and the number in the low 6 bits.
#define HP(x) (x)
#define HD(x) (0x40 | (x))
#define HE(x) (0x80 | (x))
// A row ends at 0xff because 0 is a real entry, platform 0. HD(4) is 0x44, which means door 4.
static const struct
{
	ENamedName Name;
	BYTE Trans[4];
} SorvuSequences[] =
{
	{ NAME_Platform, { HP(0), HP(1), HP(3), 0xff } },
	{ NAME_PlatformMetal, { HP(2), 0xff, 0, 0 } },
	{ NAME_Silence, { HP(4), HD(4), 0xff, 0 } },
	{ NAME_Lava, { HP(5), HD(5), 0xff, 0 } },
	{ NAME_Water, { HP(6), HD(6), 0xff, 0 } },
	{ NAME_Ice, { HP(7), HD(7), 0xff, 0 } },
	{ NAME_Earth, { HP(8), HD(8), 0xff, 0 } },
	{ NAME_PlatformMetal2, { HP(9), 0xff, 0, 0 } },
	{ NAME_DoorNormal, { HD(0), 0xff, 0, 0 } },
	{ NAME_DoorHeavy, { HD(1), 0xff, 0, 0 } },
	{ NAME_DoorMetal, { HD(2), 0xff, 0, 0 } },
	{ NAME_DoorCreak, { HD(3), 0xff, 0, 0 } },
	{ NAME_DoorMetal2, { HD(9), 0xff, 0, 0 } },
	{ NAME_Wind, { HE(10), 0xff, 0, 0 } },
	{ NAME_None, { 0, 0, 0, 0 } }
};
#undef HP
#undef HD
#undef HE

// ---------------------------------------------------------------------------------------------
// Records

FSoundSequence *FSoundSequence::Allocate(unsigned count)
{
	// count leaves out the closing END word, which AddSequence writes at Script[count]; the record
	// itself has to provide room for that one.
	void *block = M_Malloc(sizeof(FSoundSequence) + sizeof(DWORD) * count);
	return new (block) FSoundSequence;
}

// Records are built by placement new in M_Malloc memory, so the destructor is called by hand and
// the block goes back through M_Free; delete would not match. Null is accepted, which lets Release
// pass empty slots.
void FSoundSequence::Free(FSoundSequence *seq)
{
	if (seq != nullptr)
	{
		seq->~FSoundSequence();
		M_Free(seq);
	}
}

void FSoundSequencePtrArray::Release()
{
	for (unsigned i = 0; i < Size(); ++i)
	{
		FSoundSequence::Free((*this)[i]);
	}
	Clear();
}

void S_ClearSndSeq()
{
	Sequences.Release();
}

// ---------------------------------------------------------------------------------------------
// Reading

// Numbers from definitions become 24-bit operands; what does not fit is clamped, so no value
// overflows on the way.
static int ClampOperand(double value)
{
	return ClampToInt(value, -8388608, 8388607);
}

// The most words one sequence may collect: the largest operand.
static const unsigned MaxSequenceWords = 8388607;

// Every following token on the same line that is a number sets that translation entry to the
// sequence; the first token of the next line is left for the caller.
static void AssignTranslations(FScanner &sc, int seq, seqtype_t type)
{
	while (sc.GetString())
	{
		if (sc.CrossedLine)
		{
			sc.UnGet();
			break;
		}
		if (IsNum(sc.TokenText))
		{
			// The mask wraps numbers into the table instead of rejecting them: 64 sets entry 0 and
			// 70 sets entry 6.
			SeqTrans[type][strtol(sc.TokenText, nullptr, 10) & 63] = seq;
		}
	}
}

static void AssignSorvuTranslations()
{
	for (unsigned i = 0; SorvuSequences[i].Name != NAME_None; ++i)
	{
		int seq = FindSequence(FName(SorvuSequences[i].Name));
		if (seq < 0)
		{
			// A sequence no lump defined leaves the entries as the lumps set them.
			continue;
		}
		for (int j = 0; j < 4 && SorvuSequences[i].Trans[j] != 0xff; ++j)
		{
			BYTE trans = SorvuSequences[i].Trans[j];
			// Bit 7 is tested before bit 6: 0x8a gives environment 10, 0x49 gives door 9 and 0x03
			// gives platform 3.
			int type = (trans & 0x80) ? SEQ_ENVIRONMENT : (trans & 0x40) ? SEQ_DOOR : SEQ_PLATFORM;
			SeqTrans[type][trans & 0x3f] = seq;
		}
	}
}

// Stores the finished record in the slot reserved when its header was read. That slot is null by
// then, so nothing is leaked by the assignment. stopsound is 0 when the text set none and -1 for
// nostopcutoff.
static void AddSequence(int curseq, FName seqname, FName slot, int stopsound, const TArray<DWORD> &script)
{
	FSoundSequence *seq = FSoundSequence::Allocate(script.Size());
	seq->Name = seqname;
	seq->Slot = slot;
	seq->StopSound = FSoundID(stopsound);
	// An empty script has no element 0 to take the address of; such a sequence consists of the END
	// word alone.
	if (script.Size() > 0)
	{
		memcpy(seq->Script, &script[0], sizeof(DWORD) * script.Size());
	}
	// Walks over a script have no length to go by and stop at this word.
	seq->Script[script.Size()] = MakeCommand(SS_CMD_END, 0);
	Sequences[curseq] = seq;
}

// curseq is both the slot being filled and the state: -1 means between sequences. The words
// collect in script and become a record only at "end" or the closing bracket.
static void ParseSndSeqLump(FScanner &sc)
{
	TArray<DWORD> script;
	int curseq = -1;
	int stopsound = 0;
	FName seqname, slot;
	bool bracket = false;

	while (sc.GetString())
	{
		if (sc.TokenText[0] == ':' || sc.TokenText[0] == '[')
		{
			if (curseq != -1)
			{
				sc.ScriptError("S_ParseSndSeq: Nested Script Error");
			}
			seqname = FName(sc.TokenText + 1);
			// A known name keeps its index, so translations already pointing to it lead to the new
			// definition. The old record is freed at once and the slot stays null until
			// AddSequence fills it; that is why lookups test for null.
			for (curseq = 0; curseq < int(Sequences.Size()); ++curseq)
			{
				if (Sequences[curseq] != nullptr && Sequences[curseq]->Name == seqname)
				{
					FSoundSequence::Free(Sequences[curseq]);
					Sequences[curseq] = nullptr;
					break;
				}
			}
			if (curseq == int(Sequences.Size()))
			{
				Sequences.Push(nullptr);
			}
			script.Clear();
			stopsound = 0;
			slot = NAME_None;
			bracket = sc.TokenText[0] == '[';
			if (bracket)
			{
				// C mode splits off the closing bracket as a token of its own. It is switched off
				// again at the end of the choice, since ":" headers and "[" headers are read as
				// one token with their name.
				sc.SetCMode(true);
				// Holds the place of the SELECT command, whose pair count is known only at the
				// closing bracket.
				script.Push(0);
			}
			continue;
		}
		if (curseq == -1)
		{
			// Text outside a sequence is skipped token by token until the next header.
			continue;
		}
		// A restart counts the words before it, and a choice its pairs, in a 24-bit operand; a
		// sequence longer than that could send a running sequence outside its script.
		if (script.Size() > MaxSequenceWords)
		{
			sc.ScriptError("Sound sequence %s is too long", seqname.GetChars());
		}
		if (bracket)
		{
			if (sc.TokenText[0] == ']')
			{
				// Each choice takes two words after the first: two choices make five words, and (5
				// - 1) / 2 gives 2.
				script[0] = MakeCommand(SS_CMD_SELECT, int((script.Size() - 1) / 2));
				AddSequence(curseq, seqname, slot, stopsound, script);
				curseq = -1;
				sc.SetCMode(false);
			}
			else
			{
				// The token was read as a string; putting it back lets CheckNumber decide whether
				// it is a mode number or a type keyword.
				sc.UnGet();
				if (sc.CheckNumber())
				{
					script.Push(DWORD(sc.IntValue));
					sc.MustGetString();
					// The name's index is stored, not a sequence index, so a choice may name a
					// sequence defined later or replaced by a later lump.
					script.Push(DWORD(FName(sc.TokenText).GetIndex()));
				}
				else
				{
					sc.MustGetString();
					int type = sc.MustMatchString(SeqTypeStrings);
					AssignTranslations(sc, curseq, seqtype_t(type));
				}
			}
			continue;
		}

		switch (sc.MustMatchString(SSStrings))
		{
		case SS_STRING_PLAYUNTILDONE:
			sc.MustGetString();
			script.Push(MakeCommand(SS_CMD_PLAY, S_FindSound(sc.TokenText)));
			script.Push(MakeCommand(SS_CMD_WAITUNTILDONE, 0));
			break;

		case SS_STRING_PLAY:
			sc.MustGetString();
			script.Push(MakeCommand(SS_CMD_PLAY, S_FindSound(sc.TokenText)));
			break;

		case SS_STRING_PLAYTIME:
			sc.MustGetString();
			script.Push(MakeCommand(SS_CMD_PLAY, S_FindSound(sc.TokenText)));
			sc.MustGetNumber();
			script.Push(MakeCommand(SS_CMD_DELAY, ClampOperand(sc.IntValue)));
			break;

		case SS_STRING_PLAYREPEAT:
			sc.MustGetString();
			script.Push(MakeCommand(SS_CMD_PLAYREPEAT, S_FindSound(sc.TokenText)));
			break;

		case SS_STRING_PLAYLOOP:
			sc.MustGetString();
			script.Push(MakeCommand(SS_CMD_PLAYLOOP, S_FindSound(sc.TokenText)));
			sc.MustGetNumber();
			// The number goes whole into a word of its own, since the command's operand already
			// holds the sound.
			script.Push(DWORD(sc.IntValue));
			break;

		case SS_STRING_DELAY:
			sc.MustGetNumber();
			script.Push(MakeCommand(SS_CMD_DELAY, ClampOperand(sc.IntValue)));
			break;

		case SS_STRING_DELAYONCE:
			sc.MustGetNumber();
			script.Push(MakeCommand(SS_CMD_DELAY, ClampOperand(sc.IntValue)));
			script.Push(MakeCommand(SS_CMD_LAST2NOP, 0));
			break;

		case SS_STRING_DELAYRAND:
		{
			sc.MustGetNumber();
			int delaybase = ClampOperand(sc.IntValue);
			script.Push(MakeCommand(SS_CMD_DELAYRAND, delaybase));
			sc.MustGetNumber();
			// The second word is the count of possible values, both ends included: 10 and 20 store
			// 10 and 11. Doubles keep the subtraction from overflowing, and a maximum below the
			// base gives 1.
			double range = double(sc.IntValue) - double(delaybase) + 1;
			script.Push(DWORD(range < 1 ? 1 : ClampToInt(range)));
			break;
		}

		case SS_STRING_VOLUME:
			sc.MustGetFloat();
			// Volumes are written in percent and stored with 65536 as full, so 50 becomes about
			// 32768.
			script.Push(MakeCommand(SS_CMD_VOLUME, ClampOperand(sc.FloatValue * double(655.36f))));
			break;

		case SS_STRING_VOLUMEREL:
			sc.MustGetFloat();
			script.Push(MakeCommand(SS_CMD_VOLUMEREL, ClampOperand(sc.FloatValue * double(655.36f))));
			break;

		case SS_STRING_VOLUMERAND:
		{
			sc.MustGetFloat();
			float volumebase = float(sc.FloatValue);
			script.Push(MakeCommand(SS_CMD_VOLUMERAND, ClampOperand(double(volumebase) * double(655.36f))));
			sc.MustGetFloat();
			// The spread above the base uses a coarser scale, 256 for 100 percent: 50 and 75 store
			// about 32768 and 64.
			script.Push(DWORD(ClampToInt((sc.FloatValue - double(volumebase)) * double(2.56f))));
			break;
		}

		case SS_STRING_STOPSOUND:
			sc.MustGetString();
			stopsound = S_FindSound(sc.TokenText);
			script.Push(MakeCommand(SS_CMD_STOPSOUND, 0));
			break;

		case SS_STRING_NOSTOPCUTOFF:
			// -1 takes the place of a sound number, so code that uses StopSound has to test for it
			// first. Of several stopsound and nostopcutoff lines, the last one sets the value.
			stopsound = -1;
			script.Push(MakeCommand(SS_CMD_STOPSOUND, 0));
			break;

		case SS_STRING_ATTENUATION:
		{
			double value;
			if (sc.CheckFloat())
			{
				value = sc.FloatValue;
			}
			else
			{
				sc.MustGetString();
				int a = sc.MustMatchString(&Attenuations[0].name, sizeof(Attenuations[0]));
				value = Attenuations[a].value;
			}
			// 16.16 fixed point, rounded to nearest; the word keeps its low 24 bits.
			double fixed = nearbyint(value * 65536.0);
			script.Push(MakeCommand(SS_CMD_ATTENUATION, ClampToInt(fixed)));
			break;
		}

		case SS_STRING_RANDOMSEQUENCE:
			script.Push(MakeCommand(SS_CMD_RANDOMSEQUENCE, 0));
			break;

		case SS_STRING_RESTART:
			// The operand is the distance back to the first word: after one play and one delay it
			// is 2. A playloop counts as two, because its raw word is included.
			script.Push(MakeCommand(SS_CMD_BRANCH, int(script.Size())));
			break;

		case SS_STRING_END:
			AddSequence(curseq, seqname, slot, stopsound, script);
			curseq = -1;
			break;

		case SS_STRING_PLATFORM:
			AssignTranslations(sc, curseq, SEQ_PLATFORM);
			break;

		case SS_STRING_DOOR:
			AssignTranslations(sc, curseq, SEQ_DOOR);
			break;

		case SS_STRING_ENVIRONMENT:
			AssignTranslations(sc, curseq, SEQ_ENVIRONMENT);
			break;

		case SS_STRING_SLOT:
			sc.MustGetString();
			slot = sc.TokenText;
			break;
		}
	}
	if (curseq != -1)
	{
		sc.ScriptError("End of file encountered before the final sequence ended.");
	}
}

void S_ParseSndSeq(int levellump)
{
	// Clearing comes first because the slots are reused by name; the translations are reset with
	// it, as their indices refer to the old table.
	S_ClearSndSeq();
	for (int i = 0; i < SEQ_NUMSEQTYPES; ++i)
	{
		for (int j = 0; j < 64; ++j)
		{
			SeqTrans[i][j] = -1;
		}
	}

	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("SNDSEQ", &lastlump)) != -1)
	{
		FScanner sc(lump);
		ParseSndSeqLump(sc);
	}
	// The level's lump is read last so that its definitions win over the global ones.
	if (levellump != -1)
	{
		FScanner sc(levellump);
		ParseSndSeqLump(sc);
	}
	if (gameinfo.gametype == GAME_Sorvu)
	{
		// Needs the complete table to find the names, and overwrites whatever the lumps assigned
		// to the same numbers.
		AssignSorvuTranslations();
	}
}

// ---------------------------------------------------------------------------------------------
// Queries

int FindSequence(FName seqname)
{
	// Empty slots are skipped. The parser keeps one slot for each name, so there is at most one
	// match.
	for (int i = int(Sequences.Size()); i-- > 0; )
	{
		if (Sequences[i] != nullptr && seqname == Sequences[i]->Name)
		{
			return i;
		}
	}
	return -1;
}

int FindSequence(const char *searchname)
{
	FName seqname(searchname, true);
	// Text that resolves to NAME_None yields -1 without a search.
	if (seqname != NAME_None)
	{
		return FindSequence(seqname);
	}
	return -1;
}

// Replaces the caller's number with a table index and tells whether a sequence is there. The
// number is overwritten even when the result is false because its entry is -1, and a second call
// with the same type would translate the index again. Types outside the table, such as
// SEQ_NOTRANS, only have the index checked.
bool TwiddleSeqNum(int &sequence, seqtype_t type)
{
	if (type < SEQ_NUMSEQTYPES)
	{
		if (sequence < 0 || sequence > 63)
		{
			return false;
		}
		sequence = SeqTrans[type][sequence];
	}
	return sequence >= 0 && unsigned(sequence) < Sequences.Size() && Sequences[sequence] != nullptr;
}

FName SN_GetSequenceSlot(int sequence, seqtype_t type)
{
	if (TwiddleSeqNum(sequence, type))
	{
		return Sequences[sequence]->Slot;
	}
	return NAME_None;
}

// Takes one step through a choice. The same index comes back when the sequence is no choice or has
// no pair for the mode; -1 comes back when the chosen name is not defined.
int FindMode(int seqnum, int mode)
{
	if (seqnum < 0 || unsigned(seqnum) >= Sequences.Size() || Sequences[seqnum] == nullptr)
	{
		return seqnum;
	}
	const FSoundSequence *seq = Sequences[seqnum];
	// Script[0] can be read even for an empty sequence, because the END word is always there.
	if (GetCommand(seq->Script[0]) == SS_CMD_SELECT)
	{
		int count = GetData(seq->Script[0]);
		for (int i = 0; i < count; ++i)
		{
			if (int(seq->Script[1 + i * 2]) == mode)
			{
				return FindSequence(FName(ENamedName(seq->Script[1 + i * 2 + 1])));
			}
		}
	}
	return seqnum;
}

// Choices can lead back to a sequence already passed ([A] picks B, [B] picks A); after as many
// steps as there are sequences the walk has gone round and stops where it is.
int FindModeDeep(int seqnum, int mode)
{
	int newseq = FindMode(seqnum, mode);
	// The walk ends when a step changes nothing. That also covers -1, which FindMode returns
	// unchanged.
	for (unsigned steps = 0; newseq != seqnum && steps <= Sequences.Size(); ++steps)
	{
		seqnum = newseq;
		newseq = FindMode(seqnum, mode);
	}
	return newseq;
}

bool SN_AreModesSame(int seqnum, seqtype_t type, int mode1, int mode2)
{
	if (mode1 == mode2)
	{
		return true;
	}
	if (!TwiddleSeqNum(seqnum, type))
	{
		// With no sequence to play, the mode makes no difference.
		return true;
	}
	return FindModeDeep(seqnum, mode1) == FindModeDeep(seqnum, mode2);
}

bool SN_AreModesSame(FName name, int mode1, int mode2)
{
	int seqnum = FindSequence(name);
	if (seqnum >= 0)
	{
		// The search already gave a table index, so it must not pass through SeqTrans.
		return SN_AreModesSame(seqnum, SEQ_NOTRANS, mode1, mode2);
	}
	return true;
}

void SN_MarkPrecacheSounds(int sequence, seqtype_t type)
{
	if (!TwiddleSeqNum(sequence, type))
	{
		return;
	}
	const FSoundSequence *seq = Sequences[sequence];
	// -1 marks nostopcutoff and is no sound to load.
	if (int(seq->StopSound) != -1)
	{
		S_MarkSoundUsed(int(seq->StopSound));
	}
	for (const DWORD *word = seq->Script; GetCommand(*word) != SS_CMD_END; ++word)
	{
		int cmd = GetCommand(*word);
		if (cmd == SS_CMD_PLAY || cmd == SS_CMD_PLAYREPEAT || cmd == SS_CMD_PLAYLOOP)
		{
			S_MarkSoundUsed(GetData(*word));
		}
	}
}

ptrdiff_t SN_GetSequenceOffset(int sequence, const DWORD *sequencePtr)
{
	// Counts in words, not bytes. The sequence must be a valid table index, already translated,
	// and the pointer must lie in that sequence's own script; neither is checked.
	return sequencePtr - Sequences[sequence]->Script;
}
