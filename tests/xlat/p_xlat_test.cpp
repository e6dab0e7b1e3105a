// Tests of translation at load: classic line records into specials, arguments, activation and
// flags (simple types, tag expressions, generalized ranges bit by bit, line flags), classic sector
// types into engine types, the first game's translator file, and a classic map loaded through it.

#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>

#include "xlat.h"
#include "mapdata.h"
#include "g_level.h"
#include "gi.h"
#include "m_swap.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "textures.h"
#include "w_wad.h"
#include "support/texturefixture.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/translator.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

const std::string ResourcesDir = TARVEL_TEST_DATA "/../../resources";

// The translation of one classic record: what the line holds afterwards.
struct Translated
{
	int special;
	DWORD flags;
	DWORD activation;
	int args[5];
	fixed_t alpha;
	std::string printed;
};

Translated Translate(int special, int tag, int flags = 0, int lineindex = -1)
{
	maplinedef_t mld;
	memset(&mld, 0, sizeof(mld));
	mld.special = LittleShort(SWORD(special));
	mld.tag = LittleShort(SWORD(tag));
	mld.flags = LittleShort(WORD(flags));
	line_t line;
	memset((void *)&line, 0, sizeof(line));
	line.Alpha = FRACUNIT;
	memset(line.args, 0x55, sizeof(line.args));
	Translated out;
	out.printed = CaptureConsole([&] { P_TranslateLineDef(&line, &mld, lineindex); });
	out.special = line.special;
	out.flags = line.flags;
	out.activation = line.activation;
	memcpy(out.args, line.args, sizeof(out.args));
	out.alpha = line.Alpha;
	return out;
}

std::string ArgsOf(const Translated &t)
{
	std::string s;
	for (int i = 0; i < 5; i++) s += (i ? "," : "") + std::to_string(t.args[i]);
	return s;
}

class Translation : public testing::Test
{
protected:
	void TearDown() override
	{
		P_ClearTranslator();
		tagManager.Clear();
		Wads.DeleteAll();
	}

	std::string Load(const std::string &text)
	{
		return LoadTestTranslator(dir, { { "xlat/t.txt", text } });
	}

	// Loads the first game's translator from the source tree.
	std::string LoadTolm()
	{
		std::vector<ArchiveEntry> lumps = TranslatorResources(ResourcesDir);
		for (size_t i = 0; i < lumps.size(); i++)
		{
			if (lumps[i].name == "xlat/tolm_base.txt") std::swap(lumps[0], lumps[i]);
		}
		return LoadTestTranslator(dir, lumps);
	}

	TempDir dir;
};

// A translator with one line type per activation type and the extra bits, argument expressions,
// and a line flag table with masks and the negative values.
const char *SimpleTranslator =
	"1 = 0, 11(tag, 16)\n"
	"2 = 1, 11(tag)\n"
	"3 = 2, 11(tag * 2 + 1, tag / (tag - tag), tag % 0, 7)\n"
	"4 = 6 + 16, 11()\n"
	"5 = 4, 11()\n"
	"6 = 14, 11()\n"
	"7 = 10, 11()\n"
	"8 = 8, 11()\n"
	"9 = 3 + 16 + 32, 11()\n"
	"10 = 12, 11()\n"
	"11 = 0 + 16, 11()\n"
	"12 = 2, 11(tag * 0x10000 * 0x8000 / -1, tag * 0x10000 * 0x8000 % -1, -tag, tag & 6 | 1 ^ 8, tag - 3)\n"
	"lineflag 0 = 1; lineflag 1 = 2; lineflag 2 = 4; lineflag 5 = 0x20; lineflag 9 = -1;\n"
	"lineflag 10 = -2; lineflag 12 = -3; lineflag 11 & 0x1ff; lineflag 14 = 0x8000;\n";

}

//==========================================================================
//
// Simple line types
//
//==========================================================================

TEST_F(Translation, ActivationFollowsTheTriggerType)
{
	ASSERT_EQ(Load(SimpleTranslator), "");
	struct Row { int type; DWORD activation; DWORD flags; };
	const Row rows[] = {
		{ 1, SPAC_Cross, 0 },
		{ 2, SPAC_Cross, ML_REPEAT_SPECIAL },
		{ 3, SPAC_Use, 0 },
		{ 4, SPAC_Impact | SPAC_PCross, ML_MONSTERSCANACTIVATE },
		{ 5, SPAC_MCross, 0 },
		{ 6, SPAC_Impact | SPAC_PCross, 0 },
		{ 7, SPAC_PCross, 0 },
		{ 8, SPAC_Push, 0 },
		{ 9, SPAC_Use, ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE | ML_FIRSTSIDEONLY },
		{ 10, SPAC_UseThrough, 0 },
		{ 11, SPAC_Cross, ML_MONSTERSCANACTIVATE },
	};
	for (const Row &r : rows)
	{
		Translated t = Translate(r.type, 7);
		EXPECT_EQ(t.special, 11) << "type " << r.type;
		EXPECT_EQ(t.activation, r.activation) << "type " << r.type;
		EXPECT_EQ(t.flags, r.flags) << "type " << r.type;
	}
	Translated t = Translate(1, 7);
	EXPECT_EQ(ArgsOf(t), "7,16,0,0,0");
}

TEST_F(Translation, ArgumentExpressionsReadTheTag)
{
	ASSERT_EQ(Load(SimpleTranslator), "");
	Translated t = Translate(3, 5);
	EXPECT_EQ(ArgsOf(t), "11,0,0,7,0");
	EXPECT_EQ(t.printed, "Xlat: Division by 0 for line type 3\nXlat: Division by 0 for line type 3\n");

	// The lowest number divided by -1 wraps; its remainder is 0.
	t = Translate(12, 1);
	EXPECT_EQ(ArgsOf(t), std::to_string(INT_MIN) + ",0,-1,9,-2");
	EXPECT_EQ(t.printed, "");
	// Tags are signed.
	t = Translate(12, -2);
	EXPECT_EQ(t.args[2], 2);
	EXPECT_EQ(t.args[4], -5);
}

// A trigger value beyond the trigger bits (from a damaged or hostile add-on) keeps its trigger
// part and never turns a constant argument into expression code that was never stored.
TEST_F(Translation, LargeTriggerValuesStayInTheTriggerBits)
{
	ASSERT_EQ(Load("6=44444444,3()\n7 = 0x7fffffff, 11(4, 5)\n"), "");
	for (int type : { 6, 7 })
	{
		Translated t = Translate(type, 9);
		EXPECT_EQ(ArgsOf(t), type == 6 ? "0,0,0,0,0" : "4,5,0,0,0") << type;
	}
}

TEST_F(Translation, LineFlags)
{
	ASSERT_EQ(Load(SimpleTranslator), "");
	struct Row { int classic; int type; DWORD flags; DWORD activation; fixed_t alpha; };
	const Row rows[] = {
		{ 0x0007, 0, 0x0007, 0, FRACUNIT },
		{ 0x0008, 0, 0, 0, FRACUNIT },							// no entry: dropped
		{ 0x4000, 0, 0x8000, 0, FRACUNIT },
		{ 0x0400, 0, 0, 0, 0xC000 },
		{ 0x1000, 0, 0, 0, 0x4000 },
		{ 0x0801, 0, 0x0001, 0, FRACUNIT },					// the mask bit itself adds nothing
		{ 0x0C01, 0, 0x0001, 0, FRACUNIT },					// the mask takes the translucency bit
		{ 0x0200, 3, 0, SPAC_UseThrough, FRACUNIT },
		{ 0x0A00, 3, 0, SPAC_Use, FRACUNIT },					// the mask takes the pass-use bit
		{ 0x0200, 1, 0, SPAC_Cross, FRACUNIT },				// passing a use on concerns uses only
		{ 0x0020, 9, ML_SECRET | ML_REPEAT_SPECIAL | ML_FIRSTSIDEONLY, SPAC_Use, FRACUNIT },
		{ 0x0020, 4, ML_SECRET | ML_MONSTERSCANACTIVATE, SPAC_Impact | SPAC_PCross, FRACUNIT },
		{ 0x0220, 9, ML_SECRET | ML_REPEAT_SPECIAL | ML_FIRSTSIDEONLY, SPAC_UseThrough, FRACUNIT },
	};
	for (const Row &r : rows)
	{
		Translated t = Translate(r.type, 3, r.classic);
		std::string row = "flags " + std::to_string(r.classic) + " type " + std::to_string(r.type);
		EXPECT_EQ(t.flags, r.flags) << row;
		EXPECT_EQ(t.activation, r.activation) << row;
		EXPECT_EQ(t.alpha, r.alpha) << row;
	}
}

TEST_F(Translation, NoSpecialKeepsTheTagAndUnknownTypesGetNothing)
{
	ASSERT_EQ(Load(SimpleTranslator), "");
	Translated t = Translate(0, -5, 1);
	EXPECT_EQ(t.special, 0);
	EXPECT_EQ(ArgsOf(t), "-5,0,0,0,0");
	EXPECT_EQ(t.flags, 1u);

	for (int type : { 13, 500, 0xFFFF })
	{
		t = Translate(type, 9, 4);
		EXPECT_EQ(t.special, 0) << type;
		EXPECT_EQ(ArgsOf(t), "0,0,0,0,0") << type;
		EXPECT_EQ(t.flags, 4u) << type;
		EXPECT_EQ(t.activation, 0u) << type;
	}
}

TEST_F(Translation, TheTagBecomesTheLinesID)
{
	ASSERT_EQ(Load(SimpleTranslator), "");
	Translate(1, 12, 0, 3);
	Translate(0, 0, 0, 4);
	Translate(1, 13, 0, -1);
	EXPECT_TRUE(tagManager.LineHasID(3, 12));
	EXPECT_TRUE(tagManager.LineHasID(4, 0));
	EXPECT_FALSE(tagManager.LineHasID(5, 13));
}

TEST_F(Translation, WithoutATranslatorTheSharedFlagsPass)
{
	Translated t = Translate(1, 4, 0xFFFF, 2);
	EXPECT_EQ(t.special, 0);
	EXPECT_EQ(t.flags, 0x1FFu);
	EXPECT_EQ(ArgsOf(t), "0,0,0,0,0");
	EXPECT_TRUE(tagManager.LineHasID(2, 4));
	EXPECT_EQ(P_TranslateSectorSpecial(0x1234), 0x1234);
}

//==========================================================================
//
// Generalized ranges
//
//==========================================================================

TEST_F(Translation, GeneralizedRangesDecodeTheTypeBits)
{
	ASSERT_EQ(Load(
		"[Generic_Door] (0x100, 0x1ff) { arg2 = 0x18 [0x00:16, 0x08:32, 0x08:48] arg3 = 0x60 [0:64, 0x20:65] "
		"arg4 |= 0x80 [0x80:1] arg4 |= 0x80 [0x80:2] arg5 = 9 flags |= 0x20 [0x20:16] }\n"
		"[Floor_LowerToLowest] (0x1f0, 0x2ff) { arg2 = 5 flags = 1 }\n"
		"lineflag 9 = -1;"), "");

	struct Row { int type; int special; const char *args; DWORD activation; DWORD flags; int classic; };
	const Row rows[] = {
		{ 0x100, 202, "7,16,64,0,9", SPAC_Cross, 0, 0 },
		{ 0x101, 202, "7,16,64,0,9", SPAC_Cross, ML_REPEAT_SPECIAL, 0 },
		{ 0x102, 202, "7,16,64,0,9", SPAC_Use, 0, 0 },
		{ 0x103, 202, "7,16,64,0,9", SPAC_Use, ML_REPEAT_SPECIAL, 0 },
		{ 0x104, 202, "7,16,64,0,9", SPAC_Impact, 0, 0 },
		{ 0x105, 202, "7,16,64,0,9", SPAC_Impact, ML_REPEAT_SPECIAL, 0 },
		{ 0x106, 202, "7,16,192,0,9", SPAC_Use, 0, 0 },		// by hand: the tag names the light
		{ 0x107, 202, "7,16,192,0,9", SPAC_Use, ML_REPEAT_SPECIAL, 0 },
		{ 0x102, 202, "7,16,64,0,9", SPAC_UseThrough, 0, 0x200 },
		{ 0x10A, 202, "7,48,64,0,9", SPAC_Use, 0, 0 },			// the last matching pair wins
		{ 0x1A2, 202, "7,16,65,3,9", SPAC_Use, ML_MONSTERSCANACTIVATE, 0 },	// OR-ed results add up
		{ 0x120, 202, "7,16,65,0,9", SPAC_AnyCross, ML_MONSTERSCANACTIVATE, 0 },
		{ 0x121, 202, "7,16,65,0,9", SPAC_AnyCross, ML_MONSTERSCANACTIVATE | ML_REPEAT_SPECIAL, 0 },
		{ 0x1F0, 202, "7,0,0,3,9", SPAC_AnyCross, ML_MONSTERSCANACTIVATE, 0 },	// the first range wins
		{ 0x200, 21, "7,5,0,0,0", SPAC_Cross, ML_REPEAT_SPECIAL, 0 },	// flags = 1 assigns repeatable
		{ 0x206, 21, "0,5,0,0,0", SPAC_Use, ML_REPEAT_SPECIAL, 0 },	// by hand: no tag
		{ 0x300, 0, "0,0,0,0,0", 0, 0, 0 },
	};
	for (const Row &r : rows)
	{
		Translated t = Translate(r.type, 7, r.classic);
		std::string row = "type " + std::to_string(r.type);
		EXPECT_EQ(t.special, r.special) << row;
		EXPECT_EQ(ArgsOf(t), r.args) << row;
		EXPECT_EQ(t.activation, r.activation) << row;
		EXPECT_EQ(t.flags, r.flags) << row;
	}
}

//==========================================================================
//
// Sectors
//
//==========================================================================

TEST_F(Translation, SectorTypesAndBitFields)
{
	ASSERT_EQ(Load("sector bitmask 0x60 <<= 3; sector bitmask 0x3c0 >>= 2; sector bitmask 0xf000 clear; "
		"sector bitmask 0x0c00; sector bitmask 0x30000 <<= 31;\n"
		"sector 1 = 65; sector 2 = 66 nobitmask; sector 9 = 1024; sector 15 = 0;"), "");
	struct Row { int classic; int engine; };
	const Row rows[] = {
		{ 0, 0 }, { 1, 65 }, { 2, 66 }, { 9, 1024 }, { 5, 0 },
		{ 0x21, 0x100 | 65 },			// bits go with a type that allows them
		{ 0x22, 0x100 },				// a type that forbids bits is dropped
		{ 0x40, 0x10 },					// the last declared field takes shared bits first
		{ 0x80, 0x20 },
		{ 0xF001, 65 },					// cleared bits go
		{ 0x0C01, 0x0C00 | 65 },		// unshifted bits stay
		{ 16, 16 },						// above the table: kept with the bits
		{ 0x70, 0x110 },
		{ 0x10000, 0 },					// shifted out of the word
	};
	for (const Row &r : rows)
	{
		EXPECT_EQ(P_TranslateSectorSpecial(r.classic), r.engine) << "type " << r.classic;
	}
}

//==========================================================================
//
// The first game's translator
//
//==========================================================================

TEST_F(Translation, FirstGameTranslatorLoadsCleanly)
{
	EXPECT_EQ(LoadTolm(), "");
	EXPECT_EQ(SimpleLineTranslations.Size(), 273u);
	EXPECT_EQ(NumFrapish, 7);
	EXPECT_EQ(SectorTranslations.Size(), 32u);
	EXPECT_EQ(SectorMasks.Size(), 2u);

	// Every classic and extended type from 1 to 272 is translated, but for those without a meaning.
	for (int type = 1; type <= 272; type++)
	{
		if (type == 270) continue;
		EXPECT_NE(SimpleLineTranslations[type].special, 0) << "type " << type;
	}
}

TEST_F(Translation, FirstGameLineTypes)
{
	ASSERT_EQ(LoadTolm(), "");
	struct Row { int type; int special; const char *args; DWORD activation; DWORD flags; };
	const Row rows[] = {
		{ 1, 12, "0,16,150,0,0", SPAC_Use, ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE },
		{ 2, 11, "9,16,0,0,0", SPAC_Cross, 0 },
		{ 26, 13, "0,16,150,130,0", SPAC_Use, ML_REPEAT_SPECIAL },
		{ 32, 13, "0,16,0,130,0", SPAC_Use, 0 },
		{ 46, 11, "9,16,0,0,0", SPAC_Impact | SPAC_PCross, ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE },
		{ 117, 12, "0,64,150,0,0", SPAC_Use, ML_REPEAT_SPECIAL },
		{ 10, 206, "9,32,105,0,0", SPAC_Cross, ML_MONSTERSCANACTIVATE },
		{ 62, 206, "9,32,105,0,0", SPAC_Use, ML_REPEAT_SPECIAL },
		{ 53, 207, "9,8,105,0,0", SPAC_Cross, 0 },
		{ 11, 243, "0,0,0,0,0", SPAC_Use, 0 },
		{ 52, 243, "0,0,0,0,0", SPAC_Cross, 0 },
		{ 51, 244, "0,0,0,0,0", SPAC_Use, 0 },
		{ 197, 243, "0,0,0,0,0", SPAC_Impact | SPAC_PCross, 0 },
		{ 39, 70, "0,9,0,0,0", SPAC_Cross, ML_MONSTERSCANACTIVATE | ML_FIRSTSIDEONLY },
		{ 97, 70, "0,9,0,0,0", SPAC_Cross, ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE | ML_FIRSTSIDEONLY },
		{ 125, 70, "0,9,0,0,0", SPAC_MCross, ML_FIRSTSIDEONLY },
		{ 207, 71, "0,0,9,1,0", SPAC_Cross, ML_MONSTERSCANACTIVATE | ML_FIRSTSIDEONLY },
		{ 244, 215, "0,9,0,0,0", SPAC_Cross, ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE | ML_FIRSTSIDEONLY },
		{ 8, 217, "9,2,8,0,0", SPAC_Cross, 0 },
		{ 9, 250, "9,4,4,0,0", SPAC_Use, 0 },
		{ 36, 242, "9,32,136,0,0", SPAC_Cross, 0 },
		{ 40, 251, "9,8,8,1998,0", SPAC_Cross, 0 },
		{ 73, 196, "9,8,8,10,0", SPAC_Cross, ML_REPEAT_SPECIAL },
		{ 17, 232, "9,5,35,0,0", SPAC_Cross, 0 },
		{ 48, 100, "64,0,0,0,0", SPAC_Cross, 0 },
		{ 253, 223, "9,4,2,0,0", SPAC_Cross, 0 },
		{ 260, 208, "9,168,0,0,0", SPAC_Cross, 0 },
		{ 271, 190, "9,255,0,0,0", SPAC_Cross, 0 },		// sky transfer, drawn mirrored
		{ 272, 190, "9,255,1,0,0", SPAC_Cross, 0 },		// sky transfer, not mirrored
	};
	for (const Row &r : rows)
	{
		Translated t = Translate(r.type, 9);
		std::string row = "type " + std::to_string(r.type);
		EXPECT_EQ(t.special, r.special) << row;
		EXPECT_EQ(ArgsOf(t), r.args) << row;
		EXPECT_EQ(t.activation, r.activation) << row;
		EXPECT_EQ(t.flags, r.flags) << row;
	}

	// The shared classic flags, the pass-use bit and the editors' stray bit 11.
	Translated t = Translate(1, 0, 0x01DF);
	EXPECT_EQ(t.flags, 0x1DFu | ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE);
	// A secret door gives itself away to no monster.
	t = Translate(1, 0, ML_SECRET);
	EXPECT_EQ(t.flags, DWORD(ML_SECRET | ML_REPEAT_SPECIAL));
	t = Translate(62, 0, 0x0200);
	EXPECT_EQ(t.activation, DWORD(SPAC_UseThrough));
	t = Translate(62, 0, 0x0A00);
	EXPECT_EQ(t.activation, DWORD(SPAC_Use));
}

TEST_F(Translation, FirstGameGeneralizedTypes)
{
	ASSERT_EQ(LoadTolm(), "");
	struct Row { int type; int special; const char *args; DWORD activation; DWORD flags; };
	const Row rows[] = {
		// Door: SR, normal speed, open and stay, monsters, 4 seconds.
		{ 0x3DAB, 202, "9,32,65,34,0", SPAC_Use, ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE },
		// Door by hand (DR), turbo, close-wait-open, 30 seconds.
		{ 0x3F5F, 202, "9,128,194,240,0", SPAC_Use, ML_REPEAT_SPECIAL },
		// Floor: W1, fast, up, next floor, texture only from the numeric model, crushing.
		{ 0x7970, 200, "9,32,0,3,30", SPAC_Cross, 0 },
		// Floor: WR, slow, down, 24 units, no change, monsters.
		{ 0x6321, 200, "9,8,24,0,0", SPAC_AnyCross, ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE },
		// Floor: G1, turbo, down to the lowest ceiling, change texture and type from the trigger.
		{ 0x6D9C, 200, "9,64,0,4,3", SPAC_Impact, 0 },
		// Ceiling: S1, slow, down to the floor.
		{ 0x4202, 201, "9,8,0,5,0", SPAC_Use, 0 },
		// Ceiling: SR, normal, up by 32.
		{ 0x43CB, 201, "9,16,32,0,8", SPAC_Use, ML_REPEAT_SPECIAL },
		// Locked door by hand, fast, blue skull only.
		{ 0x3957, 202, "9,64,192,34,5", SPAC_Use, ML_REPEAT_SPECIAL },
		// Locked door: S1, red card or skull, open and stay.
		{ 0x3A62, 202, "9,16,65,34,129", SPAC_Use, 0 },
		// Locked door: W1, any key; all three colours.
		{ 0x3800, 202, "9,16,64,34,100", SPAC_Cross, 0 },
		{ 0x3BC0, 202, "9,16,64,34,229", SPAC_Cross, 0 },
		{ 0x39C0, 202, "9,16,64,34,101", SPAC_Cross, 0 },
		// Lift: W1, turbo, monsters, 10 seconds, perpetual.
		{ 0x37F8, 203, "9,128,80,4,0", SPAC_AnyCross, ML_MONSTERSCANACTIVATE },
		// Lift: SR, slow, 1 second, down to the lowest floor.
		{ 0x3403, 203, "9,16,8,1,0", SPAC_Use, ML_REPEAT_SPECIAL },
		// Stairs: S1, slow, 16 units, up, ignoring textures.
		{ 0x3382, 204, "9,2,16,3,0", SPAC_Use, 0 },
		// Crusher: SR, normal, silent.
		{ 0x2FCB, 205, "9,16,16,1,10", SPAC_Use, ML_REPEAT_SPECIAL },
		// Crusher: GR, slow, loud.
		{ 0x2F85, 205, "9,8,8,0,10", SPAC_Impact, ML_REPEAT_SPECIAL },
	};
	for (const Row &r : rows)
	{
		Translated t = Translate(r.type, 9);
		std::string row = "type " + std::to_string(r.type);
		EXPECT_EQ(t.special, r.special) << row;
		EXPECT_EQ(ArgsOf(t), r.args) << row;
		EXPECT_EQ(t.activation, r.activation) << row;
		EXPECT_EQ(t.flags, r.flags) << row;
	}
}

TEST_F(Translation, FirstGameSectorTypes)
{
	ASSERT_EQ(LoadTolm(), "");
	struct Row { int classic; int engine; };
	const Row rows[] = {
		{ 0, 0 }, { 1, 65 }, { 4, 68 }, { 9, 0x400 }, { 11, 75 }, { 17, 81 }, { 18, 0 }, { 31, 0 },
		{ 0x20, 0x100 }, { 0x40, 0x200 }, { 0x60 | 7, 0x300 | 71 }, { 0x80, 0x400 }, { 0x29, 0x500 },
		{ 0x100, 0x800 }, { 0x200, 0x1000 }, { 0x3E0 | 8, 0x1F00 | 72 }, { 0xFC00 | 2, 66 },
	};
	for (const Row &r : rows)
	{
		EXPECT_EQ(P_TranslateSectorSpecial(r.classic), r.engine) << "type " << r.classic;
	}
}

//==========================================================================
//
// A classic map loaded through the first game's translator
//
//==========================================================================

TEST_F(Translation, ClassicMapLoadsWithTranslatedLines)
{
	gameinfo.gametype = GAME_Tolm;
	level = FLevelLocals();
	TexMan.Init();
	for (const char *flat : { "FLOOR0", "CEIL0" })
	{
		TexMan.AddTexture(testsupport::NewSolidTexture(flat, TEXUSE_Flat, 64, 64));
	}
	TexMan.AddTexture(testsupport::NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
	TexMan.AddTexture(testsupport::NewSolidTexture("DOOR0", TEXUSE_Wall, 64, 72));

	MapBuilder builder = TwoRoomsWithDoor();
	builder.Sectors[0].special = 0x80 | 9;		// a secret with the extended engine's bit too
	builder.Lines[0].special = 39;				// a teleporter line
	builder.Lines[0].tag = 3;
	builder.Lines[1].special = 0x3DAB;			// a generalized door

	std::vector<ZipEntry> entries;
	for (const ArchiveEntry &lump : TranslatorResources(ResourcesDir))
	{
		entries.push_back(MakeZipEntry(lump.name, lump.data));
	}
	MountWads(dir, { BuildZip(entries), builder.Wad("MAP01") });
	P_ClearTranslator();
	EXPECT_EQ(CaptureConsole([] { P_LoadTranslator("xlat/tolm_base.txt"); }), "");

	std::unique_ptr<MapData> map(P_OpenMapData("MAP01", false));
	ASSERT_NE(map, nullptr);
	CaptureConsole([&] { P_LoadBinaryMap(map.get()); });

	ASSERT_EQ(numlines, 14);
	for (int i : { int(DoorLineA), int(DoorLineB) })
	{
		const line_t &door = lines[i];
		EXPECT_EQ(door.special, 12) << "line " << i;
		EXPECT_EQ(door.args[0], 0) << "line " << i;
		EXPECT_EQ(door.args[1], 16) << "line " << i;
		EXPECT_EQ(door.args[2], 150) << "line " << i;
		EXPECT_EQ(door.activation, DWORD(SPAC_Use)) << "line " << i;
		EXPECT_TRUE(door.flags & ML_TWOSIDED) << "line " << i;
		EXPECT_TRUE(door.flags & ML_REPEAT_SPECIAL) << "line " << i;
		EXPECT_TRUE(door.flags & ML_MONSTERSCANACTIVATE) << "line " << i;
	}
	EXPECT_EQ(lines[0].special, 70);
	EXPECT_EQ(lines[0].args[1], 3);
	EXPECT_TRUE(lines[0].flags & ML_FIRSTSIDEONLY);
	EXPECT_TRUE(lines[0].flags & ML_BLOCKING);
	EXPECT_TRUE(tagManager.LineHasID(0, 3));
	EXPECT_EQ(lines[1].special, 202);
	EXPECT_EQ(lines[1].args[2], 65);
	EXPECT_EQ(sectors[0].special, 0x400);

	map.reset();
	P_FreeLevelData();
	TexMan.DeleteAll();
	gameinfo.gametype = 0;
	level = FLevelLocals();
}
