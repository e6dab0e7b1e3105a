// The net commands this program writes, run as the next tic would run them. A user setting typed
// as console text travels as a net command and reaches the player's user information only when
// that command runs, in single play as in a network game; tests that change settings wrap the
// change in one of these.
#ifndef TESTS_SUPPORT_LOCALNETCOMMANDS_H
#define TESTS_SUPPORT_LOCALNETCOMMANDS_H

#include "d_net.h"
#include "d_protocol.h"
#include "doomstat.h"

namespace testsupport
{

class LocalNetCommands
{
public:
	// Opens a fresh group for what follows.
	LocalNetCommands() : savedMake(maketic), savedDup(ticdup)
	{
		ticdup = 1;
		maketic = 0;
		specials.Reset();
		Net_NewMakeTic();
	}
	~LocalNetCommands()
	{
		specials.Reset();
		maketic = savedMake;
		ticdup = savedDup;
	}
	// Closes the group and runs its commands for the console player; a new group stays open.
	void Run()
	{
		int group = maketic;
		maketic++;
		Net_NewMakeTic();
		FByteReader stream(specials.GroupData(group), specials.GroupLength(group));
		while (!stream.AtEnd())
		{
			int code = ReadByte(stream);
			Net_DoCommand(code, stream, consoleplayer);
		}
	}

private:
	int savedMake, savedDup;
};

}

#endif
