// The level's index of sector tags and line ids. The map loaders add tags and ids while they read
// the map, line grouping hashes them once, and from then on play asks which sectors carry a tag
// and which lines carry an id. The tagged iterators read the hash chains, so they give results
// only after HashTags; the rule a caller must not break is that all tags of one sector (ids of
// one line) are added in a row, owners in increasing order, as the map loaders do.
#ifndef __P_TAGS_H__
#define __P_TAGS_H__

#include <stdint.h>
#include <unordered_map>
#include "tarray.h"

struct sector_t;
struct line_t;

// One tag of a sector or one id of a line, linked into its hash chain. A removed item and the
// end marker have owner and tag -1.
struct FTagItem
{
	int owner;
	int tag;
	int next;
};

class FSectorTagIterator;
class FLineIdIterator;

class FTagManager
{
	friend class FSectorTagIterator;
	friend class FLineIdIterator;

	TArray<FTagItem> sectorTagList;
	TArray<FTagItem> lineIdList;
	TArray<int> sectorListStart;	// per sector: its first item, -1 none; may be shorter than the sector count
	TArray<int> lineListStart;
	int tagHashHeads[256];
	int idHashHeads[256];
	// Per list: each value's last position, so that the duplicate test of a new item need not
	// walk the owner's items (a text map may give one owner thousands).
	std::unordered_map<int, unsigned> lastSectorTag;
	std::unordered_map<int, unsigned> lastLineId;

public:
	FTagManager() { Clear(); }

	void Clear();

	// An index below 0 or beyond the start table has no tags.
	bool SectorHasTags(int sect) const
	{
		return sect >= 0 && sect < (int)sectorListStart.Size() && sectorListStart[sect] >= 0;
	}
	bool SectorHasTags(const sector_t *sector) const;
	bool LineHasIDs(int line) const
	{
		return line >= 0 && line < (int)lineListStart.Size() && lineListStart[line] >= 0;
	}
	int GetFirstSectorTag(const sector_t *sect) const;
	bool SectorHasTag(int sector, int tag) const;
	bool SectorHasTag(const sector_t *sector, int tag) const;

	bool LineHasID(int line, int id) const;
	bool LineHasID(const line_t *line, int id) const;

	// Tag 0 and a tag the sector has already add nothing.
	void AddSectorTag(int sector, int tag);
	// Id -1 and an id the line has already add nothing; id 0 is a real id.
	void AddLineID(int line, int id);
	// Appends the end markers and builds both hash tables. Run once, after every tag is in.
	void HashTags();
	// Turns the sector's items into removed items. The sector keeps its start entry, so it still
	// reports having tags, but no search finds it and its first tag reads -1.
	void RemoveSectorTags(int sect);

	void DumpTags();

	// Read-only views for tests and the map writer.
	const TArray<FTagItem> &SectorTags() const { return sectorTagList; }
	const TArray<FTagItem> &LineIDs() const { return lineIdList; }
	int TagHashHead(int bucket) const { return tagHashHeads[bucket & 255]; }
	int IdHashHead(int bucket) const { return idHashHeads[bucket & 255]; }
};

extern FTagManager tagManager;

// Walks the sectors of one tag. Tag 0 walks every sector without tags, in index order; the
// (0, line) form yields the line's back sector once.
class FSectorTagIterator
{
protected:
	int searchTag;
	int position;

public:
	FSectorTagIterator(int tag)
	{
		Init(tag);
	}

	FSectorTagIterator(int tag, line_t *line);

	// The next sector index, -1 when done.
	int Next();
	// With compat, the first sector after index start that carries the tag (in index order); it
	// keeps no state. Without compat, Next.
	int NextCompat(bool compat, int start);

private:
	void Init(int tag)
	{
		searchTag = tag;
		position = tag == 0 ? 0 : tagManager.tagHashHeads[tag & 255];
	}
};

class FLineIdIterator
{
protected:
	int searchTag;
	int position;

public:
	FLineIdIterator(int id)
	{
		searchTag = id;
		position = tagManager.idHashHeads[id & 255];
	}

	// The next line index, -1 when done.
	int Next();
};

#endif
