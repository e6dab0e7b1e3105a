// The controller menus: the list rebuilt from the platform's devices (SDL's virtual joysticks),
// the settings menu of one controller and its rows, and the settings menu closing when its
// controller goes.

#include <SDL.h>
#include <string>

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "d_event.h"
#include "gameconfigfile.h"
#include "joystickmenu.h"
#include "m_joy.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "support/consolecapture.h"
#include "support/menufixture.h"
#include "support/startedconsole.h"

using namespace testsupport;

namespace
{

// A controller kept in memory, for the settings rows.
class FakeJoystick : public IJoystickConfig
{
public:
	// Sizes the three per-axis vectors alike, because GetNumAxes counts Scales alone while the
	// accessors index all of them unchecked. An axis number must therefore be below the count
	// given here.
	explicit FakeJoystick(int axes) : Scales(axes, 1.f), Zones(axes, 0.1f), Maps(axes, JOYAXIS_Yaw) {}
	FString GetName() override { return "Pad"; }
	float GetSensitivity() override { return Sensitivity; }
	void SetSensitivity(float s) override { Sensitivity = s; }
	int GetNumAxes() override { return int(Scales.size()); }
	float GetAxisDeadZone(int a) override { return Zones[a]; }
	EJoyAxis GetAxisMap(int a) override { return Maps[a]; }
	const char *GetAxisName(int a) override { return a == 0 ? "X Axis" : "Other Axis"; }
	float GetAxisScale(int a) override { return Scales[a]; }
	void SetAxisDeadZone(int a, float z) override { Zones[a] = z; }
	void SetAxisMap(int a, EJoyAxis m) override { Maps[a] = m; }
	void SetAxisScale(int a, float s) override { Scales[a] = s; }
	// Each setting reports that it differs from its default, and SetDefaultConfig changes nothing,
	// so values a test stores stay until a setter replaces them.
	bool IsSensitivityDefault() override { return false; }
	bool IsAxisDeadZoneDefault(int) override { return false; }
	bool IsAxisMapDefault(int) override { return false; }
	bool IsAxisScaleDefault(int) override { return false; }
	void SetDefaultConfig() override {}
	FString GetIdentifier() override { return "Fake"; }

	float Sensitivity = 1.f;
	// The sign of a scale carries the inversion and its magnitude the strength: -1.5 is an
	// inverted axis at 1.5.
	std::vector<float> Scales, Zones;
	std::vector<EJoyAxis> Maps;
};

// The order of the JoyAxisMapNames pairs matters: stepping through an axis's functions starts at
// None and wraps to Up. The static text in JoystickOptions is there to be replaced when the list
// is rebuilt.
const char *const ControllerMenus = R"(
	OptionMenuSettings { Linespacing 8 }
	OptionValue "YesNo" { 0, "No" 1, "Yes" }
	OptionValue "JoyAxisMapNames" { -1, "None" 0, "Turning" 1, "Looking" 2, "Forward" 3, "Strafing" 4, "Up" }
	OptionMenu "JoystickOptions" { Title "Controllers" StaticText "from the definition" }
	OptionMenu "JoystickConfigMenu" { Class "JoystickConfigMenu" }
)";

// Checks the controller list and the settings menu against two kinds of device: SDL virtual
// joysticks, which Attach creates for the platform code to find, and FakeJoystick objects handed
// straight to UpdateJoystickConfigMenu. Both update functions refill menu descriptors loaded in
// SetUp, so the tests call them and then inspect the rows through Desc and Label. The code under
// test works on globals, which SetUp saves and TearDown puts back.
class JoystickMenuTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		// Saved before the first assertion, because TearDown runs even when SetUp fails and would
		// otherwise restore values that were not stored.
		savedUse = use_joystick;
		savedConfig = GameConfig;
		GameConfig = &config;
		ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
		Load({ ControllerMenus });
	}
	void TearDown() override
	{
		M_ClearMenus();
		// The joystick code lets go of its devices before they are detached, and does so while
		// GameConfig still points at the fixture's own config.
		I_ShutdownJoysticks();
		// Detached from the highest index down, because SDL renumbers the devices after a removed
		// one. With devices 0 and 1, removing 0 first would turn 1 into 0 and leave the stored
		// index 1 naming nothing.
		for (int i = int(indices.size()) - 1; i >= 0; --i)
		{
			SDL_JoystickDetachVirtual(indices[i]);
		}
		SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
		GameConfig = savedConfig;
		use_joystick = savedUse;
		// A FakeJoystick is a local of its test body and is gone by now, so no pointer to one may
		// stay behind for the next test.
		SELECTED_JOYSTICK = nullptr;
		Joysticks.Clear();
		MenuTest::TearDown();
	}
	void Attach(int count)
	{
		for (int i = 0; i < count; ++i)
		{
			// Two axes, one button and no hats. The two axes decide how many rows the settings
			// menu gets.
			int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 1, 0);
			ASSERT_GE(index, 0) << SDL_GetError();
			indices.push_back(index);
		}
		// Called once after the whole batch is attached, so a single start finds all the new
		// devices.
		I_StartupJoysticks();
	}
	FOptionMenuDescriptor *Desc(FName name)
	{
		return static_cast<FOptionMenuDescriptor *>(*MenuDescriptors.CheckKey(name));
	}
	std::string Label(FOptionMenuDescriptor *d, int i)
	{
		return d->items[i]->GetLabel();
	}

	bool savedUse;
	FGameConfigFile config;
	FGameConfigFile *savedConfig = nullptr;
	std::vector<int> indices;
};

TEST_F(JoystickMenuTest, WithoutControllersTheListExplains)
{
	// Each row: whether controller support is on, and the rows that follow the switch.
	static const struct { bool use; std::vector<std::string> rows; } cases[] = {
		{ false, { " ", "No controllers detected", "Controller support must be", "enabled to detect any" } },
		{ true, { " ", "No controllers detected" } },
	};
	for (const auto &c : cases)
	{
		use_joystick = c.use;
		UpdateJoystickMenu(nullptr);
		FOptionMenuDescriptor *d = Desc(NAME_JoystickOptions);
		// One more than the listed rows for the switch at row 0, so 5 rows with support off and 3
		// with it on. The text from the definition must be gone for the count to hold.
		ASSERT_EQ(d->items.Size(), c.rows.size() + 1) << "use " << c.use;
		EXPECT_EQ(Label(d, 0), "Enable controller support");
		EXPECT_NE(dynamic_cast<FOptionMenuItemOption *>(d->items[0]), nullptr);
		for (unsigned i = 0; i < c.rows.size(); ++i)
		{
			EXPECT_EQ(Label(d, i + 1), c.rows[i]) << "use " << c.use << " row " << i + 1;
		}
	}
}

TEST_F(JoystickMenuTest, TheLastControllerIsSelectedUnlessOneIsGiven)
{
	use_joystick = true;
	Attach(2);
	UpdateJoystickMenu(nullptr);
	FOptionMenuDescriptor *d = Desc(NAME_JoystickOptions);
	ASSERT_EQ(Joysticks.Size(), 2u);
	// The switch, a blank row, the heading and two controllers, which puts the controllers at rows
	// 3 and 4.
	ASSERT_EQ(d->items.Size(), 5u);
	EXPECT_EQ(Label(d, 2), "Configure controllers:");
	EXPECT_EQ(Label(d, 3), std::string(Joysticks[0]->GetName().GetChars()));
	EXPECT_NE(dynamic_cast<FOptionMenuItemJoyConfigMenu *>(d->items[4]), nullptr);
	EXPECT_EQ(d->selectedItem, 4);

	UpdateJoystickMenu(Joysticks[0]);
	EXPECT_EQ(d->selectedItem, 3);

	// Choosing a controller builds its settings and opens them.
	M_StartControlPanel(false);
	M_SetMenu(NAME_JoystickOptions);
	// Return acts on the selected row, 3, which the update above moved to the first controller.
	PressGUIKey(GK_RETURN);
	EXPECT_NE(dynamic_cast<DJoystickConfigMenu *>(DMenu::CurrentMenu), nullptr);
	EXPECT_EQ(SELECTED_JOYSTICK, Joysticks[0]);
	FOptionMenuDescriptor *cfg = Desc(NAME_JoystickConfigMenu);
	EXPECT_EQ(std::string(cfg->title.GetChars()), std::string("Configure ") + Joysticks[0]->GetName().GetChars());
	EXPECT_EQ(cfg->items.Size(), 3u + 2 * 5) << "two axes";
}

TEST_F(JoystickMenuTest, ASettingsMenuHasFiveRowsPerAxis)
{
	FakeJoystick pad(3), none(0);
	FOptionMenuDescriptor *d = UpdateJoystickConfigMenu(&pad);
	ASSERT_NE(d, nullptr);
	EXPECT_STREQ(d->title.GetChars(), "Configure Pad");
	// Three rows come before the axes, then five for each, so axis 0 takes rows 3 to 7 and three
	// axes make 18 rows.
	ASSERT_EQ(d->items.Size(), 1u + 1 + 1 + 3 * 5);
	EXPECT_NE(dynamic_cast<FOptionMenuSliderJoySensitivity *>(d->items[0]), nullptr);
	EXPECT_EQ(Label(d, 2), "Axis Configuration");
	EXPECT_EQ(Label(d, 4), "X Axis");
	EXPECT_NE(dynamic_cast<FOptionMenuItemJoyMap *>(d->items[4]), nullptr);
	EXPECT_NE(dynamic_cast<FOptionMenuSliderJoyScale *>(d->items[5]), nullptr);
	EXPECT_NE(dynamic_cast<FOptionMenuItemInverter *>(d->items[6]), nullptr);
	EXPECT_NE(dynamic_cast<FOptionMenuSliderJoyDeadZone *>(d->items[7]), nullptr);
	EXPECT_EQ(d->selectedItem, -1);
	EXPECT_EQ(d->position, -25);

	// The same descriptor is filled again: the 18 rows give way to 3, with a message where the
	// axis heading stood.
	d = UpdateJoystickConfigMenu(&none);
	ASSERT_EQ(d->items.Size(), 3u);
	EXPECT_EQ(Label(d, 2), "No configurable axes");

	// A null controller still yields a menu, with a general title and one explaining row. A null
	// result is kept for a missing menu definition, as checked below.
	d = UpdateJoystickConfigMenu(nullptr);
	EXPECT_STREQ(d->title.GetChars(), "Configure Controller");
	ASSERT_EQ(d->items.Size(), 1u);
	EXPECT_EQ(Label(d, 0), "Invalid controller specified for menu");

	Load({ "OptionMenu \"Other\" { }" });
	EXPECT_EQ(UpdateJoystickConfigMenu(&pad), nullptr) << "no settings menu defined";
	UpdateJoystickMenu(nullptr);	// and no list: nothing happens
}

TEST_F(JoystickMenuTest, AnInvertedAxisShowsAndStepsItsMagnitude)
{
	FakeJoystick pad(1);
	pad.Scales[0] = -1.5f;
	pad.Zones[0] = 0.2f;
	FOptionMenuDescriptor *d = UpdateJoystickConfigMenu(&pad);
	// These static casts rely on the row order that the test above verifies with dynamic casts.
	auto *scale = static_cast<FOptionMenuSliderJoyScale *>(d->items[5]);
	auto *invert = static_cast<FOptionMenuItemInverter *>(d->items[6]);
	auto *zone = static_cast<FOptionMenuSliderJoyDeadZone *>(d->items[7]);
	EXPECT_DOUBLE_EQ(scale->GetSliderValue(), 1.5);
	EXPECT_EQ(invert->GetSelection(), 1);
	// One step adds 0.1 to the magnitude, 1.5 to 1.6, and the minus sign is put back on writing.
	EXPECT_TRUE(scale->MenuEvent(MenuKeyRight, false));
	EXPECT_FLOAT_EQ(pad.Scales[0], -1.6f) << "stays inverted";
	invert->SetSelection(0);
	EXPECT_FLOAT_EQ(pad.Scales[0], 1.6f);
	// With two choices, a step right from "not inverted" lands on "inverted" and flips the sign
	// again.
	invert->MenuEvent(MenuKeyRight, false);
	EXPECT_FLOAT_EQ(pad.Scales[0], -1.6f);
	// The dead zone moves in finer steps of 0.05: 0.2 becomes 0.15.
	EXPECT_TRUE(zone->MenuEvent(MenuKeyLeft, false));
	EXPECT_FLOAT_EQ(pad.Zones[0], 0.15f);

	auto *sens = static_cast<FOptionMenuSliderJoySensitivity *>(d->items[0]);
	EXPECT_TRUE(sens->MenuEvent(MenuKeyRight, false));
	EXPECT_FLOAT_EQ(pad.Sensitivity, 1.1f);
}

TEST_F(JoystickMenuTest, AnAxisFunctionOutsideTheListShowsUnknown)
{
	FakeJoystick pad(1);
	pad.Maps[0] = NUM_JOYAXIS;	// a value the list does not hold
	FOptionMenuDescriptor *d = UpdateJoystickConfigMenu(&pad);
	auto *map = static_cast<FOptionMenuItemJoyMap *>(d->items[4]);
	EXPECT_EQ(map->GetSelection(), -1);
	// From the unknown selection -1, a step right lands on index 0, None. The step left after it
	// wraps to index 5, Up, the last of the six pairs.
	EXPECT_TRUE(map->MenuEvent(MenuKeyRight, false));
	EXPECT_EQ(pad.Maps[0], JOYAXIS_None) << "the first pair";
	EXPECT_TRUE(map->MenuEvent(MenuKeyLeft, false));
	EXPECT_EQ(pad.Maps[0], JOYAXIS_Up) << "wraps to the last";
	map->SetSelection(99);
	EXPECT_EQ(pad.Maps[0], JOYAXIS_None) << "an index outside the list writes none";
}

TEST_F(JoystickMenuTest, ASettingsMenuClosesWhenItsControllerGoes)
{
	FakeJoystick pad(1);
	ASSERT_NE(UpdateJoystickConfigMenu(&pad), nullptr);
	M_StartControlPanel(false);
	// The list is opened first so that it lies beneath the settings menu and is what remains when
	// that closes.
	M_SetMenu(NAME_JoystickOptions);
	M_SetMenu(NAME_JoystickConfigMenu);
	ASSERT_NE(dynamic_cast<DJoystickConfigMenu *>(DMenu::CurrentMenu), nullptr);
	UpdateJoystickMenu(nullptr);	// the platform does not offer the pad
	EXPECT_EQ(SELECTED_JOYSTICK, nullptr);
	EXPECT_EQ(CurrentMenuName(), "JoystickOptions");
}

TEST_F(JoystickMenuTest, TheConsoleOpensTheList)
{
	ScopedStartedConsole started;
	// Fills the list before the command opens it by name.
	UpdateJoystickMenu(nullptr);
	RunConsole("menu_joystick");
	EXPECT_EQ(CurrentMenuName(), "JoystickOptions");
}

}
