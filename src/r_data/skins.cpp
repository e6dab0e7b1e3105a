// Player skins.
#include <ctype.h>
#include <math.h>
#include <string.h>
#include <strings.h>

#include "skins.h"
#include "sprites.h"
#include "c_dispatch.h"
#include "d_netinf.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "gi.h"
#include "info.h"
#include <stdint.h>
#include "basictypes.h"
#include "textures.h"
#include "s_sound.h"
#include "s_playersound.h"
#include "sc_man.h"
#include "templates.h"
#include "qstrformat.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"
#include "thingdef.h"
#include "actor.h"
#include "colormatcher.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "resourcefile.h"
#include "v_palette.h"

// Builds the table of player skins and the list of skins each player class may use.
// R_AllocateSkins must come first: it makes one blank record per class and per S_SKIN lump.
// R_InitSkins parses the lumps into the records after the classes, offers each skin to the
// matching classes, installs its sprites and sounds, and drops unused records at the end;
// R_InitBaseSkins fills the class records. Lookups by name or number go through R_FindSkin and
// R_SkinOf, which rely on numskins matching the table size.
TArray<FPlayerSkin> skins;
size_t numskins;
BYTE OtherGameSkinRemap[256];
PalEntry OtherGameSkinPalette[256];

namespace
{

// The player sound each classic sound key of an S_SKIN lump sets; several rows share a key.
const char *const skinsoundnames[17][2] = {
	{ "dsplpain", "*pain100" }, { "dsplpain", "*pain75" }, { "dsplpain", "*pain50" }, { "dsplpain", "*pain25" },
	{ "dsplpain", "*poison" }, { "dsoof", "*grunt" }, { "dsoof", "*land" }, { "dspldeth", "*death" },
	{ "dspldeth", "*wimpydeath" }, { "dspdiehi", "*xdeath" }, { "dspdiehi", "*crazydeath" },
	{ "dsnoway", "*usefail" }, { "dsnoway", "*puzzfail" }, { "dsslop", "*gibbed" }, { "dsslop", "*splat" },
	{ "dspunch", "*fist" }, { "dsjump", "*jump" },
};

bool IsSkinLump(int lump)
{
	char name[9];
	Wads.GetLumpName(name, lump);
	name[8] = 0;
	return strcmp(name, "S_SKIN") == 0;
}

int ColorRangeOf(const PClass *type)
{
	return type != nullptr ? type->Meta.GetMetaInt(APMETA_ColorRange) : 0;
}

// The sprite of the spawn state of a class's default actor, -1 when it has none.
int SpawnSpriteOf(const PClass *type)
{
	if (type == nullptr) return -1;
	AActor *def = GetDefaultByType(type);
	return def != nullptr && def->SpawnState != nullptr ? def->SpawnState->Sprite : -1;
}

// A skin record before anything is read for it: the first class's colour range and scales.
FPlayerSkin BlankSkin()
{
	FPlayerSkin skin;
	// Zeroing the whole record is valid only while FPlayerSkin holds plain data. It also leaves
	// the name and face empty, which later steps test for.
	memset(&skin, 0, sizeof(skin));
	skin.ScaleX = skin.ScaleY = FRACUNIT;
	if (PlayerClasses.Size() > 0 && PlayerClasses[0].Type != nullptr)
	{
		// The range packs its first index in the low byte and its last in the next one: 0x7F70
		// means indices 112 to 127.
		int range = ColorRangeOf(PlayerClasses[0].Type);
		skin.range0start = BYTE(range & 255);
		skin.range0end = BYTE((range >> 8) & 255);
		if (AActor *def = GetDefaultByType(PlayerClasses[0].Type))
		{
			skin.ScaleX = def->scaleX;
			skin.ScaleY = def->scaleY;
		}
	}
	skin.crouchsprite = -1;
	return skin;
}

// Writes up to n characters plus a terminator, so dest needs n + 1 bytes.
void CopyUpper(char *dest, const char *src, size_t n)
{
	size_t i = 0;
	for (; i < n && src[i] != 0; ++i) dest[i] = char(toupper(BYTE(src[i])));
	dest[i] = 0;
}

// A skin's sound: the lump in the skin's namespace, else by full name among the sounds.
int SkinSoundLump(const char *value, int namespc)
{
	int lump = Wads.CheckNumForName(value, namespc);
	if (lump == -1) lump = Wads.CheckNumForFullName(value, true, ns_sounds);
	return lump;
}

// The four-character name of the lump after the S_SKIN lump.
void NameAfter(int lump, char name[5])
{
	// The lump after the marker has to exist; R_InitSkins makes sure of it by passing over markers
	// near the end of the lump list.
	char full[9];
	Wads.GetLumpName(full, lump + 1);
	full[8] = 0;
	memcpy(name, full, 4);
	name[4] = 0;
}

// Makes skin-sprite textures of the lumps after the S_SKIN lump, in its namespace, that carry the
// sprite name, and installs them as frames; returns the highest frame.
int CollectSkinFrames(int lump, const char *spritename)
{
	R_ResetSpriteTemp();
	int namespc = Wads.GetLumpNamespace(lump);
	// The scan stops at the first lump of another namespace, so a skin's pictures must follow its
	// S_SKIN lump without a break.
	for (int k = lump + 1; k < Wads.GetNumLumps() && Wads.GetLumpNamespace(k) == namespc; ++k)
	{
		char lname[9];
		Wads.GetLumpName(lname, k);
		lname[8] = 0;
		if (strncmp(lname, spritename, 4) != 0) continue;
		FTextureID id = TexMan.CreateTexture(k, TEXUSE_SkinSprite);
		if (!id.isValid()) continue;
		// Characters 5 and 6 of the name are frame and rotation, and 7 and 8 an optional second
		// pair that shows the same picture mirrored: PLAYA2A8 serves frame 0 at rotation 2, and
		// flipped at rotation 8. A slot that is already filled keeps its picture, so the earlier
		// lump wins.
		if (R_InstallSpriteLump(id, lname[4] - 'A', lname[5], false) && lname[5] != 0 && lname[6] != 0)
		{
			R_InstallSpriteLump(id, lname[6] - 'A', lname[7], true);
		}
	}
	return R_SpriteTempMaxFrame();
}

// Appends a sprite for a skin and fills it with the frames collected last.
int AddSkinSprite(int lump)
{
	spritedef_t def;
	memset(&def, 0, sizeof(def));
	NameAfter(lump, def.name);
	int num = int(sprites.Push(def));
	// Takes the frames from the shared temporary table, so nothing may reset that table between
	// CollectSkinFrames and this call.
	R_InstallSprite(num);
	return num;
}

const PClass *GameClass(const char *name)
{
	return PClass::FindClass(name);
}

}

bool R_ReadSkinPair(FScanner &sc, int skinnum, FString &key, FString &value)
{
	if (!sc.GetString()) return false;
	key = sc.TokenText;
	if (key.Len() > 64) key.Truncate(64);
	// A key that is the last word of the text also ends up here and prints the message; a missing
	// value after the '=' ends the reading silently.
	if (!sc.GetString() || sc.TokenText[0] != '=')
	{
		Printf(PRINT_BOLD, "Bad format for skin %d: %s\n", skinnum, key.GetChars());
		return false;
	}
	if (!sc.GetString()) return false;
	value = sc.TokenText;
	return true;
}

void R_CreateSkinTranslation(const char *palname)
{
	BYTE colors[768];
	memset(colors, 0, sizeof(colors));
	int lump = Wads.CheckNumForName(palname);
	if (lump < 0)
	{
		// The engine's data normally brings the lump; without it the skins of the other game are
		// drawn with their own indexes.
		DPrintf("%s not found: skins of the other game keep their colours\n", palname);
		for (int i = 0; i < 256; ++i)
		{
			OtherGameSkinPalette[i] = GPalette.Entries[i];
			OtherGameSkinRemap[i] = BYTE(i);
		}
		return;
	}
	FMemLump data = Wads.ReadLump(lump);
	int len = Wads.LumpLength(lump);
	if (len < 768)
	{
		Printf(TEXTCOLOR_RED "%s holds %d bytes, not 768; the missing colours are black\n", palname, len);
	}
	// Copies no more than the lump holds; the entries beyond a short lump stay at the zeros set
	// above.
	memcpy(colors, data.GetMem(), size_t(MIN(len, 768)));
	for (int i = 0; i < 256; ++i)
	{
		BYTE r = colors[i * 3], g = colors[i * 3 + 1], b = colors[i * 3 + 2];
		OtherGameSkinPalette[i] = PalEntry(255, r, g, b);
		// The nearest colour is found once per index here, so drawing needs only a table lookup.
		OtherGameSkinRemap[i] = ColorMatcher.Pick(r, g, b);
	}
}

void R_AllocateSkins()
{
	// This is an upper bound: R_InitSkins may reject lumps and shrinks the table afterwards.
	size_t count = PlayerClasses.Size();
	for (int lump = 0; lump < Wads.GetNumLumps(); ++lump)
	{
		if (IsSkinLump(lump)) ++count;
	}
	// The lists hold skin numbers, which mean nothing once the table is rebuilt.
	for (FPlayerClass &pc : PlayerClasses) pc.Skins.Clear();
	skins.Clear();
	FPlayerSkin blank = BlankSkin();
	for (size_t i = 0; i < count; ++i) skins.Push(blank);
	numskins = count;
}

void R_InitBaseSkins()
{
	for (unsigned i = 0; i < PlayerClasses.Size() && i < skins.Size(); ++i)
	{
		const PClass *type = PlayerClasses[i].Type;
		FPlayerSkin &skin = skins[i];
		strcpy(skin.name, "Base");
		const char *face = type != nullptr ? type->Meta.GetMetaString(APMETA_Face) : nullptr;
		if (face != nullptr && strcasecmp(face, "None") != 0)
		{
			CopyUpper(skin.face, face, 3);
		}
		else
		{
			strcpy(skin.face, "STF");
		}
		int range = ColorRangeOf(type);
		skin.range0start = BYTE(range & 255);
		skin.range0end = BYTE((range >> 8) & 255);
		if (AActor *def = type != nullptr ? GetDefaultByType(type) : nullptr)
		{
			skin.ScaleX = def->scaleX;
			skin.ScaleY = def->scaleY;
		}
		// A class without a spawn sprite gives -1, which becomes sprite 0 so that the number can
		// be used as an index.
		skin.sprite = MAX(SpawnSpriteOf(type), 0);
		// A patch may name another sprite for the player's body; the class's own skin shows it.
		if (unsigned(skin.sprite) < sprites.Size() && strncmp(sprites[skin.sprite].name, "PLAY", 4) == 0)
		{
			int body = GetSpriteIndex(tkr.BodySprite, false);
			if (body >= 0) skin.sprite = body;
		}
		skin.crouchsprite = -1;
		skin.namespc = 0;
		PlayerClasses[i].Skins.Push(int(i));
	}
}

void R_InitSkins()
{
	const int numclasses = int(PlayerClasses.Size());
	const int numlumps = Wads.GetNumLumps();
	const uint32_t game = gameinfo.gametype;
	int skinnum = numclasses;

	for (int lump = 0; lump < numlumps && skinnum < int(skins.Size()); ++lump)
	{
		if (!IsSkinLump(lump) || lump >= numlumps - 23) continue;

		FPlayerSkin &skin = skins[skinnum];
		int sndlumps[17];
		// -1 marks a classic sound that the lump did not set. These sounds wait here until the
		// skin is accepted.
		for (int &s : sndlumps) s = -1;
		skin.namespc = Wads.GetLumpNamespace(lump);
		char spritename[5] = "", crouchname[5] = "";
		const PClass *basetype = nullptr, *transtype = nullptr;
		bool remove = false;

		FScanner sc(lump);
		FString key, value;
		while (!remove && R_ReadSkinPair(sc, skinnum, key, value))
		{
			const char *v = value.GetChars();
			if (key.CompareNoCase("name") == 0)
			{
				strncpy(skin.name, v, 16);
				skin.name[16] = 0;
				// Names must be unique because R_FindSkin returns the first match. A duplicate is
				// renamed after its number, such as skin5.
				for (int j = 0; j < skinnum; ++j)
				{
					if (strcasecmp(skins[j].name, skin.name) == 0)
					{
						mysnprintf(skin.name, sizeof(skin.name), "skin%d", skinnum);
						Printf(PRINT_BOLD, "Skin %s duplicated as %s\n", skins[j].name, skin.name);
						break;
					}
				}
			}
			else if (key.CompareNoCase("sprite") == 0)
			{
				CopyUpper(spritename, v, 4);
			}
			else if (key.CompareNoCase("crouchsprite") == 0)
			{
				CopyUpper(crouchname, v, 4);
			}
			else if (key.CompareNoCase("face") == 0)
			{
				CopyUpper(skin.face, v, 3);
			}
			else if (key.CompareNoCase("gender") == 0)
			{
				skin.gender = BYTE(D_GenderToInt(v));
			}
			else if (key.CompareNoCase("scale") == 0)
			{
				// The text is a factor: "0.5" becomes 32768 in 16.16. The limits keep the scale
				// above zero and at most 256.
				double scale = clamp(atof(v) * FRACUNIT, 1.0, double(0x1000000));
				if (scale != scale) scale = FRACUNIT;	// not a number
				skin.ScaleX = skin.ScaleY = fixed_t(scale);
			}
			else if (key.CompareNoCase("game") == 0)
			{
				// basetype decides which classes are offered the skin, and transtype whose colour
				// range player colours translate. They differ only for a skin drawn for the other
				// game, which also sets othergame.
				basetype = GameClass(game == GAME_Umbrane ? "UmbranePlayer" : game == GAME_Kestel ? "KestelPlayer" : "TolmPlayer");
				transtype = basetype;
				if (value.CompareNoCase("umbrane") == 0)
				{
					if (game & GAME_TolmPlim)
					{
						transtype = GameClass("UmbranePlayer");
						skin.othergame = true;
					}
					else if (game != GAME_Umbrane)
					{
						remove = true;
					}
				}
				else if (value.CompareNoCase("kestel") == 0)
				{
					remove = game != GAME_Kestel;
				}
				else if (game == GAME_Umbrane)
				{
					transtype = GameClass("TolmPlayer");
					skin.othergame = true;
				}
				else if (!(game & GAME_TolmPlim))
				{
					remove = true;
				}
			}
			else if (key.CompareNoCase("class") == 0)
			{
				int pclass = D_PlayerClassToInt(v);
				if (pclass < 0 || pclass >= numclasses)
				{
					remove = true;
				}
				else
				{
					basetype = transtype = PlayerClasses[pclass].Type;
				}
			}
			else if (key[0] == '*')
			{
				// These sounds are registered at once under the name and gender read so far, so
				// both keys have to come before them in the lump.
				int sndlump = SkinSoundLump(v, skin.namespc);
				if (sndlump == -1) continue;
				if (key.CompareNoCase("*pain") == 0)
				{
					// One key covers all four pain levels: the sound is added once and the other
					// three refer to it.
					int sound = S_AddPlayerSound(skin.name, skin.gender, S_FindSoundNoHash("*pain100"), sndlump, true);
					for (const char *alias : { "*pain75", "*pain50", "*pain25" })
					{
						S_AddPlayerSoundExisting(skin.name, skin.gender, S_FindSoundNoHash(alias), sound, true);
					}
				}
				else if (int refid = S_FindSoundNoHash(key.GetChars()))
				{
					S_AddPlayerSound(skin.name, skin.gender, refid, sndlump, true);
				}
			}
			else
			{
				// No early exit, because one key can fill several rows: dsplpain sets rows 0 to 4.
				for (int row = 0; row < 17; ++row)
				{
					if (key.CompareNoCase(skinsoundnames[row][0]) == 0)
					{
						sndlumps[row] = SkinSoundLump(v, skin.namespc);
					}
				}
			}
		}

		// Without a game or class key the skin is taken as one made for TolmPlayer: used directly
		// in those games, and with the other game's palette in GAME_Umbrane.
		if (!remove && basetype == nullptr)
		{
			if (game & GAME_TolmPlim)
			{
				basetype = transtype = GameClass("TolmPlayer");
			}
			else if (game == GAME_Umbrane)
			{
				basetype = GameClass("UmbranePlayer");
				transtype = GameClass("TolmPlayer");
				skin.othergame = true;
			}
			else
			{
				remove = true;
			}
		}
		// The classes of this game may not define the base class at all.
		if (!remove && (basetype == nullptr || transtype == nullptr)) remove = true;

		if (!remove)
		{
			int range = ColorRangeOf(transtype);
			skin.range0start = BYTE(range & 255);
			skin.range0end = BYTE((range >> 8) & 255);

			int basesprite = SpawnSpriteOf(basetype);
			int baserange = ColorRangeOf(basetype);
			bool offered = false;
			for (FPlayerClass &pc : PlayerClasses)
			{
				// Descending from the base class is not enough: a class with its own body sprite
				// or colour range would not fit a skin drawn for the base look. A skin that no
				// class takes is removed.
				if (pc.Type != nullptr && pc.Type->IsDescendantOf(basetype) && SpawnSpriteOf(pc.Type) == basesprite &&
					ColorRangeOf(pc.Type) == baserange)
				{
					pc.Skins.Push(skinnum);
					offered = true;
				}
			}
			remove = !offered;
		}

		if (!remove)
		{
			if (skin.name[0] == 0) mysnprintf(skin.name, sizeof(skin.name), "skin%d", skinnum);
			if (spritename[0] == 0) NameAfter(lump, spritename);

			// The result is the highest frame index, -1 when nothing was installed, so a skin
			// needs a picture for frame 1 or later to be kept.
			if (CollectSkinFrames(lump, spritename) < 1)
			{
				Printf(PRINT_BOLD, "Skin %s (#%d) has no frames. Removing.\n", skin.name, skinnum);
				// The classes were offered this number; it goes to the next skin now.
				for (FPlayerClass &pc : PlayerClasses)
				{
					// Runs backwards so that a deletion does not shift entries still to be
					// checked.
					for (unsigned i = pc.Skins.Size(); i-- > 0;)
					{
						if (pc.Skins[i] == skinnum) pc.Skins.Delete(i);
					}
				}
				remove = true;
			}
			else
			{
				// The body sprite must be added before the crouch frames are collected, since
				// CollectSkinFrames clears the temporary frames first.
				skin.sprite = AddSkinSprite(lump);
				if (crouchname[0] == 0 || strcmp(crouchname, spritename) == 0)
				{
					skin.crouchsprite = -1;
				}
				else
				{
					CollectSkinFrames(lump, crouchname);
					skin.crouchsprite = AddSkinSprite(lump);
				}
			}
		}

		if (remove)
		{
			// The next S_SKIN lump takes this record, as it was before this lump was read.
			skin = BlankSkin();
			// skinnum stays as it is, so accepted skins are numbered without gaps.
			continue;
		}

		int previous = 0;
		for (int row = 0; row < 17; ++row)
		{
			if (sndlumps[row] == -1) continue;
			int refid = S_FindSoundNoHash(skinsoundnames[row][1]);
			// Rows sharing a lump stand next to each other, so comparing with the row before is
			// enough. For dsplpain, row 0 adds the sound and rows 1 to 4 reuse its number in
			// previous.
			if (row > 0 && sndlumps[row] == sndlumps[row - 1])
			{
				S_AddPlayerSoundExisting(skin.name, skin.gender, refid, previous, true);
			}
			else
			{
				previous = S_AddPlayerSound(skin.name, skin.gender, refid, sndlumps[row], true);
			}
		}
		// A face prefix needs all three characters; a shorter one is marked unusable through
		// face[0].
		if (skin.face[1] == 0 || skin.face[2] == 0) skin.face[0] = 0;
		++skinnum;
	}

	// Removed skins leave no records behind: every number below numskins is a real skin.
	if (skinnum < int(skins.Size())) skins.Resize(unsigned(MAX(skinnum, 0)));
	numskins = skins.Size();
	if (int(numskins) > numclasses)
	{
		// The sounds were added and looked up without the hash, which is rebuilt once here after
		// all skins are in. With no added skin there is nothing to rebuild.
		S_HashSounds();
		S_ShrinkPlayerSoundLists();
	}
}

int R_FindSkin(const char *name, int pclass)
{
	if (pclass < 0 || unsigned(pclass) >= PlayerClasses.Size()) pclass = 0;
	// With an empty table even the result 0 is no real skin; R_SkinOf then returns null for it.
	if (size_t(pclass) >= numskins) return 0;
	if (name == nullptr || strcasecmp(name, "base") == 0) return pclass;
	// Starts after the class records, which all share the name "Base" and are covered by the line
	// above.
	for (size_t i = PlayerClasses.Size(); i < numskins; ++i)
	{
		if (strncasecmp(skins[i].name, name, 16) == 0)
		{
			// The first match decides: if the class may not use it, the search does not go on to
			// later skins.
			return PlayerClasses[pclass].CheckSkin(int(i)) ? int(i) : pclass;
		}
	}
	return pclass;
}

FPlayerSkin *R_SkinOf(int skin)
{
	return skin >= 0 && size_t(skin) < numskins ? &skins[unsigned(skin)] : nullptr;
}

void R_DeinitSkins()
{
	skins.Clear();
	numskins = 0;
}

CCMD(skins)
{
	// Counts from the last class's own skin, so added skins are listed from 1: with three classes,
	// record 2 prints as 0 and record 3 as 1.
	int first = MAX(int(PlayerClasses.Size()) - 1, 0);
	for (int i = first; i < int(numskins); ++i)
	{
		Printf("% 3d %s\n", i - first, skins[i].name);
	}
}
