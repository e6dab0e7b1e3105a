// The play ticker and the think step every actor runs once a tic. The order of the steps, and of
// every random draw in them, is the simulation that demos and network games replay: change nothing
// here without knowing that.

#include "p_tick.h"
#include "m_clampint.h"
#include "actor.h"
#include "c_console.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_main.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "name.h"
#include "s_sound.h"
#include <stdint.h>
#include "basictypes.h"
#include "p_map.h"
#include "p_xymove.h"
#include "m_fixed.h"
#include "p_interaction.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_actoreffects.h"
#include "p_effect.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "menu.h"
#include "p_3dfloors.h"
#include "p_sight.h"
#include "p_tags.h"
#include "p_tid.h"
#include "p_zmove.h"
#include "r_defs.h"
#include "r_interpolate.h"
#include "r_main.h"
#include "r_state.h"
#include "sbar.h"
#include "tables.h"
#include "renderstyle.h"
#include "p_user.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "p_pspr.h"
#include "printing.h"
#include "tarray.h"
#include "tflags.h"

// Bit value 2 shows the smoke actors of rocket trails; the particle trail is the default.
CVAR(Int, cl_rockettrails, 1, CVF_ARCHIVE);

static FRandom pr_rockettrail("RocketTrail");
static FRandom pr_nightmarerespawn("NightmareRespawn");

// Internal flag bits the definitions cannot set.
enum
{
	MF7_NODELAYPENDING = 0x8,
	BOUNCE_AllowBounceOnActors = 8,
};

enum : fixed_t
{
	OPAQUE = FRACUNIT,
	TRANSLUC25 = FRACUNIT / 4,
};

//==========================================================================
// The ticker
//==========================================================================

bool P_CheckTickerPaused()
{
	if (netgame || gamestate == GS_TITLELEVEL)
	{
		return false;
	}
	bool menupause = menuactive != MENU_Off && menuactive != MENU_OnNoPause;
	bool consolepause = ConsoleState == c_down || ConsoleState == c_falling;
	if (!menupause && !consolepause)
	{
		return false;
	}
	if (demoplayback || demorecording)
	{
		return false;
	}
	// Nothing pauses before the level has run its first tic.
	if (players[consoleplayer].viewZ == 1)
	{
		return false;
	}
	if (wipegamestate != gamestate)
	{
		return false;
	}
	S_PauseSound(!(level.flags2 & LEVEL2_PAUSE_MUSIC_IN_MENUS), false);
	return true;
}

void P_Ticker()
{
	interpolator.UpdateInterpolations();
	r_NoInterpolate = true;

	if (paused || P_CheckTickerPaused())
	{
		return;
	}

	P_NewPspriteTick();

	// A bot freeze takes effect on the next tic divisible by four.
	if ((level.time & 3) == 0 && bglobal.freezeBotsPending)
	{
		bglobal.freezeBots = !bglobal.freezeBots;
		bglobal.freezeBotsPending = false;
	}

	bool timefreezer = false;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].timeFreezer != 0)
		{
			timefreezer = true;
			break;
		}
	}
	if (!timefreezer)
	{
		S_ResumeSound(false);
	}

	P_ResetSightCounters(false);
	r_NoInterpolate = false;

	bool frozen = bglobal.freezeBots || (level.flags2 & LEVEL2_FROZEN);
	if (!frozen)
	{
		P_ThinkParticles();
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && !(bglobal.freezeBots && players[i].bot != nullptr))
		{
			P_PlayerThink(&players[i]);
		}
	}
	if (StatusBar != nullptr)
	{
		StatusBar->Tick();
	}
	level.Tick();
	DThinker::RunThinkers();
	if (!frozen)
	{
		P_UpdateSpecials();
		P_RunEffects();
	}
	level.time++;
	level.maptime++;
	level.totaltime++;
}

//==========================================================================
// The actor's think step
//==========================================================================

// Counts the final-state tics of a monster and, now and then, brings it back at its spawn spot.
static void NightmareRespawnTic(AActor *actor)
{
	// Items, decorations and corpses of non-monsters stop at the flags, before the skill is asked.
	if (!(actor->flags5 & MF5_ALWAYSRESPAWN)
		&& (!(actor->flags3 & MF3_ISMONSTER) || (actor->flags2 & MF2_DORMANT) || (actor->flags5 & MF5_NEVERRESPAWN)))
	{
		return;
	}
	int respawn = G_SkillProperty(SKILLP_Respawn);
	if (!(actor->flags5 & MF5_ALWAYSRESPAWN))
	{
		if (respawn == 0)
		{
			return;
		}
		int limit = G_SkillProperty(SKILLP_RespawnLimit);
		if (limit > 0 && actor->respawnTally >= limit)
		{
			return;
		}
	}
	actor->walkcount++;
	if (actor->walkcount < respawn)
	{
		return;
	}
	if (level.time & 31)
	{
		return;
	}
	if (pr_nightmarerespawn() > 4)
	{
		return;
	}
	P_NightmareRespawn(actor);
}

// The smoke puff a rocket or grenade trail leaves; only one of the two per actor.
static void SpawnSmokeTrail(AActor *actor)
{
	AActor *smoke = nullptr;
	if (actor->effects & FX_ROCKETTRAIL)
	{
		if (++actor->trailTics >= 4)
		{
			actor->trailTics = 0;
			smoke = Spawn("RocketSmokeTrail", actor->x - actor->velx, actor->y - actor->vely,
				actor->z - actor->velz, ALLOW_REPLACE);
		}
	}
	else if (actor->effects & FX_GRENADETRAIL)
	{
		if (++actor->trailTics >= 8)
		{
			actor->trailTics = 0;
			angle_t moveangle = R_PointToAngle2(0, 0, actor->velx, actor->vely);
			unsigned fine = moveangle >> ANGLETOFINESHIFT;
			fixed_t dx = (pr_rockettrail() << 10) - FixedMul(actor->radius * 2, finecosine[fine]);
			fixed_t dy = (pr_rockettrail() << 10) - FixedMul(actor->radius * 2, finesine[fine]);
			fixed_t dz = -(actor->height >> 3) * (actor->velz >> 16) + (2 * actor->height) / 3;
			smoke = Spawn("GrenadeSmokeTrail", actor->x + dx, actor->y + dy, actor->z + dz, ALLOW_REPLACE);
		}
	}
	if (smoke != nullptr)
	{
		smoke->tics -= pr_rockettrail() & 3;
		if (smoke->tics < 1)
		{
			smoke->tics = 1;
		}
		if (!(cl_rockettrails & 2))
		{
			// The particle trail is the one shown by default.
			smoke->renderflags |= RF_INVISIBLE;
		}
	}
}

// Pulsing and stealth translucency.
static void FadeTic(AActor *actor)
{
	if (actor->effects & FX_VISIBILITYPULSE)
	{
		if (actor->fadedir > 0)
		{
			actor->alpha += 0x800;
			if (actor->alpha >= OPAQUE)
			{
				actor->alpha = OPAQUE;
				actor->fadedir = -1;
			}
		}
		else
		{
			actor->alpha -= 0x800;
			if (actor->alpha <= TRANSLUC25)
			{
				actor->alpha = TRANSLUC25;
				actor->fadedir = 1;
			}
		}
	}
	else if (actor->flags & MF_STEALTH)
	{
		actor->RenderStyle.Flags &= ~STYLEF_Alpha1;
		if (actor->fadedir > 0)
		{
			actor->alpha += 3744;
			if (actor->alpha > OPAQUE)
			{
				actor->alpha = OPAQUE;
				actor->fadedir = 0;
			}
		}
		else if (actor->fadedir < 0)
		{
			actor->alpha -= 2808;
			if (actor->alpha < 0)
			{
				actor->alpha = 0;
				actor->fadedir = 0;
			}
		}
	}
}

// The games' own currents and scrolling floors push players only. Directions of the third game's
// scrolls in 1/256 turns, its speed steps, and its table of pushes in half units a tic; the second
// game's current directions (bits 0-1 are x + 1, bits 2-3 are y + 1) and speed steps.
static const BYTE SorvuScrollDirs[8] = { 64, 0, 192, 128, 96, 32, 224, 160 };
static const BYTE SorvuSpeedMuls[3] = { 5, 10, 25 };
static const SBYTE SorvuScrollies[24][2] = {
	{ 0, 1 }, { 0, 2 }, { 0, 4 }, { -1, 0 }, { -2, 0 }, { -4, 0 }, { 0, -1 }, { 0, -2 }, { 0, -4 },
	{ 1, 0 }, { 2, 0 }, { 4, 0 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { -1, 1 }, { -2, 2 }, { -4, 4 },
	{ -1, -1 }, { -2, -2 }, { -4, -4 }, { 1, -1 }, { 2, -2 }, { 4, -4 },
};
static const BYTE UmbraneScrollDirs[4] = { 6, 9, 1, 4 };
static const BYTE UmbraneSpeedMuls[5] = { 5, 10, 25, 30, 35 };

static void AddSpecialPush(const sector_t *sec, fixed_t &scrollx, fixed_t &scrolly)
{
	int special = sec->special;
	bool oldscroll = (i_compatflags & COMPATF_OXBELSCROLL) != 0;
	if (special >= 201 && special <= 224)
	{
		int i = special - 201;
		if (oldscroll)
		{
			unsigned fine = SorvuScrollDirs[i / 3] * 32u;
			fixed_t speed = DivScale32(SorvuSpeedMuls[i % 3], 0x30000);
			scrollx += FixedMul(speed, finecosine[fine]);
			scrolly += FixedMul(speed, finesine[fine]);
		}
		else
		{
			scrollx -= SorvuScrollies[i][0] * (1 << 15);
			scrolly += SorvuScrollies[i][1] * (1 << 15);
		}
	}
	else if (special >= 225 && special <= 244)
	{
		int i = special - 225;
		int dir = UmbraneScrollDirs[i / 5];
		fixed_t speed = oldscroll ? DivScale32(UmbraneSpeedMuls[i % 5], 0x30000) : 1 << (i % 5 + 15);
		scrollx += speed * ((dir & 3) - 1);
		scrolly += speed * (((dir & 12) >> 2) - 1);
	}
	else if (special == 84)
	{
		// The second game's lava that flows east.
		scrollx += DivScale32(oldscroll ? 28 : 12, 0x30000);
	}
	else if (special == 118)
	{
		// The fourth game's current: the tag gives the direction (tens) and the speed (units).
		int a = tagManager.GetFirstSectorTag(sec) - 100;
		fixed_t speed = DivScale32(a % 10, 0x18000);
		unsigned fine = ((unsigned(a / 10) << 29) >> 19) & FINEMASK;
		scrollx += FixedMul(speed, finecosine[fine]);
		scrolly += FixedMul(speed, finesine[fine]);
	}
}

// The push of the carrying (scrolling) floors the actor touches.
static void CarryPush(AActor *actor, fixed_t &cummx, fixed_t &cummy)
{
	int countx = 0, county = 0;
	for (msecnode_t *node = actor->touchingSectors; node != nullptr; node = node->m_tnext)
	{
		sector_t *sec = node->m_sector;
		fixed_t scrollx = 0, scrolly = 0;
		unsigned secnum = unsigned(sec - sectors);
		if (2 * secnum + 1 < level.Scrolls.Size())
		{
			scrollx = fixed_t(level.Scrolls[2 * secnum] * 65536.f);
			scrolly = fixed_t(level.Scrolls[2 * secnum + 1] * 65536.f);
		}
		if (actor->player != nullptr)
		{
			AddSpecialPush(sec, scrollx, scrolly);
		}
		if (scrollx == 0 && scrolly == 0)
		{
			continue;
		}
		sector_t *hs = sec->heightsec;
		if ((actor->flags & MF_NOGRAVITY) && hs == nullptr)
		{
			continue;
		}
		fixed_t floorh = sec->floorplane.ZatPoint(actor->x, actor->y);
		if (actor->z > floorh)
		{
			if (hs == nullptr)
			{
				continue;
			}
			fixed_t waterh = hs->floorplane.ZatPoint(actor->x, actor->y);
			if (waterh > floorh && actor->z >= waterh)
			{
				continue;
			}
		}
		cummx += scrollx;
		cummy += scrolly;
		if (scrollx) countx++;
		if (scrolly) county++;
	}
	// Two touched floors of one push move the actor at the push of one.
	if (actor->player != nullptr || !(i_compatflags & COMPATF_FRAPSCROLL))
	{
		if (countx > 1) cummx /= countx;
		if (county > 1) cummy /= county;
	}
}

// A solid actor resting on a floor steeper than 45 degrees slides down it, unless the slope is
// not much steeper and the actor also stands on a walkable floor within its step height.
static void SlideDownSteepSlope(AActor *actor)
{
	const fixed_t steepslope = 0xB506;
	if (!(actor->flags & MF_SOLID) || (actor->flags & (MF_NOCLIP | MF_NOGRAVITY | MF_NOBLOCKMAP))
		|| actor->velz > 0 || actor->z != actor->floorz)
	{
		return;
	}
	sector_t *floorsec = actor->floorSourceSector != nullptr ? actor->floorSourceSector : actor->Sector;
	secplane_t plane = P_FindFloorPlane(floorsec, actor->x, actor->y, actor->floorz);
	fixed_t planez = plane.ZatPoint(actor->x, actor->y);
	if (plane.c >= steepslope || planez > actor->floorz)
	{
		return;
	}
	if (plane.c > steepslope * 2 / 3)
	{
		for (msecnode_t *node = actor->touchingSectors; node != nullptr; node = node->m_tnext)
		{
			if (node->m_sector->floorplane.c >= steepslope && planez >= actor->z - actor->MaxStepHeight)
			{
				return;
			}
		}
	}
	actor->velx += plane.a;
	actor->vely += plane.b;
}

void AActor::Tick()
{
	if (state == nullptr)
	{
		Printf("Actor of type %s at (%f,%f) left without a state\n", GetClass()->TypeName.GetChars(),
			x / 65536., y / 65536.);
		Destroy();
		return;
	}

	TicStartX = x;
	TicStartY = y;
	TicStartZ = z;
	TicStartAngle = angle;

	if (flags5 & MF5_NOINTERACTION)
	{
		if (!(flags5 & MF5_NOTIMEFREEZE) && (bglobal.freezeBots || (level.flags2 & LEVEL2_FROZEN)))
		{
			if (flags6 & MF6_FLYINGCUBE)
			{
				special2++;
			}
			return;
		}
		UnlinkFromWorld();
		flags |= MF_NOBLOCKMAP;
		SetXYZ(x + velx, y + vely, z + velz);
		LinkToWorld();
	}
	else
	{
		// Items run their effects in inventory order.
		for (AInventory *item = Inventory; item != nullptr && item->Owner == this; item = item->Inventory)
		{
			item->DoEffect();
		}
		if (flags & ActorFlags::FromInt(MF_HIDDENBYMORPH))
		{
			return;
		}
		if (!(flags5 & MF5_NOTIMEFREEZE))
		{
			// Frozen tics do not count towards a flying cube's arrival.
			if ((flags6 & MF6_FLYINGCUBE) && (bglobal.freezeBots || (level.flags2 & LEVEL2_FROZEN)))
			{
				special2++;
			}
			if (bglobal.freezeBots && !(player != nullptr && player->bot == nullptr))
			{
				return;
			}
			if ((level.flags2 & LEVEL2_FROZEN) && !(player != nullptr && player->timeFreezer != 0))
			{
				return;
			}
		}

		SpawnSmokeTrail(this);

		fixed_t oldz = z;
		if ((flags4 & MF4_VERTICALDRAG) && health > 0)
		{
			if (abs(velz) < 0x4000)
			{
				velz = 0;
				flags4 &= ~MF4_VERTICALDRAG;
			}
			else
			{
				velz = FixedMul(velz, 0xE800);
			}
		}
		FadeTic(this);

		// The bots learn of items, missiles and monsters as these tick, in a demo's playback too:
		// a brain turns its body itself, so one that learnt less than while recording would turn
		// it elsewhere, and the game would leave the recorded one.
		if (bglobal.botCount != 0 && ((flags & (MF_SPECIAL | MF_MISSILE)) || (flags3 & MF3_ISMONSTER)))
		{
			bglobal.SupportStep(this);
		}

		fixed_t cummx = 0, cummy = 0;
		if ((level.Scrolls.Size() != 0 || player != nullptr) && !(flags & (MF_NOCLIP | MF_NOSECTOR)))
		{
			CarryPush(this, cummx, cummy);
		}

		SlideDownSteepSlope(this);

		// A missile falling straight down still has to hit what it passes.
		if ((flags & MF_MISSILE) && velx == 0 && vely == 0 && Damage != 0)
		{
			velx = 1;
		}

		BlockedByActor = nullptr;
		fixed_t oldfloorz = P_XYMovement(this, cummx, cummy);
		if (ObjectFlags & OF_EuthanizeMe)
		{
			return;
		}
		if (velx == 0 && vely == 0)
		{
			flags2 &= ~MF2_BLASTED;
			if ((flags6 & MF6_TOUCHY) && !IsSentient())
			{
				flags6 |= MF6_TOUCHYARMED;
			}
		}

		if (velz != 0 || BlockedByActor != nullptr || z != floorz)
		{
			if (((flags2 & MF2_CANPASS) || (flags & MF_SPECIAL)) && !(i_compatflags & COMPATF_NO_PASSMOBJ))
			{
				AActor *onmo = P_CheckOnmobj(this);
				if (onmo == nullptr)
				{
					P_ZMovement(this, oldfloorz);
					flags2 &= ~MF2_ONACTOR;
				}
				else
				{
					if (player != nullptr && !(flags & MF_NOGRAVITY)
						&& velz < ClampToInt(level.gravity * Sector->gravity * -655.36f))
					{
						PlayerLandedOnThing(this, onmo);
					}
					if (onmo->Top() - z <= MaxStepHeight)
					{
						if (player != nullptr && player->mo == this)
						{
							// Stepping up onto the actor squats the view as a stair would.
							player->viewHeight -= onmo->Top() - z;
							fixed_t deltaview = player->GetDeltaViewHeight();
							if (deltaview > player->viewHeightDelta)
							{
								player->viewHeightDelta = deltaview;
							}
						}
						SetZ(onmo->Top());
					}
					if ((onmo->flags6 & MF6_BUMPSPECIAL) && (player != nullptr
						|| ((onmo->activationFlags & 8) && (flags3 & MF3_ISMONSTER))
						|| ((onmo->activationFlags & 0x10) && (flags & MF_MISSILE)))
						&& level.maptime > onmo->bumpReadyTime && !(player != nullptr && P_PlayerIsPredicting(player)))
					{
						if (P_ActivateThingSpecial(onmo, this, false))
						{
							onmo->bumpReadyTime = level.maptime + TICRATE;
						}
					}
					if (velz != 0 && (BounceFlags & ActorBounceFlags::FromInt(BOUNCE_AllowBounceOnActors)))
					{
						P_BounceActor(this, onmo, true);
					}
					else
					{
						flags2 |= MF2_ONACTOR;
						velz = 0;
						Crash();
					}
				}
			}
			else
			{
				P_ZMovement(this, oldfloorz);
			}
			if (ObjectFlags & OF_EuthanizeMe)
			{
				return;
			}
		}
		else if (z <= floorz)
		{
			Crash();
		}

		UpdateWaterLevel(oldz, true);

		// Prediction never advances states or poison.
		if (player != nullptr && player->mo == this && P_PlayerIsPredicting(player))
		{
			return;
		}

		if (SufferedPoisonDuration != 0)
		{
			// Only a damaged savegame holds a negative period; it hits once a second as 0 does, and
			// never reaches the division that traps on the lowest time.
			int period = SufferedPoisonPeriod > 0 ? SufferedPoisonPeriod : TICRATE;
			if (level.time % period == 0)
			{
				P_DamageMobj(this, nullptr, PoisonSource, SufferedPoisonDamage,
					SufferedPoisonType != NAME_None ? FName(SufferedPoisonType) : FName(NAME_Poison), 0);
				if (--SufferedPoisonDuration == 0)
				{
					SufferedPoisonDamage = 0;
				}
			}
		}
	}

	// State tics; both paths end here.
	if (state == nullptr)
	{
		Destroy();
		return;
	}
	if ((flags7 & ActorFlags7::FromInt(MF7_NODELAYPENDING)) && !(flags2 & MF2_DORMANT))
	{
		flags7 &= ~ActorFlags7::FromInt(MF7_NODELAYPENDING);
		if (state->GetNoDelay() && state->CallAction(this, this) && (ObjectFlags & OF_EuthanizeMe))
		{
			return;
		}
	}
	if (tics != -1)
	{
		if (--tics <= 0)
		{
			SetState(state->GetNextState());
		}
		return;
	}
	NightmareRespawnTic(this);
}
