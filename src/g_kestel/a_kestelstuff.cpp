// The fourth game's things meant to be destroyed, alarms, gibs, fire and light effects.

#include "a_kestelstuff.h"

#include "a_questitems.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_movers.h"
#include "p_pspr.h"
#include "p_sight.h"
#include "p_tags.h"
#include "p_water.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "renderstyle.h"
#include "s_sound.h"
#include "tables.h"
#include "textures.h"
#include "thingdef.h"

// Changes the map and the players when things are destroyed, catch fire or hear an alarm. Each
// action works on self and on what self points at: its sector for light, floor and terrain, its
// target for whoever is behind an explosion, heardActor for turrets. Some actions pair up over a
// shared field, as A_Explode512 and A_ExtraLightOff do over the player's extraLight. For a burning
// player A_ItBurnsItBurns has to come first, because A_CrispyPlayer counts from the hand sprite it
// sets up and A_HandLower then takes that sprite away.
IMPLEMENT_CLASS(AForceFieldGuard)
IMPLEMENT_CLASS(APowerCoupling)
IMPLEMENT_CLASS(AMeat)

static FRandom pr_bang4cloud("Bang4Cloud");
static FRandom pr_lightout("LightOut");
// Shared by AMeat, which draws its frame when it appears, and A_TossGib, which draws direction and
// speed afterwards. An extra draw in either one shifts the results of the other.
static FRandom pr_gibtosser("GibTosser");
static FRandom pr_hurtme("HurtMe!");

//==========================================================================
//
// Force fields and power couplings
//
//==========================================================================

int AForceFieldGuard::TakeSpecialDamage(AActor *inflictor, AActor *, int, FName)
{
	if (inflictor == nullptr || !inflictor->IsKindOf(RUNTIME_CLASS(ADegninOre)))
	{
		return -1;
	}
	// Damage equal to the remaining health makes a single hit by the ore enough, however much
	// health the guard has; the -1 above refuses the hit.
	return health;
}

DEFINE_ACTION_FUNCTION(AActor, A_RemoveForceField)
{
	self->flags &= ~MF_SPECIAL;
	sector_t *sec = self->Sector;
	if (sec == nullptr)
	{
		return;
	}
	for (int i = 0; i < sec->linecount; ++i)
	{
		line_t *line = sec->lines[i];
		// One-sided lines are passed over, and so are lines with another special. Clearing the
		// special below also means that a second run finds nothing left to do on the same line.
		if (line->backsector != nullptr && line->special == ForceField)
		{
			line->flags &= ~(ML_BLOCKING | ML_BLOCKEVERYTHING);
			line->special = 0;
			for (side_t *side : line->sidedef)
			{
				if (side != nullptr)
				{
					side->SetTexture(side_t::mid, FNullTextureID());
				}
			}
		}
	}
}

void APowerCoupling::Die(AActor *source, AActor *inflictor, int dmgflags)
{
	Super::Die(source, inflictor, dmgflags);

	int i;
	for (i = 0; i < MAXPLAYERS; ++i)
	{
		// The first living player in slot order receives the item and the log entry. The index is
		// kept after the loop, where MAXPLAYERS means that nobody is alive; then no door or floor
		// moves and the coupling is not removed.
		if (playeringame[i] && players[i].health > 0)
		{
			break;
		}
	}
	if (i == MAXPLAYERS)
	{
		return;
	}
	AActor *body = players[i].mo;
	if (heardActor != source)
	{
		P_NoiseAlert(source, this);
	}
	EV_DoDoor(DDoor::CloseDoor, nullptr, body, 225, 2 * FRACUNIT, 0, 0, 0);
	EV_DoFloor(DFloor::LowerToHighestFloor, nullptr, 44, FRACUNIT, 0, -1, 0, false, false);
	if (body != nullptr)
	{
		P_GiveQuestItem(body, 6);
	}
	S_Sound(CHAN_VOICE, "kvox/voc13", 1, ATTN_NORM);
	players[i].SetLogNumber(13);
	P_DropItem(this, PClass::FindClass("BrokenPowerCoupling"), -1, 256);
	// Has to stay last, since the noise and the dropped item above still need this actor.
	Destroy();
}

//==========================================================================
//
// Explosions and light
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_Explode512)
{
	P_RadiusAttack(self, self->target, 512, 512, NAME_None, RADF_HURTSOURCE, 0);
	if (self->target != nullptr && self->target->player != nullptr)
	{
		// Stays raised until something lowers it; A_ExtraLightOff does so through the same target
		// pointer.
		self->target->player->extraLight = 5;
	}
	P_CheckSplash(self, 512);
	self->RenderStyle = STYLE_Add;
}

DEFINE_ACTION_FUNCTION(AActor, A_ExtraLightOff)
{
	if (self->target != nullptr && self->target->player != nullptr)
	{
		self->target->player->extraLight = 0;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LightGoesOut)
{
	sector_t *sec = self->Sector;
	sec->SetLightLevel(0);
	// The texture height is read before the plane moves, because the difference is needed
	// afterwards. A floor falling from 64 to 0 gives 0 - 64, so the texture height moves down by
	// the same 64 units.
	fixed_t oldtexz = sec->floorplane.ZatPoint(0, 0);
	vertex_t *spot = nullptr;
	fixed_t newheight = sec->FindLowestFloorSurrounding(&spot);
	// A sloped floor has a different height at each point, so the plane is made to pass through
	// the vertex where the lowest neighbouring height was found. Without such a vertex the map
	// origin serves.
	sec->floorplane.d = spot != nullptr ? sec->floorplane.PointToDist(spot, newheight)
		: sec->floorplane.PointToDist(0, 0, newheight);
	sec->ChangePlaneTexZ(sector_t::floor, sec->floorplane.ZatPoint(0, 0) - oldtexz);

	for (int i = 0; i < 8; ++i)
	{
		AActor *foo = Spawn("Rubble1", self->x, self->y, self->z, ALLOW_REPLACE);
		if (foo != nullptr)
		{
			// Drawn in a statement of its own because C++ leaves the order of two calls within one
			// expression open. The x speed comes to -7 to 15 units a tic.
			int t = pr_lightout() & 15;
			foo->velx = (t - (pr_lightout() & 7)) << FRACBITS;
			// The mask turns a negative draw into a positive one (-3 & 7 is 5), so the y speed is
			// 0 to 7.
			foo->vely = (pr_lightout.Random2() & 7) << FRACBITS;
			foo->velz = (7 + (pr_lightout() & 3)) << FRACBITS;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Bang4Cloud)
{
	// Gives 0 to 3 steps of 10240, at most 30720 or 0.47 of a unit, and never a negative offset.
	fixed_t spawnx = (pr_bang4cloud.Random2() & 3) * 10240;
	fixed_t spawny = (pr_bang4cloud.Random2() & 3) * 10240;
	Spawn("Bang4Cloud", self->x + spawnx, self->y + spawny, self->z, ALLOW_REPLACE);
}

DEFINE_ACTION_FUNCTION(AActor, A_Countdown)
{
	// The reaction time serves as a fuse: a value of 3 explodes on the third call, and 0 or 1 on
	// the first.
	if (--self->reactiontime <= 0)
	{
		P_ExplodeMissile(self, nullptr, nullptr);
		self->flags &= ~MF_SKULLFLY;
	}
}

//==========================================================================
//
// Shadows
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_SetShadow)
{
	self->flags |= MF_SHADOW;
	self->RenderStyle = STYLE_Translucent;
	// 0x6800 is 26624 of 65536, about 41 percent opaque. A_ClearShadow does not bring back an
	// earlier style or alpha but sets the normal ones.
	self->alpha = 0x6800;
}

DEFINE_ACTION_FUNCTION(AActor, A_ClearShadow)
{
	self->flags &= ~MF_SHADOW;
	self->RenderStyle = STYLE_Normal;
	self->alpha = FRACUNIT;
}

//==========================================================================
//
// Turrets and alarms
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_GetHurt)
{
	self->flags4 |= MF4_INCOMBAT;
	// 52 of the 256 possible draws are multiples of 5, so about one call in five costs a point of
	// health.
	if ((pr_hurtme() % 5) == 0)
	{
		S_Sound(self, CHAN_VOICE, self->PainSound, 1, ATTN_NORM);
		self->health--;
	}
	if (self->health <= 0)
	{
		self->Die(self->target, self->target);
	}
}

static void TurretLook(AActor *self)
{
	if (self->flags5 & MF5_INDIALOGUE)
	{
		return;
	}
	self->threshold = 0;
	AActor *target = self->heardActor;
	if (target != nullptr && target->health > 0 && (target->flags & MF_SHOOTABLE)
		&& (self->flags & MF_FRIENDLY) != (target->flags & MF_FRIENDLY))
	{
		self->target = target;
		// An ambusher that cannot see the noisemaker keeps it as target but stays in its state.
		// heardActor is left set, so the next look tries again; only a full wake-up below uses the
		// noise up.
		if ((self->flags & MF_AMBUSH) && !P_CheckSight(self, target, 0))
		{
			return;
		}
		if (self->SeeSound != 0)
		{
			S_Sound(self, CHAN_VOICE, self->SeeSound, 1, ATTN_NORM);
		}
		self->heardActor = nullptr;
		self->threshold = 10;
		self->SetState(self->SeeState);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_TurretLook)
{
	TurretLook(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_KlaxonBlare)
{
	if (--self->reactiontime < 0)
	{
		// Cleared first so that a target found after TurretLook can only come from a noise it has
		// just accepted. With none the alarm goes idle; otherwise the count restarts at 50,
		// reaches 2 on the 48th call and looks again on the 51st.
		self->target = nullptr;
		self->reactiontime = self->GetDefault()->reactiontime;
		TurretLook(self);
		if (self->target == nullptr)
		{
			self->SetIdle();
		}
		else
		{
			self->reactiontime = 50;
		}
	}
	if (self->reactiontime == 2)
	{
		P_NoiseAlert(nullptr, self);
	}
	else if (self->reactiontime > 50)
	{
		// Sounds only while the count is above 50, which the restart value of 50 is not; a larger
		// default reaction time is needed to hear it.
		S_Sound(self, CHAN_VOICE, "misc/alarm", 1, ATTN_NORM);
	}
}

//==========================================================================
//
// Gibs
//
//==========================================================================

void AMeat::BeginPlay()
{
	// A definition with fewer than twenty frames keeps its first.
	FState *state = CheckedStateOffset(this, SpawnState, pr_gibtosser() % 20);
	if (state != nullptr)
	{
		SetState(state);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_TossGib)
{
	const char *gibtype = (self->flags & MF_NOBLOOD) ? "Junk" : "Meat";
	AActor *gib = Spawn(gibtype, self->x, self->y, self->z + 24 * FRACUNIT, ALLOW_REPLACE);
	if (gib == nullptr)
	{
		return;
	}
	angle_t an = angle_t(pr_gibtosser()) << 24;
	gib->angle = an;
	int speed = pr_gibtosser() & 15;
	// The speed is a plain integer and the table is already 16.16, so an ordinary product is
	// right. A draw of 64 makes the angle 90 degrees, and speed 10 then gives about 0 in x and 10
	// in y.
	gib->velx = speed * finecosine[an >> ANGLETOFINESHIFT];
	gib->vely = speed * finesine[an >> ANGLETOFINESHIFT];
	gib->velz = (pr_gibtosser() & 15) << FRACBITS;
}

//==========================================================================
//
// Looped sounds, terrain and hearing
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FLoopActiveSound)
{
	// Restarts the sound only when the call falls on a tic divisible by 8.
	if (self->ActiveSound != 0 && !(level.time & 7))
	{
		S_Sound(self, CHAN_VOICE, self->ActiveSound, 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LoopActiveSound)
{
	// Without this test each call would start the loop afresh.
	if (self->ActiveSound != 0 && !S_IsActorPlayingSomething(self, CHAN_VOICE, -1))
	{
		S_Sound(self, CHAN_VOICE | CHAN_LOOPING, self->ActiveSound, 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CheckTerrain)
{
	sector_t *sec = self->Sector;
	if (self->z != sec->floorplane.ZatPoint(self->x, self->y))
	{
		return;
	}
	if (sec->special == 115)
	{
		P_DamageMobj(self, nullptr, nullptr, 999, NAME_InstantDeath);
	}
	else if (sec->special == 118)
	{
		// The tag encodes the current: units digit its speed in sixteenths, tens its direction.
		int t = tagManager.GetFirstSectorTag(sec) - 100;
		// Tag 123 leaves t = 23: speed 3/16 of a unit and direction 2, which is 90 degrees. The
		// push is added on every call, so it builds up while the actor stays on the floor.
		fixed_t speed = (t % 10) * (FRACUNIT >> 4);
		angle_t finean = angle_t(((t / 10) & 7) << 29) >> ANGLETOFINESHIFT;
		self->velx += FixedMul(speed, finecosine[finean]);
		self->vely += FixedMul(speed, finesine[finean]);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ClearSoundTarget)
{
	self->Sector->SoundTarget = nullptr;
	// TurretLook reads heardActor and not the sector, so clearing the sector alone would leave
	// turrets that have already heard something ready to wake.
	for (AActor *mo = self->Sector->thinglist; mo != nullptr; mo = mo->sectorNext)
	{
		mo->heardActor = nullptr;
	}
}

//==========================================================================
//
// Burning
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_ItBurnsItBurns)
{
	S_Sound(self, CHAN_VOICE, "human/imonfire", 1, ATTN_NORM);
	player_t *player = self->player;
	// A body its player has since left must not change that player's weapon or state.
	if (player != nullptr && player->mo == self)
	{
		P_SetPsprite(player, PSPR_WEAPON, self->FindState("FireHands"));
		P_SetPsprite(player, PSPR_FLASH, nullptr);
		player->heldWeapon = nullptr;
		player->nextWeapon = WP_NOCHANGE;
		player->playerState = PST_LIVE;
		player->extraLight = 3;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_DropFire)
{
	AActor *drop = Spawn("FireDroplet", self->x, self->y, self->z + 24 * FRACUNIT, ALLOW_REPLACE);
	if (drop != nullptr)
	{
		drop->velz = -FRACUNIT;
	}
	// The burning actor is itself the source, and without RADF_HURTSOURCE it is spared.
	P_RadiusAttack(self, self, 64, 64, NAME_Fire, 0, 0);
}

DEFINE_ACTION_FUNCTION(AActor, A_CrispyPlayer)
{
	player_t *player = self->player;
	if (player == nullptr || player->mo != self)
	{
		return;
	}
	// Set before the sprite checks, so the player is dead even when the hand states are absent.
	player->playerState = PST_DEAD;
	FState *lower = self->FindState("FireHandsLower");
	FState *hands = self->FindState("FireHands");
	FState *current = player->psprites[PSPR_WEAPON].state;
	if (lower == nullptr || hands == nullptr || current == nullptr)
	{
		return;
	}
	// The two labels may belong to different classes' arrays (a replaced body): only a distance
	// within one array means anything.
	if (FState::StaticFindStateOwner(lower) != FState::StaticFindStateOwner(hands))
	{
		return;
	}
	// Moves to the same frame of the lowering sequence: with FireHands at index 10, FireHandsLower
	// at 16 and the sprite at 13, the next state is 19.
	FState *next = CheckedStateOffset(nullptr, current, lower - hands);
	if (next != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, next);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_HandLower)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	pspdef_t *psp = &player->psprites[PSPR_WEAPON];
	psp->offsetY += 9 * FRACUNIT;
	// Starting from an offset of 32, the 25th call reaches 257 and removes the sprite.
	if (psp->offsetY > 256 * FRACUNIT)
	{
		P_SetPsprite(player, PSPR_WEAPON, nullptr);
	}
	if (player->extraLight > 0)
	{
		player->extraLight--;
	}
}
