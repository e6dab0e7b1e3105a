// The sector and line specials: sector flags, damage, gravity, friction, wind and currents, colour,
// panning, scale and rotation of flats, plane translucency, sector links, line blocking and
// translucency, side offsets and scales, flat alignment, texture scrolling, the force field and
// breakable glass.

#include <limits.h>

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "m_random.h"
#include "p_scroll.h"
#include "p_lnspec.h"
#include "p_setup.h"
#include "m_fixed.h"
#include "p_linkedsectors.h"
#include "p_switch.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"
#include "textures.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "info.h"
#include "name.h"
#include "printing.h"

// Changes sectors, lines and sides in place for the map's specials. A typical handler checks the
// id, converts its integer arguments once, then walks the matching sectors or lines until the
// iterator returns a negative index, writing the same values to each. The panning, scale,
// alignment and side handlers share helpers and differ only in what they pass to them. Some
// handlers report 1 even when nothing matched, others only when something was found. The random
// source declared here drives the pieces thrown by LS_GlassBreak, and SectorAndLineSpecials binds
// the special numbers to the handlers.
static FRandom pr_glass("GlassBreak");

// The value that leaves an offset or a scale as it is.
static const fixed_t NO_CHANGE = 0x7FFF0000;

// units x 65536 + hundredths x 655, the flat panning and scale convention.
static fixed_t UnitsAndHundredths(int units, int hundredths)
{
	// 1 unit and 50 hundredths give 65536 + 32750 = 98286, just under 1.5. Unsigned arithmetic
	// lets negative parts wrap to the right value instead of overflowing a signed int.
	return fixed_t(unsigned(units) * 65536u + unsigned(hundredths) * 655u);
}

// An interval of 0 or less asks for defaults picked by the amount, which also replace the leak
// argument: an amount of 10 gives interval 32 and leak 0, 20 to 49 give 32 and 5, and 50 or more
// gives 1 and 256. Tag 0 is not refused here, unlike in LS_Sector_ChangeFlags.
static int LS_Sector_SetDamage(line_t *, AActor *, bool, int tag, int amount, int mod, int interval, int leak)
{
	if (interval <= 0)
	{
		// The old fixed behaviour by the amount.
		if (amount < 20)
		{
			interval = 32;
			leak = 0;
		}
		else if (amount < 50)
		{
			interval = 32;
			leak = 5;
		}
		else
		{
			interval = 1;
			leak = 256;
		}
	}
	// The interval field holds 16 bits: larger values would wrap to 0 or below and then divide the
	// level time, so they are held at the largest the field keeps.
	if (interval > SHRT_MAX) interval = SHRT_MAX;
	// Held to the range of a short so that the cast below cannot change the value: 40000 becomes
	// 32767.
	if (leak > SHRT_MAX) leak = SHRT_MAX;
	else if (leak < SHRT_MIN) leak = SHRT_MIN;
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[s];
		sec->damageamount = amount;
		sec->damagetype = MODtoDamageType(mod);
		sec->damageinterval = short(interval);
		sec->leakydamage = short(leak);
	}
	return 1;
}

// Sets the first mask and then clears the second, so a bit named in both ends up clear, the
// reverse of LS_Line_SetBlocking. Returns 1 only if a sector had the tag.
static int LS_Sector_ChangeFlags(line_t *, AActor *, bool, int tag, int setflags, int clearflags, int, int)
{
	if (tag == 0)
	{
		return 0;
	}
	// Bits 30 and 31 are masked out, so a map can neither set nor clear them.
	setflags &= 0x3FFFFFFF;
	clearflags &= 0x3FFFFFFF;
	bool rtn = false;
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].Flags = (sectors[s].Flags | DWORD(setflags)) & ~DWORD(clearflags);
		rtn = true;
	}
	return rtn;
}

static int LS_Sector_ChangeSound(line_t *, AActor *, bool, int tag, int seq, int, int, int)
{
	if (tag == 0)
	{
		return 0;
	}
	bool rtn = false;
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].seqType = short(seq);
		rtn = true;
	}
	return rtn;
}

static int LS_Sector_SetTranslucent(line_t *, AActor *, bool, int tag, int plane, int amount, int additive, int)
{
	if (tag == 0)
	{
		return 0;
	}
	int pos = plane ? sector_t::ceiling : sector_t::floor;
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		// Scales 0..255 to fixed point: 128 gives 32896 and 255 gives exactly 65536. The product
		// is formed in 64 bits so that a large amount does not overflow it.
		sectors[s].SetAlpha(pos, fixed_t(int64_t(amount) * 65536 / 255));
		sectors[s].ChangeFlags(pos, PLANEF_ADDITIVE, additive ? PLANEF_ADDITIVE : 0);
	}
	return 1;
}

static int LS_Sector_SetColor(line_t *, AActor *, bool, int tag, int r, int g, int b, int desat)
{
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].SetColor(r, g, b, desat);
	}
	return 1;
}

static int LS_Sector_SetFade(line_t *, AActor *, bool, int tag, int r, int g, int b, int)
{
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].SetFade(r, g, b);
	}
	return 1;
}

static int LS_Sector_SetGravity(line_t *, AActor *, bool, int tag, int ipart, int fpart, int, int)
{
	// The fraction is in hundredths, held at 99 so that it cannot carry into the whole part: 0 and
	// 50 give 0.5, while 0 and 150 give 0.99.
	if (fpart > 99) fpart = 99;
	float gravity = float(ipart) + float(fpart) * 0.01f;
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].gravity = gravity;
	}
	return 1;
}

static int LS_Sector_SetFriction(line_t *, AActor *, bool, int tag, int amount, int, int, int)
{
	P_SetSectorFriction(tag, amount, true);
	return 1;
}

static int LS_Sector_SetWind(line_t *, AActor *, bool, int tag, int magnitude, int angle, int useline, int)
{
	// Only the tag form is handled: a nonzero useline fails before a pusher is touched.
	// LS_Sector_SetCurrent keeps the same rule.
	if (useline)
	{
		return 0;
	}
	AdjustPusher(tag, magnitude, angle, PUSHER_Wind);
	return 1;
}

static int LS_Sector_SetCurrent(line_t *, AActor *, bool, int tag, int magnitude, int angle, int useline, int)
{
	if (useline)
	{
		return 0;
	}
	AdjustPusher(tag, magnitude, angle, PUSHER_Current);
	return 1;
}

static int LS_PointPush_SetForce(line_t *, AActor *, bool, int, int, int, int, int)
{
	return 0;
}

static int LS_Sector_SetRotation(line_t *, AActor *, bool, int tag, int floor, int ceiling, int, int)
{
	// 11930464 is 2^32 / 360 rounded down, so 90 degrees becomes 1073741760, 64 below a true
	// quarter turn. Unsigned wraparound makes -90 land next to 270 degrees.
	angle_t ceilingAngle = angle_t(ceiling) * 11930464u;
	angle_t floorAngle = angle_t(floor) * 11930464u;
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].SetAngle(sector_t::floor, floorAngle);
		sectors[s].SetAngle(sector_t::ceiling, ceilingAngle);
	}
	return 1;
}

// The offsets are converted once and replace the old ones; nothing is added to what the sector
// had.
static int SetPanning(int pos, int tag, int xu, int xh, int yu, int yh)
{
	fixed_t x = UnitsAndHundredths(xu, xh);
	fixed_t y = UnitsAndHundredths(yu, yh);
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sectors[s].SetXOffset(pos, x);
		sectors[s].SetYOffset(pos, y);
	}
	return 1;
}

static int LS_Sector_SetCeilingPanning(line_t *, AActor *, bool, int tag, int xu, int xh, int yu, int yh)
{
	return SetPanning(sector_t::ceiling, tag, xu, xh, yu, yh);
}

static int LS_Sector_SetFloorPanning(line_t *, AActor *, bool, int tag, int xu, int xh, int yu, int yh)
{
	return SetPanning(sector_t::floor, tag, xu, xh, yu, yh);
}

// The 16.16 reciprocal, saturating.
static fixed_t Reciprocal(fixed_t v)
{
	// Zero has no reciprocal, so it stays 0, which SetScale takes to mean that the axis is left
	// alone.
	return v != 0 ? FixedDiv(FRACUNIT, v) : 0;
}

// Stores the values as given and skips an axis whose value is 0, so a map can change one axis
// without restating the other.
static int SetScale(int pos, int tag, fixed_t x, fixed_t y)
{
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		if (x != 0) sectors[s].SetXScale(pos, x);
		if (y != 0) sectors[s].SetYScale(pos, y);
	}
	return 1;
}

static int LS_Sector_SetCeilingScale(line_t *, AActor *, bool, int tag, int xu, int xh, int yu, int yh)
{
	// The sector receives the reciprocal of what the map gives: 2 units and 0 hundredths become
	// 131072 and then 32768, or 0.5.
	return SetScale(sector_t::ceiling, tag, Reciprocal(UnitsAndHundredths(xu, xh)), Reciprocal(UnitsAndHundredths(yu, yh)));
}

static int LS_Sector_SetFloorScale(line_t *, AActor *, bool, int tag, int xu, int xh, int yu, int yh)
{
	return SetScale(sector_t::floor, tag, Reciprocal(UnitsAndHundredths(xu, xh)), Reciprocal(UnitsAndHundredths(yu, yh)));
}

static int LS_Sector_SetCeilingScale2(line_t *, AActor *, bool, int tag, int x, int y, int, int)
{
	// The Scale2 versions hand their arguments on as fixed point, with no hundredths and no
	// reciprocal: 32768 here has the effect of 2 units in the other form.
	return SetScale(sector_t::ceiling, tag, x, y);
}

static int LS_Sector_SetFloorScale2(line_t *, AActor *, bool, int tag, int x, int y, int, int)
{
	return SetScale(sector_t::floor, tag, x, y);
}

static int LS_Sector_SetLink(line_t *, AActor *, bool, int controltag, int linktag, int floor, int movetype, int)
{
	if (controltag == 0)
	{
		return 0;
	}
	// Only the first sector with the control tag is used. A tag without a sector fails below,
	// before the array is indexed with a negative number.
	int sec = FSectorTagIterator(controltag).Next();
	if (sec < 0)
	{
		return 0;
	}
	return P_AddSectorLinks(&sectors[sec], linktag, floor, movetype);
}

// Success means that a tagged sector was found, even if none of its lines was a force field.
static int LS_ClearForceField(line_t *, AActor *, bool, int tag, int, int, int, int)
{
	bool rtn = false;
	FSectorTagIterator it(tag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[s];
		rtn = true;
		for (int i = 0; i < sec->linecount; ++i)
		{
			line_t *line = sec->lines[i];
			// The backsector test keeps this to two-sided lines, since both sidedefs are written
			// below. A line between two tagged sectors is met twice, but its special is 0 by then,
			// so the second visit skips it.
			if (line->backsector != nullptr && line->special == ForceField)
			{
				line->flags &= ~(ML_BLOCKING | ML_BLOCKEVERYTHING);
				line->special = 0;
				line->sidedef[0]->SetTexture(side_t::mid, FNullTextureID());
				line->sidedef[1]->SetTexture(side_t::mid, FNullTextureID());
			}
		}
	}
	return rtn;
}

//==========================================================================
//
// Line specials
//
//==========================================================================

// Bit i of Line_SetBlocking's flag arguments stands for entry i.
static const DWORD BlockingFlags[] = {
	ML_BLOCKING, ML_BLOCKMONSTERS, ML_BLOCK_PLAYERS, ML_BLOCK_FLOATERS, ML_BLOCKPROJECTILE, ML_BLOCKEVERYTHING,
	ML_RAILING, ML_BLOCKUSE, ML_BLOCKSIGHT, ML_BLOCKHITSCAN, ML_SOUNDBLOCK,
};

// Turns bit positions into line flags through the table: 33, bits 0 and 5, gives ML_BLOCKING |
// ML_BLOCKEVERYTHING. The order of BlockingFlags is therefore fixed by what maps pass in, and bits
// from 11 up are ignored.
static DWORD TranslateBlocking(int bits)
{
	DWORD flags = 0;
	for (unsigned i = 0; i < sizeof(BlockingFlags) / sizeof(BlockingFlags[0]); ++i)
	{
		if (bits & (1 << i)) flags |= BlockingFlags[i];
	}
	return flags;
}

static int LS_Line_SetBlocking(line_t *, AActor *, bool, int id, int setbits, int clearbits, int, int)
{
	if (id == 0)
	{
		return 0;
	}
	DWORD setflags = TranslateBlocking(setbits);
	DWORD clearflags = TranslateBlocking(clearbits);
	FLineIdIterator it(id);
	int l;
	while ((l = it.Next()) >= 0)
	{
		// Clearing comes first, so a flag named in both arguments ends up set.
		lines[l].flags = (lines[l].flags & ~clearflags) | setflags;
	}
	return 1;
}

static int LS_TranslucentLine(line_t *, AActor *, bool, int id, int amount, int type, int, int)
{
	// Clamped to 0..255 so that the alpha stays within 0..65536.
	if (amount < 0) amount = 0;
	if (amount > 255) amount = 255;
	FLineIdIterator it(id);
	int l;
	while ((l = it.Next()) >= 0)
	{
		lines[l].Alpha = fixed_t(int64_t(amount) * 65536 / 255);
		// The type decides only the additive flag. A value other than 0 or 1 leaves that flag as
		// it was and prints the message once for each matching line, with the alpha already set.
		if (type == 0)
		{
			lines[l].flags &= ~ML_ADDTRANS;
		}
		else if (type == 1)
		{
			lines[l].flags |= ML_ADDTRANS;
		}
		else
		{
			Printf("Unknown translucency type used with TranslucentLine\n");
		}
	}
	return 1;
}

// The walk shared by the offset and scale setters: every side of the line id on the chosen side,
// every part the flags choose (1 upper, 2 middle, 4 lower), then set(side, part) for each.
template<class F>
static int ForEachSidePart(int id, int side, int flags, F set)
{
	// The side must be 0 or 1 because it indexes sidedef below. Past this check the result is 1
	// even if no line has the id.
	if (id == 0 || side < 0 || side > 1)
	{
		return 0;
	}
	FLineIdIterator it(id);
	int l;
	while ((l = it.Next()) >= 0)
	{
		side_t *sd = lines[l].sidedef[side];
		if (sd == nullptr)
		{
			// A line without a sidedef on the chosen side is passed over and does not fail the
			// call.
			continue;
		}
		for (int part = 0; part < 3; ++part)
		{
			// Flags of 5 pick parts 0 and 2. Bit 3 lies beyond this loop, which leaves the value 8
			// free for the callers' add or multiply mode.
			if (flags & (1 << part))
			{
				set(sd, part);
			}
		}
	}
	return 1;
}

// Flag 8: add to the offsets instead of setting them.
static int LS_Line_SetTextureOffset(line_t *, AActor *, bool, int id, int x, int y, int side, int flags)
{
	// x and y are tested separately, so one axis can move while NO_CHANGE keeps the other.
	// Capturing by reference works because the walk runs the lambda before this function returns.
	return ForEachSidePart(id, side, flags, [&](side_t *sd, int part)
	{
		if (x != NO_CHANGE)
		{
			if (flags & 8) sd->AddTextureXOffset(part, x);
			else sd->SetTextureXOffset(part, x);
		}
		if (y != NO_CHANGE)
		{
			if (flags & 8) sd->AddTextureYOffset(part, y);
			else sd->SetTextureYOffset(part, y);
		}
	});
}

// Flag 8: multiply the scales instead of setting them.
static int LS_Line_SetTextureScale(line_t *, AActor *, bool, int id, int x, int y, int side, int flags)
{
	return ForEachSidePart(id, side, flags, [&](side_t *sd, int part)
	{
		if (x != NO_CHANGE)
		{
			if (flags & 8) sd->MultiplyTextureXScale(part, x);
			else sd->SetTextureXScale(part, x);
		}
		if (y != NO_CHANGE)
		{
			if (flags & 8) sd->MultiplyTextureYScale(part, y);
			else sd->SetTextureYScale(part, y);
		}
	});
}

static int AlignFlats(int id, int side, int fc)
{
	bool ret = false;
	FLineIdIterator it(id);
	int l;
	while ((l = it.Next()) >= 0)
	{
		// The |= still calls P_AlignFlat for each line after one has succeeded, where a
		// short-circuiting || would stop aligning.
		ret |= P_AlignFlat(l, side != 0, fc);
	}
	return ret;
}

static int LS_Line_AlignCeiling(line_t *, AActor *, bool, int id, int side, int, int, int)
{
	return AlignFlats(id, side, 1);
}

static int LS_Line_AlignFloor(line_t *, AActor *, bool, int id, int side, int, int, int)
{
	return AlignFlats(id, side, 0);
}

static int LS_Scroll_Wall(line_t *, AActor *, bool, int id, int x, int y, int side, int parts)
{
	if (id == 0)
	{
		return 0;
	}
	SetWallScroller(id, !!side, x, y, parts);
	return 1;
}

static int LS_Scroll_Texture_Both(line_t *, AActor *, bool, int id, int left, int right, int down, int up)
{
	if (id == 0)
	{
		return 0;
	}
	// Opposite directions cancel: left 64 and right 0 give 65536, while equal values give 0.
	fixed_t dx = (left - right) * (FRACUNIT / 64);
	fixed_t dy = (up - down) * (FRACUNIT / 64);
	int sidechoice = 0;
	// A negative id selects side 1 of the lines with the positive id: -5 means side 1 of the lines
	// with id 5.
	if (id < 0)
	{
		sidechoice = 1;
		id = -id;
	}
	SetWallScroller(id, sidechoice, dx, dy, 7);
	return 1;
}

static int LS_Scroll_Floor(line_t *, AActor *, bool, int tag, int xspeed, int yspeed, int kind, int)
{
	fixed_t dx = fixed_t(int64_t(xspeed) * 65536 / 32);
	fixed_t dy = fixed_t(int64_t(yspeed) * 65536 / 32);
	// Both scrollers are written on each call, so a later call with another kind cancels the
	// effect no longer wanted. Kind 0 scrolls the texture, 1 only carries, and 2 does both. A
	// speed of 32 gives 65536; the texture takes x negated, the carry takes it as it is.
	if (kind == 0 || kind == 2)
	{
		SetScroller(tag, SCROLLER_FloorTexture, -dx, dy);
	}
	else
	{
		SetScroller(tag, SCROLLER_FloorTexture, 0, 0);
	}
	if (kind > 0)
	{
		SetScroller(tag, SCROLLER_Carry, dx, dy);
	}
	else
	{
		SetScroller(tag, SCROLLER_Carry, 0, 0);
	}
	return 1;
}

static int LS_Scroll_Ceiling(line_t *, AActor *, bool, int tag, int xspeed, int yspeed, int, int)
{
	SetScroller(tag, SCROLLER_CeilingTexture, -fixed_t(int64_t(xspeed) * 65536 / 32),
		fixed_t(int64_t(yspeed) * 65536 / 32));
	return 1;
}

// The state a glass piece starts in: the one shape places after its spawn state in the state list
// of the class that defines that state. An add-on's piece with more health than it has states
// after its spawn state keeps its spawn state instead of starting in memory past the list.
static FState *GlassShape(AActor *glass, int shape)
{
	FState *first = glass->SpawnState;
	// A null spawn state gives a null owner without a lookup, and the function then returns that
	// null.
	const PClass *owner = first != nullptr ? FState::StaticFindStateOwner(first, glass->GetClass()->ActorInfo) : nullptr;
	if (owner == nullptr || !owner->ActorInfo->OwnsState(first + shape))
	{
		return first;
	}
	return first + shape;
}

// Clears the line's blocking and special, then changes the switch textures on its sides. The
// blocking and the special are gone even if no texture changed, but the pieces and the quest items
// need at least one change.
static int LS_GlassBreak(line_t *ln, AActor *it, bool, int nojunk, int, int, int, int)
{
	if (ln == nullptr)
	{
		return 0;
	}
	bool switched;
	bool quest1, quest2 = false;

	ln->flags &= ~(ML_BLOCKING | ML_BLOCKEVERYTHING);
	// The null test runs first, so without a front side the call is skipped and quest1 gets no
	// value; the next line supplies it.
	switched = ln->sidedef[0] != nullptr && P_ChangeSwitchTexture(ln->sidedef[0], false, 0, &quest1);
	if (ln->sidedef[0] == nullptr) quest1 = false;
	ln->special = 0;
	if (ln->sidedef[1] != nullptr)
	{
		// The |= keeps the front side's result and still runs the change on the back.
		switched |= P_ChangeSwitchTexture(ln->sidedef[1], false, 0, &quest2);
	}
	else
	{
		quest2 = quest1;
	}
	if (!switched)
	{
		return 0;
	}

	if (!nojunk && ln->frontsector != nullptr)
	{
		const PClass *junk = PClass::FindClass(FName("GlassJunk"));
		fixed_t x = ln->v1->x + ln->dx / 2;
		fixed_t y = ln->v1->y + ln->dy / 2;
		// Moves the point from the line's middle a fifth of the way to the front sector's sound
		// origin: a middle at 0 and an origin at 500 give 100.
		x += (ln->frontsector->soundorg[0] - x) / 5;
		y += (ln->frontsector->soundorg[1] - y) / 5;
		for (int i = 0; i < 7 && junk != nullptr; ++i)
		{
			AActor *glass = Spawn(junk, x, y, SPAWNZ_FLOOR, ALLOW_REPLACE);
			if (glass == nullptr)
			{
				continue;
			}
			glass->z += 24 * FRACUNIT;
			// Health serves as the number of shapes to choose from, and is at least 1 because the
			// next line divides by it. With health 5 the shape is 0 to 4.
			int health = glass->health > 0 ? glass->health : 1;
			glass->SetState(GlassShape(glass, pr_glass() % health));
			angle_t an = angle_t(pr_glass()) << 24;
			glass->angle = an;
			// A speed of 0 to 3 whole units; the sine and cosine tables are already fixed point,
			// so the products need no shift.
			int speed = pr_glass() & 3;
			glass->velx = finecosine[an >> ANGLETOFINESHIFT] * speed;
			glass->vely = finesine[an >> ANGLETOFINESHIFT] * speed;
			glass->velz = (pr_glass() & 7) << FRACBITS;
			// The random extra tics keep the pieces from animating in step.
			glass->tics += pr_glass();
		}
	}
	if (quest1 || quest2)
	{
		AActor *recipient = it;
		// Without an activator, the first player in the game who has a body receives the items.
		for (int i = 0; recipient == nullptr && i < MAXPLAYERS; ++i)
		{
			if (playeringame[i]) recipient = players[i].mo;
		}
		if (recipient != nullptr)
		{
			static const char *const items[] = { "QuestItem29", "UpgradeAccuracy", "UpgradeStamina" };
			for (const char *name : items)
			{
				const PClass *type = PClass::FindClass(FName(name));
				if (type != nullptr) recipient->GiveInventoryType(type);
			}
		}
	}
	// The switch texture changed above; activation must not change it again.
	return 0;
}

// The handlers are static and are named nowhere else here, so a new special needs both its
// function and a row in this table.
static FLineSpecialSlots SectorAndLineSpecials = {
	{ Sector_SetDamage, LS_Sector_SetDamage },
	{ Sector_ChangeFlags, LS_Sector_ChangeFlags },
	{ Sector_ChangeSound, LS_Sector_ChangeSound },
	{ Sector_SetTranslucent, LS_Sector_SetTranslucent },
	{ Sector_SetColor, LS_Sector_SetColor },
	{ Sector_SetFade, LS_Sector_SetFade },
	{ Sector_SetGravity, LS_Sector_SetGravity },
	{ Sector_SetFriction, LS_Sector_SetFriction },
	{ Sector_SetWind, LS_Sector_SetWind },
	{ Sector_SetCurrent, LS_Sector_SetCurrent },
	{ PointPush_SetForce, LS_PointPush_SetForce },
	{ Sector_SetRotation, LS_Sector_SetRotation },
	{ Sector_SetCeilingPanning, LS_Sector_SetCeilingPanning },
	{ Sector_SetFloorPanning, LS_Sector_SetFloorPanning },
	{ Sector_SetCeilingScale, LS_Sector_SetCeilingScale },
	{ Sector_SetFloorScale, LS_Sector_SetFloorScale },
	{ Sector_SetCeilingScale2, LS_Sector_SetCeilingScale2 },
	{ Sector_SetFloorScale2, LS_Sector_SetFloorScale2 },
	{ Sector_SetLink, LS_Sector_SetLink },
	{ ClearForceField, LS_ClearForceField },
	{ Line_SetBlocking, LS_Line_SetBlocking },
	{ TranslucentLine, LS_TranslucentLine },
	{ Line_SetTextureOffset, LS_Line_SetTextureOffset },
	{ Line_SetTextureScale, LS_Line_SetTextureScale },
	{ Line_AlignCeiling, LS_Line_AlignCeiling },
	{ Line_AlignFloor, LS_Line_AlignFloor },
	{ Scroll_Wall, LS_Scroll_Wall },
	{ Scroll_Texture_Both, LS_Scroll_Texture_Both },
	{ Scroll_Floor, LS_Scroll_Floor },
	{ Scroll_Ceiling, LS_Scroll_Ceiling },
	{ GlassBreak, LS_GlassBreak },
};
