// Server settings shared over the network: a change travels as a net command and every node, this
// one included, applies it when the tic that carries it runs.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "d_netinf.h"
#include "c_console.h"
#include "d_net.h"
#include "d_player.h"
#include "doomdef.h"
#include "doomstat.h"
#include "info.h"
#include "v_palette.h"
#include "skins.h"
#include "cmdlib.h"

EXTERN_CVAR(Int, dmflags2);

void D_UserInfoChanged(FBaseCVar *info)
{
	// User information is not carried yet: a player's settings stay on the own node.
	(void)info;
}

// The name of a setting as the commands carry it: at most 63 bytes, the room of the length field.
static bool ServerNameFits(const FBaseCVar *cvar, size_t &len)
{
	len = strlen(cvar->GetName());
	if (len == 0 || len > 63)
	{
		Printf("%s cannot be sent to the other players: its name is longer than 63 characters\n", cvar->GetName());
		return false;
	}
	return true;
}

void D_SendServerInfoChange(const FBaseCVar *cvar, UCVarValue value, ECVarType type)
{
	size_t namelen;
	if (!ServerNameFits(cvar, namelen))
	{
		return;
	}
	// The header byte has room for the four basic types: a colour travels as the integer it is,
	// an identifier as its text, and anything else cannot be sent.
	if (type == CVT_Color)
	{
		type = CVT_Int;
	}
	else if (type == CVT_GUID)
	{
		value.String = FBaseCVar::ToString(value, type);
		type = CVT_String;
	}
	else if (type > CVT_String)
	{
		Printf("%s cannot be sent to the other players: its value has no network form\n", cvar->GetName());
		return;
	}
	Net_WriteByte(DEM_SERVERSETTING);
	Net_WriteByte(uint8_t(namelen | (unsigned(type) << 6)));
	Net_WriteBytes(reinterpret_cast<const uint8_t *>(cvar->GetName()), int(namelen));
	switch (type)
	{
	case CVT_Bool: Net_WriteByte(value.Bool ? 1 : 0); break;
	case CVT_Int: Net_WriteLong(value.Int); break;
	case CVT_Float: Net_WriteFloat(value.Float); break;
	default: Net_WriteString(value.String); break;
	}
}

void D_SendServerFlagChange(const FBaseCVar *cvar, int bitnum, bool on)
{
	size_t namelen;
	if (bitnum < 0 || bitnum > 31 || !ServerNameFits(cvar, namelen))
	{
		return;
	}
	Net_WriteByte(DEM_SERVERFLAG);
	Net_WriteByte(uint8_t(namelen));
	Net_WriteBytes(reinterpret_cast<const uint8_t *>(cvar->GetName()), int(namelen));
	Net_WriteByte(uint8_t(bitnum | (on ? 32 : 0)));
}

void D_DoServerInfoChange(FByteReader &stream, bool singlebit)
{
	int header = ReadByte(stream);
	int namelen = header & 63;
	if (namelen == 0)
	{
		return;
	}
	const uint8_t *name = stream.Take(size_t(namelen));
	if (name == nullptr)
	{
		return;
	}
	FString varname(reinterpret_cast<const char *>(name), namelen);
	FBaseCVar *var = FindCVar(varname.GetChars(), nullptr);

	UCVarValue value;
	ECVarType type;
	FString text;
	bool changed = false;
	if (!singlebit)
	{
		type = ECVarType(header >> 6);
		switch (type)
		{
		case CVT_Bool: value.Bool = ReadByte(stream) != 0; break;
		case CVT_Int: value.Int = ReadLong(stream); break;
		case CVT_Float: value.Float = ReadFloat(stream); break;
		default:
			text = ReadString(stream);
			value.String = text.GetChars();
			break;
		}
		changed = var != nullptr && !stream.Overrun();
	}
	else
	{
		int bits = ReadByte(stream);
		type = CVT_Int;
		if (var != nullptr && !stream.Overrun() && var->GetRealType() == CVT_Int)
		{
			uint32_t current = uint32_t(var->GetGenericRep(CVT_Int).Int);
			uint32_t bit = 1u << (bits & 31);
			value.Int = int((bits & 32) ? current | bit : current & ~bit);
			changed = true;
		}
	}
	if (!changed)
	{
		return;
	}
	var->ForceSet(value, type);
	if (netgame)
	{
		Printf("%s changed to %s\n", var->GetName(), var->GetGenericRep(CVT_String).String);
	}
}

int D_GenderToInt(const char *gender)
{
	if (strcasecmp(gender, "female") == 0) return 1;
	if (strcasecmp(gender, "other") == 0 || strcasecmp(gender, "cyborg") == 0) return 2;
	return 0;
}

int D_PlayerClassToInt(const char *classname)
{
	if (PlayerClasses.Size() < 2) return 0;
	for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
	{
		const PClass *type = PlayerClasses[i].Type;
		if (type != nullptr && strcasecmp(GetPrintableDisplayName(type), classname) == 0) return int(i);
	}
	return -1;
}

int userinfo_t::SkinChanged(const char *skinname, int playerclass)
{
	return Skin = R_FindSkin(skinname, playerclass);
}

void D_GetPlayerColor(int player, float *h, float *s, float *v, FPlayerColorSet **colorset)
{
	FPlayerColorSet *set = nullptr;
	PalEntry color = 0u;
	if (player >= 0 && player < MAXPLAYERS)
	{
		const player_t &p = players[player];
		if (p.mo != nullptr)
		{
			set = P_GetPlayerColorSet(p.mo->GetClass()->TypeName, p.userinfo.GetColorSet());
		}
		color = set != nullptr ? GPalette.Entries[GPalette.IndexRemap[set->RepresentativeColor]]
			: PalEntry(p.userinfo.GetColor());
	}
	// Teams carry no colours yet, so team play does not tint the players.
	RGBtoHSV(color.GetRed() / 255.f, color.GetGreen() / 255.f, color.GetBlue() / 255.f, h, s, v);
	if (colorset != nullptr) *colorset = set;
}

int D_GetFragCount(int)
{
	return 0;
}

// The autoaim angle a player's setting asks for, within what the server allows.
int userinfo_t::GetAimDist() const
{
	if (dmflags2 & DF2_NOAUTOAIM)
	{
		return 0;
	}
	float aim = aimdist;
	if (aim > 35 || aim < 0)
	{
		return 417566240;
	}
	return abs(int(lrintf(11930464.f * aim)));
}
