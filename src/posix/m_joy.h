// Joysticks: the configuration interface every input device offers to the controller menu, the
// saving of each device's settings in the settings file, and the helpers that turn axis positions
// into filtered values and key events. The platform layer implements the devices; everything here
// runs on the game thread.
#ifndef __M_JOY_H__
#define __M_JOY_H__

#include <stdint.h>

#include "c_cvars.h"
#include "qstring.h"
#include "tarray.h"

// The game's movement axes: indices into the five floats of I_GetAxes.
enum EJoyAxis
{
	JOYAXIS_None = -1,
	JOYAXIS_Yaw,		// turning
	JOYAXIS_Pitch,		// looking up and down
	JOYAXIS_Forward,
	JOYAXIS_Side,		// strafing
	JOYAXIS_Up,			// flying or swimming

	NUM_JOYAXIS,
};

// One input device as the controller menu sees it: a sensitivity for the whole device and, per
// axis, a dead zone, a scale and the game axis it drives. Axis indices run from 0 to
// GetNumAxes() - 1; callers keep within that.
class IJoystickConfig
{
public:
	virtual ~IJoystickConfig() = 0;

	virtual FString GetName() = 0;
	virtual float GetSensitivity() = 0;
	virtual void SetSensitivity(float scale) = 0;

	virtual int GetNumAxes() = 0;
	virtual float GetAxisDeadZone(int axis) = 0;
	virtual EJoyAxis GetAxisMap(int axis) = 0;
	virtual const char *GetAxisName(int axis) = 0;
	virtual float GetAxisScale(int axis) = 0;

	virtual void SetAxisDeadZone(int axis, float zone) = 0;
	virtual void SetAxisMap(int axis, EJoyAxis gameaxis) = 0;
	virtual void SetAxisScale(int axis, float scale) = 0;

	// Whether each setting holds its default, so that saving can leave it out.
	virtual bool IsSensitivityDefault() = 0;
	virtual bool IsAxisDeadZoneDefault(int axis) = 0;
	virtual bool IsAxisMapDefault(int axis) = 0;
	virtual bool IsAxisScaleDefault(int axis) = 0;

	virtual void SetDefaultConfig() = 0;
	// Names the device's section of the settings file ("Joy:" followed by this).
	virtual FString GetIdentifier() = 0;
};

// Polling and axis input are on only while this is set; joystick buttons arrive regardless.
EXTERN_CVAR(Bool, use_joystick);

// Selects the device's section of the settings file ("Joy:" + identifier), creating it when
// create is set. False when there is no settings file or no such section.
bool M_SetJoystickConfigSection(IJoystickConfig *joy, bool create);
// Gives the device its defaults, then applies what its section holds. False when it has none.
bool M_LoadJoystickConfig(IJoystickConfig *joy);
// Writes every setting that differs from its default; a section left empty is removed.
void M_SaveJoystickConfig(IJoystickConfig *joy);

// Filters an axis position (about -1 to 1) through a dead zone: inside it the result is 0,
// outside it the rest of the range is stretched back to 0..1. buttons, when given, gets 1 for a
// position past the zone on the positive side, 2 on the negative side, 0 inside.
double Joy_RemoveDeadZone(double axisval, double deadzone, uint8_t *buttons);
// The direction of a stick as button bits: 1 right, 2 left, 4 down (positive y), 8 up, two
// neighbouring bits for the diagonals; 0 at the centre.
int Joy_XYAxesToButtons(double x, double y);
// Posts a key down for every bit below numbuttons that became set and a key up for every bit that
// became clear, with key code base + bit index, in increasing bit order.
void Joy_GenerateButtonEvents(int oldbuttons, int newbuttons, int numbuttons, int base);
// The same with one key code per bit.
void Joy_GenerateButtonEvents(int oldbuttons, int newbuttons, int numbuttons, const int *keys);

// Platform side, implemented by the platform layer.

// Starts the joystick subsystem and opens every device present. Called by the process entry.
void I_StartupJoysticks();
// Saves every device's settings, closes them and stops the joystick subsystem.
void I_ShutdownJoysticks();
// Empties sticks and fills it with every device, each with its saved settings loaded first.
void I_GetJoysticks(TArray<IJoystickConfig *> &sticks);
// Sets the five game axes to the sum of every device's mapped axes (all 0 with use_joystick off).
void I_GetAxes(float axes[NUM_JOYAXIS]);
// Polls every device once: filtered axis values and key events for axes and hats.
void I_ProcessJoysticks();
// The device that came or went since the last call; this platform does not track changes and
// always answers null.
IJoystickConfig *I_UpdateDeviceList();

#endif
