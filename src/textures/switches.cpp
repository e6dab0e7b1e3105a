// Switches: the pictures a wall texture shows in turn when a player uses its line, in pairs of an
// "on" half and an "off" half, from the switch statements of ANIMDEFS and the SWITCHES lump. The
// list is sorted by start texture for the switch code's binary search.
#include <stdlib.h>
#include <string.h>

#include "c_console.h"
#include "farchive.h"
#include "gi.h"
#include "m_alloc.h"
#include "sc_man.h"
#include "textures.h"
#include "w_wad.h"

FSwitchDef *FSwitchDef::Make(int frames)
{
	size_t size = sizeof(FSwitchDef) + (frames > 1 ? size_t(frames - 1) * sizeof(frame) : 0);
	void *mem = M_Malloc(size);
	memset(mem, 0, size);
	return new (mem) FSwitchDef;
}

void FSwitchDef::Free(FSwitchDef *def)
{
	if (def != nullptr)
	{
		def->~FSwitchDef();
		M_Free(def);
	}
}

// One state of a switch statement: its sound and frames. Null when a picture was not found and bad
// pictures are not ignored.
FSwitchDef *FTextureManager::ParseSwitchDef(FScanner &sc, bool ignoreBad)
{
	TArray<FSwitchDef::frame> frames;
	FSoundID sound = 0;
	bool bad = false;

	while (sc.GetString())
	{
		if (sc.Compare("sound"))
		{
			if (int(sound) != 0)
			{
				sc.ScriptError("Switch state already has a sound");
			}
			sc.MustGetString();
			sound = FSoundID(sc.TokenText);
		}
		else if (sc.Compare("pic"))
		{
			sc.MustGetString();
			FTextureID picnum = CheckForTexture(sc.TokenText, TEXUSE_Wall, TEXFIND_AnyType | TEXFIND_AcceptOverride);
			if (!picnum.Exists() && !ignoreBad)
			{
				bad = true;
			}
			FSwitchDef::frame thisframe;
			sc.MustGetString();
			if (sc.Compare("tics"))
			{
				sc.MustGetNumber();
				thisframe.MinTics = WORD(sc.IntValue & 0xFFFF);
				thisframe.RandomTics = 0;
			}
			else if (sc.Compare("rand"))
			{
				sc.MustGetNumber();
				int min = sc.IntValue & 0xFFFF;
				sc.MustGetNumber();
				int max = sc.IntValue & 0xFFFF;
				if (min > max)
				{
					int t = min;
					min = max;
					max = t;
				}
				thisframe.MinTics = WORD(min);
				thisframe.RandomTics = WORD(max - min + 1);
			}
			else
			{
				sc.ScriptError("Must specify a duration for switch frame");
			}
			thisframe.Picture = picnum;
			frames.Push(thisframe);
		}
		else
		{
			sc.UnGet();
			break;
		}
	}
	if (frames.Size() == 0)
	{
		sc.ScriptError("Switch state needs at least one frame");
	}
	if (frames.Size() > 65535)
	{
		// The count is 16-bit; a longer state would wrap to none or a few.
		sc.ScriptError("Switch state has more than 65535 frames");
	}
	if (bad)
	{
		return nullptr;
	}
	FSwitchDef *def = FSwitchDef::Make(int(frames.Size()));
	def->Sound = sound;
	def->FrameCount = WORD(frames.Size());
	def->Pair = nullptr;
	for (unsigned i = 0; i < frames.Size(); i++)
	{
		def->Frames[i] = frames[i];
	}
	return def;
}

void FTextureManager::ProcessSwitchDef(FScanner &sc)
{
	bool quest = false;
	FSwitchDef *def1 = nullptr, *def2 = nullptr;
	int gametype;
	// Until the pair is handed over, the halves made so far are freed, on a script error too.
	struct Pending
	{
		FSwitchDef *&on, *&off;
		~Pending() { FSwitchDef::Free(on); FSwitchDef::Free(off); }
	} pending{ def1, def2 };

	sc.MustGetString();
	if (sc.Compare("tolm"))
	{
		gametype = GAME_Tolm | GAME_Plim;
		sc.CheckNumber();
	}
	else if (sc.Compare("umbrane")) gametype = GAME_Umbrane;
	else if (sc.Compare("sorvu")) gametype = GAME_Sorvu;
	else if (sc.Compare("kestel")) gametype = GAME_Kestel;
	else if (sc.Compare("any")) gametype = 0;
	else
	{
		gametype = 0;
		sc.UnGet();
	}

	sc.MustGetString();
	FTextureID picnum = CheckForTexture(sc.TokenText, TEXUSE_Wall, TEXFIND_AnyType | TEXFIND_AcceptOverride);
	FString picname = sc.TokenText;
	while (sc.GetString())
	{
		if (sc.Compare("quest"))
		{
			quest = true;
		}
		else if (sc.Compare("on"))
		{
			if (def1 != nullptr)
			{
				sc.ScriptError("Switch already has an on state");
			}
			def1 = ParseSwitchDef(sc, !picnum.Exists());
		}
		else if (sc.Compare("off"))
		{
			if (def2 != nullptr)
			{
				sc.ScriptError("Switch already has an off state");
			}
			def2 = ParseSwitchDef(sc, !picnum.Exists());
		}
		else
		{
			sc.UnGet();
			break;
		}
	}

	if (def1 == nullptr || !picnum.Exists() || (gametype != 0 && !(gametype & gameinfo.gametype)))
	{
		return;
	}
	if (def2 == nullptr)
	{
		// Without an off state the switch goes back to its own picture at once.
		def2 = FSwitchDef::Make(1);
		def2->Sound = def1->Sound;
		def2->FrameCount = 1;
		def2->Frames[0].MinTics = 0;
		def2->Frames[0].RandomTics = 0;
		def2->Frames[0].Picture = picnum;
	}
	def1->StartTexture = picnum;
	def2->StartTexture = def1->Frames[def1->FrameCount - 1].Picture;
	if (def1->StartTexture == def2->StartTexture)
	{
		// The two halves would have one start texture, and a use would never end.
		sc.ScriptError("The on state for switch %s must end with a texture other than %s", picname.GetChars(), picname.GetChars());
	}
	FSwitchDef *on = def1, *off = def2;
	def1 = def2 = nullptr;
	AddSwitchPair(on, off);
	on->IsQuest = off->IsQuest = quest;
}

void FTextureManager::AddSwitchPair(FSwitchDef *def1, FSwitchDef *def2)
{
	int sw1 = -1, sw2 = -1;
	for (int i = int(SwitchDefs.Size()) - 1; i >= 0; i--)
	{
		if (SwitchDefs[i]->StartTexture == def1->StartTexture)
		{
			sw1 = i;
			if (sw2 != -1) break;
		}
		if (SwitchDefs[i]->StartTexture == def2->StartTexture)
		{
			sw2 = i;
			if (sw1 != -1) break;
		}
	}

	def1->Pair = def2;
	def2->Pair = def1;

	if (sw1 != -1 && sw2 != -1 && SwitchDefs[sw1]->Pair == SwitchDefs[sw2] && SwitchDefs[sw2]->Pair == SwitchDefs[sw1])
	{
		FSwitchDef::Free(SwitchDefs[sw1]);
		FSwitchDef::Free(SwitchDefs[sw2]);
		SwitchDefs[sw1] = def1;
		SwitchDefs[sw2] = def2;
	}
	else
	{
		// The halves of an older definition stay in the list, found no more.
		if (sw1 != -1) SwitchDefs[sw1]->StartTexture.SetInvalid();
		if (sw2 != -1) SwitchDefs[sw2]->StartTexture.SetInvalid();
		SwitchDefs.Push(def1);
		SwitchDefs.Push(def2);
	}
}

void FTextureManager::InitSwitchList()
{
	int lump = Wads.CheckNumForName("SWITCHES");
	if (lump != -1)
	{
		FMemLump lumpdata = Wads.ReadLump(lump);
		const BYTE *data = (const BYTE *)lumpdata.GetMem();
		size_t size = Wads.LumpLength(lump);
		// A list without its end record ends where the lump does.
		for (size_t pos = 0; pos + 20 <= size; pos += 20)
		{
			const BYTE *rec = data + pos;
			if (SWORD(rec[18] | (rec[19] << 8)) == 0)
			{
				break;
			}
			char name1[10], name2[10];
			memcpy(name1, rec, 9);
			memcpy(name2, rec + 9, 9);
			name1[9] = name2[9] = 0;
			if (strncasecmp(name1, name2, 9) == 0)
			{
				Printf("Switch %s in SWITCHES has the same 'on' state\n", name1);
				continue;
			}
			FTextureID t1 = CheckForTexture(name1, TEXUSE_Wall, TEXFIND_AnyType | TEXFIND_AcceptOverride);
			FTextureID t2 = CheckForTexture(name2, TEXUSE_Wall, TEXFIND_AnyType | TEXFIND_AcceptOverride);
			if (!t1.Exists() || !t2.Exists())
			{
				continue;
			}
			FSwitchDef *def1 = FSwitchDef::Make(1);
			FSwitchDef *def2 = FSwitchDef::Make(1);
			def1->StartTexture = def2->Frames[0].Picture = t1;
			def2->StartTexture = def1->Frames[0].Picture = t2;
			def1->FrameCount = def2->FrameCount = 1;
			def1->Frames[0].MinTics = def2->Frames[0].MinTics = 0;
			def1->Frames[0].RandomTics = def2->Frames[0].RandomTics = 0;
			def1->Sound = def2->Sound = FSoundID();
			def1->IsQuest = def2->IsQuest = false;
			AddSwitchPair(def1, def2);
		}
	}
	SwitchDefs.ShrinkToFit();
	// A stable sort keeps the superseded halves (all -1) in the order they were entered.
	for (unsigned i = 1; i < SwitchDefs.Size(); i++)
	{
		for (unsigned j = i; j > 0 && SwitchDefs[j - 1]->StartTexture.GetIndex() > SwitchDefs[j]->StartTexture.GetIndex(); j--)
		{
			FSwitchDef *t = SwitchDefs[j];
			SwitchDefs[j] = SwitchDefs[j - 1];
			SwitchDefs[j - 1] = t;
		}
	}
}

FSwitchDef *FTextureManager::FindSwitch(FTextureID texture)
{
	// Superseded halves start at -1; no id that names no texture (such as one a savegame named
	// that is gone) may find them.
	if (!texture.Exists())
	{
		return nullptr;
	}
	int low = 0, high = int(SwitchDefs.Size()) - 1;
	while (low <= high)
	{
		int mid = low + (high - low) / 2;
		FTextureID start = SwitchDefs[mid]->StartTexture;
		if (start == texture)
		{
			return SwitchDefs[mid];
		}
		if (texture < start) high = mid - 1;
		else low = mid + 1;
	}
	return nullptr;
}

void FTextureManager::DeleteSwitches()
{
	for (unsigned i = 0; i < SwitchDefs.Size(); i++)
	{
		FSwitchDef::Free(SwitchDefs[i]);
	}
	SwitchDefs.Clear();
}

FArchive &operator<<(FArchive &arc, FSwitchDef *&sw)
{
	FTextureID tex;
	if (arc.IsStoring())
	{
		// A switch without a definition is written as no texture.
		if (sw != nullptr) tex = sw->StartTexture;
		arc << tex;
	}
	else
	{
		arc << tex;
		sw = TexMan.FindSwitch(tex);
	}
	return arc;
}
