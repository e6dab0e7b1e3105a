// OPL test data: GENMIDI instrument lumps made by the tests, a small song builder, and a sound
// output whose music streams the test pulls by hand.
#ifndef TESTS_SUPPORT_GENMIDI_H
#define TESTS_SUPPORT_GENMIDI_H

#include <stdint.h>
#include <string>
#include <vector>

#include "muslib.h"
#include "i_sound.h"
#include "w_wad.h"
#include "consolecapture.h"
#include "tempfile.h"
#include "wadbuilder.h"

namespace testsupport
{

// One voice: a plain sine carrier at full level, the modulator silent; sustained while held.
inline OPL2instrument SineVoice(int16_t noteOffset = 0)
{
	OPL2instrument v = {};
	v.modChar = 0x21;
	v.modAttack = 0xF0;
	v.modSustain = 0x0F;
	v.modLevel = 0x3F;
	v.carChar = 0x21;
	v.carAttack = 0xF0;
	v.carSustain = 0x0F;
	v.carLevel = 0x00;
	v.noteOffset = noteOffset;
	return v;
}

inline OP2instrEntry SineInstrument(uint16_t flags = 0, int16_t noteOffset = 0)
{
	OP2instrEntry e = {};
	e.flags = flags;
	e.fineTune = 128;
	e.voice1 = SineVoice(noteOffset);
	e.voice2 = SineVoice(noteOffset);
	return e;
}

// The lump's bytes: the signature, then the records in file order (little-endian fields).
inline std::string GenmidiLump(const std::vector<OP2instrEntry> &records, bool signature = true)
{
	std::string s = signature ? "#OPL_II#" : "#OPL_IX#";
	for (const OP2instrEntry &e : records)
	{
		uint8_t r[36];
		r[0] = uint8_t(e.flags);
		r[1] = uint8_t(e.flags >> 8);
		r[2] = e.fineTune;
		r[3] = e.fixedNote;
		for (int v = 0; v < 2; ++v)
		{
			const OPL2instrument &o = v == 0 ? e.voice1 : e.voice2;
			uint8_t *p = r + 4 + v * 16;
			p[0] = o.modChar; p[1] = o.modAttack; p[2] = o.modSustain; p[3] = o.modWave;
			p[4] = o.modScale; p[5] = o.modLevel; p[6] = o.feedbackConn; p[7] = o.carChar;
			p[8] = o.carAttack; p[9] = o.carSustain; p[10] = o.carWave; p[11] = o.carScale;
			p[12] = o.carLevel; p[13] = 0;
			p[14] = uint8_t(o.noteOffset); p[15] = uint8_t(uint16_t(o.noteOffset) >> 8);
		}
		s.append((const char *)r, 36);
	}
	return s;
}

// A whole bank of 175 sine instruments.
inline std::string SineBank()
{
	return GenmidiLump(std::vector<OP2instrEntry>(GENMIDI_NUM_TOTAL, SineInstrument()));
}

// A stream that plays nothing by itself: the test calls Pull to run the fill callback.
class PulledStream : public SoundStream
{
public:
	PulledStream(SoundStreamCallback cb, void *ud, int bytes, int flags, int rate)
		: Callback(cb), UserData(ud), BufferBytes(bytes), Flags(flags), Rate(rate) {}
	bool Play(bool looping, float volume) override { Playing = true; PlayLooping = looping; PlayVolume = volume; return true; }
	void Stop() override { Playing = false; }
	void SetVolume(float) override {}
	bool SetPaused(bool) override { return true; }
	unsigned int GetPosition() override { return 0; }
	bool IsEnded() override { return false; }

	// One fill of the stream's own buffer size; false once the source reported its end.
	bool Pull(std::vector<float> &out)
	{
		std::vector<float> buf(size_t(BufferBytes) / 4);
		bool more = Callback(this, buf.data(), BufferBytes, UserData);
		out.insert(out.end(), buf.begin(), buf.end());
		return more;
	}

	SoundStreamCallback Callback;
	void *UserData;
	int BufferBytes, Flags, Rate;
	bool Playing = false;
	// What the last Play asked for.
	bool PlayLooping = false;
	float PlayVolume = 0;
};

// The silent output, except that it makes pulled streams; the last one made is kept.
class PulledStreamOutput : public NullSoundRenderer
{
public:
	float GetOutputRate() override { return 44100; }
	SoundStream *CreateStream(SoundStreamCallback cb, int bytes, int flags, int rate, void *ud) override
	{
		return Last = new PulledStream(cb, ud, bytes, flags, rate);
	}
	PulledStream *Last = nullptr;
};

// The game data holds only these lumps (by default a GENMIDI lump of sine instruments) while the
// object lives.
struct InstrumentData
{
	explicit InstrumentData(const std::vector<ArchiveEntry> &lumps = { { "GENMIDI", SineBank() } })
	{
		TArray<FString> files;
		files.Push(FString(dir.AddFile("instruments.wad", BuildWad(lumps)).c_str()));
		Wads.DeleteAll();
		CaptureConsole([&] { Wads.InitMultipleFiles(files); });
	}
	~InstrumentData() { Wads.DeleteAll(); }
	TempDir dir;
};

// Installs an output as GSnd for the life of the object.
class ScopedOutput
{
public:
	explicit ScopedOutput(SoundRenderer *out) : Saved(GSnd) { GSnd = out; }
	~ScopedOutput() { GSnd = Saved; }
private:
	SoundRenderer *Saved;
};

}

#endif
