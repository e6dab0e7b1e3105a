// The fourth game's gold.

#include "a_coins.h"

#include <stdio.h>
#include <string.h>

#include "actor.h"
#include "gstrings.h"

IMPLEMENT_CLASS(ACoin)

void P_FormatCoinText(char *buf, size_t size, const char *text, int amount)
{
	size_t out = 0;
	bool placed = false;
	auto put = [&](char ch)
	{
		if (out + 1 < size)
		{
			buf[out++] = ch;
		}
	};
	for (const char *p = text != nullptr ? text : ""; *p != 0; ++p)
	{
		if (p[0] == '%' && p[1] == '%')
		{
			put('%');
			++p;
		}
		else if (!placed && p[0] == '%' && (p[1] == 'd' || p[1] == 'i'))
		{
			char number[16];
			snprintf(number, sizeof(number), "%d", amount);
			for (const char *n = number; *n != 0; ++n)
			{
				put(*n);
			}
			placed = true;
			++p;
		}
		else
		{
			put(*p);
		}
	}
	buf[out] = 0;
}

// One pile's text at a time, like the other pickup messages: the caller prints it at once.
const char *ACoin::PickupMessage()
{
	if (Amount == 1)
	{
		return Super::PickupMessage();
	}
	static char msg[64];
	P_FormatCoinText(msg, sizeof(msg), GStrings("TXT_XGOLD"), Amount);
	return msg;
}

// Coins of any pile go into the purse. A purse with room takes the whole pile even when only part
// of it fits; a full purse refuses it, and the pile stays where it lies.
bool ACoin::HandlePickup(AInventory *item)
{
	if (item->IsKindOf(RUNTIME_CLASS(ACoin)))
	{
		if (Amount < MaxAmount)
		{
			// In 64 bits: a pile's amount comes from a definition and may be as large as an int.
			long long sum = (long long)Amount + item->Amount;
			Amount = sum > MaxAmount ? MaxAmount : int(sum);
			item->ItemFlags |= IF_PICKUPTAKEN;
		}
		return true;
	}
	if (Inventory != nullptr)
	{
		return Inventory->HandlePickup(item);
	}
	return false;
}

// A pile of a derived class is held as a plain coin of its amount, so all gold is one item.
AInventory *ACoin::CreateCopy(AActor *other)
{
	if (GetClass() == RUNTIME_CLASS(ACoin))
	{
		return Super::CreateCopy(other);
	}
	AInventory *copy = static_cast<AInventory *>(Spawn(RUNTIME_CLASS(ACoin), 0, 0, 0, NO_REPLACE));
	copy->Amount = Amount;
	copy->BecomeItem();
	GoAwayAndDie();
	return copy;
}

// Throws out the largest pile the purse can pay for.
AInventory *ACoin::CreateTossable()
{
	if ((ItemFlags & IF_UNDROPPABLE) || Owner == nullptr || Amount <= 0)
	{
		return nullptr;
	}
	const char *pile;
	int value;
	if (Amount >= 50) { pile = "Gold50"; value = 50; }
	else if (Amount >= 25) { pile = "Gold25"; value = 25; }
	else if (Amount >= 10) { pile = "Gold10"; value = 10; }
	else if (Amount > 1 || (ItemFlags & IF_KEEPDEPLETED)) { pile = "Coin"; value = 1; }
	else
	{
		BecomePickup();
		PickupDelay = 30;
		flags &= ~(MF_SPECIAL | MF_SOLID);
		return this;
	}
	const PClass *cls = PClass::FindClass(pile);
	if (cls == nullptr || cls->ActorInfo == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		// A pile class an add-on took away: throw nothing rather than something that is no item.
		return nullptr;
	}
	AInventory *toss = static_cast<AInventory *>(Spawn(cls, Owner->x, Owner->y, Owner->z, NO_REPLACE));
	Amount -= value;
	toss->flags &= ~(MF_SPECIAL | MF_SOLID);
	toss->PickupDelay = 30;
	if (Amount < 1)
	{
		Destroy();
	}
	return toss;
}
