// Captures the net commands that code under test writes for the local player, as the tic
// exchange would send them, and runs them as the tic that carries them would.
#ifndef __TESTS_SUPPORT_NETCOMMANDS_H__
#define __TESTS_SUPPORT_NETCOMMANDS_H__

#include <stdint.h>
#include <vector>

// While it lives, net commands go into a fresh tic group of their own and pictures drawn do not
// service the network; the exchange's counters are put back afterwards.
class FNetCommandCapture
{
public:
	FNetCommandCapture();
	~FNetCommandCapture();

	// Closes the group, returns what was written into it and opens the next one.
	std::vector<uint8_t> Take();
	// Takes the commands and runs them for the player; returns how many ran.
	int Run(int player);

private:
	int savedmaketic, savedticdup;
	void (*savedpicturehook)();
};

#endif
