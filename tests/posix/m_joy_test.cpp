// Joystick helpers and settings: dead zones, stick directions, axis key events, and each device's
// section of the settings file.

#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

#include "c_bind.h"
#include "gameconfigfile.h"
#include "m_joy.h"
#include "support/eventqueue.h"

using testsupport::DrainEvents;

// Each row: a raw SDL axis position, a dead zone, the filtered value and the button bits.
struct DeadZoneCase { int position; double deadzone; double value; int bits; };
// The stretch maps what lies outside the zone back onto 0 to 1. Position 16384 is 16384 / 32767 =
// 0.500015, and (0.500015 - 0.25) / 0.75 = 0.333354. Position 8000 is about 0.244, inside the
// zone, so it reads 0 with no bit set. Bit 1 marks the positive side and bit 2 the negative.
static const DeadZoneCase deadZoneCases[] = {
	{ 16384, 0.25, 0.333354, 1 },
	{ 8000, 0.25, 0.0, 0 },
	{ -16384, 0.25, -0.333354, 2 },
	{ 32767, 0.25, 1.0, 1 },
	{ -32767, 0.25, -1.0, 2 },
	{ 0, 0.000001, 0.0, 0 },
	{ 16384, 0.0, 0.500015, 1 },
};

TEST(JoyDeadZone, FiltersAndSetsButtonBits)
{
	for (const DeadZoneCase &c : deadZoneCases)
	{
		// Starts at a value that no row expects, so a call that leaves the bits unwritten fails,
		// even in the rows that expect 0.
		uint8_t bits = 99;
		double value = Joy_RemoveDeadZone(c.position / 32767.0, c.deadzone, &bits);
		EXPECT_NEAR(value, c.value, 0.000001) << "position " << c.position << " zone " << c.deadzone;
		EXPECT_EQ(bits, c.bits) << "position " << c.position << " zone " << c.deadzone;
		// The bits pointer may be null; the filtered value must come out the same.
		EXPECT_EQ(Joy_RemoveDeadZone(c.position / 32767.0, c.deadzone, nullptr), value);
	}
}

TEST(JoyDeadZone, ComputesTheStretchExactly)
{
	double v = 16384 / 32767.0;
	// EXPECT_EQ on doubles allows no rounding difference, so a rewritten formula that is equal on
	// paper can still fail here. The negative side adds the zone before dividing, which mirrors
	// the positive result.
	EXPECT_EQ(Joy_RemoveDeadZone(v, 0.25, nullptr), (v - 0.25) / (1 - 0.25));
	EXPECT_EQ(Joy_RemoveDeadZone(-v, 0.25, nullptr), (-v + 0.25) / (1 - 0.25));
}

// Each row: a stick position and its direction bits (1 right, 2 left, 4 down, 8 up).
struct DirectionCase { double x, y; int bits; };
// Each sector is 45 degrees wide and centred on its direction, so right ends at 22.5 degrees. The
// last two rows are the cosine and sine of 22 and 23 degrees. The row with y at -0.001 checks that
// an angle just below zero still counts as right, and 0.2 shows that a small deflection is enough.
static const DirectionCase directionCases[] = {
	{ 0, 0, 0 },
	{ 1, 0, 1 }, { 0.7, 0.7, 5 }, { 0, 1, 4 }, { -0.7, 0.7, 6 },
	{ -1, 0, 2 }, { -0.7, -0.7, 10 }, { 0, -1, 8 }, { 0.7, -0.7, 9 },
	{ 0.2, 0, 1 }, { 1, -0.001, 1 },
	// 22 degrees is still right, 23 degrees is down-right.
	{ 0.92718385456678742, 0.37460659341591201, 1 },
	{ 0.92050485345244037, 0.39073112848927377, 5 },
};

TEST(JoyDirections, EightSectorsAroundTheStick)
{
	for (const DirectionCase &c : directionCases)
	{
		EXPECT_EQ(Joy_XYAxesToButtons(c.x, c.y), c.bits) << "stick at " << c.x << ", " << c.y;
	}
}

TEST(JoyButtons, PostsChangedBitsInOrder)
{
	testsupport::ClearEvents();
	// From 0 to 5, bits 0 and 2 go down. In the last of these calls 5 becomes 20: bit 0 goes up,
	// bit 2 stays down, and bit 4 is ignored because a count of 4 covers bits 0 to 3 only.
	Joy_GenerateButtonEvents(0, 5, 4, KEY_JOYAXIS1PLUS);
	Joy_GenerateButtonEvents(5, 5, 4, KEY_JOYAXIS1PLUS);	// no change: nothing
	Joy_GenerateButtonEvents(5, 4 | 16, 4, KEY_JOYAXIS1PLUS);	// bit 4 is past the count
	auto got = DrainEvents();

	const int expected[][2] = {
		{ EV_KeyDown, KEY_JOYAXIS1PLUS }, { EV_KeyDown, KEY_JOYAXIS1PLUS + 2 }, { EV_KeyUp, KEY_JOYAXIS1PLUS },
	};
	ASSERT_EQ(got.size(), countof(expected));
	for (size_t i = 0; i < countof(expected); ++i)
	{
		EXPECT_EQ(got[i].type, expected[i][0]) << "event " << i;
		EXPECT_EQ(got[i].data1, expected[i][1]) << "event " << i;
		EXPECT_EQ(got[i].subtype, 0);
		EXPECT_EQ(got[i].data2, 0);
		EXPECT_EQ(got[i].data3, 0);
		EXPECT_EQ(got[i].x, 0);
		EXPECT_EQ(got[i].y, 0);
	}

	const int keys[2] = { 100, 200 };
	// This overload takes a key for each bit instead of a base key. From 2 to 1, bit 0 is pressed
	// and bit 1 released; the events follow bit order, not presses or releases first.
	Joy_GenerateButtonEvents(2, 1, 2, keys);
	got = DrainEvents();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	EXPECT_EQ(got[0].data1, 100);
	EXPECT_EQ(got[1].type, EV_KeyUp);
	EXPECT_EQ(got[1].data1, 200);
}

// A device of the test's own making with three axes.
class FTestJoystick : public IJoystickConfig
{
public:
	// Id keeps the pointer and not a copy, so the string must outlive the device; the tests pass
	// literals.
	explicit FTestJoystick(const char *id) : Id(id) { SetDefaultConfig(); }

	FString GetName() override { return "Test stick"; }
	float GetSensitivity() override { return Sensitivity; }
	void SetSensitivity(float scale) override { Sensitivity = scale; }
	int GetNumAxes() override { return 3; }
	float GetAxisDeadZone(int axis) override { return DeadZone[axis]; }
	EJoyAxis GetAxisMap(int axis) override { return Map[axis]; }
	const char *GetAxisName(int) override { return "Axis"; }
	float GetAxisScale(int axis) override { return Scale[axis]; }
	void SetAxisDeadZone(int axis, float zone) override { DeadZone[axis] = zone; }
	void SetAxisMap(int axis, EJoyAxis gameaxis) override { Map[axis] = gameaxis; }
	void SetAxisScale(int axis, float scale) override { Scale[axis] = scale; }
	bool IsSensitivityDefault() override { return Sensitivity == 1.f; }
	// Uses <= against the same float that SetDefaultConfig stores, so a zone of 0 also counts as
	// default and is not a changed value.
	bool IsAxisDeadZoneDefault(int axis) override { return DeadZone[axis] <= 0.000001f; }
	bool IsAxisMapDefault(int axis) override { return Map[axis] == DefaultMap[axis]; }
	bool IsAxisScaleDefault(int axis) override { return Scale[axis] == 1.f; }
	void SetDefaultConfig() override
	{
		Sensitivity = 1.f;
		for (int i = 0; i < 3; ++i)
		{
			DeadZone[i] = 0.000001f;
			Scale[i] = 1.f;
			Map[i] = DefaultMap[i];
		}
	}
	FString GetIdentifier() override { return Id; }

	static constexpr EJoyAxis DefaultMap[3] = { JOYAXIS_Side, JOYAXIS_Forward, JOYAXIS_Pitch };
	const char *Id;
	float Sensitivity, DeadZone[3], Scale[3];
	EJoyAxis Map[3];
};

class JoyConfigTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The functions under test reach the settings through the global GameConfig, so each test
		// gets an empty file of its own and the previous pointer is put back afterwards.
		Saved = GameConfig;
		GameConfig = &Config;
	}
	void TearDown() override
	{
		GameConfig = Saved;
	}

	// The section's entries as "key=value" lines, or "absent".
	std::string Section(const char *name)
	{
		if (!Config.SetSection(name))
		{
			return "absent";
		}
		std::string out;
		const char *key, *value;
		while (Config.NextInSection(key, value))
		{
			out += std::string(key) + "=" + value + "\n";
		}
		return out;
	}

	FGameConfigFile Config;
	FGameConfigFile *Saved;
};

TEST_F(JoyConfigTest, DefaultsLeaveNoSection)
{
	FTestJoystick joy("JS:0");
	// Plants an old entry first: saving a device whose values are all default must remove the
	// section, not merely skip writing it.
	Config.SetSection("Joy:JS:0", true);
	Config.SetValueForKey("Sensitivity", "3");
	M_SaveJoystickConfig(&joy);
	EXPECT_EQ(Section("Joy:JS:0"), "absent");
}

TEST_F(JoyConfigTest, SavesOnlyChangedValuesAndLoadsThemBack)
{
	FTestJoystick joy("JS:1");
	joy.SetSensitivity(2.5f);
	joy.SetAxisDeadZone(0, 0.25f);
	joy.SetAxisScale(2, -1.5f);
	joy.SetAxisMap(1, JOYAXIS_None);
	M_SaveJoystickConfig(&joy);
	// Pins the order as well as the content: sensitivity first, then the entries axis by axis.
	// JOYAXIS_None is stored as -1.
	EXPECT_EQ(Section("Joy:JS:1"), "Sensitivity=2.5\nAxis0deadzone=0.25\nAxis1map=-1\nAxis2scale=-1.5\n");

	FTestJoystick other("JS:1");
	EXPECT_TRUE(M_LoadJoystickConfig(&other));
	EXPECT_EQ(other.GetSensitivity(), 2.5f);
	EXPECT_EQ(other.GetAxisDeadZone(0), 0.25f);
	EXPECT_EQ(other.GetAxisScale(2), -1.5f);
	EXPECT_EQ(other.GetAxisMap(1), JOYAXIS_None);
	EXPECT_EQ(other.GetAxisMap(0), JOYAXIS_Side);
	EXPECT_TRUE(other.IsAxisDeadZoneDefault(1));
}

TEST_F(JoyConfigTest, LoadStartsFromDefaultsAndRejectsUnknownAxes)
{
	FTestJoystick joy("JS:2");
	// Loading resets the device before it looks for a section, so the 9 is gone even though the
	// load reports false.
	joy.SetSensitivity(9.f);
	EXPECT_FALSE(M_LoadJoystickConfig(&joy));
	EXPECT_EQ(joy.GetSensitivity(), 1.f);

	Config.SetSection("Joy:JS:2", true);
	// Numbers outside the known axes, such as 7 and -2, load as JOYAXIS_None. Axis 2 defaults to
	// JOYAXIS_Pitch, which no row expects, so an ignored entry cannot pass.
	const struct { const char *value; EJoyAxis map; } cases[] = {
		{ "7", JOYAXIS_None }, { "-2", JOYAXIS_None }, { "4", JOYAXIS_Up }, { "0", JOYAXIS_Yaw }, { "-1", JOYAXIS_None },
	};
	for (const auto &c : cases)
	{
		Config.SetSection("Joy:JS:2");
		Config.SetValueForKey("Axis2map", c.value);
		EXPECT_TRUE(M_LoadJoystickConfig(&joy));
		EXPECT_EQ(joy.GetAxisMap(2), c.map) << "saved map " << c.value;
	}
}

// A hand-edited number that is no finite float leaves its setting at the default; a sound one
// next to it still loads.
TEST_F(JoyConfigTest, NumbersThatAreNoFiniteFloatKeepTheDefault)
{
	FTestJoystick joy("JS:4");
	// 1e999 is too large even for a double. -1e39 fits a double but passes the float limit of
	// about 3.4e38, so a check made before narrowing to float would miss it.
	const char *bad[] = { "nan", "inf", "-inf", "1e999", "-1e39" };
	for (const char *value : bad)
	{
		Config.SetSection("Joy:JS:4", true);
		Config.SetValueForKey("Sensitivity", value);
		Config.SetValueForKey("Axis0deadzone", value);
		Config.SetValueForKey("Axis1scale", value);
		Config.SetValueForKey("Axis2scale", "-2.5");
		EXPECT_TRUE(M_LoadJoystickConfig(&joy));
		EXPECT_EQ(joy.GetSensitivity(), 1.f) << value;
		EXPECT_EQ(joy.GetAxisDeadZone(0), 0.000001f) << value;
		EXPECT_EQ(joy.GetAxisScale(1), 1.f) << value;
		EXPECT_EQ(joy.GetAxisScale(2), -2.5f) << value;
	}
}

TEST_F(JoyConfigTest, NoSettingsFileNoSection)
{
	GameConfig = nullptr;
	FTestJoystick joy("JS:3");
	EXPECT_FALSE(M_SetJoystickConfigSection(&joy, true));
	EXPECT_FALSE(M_LoadJoystickConfig(&joy));
	// Nothing is compared here: with no settings file the save only has to return without touching
	// one.
	M_SaveJoystickConfig(&joy);
}
