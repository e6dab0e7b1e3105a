// Textures and the texture manager. A texture is named by an FTextureID, the index of its slot in
// the manager; index 0 is the null texture ("-", draws nothing) and -1 means "no texture found".
// For now the manager keeps names, use types and sizes, which is what map loading and the sector
// queries read; the image formats and animation join it in the texture code.
#ifndef __TEXTURES_H__
#define __TEXTURES_H__

#include "basictypes.h"
#include "name.h"
#include "tarray.h"

class FTextureManager;

// A handle to a texture: an index into the texture manager.
class FTextureID
{
	friend class FTextureManager;

public:
	FTextureID() = default;
	bool isNull() const { return texnum == 0; }
	// A real texture: not the null texture and not "none found".
	bool isValid() const { return texnum > 0; }
	bool Exists() const { return texnum >= 0; }
	void SetInvalid() { texnum = -1; }
	void SetNull() { texnum = 0; }
	bool operator==(const FTextureID &other) const { return texnum == other.texnum; }
	bool operator!=(const FTextureID &other) const { return texnum != other.texnum; }
	int GetIndex() const { return texnum; }

protected:
	constexpr FTextureID(int num) : texnum(num) {}

	int texnum = 0;
};

// The null texture's id, as a value that can be written anywhere.
class FNullTextureID : public FTextureID
{
public:
	constexpr FNullTextureID() : FTextureID(0) {}
};

// A texture id built from a raw index. Used where an index travels as a number (3D floor alphas
// in side texture slots, savegames).
class FSetTextureID : public FTextureID
{
public:
	constexpr FSetTextureID(int v) : FTextureID(v) {}
};

class FTexture
{
public:
	// What a texture is for; lookups prefer textures of the asked use.
	enum ETexUseType
	{
		TEX_Any,
		TEX_Wall,
		TEX_Flat,
		TEX_Sprite,
		TEX_WallPatch,
		TEX_Build,
		TEX_SkinSprite,
		TEX_Decal,
		TEX_MiscPatch,
		TEX_FontChar,
		TEX_Override,
		TEX_Autopage,
		TEX_SkinGraphic,
		TEX_Null,
		TEX_FirstDefined,
	};

	// A texture of this name, use and size, at scale 1.
	FTexture(const char *name, int usetype, int width, int height);
	virtual ~FTexture() {}

	int GetWidth() const { return Width; }
	int GetHeight() const { return Height; }
	// The size in map units: the pixel size divided by the scale.
	int GetScaledWidth() const;
	int GetScaledHeight() const;

	FName Name;
	BYTE UseType;
	WORD Width, Height;
	fixed_t xScale, yScale;		// 16.16; pixels per map unit
};

class FTextureManager
{
public:
	enum
	{
		TEXMAN_TryAny = 1,			// a texture of another use serves when none of the asked use exists
		TEXMAN_Overridable = 2,		// replacement textures (hi-res, overrides) may stand in
		TEXMAN_ReturnFirst = 4,		// the first texture of the name, not the newest
		TEXMAN_AllowSkins = 8,
	};

	FTextureManager();
	~FTextureManager();

	// Empties the manager and adds the null texture as index 0.
	void Init();
	// Frees every texture, index 0 included.
	void DeleteAll();

	// The id of the texture of that name, -1 when there is none. An empty name or "-" is the
	// null texture (0). Names compare case-insensitively, at most 8 characters for short names.
	FTextureID CheckForTexture(const char *name, int usetype, BITFIELD flags = TEXMAN_TryAny);
	// As CheckForTexture; the lookup always allows other uses, and a name that is not found
	// prints "Unknown texture: \"%s\"\n" and gives the default texture.
	FTextureID GetTexture(const char *name, int usetype, BITFIELD flags = 0);
	// The id that stands in for textures that are not found.
	FTextureID GetDefaultTexture() const { return DefaultTexture; }

	// Takes ownership; the texture's id. The first wall texture added becomes the default texture.
	FTextureID AddTexture(FTexture *texture);

	// Null for ids outside the manager.
	FTexture *operator[](FTextureID id);
	// The texture of that name (any use); an empty name gives texture 0; null when not found.
	FTexture *operator[](const char *name);
	int NumTextures() const { return (int)Textures.Size(); }

private:
	TArray<FTexture *> Textures;
	FTextureID DefaultTexture;
};

extern FTextureManager TexMan;

#endif
