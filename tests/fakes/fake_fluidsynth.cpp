// A stand-in for the FluidSynth library, built by the tests as a shared library: it exports the
// functions the FluidSynth device looks up, keeps a log of the calls, accepts any patch set file
// that exists, and sounds a square wave for every held note. Built a second time without its
// system-exclusive function, to show the device refusing an incomplete library.
#include <math.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

// C linkage keeps each name unmangled, so a lookup by plain name in the shared library finds it;
// default visibility exports it even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

struct Settings
{
	// Numbers are kept as text too, whichever setter wrote them. Reading an unset name through
	// operator[] adds an empty entry.
	std::map<std::string, std::string> values;
};

struct Synth
{
	// Borrowed: deleting the synth leaves the settings alive, and delete_fluid_settings frees
	// them.
	Settings *settings;
	// With keys of 0 to 127 each pair gets its own number: channel 2, key 60 is 316.
	std::map<int, int> held;		// channel * 128 + key -> velocity
	// Seconds rendered so far, shared by all notes and carried from one write to the next, so
	// waves continue across buffers.
	double phase = 0;
	int polyphony = 256;
	int fonts = 0;
};

std::string Log;

void Note(const std::string &text)
{
	Log += text;
	Log += '\n';
}

}

// The calls since the last reset, one a line.
EXPORT const char *fake_fluid_log()
{
	// The pointer goes into Log's own buffer, so a caller must copy the text before the next
	// logged call or reset changes it.
	return Log.c_str();
}

EXPORT void fake_fluid_reset()
{
	Log.clear();
}

EXPORT Settings *new_fluid_settings()
{
	Note("new_fluid_settings");
	return new Settings;
}

EXPORT Synth *new_fluid_synth(Settings *settings)
{
	Note("new_fluid_synth rate " + settings->values["synth.sample-rate"]);
	Synth *synth = new Synth;
	synth->settings = settings;
	return synth;
}

EXPORT void delete_fluid_synth(Synth *synth)
{
	Note("delete_fluid_synth");
	delete synth;
}

EXPORT void delete_fluid_settings(Settings *settings)
{
	Note("delete_fluid_settings");
	delete settings;
}

EXPORT int fluid_settings_setnum(Settings *settings, const char *name, double value)
{
	char text[64];
	snprintf(text, sizeof(text), "%g", value);
	settings->values[name] = text;
	Note(std::string("setnum ") + name + " " + text);
	return 1;
}

EXPORT int fluid_settings_setstr(Settings *settings, const char *name, const char *value)
{
	Note(std::string("setstr ") + name + " " + value);
	// Only names under "synth." are accepted. Others return 0 and are not stored, but the attempt
	// is already in the log.
	if (strncmp(name, "synth.", 6) != 0)
	{
		return 0;
	}
	settings->values[name] = value;
	return 1;
}

EXPORT int fluid_settings_setint(Settings *settings, const char *name, int value)
{
	Note(std::string("setint ") + name + " " + std::to_string(value));
	settings->values[name] = std::to_string(value);
	return 1;
}

EXPORT int fluid_settings_getstr_default(Settings *settings, const char *name, char **value)
{
	// Static, so the pointer handed out outlives the call; the next call overwrites the text.
	static std::string text;
	// Only a stored "0" reads as "no"; a name that was never set reads as "yes".
	text = settings->values[name] == "0" ? "no" : "yes";
	*value = &text[0];
	return 1;
}

EXPORT int fluid_settings_getint(Settings *settings, const char *name, int *value)
{
	*value = atoi(settings->values[name].c_str());
	return 1;
}

EXPORT void fluid_synth_set_reverb_on(Synth *, int on)
{
	Note("reverb_on " + std::to_string(on));
}

EXPORT void fluid_synth_set_chorus_on(Synth *, int on)
{
	Note("chorus_on " + std::to_string(on));
}

EXPORT int fluid_synth_set_interp_method(Synth *, int chan, int method)
{
	Note("interp " + std::to_string(chan) + " " + std::to_string(method));
	return 0;
}

EXPORT int fluid_synth_set_polyphony(Synth *synth, int voices)
{
	Note("polyphony " + std::to_string(voices));
	synth->polyphony = voices;
	// 1000 voices return 0 and 1001 return -1; the count is stored in both cases.
	return voices > 1000 ? -1 : 0;
}

EXPORT int fluid_synth_get_polyphony(Synth *synth)
{
	return synth->polyphony;
}

EXPORT int fluid_synth_get_active_voice_count(Synth *synth)
{
	// One voice per held key: striking the same key twice on a channel still counts once.
	return int(synth->held.size());
}

EXPORT double fluid_synth_get_cpu_load(Synth *)
{
	return 1.5;
}

EXPORT int fluid_synth_system_reset(Synth *synth)
{
	Note("system_reset");
	// Silences every note; phase, polyphony and the font count carry on.
	synth->held.clear();
	return 0;
}

EXPORT int fluid_synth_noteon(Synth *synth, int chan, int key, int vel)
{
	Note("noteon " + std::to_string(chan) + " " + std::to_string(key) + " " + std::to_string(vel));
	// In MIDI a note-on with velocity 0 is a release. Stored instead, it would stay in held as a
	// silent note and still count as an active voice.
	if (vel == 0)
	{
		synth->held.erase(chan * 128 + key);
	}
	else
	{
		synth->held[chan * 128 + key] = vel;
	}
	return 0;
}

EXPORT int fluid_synth_noteoff(Synth *synth, int chan, int key)
{
	Note("noteoff " + std::to_string(chan) + " " + std::to_string(key));
	synth->held.erase(chan * 128 + key);
	return 0;
}

EXPORT int fluid_synth_cc(Synth *, int chan, int ctrl, int value)
{
	Note("cc " + std::to_string(chan) + " " + std::to_string(ctrl) + " " + std::to_string(value));
	return 0;
}

EXPORT int fluid_synth_program_change(Synth *, int chan, int program)
{
	Note("program " + std::to_string(chan) + " " + std::to_string(program));
	return 0;
}

EXPORT int fluid_synth_channel_pressure(Synth *, int chan, int value)
{
	Note("pressure " + std::to_string(chan) + " " + std::to_string(value));
	return 0;
}

EXPORT int fluid_synth_pitch_bend(Synth *, int chan, int value)
{
	Note("bend " + std::to_string(chan) + " " + std::to_string(value));
	return 0;
}

// Writes the same mono signal to both sides, replacing what was there. Offsets and increments
// count floats: one buffer with offsets 0 and 1 and increments of 2 gives interleaved stereo.
EXPORT int fluid_synth_write_float(Synth *synth, int len, void *lout, int loff, int lincr, void *rout, int roff, int rincr)
{
	float *left = (float *)lout, *right = (float *)rout;
	for (int i = 0; i < len; ++i)
	{
		float v = 0;
		for (const auto &note : synth->held)
		{
			// The mask drops the channel: 316 & 127 is 60. Key 69 gives 440 Hz and key 81, an
			// octave up, 880 Hz.
			double freq = 440.0 * pow(2.0, ((note.first & 127) - 69) / 12.0);
			// The first half of each period is positive, the second negative. Velocity 127 gives
			// an amplitude of 0.1, and held notes add up without a limit.
			v += (fmod(synth->phase * freq, 1.0) < 0.5 ? 0.1f : -0.1f) * float(note.second) / 127.f;
		}
		// Advances once per frame, after all notes, so a chord's notes share one moment.
		synth->phase += 1.0 / 44100;
		left[loff + i * lincr] = v;
		right[roff + i * rincr] = v;
	}
	return 0;
}

EXPORT int fluid_synth_sfload(Synth *synth, const char *path, int reset)
{
	Note(std::string("sfload ") + path + " " + std::to_string(reset));
	// Opening the file is the whole check; its contents are never read.
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
	{
		return -1;
	}
	fclose(f);
	// Ids count up from 1, and a failed load uses none.
	return ++synth->fonts;
}

EXPORT int fluid_synth_set_reverb(Synth *, double room, double damp, double width, double level)
{
	char text[128];
	snprintf(text, sizeof(text), "reverb %g %g %g %g", room, damp, width, level);
	Note(text);
	return 0;
}

EXPORT int fluid_synth_set_chorus(Synth *, int voices, double level, double speed, double depth, int type)
{
	char text[128];
	snprintf(text, sizeof(text), "chorus %d %g %g %g %d", voices, level, speed, depth, type);
	Note(text);
	return 0;
}

#ifndef FAKE_WITHOUT_SYSEX
EXPORT int fluid_synth_sysex(Synth *, const char *data, int len, char *, int *, int *, int dryrun)
{
	std::string text = "sysex";
	for (int i = 0; i < len; ++i)
	{
		// Exactly a space, two digits and the terminator.
		char hex[4];
		// Without the cast, a byte of 0xf0 in a signed char would widen to fffffff0 and be cut to
		// " ff".
		snprintf(hex, sizeof(hex), " %02x", (unsigned char)data[i]);
		text += hex;
	}
	Note(text + (dryrun ? " dry" : ""));
	return 0;
}
#endif
