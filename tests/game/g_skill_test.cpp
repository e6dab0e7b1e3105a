// Tests of skills: the skill section in both syntaxes with its properties and errors, redefinition
// and the default skill, and the properties game code reads of the current skill.
#include <gtest/gtest.h>
#include <string>

#include "g_mapinfo.h"
#include "c_cvars.h"
#include "gi.h"
#include "w_wad.h"
#include "v_font.h"
#include "support/consolecapture.h"
#include "support/fontlumps.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"

using namespace testsupport;

// Feeds skill definitions as text to the map info parser and checks the resulting AllSkills
// entries, DefaultSkill, and the values G_SkillProperty derives from them. The skill list, the
// level flags and the mounted files are global, so the fixture resets them around each test, and
// table-driven tests reset the skill list again before each row. SkillPropertyTest builds on the
// same fixture and adds the console settings that select a skill or override its values.
class SkillTest : public ::testing::Test
{
protected:
	void SetUp() override { ResetMapInfoState(); }
	void TearDown() override
	{
		ResetMapInfoState();
		level.flags2 = 0;
		Wads.DeleteAll();
	}

	void Parse(const std::string &text) { ParseMapInfoText(dir, text); }
	// Returns nullptr for a name that is not defined. The pointer goes straight into AllSkills, so
	// look the skill up again after a reset or another Parse rather than keeping it.
	static const FSkillInfo *Skill(const char *name)
	{
		for (const FSkillInfo &s : AllSkills)
		{
			if (s.Name == FName(name)) return &s;
		}
		return nullptr;
	}

	TempDir dir;
};

// A respawn time too long for a tic count is clamped, not converted out of range.
TEST_F(SkillTest, HugeRespawnTimesAreClamped)
{
	// Respawn times are given in seconds and stored in tics, 35 to the second: 2 becomes 70.
	// 70000000 seconds would be 2450000000 tics, past INT32_MAX, so even a plain-looking number
	// has to be clamped.
	static const struct { const char *text; int counter; } cases[] = {
		{ "skill a { respawntime = 1e300 }", INT32_MAX },
		{ "skill a { respawntime = 70000000 }", INT32_MAX },
		{ "skill a { respawntime = -1e300 }", INT32_MIN },
		{ "skill a { respawntime = 2 }", 70 },
	};
	for (const auto &c : cases)
	{
		ResetMapInfoState();
		Parse(c.text);
		const FSkillInfo *s = Skill("a");
		ASSERT_NE(s, nullptr) << c.text;
		EXPECT_EQ(s->RespawnCounter, c.counter) << c.text;
	}
}

TEST_F(SkillTest, PropertiesInBothSyntaxes)
{
	const char *texts[] = {
		"skill hard {\n"
		"  ammofactor = 1.5 doubleammofactor = 3 dropammofactor = 0.25 damagefactor = 0.5\n"
		"  fastmonsters slowmonsters disablecheats easybossbrain easykey autousehealth\n"
		"  respawntime = 0.5 respawnlimit = 3 aggressiveness = 0.25 spawnfilter = hard spawnfilter = 1\n"
		"  acsreturn = 7 replaceactor = \"Imp\", \"Demon\" name = \"$HARD\" playerclassname = \"Fighter\", \"Tough\"\n"
		"  picname = \"M_ULTRA\" mustconfirm = \"Sure?\" key = \"U\" textcolor = \"Red\"\n"
		"  monsterhealth = 2 friendlyhealth = 0.5 nopain armorfactor = 0.75 healthfactor = 1.25 noinfighting\n"
		"}",
		"skill hard\n"
		"  ammofactor 1.5 doubleammofactor 3 dropammofactor 0.25 damagefactor 0.5\n"
		"  fastmonsters slowmonsters disablecheats easybossbrain easykey autousehealth\n"
		"  respawntime 0.5 respawnlimit 3 aggressiveness 0.25 spawnfilter hard spawnfilter 1\n"
		"  acsreturn 7 replaceactor Imp Demon name \"$HARD\" playerclassname Fighter Tough\n"
		"  picname M_ULTRA mustconfirm \"Sure?\" key U textcolor Red\n"
		"  monsterhealth 2 friendlyhealth 0.5 nopain armorfactor 0.75 healthfactor 1.25 noinfighting\n",
	};
	for (const char *text : texts)
	{
		// Without this reset the second text would redefine the first skill, and a redefinition
		// keeps the old acsreturn, so an old-syntax acsreturn that was not read would go
		// unnoticed.
		ResetMapInfoState();
		Parse(text);
		const FSkillInfo *s = Skill("hard");
		ASSERT_NE(s, nullptr) << text;
		EXPECT_EQ(s->AmmoFactor, 3 * FRACUNIT / 2) << text;
		EXPECT_EQ(s->DoubleAmmoFactor, 3 * FRACUNIT) << text;
		EXPECT_EQ(s->DropAmmoFactor, FRACUNIT / 4) << text;
		EXPECT_EQ(s->DamageFactor, FRACUNIT / 2) << text;
		EXPECT_TRUE(s->FastMonsters && s->SlowMonsters && s->DisableCheats && s->EasyBossBrain && s->EasyKey &&
			s->AutoUseHealth) << text;
		// Half a second is 17.5 tics, and the fraction is dropped.
		EXPECT_EQ(s->RespawnCounter, 17) << text;
		EXPECT_EQ(s->RespawnLimit, 3) << text;
		// Aggressiveness is stored inverted, as FRACUNIT minus the given value: 0.25 is kept as
		// three quarters.
		EXPECT_EQ(s->Aggressiveness, FRACUNIT * 3 / 4) << text;
		// Repeated spawnfilter lines add up instead of replacing each other: the name hard gives 8
		// and the number 1 gives bit 1.
		EXPECT_EQ(s->SpawnFilter, 8 | 1) << text;
		EXPECT_EQ(s->ACSReturn, 7) << text;
		// A replacement works in one direction. Imp turns into Demon and Demon can be traced back
		// to Imp, but Demon itself has no replacement. The casts are there because Skill hands out
		// a const pointer.
		EXPECT_STREQ(const_cast<FSkillInfo *>(s)->GetReplacement("Imp").GetChars(), "Demon") << text;
		EXPECT_STREQ(const_cast<FSkillInfo *>(s)->GetReplacedBy("Demon").GetChars(), "Imp") << text;
		EXPECT_EQ(const_cast<FSkillInfo *>(s)->GetReplacement("Demon"), NAME_None) << text;
		EXPECT_STREQ(s->MenuName.GetChars(), "$HARD") << text;
		const FString *pcname = const_cast<FSkillInfo *>(s)->MenuNamesForPlayerClass.CheckKey(FName("Fighter"));
		ASSERT_NE(pcname, nullptr) << text;
		EXPECT_STREQ(pcname->GetChars(), "Tough") << text;
		EXPECT_STREQ(s->PicName.GetChars(), "M_ULTRA") << text;
		EXPECT_TRUE(s->MustConfirm) << text;
		EXPECT_STREQ(s->MustConfirmText.GetChars(), "Sure?") << text;
		// The key is given as a capital U and stored in lower case.
		EXPECT_EQ(s->Shortcut, 'u') << text;
		// The parser wraps the colour name in brackets; GetTextColor is tested with names in this
		// same form.
		EXPECT_STREQ(s->TextColor.GetChars(), "[Red]") << text;
		EXPECT_EQ(s->MonsterHealth, 2 * FRACUNIT) << text;
		EXPECT_EQ(s->FriendlyHealth, FRACUNIT / 2) << text;
		EXPECT_TRUE(s->NoPain) << text;
		EXPECT_EQ(s->ArmorFactor, FRACUNIT * 3 / 4) << text;
		EXPECT_EQ(s->HealthFactor, FRACUNIT * 5 / 4) << text;
		EXPECT_EQ(s->Infighting, int(LEVEL2_NOINFIGHTING)) << text;
	}
}

// Each row: the values of one section and what they store.
TEST_F(SkillTest, ValueEdges)
{
	struct Case { const char *props; fixed_t aggressiveness; int filter; bool confirm; const char *confirmtext; };
	// Aggressiveness is limited to the range 0 to 1 before it is inverted, so 1.5 counts as 1 and
	// stores 0, while -2 counts as 0 and stores FRACUNIT. Filter numbers below 1 add no bit, and
	// 33 ends up on the same bit as 1. An unknown filter name is ignored: the three names together
	// give 17, which is 16 plus 1.
	const Case cases[] = {
		{ "aggressiveness = 1.5", 0, 0, false, "" },
		{ "aggressiveness = 0", FRACUNIT, 0, false, "" },
		{ "aggressiveness = -2", FRACUNIT, 0, false, "" },
		{ "spawnfilter = 0 spawnfilter = -3", FRACUNIT, 0, false, "" },
		{ "spawnfilter = 33", FRACUNIT, 1, false, "" },
		{ "spawnfilter = baby spawnfilter = nightmare spawnfilter = other", FRACUNIT, 17, false, "" },
		{ "mustconfirm", FRACUNIT, 0, true, "" },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		Parse(std::string("skill s { ") + c.props + " }");
		const FSkillInfo *s = Skill("s");
		ASSERT_NE(s, nullptr) << c.props;
		EXPECT_EQ(s->Aggressiveness, c.aggressiveness) << c.props;
		EXPECT_EQ(s->SpawnFilter, c.filter) << c.props;
		EXPECT_EQ(s->MustConfirm, c.confirm) << c.props;
		EXPECT_STREQ(s->MustConfirmText.GetChars(), c.confirmtext) << c.props;
	}
	// An old-syntax confirmation takes a quoted text after it, and leaves a plain word alone.
	ResetMapInfoState();
	Parse("skill s mustconfirm fastmonsters\nskill t mustconfirm \"Really?\"");
	EXPECT_TRUE(Skill("s")->FastMonsters);
	EXPECT_STREQ(Skill("s")->MustConfirmText.GetChars(), "");
	EXPECT_STREQ(Skill("t")->MustConfirmText.GetChars(), "Really?");
}

// A redefinition keeps the place and the script number, and resets what it does not give.
TEST_F(SkillTest, RedefinitionKeepsPlaceAndScriptNumber)
{
	Parse("skill a { name = \"A\" }\n"
		"skill b { name = \"B\" fastmonsters acsreturn = 9 }\n"
		"skill c { defaultskill }\n"
		"skill b { name = \"B2\" }\n");
	ASSERT_EQ(AllSkills.Size(), 3u);
	// A skill without acsreturn gets its index in the list as script number: 0 for a, and 2 for c
	// below. The second b gives none either, yet keeps the 9 of the first.
	EXPECT_EQ(AllSkills[0].ACSReturn, 0);
	EXPECT_STREQ(AllSkills[1].MenuName.GetChars(), "B2");
	EXPECT_FALSE(AllSkills[1].FastMonsters);
	EXPECT_EQ(AllSkills[1].ACSReturn, 9);
	EXPECT_EQ(AllSkills[2].ACSReturn, 2);
	EXPECT_EQ(DefaultSkill, 2);

	ResetMapInfoState();
	// Clearing the skills also has to forget the default. Otherwise DefaultSkill would still be an
	// index into a list that has been emptied and filled anew.
	Parse("skill a { }\nskill b { }\nclearskills\nskill c { }");
	ASSERT_EQ(AllSkills.Size(), 1u);
	EXPECT_EQ(DefaultSkill, -1);
}

TEST_F(SkillTest, Errors)
{
	struct Case { const char *text; const char *message; };
	// The message names the skill that already holds the default, not the one being read: in the
	// first row b fails and a is named. The second row shows that redefining the default skill
	// with defaultskill is refused as well.
	const Case cases[] = {
		{ "skill a { defaultskill }\nskill b { defaultskill }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\na is already the default skill\n\n" },
		{ "skill a { defaultskill }\nskill a { defaultskill }",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 2:\na is already the default skill\n\n" },
		{ "skill a { ammofactor = 2",
			"Script error, \"mapinfo1.wad:MAPINFO\" line 1:\nUnexpected end of file in skill definition\n" },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		EXPECT_EQ(ErrorOf([&] { Parse(c.text); }), c.message) << c.text;
	}
	ResetMapInfoState();
	// An unknown property is only reported. Both of its values must be skipped, comma included, or
	// the key after them would not be read.
	std::string out = CaptureConsole([&] { Parse("skill a { bogus = 1, 2 key = \"k\" }"); });
	EXPECT_NE(out.find("Unknown property 'bogus' found in skill definition"), std::string::npos) << out;
	EXPECT_EQ(AllSkills[0].Shortcut, 'k');
}

// The properties that game code reads, with the game options that change them.
class SkillPropertyTest : public SkillTest
{
protected:
	// Settings that already exist are set to 0; the others are created here and remembered in
	// owned, so that TearDown deletes just those.
	void SetUp() override
	{
		SkillTest::SetUp();
		for (const char *name : { "skill", "dmflags", "dmflags2", "infighting" })
		{
			FBaseCVar *var = FindCVar(name, nullptr);
			if (var == nullptr) owned.push_back(new FIntCVar(name, 0, 0));
			else Set(name, 0);
		}
	}
	void TearDown() override
	{
		// The values go back to 0 before the deletion, because Set uses what FindCVar returns
		// without a check and so needs all four settings to exist still.
		for (const char *name : { "skill", "dmflags", "dmflags2", "infighting" }) Set(name, 0);
		for (FBaseCVar *var : owned) delete var;
		owned.clear();
		SkillTest::TearDown();
	}
	static void Set(const char *name, int value)
	{
		UCVarValue v;
		v.Int = value;
		FindCVar(name, nullptr)->ForceSet(v, CVT_Int);
	}
	std::vector<FBaseCVar *> owned;
};

TEST_F(SkillPropertyTest, CurrentSkillProperties)
{
	EXPECT_EQ(G_SkillProperty(SKILLP_DamageFactor), 0);		// no skill defined
	Parse("skill easy { ammofactor = 2 doubleammofactor = 4 totalinfighting acsreturn = 5 name = \"Easy\" }\n"
		"skill hard { fastmonsters respawntime = 2 }\n");
	// Counted in seconds; it applies when the respawn flag is on and the skill has no respawn time
	// of its own, giving 12 * 35 = 420 tics below.
	gameinfo.DefaultRespawnTime = 12;

	Set("skill", 0);
	EXPECT_EQ(G_SkillProperty(SKILLP_AmmoFactor), 2 * FRACUNIT);
	// This flag switches the ammo factor from ammofactor, 2, to doubleammofactor, 4.
	Set("dmflags2", 0x40);
	EXPECT_EQ(G_SkillProperty(SKILLP_AmmoFactor), 4 * FRACUNIT);
	EXPECT_EQ(G_SkillProperty(SKILLP_FastMonsters), 0);
	Set("dmflags", 0x8000);
	EXPECT_EQ(G_SkillProperty(SKILLP_FastMonsters), 1);
	// Set replaces the whole value, so the fast monsters flag from before is off again from here
	// on.
	Set("dmflags", 0x2000);
	EXPECT_EQ(G_SkillProperty(SKILLP_Respawn), 12 * 35);
	EXPECT_EQ(G_SkillProperty(SKILLP_ACSReturn), 5);
	// The skill gives no dropammofactor, and -1 reports that it is unset.
	EXPECT_EQ(G_SkillProperty(SKILLP_DropAmmoFactor), -1);
	EXPECT_STREQ(G_SkillName(), "Easy");

	// The level's infighting rule beats the skill's, which beats the setting.
	EXPECT_EQ(G_SkillProperty(SKILLP_Infight), 1);
	level.flags2 = LEVEL2_NOINFIGHTING;
	EXPECT_EQ(G_SkillProperty(SKILLP_Infight), -1);
	level.flags2 = 0;

	Set("skill", 1);
	EXPECT_EQ(G_SkillProperty(SKILLP_FastMonsters), 1);
	// The respawn flag is still on, but the skill's own 2 seconds win over the game's default of
	// 12.
	EXPECT_EQ(G_SkillProperty(SKILLP_Respawn), 70);
	// This skill names no infighting rule and the level's flags are cleared, so the setting itself
	// decides.
	Set("infighting", -1);
	EXPECT_EQ(G_SkillProperty(SKILLP_Infight), -1);

	// An index outside the list is never used as one.
	Set("skill", 9);
	// Index 9 reads as the last skill, 1, and -4 further down as the first. Reading a property
	// leaves the setting alone; G_VerifySkill is what writes the corrected index back.
	EXPECT_EQ(G_SkillProperty(SKILLP_Respawn), 70);
	G_VerifySkill();
	EXPECT_EQ(FindCVar("skill", nullptr)->GetGenericRep(CVT_Int).Int, 1);
	Set("skill", -4);
	EXPECT_EQ(G_SkillProperty(SKILLP_ACSReturn), 5);
	G_VerifySkill();
	EXPECT_EQ(FindCVar("skill", nullptr)->GetGenericRep(CVT_Int).Int, 0);
}

// A skill's text colour is read by name from the text colour table; none is the menu's own colour.
TEST_F(SkillTest, TextColoursAreFoundByName)
{
	// The colour names are looked up in data from this file; the fixture's TearDown unmounts it
	// again.
	LoadFontTestWad(dir, {});
	FSkillInfo skill;
	skill.Name = "hard";
	EXPECT_EQ(skill.GetTextColor(), CR_UNTRANSLATED);
	skill.TextColor = "[Red]";
	EXPECT_EQ(skill.GetTextColor(), CR_RED);
	skill.TextColor = "[Gold]";
	EXPECT_EQ(skill.GetTextColor(), CR_GOLD);
}
