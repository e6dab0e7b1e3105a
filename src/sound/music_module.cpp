// Tracker modules through libopenmpt: the module recognised from its first bytes (or the signature
// of a 31-sample MOD), checked, handed to the library from memory, rendered on the stream thread
// under the song's lock, and its statistics read from the module's own header (every count,
// offset and length checked against the file) or, for formats we do not read, from the library.
//
// The settings keep the names they have always had. The resampling quality of mod_interp (0 none,
// 1 linear, 2 cubic, higher a windowed sinc) becomes the library's interpolation filter length,
// mod_volramp 0 (or less) turns volume ramping off and anything else leaves the library's own ramping, and
// the auto-chip settings have no counterpart: the library gives no access to single samples.
#include <libopenmpt/libopenmpt.h>
#include <string.h>

#include "music_module.h"
#include "i_sound.h"
#include "c_cvars.h"
#include "files.h"
#include "printing.h"

CVAR(Bool, mod_dumb, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, mod_samplerate, 0, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, mod_volramp, 2, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, mod_interp, 2, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, mod_autochip, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, mod_autochip_size_force, 100, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, mod_autochip_size_scan, 500, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, mod_autochip_scan_threshold, 12, CVF_ARCHIVE | CVF_GLOBAL);

CUSTOM_CVAR(Float, mod_dumb_mastervolume, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0.5f)
		self = 0.5f;
	else if (self > 16.f)
		self = 16.f;
}

int MOD_InterpolationFilter(int interp)
{
	return interp <= 0 ? 1 : interp == 1 ? 2 : interp == 2 ? 4 : 8;
}

int MOD_VolumeRamping(int volramp)
{
	return volramp <= 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------
// Recognition

EModLoader MOD_IdentifyLoader(const uint8_t *head, size_t headlen, size_t size)
{
	auto at = [&](size_t pos, const char *text) {
		size_t len = strlen(text);
		return pos + len <= headlen && pos + len <= size && memcmp(head + pos, text, len) == 0;
	};
	if (at(0, "IMPM")) return MODLOADER_IT;
	if (at(0, "Extended Module: ")) return MODLOADER_XM;
	if (at(44, "SCRM")) return MODLOADER_S3M;
	if (size >= 1168 && headlen > 29 && head[29] == 2 && (at(20, "!Scream!") || at(20, "BMOD2STM") || at(20, "WUZAMOD!")))
		return MODLOADER_STM;
	if (at(0, "if") || at(0, "JN")) return MODLOADER_669;
	if (at(44, "PTMF")) return MODLOADER_PTM;
	if (at(0, "PSM ")) return MODLOADER_PSM;
	if (at(0, "PSM\xFE")) return MODLOADER_OLDPSM;
	if (at(0, "MTM")) return MODLOADER_MTM;
	if (at(0, "RIFF") && (at(8, "DSMF") || at(8, "AM  ") || at(8, "AMFF"))) return MODLOADER_RIFF;
	if (size >= 32 && at(0, "ASYLUM Music Format") && at(19, " V1.0")) return MODLOADER_ASY;
	if (at(0, "OKTA") && at(4, "SONG")) return MODLOADER_OKT;
	return MODLOADER_NONE;
}

static openmpt_module *LoadModule(const uint8_t *data, size_t size)
{
	// Quiet: the library would otherwise write to standard error, from the stream thread too.
	return openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
		nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Statistics from the module's own header

static unsigned Get16(const uint8_t *p) { return p[0] | (p[1] << 8); }
static uint32_t Get32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

bool MOD_ReadITStats(const uint8_t *data, size_t size, FModuleStats &out)
{
	if (size < 256 || memcmp(data, "IMPM", 4) != 0)
	{
		return false;
	}
	unsigned ordnum = Get16(data + 32), insnum = Get16(data + 34), smpnum = Get16(data + 36), patnum = Get16(data + 38);
	if (insnum >= 256 || smpnum == 0 || smpnum > 4000 || ordnum == 0)
	{
		return false;
	}
	size_t pos = 192;
	size_t tables = size_t(ordnum) + 4 * (size_t(insnum) + smpnum + patnum);
	if (tables > size - pos)
	{
		return false;
	}
	FModuleStats stats;
	unsigned cwt = Get16(data + 42);
	stats.Codec.Format("IT v%u.%02x", cwt >> 8, cwt & 0xFF);
	for (unsigned i = 0; i < ordnum; ++i)
	{
		stats.Orders.Push(data[pos + i]);
	}
	const uint8_t *patptrs = data + pos + ordnum + 4 * (insnum + smpnum);
	pos += tables;

	// The edit history, then the embedded MIDI configuration.
	if (size - pos >= 2)
	{
		size_t history = 2 + size_t(Get16(data + pos)) * 8;
		if (history <= size - pos)
		{
			pos += history;
		}
	}
	if ((Get16(data + 44) & 0x80) && 4896 <= size - pos)
	{
		pos += 4896;
	}
	int channels = 0;
	if (size - pos >= 8 && memcmp(data + pos, "PNAM", 4) == 0)
	{
		uint32_t len = Get32(data + pos + 4);
		if (len >= 32 && len <= 7680 && len <= size - pos - 8)
		{
			pos += 8 + len;
		}
	}
	if (size - pos >= 8 && memcmp(data + pos, "CNAM", 4) == 0)
	{
		uint32_t len = Get32(data + pos + 4);
		if (len >= 20 && len <= 1280 && len <= size - pos - 8)
		{
			channels = int(len / 20);
			pos += 8 + len;
		}
	}

	for (unsigned p = 0; p < patnum; ++p)
	{
		uint32_t ptr = Get32(patptrs + 4 * p);
		int rows = 64;
		if (ptr != 0 && ptr <= size && size - ptr >= 8)
		{
			unsigned packed = Get16(data + ptr);
			rows = int(Get16(data + ptr + 2));
			const uint8_t *pk = data + ptr + 8;
			if (rows >= 4 && rows <= 256 && packed <= size - ptr - 8)
			{
				uint8_t masks[64] = {};
				const uint8_t *end = pk + packed;
				int row = 0;
				while (row < rows && pk < end)
				{
					uint8_t b = *pk++;
					if (b == 0)
					{
						row++;
						continue;
					}
					int chan = ((b & 0x7F) - 1) & 63;
					if (b & 0x80)
					{
						if (pk >= end) break;
						masks[chan] = *pk++;
					}
					uint8_t mask = masks[chan];
					if ((mask & 0x0F) && chan >= channels)
					{
						channels = chan + 1;
					}
					pk += ((mask & 1) ? 1 : 0) + ((mask & 2) ? 1 : 0) + ((mask & 4) ? 1 : 0) + ((mask & 8) ? 2 : 0);
				}
			}
			else
			{
				rows = 64;
			}
		}
		stats.PatternRows.Push(rows);
	}
	stats.NumChannels = channels;
	stats.NumPatterns = int(patnum);
	stats.NumOrders = int(ordnum);
	out = stats;
	return true;
}

bool MOD_ReadXMStats(const uint8_t *data, size_t size, FModuleStats &out)
{
	// The song header follows the 60-byte file header; its size counts from offset 60.
	if (size < 80 || memcmp(data, "Extended Module: ", 17) != 0)
	{
		return false;
	}
	uint32_t hdrsize = Get32(data + 60);
	unsigned ordnum = Get16(data + 64), channels = Get16(data + 68), patnum = Get16(data + 70);
	if (hdrsize < 20 + 256 || hdrsize > size - 60 || ordnum > 256 || channels == 0 || channels > 64 || patnum > 256)
	{
		return false;
	}
	FModuleStats stats;
	unsigned version = Get16(data + 58);
	stats.Codec.Format("XM v%u.%02x", version >> 8, version & 0xFF);
	for (unsigned i = 0; i < ordnum; ++i)
	{
		stats.Orders.Push(data[80 + i]);
	}
	size_t pos = 60 + size_t(hdrsize);
	for (unsigned p = 0; p < patnum; ++p)
	{
		if (size - pos < 9)
		{
			return false;
		}
		uint32_t len = Get32(data + pos);
		unsigned rows = Get16(data + pos + 5), packed = Get16(data + pos + 7);
		if (len < 9 || len > size - pos || packed > size - pos - len)
		{
			return false;
		}
		stats.PatternRows.Push(int(rows));
		pos += len + packed;
	}
	stats.NumChannels = int(channels);
	stats.NumPatterns = int(patnum);
	stats.NumOrders = int(ordnum);
	out = stats;
	return true;
}

bool MOD_ReadS3MStats(const uint8_t *data, size_t size, FModuleStats &out)
{
	if (size < 0x60 || memcmp(data + 44, "SCRM", 4) != 0)
	{
		return false;
	}
	unsigned ordnum = Get16(data + 0x20), patnum = Get16(data + 0x24);
	if (ordnum > 256 || patnum > 256 || ordnum > size - 0x60)
	{
		return false;
	}
	FModuleStats stats;
	unsigned version = Get16(data + 0x28);
	stats.Codec.Format("S3M v%u.%02x", (version >> 8) & 0x0F, version & 0xFF);
	int channels = 0;
	for (int c = 0; c < 32; ++c)
	{
		if (data[0x40 + c] < 16)
		{
			channels++;
		}
	}
	for (unsigned i = 0; i < ordnum; ++i)
	{
		// 254 is a marker and 255 the end; they are not patterns.
		if (data[0x60 + i] < 254)
		{
			stats.Orders.Push(data[0x60 + i]);
		}
	}
	for (unsigned p = 0; p < patnum; ++p)
	{
		stats.PatternRows.Push(64);
	}
	stats.NumChannels = channels;
	stats.NumPatterns = int(patnum);
	stats.NumOrders = int(stats.Orders.Size());
	out = stats;
	return true;
}

bool MOD_ReadMODStats(const uint8_t *data, size_t size, FModuleStats &out)
{
	if (size < 1084)
	{
		return false;
	}
	int channels = 0;
	const uint8_t *sig = data + 1080;
	if (memcmp(sig, "M.K.", 4) == 0 || memcmp(sig, "M!K!", 4) == 0 || memcmp(sig, "FLT4", 4) == 0 || memcmp(sig, "4CHN", 4) == 0)
		channels = 4;
	else if (sig[0] >= '1' && sig[0] <= '9' && memcmp(sig + 1, "CHN", 3) == 0)
		channels = sig[0] - '0';
	else if (sig[0] >= '1' && sig[0] <= '9' && sig[1] >= '0' && sig[1] <= '9' && (memcmp(sig + 2, "CH", 2) == 0 || memcmp(sig + 2, "CN", 2) == 0))
		channels = (sig[0] - '0') * 10 + sig[1] - '0';
	else if (memcmp(sig, "FLT8", 4) == 0 || memcmp(sig, "OCTA", 4) == 0)
		channels = 8;
	unsigned ordnum = data[950];
	if (channels == 0 || ordnum == 0 || ordnum > 128)
	{
		return false;
	}
	FModuleStats stats;
	stats.Codec = "MOD";
	int patnum = 0;
	for (int i = 0; i < 128; ++i)
	{
		// Every pattern the order table names exists, played or not.
		if (data[952 + i] >= patnum)
		{
			patnum = data[952 + i] + 1;
		}
		if (unsigned(i) < ordnum)
		{
			stats.Orders.Push(data[952 + i]);
		}
	}
	for (int p = 0; p < patnum; ++p)
	{
		stats.PatternRows.Push(64);
	}
	stats.NumChannels = channels;
	stats.NumPatterns = patnum;
	stats.NumOrders = int(ordnum);
	out = stats;
	return true;
}

// ---------------------------------------------------------------------------------------------
// Opening

const char *MOD_CheckHeader(EModLoader loader, const uint8_t *data, size_t size)
{
	// Speed and tempo are divisors of the tick length: a module that starts with 0 is damaged.
	switch (loader)
	{
	case MODLOADER_IT:
		if (size < 0x34 || data[0x32] == 0 || data[0x33] == 0)
			return "IT initial speed or tempo of 0";
		break;
	case MODLOADER_XM:
		if (size < 80 || Get16(data + 76) == 0 || Get16(data + 78) == 0)
			return "XM initial speed or tempo of 0";
		break;
	case MODLOADER_S3M:
		if (size < 0x33 || data[0x31] == 0 || data[0x32] == 0)
			return "S3M initial speed or tempo of 0";
		break;
	case MODLOADER_NONE:
	{
		// This MOD loader reads the patterns without checking for the end of the file.
		FModuleStats stats;
		if (MOD_ReadMODStats(data, size, stats) &&
			uint64_t(stats.NumPatterns) * 64 * 4 * uint64_t(stats.NumChannels) > size - 1084)
		{
			return "MOD patterns past the end";
		}
		break;
	}
	default:
		break;
	}
	return nullptr;
}

// The statistics the library gives of any module it loaded.
static void ReadLibraryStats(openmpt_module *module, FModuleStats &stats)
{
	const char *type = openmpt_module_get_metadata(module, "type");
	stats.Codec = type != nullptr ? type : "";
	stats.Codec.ToUpper();
	openmpt_free_string(type);
	stats.NumChannels = openmpt_module_get_num_channels(module);
	stats.NumPatterns = openmpt_module_get_num_patterns(module);
	stats.NumOrders = openmpt_module_get_num_orders(module);
	for (int i = 0; i < stats.NumOrders; ++i)
	{
		stats.Orders.Push(openmpt_module_get_order_pattern(module, i));
	}
	for (int p = 0; p < stats.NumPatterns; ++p)
	{
		stats.PatternRows.Push(openmpt_module_get_pattern_num_rows(module, p));
	}
}

bool MOD_MayBeModule(const uint8_t *head, size_t headlen, size_t size)
{
	FModuleStats stats;
	return MOD_IdentifyLoader(head, headlen, size) != MODLOADER_NONE || MOD_ReadMODStats(head, headlen, stats);
}

openmpt_module *MOD_LoadChecked(const uint8_t *data, size_t size, EModLoader &loader)
{
	loader = MOD_IdentifyLoader(data, size < 64 ? size : 64, size);
	const char *refusal = MOD_CheckHeader(loader, data, size);
	if (refusal != nullptr)
	{
		DPrintf("Module not loaded: %s\n", refusal);
		return nullptr;
	}
	openmpt_module *mod = loader != MODLOADER_NONE ? LoadModule(data, size) : nullptr;
	if (mod == nullptr)
	{
		loader = MODLOADER_NONE;
	}
	// A MOD has no signature at the start, and the library would take many other files for an old
	// 15-sample module, so only files with the signature of a 31-sample module are offered as MOD;
	// all other data goes on to the sound output.
	FModuleStats modstats;
	if (mod == nullptr && MOD_ReadMODStats(data, size, modstats) && MOD_CheckHeader(MODLOADER_NONE, data, size) == nullptr)
	{
		mod = LoadModule(data, size);
	}
	return mod;
}

MusInfo *MOD_OpenSong(FileReader &reader)
{
	if (!mod_dumb)
	{
		return nullptr;
	}

	long fpos = reader.Tell();
	long size = reader.GetLength() - fpos;
	if (size <= 0 || size > MAX_MUSIC_SIZE)
	{
		return nullptr;
	}
	uint8_t head[64];
	long headsize = size < 64 ? size : 64;
	if (reader.Read(head, headsize) != headsize)
	{
		return nullptr;
	}
	TArray<uint8_t> module;
	module.Resize(unsigned(size));
	memcpy(&module[0], head, size_t(headsize));
	if (size > headsize && reader.Read(&module[headsize], size - headsize) != size - headsize)
	{
		reader.Seek(fpos, SEEK_SET);
		return nullptr;
	}

	EModLoader loader;
	openmpt_module *mod = MOD_LoadChecked(&module[0], size_t(size), loader);
	if (mod == nullptr)
	{
		reader.Seek(fpos, SEEK_SET);
		return nullptr;
	}

	input_mod *song = new input_mod(mod);
	if (!song->IsValid())
	{
		delete song;
		reader.Seek(fpos, SEEK_SET);
		return nullptr;
	}
	const uint8_t *bytes = &module[0];
	bool read = false;
	switch (loader)
	{
	case MODLOADER_IT: read = MOD_ReadITStats(bytes, size_t(size), song->Stats); break;
	case MODLOADER_XM: read = MOD_ReadXMStats(bytes, size_t(size), song->Stats); break;
	case MODLOADER_S3M: read = MOD_ReadS3MStats(bytes, size_t(size), song->Stats); break;
	case MODLOADER_NONE: read = MOD_ReadMODStats(bytes, size_t(size), song->Stats); break;
	default: break;
	}
	if (!read)
	{
		ReadLibraryStats(mod, song->Stats);
	}
	return song;
}

// ---------------------------------------------------------------------------------------------
// The song

input_mod::input_mod(openmpt_module *module)
	: Module(module)
{
	Interp = mod_interp;
	VolRamp = mod_volramp;
	SampleRate = mod_samplerate != 0 ? *mod_samplerate : (GSnd != nullptr ? int(GSnd->GetOutputRate()) : 44100);
	if (SampleRate <= 0)
	{
		SampleRate = 44100;
	}
	Delta = 65536.0 / SampleRate;
	Stream = GSnd != nullptr ? GSnd->CreateStream(read, 32 * 1024, SSF_FLOAT, SampleRate, this) : nullptr;
}

input_mod::~input_mod()
{
	Stop();
	delete Stream;
	Stream = nullptr;
	if (Module != nullptr)
	{
		openmpt_module_destroy(Module);
		Module = nullptr;
	}
}

// Positions the module at StartOrder with the song's settings; false when that order does not exist.
bool input_mod::open2(long)
{
	if (StartOrder < 0 || StartOrder >= openmpt_module_get_num_orders(Module))
	{
		return false;
	}
	openmpt_module_set_render_param(Module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, MOD_InterpolationFilter(Interp));
	openmpt_module_set_render_param(Module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, MOD_VolumeRamping(VolRamp));
	// Not looping, the song ends where the module would jump back; looping, the library follows
	// the module's own jumps for ever.
	openmpt_module_set_repeat_count(Module, Looping ? -1 : 0);
	openmpt_module_set_position_order_row(Module, StartOrder, 0);
	Started = true;
	return true;
}

void input_mod::Play(bool looping, int order)
{
	Status = STATUS_STOPPED;
	Looping = looping;
	{
		FCriticalSectionGuard hold(Lock);
		StartOrder = order;
		Eof = false;
		Started = false;
		if (!open2(0))
		{
			return;
		}
	}
	if (Stream != nullptr && Stream->Play(looping, 1.f))
	{
		Status = STATUS_PLAYING;
	}
}

bool input_mod::SetSubsong(int order)
{
	if (order == StartOrder)
	{
		return false;
	}
	FCriticalSectionGuard hold(Lock);
	int oldorder = StartOrder;
	StartOrder = order;
	if (!open2(0))
	{
		StartOrder = oldorder;
		return false;
	}
	Eof = false;
	return true;
}

int input_mod::decode_run(float *buffer, unsigned int frames)
{
	if (Eof || !Started)
	{
		return 0;
	}
	size_t written = openmpt_module_read_interleaved_float_stereo(Module, SampleRate, frames, buffer);
	if (written == 0 && Looping && open2(0))
	{
		// The module really ended (no jump back): a looping song starts over at its order.
		written = openmpt_module_read_interleaved_float_stereo(Module, SampleRate, frames, buffer);
	}
	if (written == 0)
	{
		Eof = true;
	}
	return int(written);
}

bool input_mod::read(SoundStream *, void *buff, int len, void *userdata)
{
	input_mod *song = (input_mod *)userdata;
	float *out = (float *)buff;
	FCriticalSectionGuard hold(song->Lock);
	if (song->Eof)
	{
		memset(buff, 0, size_t(len));
		return false;
	}
	int frames = len / 8;
	float gain = mod_dumb_mastervolume;
	while (frames > 0)
	{
		int written = song->decode_run(out, unsigned(frames));
		if (written <= 0)
		{
			memset(out, 0, size_t(frames) * 8);
			return true;
		}
		for (int i = 0; i < written * 2; ++i)
		{
			out[i] *= gain;
		}
		out += written * 2;
		frames -= written;
	}
	return true;
}

FString input_mod::GetStats()
{
	FCriticalSectionGuard hold(Lock);
	if (!Started)
	{
		return "Problem getting stats";
	}
	int order = openmpt_module_get_current_order(Module);
	int pattern = order >= 0 && unsigned(order) < Stats.Orders.Size() ? Stats.Orders[order] : 0;
	int rows = pattern >= 0 && unsigned(pattern) < Stats.PatternRows.Size() ? Stats.PatternRows[pattern] : 0;
	FString out;
	out.Format("%s, Order:%3d/%d Patt:%2d/%d Row:%2d/%2d Chan:%2d/%2d Speed:%2d Tempo:%3d", Stats.Codec.GetChars(), order,
		Stats.NumOrders, pattern, Stats.NumPatterns, openmpt_module_get_current_row(Module), rows,
		openmpt_module_get_current_playing_channels(Module), Stats.NumChannels, openmpt_module_get_current_speed(Module),
		openmpt_module_get_current_tempo(Module));
	return out;
}
