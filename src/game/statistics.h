// The statistics file: the levels finished in each episode, kept across runs.
#ifndef __STATISTICS_H__
#define __STATISTICS_H__

// Reads the statistics file named by the settings.
void ReadStatistics();

#endif
