// Intermission sequences: named lists of pages (pictures, fades, typed text, scrollers, the cast
// call) defined by MAPINFO, and the controller that plays one of them in the finale game state.
// A page turn caused by input travels as a network command, so every node turns on the same tic.
#ifndef __INTERMISSION_H__
#define __INTERMISSION_H__

#include <stdint.h>

#include "dobject.h"
#include "d_event.h"
#include "name.h"
#include "qstring.h"
#include "tarray.h"
#include "textures.h"

struct FScanner;
class FRemapTable;
struct FState;
class AActor;
struct PClass;

// An overlay picture of a page; condition None draws always.
struct FIntermissionPatch
{
	FName condition = NAME_None;
	FString picture;
	double x = 0, y = 0;
};

// One attack sound of a cast page: sequence 0 missile, anything else melee; index counts states
// from the attack's first state.
struct FCastSound
{
	uint8_t sequence = 0;
	uint8_t index = 0;
	FString sound;
};

// Screen class markers of actions that make no screen.
#define WIPER_ID ((const PClass *)intptr_t(-1))
#define TITLE_ID ((const PClass *)intptr_t(-2))

// One page definition.
struct FIntermissionAction
{
	const PClass *screenClass;
	FString music;
	int musicOrder = 0;
	bool musicLooping = true;
	int cdTrack = 0;
	int cdId = 0;
	int duration = 0;			// tics; 0 or less: until a key
	FString background;			// "@N": the N-th finale page; "$key": a language string
	bool flatFill = false;
	FString palette;
	FString sound;
	TArray<FIntermissionPatch> overlays;

	FIntermissionAction();
	virtual ~FIntermissionAction() {}
	// True when it read the key and its value.
	virtual bool ParseKey(FScanner &sc);
};

struct FIntermissionActionFader : FIntermissionAction
{
	int fadeType = 0;			// 0 in, 1 out
	FIntermissionActionFader();
	bool ParseKey(FScanner &sc) override;
};

struct FIntermissionActionWiper : FIntermissionAction
{
	int wipeType = -1;			// -1 the configured wipe, -2 crossfade, -3 burn, -4 melt
	FIntermissionActionWiper();
	bool ParseKey(FScanner &sc) override;
};

struct FIntermissionActionTextscreen : FIntermissionAction
{
	FString text;
	int textDelay = 10;
	int textSpeed = 2;			// tics per character
	int textX = -1, textY = -1;	// -1: the game's text position
	int textColor = 11;
	FIntermissionActionTextscreen();
	bool ParseKey(FScanner &sc) override;
};

struct FIntermissionActionCast : FIntermissionAction
{
	FString castName;
	FName castClass = NAME_None;
	TArray<FCastSound> castSounds;
	FIntermissionActionCast();
	bool ParseKey(FScanner &sc) override;
};

struct FIntermissionActionScroller : FIntermissionAction
{
	FString background2;
	int initialDelay = 0;
	int scrollTime = 640;
	int scrollDirection = 1;	// 0 left, 1 right, 2 up, 3 down
	FIntermissionActionScroller();
	bool ParseKey(FScanner &sc) override;
};

// A parsed sequence; owns its actions.
struct FIntermissionDescriptor
{
	FName link = NAME_None;
	TDeletingArray<FIntermissionAction *> actions;
};

typedef TMap<FName, FIntermissionDescriptor *> FIntermissionDescriptorList;
extern FIntermissionDescriptorList IntermissionDescriptors;

// Stores desc under name, deleting a sequence stored there before.
void ReplaceIntermission(FName name, FIntermissionDescriptor *desc);
void DeinitIntermissions();
// Defines "@EndPic_" and the picture as one image page and returns that name.
FName MakeEndPic(const char *picture);

// One page being shown.
class DIntermissionScreen : public DObject
{
	DECLARE_CLASS(DIntermissionScreen, DObject)

protected:
	FTextureID backgroundTex;
	bool tiled = false;
	int pageTics = 0;
	bool paletteSet = false;

	struct FIIntermissionPatch
	{
		FName condition;
		FTextureID pictureTex;
		double x, y;
	};
	TArray<FIIntermissionPatch> overlayPics;

public:
	int tics = 0;

	DIntermissionScreen() {}
	virtual void Init(FIntermissionAction *desc, bool first);
	// 0 nothing, 1 the event was used, -1 turn the page.
	virtual int Responder(event_t *ev);
	virtual int Ticker();
	virtual void Drawer();
	void Destroy() override;
	FTextureID GetBackground(bool *fill) const
	{
		*fill = tiled;
		return backgroundTex;
	}
	void SetBackground(FTextureID tex, bool fill)
	{
		backgroundTex = tex;
		tiled = fill;
	}
	bool CheckOverlay(int i);
	int GetPageTics() const { return pageTics; }
	bool PaletteChanged() const { return paletteSet; }
};

class DIntermissionScreenFader : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenFader, DIntermissionScreen)
	int fadeType = 0;

public:
	DIntermissionScreenFader() {}
	void Init(FIntermissionAction *desc, bool first) override;
	int Responder(event_t *ev) override;
	int Ticker() override;
	void Drawer() override;
};

class DIntermissionScreenText : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenText, DIntermissionScreen)

public:
	FString textChars;
	int charTics = 2;
	int textLeft = 0, textTop = 0;
	int textLen = 0;
	int startTics = 0;
	int textColour = 11;

	DIntermissionScreenText() {}
	void Init(FIntermissionAction *desc, bool first) override;
	int Responder(event_t *ev) override;
	void Drawer() override;
	// The characters shown now, newlines included.
	int CharsShown() const;
	// The tic at which the whole text shows.
	int TypedEnd() const;
};

class DIntermissionScreenCast : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenCast, DIntermissionScreen)

public:
	struct FICastSound
	{
		uint8_t sequence;
		uint8_t index;
		int soundId;
	};

	FString castTitle;
	const PClass *castType = nullptr;
	AActor *castDefaults = nullptr;
	TArray<FICastSound> attackSounds;
	int stateTics = 0;
	int framesShown = 0;
	FRemapTable *translation = nullptr;
	FState *currentState = nullptr;
	FState *attackBase = nullptr;
	FState *playerAttackState = nullptr;
	bool dying = false;
	bool attacking = false;
	int meleeNext = 0;
	bool badFrameReported = false;

	DIntermissionScreenCast() {}
	void Init(FIntermissionAction *desc, bool first) override;
	int Responder(event_t *ev) override;
	int Ticker() override;
	void Drawer() override;
	void PlayAttackSound();
};

class DIntermissionScreenScroller : public DIntermissionScreen
{
	DECLARE_CLASS(DIntermissionScreenScroller, DIntermissionScreen)

public:
	FTextureID firstPic, secondPic;
	int scrollDelay = 0;
	int scrollTics = 0;
	int scrollDir = 0;

	DIntermissionScreenScroller() {}
	void Init(FIntermissionAction *desc, bool first) override;
	int Responder(event_t *ev) override;
	void Drawer() override;
	// The tic at which the second picture stands alone.
	int ScrollEnd() const;
};

// What the controller does when its sequence is over.
enum
{
	FSTATE_EndingGame = 0,		// nothing: the last page stays
	FSTATE_ChangingLevel = 1,	// the level change goes on
	FSTATE_InLevel = 2,			// back into the running level
};

class DIntermissionController : public DObject
{
	DECLARE_POINTY_CLASS(DIntermissionController, DObject)

public:
	DIntermissionScreen *pageScreen = nullptr;
	FIntermissionDescriptor *currentSequence = nullptr;
	bool ownsSequence = false;
	bool firstPage = true;
	bool advancePending = false;
	bool advanceSent = false;
	uint8_t endState = FSTATE_ChangingLevel;
	int nextAction = 0;

	static DIntermissionController *CurrentIntermission;

	DIntermissionController(FIntermissionDescriptor *desc = nullptr, bool deleteme = false, uint8_t state = FSTATE_ChangingLevel);
	bool NextPage();
	bool Responder(event_t *ev);
	void Ticker();
	void Drawer();
	void Destroy() override;
};

// Starts a sequence; the controller deletes it at the end when deleteme is set.
void F_StartIntermission(FIntermissionDescriptor *desc, bool deleteme, uint8_t state);
// Starts the sequence of that name; nothing happens when there is none.
void F_StartIntermission(FName desc, uint8_t state);
bool F_Responder(event_t *ev);
void F_Ticker();
void F_Drawer();
void F_EndFinale();
// Turns the page on every node; run when the advance network command arrives.
void F_AdvanceIntermission();
// A cluster's exit or enter text as a one-page finale, or the end sequence alone.
void F_StartFinale(const char *music, int musicorder, int cdtrack, unsigned int cdid, const char *flat,
	const char *text, int textInLump, int finalePic, int lookupText, bool ending, FName endsequence);

#endif
