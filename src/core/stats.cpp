// Statistics pages: the registered list, toggling by name, the layout of the active pages on the
// screen, and the stopwatch's clock.

#include <string.h>
#include <strings.h>
#include <time.h>

#include "stats.h"
#include "printing.h"
#include "c_dispatch.h"

FStat *FStat::FirstStat;
void (*FStat::RefreshStatusBar)();

cycle_t::TimebaseInfo cycle_t::s_info;
bool cycle_t::s_initialized;

// The monotonic clock already counts nanoseconds, so the conversion is one to one.
void cycle_t::InitTimebase()
{
	s_info.numer = 1;
	s_info.denom = 1;
	s_initialized = true;
}

uint64_t cycle_t::Nanoseconds()
{
	if (!s_initialized) InitTimebase();
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	uint64_t ticks = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
	return ticks * s_info.numer / s_info.denom;
}

FStat::FStat(const char *name)
	: Next(FirstStat), Name(name), Active(false)
{
	FirstStat = this;
}

FStat::~FStat()
{
	for (FStat **prev = &FirstStat; *prev != nullptr; prev = &(*prev)->Next)
	{
		if (*prev == this)
		{
			*prev = Next;
			break;
		}
	}
}

FStat *FStat::FindStat(const char *name)
{
	for (FStat *stat = FirstStat; stat != nullptr; stat = stat->Next)
	{
		if (!strcasecmp(name, stat->Name))
		{
			return stat;
		}
	}
	return nullptr;
}

// The status bar's full redraw after a toggle is asked for by the caller that owns the screen.
void FStat::ToggleStat()
{
	Active = !Active;
	if (RefreshStatusBar != nullptr)
	{
		RefreshStatusBar();
	}
}

void FStat::ToggleStat(const char *name)
{
	FStat *stat = FindStat(name);
	if (stat == nullptr)
	{
		Printf("Unknown stat: %s\n", name);
		return;
	}
	stat->ToggleStat();
}

bool FStat::LayoutStats(int screenheight, int lineheight, TArray<FStatLine> &lines)
{
	int y = screenheight;
	bool any = false;

	lines.Clear();
	for (FStat *stat = FirstStat; stat != nullptr; stat = stat->Next)
	{
		if (!stat->Active) continue;
		FString text = stat->GetStats();
		if (text.IsEmpty()) continue;

		y -= lineheight;
		// Every line feed but a final one adds a line.
		size_t len = text.Len();
		for (size_t i = 0; i + 1 < len; i++)
		{
			if (text[i] == '\n') y -= lineheight;
		}
		lines.Push(FStatLine{ y, text });
		any = true;
	}
	return any;
}

FString FStat::RegisteredStatsText()
{
	FString out = "Available stats:\n";
	for (FStat *stat = FirstStat; stat != nullptr; stat = stat->Next)
	{
		out.AppendFormat(" %c%s\n", stat->Active ? '*' : ' ', stat->Name);
	}
	return out;
}

void FStat::DumpRegisteredStats()
{
	Printf("%s", RegisteredStatsText().GetChars());
}

void FStat::StatCommand(int argc, const char *const *argv)
{
	if (argc != 2)
	{
		Printf("Usage: stat <statistics>\n");
		DumpRegisteredStats();
	}
	else
	{
		ToggleStat(argv[1]);
	}
}

CCMD(stat)
{
	FStat::StatCommand(argv.argc(), argv.argv());
}
