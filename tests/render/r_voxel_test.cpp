// Tests of voxel drawing's coverage buffer and off-screen buffers; the drawing itself is shown by
// the golden frames.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

#include "voxels.h"
#include "r_renderer.h"
#include "r_voxel.h"
#include "v_palette.h"
#include "support/kvxbuilder.h"
#include "support/testpalette.h"

namespace
{

std::string Column(const FCoverageBuffer &buf, int column)
{
	std::string out;
	for (const FCoverageBuffer::Span *s = buf.Spans[column]; s != nullptr; s = s->NextSpan)
	{
		out += "[" + std::to_string(s->Start) + "," + std::to_string(s->Stop) + ")";
	}
	return out;
}

TEST(CoverageBuffer, InsertedSpansStaySortedAndMerge)
{
	struct Case
	{
		std::vector<std::pair<int, int>> inserts;
		const char *spans;
	};
	const Case cases[] = {
		{ { { 5, 10 } }, "[5,10)" },
		{ { { 20, 30 }, { 5, 10 } }, "[5,10)[20,30)" },
		{ { { 5, 10 }, { 20, 30 }, { 10, 20 } }, "[5,30)" },		// touching on both sides
		{ { { 5, 10 }, { 20, 30 }, { 40, 50 }, { 8, 45 } }, "[5,50)" },
		{ { { 5, 30 }, { 10, 20 } }, "[5,30)" },					// already covered
		{ { { 10, 20 }, { 2, 15 } }, "[2,20)" },
		{ { { 10, 20 }, { 2, 25 } }, "[2,25)" },
		{ { { 10, 20 }, { 30, 40 }, { 2, 35 } }, "[2,40)" },
		{ { { 10, 20 }, { 12, 12 }, { 30, 25 } }, "[10,20)" },		// empty ranges add nothing
		{ { { 10, 20 }, { 22, 24 }, { 0, 3 } }, "[0,3)[10,20)[22,24)" },
	};
	FCoverageBuffer buf(4);
	for (const Case &c : cases)
	{
		buf.Clear();
		for (const auto &i : c.inserts) buf.InsertSpan(2, i.first, i.second);
		EXPECT_EQ(Column(buf, 2), c.spans);
		EXPECT_EQ(Column(buf, 1), "");
	}
	// Spans freed by a merge are used again.
	buf.Clear();
	buf.InsertSpan(0, 0, 2);
	buf.InsertSpan(0, 4, 6);
	buf.InsertSpan(0, 1, 5);
	FCoverageBuffer::Span *freed = buf.FreeSpans;
	ASSERT_NE(freed, nullptr);
	EXPECT_EQ(buf.AllocSpan(), freed);
	// Columns outside the buffer are refused.
	buf.InsertSpan(-1, 0, 4);
	buf.InsertSpan(4, 0, 4);
}

// The buffers follow the render target's size; a fuzzy or filled voxel needs no colour buffer.
TEST(CoverageBuffer, OffscreenBuffersFollowTheTargetSize)
{
	R_FreeOffscreenBuffers();
	R_CheckOffscreenBuffer(320, 200, true);
	ASSERT_NE(OffscreenCoverageBuffer, nullptr);
	EXPECT_EQ(OffscreenCoverageBuffer->NumLists, 320u);
	EXPECT_EQ(OffscreenColorBuffer, nullptr);

	OffscreenCoverageBuffer->InsertSpan(3, 1, 2);
	R_CheckOffscreenBuffer(320, 200, false);
	EXPECT_EQ(OffscreenCoverageBuffer->Spans[3], nullptr) << "reused buffers start empty";
	ASSERT_NE(OffscreenColorBuffer, nullptr);
	// A width that is no multiple of four still has room for its last group of four.
	R_CheckOffscreenBuffer(322, 7, false);
	EXPECT_EQ(OffscreenCoverageBuffer->NumLists, 322u);
	OffscreenColorBuffer[324 * 7 - 1] = 1;
	EXPECT_EQ(OffscreenBufferWidth, 322);
	EXPECT_EQ(OffscreenBufferHeight, 7);
	R_FreeOffscreenBuffers();
	EXPECT_EQ(OffscreenCoverageBuffer, nullptr);
}

// The renderer remaps every loaded model to the game palette when asked, once the palette is set.
TEST(CoverageBuffer, RendererRemapsLoadedVoxels)
{
	testsupport::UseDistinctPalette();
	std::string kvx = testsupport::KvxLevel(2, 2, 2, 1, 1, 2, [](int, int, int z) { return z + 5; });
	kvx += testsupport::KvxGamePalette();
	FVoxel *model = R_LoadKVXData((const BYTE *)kvx.data(), int(kvx.size()));
	ASSERT_NE(model, nullptr);
	ASSERT_NE(model->Palette, nullptr);
	Voxels.Push(model);
	{
		FSoftwareRenderer renderer;
		renderer.RemapVoxels();
	}
	EXPECT_EQ(model->Palette, nullptr);
	// The game's own colours, cut to six bits, come back as the same colour or a near one.
	PalEntry want = GPalette.Entries[5], got = GPalette.Entries[model->Mips[0].SlabData[3]];
	EXPECT_LE(abs(want.GetRed() - got.GetRed()) + abs(want.GetGreen() - got.GetGreen()) + abs(want.GetBlue() - got.GetBlue()), 9);
	Voxels.Pop();
	delete model;
}

}
