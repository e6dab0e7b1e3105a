// The statistics file.
#include "statistics.h"

void ReadStatistics()
{
}
