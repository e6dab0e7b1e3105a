// Joysticks through SDL's joystick interface. Every device present at start-up is opened and
// offered to the controller menu; each frame the devices are polled, their axes filtered through
// the dead zones and axis and hat movements turned into key events; each tic the mapped axes are
// summed for the tic command. Buttons arrive as SDL events and are translated by the event pump.

#include <SDL.h>

#include "c_bind.h"
#include "m_joy.h"
#include "tarray.h"
#include "templates.h"

class SDLInputJoystick : public IJoystickConfig
{
public:
	explicit SDLInputJoystick(int DeviceIndex)
		: DeviceIndex(DeviceIndex), Sensitivity(1.0f), NumAxes(0), NumHats(0)
	{
		Device = SDL_JoystickOpen(DeviceIndex);
		if (Device != nullptr)
		{
			// A driver may report a negative count on error; such a device has no axes.
			NumAxes = MAX(0, SDL_JoystickNumAxes(Device));
			NumHats = MAX(0, SDL_JoystickNumHats(Device));
			SetDefaultConfig();
		}
	}

	~SDLInputJoystick()
	{
		if (Device != nullptr)
		{
			M_SaveJoystickConfig(this);
			SDL_JoystickClose(Device);
		}
	}

	SDLInputJoystick(const SDLInputJoystick &) = delete;
	SDLInputJoystick &operator=(const SDLInputJoystick &) = delete;

	bool IsValid() const
	{
		return Device != nullptr;
	}

	FString GetName() override
	{
		const char *name = SDL_JoystickName(Device);
		return name != nullptr ? name : "";
	}

	float GetSensitivity() override
	{
		return Sensitivity;
	}
	void SetSensitivity(float scale) override
	{
		Sensitivity = scale;
	}

	int GetNumAxes() override
	{
		return NumAxes + NumHats * 2;
	}
	float GetAxisDeadZone(int axis) override
	{
		return Axes[axis].DeadZone;
	}
	EJoyAxis GetAxisMap(int axis) override
	{
		return Axes[axis].GameAxis;
	}
	const char *GetAxisName(int axis) override
	{
		return Axes[axis].Name.GetChars();
	}
	float GetAxisScale(int axis) override
	{
		return Axes[axis].Multiplier;
	}

	void SetAxisDeadZone(int axis, float zone) override
	{
		Axes[axis].DeadZone = clamp(zone, MIN_DEADZONE, 1.f);
	}
	void SetAxisMap(int axis, EJoyAxis gameaxis) override
	{
		Axes[axis].GameAxis = gameaxis;
	}
	void SetAxisScale(int axis, float scale) override
	{
		Axes[axis].Multiplier = scale;
	}

	bool IsSensitivityDefault() override
	{
		return Sensitivity == 1.0f;
	}
	bool IsAxisDeadZoneDefault(int axis) override
	{
		return Axes[axis].DeadZone <= MIN_DEADZONE;
	}
	bool IsAxisMapDefault(int axis) override
	{
		return Axes[axis].GameAxis == DefaultAxisMap(axis);
	}
	bool IsAxisScaleDefault(int axis) override
	{
		return Axes[axis].Multiplier == 1.0f;
	}

	// Rebuilds every axis record at its defaults, so a device always has one record per analog
	// axis and two per hat, whatever it held before.
	void SetDefaultConfig() override
	{
		Sensitivity = 1.0f;
		Axes.Clear();
		for (int i = 0; i < GetNumAxes(); ++i)
		{
			AxisInfo info;
			if (i < NumAxes)
			{
				info.Name.Format("Axis %d", i + 1);
			}
			else
			{
				info.Name.Format("Hat %d (%c)", (i - NumAxes) / 2 + 1, (i - NumAxes) % 2 == 0 ? 'x' : 'y');
			}
			info.DeadZone = MIN_DEADZONE;
			info.Multiplier = 1.0f;
			info.Value = 0.0;
			info.ButtonValue = 0;
			info.GameAxis = DefaultAxisMap(i);
			Axes.Push(info);
		}
	}

	FString GetIdentifier() override
	{
		FString id;
		id.Format("JS:%d", DeviceIndex);
		return id;
	}

	// Adds the mapped axes into the five game axes. Each sum is taken in double and rounded to
	// float once, so axes sharing a game axis lose no precision to each other.
	void AddAxes(float axes[NUM_JOYAXIS])
	{
		for (unsigned i = 0; i < Axes.Size(); ++i)
		{
			if (Axes[i].GameAxis != JOYAXIS_None)
			{
				float &sum = axes[Axes[i].GameAxis];
				sum = float(double(sum) - Axes[i].Value * Sensitivity * Axes[i].Multiplier);
			}
		}
	}

	void ProcessInput()
	{
		uint8_t buttonstate;

		for (int i = 0; i < NumAxes; ++i)
		{
			AxisInfo &info = Axes[i];
			buttonstate = 0;
			info.Value = Joy_RemoveDeadZone(SDL_JoystickGetAxis(Device, i) / 32767.0, info.DeadZone, &buttonstate);

			// Axes 0 and 1 of a stick become one set of direction keys below; the others each get
			// a plus and a minus key. Only eight axes have keys.
			if (NumAxes == 1 || (i >= 2 && i < 8))
			{
				Joy_GenerateButtonEvents(info.ButtonValue, buttonstate, 2, KEY_JOYAXIS1PLUS + i * 2);
				info.ButtonValue = buttonstate;
			}
		}

		if (NumAxes > 1)
		{
			buttonstate = uint8_t(Joy_XYAxesToButtons(Axes[0].Value, Axes[1].Value));
			Joy_GenerateButtonEvents(Axes[0].ButtonValue, buttonstate, 4, KEY_JOYAXIS1PLUS);
			Axes[0].ButtonValue = buttonstate;
		}

		for (int j = 0; j < NumHats; ++j)
		{
			AxisInfo &x = Axes[NumAxes + j * 2];
			AxisInfo &y = Axes[NumAxes + j * 2 + 1];

			buttonstate = SDL_JoystickGetHat(Device, j);

			if (buttonstate & SDL_HAT_UP) y.Value = -1.0;
			else if (buttonstate & SDL_HAT_DOWN) y.Value = 1.0;
			else y.Value = 0.0;
			if (buttonstate & SDL_HAT_RIGHT) x.Value = 1.0;
			else if (buttonstate & SDL_HAT_LEFT) x.Value = -1.0;
			else x.Value = 0.0;

			// Only four hats have keys.
			if (j < 4)
			{
				Joy_GenerateButtonEvents(x.ButtonValue, buttonstate, 4, KEY_JOYPOV1_UP + j * 4);
				x.ButtonValue = buttonstate;
			}
		}
	}

private:
	struct AxisInfo
	{
		FString Name;
		float DeadZone;
		float Multiplier;
		EJoyAxis GameAxis;
		double Value;
		uint8_t ButtonValue;
	};

	static constexpr float MIN_DEADZONE = 0.000001f;

	static EJoyAxis DefaultAxisMap(int axis)
	{
		static const EJoyAxis defaults[5] = { JOYAXIS_Side, JOYAXIS_Forward, JOYAXIS_Pitch, JOYAXIS_Yaw, JOYAXIS_Up };
		return axis >= 0 && axis < 5 ? defaults[axis] : JOYAXIS_None;
	}

	int DeviceIndex;
	SDL_Joystick *Device;
	float Sensitivity;
	TArray<AxisInfo> Axes;
	int NumAxes;
	int NumHats;
};

// The devices found at start-up; the list never changes afterwards.
class SDLInputJoystickManager
{
public:
	SDLInputJoystickManager()
	{
		int count = SDL_NumJoysticks();
		for (int i = 0; i < count; ++i)
		{
			SDLInputJoystick *device = new SDLInputJoystick(i);
			if (device->IsValid())
			{
				Joysticks.Push(device);
			}
			else
			{
				delete device;
			}
		}
	}

	~SDLInputJoystickManager()
	{
		for (unsigned i = 0; i < Joysticks.Size(); ++i)
		{
			delete Joysticks[i];
		}
	}

	SDLInputJoystickManager(const SDLInputJoystickManager &) = delete;
	SDLInputJoystickManager &operator=(const SDLInputJoystickManager &) = delete;

	void AddAxes(float axes[NUM_JOYAXIS])
	{
		for (unsigned i = 0; i < Joysticks.Size(); ++i)
		{
			Joysticks[i]->AddAxes(axes);
		}
	}

	void GetDevices(TArray<IJoystickConfig *> &sticks)
	{
		for (unsigned i = 0; i < Joysticks.Size(); ++i)
		{
			M_LoadJoystickConfig(Joysticks[i]);
			sticks.Push(Joysticks[i]);
		}
	}

	void ProcessInput() const
	{
		for (unsigned i = 0; i < Joysticks.Size(); ++i)
		{
			Joysticks[i]->ProcessInput();
		}
	}

private:
	TArray<SDLInputJoystick *> Joysticks;
};

static SDLInputJoystickManager *JoystickManager;

void I_StartupJoysticks()
{
	if (JoystickManager != nullptr)
	{
		return;
	}
	if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) >= 0)
	{
		JoystickManager = new SDLInputJoystickManager;
	}
}

void I_ShutdownJoysticks()
{
	if (JoystickManager != nullptr)
	{
		delete JoystickManager;
		JoystickManager = nullptr;
		SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
	}
}

void I_GetJoysticks(TArray<IJoystickConfig *> &sticks)
{
	sticks.Clear();
	if (JoystickManager != nullptr)
	{
		JoystickManager->GetDevices(sticks);
	}
}

void I_GetAxes(float axes[NUM_JOYAXIS])
{
	for (int i = 0; i < NUM_JOYAXIS; ++i)
	{
		axes[i] = 0;
	}
	if (use_joystick && JoystickManager != nullptr)
	{
		JoystickManager->AddAxes(axes);
	}
}

void I_ProcessJoysticks()
{
	if (use_joystick && JoystickManager != nullptr)
	{
		JoystickManager->ProcessInput();
	}
}

IJoystickConfig *I_UpdateDeviceList()
{
	return nullptr;
}
