// The start-up screen: what the engine shows while it starts, the loading progress and, in a
// network game, the wait for the other players. The base class shows nothing; the platform makes
// the real screen with CreateInstance. Only the game thread uses it.
#ifndef __ST_START_H__
#define __ST_START_H__

#include <stdio.h>
#include <termios.h>

#include "basictypes.h"

class FStartupScreen
{
public:
	// The platform's screen for max_progress steps of progress. Registers "DeleteStartupScreen"
	// as an exit function, so the terminal is put back however the program ends.
	static FStartupScreen *CreateInstance(int max_progress);

	FStartupScreen(int max_progress)
		: MaxPos(max_progress), CurPos(0), NotchPos(0)
	{
	}
	virtual ~FStartupScreen() {}

	// One more step of the loading progress.
	virtual void Progress() {}
	virtual void LoadingStatus(const char * /*message*/, int /*colors*/) {}
	virtual void AppendStatusLine(const char * /*status*/) {}

	// The network wait: a stage with its label and the number of steps (0: unknown, a spinner),
	// its count (0 advances by one, a negative count changes nothing), one message line, its end.
	virtual void NetInit(const char * /*message*/, int /*num_players*/) {}
	virtual void NetProgress(int /*count*/) {}
	virtual void NetMessage(const char *format, ...) GCC_PRINTF(2, 3);
	virtual void NetDone() {}
	// Calls timer_callback(userdata) about twice a second until it returns true (then true), or
	// until the user aborts or the program is asked to end (then false). The base screen cannot
	// wait and returns false at once.
	virtual bool NetLoop(bool (* /*timer_callback*/)(void *), void * /*userdata*/) { return false; }

protected:
	int MaxPos, CurPos, NotchPos;
};

// The start-up screen on a terminal: loading progress is not shown; the network wait is a text
// line on standard error, with the terminal switched to single-key input so that Q aborts it.
class FTTYStartupScreen : public FStartupScreen
{
public:
	// input is the descriptor read for the abort key, output where the progress line goes.
	FTTYStartupScreen(int max_progress, int input = 0, FILE *output = stderr);
	~FTTYStartupScreen();

	void Progress() override;

	void NetInit(const char *message, int num_players) override;
	void NetProgress(int count) override;
	void NetMessage(const char *format, ...) override;
	void NetDone() override;
	bool NetLoop(bool (*timer_callback)(void *), void *userdata) override;

protected:
	// NetLoop once the input has ended: only the callback or a request to end is waited for.
	bool NetLoopWithoutInput(bool (*timer_callback)(void *), void *userdata);
	// Says that the wait was aborted; false.
	bool Aborted();

	bool DidNetInit;
	int NetMaxPos, NetCurPos;
	const char *TheNetMessage;	// the caller's text, not copied
	termios OldTermIOS;
	bool HaveOldTermIOS;		// OldTermIOS holds settings that can be put back

	int Input;
	FILE *Output;
	// How long NetLoop waits for a key before it calls the callback, in microseconds.
	long WaitMicroseconds = 500000;
};

// The start-up screen while the engine starts; null once start-up is over.
extern FStartupScreen *StartScreen;

// Deletes StartScreen, if any, and clears it.
void DeleteStartupScreen();

// Ends the program after the quit confirmation: closes the controllers, which saves their
// settings, and exits with the status given, 0 unless what had to be finished failed (the exit
// functions run).
[[noreturn]] void ST_Entolm(int status = 0);

#endif
