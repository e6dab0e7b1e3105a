// Line specials: numbered actions with five integer arguments that map lines and things carry and
// that scripts and definitions run by number or by name. This module holds the table of named
// specials (actionspecials.h) and the look-up by name that every text parser uses.
#ifndef __P_LNSPEC_H__
#define __P_LNSPEC_H__

#include <initializer_list>

#include "basictypes.h"
#include "name.h"

// One named special.
struct FLineSpecial
{
	const char *name;
	BYTE number;
	SBYTE min_args;		// -1: only map data may set the special
	SBYTE max_args;		// -1: the special cannot be called by name
	BYTE map_args;		// leading arguments the special uses on a map line
};

// The line specials by name, from the one list of specials.
enum ELineSpecial
{
#define DEFINE_SPECIAL(name, num, min, max, map) name = num,
#include "actionspecials.h"
#undef DEFINE_SPECIAL
};

enum { NUM_LINE_SPECIAL_NAMES = 226 };

// The named specials; sorted by name (ignoring case) at start-up for the look-up.
extern FLineSpecial LineSpecialNames[NUM_LINE_SPECIAL_NAMES];
// Special number to its row of LineSpecialNames; null for the numbers without a name.
extern const FLineSpecial *LineSpecialsInfo[256];

// Sorts the names table and fills LineSpecialsInfo. Run by a static object before main.
void InitLineSpecials();

struct line_t;
class AActor;

// The function of one special: the line that carries it (or null), the actor that set it off (or
// null), whether the line was used from its back side, and the five arguments. The result is 0
// when the special did nothing.
typedef int (*lnSpecFunc)(line_t *line, AActor *activator, bool backSide, int arg1, int arg2, int arg3,
	int arg4, int arg5);

// Special number to its function; the families that implement specials fill their slots through
// a static FLineSpecialSlots object in their own module, and an empty slot behaves as LS_NOP.
extern lnSpecFunc LineSpecials[256];

// Does nothing and returns 0: the function of every number without one of its own.
int LS_NOP(line_t *line, AActor *activator, bool backSide, int arg1, int arg2, int arg3, int arg4, int arg5);

// Fills the listed slots of LineSpecials when the program starts. The table is constant-initialised
// storage, so a family's static object may fill it before main in any order.
struct FLineSpecialSlots
{
	struct Slot
	{
		int number;
		lnSpecFunc function;
	};
	FLineSpecialSlots(std::initializer_list<Slot> slots)
	{
		for (const Slot &slot : slots)
		{
			LineSpecials[slot.number & 255] = slot.function;
		}
	}
};

// Runs special num (0 to 255) with the arguments and returns its result; any other number does
// nothing and gives 0.
int P_ExecuteSpecial(int num, line_t *line, AActor *activator, bool backSide, int arg1, int arg2,
	int arg3, int arg4, int arg5);

// The number of the special of that name (ignoring case), storing its least and greatest argument
// counts through the pointers that are not null; 0 when no special has the name, and the counts
// are then left alone.
int P_FindLineSpecial(const char *string, int *min_args = nullptr, int *max_args = nullptr);

// The damage type of a numeric damage code as the damage specials take it; None for codes
// without one.
FName MODtoDamageType(int mod);

#endif
