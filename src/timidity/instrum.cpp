// GUS patch files (".pat"): one instrument of one or more sampled regions, each with its key
// range, loop, envelope, tremolo and vibrato, converted for the renderer's output rate. Also the
// instrument and bank records, and the filling of the banks before a song plays.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "timidity.h"
#include "files.h"
#include "templates.h"
#include "printing.h"
#include "qstring.h"

namespace Timidity
{

// Turns patch files into Instrument objects and fills the tone and drum banks with them.
// MarkInstrument puts the marker MAGIC_LOAD_INSTRUMENT into the slots a song needs;
// load_missing_instruments later has fill_bank replace each marker with a loaded instrument or
// null. A patch passes through load_instrument, which opens it, and load_from_reader, which reads
// each region's header, converts its samples to float and its positions to fixed point. A bank
// owns its instruments, and an instrument owns its region array, so deleting a bank releases both.
// Marking has to come before loading.
Instrument::Instrument()
	: samples(0), sample(nullptr)
{
}

// Region records are plain malloc memory without destructors, so their data is freed by hand. The
// samples count must match the number of records that are zeroed or filled, since each one's type
// and data are read here.
Instrument::~Instrument()
{
	if (sample != nullptr)
	{
		for (int i = 0; i < samples; ++i)
		{
			// Font regions point into their font's buffers; the others own their data.
			if (sample[i].type != INST_SF2 && sample[i].data != nullptr)
			{
				free(sample[i].data);
			}
		}
		free(sample);
	}
}

// A null slot means that nobody has asked for the program, or that loading it failed;
// MarkInstrument turns null into the load marker.
ToneBank::ToneBank()
{
	tone = new ToneBankElement[128];
	for (int i = 0; i < 128; ++i)
	{
		instrument[i] = nullptr;
	}
}

ToneBank::~ToneBank()
{
	delete[] tone;
	for (int i = 0; i < 128; ++i)
	{
		// The marker is a special pointer value, not an object, and must never be deleted. It can
		// still be here if a bank is destroyed between marking and loading.
		if (instrument[i] != nullptr && instrument[i] != MAGIC_LOAD_INSTRUMENT)
		{
			delete instrument[i];
		}
		instrument[i] = nullptr;
	}
}

int Renderer::convert_tremolo_sweep(uint8_t sweep)
{
	if (sweep == 0)
	{
		return 0;
	}
	// With a control ratio of 22, a rate of 44100 and a sweep of 10 this is (836 << 16) / 441000,
	// which gives 124. A sweep of 0 is handled above because it would divide by zero.
	return int(((control_ratio * 38) << 16) / (rate * sweep));
}

int Renderer::convert_vibrato_sweep(uint8_t sweep, int vib_control_ratio)
{
	if (sweep == 0)
	{
		return 0;
	}
	// Calculated in double because the product outgrows 32 bits: a control ratio of 26184, which a
	// vibrato rate of 1 gives at 44100 Hz, makes it about 65 thousand million.
	return int(double(vib_control_ratio) * 38 * 65536 / (double(rate) * sweep));
}

int Renderer::convert_tremolo_rate(uint8_t r)
{
	return int(((control_ratio * r) << 5) / (38 * rate));
}

// r must not be 0, as it is the divisor; the patch loader tests that first. At 44100 Hz, r = 100
// gives 1675800 / 6400, so 261.
int Renderer::convert_vibrato_rate(uint8_t r)
{
	return int(38 * rate / (r * 64));
}

// Reverses in place, with both ls and le included. The pointers move towards each other and stop
// when they meet, so a range of one frame is left as it is.
static void reverse_data(float *sp, int ls, int le)
{
	float *ep = sp + le;
	for (sp += ls; sp < ep; ++sp, --ep)
	{
		float s = *sp;
		*sp = *ep;
		*ep = s;
	}
}

// On entry data_length and the loop points are in bytes; on success they are in frames, and
// sp->data is a new malloc buffer of floats that sp owns. The source data remains the caller's. On
// failure sp->data isn't replaced, but 16-bit lengths have already been halved, so the caller
// should drop the region.
bool convert_sample_data(Sample *sp, const void *data)
{
	float *newdata = nullptr;
	int count;

	switch (sp->modes & (PATCH_16 | PATCH_UNSIGNED))
	{
	case 0:
	case PATCH_UNSIGNED:
	{
		count = sp->data_length;
		if (count < 0 || count > MAX_SAMPLE_FRAMES)
		{
			return false;
		}
		newdata = (float *)safe_malloc((count + 2) * sizeof(float));
		const uint8_t *cp = (const uint8_t *)data;
		// Flipping the top bit turns unsigned samples into signed ones: 0x80, the unsigned middle,
		// becomes 0, and 0xFF becomes 127.
		int flip = (sp->modes & PATCH_UNSIGNED) ? 0x80 : 0;
		for (int i = 0; i < count; ++i)
		{
			int v = int8_t(cp[i] ^ flip);
			// The two divisors let both extremes reach full scale exactly: -128 gives -1 and 127
			// gives 1.
			newdata[i] = v < 0 ? v / 128.f : v / 127.f;
		}
		break;
	}
	case PATCH_16:
	case PATCH_16 | PATCH_UNSIGNED:
	{
		// Two bytes make one frame, so 2000 bytes become 1000 frames, and the loop points shrink
		// by the same factor.
		sp->data_length >>= 1;
		sp->loop_start >>= 1;
		sp->loop_end >>= 1;
		count = sp->data_length;
		if (count < 0 || count > MAX_SAMPLE_FRAMES)
		{
			return false;
		}
		newdata = (float *)safe_malloc((count + 2) * sizeof(float));
		const uint8_t *cp = (const uint8_t *)data;
		int flip = (sp->modes & PATCH_UNSIGNED) ? 0x8000 : 0;
		for (int i = 0; i < count; ++i)
		{
			// The sample is put together from single bytes, low byte first, so the data needs no
			// alignment and the host's byte order doesn't matter.
			int v = int16_t((cp[i * 2] | (cp[i * 2 + 1] << 8)) ^ flip);
			newdata[i] = v < 0 ? v / 32768.f : v / 32767.f;
		}
		break;
	}
	}
	// The guard value repeats the last sample so interpolation may read one past it; a second one
	// keeps a read at the very end inside the buffer.
	newdata[count] = count > 0 ? newdata[count - 1] : 0;
	newdata[count + 1] = 0;
	if (sp->data != nullptr)
	{
		free(sp->data);
	}
	sp->data = newdata;
	return true;
}

static void FreeFailed(Instrument *ip)
{
	delete ip;
}

// Reads one patch strictly in file order: three headers, then for each region a 96-byte header
// followed by its sample data. A failure in any region gives up the whole instrument. The caller
// keeps ownership of fp and receives ownership of the result.
static Instrument *load_from_reader(Renderer *song, FileReader *fp, const char *name, int panning, int note_to_use,
	int strip_loop, int strip_envelope, int strip_tail)
{
	uint8_t header[129], ins[63], layer[47];

	if (fp->Read(header, 129) != 129 || fp->Read(ins, 63) != 63 || fp->Read(layer, 47) != 47)
	{
		cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Error reading instrument.\n", name);
		return nullptr;
	}
	if (memcmp(header, "GF1PATCH", 8) != 0)
	{
		cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Not an instrument.\n", name);
		return nullptr;
	}
	char version[5];
	memcpy(version, header + 8, 4);
	version[4] = 0;
	// The version is compared as text; three digits of equal length sort the same way as the
	// numbers do.
	if (strcmp(version, "110") < 0)
	{
		cmsg(CMSG_ERROR, VERB_NORMAL, "%s: Is an old and unsupported patch version.\n", name);
		return nullptr;
	}
	// This decides below whether strip_loop and strip_envelope take effect: they change a region
	// only when the description is blank.
	bool noluck = true;	// the description is all zero bytes
	for (int i = 22; i < 82; ++i)
	{
		if (header[i] != 0)
		{
			noluck = false;
			break;
		}
	}
	if (header[82] > 1)
	{
		cmsg(CMSG_ERROR, VERB_NORMAL, "Can't handle patches with %d instruments.\n", header[82]);
		return nullptr;
	}
	if (ins[22] > 1)
	{
		cmsg(CMSG_ERROR, VERB_NORMAL, "Can't handle instruments with %d layers.\n", ins[22]);
		return nullptr;
	}
	int nsamples = layer[6];
	if (nsamples == 0)
	{
		cmsg(CMSG_ERROR, VERB_NORMAL, "Instrument has 0 samples.\n");
		return nullptr;
	}

	Instrument *ip = new Instrument;
	ip->samples = nsamples;
	ip->sample = (Sample *)safe_malloc(sizeof(Sample) * nsamples);
	// Zeroing makes the instrument deletable at every point from here on: a region not reached yet
	// has null data, which the destructor skips.
	memset(ip->sample, 0, sizeof(Sample) * nsamples);

	for (int i = 0; i < nsamples; ++i)
	{
		uint8_t ph[96];
		Sample *sp = &ip->sample[i];

		if (fp->Read(ph, 96) != 96)
		{
			cmsg(CMSG_ERROR, VERB_NORMAL, "Error reading sample %d.\n", i);
			FreeFailed(ip);
			return nullptr;
		}
		auto le32 = [&](int o) { return int32_t(ph[o] | (ph[o + 1] << 8) | (ph[o + 2] << 16) | (uint32_t(ph[o + 3]) << 24)); };
		auto le16 = [&](int o) { return uint16_t(ph[o] | (ph[o + 1] << 8)); };

		uint8_t fractions = ph[7];
		// Kept apart from sp->data_length because the conversion halves that for 16-bit data,
		// while the read below needs the byte count.
		int32_t data_bytes = le32(8);
		sp->data_length = data_bytes;
		sp->loop_start = le32(12);
		sp->loop_end = le32(16);
		sp->sample_rate = le16(20);
		sp->low_freq = float(le32(22));
		// Limits are whole numbers in the file, so the fraction closes the gap between this
		// region's top and a neighbour that starts one higher.
		sp->high_freq = float(le32(26)) + 0.9999f;
		sp->root_freq = float(le32(30));
		sp->low_vel = 0;
		sp->high_vel = 127;
		sp->type = INST_GUS;

		// A region without a sample rate or root frequency has no pitch: its step would be 0 or
		// undefined. Such a patch is refused.
		if (sp->sample_rate == 0 || !(sp->root_freq > 0))
		{
			cmsg(CMSG_ERROR, VERB_NORMAL, "%s: sample %d has no sample rate or root frequency.\n", name, i);
			FreeFailed(ip);
			return nullptr;
		}

		// -1 means the patch's own 4-bit position is used: 0 gives -500, 15 gives 500 and 7 gives
		// -34. Otherwise the caller's 0 to 127 is spread over the same range, where 64 gives 3.
		if (panning == -1)
		{
			sp->panning = int16_t((ph[36] & 0x0F) * 1000 / 15 - 500);
		}
		else
		{
			sp->panning = int16_t((panning & 0x7F) * 1000 / 127 - 500);
		}
		Renderer::compute_pan((sp->panning + 500) / 1000.0, INST_GUS, sp->left_pan, sp->right_pan);

		uint8_t tremolo_sweep = ph[49], tremolo_rate = ph[50], tremolo_depth = ph[51];
		uint8_t vibrato_sweep = ph[52], vibrato_rate = ph[53], vibrato_depth = ph[54];
		if (tremolo_rate == 0 || tremolo_depth == 0)
		{
			sp->tremolo_sweep_step = sp->tremolo_phase_step = sp->tremolo_depth = 0;
			cmsg(CMSG_INFO, VERB_DEBUG, " * no tremolo\n");
		}
		else
		{
			sp->tremolo_sweep_step = song->convert_tremolo_sweep(tremolo_sweep);
			sp->tremolo_phase_step = song->convert_tremolo_rate(tremolo_rate);
			sp->tremolo_depth = tremolo_depth;
			cmsg(CMSG_INFO, VERB_DEBUG, " * tremolo: sweep %d, phase %d, depth %d\n",
				sp->tremolo_sweep_step, sp->tremolo_phase_step, sp->tremolo_depth);
		}
		// The rate test also protects convert_vibrato_rate, which divides by it.
		if (vibrato_rate == 0 || vibrato_depth == 0)
		{
			sp->vibrato_sweep_step = sp->vibrato_control_ratio = sp->vibrato_depth = 0;
			cmsg(CMSG_INFO, VERB_DEBUG, " * no vibrato\n");
		}
		else
		{
			// The control ratio has to be set first, since the sweep is calculated from it.
			sp->vibrato_control_ratio = song->convert_vibrato_rate(vibrato_rate);
			sp->vibrato_sweep_step = song->convert_vibrato_sweep(vibrato_sweep, sp->vibrato_control_ratio);
			sp->vibrato_depth = vibrato_depth;
			cmsg(CMSG_INFO, VERB_DEBUG, " * vibrato: sweep %d, ctl %d, depth %d\n",
				sp->vibrato_sweep_step, sp->vibrato_control_ratio, sp->vibrato_depth);
		}

		sp->modes = ph[55];
		if (note_to_use == -1)
		{
			sp->scale_note = int16_t(le16(56));
			int factor = le16(58);
			// The factor is normalised so that 1024 means one semitone per key. Small values count
			// as whole multiples (1 becomes 1024, 2 becomes 2048), and values above 2048 are
			// replaced by 1024.
			if (factor <= 2)
			{
				factor *= 1024;
			}
			else if (factor > 2048)
			{
				factor = 1024;
			}
			sp->scale_factor = uint16_t(factor);
			if (factor != 1024)
			{
				cmsg(CMSG_INFO, VERB_DEBUG, " * Scale: note %d, factor %d\n", sp->scale_note, sp->scale_factor);
			}
		}
		else
		{
			// A fixed note: with a scale factor of 0 the pitch no longer follows the key that is
			// played.
			sp->scale_note = int16_t(note_to_use);
			sp->scale_factor = 0;
		}

		uint8_t rates[6], offsets[6];
		memcpy(rates, ph + 37, 6);
		memcpy(offsets, ph + 43, 6);
		if (strip_loop == 1 && (sp->modes & (PATCH_SUSTAIN | PATCH_LOOPEN | PATCH_BIDIR | PATCH_BACKWARD)))
		{
			cmsg(CMSG_INFO, VERB_DEBUG, " - Removing loop and/or sustain\n");
			if (noluck)
			{
				sp->modes &= ~(PATCH_SUSTAIN | PATCH_LOOPEN | PATCH_BIDIR | PATCH_BACKWARD);
			}
		}
		if (strip_envelope == 1)
		{
			cmsg(CMSG_INFO, VERB_DEBUG, " - Removing envelope\n");
			if (noluck)
			{
				// Lifting each offset to the highest one flattens the envelope, and the shared
				// rate makes its stages run alike.
				uint8_t top = 0;
				for (int j = 0; j < 6; ++j)
				{
					top = MAX(top, offsets[j]);
				}
				for (int j = 0; j < 6; ++j)
				{
					offsets[j] = top;
					rates[j] = 63;
				}
			}
		}
		for (int j = 0; j < 6; ++j)
		{
			sp->envelope.gf1_rates[j] = rates[j];
			sp->envelope.gf1_offsets[j] = uint8_t(clamp<int>(offsets[j], 5, 251));
		}

		// An oversized sample fails this instrument, not the program.
		int frames = (sp->modes & PATCH_16) ? data_bytes / 2 : data_bytes;
		if (data_bytes < 0)
		{
			cmsg(CMSG_ERROR, VERB_NORMAL, "Error reading sample %d.\n", i);
			FreeFailed(ip);
			return nullptr;
		}
		// Reported with Printf because cmsg discards its text, and the player should learn why an
		// instrument is missing.
		if (frames > MAX_SAMPLE_FRAMES)
		{
			Printf("%s: sample %d is too large (%d bytes); the instrument is not loaded.\n", name, i, data_bytes);
			FreeFailed(ip);
			return nullptr;
		}
		// At least one byte is requested, so a null result means failure even when the region has
		// no data.
		uint8_t *raw = (uint8_t *)malloc(data_bytes > 0 ? data_bytes : 1);
		if (raw == nullptr || fp->Read(raw, data_bytes) != data_bytes)
		{
			free(raw);
			cmsg(CMSG_ERROR, VERB_NORMAL, "Error reading sample %d.\n", i);
			FreeFailed(ip);
			return nullptr;
		}
		bool converted = convert_sample_data(sp, raw);
		free(raw);
		if (!converted || sp->data_length <= 0)
		{
			cmsg(CMSG_ERROR, VERB_NORMAL, "Error reading sample %d.\n", i);
			FreeFailed(ip);
			return nullptr;
		}

		// Loop points outside the data are brought inside it.
		sp->loop_start = clamp(sp->loop_start, 0, sp->data_length);
		// Together with the test below this keeps 0 <= loop_start <= loop_end <= data_length in
		// frames, which the reversal and the shifts rely on.
		sp->loop_end = clamp(sp->loop_end, 0, sp->data_length);
		if (sp->loop_start > sp->loop_end)
		{
			sp->loop_start = sp->loop_end;
		}

		if (sp->modes & PATCH_BACKWARD)
		{
			cmsg(CMSG_WARNING, VERB_NORMAL, "Reverse loop in %s\n", name);
			// A backward loop is played as a forward one over reversed data, with its points
			// mirrored: in 100 frames a loop from 20 to 60 becomes 40 to 80. The start must be
			// saved first, because the new end is calculated from it.
			reverse_data(sp->data, 0, sp->data_length - 1);
			// The conversion copied the old last frame into the guard, so it must be renewed now
			// that another frame is last.
			sp->data[sp->data_length] = sp->data[sp->data_length - 1];
			int32_t t = sp->loop_start;
			sp->loop_start = sp->data_length - sp->loop_end;
			sp->loop_end = sp->data_length - t;
			sp->modes &= ~PATCH_BACKWARD;
			sp->modes |= PATCH_LOOPEN;
		}

		// From here on positions are fixed point with FRACTION_BITS fractional bits. Anything that
		// indexes sp->data directly must come before this.
		sp->data_length <<= FRACTION_BITS;
		sp->loop_start <<= FRACTION_BITS;
		sp->loop_end <<= FRACTION_BITS;
		// The low four bits of the fraction byte belong to the loop start and the high four to its
		// end, in sixteenths of a frame: 8 adds half a frame. The sum may pass the end of the
		// data, hence the limits that follow.
		sp->loop_start += (fractions & 0x0F) << (FRACTION_BITS - 4);
		sp->loop_end += (fractions & 0xF0) << (FRACTION_BITS - 4 - 4);
		sp->loop_start = MIN(sp->loop_start, sp->data_length);
		sp->loop_end = MIN(sp->loop_end, sp->data_length);

		// A region with fixed pitch and no loop is always played at the same step, so it can be
		// resampled once in advance.
		if (sp->scale_factor == 0 && !(sp->modes & PATCH_LOOPEN))
		{
			pre_resample(song, sp);
		}
		if (strip_tail == 1)
		{
			cmsg(CMSG_INFO, VERB_DEBUG, " - Stripping tail\n");
			if (sp->loop_end > 0)
			{
				// Whatever follows the loop end is no longer played. A loop end of 0 is left out
				// because it would empty the region.
				sp->data_length = sp->loop_end;
			}
		}
	}
	return ip;
}

// Tries the name as given, then with ".pat" added. The reader is deleted here whether or not
// loading worked, and the caller owns the returned instrument.
Instrument *load_instrument(Renderer *song, const char *name, int, int panning, int note_to_use,
	int strip_loop, int strip_envelope, int strip_tail)
{
	if (name == nullptr)
	{
		return nullptr;
	}
	FileReader *fp = open_filereader(name, 0, nullptr);
	if (fp == nullptr)
	{
		FString tmp = name;
		tmp += ".pat";
		fp = open_filereader(tmp.GetChars(), 0, nullptr);
		if (fp == nullptr)
		{
			cmsg(CMSG_ERROR, VERB_NORMAL, "Instrument `%s' can't be found.\n", name);
			return nullptr;
		}
	}
	cmsg(CMSG_INFO, VERB_NOISY, "Loading instrument %s\n", name);
	Instrument *ip = load_from_reader(song, fp, name, panning, note_to_use, strip_loop, strip_envelope, strip_tail);
	delete fp;
	return ip;
}

// Tries every source of a marked program in turn; the number that failed.
static int fill_bank(Renderer *song, int dr, int b)
{
	int i, errors = 0;
	ToneBank *bank = (dr ? drumset[b] : tonebank[b]);

	if (bank == nullptr)
	{
		cmsg(CMSG_ERROR, VERB_NORMAL, "Huh. Tried to load instruments in non-existent %s %d\n", (dr) ? "drumset" : "tone bank", b);
		return 0;
	}
	for (i = 0; i < 128; i++)
	{
		if (bank->instrument[i] != MAGIC_LOAD_INSTRUMENT)
		{
			continue;
		}
		bank->instrument[i] = nullptr;
		// The order of sources sets their priority: the DLS collection, fonts of order 0, the
		// bank's own font or patch entry, then fonts of order 1. The first one to deliver wins.
		Instrument *ip = load_instrument_dls(song, dr, b, i);
		if (ip == nullptr)
		{
			ip = load_instrument_font_order(song, 0, dr, b, i);
		}
		if (ip == nullptr)
		{
			ToneBankElement &e = bank->tone[i];
			if (e.font_bank >= 0)
			{
				ip = load_instrument_font(song, e.name.GetChars(), dr, b, i);
			}
			else if (e.name.IsNotEmpty())
			{
				// In a bank entry -1 means unset, and drums then get their own defaults: the
				// drum's number as its fixed note, and loop and envelope stripping requested. Drum
				// 38 without a note is therefore loaded for note 38.
				ip = load_instrument(song, e.name.GetChars(), dr, e.pan,
					(e.note != -1) ? e.note : (dr ? i : -1),
					(e.strip_loop != -1) ? e.strip_loop : (dr ? 1 : -1),
					(e.strip_envelope != -1) ? e.strip_envelope : (dr ? 1 : -1),
					e.strip_tail);
			}
		}
		if (ip == nullptr)
		{
			ip = load_instrument_font_order(song, 1, dr, b, i);
		}
		bank->instrument[i] = ip;
		if (ip == nullptr)
		{
			if (bank->tone[i].name.IsEmpty())
			{
				cmsg(CMSG_WARNING, (b != 0) ? VERB_VERBOSE : VERB_NORMAL, "No instrument mapped to %s %d, program %d%s\n",
					(dr) ? "drum set" : "tone bank", b, i, (b != 0) ? "" : " - this instrument will not be heard");
			}
			else
			{
				cmsg(CMSG_ERROR, VERB_NORMAL, "Couldn't load instrument %s (%s %d, program %d)\n",
					bank->tone[i].name.GetChars(), (dr) ? "drum set" : "tone bank", b, i);
			}
			if (b != 0)
			{
				// Playback falls back to bank 0, which is filled after this one.
				ToneBank *bank0 = dr ? drumset[0] : tonebank[0];
				// Only an empty slot is marked, so an instrument that bank 0 already has isn't
				// lost or loaded twice.
				if (bank0 != nullptr && bank0->instrument[i] == nullptr)
				{
					bank0->instrument[i] = MAGIC_LOAD_INSTRUMENT;
				}
			}
			errors++;
		}
	}
	return errors;
}

// Counts down from 127 to 0, so bank 0 comes last. That order is required: fill_bank marks
// programs in bank 0 when another bank lacks them, and those marks would be missed if bank 0 had
// been filled already.
int Renderer::load_missing_instruments()
{
	int i = 128, errors = 0;
	while (i--)
	{
		if (tonebank[i] != nullptr)
		{
			errors += fill_bank(this, 0, i);
		}
		if (drumset[i] != nullptr)
		{
			errors += fill_bank(this, 1, i);
		}
	}
	return errors;
}

// The new instrument is loaded before the old one is deleted, so a failure returns -1 and keeps
// the previous default.
int Renderer::set_default_instrument(const char *name)
{
	Instrument *ip = load_instrument(this, name, 0, -1, -1, 0, 0, 0);
	if (ip == nullptr)
	{
		return -1;
	}
	delete default_instrument;
	default_instrument = ip;
	default_program = -1;
	return 0;
}

void Renderer::MarkInstrument(int banknum, int percussion, int instr)
{
	ToneBank *bank;

	if (banknum >= 128 || banknum < 0)
	{
		return;
	}
	// The program is reduced to 0 to 127 before it is used as an index, here and in the recursive
	// call. That call passes bank 0 and so goes only one level deep.
	instr &= 0x7F;
	if (banknum != 0)
	{
		// Mark it in bank 0 too, which playback falls back to.
		MarkInstrument(0, percussion, instr);
	}
	bank = percussion ? drumset[banknum] : tonebank[banknum];
	if (bank == nullptr)
	{
		return;
	}
	// Only a null slot is marked. Overwriting a loaded instrument would leak it and make it load
	// again.
	if (bank->instrument[instr] == nullptr)
	{
		bank->instrument[instr] = MAGIC_LOAD_INSTRUMENT;
	}
}

}
