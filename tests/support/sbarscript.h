// Status bar scripts in tests: a text parsed into a script record, the error or messages a parse
// gives, and a scripted bar attached to a player body with a screen in memory to draw on.
#ifndef TESTS_SUPPORT_SBARSCRIPT_H
#define TESTS_SUPPORT_SBARSCRIPT_H

#include <memory>
#include <string>

#include "sbarinfo.h"
#include "sbarinfo_commands.h"

#ifdef TARVEL_TEST_DATA
#include "canvas2d.h"
#include "definitions.h"
#include "fontlumps.h"
#include "playmaps.h"
#include "playroom.h"

#include "a_pickups.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "m_random.h"
#include "textures.h"
#include "v_font.h"
#endif

namespace testsupport
{

// The text parsed as one script (named "SBARINFO") into a new record. error, when given, receives
// the script error's message ("" when it parsed; the record is then null); printed receives the
// script messages the parse printed.
std::unique_ptr<SBarInfo> ParseSBar(const std::string &text, std::string *error = nullptr,
	std::string *printed = nullptr);

// The message of the script error the text raises, "" when it parses.
std::string SBarError(const std::string &text);

// A scripted bar for the record, attached to the player and ticked once with hudChanged so the
// commands have their values. Destroys the bar on destruction (the record stays the caller's).
class ScopedSBar
{
public:
	ScopedSBar(SBarInfo *script, struct player_t *player);
	~ScopedSBar();
	DSBarInfo *operator->() { return Bar; }
	DSBarInfo *Get() { return Bar; }

	// One game tic of the bar, then one frame in the state.
	void TickAndDraw(EHudState state = HUD_StatusBar);

private:
	DSBarInfo *Bar;
};

#ifdef TARVEL_TEST_DATA
// A room with the console player's body, the inventory classes the bar tests use, and a parsed
// script whose "normal" block holds the commands under test:
//   ammo TClip (max 200), TShell (max 50), TCell (max 300); weapons TGun (TClip), TDouble (TShell
//   and TClip), TBare (no ammunition); keys TRedKey, TBlueKey; TGiver gives the power-up TPower
//   for 350 tics; TBox, a plain item with an icon.
// Textures: solid blocks of one colour each, named by TestPictures (sbarscript.cpp), among them
// FG100 and BG100 (100 x 8), TALL (8 x 100), CHAIN (120 x 4), GEM, the item and key icons and the
// inventory bar's images.
class SBarRoomTest : public PlayRoomTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Parses "statusbar normal { text }" into script and makes the bar; fatal when it does not parse.
	void Script(const std::string &body, const std::string &toplevel = "");
	// The i-th command of the normal block.
	template<class T> T *Command(int i)
	{
		return static_cast<T *>(script->huds[STBAR_NORMAL]->Commands(true)[i]);
	}
	// One game tic of the bar's blocks (hudChanged false after the first).
	void Tick();
	// An item of the class given to the body with that amount.
	AInventory *Give(const char *cls, int amount = 1);
	void Ready(const char *weapon);
	// The texture of that name made by SetUp (a solid block of one colour), null for others.
	static FTexture *Pic(const char *name);
	// More definitions for a fixture's own needs, loaded with SBarDefinitions, and lumps mounted
	// with the room's map (the room's level replaces the lump directory of the definitions).
	virtual std::string ExtraDefinitions() { return ""; }
	virtual std::vector<ArchiveEntry> RoomLumps() { return {}; }

	std::unique_ptr<SBarInfo> script;
	std::unique_ptr<ScopedSBar> bar;
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
	bool first = true;
	// More lumps for the lump directory, set by a derived fixture before SetUp.
	std::vector<ArchiveEntry> extraLumps;
	// Runs while those lumps are loaded (the room's map replaces them afterwards).
	virtual void AfterDefinitions() {}
};


inline const char *const SBarDefinitions =
	"actor TClip : Ammo { inventory.maxamount 200 }\n"
	"actor TShell : Ammo { inventory.maxamount 50 }\n"
	"actor TCell : Ammo { inventory.maxamount 300 }\n"
	"actor TGun : Weapon { weapon.ammotype \"TClip\" weapon.ammogive 0 states {\n Ready:\n  PISG A 1\n  loop\n Select:\n  PISG A 1\n  loop\n Deselect:\n  PISG A 1\n  loop\n Fire:\n  PISG A 4\n  goto Ready\n Spawn:\n  PIST A -1\n  stop\n } }\n"
	"actor TDouble : Weapon { weapon.ammotype1 \"TShell\" weapon.ammotype2 \"TClip\" weapon.ammogive 0 states {\n Ready:\n  PISG A 1\n  loop\n Select:\n  PISG A 1\n  loop\n Deselect:\n  PISG A 1\n  loop\n Fire:\n  PISG A 4\n  goto Ready\n Spawn:\n  PIST A -1\n  stop\n } }\n"
	"actor TBare : Weapon { states {\n Ready:\n  PISG A 1\n  loop\n Select:\n  PISG A 1\n  loop\n Deselect:\n  PISG A 1\n  loop\n Fire:\n  PISG A 4\n  goto Ready\n Spawn:\n  PIST A -1\n  stop\n } }\n"
	"actor TRedKey : Key { inventory.icon \"RKEYICON\" }\n"
	"actor TBlueKey : Key { inventory.icon \"BKEYICON\" }\n"
	"actor TPower : Powerup { powerup.duration 350 }\n"
	"actor TGiver : PowerupGiver { powerup.type \"TPower\" }\n"
	"actor TBox : Inventory { +INVENTORY.INVBAR inventory.maxamount 9 inventory.icon \"BOXICON\" }\n"
	"actor TBody : PlayerPawn { player.maxhealth 200 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

// Name, width, height and colour of the test textures.
struct TestPicture
{
	const char *name;
	int w, h;
	BYTE color;
};
inline const TestPicture TestPictures[] = {
	{ "GODOFF", 4, 4, 1 }, { "GODON", 4, 4, 2 }, { "NONE", 4, 4, 3 }, { "ONLY1", 4, 4, 4 }, { "ONLY2", 4, 4, 5 },
	{ "BOTH", 4, 4, 6 }, { "FEW", 4, 4, 7 }, { "MANY", 4, 4, 8 }, { "FG100", 100, 8, 40 }, { "BG100", 100, 8, 41 },
	{ "TALL", 8, 100, 42 }, { "CHAIN", 120, 4, 43 }, { "GEM", 6, 6, 44 }, { "BOXICON", 16, 16, 45 },
	{ "WIDEICON", 32, 8, 46 }, { "RKEYICON", 7, 5, 47 }, { "BKEYICON", 7, 5, 48 }, { "ARTIBOX", 31, 31, 50 },
	{ "SELECTBO", 31, 31, 51 }, { "INVCURS", 31, 31, 52 }, { "INVGEML1", 7, 7, 53 }, { "INVGEML2", 7, 7, 54 },
	{ "INVGEMR1", 7, 7, 55 }, { "INVGEMR2", 7, 7, 56 }, { "USEARTIA", 8, 8, 57 }, { "USEARTIB", 8, 8, 58 },
	{ "USEARTIC", 8, 8, 59 },
};

inline FTexture *SBarRoomTest::Pic(const char *name)
{
	FTextureID id = TexMan.CheckForTexture(name, TEXUSE_Any);
	return id.isValid() ? TexMan[id] : nullptr;
}

// The texture manager's first entry stands for "no texture"; a fresh manager gets a filler
// there, so the test pictures added after it are all real ones.
inline void AddTextureFiller()
{
	if (!TexMan.CheckForTexture("SBFILLER", TEXUSE_Any).isValid())
	{
		TexMan.AddTexture(new TestTexture({ { 1 } }, "SBFILLER"));
	}
}

inline void SBarRoomTest::SetUp()
{
	// The pictures exist before the definitions, whose icons are looked up as they load.
	AddTextureFiller();
	for (const TestPicture &p : TestPictures)
	{
		if (!TexMan.CheckForTexture(p.name, TEXUSE_Any).isValid())
		{
			std::vector<std::vector<BYTE>> rows(size_t(p.h), std::vector<BYTE>(size_t(p.w), p.color));
			TexMan.AddTexture(new TestTexture(rows, p.name));
		}
	}
	std::vector<ArchiveEntry> lumps = { { "TEXTCOLO", EngineResource("textcolo.txt") },
		{ "X11R6RGB", EngineResource("x11r6rgb.txt") } };
	lumps.insert(lumps.end(), extraLumps.begin(), extraLumps.end());
	LoadedDefinitions loaded = LoadDefinitions({ std::string(SBarDefinitions) + ExtraDefinitions() }, "", lumps);
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	AfterDefinitions();
	V_InitFontColors();
	FRandom::StaticClearRandom();
	std::vector<ArchiveEntry> roomLumps = RoomLumps();
	std::vector<std::string> images;
	if (!roomLumps.empty()) images.push_back(BuildWad(roomLumps));
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512), images);
	ASSERT_TRUE(room->ok);
	players[0] = player_t();
	playeringame[0] = true;
	consoleplayer = 0;
	player = &players[0];
	body = static_cast<APlayerPawn *>(room->Place("TBody", 128, 128));
	body->player = player;
	player->mo = body;
	player->health = body->health = 100;
	ClearMugShotStates();
	level.time = 10;
}

inline void SBarRoomTest::TearDown()
{
	bar.reset();
	script.reset();
	ClearMugShotStates();
	players[0] = player_t();
	playeringame[0] = false;
	multiplayer = false;
	deathmatch = 0;
	PlayRoomTest::TearDown();
}

inline void SBarRoomTest::Script(const std::string &body, const std::string &toplevel)
{
	std::string error;
	script = ParseSBar(toplevel + "\nstatusbar normal\n{\n" + body + "\n}\n", &error);
	ASSERT_NE(script, nullptr) << error;
	bar = std::make_unique<ScopedSBar>(script.get(), player);
	first = true;
}

inline void SBarRoomTest::Tick()
{
	bar->Get()->RefreshValues();
	script->huds[STBAR_NORMAL]->Tick(nullptr, bar->Get(), first);
	first = false;
}

inline AInventory *SBarRoomTest::Give(const char *cls, int amount)
{
	AInventory *item = body->FindInventory(Class(cls));
	if (item == nullptr)
	{
		body->GiveInventoryType(Class(cls));
		item = body->FindInventory(Class(cls));
	}
	if (item != nullptr) item->Amount = amount;
	return item;
}

inline void SBarRoomTest::Ready(const char *weapon)
{
	AWeapon *w = weapon != nullptr ? static_cast<AWeapon *>(Give(weapon)) : nullptr;
	if (w != nullptr)
	{
		// The weapon's ammunition items, held with at least nothing in them.
		for (int i = 0; i < 2; ++i)
		{
			const PClass *type = i == 0 ? w->AmmoType1 : w->AmmoType2;
			if (type == nullptr) continue;
			AInventory *ammo = body->FindInventory(type);
			if (ammo == nullptr) ammo = Give(type->TypeName.GetChars(), 0);
			(i == 0 ? w->Ammo1 : w->Ammo2) = static_cast<AAmmo *>(ammo);
		}
	}
	player->heldWeapon = w;
}

#endif

}

#endif
