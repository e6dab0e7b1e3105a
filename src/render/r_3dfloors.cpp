// 3D-floor heights and clip copies of the renderer.
#include "r_3dfloors.h"

#include <string.h>

#include "c_cvars.h"
#include "p_3dfloors.h"
#include "r_bsp.h"
#include "r_main.h"
#include "r_plane.h"
#include "errorexits.h"
#include "r_defs.h"

// 0 leaves 3D floors out of the BSP walk: no planes, sides or heights.
CVAR(Int, r_3dfloors, 1, 0);

F3DFloor *fakeFloor;
fixed_t fakeHeight;
fixed_t fakeAlpha;
int fakeActive;
fixed_t sclipBottom, sclipTop;
// A doubly linked list in rising order without duplicates: height_top is the lowest entry and
// height_cur the highest.
HeightEntry *height_top, *height_cur;
// Number of entries less one; -1 marks the empty list.
int height_max = -1;
// Chain of the clip copies in order of creation, which owns them until R_3D_ResetClip.
ClipCopy *clip_top, *clip_cur;
TArray<HeightStack> toplist;

// Takes the plane's height at the view position and ignores it unless it lies strictly between the
// sector's floor and ceiling. With 16 and 48 listed, adding 32 stops at 48 and links in before it,
// and height_max goes from 1 to 2.
void R_3D_AddHeight(secplane_t *add, sector_t *sec)
{
	fixed_t height = add->ZatPoint(viewx, viewy);
	if (height >= sec->CenterCeiling() || height <= sec->CenterFloor()) return;

	fakeActive = 1;
	if (height_max < 0)
	{
		height_top = height_cur = new HeightEntry{ height, nullptr, nullptr };
		height_max = 0;
		return;
	}
	HeightEntry *at = height_top;
	while (at != nullptr && at->height < height) at = at->nextEntry;
	if (at != nullptr)
	{
		if (at->height == height) return;
		HeightEntry *entry = new HeightEntry{ height, at->prevEntry, at };
		if (at->prevEntry != nullptr) at->prevEntry->nextEntry = entry;
		else height_top = entry;
		at->prevEntry = entry;
	}
	else
	{
		HeightEntry *entry = new HeightEntry{ height, height_cur, nullptr };
		height_cur->nextEntry = entry;
		height_cur = entry;
	}
	height_max++;
}

void R_3D_DeleteHeights()
{
	for (HeightEntry *entry = height_top; entry != nullptr;)
	{
		// Read before the entry is deleted.
		HeightEntry *next = entry->nextEntry;
		delete entry;
		entry = next;
	}
	height_top = height_cur = nullptr;
	height_max = -1;
}

// fakeFloor must be set first. It borrows the arrays of the copy, and may hold only one copy
// between two resets.
void R_3D_NewClip()
{
	ClipCopy *copy = new ClipCopy;
	memcpy(copy->floorClips, floorclip, sizeof(copy->floorClips));
	memcpy(copy->ceilingClips, ceilingclip, sizeof(copy->ceilingClips));
	copy->floor3D = fakeFloor;
	copy->nextCopy = nullptr;
	if (fakeFloor->floorclip != nullptr) I_FatalError("fakeFloor->floorclip == NULL");
	if (fakeFloor->ceilingclip != nullptr) I_FatalError("fakeFloor->ceilingclip == NULL");
	fakeFloor->floorclip = copy->floorClips;
	fakeFloor->ceilingclip = copy->ceilingClips;
	if (clip_top == nullptr) clip_top = copy;
	else clip_cur->nextCopy = copy;
	clip_cur = copy;
}

void R_3D_ResetClip()
{
	for (ClipCopy *copy = clip_top; copy != nullptr;)
	{
		ClipCopy *next = copy->nextCopy;
		if (copy->floor3D->floorclip == nullptr) I_FatalError("clip_cur->ffloor->floorclip != NULL");
		if (copy->floor3D->ceilingclip == nullptr) I_FatalError("clip_cur->ffloor->ceilingclip != NULL");
		// Cleared before the copy goes, so the floor keeps no pointer to freed arrays and
		// R_3D_NewClip accepts it again.
		copy->floor3D->floorclip = copy->floor3D->ceilingclip = nullptr;
		delete copy;
		copy = next;
	}
	clip_top = clip_cur = nullptr;
}

// Sets the current height list aside, so the skybox collects its own from empty. Calls nest and
// need a matching R_3D_LeaveSkybox.
void R_3D_EnterSkybox()
{
	toplist.Push(HeightStack{ height_top, height_cur, height_max });
	height_top = height_cur = nullptr;
	height_max = -1;
	CurrentSkybox++;
}

// Overwrites the skybox's list without freeing it, so R_3D_DeleteHeights has to come first.
void R_3D_LeaveSkybox()
{
	HeightStack hs = { nullptr, nullptr, -1 };
	toplist.Pop(hs);
	height_top = hs.height_top;
	height_cur = hs.height_cur;
	height_max = hs.height_max;
	CurrentSkybox--;
}
