// The MIDI-to-FM voice driver: instrument lookup in the GENMIDI bank, OPL channel allocation with
// a fixed stealing rule, and the notes, controllers and pitch wheel of 16 MIDI channels.
#include <string.h>

#include "muslib.h"
#include "c_cvars.h"
#include "files.h"

CVAR(Bool, opl_singlevoice, false, 0);

musicBlock::musicBlock()
{
	memset(chanProgram, 0, sizeof(chanProgram));
	memset(chanMainVol, 0, sizeof(chanMainVol));
	memset(chanVelocity, 0, sizeof(chanVelocity));
	memset(chanPan, 0, sizeof(chanPan));
	memset(chanBend, 0, sizeof(chanBend));
	memset(chanHold, 0, sizeof(chanHold));
	memset(chanModWheel, 0, sizeof(chanModWheel));
	memset(chanBendRange, 0, sizeof(chanBendRange));
	memset(chanParamNum, 0, sizeof(chanParamNum));
	memset(chanExpression, 0, sizeof(chanExpression));
	memset(voices, 0, sizeof(voices));
}

musicBlock::~musicBlock()
{
	delete[] bank;
}

int musicBlock::OPLloadBank(FileReader &data)
{
	static const uint8_t masterhdr[GENMIDI_SIGNATURE_SIZE] = { '#', 'O', 'P', 'L', '_', 'I', 'I', '#' };
	uint8_t filehdr[GENMIDI_SIGNATURE_SIZE];

	if (data.Read(filehdr, sizeof(filehdr)) != long(sizeof(filehdr)) || memcmp(filehdr, masterhdr, sizeof(filehdr)) != 0)
	{
		// Failure here or below returns before bank is touched, so a bank loaded earlier stays in
		// use.
		return -2;
	}
	OP2instrEntry *instruments = new (std::nothrow) OP2instrEntry[GENMIDI_NUM_TOTAL];
	if (instruments == nullptr)
	{
		return -3;
	}
	memset(instruments, 0, sizeof(OP2instrEntry) * GENMIDI_NUM_TOTAL);
	// The records are read byte for byte; the two-byte fields are little-endian in the lump.
	uint8_t raw[GENMIDI_RECORD_SIZE * GENMIDI_NUM_TOTAL] = {};
	// The buffer starts zeroed, so records beyond the end of a short lump come out as zeros.
	data.Read(raw, sizeof(raw));
	for (int i = 0; i < GENMIDI_NUM_TOTAL; ++i)
	{
		const uint8_t *r = raw + i * GENMIDI_RECORD_SIZE;
		OP2instrEntry &e = instruments[i];
		e.flags = uint16_t(r[0] | (r[1] << 8));
		e.fineTune = r[2];
		e.fixedNote = r[3];
		for (int v = 0; v < 2; ++v)
		{
			const uint8_t *p = r + 4 + v * 16;
			OPL2instrument &o = v == 0 ? e.voice1 : e.voice2;
			o.modChar = p[0];
			o.modAttack = p[1];
			o.modSustain = p[2];
			o.modWave = p[3];
			o.modScale = p[4];
			o.modLevel = p[5];
			o.feedbackConn = p[6];
			o.carChar = p[7];
			o.carAttack = p[8];
			o.carSustain = p[9];
			o.carWave = p[10];
			o.carScale = p[11];
			o.carLevel = p[12];
			o.reserved = p[13];
			o.noteOffset = int16_t(p[14] | (p[15] << 8));
		}
	}
	// The old bank goes only once the new one is complete.
	delete[] bank;
	bank = instruments;
	return 0;
}

uint32_t musicBlock::calcVolume(uint32_t channelVolume, uint32_t channelExpression, uint32_t noteVolume)
{
	// Multiplying before the single division keeps precision: volume 100, expression 127 and
	// velocity 64 give 812800 / 16129 = 50.
	noteVolume = (channelVolume * channelExpression * noteVolume) / (127 * 127);
	return noteVolume > 127 ? 127 : noteVolume;
}

void musicBlock::writeFrequency(uint32_t slot, uint32_t note, int pitch, uint32_t keyOn)
{
	oplIO->OPLwriteFreq(slot, note, pitch, keyOn);
}

void musicBlock::writeModulation(uint32_t slot, const OPL2instrument *instr, int state)
{
	if (instr == nullptr)
	{
		return;
	}
	if (state)
	{
		state = 0x40;	// vibrato
	}
	// The carrier always takes the vibrato bit. The modulator takes it only if feedbackConn bit 0
	// is set, when it is heard directly; otherwise the wobble would change the timbre.
	oplIO->OPLwriteChannel(0x20, slot, (instr->feedbackConn & 1) ? (instr->modChar | state) : instr->modChar,
		instr->carChar | state);
}

void musicBlock::occupyChannel(uint32_t slot, uint32_t channel, int note, int volume,
	const OP2instrEntry *instrument, uint8_t secondary)
{
	VoiceState *ch = &voices[slot];
	ch->midiChannel = uint8_t(channel);
	ch->note = uint8_t(note);
	ch->flags = secondary ? VS_SECOND : 0;
	if (chanModWheel[channel] >= 40)
	{
		ch->flags |= VS_VIBRATO;
	}
	ch->lastUsed = tickClock;
	// -1 means reuse the channel's last velocity; any other value becomes that last velocity.
	if (volume == -1)
	{
		volume = chanVelocity[channel];
	}
	else
	{
		chanVelocity[channel] = uint8_t(volume);
	}
	ch->velocity = volume;
	ch->finalVolume = int(calcVolume(chanMainVol[channel], chanExpression[channel], uint32_t(volume)));
	// From here on note is the pitch to sound. ch->note keeps the MIDI note, which OPLreleaseNote
	// needs to find the voice again.
	if (instrument->flags & INSTR_FIXEDNOTE)
	{
		note = instrument->fixedNote;
	}
	else if (channel == PERCUSSION)
	{
		note = 60;	// C-5
	}
	if (secondary && (instrument->flags & INSTR_TWOVOICE))
	{
		// fineTune is centred on 128 and halved into 1/32 semitone steps, so 138 detunes the
		// second voice by 5 and 128 by nothing.
		ch->fineTune = int8_t((int(instrument->fineTune) - 128) >> 1);
	}
	else
	{
		ch->fineTune = 0;
	}
	ch->pitch = ch->fineTune + chanBend[channel];

	const OPL2instrument *instr = secondary ? &instrument->voice2 : &instrument->voice1;
	// This points into bank, so it is valid only while that bank stays loaded.
	ch->instrument = instr;

	if (channel != PERCUSSION && !(instrument->flags & INSTR_FIXEDNOTE))
	{
		// Whole octaves bring the note back into 0 to 127 without changing its name: -7 becomes 5,
		// and 137 becomes 125.
		note += instr->noteOffset;
		while (note < 0)
		{
			note += 12;
		}
		while (note > 127)
		{
			note -= 12;
		}
	}
	ch->realNote = uint8_t(note);

	// The key-on in writeFrequency comes last, so the attack starts with the instrument, pan and
	// volume in place. Vibrato follows the instrument because it rewrites the 0x20 registers.
	oplIO->OPLwriteInstrument(slot, instr);
	if (ch->flags & VS_VIBRATO)
	{
		writeModulation(slot, instr, 1);
	}
	oplIO->OPLwritePan(slot, instr, chanPan[channel]);
	oplIO->OPLwriteVolume(slot, instr, uint32_t(ch->finalVolume));
	writeFrequency(slot, note, ch->pitch, 1);
}

void musicBlock::releaseChannel(uint32_t slot, uint32_t killed)
{
	VoiceState *ch = &voices[slot];
	// The key-off repeats the voice's own note and bend, so the release tail keeps its pitch.
	writeFrequency(slot, ch->realNote, ch->pitch, 0);
	// The high bit stops the voice from matching any MIDI channel, so later bends, controllers and
	// note-offs pass it by.
	ch->midiChannel |= 0x80;
	// The age now counts from the release, which lets findFreeChannel take the voice that has been
	// fading longest.
	ch->lastUsed = tickClock;
	ch->flags = VS_FREE;
	if (killed)
	{
		oplIO->OPLwriteChannel(0x80, slot, 0x0F, 0x0F);	// release rate: fastest
		oplIO->OPLwriteChannel(0x40, slot, 0x3F, 0x3F);	// no volume
	}
}

void musicBlock::releaseSustain(uint32_t channel)
{
	for (uint32_t i = 0; i < oplIO->channelCount; ++i)
	{
		if (voices[i].midiChannel == channel && (voices[i].flags & VS_HELD))
		{
			releaseChannel(i, 0);
		}
	}
}

int musicBlock::findFreeChannel(uint32_t flag, uint32_t channel, uint8_t note)
{
	uint32_t bestfit = 0;
	uint32_t bestvoice = 0;
	for (uint32_t i = 0; i < oplIO->channelCount; ++i)
	{
		// The key ranks voices by its highest bit: free, then the same note on the same channel,
		// then held by the pedal, then age. A free voice released 10 ticks ago scores 0x8000000A
		// and beats a repeated note 500 ticks old at 0x400001F4.
		const VoiceState &v = voices[i];
		uint32_t key = 0;
		if (v.flags & VS_FREE)
		{
			key |= 1u << 31;
		}
		if (v.note == note && v.midiChannel == channel)
		{
			key |= 1u << 30;
		}
		if (v.flags & VS_HELD)
		{
			key |= 1u << 29;
		}
		key |= uint32_t(tickClock - v.lastUsed) & 0x1FFFFFFF;
		// The strict comparison lets the lowest slot win a tie, and slot 0 is taken if every key
		// is 0.
		if (key > bestfit)
		{
			bestfit = key;
			bestvoice = i;
		}
	}
	// A second voice never steals a channel.
	if ((flag & 1) && !(bestfit & (1u << 31)))
	{
		return -1;
	}
	// Even a free voice may still be fading, so it is silenced before reuse.
	releaseChannel(bestvoice, 1);
	return int(bestvoice);
}

const OP2instrEntry *musicBlock::getInstrument(uint32_t channel, uint8_t note) const
{
	if (bank == nullptr)
	{
		return nullptr;
	}
	if (channel == PERCUSSION)
	{
		if (note < 35 || note > 81)
		{
			return nullptr;
		}
		// The percussion records follow the melodic ones, so note 35 maps to index
		// GENMIDI_NUM_INSTRS.
		return &bank[note + (GENMIDI_NUM_INSTRS - 35)];
	}
	return &bank[chanProgram[channel] & 127];
}

void musicBlock::OPLplayNote(uint32_t channel, uint8_t note, int volume)
{
	// A note-on with velocity 0 is a note-off in MIDI.
	if (volume == 0)
	{
		OPLreleaseNote(channel, note);
		return;
	}
	const OP2instrEntry *instr = getInstrument(channel, note);
	if (instr == nullptr || oplIO == nullptr || oplIO->channelCount == 0)
	{
		return;
	}
	uint32_t flags = channel == PERCUSSION ? 2 : 0;
	int i = findFreeChannel(flags, channel, note);
	if (i != -1)
	{
		occupyChannel(uint32_t(i), channel, note, volume, instr, 0);
		if ((instr->flags & INSTR_TWOVOICE) && !opl_singlevoice)
		{
			// The first voice is already occupied by now, so the second needs another free
			// channel; without one the note sounds with its first voice alone.
			i = findFreeChannel(flags | 1, channel, note);
			if (i != -1)
			{
				occupyChannel(uint32_t(i), channel, note, volume, instr, 1);
			}
		}
	}
}

void musicBlock::OPLreleaseNote(uint32_t channel, uint8_t note)
{
	if (oplIO == nullptr)
	{
		return;
	}
	uint32_t sustain = chanHold[channel];
	for (uint32_t i = 0; i < oplIO->channelCount; ++i)
	{
		// Both voices of a two-voice instrument carry the same channel and note, so the loop runs
		// on after the first match.
		if (voices[i].midiChannel == channel && voices[i].note == note)
		{
			if (sustain >= 0x40)
			{
				// A held voice stays keyed and keeps its channel number, so it still follows bends
				// and volume until releaseSustain ends it.
				voices[i].flags |= VS_HELD;
			}
			else
			{
				releaseChannel(i, 0);
			}
		}
	}
}

void musicBlock::OPLpitchWheel(uint32_t channel, int pitch)
{
	// Bend in 1/32 semitone steps around 64, scaled by the channel's range in cents.
	pitch = (pitch - 8192) * chanBendRange[channel] / 25600 + 64;
	// With the default range of 200 cents, 12288 gives 4096 * 200 / 25600 + 64 = 96, which is 32
	// steps or one semitone up; the lowest wheel position gives 0, two semitones down.
	chanBend[channel] = int16_t(pitch);
	if (oplIO == nullptr)
	{
		return;
	}
	for (uint32_t i = 0; i < oplIO->channelCount; ++i)
	{
		VoiceState *ch = &voices[i];
		if (ch->midiChannel == channel)
		{
			ch->lastUsed = tickClock;
			ch->pitch = ch->fineTune + pitch;
			// The key bit is sent again so the note goes on sounding. Released voices do not match
			// the channel, so they are not keyed anew.
			writeFrequency(i, ch->realNote, ch->pitch, 1);
		}
	}
}

void musicBlock::OPLchangeControl(uint32_t channel, uint8_t controller, int value)
{
	uint32_t count = oplIO != nullptr ? oplIO->channelCount : 0;
	switch (controller)
	{
	case 0:	// program
		OPLprogramChange(channel, value);
		break;

	case 2:	// modulation wheel
		chanModWheel[channel] = uint8_t(value);
		for (uint32_t i = 0; i < count; ++i)
		{
			VoiceState *ch = &voices[i];
			if (ch->midiChannel == channel)
			{
				uint8_t flags = ch->flags;
				ch->lastUsed = tickClock;
				if (value >= 40)
				{
					ch->flags |= VS_VIBRATO;
				}
				else
				{
					ch->flags &= ~VS_VIBRATO;
				}
				// The registers are rewritten only when the wheel crosses the threshold of 40, not
				// at every movement.
				if (flags != ch->flags)
				{
					writeModulation(i, ch->instrument, value >= 40);
				}
			}
		}
		break;

	case 3:	// volume
		chanMainVol[channel] = uint8_t(value);
		[[fallthrough]];	// the voices are updated as for expression
	case 5:	// expression
		if (controller == 5)
		{
			chanExpression[channel] = uint8_t(value);
		}
		for (uint32_t i = 0; i < count; ++i)
		{
			VoiceState *ch = &voices[i];
			if (ch->midiChannel == channel)
			{
				ch->lastUsed = tickClock;
				// The volume is worked out again from the stored velocity, so repeated changes do
				// not build up rounding errors.
				ch->finalVolume = int(calcVolume(chanMainVol[channel], chanExpression[channel], uint32_t(ch->velocity)));
				oplIO->OPLwriteVolume(i, ch->instrument, uint32_t(ch->finalVolume));
			}
		}
		break;

	case 4:	// pan
		// Stored as a signed offset, with 0 as the centre.
		chanPan[channel] = int8_t(value - 64);
		for (uint32_t i = 0; i < count; ++i)
		{
			VoiceState *ch = &voices[i];
			if (ch->midiChannel == channel)
			{
				ch->lastUsed = tickClock;
				oplIO->OPLwritePan(i, ch->instrument, chanPan[channel]);
			}
		}
		break;

	case 8:	// sustain pedal
		chanHold[channel] = uint8_t(value);
		if (value < 0x40)
		{
			releaseSustain(channel);
		}
		break;

	case 10:	// registered parameter number, high
		// Each half of the parameter number is 7 bits and replaces just its own part, so the two
		// may arrive in either order.
		chanParamNum[channel] = uint16_t((chanParamNum[channel] & 0x7F) | (value << 7));
		break;

	case 11:	// registered parameter number, low
		chanParamNum[channel] = uint16_t((chanParamNum[channel] & 0x3F80) | value);
		break;

	case 12:
	case 13:	// a non-registered parameter deselects the registered one
		// 0x3FFF matches no parameter handled here, so data entry that follows leaves the bend
		// range alone.
		chanParamNum[channel] = 0x3FFF;
		break;

	case 14:	// data entry, high: the bend range in semitones
		if (chanParamNum[channel] == 0)
		{
			// The cents already set are kept: a range of 250 with value 12 becomes 1250. The new
			// range applies from the next pitch wheel event.
			chanBendRange[channel] = uint16_t(value * 100 + chanBendRange[channel] % 100);
		}
		break;

	case 15:	// data entry, low: the bend range's cents
		if (chanParamNum[channel] == 0)
		{
			chanBendRange[channel] = uint16_t(value + (chanBendRange[channel] / 100) * 100);
		}
		break;

	case 16:	// all sounds off
		for (uint32_t i = 0; i < count; ++i)
		{
			if (voices[i].midiChannel == channel)
			{
				// Unlike all notes off below, this ignores the sustain pedal.
				releaseChannel(i, 0);
			}
		}
		break;

	case 17:	// all notes off
		for (uint32_t i = 0; i < count; ++i)
		{
			if (voices[i].midiChannel == channel)
			{
				if (chanHold[channel] > 0x3F)
				{
					voices[i].flags |= VS_HELD;
				}
				else
				{
					releaseChannel(i, 0);
				}
			}
		}
		break;

	default:	// bank select, reverb, chorus, soft pedal, modes
		break;
	}
}

// Only the stored values change: sounding voices are not updated, and program, pan and modulation
// wheel keep their settings. A bend of 64 is the centre, and 200 cents is two semitones either
// way.
void musicBlock::OPLresetControllers(uint32_t chan, int vol)
{
	chanMainVol[chan] = uint8_t(vol);
	chanExpression[chan] = 127;
	chanHold[chan] = 0;
	chanVelocity[chan] = 64;
	chanBend[chan] = 64;
	chanParamNum[chan] = 0x3FFF;
	chanBendRange[chan] = 200;
}

void musicBlock::OPLprogramChange(uint32_t channel, int value)
{
	// Notes already sounding keep their instrument; the new program is looked up at the next
	// note-on.
	chanProgram[channel] = value;
}

void musicBlock::OPLplayMusic(int vol)
{
	for (uint32_t i = 0; i < CHANNELS; ++i)
	{
		OPLresetControllers(i, vol);
	}
}

void musicBlock::OPLstopMusic()
{
	if (oplIO == nullptr)
	{
		return;
	}
	for (uint32_t i = 0; i < oplIO->channelCount; ++i)
	{
		if (!(voices[i].flags & VS_FREE))
		{
			// The voices are silenced at once, with no release tail, and whether the pedal holds
			// them makes no difference.
			releaseChannel(i, 1);
		}
	}
}
