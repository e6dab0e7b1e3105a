// Hub statistics: inside a hub the statistics screen is skipped between maps, so the results of
// every hub map visited are kept, one record per map, and summed when the players leave the hub.
// The records travel in savegames as the chunk "huBs".
#ifndef __G_HUB_H__
#define __G_HUB_H__

#include <stdio.h>
#include <stdint.h>
#include "tarray.h"
#include "wi_stuff.h"

class FArchive;
struct cluster_info_t;
struct PNGHandle;

// One hub map's results: its level number, the level totals and each player's results.
struct FHubInfo
{
	int32_t levelnum = 0;
	int32_t maxkills = 0, maxitems = 0, maxsecret = 0, maxfrags = 0;
	wbplayerstats_t plyr[8];

	FHubInfo &operator=(const wbstartstruct_t &wbs);
};

extern TArray<FHubInfo> hubdata;

// mode: 0 when the next map lies in the same hub, otherwise the players leave the cluster.
void G_LeavingHub(int mode, cluster_info_t *cluster, wbstartstruct_t *wbs);
void G_WriteHubInfo(FILE *file);
void G_ReadHubInfo(PNGHandle *png);
void G_SerializeHub(FArchive &arc);
void G_ClearHubInfo();

#endif
