// Server settings shared over the network: a change travels as a net command and every node, this
// one included, applies it when the tic that carries it runs.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "d_netinf.h"
#include "m_clampint.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "info.h"
#include "v_palette.h"
#include "skins.h"
#include "cmdlib.h"
#include "c_dispatch.h"
#include "farchive.h"
#include "g_save.h"
#include "m_random.h"
#include "p_interaction.h"
#include "r_translate.h"
#include "sbar.h"
#include "teaminfo.h"
#include "v_text.h"
#include "actor.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "d_protocol.h"
#include "dobjtype.h"
#include "name.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "tflags.h"
#include <algorithm>
#include <vector>
#include <limits.h>

EXTERN_CVAR(Int, dmflags2);

// The local player's settings. A change travels as a net command and reaches the player's copy
// on every node in the same tic.
CVAR(String, name, "Player", CVF_ARCHIVE | CVF_USERINFO);
CVAR(Float, autoaim, 35.f, CVF_ARCHIVE | CVF_USERINFO);
CVAR(Color, color, 0x40CF00, CVF_ARCHIVE | CVF_USERINFO);
CVAR(Int, colorset, 0, CVF_ARCHIVE | CVF_USERINFO);
CVAR(String, skin, "base", CVF_ARCHIVE | CVF_USERINFO);
CVAR(Int, team, 255, CVF_ARCHIVE | CVF_USERINFO);
CVAR(String, gender, "male", CVF_ARCHIVE | CVF_USERINFO);
CVAR(Bool, neverswitchonpickup, false, CVF_ARCHIVE | CVF_USERINFO);
CVAR(Float, movebob, 0.25f, CVF_ARCHIVE | CVF_USERINFO);
CVAR(Float, stillbob, 0.f, CVF_ARCHIVE | CVF_USERINFO);
CVAR(String, playerclass, "Fighter", CVF_ARCHIVE | CVF_USERINFO);
EXTERN_CVAR(Bool, teamplay);
EXTERN_CVAR(Bool, alwaysapplydmflags);
EXTERN_CVAR(Int, deathmatch);

void D_UserInfoChanged(FBaseCVar *info)
{
	if (info->GetName() == nullptr)
	{
		return;		// an unnamed variable is no player's setting
	}
	if (info == &autoaim)
	{
		// The clamped value is a change of its own, which is the one sent.
		if (autoaim < 0.f)
		{
			autoaim = 0.f;
			return;
		}
		if (autoaim > 35.f)
		{
			autoaim = 35.f;
			return;
		}
	}
	FString value = D_EscapeUserInfo(info->GetGenericRep(CVT_String).String);
	if (strlen(info->GetName()) + value.Len() + 4 > 256)
	{
		// The variable keeps the value; only the other nodes are not told. An error here would
		// end the game in play, and stop the program at start-up, where the settings file sets it.
		Printf(TEXTCOLOR_RED "User info descriptor too big\n");
		return;
	}
	FString text;
	text.Format("\\%s\\%s", info->GetName(), value.GetChars());
	Net_WriteByte(DEM_USERINFO);
	Net_WriteString(text.GetChars());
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
	// The command comes from another node: only the game rules every node must share may be set
	// by it, never a setting of this machine's own (a program it runs, a folder it writes) nor one
	// fixed since start-up.
	if (!(var->GetFlags() & CVF_SERVERINFO) || (var->GetFlags() & (CVF_NOSET | CVF_LOCAL)))
	{
		Printf("%s is no game rule and is not changed\n", var->GetName());
		return;
	}
	// A rule fixed for the running game waits for the next one on the node where it is typed, so
	// no node sends it while a game runs; forced here it would change the game under way.
	if ((var->GetFlags() & CVF_LATCH) && gamestate != GS_FULLCONSOLE && gamestate != GS_STARTUP)
	{
		Printf("%s changes only between games and is not changed\n", var->GetName());
		return;
	}
	if (var->RefusesNonFinite(value, type))
	{
		return;
	}
	var->ForceSetShared(value, type);
	// Team play starting or ending re-checks every team: in team play everybody has a valid one.
	if (var == &teamplay)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				UpdateTeam(i, players[i].userinfo.GetTeam(), true);
			}
		}
	}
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

// ---------------------------------------------------------------------------------------------
// The player's copies of the user settings

namespace
{
// The built-in settings, in the order they are written: the key's text and its variable's name.
enum EBuiltinKey
{
	KEY_Name, KEY_Autoaim, KEY_Color, KEY_ColorSet, KEY_Skin, KEY_Team, KEY_Gender, KEY_NeverSwitch,
	KEY_MoveBob, KEY_StillBob, KEY_PlayerClass, KEY_NoAutostartMap, NUM_BUILTIN_KEYS
};
const char *const BuiltinKeyTexts[NUM_BUILTIN_KEYS] =
{
	"Name", "Autoaim", "Color", "ColorSet", "Skin", "Team", "Gender", "NeverSwitchOnPickup", "MoveBob",
	"StillBob", "PlayerClass", "Wi_NoAutostartMap",
};

// A name longer than this is cut wherever it comes from, so no buffer that shows names can be
// overrun by a peer's; it is the longest a node can send in one setting change.
const size_t MAXPLAYERNAME = 240;

int BuiltinKey(FName key)
{
	for (int i = 0; i < NUM_BUILTIN_KEYS; ++i)
	{
		if (key == FName(BuiltinKeyTexts[i]))
		{
			return i;
		}
	}
	return -1;
}

bool IsBuiltinVariable(const char *name)
{
	for (int i = 0; i < NUM_BUILTIN_KEYS; ++i)
	{
		if (strcasecmp(name, BuiltinKeyTexts[i]) == 0)
		{
			return true;
		}
	}
	return false;
}

FString TextOf(UCVarValue value, ECVarType type)
{
	return FString(FBaseCVar::ToString(value, type));
}

FString IntText(int value)
{
	UCVarValue v;
	v.Int = value;
	return TextOf(v, CVT_Int);
}

FString FloatText(float value)
{
	UCVarValue v;
	v.Float = value;
	return TextOf(v, CVT_Float);
}

FString BoolText(bool value)
{
	UCVarValue v;
	v.Bool = value;
	return TextOf(v, CVT_Bool);
}

FString ColorText(uint32_t colour)
{
	return FString(FColorCVar::FromInt2(int(colour), CVT_String).String);
}

UCVarValue StringValue(const char *text)
{
	UCVarValue v;
	v.String = text;
	return v;
}

// A text in the form a variable of the type keeps it.
FString NormalizedText(const char *text, int type)
{
	UCVarValue in = StringValue(text);
	switch (type)
	{
	case CVT_Bool: return BoolText(FBaseCVar::ToBool(in, CVT_String));
	case CVT_Int: return IntText(FBaseCVar::ToInt(in, CVT_String));
	case CVT_Float: return FloatText(FBaseCVar::ToFloat(in, CVT_String));
	case CVT_Color: return ColorText(uint32_t(FColorCVar::ToInt2(in, CVT_String)));
	default: return FString(text);
	}
}

FString BoundedName(const char *text)
{
	FString name(text);
	if (name.Len() > MAXPLAYERNAME)
	{
		name.Truncate(MAXPLAYERNAME);
		// The cut may leave a colour escape open, which would colour what is printed after the name.
		CleanseString(name.LockBuffer());
		name.UnlockBuffer();
		name.Truncate(strlen(name.GetChars()));
	}
	return name;
}
}

// A bob factor in 16.16, rounded. It is any number a peer's text gives, so one past the range
// saturates instead of wrapping to the other sign.
static fixed_t BobFixed(float bob)
{
	return ClampToInt(nearbyint(double(bob) * 65536.0));
}

fixed_t userinfo_t::GetMoveBob() const
{
	return BobFixed(MoveBob);
}

fixed_t userinfo_t::GetStillBob() const
{
	return BobFixed(StillBob);
}

uint32_t userinfo_t::ColorChanged(const char *text)
{
	ColorSet = -1;
	return Color = uint32_t(FColorCVar::ToInt2(StringValue(text), CVT_String)) & 0xFFFFFF;
}

const PClass *userinfo_t::GetPlayerClassType() const
{
	return unsigned(PlayerClass) < PlayerClasses.Size() ? PlayerClasses[PlayerClass].Type : nullptr;
}

int userinfo_t::TeamChanged(int newteam)
{
	if (teamplay && !TeamLibrary.IsValidTeam(unsigned(newteam)))
	{
		newteam = D_PickRandomTeam();
	}
	return Team = newteam;
}

int userinfo_t::GenderChanged(const char *text)
{
	return Gender = D_GenderToInt(text);
}

int userinfo_t::PlayerClassChanged(const char *text)
{
	return PlayerClass = D_PlayerClassToInt(text);
}

void userinfo_t::Reset()
{
	*this = userinfo_t();
	for (FBaseCVar *var = CVars; var != nullptr; var = var->GetNext())
	{
		if ((var->GetFlags() & (CVF_USERINFO | CVF_LOCAL)) != CVF_USERINFO || IsBuiltinVariable(var->GetName()))
		{
			continue;
		}
		ModSetting setting;
		setting.Key = FName(var->GetName());
		setting.Type = var->GetRealType();
		setting.Value = NormalizedText(var->GetGenericRepDefault(CVT_String).String, setting.Type);
		// The global list holds newest first; the settings keep the order of definition.
		ModSettings.Insert(0, setting);
	}
}

void userinfo_t::GetKeys(TArray<FName> &keys) const
{
	keys.Clear();
	for (int i = 0; i < NUM_BUILTIN_KEYS; ++i)
	{
		keys.Push(FName(BuiltinKeyTexts[i]));
	}
	for (const ModSetting &setting : ModSettings)
	{
		keys.Push(setting.Key);
	}
}

const char *userinfo_t::KeyText(FName key)
{
	int builtin = BuiltinKey(key);
	if (builtin >= 0)
	{
		return BuiltinKeyTexts[builtin];
	}
	// An add-on setting is written as its variable spells it.
	FBaseCVar *var = FindCVar(key.GetChars(), nullptr);
	return var != nullptr ? var->GetName() : key.GetChars();
}

bool userinfo_t::HasKey(FName key) const
{
	if (BuiltinKey(key) >= 0)
	{
		return true;
	}
	for (const ModSetting &setting : ModSettings)
	{
		if (setting.Key == key)
		{
			return true;
		}
	}
	return false;
}

FString userinfo_t::GetValueText(FName key) const
{
	switch (BuiltinKey(key))
	{
	case KEY_Name: return Name;
	case KEY_Autoaim: return FloatText(aimdist);
	case KEY_Color: return ColorText(Color);
	case KEY_ColorSet: return IntText(ColorSet);
	case KEY_Skin: return IntText(Skin);
	case KEY_Team: return IntText(Team);
	case KEY_Gender: return IntText(Gender);
	case KEY_NeverSwitch: return BoolText(NeverSwitch);
	case KEY_MoveBob: return FloatText(MoveBob);
	case KEY_StillBob: return FloatText(StillBob);
	case KEY_PlayerClass: return IntText(PlayerClass);
	case KEY_NoAutostartMap: return BoolText(NoAutostartMap);
	default: break;
	}
	for (const ModSetting &setting : ModSettings)
	{
		if (setting.Key == key)
		{
			return setting.Value;
		}
	}
	return FString();
}

void userinfo_t::SetValueText(FName key, const char *text)
{
	UCVarValue in = StringValue(text);
	switch (BuiltinKey(key))
	{
	case KEY_Name: Name = BoundedName(text); return;
	case KEY_Autoaim: aimdist = FBaseCVar::ToFloat(in, CVT_String); return;
	case KEY_Color: Color = uint32_t(FColorCVar::ToInt2(in, CVT_String)) & 0xFFFFFF; return;
	case KEY_ColorSet: ColorSet = FBaseCVar::ToInt(in, CVT_String); return;
	case KEY_Skin: Skin = FBaseCVar::ToInt(in, CVT_String); return;
	case KEY_Team: Team = FBaseCVar::ToInt(in, CVT_String); return;
	case KEY_Gender: Gender = FBaseCVar::ToInt(in, CVT_String); return;
	case KEY_NeverSwitch: NeverSwitch = FBaseCVar::ToBool(in, CVT_String); return;
	case KEY_MoveBob: MoveBob = FBaseCVar::ToFloat(in, CVT_String); return;
	case KEY_StillBob: StillBob = FBaseCVar::ToFloat(in, CVT_String); return;
	case KEY_PlayerClass: PlayerClass = FBaseCVar::ToInt(in, CVT_String); return;
	case KEY_NoAutostartMap: NoAutostartMap = FBaseCVar::ToBool(in, CVT_String); return;
	default: break;
	}
	for (ModSetting &setting : ModSettings)
	{
		if (setting.Key == key)
		{
			setting.Value = NormalizedText(text, setting.Type);
			return;
		}
	}
}

void D_SetupUserInfo()
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i].userinfo.Reset();
	}
	player_t &me = players[consoleplayer];
	userinfo_t &info = me.userinfo;
	for (FBaseCVar *var = CVars; var != nullptr; var = var->GetNext())
	{
		if ((var->GetFlags() & (CVF_USERINFO | CVF_LOCAL)) != CVF_USERINFO)
		{
			continue;
		}
		const char *text = var->GetGenericRep(CVT_String).String;
		FString value(text != nullptr ? text : "");
		FName key(var->GetName());
		switch (BuiltinKey(key))
		{
		case KEY_Team: info.TeamChanged(team); break;
		case KEY_Skin: info.SkinChanged(value.GetChars(), me.classIndex); break;
		case KEY_Gender: info.GenderChanged(value.GetChars()); break;
		case KEY_PlayerClass: info.PlayerClassChanged(value.GetChars()); break;
		default: info.SetValueText(key, value.GetChars()); break;
		}
	}
	R_BuildPlayerTranslation(consoleplayer);
}

// ---------------------------------------------------------------------------------------------
// The text form of user information

FString D_EscapeUserInfo(const char *text)
{
	FString out;
	for (const char *p = text; *p != '\0'; ++p)
	{
		if (*p == '\\')
		{
			out += "%/";
		}
		else if (*p == '%')
		{
			out += "%%";
		}
		else
		{
			out += *p;
		}
	}
	return out;
}

FString D_UnescapeUserInfo(const char *text, size_t len)
{
	FString out;
	for (size_t i = 0; i < len && text[i] != '\0'; ++i)
	{
		char c = text[i];
		if (c == '%' && i + 1 < len)
		{
			if (text[i + 1] == '/')
			{
				out += '\\';
				++i;
				continue;
			}
			if (text[i + 1] == '%')
			{
				out += '%';
				++i;
				continue;
			}
		}
		out += c;
	}
	return out;
}

// A setting as the text form writes it: the skin and class by name, the gender as a word.
static FString WrittenValue(const userinfo_t &info, FName key)
{
	switch (BuiltinKey(key))
	{
	case KEY_Skin:
		return unsigned(info.GetSkin()) < skins.Size() ? FString(skins[info.GetSkin()].name) : FString("base");
	case KEY_Gender:
		return info.GetGender() == 1 ? "female" : info.GetGender() == 2 ? "other" : "male";
	case KEY_PlayerClass:
	{
		const PClass *type = info.GetPlayerClassNum() == -1 ? nullptr : info.GetPlayerClassType();
		return type != nullptr ? FString(GetPrintableDisplayName(type)) : FString("Random");
	}
	default:
		return info.GetValueText(key);
	}
}

// The keys of a player sorted by their text, without regard to case: the order of the compact form.
static void SortedKeys(const userinfo_t &info, TArray<FName> &keys)
{
	info.GetKeys(keys);
	std::stable_sort(&keys[0], &keys[0] + keys.Size(), [](FName a, FName b)
	{
		return strcasecmp(userinfo_t::KeyText(a), userinfo_t::KeyText(b)) < 0;
	});
}

FString D_UserInfoString(int pnum, bool compact)
{
	FString text;
	if (pnum < 0 || pnum >= MAXPLAYERS)
	{
		return text;
	}
	const userinfo_t &info = players[pnum].userinfo;
	TArray<FName> keys;
	if (compact)
	{
		SortedKeys(info, keys);
		text += '\\';
	}
	else
	{
		info.GetKeys(keys);
	}
	for (FName key : keys)
	{
		if (!compact)
		{
			text += '\\';
			text += userinfo_t::KeyText(key);
		}
		text += '\\';
		text += D_EscapeUserInfo(WrittenValue(info, key).GetChars());
	}
	return text;
}

void D_WriteUserInfoStrings(int pnum, uint8_t **stream, bool compact)
{
	FString text = D_UserInfoString(pnum, compact);
	memcpy(*stream, text.GetChars(), text.Len() + 1);
	*stream += text.Len() + 1;
}

// Applies one decoded setting to a player, with the side effects the text form has.
static void ApplyUserInfo(int pnum, FName key, FString value, bool update, bool &colorchanged)
{
	player_t &p = players[pnum];
	userinfo_t &info = p.userinfo;
	switch (BuiltinKey(key))
	{
	case KEY_Team:
		UpdateTeam(pnum, ClampedDigits(value.GetChars()), update);
		return;
	case KEY_Color:
		info.ColorChanged(value.GetChars());
		colorchanged = true;
		return;
	case KEY_Skin:
	{
		info.SkinChanged(value.GetChars(), p.classIndex);
		AActor *body = p.mo;
		const PClass *cls = unsigned(p.classIndex) < PlayerClasses.Size() ? PlayerClasses[p.classIndex].Type : nullptr;
		if (body != nullptr && cls != nullptr && !(body->flags4 & MF4_NOSKIN) && body->state != nullptr
			&& unsigned(info.GetSkin()) < skins.Size())
		{
			AActor *def = GetDefaultByType(cls);
			if (def != nullptr && def->SpawnState != nullptr && body->state->Sprite == def->SpawnState->Sprite)
			{
				body->sprite = WORD(skins[info.GetSkin()].sprite);
			}
		}
		R_BuildPlayerTranslation(pnum);
		return;
	}
	case KEY_Gender:
		info.GenderChanged(value.GetChars());
		return;
	case KEY_PlayerClass:
		info.PlayerClassChanged(value.GetChars());
		return;
	default:
		break;
	}
	if (!info.HasKey(key))
	{
		return;
	}
	std::vector<char> buffer(value.GetChars(), value.GetChars() + value.Len() + 1);
	CleanseString(&buffer[0]);
	if (BuiltinKey(key) == KEY_Name)
	{
		FString oldname = info.GetName();
		info.SetValueText(key, &buffer[0]);
		if (update && oldname.Compare(info.GetName()) != 0)
		{
			Printf("%s is now known as %s\n", oldname.GetChars(), info.GetName());
		}
		return;
	}
	info.SetValueText(key, &buffer[0]);
	if (BuiltinKey(key) == KEY_ColorSet)
	{
		colorchanged = true;
	}
}

void D_ReadUserInfoStrings(int pnum, const uint8_t **stream, bool update, const uint8_t *end)
{
	const char *text = reinterpret_cast<const char *>(*stream);
	size_t len = 0;
	if (end != nullptr)
	{
		size_t room = size_t(end - *stream);
		const void *nul = memchr(text, 0, room);
		len = nul != nullptr ? size_t(static_cast<const char *>(nul) - text) : room;
		// An unterminated text ends the stream.
		*stream = nul != nullptr ? *stream + len + 1 : end;
	}
	else
	{
		len = strlen(text);
		*stream += len + 1;
	}
	if (len == 0 || text[0] != '\\' || pnum < 0 || pnum >= MAXPLAYERS)
	{
		return;
	}
	bool compact = len >= 2 && text[1] == '\\';
	TArray<FName> keys;
	if (compact)
	{
		SortedKeys(players[pnum].userinfo, keys);
	}
	size_t pos = compact ? 2 : 1;
	unsigned nextkey = 0;
	bool colorchanged = false;
	auto fieldEnd = [&](size_t from)
	{
		size_t i = from;
		while (i < len && text[i] != '\\')
		{
			++i;
		}
		return i;
	};
	while (pos <= len)
	{
		FName key;
		if (compact)
		{
			if (nextkey >= keys.Size())
			{
				break;
			}
			key = keys[nextkey++];
		}
		else
		{
			if (pos >= len)
			{
				break;
			}
			size_t keyend = fieldEnd(pos);
			if (keyend >= len)
			{
				break;		// a key with no value
			}
			key = FName(text + pos, keyend - pos, true);
			pos = keyend + 1;
		}
		size_t valend = fieldEnd(pos);
		FString value = D_UnescapeUserInfo(text + pos, valend - pos);
		if (key != NAME_None)
		{
			ApplyUserInfo(pnum, key, value, update, colorchanged);
		}
		pos = valend + 1;
	}
	if (colorchanged)
	{
		R_BuildPlayerTranslation(pnum);
		if (StatusBar != nullptr && StatusBar->CPlayer == &players[pnum])
		{
			StatusBar->AttachToPlayer(&players[pnum]);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Teams

bool FTeam::IsValidTeam(unsigned team) const
{
	return team < Teams.Size();
}

static FRandom pr_pickteam("PickRandomTeam");

int D_PickRandomTeam()
{
	if (Teams.Size() == 0)
	{
		return 255;
	}
	std::vector<int> counts(Teams.Size(), 0);
	int manned = 0;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		unsigned t = unsigned(players[i].userinfo.GetTeam());
		if (playeringame[i] && TeamLibrary.IsValidTeam(t) && counts[t]++ == 0)
		{
			++manned;
		}
	}
	if (manned < 2)
	{
		bool anyempty = false;
		for (int c : counts)
		{
			anyempty |= c == 0;
		}
		if (!anyempty)
		{
			return int(pr_pickteam() % Teams.Size());
		}
		// Draws until an empty team comes up; the draws are bounded, then the next empty team
		// after the last draw is taken, so a stream that keeps repeating cannot hang the game.
		unsigned t = 0;
		for (int tries = 0; tries < 64; ++tries)
		{
			t = pr_pickteam() % Teams.Size();
			if (counts[t] == 0)
			{
				return int(t);
			}
		}
		for (unsigned k = 1; k <= counts.size(); ++k)
		{
			unsigned next = (t + k) % unsigned(counts.size());
			if (counts[next] == 0)
			{
				return int(next);
			}
		}
		return int(t);
	}
	TArray<int> candidates;
	int fewest = INT_MAX;
	for (unsigned t = 0; t < counts.size(); ++t)
	{
		if (counts[t] == 0)
		{
			continue;
		}
		if (counts[t] < fewest)
		{
			fewest = counts[t];
			candidates.Clear();
		}
		if (counts[t] == fewest)
		{
			candidates.Push(int(t));
		}
	}
	return candidates.Size() == 1 ? candidates[0] : candidates[pr_pickteam() % candidates.Size()];
}

void UpdateTeam(int pnum, int newteam, bool update)
{
	if (pnum < 0 || pnum >= MAXPLAYERS)
	{
		return;
	}
	userinfo_t &info = players[pnum].userinfo;
	if ((dmflags2 & DF2_NO_TEAM_SWITCH) && (alwaysapplydmflags || deathmatch)
		&& TeamLibrary.IsValidTeam(unsigned(info.GetTeam())))
	{
		Printf("Team changing has been disabled!\n");
		return;
	}
	int oldteam = info.GetTeam();
	if (!TeamLibrary.IsValidTeam(unsigned(newteam)))
	{
		newteam = 255;
	}
	newteam = info.TeamChanged(newteam);
	if (update && oldteam != newteam)
	{
		if (TeamLibrary.IsValidTeam(unsigned(newteam)))
		{
			Printf("%s joined the %s team\n", info.GetName(), Teams[newteam].m_Name.GetChars());
		}
		else
		{
			Printf("%s is now a loner\n", info.GetName());
		}
	}
	R_BuildPlayerTranslation(pnum);
	if (StatusBar != nullptr && StatusBar->CPlayer == &players[pnum])
	{
		StatusBar->AttachToPlayer(&players[pnum]);
	}
	if (!TeamLibrary.IsValidTeam(unsigned(newteam)))
	{
		info.Team = 255;
	}
}

// ---------------------------------------------------------------------------------------------
// The savegame form

void WriteUserInfo(FArchive &arc, userinfo_t &info)
{
	// The serializers write the form of the version in force, which is older only in tests.
	if (SaveVersion < 4253)
	{
		char name[16] = {};
		strncpy(name, info.GetName(), sizeof(name));
		arc.Write(name, 16);
		BYTE teamnum = BYTE(info.Team);
		DWORD aim = DWORD(lrintf(info.aimdist * 11930464.f)), colour = info.Color, skinnum = DWORD(info.Skin);
		DWORD gendernum = DWORD(info.Gender), colourset = DWORD(info.ColorSet);
		bool neverswitch = info.NeverSwitch;
		arc << teamnum << aim << colour << skinnum << gendernum << neverswitch << colourset;
		return;
	}
	TArray<FName> keys;
	info.GetKeys(keys);
	for (FName key : keys)
	{
		arc.WriteName(userinfo_t::KeyText(key));
		FString value;
		switch (BuiltinKey(key))
		{
		case KEY_Skin:
		case KEY_PlayerClass:
			value = WrittenValue(info, key);
			break;
		default:
			value = info.GetValueText(key);
			break;
		}
		arc << value;
	}
	FName end = NAME_None;
	arc << end;
}

void ReadUserInfo(FArchive &arc, userinfo_t &info, FString &skin)
{
	skin = "";
	info.Reset();
	if (SaveVersion < 4253)
	{
		// The older fixed form.
		char name[17] = {};
		arc.Read(name, 16);
		BYTE teamnum = 0;
		DWORD aim = 0, colour = 0, skinnum = 0, gendernum = 0, colourset = 0;
		bool neverswitch = false;
		arc << teamnum << aim << colour << skinnum << gendernum << neverswitch << colourset;
		info.Name = BoundedName(name);
		info.Team = teamnum;
		info.aimdist = float(aim) / 11930464.f;
		info.Skin = int(skinnum);
		info.Gender = int(gendernum);
		info.NeverSwitch = neverswitch;
		info.ColorSet = int(colourset);
		info.ColorChanged(uint32_t(colour));
		return;
	}
	for (;;)
	{
		const char *keytext = arc.ReadName();
		if (keytext == nullptr)
		{
			break;
		}
		FName key(keytext);
		if (key == NAME_None)
		{
			break;
		}
		FString value;
		arc << value;
		if (!info.HasKey(key))
		{
			continue;
		}
		switch (BuiltinKey(key))
		{
		case KEY_Team: info.TeamChanged(ClampedDigits(value.GetChars())); break;
		case KEY_Skin: skin = value; break;
		case KEY_PlayerClass: info.PlayerClassChanged(value.GetChars()); break;
		default: info.SetValueText(key, value.GetChars()); break;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// playerinfo

static const char *GenderWord(int gender)
{
	return gender == 1 ? "female" : gender == 2 ? "other" : "male";
}

CCMD(playerinfo)
{
	if (argv.argc() < 2)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (playeringame[i])
			{
				Printf("%d. %s\n", i, players[i].userinfo.GetName());
			}
		}
		return;
	}
	int i = ClampedDigits(argv[1]);
	if (i < 0 || i >= MAXPLAYERS)
	{
		Printf("Bad player number\n");
		return;
	}
	if (!playeringame[i])
	{
		Printf(TEXTCOLOR_ORANGE "Player %d is not in the game\n", i);
		return;
	}
	const userinfo_t &info = players[i].userinfo;
	int teamnum = info.GetTeam();
	Printf("%20s: %s\n", "Name", info.GetName());
	Printf("%20s: %s (%d)\n", "Team", TeamLibrary.IsValidTeam(unsigned(teamnum)) ? Teams[teamnum].m_Name.GetChars() : "None", teamnum);
	Printf("%20s: %s (%d)\n", "Skin", unsigned(info.GetSkin()) < skins.Size() ? skins[info.GetSkin()].name : "", info.GetSkin());
	Printf("%20s: %s (%d)\n", "Gender", GenderWord(info.GetGender()), info.GetGender());
	Printf("%20s: %s (%d)\n", "PlayerClass", WrittenValue(info, FName("PlayerClass")).GetChars(), info.GetPlayerClassNum());
	TArray<FName> keys;
	info.GetKeys(keys);
	for (FName key : keys)
	{
		int builtin = BuiltinKey(key);
		if (builtin == KEY_Name || builtin == KEY_Team || builtin == KEY_Skin || builtin == KEY_Gender || builtin == KEY_PlayerClass)
		{
			continue;
		}
		Printf("%20s: %s\n", userinfo_t::KeyText(key), info.GetValueText(key).GetChars());
	}
	if (argv.argc() > 2 && players[i].mo != nullptr)
	{
		PrintMiscActorInfo(players[i].mo);
	}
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
	RGBtoHSV(color.GetRed() / 255.f, color.GetGreen() / 255.f, color.GetBlue() / 255.f, h, s, v);
	// In team play a team that keeps its own colour shows its hue, with a little of the player's
	// own saturation and brightness so that team mates stay apart.
	if (teamplay && player >= 0 && player < MAXPLAYERS)
	{
		int team = players[player].userinfo.GetTeam();
		if (TeamLibrary.IsValidTeam(unsigned(team)) && !Teams[team].GetAllowCustomPlayerColor())
		{
			PalEntry teamcolor = uint32_t(Teams[team].GetPlayerColor());
			float th, ts, tv;
			RGBtoHSV(teamcolor.GetRed() / 255.f, teamcolor.GetGreen() / 255.f, teamcolor.GetBlue() / 255.f, &th, &ts, &tv);
			*h = th;
			*s = std::clamp(*s * 0.15f + ts - 0.075f, 0.f, 1.f);
			*v = std::clamp(*v * 0.5f + tv - 0.25f, 0.f, 1.f);
			set = nullptr;
		}
	}
	if (colorset != nullptr) *colorset = set;
}

uint32_t D_GetPlayerRGB(int player)
{
	float h, s, v, r, g, b;
	D_GetPlayerColor(player, &h, &s, &v, nullptr);
	HSVtoRGB(&r, &g, &b, h, s, v);
	auto channel = [](float c) { return uint32_t(std::min(255, std::max(0, int(c * 255)))); };
	return 0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

int D_GetFragCount(int player)
{
	if (player < 0 || player >= MAXPLAYERS)
	{
		return 0;
	}
	int team = players[player].userinfo.GetTeam();
	if (!teamplay || !TeamLibrary.IsValidTeam(unsigned(team)))
	{
		return players[player].fragCount;
	}
	int count = 0;
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (playeringame[i] && players[i].userinfo.GetTeam() == team)
		{
			count += players[i].fragCount;
		}
	}
	return count;
}

// The autoaim angle a player's setting asks for, within what the server allows.
int userinfo_t::GetAimDist() const
{
	if (dmflags2 & DF2_NOAUTOAIM)
	{
		return 0;
	}
	float aim = aimdist;
	// A NaN is outside the range too.
	if (!(aim >= 0 && aim <= 35))
	{
		return 417566240;
	}
	return abs(int(lrintf(11930464.f * aim)));
}
