// The second sample synthesizer: process-wide library state, the patch table filled by its
// configuration file, songs driven by MIDI messages, and the mixer. Every failure is reported
// through _WM_ERROR and returned as -1 or null; nothing throws.
#ifndef WILDMIDI_LIB_H
#define WILDMIDI_LIB_H

#include <stdint.h>
#include <stddef.h>
#include <atomic>

#include "i_criticalsection.h"

class PathExpander;

enum
{
	WM_MO_LOG_VOLUME = 0x0001,
	WM_MO_ENHANCED_RESAMPLING = 0x0002,
	WM_MO_REVERB = 0x0004,
	WM_MO_WHOLETEMPO = 0x2000,
	WM_MO_ROUNDTEMPO = 0x8000,
	WM_GS_VERSION = 0x0001,
};

// Error codes of _WM_ERROR.
enum
{
	WM_ERR_NONE, WM_ERR_MEM, WM_ERR_STAT, WM_ERR_LOAD, WM_ERR_OPEN, WM_ERR_READ, WM_ERR_INVALID,
	WM_ERR_CORUPT, WM_ERR_NOT_INIT, WM_ERR_INVALID_ARG, WM_ERR_ALR_INIT, WM_ERR_NOT_MIDI,
	WM_ERR_LONGFIL, WM_ERR_MAX
};

// Patch sample modes as this synthesizer keeps them.
enum
{
	SAMPLE_16BIT = 0x01, SAMPLE_UNSIGNED = 0x02, SAMPLE_LOOP = 0x04, SAMPLE_PINGPONG = 0x08,
	SAMPLE_REVERSE = 0x10, SAMPLE_SUSTAIN = 0x20, SAMPLE_ENVELOPE = 0x40, SAMPLE_CLAMPED = 0x80,
};

// Full scale of an envelope level.
enum { WM_ENV_FULL = 4194303 };

struct _sample
{
	uint32_t data_length;	// 22.10 fixed point, like the loop points
	uint32_t loop_start;
	uint32_t loop_end;
	uint32_t loop_size;
	uint8_t loop_fraction;
	uint16_t rate;
	uint32_t freq_low;
	uint32_t freq_high;
	uint32_t freq_root;
	uint8_t modes;
	int32_t env_rate[7];
	int32_t env_target[7];
	uint32_t inc_div;
	int16_t *data;			// data_length >> 10 samples and two zero samples after them
	_sample *next;
};

struct _env
{
	float time;
	float level;
	uint8_t set;
};

struct _patch
{
	uint16_t patchid;
	uint8_t loaded;
	char *filename;
	uint8_t keep;
	uint8_t remove;
	_env env[6];
	uint8_t note;
	unsigned long long inuse_count;
	_sample *first_sample;
	_patch *next;
};

struct _rvb;

struct _midi_channel
{
	uint8_t bank;
	_patch *patch;
	uint8_t hold;
	uint8_t volume;
	uint8_t pressure;
	uint8_t expression;
	int8_t balance;
	int8_t pan;
	int16_t pitch;
	int16_t pitch_range;
	int64_t pitch_adjust;
	uint16_t reg_data;
	uint8_t reg_non;
	uint8_t isdrum;
};

struct _note
{
	uint16_t noteid;
	uint8_t velocity;
	_patch *patch;
	_sample *sample;
	uint32_t sample_pos;
	uint32_t sample_inc;
	int32_t env_inc;
	uint8_t env;
	int32_t env_level;
	uint8_t modes;
	uint8_t hold;
	uint8_t active;
	_note *replay;
	_note *next;
	int32_t left_mix_volume;
	int32_t right_mix_volume;
	uint8_t is_off;
};

// One channel message as its handler takes it: the channel and a data word whose layout is the
// handler's (key and velocity, a controller value, a program, a bend).
struct _event_data
{
	uint8_t channel;
	uint32_t data;
};

struct _song_info;

struct _mdi
{
	FCriticalSection lock;
	char *copyright = nullptr;
	unsigned long long current_sample = 0;
	unsigned long long approx_total_samples = 0;
	uint16_t options = 0;
	_song_info *tmp_info = nullptr;
	_midi_channel channel[16] = {};
	_note *note = nullptr;
	_note note_table[2][16][128] = {};
	_patch **patches = nullptr;
	unsigned long long patch_count = 0;
	_rvb *reverb = nullptr;
	// The integer mix of the frames being rendered.
	int32_t *mix_buffer = nullptr;
	unsigned long mix_buffer_size = 0;
};

// Library state.
extern int WM_Initialized;
extern uint16_t _WM_SampleRate;
extern uint16_t WM_MixerOptions;
extern int16_t WM_MasterVolume;
extern int fix_release, auto_amp, auto_amp_with_amp;
extern float reverb_room_width, reverb_room_length, reverb_listen_posx, reverb_listen_posy;
extern _patch *patch[128];
extern FCriticalSection patch_lock;
extern FCriticalSection gauss_lock;
extern PathExpander wmPathExpander;
extern const float env_time_table[256];
// Shared tables, made once on first use (safely from any thread).
const int16_t *WM_LinVolume();
const uint32_t *WM_FreqTable();
// The windowed interpolation's weights: null until a song first mixes with them.
extern std::atomic<double (*)[35]> gauss_table;

// Library.
int WildMidi_Init(const char *config_file, uint16_t rate, uint16_t options);
int WildMidi_Shutdown();
uint16_t WildMidi_GetSampleRate();
int WildMidi_MasterVolume(uint8_t master_volume);
const char *WildMidi_GetString(uint16_t info);
int WM_LoadConfig(const char *config_file);
void WM_InitPatches();
void WM_FreePatches();
// The number of songs open.
int WM_OpenSongCount();

// Errors and files.
void _WM_ERROR(const char *func, unsigned int lne, int wmerno, const char *wmfor, int error);
void _WM_ERROR_NEW(const char *wmfmt, ...);
unsigned char *_WM_BufferFile(const char *filename, unsigned long *size, bool ismain);
char *wm_strdup(const char *str);
inline bool wm_isdigit(int c) { return c >= '0' && c <= '9'; }

// Patches.
_sample *_WM_load_gus_pat(const char *filename, int fix_release);
// Converts the raw data of one sample by its modes; 0, or -1 when memory runs out or the data
// does not fit the file.
int _WM_convert_sample(const uint8_t *data, _sample *sample);
void _WM_free_samples(_sample *s);
int load_sample(_patch *sample_patch);
void load_patch(_mdi *mdi, uint16_t patchid);
_patch *get_patch_data(uint16_t patchid);
_sample *get_sample_data(_patch *sample_patch, uint32_t freq);

// Songs.
struct _song_info
{
	char *copyright;
	unsigned long long current_sample;
	unsigned long long approx_total_samples;
	uint16_t mixer_options;
};

_mdi *WildMidi_NewMidi();
int WildMidi_Close(_mdi *handle);
int WildMidi_SetOption(_mdi *handle, uint16_t options, uint16_t setting);
_song_info *WildMidi_GetInfo(_mdi *handle);
void _WM_AdjustChannelVolumes(_mdi *mdi, uint8_t ch);
int WM_Mix(_mdi *mdi, int32_t *buffer, unsigned long count);
void init_gauss();
void free_gauss();

class WildMidi_Renderer
{
public:
	WildMidi_Renderer();
	~WildMidi_Renderer();

	void ShortEvent(int status, int parm1, int parm2);
	void LongEvent(const uint8_t *data, int len);
	void ComputeOutput(float *buffer, int len);
	void LoadInstrument(int bank, int percussion, int instr);
	int GetVoiceCount();
	void SetOption(int opt, int set);

	_mdi *Song() const { return handle; }
	// Called by the shutdown, which closes every song: no renderer keeps its song after it.
	static void ForgetSongs();

private:
	_mdi *handle;
};

#endif
