// The decal library: DECALDEF keywords and their errors, names and numbers that later definitions
// take over, weighted groups, generators, colour ramps, and the animators' thinkers tic by tic.

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/renderfixture.h"

#include "a_decals.h"
#include "actor.h"
#include "decallib.h"
#include "engineerrors.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "g_levelexit.h"
#include "p_conversation.h"
#include "s_sndseq.h"
#include "a_lightning.h"
#include "a_action.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "s_sound.h"
#include "a_sectoraction.h"
#include "p_acs.h"
#include "p_teleport.h"
#include "p_actoreffects.h"
#include "p_effect.h"
#include "p_trace.h"
#include "p_enemy.h"
#include "a_quake.h"
#include "a_specialspot.h"
#include "a_sharedglobal.h"
#include "a_kestelweapons.h"
#include "announcer.h"
#include "sbar.h"
#include "s_playersound.h"
#include "r_translate.h"
#include "sc_man.h"

using namespace testsupport;

namespace
{

class DecalDefs : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		SetRenderPalette();
		lib.Clear();
		for (unsigned i = 0; i < Animators.Size(); ++i) delete Animators[i];
		Animators.Clear();
		FDecalCombinerAnim::AnimatorList.Clear();
		DecalTranslations.Clear();
		level.maptime = 0;
		bglobal.freezeBots = false;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		lib.Clear();
	}
	// Reads the text as a DECALDEF lump; the error message, empty when it was read whole.
	std::string Parse(const char *text)
	{
		try
		{
			FScanner sc;
			sc.OpenString("DECALDEF", text);
			lib.ReadDecals(sc);
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage();
		}
		return "";
	}
	const FDecalTemplate *Template(const char *name)
	{
		return dynamic_cast<const FDecalTemplate *>(lib.GetDecalByName(name));
	}
	FDecalLib lib;
};

// Each row: a lump and the text its error message must contain.
struct ErrorCase { const char *text; const char *error; };
const ErrorCase errorCases[] = {
	{ "decl A { }", "Unknown decaldef keyword 'decl'" },
	{ "decal A 0 { }", "Decal ID must be between 1 and 65535" },
	{ "decal A 65536 { }", "Decal ID must be between 1 and 65535" },
	{ "decal A -3 { }", "Decal ID must be between 1 and 65535" },
	{ "decal A { bogus 1 }", "Unknown keyword 'bogus'" },
	{ "decal A x-scale 1", "Expected '{'" },
	{ "decalgroup G { Missing 1 }", "Missing has not been defined" },
	{ "decal A { } decalgroup G { A }", "" },		// a missing weight: the number read fails
	{ "generator NoSuchClass None", "NoSuchClass is not an actor." },
	{ "generator Actor NoSuchDecal", "NoSuchDecal has not been defined." },
	{ "fader F { Speed 1 }", "Unknown fader parameter 'Speed'" },
	{ "stretcher S { GoalZ 1 }", "Unknown stretcher parameter 'GoalZ'" },
	{ "slider S { DistZ 1 }", "Unknown slider parameter 'DistZ'" },
	{ "colorchanger C { Colour red }", "Unknown color changer parameter 'Colour'" },
	{ "combiner C { Nothing }", "Undefined animator Nothing" },
	{ "slider S { DistY 0 } combiner C { S }", "Undefined animator S" },
};

TEST_F(DecalDefs, ErrorsNameTheProblem)
{
	for (const ErrorCase &c : errorCases)
	{
		SetUp();
		std::string err = Parse(c.text);
		EXPECT_FALSE(err.empty()) << "for \"" << c.text << "\"";
		EXPECT_NE(err.find(c.error), std::string::npos) << "for \"" << c.text << "\": " << err;
		EXPECT_NE(err.find("DECALDEF"), std::string::npos) << err;
	}
}

TEST_F(DecalDefs, TemplatePropertiesAndDefaults)
{
	ASSERT_EQ(Parse(
		"decal Plain { }\n"
		"decal Tiny 7 { x-scale 0 y-scale 1000 }\n"
		"decal Glow { add 0.5 flipx fullbright randomflipy }\n"
		"decal Glass { translucent 0.25 flipy randomflipx }\n"
		"decal Fuzz { fuzzy }\n"
		"decal Back { add 1 solid }\n"
		"decal Red { shade \"ff 00 00\" }\n"
		"decal Ramp { colors \"ff ff ff\" \"00 00 00\" }\n"
		"decal Nothing { pic - animator NoSuch lowerdecal NoSuch }\n"
		"decal Layered { lowerdecal Plain }\n"), "");

	const FDecalTemplate *plain = Template("plain");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->ScaleX, FRACUNIT);
	EXPECT_EQ(plain->Alpha, 0x8000);
	EXPECT_EQ(plain->RenderFlags, 0x1000);
	EXPECT_TRUE(plain->RenderStyle == LegacyRenderStyles[STYLE_Normal]);
	EXPECT_EQ(plain->PicNum.GetIndex(), -1);
	EXPECT_EQ(plain->SpawnID, 0);

	const FDecalTemplate *tiny = Template("Tiny");
	EXPECT_EQ(tiny->ScaleX, 256);
	EXPECT_EQ(tiny->ScaleY, 16777216);
	EXPECT_EQ(tiny->SpawnID, 7);
	EXPECT_EQ(lib.GetDecalByNum(7), tiny);

	const FDecalTemplate *glow = Template("Glow");
	EXPECT_EQ(glow->Alpha, 16384);
	EXPECT_TRUE(glow->RenderStyle == LegacyRenderStyles[STYLE_Add]);
	EXPECT_EQ(glow->RenderFlags, 0x1000 | 0x1 | 0x10 | 0x200);

	const FDecalTemplate *glass = Template("Glass");
	EXPECT_EQ(glass->Alpha, 8192);
	EXPECT_TRUE(glass->RenderStyle == LegacyRenderStyles[STYLE_Translucent]);
	EXPECT_EQ(glass->RenderFlags, 0x1000 | 0x2 | 0x100);

	EXPECT_TRUE(Template("Fuzz")->RenderStyle == LegacyRenderStyles[STYLE_Fuzzy]);
	EXPECT_TRUE(Template("Back")->RenderStyle == LegacyRenderStyles[STYLE_Normal]);

	const FDecalTemplate *red = Template("Red");
	EXPECT_TRUE(red->RenderStyle == LegacyRenderStyles[STYLE_Shaded]);
	EXPECT_EQ(red->ShadeColor & 0xFFFFFF, 0xFF0000u);
	EXPECT_EQ(red->ShadeColor >> 24, DWORD(ColorMatcher.Pick(255, 0, 0)));

	const FDecalTemplate *ramp = Template("Ramp");
	EXPECT_EQ(ramp->Translation, DWORD(TRANSLATION(TRANSLATION_Decals, 0)));
	ASSERT_EQ(DecalTranslations.Size(), 256u);
	EXPECT_EQ(DecalTranslations[1], ColorMatcher.Pick(255, 255, 255));
	EXPECT_EQ(DecalTranslations[0], DecalTranslations[1]);
	PalEntry last = GPalette.Entries[DecalTranslations[255]];
	EXPECT_LE(last.GetRed(), 16);
	ASSERT_NE(TranslationToTable(ramp->Translation), nullptr);
	EXPECT_EQ(TranslationToTable(ramp->Translation)->Remap[128], DecalTranslations[128]);

	const FDecalTemplate *nothing = Template("Nothing");
	EXPECT_EQ(nothing->PicNum.GetIndex(), 0);
	EXPECT_EQ(nothing->Animator, nullptr);
	EXPECT_EQ(nothing->LowerDecal, nullptr);
	EXPECT_EQ(Template("Layered")->LowerDecal, plain);
}

// The same colour pair shares one ramp; the 257th distinct pair gets none, with a message.
TEST_F(DecalDefs, ColourRampsAreSharedAndLimited)
{
	EXPECT_EQ(lib.GenerateTranslation(0xFFFFFF, 0), lib.GenerateTranslation(0xFFFFFF, 0));
	for (DWORD i = 1; i < 256; ++i)
	{
		EXPECT_NE(lib.GenerateTranslation(i, 0), 0u);
	}
	DWORD result = 1;
	std::string printed = CaptureConsole([&] { result = lib.GenerateTranslation(0x123456, 0x654321); });
	EXPECT_EQ(result, 0u);
	EXPECT_NE(printed.find("Too many decal translations defined"), std::string::npos);
}

// A later decal of the same name replaces the first everywhere; a later number is taken over.
TEST_F(DecalDefs, LaterDefinitionsTakeOverNamesAndNumbers)
{
	ASSERT_EQ(Parse(
		"decal A 5 { x-scale 2 }\n"
		"decal Under { lowerdecal A }\n"
		"decalgroup G { A 1 }\n"
		"decal A { x-scale 3 }\n"
		"decal B 9 { }\n"
		"decal C 9 { }\n"), "");
	const FDecalTemplate *a = Template("A");
	EXPECT_EQ(a->ScaleX, 3 * FRACUNIT);
	EXPECT_EQ(a->SpawnID, 0);
	EXPECT_EQ(lib.GetDecalByNum(5), nullptr);
	EXPECT_EQ(Template("Under")->LowerDecal, a);
	EXPECT_EQ(lib.GetDecalByName("G")->GetDecal(), a);
	EXPECT_EQ(Template("B")->SpawnID, 0);
	EXPECT_EQ(lib.GetDecalByNum(9), Template("C"));
}

// Groups and lower decals that would come back to themselves are refused.
TEST_F(DecalDefs, CyclesAreRefused)
{
	EXPECT_NE(Parse("decal B { }\ndecalgroup A { B 1 }\ndecalgroup B { A 1 }\n").find("refers to itself"),
		std::string::npos);
	SetUp();
	EXPECT_NE(Parse("decal L { }\ndecal T { lowerdecal L }\ndecal L { lowerdecal T }\n").find("refers to itself"),
		std::string::npos);
	// The library is still whole and usable.
	EXPECT_NE(Template("T"), nullptr);
	EXPECT_EQ(Template("T")->LowerDecal, Template("L"));
	EXPECT_EQ(Template("L")->LowerDecal, nullptr);
}

// Runs body on a thread with a small stack, so that a walk whose depth grows with the input shows
// at a size a test can afford to read.
void OnSmallStack(const std::function<void()> &body)
{
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstacksize(&attr, 1024 * 1024);
	pthread_t thread;
	auto run = [](void *arg) -> void * {
		(*static_cast<const std::function<void()> *>(arg))();
		return nullptr;
	};
	ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&body)), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
}

// A name for the i-th decal that keeps the name tree shallow, as an add-on's varied names would.
std::string Scattered(unsigned i)
{
	char name[16];
	snprintf(name, sizeof(name), "D%08x", i * 2654435761u);
	return name;
}

// Long chains of nested groups and of lower decals cost no stack: the pick through 60000 groups
// still reaches the template, and a redefinition that would close a chain of 60000 lower decals
// into a circle is still refused.
TEST_F(DecalDefs, LongChainsAreWalkedWithoutRecursion)
{
	const unsigned depth = 60000;
	std::string groups = "decal " + Scattered(0) + " { x-scale 2 }\n";
	std::string lowers = groups;
	for (unsigned i = 1; i <= depth; ++i)
	{
		groups += "decalgroup " + Scattered(i) + " { " + Scattered(i - 1) + " 1 }\n";
		lowers += "decal " + Scattered(i) + " { lowerdecal " + Scattered(i - 1) + " }\n";
	}
	lowers += "decal " + Scattered(0) + " { lowerdecal " + Scattered(depth) + " }\n";

	ASSERT_EQ(Parse(groups.c_str()), "");
	const FDecalTemplate *pick = nullptr;
	OnSmallStack([&] { pick = lib.GetDecalByName(Scattered(depth).c_str())->GetDecal(); });
	EXPECT_EQ(pick, Template(Scattered(0).c_str()));

	SetUp();
	std::string err;
	OnSmallStack([&] { err = Parse(lowers.c_str()); });
	EXPECT_NE(err.find("refers to itself"), std::string::npos) << err;
	EXPECT_EQ(Template(Scattered(0).c_str())->ScaleX, 2 * FRACUNIT);
}

// Weights 1 and 3: thresholds 63 and 255; draws up to 63 pick the lighter entry.
TEST_F(DecalDefs, GroupChoiceFollowsTheThresholds)
{
	ASSERT_EQ(Parse("decal Light { } decal Heavy { } decal Zero { }\n"
		"decalgroup G 12 { Heavy 3 Light 1 Zero 0 }\n"
		"decalgroup Empty { }\n"
		"decalgroup Outer { Empty 1 }\n"), "");
	const FDecalGroup *group = dynamic_cast<const FDecalGroup *>(lib.GetDecalByName("G"));
	ASSERT_NE(group, nullptr);
	const auto *first = group->GetChoices().First();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->Weight, 1);
	EXPECT_EQ(first->RandomVal, 63);
	ASSERT_NE(first->Next, nullptr);
	EXPECT_EQ(first->Next->RandomVal, 255);
	EXPECT_EQ(first->Next->Next, nullptr);

	// Replay the stream: each pick is the entry whose threshold covers the draw.
	FRandom::StaticClearRandom();
	std::vector<int> draws;
	for (int i = 0; i < 1000; ++i) draws.push_back(pr_decalchoice());
	FRandom::StaticClearRandom();
	int light = 0;
	for (int i = 0; i < 1000; ++i)
	{
		const FDecalTemplate *pick = lib.GetDecalByNum(12);
		EXPECT_EQ(pick, draws[i] <= 63 ? Template("Light") : Template("Heavy")) << "draw " << draws[i];
		light += pick == Template("Light");
	}
	EXPECT_GT(light, 180);
	EXPECT_LT(light, 320);

	EXPECT_EQ(lib.GetDecalByName("Empty")->GetDecal(), nullptr);
	EXPECT_EQ(lib.GetDecalByName("Outer")->GetDecal(), nullptr);
}

TEST_F(DecalDefs, GeneratorsSetAClassesDecal)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
		"actor Shot { decal Mark }\n"
		"actor Slug { decal Mark }\n"
		"actor Pellet { }\n"
		"actor Dart { }\n" },
		"", { { "DECALDEF", "decal Mark { }\ndecal Scar { }\n"
			"generator Pellet Scar\n"
			"generator optional NoSuchThing Scar\n"
			"generator optional Pellet NoSuchDecal\n"
			"generator Slug Scar\n"
			"generator Slug None\n"
			"generator Dart Scar\n"
			// Only the classes still using the old Scar follow it to the new one.
			"decal Scar { x-scale 2 }\n" } });
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	ASSERT_NO_THROW(DecalLibrary.ReadAllDecals());
	EXPECT_EQ(Defaults("Shot")->DecalSource, DecalLibrary.GetDecalByName("Mark"));
	// Optional with an unknown decal counts as none.
	EXPECT_EQ(Defaults("Pellet")->DecalSource, nullptr);
	EXPECT_EQ(Defaults("Slug")->DecalSource, nullptr);
	ASSERT_NE(Defaults("Dart")->DecalSource, nullptr);
	EXPECT_EQ(Defaults("Dart")->DecalSource, DecalLibrary.GetDecalByName("Scar"));
	EXPECT_EQ(Defaults("Dart")->DecalSource->GetDecal()->ScaleX, 2 * FRACUNIT);

	// Read again (a restart of the library): the property still resolves.
	ASSERT_NO_THROW(DecalLibrary.ReadAllDecals());
	EXPECT_EQ(Defaults("Shot")->DecalSource, DecalLibrary.GetDecalByName("Mark"));
	DecalLibrary.Clear();
}

// Distances and times far past any level's size are clamped when they are read.
TEST_F(DecalDefs, HugeSliderValuesAreClamped)
{
	static const struct { const char *text; fixed_t distY; int slideTime; } cases[] = {
		{ "slider S { SlideTime 1e300 DistY 1e300 }", INT32_MAX, 100000000 },
		{ "slider S { SlideTime -1e300 DistY -40000 }", INT32_MIN, -100000000 },
		{ "slider S { DistY 0.5 }", FRACUNIT / 2, 0 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(Parse(c.text), "") << c.text;
		FDecalSliderAnim *slider = dynamic_cast<FDecalSliderAnim *>(FDecalLib::FindAnimator("S"));
		ASSERT_NE(slider, nullptr) << c.text;
		EXPECT_EQ(slider->DistY, c.distY) << c.text;
		EXPECT_EQ(slider->SlideTime, c.slideTime) << c.text;
		DecalLibrary.Clear();
	}
}

TEST_F(DecalDefs, AnimatorsAreFoundNewestFirst)
{
	std::string printed = CaptureConsole([&] {
		EXPECT_EQ(Parse("fader F { DecayStart 2 DecayTime 1 }\n"
			"fader F { DecayTime 0.5 }\n"
			"stretcher NoGoal { StretchTime 1 }\n"
			"slider S { SlideTime 1 DistY 4 DistX 3 }\n"
			"combiner C { F S }\n"
			"decal D { animator C }\n"), "");
	});
	EXPECT_NE(printed.find("DistX in slider decal S is unsupported"), std::string::npos);
	FDecalFaderAnim *fader = dynamic_cast<FDecalFaderAnim *>(FDecalLib::FindAnimator("f"));
	ASSERT_NE(fader, nullptr);
	EXPECT_EQ(fader->DecayTime, 17);
	EXPECT_EQ(fader->DecayStart, 0);
	EXPECT_EQ(FDecalLib::FindAnimator("NoGoal"), nullptr);
	FDecalSliderAnim *slider = dynamic_cast<FDecalSliderAnim *>(FDecalLib::FindAnimator("S"));
	ASSERT_NE(slider, nullptr);
	EXPECT_EQ(slider->DistY, 4 * FRACUNIT);
	EXPECT_EQ(slider->SlideTime, 35);
	FDecalCombinerAnim *combiner = dynamic_cast<FDecalCombinerAnim *>(FDecalLib::FindAnimator("C"));
	ASSERT_NE(combiner, nullptr);
	EXPECT_EQ(combiner->NumAnimators, 2);
	EXPECT_EQ(Template("D")->Animator, combiner);
}

// A template's look goes onto a decal: twice its alpha, its flags without the random-flip bits but
// with the decal's own anchor, clipping and hidden bits, then a random flip from one draw of the
// stream, and no draw at all for a template without random flips.
TEST_F(DecalDefs, ApplyingATemplateKeepsThePlacementBitsAndFlipsAtRandom)
{
	ASSERT_EQ(Parse("decal Flip { add 0.5 flipx randomflipx randomflipy }\n"
		"decal Steady { flipy }\n"), "");
	const WORD placement = 0x0004 | RF_RELLOWER | RF_CLIPUPPER | 0x8000;
	for (int round = 0; round < 8; ++round)
	{
		FRandom::StaticClearRandom();
		for (int i = 0; i < round; ++i) pr_decal();
		int draw = pr_decal();
		FRandom::StaticClearRandom();
		for (int i = 0; i < round; ++i) pr_decal();

		DBaseDecal *decal = new DBaseDecal();
		decal->RenderFlags = placement | DECAL_FULLBRIGHT | DECAL_FLIPY;
		Template("Flip")->ApplyToDecal(decal, nullptr);
		EXPECT_EQ(decal->Alpha, 32768);
		EXPECT_TRUE(decal->RenderStyle == LegacyRenderStyles[STYLE_Add]);
		EXPECT_EQ(decal->RenderFlags, (0x1000 | DECAL_FLIPX | placement) ^ (draw & 3)) << "draw " << draw;

		// The draw after the flip's own is the stream's next value.
		int next = pr_decal();
		FRandom::StaticClearRandom();
		for (int i = 0; i <= round; ++i) pr_decal();
		Template("Steady")->ApplyToDecal(decal, nullptr);
		EXPECT_EQ(decal->RenderFlags, 0x1000 | DECAL_FLIPY | placement);
		EXPECT_EQ(pr_decal(), next) << "a template without random flips draws nothing";
	}
}

// Runs the decal thinkers for one tic at the current level time, then advances it.
void RunDecalThinkers()
{
	std::vector<DThinker *> list;
	TThinkerIterator<DThinker> it(STAT_DECALTHINKER);
	while (DThinker *t = it.Next()) list.push_back(t);
	for (DThinker *t : list)
	{
		if (!(t->ObjectFlags & OF_EuthanizeMe)) t->Tick();
	}
	level.maptime++;
}

// A fader of DecayStart 2 and DecayTime 1: unchanged for 70 tics, then linear to nothing, and the
// decal goes at tic 105.
TEST_F(DecalDefs, FaderTimings)
{
	ASSERT_EQ(Parse("fader F { DecayStart 2 DecayTime 1 }\nfader Quick { }\n"), "");
	DBaseDecal *decal = new DBaseDecal();
	decal->Alpha = FRACUNIT;
	FDecalLib::FindAnimator("F")->CreateThinker(decal, nullptr);
	struct Row { int tic; fixed_t alpha; };
	const Row rows[] = { { 0, FRACUNIT }, { 69, FRACUNIT }, { 70, FRACUNIT }, { 87, 33704 }, { 104, 1872 } };
	size_t row = 0;
	while (level.maptime <= 104)
	{
		int now = level.maptime;
		RunDecalThinkers();
		if (row < sizeof(rows) / sizeof(rows[0]) && rows[row].tic == now)
		{
			EXPECT_EQ(decal->Alpha, rows[row].alpha) << "tic " << now;
			row++;
		}
	}
	EXPECT_FALSE(decal->ObjectFlags & OF_EuthanizeMe);
	RunDecalThinkers();
	EXPECT_TRUE(decal->ObjectFlags & OF_EuthanizeMe) << "the decal outlived its fade";

	// No decay time: the decal goes at its start time, no division.
	DBaseDecal *other = new DBaseDecal();
	FDecalLib::FindAnimator("Quick")->CreateThinker(other, nullptr);
	RunDecalThinkers();
	EXPECT_TRUE(other->ObjectFlags & OF_EuthanizeMe);
}

TEST_F(DecalDefs, StretcherSliderAndColourChangerTimings)
{
	ASSERT_EQ(Parse("stretcher Tall { StretchStart 1 StretchTime 2 GoalY 3 }\n"
		"slider Down { SlideTime 1 DistY -35 }\n"
		"colorchanger Blue { FadeTime 1 Color \"00 00 ff\" }\n"), "");
	DBaseDecal *decal = new DBaseDecal();
	decal->Z = 100 * FRACUNIT;
	decal->RenderStyle = STYLE_Shaded;
	decal->SetShade(0xFF0000);
	FDecalLib::FindAnimator("Tall")->CreateThinker(decal, nullptr);
	FDecalLib::FindAnimator("Down")->CreateThinker(decal, nullptr);
	FDecalLib::FindAnimator("Blue")->CreateThinker(decal, nullptr);

	for (int i = 0; i < 17; ++i) RunDecalThinkers();
	EXPECT_EQ(decal->Z, 100 * FRACUNIT - Scale(35 * FRACUNIT, 16, 35));
	EXPECT_EQ(decal->AlphaColor & 0xFFFFFF, DWORD((255 - 255 * 16 / 35) << 16 | (255 * 16 / 35)));
	while (level.maptime <= 35) RunDecalThinkers();
	EXPECT_EQ(decal->Z, 65 * FRACUNIT);
	EXPECT_EQ(decal->AlphaColor & 0xFFFFFF, 0x0000FFu);
	EXPECT_EQ(decal->ScaleY, FRACUNIT);	// the stretch has only started
	while (level.maptime <= 70) RunDecalThinkers();
	EXPECT_EQ(decal->ScaleY, FRACUNIT + Scale(2 * FRACUNIT, 35, 70));
	EXPECT_EQ(decal->ScaleX, FRACUNIT);
	while (level.maptime <= 105) RunDecalThinkers();
	EXPECT_EQ(decal->ScaleY, 3 * FRACUNIT);
	TThinkerIterator<DThinker> it(STAT_DECALTHINKER);
	EXPECT_EQ(it.Next(), nullptr) << "a thinker outlived its work";
}

// Each row: a colour changer, the tic its decal's colour must first differ from red (-1 never),
// the tic at which its thinker must be gone, and the decal's colour then.
struct ColourEndCase { const char *text; int changes; int ends; DWORD colour; };
const ColourEndCase colourEndCases[] = {
	// The goal is the decal's own colour: it ends on its first active tic without a change.
	{ "colorchanger C { FadeStart 1 FadeTime 2 Color \"ff 00 00\" }", -1, 35, 0xFF0000 },
	// No fade time: the goal colour at the start time, and the end, without a division.
	{ "colorchanger C { FadeStart 1 Color \"00 ff 00\" }", 35, 35, 0x00FF00 },
};

TEST_F(DecalDefs, ColourChangerEndsAtOnceWhenThereIsNothingToFade)
{
	for (const ColourEndCase &c : colourEndCases)
	{
		SetUp();
		ASSERT_EQ(Parse(c.text), "") << c.text;
		DBaseDecal *decal = new DBaseDecal();
		decal->RenderStyle = STYLE_Shaded;
		decal->SetShade(0xFF0000);
		FDecalLib::FindAnimator("C")->CreateThinker(decal, nullptr);
		int changed = -1, ended = -1;
		while (level.maptime <= 40)
		{
			int now = level.maptime;
			RunDecalThinkers();
			if (changed < 0 && (decal->AlphaColor & 0xFFFFFF) != 0xFF0000) changed = now;
			TThinkerIterator<DThinker> it(STAT_DECALTHINKER);
			if (ended < 0 && it.Next() == nullptr) ended = now;
		}
		EXPECT_EQ(changed, c.changes) << c.text;
		EXPECT_EQ(ended, c.ends) << c.text;
		EXPECT_EQ(decal->AlphaColor & 0xFFFFFF, c.colour) << c.text;
		EXPECT_EQ(decal->AlphaColor >> 24, DWORD(ColorMatcher.Pick(PalEntry(c.colour)))) << c.text;
		DThinker::DestroyAllThinkers();
	}
}

TEST_F(DecalDefs, ColourChangerLeavesUnshadedDecalsAloneAndBotFreezeHoldsThinkers)
{
	ASSERT_EQ(Parse("colorchanger Blue { FadeStart 5 Color \"00 00 ff\" }\nfader F { DecayTime 1 }\n"), "");
	DBaseDecal *plain = new DBaseDecal();
	plain->RenderStyle = STYLE_Normal;
	FDecalLib::FindAnimator("Blue")->CreateThinker(plain, nullptr);
	RunDecalThinkers();
	TThinkerIterator<DThinker> it(STAT_DECALTHINKER);
	EXPECT_EQ(it.Next(), nullptr);

	DBaseDecal *decal = new DBaseDecal();
	FDecalLib::FindAnimator("F")->CreateThinker(decal, nullptr);
	bglobal.freezeBots = true;
	for (int i = 0; i < 40; ++i) RunDecalThinkers();
	EXPECT_EQ(decal->Alpha, FRACUNIT);
	bglobal.freezeBots = false;
	RunDecalThinkers();
	EXPECT_TRUE(decal->ObjectFlags & OF_EuthanizeMe) << "a thinker past its end time finishes at once";
}

}

namespace
{

// The first game's own decals read whole: every decal, group and animator they name exists.
TEST_F(DecalDefs, TheFirstGamesDecalsRead)
{
	FILE *f = fopen((ResourcesPath() + "/filter/game-TolmPlim/decaldef.txt").c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::string text;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
	fclose(f);
	ASSERT_EQ(Parse(text.c_str()), "");
	for (const char *name : { "BulletChip", "Scorch", "PlasmaScorch", "BFGScorch", "BloodSplat", "BloodSmear" })
	{
		const FDecalBase *node = lib.GetDecalByName(name);
		ASSERT_NE(node, nullptr) << name;
		EXPECT_NE(node->GetDecal(), nullptr) << name;
	}
	EXPECT_NE(Template("PlasmaScorch")->Animator, nullptr);
	EXPECT_EQ(Template("PlasmaScorch")->LowerDecal, lib.GetDecalByName("PlasmaScorchLower"));
}

}
