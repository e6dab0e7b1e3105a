// The built-in sample synthesizer: MIDI channel messages in, stereo float frames out, played from
// recorded instrument samples (GUS patches, SoundFont 2 presets). Instruments, banks and fonts are
// process-wide; a Renderer holds only the playback state of one song.
#ifndef TIMIDITY_H
#define TIMIDITY_H

#include <stdint.h>
#include <stddef.h>
#include <stdio.h>

#include "qstring.h"
#include "w_pathexpander.h"
#include "files.h"

class FileReader;

namespace Timidity
{

// Sample positions carry 12 fraction bits.
enum
{
	FRACTION_BITS = 12,
	FRACTION_MASK = (1 << FRACTION_BITS) - 1,
};

// The longest sample any loader accepts: its float buffer (with two guard values) stays within
// the allocator's limit, and its fixed-point length plus the largest step a voice takes stays
// within 31 bits.
enum { MAX_SAMPLE_FRAMES = 0x7E000 };

enum
{
	INST_GUS = 0,
	INST_DLS = 1,
	INST_SF2 = 2,
};

enum
{
	PATCH_16 = 0x01,
	PATCH_UNSIGNED = 0x02,
	PATCH_LOOPEN = 0x04,
	PATCH_BIDIR = 0x08,
	PATCH_BACKWARD = 0x10,
	PATCH_SUSTAIN = 0x20,
	PATCH_NO_SRELEASE = 0x40,
	PATCH_FAST_REL = 0x80,
};

enum
{
	VOICE_RUNNING = 0x01,
	VOICE_SUSTAINING = 0x02,
	VOICE_RELEASING = 0x04,
	VOICE_STOPPING = 0x08,
	VOICE_LPE = 0x10,
	NOTE_SUSTAIN = 0x20,
};

enum
{
	CMSG_INFO = 0,
	CMSG_WARNING = 1,
	CMSG_ERROR = 2,
};

enum
{
	VERB_NORMAL = 0,
	VERB_VERBOSE = 1,
	VERB_NOISY = 2,
	VERB_DEBUG = 3,
};

struct Sample
{
	int32_t loop_start, loop_end, data_length, sample_rate;
	float low_freq, high_freq, root_freq;
	union
	{
		struct
		{
			uint8_t gf1_rates[6], gf1_offsets[6];
		};
		short sf2_times[6];
	} envelope;
	float *data;
	int32_t tremolo_sweep_step, tremolo_phase_step, vibrato_sweep_step, vibrato_control_ratio;
	uint8_t tremolo_depth, vibrato_depth, low_vel, high_vel, type;
	uint16_t modes;
	int16_t panning;
	uint16_t scale_factor, key_group;
	int16_t scale_note;
	bool self_nonexclusive;
	float left_pan, right_pan;
	int16_t tune;
	float initial_attenuation;
};

struct Instrument
{
	Instrument();
	~Instrument();

	int samples;
	Sample *sample;
};

struct ToneBankElement
{
	ToneBankElement()
		: note(0), pan(0), font_bank(0), font_preset(0), font_note(0), strip_loop(0), strip_envelope(0), strip_tail(0)
	{
	}

	FString name;
	int note, pan, font_bank, font_preset, font_note;
	int8_t strip_loop, strip_envelope, strip_tail;
};

// A slot holding this asks fill_bank to load its instrument.
#define MAGIC_LOAD_INSTRUMENT ((Timidity::Instrument *)(-1))

struct ToneBank
{
	ToneBank();
	~ToneBank();

	ToneBankElement *tone;
	Instrument *instrument[128];
};

struct Channel
{
	int bank, program, sustain, pitchbend, pitch_sensitivity;
	uint8_t volume, expression;
	int8_t panning;
	uint16_t rpn, nrpn;
	bool nrpn_mode;
	float pitch_factor;
};

struct Renderer;
struct Voice;

struct GF1Envelope
{
	uint8_t stage;
	bool updating;
	int volume, target, increment;
	int rate[6], offset[6];

	void Init(Renderer *song, Voice *v);
	bool Update(Voice *v);
	bool Recompute(Voice *v);
	void ApplyToAmp(Voice *v);
	void Release(Voice *v);
};

struct SF2Envelope
{
	uint8_t stage;
	bool updating;
	float volume;
	float delay_time, attack_time, hold_time, decay_time, sustain_level, release_time;
	float sample_rate;
	int hold_start;
	float rate_mul, rate_mul_cb;

	void Init(Renderer *song, Voice *v);
	bool Update(Voice *v);
	void ApplyToAmp(Voice *v);
	void Release(Voice *v);
};

struct Envelope
{
	union
	{
		GF1Envelope gf1;
		SF2Envelope sf2;
	};
	uint8_t type;

	void Init(Renderer *song, Voice *v);
	bool Update(Voice *v);
	void ApplyToAmp(Voice *v);
	void Release(Voice *v);
};

struct Voice
{
	uint8_t status, channel, note, velocity;
	Sample *sample;
	float base_frequency, frequency;
	int position, step;
	int tremolo_sweep, tremolo_sweep_position, tremolo_phase, tremolo_phase_step;
	int vibrato_sweep, vibrato_sweep_position;
	Envelope envelope;
	float left_mix, right_mix;
	float attenuation;
	float left_pan, right_pan;
	float tremolo_volume;
	int vibrato_steps[32];
	int vibrato_phase, vibrato_control_ratio, vibrato_counter;
	int control_counter;
	int sample_count;
};

struct DLS_Data;

struct Renderer
{
	float rate;
	DLS_Data *patches;
	Instrument *default_instrument;
	int default_program;
	float *resample_buffer;
	int resample_buffer_size;
	Channel channel[16];
	Voice *voice;
	int control_ratio, voices;
	int drum_channels;
	int lost_notes, cut_notes;

	Renderer(float sample_rate, const char *args);
	~Renderer();

	void HandleEvent(int status, int parm1, int parm2);
	void HandleLongMessage(const uint8_t *data, int len);
	void HandleController(int chan, int ctrl, int val);
	void ComputeOutput(float *buffer, int num_samples);
	void MarkInstrument(int bank, int percussion, int instr);
	void Reset();

	int load_missing_instruments();
	int set_default_instrument(const char *name);
	int convert_tremolo_sweep(uint8_t sweep);
	int convert_vibrato_sweep(uint8_t sweep, int vib_control_ratio);
	int convert_tremolo_rate(uint8_t rate);
	int convert_vibrato_rate(uint8_t rate);

	void recompute_freq(int voice);
	void recompute_amp(Voice *v);
	void kill_key_group(int voice);
	float calculate_scaled_frequency(Sample *sample, int note);
	void start_note(int chan, int note, int vel);
	bool start_region(int chan, int note, int vel, Sample *sp, float f);

	void note_on(int chan, int note, int vel);
	void note_off(int chan, int note, int vel);
	void all_notes_off(int chan);
	void all_sounds_off(int chan);
	void adjust_pressure(int chan, int note, int amount);
	void adjust_panning(int chan);
	void drop_sustain(int chan);
	void adjust_pitchbend(int chan);
	void adjust_volume(int chan);

	void reset_voices();
	void reset_controllers(int chan);
	void reset_midi();

	int allocate_voice();

	void kill_note(int voice);
	void finish_note(int voice);

	void DataEntryCoarseRPN(int chan, int rpn, int val);
	void DataEntryFineRPN(int chan, int rpn, int val);
	void DataEntryCoarseNRPN(int chan, int nrpn, int val);
	void DataEntryFineNRPN(int chan, int nrpn, int val);

	static void compute_pan(double panning, int type, float &left_offset, float &right_offset);

private:
	Renderer(const Renderer &) = delete;
	Renderer &operator=(const Renderer &) = delete;
};

// The loudness curve of GUS regions.
extern const uint8_t vol_table[128];

// The frequency of a MIDI key in thousandths of a hertz (any int; only its low 7 bits count).
// The table behind it is built once, on first use, safely from any thread.
float note_to_freq(int note);
// The same for any (fractional) key, in double precision.
double key_to_freq(double key);

// Instrument fonts (SoundFont 2 banks).
class FontFile
{
public:
	FontFile(const char *filename);
	virtual ~FontFile();

	FString Filename;
	FontFile *Next;

	virtual Instrument *LoadInstrument(Renderer *song, int drum, int bank, int program) = 0;
	virtual Instrument *LoadInstrumentOrder(Renderer *song, int order, int drum, int bank, int program) = 0;
	virtual void SetOrder(int order, int drum, int bank, int program) = 0;
	virtual void SetAllOrders(int order) = 0;
};

extern FontFile *Fonts;

void font_freeall();
FontFile *font_find(const char *filename);
void font_add(const char *filename, int load_order);
void font_remove(const char *filename);
void font_order(int order, int drum, int bank, int program);
Instrument *load_instrument_font(Renderer *song, const char *font, int drum, int bank, int instrument);
Instrument *load_instrument_font_order(Renderer *song, int order, int drum, int bank, int instrument);
FontFile *ReadDLS(const char *filename, FileReader *f);

// GUS patches.
Instrument *load_instrument(Renderer *song, const char *name, int percussion, int panning, int note_to_use,
	int strip_loop, int strip_envelope, int strip_tail);
// Raw patch data to floats (modes & 3 give the encoding); false when the buffer cannot be had.
bool convert_sample_data(Sample *sp, const void *data);
void pre_resample(Renderer *song, Sample *sp);

// Banks and configuration.
extern ToneBank *tonebank[128];
extern ToneBank *drumset[128];
extern FString def_instr_name;
extern PathExpander pathExpander;

int LoadConfig(const char *filename);
int LoadConfig();
int LoadDMXGUS();
void FreeAll();

// Opens a file of the synthesizer (through the search list); null when it cannot be found.
FileReader *open_filereader(const char *name, int open, int *plumpnum);

// The loaders' diagnostics; printed nowhere.
void cmsg(int type, int verbosity_level, const char *fmt, ...);
// Loader buffers: more than 2 MB, or a failed allocation, is an engine error.
void *safe_malloc(size_t count);

// Mixing (one voice into the interleaved stereo buffer) and resampling.
void mix_voice(Renderer *song, float *buf, Voice *v, int c);
float *resample_voice(Renderer *song, Voice *v, int *countptr);
void apply_envelope_to_amp(Voice *v);
void shutoff_voice(Voice *v);
int update_vibrato(float output_rate, Voice *vp, int sign);
int vib_phase_to_inc_ptr(int phase);
double timecent_to_sec(float timecent);
float calc_rate(Renderer *song, float mul, float time);
double cb_to_amp(double cb);

// The DLS reader. No loading path of the engine asks it for instruments yet.
struct DLS_Data;
DLS_Data *LoadDLS(FILE *src);
// The same over bytes in memory (which need not outlive the call).
DLS_Data *LoadDLSMemory(const void *data, size_t size);
void FreeDLS(DLS_Data *data);
void PrintDLS(DLS_Data *data);
Instrument *load_instrument_dls(Renderer *song, int drum, int bank, int instrument);
Instrument *load_instrument_dls_from(DLS_Data *data, Renderer *song, int drum, int bank, int instrument);
// The same two under the names tools outside the synthesizer use.
DLS_Data *Timidity_LoadDLS(FILE *src);
void Timidity_FreeDLS(DLS_Data *data);
// Counts of what a collection holds (for tools and tests).
int DLS_InstrumentCount(const DLS_Data *data);
int DLS_WaveCount(const DLS_Data *data);

}

#endif
