// Switches and buttons: whether a use reaches a switch, the texture flip with its sound, and the
// thinker that animates a pressed switch and brings a reusable button back.
#ifndef __P_SWITCH_H__
#define __P_SWITCH_H__

#include "dthinker.h"
#include "basictypes.h"
#include "dobject.h"

class AActor;
struct line_t;
struct side_t;
struct FSwitchDef;

// Whether user can reach the switch on side sideno (0 front, 1 back) of line.
bool P_CheckSwitchRange(AActor *user, line_t *line, int sideno);
// Flips side's switch texture (top, then bottom, then middle) and plays its sound. special picks
// the exit sound for the exit specials. quest, when given, receives the definition's quest flag.
// False when the side shows no switch.
bool P_ChangeSwitchTexture(side_t *side, int useAgain, unsigned char special, bool *quest = nullptr);
// Starts a button on side; when one already animates it, that one advances on the next tic and
// the result is false (the caller then plays no sound).
bool P_StartButton(side_t *side, int tier, FSwitchDef *sw, fixed_t x, fixed_t y, bool useagain);

// One side's switch animation: the pressed definition's frames, then (for a repeatable line) a
// 35-tic wait and the pair definition's frames.
class DActiveButton : public DThinker
{
	DECLARE_CLASS(DActiveButton, DThinker)
public:
	DActiveButton();
	DActiveButton(side_t *side, int tier, FSwitchDef *sw, fixed_t x, fixed_t y, bool flippable);

	void Serialize(FArchive &arc) override;
	void Tick() override;

	side_t *Side;
	SBYTE Tier;			// 0 top, 1 middle, 2 bottom
	bool Flippable;
	bool Returning;
	FSwitchDef *Definition;
	SDWORD Frame;
	DWORD Timer;
	fixed_t SoundX, SoundY;		// where the sounds play

private:
	// Moves to the next frame; true when the button has nothing more to show.
	bool AdvanceFrame();
};

#endif
