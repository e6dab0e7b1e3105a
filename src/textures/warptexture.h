// Textures made while the game runs: warps of another texture and camera textures.
#ifndef __WARPTEXTURE_H__
#define __WARPTEXTURE_H__

#include "textures.h"
#include "basictypes.h"

class DSimpleCanvas;

// The warps move with the millisecond time of the tic being drawn (r_FrameTime).
#include "r_main.h"

// Another texture, shown in waves: rows shifted sideways, then columns rotated. The warp owns its
// source and takes its place in the texture table.
class FWarpTexture : public FTexture
{
public:
	explicit FWarpTexture(FTexture *source);
	~FWarpTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	int CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf) override;
	int GetSourceLump() override { return SourceTexture->GetSourceLump(); }
	FTexture *GetRedirect(bool wantwarped) override;
	void Unload() override;
	bool CheckModified() override;

	void SetSpeed(float speed) { Speed = speed; }
	FTexture *GetSource() const { return SourceTexture; }

protected:
	virtual void MakeTexture(DWORD time);
	const BYTE *BeginRemake(DWORD time, int &shift, unsigned &xmask);

	DWORD PixelTime = 0;
	FTexture *SourceTexture;
	BYTE *ColumnPixels = nullptr;
	Span **ColumnSpans = nullptr;
	float Speed = 1.f;
};

// The second style: every pixel fetched from a place displaced by four sine waves.
class FWarp2Texture : public FWarpTexture
{
public:
	explicit FWarp2Texture(FTexture *source);

protected:
	void MakeTexture(DWORD time) override;
};

// A camera texture: a canvas the renderer paints from a viewpoint, seen by walls and flats as
// column-major pixels. Until the first painting it shows a placeholder.
class FCanvasTexture : public FTexture
{
public:
	FCanvasTexture(const char *name, int width, int height);
	~FCanvasTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;
	bool CheckModified() override;

	DSimpleCanvas *GetCanvas() const { return Canvas; }
	// The renderer has painted it.
	void SetUpdated();

	bool bNeedsRender = true;
	bool bFirstRender = true;

protected:
	void MakeTexture();

	DSimpleCanvas *Canvas = nullptr;
	BYTE *ColumnPixels = nullptr;
	Span FullColumnSpans[2];
	bool bRendered = false;
	bool bOwnsPixels = false;
};

#endif
