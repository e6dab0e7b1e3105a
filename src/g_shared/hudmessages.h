// Blocks of text that stay on the screen for a while over the view and the status bar: level
// script messages, the centred mid-screen print, obituaries, the name of the player looked at.
// A message owns a copy of its text and that text broken into lines. The status bar keeps the
// messages in its layers, ticks them once a tic (a message whose Tick returns true is done) and
// draws them with Draw.
//
// Positions: without a HUD size, x and y are fractions of the screen (see the constructor); with
// one, they are coordinates in that virtual screen whose first decimal chooses the alignment.
#ifndef __HUDMESSAGES_H__
#define __HUDMESSAGES_H__

#include <stdint.h>

#include "dobject.h"
#include "renderstyle.h"
#include "basictypes.h"

class FArchive;
class FFont;
struct FBrokenLines;
enum EColorRange : int;

// The longest text a message keeps; texts from maps, scripts and peers are cut there.
enum { HUDMSG_MAX_TEXT = 8192 };

class DHUDMessage : public DObject
{
	DECLARE_POINTY_CLASS(DHUDMessage, DObject)
public:
	DHUDMessage(FFont *font, const char *text, float x, float y, int hudwidth, int hudheight,
		EColorRange textColor, float holdTime);
	~DHUDMessage();
	void Destroy() override;
	void Serialize(FArchive &arc) override;

	virtual void ResetText(const char *text);
	// A hook run before the lines are drawn (the simple scripts' picture manager draws there).
	virtual void DrawSetup();
	virtual void DoDraw(int linenum, int x, int y, bool clean, int hudheight);
	// One game tic; true when the message is done and is to be removed.
	virtual bool Tick();
	virtual void ScreenSizeChanged();

	// bottom: the lowest screen row messages may use; visibility: 1 with the 3D view up, plus 4
	// with the automap over it or 2 with the full-screen automap.
	void Draw(int bottom, int visibility);
	void CalcClipCoords(int hudheight);

	void SetClipRect(int x, int y, int width, int height, bool aspect);
	void SetWrapWidth(int wrap);
	void SetNoWrap(bool nowrap);
	void SetVisibility(int vis) { Visibility = vis; }
	void SetAlpha(fixed_t alpha) { Alpha = alpha; }
	void SetRenderStyle(int legacystyle) { RenderStyle = legacystyle; }

	// Reads a message reference from a loading archive: what is not a message (a reference to
	// another kind of object, the archive's "-1" object) reads as none.
	static DHUDMessage *ReadReference(FArchive &arc);

	FBrokenLines *Lines = nullptr;
	int Width = 0;
	int Height = 0;
	int NumLines = 0;
	float Left = 0;
	float Top = 0;
	bool CenterX = false;
	bool NoWrap = false;
	int HoldTics = 0;
	int Tics = 0;
	int State = 0;
	int Visibility = 0;
	int HUDWidth = 0, HUDHeight = 0;
	int ClipX = 0, ClipY = 0, ClipWidth = 0, ClipHeight = 0;
	int WrapWidth = 0;
	int ClipLeft = 0, ClipTop = 0, ClipRight = 0, ClipBottom = 0;
	bool HandleAspect = true;
	EColorRange TextColor = EColorRange(0);
	FFont *Font = nullptr;
	FRenderStyle RenderStyle;
	fixed_t Alpha = FRACUNIT;
	TObjPtr<DHUDMessage> Next;
	uint32_t Id = 0;
	char *SourceText = nullptr;

protected:
	DHUDMessage();
	// The three ways of drawing a line: into the HUD size, into the half-size screen, or at
	// screen positions (characters clean-scaled when clean); at most length bytes of the line.
	void DrawLine(int linenum, int x, int y, bool clean, int hudheight, fixed_t alpha, int length = 0x7fffffff);
};

class DHUDMessageFadeOut : public DHUDMessage
{
	DECLARE_CLASS(DHUDMessageFadeOut, DHUDMessage)
public:
	DHUDMessageFadeOut(FFont *font, const char *text, float x, float y, int hudwidth, int hudheight,
		EColorRange textColor, float holdTime, float fadeOutTime);
	void Serialize(FArchive &arc) override;
	void DoDraw(int linenum, int x, int y, bool clean, int hudheight) override;
	bool Tick() override;

	int FadeOutTics = 0;

protected:
	DHUDMessageFadeOut() {}
};

class DHUDMessageFadeInOut : public DHUDMessageFadeOut
{
	DECLARE_CLASS(DHUDMessageFadeInOut, DHUDMessageFadeOut)
public:
	DHUDMessageFadeInOut(FFont *font, const char *text, float x, float y, int hudwidth, int hudheight,
		EColorRange textColor, float holdTime, float fadeInTime, float fadeOutTime);
	void Serialize(FArchive &arc) override;
	void DoDraw(int linenum, int x, int y, bool clean, int hudheight) override;
	bool Tick() override;

	int FadeInTics = 0;

protected:
	DHUDMessageFadeInOut() {}
};

class DHUDMessageTypeOnFadeOut : public DHUDMessageFadeOut
{
	DECLARE_CLASS(DHUDMessageTypeOnFadeOut, DHUDMessageFadeOut)
public:
	DHUDMessageTypeOnFadeOut(FFont *font, const char *text, float x, float y, int hudwidth, int hudheight,
		EColorRange textColor, float typeTime, float holdTime, float fadeOutTime);
	void Serialize(FArchive &arc) override;
	void DoDraw(int linenum, int x, int y, bool clean, int hudheight) override;
	bool Tick() override;
	void ScreenSizeChanged() override;

	float TypeOnTime = 0;
	int CurrLine = 0;
	int LineVisible = 0;
	int LineLen = 0;

protected:
	DHUDMessageTypeOnFadeOut() {}
	int LineLength(int line) const;
};

#endif
