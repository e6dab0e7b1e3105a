// Animated textures: the definitions of the ANIMATED lump and the "flat" and "texture" statements
// of ANIMDEFS, and the update that advances them once per drawn frame by rewriting the texture
// manager's translation table.
#include <stdlib.h>
#include <string.h>

#include "c_console.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "i_system.h"
#include "m_random.h"
#include "sc_man.h"
#include "textures.h"
#include "m_clampint.h"
#include "warptexture.h"
#include "farchive.h"
#include "w_wad.h"

// Two readers fill AnimationDefs: InitAnimated decodes fixed 23-byte records, while InitAnimDefs
// scans text and hands each statement to a parser. Both go through AddSimpleAnim for a run of
// consecutive pictures, and text can also list single frames for AddComplexAnim. FixAnimations
// then evens out flags within each finished animation, so it has to run after the readers.
// UpdateAnimations compares each SwitchTime with the clock, steps the frame and redirects pictures
// through SetTranslation. Animated doors live in their own list, DoorAnimations, which is only
// searched here, not advanced.
static FRandom pr_animatepictures("AnimatePics");

CVAR(Bool, debuganimated, false, 0);

// A frame given by number counts from the animation's own picture. The number goes through the
// clamped conversion, so one too large for an integer names no picture instead of wrapping round
// to a small number that names an unrelated one.
static int FrameNumber(const char *text)
{
	// Callers subtract 1 from the result, so 1 means the base picture itself and 3 the second one
	// after it. The clamp limits lie far enough inside the int range that this subtraction can't
	// overflow.
	return ClampToInt(strtod(text, nullptr), -0x1000000, 0x1000000);
}

// A duration in tics (fractions allowed) as milliseconds. Negative or overlong values saturate
// rather than wrap: no text makes a frame last for weeks by accident, and no duration too long
// for 32 bits comes out as a short one.
static DWORD TicsToMs(double tics)
{
	// There are 35 tics to a second, and the fraction of a millisecond is dropped: 4 tics give
	// 114.28, stored as 114.
	double ms = tics * 1000 / 35;
	// Written as a negated test so that a NaN also ends up as 0, along with zero and negative
	// values. Both range checks come before the cast because converting an out-of-range double to
	// DWORD is undefined.
	if (!(ms > 0)) return 0;
	if (ms >= 4294967295.0) return 0xFFFFFFFF;
	return DWORD(ms);
}

// Keeps at most one animation per base picture, so the latest definition wins and takes over the
// old one's place in the list. The replaced definition is freed here, which leaves earlier
// pointers to it dangling. The list owns whatever is passed in.
FAnimDef *FTextureManager::AddAnim(FAnimDef *anim)
{
	for (unsigned i = 0; i < AnimationDefs.Size(); i++)
	{
		if (AnimationDefs[i]->BaseId == anim->BaseId)
		{
			FAnimDef::Free(AnimationDefs[i]);
			AnimationDefs[i] = anim;
			return anim;
		}
	}
	AnimationDefs.Push(anim);
	return anim;
}

// FAnimDef already contains the first frame record, so only the others add to the size: Make(4)
// asks for three extra. Since the object is built by placement new in M_Malloc memory, it must be
// released through Free and not with delete.
FAnimDef *FAnimDef::Make(int frames)
{
	// One allocation with the frame records inline.
	size_t size = sizeof(FAnimDef) + (frames > 1 ? size_t(frames - 1) * sizeof(FAnimFrame) : 0);
	void *mem = M_Malloc(size);
	memset(mem, 0, size);
	return new (mem) FAnimDef;
}

void FAnimDef::Free(FAnimDef *anim)
{
	if (anim != nullptr)
	{
		anim->~FAnimDef();
		M_Free(anim);
	}
}

// Describes a run of consecutive pictures with a single frame record, whose timing serves every
// step. Returns null without adding anything if the count or the two end pictures don't qualify,
// so callers test the result before changing AnimKind.
FAnimDef *FTextureManager::AddSimpleAnim(FTextureID picnum, int animcount, DWORD speedmin, DWORD speedrange)
{
	// The count is 16-bit; a longer range would wrap to a count of none or a few.
	if (animcount < 1 || animcount > 65535 || !AreTexturesCompatible(picnum, picnum + (animcount - 1)))
	{
		return nullptr;
	}
	FAnimDef *anim = FAnimDef::Make(1);
	anim->BaseId = picnum;
	anim->FrameCount = WORD(animcount);
	anim->CurrentFrame = 0;
	anim->AnimKind = FAnimDef::AnimForward;
	anim->IsFrameList = false;
	anim->SwitchTime = 0;
	anim->Frames[0].MinTime = speedmin;
	anim->Frames[0].RandomTime = speedrange;
	anim->Frames[0].Picture = picnum;
	return AddAnim(anim);
}

FAnimDef *FTextureManager::AddComplexAnim(FTextureID picnum, const TArray<FAnimDef::FAnimFrame> &frames)
{
	FAnimDef *anim = FAnimDef::Make(int(frames.Size()));
	anim->BaseId = picnum;
	// The narrowing to 16 bits is lossless because ParseAnim rejects lists of more than 65535
	// frames before it calls this.
	anim->FrameCount = WORD(frames.Size());
	anim->CurrentFrame = 0;
	anim->AnimKind = FAnimDef::AnimForward;
	anim->IsFrameList = true;
	anim->SwitchTime = 0;
	for (unsigned i = 0; i < frames.Size(); i++)
	{
		anim->Frames[i] = frames[i];
	}
	return AddAnim(anim);
}

void FTextureManager::DeleteAnimations()
{
	for (unsigned i = 0; i < AnimationDefs.Size(); i++)
	{
		FAnimDef::Free(AnimationDefs[i]);
	}
	AnimationDefs.Clear();
}

// Makes the pictures of one animation agree on their flags, since any of them may be displayed in
// place of another. In a frame list the base picture decides about the sky layer; in a range a
// single flagged member is enough to flag them all, and the base's NoDecals is copied to the rest.
void FTextureManager::FixAnimations()
{
	for (unsigned i = 0; i < AnimationDefs.Size(); i++)
	{
		FAnimDef *anim = AnimationDefs[i];
		if (!anim->BaseId.isValid())
		{
			continue;
		}
		if (anim->IsFrameList)
		{
			if (Texture(anim->BaseId)->FrontSkyLayer)
			{
				for (int j = 0; j < anim->FrameCount; j++)
				{
					FTexture *frame = (*this)[anim->Frames[j].Picture];
					if (frame != nullptr) frame->SetFrontSkyLayer();
				}
			}
		}
		else
		{
			bool nodecals = Texture(anim->BaseId)->NoDecals;
			bool noremap = false;
			// A full pass has to collect the flag before the second loop applies it, as the only
			// flagged picture may be the last of the range.
			for (int j = 0; j < anim->FrameCount; j++)
			{
				FTexture *tex = (*this)[anim->BaseId + j];
				if (tex == nullptr) continue;
				noremap |= tex->FrontSkyLayer;
				tex->NoDecals = nodecals;
			}
			if (noremap)
			{
				for (int j = 0; j < anim->FrameCount; j++)
				{
					FTexture *tex = (*this)[anim->BaseId + j];
					if (tex != nullptr) tex->SetFrontSkyLayer();
				}
			}
		}
	}
}

// Sets an absolute time counted from mstime. A range has just one frame record, hence index 0
// whatever CurrentFrame is. The random part runs from 0 to RandomTime - 1: "rand 35 70" gives
// MinTime 1000 and RandomTime 1000, so a frame lasts 1000 to 1999 ms. The zero test also prevents
// a division by zero in the modulo.
void FAnimDef::SetSwitchTime(DWORD mstime)
{
	const FAnimFrame &frame = Frames[IsFrameList ? CurrentFrame : 0];
	SwitchTime = mstime + frame.MinTime;
	if (frame.RandomTime != 0)
	{
		SwitchTime += pr_animatepictures.GenRand32() % frame.RandomTime;
	}
}

void FTextureManager::UpdateAnimations(DWORD mstime)
{
	for (unsigned j = 0; j < AnimationDefs.Size(); j++)
	{
		FAnimDef *anim = AnimationDefs[j];

		// Zero marks an animation that hasn't started. Its first update only sets the timer, so
		// the initial frame gets its full duration from the moment drawing begins.
		if (anim->SwitchTime == 0)
		{
			anim->SetSwitchTime(mstime);
		}
		else
		{
			// One step per update at most: a frame of no duration would otherwise be stepped
			// forever, and a late update shows the next frame rather than skipping ahead.
			if (anim->SwitchTime <= mstime)
			{
				anim->Step();
				// Counting from the current time, not from the missed deadline, means lateness
				// isn't made up. A 100 ms frame due at 1000 but noticed at 1016 is followed by a
				// switch at 1116.
				anim->SetSwitchTime(mstime);
			}
		}

		// A frame list redirects only its base picture. In a range every member is redirected by
		// the same offset, so neighbouring surfaces stay out of phase: with pictures 10 to 12 and
		// CurrentFrame 1, 10 shows 11, 11 shows 12 and 12 shows 10.
		if (anim->IsFrameList)
		{
			SetTranslation(anim->BaseId, anim->Frames[anim->CurrentFrame].Picture);
		}
		else
		{
			for (int i = 0; i < anim->FrameCount; i++)
			{
				SetTranslation(anim->BaseId + i, anim->BaseId + (i + anim->CurrentFrame) % anim->FrameCount);
			}
		}
	}
}

void FAnimDef::Step()
{
	const int n = FrameCount;
	switch (AnimKind)
	{
	default:
	case AnimForward:
		CurrentFrame = WORD((CurrentFrame + 1) % n);
		break;

	case AnimBackward:
		CurrentFrame = CurrentFrame == 0 ? WORD(n - 1) : WORD(CurrentFrame - 1);
		break;

	// The direction flips on reaching an end, so end frames aren't shown twice in a row. Three
	// frames starting at 0 run 0, 1, 2, 1, 0, 1. This needs at least two frames, which
	// ParseRangeAnim and ParseAnim see to.
	case AnimOscillateUp:
		CurrentFrame = WORD(CurrentFrame + 1);
		if (CurrentFrame >= n - 1)
		{
			AnimKind = AnimOscillateDown;
		}
		break;

	case AnimOscillateDown:
		CurrentFrame = WORD(CurrentFrame - 1);
		if (CurrentFrame == 0)
		{
			AnimKind = AnimOscillateUp;
		}
		break;

	case AnimRandom:
		if (n > 1)
		{
			// Draws from the n - 1 other frames and moves results at or above the current one up
			// by one, so a frame never follows itself. With n = 4 and CurrentFrame 1, the draws 0,
			// 1 and 2 become 0, 2 and 3.
			int r = int(pr_animatepictures.GenRand32() % DWORD(n - 1));
			if (r >= CurrentFrame) r++;
			CurrentFrame = WORD(r);
		}
		break;
	}
}

//==========================================================================
//
// ANIMATED
//
//==========================================================================

void FTextureManager::InitAnimated()
{
	int lumpnum = Wads.CheckNumForName("ANIMATED");
	if (lumpnum == -1)
	{
		return;
	}
	FMemLump lump = Wads.ReadLump(lumpnum);
	const BYTE *data = (const BYTE *)lump.GetMem();
	size_t size = Wads.LumpLength(lumpnum);
	const BYTE *end = data + size;

	// rec advances only after a full record was found in bounds, so it can reach end but not pass
	// it. The terminator may be the lump's last byte, which is why it is looked for even when
	// fewer than 23 bytes remain. An empty lump is an error.
	for (const BYTE *rec = data;; rec += 23)
	{
		if (rec >= end || end - rec < 23)
		{
			// The list has to end with its terminator byte within the lump.
			if (rec < end && *rec == 255) break;
			I_Error("Tried to read past end of ANIMATED lump.");
		}
		if (*rec == 255)
		{
			break;
		}
		int usetype = (*rec & 1) ? TEXUSE_Wall : TEXUSE_Flat;
		char firstname[9], lastname[9];
		// The record stores the last picture's name at offset 1 and the first one's at offset 10.
		// The ninth byte of each is overwritten with 0, so a name without a terminator still ends.
		memcpy(firstname, rec + 10, 9);
		memcpy(lastname, rec + 1, 9);
		firstname[8] = lastname[8] = 0;

		FTextureID pic1 = CheckForTexture(firstname, usetype, TEXFIND_AcceptOverride);
		if (!pic1.Exists()) continue;
		FTextureID pic2 = CheckForTexture(lastname, usetype, TEXFIND_AcceptOverride);
		if (!pic2.Exists()) continue;

		FTexture *tex1 = (*this)[pic1], *tex2 = (*this)[pic2];
		if (tex1 == nullptr || tex2 == nullptr) continue;
		if (*rec & 1)
		{
			// Bit 1 of the flag byte allows decals, and it is honoured for wall textures only.
			// Both end pictures get the value because either may turn out to be the base from
			// which FixAnimations copies it.
			bool nodecals = !(*rec & 2);
			tex1->NoDecals = nodecals;
			tex2->NoDecals = nodecals;
		}

		// Assembled byte by byte as little-endian, so neither the host's byte order nor the
		// alignment of the record matters.
		DWORD speed = DWORD(rec[19]) | (DWORD(rec[20]) << 8) | (DWORD(rec[21]) << 16) | (DWORD(rec[22]) << 24);
		if (speed > 65535 && tex1->WarpKind == 0)
		{
			// A speed beyond any animation's makes the first picture a warp instead; the warp
			// owns the picture now.
			ReplaceTexture(pic1, new FWarp2Texture(tex1), false);
			continue;
		}
		if (tex1->UseType != tex2->UseType)
		{
			continue;
		}
		if (debuganimated)
		{
			Printf("Defining animation '%s' (texture %d, lump %d, file %d) to '%s' (texture %d, lump %d, file %d)\n",
				tex1->Name.GetChars(), pic1.GetIndex(), tex1->GetSourceLump(), Wads.GetLumpFile(tex1->GetSourceLump()),
				tex2->Name.GetChars(), pic2.GetIndex(), tex2->GetSourceLump(), Wads.GetLumpFile(tex2->GetSourceLump()));
		}
		if (pic1 == pic2)
		{
			Printf("Animation %s in ANIMATED has only one frame\n", firstname);
			continue;
		}
		// The count needs the lower index first. If the named first picture has the higher index,
		// the ends are swapped and the animation plays backward to keep the intended order.
		bool backward = false;
		if (pic1 > pic2)
		{
			FTextureID t = pic1;
			pic1 = pic2;
			pic2 = t;
			backward = true;
		}
		// Exact for every 32-bit count: the quotient is never within rounding of a whole number
		// it does not equal.
		DWORD ms = TicsToMs(double(speed));
		FAnimDef *anim = AddSimpleAnim(pic1, pic2 - pic1 + 1, ms, 0);
		if (anim != nullptr && backward)
		{
			anim->AnimKind = FAnimDef::AnimBackward;
		}
	}
}

//==========================================================================
//
// ANIMDEFS
//
//==========================================================================

void FTextureManager::InitAnimDefs()
{
	int lump, lastlump = 0;
	// lastlump carries the search position between calls, so every ANIMDEFS lump is read in turn.
	// An animation in a later lump replaces an earlier one with the same base picture.
	while ((lump = Wads.FindLump("ANIMDEFS", &lastlump)) != -1)
	{
		FScanner sc(lump);
		while (sc.GetString())
		{
			if (sc.Compare("flat"))
			{
				ParseAnim(sc, TEXUSE_Flat);
			}
			else if (sc.Compare("texture"))
			{
				ParseAnim(sc, TEXUSE_Wall);
			}
			else if (!ParseAnimDefsStatement(sc))
			{
				sc.ScriptError(nullptr);
			}
		}
	}
}

// The statements of ANIMDEFS other than animations.
bool FTextureManager::ParseAnimDefsStatement(FScanner &sc)
{
	if (sc.Compare("warp") || sc.Compare("warp2"))
	{
		ParseWarp(sc);
	}
	else if (sc.Compare("cameratexture"))
	{
		ParseCameraTexture(sc);
	}
	else if (sc.Compare("animatedDoor"))
	{
		ParseAnimatedDoor(sc);
	}
	else if (sc.Compare("skyoffset"))
	{
		// Read and dropped: skies take no offset from here.
		sc.MustGetString();
		CheckForTexture(sc.TokenText, TEXUSE_Wall, TEXFIND_AnyType | TEXFIND_AcceptOverride);
		sc.MustGetNumber();
	}
	else if (sc.Compare("switch"))
	{
		ProcessSwitchDef(sc);
	}
	else
	{
		// False tells InitAnimDefs that the word belongs to no known statement, and it raises the
		// script error.
		return false;
	}
	return true;
}

void FTextureManager::ParseWarp(FScanner &sc)
{
	// Has to be read before the next MustGetString, which replaces the keyword as the current
	// token.
	bool type2 = sc.Compare("warp2");
	sc.MustGetString();
	int usetype;
	if (sc.Compare("flat")) usetype = TEXUSE_Flat;
	else if (sc.Compare("texture")) usetype = TEXUSE_Wall;
	else sc.ScriptError(nullptr);

	sc.MustGetString();
	FTextureID picnum = CheckForTexture(sc.TokenText, usetype, TEXFIND_AnyType | TEXFIND_AcceptOverride);
	if (!picnum.isValid())
	{
		return;
	}
	FTexture *warper = Texture(picnum);
	if (warper->Name.IsEmpty())
	{
		sc.ScriptError("You cannot use \"warp\" for long texture names.");
	}
	// A picture that already warps is reused instead of being wrapped a second time. Otherwise
	// warper is switched to the new texture, so that the speed and NoDecals below reach the one
	// now in use. The cast relies on a nonzero WarpKind meaning an FWarpTexture.
	if (warper->WarpKind == 0)
	{
		FWarpTexture *warp = type2 ? new FWarp2Texture(warper) : new FWarpTexture(warper);
		ReplaceTexture(picnum, warp, false);
		warper = warp;
	}
	if (sc.CheckFloat())
	{
		static_cast<FWarpTexture *>(warper)->SetSpeed(float(sc.FloatValue));
	}
	warper->NoDecals = true;
	if (sc.GetString())
	{
		if (sc.Compare("allowdecals")) warper->NoDecals = false;
		else sc.UnGet();
	}
}

void FTextureManager::ParseCameraTexture(FScanner &sc)
{
	sc.MustGetString();
	FString name = sc.TokenText;
	sc.MustGetNumber();
	int width = sc.IntValue;
	sc.MustGetNumber();
	int height = sc.IntValue;
	// A canvas must have pixels and fit the 16-bit sizes of a texture.
	if (width < 1 || height < 1 || width > 4096 || height > 4096)
	{
		sc.ScriptError("Camera texture %s must be between 1 and 4096 pixels wide and high", name.GetChars());
	}
	FTextureID picnum = CheckForTexture(name, TEXUSE_Flat, TEXFIND_AnyType | TEXFIND_AcceptOverride | TEXFIND_NoFullPath);
	FCanvasTexture *canvas = new FCanvasTexture(name, width, height);
	int fitwidth, fitheight;
	if (picnum.Exists())
	{
		FTexture *old = Texture(picnum);
		// The canvas takes over the scaled size of the picture it replaces, whatever its own
		// resolution: a 256x256 canvas over a 64x64 picture is still shown at 64x64 unless "fit"
		// says otherwise. These values are read before ReplaceTexture, after which old is no
		// longer used.
		fitwidth = old->GetScaledWidth();
		fitheight = old->GetScaledHeight();
		canvas->UseType = old->UseType;
		ReplaceTexture(picnum, canvas, true);
	}
	else
	{
		fitwidth = width;
		fitheight = height;
		canvas->UseType = TEXUSE_Wall;
		AddTexture(canvas);
	}
	if (sc.GetString())
	{
		if (sc.Compare("fit"))
		{
			sc.MustGetNumber();
			fitwidth = sc.IntValue;
			sc.MustGetNumber();
			fitheight = sc.IntValue;
		}
		else
		{
			sc.UnGet();
		}
	}
	// Each option is tried once and in this order, so "WorldPanning" is recognised after "fit" but
	// not before it.
	if (sc.GetString())
	{
		if (sc.Compare("WorldPanning")) canvas->WorldPanning = true;
		else sc.UnGet();
	}
	canvas->SetScaledSize(fitwidth, fitheight);
}

// An unknown door texture doesn't stop parsing: the remaining options are still consumed so the
// scanner ends at the next statement, unknown frame names are tolerated, and the definition is
// dropped at the end.
void FTextureManager::ParseAnimatedDoor(FScanner &sc)
{
	FDoorAnimation anim;
	TArray<FTextureID> frames;
	bool error = false;

	sc.MustGetString();
	anim.DoorTexture = CheckForTexture(sc.TokenText, TEXUSE_Wall, TEXFIND_AnyType | TEXFIND_AcceptOverride);
	if (anim.DoorTexture.Exists())
	{
		Texture(anim.DoorTexture)->NoDecals = true;
	}
	else
	{
		error = true;
	}
	while (sc.GetString())
	{
		if (sc.Compare("opensound"))
		{
			sc.MustGetString();
			anim.OpenSound = sc.TokenText;
		}
		else if (sc.Compare("closesound"))
		{
			sc.MustGetString();
			anim.CloseSound = sc.TokenText;
		}
		else if (sc.Compare("pic"))
		{
			sc.MustGetString();
			FTextureID v;
			if (IsNum(sc.TokenText))
			{
				v = anim.DoorTexture + (FrameNumber(sc.TokenText) - 1);
			}
			else
			{
				v = CheckForTexture(sc.TokenText, TEXUSE_Wall, TEXFIND_AnyType | TEXFIND_AcceptOverride);
				if (!v.Exists() && anim.DoorTexture.Exists())
				{
					sc.ScriptError("Unknown texture %s", sc.TokenText);
				}
			}
			frames.Push(v);
		}
		else if (sc.Compare("allowdecals"))
		{
			if (anim.DoorTexture.Exists()) Texture(anim.DoorTexture)->NoDecals = false;
		}
		else
		{
			sc.UnGet();
			break;
		}
	}
	if (!error)
	{
		anim.FrameCount = int(frames.Size());
		// The pushed entry carries this raw pointer, and DeleteDoorAnimations frees the array. At
		// least one element is allocated, so Frames is non-null even for a door without "pic"
		// lines.
		anim.Frames = new FTextureID[frames.Size() > 0 ? frames.Size() : 1];
		for (unsigned i = 0; i < frames.Size(); i++) anim.Frames[i] = frames[i];
		DoorAnimations.Push(anim);
	}
}

// The first match wins if a door texture is defined twice, and null means no definition. The
// result points into the DoorAnimations array, so a later Push may invalidate it.
FDoorAnimation *FTextureManager::FindAnimatedDoor(FTextureID picnum)
{
	for (unsigned i = 0; i < DoorAnimations.Size(); i++)
	{
		if (DoorAnimations[i].DoorTexture == picnum)
		{
			return &DoorAnimations[i];
		}
	}
	return nullptr;
}

void FTextureManager::DeleteDoorAnimations()
{
	for (unsigned i = 0; i < DoorAnimations.Size(); i++)
	{
		delete[] DoorAnimations[i].Frames;
	}
	DoorAnimations.Clear();
}

// Reads options until a word it doesn't know, which goes back to the scanner for InitAnimDefs.
// Frames from "pic" are gathered first because FAnimDef is allocated once at its final size. The
// kind is applied after the loop, so "random" or "oscillate" may stand before or after the frames.
void FTextureManager::ParseAnim(FScanner &sc, int usetype)
{
	enum { DEF_None, DEF_Range, DEF_Pic };
	TArray<FAnimDef::FAnimFrame> frames;
	int defined = DEF_None;
	bool optional = false, missing = false;
	FAnimDef *ani = nullptr;
	BYTE kind = FAnimDef::AnimForward;

	sc.MustGetString();
	if (sc.Compare("optional"))
	{
		optional = true;
		sc.MustGetString();
	}
	FTextureID picnum = CheckForTexture(sc.TokenText, usetype, TEXFIND_AnyType | TEXFIND_AcceptOverride);
	if (!picnum.Exists())
	{
		if (optional)
		{
			// Passed down as ParseFramenum's allowMissing, so the frames of an absent optional
			// animation may be unknown too without raising an error.
			missing = true;
		}
		else
		{
			Printf(PRINT_BOLD, "ANIMDEFS: Can't find %s\n", sc.TokenText);
		}
	}
	if (picnum.isValid())
	{
		Texture(picnum)->NoDecals = true;
	}

	while (sc.GetString())
	{
		if (sc.Compare("allowdecals"))
		{
			if (picnum.isValid()) Texture(picnum)->NoDecals = false;
		}
		else if (sc.Compare("Oscillate"))
		{
			if (kind == FAnimDef::AnimRandom)
			{
				sc.ScriptError("You cannot use \"random\" and \"oscillate\" together in a single animation.");
			}
			kind = FAnimDef::AnimOscillateUp;
		}
		else if (sc.Compare("Random"))
		{
			if (kind == FAnimDef::AnimOscillateUp)
			{
				sc.ScriptError("You cannot use \"random\" and \"oscillate\" together in a single animation.");
			}
			kind = FAnimDef::AnimRandom;
		}
		else if (sc.Compare("range"))
		{
			if (picnum.Exists() && Texture(picnum)->Name.IsEmpty())
			{
				sc.ScriptError("You cannot use \"range\" for long texture names.");
			}
			if (defined == DEF_Pic)
			{
				sc.ScriptError("You cannot use \"pic\" and \"range\" together in a single animation.");
			}
			if (defined == DEF_Range)
			{
				sc.ScriptError("You can only use one \"range\" per animation.");
			}
			defined = DEF_Range;
			ani = ParseRangeAnim(sc, picnum, usetype, missing);
		}
		else if (sc.Compare("pic"))
		{
			if (defined == DEF_Range)
			{
				sc.ScriptError("You cannot use \"pic\" and \"range\" together in a single animation.");
			}
			defined = DEF_Pic;
			ParsePicAnim(sc, picnum, usetype, missing, frames);
		}
		else
		{
			sc.UnGet();
			break;
		}
	}

	if (picnum.isValid() && defined == DEF_Pic)
	{
		if (frames.Size() < 2)
		{
			sc.ScriptError("Animation needs at least 2 frames");
		}
		if (frames.Size() > 65535)
		{
			sc.ScriptError("Animation has more than 65535 frames");
		}
		ani = AddComplexAnim(picnum, frames);
	}
	if (ani != nullptr && kind != FAnimDef::AnimForward)
	{
		if (ani->AnimKind == FAnimDef::AnimBackward && kind == FAnimDef::AnimOscillateUp)
		{
			ani->AnimKind = FAnimDef::AnimOscillateDown;
		}
		else
		{
			ani->AnimKind = kind;
		}
	}
}

// The frame and its duration are read before any test, so the scanner is in the right place even
// when null is returned. A range that ends on its own starting picture counts as no animation.
FAnimDef *FTextureManager::ParseRangeAnim(FScanner &sc, FTextureID picnum, int usetype, bool missing)
{
	FTextureID framenum = ParseFramenum(sc, picnum, usetype, missing);
	DWORD min, max;
	ParseTime(sc, min, max);

	if (framenum == picnum || !picnum.Exists() || !framenum.Exists())
	{
		return nullptr;
	}
	if (Texture(framenum)->Name.IsEmpty())
	{
		sc.ScriptError("You cannot use \"range\" for long texture names.");
	}
	bool backward = false;
	if (framenum < picnum)
	{
		backward = true;
		// The lower picture becomes the base, and FixAnimations spreads the base's NoDecals over
		// the range, so the setting of the picture named in the script is handed over first.
		Texture(framenum)->NoDecals = Texture(picnum)->NoDecals;
		FTextureID t = picnum;
		picnum = framenum;
		framenum = t;
	}
	// Example: picture 12 with a range to 10 gives base 10, three frames, backward. Picture 12
	// then shows 12, 11, 10 and 12 again.
	FAnimDef *ani = AddSimpleAnim(picnum, framenum - picnum + 1, min, max - min);
	if (ani != nullptr && backward)
	{
		ani->AnimKind = FAnimDef::AnimBackward;
	}
	return ani;
}

void FTextureManager::ParsePicAnim(FScanner &sc, FTextureID picnum, int usetype, bool missing,
	TArray<FAnimDef::FAnimFrame> &frames)
{
	FTextureID framenum = ParseFramenum(sc, picnum, usetype, missing);
	DWORD min = 1, max = 1;
	ParseTime(sc, min, max);
	if (picnum.isValid())
	{
		FAnimDef::FAnimFrame frame;
		frame.MinTime = min;
		// ParseTime returns min and max in ascending order, so this unsigned difference can't
		// wrap.
		frame.RandomTime = max - min;
		frame.Picture = framenum;
		frames.Push(frame);
	}
}

FTextureID FTextureManager::ParseFramenum(FScanner &sc, FTextureID basepicnum, int usetype, bool allowMissing)
{
	sc.MustGetString();
	if (IsNum(sc.TokenText))
	{
		return basepicnum + (FrameNumber(sc.TokenText) - 1);
	}
	FTextureID framenum = CheckForTexture(sc.TokenText, usetype, TEXFIND_AnyType | TEXFIND_AcceptOverride);
	if (!framenum.Exists() && !allowMissing)
	{
		sc.ScriptError("Unknown texture %s", sc.TokenText);
	}
	return framenum;
}

// Fills min and max in milliseconds with min no greater than max, which callers depend on when
// they store max - min as the random part. "tics" sets both to the same value, giving a fixed
// duration.
void FTextureManager::ParseTime(FScanner &sc, DWORD &min, DWORD &max)
{
	sc.MustGetString();
	if (sc.Compare("tics"))
	{
		sc.MustGetFloat();
		min = max = TicsToMs(sc.FloatValue);
	}
	else if (sc.Compare("rand"))
	{
		sc.MustGetFloat();
		min = TicsToMs(sc.FloatValue);
		sc.MustGetFloat();
		max = TicsToMs(sc.FloatValue);
		// A reversed pair means the same span.
		if (max < min)
		{
			DWORD t = min;
			min = max;
			max = t;
		}
	}
	else
	{
		min = max = 1;
		sc.ScriptError("Must specify a duration for animation frame");
	}
}

// Saves the door's texture instead of its address, which would mean nothing in another session.
// Loading looks the texture up again, so the door definitions must already be parsed; door becomes
// null if none matches.
FArchive &operator<<(FArchive &arc, FDoorAnimation *&door)
{
	FTextureID tex;
	if (arc.IsStoring())
	{
		// A door without a definition is written as no texture.
		if (door != nullptr) tex = door->DoorTexture;
		arc << tex;
	}
	else
	{
		arc << tex;
		door = TexMan.FindAnimatedDoor(tex);
	}
	return arc;
}
