// The bot brain: its fields, its per-tic entry and its savegame record, and the weapon table that
// tells the brains how to use each weapon.

#include <algorithm>
#include <initializer_list>

#include "b_bot.h"
#include "actor.h"
#include "a_pickups.h"
#include "d_player.h"
#include "farchive.h"
#include "g_save.h"
#include "info.h"
#include "dobjtype.h"

IMPLEMENT_POINTY_CLASS(DBot)
	DECLARE_POINTER(goal)
	DECLARE_POINTER(lastGoal)
	DECLARE_POINTER(enemy)
	DECLARE_POINTER(incoming)
	DECLARE_POINTER(mate)
	DECLARE_POINTER(lastMate)
END_POINTERS

DBot::DBot() : DThinker(STAT_BOT)
{
	Clear();
}

void DBot::Clear()
{
	player = nullptr;
	aimAngle = 0;
	goal = nullptr;
	lastGoal = nullptr;
	enemy = nullptr;
	incoming = nullptr;
	mate = nullptr;
	lastMate = nullptr;
	skill = botskill_t();
	idleCount = 0;
	respawnDelay = 0;
	strafeTimer = 0;
	reactionDelay = 0;
	chaseTimer = 0;
	goalTimer = 0;
	rocketTimer = 0;
	firstShot = true;
	strafeLeft = false;
	lookAround = false;
	aimLeft = false;
	lastX = lastY = 0;
}

AActor *DBot::Body() const
{
	return player != nullptr ? player->mo : nullptr;
}

FArchive &operator<<(FArchive &arc, botskill_t &skill)
{
	return arc << skill.aiming << skill.perfection << skill.reaction << skill.isp;
}

void DBot::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	if (SaveVersion >= 4515)
	{
		arc << player;
	}
	else
	{
		uint32_t oldAngle = 0;
		int oldPlayer = 0;
		arc << oldAngle << oldPlayer;
	}
	SerializeFields(arc, true);
}

void DBot::SerializeInPlayer(FArchive &arc)
{
	SerializeFields(arc, false);
}

void DBot::SerializeFields(FArchive &arc, bool withAimLeft)
{
	uint32_t angle = aimAngle;
	arc << angle;
	aimAngle = angle;
	arc << goal << lastGoal << enemy << incoming << mate << lastMate
		<< skill
		<< idleCount << respawnDelay << strafeTimer << reactionDelay << chaseTimer << goalTimer << rocketTimer
		<< firstShot << strafeLeft << lookAround;
	if (arc.IsLoading())
	{
		// The countdowns stop at 0; one read below it from a damaged savegame would run for
		// years of tics, a dead bot never pressing use, a goal never given up.
		for (int *count : { &idleCount, &respawnDelay, &strafeTimer, &reactionDelay, &chaseTimer, &goalTimer, &rocketTimer })
		{
			*count = std::max(*count, 0);
		}
	}
	if (withAimLeft)
	{
		arc << aimLeft;
	}
	arc << lastX << lastY;
}

void DBot::Tick()
{
	Super::Tick();
	// Only the brain its slot holds drives it: a savegame may carry a brain that names a human's
	// slot, or a second one for a bot's, and it would overwrite that player's commands and turn
	// that body.
	if (player == nullptr || player->bot != this || player->mo == nullptr || bglobal.freezeBots)
	{
		return;
	}
	BotThinkCycles.Clock();
	bglobal.thinking = true;
	Think();
	bglobal.thinking = false;
	BotThinkCycles.Unclock();
}

// ---------------------------------------------------------------------------------------------
// The weapon table

namespace
{
	struct BotInit
	{
		const char *type;
		// How close the bot moves in to fight with this weapon, in fixed-point map units: 380 to
		// 410 (25,000,000 to 27,000,000) for weapons that hit at range, about 230 (15,000,000) for
		// those that spread wide, 280 (18,350,080) for those that splash, so that the blast stays
		// clear of the bot, and about 150 (10,000,000) for the slowest and biggest shots.
		int movecombatdist;
		int weaponflags;
		// The missile the bot leads its aim for and dodges in others' hands; none for hitscan.
		const char *projectile;
	};

	// The bot fires such a weapon without its skill's reaction delay.
	const int NoDelay = WIF_BOT_REACTION_SKILL_THING;

	const BotInit botinits[] =
	{
		{ "Pistol", 25000000, 0, nullptr },
		{ "Shotgun", 24000000, 0, nullptr },
		{ "SuperShotgun", 15000000, 0, nullptr },
		{ "Chaingun", 27000000, 0, nullptr },
		{ "RocketLauncher", 18350080, WIF_EXPLOSIVE | NoDelay, "Rocket" },
		{ "PlasmaRifle", 27000000, 0, "PlasmaBall" },
		{ "BFG9000", 10000000, WIF_BFG | NoDelay, "BFGBall" },
		{ "GoldWand", 25000000, 0, nullptr },
		{ "GoldWandPowered", 25000000, 0, nullptr },
		{ "Crossbow", 24000000, 0, "CrossbowFX1" },
		{ "CrossbowPowered", 24000000, 0, "CrossbowFX2" },
		{ "Blaster", 27000000, 0, nullptr },
		{ "BlasterPowered", 27000000, 0, "BlasterFX1" },
		{ "SkullRod", 27000000, 0, "HornRodFX1" },
		{ "SkullRodPowered", 27000000, 0, "HornRodFX2" },
		{ "PhoenixRod", 18350080, WIF_EXPLOSIVE | NoDelay, "PhoenixFX1" },
		{ "Mace", 27000000, NoDelay, "MaceFX2" },
		{ "MacePowered", 27000000, WIF_EXPLOSIVE | NoDelay, "MaceFX4" },
		{ "FWeapHammer", 22000000, 0, "HammerMissile" },
		{ "FWeapQuietus", 20000000, 0, "FSwordMissile" },
		{ "CWeapStaff", 25000000, 0, "CStaffMissile" },
		{ "CWeapFlane", 27000000, 0, "CFlameMissile" },
		{ "MWeapWand", 25000000, 0, "MageWandMissile" },
		{ "CWeapWraithverge", 22000000, 0, "HolyMissile" },
		{ "MWeapFrost", 19000000, 0, "FrostMissile" },
		{ "MWeapLightning", 23000000, 0, "LightningFloor" },
		{ "MWeapBloodscourge", 20000000, 0, "MageStaffFX2" },
		{ "KestelCrossbow", 24000000, 0, "ElectricBolt" },
		{ "KestelCrossbow2", 24000000, 0, "PoisonBolt" },
		{ "AssaultGun", 27000000, 0, nullptr },
		{ "MiniMissileLauncher", 18350080, WIF_EXPLOSIVE | NoDelay, "MiniMissile" },
		{ "FlameThrower", 24000000, 0, "FlameMissile" },
		{ "Mauler", 15000000, 0, nullptr },
		{ "Mauler2", 10000000, 0, "MaulerTorpedo" },
		{ "KestelGrenadeLauncher", 18350080, WIF_EXPLOSIVE | NoDelay, "HEGrenade" },
		{ "KestelGrenadeLauncher2", 18350080, WIF_EXPLOSIVE | NoDelay, "PhosphorousGrenade" },
	};

	const char *const warnbotmissiles[] = { "PlasmaBall", "Ripper", "HornRodFX1" };
}

void InitBotStuff()
{
	for (const BotInit &row : botinits)
	{
		const PClass *cls = PClass::FindClass(row.type);
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
		{
			continue;
		}
		AWeapon *w = static_cast<AWeapon *>(GetDefaultByType(cls));
		if (w == nullptr)
		{
			continue;
		}
		w->BotCombatDistance = row.movecombatdist;
		w->WeaponFlags |= DWORD(row.weaponflags);
		w->BotMissileType = row.projectile != nullptr ? PClass::FindClass(row.projectile) : nullptr;
	}
	for (const char *name : warnbotmissiles)
	{
		if (PClass::FindClass(name) == nullptr)
		{
			continue;
		}
		AActor *a = GetDefaultByName(name);
		if (a != nullptr)
		{
			a->flags3 |= ActorFlags3::FromInt(MF3_WARNBOT);
		}
	}
}
