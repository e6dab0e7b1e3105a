// The texture manager: one table of every texture, found by name and use through a hash whose
// chains run newest first, so later archives and later definitions win.
#include "textures.h"
#include "g_level.h"

#include <limits.h>
#include <string.h>
#include <strings.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "farchive.h"
#include "colormaps.h"
#include "sprites.h"
#include "r_sky.h"
#include "gamestat.h"
#include "sc_man.h"
#include "gi.h"
#include "st_start.h"
#include "w_wad.h"
#include "v_video.h"
#include "r_renderer.h"
#include "basictypes.h"
#include "files.h"
#include "gamedataoptions.h"
#include "printing.h"
#include "qstring.h"
#include "resourcefile.h"
#include "tarray.h"
#include "tmap.h"

// Textures holds the pointers, and a texture's id is its index there. AddTexture puts a named
// texture at the front of its hash chain, CheckForTexture walks that chain from name to id, and
// the call operators turn an id into a pointer through Translation and, on request, PalCheck. Init
// has to fill the table first: it loads the archives in order, then the tiles, and only then
// resolves the names that skies, animations, switches and palette substitutes refer to. Index -1
// means no texture, while id 0 is a real entry that draws nothing.
FTextureManager TexMan;

// The all-ones pointer in a lump's texture link marks a lump that failed as a picture.
static FTexture *const FailedLink = (FTexture *)~uintptr_t(0);

// The sky is drawn through the paletted versions: it is measured again when they change.
CUSTOM_CVAR(Bool, vid_nopalsubstitutions, false, CVF_ARCHIVE)
{
	R_InitSkyMap();
}

FTextureManager::FTextureManager()
{
	for (int &head : HashHeads) head = -1;
	DefaultTexture.SetInvalid();
}

FTextureManager::~FTextureManager()
{
	DeleteAll();
}

// Returns the manager to its constructed state. Init calls it first, so a restart begins with no
// ids, chains or file ranges left from the previous run.
void FTextureManager::DeleteAll()
{
	for (unsigned i = 0; i < Textures.Size(); i++)
	{
		delete Textures[i].Texture;
	}
	Textures.Clear();
	for (unsigned i = 0; i < Retired.Size(); i++)
	{
		delete Retired[i];
	}
	Retired.Clear();
	// The tiles' pixels lie in the ART files: free them after the textures.
	DeleteArtFiles();
	DeleteAnimations();
	DeleteDoorAnimations();
	DeleteSwitches();
	Translation.Clear();
	FileFirstTexture.Clear();
	// The chains hold indices into the table just cleared, so the heads must be emptied along with
	// it.
	for (int &head : HashHeads) head = -1;
	DefaultTexture.SetInvalid();
}

unsigned FTextureManager::HashBucket(const char *name)
{
	return MakeKey(name) % HASH_SIZE;
}

// Takes over the texture: DeleteAll deletes whatever is in the table. A texture with an empty name
// gets an id but no hash entry, so no name lookup finds it.
FTextureID FTextureManager::AddTexture(FTexture *texture)
{
	if (texture == nullptr) return FTextureID(-1);

	int bucket = -1;
	TextureHash hasher = { texture, -1 };
	if (texture->Name.IsNotEmpty())
	{
		bucket = int(HashBucket(texture->Name));
		// The old head is saved before the push and replaced after it. With head 7 and new index
		// 12, entry 12 links to 7 and the head becomes 12, so indices fall along each chain.
		// SortTexturesByType relies on that order.
		hasher.HashNext = HashHeads[bucket];
	}
	int index = int(Textures.Push(hasher));
	// Translation grows in step with Textures, and each new entry starts out mapped to itself.
	Translation.Push(index);
	if (bucket >= 0) HashHeads[bucket] = index;
	texture->Id = FTextureID(index);
	return texture->Id;
}

// Walks one hash chain, newest texture first, and returns the first acceptable match. While
// walking it remembers a second choice of another use type, which is used only with
// TEXFIND_AnyType. A name that matches nothing and contains a slash is then tried as a lump path.
// The result -1 means not found; the null id means the name is known but stands for nothing to
// draw.
FTextureID FTextureManager::CheckForTexture(const char *name, int usetype, BITFIELD flags)
{
	if (name == nullptr || name[0] == '\0') return FTextureID(-1);
	if (name[0] == '-' && name[1] == '\0') return FNullTextureID();

	int firstfound = -1;
	int firsttype = TEXUSE_Null;
	for (int i = HashHeads[HashBucket(name)]; i != -1; i = Textures[i].HashNext)
	{
		const FTexture *tex = Textures[i].Texture;
		if (strcasecmp(tex->Name, name) != 0) continue;

		if (usetype == TEXUSE_Any)
		{
			// The newest texture of the name decides alone.
			if (tex->UseType == TEXUSE_FirstDefined && !(flags & TEXFIND_KeepFirstDefined)) return FNullTextureID();
			if (tex->UseType == TEXUSE_SkinGraphic && !(flags & TEXFIND_AcceptSkinGraphics)) return FNullTextureID();
			if (tex->UseType == TEXUSE_Null) return FNullTextureID();
			return FTextureID(i);
		}
		// This is tested per entry, so whichever is newer wins: an override or a texture of the
		// wanted type.
		if ((flags & TEXFIND_AcceptOverride) && tex->UseType == TEXUSE_Override) return FTextureID(i);
		if (tex->UseType == usetype) return FTextureID(i);
		// For walls, a newer TEXUSE_FirstDefined or TEXUSE_Null entry ends the search with the
		// null id, even if an older wall of the same name exists further down the chain.
		if (usetype == TEXUSE_Wall)
		{
			if (tex->UseType == TEXUSE_FirstDefined)
			{
				return (flags & TEXFIND_KeepFirstDefined) ? FTextureID(i) : FNullTextureID();
			}
			if (tex->UseType == TEXUSE_Null) return FNullTextureID();
		}
		// Graphics are the last resort: any other kind of the name is preferred.
		if (firsttype == TEXUSE_Null ||
			(firsttype == TEXUSE_Graphic && tex->UseType != TEXUSE_Graphic && tex->UseType != TEXUSE_Null))
		{
			firstfound = i;
			firsttype = tex->UseType;
		}
	}

	// Reached only when no entry had the wanted use type. Example: a wall lookup whose chain holds
	// a graphic, then a flat, returns the flat, because the flat displaced the graphic as second
	// choice.
	if ((flags & TEXFIND_AnyType) && usetype != TEXUSE_Any && firstfound != -1)
	{
		if (firsttype == TEXUSE_Null) return FNullTextureID();
		if (firsttype == TEXUSE_FirstDefined && !(flags & TEXFIND_KeepFirstDefined)) return FNullTextureID();
		return FTextureID(firstfound);
	}

	if (!(flags & TEXFIND_NoFullPath) && strchr(name, '/') != nullptr)
	{
		return CheckFullPath(name, flags);
	}
	return FTextureID(-1);
}

// Finds a texture by lump path through the link stored with the lump, so a second request for the
// same path returns the same id. Without TEXFIND_NoCreate a lookup can therefore add to the table.
FTextureID FTextureManager::CheckFullPath(const char *name, BITFIELD flags)
{
	int lump = Wads.CheckNumForFullName(name);
	if (lump < 0) return FTextureID(-1);

	FTexture *linked = Wads.GetLinkedTexture(lump);
	if (linked == FailedLink) return FTextureID(-1);
	if (linked != nullptr) return linked->Id;
	if (flags & TEXFIND_NoCreate) return FTextureID(-1);

	// The empty name keeps the texture out of the hash; it is reached by its path and the lump's
	// link instead.
	FTexture *tex = FTexture::CreateTexture("", lump, TEXUSE_Override);
	if (tex == nullptr)
	{
		// Never read this lump again.
		Wads.SetLinkedTexture(lump, FailedLink);
		return FTextureID(-1);
	}
	Wads.SetLinkedTexture(lump, tex);
	return AddTexture(tex);
}

// The lookup for callers that need something to draw: it accepts any use type, reports a failure
// and substitutes DefaultTexture. That is itself invalid until Init has found it, so the result
// can still be -1.
FTextureID FTextureManager::GetTexture(const char *name, int usetype, BITFIELD flags)
{
	if (name == nullptr || name[0] == '\0') return FNullTextureID();

	FTextureID texnum = CheckForTexture(name, usetype, flags | TEXFIND_AnyType);
	if (!texnum.Exists())
	{
		Printf("Unknown texture: \"%s\"\n", name);
		texnum = DefaultTexture;
	}
	return texnum;
}

FTexture *FTextureManager::FindTexture(const char *name, int usetype, BITFIELD flags)
{
	FTextureID texnum = CheckForTexture(name, usetype, flags);
	return texnum.isValid() ? Textures[texnum.GetIndex()].Texture : nullptr;
}

// Collects the newest texture of each use type that bears the name. The list is not cleared here,
// and entries already in it count both as duplicates and in the returned size, so callers pass an
// empty one.
int FTextureManager::ListTextures(const char *name, TArray<FTextureID> &list)
{
	if (name == nullptr || name[0] == '\0' || (name[0] == '-' && name[1] == '\0')) return 0;

	for (int i = HashHeads[HashBucket(name)]; i != -1; i = Textures[i].HashNext)
	{
		const FTexture *tex = Textures[i].Texture;
		if (strcasecmp(tex->Name, name) != 0 || tex->UseType == TEXUSE_Null) continue;

		bool have = false;
		// The chain runs newest first, so a use type already listed means that the current texture
		// is an older one.
		for (unsigned j = 0; j < list.Size(); j++)
		{
			FTexture *other = (*this)[list[j]];
			if (other != nullptr && other->UseType == tex->UseType)
			{
				have = true;
				break;
			}
		}
		if (!have) list.Push(FTextureID(i));
	}
	return int(list.Size());
}

// Resolves an id for drawing: the translation is applied first, then the palette substitute of the
// translated id. The unsigned casts turn -1 into a huge number, so a single comparison rejects
// negative and too large ids.
FTexture *FTextureManager::operator()(FTextureID id, bool palcheck)
{
	unsigned index = unsigned(id.GetIndex());
	if (index >= Textures.Size()) return nullptr;
	int picnum = Translation[index];
	if (palcheck) picnum = PalCheck(FTextureID(picnum)).GetIndex();
	return unsigned(picnum) < Textures.Size() ? Textures[picnum].Texture : nullptr;
}

FTexture *FTextureManager::operator()(const char *name)
{
	FTextureID texnum = GetTexture(name, TEXUSE_Graphic, 0);
	if (texnum.GetIndex() == -1) return nullptr;
	return (*this)(texnum);
}

FTexture *FTextureManager::operator[](const char *name)
{
	FTextureID texnum = GetTexture(name, TEXUSE_Graphic, 0);
	if (!texnum.Exists()) return nullptr;
	return (*this)[texnum];
}

void FTextureManager::SetTranslation(FTextureID fromtexnum, FTextureID totexnum)
{
	unsigned from = unsigned(fromtexnum.GetIndex());
	if (from >= Translation.Size()) return;
	unsigned to = unsigned(totexnum.GetIndex());
	// An invalid target maps the texture back to itself, which also removes an earlier
	// translation.
	if (to >= Textures.Size()) to = from;
	Translation[from] = int(to);
}

// Unlike FTexture::CreateTexture, this reports a lump that no format accepts and adds the result
// to the table. A lump number of -1 passes silently, so a failed name lookup can be handed
// straight in.
FTextureID FTextureManager::CreateTexture(int lumpnum, int usetype)
{
	if (lumpnum == -1) return FTextureID(-1);

	FTexture *tex = FTexture::CreateTexture(lumpnum, usetype);
	if (tex == nullptr)
	{
		Printf("\034I" "Invalid data encountered for texture %s\n", Wads.GetLumpFullPath(lumpnum).GetChars());
		return FTextureID(-1);
	}
	return AddTexture(tex);
}

// Swaps the object behind an id. Name, use type and id carry over, so the hash chain, translations
// and ids held elsewhere stay valid; pointers to the old object do not when it is deleted.
void FTextureManager::ReplaceTexture(FTextureID picnum, FTexture *newtexture, bool free)
{
	unsigned index = unsigned(picnum.GetIndex());
	if (index >= Textures.Size()) return;

	FTexture *oldtexture = Textures[index].Texture;
	newtexture->Name = oldtexture->Name;
	newtexture->UseType = oldtexture->UseType;
	Textures[index].Texture = newtexture;
	newtexture->Id = oldtexture->Id;
	if (free && !oldtexture->UsedAsPatch)
	{
		delete oldtexture;
		return;
	}
	oldtexture->Id.SetInvalid();
	// A composite still draws it: the manager keeps it until everything goes. Without free the
	// caller keeps it.
	if (free) Retired.Push(oldtexture);
}

// Two textures are compatible when they share a use type and come from the same file.
// FileFirstTexture holds the range borders: with 1, 500 and 900, ids 600 and 899 belong together,
// but 600 and 900 do not.
bool FTextureManager::AreTexturesCompatible(FTextureID picnum1, FTextureID picnum2)
{
	unsigned a = unsigned(picnum1.GetIndex());
	unsigned b = unsigned(picnum2.GetIndex());
	FTexture *texa = ByIndex(int(a)), *texb = ByIndex(int(b));
	if (texa == nullptr || texb == nullptr || texa->UseType != texb->UseType) return false;

	for (unsigned k = 0; k + 1 < FileFirstTexture.Size(); k++)
	{
		unsigned lo = unsigned(FileFirstTexture[k]), hi = unsigned(FileFirstTexture[k + 1]);
		if (a >= lo && a < hi) return b >= lo && b < hi;
	}
	return false;
}

void FTextureManager::UnloadAll()
{
	for (unsigned i = 0; i < Textures.Size(); i++)
	{
		Textures[i].Texture->Unload();
	}
}

// Reads pairs of names, the texture to replace and its substitute, from each PALVERS lump in turn.
// A later pair for the same texture overwrites the earlier one.
void FTextureManager::InitPalettedVersions()
{
	PaletteSubstitutes.Clear();

	int lump, lastlump = 0;
	while ((lump = Wads.FindLump("PALVERS", &lastlump)) != -1)
	{
		FScanner sc(lump);
		while (sc.GetString())
		{
			FTextureID pic1 = CheckForTexture(sc.TokenText, TEXUSE_Any, TEXFIND_AnyType);
			if (!pic1.isValid())
			{
				sc.ScriptMessage("Unknown texture %s to replace", sc.TokenText);
			}
			// The second name is read even when the first is unknown; otherwise the following
			// pairs would be read out of step.
			sc.MustGetString();
			FTextureID pic2 = CheckForTexture(sc.TokenText, TEXUSE_Any, TEXFIND_AnyType);
			if (!pic2.isValid())
			{
				sc.ScriptMessage("Unknown texture %s to use as replacement", sc.TokenText);
			}
			if (pic1.isValid() && pic2.isValid())
			{
				PaletteSubstitutes[pic1.GetIndex()] = pic2.GetIndex();
			}
		}
	}
}

FTextureID FTextureManager::PalCheck(FTextureID tex)
{
	if (vid_nopalsubstitutions) return tex;
	int *newtex = PaletteSubstitutes.CheckKey(tex.GetIndex());
	if (newtex == nullptr || *newtex == 0) return tex;
	return FTextureID(*newtex);
}

// Saves a texture by name and use type, not by id, because ids depend on which archives are
// loaded. A negative id is written as a null name with no use type after it, and ReadTexture stops
// at the null name to match.
void FTextureManager::WriteTexture(FArchive &arc, int picnum)
{
	if (picnum < 0)
	{
		arc.WriteName(nullptr);
		return;
	}
	// An id past the table draws nothing, as texture 0 does; the game is saved with that.
	if (picnum >= int(Textures.Size())) picnum = 0;

	FTexture *tex = Textures[picnum].Texture;
	// Textures created by path have an empty name, so the lump's full path is saved instead;
	// CheckFullPath finds it again on loading.
	if (tex->SourceLump >= 0 && Wads.GetLinkedTexture(tex->SourceLump) == tex)
	{
		arc.WriteName(Wads.GetLumpFullName(tex->SourceLump));
	}
	else
	{
		arc.WriteName(tex->Name);
	}
	arc.WriteCount(tex->UseType);
}

int FTextureManager::ReadTexture(FArchive &arc)
{
	const char *name = arc.ReadName();
	if (name == nullptr) return -1;
	// The name's storage may move with the next read.
	FString texname = name;
	// A use type no texture has finds none of its own, and the lookup falls back to another
	// texture of the name, as it does when the saved texture is gone: one damaged field does not
	// cost the whole savegame.
	DWORD usetype = arc.ReadCount();
	return GetTexture(texname, int(usetype), 0).GetIndex();
}

FArchive &operator<<(FArchive &arc, FTextureID &tex)
{
	if (arc.IsStoring())
	{
		TexMan.WriteTexture(arc, tex.GetIndex());
	}
	else
	{
		tex = FSetTextureID(TexMan.ReadTexture(arc));
	}
	return arc;
}

// Builds one byte of use flags per texture, from the screen and from the map's own list, and hands
// each to the renderer. Textures with flag 0 are passed too, so the renderer hears about the
// unused ones as well.
void FTextureManager::PrecacheLevel()
{
	if (demoplayback) return;

	int cnt = NumTextures();
	TArray<BYTE> hitlist;
	hitlist.Resize(cnt);
	if (cnt > 0) memset(&hitlist[0], 0, cnt);

	if (screen != nullptr)
	{
		screen->GetHitlist(cnt > 0 ? &hitlist[0] : nullptr);
	}
	// Textures the map's definition asks for, such as those a script switches to later.
	if (level.info != nullptr)
	{
		for (unsigned i = 0; i < level.info->PrecacheTextures.Size(); i++)
		{
			FTextureID tex = CheckForTexture(level.info->PrecacheTextures[i], TEXUSE_Wall,
				TEXFIND_AnyType | TEXFIND_AcceptOverride | TEXFIND_KeepFirstDefined);
			// The lookup may create a texture from a lump path, and its id would then lie past the
			// end of the hitlist, which was sized beforehand.
			if (tex.Exists() && tex.GetIndex() < cnt) hitlist[tex.GetIndex()] |= 1;
		}
	}
	if (Renderer == nullptr)
	{
		return;
	}
	for (int i = cnt - 1; i >= 0; i--)
	{
		Renderer->PrecacheTexture(ByIndex(i), hitlist[i]);
	}
}

//==========================================================================
// Start-up
//==========================================================================

static void AdvanceProgress()
{
	if (StartScreen != nullptr) StartScreen->Progress();
}

// Builds the whole table from nothing. Ids are settled only after the archives and tiles are in,
// so the steps that store ids, from the default texture onwards, have to follow them.
void FTextureManager::Init()
{
	DeleteAll();
	// Sprite frames name textures by id; Build tiles add theirs while loading, the sprite
	// definitions theirs after.
	SpriteFrames.Clear();
	FTexture::InitGrayMap();
	// Composites name the standard special colormaps by number and number their own after them.
	// The palette start-up builds them; when it has not, they are built here.
	if (SpecialColormaps.Size() == 0) R_InitColormaps();

	if (ArtTileFiles.Size() == 0)
	{
		CountBuildTiles();
	}

	// Id 0 names a texture object that draws nothing.
	AddTexture(new FDummyTexture);

	// Archives go in load order; as chains run newest first, a later archive's texture hides an
	// earlier one of the same name and use type.
	int wadcnt = Wads.GetNumWads();
	for (int i = 0; i < wadcnt; i++)
	{
		AddTexturesForWad(i);
	}
	// This border closes the last archive's range and opens that of the tiles.
	FileFirstTexture.Push(NumTextures());
	// The tiles' range stays open while they are made, so that their animations find their
	// frames within it.
	FileFirstTexture.Push(INT_MAX);
	InitBuildTiles();
	// The open end becomes the real count, so textures added later fall into no file's range and
	// AreTexturesCompatible returns false for them.
	FileFirstTexture.Last() = NumTextures();

	DefaultTexture = CheckForTexture("-NOFLAT-", TEXUSE_Override, 0);

	// This game's data uses BLANK as a texture that shows nothing.
	if (gameinfo.gametype == GAME_Sorvu)
	{
		FTextureID picnum = CheckForTexture("BLANK", TEXUSE_Wall, 0);
		if (picnum.Exists()) SetTranslation(picnum, FNullTextureID());
	}

	// Maps with two sky layers draw the front one with its colour 0 transparent.
	for (unsigned i = 0; i < wadlevelinfos.Size(); i++)
	{
		if (wadlevelinfos[i].flags & LEVEL_DOUBLESKY)
		{
			FTextureID picnum = CheckForTexture(wadlevelinfos[i].SkyPic1, TEXUSE_Wall, 0);
			if (picnum.isValid())
			{
				Texture(picnum)->SetFrontSkyLayer();
			}
		}
	}

	InitAnimated();
	InitAnimDefs();
	FixAnimations();
	InitSwitchList();
	InitPalettedVersions();
}

// Adds one archive's textures: grouped lumps and composites first, then loose graphics, then text
// definitions and high-resolution replacements. Ids given out in here are provisional, since the
// sort at the end renumbers them.
void FTextureManager::AddTexturesForWad(int wadnum)
{
	int firsttexture = NumTextures();
	FileFirstTexture.Push(firsttexture);

	// Patches come before LoadTextureX, whose AddPatches skips names that already exist as
	// patches.
	AddGroup(wadnum, ns_sprites, TEXUSE_Sprite);
	AddGroup(wadnum, ns_patches, TEXUSE_Patch);
	LoadTextureX(wadnum);
	AddGroup(wadnum, ns_flats, TEXUSE_Flat);
	AddGroup(wadnum, ns_newtextures, TEXUSE_Override);

	// Stand-alone graphics.
	static const char *const maplumps[] = {
		"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "REJECT",
		"BLOCKMAP", "BEHAVIOR",
	};
	int firstlump = Wads.GetFirstLump(wadnum);
	int lastlump = Wads.GetLastLump(wadnum);
	for (int i = firstlump; i <= lastlump; i++)
	{
		bool skin = false;
		FString name;
		Wads.GetLumpName(name, i);
		int ns = Wads.GetLumpNamespace(i);

		if (ns == ns_global)
		{
			if (Wads.GetLumpFlags(i) & LUMPF_ZIPFILE) continue;
			if (name.IsEmpty()) continue;
			bool maplump = false;
			for (const char *m : maplumps)
			{
				if (Wads.CheckLumpName(i, m)) maplump = true;
			}
			if (maplump) continue;
			// Only the lump that the name resolves to is used, so one hidden by another of the
			// same name gets no texture.
			if (Wads.CheckNumForName(name, ns_graphics) != i) continue;
			// Already a patch: not a graphic again.
			if (CheckForTexture(name, TEXUSE_Patch, 0).Exists()) continue;
		}
		else if (ns == ns_graphics)
		{
			if (Wads.CheckNumForName(name, ns_graphics) != i) continue;
		}
		else if (ns >= ns_firstskin)
		{
			if (Wads.CheckNumForName(name, ns) != i) continue;
			skin = true;
		}
		else
		{
			continue;
		}

		// Called on FTexture directly because many loose lumps are not pictures at all; the
		// manager's own CreateTexture would print a message for each.
		FTexture *tex = FTexture::CreateTexture(i, skin ? TEXUSE_SkinGraphic : TEXUSE_Graphic);
		if (tex != nullptr) AddTexture(tex);
	}

	LoadTextureDefs(wadnum, "TEXTURES");
	LoadTextureDefs(wadnum, "HIRESTEX");
	// Runs after the definitions so that textures defined there can be replaced too, and before
	// the sort so that the replacements are sorted with the rest.
	AddHiresTextures(wadnum);
	SortTexturesByType(firsttexture, NumTextures());
}

// Makes textures of one use type from the archive's lumps in one namespace. For flats it also
// considers lumps outside the namespace that are flagged LUMPF_MAYBEFLAT.
void FTextureManager::AddGroup(int wadnum, int ns, int usetype)
{
	int firstlump = Wads.GetFirstLump(wadnum);
	int lastlump = Wads.GetLastLump(wadnum);
	FString name;
	for (int i = firstlump; i <= lastlump; i++)
	{
		if (Wads.GetLumpNamespace(i) == ns)
		{
			Wads.GetLumpName(name, i);
			// Only the lump the name finds in the namespace becomes a texture.
			if (Wads.CheckNumForName(name, ns) == i) CreateTexture(i, usetype);
			AdvanceProgress();
		}
		else if (ns == ns_flats && (Wads.GetLumpFlags(i) & LUMPF_MAYBEFLAT))
		{
			Wads.GetLumpName(name, i);
			// A possible flat is taken only if the flats namespace has no such name, which gives
			// -1, or has it in an earlier lump. A real flat further on keeps precedence.
			if (Wads.CheckNumForName(name, ns) < i) CreateTexture(i, usetype);
			AdvanceProgress();
		}
	}
}

// Loads the composite textures. The PNAMES lump may belong to another file; its patches are then
// not added again, but the list still serves to resolve this archive's composites.
void FTextureManager::LoadTextureX(int wadnum)
{
	int pnames = Wads.CheckNumForName("PNAMES", ns_global, wadnum, false);
	if (pnames < 0) return;

	if (Wads.GetLumpFile(pnames) == wadnum) AddPatches(pnames);

	int texlump1 = Wads.CheckNumForName("TEXTURE1", ns_global, wadnum);
	int texlump2 = Wads.CheckNumForName("TEXTURE2", ns_global, wadnum);
	AddTexturesLumps(texlump1, texlump2, pnames);
}

// Makes a patch texture for each name in the list that does not have one yet. Names without a lump
// in the patches namespace are passed over silently.
void FTextureManager::AddPatches(int lumpnum)
{
	FWadLump *file = Wads.ReopenLumpNum(lumpnum);
	int32_t numpatches = 0;
	*file >> numpatches;
	// Only the names the lump holds are read, whatever the count claims.
	long room = (file->GetLength() - 4) / 8;
	if (numpatches < 0 || file->GetLength() < 4) numpatches = 0;
	// A 4-byte count is followed by 8-byte names. A 20-byte lump has room for (20 - 4) / 8 = 2
	// names, so a count of 50 is cut to 2.
	if (numpatches > room) numpatches = int32_t(room);

	char name[9];
	// An 8-character name fills its field without a terminator; this ninth byte ends it and is not
	// overwritten by the reads.
	name[8] = 0;
	for (int i = 0; i < numpatches; i++)
	{
		file->Read(name, 8);
		if (CheckForTexture(name, TEXUSE_Patch, 0) == FTextureID(-1))
		{
			CreateTexture(Wads.CheckNumForName(name, ns_patches), TEXUSE_Patch);
		}
		AdvanceProgress();
	}
	delete file;
}

// Puts high-resolution images in place of the textures they are named after, keeping the old size
// in the world. An image whose name matches nothing becomes a new override texture.
void FTextureManager::AddHiresTextures(int wadnum)
{
	int firstLump = Wads.GetFirstLump(wadnum);
	int lastLump = Wads.GetLastLump(wadnum);
	FString name;
	TArray<FTextureID> tlist;

	for (int i = firstLump; i <= lastLump; i++)
	{
		if (Wads.GetLumpNamespace(i) != ns_hires) continue;
		Wads.GetLumpName(name, i);
		if (Wads.CheckNumForName(name, ns_hires) != i) continue;

		tlist.Clear();
		int amount = ListTextures(name, tlist);
		if (amount == 0)
		{
			// With TEXUSE_Any the probes reserved for flats or graphics are skipped, so the image
			// must be in one of the general formats.
			FTexture *newtex = FTexture::CreateTexture(i, TEXUSE_Any);
			if (newtex != nullptr)
			{
				newtex->UseType = TEXUSE_Override;
				AddTexture(newtex);
			}
		}
		else
		{
			// One name can stand for a wall, a flat and a sprite at once. Each gets its own
			// texture object, since size, offsets and use type are set per object.
			for (unsigned j = 0; j < tlist.Size(); j++)
			{
				FTexture *newtex = FTexture::CreateTexture(i, TEXUSE_Any);
				if (newtex == nullptr) continue;
				FTexture *oldtex = Textures[tlist[j].GetIndex()].Texture;
				newtex->WorldPanning = true;
				// A 256x512 image replacing a 64x128 texture gets a scale of 4.0 both ways, so it
				// still measures 64x128 when scaled.
				if (!newtex->SetScaledSize(oldtex->GetScaledWidth(), oldtex->GetScaledHeight()))
				{
					newtex->ScaleX = newtex->ScaleY = FRACUNIT;
				}
				// Offsets are stored in the new image's pixels: an old scaled offset of 32 at
				// scale 4.0 becomes 128.
				newtex->LeftOffset = SWORD((int64_t(oldtex->GetScaledLeftOffset()) * newtex->ScaleX) >> 16);
				newtex->TopOffset = SWORD((int64_t(oldtex->GetScaledTopOffset()) * newtex->ScaleY) >> 16);
				// Has to come last, as it may delete oldtex, whose size and offsets are read
				// above.
				ReplaceTexture(tlist[j], newtex, true);
			}
		}
		AdvanceProgress();
	}
}

// Regroups the entries from start onwards by use type, keeping their order within a type. The
// entries must be the last in the table, because it is cut at start and refilled through
// AddTexture, which assigns new ids and rebuilds the chains.
void FTextureManager::SortTexturesByType(int start, int end)
{
	static const int texturetypes[] = {
		TEXUSE_Sprite, TEXUSE_Null, TEXUSE_FirstDefined, TEXUSE_Patch, TEXUSE_Wall, TEXUSE_Flat,
		TEXUSE_Override, TEXUSE_Graphic, TEXUSE_SkinGraphic,
	};

	// The archive's entries are the fronts of the chains; take them off.
	for (int &head : HashHeads)
	{
		while (head != -1 && head >= start) head = Textures[head].HashNext;
	}

	TArray<FTexture *> newtextures;
	for (int i = start; i < end; i++) newtextures.Push(Textures[i].Texture);
	Textures.Resize(start);
	Translation.Resize(start);

	// Types added later end up nearer the front of their chains. For a name that is both a flat
	// and a graphic in this archive, a TEXUSE_Any lookup meets the graphic first.
	for (int type : texturetypes)
	{
		for (unsigned j = 0; j < newtextures.Size(); j++)
		{
			if (newtextures[j] != nullptr && newtextures[j]->UseType == type)
			{
				AddTexture(newtextures[j]);
				newtextures[j] = nullptr;
			}
		}
	}
	// A texture whose type is missing from the list is still put back; dropped from the table, it
	// would never be deleted.
	for (unsigned j = 0; j < newtextures.Size(); j++)
	{
		if (newtextures[j] != nullptr)
		{
			Printf("Texture %s has unknown type!\n", newtextures[j]->Name.GetChars());
			AddTexture(newtextures[j]);
		}
	}
}

// Reads just the count at the start of a lump. A missing lump, one shorter than 4 bytes or a
// negative count gives 0.
int FTextureManager::CountLumpTextures(int lumpnum)
{
	if (lumpnum < 0 || Wads.LumpLength(lumpnum) < 4) return 0;
	FWadLump file = Wads.OpenLumpNum(lumpnum);
	int32_t numtex = 0;
	file >> numtex;
	return numtex >= 0 ? numtex : 0;
}

int FTextureManager::CountTexturesX()
{
	int count = 0;
	for (int wadnum = 0; wadnum < Wads.GetNumWads(); wadnum++)
	{
		int pnames = Wads.CheckNumForName("PNAMES", ns_global, wadnum, false);
		if (pnames < 0) continue;
		// A PNAMES list found in another file is not counted again for this archive, just as
		// LoadTextureX does not load its patches twice.
		if (Wads.GetLumpFile(pnames) == wadnum) count += CountLumpTextures(pnames);
		count += CountLumpTextures(Wads.CheckNumForName("TEXTURE1", ns_global, wadnum)) - 1;
		count += CountLumpTextures(Wads.CheckNumForName("TEXTURE2", ns_global, wadnum)) - 1;
	}
	return count;
}

// Estimates the number of textures before loading, from lump namespaces and the counts in lump
// headers, without decoding an image. Duplicates and lumps that turn out not to be pictures are
// counted too, so the result is no exact table size.
int FTextureManager::GuesstimateNumTextures()
{
	int numtex = 0;
	for (int i = Wads.GetNumLumps() - 1; i >= 0; i--)
	{
		int space = Wads.GetLumpNamespace(i);
		switch (space)
		{
		case ns_flats:
		case ns_sprites:
		case ns_newtextures:
		case ns_hires:
		case ns_patches:
		case ns_graphics:
			numtex++;
			break;
		default:
			if (Wads.GetLumpFlags(i) & LUMPF_MAYBEFLAT) numtex++;
			break;
		}
	}
	numtex += CountTexturesX();
	// The ART files are loaded once here and kept for the texture manager's start-up.
	if (ArtTileFiles.Size() == 0)
	{
		numtex += CountBuildTiles();
	}
	return numtex;
}
