// The MAPINFO side of intermissions: the "intermission" blocks, the end-of-game keywords of a
// map's exit, the "endgame" block, and the one-page finale made from a cluster's text.
// Intermission blocks exist only in the new syntax, so their separators are always required.
#include <string.h>
#include <strings.h>

#include "intermission.h"
#include "g_mapinfo.h"
#include "gamedef.h"
#include "m_clampint.h"
#include "v_font.h"
#include "w_wad.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "qstring.h"
#include "sc_man.h"
#include "tarray.h"
#include "tmap.h"

// Script text becomes page lists here: an intermission block or an endgame block builds a
// descriptor full of actions, and this map keeps it under the name that callers pass around. The
// parser picks the action type from the page's keyword, then feeds it one key at a time; a derived
// ParseKey tries its own keys and hands the rest to the base. End-of-game keywords yield just a
// name, either of a sequence made on the spot or of a fixed one looked up later. A cluster's text
// page bypasses the map: its descriptor goes straight to F_StartIntermission, which also takes
// over deleting it.
FIntermissionDescriptorList IntermissionDescriptors;

void ReplaceIntermission(FName intname, FIntermissionDescriptor *desc)
{
	// The map stores plain pointers but owns the descriptors, so the old one has to be freed
	// before its slot is overwritten. Storing the same descriptor again is harmless, because the
	// comparison keeps it from being deleted while still in use.
	FIntermissionDescriptor **pDesc = IntermissionDescriptors.CheckKey(intname);
	if (pDesc != nullptr && *pDesc != desc)
	{
		delete *pDesc;
	}
	IntermissionDescriptors[intname] = desc;
}

void DeinitIntermissions()
{
	FIntermissionDescriptorList::Iterator it(IntermissionDescriptors);
	FIntermissionDescriptorList::Pair *pair;
	while (it.NextPair(pair))
	{
		// Clearing the map drops only the pointers, so each descriptor is deleted first; that in
		// turn deletes its actions through their virtual destructor.
		delete pair->Value;
		pair->Value = nullptr;
	}
	IntermissionDescriptors.Clear();
}

FName MakeEndPic(const char *string)
{
	FString seqname;
	// The name depends on the picture alone: "CREDIT" gives "@EndPic_CREDIT". Asking for the same
	// picture again replaces the earlier descriptor with an equal one instead of adding an entry.
	seqname << "@EndPic_" << string;
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *action = new FIntermissionAction;
	action->background = string;
	desc->actions.Push(action);
	FName name(seqname.GetChars());
	ReplaceIntermission(name, desc);
	return name;
}

// ---------------------------------------------------------------------------------------------
// Page keys

FIntermissionAction::FIntermissionAction()
{
	// The class stored here ties a definition to the screen that shows it. Derived constructors
	// run after this one and overwrite it with their own class.
	screenClass = RUNTIME_CLASS(DIntermissionScreen);
}

FIntermissionActionFader::FIntermissionActionFader()
{
	screenClass = RUNTIME_CLASS(DIntermissionScreenFader);
}

FIntermissionActionWiper::FIntermissionActionWiper()
{
	// A wipe has no screen object, so it carries a marker that is not a real class pointer and
	// must be compared against, never dereferenced.
	screenClass = WIPER_ID;
}

FIntermissionActionTextscreen::FIntermissionActionTextscreen()
{
	screenClass = RUNTIME_CLASS(DIntermissionScreenText);
}

FIntermissionActionCast::FIntermissionActionCast()
{
	screenClass = RUNTIME_CLASS(DIntermissionScreenCast);
}

FIntermissionActionScroller::FIntermissionActionScroller()
{
	screenClass = RUNTIME_CLASS(DIntermissionScreenScroller);
}

// A duration: seconds, or a minus sign and whole tics. Zero is no duration at all, which the page
// takes as "until a key"; it is said so, since a zero is more likely a slip than a wish.
static int ParseTime(FScanner &sc)
{
	int tics;
	// The minus sign may arrive as a token of its own or as the start of the number, and both
	// forms must mean tics. "-70" gives 70 either way: here through IntValue, below by negating
	// FloatValue. Without a sign, 2 gives 2 * TICRATE.
	if (sc.CheckString("-"))
	{
		sc.MustGetNumber();
		tics = sc.IntValue;
	}
	else
	{
		sc.MustGetFloat();
		// Times beyond what a tic counter holds are clamped: they mean "for ever" anyway.
		double t = sc.TokenText[0] == '-' ? -sc.FloatValue : sc.FloatValue * TICRATE;
		tics = ClampToInt(t, -0x7fffffff, 0x7fffffff);
	}
	if (tics == 0)
	{
		sc.ScriptMessage("A time of 0 lasts until a key is pressed\n");
	}
	return tics;
}

static void MustAssign(FScanner &sc)
{
	sc.MustGetStringName("=");
}

static void MustComma(FScanner &sc)
{
	sc.MustGetStringName(",");
}

bool FIntermissionAction::ParseKey(FScanner &sc)
{
	// On entry the key is the scanner's current token. A false return has read nothing further,
	// which lets a derived ParseKey try its own keys first and lets the caller still print the
	// unknown key from TokenText.
	if (sc.Compare("music"))
	{
		MustAssign(sc);
		sc.MustGetString();
		music = sc.TokenText;
		// A repeated key replaces the whole setting, so an order number from an earlier "music"
		// line does not stick to the new music.
		musicOrder = 0;
		if (sc.CheckString(","))
		{
			sc.MustGetNumber();
			musicOrder = sc.IntValue;
		}
		return true;
	}
	else if (sc.Compare("cdmusic"))
	{
		MustAssign(sc);
		sc.MustGetNumber();
		cdTrack = sc.IntValue;
		cdId = 0;
		if (sc.CheckString(","))
		{
			sc.MustGetNumber();
			cdId = sc.IntValue;
		}
		return true;
	}
	else if (sc.Compare("Time"))
	{
		MustAssign(sc);
		duration = ParseTime(sc);
		return true;
	}
	else if (sc.Compare("Background"))
	{
		MustAssign(sc);
		sc.MustGetString();
		background = sc.TokenText;
		// The fill flag starts over with each background. The palette can only follow an explicit
		// fill number, as in "PIC, 0, PAL".
		flatFill = false;
		if (sc.CheckString(","))
		{
			sc.MustGetNumber();
			flatFill = sc.IntValue != 0;
			if (sc.CheckString(","))
			{
				sc.MustGetString();
				palette = sc.TokenText;
			}
		}
		return true;
	}
	else if (sc.Compare("Sound"))
	{
		MustAssign(sc);
		sc.MustGetString();
		sound = sc.TokenText;
		return true;
	}
	else if (sc.Compare("Draw") || sc.Compare("DrawConditional"))
	{
		// This has to be settled before anything else is read, since Compare looks at the current
		// token and the next read replaces it.
		bool conditional = sc.Compare("DrawConditional");
		// The patch is filled in place inside the array. The reference stays valid because nothing
		// below adds another overlay; with "Draw" the condition keeps its default None.
		FIntermissionPatch &pat = overlays[overlays.Reserve(1)];
		MustAssign(sc);
		if (conditional)
		{
			sc.MustGetString();
			pat.condition = sc.TokenText;
			MustComma(sc);
		}
		sc.MustGetString();
		pat.picture = sc.TokenText;
		MustComma(sc);
		sc.MustGetNumber();
		pat.x = sc.IntValue;
		MustComma(sc);
		sc.MustGetNumber();
		pat.y = sc.IntValue;
		return true;
	}
	return false;
}

bool FIntermissionActionFader::ParseKey(FScanner &sc)
{
	if (sc.Compare("FadeType"))
	{
		MustAssign(sc);
		sc.MustGetString();
		// Any other word leaves the fade type as it was, which is a fade in unless an earlier key
		// changed it; the key still counts as read.
		if (sc.Compare("FadeIn")) fadeType = 0;
		else if (sc.Compare("FadeOut")) fadeType = 1;
		return true;
	}
	return FIntermissionAction::ParseKey(sc);
}

bool FIntermissionActionWiper::ParseKey(FScanner &sc)
{
	if (sc.Compare("WipeType"))
	{
		MustAssign(sc);
		sc.MustGetString();
		if (sc.Compare("Crossfade")) wipeType = -2;
		else if (sc.Compare("Melt")) wipeType = -4;
		else if (sc.Compare("Burn")) wipeType = -3;
		else if (sc.Compare("Default")) wipeType = -1;
		return true;
	}
	return FIntermissionAction::ParseKey(sc);
}

bool FIntermissionActionTextscreen::ParseKey(FScanner &sc)
{
	if (sc.Compare("Position"))
	{
		MustAssign(sc);
		sc.MustGetNumber();
		textX = sc.IntValue;
		MustComma(sc);
		sc.MustGetNumber();
		textY = sc.IntValue;
		return true;
	}
	else if (sc.Compare("TextLump"))
	{
		MustAssign(sc);
		sc.MustGetString();
		int lump = Wads.CheckNumForFullName(sc.TokenText, true);
		if (lump >= 0)
		{
			text = Wads.ReadLump(lump).GetString();
		}
		else
		{
			// The message becomes the page's text, so a missing lump still leaves a page to show.
			text.Format("Unknown text lump '%s'", sc.TokenText);
			// Only an add-on's own definitions are worth a message: the engine's and the game's
			// name lumps that some editions lack.
			if (sc.LumpNumber < 0 || Wads.GetLumpFile(sc.LumpNumber) > Wads.GetIwadNum())
			{
				sc.ScriptMessage("Unknown text lump '%s'", sc.TokenText);
			}
		}
		return true;
	}
	else if (sc.Compare("Text"))
	{
		MustAssign(sc);
		do
		{
			sc.MustGetString();
			// Lines are appended, each with its own newline: "A", "B" becomes "A\nB\n". A second
			// Text key therefore continues the text, whereas TextLump replaces it.
			text << sc.TokenText << '\n';
		} while (sc.CheckString(","));
		return true;
	}
	else if (sc.Compare("TextColor"))
	{
		MustAssign(sc);
		sc.MustGetString();
		textColor = V_FindFontColor(FName(sc.TokenText));
		return true;
	}
	else if (sc.Compare("TextDelay"))
	{
		MustAssign(sc);
		textDelay = ParseTime(sc);
		return true;
	}
	else if (sc.Compare("textspeed"))
	{
		MustAssign(sc);
		sc.MustGetNumber();
		textSpeed = sc.IntValue;
		return true;
	}
	return FIntermissionAction::ParseKey(sc);
}

bool FIntermissionActionCast::ParseKey(FScanner &sc)
{
	if (sc.Compare("CastName"))
	{
		MustAssign(sc);
		sc.MustGetString();
		castName = sc.TokenText;
		return true;
	}
	else if (sc.Compare("CastClass"))
	{
		MustAssign(sc);
		sc.MustGetString();
		castClass = sc.TokenText;
		return true;
	}
	else if (sc.Compare("AttackSound"))
	{
		FCastSound &s = castSounds[castSounds.Reserve(1)];
		MustAssign(sc);
		sc.MustGetString();
		// The kind is taken from the current token, so it must be stored before the frame number
		// is read. Words other than Missile and Melee get 255, which counts as melee like any
		// nonzero value.
		s.sequence = sc.Compare("Missile") ? 0 : sc.Compare("Melee") ? 1 : 255;
		MustComma(sc);
		sc.MustGetNumber();
		// A cut to eight bits would make 256 the attack's first frame; past the ends the index
		// saturates instead, and says so.
		int index = ClampToInt(sc.IntValue, 0, 255);
		if (index != sc.IntValue)
		{
			sc.ScriptMessage("Attack sound frame %d is outside 0 to 255; %d is used\n", sc.IntValue, index);
		}
		s.index = uint8_t(index);
		MustComma(sc);
		sc.MustGetString();
		s.sound = sc.TokenText;
		return true;
	}
	return FIntermissionAction::ParseKey(sc);
}

bool FIntermissionActionScroller::ParseKey(FScanner &sc)
{
	if (sc.Compare("ScrollDirection"))
	{
		MustAssign(sc);
		sc.MustGetString();
		if (sc.Compare("Left")) scrollDirection = 0;
		else if (sc.Compare("Right")) scrollDirection = 1;
		else if (sc.Compare("Up")) scrollDirection = 2;
		else if (sc.Compare("Down")) scrollDirection = 3;
		return true;
	}
	else if (sc.Compare("InitialDelay"))
	{
		MustAssign(sc);
		initialDelay = ParseTime(sc);
		return true;
	}
	else if (sc.Compare("ScrollTime"))
	{
		MustAssign(sc);
		scrollTime = ParseTime(sc);
		return true;
	}
	else if (sc.Compare("Background2"))
	{
		MustAssign(sc);
		sc.MustGetString();
		background2 = sc.TokenText;
		return true;
	}
	return FIntermissionAction::ParseKey(sc);
}

// ---------------------------------------------------------------------------------------------
// Blocks

bool FMapInfoParser::ParseIntermissionAction(FIntermissionDescriptor *desc)
{
	// Reads one entry of an intermission block. Most keywords create an action and share the key
	// loop at the end; Link and unknown types return early because they add no page.
	FIntermissionAction *ac = nullptr;

	sc.MustGetString();
	if (sc.Compare("image"))
	{
		ac = new FIntermissionAction;
	}
	else if (sc.Compare("scroller"))
	{
		ac = new FIntermissionActionScroller;
	}
	else if (sc.Compare("cast"))
	{
		ac = new FIntermissionActionCast;
	}
	else if (sc.Compare("Fader"))
	{
		ac = new FIntermissionActionFader;
	}
	else if (sc.Compare("Wiper"))
	{
		ac = new FIntermissionActionWiper;
	}
	else if (sc.Compare("TextScreen"))
	{
		ac = new FIntermissionActionTextscreen;
	}
	else if (sc.Compare("GotoTitle"))
	{
		ac = new FIntermissionAction;
		// Going to the title needs no screen, so an ordinary action carries the marker instead. It
		// is still followed by a braced block, which may be empty.
		ac->screenClass = TITLE_ID;
	}
	else if (sc.Compare("Link"))
	{
		sc.MustGetStringName("=");
		sc.MustGetString();
		// The link belongs to the whole sequence, not to a page, so its position among the pages
		// does not matter and the last one given wins.
		desc->link = sc.TokenText;
		return true;
	}
	else
	{
		sc.ScriptMessage("Unknown intermission type '%s'", sc.TokenText);
		SkipBracedBlock("intermission");
		return true;
	}

	// The action goes into the descriptor first, so a script error below cannot leak it.
	desc->actions.Push(ac);
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (!ac->ParseKey(sc))
		{
			sc.ScriptMessage("Unknown key name '%s'\n", sc.TokenText);
			SkipToNext();
		}
	}
	return true;
}

void FMapInfoParser::ParseIntermission()
{
	sc.SetCMode(true);
	sc.MustGetString();
	FName intname = sc.TokenText;
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	// The descriptor is registered while still empty, so the map already owns it if a script error
	// ends the parsing. A sequence defined earlier under this name is dropped whole; its pages are
	// not merged with the new ones.
	ReplaceIntermission(intname, desc);
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		ParseIntermissionAction(desc);
	}
}

// The "endgame" block: one picture, a scroll of two, or the cast call of the second release.
FName FMapInfoParser::ParseEndGame()
{
	// Properties are gathered first and the page is built after the closing brace, so they may
	// come in any order. When several kinds are given, the last one decides.
	enum { END_Undefined, END_Pic, END_HScroll, END_VScroll, END_Cast };
	// The counter lives across calls, so every block gets a name of its own: "@EndSequence_0_",
	// then "@EndSequence_1_".
	static int generated;
	int kind = END_Undefined;
	FString pic1, pic2, music;
	bool looping = true;
	bool linked = false;

	sc.MustGetStringName("{");
	if (format_type == FMT_New)
	{
		sc.SetCMode(true);
	}
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.Compare("pic"))
		{
			ParseAssign();
			sc.MustGetString();
			kind = END_Pic;
			pic1 = sc.TokenText;
		}
		else if (sc.Compare("hscroll"))
		{
			ParseAssign();
			kind = END_HScroll;
			sc.MustGetString();
			pic1 = sc.TokenText;
			ParseComma();
			sc.MustGetString();
			pic2 = sc.TokenText;
			if (CheckNumber())
			{
				linked = sc.IntValue != 0;
			}
		}
		else if (sc.Compare("vscroll"))
		{
			ParseAssign();
			kind = END_VScroll;
			sc.MustGetString();
			pic1 = sc.TokenText;
			ParseComma();
			sc.MustGetString();
			pic2 = sc.TokenText;
		}
		else if (sc.Compare("cast"))
		{
			kind = END_Cast;
			// A picture named before "cast" is kept as the background; the language string is only
			// the fallback.
			if (pic1.IsEmpty())
			{
				pic1 = "$bgcastcall";
			}
		}
		else if (sc.Compare("music"))
		{
			ParseAssign();
			sc.MustGetString();
			music = sc.TokenText;
			if (CheckNumber())
			{
				looping = sc.IntValue != 0;
			}
		}
		else if (format_type == FMT_New)
		{
			sc.ScriptMessage("Unknown property '%s' found in endgame definition\n", sc.TokenText);
			SkipToNext();
		}
		else
		{
			sc.ScriptError("Unknown property '%s' found in endgame definition\n", sc.TokenText);
		}
	}

	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	FIntermissionAction *page;
	switch (kind)
	{
	case END_Pic:
		page = new FIntermissionAction;
		break;

	case END_HScroll:
	{
		FIntermissionActionScroller *s = new FIntermissionActionScroller;
		s->background2 = pic2;
		s->scrollDirection = 0;
		// These are tics: the scroll ends at 230 + 640 = 870, which leaves 260 of the 1130 for the
		// second picture alone.
		s->initialDelay = 230;
		s->scrollTime = 640;
		s->duration = 1130;
		if (linked)
		{
			desc->link = "TheEnd";
		}
		page = s;
		break;
	}

	case END_VScroll:
	{
		FIntermissionActionScroller *s = new FIntermissionActionScroller;
		s->background2 = pic2;
		s->scrollDirection = 2;
		s->initialDelay = 70;
		s->scrollTime = 600;
		// The duration stays 0 here, so unlike the horizontal scroll this page waits for a key.
		page = s;
		break;
	}

	case END_Cast:
		page = new FIntermissionAction;
		// The picture page lasts a single tic; the cast call itself is the sequence named by the
		// link.
		page->duration = 1;
		desc->link = "Tolm2Cast";
		break;

	default:
		// The descriptor is not in the map yet, so nothing else would free it. ScriptError does
		// not return, which is why page is always set after the switch.
		delete desc;
		sc.ScriptError("Endgame type was not defined");
	}
	page->background = pic1;
	page->music = music;
	page->musicLooping = looping;
	desc->actions.Push(page);

	FString seq;
	seq.Format("@EndSequence_%d_", generated++);
	FName name(seq.GetChars());
	ReplaceIntermission(name, desc);
	return name;
}

// The end sequence a next-map value names, or None for an ordinary map name (which is left for
// the caller to read).
FName FMapInfoParser::CheckEndSequence()
{
	// CheckString consumes a token only when the whole of it matches, so "EndGame1" passes the
	// "endgame" test untouched and reaches the prefix test at the end.
	const char *seqname = nullptr;

	if (sc.CheckString("endgame"))
	{
		if (sc.CheckString("{"))
		{
			// ParseEndGame insists on reading the opening brace itself, so it is put back.
			sc.UnGet();
			return ParseEndGame();
		}
		seqname = "Inter_Pic3";
	}
	else if (sc.CheckString("endpic"))
	{
		ParseComma();
		sc.MustGetString();
		return MakeEndPic(sc.TokenText);
	}
	else if (sc.CheckString("endbunny")) seqname = "Inter_Bunny";
	else if (sc.CheckString("endcast")) seqname = "Inter_Cast";
	else if (sc.CheckString("enddemon")) seqname = "Inter_Demonscroll";
	else if (sc.CheckString("endchess")) seqname = "Inter_Chess";
	else if (sc.CheckString("endunderwater")) seqname = "Inter_Underwater";
	else if (sc.CheckString("endbuykestel")) seqname = "Inter_BuyKestel";
	else if (sc.CheckString("endtitle")) seqname = "Inter_Titlescreen";
	else if (sc.CheckString("endsequence"))
	{
		ParseComma();
		sc.MustGetString();
		// The name is returned without a lookup, so the sequence may be defined later in the
		// scripts.
		return FName(sc.TokenText);
	}
	else if (sc.GetString())
	{
		if (strncasecmp(sc.TokenText, "EndGame", 7) == 0)
		{
			// The eighth character counts as written: "EndGamec" is no cast call.
			switch (sc.TokenText[7])
			{
			case '1': seqname = "Inter_Pic1"; break;
			case '2': seqname = "Inter_Pic2"; break;
			case '3': seqname = "Inter_Bunny"; break;
			case 'C': seqname = "Inter_Cast"; break;
			case 'S': seqname = "Inter_Kestel"; break;
			case 'W': seqname = "Inter_Underwater"; break;
			default: seqname = "Inter_Pic3"; break;
			}
		}
		else
		{
			// The token is an ordinary map name; it goes back so the caller can read it after
			// getting None.
			sc.UnGet();
		}
	}
	return seqname != nullptr ? FName(seqname) : FName(NAME_None);
}

// ---------------------------------------------------------------------------------------------
// Cluster finales

void F_StartFinale(const char *music, int musicorder, int cdtrack, unsigned int cdid, const char *flat,
	const char *text, int textInLump, int finalePic, int lookupText, bool ending, FName endsequence)
{
	// The chess ending never shows the cluster text: it falls through to the second branch, which
	// starts the end sequence directly. With no text and no ending, nothing starts at all.
	if (text != nullptr && *text != 0 && endsequence != NAME_Inter_Chess)
	{
		FIntermissionActionTextscreen *textscreen = new FIntermissionActionTextscreen;
		// A lump takes precedence over a language lookup when both flags are set.
		if (textInLump)
		{
			int lump = Wads.CheckNumForFullName(text, true);
			if (lump >= 0)
			{
				textscreen->text = Wads.ReadLump(lump).GetString();
			}
			else
			{
				textscreen->text.Format("Unknown text lump '%s'", text);
			}
		}
		else if (!lookupText)
		{
			textscreen->text = text;
		}
		else
		{
			// The leading '$' marks a language string, so "E1TEXT" is stored as "$E1TEXT" and not
			// resolved here.
			textscreen->text << '$' << text;
		}
		textscreen->textDelay = 10;
		if (flat != nullptr && *flat != 0)
		{
			textscreen->background = flat;
		}
		else
		{
			// The null texture: a black page.
			textscreen->background = "-";
		}
		// A finale picture is shown once as a whole, while a flat is tiled over the screen.
		textscreen->flatFill = !finalePic;

		if (music != nullptr && *music != 0)
		{
			textscreen->music = music;
			textscreen->musicOrder = musicorder;
		}
		if (cdtrack > 0)
		{
			textscreen->cdTrack = cdtrack;
			textscreen->cdId = cdid;
		}
		FIntermissionDescriptor *desc = new FIntermissionDescriptor;
		desc->actions.Push(textscreen);
		if (ending)
		{
			// The text page comes first, then the wipe, and the link names the end sequence to
			// follow. Without an ending the text page stands alone and the level change goes on.
			desc->link = endsequence;
			FIntermissionActionWiper *wiper = new FIntermissionActionWiper;
			desc->actions.Push(wiper);
		}

		// This descriptor was never put in the map, so the controller must delete it.
		F_StartIntermission(desc, true, ending ? FSTATE_EndingGame : FSTATE_ChangingLevel);
	}
	else if (ending)
	{
		// An unknown name is passed over quietly; CheckKey, unlike indexing, adds no empty entry
		// for it.
		FIntermissionDescriptor **pdesc = IntermissionDescriptors.CheckKey(endsequence);
		if (pdesc != nullptr)
		{
			// The map still owns this descriptor, so the controller must not delete it, or the map
			// would keep a dangling pointer.
			F_StartIntermission(*pdesc, false, FSTATE_EndingGame);
		}
	}
}
