// Joystick settings in the settings file and the axis helpers shared by every joystick driver.

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "m_joy.h"
#include "d_event.h"
#include "gameconfigfile.h"
#include "qstrformat.h"

// The callback has nothing to do: the drivers read the value every time.
CUSTOM_CVAR(Bool, use_joystick, false, CVF_ARCHIVE | CVF_GLOBAL | CVF_NOSTARTCALL)
{
}

IJoystickConfig::~IJoystickConfig()
{
}

bool M_SetJoystickConfigSection(IJoystickConfig *joy, bool create)
{
	if (GameConfig == nullptr)
	{
		return false;
	}
	FString id = "Joy:";
	id += joy->GetIdentifier();
	return GameConfig->SetSection(id.GetChars(), create);
}

// The number a key of the current section holds. False when the key is absent or its number is
// no finite float (a hand-edited "nan" or "1e999"): the setting keeps its default rather than
// carry a value no axis can be turned into movement with.
static bool ReadJoyFloat(const char *key, float &out)
{
	const char *value = GameConfig->GetValueForKey(key);
	if (value == nullptr)
	{
		return false;
	}
	double number = atof(value);
	if (!isfinite(number) || fabs(number) > FLT_MAX)
	{
		return false;
	}
	out = float(number);
	return true;
}

bool M_LoadJoystickConfig(IJoystickConfig *joy)
{
	float number;
	char key[32];
	const char *value;

	joy->SetDefaultConfig();
	if (!M_SetJoystickConfigSection(joy, false))
	{
		return false;
	}
	if (ReadJoyFloat("Sensitivity", number))
	{
		joy->SetSensitivity(number);
	}
	int numaxes = joy->GetNumAxes();
	for (int i = 0; i < numaxes; ++i)
	{
		mysnprintf(key, sizeof(key), "Axis%u", unsigned(i));
		size_t len = strlen(key);

		mysnprintf(key + len, sizeof(key) - len, "deadzone");
		if (ReadJoyFloat(key, number))
		{
			joy->SetAxisDeadZone(i, number);
		}

		mysnprintf(key + len, sizeof(key) - len, "scale");
		if (ReadJoyFloat(key, number))
		{
			joy->SetAxisScale(i, number);
		}

		mysnprintf(key + len, sizeof(key) - len, "map");
		value = GameConfig->GetValueForKey(key);
		if (value != nullptr)
		{
			// Only the game axes and "none" are meaningful; anything else from a hand-edited
			// file means none.
			long map = strtol(value, nullptr, 10);
			if (map < JOYAXIS_None || map >= NUM_JOYAXIS)
			{
				map = JOYAXIS_None;
			}
			joy->SetAxisMap(i, EJoyAxis(map));
		}
	}
	return true;
}

void M_SaveJoystickConfig(IJoystickConfig *joy)
{
	char key[32], value[32];

	if (!M_SetJoystickConfigSection(joy, true))
	{
		return;
	}
	GameConfig->ClearCurrentSection();
	if (!joy->IsSensitivityDefault())
	{
		mysnprintf(value, sizeof(value), "%g", joy->GetSensitivity());
		GameConfig->SetValueForKey("Sensitivity", value);
	}
	int numaxes = joy->GetNumAxes();
	for (int i = 0; i < numaxes; ++i)
	{
		mysnprintf(key, sizeof(key), "Axis%u", unsigned(i));
		size_t len = strlen(key);

		if (!joy->IsAxisDeadZoneDefault(i))
		{
			mysnprintf(key + len, sizeof(key) - len, "deadzone");
			mysnprintf(value, sizeof(value), "%g", joy->GetAxisDeadZone(i));
			GameConfig->SetValueForKey(key, value);
		}
		if (!joy->IsAxisScaleDefault(i))
		{
			mysnprintf(key + len, sizeof(key) - len, "scale");
			mysnprintf(value, sizeof(value), "%g", joy->GetAxisScale(i));
			GameConfig->SetValueForKey(key, value);
		}
		if (!joy->IsAxisMapDefault(i))
		{
			mysnprintf(key + len, sizeof(key) - len, "map");
			mysnprintf(value, sizeof(value), "%d", int(joy->GetAxisMap(i)));
			GameConfig->SetValueForKey(key, value);
		}
	}
	// A device at its defaults leaves no trace in the file.
	if (GameConfig->SectionIsEmpty())
	{
		GameConfig->DeleteCurrentSection();
	}
}

double Joy_RemoveDeadZone(double axisval, double deadzone, uint8_t *buttons)
{
	uint8_t butt;

	if (fabs(axisval) < deadzone)
	{
		axisval = 0;
		butt = 0;
	}
	else if (axisval < 0)
	{
		axisval = (axisval + deadzone) / (1.0 - deadzone);
		butt = 2;
	}
	else
	{
		axisval = (axisval - deadzone) / (1.0 - deadzone);
		butt = 1;
	}
	if (buttons != nullptr)
	{
		*buttons = butt;
	}
	return axisval;
}

int Joy_XYAxesToButtons(double x, double y)
{
	if (x == 0 && y == 0)
	{
		return 0;
	}
	double rad = atan2(y, x);
	if (rad < 0)
	{
		rad += 2 * M_PI;
	}
	// Eight sectors of 45 degrees, centred on the axes and the diagonals.
	static const int sectorbuttons[8] = { 1, 5, 4, 6, 2, 10, 8, 9 };
	return sectorbuttons[int((rad + M_PI / 8) * (4 / M_PI)) & 7];
}

void Joy_GenerateButtonEvents(int oldbuttons, int newbuttons, int numbuttons, int base)
{
	int changed = oldbuttons ^ newbuttons;
	if (changed == 0)
	{
		return;
	}
	for (int i = 0; i < numbuttons; ++i)
	{
		int mask = 1 << i;
		if (changed & mask)
		{
			event_t ev = {};
			ev.type = (newbuttons & mask) ? EV_KeyDown : EV_KeyUp;
			ev.data1 = int16_t(base + i);
			D_PostEvent(&ev);
		}
	}
}

void Joy_GenerateButtonEvents(int oldbuttons, int newbuttons, int numbuttons, const int *keys)
{
	int changed = oldbuttons ^ newbuttons;
	if (changed == 0)
	{
		return;
	}
	for (int i = 0; i < numbuttons; ++i)
	{
		int mask = 1 << i;
		if (changed & mask)
		{
			event_t ev = {};
			ev.type = (newbuttons & mask) ? EV_KeyDown : EV_KeyUp;
			ev.data1 = int16_t(keys[i]);
			D_PostEvent(&ev);
		}
	}
}
