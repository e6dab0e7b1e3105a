// Console variables: named, typed settings that the console prints and changes, that bindings and
// menus change, that the settings file saves and that network games, demos and savegames carry.
// A variable is a static object defined next to the code that reads it (CVAR, CUSTOM_CVAR), or is
// created at run time. Every change goes through SetGenericRep, which applies the flag rules
// (no-set, latch, server information); ForceSet bypasses them. Variables belong to the game thread.
#ifndef __C_CVARS_H__
#define __C_CVARS_H__

#include <stdint.h>

#include "basictypes.h"
#include "cmdlib.h"
#include "qstring.h"
#include "tarray.h"

class FConfigFile;

// Flag bits of every variable. The values are stored in settings-file filters and compared as
// numbers, so they never change.
enum
{
	CVF_ARCHIVE		= 0x1,		// saved in the settings file
	CVF_USERINFO	= 0x2,		// announced to the other nodes as player information
	CVF_SERVERINFO	= 0x4,		// a game rule: changed through the network, saved with games and demos
	CVF_NOSET		= 0x8,		// cannot be changed once start-up is over
	CVF_LATCH		= 0x10,		// during a game, a change waits for the next game start
	CVF_UNSETTABLE	= 0x20,		// may be destroyed with unset
	CVF_DEMOSAVE	= 0x40,		// recorded in demos
	CVF_ISDEFAULT	= 0x80,		// unchanged since creation or the last reset
	CVF_CREATED		= 0x100,	// created at run time, freed when replaced or destroyed
	CVF_NOSTARTCALL	= 0x200,	// the callback does not run when callbacks are switched on
	CVF_GLOBAL		= 0x400,	// saved in the global sections, not the per-game ones
	CVF_NOSAVE		= 0x1000,	// never written to the settings file, savegames or demos
	CVF_MOD			= 0x2000,	// defined by add-on data, destroyed at engine restart
	CVF_LOCAL		= 0x4000,	// never sent to other nodes nor seen by level scripts
};

// The value types. The numbers travel in network messages.
enum ECVarType
{
	CVT_Bool,
	CVT_Int,
	CVT_Float,
	CVT_String,
	CVT_Color,		// 0xRRGGBB held as an integer
	CVT_Bits,		// the real type of flag and mask views
	CVT_GUID,
};

// One value of any type; always passed with its ECVarType.
union UCVarValue
{
	bool Bool;
	int Int;
	float Float;
	const char *String;
	const GUID *pGUID;
};

class FBaseCVar
{
public:
	// A null name makes an unnamed variable: in no list, found by no lookup.
	FBaseCVar(const char *name, uint32_t flags, void (*callback)(FBaseCVar &));
	virtual ~FBaseCVar();

	const char *GetName() const { return Name; }
	uint32_t GetFlags() const { return Flags; }
	FBaseCVar *GetNext() const { return m_Next; }
	void SetArchiveBit() { Flags |= CVF_ARCHIVE; }
	// Whether text from outside data (the unsafe mode) may set the variable: not when the settings
	// file keeps it, unless an add-on defined it.
	bool OutsideDataMaySet() const { return !(Flags & CVF_ARCHIVE) || (Flags & CVF_MOD); }

	// Runs the callback, if there is one, whatever the callback switch says.
	void Callback();

	// Sets the value from console text, with the write-protection and next-game messages.
	void CmdSet(const char *newval);
	// Changes the value through the rules: no-set, latch, server information.
	void SetGenericRep(UCVarValue value, ECVarType type);
	// Changes the value unconditionally, announces user information unless told not to, runs the
	// callback while callbacks are on, and clears CVF_ISDEFAULT.
	void ForceSet(UCVarValue value, ECVarType type, bool nouserinfosend = false);
	// ForceSet for a server change that every node applies in the same tic: what the callback
	// assigns (a value put back in range) is made at once, as on every other node, not sent.
	void ForceSetShared(UCVarValue value, ECVarType type);
	void ResetToDefault();

	virtual ECVarType GetRealType() const = 0;
	// The value converted to type. Texts made from numbers live in a shared buffer that the next
	// conversion overwrites: use or copy them at once.
	virtual UCVarValue GetGenericRep(ECVarType type) const = 0;
	// The value in the variable's own type, which is stored in *type.
	virtual UCVarValue GetFavoriteRep(ECVarType *type) const = 0;
	virtual UCVarValue GetGenericRepDefault(ECVarType type) const = 0;
	virtual UCVarValue GetFavoriteRepDefault(ECVarType *type) const = 0;
	// Sets the default; a variable still at its default follows it.
	virtual void SetGenericRepDefault(UCVarValue value, ECVarType type) = 0;

	// Conversions between the value types. A pair that has no conversion gives a zero value, and
	// such a value as text is "<huh?>".
	static bool ToBool(UCVarValue value, ECVarType type);
	static int ToInt(UCVarValue value, ECVarType type);
	static float ToFloat(UCVarValue value, ECVarType type);
	static const char *ToString(UCVarValue value, ECVarType type);
	// A GUID text gives a pointer to the shared cGUID; anything but a GUID or a GUID text gives null.
	static const GUID *ToGUID(UCVarValue value, ECVarType type);
	static UCVarValue FromBool(bool value, ECVarType type);
	static UCVarValue FromInt(int value, ECVarType type);
	static UCVarValue FromFloat(float value, ECVarType type);
	static UCVarValue FromString(const char *value, ECVarType type);
	static UCVarValue FromGUID(const GUID &value, ECVarType type);
	// Whether a value from another machine or a file is refused: a number variable takes no NaN
	// and no infinity, since the game turns these rules into integers and fixed-point values.
	// Says so when it refuses.
	bool RefusesNonFinite(UCVarValue value, ECVarType type) const;

	// Start-up switches; neither is turned back.
	static void EnableNoSet();			// from now on CVF_NOSET variables keep their values
	static void EnableCallbacks();		// and runs every callback once, except CVF_NOSTARTCALL ones
	static void DisableCallbacks();
	// Recomputes the palette index of every colour variable once the screen exists.
	static void ResetColors();
	// Prints the variables whose names match the wildcard pattern (null: all) and their count.
	static void ListVars(const char *filter, bool plain);

	static bool m_UseCallback;
	static bool m_DoNoSet;

protected:
	virtual void DoSet(UCVarValue value, ECVarType type) = 0;

	// A typed callback stored untyped, with the function that calls it with the right class.
	typedef void (*FGenericCallback)();
	typedef void (*FCallbackInvoker)(FGenericCallback func, FBaseCVar &var);
	template<class T>
	static void InvokeCallback(FGenericCallback func, FBaseCVar &var)
	{
		reinterpret_cast<void (*)(T &)>(func)(static_cast<T &>(var));
	}
	template<class T>
	void SetCallback(void (*callback)(T &))
	{
		m_Callback = reinterpret_cast<FGenericCallback>(callback);
		m_Invoker = callback != nullptr ? &InvokeCallback<T> : nullptr;
	}

	// Links the variable into the global list, taking over a variable of the same name; the
	// subclass calls this once it can hold a value. Flags as for creation.
	void Register(uint32_t flags);

	char *Name;
	uint32_t Flags;

private:
	// Variables are never copied.
	FBaseCVar(const FBaseCVar &var);
	FBaseCVar &operator=(const FBaseCVar &var) = delete;

	FGenericCallback m_Callback;
	FCallbackInvoker m_Invoker;
	FBaseCVar *m_Next;

	friend FBaseCVar *FindCVar(const char *var_name, FBaseCVar **prev);
	friend FBaseCVar *FindCVarSub(const char *var_name, int namelen);
	friend void UnlatchCVars();
	friend void DestroyCVarsFlagged(uint32_t flags);
	friend void C_ArchiveCVars(FConfigFile *f, uint32_t filter);
	friend void C_SetCVarsToDefaults();
	friend void FilterCompactCVars(TArray<FBaseCVar *> &cvars, uint32_t filter);
	friend class FFlagCVar;
	friend class FMaskCVar;
};

class FBoolCVar : public FBaseCVar
{
public:
	FBoolCVar(const char *name, bool def, uint32_t flags, void (*callback)(FBoolCVar &) = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetFavoriteRep(ECVarType *type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	UCVarValue GetFavoriteRepDefault(ECVarType *type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	FBoolCVar &operator=(bool boolval)
	{
		UCVarValue val;
		val.Bool = boolval;
		SetGenericRep(val, CVT_Bool);
		return *this;
	}
	operator bool() const { return Value; }
	bool operator*() const { return Value; }

protected:
	void DoSet(UCVarValue value, ECVarType type) override;

	bool Value;
	bool DefaultValue;
};

class FIntCVar : public FBaseCVar
{
public:
	FIntCVar(const char *name, int def, uint32_t flags, void (*callback)(FIntCVar &) = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetFavoriteRep(ECVarType *type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	UCVarValue GetFavoriteRepDefault(ECVarType *type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	FIntCVar &operator=(int intval)
	{
		UCVarValue val;
		val.Int = intval;
		SetGenericRep(val, CVT_Int);
		return *this;
	}
	operator int() const { return Value; }
	int operator*() const { return Value; }

protected:
	// For the colour subclass, which registers itself once its own members are set.
	FIntCVar(const char *name, int def, uint32_t flags, bool registernow);
	void DoSet(UCVarValue value, ECVarType type) override;

	int Value;
	int DefaultValue;

	friend class FFlagCVar;
	friend class FMaskCVar;
};

class FFloatCVar : public FBaseCVar
{
public:
	FFloatCVar(const char *name, float def, uint32_t flags, void (*callback)(FFloatCVar &) = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetFavoriteRep(ECVarType *type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	UCVarValue GetFavoriteRepDefault(ECVarType *type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	FFloatCVar &operator=(float floatval)
	{
		UCVarValue val;
		val.Float = floatval;
		SetGenericRep(val, CVT_Float);
		return *this;
	}
	operator float() const { return Value; }
	float operator*() const { return Value; }

protected:
	void DoSet(UCVarValue value, ECVarType type) override;

	float Value;
	float DefaultValue;
};

class FStringCVar : public FBaseCVar
{
public:
	// A null default is the empty text. The variable owns copies of both texts.
	FStringCVar(const char *name, const char *def, uint32_t flags, void (*callback)(FStringCVar &) = nullptr);
	~FStringCVar();

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetFavoriteRep(ECVarType *type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	UCVarValue GetFavoriteRepDefault(ECVarType *type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	FStringCVar &operator=(const char *stringrep)
	{
		UCVarValue val;
		val.String = stringrep;
		SetGenericRep(val, CVT_String);
		return *this;
	}
	operator const char *() const { return Value; }
	const char *operator*() const { return Value; }

protected:
	void DoSet(UCVarValue value, ECVarType type) override;

	char *Value;
	char *DefaultValue;
};

class FColorCVar : public FIntCVar
{
public:
	// def is 0xRRGGBB.
	FColorCVar(const char *name, int def, uint32_t flags, void (*callback)(FColorCVar &) = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	FColorCVar &operator=(uint32_t colorval)
	{
		UCVarValue val;
		val.Int = int(colorval);
		SetGenericRep(val, CVT_Int);
		return *this;
	}
	operator uint32_t() const { return uint32_t(Value); }
	uint32_t operator*() const { return uint32_t(Value); }
	// The palette index nearest to the colour; computed once the screen exists.
	int GetIndex() const { return Index; }

	// A colour from any value: a text is a colour name or colour text, anything else an integer.
	static int ToInt2(UCVarValue value, ECVarType type);
	// A colour as text is "rr gg bb"; other types as for integers.
	static UCVarValue FromInt2(int value, ECVarType type);

protected:
	void DoSet(UCVarValue value, ECVarType type) override;

	int Index;
};

class FGUIDCVar : public FBaseCVar
{
public:
	// A null default is the all-zero GUID.
	FGUIDCVar(const char *name, const GUID *def, uint32_t flags, void (*callback)(FGUIDCVar &) = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetFavoriteRep(ECVarType *type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	UCVarValue GetFavoriteRepDefault(ECVarType *type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	FGUIDCVar &operator=(const GUID &guidval)
	{
		UCVarValue val;
		val.pGUID = &guidval;
		SetGenericRep(val, CVT_GUID);
		return *this;
	}
	operator const GUID &() const { return Value; }
	const GUID &operator*() const { return Value; }

protected:
	void DoSet(UCVarValue value, ECVarType type) override;

	GUID Value;
	GUID DefaultValue;
};

// A view of one bit of an integer variable, shown and set as a bool.
class FFlagCVar : public FBaseCVar
{
public:
	// bitval must be exactly one bit. The owner must outlive the view.
	FFlagCVar(const char *name, FIntCVar &realvar, uint32_t bitval);

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetFavoriteRep(ECVarType *type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	UCVarValue GetFavoriteRepDefault(ECVarType *type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	bool operator=(bool boolval)
	{
		UCVarValue val;
		val.Bool = boolval;
		SetGenericRep(val, CVT_Bool);
		return boolval;
	}
	bool operator=(FFlagCVar &flag)
	{
		UCVarValue val;
		val.Bool = !!flag;
		SetGenericRep(val, CVT_Bool);
		return val.Bool;
	}
	operator bool() const { return !!(ValueVar.Value & BitVal); }
	bool operator*() const { return !!(ValueVar.Value & BitVal); }

	uint32_t GetBitVal() const { return BitVal; }
	int GetBitNum() const { return BitNum; }

protected:
	void DoSet(UCVarValue value, ECVarType type) override;

	FIntCVar &ValueVar;
	uint32_t BitVal;
	int BitNum;
};

// A view of a group of bits of an integer variable, shown and set as a number shifted down to
// the group's lowest bit.
class FMaskCVar : public FBaseCVar
{
public:
	// bitval must not be 0. The owner must outlive the view.
	FMaskCVar(const char *name, FIntCVar &realvar, uint32_t bitval);

	ECVarType GetRealType() const override;
	UCVarValue GetGenericRep(ECVarType type) const override;
	UCVarValue GetFavoriteRep(ECVarType *type) const override;
	UCVarValue GetGenericRepDefault(ECVarType type) const override;
	UCVarValue GetFavoriteRepDefault(ECVarType *type) const override;
	void SetGenericRepDefault(UCVarValue value, ECVarType type) override;

	int operator=(int intval)
	{
		UCVarValue val;
		val.Int = intval;
		SetGenericRep(val, CVT_Int);
		return intval;
	}
	operator int() const { return int((uint32_t(ValueVar.Value) & BitVal) >> BitNum); }
	int operator*() const { return int((uint32_t(ValueVar.Value) & BitVal) >> BitNum); }

	uint32_t GetBitVal() const { return BitVal; }
	int GetBitNum() const { return BitNum; }

protected:
	void DoSet(UCVarValue value, ECVarType type) override;

	FIntCVar &ValueVar;
	uint32_t BitVal;
	int BitNum;
};

// A change of a latched variable waiting for the next game start. A text value is an owned copy.
struct FLatchedValue
{
	FBaseCVar *Variable;
	UCVarValue Value;
	ECVarType Type;
};

// A saved value of a game-rule variable, restored when demo playback ends.
struct FCVarBackup
{
	FString Name, String;
};

extern FBaseCVar *CVars;						// the named variables, newest first
extern TArray<FLatchedValue> LatchedValues;
extern TArray<FCVarBackup> CVarBackups;

// The first variable with this name, ignoring case; null for none or a null name. *prev, when
// asked for, receives the list element before it (null for the head).
FBaseCVar *FindCVar(const char *var_name, FBaseCVar **prev);
// The first variable whose name is exactly the first namelen characters of var_name.
FBaseCVar *FindCVarSub(const char *var_name, int namelen);
// Sets the named variable from text through the rules, or forced; returns it or null.
FBaseCVar *cvar_set(const char *var_name, const char *value);
FBaseCVar *cvar_forceset(const char *var_name, const char *value);
// Creates a run-time variable of type CVT_Bool to CVT_Color with a zero default; the name must
// be new. CVT_Bits and CVT_GUID create nothing and give null.
FBaseCVar *C_CreateCVar(const char *var_name, ECVarType var_type, uint32_t flags);

// Applies the latched changes; called when a new game starts.
void UnlatchCVars();
// Destroys every variable having any of the flags (created ones are freed).
void DestroyCVarsFlagged(uint32_t flags);
// Gives every archived variable its default.
void C_SetCVarsToDefaults();

// Settings-file form: writes every variable whose flags, masked with the settings flags, equal
// filter exactly into the current section of f.
void C_ArchiveCVars(FConfigFile *f, uint32_t filter);
// The variables with any flag of filter and without CVF_LOCAL, sorted by name (byte order).
void FilterCompactCVars(TArray<FBaseCVar *> &cvars, uint32_t filter);
// The name-and-value text (compact false) or the values-only text (compact true) of the
// variables selected by filter. A backslash cannot travel in a value: the name-and-value text
// leaves such a variable out, the values-only text carries its value up to the backslash.
FString C_GetMassCVarString(uint32_t filter, bool compact = false);
// Writes C_GetMassCVarString and a NUL at *demo_p and advances it. The caller provides room.
void C_WriteCVars(uint8_t **demo_p, uint32_t filter, bool compact = false);
// Reads one text written by C_WriteCVars and advances *demo_p past its NUL. Only variables that
// the writer's filter selects are set: a name-and-value text can set no variable outside filter,
// and a values-only text whose own mask has bits outside filter is ignored; a number variable
// offered no finite number keeps its value. end, when given,
// bounds the reading: a text without a NUL before end is read up to end.
void C_ReadCVars(uint8_t **demo_p, uint32_t filter, const uint8_t *end = nullptr);
// Demo playback: saves the game-rule variables, puts them back, or drops the saved values.
void C_BackupCVars();
void C_RestoreCVars();
void C_ForgetCVars();

// Defining variables. Each macro is a declaration: follow it with a semicolon, or for
// CUSTOM_CVAR with the callback's body, which sees the variable as self (a callback may ignore it
// and only react to the change).
//   CVAR(Bool, am_rotate, false, CVF_ARCHIVE);
//   CUSTOM_CVAR(Int, msg, 0, CVF_ARCHIVE) { if (self < 0) self = 0; }
#define CUSTOM_CVAR(type, name, def, flags) \
	static void cvarfunc_##name(F##type##CVar &); \
	F##type##CVar name(#name, def, flags, cvarfunc_##name); \
	static void cvarfunc_##name([[maybe_unused]] F##type##CVar &self)

#define CVAR(type, name, def, flags) \
	F##type##CVar name(#name, def, flags)

#define EXTERN_CVAR(type, name) \
	extern F##type##CVar name

#endif
