// The synthesizer's shared helpers: the diagnostic sink, the loaders' allocator, the search list
// and the key frequency table.
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>

#include "timidity.h"
#include "files.h"
#include "errorexits.h"
#include "w_pathexpander.h"

namespace Timidity
{

PathExpander pathExpander;

void cmsg(int, int, const char *, ...)
{
	// Loader diagnostics are for developers; the player never sees them.
}

void *safe_malloc(size_t count)
{
	if (count > 2097152)
	{
		I_Error("Timidity: Tried allocating %zu bytes. This must be a bug.", count);
	}
	void *p = malloc(count);
	if (p == nullptr)
	{
		I_Error("Timidity: Couldn't malloc %zu bytes.", count);
	}
	return p;
}

FileReader *open_filereader(const char *name, int open, int *plumpnum)
{
	(void)open;
	return pathExpander.openFileReader(name, plumpnum);
}

double key_to_freq(double key)
{
	return 8175.798947309669 * pow(2.0, key / 12.0);
}

namespace
{
struct FreqTable
{
	float freq[128];
	FreqTable()
	{
		for (int i = 0; i < 128; ++i)
		{
			freq[i] = float(key_to_freq(i));
		}
	}
};
}

float note_to_freq(int note)
{
	// Built on first use; the language makes that first use safe from several threads.
	static const FreqTable table;
	return table.freq[note & 127];
}

const uint8_t vol_table[128] = {
	0, 129, 145, 155, 161, 166, 171, 174, 177, 180, 182, 185, 187, 188, 190, 192,
	193, 195, 196, 197, 198, 199, 201, 202, 203, 203, 204, 205, 206, 207, 208, 208,
	209, 210, 211, 211, 212, 213, 213, 214, 214, 215, 215, 216, 217, 217, 218, 218,
	219, 219, 219, 220, 220, 221, 221, 222, 222, 222, 223, 223, 224, 224, 224, 225,
	225, 226, 227, 228, 229, 230, 231, 231, 232, 233, 234, 234, 235, 236, 236, 237,
	238, 238, 239, 239, 240, 241, 241, 242, 242, 243, 243, 244, 244, 244, 245, 245,
	246, 246, 247, 247, 247, 248, 248, 249, 249, 249, 250, 250, 250, 251, 251, 251,
	252, 252, 252, 253, 253, 253, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255
};

}
