// Status bar scripts in tests.

#include "sbarscript.h"

#include "consolecapture.h"

#include "canvas2d.h"
#include "definitions.h"
#include "playmaps.h"

#include "a_pickups.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_level.h"
#include "gi.h"
#include "textures.h"

namespace testsupport
{

std::unique_ptr<SBarInfo> ParseSBar(const std::string &text, std::string *error, std::string *printed)
{
	std::unique_ptr<SBarInfo> script(new SBarInfo());
	std::string message;
	// The error is caught inside the captured call, so it does not unwind through CaptureConsole
	// and what was printed before it can still be returned.
	std::string out = CaptureConsole([&] {
		try
		{
			script->ParseText("SBARINFO", text.c_str());
		}
		catch (CRecoverableError &err)
		{
			// A null message becomes "error", because an empty one is taken below as a successful
			// parse and would keep the half-read record.
			message = err.GetMessage() != nullptr ? err.GetMessage() : "error";
		}
	});
	if (error != nullptr) *error = message;
	if (printed != nullptr) *printed = out;
	if (!message.empty()) script.reset();
	return script;
}

std::string SBarError(const std::string &text)
{
	std::string error;
	// The record is dropped at once; only the message is wanted.
	ParseSBar(text, &error);
	return error;
}

ScopedSBar::ScopedSBar(SBarInfo *script, player_t *player)
	: Bar(new DSBarInfo(script))
{
	Bar->AttachToPlayer(player);
	Bar->NewGame();
}

ScopedSBar::~ScopedSBar()
{
	Bar->Destroy();
}

void ScopedSBar::TickAndDraw(EHudState state)
{
	Bar->Tick();
	Bar->Draw(state);
}


}
