// Cheat effects. Every cheat, typed or entered as a command, arrives here through a net command,
// so it runs on every node at the same tic; it changes the game only through the player and the
// level, and announces itself on every node, plainly for the local player and with the cheater's
// name for the others.

#include <stdio.h>
#include <string.h>

#include "a_morph.h"
#include "a_pickups.h"
#include "a_sigil.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "name.h"
#include <stdint.h>
#include "basictypes.h"
#include "b_bot.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "m_cheat.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_pspr.h"
#include "r_main.h"
#include "r_translate.h"
#include "sbar.h"
#include "d_tkrpatch.h"
#include "dobject.h"
#include "dthinker.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "stringtable.h"
#include "tflags.h"

// The classes the power-up cheats switch, by kind minus CHEAT_POWER_0.
static const char *const BeholdPowers[9] = {
	"PowerInvulnerable", "PowerStrength", "PowerInvisibility", "PowerIronFeet", "MapRevealer",
	"PowerLightAmp", "PowerShadow", "PowerMask", "PowerTargeter",
};

// Gives one item of the named class when it exists; the name is the engine's, so a class the game
// data does not define is no error: nothing is given.
static void GiveNamed(player_t *player, const char *name, int amount = 1)
{
	const PClass *type = PClass::FindClass(name);
	if (type != nullptr && type->ActorInfo != nullptr && type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		GiveSpawner(player, type, amount);
	}
}

// The item of exactly that class in the body's inventory, or null.
static AInventory *HeldExactly(AActor *body, const char *name)
{
	const PClass *type = PClass::FindClass(name);
	if (type == nullptr)
	{
		return nullptr;
	}
	// The items form a chain through their own Inventory fields, starting at the body. Classes are
	// compared for identity, so an item of a derived class does not count; CHEAT_TOME, which
	// accepts derived ones too, has its own loop.
	for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
	{
		if (item->GetClass() == type)
		{
			return item;
		}
	}
	return nullptr;
}

// Puts the dead body back in use instead of spawning a new one: health, flags and size come from
// the class defaults, while inventory and position are not touched here. The caller has checked
// that the body exists and that the player is not alive.
static void Resurrect(player_t *player)
{
	APlayerPawn *body = player->mo;
	if (body->IsKindOf(RUNTIME_CLASS(APlayerChunk)))
	{
		Printf("Unable to resurrect. Player is no longer connected to its body.\n");
		return;
	}
	APlayerPawn *def = static_cast<APlayerPawn *>(body->GetDefault());
	player->playerState = PST_LIVE;
	body->health = player->health = def->health;
	player->viewHeight = def->ViewHeight;
	// Whole flag words are copied, so changes made by cheats go along with those made by death:
	// the flight of CHEAT_FLY sits in flags, flags2 and flags7 and falls back to the class default
	// here.
	body->flags = def->flags;
	body->flags2 = def->flags2;
	body->flags3 = def->flags3;
	body->flags4 = def->flags4;
	body->flags5 = def->flags5;
	body->flags6 = def->flags6;
	body->flags7 = def->flags7;
	body->renderflags &= ~RF_INVISIBLE;
	body->height = def->height;
	body->radius = def->radius;
	body->special1 = 0;
	body->SetState(body->SpawnState);
	// flags2 was restored above, so the test sees the class default. The pointer difference below
	// is the player's number: for &players[2] it is 2.
	if (!(body->flags2 & MF2_DONTTRANSLATE))
	{
		body->Translation = TRANSLATION(TRANSLATION_Players, int(player - players));
	}
	body->DamageType = NAME_None;
	if (player->heldWeapon != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, player->heldWeapon->GetUpState());
	}
	// Left to the end because a successful undo gives the player another body, and the lines above
	// work on the one held in body.
	if (player->morphTimer > 0)
	{
		P_UndoPlayerMorph(player, player);
	}
}

// Runs one cheat: a case changes the game and leaves a text in msg, which the end of the function
// prints. An empty msg prints nothing, which is how a case stays silent when it had no effect; a
// plain return does the same. The text may point to the string table, a literal, msgbuild or a
// static string, but not to a temporary. Many cases flip a flag, so running one twice undoes it.
void cht_DoCheat(player_t *player, int cheat)
{
	const char *msg = "";
	char msgbuild[32];
	APlayerPawn *body = player->mo;

	switch (cheat)
	{
	case CHEAT_GOD_HEAL:
		// Tested before the toggle below, so health changes only when god mode is about to be
		// switched on, not when it is switched off. A dead player gets the flag but no health.
		if (!(player->cheatFlags & CF_GODMODE) && player->playerState == PST_LIVE)
		{
			if (body != nullptr)
			{
				body->health = tkr.GodModeHealth;
			}
			player->health = tkr.GodModeHealth;
		}
		// Then as plain god mode.
		[[fallthrough]];
	case CHEAT_GOD:
		player->cheatFlags ^= CF_GODMODE;
		msg = GStrings((player->cheatFlags & CF_GODMODE) ? "STSTR_DQDON" : "STSTR_DQDOFF");
		ST_SetNeedRefresh();
		break;

	case CHEAT_GOD2:
		player->cheatFlags ^= CF_GODMODE2;
		msg = GStrings((player->cheatFlags & CF_GODMODE2) ? "STSTR_DQD2ON" : "STSTR_DQD2OFF");
		ST_SetNeedRefresh();
		break;

	case CHEAT_BUDDHA:
		player->cheatFlags ^= CF_BUDDHA;
		msg = GStrings((player->cheatFlags & CF_BUDDHA) ? "TXT_BUDDHAON" : "TXT_BUDDHAOFF");
		break;

	case CHEAT_BUDDHA2:
		player->cheatFlags ^= CF_BUDDHA2;
		msg = GStrings((player->cheatFlags & CF_BUDDHA2) ? "TXT_BUDDHA2ON" : "TXT_BUDDHA2OFF");
		break;

	case CHEAT_NOCLIP:
		player->cheatFlags ^= CF_NOCLIP;
		msg = GStrings((player->cheatFlags & CF_NOCLIP) ? "STSTR_NCON" : "STSTR_NCOFF");
		break;

	case CHEAT_NOCLIP2:
		// This cheat takes plain noclip along in both directions: with CF_NOCLIP already on,
		// switching CF_NOCLIP2 on and off again leaves both off.
		player->cheatFlags ^= CF_NOCLIP2;
		if (player->cheatFlags & CF_NOCLIP2)
		{
			player->cheatFlags |= CF_NOCLIP;
			msg = GStrings("STSTR_NC2ON");
		}
		else
		{
			player->cheatFlags &= ~CF_NOCLIP;
			msg = GStrings("STSTR_NCOFF");
		}
		// A body at rest gets the smallest push, so that it starts moving through the walls.
		if (body != nullptr && body->velx == 0)
		{
			body->velx = 1;
		}
		break;

	case CHEAT_NOTARGET:
		player->cheatFlags ^= CF_NOTARGET;
		msg = (player->cheatFlags & CF_NOTARGET) ? "notarget ON" : "notarget OFF";
		break;

	case CHEAT_CHASECAM:
		player->cheatFlags ^= CF_CHASECAM;
		msg = (player->cheatFlags & CF_CHASECAM) ? "chasecam ON" : "chasecam OFF";
		R_ResetViewInterpolation();
		break;

	case CHEAT_FRIGHTENING:
		player->cheatFlags ^= CF_FRIGHTENING;
		msg = (player->cheatFlags & CF_FRIGHTENING) ? "Boo!" : "No more ogre armor";
		break;

	case CHEAT_LEADBOOTS:
		player->cheatFlags ^= CF_NOMOMENTUM;
		msg = GStrings((player->cheatFlags & CF_NOMOMENTUM) ? "TXT_LEADBOOTSON" : "TXT_LEADBOOTSOFF");
		break;

	case CHEAT_UNFREEZE:
		player->cheatFlags &= ~(CF_FROZEN | CF_TOTALLYFROZEN);
		msg = "Frozen player properties turned off";
		break;

	case CHEAT_FREEZE:
		// Only the pending flag is flipped here; freezeBots itself is not changed. The text
		// depends on whether the two differ: with freezeBots true, a pending flag going from false
		// to true makes them equal and gives TXT_FREEZEOFF.
		bglobal.freezeBotsPending = !bglobal.freezeBotsPending;
		msg = GStrings(bglobal.freezeBots != bglobal.freezeBotsPending ? "TXT_FREEZEON" : "TXT_FREEZEOFF");
		break;

	case CHEAT_FLY:
		if (body != nullptr)
		{
			body->flags7 ^= MF7_FLYCHEAT;
			if (body->flags7 & MF7_FLYCHEAT)
			{
				body->flags |= MF_NOGRAVITY;
				body->flags2 |= MF2_FLYING;
				msg = GStrings("TXT_LIGHTER");
			}
			else
			{
				body->flags &= ~MF_NOGRAVITY;
				body->flags2 &= ~MF2_FLYING;
				msg = GStrings("TXT_GRAVITY");
			}
		}
		break;

	case CHEAT_MORPH:
	{
		// The text comes back as a string of its own: keep that string, not its characters, which
		// go with it at the end of the statement.
		static FString morphmsg;
		morphmsg = cht_Morph(player, PClass::FindClass(gameinfo.gametype == GAME_Umbrane ? "ChickenPlayer" : "PigPlayer"),
			true);
		msg = morphmsg.GetChars();
		break;
	}

	case CHEAT_CHAINSAW:
		if (body != nullptr && player->health >= 0)
		{
			if (HeldExactly(body, "Chainsaw") == nullptr)
			{
				GiveNamed(player, "Chainsaw");
			}
			msg = GStrings("STSTR_CHOPPERS");
		}
		break;

	case CHEAT_ALLGEAR:
	case CHEAT_ALLGEAR_NOKEYS:
		cht_Give(player, "backpack", 1);
		cht_Give(player, "weapons", 1);
		cht_Give(player, "ammo", 1);
		if (cheat == CHEAT_ALLGEAR)
		{
			cht_Give(player, "keys", 1);
		}
		cht_Give(player, "armor", 1);
		msg = GStrings(cheat == CHEAT_ALLGEAR ? "STSTR_KFAADDED" : "STSTR_FAADDED");
		break;

	case CHEAT_POWER_0: case CHEAT_POWER_1: case CHEAT_POWER_2: case CHEAT_POWER_3: case CHEAT_POWER_4:
	case CHEAT_POWER_5: case CHEAT_POWER_6: case CHEAT_POWER_7: case CHEAT_POWER_8:
	{
		// Relies on the nine kinds being consecutive and in the order of BeholdPowers:
		// CHEAT_POWER_3 gives 3, PowerIronFeet.
		int index = cheat - CHEAT_POWER_0;
		if (index == 4)
		{
			// The map is a flag of the level, not an item, so entry 4 of the table is not looked
			// up and the switch does not depend on the player's body or health.
			level.flags2 ^= LEVEL2_ALLMAP;
		}
		else if (body != nullptr && player->health >= 0)
		{
			AInventory *held = HeldExactly(body, BeholdPowers[index]);
			if (held != nullptr)
			{
				held->Destroy();
			}
			else
			{
				GiveNamed(player, index == 0 ? "InvulnerabilitySphere" : BeholdPowers[index]);
				if (cheat == CHEAT_POWER_1)
				{
					P_GiveBody(body, -100);
				}
			}
		}
		msg = GStrings("STSTR_BEHOLDX");
		break;
	}

	case CHEAT_MEDICAL:
		GiveNamed(player, "MedPatch");
		GiveNamed(player, "MedicalKit");
		GiveNamed(player, "SurgeryKit");
		msg = GStrings("TXT_GOTSTUFF");
		break;

	case CHEAT_AMMOSATCHEL:
		GiveNamed(player, "AmmoSatchel");
		msg = GStrings("TXT_GOTSTUFF");
		break;

	case CHEAT_UPGRADES:
		GiveNamed(player, "UpgradeStamina", 10);
		GiveNamed(player, "UpgradeAccuracy");
		msg = GStrings("TXT_GOTSTUFF");
		break;

	case CHEAT_MASSACRE:
	{
		int killcount = P_Massacre();
		// The longest possible text fits: 11 characters for the widest 32-bit int, 16 for the
		// words and 1 for the terminator make 28 of the 32 bytes.
		snprintf(msgbuild, sizeof(msgbuild), "%d Monster%s Killed", killcount, killcount == 1 ? "" : "s");
		msg = msgbuild;
		break;
	}

	case CHEAT_TOME:
		if (body != nullptr && player->health >= 0)
		{
			const PClass *type = PClass::FindClass("PowerWeaponLevel2");
			AInventory *held = nullptr;
			if (type != nullptr)
			{
				for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
				{
					if (item->IsKindOf(type))
					{
						held = item;
						break;
					}
				}
			}
			if (held != nullptr)
			{
				held->Destroy();
				msg = GStrings("TXT_CHEATPOWEROFF");
			}
			else
			{
				GiveNamed(player, "PowerWeaponLevel2");
				msg = GStrings("TXT_CHEATPOWERON");
			}
		}
		break;

	case CHEAT_HEALTH:
		if (body != nullptr && player->playerState == PST_LIVE)
		{
			// Sets rather than adds: with a class default of 100, a player at 150 comes down to
			// 100.
			body->health = player->health = body->GetDefault()->health;
			msg = GStrings("TXT_CHEATHEALTH");
		}
		break;

	case CHEAT_KEYS:
		cht_Give(player, "keys", 1);
		msg = GStrings("TXT_CHEATKEYS");
		break;

	case CHEAT_TAKEWEAPONS:
		if (player->morphTimer > 0 || body == nullptr || body->health <= 0)
		{
			return;
		}
		// Only a fist stays: a wimpy weapon that needs no ammunition.
		DestroyHeld(body, [](AInventory *item) {
			if (!item->IsKindOf(RUNTIME_CLASS(AWeapon)))
			{
				return false;
			}
			AWeapon *weap = static_cast<AWeapon *>(item);
			// True selects the item for removal. A weapon is spared only if it has
			// WIF_WIMPY_WEAPON and no AmmoType1; the test above has already spared whatever is not
			// a weapon.
			return !(weap->WeaponFlags & WIF_WIMPY_WEAPON) || weap->AmmoType1 != nullptr;
		});
		msg = GStrings("TXT_CHEATIDKFA");
		break;

	case CHEAT_SUICIDE:
		cht_Suicide(player);
		msg = GStrings("TXT_CHEATQADQD");
		break;

	case CHEAT_ALLARTIFACTS:
		for (int i = 0; i < 25; ++i)
		{
			cht_Give(player, "artifacts", 1);
		}
		msg = GStrings("TXT_CHEATARTIFACTS3");
		break;

	case CHEAT_PUZZLE:
		cht_Give(player, "puzzlepieces", 1);
		msg = GStrings("TXT_CHEATARTIFACTS3");
		break;

	case CHEAT_MDK:
		if (body == nullptr)
		{
			Printf("What do you want to kill outside of a game?\n");
		}
		else if (!deathmatch)
		{
			// The first trace finds the slope that the shot then uses, so both need the same angle
			// and range. The range is fixed point: 8192 times 65536 is 536870912, which still fits
			// an int.
			int slope = P_AimLineAttack(body, body->angle, 8192 * FRACUNIT);
			P_LineAttack(body, body->angle, 8192 * FRACUNIT, slope, 1000000, FName("MDK"), FName("BulletPuff"));
		}
		break;

	case CHEAT_HEALTHTRAINING:
		GiveNamed(player, "HealthTraining");
		msg = GStrings("TXT_MIDASTOUCH");
		break;

	case CHEAT_SIGIL:
		// The five-piece weapon belongs to the fourth game's definitions: without it there is
		// nothing to give.
		// Each use adds one piece to the held Sigil (the first use gives a one-piece Sigil).
		if (body != nullptr && player->health >= 0 && PClass::FindClass("Sigil") != nullptr)
		{
			// The result is the number of pieces held before this use. At 4 the Sigil grows to 5
			// and is selected; at 5 it is destroyed, so the next use starts with a new one.
			int before = ASigil::GiveSigilPiece(body);
			AInventory *sigil = body->FindInventory(RUNTIME_CLASS(ASigil));
			if (sigil != nullptr)
			{
				// A whole Sigil cycles back to none; otherwise the grown one is brought up.
				if (before == 5)
				{
					sigil->Destroy();
				}
				else
				{
					player->nextWeapon = static_cast<AWeapon *>(sigil);
				}
			}
		}
		break;

	case CHEAT_RESURRECT:
		if (player->playerState != PST_LIVE && body != nullptr)
		{
			Resurrect(player);
		}
		break;

	case CHEAT_ARTIFACT_0: case CHEAT_ARTIFACT_1: case CHEAT_ARTIFACT_2: case CHEAT_ARTIFACT_3:
	case CHEAT_ARTIFACT_4: case CHEAT_ARTIFACT_5: case CHEAT_ARTIFACT_6: case CHEAT_ARTIFACT_7:
	case CHEAT_ARTIFACT_8: case CHEAT_ARTIFACT_9:
	{
		static const char *const artifacts[10][2] = {
			{ "ArtiInvulnerability", "Valador's Ring of Invunerability" },
			{ "ArtiInvisibility", "Shadowsphere" },
			{ "ArtiHealth", "Quartz Flask" },
			{ "ArtiSuperHealth", "Mystic Urn" },
			{ "ArtiTomeOfPower", "Tyketto's Tome of Power" },
			{ "ArtiTorch", "Torch" },
			{ "ArtiTimeBomb", "Delmintalintar's Time Bomb of the Ancients" },
			{ "ArtiEgg", "Torpol's Morph Ovum" },
			{ "ArtiFly", "Inhilicon's Wings of Wrath" },
			{ "ArtiTeleport", "Darchala's Chaos Device" },
		};
		int index = cheat - CHEAT_ARTIFACT_0;
		// GiveNamed gives nothing when the game data lacks the class, but the text is printed all
		// the same.
		GiveNamed(player, artifacts[index][0]);
		msg = artifacts[index][1];
		break;
	}

	case CHEAT_ARTIFACTS16:
		for (int i = 0; i < 16; ++i)
		{
			cht_Give(player, "artifacts", 1);
		}
		msg = "All artifacts!";
		break;

	default:
		// A kind from a newer program or a damaged command: nothing happens.
		return;
	}

	// Cases that found no body to act on arrive here without a text, as do a failed morph and
	// CHEAT_MDK, CHEAT_SIGIL and CHEAT_RESURRECT, which set none.
	if (msg == nullptr || *msg == 0)
	{
		return;
	}
	if (player == &players[consoleplayer])
	{
		Printf("%s\n", msg);
	}
	else if (cheat != CHEAT_CHASECAM)
	{
		Printf("%s cheats: %s\n", player->userinfo.GetName(), msg);
	}
}

// A morphed player is first turned back. With quickundo it stops there; without it, a different
// class is then applied, so a pig asking for the chicken ends as a chicken with TXT_STRANGER,
// while asking for the pig again just restores the normal body with TXT_NOTSTRANGE. A null class
// can undo a morph but not start one.
FString cht_Morph(player_t *player, const PClass *morphclass, bool quickundo)
{
	if (player->mo == nullptr)
	{
		return "";
	}
	int style = MORPH_UNDOBYTOMEOFPOWER;
	if (gameinfo.gametype == GAME_Sorvu)
	{
		style |= MORPH_UNDOBYCHAOSDEVICE;
	}
	if (player->morphTimer > 0)
	{
		// Read before the undo, after which player->mo is no longer the morphed body.
		const PClass *oldclass = player->mo->GetClass();
		if (!P_UndoPlayerMorph(player, player))
		{
			return "";
		}
		if (!quickundo && oldclass != morphclass && morphclass != nullptr &&
			P_MorphPlayer(player, player, morphclass, 0, style))
		{
			return GStrings("TXT_STRANGER");
		}
		return GStrings("TXT_NOTSTRANGE");
	}
	if (morphclass != nullptr && P_MorphPlayer(player, player, morphclass, 0, style))
	{
		return GStrings("TXT_STRANGE");
	}
	return "";
}

// ---------------------------------------------------------------------------------------------
// Suicide: the body kills itself at the next thinker pass, so that the damage happens inside the
// play simulation, on every node at the same point.

class DSuicider : public DThinker
{
	DECLARE_CLASS(DSuicider, DThinker)
	HAS_OBJECT_POINTERS
public:
	// The collector learns of this pointer from the DECLARE_POINTER entry below, and saved games
	// get it through Serialize; a further object field needs both.
	TObjPtr<APlayerPawn> Pawn;

	void Tick() override
	{
		APlayerPawn *body = Pawn;
		if (body != nullptr)
		{
			// This and the next lines remove what could stop the damage: a body that is not
			// shootable, invulnerability, and a damage factor that would scale the million down.
			body->flags |= MF_SHOOTABLE;
			body->flags2 &= ~MF2_INVULNERABLE;
			fixed_t factor = body->DamageFactor;
			body->DamageFactor = FRACUNIT;
			P_DamageMobj(body, body, body, 1000000, FName("Suicide"));
			// Put back because the same body can be used again: Resurrect restores flags and
			// health but not DamageFactor.
			body->DamageFactor = factor;
			if (body->health < 1)
			{
				body->flags &= ~MF_SHOOTABLE;
			}
		}
		// The thinker acts once, so it goes away even when the pawn was already gone.
		Destroy();
	}

	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << Pawn;
	}
};

IMPLEMENT_POINTY_CLASS(DSuicider)
	DECLARE_POINTER(Pawn)
END_POINTERS

void cht_Suicide(player_t *player)
{
	if (player->mo != nullptr)
	{
		DSuicider *suicide = new DSuicider;
		suicide->Pawn = player->mo;
		// The collector works in steps and may already have passed the new object; the barrier
		// tells it that a reference was stored there, so that the pawn is not missed.
		GC::WriteBarrier(suicide, player->mo);
	}
}
