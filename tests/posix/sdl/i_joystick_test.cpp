// Joysticks through SDL, driven by SDL's virtual joysticks: device set-up and defaults, axis
// filtering into the game axes, axis and hat keys, buttons, and the device's saved settings.

#include <gtest/gtest.h>
#include <SDL.h>
#include <string>

#include "c_bind.h"
#include "d_event.h"
#include "gameconfigfile.h"
#include "i_input.h"
#include "m_joy.h"
#include "support/eventqueue.h"

using testsupport::DrainEvents;

// Drives the engine's joystick code with a virtual SDL device and checks the game axes, key events
// and settings that come out. Attach must run before Device or Stick is used; after that a test
// sets positions on Stick, polls, and reads the results through I_GetAxes or DrainEvents. Axis and
// hat keys come from polling, while buttons travel through SDL's event queue. Settings are loaded
// from and saved to GameConfig, which points at the fixture's own Config from set-up until the
// joysticks are shut down.
class JoystickTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Set again for each test, because some tests switch it off and TearDown does not put it
		// back.
		use_joystick = true;
		SavedConfig = GameConfig;
		GameConfig = &Config;
		ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
		// Button presses reach the engine as SDL events, so SDL has to queue them.
		SDL_JoystickEventState(SDL_ENABLE);
		testsupport::ClearEvents();
	}

	void TearDown() override
	{
		// Shutting down saves the device settings, so it must come before GameConfig is pointed
		// back at the saved configuration.
		I_ShutdownJoysticks();
		if (Stick != nullptr)
		{
			SDL_JoystickClose(Stick);
		}
		// Index stays -1 in a test that never attaches a device.
		if (Index >= 0)
		{
			SDL_JoystickDetachVirtual(Index);
		}
		GameConfig = SavedConfig;
		SDL_Quit();
		testsupport::ClearEvents();
	}

	// Attaches a virtual device and starts the joysticks with it; the test drives it through
	// Stick and reaches the engine's device through Device.
	void Attach(int axes, int buttons, int hats)
	{
		// The device has to exist before I_StartupJoysticks, or it would not be among those
		// I_GetJoysticks lists below.
		Index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
		ASSERT_GE(Index, 0) << SDL_GetError();
		Stick = SDL_JoystickOpen(Index);
		ASSERT_NE(Stick, nullptr) << SDL_GetError();
		I_StartupJoysticks();
		TArray<IJoystickConfig *> sticks;
		I_GetJoysticks(sticks);
		FString id;
		// The identifier picks out the virtual device even when the machine has other joysticks.
		id.Format("JS:%d", Index);
		for (unsigned i = 0; i < sticks.Size(); ++i)
		{
			if (sticks[i]->GetIdentifier().Compare(id) == 0)
			{
				Device = sticks[i];
			}
		}
		ASSERT_NE(Device, nullptr);
	}

	// Sets axis positions (one per axis, in SDL units) and polls once.
	void Poll(std::initializer_list<int> positions, int hat0 = SDL_HAT_CENTERED)
	{
		int axis = 0;
		for (int pos : positions)
		{
			SDL_JoystickSetVirtualAxis(Stick, axis++, Sint16(pos));
		}
		// A poll that leaves out hat0 also centres the first hat, so a direction does not carry
		// over from an earlier poll.
		if (SDL_JoystickNumHats(Stick) > 0)
		{
			SDL_JoystickSetVirtualHat(Stick, 0, Uint8(hat0));
		}
		// The virtual positions take effect only at this update, so it has to precede the engine's
		// poll.
		SDL_JoystickUpdate();
		I_ProcessJoysticks();
	}

	FGameConfigFile Config;
	FGameConfigFile *SavedConfig = nullptr;
	int Index = -1;
	SDL_Joystick *Stick = nullptr;
	IJoystickConfig *Device = nullptr;
};

TEST_F(JoystickTest, NoDevicesBeforeStartUp)
{
	TArray<IJoystickConfig *> sticks;
	// A stale entry, to show that I_GetJoysticks empties the array before filling it.
	sticks.Push(nullptr);
	I_GetJoysticks(sticks);
	EXPECT_EQ(sticks.Size(), 0u);
	// Starts at 1 so that the zeros checked below must have been written by I_GetAxes.
	float axes[NUM_JOYAXIS] = { 1, 1, 1, 1, 1 };
	I_GetAxes(axes);
	for (float a : axes)
	{
		EXPECT_EQ(a, 0.f);
	}
	I_ProcessJoysticks();
	EXPECT_TRUE(DrainEvents().empty());
	EXPECT_EQ(I_UpdateDeviceList(), nullptr);
}

TEST_F(JoystickTest, AxesAndHatsGetNamesAndDefaultMaps)
{
	Attach(2, 4, 1);
	EXPECT_FALSE(Device->GetName().IsEmpty());
	// Each hat counts as two axes, placed after the real ones: 2 + 1 * 2 = 4.
	ASSERT_EQ(Device->GetNumAxes(), 4);
	const struct { const char *name; EJoyAxis map; } expected[] = {
		{ "Axis 1", JOYAXIS_Side }, { "Axis 2", JOYAXIS_Forward },
		{ "Hat 1 (x)", JOYAXIS_Pitch }, { "Hat 1 (y)", JOYAXIS_Yaw },
	};
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_STREQ(Device->GetAxisName(i), expected[i].name) << "axis " << i;
		EXPECT_EQ(Device->GetAxisMap(i), expected[i].map) << "axis " << i;
		EXPECT_TRUE(Device->IsAxisMapDefault(i)) << "axis " << i;
		EXPECT_TRUE(Device->IsAxisDeadZoneDefault(i)) << "axis " << i;
		EXPECT_TRUE(Device->IsAxisScaleDefault(i)) << "axis " << i;
		EXPECT_FLOAT_EQ(Device->GetAxisDeadZone(i), 0.000001f) << "axis " << i;
	}
	EXPECT_TRUE(Device->IsSensitivityDefault());
}

TEST_F(JoystickTest, AxesPastTheFifthAreUnmapped)
{
	Attach(7, 0, 0);
	// Default maps go by position in the axis list; from index 5 on there is no game axis left.
	const EJoyAxis maps[] = { JOYAXIS_Side, JOYAXIS_Forward, JOYAXIS_Pitch, JOYAXIS_Yaw, JOYAXIS_Up, JOYAXIS_None, JOYAXIS_None };
	for (int i = 0; i < 7; ++i)
	{
		EXPECT_EQ(Device->GetAxisMap(i), maps[i]) << "axis " << i;
	}
}

TEST_F(JoystickTest, DeadZoneIsClampedOthersStored)
{
	Attach(2, 0, 0);
	// Each row is the value set and the value read back: the zone is held between 0.000001 and 1.
	const float zones[][2] = { { 2.f, 1.f }, { -1.f, 0.000001f }, { 0.5f, 0.5f } };
	for (const auto &z : zones)
	{
		Device->SetAxisDeadZone(0, z[0]);
		EXPECT_FLOAT_EQ(Device->GetAxisDeadZone(0), z[1]) << "zone " << z[0];
	}
	Device->SetAxisScale(1, -3.f);
	EXPECT_EQ(Device->GetAxisScale(1), -3.f);
	Device->SetSensitivity(0.f);
	EXPECT_EQ(Device->GetSensitivity(), 0.f);
}

TEST_F(JoystickTest, MappedAxesSumIntoTheGameAxes)
{
	Attach(6, 0, 0);
	Device->SetAxisDeadZone(2, 0.25f);
	Device->SetSensitivity(2.f);
	Device->SetAxisScale(4, 0.5f);
	// Axis 2 is at 16384 / 32767 = 0.500015; past its zone of 0.25 that leaves 0.250015 / 0.75 =
	// 0.333354, doubled by the sensitivity and negated to -0.666708. Axis 5 is pushed fully too,
	// but is unmapped.
	Poll({ 0, -32767, 16384, 32767, 32767, 32767 });

	float axes[NUM_JOYAXIS];
	I_GetAxes(axes);
	double v2 = (16384 / 32767.0 - double(0.25f)) / (1 - double(0.25f));
	double v4 = (1.0 - double(0.000001f)) / (1 - double(0.000001f));
	EXPECT_FLOAT_EQ(axes[JOYAXIS_Side], 0.f);
	EXPECT_NEAR(axes[JOYAXIS_Forward], 2.0, 0.0001);		// pushed up: negative position, forward
	EXPECT_FLOAT_EQ(axes[JOYAXIS_Pitch], float(-(v2 * 2.0)));
	EXPECT_NEAR(axes[JOYAXIS_Yaw], -2.0, 0.0001);
	EXPECT_FLOAT_EQ(axes[JOYAXIS_Up], float(-(v4 * 2.0 * 0.5)));
	EXPECT_NEAR(axes[JOYAXIS_Pitch], -0.666708, 0.00001);

	use_joystick = false;
	// The array still holds the values from above, so this also shows that I_GetAxes clears it
	// with joysticks off.
	I_GetAxes(axes);
	for (int i = 0; i < NUM_JOYAXIS; ++i)
	{
		EXPECT_EQ(axes[i], 0.f) << "game axis " << i;
	}
}

// Two axes driving one game axis add up in double, rounded to float once: rounding each part
// first would give -0.182010561 here.
TEST_F(JoystickTest, AxesSharingAGameAxisAddInDouble)
{
	Attach(2, 0, 0);
	Device->SetAxisMap(1, JOYAXIS_Side);
	Poll({ 1000, 4964 });

	float axes[NUM_JOYAXIS];
	I_GetAxes(axes);
	double zone = double(0.000001f);
	double v0 = (1000 / 32767.0 - zone) / (1 - zone);
	double v1 = (4964 / 32767.0 - zone) / (1 - zone);
	// The first axis is already stored as a float when the second is subtracted from it in double.
	EXPECT_EQ(axes[JOYAXIS_Side], float(double(float(-v0)) - v1));
	// Compared exactly, because EXPECT_FLOAT_EQ allows 4 units in the last place and the two
	// roundings differ by only one.
	EXPECT_EQ(axes[JOYAXIS_Side], -0.182010576f);
	EXPECT_EQ(axes[JOYAXIS_Forward], 0.f);
}

TEST_F(JoystickTest, AxisMovementsBecomeKeys)
{
	Attach(4, 0, 0);
	Device->SetAxisDeadZone(2, 0.25f);
	DrainEvents();

	// Axis 3 past its dead zone: "axis3plus"; the stick straight right: "axis1plus".
	Poll({ 32767, 0, 16384, 0 });
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	// Every axis has two keys, plus then minus, so the plus key of axis index 2 is 2 * 2 = 4. Axis
	// 3 reports before the stick made of the first two axes.
	EXPECT_EQ(got[0].data1, KEY_JOYAXIS1PLUS + 4);
	EXPECT_EQ(got[1].type, EV_KeyDown);
	EXPECT_EQ(got[1].data1, KEY_JOYAXIS1PLUS);

	// Inside the dead zone axis 3 is released; the stick goes down-right.
	Poll({ 23170, 23170, 8000, 0 });
	got = DrainEvents();
	// 8000 / 32767 is 0.244, just inside the zone of 0.25. "axis1plus" stays down on the diagonal
	// and so gives no event.
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].type, EV_KeyUp);
	EXPECT_EQ(got[0].data1, KEY_JOYAXIS1PLUS + 4);
	EXPECT_EQ(got[1].type, EV_KeyDown);
	EXPECT_EQ(got[1].data1, KEY_JOYAXIS1PLUS + 2);

	// Back to the centre: every key that was down comes up; axis 4 pulled back is "axis4minus".
	Poll({ 0, 0, 0, -32767 });
	got = DrainEvents();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	// Axis index 3, minus side: 3 * 2 + 1 = 7.
	EXPECT_EQ(got[0].data1, KEY_JOYAXIS1PLUS + 7);
	EXPECT_EQ(got[1].type, EV_KeyUp);
	EXPECT_EQ(got[1].data1, KEY_JOYAXIS1PLUS);
	EXPECT_EQ(got[2].type, EV_KeyUp);
	EXPECT_EQ(got[2].data1, KEY_JOYAXIS1PLUS + 2);
}

TEST_F(JoystickTest, AOneAxisDeviceHasItsOwnPair)
{
	Attach(1, 0, 0);
	Poll({ -32767 });
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	EXPECT_EQ(got[0].data1, KEY_JOYAXIS1PLUS + 1);
}

TEST_F(JoystickTest, HatsAreKeysAndAxes)
{
	Attach(2, 0, 1);
	Poll({ 0, 0 }, SDL_HAT_UP);
	Poll({ 0, 0 }, SDL_HAT_UP);
	auto got = DrainEvents();
	// Two equal polls give one event: keys are posted on a change, not while held.
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	EXPECT_EQ(got[0].data1, KEY_JOYPOV1_UP);

	// Hat y is mapped to yaw by default; up is -1, and mapped axes are subtracted.
	float axes[NUM_JOYAXIS];
	I_GetAxes(axes);
	EXPECT_EQ(axes[JOYAXIS_Yaw], 1.f);
	EXPECT_EQ(axes[JOYAXIS_Pitch], 0.f);

	Poll({ 0, 0 }, SDL_HAT_RIGHTDOWN);
	got = DrainEvents();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].type, EV_KeyUp);
	EXPECT_EQ(got[0].data1, KEY_JOYPOV1_UP);
	// The keys of a hat run up, right, down, left, and the release comes before the new presses.
	EXPECT_EQ(got[1].data1, KEY_JOYPOV1_UP + 1);
	EXPECT_EQ(got[2].data1, KEY_JOYPOV1_UP + 2);
	I_GetAxes(axes);
	EXPECT_EQ(axes[JOYAXIS_Yaw], -1.f);
	EXPECT_EQ(axes[JOYAXIS_Pitch], -1.f);
}

TEST_F(JoystickTest, OnlyFourHatsHaveKeys)
{
	Attach(0, 0, 5);
	ASSERT_EQ(Device->GetNumAxes(), 10);
	EXPECT_STREQ(Device->GetAxisName(9), "Hat 5 (y)");
	// Index 8 is the x axis of the fifth hat (4 * 2), which has no default map.
	Device->SetAxisMap(8, JOYAXIS_Side);
	for (int hat = 0; hat < 5; ++hat)
	{
		// Set directly, since Poll moves only the first hat.
		SDL_JoystickSetVirtualHat(Stick, hat, SDL_HAT_LEFT);
	}
	SDL_JoystickUpdate();
	I_ProcessJoysticks();
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 4u);
	for (int hat = 0; hat < 4; ++hat)
	{
		// Four keys per hat with left as the last: the third hat gives 2 * 4 + 3 = 11.
		EXPECT_EQ(got[hat].data1, KEY_JOYPOV1_UP + hat * 4 + 3) << "hat " << hat;
	}
	// Hat 1's x axis is side by default, hat 5's x axis was mapped to it: both pushed left.
	float axes[NUM_JOYAXIS];
	I_GetAxes(axes);
	// Each left push is -1 and is subtracted, giving 2: the sum is not limited to 1.
	EXPECT_EQ(axes[JOYAXIS_Side], 2.f);
}

TEST_F(JoystickTest, WithJoystickOffOnlyButtonsArrive)
{
	Attach(2, 2, 1);
	use_joystick = false;
	SDL_JoystickSetVirtualButton(Stick, 1, SDL_PRESSED);
	Poll({ 32767, 32767 }, SDL_HAT_UP);
	EXPECT_TRUE(DrainEvents().empty());

	// The update inside Poll queued the button press in SDL; it becomes an engine event only here.
	I_GetEvent();
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	EXPECT_EQ(got[0].data1, KEY_FIRSTJOYBUTTON + 1);
}

TEST_F(JoystickTest, SettingsAreLoadedWhenListedAndSavedAtShutdown)
{
	FString section;
	section.Format("Joy:JS:%d", SDL_NumJoysticks());	// the index the device is about to get
	// Filled before Attach, because the settings are read while the device is started and listed.
	Config.SetSection(section.GetChars(), true);
	Config.SetValueForKey("Sensitivity", "2");
	// Keys count axes from 0, so this is the axis named "Axis 2"; the stored 7 is read back as
	// JOYAXIS_None.
	Config.SetValueForKey("Axis1map", "7");
	Config.SetValueForKey("Axis0scale", "0.5");

	Attach(2, 0, 0);
	EXPECT_EQ(Device->GetSensitivity(), 2.f);
	EXPECT_EQ(Device->GetAxisMap(1), JOYAXIS_None);
	EXPECT_EQ(Device->GetAxisScale(0), 0.5f);

	// Scale and map go back to their defaults, so shutdown has to drop their old entries;
	// sensitivity keeps its loaded value.
	Device->SetAxisScale(0, 1.f);
	Device->SetAxisMap(1, JOYAXIS_Forward);
	Device->SetAxisDeadZone(1, 0.125f);
	// Device must not be used after this; TearDown's second shutdown then runs with the joysticks
	// already closed.
	I_ShutdownJoysticks();
	ASSERT_TRUE(Config.SetSection(section.GetChars()));
	std::string entries;
	const char *key, *value;
	while (Config.NextInSection(key, value))
	{
		entries += std::string(key) + "=" + value + "\n";
	}
	// Only values that differ from the defaults remain in the section.
	EXPECT_EQ(entries, "Sensitivity=2\nAxis1deadzone=0.125\n");
}
