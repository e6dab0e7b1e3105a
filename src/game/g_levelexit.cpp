// Level exits, hubs and travel (see g_levelexit.h).

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "g_levelexit.h"
#include "gamedef.h"
#include "m_clampint.h"
#include "a_pickups.h"
#include "actor.h"
#include "am_map.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_net.h"
#include "v_text.h"
#include "d_main.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "name.h"
#include "wi_stuff.h"
#include "b_bot.h"
#include "g_game.h"
#include "g_hub.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "g_snapshot.h"
#include "gi.h"
#include "info.h"
#include "intermission.h"
#include "p_acs.h"
#include "p_mapthings.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "r_main.h"
#include "statistics.h"
#include "textures.h"
#include "dobject.h"
#include "dobjtype.h"
#include "printing.h"
#include "tmap.h"

// Takes the players from a finished level to the next one in stages linked by gameaction.
// G_ChangeLevel resolves the destination into nextlevel and asks for ga_completed; G_DoCompleted
// then gathers the statistics in wminfo, saves or drops hub state and shows the intermission or
// goes straight to G_WorldDone. G_WorldDone picks the text screen or end sequence, and
// G_DoWorldDone loads the map. Around that load, G_StartTravel must take the living players'
// bodies out of the old map before it goes, and G_FinishTravel puts them into the new one.
// nextlevel, startpos, changeflags and wminfo carry the state between the stages.
EXTERN_CVAR(Int, dmflags);

// Holds either a map name or an end sequence name, so test it with IsEndSequence before treating
// it as a map.
FString nextlevel;
int startpos;
// Raised only while G_ChangeLevel starts the unloading scripts, so that an exit requested from
// inside that call is refused instead of re-entering the function.
bool unloading;
wbstartstruct_t wminfo;

static bool IsEndSequence(const char *name)
{
	// Tests only the six-character prefix, with case. The digits behind it are left to
	// G_EndSequenceName, which gives None for a malformed name.
	return strncmp(name, "enDSeQ", 6) == 0;
}

//==========================================================================
//
// Requests
//
//==========================================================================

void G_ChangeLevel(const char *levelname, int position, int flags, int nextSkill)
{
	if (unloading)
	{
		Printf(TEXTCOLOR_RED "Unloading scripts cannot exit the level again.\n");
		return;
	}
	// The first request wins: until G_DoCompleted clears gameaction, a second exit must not
	// replace the destination, start position or flags already stored.
	if (gameaction == ga_completed)
	{
		return;
	}

	level_info_t *nextinfo = nullptr;
	// An empty destination ends the game. The level's own end sequence is used if NextMap names
	// one, otherwise the game's default one.
	if (levelname == nullptr || *levelname == 0)
	{
		if (IsEndSequence(level.NextMap.GetChars()))
		{
			nextlevel = level.NextMap;
		}
		else
		{
			// The name index is written as at least four hexadecimal digits, the form
			// G_EndSequenceName reads back: index 300 becomes "enDSeQ012c".
			nextlevel.Format("enDSeQ%04x", int(gameinfo.DefaultEndSequence.GetIndex()));
		}
	}
	else if (IsEndSequence(levelname))
	{
		nextlevel = levelname;
	}
	else
	{
		// CheckWarpTransMap rewrites its argument in place, so it works on a copy and levelname
		// keeps the name as requested.
		FString reallevelname = levelname;
		CheckWarpTransMap(reallevelname, true);
		nextinfo = FindLevelInfo(reallevelname.GetChars(), false);
		if (nextinfo != nullptr)
		{
			level_info_t *redirect = nextinfo->CheckLevelRedirect();
			if (redirect != nullptr)
			{
				nextinfo = redirect;
			}
			nextlevel = nextinfo->MapName;
		}
		else
		{
			// A name without a definition is kept as it was given, and nextinfo stays null. Such a
			// change gets no next cluster and skips the reset flags below.
			nextlevel = levelname;
		}
	}

	if (nextSkill != -1)
	{
		NextSkill = nextSkill;
	}
	if (flags & CHANGELEVEL_NOINTERMISSION)
	{
		// Set on the live level, not on its definition, so it affects this exit only.
		// G_DoCompleted reads it to skip the statistics screen.
		level.flags |= LEVEL_NOINTERMISSION;
	}

	cluster_info_t *thiscluster = FindClusterInfo(level.cluster);
	if (thiscluster == nullptr)
	{
		thiscluster = &TheDefaultClusterInfo;
	}
	cluster_info_t *nextcluster = nextinfo != nullptr ? FindClusterInfo(nextinfo->cluster) : nullptr;

	startpos = position;
	gameaction = ga_completed;

	// Resets apply on every change to a defined map except one inside a single hub. If the current
	// cluster has no definition, thiscluster is the default record, which FindClusterInfo does not
	// give for nextcluster unless it is the same record, so the change normally counts as leaving.
	if (nextinfo != nullptr && (thiscluster != nextcluster || !(thiscluster->flags & CLUSTER_HUB)))
	{
		if ((nextinfo->flags2 & LEVEL2_RESETINVENTORY) || pistolstart)
		{
			flags |= CHANGELEVEL_RESETINVENTORY;
		}
		if (nextinfo->flags2 & LEVEL2_RESETHEALTH)
		{
			flags |= CHANGELEVEL_RESETHEALTH;
		}
	}
	// Stored after the reset bits are added. G_DoCompleted hands the value to G_PlayerFinishLevel,
	// and G_FinishTravel later tests it for CHANGELEVEL_KEEPFACING.
	changeflags = flags;

	bglobal.End();

	unloading = true;
	FBehavior::StaticStartTypedScripts(SCRIPT_Unloading, nullptr, false, 0, true);
	unloading = false;

	STAT_ChangeLevel(nextlevel.GetChars());

	if (thiscluster->flags & CLUSTER_HUB)
	{
		// Apart from deathmatch, these are the changes for which G_DoCompleted goes on without a
		// statistics screen.
		if ((level.flags & LEVEL_NOINTERMISSION) ||
			(nextcluster == thiscluster && !(thiscluster->flags & CLUSTER_ALLOWINTERMISSION)))
		{
			NoWipe = 35;
		}
		D_DrawIcon = "TELEICON";
	}

	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		player_t *player = &players[i];
		player->Uncrouch();
		// Dead players are brought back now where respawning is allowed, because G_StartTravel
		// leaves behind anyone whose health is 0 or less.
		if ((multiplayer || (level.flags2 & LEVEL2_ALLOWRESPAWN)) && !deathmatch && player->playerState == PST_DEAD)
		{
			player->bodyClass = nullptr;
			player->playerState = PST_REBORN;
			if (player->mo != nullptr && player->mo->special1 > 2)
			{
				player->mo->special1 = 0;
			}
			G_DoReborn(i, false);
		}
	}
}

const char *G_GetExitMap()
{
	return level.NextMap.GetChars();
}

const char *G_GetSecretExitMap()
{
	const char *nextmap = level.NextMap.GetChars();
	// The secret map counts only if its data can be found; otherwise the secret exit leads to the
	// normal next map.
	if (level.NextSecretMap.Len() > 0 && P_CheckMapData(level.NextSecretMap.GetChars()))
	{
		nextmap = level.NextSecretMap.GetChars();
	}
	return nextmap;
}

void G_ExitLevel(int position, bool keepFacing)
{
	// G_WorldDone reads this flag to choose the "Normal" exit text; the secret exit sets its own
	// flag, which is tested first.
	level.flags3 |= LEVEL3_EXITNORMALUSED;
	// A copy, because G_GetExitMap returns a pointer into level.NextMap, and the scripts run
	// during the change could alter that string.
	FString map = G_GetExitMap();
	G_ChangeLevel(map.GetChars(), position, keepFacing ? CHANGELEVEL_KEEPFACING : 0, -1);
}

void G_SecretExitLevel(int position)
{
	level.flags3 |= LEVEL3_EXITSECRETUSED;
	FString map = G_GetSecretExitMap();
	G_ChangeLevel(map.GetChars(), position, 0, -1);
}

//==========================================================================
//
// Completing the level
//
//==========================================================================

static FTexture *TitlePatch(level_info_t *info)
{
	// A null result means there is no title picture: no definition, no PName, or a name that
	// matches no texture.
	if (info == nullptr || info->PName.Len() == 0)
	{
		return nullptr;
	}
	FTextureID id = TexMan.GetTexture(info->PName.GetChars(), TEXUSE_Graphic, 1);
	return id.Exists() ? TexMan[id] : nullptr;
}

void G_DoCompleted()
{
	// Cleared first, so that the early returns below do not leave the request pending.
	gameaction = ga_nothing;
	if (gamestate == GS_DEMOSCREEN || gamestate == GS_FULLCONSOLE || gamestate == GS_STARTUP)
	{
		return;
	}
	// A title level has no statistics or travel: the next map is loaded directly.
	if (gamestate == GS_TITLELEVEL)
	{
		level.MapName = nextlevel;
		G_DoLoadLevel(startpos, false);
		startpos = 0;
		viewactive = true;
		return;
	}

	if (!(level.flags & LEVEL_CHANGEMAPCHEAT))
	{
		// FindLevelInfo falls back to the default definition here, so the result can be used
		// without a null test.
		FindLevelInfo(level.MapName.GetChars())->flags |= LEVEL_VISITED;
	}
	if (automapactive)
	{
		AM_Stop();
	}

	wminfo = wbstartstruct_t();
	// Clusters are stored less one and turned back below: cluster 5 becomes 4 here, and
	// nextEpisode + 1 gives 5 again for FindClusterInfo.
	wminfo.lastEpisode = level.cluster - 1;
	wminfo.lastNamePic = TitlePatch(FindLevelInfo(level.MapName.GetChars(), false));
	wminfo.lastMap = level.MapName;
	// With DF_SAME_LEVEL a deathmatch repeats the current map, unless the change came from the
	// change-map command.
	if (!deathmatch || !(dmflags & DF_SAME_LEVEL) || (level.flags & LEVEL_CHANGEMAPCHEAT))
	{
		level_info_t *nextinfo = FindLevelInfo(nextlevel.GetChars(), false);
		if (nextinfo == nullptr || IsEndSequence(nextlevel.GetChars()))
		{
			wminfo.nextMap = nextlevel;
			wminfo.nextNamePic = nullptr;
		}
		else
		{
			wminfo.nextMap = nextinfo->MapName;
			wminfo.nextNamePic = TitlePatch(nextinfo);
		}
	}
	else
	{
		wminfo.nextMap = wminfo.lastMap;
		wminfo.nextNamePic = wminfo.lastNamePic;
	}
	CheckWarpTransMap(wminfo.nextMap, true);
	// Written back because G_DoWorldDone loads nextlevel: a repeated deathmatch map or a resolved
	// warp name must reach it as well.
	nextlevel = wminfo.nextMap;
	wminfo.nextEpisode = FindLevelInfo(wminfo.nextMap.GetChars())->cluster - 1;
	wminfo.totalKills = level.total_monsters;
	wminfo.totalItems = level.total_items;
	wminfo.totalSecrets = level.total_secrets;
	wminfo.totalFrags = 0;
	// A map may give any number of seconds: past the range of int the par time saturates.
	wminfo.parTics = ClampToInt(double(level.partime) * 35);
	wminfo.suckHours = level.sucktime;
	wminfo.consoleNum = consoleplayer;
	wminfo.hubTics = level.totaltime;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		wbplayerstats_t &r = wminfo.results[i];
		r.present = playeringame[i];
		r.killCount = players[i].killCount;
		r.itemCount = players[i].itemCount;
		r.secretCount = players[i].secretCount;
		r.levelTics = level.time;
		// The size is that of the destination, so frags in player_t must have the same element
		// type and at least as many entries.
		memcpy(r.fragCounts, players[i].frags, sizeof(r.fragCounts));
		r.fragTotal = players[i].fragCount;
	}

	cluster_info_t *thiscluster = FindClusterInfo(level.cluster);
	cluster_info_t *nextcluster = FindClusterInfo(wminfo.nextEpisode + 1);
	int mode;
	// Mode 0 stays inside one hub, 1 enters a hub, 2 goes to a map outside hubs. The null test
	// keeps two undefined clusters from counting as the same hub. In deathmatch a move within a
	// hub gets mode 1, so its snapshots are not kept.
	if (thiscluster != nullptr && thiscluster == nextcluster && !deathmatch && (thiscluster->flags & CLUSTER_HUB))
	{
		mode = 0;
	}
	else if (nextcluster != nullptr && (nextcluster->flags & CLUSTER_HUB))
	{
		mode = 1;
	}
	else
	{
		mode = 2;
	}

	G_LeavingHub(mode, thiscluster, &wminfo);
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i])
		{
			G_PlayerFinishLevel(i, mode, changeflags);
		}
	}

	if (mode != 0)
	{
		G_ClearSnapshots();
		if (mode == 1)
		{
			P_ClearACSVars(false);
		}
		// The clocks may be zeroed only now, after wminfo has copied level.time and
		// level.totaltime and the players have finished the level.
		level.time = 0;
		level.maptime = 0;
	}
	else if (level.flags2 & LEVEL2_FORGETSTATE)
	{
		if (level.info != nullptr)
		{
			// Dropping an older snapshot as well makes a later visit start the map afresh, instead
			// of returning to a state saved earlier.
			level.info->ClearSnapshot();
		}
	}
	else
	{
		// Taken after G_PlayerFinishLevel has run for each player in the game, so the snapshot
		// holds what that call left behind.
		G_SnapshotLevel(true);
		FBehavior::StaticLockLevelVarStrings();
	}

	// Deathmatch always gets the statistics screen, even on a map marked for no intermission.
	if (!deathmatch && ((level.flags & LEVEL_NOINTERMISSION) ||
		(nextcluster == thiscluster && thiscluster != nullptr && (thiscluster->flags & CLUSTER_HUB) &&
		 !(thiscluster->flags & CLUSTER_ALLOWINTERMISSION))))
	{
		G_WorldDone();
		return;
	}
	gamestate = GS_INTERMISSION;
	viewactive = false;
	automapactive = false;
	WI_Start(&wminfo);
}

//==========================================================================
//
// After the statistics screen
//
//==========================================================================

// Starts the finale of an exit text entry.
static void StartExitText(const FExitText &ext, bool ending, FName sequence)
{
	// Music and its order come from the same source, the entry or the game's defaults, so that an
	// order is never paired with another source's lump. An exit text has no CD track, hence the
	// fixed -1 and 0.
	const char *music = (ext.flags & FExitText_HasMusic) ? ext.music.GetChars() : gameinfo.FinaleMusic.GetChars();
	int order = (ext.flags & FExitText_HasMusic) ? ext.musicorder : gameinfo.FinaleOrder;
	const char *backdrop = (ext.flags & FExitText_HasBackdrop) ? ext.backdrop.GetChars() : gameinfo.FinaleFlat.GetChars();
	F_StartFinale(music, order, -1, 0, backdrop, ext.text.GetChars(), false,
		(ext.flags & FExitText_BackdropIsPic) != 0, (ext.flags & FExitText_LookupText) != 0, ending, sequence);
}

static const FExitText *FindExitText(FName key)
{
	return level.info != nullptr ? level.info->ExitMapTexts.CheckKey(key) : nullptr;
}

void G_WorldDone()
{
	gameaction = ga_worlddone;
	// The change-map command goes straight to the new map, without text screens.
	if (level.flags & LEVEL_CHANGEMAPCHEAT)
	{
		return;
	}
	cluster_info_t *thiscluster = FindClusterInfo(level.cluster);
	if (thiscluster == nullptr)
	{
		thiscluster = &TheDefaultClusterInfo;
	}

	if (IsEndSequence(nextlevel.GetChars()))
	{
		FName endsequence = G_EndSequenceName(nextlevel.GetChars());
		if (endsequence == FName("Inter_Kestel"))
		{
			bool good = false;
			AActor *body = players[0].mo;
			// Either of the two quest items is enough for the good ending. Only the first player's
			// inventory is searched, and without a body the sad ending is chosen.
			for (int idx : { 24, 27 })
			{
				if (body != nullptr && QuestItemClasses[idx] != nullptr && body->FindInventory(QuestItemClasses[idx]) != nullptr)
				{
					good = true;
				}
			}
			endsequence = good ? FName("Inter_Kestel_Good") : FName("Inter_Kestel_Sad");
		}
		const FExitText *ext = FindExitText((level.flags3 & LEVEL3_EXITSECRETUSED) ? FName("Secret") : FName("Normal"));
		// An entry without FExitText_HasText does not count here and the cluster's finale is used.
		// That finale is started even when its text is empty, because the call also carries the
		// end sequence.
		if (ext != nullptr && (ext->flags & FExitText_HasText))
		{
			StartExitText(*ext, true, endsequence);
		}
		else if (!(level.flags3 & LEVEL3_NOCLUSTERTEXT))
		{
			F_StartFinale(thiscluster->MessageMusic.GetChars(), thiscluster->musicorder, thiscluster->cdtrack,
				thiscluster->cdid, thiscluster->FinaleFlat.GetChars(), thiscluster->ExitText.GetChars(),
				(thiscluster->flags & CLUSTER_EXITTEXTINLUMP) != 0, (thiscluster->flags & CLUSTER_FINALEPIC) != 0,
				(thiscluster->flags & CLUSTER_LOOKUPEXITTEXT) != 0, true, endsequence);
		}
		return;
	}
	if (deathmatch)
	{
		return;
	}

	// The text of the exit taken comes first, then one keyed by the destination map. A change by
	// script that used neither exit can only match the destination.
	const FExitText *ext = nullptr;
	if (level.flags3 & LEVEL3_EXITSECRETUSED)
	{
		ext = FindExitText("Secret");
	}
	else if (level.flags3 & LEVEL3_EXITNORMALUSED)
	{
		ext = FindExitText("Normal");
	}
	if (ext == nullptr)
	{
		ext = FindExitText(FName(nextlevel.GetChars()));
	}
	if (ext != nullptr)
	{
		if (ext->flags & FExitText_HasText)
		{
			StartExitText(*ext, false, NAME_None);
		}
		// Unlike at an end sequence, an entry without text still ends the search, so it suppresses
		// the cluster texts for this exit.
		return;
	}

	cluster_info_t *nextcluster = FindClusterInfo(FindLevelInfo(nextlevel.GetChars())->cluster);
	if (nextcluster == nullptr || nextcluster->cluster == level.cluster || (level.flags3 & LEVEL3_NOCLUSTERTEXT))
	{
		return;
	}
	// Between clusters at most one text is shown: the next cluster's enter text takes precedence
	// over this cluster's exit text.
	if (nextcluster->EnterText.IsNotEmpty())
	{
		F_StartFinale(nextcluster->MessageMusic.GetChars(), nextcluster->musicorder, nextcluster->cdtrack,
			nextcluster->cdid, nextcluster->FinaleFlat.GetChars(), nextcluster->EnterText.GetChars(),
			(nextcluster->flags & CLUSTER_ENTERTEXTINLUMP) != 0, (nextcluster->flags & CLUSTER_FINALEPIC) != 0,
			(nextcluster->flags & CLUSTER_LOOKUPENTERTEXT) != 0, false, NAME_None);
	}
	else if (thiscluster->ExitText.IsNotEmpty())
	{
		F_StartFinale(thiscluster->MessageMusic.GetChars(), thiscluster->musicorder, thiscluster->cdtrack,
			thiscluster->cdid, thiscluster->FinaleFlat.GetChars(), thiscluster->ExitText.GetChars(),
			(thiscluster->flags & CLUSTER_EXITTEXTINLUMP) != 0, (thiscluster->flags & CLUSTER_FINALEPIC) != 0,
			(thiscluster->flags & CLUSTER_LOOKUPEXITTEXT) != 0, false, NAME_None);
	}
}

void G_DoWorldDone()
{
	gamestate = GS_LEVEL;
	// Without a next map level.MapName stays as it is, so the load below brings up the current map
	// again.
	if (wminfo.nextMap.IsEmpty())
	{
		Printf("No next map specified.\n");
	}
	else
	{
		level.MapName = nextlevel;
	}
	G_StartTravel();
	G_DoLoadLevel(startpos, true);
	startpos = 0;
	gameaction = ga_nothing;
	viewactive = true;
}

//==========================================================================
//
// Travel
//
//==========================================================================

void G_StartTravel()
{
	if (deathmatch)
	{
		return;
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		AActor *pawn = players[i].mo;
		// The camera may be an actor of the old map, which does not survive the load.
		players[i].camera = nullptr;
		if (pawn == nullptr || players[i].health <= 0)
		{
			continue;
		}
		// The tid is kept across the removal from the hash, so that AddToHash in G_FinishTravel
		// can enter the body under the same number on the new map.
		int tid = pawn->tid;
		// Unlinking hands the sector nodes over to the shared list, which is freed at once.
		pawn->UnlinkFromWorld();
		P_DelSector_List();
		pawn->RemoveFromHash();
		pawn->tid = tid;
		// This list is how G_FinishTravel finds the travelling bodies again after the load.
		pawn->ChangeStatNum(STAT_TRAVELLING);
		for (AInventory *inv = pawn->Inventory; inv != nullptr; inv = inv->Inventory)
		{
			inv->ChangeStatNum(STAT_TRAVELLING);
			inv->UnlinkFromWorld();
			P_DelSector_List();
		}
	}
	bglobal.StartTravel();
}

// Drops a travelling body that has no place on the new map.
static void DropTraveller(APlayerPawn *pawn)
{
	// G_StartTravel has already unlinked the body. The flags mark it as being in no sector list or
	// blockmap, so destroying it does not try to unlink it again.
	pawn->flags |= MF_NOSECTOR | MF_NOBLOCKMAP;
	pawn->Destroy();
}

void G_FinishTravel()
{
	// The bodies are taken from the list before any is handled: handling one destroys the body
	// the map holds for its player, and a damaged hub map or savegame can hold that body in the
	// list as well.
	TArray<APlayerPawn *> travellers;
	{
		TThinkerIterator<APlayerPawn> it(STAT_TRAVELLING);
		for (APlayerPawn *pawn; (pawn = it.Next()) != nullptr; )
		{
			travellers.Push(pawn);
		}
	}
	bool arrived[MAXPLAYERS] = {};
	for (unsigned i = 0; i < travellers.Size(); ++i)
	{
		APlayerPawn *pawn = travellers[i];
		// Handling an earlier entry can have destroyed this body, as it may have been that
		// player's old one.
		if (pawn->ObjectFlags & OF_EuthanizeMe)
		{
			continue;
		}
		// Only the bodies the players took along travel, one each and never the one the map
		// holds for its player: the engine keeps no level while players travel, so any other
		// came from a damaged file, and would take the place of the body the player brings.
		if (pawn->player == nullptr || pawn->player < players || pawn->player >= players + MAXPLAYERS ||
			!playeringame[pawn->player - players] || arrived[pawn->player - players] || pawn->player->mo == pawn)
		{
			DropTraveller(pawn);
			continue;
		}
		// The test above has shown that the pointer lies within players, so the difference is a
		// valid index: &players[2] gives 2.
		int pnum = int(pawn->player - players);
		arrived[pnum] = true;
		pawn->ChangeStatNum(STAT_PLAYER);
		APlayerPawn *oldpawn = pawn->player->mo;
		FPlayerStart *start = nullptr;
		// The map holds no body for this player, so one is spawned to be replaced. If that fails
		// there is nowhere to arrive, and the travelling body is destroyed.
		if (oldpawn == nullptr)
		{
			start = G_PickPlayerStart(pnum, 1);
			if (start != nullptr)
			{
				oldpawn = P_SpawnPlayer(start, pnum, (level.flags2 & LEVEL2_PRERAISEWEAPON) ? PSPAWN_WEAPONRAISED : 0);
			}
			if (oldpawn == nullptr)
			{
				DropTraveller(pawn);
				continue;
			}
		}
		if (start == nullptr)
		{
			start = G_PickPlayerStart(pnum, 0);
		}
		// The spawn of the temporary body replaces the player's body pointer: keep the one the
		// map gave.
		pawn->player->mo = nullptr;
		// An ordinary spawn works out the position, sector and floor data for the arrival. Without
		// a start, or if the spawn fails, the body the map holds supplies them.
		APlayerPawn *temp = start != nullptr ? P_SpawnPlayer(start, pnum, PSPAWN_TEMPPLAYER) : nullptr;
		APlayerPawn *where = temp != nullptr ? temp : oldpawn;
		if (!(changeflags & CHANGELEVEL_KEEPFACING))
		{
			pawn->angle = where->angle;
			pawn->pitch = where->pitch;
		}
		// The place is copied field by field while the body is still unlinked; LinkToWorld below
		// must come after this, since it links the body where these fields put it.
		pawn->x = where->x;
		pawn->y = where->y;
		pawn->z = where->z;
		pawn->velx = where->velx;
		pawn->vely = where->vely;
		pawn->velz = where->velz;
		pawn->Sector = where->Sector;
		pawn->floorz = where->floorz;
		pawn->ceilingz = where->ceilingz;
		pawn->dropoffFloorZ = where->dropoffFloorZ;
		pawn->floorSourceSector = where->floorSourceSector;
		pawn->floorTex = where->floorTex;
		pawn->floorterrain = where->floorterrain;
		pawn->ceilingSourceSector = where->ceilingSourceSector;
		pawn->ceilingTex = where->ceilingTex;
		pawn->floorclip = where->floorclip;
		pawn->waterlevel = where->waterlevel;
		// Both pointers would refer to actors of the map left behind.
		pawn->target = nullptr;
		pawn->previousTarget = nullptr;
		pawn->player->mo = pawn;
		pawn->player->camera = pawn;
		pawn->player->viewHeight = pawn->ViewHeight;
		pawn->flags2 &= ~MF2_BLASTED;
		// The bodies that stood in for the travelling one leave the world before anything that
		// pointed at them is turned to it, so their own links go with them.
		if (temp != nullptr)
		{
			temp->Destroy();
		}
		oldpawn->UnlinkFromWorld();
		P_DelSector_List();
		// Already unlinked, so the later Destroy must not take the body out of the world a second
		// time.
		oldpawn->flags |= MF_NOSECTOR | MF_NOBLOCKMAP;
		// What the stand-in carries goes with it (a hub map's own copy of the body carries what
		// the player had there): turned over to the travelling body, its items would name that
		// body as their owner without being in its list.
		oldpawn->DestroyAllInventory();
		DObject::StaticPointerSubstitution(oldpawn, pawn);
		oldpawn->Destroy();
		// Set again so that both pointers name the travelling body, whatever the substitution and
		// the destruction did to them.
		pawn->player->mo = pawn;
		pawn->player->camera = pawn;
		pawn->LinkToWorld();
		pawn->AddToHash();
		pawn->SetState(pawn->SpawnState);
		pawn->player->SendPitchLimits();

		// Undoes what G_StartTravel did to the items, once their owner is linked and in place.
		for (AInventory *inv = pawn->Inventory; inv != nullptr; inv = inv->Inventory)
		{
			inv->ChangeStatNum(STAT_INVENTORY);
			inv->LinkToWorld();
			inv->Travelled();
		}
		if (ib_compatflags & BCOMPATF_RESETPLAYERSPEED)
		{
			pawn->Speed = pawn->GetDefault()->Speed;
		}
		// Return scripts run only on a map restored from its snapshot, once for each arriving
		// player.
		if (level.FromSnapshot)
		{
			FBehavior::StaticStartTypedScripts(SCRIPT_Return, pawn, true);
		}
	}
	bglobal.FinishTravel();
}
