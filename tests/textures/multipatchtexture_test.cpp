// Composite textures: TEXTURE1/TEXTURE2/PNAMES records, the TEXTURES language, composition in
// 8 bits and true colour, and the protection of parts from replacement.
#include <gtest/gtest.h>

#include <string.h>

#include "engineerrors.h"
#include "gi.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "bitmap.h"
#include "colormaps.h"
#include "multipatchtexture.h"
#include "r_translate.h"
#include "v_video.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

// A patch of one colour: w x h, every column one post.
std::string SolidPatch(int w, int h, char color)
{
	std::vector<std::vector<Post>> cols(size_t(w), { { 0, std::string(size_t(h), color) } });
	return BuildPatch(w, h, 0, 0, cols);
}

class CompositeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetTestPalette();
		gameinfo.gametype = GAME_Tolm;
		gameinfo.flags = 0;
	}
	void TearDown() override
	{
		TexMan.DeleteAll();
		gameinfo.gametype = 0;
	}

	// The patches A (4x4 of 1), B (2x2 of 2) and C (3x1 of 3) in the patches namespace, the extra
	// lumps, then start-up. Returns what start-up printed.
	std::string Load(const std::vector<ArchiveEntry> &extra, std::vector<std::string> more = {})
	{
		std::vector<ArchiveEntry> lumps = {
			{ "P_START", "" }, { "A", SolidPatch(4, 4, 1) }, { "B", SolidPatch(2, 2, 2) }, { "C", SolidPatch(3, 1, 3) },
			{ "P_END", "" },
		};
		lumps.insert(lumps.end(), extra.begin(), extra.end());
		std::vector<std::string> images = { BuildWad(lumps) };
		images.insert(images.end(), more.begin(), more.end());
		return CaptureConsole([&] {
			MountWads(dir, images);
			TexMan.Init();
		});
	}

	FMultiPatchTexture *Composite(const char *name)
	{
		return dynamic_cast<FMultiPatchTexture *>(TexMan.FindTexture(name, TEXUSE_Any, TEXFIND_AnyType | TEXFIND_KeepFirstDefined));
	}

	// The composed image, column-major.
	std::string Pixels(FTexture *tex)
	{
		return std::string((const char *)tex->GetPixels(), size_t(tex->GetWidth()) * tex->GetHeight());
	}

	TempDir dir;
};

const std::string PNames = BuildPNames({ "A", "B", "C" });

}

TEST_F(CompositeTest, OverlappingAndOffEdgePatchesCompose)
{
	// 4x3: A at (-2, -1) covers columns 0-1 rows 0-2; B at (1, 1) covers columns 1-2 rows 1-2,
	// drawn over A; C at (2, -5) lies above the texture.
	Load({ { "PNAMES", PNames }, { "TEXTURE1", BuildTextureLump({
		{ "FIRST", 8, 8, { { 0, 0, 0 } } },
		{ "MIX", 4, 3, { { -2, -1, 0 }, { 1, 1, 1 }, { 2, -5, 2 } } },
	}) } });
	FMultiPatchTexture *tex = Composite("MIX");
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->UseType, TEXUSE_Wall);
	EXPECT_FALSE(tex->IsRedirect());
	const char expect[12] = { 1, 1, 1, 1, 2, 2, 0, 2, 2, 0, 0, 0 };
	EXPECT_EQ(Pixels(tex), std::string(expect, 12));

	const FTexture::Span *spans;
	tex->GetColumn(2, &spans);
	EXPECT_EQ(spans[0].TopOffset, 1);
	EXPECT_EQ(spans[0].Length, 2);
	tex->GetColumn(3, &spans);
	EXPECT_EQ(spans[0].Length, 0);

	// The parts are protected from being freed by replacement.
	EXPECT_TRUE(TexMan.FindTexture("A", TEXUSE_Patch)->UsedAsPatch);
}

TEST_F(CompositeTest, FirstRecordAndSinglePatchRedirect)
{
	Load({ { "PNAMES", PNames }, { "TEXTURE1", BuildTextureLump({
		{ "FIRST", 16, 24, { { 0, 0, 0 } } },
		{ "SAME", 4, 4, { { 0, 0, 0 } } },
		{ "WIDER", 8, 4, { { 0, 0, 0 } } },
	}) } });
	// The first record stands for no texture in wall lookups and sizes the placeholder.
	EXPECT_EQ(TexMan.CheckForTexture("FIRST", TEXUSE_Wall).GetIndex(), 0);
	EXPECT_TRUE(TexMan.CheckForTexture("FIRST", TEXUSE_Wall, TEXFIND_KeepFirstDefined).isValid());
	EXPECT_EQ(TexMan.ByIndex(0)->GetWidth(), 16);
	EXPECT_EQ(TexMan.ByIndex(0)->GetHeight(), 24);

	FMultiPatchTexture *same = Composite("SAME");
	FTexture *a = TexMan.FindTexture("A", TEXUSE_Patch);
	ASSERT_NE(same, nullptr);
	EXPECT_TRUE(same->IsRedirect());
	EXPECT_EQ(same->GetPixels(), a->GetPixels());
	EXPECT_EQ(same->GetRedirect(false), a);

	FMultiPatchTexture *wider = Composite("WIDER");
	EXPECT_FALSE(wider->IsRedirect());
	EXPECT_EQ(wider->GetRawTexture(), a);
	EXPECT_EQ(wider->GetSourceLump(), Wads.CheckNumForName("TEXTURE1"));
}

TEST_F(CompositeTest, RecordFieldsScalesFlagsAndForms)
{
	TextureRecord scaled = { "SCALED", 8, 8, { { 0, 0, 0 } }, 0x8000, 16, 4 };
	TextureRecord plain = { "PLAIN", 8, 8, { { 0, 0, 0 } }, 0x0001, 8, 0 };
	// A patch at x 1 puts a non-zero byte at offset 18 of the short form.
	TextureRecord longname = { "EIGHTCHR", 8, 8, { { 1, 0, 0 } }, 0x0101 };
	Load({ { "PNAMES", PNames }, { "TEXTURE1", BuildTextureLump({ { "FIRST", 8, 8, { { 0, 0, 0 } } }, scaled, plain }) },
		{ "TEXTURE2", BuildTextureLump({ longname, { "PLAIN", 4, 4, { { 0, 0, 1 } } }, { "SHORTF", 4, 4, { { 0, 0, 1 } } } }, true) } });
	FTexture *s = Composite("SCALED");
	EXPECT_EQ(s->ScaleX, 2 * FRACUNIT);
	EXPECT_EQ(s->ScaleY, FRACUNIT / 2);
	EXPECT_TRUE(s->WorldPanning);
	FTexture *p = Composite("PLAIN");
	EXPECT_EQ(p->ScaleX, FRACUNIT);
	EXPECT_EQ(p->ScaleY, FRACUNIT);
	EXPECT_FALSE(p->WorldPanning);
	// TEXTURE2's PLAIN duplicates TEXTURE1's and is skipped.
	EXPECT_EQ(p->GetWidth(), 8);
	// The short-form lump reads its own records; an 8-character name has no terminator.
	ASSERT_NE(Composite("EIGHTCHR"), nullptr);
	EXPECT_EQ(Composite("EIGHTCHR")->Name, "EIGHTCHR");
	ASSERT_NE(Composite("SHORTF"), nullptr);
	EXPECT_EQ(Composite("SHORTF")->GetPart(0).Texture, TexMan.FindTexture("B", TEXUSE_Patch));
}

TEST_F(CompositeTest, DamagedLumpsAreReportedNotRead)
{
	std::string tex1 = BuildTextureLump({ { "FIRST", 8, 8, { { 0, 0, 0 } } }, { "SECOND", 8, 8, { { 0, 0, 1 } } } });
	std::string atend = tex1, huge = tex1, shortpn = BuildPNames({ "A", "B", "C" }), negpn = PNames;
	// The second record's offset equals the lump's length: it holds nothing.
	PutLE32(atend, 8, uint32_t(atend.size()));
	// A count whose directory size overflows 32 bits.
	PutLE32(huge, 0, 0x40000000);
	PutLE32(shortpn, 0, 600);
	PutLE32(negpn, 0, 0xffffffff);

	struct Case { const char *what; std::string pnames, texture1; const char *message; bool second; };
	const Case cases[] = {
		{ "offset at the end", PNames, atend, "Bad texture directory", false },
		{ "directory overflow", PNames, huge, "Texture directory is too short", false },
		{ "short PNAMES", shortpn, tex1, "PNAMES lump is shorter than required (600 entries reported but only 28 bytes (3 entries) long\n", true },
		{ "negative PNAMES", negpn, tex1, "Corrupt PNAMES lump found (negative amount of entries reported)", false },
	};
	for (const Case &c : cases)
	{
		TempDir d;
		std::string out = CaptureConsole([&] {
			MountWads(d, { BuildWad({ { "P_START", "" }, { "A", SolidPatch(4, 4, 1) }, { "B", SolidPatch(2, 2, 2) },
				{ "P_END", "" }, { "PNAMES", c.pnames }, { "TEXTURE1", c.texture1 } }) });
			TexMan.Init();
		});
		EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
		EXPECT_EQ(Composite("SECOND") != nullptr, c.second) << c.what;
	}
}

TEST_F(CompositeTest, MissingPatchesAreDroppedWithAMessage)
{
	std::string out = Load({ { "PNAMES", BuildPNames({ "A", "NOSUCH" }) }, { "TEXTURE1", BuildTextureLump({
		{ "FIRST", 8, 8, { { 0, 0, 0 } } },
		{ "LOST", 8, 8, { { 0, 0, 1 } } },
	}) } });
	EXPECT_NE(out.find("Unknown patch NOSUCH in texture LOST\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Texture LOST is left without any patches\n"), std::string::npos) << out;
	FMultiPatchTexture *lost = Composite("LOST");
	ASSERT_NE(lost, nullptr);
	EXPECT_EQ(lost->GetNumParts(), 0);
	EXPECT_EQ(Pixels(lost), std::string(64, '\0'));
}

TEST_F(CompositeTest, PatchIndexOutsidePNamesIsFatal)
{
	EXPECT_EXIT(Load({ { "PNAMES", PNames }, { "TEXTURE1", BuildTextureLump({ { "BAD", 8, 8, { { 0, 0, 5 } } } }) } }),
		::testing::ExitedWithCode(255), "PNAMES has 3 entries, but\nBAD wants to use entry 6");

	// A count that the lump cannot hold is cut to what it holds, and indices are checked against
	// the cut count: 600 claimed in 4004 bytes are 500 entries.
	std::string cut = BuildPNames(std::vector<std::string>(500, "A"));
	ASSERT_EQ(cut.size(), 4004u);
	PutLE32(cut, 0, 600);
	EXPECT_EXIT(Load({ { "PNAMES", cut }, { "TEXTURE1", BuildTextureLump({ { "BAD", 8, 8, { { 0, 0, 550 } } } }) } }),
		::testing::ExitedWithCode(255), "PNAMES has 500 entries, but\nBAD wants to use entry 551");
}

TEST_F(CompositeTest, TallCompositesTurnFullPostsSolid)
{
	std::string full(256, '\x07');
	std::vector<std::vector<Post>> cols(2, { { 0, full } });
	Load({ { "P_START", "" }, { "TALL", BuildPatch(2, 256, 0, 0, cols) }, { "P_END", "" },
		{ "PNAMES", BuildPNames({ "TALL" }) },
		{ "TEXTURE1", BuildTextureLump({ { "FIRST", 8, 8, { { 0, 0, 0 } } }, { "TALLTEX", 4, 256, { { 0, 0, 0 }, { 2, 0, 0 } } } }) } });
	FTexture *tall = TexMan.FindTexture("TALL", TEXUSE_Patch);
	EXPECT_FALSE(tall->Masked);
	EXPECT_EQ(Pixels(Composite("TALLTEX")), std::string(4 * 256, '\x07'));
}

TEST_F(CompositeTest, TexturesLanguageBuildsParts)
{
	Load({ { "TEXTURES", R"(
		walltexture "Defined", 6, 4
		{
			XScale 2.0
			Offset 3, -4
			Patch A, 0, 0 { flipy }
			Patch "B", 4, 2 { rotate 90 }
			Graphic C, 0, 0 { useoffsets }
		}
		texture optional MAYBE, 8, 8 { Patch NOSUCH, 0, 0 }
		flat optional, 64, 64
		graphic ZERO, 0, 8
		sprite ALIAS, 4, 4 { Patch A, 0, 0 { alpha 0.5 } }
	)" } });
	FMultiPatchTexture *tex = Composite("DEFINED");
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->UseType, TEXUSE_Wall);
	EXPECT_EQ(tex->ScaleX, 2 * FRACUNIT);
	EXPECT_EQ(tex->LeftOffset, 3);
	EXPECT_EQ(tex->TopOffset, -4);
	ASSERT_EQ(tex->GetNumParts(), 3);
	EXPECT_EQ(tex->GetPart(0).Rotate, 6);
	EXPECT_EQ(tex->GetPart(1).Rotate, 1);
	EXPECT_EQ(tex->GetPart(1).OriginX, 4);
	// A graphic lookup falls back to the patch C.
	EXPECT_EQ(tex->GetPart(2).Texture, TexMan.FindTexture("C", TEXUSE_Patch));
	// Every part is protected, not only those of TEXTURE1.
	EXPECT_TRUE(tex->GetPart(1).Texture->UsedAsPatch);

	FMultiPatchTexture *maybe = Composite("MAYBE");
	ASSERT_NE(maybe, nullptr);
	EXPECT_EQ(maybe->GetNumParts(), 0);
	ASSERT_NE(Composite("OPTIONAL"), nullptr);
	EXPECT_EQ(Composite("OPTIONAL")->UseType, TEXUSE_Flat);
	EXPECT_EQ(TexMan.CheckForTexture("ZERO", TEXUSE_Graphic).GetIndex(), 0);
	FMultiPatchTexture *alias = Composite("ALIAS");
	EXPECT_TRUE(alias->IsRedirect());
	EXPECT_EQ(alias->GetPart(0).Alpha, FRACUNIT / 2);
}

// Patches that are not found are dropped with the translations they were given; only the found
// one keeps its table.
TEST_F(CompositeTest, MissingPatchesTakeTheirTranslationsWithThem)
{
	Load({ { "TEXTURES", R"(
		walltexture "Mixed", 8, 8
		{
			Patch NOSUCH, 0, 0 { Translation "1:2=3:4" }
			Patch A, 0, 0 { Translation "5:6=7:8" }
			Patch NOTHERE, 0, 0 { Translation "1:2=3:4" }
		}
		texture optional GONE, 8, 8 { Patch NOSUCH, 0, 0 { Translation "1:2=3:4" } }
	)" } });
	FMultiPatchTexture *tex = Composite("MIXED");
	ASSERT_NE(tex, nullptr);
	ASSERT_EQ(tex->GetNumParts(), 1);
	ASSERT_NE(tex->GetPart(0).Translation, nullptr);
	EXPECT_EQ(tex->GetPart(0).Translation->Remap[5], 7);
	ASSERT_NE(Composite("GONE"), nullptr);
	EXPECT_EQ(Composite("GONE")->GetNumParts(), 0);
}

// The range strings of a translation are those of every other translation: a part's table is
// what the shared range reader makes of them, and a malformed one is reported by it.
TEST_F(CompositeTest, TranslationRangesAreReadAsEverywhere)
{
	const char *ranges[] = { "1:2=3:4", "20:30=[255,0,0]:[0,0,255]", "10:10=%[0,0,0]:[1,1,1]", "5:x" };
	std::string def = "walltexture T, 8, 8 { Patch A, 0, 0 { Translation ";
	for (const char *r : ranges) def += std::string(r == ranges[0] ? "" : ", ") + "\"" + r + "\"";
	def += " } }";
	std::string out = Load({ { "TEXTURES", def } });
	FMultiPatchTexture *tex = Composite("T");
	ASSERT_NE(tex, nullptr);
	ASSERT_EQ(tex->GetNumParts(), 1);
	const FRemapTable *table = tex->GetPart(0).Translation;
	ASSERT_NE(table, nullptr);

	FRemapTable expect(256);
	expect.MakeIdentity();
	std::string expectout = CaptureConsole([&] {
		for (const char *r : ranges) expect.AddToTranslation(r);
	});
	EXPECT_EQ(std::string((const char *)table->Remap, 256), std::string((const char *)expect.Remap, 256));
	for (int i = 0; i < 256; i++) EXPECT_EQ(table->Colors[i].d, expect.Colors[i].d) << i;
	// Desaturation spreads the grey level of entry 10 (grey 10) between the two colours.
	EXPECT_EQ(table->Colors[10].d, PalEntry(255, 10, 10, 10).d);
	ASSERT_FALSE(expectout.empty());
	EXPECT_NE(out.find(expectout), std::string::npos) << out;
}

TEST_F(CompositeTest, TexturesPatchPropertiesTable)
{
	struct Case { const char *props; int rotate; uint32_t blend; int op; fixed_t alpha; bool complex; };
	const Case cases[] = {
		{ "rotate 270", 3, 0, 0, FRACUNIT, false },
		{ "rotate -90", 3, 0, 0, FRACUNIT, false },
		{ "rotate 630", 3, 0, 0, FRACUNIT, false },
		{ "rotate -180", 2, 0, 0, FRACUNIT, false },
		{ "flipx flipy", 2, 0, 0, FRACUNIT, false },
		{ "flipx rotate 90", 5, 0, 0, FRACUNIT, false },
		{ "Blend 255, 0, 0", 0, 0xffff0000, 0, FRACUNIT, true },
		{ "Blend 255, 0, 0, 0.5", 0, 0x7fff0000, 0, FRACUNIT, true },
		{ "Blend 255, 0, 0, 1.0", 0, 0xfeff0000, 0, FRACUNIT, true },
		{ "Blend \"#00ff00\", 0", 0, 0, 0, FRACUNIT, true },
		// Components outside 0..255 are clamped, not wrapped into another colour.
		{ "Blend 300, -5, 128", 0, 0xffff0080, 0, FRACUNIT, true },
		{ "Translation DESATURATE, 0", 0, 2, 0, FRACUNIT, true },
		{ "Translation DESATURATE, 1", 0, 2, 0, FRACUNIT, true },
		{ "Translation DESATURATE, -2147483648", 0, 2, 0, FRACUNIT, true },
		{ "Translation DESATURATE, 99", 0, 32, 0, FRACUNIT, true },
		{ "Translation gold", 0, 34, 0, FRACUNIT, true },
		{ "Translation ICE", 0, 1, 0, FRACUNIT, true },
		{ "Colormap 1.0, 0.5, 0.0", 0, 38, 0, FRACUNIT, false },
		{ "Colormap 0, 0, 0, 1.5, 0.75, 0", 0, 34, 0, FRACUNIT, false },
		{ "alpha 2.0", 0, 0, 0, FRACUNIT, false },
		{ "alpha -1", 0, 0, 0, 0, false },
		{ "style translucent", 0, 0, 1, FRACUNIT, true },
		{ "style copy", 0, 0, 0, FRACUNIT, false },
		{ "unknownword", 0, 0, 0, FRACUNIT, false },
	};
	for (const Case &c : cases)
	{
		TempDir d;
		std::string def = std::string("walltexture T, 8, 8 { Patch A, 0, 0 { ") + c.props + " } }";
		CaptureConsole([&] {
			MountWads(d, { BuildWad({ { "P_START", "" }, { "A", SolidPatch(4, 4, 1) }, { "P_END", "" }, { "TEXTURES", def } }) });
			TexMan.Init();
		});
		FMultiPatchTexture *tex = Composite("T");
		ASSERT_NE(tex, nullptr) << c.props;
		ASSERT_EQ(tex->GetNumParts(), 1) << c.props;
		const FMultiPatchTexture::TexPart &part = tex->GetPart(0);
		EXPECT_EQ(part.Rotate, c.rotate) << c.props;
		EXPECT_EQ(part.Blend.d, c.blend) << c.props;
		EXPECT_EQ(part.Op, c.op) << c.props;
		EXPECT_EQ(part.Alpha, c.alpha) << c.props;
		EXPECT_EQ(bool(tex->Complex), c.complex) << c.props;
	}
}

// Missing patches are reported in green unless the definition is optional; a size whose low 16
// bits are 0 makes a 1x1 null texture; "useoffsets" subtracts the patch's own offsets; a part that
// copies does not clear the complexity an earlier translucent part set.
TEST_F(CompositeTest, TexturesMessagesSizesAndOffsets)
{
	std::string out = CaptureConsoleWithColors([&] {
		Load({ { "TEXTURES", R"(
			walltexture LOUD, 8, 8 { Patch NOSUCH, 0, 0 }
			walltexture optional QUIET, 8, 8 { Patch NOSUCH, 0, 0 }
			walltexture WIDE, 65536, 8
			walltexture OFFS, 8, 8
			{
				Patch OFS, 5, 5 { useoffsets }
				Patch A, 0, 0 { style translucent }
				Patch A, 0, 0 { style copy }
			}
		)" }, { "P_START", "" }, { "OFS", BuildPatch(1, 1, 10, 20, { { { 0, std::string(1, '\1') } } }) }, { "P_END", "" } });
	});
	EXPECT_NE(out.find("\034GUnknown patch 'NOSUCH' in texture 'LOUD'\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("QUIET"), std::string::npos) << out;
	EXPECT_NE(out.find("Texture WIDE has invalid dimensions (0, 8)\n"), std::string::npos) << out;

	FMultiPatchTexture *wide = nullptr;
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		FTexture *t = TexMan.ByIndex(i);
		if (t != nullptr && t->Name.CompareNoCase("WIDE") == 0) wide = dynamic_cast<FMultiPatchTexture *>(t);
	}
	ASSERT_NE(wide, nullptr);
	EXPECT_EQ(wide->UseType, TEXUSE_Null);
	EXPECT_EQ(wide->GetWidth(), 1);
	EXPECT_EQ(wide->GetHeight(), 1);

	FMultiPatchTexture *offs = Composite("OFFS");
	ASSERT_NE(offs, nullptr);
	ASSERT_EQ(offs->GetNumParts(), 3);
	EXPECT_EQ(offs->GetPart(0).OriginX, -5);
	EXPECT_EQ(offs->GetPart(0).OriginY, -15);
	EXPECT_TRUE(offs->Complex);
}

// "remap" gives the new picture the old one's size and offsets in world units; "sprite" also
// takes a graphic made from a sprite lump, but not one made from elsewhere; "define" reads its
// size with or without "force32bit".
TEST_F(CompositeTest, RemapKeepsWorldUnitsAndSpriteGraphics)
{
	Load({ { "P_START", "" }, { "OLD", BuildPatch(8, 8, 4, 6, std::vector<std::vector<Post>>(8, { { 0, std::string(8, '\1') } })) },
		{ "P_END", "" }, { "S_START", "" }, { "SPRTA0", SolidPatch(4, 4, 3) }, { "S_END", "" },
		{ "NEWPIC", SolidPatch(16, 16, 7) }, { "GLOBPIC", SolidPatch(4, 4, 8) }, { "SMALL", SolidPatch(8, 8, 9) },
		{ "TEXTURES", "remap OLD NEWPIC\ndefine SMALL 4 2\n" },
		{ "LATER", "remap sprite SPRTA0 NEWPIC\nremap sprite GLOBPIC NEWPIC\n" } });
	FTexture *old = TexMan.FindTexture("OLD", TEXUSE_Patch);
	ASSERT_NE(old, nullptr);
	EXPECT_EQ(old->GetWidth(), 16);
	EXPECT_EQ(old->GetScaledWidth(), 8);
	EXPECT_EQ(old->GetScaledHeight(), 8);
	EXPECT_EQ(old->GetScaledLeftOffset(), 4);
	EXPECT_EQ(old->GetScaledTopOffset(), 6);
	EXPECT_TRUE(old->WorldPanning);
	FTexture *small = TexMan.FindTexture("SMALL", TEXUSE_Override);
	ASSERT_NE(small, nullptr);
	EXPECT_EQ(small->GetScaledWidth(), 4);
	EXPECT_EQ(small->GetScaledHeight(), 2);

	// A graphic of the sprite lump, as the 2D code makes one, beside the sprite itself.
	FTextureID spritegraphic = TexMan.AddTexture(FTexture::CreateTexture(Wads.CheckNumForName("SPRTA0", ns_sprites), TEXUSE_Graphic));
	FTextureID globgraphic = TexMan.CheckForTexture("GLOBPIC", TEXUSE_Graphic);
	FTextureID sprite = TexMan.CheckForTexture("SPRTA0", TEXUSE_Sprite);
	ASSERT_TRUE(spritegraphic.isValid() && globgraphic.isValid() && sprite.isValid());
	CaptureConsole([&] { TexMan.LoadTextureDefs(0, "LATER"); });
	EXPECT_EQ(TexMan[sprite]->GetWidth(), 16);
	EXPECT_EQ(TexMan[spritegraphic]->GetWidth(), 16);
	EXPECT_EQ(TexMan[globgraphic]->GetWidth(), 4);
}

TEST_F(CompositeTest, TexturesErrorsStopTheLoad)
{
	const char *bad[] = {
		"nonsense FOO, 8, 8",
		"walltexture T, 8, 8 { XScale 0 }",
		"walltexture T, 8, 8 { XScale 0.000001 }",
		"walltexture T, 8, 8 { Bogus }",
		"walltexture T, 8, 8 { Patch A, 0, 0 { rotate 45 } }",
		"walltexture T, 8, 8 { Patch A, 0, 0 { style sideways } }",
		// The translation tables read before the error are freed with the definition.
		"walltexture T, 8, 8 { Patch A, 0, 0 { Translation \"1:2=3:4\" } Patch A, 0, 0 { Translation \"1:2=3:4\" rotate 45 } }",
	};
	for (const char *text : bad)
	{
		TempDir d;
		MountWads(d, { BuildWad({ { "P_START", "" }, { "A", SolidPatch(4, 4, 1) }, { "P_END", "" }, { "TEXTURES", text } }) });
		EXPECT_THROW(TexMan.Init(), CRecoverableError) << text;
	}
}

TEST_F(CompositeTest, BlendedPartsComposeInTrueColour)
{
	// A copied grey 100 under a half-translucent grey 200 patch gives grey 150.
	Load({ { "P_START", "" }, { "G100", SolidPatch(2, 2, 100) }, { "G200", SolidPatch(2, 2, char(200)) }, { "P_END", "" },
		{ "TEXTURES", "walltexture MIXED, 2, 2 { Patch G100, 0, 0 Patch G200, 0, 0 { style translucent alpha 0.5 } }" } });
	FMultiPatchTexture *tex = Composite("MIXED");
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->GetFormat(), TEXFMT_BGRA);
	const BYTE *pix = tex->GetPixels();
	EXPECT_EQ(pix[0], RGB32k.RGB[150 >> 3][150 >> 3][150 >> 3]);

	FBitmap bmp;
	bmp.Create(2, 2);
	EXPECT_EQ(tex->CopyTrueColorPixels(&bmp, 0, 0), 0);
	EXPECT_EQ(bmp.GetPixels()[0], 150);
	EXPECT_EQ(bmp.GetPixels()[3], 255);
}

// On the grey ramp, palette index i is grey i: a multiplied grey of 128 halves each index, a
// grey of 128 mixed in at alpha 128 pulls each index towards 128; index 0 stays 0.
TEST_F(CompositeTest, BlendValuesStandForTheirRemaps)
{
	struct Case { uint32_t blend; int index, expect; };
	const Case cases[] = {
		{ 0xFF808080, 200, 100 }, { 0xFF808080, 100, 50 }, { 0xFF808080, 254, 127 },
		{ 0x80808080, 200, 163 }, { 0x80808080, 100, 114 }, { 0x80808080, 20, 74 },
		{ 0xFFFF0000, 255, ColorMatcher.Pick(0, 0, 0) },
	};
	for (const Case &c : cases)
	{
		BYTE work[256];
		memset(work, 0x55, sizeof(work));
		BYTE *map = FMultiPatchTexture::GetBlendMap(PalEntry(c.blend), work);
		ASSERT_EQ(map, work) << std::hex << c.blend;
		EXPECT_EQ(int(map[0]), 0) << std::hex << c.blend;
		EXPECT_EQ(int(map[c.index]), c.expect) << std::hex << c.blend << " at " << std::dec << c.index;
	}

	BYTE work[256];
	EXPECT_EQ(FMultiPatchTexture::GetBlendMap(PalEntry(0u), work), nullptr);
	EXPECT_EQ(FMultiPatchTexture::GetBlendMap(PalEntry(2u), work), DesaturateColormap[0]);
	EXPECT_EQ(FMultiPatchTexture::GetBlendMap(PalEntry(32u), work), DesaturateColormap[30]);
	if (SpecialColormaps.Size() > 0)
	{
		EXPECT_EQ(FMultiPatchTexture::GetBlendMap(PalEntry(33u), work), SpecialColormaps[0].Colormap);
	}
	EXPECT_EQ(FMultiPatchTexture::GetBlendMap(PalEntry(uint32_t(33 + SpecialColormaps.Size())), work), nullptr);
}

// A camera texture has no picture of its own to give: composites leave it out in 8 bits and in
// true colour.
TEST_F(CompositeTest, CameraPartsAreLeftOut)
{
	Load({ { "TEXTURES", "walltexture CAM, 4, 4 { Patch A, 0, 0 Patch B, 1, 1 }" } });
	FMultiPatchTexture *tex = Composite("CAM");
	ASSERT_NE(tex, nullptr);
	ASSERT_EQ(tex->GetNumParts(), 2);
	tex->GetPart(1).Texture->HasCanvas = true;
	EXPECT_EQ(Pixels(tex), std::string(16, '\x01'));

	FBitmap bmp;
	bmp.Create(4, 4);
	tex->CopyTrueColorPixels(&bmp, 0, 0);
	const BYTE *inside = bmp.GetPixels() + bmp.GetPitch() + 4;
	EXPECT_EQ(inside[0], bmp.GetPixels()[0]) << "the part under the camera is A's colour";
	EXPECT_EQ(inside[3], 255);
	tex->GetPart(1).Texture->HasCanvas = false;
}

TEST_F(CompositeTest, ReplacedPartsStayAliveForTheirComposite)
{
	// HIRESTEX remaps the patch B that a TEXTURES composite uses; the composite keeps drawing it
	// and the id of B names the new picture.
	Load({ { "TEXTURES", "walltexture USESB, 4, 4 { Patch B, 1, 1 }" },
		{ "HIRESTEX", "remap B NEWB" }, { "NEWB", SolidPatch(4, 4, 9) } });
	FMultiPatchTexture *tex = Composite("USESB");
	ASSERT_NE(tex, nullptr);
	FTexture *newb = TexMan.FindTexture("B", TEXUSE_Patch);
	ASSERT_NE(newb, nullptr);
	EXPECT_EQ(newb->GetWidth(), 4);
	EXPECT_EQ(newb->ScaleX, 2 * FRACUNIT);
	EXPECT_NE(tex->GetPart(0).Texture, newb);
	EXPECT_FALSE(tex->GetPart(0).Texture->Id.Exists());
	const char expect[16] = { 0, 0, 0, 0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0 };
	EXPECT_EQ(Pixels(tex), std::string(expect, 16));
}

TEST_F(CompositeTest, RemapAndDefineStatements)
{
	std::string out = Load({ { "TEXTURES",
		"remap NOSUCH A\n"
		"remap wall A NOLUMP\n"
		"remap A-TOO-LONG BIGA\n"
		"define BIGA force32bit 2 2\n"
		"define \"gfx/other.png\" 8 8\n" },
		{ "BIGA", SolidPatch(8, 8, 5) } });
	EXPECT_NE(out.find("Attempting to remap non-existent texture NOSUCH to A\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Attempting to remap texture A to non-existent lump NOLUMP\n"), std::string::npos) << out;
	// "A-TOO-LO" matches nothing; the 8-character cut is what is looked up.
	EXPECT_NE(out.find("Attempting to remap non-existent texture A-TOO-LO to BIGA\n"), std::string::npos) << out;

	// define replaced the graphic BIGA made from the global lump, at 2x2 world units.
	FTexture *biga = TexMan.FindTexture("BIGA", TEXUSE_Override);
	ASSERT_NE(biga, nullptr);
	EXPECT_EQ(biga->UseType, TEXUSE_Override);
	EXPECT_EQ(biga->GetScaledWidth(), 2);
	EXPECT_TRUE(biga->WorldPanning);
}

TEST_F(CompositeTest, ZeroSizedRecordsHandOutColumnsSafely)
{
	Load({ { "PNAMES", PNames }, { "TEXTURE1", BuildTextureLump({
		{ "FIRST", 8, 8, { { 0, 0, 0 } } },
		{ "NOWIDTH", 0, 8, { { 0, 0, 1 } } },
		{ "NOHEIGHT", 8, 0, { { 0, 0, 1 } } },
	}) } });
	for (const char *name : { "NOWIDTH", "NOHEIGHT" })
	{
		FMultiPatchTexture *tex = Composite(name);
		ASSERT_NE(tex, nullptr) << name;
		const FTexture::Span *spans = nullptr;
		EXPECT_NE(tex->GetColumn(5, &spans), nullptr) << name;
		ASSERT_NE(spans, nullptr) << name;
		EXPECT_EQ(spans[0].Length, 0) << name;
	}
}

// Each row: the game, its flags, a record and what the special cases of the games' data make of it.
TEST_F(CompositeTest, GameDataSpecialCasesTable)
{
	std::string full(256, '\x07');
	std::vector<std::vector<Post>> tallcols(2, { { 0, full } });
	const std::vector<ArchiveEntry> patches = {
		{ "P_START", "" }, { "S", SolidPatch(4, 128, 5) }, { "TALL", BuildPatch(2, 256, 0, 0, tallcols) }, { "P_END", "" },
		{ "PNAMES", BuildPNames({ "A", "B", "S", "TALL" }) },
	};
	struct Case
	{
		const char *what;
		int game, flags;
		TextureRecord record;
		int height, heightbits;
		std::vector<int> originy;
		bool redirect, tallsolid;
	};
	const Case cases[] = {
		{ "Umbrane sky", GAME_Umbrane, 0, { "SKY2", 4, 128, { { 0, 0, 0 } } }, 200, 8, { 0 }, false, false },
		{ "sky of another game", GAME_Tolm, 0, { "SKY2", 4, 128, { { 0, 0, 0 } } }, 128, 7, { 0 }, false, false },
		{ "Umbrane SKY4", GAME_Umbrane, 0, { "SKY4", 4, 128, { { 0, 0, 0 } } }, 128, 7, { 0 }, false, false },
		{ "Umbrane sky case comes first", GAME_Umbrane, 0, { "SKY1", 4, 128, { { 0, -8, 2 } } }, 200, 8, { -8 }, false, false },
		{ "Tolm SKY1", GAME_Tolm, 0, { "SKY1", 4, 128, { { 0, -8, 2 } } }, 128, 7, { 0 }, true, false },
		{ "Tolm SKY1, numbered maps", GAME_Tolm, GI_MAPxx, { "SKY1", 4, 128, { { 0, -8, 2 } } }, 128, 7, { -8 }, false, false },
		{ "Tolm BIGDOOR7", GAME_Tolm, 0, { "BIGDOOR7", 8, 128, { { 0, -4, 0 }, { 4, -4, 1 } } }, 128, 7, { 0, 0 }, false, false },
		{ "BIGDOOR7, one part elsewhere", GAME_Tolm, 0, { "BIGDOOR7", 8, 128, { { 0, -4, 0 }, { 4, -3, 1 } } }, 128, 7, { -4, -3 }, false, false },
		{ "tall, all parts at row 0", GAME_Tolm, 0, { "TALLTEX", 4, 256, { { 0, 0, 3 }, { 2, 0, 3 } } }, 256, 8, { 0, 0 }, false, true },
		{ "tall, one part at row 1", GAME_Tolm, 0, { "TALLTEX", 4, 256, { { 0, 0, 3 }, { 2, 1, 3 } } }, 256, 8, { 0, 1 }, false, false },
	};
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		gameinfo.flags = c.flags;
		std::vector<ArchiveEntry> lumps = patches;
		lumps.push_back({ "TEXTURE1", BuildTextureLump({ { "FIRST", 8, 8, { { 0, 0, 0 } } }, c.record }) });
		Load(lumps);
		FMultiPatchTexture *tex = Composite(c.record.name.c_str());
		ASSERT_NE(tex, nullptr) << c.what;
		EXPECT_EQ(tex->GetHeight(), c.height) << c.what;
		EXPECT_EQ(tex->HeightBits, c.heightbits) << c.what;
		EXPECT_EQ(tex->GetWidth(), c.record.width) << c.what;
		ASSERT_EQ(tex->GetNumParts(), int(c.originy.size())) << c.what;
		for (size_t i = 0; i < c.originy.size(); i++)
		{
			EXPECT_EQ(tex->GetPart(int(i)).OriginY, c.originy[i]) << c.what << ", part " << i;
		}
		EXPECT_EQ(tex->IsRedirect(), c.redirect) << c.what;
		EXPECT_EQ(!TexMan.FindTexture("TALL", TEXUSE_Patch)->Masked, c.tallsolid) << c.what;
	}
	gameinfo.flags = 0;
}

// Later archives add composites of the names earlier ones defined, and lookups find the newer;
// within one archive, TEXTURE2 does not repeat a TEXTURE1 name, and its first record is an
// ordinary wall that leaves the placeholder's size alone.
TEST_F(CompositeTest, DuplicatesAreSkippedOnlyWithinOneArchive)
{
	Load({ { "PNAMES", PNames },
		{ "TEXTURE1", BuildTextureLump({ { "FIRST", 16, 24, { { 0, 0, 0 } } }, { "SAME", 8, 8, { { 0, 0, 0 } } } }) },
		{ "TEXTURE2", BuildTextureLump({ { "T2FIRST", 32, 32, { { 0, 0, 1 } } }, { "same", 4, 4, { { 0, 0, 1 } } } }) } },
		{ BuildWad({ { "TEXTURE1", BuildTextureLump({ { "LATER", 4, 4, { { 0, 0, 2 } } }, { "SAME", 2, 2, { { 0, 0, 1 } } } }) } }) });
	FMultiPatchTexture *t2first = Composite("T2FIRST");
	ASSERT_NE(t2first, nullptr);
	EXPECT_EQ(t2first->UseType, TEXUSE_Wall);
	// The later archive's TEXTURE1 sized the placeholder last.
	EXPECT_EQ(TexMan.ByIndex(0)->GetWidth(), 4);

	int found = 0;
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		FTexture *tex = TexMan.ByIndex(i);
		if (tex->Name.CompareNoCase("SAME") != 0) continue;
		found++;
		EXPECT_TRUE(tex->GetWidth() == 8 || tex->GetWidth() == 2) << tex->GetWidth();
	}
	EXPECT_EQ(found, 2);
	FTextureID id = TexMan.CheckForTexture("SAME", TEXUSE_Wall);
	ASSERT_TRUE(id.isValid());
	EXPECT_EQ(TexMan.ByIndex(id.GetIndex())->GetWidth(), 2);
}

// A record that ends 18 bytes into itself, at the lump's end, cannot be a long-form record; the
// form test decides so without reading the two bytes beyond the lump.
TEST_F(CompositeTest, RecordCutAtTheLumpsEndIsShortForm)
{
	Load({ { "PNAMES", PNames }, { "TEXTURE1", BuildTextureLump({ { "FIRST", 8, 8, { { 0, 0, 0 } } } }) } });
	std::string lump(4 + 8 + 22 + 18, '\0');
	PutLE32(lump, 0, 2);
	PutLE32(lump, 4, 12);
	PutLE32(lump, 8, 34);
	memcpy(&lump[12], "LONGREC", 7);
	memcpy(&lump[34], "CUTREC", 6);
	// Exactly the lump's bytes, so that a read past them is a read outside the block.
	std::vector<BYTE> block(lump.begin(), lump.end());
	std::string out = CaptureConsole([&] {
		TexMan.AddTexturesLump(block.data(), int(block.size()), -1, Wads.CheckNumForName("PNAMES"), 0, false);
	});
	ASSERT_NE(Composite("CUTREC"), nullptr) << out;
	EXPECT_EQ(Composite("CUTREC")->GetNumParts(), 0);
	EXPECT_NE(out.find("Texture CUTREC is left without any patches\n"), std::string::npos) << out;
}
