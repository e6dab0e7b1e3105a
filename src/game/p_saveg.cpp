// The map's and the players' part of a level archive (see p_saveg.h).

#include <string.h>
#include <strings.h>
#include <vector>

#include "p_saveg.h"
#include "a_pickups.h"
#include "v_text.h"
#include "po_man.h"
#include "a_decals.h"
#include "a_sectoraction.h"
#include "a_skies.h"
#include "actor.h"
#include "c_console.h"
#include "colormaps.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "d_event.h"
#include "name.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include <stdint.h>
#include "basictypes.h"
#include "c_cvars.h"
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
#include "p_user.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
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
#include "g_playerstarts.h"
#include "p_acs.h"
#include "p_lnspec.h"
#include "p_mapthings.h"
#include "p_mover.h"
#include "p_setup.h"
#include "p_spec.h"
#include "p_terrain.h"
#include "p_txmf.h"
#include "r_defs.h"
#include "r_interpolate.h"
#include "r_state.h"
#include "s_environment.h"
#include "skins.h"
#include "textures.h"

//==========================================================================
//
// Thinkers
//
//==========================================================================

// Every item in an actor's inventory names that actor as its owner. An item that a damaged file
// puts in one actor's inventory and gives another owner would be used for the wrong body, cut off
// the items after it when it goes, and join two inventories into one when it is taken again.
// Checked once every record is read: an owner may be read after the items that name it.
static void CheckInventoryOwners()
{
	for (int stat = 0; stat <= MAX_STATNUM; ++stat)
	{
		TThinkerIterator<AActor> it(stat);
		while (AActor *actor = it.Next())
		{
			// A body read only to give way to the one its player has now is going already. A held
			// item's own link is the next item of its owner's inventory, checked with the owner.
			if ((actor->ObjectFlags & OF_EuthanizeMe)
				|| (actor->IsKindOf(RUNTIME_CLASS(AInventory)) && static_cast<AInventory *>(actor)->Owner != nullptr))
			{
				continue;
			}
			for (AInventory *item = actor->Inventory; item != nullptr; item = item->Inventory)
			{
				if (item->Owner != actor)
				{
					FString holder = actor->GetClass()->TypeName.GetChars();
					FString name = item->GetClass()->TypeName.GetChars();
					// Nothing half-read is left to tick, as when a record itself is refused.
					DThinker::DestroyAllThinkers();
					I_Error("A %s in the archive holds a %s that belongs to another actor\n", holder.GetChars(),
						name.GetChars());
				}
			}
		}
	}
}

void P_SerializeThinkers(FArchive &arc, bool hubLoad)
{
	DImpactDecal::SerializeTime(arc);
	DThinker::SerializeAll(arc, hubLoad);
	if (arc.IsLoading())
	{
		CheckInventoryOwners();
	}
}

//==========================================================================
//
// Sectors, lines, sides and sound zones
//
//==========================================================================

// A reverb environment travels as its 16-bit id; an id no longer known reads as no environment,
// which the listener hears as the default.
static void SerializeReverb(FArchive &arc, ReverbContainer *&env)
{
	WORD id = env != nullptr ? env->ID : 0;
	arc << id;
	if (arc.IsLoading())
	{
		env = S_FindEnvironment(id);
	}
}

static void SerializePlanePart(FArchive &arc, sector_t::splane &p)
{
	arc << p.xoffs << p.yoffs << p.xscale << p.yscale << p.angle << p.base_yoffs << p.base_angle << p.Flags
		<< p.Light << p.Texture << p.TexZ << p.alpha;
}

static void SerializeSector(FArchive &arc, sector_t &sec)
{
	arc << sec.floorplane << sec.ceilingplane;
	if (SaveVersion <= 3222)
	{
		BYTE light = BYTE(sec.lightlevel);
		arc << light;
		sec.lightlevel = light;
	}
	else
	{
		arc << sec.lightlevel;
	}
	arc << sec.special;
	if (SaveVersion < 4523)
	{
		short dropped = 0;
		arc << dropped;
	}
	arc << sec.soundtraversed << sec.seqType << sec.friction << sec.movefactor << sec.floordata
		<< sec.ceilingdata << sec.lightingdata << sec.stairlock << sec.prevsec << sec.nextsec;
	if (arc.IsLoading())
	{
		// The stair builder walks these links into the sector array; one that names no sector of
		// this map ends the chain there.
		if (sec.prevsec < -1 || sec.prevsec >= numsectors) sec.prevsec = -1;
		if (sec.nextsec < -1 || sec.nextsec >= numsectors) sec.nextsec = -1;
	}
	SerializePlanePart(arc, sec.planes[sector_t::floor]);
	SerializePlanePart(arc, sec.planes[sector_t::ceiling]);
	arc << sec.heightsec << sec.bottommap << sec.midmap << sec.topmap << sec.gravity;
	if (SaveVersion > 4529)
	{
		P_SerializeTerrain(arc, sec.terrainnum[0]);
		P_SerializeTerrain(arc, sec.terrainnum[1]);
	}
	if (SaveVersion >= 4529)
	{
		arc << sec.damageamount;
	}
	else
	{
		short amount = short(sec.damageamount);
		arc << amount;
		sec.damageamount = amount;
	}
	if (SaveVersion >= 4528)
	{
		arc << sec.damageinterval << sec.leakydamage << sec.damagetype;
	}
	else
	{
		short mod = 0;
		arc << mod;
		if (arc.IsLoading())
		{
			sec.damagetype = MODtoDamageType(mod);
			if (sec.damageamount < 20)
			{
				sec.damageinterval = 32;
				sec.leakydamage = 0;
			}
			else if (sec.damageamount < 50)
			{
				sec.damageinterval = 32;
				sec.leakydamage = 5;
			}
			else
			{
				sec.damageinterval = 1;
				sec.leakydamage = 256;
			}
		}
	}
	arc << sec.SoundTarget << sec.SecActTarget << sec.sky << sec.MoreFlags << sec.Flags << sec.SkyBoxes[0]
		<< sec.SkyBoxes[1] << sec.ZoneNumber;
	if (SaveVersion < 4529)
	{
		short secretsector = 0;
		arc << secretsector;
		if (arc.IsLoading())
		{
			if (secretsector != 0)
			{
				sec.Flags |= SECF_WASSECRET;
			}
			P_InitSectorSpecial(&sec, sec.special, true);
		}
	}
	for (auto &interp : sec.interpolations)
	{
		arc << interp;
	}
	arc << sec.SeqName;
	sec.e->Serialize(arc);
	if (arc.IsStoring())
	{
		PalEntry color = sec.ColorMap != nullptr ? sec.ColorMap->Color : PalEntry(255, 255, 255);
		PalEntry fade = sec.ColorMap != nullptr ? sec.ColorMap->Fade : PalEntry(0);
		BYTE desat = sec.ColorMap != nullptr ? BYTE(sec.ColorMap->Desaturate) : 0;
		arc << color << fade << desat;
	}
	else
	{
		PalEntry color, fade;
		BYTE desat;
		arc << color << fade << desat;
		sec.ColorMap = GetSpecialLights(color, fade, desat);
	}
}

static void SerializeSide(FArchive &arc, side_t &side)
{
	for (side_t::part &part : side.textures)
	{
		arc << part.xoffset << part.yoffset << part.interpolation << part.texture << part.xscale << part.yscale;
	}
	arc << side.Light << side.Flags << side.LeftSide << side.RightSide << side.Index;
	DBaseDecal::SerializeChain(arc, &side.AttachedDecals);
}

static void SerializeLine(FArchive &arc, line_t &line)
{
	arc << line.flags << line.activation << line.special << line.Alpha;
	if (SaveVersion < 4523)
	{
		int dropped = 0;
		arc << dropped;
	}
	if (P_IsACSSpecial(line.special))
	{
		P_SerializeACSScriptNumber(arc, line.args[0], false);
	}
	else
	{
		arc << line.args[0];
	}
	arc << line.args[1] << line.args[2] << line.args[3] << line.args[4];
	for (side_t *side : line.sidedef)
	{
		if (side != nullptr)
		{
			SerializeSide(arc, *side);
		}
	}
}

void P_SerializeWorld(FArchive &arc)
{
	for (int i = 0; i < numsectors; ++i)
	{
		SerializeSector(arc, sectors[i]);
	}
	for (int i = 0; i < numlines; ++i)
	{
		SerializeLine(arc, lines[i]);
	}

	int count = numzones;
	arc << count;
	if (arc.IsLoading())
	{
		// The sectors read above name their zones in the saved numbering, so the zones are the
		// saved ones. Zone numbers are 16 bits with 0xFFFF for none: no map has more zones.
		if (count < 0 || count > 0xFFFF)
		{
			I_Error("The savegame holds %d sound zones; a map has at most 65535\n", count);
		}
		delete[] zones;
		numzones = count;
		zones = new ReverbContainer *[count > 0 ? count : 1];
		// A zone the archive ends before is heard with the default environment.
		for (int i = 0; i < count; ++i)
		{
			zones[i] = nullptr;
		}
	}
	for (int i = 0; i < numzones; ++i)
	{
		SerializeReverb(arc, zones[i]);
	}
}

//==========================================================================
//
// Polyobjects
//
//==========================================================================

// Each polyobject's number, angle, start spot and interpolation. Loading checks the count and
// the numbers against the freshly loaded level, then puts each polyobject where it was.
void P_SerializePolyobjs(FArchive &arc)
{
	int marker = 104;
	int count = po_NumPolyobjs;
	arc << marker << count;
	if (arc.IsLoading())
	{
		if (marker != 104)
		{
			I_Error("Polyobject marker missing");
		}
		if (count != po_NumPolyobjs)
		{
			I_Error("UnarchivePolyobjs: Bad polyobj count");
		}
	}
	for (int i = 0; i < count; ++i)
	{
		FPolyObj *po = polyobjs != nullptr ? &polyobjs[i] : nullptr;
		int tag = po != nullptr ? po->Number : 0;
		angle_t angle = po != nullptr ? po->Angle : 0;
		fixed_t x = po != nullptr ? po->StartSpot.x : 0, y = po != nullptr ? po->StartSpot.y : 0;
		if (arc.IsStoring())
		{
			arc << tag << angle << x << y;
			if (po != nullptr)
			{
				arc << po->Interpolation;
			}
			else
			{
				DInterpolation *none = nullptr;
				arc << none;
			}
			continue;
		}
		arc << tag << angle << x << y;
		if (po == nullptr || tag != po->Number)
		{
			I_Error("UnarchivePolyobjs: Invalid polyobj tag");
		}
		arc << po->Interpolation;
		po->RotatePolyobj(angle - po->Angle, true);
		po->MovePolyobj(x - po->StartSpot.x, y - po->StartSpot.y, true);
	}
}

//==========================================================================
//
// Drawn subsectors
//
//==========================================================================

// Marks as drawn every subsector with a seg of a line the automap has shown.
static void RecalculateDrawnSubsectors()
{
	for (int i = 0; i < numsubsectors; ++i)
	{
		subsector_t &sub = subsectors[i];
		for (DWORD j = 0; j < sub.numlines; ++j)
		{
			seg_t *seg = &sub.firstline[j];
			if (seg->linedef != nullptr && (seg->linedef->flags & ML_MAPPED))
			{
				sub.flags |= SSECF_DRAWN;
			}
		}
	}
}

void P_SerializeSubsectors(FArchive &arc)
{
	int numvert = numvertexes, numsubs = numsubsectors, numnod = numnodes;
	if (!hasglnodes)
	{
		numvert = numsubs = numnod = 0;
	}
	arc << numvert << numsubs << numnod;
	if (arc.IsStoring())
	{
		for (int i = 0; i < numsubs; i += 8)
		{
			BYTE by = 0;
			for (int j = 0; j < 8 && i + j < numsubs; ++j)
			{
				if (subsectors[i + j].flags & SSECF_DRAWN)
				{
					by |= BYTE(1 << j);
				}
			}
			arc << by;
		}
		return;
	}
	if (numsubs < 0)
	{
		I_Error("The savegame claims %d drawn subsectors\n", numsubs);
	}
	bool match = numvert == numvertexes && numsubs == numsubsectors && numnod == numnodes;
	for (int i = 0; i < numsubs; i += 8)
	{
		BYTE by;
		arc << by;
		if (match)
		{
			for (int j = 0; j < 8 && i + j < numsubs; ++j)
			{
				if (by & (1 << j))
				{
					subsectors[i + j].flags |= SSECF_DRAWN;
				}
			}
		}
	}
	if (!match && hasglnodes)
	{
		RecalculateDrawnSubsectors();
	}
}

//==========================================================================
//
// Players
//
//==========================================================================

// Gives the slot the saved record, keeping what belongs to the person at the slot now.
static void CopyPlayer(player_t *dst, player_t *src, const char *name)
{
	userinfo_t ownInfo = dst->userinfo;
	userinfo_t savedInfo = src->userinfo;
	DBot *ownBrain = dst->bot;
	int chasecam = dst->cheatFlags & CF_CHASECAM;
	bool attackHeld = dst->attackHeld, useHeld = dst->useHeld;

	*dst = *src;
	dst->cheatFlags |= chasecam;
	// A bot's record keeps the bot's settings: no node's own settings belong to a bot.
	dst->userinfo = dst->bot != nullptr ? savedInfo : ownInfo;
	if (unsigned(dst->userinfo.Skin) < skins.Size())
	{
		dst->userinfo.Skin = R_FindSkin(skins[dst->userinfo.Skin].name, int(dst->classIndex));
	}
	if (dst->mo != nullptr)
	{
		dst->mo->player = dst;
	}
	// The brain read with the record thinks for the record it was read into: the slot now. Its
	// definition is in the game again, and counted.
	if (dst->bot != nullptr)
	{
		dst->bot->player = dst;
		for (botinfo_t *info = bglobal.botList; info != nullptr; info = info->next)
		{
			if (info->name != nullptr && name != nullptr && strcasecmp(info->name, name) == 0)
			{
				info->state = BOTINUSE_Yes;
				break;
			}
		}
		++bglobal.botCount;
	}
	// A bot's slot taking a saved bot's record: one brain thinks for a slot, the record's.
	if (ownBrain != nullptr && ownBrain != dst->bot)
	{
		ownBrain->player = nullptr;
		ownBrain->Destroy();
	}
	dst->attackHeld = attackHeld;
	dst->useHeld = useHeld;
}

// The body of a record no slot took, or of a slot that got no record.
static void DropBody(player_t *p)
{
	if (p->mo != nullptr)
	{
		p->mo->Destroy();
		p->mo = nullptr;
	}
}

// The brain of a bot's record that no slot took: read with the record, it would go on thinking
// for a record that is gone. Reading the record marked the bot's definition as in the game; unless
// a bot of that name plays, it is free to be added again.
static void DropBrain(player_t *record)
{
	if (record->bot == nullptr)
	{
		return;
	}
	record->bot->player = nullptr;
	record->bot->Destroy();
	record->bot = nullptr;
	const char *name = record->userinfo.GetName();
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].bot != nullptr && strcasecmp(players[i].userinfo.GetName(), name) == 0)
		{
			return;
		}
	}
	for (botinfo_t *info = bglobal.botList; info != nullptr; info = info->next)
	{
		if (info->name != nullptr && strcasecmp(info->name, name) == 0 && info->state == BOTINUSE_Yes)
		{
			info->state = BOTINUSE_No;
			break;
		}
	}
}

// Both return how many slots in the game took a record.
static int ReadOnePlayer(FArchive &arc, bool skipload)
{
	FString name;
	arc << name;
	player_t saved;
	saved.Serialize(arc);
	bool given = false;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i])
		{
			continue;
		}
		if (!given)
		{
			given = true;
			if (!skipload)
			{
				// A human given a bot's record (only a damaged file holds one alone) stays
				// himself: the brain would take his settings and play for him.
				if (saved.bot != nullptr && players[i].bot == nullptr)
				{
					DropBrain(&saved);
				}
				CopyPlayer(&players[i], &saved, name.GetChars());
			}
		}
		else
		{
			DropBody(&players[i]);
			// Here with nothing of the saved game: the player enters it afresh.
			if (!skipload)
			{
				players[i].playerState = PST_ENTER;
			}
		}
	}
	if (!given || skipload)
	{
		DropBrain(&saved);
	}
	// The temporary record must not take the body with it when it goes.
	saved.mo = nullptr;
	return given && !skipload ? 1 : 0;
}

// A record goes only to a slot of its own kind: a human's record to a human, a bot's to a bot.
// Given to a human, a bot's record would make that player a bot and take his settings.
static bool SameKind(const player_t &record, const player_t &slot)
{
	return (record.bot != nullptr) == (slot.bot != nullptr);
}

static int ReadMultiplePlayers(FArchive &arc, int numPlayers, bool skipload)
{
	int given = 0;
	std::vector<FString> names(numPlayers);
	std::vector<player_t> saved(numPlayers);
	std::vector<bool> used(numPlayers), taken(MAXPLAYERS);
	for (int i = 0; i < numPlayers; ++i)
	{
		arc << names[i];
		saved[i].Serialize(arc);
		used[i] = false;
	}
	// Each record brings a body and a brain of its own. Shared, the slot given the first would keep
	// a body that answers to another player, or lose it with a record that no slot took.
	for (int i = 0; i < numPlayers; ++i)
	{
		for (int j = 0; j < i; ++j)
		{
			bool oneBody = saved[i].mo != nullptr && saved[i].mo == saved[j].mo;
			bool oneBrain = saved[i].bot != nullptr && saved[i].bot == saved[j].bot;
			if (oneBody || oneBrain)
			{
				I_Error("Players %d and %d of the savegame share one %s\n", j + 1, i + 1, oneBody ? "body" : "bot");
			}
		}
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		taken[i] = false;
	}
	if (!skipload)
	{
		for (int i = 0; i < numPlayers; ++i)
		{
			for (int j = 0; j < MAXPLAYERS; ++j)
			{
				if (playeringame[j] && !taken[j] && SameKind(saved[i], players[j]) &&
					strcasecmp(names[i].GetChars(), players[j].userinfo.GetName()) == 0)
				{
					Printf("Found player %d (%s) at %d\n", i, names[i].GetChars(), j);
					CopyPlayer(&players[j], &saved[i], names[i].GetChars());
					used[i] = taken[j] = true;
					++given;
					break;
				}
			}
		}
		for (int i = 0; i < numPlayers; ++i)
		{
			if (used[i])
			{
				continue;
			}
			for (int j = 0; j < MAXPLAYERS; ++j)
			{
				if (playeringame[j] && !taken[j] && SameKind(saved[i], players[j]))
				{
					Printf("Assigned player %d (%s) to %d (%s)\n", i, names[i].GetChars(), j,
						players[j].userinfo.GetName());
					CopyPlayer(&players[j], &saved[i], names[i].GetChars());
					used[i] = taken[j] = true;
					++given;
					break;
				}
			}
		}
		// Loading takes every bot out of the game before the records are read: a saved bot's
		// record comes back in a slot of its own, the first free one.
		for (int i = 0; i < numPlayers; ++i)
		{
			if (used[i] || saved[i].bot == nullptr)
			{
				continue;
			}
			for (int j = 0; j < MAXPLAYERS; ++j)
			{
				if (!playeringame[j] && j != consoleplayer)
				{
					DropBody(&players[j]);
					playeringame[j] = true;
					CopyPlayer(&players[j], &saved[i], names[i].GetChars());
					used[i] = taken[j] = true;
					++given;
					break;
				}
			}
		}
		for (int j = 0; j < MAXPLAYERS; ++j)
		{
			if (playeringame[j] && !taken[j])
			{
				// Here with nothing of the saved game: the player enters it afresh.
				DropBody(&players[j]);
				players[j].playerState = PST_ENTER;
			}
		}
		for (int i = 0; i < numPlayers; ++i)
		{
			if (!used[i] && saved[i].mo != nullptr)
			{
				saved[i].mo->Destroy();
			}
		}
	}
	for (int i = 0; i < numPlayers; ++i)
	{
		if (skipload || !used[i])
		{
			DropBrain(&saved[i]);
		}
		saved[i].mo = nullptr;
	}
	return given;
}

static void SpawnExtraPlayers()
{
	if (deathmatch)
	{
		return;
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].mo == nullptr)
		{
			players[i].playerState = PST_ENTER;
			P_SpawnPlayer(&playerstarts[i], i, (level.flags2 & LEVEL2_PRERAISEWEAPON) ? PSPAWN_WEAPONRAISED : 0);
		}
	}
}

void P_SerializePlayers(FArchive &arc, bool skipload)
{
	BYTE numPlayers = 0;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		numPlayers += playeringame[i];
	}
	arc << numPlayers;
	if (arc.IsStoring())
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				FString name = players[i].userinfo.GetName();
				arc << name;
				players[i].Serialize(arc);
			}
		}
		return;
	}
	if (numPlayers == 0 || numPlayers > MAXPLAYERS)
	{
		I_Error("The savegame holds %d players; a game has 1 to %d\n", numPlayers, MAXPLAYERS);
	}
	int inGame = 0;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		inGame += playeringame[i];
	}
	int given = numPlayers == 1 ? ReadOnePlayer(arc, skipload) : ReadMultiplePlayers(arc, numPlayers, skipload);
	if (!skipload && given < inGame)
	{
		SpawnExtraPlayers();
	}
	if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS && players[consoleplayer].mo != nullptr)
	{
		players[consoleplayer].SendPitchLimits();
	}
}

//==========================================================================
//
// Sounds and music
//
//==========================================================================

void P_SerializeSounds(FArchive &arc)
{
	S_SerializeSounds(arc);
	DSeqNode::SerializeSequences(arc);
	// The music playing, which a script may have changed from the level's own.
	FString name = mus_playing.Name;
	BYTE order = BYTE(mus_playing.Order);
	arc << name << order;
	if (arc.IsLoading())
	{
		// A music no longer at hand gives way to the level's CD track, then to its own music.
		if (!S_ChangeMusic(name.GetChars(), order, true, false) &&
			!(level.cdtrack > 0 && S_ChangeCDMusic(level.cdtrack, level.cdid, true)))
		{
			S_ChangeMusic(level.Music.GetChars(), level.musicorder, true, false);
		}
	}
}
