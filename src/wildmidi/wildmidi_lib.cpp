// The second sample synthesizer's library: its state, the configuration file and patch table,
// patch references, songs and their MIDI events, and the two mixers. Songs share the patch table
// (under patch_lock) and the interpolation table (made once under gauss_lock).
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

#include "wildmidi_lib.h"
#include "reverb.h"
#include "m_specialpaths.h"
#include "m_clampint.h"
#include "w_pathexpander.h"

int WM_Initialized = 0;
uint16_t _WM_SampleRate = 0;
uint16_t WM_MixerOptions = 0;
// Linear gain in 1024ths, the scale lin_volume uses, so 1024 is full volume. _WM_AdjustNoteVolumes
// divides it by 1024 and then by 4 before it reaches a note. WildMidi_Shutdown puts 948 back.
int16_t WM_MasterVolume = 948;
int fix_release = 0;
int auto_amp = 0;
int auto_amp_with_amp = 0;
float reverb_room_width = 16.875f;
float reverb_room_length = 22.5f;
float reverb_listen_posx = 8.4375f;
float reverb_listen_posy = 16.875f;
// Chains indexed by the low seven bits of a patchid. The full id is the bank in the high byte,
// 0x80 for percussion, and the program or key below that: key 36 of drumset 1 is 0x01A4 and sits
// in chain 36, next to program 36 of each melodic bank that names one.
_patch *patch[128];
FCriticalSection patch_lock;
FCriticalSection gauss_lock;
// 1024 rows, one per fractional sample position, of 35 weights each. init_gauss stores the pointer
// with release order after newt_coeffs is filled as well, so a reader that loads it non-null with
// acquire order may use both tables.
std::atomic<double (*)[35]> gauss_table{ nullptr };

static const char WM_Version[] = "WildMidi Processing Library";

// Node of the doubly linked list of open songs. WildMidi_Close looks a song up here before
// touching it, then unlinks and frees the node together with the song.
struct _hndl
{
	_mdi *handle;
	_hndl *next;
	_hndl *prev;
};
static _hndl *first_handle = nullptr;

// Sources nested deeper than this are a loop.
enum { MAX_CONFIG_DEPTH = 16 };

//==========================================================================
// Tables
//==========================================================================

namespace
{
struct Tables
{
	// Linear volume from 0 to 1024; 64 gives 1024 * 64 / 127 = 516.
	int16_t lin_volume[128];
	// Decibels on a 40 log10 curve: 127 gives 0 and 64 about -11.9. The -1000000 at index 0 stands
	// for silence, since 10 to the power of -50000 comes out as 0.
	float dBm_volume[128];
	float dBm_pan_volume[128];
	// One octave in steps of a cent, in hundred-thousandths of a hertz and scaled up by 1024,
	// which is ten octaves. Readers shift right by 10 minus the octave. The largest entry is just
	// under 1.68e9, so it fits 32 bits.
	uint32_t freq_table[1200];

	Tables()
	{
		for (int i = 0; i < 128; ++i)
		{
			lin_volume[i] = int16_t(1024 * i / 127);
			dBm_volume[i] = i == 0 ? -1000000.f : float(40 * log10(i / 127.0));
			dBm_pan_volume[i] = i == 0 ? -1000000.f : i == 127 ? 0.f : float(20 * log(sin(M_PI / 2 * i / 126.0)));
		}
		for (int k = 0; k < 1200; ++k)
		{
			freq_table[k] = uint32_t(llround(8.1757989156 * pow(2.0, k / 1200.0) * 1024 * 100000));
		}
	}
};

// Built on first use; the language makes the first use safe from any thread.
const Tables &T()
{
	static const Tables tables;
	return tables;
}
}

const int16_t *WM_LinVolume() { return T().lin_volume; }
const uint32_t *WM_FreqTable() { return T().freq_table; }

//==========================================================================
// Patch table
//==========================================================================

void WM_InitPatches()
{
	for (int i = 0; i < 128; ++i)
	{
		patch[i] = nullptr;
	}
}

// Frees each entry with its samples and filename without looking at inuse_count, so songs must
// have been closed first: release_patches reads the entries they hold. The chains end up null,
// which makes a second call harmless; a failing nested configuration file causes exactly that.
void WM_FreePatches()
{
	FCriticalSectionGuard guard(patch_lock);
	for (int i = 0; i < 128; ++i)
	{
		while (patch[i] != nullptr)
		{
			_patch *next = patch[i]->next;
			_WM_free_samples(patch[i]->first_sample);
			free(patch[i]->filename);
			free(patch[i]);
			patch[i] = next;
		}
	}
}

//==========================================================================
// Configuration file
//==========================================================================

// Splits a line into tokens in place; null for a line without tokens.
static char **WM_LC_Tokenize_Line(char *line_data)
{
	size_t count = 0, capacity = 0;
	char **tokens = nullptr;
	bool quoted = false, intoken = false;
	for (char *c = line_data; *c != 0; ++c)
	{
		if (*c == '#')
		{
			break;
		}
		if (*c == '"')
		{
			quoted = !quoted;
			continue;
		}
		if (!quoted && (*c == ' ' || *c == '\t'))
		{
			if (intoken)
			{
				*c = 0;
				intoken = false;
			}
			continue;
		}
		if (!intoken)
		{
			// One slot is kept spare for the closing null: the first eight slots take seven
			// tokens, and the eighth token makes the array grow to sixteen. The tokens point into
			// the line itself, so the configuration buffer must outlive the array, which the
			// caller frees.
			if (count + 1 >= capacity)
			{
				char **grown = (char **)realloc(tokens, sizeof(char *) * (capacity + 8));
				if (grown == nullptr)
				{
					_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_MEM, "to parse config", errno);
					free(tokens);
					return nullptr;
				}
				tokens = grown;
				capacity += 8;
			}
			tokens[count++] = c;
			intoken = true;
		}
	}
	if (tokens != nullptr)
	{
		tokens[count] = nullptr;
	}
	return tokens;
}

// A decimal number at the start of text (which begins with a digit); the library reads no other
// form, so "0x20" is 0 followed by letters.
static float ConfigNumber(const char *text)
{
	// strtod by itself would read "0x20" as 32.
	if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
	{
		return 0.f;
	}
	return float(strtod(text, nullptr));
}

// Puts folder in front of name unless name is absolute or there is no folder. The folder must
// already end in its separator. The result belongs to the caller and has four spare bytes for
// ".pat": "pats/" and "piano" get 5 + 5 + 5 = 15 bytes, ten for the text, four spare and one for
// the final 0.
static char *JoinFolder(const char *folder, const char *name)
{
	if (folder == nullptr || name[0] == '/' || name[0] == '\\')
	{
		return wm_strdup(name);
	}
	size_t fl = strlen(folder), nl = strlen(name);
	char *r = (char *)malloc(fl + nl + 5);
	if (r != nullptr)
	{
		memcpy(r, folder, fl);
		memcpy(r + fl, name, nl + 1);
	}
	return r;
}

static int WM_LoadConfigDepth(const char *config_file, int depth, bool lumps_only);

// Reads the top file, at depth 0 and with the disk allowed. Returns 0, or -1 with the whole patch
// table emptied, including what was read before the error.
int WM_LoadConfig(const char *config_file)
{
	return WM_LoadConfigDepth(config_file, 0, false);
}

// lumps_only: the file sourcing this one came from the game data (an add-on), so neither this
// file nor the patches it names may be taken from the disk. Reading it without the configuration
// flag keeps the path expander on lumps only.
static int WM_LoadConfigDepth(const char *config_file, int depth, bool lumps_only)
{
	unsigned long config_size = 0;
	char *config_buffer = (char *)_WM_BufferFile(config_file, &config_size, !lumps_only);
	if (config_buffer == nullptr)
	{
		WM_FreePatches();
		return -1;
	}
	// Kept in a local straight after the read, because wmPathExpander is shared with the reads
	// that nested source lines cause further down.
	const bool from_lump = wmPathExpander.openmode == PathExpander::OM_LUMP;
	char *config_dir = nullptr;
	const char *slash = strrchr(config_file, '/');
	// The folder keeps its slash, as JoinFolder needs: "a/b.cfg" gives "a/". Without a slash
	// config_dir stays null and names are used as they stand.
	if (slash != nullptr)
	{
		size_t l = size_t(slash - config_file) + 1;
		config_dir = (char *)malloc(l + 1);
		if (config_dir == nullptr)
		{
			_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_MEM, nullptr, errno);
			free(config_buffer);
			WM_FreePatches();
			return -1;
		}
		memcpy(config_dir, config_file, l);
		config_dir[l] = 0;
	}
	// The buffer already has a 0 after the data; it ends the last line.
	uint16_t patchid = 0;
	int result = 0;
	// Logs the error and sets result, which ends the line loop. It doesn't return from the
	// function, so the current line's tokens and both buffers are still freed on the common path
	// below.
	auto fatal = [&](int code, const char *text)
	{
		if (code >= 0)
		{
			_WM_ERROR("WM_LoadConfig", __LINE__, code, text, code == WM_ERR_MEM ? errno : 0);
		}
		_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_LOAD, config_file, 0);
		result = -1;
	};
	// Looks at the first character only, so "12abc" passes as a number.
	auto number_arg = [](char **tokens) { return tokens[1] != nullptr && wm_isdigit(tokens[1][0]); };

	unsigned long line_start = 0;
	// Runs up to and including config_size so that a last line without a line break is handled
	// too. With CR LF endings the CR ends the line and the LF then yields an empty one, which is
	// skipped.
	for (unsigned long config_ptr = 0; config_ptr <= config_size && result == 0; ++config_ptr)
	{
		char c = config_buffer[config_ptr];
		if (config_ptr < config_size && c != '\r' && c != '\n')
		{
			continue;
		}
		config_buffer[config_ptr] = 0;
		char *line = config_buffer + line_start;
		line_start = config_ptr + 1;
		if (line[0] == 0)
		{
			continue;
		}
		char **line_tokens = WM_LC_Tokenize_Line(line);
		if (line_tokens == nullptr)
		{
			continue;
		}
		const char *key = line_tokens[0];
		if (strcasecmp(key, "dir") == 0)
		{
			if (line_tokens[1] == nullptr)
			{
				fatal(WM_ERR_INVALID_ARG, "(missing name in dir line)");
			}
			else
			{
				// The old folder can go before the new one is made, as the token points into
				// config_buffer. If malloc fails, config_dir is null and the free at the end does
				// nothing. The two extra bytes are for a missing slash and the final 0.
				free(config_dir);
				size_t l = strlen(line_tokens[1]);
				config_dir = (char *)malloc(l + 2);
				if (config_dir == nullptr)
				{
					fatal(WM_ERR_MEM, nullptr);
				}
				else
				{
					memcpy(config_dir, line_tokens[1], l + 1);
					if (l == 0 || (config_dir[l - 1] != '/' && config_dir[l - 1] != '\\'))
					{
						config_dir[l] = '/';
						config_dir[l + 1] = 0;
					}
				}
			}
		}
		else if (strcasecmp(key, "source") == 0)
		{
			if (line_tokens[1] == nullptr)
			{
				fatal(WM_ERR_INVALID_ARG, "(missing name in source line)");
			}
			else if (depth + 1 >= MAX_CONFIG_DEPTH)
			{
				// Files run at depths 0 to 15, so a chain of sixteen is accepted and a file that
				// sources itself is stopped here instead of recursing without end.
				fatal(WM_ERR_INVALID_ARG, "(too many nested source lines)");
			}
			else
			{
				char *name = JoinFolder(config_dir, line_tokens[1]);
				if (name == nullptr)
				{
					fatal(WM_ERR_MEM, nullptr);
				}
				else
				{
					// Passing from_lump on keeps everything below a lump on lumps. The nested call
					// has its own config_dir and patchid, so a dir or bank line in the sourced
					// file has no effect on the lines that follow here.
					if (WM_LoadConfigDepth(name, depth + 1, from_lump) == -1)
					{
						result = -1;
					}
					free(name);
				}
			}
		}
		else if (strcasecmp(key, "bank") == 0 || strcasecmp(key, "drumset") == 0)
		{
			bool drum = strcasecmp(key, "drumset") == 0;
			if (!number_arg(line_tokens))
			{
				fatal(WM_ERR_INVALID_ARG, drum ? "(syntax error in drumset line)" : "(syntax error in bank line)");
			}
			else
			{
				// Starts a new bank with program 0: "drumset 2" gives 0x0280. The numbered lines
				// that follow replace only the low seven bits.
				patchid = uint16_t((ClampedDigits(line_tokens[1]) & 0xFF) << 8) | (drum ? 0x80 : 0);
			}
		}
		else if (strcasecmp(key, "reverb_room_width") == 0 || strcasecmp(key, "reverb_room_length") == 0)
		{
			bool width = strcasecmp(key, "reverb_room_width") == 0;
			if (!number_arg(line_tokens))
			{
				fatal(WM_ERR_INVALID_ARG, width ? "(syntax error in reverb_room_width line)" : "(syntax error in reverb_room_length line)");
			}
			else
			{
				float v = ConfigNumber(line_tokens[1]);
				if (v < 1.f)
				{
					_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_INVALID_ARG, width
						? "(reverb_room_width < 1 meter, setting to minimum of 1 meter)"
						: "(reverb_room_length < 1 meter, setting to minimum of 1 meter)", 0);
					v = 1.f;
				}
				else if (v > 100.f)
				{
					_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_INVALID_ARG, width
						? "(reverb_room_width > 100 meters, setting to maximum of 100 meters)"
						: "(reverb_room_length > 100 meters, setting to maximum of 100 meters)", 0);
					v = 100.f;
				}
				(width ? reverb_room_width : reverb_room_length) = v;
			}
		}
		else if (strcasecmp(key, "reverb_listener_posx") == 0 || strcasecmp(key, "reverb_listener_posy") == 0)
		{
			bool isx = strcasecmp(key, "reverb_listener_posx") == 0;
			if (!number_arg(line_tokens))
			{
				fatal(WM_ERR_INVALID_ARG, isx ? "(syntax error in reverb_listen_posx line)" : "(syntax error in reverb_listen_posy line)");
			}
			else
			{
				float v = ConfigNumber(line_tokens[1]);
				// Checked against the room size in force at this line, so the room lines belong
				// before the listener lines. An outside position falls back to half the width or
				// three quarters of the length: in a room 10 wide, posx 12 becomes 5.
				float room = isx ? reverb_room_width : reverb_room_length;
				if (v < 0.f || v > room)
				{
					_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_INVALID_ARG, isx
						? "(reverb_listen_posx set outside of room)" : "(reverb_listen_posy set outside of room)", 0);
					v = isx ? room / 2.0f : room * 0.75f;
				}
				(isx ? reverb_listen_posx : reverb_listen_posy) = v;
			}
		}
		else if (strcasecmp(key, "guspat_editor_author_cant_read_so_fix_release_time_for_me") == 0)
		{
			fix_release = 1;
		}
		else if (strcasecmp(key, "auto_amp") == 0)
		{
			auto_amp = 1;
		}
		else if (strcasecmp(key, "auto_amp_with_amp") == 0)
		{
			auto_amp = 1;
			auto_amp_with_amp = 1;
		}
		else if (wm_isdigit(key[0]))
		{
			// Keeps the bank and the percussion bit of the last bank or drumset line: after
			// "drumset 2", key 36 gives 0x0280 | 0x24 = 0x02A4.
			patchid = uint16_t((patchid & 0xFF80) | (ClampedDigits(key) & 0x7F));
			_patch *tmp_patch = patch[patchid & 0x7F];
			_patch **link = &patch[patchid & 0x7F];
			// link trails one step behind, so when the id is not found it points at the null that
			// ends the chain and the new entry is appended there.
			while (tmp_patch != nullptr && tmp_patch->patchid != patchid)
			{
				link = &tmp_patch->next;
				tmp_patch = tmp_patch->next;
			}
			// A patch named a second time reuses its entry. Name and note are dropped here, and
			// keep, remove and the envelope flags below, so nothing from the earlier line is left
			// behind.
			if (tmp_patch != nullptr)
			{
				free(tmp_patch->filename);
				tmp_patch->filename = nullptr;
				tmp_patch->note = 0;
			}
			else
			{
				FCriticalSectionGuard guard(patch_lock);
				// calloc leaves loaded, inuse_count and first_sample at zero: reading the
				// configuration opens no patch file. That waits until load_patch is called for a
				// song.
				tmp_patch = (_patch *)calloc(1, sizeof(_patch));
				if (tmp_patch != nullptr)
				{
					tmp_patch->patchid = patchid;
					*link = tmp_patch;
				}
			}
			if (tmp_patch == nullptr)
			{
				fatal(WM_ERR_MEM, nullptr);
			}
			else if (line_tokens[1] == nullptr)
			{
				fatal(WM_ERR_INVALID_ARG, "(missing name in patch line)");
			}
			else
			{
				char *name = JoinFolder(config_dir, line_tokens[1]);
				if (name == nullptr)
				{
					fatal(WM_ERR_MEM, nullptr);
				}
				else
				{
					size_t l = strlen(name);
					// The length is tested first, so a name shorter than four characters never has
					// its end compared before its start.
					if (l < 4 || strcasecmp(name + l - 4, ".pat") != 0)
					{
						// wm_strdup and JoinFolder leave room for the extension.
						memcpy(name + l, ".pat", 5);
					}
					tmp_patch->filename = name;
					tmp_patch->keep = 0;
					tmp_patch->remove = 0;
					for (int i = 0; i < 6; ++i)
					{
						tmp_patch->env[i].set = 0;
					}
					for (int t = 0; line_tokens[t] != nullptr; ++t)
					{
						const char *tok = line_tokens[t];
						if (strncasecmp(tok, "amp=", 4) == 0)
						{
							if (!wm_isdigit(tok[4]))
							{
								_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_INVALID_ARG, "(syntax error in patch line)", 0);
							}
						}
						else if (strncasecmp(tok, "note=", 5) == 0)
						{
							if (!wm_isdigit(tok[5]))
							{
								_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_INVALID_ARG, "(syntax error in patch line)", 0);
							}
							else
							{
								tmp_patch->note = uint8_t(ClampedDigits(tok + 5) & 0xFF);
							}
						}
						else if (strncasecmp(tok, "env_time", 8) == 0 || strncasecmp(tok, "env_level", 9) == 0)
						{
							bool istime = strncasecmp(tok, "env_time", 8) == 0;
							const char *p = tok + (istime ? 8 : 9);
							// The tests run left to right and stop at the first failure, so a
							// token that ends early is not read past its final 0. "env_time3=500"
							// passes as stage 3 with 500 milliseconds; stages 0 to 5 can be set.
							if (!wm_isdigit(p[0]) || p[0] > '5' || p[1] != '=' || !wm_isdigit(p[2]))
							{
								_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_INVALID_ARG, "(syntax error in patch line)", 0);
								continue;
							}
							int stage = p[0] - '0';
							float v = ConfigNumber(p + 2);
							_env &env = tmp_patch->env[stage];
							if (istime ? (v < 1.47f || v > 45000.f) : (v < 0.f || v > 1.f))
							{
								_WM_ERROR("WM_LoadConfig", __LINE__, WM_ERR_INVALID_ARG, "(range error in patch line)", 0);
								// Bit 0x01 marks a time and 0x02 a level as given. A value out of
								// range clears its bit, so an earlier setting for the same stage
								// on this line is dropped as well and the patch file's own value
								// stands.
								env.set &= istime ? 0xFE : 0xFD;
							}
							else if (istime)
							{
								env.time = v;
								env.set |= 0x01;
							}
							else
							{
								env.level = v;
								env.set |= 0x02;
							}
						}
						else if (strcasecmp(tok, "keep=loop") == 0)
						{
							tmp_patch->keep |= SAMPLE_LOOP;
						}
						else if (strcasecmp(tok, "keep=env") == 0)
						{
							tmp_patch->keep |= SAMPLE_ENVELOPE;
						}
						else if (strcasecmp(tok, "remove=sustain") == 0)
						{
							tmp_patch->remove |= SAMPLE_SUSTAIN;
						}
						else if (strcasecmp(tok, "remove=clamped") == 0)
						{
							tmp_patch->remove |= SAMPLE_CLAMPED;
						}
					}
				}
			}
		}
		free(line_tokens);
	}
	free(config_buffer);
	free(config_dir);
	if (result != 0)
	{
		WM_FreePatches();
	}
	return result;
}

//==========================================================================
// Patches held by songs
//==========================================================================

int load_sample(_patch *sample_patch)
{
	// Reads the patch file and applies the entry's options to its samples; load_patch calls it
	// with patch_lock held. The flag is set before the attempt, so a file that can't be read is
	// not tried again for each request. _WM_SampleRate must be set by now, as the envelope rates
	// depend on it.
	sample_patch->loaded = 1;
	_sample *guspat = _WM_load_gus_pat(sample_patch->filename, fix_release);
	if (guspat == nullptr)
	{
		return -1;
	}
	sample_patch->first_sample = guspat;
	// Percussion samples lose their loop and envelope unless the configuration asked to keep them,
	// so by default they play through once at a steady level.
	if (sample_patch->patchid & 0x80)
	{
		for (_sample *s = guspat; s != nullptr; s = s->next)
		{
			if (!(sample_patch->keep & SAMPLE_LOOP)) s->modes &= uint8_t(~SAMPLE_LOOP);
			if (!(sample_patch->keep & SAMPLE_ENVELOPE)) s->modes &= uint8_t(~SAMPLE_ENVELOPE);
		}
	}
	// Bank 0 program 47, the timpani of General MIDI. For samples without a loop, stages 3 to 5
	// take the target and rate of stage 2, so letting go of the key doesn't change how the sound
	// dies away.
	if (sample_patch->patchid == 47)
	{
		for (_sample *s = guspat; s != nullptr; s = s->next)
		{
			if (!(s->modes & SAMPLE_LOOP))
			{
				for (int i = 3; i < 6; ++i)
				{
					s->env_target[i] = s->env_target[2];
					s->env_rate[i] = s->env_rate[2];
				}
			}
		}
	}
	for (_sample *s = guspat; s != nullptr; s = s->next)
	{
		if (sample_patch->remove & SAMPLE_SUSTAIN) s->modes &= uint8_t(~SAMPLE_SUSTAIN);
		if (sample_patch->remove & SAMPLE_CLAMPED) s->modes &= uint8_t(~SAMPLE_CLAMPED);
		// Must come before the loop below, which chooses by this flag between the envelope and a
		// flat level.
		if (sample_patch->keep & SAMPLE_ENVELOPE) s->modes |= SAMPLE_ENVELOPE;
		for (int i = 0; i < 6; ++i)
		{
			if (s->modes & SAMPLE_ENVELOPE)
			{
				if (sample_patch->env[i].set & 0x02)
				{
					// Levels are rounded down to 255 steps: 1.0 gives 16448 * 255 = 4194240, and
					// 0.5 gives 16448 * 127 = 2088896.
					s->env_target[i] = 16448 * int32_t(255.0 * sample_patch->env[i].level);
				}
				if (sample_patch->env[i].set & 0x01)
				{
					// The step per output frame that would cross the full range in the given time.
					// At 44100 Hz, 500 milliseconds are 22050 frames, so the rate is WM_ENV_FULL /
					// 22050.
					s->env_rate[i] = int32_t(double(WM_ENV_FULL) / (double(_WM_SampleRate) * (sample_patch->env[i].time / 1000.0)));
				}
			}
			else
			{
				// Without an envelope each stage aims at full level, so the note rises to it in
				// stage 0, and MixFrames then stops the envelope there.
				s->env_target[i] = WM_ENV_FULL;
				s->env_rate[i] = int32_t(double(WM_ENV_FULL) / (double(_WM_SampleRate) * env_time_table[63]));
			}
		}
	}
	return 0;
}

// Finds the entry for an id, falling back to bank 0 with the percussion bit kept: 0x02A4 is tried
// first, then 0x00A4. The inner braces release patch_lock before the second search takes it again.
// Null if neither exists.
_patch *get_patch_data(uint16_t patchid)
{
	{
		FCriticalSectionGuard guard(patch_lock);
		for (_patch *p = patch[patchid & 0x7F]; p != nullptr; p = p->next)
		{
			if (p->patchid == patchid)
			{
				return p;
			}
		}
	}
	if ((patchid >> 8) != 0)
	{
		return get_patch_data(patchid & 0xFF);
	}
	return nullptr;
}

// Whether the song holds the entry already; patch_lock held or the song not yet playing.
static bool holds_patch(const _mdi *mdi, const _patch *p)
{
	for (unsigned long long i = 0; i < mdi->patch_count; ++i)
	{
		if (mdi->patches[i] == p)
		{
			return true;
		}
	}
	return false;
}

// Adds a loaded entry to the song's held ones; patch_lock held.
static void hold_patch(_mdi *mdi, _patch *p)
{
	// The song's list is replaced only after realloc succeeds, so a failure leaves the old one
	// valid. inuse_count goes up once per listing, and release_patches takes it down once per
	// listing.
	_patch **grown = (_patch **)realloc(mdi->patches, sizeof(_patch *) * size_t(mdi->patch_count + 1));
	if (grown == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_MEM, nullptr, errno);
		return;
	}
	mdi->patches = grown;
	mdi->patches[mdi->patch_count++] = p;
	p->inuse_count++;
}

// Makes a song hold an instrument, reading its file on first use. The early search compares ids,
// so an instrument that fell back to bank 0 isn't recognised by the id asked for and may be listed
// twice; both listings are counted, so releasing still balances.
void load_patch(_mdi *mdi, uint16_t patchid)
{
	for (unsigned long long i = 0; i < mdi->patch_count; ++i)
	{
		if (mdi->patches[i]->patchid == patchid)
		{
			return;
		}
	}
	_patch *tmp_patch = get_patch_data(patchid);
	if (tmp_patch == nullptr)
	{
		return;
	}
	FCriticalSectionGuard guard(patch_lock);
	if (!tmp_patch->loaded)
	{
		if (load_sample(tmp_patch) == -1)
		{
			return;
		}
	}
	// Reached for an entry whose file failed to load earlier: loaded is set but there are no
	// samples.
	if (tmp_patch->first_sample == nullptr)
	{
		return;
	}
	hold_patch(mdi, tmp_patch);
}

// The sample of a loaded entry for a frequency; patch_lock held.
static _sample *pick_sample(_patch *sample_patch, uint32_t freq)
{
	// Frequencies are in thousandths of a hertz and both bounds are exclusive. In a gap between
	// ranges the last sample in the chain that starts lower wins: with ranges 100000 to 200000 and
	// 300000 to 400000, 250000 takes the first. Below every range the first sample is used, as it
	// is for frequency 0.
	_sample *first = sample_patch->first_sample;
	if (freq == 0)
	{
		return first;
	}
	_sample *last_below = nullptr;
	for (_sample *s = first; s != nullptr; s = s->next)
	{
		if (freq > s->freq_low && freq < s->freq_high)
		{
			return s;
		}
		if (freq > s->freq_low)
		{
			last_below = s;
		}
	}
	return last_below != nullptr ? last_below : first;
}


// The sample of an entry for a frequency, under the patch lock. A song playing a note of it
// (holder) comes to hold the entry: one that only another song loaded would otherwise lose its
// samples under the note when that song closes.
static _sample *sample_for(_mdi *holder, _patch *sample_patch, uint32_t freq)
{
	FCriticalSectionGuard guard(patch_lock);
	// Nothing is loaded from here. An instrument no song has loaded yields null, and do_note_on
	// then drops the note.
	if (sample_patch == nullptr || sample_patch->first_sample == nullptr)
	{
		return nullptr;
	}
	if (holder != nullptr && !holds_patch(holder, sample_patch))
	{
		hold_patch(holder, sample_patch);
	}
	return pick_sample(sample_patch, freq);
}

// Takes no hold on the entry, so the sample stays valid only while some song holds it.
_sample *get_sample_data(_patch *sample_patch, uint32_t freq)
{
	return sample_for(nullptr, sample_patch, freq);
}

static void release_patches(_mdi *mdi)
{
	FCriticalSectionGuard guard(patch_lock);
	for (unsigned long long i = 0; i < mdi->patch_count; ++i)
	{
		_patch *p = mdi->patches[i];
		// The last listing to go frees the samples. The entry itself and its configured options
		// stay in the table, and clearing loaded lets a later song read the file again.
		if (p->inuse_count > 0 && --p->inuse_count == 0)
		{
			_WM_free_samples(p->first_sample);
			p->first_sample = nullptr;
			p->loaded = 0;
		}
	}
	free(mdi->patches);
	mdi->patches = nullptr;
	mdi->patch_count = 0;
}

//==========================================================================
// Library
//==========================================================================

int WildMidi_Init(const char *config_file, uint16_t rate, uint16_t options)
{
	// Loads the configuration first and checks options and rate afterwards, emptying the table
	// again if either is refused. WM_InitPatches overwrites the chains without freeing them, so it
	// must not run on a filled table; the check of WM_Initialized sees to that.
	if (WM_Initialized)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_ALR_INIT, nullptr, 0);
		return -1;
	}
	if (config_file == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(NULL config file pointer)", 0);
		return -1;
	}
	WM_InitPatches();
	if (WM_LoadConfig(config_file) == -1)
	{
		return -1;
	}
	if (options & 0x5FF8)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(invalid option)", 0);
		WM_FreePatches();
		return -1;
	}
	WM_MixerOptions = options;
	if (rate < 11025)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(rate out of bounds, range is 11025 - 65535)", 0);
		WM_FreePatches();
		return -1;
	}
	_WM_SampleRate = rate;
	WM_Initialized = 1;
	return 0;
}

int WildMidi_Shutdown()
{
	if (!WM_Initialized)
	{
		return 0;
	}
	// Renderers drop their pointers before the songs go, so one that outlives the shutdown falls
	// silent instead of using a deleted song.
	WildMidi_Renderer::ForgetSongs();
	// WildMidi_Close unlinks the node it was given, so the head moves on until the list is empty.
	// The patch table is freed after this because closing a song still reads its entries.
	while (first_handle != nullptr)
	{
		WildMidi_Close(first_handle->handle);
	}
	WM_FreePatches();
	free_gauss();
	WM_MasterVolume = 948;
	WM_MixerOptions = 0;
	fix_release = 0;
	auto_amp = 0;
	auto_amp_with_amp = 0;
	reverb_room_width = 16.875f;
	reverb_room_length = 22.5f;
	reverb_listen_posx = 8.4375f;
	reverb_listen_posy = 16.875f;
	// Cleared last: WildMidi_Close refuses to work once this is 0, and the loop above would then
	// never empty the list.
	WM_Initialized = 0;
	return 0;
}

uint16_t WildMidi_GetSampleRate()
{
	return _WM_SampleRate;
}

int WildMidi_MasterVolume(uint8_t master_volume)
{
	if (!WM_Initialized)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_NOT_INIT, nullptr, 0);
		return -1;
	}
	if (master_volume > 127)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(master volume out of range, range is 0-127)", 0);
		return -1;
	}
	// Notes carry ready-made mixing volumes, so sounding ones follow this the next time
	// _WM_AdjustNoteVolumes runs for them.
	WM_MasterVolume = WM_LinVolume()[master_volume];
	return 0;
}

const char *WildMidi_GetString(uint16_t info)
{
	return info == WM_GS_VERSION ? WM_Version : nullptr;
}

int WM_OpenSongCount()
{
	int n = 0;
	for (_hndl *h = first_handle; h != nullptr; h = h->next)
	{
		n++;
	}
	return n;
}

static int add_handle(_mdi *handle)
{
	_hndl *node = (_hndl *)malloc(sizeof(_hndl));
	if (node == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_MEM, " to get ram", errno);
		return -1;
	}
	node->handle = handle;
	node->next = nullptr;
	node->prev = nullptr;
	if (first_handle == nullptr)
	{
		first_handle = node;
	}
	else
	{
		_hndl *last = first_handle;
		while (last->next != nullptr) last = last->next;
		last->next = node;
		node->prev = last;
	}
	return 0;
}

//==========================================================================
// Notes, volumes and pitch
//==========================================================================

static int32_t StageStep(const _note *nte, int stage)
{
	// Rates are stored without a direction; the sign comes from whether the level now stands above
	// the stage's target. Call this, or SetStage, after env_level has its current value.
	int32_t rate = nte->sample->env_rate[stage];
	return nte->env_level > nte->sample->env_target[stage] ? -rate : rate;
}

static void SetStage(_note *nte, int stage)
{
	nte->env = uint8_t(stage);
	nte->env_inc = StageStep(nte, stage);
}

// The position step per output frame, in 1024ths of a sample. Key 69 without bend is 6900 cents:
// entry 900 is 1408000000, shifted by 10 - 5 gives 44000000, or 440 Hz. At 44100 Hz d is 4306, f /
// d is 10218, and 10218 * 1024 is divided by the sample's inc_div. A fixed note of the patch
// replaces the key.
static uint32_t get_inc(_mdi *mdi, _note *nte)
{
	int ch = nte->noteid >> 8;
	int note_num = (nte->patch != nullptr && nte->patch->note != 0) ? nte->patch->note : (nte->noteid & 0x7F);
	int64_t cents = int64_t(note_num) * 100 + mdi->channel[ch].pitch_adjust;
	if (cents < 0) cents = 0;
	// 12700 is in the tenth octave, so the shift below can't become negative.
	if (cents > 12700) cents = 12700;
	uint64_t f = uint64_t(WM_FreqTable()[cents % 1200]) >> (10 - cents / 1200);
	uint64_t d = uint64_t(_WM_SampleRate) * 100 / 1024;
	uint32_t div = nte->sample->inc_div;
	if (d == 0 || div == 0)
	{
		return 0;
	}
	return uint32_t(((f / d) * 1024) / div);
}

static void _WM_AdjustNoteVolumes(_mdi *mdi, uint8_t ch, _note *nte)
{
	const Tables &t = T();
	const _midi_channel &c = mdi->channel[ch];
	// Balance and pan combine into an index from 0 to 126. Both at 64 give 63, and as 126 - 63 is
	// 63 too, the sides are equal. Pan 0 and 1 both end at 0, which is fully left.
	int p = c.balance + c.pan - 64;
	if (p > 127) p = 127;
	p -= 1;
	if (p < 0) p = 0;
	double lpan = t.dBm_pan_volume[126 - p], rpan = t.dBm_pan_volume[p];
	// Each product is scaled back to 0 to 127: velocity 100, volume 100 and expression 127 give
	// 100 * 100 / 127 = 78.
	int v = (nte->velocity * ((c.volume * c.expression) / 127)) / 127;
	if (v > 127) v = 127;
	// The quarter leaves headroom for adding notes up: at full master volume, a note at 127 panned
	// hard to one side gets 256 of 1024.
	double m = WM_MasterVolume / 1024.0 / 4.0;
	double left, right;
	if (mdi->options & WM_MO_LOG_VOLUME)
	{
		left = pow(10.0, (t.dBm_volume[v] + lpan) / 20) * m;
		right = pow(10.0, (t.dBm_volume[v] + rpan) / 20) * m;
	}
	else
	{
		left = (t.lin_volume[v] / 1024.0) * pow(10.0, lpan / 20) * m;
		right = (t.lin_volume[v] / 1024.0) * pow(10.0, rpan / 20) * m;
	}
	nte->left_mix_volume = int32_t(left * 1024);
	nte->right_mix_volume = int32_t(right * 1024);
}

// Channel 16 stands for all channels. A waiting replay note isn't in the song's list, so it is
// reached through the note it will follow.
void _WM_AdjustChannelVolumes(_mdi *mdi, uint8_t ch)
{
	for (_note *n = mdi->note; n != nullptr; n = n->next)
	{
		uint8_t nch = uint8_t(n->noteid >> 8);
		if (ch == 16 || nch == ch)
		{
			_WM_AdjustNoteVolumes(mdi, nch, n);
			if (n->replay != nullptr)
			{
				_WM_AdjustNoteVolumes(mdi, nch, n->replay);
			}
		}
	}
}

// Lets a note go. Without an envelope it just stops looping and plays to the end of its data.
// While the pedal is down, bit 2 of hold records that the key is up and control 64 finishes the
// job. Otherwise the envelope jumps ahead to stage 3, 4 or 5, but never back to an earlier one.
static void do_note_off_extra(_note *nte)
{
	nte->is_off = 0;
	if (!(nte->modes & SAMPLE_ENVELOPE))
	{
		nte->modes &= uint8_t(~SAMPLE_LOOP);
		nte->env_inc = 0;
	}
	else if (nte->hold)
	{
		nte->hold |= 2;
	}
	else
	{
		int stage = (nte->modes & SAMPLE_SUSTAIN) ? 3 : (nte->modes & SAMPLE_CLAMPED) ? 5 : 4;
		if (nte->env < stage)
		{
			SetStage(nte, stage);
		}
	}
}

static void do_note_off(_mdi *mdi, const _event_data *ev)
{
	uint8_t ch = ev->channel;
	uint32_t data = ev->data;
	uint8_t key = uint8_t((data >> 8) & 0x7F);
	_note *nte = &mdi->note_table[0][ch][key];
	if (!nte->active)
	{
		nte = &mdi->note_table[1][ch][key];
		if (!nte->active)
		{
			return;
		}
	}
	// One-shot percussion ignores the key's release and plays out.
	if (mdi->channel[ch].isdrum && !(nte->modes & SAMPLE_LOOP))
	{
		return;
	}
	// A key released during stage 0 is only marked. MixFrames acts on the mark when that stage
	// reaches its target, so very short notes still get their attack.
	if ((nte->modes & SAMPLE_ENVELOPE) && nte->env == 0)
	{
		nte->is_off = 1;
	}
	else
	{
		do_note_off_extra(nte);
	}
}

// True while an envelope note is in stages 0 to 2 and its key has not been released under the
// pedal. do_note_on ignores a new strike of such a key.
static bool NoteBusy(const _note *n)
{
	return (n->modes & SAMPLE_ENVELOPE) && n->env < 3 && !(n->hold & 2);
}

static void do_note_on(_mdi *mdi, const _event_data *ev)
{
	uint8_t ch = ev->channel;
	uint32_t data = ev->data;
	uint8_t key = uint8_t((data >> 8) & 0x7F);
	uint8_t velocity = uint8_t(data & 0x7F);
	// A note-on with velocity 0 is a note-off in MIDI.
	if (velocity == 0)
	{
		do_note_off(mdi, ev);
		return;
	}
	_midi_channel &c = mdi->channel[ch];
	_patch *patch_p;
	int note_num = key;
	if (!c.isdrum)
	{
		patch_p = c.patch;
		if (patch_p == nullptr) return;
	}
	else
	{
		// On a percussion channel each key is an instrument of its own, so the entry is looked up
		// for each note. A fixed note in the entry changes only the pitch, not the slot, which
		// note-off finds by key.
		patch_p = get_patch_data(uint16_t(((c.bank << 8) | key | 0x80)));
		if (patch_p == nullptr) return;
		if (patch_p->note != 0) note_num = patch_p->note;
	}
	// Fixed notes above the table's range choose their sample as the highest key would.
	if (note_num > 127) note_num = 127;
	// Key 69 takes entry 900, 1408000000, and shifts it by 10 - 5 to 44000000; divided by 100 that
	// is 440000, or 440 Hz in the thousandths that pick_sample compares.
	uint32_t freq = WM_FreqTable()[(note_num % 12) * 100] >> (10 - note_num / 12);
	_sample *sample = sample_for(mdi, patch_p, freq / 100);
	if (sample == nullptr)
	{
		return;
	}
	_note *a = &mdi->note_table[0][ch][key], *b = &mdi->note_table[1][ch][key];
	_note *nte;
	// Each key has two slots, of which one is active at a time. Striking a sounding key fades the
	// active note out in stage 6 and prepares the other slot as its replay, which MixFrames starts
	// when the fade ends. Another strike during the fade overwrites the waiting note, so the
	// latest one is heard.
	if (a->active)
	{
		if (NoteBusy(a) || b->active) return;
		a->replay = b;
		a->env = 6;
		a->env_inc = -a->sample->env_rate[6];
		nte = b;
	}
	else if (b->active)
	{
		if (NoteBusy(b)) return;
		b->replay = a;
		b->env = 6;
		b->env_inc = -b->sample->env_rate[6];
		nte = a;
	}
	else
	{
		_note **link = &mdi->note;
		while (*link != nullptr) link = &(*link)->next;
		*link = a;
		a->next = nullptr;
		a->active = 1;
		nte = a;
	}
	nte->noteid = uint16_t((ch << 8) | key);
	nte->patch = patch_p;
	nte->sample = sample;
	nte->sample_pos = 0;
	nte->velocity = velocity;
	// get_inc reads noteid, patch and sample, so those must be set first.
	nte->sample_inc = get_inc(mdi, nte);
	nte->env = 0;
	nte->env_level = 0;
	nte->env_inc = sample->env_rate[0];
	nte->modes = sample->modes;
	nte->hold = c.hold;
	nte->replay = nullptr;
	nte->is_off = 0;
	_WM_AdjustNoteVolumes(mdi, ch, nte);
}

static _note *FindNote(_mdi *mdi, uint8_t ch, uint8_t key)
{
	_note *nte = &mdi->note_table[0][ch][key];
	if (!nte->active) nte = &mdi->note_table[1][ch][key];
	return nte->active ? nte : nullptr;
}

static void do_aftertouch(_mdi *mdi, const _event_data *ev)
{
	uint8_t ch = ev->channel;
	uint32_t data = ev->data;
	_note *nte = FindNote(mdi, ch, uint8_t((data >> 8) & 0x7F));
	if (nte == nullptr) return;
	// Pressure replaces the velocity, for the waiting note too. A pressure of 0 silences the note
	// but leaves it active.
	nte->velocity = uint8_t(data & 0x7F);
	_WM_AdjustNoteVolumes(mdi, ch, nte);
	if (nte->replay != nullptr)
	{
		nte->replay->velocity = uint8_t(data & 0x7F);
		_WM_AdjustNoteVolumes(mdi, ch, nte->replay);
	}
}

static void do_channel_pressure(_mdi *mdi, const _event_data *ev)
{
	uint8_t ch = ev->channel;
	uint32_t data = ev->data;
	for (_note *n = mdi->note; n != nullptr; n = n->next)
	{
		if ((n->noteid >> 8) == ch)
		{
			n->velocity = uint8_t(data & 0x7F);
			_WM_AdjustNoteVolumes(mdi, ch, n);
			if (n->replay != nullptr)
			{
				n->replay->velocity = uint8_t(data & 0x7F);
				_WM_AdjustNoteVolumes(mdi, ch, n->replay);
			}
		}
	}
}

static void do_pitch(_mdi *mdi, const _event_data *ev)
{
	uint8_t ch = ev->channel;
	uint32_t data = ev->data;
	_midi_channel &c = mdi->channel[ch];
	c.pitch = int16_t(int(data & 0x3FFF) - 8192);
	// The fourteen-bit value is centred on 8192 and reaches one step less upwards, hence the two
	// divisors: with a range of 200 cents, 0 gives -200 and 16383 gives 200 * 8191 / 8191 = 200.
	c.pitch_adjust = c.pitch < 0 ? int64_t(c.pitch_range) * c.pitch / 8192 : int64_t(c.pitch_range) * c.pitch / 8191;
	for (_note *n = mdi->note; n != nullptr; n = n->next)
	{
		if ((n->noteid >> 8) == ch)
		{
			n->sample_inc = get_inc(mdi, n);
		}
	}
}

static void do_patch(_mdi *mdi, const _event_data *ev)
{
	uint8_t ch = ev->channel;
	uint32_t data = ev->data;
	_midi_channel &c = mdi->channel[ch];
	// On a percussion channel a program change picks the drumset, kept as the bank for do_note_on.
	// Elsewhere it picks the instrument, which may come out null, and notes are then ignored.
	// Notes already sounding keep their own patch.
	if (c.isdrum)
	{
		c.bank = uint8_t(data & 0x7F);
	}
	else
	{
		c.patch = get_patch_data(uint16_t((c.bank << 8) | (data & 0x7F)));
	}
}

// True when registered parameter 0, the pitch bend range in MIDI, is selected. Data entry and the
// increment and decrement controls act on that one alone.
static bool RPNZero(const _midi_channel &c)
{
	return c.reg_non == 0 && c.reg_data == 0;
}

static void do_control(_mdi *mdi, uint8_t ctrl, const _event_data *ev)
{
	uint8_t ch = ev->channel;
	uint8_t value = uint8_t(ev->data);
	_midi_channel &c = mdi->channel[ch];
	switch (ctrl)
	{
	case 0: c.bank = value; break;
	case 6:
		// Controller 6 sets whole semitones and 38 the cents, each keeping the other's part: from
		// 200, a 6 with value 12 gives 1200, and a 38 with value 50 then gives 1250. pitch_adjust
		// follows at the next pitch event.
		if (RPNZero(c)) c.pitch_range = int16_t((c.pitch_range % 100) + value * 100);
		break;
	case 7: c.volume = value; _WM_AdjustChannelVolumes(mdi, ch); break;
	case 8: c.balance = int8_t(value); _WM_AdjustChannelVolumes(mdi, ch); break;
	case 10: c.pan = int8_t(value); _WM_AdjustChannelVolumes(mdi, ch); break;
	case 11: c.expression = value; _WM_AdjustChannelVolumes(mdi, ch); break;
	case 38:
		if (RPNZero(c)) c.pitch_range = int16_t((c.pitch_range / 100) * 100 + value);
		break;
	case 64:
		if (value > 63)
		{
			c.hold = 1;
		}
		else
		{
			c.hold = 0;
			// Pedal up: notes whose key was released meanwhile (bit 2) now move to their release
			// stage or stop looping. Clearing hold on the others lets their own note-off act at
			// once.
			for (_note *n = mdi->note; n != nullptr; n = n->next)
			{
				if ((n->noteid >> 8) != ch) continue;
				if (n->hold & 2)
				{
					if (n->modes & SAMPLE_ENVELOPE)
					{
						int stage = (n->modes & SAMPLE_CLAMPED) ? 5 : 4;
						if (n->env < stage) SetStage(n, stage);
					}
					else
					{
						n->modes &= uint8_t(~SAMPLE_LOOP);
						n->env_inc = 0;
					}
				}
				n->hold = 0;
			}
		}
		break;
	case 96:
		if (RPNZero(c) && c.pitch_range < 16383) c.pitch_range++;
		break;
	case 97:
		if (RPNZero(c) && c.pitch_range > 0) c.pitch_range--;
		break;
	// The parameter number arrives in two seven-bit halves, each keeping the other. After a reset
	// to 0xFFFF both are needed: 101 with 0 leaves 0x7F, and 100 with 0 then gives 0.
	case 98: c.reg_data = uint16_t((c.reg_data & 0x3F80) | value); c.reg_non = 1; break;
	case 99: c.reg_data = uint16_t((c.reg_data & 0x7F) | (value << 7)); c.reg_non = 1; break;
	case 100: c.reg_data = uint16_t((c.reg_data & 0x3F80) | value); c.reg_non = 0; break;
	case 101: c.reg_data = uint16_t((c.reg_data & 0x7F) | (value << 7)); c.reg_non = 0; break;
	case 120:
	{
		// Cuts the channel's notes at once, without a fade. Dropping replay also discards a strike
		// that was waiting for its turn.
		_note **link = &mdi->note;
		while (*link != nullptr)
		{
			_note *n = *link;
			if ((n->noteid >> 8) == ch)
			{
				*link = n->next;
				n->active = 0;
				n->replay = nullptr;
				n->next = nullptr;
			}
			else
			{
				link = &n->next;
			}
		}
		break;
	}
	case 121:
		c.expression = 127;
		// No fourteen-bit number equals 0xFFFF, so no parameter counts as selected and data entry
		// does nothing.
		c.reg_data = 0xFFFF;
		c.pitch_range = 200;
		c.pitch = 0;
		c.pitch_adjust = 0;
		c.hold = 0;
		_WM_AdjustChannelVolumes(mdi, ch);
		break;
	case 123:
		if (c.isdrum) break;
		for (_note *n = mdi->note; n != nullptr; n = n->next)
		{
			if ((n->noteid >> 8) != ch) continue;
			// Notes under the pedal are only marked as released, like a note-off would do, and
			// wait for control 64. The rest skip to stage 5.
			if (n->hold)
			{
				n->hold |= 2;
			}
			else if ((n->modes & SAMPLE_ENVELOPE) && n->env < 5)
			{
				SetStage(n, 5);
			}
		}
		break;
	default:
		break;
	}
}

// Puts the sixteen channels into their starting state. WildMidi_NewMidi relies on it to fill the
// channels and loads patch 0 beforehand, so the default instrument has its samples. Channel 9 gets
// no patch, as percussion is looked up key by key.
static void do_sysex_gm_reset(_mdi *mdi)
{
	_patch *first = get_patch_data(0);
	for (int i = 0; i < 16; ++i)
	{
		_midi_channel &c = mdi->channel[i];
		c.bank = 0;
		c.patch = i == 9 ? nullptr : first;
		c.hold = 0;
		c.volume = 100;
		c.pressure = 127;
		c.expression = 127;
		c.balance = 64;
		c.pan = 64;
		c.pitch = 0;
		c.pitch_range = 200;
		c.reg_data = 0xFFFF;
		c.isdrum = 0;
	}
	_WM_AdjustChannelVolumes(mdi, 16);
	mdi->channel[9].isdrum = 1;
}

//==========================================================================
// Songs
//==========================================================================

_mdi *WildMidi_NewMidi()
{
	if (!WM_Initialized)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_NOT_INIT, nullptr, 0);
		return nullptr;
	}
	_mdi *mdi = new _mdi;
	mdi->options = WM_MixerOptions;
	load_patch(mdi, 0);
	do_sysex_gm_reset(mdi);
	// Listed before the reverb is made, because the failure path below goes through
	// WildMidi_Close, which accepts listed songs only. If listing itself fails, the song has to be
	// taken apart by hand.
	if (add_handle(mdi) != 0)
	{
		release_patches(mdi);
		delete mdi;
		return nullptr;
	}
	mdi->reverb = _WM_init_reverb(_WM_SampleRate, reverb_room_width, reverb_room_length, reverb_listen_posx, reverb_listen_posy);
	if (mdi->reverb == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_MEM, "to init reverb", 0);
		WildMidi_Close(mdi);
		return nullptr;
	}
	return mdi;
}

int WildMidi_Close(_mdi *handle)
{
	if (!WM_Initialized)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_NOT_INIT, nullptr, 0);
		return -1;
	}
	if (handle == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(NULL handle)", 0);
		return -1;
	}
	if (first_handle == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(no midi's open)", 0);
		return -1;
	}
	// A song that is not open (closed already, by a shutdown for instance) is never touched.
	_hndl *h = first_handle;
	while (h != nullptr && h->handle != handle)
	{
		h = h->next;
	}
	if (h == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(song not open)", 0);
		return -1;
	}
	{
		// Taking the song's lock waits for a block being rendered. The braces end the guard before
		// the delete, since the lock is part of the song.
		FCriticalSectionGuard guard(handle->lock);
		if (h->prev != nullptr) h->prev->next = h->next;
		else first_handle = h->next;
		if (h->next != nullptr) h->next->prev = h->prev;
		free(h);
		release_patches(handle);
		if (handle->tmp_info != nullptr)
		{
			free(handle->tmp_info->copyright);
			free(handle->tmp_info);
		}
		free(handle->copyright);
		_WM_free_reverb(handle->reverb);
		free(handle->mix_buffer);
	}
	delete handle;
	return 0;
}

int WildMidi_SetOption(_mdi *handle, uint16_t options, uint16_t setting)
{
	if (!WM_Initialized)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_NOT_INIT, nullptr, 0);
		return -1;
	}
	if (handle == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(NULL handle)", 0);
		return -1;
	}
	FCriticalSectionGuard guard(handle->lock);
	if ((options & 0x0007) == 0 || (options & ~0x0007))
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(invalid option)", 0);
		return -1;
	}
	if (setting & ~0x0007)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(invalid setting)", 0);
		return -1;
	}
	// options says which bits to change and setting gives their new values: with 5 in force,
	// options 2 and setting 2 give 7, while options 1 and setting 0 give 4. Bits above the low
	// byte are dropped.
	handle->options = uint16_t(((handle->options & 0x00FF) & ~options) | (setting & options));
	if (options & WM_MO_LOG_VOLUME)
	{
		// The volume curve is baked into each note's mixing volumes, so they are worked out anew
		// for all channels.
		_WM_AdjustChannelVolumes(handle, 16);
	}
	else if (options & WM_MO_REVERB)
	{
		_WM_reset_reverb(handle->reverb);
	}
	return 0;
}

_song_info *WildMidi_GetInfo(_mdi *handle)
{
	if (!WM_Initialized)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_NOT_INIT, nullptr, 0);
		return nullptr;
	}
	if (handle == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_INVALID_ARG, "(NULL handle)", 0);
		return nullptr;
	}
	FCriticalSectionGuard guard(handle->lock);
	if (handle->tmp_info == nullptr)
	{
		handle->tmp_info = (_song_info *)calloc(1, sizeof(_song_info));
		if (handle->tmp_info == nullptr)
		{
			_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_MEM, "to set info", 0);
			return nullptr;
		}
	}
	handle->tmp_info->current_sample = handle->current_sample;
	handle->tmp_info->approx_total_samples = handle->approx_total_samples;
	handle->tmp_info->mixer_options = handle->options;
	free(handle->tmp_info->copyright);
	handle->tmp_info->copyright = handle->copyright != nullptr ? wm_strdup(handle->copyright) : nullptr;
	return handle->tmp_info;
}

//==========================================================================
// Mixing
//==========================================================================

enum { gauss_n = 34 };
// Signed binomials over factorials, the weights of Newton's forward differences: row 2 is 0.5, -1,
// 0.5. InterpGauss uses them near the ends of a sample, where the 35-point window doesn't fit.
static double newt_coeffs[58][58];

void init_gauss()
{
	FCriticalSectionGuard guard(gauss_lock);
	// Checked again under the lock, so of two threads that both found no table only one builds it.
	if (gauss_table.load(std::memory_order_acquire) != nullptr)
	{
		return;
	}
	newt_coeffs[0][0] = 1;
	for (int i = 0; i <= gauss_n; ++i)
	{
		newt_coeffs[i][0] = 1;
		newt_coeffs[i][i] = 1;
		if (i > 1)
		{
			newt_coeffs[i][0] = newt_coeffs[i - 1][0] / i;
			newt_coeffs[i][i] = newt_coeffs[i - 1][0] / i;
		}
		for (int j = 1; j < i; ++j)
		{
			newt_coeffs[i][j] = newt_coeffs[i - 1][j - 1] + newt_coeffs[i - 1][j];
			if (i > 1)
			{
				newt_coeffs[i][j] /= i;
			}
		}
	}
	for (int i = 0; i <= gauss_n; ++i)
	{
		for (int j = 0; j <= i; ++j)
		{
			if ((i + j) & 1) newt_coeffs[i][j] = -newt_coeffs[i][j];
		}
	}
	double z[35];
	for (int i = 0; i <= gauss_n; ++i)
	{
		z[i] = i / (4 * M_PI);
	}
	// The sines of each factor are taken once: those of the node gaps for the whole table, those
	// of the offsets from the nodes once per row.
	double gap[35][35];
	for (int k = 0; k <= gauss_n; ++k)
	{
		for (int i = 0; i <= gauss_n; ++i)
		{
			gap[k][i] = sin(z[k] - z[i]);
		}
	}
	double (*table)[35] = new double[1024][35];
	for (int m = 0; m < 1024; ++m)
	{
		double x = m / 1024.0;
		double u = (x + 17) / (4 * M_PI);
		double offset[35];
		for (int i = 0; i <= gauss_n; ++i)
		{
			offset[i] = sin(u - z[i]);
		}
		for (int k = 0; k <= gauss_n; ++k)
		{
			// A product of sine ratios that is 1 at its own node and 0 at the other nodes. In row
			// 0, u equals z[17], so weight 17 is 1 and the rest are 0: a position exactly on a
			// sample returns that sample. i == k is left out because gap[k][k] is 0.
			double w = 1;
			for (int i = 0; i <= gauss_n; ++i)
			{
				if (i != k) w *= offset[i] / gap[k][i];
			}
			table[m][k] = w;
		}
	}
	gauss_table.store(table, std::memory_order_release);
}

// For use when no song can be mixing any more, since MixFrames reads the table without taking the
// lock; WildMidi_Shutdown closes the songs first.
void free_gauss()
{
	FCriticalSectionGuard guard(gauss_lock);
	delete[] gauss_table.exchange(nullptr);
}

// The position has ten fractional bits. Halfway (f = 512) between 100 and 200 it gives 100 + 100 *
// 512 / 1024 = 150. It reads x[p + 1], so the data must reach one sample beyond the position.
static inline int32_t InterpLinear(const _note *n)
{
	const int16_t *x = n->sample->data;
	uint32_t p = n->sample_pos >> 10, f = n->sample_pos & 1023;
	return x[p] + ((x[p + 1] - x[p]) * int32_t(f)) / 1024;
}

static inline double InterpGauss(const _note *n, const double (*table)[35])
{
	const int16_t *x = n->sample->data;
	int32_t p = int32_t(n->sample_pos >> 10), f = int32_t(n->sample_pos & 1023);
	// a counts the samples after p. r becomes the largest odd degree whose points lie evenly
	// around the position, at least 1. At p = 3 of a long sample r is 7 and the points are 0 to 7;
	// at p = 97 of 100, a is 2, r is 3 and they are 96 to 99.
	int32_t a = int32_t(n->sample->data_length >> 10) - p - 1;
	int32_t r = 2 * a - 1;
	if (r < 1) r = 1;
	if (r > 2 * p + 1) r = 2 * p + 1;
	if (r < gauss_n)
	{
		int32_t b = p - r / 2;
		double t = f / 1024.0 + r / 2;
		double y = 0;
		// Horner's scheme from the highest difference down. Each s is one divided difference, and
		// multiplying by t - (i - 1) builds up the Newton products. The zeroth term, x[b], is
		// added at the end.
		for (int i = r; i >= 1; --i)
		{
			double s = 0;
			for (int j = 0; j <= i; ++j)
			{
				s += x[b + j] * newt_coeffs[i][j];
			}
			y += s;
			y *= t - (i - 1);
		}
		return y + x[b];
	}
	const int16_t *xs = x + p - 17;
	const double *w = table[f];
#ifdef __SSE2__
	// Eight taps at a time in two-lane running sums, added up in a fixed order: the same result
	// on every run, without a 35-step chain of dependent additions.
	__m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd(), acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
	int k = 0;
	for (; k + 8 <= 35; k += 8)
	{
		__m128i v = _mm_loadu_si128((const __m128i *)(xs + k));
		// Pairing each 16-bit sample with itself and shifting right by 16 widens it to 32 bits
		// with its sign. The shuffles below move the upper two values down, because
		// _mm_cvtepi32_pd converts the lower two.
		__m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
		__m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
		acc0 = _mm_add_pd(acc0, _mm_mul_pd(_mm_cvtepi32_pd(lo), _mm_loadu_pd(w + k)));
		acc1 = _mm_add_pd(acc1, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(lo, 0xEE)), _mm_loadu_pd(w + k + 2)));
		acc2 = _mm_add_pd(acc2, _mm_mul_pd(_mm_cvtepi32_pd(hi), _mm_loadu_pd(w + k + 4)));
		acc3 = _mm_add_pd(acc3, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(hi, 0xEE)), _mm_loadu_pd(w + k + 6)));
	}
	__m128d sum = _mm_add_pd(_mm_add_pd(acc0, acc1), _mm_add_pd(acc2, acc3));
	double lanes[2];
	_mm_storeu_pd(lanes, sum);
	double y = lanes[0] + lanes[1];
	// The vector loop stops at 32, so the last three weights are added here.
	for (; k < 35; ++k)
	{
		y += xs[k] * w[k];
	}
	return y;
#else
	double y = 0;
	for (int k = 0; k < 35; ++k)
	{
		y += xs[k] * w[k];
	}
	return y;
#endif
}

template<bool GAUSS>
static void MixFrames(_mdi *mdi, int32_t *buffer, unsigned long count)
{
	const double (*table)[35] = GAUSS ? gauss_table.load(std::memory_order_acquire) : nullptr;
	// Each note is mixed through a run of frames at a time, its state in registers, into wide
	// sums (many loud notes never wrap round). The sums are whole numbers, so the order in which
	// notes are added changes nothing; a note that ends hands the rest of the run, from the frame
	// it ended in, to the note that replays it, as when the notes are walked frame by frame.
	const unsigned long RUN = 256;
	int64_t left[RUN], right[RUN];
	for (unsigned long start = 0; start < count; start += RUN)
	{
		// The last run may be short: 600 frames are mixed as 256, 256 and 88.
		int len = int(count - start < RUN ? count - start : RUN);
		memset(left, 0, sizeof(int64_t) * len);
		memset(right, 0, sizeof(int64_t) * len);
		_note **link = &mdi->note;
		while (*link != nullptr)
		{
			_note *n = *link;
			// Set outside the inner loop on purpose, so that a replay note carries on at this
			// frame and not at the start of the run.
			int frame = 0;
			for (;;)
			{
				bool ended = false;
				for (; frame < len; ++frame)
				{
					int32_t v;
					// Brings the envelope level down to about 1024 for full: 4194240 >> 12 is
					// 1023.
					int32_t level = n->env_level >> 12;
					if (GAUSS)
					{
						v = int32_t(InterpGauss(n, table) * level / 1024);
					}
					else
					{
						v = int32_t((int64_t(InterpLinear(n)) * level) / 1024);
					}
					left[frame] += (int64_t(v) * n->left_mix_volume) / 1024;
					right[frame] += (int64_t(v) * n->right_mix_volume) / 1024;

					const _sample *s = n->sample;
					// Added in 64 bits so that a large step can't wrap round before the
					// comparisons.
					uint64_t pos = uint64_t(n->sample_pos) + n->sample_inc;
					if (n->modes & SAMPLE_LOOP)
					{
						if (pos > s->loop_end)
						{
							// The remainder keeps the overshoot even if a step is longer than the
							// loop: start 1000, size 500 and position 1620 give 1000 + 620 % 500 =
							// 1120. A loop of size 0 goes to its start, which avoids dividing by
							// zero.
							pos = s->loop_size != 0 ? s->loop_start + (pos - s->loop_start) % s->loop_size : s->loop_start;
						}
					}
					else if (pos >= s->data_length)
					{
						// Both mixers end a one-shot note at the end of its data, wherever its loop lay.
						ended = true;
					}
					n->sample_pos = uint32_t(pos);

					if (!ended && n->env_inc != 0)
					{
						n->env_level += n->env_inc;
						int32_t target = s->env_target[n->env];
						// The stage goes on until the level meets or passes its target, and is
						// then set to it exactly: from 100 in steps of -30 towards 20 it goes 70,
						// 40, and then 20 instead of 10.
						if ((n->env_inc < 0 && n->env_level > target) || (n->env_inc > 0 && n->env_level < target))
						{
							// the stage goes on
						}
						else
						{
							n->env_level = target;
							switch (n->env)
							{
							case 0:
								if (!(n->modes & SAMPLE_ENVELOPE))
								{
									n->env_inc = 0;
									break;
								}
								goto next_stage;
							case 2:
								// Stage 2 is where a held key rests: sustained notes stop changing
								// until note-off moves them on, clamped ones go straight to stage
								// 5, and the others run on through the stages.
								if (n->modes & SAMPLE_SUSTAIN)
								{
									n->env_inc = 0;
									break;
								}
								if (n->modes & SAMPLE_CLAMPED)
								{
									SetStage(n, 5);
									break;
								}
								goto next_stage;
							case 5:
								if (n->env_level == 0)
								{
									ended = true;
								}
								else
								{
									// A last stage that ends above silence keeps its level, and
									// the note plays out the rest of its data without looping.
									n->modes &= uint8_t(~SAMPLE_LOOP);
									n->env_inc = 0;
								}
								break;
							case 6:
								ended = true;
								break;
							default:
							next_stage:
								n->env++;
								// Carries out a note-off that came during stage 0.
								// do_note_off_extra may jump further ahead, and SetStage then
								// works from whatever stage that left.
								if (n->is_off)
								{
									do_note_off_extra(n);
								}
								SetStage(n, n->env);
								break;
							}
						}
					}
					if (ended) break;
				}
				if (!ended)
				{
					link = &n->next;
					break;
				}
				n->active = 0;
				_note *rp = n->replay;
				n->replay = nullptr;
				_note *next = n->next;
				n->next = nullptr;
				// With no replay the note is unlinked and link stays where it is, now pointing at
				// the next note. With one, the replay takes the same place in the list and is
				// mixed for the rest of the run.
				if (rp == nullptr)
				{
					// The next note has not been mixed in this run yet.
					*link = next;
					break;
				}
				rp->next = next;
				rp->active = 1;
				*link = rp;
				n = rp;
			}
		}
		auto clamp = [](int64_t v) { return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
		for (int frame = 0; frame < len; ++frame)
		{
			buffer[2 * (start + frame)] = clamp(left[frame]);
			buffer[2 * (start + frame) + 1] = clamp(right[frame]);
		}
	}
}

static void WM_Mix_Linear(_mdi *mdi, int32_t *buffer, unsigned long count)
{
	MixFrames<false>(mdi, buffer, count);
}

static void WM_Mix_Gauss(_mdi *mdi, int32_t *buffer, unsigned long count)
{
	// The table is looked at without the lock first: once made, it stays until shutdown.
	if (gauss_table.load(std::memory_order_acquire) == nullptr)
	{
		init_gauss();
	}
	MixFrames<true>(mdi, buffer, count);
}

int WM_Mix(_mdi *mdi, int32_t *buffer, unsigned long count)
{
	if (mdi->options & WM_MO_ENHANCED_RESAMPLING)
	{
		WM_Mix_Gauss(mdi, buffer, count);
	}
	else
	{
		WM_Mix_Linear(mdi, buffer, count);
	}
	// Counts values, two per frame, not frames.
	return int(count * 2);
}

//==========================================================================
// Renderer
//==========================================================================

// Every renderer alive, so that a shutdown (which closes every song) can let go of their songs;
// kept on the thread that makes and destroys music devices, like the list of open songs.
static std::vector<WildMidi_Renderer *> renderers;

void WildMidi_Renderer::ForgetSongs()
{
	for (WildMidi_Renderer *r : renderers)
	{
		r->handle = nullptr;
	}
}

WildMidi_Renderer::WildMidi_Renderer()
{
	// May be null when the library isn't ready or memory ran out. The renderer is registered all
	// the same, its events do nothing and ComputeOutput gives silence.
	handle = WildMidi_NewMidi();
	renderers.push_back(this);
}

WildMidi_Renderer::~WildMidi_Renderer()
{
	renderers.erase(std::find(renderers.begin(), renderers.end(), this));
	WildMidi_Close(handle);
}

void WildMidi_Renderer::ShortEvent(int status, int parm1, int parm2)
{
	_mdi *mdi = handle;
	if (mdi == nullptr || status < 0x80 || status >= 0xF0)
	{
		return;
	}
	// Data bytes are seven bits, whatever the song says.
	uint32_t p1 = uint32_t(parm1) & 0x7F, p2 = uint32_t(parm2) & 0x7F;
	// Packs the data bytes as the handlers expect: key above velocity for notes, the value alone
	// for controllers, and a fourteen-bit number for pitch, where bytes 0 and 64 give 64 << 7 =
	// 8192, the centre.
	_event_data ev;
	ev.channel = uint8_t(status & 0x0F);
	switch (status & 0xF0)
	{
	case 0x80: ev.data = (p1 << 8) | p2; do_note_off(mdi, &ev); break;
	case 0x90: ev.data = (p1 << 8) | p2; do_note_on(mdi, &ev); break;
	case 0xA0: ev.data = (p1 << 8) | p2; do_aftertouch(mdi, &ev); break;
	case 0xB0: ev.data = p2; do_control(mdi, uint8_t(p1), &ev); break;
	case 0xC0: ev.data = p1; do_patch(mdi, &ev); break;
	case 0xD0: ev.data = p1; do_channel_pressure(mdi, &ev); break;
	case 0xE0: ev.data = p1 | (p2 << 7); do_pitch(mdi, &ev); break;
	}
}

void WildMidi_Renderer::LongEvent(const uint8_t *data, int len)
{
	_mdi *mdi = handle;
	if (mdi == nullptr || data == nullptr || len <= 0)
	{
		return;
	}
	static const uint8_t gs[] = { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40 };
	static const uint8_t gm_on[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
	static const uint8_t xg_on[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 };
	// Eleven bytes are the least that hold the six-byte header, data[6] to data[8], the checksum
	// and the closing 0xF7.
	if (len >= 11 && memcmp(data, gs, 6) == 0 && data[len - 1] == 0xF7)
	{
		int sum = 0;
		for (int i = 5; i < len - 2; ++i)
		{
			sum += data[i];
		}
		// The bytes from index 5 up to the checksum, plus the checksum, must be a multiple of 128.
		// For 0x40, 0x00, 0x7F, 0x00 the sum is 191, 191 % 128 is 63, and the checksum must be 65.
		// The outer remainder turns 128 into 0.
		if (data[len - 2] != (128 - sum % 128) % 128)
		{
			return;
		}
		if ((data[6] & 0xF0) == 0x10 && data[7] == 0x15)
		{
			int n = data[6] & 0x0F;
			// Part numbers aren't channel numbers: 0 means channel 9, 1 to 9 mean channels 0 to 8,
			// and 10 to 15 stand for themselves.
			int ch = n == 0 ? 9 : n < 10 ? n - 1 : n;
			if (data[8] != 0)
			{
				mdi->channel[ch].isdrum = 1;
				mdi->channel[ch].patch = nullptr;
			}
			else
			{
				mdi->channel[ch].isdrum = 0;
				mdi->channel[ch].patch = get_patch_data(0);
			}
		}
		else if (data[6] == 0 && data[7] == 0x7F && data[8] == 0)
		{
			do_sysex_gm_reset(mdi);
		}
	}
	else if ((len == 6 && memcmp(data, gm_on, 6) == 0) || (len == 9 && memcmp(data, xg_on, 9) == 0))
	{
		do_sysex_gm_reset(mdi);
	}
}

void WildMidi_Renderer::ComputeOutput(float *fbuffer, int len)
{
	if (len <= 0)
	{
		return;
	}
	_mdi *mdi = handle;
	if (mdi == nullptr)
	{
		memset(fbuffer, 0, sizeof(float) * 2 * size_t(len));
		return;
	}
	// Option changes arrive from another thread; they wait for the block being rendered.
	FCriticalSectionGuard guard(mdi->lock);
	unsigned long need = 2 * (unsigned long)len;
	// The buffer only grows and is kept for later blocks. If growing fails, the old one stays
	// valid and this block is silent.
	if (mdi->mix_buffer_size < need)
	{
		int32_t *grown = (int32_t *)realloc(mdi->mix_buffer, sizeof(int32_t) * need);
		if (grown == nullptr)
		{
			memset(fbuffer, 0, sizeof(float) * need);
			return;
		}
		mdi->mix_buffer = grown;
		mdi->mix_buffer_size = need;
	}
	int32_t *buffer = mdi->mix_buffer;
	WM_Mix(mdi, buffer, (unsigned long)len);
	if (mdi->options & WM_MO_REVERB)
	{
		// The size is given in values, twice the number of frames.
		_WM_do_reverb(mdi->reverb, buffer, int(need));
	}
	for (unsigned long i = 0; i < need; ++i)
	{
		// Maps the 16-bit range to -1 to 1, so 16384 becomes 0.5. Loud mixes may go beyond, as the
		// mixer limits to 32 bits only.
		fbuffer[i] = float(buffer[i]) / 32768.f;
	}
}

void WildMidi_Renderer::LoadInstrument(int bank, int percussion, int instr)
{
	if (handle != nullptr)
	{
		// Builds the same id the configuration uses: bank 1, percussion, key 36 gives 0x01A4.
		// Instruments have to be loaded here before their notes arrive, since playing a note reads
		// no file.
		load_patch(handle, uint16_t((bank << 8) | instr | (percussion ? 0x80 : 0)));
	}
}

int WildMidi_Renderer::GetVoiceCount()
{
	int count = 0;
	if (handle != nullptr)
	{
		// A strike waiting behind a fading note isn't in the list and so isn't counted until it
		// starts.
		for (_note *n = handle->note; n != nullptr; n = n->next)
		{
			count++;
		}
	}
	return count;
}

void WildMidi_Renderer::SetOption(int opt, int set)
{
	// A renderer without a song has nothing to set; a setting changed later is no error.
	if (handle != nullptr)
	{
		WildMidi_SetOption(handle, uint16_t(opt), uint16_t(set));
	}
}
