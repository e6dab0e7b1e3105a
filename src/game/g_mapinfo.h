// The reader of the MAPINFO family. One FMapInfoParser reads one lump (and what it includes), in
// either syntax: the old one, where a block's keys follow its header separated only by blanks and
// the block ends at the first word that is no key of it, or the new one, with braces, "=" and
// commas. A lump that does not say which is decided by its first block.
//
// The sections that other modules own (game information, skills, editor and spawn numbers,
// intermissions, automap colours) read through the same object and its small operations, which
// all follow format_type.
#ifndef __G_MAPINFO_H__
#define __G_MAPINFO_H__

#include "g_level.h"
#include "sc_man.h"

struct FMapInfoParser
{
	enum EFormatType
	{
		FMT_Unknown,
		FMT_Old,
		FMT_New
	};

	FScanner sc;
	int format_type;
	bool numberedmaps;		// a numbered map header was read in this lump
	FLevelInfoIndex levels;	// the records by name, for the map headers of this lump and its includes

	FMapInfoParser(int format = FMT_Unknown) : format_type(format), numberedmaps(false) {}

	// Parses one lump into the definitions. gamedefaults lives for the whole pass; defaultinfo is
	// the lump's working defaults, which every new map copies.
	void ParseMapInfo(int lump, level_info_t &gamedefaults, level_info_t &defaultinfo);

	bool ParseLookupName(FString &dest);
	void ParseMusic(FString &name, int &order);
	void ParseLumpOrTextureName(FString &name);
	void ParseExitText(FName formap, level_info_t *info);
	void ParseExitMusic(FName formap, level_info_t *info);
	void ParseExitBackdrop(FName formap, level_info_t *info, bool ispic);
	void ParseNextMap(FString &mapname);
	void ParseCluster();
	level_info_t *ParseMapHeader(level_info_t &defaultinfo);
	void ParseMapDefinition(level_info_t &leveldef);
	void ParseEpisodeInfo();
	void ParseSkill();
	void ParseGameInfo();
	void ParseTolmEdNums();
	void ParseSpawnNums();
	void ParseConversationIDs();

	// Owned by the intermission and automap code.
	void ParseIntermission();
	bool ParseIntermissionAction(struct FIntermissionDescriptor *desc);
	FName CheckEndSequence();
	FName ParseEndGame();
	void ParseAMColors(bool overlay);

	// The small operations; see the comments at the code for what each does in each syntax.
	void ParseOpenBrace();
	bool ParseCloseBrace();
	bool CheckAssign();
	void ParseAssign();
	void MustParseAssign();
	void ParseComma();
	bool CheckNumber();
	bool CheckFloat();
	void SkipToNext();
	void CheckEndOfFile(const char *block);

	// Reads past a braced block whose "{" comes next, nested blocks included; what names the
	// block in the end-of-file error.
	void SkipBracedBlock(const char *what);

	// A colour value: a colour name of the X11 table, else a colour text; packed 0xRRGGBB.
	static uint32_t ParseColor(const char *text);

private:
	void ParseSectionRequiringNewFormat(const char *what);
};

// A map option: a keyword of a map block with its handler. Handlers start with ParseAssign
// themselves. Options register at program start; the parser tries them in registration order.
typedef void (*MIParseFunc)(FMapInfoParser &parse, level_info_t *info);

struct FMapOptInfo
{
	const char *name;
	MIParseFunc handler;
	bool old;				// allowed in the old syntax
};

// Registers an option; call from a static object's constructor.
void RegisterMapOption(const char *name, MIParseFunc handler, bool old);

#define DEFINE_MAP_OPTION(name, old) \
	static void MapOptHandler_##name(FMapInfoParser &parse, level_info_t *info); \
	static struct MapOptReg_##name { MapOptReg_##name() { RegisterMapOption(#name, MapOptHandler_##name, old); } } \
		MapOptRegObj_##name; \
	static void MapOptHandler_##name(FMapInfoParser &parse, level_info_t *info)

// The map options in registration order.
const TArray<FMapOptInfo> &MapOptions();

// Forgets the editor numbers, spawn numbers and conversation ids that MAPINFO listed and start-up
// has not turned into tables yet; each MAPINFO pass starts from none.
void ClearMapinfoNumbers();

// UMAPINFO: read into pending entries, committed into the definitions before the next MAPINFO
// lump and after the last.
int ParseUMapInfo(int lumpnum);
void CommitUMapinfo(level_info_t *defaults);

#endif
