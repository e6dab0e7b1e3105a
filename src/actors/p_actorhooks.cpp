// Small actor services of the damage code: the inflictor's and the victim's damage hooks, the gib
// threshold, raising corpses, drop items, the display name and the console dump of one actor.

#include <math.h>
#include <stddef.h>

#include "actor.h"
#include "c_console.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "info.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "g_levelexit.h"
#include "p_conversation.h"
#include "s_sndseq.h"
#include "a_lightning.h"
#include "a_action.h"
#include "p_blood.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "s_sound.h"
#include "a_sectoraction.h"
#include "p_acs.h"
#include "p_teleport.h"
#include "p_actoreffects.h"
#include "p_effect.h"
#include "p_trace.h"
#include "p_enemy.h"
#include "a_quake.h"
#include "a_specialspot.h"
#include "a_sharedglobal.h"
#include "a_kestelweapons.h"
#include "announcer.h"
#include "sbar.h"
#include "s_playersound.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "thingdef.h"

// Runs on the inflictor. The parameter target is the victim and hides the member of the same name,
// so the shooter has to be read through this->target. A result of -1 leaves before any poison is
// given; otherwise the damage comes back, halved if old-style poison took its share.
int AActor::DoSpecialDamage(AActor *target, int damage, FName)
{
	player_t *player = target->player;
	// The test of player->mo leaves out a voodoo doll, which shares the player but is not the
	// player's body. A hit of 1000 or more gets past both god modes.
	if (player != nullptr && player->mo == target && damage < 1000 && (player->cheatFlags & (CF_GODMODE | CF_GODMODE2)))
	{
		return -1;
	}
	// Old-style poison: half the hit, the rest as poison.
	if (player != nullptr && PoisonDamage > 0 && PoisonDuration == POISONDURATION_UNSET)
	{
		AActor *shooter = this->target;
		P_PoisonPlayer(player, this, shooter, PoisonDamage);
		// The shift rounds down: a hit of 25 leaves 12, and a hit of 1 leaves 0.
		damage >>= 1;
	}
	return damage;
}

// Runs on the victim. An actor with a plain death state, or with no special ones, takes the damage
// unchanged, as does any victim of a massacre. For the rest, the hit counts only if a death state
// is found for its type; if not, the result is -1.
int AActor::TakeSpecialDamage(AActor *inflictor, AActor *, int damage, FName damagetype)
{
	if (FindState(NAME_Death) != nullptr || !HasSpecialDeathStates() || damagetype == NAME_Massacre)
	{
		return damage;
	}
	// Only the damage types it has deaths for can kill it.
	if (inflictor != nullptr && inflictor->DeathType != NAME_None)
	{
		// The inflictor's own death type replaces the one passed in, so the ice test below sees
		// the replacement. The massacre test above has already used the original.
		damagetype = inflictor->DeathType;
	}
	FState *death;
	if (damagetype == NAME_Ice)
	{
		death = FindState(NAME_Death, NAME_Ice, true);
		// The generic freeze death serves only while the patches' "No Autofreeze" is off.
		if (death == nullptr && !tkr.NoAutofreeze && !(flags4 & MF4_NOICEDEATH)
			&& (player != nullptr || (flags3 & MF3_ISMONSTER)))
		{
			death = FindState(NAME_GenericFreezeDeath);
		}
	}
	else
	{
		death = FindState(NAME_Death, damagetype);
	}
	return death == nullptr ? -1 : damage;
}

int AActor::GibHealth()
{
	// The class's own value wins. Without one, the spawn health is scaled by the game's
	// fixed-point factor: health 100 with a factor of 65536 (1.0) gives 100, returned as -100.
	int gib = GetClass()->Meta.GetMetaInt(AMETA_GibHealth, FixedMul(SpawnHealth(), gameinfo.GibFactor));
	// The sign in the metadata does not matter: 50 and -50 both give -50.
	return -abs(gib);
}

FState *AActor::GetRaiseState()
{
	if (!(flags & MF_CORPSE))
	{
		return nullptr;
	}
	// A tics value of -1 marks a frame that lasts for good, so the corpse has come to rest. One
	// still animating can be raised only if its current state allows it.
	if (tics != -1 && (state == nullptr || !state->GetCanRaise()))
	{
		return nullptr;
	}
	if (IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		return nullptr;
	}
	return FindState(NAME_Raise);
}

// Puts the flag words back to the class defaults, which discards the corpse state along with any
// flag changed during play.
void AActor::Revive()
{
	AActor *def = GetDefault();
	flags = def->flags;
	flags2 = def->flags2;
	flags3 = def->flags3;
	flags4 = def->flags4;
	flags5 = def->flags5;
	flags6 = def->flags6;
	flags7 = def->flags7;
	DamageType = def->DamageType;
	health = SpawnHealth();
	target = nullptr;
	previousTarget = nullptr;
	// Asked after the flags are restored, so the answer is for the living actor. Each revival of a
	// counted actor raises the level's total by one.
	if (CountsAsKill())
	{
		level.total_monsters++;
	}
}

FDropItem *AActor::GetDropItems() const
{
	// The stored number is one above the list index. A 0 wraps to the largest unsigned value,
	// fails the size test and gives nullptr; a 1 gives entry 0.
	unsigned n = unsigned(GetClass()->Meta.GetMetaInt(ACMETA_DropItems)) - 1;
	return n < DropItemList.Size() ? DropItemList[n] : nullptr;
}

// The actor's own tag comes first, then the caller's default, then the class name. An empty tag
// still counts as a tag and is returned as it is.
const char *AActor::GetTag(const char *def) const
{
	if (Tag != nullptr)
	{
		const char *tag = Tag->GetChars();
		if (tag[0] == '$')
		{
			// The text after the dollar sign is the key into the string table.
			return GStrings(tag + 1);
		}
		return tag;
	}
	if (def != nullptr)
	{
		return def;
	}
	return GetClass()->TypeName.GetChars();
}

// Turns 16.16 fixed point into a real number: 98304 gives 1.5.
static double Units(fixed_t value)
{
	return value / 65536.0;
}

// Names of the legacy render styles by number; 14 is a style that matches none.
static const char *const RenderStyleNames[] = {
	"None", "Normal", "Fuzzy", "SoulTrans", "OptFuzzy", "Stencil", "Translucent", "Add", "Shaded",
	"TranslucentStencil", "Shadow", "Subtract", "AddStencil", "AddShaded", "Unknown",
};

static void PrintFlagWord(const char *title, uint32_t word, int offset)
{
	Printf("%s%x", title, word);
	for (int bit = 0; bit < 32; bit++)
	{
		// The unsigned 1u keeps the shift well defined for bit 31.
		if (word & (1u << bit))
		{
			Printf(" %s", GetFlagName(1u << bit, offset));
		}
	}
}

void PrintMiscActorInfo(AActor *query)
{
	if (query == nullptr)
	{
		return;
	}
	int style = 0;
	// Without a match the loop stops at STYLE_Count, 14, which is the index of "Unknown" in the
	// name table.
	while (style < STYLE_Count && !(LegacyRenderStyles[style] == query->RenderStyle))
	{
		style++;
	}
	static_assert(STYLE_Count == 14, "one name per legacy render style");
	Printf("%s @ %p has the following flags:\n", query->GetTag(), (void *)query);
	// The flag tables know a word by its offset in the actor: well defined for the single,
	// non-virtual inheritance of the actor classes, which the compiler cannot tell.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	PrintFlagWord("   flags: ", query->flags, int(offsetof(AActor, flags)));
	PrintFlagWord("\n   flags2: ", query->flags2, int(offsetof(AActor, flags2)));
	PrintFlagWord("\n   flags3: ", query->flags3, int(offsetof(AActor, flags3)));
	PrintFlagWord("\n   flags4: ", query->flags4, int(offsetof(AActor, flags4)));
	PrintFlagWord("\n   flags5: ", query->flags5, int(offsetof(AActor, flags5)));
	PrintFlagWord("\n   flags6: ", query->flags6, int(offsetof(AActor, flags6)));
	PrintFlagWord("\n   flags7: ", query->flags7, int(offsetof(AActor, flags7)));
#pragma GCC diagnostic pop
	Printf("\nBounce flags: %x\nBounce factors: f:%f, w:%f", unsigned(query->BounceFlags),
		Units(query->bouncefactor), Units(query->wallbouncefactor));
	Printf("\nRender style = %i:%s, alpha %f\nRender flags: %x", style, RenderStyleNames[style],
		Units(query->alpha), unsigned(query->renderflags));
	// A number without a name in the special table is shown as its number.
	const char *special = "None";
	// Declared outside the branch because special may point into it until the Printf below.
	char number[16];
	if (query->special != 0)
	{
		// The unsigned cast lets one comparison refuse negative numbers as well: -1 becomes a huge
		// value and never indexes the table.
		const FLineSpecial *info = unsigned(query->special) < 256 ? LineSpecialsInfo[query->special] : nullptr;
		if (info != nullptr)
		{
			special = info->name;
		}
		else
		{
			snprintf(number, sizeof(number), "%d", query->special);
			special = number;
		}
	}
	Printf("\nSpecial+args: %s(%i, %i, %i, %i, %i)\nspecial1: %i, special2: %i.", special, query->args[0],
		query->args[1], query->args[2], query->args[3], query->args[4], query->special1, query->special2);
	Printf("\nTID: %d", query->tid);
	Printf("\nCoord= x: %f, y: %f, z:%f, floor:%f, ceiling:%f.", Units(query->x), Units(query->y),
		Units(query->z), Units(query->floorz), Units(query->ceilingz));
	double vx = Units(query->velx), vy = Units(query->vely), vz = Units(query->velz);
	Printf("\nSpeed= %f, velocity= x:%f, y:%f, z:%f, combined:%f.\n", Units(query->Speed), vx, vy, vz,
		sqrt(vx * vx + vy * vy + vz * vz));
}
