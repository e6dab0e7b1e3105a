// The MAPINFO parser: which lumps are read in which order, the two syntaxes, the top-level
// sections, and the map, cluster and episode blocks with the map flags and options.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <ctype.h>

#include "g_mapinfo.h"
#include "gi.h"
#include "m_clampint.h"
#include "p_lnspec.h"
#include "p_setup.h"
#include "s_environment.h"
#include "s_sndinfo.h"
#include "s_sound.h"
#include "v_video.h"
#include "t_load.h"
#include "w_wad.h"
#include "basictypes.h"
#include "errorexits.h"
#include "printing.h"
#include "resourcefile.h"
#include "tmap.h"

// Includes nest no deeper than this; a lump that includes itself, directly or through others,
// is refused before that.
enum { MAX_INCLUDE_DEPTH = 16 };

// ---------------------------------------------------------------------------------------------
// Map flags

enum EMIType
{
	// The keyword is accepted and has no effect, so lumps that still use it parse without a
	// message.
	MITYPE_IGNORE,
	// The keyword takes one value, which is read and dropped; without that read the value would be
	// taken for the next keyword of the block.
	MITYPE_EATNEXT,
	// Sets data1 and data2 together in the flag word. The SETFLAG2 and SETFLAG3 forms do the same
	// for flags2 and flags3.
	MITYPE_SETFLAG,
	// Clears data1 and then sets data2, so a "clear" keyword can also leave a mark.
	// "strictmonsteractivation" uses this: it drops the lax bit but sets the bit that its
	// opposite, "laxmonsteractivation", sets as well.
	MITYPE_CLRFLAG,
	// Here data2 is a mask of the bits to keep, not of bits to set: the word becomes (flags &
	// data2) | data1. "nofreelook" therefore keeps everything but the YES bit and adds the NO bit,
	// which keeps the two from being set together.
	MITYPE_SCFLAGS,
	MITYPE_SETFLAG2,
	MITYPE_CLRFLAG2,
	MITYPE_SCFLAGS2,
	MITYPE_SETFLAG3,
	MITYPE_CLRFLAG3,
	MITYPE_SCFLAGS3,
	// data1 belongs to compatflags and data2 to compatflags2. The keyword may carry a value, and
	// it also marks its bits in the two masks.
	MITYPE_COMPATFLAG,
};

// One row of the keyword table that ParseMapDefinition searches before it looks at the registered
// options. The table ends with a row whose name is null, and new rows must go before that one.
struct MapInfoFlagHandler
{
	const char *name;
	EMIType type;
	// What these two mean depends on type: bits to set, bits to clear, a mask of bits to keep, or
	// the bits for the first and second compatibility words. A row with the wrong type still
	// compiles but changes other flags.
	DWORD data1, data2;
};

// Several keywords set the same bits; the last one in a block wins.
static const MapInfoFlagHandler MapFlagHandlers[] =
{
	{ "nointermission", MITYPE_SETFLAG, LEVEL_NOINTERMISSION, 0 },
	{ "intermission", MITYPE_CLRFLAG, LEVEL_NOINTERMISSION, 0 },
	{ "doublesky", MITYPE_SETFLAG, LEVEL_DOUBLESKY, 0 },
	{ "nosoundclipping", MITYPE_IGNORE, 0, 0 },
	{ "allowmonstertelefrags", MITYPE_SETFLAG, LEVEL_MONSTERSTELEFRAG, 0 },
	{ "map07special", MITYPE_SETFLAG, LEVEL_MAP07SPECIAL, 0 },
	{ "baronspecial", MITYPE_SETFLAG, LEVEL_BARONSPECIAL, 0 },
	{ "cyberdemonspecial", MITYPE_SETFLAG, LEVEL_CYBORGSPECIAL, 0 },
	{ "spidermastermindspecial", MITYPE_SETFLAG, LEVEL_SPIDERSPECIAL, 0 },
	{ "minotaurspecial", MITYPE_SETFLAG, LEVEL_MINOTAURSPECIAL, 0 },
	{ "dsparilspecial", MITYPE_SETFLAG, LEVEL_SORCERER2SPECIAL, 0 },
	{ "ironlichspecial", MITYPE_SETFLAG, LEVEL_HEADSPECIAL, 0 },
	{ "specialaction_exitlevel", MITYPE_SCFLAGS, 0, ~LEVEL_SPECACTIONSMASK },
	{ "specialaction_opendoor", MITYPE_SCFLAGS, LEVEL_SPECOPENDOOR, ~LEVEL_SPECACTIONSMASK },
	{ "specialaction_lowerfloor", MITYPE_SCFLAGS, LEVEL_SPECLOWERFLOOR, ~LEVEL_SPECACTIONSMASK },
	{ "specialaction_lowerfloortohighest", MITYPE_SCFLAGS, LEVEL_SPECLOWERFLOORTOHIGHEST, ~LEVEL_SPECACTIONSMASK },
	{ "specialaction_killmonsters", MITYPE_SETFLAG, LEVEL_SPECKILLMONSTERS, 0 },
	{ "lightning", MITYPE_SETFLAG, LEVEL_STARTLIGHTNING, 0 },
	{ "smoothlighting", MITYPE_SETFLAG2, LEVEL2_SMOOTHLIGHTING, 0 },
	{ "noautosequences", MITYPE_SETFLAG, LEVEL_SNDSEQTOTALCTRL, 0 },
	{ "autosequences", MITYPE_CLRFLAG, LEVEL_SNDSEQTOTALCTRL, 0 },
	{ "forcenoskystretch", MITYPE_SETFLAG, LEVEL_FORCENOSKYSTRETCH, 0 },
	{ "skystretch", MITYPE_CLRFLAG, LEVEL_FORCENOSKYSTRETCH, 0 },
	{ "allowfreelook", MITYPE_SCFLAGS, LEVEL_FREELOOK_YES, ~LEVEL_FREELOOK_NO },
	{ "nofreelook", MITYPE_SCFLAGS, LEVEL_FREELOOK_NO, ~LEVEL_FREELOOK_YES },
	{ "allowjump", MITYPE_CLRFLAG, LEVEL_JUMP_NO, 0 },
	{ "nojump", MITYPE_SETFLAG, LEVEL_JUMP_NO, 0 },
	{ "fallingdamage", MITYPE_SCFLAGS, LEVEL_FALLDMG_SOR, ~LEVEL_FALLDMG_UMB },
	{ "oldfallingdamage", MITYPE_SCFLAGS, LEVEL_FALLDMG_UMB, ~LEVEL_FALLDMG_SOR },
	{ "forcefallingdamage", MITYPE_SCFLAGS, LEVEL_FALLDMG_UMB, ~LEVEL_FALLDMG_SOR },
	{ "kestelfallingdamage", MITYPE_SETFLAG, LEVEL_FALLDMG_KES, 0 },
	{ "nofallingdamage", MITYPE_SCFLAGS, 0, ~LEVEL_FALLDMG_KES },
	{ "noallies", MITYPE_SETFLAG, LEVEL_NOALLIES, 0 },
	{ "filterstarts", MITYPE_SETFLAG, LEVEL_FILTERSTARTS, 0 },
	{ "activateowndeathspecials", MITYPE_SETFLAG, LEVEL_ACTOWNSPECIAL, 0 },
	{ "killeractivatesdeathspecials", MITYPE_CLRFLAG, LEVEL_ACTOWNSPECIAL, 0 },
	{ "missilesactivateimpactlines", MITYPE_SETFLAG2, LEVEL2_MISSILESACTIVATEIMPACT, 0 },
	{ "missileshootersactivetimpactlines", MITYPE_CLRFLAG2, LEVEL2_MISSILESACTIVATEIMPACT, 0 },
	{ "noinventorybar", MITYPE_SETFLAG, LEVEL_NOINVENTORYBAR, 0 },
	{ "deathslideshow", MITYPE_IGNORE, 0, 0 },
	{ "strictmonsteractivation", MITYPE_CLRFLAG2, LEVEL2_LAXMONSTERACTIVATION, LEVEL2_LAXACTIVATIONMAPINFO },
	{ "laxmonsteractivation", MITYPE_SETFLAG2, LEVEL2_LAXMONSTERACTIVATION, LEVEL2_LAXACTIVATIONMAPINFO },
	{ "additive_scrollers", MITYPE_COMPATFLAG, 0x8000, 0 },
	{ "keepfullinventory", MITYPE_SETFLAG2, LEVEL2_KEEPFULLINVENTORY, 0 },
	{ "monsterfallingdamage", MITYPE_SETFLAG2, LEVEL2_MONSTERFALLINGDAMAGE, 0 },
	{ "nomonsterfallingdamage", MITYPE_CLRFLAG2, LEVEL2_MONSTERFALLINGDAMAGE, 0 },
	{ "clipmidtextures", MITYPE_SETFLAG2, LEVEL2_CLIPMIDTEX, 0 },
	{ "wrapmidtextures", MITYPE_SETFLAG2, LEVEL2_WRAPMIDTEX, 0 },
	{ "allowcrouch", MITYPE_CLRFLAG, LEVEL_CROUCH_NO, 0 },
	{ "nocrouch", MITYPE_SETFLAG, LEVEL_CROUCH_NO, 0 },
	{ "pausemusicinmenus", MITYPE_SETFLAG2, LEVEL2_PAUSE_MUSIC_IN_MENUS, 0 },
	{ "noinfighting", MITYPE_SCFLAGS2, LEVEL2_NOINFIGHTING, ~LEVEL2_TOTALINFIGHTING },
	{ "normalinfighting", MITYPE_SCFLAGS2, 0, ~(LEVEL2_NOINFIGHTING | LEVEL2_TOTALINFIGHTING) },
	{ "totalinfighting", MITYPE_SCFLAGS2, LEVEL2_TOTALINFIGHTING, ~LEVEL2_NOINFIGHTING },
	{ "infiniteflightpowerup", MITYPE_SETFLAG2, LEVEL2_INFINITE_FLIGHT, 0 },
	{ "noinfiniteflightpowerup", MITYPE_CLRFLAG2, LEVEL2_INFINITE_FLIGHT, 0 },
	{ "allowrespawn", MITYPE_SETFLAG2, LEVEL2_ALLOWRESPAWN, 0 },
	{ "teamplayon", MITYPE_SCFLAGS2, LEVEL2_FORCETEAMPLAYON, ~LEVEL2_FORCETEAMPLAYOFF },
	{ "teamplayoff", MITYPE_SCFLAGS2, LEVEL2_FORCETEAMPLAYOFF, ~LEVEL2_FORCETEAMPLAYON },
	{ "checkswitchrange", MITYPE_SETFLAG2, LEVEL2_CHECKSWITCHRANGE, 0 },
	{ "nocheckswitchrange", MITYPE_CLRFLAG2, LEVEL2_CHECKSWITCHRANGE, 0 },
	{ "grinding_polyobj", MITYPE_SETFLAG2, LEVEL2_POLYGRIND, 0 },
	{ "no_grinding_polyobj", MITYPE_CLRFLAG2, LEVEL2_POLYGRIND, 0 },
	{ "resetinventory", MITYPE_SETFLAG2, LEVEL2_RESETINVENTORY, 0 },
	{ "resethealth", MITYPE_SETFLAG2, LEVEL2_RESETHEALTH, 0 },
	{ "endofgame", MITYPE_SETFLAG2, LEVEL2_ENDGAME, 0 },
	{ "nostatistics", MITYPE_SETFLAG2, LEVEL2_NOSTATISTICS, 0 },
	{ "noautosavehint", MITYPE_SETFLAG2, LEVEL2_NOAUTOSAVEHINT, 0 },
	{ "forgetstate", MITYPE_SETFLAG2, LEVEL2_FORGETSTATE, 0 },
	{ "rememberstate", MITYPE_CLRFLAG2, LEVEL2_FORGETSTATE, 0 },
	{ "unfreezesingleplayerconversations", MITYPE_SETFLAG2, LEVEL2_CONV_SINGLE_UNFREEZE, 0 },
	{ "spawnwithweaponraised", MITYPE_SETFLAG2, LEVEL2_PRERAISEWEAPON, 0 },
	{ "randomplayerstarts", MITYPE_SETFLAG2, LEVEL2_RANDOMPLAYERSTARTS, 0 },
	{ "forcefakecontrast", MITYPE_SETFLAG3, LEVEL3_FORCEFAKECONTRAST, 0 },
	{ "needclustertext", MITYPE_SETFLAG3, LEVEL3_NEEDCLUSTERTEXT, 0 },
	{ "noclustertext", MITYPE_SETFLAG3, LEVEL3_NOCLUSTERTEXT, 0 },
	{ "useplayerstartz", MITYPE_SETFLAG, LEVEL_USEPLAYERSTARTZ, 0 },
	{ "nobotnodes", MITYPE_IGNORE, 0, 0 },
	{ "compat_shorttex", MITYPE_COMPATFLAG, 0x1, 0 },
	{ "compat_stairs", MITYPE_COMPATFLAG, 0x2, 0 },
	{ "compat_limitpain", MITYPE_COMPATFLAG, 0x4, 0 },
	{ "compat_nopassover", MITYPE_COMPATFLAG, 0x10, 0 },
	{ "compat_notossdrops", MITYPE_COMPATFLAG, 0x80, 0 },
	{ "compat_useblocking", MITYPE_COMPATFLAG, 0x100, 0 },
	{ "compat_nodoorlight", MITYPE_COMPATFLAG, 0x200, 0 },
	{ "compat_oxbelscroll", MITYPE_COMPATFLAG, 0x400, 0 },
	{ "compat_soundtarget", MITYPE_COMPATFLAG, 0x800, 0 },
	{ "compat_tkrhealth", MITYPE_COMPATFLAG, 0x1000, 0 },
	{ "compat_trace", MITYPE_COMPATFLAG, 0x2000, 0 },
	{ "compat_dropoff", MITYPE_COMPATFLAG, 0x4000, 0 },
	{ "compat_frapscroll", MITYPE_COMPATFLAG, 0x8000, 0 },
	{ "compat_invisibility", MITYPE_COMPATFLAG, 0x10000, 0 },
	{ "compat_silent_instant_floors", MITYPE_COMPATFLAG, 0x20000, 0 },
	{ "compat_sectorsounds", MITYPE_COMPATFLAG, 0x40000, 0 },
	{ "compat_missileclip", MITYPE_COMPATFLAG, 0x80000, 0 },
	{ "compat_crossdropoff", MITYPE_COMPATFLAG, 0x100000, 0 },
	{ "compat_anybossdeath", MITYPE_COMPATFLAG, 0x200000, 0 },
	{ "compat_minotaur", MITYPE_COMPATFLAG, 0x400000, 0 },
	{ "compat_mushroom", MITYPE_COMPATFLAG, 0x800000, 0 },
	{ "compat_qvbmonstermove", MITYPE_COMPATFLAG, 0x1000000, 0 },
	{ "compat_corpsegibs", MITYPE_COMPATFLAG, 0x2000000, 0 },
	{ "compat_noblockfriends", MITYPE_COMPATFLAG, 0x4000000, 0 },
	{ "compat_spritesort", MITYPE_COMPATFLAG, 0x8000000, 0 },
	{ "compat_light", MITYPE_COMPATFLAG, 0x20000000, 0 },
	{ "compat_polyobj", MITYPE_COMPATFLAG, 0x40000000, 0 },
	{ "compat_maskedmidtex", MITYPE_COMPATFLAG, 0x80000000, 0 },
	{ "compat_badangles", MITYPE_COMPATFLAG, 0, 0x1 },
	{ "compat_floormove", MITYPE_COMPATFLAG, 0, 0x2 },
	{ "compat_soundcutoff", MITYPE_COMPATFLAG, 0, 0x4 },
	{ "compat_pointonline", MITYPE_COMPATFLAG, 0, 0x8 },
	{ "cd_start_track", MITYPE_EATNEXT, 0, 0 },
	{ "cd_end1_track", MITYPE_EATNEXT, 0, 0 },
	{ "cd_end2_track", MITYPE_EATNEXT, 0, 0 },
	{ "cd_end3_track", MITYPE_EATNEXT, 0, 0 },
	{ "cd_intermission_track", MITYPE_EATNEXT, 0, 0 },
	{ "cd_title_track", MITYPE_EATNEXT, 0, 0 },
	{ nullptr, MITYPE_IGNORE, 0, 0 }
};

// ---------------------------------------------------------------------------------------------
// The small operations

// Decides an undecided lump by its first block: "{" makes it new syntax, anything else (left for
// the caller) old. After a "{" the scanner reads C-like words for the rest of the lump.
void FMapInfoParser::ParseOpenBrace()
{
	// The format is decided once per parser and then stays, so the first block read in a lump
	// fixes how the later ones are read, those of its includes too.
	switch (format_type)
	{
	default:
		format_type = sc.CheckString("{") ? FMT_New : FMT_Old;
		if (format_type == FMT_New) sc.SetCMode(true);
		break;
	case FMT_Old:
		break;
	case FMT_New:
		sc.MustGetStringName("{");
		// C mode is set here as well because a parser created with FMT_New gets to its first block
		// without passing through the undecided case above.
		sc.SetCMode(true);
		break;
	}
}

// Whether the current word ends the block. An old-syntax block ends at the first word that is no
// key of it; the word is put back for the top level.
bool FMapInfoParser::ParseCloseBrace()
{
	// In the new syntax the word is not consumed for anyone else: a false result means an unknown
	// property, and the caller reports it and skips its values.
	if (format_type == FMT_New)
	{
		return sc.Compare("}");
	}
	// In the old syntax this word may be the next "map" or "clusterdef", so it has to be read
	// again by ParseMapInfo. If it is no top-level keyword either, the error comes from there.
	sc.UnGet();
	return true;
}

// For keys whose value is optional. With the old syntax this is false without reading anything, so
// a caller that wants to accept an old-style value has to test for it itself.
bool FMapInfoParser::CheckAssign()
{
	if (format_type == FMT_New) return sc.CheckString("=");
	return false;
}

// The old syntax writes "levelnum 5" and the new one "levelnum = 5". Calling this before the value
// lets one option handler serve both; in the old syntax it reads nothing.
void FMapInfoParser::ParseAssign()
{
	if (format_type == FMT_New) sc.MustGetStringName("=");
}

// For a key that cannot be written without "=": the old syntax has no such sign, so there it is a
// script error.
void FMapInfoParser::MustParseAssign()
{
	if (format_type == FMT_New) sc.MustGetStringName("=");
	else sc.ScriptError(nullptr);
}

// Separates two values of a key. The old syntax puts them side by side, so there nothing is read.
void FMapInfoParser::ParseComma()
{
	if (format_type == FMT_New) sc.MustGetStringName(",");
}

// A further number of a key: after a comma that demands it in the new syntax, optional in the old.
bool FMapInfoParser::CheckNumber()
{
	if (format_type == FMT_New)
	{
		// The comma is the promise of a number, so once it has been read a missing number is an
		// error. Without a comma nothing is consumed and IntValue must not be used by the caller.
		if (sc.CheckString(","))
		{
			sc.MustGetNumber();
			return true;
		}
		return false;
	}
	return sc.CheckNumber();
}

// The counterpart of CheckNumber for fractions, with the same comma rule; the result is in
// sc.FloatValue, and only when this returns true.
bool FMapInfoParser::CheckFloat()
{
	if (format_type == FMT_New)
	{
		if (sc.CheckString(","))
		{
			sc.MustGetFloat();
			return true;
		}
		return false;
	}
	return sc.CheckFloat();
}

// Skips the values of a key that is not known: everything joined to it by "=" or ",".
void FMapInfoParser::SkipToNext()
{
	// Runs for new-syntax blocks, as an unknown word ends an old-syntax one. For "foo = 1, 2" the
	// two passes eat "= 1" and ", 2", and the next word read is a keyword again.
	while (sc.CheckString("=") || sc.CheckString(","))
	{
		sc.MustGetString();
	}
}

// Called after a block's loop, which stops either on the closing word or because the lump ran out.
// In the new syntax the current word tells the two apart: if it is not "}", the block was left
// open. An old-syntax block may end with the lump, so that is no error.
void FMapInfoParser::CheckEndOfFile(const char *block)
{
	if (format_type == FMT_New && !sc.Compare("}"))
	{
		sc.ScriptError("Unexpected end of file in %s definition", block);
	}
}

// A text that may be a string-table key: "lookup" and the key, or "$" and the key. In the new
// syntax a plain text may be several strings joined by commas, one line each.
bool FMapInfoParser::ParseLookupName(FString &dest)
{
	// The result tells the caller whether dest holds a string-table key (true) or the text itself
	// (false). The caller must record it in a flag, since the string alone does not show which it
	// is.
	sc.MustGetString();
	if (sc.Compare("lookup"))
	{
		ParseComma();
		sc.MustGetString();
		dest = sc.TokenText;
		return true;
	}
	if (sc.TokenText[0] == '$')
	{
		// The "$" is dropped, so "$HUSTR_1" and lookup "HUSTR_1" both leave the bare key.
		dest = sc.TokenText + 1;
		return true;
	}
	if (format_type == FMT_Old)
	{
		dest = sc.TokenText;
		return false;
	}
	// The first string has already been read by the tests above. It is put back so that the loop
	// can treat it like the rest.
	sc.UnGet();
	dest = "";
	do
	{
		sc.MustGetString();
		// The line break goes in front of each string after the first: "one", "two" becomes one, a
		// line break, two. As the test is on dest being empty, empty strings at the start add no
		// blank line, while later ones do.
		if (dest.Len() != 0) dest << '\n';
		dest << sc.TokenText;
	} while (sc.CheckString(","));
	return false;
}

void FMapInfoParser::ParseLumpOrTextureName(FString &name)
{
	sc.MustGetString();
	name = sc.TokenText;
}

// Music is a name with an optional order: "name:order", or a further number.
void FMapInfoParser::ParseMusic(FString &name, int &order)
{
	// Callers pass fields that may hold values copied from the defaults, so both results are
	// written: a name without an order gets order 0 and does not keep an inherited one.
	sc.MustGetString();
	order = 0;
	char *colon = strchr(sc.TokenText, ':');
	if (colon != nullptr)
	{
		// For "SONG:3" the digits are converted first, then the colon is overwritten with a
		// terminator so that the token reads "SONG". The order of these steps does not matter, but
		// the name must be copied after the cut.
		order = ClampedDigits(colon + 1);
		*colon = 0;
	}
	name = sc.TokenText;
	// A further number is looked for only when the name had no colon. CheckNumber reads another
	// token, which is why the name has been copied out of the scanner before this.
	if (colon == nullptr && CheckNumber())
	{
		order = sc.IntValue;
	}
}

// The destination of an exit: a map name, a map number, or an end-of-game keyword, which is kept
// as "enDSeQ" and the sequence name's index in four hexadecimal digits.
void FMapInfoParser::ParseNextMap(FString &mapname)
{
	// The number test comes first, as a number would also be accepted as a string below. The text
	// depends on the lump's style: 5 becomes "&wt@05" in a lump of numbered maps and "MAP05"
	// elsewhere. numberedmaps is settled by the map's header, before its block is read.
	if (sc.CheckNumber())
	{
		if (numberedmaps) mapname.Format("&wt@%02d", sc.IntValue);
		else mapname.Format("MAP%02d", sc.IntValue);
		return;
	}
	// CheckEndSequence gives NAME_None when the next word is not an end-of-game keyword; the word
	// is then read as a plain map name.
	FName seq = CheckEndSequence();
	if (seq != NAME_None)
	{
		// An index of 26, for example, is written as "enDSeQ001a". The index belongs to the
		// running program's name table, so the string has no meaning outside this run.
		mapname.Format("enDSeQ%04x", int(seq.GetIndex()));
	}
	else
	{
		sc.MustGetString();
		mapname = sc.TokenText;
	}
}

// Finds or creates the texts for one destination map. Text, music and backdrop arrive as separate
// keys in any order, so each parser goes through here and sets just its own fields and flags on
// the shared entry. The reference points into the map, so don't hold it while another entry is
// added.
static FExitText &ExitTextEntry(FName formap, level_info_t *info)
{
	FExitText *ext = info->ExitMapTexts.CheckKey(formap);
	if (ext == nullptr)
	{
		ext = &info->ExitMapTexts[formap];
		*ext = FExitText();
	}
	return *ext;
}

void FMapInfoParser::ParseExitText(FName formap, level_info_t *info)
{
	FString text;
	// The value is read before the entry is looked up, so a script error in it leaves no empty
	// entry behind.
	bool lookup = ParseLookupName(text);
	FExitText &ext = ExitTextEntry(formap, info);
	ext.text = text;
	// The HasText, HasMusic and HasBackdrop flags record which parts were given. The lookup flag
	// is set or cleared each time, because a second "exittext" for the same map, or one copied in
	// with the defaults, may have been of the other kind.
	ext.flags |= FExitText_HasText;
	if (lookup) ext.flags |= FExitText_LookupText;
	else ext.flags &= ~FExitText_LookupText;
}

void FMapInfoParser::ParseExitMusic(FName formap, level_info_t *info)
{
	FString music;
	int order;
	ParseMusic(music, order);
	FExitText &ext = ExitTextEntry(formap, info);
	ext.music = music;
	ext.musicorder = WORD(order);
	ext.flags |= FExitText_HasMusic;
}

void FMapInfoParser::ParseExitBackdrop(FName formap, level_info_t *info, bool ispic)
{
	FString drop;
	ParseLumpOrTextureName(drop);
	FExitText &ext = ExitTextEntry(formap, info);
	ext.backdrop = drop;
	ext.flags |= FExitText_HasBackdrop;
	// Flats and pictures share the backdrop field, so the flag has to follow the latest key: a
	// "textflat" after a "textpic" for the same map must clear it.
	if (ispic) ext.flags |= FExitText_BackdropIsPic;
	else ext.flags &= ~FExitText_BackdropIsPic;
}

void FMapInfoParser::SkipBracedBlock(const char *what)
{
	// Reads tokens rather than words, so a brace inside a quoted string is part of that string and
	// is not counted.
	sc.MustGetToken('{');
	int depth = 1;
	while (depth > 0 && sc.GetToken())
	{
		// Depth starts at 1 for the opening brace. For "{ a { b } c }" it goes 1, 2, 1, 0 and the
		// loop stops right after the outer closing brace; running out of input first leaves it
		// above 0.
		if (sc.TokenType == '{') depth++;
		else if (sc.TokenType == '}') depth--;
	}
	if (depth > 0) sc.ScriptError("Unexpected end of file in %s definition", what);
}

uint32_t FMapInfoParser::ParseColor(const char *text)
{
	// Colour texts ("#rrggbb", "rr gg bb") are never names; only look up what could be one.
	bool colortext = text[0] == '#' || text[0] == 0;
	// Text that does not start with "#" still counts as a colour if it consists of hexadecimal
	// digits and blanks alone: "ff 80 00" does, "red" does not because of its "r". A colour name
	// spelled only with the letters a to f would therefore not be looked up.
	if (!colortext)
	{
		colortext = true;
		for (const char *p = text; *p != 0; p++)
		{
			if (!isxdigit((unsigned char)*p) && *p != ' ' && *p != '\t') colortext = false;
		}
	}
	if (colortext) return V_GetColorFromString(nullptr, text);
	FString byname = V_GetColorStringByName(text);
	// A name that is not found comes back empty, and the original text is then handed on to the
	// converter unchanged.
	return V_GetColorFromString(nullptr, byname.IsNotEmpty() ? byname.GetChars() : text);
}

// ---------------------------------------------------------------------------------------------
// Clusters

void FMapInfoParser::ParseCluster()
{
	sc.MustGetNumber();
	cluster_info_t *clusterinfo = nullptr;
	// The number may already have a record, either from an earlier definition or from a map's
	// "cluster" key that made one. That record is reused, so a number does not end up with two.
	for (unsigned i = 0; i < wadclusterinfos.Size(); i++)
	{
		if (wadclusterinfos[i].cluster == sc.IntValue)
		{
			clusterinfo = &wadclusterinfos[i];
			break;
		}
	}
	if (clusterinfo == nullptr)
	{
		// Reserve can move the array, so pointers into wadclusterinfos taken earlier are no longer
		// good. This one stays valid because reading the block adds no cluster.
		clusterinfo = &wadclusterinfos[wadclusterinfos.Reserve(1)];
	}
	// A redefinition replaces the cluster entirely.
	clusterinfo->Reset();
	// The number goes in after the reset, which would otherwise be free to wipe it.
	clusterinfo->cluster = sc.IntValue;

	ParseOpenBrace();
	while (sc.GetString())
	{
		if (sc.Compare("name"))
		{
			ParseAssign();
			if (ParseLookupName(clusterinfo->ClusterName)) clusterinfo->flags |= CLUSTER_LOOKUPNAME;
		}
		else if (sc.Compare("entertext"))
		{
			ParseAssign();
			if (ParseLookupName(clusterinfo->EnterText)) clusterinfo->flags |= CLUSTER_LOOKUPENTERTEXT;
		}
		else if (sc.Compare("exittext"))
		{
			ParseAssign();
			if (ParseLookupName(clusterinfo->ExitText)) clusterinfo->flags |= CLUSTER_LOOKUPEXITTEXT;
		}
		else if (sc.Compare("music"))
		{
			ParseAssign();
			ParseMusic(clusterinfo->MessageMusic, clusterinfo->musicorder);
		}
		else if (sc.Compare("flat"))
		{
			ParseAssign();
			ParseLumpOrTextureName(clusterinfo->FinaleFlat);
		}
		else if (sc.Compare("pic"))
		{
			ParseAssign();
			ParseLumpOrTextureName(clusterinfo->FinaleFlat);
			// The field is the same one that "flat" fills; this flag is what marks the name as a
			// picture.
			clusterinfo->flags |= CLUSTER_FINALEPIC;
		}
		else if (sc.Compare("hub"))
		{
			clusterinfo->flags |= CLUSTER_HUB;
		}
		else if (sc.Compare("allowintermission"))
		{
			clusterinfo->flags |= CLUSTER_ALLOWINTERMISSION;
		}
		else if (sc.Compare("cdtrack"))
		{
			ParseAssign();
			sc.MustGetNumber();
			clusterinfo->cdtrack = sc.IntValue;
		}
		else if (sc.Compare("cdid"))
		{
			ParseAssign();
			sc.MustGetString();
			// The identifier is unsigned, so it is taken as text and converted separately instead
			// of going through the scanner's signed IntValue.
			clusterinfo->cdid = ClampedUnsignedDigits(sc.TokenText);
		}
		else if (sc.Compare("entertextislump"))
		{
			clusterinfo->flags |= CLUSTER_ENTERTEXTINLUMP;
		}
		else if (sc.Compare("exittextislump"))
		{
			clusterinfo->flags |= CLUSTER_EXITTEXTINLUMP;
		}
		else if (!ParseCloseBrace())
		{
			sc.ScriptMessage("Unknown property '%s' found in map definition\n", sc.TokenText);
			SkipToNext();
		}
		else
		{
			break;
		}
	}
	CheckEndOfFile("cluster");
}

// ---------------------------------------------------------------------------------------------
// Map options

static TArray<FMapOptInfo> &OptionList()
{
	// A static inside a function is built on the first call. Options can thus be registered while
	// other static objects are still being set up, whatever order the source files are initialised
	// in.
	static TArray<FMapOptInfo> options;
	return options;
}

// old says whether the old syntax may use the option. Names are not checked for duplicates:
// ParseMapDefinition takes the first match in the order of registration, so a second handler under
// the same name would not be reached, and neither would one named like a keyword of the flag
// table.
void RegisterMapOption(const char *name, MIParseFunc handler, bool old)
{
	OptionList().Push(FMapOptInfo{ name, handler, old });
}

const TArray<FMapOptInfo> &MapOptions()
{
	return OptionList();
}

// The simple level script language's option; it must stay the first option registered.
DEFINE_MAP_OPTION(qs_nocheckposition, false)
{
	FQsOptions *data = info->GetOptData<FQsOptions>("quindlescript");
	// The bare keyword switches the option on, while "= 0" switches it off again, for example
	// after a defaultmap block has set it.
	if (parse.CheckAssign())
	{
		parse.sc.MustGetNumber();
		data->noCheckPosition = parse.sc.IntValue != 0;
	}
	else
	{
		data->noCheckPosition = true;
	}
}

DEFINE_MAP_OPTION(levelnum, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	// Replaces the number that ParseMapHeader derived from the map's name. The level list is told
	// of the number after the whole block has been read, so the key may stand anywhere in it.
	info->levelnum = parse.sc.IntValue;
}

DEFINE_MAP_OPTION(next, true)
{
	parse.ParseAssign();
	parse.ParseNextMap(info->NextMap);
}

DEFINE_MAP_OPTION(secretnext, true)
{
	parse.ParseAssign();
	parse.ParseNextMap(info->NextSecretMap);
}

DEFINE_MAP_OPTION(secret, true)
{
	parse.ParseAssign();
	// Writes the same field as "secretnext"; if a block has both, the later one stands.
	parse.ParseNextMap(info->NextSecretMap);
}

DEFINE_MAP_OPTION(cluster, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->cluster = parse.sc.IntValue;

	// A map may name a cluster that nothing defines: make it, and in a lump of numbered maps
	// (the third game's style, where clusters are hubs) make it a hub.
	if (FindClusterInfo(info->cluster) == &TheDefaultClusterInfo)
	{
		cluster_info_t &clust = wadclusterinfos[wadclusterinfos.Reserve(1)];
		clust.Reset();
		clust.cluster = info->cluster;
		// The hub flag is provisional: if the lump defines the cluster later, ParseCluster finds
		// this record, resets it, and the definition then has to say "hub" itself.
		if (parse.numberedmaps) clust.flags = CLUSTER_HUB;
	}
}

// Sky speeds are given in units per 1000 tics of 35, and a numbered-map lump's in 256ths.
static void ParseSky(FMapInfoParser &parse, FString &pic, float &speed)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(pic);
	// Without a number the speed keeps the value copied from the defaults.
	if (parse.CheckFloat())
	{
		double value = parse.sc.FloatValue;
		// A value of 100 gives 100 * 0.035 = 3.5. In a lump of numbered maps 256 stands for 1 and
		// gives 0.035.
		if (parse.numberedmaps) value /= 256;
		speed = float(value * (35. / 1000.));
	}
}

DEFINE_MAP_OPTION(sky1, true)
{
	ParseSky(parse, info->SkyPic1, info->skyspeed1);
}

DEFINE_MAP_OPTION(sky2, true)
{
	ParseSky(parse, info->SkyPic2, info->skyspeed2);
}

DEFINE_MAP_OPTION(skybox, true)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(info->SkyPic1);
	// A sky box does not scroll, so a speed inherited from the defaults is cleared.
	info->skyspeed1 = 0;
}

DEFINE_MAP_OPTION(fade, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	// The text can be a colour name or a colour value; ParseColor sorts out which.
	info->fadeto = parse.ParseColor(parse.sc.TokenText);
}

DEFINE_MAP_OPTION(outsidefog, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->outsidefog = parse.ParseColor(parse.sc.TokenText);
}

DEFINE_MAP_OPTION(titlepatch, true)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(info->PName);
}

DEFINE_MAP_OPTION(partime, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->partime = parse.sc.IntValue;
}

DEFINE_MAP_OPTION(par, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->partime = parse.sc.IntValue;
}

DEFINE_MAP_OPTION(sucktime, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->sucktime = parse.sc.IntValue;
}

DEFINE_MAP_OPTION(music, true)
{
	parse.ParseAssign();
	parse.ParseMusic(info->Music, info->musicorder);
}

DEFINE_MAP_OPTION(intermusic, true)
{
	parse.ParseAssign();
	parse.ParseMusic(info->InterMusic, info->intermusicorder);
}

DEFINE_MAP_OPTION(mapintermusic, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	// The map's name is copied out at once, because ParseMusic reads further tokens into the same
	// scanner buffer.
	FName mapname = parse.sc.TokenText;
	FString music;
	int order;
	parse.ParseComma();
	parse.ParseMusic(music, order);
	// The destination map is the key, so a second entry for the same map replaces the first.
	info->MapInterMusic[mapname] = std::make_pair(music, order);
}

DEFINE_MAP_OPTION(fadetable, true)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(info->FadeTable);
}

DEFINE_MAP_OPTION(evenlighting, true)
{
	(void)parse;
	// Sets both wall shades, which "vertwallshade" and "horizwallshade" set singly; whichever key
	// comes last in the block wins.
	info->WallVertLight = info->WallHorizLight = 0;
}

DEFINE_MAP_OPTION(cdtrack, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->cdtrack = parse.sc.IntValue;
}

DEFINE_MAP_OPTION(cdid, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->cdid = ClampedUnsignedDigits(parse.sc.TokenText);
}

DEFINE_MAP_OPTION(warptrans, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->WarpTrans = parse.sc.IntValue;
}

// Halves the lump's value and limits it to a signed byte. 16 becomes 8, 300 becomes 150 and is cut
// to 127, and -300 becomes -150 and is cut to -128. Without the limit the cast would wrap 150
// round to a negative shade.
static SBYTE WallShade(int value)
{
	value /= 2;
	return SBYTE(value < -128 ? -128 : value > 127 ? 127 : value);
}

DEFINE_MAP_OPTION(vertwallshade, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->WallVertLight = WallShade(parse.sc.IntValue);
}

DEFINE_MAP_OPTION(horizwallshade, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->WallHorizLight = WallShade(parse.sc.IntValue);
}

DEFINE_MAP_OPTION(gravity, true)
{
	parse.ParseAssign();
	parse.sc.MustGetFloat();
	info->gravity = float(parse.sc.FloatValue);
}

DEFINE_MAP_OPTION(aircontrol, true)
{
	parse.ParseAssign();
	parse.sc.MustGetFloat();
	info->aircontrol = float(parse.sc.FloatValue);
}

DEFINE_MAP_OPTION(airsupply, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->airsupply = parse.sc.IntValue;
}

DEFINE_MAP_OPTION(interpic, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->ExitPic = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(exitpic, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->ExitPic = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(enterpic, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->EnterPic = parse.sc.TokenText;
}

// Old lumps write the action's values separated by commas too, so the scanner must split them.
DEFINE_MAP_OPTION(specialaction, true)
{
	parse.ParseAssign();
	// A new-syntax block is in C mode already. Here it is switched on for this one key and off
	// again at the end, since the other old-syntax keys are read without it.
	if (parse.format_type == FMapInfoParser::FMT_Old) parse.sc.SetCMode(true);

	FSpecialAction sa;
	parse.sc.MustGetString();
	sa.classname = parse.sc.TokenText;
	parse.sc.MustGetStringName(",");
	parse.sc.MustGetString();
	int min_arg, max_arg;
	sa.special = P_FindLineSpecial(parse.sc.TokenText, &min_arg, &max_arg);
	// Either test refuses the name: special 0 means nothing was found, and a negative minimum
	// argument count marks one that cannot be used here.
	if (sa.special == 0 || min_arg < 0)
	{
		parse.sc.ScriptError("Unknown specialaction '%s'", parse.sc.TokenText);
	}
	int j = 0;
	// Up to five values are taken and fewer are allowed. The limit comes first in the condition,
	// so with five read no further comma is consumed and args is not overrun.
	while (j < 5 && parse.sc.CheckString(","))
	{
		parse.sc.MustGetNumber();
		sa.args[j++] = parse.sc.IntValue;
	}
	// Actions accumulate: several keys in one block each add one, after those copied from the
	// defaults.
	info->specialactions.Push(sa);

	if (parse.format_type == FMapInfoParser::FMT_Old) parse.sc.SetCMode(false);
}

// The sound definitions are read before MAPINFO, so every name can be looked up here.
DEFINE_MAP_OPTION(PrecacheSounds, true)
{
	parse.ParseAssign();
	do
	{
		parse.sc.MustGetString();
		int id = S_FindSound(parse.sc.TokenText);
		// An unknown sound is reported and left out, so one misspelled name does not stop the game
		// from starting. Id 0 stands for "no such sound".
		if (id == 0)
		{
			Printf("Unknown sound \"%s\"\n", parse.sc.TokenText);
		}
		else
		{
			info->PrecacheSounds.Push(id);
		}
	} while (parse.sc.CheckString(","));
}

DEFINE_MAP_OPTION(EventHandlers, true)
{
	parse.ParseAssign();
	do
	{
		parse.sc.MustGetString();
		info->EventHandlers.Push(parse.sc.TokenText);
	} while (parse.sc.CheckString(","));
}

DEFINE_MAP_OPTION(PrecacheTextures, true)
{
	parse.ParseAssign();
	do
	{
		parse.sc.MustGetString();
		info->PrecacheTextures.Push(parse.sc.TokenText);
	} while (parse.sc.CheckString(","));
}

DEFINE_MAP_OPTION(PrecacheClasses, true)
{
	parse.ParseAssign();
	do
	{
		parse.sc.MustGetString();
		// The names are stored as they are and not checked here, unlike the sounds above.
		info->PrecacheClasses.Push(FName(parse.sc.TokenText));
	} while (parse.sc.CheckString(","));
}

DEFINE_MAP_OPTION(redirect, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->RedirectType = parse.sc.TokenText;
	parse.ParseComma();
	// The destination is read like any other exit, so a map number or an end-of-game keyword works
	// here too.
	parse.ParseNextMap(info->RedirectMap);
}

DEFINE_MAP_OPTION(sndseq, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->SndSeq = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(sndinfo, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->SoundInfo = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(soundinfo, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->SoundInfo = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(translator, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->Translator = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(deathsequence, false)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->deathsequence = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(slideshow, false)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	info->slideshow = parse.sc.TokenText;
}

DEFINE_MAP_OPTION(bordertexture, true)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(info->BorderTexture);
}

DEFINE_MAP_OPTION(f1, true)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(info->F1Pic);
}

DEFINE_MAP_OPTION(teamdamage, true)
{
	parse.ParseAssign();
	parse.sc.MustGetFloat();
	info->teamdamage = float(parse.sc.FloatValue);
}

DEFINE_MAP_OPTION(mapbackground, true)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(info->MapBackground);
}

// Reads the part shared by the four exit keys, the destination map they apply to, up to and
// including the comma. The caller goes on with the value itself, as in: textpic = "MAP05",
// "PICNAME".
static FName ParseExitKey(FMapInfoParser &parse)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	FName key = parse.sc.TokenText;
	parse.ParseComma();
	return key;
}

DEFINE_MAP_OPTION(exittext, false)
{
	FName key = ParseExitKey(parse);
	parse.ParseExitText(key, info);
}

DEFINE_MAP_OPTION(textmusic, false)
{
	FName key = ParseExitKey(parse);
	parse.ParseExitMusic(key, info);
}

DEFINE_MAP_OPTION(textflat, false)
{
	FName key = ParseExitKey(parse);
	parse.ParseExitBackdrop(key, info, false);
}

DEFINE_MAP_OPTION(textpic, false)
{
	FName key = ParseExitKey(parse);
	parse.ParseExitBackdrop(key, info, true);
}

DEFINE_MAP_OPTION(defaultenvironment, false)
{
	int id;
	parse.ParseAssign();
	// The first number is tested on the scanner itself because no comma stands before it; the
	// second goes through parse.CheckNumber, which wants one in the new syntax.
	if (parse.sc.CheckNumber())
	{
		// The two numbers are packed into one id, the first above the low eight bits: "11, 3"
		// gives 11 * 256 + 3 = 2819. A single number leaves the low part 0, and a name takes the
		// id of the environment it finds.
		id = parse.sc.IntValue << 8;
		if (parse.CheckNumber()) id |= parse.sc.IntValue;
	}
	else
	{
		parse.sc.MustGetString();
		ReverbContainer *reverb = S_FindEnvironment(parse.sc.TokenText);
		if (reverb == nullptr)
		{
			Printf("Unknown sound environment '%s'\n", parse.sc.TokenText);
			id = 0;
		}
		else
		{
			id = reverb->ID;
		}
	}
	info->DefaultEnvironment = id;
}

// ---------------------------------------------------------------------------------------------
// Map blocks

// Reads a map's header (name and display name) into a definition that starts as a copy of the
// working defaults. A header named by a number is the third game's style: it implies that game's
// map rules for this and every later map of the lump.
level_info_t *FMapInfoParser::ParseMapHeader(level_info_t &defaultinfo)
{
	FString mapname;
	if (sc.CheckNumber())
	{
		// The number becomes the usual map name, so 3 gives "MAP03". The flag is not cleared by a
		// later header with a name; ParseMapInfo clears it when it starts on a lump.
		mapname.Format("MAP%02d", sc.IntValue);
		numberedmaps = true;
	}
	else
	{
		sc.MustGetString();
		mapname = sc.TokenText;
	}

	// A map defined before keeps its record, but the copy of the defaults below overwrites all of
	// it. A redefinition thus starts afresh and does not add to the earlier one.
	level_info_t *levelinfo = levels.Find(mapname.GetChars());
	if (levelinfo == nullptr)
	{
		// The returned pointer leads into wadlevelinfos and is good until another level is
		// reserved there.
		levelinfo = &wadlevelinfos[wadlevelinfos.Reserve(1)];
	}
	*levelinfo = defaultinfo;

	// These rules are applied after the defaults are copied, so they win over a defaultmap block.
	// The map's own block is read later and can still undo them, for instance "intermission"
	// clears LEVEL_NOINTERMISSION.
	if (numberedmaps)
	{
		levelinfo->WallVertLight = levelinfo->WallHorizLight = 0;
		levelinfo->flags |= LEVEL_NOINTERMISSION | LEVEL_ACTOWNSPECIAL | LEVEL_SNDSEQTOTALCTRL |
			LEVEL_FALLDMG_SOR;
		levelinfo->flags2 |= LEVEL2_MISSILESACTIVATEIMPACT | LEVEL2_MONSTERFALLINGDAMAGE |
			LEVEL2_INFINITE_FLIGHT | LEVEL2_SORVUMAPNUMBERED;
	}

	levelinfo->MapName = mapname;
	// Names are kept in upper case, so "map01" and "MAP01" in a header leave the same MapName.
	levelinfo->MapName.ToUpper();

	sc.MustGetString();
	// Three spellings are possible: "$KEY", lookup "KEY", or the plain name. No comma follows
	// "lookup" here, even in the new syntax, as the block has not been opened yet.
	if (sc.TokenText[0] == '$')
	{
		levelinfo->flags |= LEVEL_LOOKUPLEVELNAME;
		levelinfo->LevelName = sc.TokenText + 1;
	}
	else
	{
		if (sc.Compare("lookup"))
		{
			sc.MustGetString();
			levelinfo->flags |= LEVEL_LOOKUPLEVELNAME;
		}
		levelinfo->LevelName = sc.TokenText;
	}

	// The sound definitions may give the level number its music; the map block can still name
	// another.
	levelinfo->levelnum = GetDefaultLevelNum(levelinfo->MapName.GetChars());
	if (const FString *music = SorvuMusic.CheckKey(levelinfo->levelnum))
	{
		levelinfo->Music = *music;
	}
	return levelinfo;
}

// Reads one block into info, which may be a map or one of the two sets of defaults. Each word is
// tried as a flag keyword, then as a registered option, and last as the end of the block. The
// record is changed in place, so keys that are absent keep the values it came with.
void FMapInfoParser::ParseMapDefinition(level_info_t &info)
{
	ParseOpenBrace();

	while (sc.GetString())
	{
		// The search steps from name to name by the size of a table row and gives -1 when it
		// reaches the null name.
		int index = sc.MatchString(&MapFlagHandlers->name, sizeof(*MapFlagHandlers));
		if (index >= 0)
		{
			const MapInfoFlagHandler &handler = MapFlagHandlers[index];
			switch (handler.type)
			{
			case MITYPE_EATNEXT:
				ParseAssign();
				sc.MustGetString();
				break;
			case MITYPE_IGNORE:
				break;
			case MITYPE_SETFLAG: info.flags |= handler.data1 | handler.data2; break;
			case MITYPE_CLRFLAG: info.flags = (info.flags & ~handler.data1) | handler.data2; break;
			case MITYPE_SCFLAGS: info.flags = (info.flags & handler.data2) | handler.data1; break;
			case MITYPE_SETFLAG2: info.flags2 |= handler.data1 | handler.data2; break;
			case MITYPE_CLRFLAG2: info.flags2 = (info.flags2 & ~handler.data1) | handler.data2; break;
			case MITYPE_SCFLAGS2: info.flags2 = (info.flags2 & handler.data2) | handler.data1; break;
			case MITYPE_SETFLAG3: info.flags3 |= handler.data1 | handler.data2; break;
			case MITYPE_CLRFLAG3: info.flags3 = (info.flags3 & ~handler.data1) | handler.data2; break;
			case MITYPE_SCFLAGS3: info.flags3 = (info.flags3 & handler.data2) | handler.data1; break;
			case MITYPE_COMPATFLAG:
			{
				// The keyword alone means "on". A value is written "= 0" in the new syntax and as
				// a plain number in the old one.
				int set = 1;
				if (format_type == FMT_New)
				{
					if (CheckAssign())
					{
						sc.MustGetNumber();
						set = sc.IntValue;
					}
				}
				else if (sc.CheckNumber())
				{
					set = sc.IntValue;
				}
				// An explicit 0 still marks the bits, so the map's "off" beats the user's setting.
				if (set)
				{
					info.compatflags |= handler.data1;
					info.compatflags2 |= handler.data2;
				}
				else
				{
					info.compatflags &= ~handler.data1;
					info.compatflags2 &= ~handler.data2;
				}
				// The mask records that the map has an opinion on these bits, whichever way it
				// went. "compat_trace = 0" clears 0x2000 in compatflags and sets it in compatmask.
				info.compatmask |= handler.data1;
				info.compatmask2 |= handler.data2;
				break;
			}
			}
			continue;
		}

		const TArray<FMapOptInfo> &options = MapOptions();
		bool found = false;
		for (unsigned i = 0; i < options.Size(); i++)
		{
			if (sc.Compare(options[i].name))
			{
				// An old-syntax block would otherwise run a handler that may depend on "=" and
				// commas being there.
				if (!options[i].old && format_type == FMT_Old)
				{
					sc.ScriptError("MAPINFO option '%s' requires the new MAPINFO format", sc.TokenText);
				}
				// The scanner stands on the keyword; the handler reads the values and must leave
				// the scanner on the last of them, since the loop goes on with the next word.
				options[i].handler(*this, &info);
				found = true;
				break;
			}
		}
		if (found) continue;

		if (!ParseCloseBrace())
		{
			sc.ScriptMessage("Unknown property '%s' found in map definition\n", sc.TokenText);
			SkipToNext();
		}
		else
		{
			break;
		}
	}
	CheckEndOfFile("map");
}

// ---------------------------------------------------------------------------------------------
// Episodes

void FMapInfoParser::ParseEpisodeInfo()
{
	FString map, pic, name;
	char key = 0;
	bool remove = false, optional = false, extended = false, noskill = false;

	sc.MustGetString();
	map = sc.TokenText;

	if (sc.CheckString("teaser"))
	{
		// The demo edition starts the episode on a map of its own: the full game's first map is
		// not in its data.
		sc.MustGetString();
		// The teaser's map name has been read in either case, so the scanner stands at the block
		// for both editions.
		if (gameinfo.flags & GI_SHAREWARE)
		{
			map = sc.TokenText;
		}
	}
	ParseOpenBrace();

	while (sc.GetString())
	{
		if (sc.Compare("optional")) optional = true;
		else if (sc.Compare("extended")) extended = true;
		else if (sc.Compare("remove")) remove = true;
		else if (sc.Compare("noskillmenu")) noskill = true;
		else if (sc.Compare("name"))
		{
			ParseAssign();
			sc.MustGetString();
			name = sc.TokenText;
		}
		else if (sc.Compare("picname"))
		{
			ParseAssign();
			sc.MustGetString();
			pic = sc.TokenText;
		}
		else if (sc.Compare("key"))
		{
			ParseAssign();
			sc.MustGetString();
			// An empty string gives 0 here, the same as no key at all.
			key = sc.TokenText[0];
		}
		else if (!ParseCloseBrace())
		{
			sc.ScriptMessage("Unknown property '%s' found in episode definition\n", sc.TokenText);
			SkipToNext();
		}
		else
		{
			break;
		}
	}
	CheckEndOfFile("episode");

	// The conditions are tested after the whole block has been read. Returning earlier would leave
	// its contents to be taken for top-level keywords.
	if (extended && !(gameinfo.flags & GI_MENUHACK_EXTENDED)) return;
	// An optional episode is dropped without a message if its first map is not in the loaded data.
	// Removal skips this test, so an episode can be removed even when its map is absent.
	if (optional && !remove && !P_CheckMapData(map.GetChars())) return;

	unsigned i;
	// Episodes are identified by their first map, without regard to case. If the loop finds none,
	// i ends up equal to the size, which both cases below rely on.
	for (i = 0; i < AllEpisodes.Size(); i++)
	{
		if (AllEpisodes[i].map.CompareNoCase(map) == 0) break;
	}

	if (remove)
	{
		// Removing an episode that is not in the list does nothing.
		if (i < AllEpisodes.Size()) AllEpisodes.Delete(i);
		return;
	}
	// A known episode is overwritten where it stands and keeps its place in the list; a new one
	// goes to the end. All fields are replaced, so a redefinition without "picname" loses the
	// earlier picture.
	if (i == AllEpisodes.Size()) AllEpisodes.Reserve(1);
	FEpisode &epi = AllEpisodes[i];
	epi.name = name;
	epi.picname = pic;
	epi.key = char(tolower((unsigned char)key));
	epi.noskillmenu = noskill;
	epi.map = map;
}

// ---------------------------------------------------------------------------------------------
// Lumps

void FMapInfoParser::ParseSectionRequiringNewFormat(const char *what)
{
	// Settles the format before the section's brace is read. A lump that is still undecided
	// becomes new syntax here, while one that has already had an old-syntax block is refused.
	if (format_type == FMT_Old)
	{
		sc.ScriptError("%s definitions not supported with old MAPINFO syntax", what);
	}
	format_type = FMT_New;
}

// Stops a lump whose includes lead back to itself: the chain of lumps being read.
static TArray<int> IncludeStack;

void FMapInfoParser::ParseMapInfo(int lump, level_info_t &gamedefaults, level_info_t &defaultinfo)
{
	// Reads one lump from start to end and calls itself for includes. gamedefaults outlives the
	// lump and is shared by those read later; defaultinfo starts from it and feeds the maps. As
	// both are references and numberedmaps and the format belong to the parser, an include repeats
	// the resets below, and its final state carries over to the rest of the including lump.
	sc.OpenLumpNum(lump);
	defaultinfo = gamedefaults;
	numberedmaps = false;

	// The lump stays on the chain while it is read, also when a script error leaves it early.
	struct ChainEntry
	{
		// The destructor removes the entry on a normal return and while an exception passes
		// through. A left-over number would make a later include of that lump look like a loop.
		ChainEntry(int lump) { IncludeStack.Push(lump); }
		~ChainEntry() { IncludeStack.Pop(); }
	} chainentry(lump);

	while (sc.GetString())
	{
		if (sc.Compare("include"))
		{
			sc.MustGetString();
			int inclump = Wads.CheckNumForFullName(sc.TokenText, true);
			if (inclump < 0)
			{
				sc.ScriptError("include file '%s' not found", sc.TokenText);
			}
			// The whole chain is searched, not just the current lump, so A including B including A
			// is caught as well. The same lump may still be included twice in a row, since it
			// leaves the chain when it has been read.
			for (unsigned i = 0; i < IncludeStack.Size(); i++)
			{
				if (IncludeStack[i] == inclump)
				{
					sc.ScriptError("include file '%s' includes itself", sc.TokenText);
				}
			}
			// The chain also counts the outermost lump. It holds 17 entries when 16 includes are
			// open, so the sixteenth level is accepted and a seventeenth is refused.
			if (IncludeStack.Size() > MAX_INCLUDE_DEPTH)
			{
				sc.ScriptError("include file '%s' is nested more than %d levels deep", sc.TokenText,
					int(MAX_INCLUDE_DEPTH));
			}
			// File 0 is the engine's own archive. The test applies when the including lump comes
			// from there and the included one does not.
			if (Wads.GetLumpFile(sc.LumpNumber) != Wads.GetLumpFile(inclump) &&
				Wads.GetLumpFile(sc.LumpNumber) == 0)
			{
				// The engine's own definitions must not be replaced from outside through an include.
				I_FatalError("File %s is overriding core lump %s.",
					Wads.GetWadFullName(Wads.GetLumpFile(inclump)), sc.TokenText);
			}
			// The nested call opens its lump in this same scanner. The copy keeps the text,
			// position and mode of the including lump so that reading resumes after the include
			// line.
			FScanner saved_sc = sc;
			ParseMapInfo(inclump, gamedefaults, defaultinfo);
			sc = saved_sc;
		}
		else if (sc.Compare("gamedefaults"))
		{
			// Starts from an empty record, so a second gamedefaults section does not build on the
			// first. The working defaults are refreshed too, which discards an earlier defaultmap.
			gamedefaults.Reset();
			ParseMapDefinition(gamedefaults);
			defaultinfo = gamedefaults;
		}
		else if (sc.Compare("defaultmap"))
		{
			// "defaultmap" begins again from the game's defaults, while "adddefaultmap" below
			// skips this step and builds on the working defaults as they are. Maps already read
			// are not affected by either, since they hold copies.
			defaultinfo = gamedefaults;
			ParseMapDefinition(defaultinfo);
		}
		else if (sc.Compare("adddefaultmap"))
		{
			ParseMapDefinition(defaultinfo);
		}
		else if (sc.Compare("map"))
		{
			level_info_t *levelinfo = ParseMapHeader(defaultinfo);
			ParseMapDefinition(*levelinfo);
			// A map with a single sky has it on both layers.
			if (levelinfo->SkyPic2.CompareNoCase("-NOFLAT-") == 0)
			{
				// This waits for the end of the block because "sky1" may come after other keys;
				// "-NOFLAT-" is still there when no second sky was named.
				levelinfo->SkyPic2 = levelinfo->SkyPic1;
			}
			// The number is registered after the block, as its "levelnum" key may have changed the
			// one from the header.
			levels.SetLevelNum(levelinfo, levelinfo->levelnum);
		}
		else if (sc.Compare("clusterdef"))
		{
			ParseCluster();
		}
		else if (sc.Compare("cluster") && format_type != FMT_Old)
		{
			// In the old syntax "cluster" is a map's key and "clusterdef" the section, so the
			// short word is accepted at the top level only while the lump is not known to be old.
			ParseCluster();
		}
		else if (sc.Compare("episode"))
		{
			ParseEpisodeInfo();
		}
		else if (sc.Compare("clearepisodes"))
		{
			ClearEpisodes();
		}
		else if (sc.Compare("skill"))
		{
			ParseSkill();
		}
		else if (sc.Compare("clearskills"))
		{
			AllSkills.Clear();
			// The default is an index into the list just emptied, so it is withdrawn with it.
			DefaultSkill = -1;
		}
		else if (sc.Compare("gameinfo"))
		{
			ParseSectionRequiringNewFormat("gameinfo");
			ParseGameInfo();
		}
		else if (sc.Compare("intermission"))
		{
			ParseSectionRequiringNewFormat("intermission");
			ParseIntermission();
		}
		else if (sc.Compare("tolmednums"))
		{
			ParseSectionRequiringNewFormat("tolmednums");
			ParseTolmEdNums();
		}
		else if (sc.Compare("damagetype"))
		{
			// Damage types are defined by the actor definitions. The block is passed over whole,
			// so that a lump written for that section still gives its other definitions.
			ParseSectionRequiringNewFormat("damagetype");
			sc.MustGetString();
			sc.ScriptMessage("damagetype '%s' skipped: damage types are given in the actor definitions\n",
				sc.TokenText);
			SkipBracedBlock("damagetype");
		}
		else if (sc.Compare("spawnnums"))
		{
			ParseSectionRequiringNewFormat("spawnnums");
			ParseSpawnNums();
		}
		else if (sc.Compare("conversationids"))
		{
			ParseSectionRequiringNewFormat("conversationids");
			ParseConversationIDs();
		}
		else if (sc.Compare("automap") || sc.Compare("automap_overlay"))
		{
			// The keyword is still the scanner's current word; it has to be compared before
			// ParseAMColors reads on.
			bool overlay = sc.Compare("automap_overlay");
			ParseSectionRequiringNewFormat("automap colorset");
			ParseAMColors(overlay);
		}
		else
		{
			sc.ScriptError("%s: Unknown top level keyword", sc.TokenText);
		}
	}
}

// Reads one lump with a parser of its own and fresh working defaults.
static void ParseOneLump(int lump, int format, level_info_t &gamedefaults)
{
	// A new parser and defaultinfo for each lump keep its syntax, its numbered-map style and its
	// defaultmap from leaking into the next one. gamedefaults is passed through and does carry
	// over.
	level_info_t defaultinfo;
	FMapInfoParser parse(format);
	parse.ParseMapInfo(lump, gamedefaults, defaultinfo);
}

// Rebuilds all map information: old data is cleared, the game's base lump is read, then the
// definitions of the loaded files in the order the lump search finds them. Later definitions
// replace earlier ones. At the end there must be at least one episode and one skill.
void G_ParseMapInfo(FString basemapinfo)
{
	int lump, lastlump = 0;
	level_info_t gamedefaults;

	ClearMapinfo();
	ClearMapinfoNumbers();
	addterm(ClearMapinfo, "ClearMapinfo");
	// The record for undefined maps follows the game chosen for this pass, not the one before.
	TheDefaultLevelInfo.Reset();

	// The game's base definitions come from the engine's own archive and nowhere else.
	if (basemapinfo.IsNotEmpty())
	{
		int baselump = Wads.GetNumForFullName(basemapinfo.GetChars());
		// A file number above 0 means a loaded file supplies a lump of the same full name, which
		// stops the game.
		if (Wads.GetLumpFile(baselump) > 0)
		{
			I_FatalError("File %s is overriding core lump %s.",
				Wads.GetWadFullName(Wads.GetLumpFile(baselump)), basemapinfo.GetChars());
		}
		ParseOneLump(baselump, FMapInfoParser::FMT_Unknown, gamedefaults);
	}

	static const char *mapinfonames[] = { "MAPINFO", "KMAPINFO", "UMAPINFO", nullptr };
	int nindex;

	// lastlump holds the place of the search between calls, and nindex tells which name matched: 0
	// for MAPINFO, 1 for KMAPINFO, 2 for UMAPINFO.
	while ((lump = Wads.FindLumpMulti(mapinfonames, &lastlump, false, &nindex)) != -1)
	{
		int file = Wads.GetLumpFile(lump);
		if (nindex == 0)
		{
			// A KMAPINFO beside it is the file's own choice of the newer format.
			if (Wads.CheckNumForName("KMAPINFO", ns_global, file, true) != -1) continue;
		}
		else if (nindex == 2)
		{
			// UMAPINFO is the last choice: it is used when its file has neither of the other two.
			// The tests look at that one file, so another file's MAPINFO does not suppress it.
			if (Wads.CheckNumForName("KMAPINFO", ns_global, file, true) != -1) continue;
			if (Wads.CheckNumForName("MAPINFO", ns_global, file, true) != -1) continue;
			ParseUMapInfo(lump);
			continue;
		}
		// Puts what earlier UMAPINFO lumps gave into effect before this lump is read. Done later,
		// an earlier file's UMAPINFO would override the definitions of a file that comes after it.
		CommitUMapinfo(&gamedefaults);
		// KMAPINFO is new syntax by its name, so an old-style block in it is an error; a MAPINFO
		// is judged by its first block.
		ParseOneLump(lump, nindex == 1 ? FMapInfoParser::FMT_New : FMapInfoParser::FMT_Unknown, gamedefaults);
	}
	// Covers UMAPINFO lumps that no MAPINFO or KMAPINFO followed. It comes before the checks
	// below, so that episodes from them are counted.
	CommitUMapinfo(&gamedefaults);

	if (AllEpisodes.Size() == 0)
	{
		I_FatalError("You cannot use clearepisodes in a MAPINFO if you do not define any new episodes after it.");
	}
	if (AllSkills.Size() == 0)
	{
		I_FatalError("You cannot use clearskills in a MAPINFO if you do not define any new skills after it.");
	}
}
