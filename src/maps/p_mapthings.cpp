// Map things: the filters that decide whether a thing exists in this game, the start lists and the
// spawning of actors and player bodies from them.

#include "p_mapthings.h"
#include "p_pspr.h"

#include "c_cvars.h"
#include "compatibility.h"
#include "d_net.h"
#include "d_player.h"
#include "p_acs.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "gamestat.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "m_fixed.h"
#include "p_conversation.h"
#include "p_user.h"
#include "sbar.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_state.h"
#include "r_translate.h"
#include "skins.h"
#include "tables.h"
#include "templates.h"
#include "a_pickups.h"
#include "a_artifacts.h"
#include "gamedef.h"
#include "actor.h"
#include "dobject.h"
#include "dobjtype.h"
#include "palentry.h"
#include "printing.h"
#include "r_defs.h"
#include "renderstyle.h"
#include "tflags.h"
#include "tmap.h"

EXTERN_CVAR(Bool, dumpspawnedthings);
EXTERN_CVAR(Int, dmflags);
#include "t_load.h"
#include "version.h"

// Indexed by player number. A later start for the same player at the requested position overwrites
// the earlier one, while AllPlayerStarts keeps both.
FPlayerStart playerstarts[MAXPLAYERS];
TArray<FPlayerStart> AllPlayerStarts;
TArray<FPlayerStart> deathmatchstarts;
// Linked list of polyobject spots, newest first. The nodes are made with new in P_SpawnMapThing
// and stay allocated until P_FreePolySpawns deletes them.
FPolySpawn *polyspawns;
// Counts the spawn spots in the list but not the anchors, which share it.
int po_NumPolyobjs;

EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Bool, chasedemo);

static FRandom pr_multiclasschoice("MultiClassChoice");

// Render style number that keeps the actor's own.
enum { STYLE_KEEP = 14 };

// One degree as a binary angle, truncated.
static const int ANGLE_1_TRUNC = 11930464;

// The next pointer is read before its node is deleted. The count goes back to zero with the list,
// so the next map starts from nothing.
void P_FreePolySpawns()
{
	while (polyspawns != nullptr)
	{
		FPolySpawn *next = polyspawns->next;
		delete polyspawns;
		polyspawns = next;
	}
	po_NumPolyobjs = 0;
}

// Whether the frame table knows the sprite's frames. Before the renderer has listed the frames
// of any sprite, no sprite counts as empty.
static bool SpriteHasFrames(int spr)
{
	// Latches once some sprite has frames, so the table is scanned again only while it is still
	// empty.
	static bool anyFrames = false;
	if (!anyFrames)
	{
		for (unsigned int i = 0; i < sprites.Size(); ++i)
		{
			if (sprites[i].numframes > 0)
			{
				anyFrames = true;
				break;
			}
		}
		if (!anyFrames)
		{
			return true;
		}
	}
	return spr >= 0 && unsigned(spr) < sprites.Size() && sprites[spr].numframes > 0;
}

// Turns one map thing into an actor, a player body or a recorded spot. Null covers both a thing
// that was filtered out and one that was merely recorded, such as a deathmatch start. The special
// and args of mthing may be overwritten here, so the record is not the same afterwards.
AActor *P_SpawnMapThing(FMapThing *mthing, int position)
{
	if (mthing->EdNum == 0 || mthing->EdNum == -1)
	{
		return nullptr;
	}

	FTolmEdEntry *mentry = mthing->info;
	if (mentry == nullptr)
	{
		Printf("Unknown type %i at (%i, %i)\n", mthing->EdNum, mthing->x >> FRACBITS, mthing->y >> FRACBITS);
		// Entry 0 stands in for unknown numbers; without one the thing is dropped after the
		// message.
		mentry = TolmEdMap.CheckKey(0);
		if (mentry == nullptr)
		{
			return nullptr;
		}
	}
	if (mentry->Type == nullptr && mentry->Special <= 0)
	{
		return nullptr;
	}

	// The entry's own arguments win over the map's. With ArgsDefined 2, args[0] and args[1] are
	// replaced and the other three keep the map's values; MIN keeps the copy inside the five
	// slots. The special is copied just for entries with a class, because without one Special
	// holds an SMT_ code and not a line special.
	if (mentry->ArgsDefined > 0)
	{
		if (mentry->Type != nullptr)
		{
			mthing->special = mentry->Special;
		}
		memcpy(mthing->args, mentry->Args, sizeof(mthing->args[0]) * MIN<int>(mentry->ArgsDefined, 5));
	}

	int pnum = -1;
	if (mentry->Type == nullptr)
	{
		switch (mentry->Special)
		{
		case SMT_DeathmatchStart:
			// Recorded before the filters below, so the thing's mode, skill and class flags do not
			// matter here.
			deathmatchstarts.Push(FPlayerStart(mthing, 0));
			return nullptr;

		case SMT_PolyAnchor:
		case SMT_PolySpawn:
		case SMT_PolySpawnCrush:
		case SMT_PolySpawnHurt:
		{
			FPolySpawn *polyspawn = new FPolySpawn;
			polyspawn->next = polyspawns;
			polyspawn->x = mthing->x;
			polyspawn->y = mthing->y;
			polyspawn->angle = mthing->angle;
			polyspawn->type = mentry->Special;
			polyspawns = polyspawn;
			if (mentry->Special != SMT_PolyAnchor)
			{
				po_NumPolyobjs++;
			}
			return nullptr;
		}

		default:
			if (mentry->Special >= SMT_Player1Start && mentry->Special <= SMT_Player8Start)
			{
				// Numbered from zero: SMT_Player1Start gives 0 and SMT_Player8Start gives 7. For
				// other specials pnum stays -1, which marks the thing as no player start from here
				// on.
				pnum = mentry->Special - SMT_Player1Start;
			}
			break;
		}
	}

	// Game mode, skill and player class.
	if (pnum == -1 || (level.flags & LEVEL_FILTERSTARTS))
	{
		// Deathmatch is tested first because multiplayer may be set along with it.
		int mask = deathmatch ? MTF_DEATHMATCH : multiplayer ? MTF_COOPERATIVE : MTF_SINGLE;
		if (!(mthing->flags & mask))
		{
			return nullptr;
		}
		mask = G_SkillProperty(SKILLP_SpawnFilter);
		if (!(mthing->SkillFilter & mask))
		{
			return nullptr;
		}
		if (!multiplayer)
		{
			// A spawn class of 0 means the player's class sets no restriction, so the thing passes
			// whatever its filter says.
			mask = players[consoleplayer].GetSpawnClass();
			if (mask != 0 && !(mthing->ClassFilter & mask))
			{
				return nullptr;
			}
		}
		else if (!deathmatch)
		{
			// The players' masks are joined, so a thing meant for any one of them appears: masks 1
			// and 4 give 5, and a ClassFilter of 4 passes. One player with mask 0 clears the whole
			// mask and ends the loop, which turns the class filter off for everybody.
			mask = 0;
			for (int i = 0; i < MAXPLAYERS; ++i)
			{
				if (playeringame[i])
				{
					int spawnmask = players[i].GetSpawnClass();
					if (spawnmask == 0)
					{
						mask = 0;
						break;
					}
					mask |= spawnmask;
				}
			}
			if (mask != 0 && !(mthing->ClassFilter & mask))
			{
				return nullptr;
			}
		}
	}

	if (pnum != -1)
	{
		// The first argument of a start is its position number. Starts for another arrival
		// position are neither recorded nor spawned.
		if (mthing->args[0] != position)
		{
			return nullptr;
		}
		FPlayerStart start(mthing, pnum + 1);
		playerstarts[pnum] = start;
		AllPlayerStarts.Push(start);
		// In deathmatch or with random starts the spot is just recorded here, and no body is made
		// yet.
		if (!deathmatch && !(level.flags2 & LEVEL2_RANDOMPLAYERSTARTS))
		{
			return P_SpawnPlayer(&start, pnum, (level.flags2 & LEVEL2_PRERAISEWEAPON) ? PSPAWN_WEAPONRAISED : 0);
		}
		return nullptr;
	}

	if (mentry->Type == nullptr && mentry->Special == SMT_SSeqOverride)
	{
		// 255 stands for -1, values up to 63 are stored as they are, and 64 to 254 are reported
		// and ignored. Without gamesubsectors the sector is not looked up and the thing has no
		// effect.
		int type = mthing->args[0];
		if (type == 255)
		{
			type = -1;
		}
		if (type > 63)
		{
			Printf("Sound sequence %d out of range\n", type);
		}
		else if (gamesubsectors != nullptr)
		{
			P_PointInSector(mthing->x, mthing->y)->seqType = short(type);
		}
		return nullptr;
	}
	if (mentry->Type == nullptr)
	{
		return nullptr;
	}

	// The replacement is resolved here, so the checks below read the defaults of the class that
	// will spawn. StaticSpawn is therefore called with NO_REPLACE.
	const PClass *i = mentry->Type->GetReplacement();
	const AActor *info = GetDefaultByType(i);

	if (info->SpawnState == nullptr || !SpriteHasFrames(info->SpawnState->Sprite))
	{
		Printf("%s at (%i, %i) has no frames\n", i->TypeName.GetChars(), mthing->x >> FRACBITS, mthing->y >> FRACBITS);
		i = PClass::FindClass("Unknown");
		if (i == nullptr)
		{
			return nullptr;
		}
		// Refreshed along with the class; otherwise the filters and the height choice below would
		// still read the flags of the class that was given up.
		info = GetDefaultByType(i);
	}

	if (deathmatch && (info->flags & MF_NOTDMATCH))
	{
		return nullptr;
	}
	// The flag test matches a weapon marked for deathmatch but not for single player, so weapons
	// that also belong to the single-player map stay in co-operative games.
	if (multiplayer && !deathmatch && (dmflags & DF_NO_COOP_WEAPON_SPAWN) && (info->flags7 & MF7_WEAPONSPAWN) &&
		(mthing->flags & (MTF_DEATHMATCH | MTF_SINGLE)) == MTF_DEATHMATCH)
	{
		return nullptr;
	}
	if ((info->flags3 & MF3_ISMONSTER) && ((level.flags2 & LEVEL2_NOMONSTERS) || (dmflags & DF_NO_MONSTERS)))
	{
		return nullptr;
	}
	if (deathmatch || alwaysapplydmflags)
	{
		if (dmflags & DF_NO_HEALTH)
		{
			// Megasphere is named both here and in the armor test, so either flag removes it.
			if (i->IsDescendantOf(PClass::FindClass("Health")) || i->TypeName == FName("Berserk") ||
				i->TypeName == FName("Megasphere"))
			{
				return nullptr;
			}
		}
		if (dmflags & DF_NO_ARMOR)
		{
			if (i->IsDescendantOf(RUNTIME_CLASS(AArmor)) || i->TypeName == FName("Megasphere"))
			{
				return nullptr;
			}
		}
	}

	// Holds a marker and not a height. StaticSpawn works out the real position, and the thing's
	// own offset is applied afterwards by comparing z with the same markers.
	fixed_t z;
	if (info->flags & MF_SPAWNCEILING)
	{
		z = SPAWNZ_CEILING;
	}
	else if (info->flags2 & MF2_SPAWNFLOAT)
	{
		z = SPAWNZ_FLOATRANDOM;
	}
	else
	{
		z = SPAWNZ_FLOOR;
	}

	AActor *mobj = AActor::StaticSpawn(i, mthing->x, mthing->y, z, NO_REPLACE, true);
	if (mobj == nullptr)
	{
		return nullptr;
	}

	if (z == SPAWNZ_FLOOR)
	{
		// Map heights are relative: up from the floor here, down from the ceiling in the other
		// branch. A thing spawned at a random float height ignores its map height.
		mobj->z += mthing->z;
		if ((mobj->flags2 & MF2_FLOATBOB) && (ib_compatflags & BCOMPATF_FLOATBOB))
		{
			// Keeps the height offset for the compatibility mode; a nonzero value also skips the
			// P_FindFloorCeiling call below.
			mobj->special1 = mthing->z;
		}
	}
	else if (z == SPAWNZ_CEILING)
	{
		mobj->z -= mthing->z;
	}

	// These are the map's values, not the final position: the third is the offset from floor or
	// ceiling, and the angle is in degrees.
	mobj->OriginPos[0] = mthing->x;
	mobj->OriginPos[1] = mthing->y;
	mobj->OriginPos[2] = mthing->z;
	mobj->OriginAngle = WORD(mthing->angle);
	mobj->SpawnFlags = mthing->flags;
	// A phase outside 0 to 63 leaves the one the actor already has.
	if (mthing->FloatbobPhase >= 0 && mthing->FloatbobPhase < 64)
	{
		mobj->FloatBobPhase = BYTE(mthing->FloatbobPhase);
	}
	if (mthing->gravity < 0)
	{
		// A negative value is an absolute gravity with its sign turned, while a positive one
		// scales the class's gravity: 0x8000 in fixed point halves it.
		mobj->gravity = -mthing->gravity;
	}
	else if (mthing->gravity > 0)
	{
		mobj->gravity = FixedMul(mobj->gravity, mthing->gravity);
	}
	else
	{
		mobj->flags &= ~MF_NOGRAVITY;
	}

	// The height may have changed since the spawn, so the floor and ceiling around the actor are
	// found again.
	if (!(mobj->special1 != 0 && (mobj->flags2 & MF2_FLOATBOB) && (ib_compatflags & BCOMPATF_FLOATBOB)))
	{
		P_FindFloorCeiling(mobj, FLOORCEIL_SAMESECTOR | FLOORCEIL_3DONLY | FLOORCEIL_3DRESTRICT);
	}

	// A class that defines its own arguments keeps them, and its special too, whatever the map
	// says.
	if (!(mobj->flags2 & MF2_ARGSDEFINED))
	{
		mobj->special = mthing->special;
		memcpy(mobj->args, mthing->args, sizeof(mobj->args));
	}

	mobj->tid = mthing->thingid;
	mobj->AddToHash();

	// Degrees to a binary angle, widened to 64 bits so the shift does not overflow: 90 gives 90 *
	// 2^32 / 360 = 0x40000000.
	mobj->angle = angle_t((int64_t(mthing->angle) << 32) / 360);
	mobj->TicStartAngle = mobj->angle;

	if (mthing->Conversation > 0)
	{
		// The map thing's own conversation replaces its class's, when the map's dialogues have it.
		int root = GetConversation(mthing->Conversation);
		if (root != -1)
		{
			mobj->DialogueRootIndex = root;
			mobj->Conversation = GetConversationPage(root);
		}
	}

	// From here on a marker value means "keep the class's own": -1 for alpha, STYLE_KEEP for the
	// style and 0 for the rest. Scales multiply the class's scale; the others replace the value.
	if (mthing->alpha != -1)
	{
		mobj->alpha = mthing->alpha;
	}
	if (mthing->RenderStyle != STYLE_KEEP)
	{
		mobj->RenderStyle = int(mthing->RenderStyle);
	}
	if (mthing->scaleX != 0)
	{
		mobj->scaleX = FixedMul(mthing->scaleX, mobj->scaleX);
	}
	if (mthing->scaleY != 0)
	{
		mobj->scaleY = FixedMul(mthing->scaleY, mobj->scaleY);
	}
	if (mthing->pitch != 0)
	{
		// The truncated degree keeps the product inside a signed 32-bit int up to 180 degrees: 180
		// * 11930464 = 2147483520, just under 2147483647.
		mobj->pitch = ANGLE_1_TRUNC * mthing->pitch;
	}
	if (mthing->roll != 0)
	{
		mobj->roll = angle_t(ANGLE_1_TRUNC * mthing->roll);
	}
	if (mthing->score != 0)
	{
		mobj->Score = mthing->score;
	}
	if (mthing->fillcolor != 0)
	{
		mobj->fillcolor = mthing->fillcolor;
	}

	// Runs after the properties above are set, so it sees them. The actor may destroy itself in
	// it, hence the test before LevelSpawned.
	mobj->BeginPlay();
	if (!(mobj->ObjectFlags & OF_EuthanizeMe))
	{
		mobj->LevelSpawned();
	}

	// A positive value multiplies the class's health and a negative one replaces it: with 100 by
	// default, 2 gives 200 and -50 gives 50. Zero leaves 0 and leads to the death below, and 1
	// changes nothing.
	if (mthing->health > 0)
	{
		mobj->health *= mthing->health;
	}
	else
	{
		mobj->health = -mthing->health;
	}
	if (mthing->health == 0)
	{
		// Placed dead: it dies as if killed by nothing, so its counts, drops and flags follow.
		mobj->Die(nullptr, nullptr);
	}
	else if (mthing->health != 1)
	{
		mobj->MapThingHealth = mobj->health;
	}
	return mobj;
}

// T_AddSpawnedThing is called for null results as well, so it runs once per map thing and in map
// order.
AActor *SpawnMapThing(int index, FMapThing *mt, int position)
{
	AActor *spawned = P_SpawnMapThing(mt, position);
	T_AddSpawnedThing(spawned);
	if (dumpspawnedthings)
	{
		Printf("%5d: (%5d, %5d, %5d), tolmednum = %5d, flags = %04x, type = %s\n", index,
			mt->x >> FRACBITS, mt->y >> FRACBITS, mt->z >> FRACBITS, mt->EdNum, mt->flags,
			spawned != nullptr ? spawned->GetClass()->TypeName.GetChars() : "(none)");
	}
	return spawned;
}

// A text map's custom values of a thing go into the actor's user variables of the same names.
static void SetMapThingUserData(AActor *actor, unsigned int start)
{
	if (actor == nullptr)
	{
		return;
	}
	// The values of all things share one array. A thing's run begins at start and ends at the
	// first NAME_None entry or at the end of the array.
	for (unsigned int i = start; i < MapThingsUserData.Size() && MapThingsUserData[i].Property != NAME_None; ++i)
	{
		FName name = MapThingsUserData[i].Property;
		PSymbolVariable *var = actor->GetClass()->Symbols.FindUserVariable(name);
		// The value is written as a raw int at the variable's offset, so a variable of another
		// type has to be skipped or the write would damage it.
		if (var == nullptr || var->ValueType.Type != VK_Int)
		{
			DPrintf("%s is not a user variable in class %s\n", name.GetChars(), actor->GetClass()->TypeName.GetChars());
			continue;
		}
		*reinterpret_cast<int *>(reinterpret_cast<BYTE *>(actor) + var->offset) = MapThingsUserData[i].Value;
	}
}

void P_SpawnThings(int position)
{
	for (unsigned int i = 0; i < MapThingsConverted.Size(); ++i)
	{
		// The custom values are stored after this call returns, so BeginPlay and LevelSpawned run
		// before the actor has them.
		AActor *actor = SpawnMapThing(int(i), &MapThingsConverted[i], position);
		unsigned int *start = MapThingsUserDataIndex.CheckKey(i);
		if (start != nullptr)
		{
			SetMapThingUserData(actor, *start);
		}
	}
	// A body spawned before a thing placed on its start leaves no overlap behind.
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].mo != nullptr)
		{
			P_PlayerStartStomp(players[i].mo, false);
		}
	}
}

// Reads the map's record, not the actor, so it also answers for things that never spawned. The
// fallback comes back for a thing without custom values or without this property; of two entries
// with the same name the first counts.
int P_GetMapThingUserData(int thingindex, FName property, int fallback)
{
	unsigned *start = MapThingsUserDataIndex.CheckKey(unsigned(thingindex));
	if (start == nullptr)
	{
		return fallback;
	}
	for (unsigned int i = *start; i < MapThingsUserData.Size() && MapThingsUserData[i].Property != NAME_None; ++i)
	{
		if (MapThingsUserData[i].Property == property)
		{
			return MapThingsUserData[i].Value;
		}
	}
	return fallback;
}

// Makes a new body for the player and moves player state, view and items over to it. The old body
// is needed almost to the end: its items must be taken or filtered before they are destroyed, and
// its pointers are redirected last.
APlayerPawn *P_SpawnPlayer(FPlayerStart *mthing, int playernum, int flags)
{
	// The unsigned comparison also rejects negative player numbers.
	if (mthing == nullptr || unsigned(playernum) >= unsigned(MAXPLAYERS) || !playeringame[playernum])
	{
		return nullptr;
	}
	player_t *p = &players[playernum];
	if (playernum == consoleplayer)
	{
		// The view's smoothing of predicted moves must not glide from where the old body stood.
		P_PredictionLerpReset();
	}

	// The body class is chosen once per life: a deathmatch player's own choice (a random one drawn
	// anew for each life), else the class chosen for the slot when the game began.
	if (p->bodyClass == nullptr && PlayerClasses.Size() > 0)
	{
		unsigned int index = 0;
		if (PlayerClasses.Size() >= 2)
		{
			int chosen = (multiplayer && deathmatch) ? p->userinfo.GetPlayerClassNum() : SinglePlayerClass[playernum];
			if (chosen < 0)
			{
				// The random number is drawn only with two or more classes and no fixed choice.
				// Adding or dropping a draw would shift the sequence that demos and net games
				// depend on.
				chosen = (multiplayer && deathmatch) ? int(unsigned(pr_multiclasschoice()) % PlayerClasses.Size()) : 0;
			}
			// The remainder keeps a choice beyond the list in range: 5 with three classes gives 2.
			index = unsigned(chosen) % PlayerClasses.Size();
		}
		p->classIndex = BYTE(index);
		p->bodyClass = PlayerClasses[index].Type;
	}
	// The fallbacks below change just this local copy; p->bodyClass keeps what was chosen.
	const PClass *bodyClass = p->bodyClass;
	if (bodyClass == nullptr || !bodyClass->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)))
	{
		bodyClass = PClass::FindClass("PlayerPawn");
	}
	if (bodyClass == nullptr)
	{
		bodyClass = RUNTIME_CLASS(APlayerPawn);
	}

	// A co-operative player killed by something may come back where he fell, unless the spot is
	// one he could not survive or the map forbids it.
	APlayerPawn *lastbody = p->mo;
	// Has to be worked out now: p->mo, p->playerState and p->attacker still describe the death
	// here and are overwritten further down.
	const bool samespot = (dmflags2 & DF2_SAME_SPAWN_SPOT) && p->playerState == PST_REBORN && !deathmatch
		&& gameaction != ga_worlddone && lastbody != nullptr && lastbody->Sector != nullptr
		&& !(lastbody->Sector->Flags & SECF_NORESPAWN) && p->attacker != nullptr
		&& lastbody->Sector->damageamount < 1000000;
	fixed_t spawnx = mthing->x, spawny = mthing->y;
	angle_t spawnangle;
	fixed_t spawnz;
	const AActor *def = GetDefaultByType(bodyClass);
	if (samespot)
	{
		spawnx = lastbody->x;
		spawny = lastbody->y;
		spawnz = lastbody->z;
		spawnangle = lastbody->angle;
	}
	else
	{
		// Multiples of 45 are computed exactly, since the truncated degree falls short: 90 gives 2
		// << 29 = 1073741824, where 90 * 11930464 would give 1073741760.
		spawnangle = (mthing->angle % 45) != 0 ? angle_t(ANGLE_1_TRUNC * mthing->angle)
			: angle_t((mthing->angle / 45) << 29);
		if (i_compatflags2 & 1)		// compat_badangles
		{
			// One step of the fine angle tables, enough to turn a player facing along an axis
			// slightly off it.
			spawnangle += 1 << 19;
		}
		spawnz = (def->flags & MF_SPAWNCEILING) ? SPAWNZ_CEILING
			: (def->flags2 & MF2_SPAWNFLOAT) ? SPAWNZ_FLOATRANDOM : SPAWNZ_FLOOR;
	}

	APlayerPawn *mobj = static_cast<APlayerPawn *>(AActor::StaticSpawn(bodyClass, spawnx, spawny, spawnz, NO_REPLACE));
	if (mobj == nullptr)
	{
		return nullptr;
	}
	// The start's height counts only when the level says so. A body returning to the spot of its
	// death already has a real height in spawnz and matches neither marker.
	if (level.flags & LEVEL_USEPLAYERSTARTZ)
	{
		if (spawnz == SPAWNZ_FLOOR)
		{
			mobj->z += mthing->z;
		}
		else if (spawnz == SPAWNZ_CEILING)
		{
			mobj->z -= mthing->z;
		}
		P_FindFloorCeiling(mobj, FLOORCEIL_SAMESECTOR | FLOORCEIL_3DONLY | FLOORCEIL_3DRESTRICT);
	}

	mobj->FriendPlayer = BYTE(playernum + 1);
	APlayerPawn *oldactor = p->mo;
	p->mo = mobj;
	mobj->player = p;
	// Saved because playerState becomes PST_LIVE below, while the inventory, protection and script
	// steps still depend on how the player came to spawn.
	int state = p->playerState;

	if (state == PST_REBORN || state == PST_ENTER)
	{
		G_PlayerReborn(playernum);
	}
	else if (oldactor != nullptr && oldactor->player == p && !(flags & PSPAWN_TEMPPLAYER))
	{
		// A second start for the same player: the new body takes the items, the old one stays.
		mobj->ObtainInventory(oldactor);
		FBehavior::StaticStopMyScripts(oldactor);
	}

	// The skin is chosen again for the body's class; the body wears the player's colours.
	const FPlayerSkin *oldskin = R_SkinOf(p->userinfo.GetSkin());
	p->userinfo.SkinNumChanged(R_FindSkin(oldskin != nullptr ? oldskin->name : "base", p->classIndex));
	if (!(mobj->flags2 & MF2_DONTTRANSLATE))
	{
		R_BuildPlayerTranslation(playernum);
		mobj->Translation = TRANSLATION(TRANSLATION_Players, playernum);
	}

	mobj->angle = spawnangle;
	mobj->pitch = 0;
	mobj->roll = 0;
	// A player who brings health along gives it to the body; otherwise the player takes over the
	// health the new body starts with.
	if (p->health > 0)
	{
		mobj->health = p->health;
	}
	else
	{
		p->health = mobj->health;
	}
	if (!(mobj->flags4 & MF4_NOSKIN))
	{
		if (const FPlayerSkin *skin = R_SkinOf(p->userinfo.GetSkin())) mobj->sprite = WORD(skin->sprite);
	}

	p->camera = mobj;
	p->playerState = PST_LIVE;
	p->viewHeight = mobj->ViewHeight;
	p->viewZ = mobj->z + mobj->ViewHeight;
	p->crouchFactor = FRACUNIT;
	p->crouchOffset = p->crouchViewDelta = 0;
	p->crouchDir = p->crouching = 0;
	p->onGround = true;
	p->bobVelX = p->bobVelY = 0;

	// Anyone watching through the old body's eyes, not just its owner, is moved to the new one.
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && oldactor != nullptr && players[i].camera == oldactor)
		{
			players[i].camera = mobj;
		}
	}
	p->refireCount = 0;
	p->damageCount = 0;
	p->bonusCount = 0;
	p->extraLight = 0;
	p->morphTimer = 0;
	p->morphedClass = nullptr;
	p->morphStyle = 0;
	p->morphExitFlash = nullptr;
	// No power forces its colormap or light on the view until one is picked up; the view starts
	// at the normal field of view.
	p->fixedColormap = -1;
	p->fixedLightLevel = -1;
	p->fov = p->desiredFov = 90.f;
	p->inconsistency = 0;
	p->attacker = nullptr;
	p->spreeCount = 0;
	p->multiKillCount = 0;
	p->lastKillTime = 0;
	p->blendR = p->blendG = p->blendB = p->blendA = 0.f;
	p->minPitch = p->maxPitch = 0;
	p->musicActor = nullptr;
	p->musicTics = -1;
	mobj->ResetAirSupply(false);
	// A demo watched with the chase camera shows every new body from behind. The other bits stay:
	// powers and cheats carried into a level must play back as they were recorded.
	if (demoplayback && chasedemo)
	{
		p->cheatFlags |= CF_CHASECAM;
	}
	if (!(flags & PSPAWN_TEMPPLAYER))
	{
		P_SetupPsprites(p, !!(flags & PSPAWN_WEAPONRAISED));
	}
	if (deathmatch)
	{
		mobj->GiveDeathmatchInventory();
	}
	else if ((multiplayer || (level.flags2 & LEVEL2_ALLOWRESPAWN)) && state == PST_REBORN
		&& oldactor != nullptr && oldactor != mobj)
	{
		mobj->FilterCoopRespawnInventory(oldactor);
	}
	// Whatever was not handed over by ObtainInventory or the co-operative filter goes here, so
	// this must stay after both.
	if (oldactor != nullptr)
	{
		oldactor->DestroyAllInventory();
	}
	// A few seconds of protection after a respawn, without tinting the screen.
	if ((state == PST_REBORN || state == PST_ENTER) && (dmflags2 & DF2_YES_RESPAWN_INVUL)
		&& (multiplayer || alwaysapplydmflags))
	{
		AInventory *invul = mobj->GiveInventoryType(RUNTIME_CLASS(APowerInvulnerable));
		if (invul != nullptr)
		{
			APowerup *power = static_cast<APowerup *>(invul);
			power->EffectTics = 3 * TICRATE;
			power->BlendColor = 0;
			power->ItemFlags |= IF_UNDROPPABLE;
		}
		mobj->effects |= FX_RESPAWNSHIMMER;
	}
	if (StatusBar != nullptr && (playernum == consoleplayer || StatusBar->GetPlayer() == playernum))
	{
		StatusBar->AttachToPlayer(p);
	}
	if (multiplayer)
	{
		const unsigned an = mobj->angle >> ANGLETOFINESHIFT;
		if (const PClass *fog = PClass::FindClass("TeleportFog"))
		{
			// The fine tables hold 1.0 as 65536, so 20 times an entry is a fixed-point offset of
			// 20 map units in front of the player.
			AActor::StaticSpawn(fog, mobj->x + 20 * finecosine[an], mobj->y + 20 * finesine[an],
				mobj->z + gameinfo.TelefogHeight, ALLOW_REPLACE);
		}
	}
	// Lowers a body that reaches through the ceiling: at z 60 with height 56 under a ceiling at
	// 100, the top would be at 116, so z becomes 44.
	if (mobj->z + mobj->height > mobj->ceilingz)
	{
		mobj->z = mobj->ceilingz - mobj->height;
	}
	if (!(flags & PSPAWN_TEMPPLAYER))
	{
		// A player still marked live counts as entering, except while a savegame is being
		// restored.
		if (state == PST_ENTER || (state == PST_LIVE && !savegamerestore))
		{
			FBehavior::StaticStartTypedScripts(SCRIPT_Enter, mobj, true);
		}
		else if (state == PST_REBORN && oldactor != nullptr)
		{
			// What pointed at the dead body now points at the living one, except what only heard
			// the corpse or the corpse queue, which keeps the corpse.
			TThinkerIterator<AActor> it;
			AActor *listener;
			while ((listener = it.Next()) != nullptr)
			{
				// This and the sector loop must come before the substitution, which would
				// otherwise turn a noise made by the dead player into one made by the new body.
				if (listener->heardActor == oldactor) listener->heardActor = nullptr;
			}
			for (int i = 0; i < numsectors; ++i)
			{
				if (sectors[i].SoundTarget == oldactor) sectors[i].SoundTarget = nullptr;
			}
			DObject::StaticPointerSubstitution(oldactor, mobj);
			for (AActor *&body : bodyque)
			{
				// The substitution rewrote the corpse's slot in the queue as well, so it is put
				// back afterwards.
				if (body == mobj) body = oldactor;
			}
			FBehavior::StaticStartTypedScripts(SCRIPT_Respawn, mobj, true);
		}
		else if (state == PST_REBORN)
		{
			FBehavior::StaticStartTypedScripts(SCRIPT_Respawn, mobj, true);
		}
	}
	return mobj;
}

// Makes teleports work whose destination lies in an untagged sector: such destinations get thing
// id 1, and lines that name no sector tag are pointed at that id. It searches spawned actors, so
// the map's things must exist first.
void P_TranslateTeleportThings()
{
	const PClass *destclass = PClass::FindClass("TeleportDest");
	if (destclass == nullptr)
	{
		return;
	}
	bool foundSomething = false;
	TThinkerIterator<AActor> it;
	AActor *dest;
	while ((dest = it.Next()) != nullptr)
	{
		if (!dest->IsKindOf(destclass) || dest->Sector == nullptr)
		{
			continue;
		}
		// A destination in a tagged sector can be found through the tag and keeps its id. Several
		// untagged ones all share id 1.
		if (!tagManager.SectorHasTags(dest->Sector))
		{
			dest->tid = 1;
			dest->AddToHash();
			foundSomething = true;
		}
	}
	// With no destination renumbered, the lines are left as they are, since id 1 would lead them
	// nowhere new.
	if (!foundSomething)
	{
		return;
	}
	for (int i = 0; i < numlines; ++i)
	{
		line_t &line = lines[i];
		// The sector tag is the second argument of the first two specials but the third of
		// Teleport_NoFog; the first argument is the thing id in each case.
		if (((line.special == Teleport || line.special == Teleport_ZombieChanger) && line.args[1] == 0) ||
			(line.special == Teleport_NoFog && line.args[2] == 0))
		{
			line.args[0] = 1;
		}
	}
}
