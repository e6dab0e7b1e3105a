// The renderer interface: the only way the rest of the engine reaches the 3D renderer. The
// platform creates one software renderer at start-up (I_CreateRenderer, hardware.h), which
// becomes Renderer by being constructed; deleting it sets Renderer back to null.
#ifndef __R_RENDERER_H__
#define __R_RENDERER_H__

#include <stdio.h>

#include "basictypes.h"
#include "v_palette.h"

class AActor;
class FArchive;
class FCanvasTexture;
class FTexture;
struct player_t;
struct sector_t;

class FRenderer
{
public:
	FRenderer();
	virtual ~FRenderer();

	FRenderer(const FRenderer &) = delete;
	FRenderer &operator=(const FRenderer &) = delete;

	virtual bool UsesColormap() const = 0;
	// Builds what drawing the texture needs, by its use bits (1 wall, 2 flat, 4 sky, 8 sprite),
	// or unloads it when there are none.
	virtual void PrecacheTexture(FTexture *tex, int cache) = 0;
	// Draws the player's view into the render target.
	virtual void RenderView(player_t *player) = 0;
	virtual void RemapVoxels() {}
	// Writes the savegame picture, a width x height paletted PNG of the player's view.
	virtual void WriteSavePic(player_t *player, FILE *file, int width, int height) = 0;
	virtual void DrawRemainingPlayerSprites() {}
	virtual void StateChanged(AActor *actor) { (void)actor; }
	virtual void StartSerialize(FArchive &arc) { (void)arc; }
	virtual void EndSerialize(FArchive &arc) { (void)arc; }
	// Degrees the view may look down (down = true) or up.
	virtual int GetMaxViewPitch(bool down) = 0;
	virtual void OnModeSet() {}
	virtual void ErrorCleanup() {}
	// Fills the whole render target with the low byte of color.
	virtual void ClearBuffer(int color) = 0;
	virtual void Init() = 0;
	virtual void SetWindow(int windowSize, int fullWidth, int fullHeight, int stHeight, int trueratio)
	{
		(void)windowSize; (void)fullWidth; (void)fullHeight; (void)stHeight; (void)trueratio;
	}
	virtual void SetupFrame(player_t *player) { (void)player; }
	virtual void CopyStackedViewParameters() {}
	virtual void RenderTextureView(FCanvasTexture *tex, AActor *viewpoint, int fov) = 0;
	virtual sector_t *FakeFlat(sector_t *sec, sector_t *tempsec, int *floorlightlevel, int *ceilinglightlevel, bool back) = 0;
	virtual void SetFogParams(int fogdensity, PalEntry outsidefogcolor, int outsidefogdensity, int skyfog)
	{
		(void)fogdensity; (void)outsidefogcolor; (void)outsidefogdensity; (void)skyfog;
	}
	virtual void PreprocessLevel() {}
	virtual void CleanLevelData() {}
	virtual bool RequireGLNodes() { return false; }
};

// The software renderer.
class FSoftwareRenderer : public FRenderer
{
public:
	bool UsesColormap() const override;
	void PrecacheTexture(FTexture *tex, int cache) override;
	void RenderView(player_t *player) override;
	void RemapVoxels() override;
	void WriteSavePic(player_t *player, FILE *file, int width, int height) override;
	void DrawRemainingPlayerSprites() override;
	int GetMaxViewPitch(bool down) override;
	void OnModeSet() override;
	void ErrorCleanup() override;
	void ClearBuffer(int color) override;
	void Init() override;
	void SetWindow(int windowSize, int fullWidth, int fullHeight, int stHeight, int trueratio) override;
	void SetupFrame(player_t *player) override;
	void CopyStackedViewParameters() override;
	void RenderTextureView(FCanvasTexture *tex, AActor *viewpoint, int fov) override;
	sector_t *FakeFlat(sector_t *sec, sector_t *tempsec, int *floorlightlevel, int *ceilinglightlevel, bool back) override;
};

extern FRenderer *Renderer;

#endif
