// The numbered extended functions of level scripts, reached through one p-code with an argument
// count. The numbers are a fixed interface to compiled scripts; every function checks what it is
// given and answers 0 (or an empty string) for what is not there.
#include "p_acs.h"

#include <limits.h>
#include <math.h>
#include <string.h>
#include <strings.h>

#include "a_pickups.h"
#include "a_quake.h"
#include "decallib.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "info.h"
#include "p_effect.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_lnspec.h"
#include "p_pspr.h"
#include "p_txmf.h"
#include "p_terrain.h"
#include "po_man.h"
#include "s_sndseq.h"
#include "templates.h"
#include "thingdef.h"
#include "p_sight.h"
#include "p_tags.h"
#include "p_things.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sound.h"
#include "p_tid.h"
#include "v_font.h"
#include "xs_Float.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"

static inline int32_t Wrap(int64_t v)
{
	return int32_t(uint32_t(uint64_t(v)));
}

static const char *TextOf(int32_t value)
{
	const char *text = FBehavior::StaticLookupString(uint32_t(value));
	return text != nullptr ? text : "";
}

static int32_t NewString(const char *text, size_t length)
{
	FString s(text, length);
	return GlobalACSStrings.AddString(s);
}

int32_t DLevelScript::CallFunction(int argCount, int funcIndex, const int32_t *args)
{
	// Optional arguments take their default when the script did not pass them.
	auto arg = [&](int i, int32_t def = 0) -> int32_t { return i < argCount ? args[i] : def; };
	auto first = [&](int tid) { return SingleActorFromTID(tid, ActivatingActor); };
	auto each = [&](int tid, auto f)
	{
		if (tid == 0)
		{
			if (ActivatingActor != nullptr) f(ActivatingActor);
			return;
		}
		FActorIterator it(tid);
		AActor *actor;
		while ((actor = it.Next()) != nullptr) f(actor);
	};

	switch (funcIndex)
	{
	case 3: case 4: case 37:	// thing fields are not kept; the empty function
		return 0;

	case 9: case 10: case 11:	// GetVelocityX, Y, Z
	{
		const AActor *actor = first(arg(0));
		if (actor == nullptr) return 0;
		return funcIndex == 9 ? actor->velx : funcIndex == 10 ? actor->vely : actor->velz;
	}

	case 1: case 2:	// GetLineFieldInt, GetLineFieldFixed
	{
		int index = LineFromID(arg(0));
		return funcIndex == 1 ? GetTXMFInt(TXMF_Line, index, TextOf(arg(1))) : GetTXMFFixed(TXMF_Line, index, TextOf(arg(1)));
	}

	case 5: case 6:	// GetSectorFieldInt, GetSectorFieldFixed
	{
		int index = P_FindFirstSectorFromTag(arg(0));
		return funcIndex == 5 ? GetTXMFInt(TXMF_Sector, index, TextOf(arg(1))) : GetTXMFFixed(TXMF_Sector, index, TextOf(arg(1)));
	}

	case 7: case 8:	// GetSideFieldInt, GetSideFieldFixed
	{
		int index = SideFromID(arg(0), arg(1));
		// Sides are stored in line order; their custom values stay under the sidedef block.
		if (index >= 0) index = sides[index].Index;
		return funcIndex == 7 ? GetTXMFInt(TXMF_Side, index, TextOf(arg(2))) : GetTXMFFixed(TXMF_Side, index, TextOf(arg(2)));
	}

	case 12:	// SetActivatorFromTID
		if (argCount < 2 || arg(1) == 0)
		{
			ActivatingActor = SingleActorFromTID(arg(0), nullptr);
		}
		else
		{
			// With a pointer, tid 0 starts from the activator: "the activator's target" is the
			// usual way to hand a script to whoever a monster was after.
			ActivatingActor = COPY_AAPTR(first(arg(0)), arg(1));
		}
		return ActivatingActor != nullptr;

	case 13:	// SetActivatorFromAim
	{
		AActor *source = first(arg(0));
		if (source == nullptr) return 0;
		AActor *aimed = nullptr;
		if (source->player != nullptr && source->player->playerState == PST_LIVE)
		{
			P_BulletSlope(source, &aimed);
		}
		else
		{
			aimed = source->target;
		}
		if (aimed == nullptr) return 0;
		ActivatingActor = aimed;
		return 1;
	}

	case 38:	// AssignActorPointer
	{
		if (ActivatingActor == nullptr) return 0;
		AActor *actor = SingleActorFromTID(arg(1), ActivatingActor);
		if (argCount >= 3) actor = COPY_AAPTR(actor, arg(2));
		if (actor == ActivatingActor) actor = nullptr;
		ASSIGN_AAPTR(ActivatingActor, arg(0), actor, arg(3));
		return actor != nullptr;
	}

	case 60:	// FireLineAttack
	{
		const char *puffname = arg(4) != 0 ? TextOf(arg(4)) : "BulletPuff";
		const char *damagetype = arg(5) != 0 ? FBehavior::StaticLookupString(uint32_t(arg(5))) : nullptr;
		fixed_t range = arg(6) != 0 ? arg(6) : 0x8000000;
		int flags = ((arg(7) & 1) ? 2 : 0) | ((arg(7) & 2) ? 4 : 0);
		int pufftid = arg(8);
		angle_t angle = angle_t(uint32_t(arg(1)) << 16);
		int pitch = int(uint32_t(arg(2)) << 16);
		each(arg(0), [&](AActor *shooter)
		{
			AActor *puff = P_LineAttack(shooter, angle, range, pitch, arg(3), damagetype != nullptr ? FName(damagetype) : FName(NAME_None),
				FName(puffname), flags);
			if (puff != nullptr && pufftid != 0)
			{
				puff->tid = pufftid;
				puff->AddToHash();
			}
		});
		return 0;
	}

	case 83:	// PickActorOnLine
	{
		if (argCount < 5) return 0;
		AActor *source = first(arg(0));
		if (source == nullptr) return 0;
		ActorFlags mask = ActorFlags(ActorFlag(uint32_t(arg(5, int32_t(MF_SHOOTABLE)))));
		AActor *picked = P_LinePickActor(source, angle_t(uint32_t(arg(1)) << 16), arg(3), int(uint32_t(arg(2)) << 16),
			mask, DWORD(arg(6, 0x8008000)));
		if (picked == nullptr) return 0;
		int32_t newtid = arg(4), flags = arg(7);
		if ((flags & 1) || newtid != 0 || picked->tid != 0)
		{
			if (picked->tid == 0 || (flags & 1))
			{
				picked->RemoveFromHash();
				picked->tid = newtid;
				picked->AddToHash();
			}
			return (flags & 2) ? picked->tid : 1;
		}
		return 0;
	}

	case 84:	// ArePointersEqual
	{
		int32_t tid1 = argCount >= 3 ? arg(2) : 0, tid2 = argCount >= 4 ? arg(3) : 0;
		AActor *actor1 = first(tid1);
		AActor *actor2 = tid1 != tid2 ? first(tid2) : actor1;
		return COPY_AAPTR(actor1, arg(0)) == COPY_AAPTR(actor2, arg(1));
	}

	case 91:	// StartAxisQuake
		return P_StartQuakeXYZ(ActivatingActor, arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), S_FindSound(TextOf(arg(7))),
			arg(8), arg(9, 65536) / 65536.0, arg(10, 65536) / 65536.0, arg(11, 65536) / 65536.0);

	case 92:	// WarpToActor
	{
		if (ActivatingActor == nullptr) return 0;
		FState *state = nullptr;
		if (argCount >= 7)
		{
			const char *label = TextOf(arg(6));
			FActorInfo *info = ActivatingActor->GetClass()->ActorInfo;
			if (*label != 0 && info != nullptr) state = info->FindStateByString(label, arg(7) != 0);
		}
		int32_t flags = arg(5);
		AActor *destination = (flags & 0x2000) && arg(0) != 0 ? COPY_AAPTR(ActivatingActor, arg(0)) : first(arg(0));
		if (destination == nullptr) return 0;
		// Angle and pitch are script angles, fractions of a turn, like those of the turning functions.
		if (!P_Thing_Warp(ActivatingActor, destination, arg(1), arg(2), arg(3), angle_t(uint32_t(arg(4)) << 16), flags, arg(8),
			arg(9), angle_t(uint32_t(arg(10)) << 16)))
		{
			return 0;
		}
		if (state != nullptr) ActivatingActor->SetState(state);
		return 1;
	}

	case 15:	// GetStringChar
	{
		const char *text = FBehavior::StaticLookupString(uint32_t(arg(0)));
		int32_t index = arg(1);
		if (text == nullptr || index < 0 || size_t(index) >= strlen(text)) return 0;
		return int32_t(int8_t(text[index]));
	}

	case 16:	// GetAirTics
	{
		int32_t p = arg(0);
		if (p < 0 || p >= MAXPLAYERS || !playeringame[p]) return 0;
		return players[p].airFinished - level.time;
	}

	case 17:	// SetAirTics
	{
		int32_t p = arg(0);
		if (p < 0 || p >= MAXPLAYERS || !playeringame[p]) return 0;
		players[p].airFinished = level.time + arg(1);
		return 1;
	}

	case 20:	// SpawnAtSpotForced
		return DoSpawnSpot(arg(0), arg(1), arg(2), arg(3), true);

	case 21:	// SpawnAtSpotFacingForced
		return DoSpawnSpotFacing(arg(0), arg(1), arg(2), true);

	case 22:	// CheckActorPropertyValue
		return CheckActorProperty(arg(0), arg(1), arg(2));

	case 24: case 28:	// SetActorUserVar, SetActorUserArray
	{
		FName name(TextOf(arg(1)), true);
		if (name == NAME_None) return 0;
		int32_t index = funcIndex == 24 ? 0 : arg(2);
		int32_t value = funcIndex == 24 ? arg(2) : arg(3);
		if (arg(0) == 0)
		{
			if (ActivatingActor != nullptr) SetUserVariable(ActivatingActor, name, index, value);
			return 1;
		}
		int count = 0;
		each(arg(0), [&](AActor *actor) { SetUserVariable(actor, name, index, value); count++; });
		return count;
	}

	case 25: case 29:	// GetActorUserVar, GetActorUserArray
	{
		FName name(TextOf(arg(1)), true);
		if (name == NAME_None) return 0;
		AActor *actor = first(arg(0));
		return actor != nullptr ? GetUserVariable(actor, name, funcIndex == 25 ? 0 : arg(2)) : 0;
	}

	case 27:	// IsActorClass
	{
		const AActor *actor = first(arg(0));
		return actor != nullptr && strcasecmp(actor->GetClass()->TypeName.GetChars(), TextOf(arg(1))) == 0;
	}

	case 36:	// SpawnThingForced
		return DoSpawn(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), true);

	case 39: case 40: case 41: case 42: case 43: case 44: case 45:	// the named-script specials
	{
		static const uint8_t NamedACSToNormalACS[7] = { 80, 81, 82, 83, 85, 84, 226 };
		FName name(TextOf(arg(0)));
		return P_ExecuteSpecial(NamedACSToNormalACS[funcIndex - 39], ActivatingLine, ActivatingActor, OnBackSide,
			-name.GetIndex(), arg(1), arg(2), arg(3), arg(4));
	}

	case 46:	// FindFreeTID
	{
		int32_t count = arg(1);
		return P_FindUniqueTID(arg(0), count < 0 ? 0 : count);
	}

	case 47:	// IsTIDInUse
		return P_IsTIDUsed(arg(0));

	case 48:	// IntSquareRoot
		return arg(0) < 0 ? 0 : int32_t(sqrt(double(arg(0))));

	case 49:	// FixedSquareRoot
		return arg(0) < 0 ? 0 : xs_RoundToInt(sqrt(arg(0) / 65536.0) * 65536.0);

	case 50:	// FixedVectorLength
	{
		double x = arg(0) / 65536.0, y = arg(1) / 65536.0;
		return xs_RoundToInt(sqrt(x * x + y * y) * 65536.0);
	}

	case 51:	// SetHudTextClip
		ClipRectX = arg(0);
		ClipRectY = arg(1);
		ClipRectWidth = arg(2);
		ClipRectHeight = arg(3);
		TextWrapWidth = arg(4);
		AspectCorrect = arg(5, 1) != 0;
		return 0;

	case 52:	// SetHudTextWrap
		TextWrapWidth = arg(0);
		return 0;

	case 53:	// SetCVarInt
		return argCount == 2 ? SetCVar(ActivatingActor, TextOf(arg(0)), arg(1), false) : 0;
	case 54:	// GetPlayerCVarInt
		return argCount == 2 ? GetUserCVar(arg(0), TextOf(arg(1)), false) : 0;
	case 55:	// SetPlayerCVarInt
		return argCount == 3 ? SetUserCVar(arg(0), TextOf(arg(1)), arg(2), false) : 0;
	case 56:	// GetCVarText
		return argCount == 1 ? GetCVar(ActivatingActor, TextOf(arg(0)), true) : 0;
	case 57:	// SetCVarText
		return argCount == 2 ? SetCVar(ActivatingActor, TextOf(arg(0)), arg(1), true) : 0;
	case 58:	// GetPlayerCVarText
		return argCount == 2 ? GetUserCVar(arg(0), TextOf(arg(1)), true) : 0;
	case 59:	// SetPlayerCVarText
		return argCount == 3 ? SetUserCVar(arg(0), TextOf(arg(1)), arg(2), true) : 0;

	case 63: case 64:	// CompareStrings, CompareStringsNoCase
	{
		if (argCount < 2) return 0;
		const char *a = TextOf(arg(0)), *b = TextOf(arg(1));
		if (argCount >= 3)
		{
			size_t n = size_t(uint32_t(arg(2)));
			return funcIndex == 63 ? strncmp(a, b, n) : strncasecmp(a, b, n);
		}
		return funcIndex == 63 ? strcmp(a, b) : strcasecmp(a, b);
	}

	case 65: case 66:	// LeftOfString, RightOfString
	{
		if (argCount < 2) return 0;
		const char *text = TextOf(arg(0));
		size_t len = strlen(text);
		size_t count = uint32_t(arg(1));
		if (count > len) count = len;
		return NewString(funcIndex == 65 ? text : text + len - count, count);
	}

	case 67:	// MiddleOfString
	{
		if (argCount < 3) return 0;
		const char *text = TextOf(arg(0));
		size_t len = strlen(text);
		uint32_t start = uint32_t(arg(1)), count = uint32_t(arg(2));
		if (start >= len) return NewString("", 0);
		if (count > len - start) count = uint32_t(len - start);
		return NewString(text + start, count);
	}

	case 68:	// GetActorClassName
	{
		const AActor *actor = first(arg(0));
		return GlobalACSStrings.AddString(actor != nullptr ? actor->GetClass()->TypeName.GetChars() : "None");
	}

	case 73:	// FontExists
		return V_GetFont(TextOf(arg(0))) != nullptr;

	case 79:	// TurnActorAngle
		if (argCount < 2) return 0;
		SetActorAngle(ActivatingActor, arg(0), arg(1), arg(2) != 0);
		return 0;

	case 80:	// TurnActorPitch
		if (argCount < 2) return 0;
		SetActorPitch(ActivatingActor, arg(0), arg(1), arg(2) != 0);
		return 0;

	case 86:	// SetTeleFogClasses
		if (argCount < 3) return 0;
		SetActorTeleFog(ActivatingActor, arg(0), TextOf(arg(1)), TextOf(arg(2)));
		return 0;

	case 87:	// SwapTeleFogClasses
		return argCount < 1 ? 0 : SwapActorTeleFog(ActivatingActor, arg(0));

	case 88:	// SetActorRollNow
	{
		AActor *actor = first(arg(0));
		if (actor != nullptr) actor->SetRoll(angle_t(uint32_t(arg(1)) << 16), false);
		return 0;
	}

	case 89:	// TurnActorRoll
		if (argCount < 2) return 0;
		SetActorRoll(ActivatingActor, arg(0), arg(1), arg(2) != 0);
		return 0;

	case 90:	// ReadActorRoll
	{
		const AActor *actor = first(arg(0));
		return actor != nullptr ? int32_t(uint32_t(actor->roll) >> 16) : 0;
	}

	case 18:	// SetSkySpeed
		if (arg(0) == 1) level.skyspeed1 = float(arg(1) / 65536.0);
		else if (arg(0) == 2) level.skyspeed2 = float(arg(1) / 65536.0);
		return 1;

	case 19:	// GetArmorOfType
	{
		int32_t p = arg(1);
		if (p < 0 || p >= MAXPLAYERS || !playeringame[p] || players[p].mo == nullptr) return 0;
		const ABasicArmor *armor = players[p].mo->FindInventory<ABasicArmor>();
		return armor != nullptr && strcasecmp(armor->ArmorType.GetChars(), TextOf(arg(0))) == 0 ? armor->Amount : 0;
	}

	case 23:	// ChangeActorVelocity
		each(arg(0), [&](AActor *actor) { P_Thing_SetVelocity(actor, arg(1), arg(2), arg(3), arg(4) != 0, arg(5) != 0); });
		return 0;

	case 35:	// CheckSightBetween
	{
		int flags = 1;
		if (arg(2) & 1) flags |= 8;
		if (arg(2) & 2) flags |= 2 | 4;
		int32_t source = arg(0), target = arg(1);
		if (source == 0 && target == 0) return 1;
		auto sees = [&](const AActor *from, int tid) -> bool
		{
			if (tid == 0) return ActivatingActor != nullptr && P_CheckSight(from, ActivatingActor, flags);
			FActorIterator it(tid);
			AActor *to;
			while ((to = it.Next()) != nullptr)
			{
				if (P_CheckSight(from, to, flags)) return true;
			}
			return false;
		};
		if (source == 0)
		{
			return ActivatingActor != nullptr && sees(ActivatingActor, target);
		}
		FActorIterator it(source);
		AActor *from;
		while ((from = it.Next()) != nullptr)
		{
			if (sees(from, target)) return 1;
		}
		return 0;
	}

	case 62:	// StopActorSound
		each(arg(0), [&](AActor *actor) { S_StopSound(actor, arg(1, 4)); });
		return 0;

	case 69:	// GetReadyWeaponName
	{
		const player_t *p = ActivatingActor != nullptr ? ActivatingActor->player : nullptr;
		const AWeapon *weapon = p != nullptr ? p->heldWeapon : nullptr;
		return GlobalACSStrings.AddString(weapon != nullptr ? weapon->GetClass()->TypeName.GetChars() : "None");
	}

	case 76:	// SetLineActivationFlags
	{
		if (argCount < 2) return 0;
		FLineIdIterator it(arg(0));
		int linenum;
		while ((linenum = it.Next()) >= 0) lines[linenum].activation = arg(1);
		return 0;
	}

	case 77:	// GetLineActivationFlags
	{
		if (argCount < 1) return 0;
		int linenum = P_FindFirstLineFromID(arg(0));
		return linenum >= 0 ? lines[linenum].activation : 0;
	}

	case 78:	// GetPowerupTics
	{
		if (argCount < 2) return 0;
		const char *name = TextOf(arg(1));
		const PClass *type = PClass::FindClass(name);
		if (type == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(APowerup)))
		{
			Printf("'%s' is not a type of Powerup.\n", name);
			return 0;
		}
		AActor *actor = first(arg(0));
		const AInventory *item = actor != nullptr ? actor->FindInventory(type) : nullptr;
		return item != nullptr ? static_cast<const APowerup *>(item)->EffectTics : 0;
	}

	case 81:	// GetArmorDetail
	{
		if (ActivatingActor == nullptr || ActivatingActor->player == nullptr) return 0;
		const ABasicArmor *armor = ActivatingActor->FindInventory<ABasicArmor>();
		int32_t info = arg(0);
		if (armor == nullptr || armor->Amount == 0)
		{
			return info == 0 ? GlobalACSStrings.AddString("None") : 0;
		}
		switch (info)
		{
		case 0: return GlobalACSStrings.AddString(armor->ArmorType.GetChars());
		case 1: return armor->MaxAmount;
		case 2: return armor->SavePercent;
		case 3: return armor->MaxAbsorb;
		case 4: return armor->MaxFullAbsorb;
		case 5: return armor->ActualSaveAmount;
		}
		return 0;
	}

	case 85:	// CanActorBeRaised
	{
		if (argCount < 1) return 0;
		if (arg(0) == 0 && ActivatingActor != nullptr) return P_Thing_CanRaise(ActivatingActor);
		FActorIterator it(arg(0));
		AActor *actor;
		while ((actor = it.Next()) != nullptr)
		{
			if (!P_Thing_CanRaise(actor)) return 0;
		}
		return 1;
	}

	case 14:	// GetActorEyeHeight
	{
		AActor *actor = first(arg(0));
		if (actor == nullptr) return 0;
		if (actor->player != nullptr && actor->player->mo != nullptr)
		{
			return Wrap(int64_t(actor->player->mo->ViewHeight) + actor->player->crouchViewDelta);
		}
		return actor->GetClass()->Meta.GetMetaFixed(AMETA_CameraHeight, actor->height / 2);
	}

	case 26:	// StartQuake
	{
		const char *sound = TextOf(arg(5));
		P_StartQuake(ActivatingActor, arg(0), arg(1), arg(2), arg(3), arg(4), S_FindSound(sound));
		return 0;
	}

	case 30:	// ActorSoundSequence
	{
		const char *name = FBehavior::StaticLookupString(uint32_t(arg(1)));
		if (name == nullptr) return 0;
		each(arg(0), [&](AActor *actor) { SN_StartSequence(actor, name, 0); });
		return 0;
	}

	case 31:	// SectorSoundSequence
	{
		const char *name = FBehavior::StaticLookupString(uint32_t(arg(1)));
		if (name == nullptr) return 0;
		int32_t location = arg(2);
		if (location < 1 || location > 4) location = 3;
		FSectorTagIterator it(arg(0));
		int secnum;
		while ((secnum = it.Next()) >= 0) SN_StartSequence(&sectors[secnum], location, name, 0);
		return 0;
	}

	case 32:	// PolyobjSoundSequence
	{
		const char *name = FBehavior::StaticLookupString(uint32_t(arg(1)));
		FPolyObj *poly = PO_GetPolyobj(arg(0));
		if (name != nullptr && poly != nullptr) SN_StartSequence(poly, name, 0);
		return 0;
	}

	case 33: case 34:	// GetPolyobjSpotX, Y
	{
		const FPolyObj *poly = PO_GetPolyobj(arg(0));
		if (poly == nullptr) return 0x7FFFFFFF;
		return funcIndex == 33 ? poly->StartSpot.x : poly->StartSpot.y;
	}

	case 61: case 71:	// PlaySoundByName, PlaySoundBySlot
	{
		FSoundID named = 0;
		if (funcIndex == 61)
		{
			named = S_FindSound(TextOf(arg(1)));
			if (named == 0) return 0;
		}
		int channel = arg(2, 4);
		float volume = float(arg(3, 65536) / 65536.0);
		bool looping = arg(4) != 0;
		float attenuation = float(arg(5, 65536) / 65536.0);
		each(arg(0), [&](AActor *actor)
		{
			FSoundID sound = funcIndex == 61 ? named : GetActorSound(actor, arg(1));
			if (sound == 0) return;
			if (!looping)
			{
				S_Sound(actor, channel, sound, volume, attenuation);
			}
			else if (!S_IsActorPlayingSomething(actor, channel & 7, sound))
			{
				S_Sound(actor, channel | CHAN_LOOPING, sound, volume, attenuation);
			}
		});
		return 0;
	}

	case 70:	// SetActorSoundVolume
		each(arg(0), [&](AActor *actor) { S_ChangeSoundVolume(actor, arg(1), float(arg(2) / 65536.0)); });
		return 0;

	case 72:	// SpawnDecalAt
	{
		const FDecalBase *tpl = DecalLibrary.GetDecalByName(TextOf(arg(1)));
		if (tpl == nullptr) return 0;
		int count = 0;
		angle_t angle = angle_t(uint32_t(arg(3)) << 16);
		fixed_t zofs = fixed_t(uint32_t(arg(4)) << 16), distance = fixed_t(uint32_t(arg(5, 64)) << 16);
		each(arg(0), [&](AActor *actor)
		{
			if (DoSpawnDecal(actor, tpl, arg(2), angle, zofs, distance)) count++;
		});
		return count;
	}

	case 74:	// DropItemFrom
	{
		// Only an actor class can be dropped: spawning any other class would stop the game.
		const PClass *type = ActorClassNamed(TextOf(arg(1)));
		if (type == nullptr) return 0;
		int count = 0;
		each(arg(0), [&](AActor *actor) { P_DropItem(actor, type, arg(2, -1), arg(3, 256)); count++; });
		return count;
	}

	case 75:	// ActorHasFlag
	{
		const AActor *actor = first(arg(0));
		return actor != nullptr && CheckActorFlag(actor, TextOf(arg(1)), true) != 0;
	}

	case 82:	// DropActorItem
	{
		const PClass *type = ActorClassNamed(TextOf(arg(1)));
		if (type == nullptr) return 0;
		each(arg(0), [&](AActor *actor)
		{
			AInventory *item = actor->FindInventory(type);
			if (item != nullptr) actor->DropInventory(item);
		});
		return 0;
	}

	case 94:	// SetTaggedSectorDamage
	{
		if (argCount < 2) return 0;
		const char *type = argCount > 2 ? FBehavior::StaticLookupString(uint32_t(arg(2))) : nullptr;
		// The fields hold 16 bits: a larger interval or leak chance is held at the largest they keep,
		// as the line special does, instead of wrapping to an interval of 0 or below (no damage ever).
		int32_t interval = clamp<int32_t>(arg(3, 32), 1, SHRT_MAX);
		int32_t leak = clamp<int32_t>(arg(4), SHRT_MIN, SHRT_MAX);
		FSectorTagIterator it(arg(0));
		int secnum;
		while ((secnum = it.Next()) >= 0)
		{
			sector_t *sec = &sectors[secnum];
			sec->damageamount = arg(1);
			sec->damagetype = type != nullptr ? FName(type) : FName(NAME_None);
			sec->damageinterval = short(interval);
			sec->leakydamage = short(leak);
		}
		return 0;
	}

	case 95:	// SetTaggedSectorTerrain
	{
		if (argCount < 3 || (arg(1) != 0 && arg(1) != 1)) return 0;
		int terrain = P_FindTerrain(FName(TextOf(arg(2))));
		FSectorTagIterator it(arg(0));
		int secnum;
		while ((secnum = it.Next()) >= 0) sectors[secnum].terrainnum[arg(1)] = terrain;
		return 0;
	}

	case 96:	// SpawnParticleAt
	{
		int lifetime = clamp<int32_t>(arg(2, 35), 0, 255);
		if (lifetime == 0) return 0;
		// colour, bright, lifetime, size, position 4-6, velocity 7-9, acceleration 10-12, alpha, fade step
		P_SpawnParticle(arg(4), arg(5), arg(6), arg(7), arg(8), arg(9), uint32_t(arg(0)), arg(1) != 0,
			BYTE(clamp<int32_t>(arg(13, 255), 0, 255)), lifetime, WORD(clamp<int32_t>(arg(3, 1), 0, 65535)),
			clamp<int32_t>(arg(14, -1), -1, 255), arg(10), arg(11), arg(12));
		return 0;
	}

	case 93:	// GetInventoryMaximum
	{
		AActor *actor = first(arg(0));
		return actor != nullptr ? CheckInventory(actor, TextOf(arg(1)), true) : 0;
	}
	}
	return 0;
}
