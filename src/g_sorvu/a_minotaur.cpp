// The minotaur: a charge that slams and stuns, a hammer that sends a flame along the floor, a
// fan of fireballs and a swing. The friendly one a player summons roams near its master, never
// turns on it and vanishes after its time; the last one of a player to die ends the player's
// summoning power. The self-teleport artifact also lives here: it sends its user to a start, can
// undo a morph, and is used by itself to escape a deadly blow.

#include "a_minotaur.h"

#include "a_action.h"
#include "a_artifacts.h"
#include "a_morph.h"
#include "a_sorvumonsters.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "g_playerstarts.h"
#include "p_mapthings.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_teleport.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "w_wad.h"

// Drives a large melee and missile monster, its timed summoned variant, and an artifact that
// teleports its user. The state actions pass control along: the decide action starts either a
// charge or the hammer, the charge action counts the rush down, and a hit made during the rush
// goes through DoSpecialDamage into P_MinotaurSlam. They share the actor's spare fields: special1
// holds the charge calls left, special2 whether the hammer has been repeated. The summoned variant
// keeps its master in tracer and its enemy in target, and its roam and chase actions test its age
// before doing anything else.
static FRandom pr_teleport("TeleportSelf");

static FRandom pr_minotauratk1("MinotaurAtk1");
static FRandom pr_minotaurdecide("MinotaurDecide");
static FRandom pr_atk("MinotaurAtk2");
static FRandom pr_minotauratk3("MinotaurAtk3");
static FRandom pr_fire("MntrFloorFire");
static FRandom pr_minotaurslam("MinotaurSlam");
static FRandom pr_minotaurroam("MinotaurRoam");
static FRandom pr_minotaurchase("MinotaurChase");

IMPLEMENT_CLASS(AMinotaur)
IMPLEMENT_CLASS(AMinotaurFriend)
IMPLEMENT_CLASS(AArtiTeleport)

static bool IsFriendly(const AActor *self)
{
	// The double negation turns the masked bit into a plain true or false.
	return !!(self->flags5 & MF5_SUMMONEDMONSTER);
}

//==========================================================================
//
// The minotaur's own behaviour
//
//==========================================================================

void AMinotaur::Tick()
{
	Super::Tick();
	// The parent's tick can destroy the actor, so nothing may be touched after it until this has
	// been ruled out.
	if (ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	// A charging minotaur cannot be hurt; a summoned one never gains that.
	if (!IsFriendly(this))
	{
		// Worked out afresh every tic from the charge flag, so the protection also ends when
		// something other than A_MinotaurCharge stops the rush.
		if (flags & MF_SKULLFLY)
		{
			flags2 |= MF2_INVULNERABLE;
		}
		else
		{
			flags2 &= ~MF2_INVULNERABLE;
		}
	}
}

bool AMinotaur::Slam(AActor *thing)
{
	// Walls of decorations block the charge without ending it.
	if (!(thing->flags3 & MF3_ISMONSTER) && thing->player == nullptr)
	{
		return false;
	}
	return Super::Slam(thing);
}

// While charging, the ordinary hit is replaced by the slam. The -1 tells the damage code that the
// hit has been dealt with, so the target is not hurt twice; a -1 from the parent is passed on
// without a slam.
int AMinotaur::DoSpecialDamage(AActor *target, int damage, FName damagetype)
{
	damage = Super::DoSpecialDamage(target, damage, damagetype);
	if (damage != -1 && (flags & MF_SKULLFLY))
	{
		P_MinotaurSlam(this, target);
		return -1;
	}
	return damage;
}

//==========================================================================
//
// The summoned friend
//
//==========================================================================

void AMinotaurFriend::BeginPlay()
{
	Super::BeginPlay();
	// Untimed until a start time is set; without this the field would hold no meaningful time for
	// Expired.
	StartTime = -1;
}

void AMinotaurFriend::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// Saved with the actor so that a loaded game goes on with the same remaining time. The order
	// of fields here is the savegame layout.
	arc << StartTime;
}

bool AMinotaurFriend::Expired() const
{
	// With 35 tics a second the life is 875 tics: a StartTime of 1000 expires from map time 1875
	// on. A negative StartTime never expires.
	return StartTime >= 0 && level.maptime - StartTime >= MAULATORTICS;
}

bool AMinotaurFriend::OkayToSwitchTarget(AActor *other)
{
	// The tracer is the master, so being hurt by the master does not make the friend hunt it.
	if (other == tracer)
	{
		return false;
	}
	return Super::OkayToSwitchTarget(other);
}

void AMinotaurFriend::Die(AActor *source, AActor *inflictor, int dmgflags)
{
	// Runs first so that the death is complete before the survivors are counted.
	Super::Die(source, inflictor, dmgflags);

	AActor *master = tracer;
	// Only a living player has a power to lose, so a dead or missing master ends the work here.
	if (master == nullptr || master->health <= 0 || master->player == nullptr)
	{
		return;
	}
	// Does the master still have another timed friend alive?
	TThinkerIterator<AMinotaurFriend> it;
	AMinotaurFriend *mo;
	while ((mo = it.Next()) != nullptr)
	{
		// This friend is skipped too, as its health is already used up. One whose time has run out
		// does not count as a survivor, even if its own action has not killed it yet.
		if (mo->health <= 0 || (mo->flags & MF_CORPSE) || mo->Expired())
		{
			continue;
		}
		// Compares players rather than bodies, so friends that point at different bodies of the
		// same player still count together.
		if (mo->tracer != nullptr && mo->tracer->player == master->player)
		{
			return;
		}
	}
	AInventory *power = master->FindInventory(RUNTIME_CLASS(APowerMinotaur));
	if (power != nullptr)
	{
		power->Destroy();
	}
}

//==========================================================================
//
// The charge
//
//==========================================================================

void P_MinotaurSlam(AActor *source, AActor *target)
{
	angle_t angle = R_PointToAngle2(source->x, source->y, target->x, target->y);
	unsigned an = angle >> ANGLETOFINESHIFT;
	// The push is 16 units plus up to 255 * 1024 in fixed point, which makes it 16 to just under
	// 20 units a tic, added to the speed the target already has.
	fixed_t thrust = 16 * FRACUNIT + (pr_minotaurslam() << 10);
	target->velx += FixedMul(thrust, finecosine[an]);
	target->vely += FixedMul(thrust, finesine[an]);
	int damage = pr_minotaurslam.HitDice(source != nullptr ? 4 : 6);
	// Neither inflictor nor source is passed, so the blow does not come back through
	// DoSpecialDamage and start another slam.
	int done = P_DamageMobj(target, nullptr, nullptr, damage, NAME_Melee);
	// Bleeds by the damage really done, or by the rolled damage when none was reported.
	P_TraceBleed(done > 0 ? done : damage, target, angle, 0);
	if (target->player != nullptr)
	{
		// Holds the player still for 14 to 21 tics.
		target->reactiontime = 14 + (pr_minotaurslam() & 7);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurDecide)
{
	AActor *target = self->target;
	if (target == nullptr)
	{
		return;
	}
	bool friendly = IsFriendly(self);
	if (!friendly)
	{
		S_Sound(self, CHAN_WEAPON, "minotaur/sight", 1, ATTN_NORM);
	}
	fixed_t dist = P_AproxDistance(self->x - target->x, self->y - target->y);
	// A charge needs the top of the target strictly between the minotaur's feet and head, a
	// distance over 64 units and under 512 (1024 for a friend), and a roll that succeeds 150 times
	// in 256. The roll comes last, so no random number is used up when the geometry already rules
	// the charge out.
	if (target->z + target->height > self->z && target->z + target->height < self->z + self->height &&
		dist < (friendly ? 1024 : 512) * FRACUNIT && dist > 64 * FRACUNIT && pr_minotaurdecide() < 150)
	{
		SorvuEnter(self, "Charge", true);
		self->flags |= MF_SKULLFLY;
		if (!friendly)
		{
			self->flags2 |= MF2_INVULNERABLE;
		}
		// Must come before the velocity, which is taken from the angle set here.
		A_FaceTarget(self);
		unsigned an = self->angle >> ANGLETOFINESHIFT;
		self->velx = FixedMul(13 * FRACUNIT, finecosine[an]);
		self->vely = FixedMul(13 * FRACUNIT, finesine[an]);
		// The number of A_MinotaurCharge calls the rush lasts: 17 at 35 tics a second.
		self->special1 = TICRATE / 2;
	}
	else if (target->z == target->floorz && dist < 9 * 64 * FRACUNIT &&
		pr_minotaurdecide() < (friendly ? 100 : 220))
	{
		SorvuEnter(self, "Hammer");
		// Clears the repeat mark, which lets A_MinotaurAtk3 loop once for this attack.
		self->special2 = 0;
	}
	else
	{
		A_FaceTarget(self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurCharge)
{
	if (self->target == nullptr)
	{
		return;
	}
	// Each call leaves a rising puff behind and uses up one step; the call that finds none left
	// ends the charge and goes back to chasing.
	if (self->special1 > 0)
	{
		const char *cls = gameinfo.gametype == GAME_Umbrane ? "PhoenixPuff" : "PunchPuff";
		AActor *puff = SorvuSpawn(cls, self->x, self->y, self->z, ALLOW_REPLACE);
		if (puff != nullptr)
		{
			puff->velz = 2 * FRACUNIT;
		}
		self->special1--;
	}
	else
	{
		self->flags &= ~MF_SKULLFLY;
		self->flags2 &= ~MF2_INVULNERABLE;
		self->SetState(self->SeeState);
	}
}

//==========================================================================
//
// The swing, the fireballs and the hammer
//
//==========================================================================

// A blow of the minotaur; squash squashes a struck player's view.
static void MinotaurBlow(AActor *self, int damage, bool squash)
{
	// Callers must have made sure that there is a target, since it is used below without a test.
	SorvuMelee(self, damage);
	player_t *player = self->target->player;
	// An actor can share a player without being that player's body; only a blow on the real body
	// moves the view.
	if (squash && player != nullptr && player->mo == self->target)
	{
		player->viewHeightDelta = -16 * FRACUNIT;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurAtk1)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, "minotaur/melee", 1, ATTN_NORM);
	if (self->CheckMeleeRange())
	{
		MinotaurBlow(self, pr_minotauratk1.HitDice(4), true);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurAtk2)
{
	if (self->target == nullptr)
	{
		return;
	}
	bool friendly = IsFriendly(self);
	S_Sound(self, CHAN_WEAPON, "minotaur/attack2", 1, ATTN_NORM);
	if (self->CheckMeleeRange())
	{
		MinotaurBlow(self, pr_atk.HitDice(friendly ? 3 : 5), false);
		return;
	}
	const PClass *fx = PClass::FindClass("MinotaurFX1");
	if (fx == nullptr)
	{
		return;
	}
	fixed_t z = self->z + 40 * FRACUNIT;
	// The middle fireball is aimed at the target, and its angle and climb are copied to four more
	// at about 2.8 and 5.6 degrees on either side. If it yields no missile, the whole fan is left
	// out.
	AActor *mo = P_SpawnMissileZ(self, z, self->target, fx);
	if (mo != nullptr)
	{
		angle_t angle = mo->angle;
		fixed_t velz = mo->velz;
		P_SpawnMissileAngleZ(self, z, fx, angle - (ANGLE_45 / 8), velz);
		P_SpawnMissileAngleZ(self, z, fx, angle + (ANGLE_45 / 8), velz);
		P_SpawnMissileAngleZ(self, z, fx, angle - (ANGLE_45 / 16), velz);
		P_SpawnMissileAngleZ(self, z, fx, angle + (ANGLE_45 / 16), velz);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurAtk3)
{
	if (self->target == nullptr)
	{
		return;
	}
	bool friendly = IsFriendly(self);
	S_Sound(self, CHAN_VOICE, "minotaur/attack3", 1, ATTN_NORM);
	if (self->CheckMeleeRange())
	{
		MinotaurBlow(self, pr_minotauratk3.HitDice(friendly ? 3 : 5), true);
	}
	else if (self->floorclip > 0 && (i_compatflags & COMPATF_MINOTAUR))
	{
		// Deep in water the flame cannot run along the floor.
		S_Sound(self, CHAN_WEAPON, "minotaur/fx2hit", 1, ATTN_NORM);
	}
	else
	{
		AActor *mo = SorvuMissile(self, self->target, "MinotaurFX2");
		if (mo != nullptr)
		{
			S_Sound(mo, CHAN_WEAPON, "minotaur/attack1", 1, ATTN_NORM);
		}
	}
	// Three times in four the hammer falls again, but special2 limits this to one repeat for each
	// decision.
	if (pr_minotauratk3() < 192 && self->special2 == 0)
	{
		SorvuEnter(self, "HammerLoop");
		self->special2 = 1;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MntrFloorFire)
{
	// Follows the floor on every call, so the flame goes up and down steps.
	self->z = self->floorz;
	// Random2 lies between -255 and 255, which scatters each fire by less than 4 units on either
	// axis.
	fixed_t x = self->x + (pr_fire.Random2() << 10);
	fixed_t y = self->y + (pr_fire.Random2() << 10);
	AActor *mo = SorvuSpawn("MinotaurFX3", x, y, SPAWNZ_FLOOR, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		// A missile's target is its shooter, so damage done by the fire is credited to the
		// minotaur and not to the flame.
		mo->target = self->target;
		// The smallest nonzero fixed-point speed: the fire stays in place but still counts as
		// moving.
		mo->velx = 1;
		P_CheckMissileSpawn(mo, self->radius);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurDeath)
{
	// Sprite lumps are named by frame and rotation, with 0 for one picture seen from all sides. If
	// frame F exists in neither form, the death fades out instead of showing a missing picture.
	if (Wads.CheckNumForName("MNTRF1", ns_sprites) < 0 && Wads.CheckNumForName("MNTRF0", ns_sprites) < 0)
	{
		SorvuEnter(self, "FadeOut");
	}
}

//==========================================================================
//
// The friend's roaming, looking and chasing
//
//==========================================================================

// Kills a friend whose time is up; true when it did.
static bool ExpireFriend(AActor *self)
{
	// Any other actor gives null here and so never expires, which lets the roam and chase actions
	// call this for all.
	AMinotaurFriend *friend_ = self->IsKindOf(RUNTIME_CLASS(AMinotaurFriend)) ? static_cast<AMinotaurFriend *>(self) : nullptr;
	if (friend_ != nullptr && friend_->Expired())
	{
		// Killed by overwhelming damage instead of being removed, so that Die runs and can end the
		// master's power. The caller must stop at once, because the actor has changed state.
		P_DamageMobj(self, nullptr, nullptr, 1000000, NAME_None);
		return true;
	}
	return false;
}

static void MinotaurLook(AActor *self)
{
	if (!self->IsKindOf(RUNTIME_CLASS(AMinotaurFriend)))
	{
		A_Look(self);
		return;
	}
	AActor *master = self->tracer;
	// The old target is dropped first, so a friend that finds nothing ends up roaming.
	self->target = nullptr;
	if (deathmatch)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i])
			{
				continue;
			}
			AActor *mo = players[i].mo;
			if (mo == nullptr || mo == master || mo->health <= 0)
			{
				continue;
			}
			// The first player in number order within 864 units is taken, not the nearest one.
			if (P_AproxDistance(self->x - mo->x, self->y - mo->y) <= 864 * FRACUNIT)
			{
				self->target = mo;
				break;
			}
		}
	}
	if (self->target == nullptr)
	{
		// The friend hunts near its living master, else near itself.
		bool nearMaster = master != nullptr && master->health > 0 && master->player != nullptr;
		self->target = P_RoughMonsterSearch(nearMaster ? master : self, 20);
	}
	if (self->target != nullptr)
	{
		// The true keeps the new state's action from running at once; otherwise a look made from
		// A_MinotaurChase could enter that action again.
		self->SetState(self->SeeState, true);
	}
	else
	{
		SorvuEnter(self, "Roam", true);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurLook)
{
	MinotaurLook(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurRoam)
{
	self->RenderStyle = LegacyRenderStyles[STYLE_Normal];
	if (ExpireFriend(self))
	{
		return;
	}
	// Looks for prey on about one call in nine, and below turns to a random one of eight
	// directions on about one in forty.
	if (pr_minotaurroam() < 30)
	{
		MinotaurLook(self);
	}
	if (pr_minotaurroam() < 6)
	{
		self->movedir = pr_minotaurroam() % 8;
		FaceMovementDirection(self);
	}
	if (!P_Move(self))
	{
		if (pr_minotaurroam() & 1)
		{
			self->movedir = (self->movedir + 1) % 8;
		}
		else
		{
			// Adding 7 modulo 8 is one step back without going below zero: direction 0 becomes 7.
			self->movedir = (self->movedir + 7) % 8;
		}
		FaceMovementDirection(self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MinotaurChase)
{
	if (!self->IsKindOf(RUNTIME_CLASS(AMinotaurFriend)))
	{
		A_Chase(self);
		return;
	}
	self->RenderStyle = LegacyRenderStyles[STYLE_Normal];
	if (ExpireFriend(self))
	{
		return;
	}
	if (pr_minotaurchase() < 30)
	{
		MinotaurLook(self);
	}
	// Read only now, because the look above may have changed or cleared it.
	AActor *target = self->target;
	if (target == nullptr || target->health <= 0 || !(target->flags & MF_SHOOTABLE))
	{
		self->SetIdle();
		return;
	}
	FaceMovementDirection(self);
	// P_CheckMissileRange holds fire while a reaction time is running, so clearing it lets the
	// friend shoot as soon as it can.
	self->reactiontime = 0;
	if (self->MeleeState != nullptr && self->CheckMeleeRange())
	{
		if (self->AttackSound != 0)
		{
			S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NORM);
		}
		self->SetState(self->MeleeState);
		return;
	}
	if (self->MissileState != nullptr && P_CheckMissileRange(self))
	{
		self->SetState(self->MissileState);
		return;
	}
	// Keeps going the same way until blocked, and only then picks a new direction towards the
	// target.
	if (!P_Move(self))
	{
		P_NewChaseDir(self);
		FaceMovementDirection(self);
	}
	if (pr_minotaurchase() < 6)
	{
		self->PlayActiveSound();
	}
}

//==========================================================================
//
// The self-teleport
//
//==========================================================================

bool AArtiTeleport::Use(bool pickup)
{
	AActor *owner = Owner;
	if (owner == nullptr)
	{
		return true;
	}
	fixed_t destX, destY;
	int degrees;
	if (deathmatch && deathmatchstarts.Size() > 0)
	{
		unsigned selections = deathmatchstarts.Size();
		unsigned i = pr_teleport() % selections;
		destX = deathmatchstarts[i].x;
		destY = deathmatchstarts[i].y;
		degrees = deathmatchstarts[i].angle;
	}
	else
	{
		// A deathmatch without deathmatch starts falls back on the player starts.
		FPlayerStart *start = owner->player != nullptr ? G_PickPlayerStart(int(owner->player - players)) : nullptr;
		if (start == nullptr)
		{
			// Nowhere to go: the artifact is spent, the user stays.
			return true;
		}
		destX = start->x;
		destY = start->y;
		degrees = start->angle;
	}
	// Whole division rounds down to a multiple of 45 degrees: 100 / 45 is 2, which gives 90.
	angle_t destAngle = angle_t(degrees / 45) * ANGLE_45;
	P_Teleport(owner, destX, destY, TELEPORT_ONFLOOR, destAngle, TELEPORT_SourceFog | TELEPORT_DestFog);
	bool canlaugh = true;
	player_t *player = owner->player;
	// Done after the teleport, so the player changes back at the destination, where there has to
	// be room for the normal body.
	if (player != nullptr && player->morphTimer != 0 && (player->morphStyle & MORPH_UNDOBYCHAOSDEVICE))
	{
		// The undo is not forced and may fail; the laugh is dropped only if it fails and the morph
		// style asks for silence.
		if (!P_UndoPlayerMorph(player, player, MORPH_UNDOBYCHAOSDEVICE, false) && (player->morphStyle & MORPH_FAILNOLAUGH))
		{
			canlaugh = false;
		}
	}
	if (canlaugh)
	{
		// The owner's body may have changed with the morph: laugh from the player's current one.
		AActor *laugher = player != nullptr && player->mo != nullptr ? static_cast<AActor *>(player->mo) : owner;
		S_Sound(laugher, CHAN_VOICE, "*evillaugh", 1, ATTN_NONE);
	}
	return true;
}

bool P_AutoUseChaosDevice(player_t *player)
{
	if (player == nullptr || player->mo == nullptr)
	{
		return false;
	}
	const PClass *cls = PClass::FindClass("ArtiTeleport");
	AInventory *arti = cls != nullptr ? player->mo->FindInventory(cls) : nullptr;
	if (arti != nullptr)
	{
		player->mo->UseInventory(arti);
		// Rounds up, so 75 becomes 38 and 1 stays 1. The body is read again after the use, since
		// undoing a morph may have replaced it, and both health values are kept equal.
		player->health = player->mo->health = (player->health + 1) / 2;
		return true;
	}
	return false;
}
