/*
 * Captures net commands by giving them a tic group of their own, then hands back the bytes or
 * executes them. The constructor saves the exchange's globals and the destructor restores them, so
 * captures must end in reverse order of their creation.
 */
#include "netcommands.h"

#include "d_net.h"
#include "v_video.h"

FNetCommandCapture::FNetCommandCapture()
	: savedmaketic(maketic), savedticdup(ticdup), savedpicturehook(V_PictureDrawnHook)
{
	ticdup = 1;
	// Nothing drawn meanwhile may make tics of its own: the groups are the capture's.
	V_PictureDrawnHook = nullptr;
	specials.Reset();
	Net_NewMakeTic();
}

FNetCommandCapture::~FNetCommandCapture()
{
	specials.Reset();
	maketic = savedmaketic;
	ticdup = savedticdup;
	V_PictureDrawnHook = savedpicturehook;
}

std::vector<uint8_t> FNetCommandCapture::Take()
{
	// The number is kept because the group is looked up by it after maketic has moved on.
	int group = maketic;
	maketic++;
	Net_NewMakeTic();
	const uint8_t *data = specials.GroupData(group);
	return std::vector<uint8_t>(data, data + specials.GroupLength(group));
}

int FNetCommandCapture::Run(int player)
{
	std::vector<uint8_t> bytes = Take();
	FByteReader stream(bytes.data(), bytes.size());
	int count = 0;
	while (!stream.AtEnd())
	{
		Net_DoCommand(ReadByte(stream), stream, player);
		count++;
	}
	return count;
}
