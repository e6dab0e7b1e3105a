// Drawing one automap frame: the background, textured floors, the grid, the level's lines in the
// colours that tell what each line is, the players, keys, things, map markers and the player's
// marks.

#include <math.h>
#include <algorithm>
#include <vector>
#include <string.h>

#include "am_map.h"
#include "a_sectoraction.h"
#include "actor.h"
#include "c_cvars.h"
#include "colormaps.h"
#include "a_keys.h"
#include "a_pickups.h"
#include "d_net.h"
#include "d_netinf.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_3dfloors.h"
#include "p_blockmap.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_sky.h"
#include "r_state.h"
#include "r_translate.h"
#include "sbar.h"
#include "sprites.h"
#include "tables.h"
#include "textures.h"
#include "v_video.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "palentry.h"
#include "renderstyle.h"
#include "tarray.h"
#include "tflags.h"

// AM_Drawer is the entry point. It fixes the frame rectangle (f_x, f_y, f_w, f_h) and the scale
// first, then runs the passes from back to front, so that later passes paint over earlier ones.
// Level coordinates are 16.16 fixed point and are shifted right by 4 into map coordinates, where
// one map unit is 4096. Shapes made of lines are turned if the map rotates, then go through
// AM_drawMline, which clips them with AM_clipMline against the window m_x, m_y, m_x2, m_y2.
// Pictures go through DrawMarker, which does its own turning, and floors go straight to the screen
// as polygons.
EXTERN_CVAR(Int, am_cheat);
EXTERN_CVAR(Bool, am_textured);
EXTERN_CVAR(Int, am_showsubsector);
EXTERN_CVAR(Int, am_showalllines);
EXTERN_CVAR(Int, am_drawmapback);
EXTERN_CVAR(Bool, am_customcolors);
EXTERN_CVAR(Int, am_colorset);
EXTERN_CVAR(Int, am_map_secrets);
EXTERN_CVAR(Bool, am_showtriggerlines);
EXTERN_CVAR(Bool, am_showkeys);
EXTERN_CVAR(Int, am_showthingsprites);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Int, deathmatch);

// The renderer's view of a sector through its height transfer (r_bsp.h, whose names collide with the
// line specials').
sector_t *R_FakeFlat(sector_t *sec, sector_t *tempsec, int *floorlightlevel, int *ceilinglightlevel, bool back);
// Whether cheats may be used now, as the cheat commands ask it.
bool CheckCheatmode(bool printmsg);

// The verdict of AM_RecalcShowAllLines, kept between frames so that AM_drawWalls need not count
// the level's lines each time it draws.
bool am_showallenabled;

namespace
{

// One bit for each side of the window. A point beyond a corner carries two bits, and two ends that
// share a bit lie beyond the same side, so nothing between them can be visible.
enum { LEFT = 1, RIGHT = 2, BOTTOM = 4, TOP = 8 };

AActor *Camera()
{
	return players[consoleplayer].camera;
}

// Without a camera the answer is ANG90, which makes the map's turn, ANG90 minus this angle, come
// out as zero.
angle_t CameraAngle()
{
	AActor *cam = Camera();
	return cam != nullptr ? cam->angle : ANG90;
}

// The automap colour of a lock or key as the lock definitions report it, or the role's colour when
// there is none: a lock defined without a map colour gives 0, no lock at all -1.
AMColor LockColorOr(int color, int role)
{
	// Both "no colour" answers must be caught before the split into bytes, because -1 would
	// otherwise come out as white and 0 as black. A real colour such as 0xFF8000 splits into 255,
	// 128 and 0.
	if (color == 0 || color == -1)
	{
		return AMColors[role];
	}
	return AMColor::FromRGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// Takes pixels relative to the frame, with y growing downwards. The far edges are exclusive: in a
// frame 320 wide, x = 319 is inside and x = 320 already counts as RIGHT.
int PixelCode(int32_t x, int32_t y)
{
	int code = 0;
	if (y < 0) code |= TOP;
	else if (y >= f_h) code |= BOTTOM;
	if (x < 0) code |= LEFT;
	else if (x >= f_w) code |= RIGHT;
	return code;
}

}	// namespace

// Turns a map line into frame pixels and cuts it to the frame. It returns false when nothing is
// visible, and fl may then hold half-clipped values that must not be drawn. The result does not
// include f_x and f_y; AM_drawMline adds those.
bool AM_clipMline(const mline_t *ml, fline_t *fl)
{
	int outcode1 = 0, outcode2 = 0;

	// Rejection in map space first, before any multiplication.
	if (ml->a.y > m_y2) outcode1 = TOP;
	else if (ml->a.y < m_y) outcode1 = BOTTOM;
	if (ml->b.y > m_y2) outcode2 = TOP;
	else if (ml->b.y < m_y) outcode2 = BOTTOM;
	if (outcode1 & outcode2) return false;
	// The y bits were tested alone first, so many lines are dropped before their x is looked at.
	// Here the x bits join them for the second test.
	if (ml->a.x < m_x) outcode1 |= LEFT;
	else if (ml->a.x > m_x2) outcode1 |= RIGHT;
	if (ml->b.x < m_x) outcode2 |= LEFT;
	else if (ml->b.x > m_x2) outcode2 |= RIGHT;
	if (outcode1 & outcode2) return false;

	// Map y grows upwards and screen y downwards, hence the subtraction from f_h. A point exactly
	// on m_y lands on pixel row f_h, one past the last, so the codes have to be worked out again
	// in pixels.
	fl->a.x = MTOF(ml->a.x - m_x);
	fl->a.y = f_h - MTOF(ml->a.y - m_y);
	fl->b.x = MTOF(ml->b.x - m_x);
	fl->b.y = f_h - MTOF(ml->b.y - m_y);
	outcode1 = PixelCode(fl->a.x, fl->a.y);
	outcode2 = PixelCode(fl->b.x, fl->b.y);
	if (outcode1 & outcode2) return false;

	// Each pass moves one outside end onto a frame edge and recodes it. An end beyond a corner may
	// need two passes, one for each side.
	while (outcode1 | outcode2)
	{
		int outside = outcode1 ? outcode1 : outcode2;
		int32_t dx, dy;
		struct { int32_t x, y; } tmp;
		// The two ends cannot share the TOP bit here, so their y values differ. For a = (0, -10)
		// and b = (100, 40), dy is -50 and dx is 100, so x becomes 0 + 100 * -10 / -50 = 20 on row
		// 0. The product is taken in 64 bits because ends far outside the frame can overflow 32.
		if (outside & TOP)
		{
			dy = fl->a.y - fl->b.y;
			dx = fl->b.x - fl->a.x;
			tmp.x = fl->a.x + int32_t(int64_t(dx) * fl->a.y / (dy != 0 ? dy : 1));
			tmp.y = 0;
		}
		else if (outside & BOTTOM)
		{
			dy = fl->a.y - fl->b.y;
			dx = fl->b.x - fl->a.x;
			tmp.x = fl->a.x + int32_t(int64_t(dx) * (fl->a.y - f_h) / (dy != 0 ? dy : 1));
			tmp.y = f_h - 1;
		}
		else if (outside & RIGHT)
		{
			// With f_w = 320, a = (100, 50) and b = (420, 210), y becomes 50 + 160 * 219 / 320 =
			// 159 in column 319.
			dy = fl->b.y - fl->a.y;
			dx = fl->b.x - fl->a.x;
			tmp.y = fl->a.y + int32_t(int64_t(dy) * (f_w - 1 - fl->a.x) / (dx != 0 ? dx : 1));
			tmp.x = f_w - 1;
		}
		else
		{
			dy = fl->b.y - fl->a.y;
			dx = fl->b.x - fl->a.x;
			tmp.y = fl->a.y + int32_t(int64_t(dy) * (-fl->a.x) / (dx != 0 ? dx : 1));
			tmp.x = 0;
		}
		// The crossing point is always computed from a, but it lies on the same line whichever end
		// was outside, so it can replace either one.
		if (outside == outcode1)
		{
			fl->a.x = tmp.x;
			fl->a.y = tmp.y;
			outcode1 = PixelCode(fl->a.x, fl->a.y);
		}
		else
		{
			fl->b.x = tmp.x;
			fl->b.y = tmp.y;
			outcode2 = PixelCode(fl->b.x, fl->b.y);
		}
		// Moving an end can show that the line only passes a corner of the frame. Both ends then
		// share a side and the line is dropped.
		if (outcode1 & outcode2) return false;
	}
	return true;
}

void AM_drawMline(const mline_t *ml, const AMColor &color)
{
	fline_t fl;
	if (AM_clipMline(ml, &fl))
	{
		screen->DrawLine(f_x + fl.a.x, f_y + fl.a.y, f_x + fl.b.x, f_y + fl.b.y, color.paletteIndex, color.rgb);
	}
}

void AM_drawMline(const mline_t *ml, int role)
{
	AM_drawMline(ml, AMColors[role]);
}

static void AM_drawGrid(int role)
{
	// A turned window needs more grid than an upright one, so the lines cover a square whose side
	// is the window's diagonal. A window of 3000 by 4000 has a diagonal of 5000, which gives 1000
	// extra on the left and right and 500 above and below.
	int32_t diag = int32_t(sqrt(double(m_w) * m_w + double(m_h) * m_h));
	int32_t extx = (diag - m_w) / 2, exty = (diag - m_h) / 2;
	// 0x80000 is 128 map units of 4096 each, the size of a blockmap block. Lines are counted from
	// the blockmap's origin, so the grid shows the real block borders.
	const int32_t block = 0x80000;
	int32_t originx = bmaporgx >> 4, originy = bmaporgy >> 4;

	// The steps are counted in 64 bits so that a window reaching the end of the 32-bit range still
	// ends the loop instead of wrapping round below its end.
	int64_t start = int64_t(m_x) - extx;
	int64_t r = (start - originx) % block;
	if (r != 0) start += block - r;
	for (int64_t x = start; x < int64_t(m_x) + diag - extx; x += block)
	{
		mline_t ml;
		ml.a.x = fixed_t(x);
		ml.b.x = fixed_t(x);
		ml.a.y = m_y - exty;
		ml.b.y = m_y + diag - exty;
		// The ends are turned only after the line has been laid out upright; the spacing above
		// would make no sense in turned coordinates.
		if (AM_Rotating())
		{
			AM_rotatePoint(&ml.a.x, &ml.a.y);
			AM_rotatePoint(&ml.b.x, &ml.b.y);
		}
		AM_drawMline(&ml, role);
	}

	start = int64_t(m_y) - exty;
	r = (start - originy) % block;
	if (r != 0) start += block - r;
	for (int64_t y = start; y < int64_t(m_y) + diag - exty; y += block)
	{
		mline_t ml;
		ml.a.x = m_x - extx;
		ml.b.x = m_x + diag - extx;
		ml.a.y = fixed_t(y);
		ml.b.y = fixed_t(y);
		if (AM_Rotating())
		{
			AM_rotatePoint(&ml.a.x, &ml.a.y);
			AM_rotatePoint(&ml.b.x, &ml.b.y);
		}
		AM_drawMline(&ml, role);
	}
}

// ---------------------------------------------------------------------------------------------
// What a line is

bool AM_isTeleportSpecial(int special, const int *)
{
	// The unnamed argument pointer is there to fit AMSpecialPredicate, so that this test and its
	// siblings can be passed to AM_checkSpecialBoundary.
	return special == Teleport_ZombieChanger || special == Teleport || special == Teleport_NoFog ||
		special == Teleport_Line;
}

bool AM_isExitSpecial(int special, const int *)
{
	return special == Teleport_NewMap || special == Teleport_EndGame || special == Exit_Normal ||
		special == Exit_Secret;
}

bool AM_isTriggerSpecial(int special, const int *)
{
	// The range check protects the table lookup below, since the number may come from a sector
	// action as well as from a line. Plain doors are refused, so with trigger lines shown they
	// keep their ordinary wall colours.
	if (special < 0 || special > 255) return false;
	const FLineSpecial *spec = LineSpecialsInfo[special];
	return spec != nullptr && spec->max_args >= 0 && special != Door_Close && special != Door_Open &&
		special != Door_Raise && special != Door_Animated && special != Generic_Door &&
		special != Door_CloseWaitOpen;
}

bool AM_isLockSpecial(int special, const int *args)
{
	// Three of these specials count as locked whatever their arguments, while the other three need
	// a non-zero lock argument. The argument positions must stay in step with the switch in
	// AM_isLockBoundary, which reads the lock number from the same places.
	return special == Door_LockedRaise || special == ACS_LockedExecute || special == ACS_LockedExecuteDoor ||
		(special == Door_Animated && args[3] != 0) || (special == Generic_Door && args[4] != 0) ||
		(special == QS_Execute && args[2] != 0);
}

typedef bool (*AMSpecialPredicate)(int special, const int *args);

// Finds the first action in the sector's chain that satisfies pred and that the console player's
// body can trigger. With useonly set, actions not activated by use are passed over.
static bool AM_checkSectorActions(sector_t *sector, AMSpecialPredicate pred, int *special, const int **args,
	bool useonly)
{
	AActor *body = players[consoleplayer].mo;
	// A chain that a script linked back onto itself is walked once round, not for ever: a second
	// walker at half the pace is caught up only inside a loop. (The map only looks; cutting the
	// loop is the game's business.)
	ASectorAction *behind = sector->SecActTarget;
	int steps = 0;
	for (ASectorAction *action = sector->SecActTarget; action != nullptr; action = action->NextAction())
	{
		// Both walkers start on the first action, so the comparison means something only after the
		// first step. With two actions linked in a ring, the walkers meet after three steps, when
		// both have been seen.
		if (steps > 0 && action == behind)
		{
			break;
		}
		if ((action->IsActivatedByUse() || !useonly) && pred(action->special, action->args) &&
			action->CanTrigger(body))
		{
			*special = action->special;
			*args = action->args;
			return true;
		}
		// After n steps this walker stands at entry n / 2, which in a chain without a loop is
		// always behind the current one.
		if (++steps % 2 == 0)
		{
			behind = behind->NextAction();
		}
	}
	return false;
}

// Asks the line's own special first, then the actions of the front sector, then those of the back
// sector, and stops at the first match. The pointer given back through args refers to the line's
// or action's own arguments and is no copy. Both outputs are written only on a match.
static bool AM_checkSpecialBoundary(line_t &line, AMSpecialPredicate pred, int *special = nullptr,
	const int **args = nullptr)
{
	int s;
	const int *a;
	// Callers that want only yes or no pass nothing, and these locals take the unwanted results.
	if (special == nullptr) special = &s;
	if (args == nullptr) args = &a;
	if ((line.activation & 0x4DB) && pred(line.special, line.args))
	{
		*special = line.special;
		*args = line.args;
		return true;
	}
	// A one-sided line cannot be crossed into its sector, so there only actions activated by use
	// are counted.
	if (line.frontsector != nullptr &&
		AM_checkSectorActions(line.frontsector, pred, special, args, line.backsector == nullptr))
	{
		return true;
	}
	return line.backsector != nullptr && AM_checkSectorActions(line.backsector, pred, special, args, false);
}

bool AM_isTeleportBoundary(line_t &line)
{
	return AM_checkSpecialBoundary(line, AM_isTeleportSpecial);
}

bool AM_isExitBoundary(line_t &line)
{
	return AM_checkSpecialBoundary(line, AM_isExitSpecial);
}

bool AM_isTriggerBoundary(line_t &line)
{
	return AM_checkSpecialBoundary(line, AM_isTriggerSpecial);
}

// A lock number set on the line itself wins over any special. lockptr may be null, and it is
// written only when the answer is true.
bool AM_isLockBoundary(line_t &line, int *lockptr)
{
	if (line.locknumber != 0)
	{
		if (lockptr != nullptr) *lockptr = line.locknumber;
		return true;
	}
	int special;
	const int *args;
	if (!AM_checkSpecialBoundary(line, AM_isLockSpecial, &special, &args))
	{
		return false;
	}
	if (lockptr != nullptr)
	{
		switch (special)
		{
		case Door_LockedRaise:
		case Door_Animated: *lockptr = args[3]; break;
		case QS_Execute: *lockptr = args[2]; break;
		// Reached by the two ACS specials and Generic_Door, which keep the lock in their fifth
		// argument.
		default: *lockptr = args[4]; break;
		}
	}
	return true;
}

// Only sectors that were secret at some time matter. With am_map_secrets at 0 the answer is always
// false. Any other value shows secrets already found, and 2 also shows those not yet found, unless
// the line carries ML_SECRET, which would give the hiding place away.
static bool AM_CheckSecret(line_t &line)
{
	if (!AMColors.isValid(AMC_SecretSectorColor))
	{
		return false;
	}
	for (sector_t *sec : { line.frontsector, line.backsector })
	{
		if (sec == nullptr || !sec->wasSecret()) continue;
		if (am_map_secrets != 0 && !sec->isSecret()) return true;
		if (am_map_secrets == 2 && !(line.flags & ML_SECRET)) return true;
	}
	return false;
}

// The 3D floors that count for the map: existing ones that are not invisible.
static void Counting3DFloors(sector_t *sec, TArray<F3DFloor *> &out)
{
	// The caller's array is emptied even when the sector has no 3D floors, so its size can be
	// trusted as a count.
	out.Clear();
	if (sec == nullptr || sec->e == nullptr) return;
	for (F3DFloor *ff : sec->e->XFloor.ffloors)
	{
		if ((ff->flags & FF_EXISTS) && ff->alpha != 0) out.Push(ff);
	}
}

bool AM_Check3DFloors(line_t *line)
{
	if (line->frontsector == nullptr || line->backsector == nullptr) return false;
	// Most lines have no 3D floors on either side, and this leaves before the two arrays are
	// filled.
	if (line->frontsector->e->XFloor.ffloors.Size() == 0 && line->backsector->e->XFloor.ffloors.Size() == 0)
	{
		return false;
	}
	TArray<F3DFloor *> front, back;
	Counting3DFloors(line->frontsector, front);
	Counting3DFloors(line->backsector, back);
	// Different counts settle the matter. With equal counts, each front floor must have a back
	// floor with the same control sector and flags; their order does not matter.
	if (front.Size() != back.Size()) return true;
	for (F3DFloor *ff : front)
	{
		bool found = false;
		for (F3DFloor *bf : back)
		{
			if (bf->model == ff->model && bf->flags == ff->flags)
			{
				found = true;
				break;
			}
		}
		if (!found) return true;
	}
	return false;
}

// Decides whether so many of the level's lines are hidden that they should be shown anyway.
// am_showalllines is a percentage: 0 always shows them, a negative value never does.
void AM_RecalcShowAllLines()
{
	int value = am_showalllines;
	if (value <= 0 || numlines <= 0 || lines == nullptr)
	{
		am_showallenabled = (value == 0);
		return;
	}
	// Sectors that give another sector its heights: marked once, so the count stays linear on big maps.
	std::vector<bool> heightControl(numsectors > 0 ? numsectors : 0, false);
	for (int s = 0; s < numsectors; ++s)
	{
		sector_t *control = sectors[s].heightsec;
		// heightsec is checked to point into the sectors array, because its distance from the
		// start becomes the index into heightControl.
		if (control != nullptr && control >= sectors && control < sectors + numsectors)
		{
			heightControl[control - sectors] = true;
		}
	}
	int total = 0, hidden = 0;
	for (int i = 0; i < numlines; ++i)
	{
		line_t &line = lines[i];
		// Lines with the same sector on both sides, and lines fronting sectors that only control
		// 3D floors or heights elsewhere, are no part of the visible layout and would distort the
		// percentage.
		if (line.frontsector == line.backsector) continue;
		sector_t *front = line.frontsector;
		if (front != nullptr && front->e != nullptr && front->e->XFloor.attached.Size() > 0) continue;
		if (front != nullptr && front >= sectors && front < sectors + numsectors && heightControl[front - sectors]) continue;
		++total;
		if (line.flags & ML_DONTDRAW) ++hidden;
	}
	// Every line left out of the count: nothing is hidden to show.
	am_showallenabled = total > 0 && hidden * 100 / total >= value;
}

// Compares the plane equations rather than a height, so two slopes that meet at one point still
// count as different.
static bool PlanesDiffer(const secplane_t &a, const secplane_t &b)
{
	return a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d;
}

static void AM_drawWalls(bool allmap)
{
	// Lines marked ML_DONTDRAW appear for cheat values 1 to 3. Otherwise they need
	// am_showallenabled, and then only while CheckCheatmode(false) returns false.
	bool showhidden = (am_cheat != 0 && am_cheat < 4) || (am_showallenabled && !CheckCheatmode(false));
	for (int i = 0; i < numlines; ++i)
	{
		line_t &line = lines[i];
		mline_t l;
		l.a.x = line.v1->x >> 4;
		l.a.y = line.v1->y >> 4;
		l.b.x = line.v2->x >> 4;
		l.b.y = line.v2->y >> 4;
		if (AM_Rotating())
		{
			AM_rotatePoint(&l.a.x, &l.a.y);
			AM_rotatePoint(&l.b.x, &l.b.y);
		}

		if (am_cheat != 0 || (line.flags & ML_MAPPED))
		{
			if ((line.flags & ML_DONTDRAW) && !showhidden) continue;
			int lock;
			// The first matching case decides the colour, so the order is a ranking. The test for
			// a missing back sector must stay ahead of the plane comparisons, which read the back
			// sector.
			if (AM_CheckSecret(line))
			{
				AM_drawMline(&l, AMC_SecretSectorColor);
			}
			else if (line.flags & ML_SECRET)
			{
				// A seen secret line is drawn as an ordinary wall, and so ends the chain before a
				// teleport, lock or height colour could betray it. Only a cheat shows it in its
				// own colour, and only if it has two sides.
				AM_drawMline(&l, am_cheat != 0 && line.backsector != nullptr ? AMC_SecretWallColor : AMC_WallColor);
			}
			else if (AMColors.isValid(AMC_IntraTeleportColor) && AM_isTeleportBoundary(line))
			{
				AM_drawMline(&l, AMC_IntraTeleportColor);
			}
			else if (AMColors.isValid(AMC_InterTeleportColor) && AM_isExitBoundary(line))
			{
				AM_drawMline(&l, AMC_InterTeleportColor);
			}
			else if (AM_isLockBoundary(line, &lock))
			{
				// The colour of the particular lock is used only if the colour set asks for it;
				// otherwise all locks look alike.
				AM_drawMline(&l, AMColors.showLocks ? LockColorOr(P_GetMapColorForLock(lock), AMC_LockedColor)
					: AMColors[AMC_LockedColor]);
			}
			else if (am_showtriggerlines && AMColors.isValid(AMC_SpecialWallColor) &&
				AM_isTriggerBoundary(line))
			{
				AM_drawMline(&l, AMC_SpecialWallColor);
			}
			else if (line.backsector == nullptr)
			{
				AM_drawMline(&l, AMC_WallColor);
			}
			else if (PlanesDiffer(line.backsector->floorplane, line.frontsector->floorplane))
			{
				AM_drawMline(&l, AMC_FDWallColor);
			}
			else if (PlanesDiffer(line.backsector->ceilingplane, line.frontsector->ceilingplane))
			{
				AM_drawMline(&l, AMC_CDWallColor);
			}
			else if (AM_Check3DFloors(&line))
			{
				AM_drawMline(&l, AMC_EFWallColor);
			}
			else if (am_cheat > 0 && am_cheat < 4)
			{
				AM_drawMline(&l, AMC_TSWallColor);
			}
		}
		else if (allmap)
		{
			if ((line.flags & ML_DONTDRAW) && !showhidden) continue;
			AM_drawMline(&l, AMC_NotSeenColor);
		}
	}
}

// The floors of the seen areas, textured and scaled like the map (the full map only).
static void AM_drawSubsectors()
{
	// Static so that its memory is reused from one subsector to the next and from frame to frame.
	static TArray<float> points;
	float scale = float(scale_mtof);
	angle_t rotation;
	sector_t tempsec;
	int floorlight, ceilinglight;

	for (int i = 0; i < numsubsectors; ++i)
	{
		subsector_t &sub = subsectors[i];
		if (sub.flags & 4) continue;
		bool seen = (sub.flags & SSECF_DRAWN) && !(sub.sector->MoreFlags & SECF_HIDDEN);
		if (!seen && am_cheat == 0) continue;

		points.Resize(sub.numlines * 2);
		for (DWORD j = 0; j < sub.numlines; ++j)
		{
			int32_t x = sub.firstline[j].v1->x >> 4, y = sub.firstline[j].v1->y >> 4;
			if (AM_Rotating())
			{
				AM_rotatePoint(&x, &y);
			}
			// The divisor 2^24 removes the 12 fraction bits of the map coordinate and the 12 of
			// scale_mtof. With scale_mtof at 8192, a point 100 map units (409600) from the left
			// edge lands 200 pixels in.
			points[j * 2] = f_x + (float(x - m_x) * scale / float(1 << 24));
			points[j * 2 + 1] = f_y + (f_h - (float(y - m_y) * scale / float(1 << 24)));
		}

		sector_t *orgsec = sub.render_sector != nullptr ? sub.render_sector : sub.sector;
		sector_t *sec = R_FakeFlat(orgsec, &tempsec, &floorlight, &ceilinglight, false);
		FTextureID maptex = sec->GetTexture(sector_t::floor);
		// The plane's look comes from this sector and side, unless a 3D floor below the eye covers it.
		const sector_t *planesec = sec;
		int planepos = sector_t::floor;
		FDynamicColormap *colormap = sec->ColorMap;
		int light = floorlight;
		if (sec->e != nullptr && sec->e->XFloor.ffloors.Size() > 0)
		{
			secplane_t *plane = &sec->floorplane;
			// A sloped plane has a different height at every point, so one reference point must
			// serve for all comparisons: the eye if it is in this sector, otherwise the sector's
			// sound origin. The test uses orgsec because sec may be the changed copy from
			// R_FakeFlat.
			const bool inview = viewsector == orgsec;
			const fixed_t refx = inview ? viewx : sec->soundorg[0];
			const fixed_t refy = inview ? viewy : sec->soundorg[1];
			const fixed_t eye = viewz;
			const fixed_t floorz = sec->floorplane.ZatPoint(refx, refy);
			const fixed_t ceilingz = sec->ceilingplane.ZatPoint(refx, refy);
			for (F3DFloor *rover : sec->e->XFloor.ffloors)
			{
				if (!(rover->flags & F3D_Exists) || !(rover->flags & F3D_RenderPlanes)
					|| (rover->flags & F3D_Fog) || rover->alpha == 0)
				{
					continue;
				}
				const fixed_t top = rover->top.plane->ZatPoint(refx, refy);
				// The loop expects the 3D floors in order from top to bottom. It skips those above
				// the ceiling, stops at the first one below the floor, and otherwise takes the
				// first top under the eye, which is the highest one the viewer looks down on.
				if (top > ceilingz) continue;
				if (top < floorz) break;
				if (top < eye)
				{
					maptex = *rover->top.texture;
					plane = rover->top.plane;
					planesec = rover->top.model;
					// The top of a 3D floor is normally the ceiling of its control sector, but
					// with inverted planes it is the floor. Offsets, scale and angle must be read
					// from that same side.
					planepos = (rover->flags & F3D_InvertPlanes) ? sector_t::floor : sector_t::ceiling;
					break;
				}
			}
			lightlist_t *ll = P_GetPlaneLight(sec, plane, false);
			if (ll != nullptr && ll->p_lightlevel != nullptr)
			{
				light = *ll->p_lightlevel;
			}
			if (ll != nullptr && ll->extra_colormap != nullptr)
			{
				colormap = ll->extra_colormap;
			}
		}
		if (maptex == skyflatnum) continue;
		fixed_t scalex = planesec->GetXScale(planepos), scaley = planesec->GetYScale(planepos);
		int32_t originx = -planesec->GetXOffset(planepos) >> 4;
		int32_t originy = planesec->GetYOffset(planepos) >> 4;
		rotation = 0 - planesec->GetAngle(planepos);

		if (rotation != 0)
		{
			// The texture's origin has to turn with the texture, or the pattern would shift
			// against the floor's outline.
			AM_rotate(&originx, &originy, rotation);
		}
		if (AM_Rotating())
		{
			// Adds the map's own turn, which brings the camera's direction to straight up, so the
			// pattern stays fixed to the vertices turned above.
			rotation += ANG90 - CameraAngle();
			AM_rotatePoint(&originx, &originy);
		}
		double ox = double(f_x + (float(originx - m_x) * scale / float(1 << 24)));
		double oy = double(f_y + (f_h - (float(originy - m_y) * scale / float(1 << 24))));

		if (!seen && colormap != nullptr)
		{
			// Areas shown only by the cheat are tinted.
			PalEntry c = colormap->Color;
			// Moves the sector's colour halfway towards 255, 200, 160, so white becomes 255, 227,
			// 207. Desaturation is pushed up as well: 0 becomes 192.
			colormap = GetSpecialLights(PalEntry(uint8_t((c.GetRed() + 255) / 2), uint8_t((c.GetGreen() + 200) / 2), uint8_t((c.GetBlue() + 160) / 2)), colormap->Fade,
				255 - (255 - colormap->Desaturate) / 4);
			// Squeezes all light levels into a narrow bright band, so dark unseen areas can still
			// be read: 0 becomes 187, 160 becomes 197 and 255 becomes 203.
			light = (light + 3000) / 16;
		}

		FTexture *pic = TexMan(maptex);
		if (pic == nullptr || pic->UseType == TEXUSE_Null) continue;
		// Both scales are divisors in the call below.
		if (scalex == 0 || scaley == 0) continue;
		// The last scale factors are pixels per texel. With scale_mtof at 8192 and a texture scale
		// of 1.0 this is 8192 / 4096 = 2; a texture scale of 2.0 halves it to 1.
		screen->FillSimplePoly(pic, &points[0], int(sub.numlines), ox, oy,
			scale / (float(scalex) / 65536.f * 4096.f), scale / (float(scaley) / 65536.f * 4096.f), rotation,
			colormap, light);
	}
}

// One seg of a subsector, from its start vertex to its end vertex.
static void AM_drawSeg(seg_t *seg, const AMColor &color)
{
	mline_t ml;
	ml.a.x = seg->v1->x >> 4;
	ml.a.y = seg->v1->y >> 4;
	ml.b.x = seg->v2->x >> 4;
	ml.b.y = seg->v2->y >> 4;
	if (AM_Rotating())
	{
		AM_rotatePoint(&ml.a.x, &ml.a.y);
		AM_rotatePoint(&ml.b.x, &ml.b.y);
	}
	AM_drawMline(&ml, color);
}

// One piece of a polyobject's outline, from its start point to its end point.
static void AM_drawPolySeg(FPolySeg *seg, const AMColor &color)
{
	mline_t ml;
	ml.a.x = seg->pointA.x >> 4;
	ml.a.y = seg->pointA.y >> 4;
	ml.b.x = seg->pointB.x >> 4;
	ml.b.y = seg->pointB.y >> 4;
	if (AM_Rotating())
	{
		AM_rotatePoint(&ml.a.x, &ml.a.y);
		AM_rotatePoint(&ml.b.x, &ml.b.y);
	}
	AM_drawMline(&ml, color);
}

// The outline of the subsector am_showsubsector names, with the polyobject pieces inside it, for
// finding map faults.
static void AM_showSS()
{
	int ss = am_showsubsector;
	if (ss < 0 || ss >= numsubsectors) return;
	AMColor yellow = AMColor::FromRGB(255, 255, 0);
	subsector_t &sub = subsectors[ss];
	for (DWORD i = 0; i < sub.numlines; ++i)
	{
		AM_drawSeg(&sub.firstline[i], yellow);
	}
	// The subsectorlinks lists read below depend on this call, so it has to come before the loop.
	PO_LinkToSubsectors();
	AMColor red = AMColor::FromRGB(255, 0, 0);
	for (int i = 0; i < po_NumPolyobjs; ++i)
	{
		for (FPolyNode *node = polyobjs[i].subsectorlinks; node != nullptr; node = node->snext)
		{
			// A polyobject can be split over several subsectors, with one node for each. Only the
			// pieces lying in the chosen one are drawn.
			if (node->subsector != &sub) continue;
			for (unsigned j = 0; j < node->segs.Size(); ++j)
			{
				AM_drawPolySeg(&node->segs[j], red);
			}
		}
	}
}

// Covers the frame from the screen's corner without adding f_x and f_y, so it suits only the full
// map, where both are zero.
static void AM_clearFB(const AMColor &color)
{
	bool drawpic = false;
	FTexture *back = nullptr;
	extern FTextureID AM_MapBack();
	FTextureID mapback = AM_MapBack();
	if (mapback.isValid() && am_drawmapback != 0)
	{
		drawpic = true;
		// Value 2 makes the picture depend on the colours in use: it appears with colour set 3, or
		// when custom colours are on and MAPINFO defined them. Other non-zero values always use
		// it.
		if (am_drawmapback == 2 && !(am_customcolors && AMMod.definedByMapinfo))
		{
			drawpic = (am_colorset == 3);
		}
	}
	if (!drawpic)
	{
		screen->Clear(0, 0, f_w, f_h, color.paletteIndex, color.rgb);
		return;
	}
	back = TexMan[mapback];
	if (back == nullptr) return;
	int pwidth = back->GetWidth(), pheight = back->GetHeight();
	// The size is the step of the loops below, which would never end with a step of zero.
	if (pwidth <= 0 || pheight <= 0) return;
	for (int y = mapystart >> 12; y < f_h; y += pheight)
	{
		for (int x = mapxstart >> 12; x < f_w; x += pwidth)
		{
			// The zero offsets override the picture's own, so the tiles join without gaps. The
			// clip at f_h keeps the last row off the status bar.
			screen->DrawTexture(back, x, y, DrawTag_ClipBottom, f_h, DrawTag_TopOffset, 0, DrawTag_LeftOffset, 0,
				DrawTag_End);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Players, keys, things, markers and marks

namespace
{

// The tip lies on the positive x axis, so the shape points east at angle 0. Its units are 4096 to
// 1, and AM_drawLineCharacter scales it to size.
const mline_t thintriangle_guy[] = {
	{ { -2048, -2867 }, { 4096, 0 } },
	{ { 4096, 0 }, { -2048, 2867 } },
	{ { -2048, 2867 }, { -2048, -2867 } },
};

// Reaches 1.0 from the centre on each side, so scaling it by an actor's radius gives exactly that
// actor's box.
const mline_t thingbox[] = {
	{ { -4096, -4096 }, { 4096, -4096 } },
	{ { 4096, -4096 }, { 4096, 4096 } },
	{ { 4096, 4096 }, { -4096, 4096 } },
	{ { -4096, 4096 }, { -4096, -4096 } },
};

const PClass *KeyClass()
{
	static const PClass *key = nullptr;
	static bool looked = false;
	// The lookup happens once, and a failed one is remembered too. A first call made before the
	// class exists would therefore leave keys unrecognised from then on.
	if (!looked)
	{
		key = PClass::FindClass("Key");
		looked = true;
	}
	return key;
}

bool IsKey(AActor *t)
{
	const PClass *key = KeyClass();
	return key != nullptr && t->IsKindOf(key);
}

AMColor KeyColor(AActor *key)
{
	return LockColorOr(P_GetMapColorForKey(static_cast<AInventory *>(key)), AMC_ThingColor_CountItem);	// keys are items
}

}	// namespace

// Scales, turns and then moves the shape, in that order, because the turn is about the shape's own
// origin. A scale of 0 means the shape is already in map units; otherwise 4096 is full size. The
// position must already be turned if the map rotates, and angle must include the map's turn.
void AM_drawLineCharacter(const mline_t *lineguy, int lineguylines, int32_t scale, angle_t angle,
	const AMColor &color, int32_t x, int32_t y)
{
	for (int i = 0; i < lineguylines; ++i)
	{
		mline_t l = lineguy[i];
		if (scale != 0)
		{
			l.a.x = int32_t((int64_t(l.a.x) * scale) >> 12);
			l.a.y = int32_t((int64_t(l.a.y) * scale) >> 12);
			l.b.x = int32_t((int64_t(l.b.x) * scale) >> 12);
			l.b.y = int32_t((int64_t(l.b.y) * scale) >> 12);
		}
		if (angle != 0)
		{
			AM_rotate(&l.a.x, &l.a.y, angle);
			AM_rotate(&l.b.x, &l.b.y, angle);
		}
		l.a.x += x;
		l.a.y += y;
		l.b.x += x;
		l.b.y += y;
		AM_drawMline(&l, color);
	}
}

static void AM_drawPlayers()
{
	// Under these settings AM_drawThings shows the actors as sprites, players' bodies among them,
	// so arrows would only cover them. The cheat test matches the one in AM_Drawer.
	if (am_cheat >= 2 && am_cheat != 4 && am_showthingsprites > 0)
	{
		return;
	}
	AActor *cam = Camera();
	if (!multiplayer)
	{
		if (cam == nullptr) return;
		int32_t x = cam->X() >> 4, y = cam->Y() >> 4;
		angle_t angle;
		if (AM_Rotating())
		{
			// On a rotating map the camera's direction is up by definition, so the arrow never
			// turns.
			angle = ANG90;
			AM_rotatePoint(&x, &y);
		}
		else
		{
			angle = cam->angle;
		}
		const TArray<mline_t> &arrow = (am_cheat != 0 && CheatMapArrow.Size() > 0) ? CheatMapArrow : MapArrow;
		if (arrow.Size() > 0)
		{
			AM_drawLineCharacter(&arrow[0], int(arrow.Size()), 0, angle, AMColors[AMC_YourColor], x, y);
		}
		return;
	}

	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		player_t &p = players[i];
		if (!playeringame[i] || p.mo == nullptr) continue;
		if ((dmflags2 & DF2_NO_AUTOMAP_ALLIES) && i != consoleplayer) continue;
		// Without a body of its own the console player has no teammates to see.
		AActor *me = players[consoleplayer].mo;
		// In deathmatch an opponent's position stays hidden. Only teammates and the player being
		// watched through the camera appear, except in demo playback.
		if (deathmatch && !demoplayback && (me == nullptr || !me->IsTeammate(p.mo)) &&
			(cam == nullptr || cam->player != &p))
		{
			continue;
		}
		AMColor color;
		// A partly transparent player gets a colour near the background, so the map does not undo
		// the invisibility.
		if (p.mo->alpha < FRACUNIT)
		{
			color = AMColors[AMC_AlmostBackgroundColor];
		}
		else
		{
			// The colour the scoreboard shows: a team's own colour in team play, a colour set's
			// representative colour otherwise.
			uint32_t c = D_GetPlayerRGB(i);
			color = AMColor::FromRGB(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
		}
		int32_t x = p.mo->X() >> 4, y = p.mo->Y() >> 4;
		angle_t angle = p.mo->angle;
		if (AM_Rotating())
		{
			AM_rotatePoint(&x, &y);
			// A player facing the same way as the camera ends up at ANG90, pointing up like the
			// map.
			angle -= CameraAngle() - ANG90;
		}
		if (MapArrow.Size() > 0)
		{
			AM_drawLineCharacter(&MapArrow[0], int(MapArrow.Size()), 0, angle, color, x, y);
		}
	}
}

static void AM_drawKeys()
{
	const PClass *key = KeyClass();
	if (key == nullptr || EasyKey.Size() == 0) return;
	TThinkerIterator<AActor> it;
	while (AActor *t = it.Next())
	{
		// A key without MF_SPECIAL cannot be picked up, for instance because somebody already
		// carries it.
		if (!t->IsKindOf(key) || !(t->flags & MF_SPECIAL)) continue;
		int32_t x = t->X() >> 4, y = t->Y() >> 4;
		if (AM_Rotating())
		{
			AM_rotatePoint(&x, &y);
		}
		AM_drawLineCharacter(&EasyKey[0], int(EasyKey.Size()), 0, 0, KeyColor(t), x, y);
	}
}

// Expects x and y in map units before any rotation, since it turns them itself; passing turned
// values would turn them twice. A missing or null texture draws nothing, so callers need not
// check. yadjust is in pixels.
static void DrawMarker(FTexture *tex, int32_t x, int32_t y, int yadjust, bool flip, fixed_t xscale, fixed_t yscale,
	int translation, fixed_t alpha, DWORD fillcolor, FRenderStyle renderstyle)
{
	if (tex == nullptr || tex->UseType == TEXUSE_Null) return;
	if (AM_Rotating())
	{
		AM_rotatePoint(&x, &y);
	}
	double sx = f_x + MTOF(x - m_x);
	double sy = f_y + f_h + yadjust - MTOF(y - m_y);
	// xscale is 16.16: a picture 16 wide with CleanXfac 2 and a scale of 0.5 is drawn 16 pixels
	// wide. Nothing here depends on the zoom, so a caller that wants zooming must put it into the
	// scale.
	int destwidth = int((int64_t(tex->GetScaledWidth() * CleanXfac) * xscale) >> 16);
	int destheight = int((int64_t(tex->GetScaledHeight() * CleanYfac) * yscale) >> 16);
	screen->DrawTexture(tex, sx, sy,
		DrawTag_DestWidth, destwidth,
		DrawTag_DestHeight, destheight,
		DrawTag_ClipTop, f_y,
		DrawTag_ClipBottom, f_y + f_h,
		DrawTag_ClipLeft, f_x,
		DrawTag_ClipRight, f_x + f_w,
		DrawTag_MirrorX, int(flip),
		DrawTag_Translation, TranslationToTable(translation),
		DrawTag_Alpha, int(alpha),
		DrawTag_FillColor, int(fillcolor),
		DrawTag_RenderStyle, renderstyle.AsDWORD,
		DrawTag_End);
}

static void AM_drawThings()
{
	AActor *cam = Camera();
	angle_t camangle = CameraAngle();
	bool easykey = G_SkillProperty(SKILLP_EasyKey) != 0;
	for (int i = 0; i < numsectors; ++i)
	{
		for (AActor *t = sectors[i].thinglist; t != nullptr; t = t->sectorNext)
		{
			// With am_cheat at 0 this function runs only for the scanner, which therefore does not
			// reveal actors marked as not for the automap.
			if (am_cheat < 1 && (t->flags6 & MF6_NOTONAUTOMAP)) continue;
			int32_t x = t->X() >> 4, y = t->Y() >> 4;

			if (am_showthingsprites > 0 && t->sprite > 0 && t->sprite < sprites.Size())
			{
				FTexture *texture = nullptr;
				bool flip = false;
				// Falls back step by step until a texture is found: 3 uses the current frame and
				// the actor's direction, 2 the current frame from the first rotation, and 1 the
				// sprite's first frame.
				for (int show = am_showthingsprites; show > 0 && texture == nullptr; --show)
				{
					const spritedef_t &sprite = sprites[t->sprite];
					unsigned frameindex = unsigned(sprite.spriteframes) + (show > 1 ? t->frame : 0);
					if (frameindex >= SpriteFrames.Size()) continue;
					const spriteframe_t &frame = SpriteFrames[frameindex];
					angle_t a = 0xC0000000u - t->angle;
					// The top four bits of the angle select one of 16 rotations. Where the first
					// two textures differ, half a step is added so that the nearest rotation is
					// taken instead of the one below.
					if (frame.Texture[0] != frame.Texture[1]) a += 0x08000000u;
					if (AM_Rotating()) a += camangle - ANG90;
					int rotation = int(a >> 28);
					int index = show > 2 ? rotation : 0;
					texture = TexMan(frame.Texture[index]);
					flip = (frame.Flip >> index) & 1;
				}
				if (texture != nullptr)
				{
					// Builds the zoom into the scale. A full-size actor with scale_mtof at 8192
					// gets 81920, which is 1.25 in 16.16.
					fixed_t sx = fixed_t((int64_t(t->scaleX) * (int64_t(scale_mtof) * 10)) >> 16);
					fixed_t sy = fixed_t((int64_t(t->scaleY) * (int64_t(scale_mtof) * 10)) >> 16);
					DrawMarker(texture, x, y, 0, flip, sx, sy, int(t->Translation), FRACUNIT, 0, LegacyRenderStyles[STYLE_Normal]);
					continue;
				}
			}

			angle_t angle = t->angle;
			if (AM_Rotating())
			{
				// Done only now because DrawMarker above needs the position unturned.
				AM_rotatePoint(&x, &y);
				angle += ANG90 - camangle;
			}

			AMColor color;
			if ((t->flags3 & MF3_ISMONSTER) && !(t->flags & MF_CORPSE))
			{
				// Friendliness is tested first, so a friendly monster that counts as a kill still
				// shows as a friend. Corpses never get here and take one of the later colours.
				color = AMColors[(t->flags & MF_FRIENDLY) ? AMC_ThingColor_Friend
					: (t->flags & MF_COUNTKILL) ? AMC_ThingColor_Monster : AMC_ThingColor_NocountMonster];
			}
			else if (t->flags & MF_SPECIAL)
			{
				if (IsKey(t))
				{
					if (easykey)
					{
						color = AMColors[AMC_ThingColor_Item];
						// A palette index of -1 means no triangle is to be drawn, as AM_drawKeys
						// has its own shape for the key. The rest of the colour still serves for
						// the box below.
						color.paletteIndex = -1;
					}
					else if (am_showkeys)
					{
						color = KeyColor(t);
						if (CheatKey.Size() > 0)
						{
							AM_drawLineCharacter(&CheatKey[0], int(CheatKey.Size()), 0, 0, color, x, y);
						}
						color.paletteIndex = -1;
					}
					else
					{
						color = AMColors[AMC_ThingColor_Item];
					}
				}
				else
				{
					color = AMColors[(t->flags & MF_COUNTITEM) ? AMC_ThingColor_CountItem : AMC_ThingColor_Item];
				}
			}
			else
			{
				color = AMColors[AMC_ThingColor];
			}

			if (color.paletteIndex != -1)
			{
				AM_drawLineCharacter(thintriangle_guy, 3, 0x10000, angle, color, x, y);
			}
			if (am_cheat == 3 || am_cheat == 6)
			{
				// Subtracting the actor's own angle leaves just the map's turn, because collision
				// boxes stay aligned with the axes whichever way the actor faces.
				AM_drawLineCharacter(thingbox, 4, t->radius >> 4, angle - t->angle, color, x, y);
			}
		}
	}
	(void)cam;
}

static void AM_drawAuthorMarkers()
{
	const PClass *marker = PClass::FindClass("MapMarker");
	if (marker == nullptr) return;
	TThinkerIterator<AActor> it(marker, STAT_MAPMARKER);
	while (AActor *mark = it.Next())
	{
		if (mark->flags2 & MF2_DORMANT) continue;

		FTexture *tex = nullptr;
		bool flip = false;
		if (mark->overrideTexture.isValid())
		{
			tex = TexMan(mark->overrideTexture);
			// A texture that belongs to a sprite leads to its sprite frame, and the first rotation
			// is used; 0xFFFF means it has none.
			if (tex != nullptr && tex->Rotations != 0xFFFF && tex->Rotations < SpriteFrames.Size())
			{
				const spriteframe_t &frame = SpriteFrames[tex->Rotations];
				tex = TexMan[frame.Texture[0]];
				flip = frame.Flip & 1;
			}
		}
		else
		{
			if (mark->sprite >= sprites.Size()) continue;
			const spritedef_t &sprite = sprites[mark->sprite];
			if (mark->frame >= sprite.numframes) continue;
			unsigned frameindex = unsigned(sprite.spriteframes) + mark->frame;
			if (frameindex >= SpriteFrames.Size()) continue;
			const spriteframe_t &frame = SpriteFrames[frameindex];
			tex = TexMan[frame.Texture[0]];
			flip = frame.Flip & 1;
		}

		FActorIterator ids(mark->args[0]);
		// An args[0] of 0 marks the marker's own place. Any other value is an actor id, and the
		// picture is drawn at every actor that has it.
		AActor *marked = mark->args[0] == 0 ? mark : ids.Next();
		while (marked != nullptr)
		{
			// With GL nodes the finer subsector flag tells whether the place was seen; otherwise
			// the whole sector's flag must do.
			bool seen = hasglnodes ? (marked->Sector != nullptr && (P_ActorRenderSubsector(marked)->flags & SSECF_DRAWN))
				: (marked->Sector != nullptr && (marked->Sector->MoreFlags & SECF_DRAWN));
			// An args[1] of 0 shows the mark at once, and 1 waits until the place has been seen.
			// Other values show nothing.
			if (mark->args[1] == 0 || (mark->args[1] == 1 && seen))
			{
				DrawMarker(tex, marked->X() >> 4, marked->Y() >> 4, 0, flip, mark->scaleX, mark->scaleY,
					int(mark->Translation), mark->alpha, mark->fillcolor, mark->RenderStyle);
			}
			// Without an id there is only the marker itself, so the loop ends after one pass.
			marked = mark->args[0] != 0 ? ids.Next() : nullptr;
		}
	}
}

static void AM_drawMarks()
{
	extern FTextureID AM_MarkNum(int i);
	for (int i = 0; i < AM_NUMMARKPOINTS; ++i)
	{
		// An x of -1 marks an unused slot.
		if (markpoints[i].x == -1) continue;
		FTextureID id = AM_MarkNum(i);
		FTexture *tex = id.isValid() ? TexMan(id) : nullptr;
		DrawMarker(tex, markpoints[i].x, markpoints[i].y, -3, false, FRACUNIT, FRACUNIT, 0, FRACUNIT, 0,
			LegacyRenderStyles[STYLE_Normal]);
	}
}

static void AM_drawCrosshair(const AMColor &color)
{
	// Leaves out f_x and f_y, so it is right only for the full map, the one case in which
	// AM_Drawer calls it.
	screen->DrawPixel(f_w / 2, (f_h + 1) / 2, color.paletteIndex, color.rgb);
}

void AM_Drawer()
{
	if (!automapactive)
	{
		return;
	}
	bool allmap = (level.flags2 & LEVEL2_ALLMAP) != 0;
	bool scanner = false;
	// The scanner power-up is looked for only when the level's all-map flag is set; on its own it
	// does not make things visible.
	if (allmap && players[consoleplayer].mo != nullptr)
	{
		const PClass *scan = PClass::FindClass("PowerScanner");
		for (AInventory *item = players[consoleplayer].mo->Inventory; scan != nullptr && item != nullptr;
			item = item->Inventory)
		{
			if (item->IsKindOf(scan))
			{
				scanner = true;
				break;
			}
		}
	}
	AM_initColors(viewactive);

	if (!viewactive)
	{
		f_x = f_y = 0;
		f_w = screen->GetWidth();
		f_h = ST_Y;
		// Only the full map is cleared. As an overlay the automap leaves the 3D view standing
		// behind its lines.
		AM_clearFB(AMColors[AMC_Background]);
	}
	else
	{
		f_x = viewwindowx;
		f_y = viewwindowy;
		f_w = viewwidth;
		f_h = viewheight;
	}
	// Must follow the choice of frame above and precede the drawing passes, which rely on the
	// window and scale matching that frame.
	AM_activateNewScale();

	if (am_textured && hasglnodes && textured && !viewactive)
	{
		AM_drawSubsectors();
	}
	if (grid)
	{
		AM_drawGrid(AMC_GridColor);
	}
	AM_drawWalls(allmap);
	AM_drawPlayers();
	if (G_SkillProperty(SKILLP_EasyKey))
	{
		AM_drawKeys();
	}
	if ((am_cheat >= 2 && am_cheat != 4) || scanner)
	{
		AM_drawThings();
	}
	AM_drawAuthorMarkers();
	if (!viewactive)
	{
		AM_drawCrosshair(AMColors[AMC_XHairColor]);
	}
	AM_drawMarks();
	AM_showSS();
}
