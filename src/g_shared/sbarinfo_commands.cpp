// The SBARINFO commands that draw one picture or one text: drawimage, drawswitchableimage,
// drawstring, drawnumber, drawselectedinventory and drawmugshot; and the table that makes a
// command from its keyword. Each command computes what it shows in Tick and only draws in Draw.

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "sbarinfo.h"
#include "sbarinfo_commands.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "gstrings.h"
#include "info.h"
#include "p_acs.h"
#include "sc_man.h"
#include "v_font.h"
#include "v_text.h"
#include "a_weaponslots.h"
#include "actor.h"
#include "dobject.h"
#include "stringtable.h"
#include "v_collection.h"

// ---------------------------------------------------------------------------------------------
// Shared parsing helpers

FFont *SBarInfo_ParseFont(FScanner &sc, bool fatal)
{
	// A font name may be quoted or a bare word. An unknown name is a script error only when the
	// caller passes fatal; the commands in this file pass false, so a misspelt font costs a
	// warning and the text is drawn in SmallFont.
	if (!sc.CheckToken(TK_StringConst))
		sc.MustGetToken(TK_Identifier);
	FFont *font = FFont::FindFont(sc.TokenText);
	if (font == nullptr)
	{
		if (fatal)
			sc.ScriptError("Unknown font '%s'.", sc.TokenText);
		SBarInfo_Warning(sc, "Unknown font '%s'.", sc.TokenText);
		font = SmallFont;
	}
	return font;
}

// Reads a class name, quoted or bare, and returns a class that is base or descends from it. An
// unknown or unrelated name only warns and yields base itself, so callers can cast the defaults of
// the result to base's type. The message must contain one %s, which is filled with the name read.
const PClass *SBarInfo_ParseClass(FScanner &sc, const PClass *base, const char *message)
{
	if (!sc.CheckToken(TK_StringConst))
		sc.MustGetToken(TK_Identifier);
	const PClass *cls = PClass::FindClass(sc.TokenText);
	if (cls == nullptr || !cls->IsDescendantOf(base))
	{
		SBarInfo_Warning(sc, message, sc.TokenText);
		cls = base;
	}
	return cls;
}

// Formats the message here and hands it on as the argument of a plain "%s", so percent signs that
// came from script text are not read as format codes a second time.
void SBarInfo_Warning(FScanner &sc, const char *message, ...)
{
	va_list args;
	va_start(args, message);
	FString text;
	text.VFormat(message, args);
	va_end(args);
	VOzirirPosition(sc).Message(MSG_WARNING, "%s", text.GetChars());
}

// A word that must be "not", or nothing: true when it was "not".
bool SBarInfo_ParseNot(FScanner &sc)
{
	if (sc.CheckToken(TK_Identifier))
	{
		if (!sc.Compare("not"))
			sc.ScriptError("Expected 'not', but got '%s' instead.", sc.TokenText);
		return true;
	}
	// A token that is not a word stays unread, so the caller can go on parsing with it.
	return false;
}

// 10 to the power n, and 1 for n of 0 or less. The largest power that fits a 32-bit int is 10^9,
// which is why the callers test for a length of at most 9 first.
static int Pow10(int n)
{
	int v = 1;
	while (n-- > 0) v *= 10;
	return v;
}

// Moves value towards goal by a quarter of the distance, at most speed and at least 1 (also when
// a script gives a speed below 1, which would otherwise move it away from the goal).
int SBarInfo_Interpolate(int value, int goal, int speed)
{
	// The difference is taken in 64 bits because goal and value may lie at opposite ends of the
	// int range. Example: value 100, goal 0, speed 8 gives diff -100, a quarter of 25, capped to
	// 8, so the result is 92.
	int64_t diff = int64_t(goal) - value;
	int64_t step = (diff < 0 ? -diff : diff) >> 2;
	if (step > speed) step = speed;
	// This must come after the cap by speed: the minimum of 1 then also repairs a speed of 0 or
	// below. It also finishes the approach, since for a distance under 4 the quarter is 0 and the
	// value would otherwise stop short of the goal.
	if (step < 1) step = 1;
	// With a step of at least 1, a value already at its goal would be pushed past it and then
	// swing around it.
	if (diff == 0) return value;
	return int(diff > 0 ? value + step : value - step);
}

// ---------------------------------------------------------------------------------------------
// drawimage

CommandDrawImage::CommandDrawImage(SBarInfo *script)
	: SBarInfoCommandFlowControl(script), translatable(false), type(NORMAL_IMAGE), image(-1), maxwidth(-1),
	maxheight(-1), spawnScaleX(1.0), spawnScaleY(1.0), flags(0), applyscale(false), offset(SBARINFO_TOPLEFT),
	texture(nullptr), alpha(FRACUNIT)
{
}

// Draws what Tick left in texture, alpha and the spawn scales. With alternateonfail the command
// also has bodies, and these are drawn first; Tick has set their truth to "there is no picture".
void CommandDrawImage::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	if (flags & DI_ALTERNATEONFAIL)
		SBarInfoCommandFlowControl::Draw(block, statusBar);
	if (texture == nullptr)
		return;
	int drawAlpha = block->Alpha();
	// The alphas are fixed point with FRACUNIT as opaque, so the product is divided by FRACUNIT
	// again: a block at 65536 and an image at 32768 give 32768. Two full alphas multiply to 2^32,
	// hence the 64-bit step.
	if (alpha != FRACUNIT)
		drawAlpha = int(int64_t(drawAlpha) * alpha / FRACUNIT);
	// -1 is the default of DrawGraphic's forced width and height, so it stays in place unless a
	// box or a spawn sprite's scale sets a size.
	int w = -1, h = -1;
	if (flags & DI_BOXFIT)
	{
		int tw = int(texture->GetScaledWidth() * spawnScaleX);
		int th = int(texture->GetScaledHeight() * spawnScaleY);
		// Tiny or strongly scaled pictures can truncate to 0, and both sizes are divisors below.
		if (tw < 1) tw = 1;
		if (th < 1) th = 1;
		// One factor per axis. Without forcescale a factor is never above 1, so pictures only
		// shrink: 64x32 in a 32x32 box gives 0.5 and 1, and the smaller one makes it 32x16. With
		// forcescale small pictures grow too: 16x8 in the same box gives 2 and 4, and the smaller
		// one again makes 32x16.
		double s1 = (maxwidth > 0 && (tw > maxwidth || (flags & DI_FORCESCALE))) ? double(maxwidth) / tw : 1;
		double s2 = (maxheight > 0 && (th > maxheight || (flags & DI_FORCESCALE))) ? double(maxheight) / th : 1;
		double s;
		// An axis without a limit has the neutral factor 1, which a plain minimum would pick and
		// so stop any enlargement. Only limited axes may decide: 16x8 with a width limit of 32 and
		// no height limit takes s1 = 2. At least one limit is positive here, because DI_BOXFIT is
		// set only then.
		if (flags & DI_FORCESCALE)
			s = (maxwidth > 0 && (maxheight <= 0 || s1 <= s2)) ? s1 : s2;
		else
			s = s1 < s2 ? s1 : s2;
		w = int(tw * s);
		h = int(th * s);
	}
	else if (applyscale)
	{
		// A spawn sprite outside a box is sized by the scale of its actor, which GetIcon stored.
		w = int(texture->GetScaledWidth() * spawnScaleX);
		h = int(texture->GetScaledHeight() * spawnScaleY);
	}
	statusBar->DrawGraphic(texture, imgx, imgy, block->XOffset(), block->YOffset(), drawAlpha,
		block->FullScreenOffsets(), translatable, false, offset, false, w, h);
}

// Reads what to show: a keyword, an item's class name or a quoted image name. Named images become
// an index into the script's image list; the other sources are only noted in type and resolved by
// Tick, because they depend on the player.
void CommandDrawImage::ParseImage(FScanner &sc)
{
	if (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("playericon"))
			type = PLAYERICON;
		else if (sc.Compare("ammoicon1"))
			type = AMMO1;
		else if (sc.Compare("ammoicon2"))
			type = AMMO2;
		else if (sc.Compare("armoricon"))
			type = ARMOR;
		else if (sc.Compare("weaponicon"))
			type = WEAPONICON;
		else if (sc.Compare("sigil"))
			type = SIGIL;
		else if (sc.Compare("sorvuarmor"))
		{
			// The parentheses are optional, but an opened one must be closed after the image name.
			bool paren = sc.CheckToken('(');
			sc.MustGetToken(TK_Identifier);
			if (sc.Compare("armor"))
				type = SORVUARMOR_SLOT0;
			else if (sc.Compare("shield"))
				type = SORVUARMOR_SLOT1;
			else if (sc.Compare("helm"))
				type = SORVUARMOR_SLOT2;
			else if (sc.Compare("amulet"))
				type = SORVUARMOR_SLOT3;
			else
			{
				SBarInfo_Warning(sc, "Unknown armor type: '%s'", sc.TokenText);
				type = SORVUARMOR_SLOT0;
			}
			sc.MustGetToken(',');
			sc.MustGetToken(TK_StringConst);
			image = script->newImage(sc.TokenText);
			if (paren)
				sc.MustGetToken(')');
		}
		else if (sc.Compare("translatable"))
		{
			// Only the drawing changes: type stays NORMAL_IMAGE, so Tick fetches the image like a
			// quoted one, and Draw passes the flag on to DrawGraphic.
			translatable = true;
			sc.MustGetToken(TK_StringConst);
			image = script->newImage(sc.TokenText);
		}
		else
		{
			// A word that is no keyword is taken as an inventory class. An unknown class only
			// warns and leaves an invalid icon, for which Tick produces no texture; with
			// alternateonfail that counts as a failure.
			type = INVENTORYICON;
			const PClass *item = PClass::FindClass(sc.TokenText);
			if (item == nullptr || !item->IsDescendantOf(RUNTIME_CLASS(AInventory)))
			{
				SBarInfo_Warning(sc, "'%s' is not a type of inventory item.", sc.TokenText);
				classIcon.SetInvalid();
			}
			else
			{
				AInventory *defaults = static_cast<AInventory *>(GetDefaultByType(item));
				// The icon comes from the class defaults and is fetched once at parse time, so it
				// does not depend on what the player carries. The report of a spawn sprite is
				// dropped, as the matching scales are filled in by GetIcon, which is not used for
				// this type.
				classIcon = GetInventoryIcon(defaults, flags, &applyscale);
				applyscale = false;
			}
		}
	}
	else
	{
		sc.MustGetToken(TK_StringConst);
		image = script->newImage(sc.TokenText);
	}
}

// Reads ", x, y" and then the optional alignment, box and flags. These are nested: a box or flags
// can follow only after an alignment, for which the word none serves as a placeholder that keeps
// the top left default.
void CommandDrawImage::ParseRest(FScanner &sc, bool fullScreenOffsets)
{
	sc.MustGetToken(',');
	GetCoordinates(sc, fullScreenOffsets, imgx, imgy);
	if (sc.CheckToken(','))
	{
		if (!sc.CheckToken(TK_None))
		{
			sc.MustGetToken(TK_Identifier);
			if (sc.Compare("center"))
				offset = SBARINFO_CENTER;
			else if (sc.Compare("centerbottom"))
				offset = SBARINFO_CENTERBOTTOM;
			else
				sc.ScriptError("'%s' is not a valid alignment.", sc.TokenText);
		}
		if (sc.CheckToken(','))
		{
			// A number or a minus starts the box, and any other token has to be a flag. TokenType
			// then tells which of the two checks matched, so a minus still needs its number read.
			if (sc.CheckToken(TK_IntConst) || sc.CheckToken('-'))
			{
				bool neg = sc.TokenType == '-';
				if (neg) sc.MustGetToken(TK_IntConst);
				maxwidth = neg ? -sc.IntValue : sc.IntValue;
				sc.MustGetToken(',');
				neg = sc.CheckToken('-');
				sc.MustGetToken(TK_IntConst);
				maxheight = neg ? -sc.IntValue : sc.IntValue;
				// One positive limit is enough for a box. A limit of 0 or below becomes -1,
				// meaning that axis is unlimited: "32, 0" restricts the width alone.
				if (maxwidth > 0 || maxheight > 0)
					flags |= DI_BOXFIT;
				if (maxwidth <= 0) maxwidth = -1;
				if (maxheight <= 0) maxheight = -1;
				if (sc.CheckToken(','))
					ParseFlags(sc);
			}
			else
			{
				ParseFlags(sc);
			}
		}
	}
	// This can be decided only after the flags are read: with alternateonfail a body of commands
	// takes the place of the closing semicolon.
	if (flags & DI_ALTERNATEONFAIL)
		SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
	else
		sc.MustGetToken(';');
}

void CommandDrawImage::ParseFlags(FScanner &sc)
{
	do
	{
		sc.MustGetToken(TK_Identifier);
		if (sc.Compare("skipicon"))
			flags |= DI_SKIPICON;
		else if (sc.Compare("skipalticon"))
			flags |= DI_SKIPALTICON;
		else if (sc.Compare("skipspawn"))
			flags |= DI_SKIPSPAWN;
		else if (sc.Compare("skipready"))
			flags |= DI_SKIPREADY;
		else if (sc.Compare("alticonfirst"))
			flags |= DI_ALTICONFIRST;
		else if (sc.Compare("forcescale"))
		{
			// forcescale needs a box to scale to and is ignored without one. The box is parsed
			// before the flags, so DI_BOXFIT is already settled here.
			if (flags & DI_BOXFIT)
				flags |= DI_FORCESCALE;
		}
		else if (sc.Compare("alternateonfail"))
			flags |= DI_ALTERNATEONFAIL;
		else
			sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
	} while (sc.CheckToken('|') || sc.CheckToken(','));
}

void CommandDrawImage::Parse(FScanner &sc, bool fullScreenOffsets)
{
	ParseImage(sc);
	ParseRest(sc, fullScreenOffsets);
}

// Resolves an item to a texture under the command's skip flags. If the icon turns out to be a
// spawn sprite, the actor's fixed-point scale is kept for Draw, where 32768 means 0.5. An item
// without a valid icon leaves texture null.
void CommandDrawImage::GetIcon(AInventory *item)
{
	bool scaled = false;
	FTextureID icon = GetInventoryIcon(item, flags, &scaled);
	if (scaled && item != nullptr)
	{
		applyscale = true;
		spawnScaleX = item->scaleX / 65536.0;
		spawnScaleY = item->scaleY / 65536.0;
	}
	texture = icon.isValid() ? TexMan[icon] : nullptr;
}

// Works out the picture for this tic. Subclasses build on it or repeat its resets, and the result
// is valid until the next Tick.
void CommandDrawImage::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	// Most cases below assign nothing when the player lacks the item, so last tic's picture,
	// dimming and sprite scale must be cleared first or they would stay on screen.
	texture = nullptr;
	alpha = FRACUNIT;
	if (applyscale)
	{
		spawnScaleX = spawnScaleY = 1.0;
		applyscale = false;
	}
	player_t *player = statusBar->CPlayer;
	APlayerPawn *mo = player != nullptr ? player->mo : nullptr;
	switch (type)
	{
	case PLAYERICON:
		if (mo != nullptr && mo->ScoreIcon.isValid())
			texture = TexMan[mo->ScoreIcon];
		break;
	case AMMO1:
		if (statusBar->ammo1 != nullptr) GetIcon(statusBar->ammo1);
		break;
	case AMMO2:
		if (statusBar->ammo2 != nullptr) GetIcon(statusBar->ammo2);
		break;
	case ARMOR:
		// Armour that is used up can still be in the inventory with Amount 0, and it shows no
		// icon.
		if (statusBar->armor != nullptr && statusBar->armor->Amount != 0) GetIcon(statusBar->armor);
		break;
	case WEAPONICON:
		if (player != nullptr && player->heldWeapon != nullptr) GetIcon(player->heldWeapon);
		break;
	case SIGIL:
		if (mo != nullptr)
		{
			// The sigil shows just its own icon; GetIcon and its fallbacks to other pictures are
			// not used.
			AInventory *item = mo->FindInventory(FName("Sigil"));
			if (item != nullptr && item->Icon.isValid()) texture = TexMan[item->Icon];
		}
		break;
	case SORVUARMOR_SLOT0:
	case SORVUARMOR_SLOT1:
	case SORVUARMOR_SLOT2:
	case SORVUARMOR_SLOT3:
		if (mo != nullptr)
		{
			ASorvuArmor *harmor = mo->FindInventory<ASorvuArmor>();
			// The slot number is the distance from the first of the four types, so those enum
			// values must stay consecutive and in the order of the Slots array.
			int slot = type - SORVUARMOR_SLOT0;
			// The increment is the divisor below, so a slot with none is skipped along with an
			// empty one.
			if (harmor != nullptr && harmor->Slots[slot] > 0 && harmor->SlotsIncrement[slot] > 0)
			{
				texture = statusBar->Images[image];
				// The image fades with the slot: a value of half its increment gives alpha 32768,
				// and a value at or above the increment is drawn opaque. The multiplication by
				// FRACUNIT needs 64 bits.
				int64_t a = int64_t(harmor->Slots[slot]) * FRACUNIT / harmor->SlotsIncrement[slot];
				alpha = a > FRACUNIT ? FRACUNIT : int(a);
			}
		}
		break;
	case INVENTORYICON:
		texture = classIcon.isValid() ? TexMan[classIcon] : nullptr;
		break;
	default:
		texture = statusBar->Images[image];
		break;
	}
	// Set last, once the texture is known. A texture of the null type counts as a failure just
	// like no texture at all.
	if (flags & DI_ALTERNATEONFAIL)
		SetTruth(texture == nullptr || texture->UseType == TEXUSE_Null, block, statusBar);
}

// ---------------------------------------------------------------------------------------------
// drawswitchableimage

CommandDrawSwitchableImage::CommandDrawSwitchableImage(SBarInfo *script)
	: CommandDrawImage(script), condition(INVENTORY), conditionAnd(false), drawAlt(0)
{
	conditionalValue[0] = conditionalValue[1] = 0;
	compare[0] = compare[1] = OP_NONE;
	inventoryItem[0] = inventoryItem[1] = nullptr;
	armorType[0] = armorType[1] = NAME_None;
	keySpecies[0] = keySpecies[1] = NAME_None;
	for (int &img : images)
		img = -1;
}

// Reads an optional comparison. Without one the result is OP_NONE, which EvaluateOperation treats
// as the plain question whether the amount is above 0.
CommandDrawSwitchableImage::Operator CommandDrawSwitchableImage::GetOperation(FScanner &sc)
{
	if (sc.CheckToken(TK_Eq)) return OP_EQUAL;
	if (sc.CheckToken('<')) return OP_LESS;
	if (sc.CheckToken('>')) return OP_GREATER;
	if (sc.CheckToken(TK_Leq)) return OP_LESSOREQUAL;
	if (sc.CheckToken(TK_Geq)) return OP_GREATEROREQUAL;
	if (sc.CheckToken(TK_Neq)) return OP_NOTEQUAL;
	return OP_NONE;
}

// The item's amount is the left side and the script's number the right: OP_LESS with value 50 and
// amount 30 is true.
bool CommandDrawSwitchableImage::EvaluateOperation(Operator op, int value, int amount)
{
	switch (op)
	{
	case OP_EQUAL: return amount == value;
	case OP_LESS: return amount < value;
	case OP_GREATER: return amount > value;
	case OP_LESSOREQUAL: return amount <= value;
	case OP_GREATEROREQUAL: return amount >= value;
	case OP_NOTEQUAL: return amount != value;
	default: return amount > 0;
	}
}

// Finds the first concrete key class whose default KeyOrder is the given number and returns its
// name, or NAME_None if there is none. Parse does this search once, so Tick need not go through
// all classes.
FName CommandDrawSwitchableImage::LookupKeySpecies(int keynum)
{
	for (const PClass *cls : PClass::m_Types)
	{
		if (cls->IsDescendantOf(RUNTIME_CLASS(AKey)) && cls != RUNTIME_CLASS(AKey))
		{
			AKey *key = static_cast<AKey *>(GetDefaultByType(cls));
			if (key != nullptr && key->KeyOrder == keynum)
				return cls->TypeName;
		}
	}
	return NAME_None;
}

void CommandDrawSwitchableImage::ParseOperand(FScanner &sc, int i)
{
	compare[i] = GetOperation(sc);
	// Without an operator no number may follow, and conditionalValue keeps its 0, which OP_NONE
	// does not read.
	if (compare[i] != OP_NONE)
	{
		bool neg = sc.CheckToken('-');
		sc.MustGetToken(TK_IntConst);
		conditionalValue[i] = neg ? -sc.IntValue : sc.IntValue;
	}
}

// The item of an inventory condition, its name being the current token, and its comparison.
void CommandDrawSwitchableImage::ParseItem(FScanner &sc, int i)
{
	// After a warning inventoryItem stays null. Tick then treats the item as one the player does
	// not have, and the rest of the command still parses.
	const PClass *item = PClass::FindClass(sc.TokenText);
	if (item == nullptr || !item->IsDescendantOf(RUNTIME_CLASS(AInventory)))
		SBarInfo_Warning(sc, "'%s' is not a type of inventory item.", sc.TokenText);
	else
		inventoryItem[i] = item;
	ParseOperand(sc, i);
}

// Grammar: a condition, optionally "&&" and a second one of the same kind, then the alternative
// images, and last a complete drawimage command for the main image. The kind is named once; after
// "&&" only its operand follows.
void CommandDrawSwitchableImage::Parse(FScanner &sc, bool fullScreenOffsets)
{
	// A string is always an item's class name; a word may be one of the condition keywords.
	bool word = !sc.CheckToken(TK_StringConst);
	if (word)
		sc.MustGetToken(TK_Identifier);
	if (word && sc.Compare("weaponslot"))
	{
		condition = WEAPONSLOT;
		sc.MustGetToken(TK_IntConst);
		conditionalValue[0] = sc.IntValue;
	}
	else if (word && sc.Compare("invulnerable"))
	{
		condition = INVULNERABILITY;
	}
	else if (word && sc.Compare("keyslot"))
	{
		condition = KEYSLOT;
		sc.MustGetToken(TK_IntConst);
		conditionalValue[0] = sc.IntValue;
		// The number is kept as well as the species, because Tick tries the key's own number
		// first.
		keySpecies[0] = LookupKeySpecies(sc.IntValue);
	}
	else if (word && sc.Compare("armortype"))
	{
		condition = ARMORTYPE;
		sc.MustGetToken(TK_Identifier);
		armorType[0] = FName(sc.TokenText);
		ParseOperand(sc, 0);
	}
	else
	{
		condition = INVENTORY;
		ParseItem(sc, 0);
	}
	if (sc.CheckToken(TK_AndAnd) && condition != INVULNERABILITY)
	{
		conditionAnd = true;
		if (condition == KEYSLOT || condition == WEAPONSLOT)
		{
			sc.MustGetToken(TK_IntConst);
			conditionalValue[1] = sc.IntValue;
			if (condition == KEYSLOT)
				keySpecies[1] = LookupKeySpecies(sc.IntValue);
		}
		else if (condition == ARMORTYPE)
		{
			sc.MustGetToken(TK_Identifier);
			armorType[1] = FName(sc.TokenText);
			ParseOperand(sc, 1);
		}
		else
		{
			if (!sc.CheckToken(TK_StringConst))
				sc.MustGetToken(TK_Identifier);
			ParseItem(sc, 1);
		}
	}
	// The alternative images: one, or three with a second condition.
	sc.MustGetToken(',');
	sc.MustGetToken(TK_StringConst);
	// With two conditions the images are, in order: neither holds, only the first holds, only the
	// second holds. The main image that follows stands for both. With one condition, images[0] is
	// shown when it fails.
	images[0] = script->newImage(sc.TokenText);
	sc.MustGetToken(',');
	if (conditionAnd)
	{
		sc.MustGetToken(TK_StringConst);
		images[1] = script->newImage(sc.TokenText);
		sc.MustGetToken(',');
		sc.MustGetToken(TK_StringConst);
		images[2] = script->newImage(sc.TokenText);
		sc.MustGetToken(',');
	}
	CommandDrawImage::Parse(sc, fullScreenOffsets);
}

// Settles drawAlt: 0 keeps the main image, and n above 0 selects images[n - 1]. It starts at 1, so
// a condition that cannot be tested, for example without a player, shows the first alternative.
void CommandDrawSwitchableImage::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	// The main image by the drawimage rules; an alternative replaces it below.
	CommandDrawImage::Tick(block, statusBar, hudChanged);
	player_t *player = statusBar->CPlayer;
	APlayerPawn *mo = player != nullptr ? player->mo : nullptr;
	bool found1 = false, found2 = false;
	drawAlt = 1;
	switch (condition)
	{
	case WEAPONSLOT:
		if (player != nullptr && mo != nullptr)
		{
			int slot = conditionalValue[0];
			// The slot number comes straight from the script and indexes an array, so it is
			// checked here. One owned weapon in the slot is enough for the main image.
			if (slot >= 0 && slot < NUM_WEAPON_SLOTS)
			{
				for (int i = 0; i < player->weapons.Slots[slot].Size(); ++i)
				{
					const PClass *weap = player->weapons.Slots[slot].GetWeapon(i);
					if (weap != nullptr && mo->FindInventory(weap) != nullptr)
					{
						drawAlt = 0;
						break;
					}
				}
			}
		}
		break;
	case INVULNERABILITY:
		if (player != nullptr && !(player->cheatFlags & (CF_GODMODE | CF_GODMODE2)))
			drawAlt = 0;
		break;
	case KEYSLOT:
		for (int i = 0; i < (conditionAnd ? 2 : 1); ++i)
		{
			bool &found = i == 0 ? found1 : found2;
			for (AInventory *item = mo != nullptr ? mo->Inventory.Get() : nullptr; item != nullptr; item = item->Inventory)
			{
				if (!item->IsKindOf(RUNTIME_CLASS(AKey)))
					continue;
				int keynum = static_cast<AKey *>(item)->KeyOrder;
				// A key matches by its number. A key with KeyOrder 0 has no number to match and is
				// compared by species with the class found at parse time. The NAME_None test keeps
				// such a key from matching when no class was found.
				if (keynum == conditionalValue[i] ||
					(keynum == 0 && keySpecies[i] != NAME_None && item->GetSpecies() == keySpecies[i]))
				{
					found = true;
					break;
				}
			}
		}
		break;
	case ARMORTYPE:
	{
		ABasicArmor *armor = mo != nullptr ? mo->FindInventory<ABasicArmor>() : nullptr;
		if (armor == nullptr)
		{
			drawAlt = 0;
			break;
		}
		for (int i = 0; i < (conditionAnd ? 2 : 1); ++i)
		{
			bool &found = i == 0 ? found1 : found2;
			// Both parts must hold: the armour is of the named type and its amount passes the
			// comparison.
			found = armor->ArmorType == armorType[i] && EvaluateOperation(compare[i], conditionalValue[i], armor->Amount);
		}
		break;
	}
	default:
		for (int i = 0; i < (conditionAnd ? 2 : 1); ++i)
		{
			bool &found = i == 0 ? found1 : found2;
			AInventory *item = (mo != nullptr && inventoryItem[i] != nullptr) ? mo->FindInventory(inventoryItem[i]) : nullptr;
			found = item != nullptr && EvaluateOperation(compare[i], conditionalValue[i], item->Amount);
		}
		break;
	}
	// The weapon slot and invulnerability cases have set drawAlt themselves; the others only
	// filled found1 and found2, which are turned into an image number here.
	if (condition == KEYSLOT || condition == ARMORTYPE || condition == INVENTORY)
	{
		// drawAlt was set to 1 before the switch, so a 0 at this point can come only from the
		// missing armour case.
		if (condition == ARMORTYPE && drawAlt == 0)
		{
			// No armour at all: the main image.
		}
		else if (conditionAnd)
		{
			// The numbers follow the order in which Parse read the images: 2 is only the first
			// condition, 3 only the second, 1 neither.
			if (found1 && found2) drawAlt = 0;
			else if (found1) drawAlt = 2;
			else if (found2) drawAlt = 3;
			else drawAlt = 1;
		}
		else
		{
			drawAlt = found1 ? 0 : 1;
		}
	}
	if (drawAlt != 0)
	{
		texture = statusBar->Images[images[drawAlt - 1]];
		// The main image may have been dimmed by an armour slot's fill, and that must not carry
		// over to the alternative.
		alpha = FRACUNIT;
	}
}

// ---------------------------------------------------------------------------------------------
// drawstring

CommandDrawString::CommandDrawString(SBarInfo *script)
	: SBarInfoCommand(script), shadow(false), shadowX(2), shadowY(2), spacing(0), font(nullptr),
	translation(CR_UNTRANSLATED), cache(-1), strValue(CONSTANT), valueArgument(0), alignment(ALIGN_RIGHT),
	lineBreaks(0)
{
}

// Reads only the text source, without font or position, so that drawnumber can use it for its
// prefix as well.
void CommandDrawString::ParseStringValue(FScanner &sc)
{
	if (sc.CheckToken(TK_Identifier))
	{
		static const struct { const char *word; StringValueType type; } words[] = {
			{ "levelname", LEVELNAME }, { "levellump", LEVELLUMP }, { "skillname", SKILLNAME },
			{ "playerclass", PLAYERCLASS }, { "playername", PLAYERNAME }, { "ammo1tag", AMMO1TAG },
			{ "ammo2tag", AMMO2TAG }, { "weapontag", WEAPONTAG }, { "inventorytag", INVENTORYTAG },
			{ "globalvar", GLOBALVAR }, { "globalarray", GLOBALARRAY }, { "time", TIME }, { "logtext", LOGTEXT },
		};
		bool found = false;
		for (const auto &w : words)
		{
			if (sc.Compare(w.word))
			{
				strValue = w.type;
				found = true;
				break;
			}
		}
		if (!found)
			sc.ScriptError("Unknown string '%s'.", sc.TokenText);
		if (strValue == GLOBALVAR || strValue == GLOBALARRAY)
		{
			bool paren = sc.CheckToken('(');
			bool neg = sc.CheckToken('-');
			sc.MustGetToken(TK_IntConst);
			int number = neg ? -sc.IntValue : sc.IntValue;
			// The number indexes the global variable tables in Tick without another check, so it
			// has to be in range before it is stored.
			if (number < 0 || number >= NUM_GLOBALVARS)
				sc.ScriptError("Global variable number out of range: %d", number);
			valueArgument = number;
			if (paren)
				sc.MustGetToken(')');
		}
	}
	else
	{
		sc.MustGetToken(TK_StringConst);
		strValue = CONSTANT;
		label = sc.TokenText;
		// A leading "$" names an entry of the string table. It is looked up once here, and the
		// label then holds the final text.
		if (label[0] == '$')
			label = GStrings(label.GetChars() + 1);
	}
}

// Order: font, colour, text, position, then optionally the spacing and, after it, the flags. Flags
// can therefore be given only together with a spacing.
void CommandDrawString::Parse(FScanner &sc, bool fullScreenOffsets)
{
	font = SBarInfo_ParseFont(sc, false);
	sc.MustGetToken(',');
	translation = GetTranslation(sc);
	sc.MustGetToken(',');
	ParseStringValue(sc);
	sc.MustGetToken(',');
	GetCoordinates(sc, fullScreenOffsets, startX, y);
	if (sc.CheckToken(','))
	{
		bool neg = sc.CheckToken('-');
		sc.MustGetToken(TK_IntConst);
		spacing = neg ? -sc.IntValue : sc.IntValue;
		if (sc.CheckToken(','))
		{
			do
			{
				sc.MustGetToken(TK_Identifier);
				if (sc.Compare("alignment"))
				{
					sc.MustGetToken('(');
					sc.MustGetToken(TK_Identifier);
					if (sc.Compare("right")) alignment = ALIGN_RIGHT;
					else if (sc.Compare("left")) alignment = ALIGN_LEFT;
					else if (sc.Compare("center")) alignment = ALIGN_CENTER;
					else sc.ScriptError("Unknown alignment '%s'.", sc.TokenText);
					sc.MustGetToken(')');
				}
				else if (sc.Compare("drawshadow"))
				{
					shadow = true;
					ParseShadow(sc);
				}
				else if (sc.Compare("linebreaks"))
				{
					sc.MustGetToken('(');
					sc.MustGetToken(TK_IntConst);
					lineBreaks = sc.IntValue;
					sc.MustGetToken(')');
				}
				else
				{
					sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
				}
			} while (sc.CheckToken(',') || sc.CheckToken('|'));
		}
	}
	sc.MustGetToken(';');
	x = startX;
	if (strValue == CONSTANT)
		RealignString();
}

// The offsets are optional: a bare drawshadow keeps the default of 2 and 2. drawnumber and
// drawselectedinventory read their shadow through this method too.
void CommandDrawString::ParseShadow(FScanner &sc)
{
	if (sc.CheckToken('('))
	{
		bool neg = sc.CheckToken('-');
		sc.MustGetToken(TK_IntConst);
		shadowX = neg ? -sc.IntValue : sc.IntValue;
		sc.MustGetToken(',');
		neg = sc.CheckToken('-');
		sc.MustGetToken(TK_IntConst);
		shadowY = neg ? -sc.IntValue : sc.IntValue;
		sc.MustGetToken(')');
	}
}

// Derives x from startX and the width of the current text. Starting from startX each time matters,
// as this runs again whenever the text changes and the shifts would otherwise add up. For startX
// 100 and a width of 24, right alignment gives 76 and centring 88. Subtracting from the coordinate
// leaves its "relative to centre" flag intact.
void CommandDrawString::RealignString()
{
	x = startX;
	if (alignment == ALIGN_LEFT || font == nullptr)
		return;
	int width;
	int length = int(str.Len());
	// With a spacing character all characters take that character's width: width 8, spacing 1 and
	// three characters make 27. The cast to BYTE keeps characters above 127 from becoming negative
	// indexes.
	if (script->spacingCharacter != '\0')
		width = (font->GetCharWidth(BYTE(script->spacingCharacter)) + spacing) * length;
	else
		width = font->StringWidth(str.GetChars()) + spacing * length;
	if (alignment == ALIGN_RIGHT)
		x -= width;
	else
		x -= width >> 1;
}

// Shows an actor's tag. The cache holds the class index, so the tag is read and measured again
// only when the class changes. Without an actor the cache goes back to -1, so the same class is
// read afresh when it returns.
void CommandDrawString::SetStringToTag(AActor *actor)
{
	if (actor != nullptr)
	{
		int classIndex = int(actor->GetClass()->ClassIndex);
		if (classIndex != cache)
		{
			cache = classIndex;
			str = actor->GetTag();
			RealignString();
		}
	}
	else
	{
		cache = -1;
		str = "";
	}
}

// Refreshes the text. For most sources cache remembers the value the text was made from, and text
// and alignment are redone only when that value differs. What cache means depends on strValue,
// which stays fixed after parsing.
void CommandDrawString::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	player_t *player = statusBar->CPlayer;
	switch (strValue)
	{
	case CONSTANT:
		// Aligned once the text is in place; at parse time only the label was known.
		if (str.Compare(label) != 0)
		{
			str = label;
			RealignString();
		}
		break;
	case LEVELNAME:
		if (level.lumpnum != cache)
		{
			cache = level.lumpnum;
			str = level.LevelName;
			RealignString();
		}
		break;
	case LEVELLUMP:
		if (level.lumpnum != cache)
		{
			cache = level.lumpnum;
			str = level.MapName;
			str.ToUpper();
			RealignString();
		}
		break;
	case SKILLNAME:
		// The skill name is tied to the level's lump as well, so it is fetched again when the
		// level changes.
		if (level.lumpnum != cache)
		{
			cache = level.lumpnum;
			str = G_SkillName();
			RealignString();
		}
		break;
	case PLAYERCLASS:
		if (player != nullptr && player->mo != nullptr && player->classIndex != cache)
		{
			cache = player->classIndex;
			str = GetPrintableDisplayName(player->mo->GetClass());
			RealignString();
		}
		break;
	case PLAYERNAME:
		if (player != nullptr)
		{
			// The name can change in the middle of a game and has no number to compare, so it is
			// copied and aligned every tic.
			str = player->userinfo.GetName();
			RealignString();
		}
		break;
	case AMMO1TAG:
		SetStringToTag(statusBar->ammo1);
		break;
	case AMMO2TAG:
		SetStringToTag(statusBar->ammo2);
		break;
	case WEAPONTAG:
		SetStringToTag(player != nullptr ? player->heldWeapon : nullptr);
		break;
	case INVENTORYTAG:
		SetStringToTag(player != nullptr && player->mo != nullptr ? player->mo->InvSel.Get() : nullptr);
		break;
	case GLOBALVAR:
		// The variable holds a string number of the scripts, not a text. A number that finds no
		// string shows as empty.
		if (ACS_GlobalVars[valueArgument] != cache)
		{
			cache = ACS_GlobalVars[valueArgument];
			const char *text = FBehavior::StaticLookupString(uint32_t(cache));
			str = text != nullptr ? text : "";
			RealignString();
		}
		break;
	case GLOBALARRAY:
	{
		// The array is indexed by the local player's number; an entry that was never set counts as
		// 0.
		int32_t *value = ACS_GlobalArrays[valueArgument].CheckKey(consoleplayer);
		int v = value != nullptr ? *value : 0;
		if (v != cache)
		{
			cache = v;
			const char *text = FBehavior::StaticLookupString(uint32_t(v));
			str = text != nullptr ? text : "";
			RealignString();
		}
		break;
	}
	case TIME:
	{
		int sec = Tics2Seconds(level.time);
		// Hours, minutes and seconds: 3725 seconds become 01:02:05.
		str.Format("%02d:%02d:%02d", sec / 3600, (sec % 3600) / 60, sec % 60);
		break;
	}
	case LOGTEXT:
		str = player != nullptr ? player->logText : FString();
		break;
	default:
		break;
	}
}

void CommandDrawString::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	if (lineBreaks > 0 && font != nullptr)
	{
		// The text is broken to the given width on each draw, and the list ends at the first entry
		// with a negative width. Lines are the font height plus 4 apart, so a font 8 high puts
		// them at y, y + 12 and y + 24. The lines belong to this method and are freed after the
		// loop.
		FBrokenLines *lines = V_BreakLines(font, lineBreaks, str.GetChars());
		for (int i = 0; lines[i].Width >= 0; ++i)
		{
			statusBar->DrawString(font, lines[i].Text.GetChars(), x, y + i * (font->GetHeight() + 4), block->XOffset(),
				block->YOffset(), block->Alpha(), block->FullScreenOffsets(), translation, spacing, shadow, shadowX, shadowY);
		}
		V_FreeBrokenLines(lines);
	}
	else
	{
		statusBar->DrawString(font, str.GetChars(), x, y, block->XOffset(), block->YOffset(), block->Alpha(),
			block->FullScreenOffsets(), translation, spacing, shadow, shadowX, shadowY);
	}
}

// ---------------------------------------------------------------------------------------------
// drawnumber

CommandDrawNumber::CommandDrawNumber(SBarInfo *script)
	: CommandDrawString(script), fillZeros(false), whenNotZero(false), dontCap(false), usePrefix(false),
	interpolationSpeed(0), drawValue(0), length(3), lowValue(-1), lowTranslation(CR_UNTRANSLATED), highValue(-1),
	highTranslation(CR_UNTRANSLATED), value(CONSTANT), inventoryItem(nullptr), prefixPadding(nullptr)
{
	alignment = ALIGN_RIGHT;
}

CommandDrawNumber::~CommandDrawNumber()
{
	// Still set only for a prefix whose text changes; a constant prefix was already freed by
	// Parse. Deleting null is harmless.
	delete prefixPadding;
}

// Order: digits, font, colour, value, flags, position, then optionally the spacing, the low colour
// with its limit and the high colour with its limit. The normal colour is kept apart from
// translation, which Tick overwrites with one of the three.
void CommandDrawNumber::Parse(FScanner &sc, bool fullScreenOffsets)
{
	sc.MustGetToken(TK_IntConst);
	length = sc.IntValue;
	sc.MustGetToken(',');
	font = SBarInfo_ParseFont(sc, false);
	sc.MustGetToken(',');
	normalTranslation = GetTranslation(sc);
	sc.MustGetToken(',');
	if (sc.CheckToken(TK_IntConst))
	{
		value = CONSTANT;
		valueArgument = sc.IntValue;
		sc.MustGetToken(',');
	}
	else
	{
		// A string can only be an item's class name; a word may be one of the value keywords.
		bool word = !sc.CheckToken(TK_StringConst);
		if (word)
			sc.MustGetToken(TK_Identifier);
		static const struct { const char *word; ValueType type; } words[] = {
			{ "health", HEALTH }, { "armor", ARMOR }, { "ammo1", AMMO1 }, { "ammo2", AMMO2 }, { "ammo", AMMO },
			{ "ammo1capacity", AMMO1CAPACITY }, { "ammo2capacity", AMMO2CAPACITY }, { "ammocapacity", AMMOCAPACITY },
			{ "frags", FRAGS }, { "kills", KILLS }, { "monsters", MONSTERS }, { "items", ITEMS },
			{ "totalitems", TOTALITEMS }, { "secrets", SECRETS }, { "totalsecrets", TOTALSECRETS },
			{ "armorclass", ARMORCLASS }, { "savepercent", SAVEPERCENT }, { "airtime", AIRTIME },
			{ "poweruptime", POWERUPTIME }, { "accuracy", ACCURACY }, { "stamina", STAMINA }, { "score", SCORE },
			{ "keys", KEYS }, { "globalvar", GLOBALVAR }, { "globalarray", GLOBALARRAY },
		};
		// INVENTORY is the assumption until a keyword matches, so any unmatched word or quoted
		// name goes on to be read as an item class.
		value = INVENTORY;
		for (const auto &w : words)
		{
			if (word && sc.Compare(w.word))
			{
				value = w.type;
				break;
			}
		}
		switch (value)
		{
		case AMMO:
		case AMMOCAPACITY:
		{
			bool paren = sc.CheckToken('(');
			inventoryItem = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AAmmo), "'%s' is not a type of ammo.");
			if (paren) sc.MustGetToken(')');
			break;
		}
		case POWERUPTIME:
		{
			bool paren = sc.CheckToken('(');
			inventoryItem = SBarInfo_ParseClass(sc, RUNTIME_CLASS(APowerupGiver), "'%s' is not a type of PowerupGiver.");
			if (paren) sc.MustGetToken(')');
			break;
		}
		case GLOBALVAR:
		case GLOBALARRAY:
		{
			bool paren = sc.CheckToken('(');
			bool neg = sc.CheckToken('-');
			sc.MustGetToken(TK_IntConst);
			int number = neg ? -sc.IntValue : sc.IntValue;
			if (number < 0 || number >= NUM_GLOBALVARS)
				sc.ScriptError("Global variable number out of range: %d", number);
			valueArgument = number;
			if (paren) sc.MustGetToken(')');
			break;
		}
		case INVENTORY:
			// The class name is already the current token. It is put back because
			// SBarInfo_ParseClass reads the name itself.
			sc.UnGet();
			inventoryItem = SBarInfo_ParseClass(sc, RUNTIME_CLASS(AInventory), "'%s' is not a type of inventory item.");
			break;
		default:
			break;
		}
		sc.MustGetToken(',');
	}

	// Flags, then the coordinates: a group that starts with a number (or a minus) is the position.
	while (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("fillzeros"))
			fillZeros = true;
		else if (sc.Compare("whennotzero"))
			whenNotZero = true;
		else if (sc.Compare("dontcap"))
			dontCap = true;
		else if (sc.Compare("drawshadow"))
		{
			shadow = true;
			ParseShadow(sc);
		}
		else if (sc.Compare("interpolate"))
		{
			sc.MustGetToken('(');
			sc.MustGetToken(TK_IntConst);
			interpolationSpeed = sc.IntValue;
			sc.MustGetToken(')');
		}
		else if (sc.Compare("alignment"))
		{
			sc.MustGetToken('(');
			sc.MustGetToken(TK_Identifier);
			if (sc.Compare("right")) alignment = ALIGN_RIGHT;
			else if (sc.Compare("left")) alignment = ALIGN_LEFT;
			else if (sc.Compare("center")) alignment = ALIGN_CENTER;
			else sc.ScriptError("Unknown alignment '%s'.", sc.TokenText);
			sc.MustGetToken(')');
		}
		else if (sc.Compare("prefix"))
		{
			usePrefix = true;
			sc.MustGetToken('(');
			// The prefix is a helper command that only supplies text. It is given no font, so its
			// RealignString returns before measuring anything. This object owns it.
			prefixPadding = new CommandDrawString(script);
			prefixPadding->ParseStringValue(sc);
			sc.MustGetToken(',');
			sc.MustGetToken(TK_StringConst);
			prefixFill = sc.TokenText;
			// The label is used because str is filled only by Tick. Without the helper object,
			// Tick has nothing to refresh and prefixFill carries the whole prefix.
			if (prefixPadding->strValue == CONSTANT)
			{
				// A constant prefix is joined with its fill once.
				prefixFill = prefixPadding->label + prefixFill;
				delete prefixPadding;
				prefixPadding = nullptr;
			}
			sc.MustGetToken(')');
		}
		else
		{
			sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
		}
		if (!sc.CheckToken('|'))
			sc.MustGetToken(',');
	}
	GetCoordinates(sc, fullScreenOffsets, startX, y);
	if (sc.CheckToken(','))
	{
		// The spacing may be left out, with the low colour directly after the comma. If a spacing
		// was read, the colours need a comma of their own; if not, the low colour is required
		// here.
		bool needsComma = false;
		if (sc.CheckToken(TK_IntConst) || sc.CheckToken('-'))
		{
			bool neg = sc.TokenType == '-';
			if (neg) sc.MustGetToken(TK_IntConst);
			spacing = neg ? -sc.IntValue : sc.IntValue;
			needsComma = true;
		}
		if (!needsComma || sc.CheckToken(','))
		{
			lowTranslation = GetTranslation(sc);
			sc.MustGetToken(',');
			bool neg = sc.CheckToken('-');
			sc.MustGetToken(TK_IntConst);
			lowValue = neg ? -sc.IntValue : sc.IntValue;
			if (sc.CheckToken(','))
			{
				highTranslation = GetTranslation(sc);
				sc.MustGetToken(',');
				neg = sc.CheckToken('-');
				sc.MustGetToken(TK_IntConst);
				highValue = neg ? -sc.IntValue : sc.IntValue;
			}
		}
	}
	sc.MustGetToken(';');

	// The script's own interpolation of health and armour wins over the command's.
	if (value == HEALTH && script->interpolateHealth)
		interpolationSpeed = script->interpolationSpeed;
	else if (value == ARMOR && script->interpolateArmor)
		interpolationSpeed = script->armorInterpolationSpeed;
	x = startX;
}

// Adds up the armour in fixed-point percent. SavePercent is a fraction of FRACUNIT, so times 100
// it matches the slots: 21845, about a third, gives 2184500. SAVEPERCENT shifts that down to 33,
// and ARMORCLASS divides it by 5 * 65536 and gets 6. The sum runs in 64 bits and is held at the
// largest int. Basic armour counts only while some of it is left.
static int ArmorSum(APlayerPawn *mo)
{
	int64_t sum = 0;
	ASorvuArmor *harmor = mo->FindInventory<ASorvuArmor>();
	if (harmor != nullptr)
	{
		for (fixed_t slot : harmor->Slots)
			sum += slot;
	}
	ABasicArmor *armor = mo->FindInventory<ABasicArmor>();
	if (armor != nullptr && armor->Amount > 0)
		sum += int64_t(armor->SavePercent) * 100;
	return int(sum > 0x7fffffff ? 0x7fffffff : sum);
}

// Fetches the raw number before interpolation and formatting. A missing player, item or array
// entry mostly gives 0. empty is set when the weapon has no such ammunition, so that Tick can show
// nothing where a 0 would be misleading.
int CommandDrawNumber::GetValue(const DSBarInfo *statusBar, bool &empty) const
{
	player_t *player = statusBar->CPlayer;
	APlayerPawn *mo = player != nullptr ? player->mo : nullptr;
	empty = false;
	switch (value)
	{
	case CONSTANT:
		return valueArgument;
	case HEALTH:
	{
		int h = mo != nullptr ? mo->health : 0;
		// Health can drop below 0 on death; lowerHealthCap makes the bar stop at 0.
		if (script->lowerHealthCap && h < 0) h = 0;
		return h;
	}
	case ARMOR:
		return statusBar->armor != nullptr ? statusBar->armor->Amount : 0;
	case AMMO1:
		empty = statusBar->ammo1 == nullptr;
		return statusBar->ammocount1;
	case AMMO2:
		empty = statusBar->ammo2 == nullptr;
		return statusBar->ammocount2;
	case AMMO:
	case INVENTORY:
	{
		AInventory *item = mo != nullptr && inventoryItem != nullptr ? mo->FindInventory(inventoryItem) : nullptr;
		return item != nullptr ? item->Amount : 0;
	}
	case AMMO1CAPACITY:
		empty = statusBar->ammo1 == nullptr;
		return statusBar->ammo1 != nullptr ? statusBar->ammo1->MaxAmount : 0;
	case AMMO2CAPACITY:
		empty = statusBar->ammo2 == nullptr;
		return statusBar->ammo2 != nullptr ? statusBar->ammo2->MaxAmount : 0;
	case AMMOCAPACITY:
	{
		AInventory *item = mo != nullptr && inventoryItem != nullptr ? mo->FindInventory(inventoryItem) : nullptr;
		// A carried item knows its current capacity, which may differ from the class; the class
		// default serves until the player has one.
		if (item != nullptr) return item->MaxAmount;
		AInventory *defaults = inventoryItem != nullptr ? static_cast<AInventory *>(GetDefaultByType(inventoryItem)) : nullptr;
		return defaults != nullptr ? defaults->MaxAmount : 0;
	}
	case FRAGS:
		return player != nullptr ? player->fragCount : 0;
	case KILLS:
		return level.killed_monsters;
	case MONSTERS:
		return level.total_monsters;
	case ITEMS:
		return level.found_items;
	case TOTALITEMS:
		return level.total_items;
	case SECRETS:
		return level.found_secrets;
	case TOTALSECRETS:
		return level.total_secrets;
	case ARMORCLASS:
		return mo != nullptr ? ArmorSum(mo) / (5 * FRACUNIT) : 0;
	case SAVEPERCENT:
		return mo != nullptr ? ArmorSum(mo) >> FRACBITS : 0;
	case AIRTIME:
		if (mo != nullptr && mo->waterlevel > 2)
		{
			// Adding 34 before dividing by 35 tics a second rounds up: 36 tics left show 2, 35
			// show 1, 0 shows 0. Once the air has run out the difference goes negative and is held
			// at 0. Above water the full supply of the level is shown.
			int air = (player->airFinished - level.time + 34) / 35;
			return air < 0 ? 0 : air;
		}
		return level.airsupply / 35;
	case POWERUPTIME:
	{
		if (mo == nullptr || inventoryItem == nullptr) return 0;
		// The script names the giver, but the remaining time is kept in the power it grants. The
		// power's class is read from the giver's defaults and then looked up in the inventory.
		APowerupGiver *giver = static_cast<APowerupGiver *>(GetDefaultByType(inventoryItem));
		if (giver == nullptr || giver->PowerupType == nullptr) return 0;
		APowerup *power = static_cast<APowerup *>(mo->FindInventory(giver->PowerupType));
		// The added 1 keeps a power in its last second from showing 0, the value for no power at
		// all: 34 tics show 1 and 70 show 3.
		return power != nullptr ? power->EffectTics / 35 + 1 : 0;
	}
	case ACCURACY:
		return mo != nullptr ? mo->accuracy : 0;
	case STAMINA:
		return mo != nullptr ? mo->stamina : 0;
	case SCORE:
		return mo != nullptr ? mo->Score : 0;
	case KEYS:
	{
		int n = 0;
		for (AInventory *item = mo != nullptr ? mo->Inventory.Get() : nullptr; item != nullptr; item = item->Inventory)
		{
			if (item->IsKindOf(RUNTIME_CLASS(AKey))) ++n;
		}
		return n;
	}
	case GLOBALVAR:
		return ACS_GlobalVars[valueArgument];
	case GLOBALARRAY:
	{
		int32_t *v = ACS_GlobalArrays[valueArgument].CheckKey(consoleplayer);
		return v != nullptr ? *v : 0;
	}
	default:
		return 0;
	}
}

// Turns the value into finished text in fixed steps: fetch, interpolate, pick the colour, fit to
// the digits, format, align. Colour and the whennotzero test use the interpolated value, so they
// agree with what is seen.
void CommandDrawNumber::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	if (prefixPadding != nullptr)
	{
		// Clearing the cache makes the prefix build its text again each tic, even if its source
		// looks unchanged.
		prefixPadding->cache = -1;
		prefixPadding->Tick(block, statusBar, hudChanged);
	}
	bool empty;
	int num = GetValue(statusBar, empty);
	if (empty)
	{
		// Leaves before drawValue is touched, so interpolation later goes on from the last number
		// shown.
		str = "";
		return;
	}
	// A speed of 0 means no interpolation. When the bar has just changed, the number jumps to the
	// real value instead of creeping there from an outdated one; at level time 1 the change is
	// ignored and the number still runs.
	if (interpolationSpeed == 0 || (hudChanged && level.time != 1))
		drawValue = num;
	else
		drawValue = SBarInfo_Interpolate(drawValue, num, interpolationSpeed);

	if (whenNotZero && drawValue == 0)
	{
		str = "";
		return;
	}
	translation = normalTranslation;
	// -1 marks a limit the script did not set. The low limit is tested first and wins if both
	// apply.
	if (lowValue != -1 && drawValue <= lowValue)
		translation = lowTranslation;
	else if (highValue != -1 && drawValue >= highValue)
		translation = highTranslation;

	bool zeros = fillZeros;
	int shown = drawValue;
	if (dontCap)
	{
		// dontcap shows the last digits instead of a maximum: with length 3, 1234 becomes 234. A
		// number that was cut is padded, so that 1005 reads 005 and not 5. For a negative number
		// one place goes to the sign: -123 is taken modulo 100 and shows -23. Lengths above 9 need
		// no cutting here, as 10^10 does not fit an int.
		if (length <= 9)
		{
			int digits = length > 1 && shown < 0 ? length - 1 : length;
			int m = Pow10(digits);
			if (shown >= m)
				zeros = true;
			shown %= m;
		}
	}
	else if (length <= 9)
	{
		// Length 3 limits the number to -999 and 999. With fillzeros the sign has to fit into the
		// three places too, so the lower end is then -99.
		int max = Pow10(length) - 1;
		int min = (fillZeros && length != 1) ? -(Pow10(length - 1) - 1) : -max;
		if (shown > max) shown = max;
		if (shown < min) shown = min;
	}
	FString prefix = prefixPadding != nullptr ? prefixPadding->str : FString();
	if (zeros)
	{
		int width = shown < 0 ? length - 1 : length;
		// The length comes from the script and can be huge; this bounds the zeros that are
		// written. An ordinary case is 7 with length 3, which gives 007.
		if (width > 64) width = 64;
		str.Format("%s%s%0*d", prefix.GetChars(), prefixFill.GetChars(), width, shown);
	}
	else
	{
		str.Format("%s%s%d", prefix.GetChars(), prefixFill.GetChars(), shown);
	}
	RealignString();
}

// ---------------------------------------------------------------------------------------------
// drawmugshot

CommandDrawMugShot::CommandDrawMugShot(SBarInfo *script)
	: SBarInfoCommand(script), accuracy(5), stateFlags(FMugShot::STANDARD)
{
}

void CommandDrawMugShot::Parse(FScanner &sc, bool fullScreenOffsets)
{
	if (sc.CheckToken(TK_StringConst))
	{
		if (strlen(sc.TokenText) > 3)
			sc.ScriptError("Default can not be longer than 3 characters.");
		defaultFace = sc.TokenText;
		sc.MustGetToken(',');
	}
	sc.MustGetToken(TK_IntConst);
	accuracy = sc.IntValue;
	// Checked at load time, so GetFace receives only values from 1 to 9.
	if (accuracy < 1 || accuracy > 9)
		sc.ScriptError("Expected a number between 1 and 9, got %d instead.", accuracy);
	sc.MustGetToken(',');
	// Flags are joined by "|" or followed by a comma; the first token that is not a word starts
	// the coordinates.
	while (sc.CheckToken(TK_Identifier))
	{
		if (sc.Compare("xdeathface"))
			stateFlags |= FMugShot::XDEATHFACE;
		else if (sc.Compare("animatedgodmode"))
			stateFlags |= FMugShot::ANIMATEDGODMODE;
		else if (sc.Compare("disablegrin"))
			stateFlags |= FMugShot::DISABLEGRIN;
		else if (sc.Compare("disableouch"))
			stateFlags |= FMugShot::DISABLEOUCH;
		else if (sc.Compare("disablepain"))
			stateFlags |= FMugShot::DISABLEPAIN;
		else if (sc.Compare("disablerampage"))
			stateFlags |= FMugShot::DISABLERAMPAGE;
		else
			sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
		if (!sc.CheckToken('|'))
			sc.MustGetToken(',');
	}
	GetCoordinates(sc, fullScreenOffsets, x, y);
	sc.MustGetToken(';');
}

void CommandDrawMugShot::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	// The face is picked at draw time from the state machine of the script record, with this
	// command's own flags and default face. Other drawmugshot commands of the record use the same
	// state.
	FTexture *face = script->mugShot.GetFace(statusBar->CPlayer, defaultFace.GetChars(), accuracy, stateFlags);
	if (face != nullptr)
	{
		statusBar->DrawGraphic(face, x, y, block->XOffset(), block->YOffset(), block->Alpha(), block->FullScreenOffsets());
	}
}

void CommandDrawMugShot::Reset()
{
	// This resets the face of the whole record, not just of this command.
	script->mugShot.Reset();
}

// ---------------------------------------------------------------------------------------------
// drawselectedinventory

int CommandDrawSelectedInventory::artiflashTick = 0;
// Both flash timers are static, so a single Flash call restarts the effect for all commands of
// this kind, and their Ticks count it down. The fade begins at three quarters of full alpha.
int CommandDrawSelectedInventory::itemflashFade = FRACUNIT * 3 / 4;

CommandDrawSelectedInventory::CommandDrawSelectedInventory(SBarInfo *script)
	: CommandDrawImage(script), counter(script), alternateOnEmpty(false), artiflash(false),
	alwaysShowCounter(false), itemflash(false)
{
	// The counter is a drawnumber command that is never parsed. It is set up by hand as a constant
	// whose valueArgument Tick refills with the item's amount. A length above 9 switches off both
	// capping and cutting, so any amount is shown in full.
	counter.length = 0x7fffffff;
	counter.value = CommandDrawNumber::CONSTANT;
	counter.normalTranslation = CR_GOLD;
	counter.alignment = CommandDrawString::ALIGN_RIGHT;
}

// Starts both effects. The next Tick lowers the 4 to 3, and the three images USEARTIA to USEARTIC
// follow for the values 3, 2 and 1.
void CommandDrawSelectedInventory::Flash()
{
	artiflashTick = 4;
	itemflashFade = FRACUNIT * 3 / 4;
}

void CommandDrawSelectedInventory::Parse(FScanner &sc, bool fullScreenOffsets)
{
	// Flags come first and the font after them, and both may be bare words. The first string or
	// unknown word must therefore be the font, and it is put back for SBarInfo_ParseFont.
	for (;;)
	{
		if (sc.CheckToken(TK_StringConst))
		{
			sc.UnGet();
			break;
		}
		sc.MustGetToken(TK_Identifier);
		bool flag = true;
		if (sc.Compare("alternateonempty"))
			alternateOnEmpty = true;
		else if (sc.Compare("artiflash"))
			artiflash = true;
		else if (sc.Compare("alwaysshowcounter"))
			alwaysShowCounter = true;
		else if (sc.Compare("itemflash"))
			itemflash = true;
		else if (sc.Compare("center"))
			offset = SBARINFO_CENTER;
		else if (sc.Compare("centerbottom"))
			offset = SBARINFO_CENTERBOTTOM;
		else if (sc.Compare("drawshadow"))
		{
			counter.shadow = true;
			counter.ParseShadow(sc);
		}
		else
			flag = false;
		if (!flag)
		{
			sc.UnGet();
			break;
		}
		if (!sc.CheckToken('|'))
			sc.MustGetToken(',');
	}
	counter.font = SBarInfo_ParseFont(sc, false);
	sc.MustGetToken(',');
	GetCoordinates(sc, fullScreenOffsets, imgx, imgy);
	// The default place of the counter is 30 right of and 24 below the icon: an icon at 100, 50
	// has its number at 130, 74. Coordinates given in the script replace it.
	counter.startX = imgx + 30;
	counter.y = imgy + 24;
	if (sc.CheckToken(','))
	{
		GetCoordinates(sc, fullScreenOffsets, counter.startX, counter.y);
		if (sc.CheckToken(','))
		{
			counter.normalTranslation = GetTranslation(sc);
			if (sc.CheckToken(','))
			{
				bool neg = sc.CheckToken('-');
				sc.MustGetToken(TK_IntConst);
				counter.spacing = neg ? -sc.IntValue : sc.IntValue;
			}
		}
	}
	counter.x = counter.startX;
	if (alternateOnEmpty)
		SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
	else
		sc.MustGetToken(';');
}

void CommandDrawSelectedInventory::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar, bool hudChanged)
{
	// The drawimage Tick is bypassed, since it would load a picture by the unset image index. Its
	// resets are repeated below and the picture is taken from the selected item.
	SBarInfoCommandFlowControl::Tick(block, statusBar, hudChanged);
	if (artiflashTick > 0)
		--artiflashTick;
	if (itemflashFade > 0)
	{
		// From 49152 in steps of 4681 the fade reaches 0 in 11 tics; the check keeps the last step
		// from going negative.
		itemflashFade -= 4681;
		if (itemflashFade < 0) itemflashFade = 0;
	}
	player_t *player = statusBar->CPlayer;
	AInventory *sel = player != nullptr && player->mo != nullptr ? player->mo->InvSel.Get() : nullptr;
	// The same test as in Draw, so the bodies see "empty" exactly when there is no item to draw or
	// the level has no inventory bar.
	if (alternateOnEmpty)
		SetTruth(sel == nullptr || (level.flags & LEVEL_NOINVENTORYBAR), block, statusBar);
	texture = nullptr;
	alpha = FRACUNIT;
	if (applyscale)
	{
		spawnScaleX = spawnScaleY = 1.0;
		applyscale = false;
	}
	if (sel != nullptr)
		GetIcon(sel);
	// The amount has to be set before the counter ticks, because its text is made from
	// valueArgument there.
	counter.valueArgument = sel != nullptr ? sel->Amount : 0;
	counter.Tick(block, statusBar, hudChanged);
}

void CommandDrawSelectedInventory::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	if (alternateOnEmpty)
		SBarInfoCommandFlowControl::Draw(block, statusBar);
	player_t *player = statusBar->CPlayer;
	AInventory *sel = player != nullptr && player->mo != nullptr ? player->mo->InvSel.Get() : nullptr;
	if (sel == nullptr || (level.flags & LEVEL_NOINVENTORYBAR))
		return;
	if (artiflash && artiflashTick != 0)
	{
		// Timer values 3, 2 and 1 select the three use images in order: 3 gives imgUSEARTIA - 1 +
		// 1. The images are counted from invBarOffset, where the bar's own ones begin, and they
		// replace the icon while the flash lasts.
		statusBar->DrawGraphic(statusBar->Images[statusBar->invBarOffset + imgUSEARTIA - 1 + (4 - artiflashTick)], imgx, imgy,
			block->XOffset(), block->YOffset(), block->Alpha(), block->FullScreenOffsets(), false, false, offset);
	}
	else
	{
		if (itemflash && itemflashFade > 0)
		{
			// The flash is scaled by the block's alpha, so it fades together with the rest of the
			// bar. The cursor image is drawn before the icon and therefore lies beneath it.
			int fadeAlpha = int(int64_t(block->Alpha()) * itemflashFade / FRACUNIT);
			statusBar->DrawGraphic(statusBar->Images[statusBar->invBarOffset + imgCURSOR], imgx - 4, imgy + 2,
				block->XOffset(), block->YOffset(), fadeAlpha, block->FullScreenOffsets(), false, false, offset);
		}
		CommandDrawImage::Draw(block, statusBar);
	}
	// A single item needs no number unless the script asks for it; an amount of 0 is shown.
	if (alwaysShowCounter || sel->Amount != 1)
		counter.Draw(block, statusBar);
}

// ---------------------------------------------------------------------------------------------
// Making commands from their keywords

SBarInfoCommand *SBarInfo_MakeCommand(const char *keyword, SBarInfo *script)
{
	typedef SBarInfoCommand *(*Maker)(SBarInfo *);
	// The position in this table is the only link to a keyword: entry i makes the command named by
	// SBarInfoCommandNames[i]. Both lists must be kept in the same order.
	static const Maker makers[] = {
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawImage(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawNumber(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawSwitchableImage(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawMugShot(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawSelectedInventory(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawInventoryBar(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawBar(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawGem(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawShader(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawString(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandDrawKeyBar(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandGameMode(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandPlayerClass(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandPlayerType(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandAspectRatio(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandIsSelected(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandUsesAmmo(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandUsesSecondaryAmmo(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandHasWeaponPiece(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandInventoryBarNotVisible(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandWeaponAmmo(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandInInventory(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandAlpha(s); },
		[](SBarInfo *s) -> SBarInfoCommand * { return new CommandIfHealth(s); },
	};
	// Catches a maker added or lost, but not a wrong order. A new command needs an entry at the
	// same place in both lists and a new count here.
	static_assert(sizeof(makers) / sizeof(makers[0]) == 24, "one maker per command keyword");
	for (int i = 0; SBarInfoCommandNames[i] != nullptr; ++i)
	{
		// Keywords match regardless of case. The command is newly allocated and becomes the
		// caller's; null tells the caller that the word is no command.
		if (strcasecmp(keyword, SBarInfoCommandNames[i]) == 0)
			return makers[i](script);
	}
	return nullptr;
}
