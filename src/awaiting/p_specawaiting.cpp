// Least bodies of the calls listed in p_specawaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_specawaiting.h"
#include "g_level.h"

// The unpatched value.
int DehMaxSoulsphere()
{
	return 200;
}
