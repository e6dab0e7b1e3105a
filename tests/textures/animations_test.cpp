// Animated textures: the frame shown at a given time for ranges, frame lists, random and
// oscillating animations, and the definitions of the ANIMATED and ANIMDEFS lumps.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

#include "engineerrors.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "gi.h"
#include "tables.h"
#include "textures.h"
#include "warptexture.h"
#include "v_video.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

// A game's pictures: four wall textures FOO1 to FOO4 (composites of one patch) and three flats,
// FLAT1 to FLAT3, all in one archive.
std::vector<ArchiveEntry> BaseLumps()
{
	std::vector<ArchiveEntry> lumps;
	lumps.push_back({ "P1", BuildPatch(2, 2, 0, 0, { { { 0, "ab" } }, { { 0, "cd" } } }) });
	lumps.push_back({ "PNAMES", BuildPNames({ "P1" }) });
	// The first texture of TEXTURE1 is the one that stands for no texture.
	std::vector<TextureRecord> records = { { "NOTEX", 2, 2, { { 0, 0, 0 } } } };
	for (const char *name : { "FOO1", "FOO2", "FOO3", "FOO4" })
	{
		records.push_back({ name, 2, 2, { { 0, 0, 0 } } });
	}
	lumps.push_back({ "TEXTURE1", BuildTextureLump(records) });
	lumps.push_back({ "F_START", "" });
	for (const char *name : { "FLAT1", "FLAT2", "FLAT3" })
	{
		lumps.push_back({ name, std::string(64 * 64, '\x10') });
	}
	lumps.push_back({ "F_END", "" });
	return lumps;
}

class AnimationTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetTestPalette();
		ASSERT_EQ(Define({}), "") << output;
	}
	void TearDown() override
	{
		TexMan.DeleteAll();
		Wads.DeleteAll();
	}

	FTextureID Id(const char *name, int use = TEXUSE_Wall) { return TexMan.CheckForTexture(name, use, 0); }
	// The id drawn in place of the named one.
	int Shown(const char *name, int use = TEXUSE_Wall)
	{
		return Id(TexMan(Id(name, use))->Name, use).GetIndex();
	}

	// Starts the texture manager on the game's pictures and these lumps; returns the error it
	// raised, "" when none, and the console output in output.
	std::string Define(const std::vector<ArchiveEntry> &extra)
	{
		TexMan.DeleteAll();
		Wads.DeleteAll();
		std::vector<ArchiveEntry> lumps = BaseLumps();
		lumps.insert(lumps.end(), extra.begin(), extra.end());
		MountWads(dir, { BuildWad(lumps) });
		std::string error;
		output = CaptureConsole([&] {
			try
			{
				TexMan.Init();
			}
			catch (CRecoverableError &e)
			{
				error = e.GetMessage() ? e.GetMessage() : "";
			}
		});
		return error;
	}

	TempDir dir;
	std::string output;
};

// An ANIMATED record.
std::string Animated(int kind, const char *last, const char *first, uint32_t speed)
{
	std::string r(23, '\0');
	r[0] = char(kind);
	strncpy(&r[1], last, 8);
	strncpy(&r[10], first, 8);
	for (int i = 0; i < 4; i++) r[19 + i] = char(speed >> (8 * i));
	return r;
}

TEST_F(AnimationTest, RangeTiming)
{
	FTextureID base = Id("FOO1");
	FAnimDef *anim = TexMan.AddSimpleAnim(base, 4, 100, 0);
	ASSERT_NE(anim, nullptr);
	TexMan.UpdateAnimations(1000);
	EXPECT_EQ(Shown("FOO1"), base.GetIndex()) << "the first update shows frame 0";
	EXPECT_EQ(Shown("FOO3"), base.GetIndex() + 2);
	TexMan.UpdateAnimations(1099);
	EXPECT_EQ(Shown("FOO1"), base.GetIndex()) << "one millisecond early";
	TexMan.UpdateAnimations(1100);
	EXPECT_EQ(Shown("FOO1"), base.GetIndex() + 1);
	// Every picture of the range cycles, ahead of the base by its place.
	EXPECT_EQ(Shown("FOO3"), base.GetIndex() + 3);
	EXPECT_EQ(Shown("FOO4"), base.GetIndex());
	TexMan.UpdateAnimations(999999);
	EXPECT_EQ(Shown("FOO1"), base.GetIndex() + 2) << "a late update shows only the next frame";

	// A range across use types is refused.
	EXPECT_EQ(TexMan.AddSimpleAnim(Id("FOO4"), 2, 100, 0), nullptr);
	// A later definition for the same base replaces the earlier one in its place.
	FAnimDef *again = TexMan.AddSimpleAnim(base, 2, 50, 0);
	ASSERT_EQ(TexMan.GetAnimations().Size(), 1u);
	EXPECT_EQ(TexMan.GetAnimations()[0], again);
}

TEST_F(AnimationTest, KindsStepAsDefined)
{
	struct Case { BYTE kind; int frames; std::vector<int> shown; } cases[] =
	{
		{ FAnimDef::AnimForward, 3, { 0, 1, 2, 0, 1 } },
		{ FAnimDef::AnimBackward, 3, { 0, 2, 1, 0, 2 } },
		{ FAnimDef::AnimOscillateUp, 4, { 0, 1, 2, 3, 2, 1, 0, 1 } },
		{ FAnimDef::AnimOscillateUp, 2, { 0, 1, 0, 1 } },
	};
	for (const Case &c : cases)
	{
		FAnimDef *anim = TexMan.AddSimpleAnim(Id("FOO1"), c.frames, 10, 0);
		ASSERT_NE(anim, nullptr);
		anim->AnimKind = c.kind;
		DWORD t = 1;
		for (size_t i = 0; i < c.shown.size(); i++, t += 10)
		{
			TexMan.UpdateAnimations(t);
			EXPECT_EQ(anim->CurrentFrame, c.shown[i]) << int(c.kind) << " step " << i;
		}
	}

	// Random never shows the same frame twice in a row; on two frames it alternates.
	for (int frames : { 2, 3 })
	{
		FAnimDef *anim = TexMan.AddSimpleAnim(Id("FOO1"), frames, 10, 0);
		anim->AnimKind = FAnimDef::AnimRandom;
		int last = -1;
		for (DWORD t = 1; t < 500; t += 10)
		{
			TexMan.UpdateAnimations(t);
			if (t > 1) EXPECT_NE(anim->CurrentFrame, last);
			last = anim->CurrentFrame;
		}
	}

	// A frame of no duration steps once per update instead of hanging.
	FAnimDef *zero = TexMan.AddSimpleAnim(Id("FOO1"), 3, 0, 0);
	TexMan.UpdateAnimations(5);
	TexMan.UpdateAnimations(5);
	EXPECT_EQ(zero->CurrentFrame, 1);
}

TEST_F(AnimationTest, FrameLists)
{
	TArray<FAnimDef::FAnimFrame> frames;
	frames.Push({ 10, 0, Id("FOO3") });
	frames.Push({ 20, 0, Id("FLAT2", TEXUSE_Flat) });
	TexMan.AddComplexAnim(Id("FOO1"), frames);
	TexMan.UpdateAnimations(1);
	EXPECT_EQ(Shown("FOO1"), Id("FOO3").GetIndex());
	TexMan.UpdateAnimations(11);
	EXPECT_EQ(TexMan(Id("FOO1"))->Name, FString("FLAT2"));
	TexMan.UpdateAnimations(30);
	EXPECT_EQ(TexMan(Id("FOO1"))->Name, FString("FLAT2")) << "the second frame lasts 20 ms";
	TexMan.UpdateAnimations(31);
	EXPECT_EQ(Shown("FOO1"), Id("FOO3").GetIndex());
}

TEST_F(AnimationTest, AnimatedLump)
{
	std::string lump = Animated(1, "FOO4", "FOO1", 8) + Animated(0, "FLAT1", "FLAT3", 8) +
		Animated(1, "FOO2", "FOO2", 8) + Animated(1, "NOPE", "FOO1", 8) + Animated(1, "FOO4", "FOO3", 8) +
		Animated(0, "NOPE", "FLAT2", 70000) + std::string(1, '\xff');
	ASSERT_EQ(Define({ { "ANIMATED", lump } }), "");
	EXPECT_NE(output.find("Animation FOO2 in ANIMATED has only one frame"), std::string::npos) << output;
	const TArray<FAnimDef *> &anims = TexMan.GetAnimations();
	ASSERT_EQ(anims.Size(), 3u);
	EXPECT_EQ(anims[0]->BaseId, Id("FOO1"));
	EXPECT_EQ(anims[0]->FrameCount, 4);
	EXPECT_EQ(anims[0]->Frames[0].MinTime, 228u);
	EXPECT_EQ(anims[0]->AnimKind, FAnimDef::AnimForward);
	EXPECT_TRUE(TexMan(Id("FOO1"))->NoDecals);
	// Written last to first: the same range, backward; the records after it are not.
	EXPECT_EQ(anims[1]->BaseId, Id("FLAT1", TEXUSE_Flat));
	EXPECT_EQ(anims[1]->AnimKind, FAnimDef::AnimBackward);
	// A record after a backward one is forward again.
	EXPECT_EQ(anims[2]->BaseId, Id("FOO3"));
	EXPECT_EQ(anims[2]->AnimKind, FAnimDef::AnimForward);
	// A warp's record needs its last name as well.
	EXPECT_EQ(TexMan.Texture(Id("FLAT2", TEXUSE_Flat))->WarpKind, 0);

	EXPECT_EQ(Define({ { "ANIMATED", Animated(1, "FOO4", "FOO1", 8) } }), "Tried to read past end of ANIMATED lump.");
	EXPECT_EQ(Define({ { "ANIMATED", Animated(1, "FOO4", "FOO1", 8).substr(0, 20) } }), "Tried to read past end of ANIMATED lump.");
}

TEST_F(AnimationTest, AnimDefs)
{
	ASSERT_EQ(Define({ { "ANIMDEFS",
		"flat FLAT1 range FLAT3 tics 8\n"
		"texture FOO2 allowdecals pic 1 tics 4 pic 3 rand 5 10 oscillate\n"
		"texture optional NOPE pic NOPE2 tics 1 pic NOPE3 tics 1\n"
		"switch SWITCH1 on pic SWITCH2 tics 0\n"
		"texture FOO4 range FOO3 tics 2\n" } }), "") << output;
	const TArray<FAnimDef *> &anims = TexMan.GetAnimations();
	ASSERT_EQ(anims.Size(), 3u);
	EXPECT_EQ(anims[0]->FrameCount, 3);
	EXPECT_EQ(anims[0]->Frames[0].MinTime, 228u);
	EXPECT_TRUE(anims[1]->IsFrameList);
	EXPECT_EQ(anims[1]->Frames[0].Picture, Id("FOO2"));
	EXPECT_EQ(anims[1]->Frames[1].Picture, Id("FOO4"));
	EXPECT_EQ(anims[1]->Frames[0].MinTime, 114u);
	EXPECT_EQ(anims[1]->Frames[1].MinTime, 142u);
	EXPECT_EQ(anims[1]->Frames[1].RandomTime, 285u - 142u);
	EXPECT_EQ(anims[1]->AnimKind, FAnimDef::AnimOscillateUp);
	EXPECT_FALSE(TexMan(Id("FOO2"))->NoDecals);
	// A backward range starts from its lower id.
	EXPECT_EQ(anims[2]->BaseId, Id("FOO3"));
	EXPECT_EQ(anims[2]->AnimKind, FAnimDef::AnimBackward);

	EXPECT_EQ(Define({ { "ANIMDEFS", "texture NOPE pic FOO1 tics 1 pic FOO2 tics 1\n" } }), "");
	EXPECT_NE(output.find("ANIMDEFS: Can't find NOPE"), std::string::npos);
	EXPECT_EQ(TexMan.GetAnimations().Size(), 0u);

	struct Case { const char *text; const char *error; } cases[] =
	{
		{ "texture FOO1 random oscillate pic 1 tics 1", "You cannot use \"random\" and \"oscillate\" together in a single animation." },
		{ "texture FOO1 pic 1 tics 1 range FOO2 tics 1", "You cannot use \"pic\" and \"range\" together in a single animation." },
		{ "texture FOO1 range FOO2 tics 1 range FOO3 tics 1", "You can only use one \"range\" per animation." },
		{ "texture FOO1 pic 1 tics 1", "Animation needs at least 2 frames" },
		{ "texture FOO1 pic 1 seconds 1", "Must specify a duration for animation frame" },
		{ "texture FOO1 pic NOPE tics 1", "Unknown texture NOPE" },
		{ "wobble FOO1", "Bad syntax." },
	};
	for (const Case &c : cases)
	{
		std::string error = Define({ { "ANIMDEFS", c.text } });
		EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
		EXPECT_NE(error.find("ANIMDEFS"), std::string::npos) << "the message names the script";
	}
}

}

namespace
{

// A frame number is counted from the animation's own picture; one too large for an integer does
// not wrap around to a small number that names an unrelated picture.
TEST_F(AnimationTest, HugeFrameNumbersNameNoOtherPicture)
{
	ASSERT_EQ(Define({ { "ANIMDEFS", "texture FOO1 pic 1 tics 1 pic 4294967298 tics 1\n" } }), "") << output;
	TexMan.UpdateAnimations(1000);
	TexMan.UpdateAnimations(2000);	// one tic on: the second frame
	EXPECT_NE(Shown("FOO1"), Id("FOO2").GetIndex()) << "4294967298 is not 2";
	EXPECT_EQ(Shown("FOO1"), Id("FOO1").GetIndex());
}

// Frame counts are 16-bit: a frame list or a switch state longer than that is refused, where it
// would otherwise wrap to a count of none (the update divides by it) or to a few frames.
TEST_F(AnimationTest, FrameCountsBeyondSixteenBitsAreRefused)
{
	struct Case { const char *head, *frame, *error; } cases[] =
	{
		{ "texture FOO1", " pic 1 tics 1", "Animation has more than 65535 frames" },
		{ "switch FOO1 on", " pic FOO2 tics 1", "Switch state has more than 65535 frames" },
	};
	for (const Case &c : cases)
	{
		for (int frames : { 65535, 65536 })
		{
			std::string text = c.head;
			for (int i = 0; i < frames; i++) text += c.frame;
			std::string error = Define({ { "ANIMDEFS", text + "\n" } });
			if (frames == 65535)
			{
				EXPECT_EQ(error, "") << c.head;
				continue;
			}
			EXPECT_NE(error.find(c.error), std::string::npos) << c.head << ": " << error;
		}
	}
	// The longest list runs.
	std::string text = "texture FOO1";
	for (int i = 0; i < 65535; i++) text += i % 2 ? " pic 2 tics 1" : " pic 1 tics 1";
	ASSERT_EQ(Define({ { "ANIMDEFS", text } }), "");
	ASSERT_EQ(TexMan.GetAnimations().Size(), 1u);
	EXPECT_EQ(TexMan.GetAnimations()[0]->FrameCount, 65535);
	TexMan.UpdateAnimations(1000);
	TexMan.UpdateAnimations(2000);
	EXPECT_EQ(Shown("FOO1"), Id("FOO2").GetIndex());
}

// A range of more ids than the 16-bit frame count holds makes no animation; it would wrap to a
// count of none, which the update divides by.
TEST_F(AnimationTest, RangesBeyondSixteenBitsMakeNoAnimation)
{
	std::vector<ArchiveEntry> flats = { { "F_START", "" } };
	char name[9];
	for (int i = 0; i < 65536; i++)
	{
		snprintf(name, sizeof(name), "E%05d", i);
		flats.push_back({ name, std::string(8, '\0') });
	}
	flats.push_back({ "F_END", "" });
	// The longer record comes second, where it would replace the first.
	flats.push_back({ "ANIMATED", Animated(0, "E65534", "E00000", 8) + Animated(0, "E65535", "E00000", 8) +
		std::string(1, '\xff') });
	ASSERT_EQ(Define(flats), "") << output;
	ASSERT_EQ(Id("E65535", TEXUSE_Flat) - Id("E00000", TEXUSE_Flat), 65535);
	ASSERT_EQ(TexMan.GetAnimations().Size(), 1u);
	EXPECT_EQ(TexMan.GetAnimations()[0]->FrameCount, 65535) << "only the range of 65535 ids";
	TexMan.UpdateAnimations(1000);
	TexMan.UpdateAnimations(2000);
	EXPECT_EQ(Shown("E00000", TEXUSE_Flat), Id("E00001", TEXUSE_Flat).GetIndex());
}

// An ANIMATED duration on a picture that is already a warp may be far beyond any frame's; its
// milliseconds saturate instead of wrapping round to a short frame.
TEST_F(AnimationTest, AnimatedDurationsSaturate)
{
	// 150323856 tics are 4294967314 ms, 18 ms past what 32 bits hold.
	std::string lump = Animated(0, "FLAT1", "FLAT1", 70000) + Animated(0, "FLAT3", "FLAT1", 150323856) +
		std::string(1, '\xff');
	ASSERT_EQ(Define({ { "ANIMATED", lump } }), "") << output;
	ASSERT_EQ(TexMan.Texture(Id("FLAT1", TEXUSE_Flat))->WarpKind, 2);
	ASSERT_EQ(TexMan.GetAnimations().Size(), 1u);
	EXPECT_EQ(TexMan.GetAnimations()[0]->FrameCount, 3);
	EXPECT_EQ(TexMan.GetAnimations()[0]->Frames[0].MinTime, 0xFFFFFFFFu);
}

TEST_F(AnimationTest, Warps)
{
	FTextureID id = Id("FLAT1", TEXUSE_Flat);
	FTexture *source = TexMan.Texture(id);
	FWarpTexture *warp = new FWarpTexture(source);
	TexMan.ReplaceTexture(id, warp, false);
	EXPECT_EQ(TexMan.Texture(id), warp);
	EXPECT_EQ(warp->GetWidth(), 64);
	EXPECT_EQ(warp->Name, FString("FLAT1"));

	r_FrameTime = 1000;
	const FTexture::Span *spans1, *spans2;
	const BYTE *col1 = warp->GetColumn(3, &spans1);
	const BYTE *col2 = warp->GetColumn(3, &spans2);
	EXPECT_EQ(col1, col2);
	EXPECT_EQ(spans1, spans2) << "made once within a tic";
	EXPECT_FALSE(warp->CheckModified());
	r_FrameTime = 1028;
	EXPECT_TRUE(warp->CheckModified());
	EXPECT_TRUE(warp->CheckModified()) << "it never remakes the image itself";
	warp->GetPixels();
	EXPECT_FALSE(warp->CheckModified());
	EXPECT_EQ(warp->GetColumn(64, nullptr), warp->GetColumn(0, nullptr));

	EXPECT_EQ(warp->GetRedirect(true), warp);
	EXPECT_EQ(warp->GetRedirect(false), source);
	EXPECT_EQ(warp->GetSourceLump(), source->GetSourceLump());

	// At speed 0 the distortion stands still.
	warp->SetSpeed(0);
	r_FrameTime = 5000;
	std::string a((const char *)warp->GetPixels(), 64 * 64);
	r_FrameTime = 9000;
	std::string b((const char *)warp->GetPixels(), 64 * 64);
	EXPECT_EQ(a, b);

	// The second style at time 0: pixel (0, 0) comes from (128 + d + d) & 63 in each direction.
	FTextureID flat2 = Id("FLAT2", TEXUSE_Flat);
	FWarp2Texture *warp2 = new FWarp2Texture(TexMan.Texture(flat2));
	TexMan.ReplaceTexture(flat2, warp2, false);
	EXPECT_EQ(warp2->WarpKind, 2);
	r_FrameTime = 0;
	const BYTE *pix = warp2->GetPixels();
	const BYTE *src = warp2->GetSource()->GetPixels();
	auto d = [](unsigned i) { return finesine[i & 8191] >> 15; };
	unsigned xt = unsigned(128 + d(900) + d(300)) & 63, yt = unsigned(128 + d(700) + d(1200)) & 63;
	EXPECT_EQ(pix[0], src[xt * 64 + yt]);
}

namespace
{

// A 1x1 picture with the size bits of an empty lump's image (1, not 0), over a buffer whose
// bytes past the picture hold 9: a warp must never read them.
class FGuardedTexture : public FTexture
{
public:
	FGuardedTexture() : Pixels("\x05" + std::string(64, '\x09'))
	{
		Width = Height = 1;
		WidthBits = HeightBits = 1;
		WidthMask = 0;
	}
	const BYTE *GetColumn(unsigned int, const Span **) override { return GetPixels(); }
	const BYTE *GetPixels() override { return (const BYTE *)Pixels.data(); }
	void Unload() override {}
	std::string Pixels;
};

}

// The size bits of an empty image promise two columns where there is one; the warp keeps within
// the single column it has at every time.
TEST(WarpTexture, StaysInsideASourceWhoseSizeBitsOvershoot)
{
	for (int kind = 1; kind <= 2; kind++)
	{
		FWarpTexture *warp = kind == 1 ? new FWarpTexture(new FGuardedTexture) : new FWarp2Texture(new FGuardedTexture);
		for (DWORD time = 0; time < 100 * 28; time += 28)
		{
			r_FrameTime = time;
			EXPECT_EQ(warp->GetPixels()[0], 5) << "style " << kind << " at " << time;
		}
		delete warp;
	}
	r_FrameTime = 0;
}

TEST_F(AnimationTest, CameraTextures)
{
	FCanvasTexture square("Cam", 256, 256);
	const BYTE *pix = square.GetPixels();
	ASSERT_NE(square.GetCanvas(), nullptr);
	EXPECT_EQ(pix, square.GetCanvas()->GetBuffer()) << "a square canvas is painted in place";
	EXPECT_EQ(pix[0], 0);
	EXPECT_EQ(pix[256 * 256 - 1], 255);
	EXPECT_EQ(square.Name, FString("Cam"));
	EXPECT_FALSE(square.CheckModified());
	square.SetUpdated();
	EXPECT_TRUE(square.CheckModified());
	EXPECT_FALSE(square.CheckModified());
	EXPECT_FALSE(square.bNeedsRender);
	square.GetColumn(0, nullptr);
	EXPECT_TRUE(square.bNeedsRender);

	FCanvasTexture wide("Wide", 128, 64);
	const BYTE *own = wide.GetPixels();
	EXPECT_NE(own, wide.GetCanvas()->GetBuffer()) << "other sizes have a buffer of their own";
	const FTexture::Span *spans;
	EXPECT_EQ(wide.GetColumn(130, &spans), own + 2 * 64);
	EXPECT_EQ(spans[0].Length, 64);
	wide.Unload();
	EXPECT_EQ(wide.GetCanvas(), nullptr);
	wide.GetPixels();
	EXPECT_NE(wide.GetCanvas(), nullptr);
}

// A camera texture of an odd number of pixels has one byte past the two halves of its placeholder:
// it is 0, whether the pixels are the canvas's own memory (a square) or a buffer of the texture's
// own, which the heap may hand over holding an earlier owner's bytes.
TEST_F(AnimationTest, OddCameraTexturesHaveNoStrayByte)
{
	struct Case { int w, h; } cases[] = { { 5, 5 }, { 9, 3 }, { 11, 5 }, { 33, 1 } };
	for (const Case &c : cases)
	{
		size_t n = size_t(c.w) * c.h;
		// Blocks of the buffers' size, left full of 0xCC for the next allocations to reuse.
		std::vector<BYTE *> used;
		for (int i = 0; i < 7; i++)
		{
			used.push_back(new BYTE[n]);
			memset(used.back(), 0xCC, n);
		}
		for (BYTE *p : used) delete[] p;
		FCanvasTexture cam("Odd", c.w, c.h);
		const BYTE *pix = cam.GetPixels();
		std::string expect = std::string(n / 2, '\0') + std::string(n / 2, '\xff') + std::string(1, '\0');
		EXPECT_EQ(std::string((const char *)pix, n), expect) << c.w << "x" << c.h;
	}
}

TEST_F(AnimationTest, AnimDefsWarpsCamerasAndDoors)
{
	std::string animated = Animated(0, "FLAT3", "FLAT3", 70000) + std::string(1, '\xff');
	ASSERT_EQ(Define({ { "ANIMATED", animated }, { "ANIMDEFS",
		"warp2 texture FOO1 2\n"
		"warp flat FLAT3 0.5 allowdecals\n"
		"warp flat NOSUCH\n"
		"cameratexture FLAT1 128 128\n"
		"cameratexture NEWCAM 256 256 fit 32 32 WorldPanning\n"
		"skyoffset NOSKY 10\n"
		"animatedDoor FOO2 opensound DoorOpen pic 1 pic 2 pic 3 pic FOO1 allowdecals\n"
		"animatedDoor FOO2 pic 1 allowdecals\n"
		"animatedDoor NODOOR pic NOPIC\n"
		"switch SW1 on pic SW2 tics 0\n" } }), "") << output;

	FTexture *foo1 = TexMan.Texture(Id("FOO1"));
	ASSERT_EQ(foo1->WarpKind, 2);
	EXPECT_TRUE(foo1->NoDecals);
	EXPECT_EQ(foo1->Name, FString("FOO1"));
	// ANIMATED made FLAT3 a second-style warp; the statement only sets its speed and decals.
	FTexture *flat3 = TexMan.Texture(Id("FLAT3", TEXUSE_Flat));
	EXPECT_EQ(flat3->WarpKind, 2);
	EXPECT_FALSE(flat3->NoDecals);

	FTexture *cam = TexMan.Texture(Id("FLAT1", TEXUSE_Flat));
	ASSERT_TRUE(cam->HasCanvas);
	EXPECT_EQ(cam->UseType, TEXUSE_Flat);
	EXPECT_EQ(cam->GetScaledWidth(), 64);
	FTextureID newcam = TexMan.CheckForTexture("NEWCAM", TEXUSE_Wall, 0);
	ASSERT_TRUE(newcam.isValid());
	EXPECT_EQ(TexMan.Texture(newcam)->GetScaledWidth(), 32);
	EXPECT_TRUE(TexMan.Texture(newcam)->WorldPanning);

	FDoorAnimation *door = TexMan.FindAnimatedDoor(Id("FOO2"));
	ASSERT_NE(door, nullptr);
	ASSERT_EQ(door->FrameCount, 4);
	EXPECT_EQ(door->Frames[1], Id("FOO3"));
	EXPECT_EQ(door->Frames[3], Id("FOO1"));
	EXPECT_EQ(door->OpenSound, FName("DoorOpen"));
	EXPECT_EQ(door->CloseSound, NAME_None);
	EXPECT_FALSE(TexMan.Texture(Id("FOO2"))->NoDecals);

	std::string error = Define({ { "ANIMDEFS", "animatedDoor FOO2 pic NOPIC\n" } });
	EXPECT_NE(error.find("Unknown texture NOPIC"), std::string::npos) << error;
	error = Define({ { "ANIMDEFS", "warp floor FOO1\n" } });
	EXPECT_NE(error.find("Bad syntax."), std::string::npos) << error;
}

}

namespace
{

// A SWITCHES record.
std::string SwitchRecord(const char *on, const char *off, int episode)
{
	std::string r(20, '\0');
	strncpy(&r[0], on, 8);
	strncpy(&r[9], off, 8);
	r[18] = char(episode & 255);
	r[19] = char(episode >> 8);
	return r;
}

TEST_F(AnimationTest, SwitchesLump)
{
	std::string lump = SwitchRecord("FOO1", "FOO2", 1) + SwitchRecord("FOO3", "FOO3", 2) +
		SwitchRecord("FOO3", "NOPE", 3) + SwitchRecord("FOO3", "FOO4", 3) + SwitchRecord("", "", 0) +
		SwitchRecord("FLAT1", "FLAT2", 1);
	ASSERT_EQ(Define({ { "SWITCHES", lump } }), "");
	EXPECT_NE(output.find("Switch FOO3 in SWITCHES has the same 'on' state"), std::string::npos);
	FSwitchDef *on = TexMan.FindSwitch(Id("FOO1"));
	ASSERT_NE(on, nullptr);
	EXPECT_EQ(on->FrameCount, 1);
	EXPECT_EQ(on->Frames[0].Picture, Id("FOO2"));
	ASSERT_NE(on->Pair, nullptr);
	EXPECT_EQ(on->Pair->StartTexture, Id("FOO2"));
	EXPECT_EQ(on->Pair->Frames[0].Picture, Id("FOO1"));
	EXPECT_NE(TexMan.FindSwitch(Id("FOO3")), nullptr) << "every episode's records count";
	EXPECT_EQ(TexMan.FindSwitch(Id("FLAT1", TEXUSE_Flat)), nullptr) << "records after the end are not read";

	// A lump without its end record ends where the lump does.
	ASSERT_EQ(Define({ { "SWITCHES", SwitchRecord("FOO1", "FOO2", 1) + "abc" } }), "");
	EXPECT_NE(TexMan.FindSwitch(Id("FOO1")), nullptr);
}

TEST_F(AnimationTest, AnimDefsSwitches)
{
	gameinfo.gametype = GAME_Tolm;
	ASSERT_EQ(Define({ { "ANIMDEFS",
		"switch FOO1 on sound SwitchOn pic FOO2 tics 5 pic FOO3 rand 10 5 off pic FOO1 tics 2 quest\n"
		"switch kestel FOO4 on pic FOO1 tics 1\n"
		"switch tolm 1 FLATX on pic NOPE tics 1\n"
		"switch NOPE on pic NOPE2 tics 1\n" } }), "") << output;
	FSwitchDef *on = TexMan.FindSwitch(Id("FOO1"));
	ASSERT_NE(on, nullptr);
	ASSERT_EQ(on->FrameCount, 2);
	EXPECT_EQ(on->Frames[0].MinTics, 5);
	EXPECT_EQ(on->Frames[1].MinTics, 5);
	EXPECT_EQ(on->Frames[1].RandomTics, 6);
	EXPECT_TRUE(on->IsQuest);
	EXPECT_EQ(on->Pair->StartTexture, Id("FOO3"));
	EXPECT_EQ(TexMan.FindSwitch(Id("FOO4")), nullptr) << "another game's switch";

	// Without an off state the switch shows its own picture again, with the on state's sound.
	ASSERT_EQ(Define({ { "ANIMDEFS", "switch tolm FOO1 on pic FOO2 tics 5\n" } }), "");
	on = TexMan.FindSwitch(Id("FOO1"));
	ASSERT_NE(on, nullptr);
	EXPECT_EQ(on->Pair->FrameCount, 1);
	EXPECT_EQ(on->Pair->Frames[0].Picture, Id("FOO1"));
	// The first game's switches apply in the fifth game as well, and in no other.
	for (int game : { GAME_Plim, GAME_Umbrane })
	{
		gameinfo.gametype = game;
		ASSERT_EQ(Define({ { "ANIMDEFS", "switch tolm FOO1 on pic FOO2 tics 5\n" } }), "");
		EXPECT_EQ(TexMan.FindSwitch(Id("FOO1")) != nullptr, game == GAME_Plim) << game;
	}
	gameinfo.gametype = GAME_Tolm;

	// An ANIMDEFS pair that SWITCHES defines again is replaced in place; one that ends elsewhere
	// stays in the list, found no more for its start.
	ASSERT_EQ(Define({ { "ANIMDEFS", "switch FOO1 on pic FOO3 tics 5\n" }, { "SWITCHES", SwitchRecord("FOO1", "FOO2", 1) + SwitchRecord("", "", 0) } }), "");
	on = TexMan.FindSwitch(Id("FOO1"));
	ASSERT_NE(on, nullptr);
	EXPECT_EQ(on->Frames[0].Picture, Id("FOO2"));
	ASSERT_NE(TexMan.FindSwitch(Id("FOO3")), nullptr);
	EXPECT_EQ(TexMan.FindSwitch(Id("FOO3"))->Frames[0].Picture, Id("FOO1"));
	EXPECT_EQ(TexMan.FindSwitch(FSetTextureID(-1)), nullptr) << "no id finds the superseded half";

	struct Case { const char *text; const char *error; } cases[] =
	{
		{ "switch FOO1 on pic FOO2 tics 1 on pic FOO3 tics 1", "Switch already has an on state" },
		{ "switch FOO1 on pic FOO2 tics 1 off pic FOO1 tics 1 off pic FOO1 tics 1", "Switch already has an off state" },
		{ "switch FOO1 on pic FOO2 seconds 1", "Must specify a duration for switch frame" },
		{ "switch FOO1 on sound A", "Switch state needs at least one frame" },
		{ "switch FOO1 on pic FOO1 tics 1", "The on state for switch FOO1 must end with a texture other than FOO1" },
	};
	for (const Case &c : cases)
	{
		std::string error = Define({ { "ANIMDEFS", c.text } });
		EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
	}
	gameinfo.gametype = 0;
}

}

namespace
{

std::string ReadResource(const std::string &path)
{
	FILE *f = fopen((std::string(TARVEL_TEST_DATA "/../../resources/") + path).c_str(), "rb");
	std::string text;
	if (f != nullptr)
	{
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
		fclose(f);
	}
	return text;
}

// The engine's own animation and switch tables read without a word of complaint, whether or not
// the game data holds their pictures.
TEST_F(AnimationTest, EngineTablesReadCleanly)
{
	for (const char *file : { "filter/game-TolmPlim/animdefs.txt", "filter/game-Umbrane/animdefs.txt",
		"filter/game-Sorvu/animdefs.txt" })
	{
		std::string text = ReadResource(file);
		ASSERT_FALSE(text.empty()) << file;
		EXPECT_EQ(Define({ { "ANIMDEFS", text } }), "") << file;
		EXPECT_EQ(output.find("ANIMDEFS"), std::string::npos) << output;
	}
}

}
