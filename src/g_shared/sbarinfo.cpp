// SBARINFO: loading the scripts, the top level of the language, the command framework (flow
// control and main blocks), the pop-up screens and the scripted bar's frame and tic.

#include <math.h>
#include <string.h>

#include "sbarinfo.h"
#include "kestel_sbar.h"
#include "sbarinfo_commands.h"

#include "a_pickups.h"
#include "am_map.h"
#include "c_cvars.h"
#include "d_player.h"
#include "g_level.h"
#include "gi.h"
#include "m_clampint.h"
#include "r_main.h"
#include "sc_man.h"
#include "v_video.h"
#include "w_wad.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "templates.h"

// Turns SBARINFO scripts into SBarInfo records and runs the bar they describe. Load fills up to
// two records; parsing gives each one main blocks of commands, pop-up settings and image names,
// while the face states go into a list both records share. CreateBarForGame then picks a record
// and wraps it in a DSBarInfo, which keeps a plain pointer to it, so the record must outlive the
// bar. Draw chooses the main block for the HUD state and lays the inventory bar and the open
// pop-up over it, and Tick advances the blocks that were drawn last.
EXTERN_CVAR(Bool, hud_scale);

// Slot 0 holds the custom SBARINFO lumps, slot 1 the default script named by the game data.
SBarInfo *SBarInfoScript[2] = { nullptr, nullptr };

// MustMatchString returns the index of the matching word, so the order here must be that of the
// enum below.
static const char *const SBarInfoTopLevel[] = {
	"base", "height", "interpolatehealth", "interpolatearmor", "completeborder", "monospacefonts",
	"lowerhealthcap", "resolution", "statusbar", "mugshot", "createpopup", nullptr
};
enum
{
	SBARINFO_BASE,
	SBARINFO_HEIGHT,
	SBARINFO_INTERPOLATEHEALTH,
	SBARINFO_INTERPOLATEARMOR,
	SBARINFO_COMPLETEBORDER,
	SBARINFO_MONOSPACEFONTS,
	SBARINFO_LOWERHEALTHCAP,
	SBARINFO_RESOLUTION,
	SBARINFO_STATUSBAR,
	SBARINFO_MUGSHOT,
	SBARINFO_CREATEPOPUP,
};

// The index of a name is used directly as the index into huds and compared with the STBAR_
// constants, so the order must agree with theirs.
static const char *const StatusBars[] = {
	"none", "fullscreen", "normal", "automap", "inventory", "inventoryfullscreen", "popuplog",
	"popupkeys", "popupstatus", nullptr
};

// Scripts include one another and name base scripts; a chain deeper than this is a loop.
enum { MAX_SBARINFO_NESTING = 16 };
static int ParseDepth;
// Blocks inside blocks are parsed, drawn and freed by recursion; deeper than this no script
// needs, and a hostile one would run out of stack.
enum { MAX_SBARINFO_BLOCK_DEPTH = 64 };
static int BlockDepth;

// ---------------------------------------------------------------------------------------------
// Loading

void FreeSBarInfoScript()
{
	// The loop variable is a reference, so the slot itself becomes null. That makes a second call
	// harmless, and Load and the exit handler both call this.
	for (SBarInfo *&script : SBarInfoScript)
	{
		delete script;
		script = nullptr;
	}
	// The face states belong to the scripts; no record is left to point into them.
	ClearMugShotStates();
}

void SBarInfo::Load()
{
	// Load can run more than once, but the exit handler must be registered only the first time.
	static bool termed;
	FreeSBarInfoScript();
	ClearMugShotStates();
	ParseDepth = 0;
	if (gameinfo.StatusBar.IsNotEmpty())
	{
		int lump = Wads.CheckNumForFullName(gameinfo.StatusBar.GetChars(), true);
		if (lump != -1)
		{
			Printf("ParseSBarInfo: Loading default status bar definition.\n");
			// The record is held before parsing, so a script error leaves it to be freed.
			if (SBarInfoScript[1] == nullptr)
				SBarInfoScript[1] = new SBarInfo();
			SBarInfoScript[1]->ParseSBarInfo(lump);
		}
	}

	if (Wads.CheckNumForName("SBARINFO") != -1)
	{
		Printf("ParseSBarInfo: Loading custom status bar definition.\n");
		int lastlump = 0, lump;
		while ((lump = Wads.FindLump("SBARINFO", &lastlump)) != -1)
		{
			if (SBarInfoScript[0] == nullptr)
				SBarInfoScript[0] = new SBarInfo();
			// All SBARINFO lumps are parsed into the one record in slot 0, so a later lump adds to
			// the earlier ones and replaces the bars and pop-ups it defines again.
			SBarInfoScript[0]->ParseSBarInfo(lump);
		}
	}
	if (!termed)
	{
		addterm(FreeSBarInfoScript, "FreeSBarInfoScript");
		termed = true;
	}
}

DSBarInfo *CreateCustomStatusBar(int scriptno)
{
	SBarInfo *script = scriptno >= 0 && scriptno < 2 ? SBarInfoScript[scriptno] : nullptr;
	if (script == nullptr)
		I_FatalError("Tried to create a status bar with no script!");
	return new DSBarInfo(script);
}

DBaseStatusBar *SBarInfo::CreateBarForGame()
{
	// A custom script replaces the default bar only when it ended without a base game; a script
	// based on the fourth game, or that game without a script of its own, gets its fixed bar.
	int gametype = gameinfo.gametype;
	if (SBarInfoScript[0] != nullptr)
	{
		int type = SBarInfoScript[0]->GetGameType();
		if (type == 0)
			return CreateCustomStatusBar(0);
		if (type == GAME_Kestel)
			return CreateKestelStatusBar();
		if (SBarInfoScript[1] != nullptr)
			return CreateCustomStatusBar(1);
	}
	else if (gametype & GAME_Kestel)
	{
		return CreateKestelStatusBar();
	}
	else if (SBarInfoScript[1] != nullptr)
	{
		return CreateCustomStatusBar(1);
	}
	// Reached when neither record exists, or when the custom script is tied to another base game
	// and there is no default script to fall back on.
	return new DBaseStatusBar(0);
}

// ---------------------------------------------------------------------------------------------
// The record

SBarInfo::SBarInfo()
{
	Init();
}

SBarInfo::SBarInfo(int lumpnum)
{
	Init();
	try
	{
		ParseSBarInfo(lumpnum);
	}
	catch (...)
	{
		// No destructor runs for an object whose constructor throws.
		FreeHuds();
		throw;
	}
}

SBarInfo::~SBarInfo()
{
	FreeHuds();
}

// Nulls each slot after deleting it, so a repeated call deletes nothing twice.
void SBarInfo::FreeHuds()
{
	for (SBarInfoMainBlock *&hud : huds)
	{
		delete hud;
		hud = nullptr;
	}
}

// For constructors only: it fills every slot of huds with a new block without freeing an old one.
// Since no slot stays null, the drawing code can use a bar the script never defined; it is just
// empty.
void SBarInfo::Init()
{
	automapBar = false;
	interpolateHealth = false;
	interpolateArmor = false;
	completeBorder = false;
	lowerHealthCap = true;
	interpolationSpeed = 8;
	armorInterpolationSpeed = 8;
	height = 0;
	spacingCharacter = '\0';
	spacingAlignment = 1;
	resolutionWidth = 320;
	resolutionHeight = 200;
	// A factor of 0 or below means not worked out yet; DSBarInfo::Draw then calls
	// ScreenSizeChanged.
	cleanScaleX = -1;
	cleanScaleY = -1;
	gameType = gameinfo.gametype;
	mugShot.Reset();
	for (SBarInfoMainBlock *&hud : huds)
	{
		hud = new SBarInfoMainBlock(this);
	}
}

// Returns the index of the name in imageNames, or -1 for no image. Names are compared without case
// and stored once: STBAR, STARMS, stbar give 0, 1, 0. The bar loads its images in this same order,
// so the index also selects the loaded picture.
int SBarInfo::newImage(const char *patchname)
{
	if (patchname[0] == '\0' || strcasecmp(patchname, "nullimage") == 0)
	{
		return -1;
	}
	for (unsigned i = 0; i < imageNames.Size(); ++i)
	{
		if (imageNames[i].CompareNoCase(patchname) == 0)
		{
			return int(i);
		}
	}
	return int(imageNames.Push(patchname));
}

void SBarInfo::ResetHuds()
{
	for (SBarInfoMainBlock *hud : huds)
	{
		hud->Reset();
	}
}


void SBarInfo::ParseSBarInfo(int lump)
{
	FScanner sc(lump);
	ParseScript(sc);
}

void SBarInfo::ParseText(const char *name, const char *text)
{
	FScanner sc;
	sc.OpenString(name, text);
	ParseScript(sc);
}

// A boolean of a top-level statement: the true or the false keyword. Anything else is the
// tokenizer's error for the false keyword it expected, naming what stood there instead.
static bool MustGetBool(FScanner &sc)
{
	if (sc.CheckToken(TK_True))
		return true;
	sc.MustGetToken(TK_False);
	return false;
}

void SBarInfo::ParseScript(FScanner &sc)
{
	gameType = gameinfo.gametype;
	// Local to one call, so a base statement in an included lump does not count for the lump that
	// includes it.
	bool baseSet = false;
	// Guards the depth of nested parses of one record against include and base loops.
	TNestingGuard<int> guard(ParseDepth);
	sc.SetCMode(true);
	if (ParseDepth > MAX_SBARINFO_NESTING)
	{
		sc.ScriptError("Status bar scripts are nested too deeply (an include or base loop?).");
	}
	while (sc.CheckToken(TK_Identifier) || sc.CheckToken(TK_Include))
	{
		if (sc.TokenType == TK_Include)
		{
			sc.MustGetToken(TK_StringConst);
			int includelump = Wads.CheckNumForFullName(sc.TokenText, true);
			if (includelump == -1)
				sc.ScriptError("Lump '%s' not found", sc.TokenText);
			// The included lump gets a scanner of its own but fills this same record; parsing then
			// goes on after the include.
			ParseSBarInfo(includelump);
			continue;
		}
		switch (sc.MustMatchString(SBarInfoTopLevel))
		{
		case SBARINFO_BASE:
		{
			baseSet = true;
			// The word none is a keyword with its own token type, so it has to be tried before an
			// identifier is demanded.
			if (!sc.CheckToken(TK_None))
				sc.MustGetToken(TK_Identifier);
			const char *game = nullptr;
			if (sc.Compare("Tolm"))
				game = "tolm";
			else if (sc.Compare("Umbrane"))
				game = "umbrane";
			else if (sc.Compare("Sorvu"))
				game = "sorvu";
			else if (sc.Compare("Kestel"))
				gameType = GAME_Kestel;
			else if (sc.Compare("None") || sc.TokenType == TK_None)
				gameType = GAME_Any;
			else
				sc.ScriptError("Bad game name: %s", sc.TokenText);
			if (game != nullptr)
			{
				// For the base Tolm this gives sbarinfo/tolm.txt, which is parsed into this
				// record, so statements after the base line can override it.
				FString name;
				name.Format("sbarinfo/%s.txt", game);
				int baselump = Wads.CheckNumForFullName(name.GetChars(), true);
				if (baselump == -1)
					sc.ScriptError("Standard %s status bar not found.", sc.TokenText);
				// The base scripts may come only from file 0; a copy in a file loaded later stops
				// the start-up.
				if (Wads.GetLumpFile(baselump) > 0)
				{
					I_FatalError("File %s is overriding core lump sbarinfo/%s.txt.",
						Wads.GetWadFullName(Wads.GetLumpFile(baselump)), sc.TokenText);
				}
				ParseSBarInfo(baselump);
			}
			sc.MustGetToken(';');
			break;
		}
		case SBARINFO_HEIGHT:
			sc.MustGetToken(TK_IntConst);
			height = sc.IntValue;
			sc.MustGetToken(';');
			break;
		case SBARINFO_INTERPOLATEHEALTH:
			interpolateHealth = MustGetBool(sc);
			// The speed is optional; without it the value set earlier, at first 8, stays.
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_IntConst);
				interpolationSpeed = sc.IntValue;
			}
			sc.MustGetToken(';');
			break;
		case SBARINFO_INTERPOLATEARMOR:
			interpolateArmor = MustGetBool(sc);
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_IntConst);
				armorInterpolationSpeed = sc.IntValue;
			}
			sc.MustGetToken(';');
			break;
		case SBARINFO_COMPLETEBORDER:
			completeBorder = MustGetBool(sc);
			sc.MustGetToken(';');
			break;
		case SBARINFO_MONOSPACEFONTS:
		{
			// The string must follow even after false. Only its first character is kept, and a
			// zero character means no fixed spacing.
			bool on = MustGetBool(sc);
			sc.MustGetToken(',');
			sc.MustGetToken(TK_StringConst);
			spacingCharacter = on ? sc.TokenText[0] : '\0';
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_Identifier);
				if (sc.Compare("left"))
					spacingAlignment = 0;
				else if (sc.Compare("center"))
					spacingAlignment = 1;
				else if (sc.Compare("right"))
					spacingAlignment = 2;
				else
					sc.ScriptError("Unknown alignment '%s'.", sc.TokenText);
			}
			sc.MustGetToken(';');
			break;
		}
		case SBARINFO_LOWERHEALTHCAP:
			lowerHealthCap = MustGetBool(sc);
			sc.MustGetToken(';');
			break;
		case SBARINFO_RESOLUTION:
			sc.MustGetToken(TK_IntConst);
			resolutionWidth = sc.IntValue;
			sc.MustGetToken(',');
			sc.MustGetToken(TK_IntConst);
			resolutionHeight = sc.IntValue;
			// The virtual screen divides every layout; a size of 0 or below would divide by zero.
			if (resolutionWidth <= 0 || resolutionHeight <= 0)
				sc.ScriptError("Resolution must be positive.");
			sc.MustGetToken(';');
			break;
		case SBARINFO_STATUSBAR:
		{
			// A bar defined with no base statement before it in this lump is not tied to one game;
			// CreateBarForGame reads this type.
			if (!baseSet)
				gameType = GAME_Any;
			int barNum = 0;
			if (!sc.CheckToken(TK_None))
			{
				sc.MustGetToken(TK_Identifier);
				barNum = sc.MustMatchString(StatusBars);
			}
			// A later block for the same bar replaces the earlier one whole. The slot is nulled
			// first so that a failing allocation leaves no pointer to the deleted block, and the
			// new block is stored before it is parsed so that a script error leaves it owned by
			// the record.
			delete huds[barNum];
			huds[barNum] = nullptr;
			huds[barNum] = new SBarInfoMainBlock(this);
			// Draw switches to the automap bar only when a script defined one; otherwise the
			// normal bar stays over the map.
			if (barNum == STBAR_AUTOMAP)
				automapBar = true;
			huds[barNum]->Parse(sc, false);
			break;
		}
		case SBARINFO_MUGSHOT:
		{
			sc.MustGetToken(TK_StringConst);
			// The state belongs to this function until it is pushed onto the list, hence the
			// delete when parsing throws.
			FMugShotState *state = new FMugShotState(sc.TokenText);
			try
			{
				if (sc.CheckToken(','))
				{
					do
					{
						sc.MustGetToken(TK_Identifier);
						if (sc.Compare("health"))
							state->bUsesLevels = true;
						else if (sc.Compare("health2"))
							state->bUsesLevels = state->bHealth2 = true;
						else if (sc.Compare("healthspecial"))
							state->bUsesLevels = state->bHealthSpecial = true;
						else if (sc.Compare("directional"))
							state->bDirectional = true;
						else
							sc.ScriptError("Unknown MugShot state flag '%s'.", sc.TokenText);
					} while (sc.CheckToken(',') || sc.CheckToken('|'));
				}
				ParseMugShotBlock(sc, *state);
			}
			catch (...)
			{
				delete state;
				throw;
			}
			// Names stay unique across both records: a state of the custom script replaces the
			// default script's state of the same name.
			int index = FindMugShotStateIndex(state->State);
			if (index != -1)
			{
				delete MugShotStates[index];
				MugShotStates.Delete(index);
			}
			MugShotStates.Push(state);
			break;
		}
		case SBARINFO_CREATEPOPUP:
		{
			// Pop-ups are indexed from 0 here, while ShowPop and currentPopup count from 1 and use
			// 0 for none.
			int pop = 0;
			sc.MustGetToken(TK_Identifier);
			if (sc.Compare("log"))
				pop = 0;
			else if (sc.Compare("keys"))
				pop = 1;
			else if (sc.Compare("status"))
				pop = 2;
			else
				sc.ScriptError("Unkown popup: '%s'", sc.TokenText);
			Popup &popup = popups[pop];
			// Each createpopup defines its screen whole: a later one for the same screen (also
			// from a later SBARINFO lump) keeps nothing of an earlier transition, so "none" after
			// a fade does not leave the pop-up faded out for good.
			popup = Popup();
			sc.MustGetToken(',');
			sc.MustGetToken(TK_IntConst);
			popup.width = sc.IntValue;
			sc.MustGetToken(',');
			sc.MustGetToken(TK_IntConst);
			popup.height = sc.IntValue;
			sc.MustGetToken(',');
			if (!sc.CheckToken(TK_None))
			{
				sc.MustGetToken(TK_Identifier);
				if (sc.Compare("slideinbottom") || sc.Compare("pushup"))
				{
					popup.transition = sc.Compare("pushup") ? Popup::TRANSITION_PUSHUP : Popup::TRANSITION_SLIDEINBOTTOM;
					sc.MustGetToken(',');
					sc.MustGetToken(TK_IntConst);
					// A slide that never moves would never finish opening or closing.
					if (sc.IntValue <= 0)
						sc.ScriptError("Transition speed must be positive.");
					popup.speed = sc.IntValue;
				}
				else if (sc.Compare("fade"))
				{
					popup.transition = Popup::TRANSITION_FADE;
					sc.MustGetToken(',');
					sc.MustGetToken(TK_FloatConst);
					// The times are in seconds at 35 tics each. A fade-in of 0.5 gives a step of 1
					// / 17.5, about 3745 of 65536, so the pop-up is opaque after 18 tics.
					double in = sc.FloatValue;
					sc.MustGetToken(',');
					sc.MustGetToken(TK_FloatConst);
					double out = sc.FloatValue;
					// A fade of no length happens at once: one step of the whole range.
					popup.speed = in > 0 ? ClampToFixed(1.0 / (in * 35)) : FRACUNIT;
					popup.fadeOutSpeed = out > 0 ? ClampToFixed(1.0 / (out * 35)) : FRACUNIT;
					// A very long fade can round to a step of 0, which would never end.
					if (popup.speed <= 0) popup.speed = 1;
					if (popup.fadeOutSpeed <= 0) popup.fadeOutSpeed = 1;
				}
				else
				{
					sc.ScriptError("Unkown transition type: '%s'", sc.TokenText);
				}
			}
			// Needs the size and the transition, so it comes after they are read.
			popup.init();
			sc.MustGetToken(';');
			break;
		}
		}
	}
}

// Reads frames of the form ST00 17; or {ST00, ST01, ST02} 17; where the braces make one frame with
// several graphics to choose from. An empty block gives a state without frames, which shows no
// picture.
void SBarInfo::ParseMugShotBlock(FScanner &sc, FMugShotState &state)
{
	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		FMugShotFrame frame;
		bool multiframe = false;
		if (sc.CheckToken('{'))
			multiframe = true;
		do
		{
			sc.MustGetToken(TK_Identifier);
			// With the three letters of the face prefix, five more make the eight characters of a
			// classic lump name.
			if (strlen(sc.TokenText) > 5)
				sc.ScriptError("MugShot frames cannot exceed 5 characters.");
			frame.Graphic.Push(sc.TokenText);
		} while (multiframe && sc.CheckToken(','));
		if (multiframe)
			sc.MustGetToken('}');
		// The minus sign is a token of its own. A duration of -1 holds the frame.
		bool negative = sc.CheckToken('-');
		sc.MustGetToken(TK_IntConst);
		frame.Duration = negative ? -sc.IntValue : sc.IntValue;
		sc.MustGetToken(';');
		state.Frames.Push(frame);
	}
}

// ---------------------------------------------------------------------------------------------
// Pop-ups

Popup::Popup()
	: transition(TRANSITION_NONE), opened(false), moving(false), height(320), width(200), speed(0),
	fadeOutSpeed(0), alpha(FRACUNIT), xOffset(320), yOffset(200), xDisplacement(0), yDisplacement(0)
{
}

// Puts the pop-up in its closed position: a slide waits its full height away, a fade stands in
// place with alpha 0, and one without a transition is moved aside by its whole size.
void Popup::init()
{
	xOffset = width;
	yOffset = height;
	switch (transition)
	{
	case TRANSITION_SLIDEINBOTTOM:
	case TRANSITION_PUSHUP:
		xOffset = 0;
		break;
	case TRANSITION_FADE:
		alpha = 0;
		xOffset = 0;
		yOffset = 0;
		break;
	default:
		break;
	}
}

static int ClampStep(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

// Advances one tic towards the open or the closed end. A slide of height 100 at speed 30 opens
// through the offsets 100, 70, 40, 10, 0, the last step being cut to what is left.
void Popup::tick()
{
	switch (transition)
	{
	case TRANSITION_SLIDEINBOTTOM:
	case TRANSITION_PUSHUP:
		if (moving)
		{
			int oldY = yOffset;
			// The slide's speed is positive (checked at parse time); a step of at least one
			// pixel ends every slide.
			int speedLimit = speed > 0 ? speed : 1;
			if (opened)
				yOffset -= ClampStep(yOffset, 1, speedLimit);
			else
				yOffset += ClampStep(height - yOffset, 1, speedLimit);
			// Push-up records the same movement for the bar: in that example it ends at -100, and
			// closing brings it back to 0.
			if (transition == TRANSITION_PUSHUP)
				yDisplacement += yOffset - oldY;
		}
		// The slide is over once it stands at either end, whichever way it went.
		moving = yOffset != 0 && yOffset != height;
		// The step is at least 1 even when nothing is left to cover, so a pop-up of height 0 would
		// overshoot; it is put back on the end here.
		if (yOffset < 0 || yOffset > height)
		{
			yOffset = yOffset < 0 ? 0 : height;
			moving = false;
		}
		break;
	case TRANSITION_FADE:
		if (moving)
		{
			alpha = opened ? alpha + speed : alpha - fadeOutSpeed;
			alpha = ClampStep(alpha, 0, FRACUNIT);
		}
		moving = alpha != 0 && alpha != FRACUNIT;
		break;
	default:
		if (opened)
		{
			xOffset = 0;
			yOffset = 0;
		}
		else
		{
			xOffset = width;
			yOffset = height;
		}
		moving = false;
		break;
	}
}

// A closed pop-up rests at an end position, where tick would take it for finished; setting moving
// gets the first step made. The same holds for close.
void Popup::open()
{
	opened = true;
	moving = true;
}

void Popup::close()
{
	opened = false;
	moving = true;
}

// Computed in double because FRACUNIT times FRACUNIT does not fit a 32-bit int. Half open with a
// maximum of FRACUNIT gives 32768.
int Popup::getAlpha(int maxAlpha) const
{
	return int(double(alpha) / FRACUNIT * maxAlpha);
}

// ---------------------------------------------------------------------------------------------
// The command framework

const char *const SBarInfoCommandNames[] = {
	"drawimage", "drawnumber", "drawswitchableimage", "drawmugshot", "drawselectedinventory",
	"drawinventorybar", "drawbar", "drawgem", "drawshader", "drawstring", "drawkeybar", "gamemode",
	"playerclass", "playertype", "aspectratio", "isselected", "usesammo", "usessecondaryammo",
	"hasweaponpiece", "inventorybarnotvisible", "weaponammo", "ininventory", "alpha", "ifhealth", nullptr
};

// The lists own their commands, so deleting a block deletes everything nested in it.
SBarInfoCommandFlowControl::~SBarInfoCommandFlowControl()
{
	for (TArray<SBarInfoCommand *> &list : commands)
	{
		for (SBarInfoCommand *command : list)
		{
			delete command;
		}
		list.Clear();
	}
}

// The condition is the index: commands[1] holds the body for true, commands[0] the else body.
void SBarInfoCommandFlowControl::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	for (SBarInfoCommand *command : commands[truth])
	{
		command->Draw(block, statusBar);
	}
}

// Only the active body is ticked. The other one falls behind until SetTruth switches to it.
void SBarInfoCommandFlowControl::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	for (SBarInfoCommand *command : commands[truth])
	{
		command->Tick(block, statusBar, hudChanged);
	}
}

void SBarInfoCommandFlowControl::Reset()
{
	for (TArray<SBarInfoCommand *> &list : commands)
	{
		for (SBarInfoCommand *command : list)
		{
			command->Reset();
		}
	}
}

// On a change the newly active body is ticked at once with hudChanged set, so its commands bring
// their values up to date before they are drawn. Without a block only the condition is stored.
void SBarInfoCommandFlowControl::SetTruth(bool newTruth, const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	if (truth == newTruth)
		return;
	truth = newTruth;
	if (block != nullptr)
		Tick(block, statusBar, true);
}

// Returns a new command that the caller must take over and parse, or null once the closing brace
// has been consumed. Any other token is a script error.
SBarInfoCommand *SBarInfoCommandFlowControl::NextCommand(FScanner &sc)
{
	if (sc.CheckToken(TK_Identifier))
	{
		SBarInfoCommand *command = SBarInfo_MakeCommand(sc.TokenText, script);
		if (command == nullptr)
			sc.ScriptError("Unknown command '%s'.\n", sc.TokenText);
		return command;
	}
	sc.MustGetToken('}');
	return nullptr;
}

void SBarInfoCommandFlowControl::Parse(FScanner &sc, bool fullScreenOffsets)
{
	TNestingGuard<int> guard(BlockDepth);
	if (BlockDepth > MAX_SBARINFO_BLOCK_DEPTH)
	{
		sc.ScriptError("Status bar blocks are nested more than %d deep.", int(MAX_SBARINFO_BLOCK_DEPTH));
	}
	ParseBodies(sc, fullScreenOffsets);
}

// Reads the body for true and, after else, the one for false; each is either a braced list or a
// single command. The loop runs at most twice.
void SBarInfoCommandFlowControl::ParseBodies(FScanner &sc, bool fullScreenOffsets)
{
	bool elseBody = false;
	for (;;)
	{
		TArray<SBarInfoCommand *> &list = commands[elseBody ? 0 : 1];
		if (sc.CheckToken('{'))
		{
			SBarInfoCommand *command;
			while ((command = NextCommand(sc)) != nullptr)
			{
				// Owned by the list before parsing, so an error leaves nothing behind.
				list.Push(command);
				command->Parse(sc, fullScreenOffsets);
			}
		}
		else
		{
			SBarInfoCommand *command = NextCommand(sc);
			// Null here means a closing brace stood where the single command was expected.
			if (command == nullptr)
				sc.ScriptError("Missing command for flow control statement.");
			list.Push(command);
			command->Parse(sc, fullScreenOffsets);
		}
		if (elseBody || !sc.CheckToken(TK_Else))
			break;
		elseBody = true;
	}
}

SBarInfoMainBlock::SBarInfoMainBlock(SBarInfo *script)
	: SBarInfoCommandFlowControl(script), alpha(FRACUNIT), currentAlpha(FRACUNIT), forceScaled(false),
	fullScreenOffsets(false), xOffset(0), yOffset(0)
{
	// A main block has no condition of its own; this makes Draw and Tick use commands[1], where
	// its body is stored.
	truth = true;
}

void SBarInfoMainBlock::Draw(const SBarInfoMainBlock *, const DSBarInfo *statusBar, int x, int y, int passedAlpha)
{
	// Nested commands receive the block but not these arguments, so the offsets and the alpha are
	// kept in it. An alpha of 0.5 drawn with a passed 32768 gives 16384.
	xOffset = x;
	yOffset = y;
	// Nested blocks of a script's alpha past 1.0 multiply beyond what an int holds.
	currentAlpha = ClampToInt(double(alpha) * passedAlpha / FRACUNIT);
	SBarInfoCommandFlowControl::Draw(this, statusBar);
}

// Draws a block laid over the bar, the inventory bar or a pop-up, with the scaling it asks for.
// The scaling is changed only for this call and put back only if this call changed it.
void SBarInfoMainBlock::DrawAux(const SBarInfoMainBlock *block, DSBarInfo *statusBar, int x, int y, int passedAlpha)
{
	bool oldHudScale = hud_scale;
	bool scaled = false;
	if (forceScaled)
	{
		if (fullScreenOffsets)
		{
			if (!hud_scale) hud_scale = true;
		}
		else if (!statusBar->IsScaled)
		{
			statusBar->SetScaled(true, true);
			scaled = true;
		}
	}
	Draw(block, statusBar, x, y, passedAlpha);
	if (forceScaled)
	{
		if (fullScreenOffsets)
		{
			if (hud_scale != oldHudScale) hud_scale = oldHudScale;
		}
		else if (scaled)
		{
			statusBar->SetScaled(false, false);
		}
	}
}

// Reads the options before the body, for example: , forcescaled|fullscreenoffsets, 0.5. The number
// is the alpha and ends the list, so flags must come before it.
void SBarInfoMainBlock::Parse(FScanner &sc, bool fullScreenOffsetsArg)
{
	fullScreenOffsets = fullScreenOffsetsArg;
	while (sc.CheckToken(','))
	{
		if (sc.CheckToken(TK_FloatConst))
		{
			alpha = ClampToFixed(sc.FloatValue);
			break;
		}
		do
		{
			sc.MustGetToken(TK_Identifier);
			if (sc.Compare("forcescaled"))
				forceScaled = true;
			else if (sc.Compare("fullscreenoffsets"))
				fullScreenOffsets = true;
			else
				sc.ScriptError("Unkown flag '%s'.", sc.TokenText);
		} while (sc.CheckToken('|'));
	}
	// The block itself is no nesting level: its bodies are those of a flow-control statement.
	ParseBodies(sc, fullScreenOffsets);
}

// ---------------------------------------------------------------------------------------------
// The scripted bar

IMPLEMENT_POINTY_CLASS(DSBarInfo)
	DECLARE_POINTER(ammo1)
	DECLARE_POINTER(ammo2)
	DECLARE_POINTER(armor)
END_POINTERS

static const char *const InventoryBarLumps[] = {
	"ARTIBOX", "SELECTBO", "INVCURS", "INVGEML1", "INVGEML2", "INVGEMR1", "INVGEMR2", "USEARTIA",
	"USEARTIB", "USEARTIC"
};

// Loads the script's images first, so the indices given by newImage stay valid, and then the ten
// inventory pictures. With 40 script images invBarOffset is 40 and USEARTIA lands at 47. Those ten
// also keep the list from being empty when its first element is addressed.
DSBarInfo::DSBarInfo(SBarInfo *scr)
	: DBaseStatusBar(scr->height, scr->resolutionWidth, scr->resolutionHeight), ammocount1(0), ammocount2(0), script(scr),
	pendingPopup(0), currentPopup(0), lastHud(-1), scalingWasForced(false), lastInventoryBar(nullptr),
	lastPopup(nullptr)
{
	ammo1 = ammo2 = nullptr;
	armor = nullptr;
	TArray<const char *> names;
	for (const FString &name : script->imageNames)
	{
		names.Push(name.GetChars());
	}
	invBarOffset = names.Size();
	for (const char *name : InventoryBarLumps)
	{
		names.Push(name);
	}
	Images.Init(&names[0], int(names.Size()));
	FullBorder = script->completeBorder;
}

void DSBarInfo::Destroy()
{
	Images.Uninit();
	Super::Destroy();
}

static int HudKind(EHudState state)
{
	switch (state)
	{
	case HUD_StatusBar:
		return STBAR_NORMAL;
	case HUD_Fullscreen:
		return STBAR_FULLSCREEN;
	default:
		return STBAR_NONE;
	}
}

void DSBarInfo::Draw(EHudState state)
{
	DBaseStatusBar::Draw(state);
	if (script->cleanScaleX <= 0)
	{
		ScreenSizeChanged();
	}
	int hud = HudKind(state);
	if (hud == STBAR_NORMAL && script->automapBar && automapactive)
	{
		hud = STBAR_AUTOMAP;
	}
	// Blocks below may turn hud_scale on for themselves; the old value is put back at the end of
	// the frame.
	bool oldHudScale = hud_scale;
	if (script->huds[hud]->ForceScaled())
	{
		if (script->huds[hud]->FullScreenOffsets())
		{
			hud_scale = true;
		}
		else if (!IsScaled)
		{
			scalingWasForced = true;
			SetScaled(true, true);
			setsizeneeded = true;
		}
	}

	// Must come before any command is ticked or drawn, since they read the ammunition and armour
	// from the bar.
	RefreshValues();

	if (state != HUD_AltHud)
	{
		// A block that was not shown last time is first ticked with hudChanged set, so that it
		// does not draw stale values.
		if (hud != lastHud)
		{
			script->huds[hud]->Tick(nullptr, this, true);
			if (scalingWasForced)
			{
				scalingWasForced = false;
				SetScaled(false);
				setsizeneeded = true;
			}
		}
		// A push-up pop-up shifts the bar along with it. A block placed by full-screen offsets
		// stays where it is.
		if (currentPopup != 0 && !script->huds[hud]->FullScreenOffsets())
		{
			Popup &popup = script->popups[currentPopup - 1];
			script->huds[hud]->Draw(nullptr, this, popup.getXDisplacement(), popup.getYDisplacement(), FRACUNIT);
		}
		else
		{
			script->huds[hud]->Draw(nullptr, this, 0, 0, FRACUNIT);
		}
		lastHud = hud;
		// The bar is whole on this page now.
		if (SB_state > 0)
		{
			--SB_state;
		}

		if (CPlayer != nullptr && CPlayer->inventoryTics > 0 && !(level.flags & LEVEL_NOINVENTORYBAR) &&
			(state == HUD_StatusBar || state == HUD_Fullscreen))
		{
			SBarInfoMainBlock *inventoryBar = state == HUD_StatusBar ? script->huds[STBAR_INVENTORY]
				: script->huds[STBAR_INVENTORYFULLSCREEN];
			if (inventoryBar != lastInventoryBar)
			{
				lastInventoryBar = inventoryBar;
				inventoryBar->Tick(nullptr, this, true);
			}
			// A script without commands for this bar has nothing to show, so the selection is
			// closed at once.
			if (inventoryBar->NumCommands() == 0)
				CPlayer->inventoryTics = 0;
			else
				inventoryBar->DrawAux(nullptr, this, 0, 0, FRACUNIT);
		}
	}

	if (currentPopup != 0)
	{
		int popbar = currentPopup == 1 ? STBAR_POPUPLOG : currentPopup == 2 ? STBAR_POPUPKEYS : STBAR_POPUPSTATUS;
		SBarInfoMainBlock *block = script->huds[popbar];
		if (block != lastPopup)
		{
			lastPopup = block;
			block->Tick(nullptr, this, true);
		}
		Popup &popup = script->popups[currentPopup - 1];
		block->DrawAux(nullptr, this, popup.getXOffset(), popup.getYOffset(), popup.getAlpha());
	}
	else
	{
		// Forgetting the block makes the next pop-up, even the same one, start with a hudChanged
		// tick.
		lastPopup = nullptr;
	}
	hud_scale = oldHudScale;
}

// Looks the values up anew for each frame. The armour becomes null without a player or a body, so
// commands must allow for that.
void DSBarInfo::RefreshValues()
{
	AAmmo *a1, *a2;
	GetCurrentAmmo(a1, a2, ammocount1, ammocount2);
	ammo1 = a1;
	ammo2 = a2;
	armor = CPlayer != nullptr && CPlayer->mo != nullptr ? CPlayer->mo->FindInventory<ABasicArmor>() : nullptr;
}

void DSBarInfo::NewGame()
{
	if (CPlayer != nullptr)
	{
		AttachToPlayer(CPlayer);
	}
	script->ResetHuds();
	// No block counts as shown now, so the next Draw ticks its block with hudChanged set.
	lastHud = -1;
}

// True when the script gives the log pop-up no commands, since that screen would then show
// nothing.
bool DSBarInfo::MustDrawLog(EHudState)
{
	return script->huds[STBAR_POPUPLOG]->NumCommands() == 0;
}

bool DSBarInfo::SetMugShotState(const char *statename, bool waitTillDone, bool reset)
{
	return script->mugShot.SetState(statename, waitTillDone, reset);
}

void DSBarInfo::Tick()
{
	DBaseStatusBar::Tick();
	if (CPlayer != nullptr)
	{
		script->mugShot.Tick(CPlayer);
	}
	if (currentPopup != 0)
	{
		script->popups[currentPopup - 1].tick();
		// A closed pop-up keeps its place until its transition has finished; only then does the
		// waiting one, if there is one, take over and open.
		if (!script->popups[currentPopup - 1].opened && script->popups[currentPopup - 1].isDoneMoving())
		{
			currentPopup = pendingPopup;
			if (currentPopup != 0)
				script->popups[currentPopup - 1].open();
		}
		if (lastPopup != nullptr)
			lastPopup->Tick(nullptr, this, false);
	}
	// Ticks the block drawn last; the bars not on show stand still.
	if (lastHud != -1)
	{
		script->huds[lastHud]->Tick(nullptr, this, false);
	}
	if (lastInventoryBar != nullptr && CPlayer != nullptr && CPlayer->inventoryTics > 0)
	{
		lastInventoryBar->Tick(nullptr, this, false);
	}
}

// Asking for the pop-up on show closes it, asking for another closes the first and leaves the new
// one waiting. With 1 open, ShowPop(2) sets pendingPopup to 2 and Tick opens it once 1 is gone.
// With none open the new one opens at once.
void DSBarInfo::ShowPop(int popnum)
{
	DBaseStatusBar::ShowPop(popnum);
	// Only the three pop-up screens exist; other numbers close the one shown.
	if (popnum < 0 || popnum > NUMPOPUPS)
		popnum = 0;
	pendingPopup = popnum == currentPopup ? 0 : popnum;
	if (currentPopup != 0)
	{
		script->popups[currentPopup - 1].close();
	}
	else
	{
		currentPopup = pendingPopup;
		pendingPopup = 0;
		if (currentPopup != 0)
			script->popups[currentPopup - 1].open();
	}
}

void DSBarInfo::ScreenSizeChanged()
{
	DBaseStatusBar::ScreenSizeChanged();
	if (screen != nullptr)
	{
		V_CalcCleanFacs(script->resolutionWidth, script->resolutionHeight, screen->GetWidth(), screen->GetHeight(), &script->cleanScaleX,
			&script->cleanScaleY);
	}
	// Keeps both factors positive, so Draw does not work them out again on every frame.
	if (script->cleanScaleX <= 0) script->cleanScaleX = 1;
	if (script->cleanScaleY <= 0) script->cleanScaleY = 1;
}

// The flash is started through the command class, not one object, so the item type plays no part.
void DSBarInfo::FlashItem(const PClass *)
{
	CommandDrawSelectedInventory::Flash();
}

void DSBarInfo::ReceivedWeapon(AWeapon *)
{
	script->mugShot.Grin();
}
