// The SBARINFO command classes. Each reads its statement in Parse, computes what it shows in Tick
// and draws in Draw; the objects belong to the script record and keep their values across frames.
#ifndef __SBARINFO_COMMANDS_H__
#define __SBARINFO_COMMANDS_H__

#include "sbarinfo.h"
#include "textures.h"
#include "v_font.h"

// Status bar commands for images, text, gauges and lists, followed by conditions that switch whole
// groups of commands. Parse leaves the arguments in fields, Tick combines them with the player's
// state into running values such as texture, str or drawValue, and Draw gets the status bar as
// const and works from the fields. Commands that carry bodies build on SBarInfoCommandFlowControl,
// which takes the outcome of a test through SetTruth. The inline Reset methods clear running
// values and leave parsed fields alone. Static members are shared by all commands of a class.
class AInventory;

// Shared parsing helpers: a font name (a string or a word; unknown: a message and the small font,
// or with fatal a script error), a class of the base (a message and the base when not), the
// optional word "not", and the gradual approach of interpolated values.
FFont *SBarInfo_ParseFont(FScanner &sc, bool fatal);
// The message is a format string with one %s for the rejected name. Because base comes back for a
// wrong name, the Parse methods store the result without a null check, and a null class field can
// mean "not given".
const PClass *SBarInfo_ParseClass(FScanner &sc, const PClass *base, const char *message);
bool SBarInfo_ParseNot(FScanner &sc);
// Takes its numbers by value, so the caller has to store the result back for the approach to
// advance from one tic to the next.
int SBarInfo_Interpolate(int value, int goal, int speed);
// A problem the parse goes on after (a wrong class, font or word with a fallback), printed as a
// script warning with the position.
void SBarInfo_Warning(FScanner &sc, const char *message, ...) GCC_PRINTF(2, 3);

// Separate single bits, so both can be set together in one flags word: 0x20 | 0x80 is 0xA0.
enum
{
	DI_BOXFIT = 0x20,
	DI_ALTERNATEONFAIL = 0x80,
};

// Base of the other image commands. It derives from the flow control class, not from
// SBarInfoCommand, so an image statement can have bodies of its own. CommandDrawSwitchableImage
// replaces Parse and Tick but inherits Draw, so what its Tick picks must end up in the fields this
// Draw reads.
class CommandDrawImage : public SBarInfoCommandFlowControl
{
public:
	// The four numbered slots have consecutive values, 6 to 9, so slot 2 is SORVUARMOR_SLOT0 + 2 =
	// 8. A member inserted among them would break that run.
	enum ImageType
	{
		PLAYERICON,
		AMMO1,
		AMMO2,
		ARMOR,
		WEAPONICON,
		SIGIL,
		SORVUARMOR_SLOT0,
		SORVUARMOR_SLOT1,
		SORVUARMOR_SLOT2,
		SORVUARMOR_SLOT3,
		INVENTORYICON,
		SELECTEDINVENTORYICON,
		NORMAL_IMAGE
	};

	explicit CommandDrawImage(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	// Read by tests.
	FTexture *CurrentTexture() const { return texture; }
	int CurrentAlpha() const { return alpha; }

protected:
	// ParseImage, ParseRest and ParseFlags are protected pieces, so a derived Parse can call them
	// separately and read its own arguments in between.
	void ParseImage(FScanner &sc);
	void ParseRest(FScanner &sc, bool fullScreenOffsets);
	void ParseFlags(FScanner &sc);
	// Returns nothing, so an icon it finds can reach Draw only through this object's fields.
	void GetIcon(AInventory *item);

	bool translatable;
	ImageType type;
	int image;
	FTextureID classIcon;
	int maxwidth;
	int maxheight;
	double spawnScaleX;
	double spawnScaleY;
	DWORD flags;
	bool applyscale;
	SBarInfoCoordinate imgx;
	SBarInfoCoordinate imgy;
	int offset;
	FTexture *texture;
	int alpha;
};

// An image command with up to two tests. Two tests have four possible outcomes, against the one
// image index inherited from CommandDrawImage and the three in images.
class CommandDrawSwitchableImage : public CommandDrawImage
{
public:
	enum Operator
	{
		OP_NONE,
		OP_EQUAL,
		OP_LESS,
		OP_GREATER,
		OP_LESSOREQUAL,
		OP_GREATEROREQUAL,
		OP_NOTEQUAL
	};
	enum Condition
	{
		INVENTORY,
		WEAPONSLOT,
		INVULNERABILITY,
		KEYSLOT,
		ARMORTYPE
	};

	explicit CommandDrawSwitchableImage(SBarInfo *script);
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	static Operator GetOperation(FScanner &sc);
	// Static, like the two helpers around it: it sees no parsed field, so the caller passes the
	// operator and both numbers for the operand it is testing.
	static bool EvaluateOperation(Operator op, int value, int amount);
	static FName LookupKeySpecies(int keynum);

protected:
	void ParseOperand(FScanner &sc, int i);
	void ParseItem(FScanner &sc, int i);

	Condition condition;
	bool conditionAnd;
	// From here to keySpecies the two-element arrays run in parallel: index i is the operand
	// number given to ParseOperand and ParseItem, so one operand's data sits at the same index in
	// each array.
	int conditionalValue[2];
	Operator compare[2];
	const PClass *inventoryItem[2];
	FName armorType[2];
	FName keySpecies[2];
	int images[3];
	int drawAlt;
};

// Also the base of CommandDrawNumber, which reuses the text, font, shadow and position fields
// below. A change to their meaning therefore affects numbers as well as strings.
class CommandDrawString : public SBarInfoCommand
{
public:
	enum StringAlignment
	{
		ALIGN_RIGHT,
		ALIGN_LEFT,
		ALIGN_CENTER,
	};
	enum StringValueType
	{
		LEVELNAME,
		LEVELLUMP,
		SKILLNAME,
		PLAYERCLASS,
		PLAYERNAME,
		AMMO1TAG,
		AMMO2TAG,
		WEAPONTAG,
		INVENTORYTAG,
		GLOBALVAR,
		GLOBALARRAY,
		TIME,
		LOGTEXT,

		CONSTANT
	};

	explicit CommandDrawString(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	// Puts back only cache. The text in str and the position in x survive a reset, so a new field
	// that must not outlive one has to be cleared here too.
	void Reset() override { cache = -1; }
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	void ParseStringValue(FScanner &sc);
	void ParseShadow(FScanner &sc);
	void RealignString();
	void SetStringToTag(AActor *actor);

	// Read by tests.
	const FString &Text() const { return str; }
	// Returns the member x, not the member startX. The star is the coordinate's own operator and
	// gives its plain number; x is held by value and is no pointer.
	int StartX() const { return *x; }
	int Translation() const { return translation; }

	bool shadow;
	int shadowX;
	int shadowY;
	int spacing;
	FFont *font;
	int translation;
	SBarInfoCoordinate startX;
	SBarInfoCoordinate x;
	SBarInfoCoordinate y;
	int cache;
	StringValueType strValue;
	int valueArgument;
	FString label;
	FString str;
	StringAlignment alignment;
	int lineBreaks;
};

// A string command whose text comes from a number. Its ValueType declares CONSTANT, GLOBALVAR and
// GLOBALARRAY again, which hides the string versions: inside this class the bare names belong to
// value, and those for strValue need the prefix CommandDrawString::.
class CommandDrawNumber : public CommandDrawString
{
public:
	enum ValueType
	{
		HEALTH,
		ARMOR,
		AMMO1,
		AMMO2,
		AMMO,
		AMMO1CAPACITY,
		AMMO2CAPACITY,
		AMMOCAPACITY,
		FRAGS,
		INVENTORY,
		KILLS,
		MONSTERS,
		ITEMS,
		TOTALITEMS,
		SECRETS,
		TOTALSECRETS,
		ARMORCLASS,
		GLOBALVAR,
		GLOBALARRAY,
		POWERUPTIME,
		AIRTIME,
		SAVEPERCENT,
		ACCURACY,
		STAMINA,
		KEYS,
		SCORE,

		CONSTANT
	};

	explicit CommandDrawNumber(SBarInfo *script);
	// Hold these objects in place or by pointer and don't copy them: a member by member copy would
	// make two commands share one prefixPadding.
	~CommandDrawNumber();
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	// Makes an interpolated number start from 0 again. It replaces the inherited Reset without
	// calling it, so cache is not touched.
	void Reset() override { drawValue = 0; }
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	int DrawValue() const { return drawValue; }

	bool fillZeros;
	bool whenNotZero;
	bool dontCap;
	bool usePrefix;
	int interpolationSpeed;
	int drawValue;
	int length;
	int lowValue;
	int lowTranslation;
	int highValue;
	int highTranslation;
	// The initializer applies in any constructor that doesn't set this member itself.
	int normalTranslation = CR_UNTRANSLATED;
	ValueType value;
	const PClass *inventoryItem;
	FString prefixFill;
	CommandDrawString *prefixPadding;

private:
	// Emptiness is reported through its own argument because 0 is an ordinary amount and can't
	// also mean "nothing there". The method is const, so moving drawValue toward the result is
	// left to the caller.
	int GetValue(const DSBarInfo *statusBar, bool &empty) const;
};

// Has no Tick of its own, so what depends on the player's current state has to be worked out while
// drawing.
class CommandDrawMugShot : public SBarInfoCommand
{
public:
	explicit CommandDrawMugShot(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Reset() override;

	FString defaultFace;
	int accuracy;
	int stateFlags;
	SBarInfoCoordinate x;
	SBarInfoCoordinate y;
};

// The counter is a member, not an entry in a command list, so nothing else would parse, tick, draw
// or reset it: this command must pass those calls on.
class CommandDrawSelectedInventory : public CommandDrawImage
{
public:
	explicit CommandDrawSelectedInventory(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	// Passed on to the counter, whose drawValue goes back to 0. The flash values are static and
	// are not changed here.
	void Reset() override { counter.Reset(); }
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	// Static, as are the two values below, so a flash can be started without knowing which
	// commands exist, and all commands of this class share it.
	static void Flash();
	static int artiflashTick;
	static int itemflashFade;

	CommandDrawNumber counter;
	bool alternateOnEmpty;
	bool artiflash;
	bool alwaysShowCounter;
	bool itemflash;
};

// ---------------------------------------------------------------------------------------------
// Gauges and lists

class CommandDrawBar : public SBarInfoCommand
{
public:
	explicit CommandDrawBar(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	// The gauge fills from empty again after a reset when it is interpolated.
	void Reset() override { drawValue = 0; }
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	// A fixed_t, in which 65536 stands for one and 32768 for a half. CommandDrawGem::DrawValue, by
	// contrast, is a plain int.
	fixed_t DrawValue() const { return drawValue; }

	// Not interchangeable with CommandDrawNumber::ValueType although the names overlap: FRAGS is 5
	// here and 8 there, so a cast between the two would select another value.
	enum ValueType
	{
		HEALTH, ARMOR, AMMO1, AMMO2, AMMO, FRAGS, INVENTORY, KILLS, ITEMS, SECRETS, AIRTIME, SAVEPERCENT,
		POWERUPTIME
	};

protected:
	void ParseComparator(FScanner &sc);

	int foreground;
	int background;
	ValueType type;
	bool horizontal;
	bool reverse;
	int border;
	bool maxIsConstant;
	int maxConstant;
	const PClass *inventoryItem;
	const PClass *maxItem;
	int interpolationSpeed;
	fixed_t drawValue;
	fixed_t pixel;
	SBarInfoCoordinate x;
	SBarInfoCoordinate y;
};

class CommandDrawGem : public SBarInfoCommand
{
public:
	explicit CommandDrawGem(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	// Only the shown position goes back to 0. goalValue keeps its last value, so the two can
	// differ until later tics close the gap.
	void Reset() override { drawValue = 0; }
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	int DrawValue() const { return drawValue; }
	int GoalValue() const { return goalValue; }

protected:
	bool wiggle;
	bool translatable;
	bool armor;
	bool reverse;
	int chain;
	int gem;
	int leftPadding;
	int rightPadding;
	int chainSize;
	SBarInfoCoordinate x;
	SBarInfoCoordinate y;
	int interpolationSpeed;
	int drawValue;
	int goalValue;
	int chainWiggle;
};

// Holds no running value, only what was parsed, so it overrides neither Tick nor Reset.
class CommandDrawShader : public SBarInfoCommand
{
public:
	explicit CommandDrawShader(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;

	// The 256-step gradient textures, indexed by vertical x 2 + reverse.
	class FBarShader : public FTexture
	{
	public:
		FBarShader(bool vertical, bool reverse);
		const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
		// Hands out the member array as it is, without building anything, so the pixels must be in
		// place before the first call. The array is part of the object, which is why Unload has
		// nothing to release and pointers to the pixels outlive it.
		const BYTE *GetPixels() override { return Pixels; }
		void Unload() override {}

	private:
		// Two bytes for each of the 256 steps.
		BYTE Pixels[512];
		// One span for the column and one of zero length, which ends a span list.
		Span DummySpan[2];
	};
	// For example, vertical without reverse is entry 1 x 2 + 0 = 2 of the four.
	static FBarShader *GetShader(bool vertical, bool reverse);

protected:
	bool vertical;
	bool reverse;
	int width;
	int height;
	SBarInfoCoordinate x;
	SBarInfoCoordinate y;
};

// Overrides no Tick, so the player's keys have to be looked up from the status bar at each Draw.
class CommandDrawKeyBar : public SBarInfoCommand
{
public:
	explicit CommandDrawKeyBar(SBarInfo *script);
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;

protected:
	int number;
	bool vertical;
	bool reverse;
	bool reverseRows;
	int iconSize;
	int rowIconSize;
	int keyOffset;
	int rowSize;
	SBarInfoCoordinate x;
	SBarInfoCoordinate y;
};

class CommandDrawInventoryBar : public SBarInfoCommand
{
public:
	enum Style
	{
		STYLE_Tolm,
		STYLE_Umbrane,
		STYLE_Sorvu,
		STYLE_SorvuStrict,
		STYLE_Kestel
	};

	explicit CommandDrawInventoryBar(SBarInfo *script);
	~CommandDrawInventoryBar();
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	int GetCounterSpacing(const DSBarInfo *statusBar) const;

protected:
	Style style;
	int size;
	bool alwaysShow;
	bool noArtibox;
	bool noArrows;
	bool alwaysShowCounter;
	bool translucent;
	bool vertical;
	bool shadow;
	int shadowX;
	int shadowY;
	SBarInfoCoordinate x;
	SBarInfoCoordinate y;
	// An array of pointers, since CommandDrawNumber has no default constructor: each counter has
	// to be created separately with the script.
	CommandDrawNumber **counters;
	FFont *font;
	SBarInfoCoordinate counterX;
	SBarInfoCoordinate counterY;
	int translation;
	int fontSpacing;
};

// ---------------------------------------------------------------------------------------------
// Conditions

class CommandGameMode : public SBarInfoCommandFlowControl
{
public:
	explicit CommandGameMode(SBarInfo *script) : SBarInfoCommandFlowControl(script), modes(0) {}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	static bool warnUnknown;

protected:
	// One bit for each listed mode: 1 singleplayer, 2 cooperative, 4 deathmatch, 8 teamgame.
	// "singleplayer, teamgame" gives 9; 0 means that no known mode was named, and the test never
	// holds.
	int modes;
};

class CommandUsesAmmo : public SBarInfoCommandFlowControl
{
public:
	explicit CommandUsesAmmo(SBarInfo *script) : SBarInfoCommandFlowControl(script), negate(false) {}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	// Protected because CommandUsesSecondaryAmmo inherits Parse and reads this flag in its own
	// Tick.
	bool negate;
};

class CommandUsesSecondaryAmmo : public CommandUsesAmmo
{
public:
	explicit CommandUsesSecondaryAmmo(SBarInfo *script) : CommandUsesAmmo(script) {}
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;
};

// Takes no arguments, so the inherited Parse, which reads the bodies, is enough.
class CommandInventoryBarNotVisible : public SBarInfoCommandFlowControl
{
public:
	explicit CommandInventoryBarNotVisible(SBarInfo *script) : SBarInfoCommandFlowControl(script) {}
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;
};

class CommandAspectRatio : public SBarInfoCommandFlowControl
{
public:
	explicit CommandAspectRatio(SBarInfo *script) : SBarInfoCommandFlowControl(script), ratio(0) {}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	// Maps the screen's ratio to the ratio whose blocks serve it. It is static because a block for
	// one ratio changes how blocks for another are chosen.
	static int ratioMap[5];

protected:
	int ratio;
};

class CommandIsSelected : public SBarInfoCommandFlowControl
{
public:
	explicit CommandIsSelected(SBarInfo *script) : SBarInfoCommandFlowControl(script), negate(false)
	{
		weapon[0] = weapon[1] = nullptr;
	}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	bool negate;
	// The second entry stays null when the statement names one weapon.
	const PClass *weapon[2];
};

class CommandPlayerClass : public SBarInfoCommandFlowControl
{
public:
	explicit CommandPlayerClass(SBarInfo *script) : SBarInfoCommandFlowControl(script) {}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	// Indices into PlayerClasses, not class pointers, so they hold only while that table keeps its
	// order. It is empty when no name was recognized.
	TArray<int> classes;
};

class CommandPlayerType : public SBarInfoCommandFlowControl
{
public:
	explicit CommandPlayerType(SBarInfo *script) : SBarInfoCommandFlowControl(script) {}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	TArray<const PClass *> types;
};

class CommandHasWeaponPiece : public SBarInfoCommandFlowControl
{
public:
	explicit CommandHasWeaponPiece(SBarInfo *script) : SBarInfoCommandFlowControl(script), weapon(nullptr), piece(1) {}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	const PClass *weapon;
	// Counted from 1, while the bits of the holder's mask count from 0.
	int piece;
};

class CommandWeaponAmmo : public SBarInfoCommandFlowControl
{
public:
	explicit CommandWeaponAmmo(SBarInfo *script) : SBarInfoCommandFlowControl(script), conditionAnd(false), negate(false)
	{
		ammo[0] = ammo[1] = nullptr;
	}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	// Matters only when ammo[1] is set; with a single type it has no effect.
	bool conditionAnd;
	bool negate;
	const PClass *ammo[2];
};

class CommandInInventory : public SBarInfoCommandFlowControl
{
public:
	explicit CommandInInventory(SBarInfo *script) : SBarInfoCommandFlowControl(script), conditionAnd(false), negate(false)
	{
		item[0] = item[1] = nullptr;
		amount[0] = amount[1] = 0;
	}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	bool conditionAnd;
	bool negate;
	const PClass *item[2];
	// Smallest amount that counts as held, index for index with item. 0, the default, accepts the
	// item in whatever amount.
	int amount[2];
};

// A main block itself, so the commands inside it receive this object as their block and take
// offsets, scaling and alpha from it.
class CommandAlpha : public SBarInfoMainBlock
{
public:
	explicit CommandAlpha(SBarInfo *script) : SBarInfoMainBlock(script) {}
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
};

class CommandIfHealth : public SBarInfoCommandFlowControl
{
public:
	explicit CommandIfHealth(SBarInfo *script) : SBarInfoCommandFlowControl(script), negate(false), percentage(false), value(0) {}
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

protected:
	bool negate;
	bool percentage;
	// Points of health, or percent of the maximum when percentage is set.
	int value;
};

#endif
