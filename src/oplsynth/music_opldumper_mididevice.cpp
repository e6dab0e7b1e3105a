// The OPL capture files: a register writer whose "chip" is a file writer in the RDos or DOSBox raw
// format, and the MIDI device that writes a whole song through it. Failed writes are reported
// when the file is finished, and a file of that name that was there before is then kept.
#include <errno.h>
#include <math.h>
#include <string.h>
#include <strings.h>
#include <memory>

#include "music_opl_mididevice.h"
#include "i_music.h"
#include "m_misc.h"
#include "music_midistream.h"
#include "muslib.h"
#include "opl.h"
#include "printing.h"
#include "qstring.h"

// The file writer base: a chip that only records what it is told.
class OPLDump : public OPLEmul
{
public:
	OPLDump(std::unique_ptr<FReplacementFile> out, const char *name)
		: Out(std::move(out)), File(Out->GetFile()), Name(name) {}
	~OPLDump() override {}

	// A file has no sound to reset or render.
	void Reset() override {}
	void Update(float *, int) override {}
	void SetPanning(int, float, float) override {}

	virtual void SetClockRate(double samples_per_tick)
	{
		MsPerTick = samples_per_tick / OPL_SAMPLE_RATE * 1000.0;
	}
	virtual void WriteDelay(int ticks) = 0;

protected:
	void Put(const void *data, size_t len)
	{
		if (File != nullptr && fwrite(data, 1, len, File) != len && !Failed)
		{
			Failed = true;
			Error = errno;
		}
	}
	void Put2(uint8_t a, uint8_t b)
	{
		uint8_t d[2] = { a, b };
		Put(d, 2);
	}
	void Put3(uint8_t a, uint8_t b, uint8_t c)
	{
		uint8_t d[3] = { a, b, c };
		Put(d, 3);
	}
	// Writes bytes at an offset and returns to the end.
	void PutAt(long offset, const void *data, size_t len)
	{
		if (File == nullptr)
		{
			return;
		}
		long here = ftell(File);
		if (here < 0 || fseek(File, offset, SEEK_SET) != 0)
		{
			Fail();
			return;
		}
		Put(data, len);
		if (fseek(File, here, SEEK_SET) != 0)
		{
			Fail();
		}
	}
	void Fail()
	{
		if (!Failed)
		{
			Failed = true;
			Error = errno;
		}
	}
	// Closes the file, which takes its name only when everything was written; the whole capture
	// is reported once when anything failed.
	void Finish()
	{
		if (File == nullptr)
		{
			return;
		}
		if (!Out->Finish(!Failed))
		{
			Fail();
		}
		File = nullptr;
		if (Failed)
		{
			Printf("Could not write %s: %s\n", Name.GetChars(), strerror(Error));
		}
	}

	std::unique_ptr<FReplacementFile> Out;
	FILE *File;
	FString Name;
	double MsPerTick = 0;
	double ElapsedMs = 0;
	int WrittenMs = 0;
	int TickScale = 1;
	uint8_t CurrentChip = 0;
	bool Failed = false;
	int Error = 0;
};

class OPL_RDOSdump : public OPLDump
{
public:
	OPL_RDOSdump(std::unique_ptr<FReplacementFile> out, const char *name) : OPLDump(std::move(out), name)
	{
		Put("RAWADATA\0", 10);	// the clock is filled in by the first SetClockRate
	}
	~OPL_RDOSdump() override
	{
		Put2(0xFF, 0xFF);	// end of song
		Finish();
	}

	void WriteReg(int reg, int v) override
	{
		uint8_t chip = uint8_t(reg >> 8);
		if (chip != CurrentChip)
		{
			Put2(uint8_t(chip + 1), 2);	// chip select
			CurrentChip = chip;
		}
		reg &= 0xFF;
		// These would read back as control records.
		if (reg != 0 && reg != 2 && (reg != 0xFF || v != 0xFF))
		{
			Put2(uint8_t(v), uint8_t(reg));
		}
	}

	void SetClockRate(double samples_per_tick) override
	{
		OPLDump::SetClockRate(samples_per_tick);
		// The clock counts 1/24 frames in 16 bits; a longer tick is divided and each delay scaled
		// to match. A clock of 0 would read back as the longest clock, so the shortest is 1.
		double w = samples_per_tick * 24;
		if (!std::isfinite(w) || w < 0)
		{
			w = 0;
		}
		else if (w > 1e12)
		{
			w = 1e12;
		}
		int n = 1;
		if (w / n + 0.5 > 65535)
		{
			n = int(ceil((w + 0.5) / 65535.5));
			while (w / n + 0.5 > 65535)
			{
				++n;
			}
			while (n > 1 && w / (n - 1) + 0.5 <= 65535)
			{
				--n;
			}
		}
		uint16_t clock = uint16_t(w / n + 0.5);
		if (clock == 0)
		{
			clock = 1;
		}
		TickScale = n;
		uint8_t le[2] = { uint8_t(clock), uint8_t(clock >> 8) };
		if (ClockPending)
		{
			PutAt(8, le, 2);
			ClockPending = false;
		}
		uint8_t rec[4] = { 0, 2, le[0], le[1] };
		Put(rec, 4);
	}

	void WriteDelay(int ticks) override
	{
		if (ticks <= 0)
		{
			return;
		}
		int64_t delay = int64_t(ticks) * TickScale;
		while (delay > 255)
		{
			Put2(255, 0);
			delay -= 255;
		}
		Put2(uint8_t(delay), 0);
	}

private:
	bool ClockPending = true;
};

class OPL_DOSBOXdump : public OPLDump
{
public:
	OPL_DOSBOXdump(std::unique_ptr<FReplacementFile> out, const char *name, bool dual)
		: OPLDump(std::move(out), name), TwoChips(dual)
	{
		static const uint8_t header[20] = { 'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 0, 0, 1, 0 };
		Put(header, 20);
		uint8_t hw[4] = { uint8_t(dual ? 2 : 0), 0, 0, 0 };
		Put(hw, 4);
	}
	~OPL_DOSBOXdump() override
	{
		if (File != nullptr)
		{
			long where = ftell(File);
			if (where < 24)
			{
				Fail();
			}
			else
			{
				uint32_t len = uint32_t(where - 24);
				uint8_t lengths[8] = {
					uint8_t(WrittenMs), uint8_t(WrittenMs >> 8), uint8_t(WrittenMs >> 16), uint8_t(WrittenMs >> 24),
					uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24) };
				PutAt(12, lengths, 8);
			}
		}
		Finish();
	}

	void WriteReg(int reg, int v) override
	{
		uint8_t chip = uint8_t(reg >> 8);
		if (chip != CurrentChip)
		{
			CurrentChip = chip;
			uint8_t sel = uint8_t(chip + 2);
			Put(&sel, 1);
		}
		reg &= 0xFF;
		if (reg <= 4)
		{
			Put3(4, uint8_t(reg), uint8_t(v));
		}
		else
		{
			Put2(uint8_t(reg), uint8_t(v));
		}
	}

	void WriteDelay(int ticks) override
	{
		if (ticks < 1)
		{
			return;
		}
		// Rounded on the running total, so short ticks do not drift.
		ElapsedMs += MsPerTick * ticks;
		int64_t ms = int64_t(floor(ElapsedMs + 0.5)) - WrittenMs;
		if (ms < 0)
		{
			ms = 0;
		}
		WrittenMs += int(ms);
		while (ms > 65536)
		{
			Put3(1, 0xFF, 0xFF);
			ms -= 65536;
		}
		if (ms == 0)
		{
			return;
		}
		int64_t d = ms - 1;
		if (d <= 255)
		{
			Put2(0, uint8_t(d));
		}
		else
		{
			Put3(1, uint8_t(d), uint8_t(d >> 8));
		}
	}

private:
	[[maybe_unused]] bool TwoChips;	// the header says so; the records need nothing more
};

DiskWriterIO::DiskWriterIO(const char *filename)
	: FileName(filename)
{
}

DiskWriterIO::~DiskWriterIO()
{
	OPLdeinit();
}

int DiskWriterIO::OPLinit(uint32_t numchips, bool, bool initopl3)
{
	std::unique_ptr<FReplacementFile> file(new FReplacementFile);
	if (!file->Open(FileName.GetChars()))
	{
		Printf("Could not open %s for writing.\n", FileName.GetChars());
		return 0;
	}
	numchips = numchips < 1 ? 1 : numchips > 2 ? 2 : numchips;
	memset(chips, 0, sizeof(chips));
	size_t len = FileName.Len();
	if (len >= 5 && strcasecmp(FileName.GetChars() + len - 4, ".dro") == 0)
	{
		chips[0] = new OPL_DOSBOXdump(std::move(file), FileName.GetChars(), numchips > 1);
	}
	else
	{
		chips[0] = new OPL_RDOSdump(std::move(file), FileName.GetChars());
	}
	channelCount = numchips * 9;
	coreCount = numchips;
	opl3Mode = numchips > 1;	// chip 1 reaches the file as registers 0x100-0x1FF
	OPLwriteInitState(initopl3);
	return int(numchips);
}

void DiskWriterIO::SetClockRate(double samples_per_tick)
{
	if (chips[0] != nullptr)
	{
		static_cast<OPLDump *>(chips[0])->SetClockRate(samples_per_tick);
	}
}

void DiskWriterIO::WriteDelay(int ticks)
{
	if (chips[0] != nullptr)
	{
		static_cast<OPLDump *>(chips[0])->WriteDelay(ticks);
	}
}

OPLDumperMIDIDevice::OPLDumperMIDIDevice(const char *filename)
	: OPLMIDIDevice(nullptr)
{
	delete oplIO;
	oplIO = new DiskWriterIO(filename);
}

OPLDumperMIDIDevice::OPLDumperMIDIDevice(const char *filename, FileReader &bank)
	: OPLMIDIDevice(nullptr, bank)
{
	delete oplIO;
	oplIO = new DiskWriterIO(filename);
}

OPLDumperMIDIDevice::~OPLDumperMIDIDevice()
{
	OPLDumperMIDIDevice::Close();
}

// A capture needs no sound output: the file is the chip.
int OPLDumperMIDIDevice::Open(MidiCallback callback, void *userdata)
{
	int res = OpenChips(callback, userdata, false);
	Opened = res == 0;
	return res;
}

void OPLDumperMIDIDevice::Close()
{
	Opened = false;
	OPLMIDIDevice::Close();
}

int OPLDumperMIDIDevice::Resume()
{
	for (;;)
	{
		int next = PlayTick();
		if (next == 0)
		{
			break;
		}
		oplIO->WriteDelay(next);
	}
	return 0;
}
