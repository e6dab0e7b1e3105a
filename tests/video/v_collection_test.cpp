// Tests of image collections.

#include <gtest/gtest.h>

#include "v_collection.h"
#include "w_wad.h"
#include "support/canvas2d.h"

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

}
