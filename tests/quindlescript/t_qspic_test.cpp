// Pictures of simple level scripts: handles taken, freed and reused, the argument and handle
// errors of the four built-ins, drawing in the 320x200 screen at 80 percent (and within the
// canvas's alpha limits whatever translucency a savegame holds), and the manager's save record.

#include <math.h>
#include <string.h>
#include <string>
#include <gtest/gtest.h>

#include "support/archivefile.h"
#include "support/canvas2d.h"
#include "support/scripttext.h"

#include "g_save.h"
#include "sbar.h"
#include "t_qspic.h"
#include "t_script.h"
#include "textures.h"
#include "v_video.h"

using namespace testsupport;

namespace
{

class QsPictures : public ::testing::Test
{
protected:
	void SetUp() override
	{
		InitScripts();
		SetColorTestPalette();
		// The texture manager's first entry stands for "no texture".
		if (!TexMan.CheckForTexture("QSFILLER", TEXUSE_Any).isValid())
		{
			TexMan.AddTexture(new TestTexture({ { 1 } }, "QSFILLER"));
		}
		if (!TexMan.CheckForTexture("QSPICA", TEXUSE_Any).isValid())
		{
			TexMan.AddTexture(new TestTexture(std::vector<std::vector<BYTE>>(4, std::vector<BYTE>(4, BYTE(231))), "QSPICA"));
			TexMan.AddTexture(new TestTexture(std::vector<std::vector<BYTE>>(2, std::vector<BYTE>(2, BYTE(30))), "QSPICB"));
		}
		saved = StatusBar;
		StatusBar = new DBaseStatusBar(0);
	}
	void TearDown() override
	{
		StatusBar->Destroy();
		StatusBar = saved;
	}
	FHudPic &Pic(int handle)
	{
		return (*GetPicList())[handle];
	}
	DBaseStatusBar *saved = nullptr;
};

TEST_F(QsPictures, HandlesAreTakenFreedAndReused)
{
	EXPECT_EQ(Eval("newhupic(\"QSPICA\", 10, 20)"), "int:0");
	EXPECT_EQ(Eval("createpic(\"QSPICB\", 30, 40)"), "int:1");
	EXPECT_EQ(Pic(0).xpos, 10);
	EXPECT_EQ(Pic(0).ypos, 20);
	EXPECT_FALSE(Pic(0).draw) << "a new picture is hidden";
	EXPECT_EQ(Eval("deletehupic(0)"), "int:0");
	EXPECT_EQ(Eval("newhupic(\"QSPICB\", 1, 2)"), "int:0") << "the freed slot first";
	EXPECT_EQ(Eval("newhupic(\"QSPICA\", 1, 2)"), "int:2");

	// A name that matches nothing takes a slot that the next picture may take again.
	EXPECT_EQ(Eval("newhupic(\"NOSUCHPIC\", 0, 0)"), "int:3");
	EXPECT_EQ(Eval("modifyhupic(3, \"QSPICA\", 5, 6)"), "error:modifyhypic: invalid sfpic handle 3");
	EXPECT_EQ(Eval("newhupic(\"QSPICA\", 0, 0)"), "int:3");

	// The manager is one message on the bar, made once.
	int managers = 0;
	for (DHUDMessage *msg = StatusBar->MessageLayers[0]; msg != nullptr; msg = msg->Next)
	{
		managers += msg->IsKindOf(RUNTIME_CLASS(DHUDPicManager));
	}
	EXPECT_EQ(managers, 1);
}

TEST_F(QsPictures, ShowingModifyingAndTheirErrors)
{
	ASSERT_EQ(Eval("newhupic(\"QSPICA\", 10, 20)"), "int:0");
	struct Case
	{
		const char *expr;
		const char *result;
		int shown;		// -1: not checked
	};
	const Case cases[] = {
		{ "sethupicdisplay(0, 7)", "int:0", 1 },
		{ "setpicvisible(0, 0)", "int:0", 0 },
		{ "sethupicdisplay(0, 1)", "int:0", 1 },
		{ "sethupicdisplay(0, -3)", "int:0", 0 },
		{ "sethupicdisplay(5, 1)", "error:sethupicdisplay: invalid pic handle 5", -1 },
		{ "sethupicdisplay(-1, 1)", "error:sethupicdisplay: invalid pic handle -1", -1 },
		{ "sethupicdisplay(0)", "error:sethupicdisplay: invalud number of arguments", -1 },
		{ "sethupicdisplay(0, 1, 2)", "error:sethupicdisplay: invalud number of arguments", -1 },
		{ "modifyhupic(0, \"QSPICA\", 1)", "error:modifyhupic: invalid number of arguments", -1 },
		{ "modifyhupic(0, \"QSPICA\", 1, 2, 3)", "error:modifyhupic: invalid number of arguments", -1 },
		{ "modifyhupic(9, \"QSPICA\", 1, 2)", "error:modifyhypic: invalid sfpic handle 9", -1 },
		{ "deletehupic(9)", "error:deletehupic: Invalid sfpic handle: 9", -1 },
		{ "deletehupic()", "error:Insufficient parameters for 'deletehupic'", -1 },
		{ "newhupic(\"QSPICA\", 1)", "error:Insufficient parameters for 'newhupic'", -1 },
	};
	for (const Case &c : cases)
	{
		std::string got = Eval(c.expr);
		// Built-ins without a result leave the expression's value as it was.
		if (strncmp(c.result, "error:", 6) == 0)
		{
			EXPECT_EQ(got, c.result) << c.expr;
		}
		else
		{
			EXPECT_EQ(got.rfind("error:", 0), std::string::npos) << c.expr << " " << got;
		}
		if (c.shown >= 0)
		{
			EXPECT_EQ(Pic(0).draw, c.shown != 0) << c.expr;
		}
	}
	EXPECT_EQ(Eval("modifypic(0, \"QSPICB\", 50, 60)").rfind("error:", 0), std::string::npos);
	EXPECT_EQ(Pic(0).xpos, 50);
	EXPECT_EQ(Pic(0).ypos, 60);
	EXPECT_FALSE(Pic(0).draw) << "modifying keeps the shown state";
	EXPECT_EQ(Pic(0).texturenum, TexMan.CheckForTexture("QSPICB", TEXUSE_Any));
	Eval("deletehupic(0)");
	EXPECT_EQ(Eval("sethupicdisplay(0, 1)"), "error:sethupicdisplay: invalid pic handle 0") << "a deleted handle";
}

// A shown picture at (160, 100) of the 320x200 screen lands in the middle of any screen, scaled,
// at 80 percent; a hidden one is not drawn.
TEST_F(QsPictures, ShownPicturesAreDrawnInTheVirtualScreenAtEightyPercent)
{
	struct Case
	{
		int w, h;
	};
	for (Case c : { Case{ 320, 200 }, Case{ 640, 400 } })
	{
		SCOPED_TRACE(c.w);
		ScopedScreen scr(c.w, c.h);
		scr->Clear(0, 0, c.w, c.h, 0, 0);
		int a = HU_GetQSPic(TexMan.CheckForTexture("QSPICA", TEXUSE_Any), 160, 100);
		int b = HU_GetQSPic(TexMan.CheckForTexture("QSPICB", TEXUSE_Any), 0, 0);
		HU_QSDisplay(a, true);
		StatusBar->DrawTopStuff(HUD_StatusBar);
		int scale = c.w / 320;
		const BYTE *buf = scr->GetBuffer();
		int pitch = scr->GetPitch();
		BYTE inside = buf[(c.h / 2) * pitch + c.w / 2];
		EXPECT_NE(inside, 0);
		EXPECT_NE(inside, 231) << "translucent, not the solid colour";
		EXPECT_EQ(buf[(c.h / 2 + 4 * scale - 1) * pitch + c.w / 2 + 4 * scale - 1], inside);
		EXPECT_EQ(buf[(c.h / 2 + 4 * scale) * pitch + c.w / 2], 0);
		EXPECT_EQ(buf[(c.h / 2 - 1) * pitch + c.w / 2], 0);
		EXPECT_EQ(buf[0], 0) << "the hidden picture";
		HU_DeleteQSPic(a);
		HU_DeleteQSPic(b);
	}
}

// The translucency comes back from savegames as any float: above 1.0 the canvas limits it to
// opaque, and nothing out of range or not a number may reach the integer alpha unchecked.
TEST_F(QsPictures, AnyStoredTranslucencyDrawsWithinTheCanvasLimits)
{
	enum Look { Hidden, Translucent, Opaque };
	struct Case
	{
		float trans;
		Look look;
	};
	const Case cases[] = {
		{ 0.8f, Translucent },
		{ 1.0f, Opaque },
		{ 2.0f, Opaque },
		{ 1e30f, Opaque },
		{ INFINITY, Opaque },
		{ 0.0f, Hidden },
		{ -1e30f, Hidden },
		{ -INFINITY, Hidden },
		{ NAN, Hidden },
	};
	ScopedScreen scr(320, 200);
	int a = HU_GetQSPic(TexMan.CheckForTexture("QSPICA", TEXUSE_Any), 160, 100);
	HU_QSDisplay(a, true);
	DHUDMessage *first = StatusBar->MessageLayers[0];
	DHUDPicManager *manager = static_cast<DHUDPicManager *>(first);
	ASSERT_NE(manager, nullptr);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.trans);
		scr->Clear(0, 0, 320, 200, 0, 0);
		manager->basetrans = c.trans;
		StatusBar->DrawTopStuff(HUD_StatusBar);
		BYTE inside = scr->GetBuffer()[100 * scr->GetPitch() + 160];
		Look look = inside == 0 ? Hidden : inside == 231 ? Opaque : Translucent;
		EXPECT_EQ(look, c.look);
	}
}

// A script that makes pictures in a loop cannot grow the list without end, and a savegame that
// claims more pictures than a script could make is refused before anything is allocated.
TEST_F(QsPictures, ThePictureCountIsBounded)
{
	FTextureID tex = TexMan.CheckForTexture("QSPICA", TEXUSE_Any);
	for (int i = 0; i < QS_MAX_HUDPICS; ++i)
	{
		ASSERT_EQ(HU_GetQSPic(tex, i, 0), i);
	}
	EXPECT_EQ(Eval("newhupic(\"QSPICA\", 1, 2)"), "int:-1") << "the list is full";
	EXPECT_EQ(HU_DeleteQSPic(7), 0);
	EXPECT_EQ(Eval("newhupic(\"QSPICA\", 1, 2)"), "int:7") << "a freed slot is still taken";

	int savedVersion = SaveVersion;
	SaveVersion = SAVEVER;
	DHUDMessage *first = StatusBar->MessageLayers[0];
	DHUDPicManager *manager = static_cast<DHUDPicManager *>(first);
	DHUDPicManager *loaded = new DHUDPicManager;
	Bytes full = Store([&](FArchive &arc) { manager->Serialize(arc); });
	EXPECT_EQ(LoadError(full, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error");
	EXPECT_EQ(loaded->piclist.Size(), unsigned(QS_MAX_HUDPICS));
	manager->piclist.Push(FHudPic());
	Bytes over = Store([&](FArchive &arc) { manager->Serialize(arc); });
	EXPECT_EQ(LoadError(over, [&](FArchive &arc) { loaded->Serialize(arc); }),
		"The archive holds 4097 script pictures; at most 4096 are possible\n");
	loaded->Destroy();
	SaveVersion = savedVersion;
}

TEST_F(QsPictures, TheManagerTravelsInSavegames)
{
	int savedVersion = SaveVersion;
	SaveVersion = SAVEVER;
	HU_GetQSPic(TexMan.CheckForTexture("QSPICA", TEXUSE_Any), 1, 2);
	int b = HU_GetQSPic(TexMan.CheckForTexture("QSPICB", TEXUSE_Any), 3, 4);
	HU_QSDisplay(b, true);
	HU_GetQSPic(TexMan.CheckForTexture("QSPICA", TEXUSE_Any), 5, 6);
	HU_DeleteQSPic(2);
	DObject *manager = StatusBar->MessageLayers[0];
	ASSERT_NE(manager, nullptr);
	Bytes bytes = Store([&](FArchive &arc) { arc << manager; });
	DObject *loaded = nullptr;
	Load(bytes, [&](FArchive &arc) { arc << loaded; });
	ASSERT_NE(loaded, nullptr);
	ASSERT_TRUE(loaded->IsA(RUNTIME_CLASS(DHUDPicManager)));
	DHUDPicManager *back = static_cast<DHUDPicManager *>(loaded);
	ASSERT_EQ(back->piclist.Size(), 3u);
	EXPECT_FLOAT_EQ(back->basetrans, 0.8f);
	EXPECT_EQ(back->NumLines, 1);
	EXPECT_EQ(back->HoldTics, 0);
	const DHUDPicManager *orig = static_cast<DHUDPicManager *>(manager);
	for (unsigned i = 0; i < 3; ++i)
	{
		EXPECT_EQ(back->piclist[i].xpos, orig->piclist[i].xpos);
		EXPECT_EQ(back->piclist[i].ypos, orig->piclist[i].ypos);
		EXPECT_EQ(back->piclist[i].draw, orig->piclist[i].draw);
		EXPECT_EQ(back->piclist[i].texturenum.isValid(), orig->piclist[i].texturenum.isValid());
	}
	EXPECT_EQ(back->piclist[1].texturenum, TexMan.CheckForTexture("QSPICB", TEXUSE_Any));
	back->Destroy();
	SaveVersion = savedVersion;
}

}
