// Actor spawning: the one routine that brings every actor into the world, and the hooks that
// bracket an actor's life (BeginPlay, LevelSpawned, spawn flags, activation, destruction).

#include "actor.h"
#include "engineerrors.h"
#include "mapdata.h"
#include "d_player.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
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
#include "g_levelexit.h"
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
#include "s_sound.h"
#include "a_sectoraction.h"
#include "p_acs.h"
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
#include "sbar.h"
#include "s_playersound.h"
#include "r_defs.h"
#include "r_renderer.h"
#include "renderstyle.h"

// Turns an actor class into a live actor in the level. The Spawn overloads resolve a name to its
// class and hand over to StaticSpawn, which creates the object, enters its first state, links it
// to the world, settles its height and adds it to the level totals. Actors spawned in play get
// BeginPlay there, while for map things that call is left to the caller. LevelSpawned applies the
// spawn flags, which can still change the totals StaticSpawn counted. Dormancy goes through the
// pair Activate and Deactivate.
static FRandom pr_spawnmobj("SpawnActor");
static FRandom pr_botspawnmobj("BotSpawnActor");
static FRandom pr_spawnmapthing("SpawnMapThing");

// Internal flag: the first state's action is still to run once (states marked for no delay).
enum { MF7_NODELAYPENDING = 0x8 };

AActor *AActor::StaticSpawn(const PClass *type, fixed_t ix, fixed_t iy, fixed_t iz,
	replace_t allowreplacement, bool spawningMapThing)
{
	if (type == nullptr)
	{
		I_Error("Tried to spawn a class-less actor\n");
	}
	if (type->ActorInfo == nullptr)
	{
		I_Error("%s is not an actor\n", type->TypeName.GetChars());
	}
	if (allowreplacement)
	{
		// The class itself is swapped, so everything below, the player class test included, judges
		// the replacement.
		type = type->GetReplacement();
	}

	AActor *actor = static_cast<AActor *>(type->CreateNew());

	actor->DialogueRootIndex = GetConversation(actor->GetClass()->TypeName);
	actor->Conversation = actor->DialogueRootIndex >= 0 ? GetConversationPage(actor->DialogueRootIndex) : nullptr;

	// iz may be one of the SPAWNZ markers instead of a height. The marker sits in z until the
	// sector's planes are known.
	actor->x = actor->TicStartX = ix;
	actor->y = actor->TicStartY = iy;
	actor->z = actor->TicStartZ = iz;
	actor->overrideTexture = FSetTextureID(-1);
	actor->health = actor->SpawnHealth();

	if (actor->gravity == 0)
	{
		actor->flags |= MF_NOGRAVITY;
	}

	// While a bot thinks, spawns draw from the bots' own stream.
	FRandom &rng = bglobal.thinking ? pr_botspawnmobj : pr_spawnmobj;

	if (actor->isFast() && (actor->flags3 & MF3_ISMONSTER))
	{
		actor->reactiontime = 0;
	}
	if (actor->flags3 & MF3_ISMONSTER)
	{
		actor->LookCursorPlayer = SBYTE(rng() % 8);
		actor->TIDtoHate = 0;
	}

	// The spawn state is entered without running its action.
	FState *st = actor->SpawnState;
	actor->state = st;
	if (st != nullptr)
	{
		// GetTics draws a random number when the state has a tic spread, so tics can differ
		// between two actors of one class.
		actor->tics = st->GetTics();
		actor->sprite = st->Sprite;
		actor->frame = BYTE(st->GetFrame());
		actor->renderflags = (actor->renderflags & ~RF_STATEBRIGHT) | ActorRenderFlags::FromInt(st->GetFullbright());
	}
	actor->touchingSectors = nullptr;

	if (G_SkillProperty(SKILLP_FastMonsters))
	{
		// The current Speed is passed as the default, so a class without a fast speed keeps its
		// own.
		actor->Speed = actor->GetClass()->Meta.GetMetaFixed(AMETA_FastSpeed, actor->Speed);
	}
	actor->DealtDamageFactor = FRACUNIT;

	// The link has to come first, because the sector read next is the one the actor was linked
	// into.
	actor->LinkToWorld(spawningMapThing);

	sector_t *sec = actor->Sector;
	actor->floorz = actor->dropoffFloorZ = sec->floorplane.ZatPoint(ix, iy);
	actor->ceilingz = sec->ceilingplane.ZatPoint(ix, iy);

	// A first height, which only seeds the floor search.
	if (iz == SPAWNZ_FLOOR || iz == SPAWNZ_FLOATRANDOM)
	{
		actor->z = actor->floorz;
	}
	else if (iz == SPAWNZ_CEILING)
	{
		actor->z = actor->ceilingz - actor->height;
	}

	// Three cases follow: a map thing takes its sector's own planes for now, anything else but a
	// player pawn searches as for a spawn spot, and a player pawn spawned in play runs the plain
	// search unless it has no interaction.
	bool isplayerclass = type->IsDescendantOf(RUNTIME_CLASS(APlayerPawn));
	if (spawningMapThing || !isplayerclass)
	{
		if (spawningMapThing)
		{
			// The map-thing spawner runs its own search once the thing's height is known.
			actor->floorSourceSector = actor->ceilingSourceSector = sec;
			actor->floorTex = sec->GetTexture(sector_t::floor);
			actor->floorterrain = sec->GetTerrain(sector_t::floor);
			actor->ceilingTex = sec->GetTexture(sector_t::ceiling);
		}
		else
		{
			P_FindFloorCeiling(actor, FLOORCEIL_SPAWNSPOT);
		}
	}
	else if (!(actor->flags5 & MF5_NOINTERACTION))
	{
		P_FindFloorCeiling(actor);
	}
	else
	{
		actor->floorSourceSector = actor->ceilingSourceSector = sec;
		actor->floorTex = sec->GetTexture(sector_t::floor);
		actor->floorterrain = sec->GetTerrain(sector_t::floor);
		actor->ceilingTex = sec->GetTexture(sector_t::ceiling);
	}

	actor->OriginPos[0] = ix;
	actor->OriginPos[1] = iy;

	// Placed a second time, because the search may have replaced the plane heights that the first
	// placement used.
	if (iz == SPAWNZ_FLOOR)
	{
		actor->z = actor->floorz;
	}
	else if (iz == SPAWNZ_CEILING)
	{
		actor->z = actor->ceilingz - actor->height;
	}
	else if (iz == SPAWNZ_FLOATRANDOM)
	{
		fixed_t space = actor->ceilingz - actor->height - actor->floorz;
		if (space > 48 * FRACUNIT)
		{
			space -= 40 * FRACUNIT;
			// With floor 0, ceiling 128 and height 28, space is 100 and drops to 60; a draw of 128
			// adds 30 to the 40 units of clearance, so z is 70. The product needs 64 bits: 200
			// units times a draw of 200 already overflows 32.
			actor->z = fixed_t((int64_t(space) * rng()) >> 8) + actor->floorz + 40 * FRACUNIT;
		}
		else
		{
			actor->z = actor->floorz;
		}
	}
	else
	{
		// Kept as a height above the sector's floor, not as an absolute z: spawned at 72 over a
		// floor at 8, it is 64. Spawns by marker do not write it.
		actor->OriginPos[2] = actor->z - sec->floorplane.ZatPoint(actor->x, actor->y);
	}

	// 255 marks a class that wants a random phase; a class with another value keeps it and uses up
	// no draw.
	if (actor->FloatBobPhase == BYTE(255))
	{
		actor->FloatBobPhase = BYTE(rng());
	}
	if (actor->flags2 & MF2_FLOORCLIP)
	{
		actor->AdjustFloorClip();
	}
	else
	{
		actor->floorclip = 0;
	}
	actor->UpdateWaterLevel(actor->z, false);

	if (!spawningMapThing)
	{
		actor->BeginPlay();
		// BeginPlay may destroy the actor. It is then left out of the totals, and callers of Spawn
		// must be ready for null.
		if (actor->ObjectFlags & OF_EuthanizeMe)
		{
			return nullptr;
		}
	}
	// Cleared ahead of the kill test, so that the test sees the final flag. Players keep theirs.
	if ((level.flags & LEVEL_NOALLIES) && actor->player == nullptr)
	{
		actor->flags &= ~MF_FRIENDLY;
	}
	if (actor->CountsAsKill())
	{
		level.total_monsters++;
	}
	if (actor->flags & MF_COUNTITEM)
	{
		level.total_items++;
	}
	if (actor->flags5 & MF5_COUNTSECRET)
	{
		level.total_secrets++;
	}
	return actor;
}

AActor *Spawn(const char *type, fixed_t x, fixed_t y, fixed_t z, replace_t allowreplacement)
{
	// The second argument looks the name up without adding it, so a misspelled type comes back as
	// NAME_None.
	FName name(type, true);
	if (name == NAME_None)
	{
		I_Error("Attempt to spawn actor of unknown type '%s'\n", type);
	}
	return Spawn(name, x, y, z, allowreplacement);
}

AActor *Spawn(FName classname, fixed_t x, fixed_t y, fixed_t z, replace_t allowreplacement)
{
	const PClass *cls = PClass::FindClass(classname);
	if (cls == nullptr)
	{
		I_Error("Attempt to spawn actor of unknown type '%s'\n", classname.GetChars());
	}
	return AActor::StaticSpawn(cls, x, y, z, allowreplacement);
}

void AActor::BeginPlay()
{
	// Cleared first so that Deactivate takes its full path and sets it again.
	if (flags2 & MF2_DORMANT)
	{
		flags2 &= ~MF2_DORMANT;
		Deactivate(nullptr);
	}
}

void AActor::LevelSpawned()
{
	if (tics > 0 && !(flags4 & MF4_SYNCHRONIZED))
	{
		// Map things start their animations out of step.
		tics = 1 + (pr_spawnmapthing() % tics);
	}
	// An item placed in the map does not count as dropped unless its class says so by default.
	if (!(GetDefault()->flags & MF_DROPPED))
	{
		flags &= ~MF_DROPPED;
	}
	HandleSpawnFlags();
}

void AActor::HandleSpawnFlags()
{
	if (SpawnFlags & MTF_AMBUSH)
	{
		flags |= MF_AMBUSH;
	}
	if (SpawnFlags & MTF_DORMANT)
	{
		Deactivate(nullptr);
	}
	if (SpawnFlags & MTF_STANDSTILL)
	{
		flags4 |= MF4_STANDSTILL;
	}
	if (SpawnFlags & MTF_FRIENDLY)
	{
		flags |= MF_FRIENDLY;
		// StaticSpawn may have counted this monster already, so it is taken out of the total.
		// Clearing the flag along with it keeps a second pass from subtracting again.
		if (flags & MF_COUNTKILL)
		{
			flags &= ~MF_COUNTKILL;
			level.total_monsters--;
		}
	}
	if (SpawnFlags & MTF_SHADOW)
	{
		flags |= MF_SHADOW;
		RenderStyle = LegacyRenderStyles[STYLE_Translucent];
		alpha = FRACUNIT / 4;
	}
	else if (SpawnFlags & MTF_ALTSHADOW)
	{
		RenderStyle = LegacyRenderStyles[STYLE_None];
	}
	if (SpawnFlags & MTF_SECRET)
	{
		// An actor whose flag was set at spawn is in the total already; the test keeps it from
		// being counted twice.
		if (!(flags5 & MF5_COUNTSECRET))
		{
			flags5 |= MF5_COUNTSECRET;
			level.total_secrets++;
		}
	}
}

void AActor::PostBeginPlay()
{
	if (Renderer != nullptr)
	{
		Renderer->StateChanged(this);
	}
	// Taken here and not in StaticSpawn, whose caller can turn the actor only after it returns.
	TicStartAngle = angle;
	flags7 |= ActorFlags7::FromInt(MF7_NODELAYPENDING);
}

void AActor::Activate(AActor *)
{
	if ((flags3 & MF3_ISMONSTER) && (health > 0 || (flags & MF_ICECORPSE)))
	{
		if (flags2 & MF2_DORMANT)
		{
			flags2 &= ~MF2_DORMANT;
			FState *st = FindState(NAME_Active);
			if (st != nullptr)
			{
				SetState(st);
			}
			else
			{
				// Undoes the endless wait set by Deactivate: the current state runs out after one
				// tic and the next one follows.
				tics = 1;
			}
		}
	}
}

void AActor::Deactivate(AActor *)
{
	// Anything but a living or frozen monster is left untouched, flag included. An actor already
	// dormant is skipped too, so its inactive state is not restarted.
	if ((flags3 & MF3_ISMONSTER) && (health > 0 || (flags & MF_ICECORPSE)))
	{
		if (!(flags2 & MF2_DORMANT))
		{
			flags2 |= MF2_DORMANT;
			FState *st = FindState(NAME_Inactive);
			if (st != nullptr)
			{
				SetState(st);
			}
			else
			{
				tics = -1;
			}
		}
	}
}

void AActor::MarkPrecacheSounds() const
{
	// A sound field added to the actor must be listed here as well to be marked.
	for (int id : { int(SeeSound), int(AttackSound), int(PainSound), int(DeathSound), int(ActiveSound),
		int(SpareSound), int(BounceSound), int(WallBounceSound), int(CrushPainSound) })
	{
		S_MarkSoundUsed(id);
	}
}
