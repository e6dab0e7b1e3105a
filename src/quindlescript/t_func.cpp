// The built-in functions of the script language and their registration in the global script.
// Every built-in is a parameterless member of the parser: its arguments are already evaluated into
// the parser's call state, and it leaves its result in returnValue (the integer 0 unless it sets
// one).

#include <math.h>
#include <string.h>

#include "t_script.h"
#include "t_qspic.h"
#include "actor.h"
#include "c_console.h"
#include "gamestat.h"
#include "c_cvars.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "g_levelexit.h"
#include <stdint.h>
#include "textures.h"
#include "s_sound.h"
#include "v_font.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "t_load.h"
#include "w_wad.h"
#include "dobject.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"

// Handlers for script built-ins, the checks and conversions they share, and the table that makes
// them callable. Flow control works by moving the parser's cursor inside the text being run, or by
// throwing CQsTerminator to end the run. The wait functions first store the position and a wait
// condition with the active thinker, then throw in the same way. Messages and tips are shown only
// to the player whose view is concerned, while the numeric functions convert their arguments and
// store a fixed-point result. init_functions binds names to handlers, to live engine variables and
// to line specials, and needs global_script to be set beforehand.
EXTERN_CVAR(Float, con_midtime);

// One generator serves both "rnd" and "prnd", so calls to either name advance the same sequence.
static FRandom pr_script("QScript");

// The one integer behind "zoom" and "fov"; nothing outside the scripts reads it.
static int zoom = 1;

// Returns true whenever it returns at all: too few arguments leave through script_error, so the
// callers' if has no failing branch. Surplus arguments are accepted; handlers that need an exact
// number compare argumentCount themselves.
bool FParser::CheckArgs(int count)
{
	if (argumentCount < count)
	{
		script_error("Insufficient parameters for '%s'\n", calledName.GetChars());
	}
	return true;
}

// Joins the text of the arguments from index first to the last, with nothing between them: "HP: "
// and "full" give "HP: full". If first is at or past argumentCount the result is an empty string,
// not an error.
FString FParser::GetFormatString(int first)
{
	FString text;
	for (int i = first; i < argumentCount; i++)
	{
		text << stringvalue(arguments[i]);
	}
	return text;
}

// Runs a line special that a script calls like a function. The special gets no line, and the
// script's trigger acts as its activator; its result becomes the script's value.
void FParser::RunLineSpecial(const FLineSpecial *spec)
{
	// A negative min_args means there is no minimum to check.
	if (spec->min_args >= 0)
	{
		CheckArgs(spec->min_args);
	}
	// Specials take exactly five integers. Missing ones stay 0 and those after the fifth are
	// dropped, so a call with 7 and 16 passes 7, 16, 0, 0, 0.
	int args[5] = { 0, 0, 0, 0, 0 };
	for (int i = 0; i < 5 && i < argumentCount; i++)
	{
		args[i] = intvalue(arguments[i]);
	}
	returnValue.SetInt(P_ExecuteSpecial(spec->number, nullptr, trigger_obj, false, args[0], args[1], args[2],
		args[3], args[4]));
}

//==========================================================================
// Script control
//==========================================================================

DQsSection *FParser::looping_section()
{
	// Finds the innermost loop around the cursor, or null outside any loop. Sections are compared
	// by offset into the text, with both ends counted as inside.
	int32_t n = textScript->MakeIndex(cursor);
	DQsSection *best = nullptr;
	// The sections are spread over several chains in no order useful here, so all of them must be
	// searched before the answer is known.
	for (int i = 0; i < SECTIONCHAINS; i++)
	{
		for (DQsSection *sec = textScript->sectionChains[i]; sec != nullptr; sec = sec->next)
		{
			// Of the loops that contain the position, the one starting last is the innermost. With
			// loops at 10 to 90 and 30 to 60 and the cursor at 40, both match and the one at 30
			// wins; at 70 only the outer one matches.
			if (sec->kind == SECTION_LOOP && sec->startOffset <= n && n <= sec->endOffset &&
				(best == nullptr || sec->startOffset > best->startOffset))
			{
				best = sec;
			}
		}
	}
	return best;
}

void FParser::SF_Break()
{
	DQsSection *loop = looping_section();
	if (loop == nullptr)
	{
		// The code below uses loop without another test, so it depends on script_error not
		// returning. The other handlers here count on the same.
		script_error("break() not in loop\n");
	}
	// One character past the loop's end, so parsing goes on after the loop.
	cursor = textScript->SectionEnd(loop) + 1;
}

void FParser::SF_Continue()
{
	DQsSection *loop = looping_section();
	if (loop == nullptr)
	{
		script_error("continue() not in loop\n");
	}
	// On the loop's end itself, not past it as in break, so the parser meets the end of the loop
	// and can decide on another round.
	cursor = textScript->SectionEnd(loop);
}

void FParser::SF_Goto()
{
	if (CheckArgs(1))
	{
		// LabelValue is asked only about label values; any other kind of argument becomes null and
		// is reported below.
		char *target = arguments[0].kind == VAL_LABEL ? script->LabelValue(arguments[0]) : nullptr;
		// A label of an included text would point into the include's buffer: jumps go only within
		// the script's own text.
		if (target == nullptr || textScript != script)
		{
			script_error("goto argument not a label\n");
		}
		cursor = target;
	}
}

// Ends the run by exception, because the handler may be called from deep inside nested parser
// calls that all have to be left at once. The wait functions end their run the same way after
// saving it.
void FParser::SF_Return()
{
	throw CQsTerminator();
}

void FParser::SF_Include()
{
	if (CheckArgs(1))
	{
		// Room for a lump name of eight characters and its terminator.
		char name[9];
		if (arguments[0].kind == VAL_STRING)
		{
			strncpy(name, arguments[0].text.GetChars(), 8);
			// strncpy writes no terminator when the text has eight characters or more, so it is
			// set here.
			name[8] = '\0';
		}
		else
		{
			// A number names the lump by its decimal digits; snprintf cuts these to eight
			// characters and terminates them.
			snprintf(name, sizeof(name), "%d", arguments[0].number);
		}
		script->ParseInclude(name);
	}
}

void FParser::SF_Print()
{
	Printf(PRINT_HIGH, "%s\n", GetFormatString(0).GetChars());
}

// Turns a script argument into a player index, or -1 if it names no player in the game. An object
// is matched against the players' bodies; any other value is taken as the index itself. Callers
// may index players with every result except -1.
int T_GetPlayerNum(const svalue_t &arg)
{
	int playernum;
	if (arg.kind == VAL_MOBJ)
	{
		AActor *mo = actorvalue(arg);
		playernum = -1;
		// A null object skips the search and keeps -1.
		for (int i = 0; mo != nullptr && i < MAXPLAYERS; i++)
		{
			if (players[i].mo == mo)
			{
				playernum = i;
				break;
			}
		}
	}
	else
	{
		playernum = intvalue(arg);
	}
	// The range tests must come before playeringame is indexed, since a script can pass any
	// number.
	if (playernum < 0 || playernum >= MAXPLAYERS || !playeringame[playernum])
	{
		return -1;
	}
	return playernum;
}

// Whether the console player sees the game through the trigger of the running script.
static bool TriggerIsLocalView()
{
	// A trigger already marked for destruction counts as none. The null test has to come first.
	return trigger_obj != nullptr && !(trigger_obj->ObjectFlags & OF_EuthanizeMe) &&
		trigger_obj->CheckLocalView(consoleplayer);
}

static bool PlayerIsLocalView(int playernum)
{
	// playernum is used as an index unchecked; callers pass a result of T_GetPlayerNum after
	// ruling out -1. A player without a body has no view.
	AActor *mo = players[playernum].mo;
	return mo != nullptr && mo->CheckLocalView(consoleplayer);
}

void FParser::SF_Message()
{
	// Without arguments this does nothing and raises no script error, unlike the handlers that use
	// CheckArgs.
	if (argumentCount >= 1 && TriggerIsLocalView())
	{
		Printf(PRINT_HIGH, "%s\n", GetFormatString(0).GetChars());
	}
}

void FParser::SF_Tip()
{
	if (argumentCount >= 1 && TriggerIsLocalView())
	{
		C_MidPrint(SmallFont, GetFormatString(0).GetChars());
	}
}

void FParser::SF_TimedTip()
{
	if (CheckArgs(2))
	{
		// con_midtime is the user's own setting, borrowed for this one message and put back
		// straight after. Leaving between the two assignments would leave the script's time in
		// force for later messages.
		float saved = con_midtime;
		// Scripts give hundredths of a second and the setting is in seconds: 250 becomes 2.5.
		con_midtime = intvalue(arguments[0]) / 100.0f;
		C_MidPrint(SmallFont, GetFormatString(1).GetChars());
		con_midtime = saved;
	}
}

void FParser::SF_PlayerMsg()
{
	if (CheckArgs(1))
	{
		// The first argument selects the player and the text starts at the second. A number that
		// stands for no player in the game makes the call do nothing, without an error.
		int playernum = T_GetPlayerNum(arguments[0]);
		if (playernum != -1 && PlayerIsLocalView(playernum))
		{
			Printf(PRINT_HIGH, "%s\n", GetFormatString(1).GetChars());
		}
	}
}

void FParser::SF_PlayerTip()
{
	if (CheckArgs(1))
	{
		int playernum = T_GetPlayerNum(arguments[0]);
		if (playernum != -1 && PlayerIsLocalView(playernum))
		{
			C_MidPrint(SmallFont, GetFormatString(1).GetChars());
		}
	}
}

void FParser::SF_Beep()
{
	S_Sound(CHAN_AUTO, "misc/chat", 1.0f, 1.001f);
}

void FParser::SF_Gameskill()
{
	// Scripts see the skill one higher than the property's value, so 0 is reported as 1.
	returnValue.SetInt(G_SkillProperty(SKILLP_ACSReturn) + 1);
}

void FParser::SF_Gamemode()
{
	// 0 outside a network game, 1 in a network game without deathmatch, 2 in one with it. The
	// netgame test comes first, so deathmatch outside a network game still gives 0.
	returnValue.SetInt(!netgame ? 0 : deathmatch != 0 ? 2 : 1);
}

void FParser::SF_LevelNum()
{
	returnValue.SetInt(level.levelnum);
}

void FParser::SF_ExitLevel()
{
	G_ExitLevel(0, false);
}

void FParser::SF_ExitSecret()
{
	G_SecretExitLevel(0);
}

void FParser::SF_Rnd()
{
	returnValue.SetInt(pr_script());
}

void FParser::SF_Input()
{
	Printf(PRINT_BOLD, "input() function not available in tolm\n");
}

void FParser::SF_Clock()
{
	// Converts tics, 35 to the second, to hundredths of a second: 70 tics give 200. The product is
	// formed in 64 bits because it would overflow 32 bits after about 21 million tics.
	returnValue.SetInt(int32_t(int64_t(gametic) * 100 / 35));
}

// Stores the current run with the active thinker so that it can resume after a wait. The position
// is kept as an offset into the script's text, and the trigger is kept with it. The caller must
// throw CQsTerminator afterwards, or the script would run on as well as being saved. If nothing
// can be saved, that throw simply ends the script.
void FParser::SaveCurrentScript(int waitKind, int waitValue)
{
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	// A wait inside an included text cannot resume there: its position lies in another buffer.
	if (th != nullptr && textScript == script)
	{
		DRunningScript *runscr = new DRunningScript(script->triggerActor, script, script->MakeIndex(cursor));
		runscr->waitKind = waitKind;
		runscr->waitValue = waitValue;
		th->AddRunningScript(runscr);
	}
}

void FParser::SF_Wait()
{
	if (argumentCount != 1)
	{
		script_error("incorrect arguments to function\n");
	}
	// Hundredths of a second to tics, rounded toward zero: 100 gives 35 and 50 gives 17, while 1
	// or 2 give 0. The 64-bit product keeps large delays from overflowing.
	SaveCurrentScript(WAIT_DELAY, int32_t(int64_t(intvalue(arguments[0])) * 35 / 100));
	throw CQsTerminator();
}

void FParser::SF_TagWait()
{
	if (argumentCount != 1)
	{
		script_error("incorrect arguments to function\n");
	}
	// Only the kind and the value of the condition are recorded here; nothing is tested before the
	// run is left.
	SaveCurrentScript(WAIT_TAG, intvalue(arguments[0]));
	throw CQsTerminator();
}

void FParser::SF_ScriptWait()
{
	if (argumentCount != 1)
	{
		script_error("insufficient arguments to function\n");
	}
	SaveCurrentScript(WAIT_SCRIPT, intvalue(arguments[0]));
	throw CQsTerminator();
}

void FParser::SF_ScriptWaitPre()
{
	if (argumentCount != 1)
	{
		script_error("insufficient arguments to function\n");
	}
	// Differs from scriptwait only in the kind of wait stored; the value is again the script's
	// number.
	SaveCurrentScript(WAIT_SCRIPT_START, intvalue(arguments[0]));
	throw CQsTerminator();
}

void FParser::SF_StartScript()
{
	if (argumentCount != 1)
	{
		script_error("incorrect arguments to function\n");
	}
	int snum = intvalue(arguments[0]);
	// Must precede the lookup, because snum indexes childScripts directly.
	if (snum < 0 || snum >= MAXSCRIPTS)
	{
		script_error("script number %d out of range\n", snum);
	}
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	if (th == nullptr)
	{
		// Without an active thinker there is nothing to run the script, so the call is silently
		// ignored.
		return;
	}
	// This local hides the global level for the rest of the function.
	DQsScript *level = th->levelScript;
	// A missing level script and an empty slot both end as null and give the same error.
	DQsScript *child = level != nullptr ? (DQsScript *)level->childScripts[snum] : nullptr;
	if (child == nullptr)
	{
		script_error("script %i not defined\n", snum);
	}
	// The new run starts at the thinker's next tick, so a script that starts itself runs once a
	// tic, never inside its own run.
	if (!th->StartScript(child, script->triggerActor))
	{
		script_error("script %d not started: %d scripts are running already\n", snum, int(MAXRUNNINGSCRIPTS));
	}
}

void FParser::SF_ScriptRunning()
{
	if (argumentCount < 1)
	{
		script_error("not enough arguments to function\n");
	}
	int snum = intvalue(arguments[0]);
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	int running = 0;
	if (th != nullptr && th->runningScripts != nullptr)
	{
		// The first node is only the head of the list and holds no run, so the walk starts at the
		// one after it.
		for (DRunningScript *cur = th->runningScripts->next; cur != nullptr; cur = cur->next)
		{
			// An entry may have lost its script, so the pointer is tested before its number is
			// read.
			if (cur->script != nullptr && cur->script->scriptNumber == snum)
			{
				running = 1;
				break;
			}
		}
	}
	returnValue.SetInt(running);
}

void FParser::SF_StartSkill()
{
	// Raises an engine error, where input() only prints a notice and lets the script go on.
	I_Error("startskill is not supported by this implementation!\n");
}

void FParser::SF_ChangeHubLevel()
{
	I_Error("QS hub system permanently disabled\n");
}

// Has no effect, but the name stays callable: a script that uses it carries on and gets 0. The
// same holds for checkcvar.
void FParser::SF_PlayDemo()
{
}

void FParser::SF_CheckCVar()
{
}

//==========================================================================
// Music
//==========================================================================

static bool PlayMusicLump(const FString &name)
{
	// The lump is looked up first, so a name that does not exist never reaches S_ChangeMusic and
	// the next name can be tried.
	return Wads.CheckNumForName(name.GetChars(), ns_music) >= 0 && S_ChangeMusic(name.GetChars(), 1, true, false);
}

// Tries the name as given, then with "O_" and then with "D_" in front, so "RUNNIN" is followed by
// "O_RUNNIN" and "D_RUNNIN". The order decides which lump wins when several exist. If none is
// found the music is stopped and the result is false.
bool QS_ChangeMusic(const char *name)
{
	FString music = name;
	if (PlayMusicLump(music))
	{
		return true;
	}
	FString prefixed;
	prefixed.Format("O_%.37s", name);
	if (PlayMusicLump(prefixed))
	{
		return true;
	}
	prefixed.Format("D_%.37s", name);
	if (Wads.CheckNumForName(prefixed.GetChars(), ns_music) >= 0)
	{
		// For this last name the lump's existence alone decides: the result is true whatever
		// S_ChangeMusic returns. The first two names count only if the change succeeded as well.
		S_ChangeMusic(prefixed.GetChars(), 1, true, false);
		return true;
	}
	S_ChangeMusic(nullptr, 0, true, false);
	return false;
}

void FParser::SF_ChangeMusic()
{
	if (CheckArgs(1))
	{
		// The outcome is not passed on to the script, whose result stays 0.
		QS_ChangeMusic(stringvalue(arguments[0]));
	}
}

//==========================================================================
// Arithmetic and value conversion
//==========================================================================

void FParser::SetFunctionResult(double d)
{
	// The common exit of the functions computed in floating point. Fixed-point values carry 16
	// fraction bits, so 1.5 is stored as 98304.
	returnValue.SetFixed(double2fixed(d));
}

void FParser::SF_Max()
{
	if (CheckArgs(2))
	{
		// Both arguments are compared as fixed-point, so the result is fixed-point even when two
		// integers were given. min works alike.
		int32_t a = fixedvalue(arguments[0]), b = fixedvalue(arguments[1]);
		returnValue.SetFixed(a > b ? a : b);
	}
}

void FParser::SF_Min()
{
	if (CheckArgs(2))
	{
		int32_t a = fixedvalue(arguments[0]), b = fixedvalue(arguments[1]);
		returnValue.SetFixed(a < b ? a : b);
	}
}

void FParser::SF_Abs()
{
	if (CheckArgs(1))
	{
		int32_t a = fixedvalue(arguments[0]);
		// Negated as unsigned, because negating the lowest 32-bit value as signed is undefined.
		// That one value has no positive counterpart and comes back unchanged.
		returnValue.SetFixed(a < 0 ? int32_t(0u - uint32_t(a)) : a);
	}
}

void FParser::SF_Floor()
{
	if (CheckArgs(1))
	{
		// Clearing the 16 fraction bits rounds down, not toward zero: -1.5 is 0xFFFE8000 and
		// becomes 0xFFFE0000, which is -2.
		returnValue.SetFixed(int32_t(uint32_t(fixedvalue(arguments[0])) & 0xffff0000u));
	}
}

void FParser::SF_Sin()
{
	if (CheckArgs(1))
	{
		// Angles are in radians here and in the other trigonometric functions, as in the C
		// library.
		SetFunctionResult(sin(floatvalue(arguments[0])));
	}
}

void FParser::SF_ASin()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(asin(floatvalue(arguments[0])));
	}
}

void FParser::SF_Cos()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(cos(floatvalue(arguments[0])));
	}
}

void FParser::SF_ACos()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(acos(floatvalue(arguments[0])));
	}
}

void FParser::SF_Tan()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(tan(floatvalue(arguments[0])));
	}
}

void FParser::SF_ATan()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(atan(floatvalue(arguments[0])));
	}
}

void FParser::SF_Exp()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(exp(floatvalue(arguments[0])));
	}
}

void FParser::SF_Log()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(log(floatvalue(arguments[0])));
	}
}

void FParser::SF_Sqrt()
{
	if (CheckArgs(1))
	{
		SetFunctionResult(sqrt(floatvalue(arguments[0])));
	}
}

void FParser::SF_Pow()
{
	if (CheckArgs(2))
	{
		SetFunctionResult(pow(floatvalue(arguments[0]), floatvalue(arguments[1])));
	}
}

void FParser::SF_MobjValue()
{
	if (CheckArgs(1))
	{
		returnValue.SetObject(actorvalue(arguments[0]));
	}
}

void FParser::SF_StringValue()
{
	if (CheckArgs(1))
	{
		if (arguments[0].kind == VAL_STRING)
		{
			returnValue.SetString(arguments[0].text.GetChars());
		}
		else
		{
			returnValue.SetString(stringvalue(arguments[0]));
		}
	}
}

void FParser::SF_IntValue()
{
	if (CheckArgs(1))
	{
		returnValue.SetInt(intvalue(arguments[0]));
	}
}

void FParser::SF_FixedValue()
{
	if (CheckArgs(1))
	{
		returnValue.SetFixed(fixedvalue(arguments[0]));
	}
}

//==========================================================================
// Pictures over the view
//==========================================================================

static FTextureID ScriptPicture(const svalue_t &name)
{
	return TexMan.GetTexture(stringvalue(name), TEXUSE_Graphic, TEXFIND_AnyType);
}

void FParser::SF_NewHUPic()
{
	if (CheckArgs(3))
	{
		// The number returned is the handle that the delete, modify and display functions take as
		// their first argument.
		returnValue.SetInt(HU_GetQSPic(ScriptPicture(arguments[0]), intvalue(arguments[1]), intvalue(arguments[2])));
	}
}

void FParser::SF_DeleteHUPic()
{
	if (CheckArgs(1))
	{
		int handle = intvalue(arguments[0]);
		// The picture functions report an invalid handle with -1, which is turned into a script
		// error here and in the next two handlers.
		if (HU_DeleteQSPic(handle) == -1)
		{
			script_error("deletehupic: Invalid sfpic handle: %i\n", handle);
		}
	}
}

void FParser::SF_ModifyHUPic()
{
	if (argumentCount != 4)
	{
		script_error("modifyhupic: invalid number of arguments\n");
	}
	int handle = intvalue(arguments[0]);
	if (HU_ModifyQSPic(handle, ScriptPicture(arguments[1]), intvalue(arguments[2]), intvalue(arguments[3])) == -1)
	{
		script_error("modifyhypic: invalid sfpic handle %i\n", handle);
	}
}

void FParser::SF_SetHUPicDisplay()
{
	if (argumentCount != 2)
	{
		script_error("sethupicdisplay: invalud number of arguments\n");
	}
	int handle = intvalue(arguments[0]);
	// Only values above 0 show the picture; 0 and negative values hide it.
	if (HU_QSDisplay(handle, intvalue(arguments[1]) > 0) == -1)
	{
		script_error("sethupicdisplay: invalid pic handle %i\n", handle);
	}
}

//==========================================================================
// Registration
//==========================================================================

void init_functions()
{
	DQsScript *global = global_script;

	T_InitActorTypes();
	DQsVariable *var = global->NewVariable("consoleplayer", VAL_INTREF);
	// The variable holds an address, not a copy, so scripts see the engine's current value. What
	// it points to must outlive the global script, which holds for the globals and statics used
	// here.
	var->intTarget = &consoleplayer;
	var = global->NewVariable("displayplayer", VAL_INTREF);
	// The same target as "consoleplayer": the two names cannot differ.
	var->intTarget = &consoleplayer;
	var = global->NewVariable("zoom", VAL_INTREF);
	// "zoom" and "fov" share this one integer, so a change through either name shows in both.
	var->intTarget = &zoom;
	var = global->NewVariable("fov", VAL_INTREF);
	var->intTarget = &zoom;
	var = global->NewVariable("trigger", VAL_MOBJREF);
	var->objectTarget = &trigger_obj;

	for (int i = 0; i < 256; i++)
	{
		const FLineSpecial *spec = LineSpecialsInfo[i];
		// Empty slots and specials with a negative max_args get no name, so scripts cannot call
		// them. The rest become callable under their own names.
		if (spec != nullptr && spec->max_args >= 0)
		{
			var = global->NewVariable(spec->name, VAL_LINESPEC);
			var->special = spec;
		}
	}

	// Binds each script name to its handler; a new built-in needs a row here to be callable.
	// Several names may share a handler, as "newhupic" and "createpic" do, so changing such a
	// handler affects all its names. Names bound to SF_NoOp are known to the parser as well.
	static const struct
	{
		const char *name;
		// A pointer to a member function, so a handler needs a parser object to be called on and
		// finds its arguments there.
		QsHandler handler;
	} builtins[] =
	{
		{ "break", &FParser::SF_Break },
		{ "continue", &FParser::SF_Continue },
		{ "return", &FParser::SF_Return },
		{ "goto", &FParser::SF_Goto },
		{ "include", &FParser::SF_Include },
		{ "print", &FParser::SF_Print },
		{ "rnd", &FParser::SF_Rnd },
		{ "prnd", &FParser::SF_Rnd },
		{ "input", &FParser::SF_Input },
		{ "clock", &FParser::SF_Clock },
		{ "wait", &FParser::SF_Wait },
		{ "tagwait", &FParser::SF_TagWait },
		{ "scriptwait", &FParser::SF_ScriptWait },
		{ "scriptwaitpre", &FParser::SF_ScriptWaitPre },
		{ "startscript", &FParser::SF_StartScript },
		{ "scriptrunning", &FParser::SF_ScriptRunning },
		{ "startskill", &FParser::SF_StartSkill },
		{ "changehublevel", &FParser::SF_ChangeHubLevel },
		{ "playdemo", &FParser::SF_PlayDemo },
		{ "checkcvar", &FParser::SF_CheckCVar },
		{ "changemusic", &FParser::SF_ChangeMusic },
		{ "message", &FParser::SF_Message },
		{ "tip", &FParser::SF_Tip },
		{ "timedtip", &FParser::SF_TimedTip },
		{ "newhupic", &FParser::SF_NewHUPic },
		{ "createpic", &FParser::SF_NewHUPic },
		{ "deletehupic", &FParser::SF_DeleteHUPic },
		{ "modifyhupic", &FParser::SF_ModifyHUPic },
		{ "modifypic", &FParser::SF_ModifyHUPic },
		{ "sethupicdisplay", &FParser::SF_SetHUPicDisplay },
		{ "setpicvisible", &FParser::SF_SetHUPicDisplay },
		{ "playermsg", &FParser::SF_PlayerMsg },
		{ "playertip", &FParser::SF_PlayerTip },
		{ "beep", &FParser::SF_Beep },
		{ "gameskill", &FParser::SF_Gameskill },
		{ "gamemode", &FParser::SF_Gamemode },
		{ "levelnum", &FParser::SF_LevelNum },
		{ "exitlevel", &FParser::SF_ExitLevel },
		{ "exitsecret", &FParser::SF_ExitSecret },
		{ "max", &FParser::SF_Max },
		{ "min", &FParser::SF_Min },
		{ "abs", &FParser::SF_Abs },
		{ "sin", &FParser::SF_Sin },
		{ "asin", &FParser::SF_ASin },
		{ "cos", &FParser::SF_Cos },
		{ "acos", &FParser::SF_ACos },
		{ "tan", &FParser::SF_Tan },
		{ "atan", &FParser::SF_ATan },
		{ "exp", &FParser::SF_Exp },
		{ "log", &FParser::SF_Log },
		{ "sqrt", &FParser::SF_Sqrt },
		{ "floor", &FParser::SF_Floor },
		{ "pow", &FParser::SF_Pow },
		{ "mobjvalue", &FParser::SF_MobjValue },
		{ "stringvalue", &FParser::SF_StringValue },
		{ "intvalue", &FParser::SF_IntValue },
		{ "fixedvalue", &FParser::SF_FixedValue },
		{ "floorheight", &FParser::SF_FloorHeight },
		{ "movefloor", &FParser::SF_MoveFloor },
		{ "ceilheight", &FParser::SF_CeilingHeight },
		{ "ceilingheight", &FParser::SF_CeilingHeight },
		{ "moveceil", &FParser::SF_MoveCeiling },
		{ "moveceiling", &FParser::SF_MoveCeiling },
		{ "floortext", &FParser::SF_FloorTexture },
		{ "floortexture", &FParser::SF_FloorTexture },
		{ "ceilingtexture", &FParser::SF_CeilingTexture },
		{ "ceiltext", &FParser::SF_CeilingTexture },
		{ "lightlevel", &FParser::SF_LightLevel },
		{ "fadelight", &FParser::SF_FadeLight },
		{ "colormap", &FParser::SF_SectorColormap },
		{ "sectortype", &FParser::SF_NoOp },
		{ "changetag", &FParser::SF_NoOp },
		{ "opendoor", &FParser::SF_OpenDoor },
		{ "closedoor", &FParser::SF_CloseDoor },
		{ "setcorona", &FParser::SF_SetCorona },
		{ "objx", &FParser::SF_ObjX },
		{ "objy", &FParser::SF_ObjY },
		{ "objz", &FParser::SF_ObjZ },
		{ "objangle", &FParser::SF_ObjAngle },
		{ "objhealth", &FParser::SF_ObjHealth },
		{ "objdead", &FParser::SF_ObjDead },
		{ "objsector", &FParser::SF_ObjSector },
		{ "objtype", &FParser::SF_ObjType },
		{ "objmomx", &FParser::SF_MobjMomx },
		{ "objmomy", &FParser::SF_MobjMomy },
		{ "objmomz", &FParser::SF_MobjMomz },
		{ "objradius", &FParser::SF_MobjRadius },
		{ "objheight", &FParser::SF_MobjHeight },
		{ "reactiontime", &FParser::SF_ReactionTime },
		{ "objreactiontime", &FParser::SF_ReactionTime },
		{ "mapthings", &FParser::SF_MapThings },
		{ "testlocation", &FParser::SF_TestLocation },
		{ "setobjposition", &FParser::SF_SetObjPosition },
		{ "pushobj", &FParser::SF_PushThing },
		{ "pushthing", &FParser::SF_PushThing },
		{ "objawaken", &FParser::SF_ObjAwaken },
		{ "playeringame", &FParser::SF_PlayerInGame },
		{ "playername", &FParser::SF_PlayerName },
		{ "playerobj", &FParser::SF_PlayerObj },
		{ "player", &FParser::SF_Player },
		{ "isplayerobj", &FParser::SF_IsPlayerObj },
		{ "isobjplayer", &FParser::SF_IsPlayerObj },
		{ "ls", &FParser::SF_Ls },
		{ "setlineblocking", &FParser::SF_SetLineBlocking },
		{ "setlinemnblock", &FParser::SF_SetLineMonsterBlocking },
		{ "lineflag", &FParser::SF_LineFlag },
		{ "wallglow", &FParser::SF_NoOp },
		{ "startsound", &FParser::SF_StartSound },
		{ "startsectorsound", &FParser::SF_StartSectorSound },
		{ "ambientsound", &FParser::SF_AmbientSound },
		{ "startambiantsound", &FParser::SF_AmbientSound },
		{ "objflag", &FParser::SF_ObjFlag },
		{ "objtarget", &FParser::SF_MobjTarget },
		{ "mapthingnumexist", &FParser::SF_MapThingNumExist },
		{ "spawn", &FParser::SF_Spawn },
		{ "spawnexplosion", &FParser::SF_SpawnExplosion },
		{ "spawnmissile", &FParser::SF_SpawnMissile },
		{ "spawnshot2", &FParser::SF_SpawnShot2 },
		{ "removeobj", &FParser::SF_RemoveObj },
		{ "kill", &FParser::SF_KillObj },
		{ "damageobj", &FParser::SF_DamageObj },
		{ "healobj", &FParser::SF_HealObj },
		{ "radiusattack", &FParser::SF_RadiusAttack },
		{ "lineattack", &FParser::SF_LineAttack },
		{ "killinsector", &FParser::SF_KillInSector },
		{ "objstate", &FParser::SF_ObjState },
		{ "resurrect", &FParser::SF_Resurrect },
		{ "teleport", &FParser::SF_Teleport },
		{ "silentteleport", &FParser::SF_SilentTeleport },
		{ "thingcount", &FParser::SF_ThingCount },
		{ "playeraddfrag", &FParser::SF_PlayerAddFrag },
		{ "skincolor", &FParser::SF_NoOp },
		{ "playerkeys", &FParser::SF_PlayerKeys },
		{ "playerammo", &FParser::SF_PlayerAmmo },
		{ "maxplayerammo", &FParser::SF_MaxPlayerAmmo },
		{ "playerweapon", &FParser::SF_PlayerWeapon },
		{ "playerselwep", &FParser::SF_PlayerSelectedWeapon },
		{ "setweapon", &FParser::SF_SetWeapon },
		{ "giveinventory", &FParser::SF_GiveInventory },
		{ "takeinventory", &FParser::SF_TakeInventory },
		{ "checkinventory", &FParser::SF_CheckInventory },
		{ "linetrigger", &FParser::SF_LineTrigger },
		{ "setlinetrigger", &FParser::SF_SetLineTrigger },
		{ "setlinetexture", &FParser::SF_SetLineTexture },
		{ "setcolor", &FParser::SF_SetColor },
		{ "runcommand", &FParser::SF_RunCommand },
		{ "pointtoangle", &FParser::SF_PointToAngle },
		{ "pointtodist", &FParser::SF_PointToDist },
		{ "setcamera", &FParser::SF_SetCamera },
		{ "clearcamera", &FParser::SF_ClearCamera },
		{ "movecamera", &FParser::SF_MoveCamera },
	};
	for (const auto &b : builtins)
	{
		global->NewFunction(b.name, b.handler);
	}
}
