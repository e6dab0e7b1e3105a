// Old-style decorations: the keywords of each kind of definition, frame strings and the states they
// become, the errors with their exact texts, and the classes spawned on a small map: a breakable
// decoration dying, burning and freezing, a projectile exploding, a pickup running its special.

#include <limits.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "olddecorations.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_missile.h"
#include "r_translate.h"
#include "renderstyle.h"
#include "s_sound.h"
#include "thingdef.h"

using namespace testsupport;

// The pickup test turns item respawning on through this server setting, and TearDown puts it back
// to 0.
EXTERN_CVAR(Int, dmflags);

namespace
{

// In the result, ok is false when the load failed, error holds the message that ended it, and
// printed holds the console text, where errors that are merely counted appear.
LoadedDefinitions Load(const std::string &text)
{
	return LoadDefinitions(text);
}

// An unknown name gives null, which is also what a state without an action holds. Names passed
// here therefore have to be real action functions, or a comparison with an empty state would pass.
actionf_p Action(const char *name)
{
	PSymbolActionFunction *f = FindGlobalActionFunction(name);
	return f != nullptr ? f->Function : nullptr;
}

// The true asks for an exact match, so a request for Death.Fire is not answered with the plain
// Death state when the class has no burn frames.
FState *Label(const char *cls, const char *label)
{
	return Info(cls)->FindStateByString(label, true);
}

// The sounds the keywords name, made known before the definitions are read.
void DefineTestSounds()
{
	// Entry 0 is no sound.
	if (S_sfx.Size() == 0)
	{
		// The lookup below returns 0 for an unknown name, so a real sound in entry 0 could not be
		// told from a missing one. The empty name takes that entry first.
		S_AddSoundLump("", -1);
	}
	for (const char *name : { "old/death", "old/burn", "old/spawn", "old/pickup" })
	{
		// The lookup without the hash walks the table itself, so it also sees entries added since
		// the hash was last built. The check keeps a second call from adding the same names twice.
		if (S_FindSoundNoHash(name) == 0)
		{
			// The lump number -1 leaves the sound without data. The tests compare sound numbers,
			// so a name is enough.
			S_AddSoundLump(name, -1);
		}
	}
	// The keywords and the checks find sounds through the hash, which does not contain the new
	// entries until it is rebuilt here.
	S_HashSounds();
}

}

//==========================================================================
//
// Keywords
//
//==========================================================================

// Each row: the kind word (empty for a plain decoration), the keyword lines, and what the class
// that results must have.
struct KeywordCase
{
	const char *kind;
	const char *lines;
	// Called after a successful load with the defaults and the info of the class OldThing. Values
	// kept per actor are read from def; numbers, states and metadata are read from info.
	std::function<void(AActor *def, FActorInfo *info)> check;
};

TEST(OldDecorationKeywords, EachKeywordSetsItsValue)
{
	DefineTestSounds();
	// Numbers out of range are clamped here, not refused: Alpha 0.25 is 16384 of 65536, 3 becomes
	// 65536 and -2 becomes 0. Mass 50.9 drops its fraction. Damage 1073741829 is 0x40000005, and
	// the clamp to 0x3FFFFFFF keeps bit 0x40000000 clear, the bit that marks a damage expression.
	const KeywordCase cases[] = {
		{ "", "TolmEdNum 5003", [](AActor *, FActorInfo *info) { EXPECT_EQ(info->TolmEdNum, 5003); } },
		{ "pickup", "TolmEdNum -1", [](AActor *, FActorInfo *info) { EXPECT_EQ(info->TolmEdNum, -1); } },
		{ "projectile", "SpawnNum 255", [](AActor *, FActorInfo *info) { EXPECT_EQ(info->SpawnID, 255); } },
		{ "", "Sprite barl", [](AActor *, FActorInfo *info) {
			// The name is written in lower case and must match BARL. The false makes the lookup
			// search for an existing sprite name without adding one.
			EXPECT_EQ(info->ClassStates[0].Sprite, GetSpriteIndex("BARL", false));
		} },
		{ "breakable", "Sprite BARL\nDeathSprite BEXP", [](AActor *, FActorInfo *info) {
			// Sprite covers the spawn states and DeathSprite the death states, so both must be
			// checked to see that neither spills over into the other.
			EXPECT_EQ(info->ClassStates[0].Sprite, GetSpriteIndex("BARL", false));
			EXPECT_EQ(Label(info->Class->TypeName, "Death")->Sprite, GetSpriteIndex("BEXP", false));
		} },
		{ "", "Alpha 0.25", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->alpha, 16384); } },
		{ "", "Alpha 3", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->alpha, 65536); } },
		{ "", "Alpha -2", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->alpha, 0); } },
		{ "", "Scale 0.5", [](AActor *def, FActorInfo *) {
			// One number sets both axes: 0.5 times 65536 is 32768.
			EXPECT_EQ(def->scaleX, 32768);
			EXPECT_EQ(def->scaleY, 32768);
		} },
		{ "", "RenderStyle STYLE_Add", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->RenderStyle, LegacyRenderStyles[STYLE_Add]); } },
		{ "", "RenderStyle style_none", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->RenderStyle, LegacyRenderStyles[STYLE_None]); } },
		{ "", "RenderStyle STYLE_Stencil", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->RenderStyle, LegacyRenderStyles[STYLE_Stencil]); } },
		{ "", "Radius 20.5\nHeight 40", [](AActor *def, FActorInfo *) {
			EXPECT_EQ(def->radius, 20 * FRACUNIT + FRACUNIT / 2);
			EXPECT_EQ(def->height, 40 * FRACUNIT);
		} },
		{ "breakable", "Height 40", [](AActor *, FActorInfo *info) {
			EXPECT_EQ(info->Class->Meta.GetMetaFixed(AMETA_DeathHeight), 40 * FRACUNIT) << "the height when none is given";
		} },
		{ "breakable", "DeathHeight 12.5", [](AActor *, FActorInfo *info) {
			EXPECT_EQ(info->Class->Meta.GetMetaFixed(AMETA_DeathHeight), 12 * FRACUNIT + FRACUNIT / 2);
		} },
		{ "breakable", "Height 30\nBurnDeathFrames \"FG\"", [](AActor *, FActorInfo *info) {
			// BurnHeight is absent, so the burn height is taken from Height 30, just as the death
			// height is in the rows above.
			EXPECT_EQ(info->Class->Meta.GetMetaFixed(AMETA_BurnHeight), 30 * FRACUNIT);
		} },
		{ "breakable", "BurnHeight 6\nBurnDeathFrames \"FG\"", [](AActor *, FActorInfo *info) {
			EXPECT_EQ(info->Class->Meta.GetMetaFixed(AMETA_BurnHeight), 6 * FRACUNIT);
		} },
		{ "breakable", "Health 77", [](AActor *def, FActorInfo *) {
			EXPECT_EQ(def->health, 77);
			// No flag line asks for this: the kind breakable makes the class shootable by itself,
			// since otherwise its death frames could not be reached by damage.
			EXPECT_TRUE(def->flags & MF_SHOOTABLE);
		} },
		{ "projectile", "ExplosionRadius 96\nExplosionDamage 40\nDoNotHurtShooter", [](AActor *, FActorInfo *info) {
			// The explosion values have no field in the actor and go into the class metadata.
			// DoNotHurtShooter takes no value and is stored as 1.
			EXPECT_EQ(info->Class->Meta.GetMetaInt(ACMETA_ExplosionRadius), 96);
			EXPECT_EQ(info->Class->Meta.GetMetaInt(ACMETA_ExplosionDamage), 40);
			EXPECT_EQ(info->Class->Meta.GetMetaInt(ACMETA_DontHurtShooter), 1);
		} },
		{ "projectile", "Damage 5\nSpeed 12.5\nDamageType Fire", [](AActor *def, FActorInfo *) {
			EXPECT_EQ(def->Damage, 5);
			EXPECT_EQ(def->Speed, 12 * FRACUNIT + FRACUNIT / 2);
			EXPECT_EQ(def->DamageType, FName("Fire"));
			// Both flags come from the kind word projectile; the row's lines do not name them.
			EXPECT_TRUE(def->flags & MF_MISSILE);
			EXPECT_TRUE(def->flags & MF_DROPOFF);
		} },
		{ "projectile", "DamageType normal", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->DamageType, NAME_None); } },
		// A number with the mark of a damage expression would run another definition's one.
		{ "projectile", "Damage 1073741829", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->Damage, 0x3FFFFFFF); } },
		{ "", "Mass 50.9", [](AActor *def, FActorInfo *) { EXPECT_EQ(def->Mass, 50); } },
		{ "", "Translation1 2", [](AActor *def, FActorInfo *) {
			// Translation1 picks one of the standard tables by index; 2 is the highest it accepts,
			// and the error table below checks that 3 is refused.
			EXPECT_EQ(def->Translation, DWORD(TRANSLATION(TRANSLATION_Standard, 2)));
		} },
		{ "", "Translation2 65534", [](AActor *def, FActorInfo *) {
			// 65534 is the highest accepted number; the error table below checks that 65535 is
			// refused. The same number lands in the level-scripted table here, not in the standard
			// one.
			EXPECT_EQ(def->Translation, DWORD(TRANSLATION(TRANSLATION_LevelScripted, 65534)));
		} },
		{ "breakable", "DeathSound \"old/death\"\nBurnDeathSound \"old/burn\"", [](AActor *def, FActorInfo *) {
			EXPECT_EQ(def->DeathSound, FSoundID(S_FindSound("old/death")));
			// The burn sound is stored in ActiveSound because the first burn state plays it with
			// A_ActiveSound, leaving DeathSound free for the ordinary death.
			EXPECT_EQ(def->ActiveSound, FSoundID(S_FindSound("old/burn")));
			// Had the names not been registered, both sides of the comparisons above would be
			// sound 0 and still agree, so this check demands a real sound.
			EXPECT_NE(int(def->DeathSound), 0);
		} },
		{ "projectile", "DeathSound old/death\nSpawnSound old/spawn", [](AActor *def, FActorInfo *) {
			EXPECT_EQ(def->DeathSound, FSoundID(S_FindSound("old/death")));
			EXPECT_EQ(def->SeeSound, FSoundID(S_FindSound("old/spawn")));
			EXPECT_NE(int(def->SeeSound), 0);
		} },
		{ "projectile", "TolmBounce", [](AActor *def, FActorInfo *) { EXPECT_EQ(int(def->BounceFlags), BOUNCE_TolmCompat); } },
		{ "projectile", "UmbraneBounce", [](AActor *def, FActorInfo *) { EXPECT_EQ(int(def->BounceFlags), BOUNCE_UmbraneCompat); } },
		{ "projectile", "SorvuBounce", [](AActor *def, FActorInfo *) { EXPECT_EQ(int(def->BounceFlags), BOUNCE_SorvuCompat); } },
		{ "pickup", "PickupSound \"old/pickup\"\nPickupMessage \"A medal!\"\nRespawns", [](AActor *def, FActorInfo *info) {
			// The casts below are valid only for a class descended from AFakeInventory, so a
			// failure here has to leave the check before they are reached.
			ASSERT_TRUE(info->Class->IsDescendantOf(RUNTIME_CLASS(AFakeInventory)));
			EXPECT_EQ(static_cast<AInventory *>(def)->PickupSound, FSoundID(S_FindSound("old/pickup")));
			EXPECT_STREQ(info->Class->Meta.GetMetaString(AIMETA_PickupMessage), "A medal!");
			EXPECT_TRUE(static_cast<AFakeInventory *>(def)->Respawnable);
			EXPECT_TRUE(def->flags & MF_SPECIAL);
		} },
		{ "pickup", "", [](AActor *def, FActorInfo *) { EXPECT_FALSE(static_cast<AFakeInventory *>(def)->Respawnable); } },
		// Words that are no keyword of the kind set flags.
		{ "", "SOLID\nfloatbob\nNOGRAVITY", [](AActor *def, FActorInfo *) {
			EXPECT_TRUE(def->flags & MF_SOLID);
			EXPECT_TRUE(def->flags & MF_NOGRAVITY);
			EXPECT_TRUE(def->flags2 & MF2_FLOATBOB);
			// A plain decoration gets neither the shootable flag of a breakable one nor the
			// missile flag of a projectile.
			EXPECT_FALSE(def->flags & MF_SHOOTABLE);
			EXPECT_FALSE(def->flags & MF_MISSILE);
		} },
		{ "pickup", "COUNTITEM", [](AActor *def, FActorInfo *) { EXPECT_TRUE(def->flags & MF_COUNTITEM); } },
	};
	for (const KeywordCase &c : cases)
	{
		// A breakable decoration is refused without DeathFrames, so its rows need them in the
		// common part. Other kinds would take the word for an unknown flag.
		std::string frames = strcmp(c.kind, "breakable") == 0 ? "Frames \"AB\"\nDeathFrames \"CDE\"\n" : "Frames \"AB\"\n";
		// The keyword lines come after the frames, so Sprite and DeathSprite must also work on
		// frames already read. The row with SpawnNum gives: projectile OldThing { Frames "AB"
		// SpawnNum 255 }.
		std::string text = std::string(c.kind) + (*c.kind != 0 ? " " : "") + "OldThing\n{\n" + frames + c.lines + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		ASSERT_TRUE(loaded.ok) << text << "\n" << loaded.error << loaded.printed;
		SCOPED_TRACE(text);
		c.check(Defaults("OldThing"), Info("OldThing"));
		// Zero ties the class to no particular game.
		EXPECT_EQ(Info("OldThing")->AllowedGames, 0);
	}
}

// Each row: a float keyword's value and the 16.16 value it must give. Values past what 16.16 holds
// saturate, also those just below 32768 that single precision rounds up to it.
TEST(OldDecorationKeywords, FixedPointValuesSaturate)
{
	// In single precision, numbers just below 32768 are 1/512 apart, so 32767.9999 rounds to
	// 32768. Times 65536 that is 2147483648, one more than INT_MAX, and it must saturate instead
	// of wrapping to a negative value. 32767.5 is exact and gives 2147450880.
	static const struct { const char *value; fixed_t expected; } cases[] = {
		{ "32767.5", 32767 * FRACUNIT + FRACUNIT / 2 },
		{ "32767.9999", INT_MAX },
		{ "-32767.9999", INT_MIN },
		{ "40000", INT_MAX },
		{ "-1e300", INT_MIN },
	};
	for (const auto &c : cases)
	{
		// The same value goes to three keywords, since a conversion without the clamp in any one
		// of them would go unnoticed if only another were tested.
		std::string text = std::string("projectile Spark {\n Frames \"AB\"\n Radius ") + c.value + "\n Speed " + c.value +
			"\n Scale " + c.value + "\n}";
		LoadedDefinitions loaded = Load(text);
		ASSERT_TRUE(loaded.ok) << text << loaded.error << loaded.printed;
		AActor *def = Defaults("Spark");
		EXPECT_EQ(def->radius, c.expected) << c.value;
		EXPECT_EQ(def->Speed, c.expected) << c.value;
		EXPECT_EQ(def->scaleX, c.expected) << c.value;
	}
}

// The pickup class's property gives full definitions the same switch as the keyword.
TEST(OldDecorationKeywords, TheRespawnsPropertyOfFullDefinitions)
{
	// Plain shows that the switch is off by default, so Token can only have it from the property.
	LoadedDefinitions loaded = Load("actor Token : FakeInventory { FakeInventory.Respawns }\nactor Plain : FakeInventory {}");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_TRUE(static_cast<AFakeInventory *>(Defaults("Token"))->Respawnable);
	EXPECT_FALSE(static_cast<AFakeInventory *>(Defaults("Plain"))->Respawnable);
}

// A keyword of another kind is a flag name there, and so unknown.
TEST(OldDecorationKeywords, KeywordsOfOtherKindsAreFlagNames)
{
	static const char *const cases[][2] = {
		{ "", "PickupSound \"old/pickup\"" },
		{ "", "Health 10" },
		{ "pickup", "DeathFrames \"C\"" },
		{ "projectile", "IceDeathFrames \"C\"" },
		{ "breakable", "Speed 10" },
		{ "breakable", "Respawns" },
	};
	for (const auto &c : cases)
	{
		// Cuts the value off: "Health 10" becomes "Health", and "Respawns", which has no space,
		// stays whole. A flag takes no value, so a leftover 10 would be read as a further word and
		// disturb the error count of one.
		std::string keyword(c[1], strcspn(c[1], " "));
		std::string frames = strcmp(c[0], "breakable") == 0 ? "Frames \"AB\"\nDeathFrames \"CDE\"\n" : "Frames \"AB\"\n";
		std::string text = std::string(c[0]) + " OldThing\n{\n" + frames + keyword + "\n}\n";
		LoadedDefinitions loaded = Load(text);
		EXPECT_FALSE(loaded.ok) << text;
		EXPECT_NE(loaded.printed.find("\"" + keyword + "\" is an unknown flag"), std::string::npos) << text << loaded.printed;
		// An unknown flag does not stop the load. It is printed and counted, and the count becomes
		// the final error once the text has been read.
		EXPECT_EQ(loaded.error, "1 errors while parsing DECORATE scripts") << text;
	}
}

// The keywords and kind words ignore case, and definitions sit among full ones in the same lump.
TEST(OldDecorationKeywords, CaseIsIgnoredAndBothSyntaxesMix)
{
	// The full definition after Urn and the old one after that show that the parser finds its
	// place again after each closing brace, and that a word that is no kind, here Lamp, starts a
	// plain decoration.
	LoadedDefinitions loaded = Load(
		"actor Full { health 5 }\n"
		"BREAKABLE Urn\n{\n  tolmednum 7001\n  FRAMES \"A\"\n  deathframes \"BC\"\n}\n"
		"actor AfterUrn : Full {}\n"
		"Lamp { frames \"AB\" }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	EXPECT_EQ(Info("Urn")->TolmEdNum, 7001);
	// An old-style definition has no way to name a parent, so its class derives directly from the
	// base actor.
	EXPECT_EQ(Class("Urn")->ParentClass, RUNTIME_CLASS(AActor));
	EXPECT_EQ(Defaults("AfterUrn")->health, 5);
	EXPECT_EQ(Info("Lamp")->ClassStateCount, 2);
}

//==========================================================================
//
// Frames and states
//
//==========================================================================

// Each row: the frame string, then per state its frame letter, tics and full-bright mark.
struct FrameCase
{
	// A comma or a line break ends a group. A number before a colon is the rate of its group, and
	// a group without one goes back to 4 tics. Blanks are skipped and empty groups add no states.
	const char *frames;
	// The full-bright mark is not bound to its group: in "2:AB*C" the star marks B and stays on
	// for C, and in "A*,B" it carries over the comma to B.
	std::vector<std::tuple<char, int, bool>> states;
};

TEST(OldDecorationFrames, FrameStringsBecomeStates)
{
	// In the fourth row the blank between A and B keeps the rate 7, the comma starts a group with
	// rate 3, and the line break before Z returns it to 4. A rate of 65534 is accepted but held to
	// 32767 tics in the state.
	const FrameCase cases[] = {
		{ "ABCD", { { 'A', 4, false }, { 'B', 4, false }, { 'C', 4, false }, { 'D', 4, false } } },
		{ "2:AB*C", { { 'A', 2, false }, { 'B', 2, true }, { 'C', 2, true } } },
		{ "A*,B", { { 'A', 4, true }, { 'B', 4, true } } },
		{ "  7:A B ,\t3:[\\]\nZ", { { 'A', 7, false }, { 'B', 7, false }, { '[', 3, false }, { '\\', 3, false }, { ']', 3, false }, { 'Z', 4, false } } },
		{ "AB,\r,9:C", { { 'A', 4, false }, { 'B', 4, false }, { 'C', 9, false } } },
		{ "65534:AB", { { 'A', 32767, false }, { 'B', 32767, false } } },
	};
	for (const FrameCase &c : cases)
	{
		std::string text = std::string("OldThing { Frames \"") + c.frames + "\" }";
		LoadedDefinitions loaded = Load(text);
		ASSERT_TRUE(loaded.ok) << text << "\n" << loaded.error << loaded.printed;
		FActorInfo *info = Info("OldThing");
		// The count has to match before the loop, which indexes the states by the expected number.
		ASSERT_EQ(info->ClassStateCount, int(c.states.size())) << c.frames;
		for (size_t i = 0; i < c.states.size(); ++i)
		{
			const FState &s = info->ClassStates[i];
			// Frames count from A, so the three characters after Z give 26 for [, 27 for the
			// backslash and 28 for ].
			EXPECT_EQ(s.Frame, std::get<0>(c.states[i]) - 'A') << c.frames << " state " << i;
			EXPECT_EQ(s.Tics, std::get<1>(c.states[i])) << c.frames << " state " << i;
			EXPECT_EQ((s.StateFlags & STF_FULLBRIGHT) != 0, std::get<2>(c.states[i])) << c.frames << " state " << i;
			EXPECT_EQ(s.Sprite, 0) << "NUL1 when no sprite is given";
			// The spawn frames loop.
			EXPECT_EQ(s.NextState, &info->ClassStates[(i + 1) % c.states.size()]) << c.frames << " state " << i;
			EXPECT_EQ(s.Action, nullptr);
		}
		EXPECT_EQ(Defaults("OldThing")->SpawnState, &info->ClassStates[0]);
	}
}

TEST(OldDecorationFrames, OneFrameLastsForever)
{
	// A single frame has nothing to animate to, so its tics become -1 whatever rate is written:
	// 9:A must not give 9.
	for (const char *frames : { "A", "9:A", "B*" })
	{
		LoadedDefinitions loaded = Load(std::string("pickup Gem { Frames \"") + frames + "\" }");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FActorInfo *info = Info("Gem");
		ASSERT_EQ(info->ClassStateCount, 1);
		EXPECT_EQ(info->ClassStates[0].Tics, -1) << frames;
		EXPECT_EQ(info->ClassStates[0].TicSpread, 0);
		EXPECT_EQ(info->ClassStates[0].Misc1, 0);
		EXPECT_EQ(info->ClassStates[0].NextState, nullptr);
		EXPECT_EQ(Label("Gem", "Spawn"), &info->ClassStates[0]);
	}
}

// Each row: the body of a breakable decoration after its spawn frame "A", and for its death frames
// the action of the first and second state, whether the last one lasts forever, and what follows it.
struct DeathCase
{
	const char *body;
	const char *first;
	// Null means the death has a single state and there is no second one to look at. An empty
	// string means the second state exists but must have no action.
	const char *second;
	// True expects -1 tics in the last state; false expects the ordinary 4, after which the
	// missing next state removes the actor.
	bool forever;
};

// The scream belongs to the first death frame and the unblocking to the second. With a single
// frame both have to happen in one state, so A_ScreamAndUnblock takes their place; SolidOnDeath
// leaves the unblocking out in either case.
TEST(OldDecorationFrames, BreakableDeathFrames)
{
	const DeathCase cases[] = {
		{ "DeathFrames \"BCD\"", "A_Scream", "A_NoBlocking", true },
		{ "DeathFrames \"B\"", "A_ScreamAndUnblock", nullptr, true },
		{ "DeathFrames \"B\"\nSolidOnDeath", "A_Scream", nullptr, true },
		{ "DeathFrames \"BC\"\nSolidOnDeath", "A_Scream", "", true },
		{ "DeathFrames \"BCD\"\nDiesAway", "A_Scream", "A_NoBlocking", false },
		{ "DeathFrames \"B\"\nDiesAway", "A_ScreamAndUnblock", nullptr, false },
	};
	for (const DeathCase &c : cases)
	{
		std::string text = std::string("breakable Pot {\n Frames \"A\"\n") + c.body + "\n}";
		LoadedDefinitions loaded = Load(text);
		ASSERT_TRUE(loaded.ok) << text << loaded.error << loaded.printed;
		FActorInfo *info = Info("Pot");
		FState *death = Label("Pot", "Death");
		// The states stand in one array in the order spawn, death, burn, ice. With the single
		// spawn frame A at index 0, the death starts at index 1, and death[i] below relies on its
		// states being adjacent.
		ASSERT_EQ(death, &info->ClassStates[1]) << text;
		EXPECT_EQ(death->Action, Action(c.first)) << text;
		// Everything but the one spawn state belongs to the death: for "BCD" there are 4 states,
		// so 3 here.
		int count = info->ClassStateCount - 1;
		if (c.second != nullptr)
		{
			EXPECT_EQ(death[1].Action, *c.second ? Action(c.second) : nullptr) << text;
		}
		for (int i = 0; i + 1 < count; ++i)
		{
			EXPECT_EQ(death[i].NextState, &death[i + 1]) << text;
		}
		FState &last = death[count - 1];
		EXPECT_EQ(last.NextState, nullptr) << text;
		EXPECT_EQ(last.Tics, c.forever ? -1 : 4) << text;
		// The spawn frame alone is not a one-state class: it loops on itself.
		EXPECT_EQ(info->ClassStates[0].NextState, &info->ClassStates[0]);
		EXPECT_EQ(info->ClassStates[0].Tics, 4);
	}
}

TEST(OldDecorationFrames, ProjectileDeathFramesExplodeOnlyWhenExplosive)
{
	static const char *const bodies[] = { "", "ExplosionRadius 64", "ExplosionDamage 20" };
	for (const char *body : bodies)
	{
		std::string text = std::string("projectile Spark {\n Frames \"AB\"\n DeathFrames \"CDE\"\n") + body + "\n}";
		LoadedDefinitions loaded = Load(text);
		ASSERT_TRUE(loaded.ok) << text << loaded.error << loaded.printed;
		FState *death = Label("Spark", "Death");
		ASSERT_NE(death, nullptr);
		// Either explosion keyword alone is enough to put A_Explode on the first death state; with
		// neither, that state has no action.
		EXPECT_EQ(death->Action, *body != 0 ? Action("A_Explode") : nullptr) << text;
		EXPECT_EQ(death[1].Action, nullptr);
		EXPECT_EQ(death[1].NextState, &death[2]);
		EXPECT_EQ(death[2].NextState, nullptr) << "a projectile's death ends it";
		EXPECT_EQ(death[2].Tics, 4);
		EXPECT_EQ(Info("Spark")->Class->Meta.GetMetaFixed(AMETA_DeathHeight), 0) << "only decorations have a death height";
	}
}

TEST(OldDecorationFrames, BurnFrames)
{
	// These follow the same pattern as the death frames: sound first, unblocking second, both in
	// one action for a single frame. SolidOnBurn leaves out the unblocking, and BurnsAway lets the
	// last state run out.
	static const struct { const char *body; const char *first; const char *second; bool away; } cases[] = {
		{ "BurnDeathFrames \"FGH\"", "A_ActiveSound", "A_NoBlocking", false },
		{ "BurnDeathFrames \"F\"", "A_ActiveAndUnblock", nullptr, false },
		{ "BurnDeathFrames \"FG\"\nSolidOnBurn\nBurnsAway", "A_ActiveSound", "", true },
	};
	for (const auto &c : cases)
	{
		std::string text = std::string("breakable Pot {\n Frames \"A\"\n DeathFrames \"BC\"\n") + c.body + "\n}";
		LoadedDefinitions loaded = Load(text);
		ASSERT_TRUE(loaded.ok) << text << loaded.error << loaded.printed;
		FActorInfo *info = Info("Pot");
		FState *burn = Label("Pot", "Death.Fire");
		// One spawn state and the two death states B and C come before the burn states, so these
		// start at index 3.
		ASSERT_EQ(burn, &info->ClassStates[3]) << text;
		EXPECT_EQ(burn->Action, Action(c.first)) << text;
		if (c.second != nullptr)
		{
			EXPECT_EQ(burn[1].Action, *c.second ? Action(c.second) : nullptr) << text;
		}
		FState &last = info->ClassStates[info->ClassStateCount - 1];
		EXPECT_EQ(last.NextState, nullptr);
		EXPECT_EQ(last.Tics, c.away ? 4 : -1) << text;
	}
}

TEST(OldDecorationFrames, IceFramesFreezeThenShatter)
{
	LoadedDefinitions loaded = Load("breakable Pot {\n Frames \"A\"\n DeathFrames \"BC\"\n IceDeathFrames \"3:IJ\"\n}");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	FActorInfo *info = Info("Pot");
	// One spawn, two death and two ice frames make 5; the last ice frame is used twice, which
	// gives 6.
	ASSERT_EQ(info->ClassStateCount, 6) << "one more state than frames";
	FState *ice = Label("Pot", "Death.Ice");
	ASSERT_EQ(ice, &info->ClassStates[3]);
	EXPECT_EQ(ice[0].Tics, 3);
	EXPECT_EQ(ice[0].Action, nullptr);
	EXPECT_EQ(ice[0].NextState, &ice[1]);
	// The freezing state gets a fixed 5 tics in place of the rate 3 from the string; A_FreezeDeath
	// then sets how long the statue really stands, as the map test below shows.
	EXPECT_EQ(ice[1].Tics, 5);
	EXPECT_EQ(ice[1].Action, Action("A_FreezeDeath"));
	EXPECT_EQ(ice[1].NextState, &ice[2]);
	EXPECT_EQ(ice[2].Frame, 'J' - 'A');
	EXPECT_EQ(ice[2].Tics, 1);
	EXPECT_EQ(ice[2].Action, Action("A_FreezeDeathChunks"));
	// The last state leads to itself at 1 tic, so A_FreezeDeathChunks is called again and again
	// until it breaks the statue up.
	EXPECT_EQ(ice[2].NextState, &ice[2]);
}

TEST(OldDecorationFrames, GenericIceDeathUsesTheBaseActorsFreeze)
{
	LoadedDefinitions loaded = Load("breakable Pot {\n Frames \"A\"\n DeathFrames \"BC\"\n GenericIceDeath\n}");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	// The ice death is the base actor's generic one, whatever the base class's definition gives it;
	// the class adds no states of its own for it.
	EXPECT_EQ(Label("Pot", "Death.Ice"), Info("Actor")->FindState(NAME_GenericFreezeDeath));
	EXPECT_EQ(Info("Pot")->ClassStateCount, 3);
	// The same class without the keyword has the same 3 states, one for spawn and two for death,
	// which shows that GenericIceDeath links to existing states.
	LoadedDefinitions without = Load("breakable Pot {\n Frames \"A\"\n DeathFrames \"BC\"\n}");
	ASSERT_TRUE(without.ok) << without.error << without.printed;
	EXPECT_EQ(Info("Pot")->ClassStateCount, 3);
}

//==========================================================================
//
// Errors
//
//==========================================================================

// Each row: a definition and the message of the error that stops the loading.
struct OldErrorCase
{
	const char *text;
	// Searched for as a part of the error text, so a row may leave out the file and line. An empty
	// message is found in any text; those rows, whose definitions break off early, check only that
	// the load fails at once.
	const char *message;
};

TEST(OldDecorationErrors, EachErrorHasItsTextFileAndLine)
{
	// Missing frames are noticed at the closing brace, while bad values stop the load where they
	// are read: the Pot with DeathSprite PO has no Frames either, yet the sprite name is what gets
	// reported. An empty frame string counts as none. Range rows stand just outside the limits,
	// such as 32768 and -2 for TolmEdNum.
	const OldErrorCase cases[] = {
		{ "pickup Apple {}", "Script error, \"addon.wad:DECORATE\" line 1:\nApple does not define any animation frames\n" },
		{ "breakable Pot {\n DeathFrames \"B\"\n}", "Pot does not have a Frames definition" },
		{ "breakable Pot {\n DeathFrames \"B\"\n Frames \"\"\n}", "Pot does not have a Frames definition" },
		{ "breakable Pot {\n Frames \"A\"\n}", "Pot does not have a DeathFrames definition" },
		{ "breakable Pot {\n Frames \"A\"\n DeathFrames \"\"\n}", "Pot does not have a DeathFrames definition" },
		{ "breakable Pot {\n Frames \"A\"\n DeathFrames \"B\"\n IceDeathFrames \"C\"\n GenericIceDeath\n}",
			"You cannot use IceDeathFrames and GenericIceDeath together" },
		{ "Lamp {\n Frames \"0:A\"\n}", "Script error, \"addon.wad:DECORATE\" line 2:\nRates must be in the range [0,65534]\n" },
		{ "Lamp {\n Frames \":A\"\n}", "Rates must be in the range [0,65534]" },
		{ "Lamp {\n Frames \"-3:A\"\n}", "Rates must be in the range [0,65534]" },
		{ "Lamp {\n Frames \"65535:A\"\n}", "Rates must be in the range [0,65534]" },
		{ "Lamp {\n Frames \"99999999999999999999:A\"\n}", "Rates must be in the range [0,65534]" },
		{ "Lamp {\n Frames \"*A\"\n}", "* must come after a frame" },
		{ "Lamp {\n Frames \"A,*B\"\n}", "* must come after a frame" },
		{ "Lamp {\n Frames \"Ab\"\n}", "Frames must be A-Z, [, \\, or ]" },
		{ "Lamp {\n Frames \"A^\"\n}", "Frames must be A-Z, [, \\, or ]" },
		{ "Lamp {\n Sprite LMP\n Frames \"A\"\n}", "Sprite name must be exactly four characters long" },
		{ "Lamp {\n Sprite LAMPS\n Frames \"A\"\n}", "Sprite name must be exactly four characters long" },
		{ "breakable Pot {\n DeathSprite PO\n}", "Sprite name must be exactly four characters long" },
		{ "Lamp {\n TolmEdNum 32768\n}", "TolmEdNum must be in the range [-1,32767]" },
		{ "Lamp {\n TolmEdNum -2\n}", "TolmEdNum must be in the range [-1,32767]" },
		{ "Lamp {\n SpawnNum 256\n}", "SpawnNum must be in the range [0,255]" },
		{ "Lamp {\n SpawnNum -1\n}", "SpawnNum must be in the range [0,255]" },
		{ "Lamp {\n Translation1 3\n}", "Translation1 must be in the range [0,2]" },
		{ "Lamp {\n Translation2 65535\n}", "Translation2 must be in the range [0,MAX_ACS_TRANSLATIONS]" },
		{ "Lamp {\n Translation2 -1\n}", "Translation2 must be in the range [0,MAX_ACS_TRANSLATIONS]" },
		{ "Lamp {\n RenderStyle STYLE_Shaded\n}", "Unknown keyword 'STYLE_Shaded'" },
		{ "Lamp {\n *SOLID\n}", "Script error, \"addon.wad:DECORATE\" line 2:\nBad syntax.\n" },
		{ "Lamp {\n Frames \"A\"\n", "" },
		{ "Lamp\n", "" },
		{ "Lamp Frames", "" },
	};
	for (const OldErrorCase &c : cases)
	{
		LoadedDefinitions loaded = Load(c.text);
		EXPECT_FALSE(loaded.ok) << c.text;
		EXPECT_NE(loaded.error.find(c.message), std::string::npos) << c.text << "\nerror: " << loaded.error
			<< "\nprinted: " << loaded.printed;
		EXPECT_EQ(loaded.error.find("errors while parsing"), std::string::npos) << "stops at once: " << c.text;
	}
}

TEST(OldDecorationErrors, UnknownFlagNamesAreCountedAndLoadingGoesOn)
{
	// The second bad flag stands in another definition, so it can only be reported if the parser
	// finishes Lamp and goes on to Other after the first one.
	LoadedDefinitions loaded = Load("Lamp {\n Frames \"A\"\n NOTAFLAG\n}\nOther { Frames \"A\" ALSONOFLAG }\n");
	EXPECT_FALSE(loaded.ok);
	EXPECT_NE(loaded.printed.find("Script error, \"addon.wad:DECORATE\" line 3:\n\"NOTAFLAG\" is an unknown flag"),
		std::string::npos) << loaded.printed;
	EXPECT_NE(loaded.printed.find("\"ALSONOFLAG\" is an unknown flag"), std::string::npos) << loaded.printed;
	EXPECT_EQ(loaded.error, "2 errors while parsing DECORATE scripts");
}

//==========================================================================
//
// On a map
//
//==========================================================================

static const char OldDefinitions[] =
	"breakable Urn\n{\n"
	"  TolmEdNum 7001\n  Sprite URNS\n  Frames \"AB\"\n  DeathFrames \"6:CDE\"\n  DeathHeight 10\n"
	"  BurnDeathFrames \"3:FG\"\n  IceDeathFrames \"HI\"\n  Health 20\n  Radius 16\n  Height 48\n  SOLID\n}\n"
	"breakable Vase\n{\n  Frames \"A\"\n  DeathFrames \"BC\"\n  DiesAway\n  Health 5\n  Radius 8\n  Height 20\n}\n"
	"projectile Spark\n{\n"
	"  Sprite SPRK\n  Frames \"AB*\"\n  DeathFrames \"CDE\"\n  DeathSprite SPRX\n  Speed 10\n  Radius 4\n  Height 8\n"
	"  Damage 1\n  ExplosionRadius 128\n  ExplosionDamage 50\n  NOGRAVITY\n}\n"
	"pickup Medal\n{\n  Sprite MEDL\n  Frames \"A\"\n  Respawns\n}\n"
	"actor Shooter { +ISMONSTER +SOLID +SHOOTABLE health 1000 height 56 radius 20 states {\n Spawn:\n  SHOT A -1\n  stop\n }\n}\n";

class OldDecorationPlay : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		// LoadRoom can fail with a fatal assertion, which by itself only leaves the function it is
		// in. The wrapper ends SetUp as well, so the rest does not run on a room that was not
		// loaded.
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ OldDefinitions }, RoomGrid(2, 2, 256)));
		gamestate = GS_LEVEL;
		level.time = level.maptime = 0;
		level.gravity = 800.f;
	}
	void TearDown() override
	{
		// While a game is running, a change to a server setting such as dmflags is sent as a
		// network command and does not take effect at once. In the startup state it is written
		// directly, so the state is switched around the assignment and put back before the base
		// class cleans up.
		gamestate = GS_STARTUP;
		dmflags = 0;
		gamestate = GS_LEVEL;
		PlayRoomTest::TearDown();
	}
	// Takes whole map units and turns them into fixed point. NO_REPLACE spawns exactly the named
	// class.
	AActor *Make(const char *cls, int x, int y, int z = 0)
	{
		return AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, z * FRACUNIT, NO_REPLACE);
	}
	// Ticks this one actor and nothing else on the map, so other actors stand still meanwhile. It
	// stops as soon as the actor is marked for removal, since a removed actor must not tick again.
	static void Run(AActor *mo, int tics)
	{
		for (int i = 0; i < tics && !(mo->ObjectFlags & OF_EuthanizeMe); ++i)
		{
			mo->Tick();
		}
	}
};

// A breakable decoration animates, dies through its death frames to a corpse of its death height
// that others may pass, and stays.
TEST_F(OldDecorationPlay, ABreakableDecorationDiesToACorpse)
{
	AActor *urn = Make("Urn", 128, 128);
	ASSERT_NE(urn, nullptr);
	EXPECT_EQ(urn->health, 20);
	EXPECT_EQ(urn->sprite, GetSpriteIndex("URNS", false));
	EXPECT_TRUE(urn->flags & MF_SOLID);
	EXPECT_TRUE(urn->flags & MF_SHOOTABLE);
	EXPECT_EQ(urn->frame, 0);
	// No rate is given in "AB", so each frame lasts the default 4 tics.
	Run(urn, 4);
	EXPECT_EQ(urn->frame, 1);
	Run(urn, 4);
	EXPECT_EQ(urn->frame, 0) << "the spawn frames loop";

	// 30 damage against 20 health kills in one blow.
	P_DamageMobj(urn, nullptr, nullptr, 30, NAME_None);
	EXPECT_LE(urn->health, 0);
	EXPECT_EQ(urn->state, Label("Urn", "Death"));
	EXPECT_EQ(urn->frame, 'C' - 'A');
	EXPECT_EQ(urn->height, 10 * FRACUNIT) << "the death height";
	// The death string is 6:CDE, so after 6 tics the urn enters D, whose A_NoBlocking clears the
	// solid flag.
	Run(urn, 6);
	EXPECT_EQ(urn->frame, 'D' - 'A');
	EXPECT_FALSE(urn->flags & MF_SOLID) << "the second death frame unblocks";
	// Far longer than the frames need: E has -1 tics, so the corpse must still be there with the
	// same frame.
	Run(urn, 200);
	EXPECT_FALSE(urn->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(urn->frame, 'E' - 'A');
	EXPECT_EQ(urn->tics, -1);
}

TEST_F(OldDecorationPlay, ADecorationThatDiesAwayIsRemoved)
{
	AActor *vase = Make("Vase", 128, 128);
	P_DamageMobj(vase, nullptr, nullptr, 10, NAME_None);
	EXPECT_EQ(vase->state, Label("Vase", "Death"));
	// B and C last 4 tics each, so the death is over well within 20 tics and the state after C is
	// null, which removes the actor.
	Run(vase, 20);
	EXPECT_TRUE(vase->ObjectFlags & OF_EuthanizeMe);
}

// Fire damage plays the burn frames; ice damage freezes and then shatters.
TEST_F(OldDecorationPlay, FireAndIceDeaths)
{
	AActor *burning = Make("Urn", 128, 128);
	P_DamageMobj(burning, nullptr, nullptr, 30, NAME_Fire);
	EXPECT_EQ(burning->state, Label("Urn", "Death.Fire"));
	EXPECT_EQ(burning->frame, 'F' - 'A');
	EXPECT_EQ(burning->height, 48 * FRACUNIT) << "the burn height defaults to the height";
	// The burn string is 3:FG. After 3 tics the urn is in G, which is both the second frame, so it
	// unblocks, and the last one, so it stays with -1 tics.
	Run(burning, 3);
	EXPECT_EQ(burning->frame, 'G' - 'A');
	EXPECT_FALSE(burning->flags & MF_SOLID);
	EXPECT_EQ(burning->tics, -1);

	// Stands well away from the burnt urn, which is still on the map as a corpse.
	AActor *frozen = Make("Urn", 384, 384);
	P_DamageMobj(frozen, nullptr, nullptr, 30, NAME_Ice);
	EXPECT_EQ(frozen->state, Label("Urn", "Death.Ice"));
	// The first ice frame H has the default 4 tics; after them the urn enters the state that runs
	// A_FreezeDeath.
	Run(frozen, 4);
	// The freeze stands the statue for a while: longer than the state's own 5 tics.
	EXPECT_EQ(frozen->state, Label("Urn", "Death.Ice") + 1);
	// A_FreezeDeath replaces the tics of the state as it is entered, so the actor's counter is
	// compared here and not the state's value.
	EXPECT_GT(frozen->tics, 5);
	int tics = 0;
	// The length of the freeze is not fixed, so the loop waits for the state to change. The limit
	// of 1000 keeps a statue that never thaws from hanging the test.
	while (frozen->state == Label("Urn", "Death.Ice") + 1 && tics < 1000)
	{
		frozen->Tick();
		tics++;
	}
	// The last ice state repeats each tic, so ten tics give A_FreezeDeathChunks several chances to
	// shatter the statue.
	Run(frozen, 10);
	EXPECT_TRUE(frozen->ObjectFlags & OF_EuthanizeMe) << "the statue shatters";
}

// A projectile flies at its speed, explodes against the wall with its death sprite and hurts what
// stands near, then is gone.
TEST_F(OldDecorationPlay, AProjectileExplodesAtTheWall)
{
	AActor *shooter = Make("Shooter", 100, 128);
	AActor *target = Make("Shooter", 450, 128);
	// The urn's y of 200 with radius 16 keeps it clear of the spark's path along y 128, so damage
	// to it must come from the explosion and not from a direct hit.
	AActor *urn = Make("Urn", 40, 200);
	AActor *spark = P_SpawnMissile(shooter, target, Class("Spark"));
	ASSERT_NE(spark, nullptr);
	// Shooter and target share the same y, so the whole speed of 10 goes into x.
	EXPECT_EQ(spark->velx, 10 * FRACUNIT);
	EXPECT_EQ(spark->sprite, GetSpriteIndex("SPRK", false));
	EXPECT_TRUE(spark->flags & MF_MISSILE);
	// Away from the target, back towards the west wall: it strikes the wall near the urn.
	spark->velx = -10 * FRACUNIT;
	FState *death = Label("Spark", "Death");
	int tics = 0;
	// Waits for the second death state, because by then the first one has run A_Explode. Removal
	// or 100 tics also end the loop, and the assertion after it tells a spark that never struck
	// from one that did.
	while (spark->state != death + 1 && !(spark->ObjectFlags & OF_EuthanizeMe) && tics < 100)
	{
		spark->Tick();
		tics++;
	}
	ASSERT_LT(tics, 100) << "it exploded";
	EXPECT_EQ(spark->sprite, GetSpriteIndex("SPRX", false)) << "the death sprite";
	EXPECT_LT(urn->health, 20) << "the explosion reached the urn";
	// Three death frames of 4 tics end within 20 tics, and a projectile's last frame has no next
	// state, so the spark is removed.
	Run(spark, 20);
	EXPECT_TRUE(spark->ObjectFlags & OF_EuthanizeMe);
}

// Touching the pickup runs its special: taken when the special worked, left when it did nothing.
// It respawns only where items respawn.
TEST_F(OldDecorationPlay, APickupRunsItsSpecial)
{
	AActor *toucher = Make("Shooter", 64, 64);
	toucher->health = 50;
	AInventory *idle = static_cast<AInventory *>(Make("Medal", 64, 64));
	ASSERT_TRUE(idle->IsKindOf(RUNTIME_CLASS(AFakeInventory)));
	// Without a special there is nothing to run, so the pickup is refused; the flag checked next
	// shows that it stays touchable.
	EXPECT_FALSE(idle->CallTryPickup(toucher)) << "no special";
	EXPECT_TRUE(idle->flags & MF_SPECIAL);

	AInventory *medal = static_cast<AInventory *>(Make("Medal", 64, 64));
	medal->special = P_FindLineSpecial("HealThing");
	// The lookup gives 0 for an unknown name, and with special 0 this medal would behave like the
	// idle one above.
	ASSERT_NE(medal->special, 0);
	// The first argument is the amount healed: 50 and 10 make the 60 expected below.
	medal->args[0] = 10;
	EXPECT_TRUE(medal->CallTryPickup(toucher));
	EXPECT_EQ(toucher->health, 60);
	EXPECT_EQ(toucher->FindInventory(Class("Medal")), nullptr) << "nothing is carried";

	// The definition says Respawns, yet with dmflags at 0 the item does not come back. Both
	// switches are needed, and the lines below turn on the second and then take away the first.
	EXPECT_FALSE(medal->ShouldRespawn());
	// The same switch to the startup state as in TearDown, so that the new dmflags value counts at
	// once for the check that follows.
	gamestate = GS_STARTUP;
	dmflags = DF_ITEMS_RESPAWN;
	gamestate = GS_LEVEL;
	EXPECT_TRUE(medal->ShouldRespawn());
	static_cast<AFakeInventory *>(medal)->Respawnable = false;
	EXPECT_FALSE(medal->ShouldRespawn());
}

// Editor numbers of old-style classes place them from a map.
TEST(OldDecorationMap, EditorNumbersAreRegistered)
{
	LoadedDefinitions loaded = Load(OldDefinitions);
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	// This call enters the editor numbers of the loaded classes into TolmEdMap, so it has to come
	// after the load and before the lookup.
	FActorInfo::StaticSetActorNums();
	FTolmEdEntry *entry = TolmEdMap.CheckKey(7001);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(entry->Type, Class("Urn"));
}
