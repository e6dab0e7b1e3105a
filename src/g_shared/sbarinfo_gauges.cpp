// The SBARINFO gauges and lists: drawbar, drawgem, drawshader, drawkeybar and drawinventorybar.

#include <string.h>

#include "sbarinfo_commands.h"
#include "m_clampint.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "c_cvars.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "sc_man.h"
#include "v_font.h"

// Reads and draws the bar commands that show a quantity or a row of items. Parse turns the
// script's text into fields, with image names becoming indexes into the status bar's Images. For
// the bar and the gem, Tick then measures the player or the level and moves the shown value toward
// the result, and Draw paints what Tick left behind. The key and inventory rows walk the player's
// items afresh while drawing. Pictures reach the screen through DrawGraphic, whose clip, forced
// size and clearing arguments do the gauges' real work.
EXTERN_CVAR(Int, fraglimit);

// Reads a direction word: true for horizontal.
static bool ParseDirection(FScanner &sc)
{
	sc.MustGetToken(TK_Identifier);
	if (sc.Compare("horizontal"))
		return true;
	if (!sc.Compare("vertical"))
		sc.ScriptError("Unknown direction '%s'.", sc.TokenText);
	return false;
}

static int ParseSignedInt(FScanner &sc)
{
	bool neg = sc.CheckToken('-');
	sc.MustGetToken(TK_IntConst);
	return neg ? -sc.IntValue : sc.IntValue;
}

// Registers the picture with the script at parse time and returns its index. The picture itself is
// looked up in statusBar->Images on use, where it may be null.
static int ImageOf(SBarInfo *script, FScanner &sc)
{
	sc.MustGetToken(TK_StringConst);
	return script->newImage(sc.TokenText);
}

// ---------------------------------------------------------------------------------------------
// drawbar

CommandDrawBar::CommandDrawBar(SBarInfo *script)
	: SBarInfoCommand(script), foreground(-1), background(-1), type(HEALTH), horizontal(false), reverse(false),
	border(0), maxIsConstant(false), maxConstant(0), inventoryItem(nullptr), maxItem(nullptr),
	interpolationSpeed(0), drawValue(0), pixel(-1)
{
}

// Reads the optional maximum of a health or armour bar: (200) is a constant, while (Class) or a
// bare class name takes the held amount of that item. With neither, both fields stay unset and
// Tick uses its own maximum.
void CommandDrawBar::ParseComparator(FScanner &sc)
{
	if (sc.CheckToken('('))
	{
		if (sc.CheckToken(TK_IntConst))
		{
			maxIsConstant = true;
			maxConstant = sc.IntValue;
		}
		else
		{
			maxItem = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AInventory), "'%s' is not a type of inventory item.");
		}
		sc.MustGetToken(')');
	}
	else if (sc.CheckToken(TK_Identifier))
	{
		sc.UnGet();
		maxItem = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AInventory), "'%s' is not a type of inventory item.");
	}
}

void CommandDrawBar::Parse(FScanner &sc, bool fullScreenOffsets)
{
	foreground = ImageOf(script, sc);
	sc.MustGetToken(',');
	background = ImageOf(script, sc);
	sc.MustGetToken(',');
	sc.MustGetToken(TK_Identifier);
	if (sc.Compare("health"))
	{
		type = HEALTH;
		ParseComparator(sc);
	}
	else if (sc.Compare("armor"))
	{
		type = ARMOR;
		ParseComparator(sc);
	}
	else if (sc.Compare("ammo1"))
		type = AMMO1;
	else if (sc.Compare("ammo2"))
		type = AMMO2;
	else if (sc.Compare("ammo"))
	{
		type = AMMO;
		bool paren = sc.CheckToken('(');
		inventoryItem = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AAmmo), "'%s' is not a type of ammo.");
		if (paren) sc.MustGetToken(')');
	}
	else if (sc.Compare("frags"))
		type = FRAGS;
	else if (sc.Compare("kills"))
		type = KILLS;
	else if (sc.Compare("items"))
		type = ITEMS;
	else if (sc.Compare("secrets"))
		type = SECRETS;
	else if (sc.Compare("airtime"))
		type = AIRTIME;
	else if (sc.Compare("savepercent"))
		type = SAVEPERCENT;
	else if (sc.Compare("poweruptime"))
	{
		type = POWERUPTIME;
		bool paren = sc.CheckToken('(');
		inventoryItem = SBarInfo_ParseClass(sc, RUNTIME_CLASS(APowerupGiver), "'%s' is not a type of PowerupGiver.");
		if (paren) sc.MustGetToken(')');
	}
	else
	{
		type = INVENTORY;
		const PClass *cls = PClass::FindClass(sc.TokenText);
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		{
			SBarInfo_Warning(sc, "'%s' is not a type of inventory item.", sc.TokenText);
			cls = RUNTIME_CLASS(AInventory);
		}
		inventoryItem = cls;
	}
	sc.MustGetToken(',');
	horizontal = ParseDirection(sc);
	sc.MustGetToken(',');
	// Flags may be joined by '|' or parted by commas. The loop can stop at the first token that is
	// not an identifier, because coordinates start with a number or a minus sign.
	while (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("reverse"))
			reverse = true;
		else if (sc.Compare("interpolate"))
		{
			sc.MustGetToken('(');
			sc.MustGetToken(TK_IntConst);
			interpolationSpeed = sc.IntValue;
			sc.MustGetToken(')');
		}
		else
			sc.ScriptError("Unkown flag '%s'.", sc.TokenText);
		if (!sc.CheckToken('|'))
			sc.MustGetToken(',');
	}
	GetCoordinates(sc, fullScreenOffsets, x, y);
	if (sc.CheckToken(','))
	{
		sc.MustGetToken(TK_IntConst);
		border = sc.IntValue;
		// With a border, Draw lays the background over the empty part instead of the foreground
		// over the filled part. The cut then falls at the other end, so the direction is flipped
		// here.
		if (border != 0)
			reverse = !reverse;
	}
	sc.MustGetToken(';');

	// The script's own interpolation of health and armour wins over the command's.
	if (type == HEALTH && script->interpolateHealth)
		interpolationSpeed = script->interpolationSpeed;
	else if (type == ARMOR && script->interpolateArmor)
		interpolationSpeed = script->armorInterpolationSpeed;
}

// Works out value and max for the bar's type, turns them into a 16.16 fraction and moves drawValue
// toward it; Draw reads only drawValue. A max of 0 gives an empty bar, which is how types without
// data end up.
void CommandDrawBar::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	player_t *player = statusBar->CPlayer;
	APlayerPawn *mo = player != nullptr ? player->mo : nullptr;
	int64_t value = 0, max = 0;
	auto held = [&](const PClass *cls) -> AInventory * {
		return mo != nullptr && cls != nullptr ? mo->FindInventory(cls) : nullptr;
	};
	switch (type)
	{
	case HEALTH:
		value = mo != nullptr && mo->health > 0 ? mo->health : 0;
		if (maxIsConstant) max = maxConstant;
		else if (maxItem != nullptr) { AInventory *i = held(maxItem); max = i != nullptr ? i->Amount : 0; }
		else max = mo != nullptr ? int64_t(mo->GetMaxHealth()) + mo->stamina : 100;
		break;
	case ARMOR:
		value = statusBar->armor != nullptr ? statusBar->armor->Amount : 0;
		if (maxIsConstant) max = maxConstant;
		else if (maxItem != nullptr) { AInventory *i = held(maxItem); max = i != nullptr ? i->Amount : 0; }
		else max = 100;
		break;
	case AMMO1:
	case AMMO2:
	{
		AAmmo *ammo = type == AMMO1 ? statusBar->ammo1 : statusBar->ammo2;
		value = type == AMMO1 ? statusBar->ammocount1 : statusBar->ammocount2;
		if (ammo == nullptr)
		{
			value = 0;
			max = 1;
		}
		else
		{
			max = ammo->MaxAmount;
		}
		break;
	}
	case AMMO:
	case INVENTORY:
	{
		AInventory *item = held(inventoryItem);
		value = item != nullptr ? item->Amount : 0;
		max = item != nullptr ? item->MaxAmount : 0;
		break;
	}
	case FRAGS:
		value = player != nullptr ? player->fragCount : 0;
		// A fraglimit of 0 leaves max at 0, so the bar stays empty in games without a limit.
		max = fraglimit;
		break;
	case KILLS:
		value = level.killed_monsters;
		max = level.total_monsters;
		break;
	case ITEMS:
		value = level.found_items;
		max = level.total_items;
		break;
	case SECRETS:
		value = level.found_secrets;
		max = level.total_secrets;
		break;
	case AIRTIME:
		// airFinished is a level time, not a duration. If it is 1000 at time 700, 300 tics remain,
		// and with an airsupply of 600 the bar is half full.
		value = player != nullptr ? int64_t(player->airFinished) - level.time : 0;
		if (value < 0) value = 0;
		max = level.airsupply;
		break;
	case SAVEPERCENT:
	{
		// Slots are summed as they are, while SavePercent is a fraction and needs the factor 100.
		// The shift waits until the end so that the fractional parts add up: a SavePercent of
		// 21845 gives 2184500, which shifts down to 33.
		int64_t sum = 0;
		if (mo != nullptr)
		{
			ASorvuArmor *harmor = mo->FindInventory<ASorvuArmor>();
			if (harmor != nullptr)
				for (fixed_t slot : harmor->Slots) sum += slot;
			ABasicArmor *armor = mo->FindInventory<ABasicArmor>();
			if (armor != nullptr && armor->Amount > 0)
				sum += int64_t(armor->SavePercent) * 100;
		}
		value = sum >> FRACBITS;
		max = 100;
		break;
	}
	case POWERUPTIME:
	{
		// inventoryItem names the giver, not the power the player holds, so the power's class
		// comes from the giver's defaults. A player without that power leaves value and max at 0.
		APowerupGiver *giver = inventoryItem != nullptr ? static_cast<APowerupGiver *>(GetDefaultByType(inventoryItem)) : nullptr;
		APowerup *power = giver != nullptr && giver->PowerupType != nullptr ? static_cast<APowerup *>(held(giver->PowerupType)) : nullptr;
		if (power != nullptr)
		{
			value = int64_t(power->EffectTics) + 1;
			// A giver with no duration of its own leaves it to the power, whose default then sets
			// the maximum. Both value and max carry the same + 1, so a power with its whole
			// duration left gives a full bar.
			if (giver->EffectTics != 0)
				max = int64_t(giver->EffectTics) + 1;
			else
			{
				APowerup *def = static_cast<APowerup *>(GetDefaultByType(giver->PowerupType));
				max = def != nullptr ? int64_t(def->EffectTics) + 1 : 1;
			}
		}
		break;
	}
	}

	// The fraction is computed in 64 bits so large amounts cannot overflow it. A maximum below
	// zero leaves the bar empty.
	fixed_t fraction = 0;
	if (max != 0 && value > 0)
	{
		int64_t f = value * FRACUNIT / max;
		fraction = f > FRACUNIT ? FRACUNIT : f < 0 ? 0 : fixed_t(f);
	}

	// A HUD change jumps straight to the value, except at level time 1, where the bar may still
	// glide.
	if (interpolationSpeed != 0 && (!hudChanged || level.time == 1))
	{
		FTexture *fg = statusBar->Images[foreground];
		if (pixel == -1 && fg != nullptr)
		{
			// One pixel of the foreground's width, whichever way the bar runs.
			int w = fg->GetScaledWidth();
			// This is the size of one pixel in the fraction's scale, 1024 for a picture 64 wide,
			// and it is kept from then on. While the picture is missing, pixel stays -1 and the
			// value jumps to its goal.
			pixel = w > 0 ? FRACUNIT / w : FRACUNIT;
			if (pixel < 1) pixel = 1;
		}
		// A gap smaller than one pixel would hardly show, so it is closed at once below.
		int64_t diff = int64_t(drawValue) - fraction;
		if (pixel > 0 && (diff < 0 ? -diff : diff) >= pixel)
		{
			// A speed past the whole bar per tic only means a jump to the value.
			int64_t speed = int64_t(interpolationSpeed) * FRACUNIT / 100;
			speed = speed < 1 ? 1 : speed > FRACUNIT ? FRACUNIT : speed;
			drawValue = SBarInfo_Interpolate(drawValue, fraction, int(speed));
			return;
		}
	}
	drawValue = fraction;
}

// Without a border, the foreground is drawn over the background, clipped to the filled part. With
// one, the whole foreground goes down first and the background covers the empty part, held back by
// the border on all four sides so that the foreground's frame stays visible.
void CommandDrawBar::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	FTexture *fg = statusBar->Images[foreground];
	FTexture *bg = statusBar->Images[background];
	if (fg == nullptr)
		return;
	// A background of another size would not match the foreground's area, so a missing or
	// differing one is replaced by black over that area.
	bool sameSize = bg != nullptr && bg->GetScaledWidth() == fg->GetScaledWidth() &&
		bg->GetScaledHeight() == fg->GetScaledHeight();
	fixed_t value = drawValue;
	int xo = block->XOffset(), yo = block->YOffset(), a = block->Alpha();
	bool fso = block->FullScreenOffsets();
	if (border != 0)
	{
		value = FRACUNIT - value;
		statusBar->DrawGraphic(fg, x, y, xo, yo, a, fso);
	}
	else if (sameSize)
	{
		statusBar->DrawGraphic(bg, x, y, xo, yo, a, fso);
	}
	else
	{
		statusBar->DrawGraphic(fg, x, y, xo, yo, a, fso, false, false, 0, false, -1, -1, 0, 0, 0, 0, true);
	}

	// The clip distances are summed in 64 bits and kept in range: a border from the script may
	// be wider than the whole picture.
	fixed_t clip[4] = { 0, 0, 0, 0 };	// left, top, right, bottom
	int64_t size = (int64_t(horizontal ? fg->GetScaledWidth() : fg->GetScaledHeight()) - 2 * int64_t(border)) * FRACUNIT;
	// A picture 100 wide at a quarter full loses 75 pixels. With a border of 2 and a width of 104,
	// value was turned round to three quarters, so the inner 100 lose 25, and adding the border
	// makes the clips 27 on the left and 2 on the right.
	int64_t cut = size - size * value / FRACUNIT;
	fixed_t cutClamped = SaturateInt32(cut, 0);
	// reverse picks the side that is cut. Without a border, a plain horizontal bar loses its right
	// end and a plain vertical one its top, so the latter fills upwards.
	if (horizontal)
		clip[reverse ? 0 : 2] = cutClamped;
	else
		clip[reverse ? 3 : 1] = cutClamped;
	if (border != 0)
	{
		for (fixed_t &c : clip)
			c = SaturateInt32(int64_t(c) + int64_t(border) * FRACUNIT, 0);
		if (sameSize)
			statusBar->DrawGraphic(bg, x, y, xo, yo, a, fso, false, false, 0, false, -1, -1, clip[0], clip[1], clip[2], clip[3]);
		else
			statusBar->DrawGraphic(fg, x, y, xo, yo, a, fso, false, false, 0, false, -1, -1, clip[0], clip[1], clip[2], clip[3], true);
	}
	else
	{
		statusBar->DrawGraphic(fg, x, y, xo, yo, a, fso, false, false, 0, false, -1, -1, clip[0], clip[1], clip[2], clip[3]);
	}
}

// ---------------------------------------------------------------------------------------------
// drawgem

static FRandom pr_chainwiggle;

CommandDrawGem::CommandDrawGem(SBarInfo *script)
	: SBarInfoCommand(script), wiggle(false), translatable(false), armor(false), reverse(false), chain(-1), gem(-1),
	leftPadding(0), rightPadding(0), chainSize(1), interpolationSpeed(0), drawValue(0), goalValue(0), chainWiggle(0)
{
}

void CommandDrawGem::Parse(FScanner &sc, bool fullScreenOffsets)
{
	while (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("wiggle"))
			wiggle = true;
		else if (sc.Compare("translatable"))
			translatable = true;
		else if (sc.Compare("armor"))
			armor = true;
		else if (sc.Compare("interpolate"))
		{
			sc.MustGetToken('(');
			sc.MustGetToken(TK_IntConst);
			interpolationSpeed = sc.IntValue;
			sc.MustGetToken(')');
		}
		else if (sc.Compare("reverse"))
			reverse = true;
		else
			sc.ScriptError("Unknown drawgem flag '%s'.", sc.TokenText);
		if (!sc.CheckToken('|'))
			sc.MustGetToken(',');
	}
	chain = ImageOf(script, sc);
	sc.MustGetToken(',');
	gem = ImageOf(script, sc);
	sc.MustGetToken(',');
	leftPadding = ParseSignedInt(sc);
	sc.MustGetToken(',');
	rightPadding = ParseSignedInt(sc);
	sc.MustGetToken(',');
	sc.MustGetToken(TK_IntConst);
	if (sc.IntValue < 0)
		sc.ScriptError("Chain size must be a positive number.");
	// Large sizes only mean that the chain never wraps; the limit keeps the + 1 in range.
	chainSize = (sc.IntValue > 0x7ffffffe ? 0x7ffffffe : sc.IntValue) + 1;
	sc.MustGetToken(',');
	GetCoordinates(sc, fullScreenOffsets, x, y);
	sc.MustGetToken(';');
	if (armor && script->interpolateArmor)
		interpolationSpeed = script->armorInterpolationSpeed;
	else if (!armor && script->interpolateHealth)
		interpolationSpeed = script->interpolationSpeed;
}

// Works in whole percent, unlike the bar's fractions: goalValue runs from 0 to 100 and drawValue
// follows it, so interpolationSpeed is passed on without scaling. Armour counts 100 points as
// full.
void CommandDrawGem::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	player_t *player = statusBar->CPlayer;
	APlayerPawn *mo = player != nullptr ? player->mo : nullptr;
	int64_t goal, max;
	if (armor)
	{
		goal = statusBar->armor != nullptr ? statusBar->armor->Amount : 0;
		max = 100;
	}
	else
	{
		goal = mo != nullptr ? mo->health : 0;
		max = mo != nullptr ? int64_t(mo->GetMaxHealth()) + mo->stamina : 100;
	}
	if (max != 0 && goal > 0)
	{
		goal = goal * 100 / max;
		if (goal > 100) goal = 100;
		if (goal < 0) goal = 0;
	}
	else
	{
		goal = 0;
	}
	goalValue = int(reverse ? 100 - goal : goal);
	if (interpolationSpeed == 0 || (hudChanged && level.time != 1))
		drawValue = goalValue;
	else
		drawValue = SBarInfo_Interpolate(drawValue, goalValue, interpolationSpeed);
	// The offset is drawn anew only on odd tics, which holds each position for two tics.
	if (wiggle && (level.time & 1))
		chainWiggle = pr_chainwiggle() & 1;
}

void CommandDrawGem::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	FTexture *chainImg = statusBar->Images[chain];
	if (chainImg == nullptr)
		return;
	FTexture *gemImg = statusBar->Images[gem];
	SBarInfoCoordinate wy = y;
	// The chain shakes only while the gem is on its way to the goal; at rest it lies still.
	if (wiggle && drawValue != goalValue)
		wy += chainWiggle;
	// The gem travels the chain's width less both paddings. For a width of 240, paddings of 15 and
	// 25 and a drawValue of 50, slide is 100.
	int slide = int((chainImg->GetScaledWidth() - leftPadding - rightPadding) / 100.0 * drawValue);
	// The chain moves only by the remainder, so its links appear to run on without end: a scripted
	// size of 16 makes chainSize 17, and 100 % 17 shifts it by 15. The + 1 in Parse also keeps a
	// size of 0 from dividing by zero.
	statusBar->DrawGraphic(chainImg, x + slide % chainSize, wy, block->XOffset(), block->YOffset(), block->Alpha(),
		block->FullScreenOffsets());
	if (gemImg != nullptr)
	{
		statusBar->DrawGraphic(gemImg, x + leftPadding + slide, wy, block->XOffset(), block->YOffset(), block->Alpha(),
			block->FullScreenOffsets(), translatable);
	}
}

// ---------------------------------------------------------------------------------------------
// drawshader

CommandDrawShader::FBarShader::FBarShader(bool vert, bool rev)
{
	// The bytes serve as opacity, since Draw passes alphaMap, and not as palette colours. Both
	// dimensions have to be set before CalcBitSize derives its values from them.
	Width = vert ? 2 : 256;
	Height = vert ? 256 : 2;
	CalcBitSize();
	// Column by column: a vertical shader has two columns of 256, a horizontal one 256 of two.
	for (int i = 0; i < 512; ++i)
	{
		int v;
		if (vert)
		{
			// Vertical shaders grow stronger downwards, from 0 in the top row to 255 in the bottom
			// one, and rev turns that round.
			int row = i & 255;
			v = rev ? 255 - row : row;
		}
		else
		{
			// With two rows per column, i = 510 and i = 511 both belong to column 255, which holds
			// 0 without rev: a plain horizontal shader is strongest on the left.
			int column = i >> 1;
			v = rev ? column : 255 - column;
		}
		Pixels[i] = BYTE(v);
	}
	DummySpan[0].TopOffset = 0;
	DummySpan[0].Length = WORD(Height);
	DummySpan[1].TopOffset = 0;
	DummySpan[1].Length = 0;
}

const BYTE *CommandDrawShader::FBarShader::GetColumn(unsigned int column, const Span **spans_out)
{
	column &= WidthMask;
	if (spans_out != nullptr)
		*spans_out = DummySpan;
	return Pixels + column * Height;
}

// Two flags allow only four patterns, so each is built on first use and shared between commands
// for the rest of the run; a caller must not delete one. A vertical reversed shader has index 3.
CommandDrawShader::FBarShader *CommandDrawShader::GetShader(bool vert, bool rev)
{
	static FBarShader *shaders[4];
	int index = (vert ? 2 : 0) + (rev ? 1 : 0);
	if (shaders[index] == nullptr)
		shaders[index] = new FBarShader(vert, rev);
	return shaders[index];
}

CommandDrawShader::CommandDrawShader(SBarInfo *script)
	: SBarInfoCommand(script), vertical(false), reverse(false), width(1), height(1)
{
}

void CommandDrawShader::Parse(FScanner &sc, bool fullScreenOffsets)
{
	sc.MustGetToken(TK_IntConst);
	width = sc.IntValue;
	if (width <= 0)
		sc.ScriptError("Width must be greater than 1.");
	sc.MustGetToken(',');
	sc.MustGetToken(TK_IntConst);
	height = sc.IntValue;
	if (height <= 0)
		sc.ScriptError("Height must be greater than 1.");
	sc.MustGetToken(',');
	vertical = !ParseDirection(sc);
	sc.MustGetToken(',');
	if (sc.CheckToken(TK_Identifier))
	{
		if (!sc.Compare("reverse"))
			sc.ScriptError("Exspected 'reverse', got '%s' instead.", sc.TokenText);
		reverse = true;
		sc.MustGetToken(',');
	}
	GetCoordinates(sc, fullScreenOffsets, x, y);
	sc.MustGetToken(';');
}

void CommandDrawShader::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	// The pattern is 256 texels along and 2 across, and the forced width and height stretch it to
	// the scripted size.
	statusBar->DrawGraphic(GetShader(vertical, reverse), x, y, block->XOffset(), block->YOffset(), block->Alpha(),
		block->FullScreenOffsets(), false, false, 0, true, width, height);
}

// ---------------------------------------------------------------------------------------------
// drawkeybar

CommandDrawKeyBar::CommandDrawKeyBar(SBarInfo *script)
	: SBarInfoCommand(script), number(3), vertical(false), reverse(false), reverseRows(false), iconSize(-1),
	rowIconSize(-1), keyOffset(0), rowSize(0)
{
}

void CommandDrawKeyBar::Parse(FScanner &sc, bool fullScreenOffsets)
{
	sc.MustGetToken(TK_IntConst);
	number = sc.IntValue;
	sc.MustGetToken(',');
	vertical = !ParseDirection(sc);
	sc.MustGetToken(',');
	while (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("reverserows"))
			reverseRows = true;
		else if (sc.Compare("reverse"))
			reverse = true;
		else
			sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
		if (!sc.CheckToken('|'))
			sc.MustGetToken(',');
	}
	// auto is a token of its own, so the flag loop above does not swallow it. The marker -1 cannot
	// be written as a number here, because a minus sign would be a separate token.
	if (sc.CheckToken(TK_Auto))
		iconSize = -1;
	else
	{
		sc.MustGetToken(TK_IntConst);
		iconSize = sc.IntValue;
	}
	sc.MustGetToken(',');
	GetCoordinates(sc, fullScreenOffsets, x, y);
	if (sc.CheckToken(','))
	{
		sc.MustGetToken(TK_IntConst);
		keyOffset = sc.IntValue;
		if (sc.CheckToken(','))
		{
			sc.MustGetToken(TK_IntConst);
			rowSize = sc.IntValue;
			sc.MustGetToken(',');
			if (sc.CheckToken(TK_Auto))
				rowIconSize = -1;
			else
			{
				sc.MustGetToken(TK_IntConst);
				rowIconSize = sc.IntValue;
			}
		}
	}
	sc.MustGetToken(';');
}

void CommandDrawKeyBar::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	player_t *player = statusBar->CPlayer;
	if (player == nullptr || player->mo == nullptr)
		return;
	int slotOffset = 0, rowOffset = 0;
	// The limit includes the skipped keys, since i counts them too: 3 keys from offset 3 are
	// numbers 3 to 5. The sum is taken in 64 bits because both parts come from the script.
	int64_t limit = int64_t(number) + keyOffset;
	int64_t i = 0;
	for (AInventory *item = player->mo->Inventory; item != nullptr && i < limit; item = item->Inventory)
	{
		if (!item->IsKindOf(RUNTIME_CLASS(AKey)) || !item->Icon.isValid())
			continue;
		FTexture *icon = TexMan[item->Icon];
		if (icon == nullptr)
			continue;
		// Skipped keys take no place, but they count towards the rows, which are counted from
		// the first key.
		if (i < keyOffset)
		{
			++i;
			continue;
		}
		if (vertical)
			statusBar->DrawGraphic(icon, x + rowOffset, y + slotOffset, block->XOffset(), block->YOffset(),
				block->Alpha(), block->FullScreenOffsets());
		else
			statusBar->DrawGraphic(icon, x + slotOffset, y + rowOffset, block->XOffset(), block->YOffset(),
				block->Alpha(), block->FullScreenOffsets());
		int step = iconSize != -1 ? iconSize : (vertical ? icon->GetScaledHeight() : icon->GetScaledWidth()) + 2;
		slotOffset += reverse ? -step : step;
		// Rows are broken by the absolute key number: with a row size of 3 and an offset of 1, the
		// first row holds only keys 1 and 2. A row size of 0 keeps a single row and skips the
		// division.
		if (rowSize != 0 && i % rowSize == rowSize - 1)
		{
			int rowSpacing = rowIconSize != -1 ? rowIconSize : (vertical ? icon->GetScaledWidth() : icon->GetScaledHeight()) + 2;
			rowOffset += reverseRows ? -rowSpacing : rowSpacing;
			slotOffset = 0;
		}
		++i;
	}
}

// ---------------------------------------------------------------------------------------------
// drawinventorybar

CommandDrawInventoryBar::CommandDrawInventoryBar(SBarInfo *script)
	: SBarInfoCommand(script), style(STYLE_Tolm), size(7), alwaysShow(false), noArtibox(false), noArrows(false),
	alwaysShowCounter(false), translucent(false), vertical(false), shadow(false), shadowX(2), shadowY(2),
	counters(nullptr), font(nullptr), translation(CR_GOLD), fontSpacing(0)
{
}

// counters stays null until the first Tick. The array is freed by size, so size must not change
// once Tick has filled it.
CommandDrawInventoryBar::~CommandDrawInventoryBar()
{
	if (counters != nullptr)
	{
		for (int i = 0; i < size; ++i)
			delete counters[i];
		delete[] counters;
	}
}

void CommandDrawInventoryBar::Parse(FScanner &sc, bool fullScreenOffsets)
{
	sc.MustGetToken(TK_Identifier);
	if (sc.Compare("Tolm"))
		style = STYLE_Tolm;
	else if (sc.Compare("Umbrane"))
		style = STYLE_Umbrane;
	else if (sc.Compare("Sorvu"))
		style = STYLE_Sorvu;
	else if (sc.Compare("SorvuStrict"))
		style = STYLE_SorvuStrict;
	else if (sc.Compare("Kestel"))
		style = STYLE_Kestel;
	else
		sc.ScriptError("Unknown style '%s'.", sc.TokenText);
	sc.MustGetToken(',');
	while (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("alwaysshow"))
			alwaysShow = true;
		else if (sc.Compare("drawshadow"))
		{
			shadow = true;
			if (sc.CheckToken('('))
			{
				shadowX = ParseSignedInt(sc);
				sc.MustGetToken(',');
				shadowY = ParseSignedInt(sc);
				sc.MustGetToken(')');
			}
		}
		else if (sc.Compare("noartibox"))
			noArtibox = true;
		else if (sc.Compare("noarrows"))
			noArrows = true;
		else if (sc.Compare("alwaysshowcounter"))
			alwaysShowCounter = true;
		else if (sc.Compare("translucent"))
			translucent = true;
		else if (sc.Compare("vertical"))
			vertical = true;
		else
			sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
		if (!sc.CheckToken('|'))
			sc.MustGetToken(',');
	}
	sc.MustGetToken(TK_IntConst);
	// Each box makes a counter object; a bar wider than any screen is refused.
	if (sc.IntValue < 0 || sc.IntValue > 1000)
		sc.ScriptError("Inventory bar size must be between 0 and 1000.");
	size = sc.IntValue;
	sc.MustGetToken(',');
	font = SBarInfo_ParseFont(sc, true);
	sc.MustGetToken(',');
	GetCoordinates(sc, fullScreenOffsets, x, y);
	counterX = x + 26;
	counterY = y + 22;
	if (sc.CheckToken(','))
	{
		GetCoordinates(sc, fullScreenOffsets, counterX, counterY);
		if (sc.CheckToken(','))
		{
			translation = GetTranslation(sc);
			if (sc.CheckToken(','))
				fontSpacing = ParseSignedInt(sc);
		}
	}
	sc.MustGetToken(';');
}

// Gives the distance from one box to the next along the bar: a box 30 wide gives 31, and a Kestel
// cursor 36 wide gives 35. A missing picture gives 32.
int CommandDrawInventoryBar::GetCounterSpacing(const DSBarInfo *statusBar) const
{
	FTexture *box = statusBar->Images[statusBar->invBarOffset + (style != STYLE_Kestel ? imgARTIBOX : imgCURSOR)];
	if (box == nullptr)
		return 32;
	int s = vertical ? box->GetScaledHeight() : box->GetScaledWidth();
	return style != STYLE_Kestel ? s + 1 : s - 1;
}

void CommandDrawInventoryBar::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	// The counters are made here and not in Parse because their spacing depends on a picture of
	// the status bar. They are built once, so their positions are fixed from then on.
	if (counters == nullptr)
	{
		int spacing = GetCounterSpacing(statusBar);
		counters = new CommandDrawNumber *[size > 0 ? size : 1];
		for (int i = 0; i < size; ++i)
		{
			CommandDrawNumber *counter = new CommandDrawNumber(script);
			counter->startX = vertical ? counterX : counterX + i * spacing;
			counter->x = counter->startX;
			counter->y = vertical ? counterY + i * spacing : counterY;
			counter->normalTranslation = translation;
			counter->font = font;
			counter->spacing = fontSpacing;
			counter->whenNotZero = !alwaysShowCounter;
			counter->value = CommandDrawNumber::CONSTANT;
			counter->length = 0x7fffffff;
			counter->shadow = shadow;
			counter->shadowX = shadowX;
			counter->shadowY = shadowY;
			counters[i] = counter;
		}
	}
	for (int i = 0; i < size; ++i)
		counters[i]->Tick(block, statusBar, hudChanged);
}

void CommandDrawInventoryBar::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	player_t *player = statusBar->CPlayer;
	if (player == nullptr || player->mo == nullptr)
		return;
	APlayerPawn *mo = player->mo;
	int spacing = GetCounterSpacing(statusBar);
	int bgalpha = block->Alpha();
	// The product for an alpha of 65536 is 2550136832, past the range of int, so it is formed in
	// 64 bits; the result is 38912.
	if (translucent)
		bgalpha = int(int64_t(bgalpha) * 38912 / FRACUNIT);	// 0.59375
	int xo = block->XOffset(), yo = block->YOffset(), a = block->Alpha();
	bool fso = block->FullScreenOffsets();
	const unsigned base = statusBar->invBarOffset;

	// The first visible item is settled anew while drawing and written back to the pawn, so a draw
	// can change InvFirst.
	AInventory *first = statusBar->ValidateInvFirst(size);
	mo->InvFirst = first;
	if (first == nullptr && !alwaysShow)
		return;
	int i = 0;
	AInventory *item = first;
	// Both i and item are used after the loop: i is the first empty box, and an item left over
	// means that more follow beyond the last box.
	for (; item != nullptr && i < size; item = item->NextInv(), ++i)
	{
		SBarInfoCoordinate bx = vertical ? x : x + i * spacing;
		SBarInfoCoordinate by = vertical ? y + i * spacing : y;
		if (!noArtibox)
			statusBar->DrawGraphic(statusBar->Images[base + imgARTIBOX], bx, by, xo, yo, bgalpha, fso);
		FTexture *icon = item->Icon.isValid() ? TexMan[item->Icon] : nullptr;
		// Order is layering here. Kestel's cursor goes beneath the icon, so its icon waits until
		// after the selection, while the other styles put the selection box on top.
		if (style != STYLE_Kestel)
		{
			if (style == STYLE_SorvuStrict)
				statusBar->DrawGraphic(icon, bx - 2, by - 1, xo, yo, a, fso, false, item->Amount <= 0);
			else
				statusBar->DrawGraphic(icon, bx, by, xo, yo, a, fso, false, item->Amount <= 0);
		}
		if (item == mo->InvSel)
		{
			FTexture *sel = statusBar->Images[base + imgSELECTBOX];
			switch (style)
			{
			case STYLE_Tolm: statusBar->DrawGraphic(sel, bx, by, xo, yo, a, fso); break;
			case STYLE_Umbrane: statusBar->DrawGraphic(sel, bx, by + 29, xo, yo, a, fso); break;
			case STYLE_Sorvu: statusBar->DrawGraphic(sel, bx, by - 1, xo, yo, a, fso); break;
			case STYLE_SorvuStrict: statusBar->DrawGraphic(sel, bx - 1, by - 1, xo, yo, a, fso); break;
			case STYLE_Kestel:
				statusBar->DrawGraphic(statusBar->Images[base + imgCURSOR], bx - 6, by - 2, xo, yo, a, fso);
				break;
			}
		}
		if (style == STYLE_Kestel)
			statusBar->DrawGraphic(icon, bx, by, xo, yo, a, fso, false, item->Amount <= 0);
		// counters is null if nothing has ticked yet. A single item shows no number unless
		// alwaysShowCounter is set.
		if (counters != nullptr && (alwaysShowCounter || item->Amount != 1))
		{
			counters[i]->valueArgument = item->Amount;
			// The counter last ticked with its old valueArgument, so it ticks again to take up
			// this item's amount before it draws.
			counters[i]->Tick(block, statusBar, false);
			counters[i]->Draw(block, statusBar);
		}
	}
	for (; i < size && !noArtibox; ++i)
	{
		SBarInfoCoordinate bx = vertical ? x : x + i * spacing;
		SBarInfoCoordinate by = vertical ? y + i * spacing : y;
		statusBar->DrawGraphic(statusBar->Images[base + imgARTIBOX], bx, by, xo, yo, bgalpha, fso);
	}
	if (!noArrows)
	{
		// d lies along the bar and across at right angles to it, so a vertical bar swaps the
		// coordinates they are added to. Testing gametic & 4 changes the arrow's picture every 4
		// tics.
		int across = style == STYLE_SorvuStrict ? -1 : 0;
		if (first != nullptr && first != mo->FirstInv())
		{
			int d = style == STYLE_Kestel ? 14 : style == STYLE_SorvuStrict ? -10 : -12;
			FTexture *arrow = statusBar->Images[base + (!(gametic & 4) ? imgINVLFGEM1 : imgINVLFGEM2)];
			statusBar->DrawGraphic(arrow, vertical ? x + across : x + d, vertical ? y + d : y + across, xo, yo, a, fso);
		}
		if (item != nullptr)
		{
			int d = style == STYLE_Kestel ? size * 35 - 4 : style == STYLE_SorvuStrict ? size * 31 : size * 31 + 2;
			FTexture *arrow = statusBar->Images[base + (!(gametic & 4) ? imgINVRTGEM1 : imgINVRTGEM2)];
			statusBar->DrawGraphic(arrow, vertical ? x + across : x + d, vertical ? y + d : y + across, xo, yo, a, fso);
		}
	}
}
