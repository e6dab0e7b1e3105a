// The automap: a map of the level drawn as lines, over the 3D view (overlay) or in its place (full
// map), with the players, things, keys and the player's own marks. Positions are "map units": world
// units with 12 fraction bits (16.16 shifted right by 4); scales are 20.12 fixed point.
#ifndef __AM_MAP_H__
#define __AM_MAP_H__

#include <stdint.h>

#include "basictypes.h"
#include "tarray.h"

struct event_t;
class FArchive;
struct line_t;
struct seg_t;
class FColorCVar;

// One colour of the map: a palette index (-1 when not set) and the packed RGB it stands for.
struct AMColor
{
	int paletteIndex;
	uint32_t rgb;

	static AMColor FromRGB(int r, int g, int b);
	static AMColor FromCVar(FColorCVar &cv);
	void setInvalid() { paletteIndex = -1; rgb = uint32_t(-1); }
	bool isValid() const { return paletteIndex > -1; }
};

// The colour roles of the map, in the order of their MAPINFO key names.
enum EAMColorRole
{
	AMC_Background, AMC_YourColor, AMC_WallColor, AMC_TSWallColor, AMC_FDWallColor, AMC_CDWallColor,
	AMC_EFWallColor, AMC_ThingColor, AMC_ThingColor_Item, AMC_ThingColor_CountItem, AMC_ThingColor_Monster,
	AMC_ThingColor_NocountMonster, AMC_ThingColor_Friend, AMC_SpecialWallColor, AMC_SecretWallColor,
	AMC_GridColor, AMC_XHairColor, AMC_NotSeenColor, AMC_LockedColor, AMC_IntraTeleportColor,
	AMC_InterTeleportColor, AMC_SecretSectorColor, AMC_AlmostBackgroundColor,
	AM_NUM_COLORS
};

struct AMColorset
{
	AMColor colors[AM_NUM_COLORS];
	bool showLocks;
	bool definedByMapinfo;

	const AMColor &operator[](int role) const { return colors[role]; }
	bool isValid(int role) const { return colors[role].isValid(); }
	void setWhite();
	// table holds AM_NUM_COLORS packed RGB triples; (1, 0, 0) marks a role left unset.
	void initFromColors(const unsigned char *table, bool showlocks);
	void initFromCVars(FColorCVar **list);
};

extern AMColorset AMColors, AMMod, AMModOverlay;

// The built-in base sets and the role names (MAPINFO keys), null-terminated.
extern const unsigned char TolmColors[], OxbelColors[], KestelColors[];
extern const char *const ColorNames[];

// Rebuilds AMColors for the frame about to be drawn.
void AM_initColors(bool overlay);

// A line in map units, or in pixels of the drawing window once clipped.
struct mline_t
{
	struct { int32_t x, y; } a, b;
};
struct fline_t
{
	struct { int32_t x, y; } a, b;
};

// View and screen state of the map (see the functions below for who changes what).
extern bool automapactive;
extern int32_t m_x, m_y, m_w, m_h, m_x2, m_y2;
extern int32_t f_x, f_y, f_w, f_h;
extern int32_t scale_mtof, scale_ftom;
extern int32_t min_scale_mtof, max_scale_mtof;
extern int32_t min_x, max_x, min_y, max_y, max_w, max_h;
extern float am_zoomdir;
extern int bigstate, grid;
extern bool textured;
extern int32_t mapxstart, mapystart;
struct FAMMark { int32_t x, y; };
enum { AM_NUMMARKPOINTS = 10 };
extern FAMMark markpoints[AM_NUMMARKPOINTS];
extern int markpointnum;
extern TArray<mline_t> MapArrow, CheatMapArrow, CheatKey, EasyKey;

inline int32_t MTOF(int32_t v) { return int32_t((int64_t(v) * scale_mtof) >> 24); }
inline int32_t FTOM(int32_t v) { return v * scale_ftom; }

// Game-flow entry points.
void AM_StaticInit();
void AM_LevelInit();
void AM_Ticker();
bool AM_Responder(event_t *ev, bool last);
void AM_ToggleMap();
void AM_Stop();
void AM_NewResolution();
void AM_SerializeMarkers(FArchive &arc);
void AM_GetPosition(fixed_t &x, fixed_t &y);
void AM_Drawer();

// True when the map turns with the camera this frame.
bool AM_Rotating();
void AM_rotate(int32_t *x, int32_t *y, angle_t angle);
void AM_rotatePoint(int32_t *x, int32_t *y);
void AM_activateNewScale();
void AM_changeWindowLoc();
void AM_changeWindowScale();
void AM_minOutWindowScale();
void AM_maxOutWindowScale();
void AM_ScrollParchment(int32_t dx, int32_t dy);
bool AM_addMark();
bool AM_clearMarks();
void AM_ParseArrow(TArray<mline_t> &list, const char *lumpname);

// Drawing (am_draw.cpp).
bool AM_clipMline(const mline_t *ml, fline_t *fl);
void AM_drawMline(const mline_t *ml, const AMColor &color);
void AM_drawMline(const mline_t *ml, int role);
void AM_drawLineCharacter(const mline_t *lineguy, int lineguylines, int32_t scale, angle_t angle,
	const AMColor &color, int32_t x, int32_t y);
// The special predicates of the wall colours; args are the five special arguments.
bool AM_isTeleportSpecial(int special, const int *args);
bool AM_isExitSpecial(int special, const int *args);
bool AM_isTriggerSpecial(int special, const int *args);
bool AM_isLockSpecial(int special, const int *args);
bool AM_isTeleportBoundary(line_t &line);
bool AM_isExitBoundary(line_t &line);
bool AM_isTriggerBoundary(line_t &line);
bool AM_isLockBoundary(line_t &line, int *lockptr = nullptr);
bool AM_Check3DFloors(line_t *line);
// The show-all-lines state, recomputed by the am_showalllines callback.
extern bool am_showallenabled;
void AM_RecalcShowAllLines();

#endif
