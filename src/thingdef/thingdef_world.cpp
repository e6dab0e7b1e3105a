// The generic actions through which a state reaches the world outside the actor: sounds on its
// channels, centred and console messages, line specials run as if it had activated a line,
// compiled level scripts started, suspended or ended by name, and earthquakes centred on it.
// Message text comes from definitions and is only ever an argument of a format, never the format.

#include <string.h>
#include <strings.h>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "actor.h"
#include "c_console.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "mapdata.h"
#include "gamestat.h"
#include "gstrings.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "a_quake.h"
#include "p_lnspec.h"
#include "r_defs.h"
#include "s_sound.h"
#include "v_font.h"
#include "xlat.h"
#include "dobject.h"
#include "info.h"
#include "printing.h"
#include "qstring.h"
#include "stringtable.h"
#include "tflags.h"

// Each action evaluates its parameters against self, counting up from ParameterIndex, and then
// passes plain values to one engine call. The two general sound actions meet in PlayActorSound,
// the two screen messages in ShowMidMessage, and the script actions in NamedScript. Messages
// report false through SetActionResult, while line and script actions report whether their special
// succeeded. Two pieces of state are touched along the way: con_midtime, which is borrowed for one
// message and put back, and a bit in the actor's flags6, which stays set and disables later line
// effects.
EXTERN_CVAR(Float, con_midtime);

// A looping sound's channel carries this bit.
enum { CHAN_LOOP_FLAG = 0x100 };

// The mark of an actor that made a line effect which is not repeatable (bit 15 of its sixth flag
// word, which no definition flag uses).
static const ActorFlag6 LINEEFFECT_DONE = ActorFlag6(1u << 15);

//==========================================================================
//
// Sounds
//
//==========================================================================

static void PlayActorSound(AActor *self, int soundid, int channel, float volume, bool looping, float attenuation)
{
	// A one-shot sound is started on every call. A looping one is started only when the actor
	// isn't already playing it on that channel, because a state that loops would otherwise restart
	// the sound each time it ran.
	if (!looping)
	{
		S_Sound(self, channel, soundid, volume, attenuation);
	}
	else if (!S_IsActorPlayingSomething(self, channel & 7, soundid))
	{
		// The loop bit is added only for starting the sound: channel 2 becomes 0x102. The test
		// above masks with 7 instead, so that it compares the bare channel number even if the
		// caller passed flag bits.
		S_Sound(self, channel | CHAN_LOOP_FLAG, soundid, volume, attenuation);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PlaySound)
{
	int soundid = EvalExpressionSnd(ParameterIndex, self);
	int channel = EvalExpressionI(ParameterIndex + 1, self);
	float volume = float(EvalExpressionF(ParameterIndex + 2, self));
	bool looping = EvalExpressionI(ParameterIndex + 3, self) != 0;
	float attenuation = float(EvalExpressionF(ParameterIndex + 4, self));

	PlayActorSound(self, soundid, channel, volume, looping, attenuation);
}

// The channel a name stands for: "Auto" .. "SoundSlot7" are channels 0 to 7; -1 for any other.
static int ChannelFromName(FName name)
{
	// The position in this table is the channel number that is returned, so the order matters, and
	// the loop bound of 8 must change along with the entries.
	static const char *const names[] = { "Auto", "Weapon", "Voice", "Item", "Body", "SoundSlot5", "SoundSlot6",
		"SoundSlot7" };
	for (int i = 0; i < 8; ++i)
	{
		// Case is ignored, so "weapon" and "Weapon" both give 1.
		if (strcasecmp(name.GetChars(), names[i]) == 0)
		{
			return i;
		}
	}
	return -1;
}

// The variant that takes a channel name and an attenuation code. It has no volume parameter and
// plays at full volume.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PlaySoundEx)
{
	int soundid = EvalExpressionSnd(ParameterIndex, self);
	FName channelname = EvalExpressionName(ParameterIndex + 1, self);
	bool looping = EvalExpressionI(ParameterIndex + 2, self) != 0;
	int attenuation_raw = EvalExpressionI(ParameterIndex + 3, self);

	int channel = ChannelFromName(channelname);
	// An unknown name still plays, on the automatic channel. A_StopSoundEx treats the same name
	// differently and does nothing.
	if (channel < 0)
	{
		channel = CHAN_AUTO;
	}
	float attenuation;
	switch (attenuation_raw)
	{
	case -1: attenuation = 3.f; break;	// static: falls off fast
	case 1:
	case 2: attenuation = 0.f; break;	// heard everywhere
	default: attenuation = 1.f; break;
	}
	PlayActorSound(self, soundid, channel, 1.f, looping, attenuation);
}

// Starts the sound directly, without the already-playing test, so a repeated call starts it again.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PlayWeaponSound)
{
	int soundid = EvalExpressionSnd(ParameterIndex, self);
	S_Sound(self, CHAN_WEAPON, soundid, 1.f, 1.f);
}

// The number is handed over as it is; unlike A_StopSoundEx, this action doesn't filter out channel
// 0 or negative values.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_StopSound)
{
	int channel = EvalExpressionI(ParameterIndex, self);
	S_StopSound(self, channel);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_StopSoundEx)
{
	FName channelname = EvalExpressionName(ParameterIndex, self);
	int channel = ChannelFromName(channelname);
	// Both -1 (unknown name) and 0 ("Auto") are ignored here: automatic isn't a fixed channel that
	// could be stopped.
	if (channel > CHAN_AUTO)
	{
		S_StopSound(self, channel);
	}
}

//==========================================================================
//
// Messages
//
//==========================================================================

// The text of a message parameter: a "$" key looked up in the language table (a missing key gives
// the key), escapes turned into their characters.
static FString MessageText(FName name)
{
	const char *text = name.GetChars();
	if (text[0] == '$')
	{
		// The key is looked up without its "$". An empty name has a zero as its first character,
		// so it skips the lookup and gives empty text.
		text = GStrings(text + 1);
	}
	// Escapes are converted after the lookup, so language table entries may contain them too. The
	// result is a new string, and the text behind the name stays unchanged.
	return strbin1(text);
}

static FFont *MessageFont(FName fontname)
{
	// No font name, or one that V_GetFont doesn't know, ends up as SmallFont, so callers needn't
	// test the result for null.
	FFont *font = fontname != NAME_None ? V_GetFont(fontname.GetChars()) : nullptr;
	return font != nullptr ? font : SmallFont;
}

static void ShowMidMessage(FName textname, double time, FName fontname, bool bold)
{
	FFont *font = MessageFont(fontname);
	FString text = MessageText(textname);
	// The print calls take no duration, so the console variable is changed for this one message
	// and restored below. A time of 0 or less keeps the player's own setting. An early return
	// added between the two would leave the changed value in place.
	float saved = con_midtime;
	if (time > 0)
	{
		con_midtime = float(time);
	}
	if (bold)
	{
		C_MidPrintBold(font, text.GetChars());
	}
	else
	{
		C_MidPrint(font, text.GetChars());
	}
	con_midtime = saved;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Print)
{
	FName text = EvalExpressionName(ParameterIndex, self);
	double time = EvalExpressionF(ParameterIndex + 1, self);
	FName fontname = EvalExpressionName(ParameterIndex + 2, self);

	// The message appears only where the local view belongs to this actor or to its target, for
	// instance the player a monster is hunting. The null test on target has to come first.
	if (self->CheckLocalView(consoleplayer) || (self->target != nullptr && self->target->CheckLocalView(consoleplayer)))
	{
		ShowMidMessage(text, time, fontname, false);
	}
	SetActionResult(statecall, false);
}

// There is no view test as in A_Print, so the message appears whoever is being viewed.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PrintBold)
{
	FName text = EvalExpressionName(ParameterIndex, self);
	double time = EvalExpressionF(ParameterIndex + 1, self);
	FName fontname = EvalExpressionName(ParameterIndex + 2, self);

	ShowMidMessage(text, time, fontname, true);
	SetActionResult(statecall, false);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Log)
{
	FName text = EvalExpressionName(ParameterIndex, self);
	Printf("%s\n", MessageText(text).GetChars());
	SetActionResult(statecall, false);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_LogInt)
{
	int num = EvalExpressionI(ParameterIndex, self);
	Printf("%d\n", num);
	SetActionResult(statecall, false);
}

//==========================================================================
//
// Line specials and scripts
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_LineEffect)
{
	// Runs an old-format line special: the number and tag go into a temporary map line, the
	// translator turns that into a special with five arguments, and the result is executed for
	// self.
	int special = EvalExpressionI(ParameterIndex, self);
	int tag = EvalExpressionI(ParameterIndex + 1, self);

	bool res = false;
	// The special is tested in its low 16 bits because that is what the map line field below
	// keeps: 0x10000 would be stored as 0. An actor that is already marked reports false without
	// running anything.
	if (!(self->flags6 & LINEEFFECT_DONE) && (special & 0xFFFF) != 0)
	{
		// Both records start zeroed, so the translator sees no stray flags or sides, only the
		// special and tag set here.
		line_t junk = line_t();
		maplinedef_t oldjunk;
		memset(&oldjunk, 0, sizeof(oldjunk));
		oldjunk.special = SWORD(special);
		oldjunk.tag = SWORD(tag);
		P_TranslateLineDef(&junk, &oldjunk);
		// No real line is involved, hence the null line pointer. The junk line serves only to
		// carry the translated values.
		res = P_ExecuteSpecial(junk.special, nullptr, self, false, junk.args[0], junk.args[1], junk.args[2],
			junk.args[3], junk.args[4]) != 0;
		// The mark is set only after a success, so a special that failed can be tried again by a
		// later state. One translated as repeatable never sets it.
		if (res && !(junk.flags & ML_REPEAT_SPECIAL))
		{
			self->flags6 |= LINEEFFECT_DONE;
		}
	}
	SetActionResult(statecall, res);
}

// Runs a script special for self with the named script (as minus its name index) and the
// arguments; the result is whether the special reported success.
static void NamedScript(AActor *self, StateCallData *statecall, int special, FName script, int a1, int a2, int a3,
	int a4)
{
	// The negative sign tells a named script from a numbered one: name index 300 is passed as
	// -300. The script takes the first of the special's five arguments, which leaves four for the
	// caller.
	int res = P_ExecuteSpecial(special, nullptr, self, false, -int(script.GetIndex()), a1, a2, a3, a4);
	SetActionResult(statecall, res != 0);
}

// With the script and the map number using two of the five slots, three arguments are left for the
// script itself.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, ACS_NamedExecute)
{
	FName script = EvalExpressionName(ParameterIndex, self);
	int mapnum = EvalExpressionI(ParameterIndex + 1, self);
	int a1 = EvalExpressionI(ParameterIndex + 2, self);
	int a2 = EvalExpressionI(ParameterIndex + 3, self);
	int a3 = EvalExpressionI(ParameterIndex + 4, self);
	NamedScript(self, statecall, ACS_Execute, script, mapnum, a1, a2, a3);
}

// This special has no map number, so four script arguments fit. The script's result reaches the
// state only as zero or nonzero.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, ACS_NamedExecuteWithResult)
{
	FName script = EvalExpressionName(ParameterIndex, self);
	int a1 = EvalExpressionI(ParameterIndex + 1, self);
	int a2 = EvalExpressionI(ParameterIndex + 2, self);
	int a3 = EvalExpressionI(ParameterIndex + 3, self);
	int a4 = EvalExpressionI(ParameterIndex + 4, self);
	NamedScript(self, statecall, ACS_ExecuteWithResult, script, a1, a2, a3, a4);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, ACS_NamedExecuteAlways)
{
	FName script = EvalExpressionName(ParameterIndex, self);
	int mapnum = EvalExpressionI(ParameterIndex + 1, self);
	int a1 = EvalExpressionI(ParameterIndex + 2, self);
	int a2 = EvalExpressionI(ParameterIndex + 3, self);
	int a3 = EvalExpressionI(ParameterIndex + 4, self);
	NamedScript(self, statecall, ACS_ExecuteAlways, script, mapnum, a1, a2, a3);
}

// The lock number must stay in the last slot, which leaves room for two script arguments.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, ACS_NamedLockedExecute)
{
	FName script = EvalExpressionName(ParameterIndex, self);
	int mapnum = EvalExpressionI(ParameterIndex + 1, self);
	int a1 = EvalExpressionI(ParameterIndex + 2, self);
	int a2 = EvalExpressionI(ParameterIndex + 3, self);
	int lock = EvalExpressionI(ParameterIndex + 4, self);
	NamedScript(self, statecall, ACS_LockedExecute, script, mapnum, a1, a2, lock);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, ACS_NamedLockedExecuteDoor)
{
	FName script = EvalExpressionName(ParameterIndex, self);
	int mapnum = EvalExpressionI(ParameterIndex + 1, self);
	int a1 = EvalExpressionI(ParameterIndex + 2, self);
	int a2 = EvalExpressionI(ParameterIndex + 3, self);
	int lock = EvalExpressionI(ParameterIndex + 4, self);
	NamedScript(self, statecall, ACS_LockedExecuteDoor, script, mapnum, a1, a2, lock);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, ACS_NamedSuspend)
{
	FName script = EvalExpressionName(ParameterIndex, self);
	int mapnum = EvalExpressionI(ParameterIndex + 1, self);
	// Suspending and terminating need only the script and map, so the other slots are zero.
	NamedScript(self, statecall, ACS_Suspend, script, mapnum, 0, 0, 0);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, ACS_NamedTerminate)
{
	FName script = EvalExpressionName(ParameterIndex, self);
	int mapnum = EvalExpressionI(ParameterIndex + 1, self);
	NamedScript(self, statecall, ACS_Terminate, script, mapnum, 0, 0, 0);
}

//==========================================================================
//
// Earthquakes
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Quake)
{
	int intensity = EvalExpressionI(ParameterIndex, self);
	int duration = EvalExpressionI(ParameterIndex + 1, self);
	int damrad = EvalExpressionI(ParameterIndex + 2, self);
	int tremrad = EvalExpressionI(ParameterIndex + 3, self);
	int sound = EvalExpressionSnd(ParameterIndex + 4, self);
	// The 0 stands where a thing id would go; with it, the quake is centred on self.
	P_StartQuake(self, 0, intensity, duration, damrad, tremrad, sound);
}

// As A_Quake, but with a separate intensity and wave multiplier for each axis, and flags. The
// sound is at offset 6 here, not 4, so the offsets of the two actions can't be shared.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_QuakeEx)
{
	int intensityX = EvalExpressionI(ParameterIndex, self);
	int intensityY = EvalExpressionI(ParameterIndex + 1, self);
	int intensityZ = EvalExpressionI(ParameterIndex + 2, self);
	int duration = EvalExpressionI(ParameterIndex + 3, self);
	int damrad = EvalExpressionI(ParameterIndex + 4, self);
	int tremrad = EvalExpressionI(ParameterIndex + 5, self);
	int sound = EvalExpressionSnd(ParameterIndex + 6, self);
	int flags = EvalExpressionI(ParameterIndex + 7, self);
	double mulWaveX = EvalExpressionF(ParameterIndex + 8, self);
	double mulWaveY = EvalExpressionF(ParameterIndex + 9, self);
	double mulWaveZ = EvalExpressionF(ParameterIndex + 10, self);
	P_StartQuakeXYZ(self, 0, intensityX, intensityY, intensityZ, duration, damrad, tremrad, sound, flags, mulWaveX,
		mulWaveY, mulWaveZ);
}
