// Pictures that simple level scripts put over the view: textures at positions in a 320x200
// screen, shown or hidden, addressed by their index. A level's pictures live in one picture
// manager, a HUD message on the status bar that draws them every frame and is saved with it.
#ifndef __T_QSPIC_H__
#define __T_QSPIC_H__

#include "hudmessages.h"
#include "tarray.h"
#include "textures.h"

struct FHudPic
{
	FHudPic() { texturenum.SetInvalid(); }

	FTextureID texturenum;	// invalid: a free slot
	int xpos = 0;
	int ypos = 0;
	bool draw = false;
};

class DHUDPicManager : public DHUDMessage
{
	DECLARE_CLASS(DHUDPicManager, DHUDMessage)
public:
	DHUDPicManager();
	void Serialize(FArchive &arc) override;
	void ResetText(const char *text) override;
	void DoDraw(int linenum, int x, int y, bool clean, int hudheight) override;

	TArray<FHudPic> piclist;
	float basetrans = 0.8f;
};

// The most pictures a level's scripts may hold at once.
enum { QS_MAX_HUDPICS = 4096 };

// The picture list of the level's manager, made on the first call in a level; null without a
// status bar.
TArray<FHudPic> *GetPicList();
// The first free slot (or a new one) with the texture at (x, y), hidden; its handle, or -1 when
// the list is full or there is no status bar.
int HU_GetQSPic(FTextureID texturenum, int xpos, int ypos);
// 0, or -1 for a handle out of range.
int HU_DeleteQSPic(int handle);
// 0, or -1 for a handle out of range or a free slot; the shown state stays.
int HU_ModifyQSPic(int handle, FTextureID texturenum, int xpos, int ypos);
// 0, or -1 for a handle out of range or a free slot.
int HU_QSDisplay(int handle, bool newval);

#endif
