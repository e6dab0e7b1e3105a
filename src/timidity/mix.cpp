// Envelopes (the GUS kind and the SoundFont kind), tremolo, the output gains of a voice, and the
// mixing of one voice's resampled data into the stereo output, with the short fade of killed
// voices. Gains change once per control period; between updates mixing is a plain multiply-add.
#include <math.h>

#include "timidity.h"
#include "templates.h"

namespace Timidity
{

// Turns one voice's state into stereo samples added to a buffer. mix_voice resamples the voice,
// then picks a loop by which gains are nonzero and whether the envelope or tremolo still moves.
// The moving loops call update_signal, which steps the envelope, then the tremolo, and rewrites
// left_mix and right_mix. Envelope hands its calls to the GF1 or SF2 code by the type stored in
// Init, so Init has to come first. An SF2 envelope that ends sets VOICE_STOPPING, and the next
// mix_voice call fades the voice and clears its status.
static int convert_envelope_rate(Renderer *song, uint8_t rate)
{
	// The top two bits pick a left shift of 9, 6, 3 or 0 for the low six bits: 0x45 gives 5 << 6 =
	// 320, while 0xC5 gives just 5.
	int r = 3 - ((rate >> 6) & 0x3);
	r *= 3;
	r = int(rate & 0x3f) << r;
	return int(float(r) * 44100 / song->rate * song->control_ratio) << 9;
}

void Envelope::Init(Renderer *song, Voice *v)
{
	type = v->sample->type;
	// Both kinds start with the stage and the updating flag.
	gf1.updating = true;
	if (type == INST_GUS)
	{
		// Recompute, called from here, may clear updating at once, for instance when the first
		// three offsets are zero on a sustaining patch. Setting the flag after this call would
		// undo that.
		gf1.Init(song, v);
		gf1.ApplyToAmp(v);
	}
	else
	{
		sf2.Init(song, v);
		sf2.ApplyToAmp(v);
	}
}

bool Envelope::Update(Voice *v)
{
	return type == INST_GUS ? gf1.Update(v) : sf2.Update(v);
}

void Envelope::ApplyToAmp(Voice *v)
{
	if (type == INST_GUS)
	{
		gf1.ApplyToAmp(v);
	}
	else
	{
		sf2.ApplyToAmp(v);
	}
}

void Envelope::Release(Voice *v)
{
	if (type == INST_GUS)
	{
		gf1.Release(v);
	}
	else
	{
		sf2.Release(v);
	}
}

void GF1Envelope::Init(Renderer *song, Voice *v)
{
	Sample *sp = v->sample;
	stage = 0;
	volume = 0;
	for (int i = 0; i < 6; ++i)
	{
		// The shift brings offsets to the scale of volume: 255 << 22 is 1069547520, just under the
		// 1 << 30 that ApplyToAmp divides by.
		offset[i] = sp->envelope.gf1_offsets[i] << 22;
		rate[i] = convert_envelope_rate(song, sp->envelope.gf1_rates[i]);
	}
	Recompute(v);
}

// Starts the segment numbered by stage and leaves stage one past it, so stage names the next
// segment while one is running. It returns false on every path: running out of segments freezes
// the volume but does not stop the voice.
bool GF1Envelope::Recompute(Voice *v)
{
	// Each skipped segment goes round once more; six segments bound the walk.
	for (;;)
	{
		int oldstage = stage;
		if (stage >= 6)
		{
			increment = 0;
			updating = false;
			v->status &= ~(VOICE_SUSTAINING | VOICE_LPE);
			v->status |= VOICE_RELEASING;
			return false;
		}
		// Three segments are done and the note is still held, so the envelope freezes here. stage
		// stays at 3, which lets Release call Recompute again to go on with segment 3.
		if (stage == 3 && !(v->status & VOICE_RELEASING) && (v->sample->modes & PATCH_SUSTAIN))
		{
			v->status |= VOICE_SUSTAINING;
			increment = 0;
			updating = false;
			return false;
		}
		stage++;
		if (volume == offset[oldstage])
		{
			continue;
		}
		target = offset[oldstage];
		increment = rate[oldstage];
		if (target < volume)
		{
			increment = -increment;
		}
		return false;
	}
}

bool GF1Envelope::Update(Voice *v)
{
	volume += increment;
	// The step can overshoot, so the test follows the sign of increment and the volume is clamped:
	// 90 + 25 against a target of 100 ends at 100. Recompute relies on that exact value when it
	// skips segments that are already at their target.
	if (((increment < 0) && (volume <= target)) || ((increment > 0) && (volume >= target)))
	{
		volume = target;
		return Recompute(v);
	}
	return false;
}

void GF1Envelope::ApplyToAmp(Voice *v)
{
	double env_vol = v->attenuation;
	if (v->tremolo_phase_step)
	{
		env_vol *= v->tremolo_volume;
	}
	env_vol *= volume / float(1 << 30);
	// The volume is logarithmic, each sixteenth of env_vol doubling the gain: 1.0 gives 0.5, and
	// 0.75 gives 0.5 * 2^-4 = 0.03125.
	double final_amp = 0.5 * pow(2.0, env_vol * 16 - 16);
	v->left_mix = float(final_amp * v->left_pan);
	v->right_mix = float(final_amp * v->right_pan);
}

void GF1Envelope::Release(Voice *v)
{
	Sample *sp = v->sample;
	if (!(sp->modes & PATCH_NO_SRELEASE) || (sp->modes & PATCH_FAST_REL))
	{
		// Ramp to silence at the last segment's rate.
		stage = 6;
		target = 0;
		increment = -rate[5];
	}
	else if (sp->modes & PATCH_SUSTAIN)
	{
		// Skips what is left of the first three segments. VOICE_RELEASING must already be set by
		// now, or Recompute would see stage 3 and freeze the envelope again.
		if (stage < 3)
		{
			stage = 3;
		}
		Recompute(v);
	}
	// A sustaining envelope had cleared this flag, and update_signal does not step an envelope
	// without it.
	updating = true;
}

// Timecents are a base-2 logarithm of seconds, 1200 to the octave: 0 is 1 s, 1200 is 2 s, -1200 is
// 0.5 s. -32768 stands for no time at all, and callers test for the 0 it returns before dividing.
double timecent_to_sec(float timecent)
{
	if (timecent == -32768)
	{
		return 0;
	}
	return pow(2.0, timecent / 1200.0);
}

// Gives the step per control period for a ramp that covers its full range in time seconds. The
// 0.006 s floor caps how steep a very short ramp can get.
float calc_rate(Renderer *, float mul, float time)
{
	return mul / MAX(time, 0.006f);
}

// Centibels of attenuation to linear gain: 0 gives 1, 200 gives 0.1.
double cb_to_amp(double cb)
{
	return pow(10.0, cb / -200.0);
}

void SF2Envelope::Init(Renderer *song, Voice *v)
{
	stage = 0;
	volume = 0;
	delay_time = v->sample->envelope.sf2_times[0];
	attack_time = v->sample->envelope.sf2_times[1];
	hold_time = v->sample->envelope.sf2_times[2];
	decay_time = v->sample->envelope.sf2_times[3];
	sustain_level = v->sample->envelope.sf2_times[4];
	release_time = v->sample->envelope.sf2_times[5];
	sample_rate = song->rate;
	hold_start = 0;
	// The length of a control period in seconds, which is also the attack step for a one-second
	// ramp. The centibel version is 960 times that, so decay and release times are those of a full
	// 960 cB sweep, and a decay to a lower sustain_level ends sooner.
	rate_mul = song->control_ratio / song->rate;
	rate_mul_cb = rate_mul * 960;
	updating = true;
}

// volume changes its unit on the way: in the attack it is a linear gain rising from 0 to 1, from
// the decay on it is centibels of attenuation, where a larger number is quieter. Returns true once
// the voice is finished.
bool SF2Envelope::Update(Voice *v)
{
	double sec;
	float newvolume = 0;

	// Stages that end at once fall through to the next; every fall moves forward, so the walk ends.
	for (;;)
	{
		switch (stage)
		{
		case 0:	// delay
			if (v->sample_count >= timecent_to_sec(delay_time) * sample_rate)
			{
				stage = 1;
				continue;
			}
			return false;

		case 1:	// attack
			sec = timecent_to_sec(attack_time);
			newvolume = sec > 0 ? volume + calc_rate(nullptr, rate_mul, float(sec)) : 1.f;
			if (newvolume >= 1)
			{
				// Full gain is 0 in centibels, so this is the loudest point and not silence.
				volume = 0;
				hold_start = v->sample_count;
				stage = hold_time <= -32768 ? 3 : 2;
				continue;
			}
			volume = newvolume;
			return false;

		case 2:	// hold
			if (v->sample_count - hold_start >= timecent_to_sec(hold_time) * sample_rate)
			{
				stage = 3;
				continue;
			}
			return false;

		case 3:	// decay
			sec = timecent_to_sec(decay_time);
			newvolume = sec > 0 ? volume + calc_rate(nullptr, rate_mul_cb, float(sec)) : sustain_level;
			if (newvolume >= sustain_level)
			{
				newvolume = sustain_level;
				stage = 4;
				// The level stays put from here, so mix_voice can use the plain loops until
				// Release sets the flag again.
				updating = false;
				if (!(v->status & VOICE_RELEASING))
				{
					v->status |= VOICE_SUSTAINING;
				}
			}
			volume = newvolume;
			return false;

		case 4:	// sustain
			return false;

		case 5:	// release
			sec = timecent_to_sec(release_time);
			newvolume = sec > 0 ? volume + calc_rate(nullptr, rate_mul_cb, float(sec)) : 1000.f;
			if (newvolume >= 960)
			{
				stage = 6;
				shutoff_voice(v);
				updating = false;
				return true;
			}
			volume = newvolume;
			return false;

		default:
			return true;
		}
	}
}

void SF2Envelope::Release(Voice *)
{
	// A linear gain of 0.1 becomes 200 cB, so the release starts at the loudness the attack had
	// reached. A gain of 0 becomes infinity, which the next Update takes as past 960 and ends the
	// voice.
	if (stage == 1)
	{
		// The attack runs in linear gain; the release counts centibels.
		volume = float(-200 * log10(volume));
	}
	stage = 5;
	updating = true;
}

void SF2Envelope::ApplyToAmp(Voice *v)
{
	double amp;

	if (stage == 0)
	{
		v->left_mix = 0;
		v->right_mix = 0;
		return;
	}
	if (v->sample->type == INST_SF2)
	{
		amp = pow(10.0, v->attenuation / -531.509);
	}
	else
	{
		amp = cb_to_amp(v->attenuation);
	}
	// Follows the unit of volume: linear in the attack, centibels after the hold. The hold itself
	// matches neither branch and plays at the full attenuation gain.
	if (stage == 1)
	{
		amp *= volume;
	}
	else if (stage > 2)
	{
		amp *= cb_to_amp(volume);
	}
	amp *= 0.25;
	v->left_mix = float(amp * v->left_pan);
	v->right_mix = float(amp * v->right_pan);
}

void apply_envelope_to_amp(Voice *v)
{
	v->envelope.ApplyToAmp(v);
}

// Only marks the voice. The sound goes on until the next mix_voice call finds VOICE_STOPPING and
// fades it.
void shutoff_voice(Voice *v)
{
	v->status &= ~(VOICE_SUSTAINING | VOICE_LPE);
	v->status |= VOICE_RELEASING | VOICE_STOPPING;
}

static void update_tremolo(Voice *v)
{
	int depth = v->sample->tremolo_depth << 7;

	if (v->tremolo_sweep != 0)
	{
		v->tremolo_sweep_position += v->tremolo_sweep;
		// The depth grows in step with the sweep position, so 32768 gives half of it. At 65536 the
		// sweep is switched off and the full depth holds.
		if (v->tremolo_sweep_position >= (1 << 16))
		{
			v->tremolo_sweep = 0;
		}
		else
		{
			depth = int((int64_t(depth) * v->tremolo_sweep_position) >> 16);
		}
	}
	v->tremolo_phase += v->tremolo_phase_step;
	// The constant is 2 * pi / 1024, so with the shift by 5 one cycle takes 32768 phase units. The
	// result swings down from 1: a tremolo_depth of 128 makes depth 16384 and a lowest value of
	// 0.75.
	v->tremolo_volume = float(1.0 - (1.0 + sin(0.006135923151542565 * (v->tremolo_phase >> 5))) * depth / 131072.0);
}

static bool update_signal(Voice *v)
{
	if (v->envelope.gf1.updating && v->envelope.Update(v))
	{
		return true;
	}
	if (v->tremolo_phase_step)
	{
		update_tremolo(v);
	}
	// Has to follow both updates, since it computes the gains from their results.
	apply_envelope_to_amp(v);
	return false;
}

// control_counter carries the frames left in the current control period from one call to the next.
// With a control_ratio of 100, a counter of 30 and 250 frames, it mixes 30, 100, 100 and 20
// frames, updates before each of the last three, and stores 80.
static void mix_mystery_signal(Renderer *song, const float *sp, float *lp, Voice *v, int count)
{
	float left = v->left_mix, right = v->right_mix;
	int cc;

	if (0 == (cc = v->control_counter))
	{
		cc = song->control_ratio;
		if (update_signal(v))
		{
			return;
		}
		left = v->left_mix;
		right = v->right_mix;
	}
	while (count)
	{
		if (cc < count)
		{
			count -= cc;
			while (cc--)
			{
				float s = *sp++;
				lp[0] += left * s;
				lp[1] += right * s;
				lp += 2;
			}
			cc = song->control_ratio;
			if (update_signal(v))
			{
				return;
			}
			left = v->left_mix;
			right = v->right_mix;
		}
		else
		{
			v->control_counter = cc - count;
			while (count--)
			{
				float s = *sp++;
				lp[0] += left * s;
				lp[1] += right * s;
				lp += 2;
			}
			return;
		}
	}
}

// ampat points at the voice's own left_mix or right_mix, which update_signal rewrites, so it is
// read again after each update. lp steps by 2 to stay on one channel of the interleaved output.
static void mix_single_signal(Renderer *song, const float *sp, float *lp, Voice *v, float *ampat, int count)
{
	float amp = *ampat;
	int cc;

	if (0 == (cc = v->control_counter))
	{
		cc = song->control_ratio;
		if (update_signal(v))
		{
			return;
		}
		amp = *ampat;
	}
	while (count)
	{
		if (cc < count)
		{
			count -= cc;
			while (cc--)
			{
				*lp += amp * *sp++;
				lp += 2;
			}
			cc = song->control_ratio;
			if (update_signal(v))
			{
				return;
			}
			amp = *ampat;
		}
		else
		{
			v->control_counter = cc - count;
			while (count--)
			{
				*lp += amp * *sp++;
				lp += 2;
			}
			return;
		}
	}
}

static void mix_single_left_signal(Renderer *song, const float *sp, float *lp, Voice *v, int count)
{
	mix_single_signal(song, sp, lp, v, &v->left_mix, count);
}

static void mix_single_right_signal(Renderer *song, const float *sp, float *lp, Voice *v, int count)
{
	mix_single_signal(song, sp, lp + 1, v, &v->right_mix, count);
}

static void mix_mystery(const float *sp, float *lp, Voice *v, int count)
{
	float left = v->left_mix, right = v->right_mix;
	while (count--)
	{
		float s = *sp++;
		lp[0] += s * left;
		lp[1] += s * right;
		lp += 2;
	}
}

static void mix_single(const float *sp, float *lp, float amp, int count)
{
	while (count--)
	{
		*lp += *sp++ * amp;
		lp += 2;
	}
}

static void mix_single_left(const float *sp, float *lp, Voice *v, int count)
{
	mix_single(sp, lp, v->left_mix, count);
}

static void mix_single_right(const float *sp, float *lp, Voice *v, int count)
{
	mix_single(sp, lp + 1, v->right_mix, count);
}

// Fades a killed voice out over c frames.
static void ramp_out(const float *sp, float *lp, Voice *v, int c)
{
	float left, right, li, ri;
	float s;

	if (c == 0)
	{
		c = 1;
	}
	// The gain drops before each sample is mixed, so the fade ends near zero: 0.4 over 4 frames
	// plays at 0.3, 0.2, 0.1 and about 0. A gain of zero would give a step of zero, and the -1
	// makes it fall below zero on the first frame instead.
	left = v->left_mix;
	li = -(left / c);
	if (li == 0)
	{
		li = -1;
	}
	if (v->right_mix == 0)
	{
		while (c--)
		{
			left += li;
			if (left < 0)
			{
				return;
			}
			s = *sp++;
			lp[0] += left * s;
			lp += 2;
		}
	}
	else
	{
		right = v->right_mix;
		ri = -(right / c);
		if (ri == 0)
		{
			ri = -1;
		}
		if (v->left_mix == 0)
		{
			while (c--)
			{
				right += ri;
				if (right < 0)
				{
					return;
				}
				s = *sp++;
				lp[1] += right * s;
				lp += 2;
			}
		}
		else
		{
			while (c--)
			{
				left += li;
				right += ri;
				if (left < 0)
				{
					if (right < 0)
					{
						return;
					}
					// One side may run below zero before the other, so it is held at zero while
					// the other finishes.
					left = 0;
				}
				else if (right < 0)
				{
					right = 0;
				}
				s = *sp++;
				lp[0] += left * s;
				lp[1] += right * s;
				lp += 2;
			}
		}
	}
}

void mix_voice(Renderer *song, float *buf, Voice *v, int c)
{
	int count = c;
	float *sp;

	if (c < 0)
	{
		return;
	}
	if (v->status & VOICE_STOPPING)
	{
		// The fade takes at most 20 frames, and fewer if the buffer is shorter. Clearing the
		// status afterwards ends the voice whether or not anything was mixed.
		if (count >= 20)
		{
			count = 20;
		}
		sp = resample_voice(song, v, &count);
		if (count > 0)
		{
			ramp_out(sp, buf, v, count);
		}
		v->status = 0;
		return;
	}
	sp = resample_voice(song, v, &count);
	if (count < 0)
	{
		return;
	}
	if (v->right_mix == 0)
	{
		if (v->envelope.gf1.updating || v->tremolo_phase_step)
		{
			mix_single_left_signal(song, sp, buf, v, count);
		}
		else
		{
			mix_single_left(sp, buf, v, count);
		}
	}
	else if (v->left_mix == 0)
	{
		if (v->envelope.gf1.updating || v->tremolo_phase_step)
		{
			mix_single_right_signal(song, sp, buf, v, count);
		}
		else
		{
			mix_single_right(sp, buf, v, count);
		}
	}
	else
	{
		if (v->envelope.gf1.updating || v->tremolo_phase_step)
		{
			mix_mystery_signal(song, sp, buf, v, count);
		}
		else
		{
			mix_mystery(sp, buf, v, count);
		}
	}
	// The SF2 delay and hold stages compare their times with this count.
	v->sample_count += count;
}

}
