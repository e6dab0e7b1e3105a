// The fourth game's story items and the two actions that hand them out.

#include "a_questitems.h"

#include <stdio.h>

#include "a_coins.h"
#include "actor.h"
#include "c_console.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "g_levelexit.h"
#include "gi.h"
#include "gstrings.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_movers.h"
#include "p_teleport.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "v_font.h"

IMPLEMENT_CLASS(AProgLevelEnder)
IMPLEMENT_CLASS(ATeleporterBeacon)
IMPLEMENT_CLASS(ADegninOre)
IMPLEMENT_CLASS(AHealthTraining)
IMPLEMENT_CLASS(AScanner)
IMPLEMENT_CLASS(APrisonPass)
IMPLEMENT_CLASS(ARaiseAlarm)
IMPLEMENT_CLASS(AOpenDoor222)
IMPLEMENT_CLASS(ACloseDoor222)
IMPLEMENT_CLASS(AOpenDoor224)
IMPLEMENT_CLASS(AHealthFillup)
IMPLEMENT_CLASS(AUpgradeStamina)
IMPLEMENT_CLASS(AUpgradeAccuracy)
IMPLEMENT_CLASS(ASlideshowStarter)

namespace
{

// The story doors open or close at 2 units a tic and stay as they are left.
void MoveStoryDoor(DDoor::EVlDoor type, AActor *activator, int tag)
{
	EV_DoDoor(type, nullptr, activator, tag, 2 * FRACUNIT, 0, 0, 0);
}

// Spawns one item at the origin and lets receiver take it; the item is gone again when refused.
bool GiveSpawned(AActor *receiver, const PClass *cls)
{
	AInventory *item = static_cast<AInventory *>(Spawn(cls, 0, 0, 0, NO_REPLACE));
	if (item == nullptr)
	{
		return false;
	}
	if (!item->CallTryPickup(receiver))
	{
		item->Destroy();
		return false;
	}
	return true;
}

// Whether actor is what the console player is looking through.
bool IsConsoleView(AActor *actor)
{
	return actor != nullptr && actor->CheckLocalView(consoleplayer);
}

// Runs a native action of another part of the game by name, when the game has it.
void CallNamedAction(const char *name, AActor *self)
{
	AFuncDesc *desc = FindFunction(name);
	if (desc != nullptr && desc->Function != nullptr)
	{
		desc->Function(self, self, nullptr, 0, nullptr);
	}
}

}

bool P_GiveQuestItem(AActor *receiver, int n)
{
	if (n < 1 || n > int(countof(QuestItemClasses)))
	{
		return false;
	}
	// A class the definitions lack stops with the spawner's own error.
	return GiveSpawned(receiver, QuestItemClasses[n - 1]);
}

const char *P_QuestItemText(int n)
{
	char key[64];
	snprintf(key, sizeof(key), "TXT_QUEST_%d", n);
	return GStrings[key];
}

//==========================================================================
//
// The programmer's death: the screen fades to black, the level ends, and it lightens again
//
//==========================================================================

void AProgLevelEnder::Tick()
{
	if (special2 == 0)
	{
		special1 += 12;
		if (special1 >= 255)
		{
			special1 = 255;
			special2 = 1;
			G_ExitLevel(0, false);
		}
	}
	else
	{
		special1 -= 3;
		if (special1 <= 0)
		{
			Destroy();
		}
	}
}

PalEntry AProgLevelEnder::GetBlend()
{
	return PalEntry(BYTE(special1), 0, 0, 0);
}

//==========================================================================
//
// Carried items used from the inventory
//
//==========================================================================

// The extra unit makes the drop take one ore without using up another.
bool ADegninOre::Use(bool pickup)
{
	if (pickup || Owner == nullptr)
	{
		return false;
	}
	Amount += 1;
	if (Owner->DropInventory(this) != nullptr)
	{
		return true;
	}
	Amount -= 1;
	return false;
}

bool ATeleporterBeacon::Use(bool)
{
	if (Owner == nullptr)
	{
		return false;
	}
	AActor *owner = Owner;
	Amount += 1;
	AInventory *drop = owner->DropInventory(this);
	if (drop == nullptr)
	{
		Amount -= 1;
		return false;
	}
	drop->SetState(drop->FindState("Drop"));
	drop->target = owner;
	return true;
}

// The scanner shows monsters on the automap, which is only of use once the map is known.
bool AScanner::Use(bool pickup)
{
	if (level.flags2 & LEVEL2_ALLMAP)
	{
		return Super::Use(pickup);
	}
	if (IsConsoleView(Owner))
	{
		C_MidPrint(SmallFont, GStrings("TXT_NEEDMAP"));
	}
	return false;
}

//==========================================================================
//
// Items that act when touched
//
//==========================================================================

bool AHealthTraining::TryPickup(AActor *&toucher)
{
	if (!Super::TryPickup(toucher))
	{
		return false;
	}
	toucher->GiveInventoryType(PClass::FindClass("GunTraining"));
	// Only a player's body can take this (it carries the accuracy the reward is counted from).
	int accuracy = toucher->player != nullptr && toucher->player->mo != nullptr ? toucher->player->mo->accuracy : 0;
	AInventory *coin = static_cast<AInventory *>(Spawn(RUNTIME_CLASS(ACoin), 0, 0, 0, NO_REPLACE));
	coin->Amount = 300 + 5 * accuracy;
	if (!coin->CallTryPickup(toucher))
	{
		coin->Destroy();
	}
	return true;
}

bool AUpgradeStamina::TryPickup(AActor *&toucher)
{
	if (toucher->player == nullptr || toucher->player->mo == nullptr)
	{
		return false;
	}
	AActor *body = toucher->player->mo;
	long long stamina = (long long)body->stamina + Amount;
	body->stamina = stamina > MaxAmount ? MaxAmount : int(stamina);
	P_GiveBody(toucher, -100);
	GoAwayAndDie();
	return true;
}

bool AUpgradeAccuracy::TryPickup(AActor *&toucher)
{
	if (toucher->player == nullptr || toucher->player->mo == nullptr || toucher->player->mo->accuracy >= 100)
	{
		return false;
	}
	toucher->player->mo->accuracy += 10;
	GoAwayAndDie();
	return true;
}

// Negative amounts raise health to that percentage of the maximum.
static const int HealthFillupBySkill[5] = { -100, -75, -50, -50, -100 };

bool AHealthFillup::TryPickup(AActor *&toucher)
{
	int skill = gameskill < 0 ? 0 : gameskill > 4 ? 4 : gameskill;
	if (!P_GiveBody(toucher, HealthFillupBySkill[skill]))
	{
		return false;
	}
	GoAwayAndDie();
	return true;
}

bool ASlideshowStarter::TryPickup(AActor *&toucher)
{
	gameaction = ga_slideshow;
	if (level.levelnum == 10)
	{
		P_GiveQuestItem(toucher, 17);
	}
	GoAwayAndDie();
	return true;
}

bool AOpenDoor222::TryPickup(AActor *&toucher)
{
	MoveStoryDoor(DDoor::OpenDoor, toucher, 222);
	GoAwayAndDie();
	return true;
}

bool ACloseDoor222::TryPickup(AActor *&toucher)
{
	MoveStoryDoor(DDoor::CloseDoor, toucher, 222);
	GoAwayAndDie();
	return true;
}

bool ACloseDoor222::SpecialDropAction(AActor *dropper)
{
	MoveStoryDoor(DDoor::CloseDoor, dropper, 222);
	if (dropper->target != nullptr)
	{
		if (IsConsoleView(dropper->target))
		{
			Printf("You're dead!  You set off the alarm.\n");
		}
		P_NoiseAlert(dropper->target, dropper->target);
	}
	Destroy();
	return true;
}

bool AOpenDoor224::TryPickup(AActor *&toucher)
{
	MoveStoryDoor(DDoor::OpenDoor, toucher, 224);
	GoAwayAndDie();
	return true;
}

bool AOpenDoor224::SpecialDropAction(AActor *dropper)
{
	MoveStoryDoor(DDoor::OpenDoor, dropper, 224);
	Destroy();
	return true;
}

bool ARaiseAlarm::TryPickup(AActor *&toucher)
{
	P_NoiseAlert(toucher, toucher);
	CallNamedAction("A_WakeOracleSpectre", toucher);
	GoAwayAndDie();
	return true;
}

bool ARaiseAlarm::SpecialDropAction(AActor *dropper)
{
	if (dropper->target != nullptr)
	{
		P_NoiseAlert(dropper->target, dropper->target);
		if (IsConsoleView(dropper->target))
		{
			Printf("You Fool!  You've set off the alarm.\n");
		}
	}
	Destroy();
	return true;
}

bool APrisonPass::TryPickup(AActor *&toucher)
{
	AInventory::TryPickup(toucher);
	MoveStoryDoor(DDoor::OpenDoor, toucher, 223);
	P_GiveQuestItem(toucher, 10);
	return true;
}

bool APrisonPass::SpecialDropAction(AActor *dropper)
{
	MoveStoryDoor(DDoor::OpenDoor, dropper, 223);
	Destroy();
	return true;
}

//==========================================================================
//
// The teleporter beacon calls one rebel a tic until its health is spent
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_Beacon)
{
	AActor *owner = self->target;
	AActor *rebel = Spawn("Rebel1", self->x, self->y, self->floorz, ALLOW_REPLACE);
	if (rebel == nullptr)
	{
		return;
	}
	if (!P_TryMove(rebel, rebel->x, rebel->y, true))
	{
		rebel->Destroy();
		return;
	}
	self->flags &= ~MF_SPECIAL;
	if (self->IsKindOf(RUNTIME_CLASS(AInventory)))
	{
		static_cast<AInventory *>(self)->PickupDelay = 0;
	}
	rebel->threshold = 100;
	rebel->target = nullptr;
	rebel->flags4 |= MF4_INCOMBAT;
	rebel->heardActor = owner;
	if (deathmatch)
	{
		rebel->health *= 2;
	}
	if (owner != nullptr)
	{
		if (multiplayer)
		{
			rebel->DesignatedTeam = owner->GetTeam();
		}
		rebel->SetFriendPlayer(owner->player);
		if (owner->target != nullptr && !rebel->IsFriend(owner->target))
		{
			rebel->target = owner->target;
		}
	}
	rebel->SetState(rebel->SeeState);
	rebel->angle = self->angle;
	unsigned an = rebel->angle >> ANGLETOFINESHIFT;
	Spawn(RUNTIME_CLASS(ATeleportFog), rebel->x + 20 * finecosine[an], rebel->y + 20 * finesine[an],
		rebel->z + gameinfo.TelefogHeight, ALLOW_REPLACE);
	if (--self->health < 0)
	{
		self->SetState(self->FindState(NAME_Death));
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_GiveQuestItem)
{
	int n = EvalExpressionI(ParameterIndex, self);
	// The table holds 31 quest items; other numbers name none and give nothing.
	if (n < 1 || n > int(countof(QuestItemClasses)))
	{
		return;
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].mo != nullptr)
		{
			GiveSpawned(players[i].mo, QuestItemClasses[n - 1]);
		}
	}
	const char *text = P_QuestItemText(n);
	if (text != nullptr)
	{
		C_MidPrint(SmallFont, text);
	}
}
