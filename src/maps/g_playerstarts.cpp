// Player slots inside a game: starts, respawning, leaving, new lives and the body queue.

#include "g_playerstarts.h"
#include "gamedef.h"
#include "objptrfix.h"
#include "a_morph.h"
#include "a_pickups.h"
#include "r_translate.h"
#include "skins.h"
#include "b_bot.h"

#include <limits.h>

#include "cmdlib.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "m_random.h"
#include "p_map.h"
#include "p_mapthings.h"
#include "p_maputl.h"
#include "p_acs.h"
#include "p_actoreffects.h"
#include "sbar.h"
#include "r_state.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "printing.h"
#include "r_defs.h"
#include "renderstyle.h"
#include "tarray.h"
#include "tflags.h"

EXTERN_CVAR(Int, dmflags);

CVAR(Bool, pistolstart, false, CVF_ARCHIVE | CVF_GLOBAL);

static FRandom pr_dmspawn("DMSpawn");
static FRandom pr_pspawn("PlayerSpawn");

AActor *bodyque[BODYQUESIZE];
int bodyqueslot;
FString BackupSaveName;
FString savename;

// The bodies and cameras of the player slots and the queued bodies are roots of the collector:
// they keep their actors alive, and a pointer to an actor that was destroyed (a level freed,
// a body removed) reads null afterwards instead of pointing at freed memory.
namespace
{
	void MarkPlayers()
	{
		for (player_t &p : players)
		{
			p.PropagateMark();
		}
	}

	void MarkBodyQueue()
	{
		for (AActor *&body : bodyque)
		{
			GC::Mark(body);
		}
	}

	// A body that is swapped for another (a morph, a body carried to the next map) keeps its
	// place in the corpse queue.
	size_t SubstituteBodyQueue(DObject *old, DObject *notOld)
	{
		size_t changed = 0;
		for (AActor *&body : bodyque)
		{
			changed += FixObjPointer(body, old, notOld);
		}
		return changed;
	}

	// What the sectors point at (the noise target, sky viewpoints, sector action, movers, lighting)
	// follows an object that is replaced.
	size_t SubstituteSectors(DObject *old, DObject *notOld)
	{
		size_t changed = 0;
		for (int i = 0; sectors != nullptr && i < numsectors; ++i)
		{
			sector_t &sec = sectors[i];
			changed += FixObjPointer(sec.SoundTarget, old, notOld);
			changed += FixObjPointer(sec.SkyBoxes[sector_t::ceiling], old, notOld);
			changed += FixObjPointer(sec.SkyBoxes[sector_t::floor], old, notOld);
			changed += FixObjPointer(sec.SecActTarget, old, notOld);
			changed += FixObjPointer(sec.floordata, old, notOld);
			changed += FixObjPointer(sec.ceilingdata, old, notOld);
			changed += FixObjPointer(sec.lightingdata, old, notOld);
		}
		return changed;
	}

	struct FPlayerRoots
	{
		FPlayerRoots()
		{
			GC::AddRootMarker(GC::ROOT_Players, MarkPlayers);
			GC::AddRootMarker(GC::ROOT_BodyQueue, MarkBodyQueue);
			DObject::AddPointerSubstituter(SUBST_BodyQueue, SubstituteBodyQueue);
			DObject::AddPointerSubstituter(SUBST_Sectors, SubstituteSectors);
		}
	} PlayerRoots;
}

void G_ResetBodyQueue()
{
	bodyqueslot = 0;
	for (AActor *&body : bodyque)
	{
		body = nullptr;
	}
}

void G_QueueBody(AActor *body)
{
	int modslot = bodyqueslot % BODYQUESIZE;
	if (bodyqueslot >= BODYQUESIZE && bodyque[modslot] != nullptr)
	{
		bodyque[modslot]->Destroy();
	}
	bodyque[modslot] = body;
	if (body != nullptr)
	{
		// The corpse keeps the colours it had when its player moves on to a new body.
		int kind = GetTranslationType(int(body->Translation));
		if (kind == TRANSLATION_Players || kind == TRANSLATION_PlayersExtra)
		{
			FRemapTable *source = TranslationToTable(int(body->Translation));
			FRemapTable *corpse = TranslationToTable(TRANSLATION(TRANSLATION_PlayerCorpses, modslot));
			if (source != nullptr && corpse != nullptr)
			{
				*corpse = *source;
				body->Translation = TRANSLATION(TRANSLATION_PlayerCorpses, modslot);
			}
		}
		int skinnum = body->player != nullptr ? body->player->userinfo.GetSkin() : 0;
		const FPlayerSkin *skin = R_SkinOf(skinnum);
		if (skinnum != 0 && skin != nullptr && !(body->flags4 & MF4_NOSKIN))
		{
			const AActor *def = body->GetDefault();
			if (def->scaleX != 0) body->scaleX = fixed_t(int64_t(body->scaleX) * skin->ScaleX / def->scaleX);
			if (def->scaleY != 0) body->scaleY = fixed_t(int64_t(body->scaleY) * skin->ScaleY / def->scaleY);
		}
	}
	++bodyqueslot;
}

// The height a player at the start stands at: the start's z only when the map asks for it.
static fixed_t StartHeight(const FPlayerStart *start)
{
	fixed_t z = (level.flags & LEVEL_USEPLAYERSTARTZ) ? start->z : 0;
	if (gamesubsectors != nullptr)
	{
		z += P_PointInSector(start->x, start->y)->floorplane.ZatPoint(start->x, start->y);
	}
	return z;
}

bool G_CheckSpot(int playernum, FPlayerStart *start)
{
	if (start == nullptr || start->type == 0)
	{
		return false;
	}
	fixed_t x = start->x, y = start->y;
	fixed_t z = StartHeight(start);
	AActor *body = players[playernum].mo;
	if (body == nullptr)
	{
		// Without a body only another player's body standing exactly there blocks the start.
		for (int i = 0; i < playernum; ++i)
		{
			if (players[i].mo != nullptr && players[i].mo->x == x && players[i].mo->y == y)
			{
				return false;
			}
		}
		return true;
	}
	fixed_t oldz = body->z;
	ActorFlags oldflags = body->flags;
	body->z = z;
	body->flags |= MF_SOLID;
	bool ok = P_CheckPosition(body, x, y);
	body->flags = oldflags;
	body->z = oldz;
	return ok;
}

// The smallest distance from the start to a living player's body; INT_MAX when there is none.
static fixed_t PlayersRangeFromSpot(const FPlayerStart *spot)
{
	fixed_t closest = INT_MAX;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i] || players[i].mo == nullptr || players[i].health <= 0)
		{
			continue;
		}
		fixed_t distance = players[i].mo->AproxDistance(spot->x, spot->y, nullptr);
		if (distance < closest)
		{
			closest = distance;
		}
	}
	return closest;
}

static FPlayerStart *SelectFarthestDeathmatchSpot(size_t selections)
{
	fixed_t bestdistance = 0;
	FPlayerStart *bestspot = nullptr;
	for (size_t i = 0; i < selections; ++i)
	{
		fixed_t distance = PlayersRangeFromSpot(&deathmatchstarts[i]);
		if (distance > bestdistance)
		{
			bestdistance = distance;
			bestspot = &deathmatchstarts[i];
		}
	}
	return bestspot;
}

static FPlayerStart *SelectRandomDeathmatchSpot(int playernum, unsigned int selections)
{
	unsigned int i = 0;
	for (int j = 0; j < 20; ++j)
	{
		i = pr_dmspawn() % selections;
		if (G_CheckSpot(playernum, &deathmatchstarts[i]))
		{
			return &deathmatchstarts[i];
		}
	}
	// Every try was blocked: the last one tried is used anyway.
	return &deathmatchstarts[i];
}

void G_DeathMatchSpawnPlayer(int playernum)
{
	unsigned int selections = deathmatchstarts.Size();
	if (selections < 1)
	{
		I_Error("No deathmatch starts");
	}
	FPlayerStart *spot;
	if ((dmflags & DF_SPAWN_FARTHEST) && players[playernum].mo != nullptr)
	{
		spot = SelectFarthestDeathmatchSpot(selections);
	}
	else
	{
		spot = SelectRandomDeathmatchSpot(playernum, selections);
	}
	if (spot == nullptr)
	{
		spot = G_PickPlayerStart(playernum, 1);
		if (!G_CheckSpot(playernum, spot))
		{
			spot = SelectRandomDeathmatchSpot(playernum, selections);
			if (spot == nullptr)
			{
				spot = playerstarts[0].type != 0 ? &playerstarts[0] : &deathmatchstarts[0];
			}
		}
	}
	AActor *mo = P_SpawnPlayer(spot, playernum);
	if (mo != nullptr)
	{
		P_PlayerStartStomp(mo, false);
	}
}

FPlayerStart *G_PickPlayerStart(int playernum, int flags)
{
	if (AllPlayerStarts.Size() == 0)
	{
		return nullptr;
	}
	if ((level.flags2 & LEVEL2_RANDOMPLAYERSTARTS) || (flags & 1) || playerstarts[playernum].type == 0)
	{
		if (!(flags & 2))
		{
			TArray<FPlayerStart *> good;
			for (unsigned int i = 0; i < AllPlayerStarts.Size(); ++i)
			{
				if (G_CheckSpot(playernum, &AllPlayerStarts[i]))
				{
					good.Push(&AllPlayerStarts[i]);
				}
			}
			if (good.Size() > 0)
			{
				return good[pr_pspawn(good.Size())];
			}
		}
		return &AllPlayerStarts[pr_pspawn(AllPlayerStarts.Size())];
	}
	return &playerstarts[playernum];
}

void G_DoReborn(int playernum, bool)
{
	player_t &player = players[playernum];
	if (!multiplayer && !(level.flags2 & LEVEL2_ALLOWRESPAWN))
	{
		cluster_info_t *cluster = FindClusterInfo(level.cluster);
		bool hub = cluster != nullptr && (cluster->flags & CLUSTER_HUB);
		bool reload = BackupSaveName.Len() > 0 && FileExists(BackupSaveName.GetChars());
		if (reload && pistolstart && !hub && gameinfo.gametype != 0)
		{
			reload = false;
		}
		if (reload)
		{
			savename = BackupSaveName;
			gameaction = ga_autoloadgame;
		}
		else
		{
			// Restart the map; a demo being played back keeps playing.
			bool playback = demoplayback;
			BackupSaveName = "";
			G_InitNew(level.MapName.GetChars(), false);
			demoplayback = playback;
		}
		return;
	}

	if (player.mo != nullptr)
	{
		G_QueueBody(player.mo);
		player.mo->player = nullptr;
	}
	if (deathmatch)
	{
		G_DeathMatchSpawnPlayer(playernum);
		return;
	}
	FPlayerStart *start = &playerstarts[playernum];
	if ((level.flags2 & LEVEL2_RANDOMPLAYERSTARTS) || start->type == 0 || !G_CheckSpot(playernum, start))
	{
		start = G_PickPlayerStart(playernum, 1);
	}
	if (start == nullptr)
	{
		return;
	}
	AActor *mo = P_SpawnPlayer(start, playernum);
	if (mo != nullptr)
	{
		P_PlayerStartStomp(mo, true);
	}
}

void G_DoPlayerPop(int playernum)
{
	player_t &player = players[playernum];
	playeringame[playernum] = false;
	if (deathmatch)
	{
		Printf("%s left the game with %d frags\n", player.userinfo.GetName(), player.fragCount);
	}
	else
	{
		Printf("%s left the game\n", player.userinfo.GetName());
	}

	AActor *body = player.mo;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && body != nullptr && players[i].camera == body)
		{
			players[i].camera = players[i].mo;
			if (i == consoleplayer && StatusBar != nullptr)
			{
				StatusBar->AttachToPlayer(&players[i]);
			}
		}
	}
	// The leaving body's scripts end; the map's disconnect scripts learn who left. Without a body
	// there are none of its own: the scripts no actor started are the map's.
	if (body != nullptr)
	{
		FBehavior::StaticStopMyScripts(body);
	}
	FBehavior::StaticStartTypedScripts(SCRIPT_Disconnect, body, true, playernum, true);
	if (body != nullptr)
	{
		P_DisconnectEffect(body);
		body->player = nullptr;
		body->Destroy();
		if (!(body->ObjectFlags & OF_EuthanizeMe))
		{
			body->Destroy();
		}
		player.mo = nullptr;
		player.camera = nullptr;
	}
	player.playerState = PST_LIVE;
}

void G_PlayerReborn(int playernum)
{
	player_t *p = &players[playernum];

	// What lives across lives.
	int frags[MAXPLAYERS];
	memcpy(frags, p->frags, sizeof(frags));
	int fragcount = p->fragCount;
	int killcount = p->killCount, itemcount = p->itemCount, secretcount = p->secretCount;
	BYTE classIndex = p->classIndex;
	userinfo_t userinfo = std::move(p->userinfo);
	APlayerPawn *actor = p->mo;
	int chasecam = p->cheatFlags & CF_CHASECAM;
	const PClass *bodyClass = p->bodyClass;
	FString logText = p->logText;
	DBot *bot = p->bot;
	// The right to change the game's settings belongs to the player, not to the life: without it
	// the game's host would lose the right at its first spawn.
	bool settingsController = p->settingsController;

	p->~player_t();
	::new(p) player_t;

	memcpy(p->frags, frags, sizeof(p->frags));
	p->fragCount = fragcount;
	p->killCount = killcount;
	p->itemCount = itemcount;
	p->secretCount = secretcount;
	p->classIndex = classIndex;
	p->userinfo = std::move(userinfo);
	p->mo = actor;
	p->cheatFlags |= chasecam;
	p->bodyClass = bodyClass;
	p->logText = logText;
	p->bot = bot;
	p->settingsController = settingsController;
	if (bot != nullptr)
	{
		// The brain starts afresh with the new life but keeps its skill.
		botskill_t skill = bot->skill;
		bot->Clear();
		bot->player = p;
		bot->skill = skill;
	}

	p->health = actor != nullptr ? actor->health : 0;
	p->oldButtons = ~0u;
	p->lastUserButtons = ~0u;
	p->attackHeld = true;
	p->useHeld = true;
	p->playerState = PST_LIVE;
	if (actor != nullptr && gamestate != GS_TITLELEVEL)
	{
		actor->SetupWeaponSlots();
		actor->GiveDefaultInventory();
		p->heldWeapon = p->nextWeapon;
	}
}

void G_PlayerFinishLevel(int playernum, int mode, int flags)
{
	player_t *p = &players[playernum];
	if (p->mo == nullptr)
	{
		return;
	}
	// A morph never outlasts its level. Forced: the real body must come back even where it would
	// not fit.
	if (p->morphTimer != 0)
	{
		P_UndoPlayerMorph(p, p, 0, true);
	}

	// Power-ups end with the level, but for those that say they last beyond it.
	for (AInventory *item = p->mo->Inventory; item != nullptr; )
	{
		AInventory *next = item->Inventory;
		if (item->IsKindOf(RUNTIME_CLASS(APowerup)))
		{
			const bool persistent = !deathmatch && (item->ItemFlags & IF_PERSISTENTPOWER);
			const bool staysInHub = !deathmatch && mode == 0 && (item->ItemFlags & IF_HUBPOWER);
			if (!persistent && !staysInHub)
			{
				APlayerPawn *owner = p->mo;
				item->Destroy();
				if (p->mo != owner)
				{
					// Ending a morph power-up that the undo above could not end (an invulnerable
					// morph) swaps the body, and the whole inventory moves with it: walk it anew.
					if (p->mo == nullptr) return;
					next = p->mo->Inventory;
				}
			}
		}
		item = next;
	}
	// The undo may have given the player his own body back.
	APlayerPawn *body = p->mo;

	// A powered weapon whose power just ended would otherwise be lowered on the next map only to
	// bring up its own plain sister.
	if (p->heldWeapon != nullptr && (p->heldWeapon->WeaponFlags & WIF_POWERED_UP)
		&& p->heldWeapon->SisterWeapon == p->nextWeapon)
	{
		p->heldWeapon = p->nextWeapon;
	}

	// The body's look returns to its class's.
	AActor *def = body->GetDefault();
	body->flags = (body->flags & ~MF_SHADOW) | (def->flags & MF_SHADOW);
	body->RenderStyle = def->RenderStyle;
	body->alpha = def->alpha;

	// No flash, tint or special view carries over.
	p->extraLight = 0;
	p->fixedColormap = -1;
	p->fixedLightLevel = -1;
	p->damageCount = 0;
	p->bonusCount = 0;
	p->poisonCount = 0;
	p->inventoryTics = 0;

	// Leaving the hub strips what only counts within it (keys among others).
	if (mode != 0)
	{
		for (AInventory *item = body->Inventory; item != nullptr; )
		{
			AInventory *next = item->Inventory;
			if (item->InterHubAmount < 1)
			{
				item->Destroy();
				// Taking one item may take another with it (a weapon its sister): when that was the
				// next one, it left the list with no link onward, so the walk starts again.
				if (next != nullptr && next->Owner != body)
				{
					next = body->Inventory;
				}
			}
			item = next;
		}
	}
	// Leaving hubs altogether cuts carried stock down to what may travel.
	if (mode == 2 && !(level.flags2 & LEVEL2_KEEPFULLINVENTORY))
	{
		for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory)
		{
			if ((item->ItemFlags & IF_INVBAR) && item->Amount > item->InterHubAmount)
			{
				item->Amount = item->InterHubAmount;
			}
		}
	}

	if (p->playerState != PST_DEAD)
	{
		if (flags & 0x20)
		{
			p->health = body->health = body->SpawnHealth();
		}
		if (flags & 0x02)
		{
			body->ClearInventory();
			body->GiveDefaultInventory();
		}
	}
}
