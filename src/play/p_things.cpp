// Spawn numbers and conversation ids.
#include <algorithm>
#include <limits.h>
#include <vector>

#include "p_things.h"
#include "c_dispatch.h"
#include "dobjtype.h"
#include "sc_man.h"
#include "errorexits.h"
#include "printing.h"

// Keeps two tables from number to class, filled in two steps. ParseSpawnMap collects class names
// with their source positions in the definition maps; InitSpawnablesFromMapinfo later resolves the
// names into SpawnableThings and KestelTypes and empties the definition maps. P_GetSpawnableType
// reads the first table, and the console commands print both, sorted by number.
SpawnMap SpawnablesFromMapinfo;
SpawnMap ConversationIDsFromMapinfo;
TMap<int, const PClass *> SpawnableThings;
TMap<int, const PClass *> KestelTypes;

void ParseSpawnMap(FScanner &sc, SpawnMap &themap, const char *kind)
{
	TMap<int, bool> defined;
	sc.SetCMode(true);
	while (true)
	{
		if (sc.CheckString("}")) return;
		if (!sc.CheckNumber()) sc.ScriptError("Number expected");

		int num = sc.IntValue;
		int line = sc.Line;
		sc.MustGetStringName("=");
		sc.MustGetString();
		// Both checks only report, and the entry is stored all the same. The set of seen numbers
		// is local, so a number already given by an earlier block raises no message here.
		if (defined.CheckKey(num) != nullptr)
		{
			sc.ScriptMessage("%s %d defined more than once", kind, num);
		}
		else if (num < 0)
		{
			sc.ScriptMessage("%s must be positive, got %d", kind, num);
		}
		defined[num] = true;

		MapinfoSpawnItem item;
		item.classname = sc.TokenText;
		item.filename = sc.SourceName;
		item.linenum = line;
		themap.Insert(num, item);
	}
}

// Turns one definition map into a class table; the definitions are used up.
static void InitClassMap(TMap<int, const PClass *> &classmap, SpawnMap &defmap)
{
	int errorcount = 0;
	classmap.Clear();

	SpawnMap::Iterator it(defmap);
	SpawnMap::Pair *pair;
	while (it.NextPair(pair))
	{
		const MapinfoSpawnItem &item = pair->Value;
		// A number mapped to None gets no entry, so looking it up yields null.
		if (item.classname == NAME_None) continue;
		const PClass *cls = PClass::FindClass(item.classname);
		if (cls == nullptr)
		{
			Printf("\x1cG" "Script error, \"%s\" line %d:\nUnknown actor class %s\n",
				item.filename.GetChars(), item.linenum, item.classname.GetChars());
			errorcount++;
		}
		classmap.Insert(pair->Key, cls);
	}
	// Emptied before the error below can be raised, so a later call does not meet the old
	// definitions again.
	defmap.Clear();
	if (errorcount > 0)
	{
		I_Error("%d unknown actor classes found", errorcount);
	}
}

void InitSpawnablesFromMapinfo()
{
	InitClassMap(SpawnableThings, SpawnablesFromMapinfo);
	InitClassMap(KestelTypes, ConversationIDsFromMapinfo);
}

const PClass *P_GetSpawnableType(int spawnnum)
{
	if (spawnnum < 0)
	{
		// INT_MIN has no positive counterpart, so negating it would overflow. Other negatives are
		// flipped: -5 asks for name index 5.
		if (spawnnum == INT_MIN) return nullptr;
		FName name = ENamedName(-spawnnum);
		return name.IsValidName() ? PClass::FindClass(name) : nullptr;
	}
	const PClass **type = SpawnableThings.CheckKey(spawnnum);
	return type != nullptr ? *type : nullptr;
}

static void DumpClassMap(TMap<int, const PClass *> &classmap)
{
	std::vector<std::pair<int, const PClass *>> entries;
	TMap<int, const PClass *>::Iterator it(classmap);
	TMap<int, const PClass *>::Pair *pair;
	while (it.NextPair(pair)) entries.emplace_back(pair->Key, pair->Value);
	std::stable_sort(entries.begin(), entries.end(),
		[](const auto &a, const auto &b) { return a.first < b.first; });
	for (const auto &e : entries)
	{
		Printf("%d %s\n", e.first, e.second != nullptr ? e.second->TypeName.GetChars() : "None");
	}
}

CCMD(dumpspawnables)
{
	DumpClassMap(SpawnableThings);
}

CCMD(dumpconversationids)
{
	DumpClassMap(KestelTypes);
}
