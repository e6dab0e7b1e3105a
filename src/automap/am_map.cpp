// The automap's colours, settings, state, input and view window. The drawing is in am_draw.cpp.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "am_map.h"
#include "actor.h"
#include "c_bind.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "colormatcher.h"
#include "d_event.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "gstrings.h"
#include "m_clampint.h"
#include "m_fixed.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "sbar.h"
#include "sc_man.h"
#include "tables.h"
#include "textures.h"
#include "v_video.h"
#include "w_wad.h"
#include "xs_Float.h"
#include "dobject.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"
#include "stringtable.h"

// Holds the automap's colour sets, view window and zoom, and turns key presses and console
// commands into movement of that window. AM_StaticInit loads shapes and mark graphics,
// AM_LevelInit then measures the level and sets the zoom limits, and AM_ToggleMap opens or closes
// the map. While it is open, AM_Ticker follows the camera or pans, zooms, and finally clips the
// window through AM_changeWindowLoc. Map coordinates here carry 12 fraction bits, so actor and
// vertex positions in 16.16 are shifted right by 4 on the way in. The two scale variables must
// stay inverse to each other, which SetScale takes care of.
EXTERN_CVAR(Int, dmflags2);

// ---------------------------------------------------------------------------------------------
// Colours

AMColorset AMColors, AMMod, AMModOverlay;

// Each component is cut to its low 8 bits, so 256 becomes 0 rather than 255. The true colour gets
// a full alpha byte, and the palette index is whatever ColorMatcher picks for the same three
// values.
AMColor AMColor::FromRGB(int r, int g, int b)
{
	AMColor c;
	c.rgb = 0xFF000000u | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
	c.paletteIndex = ColorMatcher.Pick(r & 0xFF, g & 0xFF, b & 0xFF);
	return c;
}

AMColor AMColor::FromCVar(FColorCVar &cv)
{
	AMColor c;
	c.paletteIndex = cv.GetIndex();
	c.rgb = uint32_t(cv) | 0xFF000000u;
	return c;
}

// Entry 0, the background, becomes black so that the white lines show up on it. showLocks and
// definedByMapinfo are left as they were.
void AMColorset::setWhite()
{
	colors[0] = AMColor::FromRGB(0, 0, 0);
	for (int i = 1; i < AM_NUM_COLORS; ++i)
	{
		colors[i] = AMColor::FromRGB(255, 255, 255);
	}
}

// The table must hold AM_NUM_COLORS triplets in role order, since nothing here checks its length.
// The triplet 1, 0, 0 means that the role has no colour, so that exact near-black red cannot be
// used as a real one.
void AMColorset::initFromColors(const unsigned char *table, bool showlocks)
{
	for (int i = 0; i < AM_NUM_COLORS; ++i)
	{
		int r = table[3 * i], g = table[3 * i + 1], b = table[3 * i + 2];
		if (r == 1 && g == 0 && b == 0)
		{
			colors[i].setInvalid();
		}
		else
		{
			colors[i] = AMColor::FromRGB(r, g, b);
		}
	}
	showLocks = showlocks;
}

// The list has one entry fewer than there are roles, because the last role is computed from the
// background instead of having a variable of its own.
void AMColorset::initFromCVars(FColorCVar **list)
{
	for (int i = 0; i < AM_NUM_COLORS - 1; ++i)
	{
		colors[i] = AMColor::FromCVar(*list[i]);
	}
	// The arrows of translucent players: the background moved a little towards the middle.
	uint32_t back = uint32_t(*list[0]);
	int comp[3] = { int((back >> 16) & 0xFF), int((back >> 8) & 0xFF), int(back & 0xFF) };
	for (int &c : comp)
	{
		// Each component moves by exactly 16, down when it is at least 16 and up otherwise, so it
		// stays within 0 to 255 and still differs from the background. 0x6c5440 gives 0x5c4430,
		// and a component of 0 goes to -16 and then to 16.
		c -= 16;
		if (c < 0) c += 32;
	}
	colors[AMC_AlmostBackgroundColor] = AMColor::FromRGB(comp[0], comp[1], comp[2]);
	showLocks = true;
}

// Expands to the three bytes that initFromColors takes as no colour; it fills one whole triplet.
#define UNSET 1, 0, 0
// This table and the two after it list their triplets in the order of ColorNames, one for each
// role.
const unsigned char TolmColors[] = {
	0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFC, 0x00, 0x00, 0x80, 0x80, 0x80, 0xBC, 0x78, 0x48, 0xFC, 0xFC, 0x00,
	0xBC, 0x78, 0x48, 0x74, 0xFC, 0x6C, 0x74, 0xFC, 0x6C, 0x74, 0xFC, 0x6C, 0x74, 0xFC, 0x6C, 0x74, 0xFC, 0x6C,
	0x74, 0xFC, 0x6C, UNSET, UNSET, 0x4C, 0x4C, 0x4C, 0x80, 0x80, 0x80, 0x6C, 0x6C, 0x6C, 0xFC, 0xFC, 0x00,
	UNSET, UNSET, UNSET, 0x10, 0x10, 0x10,
};
const unsigned char OxbelColors[] = {
	0x6C, 0x54, 0x40, 0xFF, 0xFF, 0xFF, 0x4B, 0x32, 0x10, 0x58, 0x5D, 0x56, 0xD0, 0xB0, 0x85, 0x67, 0x3B, 0x1F,
	0xD0, 0xB0, 0x85, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC, 0xEC,
	0xEC, 0xEC, 0xEC, UNSET, UNSET, 0x4B, 0x32, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x67, 0x3B, 0x1F,
	UNSET, UNSET, UNSET, 0x10, 0x10, 0x10,
};
const unsigned char KestelColors[] = {
	0x00, 0x00, 0x00, 0xEF, 0xEF, 0x00, 0xC7, 0xC3, 0xC3, 0x77, 0x73, 0x73, 0x37, 0x3B, 0x5B, 0x77, 0x73, 0x73,
	0x37, 0x3B, 0x5B, 0xBB, 0x3B, 0x00, 0xDB, 0xAB, 0x00, 0xDB, 0xAB, 0x00, 0xFC, 0x00, 0x00, 0xFC, 0x00, 0x00,
	0xFC, 0x00, 0x00, UNSET, UNSET, 0x4C, 0x4C, 0x4C, 0x80, 0x80, 0x80, 0x6C, 0x6C, 0x6C, 0x77, 0x73, 0x73,
	UNSET, UNSET, UNSET, 0x10, 0x10, 0x10,
};
#undef UNSET

// The position of a name is the index into AMColorset::colors, so the order must match the roles.
// The null at the end stops the search in ParseAMColors.
const char *const ColorNames[] = {
	"Background", "YourColor", "WallColor", "TwoSidedWallColor", "FloorDiffWallColor", "CeilingDiffWallColor",
	"ExtraFloorWallColor", "ThingColor", "ThingColor_Item", "ThingColor_CountItem", "ThingColor_Monster",
	"ThingColor_NocountMonster", "ThingColor_Friend", "SpecialWallColor", "SecretWallColor", "GridColor",
	"XHairColor", "NotSeenColor", "LockedColor", "IntraTeleportColor", "InterTeleportColor",
	"SecretSectorColor", "AlmostBackgroundColor", nullptr
};

// 0 keeps the map fixed, 1 turns it with the camera, and 2 turns it only while the 3D view is
// drawn as well; see AM_Rotating.
CVAR(Int, am_rotate, 0, CVF_ARCHIVE);
// 0 opens the map full screen. 1 opens it over the view, and a second toggle makes it full screen
// before a third closes it. Other values open it over the view and close it on the next toggle.
CVAR(Int, am_overlay, 0, CVF_ARCHIVE);
CVAR(Bool, am_showsecrets, true, CVF_ARCHIVE);
CVAR(Bool, am_showmonsters, true, CVF_ARCHIVE);
CVAR(Bool, am_showitems, false, CVF_ARCHIVE);
CVAR(Bool, am_showtime, true, CVF_ARCHIVE);
CVAR(Bool, am_showtotaltime, false, CVF_ARCHIVE);
// 1, 2 and 3 choose the built-in tables in AM_initColors; any other value takes the colours from
// the variables below. The overlay ignores this setting.
CVAR(Int, am_colorset, 0, CVF_ARCHIVE);
// When set, colours defined in MAPINFO win over both am_colorset and the user's own variables.
CVAR(Bool, am_customcolors, true, CVF_ARCHIVE);
CVAR(Int, am_map_secrets, 1, CVF_ARCHIVE);
CVAR(Int, am_drawmapback, 1, CVF_ARCHIVE);
CVAR(Bool, am_showkeys, true, CVF_ARCHIVE);
CVAR(Bool, am_showtriggerlines, false, CVF_ARCHIVE);
CVAR(Int, am_showthingsprites, 0, CVF_ARCHIVE);

CVAR(Color, am_backcolor, 0x6c5440, CVF_ARCHIVE);
CVAR(Color, am_yourcolor, 0xfce8d8, CVF_ARCHIVE);
CVAR(Color, am_wallcolor, 0x2c1808, CVF_ARCHIVE);
CVAR(Color, am_secretwallcolor, 0x000000, CVF_ARCHIVE);
CVAR(Color, am_specialwallcolor, 0xffffff, CVF_ARCHIVE);
CVAR(Color, am_tswallcolor, 0x888888, CVF_ARCHIVE);
CVAR(Color, am_fdwallcolor, 0x887058, CVF_ARCHIVE);
CVAR(Color, am_cdwallcolor, 0x4c3820, CVF_ARCHIVE);
CVAR(Color, am_efwallcolor, 0x665555, CVF_ARCHIVE);
CVAR(Color, am_thingcolor, 0xfcfcfc, CVF_ARCHIVE);
CVAR(Color, am_gridcolor, 0x8b5a2b, CVF_ARCHIVE);
CVAR(Color, am_xhaircolor, 0x808080, CVF_ARCHIVE);
CVAR(Color, am_notseencolor, 0x6c6c6c, CVF_ARCHIVE);
CVAR(Color, am_lockedcolor, 0x007800, CVF_ARCHIVE);
CVAR(Color, am_intralevelcolor, 0x0000ff, CVF_ARCHIVE);
CVAR(Color, am_interlevelcolor, 0xff0000, CVF_ARCHIVE);
CVAR(Color, am_secretsectorcolor, 0xff00ff, CVF_ARCHIVE);
CVAR(Color, am_thingcolor_friend, 0xfcfcfc, CVF_ARCHIVE);
CVAR(Color, am_thingcolor_monster, 0xfcfcfc, CVF_ARCHIVE);
CVAR(Color, am_thingcolor_ncmonster, 0xfcfcfc, CVF_ARCHIVE);
CVAR(Color, am_thingcolor_item, 0xfcfcfc, CVF_ARCHIVE);
CVAR(Color, am_thingcolor_citem, 0xfcfcfc, CVF_ARCHIVE);
CVAR(Color, am_ovyourcolor, 0xfce8d8, CVF_ARCHIVE);
CVAR(Color, am_ovwallcolor, 0x00ff00, CVF_ARCHIVE);
CVAR(Color, am_ovsecretwallcolor, 0x008844, CVF_ARCHIVE);
CVAR(Color, am_ovspecialwallcolor, 0xffffff, CVF_ARCHIVE);
CVAR(Color, am_ovotherwallscolor, 0x008844, CVF_ARCHIVE);
CVAR(Color, am_ovlockedcolor, 0x008844, CVF_ARCHIVE);
CVAR(Color, am_ovefwallcolor, 0x008844, CVF_ARCHIVE);
CVAR(Color, am_ovfdwallcolor, 0x008844, CVF_ARCHIVE);
CVAR(Color, am_ovcdwallcolor, 0x008844, CVF_ARCHIVE);
CVAR(Color, am_ovunseencolor, 0x00226e, CVF_ARCHIVE);
CVAR(Color, am_ovtelecolor, 0xffff00, CVF_ARCHIVE);
CVAR(Color, am_ovinterlevelcolor, 0xffff00, CVF_ARCHIVE);
CVAR(Color, am_ovsecretsectorcolor, 0x00ffff, CVF_ARCHIVE);
CVAR(Color, am_ovthingcolor, 0xe88800, CVF_ARCHIVE);
CVAR(Color, am_ovthingcolor_friend, 0xe88800, CVF_ARCHIVE);
CVAR(Color, am_ovthingcolor_monster, 0xe88800, CVF_ARCHIVE);
CVAR(Color, am_ovthingcolor_ncmonster, 0xe88800, CVF_ARCHIVE);
CVAR(Color, am_ovthingcolor_item, 0xe88800, CVF_ARCHIVE);
CVAR(Color, am_ovthingcolor_citem, 0xe88800, CVF_ARCHIVE);

// The order must match ColorNames up to the last role. The assertions below catch a missing entry
// but not two that are swapped.
static FColorCVar *cv_standard[] = {
	&am_backcolor, &am_yourcolor, &am_wallcolor, &am_tswallcolor, &am_fdwallcolor, &am_cdwallcolor,
	&am_efwallcolor, &am_thingcolor, &am_thingcolor_item, &am_thingcolor_citem, &am_thingcolor_monster,
	&am_thingcolor_ncmonster, &am_thingcolor_friend, &am_specialwallcolor, &am_secretwallcolor,
	&am_gridcolor, &am_xhaircolor, &am_notseencolor, &am_lockedcolor, &am_intralevelcolor,
	&am_interlevelcolor, &am_secretsectorcolor,
};
static FColorCVar *cv_overlay[] = {
	&am_backcolor, &am_ovyourcolor, &am_ovwallcolor, &am_ovotherwallscolor, &am_ovfdwallcolor,
	&am_ovcdwallcolor, &am_ovefwallcolor, &am_ovthingcolor, &am_ovthingcolor_item, &am_ovthingcolor_citem,
	&am_ovthingcolor_monster, &am_ovthingcolor_ncmonster, &am_ovthingcolor_friend, &am_ovspecialwallcolor,
	&am_ovsecretwallcolor, &am_gridcolor, &am_xhaircolor, &am_ovunseencolor, &am_ovlockedcolor,
	&am_ovtelecolor, &am_ovinterlevelcolor, &am_ovsecretsectorcolor,
};
static_assert(sizeof(cv_standard) / sizeof(cv_standard[0]) == AM_NUM_COLORS - 1, "one variable per role");
static_assert(sizeof(cv_overlay) / sizeof(cv_overlay[0]) == AM_NUM_COLORS - 1, "one variable per role");

// Only the variables change here; AMColors keeps its present values until AM_initColors runs
// again. The entries shared by both lists are simply reset twice.
CCMD(am_restorecolors)
{
	for (FColorCVar *cv : cv_standard) cv->ResetToDefault();
	for (FColorCVar *cv : cv_overlay) cv->ResetToDefault();
}

// Switching this on also turns the textures on at once. Switching it off leaves the flag alone,
// but am_toggletexture then no longer has any effect.
CUSTOM_CVAR(Bool, am_textured, false, CVF_ARCHIVE)
{
	if (self)
	{
		textured = true;
	}
}
CVAR(Int, am_showsubsector, -1, 0);
CUSTOM_CVAR(Int, am_showalllines, -1, 0)
{
	AM_RecalcShowAllLines();
}
// In a netgame a nonzero value is put back to 0 unless sv_cheats exists and is set. Zero is
// accepted everywhere.
CUSTOM_CVAR(Int, am_cheat, 0, 0)
{
	// Cheat views are for games where cheats are allowed.
	if (netgame && self != 0)
	{
		FBaseCVar *cheats = FindCVar("sv_cheats", nullptr);
		bool allowed = cheats != nullptr && cheats->GetGenericRep(CVT_Bool).Bool;
		if (!allowed)
		{
			self = 0;
		}
	}
}

// Copies or builds the active set in AMColors, which has to be filled again after a change of
// settings or a switch between overlay and full map.
void AM_initColors(bool overlay)
{
	if (overlay)
	{
		if (am_customcolors && AMModOverlay.definedByMapinfo)
		{
			AMColors = AMModOverlay;
		}
		else
		{
			AMColors.initFromCVars(cv_overlay);
		}
		return;
	}
	if (am_customcolors && AMMod.definedByMapinfo)
	{
		AMColors = AMMod;
		return;
	}
	switch (am_colorset)
	{
	case 1: AMColors.initFromColors(TolmColors, false); break;
	case 2: AMColors.initFromColors(KestelColors, false); break;
	case 3: AMColors.initFromColors(OxbelColors, true); break;
	default: AMColors.initFromCVars(cv_standard); break;
	}
}

// Reads one block of "key = value" pairs into the normal or the overlay set. The set starts out
// white, so colours the block does not name stay white unless a base supplies them, and nothing
// carries over from the colours of an earlier block.
void FMapInfoParser::ParseAMColors(bool overlay)
{
	AMColorset &set = overlay ? AMModOverlay : AMMod;
	set.setWhite();
	set.definedByMapinfo = true;
	bool colorset = false;

	sc.MustGetToken('{');
	while (sc.GetToken())
	{
		if (sc.TokenType == '}')
		{
			return;
		}
		sc.TokenMustBe(TK_Identifier);
		FString nextKey = sc.TokenText;
		sc.MustGetToken('=');

		if (nextKey.CompareNoCase("base") == 0)
		{
			// A base overwrites all the colours at once, so one that came after a single colour
			// would wipe it out. It sets showLocks too, which means a showlocks key has an effect
			// only when it follows the base.
			if (colorset)
			{
				sc.ScriptError("'base' must be specified before the first color");
			}
			sc.MustGetToken(TK_StringConst);
			if (sc.Compare("tolm"))
			{
				set.initFromColors(TolmColors, false);
			}
			else if (sc.Compare("oxbel"))
			{
				set.initFromColors(OxbelColors, true);
			}
			else if (sc.Compare("kestel"))
			{
				set.initFromColors(KestelColors, false);
			}
			else
			{
				sc.ScriptError("Unknown value for 'base'. Must be 'Tolm', 'Kestel' or 'Oxbel'.");
			}
		}
		else if (nextKey.CompareNoCase("showlocks") == 0)
		{
			if (sc.CheckToken(TK_False))
			{
				set.showLocks = false;
			}
			else
			{
				sc.MustGetToken(TK_True);
				set.showLocks = true;
			}
		}
		else
		{
			int i;
			for (i = 0; ColorNames[i] != nullptr; ++i)
			{
				if (nextKey.CompareNoCase(ColorNames[i]) == 0)
				{
					break;
				}
			}
			if (ColorNames[i] == nullptr)
			{
				sc.ScriptError("Unknown key '%s'", nextKey.GetChars());
			}
			sc.MustGetToken(TK_StringConst);
			FString color = sc.TokenText;
			// The text is first looked up as a colour name. If that gives nothing, the text itself
			// is parsed as a colour value.
			FString colorName = V_GetColorStringByName(color);
			if (colorName.IsNotEmpty())
			{
				color = colorName;
			}
			uint32_t rgb = V_GetColorFromString(nullptr, color);
			set.colors[i] = AMColor::FromRGB(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
			colorset = true;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// State and view

bool automapactive;
// Lets AM_Start tell whether an earlier session still has to be closed.
static bool stopped = true;
// The visible window in map units with 12 fraction bits: lower left corner, size and opposite
// corner. m_x2 and m_y2 are derived, so code that changes the corner or the size must call
// UpdateCorner.
int32_t m_x, m_y, m_w, m_h, m_x2, m_y2;
// The window that am_gobig goes back to; it is also filled when the map opens.
static int32_t old_m_x, old_m_y, old_m_w, old_m_h;
// The frame on the screen, in pixels.
int32_t f_x, f_y, f_w, f_h;
// Pixels per map unit and its inverse, both with 12 fraction bits. 819 / 4096 is about 0.2, so one
// pixel covers about 5 map units.
int32_t scale_mtof = 819, scale_ftom = SafeDivScale12(4096, 819);
int32_t min_scale_mtof, max_scale_mtof;
int32_t min_x, max_x, min_y, max_y, max_w, max_h;
// The pan step for one tic in map units, measured for a 320 x 200 screen and scaled up in
// AM_changeWindowLoc.
static struct { int32_t x, y; } m_paninc;
// A zoom request from am_zoom, positive for in and negative for out. AM_changeWindowScale uses it
// once and clears it.
float am_zoomdir;
// The camera position at the last recentring. An x of 0x7FFFFFFF means unknown and makes the next
// follow step recentre even if the camera stands still.
static struct { fixed_t x, y; } f_oldloc;
int bigstate, grid;
bool textured = true;
static FTextureID mapback;
// The offset of the background picture in pixels with 12 fraction bits, kept by AM_ScrollParchment
// between minus one picture size and 0.
int32_t mapxstart, mapystart;
FAMMark markpoints[AM_NUMMARKPOINTS];
// The slot that the next mark will use, not the number of marks set.
int markpointnum;
static FTextureID marknums[AM_NUMMARKPOINTS];
TArray<mline_t> MapArrow, CheatMapArrow, CheatKey, EasyKey;

CVAR(Bool, am_followplayer, true, CVF_ARCHIVE);

FTextureID AM_MapBack()
{
	return mapback;
}

FTextureID AM_MarkNum(int i)
{
	return marknums[i];
}

// The screen's size; 320 x 200 before the screen exists (headless map set-ups).
static int32_t ScreenWidth() { return screen != nullptr ? screen->GetWidth() : 320; }
static int32_t ScreenHeight() { return screen != nullptr ? screen->GetHeight() : 200; }

// Changes of scale go through here so that the inverse cannot drift away from it. The window size
// does not follow by itself; AM_activateNewScale derives it.
static void SetScale(int32_t scale)
{
	scale_mtof = scale;
	scale_ftom = SafeDivScale12(4096, scale_mtof);
}

// The actor the map follows: the console player's camera.
static AActor *MapCamera()
{
	return players[consoleplayer].camera;
}

// Without a camera this gives ANG90, which makes the turn ANG90 - angle zero, so the map stands
// upright.
static angle_t CameraAngle()
{
	AActor *cam = MapCamera();
	return cam != nullptr ? cam->angle : ANG90;
}

bool AM_Rotating()
{
	return am_rotate == 1 || (am_rotate == 2 && viewactive);
}

static void UpdateCorner()
{
	m_x2 = m_x + m_w;
	m_y2 = m_y + m_h;
}

// Turns the point counterclockwise about the origin: (1, 0) turned by ANG90 gives (0, 1). The
// division by 65536 is undone at the end, so the number of fraction bits in the input does not
// matter.
void AM_rotate(int32_t *xp, int32_t *yp, angle_t a)
{
	static angle_t angle_saved = 0;
	static double sinrot = 0, cosrot = 1;
	// The sine and cosine are kept from the last call, since many points are usually turned by the
	// same angle. The starting values 0 and 1 belong to the starting angle 0.
	if (angle_saved != a)
	{
		angle_saved = a;
		// 2 to the power 31 stands for half a turn, so ANG90, 0x40000000, becomes 0.5 times pi.
		double rot = double(a) / double(1u << 31) * M_PI;
		sinrot = sin(rot);
		cosrot = cos(rot);
	}
	double x = double(float(*xp) / 65536.f);
	double y = double(float(*yp) / 65536.f);
	double tmpx = x * cosrot - y * sinrot;
	y = x * sinrot + y * cosrot;
	x = tmpx;
	*xp = xs_RoundToInt(x * 65536);
	*yp = xs_RoundToInt(y * 65536);
}

// Turns a point about the centre of the window so that the camera's direction points up. With a
// camera angle of 0, a point to the east moves to the top. It does not ask AM_Rotating, so the
// caller has to.
void AM_rotatePoint(int32_t *x, int32_t *y)
{
	int32_t cx = m_x + m_w / 2, cy = m_y + m_h / 2;
	*x -= cx;
	*y -= cy;
	AM_rotate(x, y, ANG90 - CameraAngle());
	*x += cx;
	*y += cy;
}

// Takes a step in map units and converts it to pixels with 12 fraction bits, in 64 bits because
// the product of step and scale can exceed 32.
void AM_ScrollParchment(int32_t dx, int32_t dy)
{
	mapxstart -= int32_t((int64_t(dx) * scale_mtof) >> 12);
	mapystart -= int32_t((int64_t(dy) * scale_mtof) >> 12);
	FTexture *back = mapback.isValid() ? TexMan[mapback] : nullptr;
	if (back != nullptr)
	{
		int32_t pw = int32_t(back->GetWidth()) << 12, ph = int32_t(back->GetHeight()) << 12;
		// The offset is wrapped so that tiling begins at or before the screen edge and leaves no
		// gap. For a picture 64 pixels wide an offset of +1 pixel becomes -63. A width of 0 must
		// be skipped, as the loops would never end.
		if (pw > 0)
		{
			while (mapxstart > 0) mapxstart -= pw;
			while (mapxstart <= -pw) mapxstart += pw;
		}
		if (ph > 0)
		{
			while (mapystart > 0) mapystart -= ph;
			while (mapystart <= -ph) mapystart += ph;
		}
	}
}

static void AM_ClipRotatedExtents()
{
	// For a fixed map the centre of the window, not its edges, is held inside the level bounds, so
	// up to half the window may show empty space. A turning map is not clipped here, and
	// MovedCorner alone limits its panning.
	if (am_rotate == 0 || (am_rotate == 2 && !viewactive))
	{
		if (m_x + m_w / 2 > max_x) m_x = max_x - m_w / 2;
		else if (m_x + m_w / 2 < min_x) m_x = min_x - m_w / 2;
		if (m_y + m_h / 2 > max_y) m_y = max_y - m_h / 2;
		else if (m_y + m_h / 2 < min_y) m_y = min_y - m_h / 2;
	}
	UpdateCorner();
}

// A window corner moved by a step, its centre kept far inside the 32-bit range (four times the
// reach of any map): a turning map may be panned without end, and a window that wrapped round
// would jump to the far side and could stall the loops that draw over it.
static int32_t MovedCorner(int32_t corner, int32_t step, int32_t size)
{
	// With 12 fraction bits this is 131072 map units. The sums are done in 64 bits so that they
	// cannot wrap before the test.
	const int64_t limit = 0x20000000;
	int64_t moved = int64_t(corner) + step;
	int64_t centre = moved + size / 2;
	if (centre > limit) moved = limit - size / 2;
	else if (centre < -limit) moved = -limit - size / 2;
	return int32_t(moved);
}

// Applies the pan step and clips the window. It is also called with no step, just to clip and to
// refresh the far corner.
void AM_changeWindowLoc()
{
	if (m_paninc.x != 0 || m_paninc.y != 0)
	{
		// Panning by hand ends follow mode. Forgetting the old location makes the window recentre
		// once follow mode is switched on again.
		am_followplayer = false;
		f_oldloc.x = 0x7FFFFFFF;
	}
	int32_t oldmx = m_x, oldmy = m_y;
	// The step is given for 320 x 200, so a pan of 4 pixels becomes 8 on a screen 640 wide and
	// looks equally fast.
	int32_t incx = Scale(m_paninc.x, ScreenWidth(), 320);
	int32_t incy = Scale(m_paninc.y, ScreenHeight(), 200);
	int32_t ox = incx, oy = incy;
	if (AM_Rotating())
	{
		// This is the reverse of the turn in AM_rotatePoint, so that a pan to the left moves left
		// on the screen whichever way the map is turned.
		AM_rotate(&incx, &incy, CameraAngle() - ANG90);
	}
	m_x = MovedCorner(m_x, incx, m_w);
	m_y = MovedCorner(m_y, incy, m_h);
	AM_ClipRotatedExtents();
	// The background lies along the screen axes, so it gets the step from before the turn. The
	// sign of y flips because map y grows upwards and screen y downwards. An axis on which the
	// window was stopped does not scroll.
	AM_ScrollParchment(m_x != oldmx ? ox : 0, m_y != oldmy ? -oy : 0);
}

// Keeps the centre in place while the size changes: the corner moves to the centre using the old
// size, and back from it using the new one. Swapping these steps would make the map slide while
// zooming.
void AM_activateNewScale()
{
	m_x += m_w / 2;
	m_y += m_h / 2;
	m_w = FTOM(f_w);
	m_h = FTOM(f_h);
	m_x -= m_w / 2;
	m_y -= m_h / 2;
	UpdateCorner();
}

static void AM_saveScaleAndLoc()
{
	old_m_x = m_x;
	old_m_y = m_y;
	old_m_w = m_w;
	old_m_h = m_h;
}

// In follow mode the window returns to the camera, which may have moved since, and not to the
// saved corner.
static void AM_restoreScaleAndLoc()
{
	m_w = old_m_w;
	m_h = old_m_h;
	AActor *cam = MapCamera();
	if (!am_followplayer || cam == nullptr)
	{
		m_x = old_m_x;
		m_y = old_m_y;
	}
	else
	{
		m_x = (cam->X() >> 4) - m_w / 2;
		m_y = (cam->Y() >> 4) - m_h / 2;
	}
	UpdateCorner();
	// The scale is worked out from the saved width and the present frame, so the same stretch of
	// map is shown even if the resolution changed in between.
	SetScale(SafeDivScale12(f_w << 12, m_w));
}

void AM_minOutWindowScale()
{
	SetScale(min_scale_mtof);
}

void AM_maxOutWindowScale()
{
	SetScale(max_scale_mtof);
}

static void ClampScale()
{
	if (scale_mtof < min_scale_mtof)
	{
		AM_minOutWindowScale();
	}
	else if (scale_mtof > max_scale_mtof)
	{
		AM_maxOutWindowScale();
	}
}

void AM_changeWindowScale()
{
	// A typed factor may be of any size: it is clamped, as is the new scale, so that a huge zoom
	// stops at the limit instead of wrapping round into the opposite direction.
	int32_t mtof_zoommul;
	// 4177.92 is 1.02 times 4096 and 4015.69 is 4096 / 1.02, so a held button zooms by about 2
	// percent a tic: 819 goes to 835 or to 802. A typed factor multiplies this, so 2 roughly
	// doubles the scale and -2 halves it. It takes precedence over the buttons.
	if (am_zoomdir > 0)
	{
		mtof_zoommul = ClampToInt(4177.92 * am_zoomdir);
	}
	else if (am_zoomdir < 0)
	{
		mtof_zoommul = ClampToInt(4015.6862745098038 / -am_zoomdir);
	}
	else if (Button_AM_ZoomIn.bDown)
	{
		mtof_zoommul = 4177;
	}
	else if (Button_AM_ZoomOut.bDown)
	{
		mtof_zoommul = 4015;
	}
	else
	{
		mtof_zoommul = 4096;
	}
	am_zoomdir = 0;
	SetScale(ClampToInt(double((int64_t(scale_mtof) * mtof_zoommul) >> 12)));
	ClampScale();
}

static void AM_doFollowPlayer()
{
	AActor *cam = MapCamera();
	if (cam == nullptr)
	{
		return;
	}
	// The window is recentred only when the camera has moved or f_oldloc was marked unknown.
	if (f_oldloc.x != cam->X() || f_oldloc.y != cam->Y())
	{
		m_x = (cam->X() >> 4) - m_w / 2;
		m_y = (cam->Y() >> 4) - m_h / 2;
		UpdateCorner();
		// Subtracting as unsigned lets the difference wrap. With the marker 0x7FFFFFFF in f_oldloc
		// a signed subtraction could overflow, which is undefined in C++.
		int32_t sx = int32_t(uint32_t(cam->X()) - uint32_t(f_oldloc.x)) >> 4;
		int32_t sy = int32_t(uint32_t(f_oldloc.y) - uint32_t(cam->Y())) >> 4;
		if (AM_Rotating())
		{
			AM_rotate(&sx, &sy, cam->angle - ANG90);
		}
		AM_ScrollParchment(sx, sy);
		f_oldloc.x = cam->X();
		f_oldloc.y = cam->Y();
	}
}

// The map bounds and zoom limits of the level and the screen.
static void AM_findMinMaxBoundaries()
{
	min_x = min_y = 0x7FFFFFFF;
	max_x = max_y = -0x7FFFFFFF - 1;
	for (int i = 0; i < numvertexes; ++i)
	{
		const vertex_t &v = vertexes[i];
		if (v.x < min_x) min_x = v.x;
		if (v.x > max_x) max_x = v.x;
		if (v.y < min_y) min_y = v.y;
		if (v.y > max_y) max_y = v.y;
	}
	// A level without vertexes gets empty bounds at the origin. The starting values would
	// otherwise stay in place, and max_x - min_x would overflow.
	if (numvertexes == 0)
	{
		min_x = max_x = min_y = max_y = 0;
	}
	min_x >>= 4;
	min_y >>= 4;
	max_x >>= 4;
	max_y >>= 4;
	max_w = max_x - min_x;
	max_h = max_y - min_y;
}

static void AM_calcMinMaxMtoF()
{
	int32_t a = SafeDivScale12(ScreenWidth() << 12, max_w);
	int32_t b = SafeDivScale12(ST_Y << 12, max_h);
	min_scale_mtof = a < b ? a : b;
	max_scale_mtof = SafeDivScale12(ScreenHeight() << 12, 0x20000);
}

// Clears the marks in any case. The result says only whether mark graphics exist, which
// am_clearmarks uses to decide on its message.
bool AM_clearMarks()
{
	for (FAMMark &m : markpoints)
	{
		m.x = -1;
	}
	markpointnum = 0;
	return marknums[0].isValid();
}

// Marks the centre of the window. Once the slots are used up the index returns to 0 and the oldest
// mark is replaced. Without mark graphics nothing is stored.
bool AM_addMark()
{
	if (!marknums[0].isValid())
	{
		return false;
	}
	markpoints[markpointnum].x = m_x + m_w / 2;
	markpoints[markpointnum].y = m_y + m_h / 2;
	markpointnum = (markpointnum + 1) % AM_NUMMARKPOINTS;
	return true;
}

// A coordinate of an arrow lump in map units, rounded to nearest; one unit of the lump is 74898
// map units, and a shape too large for the map's range is clamped to it.
static int32_t ArrowUnits(double v)
{
	return ClampToInt(floor(v * 74898. + 0.5));
}

// An arrow or key shape: "(x1, y1), (x2, y2)" records.
void AM_ParseArrow(TArray<mline_t> &list, const char *lumpname)
{
	int lump = Wads.CheckNumForFullName(lumpname, true);
	if (lump < 0)
	{
		return;
	}
	FScanner sc;
	sc.OpenLumpNum(lump);
	sc.SetCMode(true);
	while (sc.GetToken())
	{
		mline_t line;
		sc.TokenMustBe('(');
		sc.MustGetFloat();
		line.a.x = ArrowUnits(sc.FloatValue);
		sc.MustGetToken(',');
		sc.MustGetFloat();
		line.a.y = ArrowUnits(sc.FloatValue);
		sc.MustGetToken(')');
		sc.MustGetToken(',');
		sc.MustGetToken('(');
		sc.MustGetFloat();
		line.b.x = ArrowUnits(sc.FloatValue);
		sc.MustGetToken(',');
		sc.MustGetFloat();
		line.b.y = ArrowUnits(sc.FloatValue);
		sc.MustGetToken(')');
		list.Push(line);
	}
}

// Must run before marks can be added, since AM_addMark tests the graphics loaded here. Of the four
// shapes only the map arrow is required.
void AM_StaticInit()
{
	MapArrow.Clear();
	CheatMapArrow.Clear();
	CheatKey.Clear();
	EasyKey.Clear();

	if (gameinfo.MapArrow.IsNotEmpty()) AM_ParseArrow(MapArrow, gameinfo.MapArrow);
	if (gameinfo.CheatMapArrow.IsNotEmpty()) AM_ParseArrow(CheatMapArrow, gameinfo.CheatMapArrow);
	AM_ParseArrow(CheatKey, gameinfo.CheatKey);
	AM_ParseArrow(EasyKey, gameinfo.EasyKey);
	if (MapArrow.Size() == 0)
	{
		I_FatalError("No automap arrow defined");
	}

	char namebuf[9];
	for (int i = 0; i < AM_NUMMARKPOINTS; ++i)
	{
		snprintf(namebuf, sizeof(namebuf), "AMMNUM%d", i);
		marknums[i] = TexMan.CheckForTexture(namebuf, TEXUSE_Graphic, TEXFIND_AnyType);
	}
	markpointnum = 0;
	// The background depends on the level, so it stays invalid until AM_LevelInit picks one.
	mapback.SetInvalid();
}

// The steps depend on each other: the bounds give the zoom limits, and the limits give the
// starting scale.
void AM_LevelInit()
{
	const char *back = level.info != nullptr && level.info->MapBackground.IsNotEmpty()
		? level.info->MapBackground.GetChars() : "AUTOPAGE";
	mapback = TexMan.CheckForTexture(back, TEXUSE_Graphic, TEXFIND_AnyType);

	AM_clearMarks();
	AM_findMinMaxBoundaries();
	AM_calcMinMaxMtoF();
	// 2867 / 4096 is 0.7, so the map opens somewhat closer than the full view: a minimum of 320
	// gives 457. In a level so small that this passes the maximum, the minimum is used instead.
	SetScale(SafeDivScale12(min_scale_mtof, 2867));
	if (scale_mtof > max_scale_mtof)
	{
		SetScale(min_scale_mtof);
	}
	AM_RecalcShowAllLines();
}

static void AM_initVariables()
{
	automapactive = true;
	// Buttons still held from an earlier session would otherwise start panning or zooming at once.
	for (FButtonStatus *b : { &Button_AM_PanLeft, &Button_AM_PanRight, &Button_AM_PanUp, &Button_AM_PanDown,
		&Button_AM_ZoomIn, &Button_AM_ZoomOut })
	{
		b->Reset();
	}
	f_oldloc.x = 0x7FFFFFFF;
	m_paninc.x = m_paninc.y = 0;
	m_w = FTOM(ScreenWidth());
	m_h = FTOM(ScreenHeight());

	// If the console player is not in the game, the first player who is supplies the camera, and
	// slot 0 when there is none.
	int pnum = consoleplayer;
	if (!playeringame[pnum])
	{
		for (pnum = 0; pnum < MAXPLAYERS && !playeringame[pnum]; ++pnum) {}
		if (pnum == MAXPLAYERS) pnum = 0;
	}
	AActor *cam = players[pnum].camera;
	if (cam != nullptr)
	{
		m_x = (cam->X() >> 4) - m_w / 2;
		m_y = (cam->Y() >> 4) - m_h / 2;
	}
	// The pan step was set to zero above, so this only clips the window and leaves follow mode on.
	// The saved window is taken afterwards and is therefore a clipped one.
	AM_changeWindowLoc();
	old_m_x = m_x;
	old_m_y = m_y;
	old_m_w = m_w;
	old_m_h = m_h;
}

static void AM_Start()
{
	if (!stopped)
	{
		AM_Stop();
	}
	stopped = false;
	AM_initVariables();
}

void AM_Stop()
{
	automapactive = false;
	stopped = true;
	V_SetBorderNeedRefresh();
	// A full-screen map had switched the 3D view off, so closing it must bring the view back.
	viewactive = true;
}

void AM_ToggleMap()
{
	if (gamestate != GS_LEVEL || (dmflags2 & DF2_NO_AUTOMAP))
	{
		return;
	}
	ST_SetNeedRefresh();
	if (!automapactive)
	{
		AM_Start();
		// This has to come after AM_Start, which may call AM_Stop and so set viewactive to true.
		viewactive = (am_overlay != 0);
	}
	else if (am_overlay == 1 && viewactive)
	{
		viewactive = false;
		ST_SetNeedRefresh();
	}
	else
	{
		AM_Stop();
	}
}

// A result of false leaves the key to the rest of the game. Key events are looked at only while
// the map is open.
bool AM_Responder(event_t *ev, bool last)
{
	if (!automapactive || (ev->type != EV_KeyDown && ev->type != EV_KeyUp))
	{
		return false;
	}
	if (ev->data1 < 0 || ev->data1 >= NUM_KEYS)
	{
		return false;
	}
	// In follow mode keys bound to panning are passed on, so that they can move the player
	// instead.
	if (am_followplayer)
	{
		const char *defbind = AutomapBindings.GetBind(ev->data1);
		if (defbind != nullptr && strncasecmp(defbind, "+am_pan", 7) == 0)
		{
			return false;
		}
	}
	bool res = C_DoKey(ev, &AutomapBindings, nullptr);
	// The map's binding has already handled the release at this point. Returning false only keeps
	// the event from being used up, so a game button such as +forward does not stay stuck down.
	if (res && ev->type == EV_KeyUp && !last)
	{
		// The game's own button bound to the same key must see the release too.
		const char *gamebind = Bindings.GetBind(ev->data1);
		if (gamebind != nullptr && gamebind[0] == '+')
		{
			return false;
		}
	}
	return res;
}

// Movement comes first, then zoom, then clipping. Opposite pan buttons held together cancel out,
// and without any button the step is zero.
void AM_Ticker()
{
	if (!automapactive)
	{
		return;
	}
	if (am_followplayer)
	{
		AM_doFollowPlayer();
	}
	else
	{
		m_paninc.x = m_paninc.y = 0;
		if (Button_AM_PanLeft.bDown) m_paninc.x -= FTOM(4);
		if (Button_AM_PanRight.bDown) m_paninc.x += FTOM(4);
		if (Button_AM_PanUp.bDown) m_paninc.y += FTOM(4);
		if (Button_AM_PanDown.bDown) m_paninc.y -= FTOM(4);
	}
	if (Button_AM_ZoomIn.bDown || Button_AM_ZoomOut.bDown || am_zoomdir != 0)
	{
		AM_changeWindowScale();
	}
	AM_changeWindowLoc();
}

// Keeps the zoom relative to the full view. If the minimum goes from 320 to 640, a scale of 457
// becomes 914.
void AM_NewResolution()
{
	// The minimum is 0 until AM_LevelInit has run, so there is no scale to carry over yet.
	if (min_scale_mtof == 0)
	{
		return;
	}
	int32_t oldmin = min_scale_mtof;
	AM_calcMinMaxMtoF();
	SetScale(Scale(scale_mtof, min_scale_mtof, oldmin));
	ClampScale();
	f_w = ScreenWidth();
	f_h = ST_Y;
	AM_activateNewScale();
}

void AM_SerializeMarkers(FArchive &arc)
{
	if (arc.IsStoring())
	{
		arc << markpointnum;
		for (FAMMark &m : markpoints)
		{
			arc << m.x << m.y;
		}
		arc << scale_mtof << scale_ftom;
		return;
	}
	// From a savegame: the next slot indexes the marks, and a scale that is not positive would
	// turn the map inside out, one so small that the screen spans more than the 32-bit map range
	// would wrap the window round; such values are not taken. The inverse is derived from the
	// scale, as everywhere else, rather than trusted to match it.
	int32_t next, mtof, ftom;
	// The reading order must mirror the storing order above. ftom is read just to keep the
	// position in the archive right and is then dropped.
	arc << next;
	for (FAMMark &m : markpoints)
	{
		arc << m.x << m.y;
	}
	arc << mtof << ftom;
	markpointnum = next >= 0 && next < AM_NUMMARKPOINTS ? next : 0;
	int64_t span = int64_t(ScreenWidth() > ScreenHeight() ? ScreenWidth() : ScreenHeight());
	// On a screen 1920 wide a scale of 64 spans 503316480 and is taken, while 16 spans 2013265920,
	// above the limit, and leaves the present scale in place.
	if (mtof > 0 && span * SafeDivScale12(4096, mtof) <= 0x40000000)
	{
		SetScale(mtof);
	}
}

// Gives the centre of the window in 16.16, undoing the shift by 4 used for map units.
void AM_GetPosition(fixed_t &x, fixed_t &y)
{
	x = (m_x + m_w / 2) << 4;
	y = (m_y + m_h / 2) << 4;
}

// The toggle is only requested here, through gameaction. If some other action is already pending,
// the request is dropped and that action stays.
CCMD(togglemap)
{
	// A screenshot asked for waits on its own (G_ScreenShot) and is taken after the toggle.
	if (gameaction == ga_nothing || gameaction == ga_screenshot)
	{
		gameaction = ga_togglemap;
	}
}

CCMD(am_togglefollow)
{
	am_followplayer = !am_followplayer;
	// Makes the next tic recentre on the camera even if it has not moved since follow mode was
	// last on.
	f_oldloc.x = 0x7FFFFFFF;
	Printf("%s\n", GStrings(am_followplayer ? "AMSTR_FOLLOWON" : "AMSTR_FOLLOWOFF"));
}

CCMD(am_togglegrid)
{
	grid = !grid;
	Printf("%s\n", GStrings(grid ? "AMSTR_GRIDON" : "AMSTR_GRIDOFF"));
}

CCMD(am_toggletexture)
{
	if (am_textured && hasglnodes)
	{
		textured = !textured;
		Printf("%s\n", GStrings(textured ? "AMSTR_TEXON" : "AMSTR_TEXOFF"));
	}
}

CCMD(am_setmark)
{
	if (AM_addMark())
	{
		Printf("%s %d\n", GStrings("AMSTR_MARKEDSPOT"), markpointnum);
	}
}

CCMD(am_clearmarks)
{
	if (AM_clearMarks())
	{
		Printf("%s\n", GStrings("AMSTR_MARKSCLEARED"));
	}
}

// Switches between the full view of the level and the window in use before it. The window is saved
// before the scale changes, because the way back derives its scale from the saved width.
CCMD(am_gobig)
{
	bigstate = !bigstate;
	if (bigstate)
	{
		AM_saveScaleAndLoc();
		AM_minOutWindowScale();
	}
	else
	{
		AM_restoreScaleAndLoc();
	}
}

CCMD(am_zoom)
{
	if (argv.argc() >= 2)
	{
		// The request waits for the next AM_Ticker with the map open. Text that is not a number
		// reads as 0, which means no zoom.
		am_zoomdir = float(atof(argv[1]));
	}
}
