// The inventory and weapon console commands, the give and take gifts, and the net commands that
// carry their results to every node: using, dropping, giving and taking items and the weapon
// slot changes. Names and ids read from net commands come from other machines or demos and are
// checked before use.

#include <stdlib.h>
#include <string.h>

#include "a_keys.h"
#include "a_pickups.h"
#include "a_weaponslots.h"
#include "c_console.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "gamedef.h"
#include "gamestat.h"
#include "sbar.h"
#include "m_cheat.h"
#include "g_game.h"
#include "gi.h"
#include "info.h"
#include "m_swap.h"
#include "d_tkrpatch.h"
#include "actor.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "dobject.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "p_pspr.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "m_clampint.h"

// Longest item name a give or take command may carry; class names are far shorter.
enum { MAX_ITEM_NAME = 64 };

EXTERN_CVAR(Int, displaynametags);
EXTERN_CVAR(Int, nametagcolor);

//==========================================================================
//
// Pending use and drop
//
//==========================================================================

void P_SetPendingItemUse(AInventory *item)
{
	SendItemUse = item;
}

static APlayerPawn *ConsoleBody()
{
	return players[consoleplayer].mo;
}

// The issuing body, else the console player's.
static APlayerPawn *Issuer(APlayerPawn *who)
{
	return who != nullptr ? who : ConsoleBody();
}

// The newly selected item's name, when the player asked for item tags.
static void ShowSelectedItemTag(APlayerPawn *body)
{
	if (displaynametags & 1)
	{
		ST_ShowNameTag(body->InvSel->GetTag(), 0.8f, nametagcolor, MAKE_ID('S', 'I', 'N', 'V'));
	}
}

CCMD(invnext)
{
	APlayerPawn *body = Issuer(who);
	if (body == nullptr)
	{
		return;
	}
	if (body->InvSel != nullptr)
	{
		AInventory *next = body->InvSel->NextInv();
		if (next == nullptr)
		{
			next = body->FirstInv();
		}
		if (next != nullptr)
		{
			body->InvSel = next;
		}
		ShowSelectedItemTag(body);
	}
	if (body->player != nullptr)
	{
		body->player->inventoryTics = 5 * TICRATE;
	}
}

CCMD(invprev)
{
	APlayerPawn *body = Issuer(who);
	if (body == nullptr)
	{
		return;
	}
	if (body->InvSel != nullptr)
	{
		AInventory *prev = body->InvSel->PrevInv();
		if (prev == nullptr)
		{
			// Before the first item the bar wraps to its last.
			for (AInventory *item = body->FirstInv(); item != nullptr; item = item->NextInv())
			{
				prev = item;
			}
		}
		if (prev != nullptr)
		{
			body->InvSel = prev;
		}
		ShowSelectedItemTag(body);
	}
	if (body->player != nullptr)
	{
		body->player->inventoryTics = 5 * TICRATE;
	}
}

CCMD(invuse)
{
	player_t *player = &players[consoleplayer];
	if (player->inventoryTics == 0 && player->mo != nullptr)
	{
		SendItemUse = player->mo->InvSel;
	}
	player->inventoryTics = 0;
}

CCMD(invquery)
{
	APlayerPawn *body = ConsoleBody();
	if (body != nullptr && body->InvSel != nullptr)
	{
		Printf(PRINT_HIGH, "%s (%dx)\n", body->InvSel->GetTag(), body->InvSel->Amount);
	}
}

// The issuing body's item of exactly the named class.
static AInventory *NamedItem(FCommandLine &argv, APlayerPawn *who)
{
	APlayerPawn *body = Issuer(who);
	if (argv.argc() < 2 || body == nullptr)
	{
		return nullptr;
	}
	const PClass *type = PClass::FindClass(argv[1]);
	if (type == nullptr || type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		return nullptr;
	}
	return body->FindInventory(type);
}

CCMD(use)
{
	AInventory *item = NamedItem(argv, who);
	if (item != nullptr)
	{
		SendItemUse = item;
	}
}

CCMD(drop)
{
	AInventory *item = NamedItem(argv, who);
	if (item != nullptr)
	{
		SendItemDrop = item;
	}
}

CCMD(invdrop)
{
	if (ConsoleBody() != nullptr)
	{
		SendItemDrop = ConsoleBody()->InvSel;
	}
}

CCMD(weapdrop)
{
	SendItemDrop = players[consoleplayer].heldWeapon;
}

CCMD(useflechette)
{
	APlayerPawn *body = Issuer(who);
	if (body == nullptr)
	{
		return;
	}
	// The class's own flechette first; a class without one throws the third kind, as its pickups do.
	const PClass *own = body->FlechetteType != nullptr ? body->FlechetteType : PClass::FindClass("ArtiPoisonBag3");
	AInventory *item = own != nullptr ? body->FindInventory(own) : nullptr;
	static const char *const bags[] = { "ArtiPoisonBag1", "ArtiPoisonBag2", "ArtiPoisonBag3" };
	for (int i = 0; item == nullptr && i < 3; i++)
	{
		const PClass *type = PClass::FindClass(bags[i]);
		if (type != nullptr && type->ActorInfo != nullptr)
		{
			item = body->FindInventory(type);
		}
	}
	if (item != nullptr)
	{
		SendItemUse = item;
	}
}

CCMD(select)
{
	AInventory *item = NamedItem(argv, who);
	if (item != nullptr)
	{
		Issuer(who)->InvSel = item;
	}
	if (Issuer(who) != nullptr && Issuer(who)->player != nullptr)
	{
		Issuer(who)->player->inventoryTics = 5 * TICRATE;
	}
}

//==========================================================================
//
// Give and take
//
//==========================================================================

// Gives one item of the class to the player's body, amount scaled into armour points or capped
// at the item's maximum.
void GiveSpawner(player_t *player, const PClass *type, int amount)
{
	if (player->mo == nullptr || player->health <= 0)
	{
		return;
	}
	AInventory *item = static_cast<AInventory *>(Spawn(type, player->mo->x, player->mo->y, player->mo->z, NO_REPLACE));
	if (item == nullptr)
	{
		return;
	}
	if (amount > 0)
	{
		if (type->IsDescendantOf(RUNTIME_CLASS(ABasicArmorPickup)))
		{
			static_cast<ABasicArmorPickup *>(item)->SaveAmount *= amount;
		}
		else if (type->IsDescendantOf(RUNTIME_CLASS(ABasicArmorBonus)))
		{
			static_cast<ABasicArmorBonus *>(item)->SaveAmount *= amount;
		}
		else
		{
			item->Amount = amount < item->MaxAmount ? amount : item->MaxAmount;
		}
	}
	item->ClearCounters();
	if (!item->CallTryPickup(player->mo))
	{
		item->Destroy();
	}
}

// Whether the class stands for itself in the running game: not replaced by another class.
static bool NotReplaced(const PClass *type)
{
	return type->ActorInfo->GetReplacement(false) == type->ActorInfo;
}

// A weapon whose frames a binary-table patch touched stands for itself too: its replacement only
// picks the item by the sprite it shows.
static bool NotReplacedButByPatch(const PClass *type)
{
	FActorInfo *replacement = type->ActorInfo->GetReplacement(false);
	return replacement == type->ActorInfo || replacement->Class->IsDescendantOf(RUNTIME_CLASS(ATinkritePickup));
}

void cht_Give(player_t *player, const char *name, int amount)
{
	if (player != &players[consoleplayer])
	{
		Printf("%s is a cheater: give %s\n", player->userinfo.GetName(), name);
	}
	if (player->mo == nullptr || player->health <= 0)
	{
		return;
	}
	bool giveall = strcasecmp(name, "all") == 0;
	bool everything = strcasecmp(name, "everything") == 0;
	bool group = giveall || everything;
	APlayerPawn *body = player->mo;

	if (strcasecmp(name, "health") == 0)
	{
		if (amount > 0)
		{
			// Gift after gift stops at the top instead of wrapping into death.
			body->health = SaturateInt32(int64_t(body->health) + amount);
		}
		else
		{
			body->health = body->GetMaxHealth();
		}
		player->health = body->health;
	}
	if (group || strcasecmp(name, "backpack") == 0)
	{
		const PClass *type = PClass::FindClass(gameinfo.BackpackType.GetChars());
		if (type != nullptr && type->ActorInfo != nullptr && type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		{
			GiveSpawner(player, type, 1);
		}
		if (!group) return;
	}
	if (group || strcasecmp(name, "ammo") == 0)
	{
		for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
		{
			const PClass *type = PClass::m_Types[i];
			if (type->ActorInfo == nullptr || type->ParentClass != RUNTIME_CLASS(AAmmo))
			{
				continue;
			}
			AInventory *ammo = body->FindInventory(type);
			if (ammo == nullptr)
			{
				ammo = static_cast<AInventory *>(Spawn(type, 0, 0, 0, NO_REPLACE));
				ammo->AttachToOwner(body);
				ammo->Amount = ammo->MaxAmount;
			}
			else if (ammo->Amount < ammo->MaxAmount)
			{
				ammo->Amount = ammo->MaxAmount;
			}
		}
		if (!group) return;
	}
	if (group || strcasecmp(name, "armor") == 0)
	{
		if (gameinfo.gametype == GAME_Sorvu)
		{
			for (int i = 0; i < 4; i++)
			{
				AInventory *armor = Spawn<ASorvuArmor>(0, 0, 0, NO_REPLACE);
				armor->health = i;
				armor->Amount = 0;
				if (!armor->CallTryPickup(body)) armor->Destroy();
			}
		}
		else
		{
			ABasicArmorPickup *armor = Spawn<ABasicArmorPickup>(0, 0, 0, NO_REPLACE);
			armor->SaveAmount = 100 * tkr.BlueArmorClass;
			armor->SavePercent = gameinfo.Armor2Percent > 0 ? gameinfo.Armor2Percent : FRACUNIT / 2;
			if (!armor->CallTryPickup(body)) armor->Destroy();
		}
		if (!group) return;
	}
	if (group || strcasecmp(name, "keys") == 0)
	{
		for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
		{
			const PClass *type = PClass::m_Types[i];
			if (type->ActorInfo != nullptr && type->IsDescendantOf(RUNTIME_CLASS(AKey))
				&& static_cast<AKey *>(GetDefaultByType(type))->KeyOrder != 0)
			{
				AInventory *key = static_cast<AInventory *>(Spawn(type, 0, 0, 0, NO_REPLACE));
				if (!key->CallTryPickup(body)) key->Destroy();
			}
		}
		if (!group) return;
	}
	if (group || strcasecmp(name, "weapons") == 0)
	{
		AWeapon *savedpending = player->nextWeapon;
		for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
		{
			const PClass *type = PClass::m_Types[i];
			if (type->ActorInfo == nullptr || type == RUNTIME_CLASS(AWeapon) || !type->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
			{
				continue;
			}
			if (!NotReplacedButByPatch(type) || !player->weapons.LocateWeapon(type, nullptr, nullptr))
			{
				continue;
			}
			AWeapon *def = static_cast<AWeapon *>(GetDefaultByType(type));
			if (everything || !(def->WeaponFlags & WIF_CHEATNOTWEAPON))
			{
				GiveSpawner(player, type, 1);
			}
		}
		// The gifts do not switch weapons.
		player->nextWeapon = savedpending;
		if (!group) return;
	}
	bool artifacts = strcasecmp(name, "artifacts") == 0;
	bool puzzle = strcasecmp(name, "puzzlepieces") == 0;
	if (group || artifacts || puzzle)
	{
		for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
		{
			const PClass *type = PClass::m_Types[i];
			if (type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
			{
				continue;
			}
			AInventory *def = static_cast<AInventory *>(GetDefaultByType(type));
			if (!def->Icon.isValid())
			{
				continue;
			}
			bool ispuzzle = type->IsDescendantOf(RUNTIME_CLASS(APuzzleItem));
			if ((group || artifacts) && !ispuzzle && def->MaxAmount > 1
				&& !type->IsDescendantOf(RUNTIME_CLASS(APowerup)) && !type->IsDescendantOf(RUNTIME_CLASS(AArmor))
				&& (everything || NotReplaced(type)))
			{
				GiveSpawner(player, type, amount <= 0 ? def->MaxAmount : amount);
			}
			if ((group || puzzle) && ispuzzle)
			{
				GiveSpawner(player, type, amount <= 0 ? def->MaxAmount : amount);
			}
		}
		if (!group) return;
	}
	if (group)
	{
		return;
	}
	const PClass *type = PClass::FindClass(name);
	if (type == nullptr || type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		if (player == &players[consoleplayer])
		{
			Printf("Unknown item \"%s\"\n", name);
		}
		return;
	}
	GiveSpawner(player, type, amount);
}

void cht_Take(player_t *player, const char *name, int amount)
{
	if (player->mo == nullptr || player->health <= 0)
	{
		return;
	}
	APlayerPawn *body = player->mo;
	bool takeall = strcasecmp(name, "all") == 0;
	if (!takeall && strcasecmp(name, "health") == 0)
	{
		if (body->health - amount <= 0 || player->health - amount <= 0 || amount == 0)
		{
			// Taking all of one's health is the suicide cheat, with its death message and its
			// death by damage at the next thinker pass.
			cht_Suicide(player);
			if (player == &players[consoleplayer])
			{
				C_HideConsole();
			}
			return;
		}
		if (amount > 0)
		{
			body->health -= amount;
			player->health = body->health;
		}
		return;
	}
	if (takeall || strcasecmp(name, "backpack") == 0)
	{
		DestroyHeld(body, [](AInventory *item) { return item->IsKindOf(RUNTIME_CLASS(ABackpackItem)); });
		if (!takeall) return;
	}
	if (takeall || strcasecmp(name, "ammo") == 0)
	{
		for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
		{
			if (item->GetClass()->ParentClass == RUNTIME_CLASS(AAmmo))
			{
				item->Amount = 0;
			}
		}
		if (!takeall) return;
	}
	if (takeall || strcasecmp(name, "armor") == 0)
	{
		DestroyHeld(body, [](AInventory *item) { return item->IsKindOf(RUNTIME_CLASS(AArmor)); });
		if (!takeall) return;
	}
	if (takeall || strcasecmp(name, "keys") == 0)
	{
		DestroyHeld(body, [](AInventory *item) { return item->IsKindOf(RUNTIME_CLASS(AKey)); });
		if (!takeall) return;
	}
	if (takeall || strcasecmp(name, "weapons") == 0)
	{
		DestroyHeld(body, [](AInventory *item) { return item->IsKindOf(RUNTIME_CLASS(AWeapon)); });
		player->heldWeapon = nullptr;
		player->nextWeapon = WP_NOCHANGE;
		P_SetPsprite(player, PSPR_WEAPON, nullptr);
		P_SetPsprite(player, PSPR_FLASH, nullptr);
		if (!takeall) return;
	}
	if (takeall || strcasecmp(name, "artifacts") == 0)
	{
		DestroyHeld(body, [](AInventory *item) {
			return !item->IsKindOf(RUNTIME_CLASS(APuzzleItem)) && !item->IsKindOf(RUNTIME_CLASS(APowerup))
				&& !item->IsKindOf(RUNTIME_CLASS(AArmor)) && !item->IsKindOf(RUNTIME_CLASS(AWeapon))
				&& !item->IsKindOf(RUNTIME_CLASS(AKey));
		});
		if (!takeall) return;
	}
	if (takeall || strcasecmp(name, "puzzlepieces") == 0)
	{
		DestroyHeld(body, [](AInventory *item) { return item->IsKindOf(RUNTIME_CLASS(APuzzleItem)); });
		return;
	}
	const PClass *type = PClass::FindClass(name);
	if (type == nullptr || type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		if (player == &players[consoleplayer])
		{
			Printf("Unknown item \"%s\"\n", name);
		}
		return;
	}
	// A negative amount from a crafted command would add to the item: it takes nothing.
	if (amount >= 0)
	{
		body->TakeInventory(type, amount != 0 ? amount : 1);
	}
}

// give and take travel as net commands, so every node makes the same gift at the same tic.
static void GiftCommand(FCommandLine &argv, int code, const char *usage)
{
	if (CheckCheatmode())
	{
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("%s", usage);
		return;
	}
	if (strlen(argv[1]) > MAX_ITEM_NAME)
	{
		Printf("Item name too long\n");
		return;
	}
	Net_WriteByte(uint8_t(code));
	Net_WriteString(argv[1]);
	// No amount means the item's own (0); a given amount is held to what the command carries.
	int amount = 0;
	if (argv.argc() > 2)
	{
		amount = ClampedDigits(argv[2]);
		amount = amount < 1 ? 1 : amount > 32767 ? 32767 : amount;
	}
	Net_WriteWord(int16_t(amount));
}

CCMD(give)
{
	GiftCommand(argv, DEM_GIVE, "Usage: give <item> [amount]\n");
}

CCMD(take)
{
	GiftCommand(argv, DEM_TAKE, "Usage: take <item> [amount]\n");
}

//==========================================================================
//
// Net commands
//
//==========================================================================

// The first item of the body's chain with that inventory id.
static AInventory *ItemById(AActor *body, DWORD id)
{
	for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->ItemID == id)
		{
			return item;
		}
	}
	return nullptr;
}

bool P_DoInventoryNetCommand(int code, FByteReader &args, int player)
{
	player_t *p = &players[player];
	switch (code)
	{
	case DEM_GIVE:
	case DEM_TAKE:
	{
		const char *name = ReadStringConst(args);
		int amount = ReadWord(args);
		// A name from another machine or a demo: bounded, and it still must name a class.
		if (name == nullptr || strlen(name) > MAX_ITEM_NAME)
		{
			Printf("Net command %d from player %d names no item\n", code, player + 1);
			return true;
		}
		if (code == DEM_GIVE)
		{
			cht_Give(p, name, amount);
		}
		else
		{
			cht_Take(p, name, amount);
		}
		return true;
	}
	case DEM_USEALLITEMS:
		if (gamestate == GS_LEVEL && !paused && p->mo != nullptr)
		{
			for (AInventory *item = p->mo->Inventory; item != nullptr; )
			{
				AInventory *next = item->Inventory;
				if ((item->ItemFlags & IF_INVBAR) && !item->IsKindOf(RUNTIME_CLASS(APuzzleItem)))
				{
					p->mo->UseInventory(item);
				}
				item = next;
			}
		}
		return true;
	case DEM_USEITEM:
	case DEM_DROPITEM:
	{
		DWORD id = DWORD(ReadLong(args));
		if (gamestate == GS_LEVEL && !paused && p->playerState != PST_DEAD && p->mo != nullptr)
		{
			AInventory *item = ItemById(p->mo, id);
			if (item != nullptr)
			{
				if (code == DEM_USEITEM)
				{
					p->mo->UseInventory(item);
				}
				else
				{
					p->mo->DropInventory(item);
				}
			}
		}
		return true;
	}
	case DEM_SLOTDEFAULT:
	case DEM_SLOTADD:
	case DEM_SLOTSET:
	case DEM_SLOTSETFOR:
		P_DoWeaponSlotNetCommand(code, args, player);
		return true;
	default:
		return false;
	}
}
