// SNDSEQ: the compiled words of every command, choices of "[" sequences, translations (also the
// third game's fixed ones), redefinition, errors with file and line, and the queries on the
// definitions, including choices that lead round in a circle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/sounddefs.h"

#include "engineerrors.h"
#include "gi.h"
#include "s_sndseq.h"
#include "w_wad.h"

using namespace testsupport;

// Feeds short sequence scripts to the SNDSEQ reader and checks the words, translation tables and
// query results that come out. Load mounts the lumps as one WAD, reads the sounds first and the
// sequences after them, and hands back the error text; Words then copies a compiled script out of
// the global Sequences. Sounds, sequences and the game type are all global state, so a test that
// loads more than once unloads the sound definitions in between, and TearDown puts the rest back.
class SndSeq : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
	}
	void TearDown() override
	{
		S_ClearSndSeq();
		UnloadSoundDefs();
		gameinfo.gametype = savedgame;
	}
	// Mounts the sounds and the SNDSEQ lumps and reads both; gives the error that stopped the
	// sequences ("" for none).
	std::string Load(const std::vector<std::string> &sndseq, const std::string &local = std::string())
	{
		// The order in SNDINFO fixes the sound indices the tests rely on: entry 0 is the "no
		// sound" entry, so door/open becomes 1 and door/stop becomes 2.
		std::vector<ArchiveEntry> lumps = { { "DSDOOR", "d" }, { "DSSTOP", "s" },
			{ "SNDINFO", "door/open dsdoor\ndoor/stop dsstop\n" } };
		for (const std::string &s : sndseq) lumps.push_back({ "SNDSEQ", s });
		// The map's lump gets a name of its own, so it is reached only through the lump number
		// passed below; -1 means there is none.
		if (!local.empty()) lumps.push_back({ "MAPSEQ", local });
		SoundDefsResult r = LoadSoundDefs(dir, lumps);
		EXPECT_EQ(r.error, "");
		std::string error;
		CaptureConsole([&] {
			try
			{
				S_ParseSndSeq(local.empty() ? -1 : Wads.CheckNumForName("MAPSEQ"));
			}
			catch (CRecoverableError &e)
			{
				error = e.GetMessage();
			}
		});
		return error;
	}
	// Copies a compiled script up to and including its end word. An unknown name fails the
	// expectation and gives an empty vector, so the script pointer is not read through index -1.
	static std::vector<DWORD> Words(const char *name)
	{
		std::vector<DWORD> words;
		int n = FindSequence(name);
		EXPECT_GE(n, 0) << name;
		if (n < 0) return words;
		const DWORD *w = Sequences[n]->Script;
		do words.push_back(*w); while (GetCommand(*w++) != SS_CMD_END);
		return words;
	}

	TempDir dir;
	uint32_t savedgame = 0;
};

// Each row: the commands of one ":" sequence and the words they compile to (the final end word
// included).
struct WordsCase { const char *body; std::vector<DWORD> words; };

TEST_F(SndSeq, CommandsCompileToTheirWords)
{
	// A command word keeps its command in the low 8 bits and its operand in the 24 bits above, so
	// playing door/open is 1 << 8 | 1.
	const DWORD open = 1, stop = 2;		// sound indices of door/open and door/stop
	// Volumes scale 100 to 65535 and drop the fraction: 50 gives 32767, and -10 gives -6553.
	// Attenuation is 16.16 fixed point, so 2 becomes 131072. The second word of delayrand is the
	// size of the range, 20 - 5 + 1 = 16, and a reversed range gives 1. Restart holds the number
	// of words before it, and a volume too large for the operand stops at 8388607.
	const WordsCase cases[] = {
		{ "play door/open", { open << 8 | 1, 17 } },
		{ "play no/such", { 1, 17 } },
		{ "playuntildone door/open", { open << 8 | 1, 2, 17 } },
		{ "playtime door/open 30", { open << 8 | 1, 30 << 8 | 6, 17 } },
		{ "playrepeat door/open", { open << 8 | 4, 17 } },
		{ "playloop door/open 8", { open << 8 | 5, 8, 17 } },
		{ "delay 35", { 35 << 8 | 6, 17 } },
		{ "delayonce 7", { 7 << 8 | 6, 15, 17 } },
		{ "delayrand 5 20", { 5 << 8 | 7, 16, 17 } },
		{ "delayrand 10 5", { 10 << 8 | 7, 1, 17 } },
		{ "volume 50", { 32767u << 8 | 8, 17 } },
		{ "volume 100", { 65535u << 8 | 8, 17 } },
		{ "volumerel -10", { DWORD(-6553) << 8 | 9, 17 } },
		{ "volumerand 20 60", { 13107u << 8 | 10, 102, 17 } },
		{ "stopsound door/stop", { 11, 17 } },
		{ "nostopcutoff", { 11, 17 } },
		{ "attenuation idle", { 65602u << 8 | 12, 17 } },
		{ "attenuation surround", { 12, 17 } },
		{ "attenuation 2", { 131072u << 8 | 12, 17 } },
		{ "randomsequence", { 13, 17 } },
		{ "play door/open delay 2 restart", { open << 8 | 1, 2 << 8 | 6, 2 << 8 | 14, 17 } },
		{ "volume 1e30", { 8388607u << 8 | 8, 17 } },
	};
	for (const WordsCase &c : cases)
	{
		std::string text = std::string(":Seq\n ") + c.body + "\nend\n";
		ASSERT_EQ(Load({ text }), "") << text;
		EXPECT_EQ(Words("Seq"), c.words) << c.body;
		UnloadSoundDefs();
	}
	// Both commands compile to the same word 11, so only the StopSound field tells a named stop
	// sound from the -1 of nostopcutoff.
	ASSERT_EQ(Load({ ":A\n stopsound door/stop\nend\n:B\n nostopcutoff\n slot Floors\nend\n:C\nend\n" }), "");
	EXPECT_EQ(int(Sequences[FindSequence("A")]->StopSound), int(stop));
	EXPECT_EQ(int(Sequences[FindSequence("B")]->StopSound), -1);
	EXPECT_EQ(Sequences[FindSequence("B")]->Slot, FName("Floors"));
	EXPECT_EQ(Sequences[FindSequence("C")]->Slot, FName(NAME_None));
}

TEST_F(SndSeq, ChoicesAndTranslations)
{
	// "junk" is not a number and is passed over without ending the list, so the -2 after it still
	// counts.
	ASSERT_EQ(Load({ ":Quiet\n door 3 64\nend\n:Loud\n play door/open\n platform 5 junk -2\n"
		" delay 1\nend\n[Pick\n 0 Quiet\n 1 Loud\n environment 9\n]\n" }), "");
	std::vector<DWORD> pick = Words("Pick");
	// One word for the choice count, a mode and a name index for each of the two choices, and the
	// end word: 1 + 2 * 2 + 1 = 6.
	ASSERT_EQ(pick.size(), 6u);
	EXPECT_EQ(pick[0], DWORD(2 << 8 | 16));
	EXPECT_EQ(pick[1], 0u);
	EXPECT_EQ(pick[2], DWORD(FName("Quiet").GetIndex()));
	EXPECT_EQ(pick[3], 1u);
	EXPECT_EQ(pick[4], DWORD(FName("Loud").GetIndex()));
	EXPECT_EQ(pick[5], 17u);

	int quiet = FindSequence("Quiet"), loud = FindSequence("Loud"), p = FindSequence("Pick");
	EXPECT_EQ(SeqTrans[SEQ_DOOR][3], quiet);
	EXPECT_EQ(SeqTrans[SEQ_DOOR][0], quiet);	// 64 and 0 are one entry
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][5], loud);
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][62], loud);	// -2 & 63
	EXPECT_EQ(SeqTrans[SEQ_ENVIRONMENT][9], p);
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][0], -1);
	// The delay on the next line still belongs to Loud.
	EXPECT_EQ(Words("Loud").size(), 3u);

	int n = 3;
	EXPECT_TRUE(TwiddleSeqNum(n, SEQ_DOOR));
	EXPECT_EQ(n, quiet);
	n = 64;
	// Numbers wrap to 0..63 when a translation is defined but not when it is looked up, so 64
	// finds nothing although entry 0 is set.
	EXPECT_FALSE(TwiddleSeqNum(n, SEQ_DOOR));
	n = loud;
	// With SEQ_NOTRANS the number is already a sequence index and is left alone.
	EXPECT_TRUE(TwiddleSeqNum(n, SEQ_NOTRANS));

	EXPECT_EQ(FindMode(p, 1), loud);
	// A mode without a choice gives back the sequence that was asked.
	EXPECT_EQ(FindMode(p, 7), p);
	EXPECT_FALSE(SN_AreModesSame(FName("Pick"), 0, 1));
	EXPECT_TRUE(SN_AreModesSame(FName("Pick"), 1, 1));
	EXPECT_TRUE(SN_AreModesSame(FName("Nothing"), 0, 1));
	EXPECT_FALSE(SN_AreModesSame(9, SEQ_ENVIRONMENT, 0, 1));
	EXPECT_EQ(FindSequence("never/named/anywhere"), -1);
}

TEST_F(SndSeq, AFirstBracketSequenceResolvesItsChoices)
{
	// A and B are defined after the choice that names them, which works because choices store
	// names, not sequence numbers. First must also be usable as sequence 0.
	ASSERT_EQ(Load({ "[First\n 0 A\n 1 B\n]\n:A\nend\n:B\nend\n" }), "");
	ASSERT_EQ(FindSequence("First"), 0);
	EXPECT_FALSE(SN_AreModesSame(0, SEQ_NOTRANS, 0, 1));
	EXPECT_TRUE(SN_AreModesSame(0, SEQ_NOTRANS, 0, 5) == (FindModeDeep(0, 0) == FindModeDeep(0, 5)));
}

TEST_F(SndSeq, ChoicesThatGoRoundInACircleEnd)
{
	ASSERT_EQ(Load({ "[A\n 1 B\n]\n[B\n 1 A\n]\n" }), "");
	int a = FindSequence("A");
	// Mode 1 leads from A to B and back to A. Either one is accepted as the result; what matters
	// is that the search returns.
	int end = FindModeDeep(a, 1);
	EXPECT_TRUE(end == a || end == FindSequence("B"));
	SN_AreModesSame(a, SEQ_NOTRANS, 1, 2);
}

TEST_F(SndSeq, RedefinitionKeepsTheNumberAndALocalLumpComesLast)
{
	// Lumps are read in order with the map's last, so One ends with delay 2 and Two with delay 3,
	// each in its first slot.
	ASSERT_EQ(Load({ ":One\n delay 1\nend\n:Two\nend\n", ":One\n delay 2\nend\n" }, ":Two\n delay 3\nend\n"), "");
	EXPECT_EQ(FindSequence("One"), 0);
	EXPECT_EQ(FindSequence("Two"), 1);
	EXPECT_EQ(Sequences.Size(), 2u);
	EXPECT_EQ(Words("One")[0], DWORD(2 << 8 | 6));
	EXPECT_EQ(Words("Two")[0], DWORD(3 << 8 | 6));
}

TEST_F(SndSeq, TheThirdGameGetsItsFixedTranslations)
{
	gameinfo.gametype = GAME_Sorvu;
	// The script has no door, platform or environment lines, so every translation found below
	// comes from the game's fixed table, matched by sequence name.
	ASSERT_EQ(Load({ ":Platform\nend\n:DoorCreak\nend\n:Wind\nend\n:Water\nend\n" }), "");
	int platform = FindSequence("Platform");
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][0], platform);
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][1], platform);
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][3], platform);
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][2], -1);
	EXPECT_EQ(SeqTrans[SEQ_DOOR][3], FindSequence("DoorCreak"));
	EXPECT_EQ(SeqTrans[SEQ_ENVIRONMENT][10], FindSequence("Wind"));
	EXPECT_EQ(SeqTrans[SEQ_PLATFORM][6], FindSequence("Water"));
	EXPECT_EQ(SeqTrans[SEQ_DOOR][6], FindSequence("Water"));
	EXPECT_EQ(SeqTrans[SEQ_DOOR][0], -1);
}

TEST_F(SndSeq, ErrorsStopWithFileAndLine)
{
	const std::pair<const char *, const char *> cases[] = {
		{ ":A\n play door/open\n:B\nend\n", "Script error, \"sounds.wad:SNDSEQ\" line 3:\nS_ParseSndSeq: Nested Script Error" },
		{ ":A\n play door/open\n", "Script error, \"sounds.wad:SNDSEQ\" line 2:\nEnd of file encountered before the final sequence ended." },
		{ ":A\n jump door/open\nend\n", "Script error, \"sounds.wad:SNDSEQ\" line 2:\n" },
		{ ":A\n attenuation loudly\nend\n", "Script error, \"sounds.wad:SNDSEQ\" line 2:\n" },
		{ "[A\n sideways 3\n]\n", "Script error, \"sounds.wad:SNDSEQ\" line 2:\n" },
		{ ":A\n delay\n", "Script error, \"sounds.wad:SNDSEQ\" line 2:\n" },
	};
	for (const auto &c : cases)
	{
		std::string error = Load({ c.first });
		// Only the start is compared, so rows that end after the line number leave the message
		// itself open.
		EXPECT_EQ(error.compare(0, strlen(c.second), c.second), 0) << c.first << "\ngot: " << error;
		UnloadSoundDefs();
	}
}

TEST_F(SndSeq, QueriesOnTheDefinitions)
{
	// The loop's delay of 17 is stored as a bare word with the same value as the end word.
	ASSERT_EQ(Load({ ":Door\n playuntildone door/open\n playloop door/open 17\n stopsound door/stop\n slot Doors\n door 1\nend\n" }), "");
	EXPECT_EQ(SN_GetSequenceSlot(1, SEQ_DOOR), FName("Doors"));
	EXPECT_EQ(SN_GetSequenceSlot(2, SEQ_DOOR), FName(NAME_None));
	SN_MarkPrecacheSounds(1, SEQ_DOOR);
	EXPECT_TRUE(S_sfx[S_FindSound("door/open")].IsUsed);
	EXPECT_TRUE(S_sfx[S_FindSound("door/stop")].IsUsed);
	int n = FindSequence("Door");
	EXPECT_EQ(SN_GetSequenceOffset(n, Sequences[n]->Script + 3), 3);
}

// A restart and the choice count hold their numbers in 24 bits: a sequence with more words than
// that stops the reading instead of compiling a restart that would jump outside its script.
TEST_F(SndSeq, ASequenceTooLongForItsOperandsIsRefused)
{
	// 2^23 words before the restart: its operand would read back as -2^23.
	std::string text = ":Long\n";
	// Each delayonce compiles to two words, so 2^22 of them make 2^23, one more than the largest
	// signed 24-bit operand, 8388607.
	const unsigned onces = 4194304;
	// "delayonce 1" and its newline are 12 characters; the 16 covers the closing lines.
	text.reserve(text.size() + onces * 12 + 16);
	for (unsigned i = 0; i < onces; ++i) text += "delayonce 1\n";
	text += "restart\nend\n";
	std::string error = Load({ text });
	EXPECT_NE(error.find("Sound sequence Long is too long"), std::string::npos) << error;
	// The refused sequence must not stay behind in the table.
	EXPECT_EQ(FindSequence("Long"), -1);
	UnloadSoundDefs();
	// A choice of as many words as the largest operand still fits; one pair more does not.
	const unsigned pairs = 4194303;
	text = "[Big\n";
	// Each choice takes two words: 4194303 pairs make 8388606 words, and one more pair makes
	// 8388608, past the limit.
	for (unsigned i = 0; i < pairs; ++i) text += "0 A\n";
	ASSERT_EQ(Load({ text + "]\n" }), "");
	// The operand counts pairs, not words.
	EXPECT_EQ(GetData(Sequences[FindSequence("Big")]->Script[0]), int(pairs));
	UnloadSoundDefs();
	error = Load({ text + "0 A\n]\n" });
	EXPECT_NE(error.find("Sound sequence Big is too long"), std::string::npos) << error;
}
