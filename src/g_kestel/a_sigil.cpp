// The Sigil. Whatever piece is picked up, the held item is a plain Sigil carrying the piece count;
// later pieces merge into it, and its actions pick the states of its count by counting on from
// a labelled state, so the definitions lay out each count's states in a row.

#include "a_sigil.h"
#include "a_spectral.h"
#include "a_kestelweapons.h"

#include <limits.h>
#include <algorithm>

#include "thingdef.h"
#include "thingdef_codeptr.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "info.h"
#include "p_interaction.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "s_sound.h"
#include "tables.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "name.h"

IMPLEMENT_CLASS(ASigil)

static const char *const PieceClasses[5] = { "Sigil1", "Sigil2", "Sigil3", "Sigil4", "Sigil5" };

void ASigil::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << PieceCount << LowerPieceCount;
}

void ASigil::BeginPlay()
{
	// The pickup classes give their piece count as their health.
	PieceCount = health;
}

AInventory *ASigil::CreateCopy(AActor *)
{
	ASigil *copy = static_cast<ASigil *>(Spawn(RUNTIME_CLASS(ASigil), 0, 0, 0, NO_REPLACE));
	copy->Amount = Amount;
	copy->MaxAmount = MaxAmount;
	copy->PieceCount = PieceCount;
	copy->Icon = Icon;
	GoAwayAndDie();
	return copy;
}

bool ASigil::HandlePickup(AInventory *item)
{
	if (item->IsKindOf(RUNTIME_CLASS(ASigil)))
	{
		ASigil *piece = static_cast<ASigil *>(item);
		if (PieceCount < piece->PieceCount)
		{
			item->ItemFlags |= IF_PICKUPTAKEN;
			Icon = piece->Icon;
			player_t *player = Owner != nullptr ? Owner->player : nullptr;
			if (player != nullptr && player->heldWeapon == this)
			{
				// Lowered with the old pieces' look, raised with the new.
				LowerPieceCount = PieceCount;
				player->nextWeapon = this;
			}
			PieceCount = piece->PieceCount;
		}
		// A piece no better than the held Sigil is refused and stays where it lies.
		return true;
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

bool ASigil::SpecialDropAction(AActor *)
{
	// A piece a monster drops goes to every player at once.
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].mo != nullptr)
		{
			GiveSigilPiece(players[i].mo);
		}
	}
	Destroy();
	return true;
}

int ASigil::GiveSigilPiece(AActor *receiver)
{
	if (receiver == nullptr)
	{
		return 0;
	}
	ASigil *sigil = static_cast<ASigil *>(receiver->FindInventory(RUNTIME_CLASS(ASigil)));
	if (sigil == nullptr)
	{
		const PClass *first = PClass::FindClass(PieceClasses[0]);
		if (first == nullptr || first->ActorInfo == nullptr)
		{
			return 0;
		}
		AInventory *piece = static_cast<AInventory *>(Spawn(first, 0, 0, 0, NO_REPLACE));
		if (piece != nullptr && !piece->CallTryPickup(receiver))
		{
			piece->Destroy();
		}
		return 0;
	}
	if (sigil->PieceCount >= 5)
	{
		return 5;
	}
	int count = ++sigil->PieceCount;
	const PClass *look = PClass::FindClass(PieceClasses[std::max(0, count - 1)]);
	if (look != nullptr && look->ActorInfo != nullptr)
	{
		sigil->Icon = static_cast<AInventory *>(GetDefaultByType(look))->Icon;
	}
	player_t *player = sigil->Owner != nullptr ? sigil->Owner->player : nullptr;
	if (player != nullptr && player->heldWeapon == sigil)
	{
		player->nextWeapon = sigil;
		sigil->LowerPieceCount = count - 1;
	}
	return count - 1;
}

//==========================================================================
//
// Weapon sprites of the piece count
//
//==========================================================================

// The player's ready weapon when it is a Sigil; the selection actions change nothing for any
// other weapon that borrows them.
static ASigil *ReadySigil(AActor *self)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon == nullptr || !weapon->IsKindOf(RUNTIME_CLASS(ASigil)))
	{
		return nullptr;
	}
	return static_cast<ASigil *>(weapon);
}

// The weapon layer moves n states on from where it is; an offset past the class's states is
// ignored rather than followed into another class's.
static void WeaponLayerAhead(player_t *player, int n)
{
	FState *next = KestelStateAfter(player->psprites[PSPR_WEAPON].state, n);
	if (next != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, next);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SelectPiece)
{
	if (!self->IsKindOf(RUNTIME_CLASS(ASigil)))
	{
		return;
	}
	int n = std::min(static_cast<ASigil *>(self)->PieceCount, 5);
	if (n > 1)
	{
		FState *state = KestelStateAfter(self->FindState(NAME_Spawn), n);
		if (state != nullptr)
		{
			self->SetState(state);
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SelectSigilView)
{
	ASigil *sigil = ReadySigil(self);
	if (sigil != nullptr)
	{
		WeaponLayerAhead(self->player, sigil->PieceCount);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SelectSigilDown)
{
	ASigil *sigil = ReadySigil(self);
	if (sigil != nullptr)
	{
		int n = sigil->LowerPieceCount;
		sigil->LowerPieceCount = 0;
		if (n == 0)
		{
			n = sigil->PieceCount;
		}
		WeaponLayerAhead(self->player, n);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SelectSigilAttack)
{
	ASigil *sigil = ReadySigil(self);
	if (sigil != nullptr)
	{
		WeaponLayerAhead(self->player, 4 * sigil->PieceCount - 3);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SigilCharge)
{
	S_Sound(self, CHAN_WEAPON, "weapons/sigilcharge", 1, ATTN_NORM);
	if (self->player != nullptr)
	{
		self->player->extraLight = 2;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LightInverse)
{
	// The renderer draws a frame with this extra light in the inverse colormap.
	if (self->player != nullptr)
	{
		self->player->extraLight = INT_MIN;
	}
}

//==========================================================================
//
// The five attacks
//
//==========================================================================

// Every attack first hurts its wielder, past any armour; false without a player holding a weapon.
static bool PayInBlood(AActor *self, int damage)
{
	if (self->player == nullptr || self->player->heldWeapon == nullptr)
	{
		return false;
	}
	P_DamageMobj(self, self, nullptr, damage, NAME_None, DAMAGE_SKIPARMOR);
	S_Sound(self, CHAN_WEAPON, "weapons/sigilcharge", 1, ATTN_NORM);
	return true;
}

static fixed_t Cos(angle_t angle)
{
	return finecosine[angle >> ANGLETOFINESHIFT];
}

static fixed_t Sin(angle_t angle)
{
	return finesine[angle >> ANGLETOFINESHIFT];
}

DEFINE_ACTION_FUNCTION(AActor, A_FireSigil1)
{
	if (!PayInBlood(self, 4))
	{
		return;
	}
	AActor *aimed = nullptr;
	P_BulletSlope(self, &aimed);
	AActor *spot;
	if (aimed != nullptr)
	{
		spot = Spawn("SpectralLightningSpot", aimed->x, aimed->y, aimed->floorz, ALLOW_REPLACE);
		if (spot != nullptr)
		{
			spot->tracer = aimed;
		}
	}
	else
	{
		spot = Spawn("SpectralLightningSpot", self->x, self->y, self->z, ALLOW_REPLACE);
		if (spot != nullptr)
		{
			spot->velx += 28 * Cos(self->angle);
			spot->vely += 28 * Sin(self->angle);
		}
	}
	if (spot != nullptr)
	{
		spot->SetFriendPlayer(self->player);
		spot->target = self;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireSigil2)
{
	if (PayInBlood(self, 8))
	{
		P_SpawnPlayerMissile(self, PClass::FindClass("SpectralLightningH1"));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireSigil3)
{
	if (!PayInBlood(self, 12))
	{
		return;
	}
	const PClass *ball = PClass::FindClass("SpectralLightningBall1");
	self->angle -= ANGLE_90;
	for (int i = 0; i < 20; ++i)
	{
		self->angle += 0x6666666;
		AActor *spread = P_SpawnSubMissile(self, ball, self);
		if (spread != nullptr)
		{
			spread->z = self->z + 32 * FRACUNIT;
		}
	}
	self->angle -= 0x3FFFFFFC;
}

DEFINE_ACTION_FUNCTION(AActor, A_FireSigil4)
{
	if (!PayInBlood(self, 16))
	{
		return;
	}
	const PClass *bolt = PClass::FindClass("SpectralLightningBigV1");
	if (bolt == nullptr)
	{
		return;
	}
	AActor *aimed = nullptr;
	P_BulletSlope(self, &aimed);
	if (aimed != nullptr)
	{
		AActor *missile = P_SpawnPlayerMissile(self, 0, 0, 0, bolt, self->angle, &aimed);
		if (missile != nullptr)
		{
			missile->tracer = aimed;
		}
	}
	else
	{
		AActor *missile = P_SpawnPlayerMissile(self, bolt);
		if (missile != nullptr)
		{
			missile->velx += FixedMul(missile->Speed, Cos(self->angle));
			missile->vely += FixedMul(missile->Speed, Sin(self->angle));
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireSigil5)
{
	if (PayInBlood(self, 20))
	{
		P_SpawnPlayerMissile(self, PClass::FindClass("SpectralLightningBigBall1"));
	}
}
