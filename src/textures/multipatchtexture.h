// Composite textures: a named rectangle on which parts (textures of the table) are placed, maybe
// turned, recoloured and blended. TEXTURE1/TEXTURE2 records and TEXTURES definitions make them.
// A composite points at its parts' textures without owning them; every part texture is marked
// UsedAsPatch so that replacing it never frees it under the composite.
#ifndef __MULTIPATCHTEXTURE_H__
#define __MULTIPATCHTEXTURE_H__

#include "textures.h"
#include "basictypes.h"
#include "palentry.h"
#include "qstring.h"

class FScanner;

// A PNAMES entry while a TEXTURE lump is read.
struct FPatchLookup
{
	FString Name;
	FTexture *Texture;
};

class FMultiPatchTexture : public FTexture
{
public:
	struct TexPart
	{
		SWORD OriginX = 0, OriginY = 0;
		BYTE Rotate = 0;
		BYTE Op = 0;
		FRemapTable *Translation = nullptr;	// owned
		PalEntry Blend = 0;
		FTexture *Texture = nullptr;
		fixed_t Alpha = FRACUNIT;
	};

	// From a TEXTURE1/TEXTURE2 record, long or short form, that the caller has checked to lie
	// inside its lump with all its patch records.
	FMultiPatchTexture(const BYTE *record, FPatchLookup *patchlookup, int maxpatchnum, bool shortform,
		int deflumpnum);
	// One TEXTURES definition at the scanner's position.
	FMultiPatchTexture(FScanner &sc, int usetype);
	~FMultiPatchTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	int CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate = 0, FCopyInfo *inf = nullptr) override;
	bool UseBasePalette() override;
	int GetSourceLump() override { return DefinitionLump; }
	FTexture *GetRedirect(bool wantwarped) override;
	FTexture *GetRawTexture() override;
	void Unload() override;
	FTextureFormat GetFormat() override;
	void SetFrontSkyLayer() override;

	// The palette remap a blend value stands for, or null; colour blends are computed into
	// blendwork.
	static BYTE *GetBlendMap(PalEntry blend, BYTE *blendwork);

	int GetNumParts() const { return NumParts; }
	const TexPart &GetPart(int i) const { return Parts[i]; }
	bool IsRedirect() const { return Redirect; }

protected:
	void MakeTexture();
	void CheckForHacks();
	// Turns a composite too large to allocate into a 1x1 null texture, with a message.
	bool CheckSize();
	void ParsePatch(FScanner &sc, TexPart &part, bool silent, int usetype);

	BYTE *ColumnPixels = nullptr;
	Span **ColumnSpans = nullptr;
	int DefinitionLump = -1;
	int NumParts = 0;
	TexPart *Parts = nullptr;
	bool Redirect = false;

	friend class FTextureManager;
};

#endif
