// The level's index of sector tags and line ids (see p_tags.h).

#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "c_dispatch.h"
#include "printing.h"

FTagManager tagManager;

// The mark of the (0, line) iterator form: the one back sector of a line, returned once.
static const int BACKSECTOR_SEARCH = int(0x80000000u);

// Positions of a pointer in its level array; -1 for null or a pointer outside the array.
static int SectorIndex(const sector_t *sector)
{
	if (sector == nullptr || sectors == nullptr || sector < sectors || sector >= sectors + numsectors) return -1;
	return int(sector - sectors);
}

static int LineIndex(const line_t *line)
{
	if (line == nullptr || lines == nullptr || line < lines || line >= lines + numlines) return -1;
	return int(line - lines);
}

void FTagManager::Clear()
{
	sectorTagList.Clear();
	sectorListStart.Clear();
	lineIdList.Clear();
	lineListStart.Clear();
	lastSectorTag.clear();
	lastLineId.clear();
	for (int i = 0; i < 256; i++)
	{
		tagHashHeads[i] = -1;
		idHashHeads[i] = -1;
	}
}

bool FTagManager::SectorHasTags(const sector_t *sector) const
{
	return SectorHasTags(SectorIndex(sector));
}

// -1 for a sector whose tags were removed, 0 for one that never had any.
int FTagManager::GetFirstSectorTag(const sector_t *sect) const
{
	int i = SectorIndex(sect);
	return SectorHasTags(i) ? sectorTagList[sectorListStart[i]].tag : 0;
}

// Whether the items of owner, which begin at start in a list laid out per owner, include tag.
static bool OwnerHasTag(const TArray<FTagItem> &list, unsigned start, int owner, int tag)
{
	for (unsigned ndx = start; ndx < list.Size() && list[ndx].owner == owner; ndx++)
	{
		if (list[ndx].tag == tag) return true;
	}
	return false;
}

bool FTagManager::SectorHasTag(int i, int tag) const
{
	return SectorHasTags(i) && OwnerHasTag(sectorTagList, sectorListStart[i], i, tag);
}

bool FTagManager::SectorHasTag(const sector_t *sector, int tag) const
{
	return SectorHasTag(SectorIndex(sector), tag);
}

bool FTagManager::LineHasID(int i, int id) const
{
	return LineHasIDs(i) && OwnerHasTag(lineIdList, lineListStart[i], i, id);
}

bool FTagManager::LineHasID(const line_t *line, int id) const
{
	return LineHasID(LineIndex(line), id);
}

// Adds one item to a list laid out per owner. The duplicate test looks from the owner's first item
// to the end of the list, which holds only this owner's items while callers add owners in a row.
// Items take a value only by being added here (removal turns it into -1), so while the value's last
// recorded item still holds it, that item is the value's last one in the list and answers the test
// alone; otherwise the list is walked.
static void AddTagItem(TArray<FTagItem> &list, TArray<int> &starts, std::unordered_map<int, unsigned> &last, int owner, int tag)
{
	if (owner < 0) return;
	while ((int)starts.Size() <= owner)
	{
		starts.Push(-1);
	}
	if (starts[owner] == -1)
	{
		starts[owner] = list.Size();
	}
	else
	{
		unsigned from = starts[owner];
		auto found = last.find(tag);
		if (tag != -1 && found != last.end() && list[found->second].tag == tag)
		{
			if (found->second >= from) return;
		}
		else if (tag == -1 || found != last.end())
		{
			for (unsigned i = from; i < list.Size(); i++)
			{
				if (list[i].tag == tag) return;
			}
		}
	}
	last[tag] = list.Size();
	FTagItem it = { owner, tag, -1 };
	list.Push(it);
}

void FTagManager::AddSectorTag(int sector, int tag)
{
	if (tag == 0) return;
	AddTagItem(sectorTagList, sectorListStart, lastSectorTag, sector, tag);
}

void FTagManager::AddLineID(int line, int id)
{
	if (id == -1) return;
	AddTagItem(lineIdList, lineListStart, lastLineId, line, id);
}

void FTagManager::RemoveSectorTags(int sect)
{
	if (SectorHasTags(sect))
	{
		unsigned ndx = sectorListStart[sect];
		while (ndx < sectorTagList.Size() && sectorTagList[ndx].owner == sect)
		{
			sectorTagList[ndx].owner = -1;
			sectorTagList[ndx].tag = -1;
			ndx++;
		}
	}
}

// Walking each list from the back makes every chain list its items in increasing list order.
static void HashList(TArray<FTagItem> &list, int *heads)
{
	FTagItem marker = { -1, -1, -1 };
	list.Push(marker);
	for (int i = 0; i < 256; i++)
	{
		heads[i] = -1;
	}
	for (int i = (int)list.Size() - 1; i >= 0; i--)
	{
		if (list[i].owner >= 0)
		{
			int bucket = list[i].tag & 255;
			list[i].next = heads[bucket];
			heads[bucket] = i;
		}
	}
}

void FTagManager::HashTags()
{
	HashList(sectorTagList, tagHashHeads);
	HashList(lineIdList, idHashHeads);
}

void FTagManager::DumpTags()
{
	for (unsigned i = 0; i < sectorTagList.Size(); i++)
	{
		Printf("Sector %d, tag %d\n", sectorTagList[i].owner, sectorTagList[i].tag);
	}
	for (unsigned i = 0; i < lineIdList.Size(); i++)
	{
		Printf("Line %d, ID %d\n", lineIdList[i].owner, lineIdList[i].tag);
	}
}

CCMD(dumptags)
{
	tagManager.DumpTags();
}

FSectorTagIterator::FSectorTagIterator(int tag, line_t *line)
{
	if (tag == 0)
	{
		searchTag = BACKSECTOR_SEARCH;
		position = (line == nullptr || line->backsector == nullptr) ? -1 : SectorIndex(line->backsector);
	}
	else
	{
		Init(tag);
	}
}

int FSectorTagIterator::Next()
{
	const TArray<FTagItem> &list = tagManager.sectorTagList;
	if (searchTag == BACKSECTOR_SEARCH)
	{
		int ret = position;
		position = -1;
		return ret;
	}
	if (searchTag != 0)
	{
		// Chains hold only live items; a position beyond the list (before hashing) ends the walk.
		while (position >= 0 && position < (int)list.Size() && list[position].tag != searchTag)
		{
			position = list[position].next;
		}
		if (position < 0 || position >= (int)list.Size()) return -1;
		int ret = list[position].owner;
		position = list[position].next;
		return ret;
	}
	while (position < numsectors && tagManager.SectorHasTags(position))
	{
		position++;
	}
	if (position >= numsectors) return -1;
	return position++;
}

int FSectorTagIterator::NextCompat(bool compat, int start)
{
	if (!compat) return Next();
	for (int i = start + 1; i < numsectors; i++)
	{
		if (tagManager.SectorHasTag(i, searchTag)) return i;
	}
	return -1;
}

int FLineIdIterator::Next()
{
	const TArray<FTagItem> &list = tagManager.lineIdList;
	while (position >= 0 && position < (int)list.Size() && list[position].tag != searchTag)
	{
		position = list[position].next;
	}
	if (position < 0 || position >= (int)list.Size()) return -1;
	int ret = list[position].owner;
	position = list[position].next;
	return ret;
}
