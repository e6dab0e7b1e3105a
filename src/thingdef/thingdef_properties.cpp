// Actor properties: one handler per property of the definition language, which stores the parsed
// values into the class's default actor, its actor information or its metadata; and the flag
// operations on actors, deprecated flags included.

#include <ctype.h>
#include <string.h>
#include <algorithm>
#include <strings.h>

#include "actor.h"
#include "colormatcher.h"
#include "d_player.h"
#include "a_morph.h"
#include "a_pickups.h"
#include "gi.h"
#include "colormaps.h"
#include "s_sound.h"
#include "textures.h"
#include "teaminfo.h"
#include "templates.h"
#include "thingdef.h"
#include "v_video.h"
#include "r_translate.h"
#include "w_wad.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "info.h"
#include "name.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "renderstyle.h"
#include "sc_man.h"
#include "tarray.h"
#include "tflags.h"

// The standard translations a definition may name by number, and the ice translation after them.
enum { MAX_STANDARD_TRANSLATION = 6, TRANSLATION_ICE = 7 };

//==========================================================================
//
// Flags
//
//==========================================================================

void ModActorFlag(AActor *actor, FFlagDef *fd, bool set)
{
	// Flag words are found by byte offset from the start of the actor, so one routine serves every
	// flag field of any actor class. flagWord must be a real offset here: the value -1, which
	// CheckActorFlag reads as the mark of a deprecated flag, would address the byte before the
	// object. Deprecated flags go through HandleDeprecatedFlags instead.
	BYTE *word = (BYTE *)actor + fd->flagWord;
	if (fd->flagWidth == 4)
	{
		DWORD *flagp = (DWORD *)word;
		if (set)
		{
			*flagp |= fd->flagMask;
		}
		else
		{
			*flagp &= ~fd->flagMask;
		}
	}
	else
	{
		// Any width other than 4 is taken as a 16-bit word. Writing such a field through a DWORD
		// pointer would also rewrite the two bytes next to it. The mask is narrowed to match, so a
		// flag in a 16-bit field must have its bit within the low 16.
		WORD *flagp = (WORD *)word;
		if (set)
		{
			*flagp |= WORD(fd->flagMask);
		}
		else
		{
			*flagp &= WORD(~fd->flagMask);
		}
	}
}

// Gives the masked bit itself rather than 0 or 1. Bit 2, for example, comes back as 4, and the top
// bit of a 32-bit word comes back negative, so callers must compare with zero and not with 1 or
// "greater than zero".
int CheckActorFlag(const AActor *actor, FFlagDef *fd)
{
	// A flagWord of -1 marks a deprecated flag that has no bit of its own. Its flagMask then holds
	// no mask but one of the DEPF_ numbers, which CheckDeprecatedFlags turns into a question about
	// other fields. This test must come before the offset is used.
	if (fd->flagWord == -1)
	{
		return CheckDeprecatedFlags(actor, actor->GetClass()->ActorInfo, int(fd->flagMask));
	}
	const BYTE *word = (const BYTE *)actor + fd->flagWord;
	if (fd->flagWidth == 4)
	{
		return int(*(const DWORD *)word & fd->flagMask);
	}
	return int(*(const WORD *)word & fd->flagMask);
}

// Looks a flag up by its text and hands the definition found to the overload above. The name may
// be qualified by a class name and a dot, and FindFlag then gets the two halves separately.
int CheckActorFlag(const AActor *owner, const char *flagname, bool printerror)
{
	const char *dot = strchr(flagname, '.');
	FFlagDef *fd;
	const PClass *cls = owner->GetClass();

	if (dot != nullptr)
	{
		// The text is split at the first dot: "Inventory.Quiet" gives part1 "Inventory", nine
		// characters long, and dot + 1 points at "Quiet". The second half is not copied, so it
		// stays valid only as long as flagname does.
		FString part1(flagname, dot - flagname);
		fd = FindFlag(cls, part1, dot + 1);
	}
	else
	{
		fd = FindFlag(cls, flagname, nullptr);
	}

	if (fd != nullptr)
	{
		return CheckActorFlag(owner, fd);
	}
	if (printerror)
	{
		Printf("Unknown flag '%s' in '%s'\n", flagname, cls->TypeName.GetChars());
	}
	// An unknown flag gives the same result as a flag that is not set. The printed message is the
	// only sign of the difference, so a caller that passes false for printerror can't tell the two
	// apart.
	return 0;
}

// Replaces the bounce type and leaves the other bounce bits alone. The old type bits have to be
// masked out first, because the types share those bits and an OR alone would blend the old type
// with the new. Type 0 removes the type without touching the rest.
static void SetBounceType(AActor *defaults, int type)
{
	defaults->BounceFlags = ActorBounceFlags::FromInt(WORD((defaults->BounceFlags & ~BOUNCE_TypeMask) | type));
}

// Turns an old flag into the field values that replaced it. Clearing such a flag can't restore
// what was there before: it writes a fixed neutral value. So clearing DEPF_LOWGRAVITY after a
// gravity property sets gravity back to FRACUNIT, whatever the property had stored. In a
// definition the last of the two wins.
void HandleDeprecatedFlags(AActor *defaults, FActorInfo *info, bool set, int index)
{
	switch (index)
	{
	case DEPF_FIREDAMAGE:
		defaults->DamageType = set ? NAME_Fire : NAME_None;
		break;
	case DEPF_ICEDAMAGE:
		defaults->DamageType = set ? NAME_Ice : NAME_None;
		break;
	case DEPF_LOWGRAVITY:
		defaults->gravity = set ? FRACUNIT / 8 : FRACUNIT;
		break;
	case DEPF_SHORTMISSILERANGE:
		defaults->maxtargetrange = set ? 896 * FRACUNIT : 0;
		break;
	case DEPF_LONGMELEERANGE:
		defaults->meleethreshold = set ? 196 * FRACUNIT : 0;
		break;
	case DEPF_QUARTERGRAVITY:
		defaults->gravity = set ? FRACUNIT / 4 : FRACUNIT;
		break;
	case DEPF_FIRERESIST:
		// Clearing the flag does not remove the entry for fire but stores a factor of FRACUNIT,
		// full damage. CheckDeprecatedFlags compares with exactly FRACUNIT / 2 and therefore
		// reports the flag as not set afterwards.
		info->SetDamageFactor(NAME_Fire, set ? FRACUNIT / 2 : FRACUNIT);
		break;
	// the bounce flags will set the compatibility bounce modes to remain compatible
	case DEPF_UMBRANEBOUNCE:
		SetBounceType(defaults, set ? BOUNCE_UmbraneCompat : 0);
		break;
	case DEPF_SORVUBOUNCE:
		SetBounceType(defaults, set ? BOUNCE_SorvuCompat : 0);
		break;
	case DEPF_TOLMBOUNCE:
		SetBounceType(defaults, set ? BOUNCE_TolmCompat : 0);
		break;
	case DEPF_PICKUPFLASH:
		// A default object is no constructed object: its class comes from the class information.
		if (info->Class->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		{
			static_cast<AInventory *>(defaults)->PickupFlash = set ? FindClassTentative("PickupFlash", "Actor") : nullptr;
		}
		break;
	case DEPF_INTERHUBSTRIP:
		if (info->Class->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		{
			// The flag is the inverse of a count: set means that 0 of the item are kept between
			// hubs, clear means 1. A larger InterHubAmount given earlier is lost when the flag is
			// cleared.
			static_cast<AInventory *>(defaults)->InterHubAmount = set ? 0 : 1;
		}
		break;
	default:
		break;	// accepted and ignored
	}
}

// The counterpart of HandleDeprecatedFlags: nothing remembers that a flag was set, so it is worked
// out from the value the flag would have stored. An actor whose gravity property gave exactly
// FRACUNIT / 8 also counts as having DEPF_LOWGRAVITY. The constants in both functions must be kept
// equal, or a flag that was just set would read as clear.
bool CheckDeprecatedFlags(const AActor *actor, FActorInfo *info, int index)
{
	switch (index)
	{
	case DEPF_FIREDAMAGE:
		return actor->DamageType == NAME_Fire;
	case DEPF_ICEDAMAGE:
		return actor->DamageType == NAME_Ice;
	case DEPF_LOWGRAVITY:
		return actor->gravity == FRACUNIT / 8;
	case DEPF_SHORTMISSILERANGE:
		return actor->maxtargetrange == 896 * FRACUNIT;
	case DEPF_LONGMELEERANGE:
		return actor->meleethreshold == 196 * FRACUNIT;
	case DEPF_QUARTERGRAVITY:
		return actor->gravity == FRACUNIT / 4;
	case DEPF_FIRERESIST:
		// The table exists only for classes that have damage factors, and the fire entry only if
		// one was set, so both pointers are tested before the value is read. A missing table or
		// entry means that the flag is not set.
		if (info->DamageFactorTable != nullptr)
		{
			fixed_t *df = info->DamageFactorTable->CheckKey(NAME_Fire);
			return df != nullptr && *df == FRACUNIT / 2;
		}
		return false;
	case DEPF_UMBRANEBOUNCE:
		return (actor->BounceFlags & BOUNCE_TypeMask) == BOUNCE_UmbraneCompat;
	case DEPF_SORVUBOUNCE:
		return (actor->BounceFlags & BOUNCE_TypeMask) == BOUNCE_SorvuCompat;
	case DEPF_TOLMBOUNCE:
		return (actor->BounceFlags & BOUNCE_TypeMask) == BOUNCE_TolmCompat;
	case DEPF_PICKUPFLASH:
		// Here the class is asked of the actor itself, unlike in HandleDeprecatedFlags, which
		// works on default objects and must go by the class information. The class test comes
		// first in the condition, since the cast is valid only for inventory items.
		return actor->IsKindOf(RUNTIME_CLASS(AInventory))
			&& static_cast<const AInventory *>(actor)->PickupFlash == PClass::FindClass("PickupFlash");
	case DEPF_INTERHUBSTRIP:
		return actor->IsKindOf(RUNTIME_CLASS(AInventory)) && !static_cast<const AInventory *>(actor)->InterHubAmount;
	default:
		// Flags that HandleDeprecatedFlags accepts and ignores leave no trace in the actor, so
		// they read as not set even directly after being set.
		return false;
	}
}

//==========================================================================
//
// Shared helpers of the handlers
//
//==========================================================================

const PClass *FindClassTentative(const char *name, const char *ancestor)
{
	// "none" and "" mean 'no class'
	if (name == nullptr || *name == 0 || !strcasecmp(name, "none"))
	{
		// Null is a valid result, and the handlers store it as it is. A definition can therefore
		// write "none" to drop a class inherited from its parent, such as the ammo type of a
		// weapon.
		return nullptr;
	}

	// The ancestor is named without its C++ prefix, "Ammo" for AAmmo for instance, and has to
	// exist already. The code below relies on I_Error not returning: anc is used straight after
	// this test without another check.
	const PClass *anc = PClass::FindClass(ancestor);
	if (anc == nullptr)
	{
		I_Error("Unknown class %s\n", ancestor);
	}
	// The class is asked for through its ancestor, which lets a definition name a class that is
	// only defined further on. A class of that name outside the ancestor's family is an error, so
	// a handler may store the result in a field meant for that family.
	const PClass *cls = const_cast<PClass *>(anc)->FindClassTentative(name);
	if (cls == nullptr || !cls->IsDescendantOf(anc))
	{
		I_Error("%s does not inherit from %s\n", name, ancestor);
	}
	return cls;
}

// "Normal" stands for no damage type.
static FName DamageTypeName(const char *str)
{
	// A missing type and the text "Normal" in any case both become NAME_None. Any other text
	// becomes a name without a check, so a misspelt damage type raises no error here.
	if (str == nullptr || !strcasecmp(str, "Normal"))
	{
		return NAME_None;
	}
	return FName(str);
}

// Shared by the properties that list player classes. The argument has to be called params, because
// the PROP macros refer to it by that name and would not compile with another one.
static void SetPlayerClassList(TArray<const PClass *> &list, FPropParam *params)
{
	int count = PROP_PARM_COUNT;
	// The list is emptied first, so a property replaces the inherited list, and a repeated
	// property replaces the earlier one. The classes do not add up over several lines of a
	// definition, unlike the games of the game property.
	list.Clear();
	for (int i = 0; i < count; ++i)
	{
		PROP_STRING_PARM(n, i);
		if (n != nullptr && *n != 0)
		{
			list.Push(FindClassTentative(n, "PlayerPawn"));
		}
	}
}

// A drop or start item: the first of a definition replaces the inherited list.
static void AddDropItem(Baggage &bag, const char *type, int probability, int amount)
{
	// HasDropItems records that this definition has already begun its own list. Without it every
	// item would throw away the ones before it, and without the reset to null the chain would go
	// on pointing at freed items. Since dropitem and player.startitem both come through here, they
	// share one chain and one flag.
	if (!bag.HasDropItems)
	{
		FreeDropItemChain(bag.DropChain);
		bag.DropChain = nullptr;
		bag.HasDropItems = true;
	}
	FDropItem *di = new FDropItem;
	di->Name = type;
	di->probability = probability;
	di->amount = amount;
	// Each item goes to the front of the chain, so the chain holds the items in reverse: defining
	// A, then B, then C gives C, B, A. Code that walks it must not expect the order of the
	// definition.
	di->Next = bag.DropChain;
	bag.DropChain = di;
}

// The bodies of the handlers that only store their one value.
#define STORE_INT(field) { PROP_INT_PARM(v, 0); defaults->field = v; }
// Each of these macros is a whole handler body, braces included, and stands directly after a
// DEFINE line. The value goes into the class's default actor without a range check, so a property
// that needs limits has to write out its own body.
#define STORE_FIXED(field) { PROP_FIXED_PARM(v, 0); defaults->field = v; }
// The sound is looked up while the definition is read, and only the result is kept in the default
// actor. The text itself is not stored.
#define STORE_SOUND(field) { PROP_STRING_PARM(v, 0); defaults->field = S_FindSound(v); }
#define STORE_NAME(field) { PROP_STRING_PARM(v, 0); defaults->field = FName(v); }
// The META forms put the value into the metadata of the class instead of a field of the default
// actor. It is found by its key, so the key used by the reading code must ask for the same kind:
// integer, fixed point or text.
#define STORE_META_INT(key) { PROP_INT_PARM(v, 0); info->Class->Meta.SetMetaInt(key, v); }
#define STORE_META_FIXED(key) { PROP_FIXED_PARM(v, 0); info->Class->Meta.SetMetaFixed(key, v); }
#define STORE_META_STRING(key) { PROP_STRING_PARM(v, 0); info->Class->Meta.SetMetaString(key, v); }

//==========================================================================
//
// Properties of every actor
//
//==========================================================================

DEFINE_INFO_PROPERTY(game, S, Actor)
{
	// Games add up: "Tolm" on one line and "Sorvu" on another leave both bits set. "Any" clears
	// the mask, since 0 stands for no restriction, and a game named after it narrows the class
	// down again. The order of the lines therefore matters.
	PROP_STRING_PARM(str, 0);
	if (!strcasecmp(str, "Tolm"))
	{
		info->AllowedGames |= GAME_Tolm;
	}
	else if (!strcasecmp(str, "Umbrane"))
	{
		info->AllowedGames |= GAME_Umbrane;
	}
	else if (!strcasecmp(str, "Sorvu"))
	{
		info->AllowedGames |= GAME_Sorvu;
	}
	else if (!strcasecmp(str, "Oxbel"))
	{
		info->AllowedGames |= GAME_Oxbel;
	}
	else if (!strcasecmp(str, "Kestel"))
	{
		info->AllowedGames |= GAME_Kestel;
	}
	else if (!strcasecmp(str, "Plim"))
	{
		info->AllowedGames |= GAME_Plim;
	}
	else if (!strcasecmp(str, "Any"))
	{
		info->AllowedGames = 0;
	}
	else
	{
		I_Error("Unknown game type %s", str);
	}
}

DEFINE_INFO_PROPERTY(spawnid, I, Actor)
{
	PROP_INT_PARM(id, 0);
	// The range is tested before the value is narrowed to 16 bits. Without the test 65536 would
	// quietly become 0 and -1 would become 65535.
	if (id < 0 || id > 65535)
	{
		I_Error("SpawnID must be in the range [0,65535]");
	}
	info->SpawnID = WORD(id);
}

DEFINE_INFO_PROPERTY(conversationid, IiI, Actor)
{
	PROP_INT_PARM(convid, 0);
	// The two further numbers of older definitions mean nothing.
	if (convid <= 0 || convid > 65535)
	{
		// A number outside 1 to 65535 is passed over without a message, and the ConversationID the
		// class already has stays in force. Writing 0 therefore does not remove an ID.
		return;
	}
	info->ConversationID = WORD(convid);
}

// Drops what the class inherited from its parent. As the whole actor record is replaced, values
// that the same definition set before this line are lost too, so it belongs at the top of a
// definition. The two refusals only warn: reading goes on with the inherited values in place.
DEFINE_PROPERTY(skip_super, 0, Actor)
{
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		bag.DefPosition.Message(MSG_WARNING, "'skip_super' in definition of inventory item '%s' ignored.",
			info->Class->TypeName.GetChars());
		return;
	}
	if (bag.HasStates)
	{
		bag.DefPosition.Message(MSG_WARNING, "'skip_super' must appear before any state definitions.");
		return;
	}

	// The actor part of the defaults starts over from the plain actor's; a subclass's own fields stay.
	AActor *actordefaults = GetDefault<AActor>();
	// Both sides are cast to FActorRecord so that only that base part is assigned. This is what
	// leaves the fields a subclass adds untouched. The baggage is reset right after it, so that
	// the values kept outside the record match the fresh start.
	static_cast<FActorRecord &>(*defaults) = static_cast<const FActorRecord &>(*actordefaults);
	ResetBaggage(&bag, RUNTIME_CLASS(AActor));
}

DEFINE_PROPERTY(tag, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	defaults->SetTag(str);
}

DEFINE_PROPERTY(health, I, Actor)
STORE_INT(health)

DEFINE_PROPERTY(gibhealth, I, Actor)
STORE_META_INT(AMETA_GibHealth)

DEFINE_PROPERTY(woundhealth, I, Actor)
STORE_META_INT(AMETA_WoundHealth)

DEFINE_PROPERTY(reactiontime, I, Actor)
STORE_INT(reactiontime)

DEFINE_PROPERTY(painchance, ZI, Actor)
{
	PROP_STRING_PARM(str, 0);
	PROP_INT_PARM(id, 1);
	// No type and "Normal" are stored in different places. Without a type the number becomes the
	// general PainChance of the actor, while "Normal" goes to SetPainChance as an entry under
	// NAME_None.
	if (str == nullptr)
	{
		defaults->PainChance = SWORD(id);
	}
	else
	{
		info->SetPainChance(DamageTypeName(str), id);
	}
}

DEFINE_PROPERTY(painthreshold, I, Actor)
STORE_INT(PainThreshold)

DEFINE_PROPERTY(damage, X, Actor)
{
	PROP_INT_PARM(id, 0);
	// An expression in parentheses arrives as its slot with bit 30 set.
	defaults->Damage = id;
}

DEFINE_PROPERTY(projectilekickback, I, Actor)
STORE_INT(projectilekickback)

DEFINE_PROPERTY(speed, F, Actor)
STORE_FIXED(Speed)

DEFINE_PROPERTY(floatspeed, F, Actor)
STORE_FIXED(FloatSpeed)

DEFINE_PROPERTY(radius, F, Actor)
STORE_FIXED(radius)

DEFINE_PROPERTY(height, F, Actor)
STORE_FIXED(height)

DEFINE_PROPERTY(projectilepassheight, F, Actor)
STORE_FIXED(projectilepassheight)

DEFINE_PROPERTY(mass, I, Actor)
STORE_INT(Mass)

DEFINE_PROPERTY(xscale, F, Actor)
STORE_FIXED(scaleX)

DEFINE_PROPERTY(yscale, F, Actor)
STORE_FIXED(scaleY)

DEFINE_PROPERTY(scale, F, Actor)
{
	PROP_FIXED_PARM(id, 0);
	// One value sets both axes. An xscale or yscale written after it changes its own axis only,
	// while one written before it is overwritten.
	defaults->scaleX = defaults->scaleY = id;
}

DEFINE_PROPERTY(floatbobphase, I, Actor)
{
	PROP_INT_PARM(id, 0);
	if (id < -1 || id >= 64)
	{
		I_Error("FloatBobPhase must be in range [-1,63]");
	}
	defaults->FloatBobPhase = BYTE(id);	// -1 becomes 255: a random phase
}

DEFINE_PROPERTY(args, Iiiii, Actor)
{
	// Arguments that are not given keep their inherited values: "args 5, 6" changes the first two
	// and leaves the other three alone. The limit of 5 keeps the index inside the part of the
	// array this handler fills, whatever number of parameters arrives.
	for (int i = 0; i < PROP_PARM_COUNT && i < 5; i++)
	{
		PROP_INT_PARM(v, i);
		defaults->args[i] = v;
	}
	// Marks that the class sets its own arguments. The clearflags property takes care to keep this
	// bit, as the argument values themselves survive it too.
	defaults->flags2 |= MF2_ARGSDEFINED;
}

#define SOUND_PROPERTY(name, field) DEFINE_PROPERTY(name, S, Actor) STORE_SOUND(field)

SOUND_PROPERTY(seesound, SeeSound)
SOUND_PROPERTY(attacksound, AttackSound)
SOUND_PROPERTY(bouncesound, BounceSound)
SOUND_PROPERTY(wallbouncesound, WallBounceSound)
SOUND_PROPERTY(painsound, PainSound)
SOUND_PROPERTY(deathsound, DeathSound)
SOUND_PROPERTY(activesound, ActiveSound)

DEFINE_PROPERTY(howlsound, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	// The sound is kept in the metadata as an integer. The reading code has to treat that number
	// as the result of a sound lookup and not as a plain value.
	info->Class->Meta.SetMetaInt(AMETA_HowlSound, S_FindSound(str));
}

SOUND_PROPERTY(crushpainsound, CrushPainSound)

DEFINE_PROPERTY(dropitem, S_i_i, Actor)
{
	PROP_STRING_PARM(type, 0);
	// These defaults hold when the definition names just the item. The optional numbers are read
	// only when the count shows that they were given: "dropitem X, 128" yields probability 128 and
	// amount -1.
	int probability = 255;
	int amount = -1;
	if (PROP_PARM_COUNT > 1)
	{
		PROP_INT_PARM(prob, 1);
		probability = prob;
		if (PROP_PARM_COUNT > 2)
		{
			PROP_INT_PARM(amt, 2);
			amount = amt;
		}
	}
	AddDropItem(bag, type, probability, amount);
}

DEFINE_PROPERTY(renderstyle, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	// This list and the one below it are matched by position and must stay the same length and
	// order. "STYLE_ADD" loses its first six characters, "ADD" is found at index 7, and entry 7
	// below is STYLE_Add. The names do not always agree: "STENCIL" at index 5 stands for
	// STYLE_TranslucentStencil.
	static const char *renderstyles[] = {
		"NONE", "NORMAL", "FUZZY", "SOULTRANS", "OPTFUZZY", "STENCIL", "TRANSLUCENT", "ADD",
		"SHADED", "SHADOW", "SUBTRACT", "ADDSTENCIL", "ADDSHADED", nullptr
	};
	static const ERenderStyle renderstyle_values[] = {
		STYLE_None, STYLE_Normal, STYLE_Fuzzy, STYLE_SoulTrans, STYLE_OptFuzzy,
		STYLE_TranslucentStencil, STYLE_Translucent, STYLE_Add, STYLE_Shaded,
		STYLE_Shadow, STYLE_Subtract, STYLE_AddStencil, STYLE_AddShaded
	};

	// make this work for old style styles, too.
	if (strncasecmp(str, "style_", 6) == 0)
	{
		str += 6;
	}
	int style = MatchString(str, renderstyles);
	if (style < 0)
	{
		I_Error("Unknown render style '%s'", str);
	}
	defaults->RenderStyle = renderstyle_values[style];
}

DEFINE_PROPERTY(defaultalpha, 0, Actor)
{
	// The value depends on the game in play when the definition is read, so the game has to be
	// known by then. In 16.16 fixed point 0x6800 is about 0.41 and 0x9800 about 0.59.
	defaults->alpha = gameinfo.gametype == GAME_Umbrane ? 0x6800 : 0x9800;
}

DEFINE_PROPERTY(alpha, F, Actor)
STORE_FIXED(alpha)

DEFINE_PROPERTY(obituary, S, Actor)
STORE_META_STRING(AMETA_Obituary)

DEFINE_PROPERTY(hitobituary, S, Actor)
STORE_META_STRING(AMETA_HitObituary)

DEFINE_PROPERTY(donthurtshooter, 0, Actor)
{
	info->Class->Meta.SetMetaInt(ACMETA_DontHurtShooter, true);
}

DEFINE_PROPERTY(explosionradius, I, Actor)
STORE_META_INT(ACMETA_ExplosionRadius)

DEFINE_PROPERTY(explosiondamage, I, Actor)
STORE_META_INT(ACMETA_ExplosionDamage)

DEFINE_PROPERTY(deathheight, F, Actor)
{
	PROP_FIXED_PARM(h, 0);
	// AActor::Die() uses a height of 0 to mean "cut the height to 1/4",
	// so if a height of 0 is desired, store it as -1.
	info->Class->Meta.SetMetaFixed(AMETA_DeathHeight, h <= 0 ? -1 : h);
}

DEFINE_PROPERTY(burnheight, F, Actor)
{
	PROP_FIXED_PARM(h, 0);
	// The same rule as for deathheight. The -1 is a raw fixed-point number, one step below zero
	// and not -1.0, and any negative height becomes this same mark. Reading code should test for a
	// value below zero before using it as a height.
	info->Class->Meta.SetMetaFixed(AMETA_BurnHeight, h <= 0 ? -1 : h);
}

DEFINE_PROPERTY(maxtargetrange, F, Actor)
STORE_FIXED(maxtargetrange)

DEFINE_PROPERTY(meleethreshold, F, Actor)
STORE_FIXED(meleethreshold)

DEFINE_PROPERTY(meleedamage, I, Actor)
STORE_META_INT(ACMETA_MeleeDamage)

DEFINE_PROPERTY(meleerange, F, Actor)
STORE_FIXED(meleerange)

DEFINE_PROPERTY(meleesound, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	info->Class->Meta.SetMetaInt(ACMETA_MeleeSound, S_FindSound(str));
}

DEFINE_PROPERTY(missiletype, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	// Only the index of the name is kept, so the missile class need not exist yet and is not
	// checked here. A misspelt name shows up no earlier than when the name is turned into a class.
	info->Class->Meta.SetMetaInt(ACMETA_MissileName, FName(str).GetIndex());
}

DEFINE_PROPERTY(missileheight, F, Actor)
STORE_META_FIXED(ACMETA_MissileHeight)

DEFINE_PROPERTY(pushfactor, F, Actor)
STORE_FIXED(pushfactor)

DEFINE_PROPERTY(translation, L, Actor)
{
	PROP_INT_PARM(type, 0);

	// The first parameter tells in which form the rest arrived: 0 for a single number, anything
	// else for texts. Reading a text as a number or the other way round would give a meaningless
	// value, so nothing else may be read before this test.
	if (type == 0)
	{
		PROP_INT_PARM(trans, 1);
		if (trans < 0 || trans > MAX_STANDARD_TRANSLATION)
		{
			I_Error("Translation must be in the range [0,%d]", int(MAX_STANDARD_TRANSLATION));
		}
		defaults->Translation = TRANSLATION(TRANSLATION_Standard, trans);
	}
	else
	{
		// "Ice" counts as a keyword only when it is the sole text. Its number, 7, lies just past
		// the range allowed for numbers above, so the ice translation can be reached by name only.
		if (PROP_PARM_COUNT == 2 && !strcasecmp(params[2].s, "Ice"))
		{
			defaults->Translation = TRANSLATION(TRANSLATION_Standard, TRANSLATION_ICE);
			return;
		}
		// Colour ranges, applied in order to an identity table; an equal table already stored is
		// shared. A range with errors reports them and keeps what applied before them.
		FRemapTable table(256);
		// Colours that no range mentions must map to themselves. The ranges below write only the
		// entries they cover, so everything else keeps the value given here.
		table.MakeIdentity();
		for (int i = 1; i < PROP_PARM_COUNT; i++)
		{
			PROP_STRING_PARM(range, i);
			table.AddToTranslation(range);
		}
		defaults->Translation = DWORD(table.StoreTranslation());
	}
}

DEFINE_PROPERTY(stencilcolor, C, Actor)
{
	PROP_COLOR_PARM(color, 0);
	// The top byte of fillcolor holds no alpha but the index of the nearest palette colour, with
	// the exact red, green and blue below it. Drawing code can thus use either form without
	// searching the palette again.
	defaults->fillcolor = PalEntry(ColorMatcher.Pick(PalEntry(DWORD(color))), PalEntry(DWORD(color)).GetRed(),
		PalEntry(DWORD(color)).GetGreen(), PalEntry(DWORD(color)).GetBlue());
}

DEFINE_PROPERTY(bloodcolor, C, Actor)
{
	PROP_COLOR_PARM(color, 0);
	// The blood translation of the colour exists from now on, so blood spawned later finds it.
	CreateBloodTranslation(PalEntry(DWORD(color)));
	// Only the 24 bits of the colour are stored, without whatever the top byte held. Code that
	// looks for the blood translation of this colour must compare without that byte as well.
	info->Class->Meta.SetMetaInt(AMETA_BloodColor, color & 0xffffff);
}

DEFINE_PROPERTY(bloodtype, Sss, Actor)
{
	PROP_STRING_PARM(str, 0);
	// A missing name is filled in from the one before it. "A" alone gives A, A, A; "A, B" gives A,
	// B, B; three names are taken as written. All three keys are written each time, so none is
	// left over from the parent class.
	const char *str1 = str;
	const char *str2 = str;
	if (PROP_PARM_COUNT > 1)
	{
		PROP_STRING_PARM(s1, 1);
		str1 = str2 = s1;
		if (PROP_PARM_COUNT > 2)
		{
			PROP_STRING_PARM(s2, 2);
			str2 = s2;
		}
	}
	info->Class->Meta.SetMetaInt(AMETA_BloodType, FName(str).GetIndex());
	info->Class->Meta.SetMetaInt(AMETA_BloodType2, FName(str1).GetIndex());
	info->Class->Meta.SetMetaInt(AMETA_BloodType3, FName(str2).GetIndex());
}

DEFINE_PROPERTY(bouncetype, S, Actor)
{
	// Names and flags are paired by position, as in the renderstyle handler: "Grenade" is entry 7
	// in both. A new type has to be added to both lists at the same place, with the null kept at
	// the end of this one.
	static const char *names[] = { "None", "Tolm", "Umbrane", "Sorvu", "TolmCompat", "UmbraneCompat",
		"SorvuCompat", "Grenade", "Classic", nullptr };
	static const int flags[] = { BOUNCE_None, BOUNCE_Tolm, BOUNCE_Umbrane, BOUNCE_Sorvu, BOUNCE_TolmCompat,
		BOUNCE_UmbraneCompat, BOUNCE_SorvuCompat, BOUNCE_Grenade, BOUNCE_Classic };
	PROP_STRING_PARM(id, 0);
	int match = MatchString(id, names);
	if (match < 0)
	{
		I_Error("Unknown bouncetype %s", id);
	}
	SetBounceType(defaults, flags[match]);
	// Actors that bounce off others need MF2_CANPASS as well. The bit is only ever added here:
	// changing to another type later, "None" included, leaves it set.
	if (defaults->BounceFlags & (BOUNCE_ALLOWBOUNCEONACTORS | BOUNCE_ONACTORS))
	{
		defaults->flags2 |= MF2_CANPASS;
	}
}

DEFINE_PROPERTY(bouncefactor, F, Actor)
{
	PROP_FIXED_PARM(id, 0);
	// Limited to the range from 0 to FRACUNIT, so a bounce never adds speed. A value outside is
	// corrected without a message: 1.5 is stored as 1.0 and a negative one as 0.
	defaults->bouncefactor = clamp<fixed_t>(id, 0, FRACUNIT);
}

DEFINE_PROPERTY(wallbouncefactor, F, Actor)
{
	PROP_FIXED_PARM(id, 0);
	defaults->wallbouncefactor = clamp<fixed_t>(id, 0, FRACUNIT);
}

DEFINE_PROPERTY(bouncecount, I, Actor)
STORE_INT(bouncecount)

DEFINE_PROPERTY(weaveindexXY, I, Actor)
{
	PROP_INT_PARM(id, 0);
	defaults->weaveindexXY = BYTE(id);
}

DEFINE_PROPERTY(weaveindexZ, I, Actor)
{
	PROP_INT_PARM(id, 0);
	defaults->weaveindexZ = BYTE(id);
}

DEFINE_PROPERTY(minmissilechance, I, Actor)
{
	PROP_INT_PARM(id, 0);
	defaults->minmissilechance = BYTE(id);
}

DEFINE_PROPERTY(damagetype, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	defaults->DamageType = DamageTypeName(str);
}

DEFINE_PROPERTY(paintype, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	defaults->PainType = DamageTypeName(str);
}

DEFINE_PROPERTY(deathtype, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	defaults->DeathType = DamageTypeName(str);
}

DEFINE_PROPERTY(damagefactor, ZF, Actor)
{
	PROP_STRING_PARM(str, 0);
	PROP_FIXED_PARM(id, 1);
	// As with painchance, a factor without a type goes to the field that covers all damage, and
	// one with a type becomes an entry in the class's table. HandleDeprecatedFlags writes to that
	// same table for DEPF_FIRERESIST, so of the two the later one counts for fire.
	if (str == nullptr)
	{
		defaults->DamageFactor = id;
	}
	else
	{
		info->SetDamageFactor(DamageTypeName(str), id);
	}
}

DEFINE_PROPERTY(decal, S, Actor)
{
	// Until the decal library has been read the pointer field holds a number, not an address.
	// Nothing may dereference it before then.
	PROP_STRING_PARM(str, 0);
	// The decal library replaces the name's index by its generator once it is read.
	defaults->DecalSource = (FDecalBase *)(intptr_t)FName(str).GetIndex();
}

DEFINE_PROPERTY(maxstepheight, F, Actor)
STORE_FIXED(MaxStepHeight)

DEFINE_PROPERTY(maxdropoffheight, F, Actor)
STORE_FIXED(MaxDropOffHeight)

DEFINE_PROPERTY(poisondamage, Iii, Actor)
{
	PROP_INT_PARM(poisondamage, 0);
	defaults->PoisonDamage = poisondamage;
	// The number of values decides what is overwritten. One value marks the duration as unset and
	// leaves PoisonPeriod as inherited; two set the duration and put the period to 0; three set
	// everything. A child class that gives just the damage thus keeps its parent's period.
	if (PROP_PARM_COUNT == 1)
	{
		defaults->PoisonDuration = POISONDURATION_UNSET;
	}
	else
	{
		PROP_INT_PARM(poisonduration, 1);
		defaults->PoisonDuration = poisonduration;
		if (PROP_PARM_COUNT > 2)
		{
			PROP_INT_PARM(poisonperiod, 2);
			defaults->PoisonPeriod = poisonperiod;
		}
		else
		{
			defaults->PoisonPeriod = 0;
		}
	}
}

DEFINE_PROPERTY(poisondamagetype, S, Actor)
{
	PROP_STRING_PARM(poisondamagetype, 0);
	defaults->PoisonDamageType = poisondamagetype;
}

DEFINE_PROPERTY(fastspeed, F, Actor)
STORE_META_FIXED(AMETA_FastSpeed)

DEFINE_PROPERTY(radiusdamagefactor, F, Actor)
STORE_META_FIXED(AMETA_RDFactor)

DEFINE_PROPERTY(cameraheight, F, Actor)
STORE_META_FIXED(AMETA_CameraHeight)

DEFINE_PROPERTY(vspeed, F, Actor)
STORE_FIXED(velz)

DEFINE_PROPERTY(gravity, F, Actor)
{
	PROP_FIXED_PARM(i, 0);
	if (i < 0)
	{
		I_Error("Gravity must not be negative.");
	}
	defaults->gravity = i;
}

DEFINE_PROPERTY(friction, F, Actor)
{
	PROP_FIXED_PARM(i, 0);
	if (i < 0)
	{
		I_Error("Friction must not be negative.");
	}
	defaults->friction = i;
}

DEFINE_PROPERTY(species, S, Actor)
{
	PROP_STRING_PARM(n, 0);
	defaults->Species = n;
}

DEFINE_PROPERTY(clearflags, 0, Actor)
{
	// All flag words are emptied, including bits set earlier in the same definition. Flags and the
	// combinations monster and projectile must therefore come after this property to have an
	// effect.
	defaults->flags = ActorFlags::FromInt(0);
	defaults->flags3 = ActorFlags3::FromInt(0);
	defaults->flags4 = ActorFlags4::FromInt(0);
	defaults->flags5 = ActorFlags5::FromInt(0);
	defaults->flags6 = ActorFlags6::FromInt(0);
	defaults->flags7 = ActorFlags7::FromInt(0);
	defaults->flags2 &= MF2_ARGSDEFINED;	// this flag must not be cleared
}

DEFINE_PROPERTY(monster, 0, Actor)
{
	// sets the standard flags for a monster
	defaults->flags |= MF_SHOOTABLE | MF_COUNTKILL | MF_SOLID;
	defaults->flags2 |= MF2_CANPUSHWALLS | MF2_ACTIVATEMCROSS | MF2_CANPASS;
	defaults->flags3 |= MF3_ISMONSTER;
	defaults->flags4 |= MF4_CANUSEWALLS;
}

DEFINE_PROPERTY(projectile, 0, Actor)
{
	// sets the standard flags for a projectile
	defaults->flags |= MF_NOBLOCKMAP | MF_NOGRAVITY | MF_DROPOFF | MF_MISSILE;
	defaults->flags2 |= MF2_ACTIVATEIMPACT | MF2_ACTIVATEPCROSS | MF2_NOTELEPORT;
	// Tested as a mask, so the extra flag is added when the game in play includes Oxbel. It is
	// decided once, when the definition is read, and stays with the class.
	if (gameinfo.gametype & GAME_Oxbel)
	{
		defaults->flags5 |= MF5_BLOODSPLATTER;
	}
}

DEFINE_PROPERTY(activation, N, Actor)
{
	// How the thing behaves when activated by death, USESPECIAL or BUMPSPECIAL
	PROP_INT_PARM(val, 0);
	defaults->activationFlags = val;
}

DEFINE_PROPERTY(designatedteam, I, Actor)
{
	PROP_INT_PARM(val, 0);
	// The teams are read before the definitions: a team that exists, or 255 for none.
	if (val != 255 && (val < 0 || !TeamLibrary.IsValidTeam(unsigned(val))))
	{
		I_Error("Invalid team designation.\n");
	}
	defaults->DesignatedTeam = val;
}

DEFINE_PROPERTY(visibletoteam, I, Actor)
{
	PROP_INT_PARM(i, 0);
	// Stored one higher than written: team 0 becomes 1, and -1 becomes 0. Code that reads the
	// field has to subtract 1 to get back to the team number.
	defaults->visibletoteam = DWORD(i + 1);
}

DEFINE_PROPERTY(visibletoplayerclass, Ssssssssssssssssssss, Actor)
{
	SetPlayerClassList(info->VisibleToPlayerClass, params);
}

DEFINE_PROPERTY(accuracy, I, Actor)
STORE_INT(accuracy)

DEFINE_PROPERTY(stamina, I, Actor)
STORE_INT(stamina)

DEFINE_PROPERTY(telefogsourcetype, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	defaults->TeleFogSourceType = FindClassTentative(str, "Actor");
}

DEFINE_PROPERTY(telefogdesttype, S, Actor)
{
	PROP_STRING_PARM(str, 0);
	defaults->TeleFogDestType = FindClassTentative(str, "Actor");
}

DEFINE_PROPERTY(ripperlevel, I, Actor)
{
	PROP_INT_PARM(id, 0);
	if (id < 0)
	{
		I_Error("RipperLevel must not be negative");
	}
	defaults->RipperLevel = id;
}

DEFINE_PROPERTY(riplevelmin, I, Actor)
{
	PROP_INT_PARM(id, 0);
	if (id < 0)
	{
		I_Error("RipLevelMin must not be negative");
	}
	defaults->RipLevelMin = id;
}

DEFINE_PROPERTY(riplevelmax, I, Actor)
{
	PROP_INT_PARM(id, 0);
	if (id < 0)
	{
		I_Error("RipLevelMax must not be negative");
	}
	defaults->RipLevelMax = id;
}

//==========================================================================
//
// Items
//
//==========================================================================

DEFINE_CLASS_PROPERTY(restrictedto, Ssssssssssssssssssss, Inventory)
{
	SetPlayerClassList(info->RestrictedToPlayerClass, params);
}

DEFINE_CLASS_PROPERTY(forbiddento, Ssssssssssssssssssss, Inventory)
{
	SetPlayerClassList(info->ForbiddenToPlayerClass, params);
}

DEFINE_CLASS_PROPERTY(amount, I, Inventory)
STORE_INT(Amount)

DEFINE_CLASS_PROPERTY(icon, S, Inventory)
{
	PROP_STRING_PARM(i, 0);

	if (i == nullptr || i[0] == '\0')
	{
		defaults->Icon.SetNull();
	}
	else
	{
		// A picture that is not found does not stop the definition: the icon simply stays invalid.
		// The empty text above is a different case, as it sets the null texture on purpose and
		// never warns.
		defaults->Icon = TexMan.CheckForTexture(i, TEXUSE_Graphic, TEXFIND_AnyType);
		if (!defaults->Icon.isValid())
		{
			// Don't print warnings if the item is for another game or if this is a shareware IWAD.
			// Kestel's teaser lacks some of the full game's icon pictures.
			if ((info->AllowedGames == 0 || (info->AllowedGames & gameinfo.gametype))
				&& Wads.GetLumpFile(bag.Lumpnum) != 0)
			{
				bag.DefPosition.Message(MSG_WARNING, "Icon '%s' for '%s' not found\n", i, info->Class->TypeName.GetChars());
			}
		}
	}
}

DEFINE_CLASS_PROPERTY(interhubamount, I, Inventory)
STORE_INT(InterHubAmount)

DEFINE_CLASS_PROPERTY(maxamount, I, Inventory)
STORE_INT(MaxAmount)

DEFINE_CLASS_PROPERTY(defmaxamount, 0, Inventory)
{
	// Taken from the game information at the moment the definition is read. A later change there
	// does not reach classes that already used this property; defaultkickback works the same way.
	defaults->MaxAmount = gameinfo.DefInventoryMaxAmount;
}

DEFINE_CLASS_PROPERTY(pickupflash, S, Inventory)
{
	PROP_STRING_PARM(str, 0);
	defaults->PickupFlash = FindClassTentative(str, "Actor");
}

DEFINE_CLASS_PROPERTY(pickupmessage, T, Inventory)
STORE_META_STRING(AIMETA_PickupMessage)

DEFINE_CLASS_PROPERTY(pickupsound, S, Inventory)
STORE_SOUND(PickupSound)

DEFINE_CLASS_PROPERTY(pickupannouncerentry, S, Inventory)
{
	// Announcers are not part of this engine; the entry is accepted for the definitions that name one.
}

DEFINE_CLASS_PROPERTY(respawntics, I, Inventory)
STORE_INT(RespawnTics)

DEFINE_CLASS_PROPERTY(usesound, S, Inventory)
STORE_SOUND(UseSound)

DEFINE_CLASS_PROPERTY(givequest, I, Inventory)
STORE_META_INT(AIMETA_GiveQuest)

// The power-up properties apply to power-ups and to the items that give them.
static void CheckPowerupClass(FActorInfo *info, const char *name)
{
	// The powerup properties are registered for Inventory, because APowerup and APowerupGiver
	// share no closer base that the handlers could name. This test narrows the class down to those
	// two, and each handler must call it before it casts defaults.
	if (!info->Class->IsDescendantOf(RUNTIME_CLASS(APowerup)) && !info->Class->IsDescendantOf(RUNTIME_CLASS(APowerupGiver)))
	{
		I_Error("\"%s\" requires an actor of type \"Powerup\"\n", name);
	}
}

static void SetPowerupBlend(FActorInfo *info, AInventory *defaults, PalEntry color)
{
	// Both classes have a BlendColor of their own, so the cast has to follow the class. The else
	// branch takes the class to be a giver without asking, which holds only after
	// CheckPowerupClass has let it through.
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(APowerup)))
	{
		static_cast<APowerup *>(defaults)->BlendColor = color;
	}
	else
	{
		static_cast<APowerupGiver *>(defaults)->BlendColor = color;
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(powerup, color, C_f, Inventory)
{
	static const char *specialcolormapnames[] = {
		"INVERSEMAP", "GOLDMAP", "REDMAP", "GREENMAP", "BLUEMAP", nullptr };

	int alpha;
	PalEntry *pBlendColor;
	(void)pBlendColor;

	CheckPowerupClass(info, "powerup.color");

	PROP_INT_PARM(mode, 0);
	// For mode 0 this is the finished colour. For mode 1 the same parameter is a text, so the
	// number read here means nothing and is replaced below before it is used.
	PROP_INT_PARM(color, 1);

	if (mode == 1)
	{
		PROP_STRING_PARM(name, 1);

		// The special colormap names are matched first: read as colours they would be garbage.
		int v = MatchString(name, specialcolormapnames);
		if (v >= 0)
		{
			// A special colormap travels in the same field as a blend colour, wrapped by
			// MakeSpecialColormap so that it can be told from one. The index v is the position in
			// the list above, so the order of that list must match the order of the engine's
			// special colormaps.
			SetPowerupBlend(info, defaults, MakeSpecialColormap(v));
			return;
		}
		else if (!strcasecmp(name, "none") && info->Class->IsDescendantOf(RUNTIME_CLASS(APowerupGiver)))
		{
			// "none" is a keyword for givers only, and it stores a marker instead of a colour. On
			// a powerup itself the text falls through and is read as a colour name like any other.
			SetPowerupBlend(info, defaults, MakeSpecialColormap(65535));
			return;
		}
		color = ColorFromText(name);
	}
	// The colour takes up two parameters, its mode and its value, so a count above 2 means that an
	// alpha was given. Without one the strength is a third: 255 / 3 = 85. An alpha of 0.5 gives
	// int(127.5) = 127.
	if (PROP_PARM_COUNT > 2)
	{
		PROP_FLOAT_PARM(falpha, 2);
		// Clamped as a float: a huge or undefined value has no integer.
		alpha = falpha > 0 ? int(std::min(falpha, 1.f) * 255) : 0;
	}
	else
	{
		alpha = 255 / 3;
	}

	alpha = clamp<int>(alpha, 0, 255);
	if (alpha != 0)
	{
		// The alpha goes above the 24 colour bits: red 0xFF0000 with the default alpha of 85, or
		// 0x55, is stored as 0x55FF0000. The mask keeps stray high bits of the colour from mixing
		// with the alpha.
		SetPowerupBlend(info, defaults, PalEntry(DWORD(color & 0xffffff) | (DWORD(alpha) << 24)));
	}
	else
	{
		SetPowerupBlend(info, defaults, PalEntry(DWORD(0)));
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(powerup, colormap, FFFfff, Inventory)
{
	CheckPowerupClass(info, "powerup.colormap");

	// Three numbers describe a map running from black to that colour, six a map running from the
	// first colour to the second. The parameter pattern also lets four or five numbers through,
	// which is why the count has to be checked here.
	if (PROP_PARM_COUNT == 3)
	{
		PROP_FLOAT_PARM(r, 0);
		PROP_FLOAT_PARM(g, 1);
		PROP_FLOAT_PARM(b, 2);
		SetPowerupBlend(info, defaults, MakeSpecialColormap(AddSpecialColormap(0, 0, 0, r, g, b)));
	}
	else if (PROP_PARM_COUNT == 6)
	{
		PROP_FLOAT_PARM(r1, 0);
		PROP_FLOAT_PARM(g1, 1);
		PROP_FLOAT_PARM(b1, 2);
		PROP_FLOAT_PARM(r2, 3);
		PROP_FLOAT_PARM(g2, 4);
		PROP_FLOAT_PARM(b2, 5);
		SetPowerupBlend(info, defaults, MakeSpecialColormap(AddSpecialColormap(r1, g1, b1, r2, g2, b2)));
	}
	else
	{
		I_Error("\"power.colormap\" must have either 3 or 6 parameters\n");
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(powerup, duration, I, Inventory)
{
	CheckPowerupClass(info, "powerup.duration");
	PROP_INT_PARM(i, 0);
	// The number goes through PropertyTics, as the duration of a morph projectile does, so that
	// durations follow one rule in all definitions. A new duration property should use it too.
	int tics = PropertyTics(i);
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(APowerup)))
	{
		static_cast<APowerup *>(defaults)->EffectTics = tics;
	}
	else
	{
		static_cast<APowerupGiver *>(defaults)->EffectTics = tics;
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(powerup, strength, F, Inventory)
{
	CheckPowerupClass(info, "powerup.strength");
	PROP_FIXED_PARM(f, 0);
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(APowerup)))
	{
		static_cast<APowerup *>(defaults)->Strength = f;
	}
	else
	{
		static_cast<APowerupGiver *>(defaults)->Strength = f;
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(powerup, mode, S, Inventory)
{
	CheckPowerupClass(info, "powerup.mode");
	PROP_STRING_PARM(str, 0);
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(APowerup)))
	{
		static_cast<APowerup *>(defaults)->Mode = FName(str);
	}
	else
	{
		static_cast<APowerupGiver *>(defaults)->Mode = FName(str);
	}
}

DEFINE_CLASS_PROPERTY(backpackamount, I, Ammo)
STORE_INT(BackpackAmount)

DEFINE_CLASS_PROPERTY(backpackmaxamount, I, Ammo)
STORE_INT(BackpackMaxAmount)

DEFINE_CLASS_PROPERTY(dropamount, I, Ammo)
STORE_META_INT(AIMETA_DropAmount)

DEFINE_CLASS_PROPERTY_PREFIX(armor, maxsaveamount, I, BasicArmorBonus)
STORE_INT(MaxSaveAmount)

DEFINE_CLASS_PROPERTY_PREFIX(armor, maxbonus, I, BasicArmorBonus)
STORE_INT(BonusCount)

DEFINE_CLASS_PROPERTY_PREFIX(armor, maxbonusmax, I, BasicArmorBonus)
STORE_INT(BonusMax)

// The armour values apply to two unrelated classes, armour pickups and armour bonuses; any other
// armour is refused with the message given.
template<class T>
static void SetArmorValue(FActorInfo *info, AArmor *defaults, T ABasicArmorPickup::*pickup, T ABasicArmorBonus::*bonus,
	T value, const char *refusal)
{
	// The member pointers let one routine write any armour value: the caller names the matching
	// field in both classes, and the class being defined decides which is used. The two fields and
	// the value must share one type T, or the template can't be deduced.
	if (info->Class->IsDescendantOf(RUNTIME_CLASS(ABasicArmorPickup)))
	{
		static_cast<ABasicArmorPickup *>(defaults)->*pickup = value;
	}
	else if (info->Class->IsDescendantOf(RUNTIME_CLASS(ABasicArmorBonus)))
	{
		static_cast<ABasicArmorBonus *>(defaults)->*bonus = value;
	}
	else
	{
		I_Error("%s", refusal);
	}
}

DEFINE_CLASS_PROPERTY(saveamount, I, Armor)
{
	PROP_INT_PARM(i, 0);
	SetArmorValue(info, defaults, &ABasicArmorPickup::SaveAmount, &ABasicArmorBonus::SaveAmount, i,
		"\"Armor.SaveAmount\" requires an actor of type \"Armor\"");
}

DEFINE_CLASS_PROPERTY(savepercent, F, Armor)
{
	PROP_FIXED_PARM(i, 0);
	// A percentage, kept as a fraction.
	i = clamp(i, 0, 100 * FRACUNIT) / 100;
	// For a written value of 50 the step above computes 50 * FRACUNIT / 100, which is FRACUNIT /
	// 2. Clamping before the division keeps the result between 0 and FRACUNIT, so armour can't
	// take more than the whole damage.
	SetArmorValue(info, defaults, &ABasicArmorPickup::SavePercent, &ABasicArmorBonus::SavePercent, i,
		"\"Armor.SavePercent\" requires an actor of type \"Armor\"\n");
}

DEFINE_CLASS_PROPERTY(maxabsorb, I, Armor)
{
	PROP_INT_PARM(i, 0);
	SetArmorValue(info, defaults, &ABasicArmorPickup::MaxAbsorb, &ABasicArmorBonus::MaxAbsorb, i,
		"\"Armor.MaxAbsorb\" requires an actor of type \"Armor\"\n");
}

DEFINE_CLASS_PROPERTY(maxfullabsorb, I, Armor)
{
	PROP_INT_PARM(i, 0);
	SetArmorValue(info, defaults, &ABasicArmorPickup::MaxFullAbsorb, &ABasicArmorBonus::MaxFullAbsorb, i,
		"\"Armor.MaxFullAbsorb\" requires an actor of type \"Armor\"\n");
}

DEFINE_CLASS_PROPERTY(lowmessage, IT, Health)
{
	PROP_INT_PARM(i, 0);
	PROP_STRING_PARM(str, 1);
	// The amount and its message belong together and are always written as a pair. A child class
	// that wants to change only the text has to repeat the number.
	info->Class->Meta.SetMetaInt(AIMETA_LowHealth, i);
	info->Class->Meta.SetMetaString(AIMETA_LowHealthMessage, str);
}

DEFINE_CLASS_PROPERTY(autouse, I, HealthPickup)
STORE_INT(AutoUse)

DEFINE_CLASS_PROPERTY(number, I, PuzzleItem)
STORE_INT(PuzzleItemNumber)

DEFINE_CLASS_PROPERTY(failmessage, T, PuzzleItem)
STORE_META_STRING(AIMETA_PuzzFailMessage)

//==========================================================================
//
// Weapons
//
//==========================================================================

DEFINE_CLASS_PROPERTY(ammogive, I, Weapon)
STORE_INT(AmmoGive1)

DEFINE_CLASS_PROPERTY(ammogive1, I, Weapon)
STORE_INT(AmmoGive1)

DEFINE_CLASS_PROPERTY(ammogive2, I, Weapon)
STORE_INT(AmmoGive2)

DEFINE_CLASS_PROPERTY(ammotype, S, Weapon)
{
	PROP_STRING_PARM(str, 0);
	// ammotype and ammotype1 are two spellings for one field, as are ammogive with ammogive1 and
	// ammouse with ammouse1. If a definition uses both, the later line wins.
	defaults->AmmoType1 = FindClassTentative(str, "Ammo");
}

DEFINE_CLASS_PROPERTY(ammotype1, S, Weapon)
{
	PROP_STRING_PARM(str, 0);
	defaults->AmmoType1 = FindClassTentative(str, "Ammo");
}

DEFINE_CLASS_PROPERTY(ammotype2, S, Weapon)
{
	PROP_STRING_PARM(str, 0);
	defaults->AmmoType2 = FindClassTentative(str, "Ammo");
}

DEFINE_CLASS_PROPERTY(ammouse, I, Weapon)
STORE_INT(AmmoUse1)

DEFINE_CLASS_PROPERTY(ammouse1, I, Weapon)
STORE_INT(AmmoUse1)

DEFINE_CLASS_PROPERTY(ammouse2, I, Weapon)
STORE_INT(AmmoUse2)

DEFINE_CLASS_PROPERTY(kickback, I, Weapon)
STORE_INT(Kickback)

DEFINE_CLASS_PROPERTY(defaultkickback, 0, Weapon)
{
	defaults->Kickback = gameinfo.DefKickback;
}

DEFINE_CLASS_PROPERTY(readysound, S, Weapon)
STORE_SOUND(ReadySound)

DEFINE_CLASS_PROPERTY(selectionorder, I, Weapon)
STORE_INT(SelectionOrder)

DEFINE_CLASS_PROPERTY(minselectionammo1, I, Weapon)
STORE_INT(MinSelAmmo1)

DEFINE_CLASS_PROPERTY(minselectionammo2, I, Weapon)
STORE_INT(MinSelAmmo2)

DEFINE_CLASS_PROPERTY(sisterweapon, S, Weapon)
{
	PROP_STRING_PARM(str, 0);
	defaults->SisterWeaponType = FindClassTentative(str, "Weapon");
}

DEFINE_CLASS_PROPERTY(upsound, S, Weapon)
STORE_SOUND(UpSound)

DEFINE_CLASS_PROPERTY(yadjust, F, Weapon)
STORE_FIXED(YAdjust)

DEFINE_CLASS_PROPERTY(bobstyle, S, Weapon)
{
	// The position in this list is itself the stored value, with no table in between: "Alpha" is
	// stored as 2. The order must therefore match the bob style numbers used by the code that
	// draws the weapon, and new names can't be put in the middle.
	static const char *names[] = { "Normal", "Inverse", "Alpha", "InverseAlpha", "Smooth", "InverseSmooth", nullptr };
	PROP_STRING_PARM(id, 0);
	int match = MatchString(id, names);
	if (match < 0)
	{
		I_Error("Unknown bobstyle %s", id);
	}
	defaults->BobStyle = match;
}

DEFINE_CLASS_PROPERTY(bobspeed, F, Weapon)
STORE_FIXED(BobSpeed)

DEFINE_CLASS_PROPERTY(bobrangex, F, Weapon)
STORE_FIXED(BobRangeX)

DEFINE_CLASS_PROPERTY(bobrangey, F, Weapon)
STORE_FIXED(BobRangeY)

DEFINE_CLASS_PROPERTY(slotnumber, I, Weapon)
STORE_META_INT(AWMETA_SlotNumber)

DEFINE_CLASS_PROPERTY(slotpriority, F, Weapon)
STORE_META_FIXED(AWMETA_SlotPriority)

DEFINE_CLASS_PROPERTY(preferredskin, S, Weapon)
{
	// Skins of weapon users are not chosen by the weapon here; the value is accepted.
}

DEFINE_CLASS_PROPERTY(number, I, WeaponPiece)
{
	PROP_INT_PARM(i, 0);
	// Each piece is one bit, so that collected pieces can be combined in a mask: piece 1 gives 1,
	// piece 3 gives 4. The & 31 keeps the shift count within the width of the integer. It also
	// makes piece 33 the same as piece 1.
	defaults->PieceValue = int(1u << ((i - 1) & 31));
}

DEFINE_CLASS_PROPERTY(weapon, S, WeaponPiece)
{
	PROP_STRING_PARM(str, 0);
	defaults->WeaponClass = FindClassTentative(str, "Weapon");
}

DEFINE_CLASS_PROPERTY_PREFIX(powerup, type, S, PowerupGiver)
{
	PROP_STRING_PARM(str, 0);

	// Definitions name the kind without its prefix ("Speed" for "PowerSpeed"); the class found may
	// still be defined further on.
	const PClass *cls = PClass::FindClass(str);
	// A class that exists under the plain name but is no powerup counts as not found, so an
	// unrelated class called "Speed" does not get in the way of "PowerSpeed".
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(APowerup)))
	{
		FString st;
		// The prefix is added only where it is missing: "Speed" becomes "PowerSpeed", while
		// "PowerSpeed" that is not defined yet stays as it is and does not turn into
		// "PowerPowerSpeed".
		st.Format("%s%s", strncasecmp(str, "power", 5) ? "Power" : "", str);
		cls = FindClassTentative(st, "Powerup");
	}
	defaults->PowerupType = cls;
}

//==========================================================================
//
// Player bodies
//
//==========================================================================

DEFINE_CLASS_PROPERTY_PREFIX(player, displayname, S, PlayerPawn)
STORE_META_STRING(APMETA_DisplayName)

DEFINE_CLASS_PROPERTY_PREFIX(player, soundclass, S, PlayerPawn)
{
	PROP_STRING_PARM(str, 0);
	FString tmp = str;
	// Spaces would split the name where it is later used as a single word, so "My Class" is stored
	// as "My_Class". Code that looks for the class by its sound name must use the changed form.
	tmp.ReplaceChars(' ', '_');
	info->Class->Meta.SetMetaString(APMETA_SoundClass, tmp);
}

DEFINE_CLASS_PROPERTY_PREFIX(player, face, S, PlayerPawn)
{
	PROP_STRING_PARM(str, 0);
	FString tmp = str;

	// Converted first, so that lower-case letters pass the test below and the stored code is in
	// capitals. Both checks only warn: a code of the wrong length or with odd characters is stored
	// all the same.
	tmp.ToUpper();
	if (tmp.Len() != 3)
	{
		bag.DefPosition.Message(MSG_WARNING, "Invalid face '%s' for '%s';\nSTF replacement codes must be 3 characters.\n",
			tmp.GetChars(), info->Class->TypeName.GetChars());
	}
	// The first three characters, the terminator of a shorter text included.
	const char *f = tmp.GetChars();
	for (int k = 0; k < 3; ++k)
	{
		// The terminator of a short text fails this test as well, which ends the loop before it
		// could read past the end. "AB" thus gives two warnings, one for its length and one for
		// this check. Leaving at the first bad character limits this message to one.
		if (!((f[k] >= 'A' && f[k] <= 'Z') || (f[k] >= '0' && f[k] <= '9')))
		{
			bag.DefPosition.Message(MSG_WARNING, "Invalid face '%s' for '%s';\nSTF replacement codes must be alphanumeric.\n",
				tmp.GetChars(), info->Class->TypeName.GetChars());
			break;
		}
		if (f[k] == 0)
		{
			break;
		}
	}
	info->Class->Meta.SetMetaString(APMETA_Face, tmp);
}

DEFINE_CLASS_PROPERTY_PREFIX(player, colorrange, I_I, PlayerPawn)
{
	PROP_INT_PARM(start, 0);
	PROP_INT_PARM(end, 1);

	if (start > end)
	{
		swapvalues(start, end);
	}
	// Both ends are packed into one integer, the start in the low byte and the end in the next. A
	// range from 112 to 127 becomes 112 + 127 * 256 = 32624. The swap above makes sure that the
	// low byte holds the smaller number, whichever way round the range was written.
	info->Class->Meta.SetMetaInt(APMETA_ColorRange, (start & 255) | ((end & 255) << 8));
}

DEFINE_CLASS_PROPERTY_PREFIX(player, colorset, ISIIIiiiiiiiiiiiiiiiiiiiiiiii, PlayerPawn)
{
	PROP_INT_PARM(setnum, 0);
	PROP_STRING_PARM(setname, 1);
	PROP_INT_PARM(rangestart, 2);
	PROP_INT_PARM(rangeend, 3);
	PROP_INT_PARM(representative_color, 4);

	FPlayerColorSet color = FPlayerColorSet();
	color.Name = setname;
	// A lump of -1 marks a set described by palette ranges. The colorsetfile property below makes
	// the other kind, in which a lump supplies the colours.
	color.Lump = -1;
	color.FirstColor = BYTE(rangestart);
	color.LastColor = BYTE(rangeend);
	color.RepresentativeColor = BYTE(representative_color);
	color.NumExtraRanges = 0;

	if (PROP_PARM_COUNT > 5)
	{
		int count = PROP_PARM_COUNT - 5;
		int start = 5;

		// Takes the extra parameters in groups of four. With 13 parameters count starts at 8,
		// giving two ranges read from positions 5 and 9. The limit of 6 guards the Extra array
		// against a longer list.
		while (count >= 4 && color.NumExtraRanges < 6)
		{
			PROP_INT_PARM(range_start, start + 0);
			PROP_INT_PARM(range_end, start + 1);
			PROP_INT_PARM(first_color, start + 2);
			PROP_INT_PARM(last_color, start + 3);
			int extra = color.NumExtraRanges++;

			color.Extra[extra].RangeStart = BYTE(range_start);
			color.Extra[extra].RangeEnd = BYTE(range_end);
			color.Extra[extra].FirstColor = BYTE(first_color);
			color.Extra[extra].LastColor = BYTE(last_color);
			count -= 4;
			start += 4;
		}
		// Whatever is left over is reported and dropped, but the complete ranges before it are
		// kept and the set is still stored.
		if (count != 0)
		{
			bag.DefPosition.Message(MSG_WARNING, "Extra ranges require 4 parameters each.\n");
		}
	}

	if (setnum < 0)
	{
		bag.DefPosition.Message(MSG_WARNING, "Color set number must not be negative.\n");
	}
	else
	{
		info->SetColorSet(setnum, &color);
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, colorsetfile, ISSI, PlayerPawn)
{
	PROP_INT_PARM(setnum, 0);
	PROP_STRING_PARM(setname, 1);
	PROP_STRING_PARM(rangefile, 2);
	PROP_INT_PARM(representative_color, 3);

	FPlayerColorSet color = FPlayerColorSet();
	color.Name = setname;
	color.Lump = Wads.CheckNumForName(rangefile);
	color.RepresentativeColor = BYTE(representative_color);
	color.NumExtraRanges = 0;

	if (setnum < 0)
	{
		bag.DefPosition.Message(MSG_WARNING, "Color set number must not be negative.\n");
	}
	else if (color.Lump >= 0)
	{
		info->SetColorSet(setnum, &color);
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, clearcolorset, I, PlayerPawn)
{
	PROP_INT_PARM(setnum, 0);

	if (setnum < 0)
	{
		bag.DefPosition.Message(MSG_WARNING, "Color set number must not be negative.\n");
	}
	else
	{
		// Null in place of a set tells SetColorSet to clear the number, which is how a child class
		// gets rid of a colour set of its parent.
		info->SetColorSet(setnum, nullptr);
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, attackzoffset, F, PlayerPawn)
STORE_FIXED(AttackZOffset)

DEFINE_CLASS_PROPERTY_PREFIX(player, jumpz, F, PlayerPawn)
STORE_FIXED(JumpZ)

DEFINE_CLASS_PROPERTY_PREFIX(player, GruntSpeed, F, PlayerPawn)
STORE_FIXED(GruntSpeed)

DEFINE_CLASS_PROPERTY_PREFIX(player, FallingScreamSpeed, FF, PlayerPawn)
{
	PROP_FIXED_PARM(minz, 0);
	PROP_FIXED_PARM(maxz, 1);
	defaults->FallingScreamMinSpeed = minz;
	defaults->FallingScreamMaxSpeed = maxz;
}

DEFINE_CLASS_PROPERTY_PREFIX(player, spawnclass, L, PlayerPawn)
{
	PROP_INT_PARM(type, 0);

	if (type == 0)
	{
		PROP_INT_PARM(val, 1);
		// Player classes are counted from 1, so class 1 is bit 0 and class 3 is bit 2. Zero and
		// negative numbers change nothing. The bits are added to the inherited mask, so several
		// lines add up.
		if (val > 0)
		{
			// The mask has 32 bits: a larger number wraps round, as a weapon piece's number does.
			defaults->SpawnMask |= int(1u << ((val - 1) & 31));
		}
	}
	else
	{
		for (int i = 1; i < PROP_PARM_COUNT; ++i)
		{
			PROP_STRING_PARM(str, i);

			// Names are handled in order. "Any" empties the mask, so "Any, Mage" ends as 4 while
			// "Mage, Any" ends as 0. The three class names give the same bits as the numbers 1, 2
			// and 3 in the other form, and any other text is passed over without a message.
			if (!strcasecmp(str, "Any"))
			{
				defaults->SpawnMask = 0;
			}
			else if (!strcasecmp(str, "Fighter"))
			{
				defaults->SpawnMask |= 1;
			}
			else if (!strcasecmp(str, "Cleric"))
			{
				defaults->SpawnMask |= 2;
			}
			else if (!strcasecmp(str, "Mage"))
			{
				defaults->SpawnMask |= 4;
			}
		}
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, viewheight, F, PlayerPawn)
STORE_FIXED(ViewHeight)

DEFINE_CLASS_PROPERTY_PREFIX(player, userange, F, PlayerPawn)
STORE_FIXED(UseRange)

DEFINE_CLASS_PROPERTY_PREFIX(player, aircapacity, F, PlayerPawn)
STORE_FIXED(AirCapacity)

DEFINE_CLASS_PROPERTY_PREFIX(player, forwardmove, F_f, PlayerPawn)
{
	PROP_FIXED_PARM(m, 0);
	// One value sets both speeds, and a second one then replaces only ForwardMove2. Both fields
	// are always written, so a child class never mixes its own first speed with its parent's
	// second. The sidemove handler follows the same rule.
	defaults->ForwardMove1 = defaults->ForwardMove2 = m;
	if (PROP_PARM_COUNT > 1)
	{
		PROP_FIXED_PARM(m2, 1);
		defaults->ForwardMove2 = m2;
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, sidemove, F_f, PlayerPawn)
{
	PROP_FIXED_PARM(m, 0);
	defaults->SideMove1 = defaults->SideMove2 = m;
	if (PROP_PARM_COUNT > 1)
	{
		PROP_FIXED_PARM(m2, 1);
		defaults->SideMove2 = m2;
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, maxhealth, I, PlayerPawn)
STORE_INT(MaxHealth)

DEFINE_CLASS_PROPERTY_PREFIX(player, mugshotmaxhealth, I, PlayerPawn)
STORE_INT(MugShotMaxHealth)

DEFINE_CLASS_PROPERTY_PREFIX(player, runhealth, I, PlayerPawn)
STORE_INT(RunHealth)

DEFINE_CLASS_PROPERTY_PREFIX(player, morphweapon, S, PlayerPawn)
STORE_NAME(MorphWeapon)

DEFINE_CLASS_PROPERTY_PREFIX(player, flechettetype, S, PlayerPawn)
{
	PROP_STRING_PARM(str, 0);
	defaults->FlechetteType = FindClassTentative(str, "ArtiPoisonBag");
}

DEFINE_CLASS_PROPERTY_PREFIX(player, scoreicon, S, PlayerPawn)
{
	PROP_STRING_PARM(z, 0);
	defaults->ScoreIcon = TexMan.CheckForTexture(z, TEXUSE_Graphic, TEXFIND_AnyType);
	if (!defaults->ScoreIcon.isValid())
	{
		bag.DefPosition.Message(MSG_WARNING, "Icon '%s' for '%s' not found\n", z, info->Class->TypeName.GetChars());
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, crouchsprite, S, PlayerPawn)
{
	PROP_STRING_PARM(z, 0);
	// Only two forms are valid: a sprite name of exactly four characters, or an empty text, which
	// stores 0 and so takes back an inherited crouch sprite. Everything else ends with an error
	// instead of being cut to length.
	if (strlen(z) == 4)
	{
		defaults->crouchsprite = GetSpriteIndex(z);
	}
	else if (*z == 0)
	{
		defaults->crouchsprite = 0;
	}
	else
	{
		I_Error("Sprite name must have exactly 4 characters");
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, damagescreencolor, Cfs, PlayerPawn)
{
	PROP_COLOR_PARM(c, 0);

	PalEntry color = DWORD(c);
	if (PROP_PARM_COUNT < 3)	// Because colors count as 2 parms
	{
		// Without a strength the colour gets a full alpha of 255. The mask first removes the top
		// byte, as the OR could not lower bits already set there.
		color.d = (color.d & 0xffffff) | 0xff000000;
		defaults->DamageFade = color;
	}
	else if (PROP_PARM_COUNT < 4)
	{
		PROP_FLOAT_PARM(a, 2);
		color.d = (color.d & 0xffffff) | (DWORD(clamp(a, 0.f, 1.f) * 255.f) << 24);
		defaults->DamageFade = color;
	}
	else
	{
		PROP_FLOAT_PARM(a, 2);
		PROP_STRING_PARM(type, 3);

		// With a damage type the colour goes to the pain flash of that type, and DamageFade, which
		// covers all other damage, stays as it was. A strength of 0.5 gives 127, stored as 0x7F in
		// the top byte.
		color.d = (color.d & 0xffffff) | (DWORD(clamp(a, 0.f, 1.f) * 255.f) << 24);
		info->SetPainFlash(type, color);
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, startitem, S_i, PlayerPawn)
{
	PROP_STRING_PARM(str, 0);
	int amount = 1;
	if (PROP_PARM_COUNT > 1)
	{
		PROP_INT_PARM(amt, 1);
		amount = amt;
	}
	// Start items use the drop item chain with a fixed probability of 255. The amount is 1 if none
	// is given, unlike the -1 of dropitem.
	AddDropItem(bag, str, 255, amount);
}

DEFINE_CLASS_PROPERTY_PREFIX(player, invulnerabilitymode, S, PlayerPawn)
{
	PROP_STRING_PARM(str, 0);
	info->Class->Meta.SetMetaInt(APMETA_InvulMode, FName(str).GetIndex());
}

DEFINE_CLASS_PROPERTY_PREFIX(player, healradiustype, S, PlayerPawn)
{
	PROP_STRING_PARM(str, 0);
	info->Class->Meta.SetMetaInt(APMETA_HealingRadius, FName(str).GetIndex());
}

DEFINE_CLASS_PROPERTY_PREFIX(player, sorvuarmor, FFFFF, PlayerPawn)
{
	for (int i = 0; i < 5; i++)
	{
		PROP_FIXED_PARM(val, i);
		// The five values lie under consecutive keys counted from APMETA_SorvuArmor0, so those
		// keys must stay together and in order in their enumeration. The ten weapon slot keys
		// starting at APMETA_Slot0 are used in the same way.
		info->Class->Meta.SetMetaFixed(APMETA_SorvuArmor0 + i, val);
	}
}

DEFINE_CLASS_PROPERTY_PREFIX(player, portrait, S, PlayerPawn)
STORE_META_STRING(APMETA_Portrait)

DEFINE_CLASS_PROPERTY_PREFIX(player, weaponslot, ISsssssssssssssssssssssssssssssssssssssssssss, PlayerPawn)
{
	PROP_INT_PARM(slot, 0);

	if (slot < 0 || slot > 9)
	{
		I_Error("Slot must be between 0 and 9.");
	}
	else
	{
		FString weapons;

		for (int i = 1; i < PROP_PARM_COUNT; ++i)
		{
			PROP_STRING_PARM(str, i);
			// Every name gets a space in front, so "Fist" and "Axe" build " Fist Axe". The store
			// below starts at the second character to drop the first space, and tests for an empty
			// list first because that has no second character. Names are not checked against
			// existing weapons here.
			weapons << ' ' << str;
		}
		info->Class->Meta.SetMetaString(APMETA_Slot0 + slot, weapons.IsEmpty() ? "" : &weapons[1]);
	}
}

//==========================================================================
//
// Morphs
//
//==========================================================================

DEFINE_CLASS_PROPERTY(playerclass, S, MorphProjectile)
STORE_NAME(PlayerClass)

DEFINE_CLASS_PROPERTY(monsterclass, S, MorphProjectile)
STORE_NAME(MonsterClass)

DEFINE_CLASS_PROPERTY(duration, I, MorphProjectile)
{
	PROP_INT_PARM(i, 0);
	defaults->Duration = PropertyTics(i);
}

// The M parameter arrives as a finished number, so it is stored like any integer. The morph
// properties are repeated for PowerMorph further down because a handler gets defaults of the one
// class it is registered for. A change to one set usually has to be made in the other as well.
DEFINE_CLASS_PROPERTY(morphstyle, M, MorphProjectile)
STORE_INT(MorphStyle)

DEFINE_CLASS_PROPERTY(morphflash, S, MorphProjectile)
STORE_NAME(MorphFlash)

DEFINE_CLASS_PROPERTY(unmorphflash, S, MorphProjectile)
STORE_NAME(UnMorphFlash)

DEFINE_CLASS_PROPERTY(playerclass, S, PowerMorph)
STORE_NAME(PlayerClass)

DEFINE_CLASS_PROPERTY(morphstyle, M, PowerMorph)
STORE_INT(MorphStyle)

DEFINE_CLASS_PROPERTY(morphflash, S, PowerMorph)
STORE_NAME(MorphFlash)

DEFINE_CLASS_PROPERTY(unmorphflash, S, PowerMorph)
STORE_NAME(UnMorphFlash)
