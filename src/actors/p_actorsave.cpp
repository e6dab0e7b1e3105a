// The actor's savegame record: one sequence of archive operations that both writes and reads, the
// savegame versions that gate some fields, and what a loaded actor rebuilds afterwards.
//
// The archive checks the sector, line and object references it reads; the kinds of the objects
// it refers back to and the indices that only this record knows (the translation, the friend
// player, the move direction, the look cursor) are checked here, so a damaged savegame ends the
// load with an error instead of an actor that reads past a table later.

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "name.h"
#include "s_sound.h"
#include "g_save.h"
#include <stdint.h>
#include "basictypes.h"
#include "p_conversation.h"
#include "a_pickups.h"
#include "p_acs.h"
#include "p_terrain.h"
#include "p_txmf.h"
#include "r_translate.h"
#include "skins.h"
#include "r_state.h"
#include "textures.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "info.h"
#include "qstring.h"
#include "renderstyle.h"
#include "tarray.h"
#include "tflags.h"

// The number of move directions: eight compass directions and "none".
enum { NUM_MOVEDIRS = 9 };

namespace
{

// Flag words travel as their raw value.
template<class Flags>
void ArchiveFlags(FArchive &arc, Flags &flags)
{
	typename Flags::IntType value = flags.GetValue();
	arc << value;
	flags = Flags::FromInt(value);
}

void ArchiveTexture(FArchive &arc, FTextureIDNoInit &tex)
{
	FTextureID id = tex;
	arc << id;
	tex = id;
}

// The archive checks the class of an object it reads for the first time, but a reference back to
// one read before comes as it is: each object pointer of the record must name its kind.
void CheckObject(DObject *obj, const PClass *type, const char *field)
{
	if (obj != nullptr && !obj->IsKindOf(type))
	{
		I_Error("Actor %s in archive is a '%s', not a '%s'\n", field, obj->GetClass()->TypeName.GetChars(),
			type->TypeName.GetChars());
	}
}

// Whether the inventory list from owner comes back to an item it passed. Every walk of such a list
// (a pickup, a weapon change, the status bar) would go on for good. Checked as each actor's own
// part is read: the link read last in a loop closes it, and the actor holding it walks into it.
bool InventoryLoops(AActor *owner)
{
	AActor *slow = owner, *fast = owner;
	while (fast != nullptr && fast->Inventory != nullptr)
	{
		slow = slow->Inventory;
		fast = fast->Inventory->Inventory;
		if (slow == fast)
		{
			return true;
		}
	}
	return false;
}

// A player as its slot; the archive refuses a slot past the player array.
void ArchivePlayer(FArchive &arc, player_t *&player)
{
	arc.SerializePointer(players, (BYTE **)&player, sizeof(player_t), MAXPLAYERS);
}

}

void AActor::Serialize(FArchive &arc)
{
	// The savegame's version decides which fields the record holds: the one being read, or the
	// current one that the writer sets.
	auto from = [](int version) { return SaveVersion >= version; };

	// A loaded actor is linked into the level, so there must be one.
	if (arc.IsLoading() && (sectors == nullptr || numsectors <= 0))
	{
		I_Error("An actor cannot be loaded without a level\n");
	}
	Super::Serialize(arc);

	if (arc.IsStoring())
	{
		arc.WriteSprite(sprite);
	}
	else
	{
		sprite = WORD(arc.ReadSprite());
	}
	arc << x << y << z << angle << frame << scaleX << scaleY << RenderStyle;
	ArchiveFlags(arc, renderflags);
	ArchiveTexture(arc, overrideTexture);
	ArchiveTexture(arc, floorTex);
	ArchiveTexture(arc, ceilingTex);
	arc << TIDtoHate << LookCursorPlayer << LookCursorActor << effects << alpha << fillcolor << pitch << roll
		<< Sector << floorz << ceilingz << dropoffFloorZ << floorSourceSector << ceilingSourceSector
		<< radius << height << projectilepassheight << velx << vely << velz << tics << state << Damage;
	if (from(4530))
	{
		P_SerializeTerrain(arc, floorterrain);
	}
	if (from(3227))
	{
		arc << projectilekickback;
	}
	ArchiveFlags(arc, flags);
	ArchiveFlags(arc, flags2);
	ArchiveFlags(arc, flags3);
	ArchiveFlags(arc, flags4);
	ArchiveFlags(arc, flags5);
	ArchiveFlags(arc, flags6);
	if (from(4504))
	{
		ArchiveFlags(arc, flags7);
	}
	if (from(4512))
	{
		arc << weaponScratch;
	}
	arc << special1 << special2 << health << movedir << auxDirection << moveStepsLeft << strafeStepsLeft
		<< target << previousTarget << heardActor << reactiontime << threshold;
	ArchivePlayer(arc, player);
	arc << OriginPos[0] << OriginPos[1] << OriginPos[2] << OriginAngle;
	if (from(4506))
	{
		arc << MapThingHealth;
	}
	arc << respawnTally << tracer << floorclip << tid << special;
	// The first argument of a script special is a script number.
	if (P_IsACSSpecial(special))
	{
		P_SerializeACSScriptNumber(arc, args[0], false);
	}
	else
	{
		arc << args[0];
	}
	arc << args[1] << args[2] << args[3] << args[4];
	if (from(3427))
	{
		arc << accuracy << stamina;
	}
	arc << goal << waterlevel << minmissilechance << SpawnFlags << Inventory << NextItemId;
	if (SaveVersion < 4513)
	{
		int obsolete = 0;
		arc << obsolete;
	}
	arc << FloatBobPhase << Translation << SeeSound << AttackSound << PainSound << DeathSound << ActiveSound
		<< SpareSound << BounceSound << WallBounceSound << CrushPainSound << Speed << FloatSpeed << Mass
		<< PainChance << SpawnState << SeeState << MeleeState << MissileState << MaxDropOffHeight << MaxStepHeight;
	ArchiveFlags(arc, BounceFlags);
	arc << bouncefactor << wallbouncefactor << bouncecount << maxtargetrange << meleethreshold << meleerange
		<< DamageType;
	if (from(4501))
	{
		arc << LastDamageType;
	}
	if (from(3237))
	{
		arc << PainType << DeathType;
	}
	arc << gravity << fastStrafeStepsLeft << master << trailTics << BlockedByActor << BlockedByLine
		<< visibletoteam << pushfactor << Species << Score;
	if (from(3113))
	{
		arc << DesignatedTeam;
	}
	arc << pushStamp << bumpStamp << PainThreshold << DamageFactor;
	if (from(4516))
	{
		arc << DealtDamageFactor;
	}
	else if (arc.IsLoading())
	{
		DealtDamageFactor = FRACUNIT;
	}
	arc << weaveindexXY << weaveindexZ << SufferedPoisonDamage << SufferedPoisonDuration << SufferedPoisonPeriod
		<< PoisonSource << PoisonDamage << PoisonDuration << PoisonPeriod;
	if (from(3235))
	{
		arc << PoisonDamageType << SufferedPoisonType;
	}
	arc << DialogueRootIndex << Conversation;
	if (from(4509))
	{
		arc << FriendPlayer;
	}
	if (from(4517))
	{
		arc << TeleFogSourceType << TeleFogDestType;
	}
	if (from(4518))
	{
		arc << RipperLevel << RipLevelMin << RipLevelMax;
	}

	FString tagtext;
	if (arc.IsStoring() && Tag != nullptr)
	{
		tagtext = *Tag;
	}
	arc << tagtext;

	if (arc.IsLoading())
	{
		const PClass *actor = RUNTIME_CLASS(AActor);
		CheckObject(LookCursorActor, actor, "look cursor actor");
		CheckObject(target, actor, "target");
		CheckObject(previousTarget, actor, "previous target");
		CheckObject(heardActor, actor, "heard actor");
		CheckObject(tracer, actor, "tracer");
		CheckObject(goal, actor, "goal");
		CheckObject(Inventory, RUNTIME_CLASS(AInventory), "inventory");
		if (InventoryLoops(this))
		{
			I_Error("Actor inventory in archive loops back on itself\n");
		}
		CheckObject(master, actor, "master");
		CheckObject(BlockedByActor, actor, "blocking actor");
		CheckObject(PoisonSource, actor, "poison source");
		if (Translation != 0 && TranslationToTable(int(Translation)) == nullptr)
		{
			I_Error("Actor translation %u:%u in archive does not exist\n", unsigned(GetTranslationType(int(Translation))),
				unsigned(GetTranslationIndex(int(Translation))));
		}
		if (FriendPlayer > MAXPLAYERS)
		{
			I_Error("Actor friend player %u in archive does not exist\n", unsigned(FriendPlayer));
		}
		if (movedir >= NUM_MOVEDIRS)
		{
			I_Error("Actor move direction %u in archive does not exist\n", unsigned(movedir));
		}
		if (LookCursorPlayer < 0 || LookCursorPlayer >= MAXPLAYERS)
		{
			I_Error("Actor look cursor %d in archive is not a player\n", int(LookCursorPlayer));
		}
		SetTag(tagtext.GetChars());

		// Rebuild what the record leaves out.
		touchingSectors = nullptr;
		LinkToWorld(Sector);
		AddToHash();
		SetShade(fillcolor);
		if (player != nullptr)
		{
			// A player body shows its skin while it shows its player class's own sprite. The class
			// is the one the savegame gave the player: the rest of the player record (the class
			// index among them) is read after the actors.
			int pnum = int(player - players);
			const FPlayerSkin *skin = R_SkinOf(player->userinfo.GetSkin());
			if (pnum >= 0 && pnum < MAXPLAYERS && playeringame[pnum] && player->bodyClass != nullptr &&
				!(flags4 & MF4_NOSKIN) && state != nullptr && skin != nullptr)
			{
				AActor *classdef = GetDefaultByType(player->bodyClass);
				if (classdef != nullptr && classdef->SpawnState != nullptr && state->Sprite == classdef->SpawnState->Sprite)
				{
					sprite = WORD(skin->sprite);
				}
			}
		}
		if (player != nullptr && Speed == 0)
		{
			Speed = GetDefault()->Speed;
		}
		TicStartX = x;
		TicStartY = y;
		TicStartZ = z;
		TicStartAngle = angle;
		UpdateWaterLevel(z, false);
	}
}
