// Hub statistics (see g_hub.h).

#include "g_hub.h"
#include "farchive.h"
#include "g_level.h"
#include "gstrings.h"
#include "m_png.h"
#include "files.h"
#include "g_game.h"
#include "d_net.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "qstring.h"
#include "stringtable.h"

// Keeps one result record per hub map and turns them into hub-wide totals. G_LeavingHub stores or
// replaces the finished map's record and, when the cluster is left, sums all records back into the
// caller's wbstartstruct_t and empties the list. G_SerializeHub moves the same list through an
// archive in either direction, using PackHub and UnpackHub for the fixed byte layout.
TArray<FHubInfo> hubdata;

static const DWORD HUBS_ID = PNG_ID('h', 'u', 'B', 's');

// The level number comes from the global level, not from wbs, so this must run while level still
// describes the map just finished.
FHubInfo &FHubInfo::operator=(const wbstartstruct_t &wbs)
{
	levelnum = level.levelnum;
	maxkills = wbs.totalKills;
	maxitems = wbs.totalItems;
	maxsecret = wbs.totalSecrets;
	maxfrags = wbs.totalFrags;
	for (int i = 0; i < 8; ++i)
	{
		plyr[i] = wbs.results[i];
	}
	return *this;
}

void G_LeavingHub(int mode, cluster_info_t *cluster, wbstartstruct_t *wbs)
{
	if (cluster != nullptr && (cluster->flags & CLUSTER_HUB))
	{
		FHubInfo *rec = nullptr;
		// A map visited again overwrites its earlier record, so it enters the sums once.
		for (FHubInfo &h : hubdata)
		{
			if (h.levelnum == level.levelnum)
			{
				rec = &h;
				break;
			}
		}
		if (rec == nullptr)
		{
			rec = &hubdata[hubdata.Reserve(1)];
		}
		*rec = *wbs;
		rec->levelnum = level.levelnum;
		if (!multiplayer && !deathmatch)
		{
			rec->plyr[0].killCount = level.killed_monsters;
			rec->plyr[0].itemCount = level.found_items;
			rec->plyr[0].secretCount = level.found_secrets;
		}
		if (mode != 0)
		{
			// wbs still holds the map just finished, which is also in hubdata by now. Without this
			// reset it would count twice: maps with 10 and 25 kills must give 35, not 60. Frags
			// and times are not summed and keep the last map's values.
			wbs->totalKills = wbs->totalItems = wbs->totalSecrets = 0;
			for (wbplayerstats_t &r : wbs->results)
			{
				r.killCount = r.itemCount = r.secretCount = 0;
			}
			for (const FHubInfo &h : hubdata)
			{
				wbs->totalKills += h.maxkills;
				wbs->totalItems += h.maxitems;
				wbs->totalSecrets += h.maxsecret;
				for (int i = 0; i < 8; ++i)
				{
					wbs->results[i].killCount += h.plyr[i].killCount;
					wbs->results[i].itemCount += h.plyr[i].itemCount;
					wbs->results[i].secretCount += h.plyr[i].secretCount;
				}
			}
			if (cluster->ClusterName.IsNotEmpty())
			{
				level.LevelName = (cluster->flags & CLUSTER_LOOKUPNAME) ? FString(GStrings(cluster->ClusterName.GetChars()))
					: cluster->ClusterName;
			}
		}
	}
	// Runs for clusters that are not hubs too.
	if (mode != 0)
	{
		hubdata.Clear();
	}
}

// One record as 468 little-endian bytes: the level number, the four totals, then per player the
// in-game byte with three bytes of padding, kills, items, secrets, time, eight frags and the total.
enum { HUBRECORD_SIZE = 468 };

static void PutLE(uint8_t *&p, int32_t v)
{
	// Unsigned shifts give the same bytes for negative values: -2 is stored as FE FF FF FF.
	uint32_t u = uint32_t(v);
	p[0] = uint8_t(u);
	p[1] = uint8_t(u >> 8);
	p[2] = uint8_t(u >> 16);
	p[3] = uint8_t(u >> 24);
	p += 4;
}

static int32_t GetLE(const uint8_t *&p)
{
	uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	p += 4;
	return int32_t(u);
}

// The order of writes is the format, and UnpackHub must mirror it. Five leading values take 20
// bytes and each player 56, so 20 + 8 * 56 = 468.
static void PackHub(const FHubInfo &h, uint8_t *out)
{
	uint8_t *p = out;
	PutLE(p, h.levelnum);
	PutLE(p, h.maxkills);
	PutLE(p, h.maxitems);
	PutLE(p, h.maxsecret);
	PutLE(p, h.maxfrags);
	for (const wbplayerstats_t &r : h.plyr)
	{
		PutLE(p, r.present != 0 ? 1 : 0);
		PutLE(p, r.killCount);
		PutLE(p, r.itemCount);
		PutLE(p, r.secretCount);
		PutLE(p, r.levelTics);
		for (int32_t f : r.fragCounts)
		{
			PutLE(p, f);
		}
		PutLE(p, r.fragTotal);
	}
}

static void UnpackHub(FHubInfo &h, const uint8_t *in)
{
	const uint8_t *p = in;
	h.levelnum = GetLE(p);
	h.maxkills = GetLE(p);
	h.maxitems = GetLE(p);
	h.maxsecret = GetLE(p);
	h.maxfrags = GetLE(p);
	for (wbplayerstats_t &r : h.plyr)
	{
		// Only the low byte carries the flag; the padding is dropped.
		r.present = GetLE(p) & 0xFF;
		r.killCount = GetLE(p);
		r.itemCount = GetLE(p);
		r.secretCount = GetLE(p);
		r.levelTics = GetLE(p);
		for (int32_t &f : r.fragCounts)
		{
			f = GetLE(p);
		}
		r.fragTotal = GetLE(p);
	}
}

void G_SerializeHub(FArchive &arc)
{
	// When loading, the archive overwrites this value with the stored count.
	int count = int(hubdata.Size());
	arc << count;
	uint8_t buffer[HUBRECORD_SIZE];
	if (arc.IsStoring())
	{
		for (const FHubInfo &h : hubdata)
		{
			PackHub(h, buffer);
			arc.Write(buffer, HUBRECORD_SIZE);
		}
		return;
	}
	hubdata.Clear();
	// Records are read one by one as the data holds them, so a damaged count ends at the end of
	// the chunk instead of allocating what it claims.
	for (int i = 0; i < count; ++i)
	{
		arc.Read(buffer, HUBRECORD_SIZE);
		UnpackHub(hubdata[hubdata.Reserve(1)], buffer);
	}
}

void G_WriteHubInfo(FILE *file)
{
	FPNGChunkArchive arc(file, HUBS_ID);
	G_SerializeHub(arc);
}

void G_ReadHubInfo(PNGHandle *png)
{
	// With no such chunk, the records in memory stay as they are.
	unsigned len = M_FindPNGChunk(png, HUBS_ID);
	if (len != 0)
	{
		FPNGChunkArchive arc(png->File->GetFile(), HUBS_ID, len);
		G_SerializeHub(arc);
	}
}

// G_InitNew calls this even while restoring a savegame, so records read before that call would be
// lost.
void G_ClearHubInfo()
{
	hubdata.Clear();
}
