// Level snapshots and their savegame chunks (see g_snapshot.h).

#include <limits.h>
#include <string.h>

#include "g_snapshot.h"
#include "sbar.h"
#include "actor.h"
#include "a_pickups.h"
#include "am_map.h"
#include "c_console.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "d_event.h"
#include "name.h"
#include "d_main.h"
#include "menu.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include <stdint.h>
#include "basictypes.h"
#include "c_cvars.h"
#include "textures.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "p_conversation.h"
#include "s_sndseq.h"
#include "a_lightning.h"
#include "a_action.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "a_sectoraction.h"
#include "p_teleport.h"
#include "p_actoreffects.h"
#include "p_effect.h"
#include "p_trace.h"
#include "p_enemy.h"
#include "a_quake.h"
#include "a_specialspot.h"
#include "a_sharedglobal.h"
#include "a_kestelweapons.h"
#include "announcer.h"
#include "s_playersound.h"
#include "g_game.h"
#include "g_level.h"
#include "m_png.h"
#include "files.h"
#include "a_skies.h"
#include "p_acs.h"
#include "p_saveg.h"
#include "r_interpolate.h"
#include "r_main.h"
#include "r_renderer.h"
#include "r_sky.h"
#include "r_state.h"
#include "r_translate.h"

//==========================================================================
//
// The level archive
//
//==========================================================================

// The script-made translation tables: each one that is not the identity, by index, then the end.
static void SerializeScriptTranslations(FArchive &arc)
{
	TArray<FRemapTablePtr> &tables = translationtables[TRANSLATION_LevelScripted];
	if (arc.IsStoring())
	{
		for (unsigned i = 0; i < tables.Size() && i < 0xFFFF; ++i)
		{
			FRemapTable *table = tables[i];
			if (table != nullptr && !table->IsIdentity())
			{
				WORD index = WORD(i);
				arc << index;
				table->Serialize(arc);
			}
		}
		WORD end = 0xFFFF;
		arc << end;
		return;
	}
	for (;;)
	{
		WORD index;
		arc << index;
		if (index == 0xFFFF)
		{
			break;
		}
		// Read aside first: the renderers look every palette index up in a table, so a table of
		// another size from a damaged file never joins the list.
		FRemapTable read(256);
		read.Serialize(arc);
		if (read.Count != 256)
		{
			I_Error("Script translation %u of the savegame has %d entries, not 256\n", unsigned(index), read.Count);
		}
		// Indices are 16 bits, so the table list never grows past the script limit.
		while (tables.Size() <= index)
		{
			tables.Push(FRemapTablePtr());
		}
		if (tables[index].Ptr == nullptr)
		{
			tables[index].Ptr = new FRemapTable(256);
		}
		*tables[index].Ptr = read;
	}
}

void G_SerializeLevel(FArchive &arc, bool hubLoad)
{
	if (Renderer != nullptr)
	{
		Renderer->StartSerialize(arc);
	}
	int totaltime = level.totaltime;
	arc << level.flags << level.flags2 << level.fadeto << level.found_secrets << level.found_items
		<< level.killed_monsters << level.gravity << level.aircontrol << level.teamdamage << level.maptime
		<< totaltime;
	if (SaveVersion >= 3313)
	{
		int unused = 0;
		arc << unused;
	}
	if (arc.IsLoading() && !hubLoad)
	{
		level.totaltime = totaltime;
	}

	if (SaveVersion < 4507)
	{
		FName sky1 = NAME_None, sky2 = NAME_None;
		arc << sky1 << sky2;
		if (arc.IsLoading())
		{
			level.skytexture1 = TexMan.GetTexture(sky1.GetChars(), TEXUSE_Wall, TEXFIND_AcceptOverride | TEXFIND_KeepFirstDefined);
			level.skytexture2 = TexMan.GetTexture(sky2.GetChars(), TEXUSE_Wall, TEXFIND_AcceptOverride | TEXFIND_KeepFirstDefined);
		}
	}
	else
	{
		arc << level.skytexture1 << level.skytexture2;
	}
	if (arc.IsLoading())
	{
		sky1texture = level.skytexture1;
		sky2texture = level.skytexture2;
		R_InitSkyMap();
	}
	G_AirControlChanged();

	BYTE hasScrolls = level.Scrolls.Size() > 0;
	arc << hasScrolls;
	if (arc.IsLoading())
	{
		level.Scrolls.Clear();
		if (hasScrolls)
		{
			level.Scrolls.Resize(numsectors * 2);
			for (unsigned i = 0; i < level.Scrolls.Size(); ++i)
			{
				level.Scrolls[i] = 0;
			}
		}
	}

	FBehavior::StaticSerializeModuleStates(arc);
	if (arc.IsLoading())
	{
		interpolator.ClearInterpolations();
	}
	P_SerializeThinkers(arc, hubLoad);
	P_SerializeWorld(arc);
	P_SerializePolyobjs(arc);
	P_SerializeSubsectors(arc);
	if (StatusBar != nullptr)
	{
		StatusBar->Serialize(arc);
	}
	if (SaveVersion >= 4222)
	{
		arc << level.DefaultSkybox;
	}
	arc << level.total_monsters << level.total_items << level.total_secrets;
	SerializeScriptTranslations(arc);
	FCanvasTextureInfo::Serialize(arc);
	AM_SerializeMarkers(arc);
	P_SerializePlayers(arc, hubLoad);
	P_SerializeSounds(arc);
	if (arc.IsLoading())
	{
		for (int i = 0; i < numsectors; ++i)
		{
			P_Recalculate3DFloors(&sectors[i]);
		}
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i] && players[i].mo != nullptr)
			{
				players[i].mo->SetupWeaponSlots();
			}
		}
	}
	if (Renderer != nullptr)
	{
		Renderer->EndSerialize(arc);
	}
}

//==========================================================================
//
// Player bodies in archives
//
//==========================================================================

// A hub map's snapshot holds the body its player had there. Written as that player's body, it
// gives way on the way back to the body the player brings, so that whatever on the map pointed
// at the player (a monster's target, a waiting script's activator) finds the player again.

static int ArchivePlayerNumberOf(DObject *obj)
{
	if (!obj->IsKindOf(RUNTIME_CLASS(AActor)))
	{
		return -1;
	}
	player_t *p = static_cast<AActor *>(obj)->player;
	if (p == nullptr || p < players || p >= players + MAXPLAYERS || p->mo != obj)
	{
		return -1;
	}
	return int(p - players);
}

static DObject *ArchiveGetBody(int playernum)
{
	return playeringame[playernum] ? players[playernum].mo : nullptr;
}

static void ArchiveSetBody(int playernum, DObject *body)
{
	// Only a player class can be a body, and only of a player in the game; anything else stays a
	// plain object, which the snapshot's reader removes.
	if (playeringame[playernum] && body->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		players[playernum].mo = static_cast<APlayerPawn *>(body);
	}
}

static void ArchiveReclaimInventory(DObject *body)
{
	if (!body->IsKindOf(RUNTIME_CLASS(AActor)))
	{
		return;
	}
	AActor *owner = static_cast<AActor *>(body);
	for (AInventory *item = owner->Inventory; item != nullptr; item = item->Inventory)
	{
		item->Owner = owner;
	}
}

// A body whose player still names it as his: it stays when a hub map's snapshot replaces the
// level's thinkers, so the player keeps the body he came with.
static bool IsOwnedPlayerBody(DThinker *thinker)
{
	if (!thinker->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		return false;
	}
	APlayerPawn *body = static_cast<APlayerPawn *>(thinker);
	return body->player != nullptr && body->player->mo == body;
}

static struct FPlayerArchiveInstaller
{
	FPlayerArchiveInstaller()
	{
		ArchivePlayerOps.PlayerNumberOf = ArchivePlayerNumberOf;
		ArchivePlayerOps.GetBody = ArchiveGetBody;
		ArchivePlayerOps.SetBody = ArchiveSetBody;
		ArchivePlayerOps.ReclaimInventory = ArchiveReclaimInventory;
		DThinker::IsOwnedPlayerBody = IsOwnedPlayerBody;
	}
} PlayerArchiveInstaller;

//==========================================================================
//
// Snapshots
//
//==========================================================================

void G_SnapshotLevel(bool forHub)
{
	level_info_t *info = level.info;
	if (info == nullptr)
	{
		return;
	}
	info->ClearSnapshot();
	if (!info->isValid())
	{
		return;
	}
	info->snapshotVer = SAVEVER;
	info->snapshot = new FCompressedMemFile;
	info->snapshot->Open();
	SaveVersion = SAVEVER;
	FArchive arc(*info->snapshot);
	if (forHub)
	{
		arc.SetHubTravel();
	}
	G_SerializeLevel(arc, false);
}

void G_UnSnapshotLevel(bool hubLoad)
{
	level_info_t *info = level.info;
	if (info == nullptr || info->snapshot == nullptr)
	{
		return;
	}
	if (info->isValid())
	{
		SaveVersion = int(info->snapshotVer);
		info->snapshot->Reopen();
		{
			FArchive arc(*info->snapshot);
			if (hubLoad)
			{
				arc.SetHubTravel();
			}
			G_SerializeLevel(arc, hubLoad);
		}
		level.FromSnapshot = true;

		// Bodies the snapshot holds for players who are not here (or who brought another body)
		// go, except a morphed player's own body waiting for the player to turn back.
		TThinkerIterator<APlayerPawn> it(MAX_STATNUM + 1);
		APlayerPawn *pawn, *next = it.Next();
		while ((pawn = next) != nullptr)
		{
			next = it.Next();
			player_t *p = pawn->player;
			bool keep = p != nullptr && p->mo != nullptr && p >= players && p < players + MAXPLAYERS &&
				playeringame[p - players];
			if (!keep)
			{
				bool morphedOwner = false;
				for (int i = 0; i < MAXPLAYERS; ++i)
				{
					if (playeringame[i] && players[i].morphTimer != 0 && players[i].mo != nullptr &&
						players[i].mo->tracer == pawn)
					{
						morphedOwner = true;
					}
				}
				if (!morphedOwner)
				{
					pawn->Destroy();
				}
			}
		}
	}
	info->ClearSnapshot();
	if (hubLoad)
	{
		FBehavior::StaticUnlockLevelVarStrings();
	}
}

void G_ClearSnapshots()
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); ++i)
	{
		wadlevelinfos[i].ClearSnapshot();
	}
	TheDefaultLevelInfo.ClearSnapshot();
	GlobalACSStrings.UnlockAll();
}

//==========================================================================
//
// Savegame chunks
//
//==========================================================================

static const DWORD SNAP_ID = PNG_ID('s', 'n', 'A', 'p');
static const DWORD DSNP_ID = PNG_ID('d', 's', 'N', 'p');
static const DWORD VIST_ID = PNG_ID('v', 'i', 'S', 't');
static const DWORD RCLS_ID = PNG_ID('r', 'c', 'L', 's');
static const DWORD PCLS_ID = PNG_ID('p', 'c', 'L', 's');
static const DWORD ACSD_ID = PNG_ID('a', 'c', 'S', 'd');

static void WriteSnapshot(FILE *file, DWORD id, level_info_t &info)
{
	FPNGChunkArchive arc(file, id);
	DWORD ver = info.snapshotVer;
	FString name = info.MapName;
	arc << ver << name;
	info.snapshot->Serialize(arc);
}

void G_WriteSnapshots(FILE *file)
{
	for (unsigned i = 0; i < wadlevelinfos.Size(); ++i)
	{
		if (wadlevelinfos[i].snapshot != nullptr)
		{
			WriteSnapshot(file, SNAP_ID, wadlevelinfos[i]);
		}
	}
	if (TheDefaultLevelInfo.snapshot != nullptr)
	{
		WriteSnapshot(file, DSNP_ID, TheDefaultLevelInfo);
	}

	bool anyVisited = false;
	for (unsigned i = 0; i < wadlevelinfos.Size(); ++i)
	{
		anyVisited |= (wadlevelinfos[i].flags & LEVEL_VISITED) != 0;
	}
	if (anyVisited)
	{
		FPNGChunkArchive arc(file, VIST_ID);
		for (unsigned i = 0; i < wadlevelinfos.Size(); ++i)
		{
			if (wadlevelinfos[i].flags & LEVEL_VISITED)
			{
				FString name = wadlevelinfos[i].MapName;
				arc << name;
			}
		}
		FString end;
		arc << end;
	}

	if (multiplayer)
	{
		FPNGChunkArchive arc(file, RCLS_ID);
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			SBYTE cls = SBYTE(SinglePlayerClass[i]);
			arc << cls;
		}
	}

	{
		FPNGChunkArchive arc(file, PCLS_ID);
		for (BYTE i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				const PClass *cls = players[i].bodyClass;
				arc << i << cls;
			}
		}
		BYTE end = 255;
		arc << end;
	}
}

// A map name of the chunks: length-prefixed bytes before version 4508, an archive string since.
static FString ReadMapName(FArchive &arc)
{
	FString name;
	if (SaveVersion < 4508)
	{
		BYTE len;
		arc << len;
		char buf[256];
		arc.Read(buf, len);
		name = FString(buf, len);
	}
	else
	{
		arc << name;
	}
	return name;
}

// The version a snapshot of the savegame was written with. It becomes the version its reader
// follows when the players come back to the map, long after the savegame has loaded: one that no
// savegame has refuses the savegame now, while the running game can still be given back.
static DWORD CheckSnapshotVersion(DWORD ver, const FString &mapName)
{
	const char *name = mapName.IsNotEmpty() ? mapName.GetChars() : "a map without a definition";
	if (ver < DWORD(MINSAVEVER))
	{
		I_Error("The snapshot of %s in the savegame has version %u; %d is the oldest supported\n", name,
			unsigned(ver), int(MINSAVEVER));
	}
	if (ver > DWORD(INT_MAX))
	{
		I_Error("The snapshot of %s in the savegame has version %u, past any savegame's\n", name,
			unsigned(ver));
	}
	return ver;
}

void G_ReadSnapshots(PNGHandle *png)
{
	G_ClearSnapshots();
	FILE *file = png->File->GetFile();

	for (unsigned len = M_FindPNGChunk(png, SNAP_ID); len != 0; len = M_NextPNGChunk(png, SNAP_ID))
	{
		FPNGChunkArchive arc(file, SNAP_ID, len);
		DWORD ver;
		arc << ver;
		FString name = ReadMapName(arc);
		CheckSnapshotVersion(ver, name);
		level_info_t *info = FindLevelInfo(name.GetChars());
		info->ClearSnapshot();
		info->snapshotVer = ver;
		info->snapshot = new FCompressedMemFile;
		info->snapshot->Serialize(arc);
	}

	unsigned len = M_FindPNGChunk(png, DSNP_ID);
	if (len != 0)
	{
		FPNGChunkArchive arc(file, DSNP_ID, len);
		DWORD ver;
		arc << ver;
		CheckSnapshotVersion(ver, ReadMapName(arc));
		TheDefaultLevelInfo.ClearSnapshot();
		TheDefaultLevelInfo.snapshotVer = ver;
		TheDefaultLevelInfo.snapshot = new FCompressedMemFile;
		TheDefaultLevelInfo.snapshot->Serialize(arc);
	}

	len = M_FindPNGChunk(png, VIST_ID);
	if (len != 0)
	{
		FPNGChunkArchive arc(file, VIST_ID, len);
		for (;;)
		{
			FString name = ReadMapName(arc);
			if (name.Len() == 0)
			{
				break;
			}
			FindLevelInfo(name.GetChars())->flags |= LEVEL_VISITED;
		}
	}

	len = M_FindPNGChunk(png, RCLS_ID);
	if (len == 8)
	{
		FPNGChunkArchive arc(file, RCLS_ID, len);
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			SBYTE cls;
			arc << cls;
			// A class index the game does not have would pick past the class list.
			SinglePlayerClass[i] = unsigned(cls) < PlayerClasses.Size() ? cls : 0;
		}
	}

	len = M_FindPNGChunk(png, PCLS_ID);
	if (len != 0)
	{
		FPNGChunkArchive arc(file, PCLS_ID, len);
		for (;;)
		{
			BYTE slot;
			arc << slot;
			// A slot past the last ends the list, like the end byte.
			if (slot >= MAXPLAYERS)
			{
				break;
			}
			const PClass *cls;
			arc << cls;
			if (cls != nullptr && !cls->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)))
			{
				I_Error("Player %d of the savegame has the class %s, which is no player class\n", slot + 1,
					cls->TypeName.GetChars());
			}
			players[slot].bodyClass = cls;
		}
	}
	png->File->Seek(0, SEEK_SET);
}

//==========================================================================
//
// Deferred script requests
//
//==========================================================================

void P_WriteACSDefereds(FILE *file)
{
	bool any = false;
	for (unsigned i = 0; i < wadlevelinfos.Size(); ++i)
	{
		any |= wadlevelinfos[i].defered != nullptr;
	}
	if (!any)
	{
		return;
	}
	FPNGChunkArchive arc(file, ACSD_ID);
	for (unsigned i = 0; i < wadlevelinfos.Size(); ++i)
	{
		if (wadlevelinfos[i].defered != nullptr)
		{
			FString name = wadlevelinfos[i].MapName;
			arc << name;
			arc << wadlevelinfos[i].defered;
		}
	}
	FString end;
	arc << end;
}

void P_ReadACSDefereds(PNGHandle *png)
{
	P_RemoveDefereds();
	unsigned len = M_FindPNGChunk(png, ACSD_ID);
	if (len != 0)
	{
		FPNGChunkArchive arc(png->File->GetFile(), ACSD_ID, len);
		for (;;)
		{
			FString name = ReadMapName(arc);
			if (name.Len() == 0)
			{
				break;
			}
			level_info_t *info = FindLevelInfo(name.GetChars());
			arc << info->defered;
			info->deferedCount = P_CountDeferred(info->defered);
		}
	}
	png->File->Seek(0, SEEK_SET);
}
