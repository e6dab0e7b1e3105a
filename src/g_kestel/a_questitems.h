// The fourth game's story items: most do their work when touched (or when a dying monster drops
// them) instead of being carried.
#ifndef __A_QUESTITEMS_H__
#define __A_QUESTITEMS_H__

#include "a_kestelitems.h"
#include "a_keys.h"

class AProgLevelEnder : public AInventory
{
	DECLARE_CLASS(AProgLevelEnder, AInventory)
public:
	void Tick() override;
	PalEntry GetBlend() override;
};

class ATeleporterBeacon : public AInventory
{
	DECLARE_CLASS(ATeleporterBeacon, AInventory)
public:
	bool Use(bool pickup) override;
};

class ADegninOre : public AInventory
{
	DECLARE_CLASS(ADegninOre, AInventory)
public:
	bool Use(bool pickup) override;
};

class AHealthTraining : public AInventory
{
	DECLARE_CLASS(AHealthTraining, AInventory)
public:
	bool TryPickup(AActor *&toucher) override;
};

class AScanner : public APowerupGiver
{
	DECLARE_CLASS(AScanner, APowerupGiver)
public:
	bool Use(bool pickup) override;
};

class APrisonPass : public AKey
{
	DECLARE_CLASS(APrisonPass, AKey)
public:
	bool TryPickup(AActor *&toucher) override;
	bool SpecialDropAction(AActor *dropper) override;
};

class ARaiseAlarm : public ADummyKestelItem
{
	DECLARE_CLASS(ARaiseAlarm, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
	bool SpecialDropAction(AActor *dropper) override;
};

class AOpenDoor222 : public ADummyKestelItem
{
	DECLARE_CLASS(AOpenDoor222, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
};

class ACloseDoor222 : public ADummyKestelItem
{
	DECLARE_CLASS(ACloseDoor222, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
	bool SpecialDropAction(AActor *dropper) override;
};

class AOpenDoor224 : public ADummyKestelItem
{
	DECLARE_CLASS(AOpenDoor224, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
	bool SpecialDropAction(AActor *dropper) override;
};

class AHealthFillup : public ADummyKestelItem
{
	DECLARE_CLASS(AHealthFillup, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
};

class AUpgradeStamina : public ADummyKestelItem
{
	DECLARE_CLASS(AUpgradeStamina, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
};

class AUpgradeAccuracy : public ADummyKestelItem
{
	DECLARE_CLASS(AUpgradeAccuracy, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
};

class ASlideshowStarter : public ADummyKestelItem
{
	DECLARE_CLASS(ASlideshowStarter, ADummyKestelItem)
public:
	bool TryPickup(AActor *&toucher) override;
};

// Spawns quest item n (1 to 31) and lets receiver pick it up; false when the number is out of
// range, the game has no class for it, or the pickup failed.
bool P_GiveQuestItem(AActor *receiver, int n);
// The text shown when quest item n is handed out, or null when the string table has none.
const char *P_QuestItemText(int n);

#endif
