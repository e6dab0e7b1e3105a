// Status bar scripts in tests: a text parsed into a script record, the error or messages a parse
// gives, and a scripted bar attached to a player body with a screen in memory to draw on.
#ifndef TESTS_SUPPORT_SBARSCRIPT_H
#define TESTS_SUPPORT_SBARSCRIPT_H

#include <memory>
#include <string>

#include "sbarinfo.h"

namespace testsupport
{

// The text parsed as one script (named "SBARINFO") into a new record. error, when given, receives
// the script error's message ("" when it parsed; the record is then null); printed receives the
// script messages the parse printed.
std::unique_ptr<SBarInfo> ParseSBar(const std::string &text, std::string *error = nullptr,
	std::string *printed = nullptr);

// The message of the script error the text raises, "" when it parses.
std::string SBarError(const std::string &text);

// A scripted bar for the record, attached to the player and ticked once with hudChanged so the
// commands have their values. Destroys the bar on destruction (the record stays the caller's).
class ScopedSBar
{
public:
	ScopedSBar(SBarInfo *script, struct player_t *player);
	~ScopedSBar();
	DSBarInfo *operator->() { return Bar; }
	DSBarInfo *Get() { return Bar; }

	// One game tic of the bar, then one frame in the state.
	void TickAndDraw(EHudState state = HUD_StatusBar);

private:
	DSBarInfo *Bar;
};

}

#endif
