// The built-ins that act on the map: thing types, sounds and sectors named by script values; sector
// heights, textures, light and doors with the movers behind them; object queries; players; lines and
// sounds. Registered with the others by init_functions.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include "t_script.h"
#include "actor.h"
#include "p_pspr.h"
#include "a_pickups.h"
#include "dthinker.h"
#include "p_interaction.h"
#include "p_missile.h"
#include "p_teleport.h"
#include "p_things.h"
#include "d_player.h"
#include "gamestat.h"
#include "gi.h"
#include "farchive.h"
#include "p_lights.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_attack.h"
#include "p_hitscan.h"
#include "p_movers.h"
#include "p_tags.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sound.h"
#include "textures.h"
#include "w_wad.h"
#include "r_main.h"
#include "xs_Float.h"
#include "m_fixed.h"
#include "tables.h"
#include "colormaps.h"
#include "mapdata.h"
#include "xlat.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "info.h"
#include "name.h"
#include "p_mover.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"
#include "tarray.h"
#include "tflags.h"

//==========================================================================
// Thing types, sounds and sectors
//==========================================================================

static const char *const ActorNames_init[QS_NUMACTORTYPES] =
{
	"TolmPlayer", "RodoveZuz", "ShotgunGuy", "Archvile", "ArchvileFire", "Revenant", "RevenantTracer",
	"RevenantTracerSmoke", "Fatso", "FatShot", "ChaingunGuy", "TolmImp", "Demon", "Spectre", "Cacodemon",
	"BaronOfHell", "BaronBall", "HellKnight", "LostSoul", "SpiderMastermind", "Arachnotron", "Cyberdemon",
	"PainElemental", "BrandhollowSS", "CommanderTobble", "BossBrain", "BossEye", "BossTarget", "SpawnShot",
	"SpawnFire", "ExplosiveBarrel", "TolmImpBall", "CacodemonBall", "Rocket", "PlasmaBall", "BFGBall",
	"ArachnotronPlasma", "BulletPuff", "Blood", "TeleportFog", "ItemFog", "TeleportDest", "BFGExtra",
	"GreenArmor", "BlueArmor", "HealthBonus", "ArmorBonus", "BlueCard", "RedCard", "YellowCard",
	"YellowSkull", "RedSkull", "BlueSkull", "Stimpack", "Medikit", "Soulsphere", "InvulnerabilitySphere",
	"Berserk", "BlurSphere", "RadSuit", "Allmap", "Infrared", "Megasphere", "Clip", "ClipBox", "RocketAmmo",
	"RocketBox", "Cell", "CellPack", "Shell", "ShellBox", "Backpack", "BFG9000", "Chaingun", "Chainsaw",
	"RocketLauncher", "PlasmaRifle", "Shotgun", "SuperShotgun", "TechLamp", "TechLamp2", "Column",
	"TallGreenColumn", "ShortGreenColumn", "TallRedColumn", "ShortRedColumn", "SkullColumn", "HeartColumn",
	"EvilEye", "FloatingSkull", "TorchTree", "BlueTorch", "GreenTorch", "RedTorch", "ShortBlueTorch",
	"ShortGreenTorch", "ShortRedTorch", "Slalagtite", "TechPillar", "CandleStick", "Candelabra",
	"BloodyTwitch", "Meat2", "Meat3", "Meat4", "Meat5", "NonsolidMeat2", "NonsolidMeat4", "NonsolidMeat3",
	"NonsolidMeat5", "NonsolidTwitch", "DeadCacodemon", "DeadMarine", "DeadRodoveZuz", "DeadDemon",
	"DeadLostSoul", "DeadTolmImp", "DeadShotgunGuy", "GibbedMarine", "GibbedMarineExtra", "HeadsOnAStick",
	"Gibs", "HeadOnAStick", "HeadCandles", "DeadStick", "LiveStick", "BigTree", "BurningBarrel", "HangNoGuts",
	"HangBNoBrain", "HangTLookingDown", "HangTSkull", "HangTLookingUp", "HangTNoBrain", "ColonGibs",
	"SmallBloodPool", "BrainStem", "PointPusher", "PointPuller",
};

// The index is the object number scripts use, in the order of ActorNames_init: 0 is TolmPlayer, 2
// is ShotgunGuy. A name that no loaded class bears leaves a null entry, so readers test for null
// before using one.
const PClass *ActorTypes[QS_NUMACTORTYPES];

// Has to run before a script names a type by number, since T_GetMobjType and SF_ObjType read the
// table this fills. Reordering the names would change what existing scripts spawn and count.
void T_InitActorTypes()
{
	for (int i = 0; i < QS_NUMACTORTYPES; i++)
	{
		ActorTypes[i] = PClass::FindClass(ActorNames_init[i]);
	}
}

// Accepts a class name, an object (giving that object's own class) or a number into ActorTypes.
// Unknown names and numbers raise a script error, and the return statements after those errors
// count on script_error not coming back. Null is therefore left for one case, an object value that
// holds no object, and callers take it as a reason to do nothing.
const PClass *T_GetMobjType(const svalue_t &arg)
{
	if (arg.kind == VAL_STRING)
	{
		const PClass *cls = PClass::FindClass(arg.text.GetChars());
		if (cls == nullptr)
		{
			script_error("unknown object type: %s\n", arg.text.GetChars());
		}
		return cls;
	}
	if (arg.kind == VAL_MOBJ)
	{
		AActor *mo = actorvalue(arg);
		return mo != nullptr ? mo->GetClass() : nullptr;
	}
	int n = intvalue(arg);
	if (n < 0 || n >= QS_NUMACTORTYPES || ActorTypes[n] == nullptr)
	{
		script_error("unknown object type: %i\n", n);
	}
	return ActorTypes[n];
}

// Gives the sound number for a name, registering the name when S_FindSound does not know it. Zero
// counts as not found. The new entry points at a lump named either as given or with the DS prefix,
// whichever exists.
int T_FindSound(const char *name)
{
	int id = S_FindSound(name);
	if (id > 0)
	{
		return id;
	}
	// A static count that goes up and is never reset, so the limit of QS_MAXNEWSOUNDS covers the
	// whole run of the program and not a single level or script.
	static unsigned added;
	if (added >= QS_MAXNEWSOUNDS)
	{
		script_error("too many new sound names\n");
	}
	added++;
	char prefixed[40];
	// The precision limits keep both names inside their 40 bytes: two letters plus at most 35
	// characters here, at most 39 below. The name "foo" becomes "DSfoo".
	snprintf(prefixed, sizeof(prefixed), "DS%.35s", name);
	char plain[40];
	snprintf(plain, sizeof(plain), "%.39s", name);
	// The games whose sound lumps carry the DS prefix try it first.
	bool prefixFirst = (gameinfo.gametype & (GAME_Tolm | GAME_Kestel | GAME_Plim)) != 0;
	const char *first = prefixFirst ? prefixed : plain;
	const char *second = prefixFirst ? plain : prefixed;
	// The second spelling is taken without being checked, so a name with no lump under either
	// spelling still gets an entry.
	const char *lump = Wads.CheckNumForName(first, ns_sounds) >= 0 ? first : second;
	id = S_AddSound(name, lump);
	// The rebuilt hash lets the next S_FindSound find the entry just added; otherwise the same
	// name would be added again and use up another place in the limit.
	S_HashSounds();
	return id;
}

// Widens a tag search so that a negative tag names one sector by its number: -5 means sector 5.
// The base iterator is then started with tag 0 only to be valid and is not consulted. A number at
// or past numsectors becomes -1, so the iteration is empty from the start.
QSSectorTagIterator::QSSectorTagIterator(int tag)
	: FSectorTagIterator(tag < 0 ? 0 : tag), sectorNumber(-1), single(tag < 0)
{
	if (single)
	{
		// -32768 has no positive counterpart in 16 bits and names sector 0.
		sectorNumber = tag == -32768 ? 0 : -tag;
		if (sectorNumber >= numsectors)
		{
			sectorNumber = -1;
		}
	}
}

// In the single-sector case the number is handed out once and replaced by -1, the value that ends
// the callers' loops. An iterator is therefore good for one pass; a second pass needs a new one.
int QSSectorTagIterator::Next()
{
	if (single)
	{
		int n = sectorNumber;
		sectorNumber = -1;
		return n;
	}
	return FSectorTagIterator::Next();
}

// Gives -1 when nothing matches, so the result must be tested before it indexes sectors.
int T_FindFirstSectorFromTag(int tag)
{
	QSSectorTagIterator it(tag);
	return it.Next();
}

//==========================================================================
// Sector heights and their movers
//==========================================================================

// Whether a single-step move took the plane: the mover calls a final step that things refused (the
// plane put back where it was) arrived, which here is no move at all.
static bool PlaneMoved(DMover::EMoveResult result, fixed_t start, fixed_t now, fixed_t dest)
{
	// The last comparison covers a plane that already stood at its destination: nothing moved, yet
	// nothing had to, so it counts as arrived.
	return result != DMover::Blocked && (now != start || start == dest);
}

// Movers made here report the engine's own classes, so they tick, save and load as those.
class DFloorChanger : public DFloor
{
public:
	DFloorChanger(sector_t *sec)
		: DFloor(sec)
	{
	}
	// Takes one step and ends the mover, so the object never gets to tick. The old plane distance
	// must be read before MoveFloor changes it, because PlaneMoved compares the two to tell a real
	// arrival from a refused one.
	bool Move(fixed_t speed, fixed_t dest, int crush, int direction)
	{
		fixed_t start = m_Sector->floorplane.d;
		EMoveResult result = MoveFloor(speed, dest, crush, direction, false);
		bool moved = PlaneMoved(result, start, m_Sector->floorplane.d, dest);
		Destroy();
		// Frees the sector for the next mover: PlaneHeight and SF_MoveFloor pass over a sector
		// whose floordata is set, so a leftover pointer would lock its floor.
		m_Sector->floordata = nullptr;
		StopInterpolation(true);
		return moved;
	}
};

// The ceiling twin of DFloorChanger. The base class is given zero speeds because the real speed is
// passed to Move, which makes the only step this object takes.
class DCeilingChanger : public DCeiling
{
public:
	DCeilingChanger(sector_t *sec)
		: DCeiling(sec, 0, 0, 0)
	{
	}
	bool Move(fixed_t speed, fixed_t dest, int crush, int direction)
	{
		fixed_t start = m_Sector->ceilingplane.d;
		EMoveResult result = MoveCeiling(speed, dest, crush, direction, false);
		bool moved = PlaneMoved(result, start, m_Sector->ceilingplane.d, dest);
		Destroy();
		// Has the same role as floordata above: while ceilingdata is set, the ceiling built-ins
		// leave the sector alone.
		m_Sector->ceilingdata = nullptr;
		StopInterpolation(true);
		return moved;
	}
};

// Only sets up the fields; the movement itself is done by the ticking inherited from DFloor. The
// direction comes from comparing the destination with the floor's height at the sector's centre,
// and equal heights count as upward.
class DMoveFloor : public DFloor
{
public:
	DMoveFloor(sector_t *sec, fixed_t destheight, int crush, fixed_t movespeed)
		: DFloor(sec)
	{
		m_Type = RaiseByValue;
		m_Crush = crush;
		m_Speed = movespeed;
		m_Direction = destheight < sec->CenterFloor() ? -1 : 1;
		// Planes are stored as a distance and not as a height, so the wanted height is converted
		// at the sector's sound origin. The mover compares distances from here on.
		m_DestDist = sec->floorplane.PointToDist(sec->soundorg[0], sec->soundorg[1], destheight);
		// When the first step already covers all the remaining distance, the move is a jump and
		// not a glide, so the interpolation is stopped. With a level floor, a speed of 8.0 and 6.0
		// left to go is such a case.
		if (m_Speed >= abs(sec->floorplane.d - m_DestDist))
		{
			StopInterpolation(true);
		}
		StartFloorSound();
	}
};

// The ceiling counterpart of DMoveFloor, going up or down with the same type, since the direction
// is set separately. The down and up speeds are equal, and so are the two end distances.
class DMoveCeiling : public DCeiling
{
public:
	DMoveCeiling(sector_t *sec, int tag, fixed_t destheight, fixed_t speed, int silent, int crush)
		: DCeiling(sec, speed, speed, silent)
	{
		m_Type = CeilLowerByValue;
		m_Speed = m_DownSpeed = m_UpSpeed = speed;
		m_Crush = crush;
		m_SoundMode = silent;
		m_StartTag = tag;
		// Both ends get the same distance, so the mover finds its destination whichever direction
		// is chosen on the next line.
		m_BottomDist = m_TopDist = sec->ceilingplane.PointToDist(sec->soundorg[0], sec->soundorg[1], destheight);
		m_Direction = sec->GetPlaneTexZ(sector_t::ceiling) < destheight ? 1 : -1;
		if (m_Speed >= abs(sec->ceilingplane.d - m_TopDist))
		{
			StopInterpolation(true);
			// Replaces the script's own sound mode for a move done in one step. It has to be set
			// before PlayCeilingSound, which follows.
			m_SoundMode = 2;
		}
		PlayCeilingSound();
	}
};

// For built-ins that cannot go on without a sector. The last line indexes sectors with no further
// test, so it depends on script_error leaving the script.
static sector_t *FirstSectorOrError(int tag)
{
	int i = T_FindFirstSectorFromTag(tag);
	if (i < 0)
	{
		script_error("sector not found with tagnum %i\n", tag);
	}
	return &sectors[i];
}

// "floorheight" and "ceilingheight": with one argument the plane's height at the centre of the
// tag's first sector; with more, every sector of the tag whose plane is not moving is moved there at
// once (crushing when asked), the result saying whether every one arrived.
template<class Changer>
static void PlaneHeight(FParser &p, bool ceiling)
{
	if (!p.CheckArgs(1))
	{
		return;
	}
	int tag = intvalue(p.arguments[0]);
	if (p.argumentCount == 1)
	{
		sector_t *first = FirstSectorOrError(tag);
		// The shift drops the fraction by rounding down: 64.5 gives 64 and -0.5 gives -1.
		p.returnValue.SetInt((ceiling ? first->CenterCeiling() : first->CenterFloor()) >> FRACBITS);
		return;
	}
	fixed_t dest = fixedvalue(p.arguments[1]);
	bool crush = p.argumentCount >= 3 && intvalue(p.arguments[2]) != 0;
	// Starts true and is cleared by a failed move alone. Sectors skipped because they are already
	// moving do not count against the result, and a tag with no sectors gives 1.
	bool allMoved = true;
	QSSectorTagIterator it(tag);
	for (int i; (i = it.Next()) >= 0;)
	{
		sector_t *sec = &sectors[i];
		if ((ceiling ? sec->ceilingdata : sec->floordata) != nullptr)
		{
			continue;
		}
		fixed_t h = ceiling ? sec->CenterCeiling() : sec->CenterFloor();
		const secplane_t &plane = ceiling ? sec->ceilingplane : sec->floorplane;
		fixed_t distDest = plane.PointToDist(sec->soundorg[0], sec->soundorg[1], dest);
		// A changer is made for each sector and is finished when Move returns. Since PlaneHeight
		// is a template, one loop serves both planes and the changer's class decides which is
		// moved.
		Changer *changer = new Changer(sec);
		// The speed is the whole distance, so one step reaches the destination. For a floor at 0
		// sent to 64 that is speed 64.0 and direction 1. Crushing passes 10 as the damage, while
		// -1 means that things in the way stop the plane.
		if (!changer->Move(abs(dest - h), distDest, crush ? 10 : -1, dest > h ? 1 : -1))
		{
			allMoved = false;
		}
	}
	p.returnValue.SetInt(allMoved);
}

void FParser::SF_FloorHeight()
{
	PlaneHeight<DFloorChanger>(*this, false);
}

void FParser::SF_CeilingHeight()
{
	PlaneHeight<DCeilingChanger>(*this, true);
}

// The speed of a script's mover, argument 3 or 1.0. A mover only ever steps toward its destination:
// a negative speed counts as its size, as a loaded game would take it, rather than carrying the
// plane away for good.
static fixed_t MoverSpeed(FParser &p)
{
	if (p.argumentCount < 3)
	{
		return FRACUNIT;
	}
	fixed_t speed = fixedvalue(p.arguments[2]);
	// The lowest 32-bit value has no positive counterpart, so it becomes the highest one instead
	// of being negated. An argument of -2.0 gives 2.0.
	return speed >= 0 ? speed : speed == INT32_MIN ? INT32_MAX : -speed;
}

// Starts a floor on its way and returns at once, setting no result. The height is read as a whole
// number, unlike the one for "floorheight", which may carry a fraction. Without a fourth argument
// the crush value is -1, so the floor does not crush.
void FParser::SF_MoveFloor()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	fixed_t dest = intvalue(arguments[1]) * FRACUNIT;
	fixed_t speed = MoverSpeed(*this);
	int crush = argumentCount >= 4 ? intvalue(arguments[3]) : -1;
	QSSectorTagIterator it(tag);
	for (int i; (i = it.Next()) >= 0;)
	{
		// A floor already in motion keeps its mover, so repeating the call while it travels
		// neither restarts nor redirects it.
		if (sectors[i].floordata == nullptr)
		{
			new DMoveFloor(&sectors[i], dest, crush, speed);
		}
	}
}

// Works as SF_MoveFloor does, with a fifth argument for the sound mode that defaults to 1. The tag
// is passed along so that the mover can record it as its start tag.
void FParser::SF_MoveCeiling()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	fixed_t dest = intvalue(arguments[1]) * FRACUNIT;
	fixed_t speed = MoverSpeed(*this);
	int crush = argumentCount >= 4 ? intvalue(arguments[3]) : -1;
	int silent = argumentCount >= 5 ? intvalue(arguments[4]) : 1;
	QSSectorTagIterator it(tag);
	for (int i; (i = it.Next()) >= 0;)
	{
		if (sectors[i].ceilingdata == nullptr)
		{
			new DMoveCeiling(&sectors[i], tag, dest, speed, silent, crush);
		}
	}
}

//==========================================================================
// Sector textures, light and colour
//==========================================================================

static void PlaneTexture(FParser &p, int pos, bool floorclip)
{
	int tag = intvalue(p.arguments[0]);
	// Raises the error for an unknown tag whether the script is reading or setting. The same
	// sector supplies the result at the end.
	sector_t *first = FirstSectorOrError(tag);
	if (p.argumentCount >= 2)
	{
		// Only a string carries text here; any other value names the empty texture.
		const char *name = p.arguments[1].kind == VAL_STRING ? p.arguments[1].text.GetChars() : "";
		FTextureID tex = TexMan.GetTexture(name, TEXUSE_Flat, TEXFIND_AcceptOverride);
		QSSectorTagIterator it(tag);
		for (int i; (i = it.Next()) >= 0;)
		{
			sectors[i].SetTexture(pos, tex, floorclip);
		}
	}
	// Looked up after the change, so a script that sets a texture gets the new texture's name
	// back.
	FTexture *tex = TexMan[first->GetTexture(pos)];
	p.returnValue.SetString(tex != nullptr ? tex->Name.GetChars() : "");
}

void FParser::SF_FloorTexture()
{
	if (CheckArgs(1))
	{
		PlaneTexture(*this, sector_t::floor, true);
	}
}

void FParser::SF_CeilingTexture()
{
	if (CheckArgs(1))
	{
		PlaneTexture(*this, sector_t::ceiling, false);
	}
}

// Reads or sets the light of a tag's sectors. A tag that matches nothing leaves the result unset
// and raises no error, unlike the height and texture built-ins.
void FParser::SF_LightLevel()
{
	if (!CheckArgs(1))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	int first = T_FindFirstSectorFromTag(tag);
	if (first < 0)
	{
		return;
	}
	if (argumentCount >= 2)
	{
		int level = intvalue(arguments[1]);
		QSSectorTagIterator it(tag);
		for (int i; (i = it.Next()) >= 0;)
		{
			sectors[i].SetLightLevel(level);
		}
	}
	// Read back from the sector and not copied from the argument, so it shows the level that
	// SetLightLevel actually stored.
	returnValue.SetInt(sectors[first].lightlevel);
}

// Fades a sector's light toward a level by a step each tic, then ends.
class DLightLevel : public DLighting
{
	DECLARE_CLASS(DLightLevel, DLighting)
public:
	DLightLevel(sector_t *sector, int level, int levelSpeed);
	void Serialize(FArchive &arc) override;
	void Tick() override;
	void Destroy() override;

	// Both fields are single bytes, and Serialize writes them as such; widening them would change
	// the layout of saved games.
	BYTE destlevel;
	BYTE speed;

protected:
	DLightLevel();
};

IMPLEMENT_CLASS(DLightLevel)

DLightLevel::DLightLevel()
	: destlevel(0), speed(0)
{
}

// The arguments are cut to their low eight bits: a level of 300 is kept as 44. Setting
// lightingdata marks the sector as taken, which is what makes SF_FadeLight pass over it until this
// fade ends.
DLightLevel::DLightLevel(sector_t *sector, int level, int levelSpeed)
	: DLighting(sector), destlevel(uint8_t(level)), speed(uint8_t(levelSpeed))
{
	sector->lightingdata = this;
	// The sector now refers to a newly made object, and the barrier tells the collector so that
	// the object is not freed while in use.
	GC::WriteBarrier(this);
}

// The base class goes first because it restores m_Sector, which the loading branch needs. The fade
// then claims its sector again, so that lightingdata points at the loaded object.
void DLightLevel::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << destlevel << speed;
	if (arc.IsLoading() && m_Sector != nullptr)
	{
		m_Sector->lightingdata = this;
	}
}

// Moves one step nearer the target and lands on it exactly when the step would reach or pass it.
// From 100 to 120 by 8 the levels are 108, 116 and then 120, since 124 would be too far. The sums
// are done in int, so neither end wraps: from 5 to 0 by 10, -5 is below the target and 0 is set. A
// level equal to the target takes the second branch and ends at once.
void DLightLevel::Tick()
{
	Super::Tick();
	int c = m_Sector->lightlevel;
	if (c < destlevel)
	{
		if (c + speed >= destlevel)
		{
			m_Sector->SetLightLevel(destlevel);
			Destroy();
		}
		else
		{
			m_Sector->SetLightLevel(c + speed);
		}
	}
	else
	{
		if (c - speed <= destlevel)
		{
			m_Sector->SetLightLevel(destlevel);
			Destroy();
		}
		else
		{
			m_Sector->SetLightLevel(c - speed);
		}
	}
}

// The slot is cleared only if it still holds this fade; another light effect that has taken the
// sector over must keep its place.
void DLightLevel::Destroy()
{
	Super::Destroy();
	if (m_Sector != nullptr && m_Sector->lightingdata == this)
	{
		m_Sector->lightingdata = nullptr;
	}
}

void FParser::SF_FadeLight()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	int level = intvalue(arguments[1]);
	int speed = argumentCount >= 3 ? intvalue(arguments[2]) : 1;
	// The engine's iterator: a negative tag names no sector here.
	FSectorTagIterator it(tag);
	for (int i; (i = it.Next()) >= 0;)
	{
		// A sector with a light effect running is passed over, so a second fade does not replace
		// the first.
		if (sectors[i].lightingdata == nullptr)
		{
			new DLightLevel(&sectors[i], level, speed);
		}
	}
}

// Checks the number of arguments and does nothing more, so a script calling it with three runs on.
void FParser::SF_SetCorona()
{
	if (argumentCount != 3)
	{
		script_error("incorrect arguments to function\n");
	}
}

void FParser::SF_NoOp()
{
}

// Sector colours come from "setcolor"; the colormap built-in is kept so that scripts calling it run,
// and does nothing.
void FParser::SF_SectorColormap()
{
}

//==========================================================================
// Doors
//==========================================================================

void FParser::SF_OpenDoor()
{
	if (!CheckArgs(1))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	// Tag 0 is turned away here, since EV_DoDoor is given neither a line nor an object from which
	// it could find a door.
	if (tag == 0)
	{
		return;
	}
	// Hundredths of a second, without overflow; a negative wait would never count down to the close
	// and would hold the sector's ceiling for good, so such a door stays open instead.
	int wait = argumentCount >= 2 ? int(int64_t(intvalue(arguments[1])) * 35 / 100) : 0;
	// The wait above is turned into tics at 35 a second: 200 hundredths give 70. A wait of 2
	// truncates to 0 tics, which opens the door for good. The speed is held to 1 through 127, and
	// the shift by 17 makes each step 2.0 map units a tic, so the range is 2 to 254 units.
	int speed = argumentCount >= 3 ? intvalue(arguments[2]) : 1;
	speed = speed < 1 ? 1 : speed > 127 ? 127 : speed;
	EV_DoDoor(wait > 0 ? DDoor::OpenWaitClose : DDoor::OpenDoor, nullptr, nullptr, tag, speed << 17, wait > 0 ? wait : 0, 0, 0);
}

// Shares the tag rule and the speed scale of SF_OpenDoor, but the speed is the second argument
// here because a closing door has no wait.
void FParser::SF_CloseDoor()
{
	if (!CheckArgs(1))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	if (tag == 0)
	{
		return;
	}
	int speed = argumentCount >= 2 ? intvalue(arguments[1]) : 1;
	speed = speed < 1 ? 1 : speed > 127 ? 127 : speed;
	EV_DoDoor(DDoor::CloseDoor, nullptr, nullptr, tag, speed << 17, 0, 0, 0);
}

//==========================================================================
// Objects
//==========================================================================

// An engine angle as fixed-point degrees, truncated toward zero.
static fixed_t AngleToFixedDegrees(angle_t a)
{
	// A full circle is 2 to the 32nd engine units and 360.0 degrees: 0x40000000 gives 90.0. The
	// largest angle stays just below 360.0, well inside a fixed-point number.
	return fixed_t(double(a) / (4294967296.0 / 360.0) * 65536.0);
}

// Fixed-point degrees as an engine angle, truncated toward zero and wrapped to 32 bits.
static angle_t FixedDegreesToAngle(fixed_t d)
{
	// One degree is 2 to the 29th over 45 engine units, so 90.0 gives 0x40000000. Large inputs run
	// past 32 bits, hence the remainder and the 64-bit step. That step also carries negative
	// angles round: -90.0 ends as 0xC0000000, which is 270 degrees.
	double a = trunc(double(d) / 65536.0 * 536870912.0 / 45.0);
	return angle_t(uint32_t(int64_t(fmod(a, 4294967296.0))));
}

// The object of argument 1 when there are arguments, else the trigger.
AActor *FParser::ObjectOrTrigger()
{
	// An argument that holds no object gives null and does not fall back to the trigger. Callers
	// must test the result, since a script may also run without a trigger.
	return argumentCount > 0 ? actorvalue(arguments[0]) : trigger_obj;
}

// This and the next queries do not call CheckArgs, because no arguments is a valid call meaning
// the trigger. Without an object they give 0, which a script cannot tell from a true 0.
void FParser::SF_ObjX()
{
	AActor *mo = ObjectOrTrigger();
	returnValue.SetFixed(mo != nullptr ? mo->x : 0);
}

void FParser::SF_ObjY()
{
	AActor *mo = ObjectOrTrigger();
	returnValue.SetFixed(mo != nullptr ? mo->y : 0);
}

void FParser::SF_ObjZ()
{
	AActor *mo = ObjectOrTrigger();
	returnValue.SetFixed(mo != nullptr ? mo->z : 0);
}

void FParser::SF_ObjAngle()
{
	AActor *mo = ObjectOrTrigger();
	returnValue.SetFixed(mo != nullptr ? AngleToFixedDegrees(mo->angle) : 0);
}

void FParser::SF_ObjHealth()
{
	AActor *mo = ObjectOrTrigger();
	returnValue.SetInt(mo != nullptr ? mo->health : 0);
}

void FParser::SF_ObjDead()
{
	AActor *mo = ObjectOrTrigger();
	// Either sign of death is enough, so an object still marked as a corpse counts as dead even if
	// its health is above zero.
	returnValue.SetInt(mo != nullptr && (mo->health <= 0 || (mo->flags & MF_CORPSE)));
}

void FParser::SF_ObjSector()
{
	AActor *mo = ObjectOrTrigger();
	// A sector may have several tags, and the first is reported. 0 also stands for having no
	// object or no sector.
	returnValue.SetInt(mo != nullptr && mo->Sector != nullptr ? tagManager.GetFirstSectorTag(mo->Sector) : 0);
}

// Searches ActorTypes backwards from class to number. The class must match exactly, so an object
// of a derived class gives -1, as does having no object.
void FParser::SF_ObjType()
{
	AActor *mo = ObjectOrTrigger();
	int type = -1;
	for (int i = 0; mo != nullptr && i < QS_NUMACTORTYPES; i++)
	{
		if (ActorTypes[i] != nullptr && mo->GetClass() == ActorTypes[i])
		{
			type = i;
			break;
		}
	}
	returnValue.SetInt(type);
}

// The fixed field of argument 1's object, set from argument 2 when given; 0 without an object.
static void FixedProperty(FParser &p, fixed_t AActor::*field)
{
	if (!p.CheckArgs(1))
	{
		return;
	}
	AActor *mo = actorvalue(p.arguments[0]);
	if (mo == nullptr)
	{
		p.returnValue.SetFixed(0);
		return;
	}
	if (p.argumentCount >= 2)
	{
		// The member pointer lets one function serve speed, radius and height. The value goes
		// straight into the field without any range check, and the read below then returns what
		// was stored.
		mo->*field = fixedvalue(p.arguments[1]);
	}
	p.returnValue.SetFixed(mo->*field);
}

void FParser::SF_MobjMomx()
{
	FixedProperty(*this, &AActor::velx);
}

void FParser::SF_MobjMomy()
{
	FixedProperty(*this, &AActor::vely);
}

void FParser::SF_MobjMomz()
{
	FixedProperty(*this, &AActor::velz);
}

void FParser::SF_MobjRadius()
{
	FixedProperty(*this, &AActor::radius);
}

void FParser::SF_MobjHeight()
{
	FixedProperty(*this, &AActor::height);
}

void FParser::SF_ReactionTime()
{
	if (!CheckArgs(1))
	{
		return;
	}
	AActor *mo = actorvalue(arguments[0]);
	if (mo == nullptr)
	{
		return;
	}
	if (argumentCount >= 2)
	{
		// The argument is in hundredths of a second but the field holds tics, and tics are what
		// the built-in returns: setting 200 stores and returns 70.
		mo->reactiontime = intvalue(arguments[1]) * 35 / 100;
	}
	returnValue.SetInt(mo->reactiontime);
}

// Counts the places in the spawned-thing list, including those whose thing is gone. Valid numbers
// for SF_MapThingNumExist run from 0 to one less than this.
void FParser::SF_MapThings()
{
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	returnValue.SetInt(th != nullptr ? int(th->spawnedThings.Size()) : 0);
}

void FParser::SF_TestLocation()
{
	AActor *mo = ObjectOrTrigger();
	returnValue.SetInt(mo != nullptr && P_TestMobjLocation(mo));
}

// Coordinates left out keep their present values. The object is placed with no test here of
// whether it fits; a script can ask SF_TestLocation afterwards.
void FParser::SF_SetObjPosition()
{
	if (!CheckArgs(2))
	{
		return;
	}
	AActor *mo = actorvalue(arguments[0]);
	if (mo == nullptr)
	{
		return;
	}
	fixed_t x = fixedvalue(arguments[1]);
	fixed_t y = argumentCount >= 3 ? fixedvalue(arguments[2]) : mo->y;
	fixed_t z = argumentCount >= 4 ? fixedvalue(arguments[3]) : mo->z;
	mo->SetOrigin(x, y, z, false);
}

void FParser::SF_PushThing()
{
	if (!CheckArgs(3))
	{
		return;
	}
	AActor *mo = actorvalue(arguments[0]);
	if (mo != nullptr)
	{
		P_ThrustMobj(mo, FixedDegreesToAngle(fixedvalue(arguments[1])), fixedvalue(arguments[2]));
	}
}

// The trigger is passed as the one who activates, even when the object being activated is the
// trigger itself.
void FParser::SF_ObjAwaken()
{
	AActor *mo = ObjectOrTrigger();
	if (mo != nullptr)
	{
		mo->Activate(trigger_obj);
	}
}

//==========================================================================
// Players
//==========================================================================

void FParser::SF_PlayerInGame()
{
	if (CheckArgs(1))
	{
		returnValue.SetInt(T_GetPlayerNum(arguments[0]) != -1);
	}
}

// The player named by argument 1, or the one whose body is the trigger.
static int NamedOrTriggerPlayer(FParser &p)
{
	// Callers index players with the result, so one test covers every bad case: no match, a number
	// out of range, or a slot with nobody playing. They depend on the error below not returning.
	int playernum = -1;
	if (p.argumentCount > 0)
	{
		playernum = T_GetPlayerNum(p.arguments[0]);
	}
	else if (trigger_obj != nullptr && trigger_obj->player != nullptr)
	{
		// The slot number is the distance of the player's record from the start of the players
		// array.
		playernum = int(trigger_obj->player - players);
	}
	if (playernum < 0 || playernum >= MAXPLAYERS || !playeringame[playernum])
	{
		script_error("script not started by player\n");
	}
	return playernum;
}

void FParser::SF_PlayerName()
{
	int playernum = NamedOrTriggerPlayer(*this);
	returnValue.SetString(players[playernum].userinfo.GetName());
}

void FParser::SF_PlayerObj()
{
	int playernum = NamedOrTriggerPlayer(*this);
	returnValue.SetObject(players[playernum].mo);
}

// The player slot whose body mo is, or -1.
static int BodyPlayer(AActor *mo)
{
	// Compares with the body each slot holds now. An actor that merely has a player pointer,
	// without being that slot's current body, gives -1, which is stricter than the trigger test in
	// NamedOrTriggerPlayer.
	for (int i = 0; mo != nullptr && i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].mo == mo)
		{
			return i;
		}
	}
	return -1;
}

void FParser::SF_Player()
{
	returnValue.SetInt(BodyPlayer(ObjectOrTrigger()));
}

void FParser::SF_IsPlayerObj()
{
	returnValue.SetInt(BodyPlayer(ObjectOrTrigger()) != -1);
}

//==========================================================================
// Lines and sounds
//==========================================================================

void FParser::SF_Ls()
{
	// Runs a line special with up to five arguments, filling those left out with 0: calling it
	// with 12, 5 and 16 runs special 12 with 5, 16, 0, 0, 0. No line is passed, and the trigger
	// acts as the activator. A number outside 0 to 255 is ignored without an error.
	if (!CheckArgs(1))
	{
		return;
	}
	int special = intvalue(arguments[0]);
	int args[5] = { 0, 0, 0, 0, 0 };
	for (int i = 0; i < 5 && i + 1 < argumentCount; i++)
	{
		args[i] = intvalue(arguments[i + 1]);
	}
	if (special >= 0 && special <= 255)
	{
		P_ExecuteSpecial(special, nullptr, trigger_obj, false, args[0], args[1], args[2], args[3], args[4]);
	}
}

void FParser::SF_SetLineBlocking()
{
	if (!CheckArgs(2))
	{
		return;
	}
	// Indexed by the script's second argument: 0 opens the line, 1 blocks as a normal impassable
	// line, 2 blocks everything. Both flags are cleared before the chosen one is set, so going
	// from 2 to 1 leaves nothing of the stronger block behind.
	static const uint32_t blocks[] = { 0, ML_BLOCKING, ML_BLOCKEVERYTHING };
	int kind = intvalue(arguments[1]);
	if (kind < 0 || kind > 2)
	{
		return;
	}
	FLineIdIterator it(intvalue(arguments[0]));
	for (int i; (i = it.Next()) >= 0;)
	{
		lines[i].flags = (lines[i].flags & ~(ML_BLOCKING | ML_BLOCKEVERYTHING)) | blocks[kind];
	}
}

void FParser::SF_SetLineMonsterBlocking()
{
	if (!CheckArgs(2))
	{
		return;
	}
	bool block = intvalue(arguments[1]) != 0;
	FLineIdIterator it(intvalue(arguments[0]));
	for (int i; (i = it.Next()) >= 0;)
	{
		if (block)
		{
			lines[i].flags |= ML_BLOCKMONSTERS;
		}
		else
		{
			lines[i].flags &= ~ML_BLOCKMONSTERS;
		}
	}
}

void FParser::SF_LineFlag()
{
	if (!CheckArgs(2))
	{
		return;
	}
	// This is the line's index in the map and not the line id that the blocking built-ins take, so
	// exactly one line is affected.
	int n = intvalue(arguments[0]);
	if (n < 0 || n >= numlines)
	{
		script_error("LineFlag: Invalid line number.\n");
	}
	int f = intvalue(arguments[1]);
	if ((f < 0 || f > 8) && f != 15)
	{
		script_error("LineFlag: Invalid flag number.\n");
	}
	uint32_t bit = 1u << f;
	if (argumentCount >= 3)
	{
		if (intvalue(arguments[2]) != 0)
		{
			lines[n].flags |= bit;
		}
		else
		{
			lines[n].flags &= ~bit;
		}
	}
	// The result is the flag's own bit and not 1: flag 3 gives 8 when set. Scripts can test it for
	// zero but should not compare it with 1.
	returnValue.SetInt(int(lines[n].flags & bit));
}

void FParser::SF_StartSound()
{
	if (!CheckArgs(2))
	{
		return;
	}
	AActor *mo = actorvalue(arguments[0]);
	if (mo != nullptr)
	{
		// The name is resolved only once there is an object to play it, so a call without one does
		// not add a new sound name.
		S_Sound(mo, CHAN_BODY, FSoundID(T_FindSound(stringvalue(arguments[1]))), 1.0f, ATTN_NORM);
	}
}

void FParser::SF_StartSectorSound()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	// Resolved once before the loop, so an unknown name is registered a single time however many
	// sectors the tag has, and also when it has none.
	FSoundID sound(T_FindSound(stringvalue(arguments[1])));
	QSSectorTagIterator it(tag);
	for (int i; (i = it.Next()) >= 0;)
	{
		S_Sound(&sectors[i], CHAN_BODY, sound, 1.0f, ATTN_NORM);
	}
}

void FParser::SF_AmbientSound()
{
	if (CheckArgs(1))
	{
		S_Sound(nullptr, CHAN_AUTO, FSoundID(T_FindSound(stringvalue(arguments[0]))), 1.0f, ATTN_NORM);
	}
}

//==========================================================================
// Object flags, targets and the spawned-thing list
//==========================================================================

void FParser::SF_ObjFlag()
{
	if (!CheckArgs(1))
	{
		return;
	}
	AActor *mo;
	// A lone argument is the flag number and applies to the trigger; with two or more the object
	// comes first. Setting a flag takes three arguments, so the trigger has to be named to be
	// changed.
	int f;
	if (argumentCount == 1)
	{
		mo = trigger_obj;
		f = intvalue(arguments[0]);
	}
	else
	{
		mo = actorvalue(arguments[0]);
		f = intvalue(arguments[1]);
	}
	// Bits past the classic ones are not the scripts' to touch; a negative number wraps to its low bits.
	uint32_t bit = 1u << (f & 31);
	if (mo == nullptr || f >= 26)
	{
		return;
	}
	if (argumentCount >= 3)
	{
		if (intvalue(arguments[2]) != 0)
		{
			mo->flags |= ActorFlag(bit);
		}
		else
		{
			mo->flags &= ~ActorFlag(bit);
		}
	}
	returnValue.SetInt((uint32_t(mo->flags) & bit) != 0);
}

void FParser::SF_MobjTarget()
{
	if (!CheckArgs(1))
	{
		return;
	}
	AActor *mo = actorvalue(arguments[0]);
	if (mo == nullptr)
	{
		returnValue.SetObject(nullptr);
		return;
	}
	// A null target, or an object whose class has no see state, leaves the old target in place, so
	// this call cannot clear one. The target is stored before the state changes because the new
	// state's action may use it.
	if (argumentCount >= 2)
	{
		AActor *target = actorvalue(arguments[1]);
		if (target != nullptr && mo->SeeState != nullptr)
		{
			mo->target = target;
			mo->SetState(mo->SeeState);
			mo->flags |= MF_JUSTHIT;
		}
	}
	returnValue.SetObject(mo->target);
}

// Sets the result to 1 when the thing exists and otherwise leaves it untouched, including for
// numbers outside the list.
void FParser::SF_MapThingNumExist()
{
	if (!CheckArgs(1))
	{
		return;
	}
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	int n = intvalue(arguments[0]);
	if (th == nullptr || n < 0 || unsigned(n) >= th->spawnedThings.Size())
	{
		return;
	}
	AActor *mo = th->spawnedThings[n];
	// The list may hold empty places as well as things already destroyed but not yet collected;
	// the flag marks the latter.
	if (mo == nullptr || (mo->ObjectFlags & OF_EuthanizeMe))
	{
		return;
	}
	// A picked-up item still exists, but in someone's inventory, not on the map.
	if (mo->IsKindOf(RUNTIME_CLASS(AInventory)) && static_cast<AInventory *>(mo)->Owner != nullptr)
	{
		return;
	}
	returnValue.SetInt(1);
}

//==========================================================================
// Creation, removal and damage
//==========================================================================

void FParser::SF_Spawn()
{
	if (!CheckArgs(3))
	{
		return;
	}
	const PClass *type = T_GetMobjType(arguments[0]);
	if (type == nullptr)
	{
		return;
	}
	fixed_t x = fixedvalue(arguments[1]);
	fixed_t y = fixedvalue(arguments[2]);
	angle_t angle = 0;
	if (argumentCount >= 4)
	{
		// Whole degrees become an engine angle: 90 gives 0x40000000. The product is formed in 64
		// bits because it would overflow 32, and the conversion to angle_t wraps negative angles
		// round.
		angle = angle_t(uint64_t(int64_t(intvalue(arguments[3])) * (int64_t(1) << 29) / 45));
	}
	fixed_t z = SPAWNZ_FLOOR;
	if (argumentCount >= 5)
	{
		z = fixedvalue(arguments[4]);
		if (argumentCount >= 6 && intvalue(arguments[5]) != 0)
		{
			// A sixth argument makes the height relative to the floor at that point: 16 over a
			// floor at 32 spawns at 48. Without a fifth argument this is not reached and
			// SPAWNZ_FLOOR applies.
			z += P_PointInSector(x, y)->floorplane.ZatPoint(x, y);
		}
	}
	// Set in advance so that both failures below, a refused spawn and a thing that does not fit,
	// return an empty object.
	returnValue.SetObject(nullptr);
	AActor *mo = Spawn(type, x, y, z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	mo->angle = angle;
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	if (th != nullptr && !th->noCheckPosition && !P_TestMobjLocation(mo))
	{
		// The thing has already entered the level's totals, so it is taken out of them before
		// being destroyed; otherwise a kill or item that nobody can reach would remain counted.
		mo->ClearCounters();
		mo->Destroy();
		return;
	}
	returnValue.SetObject(mo);
}

void FParser::SF_SpawnExplosion()
{
	if (!CheckArgs(3))
	{
		return;
	}
	const PClass *type = T_GetMobjType(arguments[0]);
	if (type == nullptr)
	{
		return;
	}
	fixed_t x = fixedvalue(arguments[1]);
	fixed_t y = fixedvalue(arguments[2]);
	fixed_t z = argumentCount >= 4 ? fixedvalue(arguments[3]) : P_PointInSector(x, y)->floorplane.ZatPoint(x, y);
	AActor *mo = Spawn(type, x, y, z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	// The object is only wanted for its death animation, so it must not add to the level's kill or
	// item totals.
	mo->ClearCounters();
	// SetState gives false when the object did not survive the change, as with a class that has no
	// death state. The sound is played only if it did, because it is attached to the object.
	bool alive = mo->SetState(mo->FindState(NAME_Death));
	if (alive && mo->DeathSound)
	{
		S_Sound(mo, CHAN_BODY, mo->DeathSound, 1.0f, ATTN_NORM);
	}
	returnValue.SetInt(alive);
}

// The order is source, target, type. The type is looked up first, so an unknown one raises an
// error even when an object is missing; a missing object merely ends the call.
void FParser::SF_SpawnMissile()
{
	if (!CheckArgs(3))
	{
		return;
	}
	const PClass *type = T_GetMobjType(arguments[2]);
	AActor *source = actorvalue(arguments[0]);
	AActor *target = actorvalue(arguments[1]);
	if (type != nullptr && source != nullptr && target != nullptr)
	{
		P_SpawnMissile(source, target, type);
	}
}

// A shot of a type from an object (a negative number: the trigger), raised by a height, sent
// along the object's angle at the shot's own speed.
void FParser::SF_SpawnShot2()
{
	if (!CheckArgs(2))
	{
		return;
	}
	AActor *source = arguments[1].kind == VAL_INT && arguments[1].number < 0 ? trigger_obj : actorvalue(arguments[1]);
	fixed_t height = argumentCount >= 3 ? fixedvalue(arguments[2]) : 0;
	if (source == nullptr)
	{
		return;
	}
	const PClass *type = T_GetMobjType(arguments[0]);
	if (type == nullptr)
	{
		return;
	}
	returnValue.SetObject(nullptr);
	AActor *mo = Spawn(type, source->x, source->y, source->z + height, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	S_Sound(mo, CHAN_VOICE, mo->SeeSound, 1, ATTN_NORM);
	// A missile's target field holds its shooter, which is how its damage is credited. The angle
	// is copied before the thrust because the thrust is given the shot's own angle.
	mo->target = source;
	mo->angle = source->angle;
	P_ThrustMobj(mo, mo->angle, mo->Speed);
	// A false answer means the shot did not survive its start, for instance inside a wall, so the
	// result stays the empty object set earlier.
	if (!P_CheckMissileSpawn(mo, source->radius))
	{
		return;
	}
	returnValue.SetObject(mo);
}

void FParser::SF_RemoveObj()
{
	if (!CheckArgs(1))
	{
		return;
	}
	// As the line special does it: a player's own body is never removed, since the player slot
	// would be left pointing at a destroyed object.
	AActor *mo = actorvalue(arguments[0]);
	if (mo != nullptr)
	{
		P_RemoveThing(mo);
	}
}

void FParser::SF_KillObj()
{
	AActor *mo = ObjectOrTrigger();
	if (mo != nullptr)
	{
		// Damage is ignored by objects that are not shootable, or that are invulnerable or
		// dormant, so those states are lifted first. The blow then equals the object's remaining
		// health.
		mo->flags |= MF_SHOOTABLE;
		mo->flags2 &= ~(MF2_INVULNERABLE | MF2_DORMANT);
		P_DamageMobj(mo, nullptr, nullptr, mo->health, NAME_Massacre);
	}
}

void FParser::SF_DamageObj()
{
	if (!CheckArgs(1))
	{
		return;
	}
	AActor *mo;
	int damage;
	if (argumentCount == 1)
	{
		// With one argument it is the damage and the trigger takes it; otherwise the object comes
		// first. In both forms the trigger is given as the source of the harm.
		mo = trigger_obj;
		damage = intvalue(arguments[0]);
	}
	else
	{
		mo = actorvalue(arguments[0]);
		damage = intvalue(arguments[1]);
	}
	if (mo != nullptr)
	{
		P_DamageMobj(mo, nullptr, trigger_obj, damage, NAME_None);
	}
}

void FParser::SF_HealObj()
{
	if (argumentCount > 2)
	{
		script_error("invalid number of arguments for objheal");
	}
	AActor *mo = ObjectOrTrigger();
	if (mo == nullptr)
	{
		return;
	}
	// Without an amount the object returns to its class's starting health. With one, the amount is
	// added and no upper limit is applied.
	mo->health = argumentCount == 2 ? mo->health + intvalue(arguments[1]) : mo->GetDefault()->health;
	if (mo->player != nullptr)
	{
		// A player's health is kept both in the body and in the player record, and the two must
		// agree.
		mo->player->health = mo->health;
	}
}

void FParser::SF_RadiusAttack()
{
	if (!CheckArgs(3))
	{
		return;
	}
	AActor *spot = actorvalue(arguments[0]);
	AActor *source = actorvalue(arguments[1]);
	int damage = intvalue(arguments[2]);
	if (spot != nullptr && source != nullptr)
	{
		// The same number serves as damage and reach, so 128 hurts things up to 128 units away.
		// The flag lets the source be hurt by its own blast.
		P_RadiusAttack(spot, source, damage, damage, NAME_None, RADF_HURTSOURCE);
	}
}

void FParser::SF_LineAttack()
{
	if (!CheckArgs(3))
	{
		return;
	}
	AActor *mo = actorvalue(arguments[0]);
	if (mo == nullptr)
	{
		return;
	}
	// One degree is taken as 11930464 engine units, slightly under the exact figure, so 90 lands
	// 64 units short of a right angle. The unsigned product wraps negative degrees round.
	angle_t angle = angle_t(uint32_t(intvalue(arguments[1])) * 11930464u);
	int damage = intvalue(arguments[2]);
	// The aim comes first because it supplies the pitch for the attack. Both use the same range of
	// 2048 units, so what can be aimed at can also be hit.
	int pitch = P_AimLineAttack(mo, angle, 2048 * FRACUNIT);
	P_LineAttack(mo, angle, 2048 * FRACUNIT, pitch, damage, NAME_Hitscan, PClass::FindClass("BulletPuff"));
}

// Walks all actors and picks the monsters standing in a sector with the tag; players are not
// touched. The tag is compared directly, so a negative number does not name a sector by its index
// here.
void FParser::SF_KillInSector()
{
	if (!CheckArgs(1))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	TThinkerIterator<AActor> it;
	for (AActor *mo; (mo = it.Next()) != nullptr;)
	{
		if ((mo->flags3 & MF3_ISMONSTER) && mo->Sector != nullptr && tagManager.SectorHasTag(mo->Sector, tag))
		{
			P_DamageMobj(mo, nullptr, nullptr, 1000000, NAME_Massacre);
		}
	}
}

//==========================================================================
// State, revival, teleport and counting
//==========================================================================

void FParser::SF_ObjState()
{
	static const ENamedName statenames[] =
	{
		NAME_See, NAME_Missile, NAME_Melee, NAME_Pain, NAME_Death, NAME_Raise, NAME_XDeath, NAME_Crash,
	};
	if (!CheckArgs(1))
	{
		return;
	}
	AActor *mo = nullptr;
	int state = 0;
	// With one argument the state number applies to the trigger, with two the object comes first.
	// The numbers start at 1, so 1 is the see state and 5 the death state.
	if (argumentCount == 1)
	{
		mo = trigger_obj;
		state = intvalue(arguments[0]);
	}
	else if (argumentCount == 2)
	{
		mo = actorvalue(arguments[0]);
		state = intvalue(arguments[1]);
	}
	// Without an object (none given, or three or more arguments) the call does nothing, whatever
	// the state number.
	if (mo == nullptr)
	{
		return;
	}
	if (state < 1 || state > 8)
	{
		script_error("objstate: invalid state");
	}
	FState *newstate = mo->FindState(statenames[state - 1]);
	// A missing state destroys an object, and a player's body must outlive the scripts.
	if (newstate == nullptr && IsPlayerBody(mo))
	{
		returnValue.SetInt(1);
		return;
	}
	// Gives 0 when the change of state destroyed the object, which a missing state does.
	returnValue.SetInt(mo->SetState(newstate));
}

void FParser::SF_Resurrect()
{
	if (!CheckArgs(1))
	{
		return;
	}
	AActor *mo = actorvalue(arguments[0]);
	if (mo == nullptr)
	{
		return;
	}
	// Only a class that can rise again is revived.
	FState *raise = mo->FindState(NAME_Raise);
	if (raise == nullptr || !mo->SetState(raise))
	{
		return;
	}
	// Dying changes an object's size, flags and health, so these are restored from the class
	// defaults. Changes a script made to these fields earlier are lost too.
	AActor *def = mo->GetDefault();
	mo->height = def->height;
	mo->radius = def->radius;
	mo->flags = def->flags;
	mo->flags2 = def->flags2;
	mo->flags3 = def->flags3;
	mo->flags4 = def->flags4;
	mo->flags5 = def->flags5;
	mo->health = def->health;
	mo->target = nullptr;
}

static void TeleportBuiltin(FParser &p, int flags)
{
	if (!p.CheckArgs(1))
	{
		return;
	}
	AActor *mo;
	int tag;
	// A lone argument is the sector tag and the trigger is moved; otherwise the object comes
	// first. The two built-ins below differ in the flags: one shows fog at both ends, the other
	// shows none and keeps the object's orientation.
	if (p.argumentCount == 1)
	{
		mo = trigger_obj;
		tag = intvalue(p.arguments[0]);
	}
	else
	{
		mo = actorvalue(p.arguments[0]);
		tag = intvalue(p.arguments[1]);
	}
	if (mo != nullptr)
	{
		EV_Teleport(0, tag, nullptr, 0, mo, flags);
	}
}

void FParser::SF_Teleport()
{
	TeleportBuiltin(*this, TELEPORT_SourceFog | TELEPORT_DestFog);
}

void FParser::SF_SilentTeleport()
{
	TeleportBuiltin(*this, TELEPORT_KeepOrientation);
}

// Actors of exactly the class; living ones only when asked, and never items someone holds.
static int CountOf(const PClass *cls, bool living)
{
	int count = 0;
	TThinkerIterator<AActor> it;
	for (AActor *mo; (mo = it.Next()) != nullptr;)
	{
		if (mo->GetClass() != cls)
		{
			continue;
		}
		// Ownership is not looked at in this branch. SF_ThingCount never asks for the living count
		// with an inventory class, and that restriction has to stay for held items to be left out.
		if (living)
		{
			if (mo->health > 0)
			{
				count++;
			}
		}
		else if (!mo->IsKindOf(RUNTIME_CLASS(AInventory)) || static_cast<AInventory *>(mo)->Owner == nullptr)
		{
			count++;
		}
	}
	return count;
}

void FParser::SF_ThingCount()
{
	if (!CheckArgs(1))
	{
		return;
	}
	const PClass *type = T_GetMobjType(arguments[0]);
	if (type == nullptr)
	{
		return;
	}
	// Things placed in the map appear as their class's replacement, so that class is the one
	// counted and not the one named.
	const PClass *cls = type->GetReplacement();
	bool living = argumentCount >= 2 && intvalue(arguments[1]) != 0 &&
		!cls->IsDescendantOf(RUNTIME_CLASS(AInventory));
	int count = CountOf(cls, living);
	// Follows one more replacement. Where A is replaced by B and B by C, asking for A counts the
	// actors of B and of C. A class without a replacement gives itself, and the test keeps it from
	// being counted twice.
	const PClass *further = cls->GetReplacement();
	if (further != cls)
	{
		count += CountOf(further, living);
	}
	returnValue.SetInt(count);
}

//==========================================================================
// Players' frags, keys, ammunition, weapons and inventory
//==========================================================================

static const char *const DefAmmo[] = { "Clip", "Shell", "Cell", "RocketAmmo" };
// Indexed by the script's key number: 0 to 2 are the cards and 3 to 5 the skulls, both in the
// order blue, yellow, red.
static const char *const TolmKeys[] = { "BlueCard", "YellowCard", "RedCard", "BlueSkull", "YellowSkull", "RedSkull" };
// The position is the weapon number in scripts, for asking, giving and for the number
// SF_PlayerSelectedWeapon returns: 0 is the fist and 8 the super shotgun.
static const char *const WeaponNames[] =
{
	"Fist", "Pistol", "Shotgun", "Chaingun", "RocketLauncher", "PlasmaRifle", "BFG9000", "Chainsaw", "SuperShotgun",
};

// Takes a number from 0 to 3 into DefAmmo, where 2 is Cell, or a class name. The result is checked
// to descend from AAmmo, and SF_MaxPlayerAmmo relies on that when it casts the item.
const PClass *T_GetAmmo(const svalue_t &arg)
{
	const char *name;
	if (arg.kind != VAL_STRING)
	{
		int n = intvalue(arg);
		if (n < 0 || n > 3)
		{
			script_error("ammo number out of range: %i", n);
		}
		name = DefAmmo[n];
	}
	else
	{
		name = arg.text.GetChars();
	}
	const PClass *cls = PClass::FindClass(name);
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AAmmo)))
	{
		script_error("unknown ammo type : %s", name);
	}
	return cls;
}

// The first item the actor holds of exactly the class.
static AInventory *HeldExactly(AActor *actor, const PClass *cls)
{
	// Inventory is a chain linked through the items' own Inventory field. The class must be the
	// same, so an item of a derived class is passed over.
	for (AInventory *item = actor->Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->GetClass() == cls)
		{
			return item;
		}
	}
	return nullptr;
}

// Two names are special, compared without regard to case: "Armor" reads the BasicArmor item and
// "Health" gives the actor's health. An unknown class counts as 0 and raises no error.
int QS_CheckInventory(AActor *activator, const char *type)
{
	if (activator == nullptr)
	{
		return 0;
	}
	if (strcasecmp(type, "Armor") == 0)
	{
		type = "BasicArmor";
	}
	else if (strcasecmp(type, "Health") == 0)
	{
		return activator->health;
	}
	const PClass *cls = PClass::FindClass(type);
	AInventory *item = cls != nullptr ? HeldExactly(activator, cls) : nullptr;
	return item != nullptr ? item->Amount : 0;
}

void QS_GiveInventory(AActor *activator, const char *type, int amount)
{
	// A player in the game may have no body yet (between levels, or waiting to be reborn).
	if (amount <= 0 || activator == nullptr)
	{
		return;
	}
	if (strcasecmp(type, "Armor") == 0)
	{
		// Armor is given through a pickup, whereas checking and taking deal with the BasicArmor
		// item that the actor holds, so the name maps to different classes.
		type = "BasicArmorPickup";
	}
	const PClass *cls = PClass::FindClass(type);
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		Printf("Unknown inventory item: %s\n", type);
		return;
	}
	AWeapon *savedPending = nullptr;
	bool hadReady = true;
	if (activator->player != nullptr)
	{
		// Noted before the pickup, which may choose a new weapon for the player.
		savedPending = activator->player->nextWeapon;
		hadReady = activator->player->heldWeapon != nullptr;
	}
	// The item is spawned without replacement, so the class named is the class given. The position
	// does not matter, because it is either taken at once or destroyed.
	AInventory *item = static_cast<AInventory *>(Spawn(cls, 0, 0, 0, NO_REPLACE));
	if (item == nullptr)
	{
		return;
	}
	item->ClearCounters();
	if (item->IsKindOf(RUNTIME_CLASS(ABasicArmorPickup)))
	{
		// For armor the amount multiplies the points of one pickup: two of a kind worth 100 give
		// 200. Other items have their amount set outright.
		static_cast<ABasicArmorPickup *>(item)->SaveAmount *= amount;
	}
	else if (item->IsKindOf(RUNTIME_CLASS(ABasicArmorBonus)))
	{
		static_cast<ABasicArmorBonus *>(item)->SaveAmount *= amount;
	}
	else
	{
		item->Amount = amount;
	}
	if (!item->CallTryPickup(activator))
	{
		// A refused item would otherwise be left lying at the map's origin.
		item->Destroy();
	}
	// A given weapon does not make the player switch to it.
	if (activator->player != nullptr && savedPending != nullptr && hadReady)
	{
		// Skipped when the player had no weapon in hand, so that the weapon just given can still
		// come up.
		activator->player->nextWeapon = savedPending;
	}
}

void QS_TakeInventory(AActor *activator, const char *type, int amount)
{
	if (amount <= 0 || activator == nullptr)
	{
		return;
	}
	if (strcasecmp(type, "Armor") == 0)
	{
		type = "BasicArmor";
	}
	const PClass *cls = PClass::FindClass(type);
	AInventory *item = cls != nullptr ? HeldExactly(activator, cls) : nullptr;
	if (item == nullptr)
	{
		return;
	}
	item->Amount -= amount;
	if (item->Amount < 1)
	{
		// Ammunition stays in the inventory, empty, so that its limits are kept.
		if (item->GetClass()->ParentClass == RUNTIME_CLASS(AAmmo))
		{
			// The test looks at the direct parent alone, so ammunition of a class further down is
			// destroyed like any other item. With 30 held and 50 taken, the amount falls to -20
			// and is put back to 0.
			item->Amount = 0;
		}
		else
		{
			item->Destroy();
		}
	}
}

// The player of argument 1, or -1 (after which the built-in does nothing).
static int PlayerArg(FParser &p)
{
	// Reads the first argument without testing that it exists, so callers must have passed
	// CheckArgs first.
	return T_GetPlayerNum(p.arguments[0]);
}

// With one player his total goes up; with two only the first player's entry against the second
// does. The changed count is the result.
void FParser::SF_PlayerAddFrag()
{
	if (!CheckArgs(1))
	{
		return;
	}
	int p1 = PlayerArg(*this);
	if (p1 == -1)
	{
		return;
	}
	if (argumentCount == 1)
	{
		players[p1].fragCount++;
		returnValue.SetInt(players[p1].fragCount);
		return;
	}
	int p2 = T_GetPlayerNum(arguments[1]);
	if (p2 == -1)
	{
		return;
	}
	players[p1].frags[p2]++;
	returnValue.SetInt(players[p1].frags[p2]);
}

void FParser::SF_PlayerKeys()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	int key = intvalue(arguments[1]);
	if (playernum == -1)
	{
		return;
	}
	if (key < 0 || key > 5)
	{
		script_error("key number out of range: %i\n", key);
	}
	AActor *mo = players[playernum].mo;
	// Two arguments ask whether the key is held, while a third gives or takes it and sets no
	// result. The body may be null here because the inventory helpers test for that.
	if (argumentCount == 2)
	{
		returnValue.SetInt(QS_CheckInventory(mo, TolmKeys[key]));
	}
	else if (intvalue(arguments[2]) != 0)
	{
		QS_GiveInventory(mo, TolmKeys[key], 1);
	}
	else
	{
		QS_TakeInventory(mo, TolmKeys[key], 1);
	}
}

void FParser::SF_PlayerAmmo()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	if (playernum == -1)
	{
		return;
	}
	const PClass *ammo = T_GetAmmo(arguments[1]);
	AActor *mo = players[playernum].mo;
	if (mo == nullptr)
	{
		return;
	}
	if (argumentCount >= 3)
	{
		int amount = intvalue(arguments[2]);
		amount = amount < 0 ? 0 : amount;
		AInventory *item = mo->FindInventory(ammo);
		if (item != nullptr)
		{
			// Ammunition already carried is set to the exact amount, with no check against its
			// limit. A kind not yet carried goes through GiveAmmo, which creates the item.
			item->Amount = amount;
		}
		else
		{
			mo->GiveAmmo(ammo, amount);
		}
	}
	// Looked up again because GiveAmmo may have added the item since the first search.
	AInventory *item = mo->FindInventory(ammo);
	returnValue.SetInt(item != nullptr ? item->Amount : 0);
}

void FParser::SF_MaxPlayerAmmo()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	if (playernum == -1)
	{
		return;
	}
	const PClass *ammo = T_GetAmmo(arguments[1]);
	AActor *mo = players[playernum].mo;
	if (mo == nullptr)
	{
		return;
	}
	AInventory *item = mo->FindInventory(ammo);
	if (argumentCount >= 3)
	{
		int max = intvalue(arguments[2]);
		max = max < 0 ? 0 : max;
		if (item == nullptr)
		{
			// The limit is stored in the item, so a player without this ammunition gets an empty
			// one to hold it. The amount is set to 0 before attaching so that no rounds are
			// gained.
			item = static_cast<AInventory *>(Spawn(ammo, 0, 0, 0, NO_REPLACE));
			item->Amount = 0;
			item->AttachToOwner(mo);
		}
		item->MaxAmount = max;
		// The backpack limit equals the plain one unless a backpack is held. For a maximum of 300
		// that gives 300 without a backpack and 600 with one, or the fourth argument's value if
		// there is one.
		int backpackMax = max;
		for (AInventory *i = mo->Inventory; i != nullptr; i = i->Inventory)
		{
			if (i->IsKindOf(RUNTIME_CLASS(ABackpackItem)))
			{
				backpackMax = argumentCount >= 4 ? intvalue(arguments[3]) : max * 2;
				break;
			}
		}
		static_cast<AAmmo *>(item)->BackpackMaxAmount = backpackMax;
	}
	if (item != nullptr)
	{
		returnValue.SetInt(item->MaxAmount);
	}
	else
	{
		// With no such item held, the limit comes from the class defaults.
		returnValue.SetInt(static_cast<AInventory *>(GetDefaultByType(ammo))->MaxAmount);
	}
}

// The weapon class of number w, with the errors of the weapon built-ins.
static const PClass *WeaponClass(int w)
{
	if (w < 0 || w > 8)
	{
		script_error("weapon number out of range: %i\n", w);
	}
	const PClass *cls = PClass::FindClass(WeaponNames[w]);
	if (cls == nullptr)
	{
		script_error("incompatibility in playerweapon\n");
	}
	return cls;
}

void FParser::SF_PlayerWeapon()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	int w = intvalue(arguments[1]);
	if (playernum == -1)
	{
		return;
	}
	const PClass *cls = WeaponClass(w);
	player_t *player = &players[playernum];
	AActor *mo = player->mo;
	if (mo == nullptr)
	{
		return;
	}
	AInventory *held = mo->FindInventory(cls);
	if (argumentCount == 2)
	{
		returnValue.SetInt(held != nullptr);
		return;
	}
	bool give = intvalue(arguments[2]) != 0;
	if (give && held == nullptr)
	{
		// Giving a weapon may mark it as the next one to raise, so the player's earlier choice is
		// saved and put back.
		AWeapon *pending = player->nextWeapon;
		mo->GiveInventoryType(cls);
		player->nextWeapon = pending;
	}
	else if (!give && held != nullptr)
	{
		AWeapon *weapon = static_cast<AWeapon *>(held);
		// Both comparisons are made before the weapon is destroyed, as the player's pointers may
		// not be relied on to match it afterwards.
		bool wasPending = player->nextWeapon == weapon;
		bool wasReady = player->heldWeapon == weapon;
		held->Destroy();
		if (wasPending)
		{
			player->nextWeapon = WP_NOCHANGE;
		}
		if (wasReady)
		{
			player->heldWeapon = nullptr;
			if (mo->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
			{
				// The weapon in hand is gone, so the player's pawn is asked to choose another.
				static_cast<APlayerPawn *>(mo)->PickNewWeapon(nullptr);
			}
		}
	}
	returnValue.SetInt(give);
}

void FParser::SF_PlayerSelectedWeapon()
{
	if (!CheckArgs(1))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	if (playernum == -1)
	{
		return;
	}
	player_t *player = &players[playernum];
	if (argumentCount == 2)
	{
		const PClass *cls = WeaponClass(intvalue(arguments[1]));
		AInventory *held = player->mo != nullptr ? player->mo->FindInventory(cls) : nullptr;
		player->nextWeapon = static_cast<AWeapon *>(held);
	}
	// Reports the weapon in hand and not the pending one, so a switch asked for above does not
	// show yet. 0 means the fist, but also no weapon or one missing from WeaponNames.
	int index = 0;
	if (player->heldWeapon != nullptr)
	{
		for (int i = 0; i < 9; i++)
		{
			if (player->heldWeapon->GetClass()->TypeName == FName(WeaponNames[i]))
			{
				index = i;
				break;
			}
		}
	}
	returnValue.SetInt(index);
}

void FParser::SF_SetWeapon()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	if (playernum == -1)
	{
		return;
	}
	player_t *player = &players[playernum];
	// Any class may be named, an engine object class too: only a weapon class is looked for, so
	// the inventory search never meets a class that is no actor.
	const PClass *cls = PClass::FindClass(stringvalue(arguments[1]));
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AWeapon)) || player->mo == nullptr)
	{
		return;
	}
	AInventory *item = HeldExactly(player->mo, cls);
	if (item == nullptr)
	{
		return;
	}
	AWeapon *weapon = static_cast<AWeapon *>(item);
	if (player->heldWeapon == weapon)
	{
		// The wanted weapon is already in hand, so any switch still pending is cancelled.
		player->nextWeapon = WP_NOCHANGE;
		returnValue.SetInt(1);
	}
	else if (weapon->CheckAmmo(AWeapon::EitherFire, false))
	{
		// Reached only if the weapon has ammunition for one of its fire modes; otherwise the
		// choice is unchanged and the result stays unset.
		player->nextWeapon = weapon;
		returnValue.SetInt(1);
	}
}

void FParser::SF_GiveInventory()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	if (playernum != -1 && players[playernum].mo != nullptr)
	{
		QS_GiveInventory(players[playernum].mo, stringvalue(arguments[1]),
			argumentCount == 2 ? 1 : intvalue(arguments[2]));
	}
}

void FParser::SF_TakeInventory()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	if (playernum != -1)
	{
		// Without an amount 32767 is taken, which empties any stack up to that size.
		QS_TakeInventory(players[playernum].mo, stringvalue(arguments[1]),
			argumentCount == 2 ? 32767 : intvalue(arguments[2]));
	}
}

void FParser::SF_CheckInventory()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int playernum = PlayerArg(*this);
	if (playernum != -1)
	{
		returnValue.SetInt(QS_CheckInventory(players[playernum].mo, stringvalue(arguments[1])));
	}
}

//==========================================================================
// Line triggers, textures and sector colour
//==========================================================================

void FParser::SF_LineTrigger()
{
	if (!CheckArgs(1))
	{
		return;
	}
	// Builds a line in the old map format with just a special and a tag, translates it and runs
	// the outcome. The numbers are cut to 16 bits, as in that format. The translated line is a
	// temporary, so no line is passed on and the trigger is the activator.
	maplinedef_t mld = {};
	mld.special = SWORD(intvalue(arguments[0]));
	mld.tag = SWORD(argumentCount > 1 ? intvalue(arguments[1]) : 0);
	line_t line = {};
	P_TranslateLineDef(&line, &mld);
	P_ExecuteSpecial(line.special, nullptr, trigger_obj, false, line.args[0], line.args[1], line.args[2],
		line.args[3], line.args[4]);
}

void FParser::SF_SetLineTrigger()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int id = intvalue(arguments[0]);
	maplinedef_t mld = {};
	mld.special = SWORD(intvalue(arguments[1]));
	mld.tag = SWORD(argumentCount > 2 ? intvalue(arguments[2]) : 0);
	// The translation decides the special, its arguments and activation; the line keeps its own
	// blocking, sidedness and pegging.
	const uint32_t fromTranslation = 0x803E00;
	FLineIdIterator it(id);
	for (int i; (i = it.Next()) >= 0;)
	{
		// Saved before the translation, which writes its own flags over them; the line below then
		// joins the two sets through the mask.
		uint32_t flags = lines[i].flags;
		P_TranslateLineDef(&lines[i], &mld);
		lines[i].flags = (lines[i].flags & fromTranslation) | (flags & ~fromTranslation);
	}
}

void FParser::SF_SetLineTexture()
{
	if (!CheckArgs(4))
	{
		return;
	}
	int id = intvalue(arguments[0]);
	// The kind of the fourth argument decides between two argument orders. If it is no string, the
	// order is id, texture, side, mask; if it is one, the order is id, side, position, texture.
	if (arguments[3].kind != VAL_STRING)
	{
		const char *name = arguments[1].kind == VAL_STRING ? arguments[1].text.GetChars() : "";
		FTextureID tex = TexMan.GetTexture(name, TEXUSE_Wall, TEXFIND_AcceptOverride);
		int sidenum = intvalue(arguments[2]) == 0 ? 0 : 1;
		int mask = intvalue(arguments[3]);
		FLineIdIterator it(id);
		for (int i; (i = it.Next()) >= 0;)
		{
			side_t *side = lines[i].sidedef[sidenum];
			if (side == nullptr)
			{
				continue;
			}
			for (int part = 0; part < 3; part++)
			{
				// Each bit of the mask selects one part of the side, so 5 changes parts 0 and 2
				// and leaves part 1 alone. A line lacking the chosen side was skipped above.
				if (mask & (1 << part))
				{
					side->SetTexture(part, tex);
				}
			}
		}
		return;
	}
	int sidenum = intvalue(arguments[1]);
	if (sidenum < 0 || sidenum > 1)
	{
		script_error("invalid side number for texture change\n");
	}
	int position = intvalue(arguments[2]);
	if (position < 1 || position > 3)
	{
		script_error("invalid position for texture change\n");
	}
	FTextureID tex = TexMan.GetTexture(arguments[3].text.GetChars(), TEXUSE_Wall, TEXFIND_AcceptOverride);
	FLineIdIterator it(id);
	for (int i; (i = it.Next()) >= 0;)
	{
		side_t *side = lines[i].sidedef[sidenum];
		if (side != nullptr)
		{
			// Positions count the other way from the engine's parts: 1 is part 2, 2 is part 1 and
			// 3 is part 0.
			side->SetTexture(3 - position, tex);
		}
	}
}

void FParser::SF_SetColor()
{
	if (!CheckArgs(2))
	{
		return;
	}
	int tag = intvalue(arguments[0]);
	if (T_FindFirstSectorFromTag(tag) < 0)
	{
		return;
	}
	PalEntry color;
	// Four or more arguments give red, green and blue separately, each cut to a byte. With fewer,
	// the second argument is a colour packed into one number.
	if (argumentCount >= 4)
	{
		color = PalEntry(0, BYTE(intvalue(arguments[1])), BYTE(intvalue(arguments[2])), BYTE(intvalue(arguments[3])));
	}
	else
	{
		color = PalEntry(uint32_t(intvalue(arguments[1])));
	}
	QSSectorTagIterator it(tag);
	for (int i; (i = it.Next()) >= 0;)
	{
		// The sector's fade is carried over, so only the colour of the light changes. A sector
		// without a colormap gets a fade of zero.
		PalEntry fade = sectors[i].ColorMap != nullptr ? sectors[i].ColorMap->Fade : PalEntry(0);
		sectors[i].ColorMap = GetSpecialLights(color, fade, 0);
	}
}

//==========================================================================
// Geometry
//==========================================================================

void FParser::SF_PointToAngle()
{
	// The direction from the first point to the second, in degrees: from 0, 0 to 0, 64 it is 90.0.
	if (CheckArgs(4))
	{
		angle_t angle = R_PointToAngle2(fixedvalue(arguments[0]), fixedvalue(arguments[1]), fixedvalue(arguments[2]),
			fixedvalue(arguments[3]));
		returnValue.SetFixed(AngleToFixedDegrees(angle));
	}
}

void FParser::SF_PointToDist()
{
	if (CheckArgs(4))
	{
		// Worked out in floating point because the squares of map distances would not fit in fixed
		// point. Differences of 3 and 4 give 5.0.
		double dx = floatvalue(arguments[2]) - floatvalue(arguments[0]);
		double dy = floatvalue(arguments[3]) - floatvalue(arguments[1]);
		returnValue.SetFixed(xs_Fix<16>::ToFix(sqrt(dx * dx + dy * dy)));
	}
}

//==========================================================================
// Cameras
//==========================================================================

// The player whose body is the trigger, else player 0.
static player_t *CameraPlayer()
{
	// SF_SetCamera and SF_ClearCamera both choose the player this way, so a view is cleared for
	// the player it was set for only if both calls resolve to the same one.
	if (trigger_obj != nullptr && trigger_obj->player != nullptr)
	{
		return trigger_obj->player;
	}
	return &players[0];
}

void FParser::SF_SetCamera()
{
	if (!CheckArgs(1))
	{
		return;
	}
	player_t *player = CameraPlayer();
	AActor *cam = actorvalue(arguments[0]);
	if (cam == nullptr)
	{
		script_error("invalid location object for camera\n");
	}
	angle_t angle = argumentCount >= 2 ? FixedDegreesToAngle(fixedvalue(arguments[1])) : cam->angle;
	// Kept so that clearcamera can put the object back as it was.
	cam->special1 = int(cam->angle);
	cam->special2 = cam->z;
	// A given height is absolute and in whole units; without one the view is raised 41 units above
	// the object. This has to follow the saving of the old height.
	cam->SetZ(argumentCount >= 3 ? intvalue(arguments[2]) * FRACUNIT : cam->z + 41 * FRACUNIT);
	cam->angle = angle;
	if (argumentCount >= 4)
	{
		fixed_t pitch = fixedvalue(arguments[3]);
		pitch = pitch < -50 * FRACUNIT ? -50 * FRACUNIT : pitch > 50 * FRACUNIT ? 50 * FRACUNIT : pitch;
		// Converts degrees to engine units and scales them by 0.625, so the limit of 50 tilts the
		// view by 31.25 degrees.
		cam->pitch = int(float(pitch) / 65536.0f * 11930465.0f * 0.625f);
	}
	else
	{
		cam->pitch = 0;
	}
	player->camera = cam;
}

void FParser::SF_ClearCamera()
{
	player_t *player = CameraPlayer();
	AActor *cam = player->camera;
	// A player who looks through their own body has no script camera to clear: the body's special1
	// and special2 hold no saved view, and putting them back would snap its angle and height.
	if (cam == nullptr || cam == player->mo)
	{
		return;
	}
	player->camera = player->mo;
	// Angle and height are restored from what SF_SetCamera stored; the pitch is left as it was.
	cam->angle = angle_t(cam->special1);
	cam->SetZ(cam->special2);
}

// Moves the camera a single step and turns it, so a script calls it repeatedly. The result is 1
// while distance, height or angle remains and 0 once all have arrived.
void FParser::SF_MoveCamera()
{
	if (!CheckArgs(6))
	{
		return;
	}
	AActor *cam = actorvalue(arguments[0]);
	AActor *target = actorvalue(arguments[1]);
	if (cam == nullptr || target == nullptr)
	{
		script_error("invalid target for camera\n");
	}
	fixed_t targetheight = fixedvalue(arguments[2]);
	fixed_t movespeed = fixedvalue(arguments[3]);
	angle_t targetangle = FixedDegreesToAngle(fixedvalue(arguments[4]));
	angle_t anglespeed = FixedDegreesToAngle(fixedvalue(arguments[5]));

	fixedvec2 dist = cam->Vec2To(target);
	fixed_t zdist = targetheight - cam->z;

	// Which way to turn: the quarters of the two angles decide, the shorter way round.
	angle_t camangle = cam->angle;
	// The top two bits give the quarter of the circle, 0 to 3. In the same or neighbouring
	// quarters a plain comparison gives the direction. Between quarters 3 and 0 the comparison
	// would be wrong, so those pairs are set by hand: from 350 to 10 degrees the camera turns
	// upward through zero.
	int qA = int(targetangle >> 30);
	int qc = int(camangle >> 30);
	angle_t angledist = (targetangle > camangle ? targetangle : camangle) - (targetangle > camangle ? camangle : targetangle);
	int dir;
	if (qA == qc || qA == qc + 1 || qc == qA + 1)
	{
		dir = targetangle > camangle ? 1 : -1;
	}
	else if (qc == 3 && qA == 0)
	{
		dir = 1;
	}
	else if (qA == 3 && qc == 0)
	{
		dir = -1;
	}
	else if (angledist > 0x80000000u)
	{
		dir = targetangle > camangle ? -1 : 1;
	}
	else
	{
		dir = targetangle > camangle ? 1 : -1;
	}

	angle_t moveangle = cam->AngleTo(target);
	fixed_t movedist = cam->Distance2D(target);
	// Splits the speed along the direction to the target. The shift reduces the angle to an index
	// into the sine tables.
	fixed_t xstep = MulScale16(finecosine[moveangle >> ANGLETOFINESHIFT], movespeed);
	fixed_t ystep = MulScale16(finesine[moveangle >> ANGLETOFINESHIFT], movespeed);
	fixed_t zstep;
	if (movedist != 0 && movespeed != 0)
	{
		// The height is spread over the number of steps the flat move will take, so both end
		// together: 100 units at speed 10 take 10 steps, and a climb of 40 becomes 4 a step.
		zstep = SafeDivScale16(zdist, SafeDivScale16(movedist, movespeed));
	}
	else
	{
		zstep = zdist > 0 ? movespeed : -movespeed;
	}
	angle_t anglestep;
	if (movedist != 0 && movespeed != 0 && anglespeed == 0)
	{
		// With no turning speed given, the turn is also spread over the steps of the move: 90
		// degrees over 10 steps are 9 a step.
		double t = SafeDivScale16(movedist, movespeed) / 65536.0;
		double step = t != 0 ? (angledist / 11930464.0 / t) * 11930464.0 : 360.0 * 11930464.0;
		anglestep = angle_t(uint64_t(int64_t(step)));
	}
	else
	{
		anglestep = anglespeed;
	}

	bool moved = false;
	fixed_t x, y, z;
	// A step is taken only if it falls short of the remaining distance; otherwise the coordinate
	// jumps to its end, so the camera cannot overshoot and swing back. A remaining distance of 0
	// takes the second branch and does not count as movement.
	if (abs(xstep) < abs(dist.x) - 1)
	{
		x = cam->x + xstep;
		moved = true;
	}
	else
	{
		x = cam->x + dist.x;
	}
	if (abs(ystep) < abs(dist.y) - 1)
	{
		y = cam->y + ystep;
		moved = true;
	}
	else
	{
		y = cam->y + dist.y;
	}
	if (abs(zstep) < abs(zdist) - 1)
	{
		z = cam->z + zstep;
		moved = true;
	}
	else
	{
		z = targetheight;
	}
	if (anglestep >= angledist)
	{
		cam->angle = targetangle;
	}
	else
	{
		cam->angle = dir > 0 ? cam->angle + anglestep : cam->angle - anglestep;
		moved = true;
	}
	// These are raw fixed-point values, 8/65536 of a unit, so the camera has practically no size
	// to catch on walls or things.
	cam->radius = 8;
	cam->height = 8;
	// The move is tried only when the camera shifts sideways. If it is refused, the height is not
	// applied and no result is set, though the new angle already stands.
	if ((x != cam->x || y != cam->y) && !P_TryMove(cam, x, y, true))
	{
		Printf("Illegal camera move to (%f, %f)\n", x / 65536.f, y / 65536.f);
		return;
	}
	cam->SetZ(z);
	returnValue.SetInt(moved);
}
