// The alternative HUD: statistics, health and armour at the bottom left, keys, ammunition and
// weapons stacked at the bottom right, the inventory row along the bottom, time and latency at the
// top right, and the map texts while the automap is up. Everything is laid out in a virtual screen
// of hudwidth x hudheight that keeps the screen's proportions.

#include <stdio.h>
#include <strings.h>
#include <time.h>

#include <algorithm>

#include "shared_hud.h"
#include "sbar.h"
#include "sbarinfo.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "a_artifacts.h"
#include "a_weaponslots.h"
#include "am_map.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "r_main.h"
#include "sc_man.h"
#include "sprites.h"
#include "v_font.h"
#include "v_video.h"
#include "w_wad.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "gamedataoptions.h"
#include "name.h"
#include "printing.h"
#include "r_defs.h"
#include "tarray.h"

// The settings below are read afresh on every draw; nothing here caches them, so a change shows on
// the next frame.
CVAR(Bool, hud_althud, false, CVF_ARCHIVE);
// Above a width of 640, 2 halves both sides of the virtual screen, and any other non-zero value
// halves the width and derives the height from the screen's ratio. Zero keeps the real size.
CVAR(Int, hud_althudscale, 2, CVF_ARCHIVE);
CVAR(Bool, hud_showsecrets, true, CVF_ARCHIVE);
CVAR(Bool, hud_showmonsters, true, CVF_ARCHIVE);
CVAR(Bool, hud_showitems, false, CVF_ARCHIVE);
CVAR(Bool, hud_showstats, false, CVF_ARCHIVE);
CVAR(Bool, hud_showscore, false, CVF_ARCHIVE);
CVAR(Bool, hud_showweapons, true, CVF_ARCHIVE);
// Zero lists the ammunition of the ready weapon, 1 that of the owned weapons, and anything above 1
// adds the unowned weapons found in the slots.
CVAR(Int, hud_showammo, 2, CVF_ARCHIVE);
// Shown for 1 to 9. The value picks both the clock and the format; HUD_FormatTime decodes it.
CVAR(Int, hud_showtime, 0, CVF_ARCHIVE);
CVAR(Int, hud_timecolor, CR_GOLD, CVF_ARCHIVE);
// 1 shows the latency in net games, 2 in every game.
CVAR(Int, hud_showlag, 0, CVF_ARCHIVE);
// The two ammunition limits are percentages of the type's maximum, while the health and armour
// limits below are compared with the plain points.
CVAR(Int, hud_ammo_red, 25, CVF_ARCHIVE);
CVAR(Int, hud_ammo_yellow, 50, CVF_ARCHIVE);
CVAR(Int, hud_health_red, 25, CVF_ARCHIVE);
CVAR(Int, hud_health_yellow, 50, CVF_ARCHIVE);
CVAR(Int, hud_health_green, 100, CVF_ARCHIVE);
CVAR(Int, hud_armor_red, 25, CVF_ARCHIVE);
CVAR(Int, hud_armor_yellow, 50, CVF_ARCHIVE);
CVAR(Int, hud_armor_green, 100, CVF_ARCHIVE);
CVAR(Bool, hud_berserk_health, true, CVF_ARCHIVE);
CVAR(Int, hudcolor_titl, CR_YELLOW, CVF_ARCHIVE);
CVAR(Int, hudcolor_time, CR_RED, CVF_ARCHIVE);
CVAR(Int, hudcolor_ltim, CR_ORANGE, CVF_ARCHIVE);
CVAR(Int, hudcolor_ttim, CR_GOLD, CVF_ARCHIVE);
CVAR(Int, hudcolor_xyco, CR_GREEN, CVF_ARCHIVE);
CVAR(Int, hudcolor_statnames, CR_RED, CVF_ARCHIVE);
CVAR(Int, hudcolor_stats, CR_GREEN, CVF_ARCHIVE);
CVAR(Bool, map_point_coordinates, true, CVF_ARCHIVE | CVF_GLOBAL);

EXTERN_CVAR(Bool, am_showtime);
EXTERN_CVAR(Bool, am_showtotaltime);
EXTERN_CVAR(Int, con_scaletext);
EXTERN_CVAR(Bool, idmypos);

// The class metadata key of an item's HUD icon.
static const uint32 HUDICON_META = 0x10F000;

// Set by DrawHUD before it draws anything. The drawing helpers pass these as the virtual size, and
// HUD_GetSize reports what the last frame left here, zero before the first.
static int hudwidth, hudheight;
static FTexture *healthpic, *berserkpic, *fragpic;
static FTexture *invgems[4];
static FFont *HudFont, *IndexFont;
// Width of the "Ac:" prefix, measured once in HUD_InitHud, so the values of all statistics lines
// start in the same column.
static int statspace;
// Collected by the first DrawKeys after HUD_InitHud has cleared them. An empty KeyTypes means the
// classes have not been gathered yet, so SetKeyTypes must not leave it empty.
static TArray<const PClass *> KeyTypes, UnassignedKeyTypes;
// Scratch list, emptied and rebuilt by each DrawAmmo; it is static, so its order and contents mean
// nothing between calls.
static TArray<const PClass *> orderedammos;

// Opacities in 16.16 fixed point, as DrawTag_Alpha takes them here: 49152 / 65536 is 0.75, and
// 26214 / 65536 is about 0.4.
static const int OPAQUE_ = FRACUNIT;
static const int ALPHA_075 = 49152;
static const int ALPHA_0375 = 24576;
static const int ALPHA_085 = 55705;
static const int ALPHA_04 = 26214;

// The answer has three states that callers tell apart: null when no icon was ever set, invalid
// when the configuration suppressed it, and valid otherwise. Metadata that was never written reads
// as 0, which is the null state.
FTextureID GetHUDIcon(const PClass *cls)
{
	FTextureID tex;
	tex.SetNull();
	if (cls != nullptr)
	{
		int id = cls->Meta.GetMetaInt(HUDICON_META, 0);
		tex = FSetTextureID(id);
	}
	return tex;
}

// The index goes into the class's own metadata, so it holds for all items of that class. An
// invalid id is stored as such and comes back from GetHUDIcon still invalid.
void SetHUDIcon(PClass *cls, FTextureID tex)
{
	if (cls != nullptr)
	{
		cls->Meta.SetMetaInt(HUDICON_META, tex.GetIndex());
	}
}

void HUD_GetSize(int &width, int &height)
{
	width = hudwidth;
	height = hudheight;
}

// The size is returned through hw and hh and the globals stay untouched, so it can be asked for
// any screen. With a scale of 2, 1920 x 1080 gives 960 x 540; at 640 or less the size passes
// through unchanged.
void HUD_ComputeSize(int width, int height, int &hw, int &hh)
{
	if (hud_althudscale != 0 && width > 640)
	{
		hw = width / 2;
		if (hud_althudscale == 2)
		{
			hh = height / 2;
		}
		else
		{
			// The height follows from the halved width and the ratio's table entry. With an entry
			// of 48 both formulas come to hw * 30 / 48, so a width of 960 gets a height of 600.
			// The inner division 2304 / r is done first and truncates.
			int ratio = CheckRatio(width, height);
			int r = BaseRatioSizes[ratio][3];
			if (ratio == 4)
			{
				hh = hw * 30 / r;
			}
			else
			{
				hh = hw * 30 / (2304 / r);
			}
		}
	}
	else
	{
		hw = width;
		hh = height;
	}
}

// ---------------------------------------------------------------------------------------------
// Start-up

static FTexture *MiscPatch(const char *name)
{
	// A missing picture becomes a null pointer, which DrawImageToBox and DrawHudPicture accept by
	// drawing nothing.
	FTextureID id = TexMan.CheckForTexture(name, TEXUSE_Graphic, TEXFIND_AnyType);
	return id.isValid() ? TexMan[id] : nullptr;
}

// The input is a run of pairs: a keyword or an item class, then a picture name. Each branch has to
// consume its second token, or the picture name would be taken for the next class.
void HUD_ParseAltHudConfig(FScanner &sc)
{
	while (sc.GetString())
	{
		if (sc.Compare("Health"))
		{
			sc.MustGetString();
			FTextureID tex = TexMan.CheckForTexture(sc.TokenText, TEXUSE_Graphic, TEXFIND_AnyType);
			// An unknown picture leaves the one chosen by HUD_InitHud in place.
			if (tex.isValid()) healthpic = TexMan[tex];
		}
		else if (sc.Compare("Berserk"))
		{
			sc.MustGetString();
			FTextureID tex = TexMan.CheckForTexture(sc.TokenText, TEXUSE_Graphic, TEXFIND_AnyType);
			if (tex.isValid()) berserkpic = TexMan[tex];
		}
		else
		{
			const PClass *cls = PClass::FindClass(sc.TokenText);
			if (cls == nullptr)
			{
				Printf("Unknown item class '%s' in ALTHUDCF\n", sc.TokenText);
			}
			else if (!cls->IsDescendantOf(RUNTIME_CLASS(AInventory)))
			{
				Printf("Invalid item class '%s' in ALTHUDCF\n", sc.TokenText);
				// Clearing the pointer sends a class that is no inventory item down the same path
				// as an unknown one.
				cls = nullptr;
			}
			// The picture is read and ignored for a class that is refused.
			sc.MustGetString();
			if (cls == nullptr) continue;
			FTextureID tex;
			if (!strcasecmp(sc.TokenText, "0") || !strcasecmp(sc.TokenText, "NULL") || sc.TokenText[0] == 0)
			{
				// Invalid differs from never set: keys, ammunition and the inventory row leave
				// such an item out instead of falling back to its own icon. Weapons still fall
				// back, through GetInventoryIcon.
				tex.SetInvalid();
			}
			else
			{
				tex = TexMan.CheckForTexture(sc.TokenText, TEXUSE_Any, TEXFIND_AnyType);
				// A failed lookup may also give the null id, which would read as "never set"; this
				// folds it into the invalid state.
				if (!tex.isValid()) tex.SetInvalid();
			}
			// Class lookup returns a const pointer, but the icon lives in the class's metadata,
			// hence the cast.
			SetHUDIcon(const_cast<PClass *>(cls), tex);
		}
	}
}

static void ReadAltHudConfig()
{
	// lastlump carries the search position between calls, so each matching lump is parsed in turn
	// and a later one overrides the icons set by an earlier one.
	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("ALTHUDCF", &lastlump)) != -1)
	{
		FScanner sc(lump);
		HUD_ParseAltHudConfig(sc);
	}
}

void HUD_InitHud()
{
	if (gameinfo.gametype & GAME_Oxbel)
	{
		healthpic = MiscPatch("ARTIPTN2");
		// Without a berserk picture DrawHealth keeps showing the health picture, unless the
		// configuration names one.
		berserkpic = nullptr;
		HudFont = FFont::FindFont("HUDFONT_OXBEL");
	}
	else if (gameinfo.gametype & GAME_Kestel)
	{
		healthpic = MiscPatch("I_MDKT");
		berserkpic = nullptr;
		HudFont = BigFont;
	}
	else
	{
		healthpic = MiscPatch("MEDIA0");
		berserkpic = MiscPatch("PSTRA0");
		HudFont = FFont::FindFont("HUDFONT_TOLM");
	}
	// The named fonts may not exist, so both HUD fonts have a stock font to fall back on.
	if (HudFont == nullptr) HudFont = BigFont;
	IndexFont = V_GetFont("INDEXFONT");
	if (IndexFont == nullptr) IndexFont = ConFont;
	invgems[0] = MiscPatch("INVGEML1");
	invgems[1] = MiscPatch("INVGEML2");
	invgems[2] = MiscPatch("INVGEMR1");
	invgems[3] = MiscPatch("INVGEMR2");
	fragpic = MiscPatch("HU_FRAGS");
	// Emptying the lists makes the next DrawKeys gather the key classes again.
	KeyTypes.Clear();
	UnassignedKeyTypes.Clear();
	statspace = SmallFont != nullptr ? SmallFont->StringWidth("Ac:") : 0;
	// This comes last because the configuration replaces the health and berserk pictures assigned
	// above; run earlier, its choices would be overwritten.
	ReadAltHudConfig();
}

// ---------------------------------------------------------------------------------------------
// Common drawing forms

static void DrawImageToBox(FTexture *tex, int x, int y, int w, int h, int alpha)
{
	if (tex == nullptr) return;
	double tw = tex->GetScaledWidthDouble(), th = tex->GetScaledHeightDouble();
	if (tw <= 0 || th <= 0) return;
	// The cap of 1.0 means a picture is shrunk to fit but never enlarged. A 62 x 17 picture in a
	// 31 x 17 box gets min(1, min(0.5, 1)) = 0.5 and is drawn 31 x 8, the half pixel being cut
	// off.
	double scale = std::min(1.0, std::min(w / tw, h / th));
	int dw = int(tw * scale), dh = int(th * scale);
	// The anchor is the middle of the box's bottom edge, so small pictures stand on the bottom of
	// the box and line up with numbers drawn at y + h.
	screen->DrawTexture(tex, x + w / 2, y + h,
		DrawTag_DestWidth, dw,
		DrawTag_DestHeight, dh,
		DrawTag_CenterBottomOffsets, true,
		DrawTag_VirtualWidth, hudwidth,
		DrawTag_VirtualHeight, hudheight,
		DrawTag_KeepRatio, true,
		DrawTag_Alpha, alpha,
		DrawTag_End);
}

// A picture at its own size and offsets in the HUD's virtual screen.
static void DrawHudPicture(FTexture *tex, int x, int y, int alpha)
{
	if (tex == nullptr) return;
	screen->DrawTexture(tex, x, y,
		DrawTag_VirtualWidth, hudwidth,
		DrawTag_VirtualHeight, hudheight,
		DrawTag_KeepRatio, true,
		DrawTag_Alpha, alpha,
		DrawTag_End);
}

// Draws in fixed columns: each character gets a cell as wide as '0' and is centred in it, so
// changing digits do not make the text jitter. Here y is the bottom of the digits, unlike in
// screen->DrawText, where it is the top.
static void DrawHudText(FFont *font, int color, const char *text, int x, int y, int alpha)
{
	if (font == nullptr || text == nullptr) return;
	int zerowidth;
	FTexture *zero = font->GetChar('0', &zerowidth);
	int zerotop = zero != nullptr ? zero->GetScaledTopOffset() : 0;
	int zeroheight = zero != nullptr ? zero->GetScaledHeight() : font->GetHeight();
	// Moves from the left edge of the first cell to its centre, because each glyph is shifted back
	// by half its own width.
	x += zerowidth / 2;
	for (const char *p = text; *p != 0; ++p)
	{
		int width;
		// The cast keeps characters above 127 from becoming negative where char is signed.
		FTexture *glyph = font->GetChar(BYTE(*p), &width);
		if (glyph != nullptr)
		{
			// The top offset lifts the glyph by the height of '0'. For '0' itself the offsets
			// cancel: with a height of 7 and y at 20 it covers rows 13 to 19.
			screen->DrawChar(font, color, x, y, BYTE(*p),
				DrawTag_LeftOffset, glyph->GetScaledWidth() / 2,
				DrawTag_TopOffset, glyph->GetScaledTopOffset() - zerotop + zeroheight,
				DrawTag_VirtualWidth, hudwidth,
				DrawTag_VirtualHeight, hudheight,
				DrawTag_KeepRatio, true,
				DrawTag_Alpha, alpha,
				DrawTag_End);
		}
		// The column advances even when the font lacks the character, so the rest stays aligned.
		x += zerowidth;
	}
}

static void DrawHudNumber(FFont *font, int color, int num, int x, int y, int alpha)
{
	char text[16];
	snprintf(text, sizeof(text), "%d", num);
	DrawHudText(font, color, text, x, y, alpha);
}

// Moves y up before drawing and hands it back, so successive calls stack upwards and the first
// line drawn is the lowest. The step is one less than the font height.
static void DrawStatLine(int x, int &y, const char *prefix, const char *text)
{
	y -= SmallFont->GetHeight() - 1;
	screen->DrawText(SmallFont, hudcolor_statnames, x, y, prefix,
		DrawTag_VirtualWidth, hudwidth, DrawTag_VirtualHeight, hudheight, DrawTag_KeepRatio, true,
		DrawTag_Alpha, ALPHA_075, DrawTag_End);
	screen->DrawText(SmallFont, hudcolor_stats, x + statspace, y, text,
		DrawTag_VirtualWidth, hudwidth, DrawTag_VirtualHeight, hudheight, DrawTag_KeepRatio, true,
		DrawTag_Alpha, ALPHA_075, DrawTag_End);
}

// ---------------------------------------------------------------------------------------------
// Statistics, frags, health and armour

static void DrawStatus(player_t *CPlayer, int x, int y)
{
	char text[80];
	AActor *body = CPlayer->mo;
	if (hud_showscore)
	{
		// The order of these blocks is the order from bottom to top: score, accuracy, stamina,
		// secrets, items, kills. A line switched off leaves no gap, since y moves in DrawStatLine
		// alone.
		snprintf(text, sizeof(text), "%i ", body->Score);
		DrawStatLine(x, y, "Sc:", text);
	}
	if (hud_showstats)
	{
		snprintf(text, sizeof(text), "%i ", body->accuracy);
		DrawStatLine(x, y, "Ac:", text);
		snprintf(text, sizeof(text), "%i ", body->stamina);
		DrawStatLine(x, y, "St:", text);
	}
	if (!deathmatch)
	{
		// A player's own counts in multiplayer, the level's alone.
		if (hud_showsecrets)
		{
			snprintf(text, sizeof(text), "%i/%i ", multiplayer ? CPlayer->secretCount : level.found_secrets, level.total_secrets);
			DrawStatLine(x, y, "S:", text);
		}
		if (hud_showitems)
		{
			snprintf(text, sizeof(text), "%i/%i ", multiplayer ? CPlayer->itemCount : level.found_items, level.total_items);
			DrawStatLine(x, y, "I:", text);
		}
		if (hud_showmonsters)
		{
			snprintf(text, sizeof(text), "%i/%i ", multiplayer ? CPlayer->killCount : level.killed_monsters, level.total_monsters);
			DrawStatLine(x, y, "K:", text);
		}
	}
}

static void DrawFrags(player_t *CPlayer, int x, int y)
{
	DrawImageToBox(fragpic, x, y, 31, 17, ALPHA_075);
	// The number starts two units to the right of the 31 wide picture box, and y + 17 is the box's
	// bottom edge, which DrawHudText takes as the foot of the digits. Health and armour use the
	// same layout.
	DrawHudNumber(HudFont, CR_GRAY, CPlayer->fragCount, x + 33, y + 17, ALPHA_075);
}

// With limits of 25, 50 and 100, 24 is red, 25 to 49 gold, 50 to 100 green and 101 blue. The
// checks run in this order, so red wins if the limits overlap.
static int ThresholdColor(int value, int red, int yellow, int green)
{
	return value < red ? CR_RED : value < yellow ? CR_GOLD : value > green ? CR_BLUE : CR_GREEN;
}

static void DrawHealth(player_t *CPlayer, int x, int y)
{
	int health = CPlayer->health;
	int color = ThresholdColor(health, hud_health_red, hud_health_yellow, hud_health_green);
	// The setting and the picture are tested first, so the inventory is searched only when the
	// result can matter.
	bool haveBerserk = hud_berserk_health && berserkpic != nullptr
		&& CPlayer->mo->FindInventory(RUNTIME_CLASS(APowerStrength)) != nullptr;
	DrawImageToBox(haveBerserk ? berserkpic : healthpic, x, y, 31, 17, ALPHA_075);
	DrawHudNumber(HudFont, color, health, x + 33, y + 17, ALPHA_075);
}

static void DrawArmor(ABasicArmor *barmor, ASorvuArmor *harmor, int x, int y)
{
	int ap = 0;
	int slotpoints = 0;
	int bestslot = 0;
	if (harmor != nullptr)
	{
		fixed_t total = harmor->Slots[0] + harmor->Slots[1] + harmor->Slots[2] + harmor->Slots[3] + harmor->Slots[4];
		// The fixed-point slots are added before the fraction is dropped. Two slots of half a
		// point give 1 here, where shifting each one first would give 0. All five slots count, but
		// only the first four compete for the picture below.
		slotpoints = total >> FRACBITS;
		ap += slotpoints;
		// The piece of the fullest slot; the first of equal slots.
		for (int i = 1; i < 4; ++i)
		{
			if (harmor->Slots[i] > harmor->Slots[bestslot]) bestslot = i;
		}
	}
	if (barmor != nullptr)
	{
		ap += barmor->Amount;
	}
	// With no points at all neither picture nor number is drawn, which also covers both armour
	// items being absent.
	if (ap == 0) return;
	int color = ThresholdColor(ap, hud_armor_red, hud_armor_yellow, hud_armor_green);
	FTexture *pic = nullptr;
	if (slotpoints != 0)
	{
		char name[] = "AR_1A0";
		// The digit in the sprite name is the slot counted from one: bestslot 2 gives "AR_3A0".
		// The array is a local copy of the literal, so it may be written to.
		name[3] = char('1' + bestslot);
		FTextureID id = TexMan.CheckForTexture(name, TEXUSE_Sprite, TEXFIND_AnyType);
		if (id.isValid()) pic = TexMan[id];
	}
	else if (barmor != nullptr && barmor->Icon.isValid())
	{
		// The basic armour's icon is used only when the slots add up to less than one point.
		pic = TexMan[barmor->Icon];
	}
	// The picture may be null at this point; the number is drawn all the same.
	DrawImageToBox(pic, x, y, 31, 17, ALPHA_075);
	DrawHudNumber(HudFont, color, ap, x + 33, y + 17, ALPHA_075);
}

// ---------------------------------------------------------------------------------------------
// Keys

static void SetKeyTypes()
{
	for (PClass *cls : PClass::m_Types)
	{
		if (cls == nullptr || cls == RUNTIME_CLASS(AKey) || !cls->IsDescendantOf(RUNTIME_CLASS(AKey))) continue;
		AKey *key = static_cast<AKey *>(GetDefaultByType(cls));
		if (key == nullptr) continue;
		// A key needs both a valid icon and a positive KeyOrder on its class defaults to take part
		// in the sorting. The rest go to the second list in the order the classes are met.
		if (key->Icon.isValid() && key->KeyOrder > 0)
		{
			KeyTypes.Push(cls);
		}
		else
		{
			UnassignedKeyTypes.Push(cls);
		}
	}
	if (KeyTypes.Size() == 0)
	{
		// The base class stands in as a filler. DrawKeys takes an empty list as "not gathered", so
		// without it a game lacking ordered keys would walk all classes again on every frame and
		// push the unassigned ones once more each time.
		KeyTypes.Push(RUNTIME_CLASS(AKey));
	}
	else
	{
		// Ascending by KeyOrder. DrawKeys walks the list backwards while moving left, so within a
		// row the lower orders end up further left. Keys with equal orders may land either way
		// round, as std::sort is not stable.
		std::sort(&KeyTypes[0], &KeyTypes[0] + KeyTypes.Size(), [](const PClass *a, const PClass *b)
		{
			return static_cast<AKey *>(GetDefaultByType(a))->KeyOrder < static_cast<AKey *>(GetDefaultByType(b))->KeyOrder;
		});
	}
}

// The icon of a key, or null when it has none.
static FTexture *KeyIcon(AInventory *inv)
{
	FTextureID icon = GetHUDIcon(inv->GetClass());
	// Only an icon that was never set is replaced, first by the spawn sprite and then by the
	// item's own icon. A suppressed one skips this block and yields null.
	if (icon.isNull())
	{
		FState *state = inv->SpawnState;
		if (state != nullptr && state->Sprite != 0 && state->Sprite < sprites.Size())
		{
			const spritedef_t &sprite = sprites[state->Sprite];
			unsigned index = sprite.spriteframes + state->GetFrame();
			// The frame is checked against the sprite's own count as well as the whole table;
			// otherwise a bad frame would pick up a picture belonging to the next sprite.
			if (state->GetFrame() < sprite.numframes && index < SpriteFrames.Size())
			{
				icon = SpriteFrames[index].Texture[0];
			}
		}
		if (!icon.isValid()) icon = inv->Icon;
	}
	return icon.isValid() ? TexMan[icon] : nullptr;
}

// Works leftwards from xo, nine units per key, and updates the caller's position. After the tenth
// key x returns to xo and y rises by 11 for the next row. A key without a picture returns before
// anything moves, so it takes up no place.
static void DrawOneKey(int xo, int &x, int &y, int &c, AInventory *inv)
{
	FTexture *pic = KeyIcon(inv);
	if (pic == nullptr) return;
	x -= 9;
	DrawImageToBox(pic, x, y, 8, 10, ALPHA_075);
	if (++c >= 10)
	{
		x = xo;
		y -= 11;
		c = 0;
	}
}

static int DrawKeys(player_t *CPlayer, int x, int y)
{
	// Nothing is drawn in deathmatch, so the ammunition may start at the unchanged height.
	if (deathmatch) return y;
	if (KeyTypes.Size() == 0) SetKeyTypes();
	int xo = x, yo = y, c = 0;
	AActor *body = CPlayer->mo;
	for (int i = int(KeyTypes.Size()) - 1; i >= 0; --i)
	{
		AInventory *inv = body->FindInventory(KeyTypes[i]);
		if (inv != nullptr) DrawOneKey(xo, x, y, c, inv);
	}
	for (int i = int(UnassignedKeyTypes.Size()) - 1; i >= 0; --i)
	{
		AInventory *inv = body->FindInventory(UnassignedKeyTypes[i]);
		if (inv != nullptr) DrawOneKey(xo, x, y, c, inv);
	}
	// A row begun by a wrap that holds nothing does not count.
	if (x == xo && y != yo) y += 11;
	// Gives the height at which DrawAmmo starts. From a y of 100, no keys or up to ten give 89,
	// since the empty row opened after the tenth is taken back above; eleven keys give 78.
	return y - 11;
}

// ---------------------------------------------------------------------------------------------
// Ammunition and weapons

static void AddAmmoToList(AWeapon *weapondef)
{
	for (int i = 0; i < 2; ++i)
	{
		const PClass *ti = i == 0 ? weapondef->AmmoType1 : weapondef->AmmoType2;
		if (ti == nullptr) continue;
		AAmmo *ammodef = static_cast<AAmmo *>(GetDefaultByType(ti));
		// Ammunition flagged for the inventory bar is left out of this list.
		if (ammodef == nullptr || (ammodef->ItemFlags & IF_INVBAR)) continue;
		unsigned j;
		// Weapons may share a type; the search lists it once, at the place where it was first met.
		for (j = 0; j < orderedammos.Size(); ++j)
		{
			if (orderedammos[j] == ti) break;
		}
		if (j == orderedammos.Size()) orderedammos.Push(ti);
	}
}

static int DrawAmmo(player_t *CPlayer, int x, int y)
{
	AActor *body = CPlayer->mo;
	AWeapon *wi = CPlayer->heldWeapon;
	orderedammos.Clear();
	if (hud_showammo == 0)
	{
		if (wi != nullptr) AddAmmoToList(wi);
	}
	else
	{
		for (int k = 0; k < NUM_WEAPON_SLOTS; ++k)
		{
			for (int j = 0; j < CPlayer->weapons.Slots[k].Size(); ++j)
			{
				const PClass *weap = CPlayer->weapons.Slots[k].GetWeapon(j);
				if (weap == nullptr) continue;
				// The carried item is preferred to the class defaults, since its ammunition types
				// are those of the actual weapon.
				AWeapon *owned = static_cast<AWeapon *>(body->FindInventory(weap));
				if (owned != nullptr)
				{
					AddAmmoToList(owned);
				}
				else if (hud_showammo > 1)
				{
					AWeapon *def = static_cast<AWeapon *>(GetDefaultByType(weap));
					if (def != nullptr) AddAmmoToList(def);
				}
			}
		}
		// Picks up carried weapons that sit in no slot. Those already handled above do no harm,
		// because AddAmmoToList drops repeats.
		for (AInventory *inv = body->Inventory; inv != nullptr; inv = inv->Inventory)
		{
			if (inv->IsKindOf(RUNTIME_CLASS(AWeapon))) AddAmmoToList(static_cast<AWeapon *>(inv));
		}
	}

	char buf[32];
	int def_width = ConFont->StringWidth("000/000");
	x -= def_width;
	int yadd = ConFont->GetHeight();
	// Rows are placed from the bottom up, so walking backwards puts the first type of the list at
	// the top.
	for (int i = int(orderedammos.Size()) - 1; i >= 0; --i)
	{
		const PClass *type = orderedammos[i];
		AAmmo *ammoitem = static_cast<AAmmo *>(body->FindInventory(type));
		// For a type the player does not carry, the class defaults supply the icon and the
		// maximum, and the amount is shown as 0.
		AAmmo *inv = ammoitem != nullptr ? ammoitem : static_cast<AAmmo *>(GetDefaultByType(type));
		FTextureID icon = GetHUDIcon(type);
		if (icon.isNull()) icon = inv->Icon;
		if (!icon.isValid()) continue;

		int trans = (wi != nullptr && (type == wi->AmmoType1 || type == wi->AmmoType2)) ? ALPHA_075 : ALPHA_0375;
		int maxammo = inv->MaxAmount;
		int ammo = ammoitem != nullptr ? ammoitem->Amount : 0;
		snprintf(buf, sizeof(buf), "%3d/%3d", ammo, maxammo);
		// Text wider than "000/000", such as "1000/1000", is moved left by the excess so that it
		// does not run past the right edge.
		int tex_width = ConFont->StringWidth(buf) - def_width;
		tex_width = std::max(0, std::min(1000, tex_width));
		// With a maximum of 200 and limits of 25 and 50 percent, up to 49 is red, 50 to 99 gold
		// and 100 or more green. A maximum of zero has no meaningful percentage and gets grey.
		int fontcolor = maxammo == 0 ? CR_GRAY
			: ammo < (maxammo * hud_ammo_red) / 100 ? CR_RED
			: ammo < (maxammo * hud_ammo_yellow) / 100 ? CR_GOLD : CR_GREEN;
		DrawHudText(ConFont, fontcolor, buf, x - tex_width, y + yadd, trans);
		DrawImageToBox(TexMan[icon], x - 20, y, 16, 8, trans);
		y -= 10;
	}
	// Already one row above the topmost entry, which is where DrawWeapons begins.
	return y;
}

static void DrawOneWeapon(player_t *CPlayer, int x, int &y, AWeapon *weapon)
{
	if (weapon->WeaponFlags & WIF_POWERED_UP) return;
	// A weapon whose class derives from its sister's is passed over, so of such a pair the base
	// weapon alone gets a row.
	if (weapon->SisterWeaponType != nullptr && weapon->IsKindOf(weapon->SisterWeaponType)) return;
	int trans = ALPHA_04;
	AWeapon *ready = CPlayer->heldWeapon;
	// The sister of the ready weapon is highlighted too; when the ready one is a skipped variant,
	// the row of its partner still shows as selected.
	if (ready != nullptr && (weapon == ready || weapon == ready->SisterWeapon)) trans = ALPHA_085;
	FTextureID picnum = GetInventoryIcon(weapon, DI_ALTICONFIRST);
	if (!picnum.isValid()) return;
	FTexture *tex = TexMan[picnum];
	if (tex == nullptr) return;
	// Square and tall pictures get a box of 16 instead of 8. Raising y by 8 first keeps the bottom
	// edge where a wide picture would have it, so such a row takes 18 units in all instead of 10.
	if (tex->GetScaledWidth() <= tex->GetScaledHeight())
	{
		y -= 8;
		DrawImageToBox(tex, x - 24, y, 20, 16, trans);
	}
	else
	{
		DrawImageToBox(tex, x - 24, y, 20, 8, trans);
	}
	y -= 10;
}

static void DrawWeapons(player_t *CPlayer, int x, int y)
{
	AActor *body = CPlayer->mo;
	// Weapons outside all slots come first and so lie at the bottom of the stack. The slots follow
	// from last to first, which leaves the lowest slot on top.
	for (AInventory *inv = body->Inventory; inv != nullptr; inv = inv->Inventory)
	{
		if (inv->IsKindOf(RUNTIME_CLASS(AWeapon)) && !CPlayer->weapons.LocateWeapon(inv->GetClass(), nullptr, nullptr))
		{
			DrawOneWeapon(CPlayer, x, y, static_cast<AWeapon *>(inv));
		}
	}
	for (int k = NUM_WEAPON_SLOTS - 1; k >= 0; --k)
	{
		for (int j = CPlayer->weapons.Slots[k].Size() - 1; j >= 0; --j)
		{
			const PClass *weap = CPlayer->weapons.Slots[k].GetWeapon(j);
			if (weap == nullptr) continue;
			AWeapon *weapon = static_cast<AWeapon *>(body->FindInventory(weap));
			if (weapon != nullptr) DrawOneWeapon(CPlayer, x, y, weapon);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Inventory row

static void DrawInventory(player_t *CPlayer, int x, int y)
{
	// Cells are 32 wide, with the left margin kept free on both sides: a width of 960 and an x of
	// 144 give 672 / 32 = 21 cells.
	int numitems = (hudwidth - 2 * x) / 32;
	if (numitems < 1) return;
	AInventory *first = StatusBar->ValidateInvFirst(numitems);
	if (first == nullptr) return;
	// The validated first item is stored back, so the scroll position carries over to the next
	// frame.
	CPlayer->mo->InvFirst = first;
	if (first->PrevInv() != nullptr)
	{
		// Bit 2 of the level time flips every four tics, which makes the arrow blink between its
		// two pictures.
		DrawHudPicture(invgems[(level.time & 4) != 0], x - 10, y, ALPHA_04);
	}
	AInventory *rover;
	int i = 0;
	for (rover = first; rover != nullptr && i < numitems; rover = rover->NextInv())
	{
		// Skipped items do not raise i, so they use up no cell.
		if (rover->Amount <= 0) continue;
		FTextureID alticon = GetHUDIcon(rover->GetClass());
		// Exists fails for a suppressed icon but passes for one never set, which may then use the
		// item's own icon.
		if (!alticon.Exists()) continue;
		if (!rover->Icon.isValid() && !alticon.isValid()) continue;
		FTextureID icon = alticon.isValid() ? alticon : rover->Icon;
		int trans = rover == CPlayer->mo->InvSel ? OPAQUE_ : ALPHA_04;
		DrawImageToBox(TexMan[icon], x, y, 19, 25, trans);
		if (rover->Amount > 1)
		{
			char buffer[16];
			snprintf(buffer, sizeof(buffer), "%d", rover->Amount);
			// Up to 999 the text starts at a fixed column; longer amounts are aligned to the
			// cell's right edge at 32 so they do not reach into the next cell.
			int xx = rover->Amount < 1000 ? 22 : 32 - IndexFont->StringWidth(buffer);
			screen->DrawText(IndexFont, CR_GOLD, x + xx, y + 20, buffer,
				DrawTag_VirtualWidth, hudwidth, DrawTag_VirtualHeight, hudheight, DrawTag_KeepRatio, true, DrawTag_End);
		}
		x += 32;
		++i;
	}
	// A remaining item means the loop stopped because the cells ran out, so there is more to the
	// right. By now x stands just past the last cell.
	if (rover != nullptr)
	{
		DrawHudPicture(invgems[2 + ((level.time & 4) != 0)], x - 10, y, ALPHA_04);
	}
}

// ---------------------------------------------------------------------------------------------
// Coordinates, time and latency

static void DrawCoordinates(player_t *CPlayer)
{
	fixed_t x, y, z;
	if (map_point_coordinates && automapactive)
	{
		AM_GetPosition(x, y);
		// The map position has no height of its own, so z is the floor at that point, sloped
		// floors included.
		sector_t *sec = R_PointInSubsector(x, y)->sector;
		z = sec->floorplane.ZatPoint(x, y);
	}
	else
	{
		if (CPlayer == nullptr || CPlayer->mo == nullptr) return;
		x = CPlayer->mo->x;
		y = CPlayer->mo->y;
		z = CPlayer->mo->z;
	}
	// These lines use a virtual screen of their own, following the console text scale and not
	// hudwidth and hudheight.
	int vwidth = screen->GetWidth(), vheight = screen->GetHeight();
	if (con_scaletext != 0)
	{
		vwidth /= 2;
		vheight /= 2;
	}
	// Room is measured for a sign and five digits, so the column keeps its place whatever the
	// values are.
	int xpos = vwidth - SmallFont->StringWidth("X: -00000") - 6;
	int ypos = 18;
	int lh = SmallFont->GetHeight() + 1;
	char coordstr[32];
	fixed_t pos[3] = { x, y, z };
	for (int i = 0; i < 3; ++i)
	{
		snprintf(coordstr, sizeof(coordstr), "%c: %d", "XYZ"[i], pos[i] >> FRACBITS);
		screen->DrawText(SmallFont, hudcolor_xyco, xpos, ypos + i * lh, coordstr,
			DrawTag_VirtualWidth, vwidth, DrawTag_VirtualHeight, vheight, DrawTag_KeepRatio, true, DrawTag_End);
	}
}

// Shared condition of the time and latency lines: the alternative HUD is on, the automap is closed
// and the view fills the full screen height.
static bool HudLinesVisible()
{
	return hud_althud && !automapactive && screen != nullptr && viewheight == screen->GetHeight() && setblocks == 11;
}

bool ST_IsTimeVisible()
{
	return HudLinesVisible() && hud_showtime > 0 && hud_showtime <= 9;
}

bool ST_IsLatencyVisible()
{
	return HudLinesVisible() && (hud_showlag == 2 || (hud_showlag == 1 && netgame));
}

// Values up to 3 read the map time, 4 and 5 the level time, 6 and 7 the total time, and above that
// the local clock. Even values show seconds, odd ones from 3 up stop at minutes, and 1 adds a
// fraction: 4 gives the level time as "00:12:34", 5 as "00:12".
FString HUD_FormatTime(int setting)
{
	FString text;
	int seconds = 0;
	bool showMillis = setting == 1;
	bool showSeconds = setting == 1 || (setting % 2) == 0;
	if (setting <= 3)
	{
		seconds = Tics2Seconds(level.maptime);
	}
	else if (setting <= 5)
	{
		seconds = Tics2Seconds(level.time);
	}
	else if (setting <= 7)
	{
		seconds = Tics2Seconds(level.totaltime);
	}
	else
	{
		time_t now = time(nullptr);
		struct tm *tm = localtime(&now);
		// If the local time cannot be had, the text stays empty and DrawHudText draws nothing for
		// it.
		if (tm == nullptr) return text;
		seconds = tm->tm_hour * 3600 + tm->tm_min * 60 + tm->tm_sec;
	}
	int hours = seconds / 3600, minutes = (seconds % 3600) / 60;
	seconds %= 60;
	if (showMillis)
	{
		text.Format("%02i:%02i:%02i.%03i", hours, minutes, seconds, (level.time % TICRATE) * 28);
	}
	else if (showSeconds)
	{
		text.Format("%02i:%02i:%02i", hours, minutes, seconds);
	}
	else
	{
		text.Format("%02i:%02i", hours, minutes);
	}
	return text;
}

static void DrawTime()
{
	if (!ST_IsTimeVisible()) return;
	FString text = HUD_FormatTime(hud_showtime);
	bool showSeconds = hud_showtime == 1 || (hud_showtime % 2) == 0;
	// Has to match the format chosen by HUD_FormatTime: "00:00:00" is 8 cells, "00:00" is 5, and
	// ".000" adds 4. The cell width is that of '0', as in DrawHudText.
	int chars = (showSeconds ? 8 : 5) + (hud_showtime == 1 ? 4 : 0);
	int width = SmallFont->GetCharWidth('0') * chars + 2;
	DrawHudText(SmallFont, hud_timecolor, text.GetChars(), hudwidth - width, SmallFont->GetHeight(), OPAQUE_);
}

static void DrawLatency()
{
	if (!ST_IsLatencyVisible()) return;
	int localdelay = NetDelayMs(0);
	// Without an arbitrator inside the player range the node table is not indexed and the delay
	// counts as 0.
	int arbitratordelay = Net_Arbitrator >= 0 && Net_Arbitrator < MAXPLAYERS ? NetDelayMs(nodeforplayer[Net_Arbitrator]) : 0;
	int td = std::max(1, ticdup);
	int highest = std::max(localdelay, arbitratordelay);
	int color = CR_GREEN;
	// The worse of the two delays decides. With td 1, red starts at 476, orange at 401 and yellow
	// at 201; with td 2, red starts at 952 and the orange range stretches up to 951.
	if (highest >= td * 476) color = CR_RED;
	else if (highest > 400) color = CR_ORANGE;
	else if (highest > 200) color = CR_YELLOW;
	char text[64];
	snprintf(text, sizeof(text), "a:%dms - l:%dms", arbitratordelay, localdelay);
	int width = SmallFont->GetCharWidth('0') * int(strlen(text)) + 2;
	int ypos = SmallFont->GetHeight();
	// Goes to the second line when the time already occupies the first.
	if (ST_IsTimeVisible()) ypos *= 2;
	DrawHudText(SmallFont, color, text, hudwidth - width, ypos, OPAQUE_);
}

// ---------------------------------------------------------------------------------------------
// The frame

static void FormatClock(char *buf, size_t size, int tics)
{
	// 3725 seconds come out as "01:02:05".
	int seconds = Tics2Seconds(tics);
	snprintf(buf, size, "%02i:%02i:%02i", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

void DrawHUD()
{
	if (screen == nullptr || SmallFont == nullptr || ConFont == nullptr || StatusBar == nullptr) return;
	player_t *CPlayer = StatusBar->CPlayer;
	// This HUD has its own inventory row; the bar's pop-up must not linger.
	players[consoleplayer].inventoryTics = 0;
	// Must come before any drawing, because all the helpers take the virtual size from these two
	// globals.
	HUD_ComputeSize(screen->GetWidth(), screen->GetHeight(), hudwidth, hudheight);

	if (automapactive)
	{
		int fonth = SmallFont->GetHeight() + 1;
		int bottom = hudheight - 1;
		int w0 = 8 * SmallFont->GetCharWidth('0');
		char printstr[64];
		if (am_showtotaltime)
		{
			// The clocks stack from the bottom upwards: total time, then the hub's time, then the
			// map's. Each line drawn raises bottom for the next.
			FormatClock(printstr, sizeof(printstr), level.totaltime);
			DrawHudText(SmallFont, hudcolor_ttim, printstr, hudwidth - w0, bottom, OPAQUE_);
			bottom -= fonth;
		}
		if (am_showtime)
		{
			cluster_info_t *cluster = level.info != nullptr ? FindClusterInfo(level.info->cluster) : nullptr;
			// Only maps in a hub cluster get the extra level.time line; elsewhere the map time
			// stands alone.
			if (cluster != nullptr && (cluster->flags & CLUSTER_HUB))
			{
				FormatClock(printstr, sizeof(printstr), level.time);
				DrawHudText(SmallFont, hudcolor_time, printstr, hudwidth - w0, bottom, OPAQUE_);
				bottom -= fonth;
			}
			FormatClock(printstr, sizeof(printstr), level.maptime);
			DrawHudText(SmallFont, hudcolor_ltim, printstr, hudwidth - w0, bottom, OPAQUE_);
		}
		FString mapname;
		ST_FormatMapName(mapname);
		// screen->DrawText takes the top of the text, so a full line height is subtracted to bring
		// it level with the lowest clock.
		screen->DrawText(SmallFont, hudcolor_titl, 1, hudheight - fonth - 1, mapname.GetChars(),
			DrawTag_VirtualWidth, hudwidth, DrawTag_VirtualHeight, hudheight, DrawTag_KeepRatio, true, DrawTag_End);
		DrawCoordinates(CPlayer);
		return;
	}
	if (gamestate == GS_TITLELEVEL || CPlayer == nullptr || CPlayer->mo == nullptr) return;

	if (deathmatch)
	{
		// In deathmatch the frag count occupies the row above health, so the statistics, which
		// grow upwards, start 25 units higher.
		DrawStatus(CPlayer, 5, hudheight - 75);
		DrawFrags(CPlayer, 5, hudheight - 70);
	}
	else
	{
		DrawStatus(CPlayer, 5, hudheight - 50);
	}
	DrawHealth(CPlayer, 5, hudheight - 45);
	DrawArmor(CPlayer->mo->FindInventory<ABasicArmor>(), CPlayer->mo->FindInventory<ASorvuArmor>(), 5, hudheight - 20);
	// The right-hand column is built upwards: each part returns the height at which the next one
	// starts, so keys, ammunition and weapons must be drawn in this order.
	int y = DrawKeys(CPlayer, hudwidth - 4, hudheight - 10);
	y = DrawAmmo(CPlayer, hudwidth - 5, y);
	if (hud_showweapons) DrawWeapons(CPlayer, hudwidth - 5, y);
	DrawInventory(CPlayer, 144, hudheight - 28);
	// The bar draws nothing in this state, so the crosshair is drawn here.
	if (StatusBar != nullptr && CPlayer->camera != nullptr && CPlayer->camera->player != nullptr)
	{
		StatusBar->DrawCrosshair();
	}
	if (idmypos) DrawCoordinates(CPlayer);
	DrawTime();
	DrawLatency();
}

// ---------------------------------------------------------------------------------------------
// Item icons shared with the scripted bar

static FTextureID StateSpriteTexture(FState *state)
{
	FTextureID id;
	id.SetInvalid();
	if (state == nullptr || state->Sprite == 0 || state->Sprite >= sprites.Size()) return id;
	const spritedef_t &sprite = sprites[state->Sprite];
	// The frame is tested against this sprite before the index is formed, so another sprite's
	// frame is never returned. Any failed check gives the invalid id.
	if (state->GetFrame() >= sprite.numframes) return id;
	unsigned index = sprite.spriteframes + state->GetFrame();
	if (index < SpriteFrames.Size()) id = SpriteFrames[index].Texture[0];
	return id;
}

FTextureID GetInventoryIcon(AInventory *item, DWORD flags, bool *applyscale)
{
	// Written before the null check, so the caller finds a defined value on every path.
	if (applyscale != nullptr) *applyscale = false;
	FTextureID picnum;
	picnum.SetInvalid();
	if (item == nullptr) return picnum;
	FTextureID AltIcon = GetHUDIcon(item->GetClass());
	FTextureID Icon = item->Icon;
	// The flag decides which icon is tried first; the other is taken when the first is invalid or
	// skipped. The second is not checked here, so picnum may still be invalid afterwards.
	if (flags & DI_ALTICONFIRST)
	{
		if (!(flags & DI_SKIPALTICON) && AltIcon.isValid()) picnum = AltIcon;
		else if (!(flags & DI_SKIPICON)) picnum = Icon;
	}
	else
	{
		if (!(flags & DI_SKIPICON) && Icon.isValid()) picnum = Icon;
		else if (!(flags & DI_SKIPALTICON)) picnum = AltIcon;
	}
	if (!picnum.isValid())
	{
		FState *state = item->SpawnState;
		// The ready state is considered only if the spawn state is skipped, absent or has sprite
		// 0. A spawn sprite that yields no picture does not lead on to it.
		if (!(flags & DI_SKIPSPAWN) && state != nullptr && state->Sprite != 0)
		{
			FTextureID id = StateSpriteTexture(state);
			if (id.isValid())
			{
				// Scaling is asked for only when the picture is the spawn sprite, and not when the
				// caller passes DI_FORCESCALE.
				if (applyscale != nullptr && !(flags & DI_FORCESCALE)) *applyscale = true;
				return id;
			}
		}
		else if (!(flags & DI_SKIPREADY) && item->IsKindOf(RUNTIME_CLASS(AWeapon)))
		{
			FState *ready = item->FindState(NAME_Ready);
			if (ready != nullptr && ready->Sprite != 0)
			{
				FTextureID id = StateSpriteTexture(ready);
				if (id.isValid()) return id;
			}
		}
	}
	// May be an invalid id, so callers have to test it before looking up the texture, as
	// DrawOneWeapon does.
	return picnum;
}
