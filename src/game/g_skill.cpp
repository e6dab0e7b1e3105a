// Skill levels: the list that the skill sections of MAPINFO build, and the properties game code
// asks of the current one.
#include <math.h>
#include <string.h>
#include <strings.h>
#include <ctype.h>

#include "g_game.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "c_cvars.h"
#include "c_cvarref.h"
#include "gi.h"
#include "gstrings.h"
#include "actor.h"
#include "d_player.h"
#include "m_clampint.h"
#include "thingdef.h"
#include "v_font.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "gamestat.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "sc_man.h"
#include "stringtable.h"
#include "tarray.h"
#include "tmap.h"

// Turns each skill section of MAPINFO into an FSkillInfo and answers questions about the skill in
// play. ParseSkill fills AllSkills, so it has to run before the query functions have anything to
// report. Those read gameskill as an index into that list and pull an index that is out of range
// to the nearest end without changing the variable; G_VerifySkill is the one that corrects the
// variable itself. G_SkillProperty then combines the skill's own values with the map's flags and
// the player's game options. Factors are fixed-point numbers in which FRACUNIT stands for 1.0.
TArray<FSkillInfo> AllSkills;
// Index into AllSkills, or -1 while no section has claimed to be the default; ParseSkill relies on
// the sign to catch a second claim.
int DefaultSkill = -1;

// Bits tested in G_SkillProperty: the first two in dmflags, the last in dmflags2. They must agree
// with the bits that the game options set.
enum
{
	DF_MONSTERS_RESPAWN = 0x2000,
	DF_FAST_MONSTERS = 0x8000,
	DF2_YES_DOUBLEAMMO = 0x40,
};

FSkillInfo::FSkillInfo()
{
	AmmoFactor = FRACUNIT;
	DoubleAmmoFactor = 2 * FRACUNIT;
	// Unlike the other factors this one starts negative, and G_SkillProperty hands it on
	// unchanged, so a caller can tell that the skill set no factor for dropped ammo.
	DropAmmoFactor = -1;
	DamageFactor = FRACUNIT;
	FastMonsters = false;
	SlowMonsters = false;
	DisableCheats = false;
	AutoUseHealth = false;
	EasyBossBrain = false;
	EasyKey = false;
	RespawnCounter = 0;
	RespawnLimit = 0;
	Aggressiveness = FRACUNIT;
	SpawnFilter = 0;
	ACSReturn = 0;
	MustConfirm = false;
	Shortcut = 0;
	MonsterHealth = FRACUNIT;
	FriendlyHealth = FRACUNIT;
	NoPain = false;
	Infighting = 0;
	ArmorFactor = FRACUNIT;
	HealthFactor = FRACUNIT;
}

// Rounds to the nearest step instead of cutting off: 1.5 gives 1.5 * 65536 = 98304.
static fixed_t FloatToFixed(double f)
{
	return ClampToInt(round(f * FRACUNIT));
}

// Collects the section in a local skill and stores it only at the end. A section that reuses a
// name replaces the whole earlier entry: properties it leaves out return to the constructor's
// defaults, except ACSReturn, which is carried over.
void FMapInfoParser::ParseSkill()
{
	FSkillInfo skill;
	bool thisisdefault = false;
	// Needed because 0 is both the default and a value a section may ask for, so the number alone
	// cannot show whether it was given.
	bool acsreturnisset = false;

	sc.MustGetString();
	skill.Name = sc.TokenText;

	ParseOpenBrace();

	while (sc.GetString())
	{
		if (sc.Compare("ammofactor"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.AmmoFactor = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("doubleammofactor"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.DoubleAmmoFactor = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("dropammofactor"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.DropAmmoFactor = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("damagefactor"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.DamageFactor = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("fastmonsters")) skill.FastMonsters = true;
		else if (sc.Compare("slowmonsters")) skill.SlowMonsters = true;
		else if (sc.Compare("disablecheats")) skill.DisableCheats = true;
		else if (sc.Compare("easybossbrain")) skill.EasyBossBrain = true;
		else if (sc.Compare("easykey")) skill.EasyKey = true;
		else if (sc.Compare("autousehealth")) skill.AutoUseHealth = true;
		else if (sc.Compare("respawntime"))
		{
			ParseAssign();
			sc.MustGetFloat();
			// Given in seconds, kept in tics at 35 a second: 12 becomes 420.
			skill.RespawnCounter = ClampToInt(sc.FloatValue * 35);
		}
		else if (sc.Compare("respawnlimit"))
		{
			ParseAssign();
			sc.MustGetNumber();
			skill.RespawnLimit = sc.IntValue;
		}
		else if (sc.Compare("Aggressiveness"))
		{
			ParseAssign();
			sc.MustGetFloat();
			double value = sc.FloatValue < 0 ? 0 : sc.FloatValue > 1 ? 1 : sc.FloatValue;
			// Stored inverted: 0.25 is kept as 65536 - 16384 = 49152, and 1 as 0. The clamp above
			// keeps the result between 0 and FRACUNIT, and the default of FRACUNIT equals a
			// written 0.
			skill.Aggressiveness = FRACUNIT - FloatToFixed(value);
		}
		else if (sc.Compare("SpawnFilter"))
		{
			ParseAssign();
			if (sc.CheckNumber())
			{
				// Numbers count from 1, so 3 sets bit 2, the same bit as "normal" below. Zero and
				// negative numbers add nothing, and the mask keeps the shift below 32. Repeated
				// SpawnFilter lines add up their bits.
				if (sc.IntValue > 0) skill.SpawnFilter |= 1 << ((sc.IntValue - 1) & 31);
			}
			else
			{
				sc.MustGetString();
				static const char *const filters[] = { "baby", "easy", "normal", "hard", "nightmare", nullptr };
				int i = sc.MatchString(filters);
				if (i >= 0) skill.SpawnFilter |= 1 << i;
			}
		}
		else if (sc.Compare("ACSReturn"))
		{
			ParseAssign();
			sc.MustGetNumber();
			skill.ACSReturn = sc.IntValue;
			acsreturnisset = true;
		}
		else if (sc.Compare("ReplaceActor"))
		{
			ParseAssign();
			sc.MustGetString();
			FName replaced = sc.TokenText;
			ParseComma();
			sc.MustGetString();
			FName replacer = sc.TokenText;
			// Both directions are recorded, so either actor can be looked up by the other. If two
			// actors share one replacer, each still finds it, but the reverse lookup knows only
			// the last one.
			skill.SetReplacement(replaced, replacer);
			skill.SetReplacedBy(replacer, replaced);
		}
		else if (sc.Compare("Name"))
		{
			ParseAssign();
			sc.MustGetString();
			skill.MenuName = sc.TokenText;
		}
		else if (sc.Compare("PlayerClassName"))
		{
			ParseAssign();
			sc.MustGetString();
			FName pc = sc.TokenText;
			ParseComma();
			sc.MustGetString();
			skill.MenuNamesForPlayerClass[pc] = sc.TokenText;
		}
		else if (sc.Compare("PicName"))
		{
			ParseAssign();
			sc.MustGetString();
			skill.PicName = sc.TokenText;
		}
		else if (sc.Compare("MustConfirm"))
		{
			skill.MustConfirm = true;
			if (format_type == FMT_New)
			{
				if (CheckAssign())
				{
					sc.MustGetString();
					skill.MustConfirmText = sc.TokenText;
				}
			}
			else
			{
				// Old lumps give the text as a quoted string right after the word.
				if (sc.GetToken())
				{
					// Any other token is put back, since it is the next property or the closing
					// brace and the loop must see it.
					if (sc.TokenType == TK_StringConst) skill.MustConfirmText = sc.TokenText;
					else sc.UnGet();
				}
			}
		}
		else if (sc.Compare("Key"))
		{
			ParseAssign();
			sc.MustGetString();
			// The cast matters: tolower is undefined for negative values, which a plain char above
			// 127 can have.
			skill.Shortcut = tolower((unsigned char)sc.TokenText[0]);
		}
		else if (sc.Compare("TextColor"))
		{
			ParseAssign();
			sc.MustGetString();
			// The brackets are the form in which the font code takes a colour by name: Gold is
			// kept as [Gold].
			skill.TextColor = "[";
			skill.TextColor << sc.TokenText << ']';
		}
		else if (sc.Compare("MonsterHealth"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.MonsterHealth = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("FriendlyHealth"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.FriendlyHealth = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("NoPain")) skill.NoPain = true;
		else if (sc.Compare("ArmorFactor"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.ArmorFactor = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("HealthFactor"))
		{
			ParseAssign();
			sc.MustGetFloat();
			skill.HealthFactor = FloatToFixed(sc.FloatValue);
		}
		else if (sc.Compare("NoInfighting")) skill.Infighting = LEVEL2_NOINFIGHTING;
		else if (sc.Compare("TotalInfighting")) skill.Infighting = LEVEL2_TOTALINFIGHTING;
		else if (sc.Compare("DefaultSkill"))
		{
			if (DefaultSkill >= 0)
			{
				sc.ScriptError("%s is already the default skill\n", AllSkills[DefaultSkill].Name.GetChars());
			}
			// Only noted here, because the skill's index is not known until the search by name
			// below.
			thisisdefault = true;
		}
		else if (!ParseCloseBrace())
		{
			// Unknown properties are reported only in the new format; in the old one a word
			// that is no property ends the section.
			sc.ScriptMessage("Unknown property '%s' found in skill definition\n", sc.TokenText);
			SkipToNext();
		}
		else
		{
			break;
		}
	}
	CheckEndOfFile("skill");

	for (unsigned i = 0; i < AllSkills.Size(); i++)
	{
		if (AllSkills[i].Name == skill.Name)
		{
			// The entry keeps its index, so gameskill and DefaultSkill values that refer to it
			// stay right, and scripts go on seeing the number they saw before.
			if (!acsreturnisset) skill.ACSReturn = AllSkills[i].ACSReturn;
			AllSkills[i] = skill;
			if (thisisdefault) DefaultSkill = int(i);
			return;
		}
	}
	// Both sizes are read before the push, when they equal the index the new skill is about to
	// get: with three skills in the list, the fourth gets 3.
	if (!acsreturnisset) skill.ACSReturn = int(AllSkills.Size());
	if (thisisdefault) DefaultSkill = int(AllSkills.Size());
	AllSkills.Push(skill);
}

// The game-rule variables that the game options or the combat code define; 0 while one does not
// exist. Found once, not by name on every read: actors ask for skill properties every tic.
static FCVarRef DmflagsVar("dmflags"), Dmflags2Var("dmflags2"), InfightingVar("infighting");

static int CVarValue(FCVarRef &var)
{
	return var.GetInt();
}

static int CurrentSkill()
{
	return gameskill;
}

int G_SkillProperty(ESkillProperty prop)
{
	// Has to come before the clamping, which would turn an empty list into index -1.
	if (AllSkills.Size() == 0) return 0;
	int index = CurrentSkill();
	if (index < 0) index = 0;
	if (unsigned(index) >= AllSkills.Size()) index = int(AllSkills.Size()) - 1;
	const FSkillInfo &skill = AllSkills[index];

	switch (prop)
	{
	case SKILLP_AmmoFactor:
		// The double factor takes the place of the normal one and is not multiplied with it: a
		// skill with ammofactor 1.5 and no doubleammofactor gives 2.0 under the flag, not 3.0.
		return (CVarValue(Dmflags2Var) & DF2_YES_DOUBLEAMMO) ? skill.DoubleAmmoFactor : skill.AmmoFactor;
	case SKILLP_DropAmmoFactor: return skill.DropAmmoFactor;
	case SKILLP_DamageFactor: return skill.DamageFactor;
	case SKILLP_FastMonsters:
		return skill.FastMonsters || (CVarValue(DmflagsVar) & DF_FAST_MONSTERS) ? 1 : 0;
	case SKILLP_Respawn:
		// The option only fills in for a skill without a respawn time; a time set by the skill
		// wins. The game's default is in seconds, hence the 35.
		if ((CVarValue(DmflagsVar) & DF_MONSTERS_RESPAWN) && skill.RespawnCounter == 0)
		{
			return gameinfo.DefaultRespawnTime * 35;
		}
		return skill.RespawnCounter;
	case SKILLP_RespawnLimit: return skill.RespawnLimit;
	case SKILLP_Aggressiveness: return skill.Aggressiveness;
	case SKILLP_DisableCheats: return skill.DisableCheats;
	case SKILLP_AutoUseHealth: return skill.AutoUseHealth;
	case SKILLP_SpawnFilter: return skill.SpawnFilter;
	case SKILLP_EasyBossBrain: return skill.EasyBossBrain;
	case SKILLP_ACSReturn: return skill.ACSReturn;
	case SKILLP_MonsterHealth: return skill.MonsterHealth;
	case SKILLP_FriendlyHealth: return skill.FriendlyHealth;
	case SKILLP_NoPain: return skill.NoPain;
	case SKILLP_ArmorFactor: return skill.ArmorFactor;
	case SKILLP_HealthFactor: return skill.HealthFactor;
	case SKILLP_EasyKey: return skill.EasyKey;
	case SKILLP_SlowMonsters: return skill.SlowMonsters;
	case SKILLP_Infight:
		// The map's rule beats the skill's, which beats the player's setting.
		if (level.flags2 & LEVEL2_TOTALINFIGHTING) return 1;
		// The answer is 1 for total infighting and -1 for none. Total is tested first, so it wins
		// on a map that has both flags.
		if (level.flags2 & LEVEL2_NOINFIGHTING) return -1;
		if (skill.Infighting == LEVEL2_TOTALINFIGHTING) return 1;
		if (skill.Infighting == LEVEL2_NOINFIGHTING) return -1;
		return CVarValue(InfightingVar);
	}
	return 0;
}

// A skill may name itself differently for the console player's class, by the class's display name.
const char *G_SkillName()
{
	if (AllSkills.Size() == 0) return "";
	int index = CurrentSkill();
	if (index < 0) index = 0;
	if (unsigned(index) >= AllSkills.Size()) index = int(AllSkills.Size()) - 1;
	const FSkillInfo &skill = AllSkills[index];
	const char *name = skill.MenuName.GetChars();
	// Without a body there is no class to ask, and the skill's general name is used.
	AActor *body = players[consoleplayer].mo;
	const char *playerclass = body != nullptr ? body->GetClass()->Meta.GetMetaString(APMETA_DisplayName) : nullptr;
	if (playerclass != nullptr)
	{
		const FString *classname = skill.MenuNamesForPlayerClass.CheckKey(playerclass);
		if (classname != nullptr) name = classname->GetChars();
	}
	// Runs after the class lookup, so a class-specific name may also be a language table key. The
	// pointer returned belongs to the skill or the table, so it should not be kept across a change
	// to either.
	if (name[0] == '$') name = GStrings(name + 1);
	return name;
}

// Writes the corrected index back to gameskill. With five skills, a value of 7 becomes 4, reported
// to the player as skill 8 replaced by skill 5, since players count from 1.
void G_VerifySkill()
{
	if (AllSkills.Size() == 0) return;
	int value = gameskill;
	int clamped = value >= int(AllSkills.Size()) ? int(AllSkills.Size()) - 1 : value < 0 ? 0 : value;
	if (clamped != value)
	{
		// Told, so that a typing slip on the command line or at the console is not mistaken for
		// the skill the player asked for.
		Printf("Skill %d does not exist: this game's skills are 1 to %d; playing skill %d\n",
			value + 1, int(AllSkills.Size()), clamped + 1);
		UCVarValue v;
		v.Int = clamped;
		gameskill.ForceSet(v, CVT_Int);
	}
}

// An unknown colour falls back to the same result as no colour, and the message is printed on
// every call, not once.
int FSkillInfo::GetTextColor() const
{
	if (TextColor.IsEmpty())
	{
		return CR_UNTRANSLATED;
	}
	const BYTE *cp = (const BYTE *)TextColor.GetChars();
	int color = V_ParseFontColor(cp, 0, 0);
	if (color == CR_UNDEFINED)
	{
		Printf("Undefined color '%s' in definition of skill %s\n", TextColor.GetChars(), Name.GetChars());
		return CR_UNTRANSLATED;
	}
	return color;
}

void FSkillInfo::SetReplacement(FName a, FName b)
{
	Replace[a] = b;
}

// Looks up without adding an entry; NAME_None means that the skill does not replace this actor.
FName FSkillInfo::GetReplacement(FName a)
{
	FName *n = Replace.CheckKey(a);
	return n != nullptr ? *n : FName(NAME_None);
}

void FSkillInfo::SetReplacedBy(FName b, FName a)
{
	Replaced[b] = a;
}

FName FSkillInfo::GetReplacedBy(FName b)
{
	FName *n = Replaced.CheckKey(b);
	return n != nullptr ? *n : FName(NAME_None);
}
