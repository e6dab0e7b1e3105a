// HUD messages: plain, fading out, fading in and out, and typed on character by character.

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "hudmessages.h"

#include "c_cvars.h"
#include "farchive.h"
#include "g_save.h"
#include "m_clampint.h"
#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "qstring.h"

// Breaks a text into lines, counts tics through phases and draws the lines with an alpha or length
// that depends on the phase. Draw settles position and clipping, then calls the virtual DoDraw per
// line, which ends in DrawLine. The fading classes share State and Tics: 3 is typing, 0 fading in,
// 1 holding and 2 fading out, with Tics counted anew in each phase. Their Tick methods run the
// parent's first, because that is what advances Tics. Anything that changes font, width or
// wrapping must go through ResetText, or Lines, NumLines, Width and Height go stale.
EXTERN_CVAR(Int, con_scaletext);

// Next is declared to the object system as an object pointer, so that it knows of the link from
// one message to the following one.
IMPLEMENT_POINTY_CLASS(DHUDMessage)
	DECLARE_POINTER(Next)
END_POINTERS

IMPLEMENT_CLASS(DHUDMessageFadeOut)
IMPLEMENT_CLASS(DHUDMessageFadeInOut)
IMPLEMENT_CLASS(DHUDMessageTypeOnFadeOut)

// A copy of at most HUDMSG_MAX_TEXT bytes of the text; null becomes empty. A colour escape cut
// in half at the end is dropped with it.
static char *CopyMessageText(const char *text)
{
	if (text == nullptr) text = "";
	size_t len = strnlen(text, HUDMSG_MAX_TEXT);
	// Only a text that fills the limit can have been cut. An escape in either of the last two
	// bytes moves the end back to it: with a limit of 100, one at index 98 leaves 98 bytes.
	if (len == HUDMSG_MAX_TEXT)
	{
		size_t esc = len >= 2 ? len - 2 : 0;
		for (size_t i = esc; i < len; ++i)
		{
			if (text[i] == TEXTCOLOR_ESCAPE) len = i;
		}
	}
	char *copy = new char[len + 1];
	memcpy(copy, text, len);
	copy[len] = 0;
	return copy;
}

// Seconds to tics, truncated, without overflow for huge or odd values from scripts. A negative
// time stays negative, so that its phase ends on the first tic (a hold of 0 would keep the message
// forever); its floor leaves room for the phase arithmetic, which subtracts it from Tics.
static int SecondsToTics(float seconds)
{
	return ClampToInt(double(seconds) * 35.0, INT32_MIN / 4, INT32_MAX);
}

static int ScreenWidth()
{
	// The fallback lets a message be built and its lines broken before there is a screen.
	return screen != nullptr ? screen->GetWidth() : 320;
}

//==========================================================================
//
// DHUDMessage
//
//==========================================================================

DHUDMessage::DHUDMessage()
{
	// Used when a saved message is recreated. Serialize and the destructor both delete this
	// pointer, so it has to be null before either runs.
	SourceText = nullptr;
}

// A HUD size selects positions in HUD units; if either dimension is 0 both are stored as 0 and
// positions are fractions of the screen. The other methods therefore test HUDWidth alone to tell
// the two modes apart.
DHUDMessage::DHUDMessage(FFont *font, const char *text, float x, float y, int hudwidth, int hudheight,
	EColorRange textColor, float holdTime)
{
	if (hudwidth != 0 && hudheight != 0)
	{
		HUDWidth = hudwidth;
		HUDHeight = hudheight;
		// The first decimal of x chooses the alignment; its bit 4 asks for centred lines.
		float ipart = truncf(x);
		float fpart = x - ipart;
		// Adding 0.5 absorbs float error: 160.4 leaves about 0.39999, which becomes digit 4 rather
		// than 3. Bit 4 goes into CenterX and is removed from Left, so 160.4 is stored as 160.0, a
		// centred block with centred lines.
		int digit = int(fabsf(fpart) * 10.f + 0.5f);
		CenterX = (digit & 4) != 0;
		Left = x > 0 ? ipart + (digit & 3) / 10.f : ipart - (digit & 3) / 10.f;
	}
	else
	{
		HUDWidth = HUDHeight = 0;
		// In fraction mode centring is asked for by going past 1: 1.5 becomes 0.5 and -1.25
		// becomes -0.25, both with CenterX set. Beyond 2 in either direction the message simply
		// goes to the middle.
		if (fabsf(x) > 2.f)
		{
			Left = 0.5f;
			CenterX = true;
		}
		else
		{
			Left = x < -1.f ? x + 1.f : x > 1.f ? x - 1.f : x;
			CenterX = fabsf(x) > 1.f;
		}
	}
	Top = y;
	NoWrap = false;
	ClipX = ClipY = ClipWidth = ClipHeight = 0;
	WrapWidth = 0;
	HandleAspect = true;
	Next = nullptr;
	Lines = nullptr;
	HoldTics = SecondsToTics(holdTime);
	Tics = 0;
	State = 0;
	TextColor = textColor;
	Font = font;
	SourceText = CopyMessageText(text);
	Visibility = 0;
	RenderStyle = STYLE_Translucent;
	Alpha = FRACUNIT;
	// Comes last because breaking the lines needs the font, HUD size and wrapping fields set
	// above.
	ResetText(SourceText);
}

DHUDMessage::~DHUDMessage()
{
	V_FreeBrokenLines(Lines);
	Lines = nullptr;
	delete[] SourceText;
	SourceText = nullptr;
}

// Frees the text and lines at once instead of waiting for the destructor. The pointers are cleared
// because the destructor frees the same two and would otherwise do so twice.
void DHUDMessage::Destroy()
{
	V_FreeBrokenLines(Lines);
	Lines = nullptr;
	delete[] SourceText;
	SourceText = nullptr;
	if (screen != nullptr)
	{
		V_SetBorderNeedRefresh();
	}
	Super::Destroy();
}

// The order of the fields is the save format, so it must stay the same for storing and loading.
// Fields added later are guarded by SaveVersion, and older saves get the values the constructor
// would set.
void DHUDMessage::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE color = BYTE(TextColor);
	arc << Left << Top << CenterX << HoldTics << Tics << State << color << Id;
	if (arc.IsLoading())
	{
		// A colour outside the table draws untranslated.
		TextColor = color < NumTextColors ? EColorRange(color) : CR_UNTRANSLATED;
		delete[] SourceText;
		SourceText = nullptr;
		FString text;
		arc << text;
		SourceText = CopyMessageText(text.GetChars());
	}
	else
	{
		FString text = SourceText != nullptr ? SourceText : "";
		arc << text;
	}
	SerializeFFontPtr(arc, Font);
	if (arc.IsStoring())
	{
		arc << Next;
	}
	else
	{
		Next = ReadReference(arc);
	}
	arc << HUDWidth << HUDHeight;
	if (SaveVersion >= 3960)
	{
		arc << NoWrap << ClipX << ClipY << ClipWidth << ClipHeight << WrapWidth;
	}
	else
	{
		NoWrap = false;
		ClipX = ClipY = ClipWidth = ClipHeight = WrapWidth = 0;
	}
	if (SaveVersion >= 4525)
	{
		arc << HandleAspect;
	}
	else
	{
		HandleAspect = true;
	}
	// Lines are not saved but broken again for the current screen. This has to wait until the
	// font, HUD size, NoWrap and WrapWidth are read, since ResetText uses all of them.
	if (arc.IsLoading())
	{
		Lines = nullptr;
		if (Font == nullptr) Font = SmallFont;
		ResetText(SourceText);
	}
	if (SaveVersion >= 3821)
	{
		arc << Visibility;
	}
	else
	{
		Visibility = 0;
	}
	if (SaveVersion >= 3824)
	{
		arc << RenderStyle << Alpha;
	}
	else
	{
		RenderStyle = STYLE_Translucent;
		Alpha = FRACUNIT;
	}
}

// Reads a link to another message and turns anything unusable into null: no object, the all-ones
// pointer, an object already marked for destruction, or one of another class. The cast at the end
// relies on these checks.
DHUDMessage *DHUDMessage::ReadReference(FArchive &arc)
{
	DObject *object = nullptr;
	arc.SerializeObject(object, RUNTIME_CLASS(DHUDMessage));
	if (object == nullptr || object == reinterpret_cast<DObject *>(~uintptr_t(0)) ||
		(object->ObjectFlags & OF_EuthanizeMe) || !object->IsKindOf(RUNTIME_CLASS(DHUDMessage)))
	{
		return nullptr;
	}
	return static_cast<DHUDMessage *>(object);
}

void DHUDMessage::SetClipRect(int x, int y, int width, int height, bool aspect)
{
	ClipX = x;
	ClipY = y;
	ClipWidth = width;
	ClipHeight = height;
	HandleAspect = aspect;
}

void DHUDMessage::SetWrapWidth(int wrap)
{
	// A width of 0 means the HUD width. The value matters only with a HUD size; in fraction mode
	// the wrapping follows the screen.
	WrapWidth = wrap;
	ResetText(SourceText);
}

void DHUDMessage::SetNoWrap(bool nowrap)
{
	NoWrap = nowrap;
	ResetText(SourceText);
}

void DHUDMessage::ScreenSizeChanged()
{
	// With a HUD size the wrapping does not depend on the screen, so only fraction mode needs its
	// lines broken again.
	if (HUDWidth == 0)
	{
		ResetText(SourceText);
	}
}

// Picks the wrap width in the units the text will be laid out in, then rebuilds the lines. A
// con_scaletext of 2 or more halves the screen and 1 divides it by CleanXfac, matching the scaling
// in Draw: 640 pixels with CleanXfac 2 wrap at 320.
void DHUDMessage::ResetText(const char *text)
{
	int width;
	if (HUDWidth != 0)
	{
		width = WrapWidth != 0 ? WrapWidth : HUDWidth;
	}
	else if (con_scaletext >= 2)
	{
		width = ScreenWidth() / 2;
	}
	else if (con_scaletext == 1)
	{
		width = ScreenWidth() / (CleanXfac > 0 ? CleanXfac : 1);
	}
	else
	{
		width = ScreenWidth();
	}
	if (NoWrap)
	{
		width = 2147483647;
	}
	V_FreeBrokenLines(Lines);
	Lines = nullptr;
	// Zeroed before the font check, so that without a font the message counts as having no lines
	// and Draw returns early.
	NumLines = Width = Height = 0;
	if (Font == nullptr)
	{
		return;
	}
	Lines = V_BreakLines(Font, width, text != nullptr ? text : "");
	// The array ends with an entry of negative width. Width becomes that of the widest line and
	// Height the sum of the line heights, both unscaled.
	for (; Lines[NumLines].Width >= 0; ++NumLines)
	{
		Height += Font->GetHeight();
		if (Lines[NumLines].Width > Width) Width = Lines[NumLines].Width;
	}
}

// Returns true once the message is over. A hold of 0 tics never ends it here.
bool DHUDMessage::Tick()
{
	Tics++;
	return HoldTics != 0 && Tics >= HoldTics;
}

void DHUDMessage::DrawSetup()
{
}

// The integer part and the alignment digit of a position in HUD units.
static void SplitHUDPosition(float v, int &ipart, int &digit)
{
	float i = truncf(v);
	ipart = ClampToInt(i);
	digit = ClampToInt(fabsf(v - i) * 10.f + 0.5f);
}

void DHUDMessage::Draw(int bottom, int visibility)
{
	// A bit shared by the two masks hides the message for this pass.
	if ((Visibility & visibility) != 0 || screen == nullptr || NumLines <= 0)
	{
		return;
	}
	DrawSetup();

	int screen_width = screen->GetWidth();
	int screen_height = screen->GetHeight();
	int xscale, yscale;
	bool clean;
	if (HUDWidth == 0 && con_scaletext == 1)
	{
		clean = true;
		xscale = CleanXfac;
		yscale = CleanYfac;
	}
	else
	{
		xscale = yscale = 1;
		clean = false;
		if (HUDWidth == 0 && con_scaletext > 1)
		{
			// The layout is done on a screen half the size, with the bottom halved to match;
			// DrawLine then passes the same halved size as the virtual size.
			screen_width /= 2;
			screen_height /= 2;
			bottom /= 2;
		}
	}

	int x, y;
	if (HUDWidth == 0)
	{
		// Saturated: a position read from a damaged save may be huge or not a number.
		x = Left > 0 ? ClampToInt(float(screen_width - Width * xscale) * Left) : ClampToInt(float(screen_width) * -Left);
		y = Top > 0 ? ClampToInt(float(bottom - Height * yscale) * Top) : ClampToInt(float(bottom) * -Top);
	}
	else
	{
		int digit;
		SplitHUDPosition(Left, x, digit);
		// Digit 0 puts the position at the middle of the block, 2 at its right edge and 1 at its
		// left. The digit of Top works likewise for middle, bottom and top.
		if ((digit & 3) == 0) x -= Width / 2;
		else if ((digit & 3) == 2) x -= Width;
		SplitHUDPosition(Top, y, digit);
		if ((digit & 3) == 0) y -= Height / 2;
		else if ((digit & 3) == 2) y -= Height;
	}

	if (CenterX)
	{
		x += Width * xscale / 2;
	}
	int ystep = Font != nullptr ? Font->GetHeight() * yscale : 0;

	int hudheight;
	if (HUDWidth == 0)
	{
		hudheight = 0;
	}
	else if (HUDHeight < 0)
	{
		// A negative height is taken as the exact virtual height of the whole screen. A positive
		// one covers only the part above bottom and is stretched to match: 200 with a screen of
		// 480 and a bottom of 400 becomes 240.
		hudheight = -HUDHeight;
	}
	else
	{
		hudheight = bottom > 0 ? int(int64_t(HUDHeight) * screen_height / bottom) : HUDHeight;
	}
	// Must come before the line loop, because DrawLine reads the clip edges this stores. A
	// hudheight of 0 marks fraction mode for both.
	CalcClipCoords(hudheight);

	for (int i = 0; i < NumLines; ++i)
	{
		int linex = CenterX && Lines != nullptr ? x - Lines[i].Width * xscale / 2 : x;
		DoDraw(i, linex, y, clean, hudheight);
		y += ystep;
	}
}

void DHUDMessage::CalcClipCoords(int hudheight)
{
	if (screen == nullptr)
	{
		return;
	}
	// With all four at zero no rectangle has been set, and the whole screen is used.
	if ((ClipX | ClipY | ClipWidth | ClipHeight) == 0)
	{
		ClipLeft = ClipTop = 0;
		ClipRight = screen->GetWidth();
		ClipBottom = screen->GetHeight();
	}
	else
	{
		// The canvas's conversion rounded to whole pixels, but kept in doubles to the end and
		// saturated: a script's rectangle in a tiny HUD size can land far past the range of int.
		double x = ClipX, y = ClipY, w = ClipWidth, h = ClipHeight, round = 0;
		// A zero virtual size would divide by zero: leave the rectangle in screen units then.
		if (HUDWidth > 0 && hudheight > 0)
		{
			screen->VirtualToRealCoords(x, y, w, h, HUDWidth, hudheight, false, HandleAspect);
			round = 0.5;
		}
		ClipLeft = ClampToInt(x + round);
		ClipTop = ClampToInt(y + round);
		// The far edges are rounded from the sum, not from a rounded width: x 10.4 and width 5.3
		// give 10 and 16. Rectangles that share an edge so keep sharing it after rounding.
		ClipRight = ClampToInt(x + w + round);
		ClipBottom = ClampToInt(y + h + round);
	}
}

// The one place where text reaches the screen, in one of three scalings that must agree with the
// one Draw used for x and y. The clip edges apply only with a HUD size.
void DHUDMessage::DrawLine(int linenum, int x, int y, bool clean, int hudheight, fixed_t alpha, int length)
{
	if (Lines == nullptr || linenum < 0 || linenum >= NumLines || screen == nullptr)
	{
		return;
	}
	const char *text = Lines[linenum].Text.GetChars();
	if (hudheight != 0)
	{
		screen->DrawText(Font, TextColor, x, y, text, DrawTag_VirtualWidth, HUDWidth, DrawTag_VirtualHeight, hudheight,
			DrawTag_ClipLeft, ClipLeft, DrawTag_ClipRight, ClipRight, DrawTag_ClipTop, ClipTop,
			DrawTag_ClipBottom, ClipBottom, DrawTag_Alpha, alpha, DrawTag_RenderStyle, RenderStyle.AsDWORD,
			DrawTag_TextLength, length, DrawTag_End);
	}
	else if (con_scaletext > 1)
	{
		// The position was worked out in half the screen, edge to edge: no wide-screen bars.
		screen->DrawText(Font, TextColor, x, y, text, DrawTag_VirtualWidth, screen->GetWidth() / 2,
			DrawTag_VirtualHeight, screen->GetHeight() / 2, DrawTag_KeepRatio, true, DrawTag_Alpha, alpha,
			DrawTag_RenderStyle, RenderStyle.AsDWORD, DrawTag_TextLength, length, DrawTag_End);
	}
	else
	{
		screen->DrawText(Font, TextColor, x, y, text, DrawTag_CleanSize, clean, DrawTag_Alpha, alpha,
			DrawTag_RenderStyle, RenderStyle.AsDWORD, DrawTag_TextLength, length, DrawTag_End);
	}
}

void DHUDMessage::DoDraw(int linenum, int x, int y, bool clean, int hudheight)
{
	DrawLine(linenum, x, y, clean, hudheight, Alpha);
}

//==========================================================================
//
// DHUDMessageFadeOut
//
//==========================================================================

DHUDMessageFadeOut::DHUDMessageFadeOut(FFont *font, const char *text, float x, float y, int hudwidth, int hudheight,
	EColorRange textColor, float holdTime, float fadeOutTime)
	: DHUDMessage(font, text, x, y, hudwidth, hudheight, textColor, holdTime)
{
	FadeOutTics = SecondsToTics(fadeOutTime);
	// Starts in the hold, as this class has no earlier phase; the derived constructors overwrite
	// State afterwards.
	State = 1;
}

void DHUDMessageFadeOut::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << FadeOutTics;
}

bool DHUDMessageFadeOut::Tick()
{
	Tics++;
	if (State == 1 && Tics >= HoldTics)
	{
		State = 2;
		// Subtracting instead of zeroing carries any tics past the hold into the fade. In states 0
		// and 3 this method only counts, which leaves those phases to the derived classes.
		Tics -= HoldTics;
	}
	return State == 2 && Tics >= FadeOutTics;
}

void DHUDMessageFadeOut::DoDraw(int linenum, int x, int y, bool clean, int hudheight)
{
	if (State == 2 && FadeOutTics > 0)
	{
		// The remaining share of the fade in fixed point, then multiplied by Alpha. With 7 of 35
		// tics gone it is 28 * 65536 / 35 = 52428, about 0.8. The product is taken in 64 bits
		// because it passes the range of int from 32768 tics on.
		fixed_t trans = fixed_t(int64_t(FadeOutTics - Tics) * FRACUNIT / FadeOutTics);
		DrawLine(linenum, x, y, clean, hudheight, fixed_t((int64_t(trans) * Alpha) >> FRACBITS));
		V_SetBorderNeedRefresh();
	}
	else
	{
		DHUDMessage::DoDraw(linenum, x, y, clean, hudheight);
	}
}

//==========================================================================
//
// DHUDMessageFadeInOut
//
//==========================================================================

DHUDMessageFadeInOut::DHUDMessageFadeInOut(FFont *font, const char *text, float x, float y, int hudwidth,
	int hudheight, EColorRange textColor, float holdTime, float fadeInTime, float fadeOutTime)
	: DHUDMessageFadeOut(font, text, x, y, hudwidth, hudheight, textColor, holdTime, fadeOutTime)
{
	FadeInTics = SecondsToTics(fadeInTime);
	// Without a fade-in the message starts right in the hold phase.
	State = FadeInTics != 0 ? 0 : 1;
}

void DHUDMessageFadeInOut::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << FadeInTics;
}

bool DHUDMessageFadeInOut::Tick()
{
	// The parent's Tick goes first to advance Tics. On the tic that ends the fade-in State becomes
	// 1, and the hold is first tested on the next one.
	if (DHUDMessageFadeOut::Tick())
	{
		return true;
	}
	if (State == 0 && Tics >= FadeInTics)
	{
		State = 1;
		Tics -= FadeInTics;
	}
	return false;
}

void DHUDMessageFadeInOut::DoDraw(int linenum, int x, int y, bool clean, int hudheight)
{
	if (State == 0 && FadeInTics > 0)
	{
		fixed_t trans = fixed_t(int64_t(Tics) * FRACUNIT / FadeInTics);
		DrawLine(linenum, x, y, clean, hudheight, fixed_t((int64_t(trans) * Alpha) >> FRACBITS));
		V_SetBorderNeedRefresh();
	}
	else
	{
		DHUDMessageFadeOut::DoDraw(linenum, x, y, clean, hudheight);
	}
}

//==========================================================================
//
// DHUDMessageTypeOnFadeOut
//
//==========================================================================

DHUDMessageTypeOnFadeOut::DHUDMessageTypeOnFadeOut(FFont *font, const char *text, float x, float y, int hudwidth,
	int hudheight, EColorRange textColor, float typeTime, float holdTime, float fadeOutTime)
	: DHUDMessageFadeOut(font, text, x, y, hudwidth, hudheight, textColor, holdTime, fadeOutTime)
{
	// Held as tics per character: 0.05 seconds gives 1.75.
	TypeOnTime = typeTime * 35.f;
	// Zero, negative or not a number: ten characters a tic.
	if (!(TypeOnTime > 0))
	{
		TypeOnTime = 0.1f;
	}
	CurrLine = 0;
	LineVisible = 0;
	// Line lengths are in bytes and include colour escapes, as LineVisible does.
	LineLen = LineLength(0);
	State = 3;
}

int DHUDMessageTypeOnFadeOut::LineLength(int line) const
{
	return Lines != nullptr && line >= 0 && line < NumLines ? int(Lines[line].Text.Len()) : 0;
}

void DHUDMessageTypeOnFadeOut::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << TypeOnTime << CurrLine << LineVisible << LineLen;
	if (arc.IsLoading())
	{
		// The lines were broken again for this screen: keep the typing inside them.
		if (!(TypeOnTime > 0)) TypeOnTime = 0.1f;
		if (CurrLine < 0) CurrLine = 0;
		if (CurrLine > NumLines) CurrLine = NumLines;
		LineLen = LineLength(CurrLine);
		if (LineVisible < 0) LineVisible = 0;
		if (LineVisible > LineLen + 1) LineVisible = LineLen + 1;
		if (State < 0 || State > 3) State = 2;
	}
}

// The whole number of characters due after t tics (a float division, as the typing speed is).
static int CharactersDue(int tics, float typeontime)
{
	float c = float(tics) / typeontime;
	if (c >= 2147483647.f) return 2147483647;
	if (c <= -2147483647.f) return -2147483647;
	return int(c);
}

bool DHUDMessageTypeOnFadeOut::Tick()
{
	if (DHUDMessageFadeOut::Tick())
	{
		return true;
	}
	if (State == 3)
	{
		// The difference of two running totals, so fractional speeds do not drift. At 1.75 tics a
		// character, tics 1 to 4 have 0, 1, 1 and 2 characters due, which makes steps of 0, 1, 0
		// and 1.
		int step = Tics == 0 ? 0 : CharactersDue(Tics, TypeOnTime) - CharactersDue(Tics - 1, TypeOnTime);
		while (step > 0 && State == 3)
		{
			// A line is finished only when LineVisible passes its length, so its end costs one
			// extra step: three plain characters count up to 4 before the next line begins. An
			// empty line uses a step in the same way.
			if (LineVisible > LineLen)
			{
				CurrLine++;
				LineVisible = 0;
				if (CurrLine >= NumLines)
				{
					// After the last line the hold starts from zero, and any steps left over are
					// dropped.
					Tics = 0;
					State = 1;
					break;
				}
				LineLen = LineLength(CurrLine);
			}
			if (State == 3)
			{
				--step;
				// One visible character with any colour escape before it.
				const char *text = Lines[CurrLine].Text.GetChars();
				if (LineVisible < LineLen && text[LineVisible] == TEXTCOLOR_ESCAPE)
				{
					LineVisible++;
					if (LineVisible < LineLen && text[LineVisible] == '[')
					{
						while (LineVisible < LineLen && text[LineVisible] != ']') LineVisible++;
					}
					// Steps over the colour letter or closing bracket and takes in the character
					// after it. For an escape, G and H from index 0, LineVisible goes to 1 and
					// then 3, so no escape is ever drawn half typed. It may pass the line's end,
					// which the test above treats as finished.
					LineVisible += 2;
				}
				else
				{
					LineVisible++;
				}
			}
		}
	}
	return false;
}

void DHUDMessageTypeOnFadeOut::DoDraw(int linenum, int x, int y, bool clean, int hudheight)
{
	if (State == 3)
	{
		// Lines above the current one are drawn whole, the current one up to LineVisible, and
		// those below not at all.
		if (linenum < CurrLine)
		{
			DHUDMessage::DoDraw(linenum, x, y, clean, hudheight);
		}
		else if (linenum == CurrLine)
		{
			DrawLine(linenum, x, y, clean, hudheight, Alpha, LineVisible);
		}
	}
	else
	{
		DHUDMessageFadeOut::DoDraw(linenum, x, y, clean, hudheight);
	}
}

void DHUDMessageTypeOnFadeOut::ScreenSizeChanged()
{
	int charCount = 0;
	if (State == 3)
	{
		for (int i = 0; i < CurrLine && i < NumLines; ++i)
		{
			charCount += LineLength(i);
		}
		charCount += LineVisible;
	}
	DHUDMessage::ScreenSizeChanged();
	if (State == 3)
	{
		CurrLine = 0;
		LineLen = LineLength(0);
		float tics = float(charCount) * TypeOnTime;
		Tics = (tics >= 2147483647.f ? 2147483647 : int(tics)) - 1;
		Tick();
	}
}
