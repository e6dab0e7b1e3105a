// Statistics pages and the stopwatch that times the engine's work.
// A page is a static object of a class derived from FStat (named Stat_ plus the page's name);
// it registers itself at program start and publishes its text through GetStats while active.
// cycle_t is cheap enough for the hottest paths: one clock read per Clock or Unclock.

#ifndef STATS_H
#define STATS_H

#include <cstdint>
#include "qstring.h"
#include "tarray.h"

class cycle_t
{
public:
	cycle_t()
	{
		if (!s_initialized) InitTimebase();
		Reset();
	}

	cycle_t &operator=(const cycle_t &o)
	{
		Seconds = o.Seconds;
		return *this;
	}
	cycle_t(const cycle_t &o) : Seconds(o.Seconds)
	{
	}

	void Reset()
	{
		Seconds = 0;
	}

	// A Clock/Unclock pair adds the time between them; pairs accumulate until Reset.
	void Clock()
	{
		Seconds -= Nanoseconds() * 1e-9;
	}

	void Unclock()
	{
		Seconds += Nanoseconds() * 1e-9;
	}

	double Time() const
	{
		return Seconds;
	}

	double TimeMS() const
	{
		return Seconds * 1e3;
	}

	// The monotonic clock in nanoseconds.
	static uint64_t Nanoseconds();

	// Ticks of the platform clock to nanoseconds: ns = ticks * numer / denom.
	struct TimebaseInfo
	{
		uint32_t numer;
		uint32_t denom;
	};
	static TimebaseInfo s_info;
	static bool s_initialized;

private:
	static void InitTimebase();

	double Seconds;
};

// One line of the statistics display: the text of an active page and where it is drawn.
struct FStatLine
{
	int y;
	FString Text;
};

class FStat
{
public:
	FStat(const char *name);
	virtual ~FStat();

	FStat(const FStat &) = delete;
	FStat &operator=(const FStat &) = delete;

	// The page's current text, possibly several lines separated by line feeds.
	virtual FString GetStats() = 0;

	void ToggleStat();
	bool IsActive() const
	{
		return Active;
	}
	const char *GetName() const
	{
		return Name;
	}

	// Case-insensitive; null when no page has the name.
	static FStat *FindStat(const char *name);
	// Toggles the named page; reports a name that no page has.
	static void ToggleStat(const char *name);
	// Where the active pages go on a screen of the given height: from the bottom edge upward,
	// the first page in list order lowest, one line height per line of text, empty pages skipped.
	// x is always 5. Returns true when at least one page has a line.
	static bool LayoutStats(int screenheight, int lineheight, TArray<FStatLine> &lines);
	// Draws the active pages at the bottom left of the screen in the console font, once a frame
	// after the console and menus; the status bar then redraws in full.
	static void PrintStat();
	// "Available stats:" and one line per page, active ones marked with '*'.
	static FString RegisteredStatsText();
	// Prints RegisteredStatsText.
	static void DumpRegisteredStats();
	// The stat console command: argv[0] is the command's name.
	static void StatCommand(int argc, const char *const *argv);

	static FStat *FirstStat;
	// Called after every toggle: a page switched off must not leave its text on a status bar that
	// only redraws what changed. The frame loop sets it; null does nothing.
	static void (*RefreshStatusBar)();

private:
	FStat *Next;
	const char *Name;
	bool Active;
};

#endif
