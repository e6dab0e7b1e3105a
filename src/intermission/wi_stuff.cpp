// The statistics screen: the single-player counting table, the cooperative and deathmatch tables,
// the background with its script of animations and map spots, and the next-location view.
// The screen has no responder: a player's button shows up as a change in the tic command.

#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <algorithm>

#include "wi_stuff.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "hu_scores.h"
#include "m_random.h"
#include "name.h"
#include <stdint.h>
#include "basictypes.h"
#include "b_bot.h"
#include "s_sound.h"
#include "sbar.h"
#include "sc_man.h"
#include "textures.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"
#include "actor.h"
#include "d_protocol.h"
#include "dobject.h"
#include "gamedataoptions.h"
#include "palentry.h"
#include "printing.h"
#include "r_translate.h"
#include "stringtable.h"
#include "tmap.h"
#include "m_clampint.h"

void G_WorldDone();

// Chooses how WI_drawPercent shows a result: as a share of the total, or as the plain count with
// the total beside it where the caller asks for that.
CVAR(Bool, wi_percents, true, CVF_ARCHIVE);
CVAR(Bool, wi_showtotaltime, true, CVF_ARCHIVE);
// Part of the user information, so WantsToWait can read the choice of other players too, and one
// player who sets it holds the screen for the whole game.
CVAR(Bool, wi_noautostartmap, false, CVF_ARCHIVE | CVF_USERINFO);
// Seconds before a screen waiting for players moves on by itself; zero or less turns this off.
// WI_autoSkip does the comparison.
CVAR(Int, wi_autoadvance, 0, CVF_SERVERINFO);

EXTERN_CVAR(Bool, teamplay);

namespace WIState
{
	// The phase of the screen. The init functions of the tables set Counting, WI_initShowNextLoc
	// moves on to ShowNextLocation, its timer or a press leads to Lingering, and WI_End sets
	// Leaving, in which WI_Ticker and WI_Drawer do nothing more. When nextEpisode is -1 the table
	// goes straight to Leaving.
	int state;
	// Tics since the last background load, not since the screen opened, because WI_LoadBackground
	// sets it back to zero. It paces the tick sound, times the animations and feeds WI_autoSkip,
	// so the auto-advance time is measured afresh once the next location is shown.
	int bcnt;
	// Tics left in ShowNextLocation or Lingering. The tables time their pauses with cnt_pause
	// instead.
	int cnt;
	// Raised by WI_checkForAccelerate on a new button press and lowered by the code that acts on
	// it. If it stayed raised across a change of phase, one press would skip the following phase
	// as well.
	int acceleratestage;
	// Players who have pressed a button since the table started. Skipping the count does not clear
	// it, so that press already counts for AllReady. The array is indexed up to MAXPLAYERS, as are
	// the counters below.
	bool playerready[8];
	int cnt_pause;
	// Stage of the single-player table. Odd stages are pauses; 2, 4 and 6 count kills, items and
	// secrets, 8 counts the times, and 10 waits for a press.
	int sp_state;
	// Stage of a network table, odd stages again being pauses. Cooperative: 2 kills, 4 items, 6
	// secrets, 8 frags, 10 waiting. Deathmatch: 2 frags, 4 deaths, 6 waiting.
	int ng_state;
	// The values on show at the moment, climbing towards the real results. The single-player table
	// uses slot 0 whatever the console number is; the network tables index by player.
	int cnt_kills[8], cnt_items[8], cnt_secret[8], cnt_frags[8], cnt_deaths[8];
	// The goals for cnt_deaths, added up once in WI_initDeathmatchStats because the results hold
	// deaths only as other players' frag counts.
	int player_deaths[8];
	int total_frags, total_deaths;
	// Ends up as 0 or 1. With 0 the cooperative table goes from stage 6 to 9 and leaves out the
	// frag count.
	int dofrags;
	// Times on show, in seconds rather than tics. At -1 WI_drawTime draws nothing.
	int cnt_time, cnt_par, cnt_total_time;
	bool snl_pointeron;
	// Set by the NoAutostartMap command of a background script. It is cleared in WI_Start and not
	// on a background load, so a request in the exit script still holds when the entering
	// background has replaced it.
	bool noautostartmap;
	// May be null, after a script without a Background command for example; WI_drawBackground then
	// clears the screen to black.
	FTexture *background;
	FTexture *splat;
}
using namespace WIState;

namespace
{
	// Slot 2 with the interface flag: heard everywhere, never cut by a positioned sound.
	const int InterfaceChannel = CHAN_VOICE | 32;

	// How a level name line is drawn: a font and colour, or one picture.
	struct FPatchInfo
	{
		FFont *mFont = nullptr;
		FTexture *mPatch = nullptr;
		int mColor = CR_UNTRANSLATED;

		// With the colour name Null, the font name is taken as the name of a picture holding the
		// whole line; otherwise it names a real font. In the picture case mFont still falls back
		// to BigFont, so that WI_DrawPatchText can write text if the picture is not found and
		// FontHeight has a font to measure.
		void Init(const FGIFont &gifont)
		{
			if (gifont.Color == NAME_Null)
			{
				mPatch = TexMan.FindTexture(gifont.FontName.GetChars(), TEXUSE_Graphic);
				mColor = mPatch == nullptr ? CR_UNTRANSLATED : -1;
				mFont = nullptr;
			}
			else
			{
				mFont = V_GetFont(gifont.FontName.GetChars());
				mColor = V_FindFontColor(gifont.Color);
				mPatch = nullptr;
			}
			if (mFont == nullptr)
			{
				mFont = BigFont;
			}
		}
	};

	// Kept from WI_Start and read on later tics and frames, so the caller's structure has to
	// outlive the screen. It is null before the first WI_Start, which WI_Ticker and WI_Drawer
	// check.
	wbstartstruct_t *wbs;
	wbplayerstats_t *plrs;
	int me;
	FString lnametexts[2];
	FPatchInfo mapname, finished, entering;
	FTexture *kills, *items, *sp_secret, *timepic, *par, *sucks;

	// The map spots, in 320x200 coordinates whatever the size of the background.
	TArray<lnode_t> lnodes;
	TArray<in_anim_t> anims;
	// Pointer pictures in order of preference: WI_drawOnLnode takes the first that fits at the
	// spot.
	TArray<FTexture *> yah;

	// The condition bits of background entries.
	enum
	{
		// The low three bits hold the type, animation or still picture, and the bits above them
		// the condition. The script reader gives an entry one condition at most, and
		// WI_AnimationShown relies on that by comparing the condition bits as a whole.
		ANIM_ALWAYS = 0, ANIM_PIC = 1, ANIM_TYPE = 7,
		ANIM_IFVISITED = 8, ANIM_IFNOTVISITED = 16, ANIM_IFENTERING = 32, ANIM_IFNOTENTERING = 64,
		ANIM_IFLEAVING = 128, ANIM_IFNOTLEAVING = 256, ANIM_IFTRAVELLING = 512, ANIM_IFNOTTRAVELLING = 1024,
		ANIM_CONDITION = ~7,
	};

	FFont *SafeFont(FFont *font)
	{
		return font != nullptr ? font : SmallFont;
	}

	void PlaySound(const char *name)
	{
		S_Sound(InterfaceChannel, name, 1.f, ATTN_NONE);
	}

	bool TolmLike()
	{
		return (gameinfo.gametype & GAME_TolmPlim) != 0;
	}

	// Compares without regard to case and stops after eight characters, because CopyMapName cuts
	// script names to that length. A longer name therefore matches by its first eight characters.
	bool MapIs(const char *a, const char *b)
	{
		return strncasecmp(a, b, 8) == 0;
	}

	// The visited flag of a map's level information.
	bool Visited(const char *map)
	{
		// A map without level information counts as not visited, so IfNotVisited entries for it
		// are shown.
		level_info_t *li = FindLevelInfo(map);
		return li != nullptr && (li->flags & LEVEL_VISITED);
	}
}

// These three give a read-only view of the live lists. WI_LoadBackground clears and refills them,
// so a reference to an element must not be kept across a load.
const TArray<in_anim_t> &WI_Animations() { return anims; }
const TArray<lnode_t> &WI_Spots() { return lnodes; }
const TArray<FTexture *> &WI_Pointers() { return yah; }

// ---------------------------------------------------------------------------------------------
// Backgrounds

static const char *const WI_Cmd[] = {
	"Background", "Splat", "Pointer", "Spots", "IfEntering", "IfNotEntering", "IfVisited",
	"IfNotVisited", "IfLeaving", "IfNotLeaving", "IfTravelling", "IfNotTravelling", "Animation",
	"Pic", "NoAutostartMap", nullptr
};
// MustMatchString returns the index of the word in WI_Cmd, so these values must stay in the same
// order as that table. A new command goes at the same place in both.
enum
{
	CMD_Background, CMD_Splat, CMD_Pointer, CMD_Spots, CMD_IfEntering, CMD_IfNotEntering,
	CMD_IfVisited, CMD_IfNotVisited, CMD_IfLeaving, CMD_IfNotLeaving, CMD_IfTravelling,
	CMD_IfNotTravelling, CMD_Animation, CMD_Pic, CMD_NoAutostartMap
};

// The destination needs nine bytes: eight for the name and one for the zero, which strncpy leaves
// out when the source has eight characters or more.
static void CopyMapName(char *dest, const char *src)
{
	strncpy(dest, src, 8);
	dest[8] = 0;
}

// True for names that begin like E1M to E3M in either case; what follows the M is not looked at.
// The tests run from left to right, so a short name stops at its terminating zero.
static bool IsExMy(const char *name)
{
	return (name[0] == 'E' || name[0] == 'e') && name[1] >= '1' && name[1] <= '3' && (name[2] == 'M' || name[2] == 'm');
}

// Reads a background script; entries are appended to the lists, which the caller has cleared.
static FTexture *ReadBackgroundScript(int lumpnum)
{
	FTexture *bg = nullptr;
	FScanner sc;
	sc.OpenLumpNum(lumpnum);
	while (sc.GetString())
	{
		in_anim_t an;
		// Zeroing the entry also gives it the condition ANIM_ALWAYS, so a plain Animation or Pic
		// without an If command is shown at any time.
		memset(&an, 0, sizeof(an));
		int caseval = sc.MustMatchString(WI_Cmd);
		switch (caseval)
		{
		case CMD_Background:
			sc.MustGetString();
			bg = TexMan.FindTexture(sc.TokenText, TEXUSE_Graphic);
			// Here continue goes to the next command of the outer loop, past the code that builds
			// an animation entry.
			continue;

		case CMD_Splat:
			sc.MustGetString();
			splat = TexMan[TexMan.GetTexture(sc.TokenText, TEXUSE_Graphic)];
			continue;

		case CMD_Pointer:
			while (sc.GetString())
			{
				// The list of pointer pictures ends with its line. The first word of the next line
				// is already read by then and is handed back, so that the outer loop sees it as a
				// command.
				if (sc.CrossedLine)
				{
					sc.UnGet();
					break;
				}
				yah.Push(TexMan[TexMan.GetTexture(sc.TokenText, TEXUSE_Graphic)]);
			}
			continue;

		case CMD_NoAutostartMap:
			noautostartmap = true;
			continue;

		case CMD_Spots:
			sc.MustGetStringName("{");
			while (!sc.CheckString("}"))
			{
				lnode_t node;
				sc.MustGetString();
				CopyMapName(node.mapName, sc.TokenText);
				sc.MustGetNumber();
				node.x = sc.IntValue;
				sc.MustGetNumber();
				node.y = sc.IntValue;
				lnodes.Push(node);
			}
			continue;

		case CMD_IfEntering: an.flags = ANIM_IFENTERING; goto readanimation;
		case CMD_IfNotEntering: an.flags = ANIM_IFNOTENTERING; goto readanimation;
		case CMD_IfVisited: an.flags = ANIM_IFVISITED; goto readanimation;
		case CMD_IfNotVisited: an.flags = ANIM_IFNOTVISITED; goto readanimation;
		case CMD_IfLeaving: an.flags = ANIM_IFLEAVING; goto readanimation;
		case CMD_IfNotLeaving: an.flags = ANIM_IFNOTLEAVING; goto readanimation;
		case CMD_IfTravelling:
			an.flags = ANIM_IFTRAVELLING;
			sc.MustGetString();
			// The map travelled from comes first and is stored here; the map travelled to follows
			// and is read at readanimation like the name for the other conditions.
			CopyMapName(an.fromMapName, sc.TokenText);
			goto readanimation;
		case CMD_IfNotTravelling:
			an.flags = ANIM_IFNOTTRAVELLING;
			sc.MustGetString();
			CopyMapName(an.fromMapName, sc.TokenText);
			goto readanimation;

		readanimation:
			sc.MustGetString();
			CopyMapName(an.mapName, sc.TokenText);
			sc.MustGetString();
			// After the condition and its map the script must name what to show. The command read
			// here replaces the If command in caseval, so the code below runs just as it does for
			// an unconditional entry.
			caseval = sc.MustMatchString(WI_Cmd);
			if (caseval != CMD_Animation && caseval != CMD_Pic)
			{
				sc.ScriptError("Unknown token %s in intermission script", sc.TokenText);
			}
			[[fallthrough]];

		default:
			if (caseval == CMD_Animation)
			{
				sc.MustGetNumber();
				an.x = sc.IntValue;
				sc.MustGetNumber();
				an.y = sc.IntValue;
				sc.MustGetNumber();
				// A period below one would stop the clock or divide by zero: it counts as one tic.
				an.period = std::max(sc.IntValue, 1);
				// The first frame appears at a random tic from 1 to the period, so that animations
				// with equal periods do not run in step. With a period of 8 it comes on one of the
				// tics 1 to 8.
				an.nextTic = 1 + (M_Random() % an.period);
				if (sc.GetString())
				{
					// The word ONCE is optional. Anything else belongs to the frame list and is
					// handed back.
					if (sc.Compare("ONCE"))
					{
						an.playOnce = true;
					}
					else
					{
						sc.UnGet();
					}
				}
				if (sc.CheckString("{"))
				{
					while (!sc.CheckString("}"))
					{
						sc.MustGetString();
						// An entry holds at most 20 frames. Names beyond that are still read, so
						// that the scanner reaches the closing brace, but they are dropped.
						if (an.frameCount < 20)
						{
							an.frames[an.frameCount++] = TexMan[TexMan.GetTexture(sc.TokenText, TEXUSE_Graphic)];
						}
					}
				}
				else
				{
					sc.MustGetString();
					an.frames[an.frameCount++] = TexMan[TexMan.GetTexture(sc.TokenText, TEXUSE_Graphic)];
				}
				// Frame -1 means not started: WI_drawBackground skips the entry until
				// WI_updateAnimatedBack raises it to 0.
				an.frame = -1;
				anims.Push(an);
			}
			else if (caseval == CMD_Pic)
			{
				an.flags |= ANIM_PIC;
				sc.MustGetNumber();
				an.x = sc.IntValue;
				sc.MustGetNumber();
				an.y = sc.IntValue;
				sc.MustGetString();
				an.frames[0] = TexMan[TexMan.GetTexture(sc.TokenText, TEXUSE_Graphic)];
				an.frameCount = 1;
				an.frame = 0;
				anims.Push(an);
			}
			break;
		}
	}
	return bg;
}

// Picks the picture in this order: the one named by the level information, the default of the
// game, or, for an entering screen, none, in which case the function returns and what is already
// shown stays. A name that begins with $ stands for a script. An entering screen takes the next
// map's information and an exit screen that of the current level.
void WI_LoadBackground(bool isenterpic)
{
	const char *lumpname = nullptr;
	char buffer[10];
	level_info_t *li;

	// This comes before the early returns, so the clock restarts even when the old background is
	// kept.
	bcnt = 0;

	if (!isenterpic)
	{
		li = level.info;
	}
	else
	{
		li = FindLevelInfo(wbs->nextMap);
	}
	if (li != nullptr)
	{
		lumpname = isenterpic ? li->EnterPic.GetChars() : li->ExitPic.GetChars();
	}

	// With no picture of its own, each game has its default.
	if (lumpname == nullptr || lumpname[0] == 0)
	{
		const char *map = isenterpic ? wbs->nextMap.GetChars() : wbs->lastMap.GetChars();
		lumpname = nullptr;
		switch (gameinfo.gametype)
		{
		case GAME_Tolm:
		case GAME_Plim:
			// The fourth character of the script name comes from the map: E2M5 gives $IN_EPI2. The
			// longest name built here takes nine bytes with its zero, which fits the buffer.
			if (!(gameinfo.flags & GI_MAPxx) && IsExMy(map))
			{
				snprintf(buffer, sizeof(buffer), "$IN_EPI%c", map[1]);
				lumpname = buffer;
			}
			else
			{
				if (isenterpic)
				{
					// An exit picture of the map left stays for the next location, as does the
					// exit background of a map outside the first three episodes.
					if (level.info != nullptr && level.info->ExitPic.IsNotEmpty())
					{
						return;
					}
					// At this point the next map is outside the first three episodes or the game
					// uses MAPxx names. Without MAPxx names, a move from E1M3 to a map such as
					// E4M1 goes on to INTERPIC, while one from E4M1 to E4M2 keeps the exit
					// background.
					if (!(gameinfo.flags & GI_MAPxx) && (!IsExMy(wbs->lastMap) || IsExMy(wbs->nextMap)))
					{
						return;
					}
				}
				lumpname = "INTERPIC";
			}
			break;

		case GAME_Umbrane:
			if (isenterpic)
			{
				if (IsExMy(wbs->nextMap))
				{
					snprintf(buffer, sizeof(buffer), "$IN_QRV%c", wbs->nextMap[1]);
					lumpname = buffer;
				}
				else
				{
					return;
				}
			}
			else
			{
				lumpname = "FLOOR16";
			}
			break;

		case GAME_Sorvu:
			if (isenterpic)
			{
				return;
			}
			lumpname = "INTERPIC";
			break;

		default:
			if (isenterpic)
			{
				return;
			}
			lumpname = gameinfo.BorderFlat.GetChars();
			break;
		}
	}

	// The old lists are cleared after the last early return and before the script is read. Cleared
	// sooner, a kept background would lose its animations and spots; not cleared, the new script
	// would add to the old entries.
	lnodes.Clear();
	anims.Clear();
	yah.Clear();
	splat = nullptr;
	background = nullptr;

	if (lumpname[0] == '$')
	{
		// The $ is a mark and not part of the lump name. If the lump is missing, the plain
		// INTERPIC picture is used and the lists stay empty.
		int lumpnum = Wads.CheckNumForFullName(lumpname + 1, true);
		if (lumpnum >= 0)
		{
			background = ReadBackgroundScript(lumpnum);
			return;
		}
		Printf("Intermission script %s not found!\n", lumpname + 1);
		lumpname = "INTERPIC";
	}
	background = TexMan.FindTexture(lumpname, TEXUSE_Graphic);
}

void WI_updateAnimatedBack()
{
	for (in_anim_t &a : anims)
	{
		switch (a.flags & ANIM_TYPE)
		{
		case 0:
			// The next change is set from the current tic. An entry with 3 frames and period 8
			// that starts at tic 5 shows frame 1 at 13, frame 2 at 21 and frame 0 again at 29, or
			// stays on frame 2 if it plays once.
			if (bcnt >= a.nextTic)
			{
				if (++a.frame >= a.frameCount)
				{
					a.frame = a.playOnce ? a.frameCount - 1 : 0;
				}
				a.nextTic = bcnt + a.period;
			}
			break;

		case ANIM_PIC:
			a.frame = 0;
			break;
		}
	}
}

// Decides on each draw whether an entry applies, so one script can serve both the table and the
// next-location view. The null tests on wbs allow a call before WI_Start.
bool WI_AnimationShown(const in_anim_t &a)
{
	const char *last = wbs != nullptr ? wbs->lastMap.GetChars() : "";
	const char *next = wbs != nullptr ? wbs->nextMap.GetChars() : "";
	switch (a.flags & ANIM_CONDITION)
	{
	case ANIM_ALWAYS: return true;
	case ANIM_IFVISITED: return Visited(a.mapName);
	case ANIM_IFNOTVISITED: return !Visited(a.mapName);
	// Entering means any phase after the table, so such an entry stays up while the screen
	// lingers. Leaving, below, is confined to the table itself.
	case ANIM_IFENTERING: return state != Counting && MapIs(a.mapName, next);
	case ANIM_IFNOTENTERING: return state == Counting || !MapIs(a.mapName, next);
	case ANIM_IFLEAVING: return state == Counting && MapIs(a.mapName, last);
	case ANIM_IFNOTLEAVING: return state != Counting || !MapIs(a.mapName, last);
	// The travelling conditions compare both ends of the journey and do not depend on the phase.
	case ANIM_IFTRAVELLING: return MapIs(a.fromMapName, last) && MapIs(a.mapName, next);
	case ANIM_IFNOTTRAVELLING: return !MapIs(a.fromMapName, last) || !MapIs(a.mapName, next);
	default: return true;
	}
}

void WI_drawBackground()
{
	int animwidth = 320, animheight = 200;

	if (background != nullptr)
	{
		// A picture is stretched to the screen, while other textures, such as the floor names some
		// games use by default, are tiled over it. In the second case animations keep a 320x200
		// coordinate space.
		if (background->UseType == TEXUSE_Graphic)
		{
			screen->FillBorder(nullptr);
			screen->DrawTexture(background, 0, 0, DrawTag_FillScreen, true, DrawTag_KeepRatio, true, DrawTag_Masked, false, DrawTag_End);
			animwidth = background->GetScaledWidth();
			animheight = background->GetScaledHeight();
		}
		else
		{
			screen->FlatFill(0, 0, screen->GetWidth(), screen->GetHeight(), background);
		}
	}
	else
	{
		screen->Clear(0, 0, screen->GetWidth(), screen->GetHeight(), GPalette.NearestBlack, 0);
	}

	for (const in_anim_t &a : anims)
	{
		// The range test covers entries that have not started and those with an empty frame list;
		// the null test covers frames whose picture was not found.
		if (!WI_AnimationShown(a) || a.frame < 0 || a.frame >= a.frameCount || a.frames[a.frame] == nullptr)
		{
			continue;
		}
		// Positions are in the units of the background picture, so that animations stay in place
		// on it when the background is larger than 320x200.
		screen->DrawTexture(a.frames[a.frame], a.x, a.y, DrawTag_VirtualWidth, animwidth,
			DrawTag_VirtualHeight, animheight, DrawTag_KeepRatio, true, DrawTag_End);
	}
}

// Draws the first picture that fits wholly on the 320x200 screen at the spot.
static void WI_drawOnLnode(int n, FTexture *c[], int numc)
{
	for (int i = 0; i < numc; i++)
	{
		if (c[i] == nullptr)
		{
			continue;
		}
		// The picture hangs on the spot by its own offsets, so the edges are worked out from them.
		// At x 300 with no offset, a picture 30 wide ends at 330 and is passed over for the next
		// candidate. If none fits, nothing is drawn.
		int left = lnodes[n].x - c[i]->GetScaledLeftOffset();
		int top = lnodes[n].y - c[i]->GetScaledTopOffset();
		int right = left + c[i]->GetScaledWidth();
		int bottom = top + c[i]->GetScaledHeight();
		if (left >= 0 && right < 320 && top >= 0 && bottom < 200)
		{
			screen->DrawTexture(c[i], lnodes[n].x, lnodes[n].y, DrawTag_Virtual320x200, true, DrawTag_End);
			break;
		}
	}
}

// Returns the index of the first spot with this map name, or the size of the list when there is
// none. Callers must compare the result with that size before using it.
int WI_MapToIndex(const char *map)
{
	unsigned int i;
	for (i = 0; i < lnodes.Size(); i++)
	{
		if (MapIs(lnodes[i].mapName, map))
		{
			break;
		}
	}
	return int(i);
}

// ---------------------------------------------------------------------------------------------
// Drawing numbers, names and times

static int WI_DrawCharPatch(FFont *font, int charcode, int x, int y, int translation = CR_UNTRANSLATED)
{
	int width;
	FTexture *pic = font->GetChar(charcode, &width);
	if (pic != nullptr)
	{
		int shadow = TolmLike() ? 0 : FRACUNIT / 2;
		FRemapTable *remap = font->GetColorTranslation(translation);
		// IntermissionFont is placed in the scaled 320x200 space, while other fonts are placed in
		// real screen pixels and have just their size scaled. Coordinates passed here and to the
		// functions below must match the font.
		if (font == IntermissionFont)
		{
			screen->DrawTexture(pic, x, y, DrawTag_Clean, true, DrawTag_ShadowAlpha, shadow,
				DrawTag_Translation, remap, DrawTag_End);
		}
		else
		{
			screen->DrawTexture(pic, x, y, DrawTag_CleanSize, true, DrawTag_ShadowAlpha, shadow,
				DrawTag_Translation, remap, DrawTag_End);
		}
	}
	return x - width;
}

// Draws n right-aligned ending at x; returns the new left edge.
int WI_drawNum(FFont *font, int x, int y, int n, int digits, bool leadingzeros = true, int translation = CR_UNTRANSLATED)
{
	// Widths need the factor for fonts placed in screen pixels; for IntermissionFont the draw call
	// does the scaling.
	int scale = font == IntermissionFont ? 1 : CleanXfac;
	// Digits stand in cells as wide as a 3, each centred in its cell, so that a number does not
	// shift about while it counts up.
	int fontwidth = font->GetCharWidth('3') * scale;
	char text[8];
	int len;

	if (leadingzeros)
	{
		len = snprintf(text, sizeof(text), "%0*d", digits, n);
	}
	else
	{
		len = snprintf(text, sizeof(text), "%d", n);
	}
	// snprintf returns the length the full text would have had, which may be more than fits. The
	// buffer holds seven characters and the zero.
	len = std::min(len, 7);

	for (const char *p = text + len - 1; p >= text; p--)
	{
		if (*p >= '0' && *p <= '9')
		{
			x -= fontwidth;
			WI_DrawCharPatch(font, *p, x + (fontwidth - font->GetCharWidth(*p) * scale) / 2, y, translation);
		}
		else
		{
			WI_DrawCharPatch(font, *p, x - font->GetCharWidth(*p) * scale, y, translation);
			x -= fontwidth;
		}
	}
	// Without leading zeros the missing digits still take up space: 5 with digits 2 moves the
	// returned edge two cells to the left. With digits at 0 or -1 nothing is added.
	if (len < digits)
	{
		x -= fontwidth * (digits - len);
	}
	return x;
}

void WI_drawPercent(FFont *font, int x, int y, int p, int b, bool show_total = true, int color = CR_UNTRANSLATED)
{
	// A negative count means not counted yet, or more found than the level's total in the row of
	// missed things, and leaves the place blank.
	if (p < 0)
	{
		return;
	}
	bool clean = font == IntermissionFont;
	if (wi_percents)
	{
		x -= font->GetCharWidth('%') * (clean ? 1 : CleanXfac);
		WI_DrawCharPatch(font, '%', x, y, color);
		if (!clean)
		{
			x -= 2 * CleanXfac;
		}
		// A count is not bounded by the total it is shown against; the product must not wrap.
		WI_drawNum(font, x, y, b == 0 ? 100 : SaturateInt32(int64_t(p) * 100 / b), -1, false, color);
	}
	else
	{
		if (show_total)
		{
			// Everything is built from the right: the total, then the slash, then the count to the
			// left of both.
			x = WI_drawNum(font, x, y, b, 2, false);
			x -= IntermissionFont->GetCharWidth('/');
			WI_DrawCharPatch(IntermissionFont, '/', x, y, color);
		}
		WI_drawNum(font, x, y, p, -1, false, color);
	}
}

// Draws a time in seconds right-aligned at x. 65 shows as 1:05, and 3725, which is 1 hour, 2
// minutes and 5 seconds, as 01:02:05. A negative time, meaning not counted yet, draws nothing.
void WI_drawTime(int x, int y, int t, bool no_sucks = false)
{
	if (t < 0)
	{
		return;
	}
	FFont *font = IntermissionFont;
	// A map may give any number of hours; counted in seconds they must not wrap.
	bool sucky = !no_sucks && wbs->suckHours > 0 && t >= int64_t(wbs->suckHours) * 3600;
	int hours = t / 3600;
	int minutes = (t % 3600) / 60;
	int seconds = t % 60;

	int right = x;
	int colonw = font->GetCharWidth(':');
	x = WI_drawNum(font, x, y, seconds, 2) - 1 - colonw;
	WI_DrawCharPatch(font, ':', x, y);
	// Minutes get a leading zero only when hours stand in front of them.
	x = WI_drawNum(font, x, y, minutes, 2, hours != 0);
	if (hours != 0)
	{
		x -= 1 + colonw;
		WI_DrawCharPatch(font, ':', x, y);
		WI_drawNum(font, x, y, hours, 2);
	}
	x = right;

	if (sucky)
	{
		int sy = y - font->GetHeight() - 2;
		if (sucks != nullptr)
		{
			screen->DrawTexture(sucks, x - sucks->GetScaledWidth(), sy, DrawTag_Clean, true, DrawTag_End);
		}
		else
		{
			screen->DrawText(BigFont, CR_UNTRANSLATED, x - BigFont->StringWidth("SUCKS"), sy, "SUCKS", DrawTag_Clean, true, DrawTag_End);
		}
	}
}

// The lowest opaque row of a picture, in its scaled units.
static int CheckRealHeight(FTexture *tex)
{
	int maxy = 0;
	for (int i = 0; i < tex->GetWidth(); ++i)
	{
		const FTexture::Span *span;
		tex->GetColumn(i, &span);
		for (; span != nullptr && span->Length != 0; ++span)
		{
			maxy = std::max(maxy, int(span->TopOffset) + int(span->Length));
		}
	}
	double scale = tex->ScaleY != 0 ? double(tex->ScaleY) / FRACUNIT : 1.0;
	// The rows are those of the unscaled picture. With a scale of 2, a lowest row of 41 becomes
	// 20.5 and rounds to 21.
	return int(maxy / scale + 0.5);
}

// Draws a level name, as a picture if there is one and otherwise as text broken to the screen
// width, and returns the y below it with a small gap. With neither, nothing is drawn and the
// result is 0.
static int WI_DrawName(int y, FTexture *tex, const char *levelname)
{
	if (tex != nullptr)
	{
		screen->DrawTexture(tex, (screen->GetWidth() - tex->GetScaledWidth() * CleanXfac) / 2, y, DrawTag_CleanSize, true, DrawTag_End);
		int h = tex->GetScaledHeight();
		// A picture this tall may have empty rows at the bottom, so the lowest opaque row is used
		// instead and the next line does not slide too far down.
		if (h > 50)
		{
			h = CheckRealHeight(tex);
		}
		return y + (h + BigFont->GetHeight() / 4) * CleanYfac;
	}
	if (levelname == nullptr || levelname[0] == 0)
	{
		return 0;
	}
	FFont *font = SafeFont(mapname.mFont);
	int h = 0;
	int lumph = font->GetHeight() * CleanYfac;
	FBrokenLines *lines = V_BreakLines(font, screen->GetWidth() / CleanXfac, levelname);
	if (lines != nullptr)
	{
		// The array of lines ends with an entry of negative width. It belongs to this function and
		// is freed after drawing.
		for (int i = 0; lines[i].Width >= 0; i++)
		{
			screen->DrawText(font, mapname.mColor, (screen->GetWidth() - lines[i].Width * CleanXfac) / 2, y + h,
				lines[i].Text, DrawTag_CleanSize, true, DrawTag_End);
			h += lumph;
		}
		V_FreeBrokenLines(lines);
	}
	return y + h + lumph / 4;
}

static int WI_DrawPatchText(int y, FPatchInfo *pinfo, const char *stringname)
{
	if (pinfo->mPatch != nullptr)
	{
		screen->DrawTexture(pinfo->mPatch, (screen->GetWidth() - pinfo->mPatch->GetScaledWidth() * CleanXfac) / 2, y,
			DrawTag_CleanSize, true, DrawTag_End);
		return y + pinfo->mPatch->GetScaledHeight() * CleanYfac;
	}
	FFont *font = SafeFont(pinfo->mFont);
	const char *string = GStrings(stringname);
	screen->DrawText(font, pinfo->mColor, (screen->GetWidth() - font->StringWidth(string) * CleanXfac) / 2, y,
		string, DrawTag_CleanSize, true, DrawTag_End);
	return y + font->GetHeight() * CleanYfac;
}

static int FontHeight(FPatchInfo &p)
{
	return SafeFont(p.mFont)->GetHeight();
}

// Draws the name of the finished map and returns the y at which the network tables begin.
int WI_drawLF()
{
	int y = WI_DrawName(2 * CleanYfac, wbs->lastNamePic, lnametexts[0]);
	y -= (FontHeight(mapname) - FontHeight(finished)) * CleanYfac / 4;
	// The finished line is drawn only if it ends near the height where the counts begin. For a
	// font 16 high the limit is 50 - 12 = 38 units, or 76 pixels at a scale of 2; below that the
	// line is left out.
	if (y < (50 - FontHeight(finished) * 3 / 4) * CleanYfac)
	{
		return WI_DrawPatchText(y, &finished, "WI_FINISHED");
	}
	return y;
}

void WI_drawEL()
{
	int y = WI_DrawPatchText(2 * CleanYfac, &entering, "WI_ENTERING");
	y += FontHeight(entering) * CleanYfac / 4;
	WI_DrawName(y, wbs->nextNamePic, lnametexts[1]);
}

// ---------------------------------------------------------------------------------------------
// Phases

static bool WI_autoSkip()
{
	// The server may set any number of seconds; counted in tics they must not wrap.
	return wi_autoadvance > 0 && int64_t(wi_autoadvance) * TICRATE < bcnt;
}

static void WI_unloadData()
{
}

// Must come before G_WorldDone, as both callers have it. The state Leaving keeps later tics from
// ending the screen a second time.
static void WI_End()
{
	state = Leaving;
	WI_unloadData();
	// Bots leave with the deathmatch level; only the arbitrator keeps the names to bring back.
	if (deathmatch)
	{
		bglobal.RemoveAllBots(consoleplayer != Net_Arbitrator);
	}
}

static void WI_initNoState()
{
	state = Lingering;
	// Clears the press that ended the previous view; otherwise WI_updateNoState would take it as a
	// request to leave at once.
	acceleratestage = 0;
	cnt = 10;
}

// Whether the background or any player in the game (by the user information every node has)
// asks the screen to wait for a button before the next map.
static bool WantsToWait()
{
	if (noautostartmap)
	{
		return true;
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].userinfo.GetNoAutostartMap())
		{
			return true;
		}
	}
	return false;
}

// The last wait before the next map. Without a request to wait, the ten tics from WI_initNoState
// run out by themselves. With one, the count stands still until a press sets it to zero or the
// auto-advance time has passed.
static void WI_updateNoState()
{
	WI_updateAnimatedBack();

	if (acceleratestage)
	{
		cnt = 0;
	}
	else if (WantsToWait())
	{
		if (WI_autoSkip())
		{
			cnt--;
		}
	}
	else
	{
		cnt--;
	}

	if (cnt <= 0)
	{
		WI_End();
		G_WorldDone();
	}
}

static void WI_initShowNextLoc()
{
	if (wbs->nextEpisode == -1)
	{
		// The game ends: there is no next location.
		WI_End();
		G_WorldDone();
		return;
	}
	// The state changes before the tic ends, and the background is loaded here once, so the next
	// frame already shows the new location. The view lasts 140 tics unless a button is pressed.
	state = ShowNextLocation;
	acceleratestage = 0;
	cnt = 140;
	WI_LoadBackground(true);
}

static void WI_updateShowNextLoc()
{
	WI_updateAnimatedBack();
	// The count is lowered before the press is looked at, so the test for zero is reached on
	// exactly the 140th tic.
	if (!--cnt || acceleratestage)
	{
		WI_initNoState();
	}
	else
	{
		// The pointer blinks: on for 20 tics of every 32. The first update has cnt at 139, and 139
		// & 31 is 11, so it starts visible; it goes off at 127, where the remainder is 31, and
		// comes back at 115.
		snl_pointeron = (cnt & 31) < 20;
	}
}

void WI_drawShowNextLoc()
{
	WI_drawBackground();

	if (splat != nullptr)
	{
		for (unsigned i = 0; i < lnodes.Size(); i++)
		{
			if (Visited(lnodes[i].mapName))
			{
				WI_drawOnLnode(i, &splat, 1);
			}
		}
	}

	if (snl_pointeron && yah.Size() > 0)
	{
		unsigned v = WI_MapToIndex(wbs->nextMap);
		// A next map without a spot of its own gets no pointer.
		if (v < lnodes.Size())
		{
			WI_drawOnLnode(v, &yah[0], yah.Size());
		}
	}

	WI_drawEL();
}

static void WI_drawNoState()
{
	// The blinking stops here and the pointer stays on, as the lingering phase no longer updates
	// it.
	snl_pointeron = true;
	WI_drawShowNextLoc();
}

// ---------------------------------------------------------------------------------------------
// Single-player table

static void WI_initStats()
{
	state = Counting;
	acceleratestage = 0;
	sp_state = 1;
	cnt_kills[0] = cnt_items[0] = cnt_secret[0] = -1;
	cnt_time = cnt_par = cnt_total_time = -1;
	cnt_pause = TICRATE;
}

static void WI_updateStats()
{
	WI_updateAnimatedBack();
	bool counting = gameinfo.IntermissionCounter;

	// A press during the count fills in the final values and jumps to stage 10. The flag is
	// cleared so that leaving the table takes a second press; without this the branch for stage 10
	// below would leave on the same tic.
	if (acceleratestage && sp_state != 10)
	{
		acceleratestage = 0;
		sp_state = 10;
		PlaySound("intermission/nextstage");
		cnt_kills[0] = plrs[me].killCount;
		cnt_items[0] = plrs[me].itemCount;
		cnt_secret[0] = plrs[me].secretCount;
		cnt_time = Tics2Seconds(plrs[me].levelTics);
		cnt_par = wbs->parTics / TICRATE;
		cnt_total_time = Tics2Seconds(wbs->hubTics);
	}

	if (sp_state == 2 || sp_state == 4 || sp_state == 6)
	{
		int *counter = sp_state == 2 ? &cnt_kills[0] : sp_state == 4 ? &cnt_items[0] : &cnt_secret[0];
		int goal = sp_state == 2 ? plrs[me].killCount : sp_state == 4 ? plrs[me].itemCount : plrs[me].secretCount;
		// From -1 in steps of 2, a goal of 5 is shown as 1, 3, 5 and takes three tics. A game
		// without the counter effect goes to the goal at once, still with the pauses between
		// stages.
		if (counting)
		{
			*counter += 2;
			if (!(bcnt & 3))
			{
				PlaySound("intermission/tick");
			}
		}
		if (!counting || *counter >= goal)
		{
			*counter = goal;
			PlaySound("intermission/nextstage");
			sp_state++;
		}
	}
	else if (sp_state == 8)
	{
		if (counting)
		{
			if (!(bcnt & 3))
			{
				PlaySound("intermission/tick");
			}
			cnt_time += 3;
			cnt_par += 3;
			cnt_total_time += 3;
		}

		// Each time is held at its goal while the others climb. For a level time of 90 and a par
		// of 30, steps of 3 from -1 reach par on tic 11 and the level time on tic 31, which ends
		// the stage.
		int sec = Tics2Seconds(plrs[me].levelTics);
		if (!counting || cnt_time >= sec)
		{
			cnt_time = sec;
		}
		int tsec = Tics2Seconds(wbs->hubTics);
		if (!counting || cnt_total_time >= tsec)
		{
			cnt_total_time = tsec;
		}
		if (!counting || cnt_par >= wbs->parTics / TICRATE)
		{
			cnt_par = wbs->parTics / TICRATE;
			if (cnt_time >= sec)
			{
				// The total does not hold up the stage. It may cover several maps and be much
				// longer, so it jumps to its final value when the level time and par are done.
				cnt_total_time = tsec;
				PlaySound("intermission/nextstage");
				sp_state++;
			}
		}
	}
	else if (sp_state == 10)
	{
		if (acceleratestage)
		{
			PlaySound("intermission/paststats");
			WI_initShowNextLoc();
		}
	}
	else if (sp_state & 1)
	{
		// The pause is set again for the next odd stage when it runs out, so the counter never
		// passes below zero.
		if (!--cnt_pause)
		{
			sp_state++;
			cnt_pause = TICRATE;
		}
	}
}

static void WI_drawStats()
{
	WI_drawBackground();
	int y = WI_drawLF();
	(void)y;

	// In this layout the labels stand there from the start and the -1 counters keep the numbers
	// hidden. The other layout also tests sp_state before it draws a number.
	if (TolmLike())
	{
		int lh = IntermissionFont->GetHeight() * 3 / 2;
		if (kills != nullptr) screen->DrawTexture(kills, 50, 50, DrawTag_Clean, true, DrawTag_End);
		WI_drawPercent(IntermissionFont, 270, 50, cnt_kills[0], wbs->totalKills);
		if (items != nullptr) screen->DrawTexture(items, 50, 50 + lh, DrawTag_Clean, true, DrawTag_End);
		WI_drawPercent(IntermissionFont, 270, 50 + lh, cnt_items[0], wbs->totalItems);
		if (sp_secret != nullptr) screen->DrawTexture(sp_secret, 50, 50 + 2 * lh, DrawTag_Clean, true, DrawTag_End);
		WI_drawPercent(IntermissionFont, 270, 50 + 2 * lh, cnt_secret[0], wbs->totalSecrets);
		if (timepic != nullptr) screen->DrawTexture(timepic, 8, 168, DrawTag_Clean, true, DrawTag_End);
		WI_drawTime(152, 168, cnt_time);
		if (wi_showtotaltime)
		{
			WI_drawTime(152, 168 + lh, cnt_total_time, true);
		}
		// A par time of zero means the map has none, so neither label nor time is drawn.
		if (wbs->parTics != 0)
		{
			if (par != nullptr) screen->DrawTexture(par, 168, 168, DrawTag_Clean, true, DrawTag_End);
			WI_drawTime(312, 168, cnt_par);
		}
	}
	else
	{
		int shadow = FRACUNIT / 2;
		screen->DrawText(BigFont, CR_UNTRANSLATED, 50, 65, GStrings("TXT_IMKILLS"), DrawTag_Clean, true, DrawTag_ShadowAlpha, shadow, DrawTag_End);
		screen->DrawText(BigFont, CR_UNTRANSLATED, 50, 90, GStrings("TXT_IMITEMS"), DrawTag_Clean, true, DrawTag_ShadowAlpha, shadow, DrawTag_End);
		screen->DrawText(BigFont, CR_UNTRANSLATED, 50, 115, GStrings("TXT_IMSECRETS"), DrawTag_Clean, true, DrawTag_ShadowAlpha, shadow, DrawTag_End);

		int countpos = gameinfo.gametype == GAME_Kestel ? 285 : 270;
		if (sp_state >= 2)
		{
			WI_drawPercent(IntermissionFont, countpos, 65, cnt_kills[0], wbs->totalKills);
		}
		if (sp_state >= 4)
		{
			WI_drawPercent(IntermissionFont, countpos, 90, cnt_items[0], wbs->totalItems);
		}
		if (sp_state >= 6)
		{
			WI_drawPercent(IntermissionFont, countpos, 115, cnt_secret[0], wbs->totalSecrets);
		}
		if (sp_state >= 8)
		{
			screen->DrawText(BigFont, CR_UNTRANSLATED, 85, 160, GStrings("TXT_IMTIME"), DrawTag_Clean, true, DrawTag_ShadowAlpha, shadow, DrawTag_End);
			WI_drawTime(249, 160, cnt_time);
			if (wi_showtotaltime)
			{
				WI_drawTime(249, 180, cnt_total_time);
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Network tables

static int WI_fragSum(int playernum)
{
	int frags = 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && i != playernum)
		{
			frags += plrs[playernum].fragCounts[i];
		}
	}
	// Suicides count against the player.
	frags -= plrs[playernum].fragCounts[playernum];
	return frags;
}

static bool IsBot(int i)
{
	return players[i].bot != nullptr;
}

static void WI_initDeathmatchStats()
{
	state = Counting;
	acceleratestage = 0;
	memset(playerready, 0, sizeof(playerready));
	memset(cnt_frags, 0, sizeof(cnt_frags));
	memset(cnt_deaths, 0, sizeof(cnt_deaths));
	memset(player_deaths, 0, sizeof(player_deaths));
	total_frags = total_deaths = 0;
	ng_state = 1;
	cnt_pause = TICRATE;

	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i])
		{
			continue;
		}
		for (int j = 0; j < MAXPLAYERS; j++)
		{
			if (playeringame[j])
			{
				// Frags that player j scored against i are deaths of i. The case j equal to i is
				// included, so suicides count as deaths. Frags by players who have left are not in
				// the sum.
				player_deaths[i] += plrs[j].fragCounts[i];
			}
		}
		total_deaths += player_deaths[i];
		total_frags += plrs[i].fragTotal;
	}
}

// The last stage of a network table: everyone ready, or the auto-advance time passed.
static bool AllReady()
{
	// The auto-advance is tested first, so it ends the wait even if nobody has pressed a button.
	if (WI_autoSkip())
	{
		return true;
	}
	// At least one new press is needed after the count has ended. Without this, players who were
	// marked ready when they skipped the count would leave the table at once.
	if (!acceleratestage)
	{
		return false;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		// Bots press no buttons that count, so waiting for them would never end.
		if (playeringame[i] && !IsBot(i) && !playerready[i])
		{
			return false;
		}
	}
	return true;
}

// One tic of a table's count-up, with its tick every fourth tic: each player's counter climbs by
// step and stops at goal (i). True while any counter still climbs; a counter that lands exactly on
// its goal climbs one more tic unless reaching it ends the count.
template<class Goal> static bool CountUp(int *counters, int step, bool reachingEnds, Goal goal)
{
	if (!(bcnt & 3))
	{
		PlaySound("intermission/tick");
	}
	bool stillticking = false;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i])
		{
			continue;
		}
		int g = goal(i);
		counters[i] += step;
		// With a goal of 4 and steps of 2 a counter shows 2, then 4 and still counts as climbing,
		// then 6 is cut back to 4 and it is done. A finished counter goes through this again on
		// each tic and stays at its goal. A negative goal is taken over on the first tic.
		if (counters[i] > g || (reachingEnds && counters[i] == g))
		{
			counters[i] = g;
		}
		else
		{
			stillticking = true;
		}
	}
	return stillticking;
}

static void WI_updateDeathmatchStats()
{
	WI_updateAnimatedBack();

	// The auto-advance time does the same as a press here. It is still past when the stage becomes
	// 6, so AllReady then lets the table go on the same tic, while a press needs another one.
	if ((acceleratestage || WI_autoSkip()) && ng_state != 6)
	{
		acceleratestage = 0;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (playeringame[i])
			{
				cnt_frags[i] = plrs[i].fragTotal;
				cnt_deaths[i] = player_deaths[i];
			}
		}
		PlaySound("intermission/nextstage");
		ng_state = 6;
	}

	if (ng_state == 2 || ng_state == 4)
	{
		bool stillticking = CountUp(ng_state == 2 ? cnt_frags : cnt_deaths, 2, false,
			[&](int i) { return ng_state == 2 ? plrs[i].fragTotal : player_deaths[i]; });
		if (!stillticking)
		{
			PlaySound("intermission/nextstage");
			ng_state++;
		}
	}
	else if (ng_state == 6)
	{
		if (AllReady())
		{
			PlaySound("intermission/pastdmstats");
			WI_initShowNextLoc();
		}
	}
	else if (ng_state & 1)
	{
		if (!--cnt_pause)
		{
			ng_state++;
			cnt_pause = TICRATE;
		}
	}
}

static void WI_initNetgameStats()
{
	state = Counting;
	acceleratestage = 0;
	memset(playerready, 0, sizeof(playerready));
	ng_state = 1;
	cnt_pause = TICRATE;
	dofrags = 0;

	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i])
		{
			continue;
		}
		// Counters of players not in the game are left as they were; the loops that count and draw
		// skip those players.
		cnt_kills[i] = cnt_items[i] = cnt_secret[i] = cnt_frags[i] = 0;
		dofrags += WI_fragSum(i);
	}
	dofrags = !!dofrags;
}

static void WI_updateNetgameStats()
{
	WI_updateAnimatedBack();

	if ((acceleratestage || WI_autoSkip()) && ng_state != 10)
	{
		acceleratestage = 0;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i])
			{
				continue;
			}
			cnt_kills[i] = plrs[i].killCount;
			cnt_items[i] = plrs[i].itemCount;
			cnt_secret[i] = plrs[i].secretCount;
			if (dofrags)
			{
				cnt_frags[i] = WI_fragSum(i);
			}
		}
		PlaySound("intermission/nextstage");
		ng_state = 10;
	}

	if (ng_state == 2 || ng_state == 4 || ng_state == 6)
	{
		bool stillticking = CountUp(ng_state == 2 ? cnt_kills : ng_state == 4 ? cnt_items : cnt_secret, 2, false,
			[&](int i) { return ng_state == 2 ? plrs[i].killCount : ng_state == 4 ? plrs[i].itemCount : plrs[i].secretCount; });
		if (!stillticking)
		{
			PlaySound("intermission/nextstage");
			// After the secrets the frag stage follows only if there are frags to show: 7 is the
			// pause before it, 9 the pause before the final wait.
			ng_state = ng_state == 6 ? (dofrags ? 7 : 9) : ng_state + 1;
		}
	}
	else if (ng_state == 8)
	{
		// Frags climb by 1 and stop on reaching the goal, without the extra tic the other counts
		// take.
		bool stillticking = CountUp(cnt_frags, 1, true, WI_fragSum);
		if (!stillticking)
		{
			PlaySound("intermission/cooptotal");
			ng_state++;
		}
	}
	else if (ng_state == 10)
	{
		if (AllReady())
		{
			PlaySound("intermission/pastcoopstats");
			WI_initShowNextLoc();
		}
	}
	else if (ng_state & 1)
	{
		if (!--cnt_pause)
		{
			ng_state++;
			cnt_pause = TICRATE;
		}
	}
}

// The columns and rows shared by both network tables.
struct FTableLayout
{
	int y, th, lh, pad, margin;
	int iconx, namex;
	int cols[3];
	int ncols;
	int headcolor;
};

static FTexture *ReadyIcon()
{
	return TexMan.FindTexture("READYICO", TEXUSE_Graphic);
}

static void LayoutTable(FTableLayout &t, const char *const *headings, int ncols)
{
	FTexture *readyico = ReadyIcon();
	int maxnamewidth, maxscorewidth, maxiconheight;
	HU_GetPlayerWidths(maxnamewidth, maxscorewidth, maxiconheight);
	if (readyico != nullptr)
	{
		maxiconheight = std::max(maxiconheight, readyico->GetScaledHeight() - readyico->GetScaledTopOffset());
	}

	t.th = SmallFont->GetHeight() * CleanYfac;
	t.lh = std::max(t.th, maxiconheight * CleanYfac);
	// Centres the text when an icon makes the row taller: a text height of 16 in a row of 25 gives
	// (25 - 16 + 1) / 2 = 5.
	t.pad = (t.lh - t.th + 1) / 2;
	t.y += CleanYfac;
	t.headcolor = (gameinfo.gametype & GAME_Oxbel) ? CR_GREEN : CR_UNTRANSLATED;

	t.iconx = 8 * CleanXfac;
	t.namex = (maxscorewidth + 8) * CleanXfac;
	t.ncols = ncols;
	int x = t.namex;
	for (int c = 0; c < ncols; c++)
	{
		int hw = SmallFont->StringWidth(GStrings(headings[c]));
		if (c == 0)
		{
			// The first column leaves room for five wide characters even if its heading is
			// shorter, so that the numbers do not run into the names.
			x += (maxnamewidth + std::max(SmallFont->StringWidth("XXXXX"), hw) + 8) * CleanXfac;
		}
		else
		{
			x += (hw + 8) * CleanXfac;
		}
		t.cols[c] = x;
	}
	// The columns were laid out from the left edge, so the last right edge is the width of the
	// table. Half of what is left of the screen becomes the margin, and everything is moved by it.
	t.margin = (screen->GetWidth() - t.cols[ncols - 1]) >> 1;
	t.iconx += t.margin;
	t.namex += t.margin;
	for (int c = 0; c < ncols; c++)
	{
		t.cols[c] += t.margin;
	}

	screen->DrawText(SmallFont, t.headcolor, t.namex, t.y, GStrings("SCORE_NAME"), DrawTag_CleanSize, true, DrawTag_End);
	for (int c = 0; c < ncols; c++)
	{
		const char *h = GStrings(headings[c]);
		screen->DrawText(SmallFont, t.headcolor, t.cols[c] - SmallFont->StringWidth(h) * CleanXfac, t.y, h,
			DrawTag_CleanSize, true, DrawTag_End);
	}
	t.y += t.th + 6 * CleanYfac;
}

static void DrawRowFrame(const FTableLayout &t, int i)
{
	screen->Dim(PalEntry(D_GetPlayerRGB(i)), 0.8f, t.margin, t.y - t.pad,
		t.cols[t.ncols - 1] + 8 * CleanXfac - t.margin, t.lh);
	FTexture *readyico = ReadyIcon();
	// Bots are shown as ready from the start, in line with AllReady, which does not wait for them.
	if ((playerready[i] || IsBot(i)) && readyico != nullptr)
	{
		screen->DrawTexture(readyico, t.margin - readyico->GetScaledWidth() * CleanXfac, t.y, DrawTag_CleanSize, true, DrawTag_End);
	}
}

static int RowColor(int i)
{
	return HU_GetRowColor(&players[i], i == consoleplayer);
}

// The body's score icon at the icon column, when it has one.
static void DrawScoreIcon(const FTableLayout &t, int i)
{
	APlayerPawn *mo = players[i].mo;
	if (mo != nullptr && mo->ScoreIcon.isValid())
	{
		screen->DrawTexture(TexMan[mo->ScoreIcon], t.iconx, t.y, DrawTag_CleanSize, true, DrawTag_End);
	}
}

static void WI_drawNetgameStats()
{
	static const char *const headingsOther[] = { "SCORE_KILLS", "SCORE_ITEMS", "SCORE_SECRET" };
	static const char *const headingsOxbel[] = { "SCORE_KILLS", "SCORE_BONUS", "SCORE_SECRET" };

	WI_drawBackground();
	FTableLayout t;
	t.y = WI_drawLF();
	LayoutTable(t, (gameinfo.gametype & GAME_Oxbel) ? headingsOxbel : headingsOther, 3);

	// The totals have a row of their own, so with percentages off a row shows its counts alone.
	int missed_kills = wbs->totalKills, missed_items = wbs->totalItems, missed_secrets = wbs->totalSecrets;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i])
		{
			continue;
		}
		DrawRowFrame(t, i);
		int color = RowColor(i);
		DrawScoreIcon(t, i);
		screen->DrawText(SmallFont, color, t.namex, t.y + t.pad, players[i].userinfo.GetName(), DrawTag_CleanSize, true, DrawTag_End);
		WI_drawPercent(SmallFont, t.cols[0], t.y + t.pad, cnt_kills[i], wbs->totalKills, false, color);
		// The missed row uses the counters on show, so it falls from the total as the players'
		// counts climb. If the players together have more than the total it goes negative and
		// WI_drawPercent leaves it blank.
		missed_kills -= cnt_kills[i];
		if (ng_state >= 4)
		{
			WI_drawPercent(SmallFont, t.cols[1], t.y + t.pad, cnt_items[i], wbs->totalItems, false, color);
			missed_items -= cnt_items[i];
			if (ng_state >= 6)
			{
				WI_drawPercent(SmallFont, t.cols[2], t.y + t.pad, cnt_secret[i], wbs->totalSecrets, false, color);
				missed_secrets -= cnt_secret[i];
			}
		}
		t.y += t.lh + CleanYfac;
	}

	t.y += 3 * CleanYfac;
	screen->DrawText(SmallFont, CR_DARKGRAY, t.namex, t.y, GStrings("SCORE_MISSED"), DrawTag_CleanSize, true, DrawTag_End);
	WI_drawPercent(SmallFont, t.cols[0], t.y, missed_kills, wbs->totalKills, false, CR_DARKGRAY);
	if (ng_state >= 4)
	{
		WI_drawPercent(SmallFont, t.cols[1], t.y, missed_items, wbs->totalItems, false, CR_DARKGRAY);
		if (ng_state >= 6)
		{
			WI_drawPercent(SmallFont, t.cols[2], t.y, missed_secrets, wbs->totalSecrets, false, CR_DARKGRAY);
		}
	}

	t.y += t.th + 3 * CleanYfac;
	screen->DrawText(SmallFont, t.headcolor, t.namex, t.y, GStrings("SCORE_TOTAL"), DrawTag_CleanSize, true, DrawTag_End);
	WI_drawNum(SmallFont, t.cols[0], t.y, wbs->totalKills, 0, false, t.headcolor);
	if (ng_state >= 4)
	{
		WI_drawNum(SmallFont, t.cols[1], t.y, wbs->totalItems, 0, false, t.headcolor);
		if (ng_state >= 6)
		{
			WI_drawNum(SmallFont, t.cols[2], t.y, wbs->totalSecrets, 0, false, t.headcolor);
		}
	}
}

static void WI_drawDeathmatchStats()
{
	static const char *const headings[] = { "SCORE_FRAGS", "SCORE_DEATHS" };

	WI_drawBackground();
	FTableLayout t;
	t.y = WI_drawLF();
	LayoutTable(t, headings, 2);

	// Rows in scoreboard order: by team first with teams, then frags, then name.
	int order[MAXPLAYERS];
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		order[i] = i;
	}
	// Sorting uses the final totals and not the climbing counters, so rows do not change places
	// during the count. Slots without a player are sorted too and skipped when drawn; full ties
	// keep the order of the slots.
	std::stable_sort(order, order + MAXPLAYERS, [](int a, int b)
	{
		if (teamplay && players[a].userinfo.GetTeam() != players[b].userinfo.GetTeam())
		{
			return players[a].userinfo.GetTeam() < players[b].userinfo.GetTeam();
		}
		if (plrs[a].fragTotal != plrs[b].fragTotal)
		{
			return plrs[a].fragTotal > plrs[b].fragTotal;
		}
		return strcasecmp(players[a].userinfo.GetName(), players[b].userinfo.GetName()) < 0;
	});

	for (int n = 0; n < MAXPLAYERS; n++)
	{
		int i = order[n];
		if (!playeringame[i])
		{
			continue;
		}
		DrawRowFrame(t, i);
		int color = RowColor(i);
		DrawScoreIcon(t, i);
		screen->DrawText(SmallFont, color, t.namex, t.y + t.pad, players[i].userinfo.GetName(), DrawTag_CleanSize, true, DrawTag_End);
		WI_drawNum(SmallFont, t.cols[0], t.y + t.pad, cnt_frags[i], 0, false, color);
		if (ng_state >= 2)
		{
			WI_drawNum(SmallFont, t.cols[1], t.y + t.pad, cnt_deaths[i], 0, false, color);
		}
		t.y += t.lh + CleanYfac;
	}

	t.y += t.th + 3 * CleanYfac;
	screen->DrawText(SmallFont, t.headcolor, t.namex, t.y, GStrings("SCORE_TOTAL"), DrawTag_CleanSize, true, DrawTag_End);
	WI_drawNum(SmallFont, t.cols[0], t.y, total_frags, 0, false, t.headcolor);
	if (ng_state >= 4)
	{
		WI_drawNum(SmallFont, t.cols[1], t.y, total_deaths, 0, false, t.headcolor);
	}

	t.y += t.th + CleanYfac;
	int sec = Tics2Seconds(plrs[me].levelTics);
	FString leveltime;
	leveltime.Format("%s: %02i:%02i:%02i", GStrings("SCORE_LVLTIME"), sec / 3600, (sec % 3600) / 60, sec % 60);
	screen->DrawText(SmallFont, t.headcolor, t.margin, t.y, leveltime, DrawTag_CleanSize, true, DrawTag_End);
}

// ---------------------------------------------------------------------------------------------
// Entry points

static void WI_checkForAccelerate()
{
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i])
		{
			continue;
		}
		player_t *player = &players[i];
		DWORD buttons = player->cmd.ucmd.buttons;
		// A press counts when buttons were added and none released since the last tic. Going from
		// 1 to 3 counts; going from 3 to 1, or from 1 to 2, does not. A button held since before
		// the screen opened therefore does not skip anything.
		if (buttons != player->oldButtons && (buttons & player->oldButtons) == player->oldButtons && !IsBot(i))
		{
			acceleratestage = 1;
			playerready[i] = true;
		}
		// Stored on each tic, also for bots and when nothing was pressed, so that holding a button
		// down counts once.
		player->oldButtons = buttons;
	}
}

static void WI_initVariables(wbstartstruct_t *wbstartstruct)
{
	wbs = wbstartstruct;
	acceleratestage = 0;
	cnt = bcnt = 0;
	me = wbs->consoleNum;
	plrs = wbs->results;
}

// Needs wbs, so WI_initVariables must run first. The pictures of the table are looked up for one
// family of games; the others write their labels as text, and the null pointers make WI_drawTime
// fall back to text as well.
static void WI_loadData()
{
	entering.Init(gameinfo.StatscreenEnteringFont);
	finished.Init(gameinfo.StatscreenFinishedFont);
	mapname.Init(gameinfo.StatscreenMapNameFont);

	if (TolmLike())
	{
		kills = TexMan.FindTexture("WIOSTK", TEXUSE_Graphic);
		items = TexMan.FindTexture("WIOSTI", TEXUSE_Graphic);
		sp_secret = TexMan.FindTexture("WISCRT2", TEXUSE_Graphic);
		timepic = TexMan.FindTexture("WITIME", TEXUSE_Graphic);
		par = TexMan.FindTexture("WIPAR", TEXUSE_Graphic);
		sucks = TexMan.FindTexture("WISUCKS", TEXUSE_Graphic);
	}
	else
	{
		kills = items = sp_secret = timepic = par = sucks = nullptr;
	}

	lnametexts[0] = level.LevelName;
	level_info_t *li = FindLevelInfo(wbs->nextMap);
	// A next map without level information gets an empty name, for which WI_DrawName draws no
	// text.
	lnametexts[1] = li != nullptr ? li->LookupLevelName() : FString();

	WI_LoadBackground(false);
}

void WI_Start(wbstartstruct_t *wbstartstruct)
{
	// This must come before WI_loadData, which may read a script that sets the flag.
	noautostartmap = false;
	V_SetBlend(0, 0, 0, 0);
	WI_initVariables(wbstartstruct);
	WI_loadData();
	// The order of these tests, deathmatch before multiplayer, is the same in WI_Ticker and
	// WI_Drawer. It has to stay so, because the tables use different stages and counters, and one
	// table would otherwise update or draw with values set up for another.
	if (deathmatch)
	{
		WI_initDeathmatchStats();
	}
	else if (multiplayer)
	{
		WI_initNetgameStats();
	}
	else
	{
		WI_initStats();
	}
	// Stopping every channel stops the running sound sequences first.
	S_StopAllChannels();
}

// The music of the statistics screen: the finished level's music for this destination, its own
// intermission music, or the game's.
static void WI_StartMusic()
{
	if (level.info != nullptr)
	{
		// The key is the name of the next map, so a level with several exits can have different
		// music for each.
		std::pair<FString, int> *mus = level.info->MapInterMusic.CheckKey(FName(wbs->nextMap.GetChars()));
		if (mus != nullptr)
		{
			S_ChangeMusic(mus->first, mus->second, true, false);
			return;
		}
		if (level.info->InterMusic.IsNotEmpty())
		{
			S_ChangeMusic(level.info->InterMusic, level.info->intermusicorder, true, false);
			return;
		}
	}
	S_ChangeMusic(gameinfo.IntermissionMusic, gameinfo.IntermissionOrder, true, false);
}

void WI_Ticker()
{
	if (wbs == nullptr)
	{
		return;
	}
	// The music starts with the first tic and not in WI_Start. Loading the entering background
	// sets bcnt to zero, so this is also reached on the first tic of the next-location view.
	if (bcnt == 0)
	{
		WI_StartMusic();
	}
	bcnt++;

	// Buttons are read before the phase is updated, so a press takes effect on the same tic.
	WI_checkForAccelerate();

	switch (state)
	{
	case Counting:
		if (deathmatch) WI_updateDeathmatchStats();
		else if (multiplayer) WI_updateNetgameStats();
		else WI_updateStats();
		break;
	case ShowNextLocation:
		WI_updateShowNextLoc();
		break;
	case Lingering:
		WI_updateNoState();
		break;
	default:
		break;
	}
}

// Draws what WI_Ticker last worked out. Apart from the pointer flag that WI_drawNoState sets, it
// does not advance the screen, so the number of frames drawn per tic does not matter.
void WI_Drawer()
{
	if (wbs == nullptr)
	{
		return;
	}
	switch (state)
	{
	case Counting:
		if (deathmatch) WI_drawDeathmatchStats();
		else if (multiplayer) WI_drawNetgameStats();
		else WI_drawStats();
		break;
	case ShowNextLocation:
		WI_drawShowNextLoc();
		break;
	case Lingering:
		WI_drawNoState();
		break;
	default:
		break;
	}
}
