// The engine's event queue in tests: what input code posted, oldest first.
#ifndef TESTS_SUPPORT_EVENTQUEUE_H
#define TESTS_SUPPORT_EVENTQUEUE_H

#include <vector>

#include "d_event.h"

namespace testsupport
{

// Takes every event posted since the last drain and empties the queue.
std::vector<event_t> DrainEvents();
// Empties the queue.
void ClearEvents();

}

#endif
