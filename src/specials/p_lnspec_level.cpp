// The line specials that start, suspend and stop level scripts, change or end the game's level,
// ask for an autosave and set the skill of the next map. Each maps its arguments onto one call of
// the script machine or the game flow.

#include "p_lnspec.h"

#include "actor.h"
#include "a_keys.h"
#include "d_net.h"
#include "d_protocol.h"
#include "g_game.h"
#include "g_level.h"
#include "g_levelexit.h"
#include "gi.h"
#include "p_acs.h"
#include "p_spec.h"

namespace
{

#define FUNC(name) \
	int name(line_t *ln, AActor *it, bool backSide, int arg0, int arg1, int arg2, int arg3, int arg4)

// The map a script special names: the current one for 0, else the map of that level number;
// null when no map has it.
const char *ScriptMap(int mapnum)
{
	if (mapnum == 0)
	{
		return level.MapName.GetChars();
	}
	level_info_t *info = FindLevelByNum(mapnum);
	return info != nullptr ? info->MapName.GetChars() : nullptr;
}

int StartScript(line_t *ln, AActor *it, bool backSide, int script, int mapnum, int a0, int a1, int a2, int flags)
{
	const char *map = ScriptMap(mapnum);
	if (map == nullptr)
	{
		return 0;
	}
	const int args[3] = { a0, a1, a2 };
	return P_StartScript(it, ln, script, map, args, 3, flags | (backSide ? START_BackSide : 0));
}

FUNC(LS_ACS_Execute)
{
	(void)arg4;
	return StartScript(ln, it, backSide, arg0, arg1, arg2, arg3, arg4, 0);
}

FUNC(LS_ACS_ExecuteAlways)
{
	return StartScript(ln, it, backSide, arg0, arg1, arg2, arg3, arg4, START_Always);
}

FUNC(LS_ACS_ExecuteWithResult)
{
	const int args[4] = { arg1, arg2, arg3, arg4 };
	return P_StartScript(it, ln, arg0, level.MapName.GetChars(), args, 4,
		START_Always | START_WantResult | (backSide ? START_BackSide : 0));
}

// The locked forms: the lock in the fifth argument, the third script argument always 0.
int LockedExecute(line_t *ln, AActor *it, bool backSide, int script, int mapnum, int a0, int a1, int lock, bool remote)
{
	if (lock != 0 && !P_CheckKeys(it, lock, remote))
	{
		return 0;
	}
	return StartScript(ln, it, backSide, script, mapnum, a0, a1, 0, 0);
}

FUNC(LS_ACS_LockedExecute)
{
	return LockedExecute(ln, it, backSide, arg0, arg1, arg2, arg3, arg4, true);
}

FUNC(LS_ACS_LockedExecuteDoor)
{
	return LockedExecute(ln, it, backSide, arg0, arg1, arg2, arg3, arg4, false);
}

FUNC(LS_ACS_Suspend)
{
	(void)ln; (void)it; (void)backSide; (void)arg2; (void)arg3; (void)arg4;
	if (const char *map = ScriptMap(arg1))
	{
		P_SuspendScript(arg0, map);
	}
	return 1;
}

FUNC(LS_ACS_Terminate)
{
	(void)ln; (void)it; (void)backSide; (void)arg2; (void)arg3; (void)arg4;
	if (const char *map = ScriptMap(arg1))
	{
		P_TerminateScript(arg0, map);
	}
	return 1;
}

FUNC(LS_Teleport_NewMap)
{
	(void)ln; (void)arg3; (void)arg4;
	// Only the fourth game's maps leave through the back of a line.
	if (backSide && gameinfo.gametype != GAME_Kestel)
	{
		return 0;
	}
	level_info_t *info = FindLevelByNum(arg0);
	if (info == nullptr || !CheckIfExitIsGood(it, info))
	{
		return 0;
	}
	G_ChangeLevel(info->MapName.GetChars(), arg1, arg2 != 0 ? CHANGELEVEL_KEEPFACING : 0, -1);
	return 1;
}

FUNC(LS_Teleport_EndGame)
{
	(void)ln; (void)arg0; (void)arg1; (void)arg2; (void)arg3; (void)arg4;
	if (backSide || !CheckIfExitIsGood(it, nullptr))
	{
		return 0;
	}
	G_ChangeLevel(nullptr, 0, 0, -1);
	return 1;
}

FUNC(LS_Autosave)
{
	(void)ln; (void)it; (void)backSide; (void)arg0; (void)arg1; (void)arg2; (void)arg3; (void)arg4;
	if (gameaction != ga_savegame)
	{
		// A save asked for by the map advances to the next autosave slot.
		level.flags2 &= ~LEVEL2_NOAUTOSAVEHINT;
		Net_WriteByte(DEM_AUTOSAVECHECK);
	}
	return 1;
}

FUNC(LS_ChangeSkill)
{
	(void)ln; (void)it; (void)backSide; (void)arg1; (void)arg2; (void)arg3; (void)arg4;
	NextSkill = unsigned(arg0) < AllSkills.Size() ? arg0 : -1;
	return 1;
}

}

static FLineSpecialSlots LevelSpecials = {
	{ ACS_Execute, LS_ACS_Execute },
	{ ACS_ExecuteAlways, LS_ACS_ExecuteAlways },
	{ ACS_ExecuteWithResult, LS_ACS_ExecuteWithResult },
	{ ACS_LockedExecute, LS_ACS_LockedExecute },
	{ ACS_LockedExecuteDoor, LS_ACS_LockedExecuteDoor },
	{ ACS_Suspend, LS_ACS_Suspend },
	{ ACS_Terminate, LS_ACS_Terminate },
	{ Teleport_NewMap, LS_Teleport_NewMap },
	{ Teleport_EndGame, LS_Teleport_EndGame },
	{ Autosave, LS_Autosave },
	{ ChangeSkill, LS_ChangeSkill },
};
