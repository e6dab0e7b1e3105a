// Old-style decorations: a definition of a few keywords and frame strings that becomes a finished
// class as soon as its closing brace is read. The frame strings give the states; how they link and
// which standard actions they get follows from the kind of definition (plain, breakable, pickup,
// projectile) and a few keywords, so the author never writes a state chain.

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "actor.h"
#include "a_pickups.h"
#include "info.h"
#include "m_clampint.h"
#include "olddecorations.h"
#include "p_lnspec.h"
#include "r_translate.h"
#include "s_sound.h"
#include "sc_man.h"
#include "thingdef.h"

// Each definition passes through three stages. ParseOldDecoration derives the class and starts an
// empty state list. ParseInsideDecoration then reads the body, writing plain properties straight
// into the class's defaults or meta data and collecting the rest in FExtraInfo, where frames are
// index ranges into that list. Back in ParseOldDecoration the finished list is copied to a fixed
// array, and only then are states linked by pointer, given actions and labelled. The pickup class
// at the top is the parent of the pickup kind; its Respawnable field is filled through the
// defaults.
IMPLEMENT_CLASS(AFakeInventory)

//==========================================================================
//
// The pickup class
//
//==========================================================================

bool AFakeInventory::ShouldRespawn()
{
	// Both conditions must hold: without the Respawns keyword or property the item stays gone,
	// whatever AInventory would decide.
	return Respawnable && AInventory::ShouldRespawn();
}

// The special already ran when the item was touched.
void AFakeInventory::DoPickupSpecial(AActor *)
{
}

// The result of the special decides everything. Zero leaves the item where it is, so it can be
// touched again; any other value removes it and reports a pickup. Nothing here puts the item into
// the toucher's inventory.
bool AFakeInventory::TryPickup(AActor *&toucher)
{
	// The toucher is passed as the one who activates the special, and there is no line, hence the
	// nullptr. All five arguments come from the item itself.
	int result = P_ExecuteSpecial(special, nullptr, toucher, false, args[0], args[1], args[2], args[3], args[4]);
	if (result != 0)
	{
		GoAwayAndDie();
		return true;
	}
	return false;
}

// The same switch for classes written in the full syntax. It takes no parameters and sets the
// field that the old Respawns keyword sets.
DEFINE_CLASS_PROPERTY(respawns, 0, FakeInventory)
{
	defaults->Respawnable = true;
}

//==========================================================================
//
// Number conversions
//
//==========================================================================

// A float of the definition as 16.16 fixed point: the single-precision product with 65536,
// truncated. Values past what 16.16 holds saturate instead of overflowing the conversion; so do
// those just inside it that single precision rounds up to 32768.
static fixed_t OldFixed(double value)
{
	// Only NaN differs from itself. It has to be caught first, because it would fail both range
	// tests below and reach the conversion.
	if (value != value)
	{
		return 0;
	}
	if (value >= 32768.0)
	{
		return INT_MAX;
	}
	if (value <= -32768.0)
	{
		return INT_MIN;
	}
	// For example, 1.5 gives 98304, and -0.1 gives -6553 because the fraction is dropped towards
	// zero.
	return ClampToInt(double(float(value) * 65536.0f));
}


//==========================================================================
//
// Frame strings
//
//==========================================================================

void ParseSpriteFrames(FActorInfo *info, TArray<FState> &states, FScanner &sc)
{
	(void)info;
	// The template lives across the pieces: the full-bright mark, once given, stays for the rest
	// of the string.
	FState state;
	// Zeroing also leaves NextState null, so a frame that no later step links has no successor.
	memset(&state, 0, sizeof(state));

	// The token is copied by length, so the splitting below works on its own string and not on the
	// scanner's buffer.
	const std::string text(sc.TokenText, size_t(sc.TokenLength));
	size_t pos = 0;
	// The test is <= so that an empty string or a trailing comma gives one last empty piece, which
	// adds no state. After the final piece pos is size + 1, which ends the loop.
	while (pos <= text.size())
	{
		// Commas, tabs and line breaks separate pieces, each with its own rate. "5:AB,C" gives A
		// and B 5 tics each, while C falls back to the default of 4.
		size_t end = text.find_first_of(",\t\n\r", pos);
		if (end == std::string::npos)
		{
			end = text.size();
		}
		std::string piece = text.substr(pos, end - pos);
		pos = end + 1;

		size_t at = piece.find_first_not_of(' ');
		piece = at == std::string::npos ? std::string() : piece.substr(at);
		int rate = 4;
		size_t colon = piece.find(':');
		if (colon != std::string::npos)
		{
			std::string number = piece.substr(0, colon);
			char *stop;
			long value = strtol(number.c_str(), &stop, 10);
			// stop equals the start when no digits were read. A number too large for strtol comes
			// back as the limit of long, so the range test rejects it as well.
			if (stop == number.c_str() || value <= 0 || value > 65534)
			{
				sc.ScriptError("Rates must be in the range [0,65534]");
			}
			rate = int(value);
			piece = piece.substr(colon + 1);
		}
		// A state's duration is a signed 16-bit count: longer rates wait as long as it can.
		state.Tics = SWORD(rate > SHRT_MAX ? SHRT_MAX : rate);
		state.TicSpread = 0;

		// A frame is held back until the next letter or the end of its piece, because a * after it
		// may still change it. In "AB*", A is pushed when B is read, and B only after the * has
		// made it bright.
		bool haveframe = false;
		for (char c : piece)
		{
			if (c == ' ')
			{
				continue;
			}
			if (c == '*')
			{
				if (!haveframe)
				{
					sc.ScriptError("* must come after a frame");
				}
				// The bit is set in the shared template, so it also reaches the frames that
				// follow: in "A*B" both A and B are bright.
				state.StateFlags |= STF_FULLBRIGHT;
			}
			else if (c >= 'A' && c <= ']')
			{
				if (haveframe)
				{
					states.Push(state);
				}
				haveframe = true;
				state.Frame = BYTE(c - 'A');
			}
			else
			{
				sc.ScriptError("Frames must be A-Z, [, \\, or ]");
			}
			if (states.Size() >= unsigned(FStateDefinitions::MAX_STATES))
			{
				sc.ScriptError("Too many frames: a definition may have at most %d", int(FStateDefinitions::MAX_STATES) - 1);
			}
		}
		// Pushes the frame still held back. A piece with a rate but no letters has none and adds
		// nothing.
		if (haveframe)
		{
			states.Push(state);
		}
	}
}

//==========================================================================
//
// The body of a definition
//
//==========================================================================

namespace
{

// One bit for each EDefinitionType value, so 1 << def can be tested against a keyword's mask.
enum
{
	T_DECO = 1 << DEF_Decoration,
	T_BREAK = 1 << DEF_BreakableDecoration,
	T_PICKUP = 1 << DEF_Pickup,
	T_PROJ = 1 << DEF_Projectile,
	T_ALL = T_DECO | T_BREAK | T_PICKUP | T_PROJ,
};

// The order here is free: the table row found by the scanner carries its own value, and the switch
// uses that, not the row's index.
enum EOldKeyword
{
	K_TolmEdNum, K_SpawnNum, K_Sprite, K_DeathSprite, K_Frames, K_DeathFrames, K_IceDeathFrames,
	K_BurnDeathFrames, K_GenericIceDeath, K_BurnsAway, K_DiesAway, K_Alpha, K_Scale, K_RenderStyle,
	K_Radius, K_Height, K_DeathHeight, K_BurnHeight, K_Health, K_ExplosionRadius, K_ExplosionDamage,
	K_DoNotHurtShooter, K_Damage, K_DamageType, K_Speed, K_Mass, K_Translation1, K_Translation2,
	K_DeathSound, K_BurnDeathSound, K_SpawnSound, K_TolmBounce, K_UmbraneBounce, K_SorvuBounce,
	K_PickupSound, K_PickupMessage, K_Respawns, K_SolidOnDeath, K_SolidOnBurn,
};

struct FOldKeyword
{
	// The scanner is given the address of the first Name and the size of a row as its stride, so
	// it expects a name pointer at the very start of each row.
	const char *Name;		// first, for the scanner's match
	int Types;				// the kinds of definition that know the keyword
	EOldKeyword Keyword;
};

// A keyword used in a kind that lacks its bit is not reported here but taken as a flag name:
// Health in a pickup goes to the flag handler. The row with the null name ends the search and must
// stay last.
const FOldKeyword OldKeywords[] = {
	{ "TolmEdNum", T_ALL, K_TolmEdNum },
	{ "SpawnNum", T_ALL, K_SpawnNum },
	{ "Sprite", T_ALL, K_Sprite },
	{ "DeathSprite", T_BREAK | T_PROJ, K_DeathSprite },
	{ "Frames", T_ALL, K_Frames },
	{ "DeathFrames", T_BREAK | T_PROJ, K_DeathFrames },
	{ "IceDeathFrames", T_BREAK, K_IceDeathFrames },
	{ "BurnDeathFrames", T_BREAK, K_BurnDeathFrames },
	{ "GenericIceDeath", T_BREAK, K_GenericIceDeath },
	{ "BurnsAway", T_BREAK, K_BurnsAway },
	{ "DiesAway", T_BREAK, K_DiesAway },
	{ "Alpha", T_ALL, K_Alpha },
	{ "Scale", T_ALL, K_Scale },
	{ "RenderStyle", T_ALL, K_RenderStyle },
	{ "Radius", T_ALL, K_Radius },
	{ "Height", T_ALL, K_Height },
	{ "DeathHeight", T_BREAK, K_DeathHeight },
	{ "BurnHeight", T_BREAK, K_BurnHeight },
	{ "Health", T_BREAK, K_Health },
	{ "ExplosionRadius", T_PROJ, K_ExplosionRadius },
	{ "ExplosionDamage", T_PROJ, K_ExplosionDamage },
	{ "DoNotHurtShooter", T_PROJ, K_DoNotHurtShooter },
	{ "Damage", T_PROJ, K_Damage },
	{ "DamageType", T_PROJ, K_DamageType },
	{ "Speed", T_PROJ, K_Speed },
	{ "Mass", T_ALL, K_Mass },
	{ "Translation1", T_ALL, K_Translation1 },
	{ "Translation2", T_ALL, K_Translation2 },
	{ "DeathSound", T_BREAK | T_PROJ, K_DeathSound },
	{ "BurnDeathSound", T_BREAK, K_BurnDeathSound },
	{ "SpawnSound", T_PROJ, K_SpawnSound },
	{ "TolmBounce", T_PROJ, K_TolmBounce },
	{ "UmbraneBounce", T_PROJ, K_UmbraneBounce },
	{ "SorvuBounce", T_PROJ, K_SorvuBounce },
	{ "PickupSound", T_PICKUP, K_PickupSound },
	{ "PickupMessage", T_PICKUP, K_PickupMessage },
	{ "Respawns", T_PICKUP, K_Respawns },
	{ "SolidOnDeath", T_BREAK, K_SolidOnDeath },
	{ "SolidOnBurn", T_BREAK, K_SolidOnBurn },
	{ nullptr, 0, K_TolmEdNum }
};

// The index of the matched name is stored as the render style, so this order has to agree with the
// engine's style numbers: STYLE_Normal is 1, STYLE_Add is 7.
const char *const RenderStyleNames[] = {
	"STYLE_None", "STYLE_Normal", "STYLE_Fuzzy", "STYLE_SoulTrans", "STYLE_OptFuzzy", "STYLE_Stencil",
	"STYLE_Translucent", "STYLE_Add", nullptr
};

// The current token as a sprite name; it must have exactly four characters.
void ReadSpriteName(FScanner &sc, char *name)
{
	sc.MustGetString();
	// The second test catches a token with a zero character inside it, which has the right length
	// but is a shorter string.
	if (sc.TokenLength != 4 || strlen(sc.TokenText) != 4)
	{
		sc.ScriptError("Sprite name must be exactly four characters long");
	}
	// The caller's buffer needs five characters, four for the name and one for the terminator.
	memcpy(name, sc.TokenText, 4);
	name[4] = 0;
}

// Reads a frame string and records the range of states it appended.
void ReadFrames(FActorInfo *info, TArray<FState> &states, FScanner &sc, unsigned int &first, unsigned int &last)
{
	sc.MustGetString();
	// The list size before and after parsing gives a half-open range. If 3 states exist and the
	// string adds 2, the range is 3 to 5. When a keyword is repeated, the later range replaces the
	// earlier one.
	first = states.Size();
	ParseSpriteFrames(info, states, sc);
	last = states.Size();
}

}

// Keywords may come in any order, so whatever depends on several of them waits: sprites are
// assigned after the closing brace, and linking, heights and actions are left to
// ParseOldDecoration. The defaults must belong to a class that fits def, since the pickup keywords
// cast them.
void ParseInsideDecoration(Baggage &bag, AActor *defaults, FExtraInfo &extra, EDefinitionType def, FScanner &sc,
	TArray<FState> &states)
{
	FActorInfo *info = bag.Info;
	// Stays in force when the body has no Sprite keyword.
	char sprite[5] = "NUL1";

	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		int match = sc.MatchString(&OldKeywords[0].Name, sizeof(OldKeywords[0]));
		if (match < 0 || !(OldKeywords[match].Types & (1 << def)))
		{
			// Any other word names a flag to set.
			if (sc.TokenText[0] == '*')
			{
				sc.ScriptError("Bad syntax.");
			}
			FString flag = sc.TokenText;
			// The bare word is handled as if it had been written with a plus sign in the full
			// syntax; this form has no way to clear a flag.
			HandleActorFlag(sc, bag, flag.GetChars(), nullptr, '+');
			continue;
		}
		switch (OldKeywords[match].Keyword)
		{
		case K_TolmEdNum:
			sc.MustGetNumber();
			if (sc.IntValue < -1 || sc.IntValue > 32767)
			{
				sc.ScriptError("TolmEdNum must be in the range [-1,32767]");
			}
			info->TolmEdNum = SWORD(sc.IntValue);
			break;

		case K_SpawnNum:
			sc.MustGetNumber();
			if (sc.IntValue < 0 || sc.IntValue > 255)
			{
				sc.ScriptError("SpawnNum must be in the range [0,255]");
			}
			info->SpawnID = WORD(sc.IntValue);
			break;

		case K_Sprite:
			ReadSpriteName(sc, sprite);
			break;

		case K_DeathSprite:
			ReadSpriteName(sc, extra.DeathSprite);
			break;

		case K_Frames:
			ReadFrames(info, states, sc, extra.SpawnFirst, extra.SpawnLast);
			break;

		case K_DeathFrames:
			ReadFrames(info, states, sc, extra.DeathFirst, extra.DeathLast);
			break;

		case K_IceDeathFrames:
			ReadFrames(info, states, sc, extra.IceDeathFirst, extra.IceDeathLast);
			break;

		case K_BurnDeathFrames:
			ReadFrames(info, states, sc, extra.FireDeathFirst, extra.FireDeathLast);
			break;

		case K_GenericIceDeath:
			extra.bGenericIceDeath = true;
			break;

		case K_BurnsAway:
			extra.bBurnAway = true;
			break;

		case K_DiesAway:
			extra.bDiesAway = true;
			break;

		case K_Alpha:
		{
			sc.MustGetFloat();
			double alpha = sc.FloatValue;
			// NaN becomes 0 and the rest is held between 0 and 1, so the fixed-point result lies
			// between 0 and 65536; 0.5 gives 32768.
			alpha = alpha != alpha ? 0 : alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
			defaults->alpha = fixed_t(alpha * 65536.0);
			break;
		}

		case K_Scale:
			sc.MustGetFloat();
			defaults->scaleX = defaults->scaleY = OldFixed(sc.FloatValue);
			break;

		case K_RenderStyle:
			sc.MustGetString();
			defaults->RenderStyle = sc.MustMatchString(RenderStyleNames);
			break;

		case K_Radius:
			sc.MustGetFloat();
			defaults->radius = OldFixed(sc.FloatValue);
			break;

		case K_Height:
			sc.MustGetFloat();
			defaults->height = OldFixed(sc.FloatValue);
			break;

		case K_DeathHeight:
			sc.MustGetFloat();
			extra.DeathHeight = OldFixed(sc.FloatValue);
			break;

		case K_BurnHeight:
			sc.MustGetFloat();
			extra.BurnHeight = OldFixed(sc.FloatValue);
			break;

		case K_Health:
			sc.MustGetNumber();
			defaults->health = sc.IntValue;
			break;

		case K_ExplosionRadius:
			sc.MustGetNumber();
			info->Class->Meta.SetMetaInt(ACMETA_ExplosionRadius, sc.IntValue);
			// Either explosion keyword is enough to make the projectile explode. The mark is read
			// when the death frames get their actions.
			extra.bExplosive = true;
			break;

		case K_ExplosionDamage:
			sc.MustGetNumber();
			info->Class->Meta.SetMetaInt(ACMETA_ExplosionDamage, sc.IntValue);
			extra.bExplosive = true;
			break;

		case K_DoNotHurtShooter:
			info->Class->Meta.SetMetaInt(ACMETA_DontHurtShooter, 1);
			break;

		case K_Damage:
			sc.MustGetNumber();
			defaults->Damage = PlainDamage(sc.IntValue);
			break;

		case K_DamageType:
			sc.MustGetString();
			// Normal stands for having no damage type, so it is stored as the empty name and not
			// as a type called Normal.
			defaults->DamageType = sc.Compare("Normal") ? FName(NAME_None) : FName(sc.TokenText);
			break;

		case K_Speed:
			sc.MustGetFloat();
			defaults->Speed = OldFixed(sc.FloatValue);
			break;

		case K_Mass:
			sc.MustGetFloat();
			defaults->Mass = ClampToInt(sc.FloatValue);
			break;

		case K_Translation1:
			sc.MustGetNumber();
			if (sc.IntValue < 0 || sc.IntValue > 2)
			{
				sc.ScriptError("Translation1 must be in the range [0,2]");
			}
			defaults->Translation = TRANSLATION(TRANSLATION_Standard, sc.IntValue);
			break;

		case K_Translation2:
			sc.MustGetNumber();
			if (sc.IntValue < 0 || sc.IntValue >= MAX_ACS_TRANSLATIONS)
			{
				sc.ScriptError("Translation2 must be in the range [0,MAX_ACS_TRANSLATIONS]");
			}
			defaults->Translation = TRANSLATION(TRANSLATION_LevelScripted, sc.IntValue);
			break;

		case K_DeathSound:
			sc.MustGetString();
			defaults->DeathSound = S_FindSound(sc.TokenText);
			break;

		case K_BurnDeathSound:
			sc.MustGetString();
			// The burn sound is kept in ActiveSound because the first burn frame runs
			// A_ActiveSound. DeathSound stays free for the ordinary death.
			defaults->ActiveSound = S_FindSound(sc.TokenText);
			break;

		case K_SpawnSound:
			sc.MustGetString();
			defaults->SeeSound = S_FindSound(sc.TokenText);
			break;

		case K_TolmBounce:
			defaults->BounceFlags = ActorBounceFlags::FromInt(BOUNCE_TolmCompat);
			break;

		case K_UmbraneBounce:
			defaults->BounceFlags = ActorBounceFlags::FromInt(BOUNCE_UmbraneCompat);
			break;

		case K_SorvuBounce:
			defaults->BounceFlags = ActorBounceFlags::FromInt(BOUNCE_SorvuCompat);
			break;

		case K_PickupSound:
			sc.MustGetString();
			// The cast holds because the table allows this keyword for pickups only, and their
			// class derives from AFakeInventory. The same goes for Respawns below.
			static_cast<AInventory *>(defaults)->PickupSound = S_FindSound(sc.TokenText);
			break;

		case K_PickupMessage:
			sc.MustGetString();
			info->Class->Meta.SetMetaString(AIMETA_PickupMessage, sc.TokenText);
			break;

		case K_Respawns:
			static_cast<AFakeInventory *>(defaults)->Respawnable = true;
			break;

		case K_SolidOnDeath:
			extra.bSolidOnDeath = true;
			break;

		case K_SolidOnBurn:
			extra.bSolidOnBurn = true;
			break;
		}
	}

	// Every state shows the definition's sprite; death frames may have their own.
	int spriteindex = GetSpriteIndex(sprite);
	for (unsigned i = 0; i < states.Size(); ++i)
	{
		states[i].Sprite = WORD(spriteindex);
	}
	// The record starts zeroed, so an empty first character means no DeathSprite was given. This
	// runs after the loop above in order to override it; ice and burn frames keep the main sprite.
	if (extra.DeathSprite[0] != 0 && extra.DeathLast > extra.DeathFirst)
	{
		spriteindex = GetSpriteIndex(extra.DeathSprite);
		for (unsigned i = extra.DeathFirst; i < extra.DeathLast; ++i)
		{
			states[i].Sprite = WORD(spriteindex);
		}
	}
}

//==========================================================================
//
// A whole definition
//
//==========================================================================

// The state lasts forever.
static void Forever(FState &state)
{
	// A duration of -1 means the state never runs out, so its NextState is not followed by time.
	state.Tics = -1;
	state.TicSpread = 0;
	state.Misc1 = 0;
}

static void SetGlobalAction(FState &state, const char *name)
{
	state.SetAction(FindGlobalActionFunction(name));
}

// Links the states of the range one after another; the last one is left for the caller.
static void LinkRange(FState *states, unsigned int first, unsigned int last)
{
	// Written as i + 1 < last so that an empty range does not wrap around in unsigned arithmetic.
	// For the range 2 to 5 it links 2 to 3 and 3 to 4, leaving 4 alone.
	for (unsigned int i = first; i + 1 < last; ++i)
	{
		states[i].NextState = &states[i + 1];
	}
}

// The order of the steps matters: all checks and the extra ice state come before the states are
// copied, the copy comes before any linking, and the labels are installed last, when the states
// they point to are complete.
void ParseOldDecoration(FScanner &sc, EDefinitionType def)
{
	Baggage bag;
	TArray<FState> StateArray;
	FExtraInfo extra;
	// Makes every range 0 to 0, which is empty, and every height 0, which later counts as not
	// given.
	memset(&extra, 0, sizeof(extra));

	sc.MustGetString();
	FName typeName = sc.TokenText;
	const PClass *parent = def == DEF_Pickup ? RUNTIME_CLASS(AFakeInventory) : RUNTIME_CLASS(AActor);
	if (parent->ActorInfo == nullptr)
	{
		// The engine's own definitions declare the pickup class; without them there is nothing
		// to derive from.
		sc.ScriptError("%s cannot be defined: its base class %s has no definition", typeName.GetChars(),
			parent->TypeName.GetChars());
	}
	// The new class adds no fields, so it keeps its parent's size.
	PClass *type = const_cast<PClass *>(parent)->CreateDerivedClass(typeName, parent->Size);
	FActorInfo *info = type->ActorInfo;
	ResetBaggage(&bag, parent);
	bag.Info = info;
	bag.Lumpnum = sc.LumpNumber;
	bag.DefinedName = typeName.GetChars();
	info->AllowedGames = 0;
	AActor *defaults = (AActor *)type->Defaults;

	sc.MustGetStringName("{");
	ParseInsideDecoration(bag, defaults, extra, def, sc, StateArray);

	info->ClassStateCount = int(StateArray.Size());
	if (StateArray.Size() == 0)
	{
		sc.ScriptError("%s does not define any animation frames", typeName.GetChars());
	}
	// A keyword that gave no frames counts as not given: its range would name no state.
	if (extra.SpawnLast <= extra.SpawnFirst)
	{
		sc.ScriptError("%s does not have a Frames definition", typeName.GetChars());
	}
	if (def == DEF_BreakableDecoration && extra.DeathLast <= extra.DeathFirst)
	{
		sc.ScriptError("%s does not have a DeathFrames definition", typeName.GetChars());
	}
	// Taken before the extra state is added, and used again below to choose between the
	// definition's own ice frames and the generic ones.
	bool icedeath = extra.IceDeathLast > extra.IceDeathFirst;
	if (extra.bGenericIceDeath && icedeath)
	{
		sc.ScriptError("You cannot use IceDeathFrames and GenericIceDeath together");
	}
	if (icedeath)
	{
		// The copy of the last ice frame is the one that shatters.
		FState copy = StateArray[extra.IceDeathLast - 1];
		// Pushed from a local copy, because growing the list may move the element it was taken
		// from. The copy becomes the last state, outside every range.
		StateArray.Push(copy);
		info->ClassStateCount++;
	}

	// The list has its final size now, so pointers between states stay valid. Linking inside the
	// growing list would break as soon as it moved.
	FState *states = new FState[StateArray.Size()];
	memcpy(states, &StateArray[0], StateArray.Size() * sizeof(FState));
	delete[] info->ClassStates;
	info->ClassStates = states;

	if (StateArray.Size() == 1)
	{
		// The checks above guarantee that a single state comes from Frames, so there are no death,
		// burn or ice frames to handle.
		Forever(states[0]);
	}
	else
	{
		// Spawn frames loop.
		LinkRange(states, extra.SpawnFirst, extra.SpawnLast);
		// With a single spawn frame beside other frames this points the state at itself, so it
		// repeats with its own rate.
		states[extra.SpawnLast - 1].NextState = &states[extra.SpawnFirst];

		// Death frames play once and stay on the last frame, or leave nothing behind.
		if (extra.DeathLast > extra.DeathFirst)
		{
			LinkRange(states, extra.DeathFirst, extra.DeathLast);
			FState &last = states[extra.DeathLast - 1];
			// A null successor removes the actor when the frame ends. Projectiles always end this
			// way, breakable decorations only with DiesAway.
			if (def == DEF_Projectile || extra.bDiesAway)
			{
				last.NextState = nullptr;
			}
			else
			{
				Forever(last);
			}
			if (def != DEF_Projectile)
			{
				// The first frame screams, the second lets others pass.
				SetGlobalAction(states[extra.DeathFirst], "A_Scream");
				// With SolidOnDeath the first frame still screams, but no frame is given an
				// unblocking action.
				if (extra.bSolidOnDeath)
				{
				}
				else if (extra.DeathFirst + 1 < extra.DeathLast)
				{
					SetGlobalAction(states[extra.DeathFirst + 1], "A_NoBlocking");
				}
				else
				{
					// A state holds one action, so a death of a single frame replaces A_Scream
					// with an action that does both jobs.
					SetGlobalAction(states[extra.DeathFirst], "A_ScreamAndUnblock");
				}
				// Read only now, after the whole body, so a Height written after DeathFrames still
				// counts. A DeathHeight of 0 falls back to the normal height.
				fixed_t height = extra.DeathHeight != 0 ? extra.DeathHeight : defaults->height;
				type->Meta.SetMetaFixed(AMETA_DeathHeight, height);
			}
			else if (extra.bExplosive)
			{
				// Only projectiles can get here with the mark set, as the explosion keywords are
				// limited to them. Without death frames there is no state to carry the explosion.
				SetGlobalAction(states[extra.DeathFirst], "A_Explode");
			}
			bag.StateBuilder.SetStateLabel("Death", &states[extra.DeathFirst]);
		}

		// Burn frames are like the death frames, with their own sound and height.
		if (extra.FireDeathLast > extra.FireDeathFirst)
		{
			LinkRange(states, extra.FireDeathFirst, extra.FireDeathLast);
			FState &last = states[extra.FireDeathLast - 1];
			// BurnsAway acts on this chain alone, just as DiesAway acts only on the death chain.
			if (extra.bBurnAway)
			{
				last.NextState = nullptr;
			}
			else
			{
				Forever(last);
			}
			SetGlobalAction(states[extra.FireDeathFirst], "A_ActiveSound");
			if (extra.bSolidOnBurn)
			{
			}
			else if (extra.FireDeathFirst + 1 < extra.FireDeathLast)
			{
				SetGlobalAction(states[extra.FireDeathFirst + 1], "A_NoBlocking");
			}
			else
			{
				// Replaces the A_ActiveSound set above when there is no second frame to do the
				// unblocking.
				SetGlobalAction(states[extra.FireDeathFirst], "A_ActiveAndUnblock");
			}
			fixed_t height = extra.BurnHeight != 0 ? extra.BurnHeight : defaults->height;
			type->Meta.SetMetaFixed(AMETA_BurnHeight, height);
			bag.StateBuilder.SetStateLabel("Burn", &states[extra.FireDeathFirst]);
		}

		// Ice frames freeze on their last frame, then its copy shatters the statue.
		if (icedeath)
		{
			// The copy was pushed last, so it is found at the end of the list and not next to the
			// ice frames.
			unsigned int copy = StateArray.Size() - 1;
			LinkRange(states, extra.IceDeathFirst, extra.IceDeathLast);
			FState &last = states[extra.IceDeathLast - 1];
			last.NextState = &states[copy];
			// Replaces the rate from the frame string: the freezing frame has to end so that the
			// copy gets its turn. With a single ice frame this is also the first one.
			last.Tics = 5;
			last.TicSpread = 0;
			last.Misc1 = 0;
			SetGlobalAction(last, "A_FreezeDeath");

			// Linked to itself with a length of one tic, so the shattering action is called again
			// every tic for as long as the actor stays in this state.
			states[copy].NextState = &states[copy];
			states[copy].Tics = 1;
			states[copy].TicSpread = 0;
			states[copy].Misc1 = 0;
			SetGlobalAction(states[copy], "A_FreezeDeathChunks");
			bag.StateBuilder.SetStateLabel("Ice", &states[extra.IceDeathFirst]);
		}
		else if (extra.bGenericIceDeath)
		{
			FActorInfo *base = RUNTIME_CLASS(AActor)->ActorInfo;
			// Borrows the state of the base actor class instead of building one. If that class has
			// no definition, the label is set to null.
			bag.StateBuilder.SetStateLabel("Ice", base != nullptr ? base->FindState(NAME_GenericFreezeDeath) : nullptr);
		}
	}

	if (def == DEF_BreakableDecoration)
	{
		// Added with |= after the body, so flags named there are kept.
		defaults->flags |= MF_SHOOTABLE;
	}
	if (def == DEF_Projectile)
	{
		defaults->flags |= MF_DROPOFF | MF_MISSILE;
	}
	// Set for every kind, including the single-state case that skipped the linking above. All
	// labels must be set before InstallStates hands them to the class.
	bag.StateBuilder.SetStateLabel("Spawn", &states[extra.SpawnFirst]);
	bag.StateBuilder.InstallStates(info, defaults);
	bag.StateBuilder.MakeStateDefines(nullptr);
}
