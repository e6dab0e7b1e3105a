// Sector light effects, light transfers and the immediate light changes.

#include "p_lights.h"

#include "compatibility.h"
#include "gamedef.h"
#include "farchive.h"
#include "g_save.h"
#include "m_clampint.h"
#include "m_random.h"
#include "p_tags.h"
#include "r_state.h"
#include "tarray.h"

// Runs lights that change over time as thinkers, and changes light levels at once for tagged
// sectors. The fire flicker, flicker, flash, strobe and glow classes read the sector's current
// level back in Tick to choose the next one, so the sector is part of their state; DGlow2 and
// DPhased work from their own counters alone. Light transfers watch a source sector and copy its
// level to tagged planes or to wall sides when it changes. The EV_ functions walk the tagged
// sectors and start an effect or set the level directly, while EV_StopLightEffect finds running
// effects again by class.
static FRandom pr_flicker("Flicker");
static FRandom pr_lightflash("LightFlash");
static FRandom pr_strobeflash("StrobeFlash");
static FRandom pr_fireflicker("FireFlicker");

IMPLEMENT_CLASS(DLighting)

DLighting::DLighting()
{
}

DLighting::DLighting(sector_t *sector)
	: DSectorEffect(sector)
{
	// The subclass constructors that take a sector all come through here, so none sets the stat
	// number itself. Running before the STAT_LIGHTTRANSFER thinkers rests on this call.
	ChangeStatNum(STAT_LIGHT);
}

//==========================================================================
//
// Fire flicker
//
//==========================================================================

IMPLEMENT_CLASS(DFireFlicker)

DFireFlicker::DFireFlicker()
{
}

DFireFlicker::DFireFlicker(sector_t *sector)
	: DLighting(sector)
{
	m_MaxLight = sector->lightlevel;
	// The low level sits 16 above what the search returns: a result of 96 gives 112.
	m_MinLight = sector_t::ClampLight(sector->FindMinSurroundingLight(sector->lightlevel) + 16);
	m_Count = 4;
}

DFireFlicker::DFireFlicker(sector_t *sector, int upper, int lower)
	: DLighting(sector)
{
	m_MaxLight = sector_t::ClampLight(upper);
	m_MinLight = sector_t::ClampLight(lower);
	m_Count = 4;
}

// The same operator writes and reads, so the order of the fields is the layout of the saved game.
// Reordering them would break the loading of existing files.
void DFireFlicker::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Count << m_MaxLight << m_MinLight;
}

// Acts on each fourth tic with an amount of 0, 16, 32 or 48. The test starts from the current
// level, but the new level is taken from m_MaxLight. With limits of 160 and 96 and the sector at
// 112, an amount of 16 gives 96, which is not below the limit, so the level becomes 144; an amount
// of 32 gives 80, so the level becomes 96.
void DFireFlicker::Tick()
{
	if (--m_Count == 0)
	{
		int amount = (pr_fireflicker() & 3) << 4;
		if (m_Sector->lightlevel - amount < m_MinLight)
		{
			m_Sector->SetLightLevel(m_MinLight);
		}
		else
		{
			m_Sector->SetLightLevel(m_MaxLight - amount);
		}
		m_Count = 4;
	}
}

//==========================================================================
//
// Flicker
//
//==========================================================================

IMPLEMENT_CLASS(DFlicker)

DFlicker::DFlicker()
{
}

DFlicker::DFlicker(sector_t *sector, int upper, int lower)
	: DLighting(sector)
{
	// Limited to the light range: a script's huge level would wrap in the 16-bit field.
	m_MaxLight = sector_t::ClampLight(upper);
	m_MinLight = sector_t::ClampLight(lower);
	// The sector starts at its upper level, so the first switch in Tick, which compares with
	// m_MaxLight, goes to the lower one.
	sector->lightlevel = short(m_MaxLight);
	// Masking with 64 keeps a single bit, so the first count is either 1 or 65 and nothing
	// between.
	m_Count = (pr_flicker() & 64) + 1;
}

void DFlicker::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Count << m_MaxLight << m_MinLight;
}

// The count is tested before it is lowered, so a count of n passes n tics and the switch comes on
// the tic after. Dark counts of 1 to 8 therefore last 2 to 9 tics, and bright counts of 1 to 32
// last 2 to 33.
void DFlicker::Tick()
{
	if (m_Count != 0)
	{
		m_Count--;
	}
	else if (m_Sector->lightlevel == m_MaxLight)
	{
		m_Sector->SetLightLevel(m_MinLight);
		m_Count = (pr_flicker() & 7) + 1;
	}
	else
	{
		m_Sector->SetLightLevel(m_MaxLight);
		m_Count = (pr_flicker() & 31) + 1;
	}
}

//==========================================================================
//
// Light flash
//
//==========================================================================

IMPLEMENT_CLASS(DLightFlash)

DLightFlash::DLightFlash()
{
}

DLightFlash::DLightFlash(sector_t *sector)
	: DLighting(sector)
{
	m_MaxLight = sector->lightlevel;
	m_MinLight = sector->FindMinSurroundingLight(sector->lightlevel);
	// The two times are bit masks, not upper bounds: 64 gives a bright phase of 1 or 65 tics,
	// while 7 gives a dark phase of 1 to 8. Another value has to be chosen with its bits in mind.
	m_MaxTime = 64;
	m_MinTime = 7;
	m_Count = (pr_lightflash() & m_MaxTime) + 1;
}

void DLightFlash::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Count << m_MaxLight << m_MaxTime << m_MinLight << m_MinTime;
}

// The count is lowered before the test, so a count of n lasts exactly n tics, unlike in DFlicker.
// A level other than m_MaxLight, for instance one set by a special in between, leads back to
// m_MaxLight.
void DLightFlash::Tick()
{
	if (--m_Count == 0)
	{
		if (m_Sector->lightlevel == m_MaxLight)
		{
			m_Sector->SetLightLevel(m_MinLight);
			m_Count = (pr_lightflash() & m_MinTime) + 1;
		}
		else
		{
			m_Sector->SetLightLevel(m_MaxLight);
			m_Count = (pr_lightflash() & m_MaxTime) + 1;
		}
	}
}

//==========================================================================
//
// Strobe
//
//==========================================================================

IMPLEMENT_CLASS(DStrobe)

DStrobe::DStrobe()
{
}

DStrobe::DStrobe(sector_t *sector, int upper, int lower, int utics, int ltics)
	: DLighting(sector)
{
	m_DarkTime = ltics;
	m_BrightTime = utics;
	m_MaxLight = sector_t::ClampLight(upper);
	m_MinLight = sector_t::ClampLight(lower);
	// The first Tick already switches the light, so strobes started in the same tic with the same
	// times keep in step.
	m_Count = 1;
}

DStrobe::DStrobe(sector_t *sector, int utics, int ltics, bool inSync)
	: DLighting(sector)
{
	m_DarkTime = ltics;
	m_BrightTime = utics;
	m_MaxLight = sector->lightlevel;
	m_MinLight = sector->FindMinSurroundingLight(sector->lightlevel);
	// With both levels equal the strobe would not be seen, so the dark phase drops to 0 instead.
	if (m_MinLight == m_MaxLight)
	{
		m_MinLight = 0;
	}
	// Without inSync the first switch comes after 1 to 8 tics, which spreads out strobes that
	// start together.
	m_Count = inSync ? 1 : (pr_strobeflash() & 7) + 1;
}

void DStrobe::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Count << m_MaxLight << m_MinLight << m_DarkTime << m_BrightTime;
}

// Only a level equal to m_MinLight leads to the bright phase; from anything else the light goes
// dark first. Times of 5 bright and 35 dark give a period of 40 tics.
void DStrobe::Tick()
{
	if (--m_Count == 0)
	{
		if (m_Sector->lightlevel == m_MinLight)
		{
			m_Sector->SetLightLevel(m_MaxLight);
			m_Count = m_BrightTime;
		}
		else
		{
			m_Sector->SetLightLevel(m_MinLight);
			m_Count = m_DarkTime;
		}
	}
}

//==========================================================================
//
// Glow
//
//==========================================================================

enum
{
	GLOWSPEED = 8
};

IMPLEMENT_CLASS(DGlow)

DGlow::DGlow()
{
}

DGlow::DGlow(sector_t *sector)
	: DLighting(sector)
{
	m_MinLight = sector->FindMinSurroundingLight(sector->lightlevel);
	m_MaxLight = sector->lightlevel;
	// The sector already stands at its upper level, so the glow begins downward.
	m_Direction = -1;
}

void DGlow::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Direction << m_MaxLight << m_MinLight;
}

// The tic that would reach a limit only turns the direction and leaves the level alone, so the
// limits themselves are not set here. From 160 with a lower limit of 128 the level goes 152, 144,
// 136, stays at 136 for the turn, rises to 144 and 152, then turns again.
void DGlow::Tick()
{
	int newlight = m_Sector->lightlevel;
	switch (m_Direction)
	{
	case -1:
		newlight -= GLOWSPEED;
		if (newlight <= m_MinLight)
		{
			m_Direction = 1;
		}
		else
		{
			m_Sector->SetLightLevel(newlight);
		}
		break;
	case 1:
		newlight += GLOWSPEED;
		if (newlight >= m_MaxLight)
		{
			m_Direction = -1;
		}
		else
		{
			m_Sector->SetLightLevel(newlight);
		}
		break;
	}
}

//==========================================================================
//
// Timed glow and fade
//
//==========================================================================

IMPLEMENT_CLASS(DGlow2)

DGlow2::DGlow2()
{
}

// The period must be above 0 because Tick divides by it; EV_StartLightGlowing and
// EV_StartLightFading check this before they create the object.
DGlow2::DGlow2(sector_t *sector, int start, int end, int tics, bool oneshot)
	: DLighting(sector)
{
	m_Start = sector_t::ClampLight(start);
	m_End = sector_t::ClampLight(end);
	m_MaxTics = tics;
	// The first Tick raises this to 0 and so shows m_Start before the level begins to move.
	m_Tics = -1;
	m_OneShot = oneshot;
}

void DGlow2::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_End << m_MaxTics << m_OneShot << m_Start << m_Tics;
	if (arc.IsLoading())
	{
		// The level is computed by dividing by the period: a saved period of 0 or less, or a
		// count outside it, would divide by zero or run away.
		if (m_MaxTics <= 0)
		{
			m_MaxTics = 1;
		}
		if (m_Tics < -1 || m_Tics > m_MaxTics)
		{
			// Starts the sweep again from the saved m_Start.
			m_Tics = -1;
		}
	}
}

// Interpolates from m_Start to m_End by the count. From 100 to 200 in 4 tics the levels are 100,
// 125, 150, 175 and 200. On the next tic a one-shot fade ends, while a glow swaps its ends and
// goes on with 175.
void DGlow2::Tick()
{
	if (m_Tics++ >= m_MaxTics)
	{
		if (m_OneShot)
		{
			m_Sector->SetLightLevel(m_End);
			Destroy();
			// The count is now one past the period, so going on to the interpolation would carry
			// the level beyond m_End.
			return;
		}
		int temp = m_Start;
		m_Start = m_End;
		m_End = temp;
		// Leaves 1 rather than 0, since the level for 0 is the end level that the tic before has
		// already shown.
		m_Tics -= m_MaxTics;
	}
	// The product is made in 64 bits because a wide level difference times a long count can exceed
	// 32 bits.
	m_Sector->SetLightLevel(int((int64_t(m_End) - m_Start) * m_Tics / m_MaxTics + m_Start));
}

//==========================================================================
//
// Phased lights
//
//==========================================================================

IMPLEMENT_CLASS(DPhased)

// The base level is kept in a byte: a level outside 0 to 255 is limited instead of wrapping.
static BYTE PhaseBase(int level)
{
	return BYTE(SaturateInt32(level, 0, 255));
}

DPhased::DPhased()
{
}

DPhased::DPhased(sector_t *sector)
	: DLighting(sector)
{
	m_BaseLevel = 0;
	m_Phase = 0;
	// Sets up the whole chain: the helper creates the objects of the later sectors and replaces
	// the zeros given to this one.
	PhaseHelper(sector, 0, 0, nullptr);
}

DPhased::DPhased(sector_t *sector, int baselevel)
	: DLighting(sector)
{
	m_BaseLevel = PhaseBase(baselevel);
	m_Phase = 0;
}

DPhased::DPhased(sector_t *sector, int baselevel, int phase)
	: DLighting(sector)
{
	m_BaseLevel = PhaseBase(baselevel);
	// Keeps the phase in 0 to 63, the range Tick counts through; 70 becomes 6.
	m_Phase = BYTE(phase & 63);
}

void DPhased::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_BaseLevel << m_Phase;
	if (arc.IsLoading())
	{
		m_Phase &= 63;
	}
}

// The phase counts down through a cycle of 64 tics: 63 to 24 stay at the base level, 23 to 12 rise
// and 11 to 0 fall. With a base of 135, phase 23 gives 135, phases 12 and 11 both give 245, and
// phase 0 gives 135 again. The peak is thus eleven twelfths of the way to 255.
void DPhased::Tick()
{
	const int steps = 12;
	int light;
	if (m_Phase < steps)
	{
		light = ((255 - m_BaseLevel) * m_Phase) / steps + m_BaseLevel;
	}
	else if (m_Phase < 2 * steps)
	{
		light = ((255 - m_BaseLevel) * (2 * steps - m_Phase - 1)) / steps + m_BaseLevel;
	}
	else
	{
		light = m_BaseLevel;
	}
	m_Sector->SetLightLevel(light);
	m_Phase = m_Phase == 0 ? 63 : m_Phase - 1;
}

int DPhased::PhaseHelper(sector_t *sector, int index, int light, sector_t *prev)
{
	// Walked in a loop, not by recursion: a map's chain may run through every sector. The special
	// is cleared as the chain is walked, so a ring of sectors ends where it started.
	TArray<DPhased *> chain;
	while (sector != nullptr)
	{
		// A sector with level 0 takes the base level of the member before it, so one lit sector
		// can set the level for the dark ones after it.
		int baselevel = sector->lightlevel != 0 ? sector->lightlevel : light;
		DPhased *l;
		// Member 0 is the object under construction; the others need objects of their own.
		if (index + int(chain.Size()) == 0)
		{
			l = this;
			m_BaseLevel = PhaseBase(baselevel);
		}
		else
		{
			l = new DPhased(sector, baselevel);
		}
		chain.Push(l);
		light = l->m_BaseLevel;
		// Kept before the special is cleared, because it decides which one to look for next: after
		// a 3 comes a 4, after anything else a 3.
		int thisspecial = sector->special;
		sector->special = 0;
		sector_t *next = sector->NextSpecialSector(thisspecial == 3 ? 4 : 3, prev);
		prev = sector;
		sector = next;
	}
	int numsteps = index + int(chain.Size());
	for (unsigned i = 0; i < chain.Size(); i++)
	{
		int member = index + int(i);
		// Phases are known only once the chain's length is. Four members get 48, 32, 16 and 0, so
		// neighbours peak 16 tics apart; the result stays below 64 however long the chain is.
		chain[i]->m_Phase = BYTE(((numsteps - member - 1) * 64) / numsteps);
	}
	return numsteps;
}

//==========================================================================
//
// Light transfers
//
//==========================================================================

// Light transfers kept their last light in one byte before version 3223; such files are read
// (and written, for the same version) that way and the level widened.
static void SerializeLastLight(FArchive &arc, short &light)
{
	if (SaveVersion < 3223)
	{
		// When loading, this value is overwritten by the read; when writing, it is what gets
		// stored.
		BYTE old = BYTE(light);
		arc << old;
		light = old;
	}
	else
	{
		arc << light;
	}
}

IMPLEMENT_CLASS(DLightTransfer)

DLightTransfer::DLightTransfer(sector_t *srcSec, int target, bool copyFloor)
{
	Source = srcSec;
	TargetTag = target;
	CopyFloor = copyFloor;
	LastLight = srcSec->lightlevel;
	// The first copy is made here because Tick acts only when the source differs from LastLight.
	DoTransfer(LastLight, target, copyFloor);

	FSectorTagIterator it(target);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		// The flag is set once, here; later transfers renew only the level.
		sectors[secnum].ChangeFlags(copyFloor ? sector_t::floor : sector_t::ceiling, 0, PLANEF_ABSLIGHTING);
	}
	ChangeStatNum(STAT_LIGHTTRANSFER);
}

void DLightTransfer::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	SerializeLastLight(arc, LastLight);
	arc << Source << TargetTag << CopyFloor;
	// A transfer without a source falls back to the first sector. In a map with no sectors it
	// stays null, which Tick checks for.
	if (arc.IsLoading() && Source == nullptr && numsectors > 0)
	{
		Source = &sectors[0];
	}
}

void DLightTransfer::Tick()
{
	if (Source == nullptr)
	{
		return;
	}
	int light = Source->lightlevel;
	if (light != LastLight)
	{
		LastLight = short(light);
		DoTransfer(light, TargetTag, CopyFloor);
	}
}

// The tag is looked up anew for each transfer, as no list of targets is kept.
void DLightTransfer::DoTransfer(int level, int target, bool floor)
{
	FSectorTagIterator it(target);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sectors[secnum].SetPlaneLight(floor ? sector_t::floor : sector_t::ceiling, level);
	}
}

IMPLEMENT_CLASS(DWallLightTransfer)

DWallLightTransfer::DWallLightTransfer(sector_t *srcSec, int target, BYTE flags)
{
	Source = srcSec;
	TargetID = target;
	Flags = flags;
	LastLight = srcSec->lightlevel;
	DoTransfer(LastLight, target, Flags);

	// Flags of 5, side 1 with no fake contrast, put both wall flags on the first side of the lines
	// and leave the second side alone.
	int wallflags = (flags & WLF_NOFAKECONTRAST) ? (WALLF_ABSLIGHTING | WALLF_NOFAKECONTRAST) : WALLF_ABSLIGHTING;
	FLineIdIterator it(TargetID);
	int linenum;
	while ((linenum = it.Next()) >= 0)
	{
		if ((flags & WLF_SIDE1) && lines[linenum].sidedef[0] != nullptr)
		{
			lines[linenum].sidedef[0]->Flags |= wallflags;
		}
		if ((flags & WLF_SIDE2) && lines[linenum].sidedef[1] != nullptr)
		{
			lines[linenum].sidedef[1]->Flags |= wallflags;
		}
	}
	ChangeStatNum(STAT_LIGHTTRANSFER);
}

void DWallLightTransfer::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	SerializeLastLight(arc, LastLight);
	arc << Source << TargetID << Flags;
	if (arc.IsLoading() && Source == nullptr && numsectors > 0)
	{
		Source = &sectors[0];
	}
}

void DWallLightTransfer::Tick()
{
	if (Source == nullptr)
	{
		return;
	}
	short light = short(sector_t::ClampLight(Source->lightlevel));
	if (light != LastLight)
	{
		LastLight = light;
		DoTransfer(light, TargetID, Flags);
	}
}

void DWallLightTransfer::DoTransfer(short lightlevel, int target, BYTE flags)
{
	FLineIdIterator it(target);
	int linenum;
	while ((linenum = it.Next()) >= 0)
	{
		line_t *line = &lines[linenum];
		// A line may lack a side, so the sidedef is tested as well as the side bit.
		if ((flags & WLF_SIDE1) && line->sidedef[0] != nullptr)
		{
			line->sidedef[0]->SetLight(lightlevel);
		}
		if ((flags & WLF_SIDE2) && line->sidedef[1] != nullptr)
		{
			line->sidedef[1]->SetLight(lightlevel);
		}
	}
}

//==========================================================================
//
// The light changes of the specials
//
//==========================================================================

void EV_StartLightFlickering(int tag, int upper, int lower)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		new DFlicker(&sectors[secnum], upper, lower);
	}
}

void EV_StartLightStrobing(int tag, int upper, int lower, int utics, int ltics)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		// A sector whose lightingdata is already set is passed over, not restarted.
		if (sec->lightingdata == nullptr)
		{
			new DStrobe(sec, upper, lower, utics, ltics);
		}
	}
}

void EV_StartLightStrobing(int tag, int utics, int ltics)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		if (sec->lightingdata == nullptr)
		{
			new DStrobe(sec, utics, ltics, false);
		}
	}
}

// The search starts from the sector's own level, so this can only darken or leave it. Levels are
// set during the walk, so a tagged sector handled later sees the lowered level of a neighbour
// handled earlier.
void EV_TurnTagLightsOff(int tag)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sector = &sectors[secnum];
		int min = sector->lightlevel;
		for (int i = 0; i < sector->linecount; i++)
		{
			sector_t *tsec = getNextSector(sector->lines[i], sector);
			if (tsec != nullptr && tsec->lightlevel < min)
			{
				min = tsec->lightlevel;
			}
		}
		sector->SetLightLevel(min);
	}
}

// A bright value of 0 or more is set as it stands. A negative one asks for the brightest
// neighbour: with neighbours at 128 and 192, -1 gives 192. It is also the starting value, so it
// remains when no neighbour is above it.
void EV_LightTurnOn(int tag, int bright)
{
	FSectorTagIterator it(tag);
	int secnum;
	bool found = false;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sector = &sectors[secnum];
		int tbright = bright;
		if (bright < 0 && !found)
		{
			for (int j = 0; j < sector->linecount; j++)
			{
				sector_t *temp = getNextSector(sector->lines[j], sector);
				if (temp != nullptr && temp->lightlevel > tbright)
				{
					tbright = temp->lightlevel;
				}
			}
		}
		sector->SetLightLevel(tbright);
		if (i_compatflags & COMPATF_LIGHT)
		{
			// The first sector's level is given to every later sector of the tag, even a level
			// below 0 found where the first sector has no neighbours.
			bright = tbright;
			found = true;
		}
	}
}

// Blends the darkest level, the sector's own included, with the brightest neighbour's. With levels
// of 100 and 200, half of FRACUNIT gives 150. The sector's own level does not count towards the
// bright end, which is 0 without neighbours.
void EV_LightTurnOnPartway(int tag, fixed_t frac)
{
	frac = frac < 0 ? 0 : frac > FRACUNIT ? FRACUNIT : frac;
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *temp, *sector = &sectors[secnum];
		int bright = 0, min = sector->lightlevel;
		for (int j = 0; j < sector->linecount; ++j)
		{
			if ((temp = getNextSector(sector->lines[j], sector)) != nullptr)
			{
				if (temp->lightlevel > bright)
				{
					bright = temp->lightlevel;
				}
				if (temp->lightlevel < min)
				{
					min = temp->lightlevel;
				}
			}
		}
		sector->SetLightLevel(int((int64_t(frac) * bright + int64_t(FRACUNIT - frac) * min) >> FRACBITS));
	}
}

// The change is made once to the present level; an effect that later sets one of its stored levels
// replaces it.
void EV_LightChange(int tag, int value)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		// In 64 bits: a huge change saturates at the end of the light range instead of wrapping.
		sectors[secnum].SetLightLevel(SaturateInt32(int64_t(sectors[secnum].lightlevel) + value));
	}
}

void EV_StartLightGlowing(int tag, int upper, int lower, int tics)
{
	// The period becomes a divisor in DGlow2, so 0 or less starts nothing.
	if (tics <= 0)
	{
		return;
	}
	// Ordered so that the glow begins at the brighter level, whichever way round the two were
	// given.
	if (upper < lower)
	{
		int temp = upper;
		upper = lower;
		lower = temp;
	}
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		if (sec->lightingdata == nullptr)
		{
			new DGlow2(sec, upper, lower, tics, false);
		}
	}
}

void EV_StartLightFading(int tag, int value, int tics)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		if (sec->lightingdata != nullptr)
		{
			continue;
		}
		// Without a duration the level is set at once, which also keeps a zero period out of
		// DGlow2.
		if (tics <= 0)
		{
			sec->SetLightLevel(value);
		}
		else if (sec->lightlevel != value)
		{
			// The fade begins at the level the sector has now, so there is no jump; a sector
			// already at the value needs no thinker.
			new DGlow2(sec, sec->lightlevel, value, tics, true);
		}
	}
}

// Iterating over DLighting reaches its subclasses too, but not the transfers, which derive from
// DThinker. The sector's level is not restored here.
void EV_StopLightEffect(int tag)
{
	TThinkerIterator<DLighting> iterator;
	DLighting *effect;
	while ((effect = iterator.Next()) != nullptr)
	{
		if (effect->GetSector() != nullptr && tagManager.SectorHasTag(effect->GetSector(), tag))
		{
			effect->Destroy();
		}
	}
}
