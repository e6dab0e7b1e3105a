// Actor properties by number: the fixed table compiled scripts read, change and compare actors
// through. Properties only player bodies have are ignored on other actors and read 0.
#include "p_acs.h"

#include <strings.h>

#include "actor.h"
#include "d_player.h"
#include "g_level.h"
#include "renderstyle.h"
#include "s_sound.h"

// Sorts a property number into one of three kinds: a flag bit, found by FlagOf, a sound, found by
// SoundField, or a plain case of a switch. DoSetActorProperty and PropertyOf try the kinds in that
// same order, so a new property needs a place in both. Texts travel as string numbers: setting
// looks the number up, reading adds the text to the global pool. CheckActorProperty compares texts
// themselves and leaves the other kinds to PropertyOf.
enum
{
	APROP_Health = 0, APROP_Speed = 1, APROP_Damage = 2, APROP_Alpha = 3, APROP_RenderStyle = 4,
	APROP_SeeSound = 5, APROP_AttackSound = 6, APROP_PainSound = 7, APROP_DeathSound = 8, APROP_ActiveSound = 9,
	APROP_Ambush = 10, APROP_Invulnerable = 11, APROP_JumpZ = 12, APROP_ChaseGoal = 13, APROP_Frightened = 14,
	APROP_Gravity = 15, APROP_Friendly = 16, APROP_SpawnHealth = 17, APROP_Dropped = 18, APROP_Notarget = 19,
	APROP_Species = 20, APROP_NameTag = 21, APROP_Score = 22, APROP_Notrigger = 23, APROP_DamageFactor = 24,
	APROP_MasterTID = 25, APROP_TargetTID = 26, APROP_TracerTID = 27, APROP_WaterLevel = 28, APROP_ScaleX = 29,
	APROP_ScaleY = 30, APROP_Dormant = 31, APROP_Mass = 32, APROP_Accuracy = 33, APROP_Stamina = 34,
	APROP_Height = 35, APROP_Radius = 36, APROP_ReactionTime = 37, APROP_MeleeRange = 38, APROP_ViewHeight = 39,
	APROP_AttackZOffset = 40, APROP_StencilColor = 41, APROP_Friction = 42, APROP_DamageMultiplier = 43,
};

// Script render style numbers by legacy style; -1 ends the table.
static const int LegacyStyleNumbers[] = { 0, 1, 2, 3, 4, 5, 64, 65, 66, 67, 68, 69, 6, 7, -1 };

// The sound field of properties 5 to 9.
static FSoundID *SoundField(AActor *actor, int property)
{
	switch (property)
	{
	case APROP_SeeSound: return &actor->SeeSound;
	case APROP_AttackSound: return &actor->AttackSound;
	case APROP_PainSound: return &actor->PainSound;
	case APROP_DeathSound: return &actor->DeathSound;
	case APROP_ActiveSound: return &actor->ActiveSound;
	}
	// Null means that the number is no sound property, and the callers then go on to their own
	// switch.
	return nullptr;
}

// The flag word and bit of a flag property, or null.
template<class F> static bool FlagOf(AActor *actor, int property, F f)
{
	// The callback gets the flag word by reference, so one table serves both the setter, which
	// changes the word, and the reader, which only tests it. The result says whether the number
	// was a flag at all. Friendly is left out because setting it also touches the monster count.
	switch (property)
	{
	case APROP_Ambush: f(actor->flags, MF_AMBUSH); return true;
	case APROP_Invulnerable: f(actor->flags2, MF2_INVULNERABLE); return true;
	case APROP_ChaseGoal: f(actor->flags5, MF5_CHASEGOAL); return true;
	case APROP_Frightened: f(actor->flags4, MF4_FRIGHTENED); return true;
	case APROP_Dropped: f(actor->flags, MF_DROPPED); return true;
	case APROP_Notarget: f(actor->flags3, MF3_NOTARGET); return true;
	case APROP_Notrigger: f(actor->flags6, MF6_NOTRIGGER); return true;
	case APROP_Dormant: f(actor->flags2, MF2_DORMANT); return true;
	}
	return false;
}

static APlayerPawn *PlayerBody(AActor *actor)
{
	// Callers test for null before they touch a field that only player bodies have.
	return actor->IsKindOf(RUNTIME_CLASS(APlayerPawn)) ? static_cast<APlayerPawn *>(actor) : nullptr;
}

void DLevelScript::SetActorProperty(int tid, int property, int32_t value)
{
	if (tid == 0)
	{
		// TID 0 means the activator, which may be null; DoSetActorProperty returns early then. Any
		// other TID changes every actor that carries it.
		DoSetActorProperty(ActivatingActor, property, value);
		return;
	}
	FActorIterator it(tid);
	AActor *actor;
	while ((actor = it.Next()) != nullptr)
	{
		DoSetActorProperty(actor, property, value);
	}
}

void DLevelScript::DoSetActorProperty(AActor *actor, int property, int32_t value)
{
	// The upper bound is the last number of the enum, so a property added after it must move this
	// check too.
	if (actor == nullptr || property < 0 || property > APROP_DamageMultiplier)
	{
		return;
	}
	bool on = value != 0;
	// Dormant is claimed here but its bit stays as it is, so the call ends without a change and
	// scripts can only read it.
	if (FlagOf(actor, property, [&](auto &word, auto bit) { if (property != APROP_Dormant) { if (on) word |= bit; else word &= ~bit; } }))
	{
		return;
	}
	if (FSoundID *sound = SoundField(actor, property))
	{
		// The value is a string number. One that names no string sets the sound to 0, which
		// removes the old sound.
		const char *name = FBehavior::StaticLookupString(uint32_t(value));
		*sound = name != nullptr ? S_FindSound(name) : 0;
		return;
	}
	APlayerPawn *body = PlayerBody(actor);
	switch (property)
	{
	case APROP_Health:
		// The dead keep their health, so a script cannot bring an actor back by writing a positive
		// number.
		if (actor->health <= 0 || (actor->player != nullptr && actor->player->playerState == PST_DEAD))
		{
			break;
		}
		actor->health = value;
		// A player's health is held twice, in the body and in the player record, and both must
		// agree.
		if (actor->player != nullptr) actor->player->health = value;
		// Health is stored before Die is called, and the script's activator is passed for both
		// actors of the death.
		if (value <= 0) actor->Die(ActivatingActor, ActivatingActor, 0);
		break;
	case APROP_Speed: actor->Speed = value; break;
	case APROP_Damage:
		actor->Damage = PlainDamage(value);
		break;
	case APROP_Alpha: actor->alpha = value; break;
	case APROP_RenderStyle:
		// The position in this table is also the index into LegacyRenderStyles. Value 64 stands at
		// position 6 and picks LegacyRenderStyles[6]; a value that is not listed leaves the style
		// alone.
		for (int i = 0; LegacyStyleNumbers[i] >= 0; i++)
		{
			if (LegacyStyleNumbers[i] == value)
			{
				actor->RenderStyle = LegacyRenderStyles[i];
				break;
			}
		}
		break;
	case APROP_JumpZ: if (body != nullptr) body->JumpZ = value; break;
	case APROP_Gravity: actor->gravity = value; break;
	case APROP_Friendly:
		// The actor is taken out of the total under its old flag and put back under its new one,
		// since the flag can change the answer of CountsAsKill. Turning a counted monster friendly
		// gives -1 and nothing back; writing the value it already has gives -1 and +1.
		if (actor->CountsAsKill()) level.total_monsters--;
		if (on) actor->flags |= MF_FRIENDLY;
		else actor->flags &= ~MF_FRIENDLY;
		if (actor->CountsAsKill()) level.total_monsters++;
		break;
	case APROP_SpawnHealth: if (body != nullptr) body->MaxHealth = value; break;
	case APROP_Species:
	{
		const char *name = FBehavior::StaticLookupString(uint32_t(value));
		// Unlike a sound, the species stays as it was when the number names no string.
		if (name != nullptr) actor->Species = FName(name);
		break;
	}
	case APROP_NameTag:
	{
		const char *name = FBehavior::StaticLookupString(uint32_t(value));
		if (name != nullptr) actor->SetTag(name);
		break;
	}
	case APROP_Score: actor->Score = value; break;
	case APROP_DamageFactor: actor->DamageFactor = value; break;
	case APROP_MasterTID:
	{
		// Both 0 and a TID that no actor carries end in a null master. Where several actors share
		// the TID, the first one found is taken.
		AActor *master = nullptr;
		if (value != 0)
		{
			FActorIterator it(value);
			master = it.Next();
		}
		DoSetMaster(actor, master);
		break;
	}
	case APROP_ScaleX: actor->scaleX = value; break;
	case APROP_ScaleY: actor->scaleY = value; break;
	case APROP_Mass: actor->Mass = value; break;
	case APROP_Accuracy: actor->accuracy = value; break;
	case APROP_Stamina: actor->stamina = value; break;
	case APROP_ReactionTime: actor->reactiontime = value; break;
	case APROP_MeleeRange: actor->meleerange = value; break;
	case APROP_ViewHeight:
		if (body != nullptr)
		{
			body->ViewHeight = value;
			// The player record has its own view height, which must follow the body's.
			if (body->player != nullptr) body->player->viewHeight = value;
		}
		break;
	case APROP_AttackZOffset: if (body != nullptr) body->AttackZOffset = value; break;
	case APROP_StencilColor: actor->SetShade(DWORD(value)); break;
	case APROP_Friction: actor->friction = value; break;
	case APROP_DamageMultiplier: actor->DealtDamageFactor = value; break;
	default: break;		// target, tracer, water level, dormant, height and radius are read only
	}
}

// A property's value for the actor; null actors read 0.
static int32_t PropertyOf(AActor *actor, int property)
{
	if (actor == nullptr)
	{
		return 0;
	}
	int32_t flag = -1;
	if (FlagOf(actor, property, [&](auto &word, auto bit) { flag = (word & bit) ? 1 : 0; }))
	{
		return flag;
	}
	if (FSoundID *sound = SoundField(actor, property))
	{
		const char *name = static_cast<const char *>(*sound);
		// Reading a sound can add an entry to the pool. Nothing locks it, so it lasts past a
		// collection only if a marked variable or stack holds the number by then.
		return GlobalACSStrings.AddString(name != nullptr ? name : "");
	}
	APlayerPawn *body = PlayerBody(actor);
	switch (property)
	{
	case APROP_Health: return actor->health;
	case APROP_Speed: return actor->Speed;
	case APROP_Damage: return actor->Damage;
	case APROP_Alpha: return actor->alpha;
	case APROP_RenderStyle:
		for (int i = 0; LegacyStyleNumbers[i] >= 0; i++)
		{
			if (actor->RenderStyle == LegacyRenderStyles[i]) return LegacyStyleNumbers[i];
		}
		// A style outside the table still has to give a number, and that is 1.
		return 1;
	case APROP_JumpZ: return body != nullptr ? body->JumpZ : 0;
	case APROP_Gravity: return actor->gravity;
	case APROP_Friendly: return (actor->flags & MF_FRIENDLY) ? 1 : 0;
	// Reading works for every actor, though setting changes player bodies only.
	case APROP_SpawnHealth: return body != nullptr ? body->MaxHealth : actor->SpawnHealth();
	case APROP_Species: return GlobalACSStrings.AddString(actor->GetSpecies().GetChars());
	case APROP_NameTag: return GlobalACSStrings.AddString(actor->GetTag());
	case APROP_Score: return actor->Score;
	case APROP_DamageFactor: return actor->DamageFactor;
	case APROP_MasterTID: return DoGetMasterTID(actor);
	case APROP_TargetTID: return actor->target != nullptr ? actor->target->tid : 0;
	case APROP_TracerTID: return actor->tracer != nullptr ? actor->tracer->tid : 0;
	case APROP_WaterLevel: return actor->waterlevel;
	case APROP_ScaleX: return actor->scaleX;
	case APROP_ScaleY: return actor->scaleY;
	case APROP_Mass: return actor->Mass;
	case APROP_Accuracy: return actor->accuracy;
	case APROP_Stamina: return actor->stamina;
	case APROP_Height: return actor->height;
	case APROP_Radius: return actor->radius;
	case APROP_ReactionTime: return actor->reactiontime;
	case APROP_MeleeRange: return actor->meleerange;
	case APROP_ViewHeight: return body != nullptr ? body->ViewHeight : 0;
	case APROP_AttackZOffset: return body != nullptr ? body->AttackZOffset : 0;
	case APROP_StencilColor: return int32_t(actor->fillcolor);
	case APROP_Friction: return actor->friction;
	case APROP_DamageMultiplier: return actor->DealtDamageFactor;
	}
	return 0;
}

int32_t DLevelScript::GetActorProperty(int tid, int property)
{
	return PropertyOf(SingleActorFromTID(tid, ActivatingActor), property);
}

bool DLevelScript::CheckActorProperty(int tid, int property, int32_t value)
{
	AActor *actor = SingleActorFromTID(tid, ActivatingActor);
	if (actor == nullptr || property < 0 || property > APROP_StencilColor)
	{
		return false;
	}
	const char *text = nullptr;
	bool isText = true;
	FString holder;
	// Texts are compared by content because different string numbers can name the same text. It
	// also keeps a mere check from adding strings to the pool.
	if (FSoundID *sound = SoundField(actor, property))
	{
		text = static_cast<const char *>(*sound);
	}
	else if (property == APROP_Species)
	{
		holder = actor->GetSpecies().GetChars();
		text = holder.GetChars();
	}
	else if (property == APROP_NameTag)
	{
		text = actor->GetTag();
	}
	else
	{
		isText = false;
	}
	if (isText)
	{
		const char *other = FBehavior::StaticLookupString(uint32_t(value));
		// A null on either side counts as an empty text, and case is ignored.
		return strcasecmp(text != nullptr ? text : "", other != nullptr ? other : "") == 0;
	}
	switch (property)
	{
	case APROP_Ambush: case APROP_Invulnerable: case APROP_ChaseGoal: case APROP_Frightened: case APROP_Friendly:
	case APROP_Dropped: case APROP_Notarget: case APROP_Notrigger: case APROP_Dormant:
		// Any non-zero value asks whether the flag is set: 5 becomes 1 and matches a set flag.
		return PropertyOf(actor, property) == (value != 0 ? 1 : 0);
	}
	return PropertyOf(actor, property) == value;
}
