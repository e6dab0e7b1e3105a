// Least bodies of the calls listed in p_setupawaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_setupawaiting.h"
#include "c_cvars.h"

void AnnounceGameStart()
{
}

