// The actions of hurt and dying actors: death, gib, active and pain sounds, dying on demand and
// exploding, the items a dying actor drops, the level rules run when the last boss of a kind dies,
// the floor-clip sink and rise, and the cooperative health boost of class bosses.

#include <limits.h>

#include "p_enemy.h"

#include "c_cvars.h"
#include "compatibility.h"
#include "d_net.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "gi.h"
#include "info.h"
#include "m_fixed.h"
#include "m_random.h"
#include "p_attack.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_movers.h"
#include "g_levelexit.h"
#include "a_action.h"
#include "p_water.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "s_sound.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "version.h"
#include "actor.h"
#include "dobject.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "qstring.h"
#include "tarray.h"
#include "tflags.h"

// 0: the game's own style; 1: items pop up from the dropper's middle; 2: they spread from 24
// units above its feet.
CVAR(Int, sv_dropstyle, 0, CVF_SERVERINFO | CVF_ARCHIVE);
EXTERN_CVAR(Int, dmflags);

// The drop chance and the toss both draw from this one stream, so adding, removing or reordering a
// draw shifts the later results. Network games and demos depend on the same draws happening in the
// same order on each machine.
static FRandom pr_dropitem("DropItem");

//==========================================================================
//
// Sounds
//
//==========================================================================

static void PlayVoice(AActor *actor, FSoundID sound, float attenuation)
{
	// Sound 0 means the actor has none. Sharing the voice channel lets a new cry cut off the
	// actor's previous one, such as death over pain.
	if (int(sound) != 0)
	{
		S_Sound(actor, CHAN_VOICE, int(sound), 1.f, attenuation);
	}
}

// A boss is heard at full volume across the whole level, since ATTN_NONE turns off fading with
// distance; other actors fade as normal.
void A_Scream(AActor *actor)
{
	PlayVoice(actor, actor->DeathSound, (actor->flags2 & MF2_BOSS) ? ATTN_NONE : ATTN_NORM);
}

static void A_ActiveSound(AActor *actor)
{
	PlayVoice(actor, actor->ActiveSound, ATTN_NORM);
}

// A player's pain sound goes by health, with a variant for the kind of damage when the player's
// sounds have one.
void A_Pain(AActor *actor)
{
	// A morphed player cries as the creature it is.
	if (actor->player == nullptr || actor->player->mo != actor || actor->player->morphTimer != 0)
	{
		PlayVoice(actor, actor->PainSound, ATTN_NORM);
		return;
	}
	int health = actor->health;
	// The bounds are exclusive: health 24 gives "*pain25", 25 gives "*pain50", and 75 or more
	// gives "*pain100".
	const char *base = health < 25 ? "*pain25" : health < 50 ? "*pain50" : health < 75 ? "*pain75" : "*pain100";
	FString name = base;
	FName damagetype = actor->player->lastDamageType;
	if (damagetype != NAME_None)
	{
		// The most specific name that exists wins. At 40 health with damage type Fire,
		// "*pain50-Fire" is tried first, then "*pain-Fire", and the plain "*pain50" is kept when
		// neither is found.
		FString typed;
		typed.Format("%s-%s", base, damagetype.GetChars());
		if (S_FindSound(typed) != 0)
		{
			name = typed;
		}
		else
		{
			typed.Format("*pain-%s", damagetype.GetChars());
			if (S_FindSound(typed) != 0)
			{
				name = typed;
			}
		}
	}
	S_Sound(actor, CHAN_VOICE, name.GetChars(), 1.f, ATTN_NORM);
}

//==========================================================================
//
// Drops
//
//==========================================================================

// The drop's height follows the fourth game's style when the server leaves it to the game.
static int DropHeightStyle()
{
	int style = sv_dropstyle;
	if (style == 0)
	{
		style = (gameinfo.gametype & GAME_Kestel) ? 2 : 1;
	}
	return style;
}

// The toss follows the game definition's own style.
static int TossStyle()
{
	int style = sv_dropstyle;
	if (style == 0)
	{
		style = gameinfo.DefaultDropStyle;
	}
	return style;
}

void P_TossItem(AActor *item)
{
	if (TossStyle() == 2)
	{
		// Each axis gains a whole number of units from -7 to 7, added to the velocity the item
		// already has; its vertical speed is left alone.
		item->velx += pr_dropitem.Random2(7) << FRACBITS;
		item->vely += pr_dropitem.Random2(7) << FRACBITS;
	}
	else
	{
		// Here the old velocity is replaced. Random2 yields -255 to 255, so each sideways speed
		// stays just under one unit per tic, while the upward speed runs from 5 to just under 9
		// units.
		item->velx = pr_dropitem.Random2() << 8;
		item->vely = pr_dropitem.Random2() << 8;
		item->velz = 5 * FRACUNIT + (pr_dropitem() << 10);
	}
}

// A positive dropamount comes from the dropper and overrides the item's own amount; zero or less
// falls back to rules by item class. An item of none of the classes tested below then keeps the
// amount it spawned with.
void ModifyDropAmount(AInventory *item, int dropamount)
{
	int flagmask = IF_IGNORESKILL;
	fixed_t dropammofactor = G_SkillProperty(SKILLP_DropAmmoFactor);
	// The skill leaves the factor unset: half.
	if (dropammofactor == -1)
	{
		dropammofactor = FRACUNIT / 2;
		// With no factor set by the skill, the mask is emptied so that IF_IGNORESKILL is not put
		// on the item. The flag is meant for amounts the skill's drop factor has already scaled.
		flagmask = 0;
	}
	bool ammo = item->IsKindOf(RUNTIME_CLASS(AAmmo));
	if (dropamount > 0)
	{
		// An explicit amount is scaled only for ammo and only by a factor the skill really sets:
		// 10 becomes 20 at a factor of 2.0, but stays 10 when the factor is unset, without the
		// default halving.
		if (flagmask != 0 && ammo)
		{
			item->Amount = FixedMul(dropamount, dropammofactor);
			item->ItemFlags |= flagmask;
		}
		else
		{
			item->Amount = dropamount;
		}
	}
	else if (ammo)
	{
		// INT_MIN stands for "no drop amount defined". An amount defined by the class is used as
		// it is, without the factor.
		int classamount = item->GetClass()->Meta.GetMetaInt(AIMETA_DropAmount, INT_MIN);
		if (classamount != INT_MIN)
		{
			item->Amount = classamount;
		}
		else
		{
			// Halving 10 gives 5, but halving 1 rounds down to 0, so the floor of 1 keeps a drop
			// from being empty.
			int amount = FixedMul(item->Amount, dropammofactor);
			item->Amount = amount > 1 ? amount : 1;
		}
		item->ItemFlags |= flagmask;
	}
	else if (item->IsKindOf(RUNTIME_CLASS(AWeaponGiver)))
	{
		// The giver scales the weapon it hands out when it is picked up.
		static_cast<AWeaponGiver *>(item)->DropAmmoFactor = dropammofactor;
		item->ItemFlags |= flagmask;
	}
	else if (item->IsKindOf(RUNTIME_CLASS(AWeapon)))
	{
		AWeapon *weapon = static_cast<AWeapon *>(item);
		weapon->AmmoGive1 = FixedMul(weapon->AmmoGive1, dropammofactor);
		weapon->AmmoGive2 = FixedMul(weapon->AmmoGive2, dropammofactor);
		item->ItemFlags |= flagmask;
	}
	else if (item->IsKindOf(RUNTIME_CLASS(ATinkritePickup)))
	{
		// The real item is made at pickup time; it takes the dropped amount then.
		static_cast<ATinkritePickup *>(item)->fromMonsterDrop = true;
	}
}

// A chance of 255 always drops, since the draw runs from 0 to 255, and a negative one never does.
// A null type returns before the draw and so uses up no random number. A null result does not
// prove that nothing was spawned.
AInventory *P_DropItem(AActor *source, const PClass *type, int dropamount, int chance)
{
	if (type == nullptr || pr_dropitem() > chance)
	{
		return nullptr;
	}
	fixed_t spawnz = source->z;
	bool toss = !(i_compatflags & COMPATF_NOTOSSDROPS);
	if (toss)
	{
		spawnz += DropHeightStyle() == 2 ? 24 * FRACUNIT : source->height / 2;
	}
	AActor *mo = Spawn(type, source->x, source->y, spawnz, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return nullptr;
	}
	mo->flags |= MF_DROPPED;
	// A class that normally floats must still fall to the floor when dropped.
	mo->flags &= ~MF_NOGRAVITY;
	if (toss)
	{
		P_TossItem(mo);
	}
	// Something other than an inventory item stays in the world, tossed and marked as dropped, but
	// the caller gets null because there is no item to hand back.
	if (!mo->IsKindOf(RUNTIME_CLASS(AInventory)))
	{
		return nullptr;
	}
	AInventory *item = static_cast<AInventory *>(mo);
	ModifyDropAmount(item, dropamount);
	item->ItemFlags |= IF_TOSSED;
	// A true result means the item must not remain, so it is destroyed and the caller never sees
	// it.
	if (item->SpecialDropAction(source))
	{
		item->Destroy();
		return nullptr;
	}
	return item;
}

//==========================================================================
//
// Boss deaths
//
//==========================================================================

bool CheckBossDeath(AActor *actor)
{
	bool anyalive = false;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].health > 0)
		{
			anyalive = true;
			break;
		}
	}
	if (!anyalive)
	{
		return false;
	}
	TThinkerIterator<AActor> it;
	AActor *other;
	while ((other = it.Next()) != nullptr)
	{
		// A frozen corpse still counts as standing, so the boss rules wait until it is gone.
		if (other != actor && other->GetClass() == actor->GetClass()
			&& (other->health > 0 || (other->flags & MF_ICECORPSE)))
		{
			return false;
		}
	}
	return true;
}

// Dormant monsters are spared, and only those whose Massacre call reports success are counted.
int P_Massacre()
{
	int killcount = 0;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if ((mo->flags3 & MF3_ISMONSTER) && !(mo->flags2 & MF2_DORMANT) && mo->Massacre())
		{
			killcount++;
		}
	}
	return killcount;
}

void A_BossDeath(AActor *actor)
{
	FName mytype = actor->GetClass()->TypeName;
	FActorInfo *replacee = actor->GetClass()->ActorInfo != nullptr ? actor->GetClass()->ActorInfo->GetReplacee() : nullptr;
	// A class that replaces another is judged under the name it replaces, so a substitute for
	// Fatso still sets off the Fatso rule. Map-defined actions accept either name.
	FName type = replacee != nullptr && replacee->Class != nullptr ? replacee->Class->TypeName : mytype;

	// Map-defined actions for this class.
	bool checked = false;
	if (level.info != nullptr)
	{
		for (const FSpecialAction &sa : level.info->specialactions)
		{
			if (sa.classname != type && sa.classname != mytype)
			{
				continue;
			}
			// The scan of all actors runs once, at the first matching action. If it fails, the
			// level-flag rules below are skipped too, as they need the same condition.
			if (!checked)
			{
				if (!CheckBossDeath(actor))
				{
					return;
				}
				checked = true;
			}
			P_ExecuteSpecial(sa.special, nullptr, actor, false, sa.args[0], sa.args[1], sa.args[2], sa.args[3],
				sa.args[4]);
		}
	}

	const DWORD bossflags = LEVEL_MAP07SPECIAL | LEVEL_BARONSPECIAL | LEVEL_CYBORGSPECIAL | LEVEL_SPIDERSPECIAL
		| LEVEL_HEADSPECIAL | LEVEL_MINOTAURSPECIAL | LEVEL_SORCERER2SPECIAL;
	if (!(level.flags & bossflags))
	{
		return;
	}
	// The compatibility flag lets a boss of any class trigger the level's rule; otherwise the
	// class must be paired with a flag this level has set.
	if (!(i_compatflags & COMPATF_ANYBOSSDEATH))
	{
		struct BossRule { DWORD flag; const char *cls; };
		static const BossRule rules[] = {
			{ LEVEL_MAP07SPECIAL, "Fatso" },
			{ LEVEL_MAP07SPECIAL, "Arachnotron" },
			{ LEVEL_BARONSPECIAL, "BaronOfHell" },
			{ LEVEL_CYBORGSPECIAL, "Cyberdemon" },
			{ LEVEL_SPIDERSPECIAL, "SpiderMastermind" },
			{ LEVEL_HEADSPECIAL, "Ironlich" },
			{ LEVEL_MINOTAURSPECIAL, "Minotaur" },
			{ LEVEL_SORCERER2SPECIAL, "Sorcerer2" },
		};
		bool matched = false;
		for (const BossRule &r : rules)
		{
			if ((level.flags & r.flag) && type == FName(r.cls))
			{
				matched = true;
				break;
			}
		}
		if (!matched)
		{
			return;
		}
	}
	if (!CheckBossDeath(actor))
	{
		return;
	}

	// The killing must follow the last-boss check; done earlier, it would remove the very bosses
	// that check looks for.
	if (level.flags & LEVEL_SPECKILLMONSTERS)
	{
		P_Massacre();
	}
	// Fatso and Arachnotron each move their own tagged floor and return without ending the level.
	// Any other class let in by the compatibility flag goes on to the exit.
	if (level.flags & LEVEL_MAP07SPECIAL)
	{
		if (type == FName("Fatso"))
		{
			EV_DoFloor(DFloor::LowerToLowestFloor, nullptr, 666, FRACUNIT, 0, -1, 0, false, false);
			return;
		}
		if (type == FName("Arachnotron"))
		{
			EV_DoFloor(DFloor::RaiseByTexture, nullptr, 667, FRACUNIT, 0, -1, 0, false, false);
			return;
		}
	}
	else
	{
		switch (level.flags & LEVEL_SPECACTIONSMASK)
		{
		case LEVEL_SPECLOWERFLOOR:
			EV_DoFloor(DFloor::LowerToLowestFloor, nullptr, 666, FRACUNIT, 0, -1, 0, false, false);
			return;
		case LEVEL_SPECLOWERFLOORTOHIGHEST:
			EV_DoFloor(DFloor::LowerToHighestFloor, nullptr, 666, FRACUNIT, 0, -1, 0, false, false);
			return;
		case LEVEL_SPECOPENDOOR:
			EV_DoDoor(DDoor::OpenDoor, nullptr, nullptr, 666, 8 * FRACUNIT, 0, 0, 0, false);
			return;
		}
	}
	// Only the exit is subject to this flag; the floor and door actions have already returned.
	if ((deathmatch || alwaysapplydmflags) && (*dmflags & DF_NO_EXIT))
	{
		return;
	}
	G_ExitLevel(0, false);
}

//==========================================================================
//
// Floor clip
//
//==========================================================================

bool A_SinkMobj(AActor *actor, fixed_t speed)
{
	if (actor->floorclip < actor->height)
	{
		actor->floorclip += speed;
		return false;
	}
	return true;
}

// Unlike sinking, the step that reaches the surface reports the end itself, and the clip is held
// at 0: from 50 at speed 20 it goes 30, 10, 0, with true on the third call.
bool A_RaiseMobj(AActor *actor, fixed_t speed)
{
	if (actor->floorclip <= 0)
	{
		return true;
	}
	actor->floorclip -= speed;
	if (actor->floorclip > 0)
	{
		return false;
	}
	actor->floorclip = 0;
	return true;
}

//==========================================================================
//
// The actions as the definitions call them
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_Scream)
{
	A_Scream(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_XScream)
{
	S_Sound(self, CHAN_VOICE, self->player != nullptr ? "*gibbed" : "misc/gibbed", 1.f, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_ScreamAndUnblock)
{
	A_Scream(self);
	A_Unblock(self, true);
}

DEFINE_ACTION_FUNCTION(AActor, A_ActiveSound)
{
	A_ActiveSound(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_ActiveAndUnblock)
{
	A_ActiveSound(self);
	A_Unblock(self, true);
}

DEFINE_ACTION_FUNCTION(AActor, A_Pain)
{
	A_Pain(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_Die)
{
	FName damagetype = EvalExpressionName(ParameterIndex, self);
	// Damage equal to the remaining health brings it to exactly zero. With no inflictor or source,
	// the death is credited to nobody.
	P_DamageMobj(self, nullptr, nullptr, self->health, damagetype, DAMAGE_UNSTOPPABLE);
}

DEFINE_ACTION_FUNCTION(AActor, A_Detonate)
{
	// A mask of 0 and an addend of 1 take the random roll out of the damage. The result also
	// serves as the blast radius, so 128 damage reaches 128 units, and the actor's target is named
	// as the source.
	int damage = self->GetMissileDamage(0, 1);
	P_RadiusAttack(self, self->target, damage, damage, self->DamageType, RADF_HURTSOURCE, 0);
	P_CheckSplash(self, damage);
}

DEFINE_ACTION_FUNCTION(AActor, A_BossDeath)
{
	A_BossDeath(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_ClassBossHealth)
{
	// In cooperative play, special1 records that the boost was given, so running the action again
	// cannot multiply again: 1000 health becomes 5000 once. An actor whose special1 is already
	// nonzero gets no boost.
	if (multiplayer && !deathmatch && self->special1 == 0)
	{
		self->health *= 5;
		self->special1 = 1;
	}
}
