// The engine's event queue in tests.

#include "eventqueue.h"

namespace testsupport
{

std::vector<event_t> DrainEvents()
{
	std::vector<event_t> out;
	while (eventtail != eventhead)
	{
		out.push_back(events[eventtail]);
		eventtail = (eventtail + 1) % MAXEVENTS;
	}
	return out;
}

void ClearEvents()
{
	eventtail = eventhead;
}

}
