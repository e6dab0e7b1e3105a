// Line activation and sector specials.

#include "p_spec.h"
#include "m_clampint.h"
#include "p_lights.h"
#include "p_scroll.h"
#include "p_movers.h"

#include <limits.h>

#include "actor.h"
#include "a_pickups.h"
#include "a_skies.h"
#include "c_console.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gstrings.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "p_maputl.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "g_levelexit.h"
#include "p_water.h"
#include "p_acs.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_switch.h"
#include "p_tags.h"
#include "p_terrain.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sound.h"
#include "v_font.h"
#include "version.h"
#include "d_net.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "printing.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "tflags.h"

// A named generator of its own for the boots test. It is drawn from only when a player in a
// damaging sector holds boots, so other random sequences are not shifted by it.
static FRandom pr_playerinspecialsector("PlayerInSpecialSector");

// The channel flag of sounds that belong to no place.

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Float, timelimit);
EXTERN_CVAR(Bool, cl_predict_specials);

CVAR(Bool, cl_showsecretmessage, true, CVF_ARCHIVE);
CVAR(Bool, showsecretsector, false, 0);

// While a level is played, height-transfer sectors that are not water already become water or stop
// being it.
CUSTOM_CVAR(Bool, forcewater, false, CVF_ARCHIVE | CVF_SERVERINFO)
{
	// Outside a level there are no sectors to change. P_SpawnSpecials reads the setting when the
	// next map loads.
	if (gamestate != GS_LEVEL)
	{
		return;
	}
	for (int i = 0; i < numsectors; i++)
	{
		sector_t *hsec = sectors[i].GetHeightSec();
		// Sectors the map itself marks as water are skipped, and only the forced flag is touched,
		// so turning the setting off cannot drain them. Several sectors may share one hsec;
		// handling it twice changes nothing.
		if (hsec != nullptr && !(hsec->MoreFlags & SECF_UNDERWATER))
		{
			if (self)
			{
				hsec->MoreFlags |= SECF_FORCEDUNDERWATER;
			}
			else
			{
				hsec->MoreFlags &= ~SECF_FORCEDUNDERWATER;
			}
		}
	}
}

//==========================================================================
//
// Line activation
//
//==========================================================================

bool P_TestActivateLine(line_t *line, AActor *mo, int side, int activationType)
{
	// A local copy: the bits added below widen this test only and never reach the line itself.
	DWORD lineActivation = line->activation;

	if ((line->flags & ML_FIRSTSIDEONLY) && side == 1)
	{
		return false;
	}
	if (lineActivation & SPAC_UseThrough)
	{
		lineActivation |= SPAC_Use;
	}
	else if (line->special == Teleport && (lineActivation & SPAC_Cross) && activationType == SPAC_PCross
		&& mo != nullptr && (mo->flags & MF_MISSILE))
	{
		// Projectiles go through ordinary teleport lines.
		lineActivation |= SPAC_PCross;
	}
	if (lineActivation & SPAC_AnyCross)
	{
		lineActivation |= SPAC_Cross | SPAC_MCross;
	}
	if (activationType == SPAC_Use || activationType == SPAC_UseBack)
	{
		// A use needs a user whose reach can be measured, so a null actor fails here for both
		// kinds of use, before any bit is compared.
		if (mo == nullptr || !P_CheckSwitchRange(mo, line, side))
		{
			return false;
		}
	}
	// Things with this flag, and those with MF2_CANPUSHWALLS below, return before the general
	// monster rules, so neither the line's monster flag nor the level's lax setting matters to
	// them.
	if (activationType == SPAC_Use && (lineActivation & SPAC_MUse) && mo != nullptr && mo->player == nullptr
		&& (mo->flags4 & MF4_CANUSEWALLS))
	{
		return true;
	}
	if (activationType == SPAC_Push && (lineActivation & SPAC_MPush) && mo != nullptr && mo->player == nullptr
		&& (mo->flags2 & MF2_CANPUSHWALLS))
	{
		return true;
	}
	// The exception compares for equality: a line with SPAC_Cross and some other bit still refuses
	// a monster crossing unless SPAC_MCross is set too. A line let through here must still pass
	// the tests further down.
	if (!(lineActivation & activationType))
	{
		// Monsters cross plain walk-over lines.
		if (activationType != SPAC_MCross || lineActivation != SPAC_Cross)
		{
			return false;
		}
	}
	if (activationType == SPAC_AnyCross && (lineActivation & activationType))
	{
		return true;
	}
	// Monsters are things that are neither player nor missile. Those on a line open to monsters,
	// or crossing a line with SPAC_MCross, skip this block; for the rest each path inside returns
	// an answer.
	if (mo != nullptr && mo->player == nullptr && !(mo->flags & MF_MISSILE)
		&& !(line->flags & ML_MONSTERSCANACTIVATE)
		&& (activationType != SPAC_MCross || !(lineActivation & SPAC_MCross)))
	{
		// A monster.
		if (!(level.flags2 & LEVEL2_LAXMONSTERACTIVATION))
		{
			return false;
		}
		if ((activationType == SPAC_Use || activationType == SPAC_Push) && (line->flags & ML_SECRET))
		{
			return false;
		}
		switch (activationType)
		{
		case SPAC_Use:
		case SPAC_Push:
			switch (line->special)
			{
			case Door_Raise:
				// A monster opens by hand only a door with tag 0 and a second argument below 64:
				// arguments 0 and 16 pass, 0 and 64 do not. The crossing case below drops the tag
				// condition.
				return line->args[0] == 0 && line->args[1] < 64;
			case Teleport:
			case Teleport_NoFog:
				return true;
			default:
				return false;
			}
		case SPAC_MCross:
			switch (line->special)
			{
			case Door_Raise:
				return line->args[1] < 64;
			case Teleport:
			case Teleport_NoFog:
			case Teleport_Line:
			case Plat_DownWaitUpStayLip:
			case Plat_DownWaitUpStay:
				return true;
			default:
				return false;
			}
		default:
			return true;
		}
	}
	// Monsters without the line flag have all been answered above. This turns away a player,
	// missile or null actor that came as SPAC_MCross to a line with plain SPAC_Cross, which the
	// equality exception let by.
	if (activationType == SPAC_MCross && !(lineActivation & SPAC_MCross) && !(line->flags & ML_MONSTERSCANACTIVATE))
	{
		return false;
	}
	return true;
}

bool P_ActivateLine(line_t *line, AActor *mo, int side, int activationType)
{
	if (!P_TestActivateLine(line, mo, side, activationType))
	{
		return false;
	}
	// The direct door specials show the lock's door message; every other special the remote one.
	bool remote = line->special != 7 && line->special != 8 && (line->special < 11 || line->special > 14);
	// The keys are looked at only after the contact test has passed, so a touch that could not
	// work the line anyway does not reach the lock.
	if (line->locknumber > 0 && !P_CheckKeys(mo, line->locknumber, remote))
	{
		return false;
	}

	// The repeat flag and the number are read before the special runs, so the steps after it do
	// not depend on what the special or the clearing below leaves in the line.
	bool repeat = !!(line->flags & ML_REPEAT_SPECIAL);
	int special = line->special;
	bool buttonSuccess = P_ExecuteSpecial(special, line, mo, side == 1, line->args[0], line->args[1],
		line->args[2], line->args[3], line->args[4]) != 0;

	// Only success uses up a one-time special. A failed one stays on the line and can be tried
	// again.
	if (buttonSuccess && !repeat)
	{
		line->special = 0;
	}
	if (buttonSuccess)
	{
		if (activationType == SPAC_Use || activationType == SPAC_Impact || activationType == SPAC_Push)
		{
			if (line->sidedef[0] != nullptr)
			{
				// The saved number is passed because line->special may be 0 by now; the switch
				// code picks the exit sound from it. With repeat set, the switch also gets a
				// button that returns it to its first look.
				P_ChangeSwitchTexture(line->sidedef[0], repeat, (unsigned char)special);
			}
		}
	}
	else if (activationType == SPAC_Impact && (level.flags2 & LEVEL2_DUMMYSWITCHES) && !repeat
		&& special != 0 && (special < 200 || special > 205) && line->args[0] != 0
		&& tagManager.LineHasID(line, line->args[0]) && FSectorTagIterator(line->args[0]).Next() < 0)
	{
		// A shootable switch whose tag finds no sector still flips, as in the old games.
		if (line->sidedef[0] != nullptr)
		{
			P_ChangeSwitchTexture(line->sidedef[0], false, (unsigned char)special);
		}
		// Spent like a successful special, so a second shot does not flip the switch again.
		line->special = 0;
	}
	if (developer && buttonSuccess)
	{
		Printf("Line special %d activated on line %i\n", special & 255, int(line - lines));
	}
	return true;
}

bool P_PredictLine(line_t *line, AActor *mo, int side, int activationType)
{
	if (line->special != Teleport_Line && line->special != Teleport)
	{
		return false;
	}
	// Keys are not checked during prediction, so a line with a lock is never predicted, even for a
	// player who holds the key.
	if (!P_TestActivateLine(line, mo, side, activationType) || !cl_predict_specials || line->locknumber > 0)
	{
		return false;
	}
	int special = line->special;
	bool success = P_ExecuteSpecial(special, line, mo, side == 1, line->args[0], line->args[1], line->args[2],
		line->args[3], line->args[4]) != 0;
	if (developer && success)
	{
		Printf("Line special %d predicted on line %i\n", special & 255, int(line - lines));
	}
	return true;
}

bool CheckIfExitIsGood(AActor *self, level_info_t *info)
{
	if (self == nullptr)
	{
		return true;
	}
	// The counts must match exactly: with 49 of 50 monsters killed the exit is refused.
	if ((dmflags2 & DF2_KILL_MONSTERS) && level.killed_monsters != level.total_monsters)
	{
		return false;
	}
	if ((deathmatch || alwaysapplydmflags) && (dmflags & DF_NO_EXIT))
	{
		// The exit is refused and the one who tried it takes 1000000 points of damage, as both
		// source and victim.
		P_DamageMobj(self, self, self, 1000000, NAME_Exit);
		return false;
	}
	// In a single-player game a dead player cannot move on to another map of the same hub cluster.
	// An unknown target map (info null) or one in another cluster is not held back by this rule.
	if (self->health <= 0 && !multiplayer && info != nullptr && info->cluster == level.cluster)
	{
		cluster_info_t *cluster = FindClusterInfo(level.cluster);
		if (cluster != nullptr && (cluster->flags & CLUSTER_HUB))
		{
			return false;
		}
	}
	// A monster or a voodoo doll has no player of its own to name.
	if (deathmatch && gameaction != ga_completed && self->player != nullptr)
	{
		Printf("%s exited the level.\n", self->player->userinfo.GetName());
	}
	return true;
}

//==========================================================================
//
// Sector specials
//
//==========================================================================

void P_SetupSectorDamage(sector_t *sector, int amount, int interval, int leakchance, FName type, int flags)
{
	// The first set-up wins as a whole: the flags and damage type of a later call are dropped
	// along with its amount.
	if (sector->damageamount != 0)
	{
		return;
	}
	sector->damageamount = amount;
	// The range is cut before the cast to short. Without that 40000 would wrap to -25536, and the
	// tests for an interval above 0 would switch the damage off.
	sector->damageinterval = short(interval < 1 ? 1 : interval > SHRT_MAX ? SHRT_MAX : interval);
	sector->leakydamage = short(leakchance < SHRT_MIN ? SHRT_MIN : leakchance > SHRT_MAX ? SHRT_MAX : leakchance);
	sector->damagetype = type;
	sector->Flags = (sector->Flags & ~SECF_DAMAGEFLAGS) | (flags & SECF_DAMAGEFLAGS);
}

// The floor scrollers of types 201 to 224, in half units a tic.
static const signed char ScrollDirs[24][2] = {
	{ 0, 1 }, { 0, 2 }, { 0, 4 }, { -1, 0 }, { -2, 0 }, { -4, 0 }, { 0, -1 }, { 0, -2 }, { 0, -4 },
	{ 1, 0 }, { 2, 0 }, { 4, 0 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { -1, 1 }, { -2, 2 }, { -4, 4 },
	{ -1, -1 }, { -2, -2 }, { -4, -4 }, { 1, -1 }, { 2, -2 }, { 4, -4 },
};

// A floor texture scroller of a sector type: no control sector, no acceleration, every part.
static void SpawnFloorScroller(sector_t *sector, fixed_t dx, fixed_t dy)
{
	new DScroller(DScroller::sc_floor, dx, dy, -1, int(sector - sectors), 0);
}

void P_InitSectorSpecial(sector_t *sector, int special, bool nothinkers)
{
	(void)special;	// the steps read the sector's own field
	// Read once here, because the field is overwritten below while the flag bits are still part of
	// this copy.
	int word = sector->special;

	if (word & SECRET_MASK)
	{
		sector->Flags |= SECF_SECRET | SECF_WASSECRET;
		level.total_secrets++;
	}
	if (word & FRICTION_MASK)
	{
		sector->Flags |= SECF_FRICTION;
	}
	if (word & PUSH_MASK)
	{
		sector->Flags |= SECF_PUSH;
	}
	// The damage bits come before the type byte and so take precedence. For the word 0x145, 0x100
	// stores 5 points of fire, and type 0x45 (69) then finds damage present and its 10 points of
	// slime are ignored.
	switch (word & DAMAGE_MASK)
	{
	case 0x100:
		P_SetupSectorDamage(sector, 5, 32, 0, NAME_Fire, 0);
		break;
	case 0x200:
		P_SetupSectorDamage(sector, 10, 32, 0, NAME_Slime, 0);
		break;
	case 0x300:
		P_SetupSectorDamage(sector, 20, 32, 5, NAME_Slime, 0);
		break;
	}

	int type = word & 0xFF;
	// Only the low byte is written back. The flag bits are gone from the field, so a second call
	// for the same sector does not count its secret again.
	sector->special = short(type);
	bool keep = false;
	switch (type)
	{
	case 1:
		// The starting phase comes from the light level and lies between 0 and 63: level 160 gives
		// 160 & 63 = 32, hence 63 - 32 = 31.
		if (!nothinkers) new DPhased(sector, 48, 63 - (sector->lightlevel & 63));
		break;
	case 2:
		if (!nothinkers) new DPhased(sector);
		break;
	case 65:
		if (!nothinkers) new DLightFlash(sector);
		break;
	case 66:
		if (!nothinkers) new DStrobe(sector, 5, 15, false);
		break;
	case 67:
		if (!nothinkers) new DStrobe(sector, 5, 35, false);
		break;
	case 68:
		if (!nothinkers) new DStrobe(sector, 5, 15, false);
		P_SetupSectorDamage(sector, 20, 32, 5, NAME_Slime, 0);
		break;
	case 69:
		P_SetupSectorDamage(sector, 10, 32, 0, NAME_Slime, 0);
		break;
	case 71:
		P_SetupSectorDamage(sector, 5, 32, 0, NAME_Slime, 0);
		break;
	case 72:
		if (!nothinkers) new DGlow(sector);
		break;
	case 74:
		if (!nothinkers) P_SpawnDoorCloseIn30(sector);
		break;
	case 75:
		P_SetupSectorDamage(sector, 20, 32, 256, NAME_None, SECF_ENDGODMODE | SECF_ENDLEVEL);
		break;
	case 76:
		if (!nothinkers) new DStrobe(sector, 5, 35, true);
		break;
	case 77:
		if (!nothinkers) new DStrobe(sector, 5, 15, true);
		break;
	case 78:
		if (!nothinkers) P_SpawnDoorRaiseIn5Mins(sector);
		break;
	case 79:
		sector->friction = 0xF900;
		sector->movefactor = 0x269;
		sector->Flags |= SECF_FRICTION;
		break;
	case 80:
		P_SetupSectorDamage(sector, 20, 32, 5, NAME_Slime, 0);
		break;
	case 81:
		if (!nothinkers) new DFireFlicker(sector);
		break;
	case 82:
		P_SetupSectorDamage(sector, 5, 32, 256, NAME_Fire, SECF_DMGTERRAINFX);
		break;
	case 83:
		P_SetupSectorDamage(sector, 8, 32, 256, NAME_Fire, SECF_DMGTERRAINFX);
		break;
	case 84:
		P_SetupSectorDamage(sector, 5, 32, 256, NAME_Fire, SECF_DMGTERRAINFX);
		if (!nothinkers)
		{
			new DStrobe(sector, 5, 15, false);
			SpawnFloorScroller(sector, -4 * FRACUNIT, 0);
		}
		// The number 84 stays in the field after its damage is stored, unlike the other damage
		// types, whose field is set to 0.
		keep = true;
		break;
	case 85:
		P_SetupSectorDamage(sector, 4, 32, 0, NAME_Slime, 0);
		break;
	case 104:
		P_SetupSectorDamage(sector, 5, 32, 0, NAME_Slime, 0);
		if (!nothinkers) new DStrobe(sector, 5, 15, false);
		break;
	case 105:
		P_SetupSectorDamage(sector, 2, 32, 0, NAME_Slime, SECF_HAZARD);
		break;
	case 115:
		P_SetupSectorDamage(sector, 1000000, 1, 256, NAME_InstantDeath, 0);
		break;
	case 116:
		P_SetupSectorDamage(sector, 4, 32, 0, NAME_Slime, SECF_HAZARD);
		break;
	case 195:
		sector->MoreFlags |= SECF_HIDDEN;
		break;
	case 196:
		// A negative amount means healing: P_PlayerInSpecialSector gives 1 point every 32 tics,
		// with 100 as the limit it passes on.
		P_SetupSectorDamage(sector, -1, 32, 0, NAME_None, 0);
		break;
	case 200:
		// The same high bit that Static_Init sets further down, but with no line number in the low
		// bits.
		sector->sky = 0x40000000;
		break;
	default:
		if (type >= 201 && type <= 224)
		{
			if (!nothinkers)
			{
				const signed char *dir = ScrollDirs[type - 201];
				// Type 215, for example, is entry 14, { 4, 4 }, and scrolls 2 units a tic on both
				// axes.
				SpawnFloorScroller(sector, dir[0] * (FRACUNIT / 2), dir[1] * (FRACUNIT / 2));
			}
			keep = true;
		}
		else if (type >= 225 && type <= 229)
		{
			if (!nothinkers)
			{
				// The speed doubles with each type: 225 gives half a unit a tic toward negative x,
				// 226 one unit, and 229 eight units.
				SpawnFloorScroller(sector, -(FRACUNIT / 2) << (type - 225), 0);
			}
			keep = true;
		}
		else
		{
			// Types handled elsewhere (light sequences, actor scrolling, lightning) stay.
			keep = true;
		}
		break;
	}
	if (!keep)
	{
		sector->special = 0;
	}
}

// A line's approximate length in whole units.
static int LineLength(const line_t *line)
{
	return P_AproxDistance(line->dx, line->dy) >> FRACBITS;
}

void P_SpawnSpecials()
{
	P_SetupPortals();

	// Sectors come before lines, so a Static_Init line can replace the damage a sector type has
	// set up.
	for (int i = 0; i < numsectors; i++)
	{
		if (sectors[i].special != 0)
		{
			P_InitSectorSpecial(&sectors[i], sectors[i].special, false);
		}
	}

	P_SpawnScrollers();
	P_SpawnFriction();
	P_SpawnPushers();

	TThinkerIterator<ASkyCamCompat> cameras;
	ASkyCamCompat *camera;
	while ((camera = cameras.Next()) != nullptr)
	{
		P_SpawnSkybox(camera);
	}

	for (int i = 0; i < numlines; i++)
	{
		line_t *line = &lines[i];
		switch (line->special)
		{
		case Transfer_Heights:
		{
			// The front sector is the control sector. The flags go on it, not on the tagged
			// sectors, which only point to it through heightsec.
			sector_t *sec = line->frontsector;
			if (sec == nullptr)
			{
				break;
			}
			if (line->args[1] & 2) sec->MoreFlags |= SECF_FAKEFLOORONLY;
			if (line->args[1] & 4) sec->MoreFlags |= SECF_CLIPFAKEPLANES;
			// The forced flag is given only where the map did not ask for water, the same division
			// the forcewater handler keeps.
			if (line->args[1] & 8) sec->MoreFlags |= SECF_UNDERWATER;
			else if (forcewater) sec->MoreFlags |= SECF_FORCEDUNDERWATER;
			if (line->args[1] & 16) sec->MoreFlags |= SECF_IGNOREHEIGHTSEC;
			if (line->args[1] & 32) sec->MoreFlags |= SECF_NOFAKELIGHT;
			FSectorTagIterator it(line->args[0]);
			int s;
			while ((s = it.Next()) >= 0)
			{
				// When two lines tag the same sector the later line's control sector stays here,
				// while the sector remains listed under both.
				sectors[s].heightsec = sec;
				sec->e->FakeFloor.Sectors.Push(&sectors[s]);
				sectors[s].AdjustFloorClip();
			}
			break;
		}
		case Transfer_FloorLight:
		case Transfer_CeilingLight:
			if (line->frontsector != nullptr)
			{
				new DLightTransfer(line->frontsector, line->args[0], line->special == Transfer_FloorLight);
			}
			break;
		case Transfer_WallLight:
			if (line->frontsector != nullptr)
			{
				new DWallLightTransfer(line->frontsector, line->args[0], BYTE(line->args[1]));
			}
			break;
		case Sector_Attach3dMidtex:
			if (line->frontsector != nullptr)
			{
				P_Attach3dMidtexLinesToSector(line->frontsector, line->args[0], line->args[1], !!line->args[2]);
			}
			break;
		case Sector_SetLink:
			if (line->args[0] == 0 && line->frontsector != nullptr)
			{
				P_AddSectorLinks(line->frontsector, line->args[1], line->args[2], line->args[3]);
			}
			break;
		case Sector_SetPortal:
			if (line->args[1] == 0 && line->args[3] == 0)
			{
				P_SpawnPortal(line, line->args[0], line->args[2], line->args[4]);
			}
			break;
		case Static_Init:
			switch (line->args[1])
			{
			case 0:
			{
				float grav = float(P_AproxDistance(line->dx, line->dy)) / 6553600.f;
				FSectorTagIterator it(line->args[0]);
				int s;
				while ((s = it.Next()) >= 0)
				{
					sectors[s].gravity = grav;
				}
				break;
			}
			case 2:
			{
				int damage = LineLength(line);
				FSectorTagIterator it(line->args[0]);
				int s;
				while ((s = it.Next()) >= 0)
				{
					sector_t *sec = &sectors[s];
					// Written directly, not through P_SetupSectorDamage, so it replaces damage
					// from the sector's type. The sector's damage flags stay as they were.
					sec->damageamount = damage;
					sec->damagetype = NAME_None;
					// The amount decides the rest. A line of 10 units hurts every 32 tics and
					// boots stop it; 30 units leaks through boots now and then; 50 or more hurts
					// every tic and ignores boots.
					if (damage < 20)
					{
						sec->leakydamage = 0;
						sec->damageinterval = 32;
					}
					else if (damage < 50)
					{
						sec->leakydamage = 5;
						sec->damageinterval = 32;
					}
					else
					{
						sec->leakydamage = 256;
						sec->damageinterval = 1;
					}
				}
				break;
			}
			case 3:
				if (line->args[3] == 0 && line->frontsector != nullptr)
				{
					P_AddSectorLinksByID(line->frontsector, line->args[0], line->args[2]);
				}
				break;
			case 255:
			{
				FSectorTagIterator it(line->args[0]);
				int s;
				while ((s = it.Next()) >= 0)
				{
					sectors[s].sky = (i + 1) | 0x40000000;
				}
				break;
			}
			}
			break;
		}
	}

	// Started last, so the opening scripts find the sector damage, links, portals and height
	// transfers already in place.
	P_StartTypedScripts(SCRIPT_Open, nullptr, false);
}

// The protective boots a body holds, of the boots' class or one derived from it (the mask is
// boots too).
static AInventory *FindProtectiveBoots(AActor *mo)
{
	return mo->FindInventory(PClass::FindClass("PowerIronFeet"), true);
}

void P_PlayerInSpecialSector(player_t *player, sector_t *sector)
{
	AActor *mo = player->mo;
	if (mo == nullptr)
	{
		return;
	}
	if (sector == nullptr)
	{
		sector = mo->Sector;
		if (sector == nullptr)
		{
			return;
		}
		// Falling, not touching the floor, and not swimming.
		if (mo->z != sector->floorplane.ZatPoint(mo->x, mo->y) && mo->waterlevel == 0)
		{
			return;
		}
	}

	if (sector->damageamount > 0)
	{
		AInventory *ironfeet = FindProtectiveBoots(mo);
		if (sector->Flags & SECF_ENDGODMODE)
		{
			// Cleared before the boots are considered, so boots do not save it. CF_GODMODE2 is
			// left alone and still blocks the damage below.
			player->cheatFlags &= ~CF_GODMODE;
		}
		// The draw lies between 0 and 255. A leakydamage of 256 therefore always gets through
		// boots, 5 does so in 5 of 256 draws, and 0 never does.
		if (ironfeet == nullptr || pr_playerinspecialsector() < sector->leakydamage)
		{
			if (sector->Flags & SECF_HAZARD)
			{
				// Hazard sectors do no damage here. The amount is added on every call, whatever
				// the interval, which is only handed on to the player.
				player->hazardCount += sector->damageamount;
				player->hazardType = sector->damagetype;
				player->hazardInterval = sector->damageinterval;
			}
			else if (sector->damageinterval > 0 && level.time % sector->damageinterval == 0)
			{
				// God mode stops only the damage; the exit test and the splash still run on the
				// beat.
				if (!(player->cheatFlags & (CF_GODMODE | CF_GODMODE2)))
				{
					P_DamageMobj(mo, nullptr, nullptr, sector->damageamount, sector->damagetype);
				}
				// Health is read after the damage, so a hit that takes the player from 30 to 10
				// ends the level at once. DF_NO_EXIT prevents this only in deathmatch.
				if ((sector->Flags & SECF_ENDLEVEL) && player->health <= 10
					&& (!deathmatch || !(dmflags & DF_NO_EXIT)))
				{
					G_ExitLevel(0, false);
				}
				if (sector->Flags & SECF_DMGTERRAINFX)
				{
					// The splash uses the sector of the body, which may differ from the one passed
					// in.
					P_HitWater(mo, mo->Sector, HITWATER_OWN, HITWATER_OWN, HITWATER_OWN, false, true, true);
				}
			}
		}
	}
	else if (sector->damageamount < 0)
	{
		if (sector->damageinterval > 0 && level.time % sector->damageinterval == 0)
		{
			P_GiveBody(mo, -sector->damageamount, 100);
		}
	}

	if (sector->isSecret())
	{
		// Cleared before the secret is given, so it counts once, for the first player to get here.
		// This also runs in sectors without damage.
		sector->ClearSecret();
		P_GiveSecret(mo, true, true, int(sector - sectors));
	}
}

void P_PlayerOnSpecialFlat(player_t *player, int floorType)
{
	AActor *mo = player->mo;
	if (mo == nullptr || floorType < 0 || unsigned(floorType) >= Terrains.Size())
	{
		return;
	}
	const FTerrainDef &terrain = Terrains[floorType];
	// The mask picks the tics whose masked bits are all 0: a mask of 31 hurts every 32 tics, a
	// mask of 0 every tic.
	if (terrain.damageAmount == 0 || (level.time & terrain.damageTimeMask) != 0)
	{
		return;
	}
	// Where boots are allowed they protect fully; there is no leak chance as in damaging sectors.
	if (terrain.allowProtection && FindProtectiveBoots(mo) != nullptr)
	{
		return;
	}
	int damage = P_DamageMobj(mo, nullptr, nullptr, terrain.damageAmount, terrain.damageType);
	// The sound plays only when damage was really done, and a splash index outside the table means
	// silence.
	if (damage > 0 && terrain.splash >= 0 && unsigned(terrain.splash) < Splashes.Size())
	{
		S_Sound(mo, CHAN_AUTO, int(Splashes[terrain.splash].sound), 1.f, 1.001f);
	}
}

// The rule of scripted sector damage for one thing; sector null: in a 3D floor's control sector,
// where the caller has decided the thing is inside.
static void DoSectorDamage(AActor *actor, sector_t *sector, int amount, FName type, const PClass *protectClass,
	int flags)
{
	if (!(actor->flags & MF_SHOOTABLE))
	{
		return;
	}
	if (!(flags & 1) && actor->player != nullptr)
	{
		return;
	}
	if (!(flags & 2) && actor->player == nullptr)
	{
		return;
	}
	if (!(flags & 4) && sector != nullptr && actor->z != sector->floorplane.ZatPoint(actor->x, actor->y)
		&& actor->waterlevel == 0)
	{
		return;
	}
	if (protectClass != nullptr && actor->FindInventory(protectClass, !!(flags & 8)) != nullptr)
	{
		return;
	}
	P_DamageMobj(actor, nullptr, nullptr, amount, type);
}

void P_SectorDamage(int tag, int amount, FName type, const PClass *protectClass, int flags)
{
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sector_t *sec = &sectors[secnum];
		AActor *actor, *next;
		for (actor = sec->thinglist; actor != nullptr; actor = next)
		{
			// The successor is fetched first, because the damage may take the actor out of this
			// list.
			next = actor->sectorNext;
			DoSectorDamage(actor, sec, amount, type, protectClass, flags);
		}
		if (sec->e == nullptr)
		{
			continue;
		}
		// The tagged sector may also be the control sector of 3D floors. Things in the sectors
		// attached to it are tested against the space between its two planes.
		for (sector_t *sec2 : sec->e->XFloor.attached)
		{
			for (actor = sec2->thinglist; actor != nullptr; actor = next)
			{
				next = actor->sectorNext;
				fixed_t zbottom = sec->floorplane.ZatPoint(actor->x, actor->y);
				fixed_t ztop = sec->ceilingplane.ZatPoint(actor->x, actor->y);
				// The control sector's planes may be the other way up, so they are put in order
				// before the test.
				if (zbottom > ztop)
				{
					fixed_t t = zbottom;
					zbottom = ztop;
					ztop = t;
				}
				// With a 3D floor from 64 to 80, a thing 56 tall standing at 80 is hit, while one
				// at 8 only reaches 64 and is not. Flag 4 lifts the upper limit, so things above
				// are hit as well.
				if (actor->Top() > zbottom && ((flags & 4) || actor->z <= ztop))
				{
					// The position has been tested here, so the null sector and flag 4 keep
					// DoSectorDamage from asking for floor contact again.
					DoSectorDamage(actor, nullptr, amount, type, protectClass, flags | 4);
				}
			}
		}
	}
}

void P_GiveSecret(AActor *actor, bool printmessage, bool playsound, int sectornum)
{
	if (actor != nullptr)
	{
		if (actor->player != nullptr)
		{
			actor->player->secretCount++;
		}
		// This governs only the message and the sound; the counters do not depend on who is
		// watching.
		if (cl_showsecretmessage && actor->CheckLocalView(consoleplayer))
		{
			if (printmessage)
			{
				FString s = GStrings("SECRETMESSAGE");
				if (showsecretsector && sectornum >= 0)
				{
					s.AppendFormat(" (Sector %d)", sectornum);
				}
				C_MidPrint(SmallFont, s.GetChars());
			}
			if (playsound)
			{
				S_Sound(nullptr, CHAN_INTERFACE, "misc/secret", 1.f, ATTN_NORM);
			}
		}
	}
	// Outside the actor test, so a secret given with a null actor still counts for the level.
	level.found_secrets++;
}

void P_UpdateSpecials()
{
	if (deathmatch && timelimit != 0)
	{
		// Minutes become tics: a limit of 10 at 35 tics a second is 21000. The product is made in
		// float and clamped, so a huge limit does not overflow the int.
		if (level.maptime >= ClampToInt(float(timelimit) * float(TICRATE) * 60.f))
		{
			Printf("%s\n", GStrings("TXT_TIMELIMIT"));
			G_ExitLevel(0, false);
		}
	}
}

//==========================================================================
//
// Level exits
//
//==========================================================================

// The map definition of an exit's destination, null when there is none.
static level_info_t *ExitMapInfo(const char *mapname)
{
	// An empty name is treated like null, so CheckIfExitIsGood then gets no target and skips its
	// hub test.
	return mapname != nullptr && *mapname != 0 ? FindLevelInfo(mapname, true) : nullptr;
}

static int LS_Exit_Normal(line_t *, AActor *activator, bool, int position, int, int, int, int)
{
	if (CheckIfExitIsGood(activator, ExitMapInfo(G_GetExitMap())))
	{
		G_ExitLevel(position, false);
		// The result reaches P_ActivateLine as success, which uses up the line and flips its
		// switch. The 0 for a refused exit leaves the line usable.
		return 1;
	}
	return 0;
}

static int LS_Exit_Secret(line_t *, AActor *activator, bool, int position, int, int, int, int)
{
	if (CheckIfExitIsGood(activator, ExitMapInfo(G_GetSecretExitMap())))
	{
		G_SecretExitLevel(position);
		return 1;
	}
	return 0;
}

// The handlers are static, so this table is what ties them to their special numbers.
static FLineSpecialSlots ExitSpecials = {
	{ Exit_Normal, LS_Exit_Normal },
	{ Exit_Secret, LS_Exit_Secret },
};
