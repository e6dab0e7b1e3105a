// The renderer: 16 MIDI channels, the voice table, channel messages, the choice of instrument and
// regions for a note, voice allocation and stealing, and each voice's pitch, loudness and panning.
#include <assert.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "timidity.h"
#include "c_cvars.h"
#include "m_alloc.h"
#include "templates.h"

// Turns MIDI channel messages into voices and mixes those voices into blocks of stereo output.
// HandleEvent sorts messages by kind. A note-on releases earlier voices of the same key, then
// start_note picks the instrument and its regions, and start_region sets up a voice for a chosen
// region. Messages and mixing meet in two shared tables: channel holds the controller state, and
// voice holds the sounding regions, where a slot without VOICE_RUNNING is free. Controller changes
// rewrite the channel first and then recompute the voices playing on it. The constructor only
// zeroes the channels, so Reset has to run before the first note to give them their playing
// defaults.
EXTERN_CVAR(Int, midi_voices);

namespace Timidity
{

// Steps beyond this many samples an output frame would overflow the 32-bit positions of a
// loop walk; no instrument needs them.
static const double MAX_STEP = double(1 << 24);

// Far more voices than a song can sound at once; a larger setting would only make every voice
// scan slower, and a huge one a huge allocation.
static const int MAX_VOICES = 1024;

// One bit per channel, counted from 0: the constructor's 1 << 9 marks channel 9 alone.
static inline bool IsDrumChannel(const Renderer *song, int chan)
{
	return (song->drum_channels & (1 << chan)) != 0;
}

Renderer::Renderer(float sample_rate, const char *)
{
	rate = sample_rate;
	patches = nullptr;
	resample_buffer = nullptr;
	resample_buffer_size = 0;
	voice = nullptr;

	// One unit per 1000 of the rate, so 44100 gives 44. Rates below 1000 still get 1, and 256000
	// or more gets 255.
	control_ratio = clamp(int(rate / 1000), 1, 255);

	lost_notes = cut_notes = 0;
	default_instrument = nullptr;
	default_program = 0;
	memset(channel, 0, sizeof(channel));
	if (def_instr_name.IsNotEmpty())
	{
		set_default_instrument(def_instr_name.GetChars());
	}
	// The setting is read here, at construction. The count must stay equal to the length of the
	// array, because each voice scan trusts it.
	voices = clamp<int>(*midi_voices, 16, MAX_VOICES);
	voice = new Voice[voices];
	memset(voice, 0, sizeof(Voice) * voices);
	drum_channels = 1 << 9;
}

Renderer::~Renderer()
{
	if (resample_buffer != nullptr)
	{
		M_Free(resample_buffer);
	}
	delete[] voice;
	delete default_instrument;
}

// Fills count frames of two floats each. The buffer is cleared first and the voices are mixed on
// top, so its old contents are lost and a block with no running voice is silent. A count of 0 or
// less leaves the buffer untouched.
void Renderer::ComputeOutput(float *buffer, int count)
{
	if (count <= 0)
	{
		return;
	}
	memset(buffer, 0, sizeof(float) * count * 2);
	// The buffer only grows, so a shorter block reuses it. The resampling walks write up to count
	// values without checking its size, so it must be large enough before a voice is mixed.
	if (resample_buffer_size < count)
	{
		resample_buffer_size = count;
		resample_buffer = (float *)M_Realloc(resample_buffer, count * sizeof(float) * 2);
	}
	for (int i = 0; i < voices; ++i)
	{
		Voice *v = &voice[i];
		if (v->status & VOICE_RUNNING)
		{
			mix_voice(this, buffer, v, count);
		}
	}
}

void Renderer::HandleEvent(int status, int parm1, int parm2)
{
	int command = status & 0xF0;
	int chan = status & 0x0F;

	// Data bytes are seven bits; anything above comes from a damaged song and must not reach the
	// 128-entry tables.
	parm1 &= 0x7F;
	parm2 &= 0x7F;
	switch (command)
	{
	case 0x90:
		note_on(chan, parm1, parm2);
		break;

	case 0x80:
		note_off(chan, parm1, parm2);
		break;

	case 0xA0:
		adjust_pressure(chan, parm1, parm2);
		break;

	case 0xB0:
		HandleController(chan, parm1, parm2);
		break;

	case 0xC0:
		// On a drum channel a program change selects the drum set. It is kept in bank, which
		// start_note uses as the index into drumset.
		if (IsDrumChannel(this, chan))
		{
			channel[chan].bank = parm1;
		}
		else
		{
			channel[chan].program = parm1;
		}
		break;

	case 0xD0:
		break;

	case 0xE0:
		// The first byte is the low half of a 14-bit value: bytes 0 and 64 give 0x2000, the
		// centre.
		channel[chan].pitchbend = parm1 | (parm2 << 7);
		// A pitch_factor of 0 means "not computed yet". It must be cleared before
		// adjust_pitchbend, or the voices would be retuned with the factor of the previous bend.
		channel[chan].pitch_factor = 0;
		adjust_pitchbend(chan);
		break;
	}
}

void Renderer::HandleLongMessage(const uint8_t *, int)
{
	// System-exclusive messages change nothing here.
}

void Renderer::HandleController(int chan, int ctrl, int val)
{
	ctrl &= 0x7F;
	val &= 0x7F;
	Channel &c = channel[chan];
	switch (ctrl)
	{
	case 0:
		c.bank = val;
		break;

	case 32:
		if (val == 0)
		{
			c.bank = 0;
		}
		break;

	case 6:
		// Data entry goes to whichever kind of parameter number was selected last. Entries meant
		// for an NRPN are swallowed by the empty handlers, so they cannot change the bend range by
		// mistake.
		if (c.nrpn_mode)
		{
			DataEntryCoarseNRPN(chan, c.nrpn, val);
		}
		else
		{
			DataEntryCoarseRPN(chan, c.rpn, val);
		}
		break;

	case 38:
		if (c.nrpn_mode)
		{
			DataEntryFineNRPN(chan, c.nrpn, val);
		}
		else
		{
			DataEntryFineRPN(chan, c.rpn, val);
		}
		break;

	case 7:
		c.volume = val;
		adjust_volume(chan);
		break;

	case 11:
		c.expression = val;
		adjust_volume(chan);
		break;

	case 10:
		c.panning = val;
		adjust_panning(chan);
		break;

	case 64:
		c.sustain = val;
		if (val == 0)
		{
			drop_sustain(chan);
		}
		break;

	case 98:
		c.nrpn = (c.nrpn & 0x3F80) | val;
		c.nrpn_mode = true;
		break;

	case 99:
		c.nrpn = (c.nrpn & 0x007F) | (val << 7);
		c.nrpn_mode = true;
		break;

	case 100:
		c.rpn = (c.rpn & 0x3F80) | val;
		c.nrpn_mode = false;
		break;

	// Each of the two messages replaces seven bits and keeps the other seven. From the reset value
	// 0x3FFF, controller 101 with 0 gives 0x007F, and controller 100 with 0 then gives 0, the bend
	// range.
	case 101:
		c.rpn = (c.rpn & 0x007F) | (val << 7);
		c.nrpn_mode = false;
		break;

	case 120:
		all_sounds_off(chan);
		break;

	case 121:
		reset_controllers(chan);
		break;

	case 123:
		all_notes_off(chan);
		break;
	}
}

// Only parameter 0, the bend range in cents, is handled. The coarse value sets the hundreds and
// keeps the rest: 200 with a value of 12 becomes 1200. Sounding voices keep their pitch until a
// bend message recomputes them.
void Renderer::DataEntryCoarseRPN(int chan, int rpn, int val)
{
	if (rpn == 0)
	{
		channel[chan].pitch_sensitivity = (channel[chan].pitch_sensitivity % 100) + (val * 100);
		channel[chan].pitch_factor = 0;
	}
}

// Sets the cents below the hundreds: a range of 200 with a value of 50 becomes 250.
void Renderer::DataEntryFineRPN(int chan, int rpn, int val)
{
	if (rpn == 0)
	{
		channel[chan].pitch_sensitivity = val + (channel[chan].pitch_sensitivity / 100) * 100;
		channel[chan].pitch_factor = 0;
	}
}

void Renderer::DataEntryCoarseNRPN(int, int, int)
{
}

void Renderer::DataEntryFineNRPN(int, int, int)
{
}

void Renderer::reset_controllers(int c)
{
	channel[c].volume = 100;
	channel[c].expression = 127;
	channel[c].sustain = 0;
	channel[c].pitchbend = 0x2000;
	channel[c].pitch_factor = 0;
	// 0x3FFF matches no handled parameter, so data entry does nothing until a song selects one.
	channel[c].rpn = 0x3FFF;
	channel[c].nrpn = 0x3FFF;
}

// Frees each slot at once, with no release or fade.
void Renderer::reset_voices()
{
	memset(voice, 0, sizeof(voice[0]) * voices);
}

void Renderer::reset_midi()
{
	for (int i = 0; i < 16; ++i)
	{
		reset_controllers(i);
		channel[i].program = default_program;
		// -1 means that no panning controller has arrived, so start_region uses the sample's own
		// position. A message cannot store it, since controller values are 0 to 127.
		channel[i].panning = -1;
		channel[i].pitch_sensitivity = 200;
		channel[i].bank = 0;
	}
	reset_voices();
}

void Renderer::Reset()
{
	lost_notes = cut_notes = 0;
	reset_midi();
}

// Turns a position from 0 (left) to 1 (right) into two gains whose squares add up to 1; the
// centre, 0.5, gives about 0.707 on each side. Positions outside the range, which a channel and a
// sample offset can add up to, become hard left or right. The ends are handled first because the
// logarithms below have no finite value there. Controller value 127 counts as fully right.
void Renderer::compute_pan(double pan, int type, float &left_offset, float &right_offset)
{
	if (pan <= 0)
	{
		left_offset = 1;
		right_offset = 0;
	}
	else if (pan >= 127 / 128.0)
	{
		left_offset = 0;
		right_offset = 1;
	}
	else if (type == INST_GUS)
	{
		// The constant times 16 is 1 / (2 ln 2), so this works out as the square root of pan, the
		// same curve as the other branch.
		right_offset = float(pow(2.0, (log(pan) * 0.045084220027780106 + 1) * 16 - 16));
		left_offset = float(pow(2.0, (log(1 - pan) * 0.045084220027780106 + 1) * 16 - 16));
	}
	else
	{
		left_offset = float(sqrt(1 - pan));
		right_offset = float(sqrt(pan));
	}
}

// Key scaling around scale_note: a factor of 1024 is one semitone per key, and tune is in cents.
// With scale_note 60, factor 512 and tune 0, key 72 sounds as 60 + 12 * 0.5 = 66. A factor of 0
// gives each key the same pitch.
float Renderer::calculate_scaled_frequency(Sample *sp, int note)
{
	double scalednote = sp->tune * 0.01 + double(note - sp->scale_note) * sp->scale_factor / 1024.0 + sp->scale_note;
	return float(key_to_freq(scalednote));
}

void Renderer::recompute_freq(int v)
{
	Voice *vp = &voice[v];
	Channel *ch = &channel[vp->channel];
	// The sign of step is the direction of travel in a bidirectional loop, so it is saved here and
	// put back at the end; otherwise a bend could turn the voice round.
	int sign = (vp->step < 0);
	int pb = ch->pitchbend;

	// A rate of 0 marks data that pre_resample already converted to the output rate. It is played
	// as it is and needs no step.
	if (vp->sample->sample_rate == 0)
	{
		return;
	}
	if (vp->vibrato_control_ratio != 0)
	{
		// These are steps cached by update_vibrato for the old frequency, so they have to be
		// worked out again.
		memset(vp->vibrato_steps, 0, sizeof(vp->vibrato_steps));
	}
	if (pb == 0x2000 || pb < 0 || pb > 0x3FFF)
	{
		vp->frequency = vp->base_frequency;
	}
	else
	{
		pb -= 0x2000;
		if (ch->pitch_factor == 0)
		{
			// The factor is computed from the size of the bend, and downward bends divide by it. A
			// full upward bend of 8191 with a range of 200 cents gives 2^(200/1200), about 1.122
			// or two semitones. The first voice to need it stores it for the rest of the channel.
			ch->pitch_factor = float(pow(2.f, float(abs(pb) * ch->pitch_sensitivity) / (8191.f * 1200.f)));
		}
		if (pb < 0)
		{
			vp->frequency = vp->base_frequency / ch->pitch_factor;
		}
		else
		{
			vp->frequency = vp->base_frequency * ch->pitch_factor;
		}
	}

	// The step is in fixed point: a sample played at its root pitch and recorded at the output
	// rate advances by 1 << FRACTION_BITS, one sample per frame, and an octave higher doubles
	// that.
	double a = double(vp->sample->sample_rate) * vp->frequency / (double(vp->sample->root_freq) * rate) * (1 << FRACTION_BITS);
	// A step of 0 would never move through the data (and the loop walks divide by it); a huge
	// one would overflow the positions.
	if (!(a >= 1))
	{
		// The negated comparison also catches a NaN, which would pass a plain "less than 1" test.
		a = 1;
	}
	else if (a > MAX_STEP)
	{
		a = MAX_STEP;
	}
	vp->step = sign ? -int(a) : int(a);
}

// Combines velocity, channel volume and expression, so the voice's sample, channel and velocity
// must be set first. For sounding voices the callers follow it with apply_envelope_to_amp. Outside
// the INST_GUS case, halving one of the three values adds 400 * log10(2), about 120.
void Renderer::recompute_amp(Voice *v)
{
	int chanvol = channel[v->channel].volume;
	int chanexpr = channel[v->channel].expression;

	if (v->sample->type == INST_GUS)
	{
		v->attenuation = (vol_table[(chanvol * chanexpr) / 127 & 127] * vol_table[v->velocity & 127]) * 1.53787e-05f;
	}
	else
	{
		// Zero velocity, volume or expression gives infinite attenuation: silence.
		v->attenuation = float(400 * (log10(127.0 / v->velocity) + log10(127.0 / chanvol) + log10(127.0 / chanexpr))
			+ v->sample->initial_attenuation);
	}
}

void Renderer::kill_key_group(int i)
{
	int j = voices;
	// Group 0 means that the region belongs to no group.
	if (voice[i].sample->key_group == 0)
	{
		return;
	}
	while (j--)
	{
		// Only voices in use whose keys are up; held notes of the group play on.
		if (!(voice[j].status & VOICE_RUNNING) || !(voice[j].status & (VOICE_RELEASING | VOICE_STOPPING)))
		{
			continue;
		}
		// The new voice is already running and in its own group, so it has to be passed over.
		if (i == j)
		{
			continue;
		}
		if (voice[i].channel != voice[j].channel)
		{
			continue;
		}
		if (voice[j].sample == nullptr || voice[j].sample->key_group != voice[i].sample->key_group)
		{
			continue;
		}
		kill_note(j);
	}
}

// Returns a slot index, or -1 when no voice can be had. The slot still holds the fields of its
// previous note, so start_region has to set each one it relies on.
int Renderer::allocate_voice()
{
	int i, lowest;
	float lv;

	for (i = 0; i < voices; ++i)
	{
		if (!(voice[i].status & VOICE_RUNNING))
		{
			return i;
		}
	}
	// All voices play: take the quietest releasing voice that is not fading out already.
	i = voices;
	lowest = -1;
	lv = 1e10f;
	while (i--)
	{
		if ((voice[i].status & VOICE_RELEASING) && !(voice[i].status & VOICE_STOPPING))
		{
			float v = voice[i].attenuation;
			if (v < lv)
			{
				lv = v;
				lowest = i;
			}
		}
	}
	if (lowest >= 0)
	{
		cut_notes++;
		voice[lowest].status = 0;
		return lowest;
	}
	lost_notes++;
	return -1;
}

// Regions the renderer cannot play (no data, no pitch reference) are skipped rather than let
// through to the resampler.
static bool PlayableRegion(const Sample *sp)
{
	// A sample_rate of 0 is allowed, as it marks data resampled at load time. The root frequency
	// must be positive because the step calculation divides by it.
	return sp->data != nullptr && sp->root_freq > 0 && sp->sample_rate >= 0 && sp->data_length > 0;
}

// Sets up one voice for one region; false means only that no voice was available. The sample and
// channel are stored before the calls below, which read them back through the voice.
bool Renderer::start_region(int chan, int note, int vel, Sample *sp, float f)
{
	int voicenum = allocate_voice();
	if (voicenum < 0)
	{
		return false;
	}
	Voice *v = &voice[voicenum];
	v->sample = sp;

	if (sp->type == INST_GUS)
	{
		// start_note has already applied the key scaling to f for this type; the other types are
		// tuned here, region by region.
		v->base_frequency = f;
	}
	else if (sp->scale_factor != 1024)
	{
		v->base_frequency = calculate_scaled_frequency(sp, note & 0x7F);
	}
	else if (sp->tune != 0)
	{
		// Tuning is in cents: key 60 with a tune of 50 becomes key 60.5.
		v->base_frequency = float(key_to_freq((note & 0x7F) + sp->tune * 0.01));
	}
	else
	{
		v->base_frequency = note_to_freq(note);
	}

	// A plain assignment, so that no flag of the slot's former note survives.
	v->status = VOICE_RUNNING;
	v->channel = uint8_t(chan);
	v->note = uint8_t(note);
	v->velocity = uint8_t(vel);
	v->position = 0;
	// recompute_freq keeps the sign of the old step, so 0 makes the voice start forwards.
	v->step = 0;
	v->sample_count = 0;
	v->tremolo_phase = 0;
	v->tremolo_phase_step = sp->tremolo_phase_step;
	v->tremolo_sweep = sp->tremolo_sweep_step;
	v->tremolo_sweep_position = 0;
	v->tremolo_volume = 1;
	v->vibrato_sweep = sp->vibrato_sweep_step;
	v->vibrato_sweep_position = 0;
	v->vibrato_control_ratio = sp->vibrato_control_ratio;
	v->vibrato_phase = 0;
	v->vibrato_counter = 0;

	kill_key_group(voicenum);
	memset(v->vibrato_steps, 0, sizeof(v->vibrato_steps));

	if (sp->type == INST_SF2)
	{
		double pan;
		if (channel[chan].panning == -1)
		{
			// The sample's position runs from -500 to 500 and maps to 0 to 1, with 0 in the
			// middle.
			pan = (sp->panning + 500) / 1000.0;
		}
		else
		{
			// Here the sample's position is an offset from the channel's: controller value 64 with
			// -250 gives 0.5 - 0.25 = 0.25.
			pan = channel[chan].panning / 128.0 + sp->panning / 1000.0;
		}
		compute_pan(pan, sp->type, v->left_pan, v->right_pan);
	}
	else if (channel[chan].panning != -1)
	{
		compute_pan(channel[chan].panning / 128.0, sp->type, v->left_pan, v->right_pan);
	}
	else
	{
		v->left_pan = sp->left_pan;
		v->right_pan = sp->right_pan;
	}

	recompute_freq(voicenum);
	recompute_amp(v);
	v->control_counter = 0;
	v->envelope.Init(this, v);
	// Looping is a flag of the voice, not just of the sample, so finish_note can switch it off and
	// let the data play on to its end.
	if (sp->modes & PATCH_LOOPEN)
	{
		v->status |= VOICE_LPE;
	}
	return true;
}

void Renderer::start_note(int chan, int note, int vel)
{
	Instrument *ip;
	Sample *sp;
	float f;

	note &= 0x7F;
	vel &= 0x7F;
	int bank = channel[chan].bank & 0x7F;
	int prog = channel[chan].program;
	if (IsDrumChannel(this, chan))
	{
		// The fallback works per key: a key missing from the selected set is taken from set 0,
		// while the other keys still come from the selected one.
		if (drumset[bank] == nullptr || (ip = drumset[bank]->instrument[note]) == nullptr)
		{
			if (drumset[0] == nullptr || (ip = drumset[0]->instrument[note]) == nullptr)
			{
				return;
			}
		}
		// MAGIC_LOAD_INSTRUMENT is a marker and not a real object, so it must be ruled out before
		// ip is dereferenced.
		if (ip != MAGIC_LOAD_INSTRUMENT && ip->samples > 0 && ip->sample->type == INST_GUS && ip->samples != 1)
		{
			cmsg(CMSG_WARNING, VERB_VERBOSE, "Strange: percussion instrument with %d samples!", ip->samples);
		}
	}
	else
	{
		if (prog == -1)
		{
			ip = default_instrument;
		}
		else
		{
			prog &= 0x7F;
			if (tonebank[bank] == nullptr || (ip = tonebank[bank]->instrument[prog]) == nullptr)
			{
				if (tonebank[0] == nullptr)
				{
					return;
				}
				ip = tonebank[0]->instrument[prog];
			}
		}
		if (ip == nullptr)
		{
			return;
		}
	}
	assert(ip != MAGIC_LOAD_INSTRUMENT);
	// Repeats the assertion's test, because builds with NDEBUG drop the assertion.
	if (ip == MAGIC_LOAD_INSTRUMENT || ip->samples <= 0 || ip->sample == nullptr)
	{
		return;
	}

	if (ip->sample->type == INST_GUS && ip->sample->scale_factor != 1024)
	{
		f = calculate_scaled_frequency(ip->sample, note);
	}
	else
	{
		f = note_to_freq(note);
	}

	if (ip->sample->type == INST_GUS)
	{
		// Exactly one region: the first whose window holds the note (unless its successor's
		// window does too), else the one whose root lies closest in semitones.
		sp = nullptr;
		for (int i = 0; i < ip->samples; ++i)
		{
			Sample *s = &ip->sample[i];
			if (s->low_freq <= f && s->high_freq >= f)
			{
				// With windows 100 to 300 and 250 to 500, a frequency of 275 lies in both, so the
				// first is passed over and the second is taken.
				if (i + 1 == ip->samples || !(s[1].low_freq <= f && s[1].high_freq >= f))
				{
					sp = s;
					break;
				}
			}
		}
		if (sp == nullptr)
		{
			double cdiff = 1e10;
			double want = log(f / 8175.798947309669);
			for (int i = 0; i < ip->samples; ++i)
			{
				Sample *s = &ip->sample[i];
				// 17.3123 is 12 / ln 2, which turns a difference of logarithms into semitones: a
				// ratio of 2 gives 12. The common divisor cancels out. A root of 0 is infinitely
				// far away and is never chosen.
				double diff = fabs(17.312340490667562 * (log(s->root_freq / 8175.798947309669) - want));
				if (diff < cdiff)
				{
					cdiff = diff;
					sp = s;
				}
			}
		}
		if (sp != nullptr && PlayableRegion(sp))
		{
			start_region(chan, note, vel, sp, f);
		}
	}
	else
	{
		// Each region whose key and velocity ranges match gets its own voice, so layers sound
		// together.
		for (int i = 0; i < ip->samples; ++i)
		{
			sp = &ip->sample[i];
			if (sp->low_vel <= vel && sp->high_vel >= vel && sp->low_freq <= f && sp->high_freq >= f)
			{
				if (!PlayableRegion(sp))
				{
					continue;
				}
				if (!start_region(chan, note, vel, sp, f))
				{
					// If no voice was free for this region, there would be none for the next
					// either.
					break;
				}
			}
		}
	}
}

// Unlike finish_note, this marks the voice as stopping and does not call the envelope's Release. A
// later finish_note does nothing, as the voice already counts as releasing.
void Renderer::kill_note(int i)
{
	Voice *v = &voice[i];
	if (v->status & VOICE_RUNNING)
	{
		v->status &= ~VOICE_SUSTAINING;
		v->status |= VOICE_RELEASING | VOICE_STOPPING;
	}
}

void Renderer::note_on(int chan, int note, int vel)
{
	// A note-on with velocity 0 is MIDI's other form of note-off.
	if (vel == 0)
	{
		note_off(chan, note, 0);
		return;
	}
	int i = voices;
	while (i--)
	{
		if ((voice[i].status & VOICE_RUNNING) && voice[i].channel == chan && voice[i].note == note
			&& !voice[i].sample->self_nonexclusive)
		{
			// Has to come before start_note, or the new voices would be released too. The old ones
			// ring out under the new note, even with the pedal down.
			finish_note(i);
		}
	}
	start_note(chan, note, vel);
}

void Renderer::finish_note(int i)
{
	Voice *v = &voice[i];
	// Acts only on voices not yet released, so repeated calls cannot restart a release.
	if ((v->status & (VOICE_RUNNING | VOICE_RELEASING)) == VOICE_RUNNING)
	{
		v->status &= ~VOICE_SUSTAINING;
		v->status |= VOICE_RELEASING;
		if (!(v->sample->modes & PATCH_NO_SRELEASE))
		{
			v->status &= ~VOICE_LPE;
		}
		v->envelope.Release(v);
	}
}

// Goes through the whole table without stopping at a match, since one note may own several voices.
// With the pedal down they are only marked, and drop_sustain releases them later.
void Renderer::note_off(int chan, int note, int)
{
	int i = voices;
	while (i--)
	{
		if ((voice[i].status & (VOICE_RUNNING | VOICE_RELEASING | VOICE_STOPPING)) == VOICE_RUNNING
			&& voice[i].channel == chan && voice[i].note == note)
		{
			if (channel[chan].sustain)
			{
				voice[i].status |= NOTE_SUSTAIN;
			}
			else
			{
				finish_note(i);
			}
		}
	}
}

void Renderer::all_notes_off(int chan)
{
	int i = voices;
	while (i--)
	{
		if ((voice[i].status & VOICE_RUNNING) && voice[i].channel == chan)
		{
			if (channel[chan].sustain)
			{
				voice[i].status |= NOTE_SUSTAIN;
			}
			else
			{
				finish_note(i);
			}
		}
	}
}

// Ignores the sustain pedal, unlike all_notes_off.
void Renderer::all_sounds_off(int chan)
{
	int i = voices;
	while (i--)
	{
		if (voice[i].channel == chan && (voice[i].status & VOICE_RUNNING) && !(voice[i].status & VOICE_STOPPING))
		{
			kill_note(i);
		}
	}
}

void Renderer::adjust_pressure(int chan, int note, int amount)
{
	int i = voices;
	while (i--)
	{
		if ((voice[i].status & VOICE_RUNNING) && voice[i].channel == chan && voice[i].note == note)
		{
			// The pressure overwrites the note-on velocity, which is not kept anywhere else.
			voice[i].velocity = uint8_t(amount);
			recompute_amp(&voice[i]);
			apply_envelope_to_amp(&voice[i]);
			if (!voice[i].sample->self_nonexclusive)
			{
				return;
			}
		}
	}
}

void Renderer::drop_sustain(int chan)
{
	int i = voices;
	while (i--)
	{
		if (voice[i].channel == chan && (voice[i].status & NOTE_SUSTAIN))
		{
			finish_note(i);
		}
	}
}

void Renderer::adjust_pitchbend(int chan)
{
	int i = voices;
	while (i--)
	{
		if ((voice[i].status & VOICE_RUNNING) && voice[i].channel == chan)
		{
			recompute_freq(i);
		}
	}
}

void Renderer::adjust_volume(int chan)
{
	int i = voices;
	while (i--)
	{
		if (voice[i].channel == chan && (voice[i].status & VOICE_RUNNING))
		{
			recompute_amp(&voice[i]);
			apply_envelope_to_amp(&voice[i]);
		}
	}
}

void Renderer::adjust_panning(int chan)
{
	int i = voices;
	while (i--)
	{
		if ((voice[i].channel == chan) && (voice[i].status & VOICE_RUNNING))
		{
			double pan = channel[chan].panning / 128.0;
			if (voice[i].sample->type == INST_SF2)
			{
				// Must stay the same sum as in start_region, or a voice would jump when the
				// controller repeats its value.
				pan += voice[i].sample->panning / 1000.0;
			}
			compute_pan(pan, voice[i].sample->type, voice[i].left_pan, voice[i].right_pan);
			apply_envelope_to_amp(&voice[i]);
		}
	}
}

}
