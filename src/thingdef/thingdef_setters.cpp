// The generic actions that change an actor's own data from a state: flags, translucency and fades,
// scale, mass, gravity, speeds, pain threshold, damage type, species, ripper levels, bob phase,
// teleport fogs, special and arguments, user variables, state tics and the three actor pointers.
// Text from definitions reaches the console only as an argument, never as a format.

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "g_level.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "a_sharedglobal.h"
#include "p_pspr.h"
#include "p_things.h"
#include "renderstyle.h"
#include "templates.h"
#include "dobject.h"
#include "dobjtype.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "tflags.h"

DEFINE_ACTION_FUNCTION(AActor, A_SetSolid)
{
	self->flags |= MF_SOLID;
}

DEFINE_ACTION_FUNCTION(AActor, A_UnsetSolid)
{
	self->flags &= ~MF_SOLID;
}

DEFINE_ACTION_FUNCTION(AActor, A_SetFloat)
{
	self->flags |= MF_FLOAT;
}

DEFINE_ACTION_FUNCTION(AActor, A_UnsetFloat)
{
	// MF_INFLOAT marks a float move already under way, so it is dropped together with the ability
	// to float; left set, it would outlast the flag it depends on.
	self->flags &= ~(MF_FLOAT | MF_INFLOAT);
}

// Looks a flag up by name, changes it on this one actor, then corrects the level totals from the
// difference between the actor's counting state before and after. An unknown name prints a message
// and changes nothing.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_ChangeFlag)
{
	FName flagname = EvalExpressionName(ParameterIndex, self);
	bool value = EvalExpressionI(ParameterIndex + 1, self) != 0;

	FString name = flagname.GetChars();
	FString part1 = name, part2;
	long dot = name.IndexOf('.');
	FFlagDef *fd;
	// A dotted name is split at its first dot: "Abc.Def" is looked up as part1 "Abc" and part2
	// "Def". Without a dot the whole name goes to FindFlag with a null second part.
	if (dot >= 0)
	{
		part1 = name.Left(dot);
		part2 = name.Mid(dot + 1);
		fd = FindFlag(self->GetClass(), part1.GetChars(), part2.GetChars());
	}
	else
	{
		fd = FindFlag(self->GetClass(), name.GetChars(), nullptr);
	}
	if (fd == nullptr)
	{
		Printf("Unknown flag '%s' in '%s'\n", name.GetChars(), self->GetClass()->TypeName.GetChars());
		return;
	}

	// Taken before either branch below touches the flags. The totals move only when one of these
	// answers changes, so setting a counting flag that is already set does not count the actor
	// twice.
	bool kill_before = self->CountsAsKill();
	bool item_before = (self->flags & MF_COUNTITEM) != 0;
	bool secret_before = (self->flags5 & MF5_COUNTSECRET) != 0;

	// A negative flagWord is no position inside the actor: it marks a deprecated flag, whose
	// flagMask then tells HandleDeprecatedFlags which one is meant instead of being a bit mask.
	if (fd->flagWord < 0)
	{
		HandleDeprecatedFlags(self, self->GetClass()->ActorInfo, value, int(fd->flagMask));
	}
	else
	{
		// Whether the flag lives in the first flag word: its place in the object is that word's.
		bool firstword = size_t(fd->flagWord) == size_t(reinterpret_cast<BYTE *>(&self->flags) - reinterpret_cast<BYTE *>(self));
		// flagWord is a byte offset from the start of the actor, and the same mask bits mean
		// something else in another flag word, so both the word and the bits must match before
		// relinking.
		bool relink = firstword && (fd->flagMask & (MF_NOBLOCKMAP | MF_NOSECTOR));
		if (relink)
		{
			// These two flags decide which world lists the actor is linked into. It has to leave
			// them under the old flag values and rejoin under the new ones; changing the bits
			// while linked would leave the lists and the flags disagreeing.
			self->UnlinkFromWorld();
		}
		ModActorFlag(self, fd, value);
		if (relink)
		{
			self->LinkToWorld();
		}
	}

	bool kill_after = self->CountsAsKill();
	bool item_after = (self->flags & MF_COUNTITEM) != 0;
	bool secret_after = (self->flags5 & MF5_COUNTSECRET) != 0;
	// Compared after both branches, so a change made through the deprecated path is counted too. A
	// monster that stops counting as a kill takes one off the total, and one that starts adds one.
	if (kill_before != kill_after)
	{
		level.total_monsters += kill_after ? 1 : -1;
	}
	if (item_before != item_after)
	{
		level.total_items += item_after ? 1 : -1;
	}
	if (secret_before != secret_after)
	{
		level.total_secrets += secret_after ? 1 : -1;
	}
}

//==========================================================================
//
// Translucency and fades
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetTranslucent)
{
	fixed_t alpha = EvalExpressionFix(ParameterIndex, self);
	int mode = EvalExpressionI(ParameterIndex + 1, self);

	self->RenderStyle.Flags &= ~STYLEF_Alpha1;
	// Held to 0 through FRACUNIT, so a request of 1.5 is stored as 1.0.
	self->alpha = clamp<fixed_t>(alpha, 0, FRACUNIT);
	// Mode 0 gives translucent and 2 gives fuzzy; every other number, not just 1, gives additive.
	self->RenderStyle = mode == 0 ? STYLE_Translucent : mode == 2 ? STYLE_Fuzzy : STYLE_Add;
}

enum
{
	FTF_REMOVE = 1,
	FTF_CLAMP = 2,
};

// A fade step of 0 means a tenth.
static fixed_t FadeStep(fixed_t step)
{
	return step == 0 ? fixed_t(FRACUNIT / 10) : step;
}

// Raises alpha by one step per call, so a state has to call it repeatedly for a full fade. The
// default step is 65536 / 10 = 6553 in whole numbers: from 0, ten calls reach 65530, just short of
// FRACUNIT, and the eleventh crosses it.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FadeIn)
{
	fixed_t reduce = EvalExpressionFix(ParameterIndex, self);
	int flags = EvalExpressionI(ParameterIndex + 1, self);

	// STYLEF_Alpha1 makes the renderer treat the actor as fully opaque whatever its alpha says, so
	// it has to go for the fade to show.
	self->RenderStyle.Flags &= ~STYLEF_Alpha1;
	self->alpha += FadeStep(reduce);
	if (self->alpha >= FRACUNIT)
	{
		if (flags & FTF_CLAMP)
		{
			self->alpha = FRACUNIT;
		}
		// Removal comes last because nothing may use the actor once it has been removed.
		if (flags & FTF_REMOVE)
		{
			P_RemoveThing(self);
		}
	}
}

// The mirror of A_FadeIn, with zero as the limit. By default an actor at FRACUNIT has 6 left after
// ten calls and reaches the limit on the eleventh. Without FTF_CLAMP alpha is left below zero.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FadeOut)
{
	fixed_t reduce = EvalExpressionFix(ParameterIndex, self);
	int flags = EvalExpressionI(ParameterIndex + 1, self);

	self->RenderStyle.Flags &= ~STYLEF_Alpha1;
	self->alpha -= FadeStep(reduce);
	if (self->alpha <= 0)
	{
		if (flags & FTF_CLAMP)
		{
			self->alpha = 0;
		}
		if (flags & FTF_REMOVE)
		{
			P_RemoveThing(self);
		}
	}
}

// Moves alpha toward the target from either side and stops on it exactly. With target 0.5 and
// amount 0.3, an alpha of 0.9 goes to 0.6, then to 0.3, which is past the target and so becomes
// 0.5. Unlike the other two fades, an amount of 0 means no movement, not a tenth.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_FadeTo)
{
	fixed_t target = EvalExpressionFix(ParameterIndex, self);
	fixed_t amount = EvalExpressionFix(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);

	self->RenderStyle.Flags &= ~STYLEF_Alpha1;
	if (self->alpha > target)
	{
		self->alpha -= amount;
		if (self->alpha < target)
		{
			self->alpha = target;
		}
	}
	else if (self->alpha < target)
	{
		self->alpha += amount;
		if (self->alpha > target)
		{
			self->alpha = target;
		}
	}
	if (flags & FTF_CLAMP)
	{
		self->alpha = clamp<fixed_t>(self->alpha, 0, FRACUNIT);
	}
	// Tests the alpha left after clamping. An actor that already stood at the target when called
	// is removed at once.
	if (self->alpha == target && (flags & FTF_REMOVE))
	{
		P_RemoveThing(self);
	}
}

//==========================================================================
//
// Sizes, speeds and other properties
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetScale)
{
	fixed_t scalex = EvalExpressionFix(ParameterIndex, self);
	fixed_t scaley = EvalExpressionFix(ParameterIndex + 1, self);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	// The selector may resolve to no actor. Nothing is written then and the action reports
	// failure; the other setters here that take a pointer selector do the same.
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	ref->scaleX = scalex;
	// A vertical scale of 0 means "same as horizontal": 2.0 and 0 give 2.0 both ways.
	ref->scaleY = scaley != 0 ? scaley : scalex;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetMass)
{
	self->Mass = EvalExpressionI(ParameterIndex, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetGravity)
{
	fixed_t gravity = EvalExpressionFix(ParameterIndex, self);
	// Limited to between none and ten times FRACUNIT; a negative value becomes 0.
	self->gravity = clamp<fixed_t>(gravity, 0, FRACUNIT * 10);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetSpeed)
{
	fixed_t speed = EvalExpressionFix(ParameterIndex, self);
	int ptr = EvalExpressionI(ParameterIndex + 1, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	ref->Speed = speed;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetFloatSpeed)
{
	fixed_t speed = EvalExpressionFix(ParameterIndex, self);
	int ptr = EvalExpressionI(ParameterIndex + 1, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	ref->FloatSpeed = speed;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetPainThreshold)
{
	int threshold = EvalExpressionI(ParameterIndex, self);
	int ptr = EvalExpressionI(ParameterIndex + 1, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	ref->PainThreshold = threshold;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetDamageType)
{
	self->DamageType = EvalExpressionName(ParameterIndex, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetSpecies)
{
	FName species = EvalExpressionName(ParameterIndex, self);
	int ptr = EvalExpressionI(ParameterIndex + 1, self);

	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	ref->Species = species;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetRipperLevel)
{
	self->RipperLevel = EvalExpressionI(ParameterIndex, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetRipMin)
{
	self->RipLevelMin = EvalExpressionI(ParameterIndex, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetRipMax)
{
	self->RipLevelMax = EvalExpressionI(ParameterIndex, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetFloatBobPhase)
{
	int phase = EvalExpressionI(ParameterIndex, self);
	// A phase outside 0 to 63 is ignored, not wrapped: 64 leaves the old phase in place. The range
	// also makes the cast to a byte lossless.
	if (phase >= 0 && phase <= 63)
	{
		self->FloatBobPhase = BYTE(phase);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetTeleFog)
{
	self->TeleFogSourceType = EvalExpressionClass(ParameterIndex, self);
	self->TeleFogDestType = EvalExpressionClass(ParameterIndex + 1, self);
}

DEFINE_ACTION_FUNCTION(AActor, A_SwapTeleFog)
{
	if (self->TeleFogSourceType != self->TeleFogDestType)
	{
		const PClass *temp = self->TeleFogSourceType;
		self->TeleFogSourceType = self->TeleFogDestType;
		self->TeleFogDestType = temp;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetArg)
{
	int pos = EvalExpressionI(ParameterIndex, self);
	int value = EvalExpressionI(ParameterIndex + 1, self);
	// The unsigned cast catches negative positions with the same test: -1 becomes a huge number
	// and fails it.
	if (unsigned(pos) < 5)
	{
		self->args[pos] = value;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetSpecial)
{
	int spec = EvalExpressionI(ParameterIndex, self);
	int args[5];
	// All five arguments are worked out before any is stored, since an expression may read the
	// actor's own special or arguments and must see the old values.
	for (int i = 0; i < 5; ++i)
	{
		args[i] = EvalExpressionI(ParameterIndex + 1 + i, self);
	}
	self->special = spec;
	memcpy(self->args, args, sizeof(args));
}

//==========================================================================
//
// User variables
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetUserVar)
{
	FName varname = EvalExpressionName(ParameterIndex, self);
	int value = EvalExpressionI(ParameterIndex + 1, self);

	PSymbolVariable *var = self->GetClass()->Symbols.FindUserVariable(varname);
	// The value is written as a raw int at the variable's byte offset inside the actor, so the
	// name must belong to this class and its type must be a plain int.
	if (var == nullptr || var->ValueType.Type != VK_Int)
	{
		Printf("%s is not a user variable in class %s\n", varname.GetChars(), self->GetClass()->TypeName.GetChars());
		return;
	}
	*reinterpret_cast<int *>(reinterpret_cast<BYTE *>(self) + var->offset) = value;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetUserArray)
{
	FName varname = EvalExpressionName(ParameterIndex, self);
	int pos = EvalExpressionI(ParameterIndex + 1, self);
	int value = EvalExpressionI(ParameterIndex + 2, self);

	PSymbolVariable *var = self->GetClass()->Symbols.FindUserVariable(varname);
	if (var == nullptr || var->ValueType.Type != VK_Array || var->ValueType.BaseType != VK_Int)
	{
		Printf("%s is not a user array in class %s\n", varname.GetChars(), self->GetClass()->TypeName.GetChars());
		return;
	}
	// The size is a count of elements, so the last valid position is size - 1. Negatives are
	// rejected first, before the cast to unsigned.
	if (pos < 0 || unsigned(pos) >= var->ValueType.size)
	{
		Printf("%d is out of bounds in array %s in class %s\n", pos, varname.GetChars(),
			self->GetClass()->TypeName.GetChars());
		return;
	}
	// The index applies after the cast to int pointer, so it steps in whole ints: offset 200 and
	// position 3 write at byte 212.
	reinterpret_cast<int *>(reinterpret_cast<BYTE *>(self) + var->offset)[pos] = value;
}

//==========================================================================
//
// Tics and pointers
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetTics)
{
	int tics = EvalExpressionI(ParameterIndex, self);

	// When a weapon runs the action, self is the player's actor and stateowner is the weapon, so
	// writing self->tics would retime the player's body and not the weapon's animation.
	if (stateowner != self && self->player != nullptr && stateowner != nullptr
		&& stateowner->IsKindOf(RUNTIME_CLASS(AWeapon)))
	{
		// A weapon's state: the layer that shows it takes the tics.
		for (int i = 0; i < NUMPSPRITES; ++i)
		{
			if (self->player->psprites[i].state == CallingState)
			{
				self->player->psprites[i].tics = tics;
				return;
			}
		}
	}
	// Reached for an actor's own states, and also when no layer is showing the calling state.
	self->tics = tics;
}

DEFINE_ACTION_FUNCTION(AActor, A_ClearTarget)
{
	self->target = nullptr;
	self->heardActor = nullptr;
	self->previousTarget = nullptr;
}

enum
{
	PTROP_UNSAFETARGET_FLAG = 1,
	PTROP_UNSAFEMASTER_FLAG = 2,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RearrangePointers)
{
	int ptr_target = EvalExpressionI(ParameterIndex, self);
	int ptr_master = EvalExpressionI(ParameterIndex + 1, self);
	int ptr_tracer = EvalExpressionI(ParameterIndex + 2, self);
	int flags = EvalExpressionI(ParameterIndex + 3, self);

	// Saved first so that each field is filled from the values held on entry. Asking for master as
	// target and target as master therefore swaps them; without the copies both would end up as
	// the old master.
	AActor *oldtarget = self->target, *oldmaster = self->master, *oldtracer = self->tracer;

	switch (ptr_target)
	{
	case AAPTR_NULL: self->target = nullptr; break;
	case AAPTR_MASTER: self->target = oldmaster; break;
	case AAPTR_TRACER: self->target = oldtracer; break;
	default: break;
	}
	// Checked only when the pointer came from another field, since clearing it or leaving it alone
	// adds no new link. The flag skips the check.
	if ((ptr_target == AAPTR_MASTER || ptr_target == AAPTR_TRACER) && !(flags & PTROP_UNSAFETARGET_FLAG))
	{
		VerifyTargetChain(self, true);
	}

	// Reads the saved pointers, so a change to target above has no effect here. Naming the field's
	// own pointer falls to the default and leaves it as it is.
	switch (ptr_master)
	{
	case AAPTR_NULL: self->master = nullptr; break;
	case AAPTR_TARGET: self->master = oldtarget; break;
	case AAPTR_TRACER: self->master = oldtracer; break;
	default: break;
	}
	if ((ptr_master == AAPTR_TARGET || ptr_master == AAPTR_TRACER) && !(flags & PTROP_UNSAFEMASTER_FLAG))
	{
		VerifyMasterChain(self);
	}

	switch (ptr_tracer)
	{
	case AAPTR_NULL: self->tracer = nullptr; break;
	case AAPTR_TARGET: self->tracer = oldtarget; break;
	case AAPTR_MASTER: self->tracer = oldmaster; break;
	default: break;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_TransferPointer)
{
	int ptr_source = EvalExpressionI(ParameterIndex, self);
	int ptr_recipient = EvalExpressionI(ParameterIndex + 1, self);
	int ptr_sourcefield = EvalExpressionI(ParameterIndex + 2, self);
	int ptr_recipientfield = EvalExpressionI(ParameterIndex + 3, self);
	int flags = EvalExpressionI(ParameterIndex + 4, self);

	AActor *source = COPY_AAPTR(self, ptr_source);
	AActor *recipient = COPY_AAPTR(self, ptr_recipient);
	if (recipient == nullptr)
	{
		return;
	}
	AActor *value = COPY_AAPTR(source, ptr_sourcefield);
	// A recipient field of 0 means the same field that was read from the source. An actor is never
	// made to point at itself: if the value found is the recipient, null is assigned instead.
	ASSIGN_AAPTR(recipient, ptr_recipientfield != 0 ? ptr_recipientfield : ptr_sourcefield,
		value == recipient ? nullptr : value, flags);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CopyFriendliness)
{
	int ptr_source = EvalExpressionI(ParameterIndex, self);

	// Players keep their own allegiance, so the action does nothing for them.
	if (self->player != nullptr)
	{
		return;
	}
	AActor *source = COPY_AAPTR(self, ptr_source);
	if (source != nullptr)
	{
		self->CopyFriendliness(source, false, false);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetBlend)
{
	uint32_t color = EvalExpressionCol(ParameterIndex, self);
	double alpha = EvalExpressionF(ParameterIndex + 1, self);
	int tics = EvalExpressionI(ParameterIndex + 2, self);
	uint32_t color2 = EvalExpressionCol(ParameterIndex + 3, self);

	// All bits set is the "none" colour.
	if (color == 0xFFFFFFFFu)
	{
		color = 0;
	}
	if (color2 == 0xFFFFFFFFu)
	{
		color2 = 0;
	}
	// A second colour with an empty top byte counts as not given and takes the first, so only the
	// strength fades. This has to follow the "none" test: 0xFFFFFFFF has a full top byte and would
	// otherwise pass as white.
	if ((color2 >> 24) == 0)
	{
		color2 = color;
	}
	PalEntry c1(color), c2(color2);
	// The blend runs from the first colour at the given alpha to the second at alpha 0. Colour
	// bytes are scaled to 0 through 1, and tics become seconds at 35 a second, so 70 tics last 2
	// seconds.
	P_StartFlashFader(self, c1.GetRed() / 255.f, c1.GetGreen() / 255.f, c1.GetBlue() / 255.f, float(alpha), c2.GetRed() / 255.f, c2.GetGreen() / 255.f,
		c2.GetBlue() / 255.f, 0.f, float(tics) / 35.f);
}
