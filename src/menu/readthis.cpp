// The help screens opened by menu_help: the info pages of the game information cross-faded one
// after the other, or the current map's own help picture.

#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "menu.h"
#include "textures.h"
#include "v_video.h"

// Shows one full-screen help picture at a time and closes after the last. Enter or a mouse click
// moves page on and restarts pageTic; Drawer turns the tics since then into the opacity of the new
// page over the previous one. A level with its own help picture skips the sequence, so the next
// Enter closes the menu.
IMPLEMENT_CLASS(DReadThisMenu)

enum { PAGE_FADE_TICS = 11 };

DReadThisMenu::DReadThisMenu(DMenu *parent)
	: DMenu(parent), page(1), pageTic(gametic)
{
}

// The map's own help picture name, or null.
static const char *MapHelpPicture()
{
	if (level.info != nullptr && level.info->F1Pic.IsNotEmpty())
	{
		return level.info->F1Pic.GetChars();
	}
	return nullptr;
}

// The texture of info page number index (from 0), or null.
static FTexture *InfoPage(int index)
{
	if (index < 0 || unsigned(index) >= gameinfo.InfoPages.Size())
	{
		return nullptr;
	}
	FTextureID id = TexMan.CheckForTexture(gameinfo.InfoPages[index].GetChars(), TEXUSE_Graphic, TEXFIND_AnyType);
	return id.isValid() ? TexMan[id] : nullptr;
}

// Ramps from 0 to 65536, which is fully opaque: 5 tics after a page change it is 5 * 65536 / 11 =
// 29789. The 64-bit product cannot overflow before the clamp, however long a page stays open.
int DReadThisMenu::Opacity() const
{
	int64_t alpha = int64_t(gametic - pageTic) * 65536 / PAGE_FADE_TICS;
	if (alpha > 65536) alpha = 65536;
	if (alpha < 0) alpha = 0;
	return int(alpha);
}

void DReadThisMenu::Drawer()
{
	FTexture *current = nullptr;
	FTexture *previous = nullptr;
	const char *own = MapHelpPicture();
	if (own != nullptr)
	{
		// With page held at 1 there is no previous picture to fade from. If the name has no
		// texture, the first info page is drawn instead.
		page = 1;
		FTextureID id = TexMan.CheckForTexture(own, TEXUSE_Graphic, TEXFIND_AnyType);
		if (id.isValid())
		{
			current = TexMan[id];
		}
	}
	if (current == nullptr)
	{
		current = InfoPage(page - 1);
	}
	if (page > 1)
	{
		previous = InfoPage(page - 2);
	}
	screen->Dim(0, 1.0f, 0, 0, screen->GetWidth(), screen->GetHeight());
	int alpha = Opacity();
	if (alpha < 65536 && previous != nullptr)
	{
		screen->DrawTexture(previous, 0, 0, DrawTag_Masked, false, DrawTag_FillScreen, true, DrawTag_End);
	}
	if (current != nullptr)
	{
		screen->DrawTexture(current, 0, 0, DrawTag_Masked, false, DrawTag_FillScreen, true, DrawTag_Alpha, alpha,
			DrawTag_End);
	}
}

bool DReadThisMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if (mkey == MenuKeyEnter)
	{
		M_MenuSound("menu/choose");
		page++;
		pageTic = gametic;
		// page counts from 1, so with two info pages the second Enter makes it 3 and closes.
		if (MapHelpPicture() != nullptr || page > int(gameinfo.InfoPages.Size()))
		{
			Close();
		}
		return true;
	}
	return Super::MenuEvent(mkey, fromcontroller);
}

bool DReadThisMenu::MouseEvent(int type, int x, int y)
{
	if (type == MouseClick)
	{
		return MenuEvent(MenuKeyEnter, true);
	}
	return false;
}

bool DReadThisMenu::DimAllowed()
{
	return false;
}
