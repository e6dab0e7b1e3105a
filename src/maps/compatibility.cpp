// Per-map compatibility settings: the table read from "compatibility.txt", keyed by the MD5 of a
// map's defining lumps, and the edits it makes to a loaded map.
#include "compatibility.h"

#include <math.h>
#include <string.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "engineerrors.h"
#include "g_level.h"
#include "gi.h"
#include "m_clampint.h"
#include "p_lnspec.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_state.h"
#include "sc_man.h"
#include "version.h"
#include "w_wad.h"
#include "basictypes.h"
#include "mapdata.h"
#include "printing.h"
#include "qstring.h"
#include "r_defs.h"

// Parses the compatibility script into two shared stores: BCompatMap, which maps a digest to flag
// words, and CompatParams, one flat int list holding the edit commands of all entries. For a
// loaded map, CheckCompatibility looks up its checksum, fills the ii_ and ib_ globals and leaves
// the start of its commands in ii_compatparams. SetCompatibilityParams then walks the list from
// there and changes lines, sectors and things. So the table must be parsed before the check, and
// the check must run before the edits. Two console commands print checksums and the current flag
// words.
FCompatMap BCompatMap;
TArray<int> CompatParams;
int ii_compatflags, ii_compatflags2, ib_compatflags, ii_compatparams = -1;
int i_compatflags, i_compatflags2;

EXTERN_CVAR(Int, compatflags);
EXTERN_CVAR(Int, compatflags2);

// Edit command codes in CompatParams.
enum
{
	// Each code is followed by a fixed number of ints. ParseCompatibility writes them and
	// SetCompatibilityParams steps over them, so a new or changed command needs both kept in
	// agreement.
	CP_END,
	CP_CLEARFLAGS,
	CP_SETFLAGS,
	CP_SETSPECIAL,
	CP_CLEARSPECIAL,
	CP_SETACTIVATION,
	CP_SECTORFLOOROFFSET,
	CP_SETWALLYSCALE,
	CP_SETTHINGZ,
	CP_SETTAG,
	CP_SETTHINGFLAGS,
};

// Compatibility keys of the game data that force flags on its own maps.
enum
{
	GI_COMPATSHORTTEX = 0x10,
	GI_COMPATSTAIRS = 0x20,
	GI_COMPATPOLY1 = 0x40,
	GI_COMPATPOLY2 = 0x80,
};

// The same bits as "shorttex", "stairs", "lightlevel" and "polyobj" in slot 0 of Options, named
// here for the flags that CheckCompatibility forces.
enum
{
	COMPATF_SHORTTEX = 0x1,
	COMPATF_STAIRINDEX = 0x2,
	COMPATF_LIGHT = 0x20000000,
	COMPATF_POLYOBJ = 0x40000000,
};

namespace
{
	// Name has to stay the first member: the parser hands MatchString the address of the first
	// name and the size of this struct as the stride.
	struct FCompatOption
	{
		const char *Name;
		int CompatFlags;
		// Index into FCompatValues::CompatFlags: 0 and 1 are the two compatibility flag words, 2
		// is the map compatibility word.
		int WhichSlot;
	};

	// The null name at the end stops the search, so new options go before it.
	const FCompatOption Options[] = {
		{ "setslopeoverflow", BCOMPATF_SETSLOPEOVERFLOW, 2 },
		{ "resetplayerspeed", BCOMPATF_RESETPLAYERSPEED, 2 },
		{ "vileghosts", BCOMPATF_VILEGHOSTS, 2 },
		{ "ignoreteleporttags", BCOMPATF_BADTELEPORTERS, 2 },
		{ "rebuildnodes", BCOMPATF_REBUILDNODES, 2 },
		{ "linkfrozenprops", BCOMPATF_LINKFROZENPROPS, 2 },
		{ "disablepushwindowcheck", BCOMPATF_NOWINDOWCHECK, 2 },
		{ "floatbob", BCOMPATF_FLOATBOB, 2 },

		{ "shorttex", 0x1, 0 },
		{ "stairs", 0x2, 0 },
		{ "limitpain", 0x4, 0 },
		{ "nopassover", 0x10, 0 },
		{ "notossdrops", 0x80, 0 },
		{ "useblocking", 0x100, 0 },
		{ "nodoorlight", 0x200, 0 },
		{ "oxbelscroll", 0x400, 0 },
		{ "soundtarget", 0x800, 0 },
		{ "tkrhealth", 0x1000, 0 },
		{ "trace", 0x2000, 0 },
		{ "dropoff", 0x4000, 0 },
		{ "frapscroll", 0x8000, 0 },
		{ "invisibility", 0x10000, 0 },
		{ "silentinstantfloors", 0x20000, 0 },
		{ "sectorsounds", 0x40000, 0 },
		{ "missileclip", 0x80000, 0 },
		{ "crossdropoff", 0x100000, 0 },
		{ "wallrun", 0x40, 0 },
		{ "anybossdeath", 0x200000, 0 },
		{ "mushroom", 0x800000, 0 },
		{ "qvbmonstermove", 0x1000000, 0 },
		{ "corpsegibs", 0x2000000, 0 },
		{ "noblockfriends", 0x4000000, 0 },
		{ "spritesort", 0x8000000, 0 },
		{ "hitscan", 0x10000000, 0 },
		{ "lightlevel", 0x20000000, 0 },
		{ "polyobj", 0x40000000, 0 },
		{ "maskedmidtex", int(0x80000000u), 0 },
		{ "badangles", 0x1, 1 },
		{ "floormove", 0x2, 1 },
		{ "soundcutoff", 0x4, 1 },
		{ "pointonline", 0x8, 1 },
		{ nullptr, 0, 0 }
	};

	// The position of a word is the value stored: Front is 0 and Back is 1, used directly as the
	// sidedef index, and Top, Mid and Bot become texture parts 0 to 2.
	const char *const LineSides[] = { "Front", "Back", nullptr };
	const char *const WallTiers[] = { "Top", "Mid", "Bot", nullptr };

	// A decimal number as 16.16, rounded to nearest.
	int ReadFixed(FScanner &sc)
	{
		sc.MustGetFloat();
		// For example 1.5 becomes 98304, and 0.7 gives 45875.2, which is stored as 45875.
		return ClampToInt(floor(sc.FloatValue * 65536.0 + 0.5));
	}

	int ReadNumber(FScanner &sc)
	{
		sc.MustGetNumber();
		return sc.IntValue;
	}

	// The effective flags are the player's settings together with the per-map parts; the settings'
	// own change handlers combine the two.
	void UpdateEffectiveFlags()
	{
		compatflags.Callback();
		compatflags2.Callback();
	}
}

// Each entry is one or more digests followed by a braced block of options and edit commands. Flags
// gather in a local record while commands go straight into CompatParams, and the finished record
// is stored under every digest of the entry.
void ParseCompatibility(FScanner &sc)
{
	TArray<FMD5Holder> md5array;

	// Both are emptied together because the entries hold indexes into CompatParams.
	BCompatMap.Clear();
	CompatParams.Clear();

	while (sc.GetString())
	{
		md5array.Clear();
		// Digests are collected until the opening brace, so several maps can share one block.
		do
		{
			if (strlen(sc.TokenText) != 32)
			{
				sc.ScriptError("MD5 signature must be exactly 32 characters long");
			}
			FMD5Holder md5;
			for (int i = 0; i < 32; ++i)
			{
				char c = sc.TokenText[i];
				int x;
				if (c >= '0' && c <= '9')
				{
					x = c - '0';
				}
				else
				{
					// Setting the case bit turns 'A' to 'F' into lower case, so both cases are
					// accepted: 'F' is 0x46 and becomes 0x66, 'f'.
					c |= 'a' ^ 'A';
					if (c >= 'a' && c <= 'f')
					{
						x = c - 'a' + 10;
						sc.TokenText[i] = c;
					}
					else
					{
						sc.ScriptError("MD5 signature must be a hexadecimal value");
					}
				}
				// Even positions hold the high half of a byte and odd ones the low half: "a3"
				// first stores 0xA0, then adds 3 to make 0xA3.
				if (!(i & 1))
				{
					md5.Bytes[i / 2] = BYTE(x << 4);
				}
				else
				{
					md5.Bytes[i / 2] += BYTE(x);
				}
			}
			md5array.Push(md5);
			sc.MustGetString();
		} while (!sc.Compare("{"));

		FCompatValues flags;
		memset(flags.CompatFlags, 0, sizeof(flags.CompatFlags));
		// Means no edit commands. Converted to int in CheckCompatibility it becomes -1, the value
		// SetCompatibilityParams tests for.
		flags.ExtCommandIndex = ~0u;
		// Only the first command of a block records the start index; later ones simply follow it
		// in the list.
		auto command = [&](int code) {
			if (flags.ExtCommandIndex == ~0u)
			{
				flags.ExtCommandIndex = CompatParams.Size();
			}
			CompatParams.Push(code);
		};

		while (sc.GetString())
		{
			int i;
			if ((i = sc.MatchString(&Options[0].Name, sizeof(*Options))) >= 0)
			{
				flags.CompatFlags[Options[i].WhichSlot] |= Options[i].CompatFlags;
			}
			else if (sc.Compare("clearlineflags") || sc.Compare("setlineflags") || sc.Compare("setactivation"))
			{
				command(sc.Compare("clearlineflags") ? CP_CLEARFLAGS : sc.Compare("setlineflags") ? CP_SETFLAGS : CP_SETACTIVATION);
				CompatParams.Push(ReadNumber(sc));
				CompatParams.Push(ReadNumber(sc));
			}
			else if (sc.Compare("setlinespecial"))
			{
				command(CP_SETSPECIAL);
				CompatParams.Push(ReadNumber(sc));
				sc.MustGetString();
				// The special's name is resolved while parsing, so the list holds nothing but
				// ints. With the code, the line and five arguments this command takes 8 of them.
				CompatParams.Push(P_FindLineSpecial(sc.TokenText, nullptr, nullptr));
				for (int j = 0; j < 5; j++)
				{
					CompatParams.Push(ReadNumber(sc));
				}
			}
			else if (sc.Compare("clearlinespecial"))
			{
				command(CP_CLEARSPECIAL);
				CompatParams.Push(ReadNumber(sc));
			}
			else if (sc.Compare("sectorflooroffset"))
			{
				command(CP_SECTORFLOOROFFSET);
				CompatParams.Push(ReadNumber(sc));
				CompatParams.Push(ReadFixed(sc));
			}
			else if (sc.Compare("setwallyscale"))
			{
				command(CP_SETWALLYSCALE);
				CompatParams.Push(ReadNumber(sc));
				sc.MustGetString();
				CompatParams.Push(sc.MustMatchString(LineSides));
				sc.MustGetString();
				CompatParams.Push(sc.MustMatchString(WallTiers));
				CompatParams.Push(ReadFixed(sc));
			}
			else if (sc.Compare("setthingz"))
			{
				command(CP_SETTHINGZ);
				CompatParams.Push(ReadNumber(sc));
				CompatParams.Push(ReadFixed(sc));
			}
			else if (sc.Compare("setsectortag") || sc.Compare("setthingflags"))
			{
				command(sc.Compare("setsectortag") ? CP_SETTAG : CP_SETTHINGFLAGS);
				CompatParams.Push(ReadNumber(sc));
				CompatParams.Push(ReadNumber(sc));
			}
			else
			{
				// The unmatched token is put back for the closing brace check below, which
				// therefore also catches an unknown word.
				sc.UnGet();
				break;
			}
		}
		if (flags.ExtCommandIndex != ~0u)
		{
			// Without this end mark the walk would run on into the next entry's commands. Blocks
			// without commands add nothing to the list.
			CompatParams.Push(CP_END);
		}
		sc.MustGetStringName("}");
		for (unsigned int j = 0; j < md5array.Size(); ++j)
		{
			// All digests of the block get the same command index, and a digest that appeared in
			// an earlier block takes the later values.
			BCompatMap[md5array[j]] = flags;
		}
	}
}

void ParseCompatibility()
{
	int lump = Wads.GetNumForFullName("compatibility.txt");
	FScanner sc(lump);
	ParseCompatibility(sc);
}

// Flags come either from the forced cases for the game's own maps or from the table entry, never a
// mix of both; the edit commands come from the table in either case.
void CheckCompatibility(MapData *map)
{
	bool forced = false;
	// Cleared first, so that a map without an entry does not inherit the settings of the previous
	// one.
	ii_compatflags = ii_compatflags2 = ib_compatflags = 0;
	ii_compatparams = -1;

	// A few maps of the game data themselves need older behaviour; an add-on's copy does not.
	int lumpfile = map->lumpnum >= 0 ? Wads.GetLumpFile(map->lumpnum) : -1;
	if (lumpfile == 1 && (gameinfo.flags & GI_COMPATSHORTTEX) && level.maptype == MAPTYPE_TOLM)
	{
		ii_compatflags = COMPATF_SHORTTEX | COMPATF_LIGHT;
		if (gameinfo.flags & GI_COMPATSTAIRS) ii_compatflags |= COMPATF_STAIRINDEX;
		forced = true;
	}
	else if ((lumpfile == 1 && (gameinfo.flags & GI_COMPATPOLY1) && Wads.CheckLumpName(map->lumpnum, "MAP36")) ||
		(lumpfile == 2 && (gameinfo.flags & GI_COMPATPOLY2) && Wads.CheckLumpName(map->lumpnum, "MAP47")))
	{
		ii_compatflags = COMPATF_POLYOBJ;
		forced = true;
	}

	FMD5Holder md5;
	map->GetChecksum(md5.Bytes);
	FCompatValues *flags = BCompatMap.CheckKey(md5);

	// The digest is printed as 32 hexadecimal digits, a form the parser accepts as a key.
	if (developer)
	{
		Printf("MD5 = ");
		for (size_t i = 0; i < sizeof(md5.Bytes); ++i)
		{
			Printf("%02X", md5.Bytes[i]);
		}
		if (flags != nullptr)
		{
			Printf(", cflags = %08x, cflags2 = %08x, bflags = %08x\n",
				flags->CompatFlags[0], flags->CompatFlags[1], flags->CompatFlags[2]);
		}
		else
		{
			Printf("\n");
		}
	}

	if (flags != nullptr)
	{
		if (!forced)
		{
			ii_compatflags = flags->CompatFlags[0];
			ii_compatflags2 = flags->CompatFlags[1];
			ib_compatflags = flags->CompatFlags[2];
		}
		// Outside the test above on purpose: forced flags replace the entry's flags but not its
		// edits.
		ii_compatparams = int(flags->ExtCommandIndex);
	}
	// Has to follow the assignments above, since the handlers combine the per-map values as they
	// stand at this moment.
	UpdateEffectiveFlags();

	if (level.flags2 & LEVEL2_SORVUMAPNUMBERED)
	{
		// Added last, so it holds for maps with forced flags and for maps without an entry as
		// well.
		ib_compatflags |= BCOMPATF_FLOATBOB;
	}
}

// Reads one command at a time, with i on its code and param(k) giving the k-th int after it. Every
// case moves i by the full command length even when its target number is out of range, so a bad
// edit is skipped and the next one is still read correctly.
void SetCompatibilityParams()
{
	if (ii_compatparams == -1)
	{
		return;
	}
	unsigned int i = unsigned(ii_compatparams);
	// Reads beyond the end of the list yield 0 instead of touching memory outside it.
	auto param = [&](unsigned int k) { return i + k < CompatParams.Size() ? CompatParams[i + k] : 0; };
	auto lineok = [](int n) { return n >= 0 && n < numlines; };
	auto sectorok = [](int n) { return n >= 0 && n < numsectors; };
	auto thingok = [](int n) { return n >= 0 && n < (int)MapThingsConverted.Size(); };

	while (i < CompatParams.Size() && CompatParams[i] != CP_END)
	{
		switch (CompatParams[i])
		{
		case CP_CLEARFLAGS:
			if (lineok(param(1))) lines[param(1)].flags &= ~param(2);
			i += 3;
			break;

		case CP_SETFLAGS:
			if (lineok(param(1))) lines[param(1)].flags |= param(2);
			i += 3;
			break;

		case CP_SETSPECIAL:
			if (lineok(param(1)))
			{
				line_t *line = &lines[param(1)];
				line->special = param(2);
				for (int j = 0; j < 5; j++)
				{
					line->args[j] = param(3 + j);
				}
			}
			i += 8;
			break;

		case CP_CLEARSPECIAL:
			if (lineok(param(1)))
			{
				line_t *line = &lines[param(1)];
				line->special = 0;
				memset(line->args, 0, sizeof(line->args));
			}
			i += 2;
			break;

		case CP_SETACTIVATION:
			// Replaces the whole activation value, unlike the two flag commands above, which
			// change only the given bits.
			if (lineok(param(1))) lines[param(1)].activation = param(2);
			i += 3;
			break;

		case CP_SECTORFLOOROFFSET:
			if (sectorok(param(1)))
			{
				sector_t *sec = &sectors[param(1)];
				// The plane and the stored texture height shift by the same 16.16 amount, so they
				// stay in step; an offset of 8 units arrives here as 524288.
				sec->floorplane.ChangeHeight(param(2));
				sec->ChangePlaneTexZ(sector_t::floor, param(2));
			}
			i += 3;
			break;

		case CP_SETWALLYSCALE:
		{
			int side = param(2), part = param(3);
			// A one-sided line has no back sidedef, hence the null test after the range checks.
			if (lineok(param(1)) && side >= 0 && side <= 1 && part >= 0 && part <= 2 &&
				lines[param(1)].sidedef[side] != nullptr)
			{
				lines[param(1)].sidedef[side]->SetTextureYScale(part, param(4));
			}
			i += 5;
			break;
		}

		case CP_SETTHINGZ:
			// Sets the height outright, where the sector command above adds an offset.
			if (thingok(param(1))) MapThingsConverted[param(1)].z = param(2);
			i += 3;
			break;

		case CP_SETTAG:
			if (sectorok(param(1))) tagManager.AddSectorTag(param(1), param(2));
			i += 3;
			break;

		case CP_SETTHINGFLAGS:
			// The whole flag word is replaced, so the script must list every flag the thing is to
			// keep.
			if (thingok(param(1))) MapThingsConverted[param(1)].flags = param(2);
			i += 3;
			break;

		default:
			// Only the parser writes this list; an unknown code means its end.
			return;
		}
	}
}

CCMD(mapchecksum)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: mapchecksum <map> ...\n");
	}
	for (int i = 1; i < argv.argc(); ++i)
	{
		MapData *map = nullptr;
		try
		{
			map = P_OpenMapData(argv[i], true);
		}
		catch (CRecoverableError &)
		{
			// A load error is treated like a map that was not found, so the remaining arguments
			// are still handled.
			map = nullptr;
		}
		if (map == nullptr)
		{
			Printf("Cannot load %s as a map\n", argv[i]);
			continue;
		}
		BYTE cksum[16];
		map->GetChecksum(cksum);
		FString wadname;
		if (map->lumpnum >= 0)
		{
			const char *name = Wads.GetWadFullName(Wads.GetLumpFile(map->lumpnum));
			wadname = name != nullptr ? name : "";
		}
		else
		{
			wadname = argv[i] + 5;
		}
		// The map can go only now, after its checksum and lump number have been read.
		delete map;
		long slash = wadname.LastIndexOf("/");
		if (slash >= 0)
		{
			// Keeps only the file name: "wads/a.wad" becomes "a.wad". Without a slash the index is
			// negative and the name stays whole.
			wadname = wadname.Mid(slash + 1);
		}
		for (size_t j = 0; j < sizeof(cksum); ++j)
		{
			Printf("%02X", cksum[j]);
		}
		// The names follow a comment mark, so the printed line can be pasted into the script as a
		// digest.
		Printf(" // %s %s\n", wadname.GetChars(), argv[i]);
	}
}

CCMD(hiddencompatflags)
{
	// Prints the current map's own parts in slot order 0, 1, 2, not the effective flags that
	// include the player's settings.
	Printf("%08x %08x %08x\n", ii_compatflags, ii_compatflags2, ib_compatflags);
}
