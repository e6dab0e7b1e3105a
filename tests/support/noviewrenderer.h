// A renderer for tests of the frame around the view: it draws no view and builds nothing, so the
// test sees only what the rest of the frame does. A test overrides what it wants to watch.
#ifndef TESTS_SUPPORT_NOVIEWRENDERER_H
#define TESTS_SUPPORT_NOVIEWRENDERER_H

#include "r_renderer.h"

namespace testsupport
{

class NoViewRenderer : public FRenderer
{
public:
	bool UsesColormap() const override { return true; }
	void PrecacheTexture(FTexture *, int) override {}
	void RenderView(player_t *) override {}
	void WriteSavePic(player_t *, FILE *, int, int) override {}
	int GetMaxViewPitch(bool) override { return 32; }
	void ClearBuffer(int) override {}
	void Init() override {}
	void RenderTextureView(FCanvasTexture *, AActor *, int) override {}
	sector_t *FakeFlat(sector_t *sec, sector_t *, int *, int *, bool) override { return sec; }
};

}

#endif
