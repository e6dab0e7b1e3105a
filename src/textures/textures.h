// Textures and the texture manager. Every picture the engine draws is an FTexture owned by the
// single manager TexMan, which hands out FTextureIDs: indexes into its table. The rest of the
// engine keeps ids, never pointers, because a restart deletes every texture and replacement can
// swap the object behind an id.
//
// An 8-bit texture image is column-major: column x is the Height bytes from x * Height. Byte 0 is
// a transparent pixel wherever the texture is masked.
#ifndef __TEXTURES_H__
#define __TEXTURES_H__

#include <stdint.h>

#include "basictypes.h"
#include "name.h"
#include "s_sound.h"
#include "qstring.h"
#include "tarray.h"
#include "tmap.h"

class FArchive;
class FBitmap;
struct FCopyInfo;
class FileReader;
class FNativeTexture;
class FRemapTable;
class FTextureManager;

// A handle to a texture: -1 (any negative value) invalid, 0 no texture, 1 and up a texture of the
// table.
class FTextureID
{
	friend class FTextureManager;

public:
	FTextureID() = default;
	bool isNull() const { return Index == 0; }
	bool isValid() const { return Index > 0; }
	bool Exists() const { return Index >= 0; }
	void SetInvalid() { Index = -1; }
	void SetNull() { Index = 0; }
	bool operator==(const FTextureID &other) const { return Index == other.Index; }
	bool operator!=(const FTextureID &other) const { return Index != other.Index; }
	bool operator<(const FTextureID &other) const { return Index < other.Index; }
	bool operator>(const FTextureID &other) const { return Index > other.Index; }
	int operator-(const FTextureID &other) const { return Index - other.Index; }
	// A valid id moved by n; -1 once it reaches the end of TexMan's table. Ids that are not valid
	// stay as they are.
	FTextureID operator+(int n) const;
	int GetIndex() const { return Index; }

protected:
	constexpr FTextureID(int num) : Index(num) {}

	int Index = 0;
};

// The id 0: no texture.
class FNullTextureID : public FTextureID
{
public:
	constexpr FNullTextureID() : FTextureID(0) {}
};

// An id from a raw index, for places where an index travels as a number.
class FSetTextureID : public FTextureID
{
public:
	constexpr FSetTextureID(int v) : FTextureID(v) {}
};

// What a texture is for. The numbers are part of the savegame form of texture ids; 11 is unused.
enum ETextureUse
{
	TEXUSE_Any = 0,
	TEXUSE_Wall = 1,
	TEXUSE_Flat = 2,
	TEXUSE_Sprite = 3,
	TEXUSE_Patch = 4,
	TEXUSE_BuildTile = 5,
	TEXUSE_SkinSprite = 6,
	TEXUSE_Decal = 7,
	TEXUSE_Graphic = 8,
	TEXUSE_FontChar = 9,
	TEXUSE_Override = 10,
	TEXUSE_SkinGraphic = 12,
	TEXUSE_Null = 13,
	TEXUSE_FirstDefined = 14,
};

// Lookup flags of FTextureManager::CheckForTexture.
enum
{
	TEXFIND_AnyType = 1,				// another texture of the name serves when none of the use exists
	TEXFIND_AcceptOverride = 2,			// TEXUSE_Override textures answer any use
	TEXFIND_KeepFirstDefined = 4,		// the first-defined wall texture answers as itself, not as 0
	TEXFIND_AcceptSkinGraphics = 8,		// skin graphics may answer a TEXUSE_Any lookup
	TEXFIND_NoFullPath = 0x10,			// never try the name as a lump path
	TEXFIND_NoCreate = 0x20,			// a path lookup only finds a texture made for it before
};

// A fixed underlying type, so a number outside the list is a value FillBuffer can refuse.
enum FTextureFormat : int
{
	TEXFMT_Index8 = 0,
	TEXFMT_Byte8 = 1,
	TEXFMT_BGRA = 2,
};

class FTexture
{
public:
	// One run of opaque pixels in a column. {0, 0} ends a column's list.
	struct Span
	{
		uint16_t TopOffset;
		uint16_t Length;
	};

	// name, when given, becomes Name in upper case; otherwise a lump's short name does.
	FTexture(const char *name = nullptr, int lumpnum = -1);
	virtual ~FTexture();

	FTexture(const FTexture &) = delete;
	FTexture &operator=(const FTexture &) = delete;

	// The column's Height bytes, made on first use. Columns past the width wrap. When spans is
	// given it receives the column's span list.
	virtual const BYTE *GetColumn(unsigned int column, const Span **spans_out) = 0;
	// The whole column-major 8-bit image, made on first use.
	virtual const BYTE *GetPixels() = 0;
	// Draws the texture into a true-colour bitmap. The result: 0 when every pixel is fully
	// opaque or fully transparent, 1 when some pixel is partly transparent, -1 when an alpha
	// channel was not examined.
	virtual int CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate = 0, FCopyInfo *inf = nullptr);
	// False when the texture's colours are not all in the game palette.
	virtual bool UseBasePalette();
	virtual int GetSourceLump() { return SourceLump; }
	// The texture that answers for this one when drawn.
	virtual FTexture *GetRedirect(bool wantwarped);
	virtual FTexture *GetRawTexture();
	// Frees the 8-bit image; the next use makes it again.
	virtual void Unload() = 0;
	virtual FTextureFormat GetFormat();
	// Writes the texture into a caller's buffer in the given format: 8-bit rows of pitch bytes, or
	// BGRA pixels in rows of pitch bytes and height rows.
	virtual void FillBuffer(BYTE *buff, int pitch, int height, FTextureFormat fmt);
	virtual void SetFrontSkyLayer();
	// True when the picture changed since the last look.
	virtual bool CheckModified() { return false; }
	// A 256-row patch made of one full post per column becomes a solid texture of newheight rows.
	virtual void HackHack(int) {}

	// Makes a texture of the lump's image format, or null when no format accepts it. The texture's
	// UseType becomes usetype; a 128 or 256 square flat gets scale 2.0 or 4.0 and world panning.
	static FTexture *CreateTexture(int lumpnum, int usetype);
	// The same; a made texture is named name (in upper case) when name is not null.
	static FTexture *CreateTexture(const char *name, int lumpnum, int usetype);
	static void InitGrayMap();
	// In-place transposition of a square x * y block (nothing unless x == y).
	static void FlipSquareBlock(BYTE *block, int x, int y);
	static void FlipSquareBlockRemap(BYTE *block, int x, int y, const BYTE *remap);
	// A row-major block of x * y bytes (rows srcpitch apart) to column-major dst.
	static void FlipNonSquareBlock(BYTE *dst, const BYTE *src, int x, int y, int srcpitch);
	static void FlipNonSquareBlockRemap(BYTE *dst, const BYTE *src, int x, int y, int srcpitch, const BYTE *remap);

	// Takes the other texture's size, offsets, size exponents and scales.
	void CopySize(FTexture *other);
	// CopySize, and the other's NoDecals flag and sprite rotations.
	void CopyInfo(FTexture *other);
	// Sets WidthBits, WidthMask and HeightBits from Width and Height.
	void CalcBitSize();
	// Sets the scales so the texture measures fitwidth x fitheight world units. False, with the
	// scales unchanged, when a size is not positive or a scale would round to 0 or overflow.
	bool SetScaledSize(int fitwidth, int fitheight);

	// Span lists of a column-major image of this texture's size: one block with Width column
	// pointers in front. Free with FreeSpans.
	Span **CreateSpans(const BYTE *pixels) const;
	void FreeSpans(Span **spans) const;

	// Draws the 8-bit image into a column-major block of dwidth columns of dheight bytes at
	// (x, y), rotated, through translation when given; zero bytes are skipped.
	void CopyToBlock(BYTE *dest, int dwidth, int dheight, int x, int y, int rotate, const BYTE *translation);
	int CopyTrueColorTranslated(FBitmap *bmp, int x, int y, int rotate, FRemapTable *remap, FCopyInfo *inf = nullptr);

	FNativeTexture *GetNative(bool wrapping);
	void KillNative();

	int GetWidth() const { return Width; }
	int GetHeight() const { return Height; }
	int GetScaledWidth() const { return ScaledValue(Width, ScaleX); }
	int GetScaledHeight() const { return ScaledValue(Height, ScaleY); }
	int GetScaledHeight(fixed_t yscale) const { return ScaledValue(Height, yscale); }
	int GetScaledLeftOffset() const { return ScaledValue(LeftOffset, ScaleX); }
	int GetScaledTopOffset() const { return ScaledValue(TopOffset, ScaleY); }
	double GetScaledWidthDouble() const { return ScaledDouble(Width, ScaleX); }
	double GetScaledHeightDouble() const { return ScaledDouble(Height, ScaleY); }
	double GetScaledLeftOffsetDouble() const { return ScaledDouble(LeftOffset, ScaleX); }
	double GetScaledTopOffsetDouble() const { return ScaledDouble(TopOffset, ScaleY); }

	// A value in pixels divided by a 16.16 scale, halves rounded up. The quotient is computed in
	// 64 bits, and a scale that is not positive counts as 1.0, so no size can divide by zero or
	// overflow.
	static int ScaledValue(int value, fixed_t scale);
	static double ScaledDouble(int value, fixed_t scale)
	{
		return value * 65536.0 / (scale > 0 ? scale : FRACUNIT);
	}

	// Entry i is the palette index nearest to the grey (i, i, i).
	static BYTE GrayMap[256];
	// A span list of only its terminator: a column with nothing to draw.
	static const Span NoSpans[1];

	SWORD LeftOffset = 0, TopOffset = 0;
	BYTE WidthBits = 0, HeightBits = 0;
	fixed_t ScaleX = FRACUNIT, ScaleY = FRACUNIT;
	int SourceLump;
	FTextureID Id;
	FString Name;
	BYTE UseType = TEXUSE_Any;
	BYTE NoDecals : 1;
	BYTE FrontSkyLayer : 1;
	BYTE WorldPanning : 1;
	BYTE Masked : 1;
	BYTE AlphaTexture : 1;
	BYTE HasCanvas : 1;
	BYTE WarpKind : 2;
	BYTE Complex : 1;
	BYTE UsedAsPatch : 1;
	WORD Rotations = 0xFFFF;
	WORD Width = 0, Height = 0;
	WORD WidthMask = 0;
	FNativeTexture *Native = nullptr;

protected:
	// The column a column number names after wrapping: by the mask for power-of-two widths, else
	// by the remainder. A texture of width 0 has only column 0.
	unsigned WrapColumn(unsigned column) const
	{
		if (column < Width) return column;
		if (Width == 0) return 0;
		return (unsigned(WidthMask) + 1 == Width) ? (column & WidthMask) : (column % Width);
	}
	// The column contract over a made image: wraps the column, makes the span lists in spans on
	// the first request for them, and gives the column's bytes.
	const BYTE *PixelColumn(const BYTE *pixels, Span **&spans, unsigned column, const Span **spans_out)
	{
		column = WrapColumn(column);
		if (spans_out != nullptr)
		{
			if (spans == nullptr) spans = CreateSpans(pixels);
			*spans_out = Width > 0 ? spans[column] : NoSpans;
		}
		return pixels + size_t(column) * Height;
	}
};

// The placeholder at table index 0, so that id 0 names a texture object. It has no pixels.
class FDummyTexture : public FTexture
{
public:
	FDummyTexture();
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override { return nullptr; }
	void Unload() override {}
	void SetSize(int width, int height);
};

// A try-create function of one image format: a new texture when the lump is of that format, else
// null. file is the opened lump; a probe positions it itself.
typedef FTexture *(*TextureTryCreate)(FileReader &file, int lumpnum);

// The image formats, in the order they are tried. A row restricted to a use type is tried only
// for that use; usetype TEXUSE_Any rows are tried for every use. A format is added by adding a
// row here, in the place that decides what wins when two formats accept one lump.
struct FTextureFormatProbe
{
	TextureTryCreate TryCreate;
	int usetype;
};
extern const FTextureFormatProbe CreateInfo[];
extern const int NumCreateInfo;

// An animation: a texture id whose picture changes over time, either a range of consecutive ids
// with one timing for all, or a list of frames with their own pictures and timings. Made in one
// allocation with its frame records inline (FAnimDef::Make).
struct FAnimDef
{
	struct FAnimFrame
	{
		DWORD MinTime;			// milliseconds
		DWORD RandomTime;		// span of the random addition, 0 none
		FTextureID Picture;
	};

	enum
	{
		AnimForward,
		AnimBackward,
		AnimOscillateUp,
		AnimOscillateDown,
		AnimRandom,
	};

	FTextureID BaseId;
	WORD FrameCount;
	WORD CurrentFrame;
	BYTE AnimKind;
	bool IsFrameList;
	DWORD SwitchTime;			// next switch on the millisecond clock; 0 not yet scheduled
	FAnimFrame Frames[1];		// FrameCount records for a frame list, one for a range

	static FAnimDef *Make(int frames);
	static void Free(FAnimDef *anim);
	void SetSwitchTime(DWORD mstime);
	// The next frame by the kind.
	void Step();
};

// A sliding door: the pictures its line's texture shows while it opens, and its sound sequences.
// The frame array belongs to the record in the texture manager's list.
struct FDoorAnimation
{
	FTextureID DoorTexture;
	FTextureID *Frames = nullptr;
	int FrameCount = 0;
	FName OpenSound = NAME_None;
	FName CloseSound = NAME_None;
};

// The savegame form of a door definition: its texture; loading finds the definition again (null
// when none uses the texture any more).
FArchive &operator<<(FArchive &arc, FDoorAnimation *&door);

// One half of a switch: the pictures the wall shows in turn from StartTexture on, with their
// durations in tics, and the sound played when it starts. The other half of its pair runs back.
// Made in one allocation with its frames inline (FSwitchDef::Make).
struct FSwitchDef
{
	struct frame
	{
		WORD MinTics;
		WORD RandomTics;		// a random 0 to RandomTics - 1 more; 0 none
		FTextureID Picture;
	};

	FTextureID StartTexture;	// -1 for a half that a later definition replaced
	FSwitchDef *Pair;
	WORD FrameCount;
	bool IsQuest;
	FSoundID Sound;
	frame Frames[1];

	static FSwitchDef *Make(int frames);
	static void Free(FSwitchDef *def);
};

// The savegame form of a switch definition: its start texture; loading finds the definition
// again (null when no switch starts with the texture any more).
FArchive &operator<<(FArchive &arc, FSwitchDef *&sw);

class FScanner;

class FTextureManager
{
public:
	FTextureManager();
	~FTextureManager();

	FTextureManager(const FTextureManager &) = delete;
	FTextureManager &operator=(const FTextureManager &) = delete;

	// Takes ownership; the new id, or -1 for a null texture. A named texture is found before older
	// ones of its name.
	FTextureID AddTexture(FTexture *texture);
	// -1 not found, 0 no texture, else the texture of that name for that use (see the flags).
	FTextureID CheckForTexture(const char *name, int usetype, BITFIELD flags = TEXFIND_AnyType);
	// CheckForTexture with TEXFIND_AnyType; a name not found prints "Unknown texture" and gives
	// the default texture. A null or empty name gives 0.
	FTextureID GetTexture(const char *name, int usetype, BITFIELD flags = 0);
	// The texture object of a valid CheckForTexture answer, else null.
	FTexture *FindTexture(const char *name, int usetype = TEXUSE_Any, BITFIELD flags = TEXFIND_AnyType);
	// Appends the newest texture of each use type of that name, newest first; the list's size.
	int ListTextures(const char *name, TArray<FTextureID> &list);

	// The texture itself, without translation; null for ids outside the table.
	FTexture *operator[](FTextureID id)
	{
		unsigned index = unsigned(id.GetIndex());
		return index < Textures.Size() ? Textures[index].Texture : nullptr;
	}
	// The texture drawn for the id now: animation translation, then the paletted version.
	FTexture *operator()(FTextureID id, bool palcheck = false);
	// 2D lookups by name (TEXUSE_Graphic); null when not found.
	FTexture *operator()(const char *name);
	FTexture *operator[](const char *name);
	// For ids the caller knows to be in the table.
	FTexture *Texture(FTextureID id) { return Textures[id.GetIndex()].Texture; }
	FTexture *ByIndex(int index)
	{
		return unsigned(index) < Textures.Size() ? Textures[index].Texture : nullptr;
	}
	int NumTextures() const { return int(Textures.Size()); }
	FTextureID GetDefaultTexture() const { return DefaultTexture; }

	// Makes id from draw as id to; a target outside the table maps from to itself.
	void SetTranslation(FTextureID fromtexnum, FTextureID totexnum);
	// Makes and adds a texture of the lump; -1 for lump -1 or data that is no image.
	FTextureID CreateTexture(int lumpnum, int usetype = TEXUSE_Any);
	// Puts newtexture in id's place with id's name and use type. The old texture is deleted when
	// free is set, unless a composite uses it.
	void ReplaceTexture(FTextureID picnum, FTexture *newtexture, bool free);
	// Same use type and same archive.
	bool AreTexturesCompatible(FTextureID picnum1, FTextureID picnum2);
	void UnloadAll();
	void DeleteAll();

	void InitPalettedVersions();
	FTextureID PalCheck(FTextureID tex);

	// The savegame form: the name and the use type. An id past the table, which draws nothing,
	// is written as texture 0.
	void WriteTexture(FArchive &arc, int picnum);
	int ReadTexture(FArchive &arc);

	void PrecacheLevel();

	// Start-up: builds the whole table from the loaded archives. A restart runs it again, which
	// voids every id handed out before.
	void Init();
	// How many textures Init will make, roughly, for the start-up screen's progress display.
	int GuesstimateNumTextures();

	void AddTexturesForWad(int wadnum);
	void AddGroup(int wadnum, int ns, int usetype);
	void LoadTextureX(int wadnum);
	void AddPatches(int lumpnum);
	void AddHiresTextures(int wadnum);
	void SortTexturesByType(int start, int end);
	int CountTexturesX();
	int CountLumpTextures(int lumpnum);

	// Composites of TEXTURE1, TEXTURE2 and PNAMES.
	void AddTexturesLumps(int lump1, int lump2, int patcheslump);
	void AddTexturesLump(const void *lumpdata, int lumpsize, int deflumpnum, int patcheslump, int firstdup, bool texture1);

	// TEXTURES and HIRESTEX definitions of one archive (lumpname names which).
	void LoadTextureDefs(int wadnum, const char *lumpname);
	void ParseXTexture(class FScanner &sc, int usetype);

	// Animations (a later definition for the same base replaces an earlier one), advanced once per
	// drawn frame by UpdateAnimations with the millisecond clock.
	FAnimDef *AddAnim(FAnimDef *anim);
	FAnimDef *AddSimpleAnim(FTextureID picnum, int animcount, DWORD speedmin, DWORD speedrange);
	FAnimDef *AddComplexAnim(FTextureID picnum, const TArray<FAnimDef::FAnimFrame> &frames);
	void FixAnimations();
	void UpdateAnimations(DWORD mstime);
	void InitAnimated();
	void InitAnimDefs();
	const TArray<FAnimDef *> &GetAnimations() const { return AnimationDefs; }
	// The switch half that starts with that texture, or null.
	FSwitchDef *FindSwitch(FTextureID texture);
	void InitSwitchList();
	// Build engine ART files: how many tiles one holds, the search and loading of the files, and
	// the textures of their tiles.
	static int CountTiles(void *tiles);
	int CountBuildTiles();
	void InitBuildTiles();
	// The first door definition of that texture, or null.
	FDoorAnimation *FindAnimatedDoor(FTextureID picnum);

	// The table index of the first texture of each archive, then the size after the last archive
	// and after the Build tiles.
	const TArray<int> &GetFileFirstTexture() const { return FileFirstTexture; }

private:
	enum { HASH_SIZE = 1027 };

	struct TextureHash
	{
		FTexture *Texture;
		int HashNext;
	};

	static unsigned HashBucket(const char *name);
	// A full-path lookup: the texture linked to the lump, made and linked on first use.
	FTextureID CheckFullPath(const char *name, BITFIELD flags);

	TArray<TextureHash> Textures;
	TArray<int> Translation;
	int HashHeads[HASH_SIZE];
	FTextureID DefaultTexture;
	TArray<int> FileFirstTexture;
	TMap<int, int> PaletteSubstitutes;
	// Replaced textures that composites still draw; deleted with the table.
	TArray<FTexture *> Retired;
	TArray<FAnimDef *> AnimationDefs;

	void DeleteAnimations();
	void ParseAnim(FScanner &sc, int usetype);
	FAnimDef *ParseRangeAnim(FScanner &sc, FTextureID picnum, int usetype, bool missing);
	void ParsePicAnim(FScanner &sc, FTextureID picnum, int usetype, bool missing, TArray<FAnimDef::FAnimFrame> &frames);
	FTextureID ParseFramenum(FScanner &sc, FTextureID basepicnum, int usetype, bool allowMissing);
	void ParseTime(FScanner &sc, DWORD &min, DWORD &max);
	bool ParseAnimDefsStatement(FScanner &sc);
	void ParseWarp(FScanner &sc);
	void ParseCameraTexture(FScanner &sc);
	void ParseAnimatedDoor(FScanner &sc);
	void DeleteDoorAnimations();
	void ProcessSwitchDef(FScanner &sc);
	FSwitchDef *ParseSwitchDef(FScanner &sc, bool ignoreBad);
	void AddSwitchPair(FSwitchDef *def1, FSwitchDef *def2);
	void DeleteSwitches();
	TArray<FSwitchDef *> SwitchDefs;
	// Loaded ART files; their tiles' textures point into them, so they outlive the textures.
	struct ArtFileSize
	{
		BYTE *Data;
		size_t Size;
	};
	TArray<ArtFileSize> ArtTileFiles;
	void AddTiles(BYTE *tiles, size_t size);
	void DeleteArtFiles();
	TArray<FDoorAnimation> DoorAnimations;

	friend class FTextureID;
};

extern FTextureManager TexMan;

inline FTextureID FTextureID::operator+(int n) const
{
	if (Index <= 0) return *this;
	int result = Index + n;
	return FTextureID(result >= TexMan.NumTextures() ? -1 : result);
}

// A texture id through a savegame: the name and use type of the texture.
FArchive &operator<<(FArchive &arc, FTextureID &tex);

#endif
