// The table of named line specials, the look-up by name and the dispatch by number.

#include <assert.h>
#include <stdlib.h>
#include <strings.h>

#include "p_lnspec.h"

// Holds the named line specials and serves them by name and by number. InitLineSpecials sorts the
// table and fills the index by number, and it must run before P_FindLineSpecial, whose binary
// search needs that order. P_ExecuteSpecial uses a separate table of functions.
FLineSpecial LineSpecialNames[NUM_LINE_SPECIAL_NAMES] =
{
#define DEFINE_SPECIAL(name, num, min, max, map) { #name, num, min, max, map },
#include "actionspecials.h"
#undef DEFINE_SPECIAL
};

const FLineSpecial *LineSpecialsInfo[256];

// Ignores case just as the search does; a different order here would make the search miss names.
static int CompareLineSpecialNames(const void *a, const void *b)
{
	return strcasecmp(((const FLineSpecial *)a)->name, ((const FLineSpecial *)b)->name);
}

void InitLineSpecials()
{
	// Sorting moves the entries, so it has to come before pointers to them are stored.
	qsort(LineSpecialNames, NUM_LINE_SPECIAL_NAMES, sizeof(FLineSpecial), CompareLineSpecialNames);
	for (int i = 0; i < 256; ++i)
	{
		LineSpecialsInfo[i] = nullptr;
	}
	for (const FLineSpecial &special : LineSpecialNames)
	{
		assert(LineSpecialsInfo[special.number] == NULL);
		LineSpecialsInfo[special.number] = &special;
	}
}

// Defined after the table in the same file, so the table is ready when this constructor runs at
// start-up.
static struct FLineSpecialsInit
{
	FLineSpecialsInit() { InitLineSpecials(); }
} LineSpecialsInit;

// Returns 0 for an unknown name and then leaves both outputs untouched; either pointer may be
// null.
int P_FindLineSpecial(const char *string, int *min_args, int *max_args)
{
	int min = 0, max = NUM_LINE_SPECIAL_NAMES - 1;

	while (min <= max)
	{
		int mid = (min + max) / 2;
		int lexval = strcasecmp(string, LineSpecialNames[mid].name);
		if (lexval == 0)
		{
			if (min_args != nullptr) *min_args = LineSpecialNames[mid].min_args;
			if (max_args != nullptr) *max_args = LineSpecialNames[mid].max_args;
			return LineSpecialNames[mid].number;
		}
		else if (lexval > 0)
		{
			min = mid + 1;
		}
		else
		{
			max = mid - 1;
		}
	}
	return 0;
}

lnSpecFunc LineSpecials[256];

int P_ExecuteSpecial(int num, line_t *line, AActor *activator, bool backSide, int arg1, int arg2,
	int arg3, int arg4, int arg5)
{
	if (num < 0 || num >= 256)
	{
		return 0;
	}
	// An empty slot acts as LS_NOP and so returns 0, like a number out of range.
	lnSpecFunc func = LineSpecials[num] != nullptr ? LineSpecials[num] : LS_NOP;
	return func(line, activator, backSide, arg1, arg2, arg3, arg4, arg5);
}

int LS_NOP(line_t *, AActor *, bool, int, int, int, int, int)
{
	return 0;
}

// Numbers without a case, such as 10 or 19, give NAME_None.
FName MODtoDamageType(int mod)
{
	switch (mod)
	{
	case 9: return FName("BFGSplash");
	case 12: return FName("Drowning");
	case 13: return FName("Slime");
	case 14: return FName("Fire");
	case 15: return FName("Crush");
	case 16: return FName("Telefrag");
	case 17: return FName("Falling");
	case 18: return FName("Suicide");
	case 20: return FName("Exit");
	case 22: return FName("Melee");
	case 23: return FName("Railgun");
	case 24: return FName("Ice");
	case 25: return FName("Disintegrate");
	case 26: return FName("Poison");
	case 27: return FName("Electric");
	case 1000: return FName("Massacre");
	default: return NAME_None;
	}
}
