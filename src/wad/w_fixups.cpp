// Fix-ups of known game data that the rest of the engine could not use as published: an expansion
// WAD of the first game whose maps clash with the IWAD's, sprite names of the other games that
// clash with the first game's, and Macintosh IWADs of the third game that end with lumps that must
// not be found. Each changes short names in place, before the directory indexes them.

#include <assert.h>
#include <stdio.h>
#include <string.h>

#include "w_wad.h"
#include "w_fixups.h"
#include "gamedataoptions.h"
#include "m_argv.h"
#include "md5.h"

// The MD5 of the whole file read through reader, from offset 0.
static void HashWholeFile(FileReader *reader, uint8_t cksum[16])
{
	MD5Context md5;
	reader->Seek(0, SEEK_SET);
	md5.Update(*reader, (unsigned)reader->GetLength());
	md5.Final(cksum);
}

//==========================================================================
//
// The first game's expansion WAD numbers its maps like the IWAD; its maps become LEVELxx and its
// intermission names NWILVxx, so both sets can be played.
//
//==========================================================================

void FWadCollection::RenameExpansionMaps()
{
	static const long EXPANSION_SIZE = 3819855;
	static const uint8_t EXPANSION_MD5[16] =
	{
		0x96, 0x7d, 0x5a, 0xe2, 0x3d, 0xaf, 0x45, 0x19, 0x62, 0x12, 0xae, 0x1b, 0x60, 0x5d, 0xa3, 0xb0
	};

	if (GetGameDataOptions().GameType != GAME_Tolm) return;

	for (unsigned i = IWAD_FILENUM + 1; i < Files.Size(); ++i)
	{
		FileReader *reader = Files[i]->GetReader();
		if (reader == nullptr || reader->GetLength() != EXPANSION_SIZE) continue;

		uint8_t cksum[16];
		HashWholeFile(reader, cksum);
		if (memcmp(cksum, EXPANSION_MD5, 16) != 0) continue;

		int first = GetFirstLump(i), last = GetLastLump(i);
		for (int j = first; j <= last; ++j)
		{
			assert(LumpInfo[j].wadnum == (int)i);
			char *name = LumpInfo[j].lump->Name;
			if (strncmp(name, "CWIL", 4) == 0)
			{
				name[0] = 'N';
			}
			else if (strncmp(name, "MAP0", 4) == 0)
			{
				char num = name[4];
				memcpy(name, "LEVEL0", 6);
				name[6] = num;
			}
		}
		break;
	}
}

//==========================================================================
//
// The sprite renames of the second, third and fourth games, whose sprite names would otherwise
// clash with the first game's actors.
//
//==========================================================================

struct FSpriteRename
{
	char from[5];
	char to[5];
};

static const FSpriteRename UmbraneRenames[] =
{
	{ "HEAD", "LICH" },
};

static const FSpriteRename SorvuRenames[] =
{
	{ "BARL", "ZBAR" }, { "ARM1", "AR_1" }, { "ARM2", "AR_2" }, { "ARM3", "AR_3" }, { "ARM4", "AR_4" },
	{ "SUIT", "ZSUI" }, { "TRE1", "ZTRE" }, { "TRE2", "TRES" }, { "CAND", "BCAN" }, { "ROCK", "ROKK" },
	{ "WATR", "HWAT" }, { "GIBS", "POL5" }, { "EGGM", "PRKM" }, { "INVU", "DEFN" },
};

static const FSpriteRename KestelRenames[] =
{
	{ "MISL", "SMIS" }, { "ARM1", "ARM3" }, { "ARM2", "ARM4" }, { "PMAP", "SMAP" }, { "TLMP", "TECH" },
	{ "TRE1", "TRET" }, { "BAR1", "BARC" }, { "SHT2", "MPUF" }, { "BARL", "BBAR" }, { "TRCH", "TRHL" },
	{ "SHRD", "SHAR" }, { "BLST", "MAUL" }, { "LOGG", "LOGW" }, { "VASE", "VAZE" }, { "CNDL", "KNDL" },
	{ "POT1", "MPOT" }, { "SPID", "STLK" },
};

void FWadCollection::RenameSprites()
{
	const FSpriteRename *renames;
	size_t numrenames;
	FGameDataOptions options = GetGameDataOptions();

	switch (options.GameType)
	{
	case GAME_Umbrane:
		renames = UmbraneRenames;
		numrenames = countof(UmbraneRenames);
		break;

	case GAME_Sorvu:
		renames = SorvuRenames;
		numrenames = countof(SorvuRenames);
		break;

	case GAME_Kestel:
		renames = KestelRenames;
		numrenames = countof(KestelRenames);
		break;

	default:
		return;
	}

	// The minotaur's death frames F to K move up to U to Z, unless the data already has them there.
	bool MNTRZfound = false;
	for (uint32_t i = 0; i < NumLumps; i++)
	{
		const FResourceLump *lump = LumpInfo[i].lump;
		if (lump->Namespace == ns_sprites && memcmp(lump->Name, "MNTR", 4) == 0 && lump->Name[4] == 'Z')
		{
			MNTRZfound = true;
			break;
		}
	}

	// Only the IWAD's sprites are renamed, unless the add-ons were made with the old names too.
	bool renameAll = (Args != nullptr && Args->CheckParm("-oldsprites") != 0) || options.NoSpriteRename;

	for (uint32_t i = 0; i < NumLumps; i++)
	{
		FResourceLump *lump = LumpInfo[i].lump;
		if (lump->Namespace != ns_sprites) continue;

		char *name = lump->Name;
		if (renameAll || LumpInfo[i].wadnum == IWAD_FILENUM)
		{
			// In sequence: a prefix one row made is compared again by the rows after it.
			for (size_t j = 0; j < numrenames; ++j)
			{
				if (memcmp(name, renames[j].from, 4) == 0)
				{
					memcpy(name, renames[j].to, 4);
				}
			}
			if (options.GameType == GAME_Sorvu && memcmp(name, "ARTIINVU", 8) == 0)
			{
				memcpy(name + 4, "DEFN", 4);
			}
		}

		if (!MNTRZfound && memcmp(name, "MNTR", 4) == 0 && name[4] >= 'F' && name[4] <= 'K')
		{
			name[4] += 'U' - 'F';
		}

		// Only the first and last games' blood keeps its name.
		if (!(options.GameType & (GAME_Tolm | GAME_Plim)) && memcmp(name, "BLOD", 4) == 0)
		{
			memcpy(name, "BLUD", 4);
		}
	}
}

//==========================================================================
//
// Three Macintosh releases of the third game's IWAD end with lumps of that port that shadow the
// real data. Their first name byte is cleared, so no short-name lookup finds them.
//
//==========================================================================

enum
{
	DEMO_SIZE = 13596228,
	BETA_SIZE = 13749984,
	FULL_SIZE = 21078584,
	EXTRA_LUMPS = 299,
};
static const uint8_t SORVU_DEMO_MD5[16] =
{
	0x92, 0x5f, 0x9f, 0x50, 0x00, 0xe1, 0x7d, 0xc8, 0x4b, 0x0a, 0x6a, 0x3b, 0xed, 0x3a, 0x6f, 0x31
};
static const uint8_t SORVU_BETA_MD5[16] =
{
	0x2a, 0xf1, 0xb2, 0x7c, 0xd1, 0x1f, 0xb1, 0x59, 0xe6, 0x08, 0x47, 0x2a, 0x1b, 0x53, 0xe4, 0x0e
};
static const uint8_t SORVU_FULL_MD5[16] =
{
	0xb6, 0x81, 0x40, 0xa7, 0x96, 0xf6, 0xfd, 0x7f, 0x3a, 0x5d, 0x32, 0x26, 0xa3, 0x2b, 0x93, 0xbe
};

int MacSorvuSurplusEnd(long size, const uint8_t digest[16])
{
	if (size == DEMO_SIZE && memcmp(digest, SORVU_DEMO_MD5, 16) == 0) return 0;
	// The second release keeps 12 lumps of its own after the surplus ones.
	if (size == BETA_SIZE && memcmp(digest, SORVU_BETA_MD5, 16) == 0) return 12;
	if (size == FULL_SIZE && memcmp(digest, SORVU_FULL_MD5, 16) == 0) return 0;
	return -1;
}

void FWadCollection::FixMacSorvu()
{
	if (GetGameDataOptions().GameType != GAME_Sorvu) return;

	FileReader *reader = GetFileReader(IWAD_FILENUM);
	if (reader == nullptr) return;

	long size = reader->GetLength();
	if (size != DEMO_SIZE && size != BETA_SIZE && size != FULL_SIZE) return;

	uint8_t cksum[16];
	HashWholeFile(reader, cksum);
	int endbeforelast = MacSorvuSurplusEnd(size, cksum);
	if (endbeforelast < 0) return;

	// Only a file whose contents are exactly the release gets here, but the range is checked
	// all the same rather than trusted.
	int last = GetLastLump(IWAD_FILENUM) - endbeforelast;
	int first = last - EXTRA_LUMPS + 1;
	if (first <= GetFirstLump(IWAD_FILENUM)) return;

	for (int i = first; i <= last; ++i)
	{
		LumpInfo[i].lump->Name[0] = 0;
	}
}
