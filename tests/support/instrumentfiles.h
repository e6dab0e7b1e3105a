// Builders for the sample synthesizer's instrument files, small enough to make in a test: GUS
// patches, SoundFont 2 banks and DLS collections, with waveforms of a known period so that the
// pitch of a rendered note can be measured. Header-only, so benchmarks can use it too.
#ifndef TESTS_SUPPORT_INSTRUMENTFILES_H
#define TESTS_SUPPORT_INSTRUMENTFILES_H

#include <math.h>
#include <algorithm>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace testsupport
{

inline void InstPut8(std::string &s, uint32_t v) { s += char(v & 255); }
inline void InstPut16(std::string &s, uint32_t v) { s += char(v & 255); s += char((v >> 8) & 255); }
inline void InstPut32(std::string &s, uint32_t v) { InstPut16(s, v & 0xFFFF); InstPut16(s, v >> 16); }
inline void InstPutText(std::string &s, const std::string &text, size_t len)
{
	std::string t = text.substr(0, len);
	t.resize(len, '\0');
	s += t;
}

// periods whole periods of a sine, period samples each, as 16-bit values.
inline std::vector<int16_t> SineWave(int period, int periods, double amplitude = 0.8)
{
	std::vector<int16_t> out(size_t(period) * periods);
	for (size_t i = 0; i < out.size(); ++i)
	{
		out[i] = int16_t(lround(sin(2 * M_PI * double(i) / period) * amplitude * 32767));
	}
	return out;
}

// One sample of a GUS patch.
struct PatchSample
{
	std::vector<int16_t> wave;		// written as 16-bit data unless eightbit
	bool eightbit = false;
	bool unsigned_data = false;
	int32_t rate = 44100;
	int32_t low_freq = 0, high_freq = 20000000, root_freq = 440000;	// thousandths of a hertz
	int32_t loop_start = 0, loop_end = 0;	// samples
	uint8_t fractions = 0;
	uint8_t modes = 0;						// besides 0x01/0x02, set from the flags above
	uint8_t balance = 7;
	uint8_t rates[6] = { 63, 63, 63, 63, 63, 63 };
	uint8_t offsets[6] = { 255, 255, 255, 255, 255, 255 };
	uint8_t tremolo_sweep = 0, tremolo_rate = 0, tremolo_depth = 0;
	uint8_t vibrato_sweep = 0, vibrato_rate = 0, vibrato_depth = 0;
	int16_t scale_frequency = 60;
	uint16_t scale_factor = 1024;
	// When set, the data length field says this many bytes whatever the wave holds.
	int64_t forced_length = -1;
};

struct PatchFile
{
	std::string magic = "GF1PATCH110";
	std::string description;
	uint8_t instruments = 1, layers = 1;
	std::vector<PatchSample> samples;
	int forced_sample_count = -1;
};

inline std::string BuildPatch(const PatchFile &p)
{
	std::string s;
	InstPutText(s, p.magic, 12);
	InstPutText(s, "ID#000002", 10);
	InstPutText(s, p.description, 60);
	InstPut8(s, p.instruments);
	InstPut8(s, 14);
	InstPut8(s, 0);
	InstPut16(s, uint32_t(p.samples.size()));
	InstPut16(s, 127);
	InstPut32(s, 0);
	s.append(36, '\0');
	// instrument record
	InstPut16(s, 0);
	InstPutText(s, "test", 16);
	InstPut32(s, 0);
	InstPut8(s, p.layers);
	s.append(40, '\0');
	// layer record
	InstPut8(s, 0);
	InstPut8(s, 0);
	InstPut32(s, 0);
	InstPut8(s, p.forced_sample_count >= 0 ? uint32_t(p.forced_sample_count) : uint32_t(p.samples.size()));
	s.append(40, '\0');
	for (const PatchSample &ps : p.samples)
	{
		int width = ps.eightbit ? 1 : 2;
		std::string data;
		for (int16_t v : ps.wave)
		{
			if (ps.eightbit)
			{
				int b = v >> 8;
				InstPut8(data, uint32_t(ps.unsigned_data ? b + 128 : b));
			}
			else
			{
				InstPut16(data, uint32_t(ps.unsigned_data ? v + 32768 : v));
			}
		}
		InstPutText(s, "smp", 7);
		InstPut8(s, ps.fractions);
		InstPut32(s, uint32_t(ps.forced_length >= 0 ? ps.forced_length : int64_t(data.size())));
		InstPut32(s, uint32_t(ps.loop_start * width));
		InstPut32(s, uint32_t(ps.loop_end * width));
		InstPut16(s, uint32_t(ps.rate));
		InstPut32(s, uint32_t(ps.low_freq));
		InstPut32(s, uint32_t(ps.high_freq));
		InstPut32(s, uint32_t(ps.root_freq));
		InstPut16(s, 0);
		InstPut8(s, ps.balance);
		for (int i = 0; i < 6; ++i) InstPut8(s, ps.rates[i]);
		for (int i = 0; i < 6; ++i) InstPut8(s, ps.offsets[i]);
		InstPut8(s, ps.tremolo_sweep);
		InstPut8(s, ps.tremolo_rate);
		InstPut8(s, ps.tremolo_depth);
		InstPut8(s, ps.vibrato_sweep);
		InstPut8(s, ps.vibrato_rate);
		InstPut8(s, ps.vibrato_depth);
		InstPut8(s, uint32_t(ps.modes | (ps.eightbit ? 0 : 0x01) | (ps.unsigned_data ? 0x02 : 0)));
		InstPut16(s, uint32_t(ps.scale_frequency));
		InstPut16(s, ps.scale_factor);
		s.append(36, '\0');
		s += data;
	}
	return s;
}

// A looping sine patch: one region whose loop holds whole periods, so any key plays a clean tone.
// The waveform's own pitch is root_freq at the given rate.
inline PatchSample LoopedSine(int period = 64, int periods = 8, int rate = 32000)
{
	PatchSample ps;
	ps.wave = SineWave(period, periods);
	ps.rate = rate;
	ps.root_freq = int32_t(lround(rate * 1000.0 / period));
	ps.loop_start = 0;
	ps.loop_end = period * periods;
	ps.modes = 0x04 | 0x20 | 0x40;	// looping, sustain, envelope through the release
	return ps;
}

// A RIFF chunk: id, little-endian size, data, pad byte.
inline std::string RiffChunk(const char *id, const std::string &data)
{
	std::string s(id, 4);
	InstPut32(s, uint32_t(data.size()));
	s += data;
	if (data.size() & 1)
	{
		s += '\0';
	}
	return s;
}

inline std::string RiffList(const char *type, const std::string &chunks, const char *listid = "LIST")
{
	return RiffChunk(listid, std::string(type, 4) + chunks);
}

struct SF2Gen
{
	uint16_t oper;
	int16_t amount;
};

inline SF2Gen KeyRange(int lo, int hi) { return SF2Gen{ 43, int16_t(lo | (hi << 8)) }; }
inline SF2Gen VelRange(int lo, int hi) { return SF2Gen{ 44, int16_t(lo | (hi << 8)) }; }

struct SF2Zone
{
	std::vector<SF2Gen> gens;	// the terminal generator (instrument / sampleID) included, last
};

struct SF2Instrument
{
	std::string name = "inst";
	std::vector<SF2Zone> zones;
};

struct SF2Preset
{
	std::string name = "preset";
	uint16_t program = 0, bank = 0;
	std::vector<SF2Zone> zones;
};

struct SF2SampleData
{
	std::vector<int16_t> wave;
	uint32_t rate = 44100;
	uint8_t key = 60;
	uint32_t loop_start = 0, loop_end = 0;	// relative to the sample
};

struct SF2File
{
	uint16_t major = 2, minor = 1;
	bool ifil = true;
	std::vector<SF2Preset> presets;
	std::vector<SF2Instrument> instruments;
	std::vector<SF2SampleData> samples;
	std::string sm24;	// raw low bytes, when set
	bool terminal_preset_only = false;	// a phdr of just the terminal record
};

inline std::string BuildSF2(const SF2File &f)
{
	std::string info = f.ifil ? RiffChunk("ifil", [&] { std::string s; InstPut16(s, f.major); InstPut16(s, f.minor); return s; }()) : std::string();
	info += RiffChunk("INAM", std::string("test\0\0", 6));

	std::string smpl;
	std::vector<uint32_t> starts;
	for (const SF2SampleData &sd : f.samples)
	{
		starts.push_back(uint32_t(smpl.size() / 2));
		for (int16_t v : sd.wave) InstPut16(smpl, uint32_t(v));
		for (int i = 0; i < 46; ++i) InstPut16(smpl, 0);
	}
	std::string sdta = RiffChunk("smpl", smpl);
	if (!f.sm24.empty())
	{
		sdta += RiffChunk("sm24", f.sm24);
	}

	auto zonesOut = [](const std::vector<SF2Zone> &zones, std::string &bag, std::string &gen, size_t &bagcount, size_t &gencount) {
		for (const SF2Zone &z : zones)
		{
			InstPut16(bag, uint32_t(gencount));
			InstPut16(bag, 0);
			bagcount++;
			for (const SF2Gen &g : z.gens)
			{
				InstPut16(gen, g.oper);
				InstPut16(gen, uint16_t(g.amount));
				gencount++;
			}
		}
	};
	std::string phdr, pbag, pgen, inst, ibag, igen, shdr;
	size_t pbags = 0, pgens = 0, ibags = 0, igens = 0;
	if (!f.terminal_preset_only)
	{
		for (const SF2Preset &p : f.presets)
		{
			InstPutText(phdr, p.name, 20);
			InstPut16(phdr, p.program);
			InstPut16(phdr, p.bank);
			InstPut16(phdr, uint32_t(pbags));
			phdr.append(12, '\0');
			zonesOut(p.zones, pbag, pgen, pbags, pgens);
		}
	}
	InstPutText(phdr, "EOP", 20);
	InstPut16(phdr, 0);
	InstPut16(phdr, 0);
	InstPut16(phdr, uint32_t(pbags));
	phdr.append(12, '\0');
	InstPut16(pbag, uint32_t(pgens));
	InstPut16(pbag, 0);
	InstPut32(pgen, 0);
	for (const SF2Instrument &in : f.instruments)
	{
		InstPutText(inst, in.name, 20);
		InstPut16(inst, uint32_t(ibags));
		zonesOut(in.zones, ibag, igen, ibags, igens);
	}
	InstPutText(inst, "EOI", 20);
	InstPut16(inst, uint32_t(ibags));
	InstPut16(ibag, uint32_t(igens));
	InstPut16(ibag, 0);
	InstPut32(igen, 0);
	for (size_t i = 0; i < f.samples.size(); ++i)
	{
		const SF2SampleData &sd = f.samples[i];
		InstPutText(shdr, "smp", 20);
		InstPut32(shdr, starts[i]);
		InstPut32(shdr, starts[i] + uint32_t(sd.wave.size()));
		InstPut32(shdr, starts[i] + sd.loop_start);
		InstPut32(shdr, starts[i] + sd.loop_end);
		InstPut32(shdr, sd.rate);
		InstPut8(shdr, sd.key);
		InstPut8(shdr, 0);
		InstPut16(shdr, 0);
		InstPut16(shdr, 1);
	}
	InstPutText(shdr, "EOS", 20);
	shdr.append(26, '\0');
	std::string mod(10, '\0');
	std::string pdta = RiffChunk("phdr", phdr) + RiffChunk("pbag", pbag) + RiffChunk("pmod", mod) + RiffChunk("pgen", pgen)
		+ RiffChunk("inst", inst) + RiffChunk("ibag", ibag) + RiffChunk("imod", mod) + RiffChunk("igen", igen)
		+ RiffChunk("shdr", shdr);
	std::string body = std::string("sfbk", 4) + RiffList("INFO", info) + RiffList("sdta", sdta) + RiffList("pdta", pdta);
	return RiffChunk("RIFF", body);
}

// A font with one looping sine sample (period samples at rate), one instrument over it with the
// extra instrument generators, and one preset (bank, program) with the extra preset generators.
inline SF2File SineFont(int bank = 0, int program = 0, std::vector<SF2Gen> igens = {}, std::vector<SF2Gen> pgens = {},
	int period = 64, int rate = 32000)
{
	SF2File f;
	SF2SampleData sd;
	sd.wave = SineWave(period, 8);
	sd.rate = uint32_t(rate);
	// The key whose frequency is rate / period: 500 Hz is not a whole key, so tests compare
	// against the recorded key's pitch through the scale instead.
	sd.key = 60;
	sd.loop_start = 0;
	sd.loop_end = uint32_t(period * 8);
	f.samples.push_back(sd);
	SF2Instrument in;
	SF2Zone z;
	z.gens = igens;
	z.gens.push_back(SF2Gen{ 54, 1 });	// loop through the release
	z.gens.push_back(SF2Gen{ 53, 0 });
	in.zones.push_back(z);
	f.instruments.push_back(in);
	SF2Preset p;
	p.bank = uint16_t(bank);
	p.program = uint16_t(program);
	SF2Zone pz;
	pz.gens = pgens;
	pz.gens.push_back(SF2Gen{ 41, 0 });
	p.zones.push_back(pz);
	f.presets.push_back(p);
	return f;
}

// A DLS collection of one instrument (bank, program, drum flag) with regions (alike) over one
// looped 16-bit sine wave of eight periods; a region plays unity_note at the wave's own pitch.
inline std::string BuildDLS(uint32_t bank = 0, uint32_t program = 0, bool drum = false, int period = 64, uint32_t rate = 32000,
	uint16_t unity_note = 60, bool looped = true, int regions = 1)
{
	std::vector<int16_t> wave = SineWave(period, 8);
	std::string data;
	for (int16_t v : wave) InstPut16(data, uint32_t(v));

	std::string wsmp;
	InstPut32(wsmp, 20);
	InstPut16(wsmp, unity_note);
	InstPut16(wsmp, 0);
	InstPut32(wsmp, 0);
	InstPut32(wsmp, 0);
	InstPut32(wsmp, looped ? 1 : 0);
	if (looped)
	{
		InstPut32(wsmp, 16);
		InstPut32(wsmp, 0);
		InstPut32(wsmp, 0);
		InstPut32(wsmp, uint32_t(wave.size()));
	}
	std::string fmt;
	InstPut16(fmt, 1);
	InstPut16(fmt, 1);
	InstPut32(fmt, rate);
	InstPut32(fmt, rate * 2);
	InstPut16(fmt, 2);
	InstPut16(fmt, 16);
	std::string wavelist = RiffList("wave", RiffChunk("fmt ", fmt) + RiffChunk("data", data) + RiffChunk("wsmp", wsmp));
	std::string wvpl = RiffList("wvpl", wavelist);

	std::string ptbl;
	InstPut32(ptbl, 8);
	InstPut32(ptbl, 1);
	InstPut32(ptbl, 0);

	std::string rgnh;
	InstPut16(rgnh, 0);
	InstPut16(rgnh, 127);
	InstPut16(rgnh, 0);
	InstPut16(rgnh, 127);
	InstPut16(rgnh, 0);
	InstPut16(rgnh, 0);
	std::string wlnk;
	InstPut16(wlnk, 0);
	InstPut16(wlnk, 0);
	InstPut32(wlnk, 1);
	InstPut32(wlnk, 0);
	std::string art;
	InstPut32(art, 8);
	InstPut32(art, 1);
	InstPut16(art, 0);
	InstPut16(art, 0);
	InstPut16(art, 0x0209);	// release time
	InstPut16(art, 0);
	InstPut32(art, uint32_t(-1200 * 65536));
	std::string rgn = RiffList("rgn ", RiffChunk("rgnh", rgnh) + RiffChunk("wsmp", wsmp) + RiffChunk("wlnk", wlnk)
		+ RiffList("lart", RiffChunk("art1", art)));
	std::string insh;
	InstPut32(insh, uint32_t(regions));
	InstPut32(insh, (drum ? 0x80000000u : 0) | (bank << 8));
	InstPut32(insh, program);
	std::string lrgn;
	for (int i = 0; i < regions; ++i) lrgn += rgn;
	std::string ins = RiffList("ins ", RiffChunk("insh", insh) + RiffList("lrgn", lrgn) + RiffList("INFO", RiffChunk("INAM", std::string("sine\0", 6))));
	std::string colh;
	InstPut32(colh, 1);
	std::string body = std::string("DLS ", 4) + RiffChunk("colh", colh) + RiffList("lins", ins) + RiffChunk("ptbl", ptbl) + wvpl;
	return RiffChunk("RIFF", body);
}

// Period of a rendered tone in frames, from the rising zero crossings of one channel of
// interleaved stereo frames [from, to).
inline double MeasurePeriod(const std::vector<float> &stereo, size_t from, size_t to, int channel = 0)
{
	double first = -1, last = -1;
	int crossings = 0;
	for (size_t i = from + 1; i < to && 2 * i + channel < stereo.size(); ++i)
	{
		float a = stereo[2 * (i - 1) + channel], b = stereo[2 * i + channel];
		if (a < 0 && b >= 0)
		{
			double t = double(i - 1) + a / (a - b);
			if (first < 0) first = t;
			last = t;
			crossings++;
		}
	}
	return crossings > 1 ? (last - first) / (crossings - 1) : 0;
}

inline float PeakOf(const std::vector<float> &stereo, size_t from, size_t to, int channel = -1)
{
	float peak = 0;
	for (size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i)
	{
		if (channel != 1) peak = std::max(peak, fabsf(stereo[2 * i]));
		if (channel != 0) peak = std::max(peak, fabsf(stereo[2 * i + 1]));
	}
	return peak;
}

}

#endif
