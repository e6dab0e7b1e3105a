// The console commands of map headers and "runcommand", emulated without the engine's console.
// The commands that need a map around them are tested with the map built-ins.

#include <gtest/gtest.h>

#include "d_player.h"
#include "support/playerslots.h"
#include "t_script.h"

using namespace testsupport;

// The view height belongs to every player slot: a slot without a body takes it and stands up too.
TEST(QsConsoleCommands, ViewHeightReachesSlotsWithoutABody)
{
	ResetPlayerSlots();
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		ASSERT_EQ(players[i].mo, nullptr);
		players[i].viewHeight = 41 * FRACUNIT;
		players[i].crouchFactor = FRACUNIT / 2;
	}
	QS_EmulateCmd("viewheight 32.5");
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		EXPECT_EQ(players[i].viewHeight, 32 * FRACUNIT + FRACUNIT / 2) << "slot " << i;
		EXPECT_EQ(players[i].crouchFactor, FRACUNIT) << "slot " << i;
	}
	ResetPlayerSlots();
}
