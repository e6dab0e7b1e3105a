// The decal library: DECALDEF parsing, the name tree, groups, colour ramps and the animators with
// the thinkers they start on decals.
#include "decallib.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <unordered_set>

#include "a_decals.h"
#include "actor.h"
#include "dthinker.h"
#include "farchive.h"
#include "g_level.h"
#include "gi.h"
#include "r_translate.h"
#include "sc_man.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "m_clampint.h"
#include "m_fixed.h"
#include "b_bot.h"
#include "colormatcher.h"
#include "dobject.h"
#include "dobjtype.h"
#include "printing.h"
#include "qstring.h"
#include "r_defs.h"
#include "resourcefile.h"

FDecalLib DecalLibrary;
// Owns the animators. Decal templates and combiner ranges hold bare pointers to them, so an
// animator may go only when the decal tree and AnimatorList go too.
TDeletingArray<FDecalAnimator *> Animators;
// One flat list shared by the combiners: each owns a contiguous range of it, given by
// FirstAnimator and NumAnimators.
TArray<FDecalAnimator *> FDecalCombinerAnim::AnimatorList;
// The palette ramps end to end, 256 bytes each: the ramp at offset 512 is number 2, and that
// number is also its slot in translationtables[TRANSLATION_Decals].
TArray<BYTE> DecalTranslations;

FRandom pr_decalchoice("DecalChoice");
FRandom pr_decal("Decal");

namespace
{

// The top-level keywords of a DECALDEF lump.
const char *const DecalKeywords[] = {
	"decal", "decalgroup", "generator", "fader", "stretcher", "slider", "combiner", "colorchanger", nullptr
};
// In the order of DecalKeywords, because MatchString returns the index of the matching string. A
// new keyword goes at the same place in both.
enum { DK_DECAL, DK_DECALGROUP, DK_GENERATOR, DK_FADER, DK_STRETCHER, DK_SLIDER, DK_COMBINER, DK_COLORCHANGER };

// The order must match the DP_ values below, which ParseDecal switches on.
const char *const DecalProps[] = {
	"x-scale", "y-scale", "pic", "solid", "add", "translucent", "flipx", "flipy", "randomflipx", "randomflipy",
	"fullbright", "fuzzy", "shade", "colors", "animator", "lowerdecal", nullptr
};
enum
{
	DP_XSCALE, DP_YSCALE, DP_PIC, DP_SOLID, DP_ADD, DP_TRANSLUCENT, DP_FLIPX, DP_FLIPY, DP_RANDOMFLIPX,
	DP_RANDOMFLIPY, DP_FULLBRIGHT, DP_FUZZY, DP_SHADE, DP_COLORS, DP_ANIMATOR, DP_LOWERDECAL
};

// The colour of a property argument: a name or a hexadecimal text, as packed RGB.
DWORD ReadColor(FScanner &sc)
{
	sc.MustGetString();
	return V_GetColor(nullptr, sc.TokenText);
}

// The thinkers that animators start on one decal each. They tick on their own status list and
// end with their work or their decal.
class DDecalThinker : public DThinker
{
	DECLARE_CLASS(DDecalThinker, DThinker)
	HAS_OBJECT_POINTERS
public:
	DDecalThinker(DBaseDecal *decal) : DThinker(STAT_DECALTHINKER), TheDecal(decal) {}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		// The same statement saves and loads, so the order of fields here and in the derived
		// classes is the savegame layout.
		arc << TheDecal;
	}
	TObjPtr<DBaseDecal> TheDecal;
protected:
	// For loading a saved game: the object is made empty and Serialize then fills it.
	DDecalThinker() : DThinker(STAT_DECALTHINKER) {}
	// False when the thinker has nothing to do this tic (and may be gone).
	bool Awake(int start)
	{
		// The decal can be destroyed by others at any time; its thinker then removes itself on its
		// next tick.
		if (TheDecal == nullptr)
		{
			Destroy();
			return false;
		}
		// The derived classes compute their progress from level.maptime rather than counting
		// ticks, so a thinker held back here continues with the value that belongs to the current
		// time.
		return level.maptime >= start && !bglobal.freezeBots;
	}
};

// Lowers the decal's alpha in a straight line to zero, then destroys both the decal and itself.
// With StartTrans 65536 and a decay from tic 100 to 200, tic 150 gives 65536 * 50 / 100 = 32768.
class DDecalFader : public DDecalThinker
{
	DECLARE_CLASS(DDecalFader, DDecalThinker)
public:
	DDecalFader(DBaseDecal *decal) : DDecalThinker(decal) {}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << TimeToStartDecay << TimeToEndDecay << StartTrans;
	}
	void Tick() override
	{
		if (!Awake(TimeToStartDecay))
		{
			return;
		}
		// Must come before the Scale below: past this test the start is reached and the end is
		// not, so the divisor is at least 1. A decay time of zero or less ends here on the first
		// active tick.
		if (level.maptime >= TimeToEndDecay)
		{
			TheDecal->Destroy();
			Destroy();
			return;
		}
		// -1 means not yet captured. The alpha is read on the first active tick, not at creation,
		// so changes made to the decal during the wait count.
		if (StartTrans == -1)
		{
			StartTrans = TheDecal->Alpha;
		}
		TheDecal->Alpha = Scale(StartTrans, TimeToEndDecay - level.maptime, TimeToEndDecay - TimeToStartDecay);
	}
	int TimeToStartDecay = 0;
	int TimeToEndDecay = 0;
	int StartTrans = -1;
private:
	DDecalFader() = default;
};

// Moves the decal's scales toward their goals and leaves the decal in place at the end. An axis
// without its bStretch flag is never written.
class DDecalStretcher : public DDecalThinker
{
	DECLARE_CLASS(DDecalStretcher, DDecalThinker)
public:
	DDecalStretcher(DBaseDecal *decal) : DDecalThinker(decal) {}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << TimeToStart << TimeToStop << GoalX << StartX << bStretchX << GoalY << StartY << bStretchY
			<< bStarted;
	}
	void Tick() override
	{
		if (!Awake(TimeToStart))
		{
			return;
		}
		// Sets the goals exactly, whatever the rounding of the steps before. It also keeps the
		// divisor below positive, and makes a stretch of no duration jump straight to its goal.
		if (level.maptime >= TimeToStop)
		{
			if (bStretchX) TheDecal->ScaleX = GoalX;
			if (bStretchY) TheDecal->ScaleY = GoalY;
			Destroy();
			return;
		}
		if (!bStarted)
		{
			// The flag is saved with the thinker, so a game loaded in mid-stretch keeps the
			// original start scales instead of taking the half-stretched ones.
			bStarted = true;
			StartX = TheDecal->ScaleX;
			StartY = TheDecal->ScaleY;
		}
		int distance = level.maptime - TimeToStart, maxDistance = TimeToStop - TimeToStart;
		// For example, from 65536 to a goal of 131072, 10 tics into 40: 65536 + 65536 * 10 / 40 =
		// 81920.
		if (bStretchX) TheDecal->ScaleX = StartX + Scale(GoalX - StartX, distance, maxDistance);
		if (bStretchY) TheDecal->ScaleY = StartY + Scale(GoalY - StartY, distance, maxDistance);
	}
	int TimeToStart = 0, TimeToStop = 0;
	fixed_t GoalX = 0, StartX = 0;
	bool bStretchX = false;
	fixed_t GoalY = 0, StartY = 0;
	bool bStretchY = false;
	bool bStarted = false;
private:
	DDecalStretcher() = default;
};

// Shifts the decal's Z by DistY over the slide time, measured from where the decal stands when the
// slide begins.
class DDecalSlider : public DDecalThinker
{
	DECLARE_CLASS(DDecalSlider, DDecalThinker)
public:
	DDecalSlider(DBaseDecal *decal) : DDecalThinker(decal) {}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << TimeToStart << TimeToStop << DistY << StartY << bStarted;
	}
	void Tick() override
	{
		if (!Awake(TimeToStart))
		{
			return;
		}
		// Captured before the end test, unlike in the stretcher: the final position is StartY +
		// DistY, so even a slide of no duration needs StartY first.
		if (!bStarted)
		{
			bStarted = true;
			StartY = TheDecal->Z;
		}
		if (level.maptime < TimeToStop)
		{
			TheDecal->Z = StartY + Scale(DistY, level.maptime - TimeToStart, TimeToStop - TimeToStart);
		}
		else
		{
			TheDecal->Z = StartY + DistY;
			Destroy();
		}
	}
	int TimeToStart = 0, TimeToStop = 0;
	fixed_t DistY = 0, StartY = 0;
	bool bStarted = false;
private:
	DDecalSlider() = default;
};

// Blends the shade colour of a decal toward GoalColor, component by component, and leaves the
// decal with that colour.
class DDecalColorer : public DDecalThinker
{
	DECLARE_CLASS(DDecalColorer, DDecalThinker)
public:
	DDecalColorer(DBaseDecal *decal) : DDecalThinker(decal) {}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << TimeToStartDecay << TimeToEndDecay << StartColor << GoalColor;
	}
	void Tick() override
	{
		// Tested on every tick, even before the start time: a decal whose style takes no fixed
		// colour has nothing to blend, so the thinker ends at once.
		if (TheDecal == nullptr || !(TheDecal->RenderStyle.Flags & STYLEF_ColorIsFixed))
		{
			Destroy();
			return;
		}
		if (!Awake(TimeToStartDecay))
		{
			return;
		}
		if (level.maptime >= TimeToEndDecay)
		{
			TheDecal->SetShade(GoalColor);
			Destroy();
			return;
		}
		// An alpha of 255 marks a start colour not yet captured. The mask below clears that byte,
		// so the capture happens once.
		if (StartColor.GetAlpha() == 255)
		{
			StartColor = TheDecal->AlphaColor & 0xFFFFFF;
			if (StartColor.d == GoalColor.d)
			{
				Destroy();
				return;
			}
		}
		// Each component moves on its own and may fall as well as rise: red from 200 to 100, 25
		// tics into 100, gives 200 + (-100 * 25 / 100) = 175.
		int distance = level.maptime - TimeToStartDecay, maxDistance = TimeToEndDecay - TimeToStartDecay;
		int r = StartColor.GetRed() + Scale(GoalColor.GetRed() - StartColor.GetRed(), distance, maxDistance);
		int g = StartColor.GetGreen() + Scale(GoalColor.GetGreen() - StartColor.GetGreen(), distance, maxDistance);
		int b = StartColor.GetBlue() + Scale(GoalColor.GetBlue() - StartColor.GetBlue(), distance, maxDistance);
		TheDecal->SetShade(r, g, b);
	}
	int TimeToStartDecay = 0, TimeToEndDecay = 0;
	PalEntry StartColor = 0, GoalColor = 0;
private:
	DDecalColorer() = default;
};

}

// Declares TheDecal to the garbage collector, which has to know every object pointer that a
// thinker holds.
IMPLEMENT_POINTY_CLASS(DDecalThinker)
	DECLARE_POINTER(TheDecal)
END_POINTERS
IMPLEMENT_CLASS(DDecalFader)
IMPLEMENT_CLASS(DDecalStretcher)
IMPLEMENT_CLASS(DDecalSlider)
IMPLEMENT_CLASS(DDecalColorer)

DThinker *FDecalFaderAnim::CreateThinker(DBaseDecal *actor, side_t *) const
{
	// The animator holds offsets, the thinker absolute times: with DecayStart 70 and DecayTime 35
	// at maptime 1000, the fade runs from 1070 to 1105. The numbers are copied, so a running
	// thinker no longer needs its animator.
	DDecalFader *fader = new DDecalFader(actor);
	fader->TimeToStartDecay = level.maptime + DecayStart;
	fader->TimeToEndDecay = fader->TimeToStartDecay + DecayTime;
	fader->StartTrans = -1;
	return fader;
}

DThinker *FDecalStretcherAnim::CreateThinker(DBaseDecal *actor, side_t *) const
{
	DDecalStretcher *thinker = new DDecalStretcher(actor);
	thinker->TimeToStart = level.maptime + StretchStart;
	thinker->TimeToStop = thinker->TimeToStart + StretchTime;
	// A negative goal means the script gave none for this axis. ReadScale never returns less than
	// 256, so -1 cannot be mistaken for a real goal.
	if (GoalX >= 0)
	{
		thinker->GoalX = GoalX;
		thinker->bStretchX = true;
	}
	if (GoalY >= 0)
	{
		thinker->GoalY = GoalY;
		thinker->bStretchY = true;
	}
	thinker->bStarted = false;
	return thinker;
}

DThinker *FDecalSliderAnim::CreateThinker(DBaseDecal *actor, side_t *) const
{
	DDecalSlider *thinker = new DDecalSlider(actor);
	thinker->TimeToStart = level.maptime + SlideStart;
	thinker->TimeToStop = thinker->TimeToStart + SlideTime;
	thinker->DistY = DistY;
	thinker->bStarted = false;
	return thinker;
}

DThinker *FDecalColorerAnim::CreateThinker(DBaseDecal *actor, side_t *) const
{
	DDecalColorer *thinker = new DDecalColorer(actor);
	thinker->TimeToStartDecay = level.maptime + DecayStart;
	thinker->TimeToEndDecay = thinker->TimeToStartDecay + DecayTime;
	// The alpha of 255 is the "not captured" mark that DDecalColorer::Tick looks for; the black
	// itself is never shown.
	thinker->StartColor = PalEntry(255, 0, 0, 0);
	thinker->GoalColor = GoalColor;
	return thinker;
}

DThinker *FDecalCombinerAnim::CreateThinker(DBaseDecal *actor, side_t *wall) const
{
	// Starts every member on the same decal, where they run independently of each other. Only the
	// last one is returned; a member that is itself a combiner starts its own members in turn.
	DThinker *thinker = nullptr;
	for (int i = 0; i < NumAnimators; ++i)
	{
		thinker = AnimatorList[FirstAnimator + i]->CreateThinker(actor, wall);
	}
	return thinker;
}

//==========================================================================
// Nodes

const FDecalTemplate *FDecalBase::GetDecal() const
{
	// A plain node resolves to no template; templates and groups override this.
	return nullptr;
}

FDecalTemplate::FDecalTemplate()
{
	RenderStyle = STYLE_Normal;
	// Invalid stands for "no picture set", which differs from the null texture that a pic of "-"
	// selects.
	PicNum.SetInvalid();
}

const FDecalTemplate *FDecalTemplate::GetDecal() const
{
	return this;
}

// Called through ReplaceInTree when a decal is redefined, so that the pointer does not outlive the
// old node.
void FDecalTemplate::ReplaceDecalRef(FDecalBase *from, FDecalBase *to)
{
	if (LowerDecal == from)
	{
		LowerDecal = to;
	}
}

void FDecalTemplate::ApplyToDecal(DBaseDecal *decal, side_t *wall) const
{
	if (RenderStyle.Flags & STYLEF_ColorIsFixed)
	{
		decal->SetShade(ShadeColor);
	}
	decal->Translation = Translation;
	decal->ScaleX = ScaleX;
	decal->ScaleY = ScaleY;
	decal->PicNum = PicNum;
	// Templates keep alpha with 32768 as opaque, decals with 65536: a translucent value of 0.5 is
	// stored as 16384 and becomes 32768 here.
	decal->Alpha = Alpha << 1;
	decal->RenderStyle = RenderStyle;
	// The random-flip bits are instructions to this method and are not passed on. The bits in the
	// second mask belong to the decal as it was placed and survive the template.
	decal->RenderFlags = (RenderFlags & ~(DECAL_RANDOMFLIPX | DECAL_RANDOMFLIPY))
		| (decal->RenderFlags & (0x0004 | RF_RELMASK | RF_CLIPMASK | 0x8000));
	if (RenderFlags & (DECAL_RANDOMFLIPX | DECAL_RANDOMFLIPY))
	{
		// Shifting by 8 brings the random-flip bits down onto the two flip bits, so one draw
		// decides both axes. The XOR toggles: a template with both flipx and randomflipx starts
		// flipped and is turned back on some draws. No number is drawn when neither random flag is
		// set.
		decal->RenderFlags ^= pr_decal() & ((RenderFlags >> 8) & 3);
	}
	if (Animator != nullptr)
	{
		Animator->CreateThinker(decal, wall);
	}
}

// A nested group that yields nothing makes the whole pick yield nothing. The library refuses
// groups that contain themselves, so the resolution always ends. Nested groups are picked from
// here, one draw each, rather than through each other's GetDecal: an add-on may nest them as deep
// as it likes without costing stack.
const FDecalTemplate *FDecalGroup::GetDecal() const
{
	const FDecalBase *decal = Choices.PickEntry();
	while (const FDecalGroup *group = dynamic_cast<const FDecalGroup *>(decal))
	{
		decal = group->Choices.PickEntry();
	}
	return decal != nullptr ? decal->GetDecal() : nullptr;
}

void FDecalGroup::ReplaceDecalRef(FDecalBase *from, FDecalBase *to)
{
	Choices.ReplaceValues(from, to);
}

//==========================================================================
// The library

// At exit the translation tables may already be gone: only the library's own records go here.
FDecalLib::~FDecalLib()
{
	DelTree(Root);
	Root = nullptr;
	while (Translations != nullptr)
	{
		FTranslation *next = Translations->Next;
		delete Translations;
		Translations = next;
	}
}

// Children go before their parent. Only Left and Right are followed, since lower decals and group
// members are references to nodes that the tree owns elsewhere.
void FDecalLib::DelTree(FDecalBase *root)
{
	if (root != nullptr)
	{
		DelTree(root->Left);
		DelTree(root->Right);
		delete root;
	}
}

// Empties the tree and the colour ramps but leaves the animators alone; ReadAllDecals removes
// those itself.
void FDecalLib::Clear()
{
	DelTree(Root);
	Root = nullptr;
	if (Translations != nullptr)
	{
		// The ramps' tables go with the ramps.
		for (unsigned i = 0; i < translationtables[TRANSLATION_Decals].Size(); ++i)
		{
			// Entries hold bare pointers, so each table is deleted by hand. The null fillers that
			// GenerateTranslation may push are harmless to delete.
			delete translationtables[TRANSLATION_Decals][i].Ptr;
		}
		translationtables[TRANSLATION_Decals].Clear();
		DecalTranslations.Clear();
	}
	while (Translations != nullptr)
	{
		FTranslation *next = Translations->Next;
		delete Translations;
		Translations = next;
	}
}

void FDecalLib::CollectTree(FDecalBase *root, TArray<FDecalBase *> &out)
{
	if (root != nullptr)
	{
		CollectTree(root->Left, out);
		out.Push(root);
		CollectTree(root->Right, out);
	}
}

// Can be run again on a filled library. The order matters: first the class defaults are turned
// back into names, then the old data goes, then the lumps are parsed, and last the names are
// looked up in the new tree.
void FDecalLib::ReadAllDecals()
{
	// Classes' generators point into the tree about to go: take them back to the names their decal
	// properties gave, or to none when a generator statement set them.
	TArray<FDecalBase *> oldNodes;
	// Empty on the first run, so every DecalSource found then is taken for a name.
	CollectTree(Root, oldNodes);
	TArray<const PClass *> pendingClasses;
	TArray<int> pendingNames;
	for (const PClass *cls : PClass::m_Types)
	{
		// Classes without defaults have no DecalSource to look at.
		if (cls->Defaults == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			continue;
		}
		AActor *def = reinterpret_cast<AActor *>(cls->Defaults);
		FDecalBase *source = def->DecalSource;
		if (source == nullptr)
		{
			continue;
		}
		// DecalSource holds either a node pointer or, before it is resolved, a name index stored
		// in the pointer. Comparing it with the addresses of the old nodes tells the two apart
		// without dereferencing it.
		bool stale = false;
		for (FDecalBase *node : oldNodes)
		{
			if (node == source)
			{
				stale = true;
				break;
			}
		}
		int name = 0;
		if (stale)
		{
			// PropertyClasses and PropertyNames are parallel arrays from the previous run. A class
			// not found there keeps name 0 and ends with no decal unless a generator statement
			// sets one again.
			for (unsigned i = 0; i < PropertyClasses.Size(); ++i)
			{
				if (PropertyClasses[i] == cls)
				{
					name = PropertyNames[i];
					break;
				}
			}
		}
		else
		{
			// Not yet resolved: a stored value of 412 is name number 412, looked up after parsing.
			name = int(intptr_t(source));
		}
		def->DecalSource = nullptr;
		if (name != 0)
		{
			pendingClasses.Push(cls);
			pendingNames.Push(name);
		}
	}
	// Kept for the next run, when the pointers resolved below will be stale in their turn.
	PropertyClasses = pendingClasses;
	PropertyNames = pendingNames;

	for (unsigned i = 0; i < Animators.Size(); ++i)
	{
		delete Animators[i];
	}
	Animators.Clear();
	FDecalCombinerAnim::AnimatorList.Clear();
	DecalTranslations.Clear();
	for (unsigned i = 0; i < translationtables[TRANSLATION_Decals].Size(); ++i)
	{
		delete translationtables[TRANSLATION_Decals][i].Ptr;
	}
	// Emptied before Clear, which walks the same array when ramps exist and would otherwise delete
	// these tables a second time.
	translationtables[TRANSLATION_Decals].Clear();
	Clear();
	// Has to cover this run only, as it decides below which classes keep a generator's choice.
	GeneratorSet.Clear();

	int lump, lastlump = 0;
	// FindLump continues from lastlump, so every DECALDEF lump is read, and a later definition
	// replaces an earlier one of the same name.
	while ((lump = Wads.FindLump("DECALDEF", &lastlump)) != -1)
	{
		FScanner sc(lump);
		ReadDecals(sc);
	}

	for (unsigned i = 0; i < pendingClasses.Size(); ++i)
	{
		const PClass *cls = pendingClasses[i];
		bool generated = false;
		for (const PClass *set : GeneratorSet)
		{
			generated |= set == cls;
		}
		// A generator statement outranks the decal property, even when it said None.
		if (!generated)
		{
			AActor *def = reinterpret_cast<AActor *>(cls->Defaults);
			// Stores the node, not a template, so a group still makes a fresh pick for each decal.
			// A name that no lump defined gives null.
			def->DecalSource = const_cast<FDecalBase *>(GetDecalByName(FName(ENamedName(pendingNames[i])).GetChars()));
		}
	}
}

void FDecalLib::ReadDecals(FScanner &sc)
{
	while (sc.GetString())
	{
		switch (sc.MatchString(DecalKeywords))
		{
		case DK_DECAL: ParseDecal(sc); break;
		case DK_DECALGROUP: ParseDecalGroup(sc); break;
		case DK_GENERATOR: ParseGenerator(sc); break;
		case DK_FADER: ParseFader(sc); break;
		case DK_STRETCHER: ParseStretcher(sc); break;
		case DK_SLIDER: ParseSlider(sc); break;
		case DK_COMBINER: ParseCombiner(sc); break;
		case DK_COLORCHANGER: ParseColorchanger(sc); break;
		default: sc.ScriptError("Unknown decaldef keyword '%s'", sc.TokenText);
		}
	}
}

// The number after a decal's name is optional; 0 means none was given, and the token read is then
// left for the caller's "{" check.
WORD FDecalLib::GetDecalID(FScanner &sc)
{
	if (!sc.GetString())
	{
		return 0;
	}
	// A token of digits and minus signs only; anything else is given back.
	bool numeric = sc.TokenText[0] != 0;
	for (const char *p = sc.TokenText; *p != 0; ++p)
	{
		numeric &= (*p >= '0' && *p <= '9') || *p == '-';
	}
	if (!numeric)
	{
		sc.UnGet();
		return 0;
	}
	// A negative number wraps to a huge unsigned value in strtoul, so the range test rejects it
	// along with 0.
	unsigned long num = strtoul(sc.TokenText, nullptr, 10);
	if (num < 1 || num > 65535)
	{
		sc.ScriptError("Decal ID must be between 1 and 65535");
	}
	return WORD(num);
}

// A 16.16 scale held between 1/256 and 256: 0.5 gives 32768, while 0 gives 256. The result is
// always positive, which the stretcher relies on.
fixed_t FDecalLib::ReadScale(FScanner &sc)
{
	sc.MustGetFloat();
	return ClampToInt(sc.FloatValue * 65536.0, 256, 16777216);
}

// Seconds to tics at 35 per second: 2.0 gives 70. Start, duration and the current map time can be
// added without leaving the range of int.
int FDecalLib::ReadTime(FScanner &sc)
{
	sc.MustGetFloat();
	// Times outside any level's length are clamped rather than overflowing the tic counters.
	return ClampToInt(sc.FloatValue * 35.0, -100000000, 100000000);
}

void FDecalLib::ParseDecal(FScanner &sc)
{
	sc.MustGetString();
	FString decalName = sc.TokenText;
	WORD decalNum = GetDecalID(sc);
	sc.MustGetStringName("{");

	// Filled on the stack and copied to the heap after the closing brace, so a script error
	// halfway loses nothing.
	FDecalTemplate newdecal;
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		switch (sc.MustMatchString(DecalProps))
		{
		case DP_XSCALE:
			newdecal.ScaleX = ReadScale(sc);
			break;
		case DP_YSCALE:
			newdecal.ScaleY = ReadScale(sc);
			break;
		case DP_PIC:
		{
			sc.MustGetString();
			if (strcmp(sc.TokenText, "-") == 0)
			{
				newdecal.PicNum.SetNull();
				break;
			}
			// A known texture comes first; otherwise a graphics lump of that name is made into a
			// texture. When neither exists, the picture is invalid and parsing goes on.
			FTextureID picnum = TexMan.CheckForTexture(sc.TokenText, TEXUSE_Any, TEXFIND_AnyType);
			if (!picnum.Exists())
			{
				int lumpnum = Wads.CheckNumForName(sc.TokenText, ns_graphics);
				if (lumpnum >= 0)
				{
					picnum = TexMan.CreateTexture(lumpnum, TEXUSE_Decal);
				}
				else
				{
					picnum.SetInvalid();
				}
			}
			newdecal.PicNum = picnum;
			break;
		}
		case DP_SOLID:
			// The style keywords overwrite each other, so the last one wins. This one leaves the
			// alpha of an earlier add or translucent as it is.
			newdecal.RenderStyle = STYLE_Normal;
			break;
		case DP_ADD:
			sc.MustGetFloat();
			newdecal.Alpha = WORD(ClampToInt(sc.FloatValue * 32768.0));
			newdecal.RenderStyle = STYLE_Add;
			break;
		case DP_TRANSLUCENT:
			sc.MustGetFloat();
			newdecal.Alpha = WORD(ClampToInt(sc.FloatValue * 32768.0));
			newdecal.RenderStyle = STYLE_Translucent;
			break;
		case DP_FLIPX: newdecal.RenderFlags |= DECAL_FLIPX; break;
		case DP_FLIPY: newdecal.RenderFlags |= DECAL_FLIPY; break;
		case DP_RANDOMFLIPX: newdecal.RenderFlags |= DECAL_RANDOMFLIPX; break;
		case DP_RANDOMFLIPY: newdecal.RenderFlags |= DECAL_RANDOMFLIPY; break;
		case DP_FULLBRIGHT: newdecal.RenderFlags |= DECAL_FULLBRIGHT; break;
		case DP_FUZZY:
			newdecal.RenderStyle = STYLE_Fuzzy;
			break;
		case DP_SHADE:
			sc.MustGetString();
			if (sc.Compare("BloodDefault"))
			{
				newdecal.ShadeColor = gameinfo.DefaultBloodColor;
			}
			else
			{
				newdecal.ShadeColor = V_GetColor(nullptr, sc.TokenText);
			}
			// The top byte is cleared because the nearest palette index goes there two lines
			// below: colour 0x800000 with index 12 becomes 0x0C800000.
			newdecal.ShadeColor &= 0xFFFFFF;
			newdecal.RenderStyle = STYLE_Shaded;
			newdecal.ShadeColor |= DWORD(ColorMatcher.Pick(PalEntry(newdecal.ShadeColor))) << 24;
			break;
		case DP_COLORS:
		{
			DWORD startcolor = ReadColor(sc);
			DWORD endcolor = ReadColor(sc);
			newdecal.Translation = GenerateTranslation(startcolor, endcolor);
			break;
		}
		case DP_ANIMATOR:
			sc.MustGetString();
			// An unknown name gives null, and the decal then simply has no animator.
			newdecal.Animator = FindAnimator(sc.TokenText);
			break;
		case DP_LOWERDECAL:
			sc.MustGetString();
			// Only a decal defined earlier is found; otherwise the decal has none beneath it. If
			// that decal is redefined later, AddDecal redirects this pointer.
			newdecal.LowerDecal = GetDecalByName(sc.TokenText);
			break;
		}
	}

	FDecalTemplate *tmpl = new FDecalTemplate(newdecal);
	tmpl->Name = decalName.GetChars();
	// The number travels in the node: AddDecal takes it out and puts it back once any former
	// holder has lost it.
	tmpl->SpawnID = decalNum;
	AddDecal(tmpl, &sc);
}

void FDecalLib::ParseDecalGroup(FScanner &sc)
{
	sc.MustGetString();
	FName groupName = sc.TokenText;
	WORD decalNum = GetDecalID(sc);
	sc.MustGetStringName("{");

	// Owned here until it joins the tree, so that a script error does not lose it.
	std::unique_ptr<FDecalGroup> group(new FDecalGroup);
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		// A member must already be defined, so a group can never reach itself: the member named
		// like this group is the older node that the group replaces below.
		FDecalBase *targetDecal = ScanTreeForName(sc.TokenText, Root);
		if (targetDecal == nullptr)
		{
			sc.ScriptError("%s has not been defined", sc.TokenText);
		}
		// Every member name is followed by its weight in the random choice.
		sc.MustGetNumber();
		group->AddDecal(targetDecal, WORD(sc.IntValue));
	}
	group->Name = groupName;
	group->SpawnID = decalNum;
	// AddDecal takes ownership from here and deletes the group itself when it refuses it.
	AddDecal(group.release(), &sc);
}

void FDecalLib::ParseGenerator(FScanner &sc)
{
	bool optional = false;
	sc.MustGetString();
	// With this word, an unknown class or decal is passed over instead of being a script error.
	if (sc.Compare("optional"))
	{
		optional = true;
		sc.MustGetString();
	}
	const PClass *type = PClass::FindClass(sc.TokenText);
	if (type != nullptr && !type->IsDescendantOf(RUNTIME_CLASS(AActor)))
	{
		type = nullptr;
	}
	if (type == nullptr)
	{
		if (!optional)
		{
			sc.ScriptError("%s is not an actor.", sc.TokenText);
		}
	}
	// Read even when the class is unknown, so that the scanner stands at the next statement.
	sc.MustGetString();
	FDecalBase *decal = nullptr;
	if (!sc.Compare("None"))
	{
		decal = ScanTreeForName(sc.TokenText, Root);
		if (decal == nullptr && !optional)
		{
			sc.ScriptError("%s has not been defined.", sc.TokenText);
		}
	}
	if (type != nullptr && type->Defaults != nullptr)
	{
		reinterpret_cast<AActor *>(type->Defaults)->DecalSource = decal;
		// Recorded for None as well, so that ReadAllDecals does not bring back the decal from the
		// class's property.
		GeneratorSet.Push(type);
		if (decal != nullptr)
		{
			// Lets AddDecal find this class when the decal is defined again.
			decal->Users.Push(type);
		}
	}
}

void FDecalLib::ParseFader(FScanner &sc)
{
	sc.MustGetString();
	FString faderName = sc.TokenText;
	sc.MustGetStringName("{");
	// Parameters left out stay 0: the fade then begins at once, and without a decay time the decal
	// vanishes on the thinker's first active tick.
	int startTime = 0, decayTime = 0;
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		if (sc.Compare("DecayStart")) startTime = ReadTime(sc);
		else if (sc.Compare("DecayTime")) decayTime = ReadTime(sc);
		else sc.ScriptError("Unknown fader parameter '%s'", sc.TokenText);
	}
	FDecalFaderAnim *fader = new FDecalFaderAnim(faderName.GetChars());
	fader->DecayStart = startTime;
	fader->DecayTime = decayTime;
	Animators.Push(fader);
}

void FDecalLib::ParseStretcher(FScanner &sc)
{
	sc.MustGetString();
	FString stretcherName = sc.TokenText;
	sc.MustGetStringName("{");
	// -1 marks an axis that the script does not mention, which CreateThinker leaves unstretched.
	fixed_t goalX = -1, goalY = -1;
	int startTime = 0, takeTime = 0;
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		if (sc.Compare("StretchStart")) startTime = ReadTime(sc);
		else if (sc.Compare("StretchTime")) takeTime = ReadTime(sc);
		else if (sc.Compare("GoalX")) goalX = ReadScale(sc);
		else if (sc.Compare("GoalY")) goalY = ReadScale(sc);
		else sc.ScriptError("Unknown stretcher parameter '%s'", sc.TokenText);
	}
	// Without a goal there is nothing to animate, and the name is not registered; a combiner that
	// names it fails unless an older animator has that name.
	if (goalX >= 0 || goalY >= 0)
	{
		FDecalStretcherAnim *stretcher = new FDecalStretcherAnim(stretcherName.GetChars());
		stretcher->StretchStart = startTime;
		stretcher->StretchTime = takeTime;
		stretcher->GoalX = goalX;
		stretcher->GoalY = goalY;
		Animators.Push(stretcher);
	}
}

void FDecalLib::ParseSlider(FScanner &sc)
{
	sc.MustGetString();
	FString sliderName = sc.TokenText;
	sc.MustGetStringName("{");
	fixed_t distY = 0;
	int startTime = 0, takeTime = 0;
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		if (sc.Compare("SlideStart")) startTime = ReadTime(sc);
		else if (sc.Compare("SlideTime")) takeTime = ReadTime(sc);
		else if (sc.Compare("DistX"))
		{
			// The value is still read, or it would be taken for the next parameter.
			sc.MustGetFloat();
			Printf("DistX in slider decal %s is unsupported\n", sliderName.GetChars());
		}
		else if (sc.Compare("DistY"))
		{
			sc.MustGetFloat();
			distY = ClampToFixed(sc.FloatValue);
		}
		else sc.ScriptError("Unknown slider parameter '%s'", sc.TokenText);
	}
	// A slide over no distance is dropped, like a stretcher without goals.
	if (distY != 0)
	{
		FDecalSliderAnim *slider = new FDecalSliderAnim(sliderName.GetChars());
		slider->SlideStart = startTime;
		slider->SlideTime = takeTime;
		slider->DistY = distY;
		Animators.Push(slider);
	}
}

void FDecalLib::ParseColorchanger(FScanner &sc)
{
	sc.MustGetString();
	FString faderName = sc.TokenText;
	sc.MustGetStringName("{");
	int startTime = 0, decayTime = 0;
	// Black unless the script gives a colour.
	PalEntry goal = 0;
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		if (sc.Compare("FadeStart")) startTime = ReadTime(sc);
		else if (sc.Compare("FadeTime")) decayTime = ReadTime(sc);
		else if (sc.Compare("Color")) goal = ReadColor(sc);
		else sc.ScriptError("Unknown color changer parameter '%s'", sc.TokenText);
	}
	FDecalColorerAnim *fader = new FDecalColorerAnim(faderName.GetChars());
	fader->DecayStart = startTime;
	fader->DecayTime = decayTime;
	fader->GoalColor = goal;
	Animators.Push(fader);
}

// A combiner names only animators defined before it, so combiners cannot run in a circle.
void FDecalLib::ParseCombiner(FScanner &sc)
{
	sc.MustGetString();
	FString combinerName = sc.TokenText;
	sc.MustGetStringName("{");
	// Members are appended to the shared list, so this combiner's range starts at its present end:
	// with 5 entries there and three names read, it gets FirstAnimator 5 and NumAnimators 3.
	int first = int(FDecalCombinerAnim::AnimatorList.Size());
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		FDecalAnimator *anim = FindAnimator(sc.TokenText);
		if (anim == nullptr)
		{
			sc.ScriptError("Undefined animator %s", sc.TokenText);
		}
		FDecalCombinerAnim::AnimatorList.Push(anim);
	}
	int last = int(FDecalCombinerAnim::AnimatorList.Size());
	if (last > first)
	{
		FDecalCombinerAnim *combiner = new FDecalCombinerAnim(combinerName.GetChars());
		combiner->FirstAnimator = first;
		combiner->NumAnimators = last - first;
		Animators.Push(combiner);
	}
}

// Visits the whole tree, since any template or group may refer to the replaced node. The new node
// is not linked yet, so its own references are not touched.
void FDecalLib::ReplaceInTree(FDecalBase *root, FDecalBase *from, FDecalBase *to)
{
	if (root != nullptr)
	{
		ReplaceInTree(root->Left, from, to);
		ReplaceInTree(root->Right, from, to);
		root->ReplaceDecalRef(from, to);
	}
}

// Whether node leads to target through group members and lower decals. The tree is kept free of
// cycles, so the walk ends; visited keeps shared branches from being walked twice. The walk keeps
// its own list of nodes to visit, as an add-on's chains of lower decals may be long.
static bool Reaches(const FDecalBase *node, const FDecalBase *target)
{
	TArray<const FDecalBase *> pending;
	std::unordered_set<const FDecalBase *> visited;
	pending.Push(node);
	while (pending.Pop(node))
	{
		// Tested before the visited check, so a node also reaches itself.
		if (node == target)
		{
			return true;
		}
		// Null comes from templates without a lower decal.
		if (node == nullptr || !visited.insert(node).second)
		{
			continue;
		}
		if (const FDecalTemplate *tmpl = dynamic_cast<const FDecalTemplate *>(node))
		{
			pending.Push(tmpl->LowerDecal);
		}
		else if (const FDecalGroup *group = dynamic_cast<const FDecalGroup *>(node))
		{
			for (auto *choice = group->GetChoices().First(); choice != nullptr; choice = choice->Next)
			{
				pending.Push(choice->Value);
			}
		}
	}
	return false;
}

// Links the node under its name and takes ownership. A node of the same name is replaced:
// references, children and classes move to the new one before the old one is deleted. With a
// scanner, a refused node raises a script error; without one it is dropped quietly and the old
// definition stays.
void FDecalLib::AddDecal(FDecalBase *decal, FScanner *sc)
{
	// Taken off first, so that the search by number at the end cannot find the new node itself.
	WORD decalNum = decal->SpawnID;
	decal->SpawnID = 0;

	FDecalBase *node = Root, **prev = &Root;
	while (node != nullptr)
	{
		// Must order names exactly as ScanTreeForName does, or nodes could no longer be found.
		int lexx = strcasecmp(decal->Name.GetChars(), node->Name.GetChars());
		if (lexx == 0)
		{
			break;
		}
		// prev is the address of the link that led to node, so one assignment below serves for the
		// root, a left child or a right child.
		prev = lexx < 0 ? &node->Left : &node->Right;
		node = *prev;
	}
	if (node == nullptr)
	{
		*prev = decal;
		decal->Left = decal->Right = nullptr;
	}
	else
	{
		// The new node takes the old one's place in every reference: when it leads to the old one
		// itself, the two would refer to each other for ever.
		if (Reaches(decal, node))
		{
			// Copied because the message still needs the name after the node is gone, and the node
			// has to be deleted before ScriptError leaves this method.
			FString name = decal->Name.GetChars();
			delete decal;
			if (sc != nullptr)
			{
				sc->ScriptError("Decal %s refers to itself", name.GetChars());
			}
			return;
		}
		ReplaceInTree(Root, node, decal);
		// Equal names sort alike, so the new node can take over both subtrees unchanged.
		decal->Left = node->Left;
		decal->Right = node->Right;
		*prev = decal;
		// A class that a later generator statement gave another decal keeps that one.
		for (const PClass *user : node->Users)
		{
			AActor *def = reinterpret_cast<AActor *>(user->Defaults);
			if (def->DecalSource == node)
			{
				def->DecalSource = decal;
			}
		}
		// The list moves along, so the classes can be redirected again at the next redefinition.
		decal->Users = node->Users;
		// The old node's number goes with it: a redefinition without a number leaves the decal
		// without one.
		delete node;
	}

	if (decalNum != 0)
	{
		// A number belongs to one node at a time, and the latest definition takes it from the
		// former holder.
		FDecalBase *old = ScanTreeForNum(decalNum, Root);
		if (old != nullptr)
		{
			old->SpawnID = 0;
		}
		decal->SpawnID = decalNum;
	}
}

const FDecalTemplate *FDecalLib::GetDecalByNum(WORD num) const
{
	// Nodes without a number hold 0, so a search for 0 would return one of those.
	if (num == 0)
	{
		return nullptr;
	}
	FDecalBase *base = ScanTreeForNum(num, Root);
	// Resolves groups to a template, so two calls with the same number may give different decals.
	return base != nullptr ? base->GetDecal() : nullptr;
}

// Unlike GetDecalByNum, returns the node itself and leaves a group unresolved.
const FDecalBase *FDecalLib::GetDecalByName(const char *name) const
{
	if (name == nullptr)
	{
		return nullptr;
	}
	return ScanTreeForName(name, Root);
}

// The tree is sorted by name, so a number can be anywhere and both branches are searched: the left
// by recursion, the right by the loop.
FDecalBase *FDecalLib::ScanTreeForNum(WORD num, FDecalBase *root)
{
	while (root != nullptr)
	{
		if (root->SpawnID == num)
		{
			return root;
		}
		FDecalBase *leftresult = ScanTreeForNum(num, root->Left);
		if (leftresult != nullptr)
		{
			return leftresult;
		}
		root = root->Right;
	}
	return nullptr;
}

FDecalBase *FDecalLib::ScanTreeForName(const char *name, FDecalBase *root)
{
	while (root != nullptr)
	{
		int lexx = strcasecmp(name, root->Name.GetChars());
		if (lexx == 0)
		{
			return root;
		}
		root = lexx < 0 ? root->Left : root->Right;
	}
	return nullptr;
}

FDecalAnimator *FDecalLib::FindAnimator(const char *name)
{
	// Newest first, so a later animator hides an earlier one of the same name. Decals and
	// combiners parsed before that keep the pointer they already have.
	for (int i = int(Animators.Size()) - 1; i >= 0; --i)
	{
		if (strcasecmp(name, Animators[i]->Name.GetChars()) == 0)
		{
			return Animators[i];
		}
	}
	return nullptr;
}

// Returns the translation for a ramp between two colours, building it on first use. Entries 1 to
// 255 run from start toward end, and entry 0 repeats entry 1.
DWORD FDecalLib::GenerateTranslation(DWORD start, DWORD end)
{
	// Equal pairs share one table. The order counts: red to black and black to red are two ramps.
	for (FTranslation *trans = Translations; trans != nullptr; trans = trans->Next)
	{
		if (trans->StartColor == start && trans->EndColor == end)
		{
			return trans->Index;
		}
	}

	FTranslation *trans = new FTranslation;
	trans->StartColor = start;
	trans->EndColor = end;
	trans->Next = Translations;
	Translations = trans;

	// Room for 256 ramps of 256 bytes. The refused pair stays in the list with index 0, so asking
	// for it again neither searches for space nor prints the message again.
	if (DecalTranslations.Size() >= 256 * 256)
	{
		Printf("Too many decal translations defined\n");
		trans->Index = 0;
		return 0;
	}

	unsigned tablei = DecalTranslations.Reserve(256);
	// Taken after Reserve, which may move the array. For the same reason the pointer is not kept
	// beyond this call.
	BYTE *table = &DecalTranslations[tablei];
	// Each component with 24 fraction bits, stepping from its start value toward its end value.
	int64_t comp[3], step[3];
	for (int c = 0; c < 3; ++c)
	{
		// Shifts of 16, 8 and 0 pick red, green and blue.
		int shift = 16 - 8 * c;
		int64_t s = (start >> shift) & 0xFF, e = (end >> shift) & 0xFF;
		comp[c] = s << 24;
		// Needs 64 bits, as 255 * 2^24 does not fit in a signed 32-bit int. From 0 to 255 the step
		// is exactly 2^24, so entry i gets the component value i - 1.
		step[c] = ((e - s) * (int64_t(1) << 24)) / 255;
	}
	for (int i = 1; i < 256; ++i)
	{
		table[i] = ColorMatcher.Pick(int(comp[0] >> 24) & 0xFF, int(comp[1] >> 24) & 0xFF, int(comp[2] >> 24) & 0xFF);
		for (int c = 0; c < 3; ++c)
		{
			comp[c] += step[c];
		}
	}
	table[0] = table[1];

	// The renderer reads decal translations from their own translation tables.
	FRemapTable *remap = new FRemapTable;
	for (int i = 0; i < 256; ++i)
	{
		remap->Remap[i] = table[i];
		// Both forms are filled: the palette index in Remap and the true colour of that same
		// palette entry in Colors.
		remap->Colors[i] = GPalette.Entries[table[i]];
	}
	remap->Inert = false;
	TArray<FRemapTablePtr> &tables = translationtables[TRANSLATION_Decals];
	FRemapTablePtr stale;
	// The slot must equal the ramp's number. For tablei 512, slot 2, surplus tables are deleted
	// until at most two remain, nulls fill up to two, and the push lands at 2.
	while (tables.Size() > tablei / 256 && tables.Pop(stale))
	{
		delete stale.Ptr;
	}
	while (tables.Size() < tablei / 256)
	{
		tables.Push(nullptr);
	}
	tables.Push(remap);
	// Packs the table group and the slot into one value, which templates carry and ApplyToDecal
	// copies to the decal.
	trans->Index = DWORD(TRANSLATION(TRANSLATION_Decals, int(tablei >> 8)));
	return trans->Index;
}
