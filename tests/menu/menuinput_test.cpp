// Text entry: typing, the buffer's limits, confirming and cancelling, and the character grid.

#include <string.h>
#include <string>

#include <gtest/gtest.h>

#include "d_event.h"
#include "menu.h"
#include "support/menufixture.h"

using namespace testsupport;

namespace
{

// A menu under the entry that records what it is told.
class DEntryParent : public DMenu
{
	DECLARE_CLASS(DEntryParent, DMenu)
public:
	bool MenuEvent(int mkey, bool fromcontroller) override
	{
		if (mkey == MenuKeyInput || mkey == MenuKeyAbort)
		{
			told += mkey == MenuKeyInput ? 'i' : 'a';
			wasCurrent = DMenu::CurrentMenu == this;
			return true;
		}
		return Super::MenuEvent(mkey, fromcontroller);
	}
	std::string told;
	bool wasCurrent = false;
};

}

IMPLEMENT_CLASS(DEntryParent)

namespace
{

class TextEntryTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		Load({});
		M_StartControlPanel(false);
		parent = new DEntryParent;
		M_ActivateMenu(parent);
		memset(buffer, '#', sizeof(buffer));
	}
	DTextEnterMenu *Enter(const char *text, int size, int sizemode = 2, bool grid = false)
	{
		strcpy(buffer, text);
		DTextEnterMenu *entry = new DTextEnterMenu(parent, buffer, size, sizemode, grid);
		M_ActivateMenu(entry);
		return entry;
	}
	void Type(const char *text)
	{
		for (const char *p = text; *p != 0; ++p)
		{
			PostKey(EV_GUI_Event, EV_GUI_Char, *p);
		}
	}
	DEntryParent *parent;
	char buffer[64];
};

TEST_F(TextEntryTest, AFullBufferTakesNoMoreAndNothingIsWrittenPastIt)
{
	Enter("", 5);
	Type("abcdefgh");
	EXPECT_STREQ(buffer, "abcde");
	EXPECT_EQ(buffer[6], '#') << "the NUL after the fifth character is the last byte written";
	EXPECT_EQ(CurrentMenuName(), "TextEnterMenu") << "the extra characters are used up quietly";

	// A text longer than the limit that was already there is cut at the limit.
	memset(buffer, '#', sizeof(buffer));
	strcpy(buffer, "longer than four");
	DTextEnterMenu *entry = new DTextEnterMenu(parent, buffer, 4, 2, false);
	M_ActivateMenu(entry);
	Type("x");
	EXPECT_STREQ(buffer, "long");
}

TEST_F(TextEntryTest, SizeModeOneStopsAtTheDrawnWidth)
{
	// With a font 8 pixels a character the width, (10 - 1) * 8, is reached one character before
	// the count.
	FFont *small = SmallFont;
	SmallFont = ConFont;
	Enter("", 10, 1);
	Type("aaaaaaaaaaaaaaaaaaaa");
	EXPECT_EQ(strlen(buffer), 9u);
	Enter("", 10, 2);
	Type("aaaaaaaaaaaaaaaaaaaa");
	EXPECT_EQ(strlen(buffer), 10u) << "size mode 2 counts characters only";
	SmallFont = small;
}

TEST_F(TextEntryTest, ReturnConfirmsEscapeCancelsAfterClosing)
{
	Enter("", 10);
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(CurrentMenuName(), "TextEnterMenu") << "return on an empty text does nothing";
	Type("hi");
	PressGUIKey(GK_BACKSPACE);
	Type("o");
	PressGUIKey(GK_RETURN);
	EXPECT_STREQ(buffer, "ho");
	EXPECT_EQ(parent->told, "i");
	EXPECT_TRUE(parent->wasCurrent);
	EXPECT_EQ(DMenu::CurrentMenu, parent);

	Enter("abc", 10);
	PressGUIKey(GK_ESCAPE);
	EXPECT_EQ(parent->told, "ia");
	EXPECT_TRUE(parent->wasCurrent) << "the entry has closed before the parent hears of it";
	EXPECT_EQ(DMenu::CurrentMenu, parent);
}

TEST_F(TextEntryTest, TheGridStartsAtTheEndCellForAText)
{
	DTextEnterMenu *entry = Enter("abc", 10, 2, true);
	EXPECT_EQ(entry->GetGridX(), 12);
	EXPECT_EQ(entry->GetGridY(), 4);
	entry = Enter("", 10, 2, true);
	EXPECT_EQ(entry->GetGridX(), 0);
	EXPECT_EQ(entry->GetGridY(), 0);
}

// Each row: grid keys from the top left cell with an empty text, the text after them and the cell.
struct GridCase
{
	const char *keys;
	const char *text;
	int x, y;
};

TEST_F(TextEntryTest, TheGridMovesWrapsAndTypes)
{
	static const GridCase cases[] = {
		{ "U", "", 0, 4 },
		{ "L", "", 12, 0 },
		{ "RRE", "C", 2, 0 },
		{ "DE", "N", 0, 1 },
		{ "EEC", "A", 0, 0 },
		{ "ULLE", "", 11, 4 },		// the backspace cell on an empty text
		{ "ULE", "", 12, 4 },		// the end cell on an empty text: the entry stays
		{ "ULLLE", " ", 10, 4 },
	};
	for (const GridCase &c : cases)
	{
		DTextEnterMenu *entry = Enter("", 10, 2, true);
		for (const char *k = c.keys; *k != 0; ++k)
		{
			int key = *k == 'U' ? MenuKeyUp : *k == 'D' ? MenuKeyDown : *k == 'L' ? MenuKeyLeft
				: *k == 'R' ? MenuKeyRight : *k == 'C' ? MenuKeyClear : MenuKeyEnter;
			EXPECT_TRUE(entry->MenuEvent(key, true)) << c.keys;
		}
		EXPECT_STREQ(buffer, c.text) << c.keys;
		EXPECT_EQ(entry->GetGridX(), c.x) << c.keys;
		EXPECT_EQ(entry->GetGridY(), c.y) << c.keys;
		EXPECT_EQ(DMenu::CurrentMenu, entry) << c.keys;
		entry->Close();
	}
}

TEST_F(TextEntryTest, TheEndCellConfirmsAndKeyboardTypingHidesTheGrid)
{
	DTextEnterMenu *entry = Enter("ok", 10, 2, true);
	EXPECT_TRUE(entry->TranslateKeyboardEvents());
	entry->MenuEvent(MenuKeyEnter, true);
	EXPECT_EQ(parent->told, "i");
	EXPECT_EQ(DMenu::CurrentMenu, parent);

	entry = Enter("", 10, 2, true);
	Type("z");
	EXPECT_FALSE(entry->GridActive());
	EXPECT_FALSE(entry->MenuEvent(MenuKeyDown, false)) << "without the grid menu keys are not used";
	EXPECT_TRUE(entry->MenuEvent(MenuKeyDown, true)) << "a controller brings the grid back";
	EXPECT_TRUE(entry->GridActive());
	entry->Drawer();
}

TEST_F(TextEntryTest, TheMousePicksCells)
{
	DTextEnterMenu *entry = Enter("", 10, 2, true);
	// Cells are 18 by 12 on this screen: the grid spans x 43 to 277 and y 140 to 200.
	entry->MouseEvent(MouseMove, 43 + 18 * 2 + 1, 141);
	EXPECT_EQ(entry->GetGridX(), 2);
	EXPECT_EQ(entry->GetGridY(), 0);
	entry->MouseEvent(MouseRelease, 43 + 18 * 2 + 1, 141);
	EXPECT_STREQ(buffer, "C");
	entry->MouseEvent(MouseMove, 10, 10);
	EXPECT_EQ(entry->GetGridX(), -1);
	EXPECT_EQ(entry->GetGridY(), -1);
	entry->MenuEvent(MenuKeyEnter, true);
	EXPECT_STREQ(buffer, "CA") << "a key after the mouse left starts again at the top left";
}

}
