// Scripted status bars: the SBARINFO record of a parsed script, the command tree its blocks are
// made of, the face state machine and the bar that draws a record (DSBarInfo).
// The records are read-only after loading except for the values the commands compute each tic
// (kept in the command objects) and the face and pop-ups, which every bar made for the record
// shares. Scripts are outside data: every parse problem is a script error with lump and line.
#ifndef __SBARINFO_H__
#define __SBARINFO_H__

#include "sbar.h"
#include "name.h"
#include "tarray.h"
#include "qstring.h"

class FScanner;
class FFont;
class FRemapTable;
class ABasicArmor;
class AActor;
class SBarInfoMainBlock;
class DSBarInfo;

// ---------------------------------------------------------------------------------------------
// The face

struct FMugShotFrame
{
	TArray<FString> Graphic;	// each at most 5 characters
	int Duration;				// tics; -1 holds the frame for ever

	FMugShotFrame() : Duration(0) {}
	FTexture *GetTexture(const char *default_face, const char *skin_face, int random, int level = 0,
		int direction = 0, bool usesLevels = false, bool health2 = false, bool healthspecial = false,
		bool directional = false);
};

struct FMugShotState
{
	bool bUsesLevels, bHealth2, bHealthSpecial, bDirectional, bFinished;
	unsigned Position;
	int Time;
	int Random;
	FName State;
	TArray<FMugShotFrame> Frames;

	explicit FMugShotState(FName name = NAME_None);
	void Tick();
	void Reset();
	FMugShotFrame &GetCurrentFrame() { return Frames[Position]; }
	FTexture *GetCurrentFrameTexture(const char *default_face, const char *skin_face, int level = 0, int direction = 0);
};

class FMugShot
{
public:
	enum StateFlags
	{
		STANDARD = 0,
		XDEATHFACE = 1,
		ANIMATEDGODMODE = 2,
		DISABLEGRIN = 4,
		DISABLEOUCH = 8,
		DISABLEPAIN = 16,
		DISABLERAMPAGE = 32,
	};

	FMugShot();
	void Grin(bool grin = true) { bEvilGrin = grin; }
	void Reset();
	void Tick(player_t *player);
	bool SetState(const char *state_name, bool wait_till_done = false, bool reset = false);
	int UpdateState(player_t *player, int stateflags = STANDARD);
	FTexture *GetFace(player_t *player, const char *default_face, int accuracy, int stateflags = STANDARD);

	FMugShotState *CurrentState;
	int RampageTimer;
	int LastDamageAngle;
	int FaceHealth;
	bool bEvilGrin;
	bool bDamageFaceActive;
	bool bNormal;
	bool bOuchActive;
};

extern TDeletingArray<FMugShotState *> MugShotStates;
// Deletes every face state (the scripts' faces must not be used afterwards).
void ClearMugShotStates();
FMugShotState *FindMugShotState(FName state);
int FindMugShotStateIndex(FName state);

// ---------------------------------------------------------------------------------------------
// Coordinates

// A coordinate of a command: value x 2 + a flag telling that it is relative to the screen centre.
class SBarInfoCoordinate
{
public:
	// The largest value a script may give: the value is stored doubled, and the offsets the
	// commands add to it must not carry it past the end of the int either.
	enum { MaxCoordinate = 0x1fffffff };

	SBarInfoCoordinate() : Value(0) {}
	SBarInfoCoordinate(int coord, bool relCenter) { Set(coord, relCenter); }

	SBarInfoCoordinate &Add(int add) { Value += add * 2; return *this; }
	int Coordinate() const { return Value >> 1; }
	bool RelCenter() const { return (Value & 1) != 0; }
	void Set(int coord, bool center) { Value = (coord * 2) | (center ? 1 : 0); }
	void SetRelCenter(bool center) { Value = (Value & ~1) | (center ? 1 : 0); }

	int operator*() const { return Coordinate(); }
	SBarInfoCoordinate operator+(int add) const { SBarInfoCoordinate c(*this); return c.Add(add); }
	SBarInfoCoordinate operator-(int sub) const { SBarInfoCoordinate c(*this); return c.Add(-sub); }
	void operator+=(int add) { Add(add); }
	void operator-=(int sub) { Add(-sub); }

protected:
	int Value;
};

// ---------------------------------------------------------------------------------------------
// The command framework

struct SBarInfo;

class SBarInfoCommand
{
public:
	explicit SBarInfoCommand(SBarInfo *script) : script(script) {}
	virtual ~SBarInfoCommand() {}

	virtual void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) = 0;
	virtual void Parse(FScanner &sc, bool fullScreenOffsets) = 0;
	virtual void Reset() {}
	virtual void Tick(const SBarInfoMainBlock *, const DSBarInfo *, bool) {}

	SBarInfo *GetScript() const { return script; }

protected:
	// Two coordinates, "X, Y", each an optionally negative integer optionally followed by
	// "+ center" (kept only in the full-screen model). Larger values are held at MaxCoordinate.
	void GetCoordinates(FScanner &sc, bool fullScreenOffsets, SBarInfoCoordinate &x, SBarInfoCoordinate &y);
	// A colour name as a text colour range.
	int GetTranslation(FScanner &sc);

	SBarInfo *script;
};

class SBarInfoCommandFlowControl : public SBarInfoCommand
{
public:
	explicit SBarInfoCommandFlowControl(SBarInfo *script) : SBarInfoCommand(script), truth(false) {}
	~SBarInfoCommandFlowControl();

	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override;
	int NumCommands() const { return int(commands[truth].Size()); }
	// The commands of the first body (true) or of the else body.
	const TArray<SBarInfoCommand *> &Commands(bool first) const { return commands[first]; }
	bool Truth() const { return truth; }
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Reset() override;
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged) override;

	// The next command of a braced body, null at its closing brace.
	SBarInfoCommand *NextCommand(FScanner &sc);

protected:
	void SetTruth(bool truth, const SBarInfoMainBlock *block, const DSBarInfo *statusBar);
	// The first body, braced or a single command, and an else body when one follows.
	void ParseBodies(FScanner &sc, bool fullScreenOffsets);

	bool truth;
	TArray<SBarInfoCommand *> commands[2];
};

class SBarInfoMainBlock : public SBarInfoCommandFlowControl
{
public:
	explicit SBarInfoMainBlock(SBarInfo *script);

	int Alpha() const { return currentAlpha; }
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar) override
	{
		Draw(block, statusBar, 0, 0, FRACUNIT);
	}
	void Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, int xOffset, int yOffset, int alpha);
	// Draw with the block's forced scaling switched on for the call.
	void DrawAux(const SBarInfoMainBlock *block, DSBarInfo *statusBar, int xOffset, int yOffset, int alpha);
	bool ForceScaled() const { return forceScaled; }
	bool FullScreenOffsets() const { return fullScreenOffsets; }
	void Parse(FScanner &sc, bool fullScreenOffsets) override;
	void Tick(const SBarInfoMainBlock *, const DSBarInfo *statusBar, bool hudChanged) override
	{
		SBarInfoCommandFlowControl::Tick(this, statusBar, hudChanged);
	}
	int XOffset() const { return xOffset; }
	int YOffset() const { return yOffset; }

protected:
	int alpha;
	int currentAlpha;
	bool forceScaled;
	bool fullScreenOffsets;
	int xOffset;
	int yOffset;
};

// Makes the command of a keyword; null for a word that is no command.
SBarInfoCommand *SBarInfo_MakeCommand(const char *keyword, SBarInfo *script);
// The command keywords, null-terminated.
extern const char *const SBarInfoCommandNames[];

// ---------------------------------------------------------------------------------------------
// The script record

enum StatusBarType
{
	STBAR_NONE,
	STBAR_FULLSCREEN,
	STBAR_NORMAL,
	STBAR_AUTOMAP,
	STBAR_INVENTORY,
	STBAR_INVENTORYFULLSCREEN,
	STBAR_POPUPLOG,
	STBAR_POPUPKEYS,
	STBAR_POPUPSTATUS,

	NUMHUDS,
	NUMPOPUPS = 3
};

struct Popup
{
	enum PopupTransition
	{
		TRANSITION_NONE,
		TRANSITION_SLIDEINBOTTOM,
		TRANSITION_PUSHUP,
		TRANSITION_FADE,
	};

	PopupTransition transition;
	bool opened;
	bool moving;
	int height;
	int width;
	int speed;
	int fadeOutSpeed;
	int alpha;
	int xOffset;
	int yOffset;
	int xDisplacement;
	int yDisplacement;

	Popup();
	void init();
	void tick();
	void open();
	void close();
	bool isDoneMoving() const { return !moving; }
	int getXOffset() const { return xOffset; }
	int getYOffset() const { return yOffset; }
	int getAlpha(int maxAlpha = FRACUNIT) const;
	int getXDisplacement() const { return xDisplacement; }
	int getYDisplacement() const { return yDisplacement; }
};

struct SBarInfo
{
	TArray<FString> imageNames;
	SBarInfoMainBlock *huds[NUMHUDS];
	Popup popups[NUMPOPUPS];
	bool automapBar;
	bool interpolateHealth;
	bool interpolateArmor;
	bool completeBorder;
	bool lowerHealthCap;
	char spacingCharacter;
	int spacingAlignment;		// 0 left, 1 centre, 2 right
	int interpolationSpeed;
	int armorInterpolationSpeed;
	int height;
	int gameType;
	FMugShot mugShot;
	int resolutionWidth;
	int resolutionHeight;
	int cleanScaleX;
	int cleanScaleY;

	// The index of an image name, added when new; -1 for "" and "nullimage".
	int newImage(const char *patchname);
	void Init();
	void ParseSBarInfo(int lump);
	// Parses a script given as text (name is the source name of its messages); includes and base
	// scripts are still looked up in the lump directory.
	void ParseText(const char *name, const char *text);
	void ParseScript(FScanner &sc);
	void ParseMugShotBlock(FScanner &sc, FMugShotState &state);
	void ResetHuds();
	int GetGameType() const { return gameType; }

	SBarInfo();
	explicit SBarInfo(int lumpnum);
	~SBarInfo();
	SBarInfo(const SBarInfo &) = delete;
	void FreeHuds();
	SBarInfo &operator=(const SBarInfo &) = delete;

	// Start-up: frees both scripts, then loads the default script the game names and every
	// SBARINFO lump.
	static void Load();
	// The bar for a new game (not the title level): by the scripts loaded, or the plain bar.
	static DBaseStatusBar *CreateBarForGame();
};

// Slot 0: the custom script (every SBARINFO lump); slot 1: the game's default script.
extern SBarInfo *SBarInfoScript[2];
void FreeSBarInfoScript();
DSBarInfo *CreateCustomStatusBar(int script);

// ---------------------------------------------------------------------------------------------
// The scripted bar

class AAmmo;

class DSBarInfo : public DBaseStatusBar
{
	DECLARE_CLASS(DSBarInfo, DBaseStatusBar)
	HAS_OBJECT_POINTERS
public:
	explicit DSBarInfo(SBarInfo *script);
	void Destroy() override;

	void Tick() override;
	void Draw(EHudState state) override;
	void FlashItem(const PClass *itemtype) override;
	void NewGame() override;
	void ScreenSizeChanged() override;
	void ShowPop(int popnum) override;
	void ReceivedWeapon(AWeapon *weapon) override;
	bool MustDrawLog(EHudState state) override;
	bool SetMugShotState(const char *statename, bool waitTillDone = false, bool reset = false) override;

	void DrawGraphic(FTexture *texture, SBarInfoCoordinate x, SBarInfoCoordinate y, int xOffset, int yOffset,
		int alpha, bool fullScreenOffsets, bool translate = false, bool dim = false, int offsetflags = 0,
		bool alphaMap = false, int forceWidth = -1, int forceHeight = -1, fixed_t cx = 0, fixed_t cy = 0,
		fixed_t cr = 0, fixed_t cb = 0, bool clearDontDraw = false) const;
	void DrawString(FFont *font, const char *str, SBarInfoCoordinate x, SBarInfoCoordinate y, int xOffset,
		int yOffset, int alpha, bool fullScreenOffsets, int translation, int spacing = 0, bool drawshadow = false,
		int shadowX = 2, int shadowY = 2) const;
	FRemapTable *GetTranslation() const;
	// The ready weapon's ammunition and the armour, as every frame reads them first.
	void RefreshValues();

	// Exposed to the commands.
	mutable TObjPtr<AAmmo> ammo1, ammo2;
	int ammocount1, ammocount2;
	mutable TObjPtr<ABasicArmor> armor;
	FImageCollection Images;
	SBarInfo *script;
	unsigned int invBarOffset;

private:
	DSBarInfo() {}
	int pendingPopup;
	int currentPopup;
	int lastHud;
	bool scalingWasForced;
	SBarInfoMainBlock *lastInventoryBar;
	SBarInfoMainBlock *lastPopup;
};

// The inventory-bar images that follow the script's own: InventoryBarBase + these.
enum
{
	imgARTIBOX,
	imgSELECTBOX,
	imgCURSOR,
	imgINVLFGEM1,
	imgINVLFGEM2,
	imgINVRTGEM1,
	imgINVRTGEM2,
	imgUSEARTIA,
	imgUSEARTIB,
	imgUSEARTIC,
};

// Placement flags of DrawGraphic.
enum
{
	SBARINFO_TOP = 0x01,
	SBARINFO_VCENTER = 0x02,
	SBARINFO_BOTTOM = 0x04,
	SBARINFO_LEFT = 0x10,
	SBARINFO_RIGHT = 0x20,
	SBARINFO_HCENTER = 0x40,
	SBARINFO_CENTER = SBARINFO_VCENTER | SBARINFO_HCENTER,
	SBARINFO_CENTERBOTTOM = SBARINFO_BOTTOM | SBARINFO_HCENTER,
	SBARINFO_TOPLEFT = SBARINFO_TOP | SBARINFO_LEFT,
};

// The icon a status bar shows for an item: its own icon, else (by the flags) its alternative
// icon or spawn sprite. applyscale reports a spawn sprite, whose actor scale then applies.
FTextureID GetInventoryIcon(AInventory *item, DWORD flags, bool *applyscale = nullptr);
enum
{
	DI_SKIPICON = 0x1,
	DI_SKIPALTICON = 0x2,
	DI_SKIPSPAWN = 0x4,
	DI_SKIPREADY = 0x8,
	DI_ALTICONFIRST = 0x10,
	DI_FORCESCALE = 0x40,
};

// The placement of a screen coordinate counted from the centre (see DrawGraphic).
void adjustRelCenter(bool relX, bool relY, double x, double y, double &outX, double &outY, double xScale, double yScale);

#endif
