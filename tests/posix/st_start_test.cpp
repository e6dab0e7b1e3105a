// The terminal start-up screen: the network wait's progress line, its messages, and the wait that
// a Q key aborts. Output goes to a memory file, keys come through a pipe.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include <SDL.h>

#include "i_system.h"
#include "st_start.h"

namespace
{
// A terminal screen writing into memory and reading keys from a pipe, which waits no time for keys.
class TestScreen : public FTTYStartupScreen
{
public:
	TestScreen(int input, FILE *output)
		: FTTYStartupScreen(10, input, output)
	{
		WaitMicroseconds = 0;
	}
};

class TTYScreen : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(pipe(keys), 0);
		out = open_memstream(&buffer, &size);
		ASSERT_NE(out, nullptr);
		screen = new TestScreen(keys[0], out);
	}
	void TearDown() override
	{
		delete screen;
		fclose(out);
		free(buffer);
		close(keys[0]);
		if (keys[1] >= 0) close(keys[1]);
	}
	// What the screen wrote since the last call.
	std::string Output()
	{
		fflush(out);
		std::string text(buffer, size);
		std::string fresh = text.substr(taken);
		taken = text.size();
		return fresh;
	}
	void Type(const char *text)
	{
		ASSERT_EQ(write(keys[1], text, strlen(text)), ssize_t(strlen(text)));
	}

	int keys[2] = { -1, -1 };
	char *buffer = nullptr;
	size_t size = 0;
	size_t taken = 0;
	FILE *out = nullptr;
	TestScreen *screen = nullptr;
};

bool DoneOnThirdCall(void *data)
{
	++*(int *)data;
	return *(int *)data == 3;
}
}

TEST_F(TTYScreen, CountedWaitShowsDotsAndAFixedColumnCounter)
{
	screen->NetInit("Waiting for players", 4);
	EXPECT_EQ(Output(), "Press 'Q' to abort network game synchronization."
		"\nWaiting for players: \rWaiting for players: .    [ 1/ 4]");
	screen->NetProgress(0);
	EXPECT_EQ(Output(), "\rWaiting for players: ..   [ 2/ 4]");
	screen->NetProgress(4);
	EXPECT_EQ(Output(), "\rWaiting for players: .... [ 4/ 4]");
	// A negative count redraws the line unchanged.
	screen->NetProgress(-1);
	EXPECT_EQ(Output(), "\rWaiting for players: .... [ 4/ 4]");
}

TEST_F(TTYScreen, UncountedWaitTurnsASpinner)
{
	screen->NetInit("Contacting host", 0);
	EXPECT_EQ(Output(), "Press 'Q' to abort network game synchronization.\nContacting host: \rContacting host: /");
	const char *expected[] = { "-", "\\", "|", "/" };
	for (const char *c : expected)
	{
		screen->NetProgress(0);
		EXPECT_EQ(Output(), std::string("\rContacting host: ") + c);
	}
}

TEST_F(TTYScreen, SingleStepStageIsOneLineAndTheHintComesOnce)
{
	screen->NetInit("Exchanging game information", 1);
	EXPECT_EQ(Output(), "Press 'Q' to abort network game synchronization.\nExchanging game information.");
	screen->NetProgress(0);
	EXPECT_EQ(Output(), "");
	screen->NetInit("Waiting for players", 2);
	EXPECT_EQ(Output(), "\nWaiting for players: \rWaiting for players: .  [ 1/ 2]");
}

TEST_F(TTYScreen, MessageOverwritesTheLinePaddedToForty)
{
	screen->NetMessage("Found %s (node %d, player %d)", "Ana", 1, 2);
	EXPECT_EQ(Output(), "\rFound Ana (node 1, player 2)            \n");
}

TEST_F(TTYScreen, LoopCallsTheCallbackOnlyWhileNoKeyIsPressed)
{
	Type("xyz");
	int calls = 0;
	EXPECT_TRUE(screen->NetLoop(DoneOnThirdCall, &calls));
	EXPECT_EQ(calls, 3);
	EXPECT_EQ(Output(), "\n");
}

TEST_F(TTYScreen, QInEitherCaseAbortsTheLoop)
{
	for (const char *key : { "q", "aQ" })
	{
		Type(key);
		int calls = 0;
		EXPECT_FALSE(screen->NetLoop(DoneOnThirdCall, &calls)) << "keys " << key;
		EXPECT_EQ(calls, 0) << "keys " << key;
		EXPECT_EQ(Output(), "\nNetwork game synchronization aborted.") << "keys " << key;
	}
}

TEST_F(TTYScreen, LoopGoesOnWhenTheInputEnds)
{
	// A closed input is always readable and never brings a key: only the callback can end the wait.
	close(keys[1]);
	keys[1] = -1;
	int calls = 0;
	EXPECT_TRUE(screen->NetLoop(DoneOnThirdCall, &calls));
	EXPECT_EQ(calls, 3);
}

// SIGTERM while the wait goes on, with keys still to come and after the input has ended: SDL's
// events turn the signal into a quit request, which ends the wait as Q does, so the program ends
// through its exit functions instead of waiting on.
TEST_F(TTYScreen, TerminationSignalAbortsTheLoop)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
	struct sigaction action;
	ASSERT_EQ(sigaction(SIGTERM, nullptr, &action), 0);
	ASSERT_NE(action.sa_handler, SIG_DFL) << "SDL's events catch the signal";
	for (bool inputEnded : { false, true })
	{
		if (inputEnded)
		{
			close(keys[1]);
			keys[1] = -1;
		}
		raise(SIGTERM);
		int calls = 0;
		EXPECT_FALSE(screen->NetLoop(DoneOnThirdCall, &calls)) << inputEnded;
		EXPECT_EQ(Output(), "\nNetwork game synchronization aborted.") << inputEnded;
		SDL_FlushEvent(SDL_QUIT);
	}
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
	int calls = 0;
	EXPECT_TRUE(screen->NetLoop(DoneOnThirdCall, &calls)) << "without SDL's events the wait goes on";
}

TEST(StartupScreen, BaseScreenCannotWait)
{
	FStartupScreen base(5);
	int calls = 0;
	EXPECT_FALSE(base.NetLoop(DoneOnThirdCall, &calls));
	EXPECT_EQ(calls, 0);
}

TEST(StartupScreen, CreateInstanceRegistersItsDeletion)
{
	StartScreen = FStartupScreen::CreateInstance(3);
	ASSERT_NE(StartScreen, nullptr);
	EXPECT_NE(dynamic_cast<FTTYStartupScreen *>(StartScreen), nullptr);
	// The deletion was registered last: forgetting it leaves the screen, deleting clears it.
	popterm();
	EXPECT_NE(StartScreen, nullptr);
	DeleteStartupScreen();
	EXPECT_EQ(StartScreen, nullptr);
	DeleteStartupScreen();
}

namespace
{
// Registered before the screen, so it runs after the screen's own exit function.
void ReportScreen()
{
	fprintf(stderr, StartScreen == nullptr ? "[deleted]" : "[kept]");
}
}

TEST(StartupScreenDeathTest, DeletionRunsAtExit)
{
	EXPECT_EXIT(
		{
			addterm(ReportScreen, "ReportScreen");
			StartScreen = FStartupScreen::CreateInstance(3);
			exit(0);
		},
		::testing::ExitedWithCode(0), "\\[deleted\\]");
}
