// What the level-script p-codes do to the game: counting and spawning things, flats and wall
// textures, lines and sides by id, classifying actors, angles, teleport fogs and inventory. A
// name, class, actor, line or texture that is not there gives 0, -1 or no change; a script is
// never stopped by what it asks for.
#include "p_acs.h"
#include "m_clampint.h"

#include <string.h>
#include <strings.h>

#include "a_decals.h"
#include "a_pickups.h"
#include "a_sharedglobal.h"
#include "actor.h"
#include "d_player.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_3dfloors.h"
#include "p_map.h"
#include "p_tags.h"
#include "p_things.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sound.h"
#include "templates.h"
#include "textures.h"
#include "v_font.h"
#include "xs_Float.h"
#include "basictypes.h"
#include "d_protocol.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "tflags.h"

// Each request first turns script numbers into engine objects: ScriptText gives the text,
// ActorClassNamed or ScriptTexture the class or texture, and iterators the actors, lines or
// sectors behind an id. The result is then applied directly to the global level arrays, actors and
// players. DLevelScript methods can read the activator and line of the running script, while the
// free functions get their actor passed in. In actor lookups tid 0 means the activator. A null
// actor makes giving, taking, using or clearing inventory act on every player in the game.
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, deathmatch);

// The text of a script string, or null.
static const char *ScriptText(int32_t name)
{
	return FBehavior::StaticLookupString(uint32_t(name));
}

// Null in gives null out, so callers can pass the result of ScriptText without a test. The
// ActorInfo check refuses classes that are not actors, because callers go on to read Defaults as
// an actor or hand the class to actor code.
const PClass *ActorClassNamed(const char *name)
{
	if (name == nullptr)
	{
		return nullptr;
	}
	const PClass *cls = PClass::FindClass(name);
	return cls != nullptr && cls->ActorInfo != nullptr ? cls : nullptr;
}

// Only the first actor the iterator yields is used, unlike ForEachActor. The result is null for an
// unused tid, or when the tid is 0 and the default is null, so callers must test it.
AActor *SingleActorFromTID(int tid, AActor *defactor)
{
	if (tid == 0)
	{
		return defactor;
	}
	FActorIterator it(tid);
	return it.Next();
}

// The result is an index into lines, or negative when no line has the id; test it before indexing.
int P_FindFirstLineFromID(int id)
{
	FLineIdIterator it(id);
	return it.Next();
}

// Calls f for every actor with the tid, or for the activator when the tid is 0.
template<class F> static void ForEachActor(AActor *activator, int tid, F f)
{
	if (tid == 0)
	{
		if (activator != nullptr) f(activator);
		return;
	}
	FActorIterator it(tid);
	AActor *actor;
	while ((actor = it.Next()) != nullptr)
	{
		f(actor);
	}
}

// ---------------------------------------------------------------------------------------------
// Counting and spawning

static int CountOfClass(const PClass *cls, int tid, int tag)
{
	int count = 0;
	auto counts = [&](AActor *actor)
	{
		if (actor->health <= 0) return;
		// The class must match exactly, so subclasses are not counted. That is why ThingCount
		// makes a second pass for the replacement class.
		if (cls != nullptr && actor->GetClass() != cls) return;
		if (tag != -1 && (actor->Sector == nullptr || !tagManager.SectorHasTag(actor->Sector, tag))) return;
		// An item that someone carries is still a thinker, but it does not stand in the level and
		// must not add to the count.
		if (actor->IsKindOf(RUNTIME_CLASS(AInventory)) && static_cast<AInventory *>(actor)->Owner != nullptr) return;
		count++;
	};
	if (tid != 0)
	{
		FActorIterator it(tid);
		AActor *actor;
		while ((actor = it.Next()) != nullptr) counts(actor);
	}
	else
	{
		TThinkerIterator<AActor> it;
		AActor *actor;
		while ((actor = it.Next()) != nullptr) counts(actor);
	}
	return count;
}

// A positive type number wins over the name. With neither given, cls stays null and every living
// actor that passes the tid and tag filters is counted. A class that was asked for but not found
// has to return 0 at once, since going on with null would count everything.
int DLevelScript::ThingCount(int type, int32_t name, int tid, int tag)
{
	const PClass *cls = nullptr;
	if (type > 0)
	{
		cls = P_GetSpawnableType(type);
		if (cls == nullptr) return 0;
	}
	else if (name >= 0)
	{
		cls = ActorClassNamed(ScriptText(name));
		if (cls == nullptr) return 0;
	}
	int count = CountOfClass(cls, tid, tag);
	if (cls != nullptr)
	{
		const PClass *replacement = cls->GetReplacement();
		// With 2 actors of the class and 3 of its replacement the answer is 5. The inequality test
		// keeps a class that is its own replacement from being counted twice.
		if (replacement != nullptr && replacement != cls)
		{
			count += CountOfClass(replacement, tid, tag);
		}
	}
	return count;
}

int DLevelScript::CountPlayers()
{
	int count = 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i]) count++;
	}
	return count;
}

// Returns 1 for a thing that was placed and 0 otherwise, so that the spot versions can add the
// results up.
int DLevelScript::DoSpawn(int32_t type, fixed_t x, fixed_t y, fixed_t z, int tid, int angle, bool force)
{
	const PClass *info = ActorClassNamed(ScriptText(type));
	if (info == nullptr)
	{
		return 0;
	}
	// The replacement is resolved before the defaults are read, so the monster test below judges
	// the class that will really appear.
	info = info->GetReplacement();
	if (info == nullptr || info->Defaults == nullptr)
	{
		return 0;
	}
	const AActor *defaults = reinterpret_cast<const AActor *>(info->Defaults);
	if ((defaults->flags3 & MF3_ISMONSTER) && ((dmflags & DF_NO_MONSTERS) || (level.flags2 & LEVEL2_NOMONSTERS)))
	{
		return 0;
	}
	AActor *actor = Spawn(info, x, y, z, ALLOW_REPLACE);
	if (actor == nullptr)
	{
		return 0;
	}
	// The pass flag lets the location test accept a place above or below another actor. The
	// actor's own flags go back on success; on failure it is destroyed, so nothing needs
	// restoring.
	ActorFlags2 oldflags2 = actor->flags2;
	actor->flags2 |= MF2_CANPASS;
	if (force || P_TestMobjLocation(actor))
	{
		// Angles here are bytes, 256 to a full turn: 64 shifted by 24 is 0x40000000, a quarter
		// turn. The unsigned shift drops higher bits, so 256 is the same as 0.
		actor->angle = angle_t(uint32_t(angle) << 24);
		actor->tid = tid;
		// AddToHash files the actor under its tid, so the tid has to be set first.
		actor->AddToHash();
		if (actor->flags & MF_SPECIAL)
		{
			actor->flags |= MF_DROPPED;
		}
		actor->flags2 = oldflags2;
		return 1;
	}
	// Spawning may already have added the actor to the level totals. Without this step a failed
	// spawn would leave a kill or item in the totals that nobody can get.
	actor->ClearCounters();
	actor->Destroy();
	return 0;
}

// Spot 0 spawns at the activator. The result is the number of things that fitted: three spots with
// one blocked give 2.
int DLevelScript::DoSpawnSpot(int32_t type, int spot, int tid, int angle, bool force)
{
	int spawned = 0;
	ForEachActor(ActivatingActor, spot, [&](AActor *at)
	{
		spawned += DoSpawn(type, at->x, at->y, at->z, tid, angle, force);
	});
	return spawned;
}

int DLevelScript::DoSpawnSpotFacing(int32_t type, int spot, int tid, bool force)
{
	int spawned = 0;
	ForEachActor(ActivatingActor, spot, [&](AActor *at)
	{
		// Only the top byte of the spot's angle is passed on, which DoSpawn shifts back up, so the
		// facing is cut down to steps of about 1.4 degrees.
		spawned += DoSpawn(type, at->x, at->y, at->z, tid, int(at->angle >> 24), force);
	});
	return spawned;
}

// ---------------------------------------------------------------------------------------------
// Flats and wall textures

// Flags of ReplaceTextures: the positions left alone.
enum
{
	NOT_BOTTOM = 1, NOT_MIDDLE = 2, NOT_TOP = 4, NOT_FLOOR = 8, NOT_CEILING = 16,
};

// The texture a script names, or an invalid id when the name resolves to nothing: the texture
// manager answers an unknown name (after its message) with the missing-texture picture, which a
// script asking for a texture that is not there must not paint.
static FTextureID ScriptTexture(const char *name, int usetype)
{
	FTextureID tex = TexMan.GetTexture(name, usetype, TEXFIND_AcceptOverride);
	// The second lookup tells a failed name from a script that names the default picture itself;
	// the latter keeps its texture.
	if (tex.isValid() && tex == TexMan.GetDefaultTexture() &&
		!TexMan.CheckForTexture(name, usetype, TEXFIND_AcceptOverride | TEXFIND_AnyType).Exists())
	{
		tex.SetInvalid();
	}
	return tex;
}

void DLevelScript::ChangeFlat(int tag, int32_t name, bool ceiling)
{
	const char *text = ScriptText(name);
	if (text == nullptr)
	{
		return;
	}
	FTextureID flat = ScriptTexture(text, TEXUSE_Flat);
	// Exists also accepts the id of "-", the name for no texture, which isValid would refuse.
	if (!flat.Exists())
	{
		return;
	}
	FSectorTagIterator it(tag);
	int secnum;
	while ((secnum = it.Next()) >= 0)
	{
		sectors[secnum].SetTexture(ceiling ? sector_t::ceiling : sector_t::floor, flat, true);
	}
}

void DLevelScript::SetLineTexture(int lineid, int side, int position, int32_t name)
{
	const char *text = ScriptText(name);
	if (text == nullptr || position < 0 || position > 2)
	{
		return;
	}
	FTextureID tex = ScriptTexture(text, TEXUSE_Wall);
	if (!tex.Exists())
	{
		return;
	}
	// Any nonzero side means the back, which keeps the index within the two sidedefs of a line.
	side = side != 0 ? 1 : 0;
	FLineIdIterator it(lineid);
	int linenum;
	while ((linenum = it.Next()) >= 0)
	{
		side_t *sidedef = lines[linenum].sidedef[side];
		// A one-sided line has no back sidedef and is passed over.
		if (sidedef != nullptr)
		{
			sidedef->SetTexture(position, tex);
		}
	}
}

void DLevelScript::ReplaceTextures(int32_t fromname, int32_t toname, int flags)
{
	const char *from = ScriptText(fromname);
	const char *to = ScriptText(toname);
	if (from == nullptr)
	{
		return;
	}
	if (to == nullptr)
	{
		to = "";
	}
	// A name that resolves to nothing replaces nothing, nor is anything replaced by it.
	if (flags != (NOT_BOTTOM | NOT_MIDDLE | NOT_TOP))
	{
		// Walls and flats are looked up separately because one name can resolve to different
		// textures for the two uses.
		FTextureID wall1 = ScriptTexture(from, TEXUSE_Wall), wall2 = ScriptTexture(to, TEXUSE_Wall);
		for (int i = 0; i < numsides && wall1.Exists() && wall2.Exists(); i++)
		{
			side_t *wal = &sides[i];
			for (int j = 0; j < 3; j++)
			{
				// Indexed by wall position, 0 top, 1 middle, 2 bottom, which runs opposite to the
				// order of the bits. Flags of 5 (bottom and top left alone) therefore let only j =
				// 1 be changed.
				static const int notflags[] = { NOT_TOP, NOT_MIDDLE, NOT_BOTTOM };
				if (!(flags & notflags[j]) && wal->GetTexture(j) == wall1)
				{
					wal->SetTexture(j, wall2);
				}
			}
		}
	}
	if (flags != (NOT_FLOOR | NOT_CEILING))
	{
		FTextureID flat1 = ScriptTexture(from, TEXUSE_Flat), flat2 = ScriptTexture(to, TEXUSE_Flat);
		for (int i = 0; i < numsectors && flat1.Exists() && flat2.Exists(); i++)
		{
			sector_t *sec = &sectors[i];
			if (!(flags & NOT_FLOOR) && sec->GetTexture(sector_t::floor) == flat1)
			{
				sec->SetTexture(sector_t::floor, flat2, true);
			}
			if (!(flags & NOT_CEILING) && sec->GetTexture(sector_t::ceiling) == flat1)
			{
				sec->SetTexture(sector_t::ceiling, flat2, true);
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Lines, sides, actors and players

int DLevelScript::SideFromID(int id, int side)
{
	if (side != 0 && side != 1)
	{
		return -1;
	}
	const line_t *line;
	if (id == 0)
	{
		line = ActivatingLine;
	}
	else
	{
		int linenum = P_FindFirstLineFromID(id);
		line = linenum >= 0 ? &lines[linenum] : nullptr;
	}
	if (line == nullptr || line->sidedef[side] == nullptr)
	{
		return -1;
	}
	// Subtracting the start of the array turns the sidedef pointer into its index in sides.
	return int(line->sidedef[side] - sides);
}

// The -1 result covers both an id that no line has and a script that was started without a line.
int DLevelScript::LineFromID(int id)
{
	if (id != 0)
	{
		return P_FindFirstLineFromID(id);
	}
	return ActivatingLine != nullptr ? int(ActivatingLine - lines) : -1;
}

// The answer is a sum of bits: a living bot gives 2 + 4 + 32 = 38, a dead monster 16 + 64 = 80.
// Tid 0 without an activator is the world, while a tid nobody has gives 0.
int DLevelScript::DoClassifyActor(int tid)
{
	enum
	{
		ACTOR_NONE = 0, ACTOR_WORLD = 1, ACTOR_PLAYER = 2, ACTOR_BOT = 4, ACTOR_VOODOODOLL = 8,
		ACTOR_MONSTER = 16, ACTOR_ALIVE = 32, ACTOR_DEAD = 64, ACTOR_MISSILE = 128, ACTOR_GENERIC = 256,
	};
	AActor *actor;
	if (tid == 0)
	{
		actor = ActivatingActor;
		if (actor == nullptr) return ACTOR_WORLD;
	}
	else
	{
		FActorIterator it(tid);
		actor = it.Next();
		if (actor == nullptr) return ACTOR_NONE;
	}
	int classify = 0;
	if (actor->player != nullptr)
	{
		classify |= ACTOR_PLAYER;
		classify |= actor->player->playerState == PST_DEAD ? ACTOR_DEAD : ACTOR_ALIVE;
		// A voodoo doll points to the player but is not the player's own body. Its alive or dead
		// bit comes from the player's state, not from the doll's health.
		if (actor->player->mo != actor) classify |= ACTOR_VOODOODOLL;
		if (actor->player->bot != nullptr) classify |= ACTOR_BOT;
	}
	else if (actor->flags3 & MF3_ISMONSTER)
	{
		classify |= ACTOR_MONSTER | (actor->health > 0 ? ACTOR_ALIVE : ACTOR_DEAD);
	}
	else
	{
		classify |= (actor->flags & MF_MISSILE) ? ACTOR_MISSILE : ACTOR_GENERIC;
	}
	return classify;
}

int DLevelScript::GetPlayerInput(int playernum, int input)
{
	const player_t *p;
	if (playernum < 0)
	{
		// A negative player number asks for the activator's player, so an activator that is no
		// player gives 0.
		if (ActivatingActor == nullptr || ActivatingActor->player == nullptr) return 0;
		p = ActivatingActor->player;
	}
	else if (playernum >= MAXPLAYERS || !playeringame[playernum])
	{
		return 0;
	}
	else
	{
		p = &players[playernum];
	}
	// Inputs 0 to 7 are the command as it came in, the copy the player's think step took before
	// changing anything; 8 to 15 are the command as that step left it.
	if (input < 0 || input >= 16)
	{
		return 0;
	}
	const bool received = input < 8;
	const usercmd_t &cmd = received ? p->lastUserCmd : p->cmd.ucmd;
	// The low three bits pick the field in both halves: input 3 is the received yaw, and 11 & 7 =
	// 3 is the yaw after the think step.
	switch (input & 7)
	{
	case 0: return int32_t(received ? p->lastUserButtons : p->oldButtons);
	case 1: return int32_t(cmd.buttons);
	case 2: return cmd.pitch;
	case 3: return cmd.yaw;
	case 4: return cmd.roll;
	case 5: return cmd.forwardmove;
	case 6: return cmd.sidemove;
	case 7: return cmd.upmove;
	}
	return 0;
}

// The actor must not be null. A master pointer is preferred; FriendPlayer is used only without
// one. It counts players from 1, with 0 for none, hence the subtraction before indexing.
int DoGetMasterTID(AActor *actor)
{
	if (actor->master != nullptr)
	{
		return actor->master->tid;
	}
	if (actor->FriendPlayer != 0 && actor->FriendPlayer <= MAXPLAYERS)
	{
		const AActor *body = players[actor->FriendPlayer - 1].mo;
		return body != nullptr ? body->tid : 0;
	}
	return 0;
}

// Script angles are fractions of a turn with 65536 to the circle: 0x4000 shifted by 16 is
// 0x40000000, or 90 degrees. Whole turns fall off the top.
void SetActorAngle(AActor *activator, int tid, int angle, bool interpolate)
{
	ForEachActor(activator, tid, [&](AActor *actor) { actor->SetAngle(angle_t(uint32_t(angle) << 16), interpolate); });
}

// Pitch is signed. Shifting as unsigned and reading back as int keeps the sign: -0x1000 becomes
// -0x10000000, which is -22.5 degrees.
void SetActorPitch(AActor *activator, int tid, int pitch, bool interpolate)
{
	ForEachActor(activator, tid, [&](AActor *actor) { actor->SetPitch(int(uint32_t(pitch) << 16), interpolate); });
}

void SetActorRoll(AActor *activator, int tid, int roll, bool interpolate)
{
	ForEachActor(activator, tid, [&](AActor *actor) { actor->SetRoll(angle_t(uint32_t(roll) << 16), interpolate); });
}

// A null or empty name leaves that fog as it was, while a name that is no actor class stores null
// and so removes it. The two fogs are handled independently.
void SetActorTeleFog(AActor *activator, int tid, const char *srcfog, const char *destfog)
{
	// A class that is no actor stores no fog: spawning it at the next teleport would end the game.
	const PClass *src = srcfog != nullptr && *srcfog != 0 ? ActorClassNamed(srcfog) : nullptr;
	const PClass *dest = destfog != nullptr && *destfog != 0 ? ActorClassNamed(destfog) : nullptr;
	ForEachActor(activator, tid, [&](AActor *actor)
	{
		if (srcfog != nullptr && *srcfog != 0) actor->TeleFogSourceType = src;
		if (destfog != nullptr && *destfog != 0) actor->TeleFogDestType = dest;
	});
}

// Counts only actors whose two fogs differed, since swapping equal ones changes nothing.
int SwapActorTeleFog(AActor *activator, int tid)
{
	int count = 0;
	ForEachActor(activator, tid, [&](AActor *actor)
	{
		if (actor->TeleFogSourceType != actor->TeleFogDestType)
		{
			std::swap(actor->TeleFogSourceType, actor->TeleFogDestType);
			count++;
		}
	});
	return count;
}

// ---------------------------------------------------------------------------------------------
// Inventory

int CheckInventory(AActor *actor, const char *name, bool maximum)
{
	if (actor == nullptr || name == nullptr)
	{
		return 0;
	}
	// Armor is a script alias for the BasicArmor item. Health is no item at all and is read from
	// the actor itself.
	if (strcasecmp(name, "Armor") == 0)
	{
		name = "BasicArmor";
	}
	else if (strcasecmp(name, "Health") == 0)
	{
		if (!maximum) return actor->health;
		// The player's maximum applies only to the player's own body; a voodoo doll falls through
		// to its spawn health.
		if (actor->player != nullptr && actor->player->mo == actor) return actor->player->mo->GetMaxHealth();
		return actor->SpawnHealth();
	}
	const PClass *info = ActorClassNamed(name);
	if (info == nullptr || !info->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		return 0;
	}
	AInventory *item = actor->FindInventory(info);
	if (maximum)
	{
		if (item != nullptr) return item->MaxAmount;
		// With no such item held, the limit comes from the class defaults. The descent check above
		// is what makes this cast valid.
		return reinterpret_cast<const AInventory *>(info->Defaults)->MaxAmount;
	}
	return item != nullptr ? item->Amount : 0;
}

// A null actor clears the inventory of every player in the game, so a caller that means one actor
// must not pass null.
void ClearInventory(AActor *actor)
{
	if (actor != nullptr)
	{
		actor->ClearInventory();
		return;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].mo != nullptr) players[i].mo->ClearInventory();
	}
}

void GiveInventory(AActor *actor, const char *name, int amount)
{
	if (amount <= 0 || name == nullptr)
	{
		return;
	}
	if (strcasecmp(name, "Armor") == 0)
	{
		// Armor is given through the pickup class, while checking and taking work on the
		// BasicArmor that the player holds.
		name = "BasicArmorPickup";
	}
	// FindClass is used rather than ActorClassNamed so that an unknown name and a class that is no
	// inventory item get different messages.
	const PClass *info = PClass::FindClass(name);
	if (info == nullptr)
	{
		// The name goes out as an argument, never as the format.
		Printf("ACS: I don't know what %s is.\n", name);
		return;
	}
	if (!info->IsDescendantOf(RUNTIME_CLASS(AInventory)) || info->ActorInfo == nullptr)
	{
		Printf("ACS: %s is not an inventory item.\n", name);
		return;
	}
	if (actor != nullptr)
	{
		DoGiveInv(actor, info, amount);
		return;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].mo != nullptr) DoGiveInv(players[i].mo, info, amount);
	}
}

void TakeInventory(AActor *actor, const char *name, int amount)
{
	if (name == nullptr || amount <= 0)
	{
		return;
	}
	if (strcmp(name, "Armor") == 0)
	{
		name = "BasicArmor";
	}
	// Only an actor class can be looked for in an inventory; any other class names nothing held.
	const PClass *info = ActorClassNamed(name);
	if (info == nullptr)
	{
		return;
	}
	if (actor != nullptr)
	{
		actor->TakeInventory(info, amount);
		return;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].mo != nullptr) players[i].mo->TakeInventory(info, amount);
	}
}

// The result is what DoUseInv returns for the one actor, or its sum over all players when the
// actor is null.
int UseInventory(AActor *actor, const char *name)
{
	const PClass *info = ActorClassNamed(name);
	if (info == nullptr)
	{
		return 0;
	}
	if (actor != nullptr)
	{
		return DoUseInv(actor, info);
	}
	int count = 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && players[i].mo != nullptr) count += DoUseInv(players[i].mo, info);
	}
	return count;
}

// ---------------------------------------------------------------------------------------------
// Screen fades and fonts

void DLevelScript::DoFadeTo(int r, int g, int b, int a, int time)
{
	// The start alpha of -1 tells DoFadeRange to begin from what each viewer sees now. Colours run
	// from 0 to 255, and alpha is fixed point, so 32768 is half covered.
	DoFadeRange(0, 0, 0, -1, clamp(r, 0, 255), clamp(g, 0, 255), clamp(b, 0, 255), clamp(a, 0, 65536), time);
}

void DLevelScript::DoFadeRange(int r1, int g1, int b1, int a1, int r2, int g2, int b2, int a2, int time)
{
	// Time is in fixed-point seconds: 98304 gives 1.5.
	float ftime = float(time / 65536.0);
	bool fadingFrom = a1 >= 0;
	float fr1 = 0, fg1 = 0, fb1 = 0, fa1 = 0;
	if (fadingFrom)
	{
		fr1 = r1 / 255.f;
		fg1 = g1 / 255.f;
		fb1 = b1 / 255.f;
		fa1 = a1 / 65536.f;
	}
	float fr2 = r2 / 255.f, fg2 = g2 / 255.f, fb2 = b2 / 255.f, fa2 = a2 / 65536.f;

	auto fadeFor = [&](player_t *viewer)
	{
		// With no time to fade over, the final blend is set at once and no fader is made.
		if (ftime <= 0.f)
		{
			viewer->blendR = fr2;
			viewer->blendG = fg2;
			viewer->blendB = fb2;
			viewer->blendA = fa2;
			return;
		}
		float sr = fr1, sg = fg1, sb = fb1, sa = fa1;
		if (!fadingFrom)
		{
			// With no blend on screen the fade starts from the target colour at zero alpha, so
			// only the strength changes and no leftover colour shows through.
			if (viewer->blendA <= 0.f)
			{
				sr = fr2;
				sg = fg2;
				sb = fb2;
				sa = 0;
			}
			else
			{
				sr = viewer->blendR;
				sg = viewer->blendG;
				sb = viewer->blendB;
				sa = viewer->blendA;
			}
		}
		// The fader is a thinker, so the thinker list runs it and no pointer needs keeping here.
		new DFlashFader(sr, sg, sb, sa, fr2, fg2, fb2, fa2, ftime, viewer->mo);
	};

	if (ActivatingActor != nullptr)
	{
		// An activator that is no player fades nobody; only a script without any activator reaches
		// all players.
		if (ActivatingActor->player != nullptr) fadeFor(ActivatingActor->player);
		return;
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i]) fadeFor(&players[i]);
	}
}

void DLevelScript::DoSetFont(int32_t fontname)
{
	const char *name = ScriptText(fontname);
	FFont *font = name != nullptr ? V_GetFont(name) : nullptr;
	// Falling back to SmallFont means an unknown font name does not leave the script with a null
	// font.
	CurrentFont = font != nullptr ? font : SmallFont;
}

// ---------------------------------------------------------------------------------------------
// Masters, textures under actors, user variables

// Changes the FRIENDLY flag with the level's monster total kept right.
static void SetFriendly(AActor *self, bool friendly)
{
	// Whether a monster counts as a kill depends on the flag being changed, so it is taken out
	// under the old state and put back under the new. With a total of 10, a hostile counted
	// monster turned friendly leaves 9.
	if (self->CountsAsKill()) level.total_monsters--;
	if (friendly) self->flags |= MF_FRIENDLY;
	else self->flags &= ~MF_FRIENDLY;
	if (self->CountsAsKill()) level.total_monsters++;
}

// Returns false, with nothing changed, when self is no monster or when the master is neither a
// monster nor a player's own body. A null master releases self.
bool DoSetMaster(AActor *self, AActor *master)
{
	if (!(self->flags3 & MF3_ISMONSTER))
	{
		return false;
	}
	auto forget = [&](AActor *who)
	{
		if (self->target == who) self->target = nullptr;
		if (self->previousTarget == who) self->previousTarget = nullptr;
		if (self->heardActor == who) self->heardActor = nullptr;
	};
	if (master == nullptr)
	{
		self->master = nullptr;
		self->FriendPlayer = 0;
		// The friendliness of the class defaults has to be back before the IsHostile tests below,
		// which depend on it to decide which targets to drop.
		SetFriendly(self, (self->GetDefault()->flags & MF_FRIENDLY) != 0);
		if (self->target != nullptr && !self->IsHostile(self->target)) self->target = nullptr;
		if (self->previousTarget != nullptr && !self->IsHostile(self->previousTarget)) self->previousTarget = nullptr;
		if (self->heardActor != nullptr && !self->IsHostile(self->heardActor)) self->heardActor = nullptr;
		return true;
	}
	if (master->flags3 & MF3_ISMONSTER)
	{
		self->FriendPlayer = 0;
		self->master = master;
		SetFriendly(self, (master->flags & MF_FRIENDLY) != 0);
		forget(master);
		return true;
	}
	if (master->player != nullptr && master->player->mo == master)
	{
		player_t *player = master->player;
		self->master = nullptr;
		SetFriendly(self, true);
		// Stored counting from 1, so player index 2 becomes 3 and 0 stays free for no player. It
		// must be set before the attacker's FriendPlayer is compared with it below.
		self->FriendPlayer = BYTE(int(player - players) + 1);
		AActor *attacker = player->attacker;
		// The monster turns on whoever last hurt its new master if that actor is not friendly, or,
		// in deathmatch, if it belongs to another player.
		if (attacker != nullptr && (!(attacker->flags & MF_FRIENDLY) ||
			(deathmatch && attacker->FriendPlayer != 0 && attacker->FriendPlayer != self->FriendPlayer)))
		{
			self->target = attacker;
			self->heardActor = attacker;
		}
		// This runs last so that a master recorded as his own attacker does not remain the target.
		forget(master);
		return true;
	}
	return false;
}

bool DLevelScript::DoCheckActorTexture(int tid, AActor *activator, int32_t name, bool floor)
{
	AActor *actor = SingleActorFromTID(tid, activator);
	const char *text = ScriptText(name);
	if (actor == nullptr || actor->Sector == nullptr || text == nullptr)
	{
		return false;
	}
	// Any texture type may match, since a flat can carry a picture of another kind, and NoCreate
	// keeps a mere question from making a new texture.
	FTextureID tex = TexMan.CheckForTexture(text, TEXUSE_Flat, TEXFIND_AcceptOverride | TEXFIND_AnyType | TEXFIND_NoCreate);
	if (!tex.Exists())
	{
		return false;
	}
	const sector_t *sec = actor->Sector;
	const TArray<F3DFloor *> *ffloors = sec->e != nullptr ? &sec->e->XFloor.ffloors : nullptr;
	const unsigned solid = F3D_Exists | F3D_Solid;
	if (floor)
	{
		if (ffloors != nullptr)
		{
			// The first solid 3D floor at or below the feet decides, so the answer is the nearest
			// surface only while the list is ordered from top to bottom. With no match the
			// sector's own floor is compared.
			for (unsigned i = 0; i < ffloors->Size(); i++)
			{
				const F3DFloor *ff = (*ffloors)[i];
				if ((ff->flags & solid) == solid && ff->top.plane->ZatPoint(actor->x, actor->y) <= actor->z)
				{
					return *ff->top.texture == tex;
				}
			}
		}
		return sec->GetTexture(sector_t::floor) == tex;
	}
	if (ffloors != nullptr)
	{
		// Walks from the list's end, the mirror of the floor case, to meet the lowest underside at
		// or above the actor's head first.
		for (unsigned i = ffloors->Size(); i-- > 0; )
		{
			const F3DFloor *ff = (*ffloors)[i];
			if ((ff->flags & solid) == solid && ff->bottom.plane->ZatPoint(actor->x, actor->y) >= actor->z + actor->height)
			{
				return *ff->bottom.texture == tex;
			}
		}
	}
	return sec->GetTexture(sector_t::ceiling) == tex;
}

// The storage of a user variable's element, or null.
static int32_t *UserVariable(AActor *self, FName varname, int index)
{
	if (self == nullptr)
	{
		return nullptr;
	}
	const PSymbolVariable *var = self->GetClass()->Symbols.FindUserVariable(varname);
	if (var == nullptr)
	{
		return nullptr;
	}
	int count;
	if (var->ValueType.Type == VK_Int)
	{
		count = 1;
	}
	else if (var->ValueType.Type == VK_Array && var->ValueType.BaseType == VK_Int)
	{
		count = var->ValueType.size;
	}
	else
	{
		return nullptr;
	}
	// The last test makes sure the whole array lies inside the object: 4 elements at offset 1000
	// need a class size of at least 1016. A plain int has a count of 1, so only index 0 passes.
	if (index < 0 || index >= count || var->offset + size_t(count) * sizeof(int32_t) > self->GetClass()->Size)
	{
		return nullptr;
	}
	return reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(self) + var->offset) + index;
}

// A missing variable, a wrong type or an index out of range is ignored, and GetUserVariable
// answers 0 for the same cases.
void SetUserVariable(AActor *self, FName varname, int index, int32_t value)
{
	int32_t *slot = UserVariable(self, varname, index);
	if (slot != nullptr) *slot = value;
}

int32_t GetUserVariable(AActor *self, FName varname, int index)
{
	const int32_t *slot = UserVariable(self, varname, index);
	return slot != nullptr ? *slot : 0;
}

// ---------------------------------------------------------------------------------------------
// Console variables

// A per-player variable is read from and set in the player's user information, which every node
// keeps for every player. The console variable of the same name gives its type and flags.
static FBaseCVar *PlayerCVar(int playernum, const char *cvarname, FName &key)
{
	if (cvarname == nullptr || playernum < 0 || playernum >= MAXPLAYERS || !playeringame[playernum])
	{
		return nullptr;
	}
	FBaseCVar *cvar = FindCVar(cvarname, nullptr);
	if (cvar == nullptr || !(cvar->GetFlags() & CVF_USERINFO) || (cvar->GetFlags() & CVF_LOCAL))
	{
		return nullptr;
	}
	key = FName(cvar->GetName());
	// The key may be used only when the result is not null, as the early returns leave it unset.
	return players[playernum].userinfo.HasKey(key) ? cvar : nullptr;
}

int32_t GetUserCVar(int playernum, const char *cvarname, bool is_string)
{
	FName key;
	FBaseCVar *cvar = PlayerCVar(playernum, cvarname, key);
	if (cvar == nullptr)
	{
		return 0;
	}
	FString text = players[playernum].userinfo.GetValueText(key);
	UCVarValue in;
	// This only borrows the buffer of text, so text has to outlive every conversion below.
	in.String = text.GetChars();
	if (is_string)
	{
		// Scripts handle strings as numbers, so the text goes into the script string table and its
		// id is returned.
		return GlobalACSStrings.AddString(text.GetChars());
	}
	switch (cvar->GetRealType())
	{
	// Fractions go to scripts in fixed point: 1.5 comes back as 98304, the reverse of the division
	// in SetUserCVar.
	case CVT_Float: return ClampToFixedRounded(FBaseCVar::ToFloat(in, CVT_String));
	case CVT_Bool: return FBaseCVar::ToBool(in, CVT_String) ? 1 : 0;
	case CVT_Color: return FColorCVar::ToInt2(in, CVT_String);
	default: return FBaseCVar::ToInt(in, CVT_String);
	}
}

bool SetUserCVar(int playernum, const char *cvarname, int32_t value, bool is_string)
{
	FName key;
	FBaseCVar *cvar = PlayerCVar(playernum, cvarname, key);
	// Only variables flagged as open to mods may be changed by a script; reading does not need the
	// flag.
	if (cvar == nullptr || !(cvar->GetFlags() & CVF_MOD))
	{
		return false;
	}
	FString text;
	if (is_string)
	{
		const char *str = FBehavior::StaticLookupString(uint32_t(value));
		text = str != nullptr ? str : "";
	}
	else if (cvar->GetRealType() == CVT_Float)
	{
		// The information is kept as text, so fixed point is written out as a decimal: 98304
		// becomes "1.5".
		text.Format("%g", value / 65536.0);
	}
	else
	{
		text.Format("%d", value);
	}
	// Scripts run alike on every node, so each sets its own copy of the player's information.
	players[playernum].userinfo.SetValueText(key, text.GetChars());
	// Only the node this player sits at also changes its console variable. Doing so elsewhere
	// would overwrite the settings of another player.
	if (playernum == consoleplayer)
	{
		DoSetCVar(cvar, value, is_string, true);
	}
	return true;
}

int32_t GetCVar(AActor *activator, const char *cvarname, bool is_string)
{
	FBaseCVar *cvar = cvarname != nullptr ? FindCVar(cvarname, nullptr) : nullptr;
	if (cvar == nullptr || (cvar->GetFlags() & CVF_LOCAL))
	{
		return 0;
	}
	if (cvar->GetFlags() & CVF_USERINFO)
	{
		// A per-player variable has no meaning without a player, so a script without one reads 0.
		if (activator == nullptr || activator->player == nullptr) return 0;
		return GetUserCVar(int(activator->player - players), cvarname, is_string);
	}
	return DoGetCVar(cvar, is_string);
}

bool SetCVar(AActor *activator, const char *cvarname, int32_t value, bool is_string)
{
	FBaseCVar *cvar = cvarname != nullptr ? FindCVar(cvarname, nullptr) : nullptr;
	// Variables that are local or barred from setting are refused before the per-player case is
	// looked at.
	if (cvar == nullptr || (cvar->GetFlags() & (CVF_NOSET | CVF_LOCAL)) || !(cvar->GetFlags() & CVF_MOD))
	{
		return false;
	}
	if (cvar->GetFlags() & CVF_USERINFO)
	{
		if (activator == nullptr || activator->player == nullptr) return false;
		return SetUserCVar(int(activator->player - players), cvarname, value, is_string);
	}
	DoSetCVar(cvar, value, is_string);
	return true;
}

// ---------------------------------------------------------------------------------------------
// Sounds and decals

FSoundID GetActorSound(const AActor *actor, int soundtype)
{
	switch (soundtype)
	{
	case 0: return actor->SeeSound;
	case 1: return actor->AttackSound;
	case 2: return actor->PainSound;
	case 3: return actor->DeathSound;
	case 4: return actor->ActiveSound;
	case 5: return actor->SpareSound;	// the use sound
	case 6: return actor->BounceSound;
	case 7: return actor->WallBounceSound;
	case 8: return actor->CrushPainSound;
	// The howl sound is kept in the class's metadata rather than in the actor, so it is the same
	// for all actors of that class.
	case 9: return FSoundID(actor->GetClass()->Meta.GetMetaInt(AMETA_HowlSound));
	}
	return FSoundID(0);
}

bool DoSpawnDecal(AActor *actor, const FDecalBase *tpl, int flags, angle_t angle, fixed_t zofs, fixed_t distance)
{
	// Without bit 1 the angle is relative to where the actor faces, and the sum wraps around the
	// circle. Bit 2 is passed on as the last argument of ShootDecal.
	if (!(flags & 1))
	{
		angle += actor->angle;
	}
	// The shot starts at half the actor's height, 28 units up for an actor 56 tall, then follows
	// its bobbing and sinks with its feet when the floor clips them.
	fixed_t z = actor->z + (actor->height >> 1) + actor->GetBobOffset(0) + zofs - actor->floorclip;
	return ShootDecal(tpl, actor, actor->Sector, actor->x, actor->y, z, angle, distance, (flags & 2) != 0) != nullptr;
}
