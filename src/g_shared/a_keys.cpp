// Keys and locks. A lock is a list of key groups that must all be satisfied; a group is satisfied
// by any one of its classes. The table is built from LOCKDEFS lumps and read lazily again after it
// was cleared, so the first locked door after a restart still finds its lock.

#include <string.h>

#include "a_keys.h"
#include "c_console.h"
#include "d_player.h"
#include "gamestat.h"
#include "name.h"
#include "s_sound.h"
#include <stdint.h>
#include "basictypes.h"
#include "s_playersound.h"
#include "gi.h"
#include "info.h"
#include "sc_man.h"
#include "gstrings.h"
#include "d_net.h"
#include "v_font.h"
#include "w_wad.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"

IMPLEMENT_CLASS(AKey)

namespace
{

struct OneKey
{
	const PClass *key;

	// The actor holds this class, or an item whose species is this class's name. A key asked on
	// its own behalf (the automap's colour query) only matches its exact class.
	bool check(AActor *owner) const
	{
		if (owner->IsKindOf(RUNTIME_CLASS(AKey)))
		{
			return owner->GetClass() == key;
		}
		if (owner->FindInventory(key) != nullptr)
		{
			return true;
		}
		for (AInventory *item = owner->Inventory; item != nullptr; item = item->Inventory)
		{
			if (item->GetSpecies() == key->TypeName)
			{
				return true;
			}
		}
		return false;
	}
};

struct Keygroup
{
	TArray<OneKey> AnyKeys;

	bool check(AActor *owner) const
	{
		for (unsigned i = 0; i < AnyKeys.Size(); i++)
		{
			if (AnyKeys[i].check(owner)) return true;
		}
		return false;
	}
};

struct Lock
{
	TArray<Keygroup> KeyGroups;
	// Logical sound names, resolved when played: a player sound ("*keytry") depends on who tries.
	TArray<FName> LockedSounds;
	FString LockedMessage;
	FString RemoteMessage;
	int MapColor = 0;

	bool check(AActor *owner) const
	{
		// A lock without keys opens for any key the actor carries. A key asked on its own behalf
		// (the automap's colour query) carries none: its inventory link is its owner's chain.
		if (KeyGroups.Size() == 0)
		{
			if (owner->IsKindOf(RUNTIME_CLASS(AKey)))
			{
				return false;
			}
			for (AInventory *item = owner->Inventory; item != nullptr; item = item->Inventory)
			{
				if (item->IsKindOf(RUNTIME_CLASS(AKey))) return true;
			}
			return false;
		}
		for (unsigned i = 0; i < KeyGroups.Size(); i++)
		{
			if (!KeyGroups[i].check(owner)) return false;
		}
		return true;
	}
};

Lock *locks[256];
int currentnumber;
bool keysdone;
bool ignorekey;
bool droppedlock;		// the lock being read is for another game and is thrown away

// The running game's name by its game-type bit.
const char *RunningGameName()
{
	switch (gameinfo.gametype)
	{
	case GAME_Tolm: return "Tolm";
	case GAME_Umbrane: return "Umbrane";
	case GAME_Sorvu: return "Sorvu";
	case GAME_Kestel: return "Kestel";
	case GAME_Plim: return "Plim";
	default: return nullptr;
	}
}

// Adds a key class to the group; a key met for the first time gets the next key number.
void AddOneKey(Keygroup *group, const PClass *cls, FScanner &sc)
{
	if (cls == nullptr)
	{
		// Another game's lock names that game's keys, which need not exist here. For this game
		// an unknown key is reported, and the rest of the lump still loads.
		if (!droppedlock)
		{
			sc.ScriptMessage("Unknown item '%s'", sc.TokenText);
		}
		return;
	}
	if (!cls->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		sc.ScriptError("'%s' is not an inventory item", sc.TokenText);
	}
	OneKey k = { cls };
	group->AnyKeys.Push(k);
	if (!ignorekey && cls->IsDescendantOf(RUNTIME_CLASS(AKey)))
	{
		AKey *def = static_cast<AKey *>(GetDefaultByType(cls));
		if (def != nullptr && def->KeyOrder == 0)
		{
			// Key numbers are bytes; past 255 keys the rest keep no number.
			if (currentnumber < 255)
			{
				def->KeyOrder = BYTE(++currentnumber);
			}
		}
	}
}

void ParseAnyGroup(Lock *lock, FScanner &sc)
{
	Keygroup group;
	int named = 0;
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		AddOneKey(&group, PClass::FindClass(sc.TokenText), sc);
		named++;
	}
	// A group whose keys all are unknown stays, and nothing satisfies it: a misspelt key must
	// not turn the lock into one that any key opens.
	if (named > 0)
	{
		lock->KeyGroups.Push(group);
	}
}

void ParseLock(FScanner &sc)
{
	sc.MustGetNumber();
	int keynum = sc.IntValue;
	sc.MustGetString();
	if (!sc.Compare("{"))
	{
		if (!CheckGame(sc.TokenText, false))
		{
			keynum = -1;
		}
		sc.MustGetStringName("{");
	}

	ignorekey = true;
	droppedlock = keynum == -1;
	Lock scratch;
	Lock *lock;
	if (keynum > 0 && keynum < 255)
	{
		delete locks[keynum];
		locks[keynum] = nullptr;
		lock = new Lock;
		locks[keynum] = lock;
		lock->LockedSounds.Push(FName("*keytry"));
		lock->LockedSounds.Push(FName("misc/keytry"));
		ignorekey = false;
	}
	else if (keynum == -1)
	{
		lock = &scratch;
	}
	else
	{
		sc.ScriptError("Lock index %d out of range", keynum);
	}

	static const char *const keywords[] = {
		"ANY", "MESSAGE", "REMOTEMESSAGE", "MAPCOLOR", "LOCKEDSOUND", nullptr
	};
	enum { KW_Any, KW_Message, KW_RemoteMessage, KW_MapColor, KW_LockedSound };

	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		switch (sc.MatchString(keywords))
		{
		case KW_Any:
			ParseAnyGroup(lock, sc);
			break;

		case KW_Message:
			sc.MustGetString();
			lock->LockedMessage = sc.TokenText;
			break;

		case KW_RemoteMessage:
			sc.MustGetString();
			lock->RemoteMessage = sc.TokenText;
			break;

		case KW_MapColor:
		{
			sc.MustGetNumber();
			int r = sc.IntValue;
			sc.MustGetNumber();
			int g = sc.IntValue;
			sc.MustGetNumber();
			int b = sc.IntValue;
			lock->MapColor = int((unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b));
			break;
		}

		case KW_LockedSound:
			lock->LockedSounds.Clear();
			do
			{
				sc.MustGetString();
				lock->LockedSounds.Push(FName(sc.TokenText));
			} while (sc.CheckString(","));
			break;

		default:
		{
			// A bare class name is a group of its own. A name that is no class is skipped: lock
			// definitions are shared between games whose classes differ.
			const PClass *cls = PClass::FindClass(sc.TokenText);
			if (cls != nullptr)
			{
				Keygroup group;
				AddOneKey(&group, cls, sc);
				lock->KeyGroups.Push(group);
			}
			break;
		}
		}
	}
	if (lock->RemoteMessage.IsEmpty())
	{
		lock->RemoteMessage = lock->LockedMessage;
	}
	if (lock->LockedMessage.IsEmpty())
	{
		lock->LockedMessage = lock->RemoteMessage;
	}
	ignorekey = droppedlock = false;
}

// Shows a lock's message in the middle of the screen; "$" names a string-table entry.
void PrintLockMessage(const char *message)
{
	if (message == nullptr)
	{
		return;
	}
	if (message[0] == '$')
	{
		message = GStrings(message + 1);
	}
	C_MidPrint(SmallFont, message);
}

}	// namespace

bool CheckGame(const char *name, bool plimAsTolm)
{
	const char *running = RunningGameName();
	if (running == nullptr || name == nullptr)
	{
		return false;
	}
	if (strcasecmp(running, name) == 0)
	{
		return true;
	}
	return plimAsTolm && gameinfo.gametype == GAME_Plim && strcasecmp(name, "Tolm") == 0;
}

void ClearLocks()
{
	for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
	{
		const PClass *cls = PClass::m_Types[i];
		if (cls->ActorInfo != nullptr && cls->IsDescendantOf(RUNTIME_CLASS(AKey)))
		{
			AKey *def = static_cast<AKey *>(GetDefaultByType(cls));
			if (def != nullptr)
			{
				def->KeyOrder = 0;
			}
		}
	}
	for (int i = 0; i < 256; i++)
	{
		delete locks[i];
		locks[i] = nullptr;
	}
	currentnumber = 0;
	keysdone = false;
}

void P_ParseLockDefs(FScanner &sc)
{
	// A script error leaves the lock being read half done but valid; numbering resumes.
	struct Restore
	{
		~Restore() { ignorekey = droppedlock = false; }
	} restore;

	while (sc.GetString())
	{
		if (sc.Compare("LOCK"))
		{
			ParseLock(sc);
		}
		else if (sc.Compare("CLEARLOCKS"))
		{
			ClearLocks();
		}
		else
		{
			sc.ScriptError("Unknown command %s in LockDef", sc.TokenText);
		}
	}
	keysdone = true;
}

void P_InitKeyMessages()
{
	ClearLocks();
	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("LOCKDEFS", &lastlump)) != -1)
	{
		FScanner sc(lump);
		P_ParseLockDefs(sc);
	}
	keysdone = true;
}

void P_DeinitKeyMessages()
{
	ClearLocks();
}

bool P_CheckKeys(AActor *owner, int keynum, bool remote, bool quiet)
{
	if (owner == nullptr)
	{
		return false;
	}
	if (keynum <= 0 || keynum > 255)
	{
		return true;
	}
	if (!keysdone)
	{
		P_InitKeyMessages();
	}

	static const FName defaultSounds[] = { FName("*keytry"), FName("misc/keytry") };
	const char *failtext;
	const FName *sounds;
	unsigned numsounds;
	Lock *lock = locks[keynum];
	if (lock == nullptr)
	{
		failtext = "$TXT_DOES_NOT_WORK";
		sounds = defaultSounds;
		numsounds = 2;
	}
	else
	{
		if (lock->check(owner))
		{
			return true;
		}
		failtext = remote ? lock->RemoteMessage.GetChars() : lock->LockedMessage.GetChars();
		sounds = lock->LockedSounds.Size() > 0 ? &lock->LockedSounds[0] : nullptr;
		numsounds = lock->LockedSounds.Size();
	}

	if (!quiet && owner->CheckLocalView(consoleplayer))
	{
		PrintLockMessage(failtext);
		for (unsigned i = 0; i < numsounds; i++)
		{
			const char *name = sounds[i].GetChars();
			int id = name[0] == '*' ? S_FindSkinnedSound(owner, sounds[i]) : S_FindSound(name);
			if (id != 0)
			{
				S_Sound(owner, 2, id, 1, 1);
				break;
			}
		}
	}
	return false;
}

int P_GetMapColorForLock(int lock)
{
	if (lock > 0 && lock < 256 && locks[lock] != nullptr)
	{
		return locks[lock]->MapColor;
	}
	return -1;
}

int P_GetMapColorForKey(AInventory *key)
{
	if (key == nullptr)
	{
		return 0;
	}
	for (int i = 0; i < 256; i++)
	{
		if (locks[i] != nullptr && locks[i]->check(key))
		{
			return locks[i]->MapColor;
		}
	}
	return 0;
}

bool AKey::HandlePickup(AInventory *item)
{
	if (!multiplayer && item->GetClass() == GetClass())
	{
		item->ItemFlags |= IF_PICKUPTAKEN;
		return true;
	}
	return Super::HandlePickup(item);
}

bool AKey::ShouldStay()
{
	return !!multiplayer;
}

void APlayerPawn::GiveDeathmatchInventory()
{
	for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
	{
		const PClass *type = PClass::m_Types[i];
		if (type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AKey)))
		{
			continue;
		}
		if (static_cast<AKey *>(GetDefaultByType(type))->KeyOrder != 0)
		{
			AInventory *key = static_cast<AInventory *>(Spawn(type, 0, 0, 0, NO_REPLACE));
			if (!key->CallTryPickup(this))
			{
				key->Destroy();
			}
		}
	}
}
