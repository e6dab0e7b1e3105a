// Editor numbers: the tolmednums sections of MAPINFO, which say what the number of a map thing
// stands for, and the table TolmEdMap that map loading looks numbers up in. MAPINFO names classes
// before they exist, so the sections are kept by name until start-up resolves them; the actor
// definitions register their own numbers afterwards and replace these.
#include <algorithm>
#include <string.h>
#include <vector>

#include "g_mapinfo.h"
#include "c_dispatch.h"
#include "dobjtype.h"
#include "info.h"
#include "p_lnspec.h"
#include "p_things.h"
#include "basictypes.h"
#include "errorexits.h"
#include "g_level.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "sc_man.h"
#include "tmap.h"

TMap<int, FTolmEdEntry> TolmEdMap;

struct MapinfoEdMapItem
{
	FName classname;		// None for a special map thing
	short special;			// -1 none, a special map thing number, or a line special
	BYTE argsdefined;
	int args[5];
	FString filename;
	int linenum;
};

typedef TMap<int, MapinfoEdMapItem> IdMap;
static IdMap TolmEdFromMapinfo;

// Numbered from 1; the number is FTolmEdEntry::Special of an entry without a class.
static const char *const SpecialMapthingNames[] =
{
	"$Player1Start", "$Player2Start", "$Player3Start", "$Player4Start",
	"$Player5Start", "$Player6Start", "$Player7Start", "$Player8Start",
	"$DeathmatchStart", "$SSeqOverride", "$PolyAnchor", "$PolySpawn",
	"$PolySpawnCrush", "$PolySpawnHurt", "$SlopeFloorPointLine", "$SlopeCeilingPointLine",
	"$SetFloorSlope", "$SetCeilingSlope", "$PellamFloor", "$PellamCeiling",
	"$CopyFloorPlane", "$CopyCeilingPlane", "$VertexFloorZ", "$VertexCeilingZ",
	nullptr
};
enum { NUM_SPECIAL_MAPTHINGS = 24 };

void FMapInfoParser::ParseTolmEdNums()
{
	TMap<int, bool> defined;

	sc.MustGetStringName("{");
	sc.SetCMode(true);
	while (true)
	{
		if (sc.CheckString("}")) return;
		if (!sc.CheckNumber()) sc.ScriptError("Number expected");

		int ednum = sc.IntValue;
		int line = sc.Line;
		sc.MustGetStringName("=");
		sc.MustGetString();

		MapinfoEdMapItem editem;
		if (sc.TokenText[0] == '$')
		{
			editem.classname = NAME_None;
			editem.special = short(sc.MustMatchString(SpecialMapthingNames) + 1);
		}
		else
		{
			editem.classname = sc.TokenText;
			editem.special = -1;
		}
		memset(editem.args, 0, sizeof(editem.args));
		editem.argsdefined = 0;

		if (sc.CheckString(","))
		{
			editem.argsdefined = 5;
			if (editem.special < 0) editem.special = 0;

			FString specialname;
			int minargs = 0, maxargs = 5;
			bool readargs = true;
			// A number here is the first argument; it is kept as read, so that it is converted
			// (and warned about) once.
			bool firstread = sc.CheckNumber();
			if (!firstread && !sc.CheckString("+"))
			{
				sc.MustGetString();
				specialname = sc.TokenText;
				int special = P_FindLineSpecial(sc.TokenText, &minargs, &maxargs);
				// An entry without a class is a special map thing: its number says which, and a
				// line special would turn it into another one.
				if (editem.classname != NAME_None) editem.special = short(special);
				if (special == 0 || minargs == -1 || editem.classname == NAME_None)
				{
					sc.ScriptMessage("Invalid special %s for Editor Number %d", specialname.GetChars(), ednum);
					minargs = 0;
					maxargs = 5;
				}
				if (!sc.CheckString(","))
				{
					if (minargs > 0)
					{
						sc.ScriptMessage("Incorrect number of args for special %s, min = %d, max = %d, found = 0",
							specialname.GetChars(), minargs, maxargs);
					}
					readargs = false;
				}
			}
			else if (!firstread)
			{
				sc.UnGet();
			}

			if (readargs)
			{
				int i = 0;
				while (i < 5)
				{
					if (!firstread)
					{
						if (sc.CheckString("+"))
						{
							editem.argsdefined = BYTE(i);
							break;
						}
						sc.MustGetNumber();
					}
					firstread = false;
					editem.args[i++] = sc.IntValue;
					if (!sc.CheckString(",")) break;
				}
				// A "+" may also close a full list of five.
				if (i == 5 && sc.CheckString("+")) editem.argsdefined = 5;
				if (specialname.IsNotEmpty() && (i < minargs || i > maxargs))
				{
					sc.ScriptMessage("Incorrect number of args for special %s, min = %d, max = %d, found = %d",
						specialname.GetChars(), minargs, maxargs, i);
				}
			}
		}

		if (defined.CheckKey(ednum) != nullptr)
		{
			sc.ScriptMessage("Editor Number %d defined more than once", ednum);
		}
		defined[ednum] = true;

		editem.filename = sc.SourceName;
		editem.linenum = line;
		TolmEdFromMapinfo.Insert(ednum, editem);
	}
}

void FMapInfoParser::ParseSpawnNums()
{
	sc.MustGetStringName("{");
	ParseSpawnMap(sc, SpawnablesFromMapinfo, "Spawn number");
}

void FMapInfoParser::ParseConversationIDs()
{
	sc.MustGetStringName("{");
	ParseSpawnMap(sc, ConversationIDsFromMapinfo, "Conversation ID");
}

void ClearMapinfoNumbers()
{
	TolmEdFromMapinfo.Clear();
	SpawnablesFromMapinfo.Clear();
	ConversationIDsFromMapinfo.Clear();
}

void InitActorNumsFromMapinfo()
{
	int errorcount = 0;
	TolmEdMap.Clear();

	IdMap::Iterator it(TolmEdFromMapinfo);
	IdMap::Pair *pair;
	while (it.NextPair(pair))
	{
		const MapinfoEdMapItem &item = pair->Value;
		const PClass *cls = nullptr;
		if (item.classname != NAME_None)
		{
			cls = PClass::FindClass(item.classname);
			if (cls == nullptr)
			{
				Printf("\x1cG" "Script error, \"%s\" line %d:\nUnknown actor class %s\n",
					item.filename.GetChars(), item.linenum, item.classname.GetChars());
				errorcount++;
			}
		}
		FTolmEdEntry ent;
		ent.Type = const_cast<PClass *>(cls);
		ent.Special = item.special;
		ent.ArgsDefined = SBYTE(item.argsdefined);
		memcpy(ent.Args, item.args, sizeof(ent.Args));
		TolmEdMap.Insert(pair->Key, ent);
	}
	if (errorcount > 0)
	{
		I_Error("%d unknown actor classes found", errorcount);
	}
	TolmEdFromMapinfo.Clear();
}

CCMD(dumpmapthings)
{
	std::vector<std::pair<int, FTolmEdEntry *>> entries;
	TMap<int, FTolmEdEntry>::Iterator it(TolmEdMap);
	TMap<int, FTolmEdEntry>::Pair *pair;
	while (it.NextPair(pair)) entries.emplace_back(pair->Key, &pair->Value);

	if (entries.empty())
	{
		Printf("No map things registered\n");
		return;
	}
	std::stable_sort(entries.begin(), entries.end(),
		[](const auto &a, const auto &b) { return a.first < b.first; });
	for (const auto &e : entries)
	{
		const FTolmEdEntry *ent = e.second;
		if (ent->Type != nullptr)
		{
			Printf("%6d %s\n", e.first, ent->Type->TypeName.GetChars());
		}
		else if (ent->Special > 0 && ent->Special <= NUM_SPECIAL_MAPTHINGS)
		{
			Printf("%6d %s\n", e.first, SpecialMapthingNames[ent->Special - 1]);
		}
		else
		{
			Printf("%6d none\n", e.first);
		}
	}
}
