// Player and server settings shared over the network.
//
// Until the network layer exists every game has this one node, so a change that would travel as a
// net command is executed here at once, as it would be when the command came back.

#include "d_netinf.h"

void D_UserInfoChanged(FBaseCVar *info)
{
	// No other node to tell.
	(void)info;
}

void D_SendServerInfoChange(const FBaseCVar *cvar, UCVarValue value, ECVarType type)
{
	FBaseCVar *var = FindCVar(cvar->GetName(), nullptr);
	if (var != nullptr)
	{
		var->ForceSet(value, type);
	}
}

void D_SendServerFlagChange(const FBaseCVar *cvar, int bitnum, bool on)
{
	FBaseCVar *var = FindCVar(cvar->GetName(), nullptr);
	if (var == nullptr || var->GetRealType() != CVT_Int || bitnum < 0 || bitnum > 31)
	{
		return;
	}
	uint32_t bit = 1u << bitnum;
	UCVarValue value = var->GetGenericRep(CVT_Int);
	value.Int = int(on ? uint32_t(value.Int) | bit : uint32_t(value.Int) & ~bit);
	var->ForceSet(value, CVT_Int);
}

int D_GetFragCount(int)
{
	return 0;
}
