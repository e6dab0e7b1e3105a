// Net commands of the tic being built.
//
// Until the packet layer and the per-tic-group buffers exist, the bytes wait in one buffer for the
// tic loop; nothing is sent anywhere.

#include <string.h>

#include "d_net.h"

namespace
{

TArray<uint8_t> &Outgoing()
{
	// Made on first use: commands may be written by static initialisers of other modules.
	static TArray<uint8_t> buffer;
	return buffer;
}

}

void Net_WriteByte(uint8_t it)
{
	Outgoing().Push(it);
}

void Net_WriteString(const char *it)
{
	if (it == nullptr)
	{
		it = "";
	}
	size_t len = strlen(it) + 1;
	for (size_t i = 0; i < len; ++i)
	{
		Outgoing().Push(uint8_t(it[i]));
	}
}

const TArray<uint8_t> &Net_PendingCommands()
{
	return Outgoing();
}

void Net_ClearPendingCommands()
{
	Outgoing().Clear();
}
