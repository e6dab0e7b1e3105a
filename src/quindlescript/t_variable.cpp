// Script values, their conversions, and the variables of the script language.

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>


#include "t_script.h"
#include "a_pickups.h"
#include "actor.h"
#include "gamestat.h"
#include "m_clampint.h"
#include "farchive.h"
#include "p_lnspec.h"
#include "printing.h"

IMPLEMENT_POINTY_CLASS(DQsVariable)
	DECLARE_POINTER(next)
	DECLARE_POINTER(object)
END_POINTERS

// Saturates instead of overflowing: script text is map data, and a number too large for 32 bits
// must not become undefined behaviour.
int32_t QS_TextToInt(const char *text)
{
	errno = 0;
	long long v = strtoll(text, nullptr, 10);
	if (v > INT32_MAX)
	{
		return INT32_MAX;
	}
	if (v < INT32_MIN)
	{
		return INT32_MIN;
	}
	return int32_t(v);
}

int32_t double2fixed(double d)
{
	return ClampToFixed(d);
}

int32_t QS_TextToFixed(const char *text)
{
	return double2fixed(atof(text));
}

int32_t intvalue(const svalue_t &v)
{
	switch (v.kind)
	{
	case VAL_STRING:
		return QS_TextToInt(v.text.GetChars());
	case VAL_FIXED:
		return v.number / 65536;
	case VAL_MOBJ:
		return -1;
	default:
		return v.number;
	}
}

int32_t fixedvalue(const svalue_t &v)
{
	switch (v.kind)
	{
	case VAL_STRING:
		return QS_TextToFixed(v.text.GetChars());
	case VAL_FIXED:
		return v.number;
	case VAL_MOBJ:
		return -65536;
	default:
		return int32_t(uint32_t(v.number) << 16);
	}
}

double floatvalue(const svalue_t &v)
{
	switch (v.kind)
	{
	case VAL_STRING:
		return atof(v.text.GetChars());
	case VAL_FIXED:
		return v.number / 65536.0;
	case VAL_MOBJ:
		return -1.0;
	default:
		return double(v.number);
	}
}

const char *stringvalue(const svalue_t &v)
{
	static char buffer[256];

	switch (v.kind)
	{
	case VAL_STRING:
		return v.text.GetChars();
	case VAL_MOBJ:
		// A destroyed or missing actor gets a text no class can be named.
		if (v.object == nullptr || (v.object->ObjectFlags & OF_EuthanizeMe))
		{
			return "<no object>";
		}
		return v.object->GetClass()->TypeName.GetChars();
	case VAL_FIXED:
		snprintf(buffer, sizeof(buffer), "%g", v.number / 65536.0);
		return buffer;
	default:
		snprintf(buffer, sizeof(buffer), "%i", v.number);
		return buffer;
	}
}

// Items in someone's inventory are not things of the map for a script.
static AActor *NotOwnedItem(AActor *actor)
{
	if (actor != nullptr && actor->IsKindOf(RUNTIME_CLASS(AInventory)) &&
		static_cast<AInventory *>(actor)->Owner != nullptr)
	{
		return nullptr;
	}
	return actor;
}

AActor *actorvalue(const svalue_t &v)
{
	if (v.kind == VAL_MOBJ)
	{
		if (v.object == nullptr || (v.object->ObjectFlags & OF_EuthanizeMe))
		{
			return nullptr;
		}
		return NotOwnedItem(v.object);
	}
	int i = intvalue(v);
	DQuindleThinker *th = DQuindleThinker::ActiveThinker;
	if (th == nullptr || i < 0 || i >= (int)th->spawnedThings.Size())
	{
		return nullptr;
	}
	return NotOwnedItem(th->spawnedThings[i]);
}

int variable_hash(const char *name)
{
	int sum = 0;
	for (int i = 0; i < 4 && name[i] != '\0'; i++)
	{
		sum += (unsigned char)name[i];
	}
	return sum % VARIABLECHAINS;
}

DQsVariable::DQsVariable(const char *n)
	: name(n), next(nullptr), kind(VAL_INT), object(nullptr), handler(nullptr)
{
	special = nullptr;
	number = 0;
}

void DQsVariable::GetValue(svalue_t &result)
{
	result.object = nullptr;
	switch (kind)
	{
	case VAL_STRING:
		result.kind = VAL_STRING;
		result.text = text;
		break;
	case VAL_MOBJ:
		result.kind = VAL_MOBJ;
		result.object = object;
		break;
	case VAL_INTREF:
		result.kind = VAL_INT;
		result.number = *intTarget;
		break;
	case VAL_MOBJREF:
		result.kind = VAL_MOBJ;
		result.object = *objectTarget;
		break;
	case VAL_LINESPEC:
		result.kind = VAL_INT;
		result.number = special->number;
		break;
	case VAL_FUNCTION:
		result.kind = VAL_FUNCTION;
		result.number = 0;
		break;
	default:
		result.kind = kind;
		result.number = number;
		break;
	}
}

void DQsVariable::SetValue(const svalue_t &value)
{
	if (kind == VAL_CONST)
	{
		// A function's value makes a function, which then refuses it. A label's value makes a plain
		// number: a label made while a script runs would survive the end of the run and keep the
		// run's other variables alive behind it.
		kind = value.kind == VAL_LABEL ? VAL_INT : value.kind;
		if (kind == VAL_CONST)
		{
			kind = VAL_INT;
		}
	}
	switch (kind)
	{
	case VAL_STRING:
		if (value.kind == VAL_STRING)
		{
			text = value.text;
		}
		else
		{
			text = stringvalue(value);
		}
		break;
	case VAL_INT:
		number = intvalue(value);
		break;
	case VAL_MOBJ:
		object = actorvalue(value);
		GC::WriteBarrier(this, object);
		break;
	case VAL_FIXED:
		number = fixedvalue(value);
		break;
	case VAL_INTREF:
	{
		int32_t v = intvalue(value);
		// consoleplayer and displayplayer index the player table: a script must not point them
		// outside it.
		if (intTarget == &consoleplayer && (v < 0 || v >= MAXPLAYERS))
		{
			script_error("player number %d out of range\n", v);
		}
		*intTarget = v;
		break;
	}
	case VAL_MOBJREF:
		*objectTarget = actorvalue(value);
		break;
	case VAL_FUNCTION:
		script_error("attempt to set function to a value\n");
	default:
		script_error("invalid variable type\n");
	}
}

void DQsVariable::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << name << kind << text << object;
	if (arc.IsLoading())
	{
		special = nullptr;
	}
	arc << number << next;
	// Built-ins, engine-bound values and line specials belong to the global script, which is never
	// saved; their kinds read or call through a pointer that a savegame would give as a number.
	if (arc.IsLoading() && kind != VAL_STRING && kind != VAL_INT && kind != VAL_MOBJ && kind != VAL_LABEL &&
		kind != VAL_CONST && kind != VAL_FIXED)
	{
		Printf("Saved script variable \"%s\" has kind %d, which no saved variable can have: it becomes the "
			"integer 0\n", name.GetChars(), kind);
		kind = VAL_INT;
		special = nullptr;
		number = 0;
	}
}
