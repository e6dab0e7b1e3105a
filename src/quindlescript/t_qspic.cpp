// The simple level scripts' pictures over the view and their manager.

#include "t_qspic.h"

#include "farchive.h"
#include "sbar.h"
#include "v_font.h"
#include "v_video.h"
#include "basictypes.h"
#include "errorexits.h"

IMPLEMENT_CLASS(DHUDPicManager)

// The manager's id on the status bar's top layer: the highest below the reserved one, so that it
// is drawn under every other message there.
static const uint32_t PicManagerId = 0xFFFFFFFEu;

DHUDPicManager::DHUDPicManager()
	: DHUDMessage(SmallFont, "", 0, 0, 0, 0, CR_UNTRANSLATED, 0)
{
	// One line, so that the message's drawing calls DoDraw once a frame.
	NumLines = 1;
	HoldTics = 0;
	basetrans = 0.8f;
}

void DHUDPicManager::ResetText(const char *text)
{
	DHUDMessage::ResetText(text);
	NumLines = 1;
}

void DHUDPicManager::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	DWORD count = piclist.Size();
	arc << count << basetrans;
	if (arc.IsLoading())
	{
		if (count > DWORD(QS_MAX_HUDPICS))
		{
			I_Error("The archive holds %u script pictures; at most %d are possible\n", unsigned(count),
				int(QS_MAX_HUDPICS));
		}
		piclist.Resize(count);
	}
	for (unsigned i = 0; i < piclist.Size(); ++i)
	{
		arc << piclist[i].xpos << piclist[i].ypos << piclist[i].draw << piclist[i].texturenum;
	}
	NumLines = 1;
}

// The alpha of the pictures in 16.16. The translucency comes from savegames as any float, and
// one out of range or not a number has no integer value: the canvas limits alpha to 0..1 anyway.
static int PictureAlpha(float trans)
{
	if (!(trans > 0.f))
	{
		return 0;
	}
	return trans >= 1.f ? 65536 : int(trans * 65536.f);
}

void DHUDPicManager::DoDraw(int, int, int, bool, int)
{
	if (screen == nullptr)
	{
		return;
	}
	int alpha = PictureAlpha(basetrans);
	for (unsigned i = 0; i < piclist.Size(); ++i)
	{
		const FHudPic &pic = piclist[i];
		if (!pic.texturenum.isValid() || !pic.draw)
		{
			continue;
		}
		FTexture *tex = TexMan[pic.texturenum];
		if (tex != nullptr)
		{
			screen->DrawTexture(tex, pic.xpos, pic.ypos, DrawTag_Virtual320x200, true, DrawTag_Alpha, alpha, DrawTag_End);
		}
	}
}

TArray<FHudPic> *GetPicList()
{
	if (StatusBar == nullptr)
	{
		return nullptr;
	}
	for (DHUDMessage *msg = StatusBar->MessageLayers[DBaseStatusBar::HUDMSGLayer_OverHUD]; msg != nullptr; msg = msg->Next)
	{
		if (msg->Id == PicManagerId && msg->IsKindOf(RUNTIME_CLASS(DHUDPicManager)))
		{
			return &static_cast<DHUDPicManager *>(msg)->piclist;
		}
	}
	DHUDPicManager *manager = new DHUDPicManager;
	StatusBar->AttachMessage(manager, PicManagerId);
	return &manager->piclist;
}

int HU_GetQSPic(FTextureID texturenum, int xpos, int ypos)
{
	TArray<FHudPic> *list = GetPicList();
	if (list == nullptr)
	{
		return -1;
	}
	unsigned i;
	for (i = 0; i < list->Size(); ++i)
	{
		if (!(*list)[i].texturenum.isValid()) break;
	}
	if (i == list->Size())
	{
		if (i >= unsigned(QS_MAX_HUDPICS))
		{
			return -1;
		}
		list->Push(FHudPic());
	}
	FHudPic &pic = (*list)[i];
	pic.texturenum = texturenum;
	pic.xpos = xpos;
	pic.ypos = ypos;
	pic.draw = false;
	return int(i);
}

int HU_DeleteQSPic(int handle)
{
	TArray<FHudPic> *list = GetPicList();
	if (list == nullptr || unsigned(handle) >= list->Size())
	{
		return -1;
	}
	(*list)[handle].texturenum.SetInvalid();
	return 0;
}

int HU_ModifyQSPic(int handle, FTextureID texturenum, int xpos, int ypos)
{
	TArray<FHudPic> *list = GetPicList();
	if (list == nullptr || unsigned(handle) >= list->Size() || !(*list)[handle].texturenum.isValid())
	{
		return -1;
	}
	FHudPic &pic = (*list)[handle];
	pic.texturenum = texturenum;
	pic.xpos = xpos;
	pic.ypos = ypos;
	return 0;
}

int HU_QSDisplay(int handle, bool newval)
{
	TArray<FHudPic> *list = GetPicList();
	if (list == nullptr || unsigned(handle) >= list->Size() || !(*list)[handle].texturenum.isValid())
	{
		return -1;
	}
	(*list)[handle].draw = newval;
	return 0;
}
