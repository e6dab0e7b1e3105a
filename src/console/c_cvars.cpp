// Console variables: the class family, conversions, the change rules and the global list.

#include <assert.h>
#include <algorithm>
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <string>
#include <unordered_map>

#include "c_cvars.h"
#include "c_cvarref.h"
#include "c_dispatch.h"
#include "c_tabcomplete.h"
#include "cmdlib.h"
#include "colormatcher.h"
#include "configfile.h"
#include "d_netinf.h"
#include "d_player.h"
#include "gamestat.h"
#include "m_clampint.h"
#include "qstrformat.h"
#include "v_video.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

FBaseCVar *CVars;
TArray<FLatchedValue> LatchedValues;

// The list owns the text of latched string values: what still waits at exit goes with it.
static struct FLatchedValuesOwner
{
	~FLatchedValuesOwner()
	{
		for (const FLatchedValue &latch : LatchedValues)
		{
			if (latch.Type == CVT_String)
			{
				delete[] const_cast<char *>(latch.Value.String);
			}
		}
		LatchedValues.Clear();
	}
} LatchedValuesOwner;
TArray<FCVarBackup> CVarBackups;

bool FBaseCVar::m_UseCallback;
bool FBaseCVar::m_DoNoSet;

// Every number-to-text conversion writes here; room for "%i", "%g" and a GUID's 38 characters.
static char cstrbuf[40];
// Filled by every text-to-GUID conversion.
static GUID cGUID;
static const char truestr[] = "true";
static const char falsestr[] = "false";

namespace
{

// Game code asks for variables by name on every tic, so names are found through a hash table
// rather than a walk of the list. The table follows the list's changes made here; when the head
// of the list moved behind its back (it is a plain global), it is made again from the list, the
// first variable of a name winning as in the list. Keys are the variables' own name texts.
struct FCaseHash
{
	size_t operator()(const char *s) const
	{
		size_t h = 2166136261u;
		for (; *s != 0; ++s)
		{
			h = (h ^ size_t(tolower((unsigned char)*s))) * 16777619u;
		}
		return h;
	}
};

struct FCaseEqual
{
	bool operator()(const char *a, const char *b) const
	{
		return strcasecmp(a, b) == 0;
	}
};

using FCVarTable = std::unordered_map<const char *, FBaseCVar *, FCaseHash, FCaseEqual>;

// Made on first use and never freed: static variables register and unregister around it from
// other files' constructors and destructors.
FCVarTable &NameTable()
{
	static FCVarTable *table = new FCVarTable;
	return *table;
}

FBaseCVar *TableHead;			// CVars as the table last saw it
unsigned ListGeneration = 1;	// changes whenever a name may find another variable

// Brings the table in line with the list when the list was swapped whole.
void SyncNameTable()
{
	if (TableHead == CVars)
	{
		return;
	}
	FCVarTable &table = NameTable();
	table.clear();
	for (FBaseCVar *var = CVars; var != nullptr; var = var->GetNext())
	{
		if (var->GetName() != nullptr)
		{
			table.emplace(var->GetName(), var);
		}
	}
	TableHead = CVars;
	ListGeneration++;
}

// The variable just put at the head of the list now answers for its name.
void TableAdd(FBaseCVar *var)
{
	// Only this variable is new when the table saw the list just below it: every static variable
	// registers this way at start-up, and rebuilding the table each time made that quadratic.
	if (TableHead == var->GetNext())
	{
		TableHead = CVars;
	}
	SyncNameTable();
	FCVarTable &table = NameTable();
	// Erased first: the key of an older entry is the older variable's name, freed with it.
	table.erase(var->GetName());
	table.emplace(var->GetName(), var);
	TableHead = CVars;
	ListGeneration++;
}

// The variable just left the list.
void TableRemove(FBaseCVar *var)
{
	FCVarTable &table = NameTable();
	auto it = table.find(var->GetName());
	if (it != table.end() && it->second == var)
	{
		table.erase(it);
	}
	TableHead = CVars;
	ListGeneration++;
}

UCVarValue ZeroValue()
{
	UCVarValue ret;
	memset(&ret, 0, sizeof(ret));
	return ret;
}

// Float to int without undefined behaviour: truncated toward zero, saturated at the int range,
// NaN as 0.
int FloatToInt(float value)
{
	return ClampToInt(value);
}

int HexDigit(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

uint32_t ReadHex(const char *text, int digits)
{
	uint32_t v = 0;
	for (int i = 0; i < digits; ++i)
	{
		v = (v << 4) | uint32_t(HexDigit(text[i]));
	}
	return v;
}

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" exactly.
bool ParseGUID(const char *text, GUID &guid)
{
	if (text == nullptr || strlen(text) != 38)
	{
		return false;
	}
	for (int i = 0; i < 38; ++i)
	{
		char c = text[i];
		bool ok;
		if (i == 0) ok = c == '{';
		else if (i == 9 || i == 14 || i == 19 || i == 24) ok = c == '-';
		else if (i == 37) ok = c == '}';
		else ok = HexDigit(c) >= 0;
		if (!ok)
		{
			return false;
		}
	}
	guid.Data1 = ReadHex(text + 1, 8);
	guid.Data2 = uint16_t(ReadHex(text + 10, 4));
	guid.Data3 = uint16_t(ReadHex(text + 15, 4));
	guid.Data4[0] = uint8_t(ReadHex(text + 20, 2));
	guid.Data4[1] = uint8_t(ReadHex(text + 22, 2));
	for (int i = 0; i < 6; ++i)
	{
		guid.Data4[2 + i] = uint8_t(ReadHex(text + 25 + i * 2, 2));
	}
	return true;
}

const char *IntToText(int value)
{
	mysnprintf(cstrbuf, sizeof(cstrbuf), "%i", value);
	return cstrbuf;
}

const char *FloatToText(float value)
{
	mysnprintf(cstrbuf, sizeof(cstrbuf), "%g", double(value));
	return cstrbuf;
}

int TextToInt(const char *text)
{
	if (text == nullptr)
	{
		return 0;
	}
	if (strcasecmp(text, "true") == 0)
	{
		return 1;
	}
	if (strcasecmp(text, "false") == 0)
	{
		return 0;
	}
	// 0xffffffff, as masks are written, is -1; one past either end saturates rather than wrapping
	// round to some small number.
	return ClampedDigitBits(text, 0);
}

// Drops the latched changes of a variable that goes away or gets a newer one.
void ForgetLatched(FBaseCVar *var)
{
	for (unsigned i = LatchedValues.Size(); i-- > 0; )
	{
		if (LatchedValues[i].Variable == var)
		{
			if (LatchedValues[i].Type == CVT_String)
			{
				delete[] const_cast<char *>(LatchedValues[i].Value.String);
			}
			LatchedValues.Delete(i);
		}
	}
}

// How deep the application of a server change that every node runs is nested (a callback it
// runs may assign again).
int SharedChangeDepth;

// Whether a change of a variable with these flags goes to every node as a net command instead of
// being made here. A callback's correction while every node applies a change is made here: every
// node makes the same one, and sending it would leave the uncorrected value in force meanwhile.
bool TravelsAsCommand(uint32_t flags)
{
	return (flags & CVF_SERVERINFO) && gamestate != GS_STARTUP && !demoplayback && SharedChangeDepth == 0;
}

bool ServerChangeRefused(const FBaseCVar *var)
{
	if (netgame && !players[consoleplayer].settingsController)
	{
		Printf("Only setting controllers can change %s\n", var->GetName());
		return true;
	}
	return false;
}

}

//==========================================================================
//
// FBaseCVar
//
//==========================================================================

FBaseCVar::FBaseCVar(const char *name, uint32_t flags, void (*callback)(FBaseCVar &))
	: Name(nullptr), Flags(0), m_Callback(nullptr), m_Invoker(nullptr), m_Next(nullptr)
{
	SetCallback(callback);
	if (name != nullptr)
	{
		Name = copystring(name);
	}
	// The subclass registers once it holds a value; keep the flags until then.
	Flags = flags;
}

FBaseCVar::FBaseCVar(const FBaseCVar &)
{
	I_FatalError("Use of cvar copy constructor");
}

void FBaseCVar::Register(uint32_t flags)
{
	if (Name == nullptr)
	{
		Flags = flags | CVF_ISDEFAULT;
		return;
	}

	FBaseCVar *prev;
	FBaseCVar *old = FindCVar(Name, &prev);

	C_AddTabCommand(Name);
	m_Next = CVars;
	CVars = this;
	TableAdd(this);

	if (old != nullptr)
	{
		// Take over the old variable's value, then drop it. The list now starts with this one,
		// so the old one's predecessor is found again.
		ECVarType type;
		UCVarValue value = old->GetFavoriteRep(&type);
		ForceSet(value, type);

		for (prev = this; prev != nullptr && prev->m_Next != old; prev = prev->m_Next)
		{
		}
		if (prev != nullptr)
		{
			prev->m_Next = old->m_Next;
		}
		old->m_Next = nullptr;
		if (old->Flags & CVF_CREATED)
		{
			delete old;
		}
		// A static variable stays alive, out of the list; its own destructor finishes it at exit.
		Flags = flags;
	}
	else
	{
		Flags = flags | CVF_ISDEFAULT;
	}
}

FBaseCVar::~FBaseCVar()
{
	ForgetLatched(this);
	if (Name != nullptr)
	{
		FBaseCVar *prev;
		FBaseCVar *var = FindCVar(Name, &prev);
		if (var == this)
		{
			if (prev != nullptr)
			{
				prev->m_Next = m_Next;
			}
			else
			{
				CVars = m_Next;
			}
			TableRemove(this);
		}
		C_RemoveTabCommand(Name);
		delete[] Name;
		Name = nullptr;
	}
}

void FBaseCVar::Callback()
{
	if (m_Invoker != nullptr)
	{
		m_Invoker(m_Callback, *this);
	}
}

void FBaseCVar::ForceSet(UCVarValue value, ECVarType type, bool nouserinfosend)
{
	DoSet(value, type);
	if ((Flags & CVF_USERINFO) && !nouserinfosend && !(Flags & CVF_LOCAL))
	{
		D_UserInfoChanged(this);
	}
	if (m_UseCallback)
	{
		Callback();
	}
	Flags &= ~CVF_ISDEFAULT;
}

void FBaseCVar::ForceSetShared(UCVarValue value, ECVarType type)
{
	// A callback may end in an error; the depth is put back all the same.
	struct FDepth
	{
		FDepth() { ++SharedChangeDepth; }
		~FDepth() { --SharedChangeDepth; }
	} depth;
	ForceSet(value, type);
}

void FBaseCVar::SetGenericRep(UCVarValue value, ECVarType type)
{
	if ((Flags & CVF_NOSET) && m_DoNoSet)
	{
		return;
	}
	// Text from outside data may not change what the settings file keeps, through a command
	// that sets a setting of its own (bumpgamma, sizeup, reset2defaults) as little as directly.
	// Settings an add-on defined itself are its own to change from its menus.
	if (UnsafeExecutionContext && !OutsideDataMaySet())
	{
		Printf("Refused \"%s\": it cannot be set from %s\n", Name, UnsafeExecutionOrigin);
		return;
	}
	if ((Flags & CVF_LATCH) && gamestate != GS_FULLCONSOLE && gamestate != GS_STARTUP)
	{
		// Only the newest change waits for the next game.
		ForgetLatched(this);
		FLatchedValue latch;
		latch.Variable = this;
		latch.Type = type;
		if (type != CVT_String)
		{
			latch.Value = value;
		}
		else
		{
			latch.Value.String = copystring(value.String != nullptr ? value.String : "");
		}
		LatchedValues.Push(latch);
		return;
	}
	if (!TravelsAsCommand(Flags))
	{
		ForceSet(value, type);
		return;
	}
	if (!ServerChangeRefused(this))
	{
		D_SendServerInfoChange(this, value, type);
	}
}

void FBaseCVar::CmdSet(const char *newval)
{
	UCVarValue val;
	val.String = newval;
	SetGenericRep(val, CVT_String);

	if (Flags & CVF_NOSET)
	{
		Printf("%s is write protected.\n", Name);
	}
	else if (Flags & CVF_LATCH)
	{
		Printf("%s will be changed for next game.\n", Name);
	}
}

void FBaseCVar::ResetToDefault()
{
	if (Flags & CVF_ISDEFAULT)
	{
		return;
	}
	ECVarType type;
	UCVarValue val = GetFavoriteRepDefault(&type);
	SetGenericRep(val, type);
	Flags |= CVF_ISDEFAULT;
}

//==========================================================================
//
// Conversions
//
//==========================================================================

bool FBaseCVar::ToBool(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVT_Bool:
		return value.Bool;
	case CVT_Int:
		return value.Int != 0;
	case CVT_Float:
		return value.Float != 0.f;	// NaN counts as true
	case CVT_String:
		if (value.String != nullptr && strcasecmp(value.String, "true") == 0)
		{
			return true;
		}
		if (value.String != nullptr && strcasecmp(value.String, "false") == 0)
		{
			return false;
		}
		return TextToInt(value.String) != 0;
	default:
		return false;
	}
}

int FBaseCVar::ToInt(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVT_Bool:
		return value.Bool ? 1 : 0;
	case CVT_Int:
		return value.Int;
	case CVT_Float:
		return FloatToInt(value.Float);
	case CVT_String:
		return TextToInt(value.String);
	default:
		return 0;
	}
}

float FBaseCVar::ToFloat(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVT_Bool:
		return value.Bool ? 1.f : 0.f;
	case CVT_Int:
		return float(value.Int);
	case CVT_Float:
		return value.Float;
	case CVT_String:
		return value.String != nullptr ? float(strtod(value.String, nullptr)) : 0.f;
	default:
		return 0.f;
	}
}

bool FBaseCVar::RefusesNonFinite(UCVarValue value, ECVarType type) const
{
	if (GetRealType() == CVT_Float && !isfinite(ToFloat(value, type)))
	{
		Printf("%s is not changed: its new value is no finite number\n", Name);
		return true;
	}
	return false;
}

const char *FBaseCVar::ToString(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVT_Bool:
		return value.Bool ? truestr : falsestr;
	case CVT_Int:
		return IntToText(value.Int);
	case CVT_Float:
		return FloatToText(value.Float);
	case CVT_String:
		return value.String != nullptr ? value.String : "";
	case CVT_GUID:
		if (value.pGUID == nullptr)
		{
			return "<huh?>";
		}
		FormatGUID(cstrbuf, sizeof(cstrbuf), *value.pGUID);
		return cstrbuf;
	default:
		return "<huh?>";
	}
}

const GUID *FBaseCVar::ToGUID(UCVarValue value, ECVarType type)
{
	if (type == CVT_String)
	{
		return ParseGUID(value.String, cGUID) ? &cGUID : nullptr;
	}
	if (type == CVT_GUID)
	{
		return value.pGUID;
	}
	return nullptr;
}

UCVarValue FBaseCVar::FromBool(bool value, ECVarType type)
{
	UCVarValue ret = ZeroValue();
	switch (type)
	{
	case CVT_Bool: ret.Bool = value; break;
	case CVT_Int: ret.Int = value; break;
	case CVT_Float: ret.Float = value; break;
	case CVT_String: ret.String = value ? truestr : falsestr; break;
	default: break;
	}
	return ret;
}

UCVarValue FBaseCVar::FromInt(int value, ECVarType type)
{
	UCVarValue ret = ZeroValue();
	switch (type)
	{
	case CVT_Bool: ret.Bool = value != 0; break;
	case CVT_Int: ret.Int = value; break;
	case CVT_Float: ret.Float = float(value); break;
	case CVT_String: ret.String = IntToText(value); break;
	default: break;
	}
	return ret;
}

UCVarValue FBaseCVar::FromFloat(float value, ECVarType type)
{
	UCVarValue ret = ZeroValue();
	switch (type)
	{
	case CVT_Bool: ret.Bool = value != 0.f; break;
	case CVT_Int: ret.Int = FloatToInt(value); break;
	case CVT_Float: ret.Float = value; break;
	case CVT_String: ret.String = FloatToText(value); break;
	default: break;
	}
	return ret;
}

UCVarValue FBaseCVar::FromString(const char *value, ECVarType type)
{
	UCVarValue in;
	in.String = value;
	UCVarValue ret = ZeroValue();
	switch (type)
	{
	case CVT_Bool: ret.Bool = ToBool(in, CVT_String); break;
	case CVT_Int: ret.Int = ToInt(in, CVT_String); break;
	case CVT_Float: ret.Float = ToFloat(in, CVT_String); break;
	case CVT_String: ret.String = value; break;
	case CVT_GUID: ret.pGUID = ToGUID(in, CVT_String); break;
	default: break;
	}
	return ret;
}

UCVarValue FBaseCVar::FromGUID(const GUID &value, ECVarType type)
{
	UCVarValue ret = ZeroValue();
	switch (type)
	{
	case CVT_String:
		FormatGUID(cstrbuf, sizeof(cstrbuf), value);
		ret.String = cstrbuf;
		break;
	case CVT_GUID:
		ret.pGUID = &value;
		break;
	default:
		break;
	}
	return ret;
}

//==========================================================================
//
// Start-up switches and list-wide operations
//
//==========================================================================

void FBaseCVar::EnableNoSet()
{
	m_DoNoSet = true;
}

void FBaseCVar::EnableCallbacks()
{
	m_UseCallback = true;
	for (FBaseCVar *cvar = CVars; cvar != nullptr; cvar = cvar->m_Next)
	{
		if (!(cvar->Flags & CVF_NOSTARTCALL))
		{
			cvar->Callback();
		}
	}
}

void FBaseCVar::DisableCallbacks()
{
	m_UseCallback = false;
}

void FBaseCVar::ResetColors()
{
	for (FBaseCVar *cvar = CVars; cvar != nullptr; cvar = cvar->m_Next)
	{
		if (cvar->GetRealType() == CVT_Color)
		{
			cvar->DoSet(cvar->GetGenericRep(CVT_Int), CVT_Int);
		}
	}
}

void FBaseCVar::ListVars(const char *filter, bool plain)
{
	int count = 0;
	for (FBaseCVar *var = CVars; var != nullptr; var = var->m_Next)
	{
		if (!CheckWildcards(filter, var->GetName()))
		{
			continue;
		}
		uint32_t flags = var->GetFlags();
		if (plain)
		{
			if (flags & CVF_UNSETTABLE)
			{
				continue;
			}
			++count;
			Printf("%s : %s\n", var->GetName(), var->GetGenericRep(CVT_String).String);
		}
		else
		{
			++count;
			Printf("%c%c%c%c%c %s = %s\n",
				flags & CVF_ARCHIVE ? 'A' : ' ',
				flags & CVF_USERINFO ? 'U' : flags & CVF_SERVERINFO ? 'S' : flags & CVF_CREATED ? 'C' : ' ',
				flags & CVF_NOSET ? '-' : flags & CVF_LATCH ? 'L' : flags & CVF_UNSETTABLE ? '*' : ' ',
				flags & CVF_MOD ? 'M' : ' ',
				flags & CVF_LOCAL ? 'X' : ' ',
				var->GetName(),
				var->GetGenericRep(CVT_String).String);
		}
	}
	Printf("%d cvars\n", count);
}

FBaseCVar *FindCVar(const char *var_name, FBaseCVar **prev)
{
	if (prev != nullptr)
	{
		*prev = nullptr;
	}
	if (var_name == nullptr)
	{
		return nullptr;
	}
	SyncNameTable();
	FCVarTable &table = NameTable();
	auto it = table.find(var_name);
	if (it == table.end())
	{
		return nullptr;
	}
	FBaseCVar *found = it->second;
	if (prev != nullptr)
	{
		for (FBaseCVar *var = CVars; var != nullptr && var != found; var = var->m_Next)
		{
			*prev = var;
		}
	}
	return found;
}

FBaseCVar *FindCVarSub(const char *var_name, int namelen)
{
	if (var_name == nullptr || namelen < 0)
	{
		return nullptr;
	}
	// A null within the first namelen characters matches no name that long.
	if (strnlen(var_name, size_t(namelen)) < size_t(namelen))
	{
		return nullptr;
	}
	return FindCVar(std::string(var_name, size_t(namelen)).c_str(), nullptr);
}

unsigned C_CVarListGeneration()
{
	SyncNameTable();
	return ListGeneration;
}

FBaseCVar *FCVarRef::Get()
{
	unsigned generation = C_CVarListGeneration();
	if (generation != Generation)
	{
		Var = FindCVar(Name, nullptr);
		Generation = generation;
	}
	return Var;
}

int FCVarRef::GetInt()
{
	FBaseCVar *var = Get();
	return var != nullptr ? var->GetGenericRep(CVT_Int).Int : 0;
}

FBaseCVar *cvar_set(const char *var_name, const char *val)
{
	FBaseCVar *var = FindCVar(var_name, nullptr);
	if (var != nullptr)
	{
		UCVarValue value;
		value.String = val;
		var->SetGenericRep(value, CVT_String);
	}
	return var;
}

FBaseCVar *cvar_forceset(const char *var_name, const char *val)
{
	FBaseCVar *var = FindCVar(var_name, nullptr);
	if (var != nullptr)
	{
		UCVarValue value;
		value.String = val;
		var->ForceSet(value, CVT_String);
	}
	return var;
}

FBaseCVar *C_CreateCVar(const char *var_name, ECVarType var_type, uint32_t flags)
{
	assert(FindCVar(var_name, nullptr) == nullptr);
	flags |= CVF_CREATED;
	switch (var_type)
	{
	case CVT_Bool: return new FBoolCVar(var_name, false, flags);
	case CVT_Int: return new FIntCVar(var_name, 0, flags);
	case CVT_Float: return new FFloatCVar(var_name, 0.f, flags);
	case CVT_String: return new FStringCVar(var_name, nullptr, flags);
	case CVT_Color: return new FColorCVar(var_name, 0, flags);
	default: return nullptr;
	}
}

void UnlatchCVars()
{
	FLatchedValue var;
	while (LatchedValues.Pop(var))
	{
		uint32_t oldflags = var.Variable->Flags;
		var.Variable->Flags &= ~(CVF_LATCH | CVF_SERVERINFO);
		var.Variable->SetGenericRep(var.Value, var.Type);
		if (var.Type == CVT_String)
		{
			delete[] const_cast<char *>(var.Value.String);
		}
		// The flags come back as they were, except that a value changed now is no longer the
		// default: a reset must still find something to undo.
		var.Variable->Flags = (oldflags & ~CVF_ISDEFAULT) | (var.Variable->Flags & CVF_ISDEFAULT);
	}
}

void DestroyCVarsFlagged(uint32_t flags)
{
	FBaseCVar *var = CVars;
	while (var != nullptr)
	{
		FBaseCVar *next = var->m_Next;
		if (var->Flags & flags)
		{
			if (var->Flags & CVF_CREATED)
			{
				delete var;
			}
			else
			{
				// A static variable cannot be freed; take it out of the list, its destructor
				// runs at exit.
				FBaseCVar *prev;
				if (FindCVar(var->Name, &prev) == var)
				{
					(prev != nullptr ? prev->m_Next : CVars) = next;
					TableRemove(var);
				}
				var->m_Next = nullptr;
				ForgetLatched(var);
			}
		}
		var = next;
	}
}

void C_SetCVarsToDefaults()
{
	for (FBaseCVar *cvar = CVars; cvar != nullptr; cvar = cvar->m_Next)
	{
		if (cvar->Flags & CVF_ARCHIVE)
		{
			ECVarType type;
			UCVarValue val = cvar->GetFavoriteRepDefault(&type);
			cvar->SetGenericRep(val, type);
		}
	}
}

//==========================================================================
//
// FBoolCVar
//
//==========================================================================

FBoolCVar::FBoolCVar(const char *name, bool def, uint32_t flags, void (*callback)(FBoolCVar &))
	: FBaseCVar(name, 0, nullptr), Value(def), DefaultValue(def)
{
	SetCallback(callback);
	Register(flags);
}

ECVarType FBoolCVar::GetRealType() const
{
	return CVT_Bool;
}

UCVarValue FBoolCVar::GetGenericRep(ECVarType type) const
{
	return FromBool(Value, type);
}

UCVarValue FBoolCVar::GetFavoriteRep(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Bool;
	ret.Bool = Value;
	return ret;
}

UCVarValue FBoolCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromBool(DefaultValue, type);
}

UCVarValue FBoolCVar::GetFavoriteRepDefault(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Bool;
	ret.Bool = DefaultValue;
	return ret;
}

void FBoolCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	DefaultValue = ToBool(value, type);
	if (Flags & CVF_ISDEFAULT)
	{
		SetGenericRep(value, type);
		Flags |= CVF_ISDEFAULT;
	}
}

void FBoolCVar::DoSet(UCVarValue value, ECVarType type)
{
	Value = ToBool(value, type);
}

//==========================================================================
//
// FIntCVar
//
//==========================================================================

FIntCVar::FIntCVar(const char *name, int def, uint32_t flags, void (*callback)(FIntCVar &))
	: FBaseCVar(name, 0, nullptr), Value(def), DefaultValue(def)
{
	SetCallback(callback);
	Register(flags);
}

FIntCVar::FIntCVar(const char *name, int def, uint32_t flags, bool registernow)
	: FBaseCVar(name, 0, nullptr), Value(def), DefaultValue(def)
{
	if (registernow)
	{
		Register(flags);
	}
}

ECVarType FIntCVar::GetRealType() const
{
	return CVT_Int;
}

UCVarValue FIntCVar::GetGenericRep(ECVarType type) const
{
	return FromInt(Value, type);
}

UCVarValue FIntCVar::GetFavoriteRep(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Int;
	ret.Int = Value;
	return ret;
}

UCVarValue FIntCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromInt(DefaultValue, type);
}

UCVarValue FIntCVar::GetFavoriteRepDefault(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Int;
	ret.Int = DefaultValue;
	return ret;
}

void FIntCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	DefaultValue = ToInt(value, type);
	if (Flags & CVF_ISDEFAULT)
	{
		SetGenericRep(value, type);
		Flags |= CVF_ISDEFAULT;
	}
}

void FIntCVar::DoSet(UCVarValue value, ECVarType type)
{
	Value = ToInt(value, type);
}

//==========================================================================
//
// FFloatCVar
//
//==========================================================================

FFloatCVar::FFloatCVar(const char *name, float def, uint32_t flags, void (*callback)(FFloatCVar &))
	: FBaseCVar(name, 0, nullptr), Value(def), DefaultValue(def)
{
	SetCallback(callback);
	Register(flags);
}

ECVarType FFloatCVar::GetRealType() const
{
	return CVT_Float;
}

UCVarValue FFloatCVar::GetGenericRep(ECVarType type) const
{
	return FromFloat(Value, type);
}

UCVarValue FFloatCVar::GetFavoriteRep(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Float;
	ret.Float = Value;
	return ret;
}

UCVarValue FFloatCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromFloat(DefaultValue, type);
}

UCVarValue FFloatCVar::GetFavoriteRepDefault(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Float;
	ret.Float = DefaultValue;
	return ret;
}

void FFloatCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	DefaultValue = ToFloat(value, type);
	if (Flags & CVF_ISDEFAULT)
	{
		SetGenericRep(value, type);
		Flags |= CVF_ISDEFAULT;
	}
}

void FFloatCVar::DoSet(UCVarValue value, ECVarType type)
{
	Value = ToFloat(value, type);
}

//==========================================================================
//
// FStringCVar
//
//==========================================================================

FStringCVar::FStringCVar(const char *name, const char *def, uint32_t flags, void (*callback)(FStringCVar &))
	: FBaseCVar(name, 0, nullptr)
{
	DefaultValue = copystring(def != nullptr ? def : "");
	Value = copystring(DefaultValue);
	SetCallback(callback);
	Register(flags);
}

FStringCVar::~FStringCVar()
{
	delete[] DefaultValue;
	delete[] Value;
	DefaultValue = Value = nullptr;
}

ECVarType FStringCVar::GetRealType() const
{
	return CVT_String;
}

UCVarValue FStringCVar::GetGenericRep(ECVarType type) const
{
	return FromString(Value, type);
}

UCVarValue FStringCVar::GetFavoriteRep(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_String;
	ret.String = Value;
	return ret;
}

UCVarValue FStringCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromString(DefaultValue, type);
}

UCVarValue FStringCVar::GetFavoriteRepDefault(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_String;
	ret.String = DefaultValue;
	return ret;
}

void FStringCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	ReplaceString(&DefaultValue, ToString(value, type));
	if (Flags & CVF_ISDEFAULT)
	{
		SetGenericRep(value, type);
		Flags |= CVF_ISDEFAULT;
	}
}

void FStringCVar::DoSet(UCVarValue value, ECVarType type)
{
	ReplaceString(&Value, ToString(value, type));
}

//==========================================================================
//
// FColorCVar
//
//==========================================================================

FColorCVar::FColorCVar(const char *name, int def, uint32_t flags, void (*callback)(FColorCVar &))
	: FIntCVar(name, def, flags, false), Index(0)
{
	SetCallback(callback);
	Register(flags);
}

ECVarType FColorCVar::GetRealType() const
{
	return CVT_Color;
}

UCVarValue FColorCVar::GetGenericRep(ECVarType type) const
{
	return FromInt2(Value, type);
}

UCVarValue FColorCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromInt2(DefaultValue, type);
}

void FColorCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	DefaultValue = ToInt2(value, type);
	if (Flags & CVF_ISDEFAULT)
	{
		SetGenericRep(value, type);
		Flags |= CVF_ISDEFAULT;
	}
}

void FColorCVar::DoSet(UCVarValue value, ECVarType type)
{
	Value = ToInt2(value, type);
	if (screen != nullptr)
	{
		Index = ColorMatcher.Pick((Value >> 16) & 0xff, (Value >> 8) & 0xff, Value & 0xff);
	}
}

UCVarValue FColorCVar::FromInt2(int value, ECVarType type)
{
	if (type == CVT_String)
	{
		UCVarValue ret;
		mysnprintf(cstrbuf, sizeof(cstrbuf), "%02x %02x %02x",
			(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
		ret.String = cstrbuf;
		return ret;
	}
	return FromInt(value, type);
}

int FColorCVar::ToInt2(UCVarValue value, ECVarType type)
{
	if (type == CVT_String)
	{
		const char *text = value.String != nullptr ? value.String : "";
		FString named;
		if (screen != nullptr)
		{
			named = V_GetColorStringByName(text);
			if (named.IsNotEmpty())
			{
				text = named.GetChars();
			}
		}
		return V_GetColorFromString(nullptr, text);
	}
	return ToInt(value, type);
}

//==========================================================================
//
// FGUIDCVar
//
//==========================================================================

FGUIDCVar::FGUIDCVar(const char *name, const GUID *def, uint32_t flags, void (*callback)(FGUIDCVar &))
	: FBaseCVar(name, 0, nullptr)
{
	if (def != nullptr)
	{
		DefaultValue = *def;
	}
	else
	{
		memset(&DefaultValue, 0, sizeof(DefaultValue));
	}
	Value = DefaultValue;
	SetCallback(callback);
	Register(flags);
}

ECVarType FGUIDCVar::GetRealType() const
{
	return CVT_GUID;
}

UCVarValue FGUIDCVar::GetGenericRep(ECVarType type) const
{
	return FromGUID(Value, type);
}

UCVarValue FGUIDCVar::GetFavoriteRep(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_GUID;
	ret.pGUID = &Value;
	return ret;
}

UCVarValue FGUIDCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromGUID(DefaultValue, type);
}

UCVarValue FGUIDCVar::GetFavoriteRepDefault(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_GUID;
	ret.pGUID = &DefaultValue;
	return ret;
}

void FGUIDCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	const GUID *guid = ToGUID(value, type);
	if (guid != nullptr)
	{
		// Copy first: the value may be the shared cGUID, which the next conversion overwrites.
		DefaultValue = *guid;
		if (Flags & CVF_ISDEFAULT)
		{
			UCVarValue def;
			def.pGUID = &DefaultValue;
			SetGenericRep(def, CVT_GUID);
			Flags |= CVF_ISDEFAULT;
		}
	}
}

void FGUIDCVar::DoSet(UCVarValue value, ECVarType type)
{
	const GUID *guid = ToGUID(value, type);
	if (guid != nullptr)
	{
		Value = *guid;
	}
}

//==========================================================================
//
// FFlagCVar
//
//==========================================================================

FFlagCVar::FFlagCVar(const char *name, FIntCVar &realvar, uint32_t bitval)
	: FBaseCVar(name, 0, nullptr), ValueVar(realvar), BitVal(bitval)
{
	int bit;

	assert(bitval != 0);

	for (bit = 0; bit < 31 && !(bitval & (1u << bit)); ++bit)
	{
	}
	BitNum = bit;
	assert((1u << BitNum) == BitVal);
	Register(0);
	Flags &= ~CVF_ISDEFAULT;
}

ECVarType FFlagCVar::GetRealType() const
{
	return CVT_Bits;
}

UCVarValue FFlagCVar::GetGenericRep(ECVarType type) const
{
	return FromBool((uint32_t(ValueVar.Value) & BitVal) != 0, type);
}

UCVarValue FFlagCVar::GetFavoriteRep(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Bool;
	ret.Bool = (uint32_t(ValueVar.Value) & BitVal) != 0;
	return ret;
}

UCVarValue FFlagCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromBool((uint32_t(ValueVar.DefaultValue) & BitVal) != 0, type);
}

UCVarValue FFlagCVar::GetFavoriteRepDefault(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Bool;
	ret.Bool = (uint32_t(ValueVar.DefaultValue) & BitVal) != 0;
	return ret;
}

void FFlagCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	bool newdef = ToBool(value, type);
	UCVarValue def;
	def.Int = int(newdef ? uint32_t(ValueVar.DefaultValue) | BitVal : uint32_t(ValueVar.DefaultValue) & ~BitVal);
	ValueVar.SetGenericRepDefault(def, CVT_Int);
}

void FFlagCVar::DoSet(UCVarValue value, ECVarType type)
{
	bool newval = ToBool(value, type);

	if (TravelsAsCommand(ValueVar.GetFlags()))
	{
		if (ServerChangeRefused(this))
		{
			return;
		}
		D_SendServerFlagChange(&ValueVar, BitNum, newval);
	}
	else
	{
		UCVarValue val;
		val.Int = int(newval ? uint32_t(ValueVar.Value) | BitVal : uint32_t(ValueVar.Value) & ~BitVal);
		ValueVar.SetGenericRep(val, CVT_Int);
	}
}

//==========================================================================
//
// FMaskCVar
//
//==========================================================================

FMaskCVar::FMaskCVar(const char *name, FIntCVar &realvar, uint32_t bitval)
	: FBaseCVar(name, 0, nullptr), ValueVar(realvar), BitVal(bitval)
{
	int bit;

	assert(bitval != 0);

	for (bit = 0; bit < 31 && !(bitval & (1u << bit)); ++bit)
	{
	}
	BitNum = bit;
	Register(0);
	Flags &= ~CVF_ISDEFAULT;
}

ECVarType FMaskCVar::GetRealType() const
{
	return CVT_Bits;
}

UCVarValue FMaskCVar::GetGenericRep(ECVarType type) const
{
	return FromInt(int((uint32_t(ValueVar.Value) & BitVal) >> BitNum), type);
}

UCVarValue FMaskCVar::GetFavoriteRep(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Int;
	ret.Int = int((uint32_t(ValueVar.Value) & BitVal) >> BitNum);
	return ret;
}

UCVarValue FMaskCVar::GetGenericRepDefault(ECVarType type) const
{
	return FromInt(int((uint32_t(ValueVar.DefaultValue) & BitVal) >> BitNum), type);
}

UCVarValue FMaskCVar::GetFavoriteRepDefault(ECVarType *type) const
{
	UCVarValue ret;
	*type = CVT_Int;
	ret.Int = int((uint32_t(ValueVar.DefaultValue) & BitVal) >> BitNum);
	return ret;
}

void FMaskCVar::SetGenericRepDefault(UCVarValue value, ECVarType type)
{
	uint32_t n = (uint32_t(ToInt(value, type)) << BitNum) & BitVal;
	UCVarValue def;
	def.Int = int((uint32_t(ValueVar.DefaultValue) & ~BitVal) | n);
	ValueVar.SetGenericRepDefault(def, CVT_Int);
}

void FMaskCVar::DoSet(UCVarValue value, ECVarType type)
{
	uint32_t n = (uint32_t(ToInt(value, type)) << BitNum) & BitVal;

	if (TravelsAsCommand(ValueVar.GetFlags()))
	{
		if (ServerChangeRefused(this))
		{
			return;
		}
		for (int i = 0; i < 32; ++i)
		{
			if (BitVal & (1u << i))
			{
				D_SendServerFlagChange(&ValueVar, i, !!(n & (1u << i)));
			}
		}
	}
	else
	{
		UCVarValue val;
		val.Int = int((uint32_t(ValueVar.Value) & ~BitVal) | n);
		ValueVar.SetGenericRep(val, CVT_Int);
	}
}

//==========================================================================
//
// Saving and transfer
//
//==========================================================================

// The flags that decide which settings-file section a variable is written to.
static const uint32_t CVF_SETTINGSMASK = CVF_ARCHIVE | CVF_USERINFO | CVF_SERVERINFO | CVF_CREATED |
	CVF_GLOBAL | CVF_NOSAVE | CVF_MOD;

void C_ArchiveCVars(FConfigFile *f, uint32_t filter)
{
	// Every caller writes into a section it has just emptied, and no two variables share a name,
	// so each one is added without searching the section for its key first: with hundreds of
	// variables that search was most of the time taken to save the settings.
	for (FBaseCVar *cvar = CVars; cvar != nullptr; cvar = cvar->m_Next)
	{
		if ((cvar->Flags & CVF_SETTINGSMASK) == filter)
		{
			f->SetValueForKey(cvar->GetName(), cvar->GetGenericRep(CVT_String).String, true);
		}
	}
}

static bool CompareCVarNames(FBaseCVar *a, FBaseCVar *b)
{
	return strcmp(a->GetName(), b->GetName()) < 0;
}

void FilterCompactCVars(TArray<FBaseCVar *> &cvars, uint32_t filter)
{
	cvars.Clear();
	for (FBaseCVar *cvar = CVars; cvar != nullptr; cvar = cvar->m_Next)
	{
		if ((cvar->Flags & filter) && !(cvar->Flags & CVF_LOCAL))
		{
			cvars.Push(cvar);
		}
	}
	if (cvars.Size() > 1)
	{
		std::stable_sort(&cvars[0], &cvars[0] + cvars.Size(), CompareCVarNames);
	}
}

FString C_GetMassCVarString(uint32_t filter, bool compact)
{
	FString dump;

	if (compact)
	{
		TArray<FBaseCVar *> cvars;
		dump.AppendFormat("\\\\%ux", filter);
		FilterCompactCVars(cvars, filter);
		for (unsigned i = cvars.Size(); i-- > 0; )
		{
			// Values pair with variables by position, so every variable needs one: a value with
			// a backslash goes only up to it, or the values after it would land one place off.
			const char *value = cvars[i]->GetGenericRep(CVT_String).String;
			const char *cut = strchr(value, '\\');
			dump << '\\';
			dump.AppendCStrPart(value, cut != nullptr ? size_t(cut - value) : strlen(value));
		}
	}
	else
	{
		for (FBaseCVar *cvar = CVars; cvar != nullptr; cvar = cvar->GetNext())
		{
			if ((cvar->GetFlags() & filter) && !(cvar->GetFlags() & (CVF_NOSAVE | CVF_LOCAL)))
			{
				// A value with a backslash would be read as names and values of its own and
				// shift every pair after it; the variable is left out, keeping its value on reading.
				const char *value = cvar->GetGenericRep(CVT_String).String;
				if (strchr(value, '\\') == nullptr)
				{
					dump << '\\' << cvar->GetName() << '\\' << value;
				}
			}
		}
	}
	return dump;
}

void C_WriteCVars(uint8_t **demo_p, uint32_t filter, bool compact)
{
	FString dump = C_GetMassCVarString(filter, compact);
	size_t dumplen = dump.Len() + 1;	// with the terminating NUL
	memcpy(*demo_p, dump.GetChars(), dumplen);
	*demo_p += dumplen;
}

void C_ReadCVars(uint8_t **demo_p, uint32_t filter, const uint8_t *end)
{
	const char *start = reinterpret_cast<const char *>(*demo_p);
	size_t len;
	if (end != nullptr)
	{
		if (reinterpret_cast<const uint8_t *>(start) >= end)
		{
			return;
		}
		size_t room = size_t(end - reinterpret_cast<const uint8_t *>(start));
		const void *nul = memchr(start, 0, room);
		len = nul != nullptr ? size_t(static_cast<const char *>(nul) - start) : room;
	}
	else
	{
		len = strlen(start);
	}
	if (len == 0 || start[0] != '\\')
	{
		return;
	}

	// Work on a copy: the stream may be read-only, and a text cut by end has no terminator.
	FString text(start, len);
	const char *ptr = text.GetChars();
	const char *textend = ptr + len;

	if (ptr[1] == '\\')
	{
		// Values only, paired with the variables by position.
		ptr += 2;
		char *digitsend;
		unsigned long mask = strtoul(ptr, &digitsend, 10);
		// A mask with flags that this stream may not carry selects the wrong set of variables:
		// refuse the whole text.
		if (*digitsend == 'x' && mask <= 0xffffffffu && (mask & ~uint64_t(filter)) == 0)
		{
			TArray<FBaseCVar *> cvars;
			FilterCompactCVars(cvars, uint32_t(mask));
			ptr = digitsend + 1;
			for (unsigned i = cvars.Size(); i-- > 0 && ptr < textend; )
			{
				if (*ptr != '\\')
				{
					break;
				}
				ptr++;
				const char *valend = static_cast<const char *>(memchr(ptr, '\\', size_t(textend - ptr)));
				bool more = valend != nullptr;
				if (!more)
				{
					valend = textend;
				}
				FString value(ptr, size_t(valend - ptr));
				UCVarValue val;
				val.String = value.GetChars();
				if (!cvars[i]->RefusesNonFinite(val, CVT_String))
				{
					cvars[i]->ForceSet(val, CVT_String);
				}
				ptr = valend;
				if (!more)
				{
					break;
				}
			}
		}
	}
	else
	{
		ptr++;
		while (ptr < textend)
		{
			const char *nameend = static_cast<const char *>(memchr(ptr, '\\', size_t(textend - ptr)));
			if (nameend == nullptr)
			{
				break;
			}
			FString name(ptr, size_t(nameend - ptr));
			const char *value = nameend + 1;
			const char *valend = static_cast<const char *>(memchr(value, '\\', size_t(textend - value)));
			bool more = valend != nullptr;
			if (!more)
			{
				valend = textend;
			}
			FString valtext(value, size_t(valend - value));
			// Only a variable that this kind of stream carries may be set from it.
			FBaseCVar *cvar = FindCVar(name.GetChars(), nullptr);
			if (cvar != nullptr && (cvar->GetFlags() & filter) && !(cvar->GetFlags() & (CVF_NOSAVE | CVF_LOCAL)))
			{
				UCVarValue val;
				val.String = valtext.GetChars();
				if (!cvar->RefusesNonFinite(val, CVT_String))
				{
					cvar->SetGenericRep(val, CVT_String);
				}
			}
			if (!more)
			{
				break;
			}
			ptr = valend + 1;
		}
	}

	size_t consumed = len + 1;
	if (end != nullptr && consumed > size_t(end - *demo_p))
	{
		consumed = size_t(end - *demo_p);
	}
	*demo_p += consumed;
}

void C_BackupCVars()
{
	// A backup still pending holds the user's own values; a nested playback keeps it.
	if (CVarBackups.Size() > 0)
	{
		return;
	}
	for (FBaseCVar *cvar = CVars; cvar != nullptr; cvar = cvar->GetNext())
	{
		uint32_t flags = cvar->GetFlags();
		if ((flags & (CVF_SERVERINFO | CVF_DEMOSAVE)) && !(flags & CVF_LATCH))
		{
			FCVarBackup backup;
			backup.Name = cvar->GetName();
			backup.String = cvar->GetGenericRep(CVT_String).String;
			CVarBackups.Push(backup);
		}
	}
}

void C_RestoreCVars()
{
	for (unsigned i = 0; i < CVarBackups.Size(); ++i)
	{
		cvar_set(CVarBackups[i].Name.GetChars(), CVarBackups[i].String.GetChars());
	}
	C_ForgetCVars();
}

void C_ForgetCVars()
{
	CVarBackups.Clear();
}

//==========================================================================
//
// Console commands
//
//==========================================================================

UNSAFE_CCMD(set)
{
	if (argv.argc() != 3)
	{
		Printf("usage: set <variable> <value>\n");
		return;
	}
	FBaseCVar *var = FindCVar(argv[1], nullptr);
	if (var == nullptr)
	{
		var = new FStringCVar(argv[1], nullptr, CVF_UNSETTABLE | CVF_CREATED);
	}
	var->CmdSet(argv[2]);
}

UNSAFE_CCMD(unset)
{
	if (argv.argc() != 2)
	{
		Printf("usage: unset <variable>\n");
		return;
	}
	FBaseCVar *var = FindCVar(argv[1], nullptr);
	if (var != nullptr)
	{
		if (var->GetFlags() & CVF_UNSETTABLE)
		{
			delete var;
		}
		else
		{
			Printf("Cannot unset %s\n", argv[1]);
		}
	}
}

CCMD(get)
{
	if (argv.argc() < 2)
	{
		Printf("get: need variable name\n");
		return;
	}
	FBaseCVar *var = FindCVar(argv[1], nullptr);
	if (var != nullptr)
	{
		Printf("\"%s\" is \"%s\"\n", var->GetName(), var->GetGenericRep(CVT_String).String);
	}
	else
	{
		Printf("\"%s\" is unset\n", argv[1]);
	}
}

UNSAFE_CCMD(toggle)
{
	if (argv.argc() < 2)
	{
		return;
	}
	FBaseCVar *var = FindCVar(argv[1], nullptr);
	if (var == nullptr)
	{
		return;
	}
	UCVarValue val = var->GetGenericRep(CVT_Bool);
	val.Bool = !val.Bool;
	var->SetGenericRep(val, CVT_Bool);
	// Report what the variable holds now: the rules may have refused or deferred the change.
	Printf("\"%s\" is \"%s\"\n", var->GetName(), var->GetGenericRep(CVT_Bool).Bool ? "true" : "false");
}

CCMD(cvarlist)
{
	FBaseCVar::ListVars(argv.argc() > 1 ? argv[1] : nullptr, false);
}

CCMD(cvarlistplain)
{
	FBaseCVar::ListVars(nullptr, true);
}

UNSAFE_CCMD(archivecvar)
{
	if (argv.argc() == 1)
	{
		Printf("Usage: archivecvar <cvar>\n");
		return;
	}
	FBaseCVar *var = FindCVar(argv[1], nullptr);
	if (var != nullptr && (var->GetFlags() & CVF_CREATED))
	{
		var->SetArchiveBit();
	}
}
