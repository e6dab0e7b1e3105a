// Power-ups: the base class with its count-down, blink rule, blend and stacking, the giver that
// makes them, and the kinds of sight, light, movement, damage, time and weapons.

#include "a_artifacts.h"
#include "a_morph.h"
#include "d_player.h"
#include "gamedef.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include <stdint.h>
#include "basictypes.h"
#include "c_cvars.h"
#include "p_map.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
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
#include "s_playersound.h"
#include "templates.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_pspr.h"
#include "r_things.h"
#include "renderstyle.h"
#include "s_sound.h"
#include "textures.h"
#include "thingdef.h"
#include "v_video.h"

// Runs timed effects as inventory items that change their owner, the owner's player or the level,
// and undo the change when they end. The giver spawns a power-up, overrides its settings and
// offers it to the owner; CreateCopy sets the owner and calls InitEffect, DoEffect renews the
// effect while it is held, and Tick counts EffectTics down to Destroy, which calls EndEffect
// before the base class lets go. A second item of the same class is merged into the held one by
// HandlePickup instead of being added. Damage, speed and weapon sprite hooks pass along the
// Inventory chain, so several powers can act on one value. Colormap, light level and the frozen
// flag are shared with other powers, which is why several methods test them before clearing.
IMPLEMENT_CLASS(APowerup)
IMPLEMENT_CLASS(APowerupGiver)
IMPLEMENT_CLASS(APowerWeaponLevel2)
IMPLEMENT_CLASS(APowerSpeed)
IMPLEMENT_CLASS(APowerInvulnerable)
IMPLEMENT_CLASS(APowerStrength)
IMPLEMENT_CLASS(APowerInvisibility)
IMPLEMENT_CLASS(APowerLightAmp)
IMPLEMENT_CLASS(APowerTorch)
IMPLEMENT_CLASS(APowerFlight)
IMPLEMENT_CLASS(APlayerSpeedTrail)
IMPLEMENT_CLASS(APowerTargeter)
IMPLEMENT_CLASS(APowerIronFeet)
IMPLEMENT_CLASS(APowerMask)
IMPLEMENT_CLASS(APowerMinotaur)
IMPLEMENT_CLASS(APowerScanner)
IMPLEMENT_CLASS(APowerFrightener)
IMPLEMENT_CLASS(APowerBuddha)
IMPLEMENT_CLASS(APowerDrain)
IMPLEMENT_CLASS(APowerHighJump)
IMPLEMENT_CLASS(APowerDoubleFiringSpeed)
IMPLEMENT_CLASS(APowerInfiniteAmmo)
IMPLEMENT_CLASS(APowerTimeFreezer)
IMPLEMENT_CLASS(APowerDamage)
IMPLEMENT_CLASS(APowerProtection)
IMPLEMENT_CLASS(APowerRegeneration)

static FRandom pr_torch("Torch");

// The effect shows steadily, and in its last 128 tics only while the blink bit is set.
static bool BlinkOn(int tics, int bit)
{
	// With bit 8, counts of 104 to 111 show the effect and 96 to 103 hide it; a count of zero is
	// hidden too.
	return tics > 128 || (tics & bit) != 0;
}

//==========================================================================
//
// The base power-up
//
//==========================================================================

void APowerup::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << EffectTics << BlendColor << Mode << Strength;
}

void APowerup::Tick()
{
	// A held power-up has no state animation; it only counts down.
	if (Owner == nullptr)
	{
		// Without an owner there is nothing to affect, so a power-up left on its own removes
		// itself.
		Destroy();
		return;
	}
	// A count of zero or less is not touched, so such a power-up does not run out here; a count of
	// 1 drops to 0 and ends in this same tic.
	if (EffectTics > 0 && --EffectTics == 0)
	{
		Destroy();
	}
}

void APowerup::DoEffect()
{
	if (Owner == nullptr || Owner->player == nullptr || EffectTics <= 0)
	{
		return;
	}
	// A negative result means BlendColor is a plain colour, which GetBlend supplies instead.
	int colormap = GetSpecialColormap(BlendColor);
	if (colormap < 0)
	{
		return;
	}
	player_t *player = Owner->player;
	if (BlinkOn(EffectTics, 8))
	{
		player->fixedColormap = short(colormap);
	}
	else if (player->fixedColormap == colormap)
	{
		// Cleared only while the player still shows this power's colormap, so one set by another
		// power stays.
		player->fixedColormap = -1;
	}
}

void APowerup::InitEffect()
{
}

void APowerup::EndEffect()
{
	int colormap = GetSpecialColormap(BlendColor);
	if (colormap >= 0 && Owner != nullptr && Owner->player != nullptr && Owner->player->fixedColormap == colormap)
	{
		Owner->player->fixedColormap = -1;
	}
}

void APowerup::Destroy()
{
	// Must come before the parent's Destroy, because the subclasses still need Owner and the
	// inventory list to undo their effect. Owner can be null here, when Tick destroys an unowned
	// power-up.
	EndEffect();
	Super::Destroy();
}

PalEntry APowerup::GetBlend()
{
	// A special colormap is stored in BlendColor as a marker and not as a colour to blend, so it
	// gives an empty blend here and is shown through fixedColormap.
	if (IsSpecialColormap(BlendColor) || !BlinkOn(EffectTics, 8))
	{
		return PalEntry(DWORD(0));
	}
	return BlendColor;
}

bool APowerup::DrawPowerup(int x, int y)
{
	if (!Icon.isValid())
	{
		return false;
	}
	// The icon is drawn while bit 16 is clear. The result stays true in the hidden phase, so the
	// caller can tell a blinking icon from a missing one.
	if ((EffectTics > 128 || !(EffectTics & 16)) && screen != nullptr)
	{
		screen->DrawTexture(TexMan[Icon], x, y, DrawTag_HudRules, 0, DrawTag_End);
	}
	return true;
}

bool APowerup::HandlePickup(AInventory *item)
{
	if (item->GetClass() == GetClass())
	{
		APowerup *power = static_cast<APowerup *>(item);
		// An incoming power-up without time is used up and changes nothing.
		if (power->EffectTics == 0)
		{
			power->ItemFlags |= IF_PICKUPTAKEN;
			return true;
		}
		if (power->ItemFlags & IF_ADDITIVETIME)
		{
			EffectTics += power->EffectTics;
			BlendColor = power->BlendColor;
		}
		else
		{
			// A power-up with time to spare refuses another; it stays for later.
			if (EffectTics > 128 && !(power->ItemFlags & IF_ALWAYSPICKUP))
			{
				// True without the taken flag means handled but refused. With 1000 tics left a new
				// one is left lying; with 100 left and 1050 offered, the count becomes 1050.
				return true;
			}
			// Time is replaced and not added here, and the held power keeps its own when that is
			// longer.
			if (EffectTics < power->EffectTics)
			{
				EffectTics = power->EffectTics;
				BlendColor = power->BlendColor;
			}
		}
		power->ItemFlags |= IF_PICKUPTAKEN;
		return true;
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

AInventory *APowerup::CreateCopy(AActor *other)
{
	// Tick does not count a negative number down, so the duration is made positive first.
	EffectTics = abs(EffectTics);
	// InitEffect works on Owner, so it is set for that call and then cleared again for the normal
	// attach. The object itself is returned, not a copy.
	Owner = other;
	InitEffect();
	// A power-up that moved itself to another body keeps that owner for the attach.
	if (!(ItemFlags & IF_OWNERCHANGED))
	{
		Owner = nullptr;
	}
	return this;
}

AInventory *APowerup::CreateTossable()
{
	return nullptr;
}

void APowerup::OwnerDied()
{
	Destroy();
}

bool APowerup::GetNoTeleportFreeze()
{
	if (ItemFlags & IF_NOTELEPORTFREEZE)
	{
		return true;
	}
	return Super::GetNoTeleportFreeze();
}

//==========================================================================
//
// The giver
//
//==========================================================================

void APowerupGiver::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << PowerupType << EffectTics << BlendColor << Mode << Strength;
}

bool APowerupGiver::Use(bool)
{
	if (PowerupType == nullptr)
	{
		// With no type there is nothing to give, yet true counts the giver as used.
		return true;
	}
	if (!PowerupType->IsDescendantOf(RUNTIME_CLASS(APowerup)) || PowerupType->ActorInfo == nullptr)
	{
		// A type that is no power-up (an add-on's mistake) gives nothing rather than anything.
		return true;
	}
	APowerup *power = static_cast<APowerup *>(Spawn(PowerupType, 0, 0, 0, NO_REPLACE));
	// Zero, or NAME_None for the mode, means the giver sets nothing and the power-up keeps its
	// class's value.
	if (EffectTics != 0)
	{
		power->EffectTics = EffectTics;
	}
	if (BlendColor != 0)
	{
		// Zero already means keep the class's colour, so the colormap number 65535 serves as the
		// marker for no colour at all.
		power->BlendColor = BlendColor == MakeSpecialColormap(65535) ? PalEntry(DWORD(0)) : BlendColor;
	}
	if (Mode != NAME_None)
	{
		power->Mode = Mode;
	}
	if (Strength != 0)
	{
		power->Strength = Strength;
	}
	// These three flags steer how HandlePickup and the teleport check treat the power-up, so they
	// follow the giver's setting; the giver's other flags stay behind.
	power->ItemFlags |= ItemFlags & (IF_ALWAYSPICKUP | IF_ADDITIVETIME | IF_NOTELEPORTFREEZE);
	if (power->CallTryPickup(Owner))
	{
		return true;
	}
	// When the owner refuses the power-up, the spawned object has to be removed here, and false
	// keeps the giver from counting as used.
	power->GoAwayAndDie();
	return false;
}

//==========================================================================
//
// Invulnerability
//
//==========================================================================

void APowerInvulnerable::InitEffect()
{
	Super::InitEffect();
	Owner->effects &= ~FX_RESPAWNSHIMMER;
	Owner->flags2 |= MF2_INVULNERABLE;
	if (Mode == NAME_None && Owner->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		// The player class picks the mode when the item has none. It is stored in Mode, so
		// DoEffect and EndEffect act on the same choice.
		Mode = ENamedName(Owner->GetClass()->Meta.GetMetaInt(APMETA_InvulMode, NAME_None));
	}
	if (Mode == NAME_Reflective)
	{
		Owner->flags2 |= MF2_REFLECTIVE;
	}
}

void APowerInvulnerable::DoEffect()
{
	Super::DoEffect();
	if (Owner == nullptr || Mode != NAME_Ghost)
	{
		return;
	}
	// An owner with MF_SHADOW keeps the look another effect gave it and is only made shootable
	// again.
	if (!(Owner->flags & MF_SHADOW))
	{
		Owner->RenderStyle = STYLE_Translucent;
		// Example from full alpha at time 0: the second test sets 0x9800, tic 8 gives 0x6800, tic
		// 16 gives 0 and the owner can't be hit, and tic 32 brings 0x6800 back. From then on the
		// owner shows for 8 tics and is gone for 24.
		if (!(level.time & 7) && Owner->alpha > 0 && Owner->alpha < FRACUNIT)
		{
			if (Owner->alpha == 0x9800)
			{
				Owner->alpha = 0x6800;
			}
			else
			{
				Owner->alpha = 0;
				Owner->flags2 |= MF2_NONSHOOTABLE;
			}
		}
		if (!(level.time & 31))
		{
			if (Owner->alpha == 0)
			{
				Owner->flags2 &= ~MF2_NONSHOOTABLE;
				Owner->alpha = 0x6800;
			}
			else
			{
				Owner->alpha = 0x9800;
			}
		}
	}
	else
	{
		Owner->flags2 &= ~MF2_NONSHOOTABLE;
	}
}

void APowerInvulnerable::EndEffect()
{
	Super::EndEffect();
	if (Owner == nullptr)
	{
		return;
	}
	Owner->flags2 &= ~MF2_INVULNERABLE;
	Owner->effects &= ~FX_RESPAWNSHIMMER;
	if (Mode == NAME_Ghost)
	{
		Owner->flags2 &= ~MF2_NONSHOOTABLE;
		if (!(Owner->flags & MF_SHADOW))
		{
			Owner->RenderStyle = STYLE_Normal;
			Owner->alpha = FRACUNIT;
		}
	}
	else if (Mode == NAME_Reflective)
	{
		Owner->flags2 &= ~MF2_REFLECTIVE;
	}
	if (Owner->player != nullptr)
	{
		Owner->player->fixedColormap = -1;
	}
}

int APowerInvulnerable::AlterWeaponSprite(visstyle_t *vis)
{
	int changed = Inventory != nullptr ? Inventory->AlterWeaponSprite(vis) : 0;
	if (Owner != nullptr && Mode == NAME_Ghost && !(Owner->flags & MF_SHADOW))
	{
		// Three quarters of the owner's alpha plus one quarter: the weapon stays at a quarter when
		// the body is fully gone and is opaque when the body is.
		vis->alpha = MIN<fixed_t>(FixedMul(Owner->alpha, 3 * FRACUNIT / 4) + FRACUNIT / 4, FRACUNIT);
	}
	return changed;
}

//==========================================================================
//
// Strength
//
//==========================================================================

void APowerStrength::Tick()
{
	// The count rises: the power lasts until the level ends, only its fade runs out.
	if (EffectTics < 0x7FFFFFFD)
	{
		// The base takes one off again, so the net gain is one a tic and a count that starts at
		// zero does not fall back to it. The limit keeps the addition from overflowing.
		EffectTics += 2;
	}
	Super::Tick();
}

bool APowerStrength::HandlePickup(AInventory *item)
{
	if (item->GetClass() == GetClass())
	{
		// Another berserk restarts the red fade.
		EffectTics = 0;
	}
	// With the count at zero the base's refusal above 128 tics can't apply, so the new item is
	// used up.
	return Super::HandlePickup(item);
}

PalEntry APowerStrength::GetBlend()
{
	// Falls by one every 64 tics, so the blend is gone at 768. The rounding below leaves two
	// strengths: 2 up to tic 255 and 1 after that.
	int cnt = 12 - (EffectTics >> 6);
	if (cnt <= 0)
	{
		return PalEntry(DWORD(0));
	}
	int alpha = (BlendColor.GetAlpha() * ((cnt + 7) >> 3) * 255 / 9) & 0xFF;
	return PalEntry(BYTE(alpha), BlendColor.GetRed(), BlendColor.GetGreen(), BlendColor.GetBlue());
}

//==========================================================================
//
// Invisibility
//
//==========================================================================

// The owner's render style and alpha for the invisibility's mode; unknownStyle for other modes.
static void InvisibilityStyle(FName mode, int unknownStyle, FRenderStyle &style, fixed_t &alpha, fixed_t ts)
{
	// The part that is not hidden. The styles below draw with it, except an unknown mode on the
	// owner, which goes fully opaque.
	alpha = clamp<fixed_t>(FRACUNIT - ts, 0, FRACUNIT);
	switch (mode)
	{
	case NAME_None:
	case NAME_Cumulative:
	case NAME_Translucent:
		style = STYLE_Translucent;
		break;
	case NAME_Additive:
		style = STYLE_Add;
		break;
	case NAME_Fuzzy:
		style = STYLE_OptFuzzy;
		break;
	case NAME_Opaque:
		style = STYLE_Normal;
		break;
	case NAME_Stencil:
		style = STYLE_Stencil;
		break;
	case NAME_AddStencil:
		style = STYLE_AddStencil;
		break;
	case NAME_TranslucentStencil:
		style = STYLE_TranslucentStencil;
		break;
	default:
		style = unknownStyle;
		if (unknownStyle == STYLE_Normal)
		{
			alpha = FRACUNIT;
		}
		break;
	}
}

// The share of the owner that is hidden: the strength for each stacked pickup, at most all.
static fixed_t InvisibilityShare(const APowerInvisibility *power)
{
	// Strength is a fixed-point percentage: 20 * FRACUNIT with special1 at 2 hides three times 20,
	// or about 60 percent. The 64-bit product keeps a large stack from overflowing before it is
	// capped.
	int64_t ts = (int64_t(power->Strength) / 100) * (power->special1 + 1);
	return ts > FRACUNIT ? FRACUNIT : fixed_t(ts);
}

void APowerInvisibility::InitEffect()
{
	Super::InitEffect();
	// Grant only what the owner lacks, so the end takes away only what was granted.
	flags &= ~(Owner->flags & MF_SHADOW);
	// A bit the owner already had is now missing from this item's own flags, and EndEffect reads
	// those same flags. They must not change while the power is held.
	Owner->flags |= flags & MF_SHADOW;
	flags3 &= ~(Owner->flags3 & MF3_GHOST);
	Owner->flags3 |= flags3 & MF3_GHOST;
	flags5 &= ~(Owner->flags5 & MF5_CANTSEEK);
	Owner->flags5 |= flags5 & MF5_CANTSEEK;
	// Applies the look at once instead of waiting for the next regular call.
	DoEffect();
}

void APowerInvisibility::DoEffect()
{
	Super::DoEffect();
	if (Owner == nullptr)
	{
		return;
	}
	FRenderStyle style;
	fixed_t alpha;
	InvisibilityStyle(Mode, STYLE_Normal, style, alpha, InvisibilityShare(this));
	Owner->RenderStyle = style;
	Owner->alpha = alpha;
}

void APowerInvisibility::EndEffect()
{
	Super::EndEffect();
	if (Owner == nullptr)
	{
		return;
	}
	Owner->flags &= ~(flags & MF_SHADOW);
	Owner->flags3 &= ~(flags3 & MF3_GHOST);
	Owner->flags5 &= ~(flags5 & MF5_CANTSEEK);
	Owner->RenderStyle = STYLE_Normal;
	Owner->alpha = FRACUNIT;
	// Another invisibility still held puts its own look back at once.
	for (AInventory *item = Owner->Inventory; item != nullptr; item = item->Inventory)
	{
		// This item is still in the list here, since Destroy ends the effect before the parent
		// unlinks it; without the test it would put its own look back.
		if (item != this && item->IsKindOf(RUNTIME_CLASS(APowerInvisibility)))
		{
			item->DoEffect();
		}
	}
}

bool APowerInvisibility::HandlePickup(AInventory *item)
{
	if (Mode == NAME_Cumulative && int64_t(Strength) * special1 < FRACUNIT && item->GetClass() == GetClass())
	{
		APowerup *power = static_cast<APowerup *>(item);
		if (power->EffectTics == 0)
		{
			power->ItemFlags |= IF_PICKUPTAKEN;
			return true;
		}
		// Stacking makes the owner fainter but adds no time: the longer of the two counts is kept.
		if (EffectTics < power->EffectTics)
		{
			EffectTics = power->EffectTics;
			BlendColor = power->BlendColor;
		}
		// InvisibilityShare counts this as one more helping of Strength.
		special1++;
		power->ItemFlags |= IF_PICKUPTAKEN;
		return true;
	}
	return Super::HandlePickup(item);
}

int APowerInvisibility::AlterWeaponSprite(visstyle_t *vis)
{
	// Later items decide first. In this method 1 means a weapon flashed back to normal and -1
	// means it was left to the invisible look.
	int changed = Inventory != nullptr ? Inventory->AlterWeaponSprite(vis) : 0;
	if (changed == 0 && EffectTics < 128 && !(EffectTics & 8))
	{
		// Running out: the weapon flashes back into sight.
		vis->RenderStyle = STYLE_Normal;
		vis->alpha = FRACUNIT;
		return 1;
	}
	// A later invisibility has just flashed the weapon into full view; this one is still running,
	// so its look goes back on.
	if (changed == 1)
	{
		InvisibilityStyle(Mode, STYLE_Translucent, vis->RenderStyle, vis->alpha, InvisibilityShare(this));
	}
	// A weapon too faint to see is drawn at the alpha of a single pickup instead of the whole
	// stack, with the first special colormap where there is one.
	if ((vis->alpha < FRACUNIT / 4 && special1 > 0) || vis->alpha == 0)
	{
		vis->alpha = clamp<fixed_t>(FRACUNIT - Strength / 100, 0, FRACUNIT);
		if (SpecialColormaps.Size() > 0)
		{
			vis->colormap = SpecialColormaps[0].Colormap;
		}
	}
	return -1;
}

//==========================================================================
//
// Light amplifier and torch
//
//==========================================================================

void APowerLightAmp::DoEffect()
{
	Super::DoEffect();
	if (Owner != nullptr && Owner->player != nullptr && Owner->player->fixedColormap < 32)
	{
		// EndEffect uses -1 as well, for no fixed light level, so the amplifier flickers off and
		// on in its last 128 tics.
		Owner->player->fixedLightLevel = BlinkOn(EffectTics, 8) ? 1 : -1;
	}
}

void APowerLightAmp::EndEffect()
{
	Super::EndEffect();
	if (Owner != nullptr && Owner->player != nullptr && Owner->player->fixedColormap < 32)
	{
		Owner->player->fixedLightLevel = -1;
	}
}

void APowerTorch::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << TorchTarget << TorchStep;
}

void APowerTorch::DoEffect()
{
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	player_t *player = Owner->player;
	// Near its end the torch acts like the light amplifier and blinks. A colormap number of 32 or
	// more goes the same way, and the amplifier then leaves the light level alone.
	if (EffectTics <= 128 || player->fixedColormap >= 32)
	{
		Super::DoEffect();
		return;
	}
	// Calls the base directly, because the light amplifier's version would set the level back to 1
	// and wipe out the flicker.
	APowerup::DoEffect();
	if (level.time & 16)
	{
		return;
	}
	if (TorchTarget == 0)
	{
		TorchTarget = (pr_torch() & 7) + 1;
		// The light walks one level per call towards a random target from 1 to 8. From 3 with
		// target 5 it goes 4, 5, then clears the target so that the next call draws a new one.
		TorchStep = TorchTarget == player->fixedLightLevel ? 0 : TorchTarget > player->fixedLightLevel ? 1 : -1;
	}
	else
	{
		int light = player->fixedLightLevel + TorchStep;
		// Level 7 is the limit, so a target of 8 is given up there.
		if (light >= 0 && light <= 7 && player->fixedLightLevel != TorchTarget)
		{
			player->fixedLightLevel = short(light);
		}
		else
		{
			TorchTarget = 0;
		}
	}
}

//==========================================================================
//
// Flight
//
//==========================================================================

void APowerFlight::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << AtCenterFrame;
}

void APowerFlight::Tick()
{
	// Some levels let a player fly for ever in single player.
	if (!multiplayer && (level.flags2 & LEVEL2_INFINITE_FLIGHT) && EffectTics < 0x7FFFFFFF)
	{
		// Makes up for the one the base takes off, so the time left stands still.
		EffectTics++;
	}
	Super::Tick();
}

void APowerFlight::InitEffect()
{
	Super::InitEffect();
	Owner->flags2 |= MF2_FLYING;
	Owner->flags |= MF_NOGRAVITY;
	if (Owner->z <= Owner->floorz)
	{
		// An owner on the floor gets a push upwards, so that flight starts in the air.
		Owner->velz = 4 * FRACUNIT;
	}
	if (Owner->velz <= -35 * FRACUNIT)
	{
		// Stop the falling scream.
		S_StopSound(Owner, 2);
	}
}

// The fly cheat's bit of the seventh flags word.
enum { MF7_FLYCHEAT_BIT = 0x20000 };

void APowerFlight::EndEffect()
{
	Super::EndEffect();
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	// The cheat keeps its owner flying, so the flight flags are left in place when the power runs
	// out.
	if (!(Owner->flags7 & MF7_FLYCHEAT_BIT))
	{
		if (Owner->z != Owner->floorz)
		{
			Owner->player->centering = true;
		}
		Owner->flags2 &= ~MF2_FLYING;
		Owner->flags &= ~MF_NOGRAVITY;
	}
}

bool APowerFlight::DrawPowerup(int x, int y)
{
	if (Icon.isValid())
	{
		return Super::DrawPowerup(x, y);
	}
	if (EffectTics > 128 || !(EffectTics & 16))
	{
		FTextureID picnum = TexMan.CheckForTexture("SPFLY0", TEXUSE_Graphic, 1);
		if (!picnum.isValid())
		{
			return false;
		}
		// Sixteen frames of three tics each, a turn of 48 tics. They are reached by adding to the
		// first texture's number, so they must have been registered one after another.
		int frame = (level.time / 3) & 15;
		if (Owner != nullptr && !(Owner->flags & MF_NOGRAVITY))
		{
			// When the owner stops flying, the wings turn on until frame 0 or 15 comes round and
			// then hold at 15, so the picture does not jump.
			if (!AtCenterFrame && frame != 0 && frame != 15)
			{
				AtCenterFrame = false;
			}
			else
			{
				frame = 15;
				AtCenterFrame = true;
			}
		}
		else
		{
			// Flying again, the wings stay on frame 15 until the running count reaches 0 or 15,
			// and start from there.
			if (!AtCenterFrame || frame == 0 || frame == 15)
			{
				AtCenterFrame = false;
			}
			else
			{
				frame = 15;
			}
		}
		if (screen != nullptr)
		{
			screen->DrawTexture(TexMan[picnum + frame], x, y, DrawTag_HudRules, 0, DrawTag_End);
		}
	}
	return true;
}

//==========================================================================
//
// Speed
//
//==========================================================================

void APowerSpeed::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// Older saves have no flags; zero then leaves the trail switched on.
	if (arc.IsStoring() || SaveVersion >= 4146)
	{
		arc << SpeedFlags;
	}
	else
	{
		SpeedFlags = 0;
	}
}

fixed_t APowerSpeed::GetSpeedFactor()
{
	if (Inventory != nullptr)
	{
		// Factors multiply along the chain: 1.5 here and 2 further down give 3.
		return FixedMul(Speed, Inventory->GetSpeedFactor());
	}
	return Speed;
}

void APowerSpeed::DoEffect()
{
	Super::DoEffect();
	// Predicted moves are run again later, so they leave no trail, and odd tics are skipped to
	// space the images out.
	if (Owner == nullptr || Owner->player == nullptr || (Owner->player->cheatFlags & CF_PREDICTING)
		|| (SpeedFlags & PSF_NOTRAIL) || (level.time & 1))
	{
		return;
	}
	// Only the last speed power-up with a trail draws it.
	for (AInventory *item = Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->IsKindOf(RUNTIME_CLASS(APowerSpeed)) && !(static_cast<APowerSpeed *>(item)->SpeedFlags & PSF_NOTRAIL))
		{
			return;
		}
	}
	// Horizontal speed of 12 units a tic or less leaves no trail.
	if (P_AproxDistance(Owner->velx, Owner->vely) <= 12 * FRACUNIT)
	{
		return;
	}
	AActor *speedMo = Spawn<APlayerSpeedTrail>(Owner->x, Owner->y, Owner->z, NO_REPLACE);
	if (speedMo != nullptr)
	{
		speedMo->angle = Owner->angle;
		speedMo->Translation = Owner->Translation;
		speedMo->target = Owner;
		speedMo->sprite = Owner->sprite;
		speedMo->frame = Owner->frame;
		speedMo->floorclip = Owner->floorclip;
		speedMo->scaleX = Owner->scaleX;
		speedMo->scaleY = Owner->scaleY;
		if (Owner == players[consoleplayer].camera && !(Owner->player->cheatFlags & CF_CHASECAM))
		{
			// In first person the viewer would be looking through images of their own body.
			speedMo->renderflags |= RF_INVISIBLE;
		}
	}
}

void APlayerSpeedTrail::Tick()
{
	// The parent's Tick is not called, so the image stands still and just fades. The test leaves
	// alpha at 1 or more after each subtraction; an image at full alpha gets through 13 of them
	// before it goes.
	if (alpha < 0x1334)
	{
		Destroy();
	}
	else
	{
		alpha -= 0x1333;
	}
}

//==========================================================================
//
// Targeter
//
//==========================================================================

void APowerTargeter::InitEffect()
{
	Super::InitEffect();
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	player_t *player = Owner->player;
	FState *state = FindState(FName("Targeter"));
	if (state != nullptr)
	{
		// The side marks are the two states after the centre; a class whose block ends sooner
		// leaves them off rather than showing another class's states.
		P_SetPsprite(player, PSPR_TARGETCENTER, state);
		P_SetPsprite(player, PSPR_TARGETLEFT, CheckedStateOffset(this, state, 1));
		P_SetPsprite(player, PSPR_TARGETRIGHT, CheckedStateOffset(this, state, 2));
	}
	// The centre mark is fixed, and the side marks share its height; PositionAccuracy sets their
	// horizontal places.
	player->psprites[PSPR_TARGETCENTER].offsetX = 157 * FRACUNIT;
	player->psprites[PSPR_TARGETCENTER].offsetY = 97 * FRACUNIT;
	player->psprites[PSPR_TARGETLEFT].offsetY = 97 * FRACUNIT;
	player->psprites[PSPR_TARGETRIGHT].offsetY = 97 * FRACUNIT;
	PositionAccuracy();
}

void APowerTargeter::PositionAccuracy()
{
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	player_t *player = Owner->player;
	// Better accuracy draws the marks together: at 60 they sit at 117 and 197, at 100 all three
	// meet at 157.
	player->psprites[PSPR_TARGETLEFT].offsetX = (157 - (100 - Owner->accuracy)) * FRACUNIT;
	player->psprites[PSPR_TARGETRIGHT].offsetX = (157 + (100 - Owner->accuracy)) * FRACUNIT;
}

void APowerTargeter::DoEffect()
{
	Super::DoEffect();
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	player_t *player = Owner->player;
	PositionAccuracy();
	FState *state = FindState(FName("Targeter"));
	// In the last five seconds the side marks take turns. Of each 64 tics, counts 63 to 32 show
	// the left and 31 to 16 the right; from 15 to 0 neither branch runs and the right one stays.
	if (EffectTics < 5 * TICRATE && state != nullptr)
	{
		if (EffectTics & 32)
		{
			P_SetPsprite(player, PSPR_TARGETRIGHT, nullptr);
			P_SetPsprite(player, PSPR_TARGETLEFT, CheckedStateOffset(this, state, 1));
		}
		else if (EffectTics & 16)
		{
			P_SetPsprite(player, PSPR_TARGETRIGHT, CheckedStateOffset(this, state, 2));
			P_SetPsprite(player, PSPR_TARGETLEFT, nullptr);
		}
	}
}

void APowerTargeter::EndEffect()
{
	Super::EndEffect();
	if (Owner != nullptr && Owner->player != nullptr)
	{
		P_SetPsprite(Owner->player, PSPR_TARGETCENTER, nullptr);
		P_SetPsprite(Owner->player, PSPR_TARGETLEFT, nullptr);
		P_SetPsprite(Owner->player, PSPR_TARGETRIGHT, nullptr);
	}
}

bool APowerTargeter::HandlePickup(AInventory *item)
{
	if (Super::HandlePickup(item))
	{
		// Brings back a side mark that the blinking had removed. It also runs when a later item in
		// the chain handled the pickup, which does no harm to the marks.
		InitEffect();
		return true;
	}
	return false;
}

void APowerTargeter::Travelled()
{
	InitEffect();
}

//==========================================================================
//
// Radiation suit and mask
//
//==========================================================================

void APowerIronFeet::DoEffect()
{
	if (Owner != nullptr && Owner->player != nullptr && Owner->player->mo != nullptr)
	{
		// Refilled on each call, so air does not run out while the suit is held. The parent's
		// DoEffect is not called, so no fixed colormap is set here.
		Owner->player->mo->ResetAirSupply();
	}
}

void APowerIronFeet::AbsorbDamage(int damage, FName damageType, int &newdamage)
{
	if (damageType == NAME_Drowning)
	{
		// The chain ends here, so later items do not see the drowning damage at all.
		newdamage = 0;
	}
	else if (Inventory != nullptr)
	{
		Inventory->AbsorbDamage(damage, damageType, newdamage);
	}
}

void APowerMask::DoEffect()
{
	Super::DoEffect();
	if (Owner != nullptr && !(level.time & 0x3F))
	{
		S_Sound(Owner, 0, S_FindSound("misc/mask"), 1, 3);
	}
}

void APowerMask::AbsorbDamage(int damage, FName damageType, int &newdamage)
{
	if (damageType == NAME_Fire)
	{
		newdamage = 0;
	}
	else
	{
		// The parent deals with the remaining types, so what it blocks is blocked by the mask too.
		Super::AbsorbDamage(damage, damageType, newdamage);
	}
}

//==========================================================================
//
// Weapon level 2
//
//==========================================================================

void APowerWeaponLevel2::InitEffect()
{
	Super::InitEffect();
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	player_t *player = Owner->player;
	AWeapon *weapon = player->heldWeapon;
	if (weapon == nullptr)
	{
		return;
	}
	AWeapon *sister = weapon->SisterWeapon;
	// The swap is made only when the sister is the powered-up one, so a weapon that is already
	// powered is not turned back.
	if (sister == nullptr || !(sister->WeaponFlags & WIF_POWERED_UP))
	{
		return;
	}
	player->heldWeapon = sister;
	// Setting the state again would restart the weapon's animation, so it is left alone when both
	// weapons share a ready state.
	if (weapon->GetReadyState() != sister->GetReadyState())
	{
		P_SetPsprite(player, PSPR_WEAPON, sister->GetReadyState());
	}
}

void APowerWeaponLevel2::EndEffect()
{
	player_t *player = Owner != nullptr ? Owner->player : nullptr;
	Super::EndEffect();
	if (player == nullptr)
	{
		return;
	}
	if (player->heldWeapon != nullptr && (player->heldWeapon->WeaponFlags & WIF_POWERED_UP))
	{
		player->heldWeapon->EndPowerup();
	}
	// A switch still under way would end on a powered weapon after the power is gone. WP_NOCHANGE
	// is a marker and not a real weapon, so it must be ruled out before its flags are read.
	if (player->nextWeapon != nullptr && player->nextWeapon != WP_NOCHANGE
		&& (player->nextWeapon->WeaponFlags & WIF_POWERED_UP) && player->nextWeapon->SisterWeapon != nullptr)
	{
		player->nextWeapon = player->nextWeapon->SisterWeapon;
	}
}

//==========================================================================
//
// Cheat-flag kinds
//
//==========================================================================

void P_SetPowerCheatBit(APowerup *power, int bit, bool on)
{
	// Without an owning player there are no flags to change, and the call does nothing.
	if (power->Owner == nullptr || power->Owner->player == nullptr)
	{
		return;
	}
	if (on)
	{
		power->Owner->player->cheatFlags |= bit;
	}
	else
	{
		power->Owner->player->cheatFlags &= ~bit;
	}
}

//==========================================================================
//
// Time freezer
//
//==========================================================================

// Bit for the player's slot in the time-freeze masks of the players who keep moving.
static int FreezeBit(player_t *player)
{
	// The pointer must lie inside the players array; the third entry gives 1 << 2 = 4.
	return 1 << int(player - players);
}

void APowerTimeFreezer::InitEffect()
{
	Super::InitEffect();
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	S_PauseSound(false, false);
	int bit = FreezeBit(Owner->player);
	Owner->player->timeFreezer |= bit;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		// Teammates carry the owner's bit as well, so EndEffect has to clear it from all players.
		if (playeringame[i] && players[i].mo != nullptr && players[i].mo->IsTeammate(Owner))
		{
			players[i].timeFreezer |= bit;
		}
	}
	// An odd duration, and the freeze starts on an even tic.
	if (!(EffectTics & 1))
	{
		// Both the count and level.time move by one a tic, so the parity set here lasts. DoEffect
		// works on even tics and tests t + 1; an even t there would make that odd, no mask would
		// give zero, and time would not flicker near the end.
		EffectTics++;
	}
	if (!(level.time & 1))
	{
		level.flags2 |= LEVEL2_FROZEN;
	}
	else if (EffectTics < 0x7FFFFFFF)
	{
		// Starting on an odd tic, one extra makes the count odd again on the next even tic, when
		// DoEffect sets the freeze.
		EffectTics++;
	}
}

void APowerTimeFreezer::DoEffect()
{
	Super::DoEffect();
	if (Owner == nullptr || Owner->player == nullptr || (level.time & 1)
		|| (Owner->player->cheatFlags & CF_PREDICTING))
	{
		return;
	}
	// Near the end time runs for short moments, more and more often.
	int t = EffectTics;
	bool frozen;
	// Time runs when the masked value is zero. At t = 127, 128 & 15 is 0, so it runs until the
	// next even tic; this happens every 16 tics, then every 8, then every 4. From 32 down an odd t
	// gives zero each time, so time runs freely.
	if (t > 128) frozen = true;
	else if (t > 96) frozen = ((t + 1) & 15) != 0;
	else if (t > 64) frozen = ((t + 1) & 7) != 0;
	else if (t > 32) frozen = ((t + 1) & 3) != 0;
	else if (t > 0) frozen = ((t + 1) & 1) != 0;
	else frozen = false;
	if (frozen)
	{
		level.flags2 |= LEVEL2_FROZEN;
	}
	else
	{
		level.flags2 &= ~LEVEL2_FROZEN;
	}
}

void APowerTimeFreezer::EndEffect()
{
	Super::EndEffect();
	if (Owner == nullptr || Owner->player == nullptr)
	{
		return;
	}
	int bit = FreezeBit(Owner->player);
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		players[i].timeFreezer &= ~bit;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		// Another player's freeze is still on, so the level stays frozen and the sound paused.
		if (playeringame[i] && players[i].timeFreezer != 0)
		{
			return;
		}
	}
	level.flags2 &= ~LEVEL2_FROZEN;
	S_ResumeSound(false);
}

//==========================================================================
//
// Damage and protection
//
//==========================================================================

// The class's damage factor for the type (falling back to its "None" entry), or the default
// when the class has no table; null when the type has no factor.
static bool PowerDamageFactor(const AActor *power, FName type, fixed_t def, fixed_t &factor)
{
	DmgFactors *table = power->GetClass()->ActorInfo != nullptr ? power->GetClass()->ActorInfo->DamageFactorTable : nullptr;
	if (table == nullptr || table->CountUsed() == 0)
	{
		factor = def;
		return true;
	}
	fixed_t *pf = table->CheckFactor(type);
	if (pf == nullptr)
	{
		// The factor is left unset here; callers must not read it and leave newdamage as it came.
		return false;
	}
	factor = *pf;
	return true;
}

void APowerDamage::InitEffect()
{
	Super::InitEffect();
	S_Sound(Owner, 5, SeeSound, 1, 0);
}

void APowerDamage::EndEffect()
{
	Super::EndEffect();
	if (Owner != nullptr)
	{
		S_Sound(Owner, 5, DeathSound, 1, 0);
	}
}

void APowerDamage::ModifyDamage(int damage, FName damageType, int &newdamage, bool passive)
{
	// Not passive means the owner deals the damage; hits the owner takes pass through unchanged.
	if (!passive && damage > 0)
	{
		fixed_t factor;
		if (PowerDamageFactor(this, damageType, 4 * FRACUNIT, factor))
		{
			// The product is made in 64 bits so that big hits don't overflow. Damage 3 at a factor
			// of one quarter comes to 0 and is raised to 1, so a positive factor does not cancel a
			// hit.
			newdamage = int((int64_t(damage) * factor) >> 16);
			if (factor > 0 && newdamage == 0)
			{
				newdamage = 1;
			}
			if (factor > FRACUNIT && Owner != nullptr)
			{
				S_Sound(Owner, 5, ActiveSound, 1, 0);
			}
		}
	}
	if (Inventory != nullptr)
	{
		// The result so far is passed on as the next item's damage, so factors multiply. When no
		// factor applied here, newdamage must already hold the incoming damage.
		Inventory->ModifyDamage(newdamage, damageType, newdamage, passive);
	}
}

// The protective flags of the third and fifth words a protection grants.
static const ActorFlags3 ProtectFlags3 = ActorFlags3::FromInt(MF3_NORADIUSDMG | MF3_DONTMORPH | MF3_DONTSQUASH
	| MF3_DONTBLAST | MF3_NOTELEOTHER);
static const ActorFlags5 ProtectFlags5 = ActorFlags5::FromInt(MF5_NOPAIN | MF5_DONTRIP);

void APowerProtection::InitEffect()
{
	Super::InitEffect();
	S_Sound(Owner, 0, SeeSound, 1, 0);
	// The item grants flags that are set on itself and missing on the owner. What remains in its
	// own words is the record EndEffect uses to take back exactly those.
	flags3 &= ~(Owner->flags3 & ProtectFlags3);
	Owner->flags3 |= flags3 & ProtectFlags3;
	flags5 &= ~(Owner->flags5 & ProtectFlags5);
	Owner->flags5 |= flags5 & ProtectFlags5;
}

void APowerProtection::EndEffect()
{
	Super::EndEffect();
	if (Owner != nullptr)
	{
		S_Sound(Owner, 0, DeathSound, 1, 0);
		Owner->flags3 &= ~(flags3 & ProtectFlags3);
		Owner->flags5 &= ~(flags5 & ProtectFlags5);
	}
}

void APowerProtection::ModifyDamage(int damage, FName damageType, int &newdamage, bool passive)
{
	// Passive means the owner is being hit, the opposite case to APowerDamage.
	if (passive && damage > 0)
	{
		fixed_t factor;
		if (PowerDamageFactor(this, damageType, FRACUNIT / 4, factor))
		{
			// Without a table a quarter gets through. There is no minimum here, so a hit of 3
			// comes to 0.
			newdamage = int((int64_t(damage) * factor) >> 16);
			if (factor < FRACUNIT && Owner != nullptr)
			{
				S_Sound(Owner, 0, ActiveSound, 1, 0);
			}
		}
	}
	if (Inventory != nullptr)
	{
		Inventory->ModifyDamage(newdamage, damageType, newdamage, passive);
	}
}

//==========================================================================
//
// Regeneration
//
//==========================================================================

void APowerRegeneration::DoEffect()
{
	Super::DoEffect();
	// Heals once every 32 tics, and not at zero health, so a dead owner is not brought back.
	if (Owner != nullptr && Owner->health > 0 && !(level.time & 31))
	{
		// Strength is fixed-point: 5 * FRACUNIT gives 5 points. The sound depends on the result,
		// so it is silent when no health was given.
		if (P_GiveBody(Owner, Strength >> FRACBITS))
		{
			S_Sound(Owner, 3, S_FindSkinnedSound(Owner, FName("*regenerate")), 1, 1);
		}
	}
}
