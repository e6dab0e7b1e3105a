// The statistics: per-level results of the game in progress (kept in savegames, printed on
// request) and the statistics file, a text file of completed single-player episode runs kept
// across sessions.
#ifndef __STATISTICS_H__
#define __STATISTICS_H__

#include <stdio.h>
#include "qstring.h"
#include "tarray.h"

struct PNGHandle;
struct FEpisode;

// One level of the game in progress.
struct OneLevel
{
	int totalkills = 0, killcount = 0;
	int totalsecrets = 0, secretcount = 0;
	int leveltime = 0;		// adjusted tics: tics × 98 / 100
	char Levelname[9] = {};
};

// One line of the statistics file.
struct FLevelStatistics
{
	char info[30] = {};
	short skill = 0;
	char name[12] = {};
	int timeneeded = 0;
};

// One completed run of an episode: the date in name, the totals in info, and its levels.
struct FSessionStatistics : FLevelStatistics
{
	TArray<FLevelStatistics> levelstats;
};

// One episode of the file.
struct FStatistics
{
	TArray<FSessionStatistics> stats;
	FString epi_name;
	FString epi_header;
};

extern TArray<OneLevel> LevelData;
extern FEpisode *StartEpisode;
extern TArray<FStatistics> EpisodeStatistics;

// Reads the file named by statfile. A file that is not a statistics file is renamed aside (with
// ".bad" appended) so that the next write does not lose it.
void ReadStatistics();
// Reads statistics text into EpisodeStatistics; false when it stopped at an error (what was read
// before stays).
bool ParseStatistics(const char *name, const char *text, int length);
// Writes EpisodeStatistics to the file through a temporary file; false when it failed.
bool SaveStatistics(const char *filename);
void STAT_StartNewGame(const char *mapname);
void STAT_ChangeLevel(const char *newl);
void STAT_Write(FILE *file);
void STAT_Read(PNGHandle *png);
FString GetStatString();

#endif
