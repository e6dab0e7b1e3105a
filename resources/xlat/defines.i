// Names shared by the translator files of the classic-format games.
//
// A line type reads:   type = how, special(arguments)
// where "how" is the sum of one trigger below and any of the extra bits after it.

// Triggers: the activation kind sits in bits 1-3, bit 0 makes the special repeatable.
define W1 (0)			// a player walks over it, once
define WR (1)			// ... every time
define S1 (2)			// a player uses it, once
define SR (3)			// ... every time
define M1 (4)			// a monster walks over it, once
define MR (5)			// ... every time
define G1 (6)			// a shot hits it, once
define GR (7)			// ... every time
define P1 (8)			// a player pushes it, once
define PR (9)			// ... every time

// Extra bits.
define MONST (16)		// monsters may trigger it as well
define FIRSTSIDE (32)	// only from the line's front side (walk-in teleporters)

// Engine line flags, for the line flag table.
define ML_BLOCKING (0x0001)
define ML_BLOCKMONSTERS (0x0002)
define ML_TWOSIDED (0x0004)
define ML_DONTPEGTOP (0x0008)
define ML_DONTPEGBOTTOM (0x0010)
define ML_SECRET (0x0020)
define ML_SOUNDBLOCK (0x0040)
define ML_DONTDRAW (0x0080)
define ML_MAPPED (0x0100)
define ML_RAILING (0x20000)
define ML_BLOCK_FLOATERS (0x40000)
define ML_BLOCK_PLAYERS (0x4000)
define ML_BLOCKEVERYTHING (0x8000)

// Line flag values that set a property of the line instead of an engine flag.
define PASSUSE (-1)		// a use goes on to the lines behind this one
define TRANSLUCENT75 (-2)
define TRANSLUCENT25 (-3)

// Lock numbers of the key definitions.
define LOCK_RED_CARD (1)
define LOCK_BLUE_CARD (2)
define LOCK_YELLOW_CARD (3)
define LOCK_RED_SKULL (4)
define LOCK_BLUE_SKULL (5)
define LOCK_YELLOW_SKULL (6)
define LOCK_ANY_KEY (100)
define LOCK_ALL_SIX (101)
define LOCK_RED (129)			// the red card or the red skull
define LOCK_BLUE (130)
define LOCK_YELLOW (131)
define LOCK_ALL_THREE (229)		// one key of each colour

// Speeds in eighths of a unit per tic, waits in tics.
define DOOR_SPEED (16)
define BLAZE_SPEED (64)
define DOOR_WAIT (150)
define FLOOR_SPEED (8)
define TURBO_FLOOR_SPEED (32)
define CEILING_SPEED (8)
define FAST_CEILING_SPEED (16)
define LIFT_SPEED (32)
define BLAZE_LIFT_SPEED (64)
define LIFT_WAIT (105)
define PERPETUAL_SPEED (8)
define CHANGE_SPEED (4)
define STAIR_SPEED (2)
define TURBO_STAIR_SPEED (32)
define DONUT_SPEED (4)
define ELEVATOR_SPEED (32)
define CRUSH (10)

// Scroller and pusher arguments: where the speed comes from.
define SCROLL_BY_LINE (4)		// the line's own direction and length
define SCROLL_DISPLACE (1)		// moves as far as the control sector's planes moved
define SCROLL_ACCEL (2)			// speeds up and slows down with the control sector
define CARRY_NONE (0)
define CARRY_ONLY (1)
define CARRY_AND_SCROLL (2)
