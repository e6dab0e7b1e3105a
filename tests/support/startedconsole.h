// A fixture for tests of console commands and variable callbacks: they run as they do once the
// engine has started (callbacks on, the full console up). The game state is put back afterwards.
#ifndef TESTS_SUPPORT_STARTEDCONSOLE_H
#define TESTS_SUPPORT_STARTEDCONSOLE_H

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "gamestat.h"

namespace testsupport
{
	class StartedConsoleTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FBaseCVar::EnableCallbacks();
			savedState = gamestate;
			gamestate = GS_FULLCONSOLE;
		}
		void TearDown() override
		{
			gamestate = savedState;
		}
		gamestate_t savedState;
	};

	// The same for one scope, inside a test of another fixture.
	class ScopedStartedConsole
	{
	public:
		ScopedStartedConsole() : savedState(gamestate)
		{
			FBaseCVar::EnableCallbacks();
			gamestate = GS_FULLCONSOLE;
		}
		~ScopedStartedConsole() { gamestate = savedState; }
	private:
		gamestate_t savedState;
	};
}

#endif
