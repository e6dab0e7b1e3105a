// Tinkrite patches: the text format of the first game's modding tradition that changes the game's
// numeric tables (things, frames, sprites, ammunition, weapons, code pointers) and its texts. Old
// table numbers reach the engine's classes and states through the support tables of the lump
// TKRSUPP in the engine's own archive.
//
// Patches are outside data: every number read from one is checked before it indexes anything,
// and a bad line is reported with its line number while the rest of the patch still applies.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <iterator>
#include <vector>

#include "d_tkrpatch.h"
#include "m_compress.h"
#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "decallib.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_level.h"
#include "info.h"
#include "m_clampint.h"
#include "r_translate.h"
#include "s_sound.h"
#include "sc_man.h"
#include "stringtable.h"
#include "gstrings.h"
#include "qstrformat.h"
#include "templates.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "w_wad.h"
#include "p_enemy.h"
#include "basictypes.h"
#include "name.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"
#include "tarray.h"
#include "tflags.h"

// Settings that patches change outside the class tables, such as starting health and armour
// classes. Misc sections write most of it, PatchText stores the new name of the PLAY sprite in
// BodySprite, and FinishTkrPatch takes BFGCells from it for the weapon costs.
TkrValues tkr;

// Chooses what D_LoadTkrLumps does with .tkr and .tkx lumps when no patch has been read before: 0
// or less reads none, 1 reads all of them in lump order, and a larger value reads just the last
// one.
CVAR(Int, tkrload, 1, CVF_ARCHIVE);
// A Misc section first stores the raw patch number here; the end of PatchMisc turns it into 1, 0
// or -1.
CVAR(Int, infighting, 0, CVF_SERVERINFO);

//==========================================================================
//
// Support tables
//
//==========================================================================

namespace
{

// Four letters and a closing zero. The zero lets the name go into messages as a string;
// comparisons look at the first four bytes.
struct TKRSprName
{
	char c[5];
};

// RunLength consecutive states beginning at State, inside Owner's own state block. The runs laid
// end to end give the old frame numbers from 1: after a first run of 3 states, frame 4 is the
// first state of the second run.
struct StateRun
{
	FState *State;
	int RunLength;
	const PClass *Owner;
	// Whether Owner had MF_SPECIAL when the map was filled, so a patch that clears the flag later
	// does not hide that the class was an item. FindState reads it.
	bool OwnerWasItem;
};

// Ties a mnemonic of a Bits line to a bit from 0 to 31 in one of three words. In PatchThing word 0
// becomes flags, word 1 becomes flags2, and word 2 holds alpha and visibility.
struct BitName
{
	char Name[20];
	BYTE Bit;
	BYTE FlagWordIndex;
};

struct StyleName
{
	char Name[20];
	BYTE Num;
};

// alias is the spelling a patch may use and name the function it leads to. The position of a row
// matters: SetTkrParams chooses the parameter layout by row number, so the order of the Aliases
// section must agree with its switch. params is the count of default parameters to copy.
struct CodePointerAlias
{
	char name[20];
	char alias[20];
	BYTE params;
};

// A job put off until the patch ends: the state got an aliased function whose parameters come from
// Misc1 and Misc2. A Frame section further down may still change those two numbers, so they are
// read in UnloadTkrSupp and not when the pointer is set.
struct QVBParamState
{
	FState *state;
	// A row of QVBCodePointers, not an old pointer number.
	int pointer;
	int line;			// the patch line that installed the pointer, for messages
	FString patch;
};

struct TkrSpriteMap
{
	char Sprite[5];
	const char *ClassName;
};

// Tables indexed by old numbers. Actions, CodePConv, OrgSprNames, AmmoNames and WeaponNames count
// from 0, but InfoNames, OrgHeights and SoundMap keep number n at n - 1, because patches count
// things and sounds from 1. Mixing up the two shifts a patch by one entry.
TArray<PSymbolActionFunction *> Actions;
TArray<int> OrgHeights;
TArray<int> CodePConv;
TArray<TKRSprName> OrgSprNames;
TArray<StateRun> StateMap;
TArray<FSoundID> SoundMap;
TArray<const PClass *> InfoNames;
TArray<BitName> BitNames;
TArray<StyleName> StyleNames;
TArray<const PClass *> AmmoNames;
TArray<const PClass *> WeaponNames;
TArray<CodePointerAlias> QVBCodePointers;

// How many patches are using the tables: 1 for the outermost, 2 while its include is being read.
// The step back to 0 is what triggers the delayed parameters and frees the per-patch copies.
int TkrUseCount;
// The tables above depend only on the support lump and on the classes, symbols and sounds it
// names: they are read once and kept until the definitions are loaded again. SuppKey says which
// lump text they were read from (its number, size and digest).
struct SuppKey
{
	int Lump = -1;
	long Size = -1;
	uint32_t Digest = 0;
	bool operator==(const SuppKey &o) const { return Lump == o.Lump && Size == o.Size && Digest == o.Digest; }
};
SuppKey SuppRead;
// StateMap and WeaponNames are emptied when patching ends, and a Text section renames entries of
// OrgSprNames; these copies bring them back as the lump gives them for the next patch without
// reading the lump again.
TArray<StateRun> StateMapRead;
TArray<const PClass *> WeaponNamesRead;
TArray<TKRSprName> OrgSprNamesRead;
// The texts that Text chunks are matched against. Replacements go to GStrings, so a later chunk
// still finds the original wording even though the game's string has changed.
FStringTable *EnglishStrings;
// Sprite names as they were when the outermost patch began. If a patch swaps two names, the second
// rename must find the sprite that first had the name, not the one just renamed to it; FindSprite
// therefore searches this copy.
char (*UnchangedSpriteNames)[4];
unsigned NumUnchangedSprites;
TArray<QVBParamState> QVBParamStates;
// Classes that were pickups and had a frame or property touched by a patch. FinishTkrPatch makes a
// replacement class from an entry if it is still a pickup by then.
TArray<const PClass *> TouchedActors;

// Must stay in ascending byte order of the sprite names, as DetermineType finds rows by binary
// search.
const TkrSpriteMap TkrSpriteMappingsStart[] = {
	{ "AMMO", "ClipBox" }, { "ARM1", "GreenArmor" }, { "ARM2", "BlueArmor" }, { "BFUG", "BFG9000" },
	{ "BKEY", "BlueCard" }, { "BON1", "HealthBonus" }, { "BON2", "ArmorBonus" }, { "BPAK", "Backpack" },
	{ "BROK", "RocketBox" }, { "BSKU", "BlueSkull" }, { "CELL", "Cell" }, { "CELP", "CellPack" },
	{ "CLIP", "Clip" }, { "CSAW", "Chainsaw" }, { "LAUN", "RocketLauncher" }, { "MEDI", "Medikit" },
	{ "MEGA", "Megasphere" }, { "MGUN", "Chaingun" }, { "PINS", "BlurSphere" },
	{ "PINV", "InvulnerabilitySphere" }, { "PLAS", "PlasmaRifle" }, { "PMAP", "Allmap" },
	{ "PSTR", "Berserk" }, { "PVIS", "Infrared" }, { "RKEY", "RedCard" }, { "ROCK", "RocketAmmo" },
	{ "RSKU", "RedSkull" }, { "SBOX", "ShellBox" }, { "SGN2", "SuperShotgun" }, { "SHEL", "Shell" },
	{ "SHOT", "Shotgun" }, { "SOUL", "Soulsphere" }, { "STIM", "Stimpack" }, { "SUIT", "RadSuit" },
	{ "YKEY", "YellowCard" }, { "YSKU", "YellowSkull" },
};
const int NumSpriteMappings = int(sizeof(TkrSpriteMappingsStart) / sizeof(TkrSpriteMappingsStart[0]));
// The rows as the Text sections of patches left them, renamed and sorted again; loading the
// classes again (a restart) starts from the rows above.
std::vector<TkrSpriteMap> TkrSpriteMappings(std::begin(TkrSpriteMappingsStart), std::end(TkrSpriteMappingsStart));

// The ammunition one call of func uses. A count of -1 stands for tkr.BFGCells, which a patch can
// set, so it is resolved in FinishTkrPatch.
struct AmmoPerAttack
{
	const char *func;
	int ammocount;
};
const AmmoPerAttack AmmoPerAttacks[] = {
	{ "A_Punch", 0 }, { "A_FirePistol", 1 }, { "A_FireShotgun", 1 }, { "A_FireShotgun2", 2 },
	{ "A_FireCGun", 1 }, { "A_FireMissile", 1 }, { "A_Saw", 0 }, { "A_FirePlasma", 1 },
	{ "A_FireBFG", -1 }, { "A_FireOldBFG", 1 }, { "A_FireRailgun", 1 },
};

//==========================================================================
//
// Reader state
//
//==========================================================================

char *PatchFile;
int PatchSize;
FString PatchName;
char *PatchPt;
// Both point into PatchFile, where GetLine writes zeros over the separators. The next GetLine call
// moves them and ReleasePatch frees what they point at, so a value needed longer has to be copied.
char *Line1, *Line2;
int dversion, pversion;
// including is set while DoInclude reads another patch and makes a second level be refused.
// includenotext makes PatchText read over its chunks without applying them. DoInclude clears both
// when the include is done.
bool including, includenotext;
int PatchLine;			// the number of the last raw line read, from 1
int HeaderLine;			// the line of the section header being handled
bool PatchIsLump;
int PatchLumpFile = -1;	// the archive of a lump patch
int PatchLumpNum = -1;
int PatchErrors;		// lines refused, over the outermost patch and its include
int PatchChanges;		// changes made
TArray<FString> OpenPatches;	// the patches being read, to refuse include cycles

const char unknown_str[] = "Unknown key %s encountered in %s %d.\n";

// Reports a refused line: the patch, the line and the message; the patch counts as partly applied.
void PatchError(int line, const char *format, ...) GCC_PRINTF(2, 3);
// The line is an argument because many messages concern a section header or a delayed parameter,
// when PatchLine has already moved on. The count decides whether DoTkrPatch reports the patch as
// partly installed.
void PatchError(int line, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	FString text;
	text.VFormat(format, ap);
	va_end(ap);
	Printf("%s, line %d: %s", PatchName.GetChars(), line, text.GetChars());
	PatchErrors++;
}

// A decimal number the way atoi reads it, but limited to the int range.
int patoi(const char *s)
{
	return s == nullptr ? 0 : ClampedDigits(s);
}

// The lump standing for a patch file that cannot be opened: the one whose full name is the
// path, else the one whose short name is the file's base name; -1 when there is none.
int FindPatchLump(const char *path)
{
	int lump = Wads.CheckNumForFullName(path);
	return lump >= 0 ? lump : Wads.CheckNumForName(ExtractFileBase(path));
}

// Frees the current patch text; a null PatchPt then makes igets report the end. During an include
// this frees the inner text, since DoInclude keeps the outer pointers aside and puts them back
// afterwards.
void ReleasePatch()
{
	delete[] PatchFile;
	PatchFile = nullptr;
	PatchPt = nullptr;
}

//==========================================================================
//
// Support lump
//
//==========================================================================

// Code pointers are looked up from the weapon class up: the weapon functions are declared there,
// the item and actor functions on its ancestors.
PSymbol *FindCodePointer(const char *name)
{
	FName fname(name, true);
	if (fname == NAME_None) return nullptr;
	return RUNTIME_CLASS(AWeapon)->Symbols.FindSymbol(fname, true);
}

PSymbolActionFunction *FindActionFunction(const char *name)
{
	PSymbol *sym = FindCodePointer(name);
	if (sym != nullptr && sym->SymbolType == SYM_ActionFunction)
	{
		return static_cast<PSymbolActionFunction *>(sym);
	}
	return nullptr;
}

// Cuts the copy to size - 1 characters, 19 for the tables here. The last byte is set by hand
// because strncpy leaves out the closing zero when the source fills the space.
void CopyName(char *dest, const char *src, size_t size)
{
	strncpy(dest, src, size - 1);
	dest[size - 1] = 0;
}

// Reads one braced, comma-separated list into its table; section is the index in LoadTkrSupp's
// list of names, so the case numbers must follow that list. A comma before the closing brace is
// accepted. After a failed check the code goes on to use the value at once, so it depends on
// ScriptError leaving through the exception that LoadTkrSupp catches.
void ParseSection(FScanner &sc, int section)
{
	// StateMap survives from patch to patch until FinishTkrPatch. If it is still filled, the runs
	// are stored in StateMapRead alone, and the map keeps its entries with the item flags of the
	// earlier time.
	bool buildstates = StateMap.Size() == 0;
	if (section == 10)
	{
		// WeaponNames also survives until FinishTkrPatch; old entries left in front would shift
		// the weapon numbers.
		WeaponNames.Clear();
	}
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		switch (section)
		{
		case 0:	// ActionList
		{
			sc.MustGetString();
			if (sc.Compare("NULL"))
			{
				// An empty place is kept so that the numbers after it do not move.
				Actions.Push(nullptr);
				break;
			}
			FString name = FString("A_") + sc.TokenText;
			PSymbolActionFunction *func = FindActionFunction(name);
			if (func == nullptr) sc.ScriptError("Unknown code pointer '%s'", name.GetChars());
			// A function is accepted if it takes no arguments or if its argument list starts with
			// a lower-case letter; PatchCodePtrs applies the same test.
			if (func->Arguments.Len() > 0 && !islower(BYTE(func->Arguments[0])))
			{
				sc.ScriptError("Incompatible code pointer '%s'", name.GetChars());
			}
			Actions.Push(func);
			break;
		}
		case 1:	// OrgHeights
			sc.MustGetNumber();
			OrgHeights.Push(sc.IntValue);
			break;
		case 2:	// CodePConv
			sc.MustGetNumber();
			CodePConv.Push(sc.IntValue);
			break;
		case 3:	// OrgSprNames
		{
			sc.MustGetString();
			if (strlen(sc.TokenText) != 4)
			{
				sc.ScriptError("Invalid sprite name '%s' (must be 4 characters)", sc.TokenText);
			}
			TKRSprName s;
			memcpy(s.c, sc.TokenText, 5);
			OrgSprNames.Push(s);
			break;
		}
		case 4:	// StateMap
		{
			sc.MustGetString();
			FString clsname = sc.TokenText;
			const PClass *cls = PClass::FindClass(clsname);
			if (cls == nullptr) sc.ScriptError("Can't find type %s", clsname.GetChars());
			if (cls->ActorInfo == nullptr) sc.ScriptError("%s has no ActorInfo", clsname.GetChars());
			sc.MustGetStringName(",");
			sc.MustGetString();
			FString label = sc.TokenText;
			FState *state = cls->ActorInfo->FindStateByString(label, true);
			if (state == nullptr) sc.ScriptError("Invalid state '%s' in '%s'", label.GetChars(), clsname.GetChars());
			sc.MustGetStringName(",");
			sc.MustGetNumber();
			FActorInfo *info = cls->ActorInfo;
			// The run must lie inside the class's own states. With 10 states and a run beginning
			// at index 7, a length of 3 passes (7 + 3 = 10) and a length of 4 is refused.
			// FindState adds an offset to State without checking again, so it relies on this.
			long long first = state - info->ClassStates;
			if (!info->OwnsState(state) || sc.IntValue < 0 || first + sc.IntValue > info->ClassStateCount)
			{
				sc.ScriptError("Invalid state range in '%s'", clsname.GetChars());
			}
			AActor *def = GetDefaultByType(cls);
			StateRun run = { state, sc.IntValue, cls, !!(def->flags & MF_SPECIAL) };
			StateMapRead.Push(run);
			if (buildstates)
			{
				StateMap.Push(run);
			}
			break;
		}
		case 5:	// SoundMap
			sc.MustGetString();
			SoundMap.Push(FSoundID(S_FindSound(sc.TokenText)));
			break;
		case 6:	// InfoNames
		{
			sc.MustGetString();
			const PClass *cls = PClass::FindClass(sc.TokenText);
			if (cls == nullptr) sc.ScriptError("Unknown actor type '%s'", sc.TokenText);
			InfoNames.Push(cls);
			break;
		}
		case 7:	// ThingBits
		{
			BitName bit;
			sc.MustGetNumber();
			if (sc.IntValue < 0 || sc.IntValue > 31) sc.ScriptError("Invalid bit value %d", sc.IntValue);
			bit.Bit = BYTE(sc.IntValue);
			sc.MustGetStringName(",");
			sc.MustGetNumber();
			if (sc.IntValue < 0 || sc.IntValue > 2) sc.ScriptError("Invalid flag word %d", sc.IntValue);
			bit.FlagWordIndex = BYTE(sc.IntValue);
			sc.MustGetStringName(",");
			sc.MustGetString();
			CopyName(bit.Name, sc.TokenText, sizeof(bit.Name));
			BitNames.Push(bit);
			break;
		}
		case 8:	// RenderStyles
		{
			StyleName style;
			sc.MustGetNumber();
			style.Num = BYTE(sc.IntValue);
			sc.MustGetStringName(",");
			sc.MustGetString();
			CopyName(style.Name, sc.TokenText, sizeof(style.Name));
			StyleNames.Push(style);
			break;
		}
		case 9:	// AmmoNames
		{
			sc.MustGetString();
			if (sc.Compare("NULL"))
			{
				AmmoNames.Push(nullptr);
				break;
			}
			const PClass *cls = PClass::FindClass(sc.TokenText);
			// The class must be a direct child of AAmmo; one derived from another kind of
			// ammunition is refused.
			if (cls == nullptr || cls->ParentClass != RUNTIME_CLASS(AAmmo))
			{
				sc.ScriptError("Unknown ammo type '%s'", sc.TokenText);
			}
			AmmoNames.Push(cls);
			break;
		}
		case 10:	// WeaponNames
		{
			sc.MustGetString();
			const PClass *cls = PClass::FindClass(sc.TokenText);
			if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
			{
				sc.ScriptError("Unknown weapon type '%s'", sc.TokenText);
			}
			WeaponNames.Push(cls);
			break;
		}
		case 11:	// Aliases
		{
			CodePointerAlias alias;
			sc.MustGetString();
			CopyName(alias.alias, sc.TokenText, sizeof(alias.alias));
			sc.MustGetStringName(",");
			sc.MustGetString();
			CopyName(alias.name, sc.TokenText, sizeof(alias.name));
			sc.MustGetStringName(",");
			sc.MustGetNumber();
			alias.params = BYTE(sc.IntValue);
			QVBCodePointers.Push(alias);
			break;
		}
		}
		if (!sc.CheckString(","))
		{
			sc.MustGetStringName("}");
			break;
		}
	}
	sc.MustGetStringName(";");
}

// What one outermost patch used: the saved sprite names and English strings are of the moment it
// began, so the next one makes them anew.
void FreeTables()
{
	QVBParamStates.Clear();
	QVBParamStates.ShrinkToFit();
	TkrUseCount = 0;
	delete[] UnchangedSpriteNames;
	UnchangedSpriteNames = nullptr;
	NumUnchangedSprites = 0;
	delete EnglishStrings;
	EnglishStrings = nullptr;
}

// The tables read from the support lump.
void FreeLumpTables()
{
	SuppRead = SuppKey();
	StateMapRead.Clear();
	StateMapRead.ShrinkToFit();
	WeaponNamesRead.Clear();
	WeaponNamesRead.ShrinkToFit();
	OrgSprNamesRead.Clear();
	OrgSprNamesRead.ShrinkToFit();
	QVBCodePointers.Clear();
	QVBCodePointers.ShrinkToFit();
	Actions.Clear();
	Actions.ShrinkToFit();
	OrgHeights.Clear();
	OrgHeights.ShrinkToFit();
	CodePConv.Clear();
	CodePConv.ShrinkToFit();
	OrgSprNames.Clear();
	OrgSprNames.ShrinkToFit();
	SoundMap.Clear();
	SoundMap.ShrinkToFit();
	InfoNames.Clear();
	InfoNames.ShrinkToFit();
	BitNames.Clear();
	BitNames.ShrinkToFit();
	StyleNames.Clear();
	StyleNames.ShrinkToFit();
	AmmoNames.Clear();
	AmmoNames.ShrinkToFit();
}

void SetTkrParams(FState *state, int k, int line, const FString &patch);

// Adds a class once. FinishTkrPatch makes a new class per entry, so a duplicate would put two
// replacements on the same pickup.
void PushTouchedActor(const PClass *cls)
{
	for (const PClass *c : TouchedActors)
	{
		if (c == cls) return;
	}
	TouchedActors.Push(cls);
}

// Returns the number the lump gives for a render style name, ignoring case, or -1, on which
// callers leave the style unchanged.
int FindStyle(const char *namestr)
{
	for (const StyleName &s : StyleNames)
	{
		if (!strcasecmp(s.Name, namestr)) return s.Num;
	}
	DPrintf("Unknown render style %s\n", namestr);
	return -1;
}

// Returns the index of the sprite that had this name when the outermost patch began, or -1. The
// index is then used on sprites itself, which works because patching overwrites names and does not
// reorder the array.
int FindSprite(const char *sprname)
{
	for (unsigned i = 0; i < NumUnchangedSprites; i++)
	{
		if (memcmp(UnchangedSpriteNames[i], sprname, 4) == 0) return int(i);
	}
	return -1;
}

// Gives the state its function, or no action for a null or unsuitable symbol. If the function is
// the target of an alias, the first matching row is queued for SetTkrParams together with
// HeaderLine, so callers set HeaderLine to the pointer's own line beforehand.
void SetPointer(FState *state, PSymbol *sym, int frame = 0)
{
	(void)frame;
	if (sym != nullptr && sym->SymbolType == SYM_ActionFunction)
	{
		PSymbolActionFunction *func = static_cast<PSymbolActionFunction *>(sym);
		state->SetAction(func, true);
		for (unsigned i = 0; i < QVBCodePointers.Size(); i++)
		{
			if (!strcasecmp(QVBCodePointers[i].name, func->SymbolName.GetChars()))
			{
				QVBParamState pstate = { state, int(i), HeaderLine, PatchName };
				QVBParamStates.Push(pstate);
				break;
			}
		}
	}
	else
	{
		state->SetAction(nullptr, true);
	}
}

}

// Gets the tables ready for one patch. A nested call just raises the count and shares what the
// outer patch loaded. The outermost call copies the English strings and sprite names, then either
// restores the tables from the last read or parses the lump. DoTkrPatch calls UnloadTkrSupp even
// after a false result, as the count may already have been raised.
bool LoadTkrSupp()
{
	int lump = Wads.CheckNumForName("TKRSUPP");
	if (lump < 0)
	{
		return false;
	}
	// The support lump is accepted from archive 0 alone; one that comes from a later archive
	// disables the patch.
	if (Wads.GetLumpFile(lump) > 0)
	{
		Printf("Warning: TKRSUPP no longer supported. TINKRITE patch disabled.\n");
		return false;
	}
	if (++TkrUseCount > 1)
	{
		return true;
	}
	if (EnglishStrings == nullptr)
	{
		EnglishStrings = new FStringTable;
		EnglishStrings->LoadStrings(true);
	}
	if (UnchangedSpriteNames == nullptr)
	{
		NumUnchangedSprites = sprites.Size();
		UnchangedSpriteNames = new char[NumUnchangedSprites + 1][4];
		for (unsigned i = 0; i < NumUnchangedSprites; i++)
		{
			memcpy(UnchangedSpriteNames[i], sprites[i].name, 4);
		}
	}

	FMemLump text = Wads.ReadLump(lump);
	SuppKey key;
	key.Lump = lump;
	key.Size = long(text.GetSize());
	// The digest catches a lump whose text changed while its number and size stayed the same.
	key.Digest = text.GetMem() != nullptr ? CalcCRC32(static_cast<const uint8_t *>(text.GetMem()), unsigned(text.GetSize())) : 0;
	if (key == SuppRead)
	{
		// What reading the lump again would give: the frame runs only when patching ended since,
		// with each owner's item flag as the class has it now.
		if (StateMap.Size() == 0)
		{
			StateMap = StateMapRead;
			for (StateRun &run : StateMap)
			{
				run.OwnerWasItem = !!(GetDefaultByType(run.Owner)->flags & MF_SPECIAL);
			}
		}
		WeaponNames = WeaponNamesRead;
		OrgSprNames = OrgSprNamesRead;
		return true;
	}
	FreeLumpTables();

	static const char *const sections[] = { "ActionList", "OrgHeights", "CodePConv", "OrgSprNames",
		"StateMap", "SoundMap", "InfoNames", "ThingBits", "RenderStyles", "AmmoNames", "WeaponNames",
		"Aliases", nullptr };
	FScanner sc;
	sc.OpenLumpNum(lump);
	sc.SetCMode(true);
	try
	{
		while (sc.GetString())
		{
			int section = sc.MatchString(sections);
			if (section < 0)
			{
				sc.ScriptError("Unknown section '%s'", sc.TokenText);
			}
			ParseSection(sc, section);
		}
	}
	catch (CRecoverableError &err)
	{
		Printf("%s\n", err.GetMessage());
		// This also resets SuppRead, so the next patch parses the lump again and does not take
		// half-filled tables for complete ones.
		FreeLumpTables();
		return false;
	}
	// Set after the whole lump has been parsed. The copies are taken here too, before a Text chunk
	// can rename entries of OrgSprNames.
	SuppRead = key;
	WeaponNamesRead = WeaponNames;
	OrgSprNamesRead = OrgSprNames;
	return true;
}

// Makes the next patch read the support lump afresh; meant for the moment the classes named in the
// tables are about to be loaded again, since the tables hold pointers to them.
void ForgetTkrSupp()
{
	FreeLumpTables();
	// The patches read so far changed the classes and sprites being replaced: after a restart the
	// patch lumps are considered again and the pickups' sprite table is as at the first start.
	PatchSize = 0;
	TkrSpriteMappings.assign(std::begin(TkrSpriteMappingsStart), std::end(TkrSpriteMappingsStart));
}

// Ends one use of the tables. A count of 0 means LoadTkrSupp gave up before counting, and there is
// nothing to undo. On the last use it works through the queued parameters, which must happen
// before DoTkrPatch prints its result because SetTkrParams can still add to PatchErrors.
void UnloadTkrSupp()
{
	if (TkrUseCount <= 0 || --TkrUseCount > 0)
	{
		return;
	}
	// The copies change as we go: take them first.
	TArray<QVBParamState> pending = std::move(QVBParamStates);
	for (unsigned i = 0; i < pending.Size(); i++)
	{
		// Only the last pointer a state got counts: an earlier one was replaced, and a repeat of
		// the same one would find slots the state already owns.
		bool replaced = false;
		for (unsigned j = i + 1; j < pending.Size(); j++)
		{
			if (pending[j].state == pending[i].state) replaced = true;
		}
		if (!replaced)
		{
			SetTkrParams(pending[i].state, pending[i].pointer, pending[i].line, pending[i].patch);
		}
	}
	FreeTables();
}

// Turns an old frame number into a state by walking the runs; zero, negative numbers and numbers
// past the last run give null. It has a side effect: asking for a frame of a class that was an
// item marks that class as touched, even when the frame is merely named as the target of another
// one. It needs StateMap, so it finds nothing after FinishTkrPatch.
FState *FindState(int statenum)
{
	if (statenum <= 0)
	{
		return nullptr;
	}
	long long first = 1;
	for (const StateRun &run : StateMap)
	{
		if (statenum >= first && statenum < first + run.RunLength)
		{
			if (run.OwnerWasItem)
			{
				PushTouchedActor(run.Owner);
			}
			return run.State + (statenum - first);
		}
		first += run.RunLength;
	}
	return nullptr;
}

namespace
{

// Parameters from misc1 and misc2 for the aliased code pointers; k is the alias row.
void SetTkrParams(FState *state, int k, int line, const FString &patch)
{
	int v1 = state->GetMisc1();
	int v2 = state->GetMisc2();
	// With both numbers at zero the patch gave no parameters, and the state keeps the function's
	// defaults.
	if (v1 == 0 && v2 == 0)
	{
		return;
	}
	VOzirirPosition pos("TINKRITE", 0);
	if (k < 0 || unsigned(k) >= QVBCodePointers.Size())
	{
		return;
	}
	const CodePointerAlias &row = QVBCodePointers[k];
	PSymbolActionFunction *func = FindActionFunction(row.name);
	// A state whose pointer a later line replaced (with none, or with a function that is no alias)
	// points at that function's slots, which the parameters must not overwrite.
	if (func == nullptr || state->Action != func->Function)
	{
		return;
	}
	DPrintf("SetTkrParams: Paramindex is %d, default is %d.\n", state->ParamIndex - 1, func->FirstDefaultSlot);
	// The switch below has layouts for rows 0 to 8; a further row in the Aliases section needs a
	// case here as well.
	if (k > 8)
	{
		Printf("Unmanaged tinkrite codepointer alias num %i\n", k);
		return;
	}
	// Check what the slots need before the state gets its own.
	const PClass *thing = nullptr;
	if (k == 1)
	{
		if (v1 < 1 || unsigned(v1) > InfoNames.Size() || InfoNames[v1 - 1] == nullptr)
		{
			Printf("%s, line %d: No class found for tinkritenum %d!\n", patch.GetChars(), line, v1 + 1);
			PatchErrors++;
			return;
		}
		thing = InfoNames[v1 - 1];
	}
	// ParamIndex counts from 1. If it still points at the function's default slots, writing there
	// would change the other states that share them. The state therefore gets params + 1 slots of
	// its own, filled with the defaults before the switch overwrites some. A state that already
	// has its own slots keeps them.
	if (state->ParamIndex - 1 == func->FirstDefaultSlot)
	{
		const PClass *owner = FState::StaticFindStateOwner(state);
		int params = row.params;
		int first = PrepareStateParameters(state, params + 1, owner);
		for (int i = 0; i < params && func->FirstDefaultSlot >= 0; i++)
		{
			StateParams.Set(first + i, StateParams.Get(func->FirstDefaultSlot + i), true);
		}
		DPrintf("New paramindex is %d.\n", state->ParamIndex - 1);
	}
	int e = state->ParamIndex - 1;
	auto put = [&](int slot, FxExpression *x)
	{
		StateParams.Set(slot, x);
	};
	// Old sound numbers start at 1; zero, a negative number or one past the table gives sound 0.
	auto sound = [&](int n) -> FSoundID
	{
		return (n >= 1 && unsigned(n) <= SoundMap.Size()) ? SoundMap[n - 1] : FSoundID(0);
	};
	switch (k)
	{
	case 0:
		put(e + 2, new FxConstant(1, pos));
		// These numbers are 16.16 fixed point, so 32768 becomes 0.5. A zero leaves the copied
		// default in place.
		if (v1) put(e + 3, new FxConstant(v1 / 65536., pos));
		if (v2) put(e + 4, new FxConstant(v2 / 65536., pos));
		break;
	case 1:
		put(e, new FxConstant(thing, pos));
		put(e + 2, new FxConstant(v2, pos));
		break;
	case 2:
	case 3:
		put(e, new FxConstant(v1, pos));
		break;
	case 4:
		put(e, new FxConstant(v1, pos));
		if (v2) put(e + 1, new FxConstant(sound(v2), pos));
		break;
	case 5:
		put(e, new FxConstant(sound(v1), pos));
		put(e + 1, new FxConstant(4, pos));
		put(e + 2, new FxConstant(1.0, pos));
		put(e + 3, new FxConstant(0, pos));
		put(e + 4, new FxConstant(v2 ? 0.0 : 1.0, pos));
		break;
	case 6:
		put(e, new FxConstant(2, pos));
		put(e + 1, new FxConstant(v2, pos));
		// v1 is an old frame number here, so StateMap must still be filled; this is one reason why
		// FinishTkrPatch has to come after the last patch.
		put(e + 2, new FxConstant(FindState(v1), pos));
		break;
	case 7:
		put(e, new FxConstant(v1, pos));
		put(e + 1, new FxConstant(v2, pos));
		break;
	case 8:
		put(e + 5, new FxConstant(30, pos));
		put(e + 6, new FxConstant(10, pos));
		break;
	}
}

//==========================================================================
//
// Lines
//
//==========================================================================

char *skipwhite(char *str)
{
	if (str != nullptr)
	{
		while (*str && isspace(BYTE(*str))) str++;
	}
	return str;
}

// Cuts trailing white space in place. igets ends a line at the line feed and leaves a carriage
// return in front of it, which would spoil a lookup by name, so text values go through here first.
// On an empty string it does nothing harmful: the loop stops at once and the zero is written over
// itself.
void stripwhite(char *str)
{
	char *end = str + strlen(str) - 1;
	while (end >= str && isspace(BYTE(*end))) end--;
	end[1] = 0;
}

// Returns the next raw line, or null at the end, by writing a zero over its line feed. It is where
// lines are counted, so ReadChars, which goes round it, has to count line feeds itself. strchr
// runs until a zero byte, so the buffer must be closed with one.
char *igets()
{
	if (PatchPt == nullptr || *PatchPt == 0 || PatchPt >= PatchFile + PatchSize)
	{
		return nullptr;
	}
	char *line = PatchPt;
	char *nl = strchr(PatchPt, '\n');
	if (nl != nullptr)
	{
		*nl = 0;
		PatchPt = nl + 1;
	}
	else
	{
		PatchPt = line + strlen(line);
	}
	PatchLine++;
	return line;
}

// Control characters and bytes from 0x80 up count as blank. So does the zero byte, which is why
// forward loops test for the end of the string separately.
inline bool IsBlank(BYTE c)
{
	return c <= ' ' || c >= 0x80;
}

// Splits the next line that holds something and returns its kind. 1 is a key and a value: "Hit
// points = 50" gives "Hit points" and "50". 2 is a line without an equals sign, split at the first
// blank: "Thing 12 (Name)" gives "Thing" and "12 (Name)". 0 ends the reading. Section handlers
// stop at a result other than 1 and return it, with the next header already waiting in Line1 and
// Line2.
int GetLine()
{
	char *line;
	for (;;)
	{
		// A # marks a comment in the first column alone; this test comes before leading white
		// space is skipped, so an indented # is ordinary text.
		do
		{
			line = igets();
			if (line == nullptr) return 0;
		} while (*line == '#');
		line = skipwhite(line);
		if (*line != 0) break;
	}
	char *eq = strchr(line, '=');
	if (eq != nullptr)
	{
		char *end = eq - 1;
		while (end >= line && IsBlank(BYTE(*end))) end--;
		char *value = eq + 1;
		while (*value && IsBlank(BYTE(*value))) value++;
		if (end < line || *value == 0)
		{
			// An empty key or value ends reading here, as the end of the patch does.
			if (PatchPt < PatchFile + PatchSize && *PatchPt != 0)
			{
				PatchError(PatchLine, "Reading stopped at a line without a key or a value\n");
			}
			return 0;
		}
		end[1] = 0;
		Line1 = line;
		Line2 = value;
		return 1;
	}
	Line1 = line;
	char *p = line;
	while (*p && !IsBlank(BYTE(*p))) p++;
	if (*p)
	{
		*p++ = 0;
		while (*p && IsBlank(BYTE(*p))) p++;
	}
	Line2 = p;
	return 2;
}

// Skips the key = value lines of a section.
int SkipSection()
{
	int result;
	while ((result = GetLine()) == 1)
	{
	}
	return result;
}

//==========================================================================
//
// Thing sections
//
//==========================================================================

// A record for a section whose number names nothing: a byte copy of a class's defaults (a real
// object as far as its fields and type go) that the section may change and that is then dropped.
template<class T> struct Scratch
{
	Scratch() : buf(new BYTE[sizeof(T)])
	{
		memcpy(buf, GetDefault<T>(), sizeof(T));
	}
	// Freed as plain bytes without running T's destructor, so whatever the copied members refer to
	// is not released a second time.
	~Scratch() { delete[] buf; }
	Scratch(const Scratch &) = delete;
	Scratch &operator=(const Scratch &) = delete;
	T *get() { return reinterpret_cast<T *>(buf); }
	BYTE *buf;
};

// Changes the default object of the class at InfoNames[thingy - 1]. For a number that names
// nothing the error is reported and the keys go into the scratch copy, so reading still gets to
// the next header. Some results depend on which keys were present, so the loop just notes them,
// and height, style, speed and monster flags are settled after it.
int PatchThing(int thingy)
{
	Scratch<AActor> scratch;
	AActor *info = scratch.get();
	const PClass *type = nullptr;
	bool hadHeight = false, hadStyle = false, hadTranslucency = false;
	DWORD oldflags = 0;
	FStateDefinitions statedef;
	bool patchedStates = false;
	// Kept in a local because other handlers move HeaderLine; the same is done in the sections
	// below.
	int headerline = HeaderLine;

	if (thingy < 1 || unsigned(thingy) > InfoNames.Size())
	{
		PatchError(headerline, "Thing %d out of range.\n", thingy);
	}
	else
	{
		DPrintf("Thing %d\n", thingy);
		type = InfoNames[thingy - 1];
		if (type == nullptr)
		{
			PatchError(headerline, "Could not find thing %d\n", thingy);
		}
		else
		{
			info = GetDefaultByType(type);
			// Needed after the loop to tell whether MF_SHADOW was switched on or off by this
			// section.
			oldflags = info->flags.GetValue();
		}
	}

	int result;
	while ((result = GetLine()) == 1)
	{
		char *endptr;
		errno = 0;
		// strtoul accepts a minus sign and wraps round: "-1" becomes 0xFFFFFFFF, and int(val)
		// gives -1 again. hadVal tells a number from a word, which the sound keys use to accept
		// names.
		unsigned long v = strtoul(Line2, &endptr, 10);
		DWORD val = DWORD(v);
		bool hadVal = endptr != Line2;
		size_t linelen = strlen(Line1);
		if (type != nullptr) PatchChanges++;

		if (linelen == 10 && !strcasecmp(Line1, "Hit points")) info->health = int(val);
		else if (linelen == 13 && !strcasecmp(Line1, "Reaction time")) info->reactiontime = int(val);
		else if (linelen == 11 && !strcasecmp(Line1, "Pain chance")) info->PainChance = SWORD(val);
		else if (linelen == 12 && !strcasecmp(Line1, "Translucency"))
		{
			info->alpha = fixed_t(val);
			info->RenderStyle = STYLE_Translucent;
			hadTranslucency = true;
			hadStyle = true;
		}
		else if (linelen == 6 && !strcasecmp(Line1, "Height"))
		{
			info->height = fixed_t(val);
			// Cleared together with a new height, so that a pass height belonging to the old
			// height does not stay behind.
			info->projectilepassheight = 0;
			hadHeight = true;
		}
		else if (linelen == 14 && !strcasecmp(Line1, "Missile damage"))
		{
			// With bits 01 on top the number would name one of the definitions' damage expressions,
			// which then runs for an actor of another class.
			if ((val & 0xC0000000u) == 0x40000000u)
			{
				PatchError(PatchLine, "Thing %d: Missile damage %u out of range\n", thingy, unsigned(val));
			}
			else
			{
				info->Damage = int(val);
			}
		}
		else if (linelen == 5 && !strcasecmp(Line1, "Speed")) info->Speed = fixed_t(val);
		else if (linelen == 5 && !strcasecmp(Line1, "Width")) info->radius = fixed_t(val);
		else if (linelen == 5 && !strcasecmp(Line1, "Alpha"))
		{
			info->alpha = ClampToFixed(atof(Line2));
			hadTranslucency = true;
		}
		else if (linelen == 5 && !strcasecmp(Line1, "Scale"))
		{
			// A decimal factor becomes 16.16 fixed point: 1.5 gives 98304. The lower limit of 1
			// keeps the scale from becoming zero, and the upper one is a factor of 256.
			info->scaleX = info->scaleY = ClampToInt(atof(Line2) * 65536, 1, 0x1000000);
		}
		else if (linelen == 5 && !strcasecmp(Line1, "Decal"))
		{
			stripwhite(Line2);
			const FDecalBase *decal = DecalLibrary.GetDecalByName(Line2);
			if (decal != nullptr) info->DecalSource = const_cast<FDecalBase *>(decal);
			else PatchError(PatchLine, "Thing %d: Unknown decal %s\n", thingy, Line2);
		}
		else if (linelen == 12 && !strcasecmp(Line1, "Render Style"))
		{
			stripwhite(Line2);
			int style = FindStyle(Line2);
			if (style >= 0)
			{
				info->RenderStyle = style;
				hadStyle = true;
			}
		}
		else if (linelen == 12 && !strcasecmp(Line1, "No Ice Death"))
		{
			if (val) info->flags4 |= MF4_NOICEDEATH;
			else info->flags4 &= ~MF4_NOICEDEATH;
		}
		else if (linelen == 4 && !strcasecmp(Line1, "Mass")) info->Mass = int(val);
		else if (linelen == 4 && !strcasecmp(Line1, "Bits"))
		{
			DWORD value[4] = { 0, 0, 0, 0 };
			bool vchanged[4] = { false, false, false, false };
			bool stealth = false;
			char *strval;
			// Numbers and mnemonics may be mixed and are combined by OR: a 6 sets bits 1 and 2 of
			// word 0, while a mnemonic sets its bit in the word BitNames names. A word that the
			// line mentions replaces the old flags in full; a word it does not mention stays as it
			// was.
			for (strval = Line2; (strval = strtok(strval, ",+| \t\f\r")) != nullptr; strval = nullptr)
			{
				if (strspn(strval, "0123456789-") == strlen(strval))
				{
					if (strchr(strval, '-') != nullptr) value[0] |= DWORD(strtol(strval, nullptr, 10));
					else value[0] |= DWORD(strtoul(strval, nullptr, 10));
					vchanged[0] = true;
				}
				else
				{
					// When the line names STEALTH, bit 0x40000000 is left as it is below and is
					// not turned into MF_FRIENDLY.
					if (!strcasecmp(strval, "STEALTH")) stealth = true;
					unsigned i;
					for (i = 0; i < BitNames.Size(); i++)
					{
						if (!strcasecmp(strval, BitNames[i].Name))
						{
							vchanged[BitNames[i].FlagWordIndex] = true;
							value[BitNames[i].FlagWordIndex] |= 1u << BitNames[i].Bit;
							break;
						}
					}
					if (i == BitNames.Size())
					{
						DPrintf("Unknown bit mnemonic %s\n", strval);
					}
				}
			}
			if (vchanged[0])
			{
				value[0] &= ~0x2000u;
				// Bits 26 and 27 hold a translation from 1 to 3: 0x08000000 gives 2, which becomes
				// TRANSLATION(3, 1). They are removed, as are the high bits handled next, because
				// the rest of the word is stored in flags as it stands.
				unsigned trans = (value[0] >> 26) & 3;
				if (trans != 0)
				{
					info->Translation = TRANSLATION(3, int(trans) - 1);
					value[0] &= ~(3u << 26);
				}
				if (value[0] & 0x10000000u)
				{
					value[0] &= ~0x10000000u;
					info->flags6 |= MF6_TOUCHY;
				}
				if (value[0] & 0x20000000u)
				{
					value[0] &= ~0x20000000u;
					info->flags6 |= MF6_VULNERABLE;
					info->flags3 |= MF3_NOBLOCKMONST;
					info->flags4 |= MF4_FORCERADIUSDMG | MF4_DONTHARMCLASS;
					if (value[0] & MF_MISSILE)
					{
						info->BounceFlags = ActorBounceFlags::FromInt(BOUNCE_Classic);
					}
					else
					{
						info->BounceFlags = ActorBounceFlags::FromInt(BOUNCE_Grenade);
						if (info->effects == 1) info->effects = 2;
					}
					// The share of speed kept in a bounce: all of it without gravity, about 0.85
					// for a floating thing that also has MF_DROPOFF, 0.70 for another floating one
					// and 0.45 otherwise (0xD999, 0xB333 and 0x7333 out of 0x10000).
					if (value[0] & MF_NOGRAVITY) info->bouncefactor = FRACUNIT;
					else if ((value[0] & (MF_FLOAT | MF_DROPOFF)) == (MF_FLOAT | MF_DROPOFF)) info->bouncefactor = 0xD999;
					else if (value[0] & MF_FLOAT) info->bouncefactor = 0xB333;
					else info->bouncefactor = 0x7333;
					info->wallbouncefactor = (value[0] & MF_NOGRAVITY) ? FRACUNIT : FRACUNIT / 2;
					if (info->IsSentient())
					{
						if (value[0] & MF_FLOAT) info->flags6 |= MF6_CANJUMP;
					}
					else
					{
						value[0] |= MF_NOBLOOD;
					}
				}
				if ((value[0] & 0x40000000u) && !stealth)
				{
					value[0] &= ~0x40000000u;
					value[0] |= MF_FRIENDLY;
					info->flags3 |= MF3_NOBLOCKMONST;
				}
				if (value[0] & 0x80000000u)
				{
					// The top bit moves to word 2 as the value 2, so the code for that word makes
					// the thing half transparent. This works because word 0 is handled before word
					// 2.
					value[0] &= ~0x80000000u;
					value[2] |= 2;
					vchanged[2] = true;
				}
				// This compares the old flags with the new word, so it has to stand before the
				// assignment to info->flags. A thing that stops being a missile loses the teleport
				// ban it had as one.
				if ((info->flags & MF_MISSILE) && (info->flags2 & MF2_NOTELEPORT) && !(value[0] & MF_MISSILE))
				{
					info->flags2 &= ~MF2_NOTELEPORT;
				}
				info->flags = ActorFlags::FromInt(value[0]);
			}
			if (vchanged[1])
			{
				// The bits of word 1 that stand for a setting, not a flag, are taken out one after
				// the other before the rest is stored in flags2. If both damage bits are given,
				// Fire is set last and wins over Ice.
				if (value[1] & 0x4)
				{
					value[1] &= ~0x4u;
					info->BounceFlags = ActorBounceFlags::FromInt(BOUNCE_TolmCompat);
				}
				if (value[1] & 0x20000000u)
				{
					value[1] &= ~0x20000000u;
					info->DamageType = FName("Ice");
				}
				if (value[1] & 0x10000000u)
				{
					value[1] &= ~0x10000000u;
					info->DamageType = FName("Fire");
				}
				if (value[1] & 1)
				{
					value[1] &= ~1u;
					info->gravity = FRACUNIT / 4;
				}
				info->flags2 = ActorFlags2::FromInt(value[1]);
			}
			if (vchanged[2])
			{
				// The lowest bit set decides: 1 gives a quarter, 2 a half and 4 three quarters of
				// full alpha.
				if (value[2] & 7)
				{
					hadTranslucency = true;
					if (value[2] & 1) info->alpha = FRACUNIT / 4;
					else if (value[2] & 2) info->alpha = FRACUNIT / 2;
					else info->alpha = FRACUNIT * 3 / 4;
					info->RenderStyle = STYLE_Translucent;
				}
				if (value[2] & 8) info->renderflags |= RF_INVISIBLE;
				else info->renderflags &= ~RF_INVISIBLE;
			}
			DPrintf("Bits: %d,%d (0x%08x,0x%08x)\n", int(info->flags.GetValue()), int(info->flags2.GetValue()),
				unsigned(info->flags.GetValue()), unsigned(info->flags2.GetValue()));
		}
		else if (linelen == 4 && !strcasecmp(Line1, "ID #"))
		{
			if (type != nullptr) type->ActorInfo->TolmEdNum = SWORD(val);
		}
		else if (linelen > 6 && !strcasecmp(Line1 + linelen - 6, " frame"))
		{
			FState *state = FindState(int(val));
			// The class's labels are taken over at the first frame key and put back by
			// InstallStates after the loop. Taking them over again at a later key would lose the
			// labels already changed.
			if (type != nullptr && !patchedStates)
			{
				statedef.MakeStateDefines(type);
				patchedStates = true;
			}
			// Spawn falls back to the base actor's spawn state for a frame number that finds
			// nothing; the other labels take the null.
			if (!strncasecmp(Line1, "Initial", 7))
				statedef.SetStateLabel("Spawn", state ? state : GetDefault<AActor>()->SpawnState);
			else if (!strncasecmp(Line1, "First moving", 12)) statedef.SetStateLabel("See", state);
			else if (!strncasecmp(Line1, "Injury", 6)) statedef.SetStateLabel("Pain", state);
			else if (!strncasecmp(Line1, "Close attack", 12))
			{
				if (thingy != 1) statedef.SetStateLabel("Melee", state);
			}
			else if (!strncasecmp(Line1, "Far attack", 10))
			{
				if (thingy != 1) statedef.SetStateLabel("Missile", state);
			}
			else if (!strncasecmp(Line1, "Death", 5)) statedef.SetStateLabel("Death", state);
			else if (!strncasecmp(Line1, "Exploding", 9)) statedef.SetStateLabel("XDeath", state);
			else if (!strncasecmp(Line1, "Respawn", 7)) statedef.SetStateLabel("Raise", state);
		}
		else if (linelen > 6 && !strcasecmp(Line1 + linelen - 6, " sound"))
		{
			FSoundID snd(0);
			// Sound n is entry n - 1. A number outside the table gives sound 0, and a value that
			// does not start with a number is looked up as a sound name.
			if (val >= 1 && val <= SoundMap.Size())
			{
				snd = SoundMap[val - 1];
			}
			else if (!hadVal)
			{
				stripwhite(Line2);
				snd = FSoundID(S_FindSound(Line2));
			}
			if (!strncasecmp(Line1, "Alert", 5)) info->SeeSound = snd;
			else if (!strncasecmp(Line1, "Attack", 6)) info->AttackSound = snd;
			else if (!strncasecmp(Line1, "Pain", 4)) info->PainSound = snd;
			else if (!strncasecmp(Line1, "Death", 5)) info->DeathSound = snd;
			else if (!strncasecmp(Line1, "Action", 6)) info->ActiveSound = snd;
		}
		else if (linelen < 4 || linelen == 6)
		{
			Printf(unknown_str, Line1, "Thing", thingy);
		}
	}

	if (type != nullptr)
	{
		// A thing that hangs from the ceiling and got no Height line takes its old height from
		// OrgHeights, kept there in whole units and so multiplied by FRACUNIT.
		if ((info->flags & MF_SPAWNCEILING) && !hadHeight && unsigned(thingy) <= OrgHeights.Size())
		{
			info->height = OrgHeights[thingy - 1] * FRACUNIT;
			info->projectilepassheight = 0;
		}
		// Only a change of MF_SHADOW matters here. A style or alpha that the section set itself is
		// kept; otherwise switching the flag on gives the fuzzy style with an alpha of 0x3333, one
		// fifth, and switching it off gives the normal style.
		if ((info->flags.GetValue() ^ oldflags) & MF_SHADOW)
		{
			if (info->flags & MF_SHADOW)
			{
				if (!hadStyle) info->RenderStyle = STYLE_OptFuzzy;
				if (!hadTranslucency) info->alpha = 0x3333;
			}
			else if (!hadStyle)
			{
				info->RenderStyle = STYLE_Normal;
			}
		}
		// Patches give the speed of walking things in whole units and that of missiles in fixed
		// point. A value between -256 and 256 is taken for whole units: 10 becomes 655360, while a
		// value of 655360 is left alone.
		if (info->Speed > -256 && info->Speed < 256)
		{
			info->Speed *= FRACUNIT;
		}
		if (info->flags & MF_SPECIAL)
		{
			PushTouchedActor(type);
		}
		// Thing 1 is left out here, as it is for the two attack frames above; for the others
		// MF_COUNTKILL decides whether the monster flags are set or cleared.
		if (thingy != 1)
		{
			if (info->flags & MF_COUNTKILL)
			{
				info->flags2 |= MF2_CANPUSHWALLS | MF2_ACTIVATEMCROSS | MF2_CANPASS;
				info->flags3 |= MF3_ISMONSTER;
			}
			else
			{
				info->flags2 &= ~(MF2_CANPUSHWALLS | MF2_ACTIVATEMCROSS);
				info->flags3 &= ~MF3_ISMONSTER;
			}
		}
		info->flags4 |= MF4_CANUSEWALLS;
		if (patchedStates)
		{
			statedef.InstallStates(type->ActorInfo, info);
		}
	}
	return result;
}

//==========================================================================
//
// Frame, sprite, ammunition, weapon and pointer sections
//
//==========================================================================

int PatchFrame(int frameNum)
{
	// Takes the keys when the frame number finds no state, and is then dropped. Sprite, next frame
	// and Misc2 are written as they are read, while duration, first misc number and subnumber are
	// collected in locals and stored at the end, and only in a real state.
	FState scratch = {};
	FState *info = FindState(frameNum);
	int tics, misc1, frame;
	int headerline = HeaderLine;
	if (info != nullptr)
	{
		DPrintf("Frame %d\n", frameNum);
		// These two frames start from fixed durations. tics is written back when the section ends,
		// so they apply even if the section holds no Duration line.
		if (frameNum == 47) tics = 5;
		else if (frameNum == 48) tics = 4;
		else tics = info->GetTics();
		misc1 = info->GetMisc1();
		frame = info->GetFrame() | ((info->StateFlags & STF_FULLBRIGHT) ? 0x8000 : 0);
	}
	else
	{
		PatchError(headerline, "Frame %d out of range\n", frameNum);
		info = &scratch;
		tics = misc1 = frame = 0;
	}
	bool real = info != &scratch;

	int result;
	while ((result = GetLine()) == 1)
	{
		int val = patoi(Line2);
		size_t keylen = strlen(Line1);
		if (real) PatchChanges++;
		if (keylen == 8 && !strcasecmp(Line1, "Duration"))
		{
			// Limited because Tics is stored through a cast to SWORD, which would wrap a larger
			// number.
			tics = clamp(val, -1, 32767);
		}
		else if (keylen == 9 && !strcasecmp(Line1, "Unknown 1")) misc1 = val;
		else if (keylen == 9 && !strcasecmp(Line1, "Unknown 2")) info->Misc2 = val;
		else if (keylen == 13 && !strcasecmp(Line1, "Sprite number"))
		{
			if (val >= 0 && unsigned(val) < OrgSprNames.Size())
			{
				// The old number leads to a name in OrgSprNames and the name to its present index
				// in sprites. Both carry earlier renames, so a frame finds the sprite under its
				// new name.
				unsigned i;
				for (i = 0; i < sprites.Size(); i++)
				{
					if (memcmp(OrgSprNames[val].c, sprites[i].name, 4) == 0)
					{
						info->Sprite = WORD(i);
						break;
					}
				}
				if (i == sprites.Size())
				{
					PatchError(PatchLine, "Frame %d: Sprite %d (%s) is undefined\n", frameNum, val, OrgSprNames[val].c);
				}
			}
			else
			{
				PatchError(PatchLine, "Frame %d: Sprite %d out of range\n", frameNum, val);
			}
		}
		else if (keylen == 10 && !strcasecmp(Line1, "Next frame"))
		{
			// Zero is allowed and means no next frame; any other number that finds no state is
			// refused and the old link stays.
			if (val != 0 && FindState(val) == nullptr)
			{
				PatchError(PatchLine, "Frame %d: Next frame %d out of range\n", frameNum, val);
			}
			else
			{
				info->NextState = FindState(val);
			}
		}
		else if (keylen == 16 && !strcasecmp(Line1, "Sprite subnumber")) frame = val;
		else Printf(unknown_str, Line1, "Frame", frameNum);
	}

	if (real)
	{
		info->DefineKind |= DEF_PATCHED;
		// Bit 0x8000 is the full-bright mark and the rest is the subnumber: 32769 means subnumber
		// 1, drawn bright. Too large a number is reported and its low six bits are still stored,
		// so 70 becomes 6.
		if ((frame & ~0x8000) > 63)
		{
			PatchError(headerline, "Frame %d: Subnumber must be in range [0,63]\n", frameNum);
		}
		info->Tics = SWORD(tics);
		info->Misc1 = misc1;
		info->Frame = BYTE(frame & 0x3f);
		if (frame & 0x8000) info->StateFlags |= STF_FULLBRIGHT;
		else info->StateFlags &= ~STF_FULLBRIGHT;
	}
	return result;
}

// Renames a sprite after another one that the patch names by a byte offset. The base for the
// version and 22044 are taken off and the rest is divided by 8 to get a row of OrgSprNames: for
// dversion 3, offset 151344 leaves 16 and so gives row 2. An offset of zero or less changes
// nothing.
int PatchSprite(int sprNum)
{
	int offset = 0;
	int headerline = HeaderLine;
	if (unsigned(sprNum) < OrgSprNames.Size())
	{
		DPrintf("Sprite %d\n", sprNum);
	}
	else
	{
		PatchError(headerline, "Sprite %d out of range.\n", sprNum);
		sprNum = -1;
	}
	int result;
	while ((result = GetLine()) == 1)
	{
		if (!strcasecmp("Offset", Line1)) offset = patoi(Line2);
		else Printf(unknown_str, Line1, "Sprite", sprNum);
	}
	if (offset > 0 && sprNum != -1)
	{
		static const int toff[5] = { 129044, 129044, 129044, 129284, 129380 };
		int v = (dversion >= 0 && dversion < 5) ? toff[dversion] : toff[3];
		long long i = ((long long)offset - v - 22044) / 8;
		if (i >= 0 && i < (long long)OrgSprNames.Size())
		{
			int f = FindSprite(OrgSprNames[sprNum].c);
			if (f != -1)
			{
				memcpy(sprites[f].name, OrgSprNames[i].c, 4);
				PatchChanges++;
			}
		}
		else
		{
			PatchError(headerline, "Sprite name %d out of range.\n", int(i));
		}
	}
	return result;
}

// Changes the amounts of ammunition 0 to 3 and carries a new Per ammo over to what depends on it.
// For a bad number max and per point at a dummy, so the keys can be read without a target.
int PatchAmmo(int ammoNum)
{
	const PClass *ammoType = nullptr;
	AAmmo *defaultAmmo = nullptr;
	int dummy = 0;
	int *max = &dummy, *per = &dummy;
	int headerline = HeaderLine;
	if (ammoNum >= 0 && ammoNum < 4 && unsigned(ammoNum) < AmmoNames.Size() && AmmoNames[ammoNum] != nullptr)
	{
		DPrintf("Ammo %d.\n", ammoNum);
		ammoType = AmmoNames[ammoNum];
		defaultAmmo = static_cast<AAmmo *>(GetDefaultByType(ammoType));
		max = &defaultAmmo->MaxAmount;
		per = &defaultAmmo->Amount;
	}
	else
	{
		PatchError(headerline, "Ammo %d out of range.\n", ammoNum);
	}
	int oldclip = *per;

	int result;
	while ((result = GetLine()) == 1)
	{
		if (!strcasecmp(Line1, "Max ammo")) *max = patoi(Line2);
		else if (!strcasecmp(Line1, "Per ammo")) *per = patoi(Line2);
		else Printf(unknown_str, Line1, "Ammo", ammoNum);
		if (defaultAmmo != nullptr) PatchChanges++;
	}

	if (defaultAmmo != nullptr)
	{
		// Twice the maximum, worked out in 64 bits and held at INT_MAX because a patch can give
		// any int.
		defaultAmmo->BackpackMaxAmount = int(2LL * defaultAmmo->MaxAmount > INT_MAX ? INT_MAX : 2LL * defaultAmmo->MaxAmount);
		defaultAmmo->BackpackAmount = defaultAmmo->Amount;
	}

	if (ammoType != nullptr && *per != oldclip)
	{
		if (oldclip == 0)
		{
			// The other classes' amounts are scaled by new/old; from nothing there is no scale.
			PatchError(headerline, "Ammo %d: the old amount is 0, so the amounts of the classes using it are not scaled\n", ammoNum);
		}
		else
		{
			// Keeps the proportion: if Per ammo goes from 10 to 5, a weapon that gave 20 now gives
			// 10. The product is made in 64 bits before the division.
			auto scale = [&](int amount) { return int((long long)amount * *per / oldclip); };
			for (PClass *type : PClass::m_Types)
			{
				// The ammunition class itself already has its new amount and must not be scaled
				// again.
				if (type == ammoType || type->ActorInfo == nullptr) continue;
				if (type->IsDescendantOf(ammoType))
				{
					AInventory *def = static_cast<AInventory *>(GetDefaultByType(type));
					def->MaxAmount = *max;
					def->Amount = scale(def->Amount);
				}
				else if (type->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
				{
					AWeapon *def = static_cast<AWeapon *>(GetDefaultByType(type));
					if (def->AmmoType1 == ammoType) def->AmmoGive1 = scale(def->AmmoGive1);
					if (def->AmmoType2 == ammoType) def->AmmoGive2 = scale(def->AmmoGive2);
				}
			}
		}
	}
	return result;
}

// Changes the default object of weapon 0 to 8, with a scratch record for a bad number as in
// PatchThing. WeaponNames is kept after the patch, so that FinishTkrPatch can work out the cost of
// the weapons whose use no patch gave.
int PatchWeapon(int weapNum)
{
	// A weapon record big enough for the fields this section writes.
	Scratch<AWeapon> scratch;
	AWeapon *info = scratch.get();
	const PClass *type = nullptr;
	FStateDefinitions statedef;
	bool patchedStates = false;
	int headerline = HeaderLine;

	if (weapNum >= 0 && weapNum < 9 && unsigned(weapNum) < WeaponNames.Size() && WeaponNames[weapNum] != nullptr)
	{
		type = WeaponNames[weapNum];
		info = static_cast<AWeapon *>(GetDefaultByType(type));
		DPrintf("Weapon %d\n", weapNum);
	}
	else
	{
		PatchError(headerline, "Weapon %d out of range.\n", weapNum);
	}

	int result;
	while ((result = GetLine()) == 1)
	{
		int val = patoi(Line2);
		size_t keylen = strlen(Line1);
		if (type != nullptr) PatchChanges++;
		if (!strcasecmp(Line1, "Decal"))
		{
			stripwhite(Line2);
			const FDecalBase *decal = DecalLibrary.GetDecalByName(Line2);
			if (decal != nullptr) info->DecalSource = const_cast<FDecalBase *>(decal);
			else PatchError(PatchLine, "Weapon %d: Unknown decal %s\n", weapNum, Line2);
		}
		else if (!strcasecmp(Line1, "Ammo use") || !strcasecmp(Line1, "Ammo per shot"))
		{
			info->AmmoUse1 = val;
			// Marks the ammunition use as given by the patch. FinishTkrPatch clears the mark and
			// leaves AmmoUse1 alone; without it the cost would be worked out anew from the firing
			// states.
			info->flags6 |= ActorFlag6(0x10000000u);
		}
		else if (!strcasecmp(Line1, "Min ammo")) info->MinAmmo1 = val;
		else if (!strcasecmp(Line1, "Ammo type"))
		{
			// A number outside the table is turned into row 5. A row without a class leaves the
			// weapon without ammunition, and its use is then set to 0 after the loop.
			if (val < 0 || val > 11 || unsigned(val) >= AmmoNames.Size()) val = 5;
			info->AmmoType1 = unsigned(val) < AmmoNames.Size() ? AmmoNames[val] : nullptr;
			if (info->AmmoType1 != nullptr)
			{
				info->AmmoGive1 = static_cast<AInventory *>(GetDefaultByType(info->AmmoType1))->Amount * 2;
				if (info->AmmoUse1 == 0) info->AmmoUse1 = 1;
			}
		}
		else if (keylen >= 9 && !strcasecmp(Line1 + keylen - 6, " frame"))
		{
			FState *state = FindState(val);
			if (type != nullptr && !patchedStates)
			{
				statedef.MakeStateDefines(type);
				patchedStates = true;
			}
			// The patch format names these two the other way round from the labels here: Deselect
			// sets the Select label and Select sets Deselect.
			if (!strncasecmp(Line1, "Deselect", 8)) statedef.SetStateLabel("Select", state);
			else if (!strncasecmp(Line1, "Select", 6)) statedef.SetStateLabel("Deselect", state);
			else if (!strncasecmp(Line1, "Bobbing", 7)) statedef.SetStateLabel("Ready", state);
			else if (!strncasecmp(Line1, "Shooting", 8)) statedef.SetStateLabel("Fire", state);
			else if (!strncasecmp(Line1, "Firing", 6)) statedef.SetStateLabel("Flash", state);
		}
		else
		{
			Printf(unknown_str, Line1, "Weapon", weapNum);
		}
	}
	if (info->AmmoType1 == nullptr)
	{
		info->AmmoUse1 = 0;
	}
	if (patchedStates)
	{
		statedef.InstallStates(type->ActorInfo, info);
	}
	return result;
}

// Puts functions into frames by old pointer number; CodePConv gives the frame. Pointer 0 may name
// its frame in brackets: for "0 (Frame 12)" the table is searched for 12 and its position becomes
// the number. If it is not found, the position equals the table's size and is reported as out of
// range.
int PatchPointer(int ptrNum)
{
	int headerline = HeaderLine;
	if (ptrNum == 0)
	{
		char *paren = strchr(Line2, '(');
		char *blank = paren != nullptr ? strchr(paren, ' ') : nullptr;
		if (blank != nullptr)
		{
			int frame = patoi(blank + 1);
			unsigned i;
			for (i = 0; i < CodePConv.Size(); i++)
			{
				if (CodePConv[i] == frame) break;
			}
			ptrNum = int(i);
			DPrintf("Final ptrNum: %i\n", ptrNum);
		}
	}
	if (ptrNum < 0 || unsigned(ptrNum) >= CodePConv.Size())
	{
		PatchError(headerline, "Pointer %d out of range.\n", ptrNum);
		ptrNum = -1;
	}
	else
	{
		DPrintf("Pointer %d\n", ptrNum);
	}

	int result;
	while ((result = GetLine()) == 1)
	{
		if (ptrNum != -1 && !strcasecmp(Line1, "Codep Frame"))
		{
			FState *state = FindState(CodePConv[ptrNum]);
			if (state == nullptr)
			{
				PatchError(PatchLine, "Bad code pointer %d\n", ptrNum);
				continue;
			}
			int index = patoi(Line2);
			// SetPointer stores HeaderLine for later messages about parameters, so it is moved to
			// the line that sets the pointer.
			HeaderLine = PatchLine;
			// An index past the table gives the frame no action.
			SetPointer(state, unsigned(index) < Actions.Size() ? Actions[index] : nullptr, CodePConv[ptrNum]);
			PatchChanges++;
			const PClass *owner = FState::StaticFindStateOwner(state);
			DPrintf("%s has a hacked state for pointer num %i with index %i\nLine1=%s, Line2=%s\n",
				owner != nullptr ? owner->TypeName.GetChars() : "?", ptrNum, index, Line1, Line2);
		}
		else
		{
			Printf(unknown_str, Line1, "Pointer", ptrNum);
		}
	}
	return result;
}

// Handles lines such as "Frame 12 = Fire": the frame comes from the key and the function from the
// value, with or without A_ in front. Keys that do not start with Frame and a blank are passed
// over. An unknown or incompatible function is reported and leaves the frame without an action,
// not with its old one.
int PatchCodePtrs(int)
{
	DPrintf("[CodePtr]\n");
	int result;
	while ((result = GetLine()) == 1)
	{
		if (strncasecmp("Frame", Line1, 5) != 0 || !isspace(BYTE(Line1[5])))
		{
			continue;
		}
		int frame = patoi(Line1 + 5);
		FState *state = FindState(frame);
		stripwhite(Line2);
		if (state == nullptr)
		{
			PatchError(PatchLine, "Frame %d out of range\n", frame);
			continue;
		}
		HeaderLine = PatchLine;
		PatchChanges++;
		if (!strcasecmp(Line2, "NULL"))
		{
			SetPointer(state, nullptr);
			continue;
		}
		FString symname;
		if ((Line2[0] == 'A' || Line2[0] == 'a') && Line2[1] == '_') symname = Line2;
		else symname.Format("A_%s", Line2);
		// The alias is replaced before the lookup, so SetPointer sees the real function's name and
		// can queue its parameters.
		for (const CodePointerAlias &alias : QVBCodePointers)
		{
			if (!strcasecmp(symname, alias.alias))
			{
				Printf("%s --> %s\n", alias.alias, alias.name);
				symname = alias.name;
			}
		}
		PSymbol *sym = FindCodePointer(symname);
		if (sym == nullptr || sym->SymbolType != SYM_ActionFunction)
		{
			PatchError(PatchLine, "Frame %d: Unknown code pointer '%s'\n", frame, Line2);
			SetPointer(state, nullptr);
			continue;
		}
		PSymbolActionFunction *func = static_cast<PSymbolActionFunction *>(sym);
		if (func->Arguments.Len() > 0 && !islower(BYTE(func->Arguments[0])))
		{
			PatchError(PatchLine, "Frame %d: Incompatible code pointer '%s'\n", frame, Line2);
			SetPointer(state, nullptr);
			continue;
		}
		SetPointer(state, sym, frame);
	}
	return result;
}

//==========================================================================
//
// Misc sections
//
//==========================================================================

struct Key
{
	const char *name;
	int TkrValues::*field;
};
const Key keys[] = {
	{ "Initial Health", &TkrValues::InitialHealth },
	{ "Initial Bullets", &TkrValues::InitialBullets },
	{ "Max Health", &TkrValues::MaxHealth },
	{ "Max Armor", &TkrValues::MaxArmor },
	{ "Green Armor Class", &TkrValues::GreenArmorClass },
	{ "Blue Armor Class", &TkrValues::BlueArmorClass },
	{ "Max Soulsphere", &TkrValues::MaxSoulsphere },
	{ "Soulsphere Health", &TkrValues::SoulsphereHealth },
	{ "Megasphere Health", &TkrValues::MegasphereHealth },
	{ "God Mode Health", &TkrValues::GodModeHealth },
	{ "QAFA Armor", &TkrValues::WeaponsCheatArmor },
	{ "QAFA Armor Class", &TkrValues::WeaponsCheatArmorClass },
	{ "QAKFA Armor", &TkrValues::KeysCheatArmor },
	{ "QAKFA Armor Class", &TkrValues::KeysCheatArmorClass },
	{ "No Autofreeze", &TkrValues::NoAutofreeze },
};

// Stores value in the field whose name matches key, ignoring case. It returns 0 when the key was
// found and 1 when it was not, so PatchMisc tests for 0 before trying its other keys.
int HandleKey(const Key *table, size_t count, TkrValues &rec, const char *key, int value)
{
	for (size_t i = 0; i < count; i++)
	{
		if (!strcasecmp(table[i].name, key))
		{
			rec.*(table[i].field) = value;
			return 0;
		}
	}
	return 1;
}

// Gives the defaults of a named class as T, or null if there is no such class, it has no actor
// data or it does not descend from T. The cast depends on that last check.
template<class T> T *DefaultOf(const char *name)
{
	const PClass *cls = PClass::FindClass(name);
	if (cls == nullptr || cls->ActorInfo == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(T))) return nullptr;
	return static_cast<T *>(GetDefaultByType(cls));
}

// Reads the keys into tkr first and copies them into the item and player classes after the loop.
// The copying uses tkr as a whole, so values from an earlier section are applied again together
// with the new ones.
int PatchMisc(int)
{
	static const struct { const char *name; const char *cls; } powerups[] = {
		{ "Invulnerability", "PowerInvulnerable" }, { "Berserk", "PowerStrength" },
		{ "Invisibility", "PowerInvisibility" }, { "Radiation Suit", "PowerIronFeet" },
		{ "Infrared", "PowerLightAmp" }, { "Tome of Power", "PowerWeaponLevel2" },
		{ "Wings of Wrath", "PowerFlight" }, { "Speed", "PowerSpeed" }, { "Minotaur", "PowerMinotaur" },
	};
	DPrintf("Misc\n");
	int result;
	while ((result = GetLine()) == 1)
	{
		PatchChanges++;
		if (HandleKey(keys, sizeof(keys) / sizeof(keys[0]), tkr, Line1, patoi(Line2)) == 0)
		{
			continue;
		}
		if (!strcasecmp(Line1, "BFG Cells/Shot")) tkr.BFGCells = patoi(Line2);
		else if (!strcasecmp(Line1, "Rocket Explosion Style"))
		{
			stripwhite(Line2);
			int style = FindStyle(Line2);
			if (style >= 0) tkr.RocketExplosionStyle = BYTE(style);
		}
		else if (!strcasecmp(Line1, "Rocket Explosion Alpha"))
		{
			tkr.RocketExplosionAlpha = ClampToFixed(atof(Line2));
		}
		else if (!strcasecmp(Line1, "Monsters Infight")) infighting = patoi(Line2);
		else if (!strcasecmp(Line1, "Monsters Ignore Each Other")) infighting = patoi(Line2) ? -1 : 0;
		else if (!strncasecmp(Line1, "Powerup Color ", 14))
		{
			const char *clsname = nullptr;
			for (const auto &p : powerups)
			{
				if (!strcasecmp(Line1 + 14, p.name)) clsname = p.cls;
			}
			APowerup *def = clsname != nullptr ? DefaultOf<APowerup>(clsname) : nullptr;
			if (clsname == nullptr)
			{
				PatchError(PatchLine, "Unknown miscellaneous info %s.\n", Line1);
				continue;
			}
			int r, g, b;
			float alpha;
			if (sscanf(Line2, "%d %d %d %f", &r, &g, &b, &alpha) < 4)
			{
				PatchError(PatchLine, "Bad powerup color description \"%s\" for %s\n", Line2, Line1);
			}
			else if (def != nullptr)
			{
				// An alpha above 1 is held at 1 and then scaled to a byte: 0.25 gives 63. Zero or
				// less removes the colour.
				if (alpha > 0)
				{
					if (alpha > 1) alpha = 1;
					def->BlendColor = PalEntry(BYTE(alpha * 255), BYTE(clamp(r, 0, 255)), BYTE(clamp(g, 0, 255)), BYTE(clamp(b, 0, 255)));
				}
				else
				{
					def->BlendColor = 0;
				}
			}
		}
		else
		{
			PatchError(PatchLine, "Unknown miscellaneous info %s.\n", Line1);
		}
	}

	auto armor = [](const char *name, int armorclass)
	{
		ABasicArmorPickup *def = DefaultOf<ABasicArmorPickup>(name);
		if (def != nullptr)
		{
			// Class 2 gives 200 points of armour. Class 1 saves a third of the damage (0x5555 out
			// of 0x10000) and the others save half.
			def->SaveAmount = armorclass * 100;
			def->SavePercent = armorclass == 1 ? 0x5555 : 0x8000;
		}
	};
	armor("GreenArmor", tkr.GreenArmorClass);
	armor("BlueArmor", tkr.BlueArmorClass);
	if (ABasicArmorBonus *bonus = DefaultOf<ABasicArmorBonus>("ArmorBonus"))
	{
		bonus->MaxSaveAmount = tkr.MaxArmor;
	}
	if (AInventory *health = DefaultOf<AInventory>("HealthBonus"))
	{
		health->MaxAmount = 2 * tkr.MaxHealth;
	}
	if (AInventory *soul = DefaultOf<AInventory>("Soulsphere"))
	{
		soul->Amount = tkr.SoulsphereHealth;
		soul->MaxAmount = tkr.MaxSoulsphere;
	}
	if (AInventory *mega = DefaultOf<AInventory>("MegasphereHealth"))
	{
		mega->Amount = mega->MaxAmount = tkr.MegasphereHealth;
	}
	const PClass *player = PClass::FindClass("TolmPlayer");
	if (player != nullptr && player->ActorInfo != nullptr)
	{
		GetDefaultByType(player)->health = tkr.InitialHealth;
		// The stored number is one more than the index in DropItemList, so a stored 0 gives -1 and
		// is passed over. The chain is then searched for Clip to set the starting bullets.
		int chain = player->Meta.GetMetaInt(ACMETA_DropItems) - 1;
		if (chain >= 0 && unsigned(chain) < DropItemList.Size())
		{
			for (FDropItem *di = DropItemList[chain]; di != nullptr; di = di->Next)
			{
				if (di->Name == FName("Clip")) di->amount = tkr.InitialBullets;
			}
		}
	}
	// Of the numbers given by Monsters Infight, 221 means on. The -1 set by Monsters Ignore Each
	// Other is kept, and other values become 0.
	if (infighting == 221) infighting = 1;
	else if (infighting != -1) infighting = 0;
	return result;
}

//==========================================================================
//
// Texts, strings, pars, music and includes
//
//==========================================================================

// The next count characters of the patch after the header line, without carriage returns.
FString ReadChars(int count)
{
	FString text;
	while (count > 0 && PatchPt < PatchFile + PatchSize && *PatchPt != 0)
	{
		char c = *PatchPt++;
		if (c == '\n') PatchLine++;
		if (c == '\r') continue;
		text += c;
		count--;
	}
	return text;
}

// Replaces a text or a sprite name. The header gives both lengths, as in "Text 4 6", and the old
// and new texts follow with nothing between them. A four-letter old text is tried as a sprite name
// first; if no sprite has it, it is searched for among the strings like a longer one.
int PatchText(int oldSize)
{
	int headerline = HeaderLine;
	char *rest = Line2;
	while (*rest && !IsBlank(BYTE(*rest))) rest++;
	while (*rest && IsBlank(BYTE(*rest))) rest++;
	if (*rest == 0)
	{
		PatchError(headerline, "Text chunk is missing size of new string.\n");
		return SkipSection();
	}
	int newSize = patoi(rest);
	// Lengths come from the patch: the texts must lie inside what is left of it.
	long long left = (PatchFile + PatchSize) - PatchPt;
	if (oldSize < 0 || newSize < 0 || oldSize > left || newSize > left || (long long)oldSize + newSize > left)
	{
		PatchError(headerline, "Text chunk lengths %d and %d do not fit the patch\n", oldSize, newSize);
		return SkipSection();
	}
	FString oldStr = ReadChars(oldSize);
	FString newStr = ReadChars(newSize);

	// Checked after the characters have been read: if they stayed in the buffer, their lines would
	// be taken for keys and section headers.
	if (includenotext)
	{
		Printf("Skipping text chunk in included patch.\n");
		return SkipSection();
	}
	DPrintf("Searching for text:\n%s\n", oldStr.GetChars());
	PatchChanges++;
	bool good = false;
	if (oldSize == 4 && oldStr.Len() == 4)
	{
		int spr = FindSprite(oldStr);
		if (spr != -1)
		{
			// Zero-filled, so a new name shorter than four letters is padded with zeros and the
			// four bytes copied below are defined.
			char newname[5] = { 0, 0, 0, 0, 0 };
			strncpy(newname, newStr, 4);
			memcpy(sprites[spr].name, newname, 4);
			if (oldStr.Compare("PLAY") == 0)
			{
				memcpy(tkr.BodySprite, newname, 4);
			}
			for (TKRSprName &s : OrgSprNames)
			{
				if (!strncasecmp(s.c, oldStr, 4))
				{
					memcpy(s.c, newname, 4);
				}
			}
			// The pickup table follows the rename, or a renamed pickup would no longer find its
			// item. The changed row is then swapped up or down until its neighbours are in order,
			// which the binary search in DetermineType needs.
			for (int i = 0; i < NumSpriteMappings; i++)
			{
				if (memcmp(TkrSpriteMappings[i].Sprite, oldStr, 4) == 0)
				{
					memcpy(TkrSpriteMappings[i].Sprite, newname, 4);
					while (i > 0 && memcmp(TkrSpriteMappings[i - 1].Sprite, TkrSpriteMappings[i].Sprite, 4) > 0)
					{
						std::swap(TkrSpriteMappings[i - 1], TkrSpriteMappings[i]);
						i--;
					}
					while (i < NumSpriteMappings - 1 && memcmp(TkrSpriteMappings[i + 1].Sprite, TkrSpriteMappings[i].Sprite, 4) < 0)
					{
						std::swap(TkrSpriteMappings[i + 1], TkrSpriteMappings[i]);
						i++;
					}
					break;
				}
			}
			good = true;
		}
	}
	if (!good && EnglishStrings != nullptr)
	{
		const char *name;
		while ((name = EnglishStrings->MatchString(oldStr)) != nullptr)
		{
			FString key = name;
			GStrings.SetString(key, newStr);
			EnglishStrings->SetString(key, "~~");
			good = true;
		}
	}
	if (!good)
	{
		DPrintf("   (Unmatched)\n");
	}
	return SkipSection();
}

// Sets strings by name. A value that ends in a backslash goes on in the next line, which is taken
// raw with igets, so an equals sign or a leading # in it stays part of the text. A blank line or
// the end of the patch ends the string.
int PatchStrings(int)
{
	DPrintf("[Strings]\n");
	int result;
	while ((result = GetLine()) == 1)
	{
		FString holdstring = skipwhite(Line2);
		holdstring.StripRight();
		while (holdstring.Len() > 0 && holdstring[holdstring.Len() - 1] == '\\')
		{
			holdstring.Truncate(holdstring.Len() - 1);
			char *next = igets();
			if (next == nullptr) break;
			next = skipwhite(next);
			stripwhite(next);
			if (*next == 0) break;
			holdstring += next;
		}
		// The escapes are turned into characters inside the locked buffer, which can make the text
		// shorter. Building the string again from its characters gives it the length that matches.
		ReplaceSpecialChars(holdstring.LockBuffer());
		holdstring.UnlockBuffer();
		holdstring = FString(holdstring.GetChars());
		const char *key = !strcasecmp(Line1, "GOTREDSKULL") ? "GOTREDSKUL" : Line1;
		GStrings.SetString(key, holdstring);
		PatchChanges++;
		DPrintf("%s set to:\n%s\n", key, holdstring.GetChars());
	}
	return result;
}

// Sets par times. "par 1 3 90" gives map E1M3 a time of 90, and "par 7 120" gives MAP07 a time of
// 120. These lines have no equals sign, so GetLine returns 2 for them just as for a header; a
// first word other than par therefore ends the section.
int PatchPars(int)
{
	DPrintf("[Pars]\n");
	int result;
	while ((result = GetLine()) != 0)
	{
		if (result == 1)
		{
			PatchError(PatchLine, "Unknown key in [PARS] section: %s\n", Line1);
			continue;
		}
		if (strcasecmp("par", Line1) != 0)
		{
			return result;
		}
		char *space = strchr(Line2, ' ');
		if (space == nullptr)
		{
			PatchError(PatchLine, "Need data after par.\n");
			continue;
		}
		*space++ = 0;
		while (*space && isspace(BYTE(*space))) space++;
		char *moredata = strchr(space, ' ');
		char mapname[8];
		int par;
		if (moredata != nullptr)
		{
			// At least three items: episode, map, time.
			mysnprintf(mapname, sizeof(mapname), "E%cM%c", Line2[0], space[0]);
			par = patoi(moredata + 1);
		}
		else
		{
			mysnprintf(mapname, sizeof(mapname), "MAP%02d", patoi(Line2) % 100);
			par = patoi(space);
		}
		level_info_t *info = FindLevelInfo(mapname, true);
		if (info != nullptr)
		{
			info->partime = par;
			PatchChanges++;
			DPrintf("Par for %s changed to %d\n", mapname, par);
		}
	}
	return result;
}

int PatchMusic(int)
{
	DPrintf("[Music]\n");
	int result;
	while ((result = GetLine()) == 1)
	{
		FString key = FString("MUSIC_") + Line1;
		const char *value = skipwhite(Line2);
		GStrings.SetString(key, value);
		PatchChanges++;
		DPrintf("Music %s set to:\n%s\n", key.GetChars(), value);
	}
	return result;
}

int PatchSound(int soundNum)
{
	DPrintf("Sound %d (no longer supported)\n", soundNum);
	return SkipSection();
}

int PatchCheats(int)
{
	DPrintf("Cheats (support removed by request)\n");
	return SkipSection();
}

bool DoTkrPatch();

// Reads another patch in the middle of this one. The whole reader state is copied to locals,
// because the loaders overwrite it and release their own buffer. The directive is one line long,
// so it ends by fetching the next line, not by skipping a section; if that line is a key and
// value, DoTkrPatch reports it as out of context.
int DoInclude(int)
{
	int headerline = HeaderLine;
	if (including)
	{
		PatchError(headerline, "Sorry, can't nest includes\n");
		return GetLine();
	}
	char *data = Line2;
	if (strncasecmp(data, "notext", 6) == 0 && isspace(BYTE(data[6])))
	{
		includenotext = true;
		data = skipwhite(data + 7);
	}
	stripwhite(data);
	if (*data == '"')
	{
		data++;
		char *endquote = strchr(data, '"');
		if (endquote != nullptr) *endquote = 0;
	}
	if (*data == 0)
	{
		PatchError(headerline, "Include directive is missing filename\n");
	}
	else if (!IsPlainFileName(data))
	{
		// A patch may only pull in its neighbours, never a path of its choosing.
		PatchError(headerline, "Include of %s refused: only a file beside the patch may be included\n", data);
	}
	else
	{
		DPrintf("Including %s\n", data);
		FString savepatchname = PatchName;
		char *savepatchfile = PatchFile;
		char *savepatchpt = PatchPt;
		int savepatchsize = PatchSize;
		int savedversion = dversion, savepversion = pversion;
		int savepatchline = PatchLine;
		bool saveislump = PatchIsLump;
		int savelumpfile = PatchLumpFile;
		int savelumpnum = PatchLumpNum;
		including = true;

		FString target;
		int lump = -1;
		if (!PatchIsLump)
		{
			FString dir = ExtractFilePath(PatchName);
			target = dir + data;
			if (!FileExists(target))
			{
				// No such file beside the patch: a loaded lump of that name, as for a patch file
				// named on the command line.
				lump = FindPatchLump(data);
			}
		}
		else
		{
			// The lump beside this one in the same archive, by its path or its short name.
			const char *own = Wads.GetLumpFullName(PatchLumpNum);
			FString inner = own != nullptr ? own : "";
			long innerslash = inner.LastIndexOf('/');
			FString folder = innerslash >= 0 ? inner.Left(innerslash + 1) : FString();
			lump = Wads.CheckNumForFullName(folder + data, PatchLumpFile);
			if (lump < 0)
			{
				lump = Wads.CheckNumForName(ExtractFileBase(data), ns_global, PatchLumpFile, true);
			}
			target = data;
		}

		bool cycle = false;
		// Compared by name without regard to case, as files by path and as lumps by full path.
		// OpenPatches holds the outer patch at this point, so a patch that includes itself is
		// caught.
		for (const FString &open : OpenPatches)
		{
			if (lump < 0 && !open.CompareNoCase(target)) cycle = true;
			if (lump >= 0 && !open.CompareNoCase(Wads.GetLumpFullPath(lump))) cycle = true;
		}
		if (cycle)
		{
			PatchError(headerline, "Include of %s refused: that patch is already being read\n", data);
		}
		else if (lump >= 0)
		{
			D_LoadTkrLump(lump);
		}
		else if (!PatchIsLump && FileExists(target))
		{
			D_LoadTkrFile(target);
		}
		else
		{
			PatchError(headerline, "Could not open Tinkrite patch \"%s\"\n", data);
		}

		DPrintf("Done with include\n");
		PatchName = savepatchname;
		PatchFile = savepatchfile;
		PatchPt = savepatchpt;
		PatchSize = savepatchsize;
		dversion = savedversion;
		pversion = savepversion;
		PatchLine = savepatchline;
		PatchIsLump = saveislump;
		PatchLumpFile = savelumpfile;
		PatchLumpNum = savelumpnum;
	}
	including = false;
	includenotext = false;
	return GetLine();
}

// Connects a section name with its handler. The handler gets the number from the header and
// returns GetLine's code for the line that ended the section.
struct Mode
{
	const char *name;
	int (*func)(int);
};
const Mode Modes[] = {
	{ "Thing", PatchThing }, { "Sound", PatchSound }, { "Frame", PatchFrame }, { "Sprite", PatchSprite },
	{ "Ammo", PatchAmmo }, { "Weapon", PatchWeapon }, { "Pointer", PatchPointer }, { "Cheat", PatchCheats },
	{ "Misc", PatchMisc }, { "Text", PatchText }, { "include", DoInclude }, { "[STRINGS]", PatchStrings },
	{ "[PARS]", PatchPars }, { "[CODEPTR]", PatchCodePtrs }, { "[MUSIC]", PatchMusic },
};

// HeaderLine is set before the call, so the handler can name the line of its header. An unknown
// section is reported and its keys are skipped, and reading goes on with the next header.
int HandleMode(const char *mode, int num)
{
	HeaderLine = PatchLine;
	for (const Mode &m : Modes)
	{
		if (!strcasecmp(m.name, mode))
		{
			return m.func(num);
		}
	}
	PatchError(HeaderLine, "Unknown chunk %s encountered. Skipping.\n", mode);
	return SkipSection();
}

// Reads the patch in PatchFile; the buffer is released on every path.
bool DoTkrPatch()
{
	// An include arrives here with the outer patch still on OpenPatches. It then adds to the same
	// two counters and leaves the closing message to the outer patch.
	bool outermost = OpenPatches.Size() == 0;
	if (outermost)
	{
		PatchErrors = 0;
		PatchChanges = 0;
	}
	Printf("Adding tinkrite patch %s\n", PatchName.GetChars());
	pversion = dversion = -1;
	PatchLine = 0;
	int cont;
	static const char signature[] = "Patch File for Tinkrite v";
	if (PatchSize < 25 || strncmp(PatchFile, signature, 25) != 0)
	{
		DPrintf("Patch does not have Tinkrite signature. Assuming .tkx\n");
		// A patch without the signature has no version lines, so these values are assumed. Key and
		// value lines before its first section are skipped.
		dversion = 19;
		pversion = 6;
		PatchPt = PatchFile;
		while ((cont = GetLine()) == 1)
		{
		}
	}
	else
	{
		if (PatchSize < 26 || PatchFile[25] < '3')
		{
			Printf(PRINT_BOLD, "\"%s\" is an old and unsupported Tinkrite patch\n", PatchName.GetChars());
			ReleasePatch();
			return false;
		}
		// Zero bytes in the text would end the reading early, as igets stops at one, so they
		// become blanks.
		for (int i = 0; i < PatchSize; i++)
		{
			if (PatchFile[i] == 0) PatchFile[i] = ' ';
		}
		PatchPt = strchr(PatchFile, '\n');
		if (PatchPt != nullptr)
		{
			PatchPt++;
			PatchLine = 1;
		}
		while ((cont = GetLine()) == 1)
		{
			if (!strcasecmp(Line1, "Tolm version")) dversion = patoi(Line2);
			else if (!strcasecmp(Line1, "Patch format")) pversion = patoi(Line2);
		}
		if (cont == 0 || dversion == -1 || pversion == -1)
		{
			Printf(PRINT_BOLD, "\"%s\" is not a Tinkrite patch file\n", PatchName.GetChars());
			ReleasePatch();
			return false;
		}
	}
	if (pversion != 6)
	{
		Printf("Tinkrite patch version is %d.\nUnexpected results may occur.\n", pversion);
	}
	// The version becomes a row from 0 to 4, which PatchSprite uses to choose its base offset; an
	// unknown version is treated like 19.
	switch (dversion)
	{
	case 16: dversion = 0; break;
	case 20: dversion = 1; break;
	case 17: dversion = 2; break;
	case 19: dversion = 3; break;
	case 21: dversion = 4; break;
	default:
		Printf("Patch created with unknown TOLM version.\nAssuming version 1.9.\n");
		dversion = 3;
		break;
	}
	if (!LoadTkrSupp())
	{
		Printf("Could not load TKR support data\n");
		UnloadTkrSupp();
		ReleasePatch();
		return false;
	}
	OpenPatches.Push(PatchName);
	while (cont != 0)
	{
		if (cont == 1)
		{
			PatchError(PatchLine, "Key %s encountered out of context\n", Line1);
			cont = 0;
		}
		else
		{
			cont = HandleMode(Line1, patoi(Line2));
		}
	}
	OpenPatches.Pop();
	// Has to come before the messages, since parameters refused here still count as errors.
	UnloadTkrSupp();
	ReleasePatch();
	if (!outermost)
	{
		return true;
	}
	// Only a patch that applied everything it holds says so.
	if (PatchChanges == 0)
	{
		// A patch that changed nothing returns false, so D_LoadTkrLumps does not count it; one
		// that was partly refused returns true.
		Printf("Patch %s changed nothing\n", PatchName.GetChars());
		return false;
	}
	if (PatchErrors > 0)
	{
		Printf("Patch partly installed: %d line%s refused\n", PatchErrors, PatchErrors == 1 ? "" : "s");
		return true;
	}
	Printf("Patch installed\n");
	return true;
}

}

// Turns escapes into characters in the same buffer. Writing cannot overtake reading, because an
// escape takes at least two characters and yields one. \x takes up to two hexadecimal digits and a
// backslash followed by a digit from 0 to 7 takes up to three octal ones: \x41 and \101 both give
// A. An unknown escape yields the character after the backslash.
void ReplaceSpecialChars(char *str)
{
	char *p = str, c;
	int i;
	while ((c = *p++))
	{
		if (c != '\\')
		{
			*str++ = c;
			continue;
		}
		switch (*p)
		{
		case 'n': case 'N': *str++ = '\n'; break;
		case 't': case 'T': *str++ = '\t'; break;
		case 'r': case 'R': *str++ = '\r'; break;
		case 'x': case 'X':
			c = 0;
			for (i = 0; i < 2; i++)
			{
				p++;
				if (*p >= '0' && *p <= '9') c = (c << 4) + *p - '0';
				else if (*p >= 'a' && *p <= 'f') c = (c << 4) + 10 + *p - 'a';
				else if (*p >= 'A' && *p <= 'F') c = (c << 4) + 10 + *p - 'A';
				else
				{
					p--;
					break;
				}
			}
			*str++ = c;
			break;
		case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
		{
			// Counted in an int: three digits reach 511, of which the byte keeps the low eight bits.
			int value = 0;
			for (i = 0; i < 3 && *p >= '0' && *p <= '7'; i++)
			{
				value = value * 8 + (*p - '0');
				p++;
			}
			*str++ = char(value);
			// The loop has moved past the last digit, but the common p++ below steps on once more,
			// so one step is taken back.
			p--;
			break;
		}
		// A backslash at the very end: returning here keeps p from stepping past the closing zero.
		case 0:
			*str = 0;
			return;
		default:
			*str++ = *p;
			break;
		}
		p++;
	}
	*str = 0;
}

// Accepts a lump whose full name has no folder and ends in .tkr or .tkx, whatever the case.
bool isTkrFile(int lumpnum)
{
	const char *name = Wads.GetLumpFullName(lumpnum);
	if (name == nullptr || strchr(name, '/') != nullptr) return false;
	const char *dot = strrchr(name, '.');
	return dot != nullptr && (!strcasecmp(dot, ".tkr") || !strcasecmp(dot, ".tkx"));
}

// Loads the lump into a buffer with one extra byte for the closing zero that the line reader
// needs. The archive and lump number are kept so that an include can look for its neighbour in the
// same archive. DoTkrPatch releases the buffer.
bool D_LoadTkrLump(int lumpnum)
{
	PatchSize = Wads.LumpLength(lumpnum);
	PatchName = Wads.GetLumpFullPath(lumpnum);
	PatchFile = new char[PatchSize + 1];
	Wads.ReadLump(lumpnum, PatchFile);
	PatchFile[PatchSize] = 0;
	PatchIsLump = true;
	PatchLumpFile = Wads.GetLumpFile(lumpnum);
	PatchLumpNum = lumpnum;
	return DoTkrPatch();
}

// Reads a patch from disk, or from a loaded lump of that name if the file cannot be opened. The
// size is limited so that it and the closing zero fit an int, and PatchSize is what was really
// read, which may be less than the file's size.
bool D_LoadTkrFile(const char *patchfile)
{
	FILE *f = fopen(patchfile, "rb");
	if (f != nullptr)
	{
		long size = -1;
		if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
		if (size < 0 || size > INT_MAX - 1 || fseek(f, 0, SEEK_SET) != 0)
		{
			fclose(f);
			Printf("Could not open Tinkrite patch \"%s\"\n", patchfile);
			return false;
		}
		PatchFile = new char[size + 1];
		PatchSize = int(fread(PatchFile, 1, size_t(size), f));
		fclose(f);
		PatchFile[PatchSize] = 0;
		PatchName = patchfile;
		PatchIsLump = false;
		PatchLumpFile = -1;
		return DoTkrPatch();
	}
	int lump = FindPatchLump(patchfile);
	if (lump >= 0)
	{
		return D_LoadTkrLump(lump);
	}
	Printf("Could not open Tinkrite patch \"%s\"\n", patchfile);
	return false;
}

int D_LoadTkrLumps()
{
	int count = 0;
	int lastlump = 0, lumpnum;
	while ((lumpnum = Wads.FindLump("TINKRITE", &lastlump)) >= 0)
	{
		count += D_LoadTkrLump(lumpnum);
	}
	// PatchSize is still 0 if no patch with any content was read, whether from a TINKRITE lump or
	// earlier from a file. Otherwise the .tkr and .tkx lumps are not looked at; ForgetTkrSupp sets
	// it back to 0 for a restart.
	if (PatchSize == 0 && tkrload > 0)
	{
		int numlumps = Wads.GetNumLumps();
		if (tkrload == 1)
		{
			for (int i = 0; i < numlumps; i++)
			{
				if (isTkrFile(i)) count += D_LoadTkrLump(i);
			}
		}
		else
		{
			for (int i = numlumps - 1; i >= 0; i--)
			{
				if (isTkrFile(i))
				{
					count += D_LoadTkrLump(i);
					break;
				}
			}
		}
	}
	return count;
}


//==========================================================================
//
// The generated pickups
//
//==========================================================================

IMPLEMENT_POINTY_CLASS(ATinkritePickup)
	DECLARE_POINTER(DelegateItem)
END_POINTERS

const PClass *ATinkritePickup::DetermineType()
{
	if (sprite >= sprites.Size())
	{
		return nullptr;
	}
	const BYTE *name = reinterpret_cast<const BYTE *>(sprites[sprite].name);
	// Binary search by the bytes of the sprite name. For SHOT in the starting table of 36 rows it
	// tries MGUN, RSKU, SOUL, SGN2, SHEL and then finds SHOT. A sprite without a row gives null,
	// and the pickup cannot be taken.
	int min = 0, max = NumSpriteMappings - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		int cmp = memcmp(TkrSpriteMappings[mid].Sprite, name, 4);
		if (cmp == 0)
		{
			return PClass::FindClass(TkrSpriteMappings[mid].ClassName);
		}
		if (cmp < 0) min = mid + 1;
		else max = mid - 1;
	}
	return nullptr;
}

// Chooses the item by the sprite shown at this moment, spawns it and lets it do the pickup. On
// success the item stays in DelegateItem so that message, sound and respawn questions can be
// passed on to it; on failure it is destroyed and this pickup stays.
bool ATinkritePickup::TryPickup(AActor *&toucher)
{
	const PClass *type = DetermineType();
	// A class of that name that is itself such a pickup would choose again, without end.
	if (type == nullptr || type->IsDescendantOf(RUNTIME_CLASS(ATinkritePickup)))
	{
		return false;
	}
	// NO_REPLACE matters: FinishTkrPatch made pickups of this kind the replacements of the touched
	// classes, so an ordinary spawn could produce another one of them in place of the item.
	AActor *spawned = Spawn(type, x, y, z, NO_REPLACE);
	DelegateItem = spawned != nullptr && spawned->IsKindOf(RUNTIME_CLASS(AInventory)) ? static_cast<AInventory *>(spawned) : nullptr;
	if (DelegateItem == nullptr)
	{
		if (spawned != nullptr) spawned->Destroy();
		return false;
	}
	DelegateItem->ClearCounters();
	// The item takes the dropped mark from this pickup: if this one was not dropped, the mark is
	// cleared on the item too.
	if (!(flags & MF_DROPPED))
	{
		DelegateItem->flags &= ~MF_DROPPED;
	}
	if (fromMonsterDrop)
	{
		ModifyDropAmount(DelegateItem, 0);
	}
	if (DelegateItem->CallTryPickup(toucher))
	{
		GoAwayAndDie();
		return true;
	}
	DelegateItem->Destroy();
	DelegateItem = nullptr;
	return false;
}

const char *ATinkritePickup::PickupMessage()
{
	return DelegateItem != nullptr ? DelegateItem->PickupMessage() : Super::PickupMessage();
}

bool ATinkritePickup::ShouldStay()
{
	return DelegateItem != nullptr ? DelegateItem->ShouldStay() : Super::ShouldStay();
}

bool ATinkritePickup::ShouldRespawn()
{
	return DelegateItem != nullptr ? DelegateItem->ShouldRespawn() : Super::ShouldRespawn();
}

void ATinkritePickup::PlayPickupSound(AActor *toucher)
{
	if (DelegateItem != nullptr) DelegateItem->PlayPickupSound(toucher);
	else Super::PlayPickupSound(toucher);
}

void ATinkritePickup::DoPickupSpecial(AActor *toucher)
{
	Super::DoPickupSpecial(toucher);
	// An item used up at once has no owner: it goes with the pickup.
	if (DelegateItem != nullptr && DelegateItem->Owner != toucher)
	{
		DelegateItem->Destroy();
	}
	// Forgotten without being destroyed when the toucher owns it. If the pointer stayed, Destroy
	// would later take the item away from its new owner.
	DelegateItem = nullptr;
}

// Takes along an item that was spawned but not yet handed over or dropped.
void ATinkritePickup::Destroy()
{
	if (DelegateItem != nullptr)
	{
		DelegateItem->Destroy();
		DelegateItem = nullptr;
	}
	Super::Destroy();
}

void ATinkritePickup::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << fromMonsterDrop;
}

// To be called once after the last patch. It builds the replacement pickups and then works out
// ammunition costs, and empties StateMap, TouchedActors and WeaponNames on the way, so frames can
// no longer be found until the next LoadTkrSupp.
void FinishTkrPatch()
{
	// Pickups whose behaviour a patch touched become pickups that choose the real item by sprite.
	for (unsigned i = 0; i < TouchedActors.Size(); i++)
	{
		const PClass *type = TouchedActors[i];
		// Checked again because a later section may have taken MF_SPECIAL away from a class that
		// was on the list.
		if (type->ActorInfo == nullptr || !(GetDefaultByType(type)->flags & MF_SPECIAL))
		{
			continue;
		}
		FString typeName;
		typeName.Format("TinkritePickup%u", i);
		PClass *subclass = RUNTIME_CLASS(ATinkritePickup)->CreateDerivedClass(FName(typeName), sizeof(ATinkritePickup));
		if (subclass->ActorInfo == nullptr)
		{
			continue;
		}
		AActor *defaults2 = GetDefaultByType(subclass);
		// The actor part comes from the touched class; the item part stays the pickup type's.
		memcpy(static_cast<FActorRecord *>(defaults2), static_cast<const FActorRecord *>(GetDefaultByType(type)), sizeof(FActorRecord));
		FStateDefinitions statedef;
		statedef.MakeStateDefines(type);
		// A touched class that was no item lacks the labels of the item base class, which the new
		// pickup needs, so they are added.
		if (!type->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		{
			statedef.AddStateDefines(RUNTIME_CLASS(AInventory)->ActorInfo->LabelTable);
		}
		statedef.InstallStates(subclass->ActorInfo, defaults2);
		// An existing replacement is not lost: the touched class now leads to the new pickup, and
		// the pickup leads on to the old replacement.
		FActorInfo *old = type->ActorInfo->Replacement;
		type->ActorInfo->Replacement = subclass->ActorInfo;
		subclass->ActorInfo->Replacee = type->ActorInfo;
		if (old != nullptr)
		{
			subclass->ActorInfo->Replacement = old;
		}
		DPrintf("%s replaces %s\n", subclass->TypeName.GetChars(), type->TypeName.GetChars());
	}
	StateMap.Clear();
	StateMap.ShrinkToFit();
	TouchedActors.Clear();
	TouchedActors.ShrinkToFit();

	for (const PClass *cls : WeaponNames)
	{
		AWeapon *weap = static_cast<AWeapon *>(GetDefaultByType(cls));
		if (weap->flags6 & ActorFlag6(0x10000000u))
		{
			weap->flags6 &= ~ActorFlag6(0x10000000u);
			continue;
		}
		// Without a use given by the patch, the cost follows from the function that fires. The
		// states from Fire onwards are followed until one calls a function listed in
		// AmmoPerAttacks; if none does, the cost stays 0.
		weap->WeaponFlags |= WIF_DEHAMMO;
		weap->AmmoUse1 = 0;
		TArray<FState *> visited;
		FState *state = cls->ActorInfo->FindState(FName("Fire"));
		while (state != nullptr)
		{
			// A firing sequence may loop back on itself; stopping at a state already visited ends
			// the walk.
			bool seen = false;
			for (FState *v : visited)
			{
				if (v == state) seen = true;
			}
			if (seen) break;
			visited.Push(state);
			bool found = false;
			if (state->Action != nullptr)
			{
				for (const AmmoPerAttack &a : AmmoPerAttacks)
				{
					PSymbolActionFunction *func = FindActionFunction(a.func);
					if (func != nullptr && func->Function == state->Action)
					{
						// The value -1 is replaced by the cells per shot that a Misc section may
						// have set, so this must run after the patches have been read.
						weap->AmmoUse1 = a.ammocount == -1 ? tkr.BFGCells : a.ammocount;
						found = true;
						break;
					}
				}
			}
			if (found) break;
			state = state->GetNextState();
		}
	}
	WeaponNames.Clear();
	WeaponNames.ShrinkToFit();
}
