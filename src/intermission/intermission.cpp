// The intermission controller and its page screens: pictures with overlays, fades, typed text,
// scrollers and the cast call. The controller is collected; CurrentIntermission is its root.

#include <string.h>
#include <strings.h>
#include <algorithm>

#include "intermission.h"
#include "actor.h"
#include "am_map.h"
#include "c_bind.h"
#include "d_event.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "info.h"
#include "menu.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "textures.h"
#include "p_conversation.h"
#include "r_main.h"
#include "r_translate.h"
#include "s_playersound.h"
#include "s_sound.h"
#include "skins.h"
#include "sprites.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "gamedataoptions.h"
#include "palentry.h"
#include "printing.h"
#include "renderstyle.h"
#include "stringtable.h"
#include "tflags.h"
#include "m_clampint.h"

// Slot 2 with the interface flag, and slot 1 for attack sounds.
static const int InterfaceVoice = CHAN_VOICE | 32;
static const int InterfaceWeapon = CHAN_WEAPON | 32;

IMPLEMENT_CLASS(DIntermissionScreen)
IMPLEMENT_CLASS(DIntermissionScreenFader)
IMPLEMENT_CLASS(DIntermissionScreenText)
IMPLEMENT_CLASS(DIntermissionScreenCast)
IMPLEMENT_CLASS(DIntermissionScreenScroller)
IMPLEMENT_POINTY_CLASS(DIntermissionController)
	DECLARE_POINTER(pageScreen)
END_POINTERS

DIntermissionController *DIntermissionController::CurrentIntermission;
// Set when a page went to the title screen, which ends (and may free) the controller.
static bool TitleStarted;

// F_StartIntermission registers this as a root marker. Without it the collector would see nothing
// holding the controller and could free it while its pages are still showing.
static void MarkCurrentIntermission()
{
	GC::Mark(DIntermissionController::CurrentIntermission);
}

// ---------------------------------------------------------------------------------------------
// The plain page

void DIntermissionScreen::Init(FIntermissionAction *desc, bool first)
{
	// CD audio does not exist on this platform, so a CD track never plays and the music stands in.
	if (desc->music.IsNotEmpty())
	{
		S_ChangeMusic(desc->music, desc->musicOrder, desc->musicLooping, false);
	}
	else if (first && gameinfo.FinaleMusic.IsNotEmpty())
	{
		// The game's finale music starts only on the first page and only if that page names none.
		// A later page without music leaves the current tune playing.
		S_ChangeMusic(gameinfo.FinaleMusic, gameinfo.FinaleOrder, desc->musicLooping, false);
	}

	// A duration of 0 or less never runs out, because Ticker tests for pageTics above 0; such a
	// page waits for a key.
	pageTics = desc->duration;

	FString texname = desc->background;
	if (texname.Len() > 0 && texname[0] == '@')
	{
		// "@3" picks finale page 3. A bare "@", a name with a non-digit such as "@3a", or nine
		// digits and more all fall back to number 0.
		const char *digits = texname.GetChars() + 1;
		bool alldigits = *digits != 0;
		for (const char *p = digits; *p; p++)
		{
			if (*p < '0' || *p > '9')
			{
				alldigits = false;
			}
		}
		unsigned num = alldigits && strlen(digits) < 9 ? unsigned(ClampedDigits(digits)) : 0;
		if (gameinfo.FinalePages.Size() == 0)
		{
			texname = gameinfo.TitlePage;
		}
		else
		{
			texname = gameinfo.GetFinalePage(num);
		}
	}
	else if (texname.Len() > 0 && texname[0] == '$')
	{
		texname = GStrings(texname.GetChars() + 1);
	}
	if (texname.IsNotEmpty())
	{
		// A page that names no picture skips this and keeps the background and tiling that
		// NextPage handed over from the page before.
		backgroundTex = TexMan.CheckForTexture(texname, TEXUSE_Graphic);
		tiled = desc->flatFill;
	}

	if (desc->sound.IsNotEmpty())
	{
		S_Sound(InterfaceVoice, desc->sound, 1.f, ATTN_NONE);
	}

	// A palette comes only from a lump that holds a whole one; anything shorter is ignored.
	if (desc->palette.IsNotEmpty())
	{
		int lumpnum = Wads.CheckNumForFullName(desc->palette, true);
		// A whole palette is 256 colours of three bytes, 768 in all, so the loop below stays
		// inside the lump.
		if (lumpnum > 0 && Wads.LumpLength(lumpnum) >= 768)
		{
			FMemLump data = Wads.ReadLump(lumpnum);
			const BYTE *pal = (const BYTE *)data.GetMem();
			PalEntry *dest = screen->GetPalette();
			for (int i = 0; i < 256; ++i)
			{
				dest[i] = PalEntry(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
			}
			screen->UpdatePalette();
			// This flag tells Destroy to put the game's palette back and enable the menu again, so
			// it must be set wherever the palette is replaced.
			paletteSet = true;
			NoWipe = 1;
			M_EnableMenu(false);
		}
		else
		{
			DPrintf("Intermission palette '%s' is not a palette lump\n", desc->palette.GetChars());
		}
	}

	for (const FIntermissionPatch &p : desc->overlays)
	{
		// The condition is stored untested, since CheckOverlay judges it at each drawing. A
		// picture that was not found is kept too, and Drawer passes over it.
		FIIntermissionPatch pat;
		pat.condition = p.condition;
		pat.pictureTex = TexMan.CheckForTexture(p.picture, TEXUSE_Graphic);
		pat.x = p.x;
		pat.y = p.y;
		overlayPics.Push(pat);
	}
	tics = 0;
}

// Tells the controller what became of the event: -1 asks for the next page, 1 means the key was
// used up here, and 0 leaves it to others.
int DIntermissionScreen::Responder(event_t *ev)
{
	return ev->type == EV_KeyDown ? -1 : 0;
}

int DIntermissionScreen::Ticker()
{
	// The clock stops at its end rather than wrap: a page's times come from add-ons and may be
	// as long as the counter holds, and a key may set the clock there.
	if (tics < INT32_MAX)
	{
		tics++;
	}
	// The clock has already been advanced, so a page of 35 tics asks for the next one on its 35th
	// call.
	if (tics >= pageTics && pageTics > 0)
	{
		return -1;
	}
	return 0;
}

// An overlay without a condition always shows. Any condition other than Multiplayer is taken as a
// class name and holds only in single player, when player 0 is of that class or one derived from
// it; an unknown class hides the overlay.
bool DIntermissionScreen::CheckOverlay(int i)
{
	FName cond = overlayPics[i].condition;
	if (cond == NAME_None)
	{
		return true;
	}
	if (cond == NAME_Multiplayer)
	{
		return multiplayer;
	}
	if (multiplayer || players[0].mo == nullptr)
	{
		return false;
	}
	const PClass *cls = PClass::FindClass(cond);
	return cls != nullptr && players[0].mo->GetClass()->IsDescendantOf(cls);
}

void DIntermissionScreen::Drawer()
{
	FTexture *bg = backgroundTex.isValid() ? TexMan[backgroundTex] : nullptr;
	if (bg == nullptr)
	{
		screen->Clear(0, 0, screen->GetWidth(), screen->GetHeight(), GPalette.NearestBlack, 0);
	}
	else if (tiled)
	{
		screen->FlatFill(0, 0, screen->GetWidth(), screen->GetHeight(), bg);
	}
	else
	{
		screen->DrawTexture(bg, 0, 0, DrawTag_FillScreen, true, DrawTag_KeepRatio, true, DrawTag_Masked, false, DrawTag_End);
	}
	for (unsigned i = 0; i < overlayPics.Size(); i++)
	{
		FTexture *pic = overlayPics[i].pictureTex.isValid() ? TexMan[overlayPics[i].pictureTex] : nullptr;
		if (pic != nullptr && CheckOverlay(i))
		{
			screen->DrawTexture(pic, overlayPics[i].x, overlayPics[i].y, DrawTag_Virtual320x200, true, DrawTag_End);
		}
	}
	if (!tiled)
	{
		screen->FillBorder(nullptr);
	}
}

void DIntermissionScreen::Destroy()
{
	if (paletteSet)
	{
		PalEntry *dest = screen->GetPalette();
		// Page palettes are written straight into the screen's palette, so the game's own 256
		// entries are copied back from GPalette before the next page or the level is drawn.
		memcpy(dest, GPalette.Entries, 256 * sizeof(PalEntry));
		screen->UpdatePalette();
		NoWipe = 5;
		paletteSet = false;
		M_EnableMenu(true);
	}
	S_StopSound((AActor *)nullptr, CHAN_VOICE);
	Super::Destroy();
}

// ---------------------------------------------------------------------------------------------
// Fades

void DIntermissionScreenFader::Init(FIntermissionAction *desc, bool first)
{
	Super::Init(desc, first);
	// NextPage creates the screen from the action's own screenClass, and this cast relies on it:
	// an action that names this class must be a fader action. The other screens' Init methods
	// depend on the same pairing.
	fadeType = static_cast<FIntermissionActionFader *>(desc)->fadeType;
}

int DIntermissionScreenFader::Responder(event_t *ev)
{
	if (ev->type == EV_KeyDown)
	{
		// A fade cut short would leave the partly black blend that Drawer last set, so it is
		// cleared before the page is given up.
		V_SetBlend(0, 0, 0, 0);
		return -1;
	}
	return Super::Responder(ev);
}

int DIntermissionScreenFader::Ticker()
{
	// There is nothing to fade without a picture stretched over the screen, so a tiled or missing
	// background ends the page on its first tic.
	if (tiled || !backgroundTex.isValid())
	{
		return -1;
	}
	return Super::Ticker();
}

void DIntermissionScreenFader::Drawer()
{
	if (tiled || !backgroundTex.isValid())
	{
		return;
	}
	// At tic 14 of 70 the factor is 0.2, which gives a black blend of 51 out of 256. Type 0 turns
	// it round to 0.8 and 204, so the picture emerges from black while other types sink into it.
	// Without a duration the factor is 1.
	double factor = pageTics > 0 ? std::min(std::max(double(tics) / pageTics, 0.0), 1.0) : 1.0;
	if (fadeType == 0)
	{
		factor = 1.0 - factor;
	}
	// The software frame buffer fades through the palette blend.
	V_SetBlend(0, 0, 0, int(256 * factor));
	Super::Drawer();
}

// ---------------------------------------------------------------------------------------------
// Typed text

void DIntermissionScreenText::Init(FIntermissionAction *desc, bool first)
{
	Super::Init(desc, first);
	FIntermissionActionTextscreen *t = static_cast<FIntermissionActionTextscreen *>(desc);
	textChars = t->text;
	if (textChars.Len() > 0 && textChars[0] == '$')
	{
		textChars = GStrings(textChars.GetChars() + 1);
	}
	// A speed of 0 would show the whole text at once and divide by zero: one tic per character.
	charTics = std::max(t->textSpeed, 1);
	// A negative coordinate asks for the game's default text position.
	textLeft = t->textX < 0 ? gameinfo.TextScreenX : t->textX;
	textTop = t->textY < 0 ? gameinfo.TextScreenY : t->textY;
	textLen = int(textChars.Len());
	startTics = t->textDelay;
	textColour = t->textColor;
	if (pageTics > 0)
	{
		// The duration of a text page counts from the end of typing. With a delay of 10, 2 tics
		// per character, 100 characters and a duration of 70, typing ends at 210 and the page at
		// 280. TypedEnd reads the fields set above, so this has to come after them.
		pageTics = SaturateInt32(int64_t(pageTics) + TypedEnd());
	}
}

// The clock value at which the last character is out; line breaks take typing time like any other
// character. The product is formed in 64 bits because a long text at a slow speed can exceed an
// int.
int DIntermissionScreenText::TypedEnd() const
{
	return SaturateInt32(int64_t(startTics) + int64_t(charTics) * textLen);
}

int DIntermissionScreenText::Responder(event_t *ev)
{
	if (ev->type == EV_KeyDown)
	{
		if (tics < TypedEnd())
		{
			// The first key only finishes the typing, by moving the clock to its end. A further
			// key finds the text whole and goes on to the base class, which gives the page up.
			tics = TypedEnd();
			return 1;
		}
	}
	return Super::Responder(ev);
}

int DIntermissionScreenText::CharsShown() const
{
	if (tics < startTics)
	{
		return 0;
	}
	// A text that would end past the clock's range is whole once the clock stands at its end.
	if (tics >= TypedEnd())
	{
		return textLen;
	}
	// With a delay of 10 and 2 tics per character, tic 15 shows (15 - 10) / 2 = 2 characters.
	return int(std::min<int64_t>((int64_t(tics) - startTics) / charTics, textLen));
}

void DIntermissionScreenText::Drawer()
{
	Super::Drawer();
	if (tics < startTics)
	{
		return;
	}

	const char *ch = textChars.GetChars();
	int lines = 1;
	for (const char *p = ch; *p; p++)
	{
		if (*p == '\n')
		{
			lines++;
		}
	}
	int fontheight = SmallFont->GetHeight() * CleanYfac;
	// Row spacing in unscaled pixels is 3 for Tolm, Kestel and Plim; in other games the rows move
	// one pixel closer together.
	int rowpadding = ((gameinfo.gametype & GAME_TolmKestelPlim) ? 3 : -1) * CleanYfac;
	// The position comes from an add-on and may be anything an int holds: the sums are formed
	// in 64 bits, so a text placed far below the screen is centred rather than wrapped round.
	int64_t cx = (int64_t(textLeft) - 160) * CleanXfac + screen->GetWidth() / 2;
	// Text positions lie on a 320x200 grid whose centre is mapped to the screen's centre. A top of
	// 10 at scale 3 on a screen 768 high gives (10 - 100) * 3 + 384 = 114.
	int64_t cy = (int64_t(textTop) - 100) * CleanYfac + screen->GetHeight() / 2;
	int64_t startx = cx;

	// Text that does not fit loses row spacing first, then is centred.
	while (rowpadding > 0 && cy + int64_t(lines) * (fontheight + rowpadding) - rowpadding > screen->GetHeight())
	{
		rowpadding--;
	}
	if (cy + int64_t(lines) * (fontheight + rowpadding) - rowpadding > screen->GetHeight())
	{
		// Twenty rows of 24 pixels without spacing take 480, so on a screen 600 high they start at
		// 60. A text taller than the screen starts at 0 and loses its last rows rather than its
		// first.
		cy = std::max<int64_t>(0, (screen->GetHeight() + rowpadding - int64_t(lines) * (fontheight + rowpadding)) / 2);
	}

	FRemapTable *remap = SmallFont->GetColorTranslation(textColour);
	for (int count = CharsShown(); count > 0 && *ch; count--)
	{
		// Read as unsigned, since a plain char may make codes from 128 up negative.
		int c = (unsigned char)*ch++;
		if (c == '\n')
		{
			cx = startx;
			cy += fontheight + rowpadding;
			continue;
		}
		int w;
		FTexture *pic = SmallFont->GetChar(c, &w);
		w += SmallFont->GetDefaultKerning();
		w *= CleanXfac;
		if (cx + w > screen->GetWidth())
		{
			// Lines are not wrapped: a character that would cross the right edge is dropped,
			// though it still uses up one of the characters to show.
			continue;
		}
		if (pic != nullptr)
		{
			screen->DrawTexture(pic, double(cx), double(cy), DrawTag_Translation, remap, DrawTag_CleanSize, true, DrawTag_End);
		}
		cx += w;
	}
}

// ---------------------------------------------------------------------------------------------
// Cast call

void DIntermissionScreenCast::Init(FIntermissionAction *desc, bool first)
{
	Super::Init(desc, first);
	FIntermissionActionCast *c = static_cast<FIntermissionActionCast *>(desc);
	castTitle = c->castName;
	castType = PClass::FindClass(c->castClass);
	if (castType != nullptr && !castType->IsDescendantOf(RUNTIME_CLASS(AActor)))
	{
		Printf("Cast call: '%s' is not an actor class\n", c->castClass.GetChars());
		castType = nullptr;
	}
	castDefaults = nullptr;
	currentState = nullptr;
	if (castType == nullptr)
	{
		// Without a class there is no state either, so the first Ticker call ends the page.
		return;
	}
	castDefaults = GetDefaultByType(castType);
	if (castDefaults == nullptr)
	{
		castType = nullptr;
		return;
	}

	for (const FCastSound &s : c->castSounds)
	{
		attackSounds.Push({ s.sequence, s.index, S_FindSound(s.sound) });
	}
	currentState = castDefaults->SeeState;
	if (castType->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)))
	{
		// A player class leaves its attack as soon as this state's time is up. Other classes get
		// null here, which Ticker never matches because it returns on a null state first.
		playerAttackState = castDefaults->MissileState;
		translation = TranslationToTable(TRANSLATION(TRANSLATION_Players, consoleplayer));
	}
	else
	{
		playerAttackState = nullptr;
		translation = castDefaults->Translation != 0 ? TranslationToTable(castDefaults->Translation) : nullptr;
	}
	dying = false;
	attacking = false;
	framesShown = 0;
	meleeNext = 0;
	S_Sound((AActor *)nullptr, InterfaceVoice, castDefaults->SeeSound, 1.f, ATTN_NONE);
}

int DIntermissionScreenCast::Responder(event_t *ev)
{
	if (ev->type != EV_KeyDown)
	{
		return 0;
	}
	if (dying)
	{
		// Further keys are swallowed while the death plays; the page ends when Ticker runs out of
		// death states.
		return 1;
	}
	dying = true;
	if (castType == nullptr)
	{
		currentState = nullptr;
		return 1;
	}
	FName labels[] = { NAME_Death, NAME_Cast };
	currentState = castType->ActorInfo != nullptr ? castType->ActorInfo->FindState(2, labels, false) : nullptr;
	if (currentState == nullptr)
	{
		// A class with no death to show gives the page up on the same key.
		return -1;
	}
	stateTics = currentState->GetTics();
	framesShown = 0;
	// Ending the attack here matters: with the flag still set, Ticker could send the dying figure
	// back to its walking states.
	attacking = false;
	if (castType->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)) && players[consoleplayer].mo != nullptr)
	{
		// A player class dies with the death sound of the console player's own skin; the class's
		// DeathSound is used only when that player has no actor.
		int snd = S_FindSkinnedSound(players[consoleplayer].mo, FName("*death"));
		if (snd != 0)
		{
			S_Sound((AActor *)nullptr, InterfaceVoice, snd, 1.f, ATTN_NONE);
		}
	}
	else if (int(castDefaults->DeathSound) != 0)
	{
		S_Sound((AActor *)nullptr, InterfaceVoice, castDefaults->DeathSound, 1.f, ATTN_NONE);
	}
	return 1;
}

// Plays the sound tied to the attack state just entered. Sequence 0 belongs to the missile attack
// and any other number to the melee one; the index counts states from the start of the attack, so
// index 2 sounds on its third state.
void DIntermissionScreenCast::PlayAttackSound()
{
	if (!attacking)
	{
		return;
	}
	for (const FICastSound &s : attackSounds)
	{
		bool missile = attackBase == castDefaults->MissileState;
		if ((s.sequence == 0) != missile)
		{
			continue;
		}
		// Compared as addresses, so an index past the class's states is simply no match.
		if (attackBase != nullptr &&
			uintptr_t(currentState) - uintptr_t(attackBase) == uintptr_t(s.index) * sizeof(FState))
		{
			S_StopAllChannels();
			S_Sound((AActor *)nullptr, InterfaceWeapon, s.soundId, 1.f, ATTN_NONE);
			return;
		}
	}
}

int DIntermissionScreenCast::Ticker()
{
	// The base clock must run because the controller passes no events to a page until it has
	// ticked twice. Its result is dropped, so a duration does not end a cast call.
	Super::Ticker();
	// The count drops before the test, so a state of 4 tics is held for four calls and left on the
	// fourth.
	if (--stateTics > 0 && currentState != nullptr)
	{
		return 0;
	}
	// The page is over when the state lasts for ever or has no successor. A state that loops to
	// itself ends it only while dying; a living figure may stand in such a loop.
	if (currentState == nullptr || currentState->Tics == -1 || currentState->GetNextState() == nullptr ||
		(dying && currentState == currentState->GetNextState()))
	{
		return -1;
	}

	bool stopattack = false;
	if (currentState == playerAttackState)
	{
		stopattack = true;
	}
	else
	{
		currentState = currentState->GetNextState();
		PlayAttackSound();
		framesShown++;
		// Twelve state changes of walking lead up to each attack. The flag is set before the state
		// is chosen because PlayAttackSound does nothing without it.
		if (framesShown == 12 && !dying)
		{
			attacking = true;
			FState *next;
			if (castType->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)))
			{
				// A player only fires; without a missile state it keeps walking.
				next = castDefaults->MissileState;
			}
			else
			{
				// Missile and melee attacks take turns, starting with the missile one since Init
				// clears meleeNext. A class with just one of them uses it every time.
				FState *chosen = meleeNext ? castDefaults->MeleeState : castDefaults->MissileState;
				FState *other = meleeNext ? castDefaults->MissileState : castDefaults->MeleeState;
				meleeNext ^= 1;
				next = chosen != nullptr ? chosen : other;
			}
			if (next != nullptr)
			{
				// attackBase is the state from which sound indices are counted. Index 0 is this
				// very state, hence the second call to PlayAttackSound.
				attackBase = currentState = next;
				PlayAttackSound();
			}
			else
			{
				attacking = false;
			}
		}
		// An attack ends when its states lead back to walking or, for one that never does, at the
		// 24th state change.
		if (attacking && (framesShown == 24 || currentState == castDefaults->SeeState))
		{
			stopattack = true;
		}
	}
	if (stopattack)
	{
		attacking = false;
		framesShown = 0;
		currentState = castDefaults->SeeState;
	}
	if (currentState == nullptr)
	{
		return -1;
	}
	stateTics = currentState->Tics;
	if (stateTics == -1)
	{
		// An endless state is shown for 15 tics; the test on Tics above then ends the page. This
		// is how long a final death frame stays in view.
		stateTics = 15;
	}
	return 0;
}

void DIntermissionScreenCast::Drawer()
{
	Super::Drawer();

	const char *title = castTitle.GetChars();
	if (title[0] == '$')
	{
		title = GStrings(title + 1);
	}
	screen->DrawText(SmallFont, CR_UNTRANSLATED, (screen->GetWidth() - SmallFont->StringWidth(title) * CleanXfac) / 2,
		(screen->GetHeight() * 180) / 200, title, DrawTag_CleanSize, true, DrawTag_End);

	if (currentState == nullptr || castDefaults == nullptr)
	{
		// This also covers a cast without a valid class, so the code below may use castType and
		// castDefaults freely.
		return;
	}
	unsigned sprite = currentState->Sprite;
	fixed_t scaleX = castDefaults->scaleX;
	fixed_t scaleY = castDefaults->scaleY;
	// A player class walks on in the console player's skin while it shows its own sprite.
	if (castType->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)) && !(castDefaults->flags4 & MF4_NOSKIN)
		&& castDefaults->SpawnState != nullptr && sprite == castDefaults->SpawnState->Sprite && numskins > 0)
	{
		const FPlayerSkin *skin = R_SkinOf(players[consoleplayer].userinfo.GetSkin());
		if (skin != nullptr && unsigned(skin->sprite) < sprites.Size())
		{
			sprite = unsigned(skin->sprite);
			scaleX = skin->ScaleX;
			scaleY = skin->ScaleY;
		}
	}
	if (sprite >= sprites.Size())
	{
		return;
	}
	const spritedef_t &sprdef = sprites[sprite];
	int frame = currentState->GetFrame();
	if (frame >= sprdef.numframes || unsigned(sprdef.spriteframes + frame) >= SpriteFrames.Size())
	{
		// Drawer runs again and again, so the flag limits the message to one per page.
		if (!badFrameReported)
		{
			Printf("Cast call: frame %c of sprite %s does not exist\n", 'A' + frame, sprdef.name);
			badFrameReported = true;
		}
		return;
	}
	const spriteframe_t &sprframe = SpriteFrames[sprdef.spriteframes + frame];
	// Only the first rotation is drawn, and the lowest bit of Flip is the mirror flag that goes
	// with it.
	FTexture *pic = TexMan[sprframe.Texture[0]];
	if (pic == nullptr)
	{
		return;
	}
	double xscale = double(scaleX) / FRACUNIT;
	double yscale = double(scaleY) / FRACUNIT;
	screen->DrawTexture(pic, 160, 170, DrawTag_Virtual320x200, true,
		DrawTag_DestWidthF, pic->GetScaledWidthDouble() * xscale,
		DrawTag_DestHeightF, pic->GetScaledHeightDouble() * yscale,
		DrawTag_RenderStyle, castDefaults->RenderStyle.AsDWORD,
		DrawTag_Alpha, int(castDefaults->alpha),
		DrawTag_Translation, translation,
		DrawTag_MirrorX, int(sprframe.Flip & 1),
		DrawTag_End);
}

// ---------------------------------------------------------------------------------------------
// Scroller

void DIntermissionScreenScroller::Init(FIntermissionAction *desc, bool first)
{
	Super::Init(desc, first);
	FIntermissionActionScroller *s = static_cast<FIntermissionActionScroller *>(desc);
	// The base Init has already resolved the name, so a numbered, string-table or inherited
	// background works as the first picture. The second is looked up by its plain name only.
	firstPic = backgroundTex;
	secondPic = TexMan.CheckForTexture(s->background2, TEXUSE_Graphic);
	scrollDelay = s->initialDelay;
	scrollTics = s->scrollTime;
	scrollDir = s->scrollDirection;
}

int DIntermissionScreenScroller::Responder(event_t *ev)
{
	int res = Super::Responder(ev);
	if (res == -1)
	{
		// The page stays up until the advance comes back to the controller, so it jumps to the end
		// of the scroll and shows the second picture meanwhile.
		backgroundTex = secondPic;
		tics = ScrollEnd();
	}
	return res;
}

int DIntermissionScreenScroller::ScrollEnd() const
{
	return SaturateInt32(int64_t(scrollDelay) + scrollTics);
}

void DIntermissionScreenScroller::Drawer()
{
	FTexture *tex = firstPic.isValid() ? TexMan[firstPic] : nullptr;
	FTexture *tex2 = secondPic.isValid() ? TexMan[secondPic] : nullptr;
	// Before and after the movement, or when a picture or the scroll time is missing, the page is
	// drawn as a plain still one.
	if (tics <= scrollDelay || tics >= ScrollEnd() || tex == nullptr || tex2 == nullptr || scrollTics <= 0)
	{
		if (tics >= ScrollEnd() && secondPic.isValid())
		{
			backgroundTex = secondPic;
		}
		Super::Drawer();
		return;
	}
	int fwidth = tex->GetScaledWidth();
	int fheight = tex->GetScaledHeight();
	double xpos1 = 0, ypos1 = 0, xpos2 = 0, ypos2 = 0;
	// With a delay of 35 and a scroll time of 70, tic 70 gives 0.5. For direction 0 and a width of
	// 320 the first picture then stands at 160 and the second at -160, entering from the left.
	// Directions 1, 2 and 3 move the pictures left, down and up.
	double p = (double(tics) - scrollDelay) / scrollTics;
	switch (scrollDir)
	{
	case 0: xpos1 = p * fwidth; xpos2 = xpos1 - fwidth; break;
	case 1: xpos1 = -p * fwidth; xpos2 = xpos1 + fwidth; break;
	case 2: ypos1 = p * fheight; ypos2 = ypos1 - fheight; break;
	case 3: ypos1 = -p * fheight; ypos2 = ypos1 + fheight; break;
	}
	screen->DrawTexture(tex, xpos1, ypos1, DrawTag_VirtualWidth, fwidth, DrawTag_VirtualHeight, fheight,
		DrawTag_Masked, false, DrawTag_End);
	screen->DrawTexture(tex2, xpos2, ypos2, DrawTag_VirtualWidth, fwidth, DrawTag_VirtualHeight, fheight,
		DrawTag_Masked, false, DrawTag_End);
	screen->FillBorder(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The controller

DIntermissionController::DIntermissionController(FIntermissionDescriptor *desc, bool deleteme, uint8_t state)
{
	currentSequence = desc;
	// When set, the controller must delete the descriptor itself; one found in
	// IntermissionDescriptors is passed with false and stays with that table.
	ownsSequence = deleteme;
	endState = state;
}

// Moves on to the next action that shows a page and returns true once it is set up. False means
// that no page follows or that the title was started, in which case the controller may already be
// gone.
bool DIntermissionController::NextPage()
{
	FTextureID bg;
	bool fill = false;

	if (currentSequence == nullptr ||
		(nextAction >= int(currentSequence->actions.Size()) && currentSequence->link == NAME_None))
	{
		// The old page is kept, so when Ticker's switch has no case for the end state the last
		// page simply stays on screen.
		return false;
	}

	if (pageScreen != nullptr)
	{
		// Fetched before the page is destroyed, for the next page to inherit.
		bg = pageScreen->GetBackground(&fill);
		pageScreen->Destroy();
		pageScreen = nullptr;
	}

	// Links may loop (a cast call repeats itself); a loop of sequences that show no page would
	// never end, so the hops without a page are counted.
	for (unsigned hops = 0; ; hops++)
	{
		while (nextAction < int(currentSequence->actions.Size()))
		{
			FIntermissionAction *action = currentSequence->actions[nextAction++];
			if (action->screenClass == WIPER_ID)
			{
				// A wiper shows no page: it sets the wipe and the loop goes straight on to the
				// next action.
				wipegamestate = static_cast<FIntermissionActionWiper *>(action)->wipeType;
			}
			else if (action->screenClass == TITLE_ID)
			{
				// Starting the title may run a full collection, which frees this controller: after
				// it, nothing here may be touched, and the caller learns of it from the flag.
				Destroy();
				TitleStarted = true;
				D_StartTitle();
				return false;
			}
			else
			{
				DObject *obj = action->screenClass->CreateNew();
				pageScreen = static_cast<DIntermissionScreen *>(obj);
				// The collector works in steps and may have marked the controller already; the
				// barrier keeps it from missing the new page and freeing it.
				GC::WriteBarrier(this, pageScreen);
				pageScreen->SetBackground(bg, fill);
				pageScreen->Init(action, firstPage);
				firstPage = false;
				return true;
			}
		}
		FIntermissionDescriptor **pdesc = IntermissionDescriptors.CheckKey(currentSequence->link);
		// More hops in a row than there are sequences means that one has come round again without
		// showing a page.
		if (pdesc == nullptr || hops > IntermissionDescriptors.CountUsed())
		{
			return false;
		}
		// A sequence that links to itself is about to be used again and must not be deleted.
		if (ownsSequence && *pdesc != currentSequence)
		{
			delete currentSequence;
		}
		ownsSequence = false;
		currentSequence = *pdesc;
		nextAction = 0;
	}
}

bool DIntermissionController::Responder(event_t *ev)
{
	if (pageScreen == nullptr)
	{
		return false;
	}
	// Keys bound to the console or to screenshots pass through to their bindings, except while the
	// page has its own palette in place.
	if (!pageScreen->PaletteChanged() && ev->type == EV_KeyDown)
	{
		const char *cmd = Bindings.GetBind(ev->data1);
		if (cmd != nullptr && (strcasecmp(cmd, "toggleconsole") == 0 || strcasecmp(cmd, "screenshot") == 0))
		{
			return false;
		}
	}
	if (pageScreen->tics <= 1)
	{
		return false;
	}
	int res = pageScreen->Responder(ev);
	if (res == -1 && !advanceSent)
	{
		// The page is not turned here: the request travels as a network command, so that all
		// players can turn it on the same tic. advanceSent keeps further keys from queuing more
		// requests, which would skip pages.
		Net_WriteByte(DEM_INTERNEXT);
		advanceSent = true;
	}
	return res != 0;
}

void DIntermissionController::Ticker()
{
	if (advancePending)
	{
		// The requested advance has arrived, so keys may ask for another.
		advanceSent = false;
	}
	if (pageScreen != nullptr)
	{
		if (pageScreen->Ticker() == -1)
		{
			advancePending = true;
		}
	}
	if (!advancePending)
	{
		return;
	}
	advancePending = false;
	// A go-to-title page destroys the controller itself; nothing is left to end then.
	TitleStarted = false;
	if (NextPage() || TitleStarted)
	{
		return;
	}
	switch (endState)
	{
	case FSTATE_ChangingLevel:
		gameaction = ga_worlddone;
		Destroy();
		break;

	case FSTATE_InLevel:
		if (level.Music.IsNotEmpty())
		{
			S_ChangeMusic(level.Music, level.musicorder, true, false);
		}
		gamestate = GS_LEVEL;
		wipegamestate = GS_LEVEL;
		viewactive = true;
		Destroy();
		// A conversation that started the slideshow goes on where it left off.
		P_ResumeConversation();
		break;

	default:
		break;
	}
}

void DIntermissionController::Drawer()
{
	if (pageScreen != nullptr)
	{
		pageScreen->Drawer();
	}
}

void DIntermissionController::Destroy()
{
	if (pageScreen != nullptr)
	{
		pageScreen->Destroy();
		pageScreen = nullptr;
	}
	if (ownsSequence)
	{
		delete currentSequence;
	}
	ownsSequence = false;
	currentSequence = nullptr;
	// Cleared only if it still points here, so destroying an older controller cannot drop a newer
	// one.
	if (CurrentIntermission == this)
	{
		CurrentIntermission = nullptr;
	}
	Super::Destroy();
}

// ---------------------------------------------------------------------------------------------
// Entry points

void F_StartIntermission(FIntermissionDescriptor *desc, bool deleteme, uint8_t state)
{
	static bool rooted;
	if (!rooted)
	{
		GC::AddRootMarker(GC::ROOT_CurrentIntermission, MarkCurrentIntermission);
		rooted = true;
	}
	if (DIntermissionController::CurrentIntermission != nullptr)
	{
		// The old controller goes first, so that its page restores the palette and the menu before
		// the new page may change them.
		DIntermissionController::CurrentIntermission->Destroy();
	}
	V_SetBlend(0, 0, 0, 0);
	S_StopAllChannels();
	gameaction = ga_nothing;
	gamestate = GS_FINALE;
	if (state == FSTATE_InLevel)
	{
		wipegamestate = GS_FINALE;
	}
	viewactive = false;
	automapactive = false;
	DIntermissionController *ctl = new DIntermissionController(desc, deleteme, state);
	// Set before NextPage, which may destroy the controller on a go-to-title action; Destroy then
	// clears this pointer. For the same reason ctl is not used after that call.
	DIntermissionController::CurrentIntermission = ctl;
	GC::WriteBarrier(ctl);
	if (!ctl->NextPage())
	{
		wipegamestate = GS_FINALE;
	}
}

void F_StartIntermission(FName seq, uint8_t state)
{
	// An unknown name changes nothing, and the game carries on in its present state.
	FIntermissionDescriptor **pdesc = IntermissionDescriptors.CheckKey(seq);
	if (pdesc != nullptr)
	{
		F_StartIntermission(*pdesc, false, state);
	}
}

bool F_Responder(event_t *ev)
{
	if (DIntermissionController::CurrentIntermission != nullptr)
	{
		return DIntermissionController::CurrentIntermission->Responder(ev);
	}
	return false;
}

void F_Ticker()
{
	if (DIntermissionController::CurrentIntermission != nullptr)
	{
		DIntermissionController::CurrentIntermission->Ticker();
	}
}

void F_Drawer()
{
	if (DIntermissionController::CurrentIntermission != nullptr)
	{
		DIntermissionController::CurrentIntermission->Drawer();
	}
}

void F_EndFinale()
{
	if (DIntermissionController::CurrentIntermission != nullptr)
	{
		DIntermissionController::CurrentIntermission->Destroy();
		DIntermissionController::CurrentIntermission = nullptr;
	}
}

void F_AdvanceIntermission()
{
	if (DIntermissionController::CurrentIntermission != nullptr)
	{
		// Only the request is noted; the page turns in the controller's next Ticker call.
		DIntermissionController::CurrentIntermission->advancePending = true;
	}
}
