// Tests of image collections.

#include <gtest/gtest.h>

#include "v_collection.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"

using namespace testsupport;

namespace
{

TEST(ImageCollection, IndexesOutsideOrNotFoundGiveNull)
{
	TexMan.Init();
	TestTexture *known = new TestTexture({ { 1, 2 } }, "COLLPIC1");
	known->UseType = TEXUSE_Any;
	FTextureID id = TexMan.AddTexture(known);
	ASSERT_TRUE(id.isValid());

	const char *names[] = { "COLLPIC1", "NOSUCHPC" };
	FImageCollection images(names, 2);
	EXPECT_EQ(images[0], known);
	EXPECT_EQ(images[1], nullptr) << "neither a texture nor a lump";
	EXPECT_EQ(images[-1], nullptr);
	EXPECT_EQ(images[2], nullptr);

	images.Add(names, 1);
	EXPECT_EQ(images[2], known) << "Add appends";
	images.Init(names + 1, 1);
	EXPECT_EQ(images[0], nullptr) << "Init empties first";
	EXPECT_EQ(images[1], nullptr);
	images.Uninit();
	EXPECT_EQ(images[0], nullptr);
	TexMan.DeleteAll();
}

// A name the texture manager does not list falls back to a lump of that name, made into a
// picture; a lump of that name that is no picture (an add-on's junk) leaves its entry empty.
TEST(ImageCollection, UnlistedLumpsBecomePictures)
{
	SetTestPalette();
	// The lumps come after the texture manager was filled, so it lists neither.
	TexMan.Init();
	TempDir dir;
	LoadTestWad(dir, { { "COLLPIC2", BuildPatch(2, 1, 0, 0, { { { 0, "\x05" } }, { { 0, "\x06" } } }) },
		{ "COLLJUNK", std::string(3, '\xff') } });
	ASSERT_FALSE(TexMan.CheckForTexture("COLLPIC2", 0, TEXFIND_AnyType).isValid()) << "not listed before";

	const char *names[] = { "COLLPIC2", "COLLJUNK" };
	FImageCollection images(names, 2);
	ASSERT_NE(images[0], nullptr);
	EXPECT_EQ(images[0]->GetWidth(), 2);
	EXPECT_EQ(images[0]->GetPixels()[0], 5);
	EXPECT_EQ(images[0]->GetPixels()[1], 6);
	EXPECT_EQ(images[1], nullptr);
	TexMan.DeleteAll();
	Wads.DeleteAll();
}

}
