// The decal library: the named decals, weighted decal groups, animators and colour ramps that the
// DECALDEF lumps define, and the generators that tell which decal an actor class leaves behind.
// Nodes are owned by the library's name tree and animators by its animator list; both live until
// the next ReadAllDecals, so nothing outside may keep a node across a restart.
#ifndef __DECALLIB_H__
#define __DECALLIB_H__

#include <stdint.h>

#include "basictypes.h"
#include "name.h"
#include "tarray.h"
#include "renderstyle.h"
#include "textures.h"
#include "m_random.h"
#include "palentry.h"

class FScanner;
class FDecalTemplate;
class FDecalAnimator;
class DBaseDecal;
class DThinker;
struct side_t;
struct PClass;

// Render-flag bits a template sets; the sprite-type field 0x7000 holds 1 (wall sprite).
enum
{
	DECAL_FLIPX = 0x0001,
	DECAL_FLIPY = 0x0002,
	DECAL_FULLBRIGHT = 0x0010,
	DECAL_RANDOMFLIPX = 0x0100,
	DECAL_RANDOMFLIPY = 0x0200,
	DECAL_WALLSPRITE = 0x1000,
};

// A node of the library: a decal or a group, kept in a binary tree by name.
class FDecalBase
{
	friend class FDecalLib;
public:
	FDecalBase() = default;
	FDecalBase(const FDecalBase &) = default;
	virtual ~FDecalBase() = default;

	// The template this node stands for: itself for a decal, a weighted pick for a group.
	virtual const FDecalTemplate *GetDecal() const;
	// Every reference this node holds to from now names to.
	virtual void ReplaceDecalRef(FDecalBase *from, FDecalBase *to) = 0;

	FName Name;
	WORD SpawnID = 0;						// 1..65535 for map things and scripts; 0 none
	TArray<const PClass *> Users;			// classes whose generator is this node

protected:
	FDecalBase *Left = nullptr, *Right = nullptr;
};

class FDecalTemplate : public FDecalBase
{
	friend class FDecalLib;
public:
	const FDecalTemplate *GetDecal() const override;
	void ReplaceDecalRef(FDecalBase *from, FDecalBase *to) override;
	// Copies the look onto a decal just stuck to side and starts the animator's thinkers.
	void ApplyToDecal(DBaseDecal *decal, side_t *wall) const;
	FTextureID GetDecalPic() const { return PicNum; }

	fixed_t ScaleX = FRACUNIT, ScaleY = FRACUNIT;
	DWORD ShadeColor = 0;					// RGB, the palette index in the top byte
	DWORD Translation = 0;
	FRenderStyle RenderStyle;
	FTextureID PicNum;
	WORD RenderFlags = DECAL_WALLSPRITE;
	WORD Alpha = 0x8000;					// 0x8000 is opaque
	FDecalAnimator *Animator = nullptr;
	const FDecalBase *LowerDecal = nullptr;

	FDecalTemplate();
};

// A weighted choice among nodes, kept in ascending order of weight. Each entry's threshold is
// where its share of 0..255 ends; the last entry's is always 255.
template<class T>
class TWeightedList
{
public:
	struct Choice
	{
		Choice *Next;
		WORD Weight;
		BYTE RandomVal;
		T Value;
	};

	explicit TWeightedList(FRandom &pr) : Choices(nullptr), RandomClass(pr) {}
	TWeightedList(const TWeightedList &) = delete;
	TWeightedList &operator=(const TWeightedList &) = delete;
	~TWeightedList()
	{
		while (Choices != nullptr)
		{
			Choice *next = Choices->Next;
			delete Choices;
			Choices = next;
		}
	}

	void AddEntry(T value, WORD weight)
	{
		if (weight == 0)
		{
			return;
		}
		Choice **insAfter = &Choices, *insBefore = Choices;
		while (insBefore != nullptr && insBefore->Weight < weight)
		{
			insAfter = &insBefore->Next;
			insBefore = insBefore->Next;
		}
		Choice *theNew = new Choice;
		theNew->Next = insBefore;
		*insAfter = theNew;
		theNew->Weight = weight;
		theNew->Value = value;
		RecalcRandomVals();
	}

	// Null (a default T) for an empty list.
	T PickEntry() const
	{
		BYTE randomnum = BYTE(RandomClass());
		const Choice *choice = Choices;
		while (choice != nullptr && randomnum > choice->RandomVal)
		{
			choice = choice->Next;
		}
		return choice != nullptr ? choice->Value : T();
	}

	void ReplaceValues(T oldval, T newval)
	{
		for (Choice *choice = Choices; choice != nullptr; choice = choice->Next)
		{
			if (choice->Value == oldval)
			{
				choice->Value = newval;
			}
		}
	}

	const Choice *First() const { return Choices; }

private:
	Choice *Choices;
	FRandom &RandomClass;

	void RecalcRandomVals()
	{
		double weightsum = 0.0;
		for (Choice *choice = Choices; choice != nullptr; choice = choice->Next)
		{
			weightsum += choice->Weight;
		}
		double randVal = 0.0;
		const double weightDiv = 1.0 / weightsum;
		for (Choice *choice = Choices; choice != nullptr; choice = choice->Next)
		{
			if (choice->Next == nullptr)
			{
				choice->RandomVal = 255;
				break;
			}
			randVal += double(choice->Weight) * weightDiv;
			choice->RandomVal = BYTE(int(randVal * 255.0));
		}
	}
};

extern FRandom pr_decalchoice;
extern FRandom pr_decal;

class FDecalGroup : public FDecalBase
{
	friend class FDecalLib;
public:
	FDecalGroup() : Choices(pr_decalchoice) {}
	const FDecalTemplate *GetDecal() const override;
	void ReplaceDecalRef(FDecalBase *from, FDecalBase *to) override;
	void AddDecal(FDecalBase *decal, WORD weight) { Choices.AddEntry(decal, weight); }
	const TWeightedList<FDecalBase *> &GetChoices() const { return Choices; }

private:
	TWeightedList<FDecalBase *> Choices;
};

// An animator changes a decal over time through the thinkers it starts for it.
class FDecalAnimator
{
public:
	explicit FDecalAnimator(const char *name) : Name(name) {}
	virtual ~FDecalAnimator() = default;
	// The thinker created for the decal, the last one for a combiner; null for none.
	virtual DThinker *CreateThinker(DBaseDecal *actor, side_t *wall) const = 0;
	FName Name;
};

class FDecalFaderAnim : public FDecalAnimator
{
public:
	explicit FDecalFaderAnim(const char *name) : FDecalAnimator(name) {}
	DThinker *CreateThinker(DBaseDecal *actor, side_t *wall) const override;
	int DecayStart = 0;
	int DecayTime = 0;
};

class FDecalStretcherAnim : public FDecalAnimator
{
public:
	explicit FDecalStretcherAnim(const char *name) : FDecalAnimator(name) {}
	DThinker *CreateThinker(DBaseDecal *actor, side_t *wall) const override;
	int StretchStart = 0;
	int StretchTime = 0;
	fixed_t GoalX = -1, GoalY = -1;			// -1: that axis is not stretched
};

class FDecalSliderAnim : public FDecalAnimator
{
public:
	explicit FDecalSliderAnim(const char *name) : FDecalAnimator(name) {}
	DThinker *CreateThinker(DBaseDecal *actor, side_t *wall) const override;
	int SlideStart = 0;
	int SlideTime = 0;
	fixed_t DistY = 0;
};

class FDecalColorerAnim : public FDecalAnimator
{
public:
	explicit FDecalColorerAnim(const char *name) : FDecalAnimator(name) {}
	DThinker *CreateThinker(DBaseDecal *actor, side_t *wall) const override;
	int DecayStart = 0;
	int DecayTime = 0;
	PalEntry GoalColor = 0;
};

// Runs a run of other animators, named by their place in AnimatorList.
class FDecalCombinerAnim : public FDecalAnimator
{
public:
	explicit FDecalCombinerAnim(const char *name) : FDecalAnimator(name) {}
	DThinker *CreateThinker(DBaseDecal *actor, side_t *wall) const override;
	int FirstAnimator = 0;
	int NumAnimators = 0;
	static TArray<FDecalAnimator *> AnimatorList;
};

// Every animator defined, in definition order; the library owns them.
extern TDeletingArray<FDecalAnimator *> Animators;
// 256 ramp bytes per colour translation of the decals, at most 256 translations.
extern TArray<BYTE> DecalTranslations;

class FDecalLib
{
public:
	FDecalLib() = default;
	~FDecalLib();
	FDecalLib(const FDecalLib &) = delete;
	FDecalLib &operator=(const FDecalLib &) = delete;

	// Empties the library and reads every DECALDEF lump, then gives each actor class whose decal
	// property names a decal that node as its generator. Script errors propagate.
	void ReadAllDecals();
	void ReadDecals(FScanner &sc);
	void Clear();

	// The node of that name, unresolved; null for None or an unknown name.
	const FDecalBase *GetDecalByName(const char *name) const;
	// The template of that number, a group resolved to one of its members; null for 0 or none.
	const FDecalTemplate *GetDecalByNum(WORD num) const;
	static FDecalAnimator *FindAnimator(const char *name);
	// The translation number of the ramp from start to end, made on first use; 0 when the
	// translations are all used.
	DWORD GenerateTranslation(DWORD start, DWORD end);

private:
	struct FTranslation
	{
		DWORD StartColor, EndColor;
		FTranslation *Next;
		DWORD Index;
	};

	// Links a new node in by name; a node of the same name is replaced everywhere. One that would
	// then refer to itself is refused with a script error when sc is given.
	void AddDecal(FDecalBase *decal, FScanner *sc = nullptr);
	void ParseDecal(FScanner &sc);
	void ParseDecalGroup(FScanner &sc);
	void ParseGenerator(FScanner &sc);
	void ParseFader(FScanner &sc);
	void ParseStretcher(FScanner &sc);
	void ParseSlider(FScanner &sc);
	void ParseCombiner(FScanner &sc);
	void ParseColorchanger(FScanner &sc);
	WORD GetDecalID(FScanner &sc);
	static fixed_t ReadScale(FScanner &sc);
	static int ReadTime(FScanner &sc);

	static void DelTree(FDecalBase *root);
	static void ReplaceInTree(FDecalBase *root, FDecalBase *from, FDecalBase *to);
	static FDecalBase *ScanTreeForNum(WORD num, FDecalBase *root);
	static FDecalBase *ScanTreeForName(const char *name, FDecalBase *root);
	static void CollectTree(FDecalBase *root, TArray<FDecalBase *> &out);

	FDecalBase *Root = nullptr;
	FTranslation *Translations = nullptr;
	// Classes whose generator a generator statement has set while the current lumps are read.
	TArray<const PClass *> GeneratorSet;
	// Each class's decal property, so that a second reading can resolve it again.
	TArray<const PClass *> PropertyClasses;
	TArray<int> PropertyNames;
};

extern FDecalLib DecalLibrary;

#endif
